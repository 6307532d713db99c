// The hot reads go through the engines' own interfaces on Qt's connection.
// These tests hold that way to the Qt way: same values, same errors, the same
// transaction, and nothing left open on the connection.
#include "DbTestSupport.h"
#include "PostgresServer.h"
#include "TestHome.h"
#include "platform/OleDate.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/Patient.h"
#include "records/PdxAdapters.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

// Each test gets its own SQLite file under m_home or the emptied PostgreSQL test database; m_home
// is declared first, so it is built before SetUp uses it.
class DirectReadTest : public ::testing::TestWithParam<DatabaseEngine>
{
protected:
    void SetUp() override
    {
        // The path is kept because the log test opens the file with a connection of its own and
        // checks its -wal file.
        m_path = m_home.dataHome() + QStringLiteral("/direct.sqlite");
        m_location = test::emptyTestDatabase(GetParam(), m_path);
        if (m_location.isEmpty())
            LYR_WITHOUT_POSTGRES_SERVER();
    }

    std::unique_ptr<Database> open()
    {
        DatabaseConfig c = DatabaseConfig::fromLocation(m_location);
        // No lease is set here, unlike EngineTest::open.
        c.userName = QStringLiteral("anna");
        return std::make_unique<Database>(c);
    }

    // Builds a patient without inserting it; the remaining fields follow from the arguments, so
    // rows differ in sex, street and additional number.
    static std::unique_ptr<Patient> patient(Database &db, const QString &last, const QString &first,
                                            int birthDays, const QString &city = {})
    {
        auto p = std::make_unique<Patient>(&db.registry());
        p->ID = -1;
        p->LastName = last;
        p->FirstName = first;
        p->HasDateOfBirth = birthDays != 0;
        p->DateOfBirth = birthDays;
        // Sex comes from the parity of birthDays: 29000 gives male, 1 female.
        p->SexMale = birthDays % 2 == 0;
        p->City = city;
        p->Street = city.isEmpty() ? QString() : QStringLiteral("Hauptstraße 1");
        // First three letters of the last name plus birthDays, e.g. Müller with 29000 gives
        // Mül29000.
        p->AdditionalID = last.left(3) + QString::number(birthDays);
        return p;
    }

    // Every field as text, so two reads compare with one QStringList equality; 17 significant
    // digits round-trip a double, so any change to a stored date shows.
    static QStringList fields(const Patient &p)
    {
        return {QString::number(p.ID),
                p.LastName,
                p.FirstName,
                QString::number(p.SexMale),
                QString::number(p.HasDateOfBirth),
                QString::number(p.DateOfBirth, 'g', 17),
                p.Street,
                p.ZipCode,
                p.City,
                p.Insurance,
                p.AdditionalID,
                p.ExternalID};
    }

    static QStringList fields(const Exam &e)
    {
        return {QString::number(e.ID),
                QString::number(e.PatientID),
                QString::number(e.ExamType),
                QString::number(e.Creation, 'g', 17),
                QString::number(e.Modification, 'g', 17),
                e.Examiner};
    }

    // Everything the hot reads give, as text.
    static QStringList readAll(Database &db, const Patient &probe)
    {
        QStringList out;
        // A full list and one filtered on Mu and limited to 2, so both the read to the end and the
        // limited read are compared.
        for (const auto &p : db.patients().listByName(QString(), QString(), -1))
            out << fields(*p);
        for (const auto &p : db.patients().listByName(QStringLiteral("Mu"), QString(), 2))
            out << fields(*p);
        for (const auto &p : probe.findSimilar())
            out << fields(*p);
        // By the additional number, then by the names alone.
        Patient other(&db.registry());
        other.ID = -1;
        other.AdditionalID = probe.AdditionalID;
        for (const auto &p : other.findSimilar())
            out << fields(*p);
        // With the number cleared only the names remain; they differ from the stored Müller/Jürgen
        // in umlauts and case, so both paths must match names alike.
        other.AdditionalID.clear();
        other.LastName = QStringLiteral("Muller");
        other.FirstName = QStringLiteral("JÜRGEN");
        for (const auto &p : other.findSimilar())
            out << fields(*p);
        for (const auto &e : probe.listExams()) {
            out << fields(*e);
            // Each listed exam is loaded again by ID through its type's class, comparing the
            // list's header with the full load; audiogram blocks are added as hex so their bytes
            // are compared too.
            auto loaded = createExam(e->ExamType, &db.registry());
            loaded->ID = e->ID;
            loaded->load();
            out << fields(*loaded);
            if (auto *a = dynamic_cast<AudiogramExam *>(loaded.get()))
                out << QString::fromLatin1(a->getData().toHex());
        }
        // The single-row read by ID.
        Patient byId(&db.registry());
        byId.ID = probe.ID;
        byId.load();
        out << fields(byId);
        return out;
    }

    test::TestHome m_home;
    QString m_location;
    QString m_path;
};

