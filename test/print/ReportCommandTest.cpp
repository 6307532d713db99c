/*
 * Runs the lyr-admin report command as a separate process and checks its exit code, the JSON
 * object on the first line of its output and the PDF it writes. SetUp creates a SQLite database
 * with the tool's "db init". It adds one patient, two audiograms from 2023 and 2024 and a Fowler
 * exam, and stores a print setup of audiogram, high-frequency audiogram, audiogram plus an owner
 * name. The first test paints the same exam in process with writePrintSetupPdf and compares the
 * rasterised pages pixel for pixel. Exit code 0 means printed, 1 a refusal and 2 a wrong command
 * line.
 */
#include "PrintTestSupport.h"
#include "TestHome.h"
#include "platform/OleDate.h"
#include "platform/SettingsStore.h"
#include "print/ExamPrinters.h"
#include "print/PrintJob.h"
#include "print/PrintSetup.h"
#include "records/Database.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

struct AdminRun
{
    // Stays −1 when the process did not exit normally, as admin() sets it.
    int exitCode = -1;
    QByteArray out;
    // Only the first output line is parsed; a line that is not a JSON object gives an empty
    // object, so a missing key reads as 0 or empty.
    QJsonObject json() const { return QJsonDocument::fromJson(out.split('\n').value(0)).object(); }
};

double stamp(int year, int month, int day)
{
    // The given day at 09:15 as an OLE date, the time the report prints next to the date.
    return oledate::fromDateTime(QDateTime(QDate(year, month, day), QTime(9, 15)));
}

// A database with one patient, an older and a newer audiogram and a Fowler
// exam, and a stored print setup of three half pages.
class ReportCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        m_admin = test::toolPath("LYR_ADMIN");
        // Without the tool's path every test of this fixture is skipped rather than failed.
        if (m_admin.isEmpty())
            GTEST_SKIP() << "LYR_ADMIN is not set: lyr-admin was not built";
        // The database file lives in the TestHome's data folder, marked by the sqlite: prefix.
        m_location = QStringLiteral("sqlite:") + m_home.dataHome() + QStringLiteral("/r.sqlite");
        ASSERT_EQ(admin({"db", "init", "--db", m_location}).exitCode, 0);
        Database db(DatabaseConfig::fromLocation(m_location));
        Patient p(&db.registry());
        // The ID is −1 before insert(); afterwards p.ID is read as the new patient's id.
        p.ID = -1;
        p.LastName = QStringLiteral("Müller");
        p.FirstName = QStringLiteral("Jörg");
        p.SexMale = true;
        p.insert();
        m_patient = p.ID;
        const struct
        {
            double created;
            int level;
        } audiograms[] = {{stamp(2023, 1, 10), 30}, {stamp(2024, 6, 3), 50}};
        for (const auto &a : audiograms) {
            AudiogramExam e(&db.registry());
            e.PatientID = m_patient;
            e.Creation = a.created;
            e.Examiner = QStringLiteral("Weber");
            // Entries for ear 0 and ear 1 at frequency 1000, the second ear 10 above the first,
            // and the levels differ between the two exams.
            e.setData(test::audiogramBlock(
                {{0, 0, {1000, a.level, 1, 0}}, {1, 0, {1000, a.level + 10, 1, 0}}}));
            e.insert();
            // IDs are kept in insertion order, so first() is the 2023 exam and last() the 2024
            // one.
            m_audiograms << e.ID;
        }
        FowlerExam f(&db.registry());
        f.PatientID = m_patient;
        // The Fowler block is all zero apart from its first byte.
        QByteArray fowler(kFowlerBlockSize, '\0');
        fowler[0] = 1;
        f.setData(fowler);
        f.insert();

        PrintSetup setup;
        // Three halves make two pages, the second with an empty lower half, which is why the
        // report has 2 pages.
        for (int t : {ptAudiogram, ptHiAudiogram, ptAudiogram})
            setup.append(createPrinter(t));
        printSetupStore::save(SettingsStore::userStore(), setup);
        const QString owner = kRegistryRoot + QStringLiteral("\\OwnerInfo");
        // This owner name is what the report shows as "Praxis Süd".
        SettingsStore::userStore().setValue(
            owner, QStringLiteral("Name1"),
            RegistryValue::fromString(QStringLiteral("Praxis Süd")));
    }

    AdminRun admin(const QStringList &args)
    {
        QProcess p;
        p.start(m_admin, args);
        // Waits up to 120 seconds; a crash gives exit code −1 through the check below.
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput()};
    }
    QStringList report(const QString &out, const QStringList &more = {})
    {
        // The base report command for the fixture's patient; more appends options such as --exams
        // or --setup.
        return QStringList{"report", "--db", m_location, "--patient", QString::number(m_patient),
                           "--out",  out} +
               more;
    }

    test::TestHome m_home;
    QString m_admin;
    QString m_location;
    int m_patient = 0;
    QList<int> m_audiograms;
};

} // namespace

