// The virtual listener: how many words the patient repeats of the speech the
// audiometer presents, in quiet and against noise, on each ear; its profile
// fields; and the fifo query against the running simulator.

#include "SpeechListener.h"

#include "EventWait.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <gtest/gtest.h>

namespace lyr::sim {
namespace {

Presentation sound(SignalKind kind, double level, Route route, int side)
{
    // A sounding presentation of one kind, level in dB HL, route and side. Side 0 is the right ear
    // and 1 the left, as the cases below use them.
    Presentation p;
    p.sounding = true;
    p.kind = kind;
    p.hearingLevel = level;
    p.route = route;
    p.side = side;
    return p;
}

// A listener with known speech hearing: right SRT 20, left 50, SNR -6 and
// slope 5 on both.
PatientProfile listener()
{
    // The demo patient provides the tone thresholds. Marking both ears as given keeps
    // derivedSpeechHearing from replacing these values.
    PatientProfile p = PatientProfile::demo();
    p.speech.ears = {SpeechHearing{20, -6, 5}, SpeechHearing{50, -6, 5}};
    p.speech.given = {true, true};
    return p;
}

// A device state with only the two channels' preselectors set.
DeviceState withSources(int source0, int source1)
{
    DeviceState state;
    state.channels[0].preselector = source0;
    state.channels[1].preselector = source1;
    return state;
}

TEST(SpeechListener, ChanceIsALogisticWithTheSlopeAtItsMiddle)
{
    // The values fit 1/(1 + exp(−4·slope/100·x)), a logistic whose gradient at x = 0 is slope
    // percent per dB. With slope 5 and x = 20 the exponent is −4, giving 0.982.
    EXPECT_DOUBLE_EQ(SpeechListener::chance(0, 5), 0.5);
    // Around the middle it grows by the slope per dB.
    EXPECT_NEAR(SpeechListener::chance(0.5, 5) - SpeechListener::chance(-0.5, 5), 0.05, 0.001);
    EXPECT_NEAR(SpeechListener::chance(20, 5), 0.982, 0.001);
    EXPECT_NEAR(SpeechListener::chance(-20, 5), 0.018, 0.001);
    // An inaudible signal at minus infinity gives exactly 0, not a tiny positive chance.
    EXPECT_EQ(SpeechListener::chance(-std::numeric_limits<double>::infinity(), 5), 0);
}

TEST(SpeechListener, WhatTheEarsUnderstand)
{
    struct Case
    {
        const char *what;
        Presentation channel0, channel1;
        DeviceState state;
        int source;
        double probability;
        int ear;
    };
    const Presentation off;
    // Worked numbers for the cases. Left 70 is 20 dB above the left SRT of 50, so 0.2·20 = 4 in
    // the exponent. Speech 60 against noise 60 is 6 dB above the SNR of −6, giving 1.2. Speech
    // from source 1 at 60 against 66 sits exactly at −6, giving 0.5. Asking for source 2 turns
    // this around to +6, which is 12 dB above −6 and gives 2.4. Tones and masking noise give
    // probability 0 and ear −1.
    const Case cases[] = {
        {"speech at the right ear's SRT", sound(SignalKind::Other, 20, Route::Circumaural, 0), off,
         withSources(1, 0), -1, 0.5, 0},
        {"10 dB above it", sound(SignalKind::Other, 30, Route::Circumaural, 0), off,
         withSources(1, 0), -1, 1 / (1 + std::exp(-2.0)), 0},
        {"the left ear at its own SRT; the right hears it 40 dB softer", off,
         sound(SignalKind::Other, 50, Route::Circumaural, 1), withSources(0, 2), -1, 0.5, 1},
        {"loud enough on the left for the right ear to hear it across the skull", off,
         sound(SignalKind::Other, 70, Route::Circumaural, 1), withSources(0, 2), -1,
         1 / (1 + std::exp(-4.0)), 1},
        {"masking noise on the right silences what crosses over", off,
         sound(SignalKind::Other, 70, Route::Circumaural, 1), withSources(7, 2), -1,
         1 / (1 + std::exp(-4.0)), 1},
        {"noise at the speech ear: the signal-to-noise ratio rules",
         sound(SignalKind::Other, 60, Route::FreeField, 0),
         sound(SignalKind::BroadBand, 60, Route::FreeField, 1), withSources(1, 0), -1,
         1 / (1 + std::exp(-1.2)), 0},
        {"competing CD channel as noise, speech chosen by its source",
         sound(SignalKind::Other, 60, Route::FreeField, 0),
         sound(SignalKind::Other, 66, Route::FreeField, 1), withSources(1, 2), 1, 0.5, 0},
        {"the other source asked for", sound(SignalKind::Other, 60, Route::FreeField, 0),
         sound(SignalKind::Other, 66, Route::FreeField, 1), withSources(1, 2), 2,
         1 / (1 + std::exp(-2.4)), 0},
        {"a tone is no speech", sound(SignalKind::Tone, 60, Route::Circumaural, 0), off,
         withSources(1, 0), -1, 0, -1},
        {"the masking noise is no speech", sound(SignalKind::Other, 60, Route::Circumaural, 0), off,
         withSources(7, 0), -1, 0, -1},
    };
    for (const Case &c : cases) {
        SpeechListener l(listener());
        const SpeechListener::Answer a =
            l.answer(20, c.source, c.state, {c.channel0, c.channel1}, true);
        EXPECT_NEAR(a.probability, c.probability, 1e-9) << c.what;
        EXPECT_EQ(a.ear, c.ear) << c.what;
        EXPECT_GE(a.repeated, 0);
        EXPECT_LE(a.repeated, 20);
    }
}

TEST(SpeechListener, AnswersRepeatWithTheSeedAndFollowTheChance)
{
    const Presentations atSrt = {sound(SignalKind::Other, 20, Route::Circumaural, 0),
                                 Presentation{}};
    // Both listeners start from the same profile and therefore the same seed, so their draws must
    // match round by round.
    SpeechListener a(listener());
    SpeechListener b(listener());
    int total = 0;
    for (int i = 0; i < 200; ++i) {
        const int ra = a.answer(10, -1, withSources(1, 0), atSrt, true).repeated;
        EXPECT_EQ(ra, b.answer(10, -1, withSources(1, 0), atSrt, true).repeated);
        total += ra;
    }
    // Half of 2000 words, well within the spread of a fair coin.
    EXPECT_NEAR(total, 1000, 100);
    // A patient who does not listen repeats nothing.
    EXPECT_EQ(a.answer(10, -1, withSources(1, 0), atSrt, false).repeated, 0);
}

TEST(SpeechListener, ProfileFieldsAndTheirDefaults)
{
    QString error;
    const auto p = PatientProfile::fromJson(
        R"({"right": {"air": {"1000": 15}}, "left": {"air": {"500": 40, "4000": 60}},
            "speech": {"right": {"srt": 25, "snr": -4, "slope": 6}}})",
        &error);
    ASSERT_TRUE(p) << qPrintable(error);
    // Only the right ear is given, so the left ear's speech hearing is derived from its tone
    // thresholds.
    EXPECT_TRUE(p->speech.given[0]);
    EXPECT_FALSE(p->speech.given[1]);
    EXPECT_EQ(p->speech.ears[0].srt, 25);
    EXPECT_EQ(p->speech.ears[0].snr, -4);
    EXPECT_EQ(p->speech.ears[0].slope, 6);
    // Without the field: 20 dB above the mean air threshold at 0.5 to 4 kHz.
    const SpeechHearing derived = derivedSpeechHearing(p->ears[1]);
    // 1000 and 2000 Hz lie one and two of the three octaves from 500 (40) to 4000 (60), giving
    // about 46.67 and 53.33. The mean is therefore 50 and the derived SRT 70.
    const double mean =
        (40 + p->ears[1].airThreshold(1000) + p->ears[1].airThreshold(2000) + 60) / 4;
    EXPECT_DOUBLE_EQ(derived.srt, mean + 20);
    EXPECT_EQ(derived.slope, 5);

