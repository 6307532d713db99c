// The SISI, Lüscher and Weber/Rinne tool windows of the audiogram window, on
// the simulated audiometer with a virtual patient who notices increments:
// opened from the test-mode menu and driven with mouse and keys only.

#include "EventWait.h"
#include "MeasuringWindow.h"
#include "gdt/GdtResultLines.h"
#include "print/AudiogramExamPrinter.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "tone/LuescherTestForm.h"
#include "tone/RadioGroup.h"
#include "tone/SisiTestForm.h"
#include "tone/SisiTestTable.h"
#include "tone/WeberRinneForm.h"
#include "tone/WeberRinneTableWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace lyr::test {
namespace {

// Right: a flat cochlear loss of 50 dB (recruits, so it notices 1 dB
// increments). Left: normal hearing, notices only 2.5 dB and more. Earphones
// that lose 70 dB through the skull keep each ear to itself.
const QByteArray kPatient = R"({
    "right": {"air": {"250": 50, "8000": 50}},
    "left": {"air": {"250": 10, "8000": 10}},
    "interauralAttenuation": {"supraAural": 70, "circumaural": 70, "insert": 70},
    "reactionTimeMs": 100,
    "incrementHoldMs": 300
})";

// The right ear notices increments of 2.5 dB and more only.
const QByteArray kPatient25 = R"({
    "right": {"air": {"250": 50, "8000": 50}, "incrementThreshold": 2.5},
    "left": {"air": {"250": 10, "8000": 10}},
    "interauralAttenuation": {"supraAural": 70, "circumaural": 70, "insert": 70},
    "reactionTimeMs": 100,
    "incrementHoldMs": 300
})";

constexpr int kAcceptMs = 1000; // room for a loaded machine
constexpr int kPeriodMs = 1500;

class SupplementaryTests : public MeasuringWindow
{
protected:
    void openWith(const QByteArray &patient)
    {
        storeScheme(QStringLiteral("Luft"), scheme(tdAC2, tdAC2, SignalMode::Manual), 1, true);
        Options options;
        options.patient = patient;
        open(options);
    }

    // Chooses an item of the test-mode menu with the mouse.
    void chooseMode(const char *name)
    {
        QMenu *menu = form->pmTestMode();
        QAction *item = menu->findChild<QAction *>(QLatin1String(name));
        ASSERT_TRUE(item);
        menu->popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
    }

    template <class Form> Form *openTool(const char *item)
    {
        chooseMode(item);
        auto *tool = qobject_cast<Form *>(form->toolWindow());
        EXPECT_TRUE(tool);
        if (tool) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(tool));
            tool->activateWindow();
        }
        return tool;
    }

    SisiTestForm *openSisi()
    {
        SisiTestForm *sisi = openTool<SisiTestForm>("miSISI");
        if (sisi) {
            sisi->setAcceptInterval(kAcceptMs);
            sisi->setIncrementPeriod(kPeriodMs);
        }
        return sisi;
    }

    static void clickButton(QAbstractButton *button)
    {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Types a level into a spin box and confirms it with Enter.
    static void typeLevel(QSpinBox *edit, int level)
    {
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::number(level));
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // 1000 Hz: two steps up from 500 Hz.
    static void toThousand(EarTestForm *tool)
    {
        clickButton(tool->frequencyUp());
        clickButton(tool->frequencyUp());
        ASSERT_EQ(tool->frequencyEdit()->text(), QStringLiteral("1000"));
    }

    QByteArray storedBlock()
    {
        AudiogramExam exam;
        form->storeExam(exam);
        return exam.getData();
    }
};

