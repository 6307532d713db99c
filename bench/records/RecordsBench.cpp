// Times the database adapters against the same statements issued directly
// through the engines' C interfaces (sqlite3, libpq) on a database of 100,000
// patients and 300,000 exams, and prints medians and their ratio.
//
//   lyr_bench_records [--patients N] [--sqlite-only] [--qt-reads]
// PostgreSQL runs when LYR_TEST_PG (a libpq connection string) is set; the
// benchmark makes a database of its own there and drops it at the end.
#include "records/Database.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/NameKey.h"
#include "records/Patient.h"
#include "records/PdxAdapters.h"
#include "records/StatementAdapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace lyr;

namespace {

using Clock = std::chrono::steady_clock;

// Surnames that patientRow joins with a suffix from kSuffixes, giving at most 108 × 30 = 3,240
// different last names over all patients. The list includes umlauts, ß and names starting with Ö,
// Ä and Ü. The bytes are read as UTF-8 by QString::fromUtf8.
const char *const kSurnames[] = {
    "Müller",     "Schmidt",  "Schneider", "Fischer", "Weber",   "Meyer",      "Wagner",
    "Becker",     "Schulz",   "Hoffmann",  "Schäfer", "Koch",    "Bauer",      "Richter",
    "Klein",      "Wolf",     "Schröder",  "Neumann", "Schwarz", "Zimmermann", "Braun",
    "Krüger",     "Hofmann",  "Hartmann",  "Lange",   "Schmitt", "Werner",     "Schmitz",
    "Krause",     "Meier",    "Lehmann",   "Schmid",  "Schulze", "Maier",      "Köhler",
    "Herrmann",   "König",    "Walter",    "Mayer",   "Huber",   "Kaiser",     "Fuchs",
    "Peters",     "Lang",     "Scholz",    "Möller",  "Weiß",    "Jung",       "Hahn",
    "Schubert",   "Vogel",    "Friedrich", "Keller",  "Günther", "Frank",      "Berger",
    "Winkler",    "Roth",     "Beck",      "Lorenz",  "Baumann", "Franke",     "Albrecht",
    "Schuster",   "Simon",    "Ludwig",    "Böhm",    "Winter",  "Kraus",      "Martin",
    "Schumacher", "Krämer",   "Vogt",      "Stein",   "Jäger",   "Otto",       "Sommer",
    "Groß",       "Seidel",   "Heinrich",  "Brandt",  "Haas",    "Schreiber",  "Graf",
    "Schulte",    "Dietrich", "Ziegler",   "Kuhn",    "Kühn",    "Pohl",       "Engel",
    "Horn",       "Busch",    "Bergmann",  "Thomas",  "Voigt",   "Sauer",      "Arnold",
    "Wolff",      "Pfeiffer", "Özdemir",   "Ärmel",   "Übel",    "Ahrens",     "Ebert",
    "Ullrich",    "Iseler",   "Nagel"};
// The empty first entry leaves a surname as it is. The hyphenated entry gives a last name with a
// hyphen and a second umlaut.
const char *const kSuffixes[] = {
    "",       "mann",  "er",   "bach",    "hof",  "berg",  "feld",  "hausen", "-Lüdenscheidt",
    "s",      "i",     "dorf", "stein",   "ke",   "el",    "ow",    "sky",    "rath",
    "wald",   "brück", "heim", "meister", "ling", "bauer", "acker", "burg",   "mayr",
    "gruber", "thal",  "kamp"};
// Thirty first names, some of them with letters outside ASCII.
const char *const kFirstNames[] = {"Anna",    "Hans",     "Eva",    "Jörg",   "Peter",    "Ursula",
                                   "Klaus",   "Monika",   "Jürgen", "Sabine", "Thomas",   "Petra",
                                   "Michael", "Andrea",   "Stefan", "Birgit", "Wolfgang", "Karin",
                                   "Uwe",     "Gabriele", "Zoë",    "Özlem",  "Ömer",     "Bärbel",
                                   "Lukas",   "Lena",     "Jonas",  "Mia",    "Felix",    "Emma"};
// Element counts taken from the array sizes at compile time. Each one is the exclusive bound
// handed to gen.bounded, so adding names to an array needs no other change.
constexpr int kSurnameCount = int(sizeof kSurnames / sizeof *kSurnames);
constexpr int kSuffixCount = int(sizeof kSuffixes / sizeof *kSuffixes);
constexpr int kFirstCount = int(sizeof kFirstNames / sizeof *kFirstNames);

// The generated fields of one patient. buildSqlite and buildPostgres write them, and the
// FindSimilar side searches for them again.
struct PatientRow
{
    QString last;
    QString first;
    bool male;
    QDate birth;
};

// Makes the same row each time for the same patient number, because the generator is seeded from i
// alone. This lets the builders and the measured lookups agree on every patient without storing
// the rows. The draws come in a fixed sequence from one generator, so inserting a draw changes
// every patient that follows.
PatientRow patientRow(int i)
{
    // The seed for i = 1 is 2654435762. Unsigned arithmetic wraps modulo 2^32, so large i cannot
    // overflow. The +1 makes patient 0 seed 1.
    QRandomGenerator gen{quint32(i) * 2654435761u + 1};
    return {QString::fromUtf8(kSurnames[gen.bounded(kSurnameCount)]) +
                QString::fromUtf8(kSuffixes[gen.bounded(kSuffixCount)]),
            QString::fromUtf8(kFirstNames[gen.bounded(kFirstCount)]), gen.bounded(2) == 1,
            QDate(1930, 1, 1).addDays(gen.bounded(33000))};
}

// Fills the kind-0 entry of all 12 slots on both channels, with levels 0..99 and the third field
// 1. Seeding from the patient number gives each patient its own audiogram that can be made again.
QByteArray audiogramBlock(int seed)
{
    QRandomGenerator gen{quint32(seed)};
    QByteArray block(kAudiogramBlockSize, '\0');
    for (int ch = 0; ch < 2; ++ch)
        for (int slot = 0; slot < 12; ++slot)
            audiogram::writeEntry(
                block, audiogram::entryOffset(ch, 0, slot),
                {audiogram::kStorageFrequencies[size_t(slot)], int32_t(gen.bounded(100)), 1, 0});
    return block;
}

// Six results of type 20 in the first record positions. Scores are (seed + 17 i) mod 101, so seed
// 1 gives 1, 18, 35, 52, 69, 86. Signal levels run from 40 to 90 in steps of 10.
QByteArray speechRecord(int seed)
{
    QByteArray block = speech::emptyBlock();
    for (int i = 0; i < 6; ++i) {
        speech::ResultRecord r;
        r.type = 20;
        r.score = (seed + i * 17) % 101;
        r.signalLevel = 40 + i * 10;
        speech::writeRecord(block, speech::recordOffset(0, 0, i, 0), r);
    }
    // Returns the encoded form that goes into the EXAM RECORD column, not the raw block.
    return examrecord::writeSpeech(block);
}

// Twenty levels (seed + i) mod 80 in the first test, so seed 1 gives 1..20, then the encoded
// record.
QByteArray smallRecord(int seed)
{
    AdaptiveRecord r;
    for (int i = 0; i < 20; ++i)
        r[0].Levels.push_back((seed + i) % 80);
    r[0].ProgressTarget = 100;
    r[0].RecordLimit = 150;
    return examrecord::writeAdaptive(r);
}

// Exam k (0..2) of patient p has the number 3 (p - 1) + k + 1: an audiogram,
// a speech test and an adaptive test.
int examId(int patient, int k)
{
    // Patient 2 has the exams 4, 5 and 6. The builders give exams exactly these IDs, so the
    // lookups can compute them.
    return 3 * (patient - 1) + k + 1;
}

// The argument is taken by value, so sorting leaves the caller's samples alone. An even count
// averages the two middle values: {1, 2, 3, 4} gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One printed line of the table. lyr and direct are in microseconds.
struct Result
{
    QString engine;
    QString op;
    double lyr;
    double direct;
};
// Every Result that measure prints is also kept here, in measuring order.
std::vector<Result> g_results;

// Runs both sides alternately, so drift of the machine hits both alike. Which
// side goes first alternates too: the side after the switch finds the caches
// and the server warmer (up to 20 percent on SQLite, more on a busy
// PostgreSQL). Each side's time is the mean of its median going first and its
// median going second; one median over both would fall between the two.
void measure(const QString &engine, const QString &op, int iterations,
             const std::function<void(int)> &lyrSide, const std::function<void(int)> &directSide)
{
    // At most 20 warm-up calls per side, with indices 0..19. The timed calls use i + 1000, so they
    // land on other patients. The name prefixes repeat regardless, being taken modulo 20.
    for (int i = 0; i < qMin(20, iterations); ++i) { // warm caches and statements
        lyrSide(i);
        directSide(i);
    }
    // a holds the Lyr times and b the direct times, each split by whether that side ran first.
    std::vector<double> a[2], b[2]; // [0]: the side went first, [1]: second
    for (int i = 0; i < iterations; ++i) {
        // Even iterations run the Lyr side first and odd ones run it second.
        const bool lyrFirst = i % 2 == 0;
        auto t0 = Clock::now();
        (lyrFirst ? lyrSide : directSide)(i + 1000);
        auto t1 = Clock::now();
        (lyrFirst ? directSide : lyrSide)(i + 1000);
        auto t2 = Clock::now();
        const double first = std::chrono::duration<double, std::micro>(t1 - t0).count();
        const double second = std::chrono::duration<double, std::micro>(t2 - t1).count();
        // With Lyr first, the first span is Lyr (a[0]) and the second is direct (b[1]). Otherwise
        // the first span is direct (b[0]) and the second is Lyr (a[1]).
        a[lyrFirst ? 0 : 1].push_back(lyrFirst ? first : second);
        b[lyrFirst ? 1 : 0].push_back(lyrFirst ? second : first);
    }
    auto time = [](const std::vector<double>(&v)[2]) {
        // Averages the first-going and second-going medians. Only when a side never went second is
        // its first-going median taken alone.
        return v[1].empty() ? median(v[0]) : (median(v[0]) + median(v[1])) / 2;
    };
    const Result r{engine, op, time(a), time(b)};
    // A ratio above 1 means the Lyr side took longer than the C interface.
    std::printf("%-10s %-28s %10.1f %10.1f %6.2f\n", qPrintable(r.engine), qPrintable(r.op), r.lyr,
                r.direct, r.lyr / r.direct);
    // stdout is fully buffered when piped, so each line is flushed at once to show progress during
    // long runs.
    std::fflush(stdout);
    g_results.push_back(r);
}

// Twenty name prefixes, chosen by i % 20, as start points for ListByName on both sides.
const char *const kPrefixes[] = {"Mü",  "Sch", "Be", "K",  "Wag", "Ö",  "Zi", "Ho", "Fr", "La",
                                 "Sto", "Mei", "Ba", "Kr", "Ha",  "We", "Ri", "Ne", "Br", "Jä"};

// --- the operations through Lyr ---------------------------------------------------

struct LyrSide
{
    // Borrowed from runEngine and must outlive this struct. It is the connection whose user is
    // "bench".
    Database &db;
    // Maps call indices onto patient IDs 1..patients.
    int patients;

