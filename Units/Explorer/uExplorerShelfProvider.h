#pragma once
// The photo shelf as the place "Shelf" below the home item, shown while the shelf is not empty; the
// explorer thread lists the shelf's files. Any thread.

#include "uExplorerPathProvider.h"

inline const QString ShelfPlace = QStringLiteral("Shelf");

// It has no sub-places (no expand button); the explorer thread lists its files.
class TShelfItem : public TCollectionPlaceRootItem {
public:
    TShelfItem() = default;
    TShelfItem(const QString& path, int options, int imageSize);

protected:
    QString IconName() const override { return QStringLiteral("SHELF"); }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TShelfProvider : public TExplorerPathProvider {
public:
    QString GetTranslateID() const override { return QStringLiteral("PhotoShelf"); }
    bool Supports(const QString& path) override;
    bool SupportsItem(Zarvik::TPathItem* item) override;
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override;
    // The home item gets "Shelf" while the shelf holds a path; then the final call. Nothing (no final
    // call) with PATH_LOAD_ONLY_FILE_SYSTEM. Always true.
    bool InternalFillChildList(QObject* sender, Zarvik::TPathItem* item, Zarvik::TPathItemCollection& list,
                               int options, int imageSize, int packetSize,
                               const Zarvik::TLoadListCallBack& callBack) override;
};