TEST_F(SupplementaryTests, SisiCochlearEarScoresFullWithTheEarlyStopAndNormalEarZero)
{
    openWith(kPatient);
    SisiTestForm *sisi = openSisi();
    ASSERT_TRUE(sisi);
    toThousand(sisi);
    EXPECT_EQ(sisi->levelEdit()->value(), 0); // no threshold in the audiogram
    typeLevel(sisi->levelEdit(), 70);
    ASSERT_TRUE(waitDevice(0, QStringLiteral("hearingLevel"), 70));
    ASSERT_TRUE(waitDevice(0, QStringLiteral("frequency"), 1000));
    typeLevel(sisi->incrementEdit(), 1);

    clickButton(sisi->startButton());
    EXPECT_FALSE(sisi->startButton()->isEnabled());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    // Ten valid answers to the first ten increments end the run at the
    // eleventh increment's time, with the progress bar full.
    ASSERT_TRUE(waitUntil([&] { return !sisi->running(); }, kAcceptMs + 13 * kPeriodMs));
    EXPECT_EQ(sisi->increments(), 10);
    EXPECT_EQ(sisi->validAnswers(), 10);
    EXPECT_EQ(sisi->progressBar()->value(), 20);
    EXPECT_EQ(sisi->validLabel()->text(), QStringLiteral("gültige Antworten: 10 = 100 %"));
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));
    clickButton(sisi->enterButton());
    EXPECT_EQ(form->sisiTable(0)->cellText(1, 3), QStringLiteral("100"));

    // The left ear, 20 dB above its threshold, at 1 dB: nothing noticed.
    clickButton(sisi->earButton());
    EXPECT_EQ(sisi->earButton()->text(), QStringLiteral("L"));
    typeLevel(sisi->levelEdit(), 30);
    EXPECT_EQ(sisi->frequency(), 1000);
    clickButton(sisi->startButton());
    ASSERT_TRUE(waitUntil([&] { return !sisi->running(); }, kAcceptMs + 23 * kPeriodMs));
    EXPECT_EQ(sisi->increments(), 20);
    EXPECT_EQ(sisi->validAnswers(), 0);
    clickButton(sisi->enterButton());
    EXPECT_EQ(form->sisiTable(1)->cellText(1, 3), QStringLiteral("0"));

    // Stored with the exam, printed and exported.
    const QByteArray block = storedBlock();
    const audiogram::SisiEntry right = audiogram::readSisiEntry(block, 0, 2);
    EXPECT_EQ(right.oneDb.baseLevel, 70);
    EXPECT_EQ(right.oneDb.incrementSetting, 1);
    EXPECT_EQ(right.oneDb.presented, 10);
    EXPECT_EQ(right.oneDb.validAnswers, 10);
    const audiogram::SisiEntry left = audiogram::readSisiEntry(block, 1, 2);
    EXPECT_EQ(left.oneDb.presented, 20);
    EXPECT_EQ(left.oneDb.validAnswers, 0);
    EXPECT_EQ(audiogramPrint::sisiTexts(block, 0)[1][2], QStringLiteral("100"));
    EXPECT_EQ(audiogramPrint::sisiTexts(block, 1)[1][2], QStringLiteral("0"));
    const GDTLines lines = gdt::audiogramResultLines(block);
    const auto line = [&](const char *field) {
        for (const QByteArray &l : lines)
            if (l.mid(3, 4) == field)
                return l;
        return QByteArray();
    };
    EXPECT_TRUE(line("9519").contains("/100")) << line("9519").toStdString();
    EXPECT_FALSE(line("9520").isEmpty());

    // The window and its tables, to look at.
    const QString dir = qEnvironmentVariable("LYR_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(form->grab().save(QDir(dir).filePath(QStringLiteral("sisi-results.png"))));
        EXPECT_TRUE(sisi->grab().save(QDir(dir).filePath(QStringLiteral("sisi-window.png"))));
    }

    // Shown again and stored again: the same bytes.
    AudiogramExam exam;
    exam.setData(block);
    form->showExam(&exam);
    EXPECT_EQ(storedBlock(), block);
}