    void listByName(int i)
    {
        // Lists 20 names from the prefix onward. A shorter list throws, so a broken path fails the
        // run instead of timing less work.
        auto list = db.patients().listByName(QString::fromUtf8(kPrefixes[i % 20]), QString(), 20);
        if (list.size() != 20)
            throw std::runtime_error("ListByName gave fewer than 20");
    }
    void findSimilar(int i)
    {
        // The patient number is 1 + (i · 7919) mod patients: i = 1000 with 100,000 patients gives
        // 19001.
        const PatientRow row = patientRow(1 + (i * 7919) % patients);
        Patient p(&db.registry());
        p.ID = -1;
        p.LastName = row.last;
        p.FirstName = row.first;
        p.HasDateOfBirth = true;
        // Birth date as days since 1899-12-30, so 1930-01-01 becomes 10959. The names and date are
        // those stored for this patient number, so an empty result fails the run.
        p.DateOfBirth = double(QDate(1899, 12, 30).daysTo(row.birth));
        auto list = p.findSimilar();
        if (list.empty())
            throw std::runtime_error("FindSimilar found nobody");
    }
    void listExams(int i)
    {
        Patient p(&db.registry());
        p.ID = 1 + (i * 7919) % patients;
        // Every patient is built with exactly three exams. Insert exam adds audiograms later, so
        // this measurement must stay before the write measurements in runEngine.
        if (p.listExams().size() != 3)
            throw std::runtime_error("ListExams");
    }
    void loadAudiogram(int i)
    {
        AudiogramExam e(&db.registry());
        // The audiogram of the chosen patient, k = 0.
        e.ID = examId(1 + (i * 7919) % patients, 0);
        e.load();
        // The header comes from load and the record bytes from the adapter. The direct side
        // mirrors these two steps with kExamHeader and then kExamRecord.
        db.examAdapter(etAudiogram)->loadRecord(e);
        if (e.getData().size() != kAudiogramBlockSize)
            throw std::runtime_error("load");
    }
};

// --- the same statements through sqlite3 -------------------------------------------

class SqliteDirect
{
public:
    // Opens an existing file only, without SQLITE_OPEN_CREATE. buildSqlite therefore creates the
    // schema through Database before this runs.
    explicit SqliteDirect(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open");
        // Waits up to 10 s on locks held by the other connections to the same file, instead of
        // failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 10000);
        // These settings govern commit cost on this connection, and so they shape the direct
        // Insert and Update timings.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    // The cached statements are finalized first, because sqlite3_close refuses to close a
    // connection that still has unfinalized statements.
    ~SqliteDirect()
    {
        for (auto &[sql, st] : m_statements)
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    sqlite3 *handle() const { return m_db; }

    // Runs one or more statements with no results read. The error text is freed with sqlite3_free
    // before it is thrown as a std::string copy.
    void exec(const char *sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string e = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(e);
        }
    }
    // A cache keyed by the SQL text. The first use prepares the statement. Later uses reset it and
    // clear its bindings, so the caller binds every parameter afresh. The map owns each statement
    // until the destructor.
    sqlite3_stmt *statement(const QString &sql)
    {
        auto it = m_statements.find(sql);
        if (it != m_statements.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt *st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        m_statements.emplace(sql, st);
        return st;
    }
    static void text(sqlite3_stmt *st, int i, const QString &s)
    {
        const QByteArray u = s.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. That is needed because u is destroyed when
        // this function returns.
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    // Steps through all rows, reading every column as a program would.
    static int readRows(sqlite3_stmt *st, std::vector<std::string> &sink)
    {
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            const int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                // Every column is read as a blob, so numbers and text are handed out as bytes too.
                // A NULL column gives a null pointer and length 0, which is stored as an empty
                // string.
                const void *p = sqlite3_column_blob(st, c);
                const int len = sqlite3_column_bytes(st, c);
                sink.emplace_back(p ? static_cast<const char *>(p) : "", size_t(len));
            }
        }
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    std::map<QString, sqlite3_stmt *> m_statements;
};

// --- the same statements through libpq ------------------------------------------------

class PgDirect
{
public:
    // conninfo is a libpq connection string. A failed connection throws with libpq's message.
    explicit PgDirect(const QString &conninfo)
    {
        m_conn = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(m_conn));
    }
    ~PgDirect() { PQfinish(m_conn); }
    PGconn *handle() const { return m_conn; }

    // Accepts both status kinds, so a SELECT such as the setval calls passes as well as DDL and
    // DML. The result is cleared on both paths.
    void exec(const std::string &sql)
    {
        PGresult *r = PQexec(m_conn, sql.c_str());
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string e = PQerrorMessage(m_conn);
            PQclear(r);
            throw std::runtime_error(e);
        }
        PQclear(r);
    }
    // Runs a prepared statement with text parameters (binary where lengths
    // are given) and reads every value of the result.
    int run(const QString &sql, const std::vector<QByteArray> &params,
            std::vector<std::string> &sink, const std::vector<int> &binary = {})
    {
        // Prepares each distinct SQL text once on the server, under the names s0, s1, … in order
        // of first use.
        auto it = m_names.find(sql);
        if (it == m_names.end()) {
            QString numbered;
            int n = 0;
            // Every ? becomes $1, $2, … from left to right: "a = ? AND b = ?" becomes "a = $1 AND
            // b = $2". This holds for any ? character in the text.
            for (QChar c : sql)
                numbered += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
            const std::string name = "s" + std::to_string(m_names.size());
            // No parameter types are given, so the server infers them from the statement.
            PGresult *r =
                PQprepare(m_conn, name.c_str(), numbered.toUtf8().constData(), 0, nullptr);
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                std::string e = PQerrorMessage(m_conn);
                PQclear(r);
                throw std::runtime_error(e);
            }
            PQclear(r);
            it = m_names.emplace(sql, name).first;
        }
        std::vector<const char *> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (size_t i = 0; i < params.size(); ++i) {
            // Parameters whose index is listed in binary are sent in format 1 (binary). All others
            // are sent as text.
            const bool bin = std::find(binary.begin(), binary.end(), int(i)) != binary.end();
            // A null QByteArray becomes a null pointer, which libpq sends as SQL NULL. An empty
            // but non-null one is an empty string. libpq uses the lengths only for binary
            // parameters.
            values.push_back(params[i].isNull() ? nullptr : params[i].constData());
            lengths.push_back(int(params[i].size()));
            formats.push_back(bin ? 1 : 0);
        }
        // The final 0 asks for all results in text format.
        PGresult *r = PQexecPrepared(m_conn, it->second.c_str(), int(values.size()), values.data(),
                                     lengths.data(), formats.data(), 0);
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string e = PQerrorMessage(m_conn);
            PQclear(r);
            throw std::runtime_error(e);
        }
        const int rows = PQntuples(r);
        // Every value of every row is copied into sink, so the direct side pays for reading what a
        // program would read.
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < PQnfields(r); ++c)
                sink.emplace_back(PQgetvalue(r, row, c), size_t(PQgetlength(r, row, c)));
        PQclear(r);
        return rows;
    }

