#pragma once

#include "records/ExamRecord.h"

#include <cstdint>
#include <vector>

namespace lyr {

// The raw samples of a running Bekesy measurement: one (sweep step, exact
// level) per step of the level sweep, in order.
class FixedBekesyMarkerList
{
public:
    struct Sample
    {
        int32_t step = 0;
        double level = 0;
    };

    FixedBekesyMarkerList();

    // A sample of the step the last one has replaces it; others are appended.
    void add(int32_t step, double level);
    void clear();
    int count() const { return int(m_samples.size()); }
    const std::vector<Sample> &samples() const { return m_samples; }

    // The trace kept of the samples: the first sample, every sample right
    // after a change of direction (the difference of two successive levels,
    // compared exactly, differs from the one before; a level held at a limit
    // counts as a change), and the last sample. Levels are rounded half to
    // even, the last one truncated toward zero. When the trace has two
    // points or more, the times after the first point count from the second
    // point, so the trace runs from the first turn. Fewer than two samples
    // give an empty trace.
    FixedBekesyMarkerRow toRow() const;

private:
    std::vector<Sample> m_samples;
};

} // namespace lyr
