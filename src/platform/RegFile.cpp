/*
 * Keeps one user's hive in memory and reads and writes it as REGEDIT4 text. The map is keyed by
 * case-folded paths with the separator replaced, so map order is file order: serialize walks
 * keys() directly, and deleteKey erases one contiguous range. parse decodes the file as UTF-8 when
 * it can and line by line otherwise, creating keys through keyForWriting and storing values
 * through setValueIn. Lines it cannot read are counted rather than stopping it. Each key keeps its
 * values in a list in insertion order, beside a hash from folded name to list position.
 */
#include "RegFile.h"

#include "Cp1252.h"

#include <QStringDecoder>
#include <QtEndian>

namespace lyr::regfile {

namespace {

const QChar kSeparator = QLatin1Char('\\');
// Sorting by the folded path with this in place of "\" puts every key
// directly before its children ("A" < "A\B" < "A B").
const QChar kSortSeparator = QChar(1);
const QLatin1String kHive("HKEY_CURRENT_USER");

// Only code points below 0x20 and DEL count; other Unicode control characters pass.
bool hasControlCharacter(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

qsizetype indexOfName(const Key &key, const QString &name)
{
    // The lookup uses the case-folded name, so "Width" and "WIDTH" find the same entry; the result
    // is -1 when absent.
    return key.index.value(name.toCaseFolded(), -1);
}

QString parentOf(const QString &path)
{
    // Works on stored paths: "A\B\C" gives "A\B", and a top-level "A" gives the empty root path.
    const int cut = path.lastIndexOf(kSeparator);
    return cut < 0 ? QString() : path.left(cut);
}

} // namespace

QString RegistryTree::normalizeKey(const QString &path, bool *ok)
{
    // SkipEmptyParts drops leading, trailing and doubled separators. ok is judged on the raw path,
    // and the normalized text is returned either way.
    const QStringList parts = path.split(kSeparator, Qt::SkipEmptyParts);
    if (ok)
        *ok = !hasControlCharacter(path);
    return parts.join(kSeparator);
}

bool RegistryTree::isStorableName(const QString &name)
{
    return !hasControlCharacter(name);
}

QString RegistryTree::sortKey(const QString &normalizedPath)
{
    // Folding makes the map key case-insensitive, so "A\B" and "a\b" share one entry.
    QString key = normalizedPath.toCaseFolded();
    key.replace(kSeparator, kSortSeparator);
    return key;
}

bool RegistryTree::hasKey(const QString &path) const
{
    const QString p = normalizeKey(path);
    // The empty path is the root and counts as present even when the map has no root entry.
    return p.isEmpty() || m_keys.count(sortKey(p)) != 0;
}

const Key *RegistryTree::key(const QString &path) const
{
    // Unlike hasKey, this yields nullptr for the root until the root entry has been created.
    const auto it = m_keys.find(sortKey(normalizeKey(path)));
    return it == m_keys.end() ? nullptr : &it->second;
}

const RegistryValue *RegistryTree::value(const QString &path, const QString &name) const
{
    const Key *k = key(path);
    if (!k)
        return nullptr;
    const qsizetype i = indexOfName(*k, name);
    return i < 0 ? nullptr : &k->values.at(i).value;
}

QStringList RegistryTree::subKeys(const QString &path) const
{
    const QString parent = normalizeKey(path);
    const QString foldedParent = parent.toCaseFolded();
    QStringList out;
    // Every key is scanned and its parent path compared. For the root as parent, each top-level
    // key matches because its parent is empty. Names come back in their stored spelling, cut after
    // the parent prefix.
    for (const auto &[sort, k] : m_keys) {
        if (!k.path.isEmpty() && parentOf(k.path).toCaseFolded() == foldedParent)
            out << k.path.mid(parent.isEmpty() ? 0 : parent.size() + 1);
    }
    return out;
}

Key &RegistryTree::ensureKeyRef(const QString &normalizedPath, bool *created)
{
    *created = false;
    // The root uses the empty map key and has no ancestors to create.
    if (normalizedPath.isEmpty()) {
        auto [it, inserted] = m_keys.try_emplace(QString(), Key{});
        *created = inserted;
        return it->second;
    }
    // Create the ancestors first, each spelled as it already exists.
    QString display;
    Key *k = nullptr;
    for (const QString &part : normalizedPath.split(kSeparator)) {
        display = display.isEmpty() ? part : display + kSeparator + part;
        // try_emplace leaves an existing level untouched. created turns true if any level was new,
        // not only the last.
        auto [it, inserted] = m_keys.try_emplace(sortKey(display), Key{display, {}, {}});
        if (inserted)
            *created = true;
        k = &it->second;
        // Continuing from the stored spelling means creating "a\NEW" under an existing "A" stores
        // "A\NEW".
        display = k->path;
    }
    return *k;
}

bool RegistryTree::ensureKey(const QString &path)
{
    bool created = false;
    const QString p = normalizeKey(path);
    // ensureKey never creates a root entry; for the root it reports no change.
    if (p.isEmpty())
        return false; // the hive's root always exists
    ensureKeyRef(p, &created);
    return created;
}

Key &RegistryTree::keyForWriting(const QString &normalizedPath, bool *created)
{
    bool c = false;
    Key &k = ensureKeyRef(normalizedPath, &c);
    if (created)
        *created = c;
    return k;
}

bool RegistryTree::setValueIn(Key &k, const QString &name, const RegistryValue &value)
{
    const qsizetype i = indexOfName(k, name);
    if (i < 0) {
        // The new value's position is the list size before the append, which keeps index and
        // values in step.
        k.index.insert(name.toCaseFolded(), k.values.size());
        k.values.append(Value{name, value});
        return true;
    }
    // An equal value reports no change, so callers can skip saving.
    if (k.values.at(i).value == value)
        return false;
    k.values[i].value = value; // the first spelling of the name stays
    return true;
}

bool RegistryTree::setValue(const QString &path, const QString &name, const RegistryValue &value)
{
    bool created = false;
    Key &k = ensureKeyRef(normalizeKey(path), &created);
    return setValueIn(k, name, value) || created;
}

bool RegistryTree::deleteValue(const QString &path, const QString &name)
{
    const auto it = m_keys.find(sortKey(normalizeKey(path)));
    if (it == m_keys.end())
        return false;
    Key &k = it->second;
    const qsizetype i = indexOfName(k, name);
    if (i < 0)
        return false;
    k.values.removeAt(i);
    // Removing an entry shifts the later positions down, so the whole name index is rebuilt from
    // the list.
    k.index.clear();
    for (qsizetype j = 0; j < k.values.size(); ++j)
        k.index.insert(k.values.at(j).name.toCaseFolded(), j);
    if (it->first.isEmpty() && it->second.values.isEmpty())
        m_keys.erase(it); // the root is written only while it holds values
    return true;
}

bool RegistryTree::deleteKey(const QString &path)
{
    const QString p = normalizeKey(path);
    if (p.isEmpty())
        return false;
    const QString sort = sortKey(p);
    const auto first = m_keys.find(sort);
    if (first == m_keys.end())
        return false;
    auto last = std::next(first);
    // Descendants sort right after the key and all begin with its sort key plus the sort
    // separator. The erase range therefore ends at the first entry without that prefix, and "A B"
    // survives deleting "A".
    const QString childPrefix = sort + kSortSeparator;
    while (last != m_keys.end() && last->first.startsWith(childPrefix))
        ++last;
    m_keys.erase(first, last);
    return true;
}

QList<const Key *> RegistryTree::keys() const
{
    QList<const Key *> out;
    out.reserve(qsizetype(m_keys.size()));
    for (const auto &entry : m_keys)
        out << &entry.second;
    return out;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

QString decodeLine(const QByteArray &bytes)
{
    // The decoder is stateless, so no error state carries over between lines. Any invalid UTF-8
    // sends the whole line to Windows-1252, which accepts every byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return cp1252::decode(bytes);
    return text;
}

// Reads a quoted text starting at pos (on the opening quote); \" and \\ are
// escapes, any other backslash stands for itself. pos ends after the closing
// quote.
bool readQuoted(const QString &line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
        return false;
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return true;
        }
        // For example, "a\"b" reads as a"b, while "C:\x" keeps its backslash.
        if (c == kSeparator && i + 1 < line.size() &&
            (line.at(i + 1) == QLatin1Char('"') || line.at(i + 1) == kSeparator)) {
            out += line.at(++i);
            continue;
        }
        out += c;
    }
    // Without a closing quote before the line ends, the text is unreadable.
    return false;
}

bool readHexBytes(QStringView text, QByteArray &out)
{
    out.clear();
    text = text.trimmed();
    // An empty list after the colon is a valid zero-length value.
    if (text.isEmpty())
        return true;
    for (QStringView token : text.split(QLatin1Char(','))) {
        token = token.trimmed();
        bool ok = false;
        const uint byte = token.toUInt(&ok, 16);
        // Each comma-separated token must be one or two hex digits, so "1ff" or an empty token
        // between commas fails the whole value.
        if (!ok || token.size() > 2 || byte > 0xFF)
            return false;
        out.append(char(byte));
    }
    return true;
}

QString stringFromBytes(QByteArray bytes)
{
    // Only one terminating zero is dropped, the one the writer appends to hex(1) and hex(2) data.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return decodeLine(bytes);
}

bool readData(QStringView data, RegistryValue &value)
{
    if (data.startsWith(QLatin1Char('"'))) {
        const QString text = data.toString();
        qsizetype pos = 0;
        QString s;
        // Anything after the closing quote other than blanks makes the line unreadable.
        if (!readQuoted(text, pos, s) || !QStringView(text).mid(pos).trimmed().isEmpty())
            return false;
        value = RegistryValue::fromString(s);
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QStringView digits = data.mid(6).trimmed();
        bool ok = false;
        const uint v = digits.toUInt(&ok, 16);
        // At most eight hex digits are accepted, so values wider than 32 bits are refused.
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return false;
        value = RegistryValue::fromDword(v);
        return true;
    }
    if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive))
        return false;
    int type = 3; // hex: is binary
    QStringView rest = data.mid(3);
    if (rest.startsWith(QLatin1Char('('))) {
        const qsizetype close = rest.indexOf(QLatin1Char(')'));
        if (close < 0)
            return false;
        bool ok = false;
        // The number in parentheses is hexadecimal: "hex(2)" is type 2, while "hex(a)" is type 10
        // and is refused below.
        type = rest.mid(1, close - 1).toInt(&ok, 16);
        if (!ok)
            return false;
        rest = rest.mid(close + 1);
    }
    if (!rest.startsWith(QLatin1Char(':')))
        return false;
    QByteArray bytes;
    if (!readHexBytes(rest.mid(1), bytes))
        return false;
    switch (type) {
    case 1: // a string kept as bytes, for texts with line breaks
        value = RegistryValue::fromString(stringFromBytes(bytes));
        return true;
    case 2: // expand-string: read as a string, kept as its own type
        value = RegistryValue::fromString(stringFromBytes(bytes));
        value.type = RegistryType::ExpandString;
        return true;
    case 3:
        value = RegistryValue::fromBinary(bytes);
        return true;
    case 4:
        if (bytes.size() != 4)
            return false;
        // The four bytes are read least significant first, so 01,00,00,00 gives 1.
        value = RegistryValue::fromDword(qFromLittleEndian<quint32>(bytes.constData()));
        return true;
    default:
        return false; // types the settings never use
    }
}

