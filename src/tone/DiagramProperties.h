#pragma once

#include "platform/EdgeRect.h"
#include "tone/ValueConverter.h"

#include <memory>

namespace lyr {

// The geometry of one diagram kind: derives the framed plot rectangle from the
// area given to the diagram, owns one converter per axis with the kind's value
// ranges, and supplies the font height and marker size that fit the plot.
// Every coordinate a diagram draws comes from here, on screen and on paper.
class DiagramProperties
{
public:
    virtual ~DiagramProperties() = default;
    DiagramProperties(const DiagramProperties &) = delete;
    DiagramProperties &operator=(const DiagramProperties &) = delete;

    // The plot rectangle that belongs to an area.
    virtual EdgeRect calcPlotRect(const EdgeRect &bounds) const = 0;

    void setBoundsRect(const EdgeRect &rect) { m_boundsRect = rect; }
    // A rectangle equal to boundsRect is replaced by calcPlotRect of it; any
    // other is used as the plot unchanged (printing into a given rectangle).
    // Sets both pixel ranges, markerSize and fontHeight.
    void setPlotRect(const EdgeRect &rect);
    // The usual call when a diagram is resized: bounds and plot together.
    void setRect(const EdgeRect &rect);

    const EdgeRect &boundsRect() const { return m_boundsRect; }
    const EdgeRect &plotRect() const { return m_plotRect; }
    // Negative: a character height in pixels (QFont::setPixelSize(-fontHeight)).
    int fontHeight() const { return m_fontHeight; }
    // Half the width of a marker symbol in pixels.
    int markerSize() const { return m_markerSize; }

    ValueConverter &xConverter() { return *m_x; }
    ValueConverter &yConverter() { return *m_y; }
    const ValueConverter &xConverter() const { return *m_x; }
    const ValueConverter &yConverter() const { return *m_y; }

    int yTopValue() const { return m_y->valueLow(); }
    int yBottomValue() const { return m_y->valueHigh(); }
    int xToValue(int pixel) const { return m_x->pixelToValue(pixel); }
    int yToValue(int pixel) const { return m_y->pixelToValue(pixel); }
    int xToPixel(int value) const { return m_x->valueToPixel(value); }
    int yToPixel(int value) const { return m_y->valueToPixel(value); }

protected:
    // Bounds and plot both become `bounds`; the converters span it.
    // fontDivisor is the (negative) number the plot height is divided by.
    DiagramProperties(const EdgeRect &bounds, int fontDivisor);
    void setConverters(std::unique_ptr<ValueConverter> x, std::unique_ptr<ValueConverter> y);
    // The y value whose pixel distance from y value 0, halved, is the marker size.
    virtual int markerSizeValue() const { return 4; }

    // The plot of width w and height h at the bounds' top-left corner, moved
    // by (dx, dy); each of the four is rounded on its own.
    static EdgeRect placePlot(const EdgeRect &bounds, double w, double h, double dx, double dy);

private:
    EdgeRect m_boundsRect;
    EdgeRect m_plotRect;
    int m_fontHeight = 0;
    int m_markerSize = 0;
    int m_fontDivisor;
    std::unique_ptr<ValueConverter> m_x;
    std::unique_ptr<ValueConverter> m_y;
};

// The pure-tone audiogram kinds: a frequency axis through a table of points,
// created with snap set so that a pointer position always selects a table
// frequency.
class AudiogramProperties : public DiagramProperties
{
public:
    int pointCount() const { return m_frequencies->pointCount(); }
    // The frequency of point index, 1-based; 0 (with a logged assertion)
    // outside 1..pointCount.
    int frequencyAt(int index) const;
    virtual int referenceFrequency() const = 0;
    LogarithmicLookUpValueConverter &frequencyConverter() { return *m_frequencies; }
    const LogarithmicLookUpValueConverter &frequencyConverter() const { return *m_frequencies; }

protected:
    AudiogramProperties(const EdgeRect &bounds,
                        std::unique_ptr<LogarithmicLookUpValueConverter> x, int levelTop,
                        int levelBottom);

private:
    LogarithmicLookUpValueConverter *m_frequencies;
};

// 125 Hz .. 16 kHz against -10 .. 130 dB.
class NormAudiogramProperties : public AudiogramProperties
{
public:
    explicit NormAudiogramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
    int referenceFrequency() const override { return 1000; }
};

// 4 kHz .. 16 kHz against -20 .. 110 dB.
class HiAudiogramProperties : public AudiogramProperties
{
public:
    explicit HiAudiogramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
    int referenceFrequency() const override { return 8000; }
};

// Speech audiogram: 0 .. 100 % against -10 .. 120 dB.
class SpeechAudiogramProperties : public DiagramProperties
{
public:
    explicit SpeechAudiogramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
};

// Dichotic diagram: -15 .. 100 (unchecked, may be mirrored) against 0 .. 6.
class DichoticDiagramProperties : public DiagramProperties
{
public:
    explicit DichoticDiagramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
    // Mirrors the x axis by exchanging its value range.
    void mirrorXAxis();

protected:
    int markerSizeValue() const override { return 1; }
};

// Fowler balance diagram: 0 .. 9 against -10 .. 110 dB.
class FowlerDiagramProperties : public DiagramProperties
{
public:
    explicit FowlerDiagramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
};

// Adaptive test, binaural ILD: 0 .. 11 against -13 .. 7.
class AdaptiveBILDDiagramProperties : public DiagramProperties
{
public:
    explicit AdaptiveBILDDiagramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
};

// Adaptive test, ILD: 0 .. 16 against -13 .. 7.
class AdaptiveILDDiagramProperties : public DiagramProperties
{
public:
    explicit AdaptiveILDDiagramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
};

// Adaptive test, monaural: 0 .. 6 against 0 .. 110.
class AdaptiveMonauralDiagramProperties : public DiagramProperties
{
public:
    explicit AdaptiveMonauralDiagramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
};

// Fixed-frequency Bekesy trace: 0 .. 1200 against -10 .. 110 dB.
class FixedBekesyDiagramProperties : public DiagramProperties
{
public:
    explicit FixedBekesyDiagramProperties(const EdgeRect &bounds = {});
    EdgeRect calcPlotRect(const EdgeRect &bounds) const override;
};

} // namespace lyr
