// The fixed-frequency Bekesy window on the simulated audiometer: a slow run
// at 1 kHz tracking the virtual patient's threshold with every step's level
// on the wire, pause and resume following the button, the automatic end on a
// quick test clock, the masking modes, storing and reloading packed diagrams,
// and the scheme dialog.

#include "tone/FixedBekesyForm.h"

#include "EventWait.h"
#include "ModalAnswerer.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "gdt/GdtResultLines.h"
#include "link/Audiometer.h"
#include "link/AudiometerCommands.h"
#include "link/CalibrationData.h"
#include "link/ConnectorOffsets.h"
#include "link/ui/DiscreteTrackBar.h"
#include "link/ui/LevelFrequencySelectionGroupBox.h"
#include "platform/Rounding.h"
#include "records/Exam.h"
#include "settings/Configuration.h"
#include "tone/EarphoneComboBox.h"
#include "tone/FixedBekesyDiagramWidget.h"
#include "tone/FixedBekesySignalScheme.h"
#include "tone/FixedBekesySignalSchemeForm.h"
#include "tone/RadioGroup.h"
#include "tone/SchemeMenu.h"
#include "tone/SignalSchemeRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <mutex>

namespace lyr {
namespace {

using test::SimProcess;
using test::TestHome;

TEST(FixedBekesyFormLayout, BevelScrollBoxAndDiagramsFollowTheSize)
{
    // x = (516 - 16) / 20 = 25: bevel 125; diagrams 387.5 -> 388 wide (ties
    // to even), 337.5 -> 338 high. In a wide window the second diagram ends
    // 18 pixels before the right edge: 1024 - 387.5 - 33 = 603.5 apart.
    FixedBekesyFormLayout l = fixedBekesyFormLayout(1024, 516);
    EXPECT_EQ(l.bevel, QRect(0, 0, 1024, 125));
    EXPECT_EQ(l.scrollBox, QRect(0, 125, 1024, 391));
    EXPECT_EQ(l.diagram[0], QRect(15, 8, 388, 338));
    EXPECT_EQ(l.diagram[1], QRect(618, 8, 388, 338)); // 618.5 -> 618
    EXPECT_EQ(l.diagram[2], QRect(1222, 8, 388, 338));
    EXPECT_EQ(l.diagram[5], QRect(roundHalfEven(15 + 5 * 603.5), 8, 388, 338));
    EXPECT_EQ(l.contentWidth, l.diagram[5].x() + 388 + 16);
    EXPECT_EQ(l.stateBox, QRect(16, 12, 475, 100));                 // 0.5x = 12.5 -> 12
    EXPECT_EQ(l.frequencyBox, QRect(504, 12, 1024 - 17 - 504, 100)); // 19.5x + 16 = 503.5
    // At 800 pixels the diagrams would overlap (379.5 apart): 8 pixels between.
    l = fixedBekesyFormLayout(800, 516);
    EXPECT_EQ(l.diagram[1], QRect(15 + 396, 8, 388, 338));
    EXPECT_EQ(l.diagram[2], QRect(15 + 2 * 396, 8, 388, 338));
}

// The sweep's steps as the sweep thread makes them: the step number and the
// exact level of that step.
class StepRecorder : public AudiometerObserver
{
public:
    StepRecorder() { setInterest(1u << aeSweepStep); }
    ~StepRecorder() override
    {
        if (Audiometer *a = owner())
            a->detach(this);
    }
    void changed(int, AudiometerEvent kind) override
    {
        Audiometer *a = owner();
        if (kind != aeSweepStep || !a || a->sweepState() != 1)
            return;
        std::lock_guard lock(m_mutex);
        m_steps.emplace_back(a->sweepStep(), a->levelExact(a->signalChannel()));
    }
    std::vector<std::pair<int, double>> steps() const
    {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, double>> m_steps;
};

// A patient who hears 10 dB HL at 1 kHz on the right, without drift and
// without sustain, answering a continuous tone at once and steadily.
const char *const kTrackingPatient = R"({
    "name": "bekesy",
    "right": {"air": {"1000": 10}},
    "left": {"air": {"1000": 40}},
    "reactionTimeMs": 250
})";

class FixedBekesyFormOnTheDevice : public ::testing::Test
{
protected:
    // Starts the simulator with a patient (JSON) or with nobody in the booth.
    void startWith(const char *patientJson)
    {
        QStringList args{QStringLiteral("--fast"), QStringLiteral("--patient")};
        if (patientJson) {
            QFile patient(home.path() + QStringLiteral("/patient.json"));
            ASSERT_TRUE(patient.open(QIODevice::WriteOnly));
            patient.write(patientJson);
            patient.close();
            args << patient.fileName();
        } else {
            args << QStringLiteral("none");
        }
        ASSERT_TRUE(sim.start(args));
        setCurrentConnectorOffsets(ConnectorOffsets::builtIn());
        model.setPort(sim.portPath());
        configuration.EquippedPhones = 0x03FE;
        configuration.VUValues[3] = {1700, 1650};
    }
    void TearDown() override { model.setMode(BasicAudiometer::ModeOff); }

