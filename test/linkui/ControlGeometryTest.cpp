// Positions of the controls in the selectors and the state box: the rounding
// of halves to even and the integer divisions decide single pixels.

#include "link/ui/ControlGeometry.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace lyr {
namespace {

TEST(ControlGeometry, FrequencySelectorsDivideTheHeightInSevenths)
{
    struct Case
    {
        int w, h;
        int font;         // round(h / 7)
        QRect label;      // top 16, left w div 2 + 12, height h div 7
        QRect trackBar;   // top 16, left 8, width w div 2, height 2h div 7
        QRect levelLabel; // top 4h div 7
        QRect levelTrackBar;
    };
    const Case cases[] = {
        // 70 / 7 = 10 exactly.
        {200, 70, 10, QRect(112, 16, 80, 10), QRect(8, 16, 100, 20), QRect(112, 40, 80, 10),
         QRect(8, 40, 100, 20)},
        // 108 / 7 = 15.43: the font rounds, the rows truncate; 2 * 108 / 7 = 30.86 -> 30.
        {301, 108, 15, QRect(162, 16, 131, 15), QRect(8, 16, 150, 30), QRect(162, 61, 131, 15),
         QRect(8, 61, 150, 30)},
        // The rows truncate (48 / 7 = 6.86 -> 6), the font rounds (3.43 -> 3).
        {100, 24, 3, QRect(62, 16, 30, 3), QRect(8, 16, 50, 6), QRect(62, 13, 30, 3),
         QRect(8, 13, 50, 6)},
        {100, 73, 10, QRect(62, 16, 30, 10), QRect(8, 16, 50, 20), QRect(62, 41, 30, 10),
         QRect(8, 41, 50, 20)},
    };
    for (const Case &c : cases) {
        const FrequencySelectionLayout layout = frequencySelectionLayout(c.w, c.h, true);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(layout.fontCellHeight, c.font);
        EXPECT_EQ(layout.frequencyLabel, c.label);
        EXPECT_EQ(layout.frequencyTrackBar, c.trackBar);
        EXPECT_EQ(layout.levelLabel, c.levelLabel);
        EXPECT_EQ(layout.levelTrackBar, c.levelTrackBar);
        const FrequencySelectionLayout plain = frequencySelectionLayout(c.w, c.h, false);
        EXPECT_EQ(plain.frequencyLabel, c.label);
        EXPECT_TRUE(plain.levelTrackBar.isNull());
    }
}

TEST(ControlGeometry, StateBoxColumnsAndRowsRoundHalvesToEven)
{
    struct Case
    {
        int w, h;
        int c;         // round((w - 16) / 2)
        int rows[5];   // round(k * h / 6.3), k = 1..5
        int rowHeight; // round(h / 6.3)
        int font;      // round(h / 7)
    };
    const Case cases[] = {
        // Odd widths give ties: (101 - 16) / 2 = 42.5 -> 42; (103 - 16) / 2 = 43.5 -> 44.
        {101, 63, 42, {10, 20, 30, 40, 50}, 10, 9},
        {103, 63, 44, {10, 20, 30, 40, 50}, 10, 9},
        // r = 100 / 6.3 = 15.873: each row rounds k * r (4r = 63.49 -> 63), not
        // k * round(r) (64).
        {416, 100, 200, {16, 32, 48, 63, 79}, 16, 14},
        // r = 3.492: 2r = 6.98 -> 7, 3r = 10.48 -> 10.
        {216, 22, 100, {3, 7, 10, 14, 17}, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const AudiometerStateLayout layout = audiometerStateLayout(c.w, c.h);
        EXPECT_EQ(layout.fontCellHeight, c.font);
        for (int ch = 0; ch < 2; ++ch) {
            const int left = 8 + ch * c.c;
            EXPECT_EQ(layout.levelLabel[ch], QRect(left, c.rows[0], c.c, c.rowHeight));
            EXPECT_EQ(layout.frequencyLabel[ch], QRect(left, c.rows[1], c.c, c.rowHeight));
            EXPECT_EQ(layout.transducerLabel[ch], QRect(left, c.rows[2], c.c, c.rowHeight));
            EXPECT_EQ(layout.signalLabel[ch], QRect(left, c.rows[3], c.c, c.rowHeight));
            EXPECT_EQ(layout.panel[ch], QRect(left, c.rows[4], c.c, c.rowHeight));
        }
    }
}

TEST(ControlGeometry, WindowsColourValuesAreBlueGreenRed)
{
    EXPECT_EQ(colorFromBGR(0xD0D0FF), QColor(0xFF, 0xD0, 0xD0)); // light red
    EXPECT_EQ(colorFromBGR(0x0000FF), QColor(0xFF, 0x00, 0x00)); // red
    EXPECT_EQ(colorFromBGR(0xFFD0D0), QColor(0xD0, 0xD0, 0xFF)); // light blue
    EXPECT_EQ(colorFromBGR(0xFF0000), QColor(0x00, 0x00, 0xFF)); // blue
    EXPECT_EQ(colorFromBGR(0x123456), QColor(0x56, 0x34, 0x12));
}

TEST(ControlGeometry, AFontForACellFillsItWithoutSpillingOver)
{
    for (int cell : {6, 9, 12, 14, 17, 20, 31}) {
        const QFont font = fontForCellHeight(controlFontFamily(), cell);
        SCOPED_TRACE(cell);
        EXPECT_LE(QFontMetrics(font).height(), cell);
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        EXPECT_GT(QFontMetrics(larger).height(), cell);
    }
    EXPECT_GE(fontForCellHeight(controlFontFamily(), 0).pixelSize(), 1);
}

} // namespace
} // namespace lyr
