/*
 * Provides the shared fixtures of the records tests: a PostgreSQL database per test process that
 * is emptied between tests, or a SQLite file, plus helpers that store patients and audiograms, and
 * a Worker that runs a child program and reads its output line by line. postgresTestDatabase
 * creates the database on its first call, keeps its name in g_databaseName and builds the schema
 * through a Database in Initialise mode. The gtest environment registered during static
 * initialisation drops that database in TearDown after all tests. Worker keeps unread output in
 * its Private buffer between readLine calls, so text read past a newline is kept for the next
 * call.
 */
#include "DbTestSupport.h"

#include "PostgresServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <csignal>
#include <gtest/gtest.h>

namespace lyr::test {

namespace {

// Empty until postgresTestDatabase creates the database and again after TearDown; both functions
// use this to decide whether there is anything to create or drop.
QString g_databaseName;

class PostgresEnvironment : public ::testing::Environment
{
public:
    // Connects as admin to the LYR_TEST_PG server and drops the process's database; FORCE ends
    // connections still open on it. A failed connect or drop is not reported.
    void TearDown() override
    {
        if (g_databaseName.isEmpty())
            return;
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"),
                                                           QStringLiteral("lyr-test-admin-drop"));
            admin.setConnectOptions(postgresServer());
            if (admin.open()) {
                QSqlQuery q(admin);
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)")
                           .arg(g_databaseName));
            }
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lyr-test-admin-drop"));
        g_databaseName.clear();
    }
};

// The static initialiser registers the environment before main runs; gtest owns the pointer from
// then on.
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

} // namespace

QString postgresServer()
{
    return qEnvironmentVariable("LYR_TEST_PG");
}

QString postgresTestDatabase()
{
    // Created once per process; later calls only rebuild the connection string.
    if (g_databaseName.isEmpty()) {
        // Process id plus a random 32-bit value as eight zero-padded hex digits, e.g. pid 4711 and
        // 0xbeef give lyr_test_4711_0000beef, so parallel test processes do not share a database.
        const QString name =
            QStringLiteral("lyr_test_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"),
                                                           QStringLiteral("lyr-test-admin"));
            admin.setConnectOptions(postgresServer());
            // emptyTestDatabase only gets here with LYR_TEST_PG set, so an unreachable server
            // throws instead of skipping.
            if (!admin.open())
                throw std::runtime_error("cannot reach the test server: " +
                                         admin.lastError().text().toStdString());
            QSqlQuery q(admin);
            if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name)))
                throw std::runtime_error("CREATE DATABASE failed: " +
                                         q.lastError().text().toStdString());
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lyr-test-admin"));
        // Set before the schema is built, so TearDown still drops the database if initialisation
        // throws.
        g_databaseName = name;
        // The schema, as "lyr-admin db init" makes it.
        Database init(DatabaseConfig::fromLocation(QStringLiteral("postgresql:") +
                                                   postgresServer() + QStringLiteral(" dbname=") +
                                                   name),
                      Database::Mode::Initialise);
    }
    // The server's options followed by dbname=NAME, without the postgresql: prefix that callers
    // add.
    return postgresServer() + QStringLiteral(" dbname=") + g_databaseName;
}

void resetPostgresTables()
{
    Database db(
        DatabaseConfig::fromLocation(QStringLiteral("postgresql:") + postgresTestDatabase()));
    // Only these three tables are emptied; the schema and any other table keep their contents.
    for (const char *table : {"PATIENT", "Exam", "LYR PATIENT NAME KEY"})
        db.run(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table))).finish();
}

QString emptyTestDatabase(DatabaseEngine engine, const QString &sqliteFile)
{
    if (engine == DatabaseEngine::SQLite)
        return QStringLiteral("sqlite:") + sqliteFile;
    // An empty result is the caller's signal to skip the PostgreSQL run.
    if (postgresServer().isEmpty())
        return QString();
    resetPostgresTables();
    return QStringLiteral("postgresql:") + postgresTestDatabase();
}

void EngineTest::SetUp()
{
    // The SQLite file lies under the test's own TestHome, so each test gets a file of its own.
    m_location = emptyTestDatabase(GetParam(), m_home.dataHome() + QStringLiteral("/t.sqlite"));
    if (m_location.isEmpty())
        LYR_WITHOUT_POSTGRES_SERVER();
}

