/*
 * Keeps record locks in SQLite as lock rows that name a session, whose own row carries a user
 * name, a lease length and a heartbeat counter. Every tryLock transaction makes or bumps this
 * session's row through touchSession. That call also starts a thread which, on its own connection,
 * bumps the heartbeat about every third of a lease and removes other sessions whose heartbeat
 * LeaseWatch has seen stand still for their lease. The two threads share the last renewal time,
 * the row's incarnation and a lapse counter under m_state. touchSession and sessionAlive read
 * these to learn that this session's locks are lost.
 */
#include "LeaseLocks.h"

#include "Connection.h"
#include "DatabaseErrors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <time.h>

namespace lyr {

namespace {

qint64 clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The holder's own clock counts the time the machine slept: a lease that ran
// out during a suspend is noticed on waking.
qint64 bootMs()
{
    return clockMs(CLOCK_BOOTTIME);
}

// Observers judge by a clock that does not run while they sleep themselves:
// they never take a lock early.
qint64 monotonicMs()
{
    return clockMs(CLOCK_MONOTONIC);
}

// Left join, so a lock row whose session row is gone still comes back, with null user, heartbeat
// and lease and a false last column; the columns fill Holder in that order.
const QString kHolderRow = QStringLiteral(
    "SELECT l.\"SESSION ID\", s.\"USER NAME\", s.\"HEARTBEAT\", s.\"LEASE MS\", s.\"SESSION ID\" "
    "IS NOT NULL FROM \"LYR RECORD LOCK\" l LEFT JOIN \"LYR SESSION\" s ON s.\"SESSION ID\" = "
    "l.\"SESSION ID\" WHERE l.\"TABLE ID\" = ? AND l.\"RECORD ID\" = ?");
const QString kBumpHeartbeat = QStringLiteral(
    "UPDATE \"LYR SESSION\" SET \"HEARTBEAT\" = \"HEARTBEAT\" + 1 WHERE \"SESSION ID\" = ?");
// The EXISTS test ties the delete to the heartbeat that was seen, so the session id is bound
// twice, then that heartbeat.
const QString kRemoveSessionLocks = QStringLiteral(
    "DELETE FROM \"LYR RECORD LOCK\" WHERE \"SESSION ID\" = ? AND EXISTS (SELECT 1 FROM \"LYR "
    "SESSION\" WHERE \"SESSION ID\" = ? AND \"HEARTBEAT\" = ?)");
const QString kRemoveSession =
    QStringLiteral("DELETE FROM \"LYR SESSION\" WHERE \"SESSION ID\" = ? AND \"HEARTBEAT\" = ?");

} // namespace

// --- LeaseWatch ----------------------------------------------------------------------

bool LeaseWatch::lapsed(const QString &session, qint64 heartbeat, qint64 leaseMs)
{
    // A session seen for the first time, or seen with another heartbeat, restarts its wait and is
    // not lapsed on that call. Example: heartbeat 7 first seen at 1000 ms with a 3000 ms lease is
    // lapsed on a sighting at 4000 ms, not at 3999.
    const qint64 now = monotonicMs();
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_seen.find(session);
    if (it == m_seen.end() || it->heartbeat != heartbeat) {
        m_seen.insert(session, {heartbeat, now});
        return false;
    }
    return now - it->sinceMs >= leaseMs;
}

void LeaseWatch::forget(const QString &session)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The next sighting of the session starts a full lease of waiting again.
    m_seen.remove(session);
}

// --- SqliteLeaseLocks ------------------------------------------------------------------

SqliteLeaseLocks::SqliteLeaseLocks(Connection &connection)
    : RecordLocks(connection)
    , m_leaseMs(qMax(1, connection.config().leaseMs))
    , m_path(connection.config().name)
    , m_session(connection.sessionId())
    , m_leaseConnection(connection.connectionName() + QStringLiteral("-lease"))
{}

SqliteLeaseLocks::~SqliteLeaseLocks()
{
    stopRenewer();
}

