/*
 * Drives an Audiometer model that has no port and checks the exact three-byte frames each setter
 * queues while remote operation runs, as a CommandRecorder sees them. The fixture's SetUp installs
 * the built-in connector offsets, gives the model an empty port and enters table mode. It then
 * empties the recorder, so each fixture test starts on a running link with no start frame pending.
 * Tests that need the start frame itself, or no remote operation at all, build their own
 * Audiometer with its own recorder. Each take() returns the frames gathered since the previous
 * take() and clears them, so an assertion covers only the steps between two takes.
 */
#include "link/BasicAudiometer.h"

#include "CommandRecorder.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"

#include <functional>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::CommandRecorder;
using Frames = std::vector<Command>;

// Frame that starts remote operation; only a switch out of ModeOff sends it.
constexpr Command kStart{0x41, 0, 0};
// Frame that ends remote operation; every ModeOff call ends with it, after the mute frames when
// there are any.
constexpr Command kEnd{0x33, 0, 0};

// An audiometer in remote operation without a device: every command is seen
// by the recorder, none goes anywhere.
class BasicAudiometerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Connector offsets are process-wide, so each test resets them before the model reads
        // them.
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        model.setPort(QString());
        model.setMode(BasicAudiometer::ModeTable);
        // Discards the start frame that entering table mode queued.
        recorder.take();
    }

    Audiometer model;
    // Declared after model, so the language builds it after the model it records.
    CommandRecorder recorder{model};
};

TEST_F(BasicAudiometerTest, RemoteOperationStartsOnceAndEndsWithBothChannelsMuted)
{
    // A fresh model, so the start frame from entering remote operation is still in its recorder.
    Audiometer fresh;
    CommandRecorder frames(fresh);
    fresh.setPort(QString());
    fresh.setMode(BasicAudiometer::ModeTable);
    fresh.setMode(BasicAudiometer::ModeFree); // switching between 2 and 3 sends nothing
    fresh.setMode(BasicAudiometer::ModeTable);
    // Three mode switches give one start: moving between table and free mode sends nothing.
    EXPECT_EQ(frames.take(), Frames{kStart});

    // Leaving remote operation sends four mute frames before kEnd.
    fresh.setMode(BasicAudiometer::ModeOff);
    // channel 1 first; 0 dB at the attenuator is word 13192
    EXPECT_EQ(
        frames.take(),
        (Frames{
            {0x31, 0x33, 0x88}, {0x2F, 0x00, 0x00}, {0x30, 0x33, 0x88}, {0x2F, 0x07, 0x70}, kEnd}));
    // Already off: the mute commands are dropped, only the end is handed on.
    fresh.setMode(BasicAudiometer::ModeOff);
    EXPECT_EQ(frames.take(), Frames{kEnd});
    // A new port leaves remote operation silently; the next mode starts it again.
    fresh.setMode(BasicAudiometer::ModeTable);
    fresh.setPort(QString());
    EXPECT_EQ(fresh.mode(), BasicAudiometer::ModeOff);
    fresh.setMode(BasicAudiometer::ModeFree);
    // Two starts: one from the table mode entered before the port change, one from free mode after
    // it.
    EXPECT_EQ(frames.take(), (Frames{kStart, kStart}));
}

TEST_F(BasicAudiometerTest, NothingIsQueuedOutsideRemoteOperationButValuesAreStored)
{
    // There is no setMode call, so this model never enters remote operation.
    Audiometer offline;
    CommandRecorder frames(offline);
    offline.setPort(QString());
    offline.sendTransducer(0, tdBCMastoid);
    offline.sendSignalType(1, stNarrowBand34);
    offline.sendOutput(0, true);
    offline.sendAttenuator(1, 40);
    offline.sendFM(2, 1);
    EXPECT_TRUE(frames.take().empty());
    EXPECT_EQ(offline.transducer(0), tdBCMastoid);
    EXPECT_EQ(offline.signalType(1), stNarrowBand34);
    // The narrow-band signal type also sets the shared filter Q, read back here as 1.
    EXPECT_EQ(offline.narrowBandQ(), 1);
    EXPECT_TRUE(offline.output(0));
    EXPECT_EQ(offline.level(1), 40);
    // sendFM stores its two arguments as deviation and rate.
    EXPECT_EQ(offline.fmDeviation(), 2);
    EXPECT_EQ(offline.fmRate(), 1);
}

