#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

namespace lyr {

class SettingsStore;
class SignalScheme;

// The schemes of one test in the settings store: a binary value per scheme
// (its byte image), a string value "<name>_Shortcut" with its hotkey in menu
// form ("Ctrl+1"), and the key's default value naming the current scheme.
// Every operation opens the key anew and closes it again, so other programs
// (lyr-admin) may change schemes meanwhile. Names compare case-insensitively.
class SignalSchemeRegistry
{
public:
    // Uses the current user's store.
    SignalSchemeRegistry();
    explicit SignalSchemeRegistry(SettingsStore &store);
    virtual ~SignalSchemeRegistry() = default;

    // Root + "\SignalSchemes"; each test appends its sub-key.
    virtual QString keyPath() const;

    // Names of all binary values, sorted as the menus show them (German
    // collation, ignoring case). String values never count as schemes.
    QStringList schemeNames() const;
    // The stored spelling of a scheme name, or an empty string when there is
    // no scheme of that name.
    QString storedName(const QString &name) const;
    bool schemeExists(const QString &name) const { return !storedName(name).isEmpty(); }

    QString readCurrentName() const;
    void writeCurrentName(const QString &name) const;

    // Fills the scheme from its value and validates it; false when there is
    // no such value (the scheme is then left unchanged). A value larger than
    // the scheme's stored image, or not binary, reads as all zero.
    bool readScheme(const QString &name, SignalScheme &scheme) const;
    void writeScheme(const QString &name, const SignalScheme &scheme) const;
    // Ctrl plus one key; anything else, an empty or missing value reads as
    // no shortcut.
    QKeySequence readShortcut(const QString &name) const;
    void writeShortcut(const QString &name, const QKeySequence &shortcut) const;
    void deleteScheme(const QString &name) const;

    // "Ctrl+<key>" for a valid hotkey, else empty.
    static QString shortcutText(const QKeySequence &shortcut);
    static QKeySequence shortcutFromText(const QString &text);
    static bool isValidShortcut(const QKeySequence &shortcut);

    // Name of the settings last confirmed in a dialog that match no scheme.
    static QString unnamedScheme() { return QStringLiteral("[unbenanntes Schema]"); }
    static QString shortcutSuffix() { return QStringLiteral("_Shortcut"); }

private:
    SettingsStore *m_store;
};

class AudiogramSignalSchemeRegistry : public SignalSchemeRegistry
{
public:
    using SignalSchemeRegistry::SignalSchemeRegistry;
    QString keyPath() const override;
};

class SpeechSignalSchemeRegistry : public SignalSchemeRegistry
{
public:
    using SignalSchemeRegistry::SignalSchemeRegistry;
    QString keyPath() const override;
};

class DichoticSignalSchemeRegistry : public SignalSchemeRegistry
{
public:
    using SignalSchemeRegistry::SignalSchemeRegistry;
    QString keyPath() const override;
};

class FowlerSignalSchemeRegistry : public SignalSchemeRegistry
{
public:
    using SignalSchemeRegistry::SignalSchemeRegistry;
    QString keyPath() const override;
};

class FixedBekesySignalSchemeRegistry : public SignalSchemeRegistry
{
public:
    using SignalSchemeRegistry::SignalSchemeRegistry;
    QString keyPath() const override;
};

class AdaptiveSignalSchemeRegistry : public SignalSchemeRegistry
{
public:
    using SignalSchemeRegistry::SignalSchemeRegistry;
    QString keyPath() const override;
};

} // namespace lyr
