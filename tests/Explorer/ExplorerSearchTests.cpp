/*
 * Drives the explorer's search from its two entry points, the quick box and the extended panel,
 * and checks where each search leads. The fixture's Calls list records navigation as text, so a
 * test acts and then compares it with the expected SetNewPathW line, or with an empty list when
 * nothing should navigate. Both entry points share the search mode set by ChooseSearchMode, which
 * decides between a path under the current folder and a collection query. The panel is built late,
 * so tests that read its controls or its state call ExtendedSearchInit or click the toolbar button
 * first.
 */
#include "ExplorerReactionsSupport.h"
#include "KVX.uVCLRewriters.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uExplorerListView.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerSearch.h"
#include "uExplorerToolBars.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uPeopleRepository.h"
#include "uSettings.h"

#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ExplorerSearch : public TExplorerReactionsTest {
protected:
    TExplorerSearch& Search() { return FExplorer->Search(); }
    void Type(const QString& text) { FExplorer->Frame().WedSearch->SetText(text); }
    // The panel has to be built before this is called. findChild gives null when no child has both
    // this name and this type, and most callers use the result straight away, so a renamed control
    // ends the test there.
    template <class T> T* Control(const char* name) {
        return Search().Panel()->findChild<T*>(QString::fromUtf8(name));
    }
    // The caller owns the returned group and needs it afterwards for its ToString or to fill a
    // TGroups list. The generated code keeps groups made by one test apart.
    std::unique_ptr<TGroup> AddGroup(const QString& name) {
        auto group = std::make_unique<TGroup>();
        group->GroupName = name;
        group->GroupCode = GenerateGroupCode();
        FContext->GroupsRepository()->Add(*group);
        return group;
    }
};

TEST_F(ExplorerSearch, TheQuickBoxSearchesByModeAndCountsItsUse) {
    Open();
    // Modes 0 and 1 put this folder in front of the "::" of their search path, while mode 2 leaves
    // it out. The first two also lower the case, so "Beach" becomes "beach", and the collection
    // query keeps it as typed.
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("/tmp/P"), EXPLORER_ITEM_FOLDER));
    struct {
        int Mode;
        QString Expected;
        QString Counter;
    } cases[] = {{0, "SetNewPathW /tmp/P::files://beach 11 0", "SF"},
                 {1, "SetNewPathW /tmp/P::images://beach 11 0", "SI"},
                 {2, "SetNewPathW ::db://Beach 11 0", "SD"}};
    const auto count = [](const QString& code) {
        return AppSettings().ReadInteger(QStringLiteral("Stat"), code, 0);
    };
    for (const auto& c : cases) {
        // Read before the click because the settings may already hold a count from earlier
        // searches; the check is on the rise by one, not on a fixed total.
        const int before = count(c.Counter);
        // Calls keeps growing, so without this the second round would be compared with two entries
        // instead of one.
        FExplorer->Calls.clear();
        Search().ChooseSearchMode(c.Mode);
        Type(QStringLiteral("Beach"));
        Search().SbDoSearchClick(FExplorer->Frame().SbDoSearch);
        EXPECT_EQ(FExplorer->Calls, QStringList{c.Expected}) << c.Mode;
        // The default of -1 is none of the three modes, so a mode that was not saved fails here,
        // even for mode 0.
        EXPECT_EQ(AppSettings().ReadInteger(ExplorerSettings::Section, QStringLiteral("SearchMode"), -1),
                  c.Mode);
        EXPECT_EQ(count(c.Counter), before + 1) << c.Mode;
    }
}

TEST_F(ExplorerSearch, EnterInTheQuickBoxSearchesAndAnEmptySearchReturnsToTheFolder) {
    Open();
    Search().ChooseSearchMode(SearchModeFiles);
    const QTemporaryDir folder;
    // The explorer already stands on a search result. The part before "::" is the folder, and the
    // expected call names that folder alone, so the old search is dropped from the path.
    FExplorer->SetCurrentExplorerPath(
        ExplorerPath(folder.path() + QStringLiteral("::files://beach"), EXPLORER_ITEM_SEARCH));
    Type(QString());
    QTest::keyClick(FExplorer->Frame().WedSearch, Qt::Key_Return);
    // Back to the folder quietly.
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW %1 0 1").arg(folder.path())});
}

