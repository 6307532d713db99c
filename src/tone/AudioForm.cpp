/*
 * Supplies the behaviour shared by test windows: making one from its meta-object, moving it from a
 * free window into a main window's client area, matching keys against its actions and passing drag
 * and drop on to handlers the main window sets.
 */
#include "AudioForm.h"

#include "platform/Assert.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>

namespace lyr {

AudioForm *createAudioForm(AudioFormClass formClass)
{
    LYR_ASSERT(formClass, return nullptr);
    QObject *object = formClass->newInstance();
    auto *form = qobject_cast<AudioForm *>(object);
    // An object that is not an AudioForm, or no object at all, is deleted and null is returned.
    LYR_ASSERT(form, delete object; return nullptr);
    return form;
}

AudioForm::AudioForm(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setWindowTitle(QStringLiteral("AudioForm"));
    resize(435, 300);
    // Without a primary screen the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

AudioForm::~AudioForm() = default;

void AudioForm::createEmbedded(QMainWindow *host)
{
    LYR_ASSERT(host, return );
    m_embedded = true;
    m_hostForm = host;
    QWidget *client = host->centralWidget();
    // Goes into the client widget's layout when there is one; otherwise the form becomes the
    // central widget.
    if (client && client->layout()) {
        setParent(client, Qt::Widget);
        client->layout()->addWidget(this);
    } else {
        setParent(host, Qt::Widget);
        host->setCentralWidget(this);
    }
}

void AudioForm::formActivate(QObject *) {}

void AudioForm::formDeactivate(QObject *) {}

bool AudioForm::isShortCut(QKeyEvent *event)
{
    const QKeySequence key(event->keyCombination());
    QList<QAction *> candidates = actions();
    // Actions added to the window come before those among its children; the first enabled match is
    // triggered and the search ends.
    candidates += findChildren<QAction *>();
    for (QAction *action : std::as_const(candidates)) {
        if (!action->isEnabled() || !action->shortcuts().contains(key))
            continue;
        action->trigger();
        return true;
    }
    return false;
}

void AudioForm::setDragHandlers(DragHandler dragOver, DragHandler dragDrop)
{
    m_dragOver = std::move(dragOver);
    m_dragDrop = std::move(dragDrop);
    // Drops are accepted only while at least one handler is set.
    setAcceptDrops(m_dragOver || m_dragDrop);
}

void AudioForm::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void AudioForm::dragMoveEvent(QDragMoveEvent *event)
{
    // Ignored first, so the drag is refused unless the handler accepts the event.
    event->ignore();
    if (m_dragOver)
        m_dragOver(event);
}

void AudioForm::dropEvent(QDropEvent *event)
{
    event->ignore();
    if (m_dragDrop)
        m_dragDrop(event);
}

} // namespace lyr
