/*
 * Tests how an Explorer window opens places, from the plain decisions about path strings and item
 * types to whole windows whose loader threads fill the list. The window tests share one fixture:
 * SetUp installs the path providers and a recording device event manager, and GoTo opens a place
 * and waits until the window has no thread left, after which list, history and current path can be
 * read. TearDown waits, destroys the window and only then takes back what was installed for the
 * process. Further groups cover the explorer manager, the stored places menu and the colours
 * actually drawn in the list.
 */
#include "ExplorerManagerTestSupport.h"
#include "ExplorerThreadTestSupport.h"
#include "ExplorerUnit.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "uDBListView.h"
#include "uDBRegistry.h"
#include "uDatabaseDirectories.h"
#include "uDatabaseUpdateManager.h"
#include "uDeviceManager.h"
#include "uExplorerFormFrameHost.h"
#include "uExplorerListView.h"
#include "uExplorerNavigation.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerPlaces.h"
#include "uExplorerProvidersInit.h"
#include "uExplorerSearch.h"
#include "uExplorerSearchRules.h"
#include "uExplorerToolBars.h"
#include "uExplorerZoom.h"
#include "uManagerExplorer.h"
#include "uMediaInfo.h"
#include "uPathProvideTreeView.h"
#include "uSettings.h"
#include "uSpecialFolders.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// ---- The pure decisions ----

TPathStringTests FakeTests() {
    // Answers from fixed lists so that the classification can be tested without a disk. The card
    // and the root count both as folders and as drives, which shows that the drive check decides
    // their type.
    TPathStringTests tests;
    const QStringList folders{QStringLiteral("/pics"), QStringLiteral("/media/card"), QStringLiteral("/")};
    // The list is captured by copy because the returned functions outlive this one. It holds /pics
    // but not /pics/, so the case with the slash passes only if the classification asks without
    // it.
    tests.FolderExists = [folders](const QString& path) { return folders.contains(path); };
    tests.FileExists = [](const QString& path) { return path == QStringLiteral("/pics/a.jpg"); };
    tests.IsDrive = [](const QString& path) {
        return path == QStringLiteral("/media/card") || path == QStringLiteral("/");
    };
    // Returns the type of a place that a path provider knows, and -1 where there is none. The last
    // branch answers for a folder on purpose.
    tests.PlaceType = [](const QString& path) {
        if (path == QStringLiteral("Groups\\x"))
            return EXPLORER_ITEM_GROUP;
        if (path == QStringLiteral("::db://x"))
            return EXPLORER_ITEM_SEARCH;
        if (path == QStringLiteral("Persons\\Ann"))
            return EXPLORER_ITEM_PERSON;
        if (path == QStringLiteral("/pics"))
            return EXPLORER_ITEM_FOLDER; // a folder's item never decides the first step
        return -1;
    };
    tests.MyComputer = QStringLiteral("My computer");
    tests.Network = QStringLiteral("Network");
    return tests;
}

// Text, Mode and Quiet go in, the other fields are expected back. Type and ResultQuiet are
// compared only when the action is to navigate, so their values in the other rows have no effect.
// An empty Caption means that no message is shown.
struct TClassifyCase {
    const char* Name;
    const char* Text;
    TPathStringMode Mode;
    bool Quiet;
    TPathStringAction Action;
    const char* Path;
    int Type;
    bool ResultQuiet;
    const char* Caption;
};

constexpr auto NewPath = TPathStringMode::NewPath;
constexpr auto StringPath = TPathStringMode::StringPath;
constexpr auto Go = TPathStringAction::Navigate;
constexpr auto Open = TPathStringAction::OpenFile;
constexpr auto Missing = TPathStringAction::NotFound;

// Read rows in pairs to see the rules. The text /pics stays as it is as a new path but becomes
// /pics/ when typed. A path that does not exist gives an error as a new path, a warning when
// typed, and nothing when typed quietly. The quiet flag survives for a folder, while home and a
// group come back with false.
const TClassifyCase ClassifyCases[] = {
    {"EmptyIsHome", "", NewPath, false, Go, "", 4, false, ""},
    {"MyComputerIsHome", "My computer", NewPath, true, Go, "", 4, false, ""},
    {"MyComputerAnyCaseTyped", "MY COMPUTER", StringPath, false, Go, "", 4, false, ""},
    {"NetworkTyped", "network", StringPath, false, Go, "Network", 5, false, ""},
    {"NetworkIsNoFolder", "Network", NewPath, false, Missing, "Network", -1, false, "Error"},
    {"Folder", "/pics", NewPath, false, Go, "/pics", 0, false, ""},
    {"FolderKeepsQuiet", "/pics/", NewPath, true, Go, "/pics/", 0, true, ""},
    {"FolderTypedGetsSlash", "/pics", StringPath, false, Go, "/pics/", 0, false, ""},
    {"MountPointIsDrive", "/media/card", NewPath, false, Go, "/media/card", 3, false, ""},
    {"RootIsDrive", "/", NewPath, false, Go, "/", 3, false, ""},
    {"Group", "Groups\\x", NewPath, true, Go, "Groups\\x", 15, false, ""},
    {"Person", "Persons\\Ann", NewPath, false, Go, "Persons\\Ann", 13, false, ""},
    {"Search", "::db://x", NewPath, false, Go, "::db://x", 11, false, ""},
    {"MissingFolderIsAnError", "/missing/", NewPath, false, Missing, "/missing", -1, false, "Error"},
    {"MissingTypedIsAWarning", "/missing", StringPath, false, Missing, "/missing", -1, false, "Warning"},
    {"MissingTypedQuietIsSilent", "/missing", StringPath, true, Missing, "/missing", -1, false, ""},
    {"TypedFileOpens", "/pics/a.jpg", StringPath, false, Open, "/pics/a.jpg", -1, false, ""},
    {"FileIsNoPlace", "/pics/a.jpg", NewPath, false, Missing, "/pics/a.jpg", -1, false, "Error"},
    {"OneBackslashIsAName", "\\pics", NewPath, false, Missing, "\\pics", -1, false, "Error"},
};

TEST(ExplorerPathStrings, AreClassifiedAsTheNavigationTakesThem) {
    const TPathStringTests tests = FakeTests();
    for (const TClassifyCase& c : ClassifyCases) {
        SCOPED_TRACE(c.Name);
        const TPathStringDecision decision =
            ClassifyPathString(QString::fromUtf8(c.Text), c.Mode, c.Quiet, tests);
        EXPECT_EQ(decision.Action, c.Action);
        EXPECT_EQ(decision.Path, QString::fromUtf8(c.Path));
        if (c.Action == Go) {
            EXPECT_EQ(decision.Type, c.Type);
            EXPECT_EQ(decision.Quiet, c.ResultQuiet);
        }
        EXPECT_EQ(decision.MessageCaption, QString::fromUtf8(c.Caption));
    }
}

