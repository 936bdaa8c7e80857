/*
 * Keeps the viewer's list in line with the disk folders its pictures come from. Follow picks the
 * folders and starts one watcher for each; their notifications arrive in DirectoryChanged and
 * TerminateWatcher, which pass them to Added, Removed, Changed, Renamed or Resync. Edits to the
 * list must keep the viewer's index and the list's own index equal and then refresh navigation,
 * slide show and title through ListChanged. Removing the last picture closes the window, so loops
 * that remove check Closing before they go on. FWatchID marks the current set of watchers, and
 * notifications with another ID are dropped.
 */
#include "uViewerFolderWatch.h"

#include "SlideShow.h"
#include "uCryptFileFormat.h"
#include "uDBContext.h"
#include "uDevicePaths.h"
#include "uExplorerListSort.h"
#include "uFileUtils.h"
#include "uLockFiles.h"
#include "uManagerObjects.h"
#include "uMediaAssociations.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uViewerPicture.h"
#include "uViewerShowModes.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr qint32 AccessPrivate = 1;

// Works on the text of the path alone, so it also answers for a file that is already gone. The
// result is compared as an exact string with TFolder::Path.
QString FolderOfPath(const QString& fileName) {
    return QFileInfo(fileName).absolutePath();
}

// Dot names are hidden: neither the folder scans nor the collection's watcher take them.
bool IsListablePicture(const QString& fileName) {
    return !QFileInfo(fileName).fileName().startsWith(QLatin1Char('.')) && IsGraphicFile(fileName);
}

} // namespace

TViewerFolderWatch::TViewerFolderWatch(TViewer& viewer) : FViewer(viewer), FWatchID(GetGUID()) {
    GOM().AddObj(this);
}

// The watchers hold this object as their receiver, so they are stopped before it is taken off GOM
// and destroyed.
TViewerFolderWatch::~TViewerFolderWatch() {
    Stop();
    GOM().RemoveObj(this);
}

// Each watcher is told to stop before clear() destroys it. Pointers handed out by Folder and
// FolderOf are invalid afterwards.
void TViewerFolderWatch::Stop() {
    for (TFolder& folder : FFolders)
        folder.Watch->StopWatch();
    FFolders.clear();
}

// Must run again when the list is replaced, since the folders and their TakesNew flags are worked
// out only here.
void TViewerFolderWatch::Follow() {
    Stop();
    // A notification still under way from the earlier watchers carries the old ID and is ignored
    // when it arrives.
    FWatchID = GetGUID();
    const TMediaItemCollection& items = *FViewer.FItems;
    QStringList folders;
    // The shown picture's folder first: it is the one watched when the list spreads wider.
    const auto note = [&folders](const TMediaItem& item) {
        if (item.FileName.isEmpty() || IsDevicePath(item.FileName))
            return;
        const QString folder = FolderOfPath(item.FileName);
        if (!folders.contains(folder))
            folders << folder;
    };
    if (const TMediaItem* current = FViewer.GetItem())
        note(*current);
    // Stops as soon as one folder more than the limit has been noted, which spares going through a
    // long list; mid() below cuts the surplus off.
    for (int i = 0; i < items.Count() && folders.size() <= MaxWatchedFolders; ++i)
        note(items.Items(i));
    for (const QString& path : folders.mid(0, MaxWatchedFolders)) {
        if (!QFileInfo(path).isDir())
            continue;
        TFolder folder;
        folder.Path = path;
        // Decided once, from the list as it stands now. Later additions and removals do not change
        // it.
        folder.TakesNew = HoldsWholeFolder(path);
        folder.Watch = std::make_unique<TWachDirectoryClass>();
        folder.Watch->Start(path, this, this, FWatchID, false, 2);
        // Moving the folder moves only the pointer to the watcher, so the started watcher keeps
        // its address.
        FFolders.push_back(std::move(folder));
    }
}

