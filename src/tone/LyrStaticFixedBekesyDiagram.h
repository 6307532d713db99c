#pragma once

#include "records/ExamRecord.h"
#include "tone/DiagramProperties.h"

#include <QColor>
#include <QRect>
#include <functional>

class QPainter;

namespace lyr {

// The display-only diagram of one fixed-frequency Bekesy measurement: level
// over 120 seconds, with the four traces of the test frequency (each ear with
// a continuous tone, dotted, and with a pulsed tone, solid) in the ears'
// colours. Paints on any QPainter (widget, image, PDF); all coordinates come
// from its properties.
class LyrStaticFixedBekesyDiagram
{
public:
    // Trace rows: ear (0 right, 1 left), plus 2 for a pulsed tone.
    static constexpr int rowOf(int channel, bool pulsed)
    {
        return (channel & 1) + (pulsed ? 2 : 0);
    }

    LyrStaticFixedBekesyDiagram();
    virtual ~LyrStaticFixedBekesyDiagram();
    LyrStaticFixedBekesyDiagram(const LyrStaticFixedBekesyDiagram &) = delete;
    LyrStaticFixedBekesyDiagram &operator=(const LyrStaticFixedBekesyDiagram &) = delete;

    FixedBekesyDiagramProperties &properties() { return m_properties; }
    const FixedBekesyDiagramProperties &properties() const { return m_properties; }

    void setBounds(const QRect &client);
    // The screen picture in `client`: background, axes, traces, etched frame.
    void paint(QPainter &painter, const QRect &client);
    virtual void drawGrid(QPainter &painter);
    void drawTraces(QPainter &painter, const FixedBekesyMarkerData &data,
                    const std::array<bool, 2> &kinds = {true, true});
    // Axes and traces into a plot rectangle on paper, without the microphone
    // label; `kinds` chooses the continuous and the pulsed traces.
    void printTo(QPainter &painter, const QRect &plot,
                 const std::array<bool, 2> &kinds = {true, true});

    // A copy of the data shown; showing data clears Modified.
    const FixedBekesyMarkerData &data() const { return m_data; }
    void setData(const FixedBekesyMarkerData &data);
    // A new frequency empties all four traces.
    void setFrequency(int frequency);
    int frequency() const { return m_data.Frequency; }
    void setRow(int row, FixedBekesyMarkerRow trace);

    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // The level label that marks the microphone's level; -20 for none.
    int micLevel() const { return m_micLevel; }
    // Limited to 0..100; calls onMicLevelChange when it changed.
    void setMicLevel(int level);
    std::function<void()> onMicLevelChange;
    QColor micLabelColour() const { return m_micLabelColour; }
    void setMicLabelColour(QColor colour) { m_micLabelColour = colour; }
    // Comparison traces are never shown; the switch goes to the printout.
    bool comparisonVisible() const { return m_comparisonVisible; }
    void setComparisonVisible(bool visible) { m_comparisonVisible = visible; }
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int width) { m_penWidth = width < 1 ? 1 : width; }

protected:
    void setFont(QPainter &painter) const;

private:
    FixedBekesyDiagramProperties m_properties;
    FixedBekesyMarkerData m_data;
    QRect m_client;
    int m_micLevel = -20;
    QColor m_micLabelColour = Qt::black;
    bool m_comparisonVisible = true;
    bool m_modified = false;
    int m_penWidth = 1;
};

} // namespace lyr