TEST(ExplorerPathStrings, EachPlaceTypeHasItsLoader) {
    // Several types share one loader: a drive and a share are read like a folder, and a device
    // directory like its device. A value of -1 means that the type alone chooses no loader.
    const std::pair<int, int> cases[] = {
        {EXPLORER_ITEM_FOLDER, ExplorerModeFolder},
        {EXPLORER_ITEM_DRIVE, ExplorerModeFolder},
        {EXPLORER_ITEM_SHARE, ExplorerModeFolder},
        {EXPLORER_ITEM_MYCOMPUTER, ExplorerModeHome},
        {EXPLORER_ITEM_NETWORK, ExplorerModeNetwork},
        {EXPLORER_ITEM_WORKGROUP, ExplorerModeWorkgroup},
        {EXPLORER_ITEM_COMPUTER, ExplorerModeComputer},
        {EXPLORER_ITEM_PERSON_LIST, ExplorerModePersons},
        {EXPLORER_ITEM_PERSON, ExplorerModePerson},
        {EXPLORER_ITEM_GROUP_LIST, ExplorerModeGroups},
        {EXPLORER_ITEM_GROUP, ExplorerModeGroup},
        {EXPLORER_ITEM_DEVICE, ExplorerModeDevice},
        {EXPLORER_ITEM_DEVICE_DIRECTORY, ExplorerModeDevice},
        {EXPLORER_ITEM_SHELF, ExplorerModeShelf},
        {EXPLORER_ITEM_CALENDAR, ExplorerModeCollectionPlaces},
        {EXPLORER_ITEM_COLLECTION_DUPLICATES, ExplorerModeCollectionPlaces},
        {EXPLORER_ITEM_IMAGE, -1},
        {EXPLORER_ITEM_DEVICE_FILE, -1},
        {EXPLORER_ITEM_SEARCH, -1}, // by the search item's class instead
    };
    for (const auto& [type, loader] : cases)
        EXPECT_EQ(LoaderTypeOfPathType(type), loader) << type;
}

