/*
 * Runs readConnectorOffsets, readCalibration and the process-wide upload functions against a
 * simulated audiometer process. SetUp starts the simulator, has a separate tool process dump its
 * 64 KiB memory to a file, and sets the cache path under the test home's data folder.
 * tableInMemory rebuilds, from that dump, the table an upload should yield. The simulator's log of
 * memory reads counts device uploads, so a test tells a device read from a cache hit by whether 13
 * more reads appear.
 */
#include "SimProcess.h"
#include "TestHome.h"
#include "link/CalibrationData.h"
#include "link/EAudiometer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace lyr {
namespace {

using test::SimProcess;

// The failure a call raised: class and message.
std::pair<std::string, std::string> failureOf(const std::function<void()> &call)
{
    // Returns an empty pair when the call does not throw; exceptions that are not LyrError pass
    // through.
    try {
        call();
    } catch (const LyrError &error) {
        return {error.className(), error.what()};
    }
    return {};
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // An ASSERT in a void helper returns from the helper only, and the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The calibration table as the simulator's memory holds it: big-endian words
// of the 12 records, word 97 from the block of 8000 Hz words.
CalibrationTable tableInMemory(const QByteArray &memory)
{
    const auto word = [&memory](int address) {
        // Memory words are big-endian, unlike the little-endian cache file.
        return qFromBigEndian<quint16>(memory.constData() + address);
    };
    // Base address of the first 97 words of each record.
    const int records[12] = {0x0100, 0x01CE, 0x029C, 0x036A, 0x0438, 0x0506,
                             0x05D4, 0x06A2, 0x09DA, 0x0D12, 0x0EAE, 0x104A};
    // Index of the 8000 Hz word of each record within the block at 0x00A0.
    const int words8000[12] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 15, 17, 19};
    CalibrationTable table;
    for (int r = 0; r < 12; ++r) {
        for (int w = 0; w < 97; ++w)
            table.records[r][w] = word(records[r] + 2 * w);
        table.records[r][97] = word(0x00A0 + 2 * words8000[r]);
    }
    return table;
}

class CalibrationUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
        const QString dump = sim.folder() + QStringLiteral("/memory.bin");
        QProcess process;
        // A separate process writes the memory image, and it has up to 10 seconds to finish.
        process.start(test::toolPath("LYR_SIM"), {QStringLiteral("--dump-memory"), dump});
        ASSERT_TRUE(process.waitForFinished(10000));
        memory = readFile(dump);
        ASSERT_EQ(memory.size(), 65536);
        // The path calibrationCachePath is expected to return; tests pass it to readCalibration as
        // the cache.
        cache = home.dataHome() + QStringLiteral("/lyr/Calibrat.tbl");
    }

    // The simulator logs a read once the workstation's last byte of it has
    // arrived, which may be just after the upload has returned.
    int memoryReads(int expected) const
    {
        // Waits until the log holds the expected number of reads, then returns the actual count,
        // so a test also sees extra reads.
        sim.waitForEvent(QStringLiteral("memory"), expected);
        return int(sim.log(QStringLiteral("memory")).size());
    }

    test::TestHome home;
    SimProcess sim;
    QByteArray memory;
    QString cache;
};

TEST_F(CalibrationUploadTest, OffsetsAreReadInDeviceOrder)
{
    const ConnectorOffsets offsets = readConnectorOffsets(sim.portPath());
    EXPECT_EQ(offsets, ConnectorOffsets::builtIn()); // the device serves the factory table
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("memory"), 9));
    const QList<QJsonObject> reads = sim.log(QStringLiteral("memory"));
    // Seven 36-byte blocks, with 0x11F0 read before 0x11CC, then single bytes at 0x00FE and
    // 0x00FF.
    const int expected[9][2] = {{0x1118, 36}, {0x113C, 36}, {0x1160, 36},
                                {0x1184, 36}, {0x11A8, 36}, {0x11F0, 36},
                                {0x11CC, 36}, {0x00FE, 1},  {0x00FF, 1}};
    ASSERT_EQ(reads.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(reads[i][QStringLiteral("address")].toInt(), expected[i][0]) << i;
        EXPECT_EQ(reads[i][QStringLiteral("count")].toInt(), expected[i][1]) << i;
    }
}

TEST_F(CalibrationUploadTest, WithoutPortTheBuiltInOffsetsAndAZeroTableAreUsed)
{
    EXPECT_EQ(readConnectorOffsets(QString()), ConnectorOffsets::builtIn());
    // With no port, nothing is read, no cache is written and the table is all zero.
    const CalibrationUpload upload = readCalibration(QString(), cache);
    EXPECT_EQ(upload.table, CalibrationTable());
    EXPECT_FALSE(upload.fromDevice);
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(sim.log(QStringLiteral("memory")).isEmpty());
}

