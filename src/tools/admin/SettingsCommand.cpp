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

const char *const kSynopsis =
    "settings list [KEY] [--json]           the values of KEY and of all keys below it\n"
    "settings get KEY NAME [--json]         one value\n"
    "settings set KEY NAME (--dword N | --string S | --binary HEX) [--json]\n"
    "                                       write a value (N decimal or 0x..., HEX as 0a1b2c)\n"
    "settings delete KEY NAME [--json]      remove a value\n"
    "                                       KEY is below \\Software\\Quelmar\\LyrKX40\\2.0, e.g.\n"
    "                                       \\Configuration (any case); NAME @ is the default "
    "value";

const QStringList kOptions = {QStringLiteral("json"), QStringLiteral("dword"),
                              QStringLiteral("string"), QStringLiteral("binary")};

// "\Configuration", "configuration\" -> "\Configuration"; the root is "\".
QString relativeKey(const QString &key)
{
    return QLatin1Char('\\') +
           key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString absoluteKey(const QString &relative)
{
    return relative == QLatin1String("\\") ? kRegistryRoot : kRegistryRoot + relative;
}

// The key as it is spelled in the store (keys compare without case).
QString storedSpelling(const SettingsStore &store, const QString &relative)
{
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
    return argument == QLatin1String("@") ? QString() : argument;
}

// The value's name as it is spelled in the store.
QString storedName(const SettingsStore &store, const QString &relative, const QString &name)
{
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

// Integers are shown as the program reads them: signed 32-bit.
QJsonValue jsonData(const RegistryValue &v)
{
    switch (v.type) {
    case RegistryType::Dword:
        return static_cast<int32_t>(v.dword);
    case RegistryType::String:
    case RegistryType::ExpandString:
        return v.string;
    case RegistryType::Binary:
        return QString::fromLatin1(v.binary.toHex());
    }
    return QJsonValue();
}

QString textData(const RegistryValue &v)
{
    const QJsonValue data = jsonData(v);
    return data.isString() ? data.toString() : QString::number(data.toInt());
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
        data.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        data.replace(QLatin1Char('"'), QLatin1String("\\\""));
        data = QLatin1Char('"') + data + QLatin1Char('"');
    }
    printLine(QStringLiteral("%1 = %2 %3")
                  .arg(name.isEmpty() ? QStringLiteral("@") : name, typeName(v.type), data));
}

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
        const QString parent = relative == QLatin1String("\\") ? QString() : relative;
        listKey(store, parent + QLatin1Char('\\') + child, json);
    }
}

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
    text.remove(QLatin1Char(',')).remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

int run(Arguments &args)
{
    args.declareValueOption(QStringLiteral("dword"));
    args.declareValueOption(QStringLiteral("string"));
    args.declareValueOption(QStringLiteral("binary"));
    const QStringList unknown = args.unknownOptions(kOptions);
    if (!unknown.isEmpty())
        return usageError(QStringLiteral("settings: unknown option --%1").arg(unknown.first()));
    const QStringList pos = args.positional();
    const bool json = args.flag(QStringLiteral("json"));
    const QString command = pos.value(0);
    SettingsStore &store = SettingsStore::userStore();

    if (command == QLatin1String("list")) {
        if (pos.size() > 2)
            return usageError(QStringLiteral("settings list [KEY]"));
        const QString relative = relativeKey(pos.value(1));
        if (!store.keyExists(absoluteKey(relative)))
            return fail(QStringLiteral("Key '%1' does not exist").arg(relative),
                        QStringLiteral("ERegistryException"));
        listKey(store, storedSpelling(store, relative), json);
        return ExitOk;
    }

    if (command == QLatin1String("get") || command == QLatin1String("delete")) {
        if (pos.size() != 3)
            return usageError(QStringLiteral("settings %1 KEY NAME").arg(command));
        const QString relative = relativeKey(pos.at(1));
        const QString name = storedName(store, relative, valueName(pos.at(2)));
        const QString key = storedSpelling(store, relative);
        if (command == QLatin1String("delete")) {
            const bool deleted = store.deleteValue(absoluteKey(relative), name);
            if (json)
                printJson(QJsonObject{{QStringLiteral("key"), key},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("deleted"), deleted}});
            return ExitOk;
        }
        const std::optional<RegistryValue> v = store.value(absoluteKey(relative), name);
        if (!v)
            throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
        if (json)
            printJson(jsonValue(key, name, *v));
        else
            printLine(textData(*v));
        return ExitOk;
    }

    if (command == QLatin1String("set")) {
        const std::optional<QString> dword = args.option(QStringLiteral("dword"));
        const std::optional<QString> string = args.option(QStringLiteral("string"));
        const std::optional<QString> binary = args.option(QStringLiteral("binary"));
        const int given =
            int(dword.has_value()) + int(string.has_value()) + int(binary.has_value());
        if (pos.size() != 3 || given != 1)
            return usageError(
                QStringLiteral("settings set KEY NAME (--dword N | --string S | --binary HEX)"));
        RegistryValue value;
        if (dword) {
            const std::optional<uint32_t> n = parseDword(*dword);
            if (!n)
                return usageError(QStringLiteral("--dword: not a 32-bit number: %1").arg(*dword));
            value = RegistryValue::fromDword(*n);
        } else if (string) {
            value = RegistryValue::fromString(*string);
        } else {
            const std::optional<QByteArray> bytes = parseHex(*binary);
            if (!bytes)
                return usageError(
                    QStringLiteral("--binary: not hexadecimal bytes: %1").arg(*binary));
            value = RegistryValue::fromBinary(*bytes);
        }
        const QString relative = relativeKey(pos.at(1));
        const QString name = valueName(pos.at(2));
        store.setValue(absoluteKey(relative), name, value);
        if (json)
            printJson(jsonValue(storedSpelling(store, relative), storedName(store, relative, name),
                                value));
        return ExitOk;
    }

    return usageError(QStringLiteral("settings list|get|set|delete ..."));
}

const AdminCommandRegistration registration(QStringLiteral("settings"),
                                            QString::fromUtf8(kSynopsis), run);

} // namespace

} // namespace lyr::admin
