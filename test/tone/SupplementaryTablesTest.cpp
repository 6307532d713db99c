// The result tables of the supplementary tests and the rules of their
// windows that need no audiometer: cell texts and hints, the percentage,
// the base level from the audiogram, the increment codes, the byte blocks.

#include "TestHome.h"
#include "records/ExamRecord.h"
#include "tone/LuescherTestForm.h"
#include "tone/SisiTestForm.h"
#include "tone/SisiTestTable.h"
#include "tone/WeberRinneTableWidget.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// The percentage is valid answers over presented answers, rounded half to even. For example, 23/40
// = 57.5 gives 58, 1/8 = 12.5 gives 12 and 1/40 = 2.5 gives 2. With nothing presented the text is
// empty, with no division.
TEST(SisiTestTable, PercentageOfValidAnswersRoundsHalfToEven)
{
    struct Case
    {
        int valid, presented;
        const char *text;
    };
    const Case cases[] = {{23, 40, "58"}, {13, 20, "65"}, {1, 8, "12"}, {3, 8, "38"},
                          {10, 10, "100"}, {1, 20, "5"}, {1, 40, "2"}, {3, 40, "8"},
                          {0, 20, "0"},   {0, 0, ""}};
    for (const Case &c : cases) {
        audiogram::SisiResult r;
        r.baseLevel = 40;
        r.incrementSetting = 1;
        // answers is set two above validAnswers, so a result that used answers would show up as a
        // wrong percentage.
        r.answers = uint16_t(c.valid + 2);
        r.validAnswers = uint16_t(c.valid);
        r.presented = uint16_t(c.presented);
        EXPECT_EQ(sisiCellText(r).text, QLatin1String(c.text)) << c.valid << "/" << c.presented;
    }
}

TEST(SisiTestTable, HintsSayLevelIncrementAndAnswers)
{
    // The field order is base level, increment setting, answers, valid answers, presented. The
    // second hint line appears only when some answers are valid.
    audiogram::SisiResult r{40, 1, 15, 13, 20};
    EXPECT_EQ(sisiCellText(r).hint,
              QStringLiteral("65 % bei 40 dB mit 1 dB Inkrement\n13 gültige von 15 Antworten"));
    r = {55, 3, 4, 0, 20};
    EXPECT_EQ(sisiCellText(r).hint, QStringLiteral("0 % bei 55 dB mit 3 dB Inkrement"));
    // The Lüscher increment is in tenths of a dB and uses a decimal comma: 15 gives "1,5", 10
    // gives "1" and 0 gives an empty text.
    EXPECT_EQ(luescherCellText(60, 15).text, QStringLiteral("1,5"));
    EXPECT_EQ(luescherCellText(60, 15).hint, QStringLiteral("1,5 dB bei 60 dB"));
    EXPECT_EQ(luescherCellText(60, 10).text, QStringLiteral("1"));
    EXPECT_EQ(luescherCellText(60, 0).text, QString());
}

TEST(SisiTestTable, ResultsGoToTheirFrequencyOnlyAndBytesSurviveARoundTrip)
{
    QByteArray block(7980, '\0');
    // A pattern of i·7 makes neighbouring bytes differ. The left table, ear 1, stores back only
    // its own 288 bytes and leaves everything before them zero. Loading does not count as a
    // change.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    SisiTestTable left(1);
    left.loadBlock(block);
    EXPECT_FALSE(left.changed());
    QByteArray out(7980, '\0');
    left.storeBlock(out);
    EXPECT_EQ(out.mid(audiogram::kSisiOffset + 288, 288), block.mid(audiogram::kSisiOffset + 288, 288));
    EXPECT_EQ(out.left(audiogram::kSisiOffset + 288), QByteArray(audiogram::kSisiOffset + 288, '\0'));

    SisiTestTable right(0);
    // 1250 Hz has no column, so the call changes nothing.
    right.setSisiResult(1250, 1, {40, 1, 3, 2, 20}); // not a table frequency
    EXPECT_FALSE(right.changed());
    right.setSisiResult(2000, 2, {40, 3, 15, 13, 20});
    right.setLuescherResult(500, 60, 15);
    EXPECT_TRUE(right.changed());
    // Row 0 shows the column frequencies in kHz: column 1 is 500 Hz and column 5 is 2000 Hz.
    // Stored entries count from 0, so 2000 Hz is entry 4 and 500 Hz is entry 0.
    EXPECT_EQ(right.cellText(0, 1), QStringLiteral("0,5"));
    EXPECT_EQ(right.cellText(0, 2), QStringLiteral("0,75"));
    EXPECT_EQ(right.cellText(2, 5), QStringLiteral("65"));
    EXPECT_EQ(right.cellText(3, 1), QStringLiteral("1,5"));
    QByteArray stored(7980, '\0');
    right.storeBlock(stored);
    const audiogram::SisiEntry e = audiogram::readSisiEntry(stored, 0, 4);
    EXPECT_EQ(e.xDb.baseLevel, 40);
    EXPECT_EQ(e.xDb.incrementSetting, 3);
    EXPECT_EQ(e.xDb.answers, 15);
    EXPECT_EQ(e.xDb.validAnswers, 13);
    EXPECT_EQ(e.xDb.presented, 20);
    EXPECT_EQ(audiogram::readSisiEntry(stored, 0, 0).luescherIncrement, 15);
    EXPECT_EQ(audiogram::readSisiEntry(stored, 0, 0).luescherBaseLevel, 60);
}

