#pragma once

#include "LyrError.h"

#include <QByteArray>
#include <QString>

namespace lyr {

// A file that cannot be written or may not be replaced. The message names the
// file and the cause in German; the system's own text may follow in
// parentheses. errorNumber() is the system's error number where there is one.
LYR_DECLARE_ERROR(EFileWrite, OSError);
// A file that cannot be read, or is not a regular file.
LYR_DECLARE_ERROR(EFileRead, OSError);

// Writes whole files so that a reader (practice software watching the GDT
// folder, a second workstation, the next start) sees either the old or the
// new content, never a mix: the bytes go to a temporary file beside the
// target, which is synced and renamed over it, and then the folder is synced
// so the rename survives a power cut.
//
// Only regular files are replaced. A target that is a device, a named pipe, a
// folder or a socket is refused, and so is a read-only file; a symbolic link
// is written through, to the file it names, and stays a link. Every failure,
// a full disk included, raises EFileWrite and leaves the old file as it was.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &path);

    // Throws EFileWrite when the target exists but may not be replaced.
    // Writers that work long before they write (rendering) ask first.
    void checkTarget() const;
    void write(const QByteArray &bytes) const;

    QString path() const { return m_path; }
    // The file that is written: the end of a chain of symbolic links, else
    // the path itself.
    QString targetPath() const;

    static void write(const QString &path, const QByteArray &bytes)
    {
        AtomicFile(path).write(bytes);
    }

private:
    QString m_path;
};

// Reads a whole file. Anything but a regular file (or a symbolic link to one)
// is refused without being opened for reading, so a named pipe never blocks
// the reader and a device is never touched. Throws EFileRead, also for a file
// larger than maxSize bytes.
QByteArray readRegularFile(const QString &path, qint64 maxSize = qint64(256) << 20);

// Writes all bytes to a descriptor, through short writes and signals; false
// with errno set on failure. For files made another way than by AtomicFile
// (a copy that must not replace anything).
bool writeFully(int fd, const QByteArray &bytes);

// "ein Gerät", "eine benannte Pipe (FIFO)", ...: what a file of this st_mode
// is, for messages; empty for a regular file.
QString fileKindName(unsigned mode);

} // namespace lyr
