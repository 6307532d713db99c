// The virtual patient's loudness: recruitment of a cochlear loss, the mere
// attenuation of a conductive one, the just-noticeable difference, and the
// answer to "louder" through the device.

#include "Loudness.h"

#include "MemoryImage.h"
#include "SimDevice.h"
#include "link/AudiometerCommands.h"

#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace lyr::sim {
namespace {

// Right ear normal, left ear with a 50 dB loss at 1 kHz, either cochlear
// (sensorineural) or in the middle ear (conductive).
PatientProfile patient(bool conductiveLeft)
{
    PatientProfile p;
    p.ears[0].air = ThresholdCurve({{1000, 0}});
    p.ears[1].air = ThresholdCurve({{1000, 50}});
    if (conductiveLeft)
        p.ears[1].bone = ThresholdCurve({{1000, 0}});
    return p;
}

TEST(Loudness, CochlearLossRecruitsConductiveLossOnlyAttenuates)
{
    struct Case
    {
        bool conductive;
        double level;
        double equivalent; // -1: not heard
    };
    const Case cases[] = {
        // Recruitment: 0 at the threshold of 50, complete at 100 dB.
        {false, 49, -1},
        {false, 50, 0},
        {false, 60, 20},
        {false, 75, 50},
        {false, 100, 100},
        {false, 110, 110},
        // Conductive: the loss is subtracted at every level.
        {true, 49, -1},
        {true, 50, 0},
        {true, 75, 25},
        {true, 100, 50},
    };
    for (const Case &c : cases) {
        const Loudness loudness(patient(c.conductive));
        const double e = loudness.equivalentLevel(1, 1000, c.level);
        if (c.equivalent < 0)
            EXPECT_TRUE(std::isinf(e)) << c.conductive << " " << c.level;
        else
            EXPECT_DOUBLE_EQ(e, c.equivalent) << c.conductive << " " << c.level;
    }
    // The normal ear: its level.
    EXPECT_DOUBLE_EQ(Loudness(patient(false)).equivalentLevel(0, 1000, 40), 40);
    // Without recruitment a cochlear loss only attenuates too.
    PatientProfile flat = patient(false);
    flat.recruitment = false;
    EXPECT_DOUBLE_EQ(Loudness(flat).equivalentLevel(1, 1000, 75), 25);
}

TEST(Loudness, AnswersTheLouderEarBeyondTheJustNoticeableDifference)
{
    const Loudness loudness(patient(false));
    using A = Loudness::Answer;
    struct Case
    {
        double right, left;
        A answer;
    };
    const Case cases[] = {
        {50, 75, A::Equal},                                            // 50 against 50
        {52, 75, A::Equal},                                            // within 2 dB
        {53, 75, A::Right},  {47, 75, A::Left},    {20, 60, A::Equal}, // 20 against 20: recruitment
        {10, 45, A::Right}, // the left tone is not heard at all
        {-20, 45, A::Equal}, {100, 100, A::Equal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loudness.louder(1000, c.right, c.left), c.answer) << c.right << " " << c.left;
}

// "louder" compares what the two channels present, whatever the phase of the
// alternating tones; a channel that is switched off is not heard.
TEST(Loudness, TheDeviceAnswersForTheChannelsItPresents)
{
    int64_t now = 0;
    SimDevice device(MemoryImage::factoryDefault(), patient(false), [&] { return now; });
    auto send = [&](const std::optional<Command> &c) {
        ASSERT_TRUE(c);
        device.onCommand(c->code, c->hi, c->lo);
    };
    send(transducerCommand(transducerCode(tdAC2), transducerCode(tdAC2)));
    send(signalTypeCommand(stSine, stSine));
    send(sineIndexCommand(12)); // 1000 Hz on both
    send(attenuatorCommand(0, 20));
    send(attenuatorCommand(1, 60));
    send(outputCommand(0, true));
    send(outputCommand(1, true));
    send(globalToneModeCommand(tmGlobal1));
    auto ask = [&](const QString &line) {
        QJsonObject answer;
        EXPECT_TRUE(device.controlLine(line, &answer)) << line.toStdString();
        return answer;
    };
    for (int64_t ms : {0, 250, 750}) { // channel 0's pulse, then channel 1's
        now = ms * 1000;
        const QJsonObject a = ask(QStringLiteral("louder"));
        EXPECT_EQ(a.value(QStringLiteral("answer")).toString(), QStringLiteral("equal")) << ms;
        EXPECT_DOUBLE_EQ(a.value(QStringLiteral("right")).toDouble(), 20);
        EXPECT_DOUBLE_EQ(a.value(QStringLiteral("left")).toDouble(), 20);
    }
    send(attenuatorCommand(1, 70));
    EXPECT_EQ(ask(QStringLiteral("louder")).value(QStringLiteral("answer")).toString(),
              QStringLiteral("left"));
    send(outputCommand(1, false));
    const QJsonObject off = ask(QStringLiteral("louder"));
    EXPECT_EQ(off.value(QStringLiteral("answer")).toString(), QStringLiteral("right"));
    EXPECT_TRUE(off.value(QStringLiteral("left")).isNull());

    const QJsonObject given = ask(QStringLiteral("louder 1000 30 60"));
    EXPECT_EQ(given.value(QStringLiteral("answer")).toString(), QStringLiteral("right"));
    EXPECT_DOUBLE_EQ(given.value(QStringLiteral("left")).toDouble(), 20);
    EXPECT_FALSE(device.controlLine(QStringLiteral("louder 1000 30")));
    EXPECT_FALSE(device.controlLine(QStringLiteral("louder x 30 60")));
}

} // namespace
} // namespace lyr::sim
