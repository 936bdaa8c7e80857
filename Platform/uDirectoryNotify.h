#pragma once
// Folder change notification on inotify. One object is one watch: an inotify instance with a watch
// on the folder (and, with subtree, on every subfolder but dot folders) and an eventfd that wakes
// a blocked Wait. Records carry the change codes of the watcher above: 1 added, 2 removed,
// 3 written, 4 renamed from, 5 renamed to (always right after its 4), 0 events were lost.

#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

struct TDirectoryNotifyRecord {
    int Action = 0;
    QString Name; // full path
};

enum class TDirectoryNotifyWait {
    Records,  // records were read (possibly none that the mode keeps)
    Woken,    // Wake was called
    Vanished, // the watched folder itself was deleted, moved away or unmounted
    Failed    // the instance cannot be read any more
};

class TDirectoryNotify {
public:
    // Mode 0 keeps every record, 1 those of folders, 2 those of files. nullptr with the system's
    // error number when the folder cannot be watched (inotify limits are logged once).
    static std::unique_ptr<TDirectoryNotify> Open(const QString& folder, bool subtree, int mode, int& error);
    ~TDirectoryNotify();
    TDirectoryNotify(const TDirectoryNotify&) = delete;
    TDirectoryNotify& operator=(const TDirectoryNotify&) = delete;

    // Blocks until something happens; records are appended in the order of the changes.
    TDirectoryNotifyWait Wait(std::vector<TDirectoryNotifyRecord>& records);
    // Any thread: makes the current or next Wait return Woken.
    void Wake();
    // The eventfd's number, shown in traces.
    int Handle() const { return FWakeFd; }
    // The folder as given, with a trailing "/".
    const QString& Folder() const { return FFolder; }

private:
    struct TPendingMove;
    TDirectoryNotify() = default;
    bool AddWatch(const QString& folder);
    // Watches the folder and its subfolders; with report, lists their entries as added.
    void AddTree(const QString& folder, bool report, std::vector<TDirectoryNotifyRecord>& records);
    void RemoveTree(const QString& folder);
    void RenameTree(const QString& from, const QString& to);
    bool Keeps(bool isDirectory) const;
    // Reads what is queued; false when the root vanished or reading failed.
    bool ReadEvents(std::vector<TDirectoryNotifyRecord>& records, TDirectoryNotifyWait& result);

    QString FFolder;
    bool FSubtree = false;
    int FMode = 0;
    int FNotifyFd = -1;
    int FWakeFd = -1;
    int FRootWatch = -1;
    std::unordered_map<int, QString> FWatches; // descriptor -> folder with a trailing "/"

    std::vector<std::unique_ptr<TPendingMove>> FPending;
};
