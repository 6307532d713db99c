#include "link/ConnectorOffsets.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

constexpr ChannelTransducers kBothAC2 = {tdAC2, tdAC2};

int maxLevel(int offset)
{
    return offset > kMaxAvailableOffset ? kNotAvailable : 110 - offset;
}

TEST(ConnectorOffsets, BuiltInTableKeepsTheDeviceBlockOrder)
{
    const ConnectorOffsets table = ConnectorOffsets::builtIn();
    const QByteArray blocks = table.toBlocks();
    ASSERT_EQ(blocks.size(), 254);
    EXPECT_EQ(ConnectorOffsets::fromBlocks(blocks), table);
    // block 6 is the bone-conduction row 6, block 7 the free-field frontal row 5
    EXPECT_EQ(uchar(blocks.at(5 * 36 + 1)), 80);  // block 6, 125 Hz
    EXPECT_EQ(uchar(blocks.at(6 * 36 + 33)), 20); // block 7, microphone column
    EXPECT_EQ(table.rows[6][1], 80);
    EXPECT_EQ(table.rows[5][33], 20);
    EXPECT_EQ(table.rows[4][33], 30);
    EXPECT_EQ(table.narrowBandOffset, 10);
    EXPECT_EQ(table.foreheadOffset, 15);
    EXPECT_EQ(uchar(blocks.at(252)), 10);
    EXPECT_EQ(uchar(blocks.at(253)), 15);
    // spot checks against the source rows
    EXPECT_EQ(table.rows[0][0], 255);
    EXPECT_EQ(table.rows[0][23], 15);
    EXPECT_EQ(table.rows[1][29], 50);
    EXPECT_EQ(table.rows[3][28], 33);
    EXPECT_EQ(table.rows[6][35], 50);
}

TEST(ConnectorOffsets, OffsetsOfTheBuiltInTable)
{
    const ConnectorOffsets table = ConnectorOffsets::builtIn();
    const struct
    {
        SignalType s;
        int c;
        Transducer t;
        ChannelTransducers channels;
        int offset;
    } cases[] = {
        {stSine, 12, tdAC1, {tdAC1, tdAC2}, 0},
        {stSine, 2, tdAC1, {tdAC1, tdAC2}, 40},
        {stSine, 1, tdAC1, {tdAC1, tdAC2}, 255},
        {stSine, 25, tdAC1, {tdAC1, tdAC2}, 255},
        {stNarrowBand14, 12, tdAC1, {tdAC1, tdAC2}, 10},
        {stNarrowBand34, 24, tdAC1, {tdAC1, tdAC2}, 25},
        {stNarrowBand14, 25, tdAC1, {tdAC1, tdAC2}, 255}, // unavailable stays unchanged
        {stSine, 12, tdBCForehead, kBothAC2, 55},         // 40 + 15
        {stNarrowBand14, 12, tdBCForehead, kBothAC2, 65}, // 40 + 10 + 15
        {stSine, 25, tdBCForehead, kBothAC2, 255},        // above 8000 Hz
        {stBroadBand, 0, tdBCForehead, kBothAC2, 255},    // broadband columns too
        {stPreSelect, 0, tdBCForehead, kBothAC2, 255},
        {stSine, 12, tdBCMastoid, kBothAC2, 40},
        {stSine, 25, tdBCMastoid, kBothAC2, 65},
        {stSine, 25, tdBCMastoid, {tdBCMastoid, tdAC1}, 255},
        {stSine, 30, tdBCMastoid, {tdAC3, tdBCMastoid}, 255},
        {stSine, 24, tdBCMastoid, {tdAC3, tdBCMastoid}, 65}, // 8000 Hz still available
        {stBroadBand, 0, tdBCMastoid, {tdAC1, tdBCMastoid}, 60},
        {stSine, 12, tdFFFrontal, kBothAC2, 30},
        {stMicrophone, 0, tdFFFrontal, kBothAC2, 20},
        {stMicrophone, 0, tdFFLateral, kBothAC2, 30},
        {stMicrophone, 0, tdFFDiffuse, kBothAC2, 30},
        // a pre-selected source takes 10 dB off: -10 on the headphone rows
        {stPreSelect, 0, tdAC2, kBothAC2, -10},
        {stPreSelect, 0, tdAC3, kBothAC2, -10},
        {stPreSelect, 0, tdAC1, kBothAC2, 10},
        {stPreSelect, 0, tdBCMastoid, kBothAC2, 60},
        {stAuxiliary, 0, tdAC4, kBothAC2, 30},
        {stPinkNoise, 0, tdAC4, kBothAC2, 30},
        {stBroadBand, 0, tdFFLateral, kBothAC2, 30},
        {stNone, 12, tdAC2, kBothAC2, 255},
        {stSine, 12, tdNone, kBothAC2, 255},
        {stSine, 12, Transducer(10), kBothAC2, 255},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConnectorOffset(table, c.s, c.c, c.t, c.channels), c.offset)
            << "s=" << int(c.s) << " c=" << c.c << " t=" << int(c.t);
    }
    // The maximum levels that follow from them.
    EXPECT_EQ(maxLevel(ConnectorOffset(table, stSine, 12, tdAC1, kBothAC2)), 110);
    EXPECT_EQ(maxLevel(ConnectorOffset(table, stSine, 2, tdAC1, kBothAC2)), 70);
    EXPECT_EQ(maxLevel(ConnectorOffset(table, stNarrowBand14, 12, tdAC1, kBothAC2)), 100);
    EXPECT_EQ(maxLevel(ConnectorOffset(table, stSine, 12, tdBCForehead, kBothAC2)), 55);
    EXPECT_EQ(maxLevel(ConnectorOffset(table, stSine, 12, tdBCMastoid, kBothAC2)), 70);
    EXPECT_EQ(maxLevel(ConnectorOffset(table, stSine, 12, tdFFFrontal, kBothAC2)), 80);
    EXPECT_EQ(maxLevel(ConnectorOffset(table, stPreSelect, 0, tdAC2, kBothAC2)), 120);
}

