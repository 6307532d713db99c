#include "HotKeyEdit.h"

#include "tone/SignalSchemeRegistry.h"

#include <QKeyEvent>

namespace lyr {

HotKeyEdit::HotKeyEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void HotKeyEdit::setHotKey(const QKeySequence &hotKey)
{
    const QKeySequence valid =
        SignalSchemeRegistry::isValidShortcut(hotKey) ? hotKey : QKeySequence();
    const bool changed = valid != m_hotKey;
    m_hotKey = valid;
    setText(valid.toString(QKeySequence::NativeText));
    if (changed)
        Q_EMIT hotKeyChanged(m_hotKey);
}

bool HotKeyEdit::event(QEvent *event)
{
    // Ctrl+key must reach keyPressEvent instead of triggering a shortcut.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void HotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Focus moves, and the dialog's Cancel and OK keys keep working.
        if (event->modifiers() == Qt::NoModifier || key == Qt::Key_Backtab) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (event->modifiers() == Qt::NoModifier) {
            setHotKey(QKeySequence());
            return;
        }
        break;
    default:
        break;
    }
    setHotKey(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key))));
}

} // namespace lyr
