// The device reads its levels back with the very tables the workstation
// uploads from its memory: offsets and calibration words agree for every
// transducer, signal type and frequency.

#include "DeviceTables.h"

#include "MemoryImage.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/AudiometerCommands.h"
#include "link/CalibrationData.h"

#include <gtest/gtest.h>

namespace lyr::sim {
namespace {

// Table frequencies and free ones between them, up to the ends of the table.
std::vector<uint16_t> frequencies()
{
    std::vector<uint16_t> f(kTableFrequencies.begin(), kTableFrequencies.end());
    for (uint16_t free : {50, 70, 1100, 1375, 5500, 7150, 8100, 8500, 8999, 9500, 15000, 17000})
        f.push_back(free);
    return f;
}

TEST(DeviceTables, AgreeWithWhatTheWorkstationUploads)
{
    test::TestHome home;
    test::SimProcess sim;
    ASSERT_TRUE(
        sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), QStringLiteral("none")}));
    const ConnectorOffsets offsets = readConnectorOffsets(sim.portPath());
    const CalibrationTable calibration = readCalibrationFromDevice(sim.portPath());
    const DeviceTables device = DeviceTables::fromMemory(MemoryImage::factoryDefault());
    EXPECT_EQ(device.rows, offsets.rows);
    EXPECT_EQ(device.narrowBandOffset, offsets.narrowBandOffset);
    EXPECT_EQ(device.foreheadOffset, offsets.foreheadOffset);
    EXPECT_EQ(device.calibration, calibration.records);

    // Transducer 0 ("none") shares its code with air conduction 4, which the
    // device assumes; the workstation never presents anything on "none".
    int compared = 0;
    for (int t = 1; t < kTransducerCount; ++t) {
        for (int other : {int(tdAC1), int(tdAC2), int(tdAC3)}) {
            for (int s = 1; s < kSignalTypeCount; ++s) {
                for (uint16_t f : frequencies()) {
                    const int expected = Offset(offsets, SignalType(s), f, Transducer(t),
                                                {Transducer(t), Transducer(other)});
                    const std::optional<int> got = device.offset(
                        s, f, 0, transducerCode(Transducer(t)), transducerCode(Transducer(other)));
                    if (expected > 110)
                        EXPECT_FALSE(got) << s << ' ' << f << ' ' << t << ' ' << other;
                    else
                        EXPECT_EQ(got, expected) << s << ' ' << f << ' ' << t << ' ' << other;
                    ++compared;
                }
            }
        }
        for (int ch = 0; ch < 2; ++ch) {
            for (int s = 1; s < kSignalTypeCount; ++s) {
                for (uint16_t f : frequencies()) {
                    const uint16_t expected =
                        CalibrationValue(calibration, ch, SignalType(s), Transducer(t), f);
                    const std::optional<int> got =
                        device.calibrationWord(ch, s, f, 0, transducerCode(Transducer(t)));
                    // The pre-selected source has no calibration word of its own.
                    if (s == stPreSelect)
                        EXPECT_FALSE(got);
                    else
                        EXPECT_EQ(got, int(expected)) << ch << ' ' << s << ' ' << f << ' ' << t;
                }
            }
        }
    }
    EXPECT_GT(compared, 5000);
}

TEST(DeviceTables, TableIndexAndNeighboursOfAFrequency)
{
    EXPECT_EQ(lowerTableIndex(20), 1);
    EXPECT_EQ(lowerTableIndex(1100), 12);
    EXPECT_EQ(upperTableIndex(1100), 13);
    EXPECT_EQ(lowerTableIndex(1000), 12);
    EXPECT_EQ(upperTableIndex(1000), 12);
    EXPECT_EQ(upperTableIndex(20000), 30);
    const DeviceTables t = DeviceTables::fromMemory(MemoryImage::factoryDefault());
    // A table index wins over the frequency it was sent with.
    EXPECT_EQ(t.offset(1, 7150, 24, 0x02, 0x03), 15);
    EXPECT_EQ(t.offset(1, 7150, 0, 0x02, 0x03), 12); // round(12.5) between 10 and 15
    EXPECT_FALSE(t.offset(0, 1000, 12, 0x02, 0x03)); // no signal
    EXPECT_FALSE(t.offset(1, 1000, 12, 0x99, 0x03)); // a code no transducer has
}

} // namespace
} // namespace lyr::sim
