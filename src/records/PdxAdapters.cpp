/*
 * Stores exams in the SQL "Exam" table and maps stored objects to the adapter that handles them.
 * ExamPdxAdapter keeps an exam's header columns and its serialized record in one row. It leaves
 * the record's byte form to its ExamPdxStatement and routes locking, guarded updates and deletes
 * through the shared RecordLocks. PdxAdapterRegistry owns the patient adapter and creates exam
 * adapters lazily, one per distinct statement, so exam types that share a statement share an
 * adapter. Each exam entry point receives a DbPersistent and narrows it with asExam.
 */
#include "PdxAdapters.h"

#include "Connection.h"
#include "DatabaseErrors.h"
#include "Exam.h"
#include "ExamStatements.h"
#include "LockedWrite.h"
#include "Patient.h"
#include "RecordLocks.h"
#include "StoredFields.h"
#include "platform/Assert.h"

#include <QSqlQuery>

namespace lyr {

namespace {

Exam &asExam(DbPersistent &object)
{
    auto *e = dynamic_cast<Exam *>(&object);
    LYR_ASSERT(e, throw EDatabaseError(QStringLiteral("Keine Untersuchung.")));
    return *e;
}

QString notStoredText(int32_t id)
{
    return QStringLiteral("Die Untersuchung %1 ist nicht (mehr) gespeichert.").arg(id);
}

} // namespace

// --- exams ----------------------------------------------------------------------

ExamPdxAdapter::ExamPdxAdapter(Connection &connection, RecordLocks &locks,
                               const ExamPdxStatement &statement)
    : m_connection(connection)
    , m_locks(locks)
    , m_statement(statement)
{}

bool ExamPdxAdapter::exists(int32_t id)
{
    // Only whether a row comes back matters, so the row callback does nothing.
    return m_connection.selectFirst(QStringLiteral("SELECT 1 FROM \"Exam\" WHERE \"EXAM ID\" = ?"),
                                    {id}, [](const RowReader &) {});
}

void ExamPdxAdapter::load(DbPersistent &object)
{
    Exam &e = asExam(object);
    static const QString sql =
        QStringLiteral("SELECT \"EXAM ID\", \"PATIENT ID\", CAST(\"EXAM CREATION\" AS TEXT), "
                       "CAST(\"EXAM MODIFICATION\" AS TEXT), \"EXAM EXAMINER\" FROM \"Exam\" WHERE "
                       "\"EXAM ID\" = ?");
    // The header is read without the record, which loadRecord fetches separately. Modified is
    // cleared because the object now matches the stored row.
    const bool found = m_connection.selectFirst(sql, {e.ID}, [&](const RowReader &r) {
        e.ID = r.toInt(0);
        e.PatientID = r.toInt(1);
        e.Creation = timestampFromStoredText(r.text(2));
        e.Modification = timestampFromStoredText(r.text(3));
        e.Examiner = r.text(4);
        e.Modified = false;
    });
    if (!found)
        throw ERecordNotFound(notStoredText(e.ID));
}

void ExamPdxAdapter::loadRecord(Exam &exam)
{
    static const QString sql =
        QStringLiteral("SELECT \"EXAM RECORD\" FROM \"Exam\" WHERE \"EXAM ID\" = ?");
    QByteArray bytes;
    // A missing row and a damaged record are reported separately. The damaged case is raised again
    // with the exam's ID and type so that its message names the exam.
    if (!m_connection.selectFirst(sql, {exam.ID}, [&](const RowReader &r) { bytes = r.bytes(0); }))
        throw ERecordNotFound(notStoredText(exam.ID));
    try {
        m_statement.readRecord(exam, bytes);
    } catch (const EExamRecordDamaged &e) {
        throw EExamRecordDamaged(exam.ID, exam.ExamType, e.reason());
    }
}

void ExamPdxAdapter::insert(DbPersistent &object)
{
    Exam &e = asExam(object);
    // Serialised before any SQL runs, so a record that cannot be written leaves the table
    // untouched.
    const QByteArray record = m_statement.writeRecord(e);
    // Header and record go in as one row, so neither exists without the other.
    std::optional<int32_t> id;
    // RETURNING hands back the generated ID through the row callback; no row means the insert
    // produced nothing, which is reported below. The examiner is cut to its stored size.
    m_connection.selectFirst(
        QStringLiteral("INSERT INTO \"Exam\" (\"PATIENT ID\", \"EXAM TYPE\", \"EXAM CREATION\", "
                       "\"EXAM MODIFICATION\", \"EXAM EXAMINER\", \"EXAM RECORD\") VALUES (?, ?, "
                       "?, ?, ?, ?) RETURNING \"EXAM ID\""),
        {e.PatientID, int(e.ExamType), storedTimestamp(e.Creation), storedTimestamp(e.Modification),
         e.Examiner.left(fieldsize::Examiner), record},
        [&](const RowReader &r) { id = r.toInt(0); });
    if (!id)
        throw EDatabaseError(QStringLiteral("Die Untersuchung wurde nicht gespeichert."));
    e.ID = *id;
    e.Modified = false;
}

void ExamPdxAdapter::update(DbPersistent &object)
{
    Exam &e = asExam(object);
    // Written first: a record that cannot be read stops here, unchanged.
    const QByteArray record = m_statement.writeRecord(e);
    // One statement: the record is written only while this workstation may
    // write it. The lock stays held throughout.
    writeLocked(m_connection, m_locks, kExamTableId, e.ID,
                QStringLiteral("UPDATE \"Exam\" SET \"PATIENT ID\" = ?, \"EXAM TYPE\" = ?, \"EXAM "
                               "CREATION\" = ?, \"EXAM MODIFICATION\" = ?, \"EXAM EXAMINER\" = ?, "
                               "\"EXAM RECORD\" = ? WHERE \"EXAM ID\" = ?"),
                {e.PatientID, int(e.ExamType), storedTimestamp(e.Creation),
                 storedTimestamp(e.Modification), e.Examiner.left(fieldsize::Examiner), record,
                 e.ID},
                [&] { return exists(e.ID); });
    // Reached only when writeLocked returns normally, so a raised failure keeps the unsaved
    // changes marked.
    e.Modified = false;
}

void ExamPdxAdapter::deleteRecord(DbPersistent &object)
{
    Exam &e = asExam(object);
    bool deleted = false;
    m_connection.transaction([&] {
        // An exam that is already gone is no error: the transaction ends without deleting anything
        // and without touching the locks.
        if (!exists(e.ID))
            return;
        // This workstation's own live lock refuses the delete too, so a record still shown here
        // cannot be deleted.
        if (m_locks.holds(kExamTableId, e.ID))
            throw EPdxRecordLocked(
                QStringLiteral("Diese Untersuchung kann nicht gelöscht werden,\r\nsolange sie von "
                               "Ihnen eingesehen wird."));
        // The check takes the record's lock for the rest of the transaction, so no other
        // workstation can start viewing it before the DELETE runs.
        if (const std::optional<QString> holder =
                m_locks.otherHolderInTransaction(kExamTableId, e.ID))
            throw EPdxRecordLocked(
                QStringLiteral("Ein Löschen dieser Untersuchung ist zur Zeit\r\nnicht möglich, da "
                               "sie im Moment an einem anderen\r\nArbeitsplatz von %1 eingesehen "
                               "wird")
                    .arg(*holder));
        m_connection.run(QStringLiteral("DELETE FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {e.ID})
            .finish();
        deleted = true;
    });
    // Reached only when the transaction returns after deleting the row, so a refused or failed
    // delete leaves the lock bookkeeping as it was.
    if (deleted)
        m_locks.forget(kExamTableId, e.ID); // a lost lock of this workstation
}

int ExamPdxAdapter::recordCount()
{
    int n = 0;
    m_connection.selectFirst(QStringLiteral("SELECT COUNT(*) FROM \"Exam\""), {},
                             [&](const RowReader &r) { n = r.toInt(0); });
    return n;
}

LockInfo ExamPdxAdapter::getLockInfo(DbPersistent &object)
{
    const int32_t id = asExam(object).ID;
    // A lock this workstation holds is answered from memory without a query; a missing row counts
    // as unlocked.
    if (m_locks.holds(kExamTableId, id))
        return {true, QString()};
    if (!exists(id))
        return {};
    return m_locks.probe(kExamTableId, id);
}

void ExamPdxAdapter::lock(DbPersistent &object)
{
    const int32_t id = asExam(object).ID;
    // An exam this workstation already holds skips the existence query and just gains another
    // hold.
    if (!m_locks.holds(kExamTableId, id) && !exists(id))
        return; // nothing to lock: the record is gone
    m_locks.lock(kExamTableId, id);
}

void ExamPdxAdapter::unlock(DbPersistent &object)
{
    m_locks.unlock(kExamTableId, asExam(object).ID);
}
// --- the registry -----------------------------------------------------------------

PdxAdapterRegistry::PdxAdapterRegistry(Connection &connection, RecordLocks &locks,
                                       PatientNameKeys &keys)
    : m_connection(connection)
    , m_locks(locks)
    , m_patients(std::make_unique<PatientPdxAdapter>(connection, locks, keys, *this))
{}

PdxAdapterRegistry::~PdxAdapterRegistry() = default;

ExamPdxAdapter *PdxAdapterRegistry::exams(int examType)
{
    const ExamPdxStatement *statement = recordStatementFor(examType);
    if (!statement)
        return nullptr;
    // Keyed by statement, not by exam type: types that share a statement get the same adapter,
    // which is built on first request and owned by the registry.
    std::unique_ptr<ExamPdxAdapter> &adapter = m_exams[statement];
    if (!adapter)
        adapter = std::make_unique<ExamPdxAdapter>(m_connection, m_locks, *statement);
    return adapter.get();
}

StatementAdapter *PdxAdapterRegistry::adapterFor(const DbPersistent &object)
{
    // Patient is tested first; anything that is neither a Patient nor an Exam has no adapter.
    if (dynamic_cast<const Patient *>(&object))
        return m_patients.get();
    if (const auto *exam = dynamic_cast<const Exam *>(&object))
        return exams(exam->ExamType);
    return nullptr;
}

} // namespace lyr