TEST_F(SupplementaryTests, SisiAutomaticDescendsToTheSizeTheEarNoLongerNotices)
{
    openWith(kPatient25);
    SisiTestForm *sisi = openSisi();
    ASSERT_TRUE(sisi);
    toThousand(sisi);
    typeLevel(sisi->levelEdit(), 70);
    typeLevel(sisi->incrementEdit(), 2);
    clickButton(sisi->autoButton());
    EXPECT_EQ(sisi->incrementSetting(), 5);
    // Valid answers at 5, 4 and 3 dB lower the size each time; 2 dB is not
    // noticed, so the run counts there.
    ASSERT_TRUE(waitUntil([&] { return sisi->incrementSetting() == 2; }, kAcceptMs + 5 * kPeriodMs));
    EXPECT_TRUE(sisi->autoMode());
    ASSERT_TRUE(waitUntil([&] { return !sisi->running(); }, kAcceptMs + 23 * kPeriodMs));
    EXPECT_EQ(sisi->incrementSetting(), 2);
    EXPECT_EQ(sisi->increments(), 20);
    EXPECT_EQ(sisi->validAnswers(), 0);
    clickButton(sisi->enterButton());
    EXPECT_EQ(form->sisiTable(0)->cellText(1, 3), QString());
    EXPECT_EQ(form->sisiTable(0)->cellText(2, 3), QStringLiteral("0"));
    EXPECT_EQ(form->sisiTable(0)->cellHint(2, 3),
              QStringLiteral("0 % bei 70 dB mit 2 dB Inkrement"));
    // The sizes the device was sent: 5, 4, 3 dB once each, then 2 dB.
    QList<int> codes;
    for (const QList<int> &t : SimProcess::commandTriples(sim.log(QStringLiteral("command"))))
        if (t.value(0) == 0x35) {
            EXPECT_EQ(t.value(2), 25);
            if (codes.isEmpty() || codes.last() != t.value(1))
                codes << t.value(1);
        }
    EXPECT_EQ(codes, (QList<int>{12, 11, 10, 9}));
}

TEST_F(SupplementaryTests, SisiPressBeforeTheFirstIncrementAfterAStopInAWindowIsNotValid)
{
    openWith(kPatient);
    SisiTestForm *sisi = openSisi();
    ASSERT_TRUE(sisi);
    toThousand(sisi);
    typeLevel(sisi->levelEdit(), 70);
    clickButton(sisi->startButton());
    ASSERT_TRUE(waitUntil([&] { return sisi->windowOpen(); }, 3 * kPeriodMs));
    clickButton(sisi->stopButton());
    EXPECT_FALSE(sisi->windowOpen());
    EXPECT_FALSE(sisi->validAnswerPanel()->property("lime").toBool());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));
    // The carrier starts again; the patient answers the tone itself before
    // the first increment.
    clickButton(sisi->startButton());
    ASSERT_TRUE(waitUntil([&] { return sisi->answers() >= 1; }, kAcceptMs));
    EXPECT_EQ(sisi->increments(), 0);
    EXPECT_EQ(sisi->validAnswers(), 0);
    EXPECT_EQ(sisi->validLabel()->text(), QStringLiteral("gültige Antworten: 0 = 0 %"));
    clickButton(sisi->stopButton());
    // "Eintragen" without a presented increment clears the cell.
    form->sisiTable(0)->setSisiResult(1000, 2, {70, 5, 12, 9, 20});
    EXPECT_EQ(form->sisiTable(0)->cellText(2, 3), QStringLiteral("45"));
    clickButton(sisi->enterButton());
    EXPECT_EQ(form->sisiTable(0)->cellText(2, 3), QString());
    EXPECT_EQ(audiogram::readSisiEntry(storedBlock(), 0, 2).xDb.presented, 0);
}

TEST_F(SupplementaryTests, SisiOutputsOffOnDeactivationAndClose)
{
    openWith(kPatient);
    SisiTestForm *sisi = openSisi();
    ASSERT_TRUE(sisi);
    typeLevel(sisi->levelEdit(), 60);
    // A probe: its tone stops with its response window.
    clickButton(sisi->probeButton());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false, 3 * kAcceptMs));
    EXPECT_TRUE(sisi->probeButton()->isEnabled());
    // A probe, then the audiogram window loses activation.
    clickButton(sisi->probeButton());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    form->formDeactivate(form.get());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));
    // A run, then the window closes.
    clickButton(sisi->startButton());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    sisi->close();
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));
    EXPECT_EQ(form->toolWindow(), nullptr);
    // The audiogram is measured again.
    EXPECT_TRUE(waitUntil([&] { return form->testMode() == AudiogramTestMode::Audiogram; }));
    EXPECT_TRUE(form->pmTestMode()->findChild<QAction *>(QStringLiteral("miStandard"))->isChecked());
}

