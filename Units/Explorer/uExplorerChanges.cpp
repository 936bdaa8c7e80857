/*
 * Carries changes of the collection and of the disk into one Explorer window: its item list,
 * folder tree, shelf bar and selection panel. Collection events arrive through a subscription;
 * PlanCollectionChange turns each into flags from the event and the kind of place shown, and
 * CollectionChanged acts on them in a fixed order in which several steps end the handling early.
 * Disk changes arrive in batches at DirectoryChanged, which fits each entry to the shown place,
 * checks file locks and passes it to Added, Removed, Modified or Renamed. Both paths edit one item
 * model, whose lookups by name, ID and GUID must be told whenever those fields change.
 */
#include "uExplorerChanges.h"

#include "ExplorerUnit.h"
#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmapUtils.h"
#include "uDBClasses.h"
#include "uDBListView.h"
#include "uExplorerCollectionCounts.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerListView.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerPlaces.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerUpdateManager.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uJPEGImage.h"
#include "uLockFiles.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uPathProvideTreeView.h"
#include "uPhotoShelf.h"
#include "uRecordFiles.h"
#include "uRuntime.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QTabWidget>

#include <algorithm>

namespace {

// Group items are listed under this prefix plus the group's name, so a group "Family" has the
// FileName "Groups\Family". Events carry the bare name, and the prefix must be put before it to
// find the item.
const QString GroupsPrefix = QStringLiteral("Groups\\");
const QString PersonsPrefix = QStringLiteral("Persons\\");

// An event with this ID gets no further in PlanCollectionChange than the person and group flags:
// none of the record flags are set for it.
constexpr int EventIDRepaintOnly = -2;

// Asks the disk at the moment of the call, so a path that is already gone is no folder.
bool IsFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

// A symbolic link whose target is missing counts as absent, because QFileInfo follows links.
bool Exists(const QString& path) {
    return QFileInfo::exists(path);
}

// Gives folder paths one form for comparison: "/a" becomes "/a/", while "/a/" and "/" stay as they
// are.
QString WithSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// Whether the entry lies directly in the folder (exact comparison: names differing in case are other
// files).
bool IsChildOf(const QString& entry, const QString& folder) {
    QString name = entry;
    // A folder may be named with a trailing slash, which would otherwise be taken for the end of
    // its parent. The size test leaves the root "/" whole.
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(u'/');
    // For "/a/b/" in the folder "/a" the name is cut to "/a/b", the last slash is at 2 and the
    // left part "/a/" matches. "/a/b/c" gives "/a/b/" and does not match, so deeper entries are
    // refused. The middle test refuses "/", which has no name after its slash.
    return slash >= 0 && slash + 1 < name.size() && name.left(slash + 1) == WithSlash(folder);
}

// The places whose items come from a directory on disk. For these alone DirectoryChanged compares
// entries with the shown path and lets new ones in.
bool IsFolderPlace(int pathType) {
    return pathType == EXPLORER_ITEM_FOLDER || pathType == EXPLORER_ITEM_DRIVE ||
           pathType == EXPLORER_ITEM_SHARE;
}

// The group an event names: its object's name, else the new or old name the raiser gave.
QString GroupPath(const TEventValues& value, bool newName) {
    if (value.Data)
        return GroupsPrefix + value.Data->GroupName;
    // An empty new name falls back to FileName, so an event that gives one name works with either
    // value of the flag.
    return GroupsPrefix + (newName && !value.NewName.isEmpty() ? value.NewName : value.FileName);
}

// The event's thumbnail as a 24-bit picture; null when it carries none.
QImage EventPicture(const TEventValues& value) {
    if (!value.JPEGImage || value.JPEGImage->Empty())
        return {};
    TJPEGImage jpeg(value.JPEGImage->Bytes());
    if (jpeg.Decode() == TJPEGDecodeResult::Failed)
        return {};
    return jpeg.Bitmap().convertToFormat(QImage::Format_BGR888);
}

// Turns the entry's picture by a difference of rotations, not by an absolute one: a zero
// difference or a missing bitmap leaves the entry untouched.
void RotateEntry(TBitmapImageListImage& entry, int rotation) {
    if (rotation == 0)
        return;
    QImage bitmap = entry.GetBitmap();
    if (bitmap.isNull())
        return;
    // QImage copies share their pixels; the deep copy gives the rotation pixels of its own.
    bitmap = bitmap.copy();
    ApplyRotate(bitmap, rotation);
    entry.SetBitmap(bitmap);
    entry.SelfReleased = true;
}

// Whether a place loses an item whose record was deleted: every place made of records, search results
// among them (they list records, whatever their files do).
bool LeavesWithItsRecord(int pathType) {
    return pathType == EXPLORER_ITEM_SEARCH || IsInfoDependentPathType(pathType);
}

// The event's thumbnail, turned by its rotation, becomes the item's picture.
void SetEventPicture(TExplorerItemModel& model, TExplorerFileInfo& info, const TEventValues& value) {
    QImage picture = EventPicture(value);
    // An event without a usable thumbnail leaves the present picture in place.
    if (picture.isNull())
        return;
    ApplyRotate(picture, value.Rotation);
    // An existing entry is refilled under its old index, so whatever refers to that index shows
    // the new picture without being changed.
    if (TBitmapImageListImage* entry = model.Images().GetBitmapByIndex(info.ImageIndex)) {
        entry->SetBitmap(picture);
        entry->SelfReleased = true;
        return;
    }
    // A new entry has a new index, and it must go into both the file info and the list item:
    // RotateImages looks the picture up by the list item's index, FileAdded by the info's.
    info.ImageIndex = model.Images().AddBitmap(picture, true);
    if (TExplorerListItem* item = model.ItemOf(&info))
        item->ImageIndex = info.ImageIndex;
}

} // namespace

