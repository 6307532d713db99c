/*
 * Starts the built workstation program as a child process and checks how it behaves: a second
 * start hands over to the first, the screenshot mode, --version and --help, a database that cannot
 * be opened, a regular close on SIGTERM, and a start against the simulated audiometer. SetUp finds
 * the program through LYR_APP and skips the test when it is unset. It then sets up the environment
 * and the user's settings store that the children read. listening() tells when a started program
 * is up by connecting to its guard's socket. TearDown kills whichever of the two processes still
 * runs, so a failed assertion leaves no program behind.
 */
#include "SimProcess.h"
#include "TestHome.h"
#include "app/SingleInstance.h"
#include "platform/RuntimeDir.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lyr;

namespace {

// The program writes its window's Width under this key when it closes the regular way; the
// screenshot and SIGTERM tests read it back.
const QString kStateKey = kRegistryRoot + QStringLiteral("\\MainWndState");

// The built workstation program, started the way a desktop starts it.
class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = test::toolPath("LYR_APP");
        if (program.isEmpty())
            GTEST_SKIP() << "LYR_APP is not set: the workstation program is not built";
        // qputenv changes this process's environment, which a QProcess without its own environment
        // passes on, so every program started here runs offscreen with in-memory GSettings.
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Outside a desktop session the program makes its private runtime
        // folder, where its guard's socket lives; the test looks there too.
        providePrivateRuntimeDir();
        // No splash: nothing to wait for.
        SettingsStore::userStore().setValue(kRegistryRoot, QStringLiteral("ShowSplash"),
                                            RegistryValue::fromDword(0));
    }

    void TearDown() override
    {
        // Both processes are members and outlive the test body, so a program still running after a
        // failed assertion is killed here rather than left over for the next test.
        for (QProcess *p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    // The running workstation's guard answers on its socket.
    bool listening() const
    {
        // Built from the default server name, so it is the same path the program's guard listens
        // on.
        const QByteArray path =
            QFile::encodeName(SingleInstance::socketPath(SingleInstance::defaultServerName()));
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // sun_path has a fixed size; a longer path cannot be addressed, so the probe reports "not
        // listening" instead of connecting to a truncated name.
        if (size_t(path.size()) >= sizeof(address.sun_path))
            return false;
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // A fresh socket for each probe, closed whatever connect returns, so polling this many
        // times inside qWaitFor leaves no descriptors open.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }

    test::TestHome home;
    QString program;
    QProcess first;
    QProcess second;
};

TEST_F(ProgramTest, SecondStartRaisesTheFirstAndEnds)
{
    // Keeps standard error apart so the first program's message about the second start can be read
    // from it below.
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    // Waiting until the guard answers makes sure the second start finds a running first instance
    // instead of racing it to become one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listening(); }, 30000));

    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray firstOutput;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            firstOutput += first.readAllStandardError();
            return firstOutput.contains("asked it to come to the front");
        },
        10000));
    // The first program keeps running after it was brought to the front.
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramTest, SavesAPictureOfItsWindowAndCloses)
{
    // scripts/run --screenshot: no display and no other program needed.
    const QString picture = home.path() + QStringLiteral("/shot.png");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With LYR_SCREENSHOT set the program saves a picture of its window to that path and ends on
    // its own, so waitForFinished returns without a signal.
    env.insert(QStringLiteral("LYR_SCREENSHOT"), picture);
    env.insert(QStringLiteral("LYR_SCREENSHOT_DELAY_MS"), QStringLiteral("100"));
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    // The whole window, as stored at its regular close.
    const auto width = SettingsStore::userStore().value(kStateKey, QStringLiteral("Width"));
    ASSERT_TRUE(width.has_value());
    EXPECT_EQ(image.width(), int(width->dword));

    // A picture that cannot be written fails the run.
    env.insert(QStringLiteral("LYR_SCREENSHOT"),
               home.path() + QStringLiteral("/no/such/folder.png"));
    // The same environment with only the picture path changed; its folder does not exist, so
    // saving fails and the run ends with 1.
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
}

