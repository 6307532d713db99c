#include "records/DatabaseConfig.h"

#include "PostgresServer.h"
#include "TestHome.h"
#include "platform/SettingsStore.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/StatementAdapter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lyr;

TEST(DatabaseConfig, LocationsNameTheEngineAndTheDatabase)
{
    const DatabaseConfig s = DatabaseConfig::fromLocation(QStringLiteral("sqlite:/tmp/x.sqlite"));
    EXPECT_EQ(s.engine, DatabaseEngine::SQLite);
    EXPECT_EQ(s.name, QStringLiteral("/tmp/x.sqlite"));
    const DatabaseConfig p = DatabaseConfig::fromLocation(
        QStringLiteral("postgresql:host=db.praxis port=5433 dbname=lyr user=lyr password=geheim"));
    EXPECT_EQ(p.engine, DatabaseEngine::PostgreSQL);
    EXPECT_EQ(p.name,
              QStringLiteral("host=db.praxis port=5433 dbname=lyr user=lyr password=geheim"));
    // Shown without the password.
    EXPECT_EQ(p.displayName(),
              QStringLiteral("postgresql:host=db.praxis port=5433 dbname=lyr user=lyr"));
    EXPECT_EQ(DatabaseConfig::fromLocation(
                  QStringLiteral("postgresql:host=h dbname=a password='x y dbname=z' dbname=b"))
                  .displayName(),
              QStringLiteral("postgresql:host=h dbname=b"));
    EXPECT_THROW(DatabaseConfig::fromLocation(QStringLiteral("mysql:x")), EDatabaseError);
    EXPECT_EQ(s.userName, QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
}

TEST(DatabaseConfig, SettingsChooseEngineNameAndLease)
{
    test::TestHome home;
    DatabaseConfig c = DatabaseConfig::fromSettings();
    EXPECT_EQ(c.engine, DatabaseEngine::SQLite);
    EXPECT_EQ(c.name, home.dataHome() + QStringLiteral("/lyr/LYRDATA.sqlite"));
    EXPECT_EQ(c.leaseMs, 30000);

    Registry reg;
    ASSERT_TRUE(reg.openKey(kRegistryRoot + QStringLiteral("\\Database"), true));
    reg.writeString(QStringLiteral("Driver"), QStringLiteral("QPSQL"));
    reg.writeString(QStringLiteral("Name"), QStringLiteral("service=lyr"));
    reg.writeInteger(QStringLiteral("LockLease"), 2);
    c = DatabaseConfig::fromSettings();
    EXPECT_EQ(c.engine, DatabaseEngine::PostgreSQL);
    EXPECT_EQ(c.name, QStringLiteral("service=lyr"));
    EXPECT_EQ(c.leaseMs, 2000);
}

TEST(DatabaseConfig, TheEmbeddedDatabaseIsCreatedOnFirstUseForItsOwnerOnly)
{
    test::TestHome home;
    const DatabaseConfig c = DatabaseConfig::fromSettings();
    {
        Database db(c);
        EXPECT_EQ(db.check(), QStringList());
        QSqlQuery &mode = db.run(QStringLiteral("PRAGMA journal_mode"));
        ASSERT_TRUE(mode.next());
        EXPECT_EQ(mode.value(0).toString(), QStringLiteral("wal"));
        mode.finish();
        QSqlQuery &sync = db.run(QStringLiteral("PRAGMA synchronous"));
        ASSERT_TRUE(sync.next());
        EXPECT_EQ(sync.value(0).toInt(), 2); // FULL
        sync.finish();
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(c.name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Opening again finds the schema.
    Database again(c);
    EXPECT_EQ(again.patients().recordCount(), 0);
}

TEST(DatabaseConfig, APostgresDatabaseWithoutTablesAsksForInit)
{
    const QString server = qEnvironmentVariable("LYR_TEST_PG");
    if (server.isEmpty())
        LYR_WITHOUT_POSTGRES_SERVER();
    const QString name = QStringLiteral("lyr_empty_%1").arg(QCoreApplication::applicationPid());
    auto admin = [&](const QString &sql) {
        {
            QSqlDatabase conn =
                QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("empty"));
            conn.setConnectOptions(server);
            ASSERT_TRUE(conn.open());
            QSqlQuery q(conn);
            EXPECT_TRUE(q.exec(sql)) << qPrintable(sql);
            conn.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("empty"));
    };
    admin(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    try {
        Database db(DatabaseConfig::fromLocation(QStringLiteral("postgresql:") + server +
                                                 QStringLiteral(" dbname=") + name));
        ADD_FAILURE();
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("lyr-admin db init"))) << e.what();
    }
    admin(QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(name));
}

TEST(DatabaseConfig, PasswordsAreMaskedInEveryFormOfConnectionString)
{
    struct Case
    {
        const char *location;
        const char *text; // a message quoting the connection string or libpq's words
        const char *shown;
    };
    const Case cases[] = {
        {"postgresql:host=h password=Geheim123 dbname=lyr", "host=h password=Geheim123 dbname=lyr",
         "postgresql:host=h dbname=lyr"},
        {"postgresql:host=h password='Geheim 123' user=bob", "password = 'Geheim 123' user=bob",
         "postgresql:host=h user=bob"},
        {"postgresql:PASSWORD=Geheim123 host=h", "PASSWORD=Geheim123", "postgresql:host=h"},
        {"postgresql:postgresql://bob:Geheim123@db.praxis:5433/lyr",
         "could not connect to postgresql://bob:Geheim123@db.praxis:5433/lyr",
         "postgresql:host=db.praxis port=5433 dbname=lyr user=bob"},
        {"postgresql:postgres://db.praxis/lyr?user=bob&password=Geheim123&sslmode=require",
         "invalid URI postgres://db.praxis/lyr?user=bob&password=Geheim123&sslmode=require",
         "postgresql:host=db.praxis dbname=lyr user=bob"},
        {"postgresql:host=h port=1 password=Geheim123 Geheim123x",
         "missing \"=\" after \"Geheim123x\" in connection info string",
         "postgresql:host=h port=1"},
    };
    for (const Case &c : cases) {
        const DatabaseConfig config = DatabaseConfig::fromLocation(QString::fromUtf8(c.location));
        const QString masked = config.masked(QString::fromUtf8(c.text));
        EXPECT_FALSE(masked.contains(QStringLiteral("Geheim")))
            << c.location << " -> " << masked.toStdString();
        EXPECT_TRUE(masked.contains(QStringLiteral("***"))) << masked.toStdString();
        EXPECT_EQ(config.displayName(), QString::fromUtf8(c.shown)) << c.location;
    }
    // Without the configuration: the forms a text shows.
    EXPECT_EQ(maskPasswords(QStringLiteral("a password=x1 b postgresql://u:p@h/d c ?password=y&z")),
              QStringLiteral("a password=*** b postgresql://u:***@h/d c ?password=***&z"));
    EXPECT_EQ(maskPasswords(QStringLiteral("Passwortfeld leer")),
              QStringLiteral("Passwortfeld leer"));
}

TEST(DatabaseConfig, ConnectingWaitsTenSecondsUnlessTheConnectionStringSaysOtherwise)
{
    struct Case
    {
        const char *name;
        const char *options;
    };
    const Case cases[] = {
        {"host=h dbname=lyr", "host=h dbname=lyr connect_timeout=10"},
        {"host=h connect_timeout=3", "host=h connect_timeout=3"},
        {"", "connect_timeout=10"},
        {"postgresql://h/lyr", "postgresql://h/lyr?connect_timeout=10"},
        {"postgresql://h/lyr?sslmode=require",
         "postgresql://h/lyr?sslmode=require&connect_timeout=10"},
        {"postgresql://h/lyr?connect_timeout=2", "postgresql://h/lyr?connect_timeout=2"},
    };
    for (const Case &c : cases) {
        DatabaseConfig config;
        config.engine = DatabaseEngine::PostgreSQL;
        config.name = QString::fromUtf8(c.name);
        EXPECT_EQ(config.postgresConnectOptions(), QString::fromUtf8(c.options)) << c.name;
    }
}

namespace {

QStringList g_logged;

void collectLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "lyr.records.database") == 0)
        g_logged << QString::fromLatin1(context.category) + QLatin1Char(' ') + message;
}

} // namespace

