/*
 * Drawing helpers shared by the diagrams: one-pixel frames, the etched frame, the diagram font,
 * text placed by its top-left corner and the rotated level-axis title.
 */
#include "DiagramPaint.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace lyr::diagramPaint {

void frameRect(QPainter &painter, const EdgeRect &r, const QColor &colour)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // Right and bottom are exclusive edges, so the last column drawn is right - 1 and the last row
    // is bottom - 1.
    painter.fillRect(QRect(r.left, r.top, r.width(), 1), colour);
    painter.fillRect(QRect(r.left, r.bottom - 1, r.width(), 1), colour);
    painter.fillRect(QRect(r.left, r.top, 1, r.height()), colour);
    painter.fillRect(QRect(r.right - 1, r.top, 1, r.height()), colour);
}

void etchedFrame(QPainter &painter, const QRect &client)
{
    const EdgeRect c = EdgeRect::fromQRect(client);
    frameRect(painter, {c.left + 1, c.top + 1, c.right + 1, c.bottom + 1}, kBtnHighlight);
    // Drawn second and one pixel up and left, the shadow leaves a light line just right of and
    // below each dark one.
    frameRect(painter, {c.left, c.top, c.right - 1, c.bottom - 1}, kBtnShadow);
}

void setFont(QPainter &painter, int fontHeight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Example: -12 gives 12 px, while zero or a positive value gives 1 px.
    font.setPixelSize(std::max(1, -fontHeight));
    painter.setFont(font);
}

void text(QPainter &painter, int left, int top, const QString &s, const QColor &colour)
{
    painter.setPen(colour);
    // drawText takes the baseline, so adding the ascent puts the text's top at top.
    painter.drawText(left, top + QFontMetrics(painter.font()).ascent(), s);
}

void levelAxisTitle(QPainter &painter, const EdgeRect &plot)
{
    const QFontMetrics fm(painter.font());
    const QString title = QStringLiteral("Hörpegel in dB");
    painter.save();
    painter.translate(plot.left - 3 * fm.height(),
                      plot.top + plot.height() / 2 + fm.horizontalAdvance(title) / 2);
    painter.rotate(-90);
    text(painter, 0, 0, title, Qt::black);
    painter.restore();
}

} // namespace lyr::diagramPaint
