/*
 * Opens a named pipe for the simulator's control commands and splits what arrives into lines. open
 * either creates the fifo when nothing exists at the path, in which case the destructor removes it
 * again, or accepts an existing fifo, and opens it without blocking. readLines is meant to be
 * called when fd() is readable. It takes everything available and keeps an unfinished line in
 * m_pending for the next call.
 */
#include "ControlFifo.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyr::sim {

ControlFifo::~ControlFifo()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_created)
        ::unlink(QFile::encodeName(m_path).constData());
}

// error must not be null, because every failing path writes into it.
bool ControlFifo::open(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(native.constData(), &st) != 0) {
        if (::mkfifo(native.constData(), 0600) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_created = true;
    } else if (!S_ISFIFO(st.st_mode)) {
        *error = QStringLiteral("not a fifo");
        return false;
    }
    // Read and write: the fifo never reports end of file when a writer
    // closes, so every test can open, write a line and close.
    m_fd = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_path = path;
    return true;
}

void ControlFifo::readLines(const std::function<void(const QString &line)> &onLine)
{
    char buffer[512];
    // Reads don't block, so the loop ends once read answers 0 or -1 on an empty pipe, and a call
    // never waits.
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_pending.append(buffer, n);
    }
    // Bytes after the last newline stay pending. For example, "press 0\r\n" reaches onLine as
    // "press 0" after trimming, and blank lines are dropped.
    for (qsizetype nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(nl)).trimmed();
        m_pending.remove(0, nl + 1);
        if (!line.isEmpty())
            onLine(line);
    }
}

} // namespace lyr::sim
