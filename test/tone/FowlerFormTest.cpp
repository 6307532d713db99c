// The Fowler window on the simulated audiometer, driven with mouse and keys:
// the start at the audiogram's thresholds, pairs and the rising reference,
// the automatic limit without a burst, talk-over keeping the alternating
// tones, eleven pairs and Delete, store and reload, deactivation, and a
// harness that balances a recruiting ear by the virtual patient's loudness.

#include "tone/FowlerForm.h"

#include "EventWait.h"
#include "ModalAnswerer.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "gdt/GdtResultLines.h"
#include "link/Audiometer.h"
#include "link/AudiometerCommands.h"
#include "link/CalibrationData.h"
#include "link/ui/DiscreteTrackBar.h"
#include "link/ui/FrequencySelectionGroupBox.h"
#include "platform/SettingsStore.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "settings/Configuration.h"
#include "tone/FowlerDiagramWidget.h"
#include "tone/FowlerPropertiesForm.h"
#include "tone/FowlerSignalScheme.h"
#include "tone/EarphoneComboBox.h"
#include "tone/FowlerSignalSchemeForm.h"
#include "tone/LyrStaticAudiogram.h"
#include "tone/SignalSchemeRegistry.h"
#include "tone/VirtualKeyEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::SimProcess;
using test::TestHome;

TEST(FowlerFormLayout, DiagramsAndBoxesFollowTheSize)
{
    struct Case
    {
        int w, h;
        FowlerFormLayout expected;
    };
    const Case cases[] = {
        // u = 25: diagrams 137.5 -> 138 (ties to even: 138) wide, 350 high,
        // at 125; gap (800 - 690 - 32) / 4 = 19.
        {800,
         500,
         {{QRect(16, 125, 138, 350), QRect(173, 125, 138, 350), QRect(330, 125, 138, 350),
           QRect(487, 125, 138, 350), QRect(644, 125, 138, 350)},
          QRect(16, 12, 475, 100),
          QRect(16 + 475 + 12, 12, 800 - 503 - 17, 100)}},
        // u = 21.5: 118.25 -> 118, 301, 107.5 -> 108; 0.5u = 10.75 -> 11;
        // gap (700 - 590 - 32) / 4 = 19 (truncated from 19.5).
        {700,
         430,
         {{QRect(16, 108, 118, 301), QRect(153, 108, 118, 301), QRect(290, 108, 118, 301),
           QRect(427, 108, 118, 301), QRect(564, 108, 118, 301)},
          QRect(16, 11, 408, 86),
          QRect(16 + 408 + 11, 11, 700 - 435 - 17, 86)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const FowlerFormLayout layout = fowlerFormLayout(c.w, c.h);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(layout.diagram[size_t(i)], c.expected.diagram[size_t(i)]) << i;
        EXPECT_EQ(layout.stateBox, c.expected.stateBox);
        EXPECT_EQ(layout.frequencyBox, c.expected.frequencyBox);
    }
}

// An audiogram block with thresholds at 1000 Hz, and the other entries a
// window reads: masked air conduction before air conduction, no answer is
// no threshold.
QByteArray audiogramWith(int right, int left)
{
    LyrStaticAudiogram r(0), l(1);
    r.addMarker(Marker::create(0, right, 1000, 0, 1));
    r.addMarker(Marker::create(0, 70, 2000, 0, 1));
    r.addMarker(Marker::create(0, 55, 2000, 0, 2)); // masked: this one counts
    l.addMarker(Marker::create(1, left, 1000, 0, 1));
    l.addMarker(Marker::create(1, 110, 4000, mfNoResponse, 1));
    QByteArray block(kAudiogramBlockSize, '\0');
    r.storeExamBlock(block);
    l.storeExamBlock(block);
    return block;
}

TEST(FowlerThresholds, MaskedAirConductionFirstAndNoAnswerIsNoThreshold)
{
    const FowlerThresholds t = fowlerThresholds(audiogramWith(20, 35));
    const int at1000 = audiogram::slotOfFrequency(1000);
    const int at2000 = audiogram::slotOfFrequency(2000);
    const int at4000 = audiogram::slotOfFrequency(4000);
    EXPECT_EQ(t[size_t(at1000)], (std::array<int, 2>{20, 35}));
    EXPECT_EQ(t[size_t(at2000)], (std::array<int, 2>{55, 255}));
    EXPECT_EQ(t[size_t(at4000)], (std::array<int, 2>{255, 255}));
    EXPECT_EQ(fowlerThresholds({})[size_t(at1000)], (std::array<int, 2>{255, 255}));
}

// A patient with a normal right ear and a 50 dB cochlear loss on the left
// at 1 kHz, whose loudness recruits.
const char *const kRecruitingPatient = R"({
    "name": "recruiting left",
    "right": {"air": {"1000": 0}},
    "left": {"air": {"1000": 50}},
    "reactionTimeMs": 50,
    "loudness": {"recruitment": true, "completeAtDb": 100, "jndDb": 2}
})";

