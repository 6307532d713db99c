// lyr-admin settings: read and change the settings store of the current user,
// so that a practice can configure its workstations by script. Every change is
// the store's locked read-modify-write, so it is safe beside a running
// workstation.
#include "AdminCommand.h"
#include "platform/SettingsStore.h"

#include <QJsonObject>
#include <cctype>

namespace lyr::admin {

namespace {

// "\Configuration", "configuration\" -> "\Configuration"; the root is "\".
QString relativeKey(const QString &key)
{
    // Empty parts are dropped, so "" gives "\" and "\\a\\\\b\\" gives "\a\b". Case is kept as
    // typed, and matching the store's spelling happens later.
    return QLatin1Char('\\') +
           key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString absoluteKey(const QString &relative)
{
    // The root maps to kRegistryRoot itself, without a trailing backslash; "\Configuration"
    // becomes kRegistryRoot followed by "\Configuration".
    return relative == QLatin1String("\\") ? kRegistryRoot : kRegistryRoot + relative;
}

// The key as it is spelled in the store (keys compare without case).
QString storedSpelling(const SettingsStore &store, const QString &relative)
{
    // The key is walked one level at a time, listing the parent's subkeys and taking the first
    // case-insensitive match. A part with no match keeps the typed spelling, so a key absent from
    // the store comes back as typed. For example, "\configuration\print" under a stored
    // "Configuration" containing "Print" gives "\Configuration\Print".
    QString spelled;
    for (const QString &part : relative.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        QString match = part;
        for (const QString &child :
             store.subKeys(absoluteKey(spelled.isEmpty() ? QStringLiteral("\\") : spelled))) {
            if (child.compare(part, Qt::CaseInsensitive) == 0) {
                match = child;
                break;
            }
        }
        spelled += QLatin1Char('\\') + match;
    }
    return spelled.isEmpty() ? QStringLiteral("\\") : spelled;
}

QString valueName(const QString &argument)
{
    // "@" stands for the default value, whose name is empty.
    return argument == QLatin1String("@") ? QString() : argument;
}

// The value's name as it is spelled in the store.
QString storedName(const SettingsStore &store, const QString &relative, const QString &name)
{
    // The first case-insensitive match is used; with no match the name is returned as given.
    for (const QString &stored : store.valueNames(absoluteKey(relative))) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return stored;
    }
    return name;
}

QString typeName(RegistryType type)
{
    switch (type) {
    case RegistryType::Dword:
        return QStringLiteral("dword");
    case RegistryType::String:
        return QStringLiteral("string");
    case RegistryType::ExpandString:
        return QStringLiteral("expand");
    case RegistryType::Binary:
        return QStringLiteral("binary");
    }
    return QString();
}

// A DWORD is shown as the unsigned number it is stored as (0xFFFFFFFF is
// 4294967295), as regedit shows it.
QJsonValue jsonData(const RegistryValue &v)
{
    switch (v.type) {
    case RegistryType::Dword:
        return qint64(v.dword);
    case RegistryType::String:
    case RegistryType::ExpandString:
        return v.string;
    case RegistryType::Binary:
        // toHex() writes lowercase digits without separators, so the bytes 0A 1B show as "0a1b",
        // which parseHex accepts back.
        return QString::fromLatin1(v.binary.toHex());
    }
    return QJsonValue();
}

QString textData(const RegistryValue &v)
{
    const QJsonValue data = jsonData(v);
    // A DWORD comes back from QJsonValue as a double. Casting it to qint64 prints 4294967295 as
    // digits and not as "4.29497e+09". A null value from an unknown type prints as "0".
    return data.isString() ? data.toString() : QString::number(qint64(data.toDouble()));
}

QJsonObject jsonValue(const QString &key, const QString &name, const RegistryValue &v)
{
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("type"), typeName(v.type)},
                       {QStringLiteral("value"), jsonData(v)}};
}

void printValue(bool json, const QString &key, const QString &name, const RegistryValue &v)
{
    if (json) {
        printJson(jsonValue(key, name, v));
        return;
    }
    const bool text = v.type == RegistryType::String || v.type == RegistryType::ExpandString;
    // Texts quoted as in the store's file: \" and \\ inside.
    QString data = textData(v);
    if (text) {
        // Backslashes are doubled before quotes are escaped; in the other order, the backslash
        // added before each quote would be doubled too. For example, a"b\c prints as "a\"b\\c".
        data.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        data.replace(QLatin1Char('"'), QLatin1String("\\\""));
        data = QLatin1Char('"') + data + QLatin1Char('"');
    }
    printLine(QStringLiteral("%1 = %2 %3")
                  .arg(name.isEmpty() ? QStringLiteral("@") : name, typeName(v.type), data));
}

