// lyr-admin device poll against the simulated audiometer: the output lines,
// the frames on the wire, and every fault reported as a link error.

#include "SimProcess.h"
#include "TestHome.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace lyr::test;

namespace {

// Result of one tool run: exitCode stays -1 when the tool path is unset, the run times out or the
// process crashes, and lines holds one JSON object for each non-blank line the tool printed on
// standard output.
struct PollRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
};

// Runs "lyr-admin device poll" with the given arguments and waits at most 30 s; standard error is
// forwarded so the tool's own diagnostics appear in the test log rather than mixing into the
// parsed output.
PollRun poll(const QStringList &arguments)
{
    PollRun run;
    const QString admin = toolPath("LYR_ADMIN");
    // Without the tool path the run is reported as a failure and returned with exit code -1, so a
    // caller's exit-code expectation fails as well instead of passing by accident.
    if (admin.isEmpty()) {
        ADD_FAILURE() << "LYR_ADMIN is not set (run the test through ctest)";
        return run;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(admin,
                  QStringList{QStringLiteral("device"), QStringLiteral("poll")} << arguments);
    // On timeout the process is killed and reaped before returning, so no poll is left running
    // against the simulator when the QProcess goes away.
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << "lyr-admin device poll did not finish";
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash is mapped to -1 so it can never read as a normal exit code such as 0.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output ending in a newline splits into a final empty piece; blank pieces are skipped so they
    // do not count as lines.
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // A line that is not a JSON object is still appended, as an empty object, so the line
        // counts the tests check stay honest.
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        EXPECT_TRUE(doc.isObject()) << line.toStdString();
        run.lines << doc.object();
    }
    return run;
}

// The options come in a fixed order with "--json" last; the command-line tests below rely on this
// order when they leave options out.
QStringList pollArguments(const QString &port, const QString &seconds)
{
    return {QStringLiteral("--port"), port, QStringLiteral("--seconds"), seconds,
            QStringLiteral("--json")};
}

// The simulator reports status 2 throughout the 0.5 s poll; exactly two lines are expected, so a
// status that has not changed is queried again on the wire but never printed again.
TEST(DevicePoll, ReportsChangesAndEndsRemoteOperation)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--status"), QStringLiteral("2")}));
    // "pts/N" as well as the full path name the port.
    const QString port = sim.portPath().mid(int(qstrlen("/dev/")));
    const PollRun run = poll(pollArguments(port, QStringLiteral("0.5")));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 2);
    EXPECT_EQ(run.lines[0][QStringLiteral("event")].toString(), QStringLiteral("status"));
    EXPECT_EQ(run.lines[0][QStringLiteral("status")].toInt(), 2);
    EXPECT_GE(run.lines[0][QStringLiteral("t_ms")].toInt(), 100); // first poll after one period
    EXPECT_EQ(run.lines[1], (QJsonObject{{QStringLiteral("event"), QStringLiteral("end")}}));

    // On the wire: "A" first, status queries, and "3" last.
    ASSERT_TRUE(sim.waitForEvent(QStringLiteral("command")));
    const QList<QJsonObject> frames = sim.log();
    EXPECT_EQ(frames.first()[QStringLiteral("event")].toString(), QStringLiteral("start"));
    EXPECT_EQ(frames.last()[QStringLiteral("event")].toString(), QStringLiteral("command"));
    EXPECT_EQ(frames.last()[QStringLiteral("code")].toInt(), 0x33);
    // In 0.5 s the tool must have queried the status at least three times.
    EXPECT_GE(sim.log(QStringLiteral("status")).size(), 3);
}

// The port is given as a symbolic link the simulator creates in its folder; a run that ends with
// the "end" event shows the link was followed.
TEST(DevicePoll, PortThroughASymbolicLink)
{
    SimProcess sim;
    const QString link = sim.folder() + QStringLiteral("/audiometer");
    ASSERT_TRUE(sim.start({QStringLiteral("--fast"), QStringLiteral("--link"), link}));
    const PollRun run = poll(pollArguments(link, QStringLiteral("0.2")));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.last()[QStringLiteral("event")].toString(), QStringLiteral("end"));
}

// One fault scenario: the simulator options that cause it, how long to poll, the expected error
// class, and the expected message, or null when only the class is checked.
struct PollFault
{
    QStringList simArguments;
    const char *seconds;
    const char *className;
    const char *message;
};

