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
    const int key = event->key();
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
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
        if (held == Qt::NoModifier || key == Qt::Key_Backtab) {
            event->ignore();
            return;
        }
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (held == Qt::NoModifier) {
            setShortcut(0);
            return;
        }
        break;
    default:
        break;
    }
    const uint16_t word = keycodes::shortcutWordOf(*event);
    if (word != 0)
        setShortcut(word);
}

void ShortcutEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT focusLeft(event->reason());
}

} // namespace lyr
