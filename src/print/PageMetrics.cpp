/*
 * Converts millimetres of the paper into device pixels. fromDevice reads a paged device's layout,
 * and fullPage builds an A4 page without margins. The conversion methods subtract the printable
 * area's offset, so positions measured from the paper's edge land right on a painter whose origin
 * is the printable corner.
 */
#include "PageMetrics.h"

#include "platform/Rounding.h"

#include <QPageLayout>
#include <QPagedPaintDevice>

namespace lyr {

namespace {

constexpr double kMmPerInch = 25.4;

} // namespace

PageMetrics PageMetrics::fromDevice(const QPagedPaintDevice &device)
{
    PageMetrics m;
    const int resolution = device.logicalDpiX();
    const QPageLayout layout = device.pageLayout();
    // In full-page mode the paint rectangle is the whole paper.
    const QRect paint = layout.paintRectPixels(resolution);
    const QRect full = layout.fullRectPixels(resolution);
    const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
    m.widthMm = paintMm.width();
    m.heightMm = paintMm.height();
    m.widthPx = paint.width();
    m.heightPx = paint.height();
    // Both rectangles are taken at the same resolution, so the offset is 0 when the layout has no
    // margins.
    m.offsetX = paint.left() - full.left();
    m.offsetY = paint.top() - full.top();
    m.pxPerMmX = device.logicalDpiX() / kMmPerInch;
    m.pxPerMmY = device.logicalDpiY() / kMmPerInch;
    return m;
}

PageMetrics PageMetrics::fullPage(int dotsPerInch)
{
    PageMetrics m;
    m.pxPerMmX = m.pxPerMmY = dotsPerInch / kMmPerInch;
    m.widthMm = 210;
    m.heightMm = 297;
    // At 600 dpi there are 600 / 25.4 ≈ 23.622 px per mm; 210 mm gives 4960.63, rounded to 4961.
    m.widthPx = roundHalfEven(210 * m.pxPerMmX);
    m.heightPx = roundHalfEven(297 * m.pxPerMmY);
    return m;
}

int PageMetrics::xToDevice(double xMm, int originX) const
{
    // At 600 dpi with offsetX 100, 10 mm is 236.22, rounded to 236; minus 100 this gives 136, plus
    // originX.
    return roundHalfEven(xMm * pxPerMmX) - offsetX + originX;
}

int PageMetrics::yToDevice(double yMm, int originY) const
{
    return roundHalfEven(yMm * pxPerMmY) - offsetY + originY;
}

QPoint PageMetrics::toDevice(double xMm, double yMm, QPoint origin) const
{
    return QPoint(xToDevice(xMm, origin.x()), yToDevice(yMm, origin.y()));
}

} // namespace lyr
