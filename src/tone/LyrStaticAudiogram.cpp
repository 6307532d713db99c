/*
 * Paints a static audiogram (grid, axis labels, comparison markers, an optional cursor and the
 * current markers) and loads and stores one ear's marker lists from exam blocks. Painting is split
 * into paintUnder, paintCursor and paintOver, so a caller can keep the layers below and above the
 * cursor as pictures. Each pass resets the bounds first when the client rectangle changed. look()
 * gathers the state that those two layers depend on. The no-response slash and the unheard-masking
 * and unheard-marker rules are applied again after every load, add and remove.
 */
#include "LyrStaticAudiogram.h"

#include "PixelCanvas.h"
#include "platform/Rounding.h"
#include "records/ExamRecord.h"
#include "tone/AudiogramMarkers.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace lyr {

namespace {

// Button-face colours fixed to one light grey scheme, so that images and PDF
// pages do not change with the widget style.
const QColor kBtnFace(0xF0, 0xF0, 0xF0);
const QColor kBtnHighlight(0xFF, 0xFF, 0xFF);
const QColor kBtnShadow(0xA0, 0xA0, 0xA0);

// A one-pixel frame just inside the rectangle.
void frameRect(QPainter &painter, const EdgeRect &r, const QColor &colour)
{
    // Empty or inverted rectangles draw nothing. Right and bottom are exclusive, so the frame
    // takes the last pixel before them.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    painter.fillRect(QRect(r.left, r.top, r.width(), 1), colour);
    painter.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), colour);
    painter.fillRect(QRect(r.left, r.top, 1, r.height()), colour);
    painter.fillRect(QRect(r.right - 1, r.top, 1, r.height()), colour);
}

// Lines take the colour of the symbols they join.
QColor lineColour(const Marker &m, MarkerColourMode mode)
{
    // The listed kinds take the neutral or the opposite colour slot; every other kind uses its own
    // side's colour.
    switch (m.kind) {
    case 10:
    case 11:
    case 17:
    case 18:
    case 19:
        return markerColour(m.side, ColourSlot::Neutral, mode);
    case 12:
    case 13:
    case 14:
    case 15:
        return markerColour(m.side, ColourSlot::Opposite, mode);
    default:
        return markerColour(m.side, ColourSlot::Side, mode);
    }
}

// A joining line between two marker centres. Solid lines are smoothed and run
// through the pixel centres; dotted lines stay one pixel wide, and a wider
// pen is drawn as that many parallel dotted lines side by side.
void drawJoin(QPainter &painter, QPoint a, QPoint b, LineStyle style, const QColor &colour,
              int penWidth)
{
    painter.save();
    if (style == LineStyle::Solid) {
        QPen pen(colour, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The half-pixel offset centres the antialiased line on the pixels of the marker centres.
        const QPointF half(0.5, 0.5);
        painter.drawLine(QPointF(a) + half, QPointF(b) + half);
    } else if (style == LineStyle::Dotted) {
        QPen pen(colour, 1, Qt::DotLine, Qt::FlatCap);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // A line flatter than it is steep gets thicker by shifting copies up and down, otherwise
        // left and right. Example: penWidth 3 gives offsets -1, 0, 1, and penWidth 2 gives -1, 0.
        const bool flat = std::abs(b.y() - a.y()) < std::abs(b.x() - a.x());
        for (int k = 0; k < penWidth; ++k) {
            const int o = k - penWidth / 2;
            const QPoint shift = flat ? QPoint(0, o) : QPoint(o, 0);
            painter.drawLine(a + shift, b + shift);
        }
    }
    painter.restore();
}

} // namespace

LyrStaticAudiogram::LyrStaticAudiogram(uint8_t side)
    : LyrStaticAudiogram(std::make_unique<NormAudiogramProperties>(), MarkerListKind::NormAudiogram,
                         side)
{}

LyrStaticAudiogram::LyrStaticAudiogram(std::unique_ptr<AudiogramProperties> properties,
                                       MarkerListKind listKind, uint8_t side)
    : m_properties(std::move(properties))
    , m_listKind(listKind)
    , m_markers(listKind)
    , m_side(side)
{}

LyrStaticAudiogram::~LyrStaticAudiogram() = default;

LyrStaticHiAudiogram::LyrStaticHiAudiogram(uint8_t side)
    : LyrStaticAudiogram(std::make_unique<HiAudiogramProperties>(), MarkerListKind::HiAudiogram,
                         side)
{}

