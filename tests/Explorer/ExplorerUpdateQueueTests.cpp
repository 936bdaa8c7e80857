/*
 * Exercises the scheduling behind the explorer's background updates, without starting real update
 * threads through the queue. Pure helpers come first: the ordering of visible files, the layout of
 * folder previews, the pool limits and the counter that throttles reload passes. The fixture then
 * drives an update manager whose starter just records notices and whose clock is a plain number. A
 * notice either starts at once or waits until DeQueue takes it for a matching window, kind and
 * state, and a thread's end must follow a fixed order so that nothing is left waiting.
 */
#include "../Forms/FormsTestSupport.h"
#include "uExplorerFolderPreview.h"
#include "uExplorerThreadPool.h"
#include "uExplorerThumbnails.h"
#include "uExplorerUpdateManager.h"
#include "uRuntime.h"
#include "uThreadForm.h"

#include <gtest/gtest.h>

namespace {

TEST(ExplorerVisibleFirst, MovesTheVisibleItemsToTheFrontFromTheStart) {
    // Visible items take the places from Start onward, in the order of the visible list. In the
    // first row c goes to place 0 and d to place 1, leaving a and b behind them. In the second row
    // Start is 2, so a and b keep their places, d takes place 2 and c ends up at 3.
    const struct {
        QStringList Names;   // FFiles in order
        QStringList Visible; // names the window shows
        int Start;
        QStringList Expected;
    } cases[] = {
        {{"a", "b", "c", "d"}, {"c", "d"}, 0, {"c", "d", "a", "b"}},
        {{"a", "b", "c", "d"}, {"d"}, 2, {"a", "b", "d", "c"}},
        {{"a", "b", "c", "d"}, {"a"}, 2, {"a", "b", "c", "d"}}, // before the start: stays
        {{"a", "b", "c"}, {"x", "b"}, 0, {"b", "a", "c"}},       // not listed: skipped
        {{"a", "b"}, {"a", "b", "a"}, 0, {"a", "b"}},            // ends at the list's end
        {{}, {"a"}, 0, {}},
    };
    for (const auto& test : cases) {
        TExplorerFileInfos files;
        QHash<QString, TGUID> guids;
        for (const QString& name : test.Names) {
            TExplorerFileInfoFields fields;
            fields.FileName = name;
            fields.ItemGUID = GetRandomGUID();
            // Files are matched by GUID while the table speaks of names, so this map translates
            // between the two.
            guids.insert(name, fields.ItemGUID);
            NewExplorerFileInfo(files, fields);
        }
        QStringList visible;
        // A name without a file, such as x, gets a fresh random GUID that matches nothing. It must
        // be skipped without using up a place, which is why b still lands at 0.
        for (const QString& name : test.Visible)
            visible << GUIDToString(guids.value(name, GetRandomGUID()));
        VisibleFirst(files, visible, test.Start);
        QStringList order;
        for (int i = 0; i < files.Count(); ++i)
            order << files[i].FileName;
        EXPECT_EQ(order, test.Expected) << test.Visible.join(',').toStdString();
    }
}

TEST(ExplorerFolderPreview, GeometryFollowsThePictureSize) {
    // P is the picture size, W and H the cell, B the box for an image. In these rows the second
    // column starts one cell width after the first, and the second row one cell height after the
    // first: for 200, 11 + 88 = 99 and 23 + 83 = 106.
    const struct {
        int P, W, H, B, Column1, Column2, Row1, Row2;
    } cases[] = {
        {200, 88, 83, 79, 11, 99, 23, 106},
        // 101: W 44.44, H 41.75 -> 42, B 40, edges 5.72 -> 6 and 11.45 -> 11.
        {101, 44, 42, 40, 6, 50, 11, 53},
        // 75: 33, 31, 29.52 -> 30, 4.25 -> 4, 8.5 -> 8 (ties to even).
        {75, 33, 31, 30, 4, 37, 8, 39},
    };
    for (const auto& test : cases) {
        const TFolderPreviewGeometry g = FolderPreviewGeometry(test.P);
        EXPECT_EQ(g.CellWidth, test.W) << test.P;
        EXPECT_EQ(g.CellHeight, test.H) << test.P;
        EXPECT_EQ(g.Box, test.B) << test.P;
        EXPECT_EQ(g.ColumnLeft[0], test.Column1) << test.P;
        EXPECT_EQ(g.ColumnLeft[1], test.Column2) << test.P;
        EXPECT_EQ(g.RowTop[0], test.Row1) << test.P;
        EXPECT_EQ(g.RowTop[1], test.Row2) << test.P;
    }
    // Cell 4 (bottom right), an image of 79 x 40: 99 + 44 - 39, 106 + 41 - 20.
    EXPECT_EQ(FolderPreviewCellRect(FolderPreviewGeometry(200), 4, 79, 40), QRect(104, 127, 79, 40));
    // Cells are numbered from 1, and an image is centred with whole-number halves: left 11 + 44 -
    // 39 = 16, top 23 + 41 - 39 = 25.
    EXPECT_EQ(FolderPreviewCellRect(FolderPreviewGeometry(200), 1, 79, 79), QRect(16, 25, 79, 79));
}

TEST(ExplorerThreadPool, SizeFollowsTheProcessors) {
    // With one processor the pool is not used, so that row's limit is not compared. Two processors
    // allow three threads, while eight and sixteen both stop at four.
    const struct {
        int Processors;
        bool Pool;
        int Limit;
    } cases[] = {{1, false, 2}, {2, true, 3}, {8, true, 4}, {16, true, 4}};
    for (const auto& test : cases) {
        EXPECT_EQ(UsesExplorerPool(test.Processors), test.Pool) << test.Processors;
        if (test.Pool) {
            EXPECT_EQ(ExplorerPoolLimit(test.Processors), test.Limit) << test.Processors;
        }
    }
}

TEST(ExplorerThreadPool, RequestWithoutSenderRaisesAndTakesNoWorker) {
    TExplorerThreadPool pool;
    TMediaItem item;
    // Compares the message as well as the fact of the throw, which EXPECT_THROW alone would not
    // do. A call that returns normally is reported as a failure.
    const auto expectRaise = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Sender is not TExplorerThread!");
        }
    };
    expectRaise([&] { pool.ExtractImage(nullptr, item, GetRandomGUID(), false); });
    expectRaise([&] { pool.ExtractBigImage(nullptr, QStringLiteral("/a.jpg"), GetRandomGUID(), 0, 1); });
    expectRaise([&] { pool.ExtractDirectoryPreview(nullptr, QStringLiteral("/a"), GetRandomGUID()); });
    // The sender has to be checked before a worker is fetched or created. Otherwise a refused
    // request would leave a thread behind, idle or busy, and the sum would not be 0.
    EXPECT_EQ(pool.AvailableThreadsCount() + pool.BusyThreadsCount(), 0);
}

