/*
 * Drives the workstation window, built from its default parts with no device attached, through its
 * print and GDT export paths, and checks what ends up on paper or on disk. Each test writes its
 * settings into the user store first, such as a stored print setup or configuration values, and
 * only then builds the window, which loads them. Print output goes to a PDF inside the test home
 * or to a private CUPS queue; the result is rasterised at kDpi and probed at millimetre positions,
 * or read back as text. MessageAnswerer and test::whenModal answer the modal dialogs the window
 * opens, so that each click returns. The last test covers the hearing-field-scaling patient file
 * on its own.
 */
#include "CupsScheduler.h"
#include "GuiTestUtil.h"
#include "PrintTestSupport.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "app/HearingFieldScaling.h"
#include "app/LyrMainForm.h"
#include "app/ResultExport.h"
#include "gdt/GdtExport.h"
#include "gdt/GdtFile.h"
#include "link/Audiometer.h"
#include "platform/SettingsStore.h"
#include "print/ExamPrinters.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "records/Patient.h"
#include "settings/Configuration.h"
#include "tone/AudiogramForm.h"
#include "tone/LyrAudiogramWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Configuration values live under this subkey, while the stored PrintSetup is written directly
// under kRegistryRoot, as the damaged-setup test shows.
const QString kConfigKey = kRegistryRoot + QStringLiteral("\\Configuration");
// PDFs are written and rasterised at this resolution, so test::mmPixel maps millimetres to the
// same pixels the printer computed.
constexpr int kDpi = 600;

// Closes every message box that opens with the given button and keeps its
// text; other modal windows are left alone.
class MessageAnswerer
{
public:
    // The timer starts in the constructor, so the answerer must exist before the click that opens
    // a box. It fires every 5 ms inside the box's own modal event loop, and that is what lets the
    // blocking click return.
    explicit MessageAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok)
        : m_button(button)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Only a QMessageBox that is the active modal widget is handled; for dialogs of any
            // other class the cast yields null and the tick does nothing.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The text is recorded before the click, so texts lists the boxes in the order they
            // appeared, one entry per box answered.
            texts << box->text();
            // Falls back to the box's first button when the requested standard button is absent,
            // for example when an Ok answerer meets a Yes/No question.
            QAbstractButton *b =
                box->button(m_button) ? box->button(m_button) : box->buttons().value(0);
            if (b)
                b->click();
        });
        m_timer.start(5);
    }
    // Read by the tests after the blocking click has returned.
    QStringList texts;

private:
    QMessageBox::StandardButton m_button;
    // Owned by the answerer, so polling stops when the answerer goes out of scope at the end of
    // the test.
    QTimer m_timer;
};

// The workstation with its real audiogram window, without a device.
class MainWindowPrint : public testing::Test
{
protected:
    // Puts GSettings on its in-memory backend, so the GUI reads and writes no desktop settings
    // during the test.
    void SetUp() override { qputenv("GSETTINGS_BACKEND", "memory"); }

    // Built on demand, after the test has written the settings the window reads at construction.
    // The test owns the window, so it is destroyed when the test ends.
    std::unique_ptr<LyrMainForm> window()
    {
        auto w = std::make_unique<LyrMainForm>(defaultWorkstationParts());
        w->show();
        return w;
    }
    // Measured results on the window's right diagram.
    static void measure(LyrMainForm &w)
    {
        // ASSERT_TRUE in this void helper only leaves measure; the calling test continues without
        // markers.
        auto *form = qobject_cast<AudiogramForm *>(w.testForm());
        ASSERT_TRUE(form);
        // Marker::create takes the level before the frequency. These calls add 40 dB at 1000 Hz
        // and 45 dB at 2000 Hz to diagram 0, and 60 dB at 1000 Hz to diagram 1.
        for (const auto &[f, l] : {std::pair{1000, 40}, std::pair{2000, 45}})
            form->diagram(0)->diagram().addMarker(Marker::create(0, l, f, 0, 1));
        form->diagram(1)->diagram().addMarker(Marker::create(1, 60, 1000, 0, 3));
    }
    // Stores one printer per type, in the given order; the printers fill page halves in that
    // order.
    static void storeSetup(std::initializer_list<int> types)
    {
        PrintSetup setup;
        for (int t : types)
            setup.append(createPrinter(t));
        printSetupStore::save(SettingsStore::userStore(), setup);
    }
    // Redirects the window's own QPrinter to a PDF at kDpi and returns the path. It must run after
    // window() and before the print click.
    QString pdfOutput(LyrMainForm &w, const QString &name)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        w.printer().setOutputFormat(QPrinter::PdfFormat);
        w.printer().setOutputFileName(path);
        w.printer().setResolution(kDpi);
        return path;
    }

    // A temporary home for each test; PDFs and export folders are created beneath it.
    test::TestHome home;
};

} // namespace

