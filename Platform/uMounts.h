#pragma once
// The system's mount table: which file system is mounted where, and from what source. Network file
// systems name their remote share as the source ("//server/photos", "server:/export").

#include <QByteArray>
#include <QList>
#include <QString>

struct TMountEntry {
    QString MountPoint;     // exact, escapes decoded, no trailing "/" (but "/" itself)
    QString Source;         // the device, or a network file system's remote share
    QString FileSystemType; // as the kernel names it: "ext4", "cifs", "fuse.sshfs"
    bool IsPseudo = false; // holds no user files: proc, sysfs, cgroup…, or anything below /proc, /sys, /dev
    bool IsNetwork = false; // the files live on another machine
};

// Every mount of a /proc/self/mountinfo text, in mount order (a later mount on the same point hides the
// earlier ones); malformed lines are skipped. Pure.
QList<TMountEntry> ParseMountInfo(const QByteArray& text);
// The mounts that hold user files: pseudo file systems left out. Pure.
QList<TMountEntry> MountedVolumes(const QList<TMountEntry>& mounts);
// Every mount this process sees; empty when the table cannot be read. Blocks briefly.
QList<TMountEntry> ReadMountTable();

bool IsNetworkFileSystemType(const QString& type);
// By type, or by a mount point in the kernel's own trees.
bool IsPseudoFileSystem(const QString& type, const QString& mountPoint);