// Depends on its arguments alone and touches no window. The order of the tests is the rule here:
// the shelf, group list and shelf removal cases each return at once, so other fields of the same
// event are dropped when one of them applies.
TCollectionChangePlan PlanCollectionChange(const TChangedFields& params, int id, int pathType) {
    TCollectionChangePlan plan;
    using enum TCollectionChangePlan::TFirst;
    if (params.Contains(cfShelf)) {
        plan.First = ShelfBar;
        return plan;
    }
    if (params.Contains(cfGroupList) && pathType == EXPLORER_ITEM_GROUP_LIST) {
        plan.First = ReopenGroups;
        // The tree's group nodes must follow a rename or delete made here too.
        plan.RelistNamedPlaces = params.Contains(cfGroupsView);
        return plan;
    }
    if (params.Contains(cfShelfRemoved) && pathType == EXPLORER_ITEM_SHELF) {
        plan.First = RemoveShelfItem;
        return plan;
    }
    // Person and group flags are set just where those items are listed; at another place the same
    // event leaves them false, and PersonsEvent and GroupsEvent then do nothing.
    if (pathType == EXPLORER_ITEM_PERSON_LIST) {
        plan.PersonAdded = params.Contains(cfPersonAdded);
        plan.PersonChanged = params.Contains(cfPersonChanged);
        plan.PersonDeleted = params.Contains(cfPersonDeleted);
    }
    if (pathType == EXPLORER_ITEM_GROUP_LIST) {
        plan.GroupAdded = params.Contains(cfGroupAdded);
        plan.GroupChanged = params.Contains(cfGroupChanged);
        plan.GroupDeleted = params.Contains(cfGroupDeleted);
    }
    // The person and group flags set above stay in the plan, so their events are still handled
    // before the repaint ends the work.
    if (params.Contains(cfRefreshLists)) {
        plan.RepaintAndEnd = true;
        return plan;
    }
    if (id == EventIDRepaintOnly)
        return plan;
    // An added file is handled alone: FileAdded takes over the whole record, so the separate field
    // flags below are not needed.
    if (params.Contains(cfAdded)) {
        plan.FileAdded = true;
        return plan;
    }
    // A record read again whole comes from a file that changed (an editor's save): the item's picture
    // and the preview are the old file's.
    plan.Reload = params.ContainsAny({cfImage, cfReload, cfDeleted, cfEncryption, cfFullRecord});
    // cfDeleted also sets Reload above, which matters because CollectionChanged looks at
    // CheckDeleted inside its reload branch.
    plan.CheckDeleted = params.Contains(cfDeleted);
    // An ID of 0 stands for no record, so there is no item to look up and give the values to.
    plan.TakeValues =
        id != 0 && params.ContainsAny({cfRotation, cfRating, cfAccess, cfComment, cfKeyWords, cfDate, cfTime,
                                       cfIsDate, cfIsTime, cfGroups, cfEncryption, cfInclude});
    plan.RotateImages = params.Contains(cfRotation);
    plan.Repaint = params.ContainsAny({cfRotation, cfRating, cfAccess, cfRepaint});
    plan.Collection = params.Contains(cfCollection);
    plan.CollectionList = params.Contains(cfCollectionList);
    plan.Renamed = params.Contains(cfName);
    plan.ReloadTree = params.Contains(cfCollection);
    plan.RelistNamedPlaces = params.Contains(cfGroupsView);
    return plan;
}

