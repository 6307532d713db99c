#include "link/Audiometer.h"

#include "CommandRecorder.h"
#include "EventWait.h"
#include "link/CalibrationData.h"
#include "link/EAudiometer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lyr {
namespace {

using test::CommandRecorder;
using Frames = std::vector<Command>;
using Calls = std::vector<std::pair<int, int>>;

// Records every notification with the thread it arrived in.
class RecordingObserver : public AudiometerObserver
{
public:
    explicit RecordingObserver(uint16_t mask = 0) { setInterest(mask); }

    void changed(int channel, AudiometerEvent kind) override
    {
        std::function<void(int, AudiometerEvent)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_calls.emplace_back(channel, int(kind));
            m_threads.push_back(std::this_thread::get_id());
            hook = onChanged;
        }
        if (hook)
            hook(channel, kind);
    }
    Calls take()
    {
        std::lock_guard lock(m_mutex);
        Calls out;
        out.swap(m_calls);
        m_threads.clear();
        return out;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    std::function<void(int, AudiometerEvent)> onChanged;

private:
    std::mutex m_mutex;
    Calls m_calls;
    std::vector<std::thread::id> m_threads;
};

uint16_t bits(std::initializer_list<int> kinds)
{
    uint16_t mask = 0;
    for (int k : kinds)
        mask |= uint16_t(1u << k);
    return mask;
}

// A model in remote operation with table frequencies and without a device,
// on the built-in connector offsets.
class AudiometerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        model.setPort(QString());
        model.setMode(BasicAudiometer::ModeTable);
        recorder.take();
    }
    void resetModel()
    {
        model.reset();
        recorder.take();
    }

    Audiometer model;
    CommandRecorder recorder{model};
};

TEST_F(AudiometerTest, AttachReportsEveryKindOnBothChannelsWhateverTheInterest)
{
    RecordingObserver observer(0);
    model.attach(&observer);
    Calls expected;
    for (int kind = 0; kind < 12; ++kind) {
        expected.emplace_back(0, kind);
        expected.emplace_back(1, kind);
    }
    EXPECT_EQ(observer.take(), expected);
    EXPECT_EQ(observer.owner(), &model);
    model.attach(&observer); // already attached: nothing
    model.attach(nullptr);
    EXPECT_TRUE(observer.take().empty());
    model.setOutput(0, true); // not interested in anything
    EXPECT_TRUE(observer.take().empty());
}

TEST_F(AudiometerTest, NewInterestIsReportedAtOnceChannelOneFirst)
{
    RecordingObserver observer(0);
    observer.setInterest(bits({aeOutput})); // not attached yet: nothing to report
    model.attach(&observer);
    observer.take();
    observer.setInterest(bits({aeOutput, aeLevel, aeTransducer}));
    EXPECT_EQ(observer.take(), (Calls{{1, 0}, {0, 0}, {1, 2}, {0, 2}}));
    observer.subscribe(aeLevel); // subscribing reports even a kind already held
    EXPECT_EQ(observer.take(), (Calls{{1, 0}, {0, 0}}));
    observer.unsubscribe(aeLevel);
    EXPECT_TRUE(observer.take().empty());
    model.setLevel(1, 10);
    model.setOutput(1, true);
    EXPECT_EQ(observer.take(), (Calls{{1, 3}}));
    model.detach(&observer);
    EXPECT_EQ(observer.owner(), nullptr);
    model.setOutput(1, false);
    observer.subscribe(aeOutput);
    EXPECT_TRUE(observer.take().empty());
}

TEST_F(AudiometerTest, NotificationsFollowAttachOrderAndSkipObserversThatLeftMeanwhile)
{
    std::vector<std::string> order;
    RecordingObserver a(bits({aeOutput})), b(bits({aeOutput})), c(bits({aeOutput}));
    auto d = std::make_unique<RecordingObserver>(bits({aeOutput}));
    model.attach(&a);
    model.attach(&b);
    model.attach(d.get());
    model.attach(&c);
    a.onChanged = [&](int, AudiometerEvent) {
        order.push_back("a");
        model.detach(&b); // a panel taking over from another
    };
    b.onChanged = [&](int, AudiometerEvent) { order.push_back("b"); };
    c.onChanged = [&](int, AudiometerEvent) { order.push_back("c"); };
    d->onChanged = [&](int, AudiometerEvent) {
        order.push_back("d");
        d.reset(); // a window closing from inside the notification
    };
    model.setOutput(0, true);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "c"}));
    order.clear();
    model.setOutput(0, false);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
}

