/*
 * Tests the settings helper functions with table-driven cases, each row holding its input and
 * expected result, and the failing input is streamed into the assertion message. RunAndWait is run
 * against real shell scripts written into the folder of a TestHome. The other helpers are checked
 * against fixed values: value lookup, text alignment, edge rectangles, number and address
 * comparison, and whether a position fits the screen.
 */
#include "settings/LyrFunctions.h"

#include "TestHome.h"
#include "platform/Rounding.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Prepends a shebang, creates the folder first and adds the owner's execute bits so the path can
// be started as a program; the ASSERT_TRUE here only returns from this helper, not from the
// calling test.
void writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

TEST(RunAndWait, ReturnsTheExitCodeOrMinusOneWhenTheProgramCannotStart)
{
    test::TestHome home;
    // The folder name holds a space and an umlaut, so the quoted command line must keep it as one
    // argument and pwd must reproduce it in UTF-8.
    const QString dir = home.path() + QStringLiteral("/Hörfeld Programm");
    const QString script = dir + QStringLiteral("/where am i.sh");
    // The script writes its working directory into the file named by its first argument and exits
    // with 7, so one case checks the arguments, the exit code and the folder.
    writeScript(script, "pwd > \"$1\"\nexit 7\n");
    const QString out = home.path() + QStringLiteral("/out.txt");

    const struct
    {
        QString commandLine;
        int exitCode;
    } cases[] = {
        {QStringLiteral("sh -c \"exit 3\""), 3},
        {QStringLiteral("true"), 0},
        {QStringLiteral("/no/such/program --flag"), -1},
        {home.path(), -1}, // a folder is no program
        {QString(), -1},
        {QStringLiteral("sh -c \"kill -9 $$\""), 128 + 9},
        {QStringLiteral("\"%1\" \"%2\"").arg(script, out), 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunAndWait(c.commandLine), c.exitCode) << qPrintable(c.commandLine);

    // The program ran in its own folder.
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // trimmed drops pwd's newline; the directory equals the script's folder, not the test's.
    EXPECT_EQ(QString::fromUtf8(f.readAll().trimmed()), dir);
}

TEST(RunAndWait, TimersKeepRunningWhileItWaits)
{
    test::TestHome home;
    // The program ends only when a timer of ours has fired during the wait;
    // after about ten seconds it gives up with exit code 9.
    const QString flag = home.path() + QStringLiteral("/flag");
    const QString script = home.path() + QStringLiteral("/wait.sh");
    writeScript(script, "i=0\nwhile [ ! -e \"$1\" ]; do i=$((i+1)); [ $i -gt 1000 ] && exit 9; "
                        "sleep 0.01; done\nexit 0\n");
    int fired = 0;
    QTimer timer;
    // The slot creates the flag file by opening it for writing; it only fires if RunAndWait keeps
    // the event loop running while it waits, so exit code 0 proves that.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        QFile f(flag);
        f.open(QIODevice::WriteOnly);
    });
    timer.start(20);
    EXPECT_EQ(RunAndWait(QStringLiteral("\"%1\" \"%2\"").arg(script, flag)), 0);
    EXPECT_GE(fired, 1);
}