QString ShelfLinkText(const QString& translatedFormat, int count) {
    return FormatEx(translatedFormat, {count});
}

// The form is the QObject parent and deletes this object with itself. The counts object gets a
// callback through which it can reopen the shown place.
TExplorerChanges::TExplorerChanges(TExplorerForm& form)
    : QObject(&form), FForm(form),
      FCounts(new TExplorerCollectionCounts(form, [this] { ReopenCurrentPath(); })) {
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TExplorerChanges::CollectionChanged));
}

// The handler holds a pointer to this object, so it is withdrawn before the object goes; it is
// built from the same object and method as at subscribing.
TExplorerChanges::~TExplorerChanges() {
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TExplorerChanges::CollectionChanged));
}

void TExplorerChanges::CollectionChanged(QObject*, int id, const TChangedFields& params,
                                         const TEventValues& value) {
    const TCollectionChangePlan plan = PlanCollectionChange(params, id, FForm.CurrentPath().PType);
    // Scheduled before the plan is carried out, because several branches below return and the
    // counts would miss those changes.
    if (ChangesRecordCounts(params))
        FCounts->Schedule();
    // The tree's groups follow every change of the group list, whatever place the window shows.
    if (params.Contains(cfGroupList))
        if (TPathProvideTreeView* tree = FForm.FolderTree())
            tree->FolderChildrenChanged(GroupsPlace);
    TExplorerItemList& list = FForm.ItemList();
    TExplorerItemModel& model = list.Model();
    using enum TCollectionChangePlan::TFirst;
    switch (plan.First) {
    case ShelfBar:
        ShowShelfBar();
        return;
    case ReopenGroups:
        // The name to select is set before the place is reopened, so that the new listing can find
        // it.
        FForm.SetFileToSelect(GroupPath(value, true));
        ReopenCurrentPath();
        if (plan.RelistNamedPlaces)
            RelistNamedPlaces();
        return;
    case RemoveShelfItem:
        for (int row = 0; row < model.Count(); ++row)
            if (model.InfoAt(row)->FileName == value.FileName) {
                // The loop ends with the deletion: the rows after it have moved up and the count
                // has changed.
                list.DeleteListItem(row);
                break;
            }
        return;
    case None:
        break;
    }

    // PersonsEvent returns false when it has reopened the place; the items the later steps would
    // change belong to the former listing.
    if (!PersonsEvent(plan, id, value))
        return;
    GroupsEvent(plan, value);
    if (plan.RepaintAndEnd) {
        list.RepaintItem(-1);
        return;
    }
    // The program's own writes (the editor's saves) lock their names from the folder watcher and put
    // the file into the collection themselves: a file of the shown folder the list lacks comes from here.
    // While the folder is still being listed, the listing brings it in its place.
    const bool listing = FForm.Frame().PePath->CanBreakLoading();
    // A full record is accepted as well as an added file, since a save can concern a file that is
    // not listed yet. The list is searched before the disk is asked, which spares the disk access
    // for files already shown.
    if (!listing && (plan.FileAdded || params.Contains(cfFullRecord)) && !value.FileName.isEmpty() &&
        IsFolderPlace(FForm.CurrentPath().PType) && IsChildOf(value.FileName, FForm.CurrentPath().Path) &&
        !model.FindByName(value.FileName) && Exists(value.FileName))
        Added(value.FileName);
    if (plan.FileAdded) {
        FileAdded(value);
        return;
    }

    if (plan.Reload) {
        if (plan.CheckDeleted) {
            if (TExplorerFileInfo* info = model.FindByID(id)) {
                // In a folder, an item whose record is deleted but whose file still exists stays
                // and is reloaded below. It is removed when the file is gone too, or when the
                // place lists records.
                if (!Exists(info->FileName) || LeavesWithItsRecord(FForm.CurrentPath().PType)) {
                    list.DeleteListItem(model.RowOf(info));
                    return;
                }
            }
        }
        // An event without a record ID can be matched to its item by file name alone.
        if (id < 1)
            list.ReloadItemByName(value.FileName, false);
        else
            list.ReloadItemByID(id);
    }
    // Stays 0 when the record is not listed or its rotation is the same, and RotateImages then
    // turns nothing. TakeValues must come first, because it measures the difference before it
    // overwrites the old rotation.
    int rotationDelta = 0;
    if (plan.TakeValues)
        TakeValues(id, params, value, rotationDelta);
    if (plan.RotateImages)
        RotateImages(id, rotationDelta);
    if (plan.Repaint)
        list.RepaintItem(-1);
    // The thumbnail size is read after the new collection's context is loaded and applied after it
    // is read, so these three calls keep their order.
    if (plan.Collection) {
        FForm.LoadCollectionContext();
        FForm.LoadItemSizeFromCollection();
        FForm.ApplyThumbnailSize();
    }
    // A switch that also changed the list fills the menu once; a fill that registers the current
    // collection changes the list itself, and that change is no new request.
    if ((plan.Collection || plan.CollectionList) && !FRequestingMenu) {
        // Set while the signal is delivered, so an event raised from within it finds the flag and
        // does not ask again. The rollback restores it on leaving the block, also by an exception.
        const QScopedValueRollback<bool> requesting(FRequestingMenu, true);
        emit CollectionsMenuRequested();
    }
    if (plan.Renamed) {
        // The reload goes by the old name when neither name is on disk, and by the new name
        // otherwise.
        const bool present = Exists(value.NewName) || Exists(value.FileName);
        list.ReloadItemByName(present ? value.NewName : value.FileName, false);
    }
    if (plan.ReloadTree) {
        if (TPathProvideTreeView* tree = FForm.FolderTree();
            tree && FForm.Frame().PcTasks->currentIndex() == 0)
            tree->Reload();
    }
    if (plan.RelistNamedPlaces)
        RelistNamedPlaces();
    if (plan.ReloadTree || plan.RelistNamedPlaces)
        ClearSelectionAndRefresh();
}

