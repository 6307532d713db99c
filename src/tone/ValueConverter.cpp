/*
 * Maps diagram axes between pixel positions and values, linearly, logarithmically or through a
 * table of fixed frequencies. The base class keeps the four range ends. setPixelRange and
 * swapValueRange call the subclass's recompute, which derives the scales and, for the table kind,
 * each point's pixel. Conversions work in double and pass through limited, except in the unchecked
 * linear kind, which only rounds.
 */
#include "ValueConverter.h"

#include "platform/Rounding.h"

#include <cmath>

namespace lyr {

namespace {

// Limits a double to [low, high] (low wins when the range is reversed, as
// the comparisons below are made in this order) and returns it as int.
int limited(double v, int low, int high)
{
    if (!(v >= low)) // NaN ends up low as well
        return low;
    if (v > high)
        return high;
    // int() truncates toward zero; every caller rounds before this point.
    return int(v);
}

double log2Of(double v)
{
    // Non-positive input yields negative infinity instead of a domain error from std::log2, and
    // limited then catches the infinite or NaN result.
    return v > 0 ? std::log2(v) : -HUGE_VAL;
}

// Each frequency's unit is its place out of the total passed to the constructor (21 here, 24 for
// the high table). On a plot 0..210, 1000 Hz at unit 9 lies at pixel 90.
constexpr int kAudiogramValues[] = {125,  250,  500,  750,  1000,  1500,  2000,
                                    3000, 4000, 6000, 8000, 10000, 12500, 16000};
constexpr int kAudiogramUnits[] = {0, 3, 6, 8, 9, 11, 12, 14, 15, 17, 18, 19, 20, 21};
constexpr int kHighValues[] = {4000, 5000, 6000, 8000, 9000, 10000, 11200, 12500, 14000, 16000};
constexpr int kHighUnits[] = {0, 4, 7, 12, 14, 16, 18, 20, 22, 24};

} // namespace

ValueConverter::ValueConverter(int valueLow, int valueHigh)
    : m_valueLow(valueLow)
    , m_valueHigh(valueHigh)
{}

void ValueConverter::setPixelRange(int pixelLow, int pixelHigh)
{
    m_pixelLow = pixelLow;
    m_pixelHigh = pixelHigh;
    // Equal ends would make the pixel span zero and the scale a division by zero, so the old scale
    // is kept.
    if (pixelLow != pixelHigh)
        recompute();
}

void ValueConverter::swapValueRange()
{
    std::swap(m_valueLow, m_valueHigh);
    if (m_pixelLow != m_pixelHigh)
        recompute();
}

// Linear ------------------------------------------------------------------

LinearValueConverter::LinearValueConverter(int pixelLow, int pixelHigh, int valueLow, int valueHigh)
    : ValueConverter(valueLow, valueHigh)
{
    // The pixel range is set here rather than in the base constructor, because only now does the
    // virtual recompute reach this class.
    setPixelRange(pixelLow, pixelHigh);
}

void LinearValueConverter::recompute()
{
    // The scale is value units per pixel. Pixels 0..100 over values −10..120 give 1.3, so pixel 50
    // maps to −10 + 65 = 55.
    m_scale = (double(m_valueHigh) - m_valueLow) / (double(m_pixelHigh) - m_pixelLow);
    // Equal value ends give scale 0; the inverse is then 0 instead of infinity.
    m_inverseScale = m_scale != 0.0 ? 1.0 / m_scale : 0.0;
}

double LinearValueConverter::rawValue(int pixel) const
{
    return m_valueLow + roundHalfEvenF((double(pixel) - m_pixelLow) * m_scale);
}

double LinearValueConverter::rawPixel(int value) const
{
    return m_pixelLow + roundHalfEvenF((double(value) - m_valueLow) * m_inverseScale);
}

int LinearValueConverter::pixelToValue(int pixel) const
{
    return limited(rawValue(pixel), m_valueLow, m_valueHigh);
}

int LinearValueConverter::valueToPixel(int value) const
{
    return limited(rawPixel(value), m_pixelLow, m_pixelHigh);
}

UncheckedLinearValueConverter::UncheckedLinearValueConverter(int pixelLow, int pixelHigh,
                                                             int valueLow, int valueHigh)
    : LinearValueConverter(pixelLow, pixelHigh, valueLow, valueHigh)
{}

int UncheckedLinearValueConverter::pixelToValue(int pixel) const
{
    // Rounding replaces limiting, so pixels outside the range yield values beyond it, and reversed
    // ranges still convert.
    return roundHalfEven(rawValue(pixel));
}

int UncheckedLinearValueConverter::valueToPixel(int value) const
{
    return roundHalfEven(rawPixel(value));
}

// Logarithmic -------------------------------------------------------------

LogarithmicValueConverter::LogarithmicValueConverter(int pixelLow, int pixelHigh, int valueLow,
                                                     int valueHigh)
    : ValueConverter(valueLow, valueHigh)
{
    setPixelRange(pixelLow, pixelHigh);
}

void LogarithmicValueConverter::recompute()
{
    // A logarithm needs positive ends; otherwise both scales are set to 0.
    if (m_valueLow <= 0 || m_valueHigh <= 0) {
        m_scale = m_inverseScale = 0.0;
        return;
    }
    m_scale = (std::log2(double(m_valueHigh)) - std::log2(double(m_valueLow))) /
              (double(m_pixelHigh) - m_pixelLow);
    m_inverseScale = m_scale != 0.0 ? 1.0 / m_scale : 0.0;
}

int LogarithmicValueConverter::pixelToValue(int pixel) const
{
    const double e = log2Of(m_valueLow) + (double(pixel) - m_pixelLow) * m_scale;
    // Example: values 125..8000 over pixels 0..600 span 6 octaves, a scale of 0.01 per pixel, so
    // pixel 300 gives 125 × 2³ = 1000.
    return limited(roundHalfEvenF(std::exp2(e)), m_valueLow, m_valueHigh);
}

int LogarithmicValueConverter::valueToPixel(int value) const
{
    const double d = (log2Of(value) - log2Of(m_valueLow)) * m_inverseScale;
    return limited(m_pixelLow + roundHalfEvenF(d), m_pixelLow, m_pixelHigh);
}

// Table -------------------------------------------------------------------

LogarithmicLookUpValueConverter::LogarithmicLookUpValueConverter(int pixelLow, int pixelHigh,
                                                                 const int *values,
                                                                 const int *units, int count,
                                                                 int unitCount)
    : LogarithmicValueConverter(values[0], values[count - 1])
    , m_pointCount(count)
    , m_unitCount(unitCount)
{
    // Every point starts at pixelLow and the pixel range is first made empty. If the given ends
    // are equal, no recompute runs and each point still answers with its table value. count must
    // lie between 1 and kMaxPoints.
    for (int i = 0; i < count; ++i) {
        m_points[size_t(i)] = {values[i], pixelLow};
        m_units[size_t(i)] = units[i];
    }
    m_pixelLow = m_pixelHigh = pixelLow;
    setPixelRange(pixelLow, pixelHigh);
}

void LogarithmicLookUpValueConverter::recompute()
{
    LogarithmicValueConverter::recompute();
    const double span = double(m_pixelHigh) - m_pixelLow;
    // Each point is placed at its share of the span: unit 9 of 21 on a span of 210 gives 90.
    for (int i = 0; i < m_pointCount; ++i)
        m_points[size_t(i)].pixel =
            roundHalfEven(m_pixelLow + roundHalfEvenF(m_units[size_t(i)] * span / m_unitCount));
}

int LogarithmicLookUpValueConverter::pixelToValue(int pixel) const
{
    if (m_pointCount == 0)
        return m_valueLow;
    int i = 0;
    // The first point at or right of the pixel becomes hi. Pixels before the first point give its
    // value, and pixels past the last give the last value.
    while (i < m_pointCount && m_points[size_t(i)].pixel < pixel)
        ++i;
    if (i == m_pointCount)
        return m_points[size_t(m_pointCount - 1)].value;
    const Point &hi = m_points[size_t(i)];
    if (i == 0 || hi.pixel == pixel)
        return hi.value;
    const Point &lo = m_points[size_t(i - 1)];
    // A pixel exactly halfway takes the upper point: between 1000 at 90 and 1500 at 110, pixel 100
    // gives 1500.
    if (m_snap)
        return (pixel - lo.pixel) < (hi.pixel - pixel) ? lo.value : hi.value;
    const double l0 = std::log2(double(lo.value));
    const double l1 = std::log2(double(hi.value));
    // Without snap, pixel 100 in that interval gives 1000 × √1.5 ≈ 1224.7, rounded to 1225.
    return roundHalfEven(
        std::exp2(l0 + (l1 - l0) * (double(pixel) - lo.pixel) / (double(hi.pixel) - lo.pixel)));
}

int LogarithmicLookUpValueConverter::valueToPixel(int value) const
{
    if (m_pointCount == 0)
        return m_pixelLow;
    int i = 0;
    while (i < m_pointCount && m_points[size_t(i)].value < value)
        ++i;
    if (i == m_pointCount)
        return m_points[size_t(m_pointCount - 1)].pixel;
    const Point &hi = m_points[size_t(i)];
    if (i == 0 || hi.value == value)
        return hi.pixel;
    const Point &lo = m_points[size_t(i - 1)];
    if (m_snap)
        return (double(value) - lo.value) < (double(hi.value) - value) ? lo.pixel : hi.pixel;
    const double l0 = std::log2(double(lo.value));
    const double l1 = std::log2(double(hi.value));
    // This is the inverse of the interpolation above: 1225 between 1000 at 90 and 1500 at 110 lies
    // halfway in log2, at pixel 100.
    return lo.pixel + roundHalfEven((double(hi.pixel) - lo.pixel) *
                                    (std::log2(double(value)) - l0) / (l1 - l0));
}

AudiogramLogarithmicLookUpValueConverter::AudiogramLogarithmicLookUpValueConverter(int pixelLow,
                                                                                   int pixelHigh)
    : LogarithmicLookUpValueConverter(pixelLow, pixelHigh, kAudiogramValues, kAudiogramUnits,
                                      int(std::size(kAudiogramValues)), 21)
{}

HighAudiogramLogarithmicLookUpValueConverter::HighAudiogramLogarithmicLookUpValueConverter(
    int pixelLow, int pixelHigh)
    : LogarithmicLookUpValueConverter(pixelLow, pixelHigh, kHighValues, kHighUnits,
                                      int(std::size(kHighValues)), 24)
{}

} // namespace lyr
