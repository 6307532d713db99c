#pragma once

#include "tone/DiagramProperties.h"
#include "tone/Marker.h"

#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

namespace lyr {

/// The dichotic diagram of one ear: understanding in percent across (the
/// right ear's diagram reads from the right), the rows of the presentations
/// down, the monaural row 0 apart from the dichotic rows below it. A result
/// is a marker whose frequency field holds its percentage; result i lies on
/// row i, joined to the one before. Paints on any QPainter.
class LyrStaticDichoticDiagram
{
public:
    LyrStaticDichoticDiagram();
    virtual ~LyrStaticDichoticDiagram();
    LyrStaticDichoticDiagram(const LyrStaticDichoticDiagram &) = delete;
    LyrStaticDichoticDiagram &operator=(const LyrStaticDichoticDiagram &) = delete;

    DichoticDiagramProperties &properties() { return m_properties; }
    uint8_t ear() const { return m_ear; }
    // The right ear (0) mirrors the percentage axis.
    void setEar(uint8_t ear);

    std::vector<Marker> &results() { return m_results; }
    std::vector<Marker> &comparisonResults() { return m_comparison; }
    bool comparisonVisible() const { return m_comparisonVisible; }
    void setComparisonVisible(bool on) { m_comparisonVisible = on; }

    void setBounds(const QRect &client);
    void paint(QPainter &painter, const QRect &client);
    void printTo(QPainter &painter, const QRect &plot);

private:
    void draw(QPainter &painter);
    void drawResults(QPainter &painter, const std::vector<Marker> &results, MarkerColourMode mode);

    DichoticDiagramProperties m_properties;
    std::vector<Marker> m_results;
    std::vector<Marker> m_comparison;
    bool m_comparisonVisible = false;
    int m_penWidth = 0;
    uint8_t m_ear = 1;
    QRect m_client;
};

} // namespace lyr
