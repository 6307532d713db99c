// Many workstations on one database: each a thread with a connection of its
// own, running the practice's cycle with think times drawn from a seeded
// exponential distribution. Run once with one workstation and once with
// --count of them, it prints p50/p99 per operation and of the lock probe,
// and the ratios of the two runs; then it checks that every committed exam
// is stored with its digest, that no lock is left and that no exam was
// changed by a workstation other than its own.
//
//   lyr_workstations_bench --db postgresql:CONNINFO --count 200 --minutes 5
//   scripts/workstations-bench --count 200 --minutes 5   (a server of its own)
//
// Exit status 0 when every check holds (the goals are reported, not
// enforced: the machine's noise is not the code's fault), 1 otherwise.
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/Patient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace lyr;
using Clock = std::chrono::steady_clock;

namespace {

// The timed steps of a workstation's cycle, in the order it runs them.
enum Operation { Search, LoadAndLock, ListExams, InsertExam, UpdateExam, Probe, Unlock, OpCount };
// Indexed by Operation, so the entries must stay in the enum's order; they label both the printed
// table rows and the JSON keys.
const char *const kOperationNames[OpCount] = {"search",  "load+lock", "list exams", "insert",
                                              "update",  "lock probe", "unlock"};

// Used both to name the prepared patients and to build search prefixes, so every search starts
// with letters that some stored patient's last name begins with.
const QStringList kLastNames = {
    QStringLiteral("Müller"),  QStringLiteral("Schmidt"), QStringLiteral("Schneider"),
    QStringLiteral("Fischer"), QStringLiteral("Weber"),   QStringLiteral("Meyer"),
    QStringLiteral("Wagner"),  QStringLiteral("Becker"),  QStringLiteral("Schulz"),
    QStringLiteral("Hoffmann"), QStringLiteral("Schäfer"), QStringLiteral("Koch"),
    QStringLiteral("Bauer"),   QStringLiteral("Richter"), QStringLiteral("Klein"),
    QStringLiteral("Wolf"),    QStringLiteral("Schröder"), QStringLiteral("Neumann"),
    QStringLiteral("Zimmermann"), QStringLiteral("Braun"), QStringLiteral("Krüger"),
    QStringLiteral("Hofmann"), QStringLiteral("Hartmann"), QStringLiteral("Lange")};

// Patients each workstation owns besides its shown one; preparePractice creates this many per
// workstation, and a cycle picks one of them with m_random() % kOwnPatients.
constexpr int kOwnPatients = 4;

// Defaults here are overwritten in main by the parser's own defaults, which carry the same values.
struct Settings
{
    // Passed unchanged to DatabaseConfig::fromLocation by every connection the benchmark opens.
    QString location;
    int count = 200;
    double minutes = 1;
    quint32 seed = 1;
    // Mean of the exponential think time; pause() treats any value below 1 as 1 ms, so 0 or an
    // unparsable value still gives a nonzero pause.
    double thinkMs = 1000;
};

// Index 0 gives "Platz 1". The same string serves as a connection's user name, an exam's examiner
// and the holder's name expected in a lock refusal, so these must stay in step.
QString workstationName(int index)
{
    return QStringLiteral("Platz %1").arg(index + 1);
}

QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

// Reads the record bytes back from the table rather than from the Exam object, so the digest taken
// from it is of what the database stored; an id with no row yields an empty array.
QByteArray storedRecord(Database &db, int examId)
{
    QByteArray bytes;
    db.connection().selectFirst(
        QStringLiteral("SELECT \"EXAM RECORD\" FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {examId},
        [&](const RowReader &r) { bytes = r.bytes(0); });
    return bytes;
}

// Fills a zeroed block with six random entries on ear 0 or 1, slots 0 to 17 and levels 0 to 110;
// two draws can hit the same slot, and the later one then overwrites the earlier.
QByteArray audiogramBlock(std::mt19937 &random)
{
    QByteArray block(kAudiogramBlockSize, '\0');
    std::uniform_int_distribution<int> slot(0, 17), level(0, 110), ear(0, 1);
    for (int i = 0; i < 6; ++i) {
        const int s = slot(random);
        audiogram::writeEntry(block, audiogram::entryOffset(ear(random), 0, s),
                              {audiogram::kStorageFrequencies[size_t(s)], level(random), 1, 0});
    }
    return block;
}

// The practice as the workstations find it: per workstation a patient it
// shows all the time (the one others are refused) and patients of its own.
struct Practice
{
    // Holds workstations + 1 entries: the last one is the holder's patient, which runRun locks
    // from its own session.
    std::vector<int> shown;               // per workstation (and the holder at the end)
    std::vector<std::vector<int>> own;    // per workstation
};

// Everything is written in one transaction before any run: for count 200 that is 201 groups of 1 +
// kOwnPatients patients, 1005 in all. The same Practice serves both runs, so the one-workstation
// run's holder uses index 1, which in the large run is workstation 1's shown patient.
Practice preparePractice(const Settings &s, int workstations)
{
    DatabaseConfig config = DatabaseConfig::fromLocation(s.location);
    config.userName = QStringLiteral("Vorbereitung");
    Database db(config);
    Practice practice;
    std::mt19937 random(s.seed);
    db.transaction([&] {
        auto store = [&](int index) {
            Patient p(&db.registry());
            p.ID = -1;
            // Drawn from the same seeded generator, so a given seed always produces the same
            // names.
            p.LastName = kLastNames.at(int(random() % kLastNames.size()));
            p.FirstName = QStringLiteral("%1 %2").arg(workstationName(index)).arg(random() % 1000);
            p.insert();
            return p.ID;
        };
        for (int w = 0; w <= workstations; ++w) {
            practice.shown.push_back(store(w));
            practice.own.emplace_back();
            for (int i = 0; i < kOwnPatients; ++i)
                practice.own.back().push_back(store(w));
        }
    });
    return practice;
}

// The database as workstation index sees it.
DatabaseConfig configOf(const Settings &s, int index)
{
    DatabaseConfig config = DatabaseConfig::fromLocation(s.location);
    config.userName = workstationName(index);
    return config;
}

// The patient a workstation shows all the time, locked.
std::unique_ptr<Patient> showPatient(Database &db, const Practice &practice, int index)
{
    // The lock stays held until the caller unlocks it, so this patient is the one every probe from
    // another workstation is expected to be refused.
    auto shown = std::make_unique<Patient>(&db.registry());
    shown->ID = practice.shown.at(size_t(index));
    shown->lock();
    return shown;
}

// What one run measured and what its workstations committed.
struct RunResult
{
    // Each per-operation vector gets one entry per timed call, appended by every workstation when
    // its run() ends.
    std::vector<double> samples[OpCount]; // milliseconds
    // Keeps the digest of each exam's last write, so checkExams can compare it with what the
    // database finally holds.
    std::map<int, std::pair<QString, QByteArray>> exams; // id -> workstation, digest
    QStringList failures;
    // Atomic because every workstation thread increments it without taking the result mutex.
    std::atomic<int> cycles{0};
    // finish() uses it as a barrier: no workstation releases its shown patient until this reaches
    // the run's workstation count.
    std::atomic<int> finished{0}; // workstations past their last cycle
};

class Workstation
{
public:
    Workstation(const Settings &s, const Practice &practice, int index, int workstations,
                Clock::time_point start, Clock::time_point end, RunResult &result,
                std::mutex &resultMutex)
        : m_s(s), m_practice(practice), m_index(index), m_workstations(workstations),
          m_start(start), m_end(end), m_result(result), m_resultMutex(resultMutex),
          m_random(s.seed * 7919u + quint32(index) * 104729u + quint32(workstations))
    {}

    // Samples, exams and failures are collected in locals and merged under the mutex only once, at
    // the end, so no lock between threads is taken during the timed cycles.
    void run()
    {
        std::vector<double> samples[OpCount];
        std::map<int, std::pair<QString, QByteArray>> exams;
        QStringList failures;
        try {
            Database db(configOf(m_s, m_index));
            const std::unique_ptr<Patient> shown = showPatient(db, m_practice, m_index);
            // Connecting and locking the shown patient happen before this wait, so connection
            // setup is not counted in any sample and all workstations begin their cycles together.
            std::this_thread::sleep_until(m_start);
            std::exponential_distribution<double> think(1.0 / std::max(1.0, m_s.thinkMs));
            // Sleeps for an exponentially drawn time, e.g. a draw of 1500.0 gives 1,500,000 µs,
            // but never past m_end; a cycle under way at the end therefore finishes with shortened
            // pauses.
            auto pause = [&] {
                const auto until = Clock::now() + std::chrono::microseconds(
                                                      qint64(think(m_random) * 1000.0));
                std::this_thread::sleep_until(std::min(until, m_end));
            };
            // Only the body is timed; the bookkeeping around it, such as reading back the stored
            // record, is not.
            auto timed = [&](Operation op, const auto &body) {
                const auto start = Clock::now();
                body();
                samples[op].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            };
            // The one other workstation's shown patient this one opens: the
            // next workstation's, or the holder's when it runs alone.
            const int other = (m_index + 1) % (m_workstations + 1) == m_index
                                  ? m_workstations
                                  : (m_index + 1) % (m_workstations + 1);
            const QString otherName = workstationName(other);
            // The end is checked only here, so a cycle that starts just before m_end still runs
            // all its steps.
            while (Clock::now() < m_end) {
                pause();
                // The prefix is the first one to three letters of a random name, e.g. "Schmidt"
                // with m_random() % 3 == 1 gives "Sc".
                const QString prefix = kLastNames.at(int(m_random() % kLastNames.size())).left(
                    1 + int(m_random() % 3));
                timed(Search, [&] { db.patients().listByName(prefix, QString(), 20); });
                pause();
                Patient patient(&db.registry());
                patient.ID = m_practice.own.at(size_t(m_index)).at(m_random() % kOwnPatients);
                timed(LoadAndLock, [&] {
                    patient.load();
                    patient.lock();
                });
                pause();
                std::vector<std::unique_ptr<Exam>> list;
                timed(ListExams, [&] { list = patient.listExams(); });
                pause();
                AudiogramExam exam(&db.registry());
                timed(InsertExam, [&] {
                    exam.PatientID = patient.ID;
                    exam.Examiner = workstationName(m_index);
                    exam.setData(audiogramBlock(m_random));
                    exam.insert();
                });
                // The digest of the inserted record is stored now and replaced after the update,
                // so the map always holds the latest write.
                exams[exam.ID] = {workstationName(m_index), md5(storedRecord(db, exam.ID))};
                pause();
                timed(UpdateExam, [&] {
                    exam.lock();
                    exam.setData(audiogramBlock(m_random));
                    exam.Modified = true;
                    exam.update();
                    exam.unlock();
                });
                exams[exam.ID].second = md5(storedRecord(db, exam.ID));
                pause();
                Patient foreign(&db.registry());
                foreign.ID = m_practice.shown.at(size_t(other));
                // A granted lock is itself the failure, and it is released at once so the holder's
                // lock is not disturbed. A refusal is expected, and its message must name the
                // holder; any other exception leaves the loop and ends this workstation through
                // the outer catch.
                timed(Probe, [&] {
                    try {
                        foreign.lock();
                        failures << QStringLiteral("%1 got the lock of %2's patient")
                                        .arg(workstationName(m_index), otherName);
                        foreign.unlock();
                    } catch (const ERecordLockFailed &e) {
                        if (!e.message().contains(otherName))
                            failures << QStringLiteral("refusal without the holder's name: %1")
                                            .arg(e.message());
                    }
                });
                pause();
                timed(Unlock, [&] { patient.unlock(); });
                // Counted only for a cycle that reached its unlock, so a cycle broken by an
                // exception is not counted.
                ++m_result.cycles;
            }
            // The shown patient stays locked until every workstation has
            // ended its last cycle, whose probe may still be on its way.
            finish();
            shown->unlock();
        } catch (const std::exception &e) {
            failures << QStringLiteral("%1: %2").arg(workstationName(m_index),
                                                     QString::fromUtf8(e.what()));
            // Also called on failure, so the other workstations waiting in finish() are not left
            // waiting forever for this one.
            finish();
        }
        // Reached on both paths, so the samples and exams of a workstation that failed partway are
        // still merged.
        std::lock_guard guard(m_resultMutex);
        for (int op = 0; op < OpCount; ++op)
            m_result.samples[op].insert(m_result.samples[op].end(), samples[op].begin(),
                                        samples[op].end());
        m_result.exams.insert(exams.begin(), exams.end());
        m_result.failures << failures;
    }

private:
    // Counts this workstation once even when called twice, then waits in 5 ms steps until every
    // workstation of the run has counted itself.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        ++m_result.finished;
        while (m_result.finished.load() < m_workstations)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Guards against counting twice when an exception follows a completed finish().
    bool m_finished = false;
    const Settings &m_s;
    const Practice &m_practice;
    const int m_index;
    const int m_workstations;
    const Clock::time_point m_start;
    const Clock::time_point m_end;
    RunResult &m_result;
    std::mutex &m_resultMutex;
    std::mt19937 m_random;
};

// The holder: one more session showing a patient, so that a workstation
// running alone has someone to be refused by.
void runRun(const Settings &s, const Practice &practice, int workstations, RunResult &result)
{
    // The holder takes the index just past the workstations, which preparePractice provided for
    // it, and its lock outlives every workstation thread.
    Database holderDb(configOf(s, workstations));
    const std::unique_ptr<Patient> held = showPatient(holderDb, practice, workstations);

    std::mutex mutex;
    // Connecting 200 workstations takes a while: they all start their
    // cycles together, once connected.
    std::vector<std::unique_ptr<Workstation>> stations;
    std::vector<std::thread> threads;
    // The delay grows with the count: 1 workstation waits 2 s, 200 wait 2 + 10 = 12 s, all
    // measured from this moment.
    const auto start = Clock::now() + std::chrono::seconds(2 + workstations / 20);
    const auto end = start + std::chrono::milliseconds(qint64(s.minutes * 60000));
    for (int w = 0; w < workstations; ++w) {
        stations.push_back(std::make_unique<Workstation>(s, practice, w, workstations, start,
                                                         end, result, mutex));
        threads.emplace_back([&station = *stations.back()] { station.run(); });
    }
    for (std::thread &t : threads)
        t.join();
    // Released only after every thread has joined, so no probe can find the holder's patient free.
    held->unlock();
}

// Takes the vector by value so sorting leaves the caller's samples untouched. The index is q * (n
// - 1) rounded: n = 101 and q = 0.99 pick v[99]; n = 10 and q = 0.5 give 4.5 + 0.5, i.e. v[5]. An
// empty vector gives 0.
double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// Every exam the workstations committed, as they last wrote it and by them only.
QStringList checkExams(const Settings &s, const std::map<int, std::pair<QString, QByteArray>> &exams)
{
    QStringList problems;
    DatabaseConfig config = DatabaseConfig::fromLocation(s.location);
    // Opened read-only, after every workstation has gone, so it sees only committed rows.
    Database db(config, Database::Mode::ReadOnly);
    for (const auto &[id, expected] : exams) {
        QString examiner;
        QByteArray record;
        const bool found = db.connection().selectFirst(
            QStringLiteral("SELECT \"EXAM EXAMINER\", \"EXAM RECORD\" FROM \"Exam\" WHERE \"EXAM "
                           "ID\" = ?"),
            {id}, [&](const RowReader &r) {
                examiner = r.text(0);
                record = r.bytes(1);
            });
        // Reports at most one problem per exam, tried in this order: missing, digest different,
        // examiner different.
        if (!found)
            problems << QStringLiteral("exam %1 lost").arg(id);
        else if (md5(record) != expected.second)
            problems << QStringLiteral("exam %1 changed by another workstation").arg(id);
        else if (examiner != expected.first)
            problems << QStringLiteral("exam %1 carries the examiner %2, written by %3")
                            .arg(id)
                            .arg(examiner, expected.first);
    }
    return problems;
}

// Locks left once every workstation has gone.
qint64 locksLeft(const Settings &s)
{
    Database db(DatabaseConfig::fromLocation(s.location), Database::Mode::ReadOnly);
    qint64 left = 0;
    // On PostgreSQL the count covers the advisory locks held in the current database; any other
    // engine counts the rows of the lock table.
    const QString sql =
        db.engine() == DatabaseEngine::PostgreSQL
            ? QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                             "database = (SELECT oid FROM pg_database WHERE datname = "
                             "current_database())")
            : QStringLiteral("SELECT COUNT(*) FROM \"LYR RECORD LOCK\"");
    db.connection().selectFirst(sql, {}, [&](const RowReader &r) { left = r.toInt64(0); });
    return left;
}

// Engines other than PostgreSQL report INT_MAX, so main's connection check always passes for them.
int maxConnections(const Settings &s)
{
    Database db(DatabaseConfig::fromLocation(s.location), Database::Mode::ReadOnly);
    if (db.engine() != DatabaseEngine::PostgreSQL)
        return INT_MAX;
    int max = 0;
    db.connection().selectFirst(QStringLiteral("SELECT CAST(current_setting('max_connections') "
                                               "AS integer)"),
                                {}, [&](const RowReader &r) { max = r.toInt(0); });
    return max;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Many workstations on one database."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("sqlite:PATH or postgresql:CONNINFO"),
                      QStringLiteral("DB")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("workstations of the large run"),
                      QStringLiteral("N"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("length of each run"),
                      QStringLiteral("M"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("think-ms"),
                      QStringLiteral("mean think time between two operations"),
                      QStringLiteral("MS"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("seed of the think times"),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.process(app);
    Settings s;
    s.location = parser.value(QStringLiteral("db"));
    s.count = parser.value(QStringLiteral("count")).toInt();
    s.minutes = parser.value(QStringLiteral("minutes")).toDouble();
    s.thinkMs = parser.value(QStringLiteral("think-ms")).toDouble();
    s.seed = parser.value(QStringLiteral("seed")).toUInt();
    // A count or minutes that fails to parse becomes 0 and is rejected here with exit status 2;
    // think-ms and seed are not checked.
    if (s.location.isEmpty() || s.count < 1 || s.minutes <= 0) {
        std::fprintf(stderr, "lyr_workstations_bench: --db DB, --count N >= 1, --minutes M > 0\n");
        return 2;
    }
    try {
        {
            // Scoped so the initialising connection closes before the benchmark opens its own.
            Database init(DatabaseConfig::fromLocation(s.location), Database::Mode::Initialise);
        }
        const int max = maxConnections(s);
        // Requires ten connections beyond the count, e.g. 210 for 200 workstations, since the run
        // also opens the holder's and the checkers' connections.
        if (max < s.count + 10) {
            std::fprintf(stderr,
                         "lyr_workstations_bench: the server allows %d connections; %d "
                         "workstations need max_connections >= %d\n",
                         max, s.count, s.count + 10);
            return 1;
        }
        // Prepared once for the larger count; the one-workstation run uses only the groups at
        // index 0 and 1.
        const Practice practice = preparePractice(s, s.count);
        RunResult runs[2];
        const int sizes[2] = {1, s.count};
        // The single workstation runs first, and its p99 values are what the large run is compared
        // with.
        for (int r = 0; r < 2; ++r) {
            std::fprintf(stderr, "%d workstation(s) for %.2f min ...\n", sizes[r], s.minutes);
            runRun(s, practice, sizes[r], runs[r]);
        }
        QStringList failures = runs[0].failures + runs[1].failures;
        std::map<int, std::pair<QString, QByteArray>> exams = runs[0].exams;
        // insert keeps the first run's entry where both runs hold the same id.
        exams.insert(runs[1].exams.begin(), runs[1].exams.end());
        failures << checkExams(s, exams);
        const qint64 left = locksLeft(s);
        if (left != 0)
            failures << QStringLiteral("%1 lock(s) left after every workstation ended").arg(left);

        std::printf("workstations: 1 and %d, %.2f min each, mean think time %.0f ms, seed %u\n",
                    s.count, s.minutes, s.thinkMs, s.seed);
        std::printf("cycles: %d and %d; exams committed and checked: %zu\n",
                    runs[0].cycles.load(), runs[1].cycles.load(), exams.size());
        std::printf("%-12s %9s %9s %9s %9s %9s %9s %8s\n", "operation", "n(1)", "p50(1)",
                    "p99(1)", "n(N)", "p50(N)", "p99(N)", "p99 N/1");
        QJsonObject json;
        bool goals = true;
        for (int op = 0; op < OpCount; ++op) {
            const double p50a = percentile(runs[0].samples[op], 0.50);
            const double p99a = percentile(runs[0].samples[op], 0.99);
            const double p50b = percentile(runs[1].samples[op], 0.50);
            const double p99b = percentile(runs[1].samples[op], 0.99);
            // The ratio is 0 when the single run has no sample of this operation, and 0 counts as
            // met.
            const double ratio = p99a > 0 ? p99b / p99a : 0;
            std::printf("%-12s %9zu %9.2f %9.2f %9zu %9.2f %9.2f %8.2f\n", kOperationNames[op],
                        runs[0].samples[op].size(), p50a, p99a, runs[1].samples[op].size(), p50b,
                        p99b, ratio);
            json.insert(QLatin1String(kOperationNames[op]),
                        QJsonObject{{QStringLiteral("p50_1"), p50a},
                                    {QStringLiteral("p99_1"), p99a},
                                    {QStringLiteral("p50_N"), p50b},
                                    {QStringLiteral("p99_N"), p99b},
                                    {QStringLiteral("p99_ratio"), ratio}});
            // Every operation must stay within three times its single-workstation p99, and the
            // probe must also stay within 10 ms in the large run; the outcome is printed and
            // stored in the JSON but does not affect the exit status.
            goals = goals && ratio <= 3.0 && (op != Probe || p99b <= 10.0);
        }
        std::printf("goals (lock probe p99 <= 10 ms, every p99 <= 3 x one workstation's): %s\n",
                    goals ? "met" : "NOT met");
        std::printf("checks (every exam stored with its digest, by its workstation only, no lock "
                    "left, refusals name the holder): %s\n",
                    failures.isEmpty() ? "passed" : "FAILED");
        // Prints at most the first 20 failures, while the JSON below reports how many there were
        // in all.
        for (const QString &f : failures.mid(0, 20))
            std::printf("  %s\n", qUtf8Printable(f));
        json.insert(QStringLiteral("count"), s.count);
        json.insert(QStringLiteral("minutes"), s.minutes);
        json.insert(QStringLiteral("failures"), failures.size());
        json.insert(QStringLiteral("goalsMet"), goals);
        std::printf("%s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
        // Status 0 or 1 rests on the failures alone; 2 is returned only for bad arguments.
        return failures.isEmpty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lyr_workstations_bench: %s\n", e.what());
        return 1;
    }
}