    void writeScheme(uint8_t toneMode, uint8_t signalChange, uint8_t maskingMode)
    {
        const FixedBekesySignalSchemeRegistry registry;
        FixedBekesySignalScheme scheme;
        scheme.signalPhone = tdAC2;
        scheme.toneMode = toneMode;
        scheme.signalChange = signalChange;
        scheme.maskingMode = maskingMode;
        registry.writeScheme(QStringLiteral("Test"), scheme);
        registry.writeCurrentName(QStringLiteral("Test"));
    }

    void takeOver(FixedBekesyForm &form)
    {
        form.resize(800, 516 + FixedBekesyForm::kBottomPanelHeight);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.setAudiometer(&model);
        form.applyConfiguration(configuration);
        form.attachSchemeButton(&schemeButton);
        form.attachTestModeButton(&testButton);
        form.showExam(nullptr);
        ASSERT_TRUE(sim.waitForEvent(QStringLiteral("start")));
    }

    // A click into a diagram's plot, as the examiner starts a test.
    static void start(FixedBekesyDiagramWidget *d)
    {
        QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier, d->plotRect().center());
    }
    static bool press(QToolButton *button)
    {
        if (!button->isEnabled())
            return false;
        button->click();
        return true;
    }

    TestHome home;
    SimProcess sim;
    Audiometer model;
    Configuration configuration;
    QToolButton schemeButton;
    QToolButton testButton;
};

TEST_F(FixedBekesyFormOnTheDevice, TakingTheAudiometerAppliesTheScheme)
{
    startWith(nullptr);
    writeScheme(tmPulse13, FixedBekesySignalScheme::scFast, FixedBekesySignalScheme::mmFollowing);
    FixedBekesyForm form;
    takeOver(form);
    EXPECT_EQ(model.transducer(0), tdAC2);
    EXPECT_EQ(model.transducer(1), tdAC2);
    EXPECT_EQ(model.signalType(0), stSine);
    EXPECT_EQ(model.signalType(1), stNarrowBand34);
    EXPECT_EQ(model.toneMode(0), tmPulse13);
    EXPECT_EQ(model.toneMode(1), tmContinuous);
    EXPECT_EQ(model.sweepRate(), 0.5);
    EXPECT_EQ(model.sweepOptions() & Audiometer::kMaskingFollowsSignal,
              Audiometer::kMaskingFollowsSignal);
    EXPECT_EQ(model.minHL(), -10);
    EXPECT_EQ(model.maxHL(), 110);
    EXPECT_EQ(model.vuTable(psMicrophone, 0), 1700);
    const QStringList captions = {QStringLiteral("Mikro F5"), QStringLiteral("Rechts F6"),
                                  QStringLiteral("Stop F7"), QStringLiteral("Pause F8")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form.speedButton(i)->text(), captions[i]);
        EXPECT_GE(form.speedButton(i)->width(), 96);
    }
    EXPECT_FALSE(form.actStop()->isEnabled());
    EXPECT_FALSE(form.actPause()->isEnabled());
    EXPECT_EQ(form.frequencyBox()->title(), QStringLiteral(" Frequenz / Vertäubungspegel"));
    EXPECT_EQ(form.frequencyBox()->frequencyTrackBar()->values().size(), 30);
    // F6 gives the tone to the left ear.
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    ASSERT_TRUE(form.isShortCut(&f6));
    EXPECT_EQ(model.signalChannel(), 1);
    EXPECT_EQ(form.speedButton(1)->text(), QStringLiteral("Links F6"));
}

