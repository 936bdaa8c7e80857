/*
 * Makes the pictures that replace an explorer list's placeholders, in two stages. The thumbnail
 * pass walks the listed items and sends each image's record and small picture; the preview pass
 * then loads larger pictures for the items the window still lacks them for. Both bring the visible
 * items forward every few steps and give the slow work to the pool when it is in use, otherwise
 * doing it in the calling thread. Decoding happens outside the synchronised calls, which only hand
 * over results. The refresh methods at the end run the same steps for single items named by a
 * notice.
 */
#include "uExplorerThumbnails.h"

#include "uAssociatedIcons.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uCollectionColumns.h"
#include "uCryptFileFormat.h"
#include "uDBContext.h"
#include "uEncryptionOptions.h"
#include "uExplorerThread.h"
#include "uExplorerThreadPool.h"
#include "uGraphic.h"
#include "uImageLoading.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uPathProcessing.h"
#include "uPictureConversion.h"
#include "uRecordUpdate.h"
#include "uRuntime.h"
#include "uStoredFileNames.h"
#include "uThemesUtils.h"
#include "uUpdaterStorage.h"
#include "uVideoThumbnails.h"

#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include <atomic>
#include <utility>

namespace {

const QString LoadingPreviewsText = QStringLiteral("Loading previews");
constexpr int VisibleRefreshStep = 5;
constexpr int ThrottleStepMs = 10;
constexpr qint32 AttrMissing = 1;
constexpr qint32 AttrDeleted = 4;
const QString OneImageSQL =
    QStringLiteral("SELECT * FROM $DB$ WHERE FolderCRC = :FolderCRC AND Name = :Name");

// Shared by all threads of the process, so the limit holds across windows.
std::atomic<int> ReloadPasses{0};

// Counts the pass out however it ends.
class TReloadPassGuard {
public:
    explicit TReloadPassGuard(int processors) { EnterPreviewReloadPass(processors); }
    ~TReloadPassGuard() { LeavePreviewReloadPass(); }
    TReloadPassGuard(const TReloadPassGuard&) = delete;
    TReloadPassGuard& operator=(const TReloadPassGuard&) = delete;
};

// The graphic drawn into a 24-bit picture over the colour.
QImage GraphicTo24(TGraphic& graphic, TColor color) {
    QImage drawn;
    AssignGraphicWithBackground(graphic, drawn, color);
    // Only a drawing that still has an alpha channel needs flattening; one without it is returned
    // as it is.
    if (drawn.format() == QImage::Format_ARGB32) {
        QImage opaque;
        Bitmap32To24OnColor(drawn, opaque, color);
        return opaque;
    }
    return drawn;
}

// Shrunk proportionally into size x size, never enlarged.
QImage FitInto(QImage& bitmap, int size) {
    int width = bitmap.width();
    int height = bitmap.height();
    // A smaller or empty bitmap comes back untouched. With size 200, 400x300 becomes 200x150,
    // while 150x100 stays as it is.
    if (std::max(width, height) < size)
        return bitmap;
    ProportionalSize(size, size, width, height);
    QImage resized;
    DoResize(width, height, bitmap, resized);
    return resized;
}

} // namespace

// Swaps each visible item into the next slot from `start` on, leaving earlier slots alone. A GUID
// not found in that range uses up no slot. With files A B C D, visible D and B and start 0, D
// changes places with A, then B is already in slot 1: the result is D B C A.
void VisibleFirst(TExplorerFileInfos& files, const QStringList& visible, int start) {
    int position = start;
    for (const QString& text : visible) {
        if (position >= files.Count())
            return;
        const TGUID guid = StringToGUID(text);
        for (int i = position; i < files.Count(); ++i) {
            if (files[i].ItemGUID != guid)
                continue;
            files.Exchange(i, position);
            ++position;
            break;
        }
    }
}

bool TryEnterPreviewReloadPass(int processors) {
    int running = ReloadPasses.load();
    // A failed exchange reloads `running`, so the limit is tested against the current count each
    // time round. With 4 processors a pass is admitted while up to 4 are running, which makes 5 at
    // most; the next one gets false.
    while (running <= processors)
        if (ReloadPasses.compare_exchange_weak(running, running + 1))
            return true;
    return false;
}

