#pragma once
// The collection by its own structure: "Collection" below the home item, with "Collection\Browse" (the
// folders of the files the collection holds, with their record counts), "Collection\Missed" and
// "Collection\Duplicates" (their records are listed by the explorer thread). A folder is
// "Collection\Browse\" + the folder as the collection stores its files: "/home/anna", a portable
// relative name, a disc "::label::". Any thread.

#include "uExplorerPathProvider.h"

inline const QString CollectionPlace = QStringLiteral("Collection");
inline const QString CollectionBrowsePlace = QStringLiteral("Collection\\Browse");
inline const QString CollectionBrowsePrefix = QStringLiteral("Collection\\Browse\\");
inline const QString CollectionMissedPlace = QStringLiteral("Collection\\Missed");
inline const QString CollectionDuplicatesPlace = QStringLiteral("Collection\\Duplicates");

class TCollectionItem : public TCollectionPlaceRootItem {
public:
    TCollectionItem();
    TCollectionItem(const QString& path, int options, int imageSize);

protected:
    QString IconName() const override { return QStringLiteral("COLLECTION"); }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

// "Collection\Browse" (the tree's root) or one folder below it.
class TCollectionFolder : public Zarvik::TPathItem {
public:
    TCollectionFolder() = default;
    TCollectionFolder(const QString& path, int options, int imageSize);

    // "name (count)" once a count is set.
    QString GetDisplayName() const override;
    void Assign(const Zarvik::TPathItem& other) override;
    bool LoadImage(int options, int imageSize) override;
    bool GetCanHaveChildren() const override { return true; }

    // The folder as stored: the path after "Collection\Browse\" (empty for the root).
    QString GetFolderPath() const;
    // What the stored names of the files below it begin with: the folder and "/" ("" for the root).
    QString ChildrenPrefix() const;
    int ItemCount() const { return FItemCount; }
    void SetItemCount(int count) { FItemCount = count; }

protected:
    // A first-level folder's parent is the root; a deeper one's the folder above; the root's the
    // collection.
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;

private:
    int FItemCount = 0;
};

// "Missed items" and "Duplicates": places whose records the explorer thread lists.
class TCollectionRecordsFolder : public Zarvik::TPathItem {
public:
    TCollectionRecordsFolder() = default;
    bool LoadImage(int options, int imageSize) override;
    bool GetCanHaveChildren() const override { return true; }

protected:
    TCollectionRecordsFolder(const QString& path, int options, int imageSize)
        : TPathItem(path, options, imageSize) {}
    void Init(const QString& name, int options, int imageSize);
    virtual QString IconName() const = 0;
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
};

class TCollectionDeletedItemsFolder : public TCollectionRecordsFolder {
public:
    TCollectionDeletedItemsFolder() = default;
    TCollectionDeletedItemsFolder(const QString& path, int options, int imageSize);

protected:
    QString IconName() const override { return QStringLiteral("DELETEDITEMS"); }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TCollectionDuplicateItemsFolder : public TCollectionRecordsFolder {
public:
    TCollectionDuplicateItemsFolder() = default;
    TCollectionDuplicateItemsFolder(const QString& path, int options, int imageSize);

protected:
    QString IconName() const override { return QStringLiteral("DUPLICAT"); }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TCollectionProvider : public TExplorerPathProvider {
public:
    QString GetTranslateID() const override { return QStringLiteral("CollectionProvider"); }
    bool Supports(const QString& path) override;
    bool SupportsItem(Zarvik::TPathItem* item) override;
    // By prefix, letter case ignored: Browse, Missed, Duplicates, else the root.
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override;
    // The home item gets "Collection"; the root its three places; a folder its sub-folders with the
    // number of records (not deleted) below each, then the final call. Nothing (no final call) with
    // PATH_LOAD_ONLY_FILE_SYSTEM. Always true.
    bool InternalFillChildList(QObject* sender, Zarvik::TPathItem* item, Zarvik::TPathItemCollection& list,
                               int options, int imageSize, int packetSize,
                               const Zarvik::TLoadListCallBack& callBack) override;
};
