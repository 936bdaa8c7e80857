#pragma once
// The viewer's list follows the folders of its pictures. A picture deleted, moved away or renamed
// outside the program leaves the list (or takes its new name) as soon as the folder's watch reports
// it; a picture added to a folder whose every picture the list holds joins the list in the list's
// order; a picture written again is shown as it is now. Lists that are a choice of a folder's pictures (a
// selection, a search) take no new files. A list spread over more folders than are watched still loses a
// picture found missing when it is stepped onto. Full screen and the slide show step the same list, so they
// follow too. A part of TViewer; GUI thread only.

#include "uDirectoryWatcher.h"
#include "uGUIDUtils.h"

#include <QString>

#include <memory>
#include <vector>

class TViewer;

class TViewerFolderWatch : public IDirectoryWatcher {
public:
    // Lists spread wider are followed only where a picture turns out missing.
    static constexpr int MaxWatchedFolders = 8;

    explicit TViewerFolderWatch(TViewer& viewer);
    ~TViewerFolderWatch() override;
    TViewerFolderWatch(const TViewerFolderWatch&) = delete;
    TViewerFolderWatch& operator=(const TViewerFolderWatch&) = delete;

    // The list was replaced: the folders of its pictures are watched anew.
    void Follow();
    void Stop();
    // A list picture whose file is gone leaves the list; true when it did.
    bool DropIfVanished(const QString& fileName);
    // The folders watched now (the tests' view).
    int WatchedFolders() const { return int(FFolders.size()); }

    void DirectoryChanged(TWachDirectoryClass* sender, const TGUID& watchID, int mode,
                          const TInfoCallBackDirectoryChangedArray& changes) override;
    void TerminateWatcher(TWachDirectoryClass* sender, const TGUID& watchID, const QString& folder) override;

private:
    struct TFolder {
        QString Path; // without a trailing "/"
        bool TakesNew = false;
        std::unique_ptr<TWachDirectoryClass> Watch;
    };
    TFolder* FolderOf(const QString& fileName);
    TFolder* Folder(const QString& path);
    // Whether the list holds every picture of the folder that a folder listing would show.
    bool HoldsWholeFolder(const QString& folder) const;
    int IndexOf(const QString& fileName) const;
    void Removed(const QString& fileName);
    void Added(const QString& fileName);
    void Renamed(const QString& oldName, const QString& newName);
    // The file was written again.
    void Changed(const QString& fileName);
    // Lost records: the folder's pictures compared with the list's.
    void Resync(const TFolder& folder);
    // Item `index` leaves the list; what is shown moves on when it was the current one.
    void RemoveAt(int index);
    // After the list changed around the shown picture: counter, buttons and the show windows.
    void ListChanged();

    TViewer& FViewer;
    TGUID FWatchID;
    std::vector<TFolder> FFolders;
};
