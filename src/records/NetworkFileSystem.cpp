#include "NetworkFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/vfs.h>

namespace lyr {

namespace {

// Magic numbers of the kernel's network file systems (linux/magic.h and the
// file systems' own headers).
struct Magic
{
    quint64 value;
    const char *name;
};
constexpr Magic kNetworkMagics[] = {
    {0x6969, "NFS"},      {0x517B, "SMB/CIFS"}, {0xFF534D42, "SMB/CIFS"}, {0xFE534D42, "SMB/CIFS"},
    {0x01021997, "9p"},   {0x5346414F, "AFS"},  {0x6B414653, "AFS"},      {0x00C36400, "CephFS"},
    {0x73757245, "Coda"}, {0x564C, "NCP"},
};
// Mount types of the same file systems, and of the FUSE file systems that
// reach other machines.
struct Type
{
    const char *type;
    const char *name;
};
constexpr Type kNetworkTypes[] = {
    {"nfs", "NFS"},
    {"nfs4", "NFS"},
    {"cifs", "SMB/CIFS"},
    {"smb3", "SMB/CIFS"},
    {"smbfs", "SMB/CIFS"},
    {"9p", "9p"},
    {"afs", "AFS"},
    {"ceph", "CephFS"},
    {"coda", "Coda"},
    {"ncpfs", "NCP"},
    {"glusterfs", "GlusterFS"},
    {"fuse.sshfs", "SSHFS"},
    {"fuse.glusterfs", "GlusterFS"},
    {"fuse.gvfsd-fuse", "GVfs"},
    {"fuse.davfs", "WebDAV"},
    {"fuse.rclone", "rclone"},
    {"fuse.s3fs", "S3"},
    {"fuse.cephfs", "CephFS"},
    {"fuse.ceph-fuse", "CephFS"},
};

// The mount table escapes blanks, tabs, newlines and backslashes as octal.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0' &&
            field.at(i + 1) <= '7') {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field.at(i);
        }
    }
    return QFile::decodeName(out);
}

bool isBelow(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return true;
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

} // namespace

QString networkFileSystemName(quint64 magic, const QString &mountType)
{
    for (const Magic &m : kNetworkMagics)
        if (m.value == magic)
            return QString::fromLatin1(m.name);
    const QString type = mountType.toLower();
    for (const Type &t : kNetworkTypes)
        if (type == QLatin1String(t.type))
            return QString::fromLatin1(t.name);
    // A FUSE file system of another kind is not taken for a network one:
    // most serve local data (archives, encrypted folders).
    return {};
}

QString mountTypeOf(const QString &canonicalPath, const QByteArray &mountInfo)
{
    QString best;
    QString bestType;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source ...
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 6 || dash + 1 >= fields.size())
            continue;
        const QString mountPoint = unescapeMountField(fields.at(4));
        // The last of equally long matches is the mount on top.
        if (isBelow(canonicalPath, mountPoint) && mountPoint.size() >= best.size()) {
            best = mountPoint;
            bestType = QString::fromLatin1(fields.at(dash + 1));
        }
    }
    return bestType;
}

QString networkFileSystemOf(const QString &path)
{
    // The nearest folder that exists: a file about to be made is judged by
    // the folder it will be made in.
    QFileInfo info(QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path)));
    while (!info.exists() && !info.isRoot() && !info.absolutePath().isEmpty())
        info = QFileInfo(info.absolutePath());
    const QString existing = info.canonicalFilePath();
    if (existing.isEmpty())
        return {};
    struct statfs fs
    {
    };
    if (::statfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return {};
    QString mountType;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (table.open(QIODevice::ReadOnly))
        mountType = mountTypeOf(existing, table.readAll());
    return networkFileSystemName(quint64(static_cast<unsigned long>(fs.f_type)), mountType);
}

} // namespace lyr
