/*
 * Turns a print setup into pages. printableEntries picks the entries whose printer has a print
 * type other than 0. paintPrintSetup places the even ones on the upper half and the odd ones on
 * the lower half of page index i / 2. printPrintSetup and writePrintSetupPdf wrap that walk in a
 * painter on a printer or a PDF writer. For each entry the printer gets the context's exams and
 * its patient is looked up; the header, footer and body are painted inside a saved painter state.
 */
#include "PrintJob.h"

#include "print/PrintSetup.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>

namespace lyr {

namespace {

// The lower half starts 138 mm down the paper; the page preview maps the same height of 138 mm for
// each half.
constexpr double kLowerHalfMm = 138;
constexpr int kPdfResolution = 600;

} // namespace

std::unique_ptr<Patient> loadPatientOf(const Exam &exam)
{
    if (exam.PatientID < 0)
        return nullptr;
    try {
        auto patient = std::make_unique<Patient>(exam.registry());
        patient->ID = exam.PatientID;
        patient->LastName = QString(); // stays null when no row is found
        patient->load();
        if (patient->LastName.isNull())
            return nullptr;
        return patient;
    } catch (const LyrError &error) {
        qWarning("Patient %d of the printed exam not read: %s", int(exam.PatientID), error.what());
        return nullptr;
    }
}

std::vector<int> printableEntries(const PrintSetup &setup)
{
    std::vector<int> entries;
    for (int i = 0; i < setup.count(); ++i) {
        const ExamPrinter *p = setup.printer(i);
        if (p && p->printType() != 0)
            entries.push_back(i);
    }
    return entries;
}

int paintPrintSetup(QPainter &painter, QPagedPaintDevice &device, PrintSetup &setup,
                    const PrintContext &context)
{
    int pages = 0;
    int lastPage = -1;
    for (int i : printableEntries(setup)) {
        ExamPrinter &printer = *setup.printer(i);
        // Entries 4 and 5 share page index 2, so a lower half whose upper half is empty still has
        // its page started.
        const int page = i / 2;
        // newPage is called only when moving on to a different page, never before the first
        // printed entry. A page with no printable entry is never started: entries 0 and 6 alone
        // give two pages, not four.
        if (lastPage >= 0 && page != lastPage && !device.newPage())
            throw EPrintError(QStringLiteral("Die nächste Seite kann nicht begonnen werden."));
        if (page != lastPage)
            ++pages;
        lastPage = page;

        printer.setExams(context.current, context.comparison);
        printer.preparePage(device);
        std::unique_ptr<Patient> patient;
        // Without an exam the patient stays null, and the header comes out empty.
        if (const Exam *exam = printer.exam())
            patient = context.patientOf ? context.patientOf(*exam) : loadPatientOf(*exam);
        painter.save();
        // An odd entry has its origin moved 138 mm down, and the site block is never printed
        // there.
        if (i % 2 == 1) {
            printer.setOrigin(0, kLowerHalfMm);
            if (context.printOptions & 1)
                printer.printPatientHeader(painter, patient.get());
        } else {
            printer.setOrigin(0, 0);
            printer.printOwnerInfo(painter, context.site);
            printer.printPatientHeader(painter, patient.get());
        }
        printer.printExamFooter(painter);
        printer.printBody(painter);
        painter.restore();
    }
    return pages;
}

int printPrintSetup(QPagedPaintDevice &device, PrintSetup &setup, const PrintContext &context)
{
    // This is checked before begin, so a setup with nothing printable opens no print job at all.
    if (printableEntries(setup).empty())
        return 0;
    QPainter painter;
    if (!painter.begin(&device))
        throw EPrintError(QStringLiteral("Der Druckauftrag kann nicht begonnen werden."));
    // A failure inside still closes the job, so the printer is not left waiting.
    auto closeJob = qScopeGuard([&] { painter.end(); });
    const int pages = paintPrintSetup(painter, device, setup, context);
    // On success the guard is dismissed, so end is called once only and its result can be checked.
    closeJob.dismiss();
    if (!painter.end())
        throw EPrintError(QStringLiteral("Der Druckauftrag kann nicht abgeschlossen werden."));
    return pages;
}

int writePrintSetupPdf(const QString &path, const QString &title, PrintSetup &setup,
                       const PrintContext &context)
{
    if (printableEntries(setup).empty())
        return 0;
    {
        // The PDF writer reports no errors of its own: find out first whether
        // the file can be written at all.
        QFile probe(path);
        // Opening with WriteOnly creates or truncates the file; the probe closes it at the end of
        // this block, before the writer opens the same path.
        if (!probe.open(QIODevice::WriteOnly))
            throw OSError(QStringLiteral("%1: %2").arg(path, probe.errorString()), 0);
    }
    QPdfWriter writer(path);
    writer.setResolution(kPdfResolution);
    // Without margins the printable area is the whole A4 sheet, so the painter's origin is the
    // paper's corner.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Lyr"));
    return printPrintSetup(writer, setup, context);
}

QString printJobTitle(const QString &patientDisplayName)
{
    return QStringLiteral("Lyr KX40: %1").arg(patientDisplayName);
}

} // namespace lyr
