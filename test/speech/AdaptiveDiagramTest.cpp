// The adaptive diagrams without a window: arming and recording a track, the
// result's text and bar, and where the bars are drawn.

#include "speech/AdaptiveDiagram.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace lyr {
namespace {

TEST(AdaptiveResult, TextHasOneDecimalWithTheGermanComma)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {{-5.5, "-5,5"},   {59.25, "59,3"}, {-5.25, "-5,3"}, {0.04, "0,0"},
                 {-12.0, "-12,0"}, {60.75, "60,8"}, {3.14159, "3,1"}};
    for (const auto &c : cases)
        EXPECT_EQ(adaptiveResultText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(AdaptiveResult, BarFillsFromTheStartOfTheList)
{
    const struct
    {
        int start, target, progress;
        double fill;
    } cases[] = {
        {51, 100, 0, 0},          {51, 100, 50, 0},  {51, 100, 51, 0},
        {51, 100, 75, 24.0 / 49}, {51, 100, 100, 1}, {51, 100, 145, 1},
        {50, 50, 55, 1},          {60, 40, 61, 1},   {60, 40, 10, 0},
    };
    for (const auto &c : cases) {
        AdaptiveTestData t;
        t.ProgressStart = c.start;
        t.ProgressTarget = c.target;
        t.Progress = c.progress;
        EXPECT_DOUBLE_EQ(adaptiveBarFill(t), c.fill)
            << c.start << " " << c.target << " " << c.progress;
    }
}

// A diagram armed for a list with the matrix test's parameters.
void arm(AdaptiveDiagram &d, uint8_t track, int noise = 65)
{
    d.setActiveTrack(track);
    d.setActive(true);
    d.setNoiseLevel(noise);
    d.setProgressStart(51);
    d.setProgressTarget(100);
    d.setRecordLimit(150);
}

TEST(AdaptiveDiagram, AnArmedTrackRestartsWithTheNextLevel)
{
    LyrAdaptiveILDDiagram d;
    EXPECT_EQ(d.track(0), nullptr);
    EXPECT_EQ(d.track(6), nullptr); // a condition out of range has no track
    EXPECT_EQ(d.track(-1), nullptr);
    ASSERT_NE(d.track(1), nullptr);
    AdaptiveTestData loaded;
    loaded.Levels = {40, 41};
    loaded.Progress = 100;
    loaded.ProgressTarget = 100;
    loaded.Finished = true;
    d.setTrack(1, loaded);
    EXPECT_FALSE(d.modified());

    arm(d, 1);
    EXPECT_TRUE(d.needsInit());
    d.recordLevel(1, 0, 60);
    EXPECT_FALSE(d.needsInit());
    const AdaptiveTestData &t = *d.track(1);
    EXPECT_EQ(t.Levels, std::vector<int32_t>({60})); // the loaded result gave way
    EXPECT_EQ(t.NoiseLevel, 65);
    EXPECT_EQ(t.RecordLimit, 150);
    EXPECT_TRUE(d.modified());
    for (int i = 1; i <= 30; ++i)
        d.recordLevel(1, 5, 60 + i % 2);
    EXPECT_EQ(t.levelCount(), 30);
    EXPECT_EQ(t.Progress, 150);
    EXPECT_TRUE(t.Finished);

    // Deactivated: a finished track stays, an unfinished one is emptied.
    d.setActive(false);
    EXPECT_EQ(t.levelCount(), 30);
    arm(d, 2);
    d.recordLevel(2, 0, 60);
    d.recordLevel(2, 5, 58);
    d.setActive(false);
    EXPECT_EQ(d.track(2)->levelCount(), 0);
    EXPECT_TRUE(d.track(2)->Modified);
}

TEST(AdaptiveDiagram, BarsLieAtTheRoundedResult)
{
    LyrAdaptiveILDDiagram d;
    d.setBounds(QRect(0, 0, 480, 640));
    AdaptiveTestData t;
    t.NoiseLevel = 65;
    t.ProgressStart = 51;
    t.ProgressTarget = 100;
    t.RecordLimit = 150;
    // Levels 11.. average 59.5: -5.5 against a noise of 65, centred on -6.
    std::vector<int32_t> levels(11, 70);
    for (int i = 0; i < 10; ++i)
        levels.push_back(i % 2 == 0 ? 59 : 60);
    arm(d, 3, 65);
    d.recordLevel(3, 0, levels[0]);
    for (size_t i = 1; i < levels.size(); ++i)
        d.recordLevel(3, 5, levels[i]);
    const AdaptiveTestData &track = *d.track(3);
    EXPECT_DOUBLE_EQ(track.Threshold, -5.5);
    EXPECT_EQ(adaptiveResultText(track.Threshold), QStringLiteral("-5,5"));
    EdgeRect r;
    int centre = 0;
    ASSERT_TRUE(d.barRect(3, &r, &centre));
    EXPECT_EQ(centre, -6);
    const DiagramProperties &p = d.properties();
    EXPECT_EQ(r.left, p.xToPixel(11));
    EXPECT_EQ(r.right, p.xToPixel(15) + 1);
    EXPECT_EQ(r.top, p.yToPixel(-7));
    EXPECT_EQ(r.bottom, p.yToPixel(-5) + 1);
    EXPECT_FALSE(d.barRect(1, &r, &centre)); // no levels, no bar

    // Drawn: at Progress 100 the bar is filled in RGB 255, 64, 64; the lines
    // of the active condition are red until the sentence is scored.
    QImage image(480, 640, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        d.paint(painter, image.rect());
    }
    ASSERT_TRUE(d.barRect(3, &r, &centre));
    EXPECT_EQ(image.pixel(r.left + 2, r.top + 1), qRgb(255, 64, 64));
    EXPECT_EQ(image.pixel(r.right - 3, r.bottom - 2), qRgb(255, 64, 64));
    const int x = (p.xToPixel(15) + p.xToPixel(16)) / 2;
    EXPECT_EQ(image.pixel(x, p.yToPixel(0)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel((p.xToPixel(0) + p.xToPixel(1)) / 2, p.yToPixel(0)), qRgb(0, 0, 0));
    d.setScored(true);
    {
        QPainter painter(&image);
        d.paint(painter, image.rect());
    }
    EXPECT_EQ(image.pixel(x, p.yToPixel(0)), qRgb(0, 255, 0));
    // The reference band of -90° (navy, -12 ± 1) under the first column.
    EXPECT_EQ(image.pixel(p.xToPixel(3), p.yToPixel(-12)), qRgb(0, 0, 128));
}

TEST(AdaptiveDiagram, AHalfListOnlyOutlinesTheBar)
{
    LyrAdaptiveMonauralDiagram d;
    d.setBounds(QRect(0, 0, 320, 640));
    arm(d, 0);
    d.recordLevel(0, 0, 50);
    for (int i = 0; i < 10; ++i)
        d.recordLevel(0, 5, 50); // Progress 50: nothing filled yet
    QImage image(320, 640, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        d.paint(painter, image.rect());
    }
    EdgeRect r;
    int centre = 0;
    ASSERT_TRUE(d.barRect(0, &r, &centre));
    EXPECT_EQ(centre, 50);
    const QRgb yellow = qRgb(255, 255, 0);
    EXPECT_EQ(image.pixel(r.left, (r.top + r.bottom) / 2), yellow);
    EXPECT_EQ(image.pixel(r.left + 3, r.top + 2), qRgb(0xF0, 0xF0, 0xF0)); // inside: empty
    // Progress 75: the left 24/49 of the bar.
    for (int i = 0; i < 5; ++i)
        d.recordLevel(0, 5, 50);
    {
        QPainter painter(&image);
        d.paint(painter, image.rect());
    }
    const int filled = int(std::nearbyint(r.width() * 24.0 / 49));
    EXPECT_EQ(image.pixel(r.left + filled - 1, r.top + 2), yellow);
    EXPECT_EQ(image.pixel(r.left + filled + 1, r.top + 2), qRgb(0xF0, 0xF0, 0xF0));
}

} // namespace
} // namespace lyr
