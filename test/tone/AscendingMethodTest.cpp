// The rules of automatic threshold measurement: the ascending method against
// listeners with a fixed threshold and against scripted answers, the plateau
// method's ends, the masking criteria and the order of frequencies.

#include "tone/AscendingMethod.h"

#include "tone/ThresholdSearch.h"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace lyr {
namespace {

constexpr double kDeaf = std::numeric_limits<double>::infinity();

struct FixedListenerCase
{
    const char *name;
    double threshold; // heard at and above
    int start;
    int min;
    int max;
    ThresholdOutcome expected;
    std::vector<int> levels; // presented in this order
};

TEST(AscendingThreshold, ListenersWithAFixedThreshold)
{
    // clang-format off
    const FixedListenerCase cases[] = {
        {"between steps", 12, 30, -10, 110, {15, false, false, 7}, {30, 20, 10, 15, 5, 10, 15}},
        {"normal", 0, 30, -10, 110, {0, false, false, 10}, {30, 20, 10, 0, -10, -5, 0, -10, -5, 0}},
        {"better than the lowest level", -20, 30, -10, 110, {-10, false, false, 6},
         {30, 20, 10, 0, -10, -10}},
        {"deaf", kDeaf, 30, -10, 110, {110, true, false, 5}, {30, 50, 70, 90, 110}},
        {"just below the maximum", 105, 30, -10, 110, {105, false, false, 10},
         {30, 50, 70, 90, 110, 100, 105, 95, 100, 105}},
        {"just above the maximum", 112, 30, -10, 110, {110, true, false, 5},
         {30, 50, 70, 90, 110}},
        {"start above the maximum", 40, 200, -10, 60, {40, false, false, 9},
         {60, 50, 40, 30, 35, 40, 30, 35, 40}},
        {"bone conductor with a low maximum", 50, 30, -10, 45, {45, true, false, 2}, {30, 45}},
    };
    // clang-format on
    for (const FixedListenerCase &c : cases) {
        SCOPED_TRACE(c.name);
        AscendingThreshold method(c.start, c.min, c.max);
        std::vector<int> levels;
        while (!method.done() && levels.size() < 100) {
            levels.push_back(method.level());
            method.answer(method.level() >= c.threshold);
        }
        ASSERT_TRUE(method.done());
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(method.outcome(), c.expected);
    }
}

using Script = std::vector<std::pair<int, bool>>; // level expected, answer given

Script operator+(Script a, const Script &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AscendingThreshold, InconsistentAnswers)
{
    // Three ascents answered at three levels (25, 20, 15): a second series
    // starts 10 dB above the last answer.
    const Script firstSeries = {{30, true}, {20, false}, {25, true}, {15, false},
                                {20, true}, {10, false}, {15, true}};
    const struct
    {
        const char *name;
        int start;
        Script script;
        ThresholdOutcome expected;
    } cases[] = {
        {"second series confirms",
         30,
         firstSeries +
             Script{{25, true}, {15, false}, {20, true}, {10, false}, {15, false}, {20, true}},
         {20, false, false, 13}},
        // Neither series confirms a level: the lowest of the levels answered
        // most often, uncertain.
        {"no series confirms",
         30,
         firstSeries + Script{{25, true},
                              {15, false},
                              {20, true},
                              {10, false},
                              {15, true},
                              {5, false},
                              {10, true}},
         {15, false, true, 14}},
        // An answer while the level goes down is no ascent.
        {"answers on the way down do not count",
         40,
         {{40, true},
          {30, true},
          {20, false},
          {25, true},
          {15, true},
          {5, false},
          {10, false},
          {15, true},
          {5, false},
          {10, false},
          {15, true}},
         {15, false, false, 11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscendingThreshold method(c.start, -10, 110);
        for (const auto &[level, heard] : c.script) {
            ASSERT_FALSE(method.done());
            ASSERT_EQ(method.level(), level);
            method.answer(heard);
        }
        ASSERT_TRUE(method.done());
        EXPECT_EQ(method.outcome(), c.expected);
    }
}

TEST(AscendingThreshold, EveryAnswerPatternEndsInsideTheRange)
{
    // Patients who answer at random: whatever they do, the method ends within
    // its presentation limit at a level it may present.
    std::mt19937 random(7);
    for (int run = 0; run < 200; ++run) {
        const double rate = double(run % 10) / 10.0;
        AscendingThreshold method(30, -10, 110);
        while (!method.done())
            method.answer(double(random()) / 4294967296.0 < rate);
        const ThresholdOutcome &o = method.outcome();
        EXPECT_LE(o.presentations, AscendingThreshold::kMaxPresentations);
        EXPECT_GE(o.level, -10);
        EXPECT_LE(o.level, 110);
        if (rate == 0) {
            EXPECT_TRUE(o.noResponse);
        }
    }
}

struct PlateauCase
{
    const char *name;
    int tone, toneMax, masking, maskingMax;
    std::vector<std::tuple<int, int, bool>> script; // tone, noise, answer
    ThresholdOutcome expected;
    int expectedMasking;
};

TEST(MaskingPlateau, Ends)
{
    // clang-format off
    const PlateauCase cases[] = {
        {"plateau at once", 40, 110, 20, 100,
         {{40, 20, true}, {40, 30, true}, {40, 40, true}}, {40, false, false, 3}, 40},
        {"undermasked first", 40, 110, 20, 100,
         {{40, 20, true}, {40, 30, false}, {45, 30, false}, {50, 30, true}, {50, 40, true},
          {50, 50, true}},
         {50, false, false, 6}, 50},
        {"two levels, then the noise reaches the test ear", 40, 110, 20, 100,
         {{40, 20, true}, {40, 30, true}, {40, 40, false}}, {40, false, false, 3}, 30},
        {"not heard at the tone's maximum", 100, 110, 20, 100,
         {{100, 20, false}, {105, 20, false}, {110, 20, false}}, {110, true, false, 3}, 20},
        {"noise at its maximum after one level", 40, 110, 90, 90, {{40, 90, true}},
         {40, false, true, 1}, 90},
        {"noise at its maximum after two levels", 40, 110, 80, 90,
         {{40, 80, true}, {40, 90, true}}, {40, false, false, 2}, 90},
        {"no plateau up to the noise's maximum", 40, 110, 80, 90,
         {{40, 80, true}, {40, 90, false}, {45, 90, true}}, {45, false, true, 3}, 90},
        {"noise start above its maximum", 40, 110, 120, 100,
         {{40, 100, true}}, {40, false, true, 1}, 100},
    };
    // clang-format on
    for (const PlateauCase &c : cases) {
        SCOPED_TRACE(c.name);
        MaskingPlateau method(c.tone, c.toneMax, c.masking, c.maskingMax);
        for (const auto &[tone, noise, heard] : c.script) {
            ASSERT_FALSE(method.done());
            ASSERT_EQ(method.level(), tone);
            ASSERT_EQ(method.maskingLevel(), noise);
            method.answer(heard);
        }
        ASSERT_TRUE(method.done());
        EXPECT_EQ(method.outcome(), c.expected);
        EXPECT_EQ(method.outcomeMaskingLevel(), c.expectedMasking);
    }
}

TEST(MaskedThreshold, PlateauThenTheAscendingMethodAtTheNoiseFound)
{
    MaskedThreshold method(40, -10, 110, 20, 100);
    const std::tuple<int, int, bool> script[] = {
        // plateau
        {40, 20, true},
        {40, 30, true},
        {40, 40, true},
        // the ascending method with the noise held at 40 dB
        {40, 40, true},
        {30, 40, false},
        {35, 40, true},
        {25, 40, false},
        {30, 40, false},
        {35, 40, true}};
    for (const auto &[tone, noise, heard] : script) {
        ASSERT_FALSE(method.done());
        ASSERT_EQ(method.level(), tone);
        ASSERT_EQ(method.maskingLevel(), noise);
        method.answer(heard);
    }
    ASSERT_TRUE(method.done());
    EXPECT_EQ(method.outcome(), (ThresholdOutcome{35, false, false, 9}));
    EXPECT_EQ(method.outcomeMaskingLevel(), 40);

    MaskedThreshold dead(100, -10, 110, 20, 100);
    for (int i = 0; i < 3; ++i)
        dead.answer(false);
    ASSERT_TRUE(dead.done());
    EXPECT_EQ(dead.outcome(), (ThresholdOutcome{110, true, false, 3}));
}

// A listener as in the booth: the test ear's cochlea behind a conductive gap,
// the other ear's cochlea behind its own gap, a tone crossing the skull less
// the interaural attenuation and the noise masking 5 dB above its level where
// it arrives. The masked threshold is the test ear's own, and a dead ear gives
// a no-response.
TEST(MaskedThreshold, FindsTheTestEarBehindACrossHearingOtherEar)
{
    struct Ear
    {
        double cochlea;
        double gap;
    };
    struct Case
    {
        const char *name;
        Ear test;
        Ear other;
        double expected; // threshold, infinity for a no-response
    };
    constexpr double ia = 40;
    const Case cases[] = {
        {"conductive loss of 50 dB", {0, 50}, {0, 0}, 50},
        {"sensorineural loss of 70 dB", {70, 0}, {10, 0}, 70},
        {"dead ear", {kDeaf, 0}, {10, 0}, kDeaf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto heard = [&](int tone, int noise) {
            const double testMasked = std::max(c.test.cochlea, noise - ia + 5);
            const double otherMasked = std::max(c.other.cochlea, noise - c.other.gap + 5);
            return tone - c.test.gap >= testMasked || tone - ia >= otherMasked;
        };
        // Unmasked the tone is heard by the better cochlea.
        int unmasked = -10;
        while (!heard(unmasked, -100))
            unmasked += 5;
        MaskedThreshold method(unmasked, -10, 120, initialMaskingLevel(int(c.other.cochlea)), 110);
        while (!method.done())
            method.answer(heard(method.level(), method.maskingLevel()));
        if (c.expected == kDeaf) {
            EXPECT_TRUE(method.outcome().noResponse);
        } else {
            EXPECT_FALSE(method.outcome().noResponse);
            EXPECT_FALSE(method.outcome().uncertain);
            EXPECT_EQ(method.outcome().level, c.expected);
        }
    }
}

TEST(MaskingRules, CrossHearingCriteria)
{
    struct AirCase
    {
        int unmasked;
        Transducer transducer;
        int otherBone;
        bool masking;
    };
    const AirCase air[] = {
        {50, tdAC2, 10, true},  {45, tdAC2, 10, false}, {50, tdAC1, 10, true},
        {50, tdAC4, 10, true},  {60, tdAC3, 10, false}, {65, tdAC3, 10, true},
        {20, tdAC2, -20, true}, {110, tdAC2, 70, true}, {109, tdAC2, 70, false},
    };
    for (const AirCase &c : air)
        EXPECT_EQ(airConductionNeedsMasking(c.unmasked, c.transducer, c.otherBone), c.masking)
            << c.unmasked << ' ' << int(c.transducer) << ' ' << c.otherBone;
    EXPECT_FALSE(boneConductionNeedsMasking(40, 30)); // a gap of 10 dB is no gap
    EXPECT_TRUE(boneConductionNeedsMasking(45, 30));
    EXPECT_FALSE(boneConductionNeedsMasking(30, 35));
    EXPECT_EQ(initialMaskingLevel(20), 30);
    EXPECT_EQ(interauralAttenuation(tdBCMastoid), 0);
}

TEST(ThresholdSearch, MeasuresFrom1000HzUpwardsThenDownwards)
{
    EXPECT_EQ(measuringOrder({125, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000}),
              (std::vector<int>{1000, 1500, 2000, 3000, 4000, 6000, 8000, 750, 500, 250, 125}));
    EXPECT_EQ(measuringOrder({4000, 500, 500, 2000}), (std::vector<int>{2000, 4000, 500}));
    EXPECT_EQ(measuringOrder({250}), (std::vector<int>{250}));
}

} // namespace
} // namespace lyr
