/*
 * Tests the GDT record builder. addField turns an identifier and a value into one line: a
 * three-digit length, the four-digit identifier and the value in Windows-1252. finish puts the
 * record-type and total-length lines before those body lines. GDTText joins the lines with CR LF,
 * a record over 99999 bytes throws EGDTRecordTooLong, and tenths writes tenths with a decimal
 * comma.
 */
#include "gdt/GdtRecord.h"

#include "gdt/GdtErrors.h"

#include <gtest/gtest.h>

namespace lyr::gdt {
namespace {

// The length prefix counts the encoded bytes plus CR LF: "Meier" gives 3 + 4 + 5 = 12 bytes, and
// with 2 more that makes 014.
TEST(GdtRecord, LineLengthCountsWindows1252Bytes)
{
    const struct
    {
        int identifier;
        QString content;
        QByteArray line;
    } cases[] = {
        {3101, QStringLiteral("Meier"), "0143101Meier"},
        // One byte per umlaut and per euro sign, so the length says 15, not 16.
        {3101, QStringLiteral("Müller"), "0153101M\xFCller"},
        {3107, QStringLiteral("Straße 5"),
         "0173107Stra\xDF"
         "e 5"},
        {3102, QStringLiteral("€"), "0103102\x80"},
        // Outside the code page: replaced visibly, still one byte each.
        {3102, QStringLiteral("Łukasz"), "0153102?ukasz"},
        {3102,
         QString::fromUtf8("A\xF0\x9F\x98\x80"
                           "B"),
         "0123102A?B"},
        // A line break inside a value must not split the line.
        {3107, QStringLiteral("Haupt\r\nstr."), "0203107Haupt  str."},
    };
    // The emoji is one code point in two UTF-16 units yet becomes a single "?", so "0123102A?B" is
    // 10 bytes, and with 2 more that makes 012.
    for (const auto &c : cases) {
        GdtRecordBuilder b;
        b.addField(c.identifier, c.content);
        ASSERT_EQ(b.body().size(), 1) << c.content.toStdString();
        EXPECT_EQ(b.body().at(0), c.line) << c.content.toStdString();
    }
}

TEST(GdtRecord, EmptyFieldsAreOmittedIdentifierLinesAreNot)
{
    GdtRecordBuilder b;
    // Empty text and empty bytes both drop the field, while addIdentifier writes the bare
    // identifier line of 7 + 2 = 9 bytes.
    b.addField(3107, QString());
    b.addField(3105, QByteArray());
    b.addIdentifier(8780);
    b.addField(8783, QStringLiteral("1"));
    EXPECT_EQ(b.body(), (GDTLines{"0098780", "01087831"}));
}

TEST(GdtRecord, FrameCarriesTypeAndTotalLength)
{
    GdtRecordBuilder b;
    b.addField(3000, QStringLiteral("0"));
    b.addField(3101, QStringLiteral("Müller"));
    // The 8100 line holds the whole record's byte count in five digits, counting its own two frame
    // lines.
    const GDTLines lines = b.finish(kRecordPatient);
    // 11 + 2, 12 + 2, 8 + 2 and 13 + 2 bytes.
    EXPECT_EQ(lines, (GDTLines{"01380006302", "014810000052", "01030000", "0153101M\xFCller"}));
    // GDTText puts CR LF after every line, the last one too, so the four lines add up to 44 + 8 =
    // 52.
    EXPECT_EQ(GDTText(lines).size(), 52);
    EXPECT_EQ(GDTText(lines).left(15), QByteArray("01380006302\r\n01"));
}

TEST(GdtRecord, OverlongContentIsCutToTheLongestLine)
{
    GdtRecordBuilder b;
    // The 2000 characters are cut to 990, so the line is 3 + 4 + 990 = 997 bytes and its prefix
    // reads 999.
    b.addField(3107, QString(2000, QLatin1Char('x')));
    ASSERT_EQ(b.body().size(), 1);
    EXPECT_EQ(b.body().at(0).size(), kMaxLineLength - 2); // 999 with CR LF
    EXPECT_TRUE(b.body().at(0).startsWith("9993107xxx"));
}

TEST(GdtRecord, RecordLengthMustFitFiveDigits)
{
    // The frame takes 13 + 14 bytes, a longest line 999: 100 of them and one
    // of 72 bytes make exactly 99999.
    GdtRecordBuilder b;
    for (int i = 0; i < 100; ++i)
        b.addField(9637, QByteArray(990, 'p'));
    b.addField(9636, QByteArray(63, 'q'));
    const GDTLines lines = b.finish(kRecordResults);
    EXPECT_EQ(lines.at(1), QByteArray("014810099999"));
    EXPECT_EQ(GDTText(lines).size(), 99999);

    // The builder keeps its body after finish, so one more field and a second finish frame the
    // larger record.
    b.addField(9636, QByteArray("x")); // "0109636x" and CR LF: 10 more bytes
    try {
        b.finish(kRecordResults);
        FAIL() << "a record of 100009 bytes was framed";
    } catch (const EGDTRecordTooLong &e) {
        EXPECT_STREQ(e.className(), "EGDTRecordTooLong");
        EXPECT_EQ(e.message(), QStringLiteral("Der GDT-Datensatz ist mit 100009 Bytes zu lang "
                                              "(höchstens 99999 Bytes)."));
    }
}

TEST(GdtRecord, TenthsUseTheGermanDecimalComma)
{
    const struct
    {
        int64_t value;
        const char *text;
    } cases[] = {
        {0, "0,0"},
        {5, "0,5"},
        {15, "1,5"},
        {-3, "-0,3"},
        {-15, "-1,5"},
        {1200, "120,0"},
        {2147483647, "214748364,7"},
        {-2147483648LL, "-214748364,8"},
    };
    // The last digit goes after the comma, and the sign stays even when the integer part is zero,
    // as -3 gives "-0,3"; both 32-bit limits come out in full.
    for (const auto &c : cases)
        EXPECT_EQ(tenths(c.value), QByteArray(c.text)) << c.value;
}

} // namespace
} // namespace lyr::gdt
