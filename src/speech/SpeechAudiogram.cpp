/*
 * Draws one ear's speech audiogram and holds its results. setBounds converts a client rectangle
 * into the diagram properties and recomputes the reference curves in pixels; every later pixel
 * comes from those properties through pointOf, xToPixel and yToPixel. paint draws the axes, the
 * optional comparison results, the caller's overlay and the current results, in that order.
 * printTo reuses the same drawing steps for a plot rectangle on paper. While printing it
 * temporarily swaps the layout and the microphone level, then restores them.
 */
#include "SpeechAudiogram.h"

#include "platform/Rounding.h"
#include "tone/PixelCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lyr {

namespace {

const QColor kBtnFace(0xF0, 0xF0, 0xF0);
const QColor kBtnHighlight(0xFF, 0xFF, 0xFF);
const QColor kBtnShadow(0xA0, 0xA0, 0xA0);

// The colour a join takes: that of the symbols it joins.
QColor joinColour(const SpeechMarker &m, MarkerColourMode mode)
{
    switch (m.kind) {
    case 22:
    case 23:
    case 30:
    case 31:
        return markerColour(m.side, ColourSlot::Neutral, mode);
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
        return markerColour(m.side, ColourSlot::Opposite, mode);
    default:
        return markerColour(m.side, ColourSlot::Side, mode);
    }
}

// The result of a list nearest in level to a given level (the first of
// equals); null when the list is empty.
const SpeechMarker *nearestOf(const SpeechMarkerList &list, int level)
{
    // nearest returns a negative index for an empty list, which becomes null here.
    const int i = list.nearest(level);
    return i < 0 ? nullptr : &list.at(i);
}

} // namespace

double numbersReferenceLevel(double p)
{
    // Cubic in the percentage. For p = 0 this gives 12.55 dB; for p = 50 it gives 12.55 + 7.851 -
    // 3.380 + 1.785, about 18.81 dB.
    return 12.55 + 0.157022 * p - 0.0013519 * p * p + 0.000014277 * p * p * p;
}

double monosyllablesReferenceLevel(double p)
{
    return 17.683 + 0.24509 * p - 0.00052739 * p * p + 0.000011461 * p * p * p;
}

SpeechReferenceCurves speechReferenceCurves(const DiagramProperties &properties)
{
    SpeechReferenceCurves curves;
    // One point per 9 pixels of plot width. A 450-pixel plot gives n = 50, which means 51 points
    // at 0, 2, 4 … 100 %.
    const int n = properties.plotRect().width() / 9;
    if (n <= 0)
        return curves;
    // Each y is measured from the -10 dB pixel, so the level is shifted by 10 to count decibels
    // down from the top.
    const int top = properties.yToPixel(-10);
    const double pixelsPerDb = properties.yConverter().inverseScale();
    for (int i = 0; i <= n; ++i) {
        const int p = roundHalfEven(100.0 * i / n);
        const int x = properties.xToPixel(p);
        // From the unrounded level: the curve is smooth between grid lines.
        curves.numbers.emplace_back(
            x, top + roundHalfEven(pixelsPerDb * (numbersReferenceLevel(p) + 10)));
        curves.monosyllables.emplace_back(
            x, top + roundHalfEven(pixelsPerDb * (monosyllablesReferenceLevel(p) + 10)));
    }
    return curves;
}

int pixelSizeForCellHeight(int cellHeight)
{
    // A height of 1 or less returns 1 without measuring anything.
    if (cellHeight <= 1)
        return 1;
    QFont reference(QStringLiteral("DejaVu Sans"));
    reference.setPixelSize(100);
    // Measures the line height at pixel size 100 and scales it linearly. If that height were 116,
    // a cell of 10 would give round(1000 / 116) = 9. The max guards against dividing by zero.
    const int height = QFontMetrics(reference).height();
    return std::max(1, roundHalfEven(cellHeight * 100.0 / std::max(height, 1)));
}

// --- LyrStaticSpeechAudiogram ----------------------------------------------------------

LyrStaticSpeechAudiogram::LyrStaticSpeechAudiogram(uint8_t ear)
    : m_ear(ear)
{}

void LyrStaticSpeechAudiogram::setBounds(const QRect &client)
{
    m_client = client;
    // The plot rectangle, font height and marker size come from the properties once the rectangle
    // is set; the curves must be recomputed after it.
    m_properties.setRect(EdgeRect::fromQRect(client));
    m_curves = speechReferenceCurves(m_properties);
}

void LyrStaticSpeechAudiogram::setMicLevel(int level)
{
    m_micLevel = std::clamp(level, 0, 100);
}

