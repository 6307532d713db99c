/*
 * Checks three small conversions. roundHalfEven sends ties to the even neighbour and clamps
 * out-of-range values to the int32 limits. cp1252 converts between Windows-1252 bytes and text in
 * both directions, writing each unencodable character as '?' and optionally counting them. oledate
 * converts between fractional day-count stamps and QDateTime.
 */
#include "platform/Cp1252.h"
#include "platform/OleDate.h"
#include "platform/Rounding.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

TEST(Rounding, TiesGoToEven)
{
    const struct
    {
        double in;
        int out;
    } cases[] = {{0.5, 0},     {1.5, 2},       {2.5, 2},     {-0.5, 0},     {-1.5, -2},
                 {40.5, 40},   {41.5, 42},     {436.5, 436}, {0.4999, 0},   {0.5001, 1},
                 {-2.5, -2},   {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
    // For example, 2.5 and -2.5 both land on 2 and -2, and 1e12 clamps to INT32_MAX instead of
    // overflowing.
    for (const auto &c : cases)
        EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Cp1252, MapsTheWindowsRangeBothWays)
{
    const QByteArray bytes("\x80\x84\x93\x94\x96\x97\xC4\xD6\xDC\xDF\xE4", 11);
    const QString text = QStringLiteral("€„“”–—ÄÖÜßä");
    EXPECT_EQ(cp1252::decode(bytes), text);
    EXPECT_EQ(cp1252::encode(text), bytes);
}

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    EXPECT_EQ(cp1252::encode(cp1252::decode(all)), all);
}

TEST(Cp1252, ForeignCharactersBecomeVisibleQuestionMarks)
{
    int replaced = 0;
    // The emoji is two UTF-16 units but becomes a single '?'. Together with Ł and ź that gives the
    // count of 3.
    EXPECT_EQ(cp1252::encode(QStringLiteral("Łódź 😀"), &replaced), QByteArray("?\xF3" "d? ?"));
    EXPECT_EQ(replaced, 3);
    EXPECT_FALSE(cp1252::canEncode(QStringLiteral("Ł")));
    EXPECT_TRUE(cp1252::canEncode(QStringLiteral("Müller")));
}

TEST(OleDate, ConvertsDaysSince1899)
{
    EXPECT_EQ(oledate::toDateTime(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // Two whole days after day 0, plus 0.75 of a day, which is 18 hours.
    EXPECT_EQ(oledate::toDateTime(2.75), QDateTime(QDate(1900, 1, 1), QTime(18, 0)));
    // Negative stamps: the date is truncated, the time is the absolute fraction.
    EXPECT_EQ(oledate::toDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime t(QDate(2026, 12, 16), QTime(9, 30, 15));
    EXPECT_EQ(oledate::toDateTime(oledate::fromDateTime(t)), t);
    EXPECT_DOUBLE_EQ(oledate::fromDate(QDate(2000, 1, 1)), 36526.0);
}

} // namespace
} // namespace lyr
