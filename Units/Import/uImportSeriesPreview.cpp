/*
 * Fills the preview list for a series from a background thread in two passes: cheap file type
 * icons for the items first, then real thumbnails that replace the icons one at a time. Results
 * reach the target only through SynchronizeEx, and termination is checked between items in both
 * passes.
 */
#include "uImportSeriesPreview.h"

#include "Zarvik.Utils.SystemImageLists.h"
#include "uAssociatedIcons.h"
#include "uBitmapUtils.h"
#include "uDevicePaths.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uIconUtils.h"
#include "uImageLoading.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPathUtils.h"
#include "uVideoThumbnails.h"

using Zarvik::TPathItem;

namespace {

// The first icon goes alone so the list shows something at once, then by tens.
constexpr int IconBatch = 10;

} // namespace

// Created suspended, so Execute cannot start before the object is fully built. The thread frees
// itself when it ends, so the caller must not count on the returned pointer staying valid.
TImportSeriesPreview* TImportSeriesPreview::Start(IImportScanTarget* target, int size,
                                                  std::vector<std::unique_ptr<TPathItem>> items) {
    return StartFreeOnTerminate(CreateSuspendedThread<TImportSeriesPreview>(target, size, std::move(items)));
}

TImportSeriesPreview::TImportSeriesPreview(IImportScanTarget* target, int size,
                                           std::vector<std::unique_ptr<TPathItem>> items)
    : TThreadEx(target, target->GetSubStateID()), FTarget(target), FSize(size), FItems(std::move(items)) {}

TImportSeriesPreview::~TImportSeriesPreview() = default;

void TImportSeriesPreview::Execute() {
    try {
        std::vector<std::unique_ptr<TPathItem>> waiting;
        std::vector<QImage> icons;
        // Relies on SynchronizeEx returning only after the call has run, because both vectors are
        // captured by reference and cleared right after it.
        auto deliver = [&] {
            if (!waiting.empty())
                SynchronizeEx([&] { FTarget->AddPreviewItems(waiting, icons); });
            waiting.clear();
            icons.clear();
        };
        const int iconSize = SnapIconSize(FSize);
        for (size_t i = 0; i < FItems.size() && !IsTerminated(); ++i) {
            icons.push_back(GetFileTypeIcon(GetExt(FItems[i]->GetPath()).toLower(), iconSize));
            // A copy, since the second pass still needs the original.
            waiting.push_back(FItems[i]->Copy());
            // With 25 items the batches are 1 (index 0), 10 (up to index 10) and 10 (up to index
            // 20); the last 4 go out with the call after the loop.
            if (i % IconBatch == 0)
                deliver();
        }
        deliver();
        for (const auto& item : FItems) {
            if (IsTerminated())
                break;
            const QImage thumbnail = Thumbnail(*item);
            // Without a thumbnail the item keeps its type icon.
            if (!thumbnail.isNull()) {
                const QString path = item->GetPath();
                SynchronizeEx([&] { FTarget->ReplacePreview(path, thumbnail); });
            }
        }
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

QImage TImportSeriesPreview::Thumbnail(TPathItem& item) {
    QImage bitmap;
    const QString path = item.GetPath();
    if (IsDevicePath(path)) {
        // The device's own preview only: the explorer's preview of an object falls back to the type
        // icon, which must not replace the icon already shown as if it were the picture.
        auto* deviceFile = dynamic_cast<TPortableFSItem*>(&item);
        const auto deviceItem = deviceFile ? deviceFile->GetItem() : nullptr;
        if (!deviceItem || !deviceItem->ExtractPreview(bitmap) || bitmap.isNull())
            return QImage();
        KeepProportions(bitmap, FSize, FSize);
        // The frame is added after the scaling, so it is not shrunk along with the picture.
        if (IsVideoFile(path))
            AddFilmStripFrame(bitmap);
        return bitmap;
    }
    const auto media = TMediaItem::CreateFromFile(path);
    std::shared_ptr<ILoadImageInfo> info;
    if (!LoadImageFromPath(*media, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info,
                           FSize, FSize, this) ||
        !info)
        return QImage();
    return info->GenerateBitmap(*media, FSize, FSize, TPixelFormat::pf32bit, TColor(0),
                                GenerateBitmapFreeGraphic | GenerateBitmapRotate);
}
