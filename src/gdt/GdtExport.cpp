/*
 * Builds GDT records from patients and exams. The patient record holds only the patient lines. A
 * result record puts the exam's creation date and time, type and examiner together with the result
 * lines of its kind between identifiers 8780 and 8799. ExamToGDT picks the kind by the exam's
 * dynamic type. LoadExamPatient reads the exam's patient from the exam's own registry.
 */
#include "GdtExport.h"

#include "GdtResultLines.h"
#include "platform/OleDate.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QDateTime>

namespace lyr {

namespace {

// Sizes of the text fields of the patient and exam tables. A longer text (from
// a chip card or another program) is cut as storing it would.
constexpr int kLastNameSize = 30;
constexpr int kFirstNameSize = 20;
constexpr int kStreetSize = 30;
constexpr int kZipCodeSize = 5;
constexpr int kCitySize = 24;
constexpr int kAdditionalIdSize = 20;
constexpr int kExternalIdSize = 20;
constexpr int kExaminerSize = 30;

void addPatientLines(gdt::GdtRecordBuilder &b, const Patient &p)
{
    const QString external = p.ExternalID.left(kExternalIdSize);
    // An external ID that is empty after cutting is written as 0, so field 3000 is never blank.
    b.addField(3000, external.isEmpty() ? QStringLiteral("0") : external);
    b.addField(3101, p.LastName.left(kLastNameSize));
    b.addField(3102, p.FirstName.left(kFirstNameSize));
    if (p.HasDateOfBirth) {
        const QDate d = oledate::toDate(p.DateOfBirth);
        // Day, month and year padded with zeros, with no separators: day 5 of month 3 of 1970
        // gives 05031970.
        b.addField(3103, QString::asprintf("%02d%02d%04d", d.day(), d.month(), d.year()));
    }
    b.addField(3105, p.AdditionalID.left(kAdditionalIdSize));
    // A patient without ZIP code and city gets no line rather than a lone blank.
    const QString zip = p.ZipCode.left(kZipCodeSize);
    const QString city = p.City.left(kCitySize);
    if (!zip.isEmpty() || !city.isEmpty())
        b.addField(3106, zip + QLatin1Char(' ') + city);
    b.addField(3107, p.Street.left(kStreetSize));
    // Any patient not marked male is written as 2.
    b.addField(3110, p.SexMale ? QStringLiteral("1") : QStringLiteral("2"));
}

GDTLines resultRecord(const Exam &exam, const Patient &patient, const GDTLines &results)
{
    gdt::GdtRecordBuilder b;
    addPatientLines(b, patient);
    const QDateTime created = oledate::toDateTime(exam.Creation);
    const QDate day = created.date();
    const QTime time = created.time();
    b.addIdentifier(8780);
    b.addField(8781, QString::asprintf("%02d.%02d.%04d", day.day(), day.month(), day.year()));
    // Seconds are dropped: a creation at 9:05:42 gives 09:05.
    b.addField(8782, QString::asprintf("%02d:%02d", time.hour(), time.minute()));
    b.addField(8783, QStringLiteral("1"));
    b.addField(8784, QString::number(exam.ExamType));
    b.addField(8790, exam.Examiner.left(kExaminerSize));
    b.append(results);
    b.addIdentifier(8799);
    // The result lines come after the exam fields and before the closing identifier, in the order
    // the kind's function gave them.
    return b.finish(gdt::kRecordResults);
}

} // namespace

GDTLines PatientToGDT(const Patient &patient)
{
    gdt::GdtRecordBuilder b;
    addPatientLines(b, patient);
    return b.finish(gdt::kRecordPatient);
}

GDTLines AudiogramToGDT(AudiogramExam &exam, const Patient &patient)
{
    return resultRecord(exam, patient, gdt::audiogramResultLines(exam.getData()));
}

GDTLines FowlerToGDT(FowlerExam &exam, const Patient &patient)
{
    return resultRecord(exam, patient, gdt::fowlerResultLines(exam.getData()));
}

GDTLines FixedBekesyToGDT(FixedBekesyExam &exam, const Patient &patient)
{
    return resultRecord(exam, patient, gdt::fixedBekesyResultLines(exam.getData()));
}

GDTLines SpeechToGDT(SpeechExam &exam, const Patient &patient)
{
    return resultRecord(exam, patient, gdt::speechResultLines(exam.ExamType, exam.getData()));
}

std::optional<GDTLines> ExamToGDT(Exam &exam, const Patient &patient)
{
    if (auto *e = dynamic_cast<AudiogramExam *>(&exam))
        return AudiogramToGDT(*e, patient);
    if (auto *e = dynamic_cast<FowlerExam *>(&exam))
        return FowlerToGDT(*e, patient);
    if (auto *e = dynamic_cast<FixedBekesyExam *>(&exam))
        return FixedBekesyToGDT(*e, patient);
    if (auto *e = dynamic_cast<SpeechExam *>(&exam))
        return SpeechToGDT(*e, patient);
    // Any other exam kind gives no record, and the caller decides what follows.
    return std::nullopt;
}

std::unique_ptr<Patient> LoadExamPatient(const Exam &exam)
{
    // The patient takes the exam's registry and its patient ID before load() fills in the rest.
    auto patient = std::make_unique<Patient>(exam.registry());
    patient->ID = exam.PatientID;
    patient->load();
    return patient;
}

} // namespace lyr
