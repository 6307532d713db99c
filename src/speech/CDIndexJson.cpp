/*
 * Converts a CD index to and from its readable JSON form. On the writing side, cdIndexToJson
 * builds a QJsonObject, while cdIndexToJsonText assembles the bytes by hand from quoted, number,
 * trackHeaderText and entryText, so that keys come out in a fixed order and the readable layout
 * gets a line per track and per item. On the reading side, JsonReader's static checks throw
 * ECDIndexFormat naming the dotted path of the offending field, such as
 * tracks[1].entries[0].start. readTrack and readEntry refuse unknown keys, positions off a disc,
 * ranges that end before they start, and numbers outside the byte or 32-bit range the binary
 * format stores them in.
 */
#include "CDIndexJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr {

namespace {

// The step-table values, in their stored order.
QJsonArray stepTableJson(const CDIndexEntry &e)
{
    QJsonArray a;
    for (int32_t v : e.stepTable)
        a.append(v);
    return a;
}

// The positions of the test tracks within tracks, as updateTestTracks left them; cdIndexFromJson
// compares a given testTracks list against this very array.
QJsonArray testTracksJson(const CDData &data)
{
    QJsonArray a;
    for (int i = 0; i < data.testTrackCount(); ++i)
        a.append(data.testTrackIndex(i));
    return a;
}

// A JSON string literal of text.
QByteArray quoted(const QString &text)
{
    // QJsonDocument escapes exactly as JSON wants; strip the array around it.
    const QByteArray a = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts the surrounding brackets. For the text ab the compact document is ["ab"], and mid(1,
    // size - 2) leaves "ab" with its quotes and any escapes.
    return a.mid(1, a.size() - 2);
}

QByteArray number(qint64 v)
{
    return QByteArray::number(v);
}

// Builds one item as compact JSON with the keys text, start, end and stepTable in that order; an
// empty table yields [] and a table of 5 and -3 yields [5,-3].
QByteArray entryText(const CDIndexEntry &e)
{
    QByteArray table = "[";
    for (size_t i = 0; i < e.stepTable.size(); ++i) {
        if (i > 0)
            table += ',';
        table += number(e.stepTable[i]);
    }
    table += ']';
    return "{\"text\":" + quoted(e.text) + ",\"start\":" + quoted(e.startTime.toString()) +
           ",\"end\":" + quoted(e.endTime.toString()) + ",\"stepTable\":" + table + '}';
}

// Leaves the entries array open. The caller appends the items and closes it with ]}, which lets
// the readable layout put each item on its own line.
QByteArray trackHeaderText(const CDTrack &t)
{
    return "{\"name\":" + quoted(t.name) + ",\"start\":" + quoted(t.startTime.toString()) +
           ",\"end\":" + quoted(t.endTime.toString()) +
           ",\"trackType\":" + number(int(t.trackType)) +
           ",\"testType\":" + number(int(t.testType)) +
           ",\"signalChannel\":" + number(int(t.signalChannel)) +
           ",\"secondChannel\":" + number(int(t.secondChannel)) +
           ",\"itemPercent\":" + number(t.itemPercent) +
           ",\"progressStart\":" + number(t.progressStart) +
           ",\"progressTarget\":" + number(t.progressTarget) +
           ",\"recordLimit\":" + number(t.recordLimit) + ",\"entries\":[";
}

// Reading with the path of the field in every complaint.
class JsonReader
{
public:
    // A missing required key throws. A missing optional key returns Undefined, which integer turns
    // into 0 and array into an empty list.
    static QJsonValue member(const QJsonObject &o, const QString &key, const QString &path,
                             bool required = true)
    {
        const auto it = o.constFind(key);
        if (it == o.constEnd()) {
            if (required)
                fail(path + key, QStringLiteral("fehlt"));
            return QJsonValue(QJsonValue::Undefined);
        }
        return it.value();
    }
    static QString string(const QJsonObject &o, const QString &key, const QString &path)
    {
        const QJsonValue v = member(o, key, path);
        if (!v.isString())
            fail(path + key, QStringLiteral("ist kein Text"));
        const QString text = v.toString();
        if (text.contains(QChar(0)))
            fail(path + key, QStringLiteral("enthält ein NUL-Zeichen"));
        return text;
    }
    // A position on the disc: minutes 0 to 99, seconds 0 to 59, frames 0 to 74.
    static CDTime time(const QJsonObject &o, const QString &key, const QString &path)
    {
        const QString s = string(o, key, path);
        CDTime t;
        if (!CDTime::parse(s, &t))
            fail(path + key, QStringLiteral("\"%1\" ist keine CD-Position (mm:ss:ff)").arg(s));
        // Each part is bounded on its own: 12:59:74 passes, while 12:59:75 fails here, with the
        // position quoted as it was given.
        if (t.minute > 99 || t.second > 59 || t.frame > 74)
            fail(path + key, QStringLiteral("\"%1\" liegt nicht auf einer CD (Minuten 0 bis 99, "
                                            "Sekunden 0 bis 59, Frames 0 bis 74)")
                                 .arg(s));
        return t;
    }
    // An item or list that ends before it starts cannot be played.
    static void range(const CDTime &start, const CDTime &end, const QString &path)
    {
        // Compares total frames, so equal start and end pass and an item of zero length is
        // allowed, while 01:00:00 to 00:59:74 fails.
        if (end.totalFrames() < start.totalFrames())
            fail(path + QStringLiteral("end"),
                 QStringLiteral("(%1) liegt vor dem Anfang (%2)").arg(end.toString(), start.toString()));
    }
    // A misspelt field would otherwise pass unnoticed and be lost.
    static void onlyKnown(const QJsonObject &o, const QString &path,
                          std::initializer_list<const char *> known)
    {
        // Every key must be in the known list; the first key that is not stops reading and is
        // reported with its full path.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            const QString key = it.key();
            if (std::none_of(known.begin(), known.end(),
                             [&](const char *k) { return key == QLatin1String(k); }))
                fail(path + key, QStringLiteral("ist kein Feld eines CD-Index"));
        }
    }
    static qint64 integer(const QJsonValue &v, const QString &where, qint64 min, qint64 max)
    {
        // A non-number becomes NaN here and also fails isDouble. A number must be whole and within
        // min and max, so 3.5 and, for a byte field, 256 are both refused before the cast.
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || std::isnan(d) || d != std::floor(d) || d < double(min) ||
            d > double(max))
            fail(where, QStringLiteral("ist keine ganze Zahl von %1 bis %2").arg(min).arg(max));
        return qint64(d);
    }
    static qint64 integer(const QJsonObject &o, const QString &key, const QString &path, qint64 min,
                          qint64 max, bool required = true)
    {
        // Only a missing optional key arrives here as Undefined; an explicit null still goes
        // through the checks and fails as not an integer.
        const QJsonValue v = member(o, key, path, required);
        if (v.isUndefined())
            return 0;
        return integer(v, path + key, min, max);
    }
    static QJsonArray array(const QJsonObject &o, const QString &key, const QString &path,
                            bool required = true)
    {
        const QJsonValue v = member(o, key, path, required);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(path + key, QStringLiteral("ist keine Liste"));
        return v.toArray();
    }
    static QJsonObject object(const QJsonValue &v, const QString &where)
    {
        if (!v.isObject())
            fail(where, QStringLiteral("ist kein Objekt"));
        return v.toObject();
    }
    // Marked noreturn, so callers can carry on as if every check had passed. The message is the
    // path followed by the complaint.
    [[noreturn]] static void fail(const QString &where, const QString &what)
    {
        throw ECDIndexFormat(QStringLiteral("CD-Index: %1 %2.").arg(where, what));
    }
};