// Has both nodes list their children again without reloading the rest of the tree; a window
// without a tree is left as it is.
void TExplorerChanges::RelistNamedPlaces() {
    if (TPathProvideTreeView* tree = FForm.FolderTree()) {
        tree->FolderChildrenChanged(GroupsPlace);
        tree->FolderChildrenChanged(PersonsPlace);
    }
}

// The bar is visible just while the shelf holds something; at a count of 0 it is hidden, though
// its text is still set.
void TExplorerChanges::ShowShelfBar() {
    const int count = PhotoShelf().Count();
    FForm.Frame().PnShelf->setVisible(count > 0);
    FForm.Frame().WlGoToShelf->SetText(ShelfLinkText(FForm.L(ShelfLinkFormat), count));
    FForm.ItemList().RepaintItem(-1);
}

// Returns true to let CollectionChanged go on, and false after reopening the place. Here the
// event's ID is a person's, matched against the IDs of the listed items.
bool TExplorerChanges::PersonsEvent(const TCollectionChangePlan& plan, int id, const TEventValues& value) {
    TExplorerItemList& list = FForm.ItemList();
    TExplorerItemModel& model = list.Model();
    if (plan.PersonAdded)
        ClearSelectionAndRefresh();
    // A changed person who is not listed needs no reopening, and the rest of the event is handled
    // as usual.
    if (plan.PersonChanged && model.FindByID(id)) {
        FForm.SetFileToSelect(PersonsPrefix + value.NewName);
        ReopenCurrentPath();
        return false;
    }
    if (plan.PersonDeleted)
        if (TExplorerFileInfo* info = model.FindByID(id))
            list.DeleteListItem(model.RowOf(info));
    return true;
}

