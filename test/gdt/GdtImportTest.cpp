#include "gdt/GdtImport.h"

#include "gdt/GdtCharset.h"
#include "gdt/GdtErrors.h"
#include "gdt/GdtFile.h"
#include "platform/OleDate.h"
#include "records/Patient.h"

#include <gtest/gtest.h>

namespace lyr {
namespace {

TEST(GdtImport, PatientRecordFromPracticeSoftware)
{
    // As a practice program writes it, Windows-1252 with CR LF, including
    // fields the workstation does not use (frame, insurance data, 8402).
    const QByteArray file = "01380006302\r\n"
                            "014810000000\r\n"
                            "0148402AUD01\r\n"
                            "01330004711\r\n"
                            "0153101M\xFCller\r\n"
                            "0163102Zo\xEB-Ann\r\n"
                            "017310301031950\r\n"
                            "0193105A123456789\r\n"
                            "026310612345 Musterstadt\r\n"
                            "0223107Hauptstra\xDF"
                            "e 1\r\n"
                            "01031102\r\n"
                            "0124104AOK\r\n";
    const auto p = GDTToPatient(gdt::splitLines(file));
    EXPECT_EQ(p->ID, -1);
    EXPECT_EQ(p->ExternalID, QStringLiteral("4711"));
    EXPECT_EQ(p->LastName, QStringLiteral("Müller"));
    EXPECT_EQ(p->FirstName, QStringLiteral("Zoë-Ann"));
    EXPECT_TRUE(p->HasDateOfBirth);
    EXPECT_EQ(oledate::toDate(p->DateOfBirth), QDate(1950, 3, 1));
    EXPECT_EQ(p->AdditionalID, QStringLiteral("A123456789"));
    EXPECT_EQ(p->ZipCode, QStringLiteral("12345"));
    EXPECT_EQ(p->City, QStringLiteral("Musterstadt"));
    EXPECT_EQ(p->Street, QStringLiteral("Hauptstraße 1"));
    EXPECT_FALSE(p->SexMale);
    EXPECT_TRUE(p->Insurance.isEmpty());
}

TEST(GdtImport, OnlyAPatientRecordIsRead)
{
    // A result record, or nothing at all, gives an empty new patient; lines
    // after a foreign first line are not even looked at.
    const GDTLines cases[] = {
        {},
        {"01380006310", "0143101Meier"},
        {"01380006310", "garbage"},
        {"01380016302", "0143101Meier"},
    };
    for (const GDTLines &lines : cases) {
        const auto p = GDTToPatient(lines);
        EXPECT_EQ(p->ID, -1);
        EXPECT_TRUE(p->LastName.isEmpty());
        EXPECT_FALSE(p->HasDateOfBirth);
        EXPECT_FALSE(p->SexMale);
    }
}

TEST(GdtImport, SexIsOneOrTwo)
{
    // 1 male, 2 female, an empty field leaves the default; every other code
    // is refused (see EveryErrorWithItsMessage) rather than guessed.
    const struct
    {
        QByteArray line;
        bool male;
    } cases[] = {{"01031101", true}, {"01031102", false}, {"0093110", false}};
    for (const auto &c : cases)
        EXPECT_EQ(GDTToPatient({"01380006302", c.line})->SexMale, c.male) << c.line.toStdString();
}

TEST(GdtImport, ZipCodeAndCity)
{
    const struct
    {
        QByteArray content;
        const char *zip;
        const char *city;
    } cases[] = {
        {"12345 Musterstadt", "12345", "Musterstadt"},
        {"1234 Wien", "1234", "Wien"},       // a four-digit ZIP code loses nothing
        {" Musterstadt", "", "Musterstadt"}, // no ZIP code
        {"12345", "12345", ""},
        {"12345 ", "12345", ""},
        {"12345 Bad Homburg", "12345", "Bad Homburg"},
        {"12345Musterstadt", "12345", "Musterstadt"},
        {"D-12345 Berlin", "D-123", "Berlin"},
    };
    for (const auto &c : cases) {
        const QByteArray line =
            QByteArray::number(c.content.size() + 9).rightJustified(3, '0') + "3106" + c.content;
        const auto p = GDTToPatient({"01380006302", line});
        EXPECT_EQ(p->ZipCode, QString::fromUtf8(c.zip)) << c.content.toStdString();
        EXPECT_EQ(p->City, QString::fromUtf8(c.city)) << c.content.toStdString();
    }
}

TEST(GdtImport, DatesOfBirth)
{
    const struct
    {
        QByteArray line;
        QDate date;
    } cases[] = {
        {"017310302031950", QDate(1950, 3, 2)},
        {"017310329022000", QDate(2000, 2, 29)},
        {"017310331121899", QDate(1899, 12, 31)},
    };
    for (const auto &c : cases) {
        const auto p = GDTToPatient({"01380006302", c.line});
        EXPECT_TRUE(p->HasDateOfBirth);
        EXPECT_EQ(oledate::toDate(p->DateOfBirth), c.date) << c.line.toStdString();
    }
}

TEST(GdtImport, EveryErrorWithItsMessage)
{
    const struct
    {
        GDTLines lines;
        QString message;
    } cases[] = {
        // The length digits are the line's length + 2 (its CR LF).
        {{"01380006302", "0153101Meier"}, QStringLiteral("Incorrect Length: 0153101Meier")},
        {{"01280006302"}, QStringLiteral("Incorrect Length: 01280006302")},
        {{"01380006302", "009310"}, QStringLiteral("Incorrect Length: 009310")},
        {{"01380006302", ""}, QStringLiteral("Incorrect Length: ")},
        // Length digits that are no number count as a wrong length too.
        {{"01380006302", "abc3101Meier"}, QStringLiteral("Incorrect Length: abc3101Meier")},
        {{"01380006302", " 143101Meier"}, QStringLiteral("Incorrect Length:  143101Meier")},
        {{"01380006302", "-143101Meier"}, QStringLiteral("Incorrect Length: -143101Meier")},
        // The umlaut is one byte: 015 is right for Müller, 016 (counted in
        // UTF-8) is not.
        {{"01380006302", "0163101M\xFCller"}, QStringLiteral("Incorrect Length: 0163101Müller")},
        {{"01380006302", "01431x1Meier"}, QStringLiteral("Invalid Tag: 31x1, Meier")},
        {{"01380006302", "014 310Meier"}, QStringLiteral("Invalid Tag:  310, Meier")},
        {{"01380006302", "014+310Meier"}, QStringLiteral("Invalid Tag: +310, Meier")},
        {{"01380006302", "017310331022000"}, QStringLiteral("Invalid Date: 3103, 31022000")},
        {{"01380006302", "017310300001950"}, QStringLiteral("Invalid Date: 3103, 00001950")},
        {{"01380006302", "016310312.3.50"}, QStringLiteral("Invalid Date: 3103, 12.3.50")},
        {{"01380006302", "0183103020319500"}, QStringLiteral("Invalid Date: 3103, 020319500")},
        {{"01380006302", "0093103"}, QStringLiteral("Invalid Date: 3103, ")},
        {{"01380006302", "017310302031950", "0143101Meier", "0173103 2031950"},
         QStringLiteral("Invalid Date: 3103,  2031950")},
        // Sex codes other than 1 and 2.
        {{"01380006302", "0103110M"},
         QStringLiteral("Das GDT-Feld 3110 (Geschlecht) enthält \"M\"; erlaubt sind 1 (männlich) "
                        "und 2 (weiblich).")},
        {{"01380006302", "011311011"},
         QStringLiteral("Das GDT-Feld 3110 (Geschlecht) enthält \"11\"; erlaubt sind 1 (männlich) "
                        "und 2 (weiblich).")},
        // Control characters in a field that is taken over, shown by code.
        {{"01380006302", "0153101Me\tier"},
         QStringLiteral("Das GDT-Feld 3101 enthält ein Steuerzeichen: Me\\x09ier")},
        {{"01380006302", QByteArray("0153101Me\0ier", 13)},
         QStringLiteral("Das GDT-Feld 3101 enthält ein Steuerzeichen: Me\\x00ier")},
        {{"01380006302", "0143107\x1B[2Jx"},
         QStringLiteral("Das GDT-Feld 3107 enthält ein Steuerzeichen: \\x1B[2Jx")},
        // A bad line is quoted with its first 80 characters only.
        {{"01380006302", "999" + QByteArray(5000, 'x')},
         QStringLiteral("Incorrect Length: 999") + QString(77, QLatin1Char('x')) +
             QStringLiteral("…")},
        {{"01380006302", "017310331022000" + QByteArray(200, '7')},
         QStringLiteral("Incorrect Length: 017310331022000") + QString(65, QLatin1Char('7')) +
             QStringLiteral("…")},
    };
    for (const auto &c : cases) {
        try {
            GDTToPatient(c.lines);
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const EGDTConversionException &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_STREQ(e.className(), "EGDTConversionException");
        }
    }
}

TEST(GdtImport, ControlCharactersOnlyMatterInFieldsTakenOver)
{
    // A tab in a finding the workstation does not read is no reason to
    // refuse the patient.
    const auto p = GDTToPatient({"01380006302", "0143101Meier", "0146220a\tb\tc"});
    EXPECT_EQ(p->LastName, QStringLiteral("Meier"));
}

TEST(GdtImport, LengthDigitsCountBytesOfTheFile)
{
    // "Müller" read from the file is six bytes, so the line is 13 long and
    // its digits say 15.
    const QByteArray file = "01380006302\r\n0153101M\xFCller\r\n";
    EXPECT_EQ(GDTToPatient(gdt::splitLines(file))->LastName, QStringLiteral("Müller"));
}

TEST(GdtImport, UmlautsArriveInTheCharacterSetTheRecordNames)
{
    // "Müller", "Jürgen", "Straße" as each practice software writes them.
    const struct
    {
        QByteArray charsetLine; // empty: no 9206
        QByteArray last;
        QByteArray first;
        QByteArray street;
    } cases[] = {
        {"", "M\xfcller", "J\xfcrgen",
         "Stra\xdf"
         "e"},
        {"01092063", "M\xfcller", "J\xfcrgen",
         "Stra\xdf"
         "e"},
        {"01092062", "M\x81ller", "J\x81rgen",
         "Stra\xe1"
         "e"},
        {"01092061", "M}ller", "J}rgen", "Stra~e"},
        {"01092069", "M\xfcller", "J\xfcrgen",
         "Stra\xdf"
         "e"}, // unknown: Windows-1252
    };
    const auto line = [](const QByteArray &id, const QByteArray &content) {
        return QByteArray::number(content.size() + 9).rightJustified(3, '0') + id + content;
    };
    for (const auto &c : cases) {
        GDTLines lines{"01380006302"};
        if (!c.charsetLine.isEmpty())
            lines << c.charsetLine;
        lines << line("3101", c.last) << line("3102", c.first) << line("3107", c.street);
        const auto p = GDTToPatient(lines);
        EXPECT_EQ(p->LastName, QStringLiteral("Müller")) << c.charsetLine.toStdString();
        EXPECT_EQ(p->FirstName, QStringLiteral("Jürgen")) << c.charsetLine.toStdString();
        EXPECT_EQ(p->Street, QStringLiteral("Straße")) << c.charsetLine.toStdString();
    }
    EXPECT_EQ(gdt::decode("[\\]{|}~@", GDTCharset::German7Bit), QStringLiteral("ÄÖÜäöüß§"));
    EXPECT_EQ(gdt::decode("\x8e\x99\x9a\x84\x94\x81\xe1", GDTCharset::Cp437),
              QStringLiteral("ÄÖÜäöüß"));
}

} // namespace
} // namespace lyr
