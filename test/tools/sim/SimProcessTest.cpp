// The tests' simulator ends with the test that started it, however that test
// ends: a test killed at its time limit must not leave a simulator holding
// the test's output and a pseudo-terminal.

#include "EventWait.h"
#include "SimProcess.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace lyr {
namespace {

// Run by the test below in a process of its own: starts a simulator, says its
// process number and waits to be killed.
TEST(DISABLED_SimProcessChild, StartsASimulatorAndWaits)
{
    test::SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fast")}));
    std::printf("sim pid %d\n", sim.pid());
    std::fflush(stdout);
    QThread::sleep(600);
}

// Whether the process has ended (a zombie nobody reaps has ended too).
bool ended(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < 2 || state >= line.size() || line.at(state) == 'Z' || line.at(state) == 'X';
}

TEST(SimProcess, TheSimulatorEndsWhenItsTestIsKilled)
{
    if (test::toolPath("LYR_SIM").isEmpty())
        GTEST_SKIP() << "LYR_SIM is not set";
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DISABLED_SimProcessChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    int simPid = -1;
    const QDeadlineTimer deadline(test::scaledTimeout(30000));
    while (simPid < 0 && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
        const qsizetype at = output.indexOf("sim pid ");
        if (at >= 0 && output.indexOf('\n', at) > at)
            simPid = output.mid(at + 8, output.indexOf('\n', at) - at - 8).toInt();
    }
    ASSERT_GT(simPid, 0) << output.constData();
    ASSERT_FALSE(ended(simPid));

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    const QDeadlineTimer gone(test::scaledTimeout(10000));
    while (!ended(simPid) && !gone.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(ended(simPid)) << "the simulator " << simPid << " outlived its test";
    if (!ended(simPid))
        ::kill(simPid, SIGKILL);
}

} // namespace
} // namespace lyr
