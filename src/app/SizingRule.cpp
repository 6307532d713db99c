/*
 * Keeps the main window at a 4:3 shape and a minimum size while the user resizes it. draggedEdge
 * infers which border moved from the geometry before and after a drag. wmSizing turns the dragged
 * rectangle into an allowed size, anchored at the border opposite the dragged one.
 */
#include "SizingRule.h"

#include "platform/Rounding.h"

#include <algorithm>

namespace lyr {

EdgeRect wmSizing(const EdgeRect &dragged, SizingEdge edge)
{
    int w = dragged.width();
    int h = dragged.height();
    if (edge != SizingEdge::Left && edge != SizingEdge::Right)
        w = roundHalfEven(h * 4.0 / 3.0);
    w = std::max(w, kMainWindowMinWidth);
    // The height always follows the final width. For example, width 500 is raised to 580 and gives
    // height 435; width 801 gives 600.75, which rounds to 601.
    h = roundHalfEven(w * 3.0 / 4.0);

    EdgeRect r = dragged;
    // A drag on the left keeps the right border fixed, and a drag on the top keeps the bottom
    // border fixed.
    switch (edge) {
    case SizingEdge::Left:
    case SizingEdge::BottomLeft:
        r.left = r.right - w;
        r.bottom = r.top + h;
        break;
    case SizingEdge::Right:
    case SizingEdge::Bottom:
    case SizingEdge::BottomRight:
    // None is anchored at the top-left, like the bottom-right corner.
    case SizingEdge::None:
        r.right = r.left + w;
        r.bottom = r.top + h;
        break;
    case SizingEdge::Top:
    case SizingEdge::TopRight:
        r.top = r.bottom - h;
        r.right = r.left + w;
        break;
    case SizingEdge::TopLeft:
        r.left = r.right - w;
        r.top = r.bottom - h;
        break;
    }
    return r;
}

SizingEdge draggedEdge(const EdgeRect &before, const EdgeRect &after)
{
    // An unchanged size returns None, even if the window moved.
    if (before.width() == after.width() && before.height() == after.height())
        return SizingEdge::None;
    const bool left = before.left != after.left;
    const bool right = before.right != after.right;
    const bool top = before.top != after.top;
    const bool bottom = before.bottom != after.bottom;
    // A border that moved together with its opposite one means the window was
    // moved as well; the far corner is the best guess then.
    if (left && right)
        return SizingEdge::BottomRight;
    if (top && bottom)
        return left ? SizingEdge::BottomLeft : SizingEdge::BottomRight;
    if (top)
        return left ? SizingEdge::TopLeft : right ? SizingEdge::TopRight : SizingEdge::Top;
    if (bottom)
        return left ? SizingEdge::BottomLeft : right ? SizingEdge::BottomRight : SizingEdge::Bottom;
    // Reached only when the width changed and neither top nor bottom moved, so exactly one side
    // border moved.
    return left ? SizingEdge::Left : SizingEdge::Right;
}

} // namespace lyr