void LyrStaticAudiogram::setBounds(const QRect &client)
{
    // The client rectangle is kept so the paint passes change the layout only when it differs.
    m_client = client;
    m_properties->setRect(EdgeRect::fromQRect(client));
}

void LyrStaticAudiogram::setFont(QPainter &painter) const
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // The pixel size is the negated fontHeight(), at least 1; a zero or positive value gives 1
    // pixel.
    font.setPixelSize(std::max(1, -m_properties->fontHeight()));
    painter.setFont(font);
}

void LyrStaticAudiogram::paint(QPainter &painter, const QRect &client)
{
    // Same order as drawAll: grid and comparison, then cursor, then current markers and frame.
    paintUnder(painter, client);
    paintCursor(painter, client);
    paintOver(painter, client);
}

void LyrStaticAudiogram::paintUnder(QPainter &painter, const QRect &client)
{
    if (client != m_client)
        setBounds(client);
    painter.save();
    painter.setClipRect(client);
    painter.fillRect(client, kBtnFace);
    setFont(painter);
    drawGrid(painter);
    if (m_comparison && m_comparisonVisible)
        drawMarkers(painter, *m_comparison, true);
    painter.restore();
}

void LyrStaticAudiogram::paintCursor(QPainter &painter, const QRect &client)
{
    if (client != m_client)
        setBounds(client);
    painter.save();
    painter.setClipRect(client);
    setFont(painter);
    drawCursor(painter);
    painter.restore();
}

void LyrStaticAudiogram::paintOver(QPainter &painter, const QRect &client)
{
    if (client != m_client)
        setBounds(client);
    painter.save();
    painter.setClipRect(client);
    setFont(painter);
    drawMarkers(painter, m_markers, false);
    const EdgeRect c = EdgeRect::fromQRect(client);
    // The highlight frame is shifted one pixel down and right, and the shadow frame stops one
    // pixel short. The shadow is drawn second, so it wins where the two overlap.
    frameRect(painter, {c.left + 1, c.top + 1, c.right + 1, c.bottom + 1}, kBtnHighlight);
    frameRect(painter, {c.left, c.top, c.right - 1, c.bottom - 1}, kBtnShadow);
    painter.restore();
}

LyrStaticAudiogram::Look LyrStaticAudiogram::look(const QRect &client) const
{
    // Holds everything the under and over layers show. The cursor is not in it, so cursor moves
    // alone never force those layers to be redrawn.
    return {client.size(),
            m_markers,
            m_comparison,
            m_visibility,
            m_comparisonVisible,
            m_highlightLevel,
            highlightColour().rgba(),
            m_penWidth,
            m_side};
}

void LyrStaticAudiogram::drawAll(QPainter &painter)
{
    drawGrid(painter);
    if (m_comparison && m_comparisonVisible)
        drawMarkers(painter, *m_comparison, true);
    drawCursor(painter);
    drawMarkers(painter, m_markers, false);
}

// The cursor layer is empty in the static diagram.
void LyrStaticAudiogram::drawCursor(QPainter &) {}