// The walk is depth-first: a key's own values come first, then each subkey in full. Text output
// puts a [key] header before each key; JSON output prints one object per value with its key. A
// value that disappears between valueNames() and value() is skipped.
void listKey(const SettingsStore &store, const QString &relative, bool json)
{
    const QString absolute = absoluteKey(relative);
    const QStringList names = store.valueNames(absolute);
    if (!json)
        printLine(QLatin1Char('[') + relative + QLatin1Char(']'));
    for (const QString &name : names) {
        if (const std::optional<RegistryValue> v = store.value(absolute, name))
            printValue(json, relative, name, *v);
    }
    for (const QString &child : store.subKeys(absolute)) {
        // At the root the parent is empty, so a child becomes "\child" and not "\\child".
        const QString parent = relative == QLatin1String("\\") ? QString() : relative;
        listKey(store, parent + QLatin1Char('\\') + child, json);
    }
}

// Hex needs the 0x prefix and 1 to 8 digits, so "0x" and "0x000000001" are refused. Decimal
// accepts -2147483648 through 4294967295, and negatives wrap to their 32-bit pattern, so "-1" is
// stored as 0xFFFFFFFF.
std::optional<uint32_t> parseDword(const QString &text)
{
    bool ok = false;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        const uint v = digits.toUInt(&ok, 16);
        if (ok && !digits.isEmpty() && digits.size() <= 8)
            return v;
        return std::nullopt;
    }
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > qlonglong(UINT32_MAX))
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<QByteArray> parseHex(QString text)
{
    // Commas, spaces and colons are dropped, so "0a:1b", "0a,1b" and "0a 1b" are equal. Every
    // remaining character is checked because QByteArray::fromHex skips invalid characters
    // silently. An empty text gives an empty byte array.
    text.remove(QLatin1Char(',')).remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

// The store, unless its file cannot be used at all (a named pipe or a
// folder in its place): then nothing is read and the command fails.
SettingsStore &usableStore()
{
    SettingsStore &store = SettingsStore::userStore();
    if (const QString problem = store.fileProblem(); !problem.isEmpty())
        throw ERegistryException(problem + QLatin1Char('.'));
    return store;
}

int runList(Arguments &args)
{
    SettingsStore &store = usableStore();
    const QStringList pos = args.positional();
    const bool json = args.flag(QStringLiteral("json"));
    // value(0) yields an empty string when KEY is omitted, which relativeKey turns into the root.
    const QString relative = relativeKey(pos.value(0));
    // Existence is tested with the typed spelling; the stored spelling is fetched only for the
    // output.
    if (!store.keyExists(absoluteKey(relative))) {
        // A profile without settings lists nothing; a key named that does
        // not exist is an error.
        if (relative == QLatin1String("\\"))
            return ExitOk;
        throw ERegistryException(QStringLiteral("Den Schlüssel %1 gibt es nicht.").arg(relative));
    }
    listKey(store, storedSpelling(store, relative), json);
    return ExitOk;
}

int runGet(Arguments &args)
{
    SettingsStore &store = usableStore();
    const QStringList pos = args.positional();
    // at(0) and at(1) rely on the registration's minArguments and maxArguments of 2.
    const QString relative = relativeKey(pos.at(0));
    const QString name = storedName(store, relative, valueName(pos.at(1)));
    const QString key = storedSpelling(store, relative);
    // The value is read with the typed key path but with the stored spelling of the name.
    const std::optional<RegistryValue> v = store.value(absoluteKey(relative), name);
    if (!v)
        throw ERegistryException(QStringLiteral("Den Wert '%1' gibt es unter %2 nicht.")
                                     .arg(name.isEmpty() ? QStringLiteral("@") : name, key));
    if (args.flag(QStringLiteral("json")))
        printJson(jsonValue(key, name, *v));
    else
        printLine(textData(*v));
    return ExitOk;
}

int runDelete(Arguments &args)
{
    SettingsStore &store = usableStore();
    const QStringList pos = args.positional();
    const QString relative = relativeKey(pos.at(0));
    const QString name = storedName(store, relative, valueName(pos.at(1)));
    const QString key = storedSpelling(store, relative);
    // Deleting a value that does not exist is not an error. The result is reported only with
    // --json, and without it the command prints nothing.
    const bool deleted = store.deleteValue(absoluteKey(relative), name);
    if (args.flag(QStringLiteral("json")))
        printJson(QJsonObject{{QStringLiteral("key"), key},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("deleted"), deleted}});
    return ExitOk;
}