bool TViewerFolderWatch::HoldsWholeFolder(const QString& folder) const {
    const TMediaItemCollection& items = *FViewer.FItems;
    QSet<QString> listed;
    for (int i = 0; i < items.Count(); ++i)
        listed.insert(items.Items(i).FileName);
    const std::shared_ptr<IDBContext> context = FViewer.Context();
    for (const QString& name : GetEntryNames(folder, false)) {
        const QString path = QDir(folder).filePath(name);
        if (listed.contains(path) || !IsListablePicture(path))
            continue;
        // A private picture is left out of a folder's list.
        std::unique_ptr<TMediaItem> record = TMediaItem::CreateFromFile(path);
        bool privateRecord = false;
        try {
            privateRecord = context && context->MediaRepository()->ReadItemInfo(*record, false) &&
                            record->Access == AccessPrivate;
        } catch (const std::exception&) {
            // A failed read counts as not private, so the answer becomes false and new files stay
            // out of the list.
            privateRecord = false;
        }
        if (!privateRecord)
            return false;
    }
    return true;
}

TViewerFolderWatch::TFolder* TViewerFolderWatch::FolderOf(const QString& fileName) {
    return Folder(FolderOfPath(fileName));
}

TViewerFolderWatch::TFolder* TViewerFolderWatch::Folder(const QString& path) {
    for (TFolder& folder : FFolders)
        if (folder.Path == path)
            return &folder;
    return nullptr;
}

// Gives the first match of an exact comparison, or -1; a file listed twice needs repeated calls.
int TViewerFolderWatch::IndexOf(const QString& fileName) const {
    const TMediaItemCollection& items = *FViewer.FItems;
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i).FileName == fileName)
            return i;
    return -1;
}

void TViewerFolderWatch::DirectoryChanged(TWachDirectoryClass*, const TGUID& watchID, int,
                                          const TInfoCallBackDirectoryChangedArray& changes) {
    if (watchID != FWatchID || FViewer.Closing())
        return;
    for (const TInfoCallback& change : changes) {
        switch (change.Action) {
        case 0:
            // For this action NewName holds the folder and not a file. It is cleaned so that it
            // can equal the stored path.
            if (const TFolder* folder = Folder(QDir::cleanPath(change.NewName)))
                Resync(*folder);
            break;
        case 1:
            // A name the list holds comes anew when a file is moved over it.
            if (IndexOf(change.NewName) >= 0)
                Changed(change.NewName);
            else
                Added(change.NewName);
            break;
        case 2:
            Removed(change.NewName);
            break;
        case 3:
            Changed(change.NewName);
            break;
        case 5:
            Renamed(change.OldName, change.NewName);
            break;
        default:
            break;
        }
        // The last picture went: the window closed.
        if (FViewer.Closing())
            return;
    }
}

void TViewerFolderWatch::TerminateWatcher(TWachDirectoryClass*, const TGUID& watchID, const QString& folder) {
    if (watchID != FWatchID || FViewer.Closing())
        return;
    // The folder itself went: so did every picture of it.
    const QString gone = QDir::cleanPath(folder);
    TMediaItemCollection& items = *FViewer.FItems;
    // Goes backwards so that a removal does not shift the entries still to be checked. The bound
    // is tested again because RemoveAt reaches into the viewer and may close it. Pictures that
    // exist again are kept.
    for (int i = items.Count() - 1; i >= 0 && !FViewer.Closing(); --i)
        if (i < items.Count() && FolderOfPath(items.Items(i).FileName) == gone &&
            !QFileInfo::exists(items.Items(i).FileName))
            RemoveAt(i);
}

void TViewerFolderWatch::Removed(const QString& fileName) {
    // A file the program itself is writing, or one already back under its name, stays.
    if (QFileInfo::exists(fileName) || TLockFiles::Instance().IsFileLocked(fileName))
        return;
    // The file may be listed more than once, and each removal shifts the indexes, so the search
    // starts afresh every time.
    for (int index = IndexOf(fileName); index >= 0 && !FViewer.Closing(); index = IndexOf(fileName))
        RemoveAt(index);
}

