// The Fowler and Bekesy diagrams on screen and on paper: where the pairs and
// traces are drawn, in which colours, and the pictures of stored exams.

#include "records/ExamRecord.h"
#include "tone/LyrStaticFixedBekesyDiagram.h"
#include "tone/LyrStaticFowlerDiagram.h"
#include "tone/ToneExamRender.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace lyr {
namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;

template <class Diagram> QImage render(Diagram &d, const QRect &area)
{
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    d.paint(painter, area);
    return image;
}

int countColour(const QImage &image, const QRect &box, QRgb colour)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.rect().contains(x, y) && image.pixel(x, y) == colour;
    return n;
}

QRect around(QPoint p, int r)
{
    return QRect(p.x() - r, p.y() - r, 2 * r + 1, 2 * r + 1);
}

TEST(LyrStaticFowlerDiagram, APairJoinsItsLevelsOnTheTwoEarAxes)
{
    LyrStaticFowlerDiagram d;
    d.markers().setSideFrequency(0, 1000);
    d.markers().setSideFrequency(1, 1000);
    d.markers().addPair(0, 20, 60);
    const QRect area(0, 0, 220, 560);
    const QImage image = render(d, area);
    const FowlerDiagramProperties &p = d.properties();
    const int size = p.markerSize();
    ASSERT_GT(size, 2);
    const QPoint right(p.xToPixel(1), p.yToPixel(20));
    const QPoint left(p.xToPixel(8), p.yToPixel(60));
    // The right ear's circle and the left ear's cross at their axes.
    EXPECT_GT(countColour(image, around(right, size + 1), kRed), 4 * size);
    EXPECT_EQ(countColour(image, around(left, size + 1), kRed), 0);
    EXPECT_GT(countColour(image, around(left, size + 1), kBlue), 2 * size);
    // The black line between them, through the middle.
    EXPECT_GT(countColour(image, around((right + left) / 2, 1), kBlack), 0);
    // Nothing of a pair far from it.
    EXPECT_EQ(countColour(image, around(QPoint(p.xToPixel(1), p.yToPixel(90)), size), kRed), 0);
}

TEST(LyrStaticFixedBekesyDiagram, TracesInTheEarColoursContinuousDottedPulsedSolid)
{
    LyrStaticFixedBekesyDiagram d;
    FixedBekesyMarkerData data;
    data.Frequency = 1000;
    data.Rows[0] = {{0, 30}, {600, 30}};  // right, continuous: dotted
    data.Rows[3] = {{0, 70}, {1200, 70}}; // left, pulsed: solid
    d.setData(data);
    EXPECT_FALSE(d.modified());
    const QRect area(0, 0, 620, 540);
    const QImage image = render(d, area);
    const FixedBekesyDiagramProperties &p = d.properties();
    const int y30 = p.yToPixel(30), y70 = p.yToPixel(70);
    const QRect dotted(p.xToPixel(50), y30, p.xToPixel(550) - p.xToPixel(50), 1);
    const QRect solid(p.xToPixel(50), y70, p.xToPixel(1150) - p.xToPixel(50), 1);
    const int red = countColour(image, dotted, kRed);
    EXPECT_GT(red, dotted.width() / 4);
    EXPECT_LT(red, dotted.width() * 3 / 4); // with gaps
    EXPECT_EQ(countColour(image, solid, kBlue), solid.width());
    // A new frequency empties the traces.
    d.setFrequency(2000);
    EXPECT_TRUE(d.modified());
    EXPECT_TRUE(d.data().Rows[3].empty());
}

// Pictures of stored exams draw every diagram of the window.
TEST(ToneExamRender, FowlerAndBekesyExamsAsTheWindowsShowThem)
{
    QByteArray block(kFowlerBlockSize, '\0');
    writeInt32(block, 0, 1);
    fowler::writePoint(block, 0, 0, 0, {1000, 20, 1});
    fowler::writePoint(block, 0, 0, 1, {1000, 40, 1});
    const QImage fowlerImage =
        renderExamImage(QSize(1000, 500), [&](QPainter &painter, const QRect &area) {
            paintFowlerExam(painter, area, block);
        });
    // Five diagrams side by side, the first with its pair.
    const int column = 1000 / 5;
    EXPECT_GT(countColour(fowlerImage, QRect(0, 0, column, 500), kRed), 0);
    for (int d = 1; d < 5; ++d)
        EXPECT_EQ(countColour(fowlerImage, QRect(d * column, 0, column, 500), kRed), 0) << d;

    FixedBekesyRecord record;
    record.Count = 2;
    record.Diagrams[0].Frequency = 1000;
    record.Diagrams[0].Rows[2] = {{0, 40}, {300, 45}, {600, 40}};
    record.Diagrams[1].Frequency = 4000;
    record.Diagrams[1].Rows[1] = {{0, 50}, {1200, 55}};
    const QImage bekesyImage =
        renderExamImage(QSize(1200, 800), [&](QPainter &painter, const QRect &area) {
            paintFixedBekesyExam(painter, area, record);
        });
    EXPECT_GT(countColour(bekesyImage, QRect(0, 0, 400, 400), kRed), 0);
    EXPECT_GT(countColour(bekesyImage, QRect(400, 0, 400, 400), kBlue), 0);
    EXPECT_EQ(countColour(bekesyImage, QRect(0, 400, 1200, 400), kRed), 0);
}

} // namespace
} // namespace lyr