// What the JSON parser found, in German.
QString jsonErrorText(QJsonParseError::ParseError error)
{
    // Any code this switch does not list falls through to the generic text after it.
    switch (error) {
    case QJsonParseError::NoError:
        return QString();
    case QJsonParseError::UnterminatedObject:
        return QStringLiteral("ein Objekt ist nicht geschlossen");
    case QJsonParseError::MissingNameSeparator:
        return QStringLiteral("nach einem Feldnamen fehlt der Doppelpunkt");
    case QJsonParseError::UnterminatedArray:
        return QStringLiteral("eine Liste ist nicht geschlossen");
    case QJsonParseError::MissingValueSeparator:
        return QStringLiteral("zwischen zwei Werten fehlt das Komma");
    case QJsonParseError::IllegalValue:
        return QStringLiteral("ein Wert ist ungültig");
    case QJsonParseError::TerminationByNumber:
        return QStringLiteral("der Text endet mitten in einer Zahl");
    case QJsonParseError::IllegalNumber:
        return QStringLiteral("eine Zahl ist ungültig");
    case QJsonParseError::IllegalEscapeSequence:
        return QStringLiteral("eine Escape-Sequenz ist ungültig");
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("ein Text ist kein gültiges UTF-8");
    case QJsonParseError::UnterminatedString:
        return QStringLiteral("ein Text ist nicht geschlossen");
    case QJsonParseError::MissingObject:
        return QStringLiteral("es fehlt das Objekt");
    case QJsonParseError::DeepNesting:
        return QStringLiteral("zu tief verschachtelt");
    case QJsonParseError::DocumentTooLarge:
        return QStringLiteral("zu groß");
    case QJsonParseError::GarbageAtEnd:
        return QStringLiteral("nach dem Ende des Objekts folgen weitere Zeichen");
    }
    return QStringLiteral("unbekannter Fehler");
}

