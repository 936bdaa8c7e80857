/*
 * Checks the way from the kernel's mount table to change notices: parsing the text, sorting out
 * pseudo and network file systems, comparing two lists of volumes and watching the table. Most
 * tests run on fixed text, hand-made entries or a made-up sys folder, so they do not depend on the
 * machine. Only the root test and the watcher test use the real table.
 */
#include "uMounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Mount point, separator " - ", type and source are what the parser needs; between the options and
// the separator there may be no field such as "shared:1", or several. The last four lines must be
// dropped: one is garbage, one lacks the separator, one has a relative mount point and one is
// empty. The kernel writes special characters in octal, so \040 is a space (32), \134 a backslash
// (92) and \011 a tab (9).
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
    // Thirteen of the seventeen lines are well formed. This must be an ASSERT, since the loop
    // below uses the index of each parsed entry in the expected table.
    ASSERT_EQ(mounts.size(), 13);
    // The order is that of the text. A tmpfs is pseudo on /dev/shm and /run/user/1000 but not on
    // /tmp, so the type alone does not decide; an autofs is pseudo even under /mnt.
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
    // Five of the thirteen entries are pseudo and drop out, which leaves eight in their old order.
    // Network shares stay, as they hold files of the user.
    EXPECT_EQ(mountPoints, QStringList({"/", "/mnt/my photos", "/mnt/nas", "/mnt/nfs", "/home/anna/remote",
                                        "/run/media/anna/CARD", "/tmp", "/mnt/back\\slash\ttab"}));
}

TEST(Mounts, EscapesThatAreNoOctalBytesStayAsWritten) {
    // An escape needs three octal digits that fit in a byte: 9 is no octal digit, \04 has only two
    // digits, and \777 would be 511. The second line shows that a slash at the end of a mount
    // point is removed, so paths compare equal.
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
    // The types with "fuse." in front count by what follows, while plain "fuse" does not say that
    // a network is involved.
    for (const char* type : {"cifs", "smb3", "nfs", "nfs4", "sshfs", "fuse.sshfs"})
        EXPECT_TRUE(IsNetworkFileSystemType(type)) << type;
    for (const char* type : {"ext4", "vfat", "fuse", "tmpfs", "overlay", ""})
        EXPECT_FALSE(IsNetworkFileSystemType(type)) << type;

    // Either the type or the place is enough: an ext4 on /proc is pseudo, and so is a fuse.portal
    // on /x. Places match by whole path parts, so /procedures, /device and /running are ordinary,
    // and /run/media is the exception under /run because removable media are mounted there.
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
    // Looks for the root among the volumes and not in the raw table, so it also fails if the
    // filter wrongly takes the root for pseudo.
    for (const TMountEntry& entry : MountedVolumes(mounts))
        root = root || entry.MountPoint == "/";
    EXPECT_TRUE(root);
}

} // namespace

