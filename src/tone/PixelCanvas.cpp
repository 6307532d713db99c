/*
 * Wraps a QPainter so that lines, polygons, rectangles and circles follow fixed endpoint rules,
 * and decides once, at construction, between setting pixels exactly and using the painter's
 * ordinary smooth drawing. The constructor saves the painter state and the destructor restores it,
 * so pen, brush and antialiasing changes end with the canvas, which must live inside the painter's
 * active scope. In exact mode every outline goes through exactLine. That method fills straight
 * horizontal and vertical runs with fillRect, walks a Bresenham path for all other lines, and
 * always leaves the end point out. Polylines and closed outlines chain these segments so that a
 * shared corner is set only once.
 */
#include "PixelCanvas.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QVarLengthArray>
#include <algorithm>
#include <cstdlib>

namespace lyr {

PixelCanvas::PixelCanvas(QPainter &painter, QColor colour, int penWidth)
    : m_painter(painter)
    , m_colour(colour)
    , m_penWidth(penWidth < 1 ? 1 : penWidth)
{
    const QPaintEngine *engine = painter.paintEngine();
    // Exact mode needs a one-pixel pen, a raster engine and an identity world transform. Any
    // scaling or translation, a vector engine, or a painter without an engine (inactive) falls
    // back to smooth drawing.
    m_exact = m_penWidth == 1 && engine && engine->type() == QPaintEngine::Raster &&
              painter.worldTransform().isIdentity();
    // Paired with the restore in the destructor.
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, !m_exact);
    setColour(colour);
}

PixelCanvas::~PixelCanvas()
{
    m_painter.restore();
}

void PixelCanvas::setColour(QColor colour)
{
    m_colour = colour;
    QPen pen(colour);
    // The one-pixel pen is cosmetic so it stays one device pixel under any transform. Its flat cap
    // and miter join keep strokes from reaching past their end points, while wider pens get round
    // caps and joins.
    if (m_penWidth == 1) {
        pen.setWidth(1);
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setWidth(m_penWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    m_painter.setPen(pen);
    // Clearing the brush keeps later outlines from being filled.
    m_painter.setBrush(Qt::NoBrush);
}

void PixelCanvas::exactLine(QPoint a, QPoint b)
{
    // With the end point excluded, a line from a point to itself has no pixels.
    if (a == b)
        return;
    if (a.y() == b.y()) {
        // A run to the right covers a.x to b.x - 1, and a run to the left covers b.x + 1 to a.x.
        // For example, a = (10,5) and b = (7,5) give from 8 and to 10, which fills x = 8, 9, 10.
        const int from = b.x() > a.x() ? a.x() : b.x() + 1;
        const int to = b.x() > a.x() ? b.x() - 1 : a.x();
        m_painter.fillRect(QRect(from, a.y(), to - from + 1, 1), m_colour);
        return;
    }
    if (a.x() == b.x()) {
        const int from = b.y() > a.y() ? a.y() : b.y() + 1;
        const int to = b.y() > a.y() ? b.y() - 1 : a.y();
        m_painter.fillRect(QRect(a.x(), from, 1, to - from + 1), m_colour);
        return;
    }
    // Bresenham from a towards b, leaving b out.
    QVarLengthArray<QPoint, 64> points;
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), sx = x < b.x() ? 1 : -1;
    const int dy = -std::abs(b.y() - y), sy = y < b.y() ? 1 : -1;
    // dy is stored negative, so err starts as dx - |dy|. Tracing a = (0,0), b = (3,1): dx 3, dy
    // -1, err 2. This yields the points (0,0), (1,0) and (2,1), then stops on reaching (3,1)
    // without adding it.
    int err = dx + dy;
    // Each step moves x and/or y towards b, so the loop ends exactly at b, which is never
    // appended.
    while (x != b.x() || y != b.y()) {
        points.append(QPoint(x, y));
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // With antialiasing off and the cosmetic one-pixel pen, each point sets a single pixel.
    m_painter.drawPoints(points.constData(), int(points.size()));
}

void PixelCanvas::line(QPoint a, QPoint b)
{
    if (m_exact)
        exactLine(a, b);
    else
        m_painter.drawLine(a, b);
}

void PixelCanvas::polyline(std::initializer_list<QPoint> points)
{
    if (!m_exact) {
        m_painter.drawPolyline(points.begin(), int(points.size()));
        return;
    }
    const QPoint *p = points.begin();
    // Each segment starts at the previous point, so every inner point is set once, by the segment
    // it starts. A list of fewer than two points draws nothing.
    for (size_t i = 1; i < points.size(); ++i)
        exactLine(p[i - 1], p[i]);
}

void PixelCanvas::polygonOutline(std::initializer_list<QPoint> points)
{
    if (!m_exact) {
        m_painter.drawPolygon(points.begin(), int(points.size()));
        return;
    }
    const QPoint *p = points.begin();
    const size_t n = points.size();
    // The modulo joins the last point back to the first. A single point gives a == b and draws
    // nothing, and for an empty list the loop never runs.
    for (size_t i = 0; i < n; ++i)
        exactLine(p[i], p[(i + 1) % n]);
}

void PixelCanvas::polygonFilled(std::initializer_list<QPoint> points)
{
    m_painter.setBrush(m_colour);
    if (m_exact) {
        // The interior is filled without a pen, then the edges are drawn by exactLine so that they
        // follow the same pixel rules as polygonOutline.
        m_painter.setPen(Qt::NoPen);
        m_painter.drawPolygon(points.begin(), int(points.size()));
        setColour(m_colour); // pen back, brush cleared
        polygonOutline(points);
        return;
    }
    m_painter.drawPolygon(points.begin(), int(points.size()));
    m_painter.setBrush(Qt::NoBrush);
}

void PixelCanvas::rectOutline(int left, int top, int right, int bottom)
{
    // A rectangle with zero or negative width or height is filled with its corners sorted, so it
    // still shows as a row or column. For example, (5,2,5,8) fills a 1×7 column at x = 5.
    if (right <= left || bottom <= top) {
        rectFilled(std::min(left, right), std::min(top, bottom), std::max(left, right),
                   std::max(top, bottom));
        return;
    }
    if (m_exact) {
        polygonOutline({{left, top}, {right, top}, {right, bottom}, {left, bottom}});
        return;
    }
    // Qt strokes a rectangle one pen unit past its width and height, so a size of right - left
    // reaches the right and bottom corners.
    m_painter.drawRect(QRect(left, top, right - left, bottom - top));
}

void PixelCanvas::rectFilled(int left, int top, int right, int bottom)
{
    if (m_exact || m_penWidth == 1) {
        // The +1 makes both corners inclusive; for example, (2,3,4,3) fills a 3×1 run.
        m_painter.fillRect(QRect(left, top, right - left + 1, bottom - top + 1), m_colour);
        return;
    }
    m_painter.setBrush(m_colour);
    // For wider pens, the brush fills the rectangle and the pen strokes its border, after which
    // the brush is cleared again for later outlines.
    m_painter.drawRect(QRect(left, top, right - left, bottom - top));
    m_painter.setBrush(Qt::NoBrush);
}

void PixelCanvas::circle(int x, int y, int r)
{
    // A one-pixel outline of this rectangle covers x - r .. x + r.
    m_painter.drawEllipse(QRect(x - r, y - r, 2 * r, 2 * r));
}

} // namespace lyr
