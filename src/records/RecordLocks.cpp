#include "RecordLocks.h"

#include "Database.h"
#include "DatabaseErrors.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lyr {

LockInfo RecordLocks::probe(int table, int32_t record)
{
    if (holds(table, record))
        return {true, QString()};
    if (std::optional<QString> holder = otherHolder(table, record))
        return {true, *holder};
    return {};
}

void RecordLocks::lock(int table, int32_t record)
{
    if (holds(table, record))
        return;
    if (!tryLock(table, record)) {
        const std::optional<QString> holder = otherHolder(table, record);
        throw ERecordLockFailed(
            QStringLiteral("Der Datensatz ist gesperrt; er wird an einem anderen Arbeitsplatz von "
                           "%1 eingesehen.")
                .arg(holder.value_or(QStringLiteral("?"))));
    }
    m_own.insert(key(table, record));
}

void RecordLocks::unlock(int table, int32_t record)
{
    if (!holds(table, record))
        return;
    release(table, record);
    m_own.remove(key(table, record));
}

namespace {

// --- PostgreSQL: session advisory locks --------------------------------------
// A lock is the advisory lock (table, record) of the holder's server session;
// the server drops it the moment that session ends, a crashed workstation
// included. The holder's name comes from the small holder table, keyed by the
// backend's pid and checked against the backend's start time so a reused pid
// never shows a stale name.
class PgAdvisoryLocks : public RecordLocks
{
public:
    explicit PgAdvisoryLocks(Database &db)
        : RecordLocks(db)
    {
        m_db.run(QStringLiteral("DELETE FROM \"LYR LOCK HOLDER\" h WHERE NOT EXISTS (SELECT 1 FROM "
                                "pg_stat_activity a "
                                "WHERE a.pid = h.\"BACKEND PID\")"))
            .finish();
        m_db.run(
                QStringLiteral(
                    "INSERT INTO \"LYR LOCK HOLDER\" (\"BACKEND PID\", \"BACKEND START\", \"USER "
                    "NAME\") SELECT pid, backend_start, ? FROM pg_stat_activity WHERE pid = "
                    "pg_backend_pid() ON CONFLICT (\"BACKEND PID\") DO UPDATE SET \"BACKEND "
                    "START\" = EXCLUDED.\"BACKEND START\", \"USER NAME\" = EXCLUDED.\"USER NAME\""),
                {m_db.userName()})
            .finish();
    }

    void releaseAll() override
    {
        try {
            m_db.run(QStringLiteral("SELECT pg_advisory_unlock_all()")).finish();
            m_db
                .run(QStringLiteral(
                    "DELETE FROM \"LYR LOCK HOLDER\" WHERE \"BACKEND PID\" = pg_backend_pid()"))
                .finish();
        } catch (const LyrError &) {
            // The connection is going away; the server drops the locks with it.
        }
        m_own.clear();
    }

protected:
    std::optional<QString> otherHolder(int table, int32_t record) override
    {
        // One round trip: try the lock; if it was free, give it back at once,
        // else name the session that holds it.
        static const QString sql = QStringLiteral(
            "WITH t AS (SELECT pg_try_advisory_lock(?, ?) AS free) "
            "SELECT t.free, CASE WHEN t.free THEN pg_advisory_unlock(?, ?) END, "
            "CASE WHEN NOT t.free THEN (SELECT COALESCE(h.\"USER NAME\", a.usename::text) "
            "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
            "LEFT JOIN \"LYR LOCK HOLDER\" h ON h.\"BACKEND PID\" = l.pid AND "
            "(a.backend_start IS NULL OR h.\"BACKEND START\" = a.backend_start) "
            "WHERE l.locktype = 'advisory' AND l.classid = ?::int4::oid AND "
            "l.objid = ?::int4::oid AND l.objsubid = 2 AND l.granted LIMIT 1) END FROM t");
        std::optional<QString> out;
        m_db.select(sql, {table, record, table, record, table, record}, [&](const RowReader &r) {
            if (!r.toBool(0))
                out = r.isNull(2) ? QStringLiteral("?") : r.text(2);
            return false;
        });
        return out;
    }

    bool tryLock(int table, int32_t record) override
    {
        QSqlQuery &q =
            m_db.run(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), {table, record});
        const bool ok = q.next() && q.value(0).toBool();
        q.finish();
        return ok;
    }

    void release(int table, int32_t record) override
    {
        m_db.run(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), {table, record}).finish();
    }
};