TEST(ExplorerReloadThrottle, LetsAtMostProcessorsPlusOnePassesIn) {
    const int before = PreviewReloadPassesRunning();
    // The counter is shared by the whole process, so a pass left open elsewhere would shift each
    // result below. The test stops here in that case.
    ASSERT_EQ(before, 0);
    EXPECT_TRUE(TryEnterPreviewReloadPass(1));
    EXPECT_TRUE(TryEnterPreviewReloadPass(1));
    // One processor gives 1 + 1 = 2 places, both taken by now. A refused attempt must not count as
    // entered: its caller does not call LeavePreviewReloadPass, so the counter would never get
    // back to 0.
    EXPECT_FALSE(TryEnterPreviewReloadPass(1));
    LeavePreviewReloadPass();
    EXPECT_TRUE(TryEnterPreviewReloadPass(1));
    // Three attempts succeeded and one pass has already left, so two more calls bring the counter
    // back to 0 for later tests.
    LeavePreviewReloadPass();
    LeavePreviewReloadPass();
    EXPECT_EQ(PreviewReloadPassesRunning(), 0);
}

// The queue with a starter that only writes down what it would start.
class ExplorerUpdateQueue : public ::testing::Test {
protected:
    struct TWindow : TThreadForm {
        QString GetFormID() const override { return QStringLiteral("QueueWindow"); }
    };
    // Gives both windows a state before any notice is made, since notices are stamped with it and
    // DeQueue compares it.
    void SetUp() override {
        FFirst = MakeForm<TWindow>();
        FSecond = MakeForm<TWindow>();
        FFirst->NewFormState();
        FSecond->NewFormState();
    }
    // The short name stands where a real notice has its item's GUID text, which keeps the expected
    // values readable. The explicit state allows a notice that is already out of date.
    std::unique_ptr<TExplorerNotifyInfo> Notice(TThreadForm* owner, const QString& name, int kind,
                                                const TGUID& state) {
        return std::make_unique<TExplorerNotifyInfo>(owner, name, QStringLiteral("/p/") + name, kind,
                                                     TExplorerViewInfo(), nullptr, state);
    }
    // Stamps the state the window has at this moment. A later NewFormState does not change notices
    // already made.
    std::unique_ptr<TExplorerNotifyInfo> Notice(TThreadForm* owner, const QString& name, int kind) {
        return Notice(owner, name, kind, owner->GetStateID());
    }

