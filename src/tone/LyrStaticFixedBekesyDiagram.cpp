/*
 * Draws one fixed-frequency Bekesy measurement on any QPainter. setBounds lays the properties out
 * in a client rectangle. paint fills the background, then draws the grid, the traces and the
 * frame. printTo draws the grid and the chosen traces into a given plot rectangle, with the
 * microphone label switched off, and then puts back the layout and the mic level. The data changes
 * through setData, setFrequency and setRow: setData clears the modified flag, and the other two
 * set it.
 */
#include "LyrStaticFixedBekesyDiagram.h"

#include "PixelCanvas.h"
#include "tone/DiagramPaint.h"
#include "tone/Marker.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace lyr {

LyrStaticFixedBekesyDiagram::LyrStaticFixedBekesyDiagram() = default;

LyrStaticFixedBekesyDiagram::~LyrStaticFixedBekesyDiagram() = default;

void LyrStaticFixedBekesyDiagram::setBounds(const QRect &client)
{
    m_client = client;
    m_properties.setRect(EdgeRect::fromQRect(client));
}

void LyrStaticFixedBekesyDiagram::setFont(QPainter &painter) const
{
    diagramPaint::setFont(painter, m_properties.fontHeight());
}

void LyrStaticFixedBekesyDiagram::paint(QPainter &painter, const QRect &client)
{
    // The layout is redone only when the area changed, so repeated paints at the same size reuse
    // it.
    if (client != m_client)
        setBounds(client);
    painter.save();
    // The clip keeps level labels and axis titles inside the client area.
    painter.setClipRect(client);
    painter.fillRect(client, diagramPaint::kBtnFace);
    setFont(painter);
    drawGrid(painter);
    drawTraces(painter, m_data);
    diagramPaint::etchedFrame(painter, client);
    painter.restore();
}

void LyrStaticFixedBekesyDiagram::drawGrid(QPainter &painter)
{
    const FixedBekesyDiagramProperties &p = m_properties;
    const EdgeRect plot = p.plotRect();
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    // Labels show t / 10, so these positions read 0, 60 and 120; for example, 1200 is labelled
    // "120".
    constexpr int kTimes[3] = {0, 600, 1200}; // steps of 100 ms
    {
        // The canvas lives in its own block so that it ends before the text drawing starts.
        PixelCanvas canvas(painter, Qt::black, 1);
        canvas.rectOutline(plot.left, plot.top, plot.right, plot.bottom);
        const int y1 = p.yToPixel(1); // just below the 0 dB line
        canvas.line({plot.left, y1}, {plot.right, y1});
        for (int level = 0; level <= 100; level += 10) {
            const int y = p.yToPixel(level);
            canvas.line({plot.left, y}, {plot.right, y});
        }
        for (int t : kTimes) {
            const int x = p.xToPixel(t);
            // Time lines start half a text line above the plot, reaching up toward their labels.
            canvas.line({x, plot.top - h / 2}, {x, plot.bottom});
        }
    }

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    for (int level = 0; level <= 100; level += 10) {
        // The padded label is placed so that it ends at the plot's left edge and is centred
        // vertically on its line.
        const QString label = QString::asprintf(" %d  ", level);
        diagramPaint::text(painter, plot.left - fm.horizontalAdvance(label),
                           p.yToPixel(level) - h / 2, label,
                           level == m_micLevel ? m_micLabelColour : QColor(Qt::black));
    }
    for (int t : kTimes) {
        const QString label = QString::number(t / 10);
        diagramPaint::text(painter, p.xToPixel(t) - fm.horizontalAdvance(label) / 2,
                           plot.top - h / 2 - h, label, Qt::black);
    }
    // A frequency of 0 means none is set, so no label is drawn; otherwise the label is centred
    // under the 60 s line.
    if (m_data.Frequency != 0) {
        const QString label = QStringLiteral("%1Hz").arg(m_data.Frequency);
        diagramPaint::text(painter, p.xToPixel(600) - fm.horizontalAdvance(label) / 2,
                           plot.bottom + h / 2, label, Qt::black);
    }
    diagramPaint::levelAxisTitle(painter, plot);
    painter.restore();
}

void LyrStaticFixedBekesyDiagram::drawTraces(QPainter &painter, const FixedBekesyMarkerData &data,
                                             const std::array<bool, 2> &kinds)
{
    const FixedBekesyDiagramProperties &p = m_properties;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (int ear = 0; ear < 2; ++ear) {
        const QColor colour = markerColour(ear, ColourSlot::Side, MarkerColourMode::Current);
        for (int pulsed = 0; pulsed < 2; ++pulsed) {
            if (!kinds[size_t(pulsed)])
                continue;
            // rowOf picks the trace; for example, ear 1 with a pulsed tone gives row 1 + 2 = 3.
            const FixedBekesyMarkerRow &row = data.Rows[size_t(rowOf(ear, pulsed != 0))];
            // A polyline needs two points, so empty and single-point rows are skipped.
            if (row.size() < 2)
                continue;
            QPolygon line;
            for (const FixedBekesyPoint &point : row)
                line << QPoint(p.xToPixel(point.time), p.yToPixel(point.level));
            painter.setPen(QPen(colour, m_penWidth, pulsed ? Qt::SolidLine : Qt::DotLine,
                                Qt::FlatCap, Qt::MiterJoin));
            // Antialiasing is used only for pens wider than one pixel.
            painter.setRenderHint(QPainter::Antialiasing, m_penWidth > 1);
            painter.drawPolyline(line);
        }
    }
    painter.restore();
}

void LyrStaticFixedBekesyDiagram::printTo(QPainter &painter, const QRect &plot,
                                          const std::array<bool, 2> &kinds)
{
    const int savedMic = m_micLevel;
    // Bounds and plot are both saved and put back afterwards, so the screen layout survives a
    // printout.
    const EdgeRect savedBounds = m_properties.boundsRect();
    const EdgeRect savedPlot = m_properties.plotRect();
    // -20 matches no label in 0..100, so printouts never highlight a level.
    m_micLevel = -20;
    m_properties.setPlotRect(EdgeRect::fromQRect(plot));
    painter.save();
    setFont(painter);
    drawGrid(painter);
    drawTraces(painter, m_data, kinds);
    painter.restore();
    m_micLevel = savedMic;
    m_properties.setBoundsRect(savedBounds);
    m_properties.setPlotRect(savedPlot);
}

void LyrStaticFixedBekesyDiagram::setData(const FixedBekesyMarkerData &data)
{
    m_data = data;
    // Data that has just been shown counts as unmodified.
    m_modified = false;
}

void LyrStaticFixedBekesyDiagram::setFrequency(int frequency)
{
    // Setting the same frequency again keeps the traces.
    if (frequency == m_data.Frequency)
        return;
    m_data.Frequency = frequency;
    for (FixedBekesyMarkerRow &row : m_data.Rows)
        row.clear();
    m_modified = true;
}

void LyrStaticFixedBekesyDiagram::setRow(int row, FixedBekesyMarkerRow trace)
{
    // Row numbers outside 0..3 are ignored without any change.
    if (row < 0 || row > 3)
        return;
    m_data.Rows[size_t(row)] = std::move(trace);
    m_modified = true;
}

void LyrStaticFixedBekesyDiagram::setMicLevel(int level)
{
    // Clamped, so 150 becomes 100; once set, the level can never go back to -20 through this
    // setter.
    level = std::clamp(level, 0, 100);
    if (level == m_micLevel)
        return;
    m_micLevel = level;
    // The callback runs only when the level really changed and only if one is set.
    if (onMicLevelChange)
        onMicLevelChange();
}

} // namespace lyr
