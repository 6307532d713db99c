#include "ThresholdDrift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lyr::sim {

namespace {
// Knots further out than this are not drawn: the drift then holds still.
constexpr size_t kMaxKnots = 1 << 20;
} // namespace

ThresholdDrift::ThresholdDrift(double amplitudeDb, double periodMs, uint32_t seed)
    : m_amplitude(amplitudeDb)
    , m_periodUs(std::max<int64_t>(1000, int64_t(periodMs * 1000)))
    , m_random(seed)
{}

double ThresholdDrift::knot(size_t index)
{
    index = std::min(index, kMaxKnots);
    while (m_knots.size() <= index) {
        // Not a distribution object: their results differ between libraries.
        const double unit = double(m_random()) / 4294967296.0;
        m_knots.push_back((2 * unit - 1) * m_amplitude);
    }
    return m_knots[index];
}

double ThresholdDrift::at(int64_t timeUs)
{
    if (m_amplitude <= 0 || timeUs < 0)
        return 0;
    const size_t k = size_t(timeUs / m_periodUs);
    const double x = double(timeUs % m_periodUs) / double(m_periodUs);
    const double w = (1 - std::cos(std::numbers::pi * x)) / 2;
    return knot(k) * (1 - w) + knot(k + 1) * w;
}

} // namespace lyr::sim
