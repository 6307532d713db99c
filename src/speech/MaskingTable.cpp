/*
 * Fills and paints the masking-level table of the speech window. A fixed list of seven rows maps
 * each row to a slot and one or two result groups. setValue and fill write the cells, one text per
 * row and ear, and both report whether any text changed. paint then lays the stored texts out on a
 * grid of four columns by eight rows. Row 0 is the heading; cells hold text already formatted, so
 * painting does no lookups.
 */
#include "MaskingTable.h"

#include "SpeechAudiogram.h"
#include "SpeechResults.h"
#include "platform/Rounding.h"
#include "tone/PixelCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace lyr {

namespace {

const MaskingTable::Row kRows[MaskingTable::kRowCount] = {
    {"Zahlen KL", 1, sgNumbers, -1},
    {"Worte KL", 1, sgMonosyllables, sgSentences},
    {"Zahlen FF", 2, sgNumbers, -1},
    {"Worte FF", 2, sgMonosyllables, sgSentences},
    {"Worte HH 1", 3, sgMonosyllables, sgSentences},
    {"Worte HH 2", 4, sgMonosyllables, sgSentences},
    {"Worte HH 3", 5, sgMonosyllables, sgSentences},
};

} // namespace

const MaskingTable::Row &MaskingTable::row(int r)
{
    // An index outside 0..kRowCount-1 falls back to row 0 rather than reading past the array.
    return kRows[r >= 0 && r < kRowCount ? r : 0];
}

int MaskingTable::rowOf(int slot, int group)
{
    // Linear scan that returns the first row whose slot matches and which lists the group as
    // either its first or its second group; the slots used here are 1 to 5, so slot 0 finds no
    // row.
    for (int r = 0; r < kRowCount; ++r) {
        if (kRows[r].slot == slot &&
            (kRows[r].firstGroup == group || kRows[r].secondGroup == group))
            return r;
    }
    return -1;
}

bool MaskingTable::setValue(int ear, int group, int32_t value, int slot)
{
    const int r = rowOf(slot, group);
    if (r < 0 || ear < 0 || ear > 1)
        return false;
    const QString text = value == kNoLevel ? QString() : QString::number(value);
    // An unchanged text returns false, so callers can skip a repaint.
    if (m_texts[size_t(r)][size_t(ear)] == text)
        return false;
    m_texts[size_t(r)][size_t(ear)] = text;
    return true;
}

void MaskingTable::clear()
{
    for (auto &row : m_texts)
        row = {};
}

bool MaskingTable::fill(int ear, const SpeechResults &results)
{
    bool changed = false;
    for (int r = 0; r < kRowCount; ++r) {
        int32_t value = results.slot(kRows[r].firstGroup, kRows[r].slot).highestMaskingLevel();
        // The second group is consulted only when the first has no level at all; a first-group
        // level always wins.
        if (value == kNoLevel && kRows[r].secondGroup >= 0)
            value = results.slot(kRows[r].secondGroup, kRows[r].slot).highestMaskingLevel();
        const QString text = value == kNoLevel ? QString() : QString::number(value);
        if (m_texts[size_t(r)][size_t(ear)] != text) {
            m_texts[size_t(r)][size_t(ear)] = text;
            changed = true;
        }
    }
    return changed;
}

void MaskingTable::paint(QPainter &painter, const QRectF &rect, const QColor &background) const
{
    // Each column is a quarter of the width and each row an eighth of the height. For a 280 by 96
    // rectangle, w = 70 and h = 12, so row r's text is centred at y = (r + 1) * 12 + 6.
    const double w = rect.width() / 4;
    const double h = rect.height() / 8;
    painter.save();
    painter.fillRect(rect, background);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Two pixels less than the row height leave a margin between the text and the grid lines.
    font.setPixelSize(pixelSizeForCellHeight(roundHalfEven(h) - 2));
    painter.setFont(font);
    const QFontMetrics fm(font);
    const auto centred = [&](double x, double y, const QString &s) {
        if (s.isEmpty())
            return;
        // Centres horizontally by the advance width, and vertically by putting the line box's
        // middle at y and drawing on its baseline.
        painter.drawText(QPointF(rect.x() + x - fm.horizontalAdvance(s) / 2.0,
                                 rect.y() + y - fm.height() / 2.0 + fm.ascent()),
                         s);
    };
    painter.setPen(Qt::black);
    centred(2 * w, h / 2, QStringLiteral("Vertäubung (dB)"));
    for (int r = 0; r < kRowCount; ++r) {
        const double y = (r + 1) * h + h / 2;
        // Ear 0 goes in the first column and ear 1 in the last; the label is centred on the middle
        // two columns.
        centred(w / 2, y, m_texts[size_t(r)][0]);
        centred(2 * w, y, QString::fromUtf8(kRows[r].label));
        centred(3.5 * w, y, m_texts[size_t(r)][1]);
    }
    const int left = roundHalfEven(rect.x());
    const int top = roundHalfEven(rect.y());
    const int right = roundHalfEven(rect.x() + rect.width());
    const int bottom = roundHalfEven(rect.y() + rect.height());
    {
        PixelCanvas canvas(painter, Qt::black, 1);
        // These lines fall under the heading and between the rows; the last row's lower edge is
        // the frame.
        for (int r = 0; r < kRowCount; ++r) {
            const int y = top + roundHalfEven((r + 1) * h);
            canvas.line({left, y}, {right, y});
        }
        // The column lines start under the heading, which spans the full width.
        for (double x : {w, 3 * w}) {
            const int px = left + roundHalfEven(x);
            canvas.line({px, top + roundHalfEven(h)}, {px, bottom});
        }
        // Sunken frame: white one pixel in from the top-left, grey at the top-left edge itself.
        canvas.setColour(QColor(0xFF, 0xFF, 0xFF));
        canvas.rectOutline(left + 1, top + 1, right - 1, bottom - 1);
        canvas.setColour(QColor(0xA0, 0xA0, 0xA0));
        canvas.rectOutline(left, top, right - 2, bottom - 2);
    }
    painter.restore();
}

} // namespace lyr