void LyrStaticSpeechAudiogram::setFont(QPainter &painter) const
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A negative fontHeight is read as a pixel size of that magnitude; a zero or positive value
    // gives 1.
    font.setPixelSize(std::max(1, -m_properties.fontHeight()));
    painter.setFont(font);
}

void LyrStaticSpeechAudiogram::loadResults(const QByteArray &block)
{
    m_results.load(block, m_ear, m_ear);
}

void LyrStaticSpeechAudiogram::saveResults(QByteArray &block) const
{
    m_results.store(block, m_ear, m_ear);
}

void LyrStaticSpeechAudiogram::loadComparison(const QByteArray &block)
{
    // Loads into a local first and then engages the optional with the result.
    SpeechResults comparison;
    comparison.load(block, m_ear, m_ear);
    m_comparison = comparison;
}

QPoint LyrStaticSpeechAudiogram::pointOf(const SpeechMarker &m) const
{
    return {m_properties.xToPixel(m.percent()), m_properties.yToPixel(m.level)};
}

void LyrStaticSpeechAudiogram::paint(QPainter &painter, const QRect &client, const Overlay &overlay)
{
    // Layout and curves are recomputed only when the client rectangle changes between paints.
    if (client != m_client)
        setBounds(client);
    painter.save();
    // The clip keeps grid lines and labels that stick out of the plot inside the client area; save
    // and restore undo it afterwards.
    painter.setClipRect(client);
    painter.fillRect(client, kBtnFace);
    setFont(painter);
    drawContent(painter, overlay);
    // Sunken: a light rectangle from (1, 1), a shadow one a pixel up and left.
    PixelCanvas canvas(painter, kBtnHighlight, 1);
    canvas.rectOutline(client.x() + 1, client.y() + 1, client.right(), client.bottom());
    canvas.setColour(kBtnShadow);
    canvas.rectOutline(client.x(), client.y(), client.right() - 1, client.bottom() - 1);
    painter.restore();
}

void LyrStaticSpeechAudiogram::printTo(QPainter &painter, const QRect &plot)
{
    // The level and client are saved because printing overwrites both the highlight and the
    // layout.
    const int micLevel = m_micLevel;
    const QRect client = m_client;
    // The labels run from -10 to 120 dB, so -20 matches none of them.
    m_micLevel = -20; // no label highlighted on paper
    m_properties.setPlotRect(EdgeRect::fromQRect(plot));
    m_curves = speechReferenceCurves(m_properties);
    painter.save();
    setFont(painter);
    drawAxes(painter);
    // On paper the comparison is drawn whenever one is loaded, whatever comparisonVisible says.
    if (m_comparison)
        drawResults(painter, *m_comparison, MarkerColourMode::Comparison);
    drawResults(painter, m_results, MarkerColourMode::Current);
    painter.restore();
    m_micLevel = micLevel;
    // Returns to the screen layout only if a client was ever set; otherwise the print layout stays
    // in the properties.
    if (!client.isNull())
        setBounds(client);
}

void LyrStaticSpeechAudiogram::drawContent(QPainter &painter, const Overlay &overlay)
{
    drawAxes(painter);
    // Drawing order gives the layering: comparison lowest, then the overlay, then the current
    // results on top.
    if (m_comparison && m_comparisonVisible)
        drawResults(painter, *m_comparison, MarkerColourMode::Comparison);
    if (overlay)
        overlay(painter);
    drawResults(painter, m_results, MarkerColourMode::Current);
}

QString LyrStaticSpeechAudiogram::maskingLabel(const QString &label, int32_t level)
{
    // For example, a label "Vert.LL Z:" with level 40 gives "Vert.LL Z:40dB"; with no level the
    // label stands alone.
    return level == kNoLevel ? label : QStringLiteral("%1%2dB").arg(label).arg(level);
}

