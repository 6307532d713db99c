#pragma once

#include "link/AudiometerTypes.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

namespace lyr {

inline constexpr int kCalibrationRecordCount = 12;
inline constexpr int kCalibrationWordCount = 98;
inline constexpr int kCalibrationTableSize = kCalibrationRecordCount * kCalibrationWordCount * 2;
inline constexpr int kCalibrationFileSize = kCalibrationTableSize + 4; // table + Crc32
// Word of a record that holds the value at 8000 Hz used as the lower end for
// free frequencies between 8000 and 9000 Hz.
inline constexpr int kCalibrationWord8000 = 97;

// The audiometer's calibration values for generating frequencies outside the
// 30-entry table (free-frequency mode): 12 records of 98 words, one record per
// transducer and, for the headphones, per channel.
struct CalibrationTable
{
    std::array<std::array<uint16_t, kCalibrationWordCount>, kCalibrationRecordCount> records{};

    // The 2352 bytes of the table as little-endian words, record 0 first.
    QByteArray toBytes() const;
    // Any other size than 2352 bytes gives a zero table.
    static CalibrationTable fromBytes(const QByteArray &bytes);

    // The calibration cache file: the 2352 table bytes, then their Crc32 as a
    // little-endian 32-bit value (2356 bytes).
    QByteArray toFile() const;
    // The table of a cache file, or nothing when the file has another size or
    // a wrong check value.
    static std::optional<CalibrationTable> fromFile(const QByteArray &bytes);

    bool operator==(const CalibrationTable &) const = default;
};

// Record of channel ch (0, 1) and transducer t; -1 for unknown transducers.
int calibrationRecord(int ch, Transducer t);

// Calibration word of channel ch, signal type s and transducer t at frequency
// index c (1..30; only the frequency-dependent signal types use it). 0 for
// signal types without a calibration word.
uint16_t CalibrationEntry(const CalibrationTable &table, int ch, SignalType s, Transducer t, int c);

// Calibration word at any frequency: the entry of the table frequency, or the
// linear interpolation between the neighbouring entries, rounded half to even.
// Between 8000 and 9000 Hz the lower end is the record's 8000 Hz word 97.
uint16_t CalibrationValue(const CalibrationTable &table, int ch, SignalType s, Transducer t,
                          uint16_t f);

} // namespace lyr
