/*
 * Paints the program's own pictures with plain QPainter calls, so one drawing serves at any size.
 * paintProgramIcon draws a rounded blue square, an ear through drawEar, and three arcs.
 * paintSplash draws a gradient, an audiogram-like grid with two threshold curves, and three text
 * lines. Both set antialiasing themselves and leave the painter's pen, brush and font as they last
 * set them, so a caller that goes on painting must set its own.
 */
#include "ProgramArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lyr::art {

namespace {

// All control points are fractions of r, so the ear scales with whatever rectangle it gets. The
// outer contour runs in four cubic curves from the lobe at the bottom up and around to the left
// side.
void drawEar(QPainter &painter, const QRectF &r, const QColor &colour)
{
    const qreal w = r.width();
    const qreal h = r.height();
    QPainterPath ear;
    ear.moveTo(r.left() + 0.30 * w, r.top() + 0.92 * h);
    ear.cubicTo(r.left() + 0.45 * w, r.top() + 0.98 * h, r.left() + 0.55 * w, r.top() + 0.78 * h,
                r.left() + 0.55 * w, r.top() + 0.66 * h);
    ear.cubicTo(r.left() + 0.55 * w, r.top() + 0.52 * h, r.left() + 0.78 * w, r.top() + 0.45 * h,
                r.left() + 0.78 * w, r.top() + 0.30 * h);
    ear.cubicTo(r.left() + 0.78 * w, r.top() + 0.10 * h, r.left() + 0.58 * w, r.top() + 0.04 * h,
                r.left() + 0.45 * w, r.top() + 0.04 * h);
    ear.cubicTo(r.left() + 0.25 * w, r.top() + 0.04 * h, r.left() + 0.14 * w, r.top() + 0.20 * h,
                r.left() + 0.14 * w, r.top() + 0.36 * h);
    // The pen grows with the width but never drops below 1.5. For a 32-pixel icon, w = 19.84 and w
    // / 12 ≈ 1.65.
    painter.setPen(QPen(colour, qMax(1.5, w / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ear);
    QPainterPath inner;
    inner.moveTo(r.left() + 0.32 * w, r.top() + 0.36 * h);
    inner.cubicTo(r.left() + 0.32 * w, r.top() + 0.22 * h, r.left() + 0.58 * w, r.top() + 0.20 * h,
                  r.left() + 0.58 * w, r.top() + 0.34 * h);
    inner.cubicTo(r.left() + 0.58 * w, r.top() + 0.44 * h, r.left() + 0.44 * w, r.top() + 0.46 * h,
                  r.left() + 0.44 * w, r.top() + 0.56 * h);
    // The inner fold is thinner: w / 18, with a floor of 1.0.
    painter.setPen(QPen(colour, qMax(1.0, w / 18), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(inner);
}

} // namespace

void paintProgramIcon(QPainter &painter, double size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1d, 0x3b, 0x5c));
    // The corner radius is a sixth of the side, about 5.3 pixels for a 32-pixel icon.
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    // The ear fills the left 62% of the width and 84% of the height, leaving 8% above and below.
    drawEar(painter, QRectF(size * 0.02, size * 0.08, size * 0.62, size * 0.84), Qt::white);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(QColor(0xff, 0x70, 0x60), qMax(1.0, size / 20.0), Qt::SolidLine, Qt::RoundCap));
    // Three concentric arcs centred at (0.55, 0.5) of the size, with radii 0.16, 0.27 and 0.38 of
    // the size. Each spans −40° to +40°, opening toward the right, since Qt's angle 0 points to
    // three o'clock.
    for (int i = 0; i < 3; ++i) {
        const qreal r = size * (0.16 + 0.11 * i);
        painter.drawArc(QRectF(size * 0.55 - r, size * 0.5 - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
    }
}

void paintSplash(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);

    // Vertical gradient, from the lighter blue at the top to the darker blue at the bottom.
    QLinearGradient sky(0, 0, 0, kSplashHeight);
    sky.setColorAt(0, QColor(0x1d, 0x3b, 0x5c));
    sky.setColorAt(1, QColor(0x0b, 0x1a, 0x2b));
    painter.fillRect(QRect(0, 0, kSplashWidth, kSplashHeight), sky);

    // A faint audiogram grid with the two ears' thresholds on the right.
    const QRect plot(300, 28, 190, 160);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    for (int i = 0; i <= 8; ++i) {
        // Integer arithmetic truncates here: i = 1 gives 300 + 190/8 = 300 + 23 = 323.
        const int x = plot.left() + i * plot.width() / 8;
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    for (int i = 0; i <= 7; ++i) {
        // Eight lines at sevenths of 160. For example, i = 1 gives 28 + 22 = 50.
        const int y = plot.top() + i * plot.height() / 7;
        painter.drawLine(plot.left(), y, plot.right(), y);
    }
    // One level per vertical grid line: nine values for the nine columns.
    const int right[] = {15, 15, 20, 20, 25, 35, 50, 60, 65};
    const int left[] = {40, 40, 45, 45, 45, 50, 50, 55, 55};
    const auto curve = [&](const int *levels) {
        QPainterPath path;
        for (int i = 0; i <= 8; ++i) {
            const QPointF pt(plot.left() + i * plot.width() / 8.0,
                             plot.top() + (levels[i] + 10) * plot.height() / 140.0);
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        return path;
    };
    painter.setPen(QPen(QColor(0xe0, 0x40, 0x40), 2));
    painter.drawPath(curve(right));
    painter.setPen(QPen(QColor(0x50, 0x90, 0xff), 2));
    painter.drawPath(curve(left));

    // Each call sets a fresh font and pen on the shared painter, then draws its line left-aligned
    // and vertically centred in its box.
    const auto text = [&painter](int pixelSize, bool bold, const QColor &colour, const QRect &box,
                                 const QString &line) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
    };
    text(46, true, Qt::white, QRect(24, 40, 270, 60), QStringLiteral("Lyr KX40"));
    text(17, false, QColor(0xd0, 0xdc, 0xe8), QRect(26, 102, 270, 26),
         QStringLiteral("Computeraudiometriesystem"));
    text(12, false, QColor(0x9a, 0xb0, 0xc4), QRect(26, 176, 270, 20),
         QStringLiteral("Quelmar \u2022 wird gestartet \u2026"));
}

} // namespace lyr::art
