// The audiogram windows as far as they show and store results: layout, exam
// round trips, comparison data, the marker menu, the scheme button and the
// channel-state boxes and lamps following the simulated audiometer.

#include "../app/GuiTestUtil.h"
#include "tone/AudiogramForm.h"
#include "tone/SisiTestTable.h"
#include "tone/WeberRinneTableWidget.h"

#include "EventWait.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "link/ui/PatButtonPanel.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "tone/AudiogramSignalSchemeForm.h"
#include "tone/AudiometerChannelStateGroupBox.h"
#include "tone/HiAudiogramForm.h"
#include "tone/LyrAudiogramWidget.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::SimProcess;
using test::TestHome;
using test::whenModal;

// Each case gives a window size and the rectangles audiogramFormLayout must return. Across the
// cases a unit u is the height divided by 20. The diagram squares start at 3.5u below the top and
// are 16 pixels in from the outer edges. The state boxes sit 8 pixels below the squares and are 2u
// high. The Weber-Rinne box is centred on the middle.
TEST(AudiogramFormLayout, DiagramsLampsAndBoxesFollowTheHeight)
{
    struct Case
    {
        int w, h;
        // The diagrams, lamp panels, state boxes and SISI tables hold one rectangle per side,
        // index 0 right and 1 left. The Weber-Rinne table is a single rectangle.
        AudiogramFormLayout expected;
    };
    // Worked example for 800 x 500: the square begins at x 16 and is 350 wide, so the right lamp
    // starts at 16 + 350 + 8 = 374. The state box starts at y 88 + 350 + 8 = 446 and is 2u = 50
    // high.
    const Case cases[] = {
        // u = 25: squares of 350 at 3.5u = 87.5 -> 88; the lamps stop 8
        // pixels before the middle (400 - 8 - 374 = 18 < u).
        {800,
         500,
         {{QRect(16, 88, 350, 350), QRect(434, 88, 350, 350)},
          {QRect(374, 88, 18, 350), QRect(408, 88, 18, 350)},
          {QRect(8, 446, 384, 50), QRect(408, 446, 384, 50)},
          {QRect(16, 8, 325, 62), QRect(459, 8, 325, 62)},
          QRect(360, 8, 80, 62)}},
        // A wide window: the lamps are u wide.
        {1000,
         500,
         {{QRect(16, 88, 350, 350), QRect(634, 88, 350, 350)},
          {QRect(374, 88, 25, 350), QRect(601, 88, 25, 350)},
          {QRect(8, 446, 484, 50), QRect(508, 446, 484, 50)},
          {QRect(16, 8, 325, 62), QRect(659, 8, 325, 62)},
          QRect(460, 8, 80, 62)}},
        // u = 28: squares of 392 would leave the lamps nothing; the squares
        // give way to 358 so that each lamp keeps 10 pixels.
        {800,
         560,
         {{QRect(16, 98, 358, 358), QRect(426, 98, 358, 358)},
          {QRect(382, 98, 10, 358), QRect(408, 98, 10, 358)},
          {QRect(8, 500, 384, 56), QRect(408, 500, 384, 56)},
          {QRect(16, 8, 364, 70), QRect(420, 8, 364, 70)},
          QRect(355, 8, 90, 70)}},
        // u = 21.5: the lamp width 21.5 and the middle 400.5 are ties (22,
        // 400); 3.5u = 75.25.
        {801,
         430,
         {{QRect(16, 75, 301, 301), QRect(484, 75, 301, 301)},
          {QRect(325, 75, 22, 301), QRect(454, 75, 22, 301)},
          {QRect(8, 383, 384, 43), QRect(409, 383, 384, 43)},
          {QRect(16, 8, 280, 54), QRect(505, 8, 280, 54)},
          QRect(366, 8, 69, 54)}},
    };
    // A mismatch in one case does not hide the later ones, since EXPECT is used rather than
    // ASSERT. SCOPED_TRACE names the size that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // The layout is computed from the width and height alone, without a widget, so this test
        // needs no window or TestHome.
        const AudiogramFormLayout layout = audiogramFormLayout(c.w, c.h);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(layout.diagram[side], c.expected.diagram[side]) << side;
            EXPECT_EQ(layout.panel[side], c.expected.panel[side]) << side;
            EXPECT_EQ(layout.stateBox[side], c.expected.stateBox[side]) << side;
            EXPECT_EQ(layout.sisiTable[side], c.expected.sisiTable[side]) << side;
        }
        EXPECT_EQ(layout.weberRinneTable, c.expected.weberRinneTable);
    }
}