// Groups are matched by their prefixed name and not by ID, so a rename needs both the old and the
// new name from the event.
void TExplorerChanges::GroupsEvent(const TCollectionChangePlan& plan, const TEventValues& value) {
    TExplorerItemList& list = FForm.ItemList();
    TExplorerItemModel& model = list.Model();
    if (plan.GroupAdded)
        ClearSelectionAndRefresh();
    // Renaming "Family" to "Friends" finds the item "Groups\Family", gives it the name and caption
    // "Friends" and the FileName "Groups\Friends". The item keeps its row and picture, with no new
    // listing.
    if (plan.GroupChanged) {
        const QString oldPath = GroupsPrefix + value.FileName;
        const QString newPath = GroupPath(value, true);
        const QString newName = newPath.mid(GroupsPrefix.size());
        for (int row = 0; row < model.Count(); ++row) {
            TExplorerFileInfo* info = model.InfoAt(row);
            if (info->FileName != oldPath)
                continue;
            info->Name = newName;
            model.Item(row).Caption = newName;
            info->FileName = newPath;
            // Called after FileName is changed, with the old path, so that the model can move its
            // lookup from the old name to the new one.
            model.RenameInfo(*info, oldPath);
            model.ItemChanged(row);
        }
        // The current item may be the renamed one, so it is selected anew; with no current item
        // the row passed is -1.
        FForm.ListView1SelectItem(FForm.Frame().ElvMain->selectionModel()->currentIndex().row());
    }
    if (plan.GroupDeleted) {
        // The flag is false so that the name comes from the group object or from FileName, and a
        // NewName in the event is ignored.
        const QString path = GroupPath(value, false);
        for (int row = 0; row < model.Count(); ++row)
            if (model.InfoAt(row)->FileName == path) {
                list.DeleteListItem(row);
                break;
            }
    }
}

void TExplorerChanges::FileAdded(const TEventValues& value) {
    TExplorerItemList& list = FForm.ItemList();
    TExplorerItemModel& model = list.Model();
    // The calendar counts every picture that joins the collection, not only those this list shows.
    if (TPathProvideTreeView* tree = FForm.FolderTree())
        tree->AddCalendarDate(value.Date);
    TExplorerFileInfo* info = model.FindByName(value.FileName);
    // A file that is not listed still counted for the calendar above; there is just no item to
    // bring up to date.
    if (!info)
        return;
    // Late results of the record's former listing must not reach it.
    const TGUID oldGUID = info->ItemGUID;
    info->ItemGUID = GetGUID();
    model.ReindexGUID(*info, oldGUID);
    // Measured against the rotation the item had until now, so it must come before info->Rotation
    // is overwritten below.
    const int rotationDelta = GetRotationDelta(info->Rotation, value.Rotation);
    const qint32 oldID = info->ID;
    info->ID = value.ID;
    // The item may have had no ID before it joined the collection; lookups by the new ID work once
    // the model is told of the change.
    model.ReindexID(*info, oldID);
    info->Rating = value.Rating;
    info->Rotation = value.Rotation;
    info->Comment = value.Comment;
    info->KeyWords = value.KeyWords;
    info->Groups = value.Groups;
    info->Date = value.Date;
    info->Time = value.Time;
    info->IsDate = true;
    info->IsTime = value.IsTime;
    info->Include = value.Include;
    info->Encrypted = value.IsEncrypted;
    info->Loaded = true;
    info->Links.clear();

    const int row = model.RowOf(info);
    TBitmapImageListImage* entry = model.Images().GetBitmapByIndex(info->ImageIndex);
    // A bitmap already shown needs just the difference between the two rotations. An entry without
    // a bitmap takes the event's thumbnail instead, which is turned by the record's full rotation.
    if (entry && entry->IsBitmap && !entry->GetBitmap().isNull()) {
        RotateEntry(*entry, rotationDelta);
    } else {
        SetEventPicture(model, *info, value);
    }
    if (row >= 0)
        model.ItemChanged(row);
    list.RepaintItem(-1);
    // The selection panel shows the old values, so the item is selected again, but not when
    // several items are selected.
    if (row >= 0 && info->FileName == list.SelectedFile &&
        FForm.Frame().ElvMain->selectionModel()->selectedIndexes().size() == 1)
        FForm.ListView1SelectItem(row);
}

