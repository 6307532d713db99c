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

QString SignalSchemeRegistry::KeyPath() const
{
    return kRegistryRoot + QStringLiteral("\\SignalSchemes");
}

QStringList SignalSchemeRegistry::SchemeNames() const
{
    OpenKey key(*m_store, KeyPath());
    QStringList names;
    for (const QString &name : key->valueNames())
        if (!name.isEmpty() && key->dataType(name) == RegistryType::Binary)
            names << name;
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return names;
}

QString SignalSchemeRegistry::StoredName(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    for (const QString &n : SchemeNames())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

QString SignalSchemeRegistry::ReadCurrentName() const
{
    OpenKey key(*m_store, KeyPath());
    return key->readStringDef(QString(), QString());
}

void SignalSchemeRegistry::WriteCurrentName(const QString &name) const
{
    OpenKey key(*m_store, KeyPath());
    key->writeString(QString(), name);
}

bool SignalSchemeRegistry::ReadScheme(const QString &name, SignalScheme &scheme) const
{
    OpenKey key(*m_store, KeyPath());
    const std::optional<RegistryValue> v = key->value(name);
    if (!v)
        return false;
    if (v->type != RegistryType::Binary || v->binary.size() > scheme.StoredSize())
        scheme.SetBytes(QByteArray(scheme.StoredSize(), '\0'));
    else
        scheme.SetBytes(v->binary);
    scheme.Validate();
    return true;
}

void SignalSchemeRegistry::WriteScheme(const QString &name, const SignalScheme &scheme) const
{
    OpenKey key(*m_store, KeyPath());
    key->writeBinaryData(name, scheme.Bytes());
}

QKeySequence SignalSchemeRegistry::ReadShortcut(const QString &name) const
{
    OpenKey key(*m_store, KeyPath());
    return ShortcutFromText(key->readStringDef(name + ShortcutSuffix(), QString()));
}

void SignalSchemeRegistry::WriteShortcut(const QString &name, const QKeySequence &shortcut) const
{
    OpenKey key(*m_store, KeyPath());
    key->writeString(name + ShortcutSuffix(), ShortcutText(shortcut));
}

void SignalSchemeRegistry::DeleteScheme(const QString &name) const
{
    OpenKey key(*m_store, KeyPath());
    key->beginUpdate();
    key->deleteValue(name);
    key->deleteValue(name + ShortcutSuffix());
    key->commitUpdate();
}

bool SignalSchemeRegistry::IsValidShortcut(const QKeySequence &shortcut)
{
    if (shortcut.count() != 1)
        return false;
    const QKeyCombination c = shortcut[0];
    const Qt::Key k = c.key();
    const bool modifierKey = k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt ||
                             k == Qt::Key_Meta || k == Qt::Key_unknown || k == 0;
    return !modifierKey && c.keyboardModifiers() == Qt::ControlModifier;
}

QString SignalSchemeRegistry::ShortcutText(const QKeySequence &shortcut)
{
    return IsValidShortcut(shortcut) ? shortcut.toString(QKeySequence::PortableText) : QString();
}

QKeySequence SignalSchemeRegistry::ShortcutFromText(const QString &text)
{
    const QKeySequence s = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    return IsValidShortcut(s) ? s : QKeySequence();
}

QString AudiogramSignalSchemeRegistry::KeyPath() const
{
    return SignalSchemeRegistry::KeyPath() + QStringLiteral("\\Audiogram");
}

QString SpeechSignalSchemeRegistry::KeyPath() const
{
    return SignalSchemeRegistry::KeyPath() + QStringLiteral("\\SpeechAudiogram");
}

QString DichoticSignalSchemeRegistry::KeyPath() const
{
    return SignalSchemeRegistry::KeyPath() + QStringLiteral("\\DichoticAudiogram");
}

QString FowlerSignalSchemeRegistry::KeyPath() const
{
    return SignalSchemeRegistry::KeyPath() + QStringLiteral("\\Fowler");
}

QString FixedBekesySignalSchemeRegistry::KeyPath() const
{
    return SignalSchemeRegistry::KeyPath() + QStringLiteral("\\FixedBekesy");
}

QString AdaptiveSignalSchemeRegistry::KeyPath() const
{
    return SignalSchemeRegistry::KeyPath() + QStringLiteral("\\AdaptiveTest");
}

} // namespace lyr