// --- SQLite: lock rows with leases --------------------------------------------
// A lock is a row naming the session and its user, valid until its lease runs
// out. A thread of its own, with its own connection, renews the session's
// leases, so a busy or blocked GUI thread never lets them lapse; a crashed
// workstation's rows lapse after one lease and are then taken over.
class SqliteLeaseLocks : public RecordLocks
{
public:
    explicit SqliteLeaseLocks(Database &db)
        : RecordLocks(db)
        , m_leaseMs(qMax(1, db.config().leaseMs))
        , m_path(db.config().name)
        , m_session(db.sessionId())
        , m_leaseConnection(db.connectionName() + QStringLiteral("-lease"))
    {
        m_db.run(QStringLiteral("DELETE FROM \"LYR RECORD LOCK\" WHERE \"EXPIRES\" < ?"), {now()})
            .finish();
        m_renewer = std::thread([this] { renewLoop(); });
    }

    ~SqliteLeaseLocks() override { stopRenewer(); }

    void releaseAll() override
    {
        stopRenewer();
        try {
            m_db.run(QStringLiteral("DELETE FROM \"LYR RECORD LOCK\" WHERE \"SESSION ID\" = ?"),
                     {m_db.sessionId()})
                .finish();
        } catch (const LyrError &) {
            // The rows lapse with their lease.
        }
        m_own.clear();
    }

protected:
    std::optional<QString> otherHolder(int table, int32_t record) override
    {
        static const QString sql =
            QStringLiteral("SELECT \"USER NAME\" FROM \"LYR RECORD LOCK\" WHERE \"TABLE ID\" = ? "
                           "AND \"RECORD ID\" = ? AND \"EXPIRES\" >= ? AND \"SESSION ID\" <> ?");
        std::optional<QString> out;
        m_db.select(sql, {table, record, now(), m_db.sessionId()}, [&](const RowReader &r) {
            out = r.text(0);
            return false;
        });
        return out;
    }

    bool tryLock(int table, int32_t record) override
    {
        const qint64 t = now();
        QSqlQuery &q = m_db.run(
            QStringLiteral(
                "INSERT INTO \"LYR RECORD LOCK\" (\"TABLE ID\", \"RECORD ID\", \"SESSION ID\", "
                "\"USER NAME\", \"EXPIRES\") VALUES (?, ?, ?, ?, ?) ON CONFLICT (\"TABLE ID\", "
                "\"RECORD ID\") DO UPDATE SET \"SESSION ID\" = excluded.\"SESSION ID\", \"USER "
                "NAME\" = excluded.\"USER NAME\", \"EXPIRES\" = excluded.\"EXPIRES\" WHERE "
                "\"LYR RECORD LOCK\".\"EXPIRES\" < ? OR \"LYR RECORD LOCK\".\"SESSION ID\" = "
                "excluded.\"SESSION ID\""),
            {table, record, m_db.sessionId(), m_db.userName(), t + m_leaseMs, t});
        const bool ok = q.numRowsAffected() == 1;
        q.finish();
        return ok;
    }

    void release(int table, int32_t record) override
    {
        m_db.run(QStringLiteral("DELETE FROM \"LYR RECORD LOCK\" WHERE \"TABLE ID\" = ? AND "
                                "\"RECORD ID\" = ? AND \"SESSION ID\" = ?"),
                 {table, record, m_db.sessionId()})
            .finish();
    }

private:
    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    void stopRenewer()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_renewer.joinable())
            m_renewer.join();
    }

    void renewLoop()
    {
        const QString &name = m_leaseConnection;
        {
            QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            conn.setDatabaseName(m_path);
            conn.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            if (conn.open()) {
                QSqlQuery q(conn);
                q.prepare(QStringLiteral("UPDATE \"LYR RECORD LOCK\" SET \"EXPIRES\" = ? WHERE "
                                         "\"SESSION ID\" = ?"));
                std::unique_lock<std::mutex> guard(m_mutex);
                const auto period = std::chrono::milliseconds(qMax(50, m_leaseMs / 3));
                while (!m_wake.wait_for(guard, period, [this] { return m_stop; })) {
                    guard.unlock();
                    q.bindValue(0, now() + m_leaseMs);
                    q.bindValue(1, m_session);
                    if (!q.exec())
                        qWarning("Record lock lease not renewed: %s",
                                 qPrintable(q.lastError().text()));
                    q.finish();
                    guard.lock();
                }
            } else {
                qWarning("Record lock leases cannot be renewed: %s",
                         qPrintable(conn.lastError().text()));
            }
            conn.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    const int m_leaseMs;
    const QString m_path;
    const QString m_session;
    const QString m_leaseConnection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_renewer;
};

} // namespace

std::unique_ptr<RecordLocks> RecordLocks::create(Database &db)
{
    if (db.engine() == DatabaseEngine::PostgreSQL)
        return std::make_unique<PgAdvisoryLocks>(db);
    return std::make_unique<SqliteLeaseLocks>(db);
}

} // namespace lyr
