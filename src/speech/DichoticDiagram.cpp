/*
 * Draws the static dichotic diagram: a grid of percentage columns from 0 to 100 and six rows, with
 * row 1 set apart as the monaural row, axis labels, and then the result markers. Each marker is
 * placed at x from its frequency field and y from its position in the list, and it is joined by a
 * line to the marker before it. paint draws into a widget rectangle with a button-face background
 * and an etched frame, and it recomputes the geometry only when that rectangle changes. printTo
 * draws into a given plot rectangle and afterwards restores the screen geometry. setEar mirrors
 * the x axis when the ear switches.
 */
#include "DichoticDiagram.h"

#include "tone/DiagramPaint.h"
#include "tone/PixelCanvas.h"

#include <QFontMetrics>
#include <QPainter>

namespace lyr {

LyrStaticDichoticDiagram::LyrStaticDichoticDiagram() = default;

LyrStaticDichoticDiagram::~LyrStaticDichoticDiagram() = default;

void LyrStaticDichoticDiagram::setEar(uint8_t ear)
{
    // Mirrors only when the ear changes between zero and non-zero, and stores any non-zero ear as
    // 1: setEar(2) after setEar(0) mirrors once, and a later setEar(1) changes nothing.
    if ((ear == 0) != (m_ear == 0))
        m_properties.mirrorXAxis();
    m_ear = ear == 0 ? 0 : 1;
}

void LyrStaticDichoticDiagram::setBounds(const QRect &client)
{
    m_client = client;
    m_properties.setRect(EdgeRect::fromQRect(client));
}

void LyrStaticDichoticDiagram::paint(QPainter &painter, const QRect &client)
{
    if (client != m_client)
        setBounds(client);
    painter.save();
    painter.setClipRect(client);
    painter.fillRect(client, diagramPaint::kBtnFace);
    draw(painter);
    diagramPaint::etchedFrame(painter, client);
    painter.restore();
}

void LyrStaticDichoticDiagram::printTo(QPainter &painter, const QRect &plot)
{
    // Both rectangles are saved before printing and restored afterwards, so printing leaves the
    // on-screen layout as it was.
    const EdgeRect savedBounds = m_properties.boundsRect();
    const EdgeRect savedPlot = m_properties.plotRect();
    m_properties.setPlotRect(EdgeRect::fromQRect(plot));
    painter.save();
    draw(painter);
    painter.restore();
    m_properties.setBoundsRect(savedBounds);
    m_properties.setPlotRect(savedPlot);
}

void LyrStaticDichoticDiagram::draw(QPainter &painter)
{
    const DichoticDiagramProperties &p = m_properties;
    diagramPaint::setFont(painter, p.fontHeight());
    const EdgeRect plot = p.plotRect();
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    const auto x = [&p](int v) { return p.xToPixel(v); };
    const auto y = [&p](int v) { return p.yToPixel(v); };
    {
        PixelCanvas canvas(painter, Qt::black, 1);
        canvas.rectOutline(plot.left, plot.top, plot.right - 1, plot.bottom - 1);
        // Column lines reach half a text height above the plot, into the tick label area.
        for (int row = 1; row <= 6; ++row)
            canvas.line({plot.left, y(row)}, {plot.right, y(row)});
        for (int percent = 0; percent <= 100; percent += 10)
            canvas.line({x(percent), plot.top - h / 2}, {x(percent), plot.bottom});
        // The monaural row apart from the dichotic ones.
        const int left = std::min(x(-22), x(100)), right = std::max(x(-22), x(100));
        canvas.line({left, y(1) - 1}, {right, y(1) - 1});
        canvas.line({left, y(1) + 1}, {right, y(1) + 1});
    }
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    const auto centred = [&](const QString &s, int atX, int top) {
        diagramPaint::text(painter, atX - fm.horizontalAdvance(s) / 2, top, s, Qt::black);
    };
    for (int percent = 0; percent <= 100; percent += 10)
        centred(QString::number(percent), x(percent), plot.top - h / 2 - h);
    centred(QStringLiteral("Verständnis in %"), x(50), plot.top - 3 * h);
    centred(QStringLiteral("dB"), x(-8), plot.top - 3 * h);
    const auto upwards = [&](const QString &s, int bottom) {
        painter.save();
        // The labels run upwards beside x(-20): "dichotisch " is placed so that it ends exactly at
        // row 1, where " monaural" begins.
        painter.translate(x(-20) - h / 2, bottom);
        painter.rotate(-90);
        diagramPaint::text(painter, 0, 0, s, Qt::black);
        painter.restore();
    };
    upwards(QStringLiteral("dichotisch "),
            y(1) + fm.horizontalAdvance(QStringLiteral("dichotisch ")));
    upwards(QStringLiteral(" monaural"), y(1));
    painter.restore();

    // The comparison is drawn first so that the current results paint over it.
    if (m_comparisonVisible)
        drawResults(painter, m_comparison, MarkerColourMode::Comparison);
    drawResults(painter, m_results, MarkerColourMode::Current);
}

void LyrStaticDichoticDiagram::drawResults(QPainter &painter, const std::vector<Marker> &results,
                                           MarkerColourMode mode)
{
    const DichoticDiagramProperties &p = m_properties;
    // Each marker after the first is joined to the one before it by a line in its side's colour,
    // drawn with a pen at least 1 pixel wide.
    for (size_t i = 0; i < results.size(); ++i) {
        const Marker &m = results[i];
        const QPoint at(p.xToPixel(m.frequency), p.yToPixel(int(i)));
        if (i > 0) {
            const Marker &before = results[i - 1];
            PixelCanvas canvas(painter, markerColour(m.side, ColourSlot::Side, mode),
                               std::max(1, m_penWidth));
            canvas.line({p.xToPixel(before.frequency), p.yToPixel(int(i) - 1)}, at);
        }
        drawMarker(painter, m, at.x(), at.y(), p.markerSize(), mode, std::max(1, m_penWidth));
    }
}

} // namespace lyr
