#pragma once

#include "DatabaseConfig.h"
#include "DirectStatements.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace lyr {

// Failed statements (the statement's text, never its values) and the
// connection's own troubles.
Q_DECLARE_LOGGING_CATEGORY(lyrDatabase)

// One connection to the shared database, the bottom of the records layer: it
// opens the engine's connection, runs statements with bound values (kept
// prepared), reads rows and runs transactions. It knows nothing of patients,
// exams or locks. A connection belongs to the thread that opened it.
class Connection
{
public:
    enum class Access {
        // Never writes. The database must exist with its tables; a file on a
        // read-only medium can be read, and a writer may work beside it.
        ReadOnly,
        // Reads and writes an existing database (SQLite: the file must exist).
        ReadWrite,
        // SQLite: the file is made, readable by its owner only, when it is
        // missing; its folder must exist.
        Create,
        // SQLite: the folder is made as well.
        CreateWithFolder,
    };

    // Raises EDatabaseError, with a German message and without passwords,
    // when the database cannot be opened as asked.
    Connection(const DatabaseConfig &config, Access access);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const DatabaseConfig &config() const { return m_config; }
    DatabaseEngine engine() const { return m_config.engine; }
    QString userName() const { return m_config.userName; }
    // Tells this connection's locks from every other's, this process's included.
    QString sessionId() const { return m_sessionId; }
    bool isReadOnly() const { return m_access == Access::ReadOnly; }
    // The name of Qt's connection; Qt's own statements go through database().
    QString connectionName() const { return m_connectionName; }
    QSqlDatabase database() const;

    // A prepared statement, kept for reuse, executed with the values. The
    // caller finishes it before the next statement.
    QSqlQuery &run(const QString &sql, const QVariantList &values = {});
    // A reading statement, or a writing one with RETURNING: visits its rows,
    // read through the engine's own interface where it can (see
    // DirectStatements), else through Qt.
    void select(const QString &sql, const QVariantList &values, const RowVisitor &visit);
    // Reads the first row only; false when there is none.
    bool selectFirst(const QString &sql, const QVariantList &values,
                     const std::function<void(const RowReader &)> &read);
    // A statement that is not kept (definitions, session settings).
    void execute(const QString &sql);

    // Runs body in one transaction; rolls back and rethrows on failure. A
    // transaction inside another is part of it. On SQLite a writing
    // transaction takes the write lock at its start (BEGIN IMMEDIATE), so
    // what it reads stays true until it commits.
    void transaction(const std::function<void()> &body);
    bool inTransaction() const { return m_transactionDepth > 0; }

    // Whether select may read through the engine's own interface (default on).
    void setDirectReads(bool on) { m_directReads = on; }
    // Whether the driver gave the engine's own connection to read through.
    bool hasDirectReads() const { return m_direct != nullptr; }

    // SQLite: switches the file to its write-ahead log (kept in the file),
    // once the database is known to be one this program may write.
    void useWriteAheadLog();

    // Logs the statement and raises EDatabaseError with the engine's message.
    [[noreturn]] void fail(const QSqlQuery &query, const QString &sql) const;

private:
    void openSqlite();
    void openPostgres();
    QString openSqliteConnection(QSqlDatabase &conn, const QString &databaseName,
                                 const QString &options);
    void close();

    DatabaseConfig m_config;
    Access m_access;
    QString m_connectionName;
    QString m_sessionId;
    QHash<QString, QSqlQuery *> m_statements;
    // Released before the connection closes.
    std::unique_ptr<DirectStatements> m_direct;
    bool m_directReads = true;
    int m_transactionDepth = 0;
};

} // namespace lyr
