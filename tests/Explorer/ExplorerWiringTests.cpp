/*
 * Checks that the explorer window's parts are joined up: buttons and menu entries reach the
 * navigation, the collection switcher and the map tab, and changes there come back as enabled
 * states and menu contents. The tests click the real buttons and trigger the real actions; the
 * window logs the resulting navigation as text in Calls, which is compared as a whole. The map
 * tests set the factory for the map page before Open, and the collection tests raise or cause
 * collection changes and look at the menu and the context.
 */
#include "ExplorerReactionsSupport.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uExplorerCollections.h"
#include "uExplorerMapTab.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uMapPane.h"

#include <QActionEvent>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Counts the fills of the collections menu: each fill that knows the current collection adds "Edit" once.
class TFillCounter : public QObject {
public:
    int Fills = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type is tested first, because the cast to QActionEvent holds only for action events.
        if (event->type() == QEvent::ActionAdded &&
            static_cast<QActionEvent*>(event)->action()->objectName() ==
                TExplorerCollectionSwitcher::EditEntryName)
            ++Fills;
        return QObject::eventFilter(watched, event);
    }
};

class ExplorerWiring : public TExplorerReactionsTest {
protected:
    TExplorerToolBars& Bars() { return FExplorer->ToolBars(); }
    QToolButton& Button(const char* name) { return *Bars().Button(QString::fromUtf8(name)); }
    QStringList MenuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }
};

TEST_F(ExplorerWiring, BackForwardAndUpFollowTheHistoryAndRunNavigation) {
    Open();
    EXPECT_FALSE(Button("TbBack").isEnabled());
    EXPECT_FALSE(Button("TbForward").isEnabled());
    EXPECT_TRUE(Button("TbUp").isEnabled());

    TStringsHistoryW& history = FExplorer->History();
    history.Add(ExplorerPath(QStringLiteral("/a"), EXPLORER_ITEM_FOLDER), QString());
    history.Add(ExplorerPath(QStringLiteral("/b"), EXPLORER_ITEM_FOLDER), QString());
    // The history now stands on /b, so one step back exists and none forward.
    EXPECT_TRUE(Button("TbBack").isEnabled());
    EXPECT_FALSE(Button("TbForward").isEnabled());

    Button("TbBack").click();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /a 0 0")});
    EXPECT_FALSE(Button("TbBack").isEnabled());
    EXPECT_TRUE(Button("TbForward").isEnabled());
    // Cleared so that the next comparison of the whole list proves exactly one new call.
    FExplorer->Calls.clear();
    Button("TbForward").click();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /b 0 0")});

    FExplorer->Calls.clear();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QString(), EXPLORER_ITEM_MYCOMPUTER));
    Button("TbUp").click();
    // The path is empty, hence the two blanks in a row.
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW  4 0")});
    FExplorer->Navigation().SetUpEnabled(false);
    EXPECT_FALSE(Button("TbUp").isEnabled());
    FExplorer->Navigation().SetUpEnabled(true);
    EXPECT_TRUE(Button("TbUp").isEnabled());
}

TEST_F(ExplorerWiring, TheHistoryDropDownsAreTheBarsMenus) {
    Open();
    QMenu* back = Bars().Menu(QStringLiteral("PopupMenuBack"));
    QMenu* forward = Bars().Menu(QStringLiteral("PopupMenuForward"));
    EXPECT_EQ(FExplorer->Navigation().PopupMenuBack(), back);
    EXPECT_EQ(FExplorer->Navigation().PopupMenuForward(), forward);
    // Put in to be removed: a change of the history replaces the menu's contents by the one
    // placeholder.
    back->addAction(QStringLiteral("/old"));
    FExplorer->History().Add(ExplorerPath(QStringLiteral("/a"), EXPLORER_ITEM_FOLDER), QString());
    EXPECT_EQ(MenuTexts(back), QStringList{QStringLiteral("Loading...")});
    EXPECT_EQ(MenuTexts(forward), QStringList{QStringLiteral("Loading...")});
}

TEST_F(ExplorerWiring, TheListMenusNavigationEntriesRunTheirCommands) {
    Open();
    QAction* refresh = Bars().Entry(QStringLiteral("Refresh2"));
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_TRUE(Bars().Entry(QStringLiteral("OpenInNewWindow1"))->isEnabled());
    // Set after the entry was fetched, so the command has to read the path when it is triggered.
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("/p"), EXPLORER_ITEM_FOLDER));
    refresh->trigger();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /p 0 0")});
}

TEST_F(ExplorerWiring, ACollectionEntrySwitchesToItsCollection) {
    const QString second = FFolder.path() + QStringLiteral("/Second.lumoria");
    // The file and its list entry must both exist before the menu is filled below.
    ASSERT_TRUE(TDBScheme::CreateCollection(second));
    TDBManager::WriteCollectionEntry(TDatabaseInfo(QStringLiteral("Second"), second, QString(), QString(), 1),
                                     1);
    Open();
    FExplorer->CollectionSwitcher().FillCollectionsMenu();
    QAction* entry = nullptr;
    for (QAction* action : FExplorer->CollectionSwitcher().PmDBList()->actions())
        if (action->text() == QStringLiteral("Second"))
            entry = action;
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    ASSERT_TRUE(DBManagerInstance().DBContext());
    EXPECT_EQ(DBManagerInstance().DBContext()->FileName(), second);
    // The window has to hold the manager's new context object, not one for the former collection.
    EXPECT_EQ(FExplorer->Context(), DBManagerInstance().DBContext());
}