// The real widgets must occupy exactly the rectangles the pure layout function returns for the
// same size.
TEST(AudiogramForm, PartsSitWhereTheLayoutPutsThem)
{
    TestHome home;
    AudiogramForm form;
    // The window is made taller by kBottomPanelHeight. The layout below is computed for 800 x 500,
    // so the bottom panel is outside the area audiogramFormLayout divides.
    form.resize(800, 500 + AudiogramForm::kBottomPanelHeight);
    form.show();
    // Geometry is only final once the window is exposed and laid out. Without this wait the checks
    // could read the initial geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const AudiogramFormLayout layout = audiogramFormLayout(800, 500);
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(form.diagram(side)->geometry(), layout.diagram[side]);
        EXPECT_EQ(form.patButtonPanel(side)->geometry(), layout.panel[side]);
        EXPECT_EQ(form.channelStateBox(side)->geometry(), layout.stateBox[side]);
        // Each part is bound to the channel of its side, so the right panel and box follow channel
        // 0.
        EXPECT_EQ(form.patButtonPanel(side)->channel(), side);
        EXPECT_EQ(form.channelStateBox(side)->channel(), side);
        EXPECT_EQ(form.diagram(side)->diagram().side(), side);
        EXPECT_EQ(form.sisiTable(side)->geometry(), layout.sisiTable[side]);
        EXPECT_EQ(form.sisiTable(side)->ear(), side);
    }
    EXPECT_EQ(form.weberRinneTable()->geometry(), layout.weberRinneTable);
    // The titles carry a leading and a trailing space, and the comparison is exact.
    EXPECT_EQ(form.channelStateBox(0)->title(), QStringLiteral(" Rechtes Ohr "));
    EXPECT_EQ(form.channelStateBox(1)->title(), QStringLiteral(" Linkes Ohr "));
    const QStringList captions = {QStringLiteral("Mikro F5"), QStringLiteral("Unsicher F6"),
                                  QStringLiteral("keine Antwort F7"), QStringLiteral("+ 20 dB F8")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form.speedButton(i)->text(), captions[i]);
        // Each speed button is at least 96 pixels wide and never narrower than its caption's text
        // advance, so a longer caption widens the button instead of being clipped.
        EXPECT_GE(form.speedButton(i)->width(), 96);
        EXPECT_GE(form.speedButton(i)->width(),
                  form.speedButton(i)->fontMetrics().horizontalAdvance(captions[i]));
    }
    EXPECT_EQ(form.speedButton(0)->statusTip(), QStringLiteral("schaltet das Mikrofon"));
    // F5 and F8 are shortcuts on the actions themselves; the buttons share those actions.
    EXPECT_EQ(form.actMicro()->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(form.actAC1Boost()->shortcut(), QKeySequence(Qt::Key_F8));
}

// An audiogram block with thresholds on both ears.
QByteArray resultsBlock()
{
    // Marker::create takes side, level, frequency, flags and kind, as the finds below show: a
    // kind-1 marker is found in list 0 at its frequency with its level. The right ear gets two
    // kind-1 markers and one kind-3 marker; the left ear gets one uncertain marker at 2000 Hz.
    LyrStaticAudiogram right(0), left(1);
    right.addMarker(Marker::create(0, 20, 1000, 0, 1));
    right.addMarker(Marker::create(0, 35, 4000, 0, 1));
    right.addMarker(Marker::create(0, 10, 1000, 0, 3));
    left.addMarker(Marker::create(1, 50, 500, 0, 1));
    left.addMarker(Marker::create(1, 60, 2000, mfUncertain, 1));
    // Both sides write into the same zero-filled block of the fixed size. Loading that block into
    // a side-0 and a side-1 audiogram gives each ear back its own markers.
    QByteArray block(kAudiogramBlockSize, '\0');
    right.storeExamBlock(block);
    left.storeExamBlock(block);
    return block;
}

