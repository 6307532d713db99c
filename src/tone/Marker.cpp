/*
 * Draws one result symbol of an audiogram marker onto a QPainter. drawMarker clamps the size,
 * builds a MarkerShapes helper bound to the painter, and lets drawShape pick the symbol by
 * drawKind. decorate then adds the decoration bits on top. A PixelCanvas inside MarkerShapes draws
 * the outlines and fills; it starts in the ear's colour, and use() switches it for parts drawn in
 * another colour. markerColour maps side, colour slot and mode to the two colour tables, and text
 * goes straight through the QPainter with its state saved and restored.
 */
#include "Marker.h"

#include "PixelCanvas.h"
#include "platform/Rounding.h"

#include <QFontMetrics>
#include <QPainter>

namespace lyr {

namespace {

// clRed, clBlue, clBlack and, for comparison data, clMaroon, clNavy, clGray.
const QColor kRight[2] = {QColor(0xFF, 0x00, 0x00), QColor(0x80, 0x00, 0x00)};
const QColor kLeft[2] = {QColor(0x00, 0x00, 0xFF), QColor(0x00, 0x00, 0x80)};
const QColor kNeutral[2] = {QColor(0x00, 0x00, 0x00), QColor(0x80, 0x80, 0x80)};

// Draws the shapes of one marker relative to its centre.
class MarkerShapes
{
public:
    // The canvas starts in the side colour, so any shape drawn without calling use() takes the
    // ear's colour. m_side is normalised so that any side other than 1 counts as the right ear
    // (0), which matches markerColour.
    MarkerShapes(QPainter &painter, const Marker &m, int x, int y, int d, MarkerColourMode mode,
                 int penWidth)
        : m_painter(painter)
        , m_canvas(painter, markerColour(m.side, ColourSlot::Side, mode), penWidth)
        , m_side(m.side == 1 ? 1 : 0)
        , m_x(x)
        , m_y(y)
        , m_d(d)
        , m_mode(mode)
    {}

    // The chosen colour stays in force for every later part until the next use(), which is why
    // decorate sets Side again before each bit.
    void use(ColourSlot slot) { m_canvas.setColour(markerColour(m_side, slot, m_mode)); }
    QPoint at(int dx, int dy) const { return {m_x + dx, m_y + dy}; }