TEST(SisiTestTable, CellUnderThePointer)
{
    SisiTestTable table(0);
    table.resize(110, 40); // columns of 10 pixels (the first 20), rows of 10
    struct Case
    {
        QPoint at;
        int column, row;
    };
    // (105, 35) gives column (105 − 20) / 10 + 1 = 9 and row 3. A point outside the widget gives
    // (0, 0).
    const Case cases[] = {{{0, 0}, 0, 0},   {{19, 9}, 0, 0},  {{20, 10}, 1, 1},
                          {{29, 19}, 1, 1}, {{105, 35}, 9, 3}, {{200, 200}, 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(table.cellAt(c.at), QPoint(c.column, c.row)) << c.at.x() << "," << c.at.y();
}

TEST(ToolTests, BaseLevelFromTheAudiogram)
{
    TestDefault d;
    d.frequency = 1000;
    // Ear 0 has air 35 and bone -40. Ear 1 has air -10 and no bone threshold.
    d.air = {35, -10};
    d.bone = {-40, TestDefault::kNoThreshold};
    struct Case
    {
        int ear;
        Transducer transducer;
        int maxLevel, minimum;
        int level;
    };
    const Case cases[] = {
        {0, tdAC2, 110, 0, 55},       // threshold + 20
        {0, tdAC2, 50, 0, 50},        // the transducer's maximum
        {0, tdAC2, 255, 0, 55},       // no maximum known
        {1, tdAC1, 110, 0, 10},       // a threshold below 0 dB
        {1, tdBCMastoid, 70, 0, 0},   // no bone threshold
        {0, tdBCForehead, 70, 0, 0},  // -40 + 20 is below the SISI range
        {0, tdBCForehead, 70, -20, -20},
        {0, tdFFDiffuse, 110, 0, 0},  // no threshold for diffuse field
        {0, tdNone, 110, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(defaultBaseLevel(d, c.ear, c.transducer, c.maxLevel, c.minimum, 130), c.level)
            << c.ear << " " << int(c.transducer) << " " << c.maxLevel;
    TestDefault loud;
    loud.air = {125, 125};
    // 125 + 20 = 145 exceeds the last argument, 130, so the result is held at 130.
    EXPECT_EQ(defaultBaseLevel(loud, 0, tdAC2, 255, 0, 130), 130);
}

TEST(ToolTests, IncrementSizesAndTheirSteps)
{
    const int sisi[5] = {5, 8, 9, 10, 11};
    for (int db = 1; db <= 5; ++db)
        EXPECT_EQ(sisiIncrementStep(db), sisi[db - 1]);
    // Sizes are listed in tenths of a dB: each entry in tenths is the text value times ten, at the
    // same index.
    const char *texts[kLuescherSizeCount] = {"0.1", "0.2", "0.4", "0.6", "0.8", "1.0",
                                             "1.2", "1.5", "2.0", "3.0", "4.0", "5.0"};
    const uint16_t tenths[kLuescherSizeCount] = {1, 2, 4, 6, 8, 10, 12, 15, 20, 30, 40, 50};
    for (int i = 0; i < kLuescherSizeCount; ++i) {
        EXPECT_EQ(luescherSizeText(i), QLatin1String(texts[i]));
        EXPECT_EQ(luescherSizeTenths(i), tenths[i]);
    }
}

TEST(WeberRinneTable, TextsOfTheFindings)
{
    WeberRinneTableWidget table;
    struct Case
    {
        int weber;
        const char *right, *left;
    };
    // Weber 0 leaves both ear cells empty, and 1 to 3 place the mark on one side or both. Rinne
    // {1, 2} shows " + " and " - ", and the left column takes the second and fourth texts.
    // setRecord never counts as a change.
    const Case cases[] = {{0, "", ""}, {1, " <", "  "}, {2, " >", "< "}, {3, "  ", "> "}};
    for (const Case &c : cases) {
        audiogram::WeberRinne r;
        r.weber = c.weber;
        r.rinne = {1, 2};
        r.texts = {QStringLiteral("1m"), QStringLiteral(">6m"), QString(), QStringLiteral("6m")};
        table.setRecord(r);
        EXPECT_FALSE(table.changed());
        EXPECT_EQ(table.text(0, 0), QLatin1String(c.right));
        EXPECT_EQ(table.text(0, 2), QLatin1String(c.left));
        EXPECT_EQ(table.text(1, 0), QStringLiteral(" + "));
        EXPECT_EQ(table.text(1, 2), QStringLiteral(" - "));
        EXPECT_EQ(table.text(2, 2), QStringLiteral(">6m"));
        EXPECT_EQ(table.text(3, 2), QStringLiteral("6m"));
    }
}

} // namespace
} // namespace lyr
