#include "records/Database.h"

#include "DbTestSupport.h"
#include "EventWait.h"
#include "PostgresServer.h"
#include "TestHome.h"
#include "platform/OleDate.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/ExamList.h"
#include "records/NameKey.h"
#include "records/Patient.h"
#include "records/PdxAdapters.h"
#include "records/RecordLocks.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <gtest/gtest.h>

using namespace lyr;

namespace {

const QString kAnna = QStringLiteral("anna");
const QString kJoerg = QStringLiteral("Jörg Müller");

class DatabaseTest : public test::EngineTest
{
protected:
    QStringList names(const std::vector<std::unique_ptr<Patient>> &list)
    {
        QStringList out;
        for (const auto &p : list)
            out << (p->FirstName.isEmpty() ? p->LastName
                                           : p->LastName + QLatin1Char(',') + p->FirstName);
        return out;
    }
};

} // namespace

TEST_P(DatabaseTest, SchemaHasTheStoredFieldsAndIndexesAndPassesItsCheck)
{
    auto db = open();
    EXPECT_EQ(db->check(), QStringList());
    QSqlQuery &q = db->run(QStringLiteral("SELECT * FROM \"Exam\" WHERE 1 = 0"));
    const QSqlRecord rec = q.record();
    q.finish();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    EXPECT_EQ(fields, (QStringList{"EXAM ID", "PATIENT ID", "EXAM TYPE", "EXAM CREATION",
                                   "EXAM MODIFICATION", "EXAM EXAMINER", "EXAM RECORD"}));
}

TEST_P(DatabaseTest, PatientFieldsAreStoredVerbatim)
{
    auto db = open();
    Patient p(&db->registry());
    p.ID = -1;
    p.LastName = QStringLiteral("O'Brien; \"Drop\" ÄÖÜ");
    p.FirstName = QStringLiteral("Zoë ' ; --");
    p.SexMale = true;
    p.HasDateOfBirth = true;
    p.DateOfBirth = oledate::fromDate(QDate(1950, 1, 1));
    p.Street = QStringLiteral("Hauptstraße 5; \\x");
    p.ZipCode = QStringLiteral("01234");
    p.City = QStringLiteral("Köln");
    p.Insurance = QStringLiteral("AOK \"Plus\"");
    p.AdditionalID = QStringLiteral("A123'456");
    p.ExternalID = QStringLiteral("ext;1");
    p.insert();
    EXPECT_GT(p.ID, 0);

    Patient back(&db->registry());
    back.ID = p.ID;
    back.load();
    EXPECT_EQ(back.LastName, p.LastName);
    EXPECT_EQ(back.FirstName, p.FirstName);
    EXPECT_TRUE(back.SexMale);
    EXPECT_TRUE(back.HasDateOfBirth);
    EXPECT_EQ(back.DateOfBirth, p.DateOfBirth);
    EXPECT_EQ(back.Street, p.Street);
    EXPECT_EQ(back.ZipCode, p.ZipCode);
    EXPECT_EQ(back.City, p.City);
    EXPECT_EQ(back.Insurance, p.Insurance);
    EXPECT_EQ(back.AdditionalID, p.AdditionalID);
    EXPECT_EQ(back.ExternalID, p.ExternalID);
    EXPECT_EQ(db->patients().recordCount(), 1);

    Patient missing(&db->registry());
    missing.ID = 999;
    missing.LastName = QStringLiteral("unverändert");
    missing.load();
    EXPECT_EQ(missing.LastName, QStringLiteral("unverändert"));
}

TEST_P(DatabaseTest, TextIsCutToTheStoredSizes)
{
    auto db = open();
    Patient p(&db->registry());
    p.ID = -1;
    p.LastName = QString(40, QChar(u'Ä'));
    p.FirstName = QString(29, QLatin1Char('b'));
    p.ZipCode = QStringLiteral("1234567");
    p.City = QString(30, QLatin1Char('c'));
    p.Insurance = QString(29, QLatin1Char('i'));
    p.insert();
    Patient back(&db->registry());
    back.ID = p.ID;
    back.load();
    EXPECT_EQ(back.LastName, QString(30, QChar(u'Ä')));
    EXPECT_EQ(back.FirstName.size(), 20);
    EXPECT_EQ(back.ZipCode, QStringLiteral("12345"));
    EXPECT_EQ(back.City.size(), 24);
    EXPECT_EQ(back.Insurance.size(), 28);

    AudiogramExam e(&db->registry());
    e.PatientID = p.ID;
    e.Examiner = QString(35, QLatin1Char('e'));
    e.insert();
    AudiogramExam eb(&db->registry());
    eb.ID = e.ID;
    eb.load();
    EXPECT_EQ(eb.Examiner.size(), 30);
}

