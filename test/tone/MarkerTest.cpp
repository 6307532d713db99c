/*
 * Tests audiogram marker drawing by painting one marker onto a fresh white 80×80 image centred at
 * (kX, kY), then checking single pixels at offsets from that centre or counting every non-white
 * pixel. markerColour is checked on its own first, and the drawing tests then rely on the same
 * side, slot and mode colours. The marker() helper builds each marker through Marker::create from
 * a kind, a side (0 or 1) and optional flags. Most checks compare exact ARGB values, so they only
 * hold where a marker's pixels are painted in unblended colours; the letter test at the end uses a
 * colour range instead.
 */
#include "tone/Marker.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Opaque ARGB values compared with QImage::pixel by exact equality; kWhite is also the background,
// so any other value counts as painted.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kMaroon = 0xFF800000;
constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kGray = 0xFF808080;

// Centre of every drawn marker; at() offsets are relative to it, so a marker of size d is checked
// roughly within ±d (decorations up to ±3d) around (40, 40).
constexpr int kX = 40, kY = 40;

// A new white image per call keeps painted() counting only this marker; the 12-pixel font matters
// only for kinds that draw letters or digits.
QImage draw(const Marker &m, int size, MarkerColourMode mode = MarkerColourMode::Current)
{
    QImage image(80, 80, QImage::Format_ARGB32);
    image.fill(kWhite);
    QPainter p(&image);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    p.setFont(f);
    drawMarker(p, m, kX, kY, size, mode);
    return image;
}

QRgb at(const QImage &image, int dx, int dy)
{
    return image.pixel(kX + dx, kY + dy);
}

// Counts every pixel that differs from the white fill; 0 means the call drew nothing at all,
// decorations included.
int painted(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != kWhite;
    return n;
}

// Kind and side are narrowed to uint8_t, so kind 255 in the last drawing test still reaches the
// drawing code unchanged.
Marker marker(int kind, int side, uint8_t flags = 0)
{
    return Marker::create(uint8_t(side), 40, 1000, flags, uint8_t(kind));
}

} // namespace

// Side 0 maps to red and side 1 to blue in the Side slot, Opposite swaps them, Neutral is black;
// Comparison mode gives darker ear colours and gray for Neutral.
TEST(MarkerColours, EarsAndBothEarsInBothModes)
{
    using M = MarkerColourMode;
    EXPECT_EQ(markerColour(0, ColourSlot::Side, M::Current).rgb(), kRed);
    EXPECT_EQ(markerColour(1, ColourSlot::Side, M::Current).rgb(), kBlue);
    EXPECT_EQ(markerColour(0, ColourSlot::Opposite, M::Current).rgb(), kBlue);
    EXPECT_EQ(markerColour(1, ColourSlot::Opposite, M::Current).rgb(), kRed);
    EXPECT_EQ(markerColour(0, ColourSlot::Neutral, M::Current).rgb(), kBlack);
    EXPECT_EQ(markerColour(0, ColourSlot::Side, M::Comparison).rgb(), kMaroon);
    EXPECT_EQ(markerColour(1, ColourSlot::Side, M::Comparison).rgb(), kNavy);
    EXPECT_EQ(markerColour(1, ColourSlot::Neutral, M::Comparison).rgb(), kGray);
    // A damaged side byte never reads past the table.
    EXPECT_EQ(markerColour(7, ColourSlot::Side, M::Current).rgb(), kRed);
}

// With draw kind 0 the image stays empty even though four decorations and the uncertain flag are
// set, so the visibility check has to come before any decoration is painted.
TEST(MarkerDrawing, HiddenMarkerDrawsNothingNotEvenDecorations)
{
    Marker m = marker(1, 0, mfUncertain);
    m.decorations = mdRectangle | mdHatched | mdArrowDown | mdSlash;
    m.setDrawKind(0);
    EXPECT_EQ(painted(draw(m, 6)), 0);
    m.setDrawKind(1);
    EXPECT_GT(painted(draw(m, 6)), 0);
}

