/*
 * Runs the lyr-admin tool as a separate process for its gdt export and import commands and checks
 * files, JSON output and exit codes. SetUp builds a fresh SQLite database in the test home with
 * one patient, one audiogram and one adaptive exam, and keeps their ids. admin() runs the tool and
 * captures stdout. Per the tests here, 0 means success, 1 is a refused export or import with error
 * and class in the JSON, and 2 is a malformed command line. Export settings are written through
 * the tool's own settings command before exporting.
 */
#include "TestHome.h"
#include "gdt/GdtRecord.h"
#include "platform/Crc.h"
#include "platform/OleDate.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

namespace lyr {
namespace {

struct AdminRun
{
    int exitCode = -1;
    QByteArray out;
    // Output that is not a JSON object gives an empty object, so comparisons then fail instead of
    // crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

// lyr-admin gdt against a SQLite database of its own with one patient, an
// audiogram and an adaptive exam.
class GdtAdmin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_admin = test::toolPath("LYR_ADMIN");
        // The tool path comes from the environment that ctest sets; without it the whole fixture
        // is skipped.
        if (m_admin.isEmpty())
            GTEST_SKIP() << "LYR_ADMIN is not set (run through ctest)";
        m_dbPath = m_home.dataHome() + QStringLiteral("/praxis.sqlite");
        m_export = m_home.path() + QStringLiteral("/Export.01");
        ASSERT_TRUE(QDir().mkpath(m_export));

        DatabaseConfig config;
        config.engine = DatabaseEngine::SQLite;
        config.name = m_dbPath;
        config.userName = QStringLiteral("anna");
        // Initialise mode creates the schema in the new file.
        Database db(config, Database::Mode::Initialise);
        Patient p(&db.registry());
        // -1 marks a new record; insert() replaces it with the stored id, which is read back
        // below.
        p.ID = -1;
        p.LastName = QStringLiteral("Meier");
        p.FirstName = QStringLiteral("Hans");
        p.SexMale = true;
        p.insert();
        m_patientId = p.ID;

        AudiogramExam a(&db.registry());
        a.PatientID = p.ID;
        a.Creation = oledate::fromDateTime(QDateTime(QDate(2024, 5, 17), QTime(9, 5)));
        a.Modification = a.Creation;
        QByteArray block(kAudiogramBlockSize, '\0');
        // o = 4 + 0 + 48 = 52; the little-endian int32 1000 goes at 52, 40 at 56, and the byte 1
        // at 60.
        const int o = 4 + 0 * 216 + 4 * 12; // right ear, list 0, 1000 Hz
        qToLittleEndian<int32_t>(1000, block.data() + o);
        qToLittleEndian<int32_t>(40, block.data() + o + 4);
        block[o + 8] = 1;
        a.setData(block);
        a.insert();
        m_audiogramId = a.ID;

        AdaptiveExam adaptive(&db.registry());
        adaptive.PatientID = p.ID;
        adaptive.track(0).ProgressTarget = 10;
        adaptive.track(0).RecordLimit = 20;
        adaptive.track(0).addLevel(50);
        adaptive.insert();
        m_adaptiveId = adaptive.ID;
    }

