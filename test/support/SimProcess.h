#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess> // for the tests that also run the service tools
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace lyr::test {

// A running lyr-sim (the simulated audiometer) for a test: started with a
// frame log and a control fifo in a folder of its own, so a test can read
// what the device received and press the patient buttons. Stopped when the
// object goes. Started with posix_spawn rather than QProcess, whose way of
// forking hides the main thread's locking from ThreadSanitizer.
//
//   SimProcess sim;
//   ASSERT_TRUE(sim.start({"--fast"}));
//   CommThread link(sim.portPath());
//   ...
//   ASSERT_TRUE(sim.waitForLog([](const QJsonObject &f) { return f["event"] == "start"; }));
class SimProcess
{
public:
    using Predicate = std::function<bool(const QJsonObject &line)>;

    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator (path from LYR_SIM) with these extra arguments and
    // reads its port path.
    ::testing::AssertionResult start(const QStringList &arguments = {});

    QString portPath() const { return m_portPath; }
    // The simulator's process, -1 when it does not run.
    int pid() const { return m_pid; }
    QString logPath() const;
    QString fifoPath() const;
    QString folder() const { return m_dir.path(); }

    // Every line logged so far, or those of one event ("command", "status",
    // "memory", "start", "resync", ...).
    QList<QJsonObject> log() const;
    QList<QJsonObject> log(const QString &event) const;
    // Waits (running the event loop) until count lines satisfy the predicate.
    bool waitForLog(const Predicate &predicate, int count = 1, int timeoutMs = 5000) const;
    bool waitForEvent(const QString &event, int count = 1, int timeoutMs = 5000) const;

    // Control fifo.
    void send(const QString &line);
    void press(int channel) { send(QStringLiteral("press %1").arg(channel)); }
    void release() { send(QStringLiteral("release")); }
    void setStatus(int status) { send(QStringLiteral("status %1").arg(status)); }
    void setFault(const QString &mode) { send(QStringLiteral("fault %1").arg(mode)); }
    void unplug() { send(QStringLiteral("unplug")); }

    bool isRunning() const;
    bool waitForExit(int timeoutMs = 5000);
    // Terminates the simulator (SIGTERM, then SIGKILL) and waits for it.
    void stop();
    // Kills it at once, like a crash.
    void kill();

    // Waits until count command frames with this code are in the log.
    bool waitForCommand(int code, int count = 1, int timeoutMs = 5000) const;
    // Whether a log line is a command frame with this code.
    static bool isCommand(const QJsonObject &line, int code);
    // "command" log lines as {code, hi, lo} triples, in order.
    static QList<QList<int>> commandTriples(const QList<QJsonObject> &lines);

private:
    bool reap(bool wait);

    QTemporaryDir m_dir;
    int m_pid = -1; // -1 when not running
    QString m_portPath;
};

} // namespace lyr::test
