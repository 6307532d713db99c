/*
 * Tests LyrMainForm without a device: its menu and tool bar texts, the status bar panels, the
 * calls it makes to its embedded test window, exam collection, hot keys, configuration, and saving
 * and restoring the window placement. SetUp puts RecordingForm in the audiogram slot and
 * OtherRecordingForm in the hiAudiogramForm slot. Switching between the two menu items therefore
 * swaps classes, and every call lands in RecordingForm::log() in order. Each test builds its own
 * window from these parts and reads the user store through store(); only the last test uses the
 * parts the program is built with.
 */
#include "RecordingForm.h"
#include "TestHome.h"
#include "app/LyrMainForm.h"
#include "link/Audiometer.h"
#include "platform/OleDate.h"
#include "platform/SettingsStore.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "settings/Configuration.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lyr;
using lyr::test::OtherRecordingForm;
using lyr::test::RecordingForm;

namespace {

// The placement values Left, Top, Width, Height and State are dwords under this key. They are
// written when the window closes and read when a window is built.
const QString kStateKey = kRegistryRoot + QStringLiteral("\\MainWndState");

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The desktop's own settings stay untouched.
        qputenv("GSETTINGS_BACKEND", "memory");
        // Each test starts with an empty call log.
        RecordingForm::log().clear();
        parts.audiogramForm = &RecordingForm::staticMetaObject;
        parts.hiAudiogramForm = &OtherRecordingForm::staticMetaObject;
    }

    SettingsStore &store() { return SettingsStore::userStore(); }
    RecordingForm *form(LyrMainForm &window)
    {
        // Returns nullptr when the current test window is not a RecordingForm.
        return qobject_cast<RecordingForm *>(window.testForm());
    }

    test::TestHome home;
    WorkstationParts parts;
};

// One expected menu item: the QAction's object name, its caption, its status hint and whether it
// starts enabled.
struct ItemText
{
    const char *name;
    const char *caption;
    const char *hint;
    bool enabled;
};