// Each call builds a new Database, so one test can open several workstations with different users
// or leases on the same location.
std::unique_ptr<Database> EngineTest::open(const QString &user, int leaseMs)
{
    DatabaseConfig c = DatabaseConfig::fromLocation(m_location);
    c.userName = user;
    c.leaseMs = leaseMs;
    return std::make_unique<Database>(c);
}

std::string engineName(const ::testing::TestParamInfo<DatabaseEngine> &info)
{
    // Any engine other than SQLite is named PostgreSQL.
    return info.param == DatabaseEngine::SQLite ? "SQLite" : "PostgreSQL";
}

std::unique_ptr<Patient> storePatient(Database &db, const QString &lastName,
                                      const QString &firstName, int birthDays)
{
    auto p = std::make_unique<Patient>(&db.registry());
    p->ID = -1;
    p->LastName = lastName;
    p->FirstName = firstName;
    // A birthDays of 0 means no date of birth; any other value, negative ones too, is stored as
    // the date.
    p->HasDateOfBirth = birthDays != 0;
    p->DateOfBirth = birthDays;
    p->insert();
    return p;
}

std::unique_ptr<AudiogramExam> storeAudiogram(Database &db, int patientId, int level)
{
    auto e = std::make_unique<AudiogramExam>(&db.registry());
    e->PatientID = patientId;
    // Everything but the one entry written below stays zero.
    QByteArray block(kAudiogramBlockSize, '\0');
    audiogram::writeEntry(block, audiogram::entryOffset(0, 0, 4), {1000, level, 1, 0});
    e->setData(block);
    e->insert();
    return e;
}

QByteArray storedRecord(Database &db, int examId)
{
    QByteArray bytes;
    // Reads the raw column straight from the connection, not through the exam classes; when no row
    // matches, the callback never runs and the result stays empty.
    db.connection().selectFirst(
        QStringLiteral("SELECT \"EXAM RECORD\" FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {examId},
        [&](const RowReader &r) { bytes = r.bytes(0); });
    return bytes;
}

QString workerPath()
{
    return QStringLiteral(LYR_RECORDS_WORKER);
}

struct Worker::Private
{
    QProcess process;
    // Output read from the process but not yet returned: a partial line, one line or several.
    QByteArray buffer;
};

Worker::Worker(const QStringList &arguments)
    : d(std::make_unique<Private>())
{
    // The child's stderr goes to the test's own stderr, leaving only stdout in the buffer.
    d->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    d->process.start(workerPath(), arguments);
    // A failed start is not reported here; readLine then returns empty because the process is not
    // running.
    d->process.waitForStarted(10000);
}

Worker::~Worker()
{
    if (d->process.state() != QProcess::NotRunning)
        kill();
}

QString Worker::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Lines already buffered are returned first, without touching the process.
        const int nl = d->buffer.indexOf('\n');
        if (nl >= 0) {
            const QByteArray line = d->buffer.left(nl);
            d->buffer.remove(0, nl + 1);
            return QString::fromUtf8(line);
        }
        if (d->process.bytesAvailable() > 0) {
            d->buffer += d->process.readAllStandardOutput();
            continue;
        }
        // After the end or the deadline, one last drain catches late output; a complete line found
        // there is still returned, while a partial one stays buffered and the result is empty.
        if (d->process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            d->buffer += d->process.readAllStandardOutput();
            if (d->buffer.contains('\n'))
                continue;
            return {};
        }
        // remainingTime can be 0, or -1 for a deadline that never expires; qMax turns both into a
        // 1 ms wait, after which the loop checks again.
        d->process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        d->buffer += d->process.readAllStandardOutput();
    }
}

void Worker::write(const QByteArray &bytes)
{
    d->process.write(bytes);
    // Blocks up to ten seconds so the bytes reach the pipe before the caller goes on.
    d->process.waitForBytesWritten(10000);
}

void Worker::kill()
{
    if (d->process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(d->process.processId()), SIGKILL);
    d->process.waitForFinished(30000);
}

int Worker::wait(int timeoutMs)
{
    // A time-out, a crash and a kill all give -1.
    if (d->process.state() != QProcess::NotRunning && !d->process.waitForFinished(timeoutMs))
        return -1;
    if (d->process.exitStatus() != QProcess::NormalExit)
        return -1;
    // Output left at exit is appended so readLine can still return it.
    d->buffer += d->process.readAllStandardOutput();
    return d->process.exitCode();
}

qint64 Worker::pid() const
{
    return d->process.processId();
}

} // namespace lyr::test
