/*
 * Draws a diagram of paired levels on two vertical axes, one per ear, on any QPainter. Each marker
 * pair in the list is joined by a line from the right-ear axis to the left-ear axis, with both
 * markers drawn over it. paint fills the background, draws grid and pairs, and frames the area.
 * printTo draws the grid and pairs into a given plot rectangle with the highlight off, then puts
 * back the layout and the highlight.
 */
#include "LyrStaticFowlerDiagram.h"

#include "PixelCanvas.h"
#include "tone/DiagramPaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace lyr {

LyrStaticFowlerDiagram::LyrStaticFowlerDiagram() = default;

LyrStaticFowlerDiagram::~LyrStaticFowlerDiagram() = default;

void LyrStaticFowlerDiagram::setBounds(const QRect &client)
{
    m_client = client;
    m_properties.setRect(EdgeRect::fromQRect(client));
}

void LyrStaticFowlerDiagram::setFont(QPainter &painter) const
{
    diagramPaint::setFont(painter, m_properties.fontHeight());
}

void LyrStaticFowlerDiagram::paint(QPainter &painter, const QRect &client)
{
    // The layout is redone only when the client area changed.
    if (client != m_client)
        setBounds(client);
    painter.save();
    painter.setClipRect(client);
    painter.fillRect(client, diagramPaint::kBtnFace);
    setFont(painter);
    drawAll(painter);
    diagramPaint::etchedFrame(painter, client);
    painter.restore();
}

void LyrStaticFowlerDiagram::drawAll(QPainter &painter)
{
    drawGrid(painter);
    drawPairs(painter, m_markers);
}

void LyrStaticFowlerDiagram::drawGrid(QPainter &painter)
{
    const FowlerDiagramProperties &p = m_properties;
    const EdgeRect plot = p.plotRect();
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    // Level lines are drawn as two segments, x1 to x2 and x3 to x4, leaving out the stretch
    // between x2 and x3.
    const int x1 = p.xToPixel(0), x2 = rightAxis(), x3 = leftAxis(), x4 = p.xToPixel(9);

    {
        PixelCanvas canvas(painter, Qt::black, 1);
        auto shortLines = [&](int y) {
            canvas.line({x1, y}, {x2, y});
            canvas.line({x3, y}, {x4, y});
        };
        shortLines(p.yToPixel(1)); // just below the 0 dB line
        // The lines skip the top and bottom values; for example, a range of -10 to 120 gives lines
        // at 0, 10, …, 110.
        for (int level = p.yTopValue() + 10; level <= p.yBottomValue() - 10; level += 10)
            shortLines(p.yToPixel(level));
        canvas.line({x2, plot.top - h / 2}, {x2, plot.bottom});
        canvas.line({x3, plot.top - h / 2}, {x3, plot.bottom});
    }

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    for (int level = p.yTopValue() + 10; level <= p.yBottomValue() - 10; level += 10) {
        const QString label = QString::asprintf(" %d  ", level);
        const QColor colour = level == m_highlightLevel ? m_highlightColour : QColor(Qt::black);
        const int top = p.yToPixel(level) - h / 2;
        diagramPaint::text(painter, plot.left - fm.horizontalAdvance(label), top, label, colour);
        // The same label is repeated just right of the plot, so both ears' axes read their levels.
        diagramPaint::text(painter, plot.right + 1, top, label, colour);
    }
    // The ear letters are centred over their axes, one and a half text lines above the plot.
    const int earTop = plot.top - h / 2 - h;
    const QString r = QStringLiteral("R"), l = QStringLiteral("L");
    diagramPaint::text(painter, x2 - fm.horizontalAdvance(r) / 2, earTop, r, Qt::black);
    diagramPaint::text(painter, x3 - fm.horizontalAdvance(l) / 2, earTop, l, Qt::black);
    const int frequencyTop = plot.bottom + h / 2;
    // A side frequency of 0 draws no label; the right-ear label starts two thirds of its width
    // left of its axis, so a 60-pixel label starts 40 pixels left of it.
    if (const int f = sideFrequency(0)) {
        const QString label = QStringLiteral("%1Hz").arg(f);
        diagramPaint::text(painter, x2 - (fm.horizontalAdvance(label) / 3) * 2, frequencyTop, label,
                           Qt::black);
    }
    if (const int f = sideFrequency(1)) {
        const QString label = QStringLiteral("%1Hz").arg(f);
        diagramPaint::text(painter, x3 - fm.horizontalAdvance(label) / 2, frequencyTop, label,
                           Qt::black);
    }
    diagramPaint::levelAxisTitle(painter, plot);
    painter.restore();
}

void LyrStaticFowlerDiagram::drawPairs(QPainter &painter, const FowlerMarkerList &list)
{
    const FowlerDiagramProperties &p = m_properties;
    const int size = p.markerSize();
    // Both entries of a pair are dereferenced, so for each index below pairCount both sides must
    // return a marker.
    for (int i = 0; i < list.pairCount(); ++i) {
        const Marker *right = list.pairAt(0, i);
        const Marker *left = list.pairAt(1, i);
        const QPoint a(rightAxis(), p.yToPixel(right->level));
        const QPoint b(leftAxis(), p.yToPixel(left->level));
        {
            // The joining line is drawn before the markers so that it never covers them.
            PixelCanvas canvas(painter,
                               markerColour(0, ColourSlot::Neutral, MarkerColourMode::Current),
                               m_penWidth);
            canvas.line(a, b);
        }
        drawMarker(painter, *right, a.x(), a.y(), size, MarkerColourMode::Current, m_penWidth);
        drawMarker(painter, *left, b.x(), b.y(), size, MarkerColourMode::Current, m_penWidth);
    }
}

void LyrStaticFowlerDiagram::printTo(QPainter &painter, const QRect &plot)
{
    const int savedHighlight = m_highlightLevel;
    const EdgeRect savedBounds = m_properties.boundsRect();
    const EdgeRect savedPlot = m_properties.plotRect();
    // -20 disables the highlight only if the level range has no -20 line.
    m_highlightLevel = -20;
    m_properties.setPlotRect(EdgeRect::fromQRect(plot));
    painter.save();
    setFont(painter);
    drawGrid(painter);
    drawPairs(painter, m_markers);
    painter.restore();
    m_highlightLevel = savedHighlight;
    m_properties.setBoundsRect(savedBounds);
    m_properties.setPlotRect(savedPlot);
}

// Clamped to 0..100; returns true only when the level changed, so a caller can repaint only then.
bool LyrStaticFowlerDiagram::setHighlightLevel(int level)
{
    level = std::clamp(level, 0, 100);
    if (level == m_highlightLevel)
        return false;
    m_highlightLevel = level;
    return true;
}

} // namespace lyr
