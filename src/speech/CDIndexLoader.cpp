/*
 * Finds CD indexes by name and plays their items. A process-wide table, guarded by a mutex, maps
 * index names to files that stand in for the built-in resources. GetCDIndex tries the entered file
 * first and falls back to the resource under :/CDINDEX/; both paths go through readOrEmpty, so a
 * stream without the magic becomes an empty index. IdentifyInsertedCD loads the built-in names in
 * turn and compares each index's identity with the disc's, and PlayCDRange turns an item's start
 * and end into a device play.
 */
#include "CDIndexLoader.h"

#include "CDIndexFormat.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>

namespace lyr {

namespace {

struct FileTable
{
    QMutex mutex;
    QHash<QString, QString> files;
};

FileTable &fileTable()
{
    // A function-local static, so it is built on first use under the language's thread-safe
    // initialisation; every access then takes its mutex.
    static FileTable table;
    return table;
}

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/CDINDEX/") + name;
}

// Reads an open stream; a stream without the magic yields an empty index.
std::unique_ptr<CDData> readOrEmpty(QIODevice &in, const QString &source)
{
    try {
        std::unique_ptr<CDData> data = readCDIndex(in);
        // readCDIndex returns nullptr only when the magic is missing, and that case becomes an
        // empty CDData, so callers get either an index or an exception.
        return data ? std::move(data) : std::make_unique<CDData>();
    } catch (const EReadError &) {
        // Rethrown with the source, a file path or an index name, so the message says which index
        // ended early.
        throw EReadError(
            QStringLiteral("Der CD-Index \"%1\" ist unvollständig: Die Datei endet vorzeitig.")
                .arg(source));
    }
}

} // namespace

QStringList BuiltInCDIndexNames()
{
    return {QStringLiteral("CD_AUDIOSTAX"), QStringLiteral("CD_DICHOTIC"),
            QStringLiteral("CD_FREIBURG"),  QStringLiteral("CD_GOETTINGEN"),
            QStringLiteral("CD_MAINZ"),     QStringLiteral("CD_MARBURG"),
            QStringLiteral("CD_WUERZBURG"), QStringLiteral("CD_OLSA")};
}

void SetCDIndexFile(const QString &name, const QString &fileName)
{
    FileTable &table = fileTable();
    QMutexLocker lock(&table.mutex);
    table.files.insert(name, fileName);
}

QString CDIndexFile(const QString &name)
{
    FileTable &table = fileTable();
    QMutexLocker lock(&table.mutex);
    // An unknown name gives an empty string, the same as an emptied entry, so both send GetCDIndex
    // to the built-in data.
    return table.files.value(name);
}

std::unique_ptr<CDData> GetCDIndex(const QString &name)
{
    std::unique_ptr<CDData> data;
    const QString fileName = CDIndexFile(name);
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        // A file that cannot be opened leaves the built-in index in charge; one
        // that opens is the index, whatever it holds.
        if (file.open(QIODevice::ReadOnly))
            data = readOrEmpty(file, fileName);
    }
    if (!data) {
        QFile resource(resourcePath(name));
        if (!resource.open(QIODevice::ReadOnly))
            throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
        data = readOrEmpty(resource, name);
    }
    // Done after reading, for the entered file and the built-in resource alike.
    data->loadInputLevels();
    return data;
}

std::unique_ptr<CDData> GetCDIndexFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    std::unique_ptr<CDData> data;
    try {
        data = readCDIndex(file);
    } catch (const EReadError &) {
        return nullptr; // a truncated file is no index either
    }
    // A stream without the magic yields nullptr and is passed on unchanged, unlike GetCDIndex,
    // which makes it an empty index.
    if (data)
        data->loadInputLevels();
    return data;
}

QString GetCDIdentity(CdAudioDevice &device)
{
    return device.identity();
}

std::unique_ptr<CDData> IdentifyInsertedCD(CdAudioDevice &device)
{
    const QString identity = GetCDIdentity(device);
    if (identity.isEmpty())
        return nullptr;
    for (const QString &name : BuiltInCDIndexNames()) {
        std::unique_ptr<CDData> data;
        try {
            data = GetCDIndex(name);
        } catch (const LyrError &) {
            continue;
        }
        if (data->identity == identity)
            return data;
    }
    return nullptr;
}

std::unique_ptr<CDData> IdentifyInsertedCD()
{
    const std::unique_ptr<CdAudioDevice> device = CdAudioDevice::createConfigured();
    return IdentifyInsertedCD(*device);
}

CdResult PlayCDRange(CdAudioDevice &device, const CDIndexEntry *entry, CdNotify notify)
{
    if (!entry)
        return CdResult::Ok;
    const Msf from{entry->startTime.minute, entry->startTime.second, entry->startTime.frame};
    const Msf to{entry->endTime.minute, entry->endTime.second,
                 std::min<int>(entry->endTime.frame, 74)};
    CdResult result = device.play(from, to, notify);
    // Retried once after opening the device; a second NotifyOnAutoOpen is returned to the caller.
    if (result == CdResult::NotifyOnAutoOpen) {
        device.open();
        result = device.play(from, to, notify);
    }
    return result;
}

} // namespace lyr
