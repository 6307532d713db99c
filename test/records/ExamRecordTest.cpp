/*
 * Tests the stored-record readers and writers in examrecord and the block layout helpers for
 * audiogram, Fowler, Bekesy, speech and adaptive data. Audiogram and Fowler records are the raw
 * block itself. Bekesy, speech and adaptive records have a packed form that the tests spell out as
 * int32 sequences built with writeInt32 and compare byte for byte. Malformed input must raise
 * EExamRecordDamaged, and the tests check its reason text. The last test reads every file in the
 * fuzzer's seed corpus, where the first byte picks a reader, and checks what each seed decodes to.
 */
#include "records/ExamRecord.h"

#include "TestHome.h"
#include "records/Exam.h"
#include "records/ExamStatements.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// A fixed seed gives the same pseudo-random bytes on every run, so failures can be reproduced, and
// every byte, reserved ones too, gets an arbitrary value.
QByteArray randomBlock(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray block(size, '\0');
    for (int i = 0; i < size; ++i)
        block[i] = char(gen.bounded(256));
    return block;
}

// Writes each value as four bytes with writeInt32, so expectations use the same byte order as the
// codec; {2, 1000} becomes 8 bytes.
QByteArray int32Bytes(std::initializer_list<int32_t> values)
{
    QByteArray out;
    for (int32_t v : values) {
        QByteArray four(4, '\0');
        writeInt32(four, 0, v);
        out += four;
    }
    return out;
}

// Returns the reason of the EExamRecordDamaged thrown by read, or "<not raised>" when read returns
// normally. Any other exception passes through and fails the test.
QString damageReason(const std::function<void()> &read)
{
    try {
        read();
    } catch (const EExamRecordDamaged &e) {
        return e.reason();
    }
    return QStringLiteral("<not raised>");
}

} // namespace

TEST(ExamRecord, RawBlocksAreStoredUnchangedIncludingReservedBytes)
{
    const QByteArray audiogram = randomBlock(kAudiogramBlockSize, 1);
    EXPECT_EQ(examrecord::writeAudiogram(audiogram), audiogram);
    EXPECT_EQ(examrecord::readAudiogram(audiogram), audiogram);
    const QByteArray fowlerBlock = randomBlock(kFowlerBlockSize, 2);
    EXPECT_EQ(examrecord::writeFowler(fowlerBlock), fowlerBlock);
    EXPECT_EQ(examrecord::readFowler(fowlerBlock), fowlerBlock);
}

TEST(ExamRecord, TrailingBytesAfterARawBlockAreIgnored)
{
    const QByteArray block = randomBlock(kAudiogramBlockSize, 3);
    // The reader takes the first kAudiogramBlockSize bytes, and the 20 extra bytes do not change
    // the result.
    EXPECT_EQ(examrecord::readAudiogram(block + QByteArray(20, 'x')), block);
}

TEST(ExamRecord, AudiogramLayoutOffsets)
{
    // Ear 0's entries start at offset 4, with lists 216 bytes apart and slots 12 bytes apart, so
    // (0, 15, 17) lands at 4 + 3240 + 204 = 3448. Ear 1 starts 3688 bytes later.
    EXPECT_EQ(audiogram::entryOffset(0, 0, 0), 4);
    EXPECT_EQ(audiogram::entryOffset(0, 15, 17), 4 + 15 * 216 + 17 * 12);
    EXPECT_EQ(audiogram::entryOffset(1, 1, 0), 3688 + 4 + 216);
    EXPECT_EQ(audiogram::tinnitusOffset(1), 3688 + 3676);
    EXPECT_EQ(audiogram::sisiEntryOffset(1, 0), 7664);
    // 1250 has no frequency slot, and marker types 17 and 25 have no list, so all three give -1.
    EXPECT_EQ(audiogram::slotOfFrequency(1000), 4);
    EXPECT_EQ(audiogram::slotOfFrequency(1250), -1);
    EXPECT_EQ(audiogram::listOfMarkerType(5), 3);
    EXPECT_EQ(audiogram::listOfMarkerType(19), 15);
    EXPECT_EQ(audiogram::listOfMarkerType(17), -1);
    EXPECT_EQ(audiogram::listOfMarkerType(25), -1);

    // Filling with 0x5A shows which bytes writeEntry leaves untouched.
    QByteArray block(kAudiogramBlockSize, '\x5A');
    audiogram::writeEntry(block, audiogram::entryOffset(1, 3, 4), {1000, 35, 5, 9});
    const audiogram::MarkerEntry e = audiogram::readEntry(block, audiogram::entryOffset(1, 3, 4));
    EXPECT_EQ(e, (audiogram::MarkerEntry{1000, 35, 5, 9}));
    // The two reserved bytes of the entry keep what the block held.
    EXPECT_EQ(block.at(audiogram::entryOffset(1, 3, 4) + 10), '\x5A');
    EXPECT_EQ(block.at(audiogram::entryOffset(1, 3, 4) + 11), '\x5A');
}