// A slow continuous run at 1 kHz: every sweep step becomes one sample in
// order, every step's level goes out as the attenuator word of that exact
// level, and the trace turns around the patient's threshold.
TEST_F(FixedBekesyFormOnTheDevice, ASlowRunTracksTheThresholdWithEveryStepOnTheWire)
{
    startWith(kTrackingPatient);
    writeScheme(tmContinuous, FixedBekesySignalScheme::scSlow, FixedBekesySignalScheme::mmNone);
    FixedBekesyForm form;
    takeOver(form);
    StepRecorder steps;
    model.attach(&steps);
    FixedBekesyDiagramWidget *d = form.diagram(0);
    const int framesBefore = int(sim.log(QStringLiteral("command")).size());
    start(d);
    EXPECT_EQ(model.sweepState(), 1);
    EXPECT_TRUE(form.actStop()->isEnabled());
    EXPECT_FALSE(form.frequencyBox()->isEnabled());
    EXPECT_FALSE(form.actMicro()->isEnabled());

    // Up to the threshold (4 s) and eight turns around it.
    const int row = LyrStaticFixedBekesyDiagram::rowOf(0, false);
    ASSERT_TRUE(
        test::waitUntil([&] { return d->diagram().data().Rows[size_t(row)].size() >= 10; }, 40000));
    // The samples so far: one per step, none left out.
    const auto &samples = d->diagram().samples().samples();
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i].step, int(i));
    if (const QByteArray dir = qgetenv("LYR_SCREENSHOT_DIR"); !dir.isEmpty())
        form.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/bekesy-form.png"));
    ASSERT_TRUE(press(form.speedButton(2))); // Stop F7
    EXPECT_EQ(model.sweepState(), 0);
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(model.output(1));
    model.detach(&steps);

    const FixedBekesyMarkerRow trace = d->diagram().data().Rows[size_t(row)];
    EXPECT_EQ(trace.front(), (FixedBekesyPoint{0, 0})); // from step 0 at 0 dB
    EXPECT_EQ(d->diagram().frequency(), 1000);
    // The turns lie within the threshold +- (rate x the loop's delay + the
    // rounding): the patient's 250 ms, up to 100 ms until the button is read
    // and up to 100 ms until the next step; 0.5 dB rounding and the step
    // after the turn.
    const double tolerance = 2.5 * (0.25 + 0.1 + 0.1) + 0.5 + 0.25;
    for (size_t i = 1; i + 1 < trace.size(); ++i)
        EXPECT_NEAR(trace[i].level, 10, tolerance) << "turn " << i;
    // Times grow after the first turn, which is time 0.
    EXPECT_EQ(trace[1].time, 0);
    for (size_t i = 2; i < trace.size(); ++i)
        EXPECT_GT(trace[i].time, trace[i - 1].time);

    // Every step's exact level went out in order as its attenuator word.
    const int offset =
        Offset(currentConnectorOffsets(), stSine, 1000, tdAC2, ChannelTransducers{tdAC2, tdAC2});
    QList<QList<int>> expected;
    for (const auto &[step, level] : steps.steps()) {
        if (step == 0)
            continue; // the start's level, set whole
        const std::optional<Command> c = attenuatorCommand(0, offset + level);
        ASSERT_TRUE(c);
        expected.append({c->code, c->hi, c->lo});
    }
    ASSERT_GT(expected.size(), 40);
    const auto sentWords = [&] {
        QList<QList<int>> sent;
        for (const QList<int> &frame :
             SimProcess::commandTriples(sim.log(QStringLiteral("command")).mid(framesBefore))) {
            if (frame[0] == 0x30)
                sent.append(frame);
        }
        return sent;
    };
    // Everything queued has reached the device once a VU frame (never merged
    // with another one) queued last has arrived.
    model.sendVUValue(0, model.vuValue(0));
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<QJsonObject> frames = sim.log(QStringLiteral("command"));
        return !frames.isEmpty() && SimProcess::isCommand(frames.last(), 0x28);
    }));
    // The start sets 0 dB whole; then one frame per step. A link that falls
    // behind (a loaded machine) sends only the newest of the words waiting,
    // so every word sent is a step's word, in order, and the last one is the
    // last step's.
    const QList<QList<int>> sent = sentWords();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.last(), expected.last());
    qsizetype next = 0;
    for (qsizetype i = 1; i < sent.size(); ++i) {
        while (next < expected.size() && expected[next] != sent[i])
            ++next;
        ASSERT_LT(next, expected.size()) << "frame " << i << " is no step's word in order";
        ++next;
    }
    // Most of them one by one, even on a busy machine.
    EXPECT_GE(sent.size() - 1, expected.size() / 2);
}

