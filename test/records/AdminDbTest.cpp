#include "DbTestSupport.h"
#include "TestHome.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lyr;

namespace {

struct AdminRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 ms = 0;
    QJsonObject json() const { return QJsonDocument::fromJson(out.split('\n').value(0)).object(); }
};

class AdminDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_admin = test::toolPath("LYR_ADMIN");
        if (m_admin.isEmpty())
            GTEST_SKIP() << "LYR_ADMIN is not set: lyr-admin was not built";
        m_location =
            QStringLiteral("sqlite:") + m_home.dataHome() + QStringLiteral("/admin.sqlite");
    }

    AdminRun
    admin(const QStringList &args,
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        return run(m_admin, args, environment);
    }

    static AdminRun
    run(const QString &program, const QStringList &args,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        p.start(program, args);
        p.waitForFinished(60000);
        AdminRun r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   p.readAllStandardOutput(), p.readAllStandardError()};
        r.ms = clock.elapsed();
        return r;
    }

    // A database with two patients and an audiogram of the first.
    int populate()
    {
        Database db(DatabaseConfig::fromLocation(m_location));
        auto p = test::storePatient(db, QStringLiteral("Müller"), QStringLiteral("Jörg"));
        test::storePatient(db, QStringLiteral("Zorn"));
        return test::storeAudiogram(db, p->ID)->ID;
    }

    QString path() const { return m_location.mid(7); }

    test::TestHome m_home;
    QString m_admin;
    QString m_location;
};

} // namespace