void EnterPreviewReloadPass(int processors) {
    while (!TryEnterPreviewReloadPass(processors))
        QThread::msleep(ThrottleStepMs);
}

void LeavePreviewReloadPass() {
    // Must be called once for each successful entry, or the count drifts; TReloadPassGuard pairs
    // the two.
    ReloadPasses.fetch_sub(1);
}

int PreviewReloadPassesRunning() {
    return ReloadPasses.load();
}

void TExplorerThread::RefreshVisibleFirst(int start) {
    QStringList visible;
    if (SyncWindow([&visible](IExplorerListTarget& list, IExplorerStatusTarget&) {
            visible = list.GetVisibleItems();
        })) {
        // When the call did not run, the old order stays. Passing the loop's own index as `start`
        // keeps finished items in place, so reordering makes the loop neither skip an item nor
        // handle one twice.
        FVisibleItems = visible;
        VisibleFirst(*FFiles, FVisibleItems, start);
    }
}

void TExplorerThread::ThumbnailPass() {
    for (int i = 0; i < FFiles->Count(); ++i) {
        if (IsTerminated())
            break;
        if (i % VisibleRefreshStep == 0)
            RefreshVisibleFirst(i);
        // The reference is taken after the reordering, which may have put another item at this
        // index.
        TExplorerFileInfo& item = (*FFiles)[i];
        // FilePicture and EncryptedCheck take no arguments: these two fields tell them which item
        // to work on.
        FCurrentItemGUID = item.ItemGUID;
        FCurrentFile = item.FileName;
        if (item.FileType == EXPLORER_ITEM_IMAGE) {
            ImageInfoAndThumbnail(item.FileName, item.ItemGUID, item.FileSize);
        } else if (item.FileType == EXPLORER_ITEM_FILE) {
            if (item.Tag == 1)
                FilePicture();
            EncryptedCheck();
        } else if (FViewInfo.View == ExplorerViewThumbnails && item.FileType == EXPLORER_ITEM_FOLDER) {
            // A folder's four pictures need a thumbnail's cell: the Tile view keeps the folder's icon.
            item.Tag = 1;
            if (FViewInfo.ShowThumbnailsForFolders) {
                if (UsesPool())
                    ExplorerThreadPool().ExtractDirectoryPreview(this, item.FileName, item.ItemGUID);
                else
                    FolderPreview(item.FileName, item.ItemGUID);
            }
        }
        SetProgressPosition(i + 1);
    }
}