// Copies the event's values into the listed item and passes the rotation difference back through
// rotationDelta, which stays as the caller set it when the record is not listed or cfRotation is
// absent.
void TExplorerChanges::TakeValues(int id, const TChangedFields& params, const TEventValues& value,
                                  int& rotationDelta) {
    TExplorerItemList& list = FForm.ItemList();
    TExplorerItemModel& model = list.Model();
    TExplorerFileInfo* info = model.FindByID(id);
    if (!info)
        return;
    const int row = model.RowOf(info);
    // Must come before TakeEventValues, which may replace the old rotation that the difference is
    // measured from.
    if (params.Contains(cfRotation))
        rotationDelta = GetRotationDelta(info->Rotation, value.Rotation);
    if (params.Contains(cfFullRecord))
        SetEventPicture(model, *info, value);
    info->TakeEventValues(params, value);
    // The inclusion is kept in three places that have to agree: the file info, the item's data
    // object and, inverted, the item's Excluded mark. The data object may not exist yet and is
    // then made.
    if (params.Contains(cfInclude)) {
        info->Include = value.Include;
        if (row >= 0) {
            TExplorerListItem& item = model.Item(row);
            if (!item.Data)
                item.Data = std::make_unique<TLVDataObject>();
            item.Data->Include = value.Include;
            item.Excluded = !value.Include;
        }
    }
    if (row >= 0)
        model.ItemChanged(row);
    if (params.ContainsAny({cfRotation, cfRating, cfAccess, cfEncryption, cfInclude}))
        list.RepaintItem(-1);
    // The Info tab's thumbnail carries the same marks as the list's.
    if (row >= 0 && info->FileName == list.SelectedFile &&
        params.ContainsAny({cfRotation, cfRating, cfAccess}))
        FForm.SelectionInfo().RedrawPicture();
}

void TExplorerChanges::RotateImages(int id, int rotationDelta) {
    TExplorerItemModel& model = FForm.ItemList().Model();
    for (int row = 0; row < model.Count(); ++row) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        // Items without a record have the ID 0, so an ID of 0 would match them all and turn
        // pictures that have nothing to do with the event.
        if (info->ID != id || id == 0)
            continue;
        if (TBitmapImageListImage* entry = model.Images().GetBitmapByIndex(model.Item(row).ImageIndex)) {
            RotateEntry(*entry, rotationDelta);
            model.ItemChanged(row);
        }
    }
}

// The selection is dropped first, so that slots of the refresh signal do not find rows selected
// from the old contents.
void TExplorerChanges::ClearSelectionAndRefresh() {
    FForm.Frame().ElvMain->selectionModel()->clearSelection();
    emit RefreshViewRequested();
}

void TExplorerChanges::ReopenCurrentPath() {
    FForm.SetNewPathW(FForm.CurrentPath(), true);
    // The thumbnail size only where the place shows thumbnails; other modes keep their own cells.
    FForm.ListView().ApplyListViewStyle();
}

// Added queues its requests under the window's state ID; when that ID changes, the former one is
// given to the update manager for removal.
void TExplorerChanges::StateChanged(const TGUID& previousState) {
    ExplorerUpdateManager().RemoveState(previousState);
}

