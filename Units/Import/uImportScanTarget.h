#pragma once
// What the import window offers the scan and preview threads: a window bound to a state (the source it
// scans) and a sub-state (the pictures it shows). Threads call it only through their synchronised calls,
// which run on the GUI thread while the window lives and still shows the thread's state.

#include "uDateTime.h"
#include "uThreadEx.h"

#include <QImage>

#include <memory>
#include <vector>

namespace Zarvik {
class TPathItem;
}

// One importable file found by a scan.
struct TScanItem {
    // The listing's item; the window copies it when it keeps it.
    Zarvik::TPathItem* Item = nullptr;
    TDateTime Date = 0;
    qint64 Size = 0;
};

class IImportScanTarget : public IThreadStateOwner {
public:
    // The state of the pictures shown now, which a preview is bound to.
    virtual TGUID GetSubStateID() = 0;
    virtual void ShowLoadingSign() = 0;
    // A batch of files; each goes into its series.
    virtual void AddScanItems(const std::vector<TScanItem>& items) = 0;
    // The scan ended; `terminated` when it was told to stop.
    virtual void ScanFinished(bool terminated) = 0;
    // Pictures with their type icons, in order; the window takes the items.
    virtual void AddPreviewItems(std::vector<std::unique_ptr<Zarvik::TPathItem>>& items,
                                 const std::vector<QImage>& icons) = 0;
    // The thumbnail of the picture of the path replaces its icon.
    virtual void ReplacePreview(const QString& path, const QImage& thumbnail) = 0;
};
