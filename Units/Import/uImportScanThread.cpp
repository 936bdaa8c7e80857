#include "uImportScanThread.h"

#include "Zarvik.PathProviders.FileSystem.h"
#include "uDevicePaths.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uImportPicturesUtils.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uPlatformFileOperations.h"

#include <QElapsedTimer>
#include <QSet>

using Zarvik::TPathItem;

namespace {

// Packets stay small so that the series grow while a slow device is still being read.
constexpr int ScanPacketSize = 10;
// A fast source fills many packets in the time the window takes one batch: what was found goes over
// together, at most this often, so that the scan does not wait on the window for every packet.
constexpr qint64 BatchIntervalMs = 40;
constexpr size_t MaxBatchSize = 1000;

// A folder's identity: the device path, or the entry on its file system (so two paths of one folder
// count once); empty for a link, which is never entered.
QString FolderKey(const TPathItem& folder) {
    const QString path = folder.GetPath();
    if (IsDevicePath(path))
        return QStringLiteral("device:") + path;
    const TPlatformEntry entry = PlatformEntryInfo(path);
    if (entry.Kind != TPlatformEntryKind::Directory)
        return QString();
    return QStringLiteral("%1:%2").arg(entry.Device).arg(entry.Inode);
}

} // namespace

TImportScanThread* TImportScanThread::Start(IImportScanTarget* target, bool onlyImages,
                                            const TPathItem& source) {
    return StartFreeOnTerminate(CreateSuspendedThread<TImportScanThread>(target, onlyImages, source));
}

TImportScanThread::TImportScanThread(IImportScanTarget* target, bool onlyImages, const TPathItem& source)
    : TThreadEx(target, target->GetStateID()), FTarget(target), FOnlyImages(onlyImages),
      FSource(source.Copy()) {}

TImportScanThread::~TImportScanThread() = default;

void TImportScanThread::Execute() {
    try {
        SynchronizeEx([this] { FTarget->ShowLoadingSign(); });
        QSet<QString> seen;
        // Found and not yet delivered: the items are owned here until their batch has gone.
        std::vector<std::unique_ptr<TPathItem>> pendingItems;
        std::vector<TScanItem> batch;
        QElapsedTimer sinceDelivery;
        auto deliver = [&] {
            if (!batch.empty())
                SynchronizeEx([&] { FTarget->AddScanItems(batch); });
            batch.clear();
            pendingItems.clear();
            sinceDelivery.start();
        };
        std::vector<std::unique_ptr<TPathItem>> waiting;
        waiting.push_back(FSource->Copy());
        while (!waiting.empty() && !IsTerminated()) {
            std::vector<std::unique_ptr<TPathItem>> level = std::move(waiting);
            waiting.clear();
            for (auto& folder : level) {
                if (IsTerminated())
                    break;
                const QString key = FolderKey(*folder);
                if (key.isEmpty() || seen.contains(key))
                    continue;
                seen.insert(key);
                Zarvik::TPathProvider* provider = Zarvik::PathProviderManager().FindForItem(folder.get());
                if (!provider)
                    continue;
                Zarvik::TPathItemCollection list;
                provider->FillChildList(
                    this, folder.get(), list, Zarvik::PATH_LOAD_NO_IMAGE, 0, ScanPacketSize,
                    [&](QObject*, TPathItem*, Zarvik::TPathItemCollection& packet, bool& breakLoop) {
                        for (auto& owned : packet.TakeAll()) {
                            TPathItem* item = owned.get();
                            if (item->GetCanHaveChildren()) {
                                waiting.push_back(std::move(owned));
                                continue;
                            }
                            TScanItem found{item, 0, 0};
                            if (!FOnlyImages || IsGraphicFile(item->GetPath())) {
                                found.Date = GetImportItemDate(item);
                                if (dynamic_cast<TPortableFSItem*>(item) ||
                                    dynamic_cast<Zarvik::TFileItem*>(item))
                                    found.Size = item->GetFileSize();
                            }
                            if (found.Size > 0) {
                                batch.push_back(found);
                                pendingItems.push_back(std::move(owned));
                            }
                        }
                        if (!sinceDelivery.isValid() || sinceDelivery.elapsed() >= BatchIntervalMs ||
                            batch.size() >= MaxBatchSize)
                            deliver();
                        breakLoop = IsTerminated();
                    });
                list.FreeItems();
            }
        }
        if (!IsTerminated())
            deliver();
        const bool terminated = IsTerminated();
        SynchronizeEx([&] { FTarget->ScanFinished(terminated); });
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}
