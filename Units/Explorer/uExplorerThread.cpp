/*
 * Worker thread that fills an explorer window: it lists a folder, serves queued updates of single
 * items, or runs as a pool thread doing picture jobs for another thread. Execute picks the path
 * from the mode and the updater flag; a folder listing goes through RunListing, ListFolder,
 * PacketPass and DeliverPacket. Work on files and collection rows happens on this thread, while
 * the window's list and status targets are touched only inside SyncWindow. Items wait in a packet
 * and status values in FStatus until such a call hands them over. A pool thread has no window of
 * its own until TakeOverSender copies one from its requester.
 */
#include "uExplorerThread.h"

#include "uDBEntities.h"
#include "uExplorerFolderImages.h"
#include "uExplorerListSort.h"
#include "uExplorerThreadPool.h"
#include "uExplorerThumbnails.h"
#include "uExplorerUpdateManager.h"
#include "uLogger.h"
#include "uSettingsRepository.h"

#include "uAssociatedIcons.h"
#include "uCollectionColumns.h"
#include "uCryptFileFormat.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uDBManager.h"
#include "uExceptions.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uMessageBoxDB.h"
#include "uPathProcessing.h"
#include "uPathUtils.h"
#include "uPlatformFiles.h"
#include "uPrivateHelper.h"
#include "uRuntime.h"
#include "uStoredFileNames.h"
#include "uThreadForm.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

const QString ThreadID = QStringLiteral("Explorer");
const QString ModeRefusedText = QStringLiteral("Explorer thread mode %1 is not available");
const QString NoWindowText = QStringLiteral("An explorer thread needs its window and its targets");

const QString InitializationText = QStringLiteral("Initialization");
const QString Ellipsis = QStringLiteral("...");
const QString FolderNotFoundText = QStringLiteral("Folder \"%s\" not found!");
const QString ErrorCaption = QStringLiteral("Error");
const QString QueryInCollectionText = QStringLiteral("Query in collection...");
const QString ReadingDirectoryText = QStringLiteral("Reading directory");
const QString ObjectsFoundText = QStringLiteral("Reading directory [%d objects found]");
const QString LoadingInfoText = QStringLiteral("Loading info");
const QString LoadingDirectoriesText = QStringLiteral("Loading directories");
const QString LoadingImagesText = QStringLiteral("Loading images");
const QString LoadingFilesText = QStringLiteral("Loading files");

const QString FolderRowsSQL = QStringLiteral("Select * FROM $DB$ WHERE FolderCRC = :FolderCRC");
const QString FolderCrcParameter = QStringLiteral("FolderCRC");
constexpr qint32 AccessPrivate = 1;

const QString AnyFileMask = QStringLiteral("*.*");
// Made-up names: FileIcon passes them to GetIconByExt in place of the item's own name, so the item
// first gets a general icon.
const QString ProgramIconName = QStringLiteral("file.exe");
const QString AnyFileIconName = QStringLiteral("file.___");

// Items per window call. Larger packets mean fewer round trips to the window but a longer wait
// until the first items show.
constexpr int PacketSize = 10;
constexpr int FileSearchMode = 11;
constexpr int ObjectsFoundStep = 50;

const QChar Slash(u'/');

const QString LoadingThumbnailsText = QStringLiteral("Loading thumbnails");
// OneFileUpdate waits this long before it previews a new folder, in short steps so that a
// termination is noticed within about one step.
constexpr int FolderPreviewPauseMs = 2000;
constexpr int FolderPreviewPauseStepMs = 50;

bool IsBuiltMode(int mode) {
    return mode == ExplorerModeFolder || (mode >= ExplorerModeHome && mode <= ExplorerModeCollectionPlaces);
}

// The lower-case extension with its dot; empty without one.
QString LowerExt(const QString& name) {
    const QString ext = GetExt(name);
    return ext.isEmpty() ? QString() : QLatin1Char('.') + ext.toLower();
}

// One trailing "/" away, the root kept.
QString WithoutFolderSlash(const QString& path) {
    // The length test keeps "/" from becoming an empty path; "/a/b/" becomes "/a/b".
    return path.size() > 1 ? WithoutTrailingSlash(path) : path;
}

// Without a slash lastIndexOf gives -1, so the whole string is returned. A path that ends in a
// slash gives an empty name.
QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(Slash) + 1);
}

} // namespace