TEST(ExplorerPathStrings, SearchLoadersChooseTheirModeAndCollectionPlacesShowTheBackground) {
    // Each of the three search loaders has a mode of its own, and a loader that does not search
    // gives -1.
    EXPECT_EQ(SearchModeOfLoaderType(ExplorerModeFileSearch), SearchModeFiles);
    EXPECT_EQ(SearchModeOfLoaderType(ExplorerModeImageSearch), SearchModeImages);
    EXPECT_EQ(SearchModeOfLoaderType(ExplorerModeCollectionSearch), SearchModeCollection);
    EXPECT_EQ(SearchModeOfLoaderType(ExplorerModeFolder), -1);
    struct TCase {
        int Type;
        bool InCollection;
        bool Shown;
    };
    // Being in the collection is what decides for a folder, so it appears twice with opposite
    // results. Persons, groups, searches and the collection's own places show the background even
    // with false, while drives, shares, home, devices and the shelf do not.
    const TCase cases[] = {
        {EXPLORER_ITEM_FOLDER, false, false},     {EXPLORER_ITEM_FOLDER, true, true},
        {EXPLORER_ITEM_DRIVE, false, false},      {EXPLORER_ITEM_MYCOMPUTER, false, false},
        {EXPLORER_ITEM_SHARE, false, false},      {EXPLORER_ITEM_SEARCH, false, true},
        {EXPLORER_ITEM_PERSON_LIST, false, true}, {EXPLORER_ITEM_PERSON, false, true},
        {EXPLORER_ITEM_GROUP_LIST, false, true},  {EXPLORER_ITEM_GROUP, false, true},
        {EXPLORER_ITEM_DEVICE, false, false},     {EXPLORER_ITEM_SHELF, false, false},
        {EXPLORER_ITEM_CALENDAR, false, true},    {EXPLORER_ITEM_COLLECTION_DUPLICATES, false, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ShowsListBackground(c.Type, c.InCollection), c.Shown) << c.Type << ' ' << c.InCollection;
}

TEST(ExplorerPathStrings, ImageLocationIsOfferedForOneFileOfAVirtualPlace) {
    // Three things have to hold together: a virtual place, exactly one selected item, and an item
    // that is a file or an image. The last four rows each spoil one of them: two items, none, a
    // real folder, and a person.
    struct TCase {
        const char* Name;
        int Place;
        int Selected;
        int Kind;
        bool Offered;
    } cases[] = {
        {"SearchImage", EXPLORER_ITEM_SEARCH, 1, EXPLORER_ITEM_IMAGE, true},
        {"ShelfFile", EXPLORER_ITEM_SHELF, 1, EXPLORER_ITEM_FILE, true},
        {"GroupDeviceImage", EXPLORER_ITEM_GROUP, 1, EXPLORER_ITEM_DEVICE_IMAGE, true},
        {"TwoSelected", EXPLORER_ITEM_SEARCH, 2, EXPLORER_ITEM_IMAGE, false},
        {"NoneSelected", EXPLORER_ITEM_SEARCH, 0, EXPLORER_ITEM_IMAGE, false},
        {"InAFolder", EXPLORER_ITEM_FOLDER, 1, EXPLORER_ITEM_IMAGE, false},
        {"APerson", EXPLORER_ITEM_GROUP_LIST, 1, EXPLORER_ITEM_PERSON, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(OffersImageLocation(c.Place, c.Selected, c.Kind), c.Offered) << c.Name;
}

TEST(ExplorerPathStrings, ItemsAreRoutedByTheirClass) {
    // The items are built directly, without a path provider, because the route depends on their
    // class.
    const Zarvik::THomeItem home;
    const Zarvik::TNetworkItem network;
    const Zarvik::TFileItem file(QStringLiteral("/pics/a.jpg"), Zarvik::PATH_LOAD_NO_IMAGE, 0);
    const Zarvik::TDirectoryItem folder(QStringLiteral("/pics"), Zarvik::PATH_LOAD_NO_IMAGE, 0);
    EXPECT_EQ(RouteOfPathItem(home).Type, EXPLORER_ITEM_MYCOMPUTER);
    EXPECT_TRUE(RouteOfPathItem(home).EmptyPath);
    EXPECT_EQ(RouteOfPathItem(network).Type, EXPLORER_ITEM_NETWORK);
    EXPECT_TRUE(RouteOfPathItem(network).EmptyPath);
    // A folder takes the route of a path string instead of a place type, while a file is ignored
    // and has no navigation type.
    EXPECT_EQ(RouteOfPathItem(folder).Kind, TPathItemRouteKind::StringPath);
    EXPECT_EQ(RouteOfPathItem(file).Kind, TPathItemRouteKind::Ignore);
    EXPECT_EQ(NavigationTypeOfItem(file), -1);
}

// ---- A window navigating ----

// Writes down the device registrations the windows make.
class TRecordingEventManager : public TPortableEventManager {
public:
    // Notes the call and then passes it on to the base class, so registered windows still receive
    // what a test sends with Notify.
    void RegisterNotification(const void* owner, TPortableEventTypes events,
                              const TPortableEventCallBack& callBack) override {
        Registered.append({owner, events});
        TPortableEventManager::RegisterNotification(owner, events, callBack);
    }
    void UnregisterNotification(const void* owner) override {
        Unregistered.append(owner);
        TPortableEventManager::UnregisterNotification(owner);
    }
    QList<std::pair<const void*, TPortableEventTypes>> Registered;
    // These owners may be destroyed already when a test looks at them, so the addresses are good
    // only for comparing.
    QList<const void*> Unregistered;
};

// Every test makes its window itself, through OpenWindow or MakeForm, because some have to write
// settings, places or collection folders before the window reads them.
class ExplorerNavigatorWindow : public TExplorerThreadTest {
protected:
    void SetUp() override {
        TExplorerThreadTest::SetUp();
        // An empty function replaces the loader of private folders for the length of a test. The
        // one in use before is kept and put back in TearDown.
        FSavedLoader = SetPrivateFoldersLoader({});
        Zarvik::RegisterPathProviders();
        RegisterExplorerProviders();
        // Has to happen before a window is made, since the window registers itself with the event
        // manager that is installed at that moment.
        SetDeviceEventManager(FEvents);
    }
    void TearDown() override {
        // The loader threads report to the window, so they are given time to end before it is
        // destroyed.
        if (FExplorer)
            WaitIdle();
        FExplorer.reset();
        // Comes after the window is gone, because the window takes its registration back from this
        // manager on destruction.
        SetDeviceEventManager(nullptr);
        SetExplorerManager(nullptr);
        SetPrivateFoldersLoader(FSavedLoader);
        TExplorerThreadTest::TearDown();
    }
    // Tests that only need the menus pass false. Visibility checks need a shown window, since a
    // child widget is not visible while its window is hidden.
    void OpenWindow(bool show = true) {
        FExplorer = MakeForm<TExplorerForm>();
        if (show) {
            FExplorer->show();
            ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->isVisible(); }));
        }
    }
    // Runs the event loop until no loader thread is counted any more. Results that are delivered
    // later than that, such as a selection, need their own wait.
    void WaitIdle() {
        ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->ThreadCount() == 0; }));
    }
    // Creates parent folders as well, so Parent/Child works in one call. It checks with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString Folder(const QString& name) {
        const QString path = Path(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Gives the type along with the path, so the path string is not classified first. On return
    // the loaders are done and the list can be read.
    void GoTo(const QString& path, int type = EXPLORER_ITEM_FOLDER) {
        FExplorer->SetNewPathW(ExplorerPath(path, type), false);
        WaitIdle();
    }
    TStringsHistoryW& History() { return FExplorer->History(); }
    TExplorerNavigator& Navigator() { return FExplorer->Navigator(); }
    TExplorerItemModel& Model() { return FExplorer->ItemList().Model(); }
    // Sorted, so that a comparison does not depend on the order in which the loader delivered the
    // items.
    QStringList Captions() {
        QStringList captions;
        for (int row = 0; row < Model().Count(); ++row)
            captions << Model().Item(row).Caption;
        captions.sort();
        return captions;
    }
    // Gives an empty string unless exactly one item is selected, so a wrong or double selection
    // never equals an expected name. Trailing slashes are cut because Path returns folder names
    // without them.
    QString SelectedFile() {
        const QModelIndexList selected = FExplorer->Frame().ElvMain->selectionModel()->selectedIndexes();
        if (selected.size() != 1)
            return QString();
        QString name = Model().InfoAt(selected.front().row())->FileName;
        while (name.endsWith(u'/'))
            name.chop(1);
        return name;
    }

    std::function<void()> FSavedLoader;
    std::shared_ptr<TRecordingEventManager> FEvents = std::make_shared<TRecordingEventManager>();
    TFormPtr<TExplorerForm> FExplorer;
};

// ---- The manager ----

// Windows on a test collection, as the navigation tests have them.
class ExplorerManagerWindows : public ExplorerNavigatorWindow {};

TEST_F(ExplorerManagerWindows, KeepsAWindowOnceAndIgnoresUnknownOnes) {
    // A manager local to the test, so its count does not include windows known to the manager of
    // the process.
    TManagerExplorer manager;
    const TFormPtr<TExplorerForm> first(CreateForm<TExplorerForm>());
    const TFormPtr<TExplorerForm> second(CreateForm<TExplorerForm>());
    manager.AddExplorer(first.get());
    // Neither the second call with the same window nor the null pointer is counted.
    manager.AddExplorer(first.get());
    manager.AddExplorer(nullptr);
    EXPECT_EQ(manager.ExplorerCount(), 1);
    // The second window was never added to this manager, so removing it must not touch the first
    // one.
    manager.RemoveExplorer(second.get());
    EXPECT_EQ(manager.ExplorerCount(), 1);
    EXPECT_TRUE(manager.IsExplorer(first.get()));
    EXPECT_FALSE(manager.IsExplorer(second.get()));
    manager.RemoveExplorer(first.get());
    EXPECT_EQ(manager.ExplorerCount(), 0);
}

TEST_F(ExplorerManagerWindows, KnowsNoNullNoOtherWindowAndNoDestroyedOne) {
    TManagerExplorer manager;
    TFormPtr<TExplorerForm> window(CreateForm<TExplorerForm>());
    // Kept to ask about the address once the window is gone. The test only passes it on and never
    // follows it.
    const QObject* former = window.get();
    manager.AddExplorer(window.get());
    const TFormPtr<TRecordingExplorerWindow> other(CreateForm<TRecordingExplorerWindow>());
    EXPECT_FALSE(manager.IsExplorer(nullptr));
    EXPECT_FALSE(manager.IsExplorer(other.get()));
    // The process's manager registers every window itself and lets it go on destruction.
    EXPECT_TRUE(TManagerExplorer::Instance()->IsExplorer(former));
    // The local manager gets no RemoveExplorer call, yet it has to forget the window as well when
    // the window is destroyed.
    window.reset();
    EXPECT_FALSE(manager.IsExplorer(former));
    EXPECT_FALSE(TManagerExplorer::Instance()->IsExplorer(former));
    EXPECT_EQ(manager.ExplorerCount(), 0);
}