TEST_P(DatabaseTest, UpdateKeepsStoredValuesWhereTheNewValueIsEmpty)
{
    auto db = open();
    Patient p(&db->registry());
    p.ID = -1;
    p.LastName = QStringLiteral("Schmidt");
    p.FirstName = QStringLiteral("Eva");
    p.Street = QStringLiteral("Alte Straße 1");
    p.City = QStringLiteral("Ulm");
    p.HasDateOfBirth = true;
    p.DateOfBirth = 20000;
    p.SexMale = true;
    p.insert();

    p.Street.clear();
    p.FirstName.clear();
    p.HasDateOfBirth = false;
    p.City = QStringLiteral("Neu-Ulm");
    p.LastName = QStringLiteral("Schmidt-Meier");
    p.SexMale = false;
    p.update();

    Patient back(&db->registry());
    back.ID = p.ID;
    back.load();
    EXPECT_EQ(back.Street, QStringLiteral("Alte Straße 1"));
    EXPECT_EQ(back.FirstName, QStringLiteral("Eva"));
    EXPECT_TRUE(back.HasDateOfBirth);
    EXPECT_EQ(back.DateOfBirth, 20000);
    EXPECT_EQ(back.City, QStringLiteral("Neu-Ulm"));
    EXPECT_EQ(back.LastName, QStringLiteral("Schmidt-Meier"));
    EXPECT_FALSE(back.SexMale);
    // The name key follows the stored names.
    EXPECT_EQ(names(back.listByName(QStringLiteral("schmidt-"), QString(), 5)),
              QStringList{QStringLiteral("Schmidt-Meier,Eva")});

    // No such patient: nothing is written, and the caller hears of it.
    Patient ghost(&db->registry());
    ghost.ID = 4711;
    ghost.LastName = QStringLiteral("Niemand");
    EXPECT_THROW(ghost.update(), ERecordDeleted);
    EXPECT_EQ(db->patients().recordCount(), 1);
}

TEST_P(DatabaseTest, DeletingAPatientDeletesItsExams)
{
    auto db = open();
    auto p = test::storePatient(*db, QStringLiteral("Weg"));
    auto other = test::storePatient(*db, QStringLiteral("Bleibt"));
    for (int i = 0; i < 3; ++i)
        test::storeAudiogram(*db, p->ID);
    test::storeAudiogram(*db, other->ID);
    EXPECT_EQ(db->examAdapter(etAudiogram)->recordCount(), 4);
    p->deleteRecord();
    EXPECT_EQ(db->examAdapter(etAudiogram)->recordCount(), 1);
    EXPECT_EQ(db->patients().recordCount(), 1);
    EXPECT_TRUE(p->listExams().empty());
    EXPECT_EQ(other->listExams().size(), 1u);
}

TEST_P(DatabaseTest, ListByNameStartsAtTheNearestKeyInTelephoneBookOrder)
{
    auto db = open();
    // The order a German practice expects: umlauts count as their vowel, ß as
    // ss, other accents and case are ignored; equal keys follow their
    // case-folded spelling, then the order of storing.
    const QStringList ordered = {
        "Arger",        "Ärger",  "Eder",    "Éder",   "Mu",          "Mueller",
        "Muller",       "Müller", "MÜLLER",  "müller", "Müller,Anna", "Muller,Bernd",
        "müller,bernd", "Mz",     "Naumann", "Ore",    "Øre",         "Orf",
        "Özdemir",      "Ozean",  "Strasse", "Straße", "Strassen",    "Zorn"};
    QStringList storing = ordered;
    std::reverse(storing.begin(), storing.end());
    // Names with equal folded spelling are stored in their listed order.
    for (const QString &n :
         {QStringLiteral("Müller"), QStringLiteral("MÜLLER"), QStringLiteral("müller")}) {
        storing.removeOne(n);
        storing << n;
    }
    for (const QString &n : storing) {
        const QStringList parts = n.split(QLatin1Char(','));
        test::storePatient(*db, parts.value(0), parts.value(1));
    }

    Patient any(&db->registry());
    EXPECT_EQ(names(any.listByName(QString(), QString(), -1)), ordered);
    // "Mü" positions at "mu": Mueller sorts after Mu and before Müller.
    EXPECT_EQ(names(any.listByName(QStringLiteral("Mü"), QString(), 20)), ordered.mid(4, 20));
    EXPECT_EQ(names(any.listByName(QStringLiteral("Mü"), QString(), 3)),
              (QStringList{"Mu", "Mueller", "Muller"}));
    EXPECT_EQ(names(any.listByName(QStringLiteral("mül"), QString(), 2)),
              (QStringList{"Muller", "Müller"}));
    EXPECT_EQ(names(any.listByName(QStringLiteral("MÜLLER"), QStringLiteral("B"), -1)),
              ordered.mid(ordered.indexOf("Muller,Bernd")));
    EXPECT_EQ(names(any.listByName(QStringLiteral("Ä"), QString(), 2)),
              (QStringList{"Arger", "Ärger"}));
    EXPECT_EQ(names(any.listByName(QStringLiteral("Ø"), QString(), 2)),
              (QStringList{"Ore", "Øre"}));
    EXPECT_EQ(names(any.listByName(QStringLiteral("Straß"), QString(), 1)), QStringList{"Strasse"});
    EXPECT_EQ(names(any.listByName(QStringLiteral("\u0178"), QString(), 20)), // Ÿ counts as y
              QStringList{"Zorn"});
    EXPECT_TRUE(any.listByName(QStringLiteral("zzzz"), QString(), 20).empty());
}

