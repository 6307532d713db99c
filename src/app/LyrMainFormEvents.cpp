// The main window's handling of events: hints, activation, keys and the 4:3
// rule after the user dragged a border.
#include "ErrorDisplay.h"
#include "LyrMainForm.h"
#include "SizingRule.h"
#include "link/CommThread.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>

namespace lyr {

// --- events ------------------------------------------------------------------

void LyrMainForm::applicationHint(const QString &longHint)
{
    // An empty hint clears the status bar instead of showing a blank message, so moving off an
    // item that has no status tip removes the old text.
    if (longHint.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(longHint);
}

// Activation is forwarded only while a test window is open; with none, it has no effect here.
void LyrMainForm::formActivate(QObject *sender)
{
    if (m_testForm)
        m_testForm->formActivate(sender);
}

void LyrMainForm::formDeactivate()
{
    if (m_testForm)
        m_testForm->formDeactivate(this);
}

// Returning true for a status tip stops QMainWindow from handling the same tip a second time.
// Activation and deactivation fall through to the base class after being forwarded.
bool LyrMainForm::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        applicationHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    case QEvent::WindowActivate:
        formActivate(this);
        break;
    case QEvent::WindowDeactivate:
        formDeactivate();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

bool LyrMainForm::routeShortcut(QKeyEvent *event)
{
    // The key and its modifiers form one sequence, so it compares directly with an item's shortcut
    // list.
    const QKeySequence key(event->keyCombination());
    // With no menu on the signal-scheme button, only the test window's shortcuts are tried.
    if (QMenu *schemes = m_tbtnSignalScheme->menu()) {
        // The first item in menu order wins when two share a key.
        QList<QMenu *> menus{schemes};
        // This is a breadth-first walk. Submenus are queued at the back, so every item of a menu
        // is checked before any item of its submenus.
        while (!menus.isEmpty()) {
            QMenu *menu = menus.takeFirst();
            for (QAction *item : menu->actions()) {
                if (item->menu())
                    menus.append(item->menu());
                // Disabled items and separators never fire. Their key passes on to a later match
                // or to the test window.
                if (item->isEnabled() && !item->isSeparator() && item->shortcuts().contains(key)) {
                    item->trigger();
                    return true;
                }
            }
        }
    }
    // This is reached only when no scheme item took the key. It answers false when no test window
    // is open.
    return m_testForm && m_testForm->isShortCut(event);
}

bool LyrMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // For a hot key the events come in order: ShortcutOverride, then KeyPress, later KeyRelease.
    // The override step marks the combination so that the two events after it are eaten.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Without a device, Shift and Ctrl stand in for the patient buttons.
    if (type != QEvent::ShortcutOverride) {
        // The event of a modifier key itself may or may not carry its own
        // modifier, depending on the window system: the key decides.
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Example: a Shift press sets shift to true and its release sets it false, whatever the
        // modifiers on the event say.
        bool shift = mods & Qt::ShiftModifier;
        bool ctrl = mods & Qt::ControlModifier;
        if (key->key() == Qt::Key_Shift)
            shift = type == QEvent::KeyPress;
        else if (key->key() == Qt::Key_Control)
            ctrl = type == QEvent::KeyPress;
        // The keyboard state is updated for every press and release, including those of other
        // windows, because this runs before the window check below.
        CommThread::setKeyboardState(shift, ctrl);
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    // Keys for other top-level windows, for objects that are not widgets, or after shutdown only
    // update the keyboard state.
    if (!widget || widget->window() != this || m_shutDown)
        return false;
    // m_swallowKey uses 0 for nothing pending, so the combined key and modifiers are compared as
    // one int.
    const int combination = key->keyCombination().toCombined();
    if (type == QEvent::ShortcutOverride) {
        // Scheme hot keys first, then the test window's own shortcuts; the
        // key press that follows has been used.
        bool used = false;
        // used stays false unless routeShortcut returns true inside guarded.
        guarded(this, [&] { used = routeShortcut(key); });
        if (used) {
            // Accepting the override tells Qt the key is taken. Storing the combination lets the
            // KeyPress and KeyRelease that follow be dropped.
            key->accept();
            m_swallowKey = combination;
            return true;
        }
        return false;
    }
    // Example: Ctrl+1 triggered a scheme item. Its KeyPress returns true and keeps the mark. Its
    // KeyRelease returns true and clears the mark, so the next Ctrl+1 is routed afresh.
    if (m_swallowKey && combination == m_swallowKey) {
        if (type == QEvent::KeyRelease)
            m_swallowKey = 0;
        return true;
    }
    // Any other key goes on to its widget.
    return false;
}

// --- 4:3 while the user drags ----------------------------------------------------

void LyrMainForm::resizeEvent(QResizeEvent *event)
{
    // start() restarts a timer that is already running, so a stream of resizes during a drag keeps
    // pushing the timeout back. Resizes caused by applySizingRule itself, and those while hidden,
    // maximized, full-screen or minimized, do not start it.
    QMainWindow::resizeEvent(event);
    if (m_sizingTimer && !m_applyingSizing && isVisible() &&
        !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        m_sizingTimer->start();
}

void LyrMainForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (!m_sizingTimer)
        return;
    const EdgeRect now = EdgeRect::fromQRect(geometry());
    // A plain move, with no resize pending and the size unchanged, moves the reference geometry
    // along. Otherwise the reference before the drag is kept, so applySizingRule can tell which
    // edge moved.
    if (!m_sizingTimer->isActive() && now.width() == m_settledGeometry.width() &&
        now.height() == m_settledGeometry.height())
        m_settledGeometry = now;
}

void LyrMainForm::applySizingRule()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const EdgeRect after = EdgeRect::fromQRect(geometry());
    // The dragged edge is found by comparing the settled geometry before the drag with the current
    // one.
    const SizingEdge edge = draggedEdge(m_settledGeometry, after);
    if (edge != SizingEdge::None) {
        const EdgeRect target = wmSizing(after, edge);
        // setGeometry is called only when wmSizing's rect differs from the current one.
        if (!(target == after)) {
            // The flag stops the resize this call causes from restarting the timer through
            // resizeEvent.
            m_applyingSizing = true;
            setGeometry(target.toQRect());
            m_applyingSizing = false;
        }
    }
    // The geometry is read back after setGeometry, because the window system may adjust the rect
    // it was asked for. It is also refreshed when no edge was found, so it becomes the reference
    // for the next drag.
    m_settledGeometry = EdgeRect::fromQRect(geometry());
}

} // namespace lyr
