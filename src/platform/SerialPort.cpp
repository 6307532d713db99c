#include "SerialPort.h"

#include "LyrError.h"

#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lyr {

namespace {

// The cause of a failed open, as the person at the workstation can act on it.
QString openCause(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Es gibt sie nicht");
    case EACCES:
    case EPERM:
        return QStringLiteral("Die Berechtigung fehlt (gehört der Benutzer zur Gruppe dialout?)");
    case EBUSY:
        return QStringLiteral("Sie ist belegt, ein anderes Programm benutzt sie");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Das Gerät dahinter fehlt (ausgesteckt?)");
    default:
        return QStringLiteral("Das System meldet einen Fehler");
    }
}

OSError portError(const QString &what, const QString &path, int error)
{
    return OSError(QStringLiteral("%1 %2: %3 (%4).")
                       .arg(what, path, openCause(error),
                            QString::fromLocal8Bit(std::strerror(error))),
                   error);
}

OSError transferError(const QString &what, const QString &path, int error)
{
    return OSError(QStringLiteral("%1 %2 scheiterte (%3).")
                       .arg(what, path, QString::fromLocal8Bit(std::strerror(error))),
                   error);
}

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
            throw transferError(QStringLiteral("Das Warten auf die Schnittstelle"), path, errno);
    }
}

QString notATerminal(const QString &path, const QString &kind)
{
    return QStringLiteral("%1 ist keine serielle Schnittstelle, sondern %2.").arg(path, kind);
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
    const QString opening = QStringLiteral("Die Schnittstelle");
    // Only a character device can be a serial port; a file, a folder or a
    // named pipe is refused before it is opened.
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        throw portError(opening, path, errno);
    if (!S_ISCHR(st.st_mode)) {
        const QString kind = S_ISREG(st.st_mode) ? QStringLiteral("eine gewöhnliche Datei")
                             : S_ISDIR(st.st_mode) ? QStringLiteral("ein Ordner")
                             : S_ISFIFO(st.st_mode) ? QStringLiteral("eine benannte Pipe (FIFO)")
                                                    : QStringLiteral("ein anderes Gerät");
        throw OSError(notATerminal(path, kind), ENOTTY);
    }
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw portError(opening, path, errno);

    auto fail = [&](int error) {
        ::close(fd);
        return portError(opening, path, error);
    };
    if (!::isatty(fd)) {
        ::close(fd);
        throw OSError(notATerminal(path, QStringLiteral("ein anderes Gerät")), ENOTTY);
    }

    // Another Lyr process (or root, who passes the tty's exclusive mode)
    // must not share the port.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw fail(errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(fd, TIOCEXCL) != 0)
        throw fail(errno);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        throw fail(errno);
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
        throw fail(errno);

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
        throw OSError(QStringLiteral("Lesen von der Schnittstelle: Sie ist nicht geöffnet."), EBADF);
    for (;;) {
        uint8_t byte = 0;
        const ssize_t n = ::read(m_fd, &byte, 1);
        if (n == 1)
            return byte;
        if (n == 0) // hang-up of a tty that reports end of file
            throw transferError(QStringLiteral("Das Lesen von der Schnittstelle"), m_path, EIO);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            throw transferError(QStringLiteral("Das Lesen von der Schnittstelle"), m_path, errno);
        const short revents = waitFor(m_fd, POLLIN, timeoutMs, m_path);
        if (revents == 0)
            return std::nullopt;
        if (revents & POLLNVAL)
            throw transferError(QStringLiteral("Das Lesen von der Schnittstelle"), m_path, EBADF);
        if ((revents & (POLLHUP | POLLERR)) && !(revents & POLLIN))
            throw transferError(QStringLiteral("Das Lesen von der Schnittstelle"), m_path, EIO);
        timeoutMs = 0; // data (or an error) is there; the read answers now
    }
}

bool SerialPort::writeByte(uint8_t byte, int timeoutMs)
{
    if (m_fd < 0)
        throw OSError(QStringLiteral("Schreiben auf die Schnittstelle: Sie ist nicht geöffnet."),
                      EBADF);
    for (;;) {
        const ssize_t n = ::write(m_fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            throw transferError(QStringLiteral("Das Schreiben auf die Schnittstelle"), m_path, errno);
        const short revents = waitFor(m_fd, POLLOUT, timeoutMs, m_path);
        if (revents == 0)
            return false;
        if (revents & (POLLHUP | POLLERR | POLLNVAL))
            throw transferError(QStringLiteral("Das Schreiben auf die Schnittstelle"), m_path, EIO);
        timeoutMs = 0;
    }
}

void SerialPort::discardInput()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

} // namespace lyr