// An exam shown and stored again without changes must come back with the same identity, date,
// examiner and bytes, and must not be flagged as modified.
TEST(AudiogramForm, StoringAShownExamGivesItBackUnchanged)
{
    TestHome home;
    AudiogramExam stored;
    stored.ID = 17;
    stored.Creation = 46000.5;
    stored.Examiner = QStringLiteral("Dr. Weiß");
    stored.setData(resultsBlock());

    AudiogramForm form;
    form.showExam(&stored);
    EXPECT_EQ(form.examNumber(), 17);
    EXPECT_EQ(form.examDate(), 46000.5);
    EXPECT_FALSE(form.diagram(0)->diagram().markers().isEmpty());
    EXPECT_FALSE(form.diagram(1)->diagram().markers().isEmpty());
    ASSERT_NE(form.diagram(1)->diagram().markers().list(0).find(2000), nullptr);

    // examClass returns a factory, and calling it yields a new exam of the form's own exam type.
    std::unique_ptr<Exam> out = form.examClass()();
    // The caller's ID is changed after showExam. The stored exam still carries 17, so the form
    // kept its own copy of the ID rather than reading the caller's object.
    stored.ID = 99; // the caller's exam stays the caller's
    form.storeExam(*out);
    auto *audiogram = dynamic_cast<AudiogramExam *>(out.get());
    ASSERT_NE(audiogram, nullptr);
    EXPECT_EQ(out->ID, 17);
    EXPECT_EQ(out->Creation, 46000.5);
    EXPECT_EQ(out->Examiner, QStringLiteral("Dr. Weiß"));
    EXPECT_FALSE(out->Modified);
    // Byte-for-byte equality with a freshly built block: showing and storing neither reorders nor
    // drops markers.
    EXPECT_EQ(audiogram->getData(), resultsBlock());

    // A new result marks the exam as changed, and it is stored with it.
    form.diagram(1)->diagram().addMarker(Marker::create(1, 45, 1000, 0, 1));
    AudiogramExam changed;
    form.storeExam(changed);
    EXPECT_TRUE(changed.Modified);
    LyrStaticAudiogram check(1);
    check.loadExamBlock(changed.getData());
    ASSERT_NE(check.markers().list(0).find(1000), nullptr);
    EXPECT_EQ(check.markers().list(0).find(1000)->level, 45);
    ASSERT_NE(check.markers().list(0).find(500), nullptr);
}

// Showing null after a real exam must clear everything left from the exam before, not keep its
// markers.
TEST(AudiogramForm, WithoutAnExamItShowsANewEmptyOne)
{
    TestHome home;
    AudiogramForm form;
    AudiogramExam stored;
    stored.ID = 3;
    stored.setData(resultsBlock());
    form.showExam(&stored);
    form.showExam(nullptr);
    // -1 is the number of a new, unsaved exam. The stored exam also gets -1 and stays unmodified,
    // because nothing was entered.
    EXPECT_EQ(form.examNumber(), -1);
    EXPECT_TRUE(form.diagram(0)->diagram().markers().isEmpty());
    AudiogramExam out;
    form.storeExam(out);
    EXPECT_EQ(out.ID, -1);
    EXPECT_FALSE(out.Modified); // the main window discards it
}