TEST_P(DatabaseTest, NameKeysOfAnOlderDatabaseAreComputedAnewOnOpening)
{
    {
        auto db = open();
        for (const char *n : {"Zorn", "Müller", "Ärger", "Mz", "Muller", "Arger"})
            test::storePatient(*db, QString::fromUtf8(n));
        // The key table as the first release wrote it: one case-folded key
        // per name, in code-point order ("müller" after "mz", "ärger" after
        // "zorn"), and no version.
        db->transaction([&] {
            // Definitions are not prepared statements.
            QSqlQuery ddl(QSqlDatabase::database(db->connectionName(), false));
            for (const char *sql :
                 {"DROP TABLE \"LYR PATIENT NAME KEY\"",
                  "CREATE TABLE \"LYR PATIENT NAME KEY\" (\"PATIENT ID\" integer PRIMARY KEY, "
                  "\"LAST NAME KEY\" text NOT NULL, \"FIRST NAME KEY\" text NOT NULL)",
                  "CREATE INDEX \"LYR PATIENT NAME KEY INDEX\" ON \"LYR PATIENT NAME KEY\" "
                  "(\"LAST NAME KEY\", \"FIRST NAME KEY\", \"PATIENT ID\")"})
                ASSERT_TRUE(ddl.exec(QString::fromUtf8(sql)))
                    << ddl.lastError().text().toStdString();
            QSqlQuery &q = db->run(QStringLiteral("SELECT \"PATIENT ID\", \"PATIENT LAST NAME\" "
                                                  "FROM \"PATIENT\""));
            QList<QPair<int, QString>> rows;
            while (q.next())
                rows << qMakePair(q.value(0).toInt(), q.value(1).toString());
            q.finish();
            for (const auto &[id, last] : rows)
                db->run(QStringLiteral("INSERT INTO \"LYR PATIENT NAME KEY\" VALUES (?, ?, ?)"),
                        {id, last.toCaseFolded(), QStringLiteral("")})
                    .finish();
            db->run(QStringLiteral("DELETE FROM \"LYR SCHEMA VERSION\"")).finish();
        });
    }
    auto db = open();
    Patient any(&db->registry());
    EXPECT_EQ(names(any.listByName(QString(), QString(), -1)),
              (QStringList{"Arger", "Ärger", "Muller", "Müller", "Mz", "Zorn"}));
    EXPECT_EQ(names(any.listByName(QStringLiteral("Mü"), QString(), 1)), QStringList{"Muller"});
    EXPECT_EQ(db->check(), QStringList());

    // A key that does not match its names is found by the check and mended.
    db->run(QStringLiteral("UPDATE \"LYR PATIENT NAME KEY\" SET \"LAST NAME KEY\" = ? WHERE "
                           "\"LAST NAME KEY\" = ?"),
            {QStringLiteral("zzz"), QStringLiteral("arger")})
        .finish();
    EXPECT_EQ(db->check(),
              QStringList{QStringLiteral("2 Probanden haben einen veralteten Namensschlüssel.")});
    db->rebuildNameKeys();
    EXPECT_EQ(db->check(), QStringList());

    // Keys of a newer program are left alone: this one would write them by
    // other rules.
    db->run(QStringLiteral("UPDATE \"LYR SCHEMA VERSION\" SET \"VERSION\" = ? WHERE \"PART\" = "
                           "'PATIENT NAME KEY'"),
            {99})
        .finish();
    try {
        open(QStringLiteral("zweiter"));
        ADD_FAILURE() << "a database with newer name keys was opened";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("neueren Programmversion (Version 99)")))
            << e.message().toStdString();
    }
    db->run(QStringLiteral("UPDATE \"LYR SCHEMA VERSION\" SET \"VERSION\" = ? WHERE \"PART\" = "
                           "'PATIENT NAME KEY'"),
            {NameKey::kVersion})
        .finish();
}

