/*
 * Runs the real explorer window against folders, stored settings and a listing thread, and checks
 * the free functions that decide its layout and its settings keys. The ExplorerWindow fixture
 * makes the window with Open and keeps it in FExplorer; Request then builds a thread request in
 * which the window is owner, list target and status target at once. The listing tests pump events
 * until the thread is done before they read the outcome. The ExplorerWindowRules tests need no
 * window and pin the thresholds by values on both sides of them.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerThreadTestSupport.h"
#include "ExplorerUnit.h"
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "uDBListView.h"
#include "uDBThreadManager.h"
#include "uExplorerHooks.h"
#include "uExplorerThread.h"
#include "uFileAssociations.h"
#include "uSettings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Settings must be in the store before Open, and Open must come before Request or Resize, which
// use FExplorer without a check.
class ExplorerWindow : public TExplorerThreadTest {
protected:
    // The private folders load once per process: a test's collection must not leave them loaded for
    // the next test's.
    void SetUp() override {
        TExplorerThreadTest::SetUp();
        FSavedLoader = SetPrivateFoldersLoader({});
    }
    void TearDown() override {
        // The window goes while the empty loader is still in place. After the closing test
        // FExplorer is already empty and reset does nothing.
        FExplorer.reset();
        SetPrivateFoldersLoader(FSavedLoader);
        TExplorerThreadTest::TearDown();
    }
    std::function<void()> FSavedLoader;
    void Open() { FExplorer = MakeForm<TExplorerForm>(); }
    void Resize(int width) {
        FExplorer->resize(width, FExplorer->height());
        // Delivers the resize now, so that the caller reads the widths and the dock mode that
        // follow from it.
        QCoreApplication::processEvents();
    }
    TExplorerThreadRequest Request(const QString& folder) {
        TExplorerThreadRequest request;
        request.Context = FContext;
        request.Folder = folder;
        request.ViewInfo = FExplorer->GetViewInfo();
        request.Owner = FExplorer.get();
        request.ListTarget = FExplorer.get();
        request.StatusTarget = FExplorer.get();
        request.State = FExplorer->GetStateID();
        return request;
    }
    QStringList Captions() const {
        QStringList captions;
        TExplorerItemModel& model = FExplorer->ItemList().Model();
        for (int row = 0; row < model.Count(); ++row)
            captions << model.Item(row).Caption;
        return captions;
    }

    TFormPtr<TExplorerForm> FExplorer;
};

TEST_F(ExplorerWindow, AFolderListedByARealThreadShowsFoldersImagesAndFiles) {
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Trips"))));
    MakeImage(QStringLiteral("beach.jpg"));
    MakeFile(QStringLiteral("notes.txt"));
    Open();
    FExplorer->show();
    TExplorerThread::Start(Request(FFolder.path()));
    ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->ThreadCount() == 0; }));
    // The end of the thread does not mean the list is done with its last change, so a pending
    // repaint is waited for too.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !FExplorer->ItemList().RepaintPending(); }));

    TExplorerItemModel& model = FExplorer->ItemList().Model();
    QMap<QString, int> kinds;
    for (int row = 0; row < model.Count(); ++row)
        kinds.insert(model.Item(row).Caption, model.Item(row).Tag);
    const QMap<QString, int> expected{{QStringLiteral("Trips"), EXPLORER_ITEM_FOLDER},
                                      {QStringLiteral("beach.jpg"), EXPLORER_ITEM_IMAGE},
                                      {QStringLiteral("notes.txt"), EXPLORER_ITEM_FILE}};
    EXPECT_EQ(kinds, expected);
    for (int row = 0; row < model.Count(); ++row)
        EXPECT_GE(model.Item(row).ImageIndex, 0) << model.Item(row).Caption.toStdString();
    // The packet's update is over: the list paints again.
    EXPECT_EQ(FExplorer->ItemList().UpdateLevel(), 0);
    EXPECT_TRUE(FExplorer->Frame().ElvMain->viewport()->updatesEnabled());
    SaveScreenshot(*FExplorer, QStringLiteral("explorer-window"));
}

TEST_F(ExplorerWindow, ClosingDuringTheListingDropsTheLateResults) {
    // Padded to two digits: file_00.txt to file_39.txt.
    for (int i = 0; i < 40; ++i)
        MakeFile(QStringLiteral("file_%1.txt").arg(i, 2, 10, QChar(u'0')));
    Open();
    // Built while FExplorer still holds the window, since Request reads it and release() below
    // empties it.
    TExplorerThreadRequest request = Request(FFolder.path());
    // The window frees itself once closed.
    TExplorerForm* window = FExplorer.release();
    int inserted = 0;
    QObject::connect(&window->ItemList().Model(), &QAbstractItemModel::rowsInserted, window,
                     [&inserted, window](const QModelIndex&, int first, int last) {
                         inserted += last - first + 1;
                         // The count has to stop at 10 exactly, as it does when rows come one by
                         // one; a jump from 8 to 12 would not close the window. What the thread
                         // still sends of the 40 files must then be dropped.
                         if (inserted == 10)
                             window->close();
                     });
    // Only the ID is kept, so the wait asks the manager and does not touch a thread object that
    // may be gone.
    const TGUID thread = TExplorerThread::Start(std::move(request))->UniqID();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(thread); }));
    // Plain event processing can leave a deferred delete waiting; this frees the window before the
    // count is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(inserted, 10);
}

TEST_F(ExplorerWindow, AnEmptyStoreGivesTheDesignDefaults) {
    Open();
    FExplorer->show();
    // A child panel reports isVisible() only within a shown window, so PnRight can be checked
    // after this.
    ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->isVisible(); }));
    const TExplorerFrame& f = FExplorer->Frame();
    EXPECT_EQ(FExplorer->GetFormID(), QStringLiteral("Explorer"));
    EXPECT_EQ(FExplorer->windowTitle(), QStringLiteral("VA Dodozozi"));
    EXPECT_EQ(FExplorer->size(), QSize(1032, 782));
    EXPECT_EQ(f.MainPanel->width(), 165);
    EXPECT_EQ(f.PnSearch->width(), 210);
    EXPECT_TRUE(f.PnRight->isVisible());
    EXPECT_EQ(f.PcRightPreview->currentIndex(), 0);
    EXPECT_EQ(FExplorer->PreviewTag(), -1);
    EXPECT_TRUE(FExplorer->HistogramVisible());
    EXPECT_EQ(FExplorer->DockMode(), TRightPanelDock::Fill);
    EXPECT_EQ(FExplorer->ItemSize(), 200); // the new collection's thumbnail size
    EXPECT_EQ(FExplorer->InfoPictureSize(), f.ImPreview->width() - 4);
    EXPECT_TRUE(FExplorer->ShowAttributes());
    EXPECT_FALSE(FExplorer->ShowEXIFMarker());
    EXPECT_EQ(FExplorer->ListBackground().size(), QSize(150, 150));
    EXPECT_TRUE(FExplorer->Created());
}

TEST_F(ExplorerWindow, StoredSettingsAreTakenAndWrittenBack) {
    AppSettings().WriteInteger(ExplorerSettings::Section, QStringLiteral("LeftPanelWidth"), 220);
    AppSettings().WriteBool(ExplorerSettings::Section, QStringLiteral("RightPanelVisible"), false);
    AppSettings().WriteBool(ExplorerSettings::Section, QStringLiteral("HistogramVisible"), false);
    Open();
    FExplorer->show();
    EXPECT_EQ(FExplorer->Frame().MainPanel->width(), 220);
    EXPECT_FALSE(FExplorer->Frame().PnRight->isVisible());
    EXPECT_EQ(FExplorer->DockMode(), TRightPanelDock::Fixed);
    EXPECT_FALSE(FExplorer->HistogramVisible());

    FExplorer->TbPreviewClick();
    EXPECT_TRUE(FExplorer->Frame().PnRight->isVisible());
    EXPECT_TRUE(
        AppSettings().ReadBool(ExplorerSettings::Section, QStringLiteral("RightPanelVisible"), false));
    FExplorer->Frame().PcRightPreview->setCurrentIndex(1);
    // The fallback 0 differs from the expected 1, so a setting that was not written fails the
    // check.
    EXPECT_EQ(AppSettings().ReadInteger(ExplorerSettings::Section, QStringLiteral("RightPanelTabIndex"), 0),
              1);
    FExplorer->Frame().PcTasks->setCurrentIndex(2);
    EXPECT_EQ(AppSettings().ReadInteger(ExplorerSettings::Section, QStringLiteral("LeftPanelTabIndex"), 0),
              2);
    // Destroying the window must leave its widths in the store. The right one was not written by
    // this test, so a value above the fallback 0 comes from the window.
    FExplorer.reset();
    EXPECT_EQ(AppSettings().ReadInteger(ExplorerSettings::Section, QStringLiteral("LeftPanelWidth"), 0), 220);
    EXPECT_GT(AppSettings().ReadInteger(ExplorerSettings::Section, QStringLiteral("RightPanelWidth"), 0), 0);
}

TEST_F(ExplorerWindow, TheRightPanelDocksByTheThresholdsAndTheListKeepsItsMinimum) {
    Open();
    FExplorer->show();
    const TExplorerFrame& f = FExplorer->Frame();
    ASSERT_EQ(FExplorer->DockMode(), TRightPanelDock::Fill);
    // Narrowing: the fill mode gives up once the right panel is at most 100 px wide.
    int width = FExplorer->width();
    // The minimum width ends the walk if the mode does not change; the check after the loop then
    // fails.
    while (FExplorer->DockMode() == TRightPanelDock::Fill && width > FExplorer->minimumWidth()) {
        const int rightBefore = f.PnRight->width();
        width -= 10;
        Resize(width);
        if (FExplorer->DockMode() == TRightPanelDock::Fill) {
            EXPECT_GT(f.PnRight->width(), 100) << width;
        } else {
            // One step takes 10 px, so the panel was at most 110 wide before the step that brought
            // it to 100 or less.
            EXPECT_LE(rightBefore, 110) << width;
        }
    }
    EXPECT_EQ(FExplorer->DockMode(), TRightPanelDock::Fixed);
    EXPECT_LE(f.PnRight->width(), 110);
    // Widening: the fixed mode gives up once the list is wider than 450 px.
    while (FExplorer->DockMode() == TRightPanelDock::Fixed && width < 3000) {
        const int listBefore = f.PnListView->width();
        width += 10;
        Resize(width);
        if (FExplorer->DockMode() == TRightPanelDock::Fill) {
            EXPECT_GT(f.PnListView->width(), 450) << width;
            // The list gains at most the 10 px of the step, so it was at least 441 wide before the
            // switch.
            EXPECT_GE(listBefore + 10, f.PnListView->width()) << width;
        }
    }
    EXPECT_EQ(FExplorer->DockMode(), TRightPanelDock::Fill);
    EXPECT_GT(f.PnListView->width(), 450);

    Resize(10);
    EXPECT_GE(f.PnListView->width(), 100);
    EXPECT_GE(f.ElvMain->width(), 100);
    // A left panel of 165 gives 165 + 210 = 375, the figure the rule test below expects.
    EXPECT_GE(FExplorer->minimumWidth(), f.MainPanel->width() + 100 + 5 + 5 + 100);
}

TEST_F(ExplorerWindow, TheHomeItemIsNamedInTheUsersLanguageAndPlacesTakeTheProgramsIcons) {
    // The hooks are shared by the whole process. Setting an empty one returns the one in place,
    // which is put back at the end.
    const auto savedName = Zarvik::SetOnPathItemDisplayName({});
    const auto savedImage = Zarvik::SetOnPathItemImage({});
    InstallExplorerHooks();
    Zarvik::THomeItem home(QString(), 0, 0);
    EXPECT_EQ(home.GetDisplayName(), QStringLiteral("My computer"));
    EXPECT_TRUE(home.LoadImage(0, 32));
    ASSERT_NE(home.Image(), nullptr);
    Zarvik::TNetworkItem network(QStringLiteral("Network"), 0, 0);
    EXPECT_EQ(network.GetDisplayName(), QStringLiteral("Network"));
    EXPECT_TRUE(network.LoadImage(0, 16));
    ASSERT_NE(network.Image(), nullptr);
    Zarvik::SetOnPathItemDisplayName(savedName);
    Zarvik::SetOnPathItemImage(savedImage);
}

struct TKeyCase {
    const char* Name;
    const char* Path;
    const char* Key;
};

// "C:/" loses its slash and its colon turns into an underscore, giving C_, while the lone "/"
// stays. Forward slashes inside a path are kept; backslashes are not.
TEST(ExplorerWindowRules, ThePositionKeyOfAPlace) {
    const TKeyCase cases[] = {
        {"the root keeps its slash", "/", "Software\\Lumoria\\Explorer\\/"},
        {"a trailing slash goes", "/home/u/", "Software\\Lumoria\\Explorer\\/home/u"},
        {"a virtual place's separators become underscores", "Persons\\Ann",
         "Software\\Lumoria\\Explorer\\Persons_Ann"},
        {"colons become underscores", "C:/", "Software\\Lumoria\\Explorer\\C_"},
        {"a percent sign is escaped", "/a%b", "Software\\Lumoria\\Explorer\\/a%25b"},
    };
    for (const TKeyCase& c : cases)
        EXPECT_EQ(ExplorerPositionKey(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Key)) << c.Name;
}

struct TDockCase {
    const char* Name;
    // In order: the mode, whether the right panel is shown, the new width, the right panel's
    // width, the list's width and the previous width. So 800 with 810 last is a window getting
    // narrower.
    TDockInput Input;
    TRightPanelDock Expected;
};

// Fill gives way to Fixed for a shown panel of 100 or less while narrowing, and Fixed to Fill for
// a list above 450 while widening. The last case has a list of 451 too, but a width of 600 instead
// of 900, so the total width counts as well.
TEST(ExplorerWindowRules, TheRightPanelDocking) {
    using enum TRightPanelDock;
    const TDockCase cases[] = {
        {"fill, right at 100, narrower", {Fill, true, 800, 100, 400, 810}, Fixed},
        {"fill, right at 101, narrower", {Fill, true, 800, 101, 400, 810}, Fill},
        {"fill, right at 100, wider", {Fill, true, 800, 100, 400, 790}, Fill},
        {"fill, same width", {Fill, true, 800, 90, 400, 800}, Fill},
        {"fill, panel hidden", {Fill, false, 800, 90, 400, 810}, Fill},
        {"fixed, list at 451, wider", {Fixed, true, 900, 150, 451, 890}, Fill},
        {"fixed, list at 450, wider", {Fixed, true, 900, 150, 450, 890}, Fixed},
        {"fixed, list at 500, narrower", {Fixed, true, 900, 150, 500, 910}, Fixed},
        {"no room left", {Fixed, true, 600, 150, 451, 590}, Fixed},
    };
    for (const TDockCase& c : cases)
        EXPECT_EQ(DockAfterResize(c.Input), c.Expected) << c.Name;
}

TEST(ExplorerWindowRules, SplittersAndMinimumWidth) {
    EXPECT_FALSE(LeftPanelCanResize(100, 1000));
    EXPECT_TRUE(LeftPanelCanResize(101, 1000));
    EXPECT_TRUE(LeftPanelCanResize(799, 1000));
    EXPECT_FALSE(LeftPanelCanResize(800, 1000));
    EXPECT_TRUE(RightSplitterCanMove(300, 400, 1000, 200, 10));  // to the left
    // What is left is 1000 - 200 - 10 - 691 = 99; one pixel further leaves too little.
    EXPECT_TRUE(RightSplitterCanMove(691, 600, 1000, 200, 10));  // leaves 99
    EXPECT_FALSE(RightSplitterCanMove(692, 600, 1000, 200, 10)); // leaves 98
    EXPECT_EQ(ExplorerMinimumWidth(300, false, 500, 5, 5), 300);
    // 165 + 5 + 5 + 200 = 375, more than the 300 passed in. With the flag false, as above, the 300
    // comes back unchanged even beside a 500.
    EXPECT_EQ(ExplorerMinimumWidth(300, true, 165, 5, 5), 375);
    EXPECT_FALSE(ListCanResizeHeight(99));
    EXPECT_TRUE(ListCanResizeHeight(100));
}

} // namespace
