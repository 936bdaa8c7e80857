/*
 * Checks the navigation commands of an Explorer window by the requests they cause, without loading
 * the places. The window writes each request into Calls as a line of text, for example SetNewPathW
 * with path, type and a final 0, and a test compares these lines in order after a click. Calls
 * grows from step to step, so it is cleared where one step is to be seen alone. The collection
 * switch is judged by the message box and the database context instead, and the new window by the
 * log of a replaced explorer manager.
 */
#include "ExplorerManagerTestSupport.h"
#include "ExplorerReactionsSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBClasses.h"
#include "uDBManager.h"
#include "uExplorerManager.h"
#include "uExplorerNavigationCommands.h"

#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class ExplorerNavigation : public TExplorerReactionsTest {
protected:
    TExplorerNavigationCommands& Navigation() { return FExplorer->Navigation(); }
    QStringList MenuTexts(QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    }
};

// One starting place and the single request expected after going up. Home has an empty path, which
// is why its expected line has two spaces before the type 4.
struct TUpCase {
    const char* Name;
    QString Path;
    int PType;
    QString Expected;
};

TEST_F(ExplorerNavigation, UpGoesToTheParentPlaceAndFromTheRootHome) {
    Open();
    // Uses the absolute form of the test folder so that the parent worked out here is spelled like
    // the one the command asks for.
    const QString folder = QDir(FFolder.path()).absolutePath();
    const QString parent = QFileInfo(folder).path();
    const TUpCase cases[] = {
        {"a folder goes to its parent", folder, EXPLORER_ITEM_FOLDER,
         QStringLiteral("SetNewPathW %1 %2 0").arg(parent).arg(EXPLORER_ITEM_FOLDER)},
        {"the root goes home", QStringLiteral("/"), EXPLORER_ITEM_DRIVE, QStringLiteral("SetNewPathW  4 0")},
        {"home stays home", QString(), EXPLORER_ITEM_MYCOMPUTER, QStringLiteral("SetNewPathW  4 0")},
    };
    for (const TUpCase& c : cases) {
        // Without this, the lines of the earlier cases would still be in the log and the
        // comparison with one line would fail.
        FExplorer->Calls.clear();
        FExplorer->SetCurrentExplorerPath(ExplorerPath(c.Path, c.PType));
        Navigation().GoUpClick();
        EXPECT_EQ(FExplorer->Calls, QStringList{c.Expected}) << c.Name;
    }
}

TEST_F(ExplorerNavigation, BackAfterThreePlacesShowsTheMiddleOneWithItsFileSelected) {
    Open();
    TStringsHistoryW& history = FExplorer->History();
    history.Add(ExplorerPath(QStringLiteral("/a"), 0), QString());
    history.Add(ExplorerPath(QStringLiteral("/b"), 0), QString());
    // Writes to the current history entry, so it has to stand between adding /b and adding /c; one
    // line later it would attach x.jpg to /c.
    history.UpdateLastFileForCurrentState(QStringLiteral("/b/x.jpg"));
    history.Add(ExplorerPath(QStringLiteral("/c"), 0), QString());
    EXPECT_TRUE(Navigation().BackEnabled());
    EXPECT_FALSE(Navigation().ForwardEnabled());

    Navigation().GoBackClick();
    // The file to select is announced before the path, so it is already known when the place is
    // opened.
    EXPECT_EQ(FExplorer->Calls, (QStringList{QStringLiteral("SetFileToSelect /b/x.jpg"),
                                             QStringLiteral("SetNewPathW /b 0 0")}));
    EXPECT_TRUE(Navigation().BackEnabled());
    EXPECT_TRUE(Navigation().ForwardEnabled());

    FExplorer->Calls.clear();
    Navigation().GoForwardClick();
    // No SetFileToSelect here, as no last file was stored for /c.
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /c 0 0")});
    EXPECT_FALSE(Navigation().ForwardEnabled());
    // At the end nothing moves.
    FExplorer->Calls.clear();
    Navigation().GoForwardClick();
    EXPECT_TRUE(FExplorer->Calls.isEmpty());
}

TEST_F(ExplorerNavigation, AnEmptyHistoryDisablesBothButtonsAndTheDropDownsOnlyLoad) {
    Open();
    QMenu back;
    QMenu forward;
    // An old entry shows that handing over the menus replaces their content instead of adding to
    // it.
    back.addAction(QStringLiteral("stale"));
    Navigation().SetHistoryMenus(&back, &forward);
    EXPECT_FALSE(Navigation().BackEnabled());
    EXPECT_FALSE(Navigation().ForwardEnabled());
    for (QMenu* menu : {&back, &forward}) {
        EXPECT_EQ(MenuTexts(*menu), QStringList{QStringLiteral("Loading...")});
        EXPECT_FALSE(menu->actions().front()->icon().isNull());
        EXPECT_EQ(menu->property("Tag").toInt(), 0);
    }
    ASSERT_EQ(Navigation().DropDownImages().size(), 1);
    EXPECT_EQ(Navigation().DropDownImages().front().size(), QSize(16, 16));
    // Empty again after entries were shown.
    FExplorer->History().Add(ExplorerPath(QStringLiteral("/a"), 0), QString());
    // Puts an entry in by hand, as if the menu had been filled. The next change of the history has
    // to bring the menu back to its single loading entry.
    forward.addAction(QStringLiteral("/z"));
    FExplorer->History().Add(ExplorerPath(QStringLiteral("/b"), 0), QString());
    EXPECT_EQ(MenuTexts(forward), QStringList{QStringLiteral("Loading...")});
    EXPECT_TRUE(Navigation().BackEnabled());
    // Two entries were added, so one step back stands on the first: nothing is left behind it and
    // one place lies ahead.
    Navigation().GoBackClick();
    EXPECT_FALSE(Navigation().BackEnabled());
    EXPECT_TRUE(Navigation().ForwardEnabled());
}

