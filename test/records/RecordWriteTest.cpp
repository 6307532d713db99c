// Writes of shared records: nothing is lost or overwritten when another
// workstation deleted the record, views it, or took over a lock this one let
// lapse, and nothing a workstation views is deleted under it.
#include "DbTestSupport.h"
#include "EventWait.h"
#include "TestHome.h"
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/Patient.h"
#include "records/RecordLocks.h"

#include <QCryptographicHash>
#include <QThread>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace lyr;

namespace {

const QString kAnna = QStringLiteral("anna");
const QString kJoerg = QStringLiteral("Jörg Müller");

class RecordWriteTest : public test::EngineTest
{
protected:
    static QByteArray blockWithLevel(int level)
    {
        QByteArray block(kAudiogramBlockSize, '\0');
        audiogram::writeEntry(block, audiogram::entryOffset(1, 0, 4), {1000, level, 1, 0});
        return block;
    }
};

QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

TEST_P(RecordWriteTest, AnUpdateOfADeletedRecordIsRefusedAndTheResultsCanBeStoredAnew)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Weg"));
    const int examId = test::storeAudiogram(*a, p->ID)->ID;

    // A shows the exam; B deletes it meanwhile (nobody locked it).
    AudiogramExam shown(&a->registry());
    shown.ID = examId;
    shown.load();
    shown.setData(blockWithLevel(55));
    shown.Modified = true;
    AudiogramExam onB(&b->registry());
    onB.ID = examId;
    onB.deleteRecord();
    try {
        shown.update();
        ADD_FAILURE() << "an exam deleted elsewhere was updated";
    } catch (const ERecordDeleted &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Die Untersuchung %1 ist nicht mehr gespeichert").arg(examId)))
            << e.what();
        EXPECT_STREQ(e.className(), "ERecordDeleted");
    }
    EXPECT_TRUE(shown.Modified);
    // The caller stores the results anew.
    shown.ID = -1;
    shown.insert();
    EXPECT_NE(shown.ID, examId);
    EXPECT_EQ(test::storedRecord(*b, shown.ID), blockWithLevel(55));

    // The same for a patient.
    Patient stale(&a->registry());
    stale.ID = p->ID;
    stale.load();
    Patient deleter(&b->registry());
    deleter.ID = p->ID;
    deleter.deleteRecord();
    stale.City = QStringLiteral("Bonn");
    try {
        stale.update();
        ADD_FAILURE() << "a patient deleted elsewhere was updated";
    } catch (const ERecordDeleted &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Der Proband %1 ist nicht mehr gespeichert").arg(p->ID)))
            << e.what();
    }
    EXPECT_EQ(b->patients().recordCount(), 0);
}

TEST_P(RecordWriteTest, ARecordAnotherWorkstationViewsIsNotOverwritten)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Gesehen"));
    auto exam = test::storeAudiogram(*a, p->ID);
    const QByteArray stored = test::storedRecord(*a, exam->ID);
    exam->lock();
    p->lock();

    AudiogramExam onB(&b->registry());
    onB.ID = exam->ID;
    onB.load();
    onB.setData(blockWithLevel(80));
    onB.Modified = true;
    try {
        onB.update();
        ADD_FAILURE() << "a viewed exam was overwritten";
    } catch (const ERecordLockFailed &e) {
        EXPECT_TRUE(e.message().contains(kJoerg)) << e.what();
    }
    EXPECT_TRUE(onB.Modified);
    EXPECT_EQ(test::storedRecord(*a, exam->ID), stored);

    Patient patientOnB(&b->registry());
    patientOnB.ID = p->ID;
    patientOnB.load();
    patientOnB.City = QStringLiteral("Bonn");
    EXPECT_THROW(patientOnB.update(), ERecordLockFailed);

    // The holder writes; once it lets go, so may the other.
    exam->setData(blockWithLevel(40));
    exam->update();
    EXPECT_EQ(test::storedRecord(*b, exam->ID), blockWithLevel(40));
    exam->unlock();
    p->unlock();
    onB.update();
    patientOnB.update();
    EXPECT_EQ(test::storedRecord(*a, exam->ID), blockWithLevel(80));
    p->load();
    EXPECT_EQ(p->City, QStringLiteral("Bonn"));
}