    QStringList Started;
    qint64 Now = 0; // the manager's clock, in milliseconds
    // Both lambdas reach into the fixture, so Started and Now are declared before the manager:
    // members are built in that order and destroyed in reverse.
    TExplorerUpdateManager FManager{[this](TExplorerNotifyInfo& notice) {
                                        Started << QStringLiteral("%1 %2").arg(notice.ItemGUIDText).arg(notice.Kind);
                                    },
                                    [this] { return Now; }};
    TFormPtr<TWindow> FFirst;
    TFormPtr<TWindow> FSecond;
};

TEST_F(ExplorerUpdateQueue, SecondNoticeOfAKindWaitsForTheRunningThread) {
    FManager.QueueNotify(Notice(FFirst.get(), "a", ExplorerNotifyImageInfo));
    FManager.QueueNotify(Notice(FFirst.get(), "b", ExplorerNotifyImageInfo));
    FManager.QueueNotify(Notice(FFirst.get(), "c", ExplorerNotifyFolderPreview));
    // Running is tracked per window and kind. Notice b finds kind 2 busy and waits, while c starts
    // at once because nothing of kind 3 is running in this window.
    EXPECT_EQ(Started, (QStringList{"a 2", "c 3"}));
    EXPECT_EQ(FManager.IsRunning(FFirst.get(), ExplorerNotifyImageInfo), 1);
    EXPECT_EQ(FManager.QueuedCount(), 1);
    // The running thread takes it.
    auto next = FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->ItemGUIDText, "b");
    EXPECT_EQ(FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo), nullptr);
}

TEST_F(ExplorerUpdateQueue, TakesOnlyTheWindowsKindAndStateInTheLoop) {
    // Pretends that threads are running, so the notices queued below wait instead of going to the
    // starter.
    FManager.MarkRunning(FFirst.get(), ExplorerNotifyImageInfo);
    FManager.MarkRunning(FSecond.get(), ExplorerNotifyImageInfo);
    // Kept before NewFormState replaces it, to build a notice that belongs to the earlier state.
    const TGUID oldState = FFirst->GetStateID();
    FManager.QueueNotify(Notice(FSecond.get(), "other window", ExplorerNotifyImageInfo));
    FManager.QueueNotify(Notice(FFirst.get(), "old state", ExplorerNotifyImageInfo, oldState));
    FFirst->NewFormState();
    FManager.MarkRunning(FFirst.get(), ExplorerNotifyFolderPreview);
    FManager.QueueNotify(Notice(FFirst.get(), "other kind", ExplorerNotifyFolderPreview));
    // Each of the three waiting notices fails exactly one condition: another window, an outdated
    // state, another kind. None may be handed out, and none is dropped.
    EXPECT_EQ(FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo), nullptr);
    // The final hand-over takes a notice of any state.
    auto last = FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo, true);
    // The last argument lifts just the state condition. Window and kind still have to match, so
    // the other two notices stay in the queue.
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->ItemGUIDText, "old state");
    EXPECT_EQ(FManager.QueuedCount(), 2);
}

TEST_F(ExplorerUpdateQueue, RemoveWindowAndRemoveStateFreeTheirNotices) {
    FManager.MarkRunning(FFirst.get(), ExplorerNotifyImageInfo);
    FManager.MarkRunning(FSecond.get(), ExplorerNotifyImageInfo);
    const TGUID oldState = FSecond->GetStateID();
    FManager.QueueNotify(Notice(FFirst.get(), "a", ExplorerNotifyImageInfo));
    FManager.QueueNotify(Notice(FFirst.get(), "b", ExplorerNotifyImageInfo));
    FManager.QueueNotify(Notice(FSecond.get(), "c", ExplorerNotifyImageInfo));
    // Notice c keeps the old state while d gets the new one, so the two can be told apart although
    // they share window and kind.
    FSecond->NewFormState();
    FManager.QueueNotify(Notice(FSecond.get(), "d", ExplorerNotifyImageInfo));
    // Four notices wait: a and b for the first window, c and d for the second. Removing the window
    // takes a and b, removing the old state takes c, and d is left.
    FManager.RemoveWindow(FFirst.get());
    EXPECT_EQ(FManager.QueuedCount(), 2);
    FManager.RemoveState(oldState);
    EXPECT_EQ(FManager.QueuedCount(), 1);
    auto left = FManager.DeQueue(FSecond.get(), FSecond->GetStateID(), ExplorerNotifyImageInfo);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->ItemGUIDText, "d");
}

