// The virtual patient's description: threshold curves between the given
// frequencies, the JSON form with its checks, and the demo patient.

#include "PatientProfile.h"

#include <cmath>
#include <gtest/gtest.h>

namespace lyr::sim {
namespace {

TEST(ThresholdCurve, InterpolatesOnALogarithmicFrequencyAxis)
{
    // The points are given out of frequency order, and the expected values below only hold once
    // the curve orders them: 1500 Hz is read between 1000 and 2000, not between 4000 and 1000.
    const ThresholdCurve curve(
        {{4000, 40}, {1000, 10}, {2000, 30}, {8000, ThresholdCurve::kNoResponse}});
    struct Case
    {
        double f, expected;
    };
    // Interpolation is linear in dB over log2 of the frequency. For example, sqrt(1000·2000) ≈
    // 1414 Hz lies half an octave above 1000, so it gets 10 + 0.5·(30 − 10) = 20, and 3000 Hz
    // gives 30 + 0.585·10 ≈ 35.85. Outside the points the nearest end value holds, and any span
    // that touches a no-response point answers no response.
    const Case cases[] = {
        {125, 10},                        // below the first point: its value
        {1000, 10},                       // on a point
        {std::sqrt(1000.0 * 2000.0), 20}, // half way in octaves
        {1500, 10 + 20 * std::log2(1.5)}, // 0.585 octaves above 1000
        {3000, 30 + 10 * std::log2(1.5)},
        {4000, 40},
        {5000, ThresholdCurve::kNoResponse}, // next to a point without response
        {8000, ThresholdCurve::kNoResponse},
        {16000, ThresholdCurve::kNoResponse}, // beyond the last point
    };
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the expected values use the
    // same log2 formula instead of rounded decimals. The frequency is streamed so a failure names
    // its case.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(curve.at(c.f), c.expected) << c.f;
    // A curve without any points answers infinity, the same as no response.
    EXPECT_TRUE(std::isinf(ThresholdCurve().at(1000)));
}

TEST(EarProfile, BoneDefaultsToAirAndNeverLiesAboveIt)
{
    // Without a bone curve, bone conduction follows air: 40 dB at 1000 Hz.
    EarProfile sensorineural;
    sensorineural.air = ThresholdCurve({{1000, 40}});
    EXPECT_EQ(sensorineural.boneThreshold(1000), 40);

    EarProfile conductive;
    conductive.air = ThresholdCurve({{500, 50}, {2000, 30}});
    // At 500 Hz bone 10 lies below air 50, an air-bone gap of 40 dB, so 10 is kept. At 2000 Hz
    // bone 45 lies above air 30, so the result is clamped down to 30.
    conductive.bone = ThresholdCurve({{500, 10}, {2000, 45}});
    EXPECT_EQ(conductive.boneThreshold(500), 10);
    EXPECT_EQ(conductive.boneThreshold(2000), 30); // a bone threshold above air counts as air
}

TEST(PatientProfile, DemoHasAMildHighFrequencyLossRightAndAModerateFlatLossLeft)
{
    const PatientProfile demo = PatientProfile::demo();
    // ears[0] is the right ear and ears[1] the left, the same mapping fromJson gives to "right"
    // and "left".
    EXPECT_EQ(demo.ears[0].airThreshold(1000), 15);
    EXPECT_LE(demo.ears[0].airThreshold(500), 15);
    EXPECT_GE(demo.ears[0].airThreshold(4000), 30);
    EXPECT_LE(demo.ears[0].airThreshold(8000), 45);
    for (double f : {250.0, 1000.0, 2000.0}) {
        // The left ear is flat at 50 dB at every frequency checked, with bone equal to air, so it
        // has no air-bone gap.
        EXPECT_EQ(demo.ears[1].airThreshold(f), 50) << f;
        EXPECT_EQ(demo.ears[1].boneThreshold(f), 50) << f;
    }
    // The device tests expect a press exactly 250 ms after a tone, and this reaction time is what
    // gives it.
    EXPECT_EQ(demo.reactionTimeMs, 250);
    EXPECT_EQ(demo.falseResponseRate, 0);
}

TEST(PatientProfile, ReadsEveryFieldOfTheJsonForm)
{
    QString error;
    // Frequencies are object keys in Hz and null marks no response. The seed 4000000000 lies above
    // the signed 32-bit range, so it must be read as the unsigned value compared below.
    const std::optional<PatientProfile> p = PatientProfile::fromJson(R"({
        "name": "conductive left",
        "right": {"air": {"250": 5, "8000": 20}},
        "left": {"air": {"1000": 45, "4000": null}, "bone": {"1000": 5}},
        "interauralAttenuation": {"supraAural": 45, "circumaural": 50, "insert": 60, "bone": 5},
        "maskingMargin": 10,
        "reactionTimeMs": 400,
        "falseResponseRate": 0.25,
        "sustainMs": 700,
        "thresholdDrift": {"amplitudeDb": 3, "periodMs": 1500},
        "loudness": {"recruitment": false, "completeAtDb": 90, "jndDb": 1.5},
        "seed": 4000000000
    })",
                                                                     &error);
    // ASSERT stops here when parsing failed, because every later line dereferences p. The parser's
    // message is printed.
    ASSERT_TRUE(p) << error.toStdString();
    EXPECT_EQ(p->name, QStringLiteral("conductive left"));
    EXPECT_EQ(p->ears[0].airThreshold(250), 5);
    EXPECT_EQ(p->ears[1].airThreshold(1000), 45);
    // "4000": null becomes a no-response point, which reads back as infinite.
    EXPECT_TRUE(std::isinf(p->ears[1].airThreshold(4000)));
    EXPECT_EQ(p->ears[1].boneThreshold(1000), 5);
    EXPECT_EQ(p->supraAuralAttenuation, 45);
    EXPECT_EQ(p->circumauralAttenuation, 50);
    EXPECT_EQ(p->insertAttenuation, 60);
    EXPECT_EQ(p->boneAttenuation, 5);
    EXPECT_EQ(p->maskingMargin, 10);
    EXPECT_EQ(p->reactionTimeMs, 400);
    // 0.25 and 1.5 are exact in binary, so EXPECT_EQ on doubles is exact here.
    EXPECT_EQ(p->falseResponseRate, 0.25);
    EXPECT_EQ(p->seed, 4000000000u);
    EXPECT_EQ(p->sustainMs, 700);
    EXPECT_EQ(p->driftAmplitudeDb, 3);
    EXPECT_EQ(p->driftPeriodMs, 1500);
    EXPECT_FALSE(p->recruitment);
    EXPECT_EQ(p->completeRecruitmentDb, 90);
    EXPECT_EQ(p->loudnessJndDb, 1.5);

