#pragma once

#include <QString>
#include <QStringList>

namespace lyr {

enum class DatabaseEngine { SQLite, PostgreSQL };

// Which database a workstation uses and who it is there. The settings store
// names the engine and the database (sub-key "\Database": "Driver" QSQLITE or
// QPSQL, "Name" a file path or a libpq connection string, "LockLease" the
// lease of a record lock on SQLite in seconds).
struct DatabaseConfig
{
    DatabaseEngine engine = DatabaseEngine::SQLite;
    // SQLite file path, or a libpq connection string in key=value form or as
    // a URI (postgresql://user:password@host:port/dbname?key=value).
    QString name;
    QString userName; // shown to other workstations as the holder of a lock
    int leaseMs = 30000;

    // Seconds libpq waits for a server while connecting unless the
    // connection string names its own "connect_timeout".
    static constexpr int kConnectTimeoutSeconds = 10;

    // "sqlite:PATH" or "postgresql:CONNINFO"; throws EDatabaseError otherwise.
    static DatabaseConfig fromLocation(const QString &location);
    static DatabaseConfig fromSettings();
    // $XDG_DATA_HOME/lyr/LYRDATA.sqlite (default ~/.local/share/lyr/).
    static QString defaultSqlitePath();
    // The login name of the process's user (from the password database).
    static QString loginName();

    // A description without secrets: the engine and, for SQLite, the file;
    // for PostgreSQL host, port, database and user only.
    QString displayName() const;

    // The PostgreSQL connection string as libpq gets it: the configured one
    // with connect_timeout added where it names none.
    QString postgresConnectOptions() const;

    // The text with every password of this configuration's connection
    // string, and every password a connection string in the text shows,
    // replaced by "***". Every message and log line that may quote a
    // connection string or libpq's words about one goes through it.
    QString masked(const QString &text) const;
};

// Replaces the passwords a text shows in connection strings ("password=...",
// "password='...'", "?password=..." and "postgresql://user:...@host") by "***".
QString maskPasswords(const QString &text);

} // namespace lyr