// Captions and hints as the examiner sees them, typos included.
const ItemText kItems[] = {
    {"miData", "&Daten",
     "Dient zum Erfassen, Sichten, Laden und Drucken von Patienten- und Untersuchungsdaten sowie "
     "zum Beenden des Programms",
     true},
    {"miNewPatient", "&Probanden erfassen...", "Erfasst einen neuen Probanden", true},
    {"miOpenDBExplorer", "Datenbank &Explorer",
     "Öffnet den Datenbank Explorer zum Sichten und Laden von Patienten- und Untersuchungsdaten",
     true},
    {"miNewExam", "neuer Datensatz", "Ersetzt das aktuelle durch eine leeres Untersuchungsergebnis",
     true},
    {"miExplicitSave", "Speichern", "Speichert explizit das aktuelle Untersuchungsergebnis", true},
    {"miPrint", "&Drucken...", "Öffnet einen Dialog zum Drucken der Untersuchungsergebnisse", true},
    {"miExit", "&Beenden", "Beendet das Programm", true},
    {"miSetup", "&Einstellungen",
     "Dient zur Konfiguration des Programms und zur Festlegung des Prüfers", true},
    {"miAudiometerSetup", "&Konfiguration...",
     "Kalibriert externe Quellen und legt Voreinstellungen und weitere Programmeigenschaften fest",
     false},
    {"miExaminer", "&Prüfer...", "Legt den Namen des verantwortlichen Prüfers fest", true},
    {"miOwnerInfo", "&Aufstellungsort...", "Legt den im Ausdruck angegebene Aufstellungsort fest",
     true},
    {"miSoundAudiometry", "&Ton", "Dient zur Auswahl der Untersuchungen der Tonaudiometrie ", true},
    {"miAudiogram", "&Audiogramm", "Wechselt zur Aufnahme des Audiogramms", true},
    {"miHiAudiogram", "&Hochtonaudiogramm", "Wechselt zur Aufnahme des Hochtonaudiogramms", true},
    {"miFowler", "&Fowler", "Wechselt zur Aufnahme des Fowler-Tests", false},
    {"miCarhart", "&Carhart", "Wechselt zur Aufnahme des Carhart-Tests", false},
    {"miFreeBekesy", "&Gleitfrequenz-Békésy",
     "Wechselt zur Aufnahme des Gleitfrequenz-Békésy-Tests", false},
    {"miFixedBekesy", "Festfrequenz-&Békésy", "Wechselt zur Aufnahme des Festfrequenz-Békésy-Tests",
     false},
    {"miSpeechAudiometry", "&Sprache", "Dient zur Auswahl der Untersuchungen der Sprachaudiometrie",
     true},
    {"miFreiburg", "&Freiburger Sprachtest", "Wechselt in den Freiburger Sprach-Verständnistest",
     false},
    {"miMainz", "Mainzer &Kindertest", "Wechselt in den Mainzer Kindertest", false},
    {"miGoettingen", "&Göttinger Kindertest", "Wechselt in den Göttinger Kindertest", false},
    {"miMarburg", "&Marbuger Satztest", "Wechselt in den Marburger Satztest", false},
    {"miDichotic", "&Dichotischer Test", "Wechselt in den dichotischen Test", false},
    {"miAdaptive", "&Adaptiver Test", "Wechselt in den adaptiven Test", false},
    {"miExternal", "Hörfeldskalierung", "Wechselt in die Hörfeldskalierung", true},
    {"miHelp", "&Hilfe", "Dient zur Anzeige der Hilfe und der Wartungsinformationen", true},
    {"miContents", "&Inhalt", "Öffnet die Hilfe", false},
    {"miSearchforHelpOn", "&Suchen nach...", "Öffnet den Suchen-Dialog der Hilfe", false},
    {"miHowtoUseHelp", "&Wie man die Hilfe benutzt",
     "Erläutert die Benutzung des Windows-Hilfesystems", false},
    {"miMaintenance", "&Wartungsinformationen",
     "Zeigt die Wartungsinformationen des Audiometers an", true},
    {"miAboutLyr", "&Über Lyr KX40", "Zeigt Programminformationen und die Versionsnummer an", true},
};

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndHints)
{
    LyrMainForm window(parts);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Computeraudiometriesystem"));
    for (const ItemText &item : kItems) {
        // action() looks items up by object name; a missing item fails the test and stops it.
        QAction *a = window.action(QString::fromUtf8(item.name));
        ASSERT_TRUE(a) << item.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(item.caption)) << item.name;
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(item.hint)) << item.name;
        EXPECT_EQ(a->isEnabled(), item.enabled) << item.name;
    }
    // The menu bar holds the five menus in this order.
    QStringList titles;
    // The menu bar's top-level actions stand for its menus, and their texts are the menu titles.
    for (QAction *a : window.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&Daten", "&Einstellungen", "&Ton", "&Sprache", "&Hilfe"}));
    // Separators clear the status bar with a single blank.
    int separators = 0;
    // findChildren searches recursively, so separators in submenus are checked too.
    for (QMenu *menu : window.menuBar()->findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->isSeparator()) {
                ++separators;
                // A separator's status tip is a single blank, so hovering over it replaces the
                // last hint with nothing visible.
                EXPECT_EQ(a->statusTip(), QStringLiteral(" "));
            }
    // There are more than four separators across all menus.
    EXPECT_GT(separators, 4);
}