// The window on the simulated audiometer as the main window hands it over,
// with an AC2 scheme, control keys and an audiogram exam in the lists.
class FowlerFormOnTheDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile patient(home.path() + QStringLiteral("/patient.json"));
        ASSERT_TRUE(patient.open(QIODevice::WriteOnly));
        patient.write(kRecruitingPatient);
        patient.close();
        ASSERT_TRUE(
            sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), patient.fileName()}));
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        model.setCommandMonitor([this](const Command &c) { vuQueued += c.code == 0x28; });
        model.setPort(sim.portPath());
        configuration.EquippedPhones = 0x03FE;
        configuration.VUValues[3] = {1700, 1650};
        configuration.SignalLevelStep = 5;
        configuration.MaskingLevelStep = 5;

        const FowlerSignalSchemeRegistry registry;
        FowlerSignalScheme scheme;
        scheme.signalPhone = tdAC2;
        registry.writeScheme(QStringLiteral("HDA 200"), scheme);
        registry.writeCurrentName(QStringLiteral("HDA 200"));
        settings.maxAutomaticLevel = 50;
        settings.keys = {kUp, kDown, kSpace, kInterrupt, kDeactivate, kPageUp, kPageDown};
        settings.write();

        auto audiogram = std::make_unique<AudiogramExam>();
        audiogram->setData(audiogramWith(20, 35));
        current.add(std::move(audiogram));
    }
    void TearDown() override { model.setMode(BasicAudiometer::ModeOff); }

    // As the main window makes the window and refreshes it.
    void takeOver(FowlerForm &form)
    {
        form.resize(800, 500 + FowlerForm::kBottomPanelHeight);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.setAudiometer(&model);
        form.applyConfiguration(configuration);
        form.attachSchemeButton(&schemeButton);
        form.attachTestModeButton(&testButton);
        form.showExam(nullptr);
        form.showComparisonExam(nullptr);
        form.setExamLists(&current, &comparison);
        form.activateWindow();
        form.setFocus();
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    }

    // The point of a diagram at an x value (0..9) and a level.
    static QPoint at(FowlerDiagramWidget *d, int x, int level)
    {
        return QPoint(d->diagram().properties().xToPixel(x),
                      d->diagram().properties().yToPixel(level));
    }
    static void click(FowlerDiagramWidget *d, QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseClick(d, b, Qt::NoModifier, p);
    }
    // A move of the mouse as the window system reports it, so that it
    // reaches whoever holds the pointer.
    static void moveTo(FowlerDiagramWidget *d, int level)
    {
        QWindow *window = d->window()->windowHandle();
        QTest::mouseMove(window, window->mapFromGlobal(d->mapToGlobal(at(d, 5, level))));
    }
    void key(FowlerForm &form, int qtKey) { QTest::keyClick(&form, Qt::Key(qtKey)); }

    // Frames logged from a mark on.
    int mark() const { return int(sim.log(QStringLiteral("command")).size()); }
    QList<QJsonObject> since(int m) const { return sim.log(QStringLiteral("command")).mid(m); }
    // Whether any of the frames switched an output on.
    static bool outputSwitchedOn(const QList<QJsonObject> &frames)
    {
        for (const QJsonObject &f : frames) {
            for (const QJsonValue &c : f.value(QStringLiteral("changes")).toArray()) {
                const QJsonObject change = c.toObject();
                if (change.value(QStringLiteral("field")) == QStringLiteral("output") &&
                    change.value(QStringLiteral("value")).toBool())
                    return true;
            }
        }
        return false;
    }
    // Waits until the device has received everything the model sent: a VU
    // frame (never merged with another one in the queue) queued last arrives
    // last, and every VU frame queued so far must have arrived.
    void settle()
    {
        const auto vuFrames = [&] {
            int n = 0;
            for (const QJsonObject &f : sim.log(QStringLiteral("command")))
                n += SimProcess::isCommand(f, 0x28);
            return n;
        };
        model.sendVUValue(0, model.vuValue(0));
        ASSERT_TRUE(test::waitUntil([&] { return vuFrames() >= vuQueued; }));
    }

    static constexpr uint16_t kUp = 0x26, kDown = 0x28, kSpace = 0x20, kInterrupt = 0x49,
                              kDeactivate = 0x45, kPageUp = 0x21, kPageDown = 0x22;

    TestHome home;
    SimProcess sim;
    std::atomic<int> vuQueued{0};
    Audiometer model;
    Configuration configuration;
    FowlerSettings settings;
    ExamList current;
    ExamList comparison;
    QToolButton schemeButton;
    QToolButton testButton;
};

