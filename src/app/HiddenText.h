#pragma once

#include <QString>
#include <array>

namespace lyr {

inline constexpr int kHiddenTextCount = 164;
extern const char16_t *const kHiddenTexts[kHiddenTextCount];

// Moves every Latin letter 13 places along the alphabet, keeping its case;
// every other character stays. Applying it twice gives the original.
QString rot13(const QString &text);

// Entry 1..164 of the table, readable again; empty outside the table.
QString hiddenText(int number);

// The four Alt+letter keys that unlock the About box's scrolling line, in
// order. Any other Alt+letter or a wrong order starts the sequence again.
class HiddenKeySequence
{
public:
    static constexpr std::array<char, 4> kLetters = {'L', 'Y', 'R', 'A'};

    // Feeds an Alt+letter key (Qt::Key_A..Key_Z). Returns true when the key
    // belongs to the sequence and is consumed.
    bool feed(int key);
    bool unlocked() const { return m_position == int(kLetters.size()); }
    void reset() { m_position = 0; }

private:
    int m_position = 0;
};

// The running line: 22 blanks and then the text, shown through a window of
// 22 characters that moves one character per tick.
class ScrollingLine
{
public:
    static constexpr int kWidth = 22;

    void start(const QString &text);
    // The window for the current tick, then moves on; finished() after the
    // text has left the window.
    QString nextFrame();
    bool finished() const { return m_position > m_text.size() - 1; }

private:
    QString m_text;
    qsizetype m_position = 0;
};

} // namespace lyr