// A pulsed tone (1:3, 600 ms pauses) is tracked by a patient whose button
// stays down between the pulses (sustain 700 ms) and whose threshold drifts:
// the trace turns around the threshold instead of climbing away.
TEST_F(FixedBekesyFormOnTheDevice, APulsedRunIsTrackedWithSustainAndDrift)
{
    startWith(R"({
        "right": {"air": {"1000": 10}},
        "left": {"air": {"1000": 40}},
        "reactionTimeMs": 250,
        "sustainMs": 700,
        "thresholdDrift": {"amplitudeDb": 1.5, "periodMs": 2000},
        "seed": 5
    })");
    writeScheme(tmPulse13, FixedBekesySignalScheme::scSlow, FixedBekesySignalScheme::mmNone);
    FixedBekesyForm form;
    takeOver(form);
    FixedBekesyDiagramWidget *d = form.diagram(0);
    start(d);
    // Ten seconds after the first turn.
    const int row = LyrStaticFixedBekesyDiagram::rowOf(0, true);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const FixedBekesyMarkerRow &r = d->diagram().data().Rows[size_t(row)];
            return r.size() >= 2 && r.back().time >= 100;
        },
        60000));
    ASSERT_TRUE(press(form.speedButton(2)));
    const FixedBekesyMarkerRow trace = d->diagram().data().Rows[size_t(row)];
    // The drift, and the loop: a pulse period until the tone is heard again,
    // the sustain until its absence is, the reaction, reading the button and
    // the next step; the rounding and the step after the turn.
    const double tolerance = 1.5 + 2.5 * (0.8 + 0.7 + 0.25 + 0.2) + 0.75;
    for (size_t i = 1; i + 1 < trace.size(); ++i)
        EXPECT_NEAR(trace[i].level, 10, tolerance) << "turn " << i;
    EXPECT_TRUE(
        d->diagram().data().Rows[size_t(LyrStaticFixedBekesyDiagram::rowOf(0, false))].empty());
}

// Paused, the patient takes the button; on resuming the level falls at once.
TEST_F(FixedBekesyFormOnTheDevice, PauseAndResumeFollowTheButton)
{
    startWith(nullptr);
    writeScheme(tmContinuous, FixedBekesySignalScheme::scFast, FixedBekesySignalScheme::mmNone);
    FixedBekesyForm form;
    takeOver(form);
    model.setSweepInterval(std::chrono::milliseconds(20));
    FixedBekesyDiagramWidget *d = form.diagram(0);
    start(d);
    ASSERT_TRUE(test::waitUntil([&] { return model.levelExact(0) >= 5; }));
    EXPECT_GT(model.sweepRate(), 0);
    ASSERT_TRUE(press(form.speedButton(3))); // Pause F8 down
    EXPECT_EQ(model.sweepState(), 2);
    EXPECT_TRUE(form.actMicro()->isEnabled());
    const double held = model.levelExact(0);
    sim.press(0);
    ASSERT_TRUE(test::waitUntil([&] { return model.patientButton(0); }));
    EXPECT_EQ(model.levelExact(0), held);    // nothing moves while paused
    EXPECT_GT(model.sweepRate(), 0);         // and the button turned nothing yet
    ASSERT_TRUE(press(form.speedButton(3))); // Pause F8 up
    EXPECT_EQ(model.sweepState(), 1);
    EXPECT_FALSE(form.actMicro()->isEnabled());
    EXPECT_LT(model.sweepRate(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return model.levelExact(0) <= held - 2; }));
    sim.release();
    ASSERT_TRUE(test::waitUntil([&] { return model.sweepRate() > 0; }));
    ASSERT_TRUE(press(form.speedButton(2)));
    EXPECT_EQ(model.sweepState(), 0);
}