std::vector<std::pair<int, int>> pairsOf(const LyrFowlerDiagram &d)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < d.markers().pairCount(); ++i)
        out.emplace_back(d.markers().pairAt(0, i)->level, d.markers().pairAt(1, i)->level);
    return out;
}

TEST_F(FowlerFormOnTheDevice, TakingTheAudiometerAppliesTheSchemeWithAlternatingTones)
{
    FowlerForm form;
    takeOver(form);
    EXPECT_EQ(model.transducer(0), tdAC2);
    EXPECT_EQ(model.transducer(1), tdAC2);
    EXPECT_EQ(model.signalType(0), stSine);
    EXPECT_EQ(model.signalType(1), stSine);
    EXPECT_EQ(model.toneMode(0), tmGlobal1);
    EXPECT_EQ(model.toneMode(1), tmGlobal1);
    EXPECT_EQ(model.vuTable(psMicrophone, 1), 1650);
    EXPECT_TRUE(testButton.isEnabled());
    EXPECT_EQ(form.frequencyBox()->frequency(), 1000);
    EXPECT_EQ(form.frequencyBox()->title(), QStringLiteral(" Frequenz "));
    EXPECT_EQ(form.sbtnMicro()->text(), QStringLiteral("Mikro (F5)"));
    EXPECT_EQ(form.settings().maxAutomaticLevel, 50);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.diagram(i)->geometry(), fowlerFormLayout(800, 500).diagram[size_t(i)]);
}

// First pair = the two thresholds (not rounded to the level step), both
// ears at thresholds + 10 dB with the tones off; the first move presents
// them, alternating; a click stores the pair and raises the reference.
TEST_F(FowlerFormOnTheDevice, AComparisonStartsAtTheThresholdsAndEachPairRaisesTheReference)
{
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(0);
    settle();
    const int before = mark();
    const QRect plot = d->plotRect();
    // In the right half: the left ear (channel 1) is compared.
    click(d, QPoint(plot.center().x() + 2, plot.center().y()));
    EXPECT_EQ(d->diagram().capture(), 1);
    EXPECT_EQ(QWidget::mouseGrabber(), d);
    EXPECT_FALSE(form.frequencyBox()->isEnabled());
    EXPECT_EQ(model.signalChannel(), 1);
    EXPECT_EQ(pairsOf(d->diagram()), (std::vector<std::pair<int, int>>{{20, 35}}));
    EXPECT_EQ(model.level(1), 45);
    EXPECT_EQ(model.level(0), 30);
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(model.output(1));
    settle();
    EXPECT_FALSE(outputSwitchedOn(since(before))) << "the start presents nothing";

    const int moved = mark();
    moveTo(d, 40);
    EXPECT_EQ(model.level(1), 40);
    EXPECT_TRUE(model.output(0));
    EXPECT_TRUE(model.output(1));
    EXPECT_TRUE(d->diagram().tonesOn());
    ASSERT_TRUE(sim.waitForLog([&](const QJsonObject &f) {
        return SimProcess::isCommand(f, 0x3B) && f.value(QStringLiteral("hi")).toInt() == 0x80;
    }));
    EXPECT_TRUE(outputSwitchedOn(since(moved)));

    click(d, at(d, 5, 40));
    EXPECT_EQ(pairsOf(d->diagram()), (std::vector<std::pair<int, int>>{{20, 35}, {30, 40}}));
    EXPECT_EQ(model.level(0), 40);
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(d->diagram().tonesOn());

    // The right button ends the comparison and frees the pointer.
    click(d, at(d, 5, 40), Qt::RightButton);
    EXPECT_EQ(d->diagram().capture(), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(form.frequencyBox()->isEnabled());
}

// Without thresholds both channels start at 0 dB and no pair is stored; a
// click in the left half compares the right ear.
TEST_F(FowlerFormOnTheDevice, UnknownThresholdsStartAtZeroWithoutAPair)
{
    FowlerForm form;
    takeOver(form);
    form.setExamLists(nullptr, nullptr);
    FowlerDiagramWidget *d = form.diagram(2);
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.left() + 1, plot.center().y()));
    EXPECT_EQ(model.signalChannel(), 0);
    EXPECT_EQ(model.level(0), 0);
    EXPECT_EQ(model.level(1), 0);
    EXPECT_EQ(d->diagram().markers().pairCount(), 0);
    // Pointer moves are rounded to the level step of 5 dB.
    moveTo(d, 37);
    EXPECT_EQ(model.level(0), 35);
}

