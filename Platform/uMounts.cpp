/*
 * Parses the kernel's mount table and reports how the volumes in it change. The text runs through
 * ParseMountInfo, which classifies each entry, and MountedVolumes, which drops the pseudo ones;
 * ReadMountTable stops after the first step. TMountTableWatcher keeps the table open, sleeps in
 * poll on its own thread, and after each wake-up compares the new volumes with those in FVolumes
 * through DiffMountedVolumes. Start fills FVolumes before the thread exists and afterwards only
 * the thread touches it, so it needs no lock.
 */
#include "uMounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const QString MountInfoPath = QStringLiteral("/proc/self/mountinfo");

// Kernel and desktop plumbing that holds no files of the user's.
const QSet<QString> PseudoTypes = {
    "autofs",  "binfmt_misc",     "bpf",         "cgroup",     "cgroup2",    "configfs",  "debugfs",
    "devpts",  "devtmpfs",        "efivarfs",    "fusectl",    "hugetlbfs",  "mqueue",    "nsfs",
    "proc",    "pstore",          "rootfs",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",
    "tracefs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
};

// Compared as whole names, case included, which is why "sshfs" and "fuse.sshfs" each have an
// entry.
const QSet<QString> NetworkTypes = {
    "afs",         "ceph",      "cifs",       "coda",      "davfs",  "fuse.davfs", "fuse.glusterfs",
    "fuse.rclone", "fuse.s3fs", "fuse.sshfs", "glusterfs", "lustre", "ncp",        "ncpfs",
    "nfs",         "nfs4",      "smb3",       "smbfs",     "sshfs",
};

// Trees of the kernel's own; /run holds removable media only below /run/media.
bool IsKernelTree(const QString& mountPoint) {
    // The added slash keeps "/device" from counting as below "/dev".
    const auto below = [&mountPoint](const QString& root) {
        return mountPoint == root || mountPoint.startsWith(root + QChar(u'/'));
    };
    if (below(QStringLiteral("/proc")) || below(QStringLiteral("/sys")) || below(QStringLiteral("/dev")))
        return true;
    return below(QStringLiteral("/run")) && !below(QStringLiteral("/run/media"));
}

// The kernel writes blanks, tabs, line feeds and backslashes in names as "\" + three octal digits.
QString Unescape(const QByteArray& field) {
    // Collected as bytes and decoded at the end, since an escape stands for one byte and a UTF-8
    // character may span several.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&field](qsizetype at) { return field[at] >= '0' && field[at] <= '7'; };
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Sequences cut short by the field's end,
        // or above 255 such as "\777", stay as they are.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromUtf8(out);
}

QString WithoutTrailingSlash(QString path) {
    // The size test leaves the root "/" itself intact.
    while (path.size() > 1 && path.endsWith(QChar(u'/')))
        path.chop(1);
    return path;
}

// One line: id parent major:minor root mount-point options [optional fields…] - type source super-options
bool ParseLine(const QByteArray& line, TMountEntry& entry) {
    // Splitting comes before unescaping, because a blank inside a name is still written as "\040"
    // here.
    const QList<QByteArray> fields = line.split(' ');
    // Six fixed fields, the dash and three fields after it make ten when there are no optional
    // ones.
    if (fields.size() < 10)
        return false;
    // The number of optional fields varies, so type and source are found relative to the dash;
    // starting at 6 skips the fixed fields, where a lone "-" would mean something else.
    const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
    if (dash < 0 || dash + 2 >= fields.size())
        return false;
    entry.MountPoint = WithoutTrailingSlash(Unescape(fields[4]));
    if (!entry.MountPoint.startsWith(QChar(u'/')))
        return false;
    entry.FileSystemType = Unescape(fields[dash + 1]);
    entry.Source = Unescape(fields[dash + 2]).trimmed();
    // Relies on the mount point and type stored above.
    entry.IsPseudo = IsPseudoFileSystem(entry.FileSystemType, entry.MountPoint);
    entry.IsNetwork = IsNetworkFileSystemType(entry.FileSystemType);
    return true;
}

} // namespace

QList<TMountEntry> ParseMountInfo(const QByteArray& text) {
    QList<TMountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        TMountEntry entry;
        if (ParseLine(line.trimmed(), entry))
            mounts.append(entry);
    }
    return mounts;
}

QList<TMountEntry> MountedVolumes(const QList<TMountEntry>& mounts) {
    QList<TMountEntry> volumes;
    for (const TMountEntry& entry : mounts)
        if (!entry.IsPseudo)
            volumes.append(entry);
    return volumes;
}