// Each case writes one field into a zeroed block. A marker type, a tinnitus byte, a SISI presented
// count, a Luescher increment and the Weber-Rinne area up to byte 7979 all count as results. A
// lone channel byte, a level without a marker type, and SISI answers or a base level without
// presented counts do not.
TEST(ExamRecord, AudiogramEmptinessLooksAtMarkersTinnitusSisiLuescherAndWeberRinne)
{
    const QByteArray empty(kAudiogramBlockSize, '\0');
    EXPECT_TRUE(audiogram::isEmpty(empty));

    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> fill;
        bool empty;
    };
    const Case cases[] = {
        {"marker", [](QByteArray &b) { writeByte(b, audiogram::entryOffset(1, 15, 17) + 8, 19); },
         false},
        {"tinnitus", [](QByteArray &b) { writeByte(b, audiogram::tinnitusOffset(0) + 8, 17); },
         false},
        {"sisi 1 dB",
         [](QByteArray &b) {
             audiogram::SisiEntry s;
             s.oneDb.presented = 20;
             audiogram::writeSisiEntry(b, 1, 8, s);
         },
         false},
        {"sisi x dB",
         [](QByteArray &b) {
             audiogram::SisiEntry s;
             s.xDb.presented = 1;
             audiogram::writeSisiEntry(b, 0, 0, s);
         },
         false},
        {"luescher",
         [](QByteArray &b) {
             audiogram::SisiEntry s;
             s.luescherIncrement = 4;
             audiogram::writeSisiEntry(b, 0, 3, s);
         },
         false},
        {"weber rinne last byte", [](QByteArray &b) { writeByte(b, 7979, 1); }, false},
        {"channel byte only", [](QByteArray &b) { writeByte(b, audiogram::earOffset(1), 1); },
         true},
        {"level without type",
         [](QByteArray &b) { writeInt32(b, audiogram::entryOffset(0, 0, 0) + 4, 40); }, true},
        {"sisi answers without increments",
         [](QByteArray &b) {
             audiogram::SisiEntry s;
             s.oneDb.answers = 5;
             s.oneDb.baseLevel = 40;
             audiogram::writeSisiEntry(b, 0, 0, s);
         },
         true},
    };
    for (const Case &c : cases) {
        QByteArray block = empty;
        c.fill(block);
        EXPECT_EQ(audiogram::isEmpty(block), c.empty) << c.name;
    }
}

// Each Weber-Rinne text is a length byte plus three Windows-1252 characters, starting at 7952 +
// 12. "lang" is cut to "lan", and the second text's length byte sits four bytes after the first
// text's.
TEST(ExamRecord, WeberRinneShortStringsNeverReachIntoTheNextString)
{
    QByteArray block(kAudiogramBlockSize, '\0');
    audiogram::WeberRinne w;
    w.weber = 2;
    w.rinne = {1, 2};
    w.texts = {QStringLiteral("ab"), QStringLiteral("Ü"), QStringLiteral("lang"), QString()};
    audiogram::writeWeberRinne(block, w);
    const audiogram::WeberRinne back = audiogram::readWeberRinne(block);
    EXPECT_EQ(back.weber, 2);
    EXPECT_EQ(back.rinne[1], 2);
    EXPECT_EQ(back.texts[0], QStringLiteral("ab"));
    EXPECT_EQ(back.texts[1], QStringLiteral("Ü"));
    EXPECT_EQ(back.texts[2], QStringLiteral("lan"));
    EXPECT_EQ(back.texts[3], QString());
    EXPECT_EQ(uint8_t(block.at(7952 + 12 + 4)), 1); // "Ü" is one Windows-1252 byte

    // A damaged length of 200 is still capped at three characters, so the first text never reads
    // into the second.
    writeByte(block, 7952 + 12, 200); // damaged length byte
    EXPECT_EQ(audiogram::readWeberRinne(block).texts[0].size(), 3);
}

