// The main window's output commands: printing the current patient's exams,
// the GDT export button and the hand-over of the audiometer to the
// hearing-field-scaling program.
#include "ErrorDisplay.h"
#include "HearingFieldScaling.h"
#include "LyrMainForm.h"
#include "ResultExport.h"
#include "link/Audiometer.h"
#include "platform/MessageFormat.h"
#include "platform/SettingsStore.h"
#include "platform/ui/MessageDialog.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "print/PrintSetupForm.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "records/Patient.h"
#include "settings/Configuration.h"
#include "settings/LyrFunctions.h"
#include "speech/CDIndexLoader.h"

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

namespace lyr {

namespace {

const QString kInsertCD = QStringLiteral("Bite legen sie für diesen Test die CD\r\n%s ein");
const QString kNoResults = QStringLiteral(
    "Die aktuelle Untersuchung enthält keine Ergebnisse; es wurde keine GDT-Datei geschrieben.");
const QString kNoProgram = QStringLiteral(
    "Für die Hörfeldskalierung ist kein ausführbares Programm eingerichtet:\r\n\"%s\"\r\n"
    "Bitte wählen Sie es in der Konfiguration aus.");
const QString kProgramNotStarted =
    QStringLiteral("Das Programm \"%s\" konnte nicht gestartet werden.");

// A message in the workstation's caption with German buttons; answers the
// button pressed.
QMessageBox::StandardButton message(QWidget *parent, MessageType type, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    Message m;
    m.type = type;
    m.text = text;
    m.buttons = buttons;
    m.caption = kApplicationTitle;
    return showMessage(parent, m);
}

// The printer with the choice of the print setup dialog's "Drucker Setup...":
// the system's default printer until then.
std::unique_ptr<QPrinter> newPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    return printer;
}

} // namespace

void LyrMainForm::connectOutputCommands()
{
    m_printSetup = std::make_unique<PrintSetup>();
    loadPrintSetup();

    QAction *print = action(QStringLiteral("miPrint"));
    print->setEnabled(true);
    connect(print, &QAction::triggered, this, [this] { guarded(this, [&] { miPrintClick(); }); });
    m_tbtnPrint->setEnabled(true);
    connect(m_tbtnPrint, &QToolButton::clicked, this,
            [this] { guarded(this, [&] { tbtnPrintClick(); }); });
    // Enabled once a patient is loaded.
    if (auto *gdt = findChild<QToolButton *>(QStringLiteral("tbtnGDTExport")))
        connect(gdt, &QToolButton::clicked, this,
                [this] { guarded(this, [&] { tbtnGDTExportClick(); }); });
    QAction *external = action(QStringLiteral("miExternal"));
    external->setEnabled(true);
    connect(external, &QAction::triggered, this,
            [this] { guarded(this, [&] { miExternalClick(); }); });
}

QPrinter &LyrMainForm::printer()
{
    // Made on first use: asking the print system for its printers may take a
    // moment, which the start of the workstation does not wait for.
    if (!m_printer)
        m_printer = newPrinter();
    return *m_printer;
}

// --- printing ------------------------------------------------------------------------

void LyrMainForm::loadPrintSetup()
{
    printSetupStore::load(m_store, *m_printSetup);
}

void LyrMainForm::savePrintSetup()
{
    printSetupStore::save(m_store, *m_printSetup);
}

void LyrMainForm::miPrintClick()
{
    if (m_testForm)
        collectExam();
    uint32_t examTypes = 0;
    for (int i = 0; i < m_currentExams->count(); ++i) {
        const int type = m_currentExams->at(i)->ExamType;
        if (type >= 0 && type <= 12)
            examTypes |= 1u << type;
    }
    PrintSetup copy;
    m_printSetup->copyTo(copy);
    const auto save = qScopeGuard([this] { savePrintSetup(); });
    if (executePrintSetup(examTypes, copy, *m_printSetup, &printer(), this) == QDialog::Accepted)
        printExams(copy);
}

