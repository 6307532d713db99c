/*
 * Sets up the pixel geometry of each kind of result diagram: a bounds rectangle, a plot rectangle
 * inside it, and x and y value converters that map data values to pixels. Each kind picks its
 * value ranges in its constructor and its plot proportions in calcPlotRect. Converters must be
 * installed through setConverters before setPlotRect or setRect is called. Those calls set the
 * converters' pixel ranges and derive the marker size and font height from the plot.
 */
#include "DiagramProperties.h"

#include "platform/Assert.h"
#include "platform/Rounding.h"

namespace lyr {

namespace {

std::unique_ptr<ValueConverter> linearX(const EdgeRect &r, int low, int high)
{
    return std::make_unique<LinearValueConverter>(r.left, r.right, low, high);
}

std::unique_ptr<ValueConverter> linearY(const EdgeRect &r, int low, int high)
{
    return std::make_unique<LinearValueConverter>(r.top, r.bottom, low, high);
}

} // namespace

DiagramProperties::DiagramProperties(const EdgeRect &bounds, int fontDivisor)
    : m_boundsRect(bounds)
    , m_plotRect(bounds)
    , m_fontDivisor(fontDivisor)
{}

void DiagramProperties::setConverters(std::unique_ptr<ValueConverter> x,
                                      std::unique_ptr<ValueConverter> y)
{
    m_x = std::move(x);
    m_y = std::move(y);
}

EdgeRect DiagramProperties::placePlot(const EdgeRect &bounds, double w, double h, double dx,
                                        double dy)
{
    // Offsets and sizes are rounded one by one, half to even. Example: bounds at (0, 0) that are
    // 900 wide give NormAudiogramProperties u = 100 and a plot from (150, 160) to (850, 860).
    const int left = bounds.left + roundHalfEven(dx);
    const int top = bounds.top + roundHalfEven(dy);
    return {left, top, left + roundHalfEven(w), top + roundHalfEven(h)};
}

void DiagramProperties::setPlotRect(const EdgeRect &rect)
{
    // Passing the bounds themselves asks for the kind's own proportions; any other rectangle is
    // taken as the plot as it stands.
    m_plotRect = rect == m_boundsRect ? calcPlotRect(rect) : rect;
    m_x->setPixelRange(m_plotRect.left, m_plotRect.right);
    m_y->setPixelRange(m_plotRect.top, m_plotRect.bottom);
    // Half the pixel span of markerSizeValue() on the y axis.
    m_markerSize = (yToPixel(markerSizeValue()) - yToPixel(0)) / 2;
    // The divisors are negative, so the height is too: a 700-pixel plot with divisor -20 gives
    // -35, the form that diagramPaint::setFont turns into 35 px.
    m_fontHeight = truncToInt(double(m_plotRect.height()) / m_fontDivisor);
}

void DiagramProperties::setRect(const EdgeRect &rect)
{
    // Bounds come first, because setPlotRect compares its argument with them.
    setBoundsRect(rect);
    setPlotRect(rect);
}

// Audiograms ----------------------------------------------------------------

AudiogramProperties::AudiogramProperties(const EdgeRect &bounds,
                                         std::unique_ptr<LogarithmicLookUpValueConverter> x,
                                         int levelTop, int levelBottom)
    : DiagramProperties(bounds, -20)
    , m_frequencies(x.get())
{
    x->setSnap(true);
    // The raw pointer in m_frequencies is taken before the move and stays valid while the base
    // holds this converter.
    setConverters(std::move(x), linearY(bounds, levelTop, levelBottom));
}

int AudiogramProperties::frequencyAt(int index) const
{
    // Indexes are 1-based; an index outside 1 .. pointCount() fails the assertion and yields 0.
    LYR_ASSERT(index >= 1 && index <= pointCount(), return 0);
    return m_frequencies->pointAt(index - 1).value;
}

NormAudiogramProperties::NormAudiogramProperties(const EdgeRect &bounds)
    : AudiogramProperties(
          bounds,
          std::make_unique<AudiogramLogarithmicLookUpValueConverter>(bounds.left, bounds.right),
          -10, 130)
{}

EdgeRect NormAudiogramProperties::calcPlotRect(const EdgeRect &b) const
{
    const double u = b.width() / 9.0;
    return placePlot(b, 7 * u, 7 * u, 1.5 * u, 1.6 * u);
}

HiAudiogramProperties::HiAudiogramProperties(const EdgeRect &bounds)
    : AudiogramProperties(
          bounds,
          std::make_unique<HighAudiogramLogarithmicLookUpValueConverter>(bounds.left, bounds.right),
          -20, 110)
{}

EdgeRect HiAudiogramProperties::calcPlotRect(const EdgeRect &b) const
{
    // The plot is 7a tall, the same height as the norm audiogram's 7u, and 12/13 of that wide,
    // offset 2a from the left.
    const double a = b.width() / 9.0;
    const double u = 7 * a / 13;
    return placePlot(b, 12 * u, 13 * u, 2 * a, 1.6 * a);
}

// The other kinds ------------------------------------------------------------

SpeechAudiogramProperties::SpeechAudiogramProperties(const EdgeRect &bounds)
    : DiagramProperties(bounds, -25)
{
    setConverters(linearX(bounds, 0, 100), linearY(bounds, -10, 120));
}

EdgeRect SpeechAudiogramProperties::calcPlotRect(const EdgeRect &b) const
{
    // Sized from the height rather than the width: u is a 31st of it.
    const double u = b.height() / 31.0;
    return placePlot(b, 10 * u, 26 * u, 3.5 * u, 3.5 * u);
}

DichoticDiagramProperties::DichoticDiagramProperties(const EdgeRect &bounds)
    : DiagramProperties(bounds, -8)
{
    setConverters(
        std::make_unique<UncheckedLinearValueConverter>(bounds.left, bounds.right, -15, 100),
        linearY(bounds, 0, 6));
}

EdgeRect DichoticDiagramProperties::calcPlotRect(const EdgeRect &b) const
{
    const double u = b.height() / 9.0;
    return placePlot(b, 16 * u, 5.5 * u, 1.5 * u, 3 * u);
}

void DichoticDiagramProperties::mirrorXAxis()
{
    // Swaps the x converter's value ends, so -15 and 100 trade sides.
    xConverter().swapValueRange();
}

FowlerDiagramProperties::FowlerDiagramProperties(const EdgeRect &bounds)
    : DiagramProperties(bounds, -27)
{
    setConverters(linearX(bounds, 0, 9), linearY(bounds, -10, 110));
}

EdgeRect FowlerDiagramProperties::calcPlotRect(const EdgeRect &b) const
{
    // The Fowler, BILD, ILD, monaural and Bekesy plots share u = height / 18 and are 15u tall at
    // offset (2.3u, 1.5u); only the width in u differs.
    const double u = b.height() / 18.0;
    return placePlot(b, 3 * u, 15 * u, 2.3 * u, 1.5 * u);
}

AdaptiveBILDDiagramProperties::AdaptiveBILDDiagramProperties(const EdgeRect &bounds)
    : DiagramProperties(bounds, -27)
{
    setConverters(linearX(bounds, 0, 11), linearY(bounds, -13, 7));
}

EdgeRect AdaptiveBILDDiagramProperties::calcPlotRect(const EdgeRect &b) const
{
    const double u = b.height() / 18.0;
    return placePlot(b, 6 * u, 15 * u, 2.3 * u, 1.5 * u);
}

AdaptiveILDDiagramProperties::AdaptiveILDDiagramProperties(const EdgeRect &bounds)
    : DiagramProperties(bounds, -27)
{
    setConverters(linearX(bounds, 0, 16), linearY(bounds, -13, 7));
}

EdgeRect AdaptiveILDDiagramProperties::calcPlotRect(const EdgeRect &b) const
{
    const double u = b.height() / 18.0;
    return placePlot(b, 9 * u, 15 * u, 2.3 * u, 1.5 * u);
}

AdaptiveMonauralDiagramProperties::AdaptiveMonauralDiagramProperties(const EdgeRect &bounds)
    : DiagramProperties(bounds, -27)
{
    setConverters(linearX(bounds, 0, 6), linearY(bounds, 0, 110));
}

EdgeRect AdaptiveMonauralDiagramProperties::calcPlotRect(const EdgeRect &b) const
{
    const double u = b.height() / 18.0;
    return placePlot(b, 4 * u, 15 * u, 2.3 * u, 1.5 * u);
}

FixedBekesyDiagramProperties::FixedBekesyDiagramProperties(const EdgeRect &bounds)
    : DiagramProperties(bounds, -25)
{
    setConverters(linearX(bounds, 0, 1200), linearY(bounds, -10, 110));
}

EdgeRect FixedBekesyDiagramProperties::calcPlotRect(const EdgeRect &b) const
{
    const double u = b.height() / 18.0;
    return placePlot(b, 17 * u, 15 * u, 2.3 * u, 1.5 * u);
}

} // namespace lyr
