// A session of the audiometer model against the simulated audiometer: the
// frames the device receives, in order, from the start of remote operation to
// its end.

#include "EventWait.h"
#include "SimProcess.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "link/CommThread.h"
#include "platform/LyrError.h"

#include <QJsonObject>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace lyr {
namespace {

using test::SimProcess;
using Frames = QList<QList<int>>;

// The model on the simulator's port with the built-in offsets, in remote
// operation with table frequencies.
void connectTo(Audiometer &model, const SimProcess &sim)
{
    setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
    model.setPort(sim.portPath());
    model.setMode(BasicAudiometer::ModeTable);
}

TEST(ModelSession, DeviceReceivesResetLevelsHandOverAndTheEnd)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    {
        Audiometer model;
        connectTo(model, sim);
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));

        // Queued while the link rests, so the merging of waiting commands
        // does not depend on how fast the thread takes them.
        model.commThread()->Stop();
        model.reset();
        model.setLevel(0, 10);
        model.setLevel(0, 20);
        model.setLevel(0, 30); // a dragged slider: only the last level goes out
        model.commThread()->Start();
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("command"), 21));

        model.handOver();
        model.takeBack();
        ASSERT_TRUE(sim.waitForCommand(0x3D, 2));
        model.setMode(BasicAudiometer::ModeOff);
        ASSERT_TRUE(sim.waitForCommand(0x33));
        // The link stops by itself after the end of remote operation.
        EXPECT_TRUE(test::waitUntil([&] { return model.commThread()->state() == csStopped; }));
    }

    const Frames expected = {
        // Reset, merged: each level, frequency and signal-type command waits
        // at the place of its first occurrence with its newest value; the
        // switches, VU values and tone modes go out one by one.
        {0x2F, 0x07, 0x70},
        {0x2F, 0x00, 0x00},
        {0x2C, 0x98, 0x00},
        {0x24, 0x00, 0x00},
        {0x32, 0x33, 0x00},
        {0x25, 0x0C, 0x00},
        {0x30, 0x27, 0xD0}, // 30 dB HL at 1000 Hz on air conduction 2
        {0x2F, 0x07, 0x70},
        {0x2F, 0x07, 0x70},
        {0x37, 0x0C, 0x00},
        {0x31, 0x2F, 0xA0},
        {0x2F, 0x00, 0x00},
        {0x2F, 0x00, 0x00},
        {0x2F, 0x07, 0x70},
        {0x2F, 0x00, 0x00},
        {0x27, 0x00, 0xFF},
        {0x28, 0x00, 0x00},
        {0x28, 0xF0, 0x00},
        {0x3B, 0x00, 0x00},
        {0x3B, 0x00, 0x00},
        {0x3A, 0x00, 0x00},
        // hand-over to another program and back
        {0x3D, 0x01, 0x01},
        {0x3D, 0x00, 0x00},
        // end of remote operation: both channels muted, channel 1 first
        {0x31, 0x33, 0x88},
        {0x2F, 0x00, 0x00},
        {0x30, 0x33, 0x88},
        {0x2F, 0x07, 0x70},
        {0x33, 0x00, 0x00},
    };
    EXPECT_EQ(SimProcess::commandTriples(sim.log()), expected);
    // "A" came first, and nothing was damaged on the way.
    const QList<QJsonObject> lines = sim.log();
    ASSERT_FALSE(lines.isEmpty());
    int firstCommand = -1, start = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString event = lines[i][QStringLiteral("event")].toString();
        EXPECT_TRUE(event == QLatin1String("start") || event == QLatin1String("command") ||
                    event == QLatin1String("status"))
            << event.toStdString();
        if (event == QLatin1String("start") && start < 0)
            start = i;
        if (event == QLatin1String("command") && firstCommand < 0)
            firstCommand = i;
    }
    EXPECT_GE(start, 0);
    EXPECT_LT(start, firstCommand);
    EXPECT_EQ(sim.log(QStringLiteral("start")).size(), 1);
}

