#pragma once

#include <QColor>
#include <QPoint>
#include <initializer_list>

class QPainter;

namespace lyr {

// Draws outlines the way the diagrams were designed: a line from a to b
// covers a but not b, a rectangle given by two corners includes both, and a
// closed outline covers all of its corners. With a one-pixel pen on a raster
// device (screen, image) the pixels are set exactly, without antialiasing,
// because marker positions are read to the pixel. Wider pens and vector
// devices (PDF) get ordinary smooth lines, where a pixel does not matter.
class PixelCanvas
{
public:
    PixelCanvas(QPainter &painter, QColor colour, int penWidth);
    ~PixelCanvas();
    PixelCanvas(const PixelCanvas &) = delete;
    PixelCanvas &operator=(const PixelCanvas &) = delete;

    void setColour(QColor colour);
    QColor colour() const { return m_colour; }
    bool exact() const { return m_exact; }

    void line(QPoint a, QPoint b);
    // Connected lines; the last point is left out as for a single line.
    void polyline(std::initializer_list<QPoint> points);
    void polygonOutline(std::initializer_list<QPoint> points);
    void polygonFilled(std::initializer_list<QPoint> points);
    // Corners (left, top) and (right, bottom), both included.
    void rectOutline(int left, int top, int right, int bottom);
    void rectFilled(int left, int top, int right, int bottom);
    // The circle that fills the square from (x - r, y - r) to (x + r, y + r).
    void circle(int x, int y, int r);

private:
    void exactLine(QPoint a, QPoint b);

    QPainter &m_painter;
    QColor m_colour;
    int m_penWidth;
    bool m_exact;
};

} // namespace lyr