TEST_F(ExplorerManagerWindows, ShowPrivateIsOneSwitchForEveryWindow) {
    InstallExplorerManager();
    const TFormPtr<TExplorerForm> first(CreateForm<TExplorerForm>());
    const TFormPtr<TExplorerForm> second(CreateForm<TExplorerForm>());
    // The hosts are asked for the state as each window sees it, to show that both read the same
    // switch.
    TExplorerFormFrameHost firstHost(*first);
    TExplorerFormFrameHost secondHost(*second);
    EXPECT_FALSE(firstHost.ShowPrivate());
    // "Show private photos" in one window switches them on in every window, and in the other off again.
    first->ToolBars().Entry(QStringLiteral("MiShowPrivatePhotos"))->trigger();
    EXPECT_TRUE(ExplorerManager()->ShowPrivate());
    EXPECT_TRUE(firstHost.ShowPrivate());
    EXPECT_TRUE(secondHost.ShowPrivate());
    // The second window has to switch off what the first switched on. With a switch per window
    // this click would turn its own on instead.
    second->ToolBars().Entry(QStringLiteral("MiShowPrivatePhotos"))->trigger();
    EXPECT_FALSE(firstHost.ShowPrivate());
    EXPECT_FALSE(secondHost.ShowPrivate());
    EXPECT_FALSE(second->ToolBars().Entry(QStringLiteral("MiShowPrivatePhotos"))->isChecked());
    SetExplorerManager(nullptr);
}

TEST_F(ExplorerManagerWindows, NewExplorerMakesAnUnshownExplorerWindow) {
    // The returned pointer does not own the window here, which is why the test deletes the window
    // itself at the end.
    const std::shared_ptr<IExplorerForm> explorer = TManagerExplorer::Instance()->NewExplorer(false);
    auto* window = dynamic_cast<TExplorerForm*>(explorer.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VA Dodozozi"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(TManagerExplorer::Instance()->IsExplorer(window));
    delete window;
}

TEST_F(ExplorerNavigatorWindow, TheSamePlaceTwiceIsOneEntryAnotherTypeOrLetterCaseAnother) {
    // Two folders whose names differ only in case, so the test needs a file system that tells them
    // apart.
    const QString upper = Folder(QStringLiteral("Trip"));
    const QString lower = Folder(QStringLiteral("trip"));
    OpenWindow();
    GoTo(upper);
    // Path and type both match the current entry, so nothing is added. The same path with the
    // drive type in the next step does make a second entry.
    GoTo(upper);
    EXPECT_EQ(History().Count(), 1);
    GoTo(upper, EXPLORER_ITEM_DRIVE);
    EXPECT_EQ(History().Count(), 2);
    GoTo(lower);
    EXPECT_EQ(History().Count(), 3);
    EXPECT_EQ(FExplorer->CurrentPath().Path, lower);
    EXPECT_EQ(FExplorer->windowTitle(), lower);
    EXPECT_TRUE(FExplorer->Navigation().BackEnabled());
}

TEST_F(ExplorerNavigatorWindow, ADropDownJumpAddsNothingAndTheNextPlaceDropsTheTail) {
    const QString a = Folder(QStringLiteral("A")), b = Folder(QStringLiteral("B")),
                  c = Folder(QStringLiteral("C"));
    OpenWindow();
    GoTo(a);
    GoTo(b);
    GoTo(c);
    QMenu* menu = FExplorer->ToolBars().Menu(QStringLiteral("PopupMenuBack"));
    ASSERT_NE(menu, nullptr);
    // The window stands on C, the third entry, so the back history holds A and B.
    const TArExplorerPath entries = History().GetBackHistory();
    Zarvik::TPathItemCollection items;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::unique_ptr<Zarvik::TPathItem> item =
            Zarvik::PathProviderManager().CreatePathItem(entries[i].Path);
        ASSERT_NE(item, nullptr);
        // The tag ties the item to its index among the entries, so the menu knows which history
        // place an action stands for.
        item->SetTag(int(i));
        items.Add(std::move(item));
    }
    // Hands the finished items over directly instead of waiting for a thread to load them for the
    // menu.
    Navigator().HistoryMenuDelivered(menu, entries, items);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    menu->actions().front()->trigger();
    WaitIdle();
    // The jump moves the position from 2 to 0 and leaves all three entries in place.
    EXPECT_EQ(History().Count(), 3);
    EXPECT_EQ(History().Position(), 0);
    EXPECT_EQ(FExplorer->CurrentPath().Path, a);

    // From position 0 a new place cuts off B and the old C and adds C again, which leaves A and C.
    GoTo(c);
    EXPECT_EQ(History().Count(), 2);
    EXPECT_EQ(History().GetItem(1).Path, c);
}

TEST_F(ExplorerNavigatorWindow, AMiddleClickOnBackOpensTheEntryInANewShownWindow) {
    const QString a = Folder(QStringLiteral("A")), b = Folder(QStringLiteral("B"));
    OpenWindow();
    GoTo(a);
    GoTo(b);
    auto manager = std::make_shared<TLoggingExplorerManager>();
    SetExplorerManager(manager);
    QToolButton* back = FExplorer->ToolBars().Button(QStringLiteral("TbBack"));
    ASSERT_NE(back, nullptr);
    // An empty handler replaces the button's normal one, so what the manager logs comes from the
    // middle click alone.
    FExplorer->ToolBars().SetHandler(QStringLiteral("TbBack"), [] {});
    QTest::mouseClick(back, Qt::MiddleButton);
    EXPECT_EQ(manager->Log, (QStringList{QStringLiteral("SetNewPathW %1 0").arg(a), QStringLiteral("Show")}));
    // This window neither moves in its history nor leaves B; only the other window was sent to A.
    EXPECT_EQ(History().Position(), 1);
    EXPECT_EQ(FExplorer->CurrentPath().Path, b);

    // Nothing follows the last entry.
    manager->Log.clear();
    // The history stands on B, its last entry, so there is no place to open in a new window.
    QToolButton* forward = FExplorer->ToolBars().Button(QStringLiteral("TbForward"));
    FExplorer->ToolBars().SetHandler(QStringLiteral("TbForward"), [] {});
    QTest::mouseClick(forward, Qt::MiddleButton);
    EXPECT_TRUE(manager->Log.isEmpty());
}

