// The location picker through the registry, over temporary folders given as the only drive.
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "uDBThreadManager.h"
#include "uExplorerFormRegistration.h"
#include "uFormSelectLocation.h"
#include "uLinkListEditorFolders.h"
#include "uPathProvideTreeView.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// Queues the step for the next event loop. Execute() blocks in its own loop until the window
// closes, so a step has to be queued before that call and then runs while the window is open.
void Inside(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
}

// Gives each test its own temporary folder as the single mounted drive and a registry filled with
// the explorer's forms, so the tree shows the same places on every machine.
class SelectLocation : public testing::Test {
protected:
    void SetUp() override {
        RegisterPathProviders();
        ASSERT_TRUE(FRoot.isValid());
        // Links in the temporary path are resolved here, so that the paths built from it can be
        // compared as text with those the picker reports.
        FDrive = QDir(FRoot.path()).canonicalPath();
        TMountEntry drive;
        drive.MountPoint = FDrive;
        drive.FileSystemType = QStringLiteral("ext4");
        // The lambda holds its own copy of the entry because it is called after SetUp has
        // returned. The previous source is kept for TearDown.
        FOldVolumes = SetVolumeSource([drive] { return QList<TMountEntry>{drive}; });
        RegisterExplorerFormInterfaces(FRegistry);
    }
    void TearDown() override {
        // The picker's tree listings outlive its window; the test process must not end under them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The volume source is put back only after the worker threads have ended, as a listing
        // still running could ask for the drives.
        EXPECT_TRUE(ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; }));
        SetVolumeSource(FOldVolumes);
    }

    // Creates missing parent folders as well, and succeeds if the folder is already there. EXPECT
    // is used because an ASSERT cannot return from a function that has a result.
    QString MakeFolders(const QString& relative) {
        const QString path = FDrive + u'/' + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Runs `step` once the open window's tree has its root and every listing it started.
    void WhenLoaded(std::shared_ptr<ISelectLocationForm>& picker,
                    std::function<void(TFormSelectLocation&)> step) {
        // Only the raw pointer goes into the queued step, so the caller must keep the picker alive
        // until Execute() has returned.
        auto* window = dynamic_cast<TFormSelectLocation*>(picker.get());
        ASSERT_NE(window, nullptr);
        Inside([window, step = std::move(step)] {
            EXPECT_TRUE(ProcessEventsUntil([&] {
                // The tree can still be null when the step starts, so it is tested before it is
                // used. A loaded root alone is not enough, since the listings below it may still
                // be running.
                return window->Tree() && window->Tree()->IsLoaded() && window->Tree()->LoadingCount() == 0;
            }));
            step(*window);
        });
    }

    // The folder is deleted when the fixture is destroyed, which comes after TearDown has waited
    // for the listings.
    QTemporaryDir FRoot;
    QString FDrive;
    TVolumeSource FOldVolumes;
    TFormInterfaces FRegistry;
};

TEST_F(SelectLocation, TheExplorerRegistersThePicker) {
    EXPECT_TRUE(FRegistry.IsRegistered<ISelectLocationForm>());
}

// A start path that no provider can read is no error: the window opens at the home item.
TEST_F(SelectLocation, APathNoProviderKnowsStartsAtHome) {
    auto picker = SelectLocationForm(FRegistry);
    WhenLoaded(picker, [](TFormSelectLocation& window) {
        ASSERT_NE(window.PePath()->PathEx(), nullptr);
        EXPECT_NE(dynamic_cast<THomeItem*>(window.PePath()->PathEx()), nullptr);
        EXPECT_EQ(window.BtnOk()->text(), QStringLiteral("Ok"));
        EXPECT_EQ(window.BtnCancel()->text(), QStringLiteral("Cancel"));
        // The step has to close the window, otherwise Execute() would not return and the test
        // would hang.
        window.BtnCancel()->click();
    });
    std::unique_ptr<TPathItem> location;
    EXPECT_FALSE(picker->Execute(QStringLiteral("Pick"), QStringLiteral("no such place"), false, location));
    EXPECT_EQ(location, nullptr);
}