void LyrStaticSpeechAudiogram::drawAxes(QPainter &painter)
{
    const SpeechAudiogramProperties &p = m_properties;
    const EdgeRect plot = p.plotRect();
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    {
        PixelCanvas canvas(painter, Qt::black, 1);
        // Just below the 0 dB line, so that it is doubled.
        canvas.line({plot.left, p.yToPixel(1)}, {plot.right, p.yToPixel(1)});
        // 27 horizontal lines, one every 5 dB from -10 to 120, on top of the 1 dB line drawn
        // above.
        for (int level = -10; level <= 120; level += 5)
            canvas.line({plot.left, p.yToPixel(level)}, {plot.right, p.yToPixel(level)});
        for (int percent = 0; percent <= 100; percent += 10) {
            const int x = p.xToPixel(percent);
            // Vertical lines every 10 % start half a text line above the plot, reaching up to the
            // percentage labels.
            canvas.line({x, plot.top - h / 2}, {x, plot.bottom});
        }
        for (const std::vector<QPoint> *curve : {&m_curves.numbers, &m_curves.monosyllables}) {
            for (size_t i = 1; i < curve->size(); ++i)
                canvas.line((*curve)[i - 1], (*curve)[i]);
        }
    }

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    const auto text = [&](int left, int top, const QString &s, const QColor &colour) {
        painter.setPen(colour);
        painter.drawText(left, top + fm.ascent(), s);
    };
    const auto centred = [&](int x, int y, const QString &s, const QColor &colour) {
        text(x - fm.horizontalAdvance(s) / 2, y - h / 2, s, colour);
    };
    for (int level = -10; level <= 120; level += 10) {
        // The two trailing spaces keep a gap between the number and the plot's left edge, since
        // the label is right-aligned to plot.left.
        const QString label = QString::asprintf("%d  ", level);
        text(plot.left - fm.horizontalAdvance(label), p.yToPixel(level) - h / 2, label,
             level == m_micLevel ? m_micLabelColour : QColor(Qt::black));
    }
    for (int percent = 0; percent <= 100; percent += 20) {
        const QString label = QString::number(percent);
        text(p.xToPixel(percent) - fm.horizontalAdvance(label) / 2, plot.top - h / 2 - h, label,
             Qt::black);
    }
    const QString title = QStringLiteral("Verständnis in %");
    text(plot.left + plot.width() / 2 - fm.horizontalAdvance(title) / 2,
         plot.top - roundHalfEven(2.5 * h), title, Qt::black);
    // The hearing loss for numbers along the 50 % line.
    for (int level = 20; level <= 110; level += 10)
        centred(p.xToPixel(50), p.yToPixel(level), QString::number(level - 20), Qt::black);

    // The air-conduction masking of numbers and monosyllables, in the other
    // ear's colour, in the two bands above 0 dB.
    const QColor opposite = markerColour(m_ear, ColourSlot::Opposite, MarkerColourMode::Current);
    // The clip starts one pixel right of the 20 % line and ends at 0 dB, so the masking labels
    // can't run over the grid or the curves below.
    const QRect clip(p.xToPixel(20) + 1, plot.top, plot.right - p.xToPixel(20) - 1,
                     p.yToPixel(0) - plot.top);
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    // Slot 0 of each group supplies the masking value for these labels.
    const int32_t numbers = m_results.slot(sgNumbers, 0).highestMaskingLevel();
    const int32_t words = m_results.slot(sgMonosyllables, 0).highestMaskingLevel();
    const int bandTop[2] = {p.yToPixel(-10), p.yToPixel(-5)};
    const int bandBottom[2] = {p.yToPixel(-5), p.yToPixel(0)};
    const QString labels[2] = {maskingLabel(QStringLiteral("Vert.LL Z:"), numbers),
                               maskingLabel(QStringLiteral("Vert.LL E:"), words)};
    // Each label is centred vertically in its 5 dB band and starts at 22 %.
    for (int b = 0; b < 2; ++b)
        text(p.xToPixel(22), (bandTop[b] + bandBottom[b]) / 2 - h / 2, labels[b], opposite);
    painter.restore();

    const QString yTitle = QStringLiteral("Sprachschallpegel in dB");
    // The origin moves 2.7 lines left of the plot and lower by half the title's width. Rotating by
    // -90 then makes the text run upward, centred on the plot's height.
    painter.translate(plot.left - roundHalfEven(2.7 * h),
                      plot.top + plot.height() / 2 + fm.horizontalAdvance(yTitle) / 2);
    painter.rotate(-90);
    text(0, 0, yTitle, Qt::black);
    // Also undoes the translate and rotate, and restores the pen and background mode set at the
    // save above.
    painter.restore();
}

void LyrStaticSpeechAudiogram::drawResults(QPainter &painter, const SpeechResults &results,
                                           MarkerColourMode mode)
{
    // Pairs go first, then single slots from 7 down to 0, so within a group lower slots are
    // painted over higher ones.
    for (int g = 0; g < kSpeechGroupCount; ++g) {
        // The competing-noise pairs always; the single slots as the menu says.
        for (int speech : {16, 14, 12, 10, 8})
            drawPair(painter, results.slot(g, speech), results.slot(g, speech + 1), mode);
        for (int s = 7; s >= 0; --s) {
            // Only bits 0 to 7 of the mask are consulted here; pair slots ignore it.
            if (m_markerVisibility & (1u << s))
                drawSlot(painter, results.slot(g, s), false, mode);
        }
    }
    if (results.discomfortLevel() != kNoLevel)
        drawDiscomfort(painter, results.discomfortLevel(), mode);
}

