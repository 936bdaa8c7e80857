/*
 * Moves one explorer window between places. Typed text is classified by free functions that touch
 * no window, and ApplyDecision carries out the verdict; path items are routed by their class
 * instead, and both ways reach the form's SetNewPathW. The move itself updates history, address
 * bar, caption, watcher and list, then starts a loader stamped with the form's new state id.
 * One-shot flags such as FRecordHistory and FFileToSelectChosen must be set before a move, which
 * uses them up. The rest reports progress in the status bar, fills the history menus and reacts to
 * portable devices, listing the place again where needed.
 */
#include "uExplorerNavigation.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "uDBListView.h"
#include "uDatabaseDirectories.h"
#include "uDesktopApplications.h"
#include "uDeviceManager.h"
#include "uDevicePaths.h"
#include "uDriveUtils.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerHistory.h"
#include "uExplorerKeys.h"
#include "uExplorerListView.h"
#include "uExplorerMapTab.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerPlaces.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerSearch.h"
#include "uExplorerSearchProviders.h"
#include "uExplorerSearchRules.h"
#include "uExplorerShelfProvider.h"
#include "uExplorerThread.h"
#include "uExplorerToolBars.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uManagerExplorer.h"
#include "uMediaAssociations.h"
#include "uMessageBoxDB.h"
#include "uSettings.h"
#include "uShellContextMenu.h"
#include "uSpecialFolders.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

const QString KeyPath = QStringLiteral("Path");
const QString KeyPathType = QStringLiteral("PathType");
const QString KeyShowStatusBar = QStringLiteral("ShowStatusBar");
const QString ErrorCaption = QStringLiteral("Error");
const QString WarningCaption = QStringLiteral("Warning");
const QString DevicesPrefix = QStringLiteral("Devices\\");
const QString SearchFolderMarker = QStringLiteral("::");
// Dynamic property on a history menu's action: the index into the paths kept for that menu.
// Actions without it are ignored by the click handler.
const char* const HistoryIndexProperty = "HistoryIndex";
constexpr int HistoryIconSize = 16;

// Strips all closing slashes but stops at one character, so "/a//" becomes "/a" and the root "/"
// stays "/".
QString WithoutTrailingSlash(const QString& path) {
    QString result = path;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Empty text counts as the home place, just like its translated name in any letter case.
bool IsHomeText(const QString& text, const TPathStringTests& tests) {
    return text.isEmpty() || SameText(text, tests.MyComputer);
}

TPathStringDecision Navigate(const QString& path, int type, bool quiet) {
    TPathStringDecision decision;
    decision.Action = TPathStringAction::Navigate;
    decision.Path = path;
    decision.Type = type;
    decision.Quiet = quiet;
    return decision;
}

// An empty caption means a silent refusal: ApplyDecision then shows no message box but still
// restores the address bar.
TPathStringDecision NotFound(const QString& text, const QString& caption) {
    TPathStringDecision decision;
    decision.Action = TPathStringAction::NotFound;
    decision.Path = text;
    decision.MessageCaption = caption;
    return decision;
}

// Matches derived classes too, so a chain of these tests must ask for a derived class before its
// base.
template <class TItem> bool Is(const Zarvik::TPathItem& item) {
    return dynamic_cast<const TItem*>(&item) != nullptr;
}

// Asks in a fixed order: provider places, then a folder on disk, then home, then refusal. The
// quiet flag survives for folders and drives alone; provider places and home come back as not
// quiet, so the tree may follow them. The returned path keeps its slash as given: "/home/a/" is
// tested as "/home/a" but navigated to as "/home/a/".
TPathStringDecision ClassifyNewPath(const QString& text, bool quiet, const TPathStringTests& tests) {
    // Places that only a provider knows: searches, groups, persons and devices.
    const int placeType = tests.PlaceType ? tests.PlaceType(text) : -1;
    // A directory, drive or share yields -1 from NavigationTypeOfItem, and place types not listed
    // here are passed over as well; both go on to the disk tests.
    switch (placeType) {
    case EXPLORER_ITEM_SEARCH:
    case EXPLORER_ITEM_GROUP:
    case EXPLORER_ITEM_PERSON:
    case EXPLORER_ITEM_DEVICE:
    case EXPLORER_ITEM_DEVICE_STORAGE:
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
        return Navigate(text, placeType, false);
    default:
        break;
    }
    const QString folder = WithoutTrailingSlash(text);
    // Home is ruled out before the disk is asked, so its name cannot be taken for a folder.
    if (!IsHomeText(text, tests) && tests.FolderExists(folder))
        return Navigate(text, tests.IsDrive(folder) ? EXPLORER_ITEM_DRIVE : EXPLORER_ITEM_FOLDER, quiet);
    if (IsHomeText(text, tests))
        return Navigate(QString(), EXPLORER_ITEM_MYCOMPUTER, false);
    return NotFound(folder, ErrorCaption);
}

// Accepts more than ClassifyNewPath: the network's name and existing files too. A folder is handed
// on to ClassifyNewPath, which decides between drive and folder.
TPathStringDecision ClassifyStringPath(const QString& text, bool quiet, const TPathStringTests& tests) {
    if (IsHomeText(text, tests))
        return ClassifyNewPath(text, quiet, tests);
    if (SameText(text, tests.Network))
        return Navigate(tests.Network, EXPLORER_ITEM_NETWORK, quiet);
    // The path handed on ends in a slash while the test runs without it: "/home/a" is tested as it
    // stands and passed on as "/home/a/".
    const QString folder = text.endsWith(u'/') ? text : text + u'/';
    if (tests.FolderExists(WithoutTrailingSlash(folder)))
        return ClassifyNewPath(folder, quiet, tests);
    // Reached when the text is no folder, so a match here is opened instead of navigated to.
    if (tests.FileExists(text)) {
        TPathStringDecision decision;
        decision.Action = TPathStringAction::OpenFile;
        decision.Path = text;
        return decision;
    }
    // A quiet request gets an empty caption, and with it no message box.
    return NotFound(text, quiet ? QString() : WarningCaption);
}

} // namespace

