#pragma once
// Watches every synchronised folder of one collection and turns what changes there into tasks of
// the updater's store. Where the watch cannot tell what changed (the kernel's queue overflowed, a
// folder was renamed inside the tree) it starts a single-folder synchronisation run, one at a time
// per folder. A synchronised folder that is not there (or goes away) is looked for now and then;
// once it is back it is watched again and a full synchronisation run follows. GUI thread only.

#include "uCollectionManager.h"
#include "uDirectoryWatcher.h"
#include "uGUIDUtils.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class IDBContext;
class QTimer;
class TUpdaterStorage;

class TUserDirectoriesWatcher : public IDirectoryWatcher, public IUserDirectoriesWatcher {
public:
    // Tasks go to the store given, the process's store for nullptr. Listed in GOM while alive.
    explicit TUserDirectoriesWatcher(std::shared_ptr<IDBContext> context, TUpdaterStorage* store = nullptr);
    ~TUserDirectoriesWatcher() override;
    TUserDirectoriesWatcher(const TUserDirectoriesWatcher&) = delete;
    TUserDirectoriesWatcher& operator=(const TUserDirectoriesWatcher&) = delete;

    static const TGUID& ClassID();
    // What the current watches report under; batches under any other are dropped.
    const TGUID& WatchID() const { return FWatchID; }

    // Watches anew and starts a full synchronisation run into the watcher's store.
    void Execute() override;
    // Per synchronised folder, in list order: a file watch, then a folder watch, both over the
    // subtree, under a new watch identifier.
    void StartWatch();
    void StopWatch() override;
    void Restart() override;
    // One suppression swallows one folder record of that path and action.
    void SuppressEvents(const QString& path, int action) override;
    void ResumeEvents(const QString& path) override;

    void DirectoryChanged(TWachDirectoryClass* sender, const TGUID& watchID, int mode,
                          const TInfoCallBackDirectoryChangedArray& changes) override;
    void TerminateWatcher(TWachDirectoryClass* sender, const TGUID& watchID, const QString& folder) override;

    // Synchronised folders not there now, looked for until they are back.
    const QSet<QString>& AbsentFolders() const { return FAbsent; }

private:
    struct TSuppressInfo {
        QString Path;
        int Action;
    };
    // Folders being scanned on the watcher's behalf; a request while one runs makes it run again
    // once it ends. Shared with the runs' finish handlers, which find it gone with the watcher.
    struct TFolderScans {
        QSet<QString> Running;
        QSet<QString> Again;
    };
    TUpdaterStorage& Store() const;
    void FolderChanged(const TInfoCallback& change);
    // One single-folder run at a time per folder: changes were lost there, or it was renamed.
    void ScanFolder(const QString& folder);
    void MoveRenamedFolderRecords(const QString& oldFolder, const QString& newFolder);
    // The record of a picture renamed inside the tree takes the new name; false when it had none.
    bool MoveRenamedFileRecord(const QString& oldName, const QString& newName);

    std::vector<std::unique_ptr<TWachDirectoryClass>> FWatchers;
    TGUID FWatchID;
    std::shared_ptr<IDBContext> FContext;
    TUpdaterStorage* FStore;
    std::vector<TSuppressInfo> FSuppress;
    std::shared_ptr<TFolderScans> FScans;
    void WaitForFolder(const QString& folder);
    void LookForAbsentFolders();
    QSet<QString> FAbsent;
    std::unique_ptr<QTimer> FAbsentTimer;
};