// A patient written without its name key (by another program, while the
// workstation runs) is in the lists all the same: the next list notices it
// and gives it its key.
TEST_P(DatabaseTest, APatientStoredWithoutItsKeyIsListedAllTheSame)
{
    auto db = open();
    test::storePatient(*db, QStringLiteral("Zorn"));
    auto other = open(kJoerg);
    other
        ->run(QStringLiteral("INSERT INTO \"PATIENT\" (\"PATIENT LAST NAME\", \"PATIENT FIRST "
                             "NAME\") VALUES (?, ?)"),
              {QStringLiteral("Ärger"), QStringLiteral("Anna")})
        .finish();

    Patient any(&db->registry());
    EXPECT_EQ(names(any.listByName(QString(), QString(), -1)), (QStringList{"Ärger,Anna", "Zorn"}));
    EXPECT_EQ(db->check(), QStringList());
    other
        ->run(QStringLiteral("INSERT INTO \"PATIENT\" (\"PATIENT LAST NAME\") VALUES (?)"),
              {QStringLiteral("Arger")})
        .finish();
    Patient probe(&db->registry());
    probe.ID = -1;
    probe.LastName = QStringLiteral("ärger");
    EXPECT_EQ(names(probe.findSimilar()), (QStringList{"Arger", "Ärger,Anna"}));
    EXPECT_EQ(names(any.listByName(QStringLiteral("A"), QString(), 1)), QStringList{"Arger"});
    // A reader, which writes no key, lists it as well.
    other
        ->run(QStringLiteral("INSERT INTO \"PATIENT\" (\"PATIENT LAST NAME\") VALUES (?)"),
              {QStringLiteral("Mitte")})
        .finish();
    Database reader(DatabaseConfig::fromLocation(m_location), Database::Mode::ReadOnly);
    EXPECT_EQ(names(reader.patients().listByName(QStringLiteral("M"), QString(), -1)),
              (QStringList{"Mitte", "Zorn"}));
}

TEST_P(DatabaseTest, FindSimilarFindsNamesakesThatMayBeTheSamePerson)
{
    auto db = open();
    Patient probe(&db->registry());
    probe.ID = -1;
    probe.LastName = QStringLiteral("Meier");
    EXPECT_TRUE(probe.findSimilar().empty()); // empty table

    const int born1950 = int(oledate::fromDate(QDate(1950, 1, 1)));
    const int born1960 = int(oledate::fromDate(QDate(1960, 2, 2)));
    auto hans50 =
        test::storePatient(*db, QStringLiteral("meier"), QStringLiteral("Hans"), born1950);
    auto eva = test::storePatient(*db, QStringLiteral("Meier"), QStringLiteral("Eva"));
    auto hans60 =
        test::storePatient(*db, QStringLiteral("Meier"), QStringLiteral("Hans"), born1960);
    test::storePatient(*db, QStringLiteral("Meierhof"), QStringLiteral("Hans"), born1950);
    auto mueller = test::storePatient(*db, QStringLiteral("MÜLLER"), QStringLiteral("Jörg"));

    probe.HasDateOfBirth = true;
    probe.DateOfBirth = born1950;
    auto found = probe.findSimilar();
    QList<int> ids;
    for (const auto &p : found)
        ids << p->ID;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{hans50->ID, eva->ID}));

    probe.FirstName = QStringLiteral("HANS");
    found = probe.findSimilar();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->ID, hans50->ID);

    Patient umlaut(&db->registry());
    umlaut.ID = -1;
    umlaut.LastName = QStringLiteral("müller");
    umlaut.FirstName = QStringLiteral("jörg");
    found = umlaut.findSimilar();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->ID, mueller->ID);

    // A duplicate check: typed without the umlaut the name still finds the
    // stored one, and both spellings are offered. "Mueller" is another name.
    auto muller = test::storePatient(*db, QStringLiteral("Muller"), QStringLiteral("Jorg"));
    test::storePatient(*db, QStringLiteral("Mueller"), QStringLiteral("Jörg"));
    Patient plain(&db->registry());
    plain.ID = -1;
    plain.LastName = QStringLiteral("Muller");
    plain.FirstName = QStringLiteral("Jörg");
    found = plain.findSimilar();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->ID, muller->ID); // "muller" before "müller"
    EXPECT_EQ(found[1]->ID, mueller->ID);

    // An insurance number finds only its patient, namesakes or not.
    hans60->AdditionalID = QStringLiteral("K-0815");
    hans60->update();
    Patient byInsurance(&db->registry());
    byInsurance.ID = -1;
    byInsurance.LastName = QStringLiteral("Meier");
    byInsurance.AdditionalID = QStringLiteral("K-0815");
    found = byInsurance.findSimilar();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->ID, hans60->ID);

    // A stored patient finds itself first.
    Patient self(&db->registry());
    self.ID = eva->ID;
    self.LastName = QStringLiteral("Anders");
    found = self.findSimilar();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->FirstName, QStringLiteral("Eva"));

    Patient nobody(&db->registry());
    nobody.ID = -1;
    nobody.LastName = QStringLiteral("Niemand");
    EXPECT_TRUE(nobody.findSimilar().empty());
}