// Everything asked of the outside goes through the tests argument, so the rules can run without a
// window or a disk. PlaceType may be left unset; FolderExists, IsDrive and, for StringPath,
// FileExists are called without a check and must be set.
TPathStringDecision ClassifyPathString(const QString& text, TPathStringMode mode, bool quiet,
                                       const TPathStringTests& tests) {
    return mode == TPathStringMode::NewPath ? ClassifyNewPath(text, quiet, tests)
                                            : ClassifyStringPath(text, quiet, tests);
}

TPathStringTests SystemPathStringTests(const QString& myComputer, const QString& network) {
    TPathStringTests tests;
    // Builds a path item just to learn its type and frees it on return. Text that no provider can
    // read gives -1, the same answer as for disk places.
    tests.PlaceType = [](const QString& path) {
        const std::unique_ptr<Zarvik::TPathItem> item = Zarvik::PathProviderManager().CreatePathItem(path);
        return item ? NavigationTypeOfItem(*item) : -1;
    };
    // "/" starts every real path: a relative name is never taken from the process's folder.
    tests.FolderExists = [](const QString& path) {
        return QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
    };
    tests.FileExists = [](const QString& path) {
        const QFileInfo info(path);
        // QFileInfo follows symbolic links, so a link to a folder is no file here and a broken
        // link does not exist.
        return QDir::isAbsolutePath(path) && info.exists() && !info.isDir();
    };
    tests.IsDrive = [](const QString& path) { return IsDrive(path); };
    tests.MyComputer = myComputer;
    tests.Network = network;
    return tests;
}

// Returns -1 for a place without a loader, which StartLoader takes as nothing to do. A search gets
// its loader from SearchLoaderTypeOf instead, since the type of the place does not tell which
// search it is.
int LoaderTypeOfPathType(int pathType) {
    switch (pathType) {
    case EXPLORER_ITEM_FOLDER:
    case EXPLORER_ITEM_DRIVE:
    case EXPLORER_ITEM_SHARE:
        return ExplorerModeFolder;
    case EXPLORER_ITEM_MYCOMPUTER:
        return ExplorerModeHome;
    case EXPLORER_ITEM_NETWORK:
        return ExplorerModeNetwork;
    case EXPLORER_ITEM_WORKGROUP:
        return ExplorerModeWorkgroup;
    case EXPLORER_ITEM_COMPUTER:
        return ExplorerModeComputer;
    case EXPLORER_ITEM_PERSON_LIST:
        return ExplorerModePersons;
    case EXPLORER_ITEM_PERSON:
        return ExplorerModePerson;
    case EXPLORER_ITEM_GROUP_LIST:
        return ExplorerModeGroups;
    case EXPLORER_ITEM_GROUP:
        return ExplorerModeGroup;
    case EXPLORER_ITEM_DEVICE:
    case EXPLORER_ITEM_DEVICE_STORAGE:
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
        return ExplorerModeDevice;
    case EXPLORER_ITEM_SHELF:
        return ExplorerModeShelf;
    default:
        break;
    }
    // Relies on the collection places having consecutive constants. A new one must lie between
    // these two bounds, which ShowsListBackground and SetAddressAndCaption use as well.
    if (pathType >= EXPLORER_ITEM_CALENDAR && pathType <= EXPLORER_ITEM_COLLECTION_DUPLICATES)
        return ExplorerModeCollectionPlaces;
    return -1;
}

// A search item of none of these classes gives -1, and then no loader is started.
int SearchLoaderTypeOf(const Zarvik::TPathItem& item) {
    // The image search is a file search too: it is asked first.
    if (dynamic_cast<const TImageSearchItem*>(&item))
        return ExplorerModeImageSearch;
    if (dynamic_cast<const TFileSearchItem*>(&item))
        return ExplorerModeFileSearch;
    if (dynamic_cast<const TDBSearchItem*>(&item))
        return ExplorerModeCollectionSearch;
    return -1;
}

int SearchModeOfLoaderType(int loaderType) {
    switch (loaderType) {
    case ExplorerModeFileSearch:
        return SearchModeFiles;
    case ExplorerModeImageSearch:
        return SearchModeImages;
    case ExplorerModeCollectionSearch:
        return SearchModeCollection;
    default:
        return -1;
    }
}

// Goes by ranges of constants, so their order matters. A disk folder gets the background through
// inCollectionFolders, which the caller works out from the collection's folders.
bool ShowsListBackground(int pathType, bool inCollectionFolders) {
    return inCollectionFolders || (pathType >= EXPLORER_ITEM_SEARCH && pathType <= EXPLORER_ITEM_GROUP) ||
           (pathType >= EXPLORER_ITEM_CALENDAR && pathType <= EXPLORER_ITEM_COLLECTION_DUPLICATES);
}

// Disk items are sent as text, so the classification checks again that the folder exists and
// whether it is a drive. The others carry their type straight to SetNewPathW. Home and network
// drop their path, as the type alone names the place. The first matching class wins.
TPathItemRoute RouteOfPathItem(const Zarvik::TPathItem& item) {
    const auto place = [](int type, bool emptyPath = false) {
        return TPathItemRoute{TPathItemRouteKind::NewPathW, type, emptyPath};
    };
    if (Is<Zarvik::TDirectoryItem>(item) || Is<Zarvik::TDriveItem>(item) || Is<Zarvik::TShareItem>(item))
        return {TPathItemRouteKind::StringPath, -1, false};
    if (Is<Zarvik::TComputerItem>(item))
        return place(EXPLORER_ITEM_COMPUTER);
    if (Is<Zarvik::THomeItem>(item))
        return place(EXPLORER_ITEM_MYCOMPUTER, true);
    if (Is<Zarvik::TNetworkItem>(item))
        return place(EXPLORER_ITEM_NETWORK, true);
    if (Is<Zarvik::TWorkGroupItem>(item))
        return place(EXPLORER_ITEM_WORKGROUP);
    if (Is<TPersonsItem>(item))
        return place(EXPLORER_ITEM_PERSON_LIST);
    if (Is<TGroupsItem>(item))
        return place(EXPLORER_ITEM_GROUP_LIST);
    if (Is<TGroupItem>(item))
        return place(EXPLORER_ITEM_GROUP);
    if (Is<TPersonItem>(item))
        return place(EXPLORER_ITEM_PERSON);
    if (Is<TPortableDeviceItem>(item))
        return place(EXPLORER_ITEM_DEVICE);
    if (Is<TPortableStorageItem>(item))
        return place(EXPLORER_ITEM_DEVICE_STORAGE);
    if (Is<TPortableDirectoryItem>(item))
        return place(EXPLORER_ITEM_DEVICE_DIRECTORY);
    if (Is<TShelfItem>(item))
        return place(EXPLORER_ITEM_SHELF);
    if (Is<TDateStackItem>(item))
        return place(EXPLORER_ITEM_CALENDAR);
    if (Is<TDateStackYearItem>(item))
        return place(EXPLORER_ITEM_CALENDAR_YEAR);
    if (Is<TDateStackMonthItem>(item))
        return place(EXPLORER_ITEM_CALENDAR_MONTH);
    if (Is<TDateStackDayItem>(item))
        return place(EXPLORER_ITEM_CALENDAR_DAY);
    if (Is<TCollectionItem>(item))
        return place(EXPLORER_ITEM_COLLECTION);
    if (Is<TCollectionFolder>(item))
        return place(EXPLORER_ITEM_COLLECTION_DIRECTORY);
    if (Is<TCollectionDeletedItemsFolder>(item))
        return place(EXPLORER_ITEM_COLLECTION_DELETED);
    if (Is<TCollectionDuplicateItemsFolder>(item))
        return place(EXPLORER_ITEM_COLLECTION_DUPLICATES);
    return {};
}

