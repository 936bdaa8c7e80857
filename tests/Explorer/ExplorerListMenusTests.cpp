/*
 * Tests the explorer's right-click menus at two levels. The ItemMenuRule tests hand plain facts to
 * ItemMenuState and ItemMenuWanted and need no window. The ExplorerListMenus tests open an
 * explorer, replace its popups and clock with recorders kept in the fixture, and drive the mouse
 * handlers or the item menu's popup handler directly. In the mouse tests the menu is chosen on
 * release from the time since the press, so the clock must be set after the press and before the
 * release.
 */
#include "ExplorerReactionsSupport.h"
#include "uExplorerListMenus.h"
#include "uExplorerMouse.h"
#include "uExplorerToolBars.h"
#include "uFileOperations.h"
#include "uUserTools.h"

#include <QAction>
#include <QMenu>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace E = ItemMenuEntries;

namespace {

// One row of the table. An entry named in neither Shown nor Hidden is not checked, so a row pins
// down just the entries it is about. Captions maps an entry to the text it must carry.
struct TMenuCase {
    const char* Name;
    TItemMenuFacts Facts;
    QStringList Shown;
    QStringList Hidden;
    QHash<QString, QString> Captions;
};

// The common starting point: one selected item that may be copied. Fields not set here keep the
// defaults of TItemMenuFacts, so a case states only how it differs.
TItemMenuFacts Facts(int kind, const QString& file = QStringLiteral("/p/a.jpg")) {
    TItemMenuFacts facts;
    facts.Kind = kind;
    facts.FileName = file;
    facts.SelectedCount = 1;
    facts.SelectionCopyable = true;
    return facts;
}

// Each push_back copies the facts, so changing f afterwards prepares the next case without
// altering the one already stored. Cases in the same block therefore build on each other.
TEST(ItemMenuRule, Table) {
    std::vector<TMenuCase> cases;
    {
        TItemMenuFacts f = Facts(EXPLORER_ITEM_IMAGE);
        f.Encrypted = true;
        cases.push_back({"encrypted image without a password",
                         f,
                         {E::EnterPassword, E::ResetPassword, E::Share},
                         {E::Convert, E::Resize, E::Rotate, E::CryptFile, E::RefreshID, E::Wallpaper},
                         {}});
        // Encrypted is still set from the case above. With the password found, Convert, Resize and
        // Rotate move from hidden to shown and EnterPassword goes. CryptFile stays hidden, as the
        // file is already encrypted. The ID set along with it goes with RefreshID turning up.
        f.PasswordFound = true;
        f.ID = 4;
        cases.push_back({"encrypted image whose password is known",
                         f,
                         {E::ResetPassword, E::Convert, E::Resize, E::Rotate, E::RefreshID},
                         {E::EnterPassword, E::CryptFile, E::AddFile},
                         {}});
    }
    {
        TItemMenuFacts f = Facts(EXPLORER_ITEM_IMAGE, QStringLiteral("/p/a.gif"));
        // The ID is left unset here, which goes with AddFile shown and RefreshID hidden. InShelf
        // turns the Shelf caption to "Unshelve", and CanTakeLocation without HasLocation gives
        // "Set map location".
        f.Wallpaper = true;
        f.InShelf = true;
        f.CanTakeLocation = true;
        f.SelectedCount = 2;
        cases.push_back({"plain image on the shelf",
                         f,
                         {E::CryptFile, E::Wallpaper, E::AddFile, E::Cut, E::Copy, E::Shelf, E::DisplayOnMap,
                          E::MakePortable},
                         {E::RefreshID, E::AddHiddenInfo, E::ExtractHiddenInfo, E::Shell},
                         {{E::Shelf, QStringLiteral("Unshelve")},
                          {E::DisplayOnMap, QStringLiteral("Set map location")}}});
        f.Portable = true;
        f.InShelf = false;
        // CanTakeLocation is still true from the case above, so this also checks that a known
        // location wins: the caption must be "Display on map", not "Set map location".
        f.HasLocation = true;
        f.SelectedCount = 1;
        // The capital extension is deliberate: the hidden-info entries, absent for a.gif, must
        // appear for a.PNG too.
        f.FileName = QStringLiteral("/p/a.PNG");
        cases.push_back(
            {"portable image",
             f,
             {E::AddHiddenInfo, E::ExtractHiddenInfo, E::DisplayOnMap},
             {E::Share, E::MakePortable, E::AddFile},
             {{E::Shelf, QStringLiteral("Shelve")}, {E::DisplayOnMap, QStringLiteral("Display on map")}}});
    }
    {
        TItemMenuFacts f = Facts(EXPLORER_ITEM_IMAGE);
        f.ID = 7;
        // Missing has to override the other facts. ID 7 would otherwise allow RefreshID, and
        // CanTakeLocation would allow DisplayOnMap, yet both must be hidden. What remains works on
        // the record rather than on the file's contents.
        f.Missing = true;
        f.CanTakeLocation = true;
        cases.push_back({"image whose file is gone",
                         f,
                         {E::DBitem, E::Refresh, E::Properties, E::Delete},
                         {E::ImageEditor, E::Print, E::Resize, E::Rotate, E::Convert, E::CryptFile,
                          E::MakePortable, E::RefreshID, E::Rename, E::Copy, E::Cut, E::Show, E::Share,
                          E::DisplayOnMap, E::Shelf, E::StenoGraphia, E::OtherTasks},
                         {}});
    }
    // Both spellings must be recognised, so the name of the map file is compared without regard to
    // case.
    for (const char* name : {"DBCDMap.map", "dbcdmap.MAP"})
        cases.push_back({"disc map file",
                         Facts(EXPLORER_ITEM_FILE, QStringLiteral("/cd/") + QString::fromUtf8(name)),
                         {E::MapCD, E::Shell, E::Rename},
                         {E::Share, E::CryptFile},
                         {}});
    {
        TItemMenuFacts f = Facts(EXPLORER_ITEM_FILE, QStringLiteral("/cd/DBCDMap.map"));
        // Portable is the one fact that differs from the disc map case above, so it alone must
        // take MapCD away.
        f.Portable = true;
        cases.push_back({"disc map file when portable", f, {E::Delete}, {E::MapCD}, {}});
        TItemMenuFacts video = Facts(EXPLORER_ITEM_FILE, QStringLiteral("/v/a.mp4"));
        // The kind is the same as for the map file, where Share and CryptFile are hidden. These
        // two flags bring them in.
        video.VideoFile = true;
        video.EncryptableMedia = true;
        cases.push_back({"video file", video, {E::Share, E::CryptFile}, {E::MapCD, E::EnterPassword}, {}});
    }
    {
        TItemMenuFacts f = Facts(EXPLORER_ITEM_IMAGE);
        f.SelectionCopyable = false; // a person and a file selected
        cases.push_back({"selection with a person", f, {E::Delete}, {E::Cut, E::Copy}, {}});
    }
    // From here on the facts are the plain starting point, so the differences between the cases
    // come from the kind and the name.
    cases.push_back({"drive",
                     Facts(EXPLORER_ITEM_DRIVE, QStringLiteral("/media/usb")),
                     {E::NewWindow, E::AddFile, E::Properties, E::Open, E::Show, E::ImportImages, E::Shell},
                     {E::Delete, E::Rename, E::Cut},
                     {{E::AddFile, QStringLiteral("Add to collection")}}});
    cases.push_back({"folder",
                     Facts(EXPLORER_ITEM_FOLDER, QStringLiteral("/p")),
                     {E::MakePortable, E::Refresh, E::Delete, E::Rename, E::Shell},
                     {E::Cut, E::DBitem},
                     {}});
    cases.push_back({"person",
                     Facts(EXPLORER_ITEM_PERSON, QStringLiteral("Persons\\Ann")),
                     {E::NewWindow, E::Open, E::Properties, E::Delete, E::Rename},
                     {E::Shell, E::Cut},
                     {}});
    // The reverse of an ordinary folder: a folder on a device offers Cut but no Delete, while the
    // folder above offers Delete but no Cut.
    cases.push_back({"device folder",
                     Facts(EXPLORER_ITEM_DEVICE_DIRECTORY, QStringLiteral("Devices\\Cam\\DCIM")),
                     {E::ImportImages, E::Cut, E::Copy},
                     {E::Delete},
                     {}});
    cases.push_back({"device image",
                     Facts(EXPLORER_ITEM_DEVICE_IMAGE, QStringLiteral("Devices\\Cam\\a.jpg")),
                     {E::DBitem, E::Share, E::Convert, E::Delete},
                     {E::Rename, E::Rotate},
                     {}});
    cases.push_back({"shelf",
                     Facts(EXPLORER_ITEM_SHELF, QStringLiteral("Shelf")),
                     {E::NewWindow, E::Open, E::Delete},
                     {E::Properties},
                     {}});
    cases.push_back({"duplicates place",
                     Facts(EXPLORER_ITEM_COLLECTION_DUPLICATES, QStringLiteral("x")),
                     {E::NewWindow, E::Open},
                     {E::Delete},
                     {}});

    for (const TMenuCase& c : cases) {
        // The checks are EXPECTs that print the case name and the entry, so one run reports all
        // mismatches instead of stopping at the first.
        const TItemMenuState state = ItemMenuState(c.Facts);
        for (const QString& entry : c.Shown)
            EXPECT_TRUE(state.IsShown(entry)) << c.Name << ": " << entry.toStdString();
        for (const QString& entry : c.Hidden)
            EXPECT_FALSE(state.IsShown(entry)) << c.Name << ": " << entry.toStdString();
        // value() gives an empty string for an entry without a caption of its own, so a missing
        // caption fails here just as a wrong one does.
        for (auto caption = c.Captions.cbegin(); caption != c.Captions.cend(); ++caption)
            EXPECT_EQ(state.Captions.value(caption.key()), caption.value()) << c.Name;
    }
}

// The arguments are the press time and the release time in milliseconds. A hold of 6000 - 5000 =
// 1000 still gives the item menu; 1001 does not.
TEST(ItemMenuRule, HoldLimit) {
    EXPECT_TRUE(ItemMenuWanted(5000, 6000));
    EXPECT_FALSE(ItemMenuWanted(5000, 6001));
}

// Blocks a copy in its first progress report until released.
class THeldCopyUI : public TSilentFileOperationUI {
public:
    // Must run on a thread other than the test's, because the loop ends only when the test sets
    // Release. Started is set before the wait, so once it reads true the copy is under way and
    // stays so.
    void Progress(const QString&, qint64, qint64) override {
        Started = true;
        while (!Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Atomic because the copying thread and the test thread both use these flags without a lock.
    std::atomic<bool> Started{false};
    std::atomic<bool> Release{false};
};

class ExplorerListMenus : public TExplorerReactionsTest {
protected:
    // Puts a.jpg in row 0 and c.txt in row 1; the tests rely on these row numbers. The hooks are
    // installed last and capture the fixture, so they write to its lists.
    void OpenWithItems() {
        Open();
        FExplorer->HideRightPanel();
        MakeImage(QStringLiteral("a.jpg"));
        MakeFile(QStringLiteral("c.txt"));
        AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
        AddListItem(Path(QStringLiteral("c.txt")), EXPLORER_ITEM_FILE);
        // The row rectangles used by Centre are known only once the view has laid out its items,
        // so the layout is forced before a test clicks.
        List().doItemsLayout();
        QCoreApplication::processEvents();
        TExplorerListMenus& menus = FExplorer->ListMenus();
        // Notes which menu was asked for and returns at once, so the test never has to close a
        // popup.
        menus.PopupMenu = [this](QMenu* menu, const QPoint&) { FOpened << menu->objectName(); };
        menus.ShowShellMenu = [this](const QStringList& files, const QPoint&) { FShell << files; };
        // Reads FNow at each call, so a value set after the press is the one the release handler
        // sees.
        menus.Clock = [this] { return FNow; };
    }
    QPoint Centre(int row) { return List().visualRect(Model().index(row)).center(); }
    // Three pixels in from the bottom right corner of the viewport. This counts as space as long
    // as the two items do not reach that far.
    QPoint Empty() { return QPoint(List().viewport()->width() - 3, List().viewport()->height() - 3); }
    // Sends the press alone. A test sets FNow next and then calls Release, which is when the menu
    // is chosen.
    void RightClick(const QPoint& point) {
        const QPoint global = List().viewport()->mapToGlobal(point);
        FExplorer->Mouse().ListView1MouseDown(Qt::RightButton, Qt::NoModifier, point, global);
    }
    void Release(const QPoint& point) {
        FExplorer->Mouse().ListView1MouseUp(Qt::RightButton, Qt::NoModifier, point,
                                            List().viewport()->mapToGlobal(point));
    }

    QStringList FOpened;
    QStringList FShell;
    qint64 FNow = 0;
};

TEST_F(ExplorerListMenus, ARightClickOnSpaceOpensTheListMenuAndOnAnItemTheItemMenu) {
    OpenWithItems();
    RightClick(Empty());
    // LastPress is known only after the press, so the clock is set relative to it here: a hold of
    // 0 ms.
    FNow = FExplorer->Mouse().LastPress();
    Release(Empty());
    RightClick(Centre(1));
    FNow = FExplorer->Mouse().LastPress() + 200;
    Release(Centre(1));
    EXPECT_EQ(FOpened, (QStringList{QStringLiteral("PmListPopup"), QStringLiteral("PmItemPopup")}));
    // Tag holds the row of the item that was clicked, here row 1.
    EXPECT_EQ(FExplorer->ListMenus().Tag(), 1);
    EXPECT_TRUE(FShell.isEmpty());
}

TEST_F(ExplorerListMenus, HoldingOverASecondGivesTheDesktopMenuButNeverWhileACopyRuns) {
    OpenWithItems();
    Select({0});
    RightClick(Centre(0));
    // 1500 ms is over the limit of 1000, so the selected file goes to the desktop's menu and the
    // explorer's own is not opened.
    FNow = FExplorer->Mouse().LastPress() + 1500;
    Release(Centre(0));
    EXPECT_TRUE(FOpened.isEmpty());
    EXPECT_EQ(FShell, QStringList{Path(QStringLiteral("a.jpg"))});

    // A copy at work: the same hold opens the item menu.
    QTemporaryDir target;
    auto ui = std::make_shared<THeldCopyUI>();
    std::thread copy(
        [&] { CopyFilesShell(ui, {Path(QStringLiteral("c.txt"))}, target.path(), true, false); });
    // Waits until the copy sits in its progress report. Clicking earlier could come before the
    // copy has begun, and the hold would then give the desktop menu.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ui->Started.load(); }));
    RightClick(Centre(0));
    FNow = FExplorer->Mouse().LastPress() + 1500;
    Release(Centre(0));
    // Has to come before the join: the copying thread loops until this is set, so joining first
    // would wait for ever.
    ui->Release = true;
    copy.join();
    EXPECT_EQ(FOpened, QStringList{QStringLiteral("PmItemPopup")});
    // Still the one entry from the first hold; the second added nothing.
    EXPECT_EQ(FShell.size(), 1);
}

TEST_F(ExplorerListMenus, TheItemMenuShowsWhatTheRuleSaysForTheItem) {
    OpenWithItems();
    Select({1});
    FExplorer->ListMenus().SelectionIsFileSystem = [] { return true; };
    // No mouse press happens in this test, so the row is set by hand to match the selected c.txt.
    FExplorer->ListMenus().SetTag(1);
    FExplorer->ListMenus().PmItemPopupPopup();
    TExplorerToolBars& bars = FExplorer->ToolBars();
    EXPECT_TRUE(bars.Entry(E::Shell)->isVisible());
    EXPECT_TRUE(bars.Entry(E::Cut)->isVisible());
    EXPECT_FALSE(bars.Entry(E::Rotate)->isVisible());
    EXPECT_EQ(bars.Entry(E::Shelf)->text(), QStringLiteral("Shelve"));
    // With the hook emptied, Cut must go. The popup handler has to run again, since that is what
    // brings the entries up to date.
    FExplorer->ListMenus().SelectionIsFileSystem = {};
    FExplorer->ListMenus().PmItemPopupPopup();
    EXPECT_FALSE(bars.Entry(E::Cut)->isVisible());
}

} // namespace

namespace {

TEST_F(ExplorerListMenus, TheUserToolsFollowTheCollectionItemEntryOnceHoweverOftenTheMenuOpens) {
    OpenWithItems();
    Select({0});
    FExplorer->ListMenus().SetTag(0);
    QMenu* menu = FExplorer->ToolBars().Menu(QStringLiteral("PmItemPopup"));
    // Reads the menu afresh on each call, so the lists taken after the first and second opening
    // can be compared, order included.
    const auto names = [menu] {
        QStringList list;
        for (QAction* action : menu->actions())
            list << action->objectName();
        return list;
    };
    FExplorer->ListMenus().PmItemPopupPopup();
    const QStringList first = names();
    FExplorer->ListMenus().PmItemPopupPopup();
    EXPECT_EQ(names(), first);
    const int dbItem = int(first.indexOf(E::DBitem));
    // indexOf gives -1 for a missing entry. Without this check, -1 + 1 = 0 would let a tools entry
    // at the very top pass the last test.
    ASSERT_GE(dbItem, 0);
    EXPECT_EQ(first.count(OpenWithMenuName), 1);
    EXPECT_EQ(first.indexOf(OpenWithMenuName), dbItem + 1);
}

} // namespace
