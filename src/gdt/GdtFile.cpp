#include "GdtFile.h"

#include "platform/Crc.h"
#include "platform/LyrError.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lyr {

namespace {

// Writes all bytes, retrying short writes; false with errno set on failure.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void syncFolder(const QByteArray &folder)
{
    // Makes the rename itself durable; a folder that cannot be opened or
    // synced (some network file systems) still holds the complete file.
    const int fd =
        ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeAtomically(const QString &target, const QByteArray &text)
{
    const QByteArray final = QFile::encodeName(target);
    const qsizetype slash = final.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? final.left(slash + 1) : QByteArray();
    const QByteArray name = final.mid(slash + 1);
    const auto fail = [&target](int error) {
        return OSError::fromErrno(QStringLiteral("Cannot create file \"%1\"").arg(target), error);
    };

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + '.' + name + ".tmp-" +
                    QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 16))
            throw fail(errno);
    }
    if (!writeAll(fd, text.constData(), text.size()) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        throw fail(error);
    }
    if (::close(fd) != 0 || ::rename(temporary.constData(), final.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw fail(error);
    }
    syncFolder(folder);
}

} // namespace

QString WriteGDTFile(const QString &path, const QString &fileName, const GDTLines &lines,
                     GDTFileTag tag)
{
    const QByteArray text = gdt::GDTText(lines);
    QString target = path;
    if (!target.isEmpty() && !target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    switch (tag) {
    case GDTFileTag::None:
        target += fileName;
        break;
    case GDTFileTag::CheckValue:
        target += gdt::taggedFileName(fileName, text);
        break;
    }
    writeAtomically(target, text);
    return target;
}

namespace gdt {

QString taggedFileName(const QString &fileName, const QByteArray &text)
{
    const QString tag =
        QStringLiteral("(%1)").arg(Crc16(text.constData(), size_t(text.size())), 0, 16).toUpper();
    const qsizetype start = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'), start);
    if (dot < 0)
        return fileName + tag;
    return fileName.left(dot) + tag + fileName.mid(dot);
}

GDTLines splitLines(const QByteArray &text)
{
    GDTLines lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < size && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

GDTLines readFile(const QString &fileName)
{
    const auto fail = [&fileName](int error) {
        return OSError::fromErrno(QStringLiteral("Cannot open file \"%1\"").arg(fileName), error);
    };
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fail(errno);
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw fail(error);
        }
        text.append(buffer, n);
    }
    ::close(fd);
    return splitLines(text);
}

} // namespace gdt
} // namespace lyr
