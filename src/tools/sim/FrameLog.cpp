/*
 * Appends one compact JSON object per `write` call to the descriptor that `open` set up, stamped
 * with the simulator clock and the event name. Until `open` succeeds, and after it fails, `m_fd`
 * stays negative and `write` drops everything.
 */
#include "FrameLog.h"

#include "SimLink.h"

#include <QFile>
#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lyr::sim {

FrameLog::~FrameLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FrameLog::open(const QString &path, QString *error)
{
    m_fd = ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void FrameLog::write(const QString &event, QJsonObject fields)
{
    if (m_fd < 0)
        return;
    // These are inserted after the caller's fields, so a caller-supplied "t_us" or "event" key is
    // overwritten.
    fields.insert(QStringLiteral("t_us"), double(SimLink::nowUs()));
    fields.insert(QStringLiteral("event"), event);
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    // One write per line: readers never see half a line.
    (void)::write(m_fd, line.constData(), size_t(line.size()));
}

} // namespace lyr::sim