TEST_F(ProgramTest, VersionAndHelpAnswerWithoutAWindow)
{
    first.start(program, {QStringLiteral("--version")});
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    // LYR_VERSION is a string macro, joined with the literals into the exact expected line,
    // newline included.
    EXPECT_EQ(first.readAllStandardOutput(), QByteArray("lyr " LYR_VERSION "\n"));
    second.start(program, {QStringLiteral("--help")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray help = second.readAllStandardOutput();
    EXPECT_TRUE(help.startsWith("Usage: lyr")) << help.constData();
    EXPECT_TRUE(help.contains("usermod -aG dialout"));
    // No guard answers, so neither --version nor --help started an instance.
    EXPECT_FALSE(listening()) << "nothing was started";
}

TEST_F(ProgramTest, ADatabaseThatCannotBeOpenedEndsTheStartWithItsError)
{
    // The database opens after the window's first paint; when it cannot be
    // opened the user reads why, and the start ends with status 1.
    QFile blocker(home.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString key = kRegistryRoot + QStringLiteral("\\Database");
    SettingsStore::userStore().setValue(key, QStringLiteral("Driver"),
                                        RegistryValue::fromString(QStringLiteral("QSQLITE")));
    SettingsStore::userStore().setValue(
        key, QStringLiteral("Name"),
        RegistryValue::fromString(blocker.fileName() + QStringLiteral("/LYRDATA.sqlite")));
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += first.readAllStandardError();
            return output.contains("not-a-folder");
        },
        30000))
        << output.constData();
    EXPECT_EQ(first.state(), QProcess::Running) << "the message waits for the user";
    // The answer (here: the closed message) ends the start.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 1) << output.constData();
    EXPECT_FALSE(QFile::exists(blocker.fileName() + QStringLiteral("/LYRDATA.sqlite")));
}

TEST_F(ProgramTest, SigtermClosesRegularly)
{
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return listening(); }, 30000));
    // The key is absent before the close, so the check after it shows the close itself wrote the
    // window state.
    EXPECT_FALSE(SettingsStore::userStore().keyExists(kStateKey));
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    // NormalExit shows the program handled SIGTERM itself instead of being ended by it.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << "not killed by the signal";
    EXPECT_EQ(first.exitCode(), 0);
    // The window state is saved on the regular way out.
    EXPECT_TRUE(SettingsStore::userStore().value(kStateKey, QStringLiteral("Width")).has_value());
}

TEST_F(ProgramTest, StartsAgainstTheSimulatedAudiometer)
{
    if (test::toolPath("LYR_SIM").isEmpty())
        GTEST_SKIP() << "LYR_SIM is not set";
    test::SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    const QString key = kRegistryRoot + QStringLiteral("\\Configuration");
    SettingsStore::userStore().setValue(key, QStringLiteral("NoAudiometer"),
                                        RegistryValue::fromDword(0));
    SettingsStore::userStore().setValue(key, QStringLiteral("SerialPortName"),
                                        RegistryValue::fromString(sim.portPath()));
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    // Offsets and calibration come from the device's memory, then the
    // audiogram window starts remote operation.
    EXPECT_TRUE(sim.waitForEvent(QStringLiteral("memory"), 9 + 12 + 1, 30000));
    EXPECT_TRUE(sim.waitForEvent(QStringLiteral("start"), 1, 30000));
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // The regular way out ends remote operation: "3" is the last frame.
    const QList<QList<int>> commands = test::SimProcess::commandTriples(sim.log());
    ASSERT_FALSE(commands.isEmpty());
    // 0x33 is ASCII "3", followed by two zero bytes.
    EXPECT_EQ(commands.last(), QList<int>({0x33, 0, 0}));
    // The run leaves Calibrat.tbl in the lyr folder of the test's data home.
    EXPECT_TRUE(QFile::exists(home.dataHome() + QStringLiteral("/lyr/Calibrat.tbl")));
}

} // namespace
