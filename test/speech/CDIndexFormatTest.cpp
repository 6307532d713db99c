/*
 * Checks the binary CD index reader and writer against hand-built byte streams. A small
 * little-endian builder lays out the magic, strings, times, track headers and entries as the file
 * stores them, and each test compares such bytes with what cdIndexBytes writes or readCDIndex
 * reads back. The tests pin down values the reader derives rather than takes as stored, such as
 * the item percentage and the test-track list. They also pin down how it fails: null when the
 * magic is missing, EReadError for data that ends early. Windows-1252 text, the numeric identity,
 * CD time parsing and the fuzzing corpus are covered as well.
 */
#include "speech/CDIndexFormat.h"

#include "SpeechTestSupport.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Little-endian pieces for hand-made index files.
struct Bytes
{
    // The bytes built so far; every helper appends to it and returns the builder so that calls
    // chain.
    QByteArray b;
    Bytes &raw(const char *s, int n)
    {
        b.append(s, n);
        return *this;
    }
    Bytes &u8(int v)
    {
        b.append(char(v));
        return *this;
    }
    // Writes the lowest byte first, so 51 becomes 33 00 00 00 and -1 becomes ff ff ff ff.
    Bytes &i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    // A one-byte length followed by the bytes themselves, with no terminator.
    Bytes &str(const QByteArray &s)
    {
        b.append(char(s.size()));
        b.append(s);
        return *this;
    }
    // Four bytes: frame, second, minute, then zero, which is CDTime::packed (frames plus 256 times
    // seconds) laid out low byte first, so {0,15,49} gives 31 0f 00 00.
    Bytes &time(int m, int s, int f) { return u8(f).u8(s).u8(m).u8(0); }
    Bytes &magic() { return raw("KXCD", 4); }
};

// A track header as the file stores it, up to and including the item percent.
Bytes &trackHead(Bytes &b, const QByteArray &name, int trackType, int testType, int percent)
{
    // After the name come a fixed start 0:2:0 and end 1:0:0, the two type bytes, two channel bytes
    // (1 and 0) and the percent; callers append the entry count and, for test type 4, the adaptive
    // fields before it.
    return b.str(name).time(0, 2, 0).time(1, 0, 0).u8(trackType).u8(testType).u8(1).u8(0).u8(
        percent);
}

// An entry without adaptive data: text, start 0:3:0 and end 0:4:0; in an adaptive list the caller
// appends the step count and values after it.
Bytes &entry(Bytes &b, const QByteArray &text)
{
    return b.str(text).time(0, 3, 0).time(0, 4, 0);
}

TEST(CDIndexFormat, WritesTheDocumentedLayout)
{
    // Two tracks cover both layouts: a word test without adaptive fields, and an adaptive intro
    // track whose entries carry step tables.
    CDData data;
    data.identity = QStringLiteral("37147392");
    data.title = QStringLiteral("Hörtest");
    CDTrack &t = data.addTrack();
    t.name = QStringLiteral("Gruppe 1");
    t.startTime = CDTime{0, 15, 49};
    t.endTime = CDTime{1, 2, 3};
    t.trackType = CDTrackType::trTest;
    t.testType = CDTestType::ttWord;
    t.signalChannel = CDChannel::ccRightChannel;
    t.secondChannel = CDChannel::ccLeftChannel;
    t.itemPercent = 10;
    CDIndexEntry &e = t.addEntry();
    e.text = QStringLiteral("98");
    e.startTime = CDTime{0, 15, 49};
    e.endTime = CDTime{0, 20, 48};
    CDTrack &a = data.addTrack();
    a.name = QStringLiteral("A");
    a.trackType = CDTrackType::trIntro;
    a.testType = CDTestType::ttAdaptive;
    a.itemPercent = 100;
    a.progressStart = 51;
    a.progressTarget = 100;
    a.recordLimit = -1;
    CDIndexEntry &s = a.addEntry();
    s.text = QStringLiteral("x");
    s.stepTable = {3, -2};
    a.addEntry().text = QStringLiteral("y");
    // Brings the test-track list in line with the tracks added above before the bytes are written.
    data.updateTestTracks();

    Bytes expected;
    // Header: magic, identity, title in Windows-1252, then the track count 2.
    expected.magic().str("37147392").str("H\xF6rtest").i32(2);
    // The times are spelled out byte by byte to show the order: start 0:15:49 as 49 15 0 0, end
    // 1:2:3 as 3 2 1 0.
    expected.str("Gruppe 1").u8(49).u8(15).u8(0).u8(0).u8(3).u8(2).u8(1).u8(0);
    // Track type, test type, the two channel bytes and item percent 10, then an entry count of 1.
    expected.u8(1).u8(2).u8(1).u8(2).u8(10).i32(1);
    expected.str("98").time(0, 15, 49).time(0, 20, 48);
    expected.str("A").time(0, 0, 0).time(0, 0, 0).u8(2).u8(4).u8(0).u8(0).u8(100);
    // Only test type 4 carries these three values; they come before the entry count.
    expected.i32(51).i32(100).i32(-1).i32(2);
    // The step table {3, -2} is stored as its size minus one (1) followed by the values; the empty
    // table of "y" is stored as -1.
    expected.str("x").time(0, 0, 0).time(0, 0, 0).i32(1).i32(3).i32(-2);
    expected.str("y").time(0, 0, 0).time(0, 0, 0).i32(-1);
    expected.i32(1); // the real number of test tracks
    // Comparing hex text makes a mismatch print readable bytes.
    EXPECT_EQ(cdIndexBytes(data).toHex(' '), expected.b.toHex(' '));
}

