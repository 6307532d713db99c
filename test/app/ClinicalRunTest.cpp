// Clinical runs through the whole workstation: the simulated audiometer with
// a patient file in the booth, the patient registered through the main
// window, each test measured in its window by input events only, the results
// stored through the bookkeeping on SQLite and PostgreSQL, reopened, drawn,
// printed and exported.

#include "AudiogramExaminer.h"
#include "DbTestSupport.h"
#include "EventWait.h"
#include "GuiTestUtil.h"
#include "PrintTestSupport.h"
#include "ShortDisc.h"
#include "SpeechScore.h"
#include "SimProcess.h"
#include "ToneTestSchemes.h"
#include "app/LyrMainForm.h"
#include "link/Audiometer.h"
#include "gdt/GdtFile.h"
#include "link/CommandQueue.h"
#include "platform/SettingsStore.h"
#include "records/ExamList.h"
#include "records/RecordDrag.h"
#include "records/RecordLocks.h"
#include "settings/Configuration.h"
#include "speech/CDIndexFormat.h"
#include "platform/cdaudio/SharedCdAudioDevice.h"
#include "speech/CDIndexLoader.h"
#include "speech/SpeechHotkeys.h"
#include "speech/SpeechResults.h"
#include "speech/ui/CDIndexControl.h"
#include "speech/ui/CDIndexForm.h"
#include "speech/ui/SpeechAudiogramWidget.h"
#include "speech/ui/SpeechForm.h"
#include "tone/AudiogramForm.h"
#include "tone/FixedBekesyDiagramWidget.h"
#include "tone/FixedBekesyForm.h"
#include "tone/FowlerDiagramWidget.h"
#include "tone/FowlerForm.h"
#include "tone/LyrStaticFixedBekesyDiagram.h"
#include "tone/AudiogramSettings.h"
#include "tone/LyrAudiogramWidget.h"
#include "tone/LyrStaticAudiogram.h"
#include "tone/SignalScheme.h"
#include "tone/SignalSchemeRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace lyr {
namespace {

using test::AudiogramExaminer;
using test::fiftyPercentPoint;
using test::numbers;
using test::waitUntil;

const QString kConfigKey = kRegistryRoot + QStringLiteral("\\Configuration");

class ClinicalRun : public test::EngineTest
{
protected:
    void SetUp() override
    {
        if (test::toolPath("LYR_SIM").isEmpty())
            GTEST_SKIP() << "LYR_SIM is not set: the simulated audiometer is not built";
        test::EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qputenv("GSETTINGS_BACKEND", "memory");
        db = open(QStringLiteral("Jörg Müller"));
        other = open(QStringLiteral("Anna Schmidt"));
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            window.reset();
        }
    }