TEST_F(CalibrationUploadTest, CalibrationIsReadOnceAndThenServedFromTheCache)
{
    const CalibrationUpload first = readCalibration(sim.portPath(), cache);
    EXPECT_TRUE(first.fromDevice);
    EXPECT_TRUE(first.warning.isEmpty());
    EXPECT_EQ(first.table, tableInMemory(memory));
    // 13 reads: one per record and one for the block of 8000 Hz words.
    EXPECT_EQ(memoryReads(13), 13); // 12 records and the 8000 Hz words
    const QByteArray file = readFile(cache);
    ASSERT_EQ(file.size(), 2356);
    EXPECT_EQ(CalibrationTable::fromFile(file), first.table);

    // The second call finds a valid cache and reads nothing from the device.
    const CalibrationUpload second = readCalibration(sim.portPath(), cache);
    EXPECT_FALSE(second.fromDevice);
    EXPECT_EQ(second.table, first.table);
    EXPECT_EQ(memoryReads(13), 13);

    // An exchanged or recalibrated device: read it again on request.
    const CalibrationUpload refreshed =
        readCalibration(sim.portPath(), cache, CalibrationSource::Device);
    EXPECT_TRUE(refreshed.fromDevice);
    EXPECT_EQ(memoryReads(26), 26);
}

TEST_F(CalibrationUploadTest, ShortOrDamagedCacheIsReplacedByAFreshUpload)
{
    const CalibrationTable table = readCalibration(sim.portPath(), cache).table;
    const QByteArray good = readFile(cache);
    QByteArray damaged = good;
    damaged[1000] = char(damaged[1000] ^ 0x10);
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"2355 bytes", good.left(2355)},
        {"2357 bytes", good + '\0'},
        {"one bit flipped", damaged},
        {"empty", QByteArray()},
    };
    // The 13 reads of the upload above; each case adds 13 more.
    int reads = memoryReads(13);
    for (const auto &c : cases) {
        writeFile(cache, c.bytes);
        const CalibrationUpload upload = readCalibration(sim.portPath(), cache);
        EXPECT_TRUE(upload.fromDevice) << c.what;
        EXPECT_EQ(upload.table, table) << c.what;
        EXPECT_EQ(memoryReads(reads + 13), reads + 13) << c.what;
        reads += 13;
        // The rewritten cache equals the first one byte for byte.
        EXPECT_EQ(readFile(cache), good) << c.what;
    }
}

TEST_F(CalibrationUploadTest, CacheThatCannotBeWrittenIsOnlyAWarning)
{
    // A file stands where the cache's folder should be.
    const QString blocker = home.path() + QStringLiteral("/blocked");
    // A file where the cache's folder should be makes the cache write fail, while the device read
    // itself succeeds.
    writeFile(blocker, "x");
    const CalibrationUpload upload =
        readCalibration(sim.portPath(), blocker + QStringLiteral("/Calibrat.tbl"));
    EXPECT_TRUE(upload.fromDevice);
    EXPECT_EQ(upload.table, tableInMemory(memory));
    // The failed cache write is reported through warning, not thrown.
    EXPECT_FALSE(upload.warning.isEmpty());
}

TEST_F(CalibrationUploadTest, ProcessTablesAndTheCacheInTheDataFolder)
{
    EXPECT_EQ(calibrationCachePath(), cache);
    // The lyr folder does not exist yet; the upload creates it when it writes the cache.
    ASSERT_FALSE(QFileInfo::exists(home.dataHome() + QStringLiteral("/lyr")));
    UploadOffsets(sim.portPath());
    const CalibrationUpload upload = UploadCalibration(sim.portPath());
    EXPECT_TRUE(upload.fromDevice);
    EXPECT_EQ(currentConnectorOffsets(), ConnectorOffsets::builtIn());
    EXPECT_EQ(currentCalibrationTable(), tableInMemory(memory));
    EXPECT_EQ(QFileInfo(cache).size(), 2356);
    // An empty port resets the process-wide table to all zeros.
    UploadCalibration(QString());
    EXPECT_EQ(currentCalibrationTable(), CalibrationTable());
}

TEST(CalibrationUpload, SilentDeviceGivesTheCriticalErrors)
{
    test::TestHome home;
    SimProcess sim;
    // With the silent fault the simulator gives no answers, so both uploads fail.
    ASSERT_TRUE(
        sim.start({QStringLiteral("--fast"), QStringLiteral("--fault"), QStringLiteral("silent")}));
    const QString cache = home.dataHome() + QStringLiteral("/lyr/Calibrat.tbl");
    using Failure = std::pair<std::string, std::string>;
    EXPECT_EQ(failureOf([&] { readConnectorOffsets(sim.portPath()); }),
              (Failure{"EAudiometer", "Critical Error:  Unable to upload connector offsets"}));
    EXPECT_EQ(failureOf([&] { readCalibration(sim.portPath(), cache); }),
              (Failure{"EAudiometer", "Critical Error: Unable to upload calibration values"}));
    // A failed upload leaves no cache behind.
    EXPECT_FALSE(QFileInfo::exists(cache));
}

TEST(CalibrationUpload, PortThatDoesNotExistIsAnInvalidPortname)
{
    using Failure = std::pair<std::string, std::string>;
    // A port that does not exist fails the offsets read with an EAudiometer error, while the
    // device calibration read fails on opening the port with an OSError.
    EXPECT_EQ(failureOf([] { readConnectorOffsets(QStringLiteral("/dev/lyr-no-such-port")); }),
              (Failure{"EAudiometer", "Critical Error:  Invalid Portname"}));
    // Opening the port for the calibration is a system error of its own.
    EXPECT_EQ(
        failureOf([] { readCalibrationFromDevice(QStringLiteral("/dev/lyr-no-such-port")); }).first,
        "OSError");
}

} // namespace
} // namespace lyr
