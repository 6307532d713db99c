#pragma once

#include <QString>

namespace lyr {

enum class DatabaseEngine { SQLite, PostgreSQL };

// Which database a workstation uses and who it is there. The settings store
// names the engine and the database (sub-key "\Database": "Driver" QSQLITE or
// QPSQL, "Name" a file path or a libpq connection string, "LockLease" the
// lease of a record lock on SQLite in seconds).
struct DatabaseConfig
{
    DatabaseEngine engine = DatabaseEngine::SQLite;
    QString name;     // SQLite file path or libpq connection string (key=value form)
    QString userName; // shown to other workstations as the holder of a lock
    int leaseMs = 30000;

    // "sqlite:PATH" or "postgresql:CONNINFO"; throws EDatabaseError otherwise.
    static DatabaseConfig fromLocation(const QString &location);
    static DatabaseConfig fromSettings();
    // $XDG_DATA_HOME/lyr/LYRDATA.sqlite (default ~/.local/share/lyr/).
    static QString defaultSqlitePath();
    // The login name of the process's user (from the password database).
    static QString loginName();

    // A description without secrets: the engine and, for SQLite, the file;
    // for PostgreSQL host, port and database only.
    QString displayName() const;
};

} // namespace lyr
