#pragma once

#include "platform/EdgeRect.h"

namespace lyr {

// The border or corner the user drags, numbered as the window system numbers them.
enum class SizingEdge : int {
    None = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    TopLeft = 4,
    TopRight = 5,
    Bottom = 6,
    BottomLeft = 7,
    BottomRight = 8,
};

inline constexpr int kMainWindowMinWidth = 580;
inline constexpr int kMainWindowMinHeight = 435;

// The main window keeps the proportions of a 4:3 screen and at least 580 x 435
// pixels. The width follows the height unless a left or right border is
// dragged; the rectangle stays anchored at the border opposite the dragged one.
EdgeRect wmSizing(const EdgeRect &dragged, SizingEdge edge);

// Which border the user dragged, judged from the geometry before and after the
// drag (window managers do not tell us). None when the size did not change.
SizingEdge draggedEdge(const EdgeRect &before, const EdgeRect &after);

} // namespace lyr