TEST_F(MainWindowTest, ToolButtonsSplitShortAndLongHints)
{
    LyrMainForm window(parts);
    struct Button
    {
        const char *name;
        const char *tip;
        const char *status;
        bool enabled;
    };
    // Each tool tip is the short hint, and each status tip is the long one.
    const Button buttons[] = {
        {"tbtnSignalScheme", "Signal/Vertäubung",
         "Öffnet einen Dialog zur Auswahl von Kopfhörern und Signalarten", true},
        {"tbtnProperties", "Test", "Wählt einen Testmodus", false}, // the test disabled it
        {"tbtnDBExplorer", "Datenbank Explorer",
         "Öffnet den Datenbank Explorer zum Sichten und Laden von Patienten- und "
         "Untersuchungsdaten",
         true},
        {"tbtnGDTExport", "GDT Export", "speichert die aktuelle Untersuchung als GDT-Datei", false},
        {"tbtnPrint", "Drucken", "Startet den gewählten Drucktyp", true},
    };
    for (const Button &b : buttons) {
        auto *button = window.findChild<QToolButton *>(QString::fromUtf8(b.name));
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip)) << b.name;
        EXPECT_EQ(button->statusTip(), QString::fromUtf8(b.status)) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        // Every tool button has 32 × 32 icons.
        EXPECT_EQ(button->iconSize(), QSize(32, 32));
    }
    // The two print-type items exist as actions alongside the print button.
    EXPECT_EQ(window.action("miPrintSelectedExams")->text(), "ausgewählte Untersuchungen");
    EXPECT_EQ(window.action("miPrintActiveExam")->text(), "aktuelle Untersuchung");
}

TEST_F(MainWindowTest, StatusBarStartsWithThreePanels)
{
    LyrMainForm window(parts);
    EXPECT_EQ(window.statusPanel(0)->text(), QStringLiteral("kein Proband"));
    EXPECT_EQ(window.statusPanel(1)->text(), QStringLiteral("kein Prüfer"));
    EXPECT_EQ(window.statusPanel(2)->text(), QStringLiteral("keine Vergleichsdaten"));
    // The first two panels have fixed widths of 250 and 180 pixels.
    EXPECT_EQ(window.statusPanel(0)->width(), 250);
    EXPECT_EQ(window.statusPanel(1)->width(), 180);
}

TEST_F(MainWindowTest, LongHintSwitchesTheStatusBarToOnePanel)
{
    LyrMainForm window(parts);
    // The window is shown so that the panels' visibility can be checked.
    window.show();
    QStatusTipEvent hint(QStringLiteral("Beendet das Programm"));
    // A status tip event with text shows that text as the single message and hides the panels.
    QApplication::sendEvent(&window, &hint);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Beendet das Programm"));
    EXPECT_FALSE(window.statusPanel(0)->isVisible());
    QStatusTipEvent none{QString()};
    // An empty status tip brings the three panels back.
    QApplication::sendEvent(&window, &none);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(window.statusPanel(0)->isVisible());
}

TEST_F(MainWindowTest, CreationShowsTheAudiogramInTheCallOrder)
{
    LyrMainForm window(parts);
    // Building the window creates the test window and hands it the audiometer and the
    // configuration. It then attaches the two tool buttons, asks for the exam type and shows the
    // exam, the comparison exam and the lists. With nothing loaded, both exams are "none".
    EXPECT_EQ(RecordingForm::log(),
              QStringList({"create", "setAudiometer", "applyConfiguration", "attachSchemeButton",
                           "attachTestModeButton", "examType", "showExam none",
                           "showComparisonExam none", "setExamLists"}));
    ASSERT_TRUE(form(window));
    // The test window is embedded in the central widget and has the main window as its host.
    EXPECT_TRUE(form(window)->embedded());
    EXPECT_EQ(form(window)->hostForm(), &window);
    EXPECT_EQ(form(window)->parentWidget(), window.centralWidget());
    // The signal scheme button opens the test window's own scheme menu.
    EXPECT_EQ(window.signalSchemeButton()->menu(), form(window)->schemeMenu());
    // Without a device the model runs in table mode on no port.
    EXPECT_EQ(window.audiometer()->mode(), Audiometer::ModeTable);
    EXPECT_TRUE(window.audiometer()->portName().isEmpty());
}

