// The patient-button lamp and the state box of both channels, following the
// audiometer model: on the built-in connector offsets without a device, and
// with the patient's buttons on the simulated audiometer.

#include "EventWait.h"
#include "SimProcess.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "link/ui/AudiometerStateGroupBox.h"
#include "link/ui/PatButtonPanel.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace lyr {
namespace {

// Grabs the widget into an image and reads the middle pixel; for a 100 x 40 panel that is pixel
// (50, 20).
QColor centreColour(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A model in remote operation with table frequencies, without a device.
class StateControls : public ::testing::Test
{
protected:
    // The built-in offsets are set before the port and mode; the empty port leaves the model
    // without a device, so these tests see only its notifications.
    void SetUp() override
    {
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        model.setPort(QString());
        model.setMode(BasicAudiometer::ModeTable);
        model.reset();
    }
    Audiometer model;
};

// Only "AUS" keeps a blank after the colon. The signal text ends in a blank when it has no mark: a
// sine with deviation 2 shows (FM), narrow-band noise with the same deviation shows nothing, and a
// pulse tone mode shows (PM) even with FM set.
TEST(StateTexts, KeepTheirOwnSpacing)
{
    struct Case
    {
        QString text, expected;
    };
    const Case cases[] = {
        {stateLevelText(false, 40), QStringLiteral("Pegel: AUS")},
        {stateLevelText(true, 40), QStringLiteral("Pegel:40 dB HL")},
        {stateLevelText(true, -10), QStringLiteral("Pegel:-10 dB HL")},
        {stateFrequencyText(1000), QStringLiteral("Frequenz:1000 Hz")},
        {stateTransducerText(tdAC2), QStringLiteral("Wandler:Luftleitung 2")},
        // The blank before the mark stays when there is none.
        {stateSignalText(stSine, tmContinuous, 0), QStringLiteral("Signal:Sinus ")},
        {stateSignalText(stSine, tmContinuous, 2), QStringLiteral("Signal:Sinus (FM)")},
        {stateSignalText(stNarrowBand14, tmContinuous, 2),
         QStringLiteral("Signal:Schmalbandrauschen Q1.4 ")},
        {stateSignalText(stSine, tmPulse11, 2), QStringLiteral("Signal:Sinus (PM)")},
        {stateSignalText(stBroadBand, tmPulse4Hz, 0),
         QStringLiteral("Signal:Breitbandrauschen (PM)")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected);
}

// Level and transducer are set before the box exists; attaching must push the current state into
// every label at once.
TEST_F(StateControls, StateBoxShowsTheModelFromTheMomentItIsAttached)
{
    model.setLevel(0, 35);
    model.setTransducer(1, tdAC3);
    AudiometerStateGroupBox box;
    model.attach(box.observer());
    // The level is 35, but with the output off the label reads "Pegel: AUS".
    EXPECT_EQ(box.levelLabel(0)->text(), QStringLiteral("Pegel: AUS"));
    EXPECT_EQ(box.frequencyLabel(0)->text(), QStringLiteral("Frequenz:1000 Hz"));
    EXPECT_EQ(box.transducerLabel(0)->text(), QStringLiteral("Wandler:Luftleitung 2"));
    EXPECT_EQ(box.transducerLabel(1)->text(), QStringLiteral("Wandler:Luftleitung 3"));
    EXPECT_EQ(box.signalLabel(0)->text(), QStringLiteral("Signal:Sinus "));
    EXPECT_EQ(box.signalLabel(1)->text(), QStringLiteral("Signal:Schmalbandrauschen Q1.4 "));

    // Switching the output on shows the level without a level change.
    model.setOutput(0, true);
    EXPECT_EQ(box.levelLabel(0)->text(), QStringLiteral("Pegel:35 dB HL"));
    EXPECT_EQ(box.levelLabel(1)->text(), QStringLiteral("Pegel: AUS"));
    model.setLevel(0, 50);
    EXPECT_EQ(box.levelLabel(0)->text(), QStringLiteral("Pegel:50 dB HL"));
    model.setFrequency(1, 2000);
    EXPECT_EQ(box.frequencyLabel(1)->text(), QStringLiteral("Frequenz:2000 Hz"));
    EXPECT_EQ(box.frequencyLabel(0)->text(), QStringLiteral("Frequenz:1000 Hz"));

    // Frequency modulation alone changes the mark.
    model.setFMDeviation(1);
    EXPECT_EQ(box.signalLabel(0)->text(), QStringLiteral("Signal:Sinus (FM)"));
    // The pulse mark takes the place of the FM mark while the deviation is still 1.
    model.setToneMode(0, tmPulse11);
    EXPECT_EQ(box.signalLabel(0)->text(), QStringLiteral("Signal:Sinus (PM)"));
    model.setToneMode(0, tmContinuous);
    model.setFMDeviation(0);
    EXPECT_EQ(box.signalLabel(0)->text(), QStringLiteral("Signal:Sinus "));

    // In these calls the second argument carries the buttons: 2 holds channel 1 only, 0 releases
    // it, and 1 and 3 select channel 0 and both channels.
    model.statusChanged(0x80, 2);
    EXPECT_FALSE(box.patButtonPanel(0)->pressed());
    EXPECT_TRUE(box.patButtonPanel(1)->pressed());
    model.statusChanged(0x80, 0);
    EXPECT_FALSE(box.patButtonPanel(1)->pressed());
}

// 416 x 100 is a case from the geometry test: columns 200 wide from x 8 and 208, rows at 16 and 63
// to 79, each 16 high.
TEST_F(StateControls, StateBoxPlacesItsColumnsAndDetachesWhenDestroyed)
{
    auto box = std::make_unique<AudiometerStateGroupBox>();
    box->resize(416, 100);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    EXPECT_EQ(box->levelLabel(1)->geometry(), QRect(208, 16, 200, 16));
    EXPECT_EQ(box->signalLabel(0)->geometry(), QRect(8, 63, 200, 16));
    EXPECT_EQ(box->patButtonPanel(1)->geometry(), QRect(208, 79, 200, 16));

    AudiometerObserver *observer = box->observer();
    model.attach(observer);
    EXPECT_EQ(observer->owner(), &model);
    // Destroying the box must detach its observer; the changes below would otherwise be delivered
    // to a destroyed object, and the test passes only if they arrive nowhere.
    box.reset();
    // Changes after the box has gone reach nobody.
    model.setLevel(0, 20);
    model.setOutput(1, true);
}

// Channel 1 is drawn light blue while idle and blue while held, and channel 0 light red and red,
// as in the colour values of the geometry test.
TEST_F(StateControls, PanelOfTheLeftEarTurnsFromLightBlueToBlueWhileHeld)
{
    QWidget window;
    window.resize(120, 60);
    auto *panel = new PatButtonPanel(&window);
    panel->setGeometry(10, 10, 100, 40);
    panel->setChannel(1);
    panel->setObserver(std::make_unique<PatButtonObserver>(panel));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(centreColour(*panel), QColor(0xD0, 0xD0, 0xFF));

    model.attach(panel->observer());
    model.statusChanged(0x80, 1); // the right button: not this panel
    EXPECT_FALSE(panel->pressed());
    model.statusChanged(0x80, 3);
    EXPECT_TRUE(panel->pressed());
    EXPECT_EQ(centreColour(*panel), QColor(0x00, 0x00, 0xFF));
    model.statusChanged(0x80, 1);
    EXPECT_EQ(centreColour(*panel), QColor(0xD0, 0xD0, 0xFF));

    // A change of channel repaints at once, without a new status from the model.
    panel->setChannel(0);
    EXPECT_EQ(centreColour(*panel), QColor(0xFF, 0xD0, 0xD0));
    panel->setPressed(true);
    EXPECT_EQ(centreColour(*panel), QColor(0xFF, 0x00, 0x00));
}

// A replacement observer inherits the model of the one it replaces and reports the held button on
// taking over; setObserver(nullptr) leaves the panel deaf to later status.
TEST_F(StateControls, ANewObserverTakesOverTheAudiometerOfTheOldOne)
{
    PatButtonPanel panel;
    panel.setChannel(1);
    panel.setObserver(std::make_unique<PatButtonObserver>(&panel));
    model.attach(panel.observer());

    auto replacement = std::make_unique<PatButtonObserver>(&panel);
    PatButtonObserver *second = replacement.get();
    model.statusChanged(0x80, 2);
    panel.setObserver(std::move(replacement));
    EXPECT_EQ(second->owner(), &model);
    // Attaching reports the button at once.
    EXPECT_TRUE(panel.pressed());
    model.statusChanged(0x80, 0);
    EXPECT_FALSE(panel.pressed());

    panel.setObserver(nullptr);
    model.statusChanged(0x80, 2);
    EXPECT_FALSE(panel.pressed());
}

// Records in which thread the display work runs.
class ThreadRecorder : public QueuedObserver
{
public:
    // An interest of 0xFFFF covers every event kind, so each change is recorded.
    ThreadRecorder() { setInterest(0xFFFF); }
    std::vector<std::pair<int, int>> shown;
    std::vector<QThread *> threads;

protected:
    // Records each update as channel and event kind together with the thread that ran it; aeLevel
    // is recorded as 0.
    void show(int channel, AudiometerEvent kind) override
    {
        shown.emplace_back(channel, int(kind));
        threads.push_back(QThread::currentThread());
    }
};

TEST_F(StateControls, NotificationsFromAnotherThreadAreMergedIntoOneUpdateInTheWindowsThread)
{
    ThreadRecorder recorder;
    model.attach(&recorder);
    // Attaching already shows the current state, so those entries are cleared before the test
    // proper.
    recorder.shown.clear();
    recorder.threads.clear();

    // 101 notifications from a worker thread must collapse into one queued update per channel,
    // giving exactly {0, 0} and {1, 0}.
    std::thread sweep([&] {
        for (int i = 0; i < 100; ++i)
            recorder.changed(0, aeLevel);
        recorder.changed(1, aeLevel);
    });
    sweep.join();
    EXPECT_TRUE(recorder.shown.empty()); // nothing in the other thread

    ASSERT_TRUE(test::waitUntil([&] { return recorder.shown.size() >= 2; }));
    // Flushes anything still queued, so further updates would appear here and break the equality.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.shown, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    for (QThread *thread : recorder.threads)
        EXPECT_EQ(thread, QThread::currentThread());

    // Detached before the queued update runs: nothing is shown.
    recorder.shown.clear();
    // The update is queued by the worker and the recorder detached before the event loop runs; the
    // queued update must then be dropped.
    std::thread([&] { recorder.changed(0, aeLevel); }).join();
    model.detach(&recorder);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.shown.empty());
}

TEST_F(StateControls, StateBoxFollowsALevelSweep)
{
    AudiometerStateGroupBox box;
    model.attach(box.observer());
    model.setOutput(0, true);
    model.setLevel(0, 10);
    model.setSweepRate(0.5);
    // At 0.5 dB per step, ten steps take the level from 10 to 15; the wait allows up to 10000 ms,
    // and the sweep is stopped before the assertion so it cannot keep running after a failure.
    model.setSweepState(1);
    // Ten steps of 0.5 dB: the label reaches 15 dB through queued updates.
    const bool reached = test::waitUntil(
        [&] { return box.levelLabel(0)->text() == QStringLiteral("Pegel:15 dB HL"); }, 10000);
    model.setSweepState(0);
    EXPECT_TRUE(reached) << box.levelLabel(0)->text().toStdString();
}

TEST(StateControlsOnTheDevice, PatientButtonsOfTheSimulatedAudiometerLightTheLamps)
{
    test::SimProcess sim;
    // The simulator is started with "--fast", "--patient" and "none".
    ASSERT_TRUE(
        sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), QStringLiteral("none")}));
    setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
    Audiometer model;
    model.setPort(sim.portPath());
    model.setMode(BasicAudiometer::ModeTable);
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));

    PatButtonPanel panel;
    panel.setChannel(1);
    panel.setObserver(std::make_unique<PatButtonObserver>(&panel));
    model.attach(panel.observer());
    AudiometerStateGroupBox box;
    model.attach(box.observer());

    // Buttons pressed on the simulator reach the model through the link and must light the lone
    // panel and the box's panel of the same channel, leaving the other channel dark.
    sim.press(1);
    ASSERT_TRUE(test::waitUntil([&] { return panel.pressed(); }));
    EXPECT_TRUE(box.patButtonPanel(1)->pressed());
    EXPECT_FALSE(box.patButtonPanel(0)->pressed());
    sim.press(0);
    ASSERT_TRUE(test::waitUntil([&] { return box.patButtonPanel(0)->pressed(); }));
    // A single release clears both channels, so both lamps must go out.
    sim.release();
    ASSERT_TRUE(test::waitUntil([&] { return !panel.pressed(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !box.patButtonPanel(0)->pressed(); }));
    // Ends remote operation while the simulator is still running.
    model.setMode(BasicAudiometer::ModeOff);
}

} // namespace
} // namespace lyr
