/*
 * Tests the window-sizing rule: wmSizing turns a rectangle the user dragged into a 4:3 one no
 * smaller than the main window's minimum, keeping the border opposite the dragged edge in place.
 * draggedEdge infers from an old and a new rectangle which edge or corner was dragged. The two
 * work as a pair: draggedEdge names the edge, and wmSizing then corrects the rectangle for it.
 */
#include "app/SizingRule.h"

#include <gtest/gtest.h>

using lyr::EdgeRect;
using lyr::draggedEdge;
using lyr::SizingEdge;
using lyr::wmSizing;

namespace {

// One parameterised case: the rectangle after the drag, the edge held, and the rectangle wmSizing
// must return.
struct SizingCase
{
    const char *name;
    EdgeRect dragged;
    SizingEdge edge;
    EdgeRect expected;
};

class SizingRuleTest : public ::testing::TestWithParam<SizingCase>
{
};

// Example "top edge below minimum": height 700-400 = 300 asks for width 400, below the minimum, so
// 580 x 435 is used; the bottom at 700 stays, so top becomes 700-435 = 265 and left stays 0.
TEST_P(SizingRuleTest, KeepsFourToThreeAnchoredAtTheFixedBorder)
{
    const SizingCase &c = GetParam();
    // The case name is printed with a failure, since the parameter index alone does not say which
    // rectangle broke.
    EXPECT_EQ(wmSizing(c.dragged, c.edge), c.expected) << c.name;
}

// Rectangles are {left, top, right, bottom} with right/bottom one past the edge.
const SizingCase kCases[] = {
    // A height of 300 asks for 400 x 300; the minimum width wins: 580 x 435.
    {"bottom edge to 300", {0, 0, 800, 300}, SizingEdge::Bottom, {0, 0, 580, 435}},
    {"right edge to 800", {0, 0, 800, 500}, SizingEdge::Right, {0, 0, 800, 600}},
    // 582 * 3 / 4 = 436.5 goes to the even 436, 586 gives 439.5 -> 440.
    {"right edge tie down", {0, 0, 582, 500}, SizingEdge::Right, {0, 0, 582, 436}},
    {"right edge tie up", {0, 0, 586, 500}, SizingEdge::Right, {0, 0, 586, 440}},
    {"left edge keeps width", {100, 0, 900, 500}, SizingEdge::Left, {100, 0, 900, 600}},
    {"left edge below minimum", {400, 0, 900, 500}, SizingEdge::Left, {320, 0, 900, 435}},
    {"top edge", {0, 100, 1000, 700}, SizingEdge::Top, {0, 100, 800, 700}},
    {"top edge below minimum", {0, 400, 800, 700}, SizingEdge::Top, {0, 265, 580, 700}},
    // Corners are not "the left or right edge": the width follows the height.
    {"top-left corner", {50, 200, 850, 650}, SizingEdge::TopLeft, {250, 200, 850, 650}},
    {"top-right corner", {0, 100, 1000, 700}, SizingEdge::TopRight, {0, 100, 800, 700}},
    {"bottom-left corner", {200, 0, 1000, 450}, SizingEdge::BottomLeft, {400, 0, 1000, 450}},
    {"bottom-right corner", {0, 0, 1000, 600}, SizingEdge::BottomRight, {0, 0, 800, 600}},
    // 601 * 4 / 3 = 801.33 -> 801; 801 * 3 / 4 = 600.75 -> 601.
    {"corner rounds both ways", {0, 0, 1000, 601}, SizingEdge::BottomRight, {0, 0, 801, 601}},
    {"already right", {10, 20, 810, 620}, SizingEdge::BottomRight, {10, 20, 810, 620}},
};

// Example "top-left corner": height 650-200 = 450 gives width 600; the right border 850 is fixed,
// so left becomes 250 while top and bottom stay.
INSTANTIATE_TEST_SUITE_P(Cases, SizingRuleTest, ::testing::ValuesIn(kCases));

TEST(SizingRule, NeverBelowTheMinimum)
{
    // Heights 1, 38, ... 1185, 33 in all; the width 100 is always too narrow, so the minimum must
    // apply on every step.
    for (int h = 1; h < 1200; h += 37) {
        const EdgeRect r = wmSizing({0, 0, 100, h}, SizingEdge::Bottom);
        EXPECT_GE(r.width(), lyr::kMainWindowMinWidth);
        EXPECT_GE(r.height(), lyr::kMainWindowMinHeight);
    }
}

struct EdgeCase
{
    EdgeRect before;
    EdgeRect after;
    SizingEdge expected;
};

TEST(SizingRule, DraggedEdgeFollowsTheBordersThatMoved)
{
    // Each case moves only some borders of b; a pure move or no change must give None.
    const EdgeRect b{100, 100, 900, 700};
    const EdgeCase cases[] = {
        {b, {50, 100, 900, 700}, SizingEdge::Left},
        {b, {100, 100, 950, 700}, SizingEdge::Right},
        {b, {100, 80, 900, 700}, SizingEdge::Top},
        {b, {100, 100, 900, 720}, SizingEdge::Bottom},
        {b, {90, 80, 900, 700}, SizingEdge::TopLeft},
        {b, {100, 80, 910, 700}, SizingEdge::TopRight},
        {b, {90, 100, 900, 720}, SizingEdge::BottomLeft},
        {b, {100, 100, 910, 720}, SizingEdge::BottomRight},
        {b, {200, 150, 1000, 750}, SizingEdge::None}, // moved, same size
        {b, b, SizingEdge::None},
    };
    for (const EdgeCase &c : cases)
        EXPECT_EQ(draggedEdge(c.before, c.after), c.expected)
            << c.after.left << "," << c.after.top << "," << c.after.right << "," << c.after.bottom;
}

} // namespace