// 1200 steps after the first turn the test ends by itself, with both outputs
// off; on a test clock of 5 ms a step instead of 100 ms.
TEST_F(FixedBekesyFormOnTheDevice, TheAutomaticEndSwitchesTheOutputsOff)
{
    startWith(nullptr); // nobody answers: up to 110 dB, held there
    writeScheme(tmPulse11, FixedBekesySignalScheme::scFast, FixedBekesySignalScheme::mmNone);
    FixedBekesyForm form;
    takeOver(form);
    model.setSweepInterval(std::chrono::milliseconds(5));
    FixedBekesyDiagramWidget *d = form.diagram(0);
    QSignalSpy ended(d, &FixedBekesyDiagramWidget::automaticEnd);
    start(d);
    // The end comes after 1200 steps however long a busy machine takes for
    // them: the wait goes on while the sweep makes steps, and fails only
    // when it stands still.
    int stepsSeen = -1;
    while (ended.isEmpty() && model.sweepState() == 1) {
        const int before = stepsSeen;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                stepsSeen = model.sweepStep();
                return !ended.isEmpty() || stepsSeen != before;
            },
            10000))
            << "the sweep stands still at step " << stepsSeen;
        QTest::qWait(50);
    }
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(model.sweepState(), 0);
    EXPECT_FALSE(model.output(0));
    EXPECT_FALSE(model.output(1));
    EXPECT_FALSE(form.actStop()->isEnabled());
    EXPECT_FALSE(form.actPause()->isEnabled());
    EXPECT_TRUE(form.frequencyBox()->isEnabled());
    EXPECT_FALSE(d->diagram().running());
    const FixedBekesyMarkerRow &trace =
        d->diagram().data().Rows[size_t(LyrStaticFixedBekesyDiagram::rowOf(0, true))];
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace.back().time, LyrFixedBekesyDiagram::kEndTime);
    EXPECT_EQ(trace.back().level, model.level(0));
    EXPECT_TRUE(d->diagram().modified());
    // The device has both outputs off too.
    auto output = [&](int channel) {
        bool on = false;
        for (const QJsonObject &f : sim.log(QStringLiteral("command"))) {
            for (const QJsonValue &c : f.value(QStringLiteral("changes")).toArray()) {
                const QJsonObject change = c.toObject();
                if (change.value(QStringLiteral("field")) == QStringLiteral("output") &&
                    change.value(QStringLiteral("channel")).toInt() == channel)
                    on = change.value(QStringLiteral("value")).toBool();
            }
        }
        return on;
    };
    EXPECT_TRUE(test::waitUntil([&] { return !output(0) && !output(1); }, 30000));
}

// The masking channel: 30 dB below the tone (but not below -10 dB), at the
// level of the box, or switched off; always narrow-band noise Q3.4.
TEST_F(FixedBekesyFormOnTheDevice, MaskingModesFollowFixOrSilenceTheOtherEar)
{
    startWith(nullptr);
    FixedBekesyForm form;
    for (uint8_t mode : {FixedBekesySignalScheme::mmFollowing, FixedBekesySignalScheme::mmFixed,
                         FixedBekesySignalScheme::mmNone}) {
        SCOPED_TRACE(int(mode));
        writeScheme(tmContinuous, FixedBekesySignalScheme::scFast, mode);
        if (mode == FixedBekesySignalScheme::mmFollowing)
            takeOver(form);
        else
            form.schemeMenu()->choose(QStringLiteral("Test"));
        EXPECT_EQ(form.maskingMode(), mode);
        form.frequencyBox()->levelTrackBar()->setValue(40);
        model.setSweepInterval(std::chrono::milliseconds(10));
        start(form.diagram(0));
        ASSERT_TRUE(test::waitUntil([&] { return model.levelExact(0) >= 40; }));
        EXPECT_EQ(model.signalType(1), stNarrowBand34);
        EXPECT_TRUE(model.output(0));
        switch (mode) {
        case FixedBekesySignalScheme::mmFollowing:
            EXPECT_TRUE(model.output(1));
            EXPECT_EQ(model.levelExact(1), std::max(-10.0, model.levelExact(0) - 30));
            break;
        case FixedBekesySignalScheme::mmFixed:
            EXPECT_TRUE(model.output(1));
            EXPECT_EQ(model.level(1), 40);
            break;
        case FixedBekesySignalScheme::mmNone:
            EXPECT_FALSE(model.output(1));
            break;
        }
        ASSERT_TRUE(press(form.speedButton(2)));
    }
}