TEST(CDIndexFormat, RoundTripKeepsEveryField)
{
    const auto original = test::sampleIndex();
    const QByteArray bytes = cdIndexBytes(*original);
    const auto read = readCDIndex(bytes);
    ASSERT_TRUE(read);
    // Writing what was read must give the first write back byte for byte, so no field is lost or
    // changed on the way.
    EXPECT_EQ(cdIndexBytes(*read), bytes);

    EXPECT_EQ(read->identity, original->identity);
    EXPECT_EQ(read->title, QStringLiteral("Prüf-CD – Zahlen, Sätze € ‚Test‘"));
    ASSERT_EQ(read->trackCount(), 4);
    // Three of the four tracks count as test tracks; testTrack indexes that list, so 3 and -1 fall
    // outside it and give null, as track(4) does.
    ASSERT_EQ(read->testTrackCount(), 3);
    EXPECT_EQ(read->testTrack(2)->trackType, CDTrackType::trDichotic);
    EXPECT_EQ(read->testTrack(3), nullptr);
    EXPECT_EQ(read->testTrack(-1), nullptr);
    EXPECT_EQ(read->track(4), nullptr);
    const CDTrack &adaptive = *read->track(1);
    EXPECT_EQ(adaptive.progressStart, 51);
    EXPECT_EQ(adaptive.progressTarget, 100);
    EXPECT_EQ(adaptive.recordLimit, -150);
    EXPECT_EQ(adaptive.entry(0)->stepTable, (std::vector<int32_t>{3, 2, 1, 0, -1, -2}));
    EXPECT_TRUE(adaptive.entry(1)->stepTable.empty());
    // Each entry points back to its owning track, and after reading that is the track inside the
    // loaded data.
    EXPECT_EQ(adaptive.entry(1)->track(), &adaptive);
    EXPECT_EQ(read->track(0)->entry(0)->startTime, (CDTime{0, 4, 10}));
    EXPECT_EQ(read->track(3)->name, QStringLiteral("CCITT Rauschen "));
}

TEST(CDIndexFormat, ItemPercentRule)
{
    const struct
    {
        int stored;
        int items;
        int loaded;
    } cases[] = {
        {0, 10, 10}, {0, 0, 100},   {150, 30, 3},  {0, 20, 5}, {0, 30, 3},  {101, 7, 14},
        {1, 10, 1},  {100, 3, 100}, {255, 0, 100}, {2, 10, 2}, {0, 101, 0}, // more than 100 items
    };
    // Each case builds a one-track index with the stored percent and that many entries. The reader
    // keeps a stored value of 1 to 100. It turns 0 or anything above 100 into 100 divided by the
    // item count, rounded down, or into 100 when there are no items: 150 with 30 items gives 3,
    // 101 with 7 gives 14, 0 with 101 gives 0.
    for (const auto &c : cases) {
        Bytes b;
        b.magic().str("1").str("t").i32(1);
        trackHead(b, "L", 1, 1, c.stored).i32(c.items);
        for (int i = 0; i < c.items; ++i)
            entry(b, "w");
        // The trailing test-track count.
        b.i32(1);
        const auto data = readCDIndex(b.b);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->track(0)->itemPercent, c.loaded)
            << "stored " << c.stored << ", " << c.items << " items";
    }
}

