/*
 * Checks how the axis converters turn values into pixel positions and back, and how the diagram
 * property classes derive their plot rectangle, value range, font height and marker size from the
 * bounds they get. The look-up converters place a fixed frequency table at layout units scaled
 * onto the pixel range, then either snap to a table point or interpolate logarithmically between
 * points. The linear and logarithmic converters limit their results to the axis, while the
 * unchecked one does not. The property classes are given bounds through setRect or a plot
 * rectangle through setPlotRect, and xToPixel and yToPixel map through that plot. Every test
 * builds its own objects, so nothing carries over between them.
 */
#include "tone/DiagramProperties.h"
#include "tone/ValueConverter.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace lyr;

namespace {

// One input and its expected output, used both for value to pixel and for pixel to value.
struct Case
{
    int in;
    int out;
};

} // namespace

TEST(AudiogramFrequencyAxis, TableFrequenciesSitAtTheirLayoutUnits)
{
    // The 210-pixel range equals the layout units of the table, so each table frequency lands
    // exactly on its own unit.
    AudiogramLogarithmicLookUpValueConverter c(0, 210);
    c.setSnap(true);
    const Case cases[] = {{125, 0},    {250, 30},    {500, 60},    {750, 80},   {1000, 90},
                          {1500, 110}, {2000, 120},  {3000, 140},  {4000, 150}, {6000, 170},
                          {8000, 180}, {10000, 190}, {12500, 200}, {16000, 210}};
    for (const Case &k : cases)
        EXPECT_EQ(c.valueToPixel(k.in), k.out) << k.in << " Hz";
}

TEST(AudiogramFrequencyAxis, SnapPicksTheNearerPointAndTheUpperOneOnATie)
{
    AudiogramLogarithmicLookUpValueConverter c(0, 210);
    c.setSnap(true);
    // The points 1000 Hz at 90 and 1500 Hz at 110 have pixel 100 as their midpoint, so 99 still
    // gives 1000 and 100 already gives 1500; pixels outside 0..210 give the end points.
    const Case pixels[] = {{-50, 125},  {0, 125},     {90, 1000},   {95, 1000},
                           {99, 1000},  {100, 1500},  {101, 1500},  {105, 1500},
                           {110, 1500}, {205, 16000}, {210, 16000}, {500, 16000}};
    for (const Case &k : pixels)
        EXPECT_EQ(c.pixelToValue(k.in), k.out) << "pixel " << k.in;
    // By value the distance is linear in Hz: 1250 Hz is halfway, so the upper point.
    const Case values[] = {{1249, 90}, {1250, 110}, {1251, 110}, {9000, 190}, {8999, 180}};
    for (const Case &k : values)
        EXPECT_EQ(c.valueToPixel(k.in), k.out) << k.in << " Hz";
}

TEST(AudiogramFrequencyAxis, WithoutSnapPositionsAreInterpolatedLogarithmically)
{
    AudiogramLogarithmicLookUpValueConverter c(0, 210);
    c.setSnap(false);
    // The 9000 Hz case lies between 8000 at 180 and 10000 at 190, which span the ratio 1.25 over
    // 10 units.
    const Case values[] = {
        {9000, 185},  // 180 + round(10 * log2(9/8) / log2(10/8)) = 180 + round(5.28)
        {3350, 144},  // a tinnitus frequency between the 3 and 4 kHz lines
        {20000, 210}, // above the table: the last point
        {100, 0},     // below the table: the first point
        {0, 0},       {-40, 0}, {INT_MAX, 210}, {INT_MIN, 0},
    };
    for (const Case &k : values)
        EXPECT_EQ(c.valueToPixel(k.in), k.out) << k.in << " Hz";
    // Pixel 185 is half of the 180..190 interval, so the value is 8000 times the square root of
    // 10000/8000; pixel 100 is likewise half of 1000..1500.
    EXPECT_EQ(c.pixelToValue(185), 8944); // 8000 * sqrt(1.25)
    EXPECT_EQ(c.pixelToValue(100), 1225); // 1000 * 1.5^(1/2)
}

