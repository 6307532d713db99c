#include "SerialPort.h"

#include "LyrError.h"

#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace lyr {

namespace {

// poll() that survives signals; answers the revents or 0 on time-out.
short waitFor(int fd, short events, int timeoutMs, const QString &path)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0)
            return p.revents;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            throw OSError::fromErrno(QStringLiteral("Wait for port %1").arg(path));
    }
}

} // namespace

SerialPort::~SerialPort()
{
    close();
}

QString SerialPort::devicePath(const QString &portName)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(portName);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

void SerialPort::open(const QString &portName)
{
    close();
    const QString path = devicePath(portName);
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw OSError::fromErrno(QStringLiteral("Open port %1").arg(path));

    auto fail = [&](const QString &what, int error) {
        ::close(fd);
        return OSError::fromErrno(what.arg(path), error);
    };

    // Another Lyr process (or root, who passes the tty's exclusive mode)
    // must not share the port.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw fail(QStringLiteral("Open port %1"), errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(fd, TIOCEXCL) != 0)
        throw fail(QStringLiteral("Lock port %1"), errno);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        throw fail(QStringLiteral("Read settings of port %1"), errno);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
    // With VMIN 0 a read without data would answer 0 like an end of file;
    // with 1 it answers EAGAIN (the descriptor does not block) and 0 only
    // after a hang-up. The waiting is done by poll().
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        throw fail(QStringLiteral("Configure port %1"), errno);

    // DTR and RTS stay low; a pseudo terminal has no modem lines and refuses.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &lines);

    // Forget what the device sent before we came. Only the input: flushing
    // the output of a pseudo terminal would also drop what the previous user
    // of the port wrote and the device has not read yet.
    ::tcflush(fd, TCIFLUSH);
    m_fd = fd;
    m_path = path;
}

void SerialPort::close()
{
    if (m_fd < 0)
        return;
    // A pseudo terminal keeps its exclusive mode after the last close while
    // its other side lives; give it up so that the port can be opened again.
    (void)::ioctl(m_fd, TIOCNXCL);
    (void)::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

std::optional<uint8_t> SerialPort::readByte(int timeoutMs)
{
    if (m_fd < 0)
        throw OSError(QStringLiteral("Read from port: port not open"), EBADF);
    for (;;) {
        uint8_t byte = 0;
        const ssize_t n = ::read(m_fd, &byte, 1);
        if (n == 1)
            return byte;
        if (n == 0) // hang-up of a tty that reports end of file
            throw OSError::fromErrno(QStringLiteral("Read from port %1").arg(m_path), EIO);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            throw OSError::fromErrno(QStringLiteral("Read from port %1").arg(m_path));
        const short revents = waitFor(m_fd, POLLIN, timeoutMs, m_path);
        if (revents == 0)
            return std::nullopt;
        if (revents & POLLNVAL)
            throw OSError::fromErrno(QStringLiteral("Read from port %1").arg(m_path), EBADF);
        if ((revents & (POLLHUP | POLLERR)) && !(revents & POLLIN))
            throw OSError::fromErrno(QStringLiteral("Read from port %1").arg(m_path), EIO);
        timeoutMs = 0; // data (or an error) is there; the read answers now
    }
}

bool SerialPort::writeByte(uint8_t byte, int timeoutMs)
{
    if (m_fd < 0)
        throw OSError(QStringLiteral("Write to port: port not open"), EBADF);
    for (;;) {
        const ssize_t n = ::write(m_fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            throw OSError::fromErrno(QStringLiteral("Write to port %1").arg(m_path));
        const short revents = waitFor(m_fd, POLLOUT, timeoutMs, m_path);
        if (revents == 0)
            return false;
        if (revents & (POLLHUP | POLLERR | POLLNVAL))
            throw OSError::fromErrno(QStringLiteral("Write to port %1").arg(m_path), EIO);
        timeoutMs = 0;
    }
}

void SerialPort::discardInput()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

} // namespace lyr