// Limits for the fields the binary format stores as 32-bit integers.
constexpr qint64 kInt32Min = std::numeric_limits<int32_t>::min();
constexpr qint64 kInt32Max = std::numeric_limits<int32_t>::max();

void readEntry(const QJsonObject &o, const QString &path, CDIndexEntry &e)
{
    using R = JsonReader;
    // Unknown keys are checked first, so a misspelt stepTable is reported as unknown rather than
    // quietly treated as missing.
    R::onlyKnown(o, path, {"text", "start", "end", "stepTable"});
    e.text = R::string(o, QStringLiteral("text"), path);
    e.startTime = R::time(o, QStringLiteral("start"), path);
    e.endTime = R::time(o, QStringLiteral("end"), path);
    R::range(e.startTime, e.endTime, path);
    // Optional: a missing table gives an empty one. Each value is checked under its own index, as
    // in entries[2].stepTable[0].
    const QJsonArray table = R::array(o, QStringLiteral("stepTable"), path, false);
    for (int i = 0; i < table.size(); ++i)
        e.stepTable.push_back(int32_t(R::integer(
            table.at(i), path + QStringLiteral("stepTable[%1]").arg(i), kInt32Min, kInt32Max)));
}

void readTrack(const QJsonObject &o, const QString &path, CDTrack &t)
{
    using R = JsonReader;
    R::onlyKnown(o, path,
                 {"name", "start", "end", "trackType", "testType", "signalChannel", "secondChannel",
                  "itemPercent", "progressStart", "progressTarget", "recordLimit", "entries"});
    t.name = R::string(o, QStringLiteral("name"), path);
    t.startTime = R::time(o, QStringLiteral("start"), path);
    t.endTime = R::time(o, QStringLiteral("end"), path);
    R::range(t.startTime, t.endTime, path);
    // The enumerations and the percentage are single bytes in the binary file, hence the range 0
    // to 255. The numbers are not checked against the enumerators.
    t.trackType = CDTrackType(R::integer(o, QStringLiteral("trackType"), path, 0, 255));
    t.testType = CDTestType(R::integer(o, QStringLiteral("testType"), path, 0, 255));
    t.signalChannel = CDChannel(R::integer(o, QStringLiteral("signalChannel"), path, 0, 255));
    t.secondChannel = CDChannel(R::integer(o, QStringLiteral("secondChannel"), path, 0, 255));
    t.itemPercent = uint8_t(R::integer(o, QStringLiteral("itemPercent"), path, 0, 255));
    // The three adaptive fields are optional and default to 0. They are kept even for non-adaptive
    // lists, although the binary writer stores them only for adaptive ones.
    t.progressStart =
        int32_t(R::integer(o, QStringLiteral("progressStart"), path, kInt32Min, kInt32Max, false));
    t.progressTarget =
        int32_t(R::integer(o, QStringLiteral("progressTarget"), path, kInt32Min, kInt32Max, false));
    t.recordLimit =
        int32_t(R::integer(o, QStringLiteral("recordLimit"), path, kInt32Min, kInt32Max, false));
    const QJsonArray entries = R::array(o, QStringLiteral("entries"), path);
    for (int k = 0; k < entries.size(); ++k) {
        const QString where = path + QStringLiteral("entries[%1]").arg(k);
        // The path gains a dot before the entry's own keys, giving names such as
        // tracks[0].entries[3].text.
        readEntry(R::object(entries.at(k), where), where + QLatin1Char('.'), t.addEntry());
    }
    const bool adaptive = t.testType == CDTestType::ttAdaptive;
    // The binary writer keeps step tables only for adaptive lists, so a table anywhere else would
    // be lost on writing and is refused. For an adaptive list this loop does not run at all.
    for (int k = 0; k < t.entryCount() && !adaptive; ++k) {
        if (!t.entry(k)->stepTable.empty())
            R::fail(path + QStringLiteral("entries[%1].stepTable").arg(k),
                    QStringLiteral("ist nur in adaptiven Listen (testType 4) erlaubt"));
    }
    // What a file would give for this stored percentage, so that the readable
    // form and the file agree.
    t.itemPercent = CDTrack::effectiveItemPercent(t.itemPercent, t.entryCount());
}

} // namespace