// fowler::count clamps the stored count to 0..5. A count of 5 with no points written is still
// empty, and point (4, 9, 1) ends exactly at 4 + 5 * 244 = 1224, the end of the block.
TEST(ExamRecord, FowlerCountIsClampedSoADamagedCountNeverReadsPastTheBlock)
{
    QByteArray block(kFowlerBlockSize, '\0');
    writeInt32(block, 0, 1000);
    EXPECT_EQ(fowler::count(block), 5);
    EXPECT_TRUE(fowler::isEmpty(block));
    fowler::writePoint(block, 4, 9, 1, {2000, 50, 1});
    EXPECT_FALSE(fowler::isEmpty(block));
    EXPECT_EQ(fowler::pointOffset(4, 9, 1) + 12, 4 + 5 * 244);
    writeInt32(block, 0, -3);
    EXPECT_EQ(fowler::count(block), 0);
    EXPECT_TRUE(fowler::isEmpty(block));
}

// Stored form: Count, then for each diagram in use its frequency and four rows, each row a point
// count followed by its pairs. Diagram 0 gives 1000, 2 (0,40) (100,45), 0, 0, 1 (7,-5), and
// diagram 1 gives 4000, 0, 0, 0, 0. Diagram 5 lies beyond Count, so it is not stored and reads
// back cleared.
TEST(ExamRecord, FixedBekesyRoundTripAndStoredForm)
{
    FixedBekesyRecord record;
    record.Count = 2;
    record.Diagrams[0].Frequency = 1000;
    record.Diagrams[0].Rows[0] = {{0, 40}, {100, 45}};
    record.Diagrams[0].Rows[3] = {{7, -5}};
    record.Diagrams[1].Frequency = 4000;
    record.Diagrams[5].Frequency = 8000; // beyond Count: not stored
    const QByteArray bytes = examrecord::writeFixedBekesy(record);
    EXPECT_EQ(bytes, int32Bytes({2, 1000, 2, 0, 40, 100, 45, 0, 0, 1, 7, -5, 4000, 0, 0, 0, 0}));
    FixedBekesyRecord expected = record;
    expected.Diagrams[5] = {};
    EXPECT_EQ(examrecord::readFixedBekesy(bytes), expected);
    EXPECT_EQ(examrecord::writeFixedBekesy(FixedBekesyRecord{}), int32Bytes({0}));
}

// Records written to slots 0 and 3 of field (1, 2, 17) are packed into slots 0 and 1. Slot 3 then
// reads back with type 0, while both discomfort levels, the default 255 and the written 95, are
// kept.
TEST(ExamRecord, SpeechSlotsArePackedToTheFrontAndDiscomfortIsKept)
{
    QByteArray block = speech::emptyBlock();
    EXPECT_EQ(readInt32(block, 16856), 255);
    EXPECT_EQ(readInt32(block, 33712), 255);
    writeInt32(block, 0, 37147392);
    writeByte(block, speech::earOffset(1), 1);
    writeInt32(block, speech::earOffset(1) + speech::kDiscomfortOffset, 95);
    speech::ResultRecord a;
    a.score = 80;
    a.signalLevel = 65;
    a.type = 20;
    a.listNumber = 3;
    a.items[0] = 0x02;
    a.items[31] = 0x80;
    speech::ResultRecord b = a;
    b.score = 100;
    b.signalLevel = 80;
    b.type = 21;
    speech::writeRecord(block, speech::recordOffset(1, 2, 17, 0), a);
    speech::writeRecord(block, speech::recordOffset(1, 2, 17, 3), b);

    const QByteArray stored = examrecord::writeSpeech(block);
    // magic, CD, two ears of channel + discomfort + 3 groups x (byte + 18 x (byte + count)),
    // and the two records.
    EXPECT_EQ(stored.size(), 8 + 2 * (5 + 3 * (1 + 18 * 5)) + 2 * 52);
    EXPECT_EQ(stored.left(4), QByteArray::fromHex("0001b75e"));

    const QByteArray back = examrecord::readSpeech(stored);
    EXPECT_EQ(speech::cdNumber(back), 37147392);
    EXPECT_EQ(speech::discomfortLevel(back, 0), 255);
    EXPECT_EQ(speech::discomfortLevel(back, 1), 95);
    EXPECT_EQ(readByte(back, speech::earOffset(1)), 1);
    EXPECT_EQ(speech::readRecord(back, speech::recordOffset(1, 2, 17, 0)).score, 80);
    EXPECT_EQ(speech::readRecord(back, speech::recordOffset(1, 2, 17, 1)).score, 100);
    EXPECT_EQ(speech::readRecord(back, speech::recordOffset(1, 2, 17, 1)).items[31], 0x80);
    EXPECT_EQ(speech::readRecord(back, speech::recordOffset(1, 2, 17, 3)).type, 0);
    // Packed again, the stored form does not change.
    EXPECT_EQ(examrecord::writeSpeech(back), stored);
}