TEST_P(DatabaseTest, ListExamsGivesHeadersInOrderOfExamType)
{
    auto db = open();
    auto p = test::storePatient(*db, QStringLiteral("Liste"));
    const double created = oledate::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15)));
    const int types[] = {11, 1, 6, 2, 1, 5};
    QList<int> ids;
    for (int type : types) {
        std::unique_ptr<Exam> e = createExam(type, &db->registry());
        e->PatientID = p->ID;
        e->Creation = created;
        e->Modification = created + 1;
        e->Examiner = QStringLiteral("Dr. Ölschläger");
        e->insert();
        ids << e->ID;
    }
    auto exams = p->listExams();
    QList<int> gotTypes;
    for (const auto &e : exams) {
        gotTypes << e->ExamType;
        EXPECT_EQ(e->PatientID, p->ID);
        EXPECT_DOUBLE_EQ(e->Creation, created);
        EXPECT_DOUBLE_EQ(e->Modification, created + 1);
        EXPECT_EQ(e->Examiner, QStringLiteral("Dr. Ölschläger"));
        EXPECT_FALSE(e->Modified);
    }
    EXPECT_EQ(gotTypes, (QList<int>{1, 1, 2, 5, 6, 11}));
    EXPECT_EQ(exams[0]->ID, ids[1]);
    EXPECT_EQ(exams[1]->ID, ids[4]);

    // A stored type without a class names the exam that stops the listing.
    db->run(QStringLiteral("INSERT INTO \"Exam\" (\"PATIENT ID\", \"EXAM TYPE\") VALUES (?, 3)"),
            {p->ID})
        .finish();
    try {
        p->listExams();
        ADD_FAILURE();
    } catch (const EUnsupportedExamType &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Nicht unterstützter Untersuchungstyp")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Typ 3"))) << e.what();
    }
}

TEST_P(DatabaseTest, EveryStoredRecordTypeComesBackByteForByte)
{
    auto db = open();
    auto p = test::storePatient(*db, QStringLiteral("Rund"));
    QRandomGenerator gen(42);
    auto randomBlock = [&](int size) {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char(gen.bounded(256));
        return b;
    };

    AudiogramExam a(&db->registry());
    a.PatientID = p->ID;
    const QByteArray audiogramBlock = randomBlock(kAudiogramBlockSize);
    a.setData(audiogramBlock);
    a.insert();
    FowlerExam f(&db->registry());
    f.PatientID = p->ID;
    const QByteArray fowlerBlock = randomBlock(kFowlerBlockSize);
    f.setData(fowlerBlock);
    f.insert();
    FixedBekesyExam b(&db->registry());
    b.PatientID = p->ID;
    FixedBekesyRecord bekesy;
    bekesy.Count = 6;
    for (int d = 0; d < 6; ++d) {
        bekesy.Diagrams[size_t(d)].Frequency = 250 << d;
        for (int r = 0; r < 4; ++r)
            for (int i = 0; i < d * 10 + r; ++i)
                bekesy.Diagrams[size_t(d)].Rows[size_t(r)].push_back(
                    {i * 100, int32_t(gen.bounded(120))});
    }
    b.setData(bekesy);
    b.insert();
    GoettingenExam s(&db->registry());
    s.PatientID = p->ID;
    QByteArray speechBlock = speech::emptyBlock();
    for (int k = 0; k < 40; ++k) {
        speech::ResultRecord r;
        r.type = uint8_t(20 + gen.bounded(29));
        r.score = int32_t(gen.bounded(101));
        r.signalLevel = int32_t(gen.bounded(100));
        r.items[size_t(gen.bounded(32))] = uint8_t(gen.bounded(256));
        speech::writeRecord(
            speechBlock,
            speech::recordOffset(int(gen.bounded(2)), int(gen.bounded(3)), int(gen.bounded(18)), 0),
            r);
    }
    s.setData(speechBlock);
    s.insert();
    AdaptiveExam ad(&db->registry());
    ad.PatientID = p->ID;
    ad.track(3).RecordLimit = 150;
    ad.track(3).ProgressTarget = 100;
    ad.track(3).NoiseLevel = 65;
    for (int i = 0; i < 20; ++i)
        ad.track(3).addLevel(60 + i % 7);
    ad.insert();

    // A second workstation reads them: header with Load, results lazily.
    auto other = open(kJoerg);
    AudiogramExam a2(&other->registry());
    a2.ID = a.ID;
    a2.load();
    EXPECT_EQ(a2.getData(), audiogramBlock);
    FowlerExam f2(&other->registry());
    f2.ID = f.ID;
    EXPECT_EQ(f2.getData(), fowlerBlock);
    FixedBekesyExam b2(&other->registry());
    b2.ID = b.ID;
    EXPECT_EQ(b2.getData(), bekesy);
    GoettingenExam s2(&other->registry());
    s2.ID = s.ID;
    EXPECT_EQ(examrecord::writeSpeech(s2.getData()), examrecord::writeSpeech(speechBlock));
    AdaptiveExam ad2(&other->registry());
    ad2.ID = ad.ID;
    other->examAdapter(etAdaptive)->loadRecord(ad2);
    EXPECT_EQ(ad2.track(3).Levels, ad.track(3).Levels);
    EXPECT_DOUBLE_EQ(ad2.track(3).Threshold, ad.track(3).Threshold);
    EXPECT_DOUBLE_EQ(ad2.track(3).Threshold, ad.track(3).computeThreshold());
    EXPECT_EQ(test::storedRecord(*db, ad.ID), examrecord::writeAdaptive(ad.toRecord()));
    EXPECT_EQ(test::storedRecord(*db, a.ID), audiogramBlock);

    // Rewriting with a shorter record leaves exactly the new bytes.
    FixedBekesyRecord smaller;
    smaller.Count = 1;
    smaller.Diagrams[0].Frequency = 1000;
    b2.setData(smaller);
    b2.update();
    EXPECT_EQ(test::storedRecord(*db, b.ID), examrecord::writeFixedBekesy(smaller));
}

