#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lyr {

// Maps one axis of a diagram between pixel positions and data values. The
// pixel range runs from pixelLow (start of the axis) to pixelHigh (its end,
// exclusive in the rectangle sense: 16 kHz of a plot 0..210 lies at 210).
// Values arrive from stored records as arbitrary 32-bit numbers, so every
// computation is done in double and limited before it becomes an int.
class ValueConverter
{
public:
    virtual ~ValueConverter() = default;
    ValueConverter(const ValueConverter &) = delete;
    ValueConverter &operator=(const ValueConverter &) = delete;

    // Derives scale and inverseScale (and the fixed points of the table
    // kinds) from the four range fields.
    virtual void recompute() = 0;
    // Stores the pixel range and recomputes unless both ends are equal; an
    // empty axis keeps its old scale.
    void setPixelRange(int pixelLow, int pixelHigh);
    virtual int pixelToValue(int pixel) const = 0;
    virtual int valueToPixel(int value) const = 0;

    int pixelLow() const { return m_pixelLow; }
    int pixelHigh() const { return m_pixelHigh; }
    int valueLow() const { return m_valueLow; }
    int valueHigh() const { return m_valueHigh; }
    double scale() const { return m_scale; }
    double inverseScale() const { return m_inverseScale; }

    // Exchanges valueLow and valueHigh and recomputes (mirrors the axis).
    void swapValueRange();

protected:
    ValueConverter(int valueLow, int valueHigh);

    int m_pixelLow = 0;
    int m_pixelHigh = 0;
    int m_valueLow;
    int m_valueHigh;
    double m_scale = 0.0;
    double m_inverseScale = 0.0;
};

// Linear axis; results are limited to the value and pixel ranges, which
// must ascend.
class LinearValueConverter : public ValueConverter
{
public:
    LinearValueConverter(int pixelLow, int pixelHigh, int valueLow, int valueHigh);
    void recompute() override;
    int pixelToValue(int pixel) const override;
    int valueToPixel(int value) const override;

protected:
    double rawValue(int pixel) const;
    double rawPixel(int value) const;
};

// Linear axis without limits, for axes whose range may run backwards.
class UncheckedLinearValueConverter : public LinearValueConverter
{
public:
    UncheckedLinearValueConverter(int pixelLow, int pixelHigh, int valueLow, int valueHigh);
    int pixelToValue(int pixel) const override;
    int valueToPixel(int value) const override;
};

// Logarithmic (base 2) axis, limited to its ranges.
class LogarithmicValueConverter : public ValueConverter
{
public:
    LogarithmicValueConverter(int pixelLow, int pixelHigh, int valueLow, int valueHigh);
    void recompute() override;
    int pixelToValue(int pixel) const override;
    int valueToPixel(int value) const override;

protected:
    using ValueConverter::ValueConverter;
};

// A logarithmic axis laid out through a table of fixed points (the
// frequencies of an audiogram). With snap set every pixel selects a table
// point; without it positions between points are interpolated
// logarithmically.
class LogarithmicLookUpValueConverter : public LogarithmicValueConverter
{
public:
    struct Point
    {
        int32_t value = 0;
        int32_t pixel = 0;
    };
    static constexpr int kMaxPoints = 14;

    void recompute() override;
    int pixelToValue(int pixel) const override;
    int valueToPixel(int value) const override;

    int pointCount() const { return m_pointCount; }
    const Point &pointAt(int index) const { return m_points[std::size_t(index)]; } // 0-based
    bool snap() const { return m_snap; }
    void setSnap(bool snap) { m_snap = snap; }

protected:
    // The table: frequencies and their layout units out of a total of
    // unitCount. Point values are set here, so a converter that never saw a
    // real pixel range still answers with table values.
    LogarithmicLookUpValueConverter(int pixelLow, int pixelHigh, const int *values,
                                    const int *units, int count, int unitCount);

private:
    std::array<Point, kMaxPoints> m_points{};
    std::array<int, kMaxPoints> m_units{};
    int m_pointCount = 0;
    int m_unitCount = 1;
    bool m_snap = false;
};

// The 14 frequencies of the pure-tone audiogram, 125 Hz to 16 kHz.
class AudiogramLogarithmicLookUpValueConverter : public LogarithmicLookUpValueConverter
{
public:
    AudiogramLogarithmicLookUpValueConverter(int pixelLow, int pixelHigh);
};

// The 10 frequencies of the high-frequency audiogram, 4 kHz to 16 kHz.
class HighAudiogramLogarithmicLookUpValueConverter : public LogarithmicLookUpValueConverter
{
public:
    HighAudiogramLogarithmicLookUpValueConverter(int pixelLow, int pixelHigh);
};

// Resets the snap flag of a table converter when the scope ends, also when
// drawing throws.
class SnapGuard
{
public:
    SnapGuard(LogarithmicLookUpValueConverter &converter, bool snap)
        : m_converter(converter)
        , m_saved(converter.snap())
    {
        converter.setSnap(snap);
    }
    ~SnapGuard() { m_converter.setSnap(m_saved); }
    SnapGuard(const SnapGuard &) = delete;
    SnapGuard &operator=(const SnapGuard &) = delete;

private:
    LogarithmicLookUpValueConverter &m_converter;
    bool m_saved;
};

} // namespace lyr