// Measured in diagrams 1 and 4, stored as slots 0 and 1, through the record
// bytes, shown again in diagrams 0 and 1; showing a stored exam and storing
// it untouched is no change; the GDT lines carry the traces.
TEST_F(FixedBekesyFormOnTheDevice, StoringPacksTheDiagramsAndShowingClearsTheChange)
{
    startWith(nullptr);
    writeScheme(tmContinuous, FixedBekesySignalScheme::scFast, FixedBekesySignalScheme::mmNone);
    FixedBekesyForm form;
    takeOver(form);
    model.setSweepInterval(std::chrono::milliseconds(10));
    auto measure = [&](int diagram) {
        form.scrollBox()->ensureWidgetVisible(form.diagram(diagram));
        start(form.diagram(diagram));
        ASSERT_TRUE(test::waitUntil(
            [&] { return form.diagram(diagram)->diagram().samples().count() >= 8; }));
        ASSERT_TRUE(press(form.speedButton(2)));
    };
    measure(1);
    form.frequencyBox()->frequencyTrackBar()->setValue(2000);
    EXPECT_EQ(model.frequency(0), 2000u);
    measure(4);

    FixedBekesyExam stored;
    form.storeExam(stored);
    EXPECT_TRUE(stored.Modified);
    const FixedBekesyRecord record = stored.getData();
    ASSERT_EQ(record.Count, 2);
    EXPECT_EQ(record.Diagrams[0].Frequency, 1000);
    EXPECT_EQ(record.Diagrams[1].Frequency, 2000);
    EXPECT_FALSE(record.Diagrams[0].Rows[0].empty());
    const FixedBekesyRecord reread =
        examrecord::readFixedBekesy(examrecord::writeFixedBekesy(record));
    EXPECT_EQ(reread, record);
    const QByteArray lines = gdt::fixedBekesyResultLines(reread).join();
    EXPECT_TRUE(lines.contains("9635")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("9637")) << lines.toStdString();

    FixedBekesyExam other;
    other.ID = 31;
    other.setData(reread);
    form.showExam(&other);
    EXPECT_EQ(form.diagram(0)->diagram().frequency(), 1000);
    EXPECT_EQ(form.diagram(1)->diagram().frequency(), 2000);
    EXPECT_EQ(form.diagram(4)->diagram().frequency(), 0);
    FixedBekesyExam untouched;
    form.storeExam(untouched);
    EXPECT_FALSE(untouched.Modified);
    EXPECT_EQ(untouched.ID, 31);
    EXPECT_EQ(untouched.getData(), reread);
}

// A click beside a plot marks the microphone's level in all six diagrams
// and sets the talk-over level; F5 talks at it.
TEST_F(FixedBekesyFormOnTheDevice, MicrophoneLevelFromTheStripBesideThePlot)
{
    startWith(nullptr);
    FixedBekesyForm form;
    takeOver(form);
    FixedBekesyDiagramWidget *d = form.diagram(0);
    const int y = d->diagram().properties().yToPixel(67);
    QTest::mouseClick(d, Qt::LeftButton, Qt::NoModifier, QPoint(d->plotRect().left() - 4, y));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form.diagram(i)->diagram().micLevel(), 70) << i;
    EXPECT_EQ(model.talkOverLevel(), 70);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    ASSERT_TRUE(form.isShortCut(&f5));
    EXPECT_TRUE(model.talkOver());
    EXPECT_EQ(model.level(0), 70);
    ASSERT_TRUE(form.isShortCut(&f5));
    EXPECT_FALSE(model.talkOver());
}

// The scheme dialog shows and builds the four bytes and refuses an earphone
// the audiometer is not fitted with.
TEST(FixedBekesySignalSchemeForm, ShowsAndBuildsTheScheme)
{
    TestHome home;
    FixedBekesySignalSchemeForm form;
    form.setEquippedPhones(0x0006); // air conduction 1 and 2
    EXPECT_TRUE(form.cmbSignalPhone()->isGrey(2));
    EXPECT_FALSE(form.cmbSignalPhone()->isGrey(0));
    struct Case
    {
        QByteArray stored, shown;
    };
    const Case cases[] = {
        {QByteArray("\x02\x05\x01\x01", 4), QByteArray("\x02\x05\x01\x01", 4)},
        {QByteArray("\x01\x03\x02\x02", 4), QByteArray("\x01\x03\x02\x02", 4)},
        {QByteArray("\x03\x04\x02\x00", 4), QByteArray("\x03\x04\x02\x00", 4)},
        // Unknown codes show as the dialog's first choices, "Fast" for others.
        {QByteArray("\x09\x06\x00\x00", 4), QByteArray("\x01\x00\x02\x00", 4)},
    };
    for (const Case &c : cases) {
        FixedBekesySignalScheme s;
        s.setBytes(c.stored);
        form.showScheme(s);
        EXPECT_EQ(form.createScheme()->bytes(), c.shown) << c.stored.toHex().toStdString();
    }
    form.cmbSignalPhone()->setCurrentIndex(2);
    EXPECT_FALSE(form.checkCombination().isEmpty());
    form.cmbSignalPhone()->setCurrentIndex(1);
    EXPECT_TRUE(form.checkCombination().isEmpty());
}

} // namespace
} // namespace lyr