TEST_F(AudiometerTest, ObserversOutlivingTheModelAreLetGo)
{
    RecordingObserver observer(bits({aeLevel}));
    {
        Audiometer shortLived;
        shortLived.attach(&observer);
        EXPECT_EQ(observer.owner(), &shortLived);
    }
    EXPECT_EQ(observer.owner(), nullptr);
}

// Reset from a fresh model, frame by frame. Each setter re-validates and
// re-sends what depends on it, so levels and switches repeat; the link merges
// the repeated levels and frequencies before they reach the device.
TEST_F(AudiometerTest, ResetSendsThePinnedFrameSequence)
{
    model.reset();
    const Frames expected = {
        {0x2F, 0x07, 0x70},                     // outputs off, signal channel first
        {0x2F, 0x00, 0x00}, {0x2C, 0x08, 0x00}, // sine on the signal channel
        {0x24, 0x00, 0x00},                     // narrow band Q 1.4 on the masking channel
        {0x2C, 0x98, 0x00}, {0x32, 0x03, 0x00}, // air conduction 2 on channel 0
        {0x25, 0x01, 0x00},                     // frequency 0 is below the lowest: 63 Hz
        {0x30, 0x25, 0xDC},                     // 0 dB HL + 35 dB offset at 63 Hz
        {0x2F, 0x07, 0x70}, {0x30, 0x25, 0xDC}, {0x2F, 0x07, 0x70},
        {0x32, 0x33, 0x00},                     // air conduction 2 on channel 1
        {0x37, 0x01, 0x00}, {0x31, 0x21, 0xF4}, // 0 dB HL + 35 + 10 (narrow band) at 63 Hz
        {0x2F, 0x00, 0x00}, {0x31, 0x21, 0xF4}, {0x2F, 0x00, 0x00},
        {0x25, 0x0C, 0x00}, // 1000 Hz on both channels
        {0x30, 0x33, 0x88}, {0x2F, 0x07, 0x70}, {0x37, 0x0C, 0x00},
        {0x31, 0x2F, 0xA0}, {0x2F, 0x00, 0x00}, {0x30, 0x33, 0x88}, // levels 0 dB HL
        {0x31, 0x2F, 0xA0}, {0x27, 0x00, 0xFF},                     // no pre-selector, VU values 0
        {0x28, 0x00, 0x00}, {0x30, 0x33, 0x88}, {0x27, 0x00, 0xFF},
        {0x28, 0xF0, 0x00}, {0x31, 0x2F, 0xA0}, {0x3B, 0x00, 0x00}, // continuous tones
        {0x3B, 0x00, 0x00}, {0x3A, 0x00, 0x00},                     // FM off
    };
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_EQ(model.signalChannel(), 0);
    EXPECT_EQ(model.maskingChannel(), 1);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(model.transducer(ch), tdAC2);
        EXPECT_EQ(model.frequency(ch), 1000u);
        EXPECT_EQ(model.level(ch), 0);
        EXPECT_FALSE(model.output(ch));
        EXPECT_EQ(model.toneMode(ch), tmContinuous);
    }
    EXPECT_EQ(model.signalType(0), stSine);
    EXPECT_EQ(model.signalType(1), stNarrowBand14);
}

TEST_F(AudiometerTest, LevelLimitsFollowTransducerSignalAndFrequency)
{
    resetModel();
    struct Case
    {
        const char *what;
        Transducer t;
        SignalType s;
        int f;
        int min, max;
    } cases[] = {
        {"air conduction 1, 1000 Hz", tdAC1, stSine, 1000, -20, 110},
        {"air conduction 1, 125 Hz", tdAC1, stSine, 125, -20, 70},
        {"narrow band on air conduction 1", tdAC1, stNarrowBand14, 1000, -20, 100},
        {"forehead bone conduction", tdBCForehead, stSine, 1000, -20, 55},
        {"mastoid bone conduction", tdBCMastoid, stSine, 1000, -20, 70},
        {"free field frontal", tdFFFrontal, stSine, 1000, -20, 80},
        {"pre-selected source on air conduction 2", tdAC2, stPreSelect, 1000, -10, 120},
    };
    for (const Case &c : cases) {
        model.setTransducer(0, c.t);
        model.setSignalType(0, c.s);
        model.setFrequency(0, c.f);
        EXPECT_EQ(model.minLevel(0), c.min) << c.what;
        EXPECT_EQ(model.maxLevel(0), c.max) << c.what;
    }
    EXPECT_EQ(model.maxLevelFor(stSine, 9000, tdAC1), 255);
    EXPECT_EQ(model.maxLevelFor(stSine, 63, tdAC1), 255);
    EXPECT_EQ(model.maxLevelFor(stSine, 8100, tdAC1), 71); // interpolated with the 255 end
}