// Loads comparison markers into both diagrams, then toggles the marker visibility menu and checks
// the bit masks.
TEST(AudiogramForm, ComparisonDataAndTheMarkerMenu)
{
    TestHome home;
    AudiogramForm form;
    AudiogramExam older;
    older.ID = 5;
    older.setData(resultsBlock());
    form.showComparisonExam(&older);
    EXPECT_EQ(form.comparisonExamNumber(), 5);
    ASSERT_NE(form.diagram(0)->diagram().comparisonMarkers(), nullptr);
    EXPECT_FALSE(form.diagram(0)->diagram().comparisonMarkers()->isEmpty());

    // All items are checked at first; clearing two of them hides their kinds.
    const QList<QAction *> items = form.pmMarkerVisibility()->actions();
    // The count of 11 includes separators, which is why the check below lets separators through
    // unchecked.
    ASSERT_EQ(items.size(), 11);
    for (QAction *item : items)
        EXPECT_TRUE(item->isSeparator() || item->isChecked()) << item->text().toStdString();
    EXPECT_EQ(items[0]->text(), QStringLiteral("Luftleitung"));
    EXPECT_EQ(items[10]->text(), QStringLiteral("Vergleichsdaten"));
    items[0]->trigger();  // Luftleitung
    items[10]->trigger(); // Vergleichsdaten
    for (int side = 0; side < 2; ++side) {
        // With everything visible the mask is 0x1FFFF. Clearing Luftleitung removes bits 0 and 1,
        // giving 0x1FFFC. Vergleichsdaten touches no bit; it only hides the comparison markers.
        EXPECT_EQ(form.diagram(side)->diagram().visibility(), 0x1FFFCu);
        EXPECT_FALSE(form.diagram(side)->diagram().comparisonVisible());
    }
    items[4]->trigger(); // Freifeld Monaural: bits 6 to 9
    // Clearing bits 6 to 9 (0x3C0) as well: 0x1FFFC - 0x3C0 = 0x1FC3C, on both diagrams alike,
    // although only the left one is checked.
    EXPECT_EQ(form.diagram(1)->diagram().visibility(), 0x1FC3Cu);
    items[0]->trigger();
    items[10]->trigger();
    // Triggering the same items again turns them back on: 0x1FFFF - 0x3C0 = 0x1FC3F, with the
    // comparison shown again.
    EXPECT_EQ(form.diagram(0)->diagram().visibility(), 0x1FC3Fu);
    EXPECT_TRUE(form.diagram(0)->diagram().comparisonVisible());

    form.showComparisonExam(nullptr);
    // Without comparison data the number is 0, whereas the missing current exam above reads -1.
    EXPECT_EQ(form.comparisonExamNumber(), 0);
    EXPECT_EQ(form.diagram(1)->diagram().comparisonMarkers(), nullptr);
}

// The high-frequency window stores the same AudiogramExam type, but on its own diagram widget
// class and marker list kind.
TEST(AudiogramForm, HighFrequencyWindowMakesAudiogramExamsOnItsOwnDiagrams)
{
    TestHome home;
    HiAudiogramForm form;
    EXPECT_EQ(form.examType(), 1);
    std::unique_ptr<Exam> exam = form.examClass()();
    EXPECT_NE(dynamic_cast<AudiogramExam *>(exam.get()), nullptr);
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(form.diagram(side)->diagram().markerListClass(), MarkerListKind::HiAudiogram);
        EXPECT_NE(dynamic_cast<LyrHiAudiogramWidget *>(form.diagram(side)), nullptr);
    }
    AudiogramForm normal;
    EXPECT_EQ(normal.diagram(0)->diagram().markerListClass(), MarkerListKind::NormAudiogram);
    EXPECT_NE(normal.diagramClass(), form.diagramClass());

    // The audiogram block keeps the normal diagram's frequencies when the
    // high-frequency window stores its own.
    AudiogramExam stored;
    // The block comes from the normal diagrams. After the high-frequency form adds 12500 Hz, a
    // normal side-0 audiogram loaded from the result still finds the 1000 Hz threshold beside the
    // new one.
    stored.setData(resultsBlock());
    form.showExam(&stored);
    form.diagram(0)->diagram().addMarker(Marker::create(0, 70, 12500, 0, 1));
    AudiogramExam out;
    form.storeExam(out);
    LyrStaticAudiogram normalRight(0);
    normalRight.loadExamBlock(out.getData());
    ASSERT_NE(normalRight.markers().list(0).find(1000), nullptr);
    ASSERT_NE(normalRight.markers().list(0).find(12500), nullptr);
    EXPECT_EQ(normalRight.markers().list(0).find(12500)->level, 70);
}

