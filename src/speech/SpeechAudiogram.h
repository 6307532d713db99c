#pragma once

#include "SpeechResults.h"
#include "tone/DiagramProperties.h"
#include "tone/Marker.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace lyr {

// The level (dB) at which normal-hearing listeners understand p percent of
// numbers and of monosyllables.
double numbersReferenceLevel(double percent);
double monosyllablesReferenceLevel(double percent);

// The two reference curves in pixels of a diagram: n = plot width / 9 steps
// (none when n <= 0), at whole percentages.
struct SpeechReferenceCurves
{
    std::vector<QPoint> numbers;
    std::vector<QPoint> monosyllables;
};
SpeechReferenceCurves speechReferenceCurves(const DiagramProperties &properties);

// Font pixel size whose line height (a "cell height") is the given one.
int pixelSizeForCellHeight(int cellHeight);

/// The speech audiogram of one ear, display only: understanding in percent
/// (0 % left, 100 % right) against the speech level (-10 dB at the top, 120 dB
/// at the bottom), with the reference curves for numbers and monosyllables,
/// the results of the current exam and, in darker colours, of a comparison
/// exam, and the ear's uncomfortable level. It paints on any QPainter
/// (widget, image, PDF); the interactive diagram of the speech window draws
/// its cursor through the overlay. All coordinates come from its properties.
class LyrStaticSpeechAudiogram
{
public:
    explicit LyrStaticSpeechAudiogram(uint8_t ear = 0);

    SpeechAudiogramProperties &properties() { return m_properties; }
    const SpeechAudiogramProperties &properties() const { return m_properties; }

    // Lays the diagram out in a client area and recomputes the curves.
    void setBounds(const QRect &client);
    // The screen picture: background, content (overlay between comparison
    // results and results), sunken frame.
    using Overlay = std::function<void(QPainter &painter)>;
    void paint(QPainter &painter, const QRect &client, const Overlay &overlay = {});
    // Into a plot rectangle on paper: no label highlighted, no background, the
    // comparison results whatever comparisonVisible says.
    void printTo(QPainter &painter, const QRect &plot);

    // Results of this ear from a speech block; loadResults also takes the
    // uncomfortable level and clears Modified.
    void loadResults(const QByteArray &block);
    void saveResults(QByteArray &block) const;
    void loadComparison(const QByteArray &block);
    void clearComparison() { m_comparison.reset(); }

    SpeechResults &results() { return m_results; }
    const SpeechResults &results() const { return m_results; }
    const SpeechResults *comparison() const { return m_comparison ? &*m_comparison : nullptr; }

    uint8_t ear() const { return m_ear; }
    int micLevel() const { return m_micLevel; }
    void setMicLevel(int level); // limited to 0..100
    QColor micLabelColour() const { return m_micLabelColour; }
    void setMicLabelColour(QColor colour) { m_micLabelColour = colour; }
    bool comparisonVisible() const { return m_comparisonVisible; }
    void setComparisonVisible(bool visible) { m_comparisonVisible = visible; }
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int width) { m_penWidth = width < 1 ? 1 : width; }
    // Bit s shows slot s; the competing-noise pairs are always drawn.
    uint32_t markerVisibility() const { return m_markerVisibility; }
    void setMarkerVisibility(uint32_t mask) { m_markerVisibility = mask; }
    const SpeechReferenceCurves &curves() const { return m_curves; }

    static constexpr uint32_t kAllSlots = (1u << 18) - 1;

    // The text of the masking level label of a band ("Vert.LL Z:" with the
    // numbers' air-conduction masking, "Vert.LL E:" the monosyllables').
    static QString maskingLabel(const QString &label, int32_t level);

private:
    void drawContent(QPainter &painter, const Overlay &overlay);
    void drawAxes(QPainter &painter);
    void drawResults(QPainter &painter, const SpeechResults &results, MarkerColourMode mode);
    void drawSlot(QPainter &painter, const SpeechMarkerList &list, bool dotted,
                  MarkerColourMode mode);
    void drawPair(QPainter &painter, const SpeechMarkerList &speech, const SpeechMarkerList &noise,
                  MarkerColourMode mode);
    void drawDiscomfort(QPainter &painter, int32_t level, MarkerColourMode mode);
    void setFont(QPainter &painter) const;
    QPoint pointOf(const SpeechMarker &m) const;

    SpeechAudiogramProperties m_properties;
    QRect m_client;
    SpeechReferenceCurves m_curves;
    int m_micLevel = 50;
    QColor m_micLabelColour = Qt::black;
    SpeechResults m_results;
    std::optional<SpeechResults> m_comparison;
    bool m_comparisonVisible = true;
    int m_penWidth = 1;
    uint8_t m_ear;
    uint32_t m_markerVisibility = kAllSlots;
};

} // namespace lyr
