// The search in this process against the simulated audiometer: a patient
// button held down before a tone delays the tone until it is let go, and ends
// the measurement when it stays down; abort() leaves both outputs off.

#include "tone/ThresholdSearch.h"

#include "EventWait.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "link/Audiometer.h"
#include "link/CalibrationData.h"
#include "platform/LyrError.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace lyr {
namespace {

using test::SimProcess;

// A connected model in remote operation, as lyr-admin measure prepares it.
class Session
{
public:
    explicit Session(const QStringList &simArguments)
    {
        // If the simulator fails to start, the constructor returns at once and leaves the model
        // unconfigured; tests must assert started() first.
        m_started = m_sim.start(QStringList{QStringLiteral("--fast")} + simArguments);
        if (!m_started)
            return;
        // Offsets and calibration are uploaded to the simulator's port before the model is pointed
        // at it. ModeTable is set last.
        UploadOffsets(m_sim.portPath());
        UploadCalibration(m_sim.portPath());
        m_model.setPort(m_sim.portPath());
        m_model.setMode(BasicAudiometer::ModeTable);
    }
    // The destructor sets ModeOff on the model.
    ~Session() { m_model.setMode(BasicAudiometer::ModeOff); }

    ::testing::AssertionResult started() const { return m_started; }
    SimProcess &sim() { return m_sim; }
    Audiometer &model() { return m_model; }

private:
    // Members are destroyed in reverse order, so the model is torn down first and the test home
    // last, after the simulator.
    test::TestHome m_home;
    SimProcess m_sim;
    Audiometer m_model;
    ::testing::AssertionResult m_started = ::testing::AssertionFailure();
};

// Right ear only, at 1000 Hz, with the same 400/200 ms timing and zero pause as the command-line
// tests.
SearchSettings oneFrequency()
{
    SearchSettings s;
    s.ears = {0};
    s.frequencies = {1000};
    s.toneMs = 400;
    s.answerMs = 200;
    s.pauseMinMs = s.pauseMaxMs = 0;
    return s;
}

// The slot is connected before start() so that a finish emitted inside start() is not missed.
// nullopt means no finish within timeoutMs.
std::optional<ThresholdSearch::Status> runToEnd(ThresholdSearch &search, int timeoutMs)
{
    std::optional<ThresholdSearch::Status> status;
    QObject::connect(&search, &ThresholdSearch::finished,
                     [&status](ThresholdSearch::Status s) { status = s; });
    search.start();
    test::waitUntil([&] { return status.has_value(); }, timeoutMs);
    return status;
}

// DataLo of the last output switch frame of a channel (DataHi 7 channel 0,
// 0 channel 1), -1 before any.
int lastSwitch(const SimProcess &sim, int switchNumber)
{
    // Later frames overwrite earlier ones. For example, (0x2F, 7, 0xF0) followed by (0x2F, 7,
    // 0x70) gives 0x70 for switch number 7.
    int lo = -1;
    for (const QList<int> &c : SimProcess::commandTriples(sim.log(QStringLiteral("command")))) {
        if (c[0] == 0x2F && c[1] == switchNumber)
            lo = c[2];
    }
    return lo;
}

bool commandSeen(const SimProcess &sim, int code, int hi, int lo)
{
    for (const QList<int> &c : SimProcess::commandTriples(sim.log(QStringLiteral("command")))) {
        // The triple must match exactly, anywhere in the log.
        if (c == QList<int>{code, hi, lo})
            return true;
    }
    return false;
}

TEST(ThresholdSearch, AButtonHeldTooLongEndsTheMeasurementWithoutATone)
{
    Session session({QStringLiteral("--patient"), QStringLiteral("none"),
                     QStringLiteral("--status"), QStringLiteral("1")});
    ASSERT_TRUE(session.started());
    // Status 1 shows the patient button as down; the test waits until the model sees it before
    // starting the search.
    ASSERT_TRUE(test::waitUntil([&] { return session.model().patientButton(0); }));
    SearchSettings settings = oneFrequency();
    // A button still down 600 ms after a tone is due makes the search fail.
    settings.heldButtonMs = 600;
    ThresholdSearch search(session.model(), settings);
    const std::optional<ThresholdSearch::Status> status = runToEnd(search, 10000);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ThresholdSearch::Status::Failed);
    EXPECT_EQ(search.failure(),
              QStringLiteral("Die Patiententaste bleibt gedrückt; die Messung wurde beendet."));
    EXPECT_FALSE(commandSeen(session.sim(), 0x2F, 7, 0xF0)); // channel 0 never switched on
    EXPECT_FALSE(session.model().output(0));
    EXPECT_FALSE(session.model().output(1));
}

