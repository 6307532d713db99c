#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyr {

// One track of the adaptive sentence test: the levels presented in order and
// the threshold computed from them.
class AdaptiveTestData
{
public:
    AdaptiveTestData() = default;
    virtual ~AdaptiveTestData() = default;
    AdaptiveTestData(const AdaptiveTestData &) = delete;
    AdaptiveTestData &operator=(const AdaptiveTestData &) = delete;

    std::vector<int32_t> Levels;
    double Threshold = 0;
    int32_t NoiseLevel = 0;
    bool Finished = false;
    int32_t ProgressStart = 0;
    int32_t RecordLimit = 0;
    int32_t ProgressTarget = 0;
    int32_t Progress = 0;
    bool Modified = false;

    void reset();
    void assign(const AdaptiveTestData &source);
    int levelCount() const { return int(Levels.size()); }
    int32_t levelAt(int i) const; // 255 beyond the last level
    void setProgress(int32_t p);
    // Records nothing once Progress has reached RecordLimit.
    void addLevel(int32_t v);
    // Puts stored levels back without the recording limit, so that a track is
    // shown as it was stored whatever its limits are.
    void restoreLevels(const std::vector<int32_t> &levels);

    // 0 without levels; the mean of levels 11.. when there are more than
    // eleven (the first eleven are the approach); else the last level.
    virtual double computeThreshold() const;
};

// A track against competing noise: its threshold is a signal-to-noise ratio.
class MaskedAdaptiveTestData : public AdaptiveTestData
{
public:
    double computeThreshold() const override;
};

} // namespace lyr
