// The simulated audiometer with its patient, driven frame by frame on a
// clock of the test's own: the status byte the workstation would read, the
// state log, and the levels as the device's memory makes them.

#include "SimDevice.h"

#include "MemoryImage.h"
#include "StateLog.h"
#include "link/AudiometerCommands.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lyr::sim {
namespace {

constexpr int64_t kMs = 1000;

// The device with the demo patient (reaction time 250 ms) and a clock the
// test moves.
class SimDeviceTest : public ::testing::Test
{
protected:
    explicit SimDeviceTest(const MemoryImage &memory = MemoryImage::factoryDefault(),
                           std::optional<PatientProfile> patient = PatientProfile::demo())
        : device(memory, std::move(patient), [this] { return now; })
    {}

    QJsonObject send(const Command &c) { return device.onCommand(c.code, c.hi, c.lo); }
    void send(const std::optional<Command> &c)
    {
        ASSERT_TRUE(c);
        send(*c);
    }
    uint8_t statusAt(int64_t ms)
    {
        now = ms * kMs;
        return device.statusByte();
    }
    // Both channels on air conduction 2 at 1000 Hz: a sine on channel 0 and a
    // narrow band on channel 1, or the other way round.
    void setUp(bool sineOnChannel0 = true)
    {
        send(transducerCommand(transducerCode(tdAC2), transducerCode(tdAC2)));
        send(sineOnChannel0 ? signalTypeCommand(stSine, stNarrowBand14)
                            : signalTypeCommand(stNarrowBand14, stSine));
        send(sineIndexCommand(12));
        send(noiseIndexCommand(12));
    }