// The request is taken apart by moves, so nothing may read its context, folder, mask, view or
// updater info afterwards; the checks below use the members instead.
TExplorerThread::TExplorerThread(TExplorerThreadRequest request)
    : TMultiCPUThread(request.Owner, request.State), FContext(std::move(request.Context)),
      FFolder(std::move(request.Folder)), FMask(std::move(request.Mask)), FMode(request.Mode),
      FViewInfo(std::move(request.ViewInfo)), FOwnerForm(request.Owner), FListTarget(request.ListTarget),
      FStatusTarget(request.StatusTarget), FUpdaterInfo(std::move(request.UpdaterInfo)),
      FFiles(std::make_unique<TExplorerFileInfos>()), FMediaItem(std::make_unique<TMediaItem>()) {
    // Refused here, before the thread can start, because the default branch of Execute would treat
    // an unknown mode as a folder listing.
    if (!IsBuiltMode(FMode))
        throw Exception(ModeRefusedText.arg(FMode));
    // Only a pool thread may come without a window and targets, as TakeOverSender supplies them
    // with each job. Other modes dereference the targets in SyncWindow without a test.
    if (FMode != ExplorerModePool && (!FOwnerForm || !FListTarget || !FStatusTarget))
        throw Exception(NoWindowText);
    // From here on FUpdaterInfo is not null, which Execute, QueuedJobLoop and TakeOverSender rely
    // on.
    if (!FUpdaterInfo)
        FUpdaterInfo = std::make_unique<TUpdaterInfo>();
    if (!FContext)
        FContext = DBManagerInstance().DBContext();
}

TExplorerThread::~TExplorerThread() = default;

// The thread is registered with its form before it starts, so it never runs unregistered. If
// registering throws, the local pointer still owns the thread.
TExplorerThread* TExplorerThread::Start(TExplorerThreadRequest request) {
    TThreadPtr<TExplorerThread> thread(new TExplorerThread(std::move(request)));
    thread->RegisterWithForm();
    return StartFreeOnTerminate(std::move(thread));
}

QString TExplorerThread::GetThreadID() const {
    return ThreadID;
}

bool TExplorerThread::IsVirtualTerminate() const {
    return FMode == ExplorerModePool || (FUpdaterInfo && FUpdaterInfo->IsUpdater);
}

int TExplorerThread::IconSizeForView(int view) {
    switch (view) {
    case ExplorerViewThumbnails:
    case ExplorerViewTile:
        return 48;
    case ExplorerViewIcons:
        return 32;
    default:
        return 16;
    }
}

// Runs the call through SynchronizeEx with both targets and returns whether it ran. Two times are
// summed: the inner timer covers the call's own work, the outer one also the wait for it. A call
// that works 2 ms after waiting 5 ms adds 2 ms to the first sum and about 7 ms to the second. The
// lambda holds references to locals, so it must finish before this method returns.
bool TExplorerThread::SyncWindow(const TWindowCall& call) {
    QElapsedTimer roundTrip;
    roundTrip.start();
    const bool ran = SynchronizeEx([this, &call] {
        QElapsedTimer timer;
        timer.start();
        FSyncCalls.fetch_add(1);
        call(*FListTarget, *FStatusTarget);
        FSyncNanoseconds.fetch_add(timer.nsecsElapsed());
    });
    FSyncWaitNanoseconds.fetch_add(roundTrip.nsecsElapsed());
    return ran;
}

// Passes on just the values marked as pending and then clears the marks, so each is sent once. It
// has to run inside a SyncWindow call. If that call does not run, the marks stay set and the
// values go along with the next one. The maximum goes before the position, so that the position
// meets its own range.
void TExplorerThread::PassStatus(IExplorerStatusTarget& status) {
    if (FStatus.HasText)
        status.SetStatusText(FStatus.Text);
    if (FStatus.HasMaximum)
        status.SetProgressMax(FStatus.Maximum);
    if (FStatus.HasPosition)
        status.SetProgressPosition(FStatus.Position);
    FStatus.HasText = FStatus.HasMaximum = FStatus.HasPosition = false;
}

bool TExplorerThread::FlushStatus() {
    return SyncWindow([this](IExplorerListTarget&, IExplorerStatusTarget& status) { PassStatus(status); });
}

void TExplorerThread::SetStatusText(const QString& text) {
    FStatus.Text = text;
    FStatus.HasText = true;
    FlushStatus();
}