TEST_P(RecordWriteTest, APatientIsNotDeletedWhileAnotherWorkstationViewsItOrOneOfItsExams)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Bleibt"));
    auto first = test::storeAudiogram(*a, p->ID);
    auto second = test::storeAudiogram(*a, p->ID);
    Patient onB(&b->registry());
    onB.ID = p->ID;

    struct Case
    {
        const char *name;
        DbPersistent *viewed;
        QString expected;
    };
    const Case cases[] = {
        {"the patient", p.get(),
         QStringLiteral("Ein Löschen der persönlichen Daten dieses Probanden\r\nist zur Zeit "
                        "nicht möglich, da sie im Moment an einem anderen\r\nArbeitsplatz von "
                        "Jörg Müller eingesehen werden")},
        {"an exam", second.get(),
         QStringLiteral("Ein Löschen dieses Probanden ist zur Zeit\r\nnicht möglich, da seine "
                        "Untersuchung %1 im Moment an einem anderen\r\nArbeitsplatz von Jörg "
                        "Müller eingesehen wird")
             .arg(second->ID)},
    };
    for (const Case &c : cases) {
        c.viewed->lock();
        try {
            onB.deleteRecord();
            ADD_FAILURE() << c.name;
        } catch (const EPdxRecordLocked &e) {
            EXPECT_EQ(e.message(), c.expected) << c.name;
        }
        EXPECT_EQ(b->patients().recordCount(), 1) << c.name;
        EXPECT_EQ(b->examAdapter(etAudiogram)->recordCount(), 2) << c.name;
        c.viewed->unlock();
    }

    // This workstation's own locks do not stop it; they go with the records.
    AudiogramExam mine(&b->registry());
    mine.ID = first->ID;
    mine.lock();
    onB.lock();
    onB.deleteRecord();
    EXPECT_EQ(a->patients().recordCount(), 0);
    EXPECT_EQ(a->examAdapter(etAudiogram)->recordCount(), 0);
    EXPECT_EQ(b->locks().ownCount(), 0);
}

TEST_P(RecordWriteTest, AnExamIsDeletedOnlyWhenNobodyViewsIt)
{
    auto a = open(kJoerg);
    auto b = open(kAnna);
    auto p = test::storePatient(*a, QStringLiteral("Prüfung"));
    auto exam = test::storeAudiogram(*a, p->ID);
    AudiogramExam onB(&b->registry());
    onB.ID = exam->ID;

    // A lock taken between B's look and its delete stops the delete: the
    // look and the delete are one transaction, so the delete either comes
    // first or sees the lock.
    exam->lock();
    EXPECT_THROW(onB.deleteRecord(), EPdxRecordLocked);
    exam->unlock();
    onB.deleteRecord();
    EXPECT_EQ(a->examAdapter(etAudiogram)->recordCount(), 0);
    onB.deleteRecord(); // gone already: nothing happens
    exam->lock();       // nothing to lock
    EXPECT_EQ(exam->getLockInfo(), LockInfo{});
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordWriteTest,
                         ::testing::Values(DatabaseEngine::SQLite, DatabaseEngine::PostgreSQL),
                         test::engineName);

// --- SQLite's leases ---------------------------------------------------------------------

namespace {

class LeaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_location = QStringLiteral("sqlite:") + m_home.dataHome() + QStringLiteral("/l.sqlite");
    }

    std::unique_ptr<Database> open(const QString &user, int leaseMs)
    {
        DatabaseConfig c = DatabaseConfig::fromLocation(m_location);
        c.userName = user;
        c.leaseMs = leaseMs;
        return std::make_unique<Database>(c);
    }

    QString m_location;
    test::TestHome m_home;
};

} // namespace