    // The booth: lyr-sim --fast with the patient, and the workstation's
    // settings for it (every transducer, 5 dB steps, no edit limit today).
    void startDevice(const QByteArray &patientJson)
    {
        QFile patient(m_home.path() + QStringLiteral("/patient.json"));
        ASSERT_TRUE(patient.open(QIODevice::WriteOnly));
        patient.write(patientJson);
        patient.close();
        ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"),
                               patient.fileName()}));
        Configuration c;
        c.load();
        c.SerialPortName = sim.portPath();
        c.EquippedPhones = 0x03FE;
        c.SignalLevelStep = 5;
        c.MaskingLevelStep = 5;
        c.UpdatePeriod = 2; // "1 Tag"
        c.OldExamForComparison = false;
        c.save();
        SettingsStore::userStore().setValue(kConfigKey, QStringLiteral("NoAudiometer"),
                                            RegistryValue::fromDword(0));
    }

    // The workstation as the program starts it, on the device and the database.
    void openWorkstation()
    {
        const int starts = int(sim.log(QStringLiteral("start")).size());
        window = std::make_unique<LyrMainForm>();
        window->setDatabase(db.get());
        window->resize(1000, 750);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start"), starts + 1));
        settle();
    }

    // The window system gives the activation back to the main window when a
    // dialog closes; the offscreen platform does not.
    void reactivate()
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    static void settle()
    {
        ASSERT_TRUE(waitUntil([] { return CommandQueue::instance().count() == 0; }));
        QTest::qWait(20);
    }

    // A menu item chosen with the mouse: its menu opened on the menu bar,
    // the item clicked in the menu.
    void choose(const QString &itemName)
    {
        QAction *item = window->action(itemName);
        ASSERT_TRUE(item && item->isEnabled()) << qPrintable(itemName);
        QMenuBar *bar = window->menuBar();
        for (QAction *top : bar->actions()) {
            QMenu *menu = top->menu();
            if (!menu || !menu->actions().contains(item))
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
            ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 3000));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 3000));
            return;
        }
        FAIL() << "no menu holds " << qPrintable(itemName);
    }

    // "Probanden erfassen...": the entry dialog typed into and confirmed;
    // the patient becomes current.
    int registerPatient(const QString &lastName, const QString &firstName)
    {
        bool entered = false;
        test::whenModal([&](QWidget *modal) {
            ASSERT_EQ(modal->objectName(), QStringLiteral("PatientEntryForm"));
            for (auto [field, text] : {std::pair{QStringLiteral("edtLastName"), lastName},
                                       std::pair{QStringLiteral("edtFirstName"), firstName}}) {
                auto *edit = modal->findChild<QLineEdit *>(field);
                QTest::mouseClick(edit, Qt::LeftButton);
                test::typeText(edit, text);
            }
            auto *ok = modal->findChild<QPushButton *>(QStringLiteral("btnOK"));
            QTest::mouseClick(ok, Qt::LeftButton);
            entered = true;
        });
        choose(QStringLiteral("miNewPatient"));
        EXPECT_TRUE(entered);
        reactivate();
        EXPECT_NE(window->currentPatient(), -1);
        EXPECT_EQ(window->statusPanel(0)->text(), lastName + QStringLiteral(", ") + firstName);
        return window->currentPatient();
    }

    // The exams stored for the patient, as another workstation reads them.
    QList<int> storedExams(int patient, int examType)
    {
        QList<int> ids;
        other->connection().select(
            QStringLiteral("SELECT \"EXAM ID\" FROM \"Exam\" WHERE \"PATIENT ID\" = ? AND "
                           "\"EXAM TYPE\" = ? ORDER BY \"EXAM ID\""),
            {patient, examType}, [&](const RowReader &r) {
                ids << r.toInt(0);
                return true;
            });
        return ids;
    }
    template <class ExamClass> std::unique_ptr<ExamClass> storedExam(int id)
    {
        auto exam = std::make_unique<ExamClass>(&other->registry());
        exam->ID = id;
        exam->load();
        return exam;
    }

    test::SimProcess sim;
    std::unique_ptr<Database> db;
    std::unique_ptr<Database> other;
    std::unique_ptr<LyrMainForm> window;
    test::RetryAnswerer retries;
};

// --- the audiogram --------------------------------------------------------------------------

// The right ear hears well; the left has a cochlear loss of 60 to 70 dB. The
// HDA 200 loses 50 dB through the skull, so the left ear's unmasked curve is
// the shadow of the right cochlea, 60 dB; masked it is the ear's own.
const char *const kAudiogramPatient = R"({
    "name": "one-sided cochlear loss",
    "right": {"air": {"500": 10, "1000": 10, "2000": 15},
              "bone": {"500": 10, "1000": 10, "2000": 15}},
    "left": {"air": {"500": 70, "1000": 70, "2000": 75},
             "bone": {"500": 70, "1000": 70, "2000": 75}},
    "interauralAttenuation": {"supraAural": 40, "circumaural": 50, "insert": 60, "bone": 0},
    "reactionTimeMs": 20
})";

AudiogramSignalScheme audiogramScheme(Transducer signal)
{
    AudiogramSignalScheme s;
    s.signalPhone = signal;
    s.signalType = stSine;
    s.maskingPhone = tdAC2;
    s.maskingSignalType = stNarrowBand14;
    s.signalMode = uint8_t(SignalMode::Manual);
    s.maskingMode = uint8_t(MaskingMode::None);
    return s;
}