TEST_P(DirectReadTest, GivesExactlyWhatTheQtDriverGives)
{
    auto db = open();
    // Without a native handle both passes would go through Qt and the comparison would prove
    // nothing.
    ASSERT_TRUE(db->hasDirectReads()) << "the driver gave no connection handle";
    // Umlauts, ß, Polish letters and mixed case check that text comes back identical from both
    // paths.
    auto mueller = patient(*db, QStringLiteral("Müller"), QStringLiteral("Jürgen"), 29000,
                           QStringLiteral("Köln"));
    mueller->ZipCode = QStringLiteral("50667");
    mueller->Insurance = QStringLiteral("AOK Rheinland/Hamburg");
    mueller->ExternalID = QStringLiteral("ext-ß-1");
    mueller->insert();
    // One patient has no date of birth, one a birthDays of 1 and one a negative value, so all date
    // cases are read.
    patient(*db, QStringLiteral("MULLER"), QStringLiteral("Jurgen"), 0)->insert();
    patient(*db, QStringLiteral("Muße"), QString(), 1)->insert();
    patient(*db, QStringLiteral("Ölberg"), QStringLiteral("Zoë"), -5000, QStringLiteral("Łódź"))
        ->insert();
    // The last millisecond of a leap day gives Creation a double with many significant digits.
    const double created =
        oledate::fromDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
    // Two audiograms and a Fowler exam; only the audiograms get a data block.
    for (int type : {etAudiogram, etFowler, etAudiogram}) {
        std::unique_ptr<Exam> e = createExam(type, &db->registry());
        e->PatientID = mueller->ID;
        e->Creation = created;
        e->Modification = created + 0.5;
        e->Examiner = QStringLiteral("Dr. Ölschläger");
        if (auto *a = dynamic_cast<AudiogramExam *>(e.get())) {
            QByteArray block(kAudiogramBlockSize, '\0');
            // Bytes filled from the index and the type, so every position of the block is
            // compared, not just zeros.
            for (int i = 0; i < block.size(); ++i)
                block[i] = char(i * 7 + type);
            a->setData(block);
        }
        e->insert();
    }
    // A header the Qt driver reads as null times and no examiner.
    db->run(QStringLiteral("INSERT INTO \"Exam\" (\"PATIENT ID\", \"EXAM TYPE\") VALUES (?, 2)"),
            {mueller->ID})
        .finish();

    // The same reads on the same connection and data, first with direct reads off, then on.
    db->setDirectReads(false);
    const QStringList throughQt = readAll(*db, *mueller);
    db->setDirectReads(true);
    const QStringList direct = readAll(*db, *mueller);
    EXPECT_EQ(direct, throughQt);
    // More than 60 strings rules out both paths agreeing because both returned little or nothing.
    EXPECT_GT(direct.size(), 60);
    EXPECT_TRUE(direct.contains(QStringLiteral("Łódź")));
    EXPECT_TRUE(direct.contains(QStringLiteral("ext-ß-1")));
}

TEST_P(DirectReadTest, AFailingStatementRaisesTheDatabaseErrorOfTheQtWay)
{
    auto db = open();
    const QString sql = QStringLiteral("SELECT \"NOTHING\" FROM \"NO SUCH TABLE\" WHERE 1 = ?");
    // Returns the message of the EDatabaseError each path throws; a normal return is recorded as a
    // failure.
    auto messageOf = [&](bool direct) {
        db->setDirectReads(direct);
        try {
            db->select(sql, {1}, [](const RowReader &) { return true; });
        } catch (const EDatabaseError &e) {
            return e.message();
        }
        ADD_FAILURE() << "no error";
        return QString();
    };
    const QString throughQt = messageOf(false);
    const QString direct = messageOf(true);
    // Both paths must wrap the engine's message the same way, starting with this prefix.
    ASSERT_TRUE(direct.startsWith(QStringLiteral("Datenbankfehler: "))) << direct.toStdString();
    if (GetParam() == DatabaseEngine::SQLite) {
        EXPECT_EQ(direct, throughQt);
    } else {
        // The server quotes the statement as it was sent (Qt sends "PREPARE
        // ..."), so only the message itself and its SQL state are the same.
        EXPECT_EQ(direct.section(QLatin1Char('\n'), 0, 0),
                  throughQt.section(QLatin1Char('\n'), 0, 0));
        // Both messages must end with the same SQL state in parentheses.
        EXPECT_TRUE(direct.endsWith(QStringLiteral("(42P01)"))) << direct.toStdString();
        EXPECT_TRUE(throughQt.endsWith(QStringLiteral("(42P01)"))) << throughQt.toStdString();
    }
    // The connection goes on reading.
    patient(*db, QStringLiteral("Weiter"), QString(), 0)->insert();
    // Only the patient just inserted: the failed statement left nothing that hides rows or blocks
    // the read.
    EXPECT_EQ(db->patients().listByName(QString(), QString(), -1).size(), 1u);
}