// The values match cdIndexToJsonText, but the key order of this object is up to QJsonObject, which
// does not keep insertion order.
QJsonObject cdIndexToJson(const CDData &data)
{
    QJsonArray tracks;
    for (int i = 0; i < data.trackCount(); ++i) {
        const CDTrack &t = *data.track(i);
        QJsonArray entries;
        for (int k = 0; k < t.entryCount(); ++k) {
            const CDIndexEntry &e = *t.entry(k);
            entries.append(QJsonObject{{QStringLiteral("text"), e.text},
                                       {QStringLiteral("start"), e.startTime.toString()},
                                       {QStringLiteral("end"), e.endTime.toString()},
                                       {QStringLiteral("stepTable"), stepTableJson(e)}});
        }
        tracks.append(QJsonObject{{QStringLiteral("name"), t.name},
                                  {QStringLiteral("start"), t.startTime.toString()},
                                  {QStringLiteral("end"), t.endTime.toString()},
                                  {QStringLiteral("trackType"), int(t.trackType)},
                                  {QStringLiteral("testType"), int(t.testType)},
                                  {QStringLiteral("signalChannel"), int(t.signalChannel)},
                                  {QStringLiteral("secondChannel"), int(t.secondChannel)},
                                  {QStringLiteral("itemPercent"), int(t.itemPercent)},
                                  {QStringLiteral("progressStart"), int(t.progressStart)},
                                  {QStringLiteral("progressTarget"), int(t.progressTarget)},
                                  {QStringLiteral("recordLimit"), int(t.recordLimit)},
                                  {QStringLiteral("entries"), entries}});
    }
    return QJsonObject{{QStringLiteral("identity"), data.identity},
                       {QStringLiteral("title"), data.title},
                       {QStringLiteral("tracks"), tracks},
                       {QStringLiteral("testTracks"), testTracksJson(data)}};
}

