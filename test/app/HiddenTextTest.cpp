/*
 * Tests the letter rotation, the table of rotated texts behind hiddenText, the key sequence that
 * unlocks the hidden line and the 22-character window the line scrolls through.
 */
#include "app/HiddenText.h"

#include <QSet>
#include <Qt>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

TEST(HiddenText, Rot13MovesOnlyLatinLetters)
{
    // Each Latin letter moves 13 places and keeps its case, so H becomes U and a becomes n; digits
    // and punctuation stay as they are.
    EXPECT_EQ(rot13(QStringLiteral("Hallo, Welt! 123")), QStringLiteral("Unyyb, Jryg! 123"));
    // Checks both ends of each half of the alphabet: A and N swap, and so do M and Z.
    EXPECT_EQ(rot13(QStringLiteral("AMNZamnz")), QStringLiteral("NZAMnzam"));
    // Umlauts and sharp s are not Latin letters of the rotation.
    EXPECT_EQ(rot13(QStringLiteral("Grüße")), QStringLiteral("Teüßr"));
    // Rotating twice gives back the original text.
    EXPECT_EQ(rot13(rot13(QStringLiteral("Bitte Tastknopf drücken"))),
              QStringLiteral("Bitte Tastknopf drücken"));
}

TEST(HiddenText, TableHoldsRotatedTexts)
{
    QSet<QString> seen;
    // Texts are numbered from 1; index 0 and kHiddenTextCount + 1 return empty strings.
    for (int i = 1; i <= kHiddenTextCount; ++i) {
        const QString stored = QString::fromUtf16(kHiddenTexts[i - 1]);
        const QString text = hiddenText(i);
        ASSERT_FALSE(text.isEmpty()) << i;
        EXPECT_NE(stored, text) << i;
        // The stored form is the rotation of the returned text, so the two differ.
        EXPECT_EQ(rot13(stored), text) << i;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), kHiddenTextCount) << "every text appears once";
    EXPECT_EQ(hiddenText(1), QStringLiteral("Das Ohr schläft nie: auch im Schlaf hört es mit."));
    // A plain look at the table does not give the texts away.
    EXPECT_FALSE(QString::fromUtf16(kHiddenTexts[0]).contains(QStringLiteral("Ohr")));
    EXPECT_TRUE(hiddenText(0).isEmpty());
    EXPECT_TRUE(hiddenText(kHiddenTextCount + 1).isEmpty());
}

bool feedAll(HiddenKeySequence &sequence, const char *letters)
{
    for (const char *c = letters; *c; ++c)
        sequence.feed(Qt::Key_A + (*c - 'A'));
    return sequence.unlocked();
}

TEST(HiddenText, KeySequenceUnlocksOnlyInOrder)
{
    struct Case
    {
        const char *letters;
        bool unlocks;
    };
    // A letter out of order drops the progress. A wrong letter that is itself L starts a new
    // attempt, so LLYRA and LYRLYRA still unlock.
    const Case cases[] = {
        {"LYRA", true},    {"MOTXD", false}, {"LYR", false},
        {"LRYA", false},   {"LYXRA", false}, // another letter starts again
        {"LLYRA", true},                     // the wrong L is the start of a new attempt
        {"LYRLYRA", true}, {"ALYRA", true},
    };
    for (const Case &c : cases) {
        HiddenKeySequence sequence;
        EXPECT_EQ(feedAll(sequence, c.letters), c.unlocks) << c.letters;
    }
}

TEST(HiddenText, KeysOfTheSequenceAreConsumedOthersNot)
{
    HiddenKeySequence sequence;
    // feed returns true for a key it consumes. M is not part of the sequence and is passed on.
    EXPECT_TRUE(sequence.feed(Qt::Key_L));
    EXPECT_FALSE(sequence.feed(Qt::Key_M));
    EXPECT_TRUE(sequence.feed(Qt::Key_L));
    EXPECT_TRUE(sequence.feed(Qt::Key_Y));
}

TEST(HiddenText, ScrollingLineRunsTheTextThroughA22CharacterWindow)
{
    ScrollingLine line;
    line.start(QStringLiteral("Hallo"));
    // The text enters from the right, one character per frame.
    EXPECT_EQ(line.nextFrame(), QString(22, QLatin1Char(' ')));
    EXPECT_EQ(line.nextFrame(), QString(21, QLatin1Char(' ')) + QLatin1Char('H'));
    int frames = 2;
    QString last;
    while (!line.finished()) {
        last = line.nextFrame();
        ++frames;
    }
    EXPECT_EQ(last, QStringLiteral("o"));
    // Traced for "Hallo": frame 1 is blank, frame 2 shows the H, and the text reaches the left
    // edge in frame 23. The last frame, 27, holds only the final o.
    EXPECT_EQ(frames, 22 + 5);
}

} // namespace
