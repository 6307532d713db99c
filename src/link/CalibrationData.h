#pragma once

#include "link/CalibrationTable.h"
#include "link/ConnectorOffsets.h"

#include <QString>

namespace lyr {

// The connector offsets and the calibration table of the connected
// audiometer. Both exist once per process, start zeroed and are filled when
// the link is opened (uploadOffsets, uploadCalibration) before the link's own
// port is opened: the uploads open the port themselves. Readers in any thread
// get a consistent copy.
ConnectorOffsets currentConnectorOffsets();
void setCurrentConnectorOffsets(const ConnectorOffsets &table);
CalibrationTable currentCalibrationTable();
void setCurrentCalibrationTable(const CalibrationTable &table);

// Where the calibration table is kept between runs: "Calibrat.tbl" in the data
// folder ($XDG_DATA_HOME/lyr/).
QString calibrationCachePath();

// Reads the connector offsets: the built-in table for an empty port name,
// else the device's memory. A port that cannot be opened raises EAudiometer
// "Critical Error:  Invalid Portname"; a device that does not answer raises
// EAudiometer "Critical Error:  Unable to upload connector offsets". The port
// is closed again in every case.
ConnectorOffsets readConnectorOffsets(const QString &port);
// readConnectorOffsets, installed as the process's table.
void UploadOffsets(const QString &port);

// Reads the calibration table of the device (12 records and the block of
// 8000 Hz words), as little-endian values. A device that does not answer
// raises EAudiometer "Critical Error: Unable to upload calibration values";
// a port that cannot be opened raises OSError.
CalibrationTable readCalibrationFromDevice(const QString &port);

enum class CalibrationSource {
    Cache,  // use a valid cache file, read the device otherwise
    Device, // read the device and write the cache anew
};

struct CalibrationUpload
{
    CalibrationTable table;
    bool fromDevice = false;
    // Not empty when the cache could not be written; the table is good anyway.
    QString warning;
};

// Fills the calibration table: zeros for an empty port name; else the cache
// file when it is exactly 2356 bytes with a matching check value; else the
// device, after which the cache file is written anew (a failure to write it
// is a warning, not an error). The cache is ignored with
// CalibrationSource::Device, for a device that was exchanged or recalibrated.
CalibrationUpload readCalibration(const QString &port, const QString &cacheFile,
                                  CalibrationSource source = CalibrationSource::Cache);
// readCalibration with the data folder's cache, installed as the process's
// table. Warnings go to the log and are returned.
CalibrationUpload UploadCalibration(const QString &port,
                                    CalibrationSource source = CalibrationSource::Cache);

// Device memory of the tables.
struct DeviceMemoryBlock
{
    uint16_t address;
    uint16_t count;
};
// The nine items of the connector offsets in read order: the rows 0-4, 6, 5,
// then NarrowBandOffset and ForeheadOffset.
extern const std::array<DeviceMemoryBlock, 9> kOffsetMemory;
// Words 0-96 of the calibration records 0-11.
extern const std::array<DeviceMemoryBlock, kCalibrationRecordCount> kCalibrationMemory;
// The 8000 Hz words w0-w19, and which of them each record takes as word 97.
extern const DeviceMemoryBlock kCalibration8000Memory;
extern const std::array<int, kCalibrationRecordCount> kCalibration8000Word;

} // namespace lyr