TEST_P(DirectReadTest, AReadInsideATransactionSeesItsOwnWritesAndARollbackUndoesThem)
{
    auto db = open();
    auto kept = patient(*db, QStringLiteral("Behalten"), QString(), 0);
    // Inside the transaction the reads must see the uncommitted insert, for the patient list and
    // the exam list alike.
    db->transaction([&] {
        kept->insert();
        auto listed = db->patients().listByName(QStringLiteral("Beh"), QString(), 5);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]->ID, kept->ID);
        auto e = createExam(etFowler, &db->registry());
        e->PatientID = kept->ID;
        e->insert();
        EXPECT_EQ(kept->listExams().size(), 1u);
    });
    auto dropped = patient(*db, QStringLiteral("Verworfen"), QString(), 0);
    // The throw makes transaction roll back and rethrow; the read before it must still have found
    // the row.
    EXPECT_THROW(db->transaction([&] {
        dropped->insert();
        ASSERT_EQ(dropped->findSimilar().size(), 1u);
        throw EDatabaseError(QStringLiteral("abgebrochen"));
    }),
                 EDatabaseError);
    // After the rollback only the committed patient remains, and its exam from the first
    // transaction is still there.
    auto all = db->patients().listByName(QString(), QString(), -1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->LastName, QStringLiteral("Behalten"));
    EXPECT_EQ(kept->listExams().size(), 1u);
}

TEST_P(DirectReadTest, AConnectionOpenedAnewStillReads)
{
    auto db = open();
    auto p = patient(*db, QStringLiteral("Neu"), QStringLiteral("Öffnung"), 30000);
    p->insert();
    ASSERT_EQ(p->findSimilar().size(), 1u);
    {
        // The Qt connection under the Database is closed and reopened behind its back, so any
        // native handle taken earlier is gone; the reads afterwards must work on the new
        // connection.
        QSqlDatabase conn = QSqlDatabase::database(db->connectionName(), false);
        conn.close();
        ASSERT_TRUE(conn.open()) << conn.lastError().text().toStdString();
        // On PostgreSQL the new connection gets a different date output setting before the reads
        // run again.
        if (GetParam() == DatabaseEngine::PostgreSQL)
            QSqlQuery(conn).exec(QStringLiteral("SET datestyle = 'ISO, YMD'"));
    }
    auto similar = p->findSimilar();
    ASSERT_EQ(similar.size(), 1u);
    EXPECT_EQ(similar[0]->FirstName, QStringLiteral("Öffnung"));
    EXPECT_EQ(db->patients().listByName(QStringLiteral("N"), QString(), 3).size(), 1u);

    // And a database opened again after closing.
    db.reset();
    db = open();
    auto again = db->patients().listByName(QString(), QString(), -1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->LastName, QStringLiteral("Neu"));
}

// The write-ahead log is SQLite's: these run on SQLite only.
class DirectReadLogTest : public DirectReadTest
{
};

// The reads hold no read transaction afterwards, so another connection
// checkpoints the whole log, and closing releases the file.
TEST_P(DirectReadLogTest, ReadsLeaveTheLogFreeForCheckpointsAndTheFileClosable)
{
    auto db = open();
    std::vector<std::unique_ptr<Patient>> stored;
    // Thirty patients, so the rounds cycle through different rows.
    for (int i = 0; i < 30; ++i) {
        stored.push_back(patient(*db, QStringLiteral("Log%1").arg(i), QString(), 100 + i));
        stored.back()->insert();
    }
    // Fifty rounds of every kind of read; any read left open would pin the log for the checkpoint
    // below.
    for (int round = 0; round < 50; ++round) {
        // Lists read to the end, to a limit, and single rows cut short.
        db->patients().listByName(QStringLiteral("Log"), QString(), 5);
        db->patients().listByName(QString(), QString(), -1);
        stored[size_t(round % 30)]->findSimilar();
        Patient byId(&db->registry());
        byId.ID = stored[size_t(round % 30)]->ID;
        byId.load();
    }
    {
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct-other"));
        other.setDatabaseName(m_path);
        // A busy timeout of 0 makes the insert and the checkpoint report a lock at once instead of
        // waiting for it.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        // The write adds frames to the log, giving the checkpoint something to move.
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"LYR SCHEMA VERSION\" (\"PART\", "
                                          "\"VERSION\") VALUES ('direct test', 1)")))
            << q.lastError().text().toStdString();
        // The checkpoint returns one row, the busy flag first and the log's frame count next; both
        // are 0 when no reader held the log.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << "a reader blocked the checkpoint";
        EXPECT_EQ(q.value(1).toInt(), 0) << "log not emptied";
        q.finish();
        // Releasing the query and the handle before removeDatabase keeps Qt from warning that the
        // connection is in use.
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("direct-other"));
    // The last connection to close removes the log; a statement still
    // prepared would keep the file open.
    db.reset();
    EXPECT_FALSE(QFileInfo::exists(m_path + QStringLiteral("-wal")));
}

INSTANTIATE_TEST_SUITE_P(Engines, DirectReadTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         [](const auto &info) {
                             // The same names as engineName gives.
                             return info.param == DatabaseEngine::SQLite ? "SQLite" : "PostgreSQL";
                         });
// Instantiated for SQLite only.
INSTANTIATE_TEST_SUITE_P(Engines, DirectReadLogTest, ::testing::Values(DatabaseEngine::SQLite),
                         [](const auto &) { return "SQLite"; });

} // namespace