TEST(AudiogramFrequencyAxis, ConverterWithoutAPixelRangeStillAnswersFromItsTable)
{
    // An empty pixel range still leaves all 14 table points. Every value then sits at pixel 0, and
    // pixels index the table, so pixel 7 already lies past the last point.
    AudiogramLogarithmicLookUpValueConverter c(0, 0);
    c.setSnap(true);
    EXPECT_EQ(c.pointCount(), 14);
    EXPECT_EQ(c.pixelToValue(0), 125);
    EXPECT_EQ(c.pixelToValue(7), 16000);
    EXPECT_EQ(c.valueToPixel(1000), 0);
    c.setPixelRange(0, 210);
    EXPECT_EQ(c.valueToPixel(1000), 90);
}

TEST(HighAudiogramFrequencyAxis, TableFrequenciesSitAtTheirLayoutUnits)
{
    // The high-frequency table has 10 points from 4000 to 16000 Hz, with 4000 placed at the start
    // pixel 10 and 16000 at the end pixel 250.
    HighAudiogramLogarithmicLookUpValueConverter c(10, 250);
    const Case cases[] = {{4000, 10},   {5000, 50},   {6000, 80},   {8000, 130},  {9000, 150},
                          {10000, 170}, {11200, 190}, {12500, 210}, {14000, 230}, {16000, 250}};
    for (const Case &k : cases)
        EXPECT_EQ(c.valueToPixel(k.in), k.out) << k.in << " Hz";
}

TEST(LinearAxis, LevelsMapAndAreLimitedToTheAxis)
{
    // 280 pixels for the 140 dB from -10 to 130 give 2 pixels per dB, so 0 dB lands at 20 and 125
    // dB at 270. Values outside the range, including the int extremes, are limited to 0..280, and
    // pixels outside 0..280 are limited to -10..130.
    LinearValueConverter c(0, 280, -10, 130);
    const Case levels[] = {{0, 20},    {125, 270}, {-10, 0},       {130, 280},
                           {135, 280}, {-15, 0},   {INT_MAX, 280}, {INT_MIN, 0}};
    for (const Case &k : levels)
        EXPECT_EQ(c.valueToPixel(k.in), k.out) << k.in << " dB";
    const Case pixels[] = {{-1, -10}, {-1000, -10}, {0, -10}, {20, 0}, {281, 130}, {INT_MAX, 130}};
    for (const Case &k : pixels)
        EXPECT_EQ(c.pixelToValue(k.in), k.out) << "pixel " << k.in;
}

TEST(LinearAxis, HalfwayResultsRoundToEven)
{
    // Here 4 pixels span 2 values. Pixel 1 gives 0.5 and pixel 3 gives 1.5, and rounding half to
    // even turns these into 0 and 2.
    LinearValueConverter c(0, 4, 0, 2); // half a value per pixel
    EXPECT_EQ(c.pixelToValue(1), 0);    // 0.5
    EXPECT_EQ(c.pixelToValue(3), 2);    // 1.5
    LinearValueConverter d(0, 2, 0, 4); // two values per pixel
    EXPECT_EQ(d.valueToPixel(1), 0);    // 0.5
    EXPECT_EQ(d.valueToPixel(3), 2);    // 1.5
    EXPECT_EQ(d.valueToPixel(5), 2);    // 2.5, then limited anyway
}

TEST(LinearAxis, EqualPixelPositionsKeepAZeroScale)
{
    // With both pixel ends at 5, no scale can be formed. Every value then maps to that pixel, and
    // the pixel maps back to the lowest value, -10.
    LinearValueConverter c(5, 5, -10, 130);
    EXPECT_EQ(c.scale(), 0.0);
    EXPECT_EQ(c.valueToPixel(50), 5);
    EXPECT_EQ(c.pixelToValue(5), -10);
    // The range 0..280 gives a scale of 140 / 280 = 0.5 value per pixel. A later empty range
    // leaves this scale unchanged.
    c.setPixelRange(0, 280);
    EXPECT_EQ(c.valueToPixel(0), 20);
    c.setPixelRange(7, 7); // an empty axis keeps the old scale
    EXPECT_EQ(c.scale(), 0.5);
}