void TExplorerThread::ImageInfoAndThumbnail(const QString& fileName, const TGUID& itemGUID, qint64 fileSize) {
    const bool thumbnails = ExplorerViewShowsPictures(FViewInfo.View);
    // 1.
    FPendingBitmap = QImage();
    FPendingBigImage = false;
    // A fresh item for each file, so that no record data or thumbnail of the previous one is
    // carried over. ExtractImage copies it, which lets the next round replace it while a worker is
    // still busy.
    FMediaItem = std::make_unique<TMediaItem>();
    FMediaItem->FileName = fileName;
    FMediaItem->Name = QFileInfo(fileName).fileName();
    FMediaItem->FileSize = fileSize;
    FMediaItem->Include = true;
    FMediaItem->Encrypted = IsEncryptedFile(fileName);

    // 2. The record: read again for a one-file update, else the folder's row of this exact path.
    if (FUpdaterInfo->IsUpdater || FMode == ExplorerModeImageInfo) {
        if (FContext)
            FContext->MediaRepository()->ReadItemInfo(*FMediaItem, thumbnails);
    } else if (FFolderQuery && FFolderQuery->Active()) {
        // The lookup is by the exact path, so a name that differs only in case finds no row, and
        // the item goes on without a record.
        if (const auto row = FFolderRows.constFind(fileName); row != FFolderRows.cend()) {
            FFolderQuery->MoveTo(*row);
            FMediaItem->LoadFromDataSet(*FFolderQuery);
            // Set again after the load, so that the item keeps the path it was listed under
            // whatever the row holds.
            FMediaItem->FileName = fileName;
            if (thumbnails)
                FMediaItem->LoadThumbnail(*FFolderQuery);
            if (FMediaItem->Attr == AttrMissing || FMediaItem->Attr == AttrDeleted)
                GetUpdaterStorage().MarkFileFound(*FMediaItem);
        }
    }
    // 3.
    FMediaItem->InfoLoaded = true;
    // 4. The views without pictures still take the record: the Info tab shows and edits it. The Table
    // view also shows the dimensions: a picture outside the collection has them read from its header
    // (not decoded); the record's come with it.
    if (!thumbnails) {
        const bool table = FViewInfo.View == ExplorerViewSmallIcons && !FMediaItem->Encrypted;
        if (table && (FMediaItem->Width <= 0 || FMediaItem->Height <= 0)) {
            QImageReader reader(fileName);
            const QSize size = reader.size();
            // A header that cannot be read gives an invalid size. The dimensions then stay unset,
            // and an item without a record sends nothing to the window.
            if (size.isValid()) {
                FMediaItem->Width = size.width();
                FMediaItem->Height = size.height();
            }
        }
        if (FMediaItem->ID > 0 || (table && FMediaItem->Width > 0 && FMediaItem->Height > 0))
            SyncWindow([this, &itemGUID](IExplorerListTarget& list, IExplorerStatusTarget&) {
                list.SetInfoToItem(*FMediaItem, itemGUID, true);
            });
        return;
    }
    if (UsesPool())
        ExplorerThreadPool().ExtractImage(this, *FMediaItem, itemGUID, FMediaItem->Encrypted);
    else
        ImagePicture(*FMediaItem, FMediaItem->Encrypted, itemGUID);
}

// Runs in the listing thread or in a pool worker, and hands over the record and the picture in one
// call. An item with an ID uses its stored thumbnail and leaves bigImage false, so the preview
// pass can still load the large picture; an item without one is decoded from its file, and that
// result may count as the big image.
void TExplorerThread::ImagePicture(TMediaItem& item, bool encrypted, const TGUID& itemGUID) {
    // The Tile view's square is small: its pictures are made at that size, not scaled at every paint.
    const bool tile = FViewInfo.View == ExplorerViewTile;
    const int size = tile ? IconSizeForView(ExplorerViewTile) : FViewInfo.PictureSize;
    QImage picture;
    bool bigImage = false;
    std::shared_ptr<ILoadImageInfo> info;
    if (item.ID > 0) {
        // 1. A collection item shows its stored thumbnail.
        if (LoadImageFromPath(item, -1, QString(), ilfICCProfile | ilfEXIF | ilfPassword, info, 0, 0, this) &&
            info)
            info->UpdateImageGeoInfo(item);
        // A stored thumbnail of an encrypted item is used only once the image has been decrypted.
        // Otherwise the picture stays null, which leads to the file icon below.
        if (item.HasThumbnail() && !(item.Encrypted && !item.ImageDecrypted)) {
            AssignJpeg(picture, *item.Image);
            FreeJpegBitmap(*item.Image);
            if (info)
                info->TryUpdateICCProfile(picture);
        }
    } else {
        // 2. Any other is decoded from its file at the picture size.
        std::unique_ptr<TGraphic> graphic;
        if (LoadImageFromPath(item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info,
                              size, size, this) &&
            info)
            graphic = info->ExtractGraphic();
        const bool hasGraphic = graphic && !graphic->Empty();
        item.ImageDecrypted = encrypted && hasGraphic;
        bigImage = hasGraphic;
        if (info)
            info->UpdateImageInfo(item, false, true);
        if (hasGraphic) {
            // Taken before the next two steps, which may exchange the graphic for an embedded
            // preview and scale it; the item would otherwise record the size of the reduced
            // picture. The graphic came from `info`, so `info` is not null here.
            item.Width = graphic->Width();
            item.Height = graphic->Height();
            PreferEmbeddedPreview(graphic, info->GetExifData(), size);
            JPEGScale(*graphic, size, size);
            QImage drawn = GraphicTo24(*graphic, Theme().GetWindowColor());
            graphic.reset();
            picture = FitInto(drawn, size);
            info->TryUpdateICCProfile(picture);
        }
    }
    // 3.
    item.Image.reset();
    // Matters mainly for stored thumbnails, which are not made for the tile's size: with size 48,
    // one of 200x150 becomes 48x36. A decoded picture was already fitted above.
    if (tile && !picture.isNull() && (picture.width() > size || picture.height() > size))
        picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!item.Encrypted || item.ImageDecrypted)
        ApplyRotate(picture, item.Rotation);
    // 4. A single refresh never claims the big image.
    if (FMode == ExplorerModeImageInfo ||
        (FMode == ExplorerModePool && FRequesterMode == ExplorerModeImageInfo))
        bigImage = false;
    // 5. A picture locked with an unknown password shows its file icon: the list may still hold the
    // clear thumbnail from before it was encrypted.
    const bool locked = picture.isNull() && item.Encrypted && !item.ImageDecrypted;
    // Fetched before the synchronised call, so that the GUI thread does not wait for the icon
    // lookup.
    const QImage icon =
        locked ? AssociatedIcons()->GetIconByExt(item.FileName, false, false, FIconSize) : QImage();
    SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) {
        // The stop flag is tested again because the thread may have been stopped while this call
        // waited for the GUI thread. If there is no picture and the item is not locked, only the
        // information is passed on and the list keeps its present picture.
        if (IsTerminated())
            return;
        list.SetInfoToItem(item, itemGUID, true);
        if (!picture.isNull())
            list.ReplaceBitmap(picture, itemGUID, item.Include, bigImage);
        else if (locked)
            list.ReplaceIcon(icon, itemGUID, item.Include);
    });
}