    int64_t now = 0;
    SimDevice device;
};

TEST_F(SimDeviceTest, PatientAnswersTheRightEarAReactionTimeAfterTheTone)
{
    setUp();
    send(attenuatorCommand(0, 15)); // air conduction 2 at 1000 Hz: offset 0, 15 dB HL
    now = 1000 * kMs;
    send(outputCommand(0, true));
    EXPECT_EQ(statusAt(1249), 0);
    EXPECT_EQ(statusAt(1250), 1);
    EXPECT_EQ(statusAt(1999), 1); // held while the tone sounds
    now = 2000 * kMs;
    send(outputCommand(0, false));
    EXPECT_EQ(statusAt(2249), 1);
    EXPECT_EQ(statusAt(2250), 0);

    send(attenuatorCommand(0, 14)); // 1 dB below the threshold
    now = 3000 * kMs;
    send(outputCommand(0, true));
    for (int ms = 3000; ms <= 5000; ms += 50)
        EXPECT_EQ(statusAt(ms), 0) << ms;
}

// Increments of each size on a continuous tone at 1000 Hz, 20 dB above the
// threshold of the ear: the demo's left ear has a cochlear loss of 50 dB and
// notices 1 dB, the right ear (15 dB) needs 2.5 dB and more.
TEST_F(SimDeviceTest, IncrementsAreAnsweredByTheEarThatNoticesThem)
{
    struct Case
    {
        int channel;
        int step; // 5: 1 dB, 8: 2 dB, 9: 3 dB, 11: 5 dB
        bool answered;
    };
    const Case cases[] = {{1, 5, true},  {1, 0, false}, {0, 5, false},
                          {0, 8, false}, {0, 9, true},  {0, 11, true}};
    int64_t t = 0;
    for (const Case &c : cases) {
        setUp(c.channel == 0);
        send(attenuatorCommand(c.channel, c.channel == 0 ? 35 : 70));
        send(transducerCommand(transducerCode(tdAC2), transducerCode(tdAC2)));
        now = t * kMs;
        send(outputCommand(c.channel, true));
        const uint8_t bit = uint8_t(1 << c.channel);
        EXPECT_EQ(statusAt(t + 300) & bit, bit) << "the tone itself, before any increment";
        now = (t + 1000) * kMs;
        send(incrementCommand(uint8_t(c.step + 1), 25));
        EXPECT_EQ(statusAt(t + 1100) & bit, 0) << "let go when the increments begin";
        // Pressed a reaction time after the increment, held 300 ms.
        EXPECT_EQ(statusAt(t + 1249) & bit, 0);
        EXPECT_EQ(statusAt(t + 1250) & bit, c.answered ? bit : 0) << c.channel << " " << c.step;
        EXPECT_EQ(statusAt(t + 1549) & bit, c.answered ? bit : 0);
        EXPECT_EQ(statusAt(t + 1550) & bit, 0);
        // The continuous tone is not answered while increments are listened for.
        EXPECT_EQ(statusAt(t + 4000) & bit, 0);
        now = (t + 4000) * kMs;
        send(outputCommand(c.channel, false));
        EXPECT_EQ(statusAt(t + 5000), 0);
        t += 6000;
    }
}

TEST_F(SimDeviceTest, ToneAnsweredAgainAfterTheIncrementsEnded)
{
    setUp();
    send(attenuatorCommand(0, 35));
    send(outputCommand(0, true));
    now = 1000 * kMs;
    send(incrementCommand(12, 25));
    now = 2000 * kMs;
    send(outputCommand(0, false));
    EXPECT_EQ(statusAt(3000), 0);
    send(outputCommand(0, true));
    EXPECT_EQ(statusAt(3250), 1);
}

TEST_F(SimDeviceTest, PatientAnswersTheLeftEarOnTheButtonOfChannelOne)
{
    setUp(false);
    send(attenuatorCommand(1, 50));
    send(outputCommand(1, true));
    EXPECT_EQ(statusAt(250), 2);
    send(attenuatorCommand(1, 45));
    EXPECT_EQ(statusAt(499), 2);
    EXPECT_EQ(statusAt(500), 0);
}

TEST_F(SimDeviceTest, PulsedToneIsAnsweredPulseByPulse)
{
    setUp();
    send(attenuatorCommand(0, 40));
    send(outputCommand(0, true));
    send(channelToneModeCommand(true, tmPulse11, false, 0)); // 2 Hz: 250 ms on, 250 off
    std::vector<int> rises, falls;
    uint8_t last = 0;
    for (int ms = 0; ms <= 2000; ++ms) {
        const uint8_t s = statusAt(ms);
        if (s != last)
            (s ? rises : falls).push_back(ms);
        last = s;
    }
    EXPECT_EQ(rises, (std::vector<int>{250, 750, 1250, 1750}));
    EXPECT_EQ(falls, (std::vector<int>{500, 1000, 1500, 2000}));
}

TEST_F(SimDeviceTest, AlternatingGlobalModeIsAnsweredOnBothButtonsInTurn)
{
    send(transducerCommand(transducerCode(tdAC2), transducerCode(tdAC2)));
    send(signalTypeCommand(stSine, stSine));
    send(sineIndexCommand(12));
    send(attenuatorCommand(0, 60));
    send(attenuatorCommand(1, 60));
    send(outputCommand(0, true));
    send(outputCommand(1, true));
    send(globalToneModeCommand(tmGlobal1));
    EXPECT_EQ(statusAt(250), 1);
    EXPECT_EQ(statusAt(749), 1);
    EXPECT_EQ(statusAt(750), 2);
    EXPECT_EQ(statusAt(1250), 1);
}

TEST_F(SimDeviceTest, ToneAbove8kHzNeedsTheHighFrequencyPath)
{
    setUp();
    send(sineIndexCommand(26)); // 10000 Hz: right threshold 45, offset 20 on air conduction 2
    send(attenuatorCommand(0, 80));
    send(outputCommand(0, true));
    EXPECT_EQ(device.decoder().state().hearingLevel(0, device.decoder().tables()), 60);
    EXPECT_EQ(statusAt(1000), 0);
    send(highFrequencyCommand(0, true));
    EXPECT_EQ(statusAt(1249), 0);
    EXPECT_EQ(statusAt(1250), 1);
}

TEST_F(SimDeviceTest, MaskingNoiseThatCrossesToTheTestEarHidesTheTone)
{
    setUp(false); // the tone on channel 1, the left ear (50 dB HL)
    send(attenuatorCommand(1, 60));
    send(outputCommand(1, true));
    EXPECT_EQ(statusAt(250), 2);
    // A narrow band of 100 dB effective in the right ear (110 at the
    // attenuator, 10 dB offset of the band) reaches the left cochlea at 60 dB
    // and raises its threshold to 65.
    send(attenuatorCommand(0, 110));
    send(outputCommand(0, true));
    EXPECT_EQ(statusAt(499), 2);
    EXPECT_EQ(statusAt(500), 0);
}

TEST_F(SimDeviceTest, ButtonsHeldFromOutsideAddToThePatients)
{
    setUp();
    device.setStatusByte(2);
    send(attenuatorCommand(0, 30));
    send(outputCommand(0, true));
    EXPECT_EQ(statusAt(100), 2);
    EXPECT_EQ(statusAt(250), 3);
    EXPECT_EQ(device.manualStatus(), 2);
    EXPECT_EQ(device.patientButtons(), 1);
}

TEST_F(SimDeviceTest, PatientCanStopAndResumeListening)
{
    setUp();
    send(attenuatorCommand(0, 30));
    send(outputCommand(0, true));
    EXPECT_EQ(statusAt(250), 1);
    now = 300 * kMs;
    EXPECT_TRUE(device.controlLine(QStringLiteral("patient off")));
    EXPECT_EQ(statusAt(549), 1);
    EXPECT_EQ(statusAt(550), 0);
    EXPECT_EQ(statusAt(2000), 0);
    EXPECT_TRUE(device.controlLine(QStringLiteral("patient on")));
    EXPECT_EQ(statusAt(2250), 1);
    EXPECT_FALSE(device.controlLine(QStringLiteral("patient dance")));
}

TEST_F(SimDeviceTest, FrameLogFieldsListTheChanges)
{
    const QJsonObject output = send(outputCommand(1, true));
    EXPECT_EQ(output[QStringLiteral("changes")].toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("channel"), 1},
                                      {QStringLiteral("field"), QStringLiteral("output")},
                                      {QStringLiteral("value"), true}}}));
    EXPECT_FALSE(output.contains(QStringLiteral("unknown")));
    const QJsonObject unknown = device.onCommand(0x22, 1, 2);
    EXPECT_TRUE(unknown[QStringLiteral("unknown")].toBool());
    EXPECT_FALSE(unknown.contains(QStringLiteral("changes")));
    // The end of remote operation keeps the fields the link has always logged.
    device.onRemoteStart();
    const QJsonObject end = send(endRemoteCommand());
    EXPECT_EQ(end[QStringLiteral("remote")], false);
    EXPECT_EQ(end[QStringLiteral("changes")].toArray().size(), 1);
}

