/*
 * Paints LyrStaticAudiogram diagrams into RGB images and checks single pixels. Probe positions
 * come from the diagram's own converters, so they move with its layout. Markers come from
 * addMarker or from an exam byte block built by blockWith, and some tests store the block back to
 * check it is preserved. A probe expects a marker colour (red for the right ear, blue for the
 * left, black, dark red for comparison data) or the plot face colour where nothing may be drawn.
 * The last test paints both ears into a PNG and a PDF.
 */
#include "records/ExamRecord.h"
#include "tone/LyrStaticAudiogram.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kMaroon = 0xFF800000;
// The plot background differs from the white image fill. A pixel in this colour lies inside the
// plot with nothing drawn on it.
constexpr QRgb kFace = 0xFFF0F0F0;
const QRect kArea(0, 0, 500, 500);

// Takes kind first, unlike Marker::create, and defaults to flags 0 and side 0, the right ear.
Marker m(int kind, int frequency, int level, uint8_t flags = 0, int side = 0)
{
    return Marker::create(uint8_t(side), level, frequency, flags, uint8_t(kind));
}

QImage render(LyrStaticAudiogram &d, const QRect &area = kArea)
{
    // Adding 1 to right() and bottom() makes the image include the area's last column and row.
    QImage image(area.right() + 1, area.bottom() + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    d.paint(p, area);
    return image;
}

struct At
{
    int x, y;
};

At pos(LyrStaticAudiogram &d, int frequency, int level)
{
    // Snapping is off for the lookup, so a value such as 3350 Hz maps to its exact pixel instead
    // of a grid point. Snapping is back on once pos returns.
    SnapGuard off(d.properties().frequencyConverter(), false);
    return {d.properties().xToPixel(frequency), d.properties().yToPixel(level)};
}

QByteArray blockWith(int ear, std::initializer_list<std::pair<int, audiogram::MarkerEntry>> entries)
{
    // Starts from zeros with byte 1 set at the second ear's offset. Every slot of both ears is
    // written as an empty entry, and then each given entry goes into the slot of its frequency in
    // the chosen list.
    QByteArray b(kAudiogramBlockSize, '\0');
    b[audiogram::earOffset(1)] = 1;
    for (int e = 0; e < 2; ++e) // empty entries, as a new exam holds them
        for (int list = 0; list <= audiogram::kListCount; ++list)
            for (int s = 0; s < (list < audiogram::kListCount ? audiogram::kSlotCount : 1); ++s)
                audiogram::writeEntry(b,
                                      list < audiogram::kListCount
                                          ? audiogram::entryOffset(e, list, s)
                                          : audiogram::tinnitusOffset(e),
                                      {});
    for (const auto &[list, e] : entries)
        audiogram::writeEntry(
            b, audiogram::entryOffset(ear, list, audiogram::slotOfFrequency(e.frequency)), e);
    return b;
}

} // namespace

TEST(StaticAudiogramPainting, RightAirConductionCircleIsRedLeftCrossIsBlue)
{
    LyrStaticAudiogram right(0), left(1);
    right.setBounds(kArea);
    left.setBounds(kArea);
    right.addMarker(m(1, 1000, 45));
    left.addMarker(m(1, 1000, 45, 0, 1));
    const QImage r = render(right), l = render(left);
    const At a = pos(right, 1000, 45);
    const int d = right.properties().markerSize();
    ASSERT_GE(d, 4);
    // Probes at marker-size distance land on the right ear's circle. Probes on the diagonals land
    // on the left ear's cross.
    EXPECT_EQ(r.pixel(a.x + d, a.y), kRed);
    EXPECT_EQ(r.pixel(a.x - d, a.y), kRed);
    EXPECT_EQ(r.pixel(a.x + 1, a.y + d), kRed);
    EXPECT_EQ(l.pixel(a.x + d, a.y + d), kBlue);
    EXPECT_EQ(l.pixel(a.x - d, a.y + d), kBlue);
    EXPECT_EQ(l.pixel(a.x + 2, a.y - 2), kBlue);
}