// Sequences of the tone-mode rules. Pulse modes apply only while an output is
// on, so every switch re-sends them, and a continuous tone closes its switch
// again; the steps call each other and may repeat a frame.
TEST_F(BasicAudiometerTest, ToneModeSequences)
{
    // One scenario: the frames from prepare are discarded, and only the frames from act are
    // compared with expected.
    struct Case
    {
        const char *what;
        std::function<void(BasicAudiometer &)> prepare;
        std::function<void(BasicAudiometer &)> act;
        Frames expected;
    };
    // Helper that switches both outputs on; several cases use it in prepare.
    const auto bothOn = [](BasicAudiometer &m) {
        m.sendOutput(0, true);
        m.sendOutput(1, true);
    };
    const Case cases[] = {
        {"global mode follows the output switch",
         [&](BasicAudiometer &m) {
             bothOn(m);
             m.sendGlobalToneMode(1);
         },
         [](BasicAudiometer &m) {
             m.sendOutput(0, false);
             m.sendOutput(0, true);
         },
         {{0x2F, 0x07, 0x70}, {0x2F, 0x07, 0xF0}, {0x3B, 0x80, 0x00}}},
        {"global mode is only stored while an output is off",
         [](BasicAudiometer &m) { m.sendOutput(0, true); },
         [](BasicAudiometer &m) { m.sendGlobalToneMode(2); },
         {}},
        {"pulse mode of channel 1 in the high nibble",
         bothOn,
         [](BasicAudiometer &m) { m.sendChannelToneMode(1, tmPulse12); },
         {{0x3B, 0x00, 0x10}}},
        {"a continuous tone closes the switch, which re-sends the other pulse mode",
         [&](BasicAudiometer &m) {
             bothOn(m);
             m.sendChannelToneMode(1, tmPulse12);
             m.sendChannelToneMode(0, tmPulse11);
         },
         [](BasicAudiometer &m) { m.sendChannelToneMode(0, tmContinuous); },
         {{0x3B, 0x00, 0x10}, {0x2F, 0x07, 0xF0}, {0x3B, 0x00, 0x10}}},
        {"switching on re-sends the pulse mode of every channel that is on",
         [&](BasicAudiometer &m) {
             bothOn(m);
             m.sendChannelToneMode(1, tmPulse11);
             m.sendChannelToneMode(0, tmPulse13);
             m.sendOutput(1, false);
         },
         [](BasicAudiometer &m) { m.sendOutput(1, true); },
         {{0x2F, 0x00, 0x80}, {0x3B, 0x00, 0x42}, {0x3B, 0x00, 0x42}}},
        {"an output that is off carries no pulse mode",
         [](BasicAudiometer &m) { m.sendChannelToneMode(1, tmPulse4Hz); },
         [](BasicAudiometer &m) { m.sendChannelToneMode(0, tmPulse11); },
         {{0x3B, 0x00, 0x00}}},
        {"a per-channel mode ends the global mode",
         [&](BasicAudiometer &m) {
             bothOn(m);
             m.sendGlobalToneMode(1);
             m.sendChannelToneMode(0, tmPulse12);
             m.sendOutput(0, false);
         },
         [](BasicAudiometer &m) { m.sendOutput(0, true); },
         {{0x2F, 0x07, 0xF0}, {0x3B, 0x00, 0x01}}},
        {"the high-frequency switch re-sends the pulse mode, only on a change",
         [](BasicAudiometer &m) {
             m.sendOutput(0, true);
             m.sendChannelToneMode(0, tmPulse13);
         },
         [](BasicAudiometer &m) {
             m.sendHighFrequency(0, true);
             m.sendHighFrequency(0, true);
             m.sendHighFrequency(1, false);
         },
         {{0x2F, 0x04, 0xFF}, {0x3B, 0x00, 0x02}}},
    };
    // Each case runs on its own model in table mode, so no tone-mode state carries from one case
    // to the next.
    for (const Case &c : cases) {
        Audiometer m;
        CommandRecorder frames(m);
        m.setPort(QString());
        m.setMode(BasicAudiometer::ModeTable);
        c.prepare(m);
        // Drops the start frame and the frames from preparation.
        frames.take();
        c.act(m);
        EXPECT_EQ(frames.take(), c.expected) << c.what;
    }
}

