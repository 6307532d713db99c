/*
 * Runs the simulator as a child process for a test and reads what it logs. start() forks and execs
 * it with a frame log and a control fifo in a private temporary folder, then blocks until the
 * child prints its first stdout line, the port path. Tests then look at the JSON-lines log through
 * log() and the waitFor helpers, which reread the whole file on each look, and steer the simulator
 * by writing lines into the fifo. The child's pid is the shared state: reap() sets it to -1 once
 * the child is collected, and isRunning, stop, kill and the destructor all go through it.
 */
#include "SimProcess.h"

#include "EventWait.h"
#include "TestHome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// execve hands the parent's own environment on to the simulator.
extern char **environ;

namespace lyr::test {

SimProcess::SimProcess() = default;

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::logPath() const
{
    return m_dir.filePath(QStringLiteral("frames.jsonl"));
}

QString SimProcess::fifoPath() const
{
    return m_dir.filePath(QStringLiteral("control"));
}

::testing::AssertionResult SimProcess::start(const QStringList &arguments)
{
    // An empty path means the variable is unset; this is checked before anything is forked.
    const QString program = toolPath("LYR_SIM");
    if (program.isEmpty())
        return ::testing::AssertionFailure() << "LYR_SIM is not set (run the test through ctest)";
    if (!m_dir.isValid())
        return ::testing::AssertionFailure() << "no temporary folder";
    // A second start while a pid is held would lose track of the first child.
    if (m_pid > 0)
        return ::testing::AssertionFailure() << "lyr-sim is already running";
    QStringList args{program, QStringLiteral("--log"), logPath(), QStringLiteral("--status-fifo"),
                     fifoPath()};
    args << arguments;
    // The byte arrays own the argument strings and argv only points into them, so native must stay
    // unchanged until execve has run.
    std::vector<QByteArray> native;
    for (const QString &a : args)
        native.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : native)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // O_CLOEXEC keeps both pipe ends out of the executed simulator, except the copy that dup2 puts
    // on its stdout, since dup2 does not carry the flag over.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    // The simulator ends with the test: a test that crashes or is killed at
    // its time limit must not leave a simulator behind that holds the test's
    // output open (ctest would wait for it) and a pseudo-terminal busy.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the death signal would never come, so the
        // child gives up at once instead.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    // errno is saved before close can overwrite it.
    const int spawned = pid < 0 ? errno : 0;
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return ::testing::AssertionFailure() << "lyr-sim did not start: " << std::strerror(spawned);
    }
    m_pid = pid;

    // The first line is the port.
    QByteArray line;
    QDeadlineTimer deadline(scaledTimeout(10000));
    while (!line.contains('\n') && !deadline.hasExpired()) {
        pollfd p{out[0], POLLIN, 0};
        // poll gets the time left on the deadline, at least 1 ms; a timeout or interrupted poll
        // just loops back to the deadline check.
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // End of file means the child closed stdout or exited, for example after a failed execve
        // and its _exit(127).
        if (n <= 0)
            break; // exited
        line.append(buffer, n);
    }
    ::close(out[0]);
    // A child that printed no full line is stopped so it does not outlive the failed start.
    if (!line.contains('\n')) {
        stop();
        return ::testing::AssertionFailure() << "lyr-sim printed no port path";
    }
    // Only the text before the first newline counts; later output in the same read is dropped, so
    // "a\nb\n" gives "a".
    m_portPath = QString::fromLocal8Bit(line.left(line.indexOf('\n'))).trimmed();
    return ::testing::AssertionSuccess();
}

QList<QJsonObject> SimProcess::log() const
{
    QList<QJsonObject> lines;
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (const QByteArray &line : raw) {
        // Empty lines, including the one after the final newline, do not parse as objects and are
        // skipped too.
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            lines << doc.object(); // a line still being written is skipped
    }
    return lines;
}

QList<QJsonObject> SimProcess::log(const QString &event) const
{
    QList<QJsonObject> lines;
    for (const QJsonObject &line : log())
        if (line.value(QStringLiteral("event")).toString() == event)
            lines << line;
    return lines;
}

bool SimProcess::waitForLog(const Predicate &predicate, int count, int timeoutMs) const
{
    return waitUntil(
        [&] {
            // Counts over a fresh read each time the wait looks, so lines appended during the wait
            // are counted.
            int n = 0;
            for (const QJsonObject &line : log())
                n += predicate(line) ? 1 : 0;
            return n >= count;
        },
        timeoutMs);
}

bool SimProcess::waitForEvent(const QString &event, int count, int timeoutMs) const
{
    return waitForLog(
        [&](const QJsonObject &line) {
            return line.value(QStringLiteral("event")).toString() == event;
        },
        count, timeoutMs);
}

void SimProcess::send(const QString &line)
{
    // With O_NONBLOCK, opening a fifo that no process has open for reading fails at once instead
    // of blocking the test until the simulator opens it.
    const int fd = ::open(QFile::encodeName(fifoPath()).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open the simulator's control fifo";
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    // A short or failed write is reported as a test failure; each call opens the fifo for just one
    // line.
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        ADD_FAILURE() << "cannot write to the simulator's control fifo";
    ::close(fd);
}

// With wait false, a child still running leaves m_pid as it is and answers false; ECHILD means the
// pid is no child of this process any more, which counts as already gone.
bool SimProcess::reap(bool wait)
{
    if (m_pid <= 0)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, wait ? 0 : WNOHANG);
    if (r == m_pid || (r < 0 && errno == ECHILD)) {
        m_pid = -1;
        return true;
    }
    return false;
}

bool SimProcess::isRunning() const
{
    // Reaping clears m_pid, hence the cast in a const method; once collected, the child answers
    // false from then on.
    return const_cast<SimProcess *>(this)->reap(false) == false;
}

bool SimProcess::waitForExit(int timeoutMs)
{
    // Events::Hold because collecting the child needs no event loop on this thread; a true answer
    // has also cleared m_pid.
    return waitUntil([this] { return reap(false); }, timeoutMs, Events::Hold);
}

void SimProcess::stop()
{
    if (!isRunning())
        return;
    ::kill(m_pid, SIGTERM);
    // SIGTERM gets 5 s, scaled, to end the simulator before SIGKILL is sent.
    if (!waitForExit(5000))
        kill();
}

void SimProcess::kill()
{
    if (!isRunning())
        return;
    ::kill(m_pid, SIGKILL);
    // The blocking reap collects the killed child, so no zombie remains.
    reap(true);
}

bool SimProcess::waitForCommand(int code, int count, int timeoutMs) const
{
    return waitForLog([code](const QJsonObject &line) { return isCommand(line, code); }, count,
                      timeoutMs);
}

bool SimProcess::isCommand(const QJsonObject &line, int code)
{
    // A line without a code reads as 0 through toInt().
    return line.value(QStringLiteral("event")).toString() == QLatin1String("command") &&
           line.value(QStringLiteral("code")).toInt() == code;
}

QList<QList<int>> SimProcess::commandTriples(const QList<QJsonObject> &lines)
{
    // Missing hi or lo fields become 0, so each triple has three numbers; lines of other events
    // are skipped and the order follows the log.
    QList<QList<int>> triples;
    for (const QJsonObject &line : lines) {
        if (line.value(QStringLiteral("event")).toString() != QLatin1String("command"))
            continue;
        triples << QList<int>{line.value(QStringLiteral("code")).toInt(),
                              line.value(QStringLiteral("hi")).toInt(),
                              line.value(QStringLiteral("lo")).toInt()};
    }
    return triples;
}

} // namespace lyr::test