TEST_F(MainWindowPrint, ToolButtonPrintsTheStoredSetupAtItsMillimetres)
{
    // Three printers: page 1 takes the first two on its upper and lower halves, and page 2 takes
    // the third on its upper half, hence two pages.
    storeSetup({ptAudiogram, ptHiAudiogram, ptAudiogram});
    auto w = window();
    measure(*w);
    const QString pdf = pdfOutput(*w, QStringLiteral("selected.pdf"));
    // The click collects the measured results into an exam and prints before returning, so the PDF
    // can be read right away.
    w->findChild<QToolButton *>(QStringLiteral("tbtnPrint"))->click();
    ASSERT_EQ(test::pdfPageCount(pdf), 2);
    EXPECT_EQ(w->currentExams().count(), 1); // the results were collected first
    const QImage page = test::rasterPage(pdf, 1, kDpi);
    ASSERT_FALSE(page.isNull());
    // The printer's own margins are taken off once: the frames lie where
    // they lie on a page without margins.
    EXPECT_TRUE(test::isDark(page.pixel(test::mmPixel(8, 9, kDpi))));
    // (202, 15) is the frame's outer corner, so its last dark pixel lies one pixel up and to the
    // left.
    EXPECT_TRUE(test::isDark(page.pixel(test::mmPixel(202, 15, kDpi) - QPoint(1, 1))));
    // 16 + 138 is the patient frame's top-left on the lower half, 138 mm below its upper position.
    EXPECT_TRUE(test::isDark(page.pixel(test::mmPixel(8, 16 + 138, kDpi))));
    EXPECT_TRUE(test::pdfText(pdf, 1).contains(QStringLiteral("Hörpegel in dB")));
}

// With PrintSelectedExams at 0, the tool button ignores the stored setup and prints only the shown
// test, using the form's current switches.
TEST_F(MainWindowPrint, ToolButtonForTheShownTestUsesTheWindowsOptions)
{
    SettingsStore::userStore().setValue(kConfigKey, QStringLiteral("PrintSelectedExams"),
                                        RegistryValue::fromDword(0));
    auto w = window();
    measure(*w);
    auto *form = qobject_cast<AudiogramForm *>(w->testForm());
    // "Luftleitung" switched off in the visibility menu.
    for (QAction *item : form->pmMarkerVisibility()->actions()) {
        if (item->text() == QStringLiteral("Luftleitung"))
            item->trigger();
    }
    // The printer copies the form's visibility switches: index 0 is off, while 1 and 9 stay on.
    ExamPrinterPtr printer = form->createExamPrinter();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->printType(), ptAudiogram);
    EXPECT_FALSE(printer->visible(0));
    EXPECT_TRUE(printer->visible(1));
    EXPECT_TRUE(printer->visible(9));

    const QString pdf = pdfOutput(*w, QStringLiteral("shown.pdf"));
    w->findChild<QToolButton *>(QStringLiteral("tbtnPrint"))->click();
    // One printer gives one page with only its upper half used.
    ASSERT_EQ(test::pdfPageCount(pdf), 1);
    const QImage page = test::rasterPage(pdf, 1, kDpi);
    // The upper half with the site block, nothing on the lower; no air
    // conduction drawn.
    EXPECT_TRUE(test::isDark(page.pixel(test::mmPixel(8, 9, kDpi))));
    EXPECT_FALSE(test::darkNear(page, test::mmPixel(8, 16 + 138, kDpi), 3));
    // Right-ear plot area on the upper half. Not a single strongly red pixel may appear there, so
    // the switched-off markers were not drawn.
    const QRect right(test::mmPixel(23, 70, kDpi), test::mmPixel(93, 138, kDpi));
    EXPECT_EQ(
        test::countPixels(page, right,
                          [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90; }),
        0);
}