// Above the automatic limit both tones stay off: raising the reference above
// it never lets a tone through, not even for a moment.
TEST_F(FowlerFormOnTheDevice, TheLimitSilencesBothTonesWithoutABurst)
{
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(0);
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.center().x() + 2, plot.center().y())); // 30 / 45
    moveTo(d, 50);
    EXPECT_TRUE(model.output(1));
    click(d, at(d, 5, 50)); // reference 40
    click(d, at(d, 5, 50)); // reference 50
    moveTo(d, 45);
    EXPECT_TRUE(d->diagram().tonesOn());
    click(d, at(d, 5, 45)); // reference 60: above the limit
    settle();
    const int before = mark();
    EXPECT_EQ(model.level(0), 60);
    moveTo(d, 40);
    moveTo(d, 55);
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(model.output(1));
    EXPECT_EQ(d->diagram().presentation(), LyrFowlerDiagram::Presentation::Held);
    settle();
    EXPECT_FALSE(outputSwitchedOn(since(before)));
    // The reference key brings it back within the limit: the tones sound.
    key(form, Qt::Key_PageUp);
    EXPECT_EQ(model.level(0), 55);
    key(form, Qt::Key_PageUp);
    EXPECT_EQ(model.level(0), 50);
    moveTo(d, 45);
    EXPECT_TRUE(model.output(0));
    EXPECT_TRUE(model.output(1));
    // The middle button held presents what the limit holds back.
    moveTo(d, 60);
    EXPECT_FALSE(model.output(1));
    QTest::mousePress(d, Qt::MiddleButton, Qt::NoModifier, at(d, 5, 60));
    EXPECT_TRUE(model.output(1));
    QTest::mouseRelease(d, Qt::MiddleButton, Qt::NoModifier, at(d, 5, 60));
    EXPECT_FALSE(model.output(1));
}

// Talk-over during a comparison routes the microphone to both ears at the
// highlighted level; switching it off brings the alternating tones back.
TEST_F(FowlerFormOnTheDevice, TalkOverKeepsTheAlternatingTones)
{
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(0);
    // A click beside the plot at 47 dB marks 50 dB in all diagrams.
    click(d, QPoint(d->plotRect().left() - 3, at(d, 0, 47).y()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.diagram(i)->diagram().highlightLevel(), 50) << i;
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.center().x() + 2, plot.center().y()));
    moveTo(d, 50);
    ASSERT_TRUE(model.output(0));

    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    ASSERT_TRUE(form.isShortCut(&f5));
    EXPECT_TRUE(model.talkOver());
    EXPECT_EQ(model.preselector(0), psMicrophone);
    EXPECT_EQ(model.preselector(1), psMicrophone);
    EXPECT_EQ(model.level(0), 50);
    EXPECT_EQ(model.level(1), 50);
    // Ending the comparison is refused while talking.
    click(d, at(d, 5, 50), Qt::RightButton);
    EXPECT_EQ(d->diagram().capture(), 1);

    settle();
    const int before = mark();
    ASSERT_TRUE(form.isShortCut(&f5));
    EXPECT_FALSE(model.talkOver());
    EXPECT_EQ(model.toneMode(0), tmGlobal1);
    EXPECT_EQ(model.toneMode(1), tmGlobal1);
    EXPECT_EQ(model.signalType(0), stSine);
    EXPECT_TRUE(model.output(0));
    EXPECT_TRUE(model.output(1));
    settle();
    bool alternating = false;
    for (const QJsonObject &f : since(before))
        alternating = alternating || (SimProcess::isCommand(f, 0x3B) &&
                                      f.value(QStringLiteral("hi")).toInt() == 0x80 &&
                                      f.value(QStringLiteral("lo")).toInt() == 0x00);
    EXPECT_TRUE(alternating);
}

