#pragma once

#include <QRect>

namespace lyr {

// A rectangle by its edges: right = left + width and bottom = top + height,
// one past the last pixel, as the diagram geometry computes it.
// QRect::right() is left + width - 1; convert only through the helpers below.
struct EdgeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool operator==(const EdgeRect &) const = default;

    static constexpr EdgeRect fromLTWH(int left, int top, int width, int height)
    {
        return {left, top, left + width, top + height};
    }
    static EdgeRect fromQRect(const QRect &r)
    {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    QRect toQRect() const { return QRect(left, top, width(), height()); }
};

} // namespace lyr
