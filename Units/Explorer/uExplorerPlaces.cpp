/*
 * Runs the explorer window's menu of places and its folder tree. The places are kept per
 * collection in the registry; the menu reads them at each opening, stores the defaults when it
 * finds none, and gives each action its index into FPlaces so that a click finds the place again.
 * Editing works on a fresh copy of the stored list and rewrites it whole. The tree is made on
 * first need by GetFolderTree, and SelectCurrentInTree then moves its selection to the window's
 * current place. FormCreate connects the menus, the tab and the reload timer to these methods.
 */
#include "uExplorerPlaces.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.PathProviders.h"
#include "uDBIcons.h"
#include "uDBListView.h"
#include "uDBRegistry.h"
#include "uExplorerFileTransfer.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerToolBars.h"
#include "uLinkListEditorFolders.h"
#include "uLogger.h"
#include "uPathProvideTreeView.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uWindowInterfaces.h"

#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString PlacesKeyName = QStringLiteral("\\Places");
const QString TitleValue = QStringLiteral("Title");
const QString PathValue = QStringLiteral("Path");
const QString IconValue = QStringLiteral("Icon");
const QString SortOrderValue = QStringLiteral("SortOrder");
const char* const PlaceIndexProperty = "PlaceIndex";
constexpr int RenameIcon = 41;    // "RENAME"
constexpr int DirectoryIcon = 54; // "DIRECTORY"

