#pragma once

#include "StatementAdapter.h"

#include <QSet>
#include <memory>

namespace lyr {

class Database;

inline constexpr int kPatientTableId = 1;
inline constexpr int kExamTableId = 2;

// Record locks that other workstations can see together with the holder's
// user name. A workstation answers for its own locks from its own set first,
// so it sees them as its own (empty user name).
class RecordLocks
{
public:
    virtual ~RecordLocks() = default;

    bool holds(int table, int32_t record) const { return m_own.contains(key(table, record)); }
    // Locked by this session (empty name) or another one (its user's name).
    LockInfo probe(int table, int32_t record);
    // Takes the lock (idempotent); raises ERecordLockFailed when another holds it.
    void lock(int table, int32_t record);
    void unlock(int table, int32_t record);
    int ownCount() const { return int(m_own.size()); }

    // Ends the session's locks (the connection is about to close).
    virtual void releaseAll() = 0;

    static std::unique_ptr<RecordLocks> create(Database &db);

protected:
    explicit RecordLocks(Database &db)
        : m_db(db)
    {}
    // The user name of another session holding the lock; nullopt when free.
    virtual std::optional<QString> otherHolder(int table, int32_t record) = 0;
    virtual bool tryLock(int table, int32_t record) = 0;
    virtual void release(int table, int32_t record) = 0;

    static qint64 key(int table, int32_t record)
    {
        return (qint64(table) << 32) | uint32_t(record);
    }

    Database &m_db;
    QSet<qint64> m_own;
};

} // namespace lyr
