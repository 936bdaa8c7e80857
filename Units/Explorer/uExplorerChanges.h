#pragma once
// How an explorer window keeps what it shows in step with the three sources of change: collection
// events (the bus calls CollectionChanged), batches of the watcher of the shown folder
// (DirectoryChanged) and the replacement of its own state (StateChanged). All on the GUI thread. The
// decision which steps an event runs is PlanCollectionChange, a pure rule over the event and the kind
// of place shown; the part only carries the steps out on the window's list.

#include "uCollectionEvents.h"
#include "uDirectoryWatcher.h"
#include "uGUIDUtils.h"

#include <QObject>

class TExplorerCollectionCounts;
class TExplorerForm;

// The steps a collection event runs, in the order they run.
struct TCollectionChangePlan {
    // Steps that end the handling when they match.
    enum class TFirst { None, ShelfBar, ReopenGroups, RemoveShelfItem };
    TFirst First = TFirst::None;
    // Persons place (12): 30, 31, 32.
    bool PersonAdded = false;
    bool PersonChanged = false;
    bool PersonDeleted = false;
    // Groups place (14): 33, 34, 35.
    bool GroupAdded = false;
    bool GroupChanged = false;
    bool GroupDeleted = false;
    // 28: a repaint, then the handling ends.
    bool RepaintAndEnd = false;
    // 22 with an ID other than -2: the added record's values go to its item; nothing after it.
    bool FileAdded = false;
    // The rest, each with an ID other than -2.
    bool Reload = false;         // 8, 10, 11, 18
    bool CheckDeleted = false;   // 11
    bool TakeValues = false;     // 2-6, 12, 14-19 with an ID other than 0
    bool RotateImages = false;   // 2
    bool Repaint = false;        // 2, 3, 4, 9
    bool Collection = false;     // 25
    bool CollectionList = false; // 39
    bool Renamed = false;        // 0
    bool ReloadTree = false;     // 25
    // 26, also with a reopened groups place: the tree's groups and persons are listed again, the rest
    // of the tree stays as the user left it.
    bool RelistNamedPlaces = false;
};

// Which steps the event runs in a place of type pathType.
TCollectionChangePlan PlanCollectionChange(const TChangedFields& params, int id, int pathType);

// "Photo shelf ({0} items)" with the count.
QString ShelfLinkText(const QString& translatedFormat, int count);

class TExplorerChanges : public QObject {
    Q_OBJECT
public:
    static inline const QString ShelfLinkFormat = QStringLiteral("Photo shelf ({0} items)");

    // Subscribes to the collection events; unsubscribes when destroyed.
    explicit TExplorerChanges(TExplorerForm& form);
    ~TExplorerChanges() override;

    // The bus's call (main thread).
    void CollectionChanged(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    // A watcher batch: handled only for the window's current state or sub-state, or the broadcast state.
    void DirectoryChanged(const TGUID& state, const TInfoCallBackDirectoryChangedArray& changes);
    // Drops the queued update notices of the replaced state.
    void StateChanged(const TGUID& previousState);

    // The folder a new-folder command made: selected and renamed once it shows up.
    void SetNewFolderPath(const QString& path) { FNewFolderPath = path; }
    QString NewFolderPath() const { return FNewFolderPath; }

signals:
    // The view is to be read again (the selected items, or the whole place).
    void RefreshViewRequested();
    // The collections menu is to be built again and the collection info reloaded.
    void CollectionsMenuRequested();

private:
    void ShowShelfBar();
    void GroupsEvent(const TCollectionChangePlan& plan, const TEventValues& value);
    bool PersonsEvent(const TCollectionChangePlan& plan, int id, const TEventValues& value);
    void FileAdded(const TEventValues& value);
    void TakeValues(int id, const TChangedFields& params, const TEventValues& value, int& rotationDelta);
    void RotateImages(int id, int rotationDelta);
    void ClearSelectionAndRefresh();
    // The tree's groups and persons, listed again where they were listed.
    void RelistNamedPlaces();
    void ReopenCurrentPath();

    void Added(const QString& fileName);
    bool Removed(const QString& fileName);
    void Modified(const QString& fileName);
    void Renamed(const QString& oldName, const QString& newName);

    TExplorerForm& FForm;
    TExplorerCollectionCounts* FCounts;
    QString FNewFolderPath;
    bool FRequestingMenu = false;
};
