#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace lyr {

class DbPersistent;
class Exam;
class Patient;

// Whether a stored record is locked, and by whom. UserName is empty when this
// workstation holds the lock itself.
struct LockInfo
{
    bool Locked = false;
    QString UserName;
    bool operator==(const LockInfo &) const = default;
};

// Implements the storage operations of one class of persistent objects. A
// missing record leaves the object unchanged unless the operation says else.
class StatementAdapter
{
public:
    virtual ~StatementAdapter() = default;

    virtual void load(DbPersistent &object) = 0;
    virtual void insert(DbPersistent &object) = 0;
    virtual void update(DbPersistent &object) = 0;
    virtual void deleteRecord(DbPersistent &object) = 0;
    virtual int recordCount() = 0;
    // Probes the engine, so another workstation's lock is seen with its user's name.
    virtual LockInfo getLockInfo(DbPersistent &object);
    virtual void lock(DbPersistent &object);
    virtual void unlock(DbPersistent &object);
};

class PatientStatementAdapter : public StatementAdapter
{
public:
    // Stored patients that may be the same person; empty for none.
    virtual std::vector<std::unique_ptr<Patient>> findSimilar(const Patient &patient) = 0;
    // Patients in name order from the nearest key (last, first) on; maximum -1
    // for no limit. Names are in telephone-book order (NameKey).
    virtual std::vector<std::unique_ptr<Patient>>
    listByName(const QString &lastName, const QString &firstName, int maximum) = 0;
    // The patient's exams (headers only) in order of exam type.
    virtual std::vector<std::unique_ptr<Exam>> listExams(const Patient &patient) = 0;
};

class ExamStatementAdapter : public StatementAdapter
{
public:
    // Reads the stored results into the exam (raises EExamRecordDamaged for a
    // damaged record and ERecordNotFound for a missing one).
    virtual void loadRecord(Exam &exam) = 0;
};

// Maps a persistent object's class to its adapter. A database owns one for
// as long as it is open; objects are given it at construction.
class AdapterRegistry
{
public:
    virtual ~AdapterRegistry() = default;
    // Null for a class without a stored form (the dichotic exam).
    virtual StatementAdapter *adapterFor(const DbPersistent &object) = 0;
};

} // namespace lyr