TEST_F(ReportCommand, PrintsTheNewestExamsWithTheStoredSetupPageForPage)
{
    const QString out = m_home.path() + QStringLiteral("/report.pdf");
    const AdminRun run = admin(report(out));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    // With no --exams the newest audiogram is printed: the 2024 date appears and the 2023 one does
    // not.
    EXPECT_EQ(run.json()[QStringLiteral("Pages")].toInt(), 2);
    EXPECT_EQ(test::pdfPageCount(out), 2);
    const QString text = test::pdfText(out);
    EXPECT_TRUE(text.contains(QStringLiteral("Name: Müller, Jörg")));
    EXPECT_TRUE(text.contains(QStringLiteral("3. Juni 2024 09:15")));
    EXPECT_FALSE(text.contains(QStringLiteral("10. Januar 2023")));
    EXPECT_TRUE(text.contains(QStringLiteral("Praxis Süd")));

    // The workstation's own painting of the same exams gives the same pages.
    Database db(DatabaseConfig::fromLocation(m_location));
    AudiogramExam newest(&db.registry());
    newest.ID = m_audiograms.last();
    newest.load();
    newest.getData();
    Patient patient(&db.registry());
    patient.ID = m_patient;
    patient.load();
    PrintSetup setup;
    printSetupStore::load(SettingsStore::userStore(), setup);
    PrintContext context;
    // Only exam type 1 answers, with the newest audiogram; every other type gets null.
    context.current = [&](int type) -> Exam * { return type == 1 ? &newest : nullptr; };
    context.site = printSetupStore::loadPrintSite(SettingsStore::userStore());
    // Each call hands out a fresh copy of the loaded patient.
    context.patientOf = [&](const Exam &) {
        auto copy = std::make_unique<Patient>();
        copy->assign(patient);
        return copy;
    };
    const QString own = m_home.path() + QStringLiteral("/own.pdf");
    // The in-process print uses the same stored setup and site and also gives 2 pages.
    ASSERT_EQ(writePrintSetupPdf(own, QStringLiteral("x"), setup, context), 2);
    for (int page : {1, 2}) {
        const QImage a = test::rasterPage(out, page, 150);
        const QImage b = test::rasterPage(own, page, 150);
        ASSERT_FALSE(a.isNull());
        // The pages drawn by the tool and in process must be equal at 150 dpi.
        EXPECT_EQ(a, b) << "page " << page;
    }
}

TEST_F(ReportCommand, ChosenExamsAndAGivenSetupFile)
{
    PrintSetup one;
    one.append(createPrinter(ptAudiogram));
    const QString setupFile = m_home.path() + QStringLiteral("/setup.bin");
    QFile file(setupFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds exactly what toBlob gives, the blob with its check value.
    file.write(printSetupStore::toBlob(one));
    file.close();

    const QString out = m_home.path() + QStringLiteral("/older.pdf");
    // --exams picks the older audiogram and --setup the one-printer file, so a single page prints
    // the 2023 date and the JSON lists that exam alone.
    const AdminRun run = admin(
        report(out, {"--exams", QString::number(m_audiograms.first()), "--setup", setupFile}));
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_EQ(run.json()[QStringLiteral("Pages")].toInt(), 1);
    EXPECT_EQ(run.json()[QStringLiteral("Exams")].toArray(), QJsonArray{m_audiograms.first()});
    EXPECT_TRUE(test::pdfText(out).contains(QStringLiteral("10. Januar 2023 09:15")));
}

TEST_F(ReportCommand, RefusesWhatItCannotPrint)
{
    const QString out = m_home.path() + QStringLiteral("/x.pdf");
    // Two exams of one type, an exam of another patient, no such patient.
    AdminRun run = admin(report(
        out, {"--exams", QStringLiteral("%1,%2").arg(m_audiograms[0]).arg(m_audiograms[1])}));
    // Two audiograms of the same type together are refused with exit code 1.
    EXPECT_EQ(run.exitCode, 1);
    run = admin(report(out, {"--exams", "999"}));
    EXPECT_EQ(run.exitCode, 1);
    // An exam id that is not in the database, and likewise an unknown patient id, give the class
    // ERecordNotFound.
    EXPECT_EQ(run.json()[QStringLiteral("class")].toString(), QStringLiteral("ERecordNotFound"));
    run = admin({"report", "--db", m_location, "--patient", "4711", "--out", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.json()[QStringLiteral("class")].toString(), QStringLiteral("ERecordNotFound"));

    // A setup of empty pages prints nothing and says so.
    printSetupStore::save(SettingsStore::userStore(), PrintSetup());
    // --stored prints with the stored setup, here one with no printers; the tool answers with
    // kPrintNothingSelected and writes no file.
    run = admin(report(out, {"--stored"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.json()[QStringLiteral("error")].toString(), kPrintNothingSelected);
    EXPECT_FALSE(QFile::exists(out));

    // A damaged setup file.
    const QString bad = m_home.path() + QStringLiteral("/bad.bin");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes do not form a valid blob, and the tool reports EPrintSetupDamaged.
    file.write(QByteArray::fromHex("0100000001ffff"));
    file.close();
    run = admin(report(out, {"--setup", bad}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.json()[QStringLiteral("class")].toString(), QStringLiteral("EPrintSetupDamaged"));

    // Wrong command lines.
    EXPECT_EQ(admin({"report", "--db", m_location, "--out", out}).exitCode, 2);
    EXPECT_EQ(admin(report(m_home.path() + QStringLiteral("/x.png"))).exitCode, 2);
    EXPECT_EQ(admin(report(out, {"--stored", "--setup", bad})).exitCode, 2);
    EXPECT_EQ(admin(report(out, {"--exams", "a,b"})).exitCode, 2);
}
