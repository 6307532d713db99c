#include "ShortcutEdit.h"

#include "tone/KeyCodes.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace lyr {

ShortcutEdit::ShortcutEdit(Modifiers modifiers, QWidget *parent)
    : QLineEdit(parent)
    , m_modifiers(modifiers)
{
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ShortcutEdit::setShortcut(uint16_t word)
{
    if (m_modifiers == Modifiers::Dropped)
        word &= keycodes::kKeyMask;
    // A word no key shows (a damaged store) is no key at all.
    if (keycodes::keySequenceOf(word).isEmpty())
        word = 0;
    const bool changed = word != m_word;
    m_word = word;
    setText(keycodes::shortcutText(word));
    if (changed)
        Q_EMIT shortcutChanged(word);
}

bool ShortcutEdit::event(QEvent *event)
{
    // Every key pressed here is recorded, not sent to an action.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ShortcutEdit::keyPressEvent(QKeyEvent *event)
{
    switch (keycodes::recordingUseOf(event->key(), event->modifiers())) {
    case keycodes::KeyUse::Nothing:
        return;
    case keycodes::KeyUse::Dialog:
        event->ignore(); // focus moves; Cancel and OK keep working
        return;
    case keycodes::KeyUse::Clear:
        setShortcut(0);
        return;
    case keycodes::KeyUse::Record:
        if (const uint16_t word = keycodes::shortcutWordOf(*event))
            setShortcut(word);
        return;
    }
}

void ShortcutEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT focusLeft(event->reason());
}

} // namespace lyr