// The search is asked first because RouteOfPathItem has no case for it. Directories, drives and
// shares give -1 since their route is StringPath, which leaves their type to the disk tests.
int NavigationTypeOfItem(const Zarvik::TPathItem& item) {
    if (dynamic_cast<const TSearchItem*>(&item))
        return EXPLORER_ITEM_SEARCH;
    const TPathItemRoute route = RouteOfPathItem(item);
    return route.Kind == TPathItemRouteKind::NewPathW ? route.Type : -1;
}

// The navigator and both timers are children of the form, so Qt deletes them with it. Neither
// timer is started here.
TExplorerNavigator::TExplorerNavigator(TExplorerForm& form) : QObject(&form), FForm(form) {
    // The frame's timers: the tree's delayed reload and the drop-target highlight.
    FTmrReloadTreeView = new QTimer(&form);
    FTmrReloadTreeView->setObjectName(QStringLiteral("TmrReloadTreeView"));
    // Holds for a plain start(). DeviceEvent starts the timer with a delay of its own, and QTimer
    // then keeps that one as its interval.
    FTmrReloadTreeView->setInterval(200);
    FDragTimer = new QTimer(&form);
    FDragTimer->setObjectName(QStringLiteral("DragTimer"));
    FDragTimer->setInterval(100);
}

// Does nothing more if FormDestroy was already called, because FRegistered is then false.
TExplorerNavigator::~TExplorerNavigator() {
    FormDestroy();
}

QString TExplorerNavigator::MyComputer() const {
    return FForm.L(MyComputerText);
}

// Registers the window and connects its controls first. The last path is loaded at the end because
// that move already uses the address bar and the tool bar handlers.
void TExplorerNavigator::FormCreate() {
    TManagerExplorer::Instance()->AddExplorer(&FForm);
    FRegistered = true;
    // The device manager keeps this callback until FormDestroy; the guarded pointer makes a call
    // after the navigator's end do nothing.
    QPointer<TExplorerNavigator> self(this);
    GetDeviceEventManager()->RegisterNotification(
        &FForm, AllPortableEvents,
        [self](TPortableEventType event, const QString&, const QString&, const QString& itemPath) {
            if (self)
                self->DeviceEvent(int(event), itemPath);
        });
    // The filter watches the form for its Show event, which arms FRememberPath.
    FForm.installEventFilter(this);
    ConnectAddressBar();
    ConnectHistoryMenus();
    TExplorerToolBars& bars = FForm.ToolBars();
    bars.SetHandler(QStringLiteral("NewWindow1"), [this] { NewWindowClick(); });
    connect(&FForm.Keys(), &TExplorerKeys::CommandRequested, this, [this](TExplorerCommand command, int) {
        if (command == TExplorerCommand::StopLoading)
            TbStopClick();
    });
    if (FForm.GoToLastPath())
        LoadLastPath();
}

// Undoes the registrations of FormCreate, with the form as the key in both managers. FRegistered
// makes a second call, or one without FormCreate, harmless.
void TExplorerNavigator::FormDestroy() {
    if (!FRegistered)
        return;
    FRegistered = false;
    TManagerExplorer::Instance()->RemoveExplorer(&FForm);
    GetDeviceEventManager()->UnregisterNotification(&FForm);
    FTmrReloadTreeView->stop();
}