void SqliteLeaseLocks::releaseAll()
{
    stopRenewer();
    if (m_hasSessionRow) {
        try {
            m_connection.transaction([&] {
                m_connection
                    .run(QStringLiteral("DELETE FROM \"LYR RECORD LOCK\" WHERE \"SESSION ID\" = ?"),
                         {m_session})
                    .finish();
                m_connection
                    .run(QStringLiteral("DELETE FROM \"LYR SESSION\" WHERE \"SESSION ID\" = ?"),
                         {m_session})
                    .finish();
            });
        } catch (const LyrError &) {
            // The rows lapse: others take them over after a lease.
        }
        // Cleared even when the deletes failed, since the renewing thread no longer keeps the old
        // rows alive.
        m_hasSessionRow = false;
    }
    m_own.clear();
    m_lost.clear();
    m_holds.clear();
}

std::optional<SqliteLeaseLocks::Holder> SqliteLeaseLocks::holderRow(int table, int32_t record)
{
    std::optional<Holder> out;
    m_connection.selectFirst(kHolderRow, {table, record}, [&](const RowReader &r) {
        out = Holder{r.text(0), r.text(1), r.toInt64(2), r.toInt64(3), r.toBool(4)};
    });
    return out;
}

bool SqliteLeaseLocks::isLapsed(const Holder &holder)
{
    // A lock whose session row is gone counts as lapsed at once; otherwise LeaseWatch decides, so
    // a holder seen for the first time is never lapsed.
    return !holder.hasSession || m_watch.lapsed(holder.session, holder.heartbeat, holder.leaseMs);
}

void SqliteLeaseLocks::removeSession(const QString &session, qint64 heartbeat)
{
    // Only as seen: a session that renewed in the meantime keeps its locks.
    m_connection.run(kRemoveSessionLocks, {session, session, heartbeat}).finish();
    m_connection.run(kRemoveSession, {session, heartbeat}).finish();
    m_watch.forget(session);
}

std::optional<QString> SqliteLeaseLocks::otherHolder(int table, int32_t record)
{
    const std::optional<Holder> holder = holderRow(table, record);
    // Read-only: this session's own lock and a lapsed holder both answer free, but nothing is
    // removed here.
    if (!holder || holder->session == m_session || isLapsed(*holder))
        return std::nullopt;
    return holder->userName;
}

std::optional<QString> SqliteLeaseLocks::otherHolderInTransaction(int table, int32_t record)
{
    // The transaction holds the write lock: no other session writes a lock
    // row until it ends. A lapsed holder is cleared on the way.
    const std::optional<Holder> holder = holderRow(table, record);
    if (!holder || holder->session == m_session)
        return std::nullopt;
    // A lock row without its session row is deleted by table and record alone.
    if (!holder->hasSession) {
        m_connection
            .run(QStringLiteral("DELETE FROM \"LYR RECORD LOCK\" WHERE \"TABLE ID\" = ? AND "
                                "\"RECORD ID\" = ?"),
                 {table, record})
            .finish();
        return std::nullopt;
    }
    if (isLapsed(*holder)) {
        // Removes every lock of that session, not only this record's, and only if its heartbeat is
        // still the one read.
        removeSession(holder->session, holder->heartbeat);
        return std::nullopt;
    }
    return holder->userName;
}

bool SqliteLeaseLocks::clearLapsedHolder(int table, int32_t record)
{
    bool cleared = false;
    // True only when another session held the record and that hold was cleared; an unlocked record
    // or this session's own lock gives false.
    m_connection.transaction([&] {
        const std::optional<Holder> holder = holderRow(table, record);
        if (holder && holder->session != m_session)
            cleared = !otherHolderInTransaction(table, record).has_value();
    });
    return cleared;
}