TEST(ThresholdSearch, AToneWaitsUntilTheButtonIsLetGo)
{
    Session session({QStringLiteral("--patient"), QStringLiteral("none"),
                     QStringLiteral("--status"), QStringLiteral("1")});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(test::waitUntil([&] { return session.model().patientButton(0); }));
    ThresholdSearch search(session.model(), oneFrequency());
    std::vector<PresentationReport> reports;
    QObject::connect(&search, &ThresholdSearch::presented,
                     [&](const PresentationReport &r) { reports.push_back(r); });
    std::optional<ThresholdSearch::Status> status;
    QObject::connect(&search, &ThresholdSearch::finished,
                     [&status](ThresholdSearch::Status s) { status = s; });
    search.start();
    // Held: nothing is presented.
    test::waitUntil([] { return false; }, 800);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(commandSeen(session.sim(), 0x2F, 7, 0xF0));
    // Let go: the first tone follows, and nobody answers it.
    QElapsedTimer released;
    released.start();
    // Status 0 lets the button go; the first tone must follow within 2 s.
    session.sim().setStatus(0);
    ASSERT_TRUE(test::waitUntil([&] { return !reports.empty(); }, 5000));
    EXPECT_FALSE(reports.front().heard);
    // No answer comes, since the patient is none; the first presentation is reported at 30 dB.
    EXPECT_EQ(reports.front().level, 30);
    EXPECT_LT(released.elapsed(), 2000);
    search.abort();
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, ThresholdSearch::Status::Aborted);
}

TEST(ThresholdSearch, ALinkFailureRepeatsThePresentationOnceThePortIsBack)
{
    Session session({QStringLiteral("--patient"),
                     test::sourceDir() + QStringLiteral("/test/tools/admin/patients/flat.json")});
    ASSERT_TRUE(session.started());
    ThresholdSearch search(session.model(), oneFrequency());
    // Link errors from the model are passed to the search, which then emits reconnecting and
    // repeats the presentation.
    session.model().setOnError(
        [&search](BasicAudiometer *, const LyrError &e) { search.linkFailed(e); });
    QStringList reasons;
    QObject::connect(&search, &ThresholdSearch::reconnecting,
                     [&](const QString &reason) { reasons << reason; });
    // The device falls silent after the first tone, long enough for the link
    // to give up, and answers again a while later.
    bool faulted = false;
    QObject::connect(&search, &ThresholdSearch::presented, [&](const PresentationReport &) {
        // The fault is injected only once, after the first presentation.
        if (faulted)
            return;
        faulted = true;
        session.sim().setFault(QStringLiteral("silent"));
        // The simulator answers again 2.5 s later.
        QTimer::singleShot(2500, [&] { session.sim().setFault(QStringLiteral("none")); });
    });
    const std::optional<ThresholdSearch::Status> status = runToEnd(search, 60000);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ThresholdSearch::Status::Finished) << search.failure().toStdString();
    EXPECT_FALSE(reasons.isEmpty());
    const MeasuredPoint *point = search.result().find(0, Conduction::Air, 1000);
    ASSERT_TRUE(point);
    // The repeated presentation still yields 30 dB, and the point is not uncertain.
    EXPECT_EQ(point->final().level, 30);
    EXPECT_FALSE(point->final().uncertain);
}

TEST(ThresholdSearch, AbortSwitchesToneAndNoiseOff)
{
    // The conductive ear needs masking; abort while the noise runs.
    Session session(
        {QStringLiteral("--patient"),
         test::sourceDir() + QStringLiteral("/test/tools/admin/patients/conductive-right.json")});
    ASSERT_TRUE(session.started());
    SearchSettings settings = oneFrequency();
    settings.ears = {0, 1};
    ThresholdSearch search(session.model(), settings);
    bool noise = false;
    QObject::connect(&search, &ThresholdSearch::presented, [&](const PresentationReport &r) {
        // Aborts on the first presentation that has a masking level while channel 1's output is
        // on. The flag keeps a later presentation from calling abort() again.
        if (r.maskingLevel && session.model().output(1) && !noise) {
            noise = true;
            search.abort();
        }
    });
    const std::optional<ThresholdSearch::Status> status = runToEnd(search, 60000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(noise);
    EXPECT_EQ(*status, ThresholdSearch::Status::Aborted);
    EXPECT_FALSE(session.model().output(0));
    EXPECT_FALSE(session.model().output(1));
    // The last switch frames the device receives turn both channels off.
    EXPECT_TRUE(test::waitUntil([&] {
        return lastSwitch(session.sim(), 7) == 0x70 && lastSwitch(session.sim(), 0) == 0x00;
    }));
}

} // namespace
} // namespace lyr
