#include "FixedBekesyMarkerList.h"

#include "platform/Rounding.h"

namespace lyr {

namespace {
// Enough for a whole measurement (120 s after the first turn) without moving.
constexpr size_t kInitialCapacity = 1300;
} // namespace

FixedBekesyMarkerList::FixedBekesyMarkerList()
{
    m_samples.reserve(kInitialCapacity);
}

void FixedBekesyMarkerList::add(int32_t step, double level)
{
    if (!m_samples.empty() && m_samples.back().step == step)
        m_samples.back().level = level;
    else
        m_samples.push_back({step, level});
}

void FixedBekesyMarkerList::clear()
{
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_samples.reserve(kInitialCapacity);
}

FixedBekesyMarkerRow FixedBekesyMarkerList::toRow() const
{
    FixedBekesyMarkerRow row;
    const size_t n = m_samples.size();
    if (n < 2)
        return row;
    row.push_back({m_samples[0].step, int32_t(roundHalfEven(m_samples[0].level))});
    // The levels come from the sweep in exact steps of 0.25 or 0.5 dB, so
    // their differences compare exactly.
    double previous = m_samples[0].level - m_samples[1].level;
    for (size_t k = 1; k + 1 < n; ++k) {
        const double difference = m_samples[k - 1].level - m_samples[k].level;
        if (difference != previous)
            row.push_back({m_samples[k].step, int32_t(roundHalfEven(m_samples[k].level))});
        previous = difference;
    }
    row.push_back({m_samples[n - 1].step, int32_t(truncToInt(m_samples[n - 1].level))});
    if (row.size() >= 2) {
        const int32_t origin = row[1].time;
        for (size_t i = 1; i < row.size(); ++i)
            row[i].time -= origin;
    }
    return row;
}

} // namespace lyr