void SqliteLeaseLocks::touchSession()
{
    // Held through the statements: the renewing thread must not judge the
    // session lapsed between this bump and the lock it guards.
    std::lock_guard<std::mutex> guard(m_state);
    // Locks held across a lapse stay lost, whatever is taken now.
    if (m_lapses != m_lapsesSeen || (m_hasSessionRow && bootMs() - m_renewedAtMs >= m_leaseMs))
        loseAll();
    m_lapsesSeen = m_lapses;
    // Taken before the statement: the lease counts from before the bump, never from after it.
    const qint64 start = bootMs();
    QSqlQuery &bump = m_connection.run(kBumpHeartbeat, {m_session});
    const bool present = bump.numRowsAffected() == 1;
    bump.finish();
    if (!present) {
        // Removed by another session that judged this one lapsed: whatever
        // this session held is held no more.
        if (m_hasSessionRow)
            loseAll();
        m_connection
            .run(QStringLiteral("INSERT INTO \"LYR SESSION\" (\"SESSION ID\", \"USER NAME\", "
                                "\"HEARTBEAT\", \"LEASE MS\") VALUES (?, ?, 0, ?)"),
                 {m_session, m_connection.userName(), m_leaseMs})
            .finish();
        // A bump the renewing thread ran against the earlier row is dropped on the changed
        // incarnation, so its zero rows count as no lapse.
        ++m_incarnation;
        m_hasSessionRow = true;
    }
    // qMax keeps the later of this renewal and one the renewing thread recorded meanwhile.
    m_renewedAtMs = qMax(m_renewedAtMs, start);
    if (!m_renewer.joinable())
        m_renewer = std::thread([this] { renewLoop(); });
}

bool SqliteLeaseLocks::tryLock(int table, int32_t record)
{
    bool ok = false;
    m_connection.transaction([&] {
        touchSession();
        const std::optional<Holder> holder = holderRow(table, record);
        if (holder && holder->session == m_session) {
            ok = true;
            return;
        }
        // A live holder refuses the lock; a lapsed or orphaned one is cleared there and the insert
        // below takes the record, all in the one transaction.
        if (holder && otherHolderInTransaction(table, record))
            return;
        m_connection
            .run(QStringLiteral("INSERT INTO \"LYR RECORD LOCK\" (\"TABLE ID\", \"RECORD ID\", "
                                "\"SESSION ID\") VALUES (?, ?, ?)"),
                 {table, record, m_session})
            .finish();
        ok = true;
    });
    return ok;
}

void SqliteLeaseLocks::release(int table, int32_t record)
{
    m_connection
        .run(QStringLiteral("DELETE FROM \"LYR RECORD LOCK\" WHERE \"TABLE ID\" = ? AND "
                            "\"RECORD ID\" = ? AND \"SESSION ID\" = ?"),
             {table, record, m_session})
        .finish();
}

RecordLocks::Condition SqliteLeaseLocks::ownCondition(int table, int32_t record)
{
    // A fragment for a write's WHERE clause with its values: true only while this session's lock
    // row exists.
    return {QStringLiteral("EXISTS (SELECT 1 FROM \"LYR RECORD LOCK\" WHERE \"TABLE ID\" = ? AND "
                           "\"RECORD ID\" = ? AND \"SESSION ID\" = ?)"),
            {table, record, m_session}};
}

RecordLocks::Condition SqliteLeaseLocks::freeCondition(int table, int32_t record)
{
    // The inner join keeps a lock row without a session row from blocking the write; a lapsed
    // session whose row still exists blocks it until removed.
    return {QStringLiteral("NOT EXISTS (SELECT 1 FROM \"LYR RECORD LOCK\" l JOIN \"LYR SESSION\" "
                           "s ON s.\"SESSION ID\" = l.\"SESSION ID\" WHERE l.\"TABLE ID\" = ? AND "
                           "l.\"RECORD ID\" = ? AND l.\"SESSION ID\" <> ?)"),
            {table, record, m_session}};
}

bool SqliteLeaseLocks::sessionAlive()
{
    std::lock_guard<std::mutex> guard(m_state);
    if (!m_hasSessionRow)
        return true;
    if (m_lapses != m_lapsesSeen) {
        m_lapsesSeen = m_lapses;
        return false;
    }
    return bootMs() - m_renewedAtMs < m_leaseMs;
}

// --- the renewing thread -----------------------------------------------------------------