// Air (Ctrl+1) and bone (Ctrl+2) with manual presentation; F9 no masking,
// F12 calculated masking; automatic cut-off above 80 dB.
void storeAudiogramSetup()
{
    const AudiogramSignalSchemeRegistry registry;
    const std::pair<QString, Transducer> schemes[] = {{QStringLiteral("Luft"), tdAC2},
                                                      {QStringLiteral("Knochen"), tdBCMastoid}};
    for (int i = 0; i < 2; ++i) {
        registry.writeScheme(schemes[i].first, audiogramScheme(schemes[i].second));
        registry.writeShortcut(schemes[i].first,
                               QKeySequence(QKeyCombination(Qt::ControlModifier,
                                                            Qt::Key(Qt::Key_1 + i))));
    }
    registry.writeCurrentName(QStringLiteral("Luft"));
    AudiogramSettings settings;
    settings.MaxAutomaticLevel = 80;
    settings.UnheardMaskingVisible = true;
    settings.NoMaskingShortCut = 0x78;         // F9
    settings.CalculatedMaskingShortCut = 0x7B; // F12
    Registry store;
    writeAudiogramSettings(store, settings);
}

struct Threshold
{
    int side;
    int list; // 0/1 air unmasked/masked, 2/3 bone unmasked/masked
    int kind;
    int frequency;
    double truth;
};

const Marker *markerAt(const LyrStaticAudiogram &ear, int list, int frequency)
{
    return ear.markers().list(list).find(frequency);
}