void TExplorerThread::SetProgress(int maximum, int position) {
    FStatus.Maximum = maximum;
    FStatus.Position = position;
    FStatus.HasMaximum = FStatus.HasPosition = true;
    FlushStatus();
}

void TExplorerThread::SetProgressPosition(int position) {
    SetProgressPositionForPacket(position);
    FlushStatus();
}

// The text is only marked here; SetProgress then flushes text, maximum and position in one window
// call instead of two.
void TExplorerThread::SetStatusAndProgress(const QString& text, int maximum, int position) {
    FStatus.Text = text;
    FStatus.HasText = true;
    SetProgress(maximum, position);
}

// Does not flush: the position travels with the next DeliverPacket, which saves a window call per
// packet.
void TExplorerThread::SetProgressPositionForPacket(int position) {
    FStatus.Position = position;
    FStatus.HasPosition = true;
}

void TExplorerThread::ShowError(const QString& text) {
    SyncWindow([this, &text](IExplorerListTarget&, IExplorerStatusTarget&) {
        ShowMessageBoxDB(FOwnerForm, text, Translate(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
    });
}

// Picks an icon by extension without opening a picture. The placeholder flag is set for programs,
// for files that carry their own icon, and for videos when the view shows pictures and video
// thumbnails are on. PacketPass keeps the flag in the Tag of plain files.
QImage TExplorerThread::FileIcon(const TExplorerFileInfo& item, bool& placeholder) {
    const std::shared_ptr<TAIcons> icons = AssociatedIcons();
    const QString ext = LowerExt(item.FileName);
    if (ext == QLatin1String(".exe") || ext == QLatin1String(".scr")) {
        placeholder = true;
        return icons->GetIconByExt(ProgramIconName, false, true, FIconSize);
    }
    if (icons->IsSelfIconFile(item.FileName, FIconSize)) {
        placeholder = true;
        return icons->GetIconByExt(AnyFileIconName, false, true, FIconSize);
    }
    placeholder = ExplorerViewShowsPictures(FViewInfo.View) && IsVideoFile(item.FileName) &&
                  FViewInfo.ShowThumbnailsForVideo;
    return icons->GetIconByExt(item.FileName, false, false, FIconSize);
}

// The three vectors run in parallel: index i in each belongs to the same item, so they must be
// filled and cleared together. The packet holds plain pointers into FFiles, which must not be
// replaced before the packet is delivered or dropped.
void TExplorerThread::AddToPacket(TExplorerFileInfo& item, QImage picture, bool isIcon) {
    FPacket.push_back(&item);
    FPictures.push_back(std::move(picture));
    FPictureIsIcon.push_back(isIcon);
}

bool TExplorerThread::SynchronizedFormCheck() {
    return SynchronizeCheck();
}

bool TExplorerThread::StopRequested() const {
    return IsTerminated();
}

// An empty FileToSelect matches nothing. A trailing slash is ignored on both sides, so "/a/b/"
// selects the folder "/a/b".
bool TExplorerThread::IsFileToSelect(const QString& fileName) const {
    return !FViewInfo.FileToSelect.isEmpty() &&
           WithoutFolderSlash(fileName) == WithoutFolderSlash(FViewInfo.FileToSelect);
}

// Hands the packet to the window in one call and one list update: first the records, then for each
// item its picture and its row, tied together by the GUID. The packet is emptied even when the
// call did not run, so those items are not offered again.
bool TExplorerThread::DeliverPacket() {
    const bool ran = SyncWindow([this](IExplorerListTarget& list, IExplorerStatusTarget& status) {
        PassStatus(status);
        list.BeginListUpdate();
        try {
            const TExplorerItemRefs items(FPacket.begin(), FPacket.end());
            list.AddInfoAboutFile(items);
            // The file search's items arrive out of order: they go to their sorted place.
            const int position = FMode == FileSearchMode ? 0 : -1;
            for (size_t i = 0; i < FPacket.size(); ++i) {
                const TGUID& guid = FPacket[i]->ItemGUID;
                if (FPictureIsIcon[i])
                    list.AddIcon(FPictures[i], guid);
                else
                    list.AddBitmap(FPictures[i], guid);
                // An item becomes the one to select only if the list accepted its row; EndUpdate
                // then passes it on.
                if (list.AddItem(guid, true, position) && IsFileToSelect(FPacket[i]->FileName))
                    FItemToSelect = guid;
            }
        } catch (...) {
            // The update is closed on an exception too, otherwise the list would be left inside
            // BeginListUpdate.
            EndUpdate(list);
            throw;
        }
        EndUpdate(list);
    });
    FPacket.clear();
    FPictures.clear();
    FPictureIsIcon.clear();
    return ran;
}

// Closes the list update and names the item to select after it, when the new rows are in place.
// FLastPreviewFolder limits the preview drop to once per folder, not once per packet.
void TExplorerThread::EndUpdate(IExplorerListTarget& list) {
    list.EndListUpdate();
    list.SetItemToSelect(FItemToSelect);
    // An image added to the folder changes a preview of fewer than four pictures.
    if (FFolder != FLastPreviewFolder) {
        ExplorerFolders()->DropIncompletePreview(FFolder);
        FLastPreviewFolder = FFolder;
    }
}

void TExplorerThread::Execute() {
    FLoadInfo = true;
    FIconSize = IconSizeForView(FViewInfo.View);
    // The updater flag is tested before the mode, so an updater adds single files whatever its
    // mode says. A pool thread is exempt, since it may carry the flag copied from its requester.
    if (FUpdaterInfo->IsUpdater && FMode != ExplorerModePool) {
        QueuedJobLoop(ExplorerNotifyAddFile, [this] { OneFileUpdate(); });
        return;
    }
    switch (FMode) {
    case ExplorerModePool:
        StartMultiThreadWork();
        return;
    case ExplorerModeBigImages:
        ReloadBigImages();
        return;
    case ExplorerModeImageInfo:
        // Set before the loop, so it holds for all the jobs this thread takes from the queue.
        FLoadInfo = false;
        QueuedJobLoop(ExplorerNotifyImageInfo, [this] { RefreshImageInfo(); });
        return;
    case ExplorerModeFilePicture:
        QueuedJobLoop(ExplorerNotifyFilePicture, [this] { RefreshFilePicture(); });
        return;
    case ExplorerModeFolderPreview:
        QueuedJobLoop(ExplorerNotifyFolderPreview, [this] { RefreshFolder(); });
        return;
    default:
        // RunPlaceListing gets the first chance; only when it answers false is the request listed
        // as a folder.
        if (RunPlaceListing())
            return;
        RunListing([this] { ListFolder(); });
    }
}

// Does the job the thread was started with, then takes further notices of the same kind from the
// manager until none is left or the thread is terminated. This way one thread serves a burst of
// notices. The state each job reads (folder, mask, view, updater info) is replaced between jobs.
void TExplorerThread::QueuedJobLoop(int kind, const std::function<void()>& work) {
    TExplorerUpdateManager& manager = ExplorerUpdateManager();
    const auto visibleItems = [this]() -> std::optional<QStringList> {
        QStringList visible;
        if (!SyncWindow([&visible](IExplorerListTarget& list, IExplorerStatusTarget&) {
                visible = list.GetVisibleItems();
            }))
            return std::nullopt;
        return visible;
    };
    try {
        for (;;) {
            try {
                // A standard exception is logged and the loop goes on, so one bad file does not
                // cost the queued jobs behind it.
                work();
            } catch (const std::exception& error) {
                EventLogException(error);
            }
            if (IsTerminated())
                break;
            // The manager can ask for the visible items through the callback; it gets nullopt, not
            // an empty list, when the window call did not run.
            std::unique_ptr<TExplorerNotifyInfo> next =
                manager.DeQueue(FOwnerForm, StateID(), kind, false, visibleItems);
            if (!next)
                break;
            FMask.clear();
            FViewInfo = next->ViewInfo;
            FUpdaterInfo->Assign(*next->UpdaterInfo);
            // Assign has just overwritten the updater info with the notice's copy, so the flag is
            // set again; IsVirtualTerminate reads it.
            if (kind == ExplorerNotifyAddFile)
                FUpdaterInfo->IsUpdater = true;
            // For notices other than an added file the mask field does not hold a mask but the
            // GUID text of the item to refresh.
            FFolder = next->FileName;
            if (kind != ExplorerNotifyAddFile)
                FMask = next->ItemGUIDText;
        }
    } catch (...) {
        // The same closing steps as on the normal way out: the kind is reported finished, and a
        // notice still waiting is queued anew before the exception goes on.
        manager.Finish(FOwnerForm, kind);
        manager.QueueNotify(manager.DeQueue(FOwnerForm, StateID(), kind, true));
        throw;
    }
    // A notice queued after the last take still gets a thread.
    manager.Finish(FOwnerForm, kind);
    manager.QueueNotify(manager.DeQueue(FOwnerForm, StateID(), kind, true));
}

// A pool thread never hands its own work to the pool again.
bool TExplorerThread::UsesPool() const {
    return FMode != ExplorerModePool && UsesExplorerPool(ProcessorCount());
}

// Makes this pool thread stand in for the sender: same owner, window, targets, context and view.
// The updater info is copied into this thread's own object, so DoWork can clear it without
// touching the sender's. FRequesterMode keeps the sender's mode, because this thread's own mode
// becomes the kind of work.
void TExplorerThread::TakeOverSender(TExplorerThread& sender, int workKind) {
    AssignOwner(sender);
    FOwnerForm = sender.FOwnerForm;
    FListTarget = sender.FListTarget;
    FStatusTarget = sender.FStatusTarget;
    FContext = sender.FContext;
    FUpdaterInfo->Assign(*sender.FUpdaterInfo);
    FViewInfo = sender.FViewInfo;
    FIconSize = sender.FIconSize;
    FRequesterMode = sender.FMode;
    FLoadInfo = sender.FLoadInfo;
    // A fresh item replaces the last job's, so the file name, ID and rotation that DoWork reads
    // must be filled in after this call.
    FMediaItem = std::make_unique<TMediaItem>();
    FWorkKind = workKind;
    SetMode(workKind);
    // A thread that is used again may still be marked terminated from an earlier job; left so,
    // StopRequested would answer true at once.
    SetTerminated(false);
}

// Runs the one job set up since TakeOverSender, with its input in FMediaItem, FWorkFlag and
// FWorkItemGUID. Afterwards the file information and the kind are reset, so the finished job does
// not carry over into the next.
void TExplorerThread::DoWork() {
    switch (FWorkKind) {
    case ExplorerWorkImagePicture:
        ImagePicture(*FMediaItem, FWorkFlag, FWorkItemGUID);
        break;
    case ExplorerWorkImagePreview:
        ImagePreview(FMediaItem->FileName, FMediaItem->ID, FWorkItemGUID, FMediaItem->Rotation);
        break;
    case ExplorerWorkFolderPreview:
        FolderPreview(FMediaItem->FileName, FWorkItemGUID);
        break;
    default:
        return;
    }
    FUpdaterInfo->ClearFileInfo();
    FWorkKind = 0;
}

// Frame around a listing: shows the loading sign first and takes it away on both ways out.
// ListFolder makes the closing calls itself at its end, so after a full listing the status target
// receives them a second time; its early return relies on the ones here.
void TExplorerThread::RunListing(const std::function<void()>& work) {
    SetStatusAndProgress(Translate(InitializationText) + Ellipsis, 1, 0);
    FItemToSelect = GetEmptyGUID();
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.ShowLoadingSign(); });
    try {
        work();
    } catch (...) {
        // The packet points into FFiles and the row numbers into the query, so both are dropped
        // before the exception leaves.
        FPacket.clear();
        FPictures.clear();
        FPictureIsIcon.clear();
        FFolderQuery.reset();
        FFolderRows.clear();
        SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideLoadingSign(); });
        throw;
    }
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
        status.FinishLoading();
        status.HideLoadingSign();
    });
}