void TExplorerThread::FilePicture() {
    const TGUID guid = FCurrentItemGUID;
    if (IsVideoFile(FCurrentFile)) {
        QImage thumbnail;
        // A video that yields no frame keeps the picture it has; it does not fall through to the
        // icon below.
        if (ExtractVideoThumbnail(FCurrentFile, FViewInfo.PictureSize, thumbnail) && !thumbnail.isNull())
            SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) {
                list.ReplaceBitmap(thumbnail, guid, true, false);
            });
        return;
    }
    const QImage icon = AssociatedIcons()->GetIconByExt(FCurrentFile, false, false, FIconSize);
    SyncWindow(
        [&](IExplorerListTarget& list, IExplorerStatusTarget&) { list.ReplaceIcon(icon, guid, true); });
}

void TExplorerThread::EncryptedCheck() {
    if (!IsEncryptableMediaFile(FCurrentFile))
        return;
    // The file is examined outside the synchronised call. The result is sent in both cases, so a
    // file that is no longer encrypted loses its mark.
    const bool encrypted = IsEncryptedFileEx(FCurrentFile);
    const TGUID guid = FCurrentItemGUID;
    SyncWindow(
        [&](IExplorerListTarget& list, IExplorerStatusTarget&) { list.SetItemEncrypted(guid, encrypted); });
}