TEST_P(ClinicalRun, AMaskedAudiogramIsMeasuredStoredOnceAndReopened)
{
    storeAudiogramSetup();
    startDevice(kAudiogramPatient);
    openWorkstation();
    const int patient = registerPatient(QStringLiteral("Hörmann"), QStringLiteral("Ida"));
    auto *form = qobject_cast<AudiogramForm *>(window->testForm());
    ASSERT_NE(form, nullptr);
    AudiogramExaminer examiner(form);
    const auto phase = [&](int scheme, int maskingKey) {
        examiner.rest();
        examiner.key(Qt::Key_0 + scheme, Qt::ControlModifier);
        examiner.key(maskingKey);
        settle();
        // The keys reached the window through the workstation's routing.
        EXPECT_EQ(form->diagram(1)->audiogram().maskingMode(),
                  maskingKey == Qt::Key_F12 ? MaskingMode::Calculated : MaskingMode::None);
        EXPECT_EQ(window->audiometer()->transducer(0), scheme == 1 ? tdAC2 : tdBCMastoid);
    };
    std::map<std::pair<int, int>, std::optional<int>> found; // (list of side, frequency)
    const auto measure = [&](int side, int list, int frequency) {
        found[{2 * list + side, frequency}] = examiner.measure(side, frequency);
    };
    phase(1, Qt::Key_F9);
    for (int f : {500, 2000})
        measure(0, 0, f);
    phase(2, Qt::Key_F9);
    for (int f : {500, 2000})
        measure(0, 2, f);
    phase(1, Qt::Key_F9);
    for (int f : {500, 2000})
        measure(1, 0, f); // the shadow
    phase(1, Qt::Key_F12);
    for (int f : {500, 2000})
        measure(1, 1, f);
    examiner.rest();

    choose(QStringLiteral("miExplicitSave"));
    QList<int> exams = storedExams(patient, etAudiogram);
    ASSERT_EQ(exams.size(), 1);
    const int examId = exams.front();
    EXPECT_EQ(form->examNumber(), examId);
    EXPECT_EQ(db->locks().holdCount(kExamTableId, examId), 1);

    // One more threshold within the edit period updates the same record.
    phase(1, Qt::Key_F9);
    measure(0, 0, 1000);
    examiner.rest();
    choose(QStringLiteral("miExplicitSave"));
    EXPECT_EQ(storedExams(patient, etAudiogram), QList<int>{examId});

    // Closed (the results are stored without a question: the patient is
    // known), then reopened in a new run from the explorer's drop.
    window->close();
    window.reset();
    openWorkstation();
    window->dropRecord({RecordDrag::Kind::Exam, examId, etAudiogram});
    EXPECT_EQ(window->currentPatient(), patient);
    form = qobject_cast<AudiogramForm *>(window->testForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->examNumber(), examId);

    const QByteArray block = storedExam<AudiogramExam>(examId)->getData();
    LyrStaticAudiogram storedEar[2] = {LyrStaticAudiogram(0), LyrStaticAudiogram(1)};
    for (LyrStaticAudiogram &ear : storedEar)
        ear.loadExamBlock(block);
    const Threshold expected[] = {
        {0, 0, 1, 500, 10},  {0, 0, 1, 1000, 10}, {0, 0, 1, 2000, 15}, // right air
        {0, 2, 3, 500, 10},  {0, 2, 3, 2000, 15},                      // right bone
        {1, 0, 1, 500, 60},  {1, 0, 1, 2000, 65}, // left air, heard by the right cochlea
        {1, 1, 2, 500, 70},  {1, 1, 2, 2000, 75}, // left air masked: its own threshold
    };
    for (const Threshold &t : expected) {
        SCOPED_TRACE(testing::Message()
                     << "side " << t.side << " list " << t.list << " " << t.frequency << " Hz");
        const std::optional<int> measured = found[{2 * t.list + t.side, t.frequency}];
        ASSERT_TRUE(measured.has_value());
        const Marker *m = markerAt(storedEar[t.side], t.list, t.frequency);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, t.kind);
        EXPECT_EQ(m->level, *measured);
        EXPECT_LE(std::abs(m->level - t.truth), 5.0);
        // The reopened window shows the same.
        const Marker *shown =
            form->diagram(t.side)->audiogram().markers().list(t.list).find(t.frequency);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->level, m->level);
        EXPECT_EQ(shown->kind, m->kind);
    }
    // Beside each masked threshold the right ear keeps the masking level used.
    for (int f : {500, 2000}) {
        const Marker *masking = markerAt(storedEar[0], 4, f);
        ASSERT_NE(masking, nullptr) << f;
        EXPECT_EQ(masking->kind, 14);
        // Calculated: the masked level less 30 dB (the right ear's air and
        // bone thresholds are alike).
        EXPECT_EQ(masking->level, markerAt(storedEar[1], 1, f)->level - 30);
    }
    EXPECT_EQ(markerAt(storedEar[1], 2, 500), nullptr); // no left bone measured
    std::printf("%d presentations\n", examiner.presentations());
}

// --- Fowler and Bekesy -----------------------------------------------------------------------

// A normal right ear and a 50 dB cochlear loss on the left at 1 kHz, which
// the HDA 200 cannot carry across the skull.
const char *const kToneTestPatient = R"({
    "name": "recruiting left",
    "right": {"air": {"1000": 10}},
    "left": {"air": {"1000": 50}},
    "interauralAttenuation": {"supraAural": 40, "circumaural": 60, "insert": 60, "bone": 0},
    "reactionTimeMs": 100,
    "loudness": {"recruitment": true, "completeAtDb": 100, "jndDb": 2}
})";

