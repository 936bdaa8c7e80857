#pragma once
// The collection's groups as places: "Groups" below the home item and "Groups\<name>" for each group
// (its years come from the calendar provider under it). The provider deletes, renames and shows groups;
// the maintenance routines rewrite the group strings of every image record when a group is deleted,
// renamed or merged into another. Listings run on any thread; features and maintenance on the GUI
// thread (they ask and show progress).

#include "uExplorerPathProvider.h"

class TGroup;

inline const QString GroupsPlace = QStringLiteral("Groups");
inline const QString GroupsPathPrefix = QStringLiteral("Groups\\");

class TGroupsItem : public TCollectionPlaceRootItem {
public:
    TGroupsItem() = default;
    TGroupsItem(const QString& path, int options, int imageSize);

protected:
    QString IconName() const override { return QStringLiteral("GROUPS"); }
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TGroupItem : public Zarvik::TPathItem {
public:
    TGroupItem() = default;
    // The name is the path after "Groups\", exactly as written.
    TGroupItem(const QString& path, int options, int imageSize);

    // Reads the group of the current collection; false (name kept, no picture) when it is gone.
    bool LoadImage(int options, int imageSize) override;
    // Name, comment, key words and path from the group; its picture as the thumbnail when it has one
    // and size > 0 (else the image stays as it was).
    void ReadFromGroup(TGroup& group, int options, int imageSize);
    // The name and path only; the display name stays.
    void RenameTo(const QString& name);
    void Assign(const Zarvik::TPathItem& other) override;
    bool GetCanHaveChildren() const override { return true; }

    const QString& GroupName() const { return FGroupName; }
    const QString& KeyWords() const { return FKeyWords; }
    const QString& Comment() const { return FComment; }

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;

private:
    QString FGroupName;
    QString FKeyWords;
    QString FComment;
};

class TGroupProvider : public TNamedPlacesProvider {
public:
    TGroupProvider() : TNamedPlacesProvider(GroupsPlace) {}
    QString GetTranslateID() const override { return QStringLiteral("GroupsProvider"); }
    // The home item gets "Groups"; "Groups" gets every group sorted by name, with its thumbnail. Nothing
    // (not even the final call) with PATH_LOAD_ONLY_FILE_SYSTEM. Always true.
    bool InternalFillChildList(QObject* sender, Zarvik::TPathItem* item, Zarvik::TPathItemCollection& list,
                               int options, int imageSize, int packetSize,
                               const Zarvik::TLoadListCallBack& callBack) override;
    // The group's picture shrunk to fit; false for a group that is gone or has no picture.
    bool ExtractPreview(Zarvik::TPathItem* item, int width, int height, QImage& bitmap) override;
    bool SupportsItem(Zarvik::TPathItem* item) override;
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override;

protected:
    // Each asks through the message boxes and answers false for anything refused.
    bool DeletePlace(QObject* sender, Zarvik::TPathItemCollection& items) override;
    bool RenamePlace(QObject* sender, Zarvik::TPathItemCollection& items, const QString& newName) override;
    bool ShowPlaceProperties(Zarvik::TPathItemCollection& items) override;
};

// Why a typed group name cannot be stored (untranslated), empty when it can: a name is never blank, and
// it is the place "Groups\<name>" too, so it holds no backslash.
QString GroupNameRefusal(const QString& name);

// GUI thread, each under an application-modal progress window, processing events between records. Each
// changed record is written on its own; an error stops the scan at that record (the ones before stay
// changed) and is shown.
// Removes the group's entry from every record that holds its code.
void DeleteGroupFromRecords(const std::shared_ptr<IDBContext>& context, const TGroup& group);
// Gives the group the new name and rewrites its entry in every record that holds its code. With
// `oldKeyWords`, the group's keywords changed from those to `newKeyWords`: in each of those records that
// holds every old word, the old words give way to the new ones, as they did in the group's own keywords.
void RenameGroupInRecords(const std::shared_ptr<IDBContext>& context, TGroup& group, const QString& newName,
                          const QString& oldKeyWords = QString(), const QString& newKeyWords = QString());
// The keywords of a renamed group: when they hold every word of its old name, those words give way to
// the new name's, and the result is true; otherwise they stay as they are.
bool RenameGroupKeyWords(const QString& oldName, const QString& newName, QString& keyWords);
// Replaces the moved group's entry by the target's in every record that holds the moved group's code,
// and reads each record back: a value other than the one written is shown and the scan goes on.
void MoveGroupInRecords(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                        const TGroup& target);