// Lists a folder in stages so that the window fills early: names with simple icons first,
// thumbnails last. Termination is tested inside the loops, and the closing status calls are still
// tried after it.
void TExplorerThread::ListFolder() {
    // 1. The folder must exist.
    FFolder = WithoutFolderSlash(FFolder);
    if (!QFileInfo(FFolder).isDir()) {
        ShowError(FormatStrings(Translate(FolderNotFoundText), {FFolder}));
        SetStatusAndProgress(QString(), 1, 0);
        SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
            status.GoBackOrHome();
            status.HideLoadingSign();
        });
        return;
    }

    // 2. Whether the collection marks pictures of this folder private.
    FPrivateNames.clear();
    QString storedFolder = FFolder.endsWith(Slash) ? FFolder : FFolder + Slash;
    UnProcessPath(storedFolder);
    const bool isPrivate = TPrivateHelper::Instance().FolderIsPrivate(storedFolder);
    // From here on FFolder ends in a slash, since AddEntry builds paths as folder plus name:
    // "/home/a/" and "x.jpg" give "/home/a/x.jpg". The root already ends in one and is not
    // doubled.
    if (!FFolder.endsWith(Slash))
        FFolder += Slash;
    FFiles = std::make_unique<TExplorerFileInfos>();

    // 3. Only a private folder needs its rows before the listing.
    if (isPrivate) {
        SetStatusAndProgress(Translate(QueryInCollectionText), 1, 0);
        ReadPrivateNames();
    }

    // 4. The entries.
    SetStatusAndProgress(Translate(ReadingDirectoryText) + Ellipsis, 1, 0);
    const QString mask = FMask.isEmpty() ? AnyFileMask : FMask;
    const bool anyName = mask == AnyFileMask || mask == QLatin1String("*");
    int count = 0;
    int privateLeftOut = 0;
    std::vector<TPlatformListEntry> entries;
    PlatformListDirectory(
        FFolder,
        [&](const TPlatformListEntry& entry) {
            if (IsTerminated())
                return false;
            if (!anyName && !MatchMask(entry.Name, mask, true))
                return true;
            // The mask is tested before this, so the count told to the user covers only private
            // pictures that the mask would have shown.
            if (!FViewInfo.ShowPrivate && FPrivateNames.contains(entry.Name)) {
                ++privateLeftOut;
                return true;
            }
            // Reports at 50, 100 and so on, to spare a window call per entry. The number can
            // exceed the items shown, because AddEntry may still refuse some.
            if (++count % ObjectsFoundStep == 0)
                SetStatusAndProgress(QString(Translate(ObjectsFoundText))
                                         .replace(QStringLiteral("%d"), QString::number(count)),
                                     1, 0);
            entries.push_back(entry);
            return true;
        },
        true);
    // The file system gives its own order; the place is listed by name, as the list sorts names.
    const QCollator collator = ExplorerSortCollator();
    // Sorted before AddEntry, so the packets of each pass already arrive in name order and rows
    // need not jump at the later ReSort.
    std::stable_sort(entries.begin(), entries.end(),
                     [&collator](const TPlatformListEntry& a, const TPlatformListEntry& b) {
                         return collator.compare(a.Name, b.Name) < 0;
                     });
    for (const TPlatformListEntry& entry : entries) {
        if (IsTerminated())
            break;
        AddEntry(entry.Name, entry.Kind == TPlatformListEntryKind::Directory, entry.Size);
    }

    // 5.–8. Folders, images and files in packets, each with a cheap picture first.
    SetStatusText(Translate(LoadingInfoText) + Ellipsis);
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.SetProgressNormal(); });
    SetStatusAndProgress(Translate(LoadingDirectoriesText) + Ellipsis, FFiles->Count(), 0);
    for (int i = 0; i < FFiles->Count(); ++i)
        (*FFiles)[i].Tag = 0;
    // One counter runs through the three passes, so progress climbs towards the total in FFiles.
    // With 12 folders and 15 images the packets hold 10 and 2 folders, then 8 and 7 images, as a
    // packet is sent at counts 10 and 20 and at the end of each pass.
    int delivered = 0;
    PacketPass(EXPLORER_ITEM_FOLDER, delivered);
    SetStatusText(Translate(LoadingImagesText) + Ellipsis);
    PacketPass(EXPLORER_ITEM_IMAGE, delivered);
    SetStatusText(Translate(LoadingFilesText) + Ellipsis);
    PacketPass(EXPLORER_ITEM_FILE, delivered);

    // 9.
    FPacket.clear();
    FPictures.clear();
    FPictureIsIcon.clear();
    SyncWindow([](IExplorerListTarget& list, IExplorerStatusTarget&) { list.ReSort(); });

    // 10. An ordinary folder's rows are read now, for the thumbnails.
    if (!isPrivate)
        ReadPrivateNames();

    // 11.
    SetStatusAndProgress(Translate(LoadingThumbnailsText) + Ellipsis, FFiles->Count(), 0);
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideLoadingSign(); });
    ThumbnailPass();

    // 12. Stored thumbnails of another size do not fit the view: make previews from the files.
    if (!IsTerminated() && FViewInfo.View == ExplorerViewThumbnails && FContext &&
        FViewInfo.PictureSize != FContext->SettingsRepository()->Get()->ThumbnailSize) {
        FLoadInfo = false;
        PreviewReloadPass(true);
    }

    if (privateLeftOut > 0 && !IsTerminated())
        SyncWindow([privateLeftOut](IExplorerListTarget&, IExplorerStatusTarget& status) {
            status.ShowPrivateLeftOut(privateLeftOut);
        });

    // 13.
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideProgress(); });
    SetStatusText(QString());
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.FinishLoading(); });
    // FFolderRows holds row numbers of this query and means nothing without it, so the two are
    // released together.
    FFolderQuery.reset();
    FFolderRows.clear();
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideLoadingSign(); });
}