struct TFillCase {
    const char* Name;
    TChangedFields Fields;
};

TEST_F(ExplorerWiring, OneCollectionChangeFillsTheMenuOnce) {
    Open();
    // Done before the counter is attached, so this first fill is not counted.
    FExplorer->CollectionSwitcher().FillCollectionsMenu();
    TFillCounter counter;
    // Qt takes the filter off when the counter is destroyed, so the menu may outlive it.
    FExplorer->CollectionSwitcher().PmDBList()->installEventFilter(&counter);
    const TFillCase cases[] = {
        {"a switch", TChangedFields{cfCollection}},
        {"a changed list", TChangedFields{cfCollectionList}},
        {"a switch that changed the list", TChangedFields{cfCollection, cfCollectionList}},
    };
    for (const TFillCase& c : cases) {
        counter.Fills = 0;
        // The third case carries both fields in one event and may still fill the menu only once,
        // so the two reasons must not each start a fill.
        CollectionEvents().DoIDEvent(nullptr, 0, c.Fields, TEventValues());
        EXPECT_EQ(counter.Fills, 1) << c.Name;
    }
    counter.Fills = 0;
    // An event with neither field must leave the menu alone.
    CollectionEvents().DoIDEvent(nullptr, 0, TChangedFields{cfRating}, TEventValues());
    EXPECT_EQ(counter.Fills, 0);
}

} // namespace

namespace {

// A map page that only says it was made and loaded.
class TLoadedMapPane : public IMapPane {
public:
    // The parent widget owns the page's widget; this class only points to it and must not delete
    // it.
    explicit TLoadedMapPane(QWidget* parent) : FWidget(new QWidget(parent)) {}
    QWidget* Widget() override { return FWidget; }
    void Load(const TMapPageStart&) override { FLoaded = true; }
    bool Loaded() const override { return FLoaded; }
    void SaveImageInfo(const QString&, const QString&) override {}
    void ShowImageLocation(double, double, const QString&, const QString&) override {}
    void ClearMarkers() override {}
    void FindLocation(const QString&) override {}
    void TryToResolvePosition(const QString&) override {}
    void SetPhotoLayerShown(bool) override {}
    void UpdateEmbed() override {}
    void Clear() override { FLoaded = false; }

private:
    QWidget* FWidget;
    bool FLoaded = false;
};

TEST_F(ExplorerWiring, WithoutAMapPageTheMapButtonAndTabStayDisabled) {
    // With an empty factory no page can be made. It is set before Open, so the window comes up
    // without the map handlers.
    SetMapPaneFactory({});
    Open();
    EXPECT_FALSE(Bars().HasHandler(QStringLiteral("TbbGeo")));
    EXPECT_FALSE(Bars().HasHandler(QStringLiteral("MiDisplayOnMap")));
    EXPECT_FALSE(FExplorer->Frame().PcRightPreview->isTabEnabled(TExplorerPanelTabs::TabMap));
    EXPECT_EQ(FExplorer->ToolBars().TmrMapStarted()->isActive(), false);
}

TEST_F(ExplorerWiring, TheMapCommandMakesThePageAndShowsTheMapTab) {
    int made = 0;
    // The factory holds a reference to made, so it must be taken out again before the test
    // returns.
    SetMapPaneFactory([&made](QWidget* parent, IWebJSExternal&, TMapThumbnailSource) {
        ++made;
        return std::make_unique<TLoadedMapPane>(parent);
    });
    Open();
    ASSERT_TRUE(Bars().HasHandler(QStringLiteral("TbbGeo")));
    FExplorer->SelectionInfo().MiDisplayOnMapClick();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(FExplorer->Frame().PnRight->isVisible());
    EXPECT_EQ(FExplorer->Frame().PcRightPreview->currentIndex(), TExplorerPanelTabs::TabMap);
    ASSERT_NE(FExplorer->MapTabPart(), nullptr);
    EXPECT_NE(FExplorer->MapTabPart()->Pane(), nullptr);
    // The page's start reaches the tool bars' timer, which then drives the page.
    FExplorer->MapTabPart()->MapStarted();
    // MapStarted is not required to act at once; the flag may rise later from the event loop.
    ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->ToolBars().MapStarted(); }));
    // The second click finds the page from the first, so the factory is not called again.
    FExplorer->SelectionInfo().MiDisplayOnMapClick();
    EXPECT_EQ(made, 1) << "one page per window";
    // The window goes before the factory is emptied, so it has its factory for as long as it
    // lives.
    FExplorer.reset();
    SetMapPaneFactory({});
}

} // namespace