TEST_P(ClinicalRun, FowlerAndBekesyAreStoredWithTheAudiogramAndReloadedAlike)
{
    storeAudiogramSetup();
    test::storeToneTestSchemes();
    startDevice(kToneTestPatient);
    openWorkstation();
    const int patient = registerPatient(QStringLiteral("Lautheit"), QStringLiteral("Lea"));

    // The thresholds the Fowler test starts from, measured first.
    {
        auto *audiogram = qobject_cast<AudiogramForm *>(window->testForm());
        ASSERT_NE(audiogram, nullptr);
        AudiogramExaminer examiner(audiogram);
        EXPECT_EQ(examiner.measure(0, 1000), 10);
        EXPECT_EQ(examiner.measure(1, 1000), 50);
        examiner.rest();
    }

    // Fowler: a click in the right half of the 1 kHz diagram compares the
    // left ear with the right; the first pair is the two thresholds. The
    // left ear balanced at 70 dB against the right at 20, stored by a click.
    choose(QStringLiteral("miFowler"));
    auto *fowler = qobject_cast<FowlerForm *>(window->testForm());
    ASSERT_NE(fowler, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->audiometer()->transducer(0) == tdAC2; }));
    FowlerDiagramWidget *pairs = fowler->diagram(0);
    const QRect plot = pairs->plotRect();
    QTest::mouseClick(pairs, Qt::LeftButton, Qt::NoModifier,
                      QPoint(plot.center().x() + 2, plot.center().y()));
    ASSERT_EQ(pairs->diagram().capture(), 1);
    const auto &properties = pairs->diagram().properties();
    const QPoint at70(properties.xToPixel(5), properties.yToPixel(70));
    QWindow *handle = pairs->window()->windowHandle();
    QTest::mouseMove(handle, handle->mapFromGlobal(pairs->mapToGlobal(at70)));
    EXPECT_EQ(window->audiometer()->level(1), 70);
    QTest::mouseClick(pairs, Qt::LeftButton, Qt::NoModifier, at70);
    QTest::mouseClick(pairs, Qt::RightButton, Qt::NoModifier, at70);
    EXPECT_FALSE(window->audiometer()->output(0));
    EXPECT_FALSE(window->audiometer()->output(1));

    // Bekesy: a click into the first diagram starts the run on the right
    // ear at 1 kHz; the patient's button turns it around the threshold.
    choose(QStringLiteral("miFixedBekesy"));
    auto *bekesy = qobject_cast<FixedBekesyForm *>(window->testForm());
    ASSERT_NE(bekesy, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->audiometer()->transducer(0) == tdAC2; }));
    FixedBekesyDiagramWidget *trace = bekesy->diagram(0);
    QTest::mouseClick(trace, Qt::LeftButton, Qt::NoModifier, trace->plotRect().center());
    ASSERT_EQ(window->audiometer()->sweepState(), 1);
    const size_t row = size_t(LyrStaticFixedBekesyDiagram::rowOf(0, false));
    ASSERT_TRUE(
        waitUntil([&] { return trace->diagram().data().Rows[row].size() >= 6; }, 40000));
    QToolButton *stop = bekesy->speedButton(2);
    QTest::mouseClick(stop, Qt::LeftButton, Qt::NoModifier, stop->rect().center());
    EXPECT_EQ(window->audiometer()->sweepState(), 0);

    // "Speichern" stores the test shown; closing stores the others, each
    // once for the patient.
    choose(QStringLiteral("miExplicitSave"));
    EXPECT_EQ(storedExams(patient, etFixedBekesy).size(), 1);
    EXPECT_EQ(storedExams(patient, etFowler).size(), 0);
    window->close();
    window.reset();
    const QList<int> audiograms = storedExams(patient, etAudiogram);
    const QList<int> fowlers = storedExams(patient, etFowler);
    const QList<int> bekesys = storedExams(patient, etFixedBekesy);
    ASSERT_EQ(audiograms.size(), 1);
    ASSERT_EQ(fowlers.size(), 1);
    ASSERT_EQ(bekesys.size(), 1);

    // Reloaded in a new run from the explorer's drops: the windows show the
    // stored results unchanged.
    openWorkstation();
    const auto storedFowler = storedExam<FowlerExam>(fowlers.front());
    window->dropRecord({RecordDrag::Kind::Exam, fowlers.front(), etFowler});
    EXPECT_EQ(window->currentPatient(), patient);
    fowler = qobject_cast<FowlerForm *>(window->testForm());
    ASSERT_NE(fowler, nullptr);
    FowlerExam shownFowler;
    fowler->storeExam(shownFowler);
    EXPECT_FALSE(shownFowler.Modified);
    EXPECT_EQ(shownFowler.getData(), storedFowler->getData());
    const FowlerMarkerList &balanced = fowler->diagram(0)->diagram().markers();
    ASSERT_EQ(balanced.pairCount(), 2);
    EXPECT_EQ(balanced.pairAt(0, 0)->level, 10);
    EXPECT_EQ(balanced.pairAt(1, 0)->level, 50);
    EXPECT_EQ(balanced.pairAt(0, 1)->level, 20);
    EXPECT_EQ(balanced.pairAt(1, 1)->level, 70);

    const auto storedBekesy = storedExam<FixedBekesyExam>(bekesys.front());
    window->dropRecord({RecordDrag::Kind::Exam, bekesys.front(), etFixedBekesy});
    bekesy = qobject_cast<FixedBekesyForm *>(window->testForm());
    ASSERT_NE(bekesy, nullptr);
    FixedBekesyExam shownBekesy;
    bekesy->storeExam(shownBekesy);
    EXPECT_FALSE(shownBekesy.Modified);
    const FixedBekesyRecord record = storedBekesy->getData();
    EXPECT_EQ(shownBekesy.getData(), record);
    ASSERT_GE(record.Count, 1);
    EXPECT_EQ(record.Diagrams[0].Frequency, 1000);
    const FixedBekesyMarkerRow &turns = record.Diagrams[0].Rows[row];
    ASSERT_GE(turns.size(), 6u);
    // Fast (0.5 dB a step): the patient's 100 ms and up to 200 ms of the
    // loop, the rounding and the step after the turn.
    const double tolerance = 5 * (0.1 + 0.2) + 0.5 + 0.5;
    for (size_t i = 1; i + 1 < turns.size(); ++i)
        EXPECT_NEAR(turns[i].level, 10, tolerance) << "turn " << i;
}

