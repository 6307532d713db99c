#include "RecordLocks.h"

#include "Connection.h"
#include "DatabaseErrors.h"
#include "LeaseLocks.h"

namespace lyr {

QString RecordLocks::recordName(int table, int32_t record)
{
    return table == kPatientTableId ? QStringLiteral("Der Proband %1").arg(record)
                                    : QStringLiteral("Die Untersuchung %1").arg(record);
}

void RecordLocks::loseAll()
{
    m_lost.unite(m_own);
    m_own.clear();
}

void RecordLocks::requireWritable() const
{
    if (m_connection.isReadOnly())
        throw EDatabaseError(QStringLiteral("Die Datenbank %1 ist nur zum Lesen geöffnet.")
                                 .arg(m_connection.config().displayName()));
}

bool RecordLocks::holds(int table, int32_t record)
{
    if (m_own.isEmpty())
        return false;
    if (!sessionAlive())
        loseAll();
    return m_own.contains(key(table, record));
}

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
    if (holds(table, record)) {
        ++m_holds[key(table, record)];
        return;
    }
    requireWritable();
    if (!tryLock(table, record)) {
        const std::optional<QString> holder = otherHolder(table, record);
        throw ERecordLockFailed(
            QStringLiteral("Der Datensatz ist gesperrt; er wird an einem anderen Arbeitsplatz von "
                           "%1 eingesehen.")
                .arg(holder.value_or(QStringLiteral("?"))));
    }
    const qint64 k = key(table, record);
    // A lock taken anew after it had lapsed is taken for those still
    // showing the record: their holds stay as they were.
    const bool retaken = m_lost.remove(k);
    m_own.insert(k);
    int &holds = m_holds[k];
    if (!retaken || holds == 0)
        ++holds;
}

void RecordLocks::forget(int table, int32_t record)
{
    m_holds.remove(key(table, record));
    unlock(table, record);
}

void RecordLocks::unlock(int table, int32_t record)
{
    const qint64 k = key(table, record);
    if (auto it = m_holds.find(k); it != m_holds.end()) {
        if (--it.value() > 0)
            return;
        m_holds.erase(it);
    }
    if (m_lost.remove(k)) {
        try {
            release(table, record); // the row may still be there
        } catch (const LyrError &) {
        }
        return;
    }
    if (!m_own.contains(k))
        return;
    release(table, record);
    m_own.remove(k);
}

RecordLocks::Condition RecordLocks::writeCondition(int table, int32_t record)
{
    const qint64 k = key(table, record);
    if (!m_own.isEmpty() && !sessionAlive())
        loseAll();
    if (m_lost.contains(k))
        throw ERecordLockFailed(
            QStringLiteral("%1 wurde nicht gespeichert: die Sperre dieses Arbeitsplatzes ist "
                           "abgelaufen (der Rechner hat zu lange geruht oder die Datenbank war zu "
                           "lange nicht erreichbar), und ein anderer Arbeitsplatz kann die Daten "
                           "inzwischen geändert haben. Bitte laden Sie die Daten neu.")
                .arg(recordName(table, record)));
    return m_own.contains(k) ? ownCondition(table, record) : freeCondition(table, record);
}

