#include "UnitSlideShowUpdateInfoThread.h"

#include "uExifData.h"
#include "uExifUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uThreadForm.h"
#include "uViewerTypes.h"

#include <cmath>

namespace {

// The record fill leaves the date to the collection's adding; a file outside it shows its own.
void ReadExifDate(TMediaItem& item) {
    TExifData exif;
    if (!LoadExifFromFile(exif, item.FileName, false))
        return;
    const TDateTime dateTime = GetExifDateTime(exif);
    if (dateTime <= 0)
        return;
    item.Date = std::floor(dateTime);
    item.Time = dateTime - item.Date;
    item.IsDate = true;
    item.IsTime = true;
}

} // namespace

TSlideShowUpdateInfoThread::TSlideShowUpdateInfoThread(TThreadForm* viewer, IViewerLoadTarget* target,
                                                       const QString& fileName,
                                                       std::shared_ptr<IDBContext> context,
                                                       const TGUID& state)
    : TThreadEx(viewer, state), FContext(std::move(context)), FFileName(fileName), FTarget(target) {}

void TSlideShowUpdateInfoThread::Start(TThreadForm* viewer, IViewerLoadTarget* target,
                                       const QString& fileName, std::shared_ptr<IDBContext> context,
                                       const TGUID& state) {
    StartFreeOnTerminate(CreateSuspendedThread<TSlideShowUpdateInfoThread>(viewer, target, fileName,
                                                                           std::move(context), state));
}

void TSlideShowUpdateInfoThread::Execute() {
    // By exact path: a name pattern would let "_" in one name match another file's record.
    auto record = TMediaItem::CreateFromFile(FFileName);
    bool found = false;
    try {
        found = FContext && FContext->MediaRepository()->ReadItemInfo(*record, false);
    } catch (const std::exception& e) {
        // Read as if there were no record: the file's own information follows.
        EventLogException(e);
    }
    if (found) {
        SynchronizeEx([this, &record] { FTarget->UpdateInfoFromRecord(FFileName, *record); });
        return;
    }
    auto item = TMediaItem::CreateFromFile(FFileName);
    if (UpdateImageRecordFromExif(*item, true, false))
        ReadExifDate(*item);
    SynchronizeEx([this, &item] { FTarget->SetItemInfo(*item); });
}