// Attaching the button enables it and gives it the form's test-mode menu.
TEST(AudiogramForm, TestModeMenuOffersTheModesOfTheDiagrams)
{
    TestHome home;
    AudiogramForm form;
    QToolButton button;
    button.setEnabled(false);
    form.attachTestModeButton(&button);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.menu(), form.pmTestMode());
    QStringList captions;
    for (QAction *item : form.pmTestMode()->actions()) {
        if (item->isSeparator())
            continue;
        captions << item->text();
        // The supplementary tests open their tool windows; automatic tests
        // do not exist: their items stay disabled.
        EXPECT_EQ(item->isEnabled(), captions.size() <= 8) << item->text().toStdString();
    }
    EXPECT_EQ(
        captions,
        QStringList({QStringLiteral("Ton&audiometrie"), QStringLiteral("&Unbehaglichkeitsschwelle"),
                     QStringLiteral("&Langenbeck"), QStringLiteral("Tinnitus&bestimmung"),
                     QStringLiteral("&Tinnitusverdeckung"), QStringLiteral("&Weber+Rinne"),
                     QStringLiteral("&SISI"), QStringLiteral("&Lüscher"),
                     QStringLiteral("automatisch &ansteigend"),
                     QStringLiteral("automatische &eingabelnd")}));
    // Tone audiometry is the checked mode at first.
    EXPECT_TRUE(form.pmTestMode()->actions().first()->isChecked());
}

// A scheme with sine tone and Q1.4 narrow-band masking on the given transducers. The other fields
// keep their defaults.
AudiogramSignalScheme schemeOf(uint8_t signalPhone, uint8_t maskingPhone)
{
    AudiogramSignalScheme scheme;
    scheme.signalPhone = signalPhone;
    scheme.signalType = stSine;
    scheme.maskingPhone = maskingPhone;
    scheme.maskingSignalType = stNarrowBand14;
    scheme.maskingMode = 3;
    return scheme;
}

// The window on the simulated audiometer, with all transducers fitted.
class AudiogramFormOnTheDevice : public ::testing::Test
{
protected:
    // The simulator runs fast and without a patient, so no patient button is pressed unless the
    // test presses it. The built-in connector offsets are set before the model gets the port.
    void SetUp() override
    {
        ASSERT_TRUE(sim.start(
            {QStringLiteral("--fast"), QStringLiteral("--patient"), QStringLiteral("none")}));
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        model.setPort(sim.portPath());
        configuration.EquippedPhones = 0x03FE;
        // The takeover test reads the second value back as channel 1's microphone table entry.
        configuration.VUValues[3] = {1700, 1650};
    }
    // Switching the audiometer off at the end keeps one test's mode and output from reaching the
    // next.
    void TearDown() override { model.setMode(BasicAudiometer::ModeOff); }

    // As the main window hands the audiometer over.
    void takeOver(AudiogramForm &form)
    {
        form.setAudiometer(&model);
        form.applyConfiguration(configuration);
        form.attachSchemeButton(&schemeButton);
        form.attachTestModeButton(&testButton);
    }

    TestHome home;
    SimProcess sim;
    Audiometer model;
    Configuration configuration;
    QToolButton schemeButton;
    QToolButton testButton;
};

