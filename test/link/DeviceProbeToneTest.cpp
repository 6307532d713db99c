// lyr-admin device probe and device tone against the simulated audiometer:
// the JSON they print, the calibration cache in the data folder, the frames
// on the wire and the exact failures.

#include "SimProcess.h"
#include "TestHome.h"
#include "link/ConnectorOffsets.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace lyr {
namespace {

using test::SimProcess;

// Result of one tool run: exitCode is -1 when the tool is unavailable, timed out or crashed, and
// output holds the single JSON object printed, or an empty object when nothing was printed.
struct AdminRun
{
    int exitCode = -1;
    QJsonObject output; // the one JSON line printed
};

// Runs lyr-admin with the given arguments and a 60 s limit, long enough for a full calibration
// read; standard output is trimmed and parsed as one JSON document.
AdminRun admin(const QStringList &arguments)
{
    AdminRun run;
    const QString program = test::toolPath("LYR_ADMIN");
    if (program.isEmpty()) {
        ADD_FAILURE() << "LYR_ADMIN is not set (run the test through ctest)";
        return run;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "lyr-admin did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QByteArray out = process.readAllStandardOutput().trimmed();
    if (!out.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(out);
        EXPECT_TRUE(doc.isObject()) << out.toStdString();
        run.output = doc.object();
    }
    return run;
}

// Extra options such as "--refresh" are appended after "--json".
AdminRun probe(const QString &port, const QStringList &more = {})
{
    return admin(QStringList{QStringLiteral("device"), QStringLiteral("probe"),
                             QStringLiteral("--port"), port, QStringLiteral("--json")} +
                 more);
}

// Builds a tone request on channel 0 with transducer tdAC1 and signal 1 for 0.2 s; only port,
// frequency and level vary between tests.
QStringList toneArguments(const QString &port, const QString &frequency, const QString &level)
{
    return {QStringLiteral("device"),       QStringLiteral("tone"),
            QStringLiteral("--port"),       port,
            QStringLiteral("--channel"),    QStringLiteral("0"),
            QStringLiteral("--transducer"), QStringLiteral("tdAC1"),
            QStringLiteral("--signal"),     QStringLiteral("1"),
            QStringLiteral("--frequency"),  frequency,
            QStringLiteral("--level"),      level,
            QStringLiteral("--seconds"),    QStringLiteral("0.2"),
            QStringLiteral("--json")};
}

// The expected error output; the tests compare the whole output object with it, so the tool must
// print exactly these two keys and nothing more.
QJsonObject failure(const char *message, const char *className)
{
    return {{QStringLiteral("error"), QString::fromUtf8(message)},
            {QStringLiteral("class"), QString::fromUtf8(className)}};
}

// Counts memory reads of at least 40 units; one full calibration read makes 13 of them, twelve
// records plus the 8000 Hz block, while the smaller offset reads are left out.
int calibrationReads(const SimProcess &sim)
{
    int n = 0;
    for (const QJsonObject &line : sim.log(QStringLiteral("memory")))
        n += line[QStringLiteral("count")].toInt() >= 40; // records and the 8000 Hz block
    return n;
}

// With an empty port name no device is opened: the built-in offsets come back row by row, the
// twelve calibration records are 98 zero words each, and no cache file is written.
TEST(DeviceProbe, WithoutDeviceTheBuiltInOffsetsInRowOrderAndAZeroCalibration)
{
    test::TestHome home;
    const AdminRun run = probe(QString());
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject offsets = run.output[QStringLiteral("offsets")].toObject();
    const QJsonArray rows = offsets[QStringLiteral("rows")].toArray();
    const ConnectorOffsets builtIn = ConnectorOffsets::builtIn();
    ASSERT_EQ(rows.size(), 7);
    for (int r = 0; r < 7; ++r) {
        const QJsonArray row = rows[r].toArray();
        ASSERT_EQ(row.size(), 36);
        for (int c = 0; c < 36; ++c)
            EXPECT_EQ(row[c].toInt(), builtIn.rows[r][c]) << r << ' ' << c;
    }
    EXPECT_EQ(rows[5].toArray()[33].toInt(), 20); // free field frontal, microphone
    EXPECT_EQ(rows[6].toArray()[1].toInt(), 80);  // bone conduction, 125 Hz
    EXPECT_EQ(offsets[QStringLiteral("narrowBandOffset")].toInt(), 10);
    EXPECT_EQ(offsets[QStringLiteral("foreheadOffset")].toInt(), 15);
    const QJsonArray calibration = run.output[QStringLiteral("calibration")].toArray();
    ASSERT_EQ(calibration.size(), 12);
    for (const QJsonValue &record : calibration) {
        ASSERT_EQ(record.toArray().size(), 98);
        for (const QJsonValue &word : record.toArray())
            EXPECT_EQ(word.toInt(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(home.dataHome() + QStringLiteral("/lyr/Calibrat.tbl")));
}

// The first probe reads everything from the device and writes a 2356-byte cache; later probes read
// only the offsets and take the calibration from the cache.
TEST(DeviceProbe, ReadsTheDeviceOnceAndTheCacheAfterwards)
{
    test::TestHome home;
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    const AdminRun first = probe(sim.portPath());
    ASSERT_EQ(first.exitCode, 0);
    const QString cache = home.dataHome() + QStringLiteral("/lyr/Calibrat.tbl");
    EXPECT_EQ(QFileInfo(cache).size(), 2356);
    // A full probe makes 22 memory reads: 13 calibration-sized and 9 smaller ones for the offsets.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("memory"), 22));
    EXPECT_EQ(calibrationReads(sim), 13);
    const QJsonArray calibration = first.output[QStringLiteral("calibration")].toArray();
    ASSERT_EQ(calibration.size(), 12);
    EXPECT_NE(calibration[0].toArray()[0].toInt(), 0);

    // The offsets are read every time, the calibration only from the cache.
    const AdminRun second = probe(sim.portPath());
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, first.output);
    // 31 = 22 + 9: the second probe added only the nine offset reads, so the calibration count
    // stays at 13.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("memory"), 31));
    EXPECT_EQ(calibrationReads(sim), 13);

    // A damaged cache is replaced; --refresh reads the device regardless.
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Overwriting byte 7 damages the cache; the next probe must notice, read the device again (53
    // = 31 + 22 reads) and still print the same output.
    file.seek(7);
    file.write("\x55", 1);
    file.close();
    EXPECT_EQ(probe(sim.portPath()).output, first.output);
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("memory"), 53));
    EXPECT_EQ(calibrationReads(sim), 26);
    EXPECT_EQ(probe(sim.portPath(), {QStringLiteral("--refresh")}).output, first.output);
    // "--refresh" forces another full device read even with a sound cache: 75 = 53 + 22 reads, 39
    // = 3 × 13 calibration reads.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("memory"), 75));
    EXPECT_EQ(calibrationReads(sim), 39);
}

// Probe failures exit with 1 and print the model's critical error text exactly, including its
// double space; a probe without "--port" is a usage error and exits with 2.
TEST(DeviceProbe, FailuresAreTheCriticalErrors)
{
    test::TestHome home;
    SimProcess silent;
    ASSERT_TRUE(silent.start(
        {QStringLiteral("--fast"), QStringLiteral("--fault"), QStringLiteral("silent")}));
    AdminRun run = probe(silent.portPath());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              failure("Critical Error:  Unable to upload connector offsets", "EAudiometer"));

    run = probe(QStringLiteral("/dev/lyr-no-such-port"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, failure("Critical Error:  Invalid Portname", "EAudiometer"));

    EXPECT_EQ(admin({QStringLiteral("device"), QStringLiteral("probe"), QStringLiteral("--json")})
                  .exitCode,
              2);
}

// A 140 dB request at 2000 Hz is presented at 110 dB, the most tdAC1 allows, and the tool ends
// remote operation once the 0.2 s have passed.
TEST(DeviceTone, PresentsTheToneAndEndsRemoteOperation)
{
    test::TestHome home;
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    const AdminRun run =
        admin(toneArguments(sim.portPath(), QStringLiteral("2000"), QStringLiteral("140")));
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject presented = run.output[QStringLiteral("presented")].toObject();
    EXPECT_EQ(presented[QStringLiteral("level")].toInt(), 110); // clamped to the transducer
    EXPECT_EQ(presented[QStringLiteral("frequency")].toInt(), 2000);
    EXPECT_EQ(presented[QStringLiteral("transducer")].toInt(), 1);
    EXPECT_TRUE(presented[QStringLiteral("output")].toBool());
    EXPECT_EQ(run.output[QStringLiteral("mode")].toInt(), 0);
    const QJsonArray channels = run.output[QStringLiteral("channels")].toArray();
    ASSERT_EQ(channels.size(), 2);
    // After the tone, channel 0 reports its output as off again.
    EXPECT_FALSE(channels[0].toObject()[QStringLiteral("output")].toBool());
    EXPECT_EQ(channels[0].toObject()[QStringLiteral("transducer")].toInt(), 1);
    EXPECT_EQ(channels[1].toObject()[QStringLiteral("transducer")].toInt(), 2);

    // The frames are read only after the 0x33 end-of-remote command is logged, so the whole
    // exchange is present.
    ASSERT_TRUE(sim.waitForCommand(0x33));
    const QList<QList<int>> frames = SimProcess::commandTriples(sim.log());
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), (QList<int>{0x33, 0, 0}));
    // 2000 Hz by table index, 110 dB HL at the attenuator, switched on and off.
    const auto at = [&frames](const QList<int> &frame) { return frames.indexOf(frame); };
    const qsizetype frequency = at({0x25, 16, 0});
    // The level word is 15192 - 100 × (110 + 20) = 2192 = 0x0890, sent as 0x08 and 0x90.
    const qsizetype level = at({0x30, 0x08, 0x90}); // 15192 - 100 * (110 + 20)
    const qsizetype on = at({0x2F, 0x07, 0xF0});
    ASSERT_GE(frequency, 0);
    ASSERT_GE(level, 0);
    ASSERT_GE(on, 0);
    EXPECT_LT(frequency, on);
    EXPECT_LT(level, on);
    // The search starts at the switch-on frame, so only a switch-off sent after the tone counts.
    const qsizetype off = frames.indexOf(QList<int>{0x2F, 0x07, 0x70}, on);
    EXPECT_GT(off, on);
    // The whole tone run uses a single link session.
    EXPECT_EQ(sim.log(QStringLiteral("start")).size(), 1);
}

// 9000 Hz is rejected with the model's message and exit code 1, yet the end-of-remote command is
// still sent and no frame ever switches the output on.
TEST(DeviceTone, InvalidFrequencyFailsWithTheModelsMessage)
{
    test::TestHome home;
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    const AdminRun run =
        admin(toneArguments(sim.portPath(), QStringLiteral("9000"), QStringLiteral("40")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              failure("9000 is an invalid frequency for the current configuration", "EAudiometer"));
    // Remote operation is still ended, and no tone was switched on.
    ASSERT_TRUE(sim.waitForLog(
        [](const QJsonObject &line) { return line[QStringLiteral("code")].toInt() == 0x33; }));
    const QList<QList<int>> frames = SimProcess::commandTriples(sim.log());
    EXPECT_FALSE(frames.contains(QList<int>{0x2F, 0x07, 0xF0}));
}

} // namespace
} // namespace lyr
