#pragma once

#include <cmath>
#include <cstdint>

namespace lyr {

// Rounds to the nearest integer, ties to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
// Every level, pixel, percentage and attenuator word is rounded this way;
// std::round and qRound round ties away from zero and must not be used.
inline double roundHalfEvenF(double value)
{
    return std::nearbyint(value); // the default rounding mode is to-nearest-even
}

inline int roundHalfEven(double value)
{
    const double r = std::nearbyint(value);
    if (!(r >= -2147483648.0)) // also catches NaN
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(r);
}

inline int64_t roundHalfEven64(double value)
{
    return static_cast<int64_t>(std::nearbyint(value));
}

// Truncation towards zero, saturated to the int range.
inline int truncToInt(double value)
{
    if (!(value >= -2147483648.0))
        return INT32_MIN;
    if (value > 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(value);
}

} // namespace lyr