TEST_F(ExplorerNavigatorWindow, ALatePacketOfThePreviousPlaceNeverReachesTheList) {
    const QString a = Folder(QStringLiteral("A")), b = Folder(QStringLiteral("B"));
    MakeFile(QStringLiteral("A/old.txt"));
    MakeFile(QStringLiteral("B/new.txt"));
    OpenWindow();
    GoTo(a);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("old.txt")});
    // The state id that belongs to A. Going to B gives the window another one, which makes this
    // one outdated.
    const TGUID previous = FExplorer->GetStateID();
    GoTo(b);
    // Repeats the loading of A by hand with the same window as target. Only the old state tells
    // the window that these items are not for the place it shows now.
    TExplorerThreadRequest late;
    late.Context = FContext;
    late.Folder = a;
    late.ViewInfo = FExplorer->GetViewInfo();
    late.Owner = FExplorer.get();
    late.ListTarget = FExplorer.get();
    late.StatusTarget = FExplorer.get();
    late.State = previous;
    TExplorerThread::Start(std::move(late));
    WaitIdle();
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("new.txt")});
}

TEST_F(ExplorerNavigatorWindow, StopKeepsTheItemsHidesTheIndicatorsAndSaysSo) {
    // The progress bar and the status text appear only with the status bar on, so the setting is
    // written before the window is made.
    AppSettings().WriteBool(ExplorerSettings::Options, QStringLiteral("ShowStatusBar"), true);
    const QString a = Folder(QStringLiteral("A"));
    MakeFile(QStringLiteral("A/one.txt"));
    MakeFile(QStringLiteral("A/two.txt"));
    OpenWindow();
    GoTo(a);
    // The loading of A is already over, so the indicators are switched on by hand to give the stop
    // something to hide.
    Navigator().ShowLoadingSign();
    Navigator().SetProgressMax(10);
    Navigator().SetProgressNormal();
    Navigator().SetProgressPosition(4);
    Navigator().SetStatusText(QStringLiteral("Loading"));
    EXPECT_TRUE(FExplorer->Frame().ProgressBar->isVisible());
    EXPECT_TRUE(FExplorer->Frame().LsMain->isVisible());
    // Stopping has to change this id, because items are taken only under the current state. What
    // the stopped loader still sends then comes too late.
    const TGUID state = FExplorer->GetStateID();

    // Set so that the check below can see the stop switch it off again.
    FExplorer->Frame().PePath->SetCanBreakLoading(true);
    // Ctrl+S in the list stops the loading as the address bar's stop button does.
    FExplorer->Frame().ElvMain->setFocus();
    QTest::keyClick(FExplorer->Frame().ElvMain, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
    EXPECT_FALSE(FExplorer->Frame().ProgressBar->isVisible());
    EXPECT_FALSE(FExplorer->Frame().LsMain->isVisible());
    EXPECT_FALSE(FExplorer->Frame().LsMain->Active());
    EXPECT_FALSE(FExplorer->Frame().PePath->CanBreakLoading());
    EXPECT_EQ(FExplorer->Frame().StatusPanel1->text(), QStringLiteral("Loading canceled..."));
    EXPECT_NE(FExplorer->GetStateID(), state);
    // Puts the status bar back to off, the state in which the next test expects to find it.
    AppSettings().WriteBool(ExplorerSettings::Options, QStringLiteral("ShowStatusBar"), false);
}

TEST_F(ExplorerNavigatorWindow, WithoutTheStatusBarProgressShowsNothing) {
    OpenWindow();
    // Calls the same functions as the stop test, but with the status bar off they must not bring
    // up the bar or the progress.
    Navigator().SetProgressNormal();
    Navigator().SetStatusText(QStringLiteral("Loading"));
    EXPECT_FALSE(FExplorer->Frame().ProgressBar->isVisible());
    EXPECT_FALSE(FExplorer->Frame().StatusBarMain->isVisible());
}

TEST_F(ExplorerNavigatorWindow, APlaceThatCannotOpenGoesBackOrHome) {
    const QString a = Folder(QStringLiteral("A")), b = Folder(QStringLiteral("B"));
    OpenWindow();
    GoTo(a);
    GoTo(b);
    // Called from B with A behind it, so it takes the way back and moves to position 0 without a
    // new entry.
    FExplorer->GoBackOrHome();
    WaitIdle();
    EXPECT_EQ(FExplorer->CurrentPath().Path, a);
    EXPECT_EQ(History().Position(), 0);

    // A folder removed behind the window's back: the loader reports it and there is no history.
    const QString gone = Folder(QStringLiteral("Gone"));
    // A second window has an empty history, so the same reaction can only lead home.
    TFormPtr<TExplorerForm> other = MakeForm<TExplorerForm>();
    ASSERT_TRUE(QDir(gone).removeRecursively());
    other->SetNewPathW(ExplorerPath(gone, EXPLORER_ITEM_FOLDER), false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return other->ThreadCount() == 0; }));
    // The way home starts after the failed loader, so three waits are needed: for that loader to
    // end, for home to be the current place, and for home's own loader to end.
    ASSERT_TRUE(ProcessEventsUntil([&] { return other->CurrentPath().PType == EXPLORER_ITEM_MYCOMPUTER; }));
    EXPECT_EQ(other->CurrentPath().Path, QString());
    ASSERT_TRUE(ProcessEventsUntil([&] { return other->ThreadCount() == 0; }));
}

TEST_F(ExplorerNavigatorWindow, AMissingFolderIsReportedAndThePlaceStays) {
    const QString a = Folder(QStringLiteral("A"));
    OpenWindow();
    GoTo(a);
    const QString missing = Path(QStringLiteral("missing"));
    // The trailing slash is removed before the path is put into the message, which is why the
    // expected text has none.
    Navigator().SetNewPath(missing + u'/', false);
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests[0].Content, QStringLiteral("Directory \"%1\" not found!").arg(missing));
    EXPECT_EQ(FBoxes->Requests[0].Title, QStringLiteral("Error"));
    // The same path as typed text gives a warning instead of an error, and the quiet call after it
    // adds no box, so the count stays at two.
    Navigator().SetStringPath(missing, false);
    ASSERT_EQ(FBoxes->Requests.size(), 2);
    EXPECT_EQ(FBoxes->Requests[1].Title, QStringLiteral("Warning"));
    Navigator().SetStringPath(missing, true);
    EXPECT_EQ(FBoxes->Requests.size(), 2);
    EXPECT_EQ(FExplorer->CurrentPath().Path, a);
    // The failed attempts leave no trace: A is still the only entry.
    EXPECT_EQ(History().Count(), 1);
}