TEST_P(DatabaseTest, ADamagedRecordIsReportedAndLeftAsStored)
{
    auto db = open();
    auto p = test::storePatient(*db, QStringLiteral("Kaputt"));
    FreiburgExam s(&db->registry());
    s.PatientID = p->ID;
    s.insert();
    QByteArray damaged = test::storedRecord(*db, s.ID);
    damaged[0] = 0x7F; // wrong magic
    db->run(QStringLiteral("UPDATE \"Exam\" SET \"EXAM RECORD\" = ? WHERE \"EXAM ID\" = ?"),
            {damaged, s.ID})
        .finish();

    FreiburgExam shown(&db->registry());
    shown.ID = s.ID;
    shown.load();
    const QString expected = QStringLiteral("Die gespeicherten Ergebnisse der Untersuchung %1 "
                                            "(Freiburger Test, Typ 6) sind beschädigt (falsche "
                                            "Kennung am Anfang).")
                                 .arg(s.ID);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            shown.getData();
            ADD_FAILURE();
        } catch (const EExamRecordDamaged &e) {
            EXPECT_EQ(e.message(), expected);
        }
        EXPECT_THROW(shown.isEmpty(), EExamRecordDamaged);
        EXPECT_FALSE(shown.hasData());
    }
    // Storing without new results does not replace the stored bytes.
    EXPECT_THROW(shown.update(), EExamRecordDamaged);
    EXPECT_EQ(test::storedRecord(*db, s.ID), damaged);
    EXPECT_EQ(db->check().size(), 1);
    // New results from the user do.
    shown.setData(speech::emptyBlock());
    shown.update();
    EXPECT_EQ(test::storedRecord(*db, s.ID), examrecord::writeSpeech(speech::emptyBlock()));
    EXPECT_EQ(db->check(), QStringList());

    AudiogramExam missing(&db->registry());
    missing.ID = 987654;
    EXPECT_THROW(missing.load(), ERecordNotFound);
    EXPECT_THROW(missing.getData(), ERecordNotFound);
}

TEST_P(DatabaseTest, TheDichoticExamHasNoStoredForm)
{
    auto db = open();
    auto p = test::storePatient(*db, QStringLiteral("Dicho"));
    DichoticExam d(&db->registry());
    d.PatientID = p->ID;
    try {
        d.insert();
        ADD_FAILURE();
    } catch (const EExamNotStorable &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Untersuchungen vom Typ \u201Edichotischer "
                                              "Test\u201C werden nicht gespeichert."));
    }
    EXPECT_THROW(d.update(), EExamNotStorable);
    EXPECT_THROW(d.deleteRecord(), EExamNotStorable);
    EXPECT_THROW(d.load(), EExamNotStorable);
    EXPECT_EQ(d.getLockInfo(), LockInfo{});
    d.lock();
    d.unlock();
    EXPECT_EQ(db->examAdapter(etDichotic), nullptr);
    EXPECT_EQ(db->examAdapter(etAudiogram)->recordCount(), 0);
}

