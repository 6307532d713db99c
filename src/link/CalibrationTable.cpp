/*
 * Serializes the calibration table as little-endian 16-bit words, record after record, and the
 * file form appends a little-endian CRC32 of those bytes. calibrationRecord and calibrationWord
 * map a channel, transducer, signal and frequency index to a record and a word. CalibrationValue
 * interpolates linearly between neighbouring table frequencies and uses the record's 8000 Hz word
 * as the lower point above index 24.
 */
#include "CalibrationTable.h"

#include "platform/Assert.h"
#include "platform/Crc.h"
#include "platform/Rounding.h"

#include <QtEndian>

namespace lyr {

QByteArray CalibrationTable::toBytes() const
{
    // The buffer may start uninitialized because every byte is written: two per word, records in
    // order.
    QByteArray bytes(kCalibrationTableSize, Qt::Uninitialized);
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    for (const auto &record : records) {
        for (uint16_t word : record) {
            qToLittleEndian<quint16>(word, p);
            p += 2;
        }
    }
    return bytes;
}

CalibrationTable CalibrationTable::fromBytes(const QByteArray &bytes)
{
    CalibrationTable table;
    // A buffer of the wrong size yields a zeroed table.
    LYR_ASSERT(bytes.size() == kCalibrationTableSize, return table);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (auto &record : table.records) {
        for (uint16_t &word : record) {
            word = qFromLittleEndian<quint16>(p);
            p += 2;
        }
    }
    return table;
}

QByteArray CalibrationTable::toFile() const
{
    QByteArray bytes = toBytes();
    uchar crc[4];
    qToLittleEndian<quint32>(Crc32(bytes.constData(), std::size_t(bytes.size())), crc);
    bytes.append(reinterpret_cast<const char *>(crc), 4);
    return bytes;
}

std::optional<CalibrationTable> CalibrationTable::fromFile(const QByteArray &bytes)
{
    // The CRC covers only the table bytes and sits in the four bytes after them; a mismatch
    // rejects the file.
    if (bytes.size() != kCalibrationFileSize)
        return std::nullopt;
    const uint32_t stored = qFromLittleEndian<quint32>(bytes.constData() + kCalibrationTableSize);
    if (Crc32(bytes.constData(), kCalibrationTableSize) != stored)
        return std::nullopt;
    return fromBytes(bytes.left(kCalibrationTableSize));
}

int calibrationRecord(int ch, Transducer t)
{
    LYR_ASSERT(ch == 0 || ch == 1, return -1);
    // Air-conduction types take one record per channel, with tdNone treated as AC1, while
    // free-field and bone types share one record for both channels. Example: channel 1 with tdAC3
    // gives record 5.
    switch (t) {
    case tdNone:
    case tdAC1:
        return ch;
    case tdAC2:
        return 2 + ch;
    case tdAC3:
        return 4 + ch;
    case tdAC4:
        return 6 + ch;
    case tdFFLateral:
    case tdFFDiffuse:
        return 8;
    case tdBCMastoid:
        return 9;
    case tdBCForehead:
        return 10;
    case tdFFFrontal:
        return 11;
    default:
        return -1;
    }
}

namespace {

int calibrationWord(SignalType s, int c)
{
    switch (s) {
    case stSine:
    case stNarrowBand14:
    case stNarrowBand34:
        LYR_ASSERT(c >= 1 && c <= kFrequencyCount, return -1);
        // c is 1-based, and the tonal signals take consecutive blocks of kFrequencyCount words in
        // enum order, offset by one.
        return (s - 1) * kFrequencyCount + c - 1;
    case stBroadBand:
        return 90;
    case stPinkNoise:
        return 91;
    case stMicrophone:
        return 94;
    case stAuxiliary:
        return 95;
    default:
        return -1;
    }
}

} // namespace

uint16_t CalibrationEntry(const CalibrationTable &table, int ch, SignalType s, Transducer t, int c)
{
    const int record = calibrationRecord(ch, t);
    LYR_ASSERT(record >= 0, return 0);
    const int word = calibrationWord(s, c);
    // Signal types without a word read as calibration 0.
    if (word < 0)
        return 0;
    return table.records[record][word];
}

uint16_t CalibrationValue(const CalibrationTable &table, int ch, SignalType s, Transducer t,
                          uint16_t f)
{
    const int lo = LowerFrequencyIndex(f);
    const int hi = UpperFrequencyIndex(f);
    // An exact table frequency, or one with no upper neighbour, uses the stored entry directly.
    if (f == frequencyOf(lo) || lo == hi)
        return CalibrationEntry(table, ch, s, t, lo);
    const int record = calibrationRecord(ch, t);
    LYR_ASSERT(record >= 0, return 0);
    // Above index 24 the lower point is the record's 8000 Hz word rather than a table entry.
    const double a = lo == 24 ? table.records[record][kCalibrationWord8000]
                              : CalibrationEntry(table, ch, s, t, lo);
    const double b = CalibrationEntry(table, ch, s, t, hi);
    // x is the fraction of the way from lo to hi; e.g. halfway, with a = 100 and b = 120, x = 0.5
    // gives 110.
    const double x = double(f - frequencyOf(lo)) / double(frequencyOf(hi) - frequencyOf(lo));
    const int value = roundHalfEven((1 - x) * a + x * b);
    LYR_ASSERT(value >= 0 && value <= 0xFFFF, return 0);
    return uint16_t(value);
}

} // namespace lyr