void LyrMainForm::tbtnPrintClick()
{
    if (m_configuration->PrintSelectedExams) {
        printExams(*m_printSetup);
        return;
    }
    PrintSetup only;
    if (m_testForm) {
        if (ExamPrinterPtr printer = m_testForm->createExamPrinter())
            only.append(std::unique_ptr<ExamPrinter>(printer.release()));
    }
    printExams(only);
}

int LyrMainForm::printExams(PrintSetup &setup)
{
    if (m_testForm)
        collectExam();
    PrintContext context;
    context.current = examsOf(m_currentExams.get());
    context.comparison = examsOf(m_comparisonExams.get());
    context.site = {m_ownerInfo.name1, {m_ownerInfo.name2, m_ownerInfo.street, m_ownerInfo.city}};
    context.printOptions = m_printOptions;
    if (printableEntries(setup).empty()) {
        // No job, so no blank sheet comes out.
        message(this, MessageType::Information, kPrintNothingSelected);
        return 0;
    }
    QPrinter &device = printer();
    // The print system's default paper may be Letter, which cuts the lower half.
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setDocName(printJobTitle(m_patientDisplayName));
    return printPrintSetup(device, setup, context);
}

// --- GDT export -----------------------------------------------------------------------

void LyrMainForm::tbtnGDTExportClick()
{
    if (!m_testForm)
        return;
    std::unique_ptr<Exam> exam = shownExam();
    if (!exam)
        return;
    // Results measured before the patient was named belong to the patient now.
    exam->setPatientID(m_currentPatient);
    if (exam->isEmpty()) {
        message(this, MessageType::Information, kNoResults);
        return;
    }
    if (resultFileName(*m_configuration, exam->ExamType).isEmpty())
        return; // the dichotic and adaptive tests write nothing
    Patient patient(m_database ? &m_database->registry() : nullptr);
    patient.ID = m_currentPatient;
    if (m_currentPatient >= 0)
        patient.load();
    writeResultFile(*m_configuration, *exam, patient);
}

// --- hearing-field scaling ---------------------------------------------------------------

void LyrMainForm::miExternalClick()
{
    const QString program = m_configuration->ExternalPath;
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) {
        message(this, MessageType::Error, formatMessage(kNoProgram, {program}));
        return;
    }

    // Everything that can fail before the device is touched.
    std::unique_ptr<Patient> patient;
    if (m_currentPatient >= 0) {
        patient = std::make_unique<Patient>(m_database ? &m_database->registry() : nullptr);
        patient->ID = m_currentPatient;
        patient->load();
    }
    hearingFieldScaling::writePatientFile(
        hearingFieldScaling::patientFilePath(program),
        hearingFieldScaling::patientFileLines(m_currentPatient, patient.get(), m_ownerInfo.name1));

    hearingFieldScaling::DeviceSetup setup;
    setup.useCDDigital = m_configuration->UseCDDigital;
    std::unique_ptr<CDData> index;
    try {
        index = GetCDIndex(QStringLiteral("CD_WUERZBURG"));
    } catch (const LyrError &error) {
        qWarning("Hearing-field scaling without its CD index: %s", error.what());
    }
    if (index) {
        setup.inputLevels = {index->rightInputLevel, index->leftInputLevel};
        const std::unique_ptr<CdAudioDevice> drive = CdAudioDevice::createConfigured();
        while (!drive || GetCDIdentity(*drive) != index->identity) {
            if (message(this, MessageType::Warning, formatMessage(kInsertCD, {index->title}),
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                break;
        }
    }

    // The test window stops presenting before the link rests, so nothing it
    // queues meanwhile goes out in a burst afterwards.
    if (m_testForm)
        m_testForm->formDeactivate(this);
    const bool wasMinimized = isMinimized();
    showMinimized();
    const auto comeBack = qScopeGuard([this, wasMinimized] {
        if (!wasMinimized) {
            showNormal();
            raise();
            activateWindow();
        }
    });
    const int result = hearingFieldScaling::runWithDevice(
        *m_audiometer, setup, [&] { return RunProgramAndWait(info.absoluteFilePath()); });
    if (result == -1)
        message(this, MessageType::Error, formatMessage(kProgramNotStarted, {program}));
}

} // namespace lyr