TEST(ConnectorOffsets, OffsetInterpolatesBetweenTableFrequencies)
{
    const ConnectorOffsets table = ConnectorOffsets::builtIn();
    const struct
    {
        SignalType s;
        uint16_t f;
        Transducer t;
        int offset;
    } cases[] = {
        {stSine, 1000, tdAC1, 0},      {stSine, 1100, tdAC1, 0},
        {stSine, 7150, tdAC1, 12}, // 6300 Hz: 10, 8000 Hz: 15; 12.5 rounds to 12
        {stSine, 6725, tdAC1, 11}, // x = 0.25: 11.25
        {stSine, 7575, tdAC1, 14}, // x = 0.75: 13.75
        {stSine, 8100, tdAC1, 39}, // the unavailable 9000 Hz end takes part: 13.5 + 25.5
        {stSine, 9000, tdAC1, 255},    {stSine, 62, tdAC1, 255},
        {stSine, 30, tdAC2, 35},    // below the table: the 63 Hz value
        {stSine, 20000, tdAC2, 50}, // above the table: the 16000 Hz value
        {stSine, 94, tdAC2, 25},    // 63: 35, 125: 15, x = 0.5
        {stBroadBand, 1100, tdAC2, 0}, {stPreSelect, 3300, tdAC2, -10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Offset(table, c.s, c.f, c.t, kBothAC2), c.offset) << c.f;
}

TEST(ConnectorOffsets, InterpolationIsComputedAsWeightedSumOfBothEnds)
{
    // 1045 Hz lies at x = 0.18 between 1000 and 1250 Hz. With ends 255 and 230
    // the weighted sum (1 - x) * a + x * b is 250.50000000000003 and rounds to
    // 251; the shortcut a + x * (b - a) would give exactly 250.5 and round to 250.
    ConnectorOffsets table;
    table.rows[1][11] = 255;
    table.rows[1][12] = 230;
    EXPECT_EQ(Offset(table, stSine, 1045, tdAC2, kBothAC2), 251);
}

TEST(ConnectorOffsets, WrongSizedBlocksGiveAZeroTable)
{
    EXPECT_EQ(ConnectorOffsets::fromBlocks(QByteArray(253, '\x05')), ConnectorOffsets());
}

} // namespace
} // namespace lyr