int runSet(Arguments &args)
{
    const std::optional<QString> dword = args.option(QStringLiteral("dword"));
    const std::optional<QString> string = args.option(QStringLiteral("string"));
    const std::optional<QString> binary = args.option(QStringLiteral("binary"));
    // Zero options and two or more are the same usage error.
    const int given = int(dword.has_value()) + int(string.has_value()) + int(binary.has_value());
    if (given != 1)
        return usageError(QStringLiteral(
            "settings set braucht genau eine der Optionen --dword, --string und --binary."));
    RegistryValue value;
    if (dword) {
        const std::optional<uint32_t> n = parseDword(*dword);
        if (!n)
            return usageError(
                QStringLiteral("--dword: \"%1\" ist keine 32-Bit-Zahl.").arg(*dword));
        value = RegistryValue::fromDword(*n);
    } else if (string) {
        value = RegistryValue::fromString(*string);
    } else {
        const std::optional<QByteArray> bytes = parseHex(*binary);
        if (!bytes)
            return usageError(
                QStringLiteral("--binary: \"%1\" sind keine hexadezimalen Bytes.").arg(*binary));
        value = RegistryValue::fromBinary(*bytes);
    }
    // The store is fetched only after the value has parsed, so a malformed value never touches it.
    SettingsStore &store = usableStore();
    const QStringList pos = args.positional();
    const QString relative = relativeKey(pos.at(0));
    const QString name = valueName(pos.at(1));
    // The name is written as typed, not as stored. The JSON reply looks up both spellings after
    // the write, so it shows what the store now holds.
    store.setValue(absoluteKey(relative), name, value);
    if (args.flag(QStringLiteral("json")))
        printJson(
            jsonValue(storedSpelling(store, relative), storedName(store, relative, name), value));
    return ExitOk;
}

const QString kKeyHelp = QStringLiteral(
    "KEY liegt unter \\Software\\Quelmar\\LyrKX40\\2.0, z. B. \\Configuration (Groß- und\n"
    "Kleinschreibung gleich); NAME @ ist der Standardwert.");

// Without minArguments, KEY may be omitted, and the whole tree is then listed.
const AdminCommandRegistration listCommand({
    .words = {QStringLiteral("settings"), QStringLiteral("list")},
    .arguments = QStringLiteral("[KEY]"),
    .description = QStringLiteral("Die Werte von KEY und allen Schlüsseln darunter; ohne KEY alle.\n") +
                   kKeyHelp,
    .options = {jsonOption()},
    .maxArguments = 1,
    .run = runList,
});

const AdminCommandRegistration getCommand({
    .words = {QStringLiteral("settings"), QStringLiteral("get")},
    .arguments = QStringLiteral("KEY NAME"),
    .description = QStringLiteral("Ein Wert.\n") + kKeyHelp,
    .options = {jsonOption()},
    .minArguments = 2,
    .maxArguments = 2,
    .run = runGet,
});

const AdminCommandRegistration setCommand({
    .words = {QStringLiteral("settings"), QStringLiteral("set")},
    .arguments = QStringLiteral("KEY NAME"),
    .description = QStringLiteral("Schreibt einen Wert: genau eine von --dword, --string und "
                                  "--binary.\n") +
                   kKeyHelp,
    .options = {{QStringLiteral("dword"), QStringLiteral("N"),
                 QStringLiteral("Eine 32-Bit-Zahl, dezimal oder 0x...")},
                {QStringLiteral("string"), QStringLiteral("S"), QStringLiteral("Ein Text.")},
                {QStringLiteral("binary"), QStringLiteral("HEX"),
                 QStringLiteral("Bytes hexadezimal, z. B. 0a1b2c.")},
                jsonOption()},
    .minArguments = 2,
    .maxArguments = 2,
    .run = runSet,
});

const AdminCommandRegistration deleteCommand({
    .words = {QStringLiteral("settings"), QStringLiteral("delete")},
    .arguments = QStringLiteral("KEY NAME"),
    .description = QStringLiteral("Entfernt einen Wert.\n") + kKeyHelp,
    .options = {jsonOption()},
    .minArguments = 2,
    .maxArguments = 2,
    .run = runDelete,
});

} // namespace

} // namespace lyr::admin
