/*
 * Checks the file form of CalibrationTable and its lookups by channel, transducer, signal type and
 * frequency. The file holds 12 records of 98 little-endian 16-bit words, 2352 bytes, followed by a
 * 4-byte CRC-32 of those bytes, 2356 bytes in all. fromFile returns an empty result for any other
 * size or a CRC that does not match. calibrationRecord picks a record, CalibrationEntry picks a
 * word in it, and CalibrationValue interpolates between frequency entries.
 */
#include "link/CalibrationTable.h"
#include "platform/Crc.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

// A table whose every word tells where it lies: record * 1000 + word.
CalibrationTable numberedTable()
{
    CalibrationTable table;
    for (int r = 0; r < kCalibrationRecordCount; ++r) {
        for (int w = 0; w < kCalibrationWordCount; ++w)
            table.records[r][w] = uint16_t(r * 1000 + w);
    }
    return table;
}

TEST(CalibrationTable, FileHoldsLittleEndianWordsAndTheirCrc32)
{
    const CalibrationTable table = numberedTable();
    const QByteArray file = table.toFile();
    ASSERT_EQ(file.size(), 2356);
    // Word w of record r lies at byte 2 * (98 * r + w), low byte first.
    EXPECT_EQ(uchar(file.at(2 * 98 * 11 + 2 * 5)), (11005 & 0xFF)); // record 11, word 5, low byte
    EXPECT_EQ(uchar(file.at(2 * 98 * 11 + 2 * 5 + 1)), (11005 >> 8));
    const uint32_t crc = Crc32(file.constData(), 2352);
    // The CRC follows the words, its low byte at 2352 and its high byte at 2355.
    EXPECT_EQ(uchar(file.at(2352)), crc & 0xFF);
    EXPECT_EQ(uchar(file.at(2355)), crc >> 24);
    EXPECT_EQ(CalibrationTable::fromFile(file), table);
}

TEST(CalibrationTable, DamagedOrShortFilesAreRejected)
{
    const QByteArray good = numberedTable().toFile();
    QByteArray flipped = good;
    flipped[100] = char(flipped[100] ^ 0x01);
    QByteArray badCrc = good;
    badCrc[2354] = char(badCrc[2354] ^ 0x80);
    // A file one byte short, one byte long, with one flipped bit, with a damaged CRC, or empty is
    // refused.
    EXPECT_FALSE(CalibrationTable::fromFile(good.left(2355)));
    EXPECT_FALSE(CalibrationTable::fromFile(good + '\0'));
    EXPECT_FALSE(CalibrationTable::fromFile(flipped));
    EXPECT_FALSE(CalibrationTable::fromFile(badCrc));
    EXPECT_FALSE(CalibrationTable::fromFile(QByteArray()));
    // an all-zero table is a valid file of its own
    EXPECT_EQ(CalibrationTable::fromFile(CalibrationTable().toFile()), CalibrationTable());
}

TEST(CalibrationTable, RecordsByTransducerAndChannel)
{
    const struct
    {
        Transducer t;
        int record0, record1;
    } cases[] = {
        {tdNone, 0, 1},
        {tdAC1, 0, 1},
        {tdAC2, 2, 3},
        {tdAC3, 4, 5},
        {tdAC4, 6, 7},
        {tdFFLateral, 8, 8},
        {tdFFDiffuse, 8, 8},
        {tdBCMastoid, 9, 9},
        {tdBCForehead, 10, 10},
        {tdFFFrontal, 11, 11},
        {Transducer(10), -1, -1},
    };
    // Air conduction transducers and tdNone have one record per channel; the others share one
    // record for both channels, and an unknown value gives -1.
    for (const auto &c : cases) {
        EXPECT_EQ(calibrationRecord(0, c.t), c.record0) << int(c.t);
        EXPECT_EQ(calibrationRecord(1, c.t), c.record1) << int(c.t);
    }
}

TEST(CalibrationTable, EntriesByChannelSignalTypeAndFrequencyIndex)
{
    const CalibrationTable table = numberedTable();
    const struct
    {
        int ch;
        SignalType s;
        Transducer t;
        int c;
        uint16_t word;
    } cases[] = {
        {0, stSine, tdAC1, 1, 0},
        {1, stSine, tdAC1, 30, 1029},
        {0, stNarrowBand14, tdAC2, 12, 2041},
        {1, stNarrowBand34, tdAC3, 12, 5071},
        {0, stBroadBand, tdAC4, 1, 6090},
        {1, stPinkNoise, tdFFLateral, 1, 8091},
        {0, stMicrophone, tdBCMastoid, 1, 9094},
        {1, stAuxiliary, tdBCForehead, 1, 10095},
        {0, stPreSelect, tdFFFrontal, 1, 0}, // no calibration word
        {0, stNone, tdFFFrontal, 1, 0},
    };
    // Each expected word reads as record * 1000 + word: sine index c is word c - 1, the two narrow
    // bands add 30 and 60, the noise and input types have fixed words from 90 up, and types
    // without a word give 0.
    for (const auto &c : cases)
        EXPECT_EQ(CalibrationEntry(table, c.ch, c.s, c.t, c.c), c.word) << c.word;
}

TEST(CalibrationTable, ValuesInterpolateWithTheEightKilohertzWordAsLowerEnd)
{
    CalibrationTable table;
    auto &record = table.records[2]; // air conduction 2, channel 0
    record[11] = 1000;               // sine 1000 Hz
    record[12] = 2000;               // sine 1250 Hz
    record[23] = 100;                // sine 8000 Hz
    record[24] = 300;                // sine 9000 Hz
    record[kCalibrationWord8000] = 200;
    record[30 + 23] = 7; // narrow band Q 1.4, 8000 Hz
    record[30 + 24] = 9;
    const struct
    {
        SignalType s;
        uint16_t f;
        uint16_t value;
    } cases[] = {
        {stSine, 1000, 1000},        {stSine, 1250, 2000},
        {stSine, 1125, 1500},        {stSine, 1001, 1004}, // 1004
        {stSine, 1045, 1180},        {stSine, 8000, 100},  // the table value itself at 8000 Hz
        {stSine, 8500, 250},         // between word 97 (200) and 9000 Hz (300)
        {stSine, 8001, 200},         // 200.1
        {stSine, 8005, 200},         // 200.5 rounds to the even 200
        {stSine, 8015, 202},         // 201.5 rounds to the even 202
        {stNarrowBand14, 8500, 104}, // word 97 is the lower end for every signal type
        {stSine, 20000, 0},          // the 16000 Hz entry
    };
    // For example, 1001 Hz gives 1000 + 1000 * 1 / 250 = 1004. For the narrow band, 8500 Hz runs
    // from the 200 in word 97 toward 9 at 9000 Hz, giving 104.5, which rounds to the even 104.
    for (const auto &c : cases)
        EXPECT_EQ(CalibrationValue(table, 0, c.s, tdAC2, c.f), c.value) << c.f;
}

} // namespace
} // namespace lyr
