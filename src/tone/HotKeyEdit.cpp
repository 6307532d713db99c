/*
 * A read-only line edit that records one Ctrl+key hotkey. Each key press is classified by
 * keycodes::recordingUseOf. setHotKey is the only place that changes the stored key, shows its
 * text and emits hotKeyChanged.
 */
#include "HotKeyEdit.h"

#include "tone/KeyCodes.h"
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
    // A sequence the registry rejects is stored as empty, so the field never holds an invalid
    // hotkey.
    const QKeySequence valid =
        SignalSchemeRegistry::isValidShortcut(hotKey) ? hotKey : QKeySequence();
    const bool changed = valid != m_hotKey;
    m_hotKey = valid;
    setText(valid.toString(QKeySequence::NativeText));
    // The signal fires only on a real change; setting the same key again stays silent.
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
    switch (keycodes::recordingUseOf(event->key(), event->modifiers())) {
    case keycodes::KeyUse::Nothing:
        return;
    case keycodes::KeyUse::Dialog:
        QLineEdit::keyPressEvent(event); // focus moves; Cancel and OK keep working
        return;
    case keycodes::KeyUse::Clear:
        setHotKey(QKeySequence());
        return;
    case keycodes::KeyUse::Record:
        // Only the key is kept and the held modifiers are replaced by Ctrl, so Shift+Alt+F5 is
        // recorded as Ctrl+F5.
        setHotKey(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(event->key()))));
        return;
    }
}

} // namespace lyr