TEST_F(AudiometerTest, LevelsAreClampedSilentlyAndTheLowerLimitWins)
{
    resetModel();
    model.setLevel(0, 200);
    EXPECT_EQ(model.level(0), 110);
    model.setLevelLimits(-10, 90);
    model.setLevel(0, 120);
    EXPECT_EQ(model.level(0), 90);
    model.setLevel(0, -50);
    EXPECT_EQ(model.level(0), -10);
    recorder.take();
    model.setLevelLimits(50, 40);
    model.setLevel(0, 45);
    EXPECT_EQ(model.level(0), 50);
    EXPECT_EQ(recorder.take(), (Frames{{0x30, 0x20, 0x00}})); // 50 dB: 15192 - 7000
}

TEST_F(AudiometerTest, BoostRaisesTheLimitsAndIsSubtractedAtTheAttenuator)
{
    resetModel();
    model.setTransducer(0, tdAC1);
    model.setTransducer(1, tdAC1);
    model.setSignalType(1, stSine);
    recorder.take();
    model.setBoost(true);
    // One frame boosts both channels on air conduction 1: a frame per
    // channel would carry the other's plain code and end its boost, while
    // the level limit of air conduction 1 is raised for both.
    EXPECT_EQ(recorder.take().front(), (Command{0x32, 0x11, 0x00}));
    EXPECT_TRUE(model.boost());
    EXPECT_TRUE(model.boost(0));
    EXPECT_TRUE(model.boost(1));
    EXPECT_EQ(model.maxLevel(0), 130);
    EXPECT_EQ(model.maxLevel(1), 130);
    EXPECT_EQ(model.minLevel(1), 0);
    EXPECT_EQ(model.minLevel(0), 0);
    recorder.take();
    model.setLevel(1, 100);
    EXPECT_EQ(recorder.take(), (Frames{{0x31, 0x14, 0x48}})); // the attenuator value of 80 dB
    EXPECT_EQ(model.level(1), 100);

    // A transducer frame without the boost ends it on the device: the level of
    // the formerly boosted channel is sent again without the 20 dB.
    model.setTransducer(0, tdAC1);
    EXPECT_FALSE(model.boost());
    const Frames frames = recorder.take();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), (Command{0x32, 0x22, 0x00}));
    const auto last = std::find_if(frames.rbegin(), frames.rend(),
                                   [](const Command &c) { return c.code == 0x31; });
    ASSERT_NE(last, frames.rend());
    EXPECT_EQ(*last, (Command{0x31, 0x0C, 0x78})); // 100 dB at the attenuator
    EXPECT_EQ(model.level(1), 100);
    EXPECT_EQ(model.maxLevel(1), 110);
}

TEST_F(AudiometerTest, InvalidFrequencyIsRefusedBeforeAnythingIsSent)
{
    resetModel();
    model.setTransducer(0, tdAC1);
    model.setOutput(0, true);
    recorder.take();
    const struct
    {
        int f;
        const char *message;
    } cases[] = {
        {9000, "9000 is an invalid frequency for the current configuration"},
        {63, "63 is an invalid frequency for the current configuration"},
        {70000, "70000 is an invalid frequency for the current configuration"},
        {-1, "-1 is an invalid frequency for the current configuration"},
    };
    for (const auto &c : cases) {
        try {
            model.setFrequency(0, c.f);
            ADD_FAILURE() << "no error for " << c.f;
        } catch (const EAudiometer &error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_STREQ(error.className(), "EAudiometer");
        }
        EXPECT_TRUE(recorder.take().empty()) << c.f;
        EXPECT_EQ(model.frequency(0), 1000u);
        EXPECT_TRUE(model.output(0));
    }
}

