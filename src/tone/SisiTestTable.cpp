/*
 * Shows one ear's SISI and Lüscher results as a 4 × 10 grid. Row 0 holds the frequencies, rows 1
 * and 2 hold SISI at 1 dB and at other increments, and row 3 holds Lüscher; column 0 holds the row
 * titles. m_block is the ear's slice of the audiogram block. Entries are read and written by
 * prefixing the slice with kSisiOffset zero bytes, so the audiogram helpers address it as ear 0.
 * m_cells caches text and hint at index 10 × row + column. Each column is rebuilt after every
 * change, and the hints appear as tooltips on hover.
 */
#include "SisiTestTable.h"

#include "gdt/GdtResultLines.h"
#include "platform/Rounding.h"
#include "print/AudiogramExamPrinter.h"
#include "tone/DiagramPaint.h"
#include "tone/PixelCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace lyr {

SisiCellText sisiCellText(const audiogram::SisiResult &r)
{
    // An empty cell means nothing was presented at that frequency.
    if (r.presented == 0)
        return {};
    // With no valid answers the hint omits the answers line.
    if (r.validAnswers == 0)
        return {QStringLiteral("0"), QStringLiteral("0 % bei %1 dB mit %2 dB Inkrement")
                                         .arg(r.baseLevel)
                                         .arg(r.incrementSetting)};
    const int percent = gdt::sisiPercent(r.validAnswers, r.presented);
    return {QString::number(percent),
            QStringLiteral("%1 % bei %2 dB mit %3 dB Inkrement\n%4 gültige von %5 Antworten")
                .arg(percent)
                .arg(r.baseLevel)
                .arg(r.incrementSetting)
                .arg(r.validAnswers)
                .arg(r.answers)};
}

SisiCellText luescherCellText(int32_t baseLevel, uint16_t tenths)
{
    // A zero size means no Lüscher result and gives an empty cell.
    if (tenths == 0)
        return {};
    const QString size = audiogramPrint::germanDecimal(tenths, 10);
    return {size, QStringLiteral("%1 dB bei %2 dB").arg(size).arg(baseLevel)};
}

int sisiColumnOf(int frequency)
{
    const auto &f = audiogram::kSisiFrequencies;
    const auto it = std::find(f.begin(), f.end(), frequency);
    // Columns are 1-based; 0 marks a frequency outside the list, which every setter ignores.
    return it == f.end() ? 0 : int(it - f.begin()) + 1;
}

// ear & 1 keeps the ear at 0 or 1, so the block offset stays within the two ears' slices.
SisiTestTable::SisiTestTable(int ear, QWidget *parent)
    : QWidget(parent)
    , m_ear(ear & 1)
    , m_block(kBlockSize, '\0')
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    const QString titles[4] = {QStringLiteral("f(kHz)"), QStringLiteral("SISI 1dB"),
                               QStringLiteral("SISI xdB"), QStringLiteral("Lüscher")};
    for (int r = 0; r < 4; ++r)
        m_cells[size_t(10 * r)].text = titles[r];
    for (int c = 1; c <= audiogram::kSisiFrequencyCount; ++c) {
        m_cells[size_t(c)].text =
            audiogramPrint::germanDecimal(audiogram::kSisiFrequencies[size_t(c - 1)], 1000);
        rebuildColumn(c);
    }
}

void SisiTestTable::loadBlock(const QByteArray &audiogramBlock)
{
    // For ear 1 the slice starts one block size after the SISI offset. A block too short for it
    // loads as all zero.
    const int offset = audiogram::kSisiOffset + m_ear * kBlockSize;
    m_block = audiogramBlock.size() >= offset + kBlockSize ? audiogramBlock.mid(offset, kBlockSize)
                                                           : QByteArray(kBlockSize, '\0');
    for (int c = 1; c <= audiogram::kSisiFrequencyCount; ++c)
        rebuildColumn(c);
    // A fresh load counts as unchanged; only setEntry() marks a change.
    m_changed = false;
    update();
}

void SisiTestTable::storeBlock(QByteArray &audiogramBlock) const
{
    const int offset = audiogram::kSisiOffset + m_ear * kBlockSize;
    // A block too short for this ear's slice is left untouched.
    if (audiogramBlock.size() < offset + kBlockSize)
        return;
    audiogramBlock.replace(offset, kBlockSize, m_block);
}

audiogram::SisiEntry SisiTestTable::entry(int column) const
{
    // The block holds one ear only: read it as the right ear's part.
    QByteArray shaped(audiogram::kSisiOffset, '\0');
    shaped += m_block;
    // Columns outside 1..9 are clamped, so 0 reads the first frequency's entry.
    return audiogram::readSisiEntry(shaped, 0, std::clamp(column, 1, 9) - 1);
}

