#pragma once

#include "StatementAdapter.h"

#include <QHash>
#include <QSet>
#include <QVariantList>
#include <memory>
#include <optional>

namespace lyr {

class Connection;

inline constexpr int kPatientTableId = 1;
inline constexpr int kExamTableId = 2;

// Record locks that other workstations can see together with the holder's
// user name. A workstation answers for its own locks from its own set first,
// so it sees them as its own (empty user name).
//
// Writers of a record ask for a write condition: a piece of SQL that is true
// only while this session may write the record (it holds the lock, or nobody
// else does). A write that finds it false changes nothing; the locks then
// say why (mayRetryRefusedWrite). All calls come from the connection's thread.
class RecordLocks
{
public:
    virtual ~RecordLocks() = default;

    // Locks for the connection's engine. The connection outlives them.
    static std::unique_ptr<RecordLocks> create(Connection &connection);

    // This session holds the lock and has not lost it.
    bool holds(int table, int32_t record);
    // Locked by this session (empty name) or another one (its user's name).
    LockInfo probe(int table, int32_t record);
    // Takes the lock (a lost lock is taken anew); raises ERecordLockFailed
    // when another workstation holds it. Locks are counted per record: what
    // shows a record twice (the current and the comparison exam) takes it
    // twice, and the record stays locked until both have let go.
    void lock(int table, int32_t record);
    // Gives one hold back; the lock goes when the last hold goes. A lost one
    // is forgotten.
    void unlock(int table, int32_t record);
    // The record was deleted: the lock on it is given back, whatever holds it.
    void forget(int table, int32_t record);
    // How often this session has taken the record's lock and not given it back.
    int holdCount(int table, int32_t record) const { return m_holds.value(key(table, record)); }
    int ownCount() const { return int(m_own.size()); }

    // Ends the session's locks (the connection is about to close).
    virtual void releaseAll() = 0;

    struct Condition
    {
        QString sql; // with "?" placeholders, to be joined with AND
        QVariantList values;
    };
    // The condition under which a statement may write the record. Raises
    // ERecordLockFailed at once, writing nothing, when this session held the
    // lock and has lost it.
    Condition writeCondition(int table, int32_t record);
    // After a write of an existing record that the condition stopped: true
    // when it may be tried once more (the holder's lock had lapsed and is
    // gone now); else raises ERecordLockFailed with the reason.
    bool mayRetryRefusedWrite(int table, int32_t record);
    // Inside a writing transaction: the user name of another workstation
    // holding the record's lock, nullopt when none does. Until the
    // transaction ends no other workstation takes the lock.
    virtual std::optional<QString> otherHolderInTransaction(int table, int32_t record) = 0;

    // Texts of the failures, naming the record ("Die Untersuchung 17").
    static QString recordName(int table, int32_t record);

protected:
    explicit RecordLocks(Connection &connection)
        : m_connection(connection)
    {}

    // The user name of another session holding the lock; nullopt when free
    // (a lapsed lock counts as free).
    virtual std::optional<QString> otherHolder(int table, int32_t record) = 0;
    virtual bool tryLock(int table, int32_t record) = 0;
    virtual void release(int table, int32_t record) = 0;
    virtual Condition ownCondition(int table, int32_t record) = 0;
    virtual Condition freeCondition(int table, int32_t record) = 0;
    // False when the session's locks may have lapsed (its lease was not
    // renewed in time); its locks then count as lost.
    virtual bool sessionAlive() { return true; }
    // Removes another session's lapsed lock on the record; true when there was one.
    virtual bool clearLapsedHolder(int /*table*/, int32_t /*record*/) { return false; }

    static qint64 key(int table, int32_t record)
    {
        return (qint64(table) << 32) | uint32_t(record);
    }
    // Every lock held counts as lost from now on.
    void loseAll();
    void requireWritable() const;

    Connection &m_connection;
    QSet<qint64> m_own;
    QSet<qint64> m_lost;
    QHash<qint64, int> m_holds; // takers of each lock, own and lost
};

} // namespace lyr
