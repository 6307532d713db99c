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