// --- speech -------------------------------------------------------------------------------------

// The listener repeats half the words at 35 dB on the right ear, 8 % more
// per dB around it.
const char *const kListener = R"({
    "name": "listener",
    "right": {"air": {"1000": 15}},
    "left": {"air": {"1000": 40}},
    "speech": {"right": {"srt": 35, "slope": 8}, "left": {"srt": 60}},
    "reactionTimeMs": 0,
    "seed": 11
})";



class SpeechRun : public ClinicalRun
{
protected:
    void TearDown() override
    {
        ClinicalRun::TearDown();
        SetCDIndexFile(QStringLiteral("CD_FREIBURG"), QString());
    }

    // A Freiburg disc that plays quickly (three number lists of ten items,
    // half a second each) in a changer, its index standing in for the
    // built-in one, its input gains calibrated; the speech scheme and the
    // arrow keys of the speech window.
    void prepareFreiburg()
    {
        std::vector<test::ShortList> lists;
        for (int g = 1; g <= 3; ++g)
            lists.push_back({QStringLiteral("Mehrsilbige Wörter Gruppe %1").arg(g),
                             CDTestType::ttWord, CDTrackType::trTest, CDChannel::ccRightChannel,
                             CDChannel::ccNone, numbers(10, 10 * g), 38});
        std::unique_ptr<CDData> index =
            test::shortIndex(QStringLiteral("37147392"),
                             QStringLiteral("Freiburger Sprachverständnistest (Philips)"), lists);
        const QString file = m_home.path() + QStringLiteral("/CD_FREIBURG.cdx");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        writeCDIndex(out, *index);
        out.close();
        // The practice's own index file for the test, as the configuration names it.
        Configuration c;
        c.load();
        c.FreiburgPath = file;
        c.UseCDDigital = true;
        c.GDTExportPath = m_home.path() + QStringLiteral("/gdt-out/");
        c.PrintSelectedExams = false; // "Drucken" prints the test shown
        c.save();
        QDir().mkpath(c.GDTExportPath);
        SetCDIndexFile(QStringLiteral("CD_FREIBURG"), file); // for the input gains below
        const QString changer = m_home.path() + QStringLiteral("/changer");
        test::writeShortDisc(*index, QDir(changer).filePath(QStringLiteral("CD_FREIBURG")));
        test::insertDisc(changer, QStringLiteral("CD_FREIBURG"));
        index->rightInputLevel = 3000;
        index->leftInputLevel = 2000;
        index->saveInputLevels();
        Registry registry;
        ASSERT_TRUE(registry.openKey(kConfigKey, true));
        registry.writeString(QStringLiteral("CDDevice"), changer);

        SpeechSignalScheme scheme;
        scheme.signalPhone = tdAC2;
        scheme.signalSource = psCDROMRight;
        scheme.maskingPhone = tdAC2;
        scheme.maskingSource = psMaskingNoise;
        scheme.maskingMode = SpeechSignalScheme::mmOff;
        scheme.monitorLevel = 63;
        scheme.signalMonitor = 1;
        const SpeechSignalSchemeRegistry schemes;
        schemes.writeScheme(QStringLiteral("Kopfhörer"), scheme);
        schemes.writeCurrentName(QStringLiteral("Kopfhörer"));

        SpeechHotkeys keys;
        keys.signalUp = 0x26;    // up: one step softer
        keys.signalDown = 0x28;  // down: one step louder
        keys.signalLeft = 0x25;  // left: withdraw
        keys.signalRight = 0x27; // right: credit
        keys.write();
    }

