#pragma once
// The pictures of a series for the import window: first every item with the icon of its file type (the
// first alone, then by tens), then thumbnails of at most size x size one by one. Bound to the window's
// sub-state: a newer request stops it. Frees itself.

#include "uImportScanTarget.h"

namespace Zarvik {
class TPathItem;
}

class TImportSeriesPreview : public TThreadEx {
public:
    static TImportSeriesPreview* Start(IImportScanTarget* target, int size,
                                       std::vector<std::unique_ptr<Zarvik::TPathItem>> items);
    TImportSeriesPreview(IImportScanTarget* target, int size,
                         std::vector<std::unique_ptr<Zarvik::TPathItem>> items);
    ~TImportSeriesPreview() override;
    QString GetThreadID() const override { return QStringLiteral("ImportPictures"); }

protected:
    void Execute() override;

private:
    QImage Thumbnail(Zarvik::TPathItem& item);

    IImportScanTarget* FTarget;
    int FSize;
    std::vector<std::unique_ptr<Zarvik::TPathItem>> FItems;
};
