// The byte protocol against the simulated audiometer on a real pseudo
// terminal: frames as the device sees them, memory reads, and every fault
// with the exact failure the workstation reports.

#include "link/ASyncIO.h"

#include "LinkTestUtil.h"
#include "SimProcess.h"
#include "link/ASyncErrors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>

using namespace lyr;
using namespace lyr::test;

namespace {

TEST(ASyncIO, CommandFrameReachesTheDevice)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    ASyncIO io(sim.portPath());
    io.SendCommand(0x30, 0x3B, 0x58);
    io.SendCommand(0x2F, 7, 0xF0);
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("command"), 2));
    EXPECT_EQ(SimProcess::commandTriples(sim.log()),
              (QList<QList<int>>{{0x30, 0x3B, 0x58}, {0x2F, 7, 0xF0}}));
}

TEST(ASyncIO, StatusQueryAnswersTheStatusByte)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--status"), QStringLiteral("2")}));
    ASyncIO io(sim.portPath());
    EXPECT_EQ(io.StatusCommand(0x80), 2);
    sim.setStatus(3);
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("control")));
    EXPECT_EQ(io.StatusCommand(0x80), 3);
    // The device saw two complete queries (four bytes each way), no damage.
    EXPECT_EQ(sim.log(QStringLiteral("status")).size(), 2);
    EXPECT_TRUE(sim.log(QStringLiteral("bad-echo")).isEmpty());
    EXPECT_TRUE(sim.log(QStringLiteral("incomplete")).isEmpty());
}

TEST(ASyncIO, StartAndEndOfRemoteOperation)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    ASyncIO io(sim.portPath());
    io.SendControl('A');
    io.SendControl('3');
    io.SendControl('x'); // nothing
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("command")));
    const QList<QJsonObject> log = sim.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0][QStringLiteral("event")].toString(), QStringLiteral("start"));
    EXPECT_EQ(log[1][QStringLiteral("code")].toInt(), 0x33);
    EXPECT_EQ(log[1][QStringLiteral("remote")].toBool(true), false);
}

// The rows of the connector-offset table and the calibration records as the
// device keeps them.
TEST(ASyncIO, MemoryReadsServeTheDeviceTables)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start());
    ASyncIO io(sim.portPath());

    const QByteArray row0 = io.ReadMemory(0x1118, 36);
    ASSERT_EQ(row0.size(), 36);
    EXPECT_EQ(uint8_t(row0[0]), 255); // 63 Hz not available on air conduction 1
    EXPECT_EQ(uint8_t(row0[1]), 40);
    EXPECT_EQ(uint8_t(row0[11]), 0);
    const QByteArray bone = io.ReadMemory(0x11F0, 36);
    EXPECT_EQ(uint8_t(bone[11]), 40); // 1000 Hz
    const QByteArray frontal = io.ReadMemory(0x11CC, 36);
    EXPECT_EQ(uint8_t(frontal[33]), 20); // microphone column, where it differs from row 4
    EXPECT_EQ(uint8_t(io.ReadMemory(0x00FE, 1)[0]), 10); // narrow-band offset
    EXPECT_EQ(uint8_t(io.ReadMemory(0x00FF, 1)[0]), 15); // forehead offset

    // Calibration words are big-endian; words 92, 93 and 96 are unused.
    const QByteArray record = io.ReadMemory(0x01CE, 194);
    ASSERT_EQ(record.size(), 194);
    auto word = [&](int w) { return uint8_t(record[2 * w]) << 8 | uint8_t(record[2 * w + 1]); };
    EXPECT_GT(word(0), 0);
    EXPECT_EQ(word(92), 0);
    EXPECT_EQ(word(96), 0);
    const QByteArray upper = io.ReadMemory(0x00A0, 40);
    EXPECT_EQ(uint8_t(upper[2]) << 8 | uint8_t(upper[3]), word(23) + 3); // w1 belongs to record 1

    // The device logs a read once the workstation's closing byte is in.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("memory"), 7));
    const QList<QJsonObject> reads = sim.log(QStringLiteral("memory"));
    ASSERT_EQ(reads.size(), 7);
    EXPECT_EQ(reads[0][QStringLiteral("address")].toInt(), 0x1118);
    EXPECT_EQ(reads[0][QStringLiteral("count")].toInt(), 36);
    EXPECT_TRUE(sim.log(QStringLiteral("bad-echo")).isEmpty());
}

