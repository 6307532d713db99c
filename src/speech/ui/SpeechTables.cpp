/*
 * Paints the masking table over the whole widget on a light grey ground.
 */
#include "SpeechTables.h"

#include "speech/SpeechAudiogram.h"

#include <QPainter>

namespace lyr {

MaskingTableWidget::MaskingTableWidget(QWidget *parent)
    : QWidget(parent)
{
    // Nothing is erased before painting; the table paints the full rect itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MaskingTableWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_table.paint(painter, QRectF(rect()), QColor(0xF0, 0xF0, 0xF0));
}

} // namespace lyr