// count is the last index searched: with count 3 all four values are seen, with 0 only the first;
// {1000, 2} gives -1 because 1000 sits at index 3, {500, 2} gives 2.
TEST(LyrFunctions, IndexOfValueSearchesCountPlusOneValues)
{
    const uint16_t values[] = {125, 250, 500, 1000};
    const struct
    {
        uint16_t v;
        int count;
        int index;
    } cases[] = {{125, 3, 0}, {1000, 3, 3}, {1000, 2, -1}, {500, 2, 2},
                 {125, 0, 0}, {250, 0, -1}, {750, 3, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(IndexOfValue(c.v, values, c.count), c.index) << c.v << " " << c.count;
}

TEST(LyrFunctions, AlignTextOriginUsesMaskValuesAndRoundsHalfToEven)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Find a font size and texts whose half height and half width are ties
    // that round down to even (2.5 -> 2), where rounding away from zero
    // would give one more.
    QFontMetrics fm(font);
    // Looks for a pixel size whose line height is 4k + 1 so that half of it is a tie; the
    // ASSERT_EQ below stops the test if no size from 8 to 39 qualifies.
    for (int px = 8; px < 40; ++px) {
        font.setPixelSize(px);
        fm = QFontMetrics(font);
        if (fm.height() % 4 == 1)
            break;
    }
    ASSERT_EQ(fm.height() % 4, 1);
    QString text = QStringLiteral("i");
    // Appends i, or W whenever the length is a multiple of 3, until the advance is 4k + 1, with at
    // most 40 characters.
    while (fm.horizontalAdvance(text) % 4 != 1 && text.size() < 40)
        text += QLatin1Char(text.size() % 3 ? 'i' : 'W');
    ASSERT_EQ(fm.horizontalAdvance(text) % 4, 1);
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();

    // Example: with w = 13 the expected shift is -(13 / 2) = -6, where rounding 6.5 away from zero
    // would give -7; 0x02 and 0x10 shift by the whole width or height.
    const struct
    {
        int anchor;
        int dx;
        int dy;
    } cases[] = {
        {0, 0, 0},
        {0x08, -(w / 2), 0}, // w = 4k + 1: w / 2 = 2k + 0.5 rounds to 2k
        {0x02, -w, 0},
        {0x08 | 0x02, -(w / 2), 0}, // centring wins
        {0x40, 0, -(h / 2)},
        {0x10, 0, -h},
        {0x40 | 0x10, 0, -(h / 2)},
        {0x01 | 0x04 | 0x20, 0, 0}, // other bits move nothing
        {taCenterX | taBottomAlign, -(w / 2), -h},
    };
    for (const auto &c : cases) {
        int x = 100;
        int y = 200;
        // y is passed before x.
        AlignTextOrigin(fm, text, c.anchor, y, x);
        EXPECT_EQ(x, 100 + c.dx) << "anchor " << c.anchor;
        EXPECT_EQ(y, 200 + c.dy) << "anchor " << c.anchor;
    }
}

TEST(LyrFunctions, RectanglesCountRightAndBottomAsEdges)
{
    // right and bottom are edges one past the last pixel: left 10 with width 5 gives right 15.
    EdgeRect r{10, 20, 0, 0};
    SetRectWidth(r, 5);
    SetRectHeight(r, 6);
    EXPECT_EQ(r, (EdgeRect{10, 20, 15, 26}));
    EXPECT_EQ(RectWidth(r), 5);
    EXPECT_EQ(RectHeight(r), 6);
    EXPECT_EQ(EdgeRect::fromQRect(QRect(10, 20, 5, 6)), r);
    EXPECT_EQ(r.toQRect(), QRect(10, 20, 5, 6));
    EXPECT_EQ(r.toQRect().right(), 14); // QRect's last pixel, not the edge

    const struct
    {
        QPoint p;
        bool inside;
    } cases[] = {{{10, 20}, true},  {{15, 26}, true},  {{15, 20}, true}, {{12, 23}, true},
                 {{16, 26}, false}, {{15, 27}, false}, {{9, 20}, false}, {{10, 19}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(PointInRect(r, c.p), c.inside) << c.p.x() << "," << c.p.y();
}

TEST(LyrFunctions, CompareDoublesSortsDescending)
{
    // 1 when the first is smaller gives descending order; 0.1 + 0.2 is slightly above 0.3 in
    // binary doubles, so it compares as larger.
    EXPECT_EQ(CompareDoubles(1.0, 2.0), 1);
    EXPECT_EQ(CompareDoubles(2.0, 1.0), -1);
    EXPECT_EQ(CompareDoubles(-0.0, 0.0), 0);
    EXPECT_EQ(CompareDoubles(0.1 + 0.2, 0.3), -1); // exact comparison
}

TEST(LyrFunctions, CompareAddressesByCityZipAndStreetInGermanOrder)
{
    const struct
    {
        Address a;
        Address b;
        int result;
    } cases[] = {
        {{"Köln", "50667", "Hohe Straße 1"}, {"KÖLN", "50667", "hohe straße 1"}, 0},
        {{"Köln", "50667", "Zeppelinstraße"}, {"köln", "50668", "Am Markt"}, -1},
        {{"Öhringen", "", ""}, {"Zwickau", "", ""}, -1}, // Ö sorts with O
        {{"Aachen", "52062", ""}, {"Ärzen", "31855", ""}, -1},
        {{"Bonn", "53111", "Ärzteweg 2"}, {"Bonn", "53111", "Bachweg 1"}, -1},
        {{"Zwickau", "", ""}, {"", "", ""}, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CompareAddresses(c.a, c.b), c.result)
            << qPrintable(c.a.City) << " / " << qPrintable(c.b.City);
        // Swapping the arguments must negate the result.
        EXPECT_EQ(CompareAddresses(c.b, c.a), -c.result);
    }
}

TEST(LyrFunctions, APositionFitsOnlyStrictlyInsideTheScreen)
{
    const QSize screen(1024, 768);
    const struct
    {
        int left, top, width, height;
        bool fits;
    } cases[] = {
        {2000, 10, 200, 100, false}, {10, 10, 200, 100, true},  {823, 10, 200, 100, true},
        {824, 10, 200, 100, false},  {10, 667, 200, 100, true}, {10, 668, 200, 100, false},
        {-50, -20, 200, 100, true}, // off the left edge still counts as on the screen
    };
    for (const auto &c : cases)
        EXPECT_EQ(PositionFitsScreen(c.left, c.top, c.width, c.height, screen), c.fits)
            << c.left << "," << c.top;
}

} // namespace
} // namespace lyr
