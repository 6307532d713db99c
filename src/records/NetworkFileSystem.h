#pragma once

#include <QString>

namespace lyr {

// The kind of network file system a path lies on ("NFS", "SMB/CIFS", "SSHFS",
// "9p", ...), empty for a local one or when it cannot be told. A missing path
// is judged by its nearest existing folder.
QString networkFileSystemOf(const QString &path);

// The same judgement from what the system says of the mount: the file
// system's magic number (statfs f_type) and its type in the mount table
// (/proc/self/mountinfo, e.g. "nfs4" or "fuse.sshfs"; may be empty).
QString networkFileSystemName(quint64 magic, const QString &mountType);

// The type of the mount that holds an absolute, canonical path, as the mount
// table text names it ("ext4", "fuse.sshfs"); empty when none matches.
QString mountTypeOf(const QString &canonicalPath, const QByteArray &mountInfo);

} // namespace lyr