TEST_F(AudiometerTest, FrequencyChangeSwitchesTheOutputAroundItAndResendsTheLevel)
{
    resetModel();
    model.setLevel(0, 40);
    model.setOutput(0, true);
    recorder.take();
    model.setFrequency(0, 250); // air conduction 2: offset 10 dB
    EXPECT_EQ(recorder.take(), (Frames{{0x2F, 0x07, 0x70},
                                       {0x25, 0x05, 0x00},
                                       {0x30, 0x20, 0x00}, // 50 dB: 15192 - 7000
                                       {0x2F, 0x07, 0xF0}}));
    EXPECT_EQ(model.level(0), 40);
}

TEST_F(AudiometerTest, FreeFrequenciesSendTheCalibrationValue)
{
    CalibrationTable table;
    table.records[2][11] = 1000; // air conduction 2, channel 0, sine 1000 Hz
    table.records[2][12] = 2000; // 1250 Hz
    setCurrentCalibrationTable(table);
    resetModel();
    model.setMode(BasicAudiometer::ModeFree);
    recorder.take();
    model.setFrequency(0, 1125);
    EXPECT_EQ(recorder.take(), (Frames{{0x21, 0x03, 0x84}, // 1125 / 1.25 = 900
                                       {0x2D, 0x05, 0xDC}, // 1500
                                       {0x30, 0x33, 0x88},
                                       {0x2F, 0x07, 0x70}}));
    EXPECT_EQ(model.frequency(0), 1125u);
    // Back to table frequencies: the nearest index (the lower one on a tie).
    model.setMode(BasicAudiometer::ModeTable);
    EXPECT_EQ(recorder.take().at(0), (Command{0x25, 12, 0x00}));
    setCurrentCalibrationTable(CalibrationTable());
}

TEST_F(AudiometerTest, FmIsStoredOnlyWithTableFrequenciesButAlwaysNotified)
{
    resetModel();
    RecordingObserver observer(bits({aeFM}));
    model.attach(&observer);
    observer.take();
    model.setFMDeviation(2);
    model.setFMRate(1);
    EXPECT_EQ(recorder.take(), (Frames{{0x3A, 0xFF, 0x00}, {0x3A, 0xFF, 0x01}}));
    EXPECT_EQ(observer.take(), (Calls{{0, 7}, {1, 7}, {0, 7}, {1, 7}}));
    model.setMode(BasicAudiometer::ModeFree); // switches FM off, keeps the rate
    EXPECT_EQ(recorder.take(), (Frames{{0x3A, 0x00, 0x01}}));
    model.setFMDeviation(1);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(model.fmDeviation(), 0);
    EXPECT_EQ(observer.take(), (Calls{{0, 7}, {1, 7}}));
}

TEST_F(AudiometerTest, PatientButtonsNotifyTheChangedChannelsAndKeepPressAndReleaseTimes)
{
    RecordingObserver observer(bits({aePatientButton}));
    model.attach(&observer);
    observer.take();

    model.statusChanged(0x80, 1);
    EXPECT_EQ(observer.take(), (Calls{{0, 9}}));
    EXPECT_TRUE(model.patientButton(0));
    const uint32_t pressed = model.pressTime();
    EXPECT_EQ(model.releaseTime(), 0u);

    model.statusChanged(0x80, 1); // unchanged: nothing
    EXPECT_TRUE(observer.take().empty());
    // Channel 0 let go while channel 1 is pressed: a bit rose, so a press.
    model.statusChanged(0x80, 2);
    EXPECT_EQ(observer.take(), (Calls{{0, 9}, {1, 9}}));
    EXPECT_EQ(model.releaseTime(), 0u);
    model.statusChanged(0x80, 3);
    EXPECT_EQ(observer.take(), (Calls{{0, 9}}));
    EXPECT_EQ(model.releaseTime(), 0u);
    // One of two let go: a release.
    model.statusChanged(0x80, 1);
    EXPECT_EQ(observer.take(), (Calls{{1, 9}}));
    const uint32_t firstRelease = model.releaseTime();
    EXPECT_NE(firstRelease, 0u);
    model.statusChanged(0x80, 3);
    observer.take();
    const uint32_t lastPress = model.pressTime();
    EXPECT_NE(lastPress, 0u);
    EXPECT_NE(pressed, 0u);

    model.statusChanged(0x80, 0);
    EXPECT_EQ(observer.take(), (Calls{{0, 9}, {1, 9}}));
    EXPECT_FALSE(model.patientButton(0));
    EXPECT_FALSE(model.patientButton(1));
    EXPECT_NE(model.releaseTime(), 0u);
    EXPECT_EQ(model.pressTime(), lastPress); // a release leaves the press time
}