TEST_F(AdminDbTest, InitCheckAndListPatients)
{
    AdminRun r = admin({"db", "check", "--db", m_location});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EDatabaseError"));
    EXPECT_FALSE(QFileInfo::exists(m_location.mid(7))); // checking creates nothing

    r = admin({"db", "init", "--db", m_location});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    r = admin({"db", "check", "--db", m_location});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData();
    EXPECT_TRUE(r.json().value("ok").toBool());

    {
        Database db(DatabaseConfig::fromLocation(m_location));
        for (const char *name : {"Meier", "Müller", "Naumann", "Mz"}) {
            Patient p(&db.registry());
            p.ID = -1;
            p.LastName = QString::fromUtf8(name);
            p.FirstName = QStringLiteral("Zoë \"Z\"; x");
            p.HasDateOfBirth = QByteArray(name) == "Müller";
            p.DateOfBirth = 36526; // 2000-01-01
            p.insert();
        }
    }
    r = admin({"db", "patients", "--db", m_location, "--name", "Mü", "--json"});
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.out.count('\n'), 1) << r.out.constData(); // one array
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(list.size(), 3); // Müller, Mz, Naumann: "Mü" positions at "mu"
    const QJsonObject mueller = list[0].toObject();
    EXPECT_EQ(mueller.value("LastName").toString(), QStringLiteral("Müller"));
    EXPECT_EQ(mueller.value("FirstName").toString(), QStringLiteral("Zoë \"Z\"; x"));
    EXPECT_EQ(mueller.value("DateOfBirth").toString(), QStringLiteral("2000-01-01"));
    EXPECT_TRUE(mueller.value("HasDateOfBirth").toBool());
    EXPECT_TRUE(mueller.contains("AdditionalID"));
    EXPECT_TRUE(mueller.value("ID").isDouble());
    const QJsonObject mz = list[1].toObject();
    EXPECT_EQ(mz.value("LastName").toString(), QStringLiteral("Mz"));
    EXPECT_TRUE(mz.value("DateOfBirth").isNull());

    r = admin({"db", "patients", "--db", m_location, "--name", "zzz", "--json"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QByteArray("[]\n"));

    r = admin({"db", "patients", "--db", "mysql:x"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(AdminDbTest, RecordDumpDecodesResultsAndNamesADamagedExam)
{
    ASSERT_EQ(admin({"db", "init", "--db", m_location}).exitCode, 0);
    int audiogramId = 0;
    int speechId = 0;
    {
        Database db(DatabaseConfig::fromLocation(m_location));
        AudiogramExam a(&db.registry());
        a.PatientID = 1;
        a.Examiner = QStringLiteral("Dr. Ölschläger");
        QByteArray block(kAudiogramBlockSize, '\0');
        audiogram::writeEntry(block, audiogram::entryOffset(1, 3, 4), {1000, 35, 5, 8});
        a.setData(block);
        a.insert();
        audiogramId = a.ID;
        FreiburgExam s(&db.registry());
        s.PatientID = 1;
        s.insert();
        speechId = s.ID;
        db.run(QStringLiteral("UPDATE \"Exam\" SET \"EXAM RECORD\" = ? WHERE \"EXAM ID\" = ?"),
               {QByteArray(10, '\x01'), speechId})
            .finish();
    }
    AdminRun r = admin(
        {"record", "dump", "--db", m_location, "--exam", QString::number(audiogramId), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    const QJsonObject o = r.json();
    EXPECT_EQ(o.value("ID").toInt(), audiogramId);
    EXPECT_EQ(o.value("ExamType").toInt(), 1);
    EXPECT_EQ(o.value("Examiner").toString(), QStringLiteral("Dr. Ölschläger"));
    const QJsonArray markers = o.value("Data")
                                   .toObject()
                                   .value("Ears")
                                   .toArray()
                                   .at(1)
                                   .toObject()
                                   .value("Markers")
                                   .toArray();
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.at(0).toObject().value("Frequency").toInt(), 1000);
    EXPECT_EQ(markers.at(0).toObject().value("Level").toInt(), 35);
    EXPECT_EQ(markers.at(0).toObject().value("List").toInt(), 3);
    EXPECT_EQ(markers.at(0).toObject().value("Flags").toInt(), 8);

    r = admin(
        {"record", "dump", "--db", m_location, "--exam", QString::number(speechId), "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EExamRecordDamaged"));
    EXPECT_TRUE(r.json().value("error").toString().contains(
        QStringLiteral("Untersuchung %1 (Freiburger Test").arg(speechId)))
        << r.out.constData();

    r = admin({"record", "dump", "--db", m_location, "--exam", "999", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("ERecordNotFound"));
}

TEST_F(AdminDbTest, APasswordIsNeverPrinted)
{
    // Every form of connection string, and one whose fault libpq quotes.
    for (const char *location :
         {"postgresql:host=127.0.0.1 port=1 dbname=lyr user=lyr password=Geheim123",
          "postgresql:host=127.0.0.1 port=1 password='Geheim123 mit Blank'",
          "postgresql:postgresql://bob:Geheim123@127.0.0.1:1/lyr",
          "postgresql:postgres://127.0.0.1:1/lyr?user=bob&password=Geheim123",
          "postgresql:host=127.0.0.1 port=1 password=Geheim123 Geheim123x"}) {
        const AdminRun r = admin({"db", "check", "--db", location});
        EXPECT_EQ(r.exitCode, 1) << location;
        EXPECT_FALSE(r.out.contains("Geheim123")) << r.out.constData();
        EXPECT_FALSE(r.err.contains("Geheim123")) << r.err.constData();
        EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EDatabaseError"))
            << r.out.constData();
        EXPECT_TRUE(r.json().value("error").toString().contains(
            QStringLiteral("kann nicht geöffnet werden")))
            << r.out.constData();
    }
}

// A server that takes the connection and never answers: the tools give up
// after the connection time-out (10 s unless the connection string says).
TEST_F(AdminDbTest, ASilentServerIsGivenUpOnAfterTheTimeOut)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0); // the system accepts; nobody answers
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
    const QString server =
        QStringLiteral("postgresql:host=127.0.0.1 port=%1 dbname=lyr").arg(ntohs(address.sin_port));

    const AdminRun quick = admin({"db", "patients", "--db", server + " connect_timeout=2"});
    EXPECT_EQ(quick.exitCode, 1) << quick.out.constData();
    EXPECT_EQ(quick.json().value("class").toString(), QStringLiteral("EDatabaseError"));
    EXPECT_GE(quick.ms, 1500);
    EXPECT_LT(quick.ms, 9000);

    const AdminRun standard = admin({"db", "patients", "--db", server});
    EXPECT_EQ(standard.exitCode, 1) << standard.out.constData();
    EXPECT_GE(standard.ms, 9000);
    EXPECT_LT(standard.ms, 30000);
    ::close(listener);
}

// Readers read beside another workstation's write transaction, never change
// the file, and never make a database where there was none.
TEST_F(AdminDbTest, ReadersNeedNoWriteLock)
{
    ASSERT_EQ(admin({"db", "init", "--db", m_location}).exitCode, 0);
    const int examId = populate();
    // Another workstation in the middle of a write transaction.
    QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "writer");
    writer.setDatabaseName(path());
    ASSERT_TRUE(writer.open());
    auto w = std::make_unique<QSqlQuery>(writer);
    ASSERT_TRUE(w->exec(QStringLiteral("BEGIN IMMEDIATE")));
    ASSERT_TRUE(w->exec(
        QStringLiteral("INSERT INTO \"PATIENT\" (\"PATIENT LAST NAME\") VALUES ('Unfertig')")));

    const QString png = m_home.path() + QStringLiteral("/a.png");
    struct Case
    {
        const char *name;
        QStringList args;
    };
    const Case cases[] = {
        {"db patients", {"db", "patients", "--db", m_location, "--json"}},
        {"db check", {"db", "check", "--db", m_location}},
        {"record dump", {"record", "dump", "--db", m_location, "--exam", QString::number(examId)}},
        {"render", {"render", "--db", m_location, "--exam", QString::number(examId), "--out", png}},
    };
    for (const Case &c : cases) {
        const AdminRun r = admin(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.out.constData() << r.err.constData();
        EXPECT_LT(r.ms, 8000) << c.name; // not the 10 s of a busy database
    }
    const AdminRun list = admin({"db", "patients", "--db", m_location, "--json"});
    EXPECT_EQ(QJsonDocument::fromJson(list.out).array().size(), 2); // not the unfinished one
    EXPECT_TRUE(QFileInfo::exists(png));
    w->exec(QStringLiteral("ROLLBACK"));
    w.reset();
    writer.close();
    writer = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

TEST_F(AdminDbTest, ReadersChangeNothingAndMakeNoDatabase)
{
    // An empty file stays empty.
    const QString empty = m_home.path() + QStringLiteral("/empty.sqlite");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const char *sub : {"patients", "check"}) {
        const AdminRun r = admin({"db", sub, "--db", "sqlite:" + empty});
        EXPECT_EQ(r.exitCode, 1) << sub;
        EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EDatabaseError"));
        EXPECT_EQ(QFileInfo(empty).size(), 0) << sub;
    }
    EXPECT_EQ(QDir(m_home.path()).entryList({"empty.sqlite*"}, QDir::Files),
              QStringList{"empty.sqlite"});

    // A file in a folder that is not there: refused, and nothing is made,
    // except by db init.
    const QString missing = m_home.path() + QStringLiteral("/nicht/da/LYRDATA.sqlite");
    for (const QStringList &args :
         {QStringList{"db", "patients", "--db", "sqlite:" + missing},
          QStringList{"db", "check", "--db", "sqlite:" + missing},
          QStringList{"record", "dump", "--db", "sqlite:" + missing, "--exam", "1"}}) {
        const AdminRun r = admin(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.json().value("error").toString().contains(QStringLiteral("gibt es nicht")))
            << r.out.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(m_home.path() + QStringLiteral("/nicht")));
    EXPECT_EQ(admin({"db", "init", "--db", "sqlite:" + missing}).exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(missing));
}

// A copy on a medium that cannot be written (a read-only mount; as root,
// whom file modes do not stop, a read-only bind mount in a namespace of its
// own) is read.
TEST_F(AdminDbTest, ACopyOnAReadOnlyMediumCanBeRead)
{
    ASSERT_EQ(admin({"db", "init", "--db", m_location}).exitCode, 0);
    populate();
    const QString folder = m_home.path() + QStringLiteral("/cd");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(path(), folder + QStringLiteral("/LYRDATA.sqlite")));
    const QStringList args = {"db", "patients", "--json", "--db",
                              "sqlite:" + folder + QStringLiteral("/LYRDATA.sqlite")};
    AdminRun r;
    if (geteuid() == 0) {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            GTEST_SKIP() << "unshare is not installed";
        const AdminRun probe = run(unshare, {"-m", "true"});
        if (probe.exitCode != 0)
            GTEST_SKIP() << "no mount namespace here: " << probe.err.constData();
        QStringList quoted;
        for (const QString &a : QStringList{m_admin} + args)
            quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
        // 98: no read-only mount could be made; 99: the mount is not read-only.
        r = run(unshare, {"-m", "sh", "-c",
                          QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' "
                                         "|| exit 98; touch '%1/x' 2>/dev/null && exit 99; "
                                         "exec %2")
                              .arg(folder, quoted.join(' '))});
        if (r.exitCode == 98)
            GTEST_SKIP() << "no read-only mount here: " << r.err.constData();
    } else {
        QFile::setPermissions(folder + QStringLiteral("/LYRDATA.sqlite"), QFile::ReadOwner);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        r = admin(args);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(r.out).array().size(), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"LYRDATA.sqlite"});
}

TEST_F(AdminDbTest, NoToolWarnsOfAMissingRuntimeFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const AdminRun r = admin({"db", "patients", "--db", m_location, "--json"}, environment);
    EXPECT_FALSE(r.err.contains("XDG_RUNTIME_DIR")) << r.err.constData();
    const QString sim = test::toolPath("LYR_SIM");
    if (!sim.isEmpty()) {
        const AdminRun s = run(sim, {"--help"}, environment);
        EXPECT_FALSE(s.err.contains("XDG_RUNTIME_DIR")) << s.err.constData();
    }
}
