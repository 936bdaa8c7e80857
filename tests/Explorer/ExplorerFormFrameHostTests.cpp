/*
 * Checks that telling the explorer's frame host to remove one path takes just that item out of a
 * real folder listing. The fixture swaps the private folders loader for an empty one while the
 * window exists. The test makes three folders on disk, lets a loading thread fill the window's
 * list, then works on that list through the host and compares the captions left.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerThreadTestSupport.h"
#include "ExplorerUnit.h"
#include "WaitSupport.h"
#include "uExplorerFormFrameHost.h"
#include "uExplorerThread.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class ExplorerFormFrameHost : public TExplorerThreadTest {
protected:
    void SetUp() override {
        TExplorerThreadTest::SetUp();
        FSavedLoader = SetPrivateFoldersLoader({});
    }
    void TearDown() override {
        // The window has to go before the saved loader is put back and before the base fixture
        // tears down.
        FExplorer.reset();
        SetPrivateFoldersLoader(FSavedLoader);
        TExplorerThreadTest::TearDown();
    }
    QStringList Captions() const {
        QStringList captions;
        TExplorerItemModel& model = FExplorer->ItemList().Model();
        for (int row = 0; row < model.Count(); ++row)
            captions << model.Item(row).Caption;
        // Sorted, so that the checks do not depend on the order in which the items arrived.
        captions.sort();
        return captions;
    }

    std::function<void()> FSavedLoader;
    TFormPtr<TExplorerForm> FExplorer;
};

TEST_F(ExplorerFormFrameHost, ARemovedMountLosesItsItemOnly) {
    for (const char* name : {"usb", "usb2", "disk"})
        ASSERT_TRUE(QDir().mkpath(Path(QString::fromUtf8(name))));
    FExplorer = MakeForm<TExplorerForm>();
    TExplorerThreadRequest request;
    request.Context = FContext;
    request.Folder = FFolder.path();
    request.ViewInfo = FExplorer->GetViewInfo();
    request.Owner = FExplorer.get();
    request.ListTarget = FExplorer.get();
    request.StatusTarget = FExplorer.get();
    request.State = FExplorer->GetStateID();
    TExplorerThread::Start(std::move(request));
    ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->ThreadCount() == 0; }));
    ASSERT_EQ(Captions(), (QStringList{"disk", "usb", "usb2"}));

    TExplorerFormFrameHost host(*FExplorer);
    // "usb" is also the start of "usb2", so a match by prefix would take both items.
    host.RemoveListItem(Path(QStringLiteral("usb")));
    EXPECT_EQ(Captions(), (QStringList{"disk", "usb2"}));
    // Another path, or one differing in case, leaves the list alone.
    host.RemoveListItem(Path(QStringLiteral("DISK")));
    host.RemoveListItem(QStringLiteral("/media/none"));
    EXPECT_EQ(Captions(), (QStringList{"disk", "usb2"}));
    EXPECT_FALSE(FExplorer->ItemList().PaintSuppressed);
}

} // namespace