TEST_F(BasicAudiometerTest, NarrowBandNoisesShareOneFilterQ)
{
    model.sendSignalType(1, stNarrowBand34);
    // Each change gives two frames: the signal type first, then the filter frame.
    EXPECT_EQ(recorder.take(), (Frames{{0x24, 0x01, 0x00}, {0x2C, 0x90, 0x00}}));
    model.sendSignalType(0, stNarrowBand14);
    EXPECT_EQ(recorder.take(), (Frames{{0x24, 0x00, 0x00}, {0x2C, 0x99, 0x00}}));
    // Channel 1 was narrow band too, so it follows channel 0 to the other Q instead of keeping its
    // own.
    EXPECT_EQ(model.signalType(1), stNarrowBand14);
    EXPECT_EQ(model.narrowBandQ(), 0);
}

TEST_F(BasicAudiometerTest, SineAboveEightKilohertzClosesTheHighFrequencySwitch)
{
    model.sendSignalType(0, stNarrowBand14);
    model.sendNoiseFrequency(9000); // stores 9000 for the noise channel
    recorder.take();
    // The type frame comes first, then the high-frequency switch frame, and the model records the
    // switch as closed.
    model.sendSignalType(0, stSine);
    EXPECT_EQ(recorder.take(), (Frames{{0x2C, 0x08, 0x00}, {0x2F, 0x04, 0xFF}}));
    EXPECT_TRUE(model.highFrequency(0));
    model.sendSignalType(1, stSine);
    model.sendFrequency(1, 10000); // mode 3 command, sets both sine channels
    // Three frames: the type of channel 1, the frequency, and the updated switch.
    EXPECT_EQ(recorder.take(),
              (Frames{{0x2C, 0x88, 0x00}, {0x21, 0x1F, 0x40}, {0x2F, 0x03, 0xFF}}));
    EXPECT_EQ(model.frequency(0), 10000u);
    model.sendSignalType(0, stBroadBand);
    // updateHighFrequency works out the switch again after the type change and sends a new switch
    // frame.
    model.updateHighFrequency();
    EXPECT_EQ(recorder.take(), (Frames{{0x2C, 0x8A, 0x00}, {0x2F, 0x04, 0x00}}));
}

TEST_F(BasicAudiometerTest, TransducerFramesCarryBothChannelsAndDecideTheBoost)
{
    model.sendTransducer(0, tdAC1);
    model.sendTransducer(1, tdAC1);
    recorder.take();
    // Both channels are on air conduction 1, so the boost is accepted and travels in a transducer
    // frame.
    model.sendBoost(0, true);
    EXPECT_EQ(recorder.take(), (Frames{{0x32, 0x21, 0x00}}));
    EXPECT_TRUE(model.boost(0));
    // The boost is part of the transducer frame: a frame that carries the
    // plain code has switched it off on the device, so the model forgets it.
    model.sendBoost(1, true);
    EXPECT_EQ(recorder.take(), (Frames{{0x32, 0x12, 0x00}}));
    EXPECT_FALSE(model.boost(0));
    EXPECT_TRUE(model.boost(1));
    // Sending the transducer of channel 0 again carries plain codes for both channels, so the
    // model drops both boosts.
    model.sendTransducer(0, tdAC1);
    EXPECT_EQ(recorder.take(), (Frames{{0x32, 0x22, 0x00}}));
    EXPECT_FALSE(model.boost(0));
    EXPECT_FALSE(model.boost(1));
    // Only air conduction 1 can be boosted.
    model.sendTransducer(1, tdAC2);
    recorder.take();
    model.sendBoost(1, true);
    // A boost on any other transducer sends nothing and is not stored.
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_FALSE(model.boost(1));
}