// Loads large pictures for the list. With checkIDs, only images that have an ID are loaded and
// folders are left out; without it, FLoadInfo decides whether the window is asked what it still
// needs or each image is loaded regardless. The pass slot is held until the method returns, but
// work given to the pool may go on after that.
void TExplorerThread::PreviewReloadPass(bool checkIDs) {
    // 1.
    const TReloadPassGuard throttle(ProcessorCount());
    // 2.
    if (FLoadInfo || checkIDs) {
        std::unique_ptr<TExplorerFileInfos> copy;
        if (!SyncWindow(
                [&copy](IExplorerListTarget& list, IExplorerStatusTarget&) { copy = list.CopyItemList(); }))
            return;
        // Replaces the thread's list, so a reference to one of its items taken before this pass no
        // longer holds.
        FFiles = copy ? std::move(copy) : std::make_unique<TExplorerFileInfos>();
    }
    // 3.
    const bool reloadMode = FMode == ExplorerModeBigImages;
    if (reloadMode)
        SetStatusAndProgress(Translate(LoadingPreviewsText), FFiles->Count(), 0);
    // 4.
    for (int i = 0; i < FFiles->Count(); ++i) {
        if (IsTerminated())
            break;
        if (reloadMode)
            SetProgressPosition(i);
        if (i % VisibleRefreshStep == 0)
            RefreshVisibleFirst(i);
        TExplorerFileInfo& item = (*FFiles)[i];
        if (item.FileType == EXPLORER_ITEM_IMAGE) {
            // 5.
            bool needed = true;
            // Asked item by item, since the copied list ages during the pass: an item may have
            // received its big image or left the window meanwhile.
            if (FLoadInfo) {
                const TGUID guid = item.ItemGUID;
                SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) {
                    needed = list.NeedsBigImage(guid);
                });
                if (IsTerminated())
                    break;
            }
            // Overrides the window's answer: an image with ID 12 is loaded again even if it has a
            // big image, and one with ID 0 is skipped even if it has none.
            if (checkIDs)
                needed = item.ID > 0;
            if (!needed)
                continue;
            if (UsesPool())
                ExplorerThreadPool().ExtractBigImage(this, item.FileName, item.ItemGUID, item.Rotation,
                                                     item.ID);
            else
                ImagePreview(item.FileName, item.ID, item.ItemGUID, item.Rotation);
        } else if (item.FileType == EXPLORER_ITEM_FOLDER && !checkIDs) {
            // 6.
            bool needed = false;
            const TGUID guid = item.ItemGUID;
            // The window is asked even when FLoadInfo is off and the answer is not used, because a
            // call that does not run ends the pass.
            if (!SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) {
                    needed = list.NeedsBigImage(guid);
                }))
                break;
            FCurrentFile = item.FileName;
            if (!FLoadInfo)
                needed = true;
            if (!needed || !FViewInfo.ShowThumbnailsForFolders)
                continue;
            if (UsesPool())
                ExplorerThreadPool().ExtractDirectoryPreview(this, item.FileName, item.ItemGUID);
            else
                FolderPreview(item.FileName, item.ItemGUID);
        }
    }
    // 7.
    if (reloadMode) {
        // Also reached when the loop ended early. If the window has moved on, the call does not
        // run and the progress of its new listing is left alone.
        SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
            status.FinishLoading();
            status.HideProgress();
        });
        SetStatusText(QString());
    }
}

void TExplorerThread::ImagePreview(const QString& fileName, qint32 id, const TGUID& itemGUID, int rotation) {
    // 1.
    const QString file = ProcessPath(fileName);
    FCurrentItemGUID = itemGUID;
    FCurrentFile = file;
    if (!QFileInfo::exists(file))
        return;
    // 2.
    const int size = FViewInfo.PictureSize;
    TMediaItem item;
    item.FileName = file;
    item.ID = id;
    item.Rotation = rotation;
    std::shared_ptr<ILoadImageInfo> info;
    // When the file gives no graphic, the method ends without a call and the item keeps the
    // picture it has.
    if (!LoadImageFromPath(item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info,
                           size, size, this) ||
        !info)
        return;
    std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
    if (!graphic || graphic->Empty())
        return;
    // 3. A graphic of one pixel's side gives no preview.
    PreferEmbeddedPreview(graphic, info->GetExifData(), size);
    JPEGScale(*graphic, size, size);
    if (graphic->Width() <= 1 || graphic->Height() <= 1)
        return;
    QImage drawn = GraphicTo24(*graphic, Theme().GetListColor());
    graphic.reset();
    QImage picture = FitInto(drawn, size);
    info->TryUpdateICCProfile(picture);
    // A collection image follows the rotation the caller passed from its record; one with ID 0 has
    // no record, so the rotation read from the file applies.
    ApplyRotate(picture, id > 0 ? rotation : info->GetRotation());
    // 4.
    const bool bigImage = FLoadInfo;
    SyncWindow([&](IExplorerListTarget& list, IExplorerStatusTarget&) {
        list.ReplaceBitmap(picture, itemGUID, true, bigImage);
    });
}

