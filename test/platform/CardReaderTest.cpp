/*
 * Drives CardReader against the library named by LYR_FAKE_CARD_LIBRARY and steers it through
 * environment variables. LYR_FAKE_CARD picks the library's canned behaviour, and LYR_FAKE_CARD_LOG
 * names a file to which the library appends one line per call. Tests check the decoded CardRecord
 * fields and the exact sequence of library calls, including that a reader whose start-up failed is
 * neither read nor closed.
 */
#include "platform/CardReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

class CardReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath(QStringLiteral("calls"));
        qputenv("LYR_FAKE_CARD_LOG", QFile::encodeName(log));
        // Clearing the mode makes the library fall back to its "full" card unless a test sets one.
        // TearDown clears both variables again so nothing leaks into later tests.
        qunsetenv("LYR_FAKE_CARD");
    }
    void TearDown() override
    {
        qunsetenv("LYR_FAKE_CARD_LOG");
        qunsetenv("LYR_FAKE_CARD");
    }
    QStringList calls()
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the final newline. A missing log, for example
        // after it is removed below, yields an empty list.
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString log;
};

TEST_F(CardReaderTest, AFullCardGivesEveryFieldAtItsLength)
{
    {
        CardReader reader(QStringLiteral(LYR_FAKE_CARD_LIBRARY));
        ASSERT_TRUE(reader.isAvailable()) << qPrintable(reader.problem());
        const std::optional<QByteArray> record = reader.readCard();
        ASSERT_TRUE(record);
        // The library writes past the record, but the returned record is cut to kRecordSize.
        EXPECT_EQ(record->size(), CardReader::kRecordSize);
        const CardRecord card = decodeCardRecord(*record);
        EXPECT_EQ(card.insurance, QStringLiteral("Allgemeine Ortskrankenkasse Ä"));
        EXPECT_EQ(card.insuranceId, QStringLiteral("1234567890123"));
        // The first-name field is 29 bytes: 4 characters of "Änne" plus 25 filler characters, with
        // no terminating zero.
        EXPECT_EQ(card.firstName, QStringLiteral("Änne") + QString(25, QLatin1Char('a')));
        EXPECT_EQ(card.lastName, QStringLiteral("Öztürk") + QString(23, QLatin1Char('o')));
        EXPECT_EQ(card.dateOfBirth, QStringLiteral("01.02.19500"));
        EXPECT_EQ(card.street, QStringLiteral("Straße") + QString(23, QLatin1Char('s')));
        EXPECT_EQ(card.zipCode, QStringLiteral("80331999"));
        EXPECT_EQ(card.city, QStringLiteral("München") + QString(17, QLatin1Char('n')));
    }
    // The close line appears only because the reader is destroyed at the end of the inner scope.
    // "parameter 3 1" is the single SetParameter call, logged as its two arguments.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("init"), QStringLiteral("parameter 3 1"),
                                    QStringLiteral("read"), QStringLiteral("close")}));
}

TEST_F(CardReaderTest, FieldsEndAtTheirZeroWithoutTrailingBlanks)
{
    qputenv("LYR_FAKE_CARD", "short");
    CardReader reader(QStringLiteral(LYR_FAKE_CARD_LIBRARY));
    const std::optional<QByteArray> record = reader.readCard();
    ASSERT_TRUE(record);
    const CardRecord card = decodeCardRecord(*record);
    // In this mode the fields end at a zero byte and carry trailing blanks, which the decoded
    // strings no longer have.
    EXPECT_EQ(card, (CardRecord{QStringLiteral("AOK Bayern"), QStringLiteral("A123456789"),
                                QStringLiteral("jürgen"), QStringLiteral("müller"),
                                QStringLiteral("01.02.1950"), QStringLiteral("Hauptstr. 1"),
                                QStringLiteral("80331"), QStringLiteral("München")}));
}

TEST_F(CardReaderTest, WithoutAReadyReaderNothingIsRead)
{
    const struct
    {
        const char *library;
        const char *mode;
        bool available;
    } cases[] = {
        {"liblyr-no-such-card-library.so", "full", false},
        {"relative/"
         "libcard.so",
         "full", false},
        {LYR_FAKE_CARD_NOINIT_LIBRARY, "full", false},
        {LYR_FAKE_CARD_LIBRARY, "initfail", false},
        {LYR_FAKE_CARD_LIBRARY, "readfail", true},
        {LYR_FAKE_CARD_LIBRARY, "paramfail", true},
    };
    for (const auto &c : cases) {
        qputenv("LYR_FAKE_CARD", c.mode);
        CardReader reader(QString::fromUtf8(c.library));
        EXPECT_EQ(reader.isAvailable(), c.available) << c.library << " " << c.mode;
        EXPECT_EQ(reader.problem().isEmpty(), c.available) << c.library << " " << c.mode;
        EXPECT_FALSE(reader.readCard().has_value()) << c.library << " " << c.mode;
    }
    // A reader that failed to start is not read and not closed.
    qputenv("LYR_FAKE_CARD", "initfail");
    // Removing the log means only the calls of the block below are counted.
    QFile::remove(log);
    {
        CardReader reader(QStringLiteral(LYR_FAKE_CARD_LIBRARY));
        reader.readCard();
    }
    EXPECT_EQ(calls(), QStringList{QStringLiteral("init")});
}

} // namespace