TEST_F(BasicAudiometerTest, OneFrameBoostsEveryChannelOnAirConductionOne)
{
    struct Case
    {
        Transducer t0, t1;
        bool on;
        Frames frames;
        bool boost0, boost1;
    };
    const Case cases[] = {
        {tdAC1, tdAC1, true, {{0x32, 0x11, 0x00}}, true, true},
        {tdAC1, tdAC1, false, {{0x32, 0x22, 0x00}}, false, false},
        {tdAC1, tdAC2, true, {{0x32, 0x31, 0x00}}, true, false},
        {tdAC3, tdAC1, true, {{0x32, 0x14, 0x00}}, false, true},
        {tdAC2, tdAC3, true, {}, false, false},
    };
    for (const Case &c : cases) {
        // The fixture model is reused across cases, and each case sets both transducers afresh.
        SCOPED_TRACE(testing::Message() << int(c.t0) << " " << int(c.t1) << " " << c.on);
        model.sendTransducer(0, c.t0);
        model.sendTransducer(1, c.t1);
        // For a switch-off case, boost first so that switching off has something to change.
        if (!c.on)
            model.sendBoost(true);
        recorder.take();
        // The one-argument overload applies to every channel at once.
        model.sendBoost(c.on);
        EXPECT_EQ(recorder.take(), c.frames);
        EXPECT_EQ(model.boost(0), c.boost0);
        EXPECT_EQ(model.boost(1), c.boost1);
    }
}

TEST_F(BasicAudiometerTest, MixingIsSentTwiceAndEndedByATransducerFrame)
{
    // Mixing channel 1 with bone conduction also sets that channel's transducer, and the mix frame
    // goes out twice.
    model.sendMixed(1, tdBCMastoid);
    EXPECT_EQ(recorder.take(), (Frames{{0x36, 0xE0, 0xF0}, {0x36, 0xE0, 0xF0}}));
    EXPECT_TRUE(model.mixed(1));
    EXPECT_FALSE(model.mixed(0));
    EXPECT_EQ(model.transducer(1), tdBCMastoid);
    // A transducer frame for either channel ends the mix; here channel 0 ends the mix on channel
    // 1.
    model.sendTransducer(0, tdAC2);
    EXPECT_FALSE(model.mixed(1));
}

TEST_F(BasicAudiometerTest, MonitorVuAndFreeFieldNoiseKeepBothChannelsInOneFrame)
{
    // Monitor and free-field frames each carry both channels, so every change sends the other
    // channel's setting again.
    model.sendMonitorLevel(58);
    model.sendMonitor(1, true);
    model.sendMonitor(0, true);
    model.sendMonitorLevel(52);
    model.sendMonitor(1, false);
    model.sendVUValue(1, 0x1ABC);
    model.sendFreeFieldNoise(1, true);
    model.sendFreeFieldNoise(0, true);
    model.sendFreeFieldNoise(1, false);
    EXPECT_EQ(recorder.take(), (Frames{{0x29, 0x08, 0xFF},
                                       {0x29, 0x28, 0xFF},
                                       {0x29, 0x38, 0xFF},
                                       {0x29, 0x3F, 0xFF},
                                       {0x29, 0x1F, 0xFF},
                                       {0x28, 0xFA, 0xBC},
                                       {0x2A, 0x80, 0xFF},
                                       {0x2A, 0x88, 0xFF},
                                       {0x2A, 0x08, 0xFF}}));
    EXPECT_TRUE(model.monitor(0));
    EXPECT_FALSE(model.monitor(1));
    // 0x1ABC reads back as 0x0ABC: only the low 12 bits are kept.
    EXPECT_EQ(model.vuValue(1), 0x0ABC);
}

TEST_F(BasicAudiometerTest, AttenuatorOutsideItsRangeStoresTheLevelButSendsNothing)
{
    // Both levels lie outside the attenuator's range; they are kept for reading back, but no frame
    // goes out.
    model.sendAttenuator(0, 131);
    model.sendAttenuator(1, -21);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(model.level(0), 131);
    EXPECT_EQ(model.level(1), -21);
    // A fractional level is sent as given, while level() reads it back as the whole number 20.
    model.sendAttenuatorExact(0, 20.125);
    EXPECT_EQ(recorder.take(), (Frames{{0x30, 0x2B, 0xAC}}));
    EXPECT_EQ(model.levelExact(0), 20.125);
    EXPECT_EQ(model.level(0), 20);
}

} // namespace
} // namespace lyr