// "[HKEY_CURRENT_USER\...]" -> the path below the hive.
bool readKeyHeader(const QString &line, QString &path)
{
    // The line must end in ']'. The hive name is compared case-insensitively, and any other hive
    // is refused.
    if (!line.endsWith(QLatin1Char(']')) || line.size() < 2)
        return false;
    const QString inner = line.mid(1, line.size() - 2);
    if (inner.startsWith(QLatin1Char('-')))
        return false; // a deletion entry of an import file
    const qsizetype cut = inner.indexOf(kSeparator);
    const QString hive = cut < 0 ? inner : inner.left(cut);
    if (hive.compare(kHive, Qt::CaseInsensitive) != 0)
        return false;
    bool ok = false;
    // A header naming only the hive gives the empty root path. A control character in the path
    // makes the header unreadable.
    path = RegistryTree::normalizeKey(cut < 0 ? QString() : inner.mid(cut + 1), &ok);
    return ok;
}

} // namespace

ParseResult parse(const QByteArray &data)
{
    ParseResult result;
    QList<QByteArray> lines = data.split('\n');
    // The byte order mark is cut from the raw first line as well, so per-line decoding never sees
    // it.
    if (!lines.isEmpty() && lines.first().startsWith("\xEF\xBB\xBF"))
        lines.first().remove(0, 3);
    // A final newline leaves an empty last element, which is dropped so the raw and decoded line
    // counts match.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    auto unreadable = [&result](int lineNumber) {
        // Only the first unreadable line's number is kept; the count keeps rising.
        if (result.unreadableLines++ == 0)
            result.firstUnreadableLine = lineNumber;
    };

    // Usually the whole file is UTF-8 and decodes at once; otherwise each
    // line on its own, so one line in another code page spoils nothing else.
    QStringList decoded;
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString all = utf8.decode(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
        if (!utf8.hasError()) {
            decoded = all.split(QLatin1Char('\n'));
            if (!decoded.isEmpty() && decoded.last().isEmpty())
                decoded.removeLast();
        }
    }
    auto lineAt = [&](int i) {
        if (i < decoded.size())
            return decoded.at(i).trimmed();
        // The per-line path cuts the carriage return of CRLF files; on the whole-file path
        // trimmed() removes it.
        QByteArray raw = lines.at(i);
        if (raw.endsWith('\r'))
            raw.chop(1);
        return decodeLine(raw).trimmed();
    };
    if (!decoded.isEmpty() && decoded.size() != lines.size())
        decoded.clear(); // cannot happen; be safe and decode per line

    bool headerSeen = false;
    bool inKey = false;
    QString currentKey;
    Key *current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        QString line = lineAt(i);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (!headerSeen) {
            headerSeen = true;
            // Only the first line that is neither blank nor a comment is tested for the header.
            if (line == QLatin1String("REGEDIT4"))
                continue;
            // No header: read on, but the file counts as damaged.
            if (line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1Char('"')) ||
                line.startsWith(QLatin1Char('@')))
                unreadable(lineNumber);
        }
        if (line.startsWith(QLatin1Char('['))) {
            // A bad header clears inKey, so every value line until the next good header counts as
            // unreadable.
            inKey = readKeyHeader(line, currentKey);
            current = nullptr;
            if (!inKey)
                unreadable(lineNumber);
            else if (!currentKey.isEmpty())
                current = &result.tree.keyForWriting(currentKey);
            continue;
        }
        if (!line.startsWith(QLatin1Char('"')) && !line.startsWith(QLatin1Char('@'))) {
            // Any line not starting with '[', '"' or '@' is counted and skipped.
            unreadable(lineNumber);
            continue;
        }
        // Binary data may continue over several lines, each ending in "\".
        const int firstLine = lineNumber;
        QString name;
        qsizetype pos = 0;
        bool ok = true;
        if (line.startsWith(QLatin1Char('@')))
            pos = 1;
        else
            ok = readQuoted(line, pos, name);
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        // Blanks may stand between the name and '='; without '=' the value is unreadable.
        ok = ok && pos < line.size() && line.at(pos) == QLatin1Char('=');
        QString data = ok ? line.mid(pos + 1).trimmed() : QString();
        if (ok && data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // Only hex data is joined. Each trailing backslash is removed and the next trimmed
            // line appended, and the lines joined are skipped by the loop.
            while (data.endsWith(kSeparator) && i + 1 < lines.size()) {
                data.chop(1);
                data += lineAt(++i);
            }
        }
        RegistryValue value;
        if (!ok || !inKey || !readData(data, value)) {
            // The count points at the line where the value began, even when continuation lines
            // were consumed.
            unreadable(firstLine);
            continue;
        }
        if (!current) // the hive's root, written only while it holds values
            current = &result.tree.keyForWriting(currentKey);
        // A name repeated in the file overwrites the earlier value but keeps the first spelling.
        RegistryTree::setValueIn(*current, name, value);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Only '"' and backslash are escaped, the two escapes readQuoted undoes, so the text reads back
