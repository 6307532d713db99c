#pragma once

#include "platform/LyrError.h"

#include <QString>

class QWidget;

namespace lyr {

class Configuration;
class Exam;
class Patient;

// A result file that could not be written; the message is German and ends
// with the system's reason.
LYR_DECLARE_ERROR(EResultFileError, LyrError);

// The file name the configuration gives the results of an exam type
// (audiogram, Fowler, fixed-frequency Bekesy, the speech tests); empty for
// types that are not exported.
QString resultFileName(const Configuration &configuration, int examType);

// Writes the result record (6310) of the exam for the patient into the export
// folder, with the check value in the name when so configured. Returns the
// path written; empty when the exam's class is not exported (nothing is
// written). Throws EResultFileError.
QString writeResultFile(const Configuration &configuration, Exam &exam, const Patient &patient);

// Called after an exam of a patient that practice software handed over has
// been stored: with GDTReturnResults set, the practice software gets the
// exam's result file at once. A failure to write is logged and shown; the
// exam stays stored. Returns the path written, or empty.
QString returnResultToPracticeSoftware(const Configuration &configuration, Exam &exam,
                                       const Patient &patient, QWidget *parent);

} // namespace lyr