// The registry's current scheme is written before the form exists, so setAudiometer must reset the
// device and then apply that bone conduction scheme.
TEST_F(AudiogramFormOnTheDevice, TakingTheAudiometerResetsItAndAppliesTheCurrentScheme)
{
    const AudiogramSignalSchemeRegistry registry;
    AudiogramSignalScheme boneScheme = schemeOf(tdBCMastoid, tdAC3);
    boneScheme.pmFrequency = tmPulse4Hz;
    registry.writeScheme(QStringLiteral("Knochenleitung"), boneScheme);
    registry.writeCurrentName(QStringLiteral("Knochenleitung"));

    AudiogramForm form;
    form.resize(800, 524);
    form.show();
    takeOver(form);
    // Waits until the simulator reports the device started, so the mode and channel settings below
    // have reached it.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    EXPECT_EQ(model.mode(), BasicAudiometer::ModeTable);
    EXPECT_EQ(model.transducer(0), tdBCMastoid);
    EXPECT_EQ(model.transducer(1), tdAC3);
    EXPECT_EQ(model.toneMode(0), tmPulse4Hz);
    EXPECT_EQ(model.vuTable(psMicrophone, 1), 1650);
    // Neither transducer in the scheme is air conduction 1, so the boost action stays disabled.
    EXPECT_FALSE(form.actAC1Boost()->isEnabled());

    // The boxes show the channels from the moment they are attached.
    AudiometerChannelStateGroupBox *right = form.channelStateBox(0);
    AudiometerChannelStateGroupBox *left = form.channelStateBox(1);
    // Output is off after the reset, so the level reads AUS even though the scheme is applied.
    EXPECT_EQ(right->levelLabel()->text(), QStringLiteral("Pegel: AUS"));
    EXPECT_EQ(right->frequencyLabel()->text(), QStringLiteral("Frequenz:1000 Hz"));
    EXPECT_EQ(right->signalLabel()->text(), QStringLiteral("Signal:Sinus (PM)"));
    EXPECT_EQ(left->signalLabel()->text(), QStringLiteral("Signal:Schmalbandrauschen Q1.4 "));
    model.setOutput(1, true);
    model.setLevel(1, 40);
    // The boxes are updated from the model directly: switching channel 1 on at 40 dB changes only
    // the left box.
    EXPECT_EQ(left->levelLabel()->text(), QStringLiteral("Pegel:40 dB HL"));
    EXPECT_EQ(right->levelLabel()->text(), QStringLiteral("Pegel: AUS"));

    // The patient's buttons light the lamps.
    sim.press(1);
    ASSERT_TRUE(test::waitUntil([&] { return form.patButtonPanel(1)->pressed(); }));
    EXPECT_FALSE(form.patButtonPanel(0)->pressed());
    sim.release();
    ASSERT_TRUE(test::waitUntil([&] { return !form.patButtonPanel(1)->pressed(); }));

    // A second hand-over (after a reconnection) resets again.
    form.formDeactivate(&form);
    form.setAudiometer(&model);
    EXPECT_FALSE(model.output(1));
    EXPECT_EQ(left->levelLabel()->text(), QStringLiteral("Pegel: AUS"));
    EXPECT_EQ(model.transducer(0), tdBCMastoid);
}

// The current name still points to a scheme that no longer exists, so applying it is skipped
// rather than failing.
TEST_F(AudiogramFormOnTheDevice, ADeletedCurrentSchemeAppliesNothing)
{
    const AudiogramSignalSchemeRegistry registry;
    registry.writeScheme(QStringLiteral("Alt"), schemeOf(tdAC1, tdAC1));
    registry.writeCurrentName(QStringLiteral("Alt"));
    registry.deleteScheme(QStringLiteral("Alt"));
    AudiogramForm form;
    takeOver(form);
    // What the reset set stays: air conduction 2, sine and narrow-band noise.
    EXPECT_EQ(model.transducer(0), tdAC2);
    EXPECT_EQ(model.transducer(1), tdAC2);
    EXPECT_EQ(model.signalType(0), stSine);
    EXPECT_EQ(model.signalType(1), stNarrowBand14);
}