// The action codes handled are 1 for an added entry, 2 for a removed one, 3 for a modified one and
// 5 for a rename; others are passed over. An entry's code and name may be rewritten on the way to
// the switch, so the steps below use the local copies.
void TExplorerChanges::DirectoryChanged(const TGUID& state,
                                        const TInfoCallBackDirectoryChangedArray& changes) {
    // A batch gathered for a state the window has left is dropped, unless it carries the broadcast
    // state, which is meant for any window.
    if (!FForm.Created() || !(FForm.IsActualState(state) || IsBroadcastStateGUID(state)))
        return;
    TLockFiles& locks = TLockFiles::Instance();
    const TExplorerPath& shown = FForm.CurrentPath();
    const bool folderPlace = IsFolderPlace(shown.PType);
    // Done once for the whole batch: one new or renamed folder directly inside the shown one is
    // enough to have the tree list its children again.
    if (TPathProvideTreeView* tree = FForm.FolderTree();
        folderPlace && tree && FForm.Frame().PcTasks->currentIndex() == 0 &&
        std::any_of(changes.begin(), changes.end(), [&](const TInfoCallback& change) {
            return (change.Action == 1 || change.Action == 5) && IsChildOf(change.NewName, shown.Path) &&
                   IsFolder(change.NewName);
        }))
        tree->FolderChildrenChanged(shown.Path);
    for (const TInfoCallback& change : changes) {
        int action = change.Action;
        QString name = change.NewName;
        // A batch may name entries of other folders (a broadcast, a watch still running on a folder
        // left): a folder shows only its own children, and no other place takes new entries from disk.
        if (folderPlace) {
            const bool newInside = IsChildOf(name, shown.Path);
            // A rename can cross the folder's border. With "/a" shown, "/b/x.jpg" renamed to
            // "/a/x.jpg" becomes an addition of the new name, and the reverse becomes a removal of
            // "/a/x.jpg". Both names inside leave it a rename, and both outside skip it.
            if (action == 5) {
                const bool oldInside = IsChildOf(change.OldName, shown.Path);
                if (!oldInside && !newInside)
                    continue;
                if (!oldInside)
                    action = 1;
                else if (!newInside) {
                    action = 2;
                    name = change.OldName;
                }
            } else if (!newInside) {
                continue;
            }
        } else if (action == 1) {
            continue;
        }
        if (action == 1 || action == 2) {
            if (TPathProvideTreeView* tree = FForm.FolderTree();
                tree && FForm.Frame().PcTasks->currentIndex() == 0)
                tree->DeletePath(name);
        }
        if (action == 5) {
            // With both names locked the rename is the program's own and is skipped. With just the
            // new name locked, the old item is removed and the new file is left to whoever holds
            // the lock. With just the old name locked it goes on as a rename.
            if (locks.IsFileLocked(change.NewName)) {
                if (locks.IsFileLocked(change.OldName))
                    continue;
                action = 2;
                name = change.OldName;
            }
        } else if (locks.IsFileLocked(name) && !(action == 2 && FForm.ItemList().RemovalExpected(name))) {
            // A write-back just after the collection took the file locks its name: the user's own
            // delete still removes it.
            continue;
        }
        switch (action) {
        case 1:
            // A portable copy's collection writes its side files next to the pictures: the rest of the
            // batch is its own doing.
            if (FolderView() && IsCollectionSideFile(name))
                return;
            Added(name);
            break;
        case 2:
            // False means the list held a row without file info, and the rest of the batch is
            // given up.
            if (!Removed(name))
                return;
            break;
        case 3:
            Modified(name);
            break;
        case 5:
            Renamed(change.OldName, name);
            break;
        default:
            break;
        }
    }
}

// Puts nothing into the model itself: it queues a request for the update manager, marked with a
// fresh item GUID and the window's present state ID.
void TExplorerChanges::Added(const QString& fileName) {
    auto info = std::make_unique<TExplorerFileInfo>();
    info->FileName = fileName;
    info->ItemGUID = GetGUID();
    auto updater = TUpdaterInfo::CreateForItem(FForm.Context(), *info);
    updater->IsUpdater = true;
    updater->NewFileItem = !FNewFolderPath.isEmpty() && fileName == FNewFolderPath;
    // The remembered path serves one addition: it is cleared whether or not this file matched it.
    FNewFolderPath.clear();
    ExplorerUpdateManager().QueueNotify(std::make_unique<TExplorerNotifyInfo>(
        &FForm, GUIDToString(info->ItemGUID), fileName, ExplorerNotifyAddFile, FForm.GetViewInfo(),
        std::move(updater), FForm.GetStateID()));
}

