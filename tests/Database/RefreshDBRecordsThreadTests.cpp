#include "RecordTestSupport.h"
#include "WaitSupport.h"
#include "uActionProgress.h"
#include "uManagerObjects.h"
#include "uProcessedFiles.h"
#include "uRefreshDBRecordsThread.h"

#include <QScopeGuard>

#include <atomic>

namespace {

// A progress window the test reads: it reports itself closed once the position reached CloseAt.
class TFakeProgress : public IActionProgress {
public:
    void SetOneOperation(bool) override {}
    void SetXPosition(qint64 value) override { Positions.append(value); }
    void SetMaxPosCurrentOperation(qint64 value) override { Maximum = value; }
    void SetOperationCount(qint64) override {}
    void SetOperationPosition(qint64) override {}
    void SetCanClosedByUser(bool value) override { ClosableByUser = value; }
    void DoFormShow() override { Shown = true; }
    bool Closed() const override { return CloseAt > 0 && !Positions.isEmpty() && Positions.last() >= CloseAt; }
    void Release() override { Released = true; }

    QList<qint64> Positions;
    qint64 Maximum = -1;
    qint64 CloseAt = 0;
    bool ClosableByUser = false;
    bool Shown = false;
    std::atomic<bool> Released{false};
};

class RefreshDBRecordsThread : public TRecordFileTest {
protected:
    void SetUp() override {
        TRecordFileTest::SetUp();
        FProgress = std::make_shared<TFakeProgress>();
        FSavedFactory = SetActionProgressFactory([this](bool) { return FProgress; });
        GOM().AddObj(&FWindow);
    }
    void TearDown() override {
        GOM().RemoveObj(&FWindow);
        SetActionProgressFactory(FSavedFactory);
        TRecordFileTest::TearDown();
    }

    // Five pictures with records, every one selected unless said otherwise.
    void AddItems(int count) {
        for (int i = 0; i < count; ++i) {
            const QString path = WriteJpeg(QStringLiteral("p%1.jpg").arg(i), Noise(320, 240, i + 1));
            TMediaItem& item = FItems.AddFile(path);
            item.ID = Record(path);
            item.Selected = true;
        }
    }
    bool Refreshed(const TMediaItem& item) {
        return Column(item.ID, QStringLiteral("Width")).toInt() == 320;
    }
    bool WaitForEnd() {
        return ProcessEventsUntil([this] { return FProgress->Released.load(); });
    }

    std::shared_ptr<TFakeProgress> FProgress;
    TActionProgressFactory FSavedFactory;
    QObject FWindow;
    TMediaItemCollection FItems;
};

TEST_F(RefreshDBRecordsThread, ClosingAfterTwoItemsKeepsTwoRefreshedAndReleasesTheRest) {
    AddItems(5);
    FProgress->CloseAt = 2;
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