TEST(UncheckedLinearAxis, RunsPastItsEndsAndBackwards)
{
    // 230 pixels over the 115 dB from -15 to 100 give 2 pixels per dB, and results may fall
    // outside 0..230. For example, -20 dB is 5 dB below the start, which gives pixel -10.
    UncheckedLinearValueConverter c(0, 230, -15, 100);
    EXPECT_EQ(c.valueToPixel(-20), -10);
    EXPECT_EQ(c.valueToPixel(110), 250);
    EXPECT_EQ(c.pixelToValue(-2), -16);
    // After swapping the value ends, 100 dB maps to pixel 0 and -15 dB maps to 230.
    c.swapValueRange();
    EXPECT_EQ(c.valueToPixel(100), 0);
    EXPECT_EQ(c.valueToPixel(-15), 230);
    EXPECT_EQ(c.valueToPixel(INT_MAX), INT_MIN);
}

TEST(LogarithmicAxis, MapsPowersOfTwoEvenlyAndSurvivesZero)
{
    // Seven octaves from 125 Hz span 70 pixels. 1000 Hz is three octaves up, giving pixel 30, and
    // 1414 Hz is about three and a half octaves, giving 35. Zero and negative values give the
    // start pixel rather than a logarithm failure.
    LogarithmicValueConverter c(0, 70, 125, 16000); // seven octaves, 10 px each
    EXPECT_EQ(c.valueToPixel(1000), 30);
    EXPECT_EQ(c.valueToPixel(1414), 35);
    EXPECT_EQ(c.valueToPixel(0), 0);
    EXPECT_EQ(c.valueToPixel(-3), 0);
    EXPECT_EQ(c.valueToPixel(INT_MAX), 70);
    EXPECT_EQ(c.pixelToValue(35), 1414);
    EXPECT_EQ(c.pixelToValue(-10), 125);
    EXPECT_EQ(c.pixelToValue(1000), 16000);
}

