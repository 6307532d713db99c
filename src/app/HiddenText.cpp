/*
 * Helpers behind the About box: a lookup into a ROT13 text table, a matcher for a fixed key
 * sequence, and a window scrolling over a padded text. The matcher and the scroller keep their
 * position between calls, and the caller moves them on one key or one tick at a time.
 */
#include "HiddenText.h"

#include <Qt>

namespace lyr {

QString rot13(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(u'A' + (u - u'A' + 13) % 26);
        else if (u >= u'a' && u <= u'z')
            c = QChar(u'a' + (u - u'a' + 13) % 26);
    }
    return result;
}

QString hiddenText(int number)
{
    // The table is numbered from 1: 0 and 165 give an empty string.
    if (number < 1 || number > kHiddenTextCount)
        return {};
    return rot13(QString::fromUtf16(kHiddenTexts[number - 1]));
}

bool HiddenKeySequence::feed(int key)
{
    if (unlocked())
        return false;
    // Qt's key codes for A..Z are consecutive, so a letter's offset from 'A' gives its key.
    if (key == Qt::Key_A + (kLetters[m_position] - 'A')) {
        ++m_position;
        return true;
    }
    // A wrong key restarts the sequence. If that key is itself the first letter it counts as step
    // one, so L, L, Y, R, A still unlocks.
    m_position = 0;
    if (key == Qt::Key_A + (kLetters[0] - 'A')) {
        m_position = 1;
        return true;
    }
    return false;
}

void ScrollingLine::start(const QString &text)
{
    // The leading blanks make the text enter from the right edge of the window.
    m_text = QString(kWidth, QLatin1Char(' ')) + text;
    m_position = 0;
}

QString ScrollingLine::nextFrame()
{
    // mid() clips at the end, so the last frames are shorter than 22 characters.
    const QString frame = m_text.mid(m_position, kWidth);
    ++m_position;
    return frame;
}

} // namespace lyr