// unchanged.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == kSeparator)
            out += kSeparator;
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Binary data as regedit writes it: two hex digits per byte, lines wrapped
// with a trailing "\" near 80 columns.
QString hexData(const QString &prefix, const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString out = prefix;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(',');
            // A line is wrapped once it passes 76 characters after a comma. The continuation
            // starts with two blanks, which the reader's trimming removes.
            if (out.size() - lineStart > 76) {
                out += QLatin1String("\\\n");
                lineStart = out.size();
                out += QLatin1String("  ");
            }
        }
        const auto b = uint8_t(bytes.at(i));
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
    }
    return out;
}

QString valueLine(const Value &v)
{
    const QString name = v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
    const RegistryValue &value = v.value;
    switch (value.type) {
    case RegistryType::Dword:
        // Always eight lowercase hex digits: 255 is written as dword:000000ff.
        return name + QStringLiteral("=dword:%1").arg(value.dword, 8, 16, QLatin1Char('0'));
    case RegistryType::String:
        // A string holding a control character, such as a line break, cannot sit in one quoted
        // line. It is written instead as its UTF-8 bytes plus a zero, as hex(1).
        if (!RegistryTree::isStorableName(value.string))
            return hexData(name + QLatin1String("=hex(1):"), value.string.toUtf8() + '\0');
        return name + QLatin1Char('=') + quoted(value.string);
    case RegistryType::ExpandString:
        // Expand strings always go out as hex(2), and that type number restores their type on
        // reading.
        return hexData(name + QLatin1String("=hex(2):"), value.string.toUtf8() + '\0');
    case RegistryType::Binary:
        return hexData(name + QLatin1String("=hex:"), value.binary);
    }
    return QString();
}

} // namespace

QByteArray serialize(const RegistryTree &tree)
{
    // The header is what parse looks for on the first meaningful line; the comment lines are
    // skipped on reading.
    QString out =
        QStringLiteral("REGEDIT4\n"
                       "; Settings of the Lyr audiometry workstation for this user.\n"
                       "; Encoding: UTF-8 (not the ANSI code page of older REGEDIT4 files).\n");
    for (const Key *k : tree.keys()) {
        // Each key gets a blank line and its full path under the fixed hive; the root is the bare
        // hive name.
        out += QLatin1String("\n[") + kHive;
        if (!k->path.isEmpty())
            out += kSeparator + k->path;
        out += QLatin1String("]\n");
        for (const Value &v : k->values)
            out += valueLine(v) + QLatin1Char('\n');
    }
    // No byte order mark is written, and parse decodes the whole UTF-8 text at once.
    return out.toUtf8();
}

} // namespace lyr::regfile
