// The reduction of a Bekesy measurement's samples to the stored trace.

#include "tone/FixedBekesyMarkerList.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

struct Case
{
    const char *name;
    std::vector<std::pair<int, double>> samples; // (step, level)
    FixedBekesyMarkerRow row;
};

const Case kCases[] = {
    // The first sample, the one after the turn (step 5) and the last one,
    // truncated; the times after the first count from the turn.
    {"TurnAtStepFour",
     {{1, 0.25}, {2, 0.5}, {3, 0.75}, {4, 1.0}, {5, 0.75}, {6, 0.5}, {7, 0.75}},
     {{1, 0}, {0, 1}, {2, 0}}},
    {"NoSample", {}, {}},
    {"OneSample", {{0, 10}}, {}},
    {"TwoSamples", {{0, 0}, {1, 0.5}}, {{0, 0}, {0, 0}}},
    // Ties round to even: 42.5 -> 42, 43.5 -> 44; the last is truncated
    // toward zero: -3.75 -> -3.
    {"TiesAndTruncation",
     {{0, 42.5}, {1, 43.0}, {2, 43.5}, {3, 43.0}, {4, -3.75}},
     {{0, 42}, {0, 43}, {1, -3}}},
    // A level held at a limit is a difference of 0: a change, and the
    // change back another.
    {"HeldAtTheLimit",
     {{0, 109.5}, {1, 110}, {2, 110}, {3, 110}, {4, 109.5}, {5, 109}},
     {{0, 110}, {0, 110}, {2, 110}, {3, 109}}},
    // A straight run keeps only its ends, the last one from step 0.
    {"NoTurn", {{0, 0}, {1, 0.5}, {2, 1}, {3, 1.5}}, {{0, 0}, {0, 1}}},
};

class ToRowTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(ToRowTable, KeepsTheTurnsOfTheTrace)
{
    FixedBekesyMarkerList samples;
    for (const auto &[step, level] : GetParam().samples)
        samples.add(step, level);
    EXPECT_EQ(samples.toRow(), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Samples, ToRowTable, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FixedBekesyMarkerList, ASampleOfTheSameStepReplacesTheLast)
{
    FixedBekesyMarkerList samples;
    samples.add(0, 0);
    samples.add(0, 0); // attaching reports step 0 for both channels
    samples.add(1, 0.25);
    samples.add(1, 0.5);
    ASSERT_EQ(samples.count(), 2);
    EXPECT_EQ(samples.samples()[1].level, 0.5);
    samples.clear();
    EXPECT_EQ(samples.count(), 0);
}

} // namespace
} // namespace lyr
