#pragma once

#include "RecordLocks.h"

#include <QHash>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lyr {

// When other sessions' leases have lapsed, judged by this process's own
// monotonic clock: a session's heartbeat (a counter its holder bumps) that
// has not changed for a whole lease since it was first seen here. Two hosts'
// wall clocks never meet. Shared by the thread that probes and the one that
// renews.
class LeaseWatch
{
public:
    // True when the session's heartbeat has stood still for leaseMs since
    // this process first saw that value.
    bool lapsed(const QString &session, qint64 heartbeat, qint64 leaseMs);
    void forget(const QString &session);

private:
    struct Seen
    {
        qint64 heartbeat;
        qint64 sinceMs; // monotonic
    };
    std::mutex m_mutex;
    QHash<QString, Seen> m_seen;
};

// SQLite: a lock is a row naming the holding session; the session's row
// carries its user's name, its lease and a heartbeat that a thread of its
// own, with a connection of its own, bumps three times a lease, so a busy or
// blocked GUI thread never lets the locks lapse. Another session takes over
// the locks of a session whose heartbeat stood still for a lease (a crashed
// workstation, or one that slept). A holder whose heartbeat could not be
// bumped for a lease (its own clock counting suspended time too) takes its
// locks for lost, and so does one whose session row another has removed:
// its next write of such a record is refused.
class SqliteLeaseLocks : public RecordLocks
{
public:
    explicit SqliteLeaseLocks(Connection &connection);
    ~SqliteLeaseLocks() override;

    void releaseAll() override;
    std::optional<QString> otherHolderInTransaction(int table, int32_t record) override;

protected:
    std::optional<QString> otherHolder(int table, int32_t record) override;
    bool tryLock(int table, int32_t record) override;
    void release(int table, int32_t record) override;
    Condition ownCondition(int table, int32_t record) override;
    Condition freeCondition(int table, int32_t record) override;
    bool sessionAlive() override;
    bool clearLapsedHolder(int table, int32_t record) override;

private:
    struct Holder
    {
        QString session;
        QString userName;
        qint64 heartbeat = 0;
        qint64 leaseMs = 0;
        bool hasSession = false; // false: the row's session is gone
    };
    std::optional<Holder> holderRow(int table, int32_t record);
    bool isLapsed(const Holder &holder);
    void removeSession(const QString &session, qint64 heartbeat);
    // Makes or bumps this session's row; called inside a transaction.
    void touchSession();
    void stopRenewer();
    void renewLoop();

    const qint64 m_leaseMs;
    const QString m_path;
    const QString m_session;
    const QString m_leaseConnection;
    LeaseWatch m_watch;

    // Shared with the renewing thread, which holds the lock only to read and
    // write these, never during a statement.
    std::mutex m_state;
    bool m_hasSessionRow = false;
    qint64 m_renewedAtMs = 0;  // boot-time clock, start of the last good bump
    quint64 m_incarnation = 0; // counts the session rows made
    quint64 m_lapses = 0;      // lapses the renewing thread found
    quint64 m_lapsesSeen = 0;  // of which the connection's thread took note

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_renewer;
};

} // namespace lyr
