#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace lyr {

class Connection;
class Database;

// Copies the patients and exams of one database into another, of either
// engine: every row with its number, its fields and its exam record byte for
// byte, so GDT numbers and printed reports stay valid. What a workstation
// derives (name keys) is computed anew on the target; locks are not copied.

// The content of the two stored tables, independent of the engine: the
// number of rows and a SHA-256 over every field of every row in the order of
// the numbers (texts as UTF-8, times as "yyyy-mm-dd hh:mm:ss.zzz", dates as
// "yyyy-mm-dd", truth values as 0/1, records as their bytes, nulls marked).
struct TableDigest
{
    qint64 rows = 0;
    QByteArray sha256;
    bool operator==(const TableDigest &) const = default;
};

struct ContentDigest
{
    TableDigest patients;
    TableDigest exams;
    bool operator==(const ContentDigest &) const = default;
};

// Reads the digest in the connection's current transaction (or, outside one,
// statement by statement).
ContentDigest contentDigest(Connection &connection);

// An exam whose record cannot be read: copied as it is, and reported.
struct DamagedRecord
{
    int examId = 0;
    int examType = 0;
    QString reason;
};

struct CopyReport
{
    ContentDigest source; // as read, in one snapshot of the source
    ContentDigest target; // as written, before the target's commit
    QList<DamagedRecord> damaged;
};

// Called now and then while rows are copied: the table ("PATIENT", "Exam"),
// the rows done and the rows in all.
using CopyProgress = std::function<void(const QString &table, qint64 done, qint64 total)>;

enum class CopyTarget {
    // The target must hold no patient and no exam (EDatabaseError otherwise).
    MustBeEmpty,
    // The target's patients and exams are deleted first, in the same
    // transaction.
    Replace,
};

// Whether the database holds neither patients nor exams.
bool holdsNoRecords(Connection &connection);

// Copies source into target: reads one snapshot of the source, writes in one
// transaction on the target, moves the target's number generators past the
// copied numbers and compares both digests before the commit. Raises
// EDatabaseError (the target unchanged) when the target is not empty as
// asked, or when the digests differ.
CopyReport copyRecords(Database &source, Database &target, CopyTarget mode,
                       const CopyProgress &progress = {});

// The counts as German words for messages: "12 Patienten, 40 Untersuchungen".
QString describeCounts(const ContentDigest &digest);

} // namespace lyr
