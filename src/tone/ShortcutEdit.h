#pragma once

#include <QLineEdit>
#include <cstdint>

namespace lyr {

// A field that records one key as a stored key word (KeyCodes.h): the key
// pressed, with the Shift, Ctrl and Alt held when modifiers are allowed, or
// the plain key when not (control keys, which match only without them).
// Backspace or Delete alone clear it; Tab, Escape and Return keep their use
// in the dialog. Empty means no key.
class ShortcutEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum class Modifiers : uint8_t { Allowed, Dropped };

    explicit ShortcutEdit(Modifiers modifiers = Modifiers::Allowed, QWidget *parent = nullptr);

    uint16_t shortcut() const { return m_word; }
    void setShortcut(uint16_t word);

Q_SIGNALS:
    void shortcutChanged(uint16_t word);
    // The focus went elsewhere, for the reason given.
    void focusLeft(Qt::FocusReason reason);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Modifiers m_modifiers;
    uint16_t m_word = 0;
};

} // namespace lyr
