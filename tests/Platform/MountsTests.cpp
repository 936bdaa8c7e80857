#include "uMounts.h"

#include <gtest/gtest.h>

namespace {

const QByteArray MountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
    "40 28 0:40 / /mnt/my\\040photos rw,relatime shared:5 master:2 - ext4 /dev/sdb1 rw\n"
    "41 28 0:41 / /mnt/nas rw,relatime - cifs //srv/photos rw,vers=3.0\n"
    "42 28 0:42 / /mnt/nfs rw - nfs4 srv:/export/photos rw\n"
    "43 28 0:43 / /home/anna/remote rw - fuse.sshfs anna@host:/pictures rw\n"
    "44 24 0:44 / /dev/shm rw - tmpfs tmpfs rw\n"
    "45 28 0:45 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "46 28 0:46 / /run/media/anna/CARD rw - vfat /dev/sdc1 rw\n"
    "47 28 0:47 / /tmp rw - tmpfs tmpfs rw\n"
    "48 28 0:48 / /mnt/back\\134slash\\011tab rw - ext4 /dev/sdd1 rw\n"
    "49 23 0:49 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
    "50 28 0:50 / /mnt/usb rw - autofs systemd-1 rw\n"
    "garbage line\n"
    "51 28 0:51 / /mnt/short rw\n"
    "52 28 0:52 / relative rw - ext4 /dev/sde1 rw\n"
    "\n";

TEST(Mounts, ParseMountInfoReadsEveryWellFormedLine) {
    const QList<TMountEntry> mounts = ParseMountInfo(MountInfo);
    ASSERT_EQ(mounts.size(), 13);
    const struct {
        QString MountPoint;
        QString Source;
        QString Type;
        bool Pseudo;
        bool Network;
    } expected[] = {
        {"/proc", "proc", "proc", true, false},
        {"/", "/dev/vda", "ext4", false, false},
        {"/mnt/my photos", "/dev/sdb1", "ext4", false, false},
        {"/mnt/nas", "//srv/photos", "cifs", false, true},
        {"/mnt/nfs", "srv:/export/photos", "nfs4", false, true},
        {"/home/anna/remote", "anna@host:/pictures", "fuse.sshfs", false, true},
        {"/dev/shm", "tmpfs", "tmpfs", true, false},
        {"/run/user/1000", "tmpfs", "tmpfs", true, false},
        {"/run/media/anna/CARD", "/dev/sdc1", "vfat", false, false},
        {"/tmp", "tmpfs", "tmpfs", false, false},
        {"/mnt/back\\slash\ttab", "/dev/sdd1", "ext4", false, false},
        {"/sys/fs/cgroup/cpu", "cgroup", "cgroup", true, false},
        {"/mnt/usb", "systemd-1", "autofs", true, false},
    };
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        SCOPED_TRACE(expected[i].MountPoint.toStdString());
        EXPECT_EQ(mounts[i].MountPoint, expected[i].MountPoint);
        EXPECT_EQ(mounts[i].Source, expected[i].Source);
        EXPECT_EQ(mounts[i].FileSystemType, expected[i].Type);
        EXPECT_EQ(mounts[i].IsPseudo, expected[i].Pseudo);
        EXPECT_EQ(mounts[i].IsNetwork, expected[i].Network);
    }
}

TEST(Mounts, MountedVolumesLeavePseudoFileSystemsOut) {
    QStringList mountPoints;
    for (const TMountEntry& entry : MountedVolumes(ParseMountInfo(MountInfo)))
        mountPoints.append(entry.MountPoint);
    EXPECT_EQ(mountPoints, QStringList({"/", "/mnt/my photos", "/mnt/nas", "/mnt/nfs", "/home/anna/remote",
                                        "/run/media/anna/CARD", "/tmp", "/mnt/back\\slash\ttab"}));
}

TEST(Mounts, EscapesThatAreNoOctalBytesStayAsWritten) {
    const QList<TMountEntry> mounts = ParseMountInfo("1 0 0:1 / /mnt/a\\9b\\04 rw - ext4 /dev/x\\777 rw\n"
                                                     "2 0 0:2 / /mnt/trailing/ rw - ext4 /dev/y rw\n");
    ASSERT_EQ(mounts.size(), 2);
    EXPECT_EQ(mounts[0].MountPoint, "/mnt/a\\9b\\04");
    EXPECT_EQ(mounts[0].Source, "/dev/x\\777");
    EXPECT_EQ(mounts[1].MountPoint, "/mnt/trailing");
}

TEST(Mounts, EmptyTextHasNoMounts) {
    EXPECT_TRUE(ParseMountInfo("").isEmpty());
}

TEST(Mounts, FileSystemKinds) {
    for (const char* type : {"cifs", "smb3", "nfs", "nfs4", "sshfs", "fuse.sshfs"})
        EXPECT_TRUE(IsNetworkFileSystemType(type)) << type;
    for (const char* type : {"ext4", "vfat", "fuse", "tmpfs", "overlay", ""})
        EXPECT_FALSE(IsNetworkFileSystemType(type)) << type;

    const struct {
        QString Type;
        QString MountPoint;
        bool Pseudo;
    } cases[] = {
        {"proc", "/elsewhere", true},   {"ext4", "/proc", true},      {"ext4", "/sys/x", true},
        {"ext4", "/dev", true},         {"tmpfs", "/run/lock", true}, {"vfat", "/run/media/a/B", false},
        {"ext4", "/procedures", false}, {"ext4", "/device", false},   {"ext4", "/running", false},
        {"tmpfs", "/tmp", false},       {"ext4", "/", false},         {"fuse.portal", "/x", true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsPseudoFileSystem(test.Type, test.MountPoint), test.Pseudo)
            << test.Type.toStdString() << " " << test.MountPoint.toStdString();
}

TEST(Mounts, ThisProcessSeesTheRootMounted) {
    const QList<TMountEntry> mounts = ReadMountTable();
    ASSERT_FALSE(mounts.isEmpty());
    bool root = false;
    for (const TMountEntry& entry : MountedVolumes(mounts))
        root = root || entry.MountPoint == "/";
    EXPECT_TRUE(root);
}

} // namespace
