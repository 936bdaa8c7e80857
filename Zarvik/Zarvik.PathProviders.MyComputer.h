#pragma once
// The root of all places (the empty path) and its drives, the mounted volumes. The home item lists the
// user's home folder, a drive per mounted volume, then its sub-providers' places ("Network" first).
// Any thread; naming a drive and listing the home item read the file system and block briefly.

#include "Zarvik.PathProviders.h"

namespace Zarvik {

// Named "My Computer", then by the display-name hook; its icon comes from the image hook.
class THomeItem : public TPathItem {
public:
    THomeItem();
    THomeItem(const QString& path, int options, int imageSize);

    TPathItem* GetParent() override { return nullptr; }
    bool GetCanHaveChildren() const override { return true; }
    bool LoadImage(int options, int imageSize) override;

protected:
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;
};

// A mounted volume; its path is the mount point. Named by the mount point with PATH_LOAD_FAST, else by
// the volume's label when it can be listed, else by the type name of the place, each followed by the
// mount point in parentheses (the mount point alone when it is its own label).
class TDriveItem : public TPathItem {
public:
    TDriveItem() = default;
    TDriveItem(const QString& path, int options, int imageSize);
    // A drive whose name is known already (a network share's): the volume is not asked for it.
    TDriveItem(const QString& path, const QString& displayName, int options, int imageSize);

    bool GetCanHaveChildren() const override { return true; }
    // The desktop's icon of the folder; false when there is none.
    bool LoadImage(int options, int imageSize) override;

protected:
    std::unique_ptr<TPathItem> InternalGetParent() const override;
    std::unique_ptr<TPathItem> InternalCreateNewInstance() const override;

private:
    void Finish(int options);
};

// Any item: the home folder and the drives, each with the packet test, then one final call.
class TMyComputerProvider : public TPathProvider {
public:
    bool InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list, int options,
                               int imageSize, int packetSize, const TLoadListCallBack& callBack) override;
    bool Supports(const QString& path) override { return path.isEmpty(); }
    bool SupportsItem(TPathItem* item) override;
    bool SupportsFeature(const QString& feature) override { return feature == PATH_FEATURE_CHILD_LIST; }
    std::unique_ptr<TPathItem> CreateFromPath(const QString& path) override;
};

// A place of a search or a query behind a real folder: "::" before its "://". ":" is legal in names, so
// the marker is the last "::" before the first "://".
bool IsVirtualPath(const QString& path);
// The text before that marker; any other path unchanged.
QString GetRealPath(const QString& path);

} // namespace Zarvik