bool TViewerFolderWatch::DropIfVanished(const QString& fileName) {
    // A device path must be sorted out before the existence test, which would call it missing.
    if (fileName.isEmpty() || IsDevicePath(fileName) || QFileInfo::exists(fileName) || IndexOf(fileName) < 0)
        return false;
    Removed(fileName);
    return true;
}

// Takes a file only from a watched folder that was listed whole. Names already listed are turned
// away, which lets Resync offer every entry of the folder.
void TViewerFolderWatch::Added(const QString& fileName) {
    const TFolder* folder = FolderOf(fileName);
    if (!folder || !folder->TakesNew || !IsListablePicture(fileName) || IndexOf(fileName) >= 0 ||
        !FileExistsSafe(fileName))
        return;
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(fileName);
    try {
        const std::shared_ptr<IDBContext> context = FViewer.Context();
        // Without a record, or after a failed read, the item is built anew so that nothing half
        // filled in remains.
        if (!context || !context->MediaRepository()->ReadItemInfo(*item, false))
            item = TMediaItem::CreateFromFile(fileName);
    } catch (const std::exception&) {
        item = TMediaItem::CreateFromFile(fileName);
    }
    item->Encrypted = IsEncryptedFile(fileName);
    item->Image.reset();

    // In the list's order of that folder's pictures by name, either way; otherwise after them.
    TMediaItemCollection& items = *FViewer.FItems;
    const QCollator collator = ExplorerSortCollator();
    const QString name = QFileInfo(fileName).fileName();
    QList<int> same;
    for (int i = 0; i < items.Count(); ++i)
        if (FolderOfPath(items.Items(i).FileName) == folder->Path)
            same << i;
    // One neighbour, or equal names throughout, leaves both flags true, and ascending then wins
    // below.
    bool ascending = true;
    bool descending = true;
    for (int k = 1; k < same.size(); ++k) {
        const int order = collator.compare(QFileInfo(items.Items(same[k - 1]).FileName).fileName(),
                                           QFileInfo(items.Items(same[k]).FileName).fileName());
        ascending = ascending && order <= 0;
        descending = descending && order >= 0;
    }
    // The fallback is the place after the folder's last picture. For a new d.jpg, the list a, c, e
    // gives position 2 (before e), e, c, a gives 1 (before c), and the unsorted c, a, e gives 3.
    int position = same.isEmpty() ? items.Count() : same.back() + 1;
    if (ascending || descending)
        for (const int i : same) {
            const int order = collator.compare(QFileInfo(items.Items(i).FileName).fileName(), name);
            if (ascending ? order > 0 : order < 0) {
                position = i;
                break;
            }
        }

    const int current = FViewer.CurrentIndex();
    // The list is emptied without freeing its items, the new one is put in between, and all are
    // added back in order. Ownership passes through the vector, and no item is copied.
    std::vector<std::unique_ptr<TMediaItem>> all = items.ClearWithoutFree();
    all.insert(all.begin() + position, std::move(item));
    for (std::unique_ptr<TMediaItem>& kept : all)
        items.Add(std::move(kept));
    // The shown picture stays the same, so only its index moves: with current 2, an insertion at 2
    // makes it 3, and one at 3 leaves it at 2.
    const int shown = position <= current ? current + 1 : current;
    FViewer.SetCurrentIndexValue(shown);
    items.SetCurrentIndex(shown);
    ListChanged();
}

// A locked file is being written by the program itself, and that write is not answered with a
// reload.
void TViewerFolderWatch::Changed(const QString& fileName) {
    if (IndexOf(fileName) >= 0 && !TLockFiles::Instance().IsFileLocked(fileName))
        FViewer.PictureFileChanged(fileName);
}

