#include "SimProcess.h"

#include "EventWait.h"
#include "TestHome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <fcntl.h>
#include <unistd.h>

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
    const QString program = toolPath("LYR_SIM");
    if (program.isEmpty())
        return ::testing::AssertionFailure() << "LYR_SIM is not set (run the test through ctest)";
    if (!m_dir.isValid())
        return ::testing::AssertionFailure() << "no temporary folder";
    QStringList args{QStringLiteral("--log"), logPath(), QStringLiteral("--status-fifo"),
                     fifoPath()};
    args << arguments;
    m_process.setProgram(program);
    m_process.setArguments(args);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return ::testing::AssertionFailure()
               << "lyr-sim did not start: " << m_process.errorString().toStdString();
    QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine() && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    if (!m_process.canReadLine())
        return ::testing::AssertionFailure() << "lyr-sim printed no port path";
    m_portPath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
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
    const int fd = ::open(QFile::encodeName(fifoPath()).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open the simulator's control fifo";
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        ADD_FAILURE() << "cannot write to the simulator's control fifo";
    ::close(fd);
}

bool SimProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool SimProcess::waitForExit(int timeoutMs)
{
    if (!isRunning())
        return true;
    return m_process.waitForFinished(timeoutMs);
}

void SimProcess::stop()
{
    if (!isRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void SimProcess::kill()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QList<QList<int>> SimProcess::commandTriples(const QList<QJsonObject> &lines)
{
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