// With Compact, nl and both indents are empty, so the same concatenations give a single line. With
// Readable, each track header sits at two spaces and each item on its own line at four, while a
// track without items still ends in "entries":[]} on its header line.
QByteArray cdIndexToJsonText(const CDData &data, JsonLayout layout)
{
    const bool readable = layout == JsonLayout::Readable;
    const QByteArray nl = readable ? "\n" : "";
    const QByteArray indent1 = readable ? "  " : "";
    const QByteArray indent2 = readable ? "    " : "";
    QByteArray out = "{" + nl;
    out += indent1 + "\"identity\":" + quoted(data.identity) + "," + nl;
    out += indent1 + "\"title\":" + quoted(data.title) + "," + nl;
    out += indent1 + "\"tracks\":[" + nl;
    for (int i = 0; i < data.trackCount(); ++i) {
        const CDTrack &t = *data.track(i);
        out += indent1 + trackHeaderText(t);
        for (int k = 0; k < t.entryCount(); ++k) {
            out += nl + indent2 + entryText(*t.entry(k));
            if (k + 1 < t.entryCount())
                out += ',';
        }
        // Only a track with items needs the closing bracket on a new line; otherwise ]} follows
        // the open bracket directly.
        if (t.entryCount() > 0)
            out += nl + indent1;
        out += "]}";
        if (i + 1 < data.trackCount())
            out += ',';
        out += nl;
    }
    out += indent1 + "],";
    // testTracks is computed from the data rather than stored, so the output matches what
    // cdIndexFromJson checks it against.
    out += nl + indent1 + "\"testTracks\":[";
    for (int i = 0; i < data.testTrackCount(); ++i) {
        if (i > 0)
            out += ',';
        out += number(data.testTrackIndex(i));
    }
    // The final newline appears only in the readable layout.
    out += "]" + nl + "}" + nl;
    return out;
}

std::unique_ptr<CDData> cdIndexFromJson(const QJsonObject &object)
{
    using R = JsonReader;
    // An empty path prefix makes top-level complaints name the key alone.
    R::onlyKnown(object, QString(), {"identity", "title", "tracks", "testTracks"});
    auto data = std::make_unique<CDData>();
    data->identity = R::string(object, QStringLiteral("identity"), QString());
    data->title = R::string(object, QStringLiteral("title"), QString());
    const QJsonArray tracks = R::array(object, QStringLiteral("tracks"), QString());
    for (int i = 0; i < tracks.size(); ++i) {
        const QString where = QStringLiteral("tracks[%1]").arg(i);
        readTrack(R::object(tracks.at(i), where), where + QLatin1Char('.'), data->addTrack());
    }
    // Runs only after every track is read, so the computed list covers all tracks before the
    // comparison below.
    data->updateTestTracks();
    // The test lists follow from the lists; a given count must agree.
    const QJsonArray given = R::array(object, QStringLiteral("testTracks"), QString(), false);
    // The given list must equal the computed one index for index, not only in length: a given [2]
    // where the track types yield [0,2] fails, reporting 1 given against 2 test lists.
    if (object.contains(QStringLiteral("testTracks")) && given != testTracksJson(*data))
        R::fail(QStringLiteral("testTracks"),
                QStringLiteral("passt nicht zu den Listen (%1 angegeben, %2 Testlisten)")
                    .arg(given.size())
                    .arg(data->testTrackCount()));
    return data;
}

std::unique_ptr<CDData> cdIndexFromJsonText(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Parse errors carry the character offset from QJsonParseError. A document that parses but is
    // an array rather than an object is refused separately below.
    if (error.error != QJsonParseError::NoError)
        throw ECDIndexFormat(QStringLiteral("CD-Index: kein gültiges JSON: %1 (bei Zeichen %2).")
                                 .arg(jsonErrorText(error.error))
                                 .arg(error.offset));
    if (!doc.isObject())
        throw ECDIndexFormat(QStringLiteral("CD-Index: kein JSON-Objekt."));
    return cdIndexFromJson(doc.object());
}

} // namespace lyr