void LyrStaticSpeechAudiogram::drawSlot(QPainter &painter, const SpeechMarkerList &list,
                                        bool dotted, MarkerColourMode mode)
{
    const int size = m_properties.markerSize();
    for (int i = 0; i < list.count(); ++i) {
        const SpeechMarker &m = list.at(i);
        const QPoint at = pointOf(m);
        // Each join runs from the previous result to this one and is drawn before this marker, so
        // markers cover the ends of the lines.
        if (i > 0) {
            const QPoint from = pointOf(list.at(i - 1));
            const QColor colour = joinColour(m, mode);
            painter.save();
            if (!dotted) {
                // Antialiasing only for pens wider than one pixel; one-pixel joins stay crisp.
                painter.setRenderHint(QPainter::Antialiasing, m_penWidth > 1);
                painter.setPen(QPen(colour, m_penWidth, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(from, at);
            } else {
                // A wide dotted join is three one-pixel dotted lines.
                QPen pen(colour, 1, Qt::DotLine, Qt::FlatCap);
                pen.setCosmetic(true);
                painter.setPen(pen);
                painter.setRenderHint(QPainter::Antialiasing, false);
                // Pens 3 or wider get three lines at dy = -1, 0 and +1; narrower pens get one at
                // dy = 0.
                const int lines = m_penWidth >= 3 ? 3 : 1;
                for (int k = 0; k < lines; ++k) {
                    const int dy = lines == 3 ? k - 1 : 0;
                    painter.drawLine(from + QPoint(0, dy), at + QPoint(0, dy));
                }
            }
            painter.restore();
        }
        drawMarker(painter, m, at.x(), at.y(), size, mode, m_penWidth);
    }
}

void LyrStaticSpeechAudiogram::drawPair(QPainter &painter, const SpeechMarkerList &speech,
                                        const SpeechMarkerList &noise, MarkerColourMode mode)
{
    // Order: dotted noise joins, then the ellipse, then the speech joins, so speech markers end up
    // on top.
    drawSlot(painter, noise, true, mode);
    // Each result's masking level holds its partner's level: the partner
    // nearest to it belongs to it.
    const SpeechMarker *s = nullptr;
    const SpeechMarker *n = nullptr;
    // A pair is circled only when one side has exactly one result. If both have several, or either
    // is empty, no ellipse is drawn.
    if (noise.count() == 1) {
        n = &noise.at(0);
        s = nearestOf(speech, n->maskingLevel);
    } else if (speech.count() == 1) {
        s = &speech.at(0);
        n = nearestOf(noise, s->maskingLevel);
    }
    if (s && n) {
        const int x = m_properties.xToPixel(s->percent());
        // The ellipse's half-width is the pixel span of 4 %. It reaches vertically from the speech
        // result's level to the noise result's level.
        const int d = m_properties.xToPixel(4) - m_properties.xToPixel(0);
        const int top = std::min(m_properties.yToPixel(s->level), m_properties.yToPixel(n->level));
        const int bottom =
            std::max(m_properties.yToPixel(s->level), m_properties.yToPixel(n->level));
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(joinColour(*s, mode), m_penWidth));
        painter.drawEllipse(QRect(QPoint(x - d, top), QPoint(x + d, bottom)));
        painter.restore();
    }
    drawSlot(painter, speech, true, mode);
}

void LyrStaticSpeechAudiogram::drawDiscomfort(QPainter &painter, int32_t level,
                                              MarkerColourMode mode)
{
    const EdgeRect plot = m_properties.plotRect();
    const int y = m_properties.yToPixel(level);
    const int x0 = m_properties.xToPixel(0);
    const int m = m_properties.markerSize();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(markerColour(m_ear, ColourSlot::Side, mode), m_penWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(pen);
    // The line starts at 0 % and runs the full plot width.
    painter.drawLine(x0, y, x0 + plot.width(), y);
    // Fifteen ticks at equal fifteenths of the width, the last at the right edge; a 300-pixel plot
    // puts them every 20 pixels. Each rises from (x - m, y + m) to the line at (x, y), since y
    // grows downward.
    for (int i = 1; i <= 15; ++i) {
        const int x = x0 + roundHalfEven(i * plot.width() / 15.0);
        painter.drawLine(x - m, y + m, x, y);
    }
    painter.restore();
}

} // namespace lyr