// For d = 5 the circle passes through (±5, 0) and (0, ±5) but leaves the centre and (6, 0) white,
// so it is an unfilled outline of radius d; the cross covers both full diagonals from -5 to 5.
TEST(MarkerDrawing, RightAirConductionIsARedCircleLeftIsABlueCross)
{
    const int d = 5;
    const QImage right = draw(marker(1, 0), d);
    for (auto [dx, dy] : {std::pair{d, 0}, {-d, 0}, {0, d}, {0, -d}})
        EXPECT_EQ(at(right, dx, dy), kRed) << dx << "," << dy;
    EXPECT_EQ(at(right, 0, 0), kWhite);
    EXPECT_EQ(at(right, d + 1, 0), kWhite);

    const QImage left = draw(marker(1, 1), d);
    for (int k = -d; k <= d; ++k) {
        EXPECT_EQ(at(left, k, k), kBlue) << k;
        EXPECT_EQ(at(left, k, -k), kBlue) << k;
    }
    EXPECT_EQ(at(left, d + 1, d + 1), kWhite); // end points are left out
    EXPECT_EQ(at(left, d + 1, -d - 1), kWhite);
    EXPECT_EQ(at(left, 0, 1), kWhite);
}

// Point (5, 0) lies on the circle and (3, 3) on the cross's diagonal; kind 10 is checked at its
// top point (0, -5) in both modes to show the neutral colour changes with the mode.
TEST(MarkerDrawing, ComparisonModeDarkensEarsAndGreysBothEars)
{
    EXPECT_EQ(at(draw(marker(1, 0), 5, MarkerColourMode::Comparison), 5, 0), kMaroon);
    EXPECT_EQ(at(draw(marker(1, 1), 5, MarkerColourMode::Comparison), 3, 3), kNavy);
    EXPECT_EQ(at(draw(marker(10, 0), 5, MarkerColourMode::Comparison), 0, -5), kGray);
    EXPECT_EQ(at(draw(marker(10, 0), 5), 0, -5), kBlack); // binaural: black
}

// Masking kinds use the Opposite slot, so side 0 draws blue and side 1 red; kinds 17, 18 and 19
// are expected black on either side.
TEST(MarkerDrawing, MaskingLevelsTakeTheOtherEarsColour)
{
    struct Case
    {
        int kind, side, dx, dy;
        QRgb colour;
    };
    const Case cases[] = {
        {14, 0, 5, 1, kBlue},   {14, 1, -5, -1, kRed},  // bar (-d,-1)..(d,1)
        {12, 0, 0, -6, kBlue},  {12, 0, 0, 6, kWhite},  // stem up to -d-1
        {13, 1, 1, 6, kRed},    {13, 1, 0, -6, kWhite}, // stem down to d+1
        {15, 0, -5, 2, kBlue},  {15, 0, -3, -2, kBlue}, // zigzag, s = 2
        {44, 1, -1, 2, kRed},   {17, 0, -5, 2, kBlack}, // tinnitus noise
        {18, 1, 5, -1, kBlack}, {19, 0, 5, 5, kBlack},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at(draw(marker(c.kind, c.side), 5), c.dx, c.dy), c.colour)
            << "kind " << c.kind << " side " << c.side << " at " << c.dx << "," << c.dy;
}

// Each case says whether one pixel is painted at d = 5, pairing a corner point with the pixel just
// beyond it; kind 7, for example, reaches x = 2d - 1 = 9 but leaves x = 10 white.
TEST(MarkerDrawing, OutlinesFollowTheirCornerPoints)
{
    struct Case
    {
        int kind, side, dx, dy;
        bool set;
    };
    const int d = 5;
    const Case cases[] = {
        {2, 0, 0, -d - 1, true},    {2, 0, -d, d, true},          {2, 0, d, d, true},  // triangle
        {2, 1, -d, -d, true},       {2, 1, d, d, true},           {2, 1, 0, 0, false}, // square
        {3, 0, d, 0, true},         {3, 0, -1, d + 1, false},     {3, 0, 0, d, true},
        {3, 1, -d, 0, true},        {3, 1, 1, d + 1, false},      {4, 0, d, -d, true},
        {4, 0, d, d, true},         {4, 0, d + 1, d, false},      {4, 1, -d, d, true},
        {4, 1, -d - 1, d, false},   {5, 0, d, d, true},           {5, 0, d, d + 1, false},
        {5, 0, -d, d, false},       {5, 1, -d, d, true},          {5, 1, -d, d + 1, false},
        {7, 0, d, -d, true},        {7, 0, d + 1, -d - 1, false}, {7, 0, 3, -2, true},
        {7, 0, 2 * d - 1, 2, true}, {7, 0, 2 * d, 2, false},      {10, 0, 0, -d, true},
        {10, 0, d, 0, true},        {10, 0, 0, 0, false},         {11, 0, 0, 0, true},
        {36, 0, d, d, true},        {36, 0, d, d + 1, false},     {38, 0, 0, d, true},
        {40, 0, 0, -d, true},       {39, 1, 0, 2, true},
    };
    for (const Case &c : cases) {
        const QRgb pixel = at(draw(marker(c.kind, c.side), d), c.dx, c.dy);
        EXPECT_EQ(pixel != kWhite, c.set)
            << "kind " << c.kind << " side " << c.side << " at " << c.dx << "," << c.dy;
    }
}