// Starting remote operation writes "A" from the main thread; a device that
// does not answer must not make that call fail: the failure reaches the error
// handler afterwards, like every link failure.
TEST(ModelSession, SilentDeviceAtTheStartIsReportedToTheErrorHandler)
{
    SimProcess sim;
    ASSERT_TRUE(
        sim.start({QStringLiteral("--fast"), QStringLiteral("--fault"), QStringLiteral("silent")}));
    Audiometer model;
    std::vector<std::pair<std::string, std::string>> errors;
    BasicAudiometer *sender = nullptr;
    model.setOnError([&](BasicAudiometer *from, const LyrError &error) {
        sender = from;
        errors.emplace_back(error.className(), error.what());
    });
    model.setPort(sim.portPath());
    EXPECT_NO_THROW(model.setMode(BasicAudiometer::ModeTable));
    EXPECT_NO_THROW(model.reset());
    EXPECT_TRUE(errors.empty()); // not inside the call
    ASSERT_TRUE(test::waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(sender, &model);
    EXPECT_EQ(errors.front().first, "EASyncIOTimeOut");
    EXPECT_EQ(errors.front().second, "Timeout in GetByte");
}

// A new frequency or transducer needs the output off for a moment. The link
// keeps that pause between the frames; the caller queues it and goes on. The
// commands are queued while the link is parked, so a pause taken by the
// caller would leave no gap at all between the frames when the link resumes.
struct PauseCase
{
    const char *name;
    std::function<void(Audiometer &)> change;
    int code;     // the frame that must wait
    int pauseMs;  // how long after the frame before it
};

class ModelPause : public ::testing::TestWithParam<PauseCase>
{
};

TEST_P(ModelPause, LinkKeepsThePauseBetweenTheFrames)
{
    const PauseCase c = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    Audiometer model;
    connectTo(model, sim);
    model.reset();
    model.setOutput(0, true);
    ASSERT_TRUE(sim.waitForCommand(0x2F, 6));
    ASSERT_TRUE(test::waitUntil([&] { return model.commThread()->WaitUntilSent(0); }));
    const qsizetype before = sim.log(QStringLiteral("command")).size();

    auto framesWithCode = [&] {
        const QList<QJsonObject> log = sim.log(QStringLiteral("command"));
        return int(std::count_if(log.begin(), log.end(), [&](const QJsonObject &l) {
            return SimProcess::isCommand(l, c.code);
        }));
    };
    const int earlier = framesWithCode();

    model.commThread()->Stop();
    c.change(model);
    EXPECT_TRUE(model.output(0)); // switched off and on again
    model.commThread()->Start();
    ASSERT_TRUE(sim.waitForCommand(c.code, earlier + 1));
    ASSERT_TRUE(test::waitUntil([&] { return model.commThread()->WaitUntilSent(0); }));

    const QList<QJsonObject> frames = sim.log(QStringLiteral("command")).mid(before);
    const auto waiting = std::find_if(frames.begin(), frames.end(), [&](const QJsonObject &l) {
        return SimProcess::isCommand(l, c.code);
    });
    ASSERT_NE(waiting, frames.end());
    ASSERT_NE(waiting, frames.begin());
    // The output went off right before the pause, and on again at the end.
    const QJsonObject off = *(waiting - 1);
    EXPECT_EQ(SimProcess::commandTriples({off}), (Frames{{0x2F, 0x07, 0x70}}));
    EXPECT_EQ(SimProcess::commandTriples({frames.last()}), (Frames{{0x2F, 0x07, 0xF0}}));
    const double gapUs =
        (*waiting)[QStringLiteral("t_us")].toDouble() - off[QStringLiteral("t_us")].toDouble();
    EXPECT_GE(gapUs, c.pauseMs * 1000.0 - 1000.0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ModelPause,
    ::testing::Values(
        PauseCase{"Frequency", [](Audiometer &m) { m.setFrequency(0, 2000); }, 0x25, 100},
        PauseCase{"Transducer", [](Audiometer &m) { m.setTransducer(0, tdAC3); }, 0x32, 150}),
    [](const ::testing::TestParamInfo<PauseCase> &info) { return info.param.name; });

} // namespace
} // namespace lyr
