/*
 * Paints the miniature of a half page. The image is filled white and edged in black, then the
 * print type chooses between nothing more, a centred name, or grey header strips with outlined
 * boxes from bodyOf. Boxes are given in millimetres of a 210 x 138 mm half page and mapped to
 * pixels by mm. The Fowler and fixed Bekesy boxes use the same formulas as those printers.
 */
#include "PagePreview.h"

#include "print/ExamPrinters.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRectF>
#include <vector>

namespace lyr {

namespace {

// Half page of 210 x 138 mm onto the picture.
constexpr double kScaleX = (kPreviewWidth - 1) / 210.0;
// kScaleY is 74 / 138 ≈ 0.536 px per mm and kScaleX is 105 / 210 = 0.5, so the far edge at 210 mm
// lands on pixel 105, the last column.
constexpr double kScaleY = (kPreviewHeight - 1) / 138.0;

// Each edge is rounded to the nearest pixel by adding 0.5 and truncating, the bottom is clipped at
// 138 mm so boxes reaching 140 mm stay inside, and the size stays at least 1 x 1. For example,
// mm(20, 50, 40, 120) gives left 10, top int(26.81 + 0.5) = 27, right 20, bottom int(64.35 + 0.5)
// = 64, so a box of 10 x 37.
QRect mm(double left, double top, double right, double bottom)
{
    const int l = int(left * kScaleX + 0.5);
    const int t = int(top * kScaleY + 0.5);
    const int r = int(right * kScaleX + 0.5);
    const int b = int(std::min(bottom, 138.0) * kScaleY + 0.5);
    return QRect(l, t, std::max(1, r - l), std::max(1, b - t));
}

// Print types not listed here, including numbers outside 0..12, get no boxes; they still get the
// header strips below.
std::vector<QRect> bodyOf(int printType)
{
    std::vector<QRect> boxes;
    switch (printType) {
    case ptAudiogram:
        boxes = {mm(8, 33, 104, 46),    mm(106, 33, 202, 46), mm(97, 64, 125, 77),
                 mm(97, 120, 125, 130), mm(23, 70, 93, 140),  mm(133, 70, 203, 140)};
        break;
    case ptHiAudiogram:
        boxes = {mm(23, 70, 83, 135), mm(133, 70, 193, 135)};
        break;
    case ptFowler:
        for (int d = 0; d < 5; ++d)
            boxes.push_back(mm(20 + 38 * d, 50, 40 + 38 * d, 120));
        break;
    case ptFixedBekesy:
        for (int d = 0; d < 6; ++d)
            boxes.push_back(
                mm(18 + 66 * (d % 3), 36 + 60 * (d / 3), 70 + 66 * (d % 3), 84 + 60 * (d / 3)));
        break;
    case ptFreiburg:
    case ptMainz:
    case ptGoettingen:
    case ptMarburg:
        boxes = {mm(75, 36, 135, 41), mm(23, 45, 62, 140), mm(147, 45, 186, 140)};
        break;
    case ptAdaptive:
        boxes = {mm(20, 50, 60, 120), mm(82, 50, 105, 120), mm(130, 50, 190, 120)};
        break;
    default:
        break;
    }
    return boxes;
}

} // namespace

QImage pagePreview(int printType, PreviewHalf half)
{
    QImage image(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QColor black(Qt::black);
    // The edge; the side toward the other half stays white.
    painter.fillRect(0, 0, 1, kPreviewHeight, black);
    painter.fillRect(kPreviewWidth - 1, 0, 1, kPreviewHeight, black);
    if (half == PreviewHalf::Upper)
        painter.fillRect(0, 0, kPreviewWidth, 1, black);
    else
        painter.fillRect(0, kPreviewHeight - 1, kPreviewWidth, 1, black);

    switch (printType) {
    case ptEmpty:
        return image;
    case ptCarhart:
    case ptSweepBekesy:
    case ptDichotic: {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        const QString name = printTypeName(printType);
        // "Gleitfrequenz Békésy" is wider than the picture at the usual size.
        while (font.pixelSize() > 6 &&
               QFontMetrics(font).horizontalAdvance(name) > kPreviewWidth - 6)
            font.setPixelSize(font.pixelSize() - 1);
        // The shrinking stops at 6 pixels whether or not the name fits by then.
        painter.setFont(font);
        painter.setPen(black);
        painter.drawText(QRect(0, 0, kPreviewWidth, kPreviewHeight), Qt::AlignCenter, name);
        return image;
    }
    default:
        break;
    }

    const QColor block(0xC0, 0xC0, 0xC0);
    const QColor body(0x80, 0x80, 0x80);
    // Grey strips for the header: the band from 9 to 15 mm only on the upper half, where the site
    // block is printed, and the band from 16 to 24 mm on both halves.
    if (half == PreviewHalf::Upper)
        painter.fillRect(mm(8, 9, 202, 15), block);
    painter.fillRect(mm(8, 16, 202, 24), block);
    painter.setPen(body);
    painter.setBrush(Qt::NoBrush);
    for (const QRect &box : bodyOf(printType))
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    return image;
}

} // namespace lyr