TEST_F(MainWindowPrint, NothingToPrintStartsNoJobAndSaysSo)
{
    // With nothing stored, the window's setup is empty. The click shows kPrintNothingSelected
    // exactly once and never opens the printer, so no PDF appears.
    auto w = window(); // a new installation: the stored setup is empty
    const QString pdf = pdfOutput(*w, QStringLiteral("nothing.pdf"));
    MessageAnswerer answer;
    w->findChild<QToolButton *>(QStringLiteral("tbtnPrint"))->click();
    EXPECT_EQ(answer.texts, QStringList{kPrintNothingSelected});
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(MainWindowPrint, AJobThatCannotStartIsReportedInGerman)
{
    storeSetup({ptAudiogram});
    auto w = window();
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    // The target lies in a folder that does not exist, so the job cannot begin; this is reported
    // in a single message box.
    w->printer().setOutputFileName(home.path() + QStringLiteral("/no such folder/x.pdf"));
    MessageAnswerer answer;
    w->findChild<QToolButton *>(QStringLiteral("tbtnPrint"))->click();
    EXPECT_EQ(answer.texts,
              QStringList{QStringLiteral("Der Druckauftrag kann nicht begonnen werden.")});
}

TEST_F(MainWindowPrint, DamagedStoredSetupsStartWithAnEmptySetupWithoutAQuestion)
{
    // Each value is stored as the PrintSetup before a fresh window is built. Every one must load
    // as an empty setup without opening a dialog.
    const QByteArray values[] = {QByteArray(2, '\0'), QByteArray(4, '\0'), QByteArray(1, '\x07'),
                                 QByteArray::fromHex("010000000dffff")};
    for (const QByteArray &value : values) {
        SettingsStore::userStore().setValue(kRegistryRoot, QStringLiteral("PrintSetup"),
                                            RegistryValue::fromBinary(value));
        auto w = window();
        // The value's hex is streamed into the failure message, so the failing case can be told
        // apart.
        EXPECT_EQ(w->printSetup().count(), 0) << value.toHex().constData();
        // No modal widget may be open after construction, meaning the window asked no question.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(MainWindowPrint, PrintMenuUsesTheDialogAndKeepsTheStoredSetupUnlessTakenOver)
{
    // Stored: a HiAudiogram printer above and an empty type below.
    storeSetup({ptHiAudiogram, ptEmpty});
    auto w = window();
    measure(*w);
    const QString pdf = pdfOutput(*w, QStringLiteral("menu.pdf"));

    // OK after choosing "Audiogramm" below: printed, the stored setup stays.
    test::whenModal([](QWidget *dialog) {
        auto *bottom = dialog->findChild<QComboBox *>(QStringLiteral("cmbBottomPrintType"));
        ASSERT_TRUE(bottom);
        bottom->setFocus();
        QTest::keyClick(bottom, Qt::Key_Down); // "Audiogramm"
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    w->action(QStringLiteral("miPrint"))->trigger();
    ASSERT_EQ(test::pdfPageCount(pdf), 1);
    // Both halves carry an audiogram headed "Rechtes Ohr", so the text appears twice.
    EXPECT_EQ(test::pdfText(pdf).count(QStringLiteral("Rechtes Ohr")), 2);
    PrintSetup stored;
    // OK alone prints with the edited choice but leaves the stored second printer as the empty
    // type.
    printSetupStore::load(SettingsStore::userStore(), stored);
    ASSERT_EQ(stored.count(), 2);
    EXPECT_EQ(stored.printer(1)->printType(), ptEmpty);

    // "Übernehmen" and then "Abbrechen": nothing printed, the stored setup
    // changed and saved.
    QFile::remove(pdf);
    test::whenModal([](QWidget *dialog) {
        auto *bottom = dialog->findChild<QComboBox *>(QStringLiteral("cmbBottomPrintType"));
        bottom->setFocus();
        QTest::keyClick(bottom, Qt::Key_Down);
        // Übernehmen saves the edited setup at once; the Cancel that follows still prints nothing.
        dialog->findChild<QPushButton *>(QStringLiteral("btnUseAsDefault"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    w->action(QStringLiteral("miPrint"))->trigger();
    EXPECT_FALSE(QFile::exists(pdf));
    printSetupStore::load(SettingsStore::userStore(), stored);
    ASSERT_EQ(stored.count(), 2);
    EXPECT_EQ(stored.printer(1)->printType(), ptAudiogram);
    // The window's in-memory setup changes too, so the next print uses the new lower half.
    EXPECT_EQ(w->printSetup().printer(1)->printType(), ptAudiogram);
}

TEST_F(MainWindowPrint, PrintsATwoPageJobThroughAPrivateCupsQueue)
{
    test::CupsScheduler cups;
    // An empty string means the private scheduler is running; otherwise the reason is passed to
    // GTEST_SKIP.
    const QString failure = cups.start();
    if (!failure.isEmpty())
        GTEST_SKIP() << failure.toStdString();
    storeSetup({ptAudiogram, ptAudiogram, ptHiAudiogram});
    auto w = window();
    measure(*w);
    // The output format stays native rather than PDF, so the job goes through the private CUPS
    // queue.
    w->printer().setPrinterName(cups.queueName());
    // libcups reads CUPS_SERVER once per process; ctest runs every test in a
    // process of its own.
    ASSERT_EQ(w->printer().outputFormat(), QPrinter::NativeFormat)
        << "the print system was asked before the private scheduler started";
    w->printer().setResolution(kDpi);
    w->findChild<QToolButton *>(QStringLiteral("tbtnPrint"))->click();
    // The scheduler processes the job on its own, so the test waits for its output before reading
    // it.
    ASSERT_TRUE(cups.waitForOutput());
    const QString out = cups.outputFile();
    // Setup audiogram, audiogram, HiAudiogram: page 1 has both halves, while page 2 has only its
    // upper half, so its lower patient frame is absent.
    ASSERT_EQ(test::pdfPageCount(out), 2);
    const QImage first = test::rasterPage(out, 1, kDpi);
    const QImage second = test::rasterPage(out, 2, kDpi);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(test::isDark(first.pixel(test::mmPixel(8, 9, kDpi))));
    EXPECT_TRUE(test::isDark(first.pixel(test::mmPixel(8, 16 + 138, kDpi))));
    EXPECT_TRUE(test::isDark(second.pixel(test::mmPixel(8, 9, kDpi))));
    EXPECT_FALSE(test::darkNear(second, test::mmPixel(8, 16 + 138, kDpi), 3));
    EXPECT_TRUE(test::pdfText(out, 1).contains(QStringLiteral("Untersuchung erstellt am:")));
}

TEST_F(MainWindowPrint, GdtButtonWritesTheShownResultsAndNothingForAnEmptyExam)
{
    // The folder's name contains a dot, which the tagged-name check at the end depends on.
    const QString folder = home.path() + QStringLiteral("/export.d/");
    QDir().mkpath(folder);
    SettingsStore &store = SettingsStore::userStore();
    store.setValue(kConfigKey, QStringLiteral("GDTExportPath"), RegistryValue::fromString(folder));
    auto w = window();

    MessageAnswerer answer;
    // A first export with no measured results: one message box, and no file at all in the folder,
    // hidden ones included.
    w->tbtnGDTExportClick();
    EXPECT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    measure(*w);
    w->tbtnGDTExportClick();
    // Without the tag, the export uses this fixed name inside the configured folder.
    const QString file = folder + QStringLiteral("audiogram.gdt");
    ASSERT_TRUE(QFile::exists(file));
    const GDTLines lines = gdt::readFile(file);
    // gdt::readFile returns the lines as byte arrays, so these checks compare exact bytes.
    EXPECT_EQ(lines.value(0), QByteArray("01380006310"));
    EXPECT_TRUE(lines.contains(QByteArray("0103000"
                                          "0")));
    EXPECT_TRUE(lines.contains(QByteArray("01087841")));
    // Characters 3 to 6 of a GDT line are the field identifier that follows the three-digit
    // length.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QByteArray &l) { return l.mid(3, 4) == "9500"; }));
    // Unlike printing in the first test, exporting does not add the results to currentExams.
    EXPECT_EQ(w->currentExams().count(), 0); // exported, not stored

    // With the tag, the check value goes into the file's name only (the
    // folder's name has a dot).
    w->configuration().GDTAddTagToFilename = true;
    w->tbtnGDTExportClick();
    // Only a tagged export matches this pattern, because the untagged file has no parentheses.
    const QStringList tagged =
        QDir(folder).entryList({QStringLiteral("audiogram(*).gdt")}, QDir::Files);
    ASSERT_EQ(tagged.size(), 1);
    QFile f(folder + tagged.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The expected name is computed from the written bytes, so the tag must come from the file's
    // content and be placed in the file name.
    EXPECT_EQ(tagged.first(), gdt::taggedFileName(QStringLiteral("audiogram.gdt"), text));
}

// Calls returnResultToPracticeSoftware directly, with a local Configuration and no parent widget.
// It returns the written path, or an empty string when nothing was written.
TEST_F(MainWindowPrint, StoredResultsGoBackToPracticeSoftwareWhenSwitchedOn)
{
    Configuration c;
    c.GDTExportPath = home.path() + QStringLiteral("/back/");
    QDir().mkpath(c.GDTExportPath);
    AudiogramExam exam;
    exam.setData(test::audiogramBlock({{0, 0, {1000, 40, 1, 0}}}));
    exam.Creation = 45000.25;
    Patient patient;
    patient.LastName = QStringLiteral("Köhler");
    patient.ExternalID = QStringLiteral("P-17");

    // With GDTReturnResults left at its default in a new Configuration, nothing is written.
    EXPECT_EQ(returnResultToPracticeSoftware(c, exam, patient, nullptr), QString());
    EXPECT_FALSE(QFile::exists(c.GDTExportPath + QStringLiteral("audiogram.gdt")));

    c.GDTReturnResults = true;
    const QString written = returnResultToPracticeSoftware(c, exam, patient, nullptr);
    EXPECT_EQ(written, c.GDTExportPath + QStringLiteral("audiogram.gdt"));
    // The file holds exactly the lines AudiogramToGDT builds for this exam and patient.
    EXPECT_EQ(gdt::readFile(written), AudiogramToGDT(exam, patient));

    // Types that are not exported write nothing; a folder that is gone is
    // shown, and nothing is thrown at the caller.
    DichoticExam dichotic;
    // A DichoticExam writes nothing and returns empty without a message box; no answerer exists
    // yet, so a box here would block.
    EXPECT_EQ(returnResultToPracticeSoftware(c, dichotic, patient, nullptr), QString());
    c.GDTExportPath = home.path() + QStringLiteral("/gone/");
    MessageAnswerer answer;
    // Writing into the missing folder fails. The function shows one message box and returns empty
    // instead of throwing.
    EXPECT_EQ(returnResultToPracticeSoftware(c, exam, patient, nullptr), QString());
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts.first().startsWith(
        QStringLiteral("Die GDT-Datei audiogram.gdt kann im Exportpfad")));
}

// patientFileLines builds eleven lines, and writePatientFile stores them in Windows-1252 with CRLF
// after each line, the last one included.
TEST(HearingFieldScalingFile, ElevenLinesInWindows1252)
{
    Patient p;
    p.FirstName = QStringLiteral("Jürgen");
    p.LastName = QStringLiteral("Weiß");
    p.HasDateOfBirth = true;
    p.DateOfBirth = 18324; // 1950-03-02
    p.Street = QStringLiteral("Hauptstr. 1");
    p.ZipCode = QStringLiteral("12345");
    p.City = QStringLiteral("Musterstadt");
    p.Insurance = QStringLiteral("AOK");
    p.AdditionalID = QStringLiteral("A123");
    test::TestHome home;
    const QString path = home.path() + QStringLiteral("/prog dir/whf.in");
    QDir().mkpath(home.path() + QStringLiteral("/prog dir"));
    // The file path is the given base path with ".in" appended.
    EXPECT_EQ(hearingFieldScaling::patientFilePath(home.path() + QStringLiteral("/prog dir/whf")),
              path);
    hearingFieldScaling::writePatientFile(
        path, hearingFieldScaling::patientFileLines(42, &p, QStringLiteral("Praxis Süd")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Umlauts and ß are single bytes in Windows-1252. The literal is split after \xfc so that the
    // following d is not read as another hex digit.
    EXPECT_EQ(f.readAll(), QByteArray("42\r\nJ\xfcrgen\r\nWei\xdf\r\n02.03.1950\r\nHauptstr. 1\r\n"
                                      "12345\r\nMusterstadt\r\nAOK\r\nPraxis S\xfc"
                                      "d\r\n\r\n\r\n"));
    // Without a patient, the number still comes first, both names become Unbekannt, and of the
    // rest only the site text is kept.
    EXPECT_EQ(hearingFieldScaling::patientFileLines(-1, nullptr, QStringLiteral("X")),
              (GDTLines{"-1", "Unbekannt", "Unbekannt", "", "", "", "", "", "X", "", ""}));
}