    void circle(int r) { m_canvas.circle(m_x, m_y, r); }
    void cross()
    {
        const int d = m_d;
        // The far ends reach one pixel past the centre offset. For d = 4 the first stroke runs
        // from (x−4, y−4) to (x+5, y+5).
        m_canvas.line(at(-d, -d), at(d + 1, d + 1));
        m_canvas.line(at(-d, d), at(d + 1, -d - 1));
    }
    void rectOutline(int h) { m_canvas.rectOutline(m_x - h, m_y - h, m_x + h, m_y + h); }
    void rectFilled(int h) { m_canvas.rectFilled(m_x - h, m_y - h, m_x + h, m_y + h); }
    void diamond(int a, bool filled)
    {
        if (filled)
            m_canvas.polygonFilled({at(0, -a), at(a, 0), at(0, a), at(-a, 0)});
        else
            m_canvas.polygonOutline({at(0, -a), at(a, 0), at(0, a), at(-a, 0)});
    }
    // A filled rectangle given by two corners relative to the centre.
    void fill(int l, int t, int r, int b)
    {
        m_canvas.rectFilled(m_x + l, m_y + t, m_x + r, m_y + b);
    }
    void bar() { fill(-m_d, -1, m_d, 1); }
    void zigzag()
    {
        // Six points, s apart, run across −d..+d and alternate between +amplitude and −amplitude.
        // For d = 5, s = 2 and amplitude = 2, so the x offsets are −5, −3, −1, 1, 3, 5. For d = 4,
        // s = 1.6, amplitude = 2 and the offsets round to −4, −2, −1, 1, 2, 4.
        const double s = 2.0 * m_d / 5.0;
        const int amplitude = roundHalfEven(s);
        QPoint p[6];
        for (int k = 0; k < 6; ++k)
            p[k] = at(-m_d + roundHalfEven(k * s), k % 2 == 0 ? amplitude : -amplitude);
        m_canvas.polyline({p[0], p[1], p[2], p[3], p[4], p[5]});
    }
    // kind 1: circle on the right ear, cross on the left.
    void airConduction()
    {
        if (m_side == 0)
            circle(m_d);
        else
            cross();
    }
    void boneAngle() // kind 3
    {
        const int d = m_d;
        if (m_side == 0)
            m_canvas.polyline({at(0, -d), at(d, 0), at(-1, d + 1)});
        else
            m_canvas.polyline({at(0, -d), at(-d, 0), at(1, d + 1)});
    }
    void bracket() // kind 4
    {
        const int d = m_d;
        if (m_side == 0)
            m_canvas.polyline({at(d, -d), at(-d, -d), at(-d, d), at(d + 1, d)});
        else
            m_canvas.polyline({at(-d, -d), at(d, -d), at(d, d), at(-d - 1, d)});
    }
    // Text centred on the marker by its extent, in the current colour.
    void letter(const QString &text)
    {
        // Centres the text horizontally by half its advance; drawText centres it vertically.
        const QFontMetrics fm(m_painter.font());
        drawText(m_x - fm.horizontalAdvance(text) / 2, text);
    }
    // A digit beside the symbol, vertically centred.
    void digit(int n) { drawText(m_x + m_d + 2, QString::number(n)); }

    // The bits are tested in the fixed order 1, 2, 4, 8, 16, so later decorations paint over
    // earlier ones. Each bit sets its colour itself, because drawShape may have left the canvas in
    // the Opposite or Neutral colour.
    void decorate(uint8_t bits)
    {
        const int d = m_d;
        if (bits & mdRectangle) {
            use(ColourSlot::Side);
            // The box is 2d wide and 4d tall around the centre, taller than the symbol itself.
            m_canvas.rectOutline(m_x - d, m_y - 2 * d, m_x + d, m_y + 2 * d);
        }
        if (bits & mdHatched) {
            use(ColourSlot::Side);
            // Width 2d+1 and height 4d+1 make the fill cover x−d..x+d and y−2d..y+2d inclusive,
            // the same corners as the outline.
            const QRect r(m_x - d, m_y - 2 * d, 2 * d + 1, 4 * d + 1);
            // Saving first keeps the transparent background mode from leaking into later drawing.
            // With a transparent background, the hatch pattern leaves the symbol visible between
            // its lines.
            m_painter.save();
            m_painter.setBackgroundMode(Qt::TransparentMode);
            // Right ear: lines rising from left to right; left ear: falling.
            m_painter.fillRect(
                r, QBrush(m_canvas.colour(), m_side == 0 ? Qt::BDiagPattern : Qt::FDiagPattern));
            m_painter.restore();
            // The outline is drawn after the hatch fill so that the border sits on top of it.
            m_canvas.rectOutline(m_x - d, m_y - 2 * d, m_x + d, m_y + 2 * d);
        }
        if (bits & mdArrowUp) {
            use(ColourSlot::Side);
            // The shaft runs 3d from the centre, and the two head strokes end back at 2d, one on
            // each side.
            m_canvas.line(at(0, 0), at(0, -3 * d));
            m_canvas.line(at(0, -3 * d), at(-d, -2 * d));
            m_canvas.line(at(0, -3 * d), at(d, -2 * d));
        }
        if (bits & mdArrowDown) {
            use(ColourSlot::Side);
            m_canvas.line(at(0, 0), at(0, 3 * d));
            m_canvas.line(at(0, 3 * d), at(-d, 2 * d));
            m_canvas.line(at(0, 3 * d), at(d, 2 * d));
        }
        if (bits & mdSlash) {
            // The slash crosses the whole symbol in the neutral colour, whatever the ear.
            use(ColourSlot::Neutral);
            m_canvas.line(at(d, -d), at(-d - 1, d + 1));
        }
    }