// Returns true also when the name was not listed; a missing item is no reason to stop the batch.
bool TExplorerChanges::Removed(const QString& fileName) {
    TExplorerItemList& list = FForm.ItemList();
    TExplorerItemModel& model = list.Model();
    for (int row = 0; row < model.Count(); ++row) {
        const TExplorerFileInfo* info = model.InfoAt(row);
        if (!info)
            return false;
        // Folders may be listed with or without a trailing slash, so "/a/b" and "/a/b/" count as
        // the same folder; files must match exactly.
        const bool same = info->FileType == EXPLORER_ITEM_FOLDER
                              ? WithSlash(info->FileName) == WithSlash(fileName)
                              : info->FileName == fileName;
        if (same) {
            list.DeleteListItem(row);
            break;
        }
    }
    return true;
}

void TExplorerChanges::Modified(const QString& fileName) {
    QStringList& pending = FForm.PendingRefreshes();
    // Several writes to one file cause one reload as long as its name is pending, so the name is
    // entered before the reload is asked for.
    if (pending.contains(fileName) || TLockFiles::Instance().IsFileLocked(fileName))
        return;
    pending.append(fileName);
    FForm.ItemList().ReloadItemByName(fileName, true);
}

// Keeps the item in its row and changes its name, type and lookups in place; the collection's
// record follows last. A folder counts as renamed when the new path is a folder and the old one is
// not, a file when the old name is gone and the new one exists.
void TExplorerChanges::Renamed(const QString& oldName, const QString& newName) {
    // Only a rename that really happened on disk: a pair reported for a file that is back already is
    // stale.
    const bool real = (!IsFolder(oldName) && IsFolder(newName)) || (!Exists(oldName) && Exists(newName));
    if (!real)
        return;
    TExplorerItemList& list = FForm.ItemList();
    TExplorerItemModel& model = list.Model();
    TLockFiles& locks = TLockFiles::Instance();
    TExplorerFileInfo* info = model.FindByName(oldName);
    if (!info) {
        // The old name never reached the list (a copy's temporary file renamed before its item was
        // made): the file is new to the list under its new name.
        if (!model.FindByName(newName))
            Added(newName);
        return;
    }
    const int row = model.RowOf(info);
    if (row < 0)
        return;
    if (const TExplorerFileInfo* shown = model.FindByName(newName); shown && shown != info) {
        // A new copy written beside the file and renamed over it (as editors and tag writers save):
        // the file keeps its one item, shown anew, and the copy's item goes.
        list.DeleteListItem(row);
        Modified(newName);
        return;
    }
    TExplorerListItem& item = model.Item(row);
    item.Caption = QFileInfo(newName).fileName();
    info->FileName = newName;
    info->Name = item.Caption;
    model.RenameInfo(*info, oldName);
    const bool graphic = IsGraphicFile(newName);
    // "a.jpg" renamed to "a.txt" stops being a picture: its item becomes a plain file and gives up
    // its record ID, and the ID lookup is told. "a.tmp" renamed to "a.jpg" goes the other way,
    // with no ID set here.
    if (info->FileType == EXPLORER_ITEM_IMAGE && !graphic) {
        info->FileType = EXPLORER_ITEM_FILE;
        item.Tag = EXPLORER_ITEM_FILE;
        const qint32 oldID = info->ID;
        info->ID = 0;
        model.ReindexID(*info, oldID);
    } else if (info->FileType == EXPLORER_ITEM_FILE && graphic) {
        info->FileType = EXPLORER_ITEM_IMAGE;
        item.Tag = EXPLORER_ITEM_IMAGE;
    }
    model.ItemChanged(row);
    // The item is updated for a new kind of file, as from "jpg" to "png"; a change of case, "jpg"
    // to "JPG", does not count.
    if (QFileInfo(oldName).suffix().toUpper() != QFileInfo(newName).suffix().toUpper())
        list.UpdateItem(row, true);
    // SelectedFile still holds the old name at this point, so that is the one compared; selecting
    // the row again brings the panel to the new name.
    if (!list.SelectedFile.isEmpty() && oldName == list.SelectedFile)
        FForm.ListView1SelectItem(row);
    if (locks.IsFileLocked(newName))
        return;
    // The record is renamed when neither name is locked and the new name is a picture's. An item
    // that lost its ID above does not get here, because graphic is false for it.
    if (!locks.IsFileLocked(oldName) && graphic)
        RenameFileAndRecord(FForm.Context(), oldName, newName, true, info->ID, FForm.CollectionEventForwarder,
                            &FForm);
}
