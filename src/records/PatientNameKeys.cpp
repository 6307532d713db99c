/*
 * Keeps the table of patient name keys in step with the patient table. open compares the stored
 * key version with NameKey::kVersion and, on a writable connection, rebuilds the whole table in a
 * transaction when they differ; catchUp then adds keys for patients stored without one above the
 * highest number already checked. A read-only connection never writes: outdated or missing keys
 * switch it to in-memory lists instead. write and remove keep single keys in step when a patient
 * is stored or deleted, and insertKeys batches the bulk inserts.
 */
#include "PatientNameKeys.h"

#include "Connection.h"
#include "DatabaseErrors.h"
#include "NameKey.h"
#include "Schema.h"

#include <QSqlQuery>
#include <vector>

namespace lyr {

namespace {

// An upsert: the same statement serves a new patient and a changed name, replacing the four key
// columns of an existing row.
const QString kWriteNameKey = QStringLiteral(
    "INSERT INTO \"LYR PATIENT NAME KEY\" (\"PATIENT ID\", \"LAST NAME KEY\", \"FIRST NAME "
    "KEY\", \"LAST NAME FOLDED\", \"FIRST NAME FOLDED\") VALUES (?, ?, ?, ?, ?) ON CONFLICT "
    "(\"PATIENT ID\") DO UPDATE SET \"LAST NAME KEY\" = excluded.\"LAST NAME KEY\", \"FIRST "
    "NAME KEY\" = excluded.\"FIRST NAME KEY\", \"LAST NAME FOLDED\" = excluded.\"LAST NAME "
    "FOLDED\", \"FIRST NAME FOLDED\" = excluded.\"FIRST NAME FOLDED\"");

// One patient's number with the key computed from its names, gathered before any insert.
struct Row
{
    int32_t id;
    NameKey key;
};

// Many rows per statement: a server round trip per patient would make
// opening a large database slow.
void insertKeys(Connection &connection, const std::vector<Row> &rows)
{
    // Rows go in chunks of 100 with five bound values each: 250 rows make two full statements of
    // 100 rows and one of 50.
    constexpr size_t kRowsPerStatement = 100;
    auto statement = [&](size_t n) {
        QString sql = QStringLiteral(
            "INSERT INTO \"LYR PATIENT NAME KEY\" (\"PATIENT ID\", \"LAST NAME KEY\", "
            "\"FIRST NAME KEY\", \"LAST NAME FOLDED\", \"FIRST NAME FOLDED\") VALUES ");
        for (size_t i = 0; i < n; ++i)
            sql += i ? QStringLiteral(", (?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?)");
        return sql + QStringLiteral(
                         " ON CONFLICT (\"PATIENT ID\") DO UPDATE SET \"LAST NAME KEY\" = "
                         "excluded.\"LAST NAME KEY\", \"FIRST NAME KEY\" = excluded.\"FIRST NAME "
                         "KEY\", \"LAST NAME FOLDED\" = excluded.\"LAST NAME FOLDED\", \"FIRST "
                         "NAME FOLDED\" = excluded.\"FIRST NAME FOLDED\"");
    };
    for (size_t at = 0; at < rows.size(); at += kRowsPerStatement) {
        const size_t n = qMin(rows.size() - at, kRowsPerStatement);
        QVariantList values;
        values.reserve(qsizetype(n) * 5);
        for (size_t i = 0; i < n; ++i) {
            const Row &r = rows[at + i];
            values << r.id << r.key.last << r.key.first << r.key.lastFolded << r.key.firstFolded;
        }
        // The full-size statement is kept; the one for the rest is not.
        if (n == kRowsPerStatement) {
            connection.run(statement(n), values).finish();
        } else {
            // The shorter statement is prepared on a one-off query; a failed prepare or execute is
            // handed to connection.fail with its text.
            QSqlQuery q(connection.database());
            const QString sql = statement(n);
            if (!q.prepare(sql))
                connection.fail(q, sql);
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values.at(i));
            if (!q.exec())
                connection.fail(q, sql);
        }
    }
}

} // namespace

PatientNameKeys::PatientNameKeys(Connection &connection)
    : m_connection(connection)
{}

