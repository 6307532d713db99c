#include "Database.h"

#include "DatabaseErrors.h"
#include "PatientNameKeys.h"
#include "PdxAdapters.h"
#include "RecordLocks.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>

namespace lyr {

namespace {

Connection::Access accessFor(const DatabaseConfig &config, Database::Mode mode)
{
    switch (mode) {
    case Database::Mode::Workstation:
        // A configured file in a folder that is not there (a share not
        // mounted) must not become a new, empty database somewhere else.
        return config.engine == DatabaseEngine::SQLite &&
                       QFileInfo(config.name).absoluteFilePath() ==
                           QFileInfo(DatabaseConfig::defaultSqlitePath()).absoluteFilePath()
                   ? Connection::Access::CreateWithFolder
                   : Connection::Access::Create;
    case Database::Mode::Initialise:
        return Connection::Access::CreateWithFolder;
    case Database::Mode::ReadWrite:
        return Connection::Access::ReadWrite;
    case Database::Mode::ReadOnly:
        return Connection::Access::ReadOnly;
    }
    return Connection::Access::ReadOnly;
}

} // namespace

Database::Database(const DatabaseConfig &config, Mode mode)
    : m_connection(std::make_unique<Connection>(config, accessFor(config, mode)))
{
    Connection &c = *m_connection;
    schema::refuseNewer(c);
    c.useWriteAheadLog();
    const bool mayCreate = mode == Mode::Initialise ||
                           (mode == Mode::Workstation && c.engine() == DatabaseEngine::SQLite);
    const bool exists = schema::exists(c);
    if (mayCreate && (!exists || mode == Mode::Initialise))
        schema::create(c);
    else if (!exists)
        throw EDatabaseError(QStringLiteral("Die Datenbank %1 enthält die Tabellen \"PATIENT\" "
                                            "und \"Exam\" nicht; sie wird mit "
                                            "\"lyr-admin db init\" eingerichtet.")
                                 .arg(c.config().displayName()));
    m_keys = std::make_unique<PatientNameKeys>(c);
    // An older database is brought up to date in one transaction, its name
    // keys included.
    if (!c.isReadOnly() && schema::storedVersion(c) != schema::kVersion)
        c.transaction([&] {
            schema::upgrade(c);
            m_keys->open();
        });
    else
        m_keys->open();
    m_locks = RecordLocks::create(c);
    m_registry = std::make_unique<PdxAdapterRegistry>(c, *m_locks, *m_keys);
}

Database::~Database()
{
    m_registry.reset();
    if (m_locks)
        m_locks->releaseAll();
    m_locks.reset();
    m_keys.reset();
}

AdapterRegistry &Database::registry()
{
    return *m_registry;
}

PatientStatementAdapter &Database::patients()
{
    return m_registry->patients();
}

ExamStatementAdapter *Database::examAdapter(int examType)
{
    return m_registry->exams(examType);
}

QStringList Database::check()
{
    return schema::check(*m_connection);
}

void Database::rebuildNameKeys()
{
    m_keys->rebuild();
}

} // namespace lyr
