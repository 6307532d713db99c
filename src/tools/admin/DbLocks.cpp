// lyr-admin db locks: the records locked now, with their holders.
#include "DbLocks.h"

#include "records/Connection.h"
#include "records/Database.h"
#include "records/RecordLocks.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QThread>

namespace lyr::admin {

namespace {

QString tableName(int table)
{
    // Any table id other than kPatientTableId is named "Exam".
    return table == kPatientTableId ? QStringLiteral("PATIENT") : QStringLiteral("Exam");
}

std::vector<HeldLock> postgresLocks(Database &db)
{
    // The server holds the advisory locks of live sessions only: a crashed
    // workstation's locks are gone the moment its session is.
    std::vector<HeldLock> locks;
    // Advisory locks are matched with objsubid 2, the table id in classid and the record id in
    // objid. The holder's name is joined on both pid and backend start, so a reused pid does not
    // pick up a name left by an earlier session; without a match, the server's user name is used.
    // own marks locks held by this very connection, and rows come sorted by table, then record.
    db.select(
        QStringLiteral(
            "SELECT l.classid::int, l.objid::int, COALESCE(h.\"USER NAME\", a.usename::text), "
            "l.pid = pg_backend_pid(), to_char(a.backend_start AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), l.pid::text FROM pg_locks l JOIN "
            "pg_stat_activity a ON a.pid = l.pid LEFT JOIN \"LYR LOCK HOLDER\" h ON "
            "h.\"BACKEND PID\" = l.pid AND h.\"BACKEND START\" = a.backend_start WHERE "
            "l.locktype = 'advisory' AND l.objsubid = 2 AND l.granted AND l.database = (SELECT "
            "oid FROM pg_database WHERE datname = current_database()) AND l.classid::int IN (?, "
            "?) ORDER BY 1, 2"),
        {kPatientTableId, kExamTableId}, [&](const RowReader &r) {
            locks.push_back(
                {tableName(r.toInt(0)), r.toInt(1), r.text(2), r.toBool(3), r.text(4), r.text(5)});
            return true;
        });
    return locks;
}

// A lock row together with its session's heartbeat and lease, which decide later whether it is
// kept. On SQLite own is always false and since always empty.
struct SqliteRow
{
    HeldLock lock;
    qint64 heartbeat = 0;
    qint64 leaseMs = 0;
    bool hasSession = false;
};

std::vector<SqliteRow> sqliteRows(Database &db)
{
    std::vector<SqliteRow> rows;
    // The LEFT JOIN keeps locks whose session row is gone; hasSession is then false, and such a
    // lock never counts as held.
    db.select(QStringLiteral("SELECT l.\"TABLE ID\", l.\"RECORD ID\", s.\"USER NAME\", "
                             "s.\"HEARTBEAT\", s.\"LEASE MS\", l.\"SESSION ID\", s.\"SESSION ID\" "
                             "IS NOT NULL FROM \"LYR RECORD LOCK\" l LEFT JOIN \"LYR SESSION\" s "
                             "ON s.\"SESSION ID\" = l.\"SESSION ID\" ORDER BY 1, 2"),
              {}, [&](const RowReader &r) {
                  SqliteRow row;
                  row.lock = {
                      tableName(r.toInt(0)), r.toInt(1), r.text(2), false, QString(), r.text(5)};
                  row.heartbeat = r.toInt64(3);
                  row.leaseMs = r.toInt64(4);
                  row.hasSession = r.toBool(6);
                  rows.push_back(row);
                  return true;
              });
    return rows;
}

std::vector<HeldLock> sqliteLocks(Database &db)
{
    // A lock counts while its session renews its lease (a third of the lease
    // at the latest); one whose heartbeat stands still for a whole lease
    // belongs to a workstation that is gone, and is left out.
    std::vector<SqliteRow> rows = sqliteRows(db);
    // A session's first heartbeat is kept, and it counts as alive once a later read shows a
    // different value. The wait lasts at most the longest lease among the sessions, polling every
    // 50 ms. With leases of 3000 and 6000 ms the deadline is 6000 ms, but if every session renews
    // within one second the loop ends then. When no lock has a session, the loop does not run at
    // all.
    QHash<QString, qint64> firstBeat;
    QHash<QString, bool> alive;
    qint64 longest = 0;
    for (const SqliteRow &r : rows) {
        if (!r.hasSession)
            continue;
        firstBeat.insert(r.lock.session, r.heartbeat);
        longest = qMax(longest, r.leaseMs);
    }
    QDeadlineTimer deadline(longest);
    while (alive.size() < firstBeat.size() && !deadline.hasExpired()) {
        db.select(QStringLiteral("SELECT \"SESSION ID\", \"HEARTBEAT\" FROM \"LYR SESSION\""), {},
                  [&](const RowReader &r) {
                      const QString session = r.text(0);
                      if (firstBeat.contains(session) && firstBeat.value(session) != r.toInt64(1))
                          alive.insert(session, true);
                      return true;
                  });
        if (alive.size() < firstBeat.size())
            QThread::msleep(50);
    }
    std::vector<HeldLock> locks;
    // Only locks of sessions seen renewing are returned, in the query's table and record order.
    for (const SqliteRow &r : rows)
        if (alive.contains(r.lock.session))
            locks.push_back(r.lock);
    return locks;
}

} // namespace

std::vector<HeldLock> heldLocks(Database &db)
{
    // Every engine other than PostgreSQL goes the SQLite way, through its lock and session tables.
    return db.engine() == DatabaseEngine::PostgreSQL ? postgresLocks(db) : sqliteLocks(db);
}

} // namespace lyr::admin