    PixelCanvas &canvas() { return m_canvas; }
    int d() const { return m_d; }

private:
    void drawText(int left, const QString &text)
    {
        const QFontMetrics fm(m_painter.font());
        m_painter.save();
        m_painter.setPen(m_canvas.colour());
        m_painter.setBackgroundMode(Qt::TransparentMode);
        // The baseline is placed so that the text box is centred on m_y. For example, with height
        // 14 and ascent 11 the baseline is y+4, so the text spans y−7..y+7.
        m_painter.drawText(left, m_y - fm.height() / 2 + fm.ascent(), text);
        m_painter.restore();
    }

    QPainter &m_painter;
    PixelCanvas m_canvas;
    int m_side;
    int m_x;
    int m_y;
    int m_d;
    MarkerColourMode m_mode;
};

// The symbol of one kind; false for kinds that draw nothing.
bool drawShape(MarkerShapes &s, int kind, int side)
{
    // side arrives already normalised to 0 or 1. A case that does not call use() draws in the ear
    // colour set up when the helper was built.
    const int d = s.d();
    PixelCanvas &c = s.canvas();
    switch (kind) {
    case 1: // air conduction: circle / cross
    case 20:
        // Kind 20 is always a circle, whichever ear it belongs to.
        if (kind == 20 || side == 0)
            s.circle(d);
        else
            s.cross();
        return true;
    case 2: // air conduction, masked: triangle / square
        if (side == 0)
            c.polygonOutline({s.at(-d, d), s.at(0, -d - 1), s.at(d, d)});
        else
            s.rectOutline(d);
        return true;
    case 3: // bone conduction
    case 29:
        s.boneAngle();
        return true;
    case 4: // bone conduction mastoid, masked
    case 21:
        s.bracket();
        return true;
    case 5: // bone conduction forehead, masked
        if (side == 0)
            c.polyline({s.at(-d, -d), s.at(d, -d), s.at(d, d + 1)});
        else
            c.polyline({s.at(d, -d), s.at(-d, -d), s.at(-d, d + 1)});
        return true;
    case 6: // Langenbeck threshold in noise
        s.letter(QStringLiteral("T"));
        return true;
    case 7: // Langenbeck noise level
        c.line(s.at(0, 0), s.at(d + 1, -d - 1));
        c.line(s.at(0, 0), s.at(d + 1, d + 1));
        c.line(s.at(d - d / 2, -(d / 2)), s.at(2 * d, -(d / 2)));
        c.line(s.at(d - d / 2, d / 2), s.at(2 * d, d / 2));
        return true;
    case 8: // free field monaural
    case 9: // with hearing aid
        if (side == 0)
            s.circle(d);
        else
            s.cross();
        // A smaller diamond of 2d/3 goes inside the ear symbol, filled for kind 9; with d = 6 its
        // half width is 4.
        s.diamond(2 * d / 3, kind == 9);
        return true;
    case 10: // free field binaural
    case 11:
        s.use(ColourSlot::Neutral);
        s.diamond(d, kind == 11);
        return true;
    case 12: // masking levels drawn in the other ear's colour
    case 13:
    case 14:
        // Masking levels take the other ear's colour. Kind 14 draws the bar alone, while 12 and 13
        // add a stem above or below it.
        s.use(ColourSlot::Opposite);
        s.bar();
        if (kind == 12)
            s.fill(-1, -d - 1, 1, -1); // stem up
        else if (kind == 13)
            s.fill(-1, 0, 1, d + 1); // stem down
        return true;
    case 15:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
        s.use(ColourSlot::Opposite);
        s.zigzag();
        return true;
    case 16: // uncomfortable loudness
        s.letter(QStringLiteral("U"));
        return true;
    case 17: // tinnitus match, narrow-band noise
        s.use(ColourSlot::Neutral);
        s.zigzag();
        return true;
    case 18: // tinnitus match, pure tone
        s.use(ColourSlot::Neutral);
        s.bar();
        return true;
    case 19: // tinnitus masking level
        s.use(ColourSlot::Neutral);
        s.rectOutline(d);
        return true;
    case 22:
    case 23:
        s.use(ColourSlot::Neutral);
        s.rectOutline(d);
        // The inner square has half width d/3 (2 when d = 6): hollow for kind 22, filled for kind
        // 23.
        if (kind == 22)
            s.rectOutline(d / 3);
        else
            s.rectFilled(d / 3);
        return true;
    case 24:
        s.rectOutline(d);
        return true;
    case 25:
    case 26:
    case 27:
        s.rectFilled(d);
        // Kinds 25..27 carry the digits 1..3 next to the filled square.
        s.digit(kind - 24);
        return true;
    case 28:
        s.cross();
        return true;
    case 30:
    case 31:
        s.use(ColourSlot::Neutral);
        s.diamond(d, false);
        s.diamond(d / 2, kind == 31);
        return true;
    case 32:
        s.diamond(d, false);
        return true;
    case 33:
    case 34:
    case 35:
        s.diamond(d, true);
        // Kinds 33..35 carry the digits 1..3 next to the filled diamond.
        s.digit(kind - 32);
        return true;
    case 36:
        c.polyline({s.at(-d, d), s.at(0, -d), s.at(d, d + 1)});
        return true;
    case 37:
        c.polyline({s.at(-d, -d), s.at(0, d), s.at(d, -d - 1)});
        return true;
    case 38:
        c.polygonOutline({s.at(-d, 0), s.at(0, d), s.at(d, 0)});
        return true;
    case 39:
        c.polygonFilled({s.at(-d, 0), s.at(0, d), s.at(d, 0)});
        return true;
    case 40:
        c.polygonOutline({s.at(-d, 0), s.at(0, -d), s.at(d, 0)});
        return true;
    case 41:
    case 42:
    case 43:
        c.polygonFilled({s.at(-d, 0), s.at(0, -d), s.at(d, 0)});
        // Kinds 41..43 carry the digits 1..3 next to the filled triangle.
        s.digit(kind - 40);
        return true;
    default:
        return false;
    }
}

} // namespace

QColor markerColour(int side, ColourSlot slot, MarkerColourMode mode)
{
    // m selects the column of each table: 0 for current colours, 1 for comparison colours.
    const int m = mode == MarkerColourMode::Comparison ? 1 : 0;
    const bool right = side != 1;
    switch (slot) {
    case ColourSlot::Side:
        return right ? kRight[m] : kLeft[m];
    case ColourSlot::Opposite:
        return right ? kLeft[m] : kRight[m];
    case ColourSlot::Neutral:
        return kNeutral[m];
    }
    // Reached only for a slot value outside the three named slots; it falls back to the neutral
    // colour.
    return kNeutral[m];
}

void drawMarker(QPainter &painter, const Marker &marker, int x, int y, int size,
                MarkerColourMode mode, int penWidth)
{
    // A hidden marker (drawKind 0) or a kind at or above kMarkerKindCount returns before anything
    // is drawn, so its decorations are skipped too.
    if (marker.drawKind == 0 || marker.drawKind >= kMarkerKindCount)
        return;
    // A negative size is clamped to 0, which shrinks every shape to a few pixels around the
    // centre.
    const int d = size < 0 ? 0 : size;
    MarkerShapes shapes(painter, marker, x, y, d, mode, penWidth);
    drawShape(shapes, marker.drawKind, marker.side == 1 ? 1 : 0);
    shapes.decorate(marker.decorations);
}

} // namespace lyr
