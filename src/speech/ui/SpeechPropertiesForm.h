#pragma once

#include "speech/SpeechHotkeys.h"

#include <QDialog>
#include <QLineEdit>
#include <array>

namespace lyr {

// A field that takes one key without modifiers and keeps its virtual-key
// code (0: none). Backspace clears it; keys with Ctrl, Alt or Shift, and keys
// without a code, are refused.
class SingleKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SingleKeyEdit(QWidget *parent = nullptr);

    int virtualKey() const { return m_key; }
    void setVirtualKey(int vk);

Q_SIGNALS:
    void keyChosen(int vk);
    // The focus went elsewhere.
    void left();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    int m_key = 0;
};

/// The speech diagrams' properties ("Sprachaudiogramm Eigenschaften"): the six
/// control keys on the page "Kontrolltasten". A key that another field holds
/// already is questioned ("Dieser HotKey ist bereits belegt.", OK puts the
/// focus back, Ignore keeps it). OK writes the keys and the dialog's position.
class SpeechPropertiesForm : public QDialog
{
    Q_OBJECT
public:
    explicit SpeechPropertiesForm(const SpeechHotkeys &keys, QWidget *parent = nullptr);

    // The keys shown, with the dialog's position.
    SpeechHotkeys hotkeys() const;
    // Signal: Pegel -, Pegel +, Verständnis -, Verständnis +; masking:
    // Pegel -, Pegel +.
    SingleKeyEdit *keyEdit(int i) const { return m_edits[size_t(i)]; }

    void accept() override;

private:
    void checkDuplicate(int index);

    SpeechHotkeys m_keys;
    std::array<SingleKeyEdit *, 6> m_edits{};
    bool m_checking = false;
};

} // namespace lyr
