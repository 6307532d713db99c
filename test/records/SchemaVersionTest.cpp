// Databases of other program versions: an older one is brought up to date in
// one transaction when a workstation opens it, a newer one is refused, and a
// reader changes neither.
#include "DbTestSupport.h"
#include "PostgresServer.h"
#include "TestHome.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/NameKey.h"
#include "records/Patient.h"
#include "records/Schema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Each test works on a fresh copy of a fixture database inside its own TestHome. A test may
// therefore upgrade, break or refuse that copy without touching the checked-in fixture or the
// other tests.
class SchemaVersionTest : public ::testing::Test
{
protected:
    // A copy of a fixture database in the test's own folder.
    QString copyOf(const QString &fixture)
    {
        // The copy goes into the home's data folder under the fixture's own name, so calling
        // copyOf twice for one fixture targets the same path.
        const QString path = m_home.dataHome() + QLatin1Char('/') + fixture;
        // QFile::copy does not overwrite an existing file. Without this remove, a second copy
        // would fail and leave an earlier, possibly upgraded database in place.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(
            test::sourceDir() + QStringLiteral("/test/records/fixtures/") + fixture, path));
        // The copy keeps the fixture's permissions. A fixture stored read-only would then refuse
        // the upgrade's writes, so owner read and write are set explicitly.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Compares a whole database file byte for byte through SHA-256. It proves that a reader or a
    // refused open wrote nothing. The open result is not checked, so a missing file hashes as
    // empty bytes.
    static QByteArray digest(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    static DatabaseConfig sqlite(const QString &path)
    {
        // The refusal message in ADatabaseOfANewerProgramIsRefused expects exactly this "sqlite:"
        // form of the location.
        return DatabaseConfig::fromLocation(QStringLiteral("sqlite:") + path);
    }

    // Keeps the list's order, so a comparison checks the sort order of listByName as well as its
    // members.
    static QStringList names(const std::vector<std::unique_ptr<Patient>> &list)
    {
        QStringList out;
        for (const auto &p : list)
            out << p->LastName;
        return out;
    }

    static QStringList columns(Database &db, const QString &table)
    {
        // The WHERE 1 = 0 returns no rows, but the record still carries every column name in table
        // order.
        QSqlQuery &q = db.run(QStringLiteral("SELECT * FROM \"%1\" WHERE 1 = 0").arg(table));
        const QSqlRecord rec = q.record();
        // Releases the query that db.run hands out, before the next statement runs on the same
        // connection.
        q.finish();
        QStringList out;
        for (int i = 0; i < rec.count(); ++i)
            out << rec.fieldName(i);
        return out;
    }

    test::TestHome m_home;
};

// The four patients of the v1 fixture in the order listByName is expected to give them, with the
// umlauts sorted among the plain letters.
const QStringList kFixtureNames = {QStringLiteral("Ärger"), QStringLiteral("Müller"),
                                   QStringLiteral("Özdemir"), QStringLiteral("Zorn")};

} // namespace

TEST_F(SchemaVersionTest, AnOlderDatabaseIsUpgradedWhenAWorkstationOpensIt)
{
    const QString path = copyOf(QStringLiteral("lyrdata-v1.sqlite"));
    Database db(sqlite(path));
    // The default mode is a workstation, and the upgrade has run by the time the constructor
    // returns.
    EXPECT_EQ(schema::storedVersion(db.connection()), schema::kVersion);
    // The lock tables of the new version, the old lease rows gone.
    EXPECT_EQ(columns(db, QStringLiteral("LYR RECORD LOCK")),
              (QStringList{"TABLE ID", "RECORD ID", "SESSION ID"}));
    EXPECT_EQ(columns(db, QStringLiteral("LYR SESSION")),
              (QStringList{"SESSION ID", "USER NAME", "HEARTBEAT", "LEASE MS"}));
    // An empty list from check means it found nothing wrong after the upgrade.
    EXPECT_EQ(db.check(), QStringList());
    // Every patient listed, the two without keys as well, and the records read.
    EXPECT_EQ(names(db.patients().listByName(QString(), QString(), -1)), kFixtureNames);
    AudiogramExam e(&db.registry());
    e.ID = 1;
    e.load();
    EXPECT_EQ(e.Examiner, QStringLiteral("Dr. Ölschläger"));
    EXPECT_EQ(audiogram::readEntry(e.getData(), audiogram::entryOffset(1, 0, 4)),
              (audiogram::MarkerEntry{1000, 45, 2, 0}));
    // Locking goes through the new lock and session tables. A lock this workstation holds itself
    // reports Locked with an empty user name.
    e.lock();
    EXPECT_EQ(e.getLockInfo(), (LockInfo{true, QString()}));
}

