// lyr-admin db migrate, db backup and db restore as an administrator runs
// them: SQLite to PostgreSQL and back, backups of both engines, a backup
// taken while another workstation stores exams.
#include "DbTestSupport.h"
#include "PostgresServer.h"
#include "TestHome.h"
#include "records/Database.h"
#include "records/DatabaseCopy.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <set>

using namespace lyr;

namespace {

// Result of one admin tool run. exitCode is -1 when the process did not end normally, json is the
// standard output read as a JSON object (empty when it is not one), and err holds standard error
// as raw bytes.
struct AdminRun
{
    int exitCode = -1;
    QJsonObject json;
    QByteArray err;
};

AdminRun admin(const QStringList &args)
{
    QProcess p;
    p.start(test::toolPath("LYR_ADMIN"), args);
    // A run gets two minutes. On timeout the process is killed and awaited, which leaves a crash
    // exit status and so an exitCode of -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    AdminRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.err = p.readAllStandardError();
    return r;
}

// Every row of the stored tables and the name keys, as text: what a
// comparison of two databases looks at.
struct Content
{
    ContentDigest digest;
    QMap<int, QByteArray> records; // exam number -> stored bytes
    QStringList patients;          // number and name, in the order of the numbers
    QStringList nameKeys;
};

// Opens the location read only, so reading it cannot change what is compared.
Content contentOf(const QString &location)
{
    Database db(DatabaseConfig::fromLocation(location), Database::Mode::ReadOnly);
    Content c;
    c.digest = contentDigest(db.connection());
    db.select(QStringLiteral("SELECT \"EXAM ID\", \"EXAM RECORD\" FROM \"Exam\""), {},
              [&](const RowReader &r) {
                  c.records.insert(r.toInt(0), r.bytes(1));
                  return true;
              });
    db.select(QStringLiteral("SELECT \"PATIENT ID\", \"PATIENT LAST NAME\", \"PATIENT FIRST "
                             "NAME\" FROM \"PATIENT\" ORDER BY \"PATIENT ID\""),
              {}, [&](const RowReader &r) {
                  // One line per patient, "number last, first", in number order; the first word is
                  // later read back as the number.
                  c.patients << QStringLiteral("%1 %2, %3").arg(r.toInt(0)).arg(r.text(1),
                                                                                r.text(2));
                  return true;
              });
    db.select(QStringLiteral("SELECT \"PATIENT ID\", \"LAST NAME KEY\", \"FIRST NAME KEY\", "
                             "\"LAST NAME FOLDED\", \"FIRST NAME FOLDED\" FROM \"LYR PATIENT NAME "
                             "KEY\" ORDER BY \"PATIENT ID\""),
              {}, [&](const RowReader &r) {
                  c.nameKeys << QStringLiteral("%1|%2|%3|%4|%5")
                                    .arg(r.toInt(0))
                                    .arg(r.text(1), r.text(2), r.text(3), r.text(4));
                  return true;
              });
    return c;
}

// Two databases count as the same only when the digest, the raw exam bytes, the patient lines and
// the name-key rows all match.
void expectSameContent(const Content &a, const Content &b)
{
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.patients, b.patients);
    EXPECT_EQ(a.nameKeys, b.nameKeys);
}

