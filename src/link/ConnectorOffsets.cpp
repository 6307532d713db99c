/*
 * Converts the connector offset table between its 254-byte block form and the row-and-column
 * struct, and looks up the dB offset for a signal type, frequency and transducer. offsetRow and
 * offsetColumn locate the cell, ConnectorOffset applies the availability rules and extra offsets
 * to it, and Offset calls ConnectorOffset at the two neighbouring frequency indices and blends
 * them.
 */
#include "ConnectorOffsets.h"

#include "platform/Assert.h"
#include "platform/Rounding.h"

#include <QFile>

namespace lyr {

ConnectorOffsets ConnectorOffsets::fromBlocks(const QByteArray &bytes)
{
    ConnectorOffsets table;
    // A wrong size leaves every cell and both extra offsets at zero instead of reading past the
    // bytes.
    LYR_ASSERT(bytes.size() == kOffsetTableSize, return table);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    // Rows come in block order, so the sixth 36-byte block fills row 6 and the seventh fills row
    // 5; toBlocks writes the same order, so the two round-trip.
    for (int row : kOffsetBlockRows) {
        for (int c = 0; c < kOffsetColumnCount; ++c)
            table.rows[row][c] = *p++;
    }
    table.narrowBandOffset = *p++;
    table.foreheadOffset = *p;
    return table;
}

QByteArray ConnectorOffsets::toBlocks() const
{
    QByteArray bytes;
    bytes.reserve(kOffsetTableSize);
    for (int row : kOffsetBlockRows) {
        for (uint8_t v : rows[row])
            bytes.append(char(v));
    }
    bytes.append(char(narrowBandOffset));
    bytes.append(char(foreheadOffset));
    return bytes;
}

ConnectorOffsets ConnectorOffsets::builtIn()
{
    QFile file(QStringLiteral(":/OFFSETTABLE/OFFSETS_1"));
    const bool opened = file.open(QIODevice::ReadOnly);
    // A missing resource gives an all-zero table, as does a resource of the wrong size through
    // fromBlocks.
    LYR_ASSERT(opened, return ConnectorOffsets());
    return fromBlocks(file.readAll());
}

int offsetRow(Transducer t)
{
    switch (t) {
    case tdAC1:
        return 0;
    case tdAC2:
        return 1;
    case tdAC3:
        return 2;
    case tdAC4:
        return 3;
    case tdFFLateral:
    case tdFFDiffuse:
        return 4;
    case tdFFFrontal:
        return 5;
    case tdBCForehead:
    case tdBCMastoid:
        return 6;
    default:
        return -1;
    }
}

int offsetColumn(SignalType s, int frequencyIndex)
{
    switch (s) {
    case stSine:
    case stNarrowBand14:
    case stNarrowBand34:
        return frequencyIndex;
    case stBroadBand:
        return 31;
    case stPinkNoise:
        return 36;
    case stPreSelect:
        return 32;
    case stMicrophone:
        return 34;
    case stAuxiliary:
        return 35;
    default:
        return 0;
    }
}

int ConnectorOffset(const ConnectorOffsets &table, SignalType s, int c, Transducer t,
                    const ChannelTransducers &channels)
{
    const int column = offsetColumn(s, c);
    if (column == 0)
        return kNotAvailable;
    LYR_ASSERT(column >= 1 && column <= kOffsetColumnCount, return kNotAvailable);
    const int row = offsetRow(t);
    if (row < 0)
        return kNotAvailable;
    // The forehead coupling cannot reach above 8000 Hz nor present broadband
    // signals; the mastoid conductor cannot reach above 8000 Hz while a
    // headphone of type 1 or 3 is connected to either channel.
    if (t == tdBCForehead && column > 24)
        return kNotAvailable;
    if (t == tdBCMastoid && column >= 25 && column <= 30) {
        for (Transducer other : channels) {
            if (other == tdAC1 || other == tdAC3)
                return kNotAvailable;
        }
    }
    int v = table.rows[row][column - 1];
    // A stored value above 110 already marks the cell unavailable and is returned unchanged,
    // before any extra offset could move it back into the available range.
    if (v > kMaxAvailableOffset)
        return v;
    if (s == stNarrowBand14 || s == stNarrowBand34)
        v += table.narrowBandOffset;
    if (t == tdBCForehead)
        v += table.foreheadOffset;
    if (s == stPreSelect)
        v -= 10;
    return v;
}

int Offset(const ConnectorOffsets &table, SignalType s, uint16_t f, Transducer t,
           const ChannelTransducers &channels)
{
    const int lo = LowerFrequencyIndex(f);
    const int hi = UpperFrequencyIndex(f);
    // A table frequency, or one whose two neighbour indices coincide, is looked up directly.
    if (f == frequencyOf(lo) || hi == lo)
        return ConnectorOffset(table, s, lo, t, channels);
    const double a = ConnectorOffset(table, s, lo, t, channels);
    const double b = ConnectorOffset(table, s, hi, t, channels);
    // x is the share of the way from the lower to the upper table frequency: a quarter of the way
    // with offsets 10 and 20 gives 12.5, rounded half to even to 12.
    const double x = double(f - frequencyOf(lo)) / double(frequencyOf(hi) - frequencyOf(lo));
    return roundHalfEven((1 - x) * a + x * b);
}

} // namespace lyr
