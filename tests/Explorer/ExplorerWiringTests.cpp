#include "ExplorerReactionsSupport.h"
#include "uDBManager.h"
#include "uDBScheme.h"
#include "uExplorerCollections.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerToolBars.h"

#include <QActionEvent>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Counts the fills of the collections menu: each fill that knows the current collection adds "Edit" once.
class TFillCounter : public QObject {
public:
    int Fills = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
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
    EXPECT_TRUE(Button("TbBack").isEnabled());
    EXPECT_FALSE(Button("TbForward").isEnabled());

    Button("TbBack").click();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /a 0 0")});
    EXPECT_FALSE(Button("TbBack").isEnabled());
    EXPECT_TRUE(Button("TbForward").isEnabled());
    FExplorer->Calls.clear();
    Button("TbForward").click();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /b 0 0")});

    FExplorer->Calls.clear();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QString(), EXPLORER_ITEM_MYCOMPUTER));
    Button("TbUp").click();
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
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("/p"), EXPLORER_ITEM_FOLDER));
    refresh->trigger();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /p 0 0")});
}

TEST_F(ExplorerWiring, ACollectionEntrySwitchesToItsCollection) {
    const QString second = FFolder.path() + QStringLiteral("/Second.lumoria");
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
    EXPECT_EQ(FExplorer->Context(), DBManagerInstance().DBContext());
}

struct TFillCase {
    const char* Name;
    TChangedFields Fields;
};

TEST_F(ExplorerWiring, OneCollectionChangeFillsTheMenuOnce) {
    Open();
    FExplorer->CollectionSwitcher().FillCollectionsMenu();
    TFillCounter counter;
    FExplorer->CollectionSwitcher().PmDBList()->installEventFilter(&counter);
    const TFillCase cases[] = {
        {"a switch", TChangedFields{cfCollection}},
        {"a changed list", TChangedFields{cfCollectionList}},
        {"a switch that changed the list", TChangedFields{cfCollection, cfCollectionList}},
    };
    for (const TFillCase& c : cases) {
        counter.Fills = 0;
        CollectionEvents().DoIDEvent(nullptr, 0, c.Fields, TEventValues());
        EXPECT_EQ(counter.Fills, 1) << c.Name;
    }
    counter.Fills = 0;
    CollectionEvents().DoIDEvent(nullptr, 0, TChangedFields{cfRating}, TEventValues());
    EXPECT_EQ(counter.Fills, 0);
}

} // namespace
