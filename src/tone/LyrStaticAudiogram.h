#pragma once

#include "platform/EdgeRect.h"
#include "tone/DiagramProperties.h"
#include "tone/MarkerList.h"

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

namespace lyr {

// The display-only pure-tone audiogram of one ear: grid of frequency against
// hearing level, the results of the current exam, optionally those of a
// comparison exam in darker colours, and lines joining the thresholds of one
// kind. It paints on any QPainter (widget, image, PDF); the widget around it
// lives in lyrtoneui. All coordinates come from its properties.
class LyrStaticAudiogram
{
public:
    explicit LyrStaticAudiogram(uint8_t side = 0);
    virtual ~LyrStaticAudiogram();
    LyrStaticAudiogram(const LyrStaticAudiogram &) = delete;
    LyrStaticAudiogram &operator=(const LyrStaticAudiogram &) = delete;

    // The list kind of the variant.
    MarkerListKind markerListClass() const { return m_listKind; }
    AudiogramProperties &properties() { return *m_properties; }
    const AudiogramProperties &properties() const { return *m_properties; }

    // Lays the diagram out in a client area (setRect on the properties).
    void setBounds(const QRect &client);
    // The screen picture in `client`: background, grid and markers, and the
    // etched frame. Lays the diagram out first when the area changed. Serves
    // the widget as well as images and PDF pages.
    void paint(QPainter &painter, const QRect &client);
    // The same picture in three layers, for a control that keeps the layers
    // that did not change: under the cursor the background, the grid and the
    // comparison markers; the cursor; over it the current markers and the
    // frame.
    void paintUnder(QPainter &painter, const QRect &client);
    void paintCursor(QPainter &painter, const QRect &client);
    void paintOver(QPainter &painter, const QRect &client);
    // Everything the layers under and over the cursor show; equal looks give
    // equal layers.
    struct Look
    {
        QSize size;
        AllMarkerList markers;
        std::optional<AllMarkerList> comparison;
        uint32_t visibility = 0;
        bool comparisonVisible = false;
        int highlightLevel = 0;
        QRgb highlightColour = 0;
        int penWidth = 0;
        uint8_t side = 0;
        bool operator==(const Look &) const = default;
    };
    Look look(const QRect &client) const;
    // Draws grid and markers (the part of paint between background and frame).
    void drawAll(QPainter &painter);
    void drawGrid(QPainter &painter);
    // Draws into a plot rectangle on paper (or any device): the comparison
    // markers regardless of comparisonVisible, no background and no frame.
    // The axis highlight and the layout are restored afterwards.
    void printTo(QPainter &painter, const QRect &plot);

    // Results from the ear block at this diagram's side of a 7980-byte
    // audiogram block; the unheard rules are applied.
    void loadExamBlock(const QByteArray &block);
    // Writes this diagram's frequencies and the tinnitus entry into the ear
    // block at its side; everything else in the block stays as it was.
    void storeExamBlock(QByteArray &block);
    void clearMarkers();
    void loadComparison(const QByteArray &block);
    void clearComparison();

    // Results added or removed directly; the invalidation rule and the
    // unheard rules are applied again.
    bool addMarker(const Marker &marker);
    bool removeMarker(const Marker &probe);

    const AllMarkerList &markers() const { return m_markers; }
    const AllMarkerList *comparisonMarkers() const
    {
        return m_comparison ? &*m_comparison : nullptr;
    }

    uint8_t side() const { return m_side; }
    void setSide(uint8_t side) { m_side = side; }
    uint32_t visibility() const { return m_visibility; }
    void setVisibility(uint32_t bits) { m_visibility = bits; }
    int highlightLevel() const { return m_highlightLevel; }
    // Limited to 0..100.
    void setHighlightLevel(int level);
    // The colour of the highlighted level label as it is drawn now.
    virtual QColor highlightColour() const { return m_highlightColour; }
    void setHighlightColour(QColor colour) { m_highlightColour = colour; }
    bool comparisonVisible() const { return m_comparisonVisible; }
    void setComparisonVisible(bool visible) { m_comparisonVisible = visible; }
    bool unheardMaskingVisible() const { return m_unheardMaskingVisible; }
    void setUnheardMaskingVisible(bool visible);
    bool unheardMarkerVisible() const { return m_unheardMarkerVisible; }
    void setUnheardMarkerVisible(bool visible);
    void hideUnheardMasking(int frequency);
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int width) { m_penWidth = width < 1 ? 1 : width; }

    static constexpr uint32_t kAllVisible = (1u << 17) - 1; // bits 0..16

protected:
    LyrStaticAudiogram(std::unique_ptr<AudiogramProperties> properties, MarkerListKind listKind,
                       uint8_t side);
    // Drawn between the comparison markers and the current ones: the cursor
    // of a diagram that measures. Nothing here.
    virtual void drawCursor(QPainter &painter);
    // The results for rules that decorate them in place (cross-hearing
    // marks); adding and removing goes through addMarker and removeMarker.
    AllMarkerList &mutableMarkers() { return m_markers; }

private:
    void drawMarkers(QPainter &painter, const AllMarkerList &markers, bool comparison);
    void applyRules();
    void setFont(QPainter &painter) const;

    std::unique_ptr<AudiogramProperties> m_properties;
    MarkerListKind m_listKind;
    AllMarkerList m_markers;
    std::optional<AllMarkerList> m_comparison;
    std::optional<uint8_t> m_damagedChannelByte; // kept to be stored back unchanged
    QRect m_client;
    int m_highlightLevel = -20;
    QColor m_highlightColour = Qt::black;
    bool m_comparisonVisible = true;
    bool m_unheardMaskingVisible = true;
    bool m_unheardMarkerVisible = false;
    int m_penWidth = 1;
    uint8_t m_side;
    uint32_t m_visibility = kAllVisible;
};

// The high-frequency variant: 4 to 16 kHz, -20 to 110 dB.
class LyrStaticHiAudiogram : public LyrStaticAudiogram
{
public:
    explicit LyrStaticHiAudiogram(uint8_t side = 0);
};

} // namespace lyr