// With d = 4 the rectangle's corners sit at (±4, ±8), twice the marker's height; the arrows reach
// y = ±12, and the slash runs from (4, -4) to (-4, 4) and stops before (-5, 5).
TEST(MarkerDrawing, DecorationsSitAroundTheMarker)
{
    const int d = 4;
    Marker m = marker(1, 0);
    m.decorations = mdRectangle;
    QImage img = draw(m, d);
    EXPECT_EQ(at(img, -d, -2 * d), kRed);
    EXPECT_EQ(at(img, d, 2 * d), kRed);

    m.decorations = mdArrowDown;
    img = draw(m, d);
    EXPECT_EQ(at(img, 0, 3 * d - 1), kRed);
    EXPECT_EQ(at(img, 0, 3 * d), kRed);
    EXPECT_EQ(at(img, -d + 1, 2 * d + 1), kRed);
    EXPECT_EQ(at(img, -d, 2 * d), kWhite);

    m.decorations = mdArrowUp;
    img = draw(m, d);
    EXPECT_EQ(at(img, 0, -3 * d), kRed);
    EXPECT_EQ(at(img, d - 1, -2 * d - 1), kRed);

    m.decorations = mdSlash; // always black, also on a red marker
    img = draw(m, d);
    EXPECT_EQ(at(img, d, -d), kBlack);
    EXPECT_EQ(at(img, -d, d), kBlack);
    EXPECT_EQ(at(img, -d - 1, d + 1), kWhite);
}

// For each painted pixel in the hatched band, its up-right and down-right neighbours are tested;
// rising lines light the up-right one, and the 10× + 5 margin allows for pixels where hatch lines
// meet the outline.
TEST(MarkerDrawing, CrossHearingHatchRisesOnTheRightEarAndFallsOnTheLeft)
{
    for (int side : {0, 1}) {
        Marker m = marker(19, side); // a tinnitus square keeps the inside free
        m.decorations = mdHatched;
        const QImage img = draw(m, 8);
        int rising = 0, falling = 0;
        // Inside the hatched rectangle (x -8..8, y -16..16), away from its
        // outline and from the marker's square (-8..8).
        for (int y = -14; y <= 14; ++y)
            for (int x = -6; x <= 6; ++x) {
                // Rows -9..9 are skipped because the marker's own square (±8 at size 8) plus one
                // pixel would otherwise add both directions.
                if (at(img, x, y) == kWhite || (y >= -9 && y <= 9))
                    continue;
                rising += at(img, x + 1, y - 1) != kWhite;
                falling += at(img, x + 1, y + 1) != kWhite;
            }
        SCOPED_TRACE(side);
        if (side == 0)
            EXPECT_GT(rising, 10 * falling + 5);
        else
            EXPECT_GT(falling, 10 * rising + 5);
        EXPECT_EQ(at(img, -8, -16), side == 0 ? kRed : kBlue); // outline corner
    }
}

// Every kind from 1 to kMarkerKindCount - 1 must leave at least one pixel even at size 1; size 0
// is only required to return without crashing, and kinds 49 and 255 are expected to draw nothing.
TEST(MarkerDrawing, EveryKindDrawsAtMarkerSizeOneAndZero)
{
    for (int kind = 1; kind < kMarkerKindCount; ++kind)
        for (int side : {0, 1}) {
            EXPECT_GT(painted(draw(marker(kind, side), 1)), 0) << "kind " << kind;
            draw(marker(kind, side), 0); // must not fail
        }
    EXPECT_EQ(painted(draw(marker(49, 0), 5)), 0);
    EXPECT_EQ(painted(draw(marker(255, 0), 5)), 0);
}

TEST(MarkerDrawing, LettersAndDigitsUseTheEarsColour)
{
    // Counts strongly red pixels in the 17 rows around the centre between x0 and x1, a loose range
    // so antialiased text still counts.
    auto reddish = [](const QImage &img, int x0, int x1) {
        int n = 0;
        for (int y = kY - 8; y <= kY + 8; ++y)
            for (int x = kX + x0; x <= kX + x1; ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 100 && c.blue() < 100;
            }
        return n;
    };
    EXPECT_GT(reddish(draw(marker(6, 0), 5), -5, 5), 3);  // "T" centred
    EXPECT_GT(reddish(draw(marker(16, 0), 5), -5, 5), 3); // "U"
    EXPECT_GT(reddish(draw(marker(26, 0), 5), 7, 16), 3); // digit right of the square
}
