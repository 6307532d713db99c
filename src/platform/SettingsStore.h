#pragma once

#include "LyrError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace lyr {

// Root of all of Lyr's settings, below the current user's hive.
inline const QString kRegistryRoot = QStringLiteral("\\Software\\Quelmar\\LyrKX40\\2.0");

enum class RegistryType : uint8_t { Dword, String, ExpandString, Binary };

struct RegistryValue
{
    RegistryType type = RegistryType::Dword;
    uint32_t dword = 0;
    QString string;    // String and ExpandString
    QByteArray binary; // Binary

    static RegistryValue fromDword(uint32_t v);
    static RegistryValue fromString(const QString &s);
    static RegistryValue fromBinary(const QByteArray &b);
    bool operator==(const RegistryValue &other) const;
};

// A write the store could not make, or a typed read of an absent or mistyped
// value through Registry. The message names the value.
LYR_DECLARE_ERROR(ERegistryException, LyrError);

// One change of a group that SettingsStore::apply writes at once.
struct SettingsChange
{
    enum class Kind : uint8_t { SetValue, DeleteValue, CreateKey, DeleteKey };
    Kind kind = Kind::SetValue;
    QString key;
    QString name; // SetValue and DeleteValue
    RegistryValue value;

    static SettingsChange set(const QString &key, const QString &name, const RegistryValue &v);
    static SettingsChange removeValue(const QString &key, const QString &name);
};

// The per-user key tree behind the settings: a REGEDIT4-style text file (UTF-8)
// holding keys with typed values. Key paths start below the user's hive
// ("\Software\Quelmar\...") and, like value names, compare case-insensitively.
//
// Every write is a read-modify-write of the whole file under a lock file,
// written to a temporary file, synced and renamed, so a crash never leaves a
// half-written store and another process (lyr-admin) can change values while
// the workstation runs. Reads re-read the file when it changed on disk.
//
// A file with lines that cannot be read is kept beside it as
// "registry.reg.bad-<date>-<time>"; every value that could be read is kept, the
// file is written anew from them and lastWarning() says what happened.
class SettingsStore
{
public:
    explicit SettingsStore(const QString &filePath);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // $XDG_CONFIG_HOME/lyr/registry.reg (default ~/.config/lyr/registry.reg).
    static QString defaultPath();
    // The store of the current user at defaultPath(); follows a change of
    // XDG_CONFIG_HOME (tests switch homes).
    static SettingsStore &userStore();

    QString filePath() const;

    std::optional<RegistryValue> value(const QString &key, const QString &name) const;
    bool keyExists(const QString &key) const;
    QStringList valueNames(const QString &key) const;
    QStringList subKeys(const QString &key) const;

    // Throw ERegistryException ("Die Einstellung '<name>' ließ sich nicht
    // speichern: <cause>.") when the file cannot be written.
    void setValue(const QString &key, const QString &name, const RegistryValue &value);
    void createKey(const QString &key);
    bool deleteValue(const QString &key, const QString &name);
    bool deleteKey(const QString &key); // with its sub-keys

    // Makes all changes in one atomic write (all or none). Returns for each
    // change whether it changed anything. Throws ERegistryException naming the
    // first change and the cause when the file cannot be written.
    QList<bool> apply(const QList<SettingsChange> &changes);

    // Text of a warning about a damaged file found when loading, empty if none.
    QString lastWarning() const;
    // Why the store's file cannot be used at all, empty when it can: a named
    // pipe, a device or a folder in its place is neither read (reads then
    // find nothing) nor replaced (writes fail).
    QString fileProblem() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Access to one key at a time, in the manner of the registry API the settings
// code is written against: open a key, then read and write its values.
// Paths starting with "\" are absolute below the user's hive; others are
// relative to the key that is open.
class Registry
{
public:
    Registry();
    explicit Registry(SettingsStore &store);
    virtual ~Registry() = default;

    bool openKey(const QString &key, bool canCreate);
    bool openKeyReadOnly(const QString &key);
    void closeKey();
    QString currentPath() const { return m_current; }

    bool keyExists(const QString &key) const;
    bool valueExists(const QString &name) const;
    std::optional<RegistryType> dataType(const QString &name) const;
    QStringList valueNames() const;
    QStringList keyNames() const;
    std::optional<RegistryValue> value(const QString &name) const;

    // Typed reads throw ERegistryException for an absent value ("Failed to get
    // data for '%s'") or one of another type ("Invalid data type for '%s'").
    int readInteger(const QString &name) const;
    bool readBool(const QString &name) const;
    QString readString(const QString &name) const; // strings and expand-strings
    QByteArray readBinaryData(const QString &name) const;

    // Writes go to the open key; they throw ERegistryException when no key is
    // open for writing or the store cannot be written.
    void writeInteger(const QString &name, int value);
    void writeBool(const QString &name, bool value);
    void writeString(const QString &name, const QString &value);
    void writeExpandString(const QString &name, const QString &value);
    void writeBinaryData(const QString &name, const QByteArray &value);
    bool deleteValue(const QString &name);
    bool deleteKey(const QString &key);

    // Between beginUpdate() and commitUpdate() writes are collected and then
    // made in one atomic write of the store; reads meanwhile see the stored
    // values. Throws like the single writes. Closing the key or destroying
    // the object drops uncommitted writes.
    void beginUpdate();
    void commitUpdate();

    SettingsStore &store() const { return *m_store; }

protected:
    QString resolve(const QString &key) const;

private:
    void write(const QString &name, const RegistryValue &value);

    SettingsStore *m_store;
    QString m_current;
    bool m_open = false;
    bool m_readOnly = false;
    bool m_collecting = false;
    QList<SettingsChange> m_pending;
};

// Reads that never fail: an absent or mistyped value gives the default.
class DefaultedRegistry : public Registry
{
public:
    using Registry::Registry;

    // Absent, not binary, or longer than size: copies size bytes of the default
    // and returns size. Otherwise copies the stored bytes to the start of the
    // buffer, leaves the rest untouched and returns their number (an empty
    // stored value counts as absent).
    int readBinaryDataDef(const QString &name, void *buffer, const void *defaultValue,
                          int size) const;
    bool readBoolDef(const QString &name, bool defaultValue) const;
    int readIntegerDef(const QString &name, int defaultValue) const;
    QString readStringDef(const QString &name, const QString &defaultValue) const;
};

} // namespace lyr