TEST_F(MainWindowTest, ChoosingTheShownTestOnlyCollectsAndRefreshes)
{
    LyrMainForm window(parts);
    RecordingForm *first = form(window);
    RecordingForm::log().clear();
    window.action("miAudiogram")->trigger();
    // Choosing the test already shown keeps the same instance: the exam is stored and the view
    // refreshed, but nothing is destroyed or created.
    EXPECT_EQ(form(window), first);
    EXPECT_EQ(RecordingForm::instances(), 1);
    EXPECT_EQ(RecordingForm::log(), QStringList({"storeExam", "examType", "showExam none",
                                                 "showComparisonExam none", "setExamLists"}));
}

TEST_F(MainWindowTest, SwitchingReplacesTheWindowAndTakesTheButtonsBack)
{
    LyrMainForm window(parts);
    RecordingForm::log().clear();
    window.action("miHiAudiogram")->trigger();
    // Switching stores the exam and destroys the old window, then repeats the whole creation
    // sequence for the new class.
    EXPECT_EQ(RecordingForm::log(),
              QStringList({"storeExam", "destroy", "create", "setAudiometer", "applyConfiguration",
                           "attachSchemeButton", "attachTestModeButton", "examType",
                           "showExam none", "showComparisonExam none", "setExamLists"}));
    EXPECT_TRUE(qobject_cast<OtherRecordingForm *>(window.testForm()));
    // Only one test window exists after the switch.
    EXPECT_EQ(RecordingForm::instances(), 1);
    // The click handler of the old window is gone; the new one's is there.
    window.signalSchemeButton()->click();
    // The new window counts exactly one click, which shows that the old window's handler was
    // disconnected.
    EXPECT_EQ(form(window)->schemeClicks(), 1);
}

TEST_F(MainWindowTest, CollectExamKeepsOnlyChangedResults)
{
    LyrMainForm window(parts);
    // Nothing has changed yet, so choosing the menu item collects no exam.
    window.action("miAudiogram")->trigger(); // nothing measured
    EXPECT_EQ(window.currentExams().count(), 0);

    form(window)->setChanged(true);
    // Once the form reports a change, collecting adds one exam of its type.
    window.collectExam();
    ASSERT_EQ(window.currentExams().count(), 1);
    Exam *exam = window.currentExams().findByType(etAudiogram);
    ASSERT_TRUE(exam);
    // A freshly collected exam has ID and PatientID -1.
    EXPECT_EQ(exam->ID, -1);
    EXPECT_EQ(exam->PatientID, -1);
    // Creation is set to a value above 40000, and Modification carries the same value.
    EXPECT_GT(exam->Creation, 40000.0);
    EXPECT_EQ(exam->Creation, exam->Modification);
    // The refresh hands the collected exam back to the window.
    RecordingForm::log().clear();
    window.refreshTestForm();
    // The collected exam's ID, -1, appears in the log as the argument of showExam.
    EXPECT_TRUE(RecordingForm::log().contains("showExam -1"));
}

TEST_F(MainWindowTest, ComparisonExamIsNamedInTheThirdPanel)
{
    LyrMainForm window(parts);
    auto comparison = std::make_unique<AudiogramExam>();
    // Reads the exam's data block, changes one byte and writes the block back.
    QByteArray block = comparison->getData();
    block[audiogram::entryOffset(1, 0, 3) + 8] = 1;
    comparison->setData(block);
    // 5 March 2024, 14:07
    comparison->Creation = oledate::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    // Moving the pointer hands the exam to the list, and add returns true when it is taken.
    ASSERT_TRUE(window.comparisonExams().add(std::move(comparison)));
    RecordingForm::log().clear();
    window.refreshTestForm();
    // The date is written as day, dot, month name and year, followed by hours and minutes. For 5
    // March 2024 at 14:07 this gives "5.März 2024 14:07".
    EXPECT_EQ(window.statusPanel(2)->text(),
              QStringLiteral("Vergleichsdaten vom 5.März 2024 14:07"));
    // The comparison exam reaches the test window with its ID, -1.
    EXPECT_TRUE(RecordingForm::log().contains("showComparisonExam -1"));
}

