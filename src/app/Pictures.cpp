/*
 * Builds the workstation's pixmaps and icons by painting on transparent pixmaps at run time.
 * programIcon hands its painter to the shared program-art drawing. logo draws a square bar with a
 * fading wave beside it. toolIcon renders one tool picture twice, plain and hot, and joins the two
 * into a QIcon. Every public function starts from transparentPixmap, so any area left unpainted
 * stays see-through.
 */
#include "Pictures.h"

#include "ProgramArt.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace lyr::pictures {

namespace {

// A new QPixmap has undefined contents, so this fill is what makes every unpainted pixel
// transparent.
QPixmap transparentPixmap(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Draws on a fixed 32 x 32 canvas. hot swaps in brighter ink, red and blue, and toolIcon uses that
// version for the Active state. A value outside the listed cases matches no case and returns the
// blank transparent pixmap.
QPixmap toolPixmap(ToolPicture picture, bool hot)
{
    QPixmap pixmap = transparentPixmap(32, 32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = hot ? QColor(0x10, 0x50, 0xa0) : QColor(0x30, 0x30, 0x30);
    const QColor red = hot ? QColor(0xff, 0x30, 0x30) : QColor(0xc0, 0x20, 0x20);
    const QColor blue = hot ? QColor(0x30, 0x70, 0xff) : QColor(0x20, 0x40, 0xc0);
    switch (picture) {
    case ToolPicture::SignalScheme: {
        // Headphones: the signal ear red, the masked ear blue.
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arc angles in sixteenths of a degree, so a start of 0 and a span of 180 * 16
        // draw the upper half-circle: the headband joining the two ear cups.
        p.drawArc(QRectF(6, 4, 20, 22), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRoundedRect(QRectF(3, 15, 7, 12), 2, 2);
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(22, 15, 7, 12), 2, 2);
        break;
    }
    case ToolPicture::TestMode: {
        // A small audiogram grid with a threshold line.
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        // The half-pixel offsets put 1-pixel lines on pixel centres, so they stay crisp under
        // antialiasing.
        p.drawRect(QRectF(4.5, 4.5, 23, 23));
        p.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1));
        for (int i = 1; i < 4; ++i) {
            // Three inner lines split the 23-pixel square into four cells of 5.75 pixels each. For
            // example, i = 1 gives 4.5 + 5.75 = 10.25.
            p.drawLine(QPointF(4.5 + i * 5.75, 5), QPointF(4.5 + i * 5.75, 27));
            p.drawLine(QPointF(5, 4.5 + i * 5.75), QPointF(27, 4.5 + i * 5.75));
        }
        p.setPen(QPen(red, 2));
        p.drawPolyline(QPolygonF(
            {QPointF(6, 9), QPointF(12, 11), QPointF(18, 14), QPointF(22, 21), QPointF(26, 24)}));
        break;
    }
    case ToolPicture::DBExplorer: {
        // A database drum and a magnifier.
        p.setPen(QPen(ink, 1.5));
        p.setBrush(hot ? QColor(0xd8, 0xe8, 0xff) : QColor(0xe0, 0xe0, 0xe0));
        p.drawRect(QRectF(4, 8, 16, 16));
        p.drawEllipse(QRectF(4, 4, 16, 8));
        // These are the lower halves (start 180°, span 180°) of ellipses the size of the lid.
        // Shifted down by 8 and 16 pixels, they draw the drum's bands.
        p.drawArc(QRectF(4, 12, 16, 8), 180 * 16, 180 * 16);
        p.drawArc(QRectF(4, 20, 16, 8), 180 * 16, 180 * 16);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QRectF(17, 15, 9, 9));
        p.drawLine(QPointF(25, 23), QPointF(29, 28));
        break;
    }
    case ToolPicture::GDTExport: {
        // A page with an arrow leaving it.
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 3, 16, 22));
        p.setPen(QPen(ink, 1));
        // Four text lines, at y = 8, 12, 16 and 20.
        for (int y = 8; y <= 20; y += 4)
            p.drawLine(8, y, 18, y);
        p.setPen(QPen(hot ? QColor(0x10, 0x90, 0x30) : QColor(0x20, 0x70, 0x20), 2.5, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(14, 24), QPointF(28, 24));
        p.drawPolyline(QPolygonF({QPointF(23, 19), QPointF(28, 24), QPointF(23, 29)}));
        break;
    }
    case ToolPicture::Print: {
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));
        p.setBrush(hot ? QColor(0xc8, 0xd8, 0xf0) : QColor(0xc8, 0xc8, 0xc8));
        p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 19, 14, 10));
        p.setPen(QPen(ink, 1));
        p.drawLine(11, 23, 21, 23);
        p.drawLine(11, 26, 19, 26);
        break;
    }
    }
    return pixmap;
}

} // namespace

QPixmap programIcon(int size)
{
    QPixmap pixmap = transparentPixmap(size, size);
    QPainter p(&pixmap);
    art::paintProgramIcon(p, size);
    return pixmap;
}

QPixmap logo(int width, int height)
{
    QPixmap pixmap = transparentPixmap(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every measure of the logo scales with the height. The bar is a 0.7h square with a 0.15h
    // margin above and below it.
    const qreal h = height;
    // A wave running out of a bar, in the maker's blue.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x3b, 0x5c));
    p.drawRoundedRect(QRectF(0, h * 0.15, h * 0.7, h * 0.7), 3, 3);
    QPainterPath wave;
    wave.moveTo(h * 0.8, h / 2);
    // The wave starts 0.1h right of the bar and takes one point per pixel, up to two pixels short
    // of the right edge. t rises from 0 toward 1. The amplitude 0.38h·(1 − t) shrinks linearly,
    // and sin(18t) gives about 2.9 periods. Example: h = 40 and width = 200 start the wave at x =
    // 32; at x = 116, t = 84/168 = 0.5 and the amplitude is 7.6.
    for (qreal x = h * 0.8; x <= width - 2; x += 1.0) {
        const qreal t = (x - h * 0.8) / (width - h * 0.8);
        wave.lineTo(x, h / 2 - (h * 0.38) * (1 - t) * std::sin(t * 18.0));
    }
    p.setPen(QPen(QColor(0x2a, 0x6e, 0xb0), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    p.setPen(QPen(Qt::white, 2));
    // The letter is centred in the same rectangle as the bar, so it sits white on the bar.
    p.drawText(QRectF(0, h * 0.15, h * 0.7, h * 0.7), Qt::AlignCenter, QStringLiteral("Q"));
    return pixmap;
}

QIcon toolIcon(ToolPicture picture)
{
    QIcon icon;
    // Normal and Active get separate pixmaps, so a hovered button shows the hot colours. Other
    // modes are left for QIcon to derive.
    icon.addPixmap(toolPixmap(picture, false), QIcon::Normal);
    icon.addPixmap(toolPixmap(picture, true), QIcon::Active);
    return icon;
}

} // namespace lyr::pictures
