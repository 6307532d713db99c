/*
 * Writes and reads whole files and turns system failures into German messages a user can act on.
 * AtomicFile::write first refuses targets that are not regular or not writable, then has QSaveFile
 * write a temporary file through writeFully, syncs it, commits by rename and syncs the folder.
 * readRegularFile checks the file kind by path, opens without blocking, checks again on the
 * descriptor and reads in chunks under a size limit. Failures raise EFileWrite or EFileRead, which
 * carry the error number.
 */
#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyr {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString quoted(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// Why a write failed, as the person at the workstation can act on it.
QString writeCause(int error)
{
    // Only the listed errors get a specific cause; every other number gets the general text, and
    // writeFailure adds the system's own text in any case.
    switch (error) {
    case ENOSPC:
        return QStringLiteral("Der Datenträger ist voll");
    case EDQUOT:
        return QStringLiteral("Der zugeteilte Speicherplatz ist erschöpft");
    case EFBIG:
        return QStringLiteral("Die Datei wird größer, als das System erlaubt");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt");
    case EACCES:
    case EPERM:
        return QStringLiteral("Die Schreibberechtigung fehlt");
    case EIO:
        return QStringLiteral("Der Datenträger meldet einen Fehler");
    default:
        return QStringLiteral("Das System meldet einen Fehler");
    }
}

EFileWrite writeFailure(const QString &path, int error)
{
    return EFileWrite(QStringLiteral("Die Datei %1 ließ sich nicht schreiben: %2 (%3). Die "
                                     "bisherige Datei bleibt unverändert.")
                          .arg(quoted(path), writeCause(error), systemText(error)),
                      error);
}

void syncFolder(const QString &folder)
{
    // Makes the rename itself durable; a folder that cannot be opened or
    // synced (some network file systems) still holds the complete file.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Closes a descriptor on every way out.
struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool writeFully(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A short write returns fewer bytes than asked: with 10 bytes and a first write of 4, p
        // moves on by 4 and the loop writes the remaining 6.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal is retried; any other error returns false and leaves errno for the caller.
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    // An empty array never calls write and counts as success.
    return true;
}

QString fileKindName(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        // The empty result for a regular file is what checkTarget tests to allow the replacement.
        return QString();
    case S_IFDIR:
        return QStringLiteral("ein Ordner");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("ein Gerät");
    case S_IFIFO:
        return QStringLiteral("eine benannte Pipe (FIFO)");
    case S_IFSOCK:
        return QStringLiteral("ein Socket");
    default:
        return QStringLiteral("keine gewöhnliche Datei");
    }
}

AtomicFile::AtomicFile(const QString &path)
    : m_path(path)
{}

QString AtomicFile::targetPath() const
{
    // As QSaveFile follows links: relative targets are taken from the link's
    // folder, and a loop ends at the path itself.
    QFileInfo info(m_path);
    // At most 128 links are followed; a chain that is longer, or that loops, is still on a link
    // afterwards and falls back to m_path.
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth) {
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            break;
        info.setFile(next);
    }
    return info.isSymLink() ? m_path : info.filePath();
}