// A small practice: patients with umlauts, gaps in the numbers, a patient
// with every field, exams with milliseconds in their times, and one exam
// whose record was damaged. Returns the damaged exam's number.
int fillPractice(const QString &location)
{
    // Initialise mode starts the practice in a new database at this location.
    Database db(DatabaseConfig::fromLocation(location), Database::Mode::Initialise);
    auto mueller = test::storePatient(db, QStringLiteral("Müller"), QStringLiteral("Jörg"), 20000);
    auto gone = test::storePatient(db, QStringLiteral("Weg"));
    auto zorn = test::storePatient(db, QStringLiteral("Zorn"));
    Patient full(&db.registry());
    full.ID = -1;
    full.LastName = QStringLiteral("Ähler-Straßburger");
    full.FirstName = QStringLiteral("Åsa");
    full.SexMale = false;
    full.HasDateOfBirth = true;
    full.DateOfBirth = 1;
    full.Street = QStringLiteral("Hauptstraße 1");
    full.ZipCode = QStringLiteral("12345");
    full.City = QStringLiteral("Köln");
    full.Insurance = QStringLiteral("AOK");
    full.AdditionalID = QStringLiteral("A-17");
    full.ExternalID = QStringLiteral("GDT 4711");
    full.insert();
    // Deleting "Weg" leaves a gap in the patient numbers; Müller, Zorn and the full patient
    // remain, 3 in all.
    gone->deleteRecord();
    for (int level : {10, 35, 70}) {
        auto e = test::storeAudiogram(db, mueller->ID, level);
        // The fractions carry sub-second parts, so a copy that drops milliseconds would change the
        // records.
        e->Creation = 45000.123456 + level;
        e->Modification = 45000.5 + level;
        e->Examiner = QStringLiteral("Dr. Groß");
        e->lock();
        e->update();
        e->unlock();
    }
    // Zorn's stored and deleted exam leaves a gap in the exam numbers. The exams left are Müller's
    // 3, the full patient's 1 and the damaged 1, 5 in all.
    test::storeAudiogram(db, zorn->ID, 55)->deleteRecord();
    test::storeAudiogram(db, full.ID, 20);
    int damaged = 0;
    // Inserted with plain SQL, so the record bypasses the exam classes and holds 20 bytes that are
    // not an audiogram; RETURNING gives its number.
    db.connection().selectFirst(
        QStringLiteral("INSERT INTO \"Exam\" (\"PATIENT ID\", \"EXAM TYPE\", \"EXAM CREATION\", "
                       "\"EXAM RECORD\") VALUES (?, 1, '2024-02-29 08:15:00.250', ?) RETURNING "
                       "\"EXAM ID\""),
        {zorn->ID, QByteArray("\x01\x02 not an audiogram", 20)},
        [&](const RowReader &r) { damaged = r.toInt(0); });
    return damaged;
}

class MigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tool path comes from the test run's environment; without it the test fails instead
        // of skipping.
        if (test::toolPath("LYR_ADMIN").isEmpty())
            GTEST_FAIL() << "LYR_ADMIN is not set: run through ctest";
        // Without a PostgreSQL server the macro ends the test early.
        m_postgres = test::emptyTestDatabase(DatabaseEngine::PostgreSQL, {});
        if (m_postgres.isEmpty())
            LYR_WITHOUT_POSTGRES_SERVER();
        m_sqlite = sqlite(QStringLiteral("practice"));
    }
    QString sqlite(const QString &name) const
    {
        return QStringLiteral("sqlite:") + m_home.dataHome() + QLatin1Char('/') + name +
               QStringLiteral(".sqlite");
    }

    test::TestHome m_home;
    QString m_sqlite;
    QString m_postgres;
};

