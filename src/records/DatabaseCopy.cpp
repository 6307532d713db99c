/*
 * Copies the patient and exam tables from one connection to another and proves the copy by digest.
 * Each table is described once as a list of typed columns, from which the code builds quoted
 * SELECT and INSERT text. readTable streams rows in key order, turning each field into a bound
 * value and a canonical byte form that feeds one SHA-256. copyRecords nests the target's
 * transaction inside a read transaction on the source, then rejects or clears a non-empty target
 * and inserts row by row while reporting progress and unreadable exam records. It then moves
 * number generators and rebuilds name keys, and throws unless the target's fresh digest equals the
 * source's.
 */
#include "DatabaseCopy.h"

#include "Connection.h"
#include "Database.h"
#include "DatabaseErrors.h"
#include "Exam.h"
#include "ExamRecord.h"
#include "ExamStatements.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtEndian>
#include <optional>

namespace lyr {

namespace {

// How a column is read, compared and written on both engines.
enum class Kind { Number, Text, Truth, Date, Stamp, Bytes };

// One column: its name, quoted where used, and the kind that picks how readField converts and
// canonicalises it.
struct Column
{
    const char *name;
    Kind kind;
};

// A stored table as the copy sees it: key names the column rows are ordered by, and columns fixes
// the field order used by SELECT, INSERT, the hash and the bound values alike.
struct Table
{
    const char *name;
    const char *key;
    QList<Column> columns; // the key first
};

// The patient columns in the order their fields are read, hashed and inserted; source and target
// are both read through this one list, so their digests stay comparable.
const Table &patientTable()
{
    static const Table t{"PATIENT",
                         "PATIENT ID",
                         {{"PATIENT ID", Kind::Number},
                          {"PATIENT LAST NAME", Kind::Text},
                          {"PATIENT FIRST NAME", Kind::Text},
                          {"PATIENT SEX MALE", Kind::Truth},
                          {"PATIENT DATE OF BIRTH", Kind::Date},
                          {"PATIENT STREET", Kind::Text},
                          {"PATIENT ZIPCODE", Kind::Text},
                          {"PATIENT CITY", Kind::Text},
                          {"PATIENT INSURANCE", Kind::Text},
                          {"PATIENT ADDITIONAL ID", Kind::Text},
                          {"PATIENT EXTERNAL ID", Kind::Text}}};
    return t;
}

// copyRecords reads EXAM ID, EXAM TYPE and EXAM RECORD by positions 0, 2 and 6 of this list, so
// those columns must keep their places.
const Table &examTable()
{
    static const Table t{"Exam",
                         "EXAM ID",
                         {{"EXAM ID", Kind::Number},
                          {"PATIENT ID", Kind::Number},
                          {"EXAM TYPE", Kind::Number},
                          {"EXAM CREATION", Kind::Stamp},
                          {"EXAM MODIFICATION", Kind::Stamp},
                          {"EXAM EXAMINER", Kind::Text},
                          {"EXAM RECORD", Kind::Bytes}}};
    return t;
}

// Wraps a name in double quotes so names with spaces, such as "PATIENT ID", and mixed case, such
// as "Exam", reach the engine exactly as written.
QString quoted(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

// Dates and times are read as text on both engines.
QString selectStatement(const Table &table)
{
    QStringList fields;
    for (const Column &c : table.columns)
        fields << (c.kind == Kind::Date || c.kind == Kind::Stamp
                       ? QStringLiteral("CAST(%1 AS TEXT)").arg(quoted(c.name))
                       : quoted(c.name));
    // For the patient table this gives SELECT "PATIENT ID", …, CAST("PATIENT DATE OF BIRTH" AS
    // TEXT), … FROM "PATIENT" ORDER BY "PATIENT ID"; the ordering makes both engines hash rows in
    // the same sequence.
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(fields.join(QStringLiteral(", ")), quoted(table.name), quoted(table.key));
}

// One ? per column in column order; the values list built from readTable's fields is bound to it
// position by position.
QString insertStatement(const Table &table)
{
    QStringList fields, marks;
    for (const Column &c : table.columns) {
        fields << quoted(c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table.name), fields.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// PostgreSQL leaves out trailing zeros of the milliseconds that SQLite's text
// keeps: "2024-05-01 10:00:00.5" and "2024-05-01 10:00:00" become
// "2024-05-01 10:00:00.500" and "2024-05-01 10:00:00.000".
QString canonicalStamp(QString s)
{
    // A 19-character text is a time without any fraction.
    if (s.size() == 19)
        return s + QStringLiteral(".000");
    // A fraction of up to two digits, or a bare dot, is padded to three digits; other lengths, a
    // longer fraction included, pass unchanged.
    if (s.size() > 19 && s.size() < 23 && s.at(19) == QLatin1Char('.'))
        return s.leftJustified(23, QLatin1Char('0'));
    return s;
}

// One row's field as bound on the target and as hashed.
struct Field
{
    // Typed for binding: a null keeps its column's type as a null QVariant of that type, so the
    // target receives a typed null.
    QVariant value;
    // The engine-independent bytes that hashField writes; empty for a null.
    QByteArray canonical;
    bool null = false;
};

// Every reader call is made even for a null; whatever it returns is discarded at the end, so a
// null and an empty text differ only by the flag hashField records.
Field readField(const RowReader &r, int i, Kind kind)
{
    Field f;
    f.null = r.isNull(i);
    switch (kind) {
    case Kind::Number:
        f.value = f.null ? QVariant(QMetaType::fromType<qint64>()) : QVariant(r.toInt64(i));
        // Numbers hash as decimal text, so 42 becomes "42" whichever engine delivered it.
        f.canonical = QByteArray::number(r.toInt64(i));
        break;
    case Kind::Truth:
        f.value = f.null ? QVariant(QMetaType::fromType<bool>()) : QVariant(r.toBool(i));
        f.canonical = r.toBool(i) ? "1" : "0";
        break;
    case Kind::Text:
    case Kind::Date:
    case Kind::Stamp: {
        // Only stamps are normalised; dates are taken as the engine's text from the CAST in
        // selectStatement.
        const QString text = kind == Kind::Stamp ? canonicalStamp(r.text(i)) : r.text(i);
        f.value = f.null ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
        f.canonical = text.toUtf8();
        break;
    }
    case Kind::Bytes:
        // Record bytes are hashed and bound unchanged.
        f.canonical = r.bytes(i);
        f.value = f.null ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(f.canonical);
        break;
    }
    // Drops whatever the reader returned for a null so it cannot reach the hash.
    if (f.null)
        f.canonical.clear();
    return f;
}

// Frames each field so adjacent fields cannot run together: a null adds the single byte 0, a value
// adds 1, its length as four big-endian bytes, then its bytes. "ab" thus hashes as 01 00 00 00 02
// 'a' 'b', unlike "a" followed by "b".
void hashField(QCryptographicHash &hash, const Field &f)
{
    if (f.null) {
        hash.addData(QByteArrayView("\0", 1));
        return;
    }
    // Big-endian fixes the byte order of the length on every host.
    const quint32 size = qToBigEndian(quint32(f.canonical.size()));
    hash.addData(QByteArrayView("\1", 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
    hash.addData(f.canonical);
}

// Visits every row of the table in the order of its numbers, with its fields.
TableDigest readTable(Connection &connection, const Table &table,
                      const std::function<void(const QList<Field> &)> &visit)
{
    // One hash runs over all rows in key order, so the digest depends on row order and count as
    // well as on content.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    TableDigest digest;
    // fields is reused for every row; a visitor must copy what it keeps before returning.
    QList<Field> fields(table.columns.size());
    connection.select(selectStatement(table), {}, [&](const RowReader &r) {
        for (int i = 0; i < table.columns.size(); ++i) {
            fields[i] = readField(r, i, table.columns.at(i).kind);
            hashField(hash, fields[i]);
        }
        ++digest.rows;
        if (visit)
            visit(fields);
        // true asks for the next row, as the row loops in DirectStatements expect.
        return true;
    });
    digest.sha256 = hash.result();
    return digest;
}

// A separate COUNT(*), used for progress totals and the emptiness check.
qint64 rowCount(Connection &connection, const Table &table)
{
    qint64 count = 0;
    connection.selectFirst(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table.name)), {},
                           [&](const RowReader &r) { count = r.toInt64(0); });
    return count;
}

// Where a connection ends up: the file, or the server and its database.
QString placeOf(Connection &connection)
{
    // canonicalFilePath resolves links and relative parts, so two spellings of one file compare
    // equal.
    if (connection.engine() == DatabaseEngine::SQLite)
        return QStringLiteral("sqlite:") + QFileInfo(connection.config().name).canonicalFilePath();
    // A PostgreSQL place is the server address, port and database name as the server reports them:
    // postgresql:<address>:<port>/<database>.
    QString place = QStringLiteral("postgresql:");
    connection.selectFirst(
        QStringLiteral("SELECT CAST(inet_server_addr() AS TEXT), inet_server_port(), "
                       "current_database()"),
        {}, [&](const RowReader &r) {
            place += r.text(0) + QLatin1Char(':') + r.text(1) + QLatin1Char('/') + r.text(2);
        });
    return place;
}

// A PostgreSQL number generator continues after the highest number copied;
// SQLite's does so by itself.
void moveNumberGenerator(Connection &connection, const Table &table)
{
    if (connection.engine() != DatabaseEngine::PostgreSQL)
        return;
    // setval with false makes the given value the next one handed out: with highest copied number
    // 40 the next insert gets 41, and an empty table restarts at 1.
    connection.selectFirst(
        QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                       "COALESCE(MAX(%3), 0) + 1, false) FROM %1")
            .arg(quoted(table.name), QLatin1String(table.key), quoted(table.key)),
        {}, [](const RowReader &) {});
}

// The exam's record, if it has a stored form, must be readable.
std::optional<DamagedRecord> damageOf(int examId, int examType, const QByteArray &bytes)
{
    // Exam types without a record statement have no stored form and are not checked.
    if (!recordStatementFor(examType))
        return std::nullopt;
    try {
        // Decoding only detects damage; its result is discarded and the bytes are copied either
        // way.
        decodeStoredRecord(examType, bytes);
    } catch (const EExamRecordDamaged &e) {
        return DamagedRecord{examId, examType, e.reason()};
    }
    return std::nullopt;
}

} // namespace

// Patients first, then exams, each read in full without a visitor.
ContentDigest contentDigest(Connection &connection)
{
    return {readTable(connection, patientTable(), {}), readTable(connection, examTable(), {})};
}

// Counts only the two copied tables; rows of the name key table are not considered.
bool holdsNoRecords(Connection &connection)
{
    return rowCount(connection, patientTable()) == 0 && rowCount(connection, examTable()) == 0;
}

QString describeCounts(const ContentDigest &digest)
{
    return QStringLiteral("%1 Patienten, %2 Untersuchungen")
        .arg(digest.patients.rows)
        .arg(digest.exams.rows);
}

CopyReport copyRecords(Database &source, Database &target, CopyTarget mode,
                       const CopyProgress &progress)
{
    Connection &from = source.connection();
    Connection &to = target.connection();
    // Compares resolved places, so one database reached under two configurations is refused before
    // anything is written.
    if (placeOf(from) == placeOf(to))
        throw EDatabaseError(QStringLiteral("Quelle und Ziel sind dieselbe Datenbank (%1).")
                                 .arg(to.config().displayName()));
    CopyReport report;
    // The target's transaction runs inside the source's, so the source snapshot stays open until
    // writing and the digest comparison are done; an exception inside leaves through both.
    from.transaction([&] {
        // One snapshot of the source, whatever its workstations write meanwhile.
        if (from.engine() == DatabaseEngine::PostgreSQL)
            from.execute(
                QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        to.transaction([&] {
            // The check and the deletes happen inside the target transaction, so a later failure
            // leaves the old content in place.
            if (!holdsNoRecords(to)) {
                if (mode == CopyTarget::MustBeEmpty)
                    throw EDatabaseError(
                        QStringLiteral("Die Zieldatenbank %1 ist nicht leer (%2).")
                            .arg(to.config().displayName(), describeCounts(contentDigest(to))));
                // Exams go before the patients they refer to by PATIENT ID, and the name key rows
                // go too because they are rebuilt after the copy.
                for (const char *table : {"Exam", "PATIENT", "LYR PATIENT NAME KEY"})
                    to.run(QStringLiteral("DELETE FROM %1").arg(quoted(table))).finish();
            }
            // Patients before exams, so each exam's patient already exists on the target when the
            // exam is inserted.
            for (const Table *table : {&patientTable(), &examTable()}) {
                const QString tableName = QLatin1String(table->name);
                // The total is counted apart from the read, inside the same source transaction.
                const qint64 total = rowCount(from, *table);
                const QString insert = insertStatement(*table);
                const bool exams = table == &examTable();
                qint64 done = 0;
                // values is reused: each row overwrites every position before it is bound.
                QVariantList values(table->columns.size());
                const TableDigest digest = readTable(from, *table, [&](const QList<Field> &row) {
                    for (int i = 0; i < row.size(); ++i)
                        values[i] = row.at(i).value;
                    // Rows are inserted with their own numbers, so copied ids match the source's.
                    to.run(insert, values).finish();
                    // Positions 0, 2 and 6 are EXAM ID, EXAM TYPE and EXAM RECORD in examTable;
                    // the record's canonical form is its bytes, empty for a null.
                    if (exams)
                        if (auto damage = damageOf(int(row.at(0).value.toLongLong()),
                                                   int(row.at(2).value.toLongLong()),
                                                   row.at(6).canonical))
                            report.damaged << *damage;
                    // Reports every 500th row and the last one: with 1200 rows, at 500, 1000 and
                    // 1200.
                    if (progress && (++done % 500 == 0 || done == total))
                        progress(tableName, done, total);
                });
                (exams ? report.source.exams : report.source.patients) = digest;
                // An empty table never calls the visitor, so progress gets one 0-of-0 call to show
                // the table was passed.
                if (progress && digest.rows == 0)
                    progress(tableName, 0, 0);
                // Runs after the table's rows are in, so MAX sees every copied number.
                moveNumberGenerator(to, *table);
            }
            // Name keys are derived data and are built on the target instead of being copied.
            target.rebuildNameKeys();
            // Read back inside the target's open transaction, so it sees exactly the rows just
            // inserted.
            report.target = contentDigest(to);
            // Any difference in a row count or a hash throws while still inside the target
            // transaction.
            if (!(report.target == report.source))
                throw EDatabaseError(
                    QStringLiteral("Die Kopie stimmt nicht mit der Quelle überein (Quelle: %1, "
                                   "Ziel: %2); die Zieldatenbank bleibt unverändert.")
                        .arg(describeCounts(report.source), describeCounts(report.target)));
        });
    });
    return report;
}

} // namespace lyr
