/*
 * Writes one patient or exam record under the lock layer's write condition and turns a write of no
 * rows into an error naming the record: gone, or locked by another workstation.
 */
#include "LockedWrite.h"

#include "Connection.h"
#include "DatabaseErrors.h"
#include "RecordLocks.h"

#include <QSqlQuery>

namespace lyr {

void raiseDeleted(int table, int32_t id)
{
    if (table == kPatientTableId)
        throw ERecordDeleted(
            QStringLiteral("Der Proband %1 ist nicht mehr gespeichert; er wurde wohl an einem "
                           "anderen Arbeitsplatz gelöscht. Seine Daten wurden nicht geschrieben "
                           "und können als neuer Proband gespeichert werden.")
                .arg(id));
    throw ERecordDeleted(
        QStringLiteral("Die Untersuchung %1 ist nicht mehr gespeichert; sie wurde wohl an einem "
                       "anderen Arbeitsplatz gelöscht. Ihre Ergebnisse wurden nicht geschrieben "
                       "und können als neue Untersuchung gespeichert werden.")
            .arg(id));
}

void writeLocked(Connection &connection, RecordLocks &locks, int table, int32_t id,
                 const QString &sql, const QVariantList &values,
                 const std::function<bool()> &exists)
{
    // At most two rounds: the first refusal may retry when mayRetryRefusedWrite allows it; a
    // second refusal always raises.
    for (int attempt = 0;; ++attempt) {
        const RecordLocks::Condition condition = locks.writeCondition(table, id);
        // The condition is appended with AND, so sql must end in its WHERE clause, and its values
        // follow the statement's own in placeholder order.
        QSqlQuery &q = connection.run(sql + QStringLiteral(" AND ") + condition.sql,
                                      values + condition.values);
        const bool written = q.numRowsAffected() > 0;
        q.finish();
        if (written)
            return;
        // No rows means the record is missing or the condition is false; exists() tells which.
        if (!exists())
            raiseDeleted(table, id);
        // Raises the reason unless the holder had lapsed or let go meanwhile.
        if (!locks.mayRetryRefusedWrite(table, id) || attempt > 0)
            throw ERecordLockFailed(
                QStringLiteral("%1 wurde nicht gespeichert: ein anderer Arbeitsplatz sperrt die "
                               "Daten gerade.")
                    .arg(RecordLocks::recordName(table, id)));
    }
}

} // namespace lyr