// Each failure gives an empty icon, which PmLocationsPopup tests for before it falls back to the
// directory icon.
QIcon IconOfItem(Zarvik::TPathItem& item, int size) {
    if (!item.LoadImage(Zarvik::PATH_LOAD_FOR_IMAGE_LIST, size) || !item.Image())
        return {};
    const QImage& picture = item.Image()->GetGraphic();
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace

QString PlacesKey(const QString& collectionFile) {
    return GetCollectionRegKey(collectionFile) + PlacesKeyName;
}

TExplorerPlaceList ReadPlacesList(const QString& collectionFile) {
    TExplorerPlaceList places;
    const QString key = PlacesKey(collectionFile);
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(key, true);
    QStringList names;
    registry.GetKeyNames(names);
    for (const QString& name : names) {
        TBDRegistry entry(RootCurrentUser, true);
        // An entry that cannot be opened is passed over, and the others still load.
        if (!entry.OpenKey(key + u'\\' + name, false))
            continue;
        TExplorerPlace place;
        // Each value is tested before it is read, so a missing one leaves the field as
        // TExplorerPlace initialises it.
        if (entry.ValueExists(TitleValue))
            place.Title = entry.ReadString(TitleValue);
        if (entry.ValueExists(PathValue))
            place.Path = entry.ReadString(PathValue);
        if (entry.ValueExists(IconValue))
            place.Icon = entry.ReadString(IconValue);
        if (entry.ValueExists(SortOrderValue))
            place.SortOrder = entry.ReadInteger(SortOrderValue, 0);
        // An empty path names the home place ("My Computer" of the defaults); only a missing one
        // leaves the place out.
        if (!place.Title.isEmpty() && entry.ValueExists(PathValue))
            places.push_back(place);
    }
    // WritePlacesList names the sub keys by number as text, so with more than ten places "10" can
    // come before "2"; SortOrder restores the real order. The sort is stable, so places with equal
    // values stay in the order in which their keys were listed.
    std::stable_sort(places.begin(), places.end(), [](const TExplorerPlace& a, const TExplorerPlace& b) {
        return a.SortOrder < b.SortOrder;
    });
    return places;
}

void WritePlacesList(const QString& collectionFile, const TExplorerPlaceList& places) {
    const QString key = PlacesKey(collectionFile);
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(key, true);
    QStringList names;
    registry.GetKeyNames(names);
    // The old entries go first, because a shorter list would not overwrite them all: three places
    // written over five would leave the keys "3" and "4" to be read as places again.
    for (const QString& name : names)
        registry.DeleteKey(key + u'\\' + name);
    for (size_t i = 0; i < places.size(); ++i) {
        TBDRegistry entry(RootCurrentUser, false);
        entry.OpenKey(key + u'\\' + QString::number(i), true);
        entry.WriteString(TitleValue, places[i].Title);
        entry.WriteString(PathValue, places[i].Path);
        entry.WriteString(IconValue, places[i].Icon);
        // The position in the list is stored, not the place's own SortOrder, so callers decide the
        // order by the sequence alone; EditListClick passes 0 for each place.
        entry.WriteInteger(SortOrderValue, qint32(i));
    }
}

// PmLocationsPopup stores the result, titles included, so a stored default keeps the language in
// which it was first written.
TExplorerPlaceList DefaultPlaces(const std::function<QString(const QString&)>& translate) {
    return {
        {translate(QStringLiteral("My pictures")), GetSpecialFolderPath(CSIDL_MYPICTURES), QString(), 0},
        {translate(QStringLiteral("My documents")), GetSpecialFolderPath(CSIDL_PERSONAL), QString(), 1},
        {translate(QStringLiteral("Desktop")), GetSpecialFolderPath(CSIDL_DESKTOP), QString(), 2},
        {translate(QStringLiteral("My Computer")), QString(), QString(), 3},
    };
}

// Both halves must hold: the window shows a place of one of the listed types, and the single
// selected item is of a listed kind. The range tests lean on the numeric order of the
// EXPLORER_ITEM constants, so a constant added inside a range is taken in by it.
bool OffersImageLocation(int placeType, int selectedCount, int itemKind) {
    if (selectedCount != 1)
        return false;
    const bool place = placeType == EXPLORER_ITEM_SEARCH || placeType == EXPLORER_ITEM_PERSON ||
                       placeType == EXPLORER_ITEM_GROUP ||
                       (placeType >= EXPLORER_ITEM_SHELF && placeType <= EXPLORER_ITEM_COLLECTION_DUPLICATES);
    const bool item = (itemKind >= EXPLORER_ITEM_FOLDER && itemKind <= EXPLORER_ITEM_DRIVE) ||
                      itemKind == EXPLORER_ITEM_SHARE || itemKind == 9 ||
                      (itemKind >= EXPLORER_ITEM_DEVICE_DIRECTORY && itemKind <= EXPLORER_ITEM_DEVICE_FILE);
    return place && item;
}

// Being a child of the form, this object may be destroyed as late as the form's base destructor,
// when the TExplorerForm part is already gone; code that can run then must not use FForm.
TExplorerPlaces::TExplorerPlaces(TExplorerForm& form) : QObject(&form), FForm(form) {}

void TExplorerPlaces::FormCreate() {
    TExplorerToolBars& bars = FForm.ToolBars();
    if (QMenu* locations = bars.Menu(QStringLiteral("PmLocations"))) {
        connect(locations, &QMenu::aboutToShow, this, &TExplorerPlaces::PmLocationsPopup);
        // One handler serves the whole menu. The entries for editing the list and for the image's
        // location carry no index, so they are ignored here and run through their own connections.
        connect(locations, &QMenu::triggered, this, [this](QAction* action) {
            const QVariant index = action->property(PlaceIndexProperty);
            if (index.isValid())
                PlaceClick(index.toInt());
        });
    }
    bars.SetHandler(QStringLiteral("MiTreeViewOpenInNewWindow"), [this] { TreeOpenInNewWindowClick(); });
    bars.SetHandler(QStringLiteral("MiTreeViewRefresh"), [this] { TreeRefreshClick(); });
    // The first time the tab is shown creates the tree; later times find it and only move the
    // selection.
    connect(&FForm, &TExplorerForm::ExplorerTabShown, this, [this] {
        GetFolderTree();
        SelectCurrentInTree();
    });
    if (QTimer* timer = FForm.findChild<QTimer*>(QStringLiteral("TmrReloadTreeView")))
        connect(timer, &QTimer::timeout, this, [this, timer] {
            // Stopped at the first tick, so the timer acts as a single shot: several restarts
            // before it fires end in one reload.
            timer->stop();
            ReloadTree();
        });
}

QString TExplorerPlaces::CollectionFile() const {
    const auto context = FForm.Context();
    return context ? context->FileName() : QString();
}

void TExplorerPlaces::PmLocationsPopup() {
    QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("PmLocations"));
    if (!menu)
        return;
    // The menu is built anew at each opening, and FPlaces is replaced along with it, so the
    // indices on the actions match the list that PlaceClick reads.
    menu->clear();
    menu->addAction(Icons().GetQIcon(RenameIcon), FForm.L(EditListText), this,
                    &TExplorerPlaces::EditListClick);
    menu->addSeparator();

    const QString collection = CollectionFile();
    FPlaces = ReadPlacesList(collection);
    // A list the user has emptied looks the same as one never written, so the defaults return at
    // the next opening.
    if (FPlaces.empty()) {
        FPlaces = DefaultPlaces([this](const QString& text) { return FForm.L(text); });
        WritePlacesList(collection, FPlaces);
    }
    for (size_t i = 0; i < FPlaces.size(); ++i) {
        std::unique_ptr<Zarvik::TPathItem> item =
            Zarvik::PathProviderManager().CreatePathItem(FPlaces[i].Path);
        // The place is left out of the menu but stays in FPlaces, so the index is the position in
        // the list and not in the menu: if the second of four places has no item, the actions
        // carry 0, 2 and 3.
        if (!item)
            continue;
        QAction* action = menu->addAction(IconOfItem(*item, PlaceIconSize), FPlaces[i].Title);
        action->setProperty(PlaceIndexProperty, int(i));
    }

    // Without exactly one selected index `info` stays null, and the entry for the image's location
    // is not offered.
    const QModelIndexList selected = FForm.Frame().ElvMain->selectionModel()->selectedIndexes();
    const TExplorerFileInfo* info =
        selected.size() == 1 ? FForm.ItemList().Model().InfoAt(selected.front().row()) : nullptr;
    if (info && OffersImageLocation(FForm.CurrentPath().PType, int(selected.size()), info->FileType)) {
        menu->addSeparator();
        QIcon icon;
        if (std::unique_ptr<Zarvik::TPathItem> folder =
                Zarvik::PathProviderManager().CreatePathItem(QFileInfo(info->FileName).path()))
            icon = IconOfItem(*folder, PlaceIconSize);
        // Covers both cases: no item could be made for the containing folder, or the item had no
        // picture.
        if (icon.isNull())
            icon = Icons().GetQIcon(DirectoryIcon);
        menu->addAction(icon, FForm.L(OpenImageLocationText), &FForm.Navigation(),
                        &TExplorerNavigationCommands::OpenImageLocationClick);
    }
}