TEST_F(ExplorerNavigatorWindow, AFolderVisitedAgainListsItsFilesAgain) {
    const QString a = Folder(QStringLiteral("A")), b = Folder(QStringLiteral("B"));
    for (const char* name : {"one.txt", "two.txt"}) {
        QFile file(a + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    OpenWindow();
    const QStringList files{QStringLiteral("one.txt"), QStringLiteral("two.txt")};
    // The paths have a trailing slash here, the form in which a typed folder or one chosen in the
    // tree arrives.
    GoTo(a + u'/');
    EXPECT_EQ(Captions(), files);
    GoTo(b + u'/');
    EXPECT_TRUE(Captions().isEmpty());
    GoTo(a + u'/');
    EXPECT_EQ(Captions(), files);
    // Back leads from A to B and forward to A once more. Comparing with exactly two names also
    // catches files that would be listed twice.
    FExplorer->Navigation().GoBackClick();
    WaitIdle();
    FExplorer->Navigation().GoForwardClick();
    WaitIdle();
    EXPECT_EQ(Captions(), files);
}

TEST_F(ExplorerNavigatorWindow, GoingUpSelectsTheFolderJustLeft) {
    const QString parent = Folder(QStringLiteral("Parent"));
    const QString child = Folder(QStringLiteral("Parent/Child"));
    Folder(QStringLiteral("Parent/Other"));
    OpenWindow();
    GoTo(child);
    // Opening a folder already notes it as the file to select, and this is what marks it in the
    // parent after going up.
    EXPECT_EQ(Navigator().FileToSelect(), child);
    FExplorer->Navigation().GoUpClick();
    WaitIdle();
    EXPECT_EQ(QDir(FExplorer->CurrentPath().Path).path(), parent);
    // The selection can come later than the end of the loader, so it gets a wait of its own. The
    // text after it shows what was selected if the wait fails.
    EXPECT_TRUE(ProcessEventsUntil([&] { return SelectedFile() == child; })) << SelectedFile().toStdString();
}

TEST_F(ExplorerNavigatorWindow, NavigateToFileSelectsTheFileInItsFolder) {
    MakeImage(QStringLiteral("first.jpg"));
    MakeImage(QStringLiteral("second.jpg"));
    OpenWindow();
    FExplorer->NavigateToFile(Path(QStringLiteral("second.jpg")));
    WaitIdle();
    // The folder taken from the file's name ends in a slash, unlike the path of the test folder
    // itself.
    EXPECT_EQ(FExplorer->CurrentPath().Path, FFolder.path() + u'/');
    EXPECT_TRUE(ProcessEventsUntil([&] { return SelectedFile() == Path(QStringLiteral("second.jpg")); }))
        << SelectedFile().toStdString();
}

TEST_F(ExplorerNavigatorWindow, ASearchPathListsItsFolderWithItsTextAndKeepsTheWholePath) {
    OpenWindow();
    const QString search = QStringLiteral("::db://sea");
    FExplorer->SetNewPathW(ExplorerPath(search, EXPLORER_ITEM_SEARCH), false);
    WaitIdle();
    // The current place keeps the search text, although what is listed belongs to the folder or
    // collection behind it.
    EXPECT_EQ(FExplorer->CurrentPath().Path, search);
    EXPECT_EQ(FExplorer->CurrentPath().PType, EXPLORER_ITEM_SEARCH);
    const std::unique_ptr<Zarvik::TPathItem> item = Zarvik::PathProviderManager().CreatePathItem(search);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(NavigationTypeOfItem(*item), EXPLORER_ITEM_SEARCH);
    EXPECT_EQ(SearchLoaderTypeOf(*item), ExplorerModeCollectionSearch);
    // Only the end of the title is compared with the name that the provider gives the same path.
    EXPECT_TRUE(FExplorer->windowTitle().endsWith(item->GetDisplayName()));
}

TEST_F(ExplorerNavigatorWindow, EachPlaceSetsTheViewTheFilterBarTheBackgroundAndTheSearchMode) {
    const QString inside = Folder(QStringLiteral("Inside"));
    const QString outside = Folder(QStringLiteral("Outside"));
    TDatabaseDirectoryList folders;
    // Makes Inside a folder of the collection, while Outside is not one. This has to be saved
    // before the window opens, and it is the only reason why their backgrounds differ below.
    folders.push_back(std::make_unique<TDatabaseDirectory>(inside, 0, QStringLiteral("Inside")));
    SaveDatabaseSyncDirectories(folders, FFile);
    OpenWindow();
    TExplorerListView& list = FExplorer->ListView();
    // Filter text and updating mark are set before the first place. The text has to survive each
    // change of place, the mark has to be gone after the first.
    FExplorer->Frame().WedFilter->setText(QStringLiteral("trip"));
    list.AddUpdatingFile(outside + QStringLiteral("/a.jpg"));

    // The groups show as tiles, with the filter bar and its text at hand.
    GoTo(QStringLiteral("Groups"), EXPLORER_ITEM_GROUP_LIST);
    EXPECT_EQ(FExplorer->ListViewType(), ExplorerViewTile);
    QAction* tile = FExplorer->ToolBars().Entry(QStringLiteral("Tile2"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isChecked());
    EXPECT_TRUE(list.FilterShown());
    EXPECT_TRUE(FExplorer->ListBackgroundShown());
    EXPECT_FALSE(list.IsFileUpdating(outside + QStringLiteral("/a.jpg")));

    // A folder opens in its default view; the bar goes, its text stays.
    GoTo(outside);
    EXPECT_EQ(FExplorer->ListViewType(), ExplorerViewThumbnails);
    EXPECT_EQ(FExplorer->Frame().ElvMain->viewMode(), QListView::IconMode);
    EXPECT_FALSE(list.FilterShown());
    EXPECT_EQ(FExplorer->Frame().WedFilter->text(), QStringLiteral("trip"));
    EXPECT_FALSE(FExplorer->ListBackgroundShown());
    GoTo(inside);
    EXPECT_TRUE(FExplorer->ListBackgroundShown());

    // The home place opens as tiles too, by its default.
    GoTo(QString(), EXPLORER_ITEM_MYCOMPUTER);
    EXPECT_EQ(FExplorer->ListViewType(), ExplorerViewTile);

    // A search place chooses the search mode of its kind.
    GoTo(outside + QStringLiteral("::images://beach"), EXPLORER_ITEM_SEARCH);
    EXPECT_EQ(FExplorer->Search().SearchMode(), SearchModeImages);
    GoTo(outside + QStringLiteral("::files://beach"), EXPLORER_ITEM_SEARCH);
    EXPECT_EQ(FExplorer->Search().SearchMode(), SearchModeFiles);
    GoTo(QStringLiteral("::db://beach"), EXPLORER_ITEM_SEARCH);
    EXPECT_EQ(FExplorer->Search().SearchMode(), SearchModeCollection);
}

TEST_F(ExplorerNavigatorWindow, TheLastPathOpensWhileTheWindowIsMade) {
    const QString saved = Folder(QStringLiteral("Saved"));
    AppSettings().WriteString(ExplorerSettings::Section, QStringLiteral("Path"), saved);
    AppSettings().WriteInteger(ExplorerSettings::Section, QStringLiteral("PathType"), EXPLORER_ITEM_FOLDER);
    // The argument makes the window open its last place while it is being built, so path and
    // history are checked before any wait.
    FExplorer = MakeForm<TExplorerForm>(true);
    EXPECT_EQ(FExplorer->CurrentPath().Path, saved);
    EXPECT_EQ(History().Count(), 1);
    WaitIdle();
    FExplorer.reset();
    // The window's close saved its place again; without one the pictures folder is first.
    AppSettings().WriteString(ExplorerSettings::Section, QStringLiteral("Path"), QString());
    FExplorer = MakeForm<TExplorerForm>(true);
    // With the stored path emptied, the first history entry has to be the pictures folder and not
    // the one saved before.
    EXPECT_EQ(History().GetItem(0).Path, GetSpecialFolderPath(CSIDL_MYPICTURES));
}

TEST_F(ExplorerNavigatorWindow, DeviceEventsReachTheWindowWhileItLives) {
    OpenWindow();
    const void* window = FExplorer.get();
    // One registration per window for all events, with the window itself as the owner, since that
    // address is also used to take the registration back.
    ASSERT_EQ(FEvents->Registered.size(), 1);
    EXPECT_EQ(FEvents->Registered[0].first, window);
    EXPECT_EQ(FEvents->Registered[0].second, AllPortableEvents);

    TExplorerFileInfoFields fields;
    fields.FileType = EXPLORER_ITEM_DEVICE_IMAGE;
    for (const QString& name :
         {QStringLiteral("Devices\\Cam\\DCIM\\a.jpg"), QStringLiteral("Devices\\Cam\\DCIM\\b.jpg")}) {
        // Each file gets its own id, by which AddItem finds the information handed over just
        // before. The two calls have to stay in this order.
        fields.FileName = name;
        fields.ItemGUID = GetGUID();
        const std::unique_ptr<TExplorerFileInfo> info = NewExplorerFileInfo(fields);
        FExplorer->AddInfoAboutFile({info.get()});
        FExplorer->AddItem(fields.ItemGUID, false, -1);
    }
    ASSERT_EQ(Model().Count(), 2);
    // The event names the file in other letter case and without the leading Devices part. It still
    // has to remove a.jpg and leave b.jpg alone.
    FEvents->Notify(TPortableEventType::ItemRemoved, QStringLiteral("id"), QStringLiteral("key"),
                    QStringLiteral("cam\\dcim\\A.JPG"));
    ASSERT_EQ(Model().Count(), 1);
    EXPECT_EQ(Model().Item(0).Info->FileName, QStringLiteral("Devices\\Cam\\DCIM\\b.jpg"));

    // A camera connected: the tree reloads half a second later.
    FExplorer->Places().GetFolderTree();
    FEvents->Notify(TPortableEventType::DeviceConnected, QStringLiteral("id"), QString(), QString());
    // Several events may follow each other closely, so the event only starts a timer here and the
    // test checks its delay without waiting for it.
    EXPECT_TRUE(Navigator().TmrReloadTreeView()->isActive());
    EXPECT_EQ(Navigator().TmrReloadTreeView()->interval(), TExplorerNavigator::TreeReloadAfterDeviceMs);

    WaitIdle();
    FExplorer.reset();
    EXPECT_TRUE(FEvents->Unregistered.contains(window));
}

TEST_F(ExplorerNavigatorWindow, SelectingATreeNodeOpensItsPlace) {
    const QString a = Folder(QStringLiteral("A"));
    OpenWindow();
    // A second request has to return the same tree, because the window keeps one and does not
    // build another each time.
    TPathProvideTreeView* tree = FExplorer->Places().GetFolderTree();
    ASSERT_EQ(tree, FExplorer->FolderTree());
    EXPECT_EQ(FExplorer->Places().GetFolderTree(), tree);
    const std::unique_ptr<Zarvik::TPathItem> item = Zarvik::PathProviderManager().CreatePathItem(a);
    ASSERT_NE(item, nullptr);
    // Emits the tree's signal with an item made for the folder, so no node has to be loaded or
    // clicked.
    emit tree->OnSelectPathItem(tree, item.get());
    WaitIdle();
    // The folder comes with a trailing slash because a tree item is opened like a typed path.
    EXPECT_EQ(FExplorer->CurrentPath().Path, a + u'/');
    EXPECT_EQ(FExplorer->CurrentPath().PType, EXPLORER_ITEM_FOLDER);
}

// ---- Places ----

TEST_F(ExplorerNavigatorWindow, AnEmptyStoreGetsTheFourDefaultPlaces) {
    OpenWindow(false);
    // Opening the menu is what fills an empty store, so it has to be called before the list or the
    // registry is read.
    FExplorer->Places().PmLocationsPopup();
    const TExplorerPlaceList& places = FExplorer->Places().Places();
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0].Title, QStringLiteral("My pictures"));
    EXPECT_EQ(places[0].Path, GetSpecialFolderPath(CSIDL_MYPICTURES));
    EXPECT_EQ(places[1].Title, QStringLiteral("My documents"));
    EXPECT_EQ(places[2].Title, QStringLiteral("Desktop"));
    EXPECT_EQ(places[3].Title, QStringLiteral("My Computer"));
    // The empty path is valid here: it stands for the home place.
    EXPECT_EQ(places[3].Path, QString());
    TBDRegistry registry(RootCurrentUser, true);
    ASSERT_TRUE(registry.OpenKey(PlacesKey(FFile), false));
    QStringList keys;
    registry.GetKeyNames(keys);
    // Each place is a key of its own below the key of this collection file, so four keys show that
    // the defaults were written and not just displayed.
    EXPECT_EQ(keys.size(), 4);
    QMenu* menu = FExplorer->ToolBars().Menu(QStringLiteral("PmLocations"));
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Edit list"));
}

TEST_F(ExplorerNavigatorWindow, WrittenPlacesTakeTheirIndexAsSortOrder) {
    // The given sort numbers fall from 9 to 5 on purpose. Reading back 0, 1 and 2 with Z still
    // first shows that the position in the list counts and the numbers are replaced.
    WritePlacesList(FFile, {{QStringLiteral("Z"), QStringLiteral("/z"), QString(), 9},
                            {QStringLiteral("Y"), QStringLiteral("/y"), QStringLiteral("icon,1"), 7},
                            {QStringLiteral("X"), QStringLiteral("/x"), QString(), 5}});
    const TExplorerPlaceList places = ReadPlacesList(FFile);
    ASSERT_EQ(places.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(places[size_t(i)].SortOrder, i);
    EXPECT_EQ(places[0].Title, QStringLiteral("Z"));
    EXPECT_EQ(places[1].Icon, QStringLiteral("icon,1"));
    // A place without a title is left out; an empty path is the home place.
    WritePlacesList(FFile, {{QString(), QStringLiteral("/z"), QString(), 0},
                            {QStringLiteral("Y"), QString(), QString(), 1},
                            {QStringLiteral("X"), QStringLiteral("/x"), QString(), 2}});
    ASSERT_EQ(ReadPlacesList(FFile).size(), 2u);
    EXPECT_EQ(ReadPlacesList(FFile).front().Title, QStringLiteral("Y"));
    // A place whose path is missing altogether is left out.
    TBDRegistry registry(RootCurrentUser, false);
    // Y was second in the list, so its key is 1, even though the entry without a title before it
    // is not read back.
    ASSERT_TRUE(registry.OpenKey(PlacesKey(FFile) + QStringLiteral("\\1"), false));
    // Deleting the value is not the same as storing an empty path: the empty path above was read
    // as home, but without the value the place is dropped and X is the only one left.
    registry.DeleteValue(QStringLiteral("Path"));
    ASSERT_EQ(ReadPlacesList(FFile).size(), 1u);
    EXPECT_EQ(ReadPlacesList(FFile).front().Title, QStringLiteral("X"));
}

TEST_F(ExplorerNavigatorWindow, TheDefaultHomePlaceStaysOnEveryLaterOpening) {
    OpenWindow(false);
    QMenu* menu = FExplorer->ToolBars().Menu(QStringLiteral("PmLocations"));
    // Compares the entries by their text and leaves out separators, whose text says nothing about
    // the places.
    const auto titles = [menu] {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    };
    FExplorer->Places().PmLocationsPopup();
    const QStringList first = titles();
    EXPECT_TRUE(first.contains(QStringLiteral("My Computer")));
    // The second opening reads the stored defaults instead of creating them. The same four places
    // and the same titles show that nothing was lost or added twice.
    FExplorer->Places().PmLocationsPopup();
    EXPECT_EQ(FExplorer->Places().Places().size(), 4u);
    EXPECT_EQ(titles(), first);
}

TEST_F(ExplorerNavigatorWindow, ChoosingAPlaceOpensIt) {
    const QString a = Folder(QStringLiteral("A"));
    // With one place stored beforehand the list is not empty, so the four defaults are not
    // created.
    WritePlacesList(FFile, {{QStringLiteral("Here"), a, QString(), 0}});
    OpenWindow();
    FExplorer->Places().PmLocationsPopup();
    QMenu* menu = FExplorer->ToolBars().Menu(QStringLiteral("PmLocations"));
    QAction* here = nullptr;
    // The menu has other entries besides the places, so the action is looked up by its title.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Here"))
            here = action;
    ASSERT_NE(here, nullptr);
    here->trigger();
    WaitIdle();
    // The path is normalized first, so a trailing slash does not matter for the comparison.
    EXPECT_EQ(QDir(FExplorer->CurrentPath().Path).path(), a);
}

// ---- The main window on screen ----

TEST_F(ExplorerNavigatorWindow, SixColouredPicturesShowAtTheCentresOfTheirCells) {
    RegisterBasicPictureFormats();
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    const QString folder = Folder(QStringLiteral("Colours"));
    // The file name is the index of its colour, for example 3.jpg is yellow. Later each row is
    // matched by its name, so the order of the list does not matter.
    for (int i = 0; i < colours.size(); ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colours[i]);
        const QString file = folder + QStringLiteral("/%1.jpg").arg(i);
        ASSERT_TRUE(picture.save(file, "JPEG", 95));
        TMediaItem item;
        TMediaInfo info;
        item.FileName = file;
        GetMediaInfoForFile(*FContext, file, false, info);
        // The pictures are added to the collection with their media information before the window
        // opens the folder.
        ASSERT_TRUE(DatabaseUpdateManager::AddFile(FContext, item, info)) << file.toStdString();
    }
    const std::shared_ptr<IExplorerForm> explorer = TManagerExplorer::Instance()->NewExplorer(false);
    // The fixture takes the window over from the manager, so WaitIdle, Model and TearDown work on
    // it and it is destroyed there.
    FExplorer.reset(dynamic_cast<TExplorerForm*>(explorer.get()));
    ASSERT_NE(FExplorer, nullptr);
    FExplorer->SetPath(folder);
    FExplorer->Show();
    ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->isVisible(); }));
    WaitIdle();
    ASSERT_EQ(Model().Count(), 6);

    TDBListView& list = *FExplorer->Frame().ElvMain;
    // Draws the viewport anew on each call, so a repeated call sees a thumbnail that has arrived
    // in the meantime.
    const auto colourAtCentre = [&](int row) {
        const QModelIndex index = list.model()->index(row, 0);
        const QImage shown = list.viewport()->grab().toImage();
        return shown.pixelColor(list.visualRect(index).center());
    };
    // JPEG and scaling change colours a little, so each channel may be off by up to 39. The six
    // colours differ from each other by 255 in at least one channel and cannot be mixed up.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    for (int row = 0; row < 6; ++row) {
        const int colour = QFileInfo(Model().Item(row).Info->FileName).baseName().toInt();
        // The items are listed before their pictures have to be ready, so each row is polled until
        // its centre shows the colour.
        EXPECT_TRUE(ProcessEventsUntil([&] { return near(colourAtCentre(row), colours[colour]); }))
            << "row " << row << " shows " << colourAtCentre(row).name().toStdString();
    }
    // The folder tree on the first tab followed the place.
    ASSERT_NE(FExplorer->FolderTree(), nullptr);
    // The tree has to fill more than half the height of its tab, which proves that it was laid out
    // there and not just created.
    EXPECT_GT(FExplorer->FolderTree()->height(), FExplorer->Frame().TsExplorer->height() / 2);
    SaveScreenshot(*FExplorer, QStringLiteral("explorer-main"));
}

} // namespace
