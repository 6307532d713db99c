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

// The button-face colours of the original desktop, fixed so that images and
// PDF pages do not change with the widget style.
const QColor kBtnFace(0xF0, 0xF0, 0xF0);
const QColor kBtnHighlight(0xFF, 0xFF, 0xFF);
const QColor kBtnShadow(0xA0, 0xA0, 0xA0);

// A one-pixel frame just inside the rectangle.
void frameRect(QPainter &painter, const DelphiRect &r, const QColor &colour)
{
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
    switch (m.Kind) {
    case 10:
    case 11:
    case 17:
    case 18:
    case 19:
        return MarkerColour(m.Side, ColourSlot::Neutral, mode);
    case 12:
    case 13:
    case 14:
    case 15:
        return MarkerColour(m.Side, ColourSlot::Opposite, mode);
    default:
        return MarkerColour(m.Side, ColourSlot::Side, mode);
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
        const QPointF half(0.5, 0.5);
        painter.drawLine(QPointF(a) + half, QPointF(b) + half);
    } else if (style == LineStyle::Dotted) {
        QPen pen(colour, 1, Qt::DotLine, Qt::FlatCap);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, false);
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

void LyrStaticAudiogram::SetBounds(const QRect &client)
{
    m_client = client;
    m_properties->SetRect(DelphiRect::fromQRect(client));
}

void LyrStaticAudiogram::setFont(QPainter &painter) const
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, -m_properties->FontHeight()));
    painter.setFont(font);
}

void LyrStaticAudiogram::paint(QPainter &painter, const QRect &client)
{
    if (client != m_client)
        SetBounds(client);
    painter.save();
    painter.setClipRect(client);
    painter.fillRect(client, kBtnFace);
    setFont(painter);
    DrawAll(painter);
    const DelphiRect c = DelphiRect::fromQRect(client);
    frameRect(painter, {c.left + 1, c.top + 1, c.right + 1, c.bottom + 1}, kBtnHighlight);
    frameRect(painter, {c.left, c.top, c.right - 1, c.bottom - 1}, kBtnShadow);
    painter.restore();
}

void LyrStaticAudiogram::DrawAll(QPainter &painter)
{
    DrawGrid(painter);
    if (m_comparison && m_comparisonVisible)
        drawMarkers(painter, *m_comparison, true);
    drawMarkers(painter, m_markers, false);
}

void LyrStaticAudiogram::DrawGrid(QPainter &painter)
{
    const AudiogramProperties &p = *m_properties;
    const DelphiRect plot = p.PlotRect();
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    auto labelTop = [&](int i) { return plot.top - h / 2 - (i % 2 == 1 ? h : 0); };

    {
        PixelCanvas canvas(painter, Qt::black, 1);
        canvas.rectOutline(plot.left, plot.top, plot.right, plot.bottom);
        const int y1 = p.YToPixel(1); // just below the 0 dB line
        canvas.line({plot.left, y1}, {plot.right, y1});
        for (int level = p.YTopValue() + 10; level <= p.YBottomValue() - 10; level += 10) {
            const int y = p.YToPixel(level);
            canvas.line({plot.left, y}, {plot.right, y});
        }
        for (int i = 1; i <= p.PointCount(); ++i) {
            const int x = p.XToPixel(p.FrequencyAt(i));
            canvas.line({x, labelTop(i)}, {x, plot.bottom});
        }
    }

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    auto text = [&](int left, int top, const QString &s, const QColor &colour) {
        painter.setPen(colour);
        painter.drawText(left, top + fm.ascent(), s);
    };
    for (int level = p.YTopValue() + 10; level <= p.YBottomValue() - 10; level += 10) {
        const QString label = QString::asprintf("%d  ", level);
        text(plot.left - fm.horizontalAdvance(label), p.YToPixel(level) - h / 2, label,
             level == m_highlightLevel ? m_highlightColour : QColor(Qt::black));
    }
    for (int i = 1; i <= p.PointCount(); ++i) {
        const int f = p.FrequencyAt(i);
        const QString label = QString::number(f / 1000.0, 'g', 6);
        text(p.XToPixel(f) - fm.horizontalAdvance(label) / 2, labelTop(i) - h, label, Qt::black);
    }
    const QString xTitle = QStringLiteral("Frequenz in kHz");
    text(plot.left + plot.width() / 2 - fm.horizontalAdvance(xTitle) / 2,
         plot.top - roundHalfEven(3.5 * h), xTitle, Qt::black);
    const QString yTitle = QStringLiteral("Hörpegel in dB");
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
    SnapGuard snap(p.FrequencyConverter(), false); // markers between points sit in between
    const MarkerColourMode mode =
        comparison ? MarkerColourMode::Comparison : MarkerColourMode::Current;
    const int size = p.MarkerSize();
    auto shown = [&](int bit) { return (m_visibility & (1u << bit)) != 0; };
    auto onThisSide = [&](const Marker &m) {
        Marker c = m;
        if (c.Side > 1) // a damaged channel byte: draw as the ear of this diagram
            c.Side = m_side;
        return c;
    };
    auto drawPlan = [&](const std::vector<PlacedMarker> &plan, LineStyle style) {
        for (const PlacedMarker &placed : plan) {
            const Marker m = onThisSide(*placed.marker);
            const QPoint at(p.XToPixel(m.Frequency), p.YToPixel(m.Level));
            if (placed.joinedFrom) {
                const QPoint from(p.XToPixel(placed.joinedFrom->Frequency),
                                  p.YToPixel(placed.joinedFrom->Level));
                drawJoin(painter, from, at, style, lineColour(m, mode), m_penWidth);
            }
            DrawMarker(painter, m, at.x(), at.y(), size, mode, m_penWidth);
        }
    };

    for (int list : {16, 15, 14, 12, 11, 10, 9, 8, 7, 6, 5, 4}) {
        if (!shown(AllMarkerList::VisibilityBitOf(list)))
            continue;
        const LineStyle style = AllMarkerList::LineStyleOf(list);
        drawPlan(PlanList(markers.List(list), style), style);
    }
    if (shown(13)) { // the Langenbeck noise level, at the left edge
        if (const Marker *m = HighestLevel(markers.List(13)))
            DrawMarker(painter, onThisSide(*m), p.PlotRect().left, p.YToPixel(m->Level), size, mode,
                       m_penWidth);
    }
    if (shown(2))
        drawPlan(PlanPair(markers.List(2), markers.List(3), LineStyle::Dotted), LineStyle::Dotted);
    if (shown(0)) // air conduction last, on top
        drawPlan(PlanPair(markers.List(0), markers.List(1), LineStyle::Solid), LineStyle::Solid);
}

