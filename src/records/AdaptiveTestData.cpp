/*
 * Holds one adaptive track's levels and derives its threshold and finished flag after every
 * change. addLevel obeys RecordLimit while restoreLevels does not; both recompute through the
 * virtual computeThreshold, so a masked track subtracts NoiseLevel.
 */
#include "AdaptiveTestData.h"

namespace lyr {

// Limits, NoiseLevel and Modified are kept.
void AdaptiveTestData::reset()
{
    Progress = 0;
    Levels.clear();
    Threshold = 0;
    Finished = false;
}

// Everything but Modified is copied; Modified is cleared.
void AdaptiveTestData::assign(const AdaptiveTestData &source)
{
    Levels = source.Levels;
    Threshold = source.Threshold;
    NoiseLevel = source.NoiseLevel;
    Finished = source.Finished;
    ProgressStart = source.ProgressStart;
    RecordLimit = source.RecordLimit;
    ProgressTarget = source.ProgressTarget;
    Progress = source.Progress;
    Modified = false;
}

int32_t AdaptiveTestData::levelAt(int i) const
{
    if (i < 0 || i >= levelCount())
        return 255;
    return Levels[size_t(i)];
}

void AdaptiveTestData::setProgress(int32_t p)
{
    Progress = p;
    Finished = p >= ProgressTarget;
}

void AdaptiveTestData::addLevel(int32_t v)
{
    if (Progress >= RecordLimit)
        return;
    Levels.push_back(v);
    Threshold = computeThreshold();
    Finished = Progress >= ProgressTarget;
}

void AdaptiveTestData::restoreLevels(const std::vector<int32_t> &levels)
{
    Levels = levels;
    Threshold = computeThreshold();
    Finished = Progress >= ProgressTarget;
}

// Thirteen levels give the mean of levels 11 and 12; five levels give level 4.
double AdaptiveTestData::computeThreshold() const
{
    const int n = levelCount();
    if (n == 0)
        return 0;
    if (n > 11) {
        double sum = 0;
        for (int i = 11; i < n; ++i)
            sum += Levels[size_t(i)];
        return sum / (n - 11);
    }
    return Levels[size_t(n - 1)];
}

// A mean of 60 against NoiseLevel 65 gives −5.
double MaskedAdaptiveTestData::computeThreshold() const
{
    return AdaptiveTestData::computeThreshold() - NoiseLevel;
}

} // namespace lyr