TEST_F(SelectLocation, OkHandsOverACopyOfTheShownPlace) {
    const QString start = MakeFolders(QStringLiteral("Photos/2024"));
    auto picker = SelectLocationForm(FRegistry);
    // Holds the item shown in the window, for comparing addresses only. It must not be
    // dereferenced after Execute() has returned.
    const TPathItem* shown = nullptr;
    WhenLoaded(picker, [&](TFormSelectLocation& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Select a directory"));
        EXPECT_EQ(window.PePath()->Path(), start);
        EXPECT_EQ(window.Tree()->SelectedItem()->GetPath(), start) << "the tree follows the address bar";
        EXPECT_TRUE(window.Tree()->OnlyFileSystem());
        shown = window.PePath()->PathEx();
        window.BtnOk()->click();
    });
    std::unique_ptr<TPathItem> location;
    EXPECT_TRUE(picker->Execute(QStringLiteral("Select a directory"), start, false, location));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->GetPath(), start);
    // Equal paths with different addresses show that the caller owns a copy and not the address
    // bar's own item.
    EXPECT_NE(location.get(), shown);
    auto* window = dynamic_cast<TFormSelectLocation*>(picker.get());
    // The picker still holds the window after Execute(), so it can be asked here; only the tree is
    // gone, both as a member and as a child of its panel.
    EXPECT_EQ(window->Tree(), nullptr) << "the tree is freed";
    EXPECT_EQ(window->PnExplorer()->findChildren<TPathProvideTreeView*>().size(), 0);
}

TEST_F(SelectLocation, ANodeTheUserSelectsIsShownAndTaken) {
    const QString start = MakeFolders(QStringLiteral("Photos"));
    const QString other = MakeFolders(QStringLiteral("Photos/Summer"));
    auto picker = SelectLocationForm(FRegistry);
    WhenLoaded(picker, [&](TFormSelectLocation& window) {
        // This test passes true as the third argument of Execute(), which lifts the limit to
        // file-system places seen in the test above.
        EXPECT_FALSE(window.Tree()->OnlyFileSystem()) << "the flag lists every place";
        const QModelIndex node = window.Tree()->FindNodeByPath(other);
        ASSERT_TRUE(node.isValid());
        // Sets the current node as a click would, and the address bar has to follow at once,
        // without another wait.
        window.Tree()->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(window.PePath()->Path(), other);
        // The signal is emitted directly in place of a mouse event. It accepts the node and closes
        // the window, so Ok is not needed.
        emit window.Tree()->doubleClicked(node);
    });
    std::unique_ptr<TPathItem> location;
    EXPECT_TRUE(picker->Execute(QString(), start, true, location));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->GetPath(), other);
}

TEST_F(SelectLocation, ScreenshotOfThePickerOnATemporaryTree) {
    const QString start = MakeFolders(QStringLiteral("Pictures/2024/Holidays"));
    MakeFolders(QStringLiteral("Pictures/2023"));
    MakeFolders(QStringLiteral("Documents"));
    auto picker = SelectLocationForm(FRegistry);
    WhenLoaded(picker, [](TFormSelectLocation& window) {
        SaveScreenshot(window, QStringLiteral("select-location"));
        // sendEvent() delivers before it returns, so the event may live on the stack. Escape
        // counts as cancel, which makes Execute() return false.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &escape);
    });
    std::unique_ptr<TPathItem> location;
    EXPECT_FALSE(picker->Execute(QStringLiteral("Select a directory"), start, false, location));
}

TEST_F(SelectLocation, TheFolderEditorOffersThePickerOnceItIsRegistered) {
    for (const bool registered : {false, true}) {
        // A registry of its own is needed for the unregistered case, because SetUp has already
        // filled the fixture's one.
        TFormInterfaces registry;
        if (registered)
            RegisterExplorerFormInterfaces(registry);
        TLinkListEditorFolder editor(nullptr, QDir::homePath(), registry);
        TWebLink add;
        // The editor hands its action names to this callback, which processes only "Add", so that
        // the state of the link depends on that action alone.
        editor.FillActions([&](const QStringList& names, const TProcessActionLinkProcedure& process) {
            for (const QString& name : names)
                if (name == QStringLiteral("Add"))
                    process(name, &add);
        });
        EXPECT_EQ(add.isEnabled(), registered);
    }
}

TEST_F(SelectLocation, AddDirectoryTakesThePickedPlace) {
    const QString picked = MakeFolders(QStringLiteral("Trips"));
    TLinkListEditorFolder editor(nullptr, QDir::homePath(), FRegistry);
    Inside([&] {
        // The editor opens the picker itself, so the test has no pointer to it and finds it as the
        // active modal window. The wait covers the time until it is shown.
        EXPECT_TRUE(ProcessEventsUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
        auto* window = dynamic_cast<TFormSelectLocation*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->PePath()->SetPath(picked);
        window->BtnOk()->click();
    });
    // Blocks until the queued step has pressed Ok, and then returns the link made from the picked
    // folder.
    const auto info = editor.CreateNewItem(nullptr, nullptr, QStringLiteral("Add"), {});
    auto* folder = dynamic_cast<TFolderLinkInfo*>(info.get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Path, picked);
    // The title is taken from the last part of the path.
    EXPECT_EQ(folder->Title, QStringLiteral("Trips"));
}

} // namespace
