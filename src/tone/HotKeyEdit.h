#pragma once

#include <QKeySequence>
#include <QLineEdit>

namespace lyr {

// A hotkey field that takes only Ctrl plus one key: any key pressed becomes
// Ctrl + that key, whatever modifiers were held. Backspace or Delete alone
// clear it. Empty means no hotkey.
class HotKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HotKeyEdit(QWidget *parent = nullptr);

    QKeySequence hotKey() const { return m_hotKey; }
    void setHotKey(const QKeySequence &hotKey);

Q_SIGNALS:
    void hotKeyChanged(const QKeySequence &hotKey);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    QKeySequence m_hotKey;
};

} // namespace lyr