void SisiTestTable::setSisiResult(int frequency, int row, const audiogram::SisiResult &result)
{
    const int column = sisiColumnOf(frequency);
    if (column == 0 || (row != 1 && row != 2))
        return;
    // Read, modify, write: only the chosen row changes, and the other SISI row and the Lüscher
    // values are kept.
    audiogram::SisiEntry e = entry(column);
    (row == 1 ? e.oneDb : e.xDb) = result;
    setEntry(column, e);
}

void SisiTestTable::setEntry(int column, const audiogram::SisiEntry &e)
{
    QByteArray shaped(audiogram::kSisiOffset, '\0');
    shaped += m_block;
    audiogram::writeSisiEntry(shaped, 0, column - 1, e);
    // The slice is cut back out past the zero prefix, so m_block keeps its size.
    m_block = shaped.mid(audiogram::kSisiOffset, kBlockSize);
    rebuildColumn(column);
    m_changed = true;
    update();
}

void SisiTestTable::setLuescherResult(int frequency, int32_t baseLevel, uint16_t tenths)
{
    const int column = sisiColumnOf(frequency);
    if (column == 0)
        return;
    audiogram::SisiEntry e = entry(column);
    e.luescherBaseLevel = baseLevel;
    e.luescherIncrement = tenths;
    setEntry(column, e);
}

void SisiTestTable::rebuildColumn(int column)
{
    const audiogram::SisiEntry e = entry(column);
    m_cells[size_t(10 + column)] = sisiCellText(e.oneDb);
    m_cells[size_t(20 + column)] = sisiCellText(e.xDb);
    m_cells[size_t(30 + column)] = luescherCellText(e.luescherBaseLevel, e.luescherIncrement);
}

QString SisiTestTable::cellText(int row, int column) const
{
    return m_cells[size_t(10 * std::clamp(row, 0, 3) + std::clamp(column, 0, 9))].text;
}

QString SisiTestTable::cellHint(int row, int column) const
{
    return m_cells[size_t(10 * std::clamp(row, 0, 3) + std::clamp(column, 0, 9))].hint;
}

QRect SisiTestTable::cellRect(int row, int column) const
{
    // Column 0 holds the titles and is two columns wide.
    const double w = width() / 11.0;
    const double h = height() / 4.0;
    // The width splits into 11 units and column 0 takes two of them. With width 110, column 0
    // spans 0..19, column 1 spans 20..29 and column 9 ends at 109.
    const auto right = [&](int c) { return roundHalfEven((c + 2) * w); };
    const int left = column == 0 ? 0 : right(column - 1);
    const int top = roundHalfEven(row * h);
    return QRect(QPoint(left, top), QPoint(right(column) - 1, roundHalfEven((row + 1) * h) - 1));
}

QPoint SisiTestTable::cellAt(QPoint p) const
{
    int row = 0, column = 0;
    for (int r = 0; r < 4; ++r) {
        // The first row whose lower edge lies below p wins. A point past every edge keeps the
        // default 0, and the columns work the same way.
        if (cellRect(r, 0).bottom() + 1 > p.y()) {
            row = r;
            break;
        }
    }
    for (int c = 0; c < 10; ++c) {
        if (cellRect(0, c).right() + 1 > p.x()) {
            column = c;
            break;
        }
    }
    return {column, row};
}

void SisiTestTable::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint cell = cellAt(event->position().toPoint());
    const QString hint = cellHint(cell.y(), cell.x());
    setToolTip(hint);
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), hint, this,
                           cellRect(cell.y(), cell.x()));
}

void SisiTestTable::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), diagramPaint::kBtnFace);
    diagramPaint::setFont(painter, -(cellRect(0, 0).height() - 2));
    painter.setPen(Qt::black);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            painter.drawText(cellRect(r, c), Qt::AlignCenter, cellText(r, c));
    PixelCanvas canvas(painter, Qt::black, 1);
    const int bottom = cellRect(3, 0).bottom() + 1;
    // Nine vertical lines sit on the right edges of columns 0..8, and three horizontal lines
    // separate the four rows; the etched frame draws the outer border.
    for (int c = 0; c < 9; ++c) {
        const int x = cellRect(0, c).right() + 1;
        canvas.line({x, 0}, {x, bottom});
    }
    for (int r = 0; r < 3; ++r) {
        const int y = cellRect(r, 0).bottom() + 1;
        canvas.line({0, y}, {width(), y});
    }
    diagramPaint::etchedFrame(painter, rect());
}

} // namespace lyr