// Without an address bar nothing here is connected, and the copy and edit entries of its menu get
// no handler either.
void TExplorerNavigator::ConnectAddressBar() {
    Zarvik::TPathEditor* bar = FForm.Frame().PePath;
    if (!bar)
        return;
    bar->SetLoadingText(FForm.L(Zarvik::PathEditorDefaultLoadingText));
    connect(bar, &Zarvik::TPathEditor::OnUserChange, this, [this, bar](QObject*) {
        if (Zarvik::TPathItem* item = bar->PathEx())
            SetPathItem(item);
    });
    // Text the bar itself cannot read takes the same way as a path not found: a message, then the
    // bar goes back to the current place.
    connect(bar, &Zarvik::TPathEditor::OnPathRejected, this,
            [this](QObject*, const QString& text) { ApplyDecision(NotFound(text, WarningCaption), false); });
    connect(bar, &Zarvik::TPathEditor::OnBreakLoading, this, [this](QObject*) { TbStopClick(); });
    // Marked as handled only if the menu exists; otherwise the flag stays as the bar set it.
    connect(bar, &Zarvik::TPathEditor::OnContextPopup, this,
            [this](QObject*, QPoint position, bool& handled) {
                if (QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("PmPathMenu"))) {
                    menu->popup(position);
                    handled = true;
                }
            });
    connect(bar, &Zarvik::TPathEditor::OnImageContextPopup, this,
            [this](QObject*, QPoint position, bool& handled) {
                const QString path = FForm.GetCurrentPath();
                // Set before the checks below, so a place that gets no menu reports the click as
                // handled too.
                handled = true;
                // A device has no desktop actions; a place that is no folder has none either.
                if (path.startsWith(DevicesPrefix, Qt::CaseInsensitive))
                    return;
                const QString folder = WithoutTrailingSlash(path);
                // The position arrives in screen coordinates, while the shell menu is given it
                // relative to the window.
                if (QFileInfo(folder).isDir())
                    ShowShellContextMenu({folder}, FForm.mapFromGlobal(position), &FForm);
            });
    // Maps the bar's own icon keys to resource names. The table is built once and shared by the
    // bars of all windows; an unknown key or an icon that fails to load gives null.
    bar->GetSystemIcon = [](Zarvik::TPathEditor*, const QString& key) -> std::unique_ptr<Zarvik::TPathImage> {
        static const QHash<QString, QString> icons{
            {Zarvik::PathEditorPlaceholderIcon, QStringLiteral("DIRECTORY")},
            {Zarvik::PathEditorLoadingIcon, QStringLiteral("SEARCH")},
            {Zarvik::PathEditorReloadIcon, QStringLiteral("REFRESH_THUM")},
            {Zarvik::PathEditorStopIcon, QStringLiteral("EXPLORER_BREAK_SMALL")}};
        const QString name = icons.value(key);
        if (name.isEmpty())
            return nullptr;
        QImage icon = LoadIconFromResourceEx(name, 16);
        return icon.isNull() ? nullptr : Zarvik::TPathImage::CreateFromIcon(std::move(icon));
    };
    // Puts an icon on the home item alone. Other items, and home when its icon cannot be loaded,
    // keep the image they have.
    bar->GetItemIconEvent = [](Zarvik::TPathEditor*, Zarvik::TPathItem* item) {
        if (!dynamic_cast<Zarvik::THomeItem*>(item))
            return;
        QImage icon = LoadIconFromResourceEx(QStringLiteral("COMPUTER"), 16);
        if (!icon.isNull())
            item->UpdateImage(Zarvik::TPathImage::CreateFromIcon(std::move(icon)));
    };
    TExplorerToolBars& bars = FForm.ToolBars();
    bars.SetHandler(QStringLiteral("MiCopyAddress"), [this] {
        if (QClipboard* clipboard = QApplication::clipboard())
            clipboard->setText(FForm.GetCurrentPath());
    });
    bars.SetHandler(QStringLiteral("MiEditAddress"), [bar] {
        bar->StartEdit();
        bar->setFocus();
    });
}

// The menus are filled when they are about to show, not on each move. A direction without a menu
// is skipped whole, so its button gets no middle click handling either.
void TExplorerNavigator::ConnectHistoryMenus() {
    TExplorerToolBars& bars = FForm.ToolBars();
    for (const bool back : {true, false}) {
        QMenu* menu = bars.Menu(back ? QStringLiteral("PopupMenuBack") : QStringLiteral("PopupMenuForward"));
        if (!menu)
            continue;
        connect(menu, &QMenu::aboutToShow, this, [this, menu, back] { FillHistoryMenu(menu, back); });
        connect(menu, &QMenu::triggered, this, [this, menu](QAction* action) {
            // Entries put there while the list is loading carry no index, so a click on them does
            // nothing.
            const QVariant index = action->property(HistoryIndexProperty);
            if (index.isValid())
                HistoryEntryClick(menu, index.toInt());
        });
        if (QToolButton* button = bars.Button(back ? QStringLiteral("TbBack") : QStringLiteral("TbForward")))
            button->installEventFilter(this);
    }
}