TEST_F(MigrationTest, SqliteToPostgresAndBackKeepsNumbersRecordsAndNameKeys)
{
    const int damaged = fillPractice(m_sqlite);
    const Content original = contentOf(m_sqlite);
    ASSERT_EQ(original.digest.patients.rows, 3);
    ASSERT_EQ(original.digest.exams.rows, 5);

    // Migrating must report equal content, the counts 3 and 5, and the damaged exam both in the
    // JSON and on standard error.
    const AdminRun there = admin({"db", "migrate", "--from", m_sqlite, "--to", m_postgres});
    ASSERT_EQ(there.exitCode, 0) << there.err.constData();
    EXPECT_TRUE(there.json.value("equal").toBool());
    EXPECT_EQ(there.json.value("patients").toInt(), 3);
    EXPECT_EQ(there.json.value("exams").toInt(), 5);
    // The damaged record is copied as it is, and named.
    const QJsonArray reported = there.json.value("damaged").toArray();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.at(0).toObject().value("ID").toInt(), damaged);
    EXPECT_TRUE(there.err.contains(QByteArray::number(damaged))) << there.err.constData();
    EXPECT_TRUE(there.err.contains("Untersuchungen: 5 von 5")) << there.err.constData();
    const Content onServer = contentOf(m_postgres);
    expectSameContent(original, onServer);

    // New numbers on the server continue after the copied ones.
    int newPatient = 0, newExam = 0;
    {
        Database db(DatabaseConfig::fromLocation(m_postgres));
        auto p = test::storePatient(db, QStringLiteral("Neu"));
        newPatient = p->ID;
        newExam = test::storeAudiogram(db, p->ID)->ID;
    }
    // The new patient gets the highest copied number plus one, so gaps are not refilled and the
    // sequence was carried over.
    EXPECT_EQ(newPatient, QStringList(original.patients).last().section(u' ', 0, 0).toInt() + 1);
    EXPECT_EQ(newExam, original.records.lastKey() + 1);

    // The server now holds 4 patients, counting "Neu", and all of them must come back to SQLite.
    const QString back = sqlite(QStringLiteral("back"));
    const AdminRun again = admin({"db", "migrate", "--from", m_postgres, "--to", back});
    ASSERT_EQ(again.exitCode, 0) << again.err.constData();
    const Content returned = contentOf(back);
    EXPECT_EQ(returned.digest.patients.rows, 4);
    EXPECT_EQ(returned.records.value(damaged), original.records.value(damaged));
    expectSameContent(contentOf(m_postgres), returned);
    {
        Database db(DatabaseConfig::fromLocation(back));
        // The SQLite copy continues numbering after the server's "Neu".
        EXPECT_EQ(test::storePatient(db, QStringLiteral("Danach"))->ID, newPatient + 1);
        // The damaged record came along as it was, and is the only problem.
        const QStringList problems = db.check();
        ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
        EXPECT_TRUE(problems.first().contains(QString::number(damaged)));
    }
}

// A target holding any record is refused with exit code 1 and left unchanged; with --force its
// content becomes the source's.
TEST_F(MigrationTest, NonEmptyTargetIsRefusedUnlessForced)
{
    fillPractice(m_sqlite);
    const Content original = contentOf(m_sqlite);
    for (const QString &target : {m_postgres, sqlite(QStringLiteral("occupied"))}) {
        SCOPED_TRACE(target.toStdString());
        {
            // One patient and one exam make the target non-empty.
            Database db(DatabaseConfig::fromLocation(target), Database::Mode::Initialise);
            test::storeAudiogram(db, test::storePatient(db, QStringLiteral("Schon da"))->ID);
        }
        const Content before = contentOf(target);
        const AdminRun refused = admin({"db", "migrate", "--from", m_sqlite, "--to", target});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.json.value("error").toString().contains("nicht leer"))
            << refused.json.value("error").toString().toStdString();
        expectSameContent(before, contentOf(target));

        const AdminRun forced =
            admin({"db", "migrate", "--from", m_sqlite, "--to", target, "--force"});
        ASSERT_EQ(forced.exitCode, 0) << forced.err.constData();
        expectSameContent(original, contentOf(target));
    }
    // A database is never its own target, not even with --force.
    const AdminRun itself = admin({"db", "migrate", "--from", m_sqlite, "--to", m_sqlite, "--force"});
    EXPECT_EQ(itself.exitCode, 1);
    expectSameContent(original, contentOf(m_sqlite));
}

