/*
 * Holds the process-wide connector offsets and calibration table behind one mutex and fills them
 * from the audiometer's memory through a short-lived ASyncIO connection. The offsets come from
 * nine memory blocks that are concatenated and then parsed by ConnectorOffsets::fromBlocks. The
 * calibration comes from twelve 97-word records, each completed with a word taken from a shared
 * block of 8000 Hz words. readCalibration prefers a cache file with a valid check value, otherwise
 * reads the device and rewrites the cache; UploadOffsets and UploadCalibration install the results
 * as the current tables.
 */
#include "CalibrationData.h"

#include "link/ASyncErrors.h"
#include "link/ASyncIO.h"
#include "link/EAudiometer.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>
#include <mutex>

namespace lyr {

// The blocks are read in this order and concatenated, and fromBlocks depends on that order: row 6
// precedes row 5, and the two single bytes come last, 254 bytes in all.
const std::array<DeviceMemoryBlock, 9> kOffsetMemory = {{
    {0x1118, 36}, // row 0
    {0x113C, 36}, // row 1
    {0x1160, 36}, // row 2
    {0x1184, 36}, // row 3
    {0x11A8, 36}, // row 4
    {0x11F0, 36}, // row 6, bone conduction
    {0x11CC, 36}, // row 5, free field frontal
    {0x00FE, 1},  // NarrowBandOffset
    {0x00FF, 1},  // ForeheadOffset
}};

// Records lie 0xCE bytes apart but only their first 97 words are read.
const std::array<DeviceMemoryBlock, kCalibrationRecordCount> kCalibrationMemory = {{
    {0x0100, 194},
    {0x01CE, 194},
    {0x029C, 194},
    {0x036A, 194},
    {0x0438, 194},
    {0x0506, 194},
    {0x05D4, 194},
    {0x06A2, 194},
    {0x09DA, 194},
    {0x0D12, 194},
    {0x0EAE, 194},
    {0x104A, 194},
}};

// 40 bytes hold the twenty words w0 to w19.
const DeviceMemoryBlock kCalibration8000Memory = {0x00A0, 40};
const std::array<int, kCalibrationRecordCount> kCalibration8000Word = {0, 1, 2,  3,  4,  5,
                                                                       6, 7, 11, 15, 17, 19};

namespace {

// Function-local statics are built on first use; this one mutex guards both tables, and readers
// get copies.
std::mutex &tablesMutex()
{
    static std::mutex mutex;
    return mutex;
}

ConnectorOffsets &offsetsStore()
{
    static ConnectorOffsets table;
    return table;
}

CalibrationTable &calibrationStore()
{
    static CalibrationTable table;
    return table;
}

} // namespace

ConnectorOffsets currentConnectorOffsets()
{
    std::lock_guard lock(tablesMutex());
    return offsetsStore();
}

void setCurrentConnectorOffsets(const ConnectorOffsets &table)
{
    std::lock_guard lock(tablesMutex());
    offsetsStore() = table;
}

CalibrationTable currentCalibrationTable()
{
    std::lock_guard lock(tablesMutex());
    return calibrationStore();
}

void setCurrentCalibrationTable(const CalibrationTable &table)
{
    std::lock_guard lock(tablesMutex());
    calibrationStore() = table;
}

QString calibrationCachePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/lyr/Calibrat.tbl");
}

ConnectorOffsets readConnectorOffsets(const QString &port)
{
    if (port.isEmpty())
        return ConnectorOffsets::builtIn();
    // An unavailable port is reported as EAudiometer before any connection is attempted.
    if (!PortAvailable(port))
        throw EAudiometer(QStringLiteral("Critical Error:  Invalid Portname"));
    QByteArray blocks;
    try {
        // Only EASyncIO failures become EAudiometer; the connection object ends with the try
        // block, before the bytes are parsed.
        ASyncIO io(port);
        for (const DeviceMemoryBlock &block : kOffsetMemory)
            blocks += io.ReadMemory(block.address, block.count);
    } catch (const EASyncIO &) {
        throw EAudiometer(QStringLiteral("Critical Error:  Unable to upload connector offsets"));
    }
    return ConnectorOffsets::fromBlocks(blocks);
}

