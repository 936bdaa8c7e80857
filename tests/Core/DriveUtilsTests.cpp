/*
 * Checks how mount points are recognised, how network shares are told from local drives, and how
 * drives and file types get their display text. The functions that take a mount list or mount text
 * run on fixed samples, so their results do not depend on the machine. The others ask the running
 * system, and there the tests compare with values from the same system instead of fixed text.
 */
#include "TextTestSupport.h"
#include "uDriveUtils.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The root is its own separator, so it counts as short and as a drive. Elsewhere one trailing
// slash is accepted by IsDrive but not by IsShortDrive, and two slashes are refused by both.
// Letter case counts, and neither a parent nor a child of a mount point passes.
TEST(DriveUtils, DrivesAreMountPointsWithOrWithoutTrailingSeparator) {
    const QStringList mountPoints = {"/", "/media/anna/CARD", "/mnt/my photos"};
    const struct {
        QString Text;
        bool Short;
        bool Drive;
    } cases[] = {
        {"/", true, true},
        {"/media/anna/CARD", true, true},
        {"/media/anna/CARD/", false, true},
        {"/media/anna/CARD//", false, false},
        {"/mnt/my photos", true, true},
        {"/media/anna", false, false},
        {"/media/anna/card", false, false},
        {"/media/anna/CARD/DCIM", false, false},
        {"", false, false},
        {"C:", false, false},
        {"C:\\", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Text.toStdString());
        EXPECT_EQ(IsShortDrive(test.Text, mountPoints), test.Short);
        EXPECT_EQ(IsDrive(test.Text, mountPoints), test.Drive);
    }
}

TEST(DriveUtils, TheRootIsAMountedDrive) {
    const QStringList mountPoints = GetDriveMountPoints();
    EXPECT_TRUE(mountPoints.contains("/"));
    for (const QString& mountPoint : mountPoints) {
        SCOPED_TRACE(mountPoint.toStdString());
        EXPECT_FALSE(mountPoint.startsWith("/proc") || mountPoint.startsWith("/sys/"));
    }
    EXPECT_TRUE(IsDrive("/"));
    EXPECT_TRUE(IsShortDrive("/"));
}

// Rows in the form of the Linux mountinfo file. Only the first has an optional field, "shared:1",
// before the lone dash, so the type and source must be found from the dash and not by counting
// columns. The doubled backslash leaves \040 in the text, the octal escape for a space.
const QByteArray MountInfo = "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                             "40 28 0:40 / /mnt/nas rw,relatime - cifs //srv/photos rw,vers=3.0\n"
                             "41 28 0:41 / /mnt/my\\040photos rw - nfs4 srv:/export/photos rw\n"
                             "42 28 0:42 / /media/card rw - vfat /dev/sdc1 rw\n"
                             "43 28 0:43 / /mnt/stack rw - cifs //srv/old rw\n"
                             "44 28 0:44 / /mnt/stack rw - ext4 /dev/sdd1 rw\n"
                             "45 28 0:45 / /mnt/blank rw - sshfs \\040anna@host:/pictures\\040 rw\n";

TEST(DriveUtils, NetworkRemoteNameIsTheSourceOfANetworkMount) {
    // The blank sample has an escaped space at both ends of its source, and the expected name has
    // neither, so the name is trimmed after unescaping. A path below the mounts, such as /mnt,
    // yields an empty name and not that of a share underneath it.
    const QList<TMountEntry> mounts = ParseMountInfo(MountInfo);
    const struct {
        QString MountPoint;
        QString RemoteName;
    } cases[] = {
        {"/mnt/nas", "//srv/photos"},
        {"/mnt/nas/", "//srv/photos"},
        {"/mnt/my photos", "srv:/export/photos"},
        {"/mnt/blank", "anna@host:/pictures"},
        {"/media/card", ""},
        {"/mnt/stack", ""}, // the local file system mounted last hides the share
        {"/", ""},
        {"/mnt", ""},
        {"", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.MountPoint.toStdString());
        EXPECT_EQ(GetNetworkDriveRemoteName(mounts, test.MountPoint), test.RemoteName);
    }
}

TEST(DriveUtils, LocalDrivesShowTheirVolumeLabel) {
    EXPECT_EQ(GetNetworkDriveRemoteName("/"), "");
    EXPECT_FALSE(GetVolumeLabel("/").isEmpty());
    EXPECT_EQ(GetDriveDisplayLabel("/"), GetVolumeLabel("/"));
    EXPECT_EQ(GetVolumeLabel("/no/such/mount"), "/no/such/mount");
    EXPECT_EQ(GetDriveDisplayLabel("/no/such/mount"), "/no/such/mount");
}

// The description depends on the installed MIME database and on the language, so the expected text
// is looked up the same way.
QString Comment(const char* mimeType) {
    return QMimeDatabase().mimeTypeForName(mimeType).comment();
}

TEST(DriveUtils, ExtensionDescriptionComesFromTheNameAlone) {
    // Were the type unknown here, the comparisons below could match empty text with empty text and
    // prove nothing.
    ASSERT_FALSE(Comment("image/jpeg").isEmpty());
    EXPECT_EQ(GetExtensionDescription("/no/such/photo.jpg", "none"), Comment("image/jpeg"));
    EXPECT_EQ(GetExtensionDescription("PHOTO.PNG", "none"), Comment("image/png"));
    EXPECT_EQ(GetExtensionDescription("photo.nosuchextension", "none"), "none");
    EXPECT_EQ(GetExtensionDescription("photo", "none"), "none");
    EXPECT_EQ(GetExtensionDescription("", "none"), "none");
}

TEST(DriveUtils, ShellFileTypeNameLooksIntoTheFile) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The name has no extension, so only the content can lead to the PNG type.
    const QString picture = root.filePath("picture");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452"));
    file.close();

    EXPECT_EQ(GetShellFileTypeName(picture), Comment("image/png"));
    EXPECT_EQ(GetShellFileTypeName(root.path()), Comment("inode/directory"));
    // With no file to read, the extension still decides.
    EXPECT_EQ(GetShellFileTypeName(root.filePath("missing.jpg")), Comment("image/jpeg"));
}

} // namespace