// The GUI thread may be blocked (a modal wait, a long computation) for many
// leases: a thread of its own keeps the locks.
TEST_F(LeaseTest, ABlockedThreadKeepsItsLocks)
{
    const int leaseMs = 300;
    auto a = open(kJoerg, leaseMs);
    auto p = test::storePatient(*a, QStringLiteral("Wach"));
    auto exam = test::storeAudiogram(*a, p->ID);
    exam->lock();

    std::atomic<int> probes{0};
    std::atomic<int> seenFree{0};
    std::atomic<bool> stop{false};
    std::thread observer([&] {
        // Another workstation, looking all the time.
        auto b = open(kAnna, leaseMs);
        AudiogramExam onB(&b->registry());
        onB.ID = exam->ID;
        while (!stop) {
            if (onB.getLockInfo() != LockInfo{true, kJoerg})
                ++seenFree;
            ++probes;
            QThread::msleep(20);
        }
    });
    QThread::msleep(6 * leaseMs); // this thread does nothing at all meanwhile
    stop = true;
    observer.join();
    EXPECT_GT(probes.load(), 10);
    EXPECT_EQ(seenFree.load(), 0);
    exam->setData(QByteArray(kAudiogramBlockSize, '\x02'));
    EXPECT_NO_THROW(exam->update());
}

// A workstation that slept (here: stopped) longer than its lease lost its
// locks: another took the exam over and stored it, and the sleeper's next
// write is refused instead of overwriting that.
TEST_F(LeaseTest, ALapsedLeaseIsNoticedAndItsNextWriteRefused)
{
    const int leaseMs = 500;
    auto b = open(kAnna, leaseMs);
    auto p = test::storePatient(*b, QStringLiteral("Schläfer"));
    const int examId = test::storeAudiogram(*b, p->ID)->ID;

    test::Worker sleeper({"--db", m_location, "--user", "Schläfer", "--lease-ms",
                          QString::number(leaseMs), "hold-exam", QString::number(examId)});
    ASSERT_EQ(sleeper.readLine(), QStringLiteral("locked"));
    AudiogramExam onB(&b->registry());
    onB.ID = examId;
    EXPECT_EQ(onB.getLockInfo(), (LockInfo{true, QStringLiteral("Schläfer")}));

    ::kill(pid_t(sleeper.pid()), SIGSTOP);
    // B judges by its own clock how long the sleeper's heartbeat stood still.
    ASSERT_TRUE(test::waitUntil([&] { return !onB.getLockInfo().Locked; }, 20 * leaseMs));
    onB.lock();
    onB.load();
    const QByteArray mine(kAudiogramBlockSize, '\x07');
    onB.setData(mine);
    onB.update();
    ::kill(pid_t(sleeper.pid()), SIGCONT);

    sleeper.write("write\n");
    const QString answer = sleeper.readLine();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("refused ERecordLockFailed ")))
        << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("abgelaufen"))) << answer.toStdString();
    EXPECT_EQ(test::storedRecord(*b, examId), mine);
    EXPECT_EQ(onB.getLockInfo(), (LockInfo{true, QString()}));
}

// Nobody took the lock while the holder slept: its lapse is noticed all the
// same, and it writes again once it has taken the lock anew.
TEST_F(LeaseTest, AHolderThatSleptTakesItsLockAnewBeforeWriting)
{
    const int leaseMs = 400;
    auto b = open(kAnna, leaseMs);
    auto p = test::storePatient(*b, QStringLiteral("Schläfer"));
    const int examId = test::storeAudiogram(*b, p->ID)->ID;
    const QByteArray before = test::storedRecord(*b, examId);

    test::Worker sleeper({"--db", m_location, "--user", "Schläfer", "--lease-ms",
                          QString::number(leaseMs), "hold-exam", QString::number(examId)});
    ASSERT_EQ(sleeper.readLine(), QStringLiteral("locked"));
    ::kill(pid_t(sleeper.pid()), SIGSTOP);
    QThread::msleep(3 * leaseMs);
    ::kill(pid_t(sleeper.pid()), SIGCONT);
    sleeper.write("write\n");
    const QString answer = sleeper.readLine();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("refused ERecordLockFailed ")))
        << answer.toStdString();
    EXPECT_EQ(test::storedRecord(*b, examId), before);

    sleeper.write("lock\nwrite\n");
    EXPECT_EQ(sleeper.readLine(), QStringLiteral("locked"));
    const QString written = sleeper.readLine();
    ASSERT_TRUE(written.startsWith(QStringLiteral("written "))) << written.toStdString();
    EXPECT_EQ(md5(test::storedRecord(*b, examId)), written.section(QLatin1Char(' '), 1));
}
