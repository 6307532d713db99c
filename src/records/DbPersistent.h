#pragma once

#include "StatementAdapter.h"

#include <cstdint>

namespace lyr {

// Base of the objects stored in the database: the first seven operations
// forward to the adapter of the object's class, found through the registry of
// the database the object is bound to (Database::registry()). An object
// without a registry is bound to no database: it holds data only, and its
// storage operations raise EDatabaseError (lock operations of a new exam do
// nothing).
class DbPersistent
{
public:
    explicit DbPersistent(AdapterRegistry *registry = nullptr);
    virtual ~DbPersistent();
    DbPersistent(const DbPersistent &) = delete;
    DbPersistent &operator=(const DbPersistent &) = delete;

    virtual void load();
    virtual void insert();
    virtual void update();
    virtual void deleteRecord();
    virtual LockInfo getLockInfo();
    virtual void lock();
    virtual void unlock();
    // Copies another object of the same kind; does nothing for another kind.
    virtual void assign(const DbPersistent &source) = 0;

    // The database number; -1 when not stored.
    virtual int32_t recordId() const = 0;

    AdapterRegistry *registry() const { return m_registry; }
    // Binds the object to another database (null: to none).
    void setRegistry(AdapterRegistry *registry);
    // Null when the class has no stored form or no database is open.
    StatementAdapter *adapter() const;

protected:
    // The adapter, or the failure that explains why there is none.
    virtual StatementAdapter &requireAdapter() const;

private:
    AdapterRegistry *m_registry;
    mutable StatementAdapter *m_adapter = nullptr;
};

} // namespace lyr