private:
    PGconn *m_conn = nullptr;
    std::map<QString, std::string> m_names;
};

// The statements of the adapters, verbatim.
const QString kPatientColumns = QStringLiteral(
    "p.\"PATIENT ID\", p.\"PATIENT LAST NAME\", p.\"PATIENT FIRST NAME\", p.\"PATIENT SEX MALE\", "
    "CAST(p.\"PATIENT DATE OF BIRTH\" AS TEXT), p.\"PATIENT STREET\", p.\"PATIENT ZIPCODE\", "
    "p.\"PATIENT CITY\", "
    "p.\"PATIENT INSURANCE\", p.\"PATIENT ADDITIONAL ID\", p.\"PATIENT EXTERNAL ID\"");
// Keyset paging: it starts at the pair (last key, first key) given in the first two parameters,
// and the third is the LIMIT. The subquery adds the highest patient ID as an extra column on each
// row.
const QString kListByName =
    QStringLiteral("SELECT ") + kPatientColumns +
    QStringLiteral(", (SELECT MAX(\"PATIENT ID\") FROM \"PATIENT\") FROM \"LYR PATIENT NAME "
                   "KEY\" k JOIN \"PATIENT\" p ON p.\"PATIENT ID\" = k.\"PATIENT ID\" WHERE "
                   "(k.\"LAST NAME KEY\", k.\"FIRST NAME KEY\") >= (?, ?) ORDER BY k.\"LAST "
                   "NAME KEY\", k.\"FIRST NAME KEY\", k.\"LAST NAME FOLDED\", k.\"FIRST NAME "
                   "FOLDED\", k.\"PATIENT ID\" LIMIT ?");
