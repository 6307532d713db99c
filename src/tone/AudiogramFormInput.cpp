// The audiogram window's input: keys and wheel to the diagrams, its own
// shortcuts, activation and deactivation, and the display of failures.
#include "AudiogramForm.h"
#include "tone/ToolTestForm.h"
#include "platform/LyrError.h"
#include "platform/ui/MessageDialog.h"
#include "tone/KeyCodes.h"
#include "tone/LyrAudiogramWidget.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWheelEvent>
#include <exception>

namespace lyr {

namespace {

// A repeat of a held key that arrives this soon after the previous key was
// handled waited in the queue behind it (a frequency change pauses the
// device): it is dropped instead of running on after the key is let go.
constexpr qint64 kQueuedRepeatMs = 10;

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

} // namespace

bool AudiogramForm::isShortCut(QKeyEvent *event)
{
    const uint16_t word = keycodes::shortcutWordOf(*event);
    if (word == 0)
        return false;
    // The fixed function keys win over a settings key that shares them.
    QList<QAction *> candidates = {m_actMicro, m_actUncertain, m_actNoAnswer, m_actAC1Boost};
    for (QAction *action : m_shortcutActions)
        candidates << action;
    for (QAction *action : std::as_const(candidates)) {
        if (!action->isEnabled() || action->data().toUInt() != word)
            continue;
        // A held key acts once: its repeats are taken and dropped.
        if (!event->isAutoRepeat())
            action->trigger();
        return true;
    }
    return false;
}

void AudiogramForm::keyPressEvent(QKeyEvent *event)
{
    const int vk = keycodes::virtualKeyOf(*event);
    if (event->isAutoRepeat() && m_sinceKeyHandled.isValid() &&
        m_sinceKeyHandled.elapsed() < kQueuedRepeatMs) {
        event->accept();
        return;
    }
    bool used = false;
    guarded([&] {
        // Both diagrams see every key; only the one of the signal channel acts.
        for (LyrAudiogramWidget *diagram : m_diagrams)
            used = diagram->audiogram().keyAction(vk, event->isAutoRepeat()) || used;
    });
    m_sinceKeyHandled.start();
    if (used)
        event->accept();
    else
        AudioForm::keyPressEvent(event);
}

void AudiogramForm::wheelEvent(QWheelEvent *event)
{
    // Wherever the pointer is over the window, the wheel changes the masking
    // level of the ear under test. A touchpad's small steps add up to
    // notches; sideways turns do nothing.
    event->accept();
    m_wheelAngle += event->angleDelta().y();
    const int notches = m_wheelAngle / kWheelNotch;
    if (notches == 0)
        return;
    m_wheelAngle -= notches * kWheelNotch;
    guarded([&] {
        for (LyrAudiogramWidget *diagram : m_diagrams)
            diagram->audiogram().wheelNotches(notches);
    });
}

void AudiogramForm::formActivate(QObject *)
{
    for (QAction *action : m_shortcutActions)
        action->setEnabled(true);
}

void AudiogramForm::formDeactivate(QObject *)
{
    // No signal goes on sounding while the workstation is in the background:
    // the pointer is given back first, talk-over ends (else releasing "Mikro"
    // later would bring back a tone nobody controls), then both ears rest.
    // Doing it twice sends nothing more.
    for (QAction *action : m_shortcutActions)
        action->setEnabled(false);
    releasePointers();
    m_wheelAngle = 0;
    if (m_toolWindow) {
        // The open tool test decides what stops; its outputs go off. Handing
        // the activation to the tool window itself stops nothing.
        if (QApplication::activeWindow() != m_toolWindow)
            m_toolWindow->formDeactivate();
        return;
    }
    std::exception_ptr failure;
    try {
        endTalkOver();
    } catch (...) {
        failure = std::current_exception();
    }
    audiogram(0).deactivatePair();
    repaintDiagrams();
    if (failure)
        std::rethrow_exception(failure);
}

void AudiogramForm::releasePointers()
{
    for (LyrAudiogramWidget *diagram : m_diagrams)
        diagram->releasePointer();
}

void AudiogramForm::showError(const std::exception &error)
{
    // A box cannot be clicked while a diagram holds the pointer.
    releasePointers();
    const auto *lyrError = dynamic_cast<const LyrError *>(&error);
    const QString text = lyrError ? lyrError->message() : QString::fromLocal8Bit(error.what());
    qWarning("%s: %s", lyrError ? lyrError->className() : "exception", qPrintable(text));
    if (m_showingError) // one box at a time; a failure per pointer move must not pile up
        return;
    m_showingError = true;
    showErrorText(isVisible() ? this : nullptr, text, QStringLiteral("Computeraudiometriesystem"));
    m_showingError = false;
}

void AudiogramForm::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        showError(error);
    }
}

} // namespace lyr