    // Only the ears are required; the rest keeps the defaults.
    const std::optional<PatientProfile> minimal = PatientProfile::fromJson(
        R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}}})", &error);
    ASSERT_TRUE(minimal) << error.toStdString();
    // The defaults differ by transducer: 40 for supra-aural and circumaural, 55 for insert, 0 for
    // bone.
    EXPECT_EQ(minimal->supraAuralAttenuation, 40);
    EXPECT_EQ(minimal->circumauralAttenuation, 40);
    EXPECT_EQ(minimal->insertAttenuation, 55);
    EXPECT_EQ(minimal->boneAttenuation, 0);
    EXPECT_EQ(minimal->reactionTimeMs, 250);
    EXPECT_EQ(minimal->sustainMs, 0);
    EXPECT_EQ(minimal->driftAmplitudeDb, 0);
    EXPECT_TRUE(minimal->recruitment);
    EXPECT_EQ(minimal->completeRecruitmentDb, 100);
    EXPECT_EQ(minimal->loudnessJndDb, 2);
}

TEST(PatientProfile, IncrementThresholdsGivenOrTakenFromTheLoss)
{
    QString error;
    // incrementThreshold takes either an object of frequency: level, read as a curve, or a single
    // number that holds at every frequency.
    const std::optional<PatientProfile> p = PatientProfile::fromJson(R"({
        "right": {"air": {"1000": 10}, "incrementThreshold": {"500": 1, "2000": 4}},
        "left": {"air": {"1000": 60}, "incrementThreshold": 3},
        "falseIncrementRate": 0.1,
        "incrementHoldMs": 400
    })",
                                                                     &error);
    ASSERT_TRUE(p) << error.toStdString();
    EXPECT_EQ(p->incrementThreshold(0, 500), 1);
    // 1000 Hz is one octave above 500 and one below 2000, so it gets 1 + 0.5·(4 − 1) = 2.5.
    EXPECT_EQ(p->incrementThreshold(0, 1000), 2.5); // halfway on the log axis
    // The single number 3 holds even at 8000 Hz, far from any point.
    EXPECT_EQ(p->incrementThreshold(1, 8000), 3);
    EXPECT_EQ(p->falseIncrementRate, 0.1);
    EXPECT_EQ(p->incrementHoldMs, 400);

    // Without a curve: a recruiting cochlear loss notices 1 dB, a normal ear,
    // a conductive loss or a loss without recruitment does not.
    struct Case
    {
        const char *json;
        bool noticesOneDb;
    };
    const Case cases[] = {
        {R"({"right": {"air": {"1000": 50}}, "left": {"air": {"1000": 0}}})", true},
        {R"({"right": {"air": {"1000": 10}}, "left": {"air": {"1000": 0}}})", false},
        {R"({"right": {"air": {"1000": 50}, "bone": {"1000": 5}}, "left": {"air": {"1000": 0}}})",
         false},
        {R"({"right": {"air": {"1000": 50}}, "left": {"air": {"1000": 0}},
             "loudness": {"recruitment": false}})",
         false},
    };
    for (const Case &c : cases) {
        const std::optional<PatientProfile> q = PatientProfile::fromJson(c.json, &error);
        ASSERT_TRUE(q) << error.toStdString();
        // Only whether 1 dB is enough is checked, not the exact derived threshold.
        EXPECT_EQ(q->incrementThreshold(0, 1000) <= 1, c.noticesOneDb) << c.json;
        EXPECT_EQ(q->falseIncrementRate, 0);
        // Left air is 0 in every case, and a normal ear needs at least 2 dB.
        EXPECT_GE(q->incrementThreshold(1, 1000), 2); // the normal left ear
    }
    // A string is refused even though it holds a number.
    EXPECT_FALSE(PatientProfile::fromJson(
        R"({"right": {"air": {"1000": 0}, "incrementThreshold": "1"}, "left": {"air": {"1000": 0}}})",
        &error));
    EXPECT_EQ(error, QStringLiteral("right.incrementThreshold must be an object of frequency: level"));
}