// The direct FindSimilar issues this and then kByNameKey, two round trips per call.
const QString kAnyPatient = QStringLiteral("SELECT MAX(\"PATIENT ID\") FROM \"PATIENT\"");
// An exact match on the last-name key, in the same order as kListByName without the start pair.
const QString kByNameKey =
    QStringLiteral("SELECT ") + kPatientColumns +
    QStringLiteral(" FROM \"LYR PATIENT NAME KEY\" k JOIN \"PATIENT\" p ON p.\"PATIENT ID\" = "
                   "k.\"PATIENT ID\" WHERE k.\"LAST NAME KEY\" = ? ORDER BY k.\"FIRST NAME KEY\", "
                   "k.\"LAST NAME FOLDED\", k.\"FIRST NAME FOLDED\", k.\"PATIENT ID\"");
// Only exam types 0..12, ordered by type and then ID. The built types 1, 6 and 11 all fall in this
// range.
const QString kListExams = QStringLiteral(
    "SELECT \"EXAM ID\", \"PATIENT ID\", \"EXAM TYPE\", CAST(\"EXAM CREATION\" AS TEXT), "
    "CAST(\"EXAM MODIFICATION\" AS TEXT), \"EXAM EXAMINER\" FROM \"Exam\" WHERE \"PATIENT ID\" = ? "
    "AND \"EXAM TYPE\" BETWEEN 0 AND 12 "
    "ORDER BY \"EXAM TYPE\", \"EXAM ID\"");
// Header and record are fetched separately, as the Lyr load does.
const QString kExamHeader = QStringLiteral(
    "SELECT \"EXAM ID\", \"PATIENT ID\", CAST(\"EXAM CREATION\" AS TEXT), CAST(\"EXAM "
    "MODIFICATION\" AS TEXT), \"EXAM EXAMINER\" FROM \"Exam\" WHERE \"EXAM ID\" = ?");
const QString kExamRecord =
    QStringLiteral("SELECT \"EXAM RECORD\" FROM \"Exam\" WHERE \"EXAM ID\" = ?");
