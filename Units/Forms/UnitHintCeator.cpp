/*
 * Turns a hover request into an open preview window. The manager renews the request GUID and
 * starts a worker thread that owns the media item, loads its picture or uses the stored one,
 * prepares it and hands it to a TImHint created on the GUI thread. Between the steps the worker
 * asks the requester's check and gives up at the first no. The windows enter and leave the
 * manager's list themselves; FLock guards the GUID but not that list, which therefore has to stay
 * on the GUI thread.
 */
#include "UnitHintCeator.h"

#include "uAnimatedJPEG.h"
#include "uBitmap.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uCryptFileFormat.h"
#include "uDevicePaths.h"
#include "uFileUtils.h"
#include "uImageLoading.h"
#include "uJpegUtils.h"
#include "uPictureConversion.h"
#include "uSessionPasswords.h"

#include <algorithm>

void THintManager::NewRequestGUID() {
    std::lock_guard guard(FLock);
    FRequestGUID = GetGUID();
}

void THintManager::CreateHintWindow(TDBForm* owner, std::unique_ptr<TMediaItem> item,
                                    THintCheckFunction check, const QPoint& screenPoint) {
    if (!item)
        return;
    // Held over both the renewal and the read of FRequestGUID below, so the thread gets the GUID
    // made for it.
    std::lock_guard guard(FLock);
    // The renewal takes the lock again; the lock allows it.
    NewRequestGUID();
    StartFreeOnTerminate(CreateSuspendedThread<THintCeator>(owner, std::move(item), std::move(check),
                                                            screenPoint, FRequestGUID));
}

void THintManager::CloseHints() {
    // Closing unregisters, so walk a copy.
    const std::vector<TImHint*> hints = Hints();
    // A visible window only starts its fade here and stays listed until that ends. Release deletes
    // through deleteLater, so the raw pointers in the copy outlast the loop.
    for (auto it = hints.rbegin(); it != hints.rend(); ++it)
        (*it)->close();
}

TImHint* THintManager::HintAtPoint(const QPoint& screenPoint) const {
    for (TImHint* hint : Hints())
        if (QRect(hint->pos(), hint->size()).contains(screenPoint))
            return hint;
    return nullptr;
}

void THintManager::RegisterHint(TImHint* hint) {
    // A second entry for the same window would make Hints() return it twice.
    if (hint && std::find(FHints.begin(), FHints.end(), hint) == FHints.end())
        FHints.emplace_back(hint);
}

void THintManager::UnregisterHint(TImHint* hint) {
    // Entries whose window has died go along with the hint. A repeated call finds nothing to
    // remove, which closeEvent, Release and the destructor rely on.
    std::erase_if(FHints,
                  [hint](const QPointer<TImHint>& listed) { return listed.isNull() || listed == hint; });
}

std::vector<TImHint*> THintManager::Hints() const {
    std::vector<TImHint*> hints;
    for (const QPointer<TImHint>& hint : FHints)
        if (!hint.isNull())
            hints.push_back(hint.data());
    return hints;
}

TGUID THintManager::RequestGUID() const {
    std::lock_guard guard(FLock);
    return FRequestGUID;
}

THintManager& HintManager() {
    static THintManager manager;
    return manager;
}

THintCeator::THintCeator(TDBForm* owner, std::unique_ptr<TMediaItem> item, THintCheckFunction check,
                         const QPoint& screenPoint, const TGUID& requestGUID)
    : TDBThread(owner), FOwner(owner), FItem(std::move(item)), FCheck(std::move(check)), FPoint(screenPoint),
      FRequestGUID(requestGUID) {}

// The lambda fills a local by reference, so the call has to finish before this returns. An empty
// check counts as yes; a call that did not run counts as no.
bool THintCeator::CheckThat() {
    bool wanted = false;
    const bool ran = SynchronizeEx([this, &wanted] { wanted = !FCheck || FCheck(*FItem); });
    return ran && wanted;
}

void THintCeator::Execute() {
    TMediaItem& item = *FItem;
    // Device paths skip both the file test and the encryption test.
    const bool onDevice = IsDevicePath(item.FileName);
    if (!onDevice && !item.FileExists())
        return;

    QString password;
    if (!onDevice && IsEncryptedFile(item.FileName)) {
        password = SessionPasswords().FindForFile(item.FileName);
        // No preview of an encrypted file without a known password, and no question to the user.
        if (password.isEmpty())
            return;
    }
    if (!CheckThat())
        return;

    // For a stored image info and graphic stay null, so the later steps must test stored or info
    // before using them.
    const bool stored = item.IsInMemoryImage();
    std::shared_ptr<ILoadImageInfo> info;
    std::unique_ptr<TGraphic> graphic;
    if (!stored) {
        if (!LoadImageFromPath(item, -1, password, ilfGraphic | ilfICCProfile | ilfEXIF, info, PreviewSize,
                               PreviewSize, this) ||
            !info)
            return;
        graphic = info->ExtractGraphic();
        if (!graphic)
            return;
    } else if (!item.HasThumbnail()) {
        return;
    }

    if (!CheckThat())
        return;
    if (item.FileSize == 0)
        item.FileSize = GetFileSizeByName(item.FileName);

    if (!CheckThat())
        return;
    // Read before the steps below shrink the picture, because the window prints these numbers as
    // the image size.
    FWidth = stored ? item.Image->Width() : graphic->Width();
    FHeight = stored ? item.Image->Height() : graphic->Height();

    if (!stored && IsAnimatedGraphic(graphic.get())) {
        if (auto* stereo = dynamic_cast<TAnimatedJPEG*>(graphic.get()))
            stereo->ShrinkForHint();
        // An animation goes out unrotated; the window turns each frame itself.
        OpenWindow(std::move(graphic));
        return;
    }

    QImage bitmap;
    if (stored) {
        AssignGraphic(bitmap, *item.Image);
    } else {
        JPEGScale(*graphic, PreviewSize, PreviewSize);
        AssignGraphic(bitmap, *graphic);
    }
    if (!CheckThat())
        return;
    // The bitmap holds the pixels now, so the source is freed before the resize allocates another
    // image.
    graphic.reset();

    if (!stored) {
        int width = bitmap.width();
        int height = bitmap.height();
        ProportionalSize(PreviewSize, PreviewSize, width, height);
        if (width != bitmap.width() || height != bitmap.height()) {
            QImage resized(width, height, bitmap.format());
            DoResize(width, height, bitmap, resized);
            bitmap = std::move(resized);
        }
    }
    if (!CheckThat())
        return;
    // Rotating after the resize handles fewer pixels. The window must not turn a still again.
    ApplyRotate(bitmap, item.Rotation);
    if (!CheckThat())
        return;
    if (info)
        info->TryUpdateICCProfile(bitmap);
    if (!CheckThat())
        return;
    OpenWindow(std::make_unique<TBitmap>(std::move(bitmap)));
}

void THintCeator::OpenWindow(std::unique_ptr<TGraphic> picture) {
    // The window takes the picture when it runs; otherwise it dies here with the thread's copy.
    SynchronizeEx([&] {
        // The owner may have been destroyed while the picture was loading.
        if (FOwner.isNull())
            return;
        TImHint* hint = CreateForm<TImHint>();
        // Height comes before width here, as TImHint::Execute expects.
        hint->Execute(FOwner.data(), std::move(picture), FCheck, FPoint, FItem->Copy(), FHeight, FWidth);
    });
}