// Does two things with the folder's collection rows: it maps each path to its row number for the
// thumbnails, and, unless private pictures are shown, collects the names of the private ones. The
// query stays open for later use. False means there is no context or the query could not be
// opened.
bool TExplorerThread::ReadPrivateNames() {
    if (!FContext)
        return false;
    FFolderQuery = FContext->NewQuery(cmRead);
    SetSQL(*FFolderQuery, FolderRowsSQL);
    FFolderQuery->SetParamByName(FolderCrcParameter, FolderPathCRC(FFolder, false));
    FFolderRows.clear();
    if (!OpenDataSetWithRetry(*FFolderQuery))
        return false;
    // Each picture finds its row by its path at once: a scan per picture grows with the square of a
    // large folder.
    TField& storedName = FFolderQuery->FieldByName(ImageTableColumns::FileNameColumn);
    for (int row = 0; !FFolderQuery->Eof(); FFolderQuery->Next(), ++row) {
        const QString path = ProcessPath(FromStoredFileName(storedName.AsString()));
        // If a path is stored twice, the first row wins.
        if (!FFolderRows.contains(path))
            FFolderRows.insert(path, row);
    }
    // The map walk ended behind the last row; go back for the private names and for later readers.
    FFolderQuery->First();
    if (FViewInfo.ShowPrivate || FFolderQuery->Eof())
        return true;
    // The checksum only narrows: a row belongs here when its stored folder is exactly this one.
    TField& access = FFolderQuery->FieldByName(ImageTableColumns::AccessColumn);
    for (; !FFolderQuery->Eof(); FFolderQuery->Next()) {
        if (access.AsInteger() != AccessPrivate)
            continue;
        const QString path = FromStoredFileName(storedName.AsString());
        // Rows whose folder merely shares the checksum are skipped here, otherwise a picture of
        // another folder could hide one of the same name in this one.
        if (WithoutFolderSlash(FolderOfFile(path)) == WithoutFolderSlash(FFolder))
            FPrivateNames.insert(FileNamePart(path));
    }
    return true;
}