TEST(PatientProfile, RefusesWhatIsNotAPatient)
{
    struct Case
    {
        const char *json;
        const char *message;
    };
    // Each message pins its exact text, including the field path such as right.air or the name of
    // the enclosing object.
    const Case cases[] = {
        {"[1]", "a patient is a JSON object"},
        {R"({"left": {"air": {"1000": 0}}})",
         "right must be an object with \"air\" and optional \"bone\""},
        {R"({"right": {"air": {}}, "left": {"air": {"1000": 0}}})",
         "right.air needs at least one threshold"},
        {R"({"right": {"air": {"1k": 0}}, "left": {"air": {"1000": 0}}})",
         "right.air: \"1k\" is not a frequency in Hz"},
        {R"({"right": {"air": {"1000": "10"}}, "left": {"air": {"1000": 0}}})",
         "right.air at 1000 Hz must be a level in dB HL or null"},
        {R"({"right": {"air": {"1000": 0}, "cochlea": 1}, "left": {"air": {"1000": 0}}})",
         "unknown field \"cochlea\" in right"},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}}, "reaction": 1})",
         "unknown field \"reaction\""},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}}, "falseResponseRate": 2})",
         "falseResponseRate must be a number from 0 to 1"},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}},
             "interauralAttenuation": {"headphone": 40}})",
         "unknown field \"headphone\" in interauralAttenuation"},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}}, "sustainMs": -1})",
         "sustainMs must be a number from 0 to 5000"},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}},
             "thresholdDrift": {"amplitude": 2}})",
         "unknown field \"amplitude\" in thresholdDrift"},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}},
             "thresholdDrift": {"periodMs": 10}})",
         "periodMs must be a number from 100 to 60000"},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}},
             "loudness": {"recruitment": 1}})",
         "recruitment must be true or false"},
        {R"({"right": {"air": {"1000": 0}}, "left": {"air": {"1000": 0}},
             "loudness": {"jndDb": 30}})",
         "jndDb must be a number from 0 to 20"},
    };
    for (const Case &c : cases) {
        QString error;
        // On refusal fromJson returns an empty optional and writes the reason to error.
        EXPECT_FALSE(PatientProfile::fromJson(c.json, &error)) << c.json;
        EXPECT_EQ(error.toStdString(), c.message) << c.json;
    }
    QString error;
    // Truncated JSON fails as syntax; only a non-empty message is required.
    EXPECT_FALSE(PatientProfile::fromJson("{\"right\":", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace lyr::sim
