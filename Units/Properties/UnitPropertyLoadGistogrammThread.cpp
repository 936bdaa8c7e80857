/*
 * Counts a picture's histogram on a worker thread and delivers it to the properties window that
 * asked. Count loads the file at a reduced size and fills FData, and Execute then requests the
 * drawing. The owner pointer and the state GUID go with both deliveries, so a result for an
 * outdated request is dropped.
 */
#include "UnitPropertyLoadGistogrammThread.h"

#include "PropertyForm.h"
#include "UnitPropertyLoadImageThread.h"
#include "uImageLoading.h"
#include "uLogger.h"

TPropertyLoadGistogrammThread::TPropertyLoadGistogrammThread(
    const TPropertyLoadGistogrammThreadOptions& options)
    : TDBThread(options.Owner.data()), FOptions(options) {}

void TPropertyLoadGistogrammThread::Count() {
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(FOptions.FileName);
    std::shared_ptr<ILoadImageInfo> info;
    TImageLoadFlags flags = ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword | ilfAskUserPassword;
    // The loader lets the password store replace a given password even when it knows none; the
    // window's own password opened this file already, so it must not be asked for again.
    if (!FOptions.Password.isEmpty())
        flags &= TImageLoadFlags(~ilfPassword);
    if (!LoadImageFromPath(*item, -1, FOptions.Password, flags, info, CountingSize, CountingSize, this) ||
        !info)
        return;
    QImage bitmap = info->GenerateBitmap(*item, CountingSize, CountingSize, TPixelFormat::pf24bit, clNone,
                                         GenerateBitmapFreeGraphic | GenerateBitmapColorManage);
    if (bitmap.isNull())
        return;
    FillHistogramData(bitmap, FData);
    const QPointer<TPropertiesForm> owner = FOptions.Owner;
    const TGUID state = FOptions.StateGUID;
    const THistogramData data = FData;
    SynchronizeEx([&] {
        // Checked inside the synchronized call, because the window may have closed or moved to
        // another picture while the counting ran.
        if (IsCurrentPropertyRequest(owner, state))
            owner->SetHistogram(data);
    });
}

void TPropertyLoadGistogrammThread::Execute() {
    try {
        Count();
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    // Reached after success, an early return or a logged exception alike, so the window is asked
    // to draw even when no new data was set.
    const QPointer<TPropertiesForm> owner = FOptions.Owner;
    const TGUID state = FOptions.StateGUID;
    SynchronizeEx([&] {
        if (IsCurrentPropertyRequest(owner, state))
            owner->DrawHistogram(this);
    });
}