TEST_F(MainWindowTest, ShiftAndCtrlStandInForThePatientButtons)
{
    LyrMainForm window(parts);
    window.show();
    window.activateWindow();
    // Key events need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Audiometer *audiometer = window.audiometer();
    ASSERT_TRUE(audiometer->portName().isEmpty());
    // The key press goes to a field of the test window, and the main window turns it into a
    // patient button.
    QTest::keyPress(form(window)->edit(), Qt::Key_Shift, Qt::ShiftModifier);
    // The button state is polled because it may not change at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return audiometer->patientButton(1); }))
        << "Shift is the left ear's button";
    // Shift sets only button 1; button 0, the right ear's, stays off.
    EXPECT_FALSE(audiometer->patientButton(0));
    QTest::keyRelease(form(window)->edit(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !audiometer->patientButton(1); }));
    QTest::keyPress(form(window)->edit(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return audiometer->patientButton(0); }))
        << "Ctrl is the right ear's button";
    QTest::keyRelease(form(window)->edit(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !audiometer->patientButton(0); }));
}

TEST_F(MainWindowTest, ConfigurationIsStoredAndAppliedOnlyAfterOk)
{
    bool answer = false;
    int runs = 0;
    // The injected dialog sets SignalLevelStep to 2 on every run and returns answer, as if OK or
    // Abbrechen had been clicked. It checks that a parent and the audiometer are passed.
    parts.configurationDialog = [&](QWidget *parent, Configuration &configuration,
                                    Audiometer *audiometer) {
        ++runs;
        EXPECT_TRUE(parent);
        EXPECT_TRUE(audiometer);
        configuration.SignalLevelStep = 2;
        return answer;
    };
    LyrMainForm window(parts);
    QAction *item = window.action("miAudiometerSetup");
    // With a configuration dialog in the parts, the item is enabled.
    ASSERT_TRUE(item->isEnabled());
    const QString key = kRegistryRoot + QStringLiteral("\\Configuration");

    RecordingForm::log().clear();
    item->trigger(); // Abbrechen
    EXPECT_EQ(runs, 1);
    // Although the dialog changed the step, a rejected run stores nothing and applies nothing to
    // the test window.
    EXPECT_FALSE(store().value(key, QStringLiteral("SignalLevelStep")).has_value());
    EXPECT_TRUE(RecordingForm::log().isEmpty());

    answer = true; // OK
    item->trigger();
    // After OK the step is stored as a dword and applyConfiguration is called once.
    EXPECT_EQ(store().value(key, QStringLiteral("SignalLevelStep"))->dword, 2u);
    EXPECT_EQ(RecordingForm::log(), QStringList{"applyConfiguration"});
}

TEST_F(MainWindowTest, PrintTypeItemsSetTheConfiguration)
{
    LyrMainForm window(parts);
    // Printing the selected exams is the default.
    EXPECT_TRUE(window.configuration().PrintSelectedExams);
    EXPECT_TRUE(window.action("miPrintSelectedExams")->isChecked());
    // The two items form one exclusive choice: checking one unchecks the other and sets
    // PrintSelectedExams to match.
    window.action("miPrintActiveExam")->trigger();
    EXPECT_FALSE(window.configuration().PrintSelectedExams);
    EXPECT_TRUE(window.action("miPrintActiveExam")->isChecked());
    EXPECT_FALSE(window.action("miPrintSelectedExams")->isChecked());
    window.action("miPrintSelectedExams")->trigger();
    EXPECT_TRUE(window.configuration().PrintSelectedExams);
}