TEST_P(DatabaseTest, LocksAreSeenByOtherWorkstationsWithTheHoldersName)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Gesperrt"));
    Patient onB(&b->registry());
    onB.ID = p->ID;

    EXPECT_EQ(p->getLockInfo(), LockInfo{});
    p->lock();
    p->lock(); // taking it again changes nothing
    EXPECT_EQ(p->getLockInfo(), (LockInfo{true, QString()}));
    EXPECT_EQ(onB.getLockInfo(), (LockInfo{true, kJoerg}));
    EXPECT_THROW(onB.lock(), ERecordLockFailed);
    // Probing does not disturb the holder.
    EXPECT_EQ(p->getLockInfo(), (LockInfo{true, QString()}));

    // Patient 1 and exam 1 are different records.
    auto e = test::storeAudiogram(*a, p->ID);
    AudiogramExam examOnB(&b->registry());
    examOnB.ID = e->ID;
    EXPECT_EQ(examOnB.getLockInfo(), LockInfo{});

    p->unlock();
    p->unlock();
    EXPECT_EQ(onB.getLockInfo(), LockInfo{});
    onB.lock();
    EXPECT_EQ(p->getLockInfo(), (LockInfo{true, kAnna}));

    Patient missing(&a->registry());
    missing.ID = 424242;
    missing.lock();
    EXPECT_EQ(missing.getLockInfo(), LockInfo{});
}

TEST_P(DatabaseTest, DeletingAViewedExamIsRefusedWithTheRightMessage)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Löschen"));
    auto e = test::storeAudiogram(*a, p->ID);
    e->lock();
    try {
        e->deleteRecord();
        ADD_FAILURE();
    } catch (const EPdxRecordLocked &x) {
        EXPECT_EQ(x.message(), QStringLiteral("Diese Untersuchung kann nicht gelöscht "
                                              "werden,\r\nsolange sie von Ihnen eingesehen wird."));
    }
    AudiogramExam onB(&b->registry());
    onB.ID = e->ID;
    try {
        onB.deleteRecord();
        ADD_FAILURE();
    } catch (const EPdxRecordLocked &x) {
        EXPECT_EQ(x.message(), QStringLiteral("Ein Löschen dieser Untersuchung ist zur "
                                              "Zeit\r\nnicht möglich, da sie im Moment an einem "
                                              "anderen\r\nArbeitsplatz von Jörg Müller eingesehen "
                                              "wird"));
        EXPECT_STREQ(x.className(), "EPdxRecordLocked");
    }
    EXPECT_EQ(a->examAdapter(etAudiogram)->recordCount(), 1);
    e->unlock();
    onB.deleteRecord();
    EXPECT_EQ(a->examAdapter(etAudiogram)->recordCount(), 0);
}

TEST_P(DatabaseTest, AnExamListHoldsTheLocksOfItsExams)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Liste"));
    const int id = test::storeAudiogram(*a, p->ID)->ID;
    AudiogramExam onB(&b->registry());
    onB.ID = id;
    {
        ExamList list;
        auto shown = std::make_unique<AudiogramExam>(&a->registry());
        shown->ID = id;
        shown->load();
        Exam *kept = list.add(std::move(shown)); // reads the record to see it is not empty
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(onB.getLockInfo(), (LockInfo{true, kJoerg}));

        // Storing keeps the lock all the time.
        static_cast<AudiogramExam *>(kept)->setData(QByteArray(kAudiogramBlockSize, '\x01'));
        kept->update();
        EXPECT_EQ(onB.getLockInfo(), (LockInfo{true, kJoerg}));
        EXPECT_EQ(kept->getLockInfo(), (LockInfo{true, QString()}));
        list.remove(kept);
        EXPECT_EQ(onB.getLockInfo(), LockInfo{});

        auto again = std::make_unique<AudiogramExam>(&a->registry());
        again->ID = id;
        list.add(std::move(again));
        EXPECT_TRUE(onB.getLockInfo().Locked);
    } // the list dies without unlocking ...
    EXPECT_TRUE(onB.getLockInfo().Locked);
    a.reset(); // ... and the session's end releases the lock at once
    EXPECT_EQ(onB.getLockInfo(), LockInfo{});
}