    // In order: speech is not an object, an unknown ear key, an SRT given as a string, a slope of
    // 0, and a misspelled field.
    const char *bad[] = {
        R"({"right": {"air": {"1000": 15}}, "left": {"air": {"1000": 15}}, "speech": 3})",
        R"({"right": {"air": {"1000": 15}}, "left": {"air": {"1000": 15}},
            "speech": {"middle": {}}})",
        R"({"right": {"air": {"1000": 15}}, "left": {"air": {"1000": 15}},
            "speech": {"left": {"srt": "20"}}})",
        R"({"right": {"air": {"1000": 15}}, "left": {"air": {"1000": 15}},
            "speech": {"left": {"slope": 0}}})",
        R"({"right": {"air": {"1000": 15}}, "left": {"air": {"1000": 15}},
            "speech": {"left": {"srtt": 20}}})",
    };
    for (const char *json : bad) {
        EXPECT_FALSE(PatientProfile::fromJson(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty());
    }
}

// The fifo query against the running simulator, with the audiometer set up
// as a speech test sets it: the CD's right channel on air conduction 2.
TEST(SpeechListener, FifoQueryAnswersInTheLog)
{
    test::TestHome home;
    test::SimProcess sim;
    // The patient file is written into the simulator's own folder before start, since --patient
    // names it on the command line.
    const QString patient = sim.folder() + QStringLiteral("/patient.json");
    QFile file(patient);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"right": {"air": {"1000": 15}}, "left": {"air": {"1000": 40}},
                   "speech": {"right": {"srt": 30, "slope": 5}}, "seed": 7})");
    file.close();
    ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), patient}));
    UploadOffsets(sim.portPath());
    UploadCalibration(sim.portPath());
    Audiometer model;
    model.setPort(sim.portPath());
    model.setMode(BasicAudiometer::ModeTable);
    model.reset();
    model.setSignalType(0, stPreSelect);
    model.setPreselector(0, psCDROMRight);
    model.setLevel(0, 30);
    // Waits until the device switched channel 0's output on or off.
    const auto outputSwitched = [&](bool on) {
        return sim.waitForLog([on](const QJsonObject &line) {
            if (!test::SimProcess::isCommand(line, 0x2F))
                return false;
            for (const QJsonValue &c : line.value(QStringLiteral("changes")).toArray()) {
                const QJsonObject change = c.toObject();
                if (change.value(QStringLiteral("field")) == QStringLiteral("output") &&
                    change.value(QStringLiteral("channel")).toInt() == 0 &&
                    change.value(QStringLiteral("value")).toBool() == on)
                    return true;
            }
            return false;
        });
    };
    model.setOutput(0, true);
    ASSERT_TRUE(outputSwitched(true));

    const auto query = [&](const QString &line) {
        // The control events are counted before sending, so the wait targets the next one.
        // value(before) returns an empty object if none arrived.
        const int before = int(sim.log(QStringLiteral("control")).size());
        sim.send(line);
        EXPECT_TRUE(sim.waitForEvent(QStringLiteral("control"), before + 1));
        return sim.log(QStringLiteral("control")).value(before);
    };
    const QJsonObject a = query(QStringLiteral("speech 10"));
    EXPECT_TRUE(a.value(QStringLiteral("known")).toBool());
    EXPECT_EQ(a.value(QStringLiteral("words")).toInt(), 10);
    EXPECT_EQ(a.value(QStringLiteral("speechChannel")).toInt(), 0);
    EXPECT_EQ(a.value(QStringLiteral("speechLevel")).toDouble(), 30);
    // Speech at 30 dB on the right sits exactly at that ear's SRT of 30, so the chance is 0.5.
    EXPECT_EQ(a.value(QStringLiteral("probability")).toDouble(), 0.5);
    EXPECT_GE(a.value(QStringLiteral("repeated")).toInt(), 0);
    EXPECT_LE(a.value(QStringLiteral("repeated")).toInt(), 10);

    // Switched off, nothing is understood.
    model.setOutput(0, false);
    ASSERT_TRUE(outputSwitched(false));
    const QJsonObject off = query(QStringLiteral("speech 10"));
    EXPECT_EQ(off.value(QStringLiteral("repeated")).toInt(), 0);
    // With no speech sounding there is no speech channel, and it is logged as null.
    EXPECT_TRUE(off.value(QStringLiteral("speechChannel")).isNull());
    // A word count that is not a number is answered, but marked as not known.
    EXPECT_FALSE(query(QStringLiteral("speech many")).value(QStringLiteral("known")).toBool());
    model.setMode(BasicAudiometer::ModeOff);
}

} // namespace
} // namespace lyr::sim