bool RecordLocks::mayRetryRefusedWrite(int table, int32_t record)
{
    const qint64 k = key(table, record);
    if (m_own.contains(k)) {
        // The lock row is gone: another workstation took the lock over.
        m_own.remove(k);
        m_lost.insert(k);
        writeCondition(table, record); // raises the lost lock's message
    }
    if (clearLapsedHolder(table, record))
        return true;
    const std::optional<QString> holder = otherHolder(table, record);
    if (!holder)
        return true; // given back in the meantime
    throw ERecordLockFailed(
        QStringLiteral("%1 wurde nicht gespeichert: die Daten werden im Moment an einem "
                       "anderen Arbeitsplatz von %2 eingesehen.")
            .arg(recordName(table, record), *holder));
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
    explicit PgAdvisoryLocks(Connection &connection)
        : RecordLocks(connection)
    {
        if (connection.isReadOnly())
            return;
        m_connection
            .run(QStringLiteral("DELETE FROM \"LYR LOCK HOLDER\" h WHERE NOT EXISTS (SELECT 1 "
                                "FROM pg_stat_activity a WHERE a.pid = h.\"BACKEND PID\")"))
            .finish();
        m_connection
            .run(QStringLiteral(
                     "INSERT INTO \"LYR LOCK HOLDER\" (\"BACKEND PID\", \"BACKEND START\", \"USER "
                     "NAME\") SELECT pid, backend_start, ? FROM pg_stat_activity WHERE pid = "
                     "pg_backend_pid() ON CONFLICT (\"BACKEND PID\") DO UPDATE SET \"BACKEND "
                     "START\" = EXCLUDED.\"BACKEND START\", \"USER NAME\" = EXCLUDED.\"USER "
                     "NAME\""),
                 {m_connection.userName()})
            .finish();
    }

    void releaseAll() override
    {
        if (!m_connection.isReadOnly()) {
            try {
                m_connection.run(QStringLiteral("SELECT pg_advisory_unlock_all()")).finish();
                m_connection
                    .run(QStringLiteral("DELETE FROM \"LYR LOCK HOLDER\" WHERE \"BACKEND PID\" = "
                                        "pg_backend_pid()"))
                    .finish();
            } catch (const LyrError &) {
                // The connection is going away; the server drops the locks with it.
            }
        }
        m_own.clear();
        m_lost.clear();
        m_holds.clear();
    }

    std::optional<QString> otherHolderInTransaction(int table, int32_t record) override
    {
        // Held for the transaction, unless another session holds it (this
        // session's own lock lets it through).
        bool free = false;
        m_connection.selectFirst(QStringLiteral("SELECT pg_try_advisory_xact_lock(?, ?)"),
                                 {table, record}, [&](const RowReader &r) { free = r.toBool(0); });
        if (free)
            return std::nullopt;
        return holderName(table, record).value_or(QStringLiteral("?"));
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
        m_connection.selectFirst(sql, {table, record, table, record, table, record},
                                 [&](const RowReader &r) {
                                     if (!r.toBool(0))
                                         out = r.isNull(2) ? QStringLiteral("?") : r.text(2);
                                 });
        return out;
    }

    bool tryLock(int table, int32_t record) override
    {
        bool ok = false;
        m_connection.selectFirst(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"),
                                 {table, record}, [&](const RowReader &r) { ok = r.toBool(0); });
        return ok;
    }

    void release(int table, int32_t record) override
    {
        m_connection.selectFirst(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), {table, record},
                                 [](const RowReader &) {});
    }

    // The session's lock is re-entrant: the transaction's lock on the record
    // is granted to the session that holds it and to no other.
    Condition ownCondition(int table, int32_t record) override
    {
        return freeCondition(table, record);
    }
    Condition freeCondition(int table, int32_t record) override
    {
        return {QStringLiteral("pg_try_advisory_xact_lock(?, ?)"), {table, record}};
    }

private:
    std::optional<QString> holderName(int table, int32_t record)
    {
        std::optional<QString> out;
        m_connection.selectFirst(
            QStringLiteral("SELECT COALESCE(h.\"USER NAME\", a.usename::text) FROM pg_locks l "
                           "JOIN pg_stat_activity a ON a.pid = l.pid LEFT JOIN \"LYR LOCK "
                           "HOLDER\" h ON h.\"BACKEND PID\" = l.pid AND (a.backend_start IS NULL "
                           "OR h.\"BACKEND START\" = a.backend_start) WHERE l.locktype = "
                           "'advisory' AND l.classid = ?::int4::oid AND l.objid = ?::int4::oid "
                           "AND l.granted AND l.pid <> pg_backend_pid() LIMIT 1"),
            {table, record}, [&](const RowReader &r) { out = r.text(0); });
        return out;
    }
};

} // namespace

std::unique_ptr<RecordLocks> RecordLocks::create(Connection &connection)
{
    if (connection.engine() == DatabaseEngine::PostgreSQL)
        return std::make_unique<PgAdvisoryLocks>(connection);
    return std::make_unique<SqliteLeaseLocks>(connection);
}

} // namespace lyr