namespace {

// Sets just the mount point and the source; the type and the flags keep their defaults, as the
// comparison tests do not need them.
TMountEntry Volume(const char* mountPoint, const char* source) {
    TMountEntry entry;
    entry.MountPoint = QString::fromUtf8(mountPoint);
    entry.Source = QString::fromUtf8(source);
    return entry;
}

TEST(Mounts, DiffMountedVolumesAsATable) {
    // Handing in the rule keeps the test away from the real /sys. Sources that start with
    // /dev/sdc, here only the card, count as removable.
    const auto removable = [](const QString& source) { return source.startsWith(QStringLiteral("/dev/sdc")); };
    using K = TMountChangeKind;
    const TMountEntry root = Volume("/", "/dev/vda"), card = Volume("/run/media/anna/CARD", "/dev/sdc1"),
                      disk = Volume("/mnt/data", "/dev/sdb1"), other = Volume("/mnt/data", "/dev/sdd1"),
                      nas = Volume("/mnt/nas", "//srv/photos");
    // A removable volume yields two changes, the drive first and then the medium. If the device
    // changes on the same mount point, the removal must come before the addition, or a listener
    // would end up without the drive. The order of the lists does not matter, but upper and lower
    // case do.
    const struct {
        const char* Name;
        QList<TMountEntry> Before, After;
        QList<TMountChange> Changes;
    } cases[] = {
        {"nothing changed", {root, disk}, {root, disk}, {}},
        {"a disk mounted", {root}, {root, disk}, {{K::DriveAdd, "/mnt/data"}}},
        {"a share unmounted", {root, nas}, {root}, {{K::DriveRemove, "/mnt/nas"}}},
        {"a card inserted", {root}, {root, card}, {{K::DriveAdd, card.MountPoint}, {K::MediaInsert, card.MountPoint}}},
        {"a card removed", {card, root}, {root}, {{K::DriveRemove, card.MountPoint}, {K::MediaRemove, card.MountPoint}}},
        {"another device on the same point", {root, disk}, {root, other},
         {{K::DriveRemove, "/mnt/data"}, {K::DriveAdd, "/mnt/data"}}},
        {"order alone", {disk, root}, {root, disk}, {}},
        {"path case counts", {Volume("/mnt/A", "/dev/sdb1")}, {Volume("/mnt/a", "/dev/sdb1")},
         {{K::DriveRemove, "/mnt/A"}, {K::DriveAdd, "/mnt/a"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiffMountedVolumes(c.Before, c.After, removable), c.Changes) << c.Name;
}

TEST(Mounts, RemovableDevicesByTheirDisk) {
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    // Creates the parent folders first, since opening a file for writing does not make them. The
    // ASSERT leaves only this lambda, not the whole test.
    const auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(sys.filePath(path)).path());
        QFile file(sys.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("block/sdc/removable"), "1\n");
    // A partition is a folder inside that of its disk and has no removable file here, so sdc1 must
    // take its answer from the "1" of sdc, and sda2 from the "0" of sda.
    QDir().mkpath(sys.filePath(QStringLiteral("block/sdc/sdc1")));
    write(QStringLiteral("block/sda/removable"), "0\n");
    QDir().mkpath(sys.filePath(QStringLiteral("block/sda/sda2")));
    write(QStringLiteral("block/sr0/removable"), "1\n");
    // A device without an entry, a share and a bare type name all give false. In "/dev/../etc" the
    // part after /dev/ is not a device name and must not lead out of the sys folder.
    const struct {
        const char* Source;
        bool Removable;
    } cases[] = {{"/dev/sdc1", true}, {"/dev/sdc", true}, {"/dev/sr0", true}, {"/dev/sda2", false},
                 {"/dev/sda", false}, {"/dev/nvme0n1p1", false}, {"//srv/photos", false}, {"tmpfs", false},
                 {"/dev/../etc", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsRemovableDevice(QString::fromUtf8(c.Source), sys.path()), c.Removable) << c.Source;
}

TEST(Mounts, TheWatcherStartsOnTheTableAndStopsAtOnce) {
    // Declared before both watchers, so it outlives the callbacks that refer to it.
    int calls = 0;
    TMountTableWatcher missing([&](const QList<TMountChange>&) { ++calls; }, QStringLiteral("/nonexistent/mountinfo"));
    EXPECT_FALSE(missing.Start());
    EXPECT_FALSE(missing.Running());
    TMountTableWatcher watcher([&](const QList<TMountChange>&) { ++calls; });
    ASSERT_TRUE(watcher.Start());
    EXPECT_TRUE(watcher.Running());
    // Starting a running watcher succeeds and leaves it running; one Stop is then enough, and the
    // second Stop below must do no harm.
    EXPECT_TRUE(watcher.Start());
    watcher.Stop();
    EXPECT_FALSE(watcher.Running());
    watcher.Stop();
    // The table found at the start is the base for comparison and is not reported as a row of
    // added drives. The count is read after Stop, when the watcher no longer runs.
    EXPECT_EQ(calls, 0);
}

} // namespace