TEST_F(AudiometerTest, SwapChannelsExchangesSignalsOutputsLevelsAndRoles)
{
    resetModel();
    model.setTransducer(1, tdAC1);
    model.setLevel(0, 40);
    model.setLevel(1, 20);
    model.setOutput(0, true);
    model.sendMonitor(1, true);
    model.swapChannels();
    EXPECT_EQ(model.signalChannel(), 1);
    EXPECT_EQ(model.maskingChannel(), 0);
    EXPECT_EQ(model.signalType(1), stSine);
    EXPECT_EQ(model.signalType(0), stNarrowBand14);
    EXPECT_EQ(model.transducer(1), tdAC2);
    EXPECT_EQ(model.transducer(0), tdAC1);
    EXPECT_TRUE(model.output(1));
    EXPECT_FALSE(model.output(0));
    EXPECT_EQ(model.level(1), 40);
    EXPECT_EQ(model.level(0), 20);
    EXPECT_TRUE(model.monitor(0));
    EXPECT_FALSE(model.monitor(1));
    // Asking for the signal channel it already is changes nothing.
    recorder.take();
    model.setSignalChannel(1);
    model.setMaskingChannel(0);
    EXPECT_TRUE(recorder.take().empty());
    model.setSignalChannel(0);
    EXPECT_EQ(model.signalChannel(), 0);
    EXPECT_EQ(model.level(0), 40);
}

TEST_F(AudiometerTest, SwapKeepsGoingWhenAFrequencyDoesNotFitTheOtherTransducer)
{
    resetModel();
    model.setFrequency(0, 2000);
    model.setTransducer(1, tdNone); // nothing can be presented there
    model.sendMonitor(0, true);
    model.swapChannels();
    // The signal channel now has no transducer: its new frequency is refused,
    // which ends the frequency step; the rest of the swap still happens.
    EXPECT_EQ(model.transducer(0), tdNone);
    EXPECT_EQ(model.frequency(0), 2000u);
    EXPECT_EQ(model.frequency(1), 1000u);
    EXPECT_TRUE(model.monitor(1));
    EXPECT_FALSE(model.monitor(0));
    EXPECT_EQ(model.signalChannel(), 1);
}

TEST_F(AudiometerTest, TalkOverRoutesTheMicrophoneAndRestoresTheSavedState)
{
    resetModel();
    model.setTransducer(0, tdAC1);
    model.setFrequency(0, 2000);
    model.setLevel(0, 35);
    model.setLevel(1, 15);
    model.setOutput(0, true);
    model.setToneMode(0, tmPulse11);
    AudiometerState before;
    model.saveState(before);

    model.setTalkOverLevel(50);
    AudiometerState kept;
    model.setTalkOver(true, kept);
    EXPECT_TRUE(model.talkOver());
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(model.signalType(ch), stPreSelect);
        EXPECT_EQ(model.preselector(ch), psMicrophone);
        EXPECT_EQ(model.level(ch), 50);
        EXPECT_TRUE(model.output(ch));
        EXPECT_EQ(model.toneMode(ch), tmContinuous);
    }
    model.setTalkOverLevel(60);
    EXPECT_EQ(model.level(0), 60);

    model.setTalkOver(false, kept);
    EXPECT_FALSE(model.talkOver());
    AudiometerState after;
    model.saveState(after);
    EXPECT_EQ(after.level, before.level);
    EXPECT_EQ(after.frequency, before.frequency);
    EXPECT_EQ(after.transducer, before.transducer);
    EXPECT_EQ(after.output, before.output);
    EXPECT_EQ(after.signalType, before.signalType);
    EXPECT_EQ(after.preselector, before.preselector);
    EXPECT_EQ(after.toneMode, before.toneMode);
}

