/*
 * Keeps each test's signal schemes as values under one settings key, one key per test, chosen by
 * the keyPath() overrides. Every operation opens that key through OpenKey and closes it on return,
 * so no open key is held between calls. Scheme images, hotkey strings and the current-scheme name
 * are separate values under the same key; schemeNames() filters out everything but named binary
 * values. Hotkeys pass through isValidShortcut() on both write and read, so a stored text never
 * yields anything but a single Ctrl+key.
 */
#include "SignalSchemeRegistry.h"

#include "platform/SettingsStore.h"
#include "tone/SignalScheme.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace lyr {

namespace {

// One open key for the duration of an operation.
class OpenKey
{
public:
    // Opens the key for the lifetime of this object; the destructor closes it again, including on
    // early returns such as readScheme()'s missing-value path.
    OpenKey(SettingsStore &store, const QString &path)
        : m_registry(store)
    {
        m_registry.openKey(path, true);
    }
    ~OpenKey() { m_registry.closeKey(); }
    DefaultedRegistry *operator->() { return &m_registry; }

private:
    DefaultedRegistry m_registry;
};

} // namespace

SignalSchemeRegistry::SignalSchemeRegistry()
    : m_store(&SettingsStore::userStore())
{}

SignalSchemeRegistry::SignalSchemeRegistry(SettingsStore &store)
    : m_store(&store)
{}

QString SignalSchemeRegistry::keyPath() const
{
    return kRegistryRoot + QStringLiteral("\\SignalSchemes");
}

QStringList SignalSchemeRegistry::schemeNames() const
{
    OpenKey key(*m_store, keyPath());
    QStringList names;
    // The empty name is the key's default value, which holds the current scheme name. String
    // values hold the hotkeys, so only named binary values are schemes.
    for (const QString &name : key->valueNames())
        if (!name.isEmpty() && key->dataType(name) == RegistryType::Binary)
            names << name;
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the store's order among names the collator calls equal, such as the same
    // name in different case.
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return names;
}

QString SignalSchemeRegistry::storedName(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    // A linear scan over the sorted names returns the first case-insensitive match, so "fowler"
    // finds a stored "Fowler".
    for (const QString &n : schemeNames())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

QString SignalSchemeRegistry::readCurrentName() const
{
    OpenKey key(*m_store, keyPath());
    // Reads the key's default value; a missing value gives an empty name.
    return key->readStringDef(QString(), QString());
}

void SignalSchemeRegistry::writeCurrentName(const QString &name) const
{
    OpenKey key(*m_store, keyPath());
    key->writeString(QString(), name);
}

bool SignalSchemeRegistry::readScheme(const QString &name, SignalScheme &scheme) const
{
    OpenKey key(*m_store, keyPath());
    const std::optional<RegistryValue> v = key->value(name);
    if (!v)
        return false;
    // A shorter binary value is handed to setBytes() unchanged. validate() then runs on whatever
    // image was set.
    if (v->type != RegistryType::Binary || v->binary.size() > scheme.storedSize())
        scheme.setBytes(QByteArray(scheme.storedSize(), '\0'));
    else
        scheme.setBytes(v->binary);
    scheme.validate();
    return true;
}

void SignalSchemeRegistry::writeScheme(const QString &name, const SignalScheme &scheme) const
{
    OpenKey key(*m_store, keyPath());
    key->writeBinaryData(name, scheme.bytes());
}

QKeySequence SignalSchemeRegistry::readShortcut(const QString &name) const
{
    OpenKey key(*m_store, keyPath());
    return shortcutFromText(key->readStringDef(name + shortcutSuffix(), QString()));
}

void SignalSchemeRegistry::writeShortcut(const QString &name, const QKeySequence &shortcut) const
{
    OpenKey key(*m_store, keyPath());
    key->writeString(name + shortcutSuffix(), shortcutText(shortcut));
}

void SignalSchemeRegistry::deleteScheme(const QString &name) const
{
    OpenKey key(*m_store, keyPath());
    // Both the image and its "_Shortcut" value are removed inside one update.
    key->beginUpdate();
    key->deleteValue(name);
    key->deleteValue(name + shortcutSuffix());
    key->commitUpdate();
}

bool SignalSchemeRegistry::isValidShortcut(const QKeySequence &shortcut)
{
    // Requires exactly one key combination whose modifiers are exactly Ctrl. A bare modifier key,
    // an unknown key, Ctrl+Shift+1 or an unmodified 1 are all rejected.
    if (shortcut.count() != 1)
        return false;
    const QKeyCombination c = shortcut[0];
    const Qt::Key k = c.key();
    const bool modifierKey = k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt ||
                             k == Qt::Key_Meta || k == Qt::Key_unknown || k == 0;
    return !modifierKey && c.keyboardModifiers() == Qt::ControlModifier;
}

QString SignalSchemeRegistry::shortcutText(const QKeySequence &shortcut)
{
    // PortableText keeps the stored text independent of the user's locale. An invalid hotkey is
    // stored as an empty string.
    return isValidShortcut(shortcut) ? shortcut.toString(QKeySequence::PortableText) : QString();
}

QKeySequence SignalSchemeRegistry::shortcutFromText(const QString &text)
{
    // Text that parses to anything other than one Ctrl+key reads as an empty sequence, the same as
    // a missing value.
    const QKeySequence s = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    return isValidShortcut(s) ? s : QKeySequence();
}

QString AudiogramSignalSchemeRegistry::keyPath() const
{
    return SignalSchemeRegistry::keyPath() + QStringLiteral("\\Audiogram");
}

QString SpeechSignalSchemeRegistry::keyPath() const
{
    return SignalSchemeRegistry::keyPath() + QStringLiteral("\\SpeechAudiogram");
}

QString DichoticSignalSchemeRegistry::keyPath() const
{
    return SignalSchemeRegistry::keyPath() + QStringLiteral("\\DichoticAudiogram");
}

QString FowlerSignalSchemeRegistry::keyPath() const
{
    // For example, the Fowler store lives under root + "\SignalSchemes\Fowler".
    return SignalSchemeRegistry::keyPath() + QStringLiteral("\\Fowler");
}

QString FixedBekesySignalSchemeRegistry::keyPath() const
{
    return SignalSchemeRegistry::keyPath() + QStringLiteral("\\FixedBekesy");
}

QString AdaptiveSignalSchemeRegistry::keyPath() const
{
    return SignalSchemeRegistry::keyPath() + QStringLiteral("\\AdaptiveTest");
}

} // namespace lyr