TEST_F(MigrationTest, BackupOfEachEngineRestoresIntoEitherAndOnlyIntoAnEmptyDatabase)
{
    fillPractice(m_sqlite);
    ASSERT_EQ(admin({"db", "migrate", "--from", m_sqlite, "--to", m_postgres}).exitCode, 0);
    const Content original = contentOf(m_sqlite);
    for (const QString &source : {m_sqlite, m_postgres}) {
        SCOPED_TRACE(source.toStdString());
        // The backup file is named after the engine prefix before the colon, so the two sources
        // write different files.
        const QString file = m_home.dataHome() + QStringLiteral("/backup-%1.lyrbak")
                                                      .arg(source.section(u':', 0, 0));
        const AdminRun backup = admin({"db", "backup", "--db", source, "--out", file});
        ASSERT_EQ(backup.exitCode, 0) << backup.err.constData() << backup.json.value("error").toString().toStdString();
        EXPECT_TRUE(backup.json.value("checked").toBool());
        // The backup must not be readable by the group or by others.
        EXPECT_EQ(QFile(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        // The backup file is itself opened as a SQLite database and compared.
        expectSameContent(original, contentOf(QStringLiteral("sqlite:") + file));
        // A second backup never overwrites the first.
        EXPECT_EQ(admin({"db", "backup", "--db", source, "--out", file}).exitCode, 1);

        const QString restored = sqlite(QStringLiteral("restored-") + source.section(u':', 0, 0));
        // Restoring into a new SQLite database must reproduce the original content.
        const AdminRun restore = admin({"db", "restore", file, "--db", restored});
        ASSERT_EQ(restore.exitCode, 0) << restore.json.value("error").toString().toStdString();
        expectSameContent(original, contentOf(restored));
        // Only into an empty database.
        const AdminRun again = admin({"db", "restore", file, "--db", restored});
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(again.json.value("error").toString().contains("nicht leer"));
        expectSameContent(original, contentOf(restored));
    }
    // Into PostgreSQL: refused while it holds the practice, taken when empty.
    const QString file = m_home.dataHome() + QStringLiteral("/backup-sqlite.lyrbak");
    EXPECT_EQ(admin({"db", "restore", file, "--db", m_postgres}).exitCode, 1);
    // Emptying the server's tables lets the same restore succeed.
    test::resetPostgresTables();
    const AdminRun restore = admin({"db", "restore", file, "--db", m_postgres});
    ASSERT_EQ(restore.exitCode, 0) << restore.json.value("error").toString().toStdString();
    expectSameContent(original, contentOf(m_postgres));
}

// The backup is one moment of the database: every exam stored before it
// is in it with its bytes, none after it.
TEST_F(MigrationTest, BackupWhileAnotherWorkstationStoresIsConsistent)
{
    // For each engine, a worker keeps inserting exams while the backup runs, and the backup must
    // hold exactly the exams up to its newest one.
    for (const QString &location : {m_sqlite, m_postgres}) {
        SCOPED_TRACE(location.toStdString());
        int patient = 0;
        {
            Database db(DatabaseConfig::fromLocation(location), Database::Mode::Initialise);
            patient = test::storePatient(db, QStringLiteral("Schreiber"))->ID;
        }
        test::Worker writer({"--db", location, "insert-loop", QString::number(patient)});
        // Twenty lines from the worker before the backup, so at least 20 exams are already stored.
        for (int i = 0; i < 20; ++i)
            ASSERT_FALSE(writer.readLine().isEmpty());
        const QString file = m_home.dataHome() + QStringLiteral("/during-%1.lyrbak")
                                                      .arg(location.section(u':', 0, 0));
        const AdminRun backup = admin({"db", "backup", "--db", location, "--out", file});
        QString last;
        // Twenty more lines after the backup, so the worker was still writing when the backup
        // ended.
        for (int i = 0; i < 20; ++i)
            last = writer.readLine();
        writer.kill();
        ASSERT_EQ(backup.exitCode, 0) << backup.json.value("error").toString().toStdString();
        const Content saved = contentOf(QStringLiteral("sqlite:") + file);
        const Content now = contentOf(location);
        ASSERT_GE(saved.records.size(), 20);
        ASSERT_LT(saved.records.size(), now.records.size()) << "the writer stopped during the backup";
        const int newest = saved.records.lastKey();
        // Exams up to the backup's newest number must match byte for byte; any exam above it must
        // be missing from the backup.
        for (auto it = now.records.begin(); it != now.records.end(); ++it) {
            if (it.key() <= newest)
                EXPECT_EQ(saved.records.value(it.key()), it.value()) << it.key();
            else
                EXPECT_FALSE(saved.records.contains(it.key())) << it.key();
        }
        // The server's tables are emptied so later tests find an empty database.
        if (location == m_postgres)
            test::resetPostgresTables();
    }
}

} // namespace
