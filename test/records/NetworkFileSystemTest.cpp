/*
 * Checks how a database path is classed as local or network storage. networkFileSystemName turns a
 * filesystem magic number plus a mount type into a display name, where an empty name means local.
 * mountTypeOf picks a path's mount type from mountinfo-style text, and networkFileSystemOf does
 * the same for a real path.
 */
#include "records/NetworkFileSystem.h"

#include "TestHome.h"

#include <gtest/gtest.h>

using namespace lyr;

TEST(NetworkFileSystem, KnowsTheNetworkFileSystemsByMagicNumberAndMountType)
{
    struct Case
    {
        quint64 magic;
        const char *mountType;
        const char *name; // empty: local
    };
    // The magic 0x65735546 recurs for several fuse mount types, so for it the mount type alone
    // decides: sshfs, gvfsd-fuse and glusterfs count as network, encfs and a bare fuse as local.
    const Case cases[] = {
        {0x6969, "nfs4", "NFS"},
        {0x6969, "", "NFS"},
        {0xFF534D42, "cifs", "SMB/CIFS"},
        {0xFE534D42, "smb3", "SMB/CIFS"},
        {0x517B, "smbfs", "SMB/CIFS"},
        {0x01021997, "9p", "9p"},
        {0x65735546, "fuse.sshfs", "SSHFS"},
        {0x65735546, "fuse.gvfsd-fuse", "GVfs"},
        {0x65735546, "fuse.glusterfs", "GlusterFS"},
        {0x00C36400, "ceph", "CephFS"},
        {0, "nfs", "NFS"}, // the statfs call failed, the mount table knows
        {0xEF53, "ext4", ""},
        {0x58465342, "xfs", ""},
        {0x01021994, "tmpfs", ""},
        {0x9123683E, "btrfs", ""},
        {0x65735546, "fuse.encfs", ""},
        {0x65735546, "fuse", ""},
        {0x794C7630, "overlay", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(networkFileSystemName(c.magic, QString::fromLatin1(c.mountType)),
                  QString::fromLatin1(c.name))
            << std::hex << c.magic << " " << c.mountType;
}

TEST(NetworkFileSystem, FindsTheMountOfAPathInTheMountTable)
{
    // Each line has the mount point as fifth field and the type after the lone dash; a blank in a
    // mount point is written as \040.
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /home rw,relatime shared:20 - ext4 /dev/sda2 rw\n"
        "61 40 0:51 / /home/praxis/Netz\\040Laufwerk rw,nosuid - fuse.sshfs server:/daten rw\n"
        "62 22 0:52 / /mnt/nfs rw - nfs4 server:/export rw,vers=4.2\n"
        "63 62 0:53 / /mnt/nfs/lokal rw - tmpfs tmpfs rw\n";
    struct Case
    {
        const char *path;
        const char *type;
    };
    // The deepest mount whose point is a whole-component prefix of the path wins:
    // /home/praxis/Netz and Netz LaufwerkX fall back to /home, and /mnt/nfs/lokal beats its parent
    // nfs4 mount.
    const Case cases[] = {
        {"/home/praxis/Netz Laufwerk/LYRDATA.sqlite", "fuse.sshfs"},
        {"/home/praxis/Netz Laufwerk", "fuse.sshfs"},
        {"/home/praxis/Netz", "ext4"},
        {"/home/praxis/Netz LaufwerkX/a", "ext4"},
        {"/mnt/nfs/praxis/a.sqlite", "nfs4"},
        {"/mnt/nfs/lokal/a.sqlite", "tmpfs"},
        {"/var/lib/lyr", "ext4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mountTypeOf(QString::fromUtf8(c.path), table), QString::fromLatin1(c.type))
            << c.path;
}

TEST(NetworkFileSystem, ATestFolderIsLocal)
{
    test::TestHome home;
    // The file and its folders need not exist yet.
    EXPECT_EQ(networkFileSystemOf(home.dataHome() + QStringLiteral("/not/yet/there.sqlite")),
              QString());
}