TEST_F(SupplementaryTests, LuescherSetsTheLevelBeforeTheCarrierAndSwitchesOffOnClose)
{
    openWith(kPatient);
    // A right-ear threshold of 35 dB at 500 Hz in the audiogram.
    {
        AudiogramExam exam;
        QByteArray block = exam.getData();
        audiogram::writeEntry(block,
                              audiogram::entryOffset(0, 0, audiogram::slotOfFrequency(500)),
                              {500, 35, 1, 0});
        exam.setData(block);
        form->showExam(&exam);
    }
    settle();
    const int outputsBefore = int(history(0, QStringLiteral("output")).size());
    auto *luescher = openTool<LuescherTestForm>("miLuescher");
    ASSERT_TRUE(luescher);
    EXPECT_EQ(luescher->incrementEdit()->text(), QStringLiteral("5.0"));
    ASSERT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    // The first output on after opening already sounds at the base level.
    const QList<Change> outputs = history(0, QStringLiteral("output"));
    bool seen = false;
    for (int i = outputsBefore; i < outputs.size(); ++i) {
        if (outputs[i].value.toBool()) {
            EXPECT_EQ(outputs[i].hearingLevel, QJsonValue(luescher->baseLevel()));
            seen = true;
            break;
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(device(0, QStringLiteral("frequency")), QJsonValue(500));
    EXPECT_EQ(luescher->baseLevel(), 55); // 20 dB above the threshold

    // Increments every 500 ms at the chosen size; the size is taken.
    for (int i = 0; i < 4; ++i)
        clickButton(luescher->incrementDown()); // 5.0 -> 1.5
    EXPECT_EQ(luescher->incrementEdit()->text(), QStringLiteral("1.5"));
    clickButton(luescher->startButton());
    ASSERT_TRUE(sim.waitForCommand(0x35, 3, 3000));
    for (const QList<int> &t : SimProcess::commandTriples(sim.log(QStringLiteral("command")))) {
        if (t.value(0) == 0x35) {
            EXPECT_EQ(t, (QList<int>{0x35, 0x08, 0x19}));
        }
    }
    clickButton(luescher->stopButton());
    clickButton(luescher->takeButton());
    EXPECT_EQ(form->sisiTable(0)->cellText(3, 1), QStringLiteral("1,5"));
    EXPECT_EQ(form->sisiTable(0)->cellHint(3, 1),
              QStringLiteral("1,5 dB bei %1 dB").arg(luescher->baseLevel()));
    EXPECT_EQ(audiogram::readSisiEntry(storedBlock(), 0, 0).luescherIncrement, 15);

    // Choosing the audiogram again closes the window, and nothing sounds.
    clickButton(luescher->startButton());
    ASSERT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    chooseMode("miStandard");
    EXPECT_EQ(form->toolWindow(), nullptr);
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));
    EXPECT_TRUE(waitDevice(1, QStringLiteral("output"), false));
}

TEST_F(SupplementaryTests, ToolWindowStaysWhenTheAudiometerIsHandedOverAgain)
{
    openWith(kPatient);
    SisiTestForm *sisi = openSisi();
    ASSERT_TRUE(sisi);
    // As the main window does after a reconnect.
    form->formDeactivate(form.get());
    form->setAudiometer(&model);
    EXPECT_EQ(form->toolWindow(), sisi);
    EXPECT_EQ(form->testMode(), AudiogramTestMode::Passive);
    clickButton(sisi->startButton());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    EXPECT_TRUE(sim.waitForCommand(0x35, 1, 3 * kPeriodMs));
    clickButton(sisi->stopButton());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));
}