void TExplorerThread::RefreshImageInfo() {
    const QString fileName = FFolder;
    const TGUID noticeGUID = FUpdaterInfo->ItemGUID();
    // 1.
    if (FUpdaterInfo->UpdateDB && FUpdaterInfo->ID() > 0 && FContext)
        UpdateImageRecord(FContext, nullptr, fileName, FUpdaterInfo->ID());
    // 2.–3. The one item, from its row when the collection has it.
    FFiles = std::make_unique<TExplorerFileInfos>();
    TExplorerFileInfoFields fields;
    fields.FileName = fileName;
    fields.FileType = EXPLORER_ITEM_IMAGE;
    fields.ItemGUID = noticeGUID;
    fields.Include = true;
    fields.FileSize = QFileInfo(fileName).size();
    fields.Encrypted = IsEncryptedFile(fileName);
    // The reference is good until the preview pass, which may replace FFiles; the steps after that
    // use `fileName` instead.
    TExplorerFileInfo& item = NewExplorerFileInfo(*FFiles, fields);
    if (FContext) {
        TMediaItem record;
        record.FileName = fileName;
        try {
            if (FContext->MediaRepository()->ReadItemInfo(record, false)) {
                item.Assign(record);
                // Assign brings in the record's own values. Path, type and GUID are set back,
                // because the window knows the item by the notice's GUID.
                item.FileName = fileName;
                item.FileType = EXPLORER_ITEM_IMAGE;
                item.ItemGUID = noticeGUID;
            }
        } catch (const std::exception& error) {
            // A failed read is only logged: the item keeps the fields taken from the file and the
            // refresh goes on.
            EventLogException(error);
        }
    }
    // 4.
    if (FViewInfo.ShowThumbnailsForImages)
        ImageInfoAndThumbnail(item.FileName, item.ItemGUID, item.FileSize);
    // 5.
    SyncWindow([&fileName](IExplorerListTarget& list, IExplorerStatusTarget&) {
        // Done whether or not thumbnails are shown, so that the file does not stay in the waiting
        // list when there was no picture to make.
        list.RemovePendingRefresh(fileName);
    });
    // 6.
    if (FViewInfo.ShowThumbnailsForImages && !FUpdaterInfo->SkipPreviewReload)
        PreviewReloadPass(false);
    // 7.
    if (FMediaItem->ID > 0 && FUpdaterInfo->ProcHelpAfterUpdate) {
        const auto help = FUpdaterInfo->ProcHelpAfterUpdate;
        SyncWindow([&help](IExplorerListTarget&, IExplorerStatusTarget&) { help(nullptr); });
    }
}

void TExplorerThread::RefreshFilePicture() {
    // Sets up the two fields the helpers read, as the thumbnail pass does for a listed item.
    FCurrentFile = FFolder;
    FCurrentItemGUID = FUpdaterInfo->ItemGUID();
    FilePicture();
    EncryptedCheck();
}

void TExplorerThread::RefreshFolder() {
    // A list of one, built from the notice. The preview is made in this thread and not passed to
    // the pool.
    FFiles = std::make_unique<TExplorerFileInfos>();
    TExplorerFileInfoFields fields;
    fields.FileName = FFolder;
    fields.FileType = EXPLORER_ITEM_FOLDER;
    fields.ItemGUID = FUpdaterInfo->ItemGUID();
    fields.Include = true;
    TExplorerFileInfo& item = NewExplorerFileInfo(*FFiles, fields);
    FCurrentItemGUID = item.ItemGUID;
    FCurrentFile = item.FileName;
    if (FViewInfo.ShowThumbnailsForFolders)
        FolderPreview(item.FileName, item.ItemGUID);
}

void TExplorerThread::ReloadBigImages() {
    // Starts empty: with FLoadInfo set, the pass fills the list with a copy of the window's items.
    FFiles = std::make_unique<TExplorerFileInfos>();
    PreviewReloadPass(false);
}
