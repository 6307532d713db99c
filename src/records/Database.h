#pragma once

#include "Connection.h"
#include "DatabaseConfig.h"

#include <QStringList>
#include <memory>

namespace lyr {

class AdapterRegistry;
class ExamStatementAdapter;
class PatientNameKeys;
class PatientStatementAdapter;
class PdxAdapterRegistry;
class RecordLocks;

// The database of a workstation or a tool: one connection to the shared
// patient and exam tables (Connection), this session's record locks
// (RecordLocks), the name keys of the lists (PatientNameKeys) and the
// adapters of the stored classes (PdxAdapterRegistry), opened in that order
// and closed in the reverse.
//
// Who owns it and how others reach it: whoever opens a database owns it. The
// workstation's start opens one after the main window and closes it after
// the main window is gone; the main window is given a reference
// (LyrMainForm::setDatabase) and hands it on. lyr-admin opens one per
// command. Nothing finds a database globally: a stored object is bound to one
// by the registry it is constructed with (Patient p(&db.registry())), or later
// through DbPersistent::setRegistry, and the database must outlive every
// object bound to it. A database belongs to the thread that opened it.
class Database
{
public:
    enum class Mode {
        // The workstation: reads and writes. SQLite: the file and its tables
        // are made on first use (the folder only for the default file).
        // PostgreSQL: the tables must exist.
        Workstation,
        // "lyr-admin db init": folder, file, tables and indexes are made
        // where missing.
        Initialise,
        // Reads and writes a database that must exist with its tables.
        ReadWrite,
        // Never writes, takes no locks, upgrades nothing: the tools that only
        // read. A writer may work beside it; a read-only file can be read.
        ReadOnly,
    };

    // Raises EDatabaseError with a German message (and no password) when
    // the database cannot be opened so, and for a database written by a
    // newer Lyr. An older one is brought to the current version (in one
    // transaction) unless it is opened read-only.
    explicit Database(const DatabaseConfig &config, Mode mode = Mode::Workstation);
    // Releases this session's locks and closes the connection.
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const DatabaseConfig &config() const { return m_connection->config(); }
    DatabaseEngine engine() const { return m_connection->engine(); }
    QString userName() const { return m_connection->userName(); }
    QString sessionId() const { return m_connection->sessionId(); }
    bool isReadOnly() const { return m_connection->isReadOnly(); }

    Connection &connection() { return *m_connection; }
    // What stored objects are constructed with.
    AdapterRegistry &registry();
    PatientStatementAdapter &patients();
    // The adapter of an exam type's stored form; null for types without one.
    ExamStatementAdapter *examAdapter(int examType);
    RecordLocks &locks() { return *m_locks; }

    // Integrity of the file or server, completeness of the schema and the
    // name keys, readability of every record; one German line per problem,
    // empty when everything is in order.
    QStringList check();
    // Computes the name keys of every patient anew (in one transaction).
    void rebuildNameKeys();

    // --- the connection's statements (see Connection) ----------------------
    QSqlQuery &run(const QString &sql, const QVariantList &values = {})
    {
        return m_connection->run(sql, values);
    }
    void select(const QString &sql, const QVariantList &values, const RowVisitor &visit)
    {
        m_connection->select(sql, values, visit);
    }
    void transaction(const std::function<void()> &body) { m_connection->transaction(body); }
    QString connectionName() const { return m_connection->connectionName(); }
    void setDirectReads(bool on) { m_connection->setDirectReads(on); }
    bool hasDirectReads() const { return m_connection->hasDirectReads(); }

private:
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<PatientNameKeys> m_keys;
    std::unique_ptr<RecordLocks> m_locks;
    std::unique_ptr<PdxAdapterRegistry> m_registry;
};

} // namespace lyr