bool TExplorerThread::IsImageName(const QString& name) {
    const QString ext = LowerExt(name);
    if (ext.isEmpty())
        return false;
    // The list is searched with a bar on both sides of the extension, so ".jp" does not match
    // inside "|.jpg|".
    return GetSupportedExt().contains(u'|' + ext + u'|');
}

// Turns a directory entry into an item of FFiles, or returns false if the view leaves it out.
// Names starting with a dot count as hidden.
bool TExplorerThread::AddEntry(const QString& name, bool isDirectory, qint64 size) {
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.startsWith(u'.') && !FViewInfo.ShowHiddenFiles)
        return false;
    // An image is recognised even when only plain files are shown, so that it is left out and not
    // listed as a plain file. With ShowImageFiles off and ShowSimpleFiles on, "x.jpg" is an image,
    // fails both file branches and is refused.
    const bool isImage =
        !isDirectory && (FViewInfo.ShowImageFiles || FViewInfo.ShowSimpleFiles) && IsImageName(name);
    TExplorerFileInfoFields fields;
    if (!isDirectory && !isImage && FViewInfo.ShowSimpleFiles) {
        if (FolderView() && IsCollectionSideFile(name))
            return false;
        fields.FileType = EXPLORER_ITEM_FILE;
        fields.FileSize = size;
    } else if (!isDirectory && isImage && FViewInfo.ShowImageFiles) {
        fields.FileType = EXPLORER_ITEM_IMAGE;
        fields.FileSize = size;
    } else if (isDirectory && FViewInfo.ShowFolders) {
        fields.FileType = EXPLORER_ITEM_FOLDER;
    } else {
        return false;
    }
    fields.FileName = FFolder + name;
    // The GUID is new for each listing. It is the key that ties the record, picture and row
    // together in the window calls.
    fields.ItemGUID = GetRandomGUID();
    fields.Include = true;
    NewExplorerFileInfo(*FFiles, fields);
    return true;
}