void TViewerFolderWatch::Renamed(const QString& oldName, const QString& newName) {
    const int index = IndexOf(oldName);
    if (index < 0) {
        // Saved over a list picture, as editors save: its content changed.
        if (IndexOf(newName) >= 0)
            Changed(newName);
        else
            Added(newName);
        return;
    }
    // A file stands under the old name again, so the entry still fits and stays.
    if (QFileInfo::exists(oldName))
        return;
    // Renamed away from a picture name, out of the folder, or over another picture of the list.
    if (!IsListablePicture(newName) || FolderOfPath(newName) != FolderOfPath(oldName) ||
        IndexOf(newName) >= 0) {
        Removed(oldName);
        if (IndexOf(newName) < 0)
            Added(newName);
        return;
    }
    // The entry keeps its place and its other values, even if the new name would sort elsewhere.
    // The shown picture is reloaded under its new name, except during a slide show.
    FViewer.FItems->Items(index).FileName = newName;
    if (index == FViewer.CurrentIndex() && !FViewer.SlideShowNow())
        FViewer.ReloadCurrent();
    else
        ListChanged();
}

void TViewerFolderWatch::Resync(const TFolder& folder) {
    // Copied because the removals below can close the window, and the reference does not outlive a
    // Stop or Follow.
    const QString path = folder.Path;
    const bool takesNew = folder.TakesNew;
    TMediaItemCollection& items = *FViewer.FItems;
    for (int i = items.Count() - 1; i >= 0 && !FViewer.Closing(); --i)
        if (i < items.Count() && FolderOfPath(items.Items(i).FileName) == path &&
            !QFileInfo::exists(items.Items(i).FileName))
            RemoveAt(i);
    if (!takesNew || FViewer.Closing())
        return;
    for (const QString& name : GetEntryNames(path, false))
        Added(QDir(path).filePath(name));
}

// Keeps the same picture shown where it can: with current 3, removing index 1 gives 2, and
// removing index 4 changes nothing.
void TViewerFolderWatch::RemoveAt(int index) {
    TMediaItemCollection& items = *FViewer.FItems;
    if (index < 0 || index >= items.Count())
        return;
    const int current = FViewer.CurrentIndex();
    items.Delete(index);
    // As the Delete command does, no picture left closes the window.
    if (items.Count() == 0) {
        FViewer.close();
        return;
    }
    if (index < current) {
        FViewer.SetCurrentIndexValue(current - 1);
    } else if (index == current) {
        // Removing index 3 sets 2, so the next step lands on the picture that moved into 3. For
        // index 0 the last entry is taken, from where the step wraps round to the start.
        if (FViewer.SlideShowNow()) {
            // The show keeps its frame; its next step goes on with the picture after the gone one.
            FViewer.SetCurrentIndexValue(index == 0 ? items.Count() - 1 : index - 1);
        } else {
            // The next picture moves into the freed index; after the last of 5 went, min(4, 3)
            // gives 3.
            FViewer.SetCurrentIndexValue(std::min(index, items.Count() - 1));
            items.SetCurrentIndex(FViewer.CurrentIndex());
            // The state is set to loading without an image before the load starts, so the removed
            // picture no longer counts as shown.
            FViewer.SetLoading(true);
            FViewer.FImageExists = false;
            FViewer.LoadImage_(&FViewer, false, FViewer.Picture().Zoom, false);
        }
    }
    items.SetCurrentIndex(FViewer.CurrentIndex());
    ListChanged();
}

// Closes each edit that leaves the shown picture in place, and follows the new load when that
// picture was removed. The drawn image is rebuilt only when no load is running and no slide show
// is on.
void TViewerFolderWatch::ListChanged() {
    FViewer.SetNavigationState();
    if (ISlideShowForm* show = FViewer.ShowModes().SlideShowWindow(); show && FViewer.SlideShowNow())
        show->ListChanged();
    // The counter of the title; a load under way sets it when its picture arrives.
    if (!FViewer.Loading() && !FViewer.SlideShowNow())
        FViewer.Picture().RecreateDrawImage();
}
