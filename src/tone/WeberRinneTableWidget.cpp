/*
 * Table widget that holds one Weber/Rinne record both as a decoded struct and as its 28 raw bytes.
 * loadBlock and setRecord replace both and rebuild the four rows of texts that paintEvent draws;
 * storeBlock writes the raw bytes back into an audiogram block. Bytes read from a block go back
 * unchanged, while setRecord and takeRecord re-encode the record.
 */
#include "WeberRinneTableWidget.h"

#include "platform/Rounding.h"
#include "tone/DiagramPaint.h"
#include "tone/PixelCanvas.h"

#include <QPainter>
#include <algorithm>

namespace lyr {

namespace {

// Length of the record inside an audiogram block, counted from audiogram::kWeberRinneOffset.
constexpr int kRecordSize = 28;

} // namespace

WeberRinneTableWidget::WeberRinneTableWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    clear();
}

void WeberRinneTableWidget::clear()
{
    setRecord(audiogram::WeberRinne{});
}

// Encodes the record into a zeroed scratch block of offset plus 28 bytes and keeps only its
// 28-byte slice, so any byte writeWeberRinne does not write ends up zero; changed is reset.
void WeberRinneTableWidget::setRecord(const audiogram::WeberRinne &record)
{
    m_record = record;
    m_bytes = QByteArray(kRecordSize, '\0');
    QByteArray block(audiogram::kWeberRinneOffset + kRecordSize, '\0');
    audiogram::writeWeberRinne(block, record);
    m_bytes = block.mid(audiogram::kWeberRinneOffset, kRecordSize);
    m_changed = false;
    rebuildTexts();
}

void WeberRinneTableWidget::takeRecord(const audiogram::WeberRinne &record)
{
    setRecord(record);
    // Set after setRecord, because setRecord clears it.
    m_changed = true;
}

void WeberRinneTableWidget::loadBlock(const QByteArray &block)
{
    // A block too short to hold the record shows an empty record instead of being read past its
    // end.
    if (block.size() < audiogram::kWeberRinneOffset + kRecordSize) {
        clear();
        return;
    }
    m_record = audiogram::readWeberRinne(block);
    // The raw bytes are kept beside the decoded record so storeBlock returns them exactly as read.
    m_bytes = block.mid(audiogram::kWeberRinneOffset, kRecordSize);
    m_changed = false;
    rebuildTexts();
}

void WeberRinneTableWidget::storeBlock(QByteArray &block) const
{
    // A block too short to take the record is left untouched.
    if (block.size() < audiogram::kWeberRinneOffset + kRecordSize)
        return;
    block.replace(audiogram::kWeberRinneOffset, kRecordSize, m_bytes);
}

void WeberRinneTableWidget::rebuildTexts()
{
    const audiogram::WeberRinne &record = m_record;
    const QString middle[4] = {QStringLiteral("Weber"), QStringLiteral("Rinne"),
                               QStringLiteral("Fl"), QStringLiteral("Umg")};
    for (int r = 0; r < 4; ++r)
        m_texts[size_t(r)] = {QString(), middle[r], QString()};
    // Weber: where the tone is heard, as arrows towards the middle.
    switch (record.weber) {
    // The cases follow the form's radio order: 1 right, 2 middle, 3 left; middle puts " >" in the
    // right-ear column and "< " in the left-ear column, both pointing at "Weber", and other values
    // leave both columns empty.
    case 1:
        m_texts[0][0] = QStringLiteral(" <");
        m_texts[0][2] = QStringLiteral("  ");
        break;
    case 2:
        m_texts[0][0] = QStringLiteral(" >");
        m_texts[0][2] = QStringLiteral("< ");
        break;
    case 3:
        m_texts[0][0] = QStringLiteral("  ");
        m_texts[0][2] = QStringLiteral("> ");
        break;
    default:
        break;
    }
    for (int ear = 0; ear < 2; ++ear) {
        const int rinne = record.rinne[size_t(ear)];
        // Ear 0 fills column 0 and ear 1 column 2; rinne 1 shows " + ", 2 " - ", any other value
        // nothing.
        m_texts[1][size_t(2 * ear)] = rinne == 1   ? QStringLiteral(" + ")
                                      : rinne == 2 ? QStringLiteral(" - ")
                                                   : QString();
        // Record texts 0 and 1 are whispered speech right and left, texts 2 and 3 conversational
        // speech.
        m_texts[2][size_t(2 * ear)] = record.texts[size_t(ear)];
        m_texts[3][size_t(2 * ear)] = record.texts[size_t(2 + ear)];
    }
    update();
}

QString WeberRinneTableWidget::text(int row, int column) const
{
    // Out-of-range indices are clamped: text(9, -1) returns row 3, column 0.
    return m_texts[size_t(std::clamp(row, 0, 3))][size_t(std::clamp(column, 0, 2))];
}

void WeberRinneTableWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), diagramPaint::kBtnFace);
    // Four equal rows; a height of 100 gives h 25 and a font size argument of -(25 - 2) = -23.
    const double h = height() / 4.0;
    diagramPaint::setFont(painter, -(roundHalfEven(h) - 2));
    const QFontMetrics fm(painter.font());
    painter.setPen(Qt::black);
    for (int r = 0; r < 4; ++r) {
        // Baseline that centres the text in row r: with h 25, row 0's centre is
        // roundHalfEven(12.5) = 12, minus half the font height plus the ascent.
        const int y = roundHalfEven((r + 0.5) * h) - fm.height() / 2 + fm.ascent();
        const QString &middle = m_texts[size_t(r)][1];
        painter.drawText(width() / 2 - fm.horizontalAdvance(middle) / 2, y, middle);
        painter.drawText(3, y, m_texts[size_t(r)][0]);
        const QString &right = m_texts[size_t(r)][2];
        painter.drawText(width() - 3 - fm.horizontalAdvance(right), y, right);
    }
    PixelCanvas canvas(painter, Qt::black, 1);
    // Separators only between the rows, at round(h), round(2h) and round(3h); the etched frame
    // draws the outer border.
    for (int r = 1; r < 4; ++r) {
        const int y = roundHalfEven(r * h);
        canvas.line({0, y}, {width(), y});
    }
    diagramPaint::etchedFrame(painter, rect());
}

} // namespace lyr