TEST(CDIndexFormat, AdaptiveFieldsOnlyForAdaptiveLists)
{
    // Test type 4 carries the progress counts and a step table per item; the
    // same bytes read as test type 3 would be misaligned, so both must agree
    // with the writer.
    Bytes b;
    b.magic().str("1").str("t").i32(2);
    // Progress start 51, target 100, record limit 150, then 3 entries; the stored percent 0
    // becomes 100 / 3 = 33.
    trackHead(b, "adaptive", 1, 4, 0).i32(51).i32(100).i32(150).i32(3);
    // A count of 5 means six values follow: the count is the last index, not the size.
    entry(b, "a").i32(5).i32(3).i32(2).i32(1).i32(0).i32(-1).i32(-2);
    // A count of -1 means no values follow.
    entry(b, "b").i32(-1);
    entry(b, "c").i32(-7); // any negative count is an empty table
    trackHead(b, "sentences", 1, 3, 2).i32(1);
    entry(b, "d");
    // A stored test-track count of 0, although both tracks are type 1.
    b.i32(0);
    const auto data = readCDIndex(b.b);
    ASSERT_TRUE(data);
    const CDTrack &a = *data->track(0);
    EXPECT_EQ(a.progressStart, 51);
    EXPECT_EQ(a.progressTarget, 100);
    EXPECT_EQ(a.recordLimit, 150);
    EXPECT_EQ(a.itemPercent, 33);
    const CDIndexEntry &e = *a.entry(0);
    const int expected[] = {3, 2, 1, 0, -1, -2};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(e.step(k), expected[k]) << k;
    // step returns 0 for any index outside the table, and so for every index of an empty table.
    EXPECT_EQ(e.step(6), 0);
    EXPECT_EQ(e.step(-1), 0);
    EXPECT_EQ(a.entry(1)->step(0), 0);
    EXPECT_TRUE(a.entry(2)->stepTable.empty());
    const CDTrack &s = *data->track(1);
    EXPECT_EQ(s.progressStart, 0);
    EXPECT_EQ(s.entry(0)->text, QStringLiteral("d"));
    EXPECT_EQ(data->testTrackCount(), 2); // the stored 0 is only a hint
}

TEST(CDIndexFormat, EveryTruncationIsAReadError)
{
    const QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    // Every prefix shorter than the whole file is tried. Below 4 bytes the magic is incomplete and
    // the reader answers null. From 4 bytes on the magic matches, and every shortfall after it
    // must throw rather than yield a partial index.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const QByteArray cut = bytes.left(n);
        if (n < 4) {
            EXPECT_EQ(readCDIndex(cut), nullptr) << n;
            continue;
        }
        EXPECT_THROW(readCDIndex(cut), EReadError) << "cut at " << n;
    }
}

TEST(CDIndexFormat, WrongMagicIsNoIndex)
{
    QByteArray bytes = cdIndexBytes(*test::sampleIndex());
    bytes[3] = 'X';
    EXPECT_EQ(readCDIndex(bytes), nullptr);
    // Four bytes with the magic in lower case give null rather than a read error, so the
    // comparison is case-sensitive and comes before anything else is read.
    EXPECT_EQ(readCDIndex(QByteArray("kxcd")), nullptr);
}

TEST(CDIndexFormat, DamagedCountsEndWithTheStream)
{
    // Counts are never trusted for allocation: each case ends at the end of
    // the data with a read error, or reads nothing for a negative count.
    Bytes hugeTracks;
    // One track follows the claimed INT_MAX, so the reader runs out of data at the second.
    hugeTracks.magic().str("1").str("t").i32(INT_MAX);
    trackHead(hugeTracks, "L", 1, 1, 0).i32(0);
    EXPECT_THROW(readCDIndex(hugeTracks.b), EReadError);

    Bytes hugeEntries;
    hugeEntries.magic().str("1").str("t").i32(1);
    trackHead(hugeEntries, "L", 1, 1, 0).i32(INT_MAX);
    entry(hugeEntries, "a");
    EXPECT_THROW(readCDIndex(hugeEntries.b), EReadError);

    Bytes hugeTable;
    hugeTable.magic().str("1").str("t").i32(1);
    trackHead(hugeTable, "L", 1, 4, 0).i32(0).i32(0).i32(0).i32(1);
    // Only two values follow the count.
    entry(hugeTable, "a").i32(INT_MAX).i32(1).i32(2);
    EXPECT_THROW(readCDIndex(hugeTable.b), EReadError);

    Bytes negative;
    negative.magic().str("1").str("t").i32(1);
    // INT_MIN entries read as none, and the percent 0 with no items becomes 100; the -5 after it
    // is the trailing test-track count.
    trackHead(negative, "L", 1, 1, 0).i32(INT_MIN).i32(-5);
    const auto data = readCDIndex(negative.b);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->track(0)->entryCount(), 0);
    EXPECT_EQ(data->track(0)->itemPercent, 100);

    Bytes noTracks;
    // -3 tracks read as none, and the trailing 12 creates no test tracks.
    noTracks.magic().str("1").str("t").i32(-3).i32(12);
    const auto empty = readCDIndex(noTracks.b);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->trackCount(), 0);
    EXPECT_EQ(empty->testTrackCount(), 0);
}