TEST_P(DatabaseTest, AnExamInBothListsKeepsItsLockUntilBothLetGo)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Doppelt"));
    const int id = test::storeAudiogram(*a, p->ID)->ID;
    AudiogramExam onB(&b->registry());
    onB.ID = id;
    const auto shown = [&] {
        auto exam = std::make_unique<AudiogramExam>(&a->registry());
        exam->ID = id;
        exam->load();
        return exam;
    };
    ExamList current;
    ExamList comparison;
    current.add(shown());
    comparison.add(shown());
    EXPECT_EQ(a->locks().holdCount(kExamTableId, id), 2);
    // A successor of the same record takes over without a moment of freedom.
    current.add(shown());
    EXPECT_EQ(a->locks().holdCount(kExamTableId, id), 2);
    comparison.clear();
    EXPECT_EQ(onB.getLockInfo(), (LockInfo{true, kJoerg}));
    current.clear();
    EXPECT_EQ(onB.getLockInfo(), LockInfo{});
    EXPECT_EQ(a->locks().holdCount(kExamTableId, id), 0);
}

TEST_P(DatabaseTest, AKilledHolderReleasesItsLocks)
{
    auto b = open(kAnna);
    auto p = test::storePatient(*b, QStringLiteral("Absturz"));
    const int leaseMs = 1000;
    test::Worker holder({"--db", m_location, "--user", "Wörker", "--lease-ms",
                         QString::number(leaseMs), "hold-patient", QString::number(p->ID)});
    ASSERT_EQ(holder.readLine(), QStringLiteral("locked"));
    EXPECT_EQ(p->getLockInfo(), (LockInfo{true, QStringLiteral("Wörker")}));
    holder.kill();
    // PostgreSQL drops the lock with the session; SQLite when the lease runs out.
    EXPECT_TRUE(test::waitUntil([&] { return !p->getLockInfo().Locked; }, 20 * leaseMs,
                                test::Events::Hold));
    p->lock();
    EXPECT_EQ(p->getLockInfo(), (LockInfo{true, QString()}));
}

TEST_P(DatabaseTest, AWriterKilledWhileInsertingLeavesEveryCommittedExam)
{
    auto b = open(kAnna);
    auto p = test::storePatient(*b, QStringLiteral("Schreiber"));
    QList<int> committed;
    {
        test::Worker writer({"--db", m_location, "insert-loop", QString::number(p->ID)});
        while (committed.size() < 40) {
            const QString line = writer.readLine();
            ASSERT_FALSE(line.isEmpty());
            committed << line.toInt();
        }
        writer.kill();
    }
    b.reset();
    auto c = open(kAnna);
    EXPECT_EQ(c->check(), QStringList());
    for (int id : committed) {
        AudiogramExam e(&c->registry());
        e.ID = id;
        e.load();
        EXPECT_FALSE(e.isEmpty()) << id;
    }
}

TEST_P(DatabaseTest, TwoWorkstationsWorkingAtOnceLoseNothing)
{
    const int ops = qEnvironmentVariableIntValue("LYR_STRESS_OPS") > 0
                        ? qEnvironmentVariableIntValue("LYR_STRESS_OPS")
                        : 150;
    auto db = open(kAnna);
    auto p = test::storePatient(*db, QStringLiteral("Stress"));
    test::Worker one({"--db", m_location, "--user", "eins", "stress", QString::number(ops), "1",
                      QString::number(p->ID)});
    test::Worker two({"--db", m_location, "--user", "zwei", "stress", QString::number(ops), "2",
                      QString::number(p->ID)});
    std::map<int, QString> expected; // exam id -> digest of the last stored bytes
    for (test::Worker *w : {&one, &two}) {
        QString line;
        QString last;
        while (!(line = w->readLine(300000)).isEmpty()) {
            last = line;
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts[0] == QLatin1String("stored"))
                expected[parts[1].toInt()] = parts[2];
            else if (parts[0] == QLatin1String("deleted"))
                expected.erase(parts[1].toInt());
        }
        EXPECT_EQ(last, QStringLiteral("done"));
        EXPECT_EQ(w->wait(), 0);
    }
    EXPECT_EQ(db->check(), QStringList());
    int stored = 0;
    for (const auto &[id, digest] : expected) {
        const QByteArray bytes = test::storedRecord(*db, id);
        EXPECT_EQ(
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
            digest)
            << id;
        ++stored;
    }
    EXPECT_EQ(db->examAdapter(etAudiogram)->recordCount(), stored);
    // Both sessions ended: nothing is locked any more.
    for (const auto &exam : p->listExams())
        EXPECT_FALSE(exam->getLockInfo().Locked) << exam->ID;
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);