// One filter serves the form and both history buttons and tells the buttons apart by object name.
// The middle press is consumed, so the button does not see it; other events pass on.
bool TExplorerNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FForm) {
        // Every show arms the remember-path flag.
        if (event->type() == QEvent::Show)
            FRememberPath = true;
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        const QString name = watched->objectName();
        if (name == QStringLiteral("TbBack") || name == QStringLiteral("TbForward")) {
            BackOrForwardMiddleClick(name == QStringLiteral("TbBack"));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Makes the move in an order that matters: the focused item is read before the list is emptied,
// the new state id is made before the watcher and the loader take it, and the view is set before
// the loader copies it. A quiet move does not make the tree follow, for moves that came from the
// tree itself.
void TExplorerNavigator::SetNewPathW(const TExplorerPath& target, bool quiet) {
    QString path = target.Path;
    const int type = target.PType;
    // An optional hook, run before anything has changed, so the form still shows the old place.
    if (PlaceChanging)
        PlaceChanging(type);
    TExplorerListView& list = FForm.ListView();
    list.ClearUpdatingFiles();
    // Step 3: the home place has no parent.
    FForm.Navigation().SetUpEnabled(type != EXPLORER_ITEM_MYCOMPUTER);
    const auto context = FForm.Context();
    const bool diskPlace =
        type == EXPLORER_ITEM_FOLDER || type == EXPLORER_ITEM_DRIVE || type == EXPLORER_ITEM_SHARE;
    const bool inCollection =
        diskPlace && context && PathInCollectionFolders(context->FileName(), path, true);
    FForm.SetListBackgroundShown(ShowsListBackground(type, inCollection));

    // The place left remembers its focused item; the new one joins the history.
    TStringsHistoryW& history = FForm.History();
    // Must be read here, since the model is emptied further down.
    const QModelIndex focused = FForm.Frame().ElvMain->selectionModel()->currentIndex();
    // The place listed again (F5, another view) keeps the item the user had picked.
    QString reselect;
    if (const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(focused.row())) {
        history.UpdateLastFileForCurrentState(info->FileName);
        const TExplorerPath& shown = FForm.CurrentPath();
        if (shown.Path == path && shown.PType == type &&
            FForm.Frame().ElvMain->selectionModel()->isSelected(focused))
            reselect = info->FileName;
    }
    // The user's picked item gives way to a file chosen through SetFileToSelect. With neither,
    // FFileToSelect keeps its value from the end of the previous move. The chosen flag holds for
    // one move, so it is cleared in either case.
    if (!FFileToSelectChosen && !reselect.isEmpty())
        FFileToSelect = reselect;
    FFileToSelectChosen = false;
    // False for a move made from the history menu, whose entry is already the current position;
    // adding it would record the visit twice. Listing the same path and type again adds nothing
    // either.
    if (FRecordHistory) {
        const TExplorerPath current = history.GetCurrentPath();
        if (history.Count() == 0 || current.Path != path || current.PType != type)
            history.Add(ExplorerPath(path, type), QString());
    }

    // Takes the path by reference and empties it for home, so currentPath must be copied after
    // this call.
    SetAddressAndCaption(path, type);
    const QString currentPath = path;

    // A search lists its folder with its text as the mask; the current path stays the whole search.
    QString folder = path;
    QString mask;
    int loaderType = LoaderTypeOfPathType(type);
    if (type == EXPLORER_ITEM_SEARCH) {
        std::unique_ptr<Zarvik::TPathItem> item = Zarvik::PathProviderManager().CreatePathItem(target.Path);
        auto* search = dynamic_cast<TSearchItem*>(item.get());
        // If the path cannot be read back as a search, the loader type is -1: the place changes
        // but nothing is listed.
        loaderType = search ? SearchLoaderTypeOf(*search) : -1;
        if (search) {
            mask = search->SearchTerm();
            folder = search->SearchPath();
            // A search without a folder is captioned as one in the home place.
            const QString place = folder.isEmpty() ? MyComputer() : FForm.L(folder);
            FForm.setWindowTitle(place + QStringLiteral(" - ") + search->GetDisplayName());
            FForm.Frame().PePath->SetPathItem(search);
            FForm.Search().LoadSearchMode(SearchModeOfLoaderType(loaderType));
        }
        // Start further down runs for disk places only, so a watch left from the folder shown
        // before has to be ended here.
        FForm.FolderWatcher().StopWatch();
    }

    // Has to precede both FolderWatcher().Start and StartLoader. They take GetStateID, and results
    // under the old id would count as those of the place being left.
    FForm.NewFormState();
    FForm.SetCurrentExplorerPath(ExplorerPath(currentPath, type));

    if (type == EXPLORER_ITEM_FOLDER || type == EXPLORER_ITEM_DRIVE || type == EXPLORER_ITEM_SHARE) {
        // Folders and drives are watched with a closing slash, so "/a" becomes "/a/"; a share is
        // passed as it is.
        const QString watched = type == EXPLORER_ITEM_SHARE || path.endsWith(u'/') ? path : path + u'/';
        FForm.FolderWatcher().Start(watched, &FForm, &FForm, FForm.GetStateID(), false, 0);
    }

    // Back to recording, so that switching it off covers a single move.
    FRecordHistory = true;
    // Cutting needs a registered handler and a place with items of its own, which home and a
    // search are not.
    if (QToolButton* cut = FForm.ToolBars().Button(QStringLiteral("TbCut")))
        cut->setEnabled(FForm.ToolBars().HasHandler(QStringLiteral("TbCut")) &&
                        type != EXPLORER_ITEM_MYCOMPUTER && type != EXPLORER_ITEM_SEARCH);

    // The place left takes its items, their infos and pictures along: infos kept by file name would
    // keep the same files of a later visit out of the list.
    FForm.ItemList().ClearList();
    FForm.ItemList().Model().ClearAll();
    // Nothing is selected in the new place: the summary and the bottom bar speak of the place itself.
    FForm.ListView1SelectItem(-1);
    // The view is settled before StartLoader, which copies the form's view info into its request.
    list.LoadViewSettings();
    list.ApplyListViewStyle();
    StartLoader(folder, mask, loaderType);

    // The tree follows unless the move came from it (or a search went back to its folder).
    if (!quiet && FForm.Frame().PcTasks->currentIndex() == 0)
        FForm.Places().FollowCurrentPlace();

    // Going up later selects the folder just left.
    if (FRememberPath)
        FFileToSelect = currentPath;

    // The lists of groups and persons keep the filter text at hand; it is applied item by item.
    if (type == EXPLORER_ITEM_PERSON_LIST || type == EXPLORER_ITEM_GROUP_LIST)
        list.ShowFilter(false);
    else
        list.HideFilter(false);

    if (TExplorerMapTab* map = FForm.MapTabPart())
        map->DisableSaveLocation();
}

// Shows the place in the address bar and the window title. The path is an in-out parameter: home
// empties it, whatever text came in. A search has no case here; SetNewPathW sets its title and
// address afterwards.
void TExplorerNavigator::SetAddressAndCaption(QString& path, int type) {
    Zarvik::TPathEditor* bar = FForm.Frame().PePath;
    const auto showItem = [&](bool captionIsName) {
        // The item is freed when the lambda ends, so the bar must not hold on to this pointer. If
        // no provider can read the path, address and title stay as they were.
        std::unique_ptr<Zarvik::TPathItem> item = Zarvik::PathProviderManager().CreatePathItem(path);
        if (!item)
            return;
        bar->SetPathItem(item.get());
        FForm.setWindowTitle(captionIsName ? item->GetDisplayName() : path);
    };
    switch (type) {
    case EXPLORER_ITEM_MYCOMPUTER: {
        Zarvik::THomeItem home;
        home.ApplyDisplayNameHook();
        bar->SetPathItem(&home);
        FForm.setWindowTitle(home.GetDisplayName());
        path.clear();
        break;
    }
    case EXPLORER_ITEM_FOLDER:
    case EXPLORER_ITEM_DRIVE:
    case EXPLORER_ITEM_SHARE:
        // The title goes without the closing slash while the bar gets the path as it is:
        // "/home/a/" is titled "/home/a".
        FForm.setWindowTitle(WithoutTrailingSlash(path));
        bar->SetPath(path);
        break;
    case EXPLORER_ITEM_NETWORK: {
        Zarvik::TNetworkItem network(NetworkText, Zarvik::PATH_LOAD_NO_IMAGE, 0);
        network.ApplyDisplayNameHook();
        bar->SetPathItem(&network);
        FForm.setWindowTitle(network.GetDisplayName());
        break;
    }
    case EXPLORER_ITEM_WORKGROUP:
    case EXPLORER_ITEM_COMPUTER:
    case EXPLORER_ITEM_DEVICE:
    case EXPLORER_ITEM_DEVICE_STORAGE:
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
        showItem(false);
        break;
    case EXPLORER_ITEM_GROUP_LIST:
        showItem(true);
        // The groups show as tiles.
        FForm.SetListViewTypeValue(ExplorerViewTile);
        // The action has to be checkable first, or the check would not show.
        if (QAction* tile = FForm.ToolBars().Entry(QStringLiteral("Tile2"))) {
            tile->setCheckable(true);
            tile->setChecked(true);
        }
        break;
    case EXPLORER_ITEM_PERSON_LIST:
    case EXPLORER_ITEM_PERSON:
    case EXPLORER_ITEM_GROUP:
    case EXPLORER_ITEM_SHELF:
        showItem(true);
        break;
    default:
        if (type >= EXPLORER_ITEM_CALENDAR && type <= EXPLORER_ITEM_COLLECTION_DUPLICATES)
            showItem(true);
        break;
    }
}

// Packs what the loader needs into one request, so it works from copies of the view settings. The
// state id marks its results as belonging to this visit, and a negative loader type leaves the
// list empty.
void TExplorerNavigator::StartLoader(const QString& folder, const QString& mask, int loaderType) {
    if (loaderType < 0)
        return;
    TExplorerThreadRequest request;
    request.Context = FForm.Context();
    request.Folder = folder;
    request.Mask = mask;
    request.Mode = loaderType;
    request.ViewInfo = FForm.GetViewInfo();
    // Names the item to select once it is listed. Going up from "/a/b/" to "/a/", this is still
    // "/a/b/", stored at the end of the move into that folder.
    request.ViewInfo.FileToSelect = FFileToSelect;
    request.ViewInfo.ShowPrivate = TManagerExplorer::Instance()->ShowPrivate();
    request.Owner = &FForm;
    request.ListTarget = &FForm;
    request.StatusTarget = &FForm;
    request.State = FForm.GetStateID();
    FForm.Frame().PePath->SetCanBreakLoading(true);
    // If the loader cannot start, no end of loading will be reported, so the bar's stop button is
    // switched off here. The error is logged and the window stays on the new, empty place.
    try {
        TExplorerThread::Start(std::move(request));
    } catch (const std::exception& error) {
        EventLogException(error);
        FForm.Frame().PePath->SetCanBreakLoading(false);
    }
}

// Does not look for files or the network's name; SetStringPath does.
void TExplorerNavigator::SetNewPath(const QString& path, bool quiet) {
    ApplyDecision(ClassifyPathString(path, TPathStringMode::NewPath, quiet,
                                     SystemPathStringTests(MyComputer(), FForm.L(NetworkText))),
                  false);
}

// Home text also clears the address bar before the move, so what was typed does not linger there.
void TExplorerNavigator::SetStringPath(const QString& path, bool quiet) {
    const TPathStringTests tests = SystemPathStringTests(MyComputer(), FForm.L(NetworkText));
    ApplyDecision(ClassifyPathString(path, TPathStringMode::StringPath, quiet, tests),
                  path.isEmpty() || SameText(path, tests.MyComputer));
}

// The single place where a classification takes effect. Caption and message are translated here,
// and the path is put in after translation because the lookup needs the text with its "%s".
void TExplorerNavigator::ApplyDecision(const TPathStringDecision& decision, bool resetAddressBar) {
    switch (decision.Action) {
    case TPathStringAction::Navigate:
        if (resetAddressBar)
            FForm.Frame().PePath->SetPath(QString());
        FForm.SetNewPathW(ExplorerPath(decision.Path, decision.Type), decision.Quiet);
        return;
    case TPathStringAction::OpenFile:
        OpenFile(decision.Path);
        return;
    case TPathStringAction::NotFound:
        if (!decision.MessageCaption.isEmpty())
            MessageBoxDB(&FForm, FForm.L(DirectoryNotFoundText).replace(QStringLiteral("%s"), decision.Path),
                         FForm.L(decision.MessageCaption), TD_ICON_ERROR, TD_BUTTON_OK);
        RestoreAddressBar();
        return;
    }
}

void TExplorerNavigator::RestoreAddressBar() {
    // The bar would keep the refused text as its path, and the next input it cannot read would go back
    // to that text and be refused in its name.
    Zarvik::TPathEditor* bar = FForm.Frame().PePath;
    if (!bar)
        return;
    const TExplorerPath& current = FForm.CurrentPath();
    switch (current.PType) {
    case EXPLORER_ITEM_MYCOMPUTER: {
        Zarvik::THomeItem home;
        home.ApplyDisplayNameHook();
        bar->SetPathItem(&home);
        break;
    }
    case EXPLORER_ITEM_FOLDER:
    case EXPLORER_ITEM_DRIVE:
    case EXPLORER_ITEM_SHARE:
        bar->SetPath(current.Path);
        break;
    default:
        // Searches, devices and collection places are rebuilt from their stored path. If that
        // fails, the bar is left alone.
        if (std::unique_ptr<Zarvik::TPathItem> item =
                Zarvik::PathProviderManager().CreatePathItem(current.Path))
            bar->SetPathItem(item.get());
        break;
    }
}

void TExplorerNavigator::OpenFile(const QString& fileName) {
    if (IsGraphicFile(fileName)) {
        // Checked first because the viewer returned by ViewerForm is used below without a null
        // test. Without a viewer an image is logged and not passed to the default application.
        if (!FormInterfaces().IsRegistered<IViewerForm>()) {
            EventLog(QStringLiteral("Explorer: no viewer to show ") + fileName);
            return;
        }
        const std::shared_ptr<IViewerForm> viewer = ViewerForm();
        viewer->ExecuteDirectoryWithFileOnThread(fileName);
        viewer->Show();
        viewer->RestoreFromMinimized();
        return;
    }
    // Opened by its type's application; a runnable file is never started.
    if (!OpenWithDefaultApplication({fileName}))
        EventLog(QStringLiteral("Explorer: no application opened ") + fileName);
}

// The item is only read here. Since disk items go through SetStringPath, a folder that has
// vanished is reported instead of entered.
void TExplorerNavigator::SetPathItem(Zarvik::TPathItem* item) {
    if (!item)
        return;
    const TPathItemRoute route = RouteOfPathItem(*item);
    switch (route.Kind) {
    case TPathItemRouteKind::StringPath:
        FForm.SetStringPath(item->GetPath(), false);
        break;
    case TPathItemRouteKind::NewPathW:
        FForm.SetNewPathW(ExplorerPath(route.EmptyPath ? QString() : item->GetPath(), route.Type), false);
        break;
    case TPathItemRouteKind::Ignore:
        break;
    }
}

// Must be called before the move it is meant for. The chosen flag makes that move prefer this file
// over the item focused in the list, and at its end the selection is replaced by the path of the
// new place.
void TExplorerNavigator::SetFileToSelect(const QString& fileName) {
    FFileToSelect = fileName;
    FFileToSelectChosen = true;
    FRememberPath = true;
}

// Path and type are stored side by side and read as a pair. With neither stored, the user's
// pictures folder opens as a plain folder.
void TExplorerNavigator::LoadLastPath() {
    TAppSettings& settings = AppSettings();
    const int type = settings.ReadInteger(ExplorerSettings::Section, KeyPathType, EXPLORER_ITEM_FOLDER);
    const QString path =
        settings.ReadString(ExplorerSettings::Section, KeyPath, GetSpecialFolderPath(CSIDL_MYPICTURES));
    FForm.SetNewPathW(ExplorerPath(path, type), false);
}

// The file is set first because the move hands it to the loader. For "/a/b.jpg" the place is "/a/"
// and the whole name is selected; a name without a slash gives an empty path.
void TExplorerNavigator::NavigateToFile(const QString& fileName) {
    FForm.SetFileToSelect(fileName);
    const qsizetype slash = fileName.lastIndexOf(u'/');
    FForm.SetPath(slash < 0 ? QString() : fileName.left(slash + 1));
}

void TExplorerNavigator::GoBackOrHome() {
    if (FForm.History().CanBack())
        FForm.Navigation().GoBackClick();
    else
        FForm.SetNewPathW(ExplorerPath(QString(), EXPLORER_ITEM_MYCOMPUTER), false);
}

// The kind is used as the place type of the new window, so an item's FileType can be passed
// straight in. Without a manager or a new window nothing happens.
void TExplorerNavigator::OpenItemInNewWindow(const QString& fileName, int kind) {
    const std::shared_ptr<IExplorerManager> manager = ExplorerManager();
    if (!manager)
        return;
    const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
    if (!explorer)
        return;
    explorer->SetNewPathW(fileName, kind);
    explorer->Show();
}

// Goes by the focused item, not by the selection, so at most one window opens.
void TExplorerNavigator::NewWindowClick() {
    const QModelIndex focused = FForm.Frame().ElvMain->selectionModel()->currentIndex();
    if (const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(focused.row()))
        OpenItemInNewWindow(info->FileName, info->FileType);
}

// Read from the settings at each call, so a change takes effect with the next status update. Off
// unless set.
bool TExplorerNavigator::StatusBarEnabled() const {
    return AppSettings().ReadBool(ExplorerSettings::Options, KeyShowStatusBar, false);
}

// With the status bar switched off the text is dropped, not kept for later.
void TExplorerNavigator::SetStatusText(const QString& text) {
    if (!StatusBarEnabled())
        return;
    FForm.Frame().StatusPanel1->setText(text);
    FForm.Frame().StatusBarMain->show();
}

void TExplorerNavigator::SetProgressMax(int maximum) {
    FForm.Frame().ProgressBar->setMaximum(maximum);
}

void TExplorerNavigator::SetProgressPosition(int position) {
    FForm.Frame().ProgressBar->setValue(position);
}

// Ends the busy state of SetProgressMarquee: a range of 0..0 becomes 0..100, while a maximum set
// by SetProgressMax stays.
void TExplorerNavigator::SetProgressNormal() {
    if (!StatusBarEnabled())
        return;
    QProgressBar* bar = FForm.Frame().ProgressBar;
    if (bar->minimum() == 0 && bar->maximum() == 0)
        bar->setMaximum(100);
    bar->show();
    FForm.Frame().StatusBarMain->show();
}

void TExplorerNavigator::SetProgressMarquee() {
    if (!StatusBarEnabled())
        return;
    // A range of 0..0 is Qt's busy indicator.
    FForm.Frame().ProgressBar->setRange(0, 0);
    FForm.Frame().ProgressBar->show();
    FForm.Frame().StatusBarMain->show();
}

// Not bound to the setting, so progress is hidden even if the user switched the bar off meanwhile.
void TExplorerNavigator::HideProgress() {
    FForm.Frame().ProgressBar->hide();
    ShowStatusBarAsSet();
}

// Visibility comes first, because ShowListCounts does nothing for a hidden bar.
void TExplorerNavigator::ShowStatusBarAsSet() {
    FForm.Frame().StatusBarMain->setVisible(StatusBarEnabled());
    ShowListCounts();
}

void TExplorerNavigator::ShowListCounts() {
    // Between listings the bar would be an empty strip: it tells what the list holds.
    TExplorerFrame& frame = FForm.Frame();
    // isVisibleTo asks whether the bar would show if the window did, so the counts are also kept
    // up while the window is hidden.
    if (!frame.StatusBarMain->isVisibleTo(&FForm))
        return;
    QString text = FForm.L(QStringLiteral("%d objects"))
                       .replace(QStringLiteral("%d"), QString::number(FForm.ItemList().Model().rowCount()));
    if (const QItemSelectionModel* selection = frame.ElvMain->selectionModel()) {
        // Counts rows, not cells. With 12 items and 3 selected the English text reads "12 objects,
        // 3 selected"; without a selection the second part is left out.
        const qsizetype selected = selection->selectedRows().size();
        if (selected > 0)
            text += QStringLiteral(", ") + FForm.LF(QStringLiteral("{0} selected"), {selected});
    }
    frame.StatusPanel0->setText(text);
}

// Raised above its siblings, or the list could cover it. The search is told that a listing began;
// FinishLoading tells it of the end.
void TExplorerNavigator::ShowLoadingSign() {
    FForm.Search().ListingStarted();
    FForm.Frame().LsMain->show();
    FForm.Frame().LsMain->raise();
    FForm.Frame().LsMain->SetActive(true);
}

void TExplorerNavigator::HideLoadingSign() {
    FForm.Frame().LsMain->SetActive(false);
    FForm.Frame().LsMain->hide();
}

// The regular end of a listing. It leaves the loading sign alone, which HideLoadingSign takes
// away, and empties the panel where TbStopClick would leave its cancel message.
void TExplorerNavigator::FinishLoading() {
    FForm.Frame().PePath->SetCanBreakLoading(false);
    HideProgress();
    FForm.Frame().StatusPanel1->clear();
    FForm.Search().ListingEnded();
}

// Gives up on the loader without waiting for it. Items already delivered stay in the list. The
// cancel text is written last and without asking the setting, so it is also set in a hidden status
// bar.
void TExplorerNavigator::TbStopClick() {
    // The running loader's results carry the old state and are dropped from here on.
    FForm.NewFormState();
    FForm.Frame().PePath->SetCanBreakLoading(false);
    HideLoadingSign();
    HideProgress();
    FForm.Frame().StatusPanel1->setText(FForm.L(LoadingCanceledText));
}

// A menu tag other than 0 means it is already filled, so opening it again costs nothing until the
// tag is set back to 0.
void TExplorerNavigator::FillHistoryMenu(QMenu* menu, bool back) {
    if (!menu || menu->property(TExplorerToolBars::TagProperty).toInt() != 0)
        return;
    TStringsHistoryW& history = FForm.History();
    TArExplorerPath paths = back ? history.GetBackHistory() : history.GetForwardHistory();
    // The answer comes later through a callback, when the window's navigator or the menu may be
    // gone.
    QPointer<TExplorerNavigator> self(this);
    QPointer<QMenu> target(menu);
    TLoadPathList::Start(
        &FForm, std::move(paths),
        [self, target](const TArExplorerPath& delivered, Zarvik::TPathItemCollection& items) {
            if (self && target)
                self->HistoryMenuDelivered(target, delivered, items);
        });
}

// Replaces the loading entries with the delivered places. The paths are kept per menu, so a click
// can find its entry without asking the history again.
void TExplorerNavigator::HistoryMenuDelivered(QMenu* menu, const TArExplorerPath& paths,
                                              Zarvik::TPathItemCollection& items) {
    FHistoryMenuEntries[menu] = paths;
    // Noted before adding, so the old entries can be told from the new ones. They are removed
    // last, and an open menu is not empty in between.
    const QList<QAction*> loading = menu->actions();
    int added = 0;
    for (int i = 0; i < items.Count(); ++i) {
        Zarvik::TPathItem* item = items[i];
        // The tag is the item's index in the delivered paths. Using it instead of i keeps the
        // entries matched even if some paths produced no item.
        const int index = item->Tag();
        if (index < 0 || index >= int(paths.size()))
            continue;
        QImage icon = item->Image() ? item->Image()->GetGraphic() : QImage();
        if (icon.isNull())
            icon = LoadIconFromResourceEx(SimpleFileIcon, HistoryIconSize);
        QAction* action = menu->addAction(QIcon(QPixmap::fromImage(icon)), item->GetDisplayName());
        action->setProperty(HistoryIndexProperty, index);
        ++added;
    }
    // Set even if nothing was added, so the same history is not loaded again. In that case the
    // menu closes and its loading entries stay.
    menu->setProperty(TExplorerToolBars::TagProperty, 1);
    if (added == 0) {
        menu->close();
        return;
    }
    for (QAction* action : loading)
        menu->removeAction(action);
    // An open menu lays itself out again for its new entries.
    if (menu->isVisible())
        menu->adjustSize();
}

// Two numbers are at work: index finds the entry in the menu's paths, while the entry's Tag is its
// position in the history. The position is set before the move, and recording is off so the move
// does not add the place as a new one.
void TExplorerNavigator::HistoryEntryClick(QMenu* menu, int index) {
    const auto found = FHistoryMenuEntries.find(menu);
    if (found == FHistoryMenuEntries.end() || index < 0 || index >= int(found->second.size()))
        return;
    // A copy, so a menu refilled during the move cannot change it.
    const TExplorerPath entry = found->second[size_t(index)];
    FRecordHistory = false;
    FForm.History().SetPosition(entry.Tag);
    FForm.SetNewPathW(entry, false);
}

// Opens the neighbouring place in a new window and leaves this one where it is. At the end of the
// history in that direction nothing happens.
void TExplorerNavigator::BackOrForwardMiddleClick(bool back) {
    TStringsHistoryW& history = FForm.History();
    if (back ? !history.CanBack() : !history.CanForward())
        return;
    const TExplorerPath entry = back ? history.GetBackPath() : history.GetForwardPath();
    OpenItemInNewWindow(entry.Path, entry.PType);
}

// The kind is a TPortableEventType passed as a number. The paths in these events lack the
// "Devices\" prefix that the names in the list carry, so it is added before comparing.
void TExplorerNavigator::DeviceEvent(int kind, const QString& itemPath) {
    switch (TPortableEventType(kind)) {
    case TPortableEventType::DeviceConnected:
    case TPortableEventType::DeviceDisconnected:
        FForm.ToolBars().DeviceNodesChanged();
        if (FForm.CurrentPath().PType == EXPLORER_ITEM_COMPUTER)
            FForm.Navigation().Refresh2Click();
        // Needed only when there is a folder tree. Starting a running timer begins its delay anew,
        // so events in quick succession put the reload off instead of queuing several.
        if (FForm.FolderTree())
            FTmrReloadTreeView->start(TreeReloadAfterDeviceMs);
        break;
    case TPortableEventType::ItemRemoved: {
        const QString name = DevicesPrefix + itemPath;
        TExplorerItemModel& model = FForm.ItemList().Model();
        // Stops at the first match; after a deletion the following rows have moved up and the
        // index would no longer fit.
        for (int row = 0; row < model.Count(); ++row)
            if (SameText(model.Item(row).Info->FileName, name)) {
                FForm.ItemList().DeleteListItem(row);
                break;
            }
        break;
    }
    case TPortableEventType::ItemAdded: {
        // An object that appears in the device folder shown: the folder is listed again, which brings
        // it with its thumbnail.
        const QString name = DevicesPrefix + itemPath;
        const qsizetype slash = name.lastIndexOf(u'\\');
        // The shown path may end in backslashes, the parent cut from the name does not. For
        // "Phone\DCIM\a.jpg" the parent is "Devices\Phone\DCIM", which must match a shown
        // "Devices\Phone\DCIM\".
        QString shown = FForm.CurrentPath().Path;
        while (shown.endsWith(u'\\'))
            shown.chop(1);
        // Lists again only for a direct child of the folder shown, and not if the name is already
        // there, so a repeated event causes no second listing.
        if (IsDeviceItemPath(name) && slash > 0 && SameText(name.left(slash), shown) &&
            !FForm.ItemList().Model().FindByName(name))
            FForm.Navigation().Refresh2Click();
        break;
    }
    }
}
