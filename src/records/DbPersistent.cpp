/*
 * Forwards each storage operation of a stored object to its class's adapter, found lazily through
 * the object's registry and cached until the registry changes; without an adapter the operations
 * raise EDatabaseError.
 */
#include "DbPersistent.h"

#include "DatabaseErrors.h"

namespace lyr {

// The base adapter keeps no locks: it reports empty lock information, and lock and unlock do
// nothing.
LockInfo StatementAdapter::getLockInfo(DbPersistent &)
{
    return {};
}

void StatementAdapter::lock(DbPersistent &) {}

void StatementAdapter::unlock(DbPersistent &) {}

DbPersistent::DbPersistent(AdapterRegistry *registry)
    : m_registry(registry)
{}

void DbPersistent::setRegistry(AdapterRegistry *registry)
{
    if (registry == m_registry)
        return;
    m_registry = registry;
    // Drops the cached adapter so the next call looks it up in the new registry.
    m_adapter = nullptr;
}

DbPersistent::~DbPersistent() = default;

StatementAdapter *DbPersistent::adapter() const
{
    // Cached after the first successful lookup; while the registry yields null, each call asks
    // again.
    if (!m_adapter && m_registry)
        m_adapter = m_registry->adapterFor(*this);
    return m_adapter;
}

StatementAdapter &DbPersistent::requireAdapter() const
{
    if (StatementAdapter *a = adapter())
        return *a;
    throw EDatabaseError(QStringLiteral("Es ist keine Datenbank geöffnet."));
}

void DbPersistent::load()
{
    requireAdapter().load(*this);
}

void DbPersistent::insert()
{
    requireAdapter().insert(*this);
}

void DbPersistent::update()
{
    requireAdapter().update(*this);
}

void DbPersistent::deleteRecord()
{
    requireAdapter().deleteRecord(*this);
}

LockInfo DbPersistent::getLockInfo()
{
    return requireAdapter().getLockInfo(*this);
}

void DbPersistent::lock()
{
    requireAdapter().lock(*this);
}

void DbPersistent::unlock()
{
    requireAdapter().unlock(*this);
}

} // namespace lyr
