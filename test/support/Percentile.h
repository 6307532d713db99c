#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace lyr::test {

// The p-quantile (0..1) of measured values, interpolated linearly between
// the two nearest ranks; 0 for no values.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const size_t lo = size_t(std::floor(rank));
    const size_t hi = std::min(values.size() - 1, lo + 1);
    return values[lo] + (values[hi] - values[lo]) * (rank - double(lo));
}

} // namespace lyr::test
