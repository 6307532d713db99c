#pragma once

#include "link/AudiometerTypes.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace lyr {

inline constexpr int kOffsetRowCount = 7;
inline constexpr int kOffsetColumnCount = 36;
inline constexpr int kOffsetTableSize = kOffsetRowCount * kOffsetColumnCount + 2; // 254
// A stored offset above this marks a combination the transducer cannot present.
inline constexpr int kMaxAvailableOffset = 110;
inline constexpr int kNotAvailable = 255;

// The transducers of channel 0 and channel 1. Some offsets of one channel
// depend on what is plugged into the other one.
using ChannelTransducers = std::array<Transducer, kChannelCount>;

// The connector offset table of the audiometer: for every transducer row and
// signal column the offset in dB between the hearing level and the attenuator
// value, plus the two extra offsets of the narrow-band noises and of the
// forehead bone conductor.
struct ConnectorOffsets
{
    // rows[r][c - 1] is column c (1..36) of row r (0..6).
    std::array<std::array<uint8_t, kOffsetColumnCount>, kOffsetRowCount> rows{};
    uint8_t narrowBandOffset = 0;
    uint8_t foreheadOffset = 0;

    // The 254-byte block layout of the built-in table and of the device's
    // memory read order: rows 0-4, row 6 (bone), row 5 (free field frontal),
    // then NarrowBandOffset and ForeheadOffset. Any other size gives zeros.
    static ConnectorOffsets fromBlocks(const QByteArray &bytes);
    QByteArray toBlocks() const;

    // The table compiled into the program (":/OFFSETTABLE/OFFSETS_1").
    static ConnectorOffsets builtIn();

    bool operator==(const ConnectorOffsets &) const = default;
};

// The rows in the order the device memory and the built-in blocks hold them.
inline constexpr std::array<int, kOffsetRowCount> kOffsetBlockRows = {0, 1, 2, 3, 4, 6, 5};

// Row of a transducer (-1 for none and unknown codes).
int offsetRow(Transducer t);
// Column 1..36 of a signal type; for the frequency-dependent types the
// frequency index itself. 0 when the signal type has no column.
int offsetColumn(SignalType s, int frequencyIndex);

// Offset of signal type s at frequency index c (1..30) on transducer t, in dB.
// 255 (or another stored value above 110) when the combination is not
// available. The result is signed: a pre-selected source takes 10 dB off the
// row value, which gives -10 on the air-conduction rows that hold 0 there.
int ConnectorOffset(const ConnectorOffsets &table, SignalType s, int c, Transducer t,
                    const ChannelTransducers &channels);

// Offset at any frequency: the value of the table frequency, or the linear
// interpolation between the two neighbouring table frequencies, rounded half
// to even. An unavailable neighbour (255) is interpolated like any value.
int Offset(const ConnectorOffsets &table, SignalType s, uint16_t f, Transducer t,
           const ChannelTransducers &channels);

} // namespace lyr
