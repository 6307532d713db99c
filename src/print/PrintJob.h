#pragma once

#include "platform/LyrError.h"
#include "print/ExamPrinter.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace lyr {

class Exam;
class ExamList;
class Patient;
class PrintSetup;

// The print job could not be started, continued or finished. The message says
// which, in German.
LYR_DECLARE_ERROR(EPrintError, LyrError);

inline const QString kPrintNothingSelected =
    QStringLiteral("Es sind keine Untersuchungen zum Drucken ausgewählt.");

// What the pages are printed from besides the setup.
struct PrintContext
{
    ExamLookup current;
    ExamLookup comparison;
    PrintSite site;
    // Bit 0: the lower half of a page gets a patient header too.
    int printOptions = 1;
    // The patient of a printed exam; null gives an empty header. Without a
    // function the exam's own database is asked (loadPatientOf).
    std::function<std::unique_ptr<Patient>(const Exam &exam)> patientOf;
};

// The patient an exam belongs to, read from the exam's database; null for an
// exam without patient, a patient that is no longer stored, or a database
// that cannot be read (logged).
std::unique_ptr<Patient> loadPatientOf(const Exam &exam);

// Indexes of the setup's entries that have something to print, in order.
std::vector<int> printableEntries(const PrintSetup &setup);

// Paints the pages of the setup with a painter already begun on the device:
// even entries on the upper half of their page with the site block and the
// patient header, odd entries on the lower half (0, 138 mm) with the patient
// header only when bit 0 of printOptions is set; every printed half gets the
// footer. A page is started only for entries that print, so an empty first
// page never comes out. Returns the number of pages painted (0: nothing).
int paintPrintSetup(QPainter &painter, QPagedPaintDevice &device, PrintSetup &setup,
                    const PrintContext &context);

// The whole job on a printer or PDF writer (A4 portrait set by the caller):
// begins the painter, paints, ends. Nothing printable starts no job and
// answers 0. Failures of begin, a new page or the end raise EPrintError.
int printPrintSetup(QPagedPaintDevice &device, PrintSetup &setup, const PrintContext &context);

// The same pages as a PDF file at 600 dots per inch, A4 portrait without
// margins, with a document title. Throws OSError when the file cannot be
// written; answers the number of pages (0: no file is written).
int writePrintSetupPdf(const QString &path, const QString &title, PrintSetup &setup,
                       const PrintContext &context);

// The job title: "Lyr KX40: <patient>".
QString printJobTitle(const QString &patientDisplayName);

} // namespace lyr
