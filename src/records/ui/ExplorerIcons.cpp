/*
 * Draws the explorer's pictures with QPainter and serves them as pixmaps and as cached icons.
 * Every drawing works in one 32-unit coordinate space: picture() fills a transparent pixmap,
 * scales the painter by size/32 and hands it to draw(), which picks a picture by its index. The
 * small helpers (pen, person, sheet, zigzag, bubble) are shared by several pictures. icon() builds
 * each index's icon once, from a 16 and a 32 pixel picture, and keeps it in a static table for
 * later calls. indexOfExamType maps exam types onto the picture indices.
 */
#include "ExplorerIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace lyr::explorericons {

namespace {

// Every picture is drawn on a 32 x 32 canvas; the small one is the same
// drawing at half the scale.
const QColor kInk(0x2b, 0x2b, 0x2b);
const QColor kRightEar(0xc8, 0x28, 0x28); // the right ear is drawn red
const QColor kLeftEar(0x23, 0x4b, 0xc8);  // the left ear blue
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kGrid(0xb4, 0xb4, 0xb4);

// Every stroke gets round caps and joins, so line ends and corners look the same at the 32 and the
// 16 pixel scale.
QPen pen(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A head circle with an outline darker than the body colour, then one closed body path filled with
// the body colour. For female the body is a trapezoid that widens from 10 units at the neck to 22
// at the hem; otherwise it has rounded shoulders.
void person(QPainter &p, const QColor &body, bool female)
{
    p.setPen(pen(body.darker(140), 1.2));
    p.setBrush(QColor(0xf2, 0xc9, 0xa6));
    p.drawEllipse(QRectF(10, 3, 12, 12));
    p.setBrush(body);
    QPainterPath shape;
    if (female) {
        // A dress, wider at the hem.
        shape.moveTo(11, 17);
        shape.lineTo(21, 17);
        shape.lineTo(27, 30);
        shape.lineTo(5, 30);
    } else {
        // Shoulders.
        shape.moveTo(5, 30);
        shape.lineTo(5, 23);
        shape.quadTo(5, 17, 12, 17);
        shape.lineTo(20, 17);
        shape.quadTo(27, 17, 27, 23);
        shape.lineTo(27, 30);
    }
    // Both outlines end at y 30, and closing joins that point back to the start, so the path forms
    // one fillable shape.
    shape.closeSubpath();
    p.drawPath(shape);
}

// A sheet of paper with a grid, the base of the result pictures.
void sheet(QPainter &p)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3, 3, 26, 26));
    p.setPen(pen(kGrid, 1));
    // Three lines each way, 6.5 units apart at 9.5, 16 and 22.5, split the 26-unit sheet into four
    // equal bands. They stop one unit inside the border.
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(3 + i * 6.5, 4), QPointF(3 + i * 6.5, 28));
        p.drawLine(QPointF(4, 3 + i * 6.5), QPointF(28, 3 + i * 6.5));
    }
}

// Eleven points 2.2 units apart, from x 5 to x 27, alternate 3.5 units above and below a centre
// line that runs straight from fromY to toY. Equal ends, as in the fixed Bekesy picture, give a
// level zigzag; for example, 9 to 23 gives one that slopes down by 14 units.
void zigzag(QPainter &p, const QColor &colour, qreal fromY, qreal toY)
{
    QPolygonF line;
    for (int i = 0; i <= 10; ++i) {
        const qreal x = 5 + i * 2.2;
        const qreal centre = fromY + (toY - fromY) * i / 10.0;
        line << QPointF(x, centre + (i % 2 ? 3.5 : -3.5));
    }
    p.setPen(pen(colour, 2));
    p.drawPolyline(line);
}

// The rounded body and the triangular tail below it are united before drawing, so no outline shows
// where the tail meets the body. With tailLeft the tip sits near the left bottom corner, otherwise
// near the right.
void bubble(QPainter &p, const QRectF &r, const QColor &fill, bool tailLeft)
{
    QPainterPath path;
    path.addRoundedRect(r, 4, 4);
    QPainterPath tail;
    const qreal x = tailLeft ? r.left() + 5 : r.right() - 5;
    tail.moveTo(x - 3, r.bottom() - 1);
    tail.lineTo(tailLeft ? r.left() + 1 : r.right() - 1, r.bottom() + 5);
    tail.lineTo(x + 3, r.bottom() - 1);
    tail.closeSubpath();
    p.setPen(pen(kInk, 1.5));
    p.setBrush(fill);
    p.drawPath(path.united(tail));
}