TEST(ASyncIO, MemoryImageFromFile)
{
    SimProcess sim;
    const QString image = sim.folder() + QStringLiteral("/memory.bin");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(0x1120, '\0');
        bytes[0x1118] = char(0x12);
        bytes[0x1119] = char(0x34);
        f.write(bytes);
    }
    ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--memory"), image}));
    ASyncIO io(sim.portPath());
    EXPECT_EQ(io.ReadMemory(0x1117, 4), QByteArray::fromHex("00123400"));
}

// Each fault of the device and what the workstation's frame reports.
struct FaultCase
{
    const char *fault;
    bool statusQuery; // else the command frame (0x2F, 7, 0xF0)
    const char *className;
    const char *message;
    int garbledFrames; // as the device logged them
    int answeredResyncs;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.fault << (c.statusQuery ? " status query" : " command");
}

class ASyncIOFault : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(ASyncIOFault, ReportsTheExactFailure)
{
    const FaultCase c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fault"), QString::fromLatin1(c.fault)}));
    ASyncIO io(sim.portPath());
    QElapsedTimer timer;
    timer.start();
    const Thrown thrown = thrownBy([&] {
        if (c.statusQuery)
            io.StatusCommand(0x80);
        else
            io.SendCommand(0x2F, 7, 0xF0);
    });
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(thrown.className, c.className);
    EXPECT_EQ(thrown.message, c.message);

    auto garbled = [](const QJsonObject &l) { return l[QStringLiteral("garbled")].toBool(); };
    // The device logs each frame after its last byte: wait for the lines.
    if (c.garbledFrames > 0) {
        ASSERT_TRUE(sim.waitForLog(garbled, c.garbledFrames));
    }
    if (c.answeredResyncs > 0) {
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("resync"), c.answeredResyncs));
    }
    const QList<QJsonObject> log = sim.log();
    EXPECT_EQ(int(std::count_if(log.begin(), log.end(), garbled)), c.garbledFrames);
    EXPECT_EQ(sim.log(QStringLiteral("resync")).size(), c.answeredResyncs);
    if (QByteArray(c.className) == "EASyncIODisconnected") {
        EXPECT_GE(elapsed, ASyncIO::kResyncTimeMs); // the deadline ran out, not a read
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ASyncIOFault,
    ::testing::Values(
        // No echo: the resynchronisation's first read times out and leaves.
        FaultCase{"silent", false, "EASyncIOTimeOut", "Timeout in GetByte", 0, 0},
        FaultCase{"silent", true, "EASyncIOTimeOut", "Timeout in GetByte", 0, 0},
        // 0x00 for every byte: one resynchronisation of 1.5 s, no retry.
        FaultCase{"zero", false, "EASyncIODisconnected", "Resync not possible", 0, 0},
        FaultCase{"zero", true, "EASyncIODisconnected", "Resync not possible", 0, 0},
        // Garbled frames, "z" answered: five attempts, then the syntax error.
        FaultCase{"garble", false, "EASyncIOSyntaxError",
                  "Syntax Error with Command: 2F DataHi: 7 DataLo: F0", 5, 5},
        FaultCase{"garble", true, "EASyncIOSyntaxError", "Syntax Error with StatusCommand: 80", 5,
                  5},
        // Garbled and no "z": the first resynchronisation fails.
        FaultCase{"noresync", false, "EASyncIODisconnected", "Resync not possible", 1, 0},
        FaultCase{"noresync", true, "EASyncIODisconnected", "Resync not possible", 1, 0}),
    [](const ::testing::TestParamInfo<FaultCase> &info) {
        return std::string(info.param.fault) + (info.param.statusQuery ? "Status" : "Command");
    });