// RETURNING hands back the new EXAM ID, which the direct side reads as a row.
const QString kInsertExam = QStringLiteral(
    "INSERT INTO \"Exam\" (\"PATIENT ID\", \"EXAM TYPE\", \"EXAM CREATION\", \"EXAM "
    "MODIFICATION\", "
    "\"EXAM EXAMINER\", \"EXAM RECORD\") VALUES (?, ?, ?, ?, ?, ?) RETURNING \"EXAM ID\"");
// Seven parameters, the last being the exam ID. The free conditions below add theirs after it.
const QString kUpdateExam = QStringLiteral(
    "UPDATE \"Exam\" SET \"PATIENT ID\" = ?, \"EXAM TYPE\" = ?, \"EXAM CREATION\" = ?, \"EXAM "
    "MODIFICATION\" = ?, \"EXAM EXAMINER\" = ?, \"EXAM RECORD\" = ? WHERE \"EXAM ID\" = ?");
// The direct GetLockInfo first checks that the exam exists, then probes its lock.
const QString kExamExists = QStringLiteral("SELECT 1 FROM \"Exam\" WHERE \"EXAM ID\" = ?");
// The write of a record this session does not hold: nobody else may hold it.
const QString kSqliteFreeCondition = QStringLiteral(
    " AND NOT EXISTS (SELECT 1 FROM \"LYR RECORD LOCK\" l JOIN \"LYR SESSION\" s ON s.\"SESSION "
    "ID\" = l.\"SESSION ID\" WHERE l.\"TABLE ID\" = ? AND l.\"RECORD ID\" = ? AND l.\"SESSION "
    "ID\" <> ?)");
// Two key parameters. The transaction-level advisory lock is released by the server when the
// statement's transaction ends, so the update leaves nothing held.
const QString kPgFreeCondition = QStringLiteral(" AND pg_try_advisory_xact_lock(?, ?)");
// The LEFT JOIN keeps a lock row whose session row is gone. The last column then reads false.
const QString kSqliteProbe = QStringLiteral(
    "SELECT l.\"SESSION ID\", s.\"USER NAME\", s.\"HEARTBEAT\", s.\"LEASE MS\", s.\"SESSION ID\" "
    "IS NOT NULL FROM \"LYR RECORD LOCK\" l LEFT JOIN \"LYR SESSION\" s ON s.\"SESSION ID\" = "
    "l.\"SESSION ID\" WHERE l.\"TABLE ID\" = ? AND l.\"RECORD ID\" = ?");
// Six parameters, the key pair three times. It tries the session lock on the pair. If free, it
// unlocks at once, so probing holds nothing. If taken, it looks up the holder's user name, falling
// back to the database user of the backend that holds it.
const QString kPgProbe =
    QStringLiteral("WITH t AS (SELECT pg_try_advisory_lock(?, ?) AS free) "
                   "SELECT t.free, CASE WHEN t.free THEN pg_advisory_unlock(?, ?) END, "
                   "CASE WHEN NOT t.free THEN (SELECT COALESCE(h.\"USER NAME\", a.usename::text) "
                   "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                   "LEFT JOIN \"LYR LOCK HOLDER\" h ON h.\"BACKEND PID\" = l.pid AND "
                   "(a.backend_start IS NULL OR h.\"BACKEND START\" = a.backend_start) "
                   "WHERE l.locktype = 'advisory' AND l.classid = ?::int4::oid AND "
                   "l.objid = ?::int4::oid AND l.objsubid = 2 AND l.granted LIMIT 1) END FROM t");

// --- building the database -------------------------------------------------------------

