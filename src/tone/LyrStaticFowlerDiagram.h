#pragma once

#include "tone/DiagramProperties.h"
#include "tone/FowlerMarkerList.h"

#include <QByteArray>
#include <QColor>
#include <QRect>

class QPainter;

namespace lyr {

// The display-only Fowler diagram of one test frequency: the level axis of
// the right ear ("R") and of the left ear ("L") side by side, every balanced
// pair drawn as a line from its right-ear level to its left-ear level with
// the ears' air-conduction symbols at its ends. Paints on any QPainter
// (widget, image, PDF); all coordinates come from its properties.
class LyrStaticFowlerDiagram
{
public:
    LyrStaticFowlerDiagram();
    virtual ~LyrStaticFowlerDiagram();
    LyrStaticFowlerDiagram(const LyrStaticFowlerDiagram &) = delete;
    LyrStaticFowlerDiagram &operator=(const LyrStaticFowlerDiagram &) = delete;

    FowlerDiagramProperties &properties() { return m_properties; }
    const FowlerDiagramProperties &properties() const { return m_properties; }

    // Lays the diagram out in a client area.
    void setBounds(const QRect &client);
    // The screen picture in `client`: background, grid, pairs and the etched
    // frame. Lays the diagram out first when the area changed.
    void paint(QPainter &painter, const QRect &client);
    virtual void drawAll(QPainter &painter);
    virtual void drawGrid(QPainter &painter);
    void drawPairs(QPainter &painter, const FowlerMarkerList &list);
    // Grid and pairs into a plot rectangle on paper, without the highlight;
    // the layout is restored afterwards.
    void printTo(QPainter &painter, const QRect &plot);

    // Entry `diagram` of a Fowler block replaces the pairs.
    void loadEntry(const QByteArray &block, int diagram) { m_markers.loadEntry(block, diagram); }
    void storeEntry(QByteArray &block, int diagram) const { m_markers.storeEntry(block, diagram); }
    bool changed() const { return m_markers.changed(); }
    int sideFrequency(int side) const { return m_markers.sideFrequency(side); }
    FowlerMarkerList &markers() { return m_markers; }
    const FowlerMarkerList &markers() const { return m_markers; }

    int highlightLevel() const { return m_highlightLevel; }
    // Limited to 0..100; false when it was that level already.
    bool setHighlightLevel(int level);
    QColor highlightColour() const { return m_highlightColour; }
    void setHighlightColour(QColor colour) { m_highlightColour = colour; }
    // Comparison pairs are never shown; the switch goes to the printout's
    // options only.
    bool comparisonVisible() const { return m_comparisonVisible; }
    void setComparisonVisible(bool visible) { m_comparisonVisible = visible; }
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int width) { m_penWidth = width < 1 ? 1 : width; }

protected:
    // x of the right-ear axis (x value 1) and of the left-ear axis (x value 8).
    int rightAxis() const { return m_properties.xToPixel(1); }
    int leftAxis() const { return m_properties.xToPixel(8); }
    void setFont(QPainter &painter) const;

private:
    FowlerDiagramProperties m_properties;
    FowlerMarkerList m_markers;
    QRect m_client;
    int m_highlightLevel = -20; // none
    QColor m_highlightColour = Qt::black;
    bool m_comparisonVisible = true;
    int m_penWidth = 1;
};

} // namespace lyr
