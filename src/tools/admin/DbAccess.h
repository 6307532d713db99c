#pragma once

#include "AdminCommand.h"
#include "records/Database.h"

#include <QJsonObject>
#include <memory>
#include <optional>

namespace lyr {
class Patient;
}

namespace lyr::admin {

// The database named by --db DB, or the configured one without it; nullopt
// after a usage error (exitCode then holds the status).
std::optional<DatabaseConfig> configFrom(Arguments &args, int &exitCode);
// Opens a database that must exist already, for reading only: nothing is
// created, upgraded, locked or written, a writer may work beside it, and a
// file on a read-only medium can be read.
std::unique_ptr<Database> openExisting(const DatabaseConfig &config);
QJsonObject patientJson(const Patient &patient);
// A stored patient. The table is asked first: loading a missing patient would
// silently leave it empty (ERecordNotFound).
std::unique_ptr<Patient> storedPatient(Database &db, int patientId);

} // namespace lyr::admin