void TExplorerPlaces::PlaceClick(int index) {
    if (index < 0 || index >= int(FPlaces.size()))
        return;
    // Made again from the path, since the items built for the menu lived only while it was being
    // filled. The item supplies the type that the new explorer path needs beside its name.
    std::unique_ptr<Zarvik::TPathItem> item =
        Zarvik::PathProviderManager().CreatePathItem(FPlaces[size_t(index)].Path);
    if (!item)
        return;
    const std::unique_ptr<TExplorerFileInfo> info = TExplorerFileInfo::CreateFromPathItem(*item);
    FForm.SetNewPathW(ExplorerPath(info->FileName, info->FileType), false);
}

void TExplorerPlaces::EditListClick() {
    if (!FormInterfaces().IsRegistered<ILinkItemSelectForm>())
        return;
    const QString collection = CollectionFile();
    TDataObjectList data;
    // Read from the registry and not from FPlaces, which holds only what the menu last showed.
    for (const TExplorerPlace& place : ReadPlacesList(collection))
        data.push_back(
            std::make_unique<TFolderLinkInfo>(place.Title, place.Path, place.Icon, place.SortOrder));
    const auto editor = std::make_shared<TLinkListEditorFolder>(&FForm, FForm.GetCurrentPath());
    // The dialog changes `data` in place; a false answer returns before anything is written, so
    // the stored list stays as it was.
    if (!LinkItemSelectForm()->Execute(EditListWidth, FForm.L(ListOfDirectoriesText), editor, data))
        return;
    TExplorerPlaceList places;
    for (const auto& object : data)
        if (const auto* link = dynamic_cast<const TFolderLinkInfo*>(object.get()))
            places.push_back({link->Title, link->Path, link->Icon, 0});
    // FPlaces is not updated here; the next opening of the menu reads the new list.
    WritePlacesList(collection, places);
}

