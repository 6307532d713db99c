#pragma once

#include <QString>
#include <vector>

namespace lyr {
class Database;
}

namespace lyr::admin {

// A record lock some workstation holds now.
struct HeldLock
{
    QString table; // "PATIENT" or "Exam"
    int record = 0;
    QString user;
    bool own = false; // held by the asking session itself
    QString since;    // when the holder's session began (UTC), empty when unknown
    QString session;
};

// The locks held now. On SQLite the holders' leases are watched until each
// is seen renewed or has lapsed (at most one lease); lapsed ones are left out.
std::vector<HeldLock> heldLocks(Database &db);

} // namespace lyr::admin
