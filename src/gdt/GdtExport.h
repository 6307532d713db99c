#pragma once

#include "GdtRecord.h"

#include <QString>
#include <memory>
#include <optional>

namespace lyr {

class AudiogramExam;
class Exam;
class FixedBekesyExam;
class FowlerExam;
class Patient;
class SpeechExam;

// The patient record (6302): external number ("0" when there is none), names,
// date of birth, insurance number, ZIP code and city, street and sex. Texts
// are cut to the sizes the patient table stores.
GDTLines PatientToGDT(const Patient &patient);

// Result records (6310): the patient's lines, the exam header (creation date
// and time, exam type, examiner), the results and the closing 8799 line.
// The exam's results are read from the database when not yet loaded.
GDTLines AudiogramToGDT(AudiogramExam &exam, const Patient &patient);
GDTLines FowlerToGDT(FowlerExam &exam, const Patient &patient);
GDTLines FixedBekesyToGDT(FixedBekesyExam &exam, const Patient &patient);
GDTLines SpeechToGDT(SpeechExam &exam, const Patient &patient);

// The record for an exam of any class: audiogram, Fowler, fixed-frequency
// Bekesy and the four speech tests; nullopt for the others, which are not
// exported.
std::optional<GDTLines> ExamToGDT(Exam &exam, const Patient &patient);

// The exam's patient, read by the exam's PatientID from the exam's database.
std::unique_ptr<Patient> LoadExamPatient(const Exam &exam);

} // namespace lyr
