#pragma once
// The scan of an import source (a device, a drive or a folder): breadth first, in packets of 10, every
// importable file with its size and import date goes to the window in batches, then the report that
// the scan ended. Bound to the window's state: once the window moves on, nothing more is delivered and
// the scan ends. A folder is entered once and never through a link. Frees itself.

#include "uImportScanTarget.h"

namespace Zarvik {
class TPathItem;
}

class TImportScanThread : public TThreadEx {
public:
    // Starts scanning a copy of the source; `onlyImages` leaves out files that are no supported picture.
    static TImportScanThread* Start(IImportScanTarget* target, bool onlyImages,
                                    const Zarvik::TPathItem& source);
    TImportScanThread(IImportScanTarget* target, bool onlyImages, const Zarvik::TPathItem& source);
    ~TImportScanThread() override;
    QString GetThreadID() const override { return QStringLiteral("ImportPictures"); }

protected:
    void Execute() override;

private:
    IImportScanTarget* FTarget;
    bool FOnlyImages;
    std::unique_ptr<Zarvik::TPathItem> FSource;
};
