/*
 * Checks how picture views are queued and then added to ViewCount in the collection each picture
 * belongs to. AddView queues a context and a record ID, ExtractViews takes a run of them from the
 * head, and WriteNext writes one. A counter made with false is driven by the test, while one made
 * with true works through its queue by itself. The fixture opens a second collection beside the
 * base one, so that a view landing in the wrong database would show.
 */
#include "../Database/RepositoryTestSupport.h"
#include "WaitSupport.h"
#include "uDBContext.h"
#include "uDBScheme.h"
#include "uImageViewCount.h"
#include "uRuntime.h"

#include <gtest/gtest.h>

namespace {

class ImageViewCount : public TRepositoryTest {
protected:
    void SetUp() override {
        TRepositoryTest::SetUp();
        FSecondFile = Path(QStringLiteral("Second.lumoria"));
        // A failed assertion leaves SetUp here, before a context is opened on a file that was not
        // created.
        ASSERT_TRUE(TDBScheme::CreateCollection(FSecondFile));
        FSecond = std::make_shared<TDBContext>(FSecondFile);
    }
    void TearDown() override {
        // The fixture gives up its context before the connections to the file are removed. The
        // base fixture is torn down last.
        FSecond.reset();
        RemoveConnectionsForFile(FSecondFile, true);
        TRepositoryTest::TearDown();
    }
    static qint32 Record(const QString& collection, const QString& name) {
        return InsertImage(collection, QStringLiteral("/pictures/") + name, 7);
    }
    // Reads the table directly, so the tests see what was stored and not what the counter believes
    // it wrote.
    static int Views(const QString& collection, qint32 id) {
        return ReadValue(collection, QStringLiteral("SELECT ViewCount FROM ImageTable WHERE ID = %1").arg(id))
            .toInt();
    }

    QString FSecondFile;
    std::shared_ptr<IDBContext> FSecond;
};

} // namespace

TEST_F(ImageViewCount, ViewsLeaveInQueueOrderOneCollectionPerTake) {
    TImageViewCounter counter(false);
    counter.AddView(FContext, 1);
    counter.AddView(FContext, 2);
    counter.AddView(FSecond, 3);
    counter.AddView(FContext, 4);
    counter.AddView(FContext, 0); // no record, no view
    counter.AddView(nullptr, 5);
    // Four of the six calls count: ID 0 and the null context are turned away when added.
    EXPECT_EQ(counter.Count(), 4);

    std::vector<std::unique_ptr<TImageViewInfo>> list;
    // The queue holds 1, 2 from the first collection, 3 from the second, then 4 from the first.
    // The take stops at 3 although there is room for 10, and does not reach past it for 4, which
    // keeps the order.
    counter.ExtractViews(10, list);
    ASSERT_EQ(list.size(), 2u); // the head's collection only
    EXPECT_EQ(list[0]->ID, 1);
    EXPECT_EQ(list[1]->ID, 2);
    list.clear();
    counter.ExtractViews(10, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->ID, 3);
    EXPECT_EQ(list[0]->Context, FSecond);
    list.clear();
    counter.ExtractViews(1, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->ID, 4);
    list.clear();
    // An empty queue is no error: the list simply stays empty.
    counter.ExtractViews(1, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(ImageViewCount, EachViewIsWrittenIntoItsOwnCollection) {
    const qint32 a = Record(FFile, QStringLiteral("a.jpg"));
    const qint32 b = Record(FSecondFile, QStringLiteral("b.jpg"));
    TImageViewCounter counter(false);
    // The two collections alternate, so the target changes with every write.
    for (int i = 0; i < 3; ++i) {
        counter.AddView(FContext, a);
        counter.AddView(FSecond, b);
    }
    int writes = 0;
    // WriteNext returns true for a view it wrote and false once the queue is empty, which gives 3
    // x 2 = 6 writes.
    while (counter.WriteNext())
        ++writes;
    EXPECT_EQ(writes, 6);
    EXPECT_EQ(Views(FFile, a), 3);
    EXPECT_EQ(Views(FSecondFile, b), 3);
}

TEST_F(ImageViewCount, TheWorkerWritesTenQueuedViewsOnePerPass) {
    QList<qint32> ids;
    for (int i = 0; i < 10; ++i)
        ids << Record(FFile, QStringLiteral("p%1.jpg").arg(i));
    TImageViewCounter counter(true);
    for (const qint32 id : ids)
        counter.AddView(FContext, id);
    // An empty queue does not prove that the last view has reached the table, so the loop below
    // waits for the stored counts as well.
    ASSERT_TRUE(ProcessEventsUntil([&] { return counter.Count() == 0; }));
    // One write per 100 ms pass: the last view waited for the nine before it.
    for (const qint32 id : ids)
        EXPECT_TRUE(ProcessEventsUntil([&] { return Views(FFile, id) == 1; })) << id;
}

// Closing cannot be undone: in a process of its own, 0 when nothing was written after it.
static int WriteAfterClosing(const std::shared_ptr<IDBContext>& context, const QString& file, qint32 id) {
    TImageViewCounter counter(true);
    SetApplicationClosing();
    counter.AddView(context, id);
    // Long enough for several 100 ms passes, so a worker that ignored the closing would have
    // written by now.
    QThread::msleep(400);
    return ReadValue(file, QStringLiteral("SELECT ViewCount FROM ImageTable WHERE ID = %1").arg(id)).toInt();
}

TEST_F(ImageViewCount, NothingIsWrittenOnceTheProgramCloses) {
    const qint32 id = Record(FFile, QStringLiteral("a.jpg"));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child process starts the test program afresh and runs this test up to the
    // exit statement, instead of forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The view count becomes the exit code: 0 if nothing was written, 1 if the view got through.
    // _Exit skips destructors and exit handlers in the child.
    EXPECT_EXIT(std::_Exit(WriteAfterClosing(FContext, FFile, id)), testing::ExitedWithCode(0), "");
    // The flag is global to the test program, so the former style is put back for the tests that
    // follow.
    GTEST_FLAG_SET(death_test_style, style);
}
