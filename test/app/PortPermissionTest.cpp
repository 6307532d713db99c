// A serial port the user may not open: the workstation and lyr-admin say in
// German that the user must join the port's group, and how. The port is a
// pseudo terminal (a real character device, as the serial layer requires),
// reached through a link in the test's folder. The programs run as a user
// without the permission: as root the test runs them as "nobody" (root itself
// may open anything), otherwise it takes the permission away from the
// terminal.
#include "TestHome.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lyr;

namespace {

constexpr uid_t kNobody = 65534;

class PortPermissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The user's folders, and a terminal only its owner may use.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        const char *terminal = ::ptsname(m_master);
        ASSERT_NE(terminal, nullptr);
        m_port = m_home.filePath(QStringLiteral("ttyUSB-locked"));
        ASSERT_EQ(::symlink(terminal, QFile::encodeName(m_port).constData()), 0);
        if (asRoot())
            ASSERT_EQ(::chmod(QFile::encodeName(m_home.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(terminal, asRoot() ? 0600 : 0), 0);
        for (const char *folder : {"config", "data"})
            ASSERT_TRUE(QDir().mkpath(m_home.filePath(QString::fromLatin1(folder))));
    }

    static bool asRoot() { return ::geteuid() == 0; }

    // Makes the folders the other user's once everything is written.
    void handOver()
    {
        if (!asRoot())
            return;
        QProcess chown;
        chown.start(QStringLiteral("chown"),
                    {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kNobody),
                     m_home.filePath(QStringLiteral("config")),
                     m_home.filePath(QStringLiteral("data"))});
        ASSERT_TRUE(chown.waitForFinished());
        ASSERT_EQ(chown.exitCode(), 0);
    }

    void start(QProcess &process, const QString &program, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process.setProcessEnvironment(env);
        if (asRoot()) {
            process.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                                      QStringLiteral("--regid=%1").arg(kNobody),
                                      QStringLiteral("--clear-groups"), program} +
                              arguments);
        } else {
            process.start(program, arguments);
        }
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (m_master >= 0)
            ::close(m_master);
    }

    QTemporaryDir m_home;
    QString m_port;
    int m_master = -1;
};

TEST_F(PortPermissionTest, DeviceProbeNamesTheGroupAndTheCommand)
{
    const QString admin = test::toolPath("LYR_ADMIN");
    if (admin.isEmpty())
        GTEST_SKIP() << "LYR_ADMIN is not set: lyr-admin was not built";
    handOver();
    QProcess probe;
    start(probe, admin,
          {QStringLiteral("device"), QStringLiteral("probe"), QStringLiteral("--port"), m_port,
           QStringLiteral("--json")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 1);
    const QJsonObject answer = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QString error = answer.value(QStringLiteral("error")).toString();
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Keine Berechtigung für den seriellen Port ") + m_port))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Gruppe „dialout“"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("usermod -aG dialout "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("neu anmelden"))) << error.toStdString();
    // The device's own text stays beside it.
    EXPECT_TRUE(error.endsWith(QStringLiteral("(Critical Error:  Invalid Portname)")));
    EXPECT_EQ(answer.value(QStringLiteral("class")).toString(), QStringLiteral("EAudiometer"));
}

TEST_F(PortPermissionTest, WorkstationAsksWithTheGroupAndTheCommand)
{
    const QString program = test::toolPath("LYR_APP");
    if (program.isEmpty())
        GTEST_SKIP() << "LYR_APP is not set: the workstation program is not built";
    {
        SettingsStore store(m_home.filePath(QStringLiteral("config/lyr/registry.reg")));
        const QString key = kRegistryRoot + QStringLiteral("\\Configuration");
        store.setValue(key, QStringLiteral("NoAudiometer"), RegistryValue::fromDword(0));
        store.setValue(key, QStringLiteral("SerialPortName"), RegistryValue::fromString(m_port));
        store.setValue(kRegistryRoot, QStringLiteral("ShowSplash"), RegistryValue::fromDword(0));
    }
    handOver();
    QProcess workstation;
    workstation.setReadChannel(QProcess::StandardError);
    start(workstation, program, {});
    QByteArray log;
    const bool asked = QTest::qWaitFor(
        [&] {
            log += workstation.readAllStandardError();
            return log.contains("Asking:") && log.indexOf('\n', log.indexOf("Asking:")) > 0;
        },
        30000);
    ::kill(pid_t(workstation.processId()), SIGTERM);
    EXPECT_TRUE(workstation.waitForFinished(30000));
    ASSERT_TRUE(asked) << log.constData();
    const qsizetype at = log.indexOf("Asking:");
    const QString question = QString::fromUtf8(log.mid(at, log.indexOf('\n', at) - at));
    EXPECT_TRUE(question.contains(QStringLiteral("Audiometer an Port ") + m_port +
                                  QStringLiteral(" antwortet nicht.")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Keine Berechtigung"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("usermod -aG dialout ")))
        << question.toStdString();
    // Started outside a desktop session: no warning of Qt's about the missing
    // runtime folder reaches the user.
    EXPECT_FALSE(log.contains("XDG_RUNTIME_DIR")) << log.constData();
}

} // namespace
