// A second workstation in a process of its own, for the tests that need one
// to crash or to run beside the test: it holds a lock, inserts exams in a
// loop, or runs a mix of operations, and reports on standard output.
#include "records/Database.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/Patient.h"
#include "records/PdxAdapters.h"
#include "records/RecordLocks.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <thread>
#include <unistd.h>

using namespace lyr;

namespace {

void say(const QString &line)
{
    const QByteArray out = line.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

QString digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray randomAudiogram(QRandomGenerator &gen)
{
    QByteArray block(kAudiogramBlockSize, '\0');
    for (int i = 0; i < 8; ++i) {
        const int slot = int(gen.bounded(18));
        audiogram::writeEntry(
            block, audiogram::entryOffset(int(gen.bounded(2)), 0, slot),
            {audiogram::kStorageFrequencies[size_t(slot)], int32_t(gen.bounded(120)), 1, 0});
    }
    return block;
}

// Stores an exam of a random stored type with random results; returns the
// stored bytes' digest.
std::unique_ptr<Exam> randomExam(QRandomGenerator &gen, Database &db, int patientId)
{
    static const int types[] = {1, 2, 5, 6, 11};
    const int type = types[gen.bounded(5)];
    std::unique_ptr<Exam> e = createExam(type, &db.registry());
    e->PatientID = patientId;
    e->Examiner = QStringLiteral("Prüfer \"%1\"; 'x'").arg(gen.bounded(100));
    e->Creation = 45000 + gen.bounded(1000);
    e->Modification = e->Creation;
    switch (type) {
    case 1:
        static_cast<AudiogramExam &>(*e).setData(randomAudiogram(gen));
        break;
    case 2: {
        QByteArray f(kFowlerBlockSize, '\0');
        writeInt32(f, 0, 1);
        fowler::writePoint(f, 0, 0, 0, {1000, int32_t(gen.bounded(100)), 1});
        static_cast<FowlerExam &>(*e).setData(f);
        break;
    }
    case 5: {
        FixedBekesyRecord r;
        r.Count = 1;
        r.Diagrams[0].Frequency = 1000;
        for (int i = 0; i < int(gen.bounded(50)); ++i)
            r.Diagrams[0].Rows[0].push_back({i * 100, int32_t(gen.bounded(90))});
        static_cast<FixedBekesyExam &>(*e).setData(r);
        break;
    }
    case 6: {
        QByteArray s = speech::emptyBlock();
        speech::ResultRecord rec;
        rec.type = 20;
        rec.score = int32_t(gen.bounded(101));
        rec.signalLevel = 60;
        speech::writeRecord(s, speech::recordOffset(0, 0, int(gen.bounded(18)), 0), rec);
        static_cast<SpeechExam &>(*e).setData(s);
        break;
    }
    default: {
        auto &a = static_cast<AdaptiveExam &>(*e);
        a.track(0).RecordLimit = 150;
        a.track(0).ProgressTarget = 100;
        for (int i = 0; i < 15; ++i)
            a.track(0).addLevel(int32_t(gen.bounded(80)));
        break;
    }
    }
    return e;
}

QByteArray storedBytes(Database &db, int examId)
{
    QSqlQuery &q = db.run(
        QStringLiteral("SELECT \"EXAM RECORD\" FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {examId});
    const QByteArray b = q.next() ? q.value(0).toByteArray() : QByteArray();
    q.finish();
    return b;
}

int runStress(Database &db, int ops, quint32 seed, int patientId)
{
    QRandomGenerator gen(seed);
    std::map<int, int> mine; // exam id -> type
    for (int op = 0; op < ops; ++op) {
        const int dice = int(gen.bounded(100));
        try {
            if (dice < 30 || mine.empty()) {
                std::unique_ptr<Exam> e = randomExam(gen, db, patientId);
                e->insert();
                mine[e->ID] = e->ExamType;
                say(QStringLiteral("stored %1 %2").arg(e->ID).arg(digest(storedBytes(db, e->ID))));
            } else if (dice < 50) {
                auto it = std::next(mine.begin(), gen.bounded(int(mine.size())));
                std::unique_ptr<Exam> e = createExam(it->second, &db.registry());
                e->ID = it->first;
                e->load();
                db.examAdapter(it->second)->loadRecord(*e);
                if (e->isEmpty()) {
                    say(QStringLiteral("empty %1").arg(it->first));
                    return 3;
                }
            } else if (dice < 65) {
                auto it = std::next(mine.begin(), gen.bounded(int(mine.size())));
                std::unique_ptr<Exam> fresh = randomExam(gen, db, patientId);
                if (fresh->ExamType != it->second)
                    continue;
                fresh->ID = it->first;
                fresh->lock();
                fresh->update();
                fresh->unlock();
                say(QStringLiteral("stored %1 %2")
                        .arg(it->first)
                        .arg(digest(storedBytes(db, it->first))));
            } else if (dice < 75) {
                auto it = std::next(mine.begin(), gen.bounded(int(mine.size())));
                std::unique_ptr<Exam> e = createExam(it->second, &db.registry());
                e->ID = it->first;
                e->deleteRecord();
                say(QStringLiteral("deleted %1").arg(it->first));
                mine.erase(it);
            } else if (dice < 90) {
                // Lock whatever exam of the patient comes up; the other
                // process may hold it, then it must say so by name.
                Patient p(&db.registry());
                p.ID = patientId;
                std::vector<std::unique_ptr<Exam>> exams = p.listExams();
                if (exams.empty())
                    continue;
                Exam &e = *exams[gen.bounded(int(exams.size()))];
                try {
                    e.lock();
                    const LockInfo own = e.getLockInfo();
                    if (!own.Locked) {
                        // Deleted by the other process between listing and locking.
                        try {
                            e.load();
                        } catch (const ERecordNotFound &) {
                            continue;
                        }
                    }
                    if (!own.Locked || !own.UserName.isEmpty()) {
                        say(QStringLiteral("badlock %1").arg(e.ID));
                        return 4;
                    }
                    e.unlock();
                } catch (const ERecordLockFailed &) {
                    // held by the other process right now
                }
            } else {
                Patient p(&db.registry());
                p.ID = patientId;
                p.listByName(QStringLiteral("M"), QString(), 20);
                Patient n(&db.registry());
                n.ID = -1;
                n.LastName = QStringLiteral("Stress%1").arg(gen.bounded(1000));
                n.insert();
            }
        } catch (const ERecordLockFailed &) {
            // the other process views that exam right now
        } catch (const EPdxRecordLocked &) {
        } catch (const LyrError &e) {
            say(QStringLiteral("error %1").arg(e.message().simplified()));
            return 5;
        }
    }
    say(QStringLiteral("done"));
    return 0;
}

qint64 realtimeNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The writer of the crash trials: stores a patient and holds its lock as a
// workstation showing it does, and stores exams in a loop (insert, then an update under
// the exam's lock). After each commit it appends "ID DIGEST" to the log and
// makes the line durable before going on, so every logged exam must survive
// a kill at any moment.
int runCommitLog(Database &db, const QString &logPath)
{
    const int log = ::open(QFile::encodeName(logPath).constData(),
                           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (log < 0)
        return 1;
    // A patient of its own, named in the log before anything else.
    Patient p(&db.registry());
    p.ID = -1;
    p.LastName = QStringLiteral("Absturz");
    p.insert();
    const int patientId = p.ID;
    const QByteArray first = QStringLiteral("patient %1\n").arg(patientId).toLatin1();
    if (::write(log, first.constData(), size_t(first.size())) != first.size() || ::fsync(log) != 0)
        return 1;
    p.lock();
    say(QStringLiteral("locked"));
    QRandomGenerator gen(quint32(::getpid()));
    for (;;) {
        AudiogramExam e(&db.registry());
        e.PatientID = patientId;
        e.setData(randomAudiogram(gen));
        e.insert();
        e.lock();
        e.setData(randomAudiogram(gen));
        e.update();
        e.unlock();
        const QByteArray line =
            QStringLiteral("%1 %2\n").arg(e.ID).arg(digest(storedBytes(db, e.ID))).toLatin1();
        if (::write(log, line.constData(), size_t(line.size())) != line.size() || ::fsync(log) != 0)
            return 1;
    }
}

// The check after a crash trial: every exam in the writer's log is stored
// with its bytes, and the patient the dead writer held can be locked, and
// after how long since the kill (CLOCK_REALTIME nanoseconds). Says "refused
// for MS ms", then "verified N lost L lockfree MS"; exit status 6 when an
// exam is lost or changed, 7 when the lock stays blocked for ten leases.
int runVerify(Database &db, const QString &logPath, qint64 killedAtNs, int leaseMs)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return 1;
    int verified = 0, lost = 0, patientId = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields.at(0) == "patient") {
            patientId = fields.at(1).toInt();
            continue;
        }
        if (fields.size() != 2 || fields.at(1).size() != 32)
            continue; // the last line, cut by the kill
        const int id = fields.at(0).toInt();
        const QByteArray bytes = storedBytes(db, id);
        if (bytes.isEmpty() || digest(bytes).toLatin1() != fields.at(1)) {
            say(QStringLiteral("lost %1").arg(id));
            ++lost;
        } else {
            ++verified;
        }
    }
    if (patientId == 0) { // killed before it held anything
        say(QStringLiteral("verified %1 lost %2 lockfree -1").arg(verified).arg(lost));
        return lost > 0 ? 6 : 0;
    }
    Patient p(&db.registry());
    p.ID = patientId;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            p.lock();
            break;
        } catch (const ERecordLockFailed &) {
            if (waited.elapsed() > 10LL * leaseMs) {
                say(QStringLiteral("blocked"));
                return 7;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const qint64 freeMs = (realtimeNs() - killedAtNs) / 1000000;
    p.unlock();
    // How long this workstation was refused, from its first try: what the
    // lease promises, without the time this program took to start.
    say(QStringLiteral("refused for %1 ms").arg(waited.elapsed()));
    say(QStringLiteral("verified %1 lost %2 lockfree %3").arg(verified).arg(lost).arg(freeMs));
    return lost > 0 ? 6 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString location;
    QString user = QStringLiteral("worker");
    int leaseMs = 30000;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            location = args[++i];
        else if (args[i] == QLatin1String("--user") && i + 1 < args.size())
            user = args[++i];
        else if (args[i] == QLatin1String("--lease-ms") && i + 1 < args.size())
            leaseMs = args[++i].toInt();
        else
            rest << args[i];
    }
    if (location.isEmpty() || rest.isEmpty())
        return 2;
    try {
        DatabaseConfig config = DatabaseConfig::fromLocation(location);
        config.userName = user;
        config.leaseMs = leaseMs;
        Database db(config);
        const QString mode = rest.takeFirst();
        if (mode == QLatin1String("hold-patient")) {
            Patient p(&db.registry());
            p.ID = rest.value(0).toInt();
            p.lock();
            say(QStringLiteral("locked"));
            char c;
            while (::read(0, &c, 1) > 0) {
            }
            return 0;
        }
        if (mode == QLatin1String("hold-exam")) {
            // Holds an audiogram's lock; each line "write" on standard input
            // stores new results and says whether they were written, each
            // line "lock" takes the lock again.
            AudiogramExam e(&db.registry());
            e.ID = rest.value(0).toInt();
            e.load();
            e.lock();
            say(QStringLiteral("locked"));
            QRandomGenerator gen(11);
            QByteArray line;
            char c;
            while (::read(0, &c, 1) > 0) {
                if (c != '\n') {
                    line += c;
                    continue;
                }
                if (line == "lock") {
                    try {
                        e.lock();
                        say(QStringLiteral("locked"));
                    } catch (const LyrError &error) {
                        say(QStringLiteral("refused %1")
                                .arg(QString::fromLatin1(error.className())));
                    }
                }
                if (line == "write") {
                    try {
                        const QByteArray block = randomAudiogram(gen);
                        e.setData(block);
                        e.Modified = true;
                        e.update();
                        say(QStringLiteral("written %1").arg(digest(block)));
                    } catch (const LyrError &error) {
                        say(QStringLiteral("refused %1 %2")
                                .arg(QString::fromLatin1(error.className()),
                                     error.message().simplified()));
                    }
                }
                line.clear();
            }
            return 0;
        }
        if (mode == QLatin1String("insert-loop")) {
            QRandomGenerator gen(7);
            for (int i = 0;; ++i) {
                auto e = std::make_unique<AudiogramExam>(&db.registry());
                e->PatientID = rest.value(0).toInt();
                e->setData(randomAudiogram(gen));
                e->insert();
                say(QString::number(e->ID));
            }
        }
        if (mode == QLatin1String("commit-log"))
            return runCommitLog(db, rest.value(0));
        if (mode == QLatin1String("verify"))
            return runVerify(db, rest.value(0), rest.value(1).toLongLong(), leaseMs);
        if (mode == QLatin1String("stress"))
            return runStress(db, rest.value(0).toInt(), rest.value(1).toUInt(),
                             rest.value(2).toInt());
    } catch (const LyrError &e) {
        say(QStringLiteral("error %1").arg(e.message().simplified()));
        return 1;
    }
    return 2;
}