TEST(SnapGuard, RestoresSnapAlsoWhenDrawingThrows)
{
    // The guard turns snapping off for its scope. The exception leaves that scope through stack
    // unwinding, and the snap setting must be on again afterwards.
    AudiogramLogarithmicLookUpValueConverter c(0, 210);
    c.setSnap(true);
    try {
        SnapGuard guard(c, false);
        EXPECT_FALSE(c.snap());
        throw std::runtime_error("paint failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(c.snap());
}

TEST(NormAudiogramProperties, PlotOf280PixelsGivesMarkerSize4AndFont14)
{
    NormAudiogramProperties p;
    // The plot starts 1.5u right and 1.6u down from the bounds and spans 7u. On the -10..130 dB
    // range this gives 2 pixels per dB, so 0 dB is 64 + 20.
    p.setRect({0, 0, 360, 400}); // u = 40
    EXPECT_EQ(p.plotRect(), (EdgeRect{60, 64, 340, 344}));
    EXPECT_EQ(p.markerSize(), 4);
    EXPECT_EQ(p.fontHeight(), -14);
    EXPECT_EQ(p.yToPixel(0), 84);
    // 1000 Hz sits at layout unit 90 of 210, which is 90 / 210 * 280 = 120 pixels into the plot.
    EXPECT_EQ(p.xToPixel(1000), 60 + 120);
    EXPECT_EQ(p.xToPixel(16000), 340); // the exclusive right edge
    EXPECT_EQ(p.yTopValue(), -10);
    EXPECT_EQ(p.yBottomValue(), 130);
    EXPECT_TRUE(p.frequencyConverter().snap());
}

TEST(NormAudiogramProperties, WidthHeightAndOffsetsAreRoundedEachOnItsOwn)
{
    NormAudiogramProperties p;
    // u = 100/9: dx 16.67 -> 17, w 77.78 -> 78, so right = 95 (rounding
    // 8.5u as a whole would give 94); dy 17.78 -> 18.
    p.setRect({10, 20, 110, 120});
    // Rounding the offset and the width separately makes right = 17 + 78 = 95. This relation
    // between right and left is what the test pins.
    EXPECT_EQ(p.plotRect(), (EdgeRect{27, 38, 105, 116}));
}

TEST(NormAudiogramProperties, FontHeightIsTruncatedTowardZero)
{
    NormAudiogramProperties p({0, 0, 400, 400});
    // A plot rectangle set directly is taken as given and is not derived from the bounds.
    p.setPlotRect({0, 0, 300, 281}); // not the bounds: used as it is
    EXPECT_EQ(p.plotRect(), (EdgeRect{0, 0, 300, 281}));
    EXPECT_EQ(p.fontHeight(), -14); // -14.05
}

TEST(NormAudiogramProperties, FrequenciesOfThePoints)
{
    NormAudiogramProperties n;
    HiAudiogramProperties h;
    // The frequencyAt index counts from 1. Index 0 and indices past the last point give 0.
    EXPECT_EQ(n.pointCount(), 14);
    EXPECT_EQ(h.pointCount(), 10);
    EXPECT_EQ(n.frequencyAt(1), 125);
    EXPECT_EQ(n.frequencyAt(14), 16000);
    EXPECT_EQ(h.frequencyAt(1), 4000);
    EXPECT_EQ(h.frequencyAt(7), 11200);
    EXPECT_EQ(n.frequencyAt(0), 0);
    EXPECT_EQ(n.frequencyAt(15), 0);
    EXPECT_EQ(n.referenceFrequency(), 1000);
    EXPECT_EQ(h.referenceFrequency(), 8000);
}

TEST(DiagramKinds, PlotRectanglesRangesAndFontHeights)
{
    struct KindCase
    {
        const char *name;
        std::unique_ptr<DiagramProperties> props;
        EdgeRect bounds;
        EdgeRect plot;
        int yTop, yBottom, fontHeight, markerSize;
    };
    KindCase cases[] = {
        // a = 100, u = 700/13: 12u = 646.15, 13u = 700, dx = 2a, dy = 1.6a
        {"high-frequency audiogram",
         std::make_unique<HiAudiogramProperties>(),
         {0, 0, 900, 900},
         {200, 160, 846, 860},
         -20,
         110,
         -35,
         10},
        // u = 10
        {"speech",
         std::make_unique<SpeechAudiogramProperties>(),
         {0, 0, 500, 310},
         {35, 35, 135, 295},
         -10,
         120,
         -10,
         4},
        {"dichotic",
         std::make_unique<DichoticDiagramProperties>(),
         {0, 0, 500, 90},
         {15, 30, 175, 85},
         0,
         6,
         -6,
         4},
        {"Fowler",
         std::make_unique<FowlerDiagramProperties>(),
         {0, 0, 500, 180},
         {23, 15, 53, 165},
         -10,
         110,
         -5,
         3},
        {"adaptive BILD",
         std::make_unique<AdaptiveBILDDiagramProperties>(),
         {0, 0, 500, 180},
         {23, 15, 83, 165},
         -13,
         7,
         -5,
         15},
        {"adaptive ILD",
         std::make_unique<AdaptiveILDDiagramProperties>(),
         {0, 0, 500, 180},
         {23, 15, 113, 165},
         -13,
         7,
         -5,
         15},
        {"adaptive monaural",
         std::make_unique<AdaptiveMonauralDiagramProperties>(),
         {0, 0, 500, 180},
         {23, 15, 63, 165},
         0,
         110,
         -5,
         2},
        {"fixed Bekesy",
         std::make_unique<FixedBekesyDiagramProperties>(),
         {0, 0, 500, 180},
         {23, 15, 193, 165},
         -10,
         110,
         -6,
         3},
    };
    // The bounds are set on each kind through the common base interface, and SCOPED_TRACE names
    // the kind in any failure.
    for (KindCase &k : cases) {
        SCOPED_TRACE(k.name);
        k.props->setRect(k.bounds);
        EXPECT_EQ(k.props->plotRect(), k.plot);
        EXPECT_EQ(k.props->yTopValue(), k.yTop);
        EXPECT_EQ(k.props->yBottomValue(), k.yBottom);
        EXPECT_EQ(k.props->fontHeight(), k.fontHeight);
        EXPECT_EQ(k.props->markerSize(), k.markerSize);
    }
}

TEST(DichoticDiagramProperties, MirroringExchangesTheEndsOfTheXAxis)
{
    DichoticDiagramProperties p;
    // The diagram bounds 500 by 90 give a plot from x 15 to 175. Mirroring the x axis swaps which
    // value sits at each end.
    p.setRect({0, 0, 500, 90}); // plot x 15..175 for -15..100
    EXPECT_EQ(p.xToPixel(-15), 15);
    EXPECT_EQ(p.xToPixel(100), 175);
    p.mirrorXAxis();
    EXPECT_EQ(p.xToPixel(100), 15);
    EXPECT_EQ(p.xToPixel(-15), 175);
}
