/*
 * Writes the device's state changes as JSON lines to a descriptor opened by `open`; `write` does
 * nothing until `open` succeeds. Each write builds one object and sends it in one system call.
 */
#include "StateLog.h"

#include <QFile>
#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lyr::sim {

StateLog::~StateLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool StateLog::open(const QString &path, QString *error)
{
    // An existing file is emptied, and every write is appended at its end.
    m_fd = ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void StateLog::write(int64_t tUs, int channel, const QString &field, const QJsonValue &value,
                     QJsonObject extra)
{
    if (m_fd < 0)
        return;
    // The fixed keys are inserted last, so they overwrite any key of the same name in extra.
    // Microseconds stay exact as a double up to 2^53.
    extra.insert(QStringLiteral("t_us"), double(tUs));
    // A negative channel is written as null.
    extra.insert(QStringLiteral("channel"), channel < 0 ? QJsonValue() : QJsonValue(channel));
    extra.insert(QStringLiteral("field"), field);
    extra.insert(QStringLiteral("value"), value);
    const QByteArray line = QJsonDocument(extra).toJson(QJsonDocument::Compact) + '\n';
    // One write per line: a reader never sees half a line.
    (void)::write(m_fd, line.constData(), size_t(line.size()));
}

} // namespace lyr::sim