void buildSqlite(const QString &path, int patients)
{
    {
        // The braces close this connection after it has created the schema, before the raw
        // connection bulk loads.
        Database init(DatabaseConfig::fromLocation(QStringLiteral("sqlite:") + path));
    }
    SqliteDirect d(path);
    // One transaction for all rows. Without it, each INSERT would commit, and sync, on its own.
    d.exec("BEGIN");
    sqlite3_stmt *pat = d.statement(QStringLiteral(
        "INSERT INTO \"PATIENT\" (\"PATIENT ID\", \"PATIENT LAST NAME\", \"PATIENT FIRST NAME\", "
        "\"PATIENT SEX MALE\", \"PATIENT DATE OF BIRTH\", \"PATIENT CITY\") VALUES (?, ?, ?, ?, ?, "
        "?)"));
    sqlite3_stmt *exam = d.statement(QStringLiteral(
        "INSERT INTO \"Exam\" (\"EXAM ID\", \"PATIENT ID\", \"EXAM TYPE\", \"EXAM CREATION\", "
        "\"EXAM "
        "MODIFICATION\", \"EXAM EXAMINER\", \"EXAM RECORD\") VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // Speech and adaptive records are the same bytes for every patient. Only the audiograms
    // differ.
    const QByteArray speechBytes = speechRecord(1);
    const QByteArray smallBytes = smallRecord(1);
    for (int p = 1; p <= patients; ++p) {
        const PatientRow row = patientRow(p);
        // The statement is reset before rebinding. Bindings are not cleared, but all six are bound
        // anew on each pass.
        sqlite3_reset(pat);
        sqlite3_bind_int(pat, 1, p);
        SqliteDirect::text(pat, 2, row.last);
        SqliteDirect::text(pat, 3, row.first);
        // The sex is stored as the integer 0 or 1, the birth date as yyyy-MM-dd text.
        sqlite3_bind_int(pat, 4, row.male);
        SqliteDirect::text(pat, 5, row.birth.toString(QStringLiteral("yyyy-MM-dd")));
        SqliteDirect::text(pat, 6, QStringLiteral("Köln"));
        sqlite3_step(pat);
        for (int k = 0; k < 3; ++k) {
            // k = 0, 1 and 2 make an audiogram, a speech test and an adaptive test, with exam
            // types 1, 6 and 11.
            const QByteArray rec = k == 0 ? audiogramBlock(p) : k == 1 ? speechBytes : smallBytes;
            sqlite3_reset(exam);
            // Explicit IDs so that examId finds them: patient 2, k = 1 is exam 5.
            sqlite3_bind_int(exam, 1, examId(p, k));
            sqlite3_bind_int(exam, 2, p);
            sqlite3_bind_int(exam, 3, k == 0 ? 1 : k == 1 ? 6 : 11);
            SqliteDirect::text(exam, 4, QStringLiteral("2024-05-06 10:11:12.000"));
            SqliteDirect::text(exam, 5, QStringLiteral("2024-05-06 10:11:12.000"));
            SqliteDirect::text(exam, 6, QStringLiteral("Dr. Ölschläger"));
            sqlite3_bind_blob(exam, 7, rec.constData(), int(rec.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(exam) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(d.handle()));
        }
    }
    // The name keys are left to the database, which computes them on opening.
    d.exec("DELETE FROM \"LYR SCHEMA VERSION\"");
    // Everything above becomes visible at once. Nothing is written if an exception leaves earlier.
    d.exec("COMMIT");
}

// COPY … FROM STDIN: the command must answer with COPY_IN. Rows from line(1) to line(count) are
// then sent in chunks of just over 1 MiB (1 << 20 = 1,048,576 bytes), with the rest sent at the
// last row. The stream is ended, and the single result must be COMMAND_OK. A count of 0 sends no
// data but still ends the copy.
void copyRows(PGconn *conn, const std::string &command, const std::function<QByteArray(int)> &line,
              int count)
{
    PGresult *r = PQexec(conn, command.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN)
        throw std::runtime_error(PQerrorMessage(conn));
    PQclear(r);
    QByteArray chunk;
    for (int i = 1; i <= count; ++i) {
        chunk += line(i);
        if (chunk.size() > (1 << 20) || i == count) {
            PQputCopyData(conn, chunk.constData(), int(chunk.size()));
            chunk.clear();
        }
    }
    PQputCopyEnd(conn, nullptr);
    r = PQgetResult(conn);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    PQclear(r);
}

// Mode::Initialise creates the schema, and the braces close that connection before COPY starts.
void buildPostgres(const QString &conninfo, int patients)
{
    {
        Database init(DatabaseConfig::fromLocation(QStringLiteral("postgresql:") + conninfo),
                      Database::Mode::Initialise);
    }
    PgDirect d(conninfo);
    copyRows(
        d.handle(),
        "COPY \"PATIENT\" (\"PATIENT ID\", \"PATIENT LAST NAME\", \"PATIENT FIRST NAME\", "
        "\"PATIENT SEX MALE\", \"PATIENT DATE OF BIRTH\", \"PATIENT CITY\") FROM STDIN",
        [](int p) -> QByteArray {
            // COPY text format: columns are tab-separated, each row ends in a newline, and
            // booleans are t or f. A tab, newline or backslash inside a name would need escaping,
            // and the generated names contain none.
            const PatientRow row = patientRow(p);
            return (QString::number(p) + '\t' + row.last + '\t' + row.first + '\t' +
                    (row.male ? "t" : "f") + '\t' + row.birth.toString("yyyy-MM-dd") + "\tKöln\n")
                .toUtf8();
        },
        patients);
    const QByteArray speechHex = speechRecord(1).toHex();
    const QByteArray smallHex = smallRecord(1).toHex();
    copyRows(
        d.handle(),
        "COPY \"Exam\" (\"EXAM ID\", \"PATIENT ID\", \"EXAM TYPE\", \"EXAM CREATION\", \"EXAM "
        "MODIFICATION\", \"EXAM EXAMINER\", \"EXAM RECORD\") FROM STDIN",
        [&](int n) -> QByteArray {
            // Row n maps back to patient and exam kind: n = 5 gives p = 2, k = 1, matching
            // examId(2, 1) = 5.
            const int p = (n - 1) / 3 + 1;
            const int k = (n - 1) % 3;
            // The hex of the audiogram is computed per row, while the shared records are converted
            // to hex once above.
            const QByteArray hex = k == 0   ? audiogramBlock(p).toHex()
                                   : k == 1 ? speechHex
                                            : smallHex;
            // In the C++ source "\\\\x" is two backslashes and x. COPY text unescapes that to \x,
            // which is bytea's hex input form. The examiner is given as UTF-8 bytes because this
            // is a QByteArray concatenation.
            return QByteArray::number(n) + '\t' + QByteArray::number(p) + '\t' +
                   QByteArray::number(k == 0   ? 1
                                      : k == 1 ? 6
                                               : 11) +
                   "\t2024-05-06 10:11:12\t2024-05-06 10:11:12\tDr. "
                   "\xC3\x96lschl\xC3\xA4ger\t\\\\x" +
                   hex + '\n';
        },
        3 * patients);
    // Moves the serial sequences past the explicitly copied IDs. Otherwise the first RETURNING
    // insert would draw ID 1 and collide with an existing row.
    d.exec(
        "SELECT setval(pg_get_serial_sequence('\"PATIENT\"', 'PATIENT ID'), (SELECT max(\"PATIENT "
        "ID\") FROM \"PATIENT\"))");
    d.exec("SELECT setval(pg_get_serial_sequence('\"Exam\"', 'EXAM ID'), (SELECT max(\"EXAM ID\") "
           "FROM \"Exam\"))");
    // As in buildSqlite, the version table is emptied so that the next opening computes the name
    // keys.
    d.exec("DELETE FROM \"LYR SCHEMA VERSION\"");
}

// --- one engine --------------------------------------------------------------------------

void runEngine(DatabaseEngine engine, const QString &name, int patients, int readIterations,
               int writeIterations)
{
    const bool pg = engine == DatabaseEngine::PostgreSQL;
    const QString engineName = pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite");
    // The build time covers schema creation and bulk load, not the name keys.
    QElapsedTimer build;
    build.start();
    if (pg)
        buildPostgres(name, patients);
    else
        buildSqlite(name, patients);
    std::printf("%s: %d patients and %d exams built in %.1f s\n", qPrintable(engineName), patients,
                3 * patients, build.elapsed() / 1000.0);
    {
        QElapsedTimer keys;
        keys.start();
        // Only opening and closing this connection is timed, which is where the name keys get
        // computed.
        Database upgrade(DatabaseConfig::fromLocation(
            (pg ? QStringLiteral("postgresql:") : QStringLiteral("sqlite:")) + name));
        std::printf("%s: name keys of %d patients computed on opening in %.1f s\n",
                    qPrintable(engineName), patients, keys.elapsed() / 1000.0);
    }
    std::printf("%-10s %-28s %10s %10s %6s\n", "engine", "operation", "lyr us", "direct us",
                "ratio");

    DatabaseConfig config = DatabaseConfig::fromLocation(
        (pg ? QStringLiteral("postgresql:") : QStringLiteral("sqlite:")) + name);
    // The measured connection. holder, under another user name, is a second workstation that holds
    // locks for GetLockInfo.
    config.userName = QStringLiteral("bench");
    Database db(config);
    // --qt-reads: every read through Qt's drivers, as before the direct reads.
    db.setDirectReads(!QCoreApplication::arguments().contains(QStringLiteral("--qt-reads")));
    DatabaseConfig holderConfig = config;
    holderConfig.userName = QStringLiteral("Jörg Müller");
    Database holder(holderConfig);
    LyrSide lyrSide{db, patients};
    std::vector<std::string> sink;
    sink.reserve(4096);

    // Only one of the two is created, and the direct lambda chooses by pg.
    std::unique_ptr<SqliteDirect> lite;
    std::unique_ptr<PgDirect> pq;
    if (pg)
        pq = std::make_unique<PgDirect>(name);
    else
        lite = std::make_unique<SqliteDirect>(name);
    // Planner statistics for both sides (PostgreSQL cannot prepare ANALYZE, so
    // it goes through the C interface).
    if (pg)
        pq->exec("ANALYZE");
    else
        lite->exec("ANALYZE");

    // One statement through the C interface, every value read.
    auto direct = [&](const QString &sql, const std::vector<QVariant> &values) {
        // sink is cleared per statement, so it holds only the values of the last one.
        sink.clear();
        if (pg) {
            std::vector<QByteArray> params;
            std::vector<int> binary;
            for (size_t i = 0; i < values.size(); ++i) {
                const QVariant &v = values[i];
                // For PostgreSQL, a QByteArray is sent binary and a null variant as SQL NULL.
                // Anything else goes as its text: the int 20 becomes "20".
                if (v.metaType().id() == QMetaType::QByteArray) {
                    binary.push_back(int(i));
                    params.push_back(v.toByteArray());
                } else if (v.isNull()) {
                    params.push_back(QByteArray());
                } else {
                    params.push_back(v.toString().toUtf8());
                }
            }
            return pq->run(sql, params, sink, binary);
        }
        sqlite3_stmt *st = lite->statement(sql);
        for (size_t i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            const int at = int(i) + 1;
            // For SQLite, Int and LongLong are bound as integers and QByteArray as a blob. Every
            // other type is bound as text through toString.
            switch (v.metaType().id()) {
            case QMetaType::Int:
                sqlite3_bind_int(st, at, v.toInt());
                break;
            case QMetaType::LongLong:
                sqlite3_bind_int64(st, at, v.toLongLong());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                sqlite3_bind_blob(st, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                SqliteDirect::text(st, at, v.toString());
                break;
            }
        }
        const int rows = SqliteDirect::readRows(st, sink);
        // Puts the statement back in its initial state right after reading, instead of only at its
        // next use from the cache.
        sqlite3_reset(st);
        return rows;
    };

    measure(
        engineName, QStringLiteral("ListByName (20)"), readIterations,
        [&](int i) { lyrSide.listByName(i); },
        [&](int i) {
            // Mirrors listByName(prefix, QString(), 20): it passes the prefix's sort key, an empty
            // first key and the limit 20.
            direct(kListByName,
                   {NameKey::sortKey(QString::fromUtf8(kPrefixes[i % 20])), QString(""), 20});
        });
    measure(
        engineName, QStringLiteral("FindSimilar"), readIterations,
        [&](int i) { lyrSide.findSimilar(i); },
        [&](int i) {
            // The same patient formula as LyrSide::findSimilar, so both sides search for the same
            // stored row.
            const PatientRow row = patientRow(1 + (i * 7919) % patients);
            direct(kAnyPatient, {});
            direct(kByNameKey, {NameKey::sortKey(row.last)});
        });
    measure(
        engineName, QStringLiteral("ListExams"), readIterations,
        [&](int i) { lyrSide.listExams(i); },
        [&](int i) { direct(kListExams, {1 + (i * 7919) % patients}); });
    measure(
        engineName, QStringLiteral("Load audiogram + record"), readIterations,
        [&](int i) { lyrSide.loadAudiogram(i); },
        [&](int i) {
            // Two statements, like load followed by loadRecord on the Lyr side.
            const int id = examId(1 + (i * 7919) % patients, 0);
            direct(kExamHeader, {id});
            direct(kExamRecord, {id});
        });

    // One fixed audiogram (seed 99) is written by every insert and update.
    const QByteArray block = audiogramBlock(99);
    const QString stamp = QStringLiteral("2024-05-06 10:11:12.000");
    // Each call adds an exam, so each side inserts 20 warm-up and 200 timed rows. These go to
    // patients 1 + i % patients, and the 200-patient minimum keeps those IDs in range.
    measure(
        engineName, QStringLiteral("Insert exam"), writeIterations,
        [&](int i) {
            AudiogramExam e(&db.registry());
            e.PatientID = 1 + i % patients;
            e.Creation = 45000.5;
            e.Modification = 45000.5;
            e.Examiner = QStringLiteral("Dr. Ölschläger");
            e.setData(block);
            e.insert();
        },
        [&](int i) {
            direct(kInsertExam,
                   {1 + i % patients, 1, stamp, stamp, QStringLiteral("Dr. Ölschläger"), block});
        });
    measure(
        engineName, QStringLiteral("Update exam"), writeIterations,
        [&](int i) {
            AudiogramExam e(&db.registry());
            // The Lyr side rewrites the audiogram of patient 1 + (i · 7919) mod patients. The
            // direct side takes the patient 13 further along that formula.
            e.ID = examId(1 + (i * 7919) % patients, 0);
            e.PatientID = 1 + (i * 7919) % patients;
            e.Creation = 45000.5;
            e.Modification = 45001.5;
            e.setData(block);
            e.update();
        },
        [&](int i) {
            const int p = 1 + (i * 7919 + 13) % patients;
            // The seven update values are followed by the free condition's parameters. For
            // PostgreSQL these are the key pair (2, exam ID). For SQLite they are the table ID 2,
            // the exam ID and a session ID.
            if (pg)
                direct(kUpdateExam + kPgFreeCondition,
                       {p, 1, stamp, stamp, QString(""), block, examId(p, 0), 2, examId(p, 0)});
            else
                direct(kUpdateExam + kSqliteFreeCondition,
                       {p, 1, stamp, stamp, QString(""), block, examId(p, 0), 2, examId(p, 0),
                        QStringLiteral("other-session")});
        });

    // Half of the probed exams are viewed by the other workstation.
    for (int i = 0; i < 50; ++i) {
        // Locks the audiograms for the even probe indices 0, 2, …, 98, because 2i · 7919 is the
        // probe formula with an even index. The probe uses i % 100, and measure adds 1000, which
        // is even. So exactly the even calls must report Locked.
        AudiogramExam e(&holder.registry());
        e.ID = examId(1 + (i * 2 * 7919) % patients, 0);
        // Taken through holder, so the locks belong to the other connection and stay held for the
        // rest of runEngine.
        e.lock();
    }
    measure(
        engineName, QStringLiteral("GetLockInfo (probing)"), readIterations,
        [&](int i) {
            AudiogramExam e(&db.registry());
            e.ID = examId(1 + ((i % 100) * 7919) % patients, 0);
            const LockInfo info = e.getLockInfo();
            if (info.Locked != (i % 2 == 0))
                throw std::runtime_error("lock probe");
        },
        [&](int i) {
            const int id = examId(1 + ((i % 100) * 7919) % patients, 0);
            // The same existence check and lock probe with the same keys, chosen by engine.
            direct(kExamExists, {id});
            if (pg)
                direct(kPgProbe, {2, id, 2, id, 2, id});
            else
                direct(kSqliteProbe, {2, id});
        });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The default is 100,000 patients. --patients N is raised to at least 200, and text that is
    // not a number (toInt gives 0) also ends up as 200.
    int patients = 100000;
    const int at = args.indexOf(QStringLiteral("--patients"));
    if (at > 0 && at + 1 < args.size())
        patients = qMax(200, args[at + 1].toInt());
    // Iterations per operation: 1000 for reads and 200 for writes.
    const int reads = 1000;
    const int writes = 200;
    try {
        // The folder is named per process ID, so concurrent runs keep separate SQLite files. It is
        // removed after the SQLite run.
        const QString dir =
            QDir::tempPath() +
            QStringLiteral("/lyr-bench-records-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        runEngine(DatabaseEngine::SQLite, dir + QStringLiteral("/LYRDATA.sqlite"), patients, reads,
                  writes);
        QDir(dir).removeRecursively();

        const QString server = qEnvironmentVariable("LYR_TEST_PG");
        if (server.isEmpty() || args.contains(QStringLiteral("--sqlite-only"))) {
            std::printf("PostgreSQL skipped (LYR_TEST_PG not set)\n");
        } else {
            // A database name of its own per process, created through the connection string from
            // LYR_TEST_PG.
            const std::string dbName =
                "lyr_bench_" + std::to_string(QCoreApplication::applicationPid());
            PgDirect admin(server);
            admin.exec("CREATE DATABASE " + dbName);
            try {
                // The appended dbname points runEngine's connections at the new database.
                runEngine(DatabaseEngine::PostgreSQL,
                          server + QStringLiteral(" dbname=") + QString::fromStdString(dbName),
                          patients, reads, writes);
            } catch (...) {
                // The database is dropped even when the run throws, and then the error is passed
                // on to the outer handler. FORCE drops it even while connections remain.
                admin.exec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
                throw;
            }
            admin.exec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
        }
    } catch (const std::exception &e) {
        // Any std::exception ends the run with exit code 1. This includes the failed result checks
        // in LyrSide and measure's callbacks, and database errors.
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