void UploadOffsets(const QString &port)
{
    setCurrentConnectorOffsets(readConnectorOffsets(port));
}

CalibrationTable readCalibrationFromDevice(const QString &port)
{
    ASyncIO io(port); // a system error of the port is not the device's silence
    CalibrationTable table;
    try {
        for (int r = 0; r < kCalibrationRecordCount; ++r) {
            const QByteArray bytes =
                io.ReadMemory(kCalibrationMemory[r].address, kCalibrationMemory[r].count);
            const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
            // Each 194-byte block gives 97 words, each read high byte first.
            for (int w = 0; w < kCalibrationMemory[r].count / 2; ++w)
                table.records[r][w] = qFromBigEndian<quint16>(p + 2 * w);
        }
        const QByteArray words =
            io.ReadMemory(kCalibration8000Memory.address, kCalibration8000Memory.count);
        const auto *p = reinterpret_cast<const uchar *>(words.constData());
        for (int r = 0; r < kCalibrationRecordCount; ++r) {
            // Example: record 9 takes w15, from bytes 30 and 31 of the 8000 Hz block.
            table.records[r][kCalibrationWord8000] =
                qFromBigEndian<quint16>(p + 2 * kCalibration8000Word[r]);
        }
    } catch (const EASyncIO &) {
        throw EAudiometer(QStringLiteral("Critical Error: Unable to upload calibration values"));
    }
    return table;
}

namespace {

// Writes the cache atomically; answers the reason when it could not.
QString writeCalibrationCache(const QString &path, const CalibrationTable &table)
{
    const QString folder = QFileInfo(path).absolutePath();
    // An empty result means success; otherwise the message names the folder or carries the write
    // error.
    if (!QDir().mkpath(folder))
        return QStringLiteral("Der Ordner \"%1\" für die Kalibrierdaten lässt sich nicht anlegen.")
            .arg(QDir::toNativeSeparators(folder));
    try {
        AtomicFile::write(path, table.toFile());
    } catch (const EFileWrite &e) {
        return e.message();
    }
    return QString();
}

// The cache when it is a regular file of the right size with a valid check
// value; anything else is read from the device again.
std::optional<CalibrationTable> readCalibrationCache(const QString &path)
{
    // The size check skips the read for a missing or wrong-sized file. fromFile still rejects a
    // bad check value, and a read error also falls back to the device.
    if (QFileInfo(path).size() != kCalibrationFileSize)
        return std::nullopt;
    try {
        return CalibrationTable::fromFile(readRegularFile(path, kCalibrationFileSize));
    } catch (const EFileRead &) {
        return std::nullopt;
    }
}

} // namespace

CalibrationUpload readCalibration(const QString &port, const QString &cacheFile,
                                  CalibrationSource source)
{
    CalibrationUpload upload;
    // An empty port gives the zeroed table, with fromDevice false and no file access.
    if (port.isEmpty())
        return upload;
    if (source == CalibrationSource::Cache) {
        if (const auto cached = readCalibrationCache(cacheFile)) {
            upload.table = *cached;
            return upload;
        }
    }
    // Device errors propagate before the cache is touched, so a failed read never overwrites the
    // cache file.
    upload.table = readCalibrationFromDevice(port);
    upload.fromDevice = true;
    // A write failure only fills warning; the table read from the device is returned regardless.
    upload.warning = writeCalibrationCache(cacheFile, upload.table);
    return upload;
}

CalibrationUpload UploadCalibration(const QString &port, CalibrationSource source)
{
    CalibrationUpload upload = readCalibration(port, calibrationCachePath(), source);
    if (!upload.warning.isEmpty())
        qWarning("%s", qUtf8Printable(upload.warning));
    // The table is installed even when a warning was given.
    setCurrentCalibrationTable(upload.table);
    return upload;
}

} // namespace lyr