QList<TMountEntry> ReadMountTable() {
    QFile file(MountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMountInfo(file.readAll());
}

bool IsNetworkFileSystemType(const QString& type) {
    return NetworkTypes.contains(type);
}

bool IsPseudoFileSystem(const QString& type, const QString& mountPoint) {
    return PseudoTypes.contains(type) || IsKernelTree(mountPoint);
}

QList<TMountChange> DiffMountedVolumes(const QList<TMountEntry>& before, const QList<TMountEntry>& after,
                                       const std::function<bool(const QString& source)>& isRemovable) {
    // A mount is identified by point and source together; a change of type alone is not reported.
    // If /media/usb goes from /dev/sdb1 to /dev/sdc1, the result is DriveRemove, then DriveAdd for
    // the same point.
    const auto sameMount = [](const TMountEntry& a, const TMountEntry& b) {
        return a.MountPoint == b.MountPoint && a.Source == b.Source;
    };
    const auto holds = [&sameMount](const QList<TMountEntry>& volumes, const TMountEntry& entry) {
        return std::any_of(volumes.begin(), volumes.end(),
                           [&](const TMountEntry& other) { return sameMount(other, entry); });
    };
    QList<TMountChange> changes;
    // The media change directly follows the drive change of its mount. An empty isRemovable leaves
    // just the drive changes.
    const auto report = [&](const TMountEntry& entry, TMountChangeKind drive, TMountChangeKind media) {
        changes.append({drive, entry.MountPoint});
        if (isRemovable && isRemovable(entry.Source))
            changes.append({media, entry.MountPoint});
    };
    for (const TMountEntry& entry : before)
        if (!holds(after, entry))
            report(entry, TMountChangeKind::DriveRemove, TMountChangeKind::MediaRemove);
    for (const TMountEntry& entry : after)
        if (!holds(before, entry))
            report(entry, TMountChangeKind::DriveAdd, TMountChangeKind::MediaInsert);
    return changes;
}

bool IsRemovableDevice(const QString& source, const QString& sysRoot) {
    if (!source.startsWith(QStringLiteral("/dev/")))
        return false;
    // By-label and mapper names are links to the device node.
    const QString device = QFileInfo(source).canonicalFilePath().isEmpty() ? source
                                                                           : QFileInfo(source).canonicalFilePath();
    // The bare name, "sdb1" for "/dev/sdb1", serves as a folder name below sysRoot.
    const QString name = QFileInfo(device).fileName();
    if (name.isEmpty() || name.contains(u'/') || name == QStringLiteral("..") || name == QStringLiteral("."))
        return false;
    const QDir blocks(sysRoot + QStringLiteral("/block"));
    const auto removable = [](const QString& disk) {
        // The file holds a digit and a line feed, hence the trim; a file that cannot be opened
        // counts as not removable.
        QFile file(disk + QStringLiteral("/removable"));
        return file.open(QIODevice::ReadOnly) && file.read(8).trimmed() == "1";
    };
    // A whole disk has its own "removable" file. A partition such as sdb1 has none here: it is
    // found as the folder block/sdb/sdb1, and block/sdb/removable answers for it.
    if (QFileInfo::exists(blocks.filePath(name) + QStringLiteral("/removable")))
        return removable(blocks.filePath(name));
    // A partition: a folder of its disk's.
    for (const QString& disk : blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(blocks.filePath(disk) + u'/' + name).isDir())
            return removable(blocks.filePath(disk));
    return false;
}

TMountTableWatcher::TMountTableWatcher(TOnChange onChange, QString mountInfoPath, QString sysRoot)
    : FOnChange(std::move(onChange)), FMountInfoPath(std::move(mountInfoPath)), FSysRoot(std::move(sysRoot)) {}

// Destroying a std::thread that is still joinable would terminate the process, so the thread is
// joined first.
TMountTableWatcher::~TMountTableWatcher() { Stop(); }

namespace {

// The whole table from its start: reading it to the end also re-arms the kernel's change mark.
QByteArray ReadWhole(int file) {
    QByteArray text;
    if (::lseek(file, 0, SEEK_SET) < 0)
        return text;
    // A read may return less than the buffer holds before the end is reached, so only 0 or an
    // error ends the loop.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    return text;
}

} // namespace

bool TMountTableWatcher::Start() {
    if (Running())
        return true;
    FTableFile = ::open(QFile::encodeName(FMountInfoPath).constData(), O_RDONLY | O_CLOEXEC);
    if (FTableFile < 0)
        return false;
    // Wakes the thread out of a poll that has no timeout.
    FWakeFile = ::eventfd(0, EFD_CLOEXEC);
    if (FWakeFile < 0) {
        ::close(FTableFile);
        // Back to -1, so that a later Start begins afresh.
        FTableFile = -1;
        return false;
    }
    // The baseline: volumes mounted already are not reported as added. It has to be set before the
    // thread starts, which reads it without a lock.
    FVolumes = MountedVolumes(ParseMountInfo(ReadWhole(FTableFile)));
    FThread = std::thread([this] { Run(); });
    return true;
}

// Must not be called from onChange: that runs on the watcher's thread, which would then be joining
// itself.
void TMountTableWatcher::Stop() {
    if (!Running())
        return;
    // An eventfd takes 8-byte values. Run never reads it back, so the signal stays set and is seen
    // even if the thread is busy in the callback now.
    const uint64_t one = 1;
    while (::write(FWakeFile, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // Joining comes before closing, as the thread may still be using both descriptors.
    FThread.join();
    ::close(FWakeFile);
    ::close(FTableFile);
    FWakeFile = FTableFile = -1;
}

void TMountTableWatcher::Run() {
    for (;;) {
        pollfd waits[2] = {{FTableFile, POLLPRI, 0}, {FWakeFile, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested ahead of the table, so a stop wins over a change that arrives at the same time.
        if (waits[1].revents)
            return;
        // The kernel flags a changed mount table with POLLERR along with POLLPRI; poll reports
        // POLLERR without being asked.
        if (!(waits[0].revents & (POLLPRI | POLLERR)))
            continue;
        // Reads everything even if only pseudo mounts changed; the diff is then empty and the
        // callback is not called.
        QList<TMountEntry> volumes = MountedVolumes(ParseMountInfo(ReadWhole(FTableFile)));
        const QList<TMountChange> changes =
            DiffMountedVolumes(FVolumes, volumes, [this](const QString& source) { return IsRemovableDevice(source, FSysRoot); });
        // Replaced after the diff, which needs the old list, and before the callback, so the next
        // round starts from this reading.
        FVolumes = std::move(volumes);
        if (!changes.isEmpty() && FOnChange)
            FOnChange(changes);
    }
}
