#pragma once

#include "DatabaseConfig.h"
#include "DirectStatements.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace lyr {

class AdapterRegistry;
class ExamStatementAdapter;
class PatientStatementAdapter;
class RecordLocks;

// The database module: one connection to the shared patient and exam tables,
// the record locks of this workstation and the adapter registry. All access
// runs on the thread that opened it.
//
// Tables "PATIENT" and "Exam" hold exactly the fields of the stored records;
// the folded name keys and the locks live in tables of their own.
class Database
{
public:
    enum class SchemaMode {
        Default,         // SQLite: create on first use; PostgreSQL: must exist
        CreateIfMissing, // "lyr-admin db init"
        RequireExisting,
    };

    explicit Database(const DatabaseConfig &config, SchemaMode mode = SchemaMode::Default);
    // Releases this session's locks and closes the connection.
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The database that objects created without a registry use.
    static Database *current();
    void makeCurrent();

    const DatabaseConfig &config() const { return m_config; }
    DatabaseEngine engine() const { return m_config.engine; }
    QString userName() const { return m_config.userName; }
    QString sessionId() const { return m_sessionId; }

    AdapterRegistry &registry();
    PatientStatementAdapter &patients();
    // The adapter of an exam type's class; null for types without a stored form.
    ExamStatementAdapter *examAdapter(int examType);
    RecordLocks &locks();

    // Creates the tables and indexes that are missing (idempotent).
    void createSchema();
    bool schemaExists();
    // Integrity of the file or server and completeness of the schema; one
    // German line per problem, empty when everything is in order.
    QStringList check();

    // --- statements (bound parameters only) --------------------------------
    // A prepared statement, kept for reuse, executed with the values.
    QSqlQuery &run(const QString &sql, const QVariantList &values = {});
    // A reading statement: visits its rows, read through the engine's own
    // interface where it can (see DirectStatements), else through Qt.
    void select(const QString &sql, const QVariantList &values, const RowVisitor &visit);
    // Whether select may read through the engine's own interface (default on).
    void setDirectReads(bool on) { m_directReads = on; }
    // Whether the driver gave the engine's own connection to read through.
    bool hasDirectReads() const { return m_direct != nullptr; }
    // Runs body in one transaction; rolls back and rethrows on failure.
    void transaction(const std::function<void()> &body);
    QString connectionName() const { return m_connectionName; }

    // Computes the name keys of every patient anew (in one transaction).
    void rebuildNameKeys();

private:
    // Keys of an older version (or none) are computed anew on opening.
    void upgradeNameKeys();
    int storedNameKeyVersion();
    void openSqlite();
    void openPostgres();
    void execPlain(const QString &sql);
    [[noreturn]] void fail(const QSqlQuery &query, const QString &what) const;

    DatabaseConfig m_config;
    QString m_connectionName;
    QString m_sessionId;
    QHash<QString, QSqlQuery *> m_statements;
    // Released before the connection closes.
    std::unique_ptr<DirectStatements> m_direct;
    bool m_directReads = true;
    std::unique_ptr<RecordLocks> m_locks;
    std::unique_ptr<AdapterRegistry> m_registry;
    int m_transactionDepth = 0;
};

} // namespace lyr
