/*
 * Checks free helpers of the audiometer types: the mapping of a frequency in Hz to table indices
 * by three rules, the display names for transducer, signal and pre-selector codes, and two
 * checksum functions against fixed results.
 */
#include "link/AudiometerTypes.h"
#include "platform/Crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lyr {
namespace {

// Inputs below the first table frequency or above the last clamp to the end index; between two
// entries, lower and upper bracket the value, e.g. 1375 gives lower 13, upper 14 and nearest 13.
TEST(AudiometerTypes, FrequencyIndexRules)
{
    const struct
    {
        uint16_t f;
        int nearest, lower, upper;
    } cases[] = {
        {0, 1, 1, 1},         {62, 1, 1, 1},        {63, 1, 1, 1},
        {94, 1, 1, 2},        // equally far from 63 and 125: the lower index wins
        {95, 2, 1, 2},        {1000, 12, 12, 12},   {1375, 13, 13, 14},
        {8500, 24, 24, 25},   {16000, 30, 30, 30},  {16001, 30, 30, 30},
        {65535, 30, 30, 30},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NearestFrequencyIndex(c.f), c.nearest) << c.f;
        EXPECT_EQ(LowerFrequencyIndex(c.f), c.lower) << c.f;
        EXPECT_EQ(UpperFrequencyIndex(c.f), c.upper) << c.f;
    }
    // Each table frequency maps back to its own index under all three rules, so exact hits are
    // never bracketed.
    for (int i = 1; i <= kFrequencyCount; ++i) {
        const uint16_t f = frequencyOf(i);
        EXPECT_EQ(NearestFrequencyIndex(f), i);
        EXPECT_EQ(LowerFrequencyIndex(f), i);
        EXPECT_EQ(UpperFrequencyIndex(f), i);
    }
}

TEST(AudiometerTypes, NamesOfCodes)
{
    EXPECT_EQ(TransducerName(tdAC2), QStringLiteral("Luftleitung 2 (Sennheiser HDA 200)"));
    EXPECT_EQ(TransducerShortName(tdAC2), QStringLiteral("Luftleitung 2"));
    EXPECT_EQ(TransducerShortName(tdFFDiffuse), QStringLiteral("Freifeld diffus"));
    EXPECT_EQ(SignalTypeName(stPreSelect), QStringLiteral("PreSelect (Mikrophon)"));
    EXPECT_EQ(PreselectorName(psMaskingNoise), QStringLiteral("Vert. Rauschen"));
    // Codes outside each enumeration give an empty name rather than failing.
    EXPECT_TRUE(TransducerName(10).isEmpty());
    EXPECT_TRUE(TransducerShortName(-1).isEmpty());
    EXPECT_TRUE(SignalTypeName(9).isEmpty());
    EXPECT_TRUE(PreselectorName(9).isEmpty());
}

TEST(AudiometerTypes, CheckValues)
{
    // Pins the checksum results, including one input ending in a line break and an empty input.
    EXPECT_EQ(Crc16("abc", 3), 0x1EE4);
    EXPECT_EQ(Crc16("abc\r\n", 5), 0x90DC);
    EXPECT_EQ(Crc32("123456789", 9), 0x0376E6E7u);
    EXPECT_EQ(Crc32("", 0), 0xFFFFFFFFu);
}

} // namespace
} // namespace lyr