TEST_F(SchemaVersionTest, TheUpgradeIsOneTransaction)
{
    const QString path = copyOf(QStringLiteral("lyrdata-v1.sqlite"));
    {
        // Name keys of a newer program stop the upgrade half-way.
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture");
        conn.setDatabaseName(path);
        ASSERT_TRUE(conn.open());
        QSqlQuery q(conn);
        // The UPDATE has no WHERE, so every row of the version table takes 99.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE \"LYR SCHEMA VERSION\" SET \"VERSION\" = 99")));
        // Dropping the query before close means the connection closes with no statement still
        // active on it.
        q = QSqlQuery();
        conn.close();
    }
    // Only after the scope has destroyed the QSqlDatabase handle can the named connection be
    // removed without Qt reporting it still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    try {
        Database db(sqlite(path));
        // Reached only if the constructor returns, which would mean the upgrade accepted the
        // altered database.
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("neueren Programmversion"))) << e.what();
    }
    // Nothing of the upgrade stayed: the old lock table with its row, no version.
    Database reader(sqlite(path), Database::Mode::ReadOnly);
    EXPECT_EQ(schema::storedVersion(reader.connection()), 1);
    // EXPIRES belongs to the old lock table. Finding it shows the new lock tables were never
    // committed.
    EXPECT_TRUE(columns(reader, QStringLiteral("LYR RECORD LOCK")).contains("EXPIRES"));
    int rows = 0;
    // The callback runs for the first row only. If no row came back, rows would stay 0 and the
    // check would fail.
    reader.connection().selectFirst(QStringLiteral("SELECT COUNT(*) FROM \"LYR RECORD LOCK\""), {},
                                    [&](const RowReader &r) { rows = r.toInt(0); });
    EXPECT_EQ(rows, 1);
}

TEST_F(SchemaVersionTest, AReaderOfAnOlderDatabaseChangesNothingAndListsEveryPatient)
{
    const QString path = copyOf(QStringLiteral("lyrdata-v1.sqlite"));
    const QByteArray before = digest(path);
    {
        Database db(sqlite(path), Database::Mode::ReadOnly);
        EXPECT_EQ(names(db.patients().listByName(QString(), QString(), -1)), kFixtureNames);
        // A prefix of "Ö" with a limit of one finds Özdemir, so umlaut prefixes match the stored
        // names even in an old database.
        EXPECT_EQ(names(db.patients().listByName(QStringLiteral("Ö"), QString(), 1)),
                  QStringList{QStringLiteral("Özdemir")});
        Patient zorn(&db.registry());
        // An ID of -1 marks the patient as not stored. findSimilar still finds "Zorn" from the
        // upper-case "ZORN".
        zorn.ID = -1;
        zorn.LastName = QStringLiteral("ZORN");
        EXPECT_EQ(names(zorn.findSimilar()), QStringList{QStringLiteral("Zorn")});
        // On a read-only database, check reports the outdated schema and the keyless patients
        // instead of repairing them.
        const QStringList problems = db.check();
        EXPECT_TRUE(problems.contains(QStringLiteral("Die Datenbank hat die Schemaversion 1 statt "
                                                     "%1; ein Arbeitsplatz schreibt sie beim "
                                                     "Öffnen fort.")
                                          .arg(schema::kVersion)))
            << problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(problems.contains(QStringLiteral("2 Probanden fehlt der Namensschlüssel.")));
        // Writing through a read-only database throws, and the digest below confirms the file
        // stayed untouched.
        EXPECT_THROW(zorn.insert(), EDatabaseError);
    }
    EXPECT_EQ(digest(path), before);
}

