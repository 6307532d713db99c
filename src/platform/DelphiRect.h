#pragma once

#include <QRect>

namespace lyr {

// A rectangle as the drawing code measures it: right and bottom lie one past
// the last pixel, so right = left + width and bottom = top + height. QRect's
// right() is one less; convert only through fromQRect/toQRect.
struct DelphiRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }

    static constexpr DelphiRect fromQRect(const QRect &r)
    {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    constexpr QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }

    friend constexpr bool operator==(const DelphiRect &, const DelphiRect &) = default;
};

} // namespace lyr