// Names each parameterised case by its simulator options in the test output.
void PrintTo(const PollFault &c, std::ostream *os)
{
    *os << c.simArguments.join(u' ').toStdString();
}

class DevicePollFault : public ::testing::TestWithParam<PollFault>
{
};

// Every fault must end the run with exit code 1 and an error as the last line; every line before
// it must be a status event.
TEST_P(DevicePollFault, ReportsTheLinkError)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start(GetParam().simArguments));
    const PollRun run =
        poll(pollArguments(sim.portPath(), QString::fromLatin1(GetParam().seconds)));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(run.lines.isEmpty());
    const QJsonObject error = run.lines.last();
    EXPECT_EQ(error[QStringLiteral("event")].toString(), QStringLiteral("error"));
    EXPECT_EQ(error[QStringLiteral("class")].toString(), QLatin1String(GetParam().className));
    if (GetParam().message) {
        EXPECT_EQ(error[QStringLiteral("error")].toString(), QLatin1String(GetParam().message));
    }
    // first(size - 1) is every line but the closing error.
    for (const QJsonObject &line : run.lines.first(run.lines.size() - 1))
        EXPECT_EQ(line[QStringLiteral("event")].toString(), QStringLiteral("status"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DevicePollFault,
    ::testing::Values(
        // Already "A" fails: no echo.
        PollFault{{"--fault", "silent"}, "1", "EASyncIOTimeOut", "Timeout in GetByte"},
        // The polls meet the fault.
        PollFault{{"--fault", "zero", "--fault-after", "1"},
                  "1",
                  "EASyncIODisconnected",
                  "Resync not possible"},
        PollFault{{"--fault", "garble", "--fault-after", "1"},
                  "1",
                  "EASyncIOSyntaxError",
                  "Syntax Error with StatusCommand: 80"},
        PollFault{{"--fault", "noresync", "--fault-after", "1"},
                  "1",
                  "EASyncIODisconnected",
                  "Resync not possible"},
        // The last frame fails: with no time to poll, "3" follows "A" at once.
        PollFault{{"--fault", "garble", "--fault-after", "1"},
                  "0",
                  "EASyncIOSyntaxError",
                  "Syntax Error with Command: 33 DataHi: 0 DataLo: 0"},
        // Pulled after "A" and two polls.
        PollFault{{"--unplug-after", "3"}, "1", "OSError", nullptr}));

// The error text must name /dev/ttyS97, the device the port name COM98 is turned into; exactly one
// line, the error, is printed.
TEST(DevicePoll, MissingPortIsASystemError)
{
    const PollRun run = poll(pollArguments(QStringLiteral("COM98"), QStringLiteral("1")));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_EQ(run.lines[0][QStringLiteral("class")].toString(), QStringLiteral("OSError"));
    EXPECT_TRUE(
        run.lines[0][QStringLiteral("error")].toString().contains(QStringLiteral("/dev/ttyS97")));
}

// Usage errors exit with 2: no port, no seconds, a seconds value that is not a number, and an
// unknown option.
TEST(DevicePoll, WrongCommandLine)
{
    EXPECT_EQ(poll({QStringLiteral("--seconds"), QStringLiteral("1")}).exitCode, 2);
    EXPECT_EQ(poll({QStringLiteral("--port"), QStringLiteral("pts/0")}).exitCode, 2);
    EXPECT_EQ(poll(pollArguments(QStringLiteral("pts/0"), QStringLiteral("soon"))).exitCode, 2);
    EXPECT_EQ(poll({QStringLiteral("--port"), QStringLiteral("pts/0"), QStringLiteral("--seconds"),
                    QStringLiteral("1"), QStringLiteral("--baud"), QStringLiteral("9600")})
                  .exitCode,
              2);
    // "--json" is no port name, and a port is given once.
    EXPECT_EQ(poll({QStringLiteral("--port"), QStringLiteral("--json"), QStringLiteral("--seconds"),
                    QStringLiteral("1")})
                  .exitCode,
              2);
    // A second "--port" is rejected even though both values are well formed.
    EXPECT_EQ(poll({QStringLiteral("--port"), QStringLiteral("pts/0"), QStringLiteral("--port"),
                    QStringLiteral("pts/1"), QStringLiteral("--seconds"), QStringLiteral("1")})
                  .exitCode,
              2);
}

} // namespace
