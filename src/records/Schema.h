#pragma once

#include <QString>
#include <QStringList>

namespace lyr {

class Connection;

// The tables of the shared database and their versions. "PATIENT" and "Exam"
// hold exactly the fields of the stored records; the program's own tables
// (name keys, locks, versions) carry the prefix "LYR". The version of the
// program's tables is stored in "LYR SCHEMA VERSION" under the part "SCHEMA"
// (a database without it is version 1); the name keys have a version of
// their own (NameKey::kVersion).
namespace schema {

// 1: the first release. 2: SQLite's lock leases are judged by heartbeats
// ("LYR SESSION") instead of expiry times.
inline constexpr int kVersion = 2;

// Whether the tables "PATIENT" and "Exam" are there.
bool exists(Connection &connection);
// The stored version of the program's tables.
int storedVersion(Connection &connection);
// The stored version of the name keys; 0 when there are none.
int storedNameKeyVersion(Connection &connection);

// Raises EDatabaseError when a newer program wrote the database: this one
// would write it by rules the newer one does not expect.
void refuseNewer(Connection &connection);
// Creates whatever table and index is missing, at the current version.
void create(Connection &connection);
// Brings an older database to the current version in one transaction (a
// database of the current version is left alone).
void upgrade(Connection &connection);

// Integrity of the file or server, completeness of the schema and of the
// name keys, readability of every record; one German line per problem,
// empty when everything is in order.
QStringList check(Connection &connection);

// Statements of the name key table, for rebuilding it.
QStringList nameKeyTableStatements(Connection &connection);
// Writes (or replaces) the version of a part.
void writeVersion(Connection &connection, const QString &part, int version);
extern const QString kNameKeyPart;

} // namespace schema
} // namespace lyr