    AdminRun admin(const QStringList &args)
    {
        QProcess p;
        p.start(m_admin, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        // A crash or kill is reported as -1, so it never matches an expected code.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput()};
    }

    // The tool takes the database as engine prefix plus path.
    QString db() const { return QStringLiteral("sqlite:") + m_dbPath; }

    test::TestHome m_home;
    QString m_admin, m_dbPath, m_export;
    int m_patientId = -1, m_audiogramId = -1, m_adaptiveId = -1;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The exact bytes the patient export must write; it is 74 bytes long, which is what the JSON
// "bytes" value is checked against.
const QByteArray kPatientText = "01380006302\r\n014810000074\r\n01030000\r\n0143101Meier\r\n"
                                "0133102Hans\r\n01031101\r\n";

TEST_F(GdtAdmin, PatientGoesToTheConfiguredFolderNameAndTag)
{
    const QString key = QStringLiteral("\\Configuration");
    ASSERT_EQ(admin({"settings", "set", key, "GDTExportPath", "--string", m_export}).exitCode, 0);
    ASSERT_EQ(admin({"settings", "set", key, "GDTPatientFilename", "--string", "pat.gdt"}).exitCode,
              0);
    ASSERT_EQ(admin({"settings", "set", key, "GDTAddTagToFilename", "--dword", "1"}).exitCode, 0);

    const AdminRun r =
        admin({"gdt", "export", "--db", db(), "--patient", QString::number(m_patientId)});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    // The tag is the CRC-16 of the whole file text, in upper-case hexadecimal.
    const QString tag =
        QString::number(Crc16(kPatientText.constData(), size_t(kPatientText.size())), 16).toUpper();
    // The folder's "." stays untouched; the tag goes into the file name.
    const QString file = m_export + QStringLiteral("/pat(%1).gdt").arg(tag);
    EXPECT_EQ(r.json().value("file").toString(), file);
    EXPECT_EQ(r.json().value("recordType").toInt(), 6302);
    EXPECT_EQ(r.json().value("bytes").toInt(), 74);
    EXPECT_EQ(readAll(file), kPatientText);
}

TEST_F(GdtAdmin, ExamWithFolderAndTagFromTheCommandLine)
{
    const QString folder = m_home.path() + QStringLiteral("/cli");
    ASSERT_TRUE(QDir().mkpath(folder));
    const AdminRun r = admin({"gdt", "export", "--db", db(), "--exam",
                              QString::number(m_audiogramId), "--path", folder});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QByteArray expected =
        "01380006310\r\n014810000225\r\n01030000\r\n0143101Meier\r\n0133102Hans\r\n01031101\r\n"
        "0098780\r\n019878117.05.2024\r\n014878209:05\r\n01087831\r\n01087841\r\n"
        "0809500/255/255/255/255/40/255/255/255/255/255/255/255/255/255/255/255/255/255\r\n"
        "0098799\r\n";
    // The level 40 written in SetUp appears once in the value list.
    EXPECT_EQ(readAll(folder + QStringLiteral("/audiogram.gdt")), expected);

    const AdminRun tagged = admin({"gdt", "export", "--db", db(), "--exam",
                                   QString::number(m_audiogramId), "--path", folder, "--tag"});
    ASSERT_EQ(tagged.exitCode, 0);
    // The tagged name depends on the content, so the file is found through the reported path and
    // must hold the same text as the untagged export.
    EXPECT_EQ(readAll(tagged.json().value("file").toString()), expected);
    EXPECT_TRUE(tagged.json().value("file").toString().startsWith(folder + "/audiogram("));
}

TEST_F(GdtAdmin, ExportFailures)
{
    const struct
    {
        QStringList args;
        const char *error;
        const char *className;
    } cases[] = {
        {{"--patient", "999"}, "Der Patient 999 ist nicht (mehr) gespeichert.", "ERecordNotFound"},
        {{"--exam", "999"},
         "Die Untersuchung 999 ist nicht (mehr) gespeichert.",
         "ERecordNotFound"},
        {{"--exam", QString::number(m_adaptiveId)},
         "Untersuchungen vom Typ \"adaptiver Test\" werden nicht als GDT-Datei exportiert.",
         "EGDTNotExported"},
    };
    // Each case fails with exit code 1 and names both the message and the error class.
    for (const auto &c : cases) {
        const AdminRun r =
            admin(QStringList{"gdt", "export", "--db", db(), "--path", m_export} + c.args);
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_EQ(r.json().value("error").toString(), QString::fromUtf8(c.error));
        EXPECT_EQ(r.json().value("class").toString(), QString::fromUtf8(c.className));
    }
    // The target folder does not exist; the export must not create it, and it fails as a
    // file-write error.
    const AdminRun missing = admin({"gdt", "export", "--db", db(), "--patient",
                                    QString::number(m_patientId), "--path", m_export + "/fehlt"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.json().value("class").toString(), QStringLiteral("EFileWrite"));
    EXPECT_TRUE(missing.json().value("error").toString().endsWith(
        QStringLiteral("lässt sich nicht anlegen: Den Ordner \"%1/fehlt\" gibt es nicht.")
            .arg(m_export)));

    for (const QStringList &wrong : {QStringList{"export", "--db", db()},
                                     {"export", "--db", db(), "--patient", "1", "--exam", "1"},
                                     {"export", "--db", db(), "--patient", "x"},
                                     {"export", "--patient", "1", "--bogus"},
                                     {"import"},
                                     {"frobnicate"}}) {
        // Missing or conflicting ids, a non-numeric id, an unknown option, an import without a
        // file and an unknown subcommand are all usage errors with code 2.
        EXPECT_EQ(admin(QStringList{"gdt"} + wrong).exitCode, 2) << wrong.join(' ').toStdString();
    }
}

TEST_F(GdtAdmin, ImportAsJson)
{
    const QString file = m_home.path() + QStringLiteral("/in.gdt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written as single bytes, not UTF-8; the import must decode them to ü and ë.
    f.write("01380006302\r\n01330004711\r\n0153101M\xFCller\r\n0163102Zo\xEB-Ann\r\n"
            "017310302031950\r\n01831061234 Wien\r\n01031102\r\n");
    f.close();
    const AdminRun r = admin({"gdt", "import", file, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QJsonObject expected{
        {"ID", -1},
        {"LastName", QStringLiteral("Müller")},
        {"FirstName", QStringLiteral("Zoë-Ann")},
        {"SexMale", false},
        {"HasDateOfBirth", true},
        {"DateOfBirth", "1950-03-02"},
        {"Street", ""},
        {"ZipCode", "1234"},
        {"City", "Wien"},
        {"Insurance", ""},
        {"AdditionalID", ""},
        {"ExternalID", "4711"},
    };
    // The parsed patient is not stored, so its ID stays -1, and fields absent from the file come
    // out as empty strings.
    EXPECT_EQ(r.json(), expected);
}

TEST_F(GdtAdmin, ImportFailures)
{
    const QString file = m_home.path() + QStringLiteral("/bad.gdt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("01380006302\r\n017310331022000\r\n");
    f.close();
    const AdminRun r = admin({"gdt", "import", file, "--json"});
    EXPECT_EQ(r.exitCode, 1);
    // An impossible date stops the import with code 1 and a conversion error in the JSON.
    EXPECT_EQ(r.json(), (QJsonObject{{"error", "Invalid Date: 3103, 31022000"},
                                     {"class", "EGDTConversionException"}}));

    const AdminRun none = admin({"gdt", "import", m_home.path() + "/none.gdt", "--json"});
    EXPECT_EQ(none.exitCode, 1);
    // A missing input file is a read error, not a usage error.
    EXPECT_EQ(none.json().value("class").toString(), QStringLiteral("EFileRead"));
}

} // namespace
} // namespace lyr