// The group list has no files to search, so the text goes to the list's filter. The filter box
// shows "Trip" as typed, while the mask is lowered and wrapped in stars to give "*trip*".
TEST_F(ExplorerSearch, AFileSearchOnTheGroupListFiltersInstead) {
    Open();
    Search().ChooseSearchMode(SearchModeFiles);
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("Groups\\"), EXPLORER_ITEM_GROUP_LIST));
    Type(QStringLiteral("Trip"));
    Search().SbDoSearchClick(FExplorer->Frame().SbDoSearch);
    EXPECT_TRUE(FExplorer->ListView().FilterShown());
    EXPECT_EQ(FExplorer->Frame().WedFilter->text(), QStringLiteral("Trip"));
    EXPECT_EQ(FExplorer->ListView().GetFilterMask(), QStringLiteral("*trip*"));
    // No navigation may be recorded, otherwise the explorer would have left the group list as well
    // as filtering it.
    EXPECT_TRUE(FExplorer->Calls.isEmpty());
}

TEST_F(ExplorerSearch, TheSearchButtonShowsTheTabAndBuildsThePanel) {
    // Written before Open so that the window starts with the tab hidden. The checks right after
    // Open then show that the panel is not built until someone asks for it.
    AppSettings().WriteBool(ExplorerSettings::Section, QStringLiteral("LeftPanelSearchVisible"), false);
    Open();
    QTabWidget& tabs = *FExplorer->Frame().PcTasks;
    EXPECT_FALSE(tabs.isTabVisible(TExplorerPanelTabs::TabSearch));
    EXPECT_FALSE(Search().PanelBuilt());
    FExplorer->ToolBars().Button(QStringLiteral("TbSearch"))->click();
    EXPECT_TRUE(tabs.isTabVisible(TExplorerPanelTabs::TabSearch));
    EXPECT_EQ(tabs.currentIndex(), TExplorerPanelTabs::TabSearch);
    EXPECT_TRUE(Search().PanelBuilt());
    EXPECT_TRUE(
        AppSettings().ReadBool(ExplorerSettings::Section, QStringLiteral("LeftPanelSearchVisible"), false));
    // Lets pending layout and paint events run, so the screenshot shows the finished panel.
    QCoreApplication::processEvents();
    SaveScreenshot(*FExplorer, QStringLiteral("explorer-search-panel"));
    // The button is a toggle: the second click hides the tab, and the tab control must then stand
    // on another one.
    FExplorer->ToolBars().Button(QStringLiteral("TbSearch"))->click();
    EXPECT_FALSE(tabs.isTabVisible(TExplorerPanelTabs::TabSearch));
    EXPECT_NE(tabs.currentIndex(), TExplorerPanelTabs::TabSearch);
}

TEST_F(ExplorerSearch, OutsideCollectionModeThePanelIsGreyAndSearchesPlainly) {
    Open();
    Search().ChooseSearchMode(SearchModeFiles);
    Search().ExtendedSearchInit();
    ASSERT_TRUE(Search().PanelBuilt());
    // The names belong to controls of different classes, so they are looked up as plain QWidget,
    // which is enough to ask whether they are enabled.
    for (const char* name : {"WlSearchRatingFrom", "WlExtendedSearchDateFrom", "WlExtendedSearchSortBy",
                             "BtnAnyColor", "ShpColor1", "WllExtendedSearchGroups"})
        EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
    // The pointer is kept across the change of mode below: the same control goes from grey back to
    // its colour, without the panel being built again.
    auto* red = Control<TShapeWithTransparentBorder>("ShpColor1");
    EXPECT_EQ(red->BrushColor(), SwatchGrey(0x0000FF));
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("/tmp/P"), EXPLORER_ITEM_FOLDER));
    Control<Zarvik::TWatermarkedEdit>("EdExtendedSearchText")->SetText(QStringLiteral("Sea"));
    Control<QPushButton>("BtnSearch")->click();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /tmp/P::files://sea 11 0")});

    // The text box still holds "Sea" from the file search, and the next query relies on it. File
    // mode turned it into "sea"; collection mode passes it on unchanged.
    Search().ChooseSearchMode(SearchModeCollection);
    EXPECT_TRUE(Control<QWidget>("ShpColor1")->isEnabled());
    EXPECT_EQ(red->BrushColor(), TColor{0x0000FF});
    FExplorer->Calls.clear();
    // A Tag of 1 marks the swatch as chosen, which is what puts "Colors=0000FF" into the query.
    red->setProperty("Tag", 1);
    // Must come before the rating is given, since it tells the popup which end of the range it is
    // setting. With false, the 4 that follows becomes "RatingTo=4".
    Search().WlSearchRatingClick(false);
    Search().RtPopupRatingRating(4);
    Control<QPushButton>("BtnSearch")->click();
    EXPECT_EQ(FExplorer->Calls,
              QStringList{QStringLiteral("SetNewPathW ::db://Sea;RatingTo=4;Colors=0000FF 11 0")});
}

