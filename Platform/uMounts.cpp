#include "uMounts.h"

#include <QFile>
#include <QSet>

namespace {

const QString MountInfoPath = QStringLiteral("/proc/self/mountinfo");

// Kernel and desktop plumbing that holds no files of the user's.
const QSet<QString> PseudoTypes = {
    "autofs",  "binfmt_misc",     "bpf",         "cgroup",     "cgroup2",    "configfs",  "debugfs",
    "devpts",  "devtmpfs",        "efivarfs",    "fusectl",    "hugetlbfs",  "mqueue",    "nsfs",
    "proc",    "pstore",          "rootfs",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",
    "tracefs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
};

const QSet<QString> NetworkTypes = {
    "afs",         "ceph",      "cifs",       "coda",      "davfs",  "fuse.davfs", "fuse.glusterfs",
    "fuse.rclone", "fuse.s3fs", "fuse.sshfs", "glusterfs", "lustre", "ncp",        "ncpfs",
    "nfs",         "nfs4",      "smb3",       "smbfs",     "sshfs",
};

// Trees of the kernel's own; /run holds removable media only below /run/media.
bool IsKernelTree(const QString& mountPoint) {
    const auto below = [&mountPoint](const QString& root) {
        return mountPoint == root || mountPoint.startsWith(root + QChar(u'/'));
    };
    if (below(QStringLiteral("/proc")) || below(QStringLiteral("/sys")) || below(QStringLiteral("/dev")))
        return true;
    return below(QStringLiteral("/run")) && !below(QStringLiteral("/run/media"));
}

// The kernel writes blanks, tabs, line feeds and backslashes in names as "\" + three octal digits.
QString Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&field](qsizetype at) { return field[at] >= '0' && field[at] <= '7'; };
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
    while (path.size() > 1 && path.endsWith(QChar(u'/')))
        path.chop(1);
    return path;
}

// One line: id parent major:minor root mount-point options [optional fields…] - type source super-options
bool ParseLine(const QByteArray& line, TMountEntry& entry) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 10)
        return false;
    const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
    if (dash < 0 || dash + 2 >= fields.size())
        return false;
    entry.MountPoint = WithoutTrailingSlash(Unescape(fields[4]));
    if (!entry.MountPoint.startsWith(QChar(u'/')))
        return false;
    entry.FileSystemType = Unescape(fields[dash + 1]);
    entry.Source = Unescape(fields[dash + 2]).trimmed();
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