TEST_F(AudiogramFormOnTheDevice, BoostKeyFollowsAirConductionOneInTheScheme)
{
    AudiogramForm form;
    takeOver(form);
    struct Case
    {
        uint8_t signal, masking;
        bool boost;
    };
    // The boost is available whenever air conduction 1 is either the signal or the masking
    // transducer, and not otherwise.
    const Case cases[] = {{tdAC2, tdAC3, false},
                          {tdAC1, tdBCForehead, true},
                          {tdBCMastoid, tdAC1, true},
                          {tdFFFrontal, tdAC2, false}};
    for (const Case &c : cases) {
        form.applyScheme(schemeOf(c.signal, c.masking));
        EXPECT_EQ(form.actAC1Boost()->isEnabled(), c.boost) << int(c.signal) << int(c.masking);
        EXPECT_EQ(form.speedButton(3)->isEnabled(), c.boost);
        EXPECT_EQ(model.transducer(0), c.signal);
        EXPECT_EQ(model.transducer(1), c.masking);
    }
    // F8 as the main window routes it: the boost goes to the device.
    form.applyScheme(schemeOf(tdAC1, tdAC1));
    QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
    // isShortCut returns true when the form handled the key. Here F8 toggles the boost on.
    EXPECT_TRUE(form.isShortCut(&f8));
    EXPECT_TRUE(model.boost());
    // Both earphones: each may now present up to 20 dB more.
    EXPECT_TRUE(model.boost(0));
    EXPECT_TRUE(model.boost(1));
    EXPECT_TRUE(form.speedButton(3)->isChecked());
    // Waits until the simulator has received that command, so the boost has reached the device and
    // not only the model.
    EXPECT_TRUE(sim.waitForCommand(0x32));
    // A second press through the button turns the boost off again; button and key share the
    // action.
    form.speedButton(3)->click();
    EXPECT_FALSE(model.boost());
    // Keys the window has no use for are left alone.
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    EXPECT_FALSE(form.isShortCut(&f9));
    // "Unsicher" is the window's key, but without an ear under test it
    // stores nothing.
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    // F6 is accepted as the form's key but adds no marker to either diagram, because no ear is
    // under test.
    EXPECT_TRUE(form.isShortCut(&f6));
    EXPECT_TRUE(form.diagram(0)->diagram().markers().isEmpty());
    EXPECT_TRUE(form.diagram(1)->diagram().markers().isEmpty());
}

TEST_F(AudiogramFormOnTheDevice, TalkOverSwitchesBothChannelsToTheMicrophoneAndBack)
{
    AudiogramForm form;
    takeOver(form);
    form.applyScheme(schemeOf(tdAC3, tdAC3));
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // F5 puts channel 0 on the preselected signal, with channel 1's preselector on the microphone,
    // output on at 50 dB, and the Mikro button checked.
    ASSERT_TRUE(form.isShortCut(&f5));
    EXPECT_TRUE(model.talkOver());
    EXPECT_EQ(model.signalType(0), stPreSelect);
    EXPECT_EQ(model.preselector(1), psMicrophone);
    EXPECT_TRUE(model.output(0));
    EXPECT_EQ(model.level(0), 50);
    EXPECT_TRUE(form.speedButton(0)->isChecked());
    // Choosing a scheme ends talk-over first.
    form.applyScheme(schemeOf(tdAC2, tdAC2));
    EXPECT_FALSE(model.talkOver());
    EXPECT_FALSE(form.speedButton(0)->isChecked());
    EXPECT_FALSE(model.output(0));
    EXPECT_EQ(model.signalType(0), stSine);
    EXPECT_EQ(model.transducer(0), tdAC2);
}

