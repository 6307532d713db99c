#pragma once

#include "SettingsStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>

namespace lyr::regfile {

// One named value of a key; the empty name is the key's default value ("@").
struct Value
{
    QString name;
    RegistryValue value;
};

// A key with its values in the order they were created. `path` is spelled as
// first created, without the leading "\" ("Software\Quelmar"); the hive's
// own root is the empty path.
struct Key
{
    QString path;
    QList<Value> values;
    QHash<QString, qsizetype> index; // case-folded name -> position in values
};

// The key tree of one user's hive. Key paths and value names compare
// case-insensitively and keep the spelling they were first created with.
// Every key's ancestors exist as keys of their own.
class RegistryTree
{
public:
    // "\A\\B\" and "A\B" both give "A\B"; ok is false for a path with a
    // control character.
    static QString normalizeKey(const QString &path, bool *ok = nullptr);
    // Names and key components must not hold control characters: the file is
    // line-based.
    static bool isStorableName(const QString &name);

    bool hasKey(const QString &path) const;
    const Key *key(const QString &path) const;
    const RegistryValue *value(const QString &path, const QString &name) const;
    QStringList subKeys(const QString &path) const; // names of the direct children

    // Each returns true when the tree changed.
    bool ensureKey(const QString &path);
    bool setValue(const QString &path, const QString &name, const RegistryValue &value);
    bool deleteValue(const QString &path, const QString &name);
    bool deleteKey(const QString &path); // with its sub-keys; never the root

    // The key of a normalized path, created with its ancestors if absent;
    // stays valid while the key exists. For reading a file key by key.
    Key &keyForWriting(const QString &normalizedPath, bool *created = nullptr);
    static bool setValueIn(Key &key, const QString &name, const RegistryValue &value);

    // Keys in file order: every parent directly before its children.
    QList<const Key *> keys() const;
    bool isEmpty() const { return m_keys.empty(); }

private:
    static QString sortKey(const QString &normalizedPath);
    Key &ensureKeyRef(const QString &normalizedPath, bool *created);

    std::map<QString, Key> m_keys;
};

// What a file held: every value that could be read, and where it could not.
struct ParseResult
{
    RegistryTree tree;
    int unreadableLines = 0;
    int firstUnreadableLine = 0; // 1-based; 0 when everything was read
};

// Reads a REGEDIT4 text. A line that cannot be read (and every value below a
// key header that cannot be read) is counted and skipped; everything else is
// kept. Lines that are not UTF-8 are read as Windows-1252, as older tools wrote
// them.
ParseResult parse(const QByteArray &data);

// Writes the tree as REGEDIT4 text in UTF-8.
QByteArray serialize(const RegistryTree &tree);

} // namespace lyr::regfile