// The index has already been range-checked by picture(). Every case draws in 32-unit coordinates
// and returns.
void draw(QPainter &p, int index)
{
    switch (Index(index)) {
    case MalePatient:
        person(p, QColor(0x3c, 0x6e, 0xb4), false);
        return;
    case FemalePatient:
        person(p, QColor(0xc0, 0x50, 0x78), true);
        return;
    case Audiogram: {
        // Thresholds of both ears: circles right, crosses left.
        sheet(p);
        p.setPen(pen(kRightEar, 2));
        p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(15, 12), QPointF(24, 19)}));
        p.setPen(pen(kLeftEar, 2));
        p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(15, 18), QPointF(24, 25)}));
        return;
    }
    case Fowler: {
        // The loudness balance: two level scales joined by lines.
        p.setPen(pen(kInk, 2));
        p.drawLine(QPointF(8, 4), QPointF(8, 28));
        p.drawLine(QPointF(24, 4), QPointF(24, 28));
        p.setPen(pen(kRightEar, 2));
        p.drawLine(QPointF(8, 8), QPointF(24, 12));
        p.drawLine(QPointF(8, 16), QPointF(24, 18));
        p.drawLine(QPointF(8, 24), QPointF(24, 24));
        return;
    }
    case Carhart: {
        // Tone decay: a level falling step by step.
        sheet(p);
        p.setPen(pen(kRightEar, 2));
        p.drawPolyline(QPolygonF({QPointF(6, 8), QPointF(12, 8), QPointF(12, 14), QPointF(18, 14),
                                  QPointF(18, 20), QPointF(26, 20)}));
        return;
    }
    case SweepBekesy:
        sheet(p);
        zigzag(p, kRightEar, 9, 23);
        return;
    case FixedBekesy:
        sheet(p);
        zigzag(p, kRightEar, 16, 16);
        return;
    case Speech: {
        bubble(p, QRectF(3, 4, 26, 18), QColor(0xff, 0xf5, 0xc8), true);
        p.setPen(pen(kInk, 1.5));
        // Three text lines are drawn; the last one ends at x 18 instead of 24.
        for (qreal y : {9.0, 13.0, 17.0})
            p.drawLine(QPointF(8, y), QPointF(y == 17.0 ? 18 : 24, y));
        return;
    }
    case Dichotic: {
        // Two words at once, one for each ear.
        bubble(p, QRectF(2, 3, 17, 13), QColor(0xfa, 0xdc, 0xdc), true);
        bubble(p, QRectF(13, 12, 17, 13), QColor(0xdc, 0xe4, 0xfa), false);
        p.setPen(pen(kRightEar, 1.5));
        p.drawLine(QPointF(6, 9), QPointF(14, 9));
        p.setPen(pen(kLeftEar, 1.5));
        p.drawLine(QPointF(18, 18), QPointF(26, 18));
        return;
    }
    case UserDefined: {
        // A page with a pencil.
        p.setPen(pen(kInk, 1.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 3, 18, 25));
        p.setPen(pen(kGrid, 1));
        for (qreal y : {9.0, 13.0, 17.0, 21.0})
            p.drawLine(QPointF(7, y), QPointF(19, y));
        p.setPen(pen(QColor(0x8a, 0x5a, 0x1e), 4));
        p.drawLine(QPointF(14, 26), QPointF(27, 9));
        p.setPen(pen(kInk, 1.5));
        p.drawLine(QPointF(12, 29), QPointF(14, 26));
        return;
    }
    case Adaptive: {
        // The level following the answers, up and down.
        sheet(p);
        p.setPen(pen(QColor(0x1e, 0x8c, 0x3c), 2));
        p.drawPolyline(
            QPolygonF({QPointF(5, 10), QPointF(10, 10), QPointF(10, 18), QPointF(15, 18),
                       QPointF(15, 13), QPointF(20, 13), QPointF(20, 17), QPointF(26, 17)}));
        return;
    }
    case Root: {
        // The patients: a card box.
        p.setPen(pen(kInk, 1.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 4, 18, 14));
        p.drawRect(QRectF(5, 8, 22, 12));
        p.setBrush(QColor(0xc8, 0x96, 0x50));
        p.drawRect(QRectF(3, 14, 26, 14));
        p.setBrush(kPaper);
        p.drawRect(QRectF(12, 18, 8, 4));
        return;
    }
    }
}

} // namespace

// A table indexed by exam type 0 to 12. Type 0 and any type outside that range give MalePatient's
// index, and types 6 to 9 all give Speech. For example, 10 gives Dichotic, 11 gives Adaptive and
// 12 gives UserDefined.
int indexOfExamType(int examType)
{
    static constexpr std::array<int, 13> kByType = {
        MalePatient, Audiogram, Fowler, Carhart,  SweepBekesy, FixedBekesy, Speech,
        Speech,      Speech,    Speech, Dichotic, Adaptive,    UserDefined};
    return examType >= 0 && examType < int(kByType.size()) ? kByType[size_t(examType)] : kByType[0];
}

QPixmap picture(int index, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    // An index outside 0 to kCount-1 returns the empty transparent pixmap of the requested size
    // instead of failing.
    if (index < 0 || index >= kCount)
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale factor lets every drawing keep its 32-unit coordinates. At 16 pixels the factor is
    // 0.5, so the sheet's border from 3 to 29 lands at 1.5 to 14.5.
    p.scale(size / 32.0, size / 32.0);
    draw(p, index);
    return pixmap;
}

QIcon icon(int index)
{
    // Filled on the first request for each index and kept for the rest of the program's run. An
    // index outside the range is cached as well, as an icon of empty pixmaps.
    static QHash<int, QIcon> made;
    auto it = made.find(index);
    if (it == made.end()) {
        QIcon i;
        i.addPixmap(picture(index, 16));
        i.addPixmap(picture(index, 32));
        it = made.insert(index, i);
    }
    return *it;
}

} // namespace lyr::explorericons
