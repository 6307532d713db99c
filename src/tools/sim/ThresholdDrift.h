#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace lyr::sim {

// A threshold that wanders over time, so that a tracked threshold (a Bekesy
// trace) is no perfect zig-zag: knots drawn evenly from -amplitude..+amplitude
// dB one period apart, joined smoothly (half a cosine from knot to knot).
// Seeded, so a run repeats exactly for the same times.
class ThresholdDrift
{
public:
    ThresholdDrift(double amplitudeDb, double periodMs, uint32_t seed);

    // The shift at a time since the start, in dB; 0 with no amplitude.
    double at(int64_t timeUs);

private:
    double knot(size_t index);

    double m_amplitude;
    int64_t m_periodUs;
    std::mt19937 m_random;
    std::vector<double> m_knots;
};

} // namespace lyr::sim