TEST_F(ExplorerNavigation, AFailingCollectionSwitchShowsItsErrorAndKeepsTheCollection) {
    // This collection file is never created. Its entry is written before the window opens, so that
    // the window finds it among its collections.
    const QString missing = FFolder.path() + QStringLiteral("/Gone.lumoria");
    TDBManager::WriteCollectionEntry(TDatabaseInfo(QStringLiteral("Gone"), missing, QString(), QString(), 0),
                                     0);
    Open();
    ASSERT_FALSE(FExplorer->Collections().empty());
    // The list can hold other collections too, so the entry is found by its path and not by a
    // fixed position.
    int index = -1;
    for (size_t i = 0; i < FExplorer->Collections().size(); ++i)
        if (FExplorer->Collections()[i]->Path == missing)
            index = int(i);
    ASSERT_GE(index, 0);
    // Keeps the context itself, so the comparison below proves that it is the same object and not
    // an equal new one.
    const std::shared_ptr<IDBContext> before = DBManagerInstance().DBContext();
    Navigation().SwitchCollectionClick(index);
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests.front().Title, QStringLiteral("Error"));
    EXPECT_EQ(FBoxes->Requests.front().Icon, TD_ICON_ERROR);
    EXPECT_EQ(FBoxes->Requests.front().Buttons, TD_BUTTON_OK);
    EXPECT_TRUE(FBoxes->Requests.front().Content.contains(missing));
    EXPECT_EQ(DBManagerInstance().DBContext(), before);
    EXPECT_EQ(FExplorer->Context(), before);
    // An index outside the list does nothing.
    Navigation().SwitchCollectionClick(int(FExplorer->Collections().size()));
    // The size of the list is one past its last index, so the click is ignored and the number of
    // boxes stays at one.
    EXPECT_EQ(FBoxes->Requests.size(), 1);
}

TEST_F(ExplorerNavigation, TheShelfRefreshAndImageLocationCommands) {
    MakeImage(QStringLiteral("beach.jpg"));
    Open();
    const QString folder = QDir(FFolder.path()).absolutePath();
    // The current place is a search while the listed picture lies in a real folder, so refreshing
    // and opening the image's location have to lead to different places.
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("::db://sea"), EXPLORER_ITEM_SEARCH));
    AddListItem(folder + QStringLiteral("/beach.jpg"), EXPLORER_ITEM_IMAGE, 3);
    Select({0});

    Navigation().WlGoToShelfClick();
    Navigation().Refresh2Click();
    Navigation().OpenImageLocationClick();
    // Going to the shelf is only logged here, so the refresh that follows still repeats the search
    // with its type 11. The image's location sends the file first and then its folder.
    EXPECT_EQ(FExplorer->Calls, (QStringList{QStringLiteral("SetNewPathW Shelf 22 0"),
                                             QStringLiteral("SetNewPathW ::db://sea 11 0"),
                                             QStringLiteral("SetFileToSelect %1/beach.jpg").arg(folder),
                                             QStringLiteral("SetNewPathW %1 0 0").arg(folder)}));
}

TEST_F(ExplorerNavigation, OpenInNewWindowShowsTheCurrentPlaceThereAndThisOneStays) {
    Open();
    auto manager = std::make_shared<TLoggingExplorerManager>();
    SetExplorerManager(manager);
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("/pictures"), 0));
    Navigation().OpenInNewWindow1Click();
    // Takes the process-wide manager away before the checks. The test's own pointer keeps the log
    // alive.
    SetExplorerManager(nullptr);
    // The new window gets its place before it is shown, and the current window logs no request at
    // all.
    EXPECT_EQ(manager->Log, (QStringList{QStringLiteral("SetNewPathW /pictures 0"), QStringLiteral("Show")}));
    EXPECT_TRUE(FExplorer->Calls.isEmpty());
}

TEST_F(ExplorerNavigation, TheShelfLinkNavigatesToTheShelf) {
    Open();
    // Fires the link's own signal to test its connection, where the shelf test above calls the
    // command itself.
    emit FExplorer->Frame().WlGoToShelf->OnClick(nullptr);
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW Shelf 22 0")});
}

} // namespace