TEST(DatabaseConfig, AFailedStatementIsLoggedWithoutItsValues)
{
    test::TestHome home;
    Database db(DatabaseConfig::fromSettings());
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectLog);
    for (const bool direct : {true, false}) {
        db.setDirectReads(direct);
        EXPECT_THROW(
            db.select(QStringLiteral("SELECT \"X\" FROM \"NO SUCH TABLE\" WHERE \"Y\" = ?"),
                      {QStringLiteral("Geheimer Name")}, [](const RowReader &) { return true; }),
            EDatabaseError);
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_logged.size(), 2) << g_logged.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : g_logged) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("lyr.records.database statement failed: "
                                                   "SELECT \"X\" FROM \"NO SUCH TABLE\"")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("no such table"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Geheimer"))) << line.toStdString();
    }
}

TEST(DatabaseConfig, TheWorkstationMakesTheFolderOfTheDefaultFileOnly)
{
    test::TestHome home;
    {
        Database db(DatabaseConfig::fromSettings()); // $XDG_DATA_HOME/lyr/ is made
    }
    const QString elsewhere = home.path() + QStringLiteral("/share/not/mounted/LYRDATA.sqlite");
    try {
        Database db(DatabaseConfig::fromLocation(QStringLiteral("sqlite:") + elsewhere));
        ADD_FAILURE();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Der Ordner %1 der Datenbankdatei gibt es nicht.")
                                   .arg(home.path() + QStringLiteral("/share/not/mounted")));
    }
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/share")));
    Database init(DatabaseConfig::fromLocation(QStringLiteral("sqlite:") + elsewhere),
                  Database::Mode::Initialise);
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}