void LyrStaticAudiogram::drawGrid(QPainter &painter)
{
    const AudiogramProperties &p = *m_properties;
    const EdgeRect plot = p.plotRect();
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    // Frequency labels alternate between two rows, odd indices one text height higher. Example: h
    // = 12, top = 100 gives 94 for even and 82 for odd.
    auto labelTop = [&](int i) { return plot.top - h / 2 - (i % 2 == 1 ? h : 0); };

    {
        PixelCanvas canvas(painter, Qt::black, 1);
        canvas.rectOutline(plot.left, plot.top, plot.right, plot.bottom);
        const int y1 = p.yToPixel(1); // just below the 0 dB line
        canvas.line({plot.left, y1}, {plot.right, y1});
        // Lines every 10 dB strictly inside the axis range, since the outline draws the edges.
        // Example: a range of -10 to 120 draws 0 through 110.
        for (int level = p.yTopValue() + 10; level <= p.yBottomValue() - 10; level += 10) {
            const int y = p.yToPixel(level);
            canvas.line({plot.left, y}, {plot.right, y});
        }
        for (int i = 1; i <= p.pointCount(); ++i) {
            const int x = p.xToPixel(p.frequencyAt(i));
            // Each frequency line reaches up into its own label row.
            canvas.line({x, labelTop(i)}, {x, plot.bottom});
        }
    }

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    auto text = [&](int left, int top, const QString &s, const QColor &colour) {
        painter.setPen(colour);
        painter.drawText(left, top + fm.ascent(), s);
    };
    for (int level = p.yTopValue() + 10; level <= p.yBottomValue() - 10; level += 10) {
        // Labels are right-aligned to plot.left, and the two trailing spaces keep a gap to the
        // plot edge.
        const QString label = QString::asprintf("%d  ", level);
        text(plot.left - fm.horizontalAdvance(label), p.yToPixel(level) - h / 2, label,
             level == m_highlightLevel ? highlightColour() : QColor(Qt::black));
    }
    for (int i = 1; i <= p.pointCount(); ++i) {
        const int f = p.frequencyAt(i);
        // Example: 125 Hz prints as 0.125, 1000 as 1 and 1500 as 1.5.
        const QString label = QString::number(f / 1000.0, 'g', 6);
        text(p.xToPixel(f) - fm.horizontalAdvance(label) / 2, labelTop(i) - h, label, Qt::black);
    }
    const QString xTitle = QStringLiteral("Frequenz in kHz");
    text(plot.left + plot.width() / 2 - fm.horizontalAdvance(xTitle) / 2,
         plot.top - roundHalfEven(3.5 * h), xTitle, Qt::black);
    const QString yTitle = QStringLiteral("Hörpegel in dB");
    // The origin moves left of the plot and down by half the title's width, so after the -90° turn
    // the title runs upwards, centred on the plot.
    painter.translate(plot.left - 3 * h,
                      plot.top + plot.height() / 2 + fm.horizontalAdvance(yTitle) / 2);
    painter.rotate(-90);
    text(0, 0, yTitle, Qt::black);
    painter.restore();
}

void LyrStaticAudiogram::drawMarkers(QPainter &painter, const AllMarkerList &markers,
                                     bool comparison)
{
    using namespace audiogramMarkers;
    AudiogramProperties &p = *m_properties;
    SnapGuard snap(p.frequencyConverter(), false); // markers between points sit in between
    const MarkerColourMode mode =
        comparison ? MarkerColourMode::Comparison : MarkerColourMode::Current;
    const int size = p.markerSize();
    auto shown = [&](int bit) { return (m_visibility & (1u << bit)) != 0; };
    auto onThisSide = [&](const Marker &m) {
        Marker c = m;
        if (c.side > 1) // a damaged channel byte: draw as the ear of this diagram
            c.side = m_side;
        return c;
    };
    auto drawPlan = [&](const std::vector<PlacedMarker> &plan, LineStyle style) {
        for (const PlacedMarker &placed : plan) {
            const Marker m = onThisSide(*placed.marker);
            const QPoint at(p.xToPixel(m.frequency), p.yToPixel(m.level));
            if (placed.joinedFrom) {
                const QPoint from(p.xToPixel(placed.joinedFrom->frequency),
                                  p.yToPixel(placed.joinedFrom->level));
                drawJoin(painter, from, at, style, lineColour(m, mode), m_penWidth);
            }
            drawMarker(painter, m, at.x(), at.y(), size, mode, m_penWidth);
        }
    };

    // The lists are drawn in this fixed order, each later one over the earlier ones, and each only
    // when its visibility bit is set.
    for (int list : {16, 15, 14, 12, 11, 10, 9, 8, 7, 6, 5, 4}) {
        if (!shown(AllMarkerList::visibilityBitOf(list)))
            continue;
        const LineStyle style = AllMarkerList::lineStyleOf(list);
        drawPlan(planList(markers.list(list), style), style);
    }
    if (shown(13)) { // the Langenbeck noise level, at the left edge
        // Only the highest-level marker of this list is drawn, placed at the plot's left edge
        // instead of at its frequency.
        if (const Marker *m = highestLevel(markers.list(13)))
            drawMarker(painter, onThisSide(*m), p.plotRect().left, p.yToPixel(m->level), size, mode,
                       m_penWidth);
    }
    // Lists 2 and 3 are planned as one pair with dotted joins; lists 0 and 1 with solid ones.
    if (shown(2))
        drawPlan(planPair(markers.list(2), markers.list(3), LineStyle::Dotted), LineStyle::Dotted);
    if (shown(0)) // air conduction last, on top
        drawPlan(planPair(markers.list(0), markers.list(1), LineStyle::Solid), LineStyle::Solid);
}

