#include "gdt/GdtResultLines.h"

#include <gtest/gtest.h>

namespace lyr::gdt {
namespace {

TEST(GdtResultLines, SisiPercentIsExactWithTiesToEven)
{
    const struct
    {
        int valid, presented, percent;
    } cases[] = {
        {23, 40, 58}, // 57.5 exactly; in doubles 23 / 40 * 100 is just below it
        {1, 8, 12},   {3, 8, 38},  {5, 8, 62},          {7, 8, 88}, // 12.5, 37.5, 62.5, 87.5
        {1, 3, 33},   {2, 3, 67},  {0, 20, 0},          {20, 20, 100},
        {1, 200, 0},  {3, 200, 2}, {65535, 65535, 100},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sisiPercent(c.valid, c.presented), c.percent) << c.valid << "/" << c.presented;
}

QByteArray points(int count, const QByteArray &point)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += point;
    return out;
}

TEST(GdtResultLines, BekesyPiecesAreCutAtASlash)
{
    // Points of eight characters: "/" at 0, 8, 16, ... The first cut is at
    // index 240 (30 points); the rest has lost its "/", so its separators sit
    // at 7, 15, ... and the next cuts come at 239.
    const QByteArray p = "/12,3;45";
    const QList<QByteArray> pieces = cutIntoPieces(points(100, p));
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces.at(0), points(30, p));
    EXPECT_EQ(pieces.at(1), points(30, p).mid(1));
    EXPECT_EQ(pieces.at(2), points(30, p).mid(1));
    EXPECT_EQ(pieces.at(3), points(10, p).mid(1));

    // 239 characters stay one piece; 240 are cut before the last point.
    const QByteArray short239 = points(29, p) + "/1,0;-5";
    ASSERT_EQ(short239.size(), 239);
    EXPECT_EQ(cutIntoPieces(short239), QList<QByteArray>{short239});
    const QList<QByteArray> cut240 = cutIntoPieces(points(30, p));
    EXPECT_EQ(cut240, (QList<QByteArray>{points(29, p), p.mid(1)}));
}

TEST(GdtResultLines, BekesyPiecesNeverExceed240AndStartWithAPoint)
{
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += '/' + QByteArray::number(i * 7 % 1300) + ',' + QByteArray::number(i % 10) + ';' +
                QByteArray::number(i % 120 - 10);
    const QList<QByteArray> pieces = cutIntoPieces(text);
    QByteArray joined;
    for (const QByteArray &piece : pieces) {
        EXPECT_LE(piece.size(), 240);
        EXPECT_FALSE(piece.endsWith('/'));
        joined += (joined.isEmpty() ? "" : "/") + piece;
    }
    EXPECT_EQ(joined, text); // nothing lost but the separators at the cuts
    for (int i = 1; i < pieces.size(); ++i)
        EXPECT_NE(pieces.at(i).at(0), '/');
}

} // namespace
} // namespace lyr::gdt