void LyrStaticAudiogram::PrintTo(QPainter &painter, const QRect &plot)
{
    const int savedHighlight = m_highlightLevel;
    const DelphiRect savedBounds = m_properties->BoundsRect();
    const DelphiRect savedPlot = m_properties->PlotRect();
    m_highlightLevel = -20;
    m_properties->SetPlotRect(DelphiRect::fromQRect(plot));
    painter.save();
    setFont(painter);
    DrawGrid(painter);
    if (m_comparison)
        drawMarkers(painter, *m_comparison, true);
    drawMarkers(painter, m_markers, false);
    painter.restore();
    m_highlightLevel = savedHighlight;
    m_properties->SetBoundsRect(savedBounds);
    m_properties->SetPlotRect(savedPlot);
}

void LyrStaticAudiogram::applyRules()
{
    audiogramMarkers::ApplyNoResponseSlash(m_markers);
    audiogramMarkers::ApplyUnheardMasking(m_markers, m_unheardMaskingVisible);
    audiogramMarkers::ApplyUnheardMarkers(m_markers, m_unheardMarkerVisible);
}

void LyrStaticAudiogram::LoadExamBlock(const QByteArray &block)
{
    m_markers = audiogramMarkers::Load(block, m_side, m_listKind, m_properties->YTopValue(),
                                       m_properties->YBottomValue());
    const uint8_t channel = audiogram::earChannelByte(block, m_side);
    m_damagedChannelByte = channel > 1 ? std::optional<uint8_t>(channel) : std::nullopt;
    applyRules();
    m_markers.SetChanged(false);
}

void LyrStaticAudiogram::StoreExamBlock(QByteArray &block)
{
    audiogramMarkers::ApplyNoResponseSlash(m_markers);
    audiogramMarkers::Store(m_markers, block, m_side, m_damagedChannelByte.value_or(m_side));
}

void LyrStaticAudiogram::ClearMarkers()
{
    m_markers = AllMarkerList(m_listKind);
    m_damagedChannelByte.reset();
}

void LyrStaticAudiogram::LoadComparison(const QByteArray &block)
{
    m_comparison = audiogramMarkers::Load(block, m_side, m_listKind, m_properties->YTopValue(),
                                          m_properties->YBottomValue());
    audiogramMarkers::ApplyNoResponseSlash(*m_comparison);
}

void LyrStaticAudiogram::ClearComparison()
{
    m_comparison.reset();
}

bool LyrStaticAudiogram::AddMarker(const Marker &marker)
{
    const bool added = m_markers.Add(marker);
    applyRules();
    return added;
}

bool LyrStaticAudiogram::RemoveMarker(const Marker &probe)
{
    const bool removed = m_markers.Remove(probe);
    applyRules();
    return removed;
}

void LyrStaticAudiogram::SetHighlightLevel(int level)
{
    m_highlightLevel = std::clamp(level, 0, 100);
}

void LyrStaticAudiogram::SetUnheardMaskingVisible(bool visible)
{
    m_unheardMaskingVisible = visible;
    audiogramMarkers::ApplyUnheardMasking(m_markers, visible);
}

void LyrStaticAudiogram::SetUnheardMarkerVisible(bool visible)
{
    m_unheardMarkerVisible = visible;
    audiogramMarkers::ApplyUnheardMarkers(m_markers, visible);
}

void LyrStaticAudiogram::HideUnheardMasking(int frequency)
{
    audiogramMarkers::HideUnheardMasking(m_markers, frequency, m_unheardMaskingVisible);
}

} // namespace lyr