void LyrStaticAudiogram::printTo(QPainter &painter, const QRect &plot)
{
    // Printing borrows the on-screen properties. The highlight and both rectangles are saved, the
    // plot rectangle is replaced by the print one, and all three are restored afterwards.
    const int savedHighlight = m_highlightLevel;
    const EdgeRect savedBounds = m_properties->boundsRect();
    const EdgeRect savedPlot = m_properties->plotRect();
    // -20 lies outside the 0 to 100 that setHighlightLevel allows.
    m_highlightLevel = -20;
    m_properties->setPlotRect(EdgeRect::fromQRect(plot));
    painter.save();
    setFont(painter);
    drawGrid(painter);
    // Unlike the screen, print shows a loaded comparison whatever m_comparisonVisible says, and it
    // draws no cursor.
    if (m_comparison)
        drawMarkers(painter, *m_comparison, true);
    drawMarkers(painter, m_markers, false);
    painter.restore();
    m_highlightLevel = savedHighlight;
    m_properties->setBoundsRect(savedBounds);
    m_properties->setPlotRect(savedPlot);
}

void LyrStaticAudiogram::applyRules()
{
    audiogramMarkers::applyNoResponseSlash(m_markers);
    audiogramMarkers::applyUnheardMasking(m_markers, m_unheardMaskingVisible);
    audiogramMarkers::applyUnheardMarkers(m_markers, m_unheardMarkerVisible);
}

void LyrStaticAudiogram::loadExamBlock(const QByteArray &block)
{
    m_markers = audiogramMarkers::load(block, m_side, m_listKind, m_properties->yTopValue(),
                                       m_properties->yBottomValue());
    const uint8_t channel = audiogram::earChannelByte(block, m_side);
    // A channel byte above 1 is kept so storeExamBlock writes it back unchanged. A valid byte is
    // forgotten, and this diagram's side is written instead.
    m_damagedChannelByte = channel > 1 ? std::optional<uint8_t>(channel) : std::nullopt;
    applyRules();
    // A fresh load counts as unchanged, even though applyRules may have altered the markers.
    m_markers.setChanged(false);
}

void LyrStaticAudiogram::storeExamBlock(QByteArray &block)
{
    // Only the slash rule runs again before storing; the unheard rules are left as they are.
    audiogramMarkers::applyNoResponseSlash(m_markers);
    audiogramMarkers::store(m_markers, block, m_side, m_damagedChannelByte.value_or(m_side));
}

void LyrStaticAudiogram::clearMarkers()
{
    // Clearing also forgets a damaged channel byte, so the next store writes this diagram's side.
    m_markers = AllMarkerList(m_listKind);
    m_damagedChannelByte.reset();
}

void LyrStaticAudiogram::loadComparison(const QByteArray &block)
{
    m_comparison = audiogramMarkers::load(block, m_side, m_listKind, m_properties->yTopValue(),
                                          m_properties->yBottomValue());
    // Comparison markers get only the slash rule, never the unheard rules.
    audiogramMarkers::applyNoResponseSlash(*m_comparison);
}

void LyrStaticAudiogram::clearComparison()
{
    m_comparison.reset();
}

bool LyrStaticAudiogram::addMarker(const Marker &marker)
{
    // The rules run again even when nothing was added.
    const bool added = m_markers.add(marker);
    applyRules();
    return added;
}

bool LyrStaticAudiogram::removeMarker(const Marker &probe)
{
    const bool removed = m_markers.remove(probe);
    applyRules();
    return removed;
}

void LyrStaticAudiogram::setHighlightLevel(int level)
{
    // Example: 120 becomes 100 and -5 becomes 0.
    m_highlightLevel = std::clamp(level, 0, 100);
}

void LyrStaticAudiogram::setUnheardMaskingVisible(bool visible)
{
    m_unheardMaskingVisible = visible;
    audiogramMarkers::applyUnheardMasking(m_markers, visible);
}

void LyrStaticAudiogram::setUnheardMarkerVisible(bool visible)
{
    m_unheardMarkerVisible = visible;
    audiogramMarkers::applyUnheardMarkers(m_markers, visible);
}

void LyrStaticAudiogram::hideUnheardMasking(int frequency)
{
    // The current visibility is only passed along; the flag itself is not changed.
    audiogramMarkers::hideUnheardMasking(m_markers, frequency, m_unheardMaskingVisible);
}

} // namespace lyr