TEST(CDIndexFormat, StringsAreWindows1252)
{
    Bytes b;
    // Identity and title bytes, then zero tracks and zero test tracks.
    b.magic().str("\x80\x84\x93\x81").str("K\xE4se \x96 S\xFC\xDF").i32(0).i32(0);
    const auto data = readCDIndex(b.b);
    ASSERT_TRUE(data);
    // Each byte maps through Windows-1252; 0x81, which that code page leaves unassigned, still
    // maps to U+0081, so it survives the write back checked below.
    EXPECT_EQ(data->identity, QString::fromUtf16(u"\u20AC\u201E\u201C\u0081"));
    EXPECT_EQ(data->title, QStringLiteral("Käse – Süß"));
    EXPECT_EQ(cdIndexBytes(*data), b.b);
}

TEST(CDIndexFormat, WriterRefusesTextsThatDoNotFit)
{
    CDData tooLong;
    // 256 characters do not fit the one-byte length.
    tooLong.title = QString(256, QLatin1Char('x'));
    EXPECT_THROW(cdIndexBytes(tooLong), ECDIndexFormat);
    tooLong.title = QString(255, QChar(0xE4)); // 255 umlauts are 255 bytes
    EXPECT_NO_THROW(cdIndexBytes(tooLong));

    CDData outside;
    outside.addTrack().name = QStringLiteral("Ω");
    // Ω has no Windows-1252 byte, so the name cannot be written.
    EXPECT_THROW(cdIndexBytes(outside), ECDIndexFormat);
}

TEST(CDIndexFormat, IdentityNumber)
{
    const struct
    {
        const char *identity;
        int32_t number;
    } cases[] = {
        {"37147392", 37147392},
        {"154305536", 154305536},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"", 0},
        {"12a", 0},
        {"-5", 0},
    };
    // The identity is read as an unsigned 32-bit decimal and its bits taken as int32, so
    // 2147483648 gives INT_MIN and 4294967295 gives -1. A value past 32 bits, empty text, a letter
    // or a sign all give 0.
    for (const auto &c : cases) {
        CDData data;
        data.identity = QString::fromLatin1(c.identity);
        EXPECT_EQ(data.identityNumber(), c.number) << c.identity;
    }
}

TEST(CDIndexFormat, CDTimeText)
{
    CDTime t;
    ASSERT_TRUE(CDTime::parse(QStringLiteral("00:15:49"), &t));
    EXPECT_EQ(t, (CDTime{0, 15, 49}));
    // packed puts frames in the low byte and seconds in the next: 49 + 15 × 256 = 3889.
    EXPECT_EQ(t.packed(), 49u + 256u * 15u);
    EXPECT_EQ(t.toString(), QStringLiteral("00:15:49"));
    // Parsing checks only the 0 to 255 range of each part, not the 75 frames of a second, so frame
    // 80 passes. Two or four parts, 256, letters, a minus sign and a space are refused.
    ASSERT_TRUE(CDTime::parse(QStringLiteral("1:2:80"), &t));
    EXPECT_EQ(t, (CDTime{1, 2, 80}));
    for (const char *bad : {"", "1:2", "1:2:3:4", "0:0:256", "a:0:0", "-1:0:0", "0: 1:0"}) {
        EXPECT_FALSE(CDTime::parse(QString::fromLatin1(bad), &t)) << bad;
    }
}

TEST(CDIndexFormat, FuzzSeedsAndFindingsReadSafely)
{
    // The short form of the fuzzing run: every kept input either is no index,
    // ends early, or reads and writes back to the same index.
    const QDir corpus(QDir(test::sourceDir()).filePath(QStringLiteral("fuzz/cdindex/corpus")));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Only EReadError is caught; any other exception escapes and fails the test.
        try {
            const auto data = readCDIndex(bytes);
            if (!data)
                continue;
            // The second read and write are compared with the first write, not with the input,
            // because the input may hold values the reader changes, such as a percent of 0 or a
            // negative count.
            const QByteArray written = cdIndexBytes(*data);
            const auto again = readCDIndex(written);
            ASSERT_TRUE(again) << qPrintable(name);
            EXPECT_EQ(cdIndexBytes(*again), written) << qPrintable(name);
        } catch (const EReadError &) {
        }
    }
}

} // namespace
} // namespace lyr