// Eleven pairs keep ten, Delete removes the nearest, the exam is stored
// packed, survives the record bytes, shows again and gives its GDT line.
TEST_F(FowlerFormOnTheDevice, ElevenPairsDeleteStoreReloadAndGdt)
{
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(3);
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.left() + 1, plot.center().y())); // right ear compared: 30 / 45
    // Ten more pairs: each click raises the reference (left ear) by 10.
    for (int i = 0; i < 10; ++i) {
        moveTo(d, 25 + 5 * i);
        click(d, at(d, 5, 25 + 5 * i));
    }
    ASSERT_EQ(d->diagram().markers().pairCount(), 10);
    const auto ten = pairsOf(d->diagram());
    EXPECT_EQ(ten.front(), (std::pair<int, int>{20, 35})); // the threshold pair stays
    // Delete takes the pair nearest to the comparison level on its side.
    moveTo(d, 41);
    key(form, Qt::Key_Delete);
    EXPECT_EQ(d->diagram().markers().pairCount(), 9);
    click(d, at(d, 5, 41), Qt::RightButton);

    FowlerExam stored;
    form.storeExam(stored);
    EXPECT_TRUE(stored.Modified);
    const QByteArray block = stored.getData();
    EXPECT_EQ(fowler::count(block), 1);
    EXPECT_EQ(fowler::readPoint(block, 0, 0, 0).frequency, 1000);
    const QByteArray bytes = examrecord::writeFowler(block);
    FowlerExam reloaded;
    reloaded.ID = 44;
    reloaded.setData(examrecord::readFowler(bytes));

    FowlerForm again;
    again.showExam(&reloaded);
    EXPECT_EQ(again.examNumber(), 44);
    EXPECT_EQ(pairsOf(again.diagram(0)->diagram()), pairsOf(d->diagram()));
    FowlerExam untouched;
    again.storeExam(untouched);
    EXPECT_FALSE(untouched.Modified);
    EXPECT_EQ(untouched.getData(), block);

    const QByteArray lines = gdt::fowlerResultLines(block).join();
    EXPECT_TRUE(lines.contains("9630")) << lines.toStdString();
}

// A diagram started at another frequency loses its pairs, and the exam
// counts as changed so that the record loses them too.
TEST_F(FowlerFormOnTheDevice, StartingAtAnotherFrequencyDropsThePairsAndMarksTheExam)
{
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(0);
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.left() + 1, plot.center().y()));
    click(d, at(d, 5, 45), Qt::RightButton);
    FowlerExam first;
    form.storeExam(first);
    FowlerExam shown;
    shown.ID = 9;
    shown.setData(first.getData());
    form.showExam(&shown);
    FowlerExam untouched;
    form.storeExam(untouched);
    EXPECT_FALSE(untouched.Modified);

    form.frequencyBox()->frequencyTrackBar()->setValue(2000);
    EXPECT_EQ(model.frequency(0), 2000u);
    click(d, QPoint(plot.left() + 1, plot.center().y()));
    click(d, at(d, 5, 45), Qt::RightButton);
    EXPECT_EQ(d->diagram().sideFrequency(0), 2000);
    EXPECT_EQ(d->diagram().markers().pairCount(), 0); // no thresholds at 2 kHz
    FowlerExam changed;
    form.storeExam(changed);
    EXPECT_TRUE(changed.Modified);
    EXPECT_EQ(fowler::count(changed.getData()), 0);
}

// The window going to the background ends a comparison: tones off, pointer
// free.
TEST_F(FowlerFormOnTheDevice, DeactivationEndsTheComparison)
{
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(1);
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.left() + 1, plot.center().y()));
    moveTo(d, 40);
    ASSERT_TRUE(model.output(0));
    form.formDeactivate(&form);
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(model.output(1));
    EXPECT_EQ(d->diagram().capture(), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(form.frequencyBox()->isEnabled());
}

