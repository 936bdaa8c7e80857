#pragma once
// The system's mount table: which file system is mounted where, and from what source. Network file
// systems name their remote share as the source ("//server/photos", "server:/export").

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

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

// One change of the mounted volumes. Every mount point that appears or goes is a drive added or removed;
// one whose source lies on a disk the kernel marks removable is also media inserted or removed.
enum class TMountChangeKind { DriveAdd, DriveRemove, MediaInsert, MediaRemove };
struct TMountChange {
    TMountChangeKind Kind = TMountChangeKind::DriveAdd;
    QString MountPoint;
    bool operator==(const TMountChange&) const = default;
};

// The changes from one reading of the volumes (as MountedVolumes gives them) to the next: removals
// first, then additions, each in table order. A mount point whose source changed is removed and added
// again. Pure, but for what isRemovable asks.
QList<TMountChange> DiffMountedVolumes(const QList<TMountEntry>& before, const QList<TMountEntry>& after,
                                       const std::function<bool(const QString& source)>& isRemovable);
// Whether the block device (a "/dev/…" source, links followed) is, or is a partition of, a disk whose
// "<sysRoot>/block/<disk>/removable" reads 1. False for anything else.
bool IsRemovableDevice(const QString& source, const QString& sysRoot = QStringLiteral("/sys"));

// Watches the mount table: the kernel marks /proc/self/mountinfo with POLLPRI on every change; each
// change of the mounted volumes is handed to onChange on the watcher's own thread.
class TMountTableWatcher {
public:
    using TOnChange = std::function<void(const QList<TMountChange>& changes)>;
    explicit TMountTableWatcher(TOnChange onChange, QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                                QString sysRoot = QStringLiteral("/sys"));
    ~TMountTableWatcher();
    TMountTableWatcher(const TMountTableWatcher&) = delete;
    TMountTableWatcher& operator=(const TMountTableWatcher&) = delete;

    // Reads the table and starts watching; false when it cannot be opened. True when running already.
    bool Start();
    // Stops and waits for the thread; nothing is handed over afterwards.
    void Stop();
    bool Running() const { return FThread.joinable(); }

private:
    void Run();

    TOnChange FOnChange;
    QString FMountInfoPath;
    QString FSysRoot;
    int FTableFile = -1;
    int FWakeFile = -1; // an eventfd that ends the wait
    std::thread FThread;
    QList<TMountEntry> FVolumes;
};