TEST_F(MainWindowTest, SchemeHotKeyWorksFromAnywhereInTheWindow)
{
    LyrMainForm window(parts);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    RecordingForm *f = form(window);
    // Focus in a field of the test window, and then on the tool bar.
    f->edit()->setFocus();
    RecordingForm::log().clear();
    // Ctrl+1 in a field of the test window reaches the scheme menu first and does not also type
    // into the field.
    QTest::keyClick(f->edit(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(RecordingForm::log(), QStringList{"scheme Standard"})
        << "the scheme menu comes first";
    EXPECT_TRUE(f->edit()->text().isEmpty());

    RecordingForm::log().clear();
    window.signalSchemeButton()->setFocus();
    // Ctrl+2 with the focus on the tool bar picks the first of the two schemes bound to that key.
    QTest::keyClick(window.signalSchemeButton(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(RecordingForm::log(), QStringList{"scheme Vertäubt"}) << "first of two with one key";

    RecordingForm::log().clear();
    // F5 is not a scheme key, so it goes to the test window's own action.
    QTest::keyClick(f->edit(), Qt::Key_F5);
    EXPECT_EQ(RecordingForm::log(), QStringList{"own action"});

    RecordingForm::log().clear();
    // A plain letter is not a hot key.
    QTest::keyClick(f->edit(), Qt::Key_X);
    EXPECT_TRUE(RecordingForm::log().isEmpty());
    EXPECT_EQ(f->edit()->text(), QStringLiteral("x")) << "other keys reach the field";
}

TEST_F(MainWindowTest, ActivationIsPassedToTheTestWindow)
{
    LyrMainForm window(parts);
    RecordingForm::log().clear();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    // Deactivation and activation are passed on in order, each with the class name of the window
    // that received it.
    EXPECT_EQ(RecordingForm::log(),
              QStringList({"deactivate lyr::LyrMainForm", "activate lyr::LyrMainForm"}));
}

TEST_F(MainWindowTest, ClosingCollectsShutsDownAndSavesThePlacement)
{
    LyrMainForm window(parts);
    // The placement is set before the window is shown, so it is what closing stores.
    window.setGeometry(120, 90, 640, 480);
    window.show();
    form(window)->setChanged(true);
    RecordingForm::log().clear();
    window.action("miExit")->trigger();
    EXPECT_FALSE(window.isVisible());
    // Shutting down stores the changed exam and then releases both the test window and the
    // audiometer.
    EXPECT_TRUE(window.isShutDown());
    EXPECT_EQ(window.testForm(), nullptr);
    EXPECT_EQ(window.audiometer(), nullptr);
    EXPECT_EQ(RecordingForm::log(), QStringList({"storeExam", "destroy"}));
    const auto value = [&](const char *name) {
        return store().value(kStateKey, QString::fromUtf8(name))->dword;
    };
    EXPECT_EQ(value("Left"), 120u);
    EXPECT_EQ(value("Top"), 90u);
    EXPECT_EQ(value("Width"), 640u);
    EXPECT_EQ(value("Height"), 480u);
    // State 0 is a normal window.
    EXPECT_EQ(value("State"), 0u);
}

TEST_F(MainWindowTest, PlacementIsRestoredWhenItFitsTheScreen)
{
    // Writes all five placement values as dwords.
    const auto put = [&](int l, int t, int w, int h, int s) {
        store().setValue(kStateKey, "Left", RegistryValue::fromDword(uint32_t(l)));
        store().setValue(kStateKey, "Top", RegistryValue::fromDword(uint32_t(t)));
        store().setValue(kStateKey, "Width", RegistryValue::fromDword(uint32_t(w)));
        store().setValue(kStateKey, "Height", RegistryValue::fromDword(uint32_t(h)));
        store().setValue(kStateKey, "State", RegistryValue::fromDword(uint32_t(s)));
    };
    put(30, 40, 700, 525, 0);
    {
        LyrMainForm window(parts);
        // A placement that fits the screen is used unchanged.
        EXPECT_EQ(window.geometry(), QRect(30, 40, 700, 525));
    }
    // Off the screen: the design placement, but the state is applied.
    put(5000, 40, 700, 525, 2);
    {
        LyrMainForm window(parts);
        // Left at 5000 is off the screen, so the design placement is used, yet State 2 still
        // maximizes the window.
        EXPECT_EQ(window.geometry().topLeft(),
                  QPoint(LyrMainForm::kDesignLeft, LyrMainForm::kDesignTop));
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    }
    // A value of the wrong type: all five keep their design values.
    store().setValue(kStateKey, "Top", RegistryValue::fromString("40"));
    {
        LyrMainForm window(parts);
        // One string among the five values makes all of them count as absent, so even State 2 is
        // not applied.
        EXPECT_EQ(window.geometry(), QRect(LyrMainForm::kDesignLeft, LyrMainForm::kDesignTop,
                                           LyrMainForm::kDesignWidth, LyrMainForm::kDesignHeight));
        EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    }
}

TEST_F(MainWindowTest, DraggedSizeReturnsToFourToThree)
{
    LyrMainForm window(parts);
    window.setGeometry(50, 50, 800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The user pulls the right border out to 900 pixels.
    window.resize(900, 600);
    // The height follows the width at 4:3, so 900 × 3 / 4 = 675. The wait covers the adjustment
    // that follows the resize.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(900, 675); }))
        << window.width() << " x " << window.height();
    EXPECT_EQ(window.geometry().topLeft(), QPoint(50, 50)) << "the left and top borders stay";
    // The minimum size keeps the same ratio: 580 × 3 / 4 = 435.
    EXPECT_EQ(window.minimumSize(), QSize(580, 435));
}

TEST_F(MainWindowTest, ExaminerNameGoesToTheSecondPanel)
{
    LyrMainForm window(parts);
    // The examiner dialog runs modally inside trigger, so the answer is queued first. The timer
    // fires once the dialog's loop is running.
    QTimer::singleShot(0, [] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        auto *combo = dialog->findChild<QComboBox *>();
        combo->setEditText(QStringLiteral("Dr. Weiß"));
        // accept is invoked directly instead of through a button.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.action("miExaminer")->trigger();
    EXPECT_EQ(window.examinerName(), QStringLiteral("Dr. Weiß"));
    // The accepted name replaces "kein Prüfer" in the second panel.
    EXPECT_EQ(window.statusPanel(1)->text(), QStringLiteral("Dr. Weiß"));
}

TEST_F(MainWindowTest, TheBuiltAudiogramWindowsSwitchBackAndForth)
{
    // Default construction uses the program's own form classes.
    LyrMainForm window; // the parts the program is built with
    ASSERT_TRUE(window.testForm());
    EXPECT_STREQ(window.testForm()->metaObject()->className(), "lyr::AudiogramForm");
    // The audiogram window reports exam type 1.
    EXPECT_EQ(window.testForm()->examType(), 1);
    AudioForm *first = window.testForm();
    window.action("miAudiogram")->trigger();
    EXPECT_EQ(window.testForm(), first) << "the window shown is not made again";
    window.action("miHiAudiogram")->trigger();
    ASSERT_TRUE(window.testForm());
    EXPECT_STREQ(window.testForm()->metaObject()->className(), "lyr::HiAudiogramForm");
    EXPECT_EQ(window.testForm()->examType(), 1) << "both windows share one exam type";
    window.action("miAudiogram")->trigger();
    EXPECT_STREQ(window.testForm()->metaObject()->className(), "lyr::AudiogramForm");
    // With the built parts the configuration item is enabled.
    EXPECT_TRUE(window.action("miAudiometerSetup")->isEnabled());
    window.close();
    EXPECT_TRUE(window.isShutDown());
}

} // namespace