// The balance test alternates the ears with global tone mode 1; talking over
// switches both channels to continuous tones, and ending it brings the
// alternation back rather than both ears sounding together.
TEST_F(AudiometerTest, TalkOverKeepsTheAlternatingTones)
{
    resetModel();
    model.setOutput(0, true);
    model.setOutput(1, true);
    model.setToneMode(1, tmGlobal1);
    ASSERT_EQ(model.toneMode(0), tmGlobal1);
    AudiometerState kept;
    model.setTalkOver(true, kept);
    EXPECT_EQ(model.toneMode(0), tmContinuous);
    EXPECT_EQ(model.toneMode(1), tmContinuous);
    recorder.take();
    model.setTalkOver(false, kept);
    EXPECT_EQ(model.toneMode(0), tmGlobal1);
    EXPECT_EQ(model.toneMode(1), tmGlobal1);
    EXPECT_TRUE(model.output(0));
    EXPECT_TRUE(model.output(1));
    const Frames frames = recorder.take();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), globalToneModeCommand(tmGlobal1));
}

TEST_F(AudiometerTest, RestoreStateMixesOnlyTheSavedChannel)
{
    resetModel();
    model.setMixed(1, true);
    AudiometerState state;
    model.saveState(state);
    model.setMixed(1, false);
    EXPECT_FALSE(model.mixed(1));
    recorder.take();
    model.restoreState(state);
    EXPECT_TRUE(model.mixed(1));
    EXPECT_FALSE(model.mixed(0));
    int transducerFrames = 0, mixingFrames = 0;
    for (const Command &c : recorder.take()) {
        transducerFrames += c.code == 0x32;
        mixingFrames += c.code == 0x36;
    }
    EXPECT_EQ(transducerFrames, 2); // the two transducers, not a third for "no mixing"
    EXPECT_EQ(mixingFrames, 2);     // the mixing frame goes out twice
}

TEST_F(AudiometerTest, VuTableValuesGoToTheChannelsUsingThatSource)
{
    resetModel();
    model.setPreselector(1, psCDLeft);
    recorder.take();
    model.setVUTable(psCDLeft, 0x0123'0456);
    model.setVUTable(psCDRight, 0x0789'0ABC);
    EXPECT_EQ(recorder.take(), (Frames{{0x28, 0xF1, 0x23}}));
    model.setPreselector(0, psCDRight);
    const Frames frames = recorder.take();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Command{0x27, 0xFB, 0xFF}));
    EXPECT_EQ(frames[1], (Command{0x28, 0x0A, 0xBC}));
}

TEST_F(AudiometerTest, PreSelectedSourceOnBoneConductionSwitchesTheNoiseFlag)
{
    resetModel();
    model.setSignalType(1, stPreSelect);
    recorder.take();
    model.setTransducer(1, tdBCMastoid);
    const Frames frames = recorder.take();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Command{0x32, 0x63, 0xF0})); // 0x03 on channel 0, 0xF6 on channel 1
    EXPECT_EQ(frames[1], (Command{0x2A, 0x80, 0xFF}));
    model.setTransducer(1, tdFFLateral);
    EXPECT_EQ(recorder.take().at(1), (Command{0x2A, 0x00, 0xFF}));
    model.setSignalType(1, stSine);
    recorder.take();
    model.setTransducer(1, tdBCForehead); // only with a pre-selected source
    for (const Command &c : recorder.take())
        EXPECT_NE(c.code, 0x2A);
}

TEST_F(AudiometerTest, IncrementPassesStepPlusOne)
{
    model.increment(2, 25);
    EXPECT_EQ(recorder.take(), (Frames{{0x35, 0x03, 25}}));
}