// The control keys: reference and comparison level, activate (store),
// interrupt and deactivate; a key with a modifier does nothing.
TEST_F(FowlerFormOnTheDevice, ControlKeysDriveTheComparison)
{
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(0);
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.center().x() + 2, plot.center().y())); // left compared: 30 / 45
    key(form, Qt::Key_Up);                                      // comparison 5 dB softer, exactly
    EXPECT_EQ(model.level(1), 40);
    EXPECT_TRUE(model.output(1));
    QTest::keyClick(&form, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(model.level(1), 40);
    key(form, Qt::Key_PageDown); // reference 5 dB louder
    EXPECT_EQ(model.level(0), 35);
    key(form, Qt::Key_I); // interrupt
    EXPECT_FALSE(model.output(1));
    key(form, Qt::Key_I);
    EXPECT_TRUE(model.output(1));
    key(form, Qt::Key_Space); // a click at the pointer: stores and raises
    EXPECT_EQ(d->diagram().markers().pairCount(), 2);
    EXPECT_EQ(model.level(0), 45);
    key(form, Qt::Key_E); // deactivate
    EXPECT_EQ(d->diagram().capture(), 0);
    // Keys do nothing without a comparison.
    key(form, Qt::Key_Up);
    EXPECT_EQ(d->diagram().capture(), 0);
}

// The Fowler properties: keys taken as pressed, the limit's track bar, a
// key given twice questioned, OK stores and the diagrams take it over.
TEST_F(FowlerFormOnTheDevice, PropertiesDialogStoresKeysAndLimit)
{
    FowlerForm form;
    takeOver(form);
    // Step by step, each time the dialog is the modal window: keys, then
    // (after the duplicate was questioned) the limit and OK.
    int stage = 0;
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *dialog = qobject_cast<FowlerPropertiesForm *>(modal);
        if (!dialog)
            return;
        if (QApplication::activeWindow() != dialog) {
            dialog->activateWindow(); // focus moves only in the active window
            return;
        }
        if (stage == 0) {
            stage = 1;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Fowler Eigenschaften"));
            EXPECT_EQ(dialog->lblMaxAutomaticLevel()->text(), QStringLiteral("50 dB"));
            VirtualKeyEdit *up = dialog->keyEdit(FowlerPropertiesForm::fMaskingUp);
            EXPECT_EQ(up->text(), QStringLiteral("Bild auf"));
            up->setFocus();
            QTest::keyClick(up, Qt::Key_F, Qt::ControlModifier); // no single key
            EXPECT_EQ(up->key(), kPageUp);
            QTest::keyClick(up, Qt::Key_Z);
            EXPECT_EQ(up->key(), 0x5A);
            QTest::keyClick(up, Qt::Key_Backspace);
            EXPECT_EQ(up->key(), 0);
            QTest::keyClick(up, Qt::Key_Up); // already the comparison's "Pegel -"
            EXPECT_EQ(up->key(), kUp);
            QTest::keyClick(up, Qt::Key_Tab); // leaving the field questions it
        } else if (stage == 1 && !answerer.texts.isEmpty()) {
            stage = 2;
            dialog->keyEdit(FowlerPropertiesForm::fMaskingUp)->setKey(0x5A);
            dialog->tbrMaxAutomaticLevel()->setValue(85);
            EXPECT_EQ(dialog->lblMaxAutomaticLevel()->text(), QStringLiteral("85 dB"));
            dialog->accept();
        }
    });
    testButton.click();
    ASSERT_EQ(stage, 2);
    EXPECT_EQ(answerer.texts, QStringList{FowlerPropertiesForm::duplicateMessage()});
    const FowlerSettings stored = FowlerSettings::read();
    EXPECT_EQ(stored.maxAutomaticLevel, 85);
    EXPECT_EQ(stored.keys.maskingUp, 0x5A);
    EXPECT_EQ(stored.keys.signalUp, kUp);
    EXPECT_EQ(form.diagram(4)->diagram().maxAutomaticLevel(), 85);
    EXPECT_EQ(form.diagram(4)->diagram().keys().maskingUp, 0x5A);
}

