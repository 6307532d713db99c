#include "VirtualKeyEdit.h"

#include "tone/VirtualKey.h"

#include <QKeyEvent>

namespace lyr {

VirtualKeyEdit::VirtualKeyEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void VirtualKeyEdit::setKey(uint16_t key)
{
    const bool changed = key != m_key;
    m_key = key;
    setText(controlKeyName(key));
    if (changed)
        Q_EMIT keyChanged(key);
}

bool VirtualKeyEdit::event(QEvent *event)
{
    // A plain key must reach keyPressEvent even when it is some action's
    // shortcut (F5 in the test window behind the dialog).
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (controlKeyOf(*key)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void VirtualKeyEdit::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Focus moves, and the dialog's Cancel and OK keys keep working.
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Backspace:
        if (plain) {
            setKey(0);
            return;
        }
        break;
    default:
        break;
    }
    if (const std::optional<uint16_t> code = controlKeyOf(*event))
        setKey(*code);
    event->accept();
}

void VirtualKeyEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT left();
}

} // namespace lyr
