#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace lyr {

class Connection;

// Keeps every patient in the lists. The name keys that order the lists live
// in a table of their own; a patient row written without its key (by another
// program, a migration or an older Lyr) must not vanish from them. Keys of
// another version, or missing ones, are computed when the database is
// opened, and a list that sees a patient number higher than any looked at
// before looks for keys missing since. A read-only connection cannot write
// keys: while the stored ones are incomplete its lists are made from the
// patients themselves (inMemory).
class PatientNameKeys
{
public:
    explicit PatientNameKeys(Connection &connection);

    // At opening, after the schema is current.
    void open();
    // Computes the key of every patient anew (in one transaction).
    void rebuild();
    // A list saw patient numbers up to highestId: patients stored since the
    // last look get their missing keys. True when the list must be read again.
    bool catchUp(int32_t highestId);

    // Lists of a read-only connection are made from the patients themselves.
    bool inMemory() const { return m_inMemory; }
    // Whether the stored keys follow the current rules (else computed anew
    // for in-memory lists).
    bool storedKeysUsable() const { return m_storedKeysUsable; }

    // The highest patient number stored; nullopt when there is no patient.
    std::optional<int32_t> highestPatientId();

    // The key of a patient, written with its names (inside the caller's transaction).
    void write(int32_t id, const QString &lastName, const QString &firstName);
    void remove(int32_t id);

private:
    // Adds the keys of patients above the number that have none; the count.
    int addMissing(int32_t above);

    Connection &m_connection;
    bool m_inMemory = false;
    bool m_storedKeysUsable = true;
    int32_t m_checkedThrough = INT32_MIN;
};

} // namespace lyr