// The sweep raises the signal level by the rate every 100 ms in its own
// thread; with the masking option the masking level follows 30 dB below.
TEST_F(AudiometerTest, SweepStepsInItsOwnThreadAndStopsJoined)
{
    resetModel();
    model.setLevel(0, 20);
    model.setSweepRate(0.5);
    model.setSweepOptions(Audiometer::kMaskingFollowsSignal);

    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> signalLevels;
    double signalExact = 0, maskingExact = 0;
    bool finished = false;
    RecordingObserver observer(bits({aeLevel, aeSweepState, aeSweepStep}));
    model.attach(&observer);
    observer.take();
    observer.onChanged = [&](int, AudiometerEvent kind) {
        if (kind != aeSweepStep)
            return;
        std::lock_guard lock(mutex);
        if (finished)
            return;
        signalLevels.push_back(model.level(0));
        if (model.sweepStep() == 10) {
            signalExact = model.levelExact(0);
            maskingExact = model.levelExact(1);
            finished = true;
            done.notify_all();
        }
    };
    model.setSweepState(1);
    EXPECT_EQ(model.sweepState(), 1);
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    }
    model.setSweepState(0);
    observer.onChanged = nullptr;

    EXPECT_EQ(signalExact, 25.0);
    EXPECT_EQ(maskingExact, -5.0);
    // Levels are the exact ones rounded half to even: 20.5 -> 20, 21.5 -> 22.
    EXPECT_EQ(signalLevels, (std::vector<int>{20, 21, 22, 22, 22, 23, 24, 24, 24, 25}));
    EXPECT_EQ(model.sweepStep(), 0);
    EXPECT_EQ(model.sweepState(), 0);

    const auto threads = observer.threads();
    const Calls calls = observer.take();
    ASSERT_EQ(threads.size(), calls.size());
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), (std::pair<int, int>{0, aeSweepState}));
    EXPECT_EQ(calls.back(), (std::pair<int, int>{0, aeSweepState}));
    EXPECT_EQ(threads.front(), std::this_thread::get_id());
    EXPECT_EQ(threads.back(), std::this_thread::get_id());
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
        EXPECT_TRUE(calls[i].second == aeLevel || calls[i].second == aeSweepStep);
        EXPECT_NE(threads[i], std::this_thread::get_id()) << "call " << i;
    }
    // Stopped and joined: nothing arrives any more.
    const int step = model.sweepStep();
    model.setLevel(0, 10);
    EXPECT_EQ(model.sweepStep(), step);
    EXPECT_EQ(observer.take(), (Calls{{0, aeLevel}}));
}

// Whoever starts or resumes a sweep sees its step before the next one runs:
// the first step comes one interval later.
TEST_F(AudiometerTest, FirstSweepStepComesAnIntervalAfterStartAndResume)
{
    resetModel();
    model.setSweepRate(0.5);
    model.setSweepInterval(std::chrono::milliseconds(60'000));
    model.setSweepState(1);
    EXPECT_EQ(model.sweepStep(), 0);
    model.setSweepState(2);
    model.setSweepStep(4);
    model.setSweepState(1);
    EXPECT_EQ(model.sweepStep(), 4);
    EXPECT_EQ(model.levelExact(0), 0.0);
    model.setSweepState(0);

    // With a short interval the steps do come.
    model.setSweepInterval(std::chrono::milliseconds(5));
    std::mutex mutex;
    std::condition_variable done;
    int steps = 0;
    RecordingObserver observer(bits({aeSweepStep}));
    observer.onChanged = [&](int, AudiometerEvent kind) {
        std::lock_guard lock(mutex);
        if (kind == aeSweepStep && ++steps >= 3)
            done.notify_all();
    };
    model.attach(&observer);
    model.setSweepState(1);
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return steps >= 3; });
    }
    model.setSweepState(0);
    observer.onChanged = nullptr;
}

TEST_F(AudiometerTest, PausedSweepKeepsItsStepAndLeavingRemoteOperationStopsIt)
{
    resetModel();
    model.setSweepRate(0.25);
    model.setSweepState(2); // created paused: no step runs
    EXPECT_EQ(model.sweepState(), 2);
    model.setSweepStep(7);
    EXPECT_EQ(model.sweepStep(), 7);
    EXPECT_EQ(model.levelExact(0), 0.0);
    model.setMode(BasicAudiometer::ModeOff);
    EXPECT_EQ(model.sweepState(), 0);
    EXPECT_EQ(model.sweepStep(), 0);
}

// What an observer does from inside a notification of the sweep's own
// thread, and the sweep state it leaves.
struct SelfStopCase
{
    const char *name;
    AudiometerEvent stopOn; // the notification that stops the sweep
    enum Action { Stop, StopAndRestart, LeaveRemoteOperation } action;
    int stateAfter;
};

class SweepSelfStop : public AudiometerTest, public ::testing::WithParamInterface<SelfStopCase>
{
};

