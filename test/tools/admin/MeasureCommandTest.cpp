// lyr-admin measure against the simulated audiometer with patients of known
// hearing: every threshold within 5 dB of the patient's, the shadow curve of
// an unmasked run and masking that removes it, a dead ear as no-response, the
// stored exam, Ctrl+C with the outputs off, and wrong command lines.

#include "PatientProfile.h"
#include "SimProcess.h"
#include "TestHome.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/Patient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>

namespace lyr {
namespace {

using test::SimProcess;

// Fast enough for the suite, slow enough for an answer polled every 100 ms.
const QStringList kFastTiming = {QStringLiteral("--tone-ms"),   QStringLiteral("400"),
                                 QStringLiteral("--answer-ms"), QStringLiteral("200"),
                                 QStringLiteral("--pause-ms"),  QStringLiteral("0")};

QString patientFile(const QString &name)
{
    return test::sourceDir() + QStringLiteral("/test/tools/admin/patients/") + name +
           QStringLiteral(".json");
}

sim::PatientProfile profile(const QString &name)
{
    QString error;
    const std::optional<sim::PatientProfile> p =
        sim::PatientProfile::fromFile(patientFile(name), &error);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void; a failed load is recorded with the loader's error text and the test carries
    // on.
    EXPECT_TRUE(p) << error.toStdString();
    // On failure a default-constructed profile comes back, so later comparisons against it fail
    // instead of the test crashing on an empty optional.
    return p.value_or(sim::PatientProfile{});
}

struct AdminRun
{
    // Stays -1 when the process did not exit normally, for example after a crash or the kill in
    // finish().
    int exitCode = -1;
    QJsonObject json; // the last line of standard output
    // Standard output and error are kept whole so that failed assertions can print them.
    QByteArray out;
    QByteArray err;
};

// Waits up to timeoutMs, which defaults to four minutes. If the process is still running, a
// failure is recorded and the process is killed and reaped, so its output can still be read below.
AdminRun finish(QProcess &process, int timeoutMs = 240000)
{
    AdminRun run;
    if (!process.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "lyr-admin did not finish";
        process.kill();
        process.waitForFinished();
    }
    // An exit code is only meaningful after a normal exit; a crashed or killed run reports -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // Only the last line of standard output is parsed. With empty output, split() still yields one
    // empty element, so last() is valid and json ends up an empty object.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    run.json = QJsonDocument::fromJson(lines.last()).object();
    return run;
}

void startAdmin(QProcess &process, const QStringList &arguments)
{
    // The tool's path is looked up under the key LYR_ADMIN; an empty result means the test was
    // started without it.
    const QString program = test::toolPath("LYR_ADMIN");
    // A fatal assertion in this void helper only leaves the helper, not the calling test; finish()
    // then records that the process did not finish.
    ASSERT_FALSE(program.isEmpty()) << "LYR_ADMIN is not set (run the test through ctest)";
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted());
}

// Runs lyr-admin synchronously and returns its exit code and output.
AdminRun admin(const QStringList &arguments)
{
    QProcess process;
    startAdmin(process, arguments);
    return finish(process);
}

// A simulator with the patient in the booth and a state log.
class Booth
{
public:
    explicit Booth(const QString &patient)
    {
        // The simulator appends one JSON object per state change to this file; states() and last()
        // read it back.
        m_stateLog = m_sim.folder() + QStringLiteral("/state.jsonl");
        // "none" goes to the simulator as is, while any other name becomes the path of a profile
        // file.
        const QString file = patient == QLatin1String("none") ? patient : patientFile(patient);
        // The outcome is kept rather than asserted here, because a constructor cannot use gtest's
        // fatal assertions; each test asserts started() itself.
        m_started = m_sim.start({QStringLiteral("--fast"), QStringLiteral("--patient"), file,
                                 QStringLiteral("--state-log"), m_stateLog});
    }
    ::testing::AssertionResult started() const { return m_started; }
    SimProcess &sim() { return m_sim; }
    // The command line is measure, the simulator's port, --json, the fast timing and then the
    // caller's extra arguments. Appending them last means, for example, {"--bone"} ends the list.
    QStringList measure(const QStringList &more) const
    {
        return QStringList{QStringLiteral("measure"), QStringLiteral("--port"), m_sim.portPath(),
                           QStringLiteral("--json")} +
               kFastTiming + more;
    }
    // Reads the whole log again on each call, so it reflects everything written so far. Blank
    // lines are skipped, and a missing file gives an empty list.
    QList<QJsonObject> states() const
    {
        QList<QJsonObject> out;
        QFile file(m_stateLog);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
        return out;
    }
    // The last value of a field (of a channel, or shared: channel -1).
    QJsonValue last(const QString &field, int channel) const
    {
        // A default QJsonValue is null. If no entry matches, comparing the result with
        // QJsonValue(false) fails.
        QJsonValue value;
        for (const QJsonObject &s : states()) {
            // Only an explicit null channel marks a shared field; an absent key is undefined, not
            // null, and does not count.
            const bool shared = s.value(QStringLiteral("channel")).isNull();
            // Entries are visited in log order, so a later match overwrites an earlier one.
            // toInt(-1) keeps a non-numeric channel from matching channel 0.
            if (s.value(QStringLiteral("field")).toString() == field &&
                (channel < 0 ? shared : s.value(QStringLiteral("channel")).toInt(-1) == channel))
                value = s.value(QStringLiteral("value"));
        }
        return value;
    }

private:
    SimProcess m_sim;
    QString m_stateLog;
    ::testing::AssertionResult m_started = ::testing::AssertionFailure();
};

// Ear index 0 is the right ear and 1 the left, the same order as PatientProfile::ears and the
// result's ear keys.
const char *const kEars[2] = {"right", "left"};

// Walks ears, ear name, conduction and frequency key, such as "1000". A missing key at any level
// yields an empty object, so an absent point comes back empty instead of failing.
QJsonObject pointOf(const QJsonObject &result, int ear, const char *conduction, int frequency)
{
    return result.value(QStringLiteral("ears"))
        .toObject()
        .value(QLatin1String(kEars[ear]))
        .toObject()
        .value(QLatin1String(conduction))
        .toObject()
        .value(QString::number(frequency))
        .toObject();
}

// Every measured point lies within 5 dB of the patient's threshold, and a
// point without a threshold (infinity) is a no-response.
void expectTruth(const QJsonObject &result, const sim::PatientProfile &patient,
                 const std::vector<int> &frequencies, bool bone)
{
    for (int ear = 0; ear < 2; ++ear) {
        for (const int f : frequencies) {
            const sim::EarProfile &e = patient.ears[size_t(ear)];
            // Air is always checked. Bone is checked only with bone set and from 250 to 4000 Hz;
            // with --bone at 8000 Hz, only air is compared.
            std::vector<std::pair<const char *, double>> truths = {{"air", e.airThreshold(f)}};
            if (bone && f >= 250 && f <= 4000)
                truths.emplace_back("bone", e.boneThreshold(f));
            for (const auto &[conduction, truth] : truths) {
                const QJsonObject p = pointOf(result, ear, conduction, f);
                // The trace puts ear, conduction, frequency and the point's JSON on every failure
                // inside this scope.
                SCOPED_TRACE(
                    std::string(kEars[ear]) + ' ' + conduction + ' ' + std::to_string(f) +
                    " Hz: " + QJsonDocument(p).toJson(QJsonDocument::Compact).toStdString());
                // A fatal assertion returns from expectTruth, so the first missing point skips
                // every point after it.
                ASSERT_FALSE(p.isEmpty());
                EXPECT_GT(p.value(QStringLiteral("presentations")).toInt(), 0);
                EXPECT_FALSE(p.value(QStringLiteral("uncertain")).toBool());
                // An infinite threshold in the profile means the ear never hears. The result must
                // then report noResponse with a null threshold.
                if (std::isinf(truth)) {
                    EXPECT_TRUE(p.value(QStringLiteral("noResponse")).toBool());
                    EXPECT_TRUE(p.value(QStringLiteral("threshold")).isNull());
                } else {
                    EXPECT_FALSE(p.value(QStringLiteral("noResponse")).toBool());
                    // For example, a truth of 40 dB accepts measured thresholds from 35 to 45.
                    EXPECT_LE(std::abs(p.value(QStringLiteral("threshold")).toDouble() - truth), 5);
                }
            }
        }
    }
}

struct PatientCase
{
    const char *patient;
    std::vector<int> frequencies;
    bool bone;
    // Listed pairs are expected masked at every tested frequency of that ear and conduction; all
    // other points are expected unmasked.
    std::vector<std::pair<int, const char *>> maskedPoints; // ear, conduction
};

// gtest prints a parameter through this overload in failure messages; only the patient name is
// shown.
void PrintTo(const PatientCase &c, std::ostream *out)
{
    *out << c.patient;
}

class MeasurePatients : public ::testing::TestWithParam<PatientCase>
{
};

TEST_P(MeasurePatients, EveryThresholdWithin5dBOfThePatients)
{
    const PatientCase &c = GetParam();
    test::TestHome home;
    Booth booth(QString::fromLatin1(c.patient));
    ASSERT_TRUE(booth.started());
    QStringList frequencies;
    for (const int f : c.frequencies)
        frequencies << QString::number(f);
    // The frequencies are joined with commas, so {250, 1000, 4000} is passed as "250,1000,4000".
    QStringList more{QStringLiteral("--frequencies"), frequencies.join(u',')};
    if (c.bone)
        more << QStringLiteral("--bone");
    const AdminRun run = admin(booth.measure(more));
    // Both output streams are printed on failure, so the tool's own error message is visible.
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    expectTruth(run.json, profile(QString::fromLatin1(c.patient)), c.frequencies, c.bone);

    // Masked exactly where cross-hearing was possible.
    for (int ear = 0; ear < 2; ++ear) {
        for (const char *conduction : {"air", "bone"}) {
            for (const int f : c.frequencies) {
                const QJsonObject p = pointOf(run.json, ear, conduction, f);
                // Points the run did not measure are skipped, such as bone conduction in cases
                // without --bone.
                if (p.isEmpty())
                    continue;
                bool expected = false;
                // Only ear and conduction are compared; the frequency plays no part in whether a
                // point should be masked.
                for (const auto &[e, cond] : c.maskedPoints)
                    expected = expected || (e == ear && std::string(cond) == conduction);
                EXPECT_EQ(p.value(QStringLiteral("masked")).toBool(), expected)
                    << kEars[ear] << ' ' << conduction << ' ' << f;
                // maskingLevel must be present exactly when the point is masked.
                EXPECT_EQ(p.value(QStringLiteral("maskingLevel")).isNull(), !expected);
            }
        }
    }
    // Progress names ear, frequency and level of every presentation.
    EXPECT_TRUE(run.err.contains("right air 1000 Hz: "));
    // Progress lines go to standard error, so standard output keeps only the JSON the helpers
    // parse.
    EXPECT_TRUE(run.err.contains(" dB HL: heard"));
    // Remote operation ended with both outputs off.
    EXPECT_EQ(booth.last(QStringLiteral("output"), 0), QJsonValue(false));
    EXPECT_EQ(booth.last(QStringLiteral("output"), 1), QJsonValue(false));
    EXPECT_EQ(booth.last(QStringLiteral("remote"), -1), QJsonValue(false));
}

INSTANTIATE_TEST_SUITE_P(
    Patients, MeasurePatients,
    ::testing::Values(PatientCase{"flat", {250, 1000, 4000}, false, {}},
                      PatientCase{"sloping", {500, 1000, 2000, 4000, 8000}, false, {}},
                      // The right ear hears through the left cochlea until the left is
                      // masked; its bone conduction is the left cochlea's as well.
                      PatientCase{
                          "conductive-right", {500, 1000, 4000}, true, {{0, "air"}, {0, "bone"}}},
                      // The dead ear's shadow and its bone conduction vanish under masking.
                      PatientCase{"dead-left", {1000, 4000}, true, {{1, "air"}, {1, "bone"}}}),
    [](const ::testing::TestParamInfo<PatientCase> &info) {
        // gtest test names allow only letters, digits and underscores, so "dead-left" becomes
        // dead_left.
        std::string name = info.param.patient;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(Measure, AnUnmaskedRunShowsTheShadowCurve)
{
    test::TestHome home;
    Booth booth(QStringLiteral("conductive-right"));
    ASSERT_TRUE(booth.started());
    const AdminRun run =
        admin(booth.measure({QStringLiteral("--frequencies"), QStringLiteral("500,1000,4000"),
                             QStringLiteral("--no-masking")}));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    // --no-masking is echoed as "masking": false at the top level of the result.
    EXPECT_FALSE(run.json.value(QStringLiteral("masking")).toBool());
    const sim::PatientProfile patient = profile(QStringLiteral("conductive-right"));
    for (const int f : {500, 1000, 4000}) {
        const QJsonObject right = pointOf(run.json, 0, "air", f);
        const double threshold = right.value(QStringLiteral("threshold")).toDouble();
        // 40 dB of interaural attenuation above the left cochlea, far above
        // the right ear's own threshold.
        const double shadow = patient.ears[1].boneThreshold(f) + patient.circumauralAttenuation;
        EXPECT_LE(std::abs(threshold - shadow), 5) << f;
        // The right ear's true air threshold must lie at least 10 dB above the measured one, so
        // the value found is the shadow and not the right ear itself.
        EXPECT_GE(patient.ears[0].airThreshold(f) - threshold, 10) << f;
        EXPECT_FALSE(right.value(QStringLiteral("masked")).toBool());
        // The left ear needs no masking and is measured at its own air threshold.
        EXPECT_LE(
            std::abs(pointOf(run.json, 1, "air", f).value(QStringLiteral("threshold")).toDouble() -
                     patient.ears[1].airThreshold(f)),
            5);
    }
}

// A dead right ear and a conductive loss of 60 dB on the left. Without a
// threshold of the right ear the noise for it starts from its bone-conduction
// threshold rather than from its no-response, so it never crosses to the left
// cochlea: the left ear's thresholds are found, flagged uncertain since
// nothing shows that the noise masked the right cochlea. The right ear cannot
// be masked against the left ear's air-bone gap (a masking dilemma): it gets
// no certain threshold.
TEST(Measure, ADeadEarIsNotFloodedWithNoise)
{
    test::TestHome home;
    Booth booth(QStringLiteral("dead-right-conductive-left"));
    ASSERT_TRUE(booth.started());
    const AdminRun run = admin(booth.measure(
        {QStringLiteral("--frequencies"), QStringLiteral("1000"), QStringLiteral("--bone")}));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    const QJsonObject leftAir = pointOf(run.json, 1, "air", 1000);
    const QJsonObject leftBone = pointOf(run.json, 1, "bone", 1000);
    // The expected values are 60 dB for left air and 0 dB for left bone. The pairs hold copies of
    // the two point objects.
    for (const auto &[point, truth] : {std::pair{leftAir, 60}, std::pair{leftBone, 0}}) {
        SCOPED_TRACE(QJsonDocument(point).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_TRUE(point.value(QStringLiteral("masked")).toBool());
        // The noise for the dead right ear must stay at 40 dB or below.
        EXPECT_LE(point.value(QStringLiteral("maskingLevel")).toInt(), 40);
        EXPECT_TRUE(point.value(QStringLiteral("uncertain")).toBool());
        EXPECT_LE(std::abs(point.value(QStringLiteral("threshold")).toInt() - truth), 5);
    }
    for (const char *conduction : {"air", "bone"}) {
        const QJsonObject right = pointOf(run.json, 0, conduction, 1000);
        EXPECT_TRUE(right.value(QStringLiteral("masked")).toBool());
        // The right ear is masked in both conductions and may end as either a no-response or an
        // uncertain threshold.
        EXPECT_TRUE(right.value(QStringLiteral("noResponse")).toBool() ||
                    right.value(QStringLiteral("uncertain")).toBool())
            << QJsonDocument(right).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(Measure, PulsedToneForOneEar)
{
    test::TestHome home;
    Booth booth(QStringLiteral("flat"));
    ASSERT_TRUE(booth.started());
    const AdminRun run = admin(booth.measure(
        {QStringLiteral("--ears"), QStringLiteral("left"), QStringLiteral("--frequencies"),
         QStringLiteral("2000"), QStringLiteral("--pulsed"), QStringLiteral("--transducer"),
         QStringLiteral("tdAC1")}));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    // toneMode and transducer appear in the result as numeric codes; --pulsed gives 5 and tdAC1
    // gives 1 here.
    EXPECT_EQ(run.json.value(QStringLiteral("toneMode")).toInt(), 5);
    EXPECT_EQ(run.json.value(QStringLiteral("transducer")).toInt(), 1);
    const QJsonObject ears = run.json.value(QStringLiteral("ears")).toObject();
    // --ears left leaves only the left ear's key in the result.
    EXPECT_EQ(ears.keys(), QStringList{QStringLiteral("left")});
    // The flat profile is taken to hear at 30 dB at 2000 Hz, with 5 dB of tolerance.
    EXPECT_LE(
        std::abs(pointOf(run.json, 1, "air", 2000).value(QStringLiteral("threshold")).toInt() - 30),
        5);
    // The left channel pulsed at 2 Hz on air conduction 1.
    bool pulsed = false;
    bool air1 = false;
    for (const QJsonObject &s : booth.states()) {
        // Only channel 1 entries count. Shared entries, whose channel is null, fall to -1 and are
        // skipped.
        if (s.value(QStringLiteral("channel")).toInt(-1) != 1)
            continue;
        // Any matching entry during the run is enough; the last value is not required.
        pulsed = pulsed || (s.value(QStringLiteral("field")) == QStringLiteral("toneMode") &&
                            s.value(QStringLiteral("value")).toInt() == 5);
        air1 = air1 || (s.value(QStringLiteral("field")) == QStringLiteral("transducer") &&
                        s.value(QStringLiteral("value")) == QStringLiteral("air1"));
    }
    EXPECT_TRUE(pulsed);
    EXPECT_TRUE(air1);
}

TEST(Measure, StoresTheAudiogramForThePatient)
{
    test::TestHome home;
    // Each test home gets its own SQLite file, so patient and exam IDs start fresh.
    const QString location =
        QStringLiteral("sqlite:") + home.path() + QStringLiteral("/lyr.sqlite");
    int patientId = 0;
    {
        // The inner scope ends this Database object before lyr-admin is started on the same file.
        Database db(DatabaseConfig::fromLocation(location), Database::Mode::Initialise);
        Patient p(&db.registry());
        p.ID = -1;
        p.LastName = QStringLiteral("Schäfer");
        p.insert();
        // insert() is expected to assign the stored ID; the run must echo this ID back as
        // "patient".
        patientId = p.ID;
    }
    Booth booth(QStringLiteral("dead-left"));
    ASSERT_TRUE(booth.started());
    const AdminRun run = admin(booth.measure(
        {QStringLiteral("--frequencies"), QStringLiteral("1000"), QStringLiteral("--bone"),
         QStringLiteral("--db"), location, QStringLiteral("--patient"), QString::number(patientId),
         QStringLiteral("--examiner"), QStringLiteral("Dr. Öztürk")}));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData() << run.err.constData();
    EXPECT_EQ(run.json.value(QStringLiteral("patient")).toInt(), patientId);
    // -1 when the result has no exam key; the assertion below then stops the test.
    const int examId = run.json.value(QStringLiteral("exam")).toInt(-1);
    ASSERT_GT(examId, 0);

    // The database is opened again without Initialise, to read what lyr-admin stored.
    Database db(DatabaseConfig::fromLocation(location));
    AudiogramExam exam(&db.registry());
    exam.ID = examId;
    exam.load();
    EXPECT_EQ(exam.PatientID, patientId);
    EXPECT_EQ(exam.Examiner, QStringLiteral("Dr. Öztürk"));
    EXPECT_GT(exam.Creation, 40000);
    const QByteArray block = exam.getData();
    // Reads the entry of an ear and list index at the slot for 1000 Hz from the exam's data block.
    auto at = [&](int ear, int list) {
        return audiogram::readEntry(
            block, audiogram::entryOffset(ear, list, audiogram::slotOfFrequency(1000)));
    };
    const QJsonObject leftAir = pointOf(run.json, 1, "air", 1000);
    const QJsonObject leftBone = pointOf(run.json, 1, "bone", 1000);
    // The left ear's shadow, invalidated by its masked no-response; the noise
    // that showed it kept with the right ear.
    EXPECT_EQ(at(1, 0).type, 1);
    EXPECT_EQ(at(1, 0).level, leftAir.value(QStringLiteral("unmaskedThreshold")).toInt());
    // Both entries of the left ear's air conduction carry the flags of the run: the unmasked
    // shadow and the masked result.
    EXPECT_EQ(at(1, 0).flags, 16);
    EXPECT_EQ(at(1, 1).type, 2);
    EXPECT_EQ(at(1, 1).flags, 8);
    EXPECT_EQ(at(1, 1).level, leftAir.value(QStringLiteral("level")).toInt());
    EXPECT_EQ(at(0, 4).type, 14);
    // The masking level of the left ear's air run is stored in a list of the right ear, the ear
    // that received the noise.
    EXPECT_EQ(at(0, 4).level, leftAir.value(QStringLiteral("maskingLevel")).toInt());
    EXPECT_EQ(at(1, 2).type, 3);
    EXPECT_EQ(at(1, 2).flags, 16);
    EXPECT_EQ(at(1, 3).type, 4); // masked bone conduction, mastoid
    EXPECT_EQ(at(1, 3).flags, 8);
    EXPECT_EQ(at(0, 5).type, 15);
    EXPECT_EQ(at(0, 5).level, leftBone.value(QStringLiteral("maskingLevel")).toInt());
    // The right ear as measured, unmasked.
    EXPECT_EQ(at(0, 0).type, 1);
    EXPECT_EQ(at(0, 0).level,
              pointOf(run.json, 0, "air", 1000).value(QStringLiteral("threshold")).toInt());
    // The right ear was not masked, so its list 1 has type 0, where the left ear's masked air
    // entry was stored.
    EXPECT_EQ(at(0, 1).type, 0);
}

TEST(Measure, AMissingPatientStopsBeforeTheDevice)
{
    test::TestHome home;
    const QString location =
        QStringLiteral("sqlite:") + home.path() + QStringLiteral("/lyr.sqlite");
    {
        // An initialised but empty database, so patient 7 cannot exist.
        Database db(DatabaseConfig::fromLocation(location), Database::Mode::Initialise);
    }
    Booth booth(QStringLiteral("flat"));
    ASSERT_TRUE(booth.started());
    const AdminRun run = admin(booth.measure(
        {QStringLiteral("--db"), location, QStringLiteral("--patient"), QStringLiteral("7")}));
    // Exit code 1, with an error class in the JSON line, marks a failed measurement. Wrong command
    // lines exit with 2 instead.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.json.value(QStringLiteral("class")).toString(),
              QStringLiteral("ERecordNotFound"));
    // Empty start and memory logs in the simulator show the tool stopped before talking to the
    // device.
    EXPECT_TRUE(booth.sim().log(QStringLiteral("start")).isEmpty());
    EXPECT_TRUE(booth.sim().log(QStringLiteral("memory")).isEmpty());
}

TEST(Measure, InterruptSwitchesTheOutputsOffAndEndsRemoteOperation)
{
    test::TestHome home;
    // Without --answer-ms, and with a 30 s tone and no patient answering, the first tone stays on
    // far longer than the 20 s budget below.
    Booth booth(QStringLiteral("none")); // nobody answers: the tone stays on
    ASSERT_TRUE(booth.started());
    QProcess process;
    startAdmin(process,
               {QStringLiteral("measure"), QStringLiteral("--port"), booth.sim().portPath(),
                QStringLiteral("--json"), QStringLiteral("--tone-ms"), QStringLiteral("30000"),
                QStringLiteral("--pause-ms"), QStringLiteral("0")});
    auto toneOn = [&] {
        for (const QJsonObject &s : booth.states()) {
            if (s.value(QStringLiteral("field")) == QStringLiteral("output") &&
                s.value(QStringLiteral("channel")).toInt(-1) == 0 &&
                s.value(QStringLiteral("value")).toBool())
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms for up to 20 s, and stops early if lyr-admin exits on its own.
    while (!toneOn() && clock.elapsed() < 20000 && process.state() == QProcess::Running)
        process.waitForFinished(50);
    ASSERT_TRUE(toneOn()) << process.readAllStandardError().constData();
    // SIGINT is the signal Ctrl+C sends; it goes to lyr-admin's process ID through POSIX kill().
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    const AdminRun run = finish(process, 20000);
    // The same clock covers waiting for the tone and stopping, so the run ended well before the 30
    // s tone.
    EXPECT_LT(clock.elapsed(), 20000); // long before the tone would have ended
    EXPECT_EQ(run.exitCode, 1);
    // The whole JSON line must match exactly: the German text for an aborted measurement and the
    // class EMeasurement.
    EXPECT_EQ(run.json, (QJsonObject{{QStringLiteral("error"),
                                      QStringLiteral("Die Messung wurde abgebrochen.")},
                                     {QStringLiteral("class"), QStringLiteral("EMeasurement")}}));
    EXPECT_EQ(booth.last(QStringLiteral("output"), 0), QJsonValue(false));
    EXPECT_EQ(booth.last(QStringLiteral("output"), 1), QJsonValue(false));
    EXPECT_EQ(booth.last(QStringLiteral("remote"), -1), QJsonValue(false));
    // The output went off before remote operation ended.
    int64_t outputOff = -1;
    int64_t remoteOff = -1;
    for (const QJsonObject &s : booth.states()) {
        // Timestamps are read from the log's t_us field. Later entries overwrite earlier ones, so
        // the last off events are compared.
        const int64_t t = int64_t(s.value(QStringLiteral("t_us")).toDouble());
        if (s.value(QStringLiteral("field")) == QStringLiteral("output") &&
            s.value(QStringLiteral("channel")).toInt(-1) == 0 &&
            !s.value(QStringLiteral("value")).toBool())
            outputOff = t;
        if (s.value(QStringLiteral("field")) == QStringLiteral("remote") &&
            !s.value(QStringLiteral("value")).toBool())
            remoteOff = t;
    }
    EXPECT_GT(outputOff, 0);
    // Equal timestamps pass; remote operation must not end before channel 0's output is off.
    EXPECT_GE(remoteOff, outputOff);
}

TEST(Measure, AnUnpluggedDeviceEndsTheMeasurement)
{
    test::TestHome home;
    Booth booth(QStringLiteral("none"));
    ASSERT_TRUE(booth.started());
    QProcess process;
    startAdmin(process,
               {QStringLiteral("measure"), QStringLiteral("--port"), booth.sim().portPath(),
                QStringLiteral("--json"), QStringLiteral("--tone-ms"), QStringLiteral("30000")});
    // Waits up to 20 s for one logged command 0x2F with low byte 0xF0, the switch frame that turns
    // an output on, before pulling the port.
    ASSERT_TRUE(booth.sim().waitForLog(
        [](const QJsonObject &l) {
            return SimProcess::isCommand(l, 0x2F) && l[QStringLiteral("lo")] == 0xF0;
        },
        1, 20000));
    booth.sim().unplug();
    const AdminRun run = finish(process, 20000);
    EXPECT_EQ(run.exitCode, 1);
    // The lost port surfaces as class OSError, with a non-empty message.
    EXPECT_EQ(run.json.value(QStringLiteral("class")).toString(), QStringLiteral("OSError"));
    EXPECT_FALSE(run.json.value(QStringLiteral("error")).toString().isEmpty());
}

TEST(Measure, AFrequencyTheEarphoneCannotPresentIsRefusedBeforeAnyTone)
{
    test::TestHome home;
    Booth booth(QStringLiteral("flat"));
    ASSERT_TRUE(booth.started());
    // Transducer 1 refuses 10000 Hz; 1000 Hz comes first in the list, yet the whole run is
    // refused.
    const AdminRun run =
        admin(booth.measure({QStringLiteral("--transducer"), QStringLiteral("1"),
                             QStringLiteral("--frequencies"), QStringLiteral("1000,10000")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.json,
              (QJsonObject{
                  {QStringLiteral("error"),
                   QStringLiteral("10000 is an invalid frequency for the current configuration")},
                  {QStringLiteral("class"), QStringLiteral("EAudiometer")}}));
    // No output was switched on at any point in the log, not just at the end.
    for (const QJsonObject &s : booth.states())
        EXPECT_FALSE(s.value(QStringLiteral("field")) == QStringLiteral("output") &&
                     s.value(QStringLiteral("value")).toBool());
    // Remote operation still ends after the refusal.
    EXPECT_EQ(booth.last(QStringLiteral("remote"), -1), QJsonValue(false));
}

TEST(Measure, WrongCommandLines)
{
    // A port that is never opened; every case must be rejected with exit code 2.
    const QStringList port = {QStringLiteral("measure"), QStringLiteral("--port"),
                              QStringLiteral("pts/999")};
    const QList<QStringList> cases = {
        {QStringLiteral("measure")},
        port + QStringList{QStringLiteral("--ears"), QStringLiteral("up")},
        port + QStringList{QStringLiteral("--ears"), QStringLiteral("right,right")},
        port + QStringList{QStringLiteral("--frequencies"), QStringLiteral("1000,1234")},
        port + QStringList{QStringLiteral("--frequencies"), QStringLiteral("")},
        port + QStringList{QStringLiteral("--transducer"), QStringLiteral("5")},
        port + QStringList{QStringLiteral("--transducer"), QStringLiteral("tdBCMastoid")},
        port + QStringList{QStringLiteral("--db"), QStringLiteral("sqlite:/tmp/x.sqlite")},
        port + QStringList{QStringLiteral("--patient"), QStringLiteral("x")},
        port + QStringList{QStringLiteral("--pause-ms"), QStringLiteral("5,2")},
        port + QStringList{QStringLiteral("--tone-ms"), QStringLiteral("0")},
        port + QStringList{QStringLiteral("--loud")},
        port + QStringList{QStringLiteral("now")},
    };
    for (const QStringList &arguments : cases) {
        const AdminRun run = admin(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        // Empty standard output means a rejected command line prints no JSON line.
        EXPECT_TRUE(run.out.isEmpty()) << arguments.join(u' ').toStdString();
    }
}

} // namespace
} // namespace lyr