// The adaptive form is a magic value, then six tracks. An empty track is stored as a lone zero
// count. A filled track is its level count, four fields and then the levels, so record[1] gives 0,
// 3, 60, 5, 100, 150, 70, 65, 60 followed by four zeros.
TEST(ExamRecord, AdaptiveStoredForm)
{
    AdaptiveRecord empty;
    const QByteArray bytes = examrecord::writeAdaptive(empty);
    EXPECT_EQ(bytes.size(), 28);
    EXPECT_EQ(bytes, int32Bytes({int32_t(kRecordMagic), 0, 0, 0, 0, 0, 0}));

    AdaptiveRecord record;
    record[1] = {60, 5, 100, 150, {70, 65, 60}};
    const QByteArray stored = examrecord::writeAdaptive(record);
    EXPECT_EQ(stored,
              int32Bytes({int32_t(kRecordMagic), 0, 3, 60, 5, 100, 150, 70, 65, 60, 0, 0, 0, 0}));
    EXPECT_EQ(examrecord::readAdaptive(stored), record);
}

TEST(ExamRecord, DamagedRecordsRaiseTheirOwnErrorWithAReason)
{
    const QByteArray speechOk = examrecord::writeSpeech(speech::emptyBlock());
    QByteArray speechSeven = speechOk;
    // The offset 4 + 4 + 1 + 4 + 1 + 1 = 15 holds the first slot's entry count in channel 0. 7 is
    // above the maximum of 6, and -1 is negative.
    writeInt32(speechSeven, 4 + 4 + 1 + 4 + 1 + 1, 7); // first slot of channel 0
    QByteArray speechNegative = speechOk;
    writeInt32(speechNegative, 4 + 4 + 1 + 4 + 1 + 1, -1);
    QByteArray speechMagic = speechOk;
    // Changing the fourth byte breaks the magic tag at the start.
    speechMagic[3] = 0x5F;

    struct Case
    {
        const char *name;
        std::function<void()> read;
        const char *reason;
    };
    // A count larger than the bytes left (INT32_MAX) is reported as too short rather than read. A
    // negative point or track count is reported as an impossible count.
    const Case cases[] = {
        {"audiogram short", [] { examrecord::readAudiogram(QByteArray(7979, '\0')); },
         "der Datensatz ist zu kurz"},
        {"audiogram null", [] { examrecord::readAudiogram(QByteArray()); },
         "der Datensatz ist zu kurz"},
        {"fowler short", [] { examrecord::readFowler(QByteArray(1223, '\0')); },
         "der Datensatz ist zu kurz"},
        {"bekesy count 7", [] { examrecord::readFixedBekesy(int32Bytes({7})); },
         "7 Diagramme für höchstens 6"},
        {"bekesy count -1", [] { examrecord::readFixedBekesy(int32Bytes({-1})); },
         "-1 Diagramme für höchstens 6"},
        {"bekesy huge points",
         [] {
             examrecord::readFixedBekesy(int32Bytes({1, 1000, INT32_MAX, 1, 2}));
         },
         "der Datensatz ist zu kurz"},
        {"bekesy negative points",
         [] {
             examrecord::readFixedBekesy(int32Bytes({1, 1000, -5}));
         },
         "unmögliche Anzahl -5"},
        {"bekesy truncated",
         [] {
             examrecord::readFixedBekesy(int32Bytes({1, 1000, 0, 0}));
         },
         "der Datensatz ist zu kurz"},
        {"speech seven", [=] { examrecord::readSpeech(speechSeven); },
         "7 Einträge in einem Feld für höchstens 6"},
        {"speech negative", [=] { examrecord::readSpeech(speechNegative); },
         "-1 Einträge in einem Feld für höchstens 6"},
        {"speech magic", [=] { examrecord::readSpeech(speechMagic); }, "falsche Kennung am Anfang"},
        {"speech truncated", [=] { examrecord::readSpeech(speechOk.left(speechOk.size() - 1)); },
         "der Datensatz ist zu kurz"},
        {"adaptive magic",
         [] {
             examrecord::readAdaptive(int32Bytes({0, 0, 0, 0, 0, 0, 0}));
         },
         "falsche Kennung am Anfang"},
        {"adaptive huge",
         [] {
             examrecord::readAdaptive(int32Bytes({int32_t(kRecordMagic), INT32_MAX, 1, 2, 3, 4}));
         },
         "der Datensatz ist zu kurz"},
        {"adaptive negative",
         [] {
             examrecord::readAdaptive(int32Bytes({int32_t(kRecordMagic), -2}));
         },
         "unmögliche Anzahl -2"},
        {"adaptive missing tracks",
         [] {
             examrecord::readAdaptive(int32Bytes({int32_t(kRecordMagic), 0}));
         },
         "der Datensatz ist zu kurz"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(damageReason(c.read), QString::fromUtf8(c.reason)) << c.name;
}

// The message names the exam ID, the type name from examTypeName (6 is the Freiburg test) and the
// reason.
TEST(ExamRecord, DamagedMessageNamesTheExam)
{
    const EExamRecordDamaged e(17, 6, QStringLiteral("falsche Kennung am Anfang"));
    EXPECT_EQ(e.message(), QStringLiteral("Die gespeicherten Ergebnisse der Untersuchung 17 "
                                          "(Freiburger Test, Typ 6) sind beschädigt (falsche "
                                          "Kennung am Anfang)."));
    EXPECT_STREQ(e.className(), "EExamRecordDamaged");
}

TEST(ExamRecord, ExamTypeNames)
{
    // Numbers without an entry, here 0 and 13, are named as unknown.
    EXPECT_EQ(examTypeName(0), QStringLiteral("unbekannt"));
    EXPECT_EQ(examTypeName(9), QStringLiteral("Göttinger Test"));
    EXPECT_EQ(examTypeName(12), QStringLiteral("Benutzerdefiniert"));
    EXPECT_EQ(examTypeName(13), QStringLiteral("unbekannt"));
}

// The fuzzer's seed records (first byte: the reader, as the fuzzer picks it)
// read back as what they hold. Every seed file is known here: a new seed needs
// its expectation.
TEST(ExamRecord, FuzzSeedRecordsReadBackAsWhatTheyHold)
{
    speech::ResultRecord speechResult;
    speechResult.score = 80;
    speechResult.signalLevel = 65;
    speechResult.maskingLevel = 255;
    speechResult.type = 20;
    speechResult.listNumber = 2;
    // Beyond the listed fields, this also requires the block to equal an empty speech block
    // holding only the CD number, ear 1's channel byte and the one record at (0, 0, 3, 0).
    auto checkSpeechBlock = [&](const QByteArray &block) {
        EXPECT_EQ(speech::cdNumber(block), 37147392);
        EXPECT_EQ(speech::discomfortLevel(block, 0), 255);
        EXPECT_EQ(speech::discomfortLevel(block, 1), 255);
        EXPECT_EQ(readByte(block, speech::earOffset(1)), 1);
        const speech::ResultRecord r = speech::readRecord(block, speech::recordOffset(0, 0, 3, 0));
        EXPECT_EQ(r.score, speechResult.score);
        EXPECT_EQ(r.signalLevel, speechResult.signalLevel);
        EXPECT_EQ(r.maskingLevel, speechResult.maskingLevel);
        EXPECT_EQ(r.type, speechResult.type);
        EXPECT_EQ(r.listNumber, speechResult.listNumber);
        QByteArray only = speech::emptyBlock();
        writeInt32(only, 0, 37147392);
        writeByte(only, speech::earOffset(1), 1);
        speech::writeRecord(only, speech::recordOffset(0, 0, 3, 0), r);
        EXPECT_EQ(block, only); // and nothing else
    };
    FixedBekesyRecord bekesy;
    bekesy.Count = 1;
    bekesy.Diagrams[0].Frequency = 1000;
    bekesy.Diagrams[0].Rows[0] = {{0, 40}, {100, 45}};
    bekesy.Diagrams[0].Rows[3] = {{7, -5}};
    AdaptiveRecord adaptive;
    adaptive[0] = {60, 5, 100, 150, {70, 65, 60}};

    struct Seed
    {
        const char *file;
        int kind; // the fuzzer's reader: selector % 8 (5..7: through the exam classes)
        std::function<void(const QByteArray &)> check;
    };
    const Seed seeds[] = {
        {"audiogram", 0,
         [](const QByteArray &b) {
             const QByteArray block = examrecord::readAudiogram(b);
             EXPECT_EQ(block, QByteArray(kAudiogramBlockSize, '\0'));
             EXPECT_TRUE(audiogram::isEmpty(block));
         }},
        {"fowler", 1,
         [](const QByteArray &b) {
             const QByteArray block = examrecord::readFowler(b);
             EXPECT_EQ(fowler::count(block), 1);
             const fowler::Point p = fowler::readPoint(block, 0, 0, 0);
             EXPECT_EQ(p.frequency, 1000);
             EXPECT_EQ(p.level, 40);
             EXPECT_EQ(p.present, 1);
             EXPECT_FALSE(fowler::isEmpty(block));
         }},
        {"bekesy", 2,
         [&](const QByteArray &b) { EXPECT_EQ(examrecord::readFixedBekesy(b), bekesy); }},
        {"speech", 3, [&](const QByteArray &b) { checkSpeechBlock(examrecord::readSpeech(b)); }},
        {"adaptive", 4,
         [&](const QByteArray &b) { EXPECT_EQ(examrecord::readAdaptive(b), adaptive); }},
        {"adaptive-empty", 4,
         [](const QByteArray &b) { EXPECT_EQ(examrecord::readAdaptive(b), AdaptiveRecord{}); }},
        {"exam-bekesy", 5,
         [](const QByteArray &b) {
             // decodeStoredRecord builds an exam of the given type from the stored bytes. This
             // seed holds an empty Bekesy record.
             std::unique_ptr<Exam> exam = decodeStoredRecord(etFixedBekesy, b);
             auto *e = dynamic_cast<FixedBekesyExam *>(exam.get());
             ASSERT_NE(e, nullptr);
             EXPECT_EQ(e->getData(), FixedBekesyRecord{});
             EXPECT_TRUE(e->isEmpty());
         }},
        {"exam-speech", 5,
         [&](const QByteArray &b) {
             std::unique_ptr<Exam> exam = decodeStoredRecord(etFreiburg, b);
             auto *e = dynamic_cast<FreiburgExam *>(exam.get());
             ASSERT_NE(e, nullptr);
             checkSpeechBlock(e->getData());
             EXPECT_FALSE(e->isEmpty());
         }},
    };
    const QDir dir(test::sourceDir() + QStringLiteral("/fuzz/records/corpus"));
    const QStringList files = dir.entryList(QDir::Files);
    // The counts must match, so adding or removing a seed file without updating the table fails.
    EXPECT_EQ(files.size(), int(std::size(seeds)));
    for (const QString &name : files) {
        const auto seed = std::find_if(std::begin(seeds), std::end(seeds), [&](const Seed &s) {
            return name == QLatin1String(s.file);
        });
        if (seed == std::end(seeds)) {
            ADD_FAILURE() << "seed without an expectation: " << qPrintable(name);
            continue;
        }
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        ASSERT_FALSE(all.isEmpty()) << qPrintable(name);
        // The first byte modulo 8 picks the reader, and 5 to 7 all go through the exam classes, so
        // they are compared as 5.
        const int kind = uint8_t(all.at(0)) % 8;
        EXPECT_EQ(kind >= 5 ? 5 : kind, seed->kind) << qPrintable(name);
        SCOPED_TRACE(qPrintable(name));
        // SCOPED_TRACE labels failures inside check with the file name, and check gets the bytes
        // after the selector byte.
        seed->check(all.mid(1));
    }
}
