/*
 * Runs the record refresh over real JPEG files and checks what reaches the database, the progress
 * window and the event subscribers. Each test fills FItems through AddItems, starts
 * TRefreshDBRecordsThread and looks at the processed-file marks as soon as Create returns. It then
 * pumps events until the fake progress is released, because results read earlier could be
 * incomplete.
 */
#include "RecordTestSupport.h"
#include "WaitSupport.h"
#include "uManagerObjects.h"
#include "uProcessedFiles.h"
#include "uRefreshDBRecordsThread.h"

namespace {

class RefreshDBRecordsThread : public TRecordFileTest {
protected:
    void SetUp() override {
        TRecordFileTest::SetUp();
        // Pairs with RemoveObj in TearDown, so the registered pointer is gone before FWindow is
        // destroyed.
        GOM().AddObj(&FWindow);
    }
    void TearDown() override {
        GOM().RemoveObj(&FWindow);
        TRecordFileTest::TearDown();
    }

    // Pictures with records, every one selected.
    void AddItems(int count) {
        for (int i = 0; i < count; ++i) {
            const QString path = WriteJpeg(QStringLiteral("p%1.jpg").arg(i), Noise(320, 240, i + 1));
            TMediaItem& item = FItems.AddFile(path);
            item.ID = Record(path);
            item.Selected = true;
        }
    }
    // Reads the database, not the item: 320 is the width AddItems gives its pictures, and a record
    // not yet refreshed must hold another value for the check to tell anything.
    bool Refreshed(const TMediaItem& item) {
        return Column(item.ID, QStringLiteral("Width")).toInt() == 320;
    }
    bool WaitForEnd() {
        return ProcessEventsUntil([this] { return FProgress->Released.load(); });
    }

    TScopedFakeProgress FFake;
    const std::shared_ptr<TFakeProgress>& FProgress = FFake.Progress;
    QObject FWindow;
    TMediaItemCollection FItems;
};

TEST_F(RefreshDBRecordsThread, ClosingAfterTwoItemsKeepsTwoRefreshedAndReleasesTheRest) {
    AddItems(5);
    FProgress->CloseAt = 2;
    // Subscribes before Create, or the refresh event raised at the start would be missed.
    TEventRecorder recorder;
    ASSERT_NE(TRefreshDBRecordsThread::Create(FContext, FItems, &FWindow), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ProcessedFilesCollection().Contains(FItems.Items(i).FileName)) << "marked before the start";
    ASSERT_TRUE(WaitForEnd());

    EXPECT_TRUE(FProgress->Shown);
    EXPECT_TRUE(FProgress->ClosableByUser);
    EXPECT_EQ(FProgress->Maximum, 5);
    EXPECT_EQ(FProgress->Positions, (QList<qint64>{0, 1, 2}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Refreshed(FItems.Items(i)), i < 2) << i;
        EXPECT_FALSE(ProcessedFilesCollection().Contains(FItems.Items(i).FileName)) << i;
    }
    int refreshLists = 0;
    QList<int> images;
    // The released items raise no cfImage, so images ends with the IDs of the first two, in
    // working order.
    for (const auto& event : recorder.Events) {
        EXPECT_EQ(event.Sender, &FWindow);
        refreshLists += event.Fields.Contains(cfRefreshLists) ? 1 : 0;
        if (event.Fields.Contains(cfImage))
            images.append(event.ID);
    }
    EXPECT_EQ(refreshLists, 4) << "at the start, after each of two items, once for the three released";
    EXPECT_EQ(images, (QList<int>{FItems.Items(0).ID, FItems.Items(1).ID}));
}

TEST_F(RefreshDBRecordsThread, ItemsWithoutRecordOrSelectionNeitherCountNorAreMarked) {
    AddItems(4);
    FItems.Items(1).Selected = false;
    // Items 1 and 2 drop out, which leaves 0 and 3 and so a Maximum of 2.
    FItems.Items(2).ID = 0;
    ASSERT_NE(TRefreshDBRecordsThread::Create(FContext, FItems, &FWindow), nullptr);
    EXPECT_TRUE(ProcessedFilesCollection().Contains(FItems.Items(0).FileName));
    EXPECT_FALSE(ProcessedFilesCollection().Contains(FItems.Items(1).FileName));
    EXPECT_FALSE(ProcessedFilesCollection().Contains(FItems.Items(2).FileName));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(FProgress->Maximum, 2);
    EXPECT_TRUE(Refreshed(FItems.Items(0)));
    EXPECT_FALSE(Refreshed(FItems.Items(1)));
    EXPECT_TRUE(Refreshed(FItems.Items(3)));
    EXPECT_FALSE(ProcessedFilesCollection().Contains(FItems.Items(3).FileName));
}

} // namespace