// A Bekesy window may stop the sweep from a sweep notification (the patient
// let go at the end of a run); the thread that runs the notification is the
// sweep's own and cannot join itself. It ends after the step, the next call
// from the main thread joins it, and no step runs after the stop.
TEST_P(SweepSelfStop, EndsTheSweepFromItsOwnThread)
{
    const SelfStopCase c = GetParam();
    resetModel();
    model.setSweepRate(0.5);
    model.setSweepOptions(Audiometer::kMaskingFollowsSignal);

    std::mutex mutex;
    std::condition_variable done;
    bool stopped = false;
    std::thread::id stoppedIn;
    int stepsAtStop = -1;
    std::atomic<int> steps{0};
    RecordingObserver observer(bits({aeLevel, aeSweepStep}));
    model.attach(&observer);
    observer.take();
    observer.onChanged = [&](int channel, AudiometerEvent kind) {
        if (kind == aeSweepStep)
            ++steps;
        if (kind != c.stopOn || channel != model.signalChannel() || model.sweepStep() < 3)
            return;
        {
            std::lock_guard lock(mutex);
            if (stopped)
                return;
        }
        switch (c.action) {
        case SelfStopCase::Stop:
            model.setSweepState(0);
            break;
        case SelfStopCase::StopAndRestart:
            model.setSweepState(0);
            model.setSweepRate(0);
            model.setSweepState(1);
            break;
        case SelfStopCase::LeaveRemoteOperation:
            model.setMode(BasicAudiometer::ModeOff);
            break;
        }
        std::lock_guard lock(mutex);
        stopped = true;
        stoppedIn = std::this_thread::get_id();
        stepsAtStop = steps;
        done.notify_all();
    };
    model.setSweepState(1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return stopped; }));
    }
    EXPECT_NE(stoppedIn, std::this_thread::get_id());
    EXPECT_EQ(model.sweepState(), c.stateAfter);
    if (c.action != SelfStopCase::StopAndRestart) {
        // The rest of the step was left out: the counter stays at 0.
        EXPECT_EQ(model.sweepStep(), 0);
        const double level = model.levelExact(0);
        model.setSweepState(0); // joins the ended thread
        EXPECT_EQ(steps.load(), stepsAtStop);
        EXPECT_EQ(model.levelExact(0), level);
    } else {
        // The new sweep runs with rate 0: steps without level changes.
        const int after = steps;
        EXPECT_TRUE(test::waitUntil([&] { return steps >= after + 2; }, 10000, test::Events::Hold));
        model.setSweepState(0);
    }
    observer.onChanged = nullptr;
    EXPECT_EQ(model.sweepState(), 0);
    EXPECT_EQ(model.sweepStep(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepSelfStop,
    ::testing::Values(SelfStopCase{"OnTheStepNotice", aeSweepStep, SelfStopCase::Stop, 0},
                      SelfStopCase{"OnTheLevelNoticeMidStep", aeLevel, SelfStopCase::Stop, 0},
                      SelfStopCase{"StopAndStartAnew", aeSweepStep, SelfStopCase::StopAndRestart,
                                   1},
                      SelfStopCase{"LeavingRemoteOperation", aeSweepStep,
                                   SelfStopCase::LeaveRemoteOperation, 0}),
    [](const ::testing::TestParamInfo<SelfStopCase> &info) { return info.param.name; });

// Destroying the model right after an observer stopped the sweep from its
// thread joins that thread too.
TEST(AudiometerSweep, ModelGoesRightAfterASelfStop)
{
    setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
    std::atomic<bool> stopped{false};
    RecordingObserver observer(bits({aeSweepStep}));
    {
        Audiometer model;
        model.setPort(QString());
        model.setMode(BasicAudiometer::ModeTable);
        model.attach(&observer);
        observer.onChanged = [&](int, AudiometerEvent kind) {
            if (kind == aeSweepStep && !stopped) {
                stopped = true;
                model.setSweepState(0);
            }
        };
        model.setSweepRate(0.5);
        model.setSweepState(1);
        ASSERT_TRUE(test::waitUntil([&] { return stopped.load(); }, 10000, test::Events::Hold));
    }
    EXPECT_EQ(observer.owner(), nullptr);
}

} // namespace
} // namespace lyr
