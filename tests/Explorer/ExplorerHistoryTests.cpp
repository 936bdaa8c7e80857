/*
 * Tests the explorer's back and forward history and the loader that turns a list of its paths into
 * path items. The history tests work on the object alone, counting change notifications and
 * checking the position after each step. The loader tests need a form, since a load runs on a
 * thread tied to the form's state and delivers through the event loop. They also need the path
 * providers registered first, because these decide which paths become items.
 */
#include "../Forms/FormsTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.Init.h"
#include "uExplorerHistory.h"
#include "uExplorerProvidersInit.h"
#include "uThreadForm.h"

#include <gtest/gtest.h>

namespace {

// Five places "p0" … "p4", the position on the last.
TStringsHistoryW FiveEntries(int& changes) {
    TStringsHistoryW history;
    // The handler keeps a reference to the caller's counter and goes along with the returned
    // history, so the counter has to outlive it.
    history.SetOnChange([&changes](TStringsHistoryW*) { ++changes; });
    for (int i = 0; i < 5; ++i)
        history.Add(ExplorerPath(QStringLiteral("p%1").arg(i), EXPLORER_ITEM_FOLDER), QString());
    return history;
}

// Writes each path as path#tag, so one comparison covers both the order and the indexes.
QStringList Paths(const TArExplorerPath& paths) {
    QStringList result;
    for (const TExplorerPath& path : paths)
        result.append(path.Path + u'#' + QString::number(path.Tag));
    return result;
}

// Position -1 stands for "no entry". Steps and lookups then give a default path without a
// notification, and only asking for an item by index throws.
TEST(ExplorerHistory, AnEmptyHistoryGivesEmptyPathsAndNoEvents) {
    int changes = 0;
    TStringsHistoryW history;
    history.SetOnChange([&changes](TStringsHistoryW*) { ++changes; });
    EXPECT_EQ(history.Position(), -1);
    EXPECT_FALSE(history.CanBack());
    EXPECT_FALSE(history.CanForward());
    for (const TExplorerPath& path : {history.DoBack(), history.DoForward(), history.GetCurrentPath(),
                                      history.GetBackPath(), history.GetForwardPath()}) {
        EXPECT_TRUE(path.Path.isEmpty());
        EXPECT_EQ(path.PType, 0);
    }
    EXPECT_TRUE(history.GetBackHistory().empty());
    EXPECT_TRUE(history.GetForwardHistory().empty());
    history.UpdateLastFileForCurrentState(QStringLiteral("a.jpg"));
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_THROW(history.GetItem(0), EInvalidOperation);
}

TEST(ExplorerHistory, AddStoresTheFocusedFileAndMovesToTheNewEntry) {
    int changes = 0;
    TStringsHistoryW history = FiveEntries(changes);
    EXPECT_EQ(changes, 5);
    TExplorerPath path = ExplorerPath(QStringLiteral("new"), EXPLORER_ITEM_GROUP);
    path.FocusedItem = QStringLiteral("ignored");
    // Two steps back put the position on p2. The next Add cuts off p3 and p4 before appending,
    // which leaves p0, p1, p2 and new.
    history.DoBack();
    history.DoBack();
    history.Add(path, QStringLiteral("x.jpg"));
    // Three kept, one new.
    EXPECT_EQ(history.Count(), 4);
    EXPECT_EQ(history.Position(), 3);
    EXPECT_EQ(history.GetCurrentPath().Path, QStringLiteral("new"));
    EXPECT_EQ(history.GetCurrentPath().PType, EXPLORER_ITEM_GROUP);
    // The focused file comes from Add's second argument; the one set in the path itself is
    // overwritten.
    EXPECT_EQ(history.GetCurrentPath().FocusedItem, QStringLiteral("x.jpg"));
    EXPECT_EQ(history.GetItem(2).Path, QStringLiteral("p2"));
    EXPECT_FALSE(history.CanForward());
    // Five adds, two steps back and one more add make eight notifications.
    EXPECT_EQ(changes, 8);
}

TEST(ExplorerHistory, StepsAtTheEndsReturnTheEndEntryAndStillTell) {
    int changes = 0;
    TStringsHistoryW history = FiveEntries(changes);
    changes = 0;
    // Already on the last entry: the position stays, yet the handler is called.
    EXPECT_EQ(history.DoForward().Path, QStringLiteral("p4"));
    EXPECT_EQ(history.Position(), 4);
    EXPECT_EQ(changes, 1);
    for (int i = 0; i < 4; ++i)
        history.DoBack();
    EXPECT_EQ(history.Position(), 0);
    EXPECT_FALSE(history.CanBack());
    EXPECT_EQ(history.GetBackPath().Path, QStringLiteral("p0"));
    EXPECT_EQ(history.DoBack().Path, QStringLiteral("p0"));
    EXPECT_EQ(history.Position(), 0);
    // One forward step, four steps back and one more at the start make six. GetBackPath and the
    // other queries add nothing.
    EXPECT_EQ(changes, 6);
    EXPECT_TRUE(history.GetBackHistory().empty());
    EXPECT_EQ(history.GetForwardPath().Path, QStringLiteral("p1"));
    EXPECT_EQ(history.DoForward().Path, QStringLiteral("p1"));
    EXPECT_EQ(history.Position(), 1);
}

TEST(ExplorerHistory, OneEntryCannotGoForward) {
    TStringsHistoryW history;
    history.Add(ExplorerPath(QStringLiteral("only"), 0), QString());
    EXPECT_FALSE(history.CanForward());
    EXPECT_FALSE(history.CanBack());
    EXPECT_EQ(history.DoForward().Path, QStringLiteral("only"));
    EXPECT_EQ(history.Position(), 0);
}

// With the position on p2, both lists run from the lowest index up and leave the current entry
// out. The tag carries the index in the whole history, so p3 is tagged 3 although it comes first
// in its list.
TEST(ExplorerHistory, BackAndForwardListsCarryTheirIndexes) {
    int changes = 0;
    TStringsHistoryW history = FiveEntries(changes);
    history.DoBack();
    history.DoBack();
    EXPECT_EQ(Paths(history.GetBackHistory()), (QStringList{"p0#0", "p1#1"}));
    EXPECT_EQ(Paths(history.GetForwardHistory()), (QStringList{"p3#3", "p4#4"}));
    EXPECT_TRUE(history.CanBack());
    EXPECT_TRUE(history.CanForward());
    history.UpdateLastFileForCurrentState(QStringLiteral("focus.jpg"));
    EXPECT_EQ(history.GetItem(2).FocusedItem, QStringLiteral("focus.jpg"));
    // Looking does not move.
    history.GetBackPath();
    history.GetForwardPath();
    EXPECT_EQ(history.Position(), 2);
}

// The least form that can own a loading thread.
class TPathListForm : public TThreadForm {
public:
    QString GetFormID() const override { return QStringLiteral("PathListForm"); }
};

class ExplorerPathList : public ::testing::Test {
protected:
    void SetUp() override {
        Zarvik::RegisterPathProviders();
        RegisterExplorerProviders();
        FForm = MakeForm<TPathListForm>();
        // The load belongs to the form state current when it starts, so the form gets one before
        // any test starts a load.
        FForm->NewFormState();
    }
    TFormPtr<TPathListForm> FForm;
};

// The callback gets all three paths as they were passed in, but items only for the two that a
// provider accepts.
TEST_F(ExplorerPathList, SkipsPathsNoProviderAcceptsAndPassesTheArrayWhole) {
    const TArExplorerPath paths = {ExplorerPath(QStringLiteral("/"), EXPLORER_ITEM_DRIVE),
                                   ExplorerPath(QStringLiteral("no provider here"), EXPLORER_ITEM_FOLDER),
                                   ExplorerPath(QStringLiteral("Groups"), EXPLORER_ITEM_GROUP_LIST)};
    int deliveries = 0;
    QStringList delivered;
    size_t pathCount = 0;
    TLoadPathList::Start(FForm.get(), paths,
                         [&](const TArExplorerPath& given, Zarvik::TPathItemCollection& items) {
                             ++deliveries;
                             pathCount = given.size();
                             for (int i = 0; i < items.Count(); ++i)
                                 delivered.append(items[i]->GetPath());
                         });
    // Waits for the thread to end as well as for the delivery, so a second delivery would be
    // counted.
    ASSERT_TRUE(ProcessEventsUntil([&] { return deliveries > 0 && FForm->ThreadCount() == 0; }));
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(pathCount, 3u);
    EXPECT_EQ(delivered, (QStringList{"/", "Groups"}));
}

TEST_F(ExplorerPathList, DeliversNothingAfterTheWindowMovedOn) {
    int deliveries = 0;
    TLoadPathList::Start(FForm.get(), {ExplorerPath(QStringLiteral("/"), EXPLORER_ITEM_DRIVE)},
                         [&](const TArExplorerPath&, Zarvik::TPathItemCollection&) { ++deliveries; });
    // No events are served between the start and this line, so the state changes before a delivery
    // through the event loop can run.
    FForm->NewFormState();
    ASSERT_TRUE(ProcessEventsUntil([&] { return FForm->ThreadCount() == 0; }));
    // Give a late delivery every chance to show up.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 0);
}

} // namespace
