// The virtual patient: which cochlea hears a tone (thresholds, cross-hearing,
// masking), when the buttons move (reaction time, pulses, false responses),
// and the pulse timing of the tone modes.

#include "VirtualPatient.h"

#include "ThresholdDrift.h"

#include <cmath>
#include <gtest/gtest.h>

namespace lyr::sim {
namespace {

// Builds a sounding pure tone at one hearing level, route and side. The default of 1000 Hz is the
// frequency where the demo thresholds are spelled out, and side 0 is the right ear there.
Presentation tone(double hearingLevel, Route route, int side, double frequency = 1000)
{
    Presentation p;
    p.sounding = true;
    p.kind = SignalKind::Tone;
    p.frequency = frequency;
    p.hearingLevel = hearingLevel;
    p.route = route;
    p.side = side;
    return p;
}

// Starts from tone() and changes only the kind and q, so a noise carries the same level, route,
// side and centre fields. Every noise built here uses the same q of 1.4.
Presentation noise(double hearingLevel, Route route, int side, double centre = 1000,
                   SignalKind kind = SignalKind::NarrowBand)
{
    Presentation p = tone(hearingLevel, route, side, centre);
    p.kind = kind;
    p.q = 1.4;
    return p;
}

// The value-initialised Presentation fills the idle channel of each pair. ANoiseIsNoTone also
// relies on a channel that holds only noise never counting as a heard tone.
Presentation silent()
{
    return Presentation{};
}

// The demo patient at 1000 Hz: right 15 dB HL, left 50 dB HL, both
// sensorineural.
PatientProfile demo()
{
    return PatientProfile::demo();
}

// With no air response and an empty bone curve on the left, a left-channel tone can reach only the
// right cochlea, through the skull. The cross-hearing cases therefore expect cochlea 0 or nothing.
PatientProfile deadLeft()
{
    PatientProfile p = PatientProfile::demo();
    p.ears[1].air = ThresholdCurve({{1000, ThresholdCurve::kNoResponse}});
    p.ears[1].bone = ThresholdCurve();
    return p;
}

// Gives the right ear a 40 dB air-bone gap at 1000 Hz (air 40, bone 0) and leaves the left ear as
// in the demo.
PatientProfile conductiveRight()
{
    PatientProfile p = PatientProfile::demo();
    p.ears[0].air = ThresholdCurve({{1000, 40}});
    p.ears[0].bone = ThresholdCurve({{1000, 0}});
    return p;
}

// One row of the table: the presentations per channel, the channel whose tone is asked about, and
// the cochlea expected to hear it.
struct HearingCase
{
    const char *name;
    PatientProfile (*profile)();
    Presentations presentations;
    int channel;
    int cochlea; // -1: not heard
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const HearingCase &c, std::ostream *os)
{
    *os << c.name;
}

const Route SA = Route::SupraAural;

// Worked numbers for the dead left ear: 55 dB supra-aural minus 40 puts 15 dB at the right
// cochlea, exactly its threshold, while 54 gives 14 and is missed. An insert needs 70, since 70 -
// 55 = 15. For masking, a 30 dB narrow band gives 30 + 5 = 35, which hides the 20 dB crossing. A
// 10 dB band gives 15, which does not. A broadband noise counts 10 dB less, so 19 gives 14 and
// lets the tone through, while 30 gives 25 and masks it.
const HearingCase kHearingCases[] = {
    {"RightEarAtItsThreshold", demo, {tone(15, SA, 0), silent()}, 0, 0},
    {"RightEarJustBelow", demo, {tone(14, SA, 0), silent()}, 0, -1},
    {"LeftEarAtItsThreshold", demo, {silent(), tone(50, SA, 1)}, 1, 1},
    {"LeftEarJustBelow", demo, {silent(), tone(49, SA, 1)}, 1, -1},
    {"ThresholdBetweenGivenFrequencies", demo, {tone(21, SA, 0, 1500), silent()}, 0, 0},
    {"ThresholdBetweenGivenFrequenciesBelow", demo, {tone(20, SA, 0, 1500), silent()}, 0, -1},
    // Cross-hearing through the skull: 40 dB for supra-aural and circumaural
    // earphones, 55 dB for inserts, none for bone conduction.
    {"DeadEarHeardAcrossWithSupraAural", deadLeft, {silent(), tone(55, SA, 1)}, 1, 0},
    {"DeadEarBelowCrossing", deadLeft, {silent(), tone(54, SA, 1)}, 1, -1},
    {"DeadEarHeardAcrossWithCircumaural",
     deadLeft,
     {silent(), tone(55, Route::Circumaural, 1)},
     1,
     0},
    {"InsertEarphoneBelowCrossing", deadLeft, {silent(), tone(69, Route::Insert, 1)}, 1, -1},
    {"InsertEarphoneCrossesAt70", deadLeft, {silent(), tone(70, Route::Insert, 1)}, 1, 0},
    {"BoneConductorReachesTheOtherCochlea", deadLeft, {silent(), tone(15, Route::Bone, 1)}, 1, 0},
    {"BoneConductorBelowTheBetterCochlea", deadLeft, {silent(), tone(14, Route::Bone, 1)}, 1, -1},
    {"FreeFieldIsHeardByTheBetterEar", demo, {tone(15, Route::FreeField, 0), silent()}, 0, 0},
    {"FreeFieldBelowTheBetterEar", demo, {tone(14, Route::FreeField, 0), silent()}, 0, -1},
    // An air-bone gap: the earphone needs the gap more, the bone conductor not.
    {"ConductiveLossAtItsAirThreshold", conductiveRight, {tone(40, SA, 0), silent()}, 0, 0},
    {"ConductiveLossBelowItsAirThreshold", conductiveRight, {tone(39, SA, 0), silent()}, 0, -1},
    {"ConductiveLossByBone", conductiveRight, {tone(0, Route::Bone, 0), silent()}, 0, 0},
    // Masking the better ear stops the cross-hearing of the tone (60 - 40 =
    // 20 dB at the right cochlea).
    {"CrossHearingWithoutMasking", deadLeft, {silent(), tone(60, SA, 1)}, 1, 0},
    {"NarrowBandInTheOtherEarMasksTheCrossing",
     deadLeft,
     {noise(30, SA, 0), tone(60, SA, 1)},
     1,
     -1},
    {"WeakMaskingLeavesTheCrossing", deadLeft, {noise(10, SA, 0), tone(60, SA, 1)}, 1, 0},
    {"NarrowBandTwoOctavesAwayMasksLittle",
     deadLeft,
     {noise(30, SA, 0, 4000), tone(60, SA, 1)},
     1,
     0},
    {"BroadbandMasksTenDecibelsLess",
     deadLeft,
     {noise(19, SA, 0, 1000, SignalKind::BroadBand), tone(60, SA, 1)},
     1,
     0},
    {"LouderBroadbandMasks",
     deadLeft,
     {noise(30, SA, 0, 1000, SignalKind::BroadBand), tone(60, SA, 1)},
     1,
     -1},
    // Over-masking: the noise in the right ear crosses to the left cochlea.
    {"MaskingThatStaysInItsEar", demo, {noise(80, SA, 0), tone(50, SA, 1)}, 1, 1},
    {"MaskingThatCrossesToTheTestEar", demo, {noise(100, SA, 0), tone(50, SA, 1)}, 1, -1},
    // The margin: a noise of effective level M hides a tone below M + 5.
    {"ToneAtTheMaskedThreshold", demo, {tone(20, SA, 0), noise(15, SA, 0)}, 0, 0},
    {"ToneJustBelowTheMaskedThreshold", demo, {tone(20, SA, 0), noise(16, SA, 0)}, 0, -1},
    {"ANoiseIsNoTone", demo, {noise(80, SA, 0), silent()}, 0, -1},
};

// An empty fixture, needed only so TEST_P can draw its parameter from kHearingCases.
class HearingTable : public ::testing::TestWithParam<HearingCase>
{
};

TEST_P(HearingTable, HearingCochlea)
{
    const HearingCase &c = GetParam();
    const Hearing hearing(c.profile());
    // The expected cochlea is compared as an index, where -1 means no cochlea hears the tone.
    EXPECT_EQ(hearing.hearingCochlea(c.channel, c.presentations), c.cochlea);
    // hearsTone must agree with hearingCochlea, true exactly when some cochlea (index 0 or above)
    // hears the tone.
    EXPECT_EQ(hearing.hearsTone(c.channel, c.presentations), c.cochlea >= 0);
}

// Each test takes its case's name. gtest needs these names to be unique identifier characters,
// hence the CamelCase names.
INSTANTIATE_TEST_SUITE_P(Presentations, HearingTable, ::testing::ValuesIn(kHearingCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Hearing, MaskedThresholdsAndCochlearLevels)
{
    // The conductive right ear makes air-conducted noise lose its gap before it reaches the right
    // cochlea.
    const Hearing hearing(conductiveRight());
    const Presentations masked = {noise(30, SA, 0), silent()};
    // The noise loses the 40 dB air-bone gap on its way to the right cochlea.
    EXPECT_EQ(hearing.cochlearLevel(masked[0], 0), -10);
    // The same 30 dB noise reaches the left cochlea at 30 - 40 = -10 because it crosses the skull.
    EXPECT_EQ(hearing.cochlearLevel(masked[0], 1), -10);     // 30 - 40 across the skull
    EXPECT_EQ(hearing.maskedThreshold(0, 1000, masked), 0);  // masking -10 + 5 stays below
    // Noise reaching the left cochlea at -10 + 5 = -5 lies far below its 50 dB threshold, so the
    // threshold stays.
    EXPECT_EQ(hearing.maskedThreshold(1, 1000, masked), 50); // left threshold unchanged
    const Presentations louder = {noise(60, SA, 0), silent()};
    // 60 - 40 = 20 at the right cochlea, plus the 5 dB margin, raises its masked threshold from 0
    // to 25.
    EXPECT_EQ(hearing.maskedThreshold(0, 1000, louder), 25);
    // A silent noise masks nothing.
    Presentations off = louder;
    off[0].sounding = false;
    // The noise's level and route are unchanged, so sounding alone decides whether it masks.
    EXPECT_EQ(hearing.maskedThreshold(0, 1000, off), 0);
}

using Change = PatientResponder::ButtonChange;

// One look by the responder at time ms: whether each channel sounds and whether the patient hears
// it. Channel 1 defaults to silent and unheard, so single-channel tests list only channel 0.
struct Step
{
    int ms;
    bool sounding0, heard0;
    bool sounding1 = false, heard1 = false;
};

// Runs the steps and answers the changes as "channel+/-@ms (reason)".
std::vector<std::string> run(PatientResponder &responder, const std::vector<Step> &steps)
{
    std::vector<std::string> out;
    for (const Step &s : steps) {
        // update works in microseconds, so milliseconds are widened to int64_t before multiplying,
        // and atUs is divided back for the strings.
        for (const Change &c : responder.update(int64_t(s.ms) * 1000, {s.sounding0, s.sounding1},
                                                {s.heard0, s.heard1}))
            out.push_back(std::to_string(c.channel) + (c.pressed ? "+" : "-") + "@" +
                          std::to_string(c.atUs / 1000) + " " + c.reason.toStdString());
    }
    return out;
}

TEST(PatientResponder, PressesAndReleasesAReactionTimeLater)
{
    // The arguments are a 250 ms reaction time, a false-response rate of 0 and seed 1, as the
    // false-response tests below show for the second and third.
    PatientResponder responder(250, 0, 1);
    EXPECT_EQ(run(responder, {{0, true, true}, {249, true, true}}), std::vector<std::string>{});
    EXPECT_EQ(responder.buttons(), 0);
    // The press is reported on the first look that reaches onset plus reaction time, 0 + 250.
    EXPECT_EQ(run(responder, {{250, true, true}}), std::vector<std::string>{"0+@250 heard"});
    EXPECT_EQ(responder.buttons(), 1);
    EXPECT_EQ(run(responder, {{1000, false, false}, {1249, false, false}}),
              std::vector<std::string>{});
    // Seen only at 1300, the release is still dated 1000 + 250 = 1250, when it fell due, not when
    // it was looked for.
    EXPECT_EQ(run(responder, {{1300, false, false}}), std::vector<std::string>{"0-@1250 released"});
    EXPECT_EQ(responder.buttons(), 0);
}

TEST(PatientResponder, AnswersAPulsedTonePulseByPulse)
{
    PatientResponder responder(250, 0, 1);
    std::vector<Step> steps;
    // Looks every 5 ms, so every pulse edge is seen on time and each answer lands exactly one
    // reaction time after its edge.
    for (int ms = 0; ms <= 1000; ms += 5) {
        const bool on = (ms / 125) % 2 == 0; // 4 Hz: 125 ms on, 125 off
        steps.push_back({ms, on, on});
    }
    // Each onset at 0, 250, 500 and 750 ms is pressed 250 ms later, and each offset at 125, 375
    // and 625 ms is released 250 ms later.
    EXPECT_EQ(run(responder, steps),
              (std::vector<std::string>{"0+@250 heard", "0-@375 released", "0+@500 heard",
                                        "0-@625 released", "0+@750 heard", "0-@875 released",
                                        "0+@1000 heard"}));
}

// With a sustain longer than the pauses the button stays down through a
// pulsed tone and goes up a sustain and a reaction time after its last pulse.
TEST(PatientResponder, SustainHoldsTheButtonBetweenPulses)
{
    struct Case
    {
        double sustainMs;
        std::vector<std::string> changes;
    };
    // For sustain 0 the first pulse ends at 200 and is released at 200 + 250 = 450. For 700 the
    // last pulse ends at 1800 and is released at 1800 + 700 + 250 = 2750, because each 600 ms
    // pause is shorter than the sustain. For 500 the first release is 200 + 500 + 250 = 950,
    // before the next press at 800 + 250 = 1050.
    const Case cases[] = {
        // Pulse 1:3: 200 ms on, 600 off, three pulses from 0 ms.
        {0,
         {"0+@250 heard", "0-@450 released", "0+@1050 heard", "0-@1250 released", "0+@1850 heard",
          "0-@2050 released"}},
        {700, {"0+@250 heard", "0-@2750 released"}},
        // A sustain shorter than the pause does not bridge it.
        {500,
         {"0+@250 heard", "0-@950 released", "0+@1050 heard", "0-@1750 released", "0+@1850 heard",
          "0-@2550 released"}},
    };
    for (const Case &c : cases) {
        PatientResponder responder(250, 0, 1, c.sustainMs);
        std::vector<Step> steps;
        for (int ms = 0; ms <= 3000; ms += 10) {
            // Pulses sound at 0–199, 800–999 and 1600–1799 ms, and nothing sounds from 2400 on.
            const bool on = ms < 2400 && ms % 800 < 200;
            steps.push_back({ms, on, on});
        }
        EXPECT_EQ(run(responder, steps), c.changes) << c.sustainMs;
    }
}

// The patient looks seldom (every 300 ms here): a release that fell due in
// between is dated when the sustain ran out, before a new press.
TEST(PatientResponder, SustainRunsOutBetweenTwoLooks)
{
    // Reaction 100 ms and sustain 200 ms. The tone is last seen sounding at 0 and first seen
    // silent at 300, and the release comes out at 300 + 200 + 100 = 600.
    PatientResponder responder(100, 0, 1, 200);
    EXPECT_EQ(run(responder,
                  {{0, true, true}, {300, false, false}, {900, true, true}, {1200, true, true}}),
              (std::vector<std::string>{"0+@100 heard", "0-@600 released", "0+@1000 heard"}));
}

TEST(PatientResponder, IncrementsReplaceTheToneAsTheTask)
{
    // The sixth argument shows up as the 300 ms between an increment press at 1100 and its release
    // at 1400.
    PatientResponder responder(100, 0, 1, 0, 0, 300);
    EXPECT_EQ(run(responder, {{0, true, true}, {100, true, true}}),
              std::vector<std::string>{"0+@100 heard"});
    // A noticed increment drops the button held for the tone at once (1000). The increment is then
    // answered a reaction time later (1100) and released 300 ms after that.
    responder.increment(1000 * 1000, 0, true);
    EXPECT_TRUE(responder.listensForIncrements(0));
    EXPECT_EQ(run(responder, {{1000, true, true}, {1099, true, true}, {1100, true, true},
                              {1400, true, true}, {3000, true, true}}),
              (std::vector<std::string>{"0-@1000 released", "0+@1100 increment",
                                        "0-@1400 released"}));
    responder.increment(3000 * 1000, 0, false); // not noticed, no false answers
    // An increment that is not noticed, with a false-increment rate of 0, moves nothing.
    EXPECT_EQ(run(responder, {{4000, true, true}}), std::vector<std::string>{});
    // The task ends with the tone; the next tone is answered as a tone.
    EXPECT_EQ(run(responder, {{5000, false, false}, {6000, true, true}, {6100, true, true}}),
              std::vector<std::string>{"0+@6100 heard"});
    EXPECT_FALSE(responder.listensForIncrements(0));
}

TEST(PatientResponder, IncrementOnASilentChannelIsIgnored)
{
    PatientResponder responder(100, 0, 1);
    // Channel 0 was last seen silent, so the increment at time 0 does not start the task.
    run(responder, {{0, false, false}});
    responder.increment(0, 0, true);
    EXPECT_FALSE(responder.listensForIncrements(0));
    EXPECT_EQ(run(responder, {{500, false, false}}), std::vector<std::string>{});
}

TEST(PatientResponder, FalseIncrementAnswersFollowTheirRateAndRepeat)
{
    const auto answers = [](double rate, uint32_t seed) {
        // Reaction 50 ms, false-increment rate as given, and the same 300 ms increment hold. The
        // press at t + 50 and its release fall inside the two looks at t + 50 and t + 400.
        PatientResponder responder(50, 0, seed, 0, rate, 300);
        run(responder, {{0, true, true}});
        std::string pattern;
        for (int i = 0; i < 40; ++i) {
            const int t = 1000 + i * 1000;
            responder.increment(int64_t(t) * 1000, 0, false);
            const auto changes = run(responder, {{t + 50, true, true}, {t + 400, true, true}});
            // Any change in a trial counts as a false answer to that unnoticed increment.
            pattern += changes.empty() ? '.' : 'x';
        }
        return pattern;
    };
    EXPECT_EQ(answers(0, 3), std::string(40, '.'));
    EXPECT_EQ(answers(1, 3), std::string(40, 'x'));
    const std::string some = answers(0.3, 3);
    // The same seed and rate must reproduce the same pattern. With 40 trials at 0.3 about 12
    // answers are expected, and the bounds leave wide room around that.
    EXPECT_EQ(answers(0.3, 3), some);
    const auto count = std::count(some.begin(), some.end(), 'x');
    EXPECT_GT(count, 3);
    EXPECT_LT(count, 25);
}

TEST(ThresholdDrift, StaysWithinItsAmplitudeMovesSmoothlyAndRepeats)
{
    // The arguments are an amplitude of 3 dB and a 1000 ms knot spacing, as the comment below
    // uses, with seeds 17 and 18. Equal seeds must give equal values, and different seeds must
    // differ somewhere in the 60 s.
    ThresholdDrift a(3, 1000, 17), b(3, 1000, 17), other(3, 1000, 18);
    double previous = a.at(0);
    double largest = 0;
    bool differs = false;
    for (int64_t t = 0; t <= 60'000'000; t += 10'000) {
        const double v = a.at(t);
        EXPECT_LE(std::abs(v), 3.0) << t;
        // Half a cosine over 1 s from knot to knot: at most 6 dB * pi / 2
        // per second, 0.095 dB in 10 ms.
        EXPECT_LE(std::abs(v - previous), 0.1) << t;
        EXPECT_EQ(v, b.at(t)) << t;
        differs = differs || v != other.at(t);
        largest = std::max(largest, std::abs(v));
        previous = v;
    }
    EXPECT_TRUE(differs);
    EXPECT_GT(largest, 2.0); // it does wander
    ThresholdDrift still(0, 1000, 17);
    // With zero amplitude the drift stays at 0 at any time.
    EXPECT_EQ(still.at(12'345'678), 0);
}

TEST(Hearing, ShiftedThresholdMovesTheLimitOfHearing)
{
    Hearing hearing(demo());
    const Presentations at15 = {tone(15, SA, 0), silent()};
    EXPECT_TRUE(hearing.hearsTone(0, at15));
    // A shift of +1.5 dB raises the right threshold from 15 to 16.5, so 15 is no longer heard and
    // 16.5 is.
    hearing.setThresholdShift(0, 1.5);
    EXPECT_FALSE(hearing.hearsTone(0, at15));
    EXPECT_TRUE(hearing.hearsTone(0, {tone(16.5, SA, 0), silent()}));
    hearing.setThresholdShift(0, -2);
    // A negative shift lowers the threshold, so 13 is heard with a shift of -2.
    EXPECT_TRUE(hearing.hearsTone(0, {tone(13, SA, 0), silent()}));
}

TEST(PatientResponder, ToneThatBecomesAudibleWhileItSounds)
{
    PatientResponder responder(100, 0, 1);
    // The press follows the look where the tone became heard (500 + 100), not the onset at 0.
    // Hearing stops at 800, which gives a release at 900.
    EXPECT_EQ(run(responder, {{0, true, false},
                              {500, true, true},
                              {700, true, true},
                              {800, true, false},
                              {1000, true, false}}),
              (std::vector<std::string>{"0+@600 heard", "0-@900 released"}));
}

TEST(PatientResponder, BothChannelsInTheOrderTheyCameDue)
{
    PatientResponder responder(200, 0, 1);
    // Channel 1 sounds from 0 and channel 0 from 50, so the presses come due at 200 and 250. Both
    // stop at 400 and both releases fall at 600, listed channel 0 first.
    EXPECT_EQ(run(responder, {{0, false, false, true, true},
                              {50, true, true, true, true},
                              {400, false, false, false, false},
                              {700, false, false, false, false}}),
              (std::vector<std::string>{"1+@200 heard", "0+@250 heard", "0-@600 released",
                                        "1-@600 released"}));
}

TEST(PatientResponder, FalseResponsesFollowTheRate)
{
    PatientResponder always(100, 1.0, 7);
    // With rate 1.0 an unheard tone still brings a press after the reaction time, marked "false".
    // It is released when the tone is seen to stop at 300, plus 100.
    EXPECT_EQ(run(always, {{0, true, false}, {300, false, false}, {500, false, false}}),
              (std::vector<std::string>{"0+@100 false", "0-@400 released"}));
    PatientResponder never(100, 0.0, 7);
    EXPECT_EQ(run(never, {{0, true, false}, {300, false, false}, {500, false, false}}),
              std::vector<std::string>{});
}

TEST(PatientResponder, SeededFalseResponsesRepeat)
{
    auto pattern = [](uint32_t seed) {
        // A reaction time of 0 makes each false press visible on the same update that starts its
        // 10 ms tone, so buttons() can be read straight after it.
        PatientResponder responder(0, 0.3, seed);
        std::string answered;
        for (int i = 0; i < 200; ++i) {
            responder.update(i * 20000, {true, false}, {false, false});
            answered += responder.buttons() & 1 ? '1' : '0';
            responder.update(i * 20000 + 10000, {false, false}, {false, false});
        }
        return answered;
    };
    const std::string first = pattern(42);
    EXPECT_EQ(pattern(42), first);
    EXPECT_NE(pattern(43), first);
    const auto answered = std::count(first.begin(), first.end(), '1');
    // 200 trials at 0.3 give about 60 false presses, and the bounds allow wide spread.
    EXPECT_GT(answered, 30); // 60 expected
    EXPECT_LT(answered, 100);
}

TEST(PulseTiming, ToneModesAndGlobalModes)
{
    struct Case
    {
        int mode, global, channel, ms;
        bool on;
    };
    // The cases expect the following. Mode 0 is always on. Mode 5 is on for 0–249 ms and off for
    // 250–499. Mode 6 flips every 125 ms. Mode 3 is on for 200 and off until 600. Mode 4 is on for
    // 200 and off until 800. Mode -1 is on at 300. With global 1 the channels take turns every 500
    // ms, and channel 1 is on at 999 even in mode 5. With global 2 both channels are on at 499,
    // and channel 1 is off at 500.
    const Case cases[] = {
        {0, 0, 0, 0, true},    {0, 0, 1, 12345, true}, {5, 0, 0, 0, true},    {5, 0, 0, 249, true},
        {5, 0, 0, 250, false}, {5, 0, 0, 499, false},  {5, 0, 0, 500, true},  {6, 0, 1, 124, true},
        {6, 0, 1, 125, false}, {6, 0, 1, 250, true},   {3, 0, 0, 199, true},  {3, 0, 0, 200, false},
        {3, 0, 0, 599, false}, {3, 0, 0, 600, true},   {4, 0, 0, 200, false}, {4, 0, 0, 799, false},
        {4, 0, 0, 800, true},  {-1, 0, 0, 300, true},  {0, 1, 0, 0, true},    {0, 1, 1, 0, false},
        {0, 1, 0, 500, false}, {0, 1, 1, 500, true},   {5, 1, 1, 999, true},  {0, 1, 0, 1000, true},
        {0, 2, 0, 499, true},  {0, 2, 1, 499, true},   {6, 2, 1, 500, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pulseOn(c.mode, c.global, c.channel, int64_t(c.ms) * 1000), c.on)
            << c.mode << ' ' << c.global << ' ' << c.channel << ' ' << c.ms;
}

} // namespace
} // namespace lyr::sim
