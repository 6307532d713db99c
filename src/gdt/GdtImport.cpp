#include "GdtImport.h"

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

// The length digits count the line with its CR LF, so they equal the length of
// the line as read + 2. Digits that are no number at all are a wrong length as
// well: the line cannot be trusted either way.
Field checkAndSplit(const QByteArray &line)
{
    if (line.size() < 7 || !allDigits(line.left(3)) || line.left(3).toInt() != line.size() + 2)
        throw EGDTConversionException(QStringLiteral("Incorrect Length: %1").arg(text(line)));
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
        QStringLiteral("Invalid Date: %1, %2").arg(text(field.identifier), text(c)));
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

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const Field field = checkAndSplit(lines.at(i));
        if (!allDigits(field.identifier)) {
            throw EGDTConversionException(QStringLiteral("Invalid Tag: %1, %2")
                                              .arg(text(field.identifier), text(field.content)));
        }
        const QString content = text(field.content);
        switch (field.identifier.toInt()) {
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
            patient->SexMale = content == QLatin1String("1");
            break;
        default:
            break; // the frame, insurance data and whatever else the practice sends
        }
    }
    return patient;
}

} // namespace lyr