void PatientNameKeys::open()
{
    const bool current = schema::storedNameKeyVersion(m_connection) == NameKey::kVersion;
    // On a read-only connection stored keys are used only when of the current version; otherwise
    // lists are built in memory and nothing is caught up.
    if (m_connection.isReadOnly()) {
        m_storedKeysUsable = current;
        m_inMemory = !current;
        if (current)
            catchUp(highestPatientId().value_or(INT32_MIN));
        return;
    }
    if (!current) {
        m_connection.transaction([&] {
            // Workstations opening the database at the same moment take
            // turns; the first one computes the keys, the others find them done.
            if (m_connection.engine() == DatabaseEngine::PostgreSQL)
                m_connection.execute(QStringLiteral("SELECT pg_advisory_xact_lock(0, 1)"));
            // Checked again under the lock: another workstation may have finished the keys while
            // this one waited.
            if (schema::storedNameKeyVersion(m_connection) == NameKey::kVersion)
                return;
            // Keys written by a newer version are never overwritten with older rules; opening
            // fails instead.
            if (schema::storedNameKeyVersion(m_connection) > NameKey::kVersion)
                throw EDatabaseError(
                    QStringLiteral("Die Namensschlüssel der Datenbank %1 stammen von einer "
                                   "neueren Programmversion (Version %2); diese Version von Lyr "
                                   "kann sie nicht fortschreiben.")
                        .arg(m_connection.config().displayName())
                        .arg(schema::storedNameKeyVersion(m_connection)));
            rebuild();
            // writeVersion is reached only after rebuild returns, so a throwing rebuild never
            // marks the keys current.
            schema::writeVersion(m_connection, schema::kNameKeyPart, NameKey::kVersion);
        });
    }
    // With no patient the value is INT32_MIN, which catchUp treats as already checked and returns
    // at once.
    catchUp(highestPatientId().value_or(INT32_MIN));
}

std::optional<int32_t> PatientNameKeys::highestPatientId()
{
    std::optional<int32_t> highest;
    // MAX over an empty table yields one NULL row, so highest stays nullopt.
    m_connection.selectFirst(QStringLiteral("SELECT MAX(\"PATIENT ID\") FROM \"PATIENT\""), {},
                             [&](const RowReader &r) {
                                 if (!r.isNull(0))
                                     highest = r.toInt(0);
                             });
    return highest;
}

bool PatientNameKeys::catchUp(int32_t highestId)
{
    // Nothing to do when no higher number has appeared or lists are built in memory anyway; the
    // first call, from INT32_MIN, looks at every patient number above it.
    if (highestId <= m_checkedThrough || m_inMemory)
        return false;
    const int added = addMissing(m_checkedThrough);
    // Advanced even when nothing was added, so the same range is not searched again.
    m_checkedThrough = highestId;
    return added > 0;
}

int PatientNameKeys::addMissing(int32_t above)
{
    std::vector<Row> rows;
    m_connection.select(
        QStringLiteral("SELECT p.\"PATIENT ID\", p.\"PATIENT LAST NAME\", p.\"PATIENT FIRST "
                       "NAME\" FROM \"PATIENT\" p WHERE p.\"PATIENT ID\" > ? AND NOT EXISTS "
                       "(SELECT 1 FROM \"LYR PATIENT NAME KEY\" k WHERE k.\"PATIENT ID\" = "
                       "p.\"PATIENT ID\")"),
        {above}, [&](const RowReader &r) {
            rows.push_back({r.toInt(0), NameKey::of(r.text(1), r.text(2))});
            return true;
        });
    if (rows.empty())
        return 0;
    // A read-only connection cannot store the missing keys, so its lists switch to memory; the
    // count still makes catchUp return true so the list is read again.
    if (m_connection.isReadOnly()) {
        m_inMemory = true;
        return int(rows.size());
    }
    m_connection.transaction([&] { insertKeys(m_connection, rows); });
    return int(rows.size());
}

void PatientNameKeys::rebuild()
{
    m_connection.transaction([&] {
        // The keys are derived from the names alone: the table is made anew.
        m_connection.execute(QStringLiteral("DROP TABLE IF EXISTS \"LYR PATIENT NAME KEY\""));
        for (const QString &sql : schema::nameKeyTableStatements(m_connection))
            m_connection.execute(sql);
        std::vector<Row> rows;
        m_connection.select(QStringLiteral("SELECT \"PATIENT ID\", \"PATIENT LAST NAME\", "
                                           "\"PATIENT FIRST NAME\" FROM \"PATIENT\""),
                            {}, [&](const RowReader &r) {
                                rows.push_back({r.toInt(0), NameKey::of(r.text(1), r.text(2))});
                                return true;
                            });
        insertKeys(m_connection, rows);
    });
}

void PatientNameKeys::write(int32_t id, const QString &lastName, const QString &firstName)
{
    const NameKey key = NameKey::of(lastName, firstName);
    // Runs within the transaction the caller opened; insert and update of a patient call it after
    // their own statement.
    m_connection.run(kWriteNameKey, {id, key.last, key.first, key.lastFolded, key.firstFolded})
        .finish();
}

void PatientNameKeys::remove(int32_t id)
{
    // A number with no key row deletes nothing.
    m_connection
        .run(QStringLiteral("DELETE FROM \"LYR PATIENT NAME KEY\" WHERE \"PATIENT ID\" = ?"), {id})
        .finish();
}

} // namespace lyr
