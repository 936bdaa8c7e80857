#pragma once
// What the runtime asks of the current collection, without naming any database class: the data
// layer implements it and the start-up routine installs it once. Until then (none installed) the
// steps that need a collection are skipped. GUI thread unless a comment says otherwise.

#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <memory>

// The changed-field set of a collection change: one bit per element number.
using TCollectionElements = std::bitset<48>;

// One change of the collection as the change bus delivers it.
struct TCollectionChange {
    int ID = 0; // the item; 0 or less when the change concerns no single item
    TCollectionElements Elements;
    QString FileName;
    int Attr = 0;
    // The event's values as the data layer copied them; only QueueExifWriteBack looks inside.
    std::shared_ptr<const void> Values;
};

// Watches the synchronised folders of one collection.
class IUserDirectoriesWatcher {
public:
    virtual ~IUserDirectoriesWatcher() = default;
    // Stops any watches, then watches the folders and runs a full synchronisation.
    virtual void Execute() = 0;
    virtual void Restart() = 0;
    virtual void StopWatch() = 0;
    virtual void SuppressEvents(const QString& path, int action) = 0;
    virtual void ResumeEvents(const QString& path) = 0;
};

class ICollectionManager {
public:
    virtual ~ICollectionManager() = default;
    // The current collection file; "" when none is open.
    virtual QString CurrentCollectionFile() = 0;
    virtual int ActiveRecordCount() = 0;
    // Opens the editor of the collection's synchronised folders.
    virtual void EditCollectionSyncDirectories(const QString& collectionFile) = 0;
    virtual void CheckForBackUp() = 0;
    // Blocking: closes the pooled connections to the file that nobody uses.
    virtual void FreeIdleConnections(const QString& collectionFile) = 0;
    // A watcher on the current collection, not yet started.
    virtual std::shared_ptr<IUserDirectoriesWatcher> CreateFolderWatcher() = 0;
    virtual void RecheckUserDirectories() = 0;
    // Synchronisation runs of the folder updater. Until the data layer's updater is installed they do
    // nothing and no run is counted.
    // Scans one folder when it lies inside one of the current collection's synchronised folders.
    virtual void ScanCollectionFolder(const QString& folder) { (void)folder; }
    // Cancels the runs, drops the collection's folder-size cache and error list and the queued tasks.
    virtual void ResetCollectionSync(const QString& collectionFile) { (void)collectionFile; }
    virtual void CancelUpdaterRuns() {}
    // Runs still going; any thread.
    virtual int RunningSyncCount() { return 0; }
    // Synchronisation is still adding what it found: runs going or pictures waiting to be recorded.
    virtual bool SyncBusy() { return RunningSyncCount() > 0; }
    // Drops what the data layer keeps of the previous collection (caches, updater tasks).
    virtual void CollectionSwitched() = 0;
    // Every change from now on reaches handler on the GUI thread.
    virtual void SubscribeChanges(std::function<void(const TCollectionChange&)> handler) = 0;
    virtual void QueueExifWriteBack(const TCollectionChange& change) = 0;
    // The item's file when it is a picture whose format has no room for information (GIF, BMP): what the
    // user gives it stays in the collection. Empty for any other file (RAW files and videos are left
    // alone by choice) and an unknown item.
    virtual QString FileWithoutRoomForInfo(const TCollectionChange& change) {
        (void)change;
        return QString();
    }
    // The files that refused the information written back into them since the last call, each once;
    // empty while writes are still to come. GUI thread.
    virtual QStringList TakeRefusedInfoWrites() { return {}; }
};

// Start-up, once, before the form manager exists. Any thread may read it afterwards.
void SetCollectionManager(std::shared_ptr<ICollectionManager> manager);
std::shared_ptr<ICollectionManager> CollectionManager();
