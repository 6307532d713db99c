#pragma once

#include <QLineEdit>
#include <cstdint>

namespace lyr {

// A field for one control key of a test: the key pressed without Shift,
// Ctrl, Alt or Meta is kept as its stored key code (VirtualKey.h) and shown
// by name. A key with a modifier or one without a code changes nothing;
// Backspace clears the field. Tab, Escape and Return keep their dialog
// meanings. Empty means no key (0).
class VirtualKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit VirtualKeyEdit(QWidget *parent = nullptr);

    uint16_t key() const { return m_key; }
    void setKey(uint16_t key);

Q_SIGNALS:
    void keyChanged(uint16_t key);
    // The field lost the focus (the dialog checks the key then).
    void left();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    uint16_t m_key = 0;
};

} // namespace lyr
