#include "GdtImport.h"

#include "GdtCharset.h"
#include "GdtErrors.h"
#include "platform/Cp1252.h"
#include "platform/OleDate.h"
#include "records/Patient.h"

#include <QDate>

namespace lyr {

namespace {

struct Field
{
    QByteArray identifier;
    QByteArray content;
};

bool allDigits(const QByteArray &text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.isEmpty();
}

QString text(const QByteArray &bytes)
{
    return cp1252::decode(bytes);
}

// A line or field as quoted in a message: at most 80 characters, control
// characters shown by their code, so a damaged file cannot flood or garble
// the message box.
QString excerpt(const QByteArray &bytes)
{
    constexpr qsizetype kLongest = 80;
    const QString all = text(bytes.left(kLongest));
    QString shown;
    for (const QChar c : all) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x") +
                     QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    if (bytes.size() > kLongest)
        shown += QStringLiteral("…");
    return shown;
}

// The content of a field that is taken over into the patient: control
// characters (a tab, an escape sequence, a NUL) have no place in a name or an
// address and are refused.
QString fieldText(const Field &field, GDTCharset charset)
{
    for (const char c : field.content) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7F) {
            throw EGDTConversionException(
                QStringLiteral("Das GDT-Feld %1 enthält ein Steuerzeichen: %2")
                    .arg(text(field.identifier), excerpt(field.content)));
        }
    }
    return gdt::decode(field.content, charset);
}

// The length digits count the line with its CR LF, so they equal the length of
// the line as read + 2. Digits that are no number at all are a wrong length as
// well: the line cannot be trusted either way.
Field checkAndSplit(const QByteArray &line)
{
    if (line.size() < 7 || !allDigits(line.left(3)) || line.left(3).toInt() != line.size() + 2)
        throw EGDTConversionException(QStringLiteral("Incorrect Length: %1").arg(excerpt(line)));
    return {line.mid(3, 4), line.mid(7)};
}

QDate dateOf(const Field &field)
{
    const QByteArray &c = field.content;
    if (c.size() == 8 && allDigits(c)) {
        const QDate date(c.mid(4, 4).toInt(), c.mid(2, 2).toInt(), c.left(2).toInt());
        if (date.isValid())
            return date;
    }
    throw EGDTConversionException(
        QStringLiteral("Invalid Date: %1, %2").arg(text(field.identifier), excerpt(c)));
}

// "ZIP city": the ZIP code runs to the first blank (at most five characters),
// the city follows that blank. Foreign ZIP codes of four digits and a missing
// ZIP code ("" before the blank) come through whole; without a blank among the
// first six characters the first five are the ZIP code and the city is what
// follows the next blank.
void splitZipCity(const QString &content, Patient &patient)
{
    const qsizetype blank = content.indexOf(QLatin1Char(' '));
    if (blank >= 0 && blank <= 5) {
        patient.ZipCode = content.left(blank);
        patient.City = content.mid(blank + 1);
        return;
    }
    patient.ZipCode = content.left(5);
    patient.City = blank >= 0 ? content.mid(blank + 1) : content.mid(5);
}

} // namespace

std::unique_ptr<Patient> GDTToPatient(const GDTLines &lines)
{
    auto patient = std::make_unique<Patient>();
    patient->ID = -1;
    if (lines.isEmpty())
        return patient;
    const Field head = checkAndSplit(lines.first());
    if (head.identifier + head.content != "80006302")
        return patient;

    // Practice software names its character set (9206); umlauts arrive
    // intact from each of them.
    const GDTCharset charset = gdt::charsetOf(lines);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const Field field = checkAndSplit(lines.at(i));
        if (!allDigits(field.identifier)) {
            throw EGDTConversionException(
                QStringLiteral("Invalid Tag: %1, %2")
                    .arg(excerpt(field.identifier), excerpt(field.content)));
        }
        const int identifier = field.identifier.toInt();
        const bool takenOver =
            identifier == 3000 || (identifier >= 3101 && identifier <= 3107) || identifier == 3110;
        const QString content = takenOver ? fieldText(field, charset) : QString();
        switch (identifier) {
        case 3000:
            patient->ExternalID = content;
            break;
        case 3101:
            patient->LastName = content;
            break;
        case 3102:
            patient->FirstName = content;
            break;
        case 3103:
            patient->DateOfBirth = oledate::fromDate(dateOf(field));
            patient->HasDateOfBirth = true;
            break;
        case 3105:
            patient->AdditionalID = content;
            break;
        case 3106:
            splitZipCity(content, *patient);
            break;
        case 3107:
            patient->Street = content;
            break;
        case 3110:
            // 1 male, 2 female; an empty field says nothing. Anything else is
            // refused rather than guessed, so no patient is stored with the
            // wrong sex.
            if (content == QLatin1String("1") || content == QLatin1String("2"))
                patient->SexMale = content == QLatin1String("1");
            else if (!content.isEmpty())
                throw EGDTConversionException(
                    QStringLiteral("Das GDT-Feld 3110 (Geschlecht) enthält \"%1\"; erlaubt sind 1 "
                                   "(männlich) und 2 (weiblich).")
                        .arg(excerpt(field.content)));
            break;
        default:
            break; // the frame, insurance data and whatever else the practice sends
        }
    }
    return patient;
}

} // namespace lyr