TEST_F(SupplementaryTests, LuescherLimitsBigJumpsAbove80dB)
{
    openWith(kPatient);
    auto *luescher = openTool<LuescherTestForm>("miLuescher");
    ASSERT_TRUE(luescher);
    typeLevel(luescher->levelEdit(), 70);
    typeLevel(luescher->levelEdit(), 100);
    EXPECT_EQ(luescher->levelEdit()->value(), 80);
    typeLevel(luescher->levelEdit(), 100);
    EXPECT_EQ(luescher->levelEdit()->value(), 90);
    typeLevel(luescher->levelEdit(), -20);
    QTest::keyClick(luescher->levelEdit(), Qt::Key_Down);
    EXPECT_EQ(luescher->levelEdit()->value(), -20);
}

TEST_F(SupplementaryTests, WeberRinneSoundButtonAndTheStoredBytes)
{
    openWith(kPatient);
    auto *weber = openTool<WeberRinneForm>("miWeberRinne");
    ASSERT_TRUE(weber);
    clickButton(weber->soundButton());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), true));
    EXPECT_EQ(device(0, QStringLiteral("frequency")), QJsonValue(500));
    EXPECT_EQ(device(0, QStringLiteral("hearingLevel")), QJsonValue(40));
    EXPECT_EQ(device(1, QStringLiteral("output")), QJsonValue(false));
    // Releasing the button by deactivation switches the tone off too.
    weber->formDeactivate();
    EXPECT_FALSE(weber->soundButton()->isChecked());
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));

    const auto choose = [](RadioGroup *group, int index) {
        const QList<QRadioButton *> buttons = group->findChildren<QRadioButton *>();
        ASSERT_GT(buttons.size(), index);
        // On the indicator: a radio button takes clicks on itself and its text only.
        QTest::mouseClick(buttons[index], Qt::LeftButton, {}, QPoint(6, buttons[index]->height() / 2));
    };
    choose(weber->weberGroup(), 2);     // "Mitte"
    choose(weber->rinneGroup(0), 1);    // "+"
    choose(weber->rinneGroup(1), 2);    // "-"
    QComboBox *whisperRight = weber->distanceCombo(0);
    whisperRight->setCurrentIndex(3); // "3m"
    QComboBox *speechLeft = weber->distanceCombo(3);
    QTest::mouseClick(speechLeft->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(speechLeft->lineEdit(), QStringLiteral(">6mX"));
    EXPECT_EQ(speechLeft->currentText(), QStringLiteral(">6m")); // three characters at most
    EXPECT_EQ(weber->weberGroup()->itemIndex(), 2);
    EXPECT_EQ(weber->rinneGroup(1)->itemIndex(), 2);
    clickButton(weber->takeButton());

    WeberRinneTableWidget *table = form->weberRinneTable();
    EXPECT_TRUE(table->changed());
    EXPECT_EQ(table->text(0, 0), QStringLiteral(" >"));
    EXPECT_EQ(table->text(0, 2), QStringLiteral("< "));
    const QByteArray block = storedBlock();
    const QByteArray expected("\x02\0\0\0" "\x01\0\0\0" "\x02\0\0\0"
                              "\x02" "3m\0" "\0\0\0\0" "\0\0\0\0" "\x03>6m",
                              28);
    EXPECT_EQ(block.mid(audiogram::kWeberRinneOffset, 28).toHex(' '), expected.toHex(' '));

    weber->close();
    EXPECT_TRUE(waitDevice(0, QStringLiteral("output"), false));
    EXPECT_TRUE(waitDevice(0, QStringLiteral("hearingLevel"), 0));

    // Shown again and stored again: the same bytes, also the ones no window
    // writes.
    QByteArray odd = block;
    odd[audiogram::kWeberRinneOffset + 14] = 'x'; // behind the length of "3m"
    AudiogramExam exam;
    exam.setData(odd);
    form->showExam(&exam);
    EXPECT_FALSE(form->weberRinneTable()->changed());
    EXPECT_EQ(storedBlock(), odd);
}

} // namespace
} // namespace lyr::test