void AtomicFile::checkTarget() const
{
    struct stat st;
    // stat follows links, so a link is judged by the file it names.
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return; // nothing there yet (or a dangling link): a new file is made
    const QString kind = fileKindName(st.st_mode);
    if (!kind.isEmpty())
        throw EFileWrite(QStringLiteral("Die Datei %1 wird nicht ersetzt: Sie ist keine "
                                        "gewöhnliche Datei, sondern %2.")
                             .arg(quoted(m_path), kind),
                         0);
    // Root may write anything; a file nobody may write is still read-only.
    const bool readOnly = ::access(QFile::encodeName(m_path).constData(), W_OK) != 0 ||
                          (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // A file of mode 0444 passes access() for root but has no write bits, so it is still refused.
    if (readOnly)
        throw EFileWrite(
            QStringLiteral("Die Datei %1 ist schreibgeschützt und wird nicht überschrieben.")
                .arg(quoted(m_path)),
            EACCES);
}

void AtomicFile::write(const QByteArray &bytes) const
{
    // The checks come first, so a refused target leaves no temporary file behind.
    checkTarget();
    const QString target = targetPath();
    const QString folder = QFileInfo(target).absolutePath();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        // errno is saved at once, because the checks below make system calls that may overwrite
        // it.
        const int error = errno;
        // The cause is narrowed in turn: a missing folder, then a folder without write permission,
        // else Qt's own error text.
        if (!QFileInfo(folder).isDir())
            throw EFileWrite(QStringLiteral("Die Datei %1 lässt sich nicht anlegen: Den Ordner %2 "
                                            "gibt es nicht.")
                                 .arg(quoted(m_path), quoted(folder)),
                             ENOENT);
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            throw EFileWrite(QStringLiteral("Die Datei %1 lässt sich nicht anlegen: Im Ordner %2 "
                                            "fehlt die Schreibberechtigung.")
                                 .arg(quoted(m_path), quoted(folder)),
                             EACCES);
        throw EFileWrite(QStringLiteral("Die Datei %1 lässt sich nicht anlegen (%2).")
                             .arg(quoted(m_path), file.errorString()),
                         error);
    }
    // The bytes go straight to the temporary file, so the system's own error
    // (a full disk shows at the latest when syncing) is known exactly.
    if (!writeFully(file.handle(), bytes) || ::fsync(file.handle()) != 0) {
        const int error = errno;
        // Cancelling means the temporary file is never renamed over the target; errno was saved
        // before this call.
        file.cancelWriting();
        throw writeFailure(m_path, error);
    }
    if (!file.commit())
        throw writeFailure(m_path, errno != 0 ? errno : EIO);
    // The folder is synced only after a successful commit.
    syncFolder(folder);
}

QByteArray readRegularFile(const QString &path, qint64 maxSize)
{
    const QByteArray native = QFile::encodeName(path);
    auto fail = [&path](int error) {
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            return EFileRead(QStringLiteral("Die Datei %1 gibt es nicht.").arg(quoted(path)), error);
        case EACCES:
        case EPERM:
            return EFileRead(QStringLiteral("Die Datei %1 darf nicht gelesen werden (%2).")
                                 .arg(quoted(path), systemText(error)),
                             error);
        default:
            return EFileRead(QStringLiteral("Die Datei %1 lässt sich nicht lesen (%2).")
                                 .arg(quoted(path), systemText(error)),
                             error);
        }
    };
    auto refuse = [&path](unsigned mode) {
        return EFileRead(QStringLiteral("Die Datei %1 wird nicht gelesen: Sie ist keine "
                                        "gewöhnliche Datei, sondern %2.")
                             .arg(quoted(path), fileKindName(mode)),
                         0);
    };
    struct stat st;
    // stat follows links, so a link to a regular file is accepted and anything else is refused
    // before any open.
    if (::stat(native.constData(), &st) != 0)
        throw fail(errno);
    if (!S_ISREG(st.st_mode))
        throw refuse(st.st_mode);
    // Opened without waiting (a pipe put in its place meanwhile would block)
    // and checked again on the descriptor.
    FdCloser fd{::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (fd.fd < 0)
        throw fail(errno);
    if (::fstat(fd.fd, &st) != 0)
        throw fail(errno);
    if (!S_ISREG(st.st_mode))
        throw refuse(st.st_mode);
    // The size is checked before reading, so a large file is refused unread; the default limit is
    // 256 << 20 = 268435456 bytes.
    if (st.st_size > maxSize)
        throw EFileRead(QStringLiteral("Die Datei %1 ist zu groß (%2 Bytes, höchstens %3).")
                            .arg(quoted(path))
                            .arg(qint64(st.st_size))
                            .arg(maxSize),
                        EFBIG);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        // Checked again while reading, as the file may grow after fstat: with maxSize 100000 the
        // second 64 KiB chunk brings the total to 131072 and throws.
        if (bytes.size() + n > maxSize)
            throw EFileRead(QStringLiteral("Die Datei %1 ist zu groß (höchstens %2 Bytes).")
                                .arg(quoted(path))
                                .arg(maxSize),
                            EFBIG);
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace lyr