TEST_F(ExplorerSearch, RemovingTheLastGroupLeavesNoGroupsPart) {
    Open();
    Search().ChooseSearchMode(SearchModeCollection);
    Search().ExtendedSearchInit();
    const std::unique_ptr<TGroup> trips = AddGroup(QStringLiteral("Trips"));
    // Takes the groups in their string form; the panel state then lists them by name.
    Search().SetExtendedSearchGroups(trips->ToString());
    EXPECT_EQ(Search().PanelState().Groups, QStringList{QStringLiteral("Trips")});
    Search().RemoveFromList(true, 5); // out of range: nothing
    EXPECT_EQ(Search().PanelState().Groups.size(), 1);
    Search().RemoveFromList(true, 0);
    Search().SbDoSearchClick(Control<QPushButton>("BtnSearch"));
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW ::db:// 11 0")});
}

// Group pictures arrive later, from a task started for each group string. Two strings are set in a
// row, and the pictures of A and B must not join those of C, which would change the count.
TEST_F(ExplorerSearch, AGroupPictureTaskForAnOlderGroupStringChangesNothing) {
    Open();
    Search().ExtendedSearchInit();
    const std::unique_ptr<TGroup> a = AddGroup(QStringLiteral("A"));
    const std::unique_ptr<TGroup> b = AddGroup(QStringLiteral("B"));
    const std::unique_ptr<TGroup> c = AddGroup(QStringLiteral("C"));
    TGroups first;
    first.AddGroup(*a);
    first.AddGroup(*b);
    Search().SetExtendedSearchGroups(first.ToString());
    // Changed before the first task could hand anything over.
    Search().SetExtendedSearchGroups(c->ToString());
    // Delivery needs the event loop, so events are pumped until the pictures for the second string
    // are there.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Search().GroupImages().Count() == 2; }));
    // Time for a stale task to deliver, had it not stopped.
    QTest::qWait(200);
    EXPECT_EQ(Search().GroupImages().Count(), 2);
}

TEST_F(ExplorerSearch, APersonAlreadyInThePanelIsNotOfferedAgain) {
    Open();
    Search().ChooseSearchMode(SearchModeCollection);
    Search().ExtendedSearchInit();
    const std::shared_ptr<IPeopleRepository> people = FContext->PeopleRepository();
    TPerson ann;
    ann.Name = QStringLiteral("Ann");
    TPerson bo;
    bo.Name = QStringLiteral("Bo");
    // The new ID is stored back into the local person, because the calls that follow refer to the
    // person by it.
    ann.ID = people->CreatePerson(ann);
    bo.ID = people->CreatePerson(bo);
    ASSERT_GT(ann.ID, 0);
    ASSERT_GT(bo.ID, 0);
    // Both are marked as used, so what sets them apart in the menu is that Ann is already in the
    // panel.
    people->MarkPersonUsed(ann.ID);
    people->MarkPersonUsed(bo.ID);
    Search().ExtendedSearchAddPerson(ann);
    QMenu* menu = FExplorer->findChild<QMenu*>(QStringLiteral("PmSelectPerson"));
    ASSERT_TRUE(menu);
    // Fills the menu by calling its popup handler directly, so no menu opens and blocks the test.
    Search().PmSelectPersonPopup();
    QStringList offered;
    // Entries that stand for a person carry a Tag property; the menu's other entries are left out
    // of the comparison.
    for (QAction* action : menu->actions())
        if (action->property("Tag").isValid())
            offered << action->text();
    EXPECT_EQ(offered, QStringList{QStringLiteral("Bo")});
    EXPECT_EQ(Search().PanelState().Persons, QStringList{QStringLiteral("Ann")});
}

} // namespace
