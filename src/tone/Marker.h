#pragma once

#include <QColor>
#include <cstdint>

class QPainter;

namespace lyr {

// Result flags stored with a result (the flags byte of a record entry).
enum MarkerFlag : uint8_t {
    mfUncertain = 1,    // uncertain threshold
    mfNoResponse = 8,   // no response up to the channel's maximum level
    mfInvalidated = 16, // made invalid by a masked no-response result
};

// Decoration bits; they start as a copy of the flags.
enum MarkerDecoration : uint8_t {
    mdRectangle = 1, // uncertain threshold
    mdHatched = 2,   // possible cross-hearing
    mdArrowUp = 4,   // above the axis range
    mdArrowDown = 8, // below the axis range, or no response
    mdSlash = 16,    // invalidated
};

inline constexpr int kMarkerKindCount = 49; // kinds 0..48

// One result symbol of a diagram. kind is the stored meaning of the result
// (the marker type byte of the exam record); drawKind is what is drawn,
// 0 hiding the marker without losing it.
struct Marker
{
    int32_t frequency = 0; // x value: Hz in the audiograms
    int32_t level = 0;     // y value: dB
    uint8_t kind = 0;
    uint8_t flags = 0;
    uint8_t drawKind = 0;
    uint8_t decorations = 0;
    uint8_t side = 0; // 0 right ear, 1 left ear

    static Marker create(uint8_t side, int32_t level, int32_t frequency, uint8_t flags,
                         uint8_t kind)
    {
        return {frequency, level, kind, flags, kind, flags, side};
    }
    void setDrawKind(uint8_t kind) { drawKind = kind; }
    bool isHidden() const { return drawKind == 0; }
    bool isNoResponse() const { return (flags & mfNoResponse) != 0; }
    bool operator==(const Marker &) const = default;
};

// Current exam colours, or the darker comparison colours.
enum class MarkerColourMode : uint8_t { Current = 0, Comparison = 1 };

// Which colour of the table a part of a symbol takes.
enum class ColourSlot : uint8_t { Side, Opposite, Neutral };

// Red/blue for the ears (dark red/dark blue for comparison data),
// black (grey) for results of both ears. A side other than 1 counts as 0.
QColor markerColour(int side, ColourSlot slot, MarkerColourMode mode);

// Draws the symbol of marker.drawKind centred at (x, y) with half width size,
// then each set decoration bit in the order 1, 2, 4, 8, 16. drawKind 0 (and
// any kind above 48) draws nothing, decorations included. Outlines use pens
// of penWidth pixels; letters and digits use the painter's current font.
// The painter's state is left as it was.
//
// The colour mode is an argument rather than a global switch, so comparison
// markers can be drawn anywhere (screen, printout) without a mode to restore.
void drawMarker(QPainter &painter, const Marker &marker, int x, int y, int size,
                MarkerColourMode mode = MarkerColourMode::Current, int penWidth = 1);

} // namespace lyr