TEST(ASyncIO, ResyncAnsweredAtOnceRecoversTheFrame)
{
    // The device garbles exactly one attempt of the second frame: the
    // workstation resynchronises once and the repeated frame gets through.
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--fault"),
                           QStringLiteral("garble"), QStringLiteral("--fault-after"),
                           QStringLiteral("1"), QStringLiteral("--fault-frames"),
                           QStringLiteral("1")}));
    ASyncIO io(sim.portPath());
    EXPECT_NO_THROW(io.SendCommand(0x30, 1, 2));
    EXPECT_NO_THROW(io.SendCommand(0x31, 3, 4));
    auto delivered = [](const QJsonObject &l) {
        return l[QStringLiteral("event")].toString() == QLatin1String("command") &&
               !l[QStringLiteral("garbled")].toBool();
    };
    ASSERT_TRUE(sim.waitForLog(delivered, 2));
    const QList<QJsonObject> log = sim.log();
    QList<QString> events;
    for (const QJsonObject &l : log)
        events << l[QStringLiteral("event")].toString() +
                      (l[QStringLiteral("garbled")].toBool() ? QStringLiteral(" garbled")
                                                             : QString());
    EXPECT_EQ(events, (QList<QString>{QStringLiteral("command"), QStringLiteral("command garbled"),
                                      QStringLiteral("resync"), QStringLiteral("command")}));
    QList<QJsonObject> received;
    std::copy_if(log.begin(), log.end(), std::back_inserter(received), delivered);
    EXPECT_EQ(SimProcess::commandTriples(received),
              (QList<QList<int>>{{0x30, 1, 2}, {0x31, 3, 4}}));
    EXPECT_EQ(sim.log(QStringLiteral("resync")).size(), 1);
}

TEST(ASyncIO, SystemFailuresAreNotOfTheLinkFamily)
{
    const Thrown missing = thrownBy([] { ASyncIO io(QStringLiteral("/dev/lyr-no-such-port")); });
    EXPECT_EQ(missing.className, "OSError");
    EXPECT_NE(missing.message.find("No such file or directory"), std::string::npos);

    SimProcess sim;
    ASSERT_TRUE(sim.start());
    ASyncIO io(sim.portPath());
    sim.kill(); // the cable is gone
    const Thrown vanished = thrownBy([&] { io.SendCommand(0x30, 1, 2); });
    EXPECT_EQ(vanished.className, "OSError");
}

TEST(ASyncIO, LinkFailuresAreTheFamilyAndSystemErrors)
{
    EXPECT_TRUE(isLinkFailure(resyncNotPossible()));
    EXPECT_TRUE(isLinkFailure(commandSyntaxError(0x30, 0, 0)));
    EXPECT_TRUE(isLinkFailure(OSError(QStringLiteral("Read from port"), 5)));
    EXPECT_FALSE(isLinkFailure(LyrError(QStringLiteral("something else"))));
    EXPECT_FALSE(isLinkFailure(std::runtime_error("other")));
}

TEST(ASyncIO, PortIsHeldExclusively)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    EXPECT_TRUE(PortAvailable(sim.portPath()));
    {
        ASyncIO io(sim.portPath());
        EXPECT_FALSE(PortAvailable(sim.portPath()));
        const Thrown second = thrownBy([&] { ASyncIO other(sim.portPath()); });
        EXPECT_EQ(second.className, "OSError");
        EXPECT_NE(second.message.find("busy"), std::string::npos) << second.message;
    }
    EXPECT_TRUE(PortAvailable(sim.portPath()));
    ASyncIO again(sim.portPath()); // closed ports open again
    EXPECT_EQ(again.StatusCommand(0x80), 0);
}

} // namespace