TEST_F(AudiogramFormOnTheDevice, SchemeButtonOffersTheStoredSchemesAndTheDialog)
{
    const AudiogramSignalSchemeRegistry registry;
    registry.writeScheme(QStringLiteral("Standard"), schemeOf(tdAC2, tdAC2));
    registry.writeScheme(QStringLiteral("Freifeld"), schemeOf(tdFFFrontal, tdAC3));
    registry.writeShortcut(QStringLiteral("Freifeld"), QKeySequence(Qt::CTRL | Qt::Key_2));
    registry.writeCurrentName(QStringLiteral("Standard"));
    AudiogramForm form;
    takeOver(form);
    QMenu *menu = schemeButton.menu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction *item : menu->actions())
        names << item->text();
    // The menu lists Freifeld before Standard, although Standard was written first.
    EXPECT_EQ(names, QStringList({QStringLiteral("Freifeld"), QStringLiteral("Standard")}));
    // The current scheme is the checked item.
    EXPECT_TRUE(menu->actions().at(1)->isChecked());

    // Choosing a menu item applies the scheme to the device and records it as the current name in
    // the registry.
    menu->actions().at(0)->trigger();
    EXPECT_EQ(model.transducer(0), tdFFFrontal);
    EXPECT_EQ(model.transducer(1), tdAC3);
    EXPECT_EQ(registry.readCurrentName(), QStringLiteral("Freifeld"));
    EXPECT_EQ(form.channelStateBox(0)->transducerLabel()->text().left(8),
              QStringLiteral("Wandler:"));

    // A click opens the scheme dialog; its OK applies what it shows.
    bool dialogSeen = false;
    // Registers a handler to run when the next modal dialog opens. The button click below opens
    // it, and the handler closes it with OK.
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<AudiogramSignalSchemeForm *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        dialog->cmbSignalPhone()->setCurrentIndex(0); // Luftleitung 1
        dialog->cmbMaskingPhone()->setCurrentIndex(0);
        dialog->btnOK()->click();
    });
    schemeButton.click();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(model.transducer(0), tdAC1);
    EXPECT_EQ(model.transducer(1), tdAC1);
    // Air conduction 1 in the applied scheme enables the boost action.
    EXPECT_TRUE(form.actAC1Boost()->isEnabled());
}

} // namespace
} // namespace lyr

namespace lyr {
namespace {

// The window as the examiner sees it, with results, comparison data and the
// state of a connected audiometer; the picture goes to LYR_SCREENSHOT_DIR
// when it is set.
TEST_F(AudiogramFormOnTheDevice, PictureShowsEverythingUnclipped)
{
    // The same checks run for the normal and the high-frequency window.
    for (const bool high : {false, true}) {
        std::unique_ptr<AudiogramForm> form;
        if (high)
            form = std::make_unique<HiAudiogramForm>();
        else
            form = std::make_unique<AudiogramForm>();
        // The size the window has in the main window at 800 x 600.
        form->resize(800, 515);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        takeOver(*form);
        AudiogramExam current, older;
        current.setData(resultsBlock());
        form->showExam(&current);
        LyrStaticAudiogram previous(1);
        previous.addMarker(Marker::create(1, 40, 500, 0, 1));
        previous.addMarker(Marker::create(1, 45, 1000, 0, 1));
        previous.addMarker(Marker::create(1, 55, 4000, 0, 1));
        QByteArray block(kAudiogramBlockSize, '\0');
        previous.storeExamBlock(block);
        older.setData(block);
        form->showComparisonExam(&older);
        model.setOutput(0, true);
        model.setLevel(0, 35);
        // The status change arrives as if from the device, marking the right patient button as
        // held.
        model.statusChanged(0x80, 1); // the right button held
        // Lets the status change reach the panels before the grab, or the lamp would still show
        // its released colour.
        QCoreApplication::processEvents();

        // A tool button narrower than its size hint would clip its text, which the picture must
        // not show.
        for (QToolButton *button : form->findChildren<QToolButton *>())
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        const QImage picture = form->grab().toImage();
        // The lamp of the held right button is red, the left one light blue.
        const QPoint rightLamp = form->patButtonPanel(0)->geometry().center();
        const QPoint leftLamp = form->patButtonPanel(1)->geometry().center();
        EXPECT_EQ(picture.pixelColor(rightLamp), QColor(0xFF, 0x00, 0x00));
        EXPECT_EQ(picture.pixelColor(leftLamp), QColor(0xD0, 0xD0, 0xFF));
        const QString dir = qEnvironmentVariable("LYR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(
                picture.save(QDir(dir).filePath(high ? QStringLiteral("hiaudiogram-window.png")
                                                     : QStringLiteral("audiogram-window.png"))));
        }
        // Releases the button again, so the high-frequency pass starts with both lamps off.
        model.statusChanged(0x80, 0);
    }
}

} // namespace
} // namespace lyr