QList<QJsonObject> readLines(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QJsonObject> lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

TEST_F(SimDeviceTest, StateLogHasThePowerOnStateThenEveryChange)
{
    QTemporaryDir dir;
    StateLog log;
    QString error;
    ASSERT_TRUE(log.open(dir.filePath(QStringLiteral("state.jsonl")), &error));
    now = 5 * kMs;
    device.setStateLog(&log);
    setUp();
    now = 10 * kMs;
    send(attenuatorCommand(0, 30));
    send(outputCommand(0, true));
    statusAt(260);

    const QList<QJsonObject> lines = readLines(dir.filePath(QStringLiteral("state.jsonl")));
    // The power-on state: every field of both channels, the shared ones and
    // both buttons up.
    const int powerOn = 2 * 19 + 8 + 2;
    ASSERT_GT(lines.size(), powerOn);
    for (int i = 0; i < powerOn; ++i) {
        EXPECT_EQ(lines[i][QStringLiteral("t_us")].toInt(), 5000);
        EXPECT_FALSE(lines[i].contains(QStringLiteral("code")));
    }
    EXPECT_EQ(lines[0], (QJsonObject{{QStringLiteral("t_us"), 5000},
                                     {QStringLiteral("channel"), 0},
                                     {QStringLiteral("field"), QStringLiteral("transducerCode")},
                                     {QStringLiteral("value"), 0}}));
    const auto find = [&lines](const QString &field, const QJsonValue &value) {
        for (const QJsonObject &l : lines) {
            if (l[QStringLiteral("field")] == field && l[QStringLiteral("value")] == value &&
                !l.contains(QStringLiteral("reason")) == (field != QLatin1String("patientButton")))
                return l;
        }
        return QJsonObject();
    };
    EXPECT_EQ(find(QStringLiteral("level"), 30),
              (QJsonObject{{QStringLiteral("t_us"), 10000},
                           {QStringLiteral("channel"), 0},
                           {QStringLiteral("field"), QStringLiteral("level")},
                           {QStringLiteral("value"), 30},
                           {QStringLiteral("code"), 0x30}}));
    EXPECT_EQ(find(QStringLiteral("narrowBandQ"), 1.4)[QStringLiteral("channel")], QJsonValue());
    EXPECT_EQ(find(QStringLiteral("patientButton"), true),
              (QJsonObject{{QStringLiteral("t_us"), 260000},
                           {QStringLiteral("channel"), 0},
                           {QStringLiteral("field"), QStringLiteral("patientButton")},
                           {QStringLiteral("value"), true},
                           {QStringLiteral("reason"), QStringLiteral("heard")}}));
}

// Nobody in the booth: only the buttons held from outside count.
class EmptyBoothTest : public SimDeviceTest
{
protected:
    EmptyBoothTest()
        : SimDeviceTest(MemoryImage::factoryDefault(), std::nullopt)
    {}
};

TEST_F(EmptyBoothTest, NobodyPresses)
{
    setUp();
    send(attenuatorCommand(0, 100));
    send(outputCommand(0, true));
    EXPECT_EQ(statusAt(1000), 0);
    device.setStatusByte(1);
    EXPECT_EQ(statusAt(1100), 1);
}

// A device whose memory gives air conduction 2 an offset of 10 dB at 1000 Hz.
MemoryImage memoryWithAir2Offset10()
{
    MemoryImage memory = MemoryImage::factoryDefault();
    memory.setByte(0x113C + 11, 10); // row 1, column 12
    return memory;
}

class OtherOffsetsTest : public SimDeviceTest
{
protected:
    OtherOffsetsTest()
        : SimDeviceTest(memoryWithAir2Offset10())
    {}
};

TEST_F(OtherOffsetsTest, LevelsFollowTheOffsetsInTheDeviceMemory)
{
    setUp();
    send(attenuatorCommand(0, 15)); // only 5 dB HL on this device
    send(outputCommand(0, true));
    EXPECT_EQ(device.decoder().state().hearingLevel(0, device.decoder().tables()), 5);
    EXPECT_EQ(statusAt(1000), 0);
    send(attenuatorCommand(0, 25));
    EXPECT_EQ(statusAt(1249), 0);
    EXPECT_EQ(statusAt(1250), 1);
}

} // namespace
} // namespace lyr::sim
