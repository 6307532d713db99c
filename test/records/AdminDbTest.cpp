#include "TestHome.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

struct AdminRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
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

    AdminRun admin(const QStringList &args)
    {
        QProcess p;
        p.start(m_admin, args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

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
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3); // Müller, Mz, Naumann: "Mü" positions at "mu"
    const QJsonObject mueller = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(mueller.value("LastName").toString(), QStringLiteral("Müller"));
    EXPECT_EQ(mueller.value("FirstName").toString(), QStringLiteral("Zoë \"Z\"; x"));
    EXPECT_EQ(mueller.value("DateOfBirth").toString(), QStringLiteral("2000-01-01"));
    EXPECT_TRUE(mueller.value("HasDateOfBirth").toBool());
    EXPECT_TRUE(mueller.contains("AdditionalID"));
    EXPECT_TRUE(mueller.value("ID").isDouble());
    const QJsonObject mz = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(mz.value("LastName").toString(), QStringLiteral("Mz"));
    EXPECT_TRUE(mz.value("DateOfBirth").isNull());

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
    const AdminRun r =
        admin({"db", "check", "--db",
               "postgresql:host=127.0.0.1 port=1 dbname=lyr user=lyr password=Geheim123"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.out.contains("Geheim123")) << r.out.constData();
    EXPECT_FALSE(r.err.contains("Geheim123")) << r.err.constData();
    EXPECT_EQ(r.json().value("class").toString(), QStringLiteral("EDatabaseError"));
}