// A harness balances the recruiting left ear against the normal right ear:
// it moves the comparison level with the mouse until the virtual patient
// finds both tones equally loud, and stores the pair. The stored pairs show
// the recruitment: the left ear needs 5 dB more for every 10 dB more on the
// right.
TEST_F(FowlerFormOnTheDevice, BalancingARecruitingEarFindsTheRecruitment)
{
    settings.maxAutomaticLevel = 110;
    settings.write();
    configuration.SignalLevelStep = 1;
    current.clear();
    auto audiogram = std::make_unique<AudiogramExam>();
    audiogram->setData(audiogramWith(0, 50));
    current.add(std::move(audiogram));
    FowlerForm form;
    takeOver(form);
    FowlerDiagramWidget *d = form.diagram(0);
    const QRect plot = d->plotRect();
    click(d, QPoint(plot.center().x() + 2, plot.center().y())); // left compared: 10 / 60

    // The patient's answer for what the device presents now.
    int asked = 0;
    auto louder = [&]() -> QString {
        ++asked;
        sim.send(QStringLiteral("louder"));
        QString answer;
        EXPECT_TRUE(sim.waitForLog(
            [&](const QJsonObject &f) {
                if (f.value(QStringLiteral("line")) != QStringLiteral("louder"))
                    return false;
                answer = f.value(QStringLiteral("answer")).toString();
                return true;
            },
            asked));
        return answer;
    };
    // Moves the comparison level and waits until the device has it, and
    // the tones switched on.
    auto present = [&](int level) {
        moveTo(d, level);
        ASSERT_EQ(model.level(1), level);
        ASSERT_TRUE(model.output(1));
        settle();
    };
    for (int pair = 0; pair < 5; ++pair) {
        int level = model.level(1);
        present(level == 0 ? 1 : level - 1); // the tones sound after a move
        level = model.level(1);
        for (int tries = 0; tries < 40; ++tries) {
            const QString answer = louder();
            if (answer == QLatin1String("equal"))
                break;
            level += answer == QLatin1String("left") ? -1 : 1;
            present(level);
        }
        click(d, at(d, 5, level));
    }
    click(d, at(d, 5, 50), Qt::RightButton);

    const auto pairs = pairsOf(d->diagram());
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[0], (std::pair<int, int>{0, 50})); // the thresholds
    for (size_t i = 1; i < pairs.size(); ++i) {
        const auto [right, left] = pairs[i];
        EXPECT_EQ(right, 10 * int(i));
        // Equal loudness at 50 + right / 2, within the patient's 2 dB.
        EXPECT_NEAR(left, 50 + right / 2.0, 1.0) << i;
    }
    // Recruitment: 40 dB more on the right, about 20 dB more on the left.
    EXPECT_NEAR(pairs[5].second - pairs[1].second, 20, 2);
    if (const QByteArray dir = qgetenv("LYR_SCREENSHOT_DIR"); !dir.isEmpty())
        form.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/fowler-form.png"));
}

} // namespace
} // namespace lyr

namespace lyr {
namespace {

// The Fowler scheme dialog: earphone and "zwei Frequenzen" shown and built,
// an earphone the audiometer lacks drawn grey and refused.
TEST(FowlerSignalSchemeForm, ShowsAndBuildsTheScheme)
{
    TestHome home;
    FowlerSignalSchemeForm form;
    form.setEquippedPhones(0x000C); // air conduction 2 and 3
    EXPECT_TRUE(form.cmbSignalPhone()->isGrey(0));
    EXPECT_FALSE(form.cmbSignalPhone()->isGrey(1));
    FowlerSignalScheme s;
    s.signalPhone = tdAC3;
    s.useSecondFrequency = 1;
    form.showScheme(s);
    EXPECT_EQ(form.cmbSignalPhone()->currentText(), QStringLiteral("Luftleitung 3 (EARTone)"));
    EXPECT_TRUE(form.chkbxUseSecondFrequency()->isChecked());
    EXPECT_EQ(form.createScheme()->bytes(), s.bytes());
    EXPECT_TRUE(form.checkCombination().isEmpty());
    // A code without an item leaves the choice as it is.
    s.signalPhone = 7;
    form.showScheme(s);
    EXPECT_EQ(form.createScheme()->bytes()[0], char(tdAC3));
    form.cmbSignalPhone()->setCurrentIndex(0);
    EXPECT_EQ(form.checkCombination(),
              QStringLiteral("Die von Ihnen gewählte Kombination kann nicht gesetzt werden.\r\n"
                             "Bitte verändern sie die Einstellung für den Kopfhörer."));
}

} // namespace
} // namespace lyr
