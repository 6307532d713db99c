/*
 * Keeps a single instance per user and settings profile, using a Unix stream socket. claim first
 * calls askRunningInstance. If a listener answers, the raise request (and any hand-over path) has
 * already been sent, and claim returns false. Otherwise claim removes a stale socket file, binds
 * its own socket in listen, and, once an application object exists, has serve watch the socket
 * with a QSocketNotifier. From then on, the event loop runs acceptConnections and readConnection.
 * Each accepted peer gets a Connection owned by m_connections, its bytes are split into lines,
 * recognised lines emit signals, and dropConnection closes it.
 */
#include "SingleInstance.h"

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lyr {

namespace {

// A raise line is "raise" alone or "raise" followed by a space and the activation token.
const QByteArray kRaise = QByteArrayLiteral("raise");
// "gdt <path>": the path percent-encoded, so it stays on its line.
const QByteArray kHandOver = QByteArrayLiteral("gdt");
// A request is one short line; anything longer is not from a workstation.
constexpr qsizetype kMaxRequest = 4096;

// The address is zero-filled first, so the copied path stays terminated. A path that cannot fit
// with its closing zero in the fixed-size sun_path is refused.
bool socketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray native = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (size_t(native.size()) >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

// The other side of a connection runs as this user.
bool peerIsThisUser(int fd)
{
    // SO_PEERCRED reports the peer process's credentials on Linux. If the query fails, the peer is
    // treated as another user.
    ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

// fd belongs to the Connection. notifier is parented to the SingleInstance and is released in
// dropConnection. buffer holds bytes not yet split into lines.
struct SingleInstance::Connection
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QByteArray buffer;
};

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
    , m_socketPath(socketPath(serverName))
{}

// dropConnection erases the entry it is given, so taking the last entry each time empties the
// vector. The socket file is removed only by the object that listened, so a second start never
// deletes the first one's socket.
SingleInstance::~SingleInstance()
{
    while (!m_connections.empty())
        dropConnection(m_connections.back().get());
    if (m_listener >= 0) {
        delete m_listenerNotifier;
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
}

QString SingleInstance::defaultServerName()
{
    // First ten hex digits of the SHA-1 of the settings path. For uid 1000, for example, the name
    // becomes kInstanceName-1000- followed by those ten digits.
    const QByteArray digest =
        QCryptographicHash::hash(SettingsStore::defaultPath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(10);
    return kInstanceName + QLatin1Char('-') + QString::number(::getuid()) + QLatin1Char('-') +
           QString::fromLatin1(digest);
}

QString SingleInstance::socketPath(const QString &serverName)
{
    if (serverName.startsWith(QLatin1Char('/')))
        return serverName;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it is set and is a directory.
    const QString folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return QDir(folder).filePath(serverName);
}

SingleInstance::Answer SingleInstance::askRunningInstance() const
{
    sockaddr_un address;
    if (!socketAddress(m_socketPath, &address))
        return Answer::NotRunning;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Answer::NotRunning;
    // ECONNREFUSED means the file exists but nobody listens, so claim deletes it. Any other error,
    // such as no file at all, means not running.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        // A socket file nobody listens on is what a crashed instance leaves.
        return error == ECONNREFUSED ? Answer::Stale : Answer::NotRunning;
    }
    // A socket owned by another user counts as not running. claim's listen then fails on the
    // existing path, and the instance runs without the guard.
    if (!peerIsThisUser(fd)) {
        qWarning("Single instance: %s belongs to another user", qPrintable(m_socketPath));
        ::close(fd);
        return Answer::NotRunning;
    }
    QByteArray request = kRaise;
    // Wayland hands focus over with the token of the start the user made.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    // A token containing a newline would break the line framing, so it is left out.
    if (!token.isEmpty() && !token.contains('\n'))
        request += ' ' + token;
    request += '\n';
    if (!m_handOverFile.isEmpty())
        request += kHandOver + ' ' + m_handOverFile + '\n';
    // The request waits in the socket for the running instance to read it,
    // also after this side has closed.
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        qWarning("Single instance: the running workstation was not asked to come to the front");
    ::close(fd);
    return Answer::Running;
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    if (!socketAddress(m_socketPath, &address)) {
        qWarning("Cannot guard against a second instance: the path %s is too long",
                 qPrintable(m_socketPath));
        return false;
    }
    // Non-blocking, so the accept loop ends on EAGAIN instead of stalling the event loop.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // chmod right after bind limits the socket to its owner. errno is saved across close so claim
    // can report why bind, chmod or listen failed.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    m_listener = fd;
    return true;
}

void SingleInstance::setHandOverFile(const QString &file)
{
    // Percent-encoding that keeps '/' leaves slashes readable but escapes spaces, newlines and
    // other bytes, so the path fits on one request line. For example, "/tmp/a b.gdt" becomes
    // "/tmp/a%20b.gdt".
    m_handOverFile = file.isEmpty()
                         ? QByteArray()
                         : QFileInfo(file).absoluteFilePath().toUtf8().toPercentEncoding("/");
}

bool SingleInstance::raiseRunningInstance()
{
    // Never listens. A Stale answer also returns false.
    return askRunningInstance() == Answer::Running;
}

bool SingleInstance::claim()
{
    Answer answer = askRunningInstance();
    if (answer == Answer::Running)
        return false;
    // bind fails on an existing path, so the leftover file must be removed first.
    if (answer == Answer::Stale)
        ::unlink(QFile::encodeName(m_socketPath).constData());
    if (!listen()) {
        const int error = errno;
        // Two starts at the same moment: the other one may have won the race.
        if (askRunningInstance() == Answer::Running)
            return false;
        qWarning("Cannot guard against a second instance: %s", std::strerror(error));
        // The instance runs without the guard, and later starts will not find it.
        return true;
    }
    // Without an application object, serving waits. Until serve is called, requests queue in the
    // listen backlog.
    if (QCoreApplication::instance())
        serve();
    return true;
}

void SingleInstance::serve()
{
    // Does nothing without a listener or once serving has begun, so repeated calls are harmless.
    if (m_listener < 0 || m_listenerNotifier)
        return;
    m_listenerNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this,
            &SingleInstance::acceptConnections);
    // Requests that arrived before the event loop existed wait in the backlog.
    acceptConnections();
}

void SingleInstance::acceptConnections()
{
    for (;;) {
        // Each accepted socket is made non-blocking too, so readConnection can read until EAGAIN.
        // The peer address is not needed.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: nobody else is waiting
        }
        // Connections from another user are closed unread.
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // The lambda can capture the raw pointer because m_connections owns the Connection until
        // dropConnection, which also disables that notifier.
        Connection *raw = connection.get();
        connect(connection->notifier, &QSocketNotifier::activated, this,
                [this, raw] { readConnection(raw); });
        m_connections.push_back(std::move(connection));
        // Read at once: a start sends its request and closes, so the data may already be waiting.
        readConnection(raw);
    }
}

void SingleInstance::readConnection(Connection *connection)
{
    bool ended = false;
    for (;;) {
        char chunk[512];
        // Reading until EAGAIN or end of stream empties the socket on each notification.
        const ssize_t n = ::read(connection->fd, chunk, sizeof(chunk));
        if (n > 0) {
            connection->buffer.append(chunk, n);
            // Once more than 4096 bytes pile up, everything buffered in this call is discarded and
            // the connection ends without acting on it.
            if (connection->buffer.size() > kMaxRequest) {
                ended = true;
                connection->buffer.clear();
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 is the peer's close, and any error other than EAGAIN also ends the connection.
        // EAGAIN means more may come later.
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    // Each complete line is one request; a last line without its end counts
    // once the other side has closed.
    if (ended && !connection->buffer.isEmpty() && !connection->buffer.endsWith('\n'))
        connection->buffer += '\n';
    bool answered = false;
    qsizetype end;
    while ((end = connection->buffer.indexOf('\n')) >= 0) {
        const QByteArray line = connection->buffer.left(end).trimmed();
        connection->buffer.remove(0, end + 1);
        // Matches "raise" exactly or "raise" plus a space. The rest, trimmed, is the token;
        // "raisefoo" is ignored.
        if (line == kRaise || line.startsWith(QByteArray(kRaise + ' '))) {
            ++m_raiseRequests;
            answered = true;
            Q_EMIT raiseRequested(line.mid(kRaise.size()).trimmed());
        } else if (line.startsWith(QByteArray(kHandOver + ' '))) {
            const QString file =
                QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(kHandOver.size() + 1)));
            // Only a whole path is taken, never one relative to this process.
            if (QDir::isAbsolutePath(file))
                Q_EMIT handOverRequested(file);
        }
    }
    // Every line already buffered is handled before the drop, and nothing the peer sends
    // afterwards is read. A request with only a gdt line stays open until the peer closes.
    if (ended || answered)
        dropConnection(connection);
}

void SingleInstance::dropConnection(Connection *connection)
{
    // A pointer not in the list is ignored.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() != connection)
            continue;
        // The notifier may be the one whose signal runs now.
        connection->notifier->setEnabled(false);
        // deleteLater defers deleting the notifier to the event loop, and the setEnabled(false)
        // above stops it firing on the closed descriptor in the meantime.
        connection->notifier->deleteLater();
        ::close(connection->fd);
        // erase destroys the Connection, so the pointer is invalid from here on.
        m_connections.erase(it);
        return;
    }
}

} // namespace lyr