    // A key as typed: to the focused widget, else the active window.
    static void key(Qt::Key k)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                      : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k);
    }
};

TEST_P(SpeechRun, AFreiburgListIsScoredStoredDrawnPrintedAndExported)
{
    startDevice(kListener);
    prepareFreiburg();
    openWorkstation();
    const int patient = registerPatient(QStringLiteral("Hörmann"), QStringLiteral("Ida"));
    choose(QStringLiteral("miFreiburg"));
    auto *form = qobject_cast<FreiburgForm *>(window->testForm());
    ASSERT_NE(form, nullptr);
    reactivate();
    CDIndexTransport &t = form->transport();
    CDIndexControl *control = form->cdWindow()->control();
    QSignalSpy started(&t, &CDIndexTransport::itemStarted);

    // The speech level by a click into the right ear's diagram at 30 dB.
    SpeechAudiogramWidget *right = form->diagram(0);
    QTest::mouseClick(right, Qt::LeftButton, {}, right->plotPoint(50, 30));
    ASSERT_EQ(window->audiometer()->level(0), 30);
    // Each list played from the CD window; every word the listener repeats
    // (asked through the simulator's control fifo while it sounds) is
    // credited with the right arrow key; then 5 dB louder.
    for (int list = 0; list < 3; ++list) {
        SCOPED_TRACE(testing::Message() << "list " << list);
        if (list > 0)
            key(Qt::Key_Down);
        ASSERT_EQ(window->audiometer()->level(0), 30 + 5 * list);
        while (t.currentTestTrackIndex() != list)
            QTest::mouseClick(control->transportButton(CDIndexControl::Next), Qt::LeftButton);
        settle();
        started.clear();
        QTest::mouseClick(control->transportButton(CDIndexControl::Play), Qt::LeftButton);
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(waitUntil([&] { return started.count() > i; }, 10000))
                << i << " state " << int(t.state()) << " log " << [&] {
                       QStringList log;
                       for (const CdPlayLogEntry &e : dynamic_cast<SharedCdAudioDevice &>(control->device()).device().playLog())
                           log << e.toString();
                       return log.join('|').toStdString();
                   }() << " modal "
                << (QApplication::activeModalWidget()
                        ? qPrintable(QApplication::activeModalWidget()->objectName())
                        : "none");
            const int asked = int(sim.log(QStringLiteral("control")).size());
            sim.send(QStringLiteral("speech 1"));
            ASSERT_TRUE(sim.waitForEvent(QStringLiteral("control"), asked + 1));
            const QJsonObject answer = sim.log(QStringLiteral("control")).value(asked);
            ASSERT_EQ(answer.value(QStringLiteral("speechChannel")).toInt(-1), 0);
            if (answer.value(QStringLiteral("repeated")).toInt() == 1)
                key(Qt::Key_Right);
        }
        ASSERT_TRUE(waitUntil([&] { return t.state() == CDTransportState::Stopped; }, 10000));
    }

    choose(QStringLiteral("miExplicitSave"));
    const QList<int> exams = storedExams(patient, etFreiburg);
    ASSERT_EQ(exams.size(), 1);
    const auto stored = storedExam<FreiburgExam>(exams.front());
    SpeechResults results;
    results.load(stored->getData(), 0, 0);
    const SpeechMarkerList &numberResults = results.slot(sgNumbers, 0);
    ASSERT_EQ(numberResults.count(), 3);
    EXPECT_NEAR(fiftyPercentPoint(numberResults), 35, 5)
        << numberResults.at(0).percent() << " " << numberResults.at(1).percent() << " "
        << numberResults.at(2).percent();

    // Drawn by lyr-admin as the window shows it.
    const QString png = m_home.path() + QStringLiteral("/freiburg.png");
    QProcess render;
    render.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    render.start(test::toolPath("LYR_ADMIN"),
                 {QStringLiteral("render"), QStringLiteral("--db"), m_location,
                  QStringLiteral("--exam"), QString::number(exams.front()),
                  QStringLiteral("--out"), png});
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0);
    const QImage drawn(png);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_GT(test::countPixels(drawn, drawn.rect(), test::isDark), 1000);
    if (const QByteArray dir = qgetenv("LYR_SCREENSHOT_DIR"); !dir.isEmpty())
        drawn.save(QString::fromLocal8Bit(dir) + QStringLiteral("/freiburg-render.png"));

    // Printed with the "Drucken" tool button into a PDF: one page with the
    // test's title and the patient's name.
    const QString pdf = m_home.path() + QStringLiteral("/freiburg.pdf");
    window->printer().setOutputFormat(QPrinter::PdfFormat);
    window->printer().setOutputFileName(pdf);
    auto *print = window->findChild<QToolButton *>(QStringLiteral("tbtnPrint"));
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton, {}, print->rect().center());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(pdf); }, 30000));
    EXPECT_EQ(test::pdfPageCount(pdf), 1);
    const QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Freiburger Sprachtest"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Hörmann"))) << qPrintable(text);

    // Exported for the practice software with the GDT tool button.
    auto *exportButton = window->findChild<QToolButton *>(QStringLiteral("tbtnGDTExport"));
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(exportButton, Qt::LeftButton, {}, exportButton->rect().center());
    const QString folder = window->configuration().GDTExportPath;
    const QStringList written = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1) << qPrintable(written.join(' '));
    const GDTLines lines = gdt::readFile(folder + written.front());
    EXPECT_EQ(lines.value(0), QByteArray("01380006310"));
    QStringList fields;
    for (const QByteArray &line : lines)
        fields << QString::fromLatin1(line.mid(3, 4));
    for (const char *field : {"3000", "3101", "9538", "9566"})
        EXPECT_TRUE(fields.contains(QLatin1String(field))) << field << " in "
                                                            << qPrintable(fields.join(' '));
    // The patient by name (Windows-1252), the lists as level and score.
    EXPECT_TRUE(lines.contains(QByteArray("0163101H\xF6rmann")));
    EXPECT_TRUE(lines.contains(QByteArray("0123102Ida")));
    const auto scores = std::find_if(lines.begin(), lines.end(),
                                     [](const QByteArray &l) { return l.mid(3, 4) == "9566"; });
    ASSERT_NE(scores, lines.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(scores->contains(QByteArray::number(30 + 5 * i) + ';' +
                                     QByteArray::number(numberResults.at(i).percent())))
            << scores->constData();
}

INSTANTIATE_TEST_SUITE_P(Engines, SpeechRun,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);

INSTANTIATE_TEST_SUITE_P(Engines, ClinicalRun,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);

} // namespace
} // namespace lyr
