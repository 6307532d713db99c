#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>

namespace lyr {

class Connection;
class RecordLocks;

// An update found its record gone: raises ERecordDeleted, naming the patient
// or exam; the object keeps its changes for storing them anew.
[[noreturn]] void raiseDeleted(int table, int32_t id);

// Runs the statement that writes one record (its WHERE clause last) under the
// locks' write condition, in the same statement. Raises when the record is
// gone (exists() answers) or may not be written; a holder whose lock had
// lapsed is cleared and the write tried once more.
void writeLocked(Connection &connection, RecordLocks &locks, int table, int32_t id,
                 const QString &sql, const QVariantList &values,
                 const std::function<bool()> &exists);

} // namespace lyr