TEST_F(SchemaVersionTest, ADatabaseOfANewerProgramIsRefused)
{
    const QString path = copyOf(QStringLiteral("lyrdata-newer.sqlite"));
    const QByteArray before = digest(path);
    // Every mode is refused, Initialise and ReadOnly included. A newer database is never opened,
    // not even for reading.
    for (const Database::Mode mode : {Database::Mode::Workstation, Database::Mode::ReadWrite,
                                      Database::Mode::ReadOnly, Database::Mode::Initialise}) {
        try {
            Database db(sqlite(path), mode);
            ADD_FAILURE() << "opened in mode " << int(mode);
        } catch (const EDatabaseError &e) {
            // The message names the location as given to sqlite() and the fixture's schema version
            // 9, next to the highest version this build knows.
            EXPECT_EQ(e.message(),
                      QStringLiteral("Die Datenbank sqlite:%1 wurde von einer neueren Version von "
                                     "Lyr angelegt oder fortgeschrieben (Schemaversion 9; diese "
                                     "Version kennt bis %2). Bitte installieren Sie an diesem "
                                     "Arbeitsplatz die neuere Version.")
                          .arg(path)
                          .arg(schema::kVersion));
        }
    }
    EXPECT_EQ(digest(path), before);
}

// The same on the server: a database of version 1 differs from today's only
// by its missing version.
TEST_F(SchemaVersionTest, APostgresDatabaseIsUpgradedOrRefusedByItsVersion)
{
    const QString location = test::emptyTestDatabase(DatabaseEngine::PostgreSQL, QString());
    // Without a reachable server the location is empty, and the test leaves through
    // LYR_WITHOUT_POSTGRES_SERVER.
    if (location.isEmpty())
        LYR_WITHOUT_POSTGRES_SERVER();
    const DatabaseConfig config = DatabaseConfig::fromLocation(location);
    {
        Database db(config);
        // Removing the SCHEMA row makes the server database look like version 1, as the reader
        // below confirms.
        db.run(QStringLiteral("DELETE FROM \"LYR SCHEMA VERSION\" WHERE \"PART\" = 'SCHEMA'"))
            .finish();
        // A patient written by another program, without its key.
        db.run(QStringLiteral("INSERT INTO \"PATIENT\" (\"PATIENT LAST NAME\") VALUES (?)"),
               {QStringLiteral("Ärger")})
            .finish();
    }
    {
        // A read-only reader lists the keyless patient without upgrading anything.
        Database reader(config, Database::Mode::ReadOnly);
        EXPECT_EQ(schema::storedVersion(reader.connection()), 1);
        EXPECT_EQ(names(reader.patients().listByName(QString(), QString(), -1)),
                  QStringList{QStringLiteral("Ärger")});
    }
    {
        // A workstation open performs the upgrade, after which check finds nothing left to report.
        Database db(config);
        EXPECT_EQ(schema::storedVersion(db.connection()), schema::kVersion);
        EXPECT_EQ(db.check(), QStringList());
        // Version 9 stands for a database of a newer program, which both following opens must
        // refuse.
        db.run(QStringLiteral("UPDATE \"LYR SCHEMA VERSION\" SET \"VERSION\" = 9 WHERE "
                              "\"PART\" = 'SCHEMA'"))
            .finish();
    }
    EXPECT_THROW(Database(config, Database::Mode::ReadOnly), EDatabaseError);
    EXPECT_THROW(Database{config}, EDatabaseError);
    {
        // The version is restored around Database, because Database now refuses this database in
        // every mode. Restoring it leaves the server database usable again.
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "pgfixture");
        conn.setConnectOptions(location.mid(11));
        ASSERT_TRUE(conn.open());
        QSqlQuery q(conn);
        EXPECT_TRUE(q.exec(QStringLiteral("UPDATE \"LYR SCHEMA VERSION\" SET \"VERSION\" = %1 "
                                          "WHERE \"PART\" = 'SCHEMA'")
                               .arg(schema::kVersion)));
        // As with the SQLite fixture, the query is dropped before close so that removeDatabase
        // below finds the connection unused.
        q = QSqlQuery();
        conn.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pgfixture"));
}