// Delivers the items of one type with their icons, a packet at a time, and adds them to the
// caller's running count.
void TExplorerThread::PacketPass(int fileType, int& count) {
    const std::shared_ptr<TAIcons> icons = AssociatedIcons();
    for (int i = 0; i < FFiles->Count(); ++i) {
        if (IsTerminated())
            break;
        TExplorerFileInfo& item = (*FFiles)[i];
        if (item.FileType != fileType)
            continue;
        QImage picture;
        if (fileType == EXPLORER_ITEM_FOLDER) {
            picture = icons->GetIconByExt(item.FileName, true, false, FIconSize);
        } else {
            bool placeholder = false;
            picture = FileIcon(item, placeholder);
            if (fileType == EXPLORER_ITEM_FILE)
                item.Tag = placeholder ? 1 : 0;
        }
        AddToPacket(item, std::move(picture));
        if (++count % PacketSize == 0) {
            SetProgressPositionForPacket(count);
            DeliverPacket();
        }
    }
    // The remainder goes out here, also after a termination, so the next pass starts with an empty
    // packet.
    if (!FPacket.empty())
        DeliverPacket();
}

// Adds or refreshes the single file named by the updater info, as the job of an updater's
// QueuedJobLoop. It repeats the hidden and side file rules of AddEntry, because the notice did not
// come through a listing.
void TExplorerThread::OneFileUpdate() {
    const QString fileName = FUpdaterInfo->FileName();
    // 1. A portable copy never shows its collection's side files.
    if (FolderView() && IsCollectionSideFile(fileName))
        return;
    // Hidden files stay out of the list as the folder listing leaves them out.
    if (QFileInfo(fileName).fileName().startsWith(u'.') && !FViewInfo.ShowHiddenFiles)
        return;

    // 2. The one item, if the file is there.
    FFiles = std::make_unique<TExplorerFileInfos>();
    const QFileInfo file(fileName);
    TExplorerFileInfoFields fields;
    fields.FileName = fileName;
    fields.ItemGUID = GetRandomGUID();
    fields.Include = true;
    if (file.isDir()) {
        fields.FileType = EXPLORER_ITEM_FOLDER;
    } else if (file.exists() && IsImageName(file.fileName())) {
        fields.FileType = EXPLORER_ITEM_IMAGE;
        fields.Encrypted = IsEncryptedFile(fileName);
        fields.FileSize = file.size();
    } else if (file.exists()) {
        fields.FileType = EXPLORER_ITEM_FILE;
        fields.FileSize = file.size();
    } else {
        // The file may be gone by the time its notice is taken; then there is nothing to add.
        return;
    }
    TExplorerFileInfo& item = NewExplorerFileInfo(*FFiles, fields);

    // 3. Its icon and list entry, without a list update.
    FCurrentItemGUID = item.ItemGUID;
    FCurrentFile = item.FileName;
    if (item.FileType == EXPLORER_ITEM_IMAGE)
        item.FileSize = GetFileSizeByStream(item.FileName);
    const QImage icon = AssociatedIcons()->GetIconByExt(item.FileName, false, false, FIconSize);
    const bool newFileItem = FUpdaterInfo->NewFileItem;
    // The item goes straight to the list without a packet: record, icon, then row. SetNewItemGUID
    // comes before AddItem, so the list already knows the item as the new one when its row
    // appears.
    SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) {
        list.AddInfoAboutFile({&item});
        list.AddIcon(icon, item.ItemGUID);
        if (newFileItem)
            list.SetNewItemGUID(item.ItemGUID);
        list.AddItem(item.ItemGUID, false, -1);
    });

    // 4. Its information and picture; a new folder's preview once whatever fills it had time to.
    if (item.FileType == EXPLORER_ITEM_IMAGE && FViewInfo.ShowThumbnailsForImages) {
        ImageInfoAndThumbnail(item.FileName, item.ItemGUID, item.FileSize);
    } else if (item.FileType == EXPLORER_ITEM_FOLDER) {
        QElapsedTimer paused;
        paused.start();
        while (!IsTerminated() && paused.elapsed() < FolderPreviewPauseMs)
            QThread::msleep(FolderPreviewPauseStepMs);
        // Tested again because the wait may have ended through termination, not through time.
        if (!IsTerminated() && FViewInfo.View == ExplorerViewThumbnails && FViewInfo.ShowThumbnailsForFolders)
            FolderPreview(item.FileName, item.ItemGUID);
    }
}
