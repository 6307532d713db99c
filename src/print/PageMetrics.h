#pragma once

#include <QPoint>

class QPagedPaintDevice;

namespace lyr {

// Where millimetres of the paper land in device pixels. The painter of a
// printer or PDF writer has its origin at the corner of the printable area;
// a position on the paper is its millimetres times the resolution / 25.4,
// less that corner's offset from the paper's edge. The same scale serves both
// directions of every device, so tests compute their expectations with it.
struct PageMetrics
{
    double widthMm = 0; // printable area
    double heightMm = 0;
    int widthPx = 0;
    int heightPx = 0;
    int offsetX = 0; // printable area's corner from the paper's corner, in pixels
    int offsetY = 0;
    double pxPerMmX = 0;
    double pxPerMmY = 0;

    // Reads the page layout and resolution of a printer or PDF writer.
    static PageMetrics fromDevice(const QPagedPaintDevice &device);
    // A device of the given resolution whose printable area is the whole
    // paper (A4), for pictures and tests.
    static PageMetrics fullPage(int dotsPerInch);

    // Millimetres of the paper relative to origin (pixels) to device pixels;
    // each coordinate is rounded on its own, half to even.
    QPoint toDevice(double xMm, double yMm, QPoint origin = {}) const;
    int xToDevice(double xMm, int originX = 0) const;
    int yToDevice(double yMm, int originY = 0) const;
};

} // namespace lyr
