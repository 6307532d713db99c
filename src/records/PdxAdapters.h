#pragma once

#include "StatementAdapter.h"

#include <QVariant>
#include <map>
#include <memory>

namespace lyr {

class Connection;
class ExamPdxStatement;
class PatientNameKeys;
class RecordLocks;

// The patient table on SQL. Text fields are cut to their stored sizes.
//
// Writes are guarded by the record locks: an update writes only while this
// workstation holds the patient's lock or nobody else does, and raises
// ERecordDeleted when the patient is gone (the caller may store it anew) and
// ERecordLockFailed when another workstation holds it or this one lost its
// lock. A delete is refused (EPdxRecordLocked) while another workstation
// views the patient or one of its exams.
class PatientPdxAdapter : public PatientStatementAdapter
{
public:
    PatientPdxAdapter(Connection &connection, RecordLocks &locks, PatientNameKeys &keys,
                      AdapterRegistry &registry);

    void load(DbPersistent &object) override;
    void insert(DbPersistent &object) override;
    void update(DbPersistent &object) override;
    void deleteRecord(DbPersistent &object) override;
    int recordCount() override;
    LockInfo getLockInfo(DbPersistent &object) override;
    void lock(DbPersistent &object) override;
    void unlock(DbPersistent &object) override;

    std::vector<std::unique_ptr<Patient>> findSimilar(const Patient &patient) override;
    std::vector<std::unique_ptr<Patient>>
    listByName(const QString &lastName, const QString &firstName, int maximum) override;
    std::vector<std::unique_ptr<Exam>> listExams(const Patient &patient) override;

private:
    struct Listed;
    bool exists(int32_t id);
    std::unique_ptr<Patient> newPatient() const;
    // Every patient with its name key, in list order (lists of a read-only
    // connection whose stored keys are incomplete).
    std::vector<Listed> allInListOrder();
    std::vector<std::unique_ptr<Patient>> listInMemory(const QString &lastName,
                                                       const QString &firstName, int maximum);

    Connection &m_connection;
    RecordLocks &m_locks;
    PatientNameKeys &m_keys;
    AdapterRegistry &m_registry;
};

// The exam table on SQL; the statement writes and reads the record. Writes
// are guarded by the record locks as the patient's are.
class ExamPdxAdapter : public ExamStatementAdapter
{
public:
    ExamPdxAdapter(Connection &connection, RecordLocks &locks, const ExamPdxStatement &statement);

    void load(DbPersistent &object) override;
    void insert(DbPersistent &object) override;
    // Raises ERecordDeleted ("Die Untersuchung <ID> ist nicht mehr
    // gespeichert ...") when the exam is gone and ERecordLockFailed when it
    // may not be written; Modified stays set then, so the results can be
    // stored anew.
    void update(DbPersistent &object) override;
    // Raises EPdxRecordLocked while any workstation, this one included, views
    // it; the check and the delete are one transaction.
    void deleteRecord(DbPersistent &object) override;
    int recordCount() override;
    LockInfo getLockInfo(DbPersistent &object) override;
    void lock(DbPersistent &object) override;
    void unlock(DbPersistent &object) override;
    void loadRecord(Exam &exam) override;

    const ExamPdxStatement &statement() const { return m_statement; }

private:
    bool exists(int32_t id);

    Connection &m_connection;
    RecordLocks &m_locks;
    const ExamPdxStatement &m_statement;
};

// Maps the stored classes to their adapters: patients to the patient
// adapter, an exam to the adapter of its type's stored form
// (recordStatementFor); classes without a stored form to none.
class PdxAdapterRegistry : public AdapterRegistry
{
public:
    PdxAdapterRegistry(Connection &connection, RecordLocks &locks, PatientNameKeys &keys);
    ~PdxAdapterRegistry() override;

    StatementAdapter *adapterFor(const DbPersistent &object) override;
    PatientPdxAdapter &patients() { return *m_patients; }
    // Null for a type without a stored form.
    ExamPdxAdapter *exams(int examType);

private:
    Connection &m_connection;
    RecordLocks &m_locks;
    std::unique_ptr<PatientPdxAdapter> m_patients;
    std::map<const ExamPdxStatement *, std::unique_ptr<ExamPdxAdapter>> m_exams;
};

} // namespace lyr