// Returns the existing tree or makes it, so it can be called whenever a tree is needed. Code that
// must not create one asks FForm.FolderTree() instead.
TPathProvideTreeView* TExplorerPlaces::GetFolderTree() {
    if (TPathProvideTreeView* tree = FForm.FolderTree())
        return tree;
    QWidget* sheet = FForm.Frame().TsExplorer;
    auto* tree = new TPathProvideTreeView(sheet);
    tree->setObjectName(QStringLiteral("TreeView"));
    // takeAt hands the spacer over to the caller, hence the delete. It must be gone before the
    // tree is inserted at 0, or it would go on sharing the column's height.
    if (auto* column = qobject_cast<QVBoxLayout*>(sheet->layout())) {
        // The tree fills the sheet in place of its stretch.
        if (column->count() > 0 && column->itemAt(0)->spacerItem())
            delete column->takeAt(0);
        column->insertWidget(0, tree, 1);
    }
    tree->SetPopupMenu(FForm.ToolBars().Menu(QStringLiteral("PmTreeView")));
    connect(tree, &TPathProvideTreeView::OnSelectPathItem, this,
            [this](QObject*, Zarvik::TPathItem* item) { FForm.SetPathItem(item); });
    tree->SetAcceptsFileDrops(true);
    connect(tree, &TPathProvideTreeView::FilesDropped, this,
            [this](const QStringList& files, Qt::DropAction action, const QString& folder, bool rightButton) {
                FForm.FileTransfer().DropOntoFolder(files, action, folder, rightButton);
            });
    tree->installEventFilter(this);
    FTree = tree;
    // Registered before the home directory is loaded, so anything that asks for the tree during
    // the load finds this one and does not build a second.
    FForm.SetFolderTree(tree);
    tree->LoadHomeDirectory(&FForm);
    return tree;
}

void TExplorerPlaces::SelectCurrentInTree() {
    TPathProvideTreeView* tree = FForm.FolderTree();
    // For a search the tree's selection stays where it was.
    if (!tree || FForm.CurrentPath().PType == EXPLORER_ITEM_SEARCH)
        return;
    if (Zarvik::TPathItem* item = FForm.Frame().PePath->PathEx())
        tree->SelectPathItem(item);
}

void TExplorerPlaces::FollowCurrentPlace() {
    GetFolderTree();
    SelectCurrentInTree();
}

// Without a tree there is nothing to do, as GetFolderTree loads a new one from scratch. After a
// reload the selection is set again from the window's current path.
void TExplorerPlaces::ReloadTree() {
    TPathProvideTreeView* tree = FForm.FolderTree();
    if (!tree)
        return;
    tree->Reload();
    SelectCurrentInTree();
}

void TExplorerPlaces::TreeOpenInNewWindowClick() {
    TPathProvideTreeView* tree = FForm.FolderTree();
    Zarvik::TPathItem* item = tree ? tree->PopupItem() : nullptr;
    const std::shared_ptr<IExplorerManager> manager = ExplorerManager();
    if (!item || !manager)
        return;
    const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
    if (!explorer)
        return;
    // The place is set before Show, so the window already has it when it appears.
    explorer->SetPathItem(item);
    explorer->Show();
    // IExplorerForm is an interface, so the widget behind it is reached by a cast; a form that is
    // no widget is shown but not activated.
    if (auto* window = dynamic_cast<QWidget*>(explorer.get()))
        window->activateWindow();
}

void TExplorerPlaces::TreeRefreshClick() {
    TPathProvideTreeView* tree = FForm.FolderTree();
    Zarvik::TPathItem* item = tree ? tree->PopupItem() : nullptr;
    if (!item)
        return;
    tree->RefreshPathItem(item);
    // Looked up by path after the refresh, so the index belongs to the tree as it is now and not
    // as it was before.
    const QModelIndex node = tree->FindNodeByPath(item->GetPath());
    if (node.isValid())
        tree->expand(node);
}

bool TExplorerPlaces::eventFilter(QObject* watched, QEvent* event) {
    // Asked also while the window comes apart: the tree is known by its own pointer.
    if (watched == FTree.data() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5) {
        ReloadTree();
        // True consumes the key, so the tree itself does not see F5; other events go on to the
        // base filter.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