void SqliteLeaseLocks::stopRenewer()
{
    {
        // Set under m_mutex so the wait's predicate sees it; notified after the mutex is let go.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_renewer.joinable())
        m_renewer.join();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stop = false;
}

void SqliteLeaseLocks::renewLoop()
{
    const QString &name = m_leaseConnection;
    {
        // Qt database connections serve only the thread that made them, hence one of its own; the
        // block lets conn and the queries go before removeDatabase.
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        conn.setDatabaseName(m_path);
        conn.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!conn.open()) {
            qCWarning(lyrDatabase).noquote()
                << "record lock leases cannot be renewed:" << conn.lastError().text();
        } else {
            QSqlQuery bump(conn);
            QSqlQuery sessions(conn);
            const bool prepared =
                bump.prepare(kBumpHeartbeat) &&
                sessions.prepare(QStringLiteral("SELECT \"SESSION ID\", \"HEARTBEAT\", \"LEASE "
                                                "MS\" FROM \"LYR SESSION\" WHERE \"SESSION ID\" "
                                                "<> ?"));
            // Unprepared statements leave the loop below unrun; the thread then ends and nothing
            // bumps the heartbeat.
            if (!prepared)
                qCWarning(lyrDatabase).noquote()
                    << "record lock leases cannot be renewed:" << bump.lastError().text()
                    << sessions.lastError().text();
            // A third of the lease, at least 50 ms: a 30000 ms lease gives 10000 ms, a 90 ms lease
            // gives 50 ms.
            const auto period = std::chrono::milliseconds(qMax<qint64>(50, m_leaseMs / 3));
            std::unique_lock<std::mutex> guard(m_mutex);
            // wait_for with the predicate answers true once m_stop is set, which ends the loop; a
            // timeout answers false and runs one round.
            while (prepared && !m_wake.wait_for(guard, period, [this] { return m_stop; })) {
                guard.unlock();
                // This session's heartbeat. A bump that fails leaves the time
                // of the last good one: a lease that ran out (the machine
                // slept, the database could not be reached) counts as a
                // lapse, even when the next bump succeeds, for another
                // session may have taken the locks meanwhile.
                quint64 incarnation = 0;
                bool hasRow = false;
                {
                    std::lock_guard<std::mutex> state(m_state);
                    incarnation = m_incarnation;
                    hasRow = m_hasSessionRow;
                    // A lease run out since the last good bump counts as a lapse before this bump
                    // is tried.
                    if (hasRow && bootMs() - m_renewedAtMs >= m_leaseMs)
                        ++m_lapses;
                }
                if (hasRow) {
                    const qint64 start = bootMs();
                    bump.bindValue(0, m_session);
                    const bool ran = bump.exec();
                    // -1 for a failed statement, so it neither renews nor counts as removal.
                    const int rows = ran ? bump.numRowsAffected() : -1;
                    if (!ran)
                        qCWarning(lyrDatabase).noquote()
                            << "record lock lease not renewed:" << bump.lastError().text();
                    bump.finish();
                    std::lock_guard<std::mutex> state(m_state);
                    // If touchSession made a new row meanwhile, this result concerns the earlier
                    // row and is dropped.
                    if (m_incarnation == incarnation) {
                        if (rows == 1)
                            m_renewedAtMs = qMax(m_renewedAtMs, start);
                        else if (rows == 0) // another session removed this one
                            ++m_lapses;
                    }
                }
                // Sessions of crashed workstations are cleared, so their
                // locks do not wait for somebody to look at them.
                std::vector<std::pair<QString, qint64>> lapsed;
                sessions.bindValue(0, m_session);
                if (sessions.exec())
                    while (sessions.next())
                        if (m_watch.lapsed(sessions.value(0).toString(),
                                           sessions.value(1).toLongLong(),
                                           sessions.value(2).toLongLong()))
                            lapsed.emplace_back(sessions.value(0).toString(),
                                                sessions.value(1).toLongLong());
                sessions.finish();
                for (const auto &[session, heartbeat] : lapsed) {
                    QSqlQuery remove(conn);
                    conn.transaction();
                    // The comma expressions bind the values in the order of the placeholders and
                    // then run the statement; && stops at the first failure, which leads to the
                    // rollback.
                    const bool done = remove.prepare(kRemoveSessionLocks) &&
                                      (remove.addBindValue(session), remove.addBindValue(session),
                                       remove.addBindValue(heartbeat), remove.exec()) &&
                                      remove.prepare(kRemoveSession) &&
                                      (remove.addBindValue(session), remove.addBindValue(heartbeat),
                                       remove.exec());
                    remove.finish();
                    if (done)
                        conn.commit();
                    else
                        conn.rollback();
                    m_watch.forget(session);
                }
                guard.lock();
            }
        }
        conn.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace lyr