TEST_F(ExplorerUpdateQueue, NoticeQueuedAfterTheLastTakeStartsANewThread) {
    FManager.QueueNotify(Notice(FFirst.get(), "a", ExplorerNotifyFilePicture));
    // The thread finds nothing and is about to end, but the manager still counts it as running. A
    // notice arriving in this gap is queued with no further take in the loop to fetch it.
    EXPECT_EQ(FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyFilePicture), nullptr);
    FManager.QueueNotify(Notice(FFirst.get(), "late", ExplorerNotifyFilePicture)); // still running: queued
    EXPECT_EQ(Started, (QStringList{"a 4"}));
    // The loop's end: Finish, then the last DeQueue handed to QueueNotify.
    FManager.Finish(FFirst.get(), ExplorerNotifyFilePicture);
    // DeQueue may well return null here; QueueNotify ignores that, so the thread's end needs no
    // check of its own.
    FManager.QueueNotify(FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyFilePicture, true));
    EXPECT_EQ(Started, (QStringList{"a 4", "late 4"}));
    EXPECT_EQ(FManager.IsRunning(FFirst.get(), ExplorerNotifyFilePicture), 1);
    FManager.Finish(FFirst.get(), ExplorerNotifyFilePicture);
    FManager.Finish(FFirst.get(), ExplorerNotifyFilePicture);
    EXPECT_EQ(FManager.IsRunning(FFirst.get(), ExplorerNotifyFilePicture), 0); // never below 0
}

TEST_F(ExplorerUpdateQueue, VisibleItemsGoFirstAndAReorderingToTheEndStillTakes) {
    FManager.MarkRunning(FFirst.get(), ExplorerNotifyImageInfo);
    for (const char* name : {"a", "b", "c"})
        FManager.QueueNotify(Notice(FFirst.get(), name, ExplorerNotifyImageInfo));
    int asked = 0;
    // Counts how often the window is asked for its visible items, which shows whether a reordering
    // took place.
    const auto visible = [&asked]() -> std::optional<QStringList> {
        ++asked;
        return QStringList{"c", "b", "a"};
    };
    // The pause must be longer than 1000 ms: 1000 - 0 is not enough, 1001 - 0 is. The first take
    // therefore follows plain queue order and does not ask the window.
    Now = 1000; // the reordering runs at most once a second: not yet
    auto unordered = FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo, false, visible);
    ASSERT_NE(unordered, nullptr);
    EXPECT_EQ(unordered->ItemGUIDText, "a");
    EXPECT_EQ(asked, 0);
    // Puts a back at the end, so b, c, a are waiting. The visible list names all three, so the
    // reordering runs to the end of the queue, and the same call must still return a notice.
    FManager.QueueNotify(Notice(FFirst.get(), "a", ExplorerNotifyImageInfo));
    Now = 1001;
    auto first = FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo, false, visible);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ItemGUIDText, "c");
    // No time has passed since the reordering, so the window is not asked again and the next in
    // line, b, is taken.
    auto second = FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo, false, visible);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ItemGUIDText, "b"); // reordered once: the order stays
    EXPECT_EQ(asked, 1);
    // 2002 - 1001 = 1001 ms, just past the limit again. The queue holds a and then c, so getting c
    // shows that it was reordered.
    Now = 2002;
    FManager.QueueNotify(Notice(FFirst.get(), "c", ExplorerNotifyImageInfo));
    auto third = FManager.DeQueue(FFirst.get(), FFirst->GetStateID(), ExplorerNotifyImageInfo, false, visible);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->ItemGUIDText, "c"); // a second later it reorders again
    EXPECT_EQ(asked, 2);
}

// Two notices equal in window, name, kind and state are kept as two, so a repeated request is
// carried out again. A null notice adds nothing.
TEST_F(ExplorerUpdateQueue, NoticesAreNeverMerged) {
    FManager.MarkRunning(FFirst.get(), ExplorerNotifyImageInfo);
    FManager.QueueNotify(Notice(FFirst.get(), "a", ExplorerNotifyImageInfo));
    FManager.QueueNotify(Notice(FFirst.get(), "a", ExplorerNotifyImageInfo));
    EXPECT_EQ(FManager.QueuedCount(), 2);
    FManager.QueueNotify(nullptr);
    EXPECT_EQ(FManager.QueuedCount(), 2);
}

} // namespace