TEST(StaticAudiogramPainting, ComparisonMarkersAreDarkRedAndFollowComparisonVisible)
{
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    // Comparison markers come from a separate block passed to loadComparison.
    d.loadComparison(blockWith(0, {{0, {2000, 55, 1, 0}}}));
    const At a = pos(d, 2000, 55);
    const int size = d.properties().markerSize();
    EXPECT_EQ(render(d).pixel(a.x + size, a.y), kMaroon);
    d.setComparisonVisible(false);
    EXPECT_EQ(render(d).pixel(a.x + size, a.y), kFace);

    // A printout shows comparison data regardless, and leaves the screen
    // layout as it was.
    QImage page(500, 500, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    const EdgeRect screenPlot = d.properties().plotRect();
    d.printTo(p, QRect(50, 50, 400, 400));
    p.end();
    EXPECT_EQ(d.properties().plotRect(), screenPlot);
    // In the printed plot 2000 Hz lies at 50 + 12/21 of 400, 55 dB at 50 + 65/140 of 400.
    // Marker size there: (pixel of 4 dB - pixel of 0 dB) / 2 = (90 - 79) / 2 = 5.
    EXPECT_EQ(page.pixel(50 + 229 + 5, 50 + 186), kMaroon);
}

TEST(StaticAudiogramPainting, BinauralMarkersAreBlack)
{
    LyrStaticAudiogram d(1);
    d.setBounds(kArea);
    // Kind 10 is drawn black even in the left diagram, whose other markers are blue.
    d.addMarker(m(10, 500, 35, 0, 1));
    const At a = pos(d, 500, 35);
    const int size = d.properties().markerSize();
    const QImage img = render(d);
    EXPECT_EQ(img.pixel(a.x + 2, a.y - size + 2), kBlack);
    EXPECT_EQ(img.pixel(a.x + size - 1, a.y + 1), kBlack);
    EXPECT_EQ(img.pixel(a.x + 1, a.y + 1), kFace); // outline only
}

TEST(StaticAudiogramPainting, ThresholdsAreJoinedAcrossOneEmptyPointOnly)
{
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    for (int f : {250, 1000, 2000, 3000}) // 500, 750 and 1500 Hz empty
        d.addMarker(m(1, f, 45));
    const QImage img = render(d);
    auto midway = [&](int f0, int f1) {
        const At a = pos(d, f0, 45), b = pos(d, f1, 45);
        // Probes one pixel right of the midpoint between two markers, at their level.
        return img.pixel((a.x + b.x) / 2 + 1, a.y);
    };
    EXPECT_EQ(midway(1000, 2000), kRed); // 1500 Hz bridged
    EXPECT_EQ(midway(2000, 3000), kRed);
    EXPECT_EQ(midway(250, 1000), kFace); // two points missing
}

TEST(StaticAudiogramPainting, OutOfRangeLevelsSitAtTheEdgeWithAnArrow)
{
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    // 135 dB lies below the plot range and -15 dB above it. Both are drawn at the plot edge, with
    // an arrow pointing outward.
    d.loadExamBlock(blockWith(0, {{0, {1000, 135, 1, 0}}, {0, {4000, -15, 1, 0}}}));
    const QImage img = render(d);
    const EdgeRect plot = d.properties().plotRect();
    const int size = d.properties().markerSize();
    const int x1k = d.properties().xToPixel(1000), x4k = d.properties().xToPixel(4000);
    EXPECT_EQ(img.pixel(x1k + size, plot.bottom), kRed);
    EXPECT_EQ(img.pixel(x1k, plot.bottom + 2 * size), kRed); // arrow down
    EXPECT_EQ(img.pixel(x4k + size, plot.top), kRed);
    EXPECT_EQ(img.pixel(x4k, plot.top - 2 * size), kRed); // arrow up

    QByteArray stored = blockWith(0, {});
    d.storeExamBlock(stored);
    // The stored level stays 135, so the clamping happens only in the drawing.
    EXPECT_EQ(audiogram::readEntry(stored, audiogram::entryOffset(0, 0, 4)).level, 135);
}

TEST(StaticAudiogramPainting, TinnitusResultSitsBetweenTheGridLines)
{
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    d.addMarker(m(18, 3350, 45)); // pure-tone match: a black bar
    const QImage img = render(d);
    const At a = pos(d, 3350, 45);
    const int x3k = d.properties().xToPixel(3000), x4k = d.properties().xToPixel(4000);
    // pos turns snapping off, so 3350 Hz falls strictly between the 3000 and 4000 Hz grid lines.
    // The bar is thin, so 3 pixels above its centre shows the face colour.
    EXPECT_GT(a.x, x3k + 1);
    EXPECT_LT(a.x, x4k - 1);
    EXPECT_EQ(img.pixel(a.x, a.y), kBlack);
    EXPECT_EQ(img.pixel(a.x, a.y - 3), kFace);
    EXPECT_TRUE(d.properties().frequencyConverter().snap()); // restored after drawing
}

TEST(StaticAudiogramPainting, UnheardMaskingIsHiddenUntilItReachesTheThreshold)
{
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    d.setUnheardMaskingVisible(false);
    // A list 4 entry at 35 dB lies below the 45 dB threshold in list 0. While unheard masking is
    // hidden, that entry is not drawn.
    d.loadExamBlock(blockWith(0, {{0, {2000, 45, 1, 0}}, {4, {2000, 35, 14, 0}}}));
    const At bar = pos(d, 2000, 35);
    const int size = d.properties().markerSize();
    EXPECT_EQ(render(d).pixel(bar.x + size - 1, bar.y), kFace);
    d.addMarker(m(14, 2000, 45)); // raised to the threshold
    const At raised = pos(d, 2000, 45);
    EXPECT_EQ(render(d).pixel(raised.x + size - 2, raised.y + 1), kBlue); // inside the circle
}

TEST(StaticAudiogramPainting, MaskedNoResponseSlashesTheThresholdAndKeepsTheLineAway)
{
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    // The list 1 no-response entry at 4000 Hz slashes that threshold and marks it mfInvalidated.
    // The threshold line then skips 4000 Hz on both sides.
    d.loadExamBlock(blockWith(0, {{0, {3000, 55, 1, 0}},
                                  {0, {4000, 55, 1, 0}},
                                  {0, {6000, 55, 1, 0}},
                                  {1, {4000, 120, 2, mfNoResponse}}}));
    const QImage img = render(d);
    const At a3 = pos(d, 3000, 55), a4 = pos(d, 4000, 55), a6 = pos(d, 6000, 55);
    const int size = d.properties().markerSize();
    EXPECT_EQ(img.pixel(a4.x + size, a4.y - size), kBlack); // slash end
    EXPECT_EQ(img.pixel((a3.x + a4.x) / 2, a3.y), kFace);
    EXPECT_EQ(img.pixel((a4.x + a6.x) / 2, a4.y), kFace);
    EXPECT_NE(d.markers().list(0).find(4000)->flags & mfInvalidated, 0);
    // The hidden masked marker draws nothing at 120 dB.
    const At nr = pos(d, 4000, 120);
    EXPECT_EQ(img.pixel(nr.x - size, nr.y + size), kFace);
}

TEST(StaticAudiogramPainting, VisibilityBitsHideLists)
{
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    d.addMarker(m(1, 1000, 45));
    const At a = pos(d, 1000, 45);
    const int size = d.properties().markerSize();
    // Clearing bit 0 hides list 0, which holds the only marker.
    d.setVisibility(LyrStaticAudiogram::kAllVisible & ~1u);
    EXPECT_EQ(render(d).pixel(a.x + size, a.y), kFace);
}

TEST(StaticAudiogramPainting, DamagedChannelByteDrawsInTheColourOfTheDiagramsEar)
{
    QByteArray b = blockWith(0, {{0, {1000, 45, 1, 0}}});
    // Byte 0 is set to 7, not the 0 or 1 the blocks here use. The right diagram still paints red,
    // and the byte is written back untouched.
    b[0] = 7;
    LyrStaticAudiogram d(0);
    d.setBounds(kArea);
    d.loadExamBlock(b);
    const At a = pos(d, 1000, 45);
    EXPECT_EQ(render(d).pixel(a.x + d.properties().markerSize(), a.y), kRed);
    QByteArray out = b;
    d.storeExamBlock(out);
    EXPECT_EQ(out, b); // the byte is stored back as it was read
}

TEST(StaticAudiogramPainting, HighFrequencyDiagramPlacesItsPoints)
{
    LyrStaticHiAudiogram d(1);
    d.setBounds(kArea);
    // The high-frequency variant's level axis starts at -20.
    EXPECT_EQ(d.properties().yTopValue(), -20);
    d.addMarker(m(1, 11200, 50, 0, 1));
    // 1000 Hz has no point in this diagram, so addMarker drops the marker.
    d.addMarker(m(1, 1000, 50, 0, 1)); // no point in this diagram
    EXPECT_EQ(d.markers().list(0).find(1000), nullptr);
    const QImage img = render(d);
    const At a = pos(d, 11200, 50);
    const int size = d.properties().markerSize();
    EXPECT_EQ(img.pixel(a.x + size, a.y + size), kBlue);
}

TEST(StaticAudiogramPainting, OnePaintingServesImagesAndPdf)
{
    // Both ears of a typical result, written out for a look.
    const QByteArray b = [] {
        QByteArray x(kAudiogramBlockSize, '\0');
        x[audiogram::earOffset(1)] = 1;
        const int f[] = {125, 250, 500, 1000, 2000, 3000, 4000, 6000, 8000};
        for (int ear : {0, 1})
            for (int i = 0; i < 9; ++i) {
                const int s = audiogram::slotOfFrequency(f[i]);
                audiogram::writeEntry(x, audiogram::entryOffset(ear, 0, s),
                                      {f[i], 10 + 7 * i + 5 * ear, 1, 0});
                if (i >= 1 && i <= 6)
                    audiogram::writeEntry(x, audiogram::entryOffset(ear, 2, s),
                                          {f[i], 5 + 6 * i, 3, 0});
            }
        return x;
    }();
    LyrStaticAudiogram right(0), left(1);
    right.setBounds(kArea);
    left.setBounds(kArea);
    right.loadExamBlock(b);
    left.loadExamBlock(b);
    QImage image(1200, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        right.paint(p, QRect(0, 0, 600, 600));
        left.paint(p, QRect(600, 0, 600, 600));
    }
    const At r = pos(right, 1000, 31);
    EXPECT_EQ(image.pixel(r.x + right.properties().markerSize(), r.y), kRed);
    const At l = pos(left, 1000, 36);
    EXPECT_EQ(image.pixel(l.x + 2, l.y + 2), kBlue);
    // Writes to LYR_BINARY_DIR, or to the temp directory when that variable is unset.
    const QString out = qEnvironmentVariable("LYR_BINARY_DIR", QDir::tempPath()) +
                        QStringLiteral("/static-audiogram.png");
    EXPECT_TRUE(image.save(out));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("audiogram.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setResolution(150);
        QPainter p(&writer);
        const QRect page(0, 0, writer.width(), writer.height());
        right.paint(p, QRect(0, 0, page.width() / 2, page.height()));
        // The left half takes width − width/2, so an odd page width is covered to its last column.
        left.paint(p, QRect(page.width() / 2, 0, page.width() - page.width() / 2, page.height()));
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checks only the PDF header and a plausible size, not the content.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_GT(file.size(), 2000);
}
