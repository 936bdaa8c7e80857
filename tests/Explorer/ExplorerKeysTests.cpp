/*
 * Sends key, wheel and mouse events to an explorer window and checks which commands or path
 * changes come out. The fixture opens and activates the window, gives the list the focus and then
 * records the CommandRequested signals with their arguments, so a test acts first and compares the
 * recording afterwards. Navigation keys are checked through the window's Calls log instead, which
 * holds one string per SetNewPathW call. OpenActive hides the right panel, so a test about the
 * preview has to show it again after that call.
 */
#include "ExplorerReactionsSupport.h"
#include "UnitBigImagesSize.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uExplorerKeys.h"
#include "uExplorerMouse.h"
#include "uExplorerNavigationCommands.h"
#include "uPathProvideTreeView.h"

#include <QPointer>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class ExplorerKeys : public TExplorerReactionsTest {
protected:
    // Returns void because ASSERT_TRUE only compiles in a void function. The recorder is connected
    // last, so commands requested while the window opens or takes the focus don't end up in
    // FCommands.
    void OpenActive() {
        Open();
        Activate(FExplorer.get());
        FExplorer->HideRightPanel();
        List().setFocus();
        ASSERT_TRUE(ProcessEventsUntil([this] { return QApplication::focusWidget() == &List(); }));
        // The window is the context object of the connection, so the lambda is disconnected when
        // the window is destroyed.
        QObject::connect(&FExplorer->Keys(), &TExplorerKeys::CommandRequested, FExplorer.get(),
                         [this](TExplorerCommand command, int argument) {
                             FCommands.append({command, argument});
                         });
    }
    void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    // Commands in the order they were requested, each with its argument. It only grows, so a test
    // that presses again has to clear it first.
    QList<std::pair<TExplorerCommand, int>> FCommands;
};

struct TKeyCase {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    // The complete sequence one key press must produce; an empty list means the key must request
    // nothing.
    QList<TExplorerCommand> Expected;
};

TEST_F(ExplorerKeys, EachKeyRunsItsCommand) {
    using enum TExplorerCommand;
    // No item is added or selected in this test, so the F2 and Ctrl+Menu rows describe an empty
    // selection. Modifiers count as part of the key: minus zooms with KeypadModifier and does
    // nothing without it.
    const TKeyCase cases[] = {
        {"Ctrl+Q shelves", Qt::Key_Q, Qt::ControlModifier, {Shelve}},
        {"Ctrl+P prints", Qt::Key_P, Qt::ControlModifier, {Print}},
        {"Ctrl+R resizes", Qt::Key_R, Qt::ControlModifier, {Resize}},
        {"Ctrl+M shows the map", Qt::Key_M, Qt::ControlModifier, {ShowOnMap}},
        {"Ctrl+S shares", Qt::Key_S, Qt::ControlModifier, {Share}},
        {"Ctrl+Shift+E encrypts", Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, {Encrypt}},
        {"Ctrl+Shift+D decrypts", Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, {Decrypt}},
        {"Ctrl+E alone is nothing", Qt::Key_E, Qt::ControlModifier, {}},
        {"Ctrl+F toggles the filter", Qt::Key_F, Qt::ControlModifier, {ToggleFilter}},
        {"Menu opens the keyboard menu", Qt::Key_Menu, Qt::NoModifier, {ContextMenuForKeyboard}},
        {"Ctrl+Menu with nothing selected", Qt::Key_Menu, Qt::ControlModifier, {ContextMenuAtTopLeft}},
        {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, {ThumbnailsSmaller}},
        {"keypad plus", Qt::Key_Plus, Qt::KeypadModifier, {ThumbnailsLarger}},
        {"the main minus is no zoom", Qt::Key_Minus, Qt::NoModifier, {}},
        {"Delete to the trash", Qt::Key_Delete, Qt::NoModifier, {DeleteToTrash}},
        {"Shift+Delete for good", Qt::Key_Delete, Qt::ShiftModifier, {DeletePermanently}},
        {"Ctrl+C copies", Qt::Key_C, Qt::ControlModifier, {Copy}},
        {"Ctrl+X cuts", Qt::Key_X, Qt::ControlModifier, {Cut}},
        {"Ctrl+V pastes", Qt::Key_V, Qt::ControlModifier, {Paste}},
        {"Ctrl+A selects all", Qt::Key_A, Qt::ControlModifier, {SelectAll}},
        {"Enter opens", Qt::Key_Return, Qt::NoModifier, {OpenSelection}},
        {"F2 with nothing selected", Qt::Key_F2, Qt::NoModifier, {}},
    };
    OpenActive();
    for (const TKeyCase& c : cases) {
        FCommands.clear();
        // Ctrl+F gives the filter's edit the focus; the next key is the list's again.
        List().setFocus();
        Press(&List(), c.Key, c.Modifiers);
        // Only the commands are compared, their arguments are dropped. Comparing whole lists makes
        // an extra command fail the case just as a missing one does.
        QList<TExplorerCommand> commands;
        for (const auto& [command, argument] : FCommands)
            commands << command;
        EXPECT_EQ(commands, c.Expected) << c.Name;
    }
}

TEST_F(ExplorerKeys, NavigationKeysMoveTheWindow) {
    OpenActive();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("/"), EXPLORER_ITEM_DRIVE));
    Press(&List(), Qt::Key_Backspace);
    // The doubled space is an empty path: Backspace at the root leads above "/". F5 below still
    // logs "/", so the logged call has not changed the current path, and its entry ends in 1 where
    // Backspace and the history moves end in 0.
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW  4 0")});

    FExplorer->Calls.clear();
    Press(&List(), Qt::Key_F5);
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW / 3 1")});

    FExplorer->Calls.clear();
    Press(&List(), Qt::Key_Left, Qt::ControlModifier); // no history: Back is disabled
    EXPECT_TRUE(FExplorer->Calls.isEmpty());
    // Two entries are needed to move both ways: with /a and then /b added, the history stands at
    // /b, so Ctrl+Left goes to /a and Ctrl+Right returns to /b.
    FExplorer->History().Add(ExplorerPath(QStringLiteral("/a"), 0), QString());
    FExplorer->History().Add(ExplorerPath(QStringLiteral("/b"), 0), QString());
    Press(&List(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /a 0 0")});
    FExplorer->Calls.clear();
    Press(&List(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW /b 0 0")});

    Press(&List(), Qt::Key_F3);
    EXPECT_TRUE(ProcessEventsUntil([this] { return FExplorer->Frame().WedSearch->hasFocus(); }));
}

TEST_F(ExplorerKeys, F2RenamesASelectedItemOfARenamableKind) {
    OpenActive();
    AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    AddListItem(QStringLiteral("Devices\\Cam"), EXPLORER_ITEM_DEVICE);
    // The same key is pressed on both rows, so only the kind of the selected item can make the
    // difference: the image gives one Rename, the device gives nothing.
    Select({0});
    Press(&List(), Qt::Key_F2);
    ASSERT_EQ(FCommands.size(), 1);
    EXPECT_EQ(FCommands.front(), std::make_pair(TExplorerCommand::Rename, 0));
    FCommands.clear();
    Select({1});
    Press(&List(), Qt::Key_F2);
    EXPECT_TRUE(FCommands.isEmpty());
}

TEST_F(ExplorerKeys, AnInactiveWindowIgnoresKeysButALeftClickStillClosesItsPopups) {
    OpenActive();
    QWidget other;
    other.resize(200, 150);
    // Activating a second window makes the explorer inactive. Press still delivers its keys
    // straight to the list, so it is the explorer's own activity check that has to drop them.
    Activate(&other);
    FExplorer->Frame().PnSelectDatePopup->show();
    FExplorer->Frame().RtPopupRating->show();
    Press(&List(), Qt::Key_Q, Qt::ControlModifier);
    Press(&List(), Qt::Key_F5);
    EXPECT_TRUE(FCommands.isEmpty());
    EXPECT_TRUE(FExplorer->Calls.isEmpty());
    EXPECT_TRUE(FExplorer->Frame().PnSelectDatePopup->isVisible());
    // The click lands in the other window, yet both popups must close, so the explorer has to
    // notice clicks outside its own widgets.
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_FALSE(FExplorer->Frame().PnSelectDatePopup->isVisible());
    EXPECT_FALSE(FExplorer->Frame().RtPopupRating->isVisible());
}

TEST_F(ExplorerKeys, AClickOnAPopupKeepsIt) {
    OpenActive();
    QWidget* popup = FExplorer->Frame().PnSelectDatePopup;
    popup->show();
    popup->raise();
    // A left click elsewhere hides this popup, as the test above shows. A click inside must not,
    // or the popup would vanish before anything in it could be used.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(popup->isVisible());
}

TEST_F(ExplorerKeys, CtrlSWhileLoadingStopsAndShares) {
    OpenActive();
    // With this flag set, one press gives two commands, and loading must stop before sharing
    // starts. In the key table, where the flag isn't set, Ctrl+S gives Share alone.
    FExplorer->Frame().PePath->SetCanBreakLoading(true);
    Press(&List(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FCommands.size(), 2);
    EXPECT_EQ(FCommands[0].first, TExplorerCommand::StopLoading);
    EXPECT_EQ(FCommands[1].first, TExplorerCommand::Share);
}

TEST_F(ExplorerKeys, F5InTheTreeIsLeftToTheTree) {
    OpenActive();
    auto* tree = new TPathProvideTreeView(FExplorer->Frame().TsExplorer);
    tree->show();
    FExplorer->SetFolderTree(tree);
    // A hidden widget can't take the keyboard focus, so the tree is shown and its tab page made
    // current before setFocus. The same F5 pressed in the list would log a reload in Calls.
    FExplorer->Frame().PcTasks->setCurrentIndex(0);
    tree->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([tree] { return QApplication::focusWidget() == tree; }));
    Press(tree, Qt::Key_F5);
    EXPECT_TRUE(FExplorer->Calls.isEmpty());
}

TEST_F(ExplorerKeys, CtrlTwoOnThePreviewRatesWithoutAMenu) {
    OpenActive();
    FExplorer->ShowRightPanel(0);
    ASSERT_TRUE(FExplorer->Frame().TsMediaPreview->isVisible());
    List().setFocus();
    ASSERT_TRUE(ProcessEventsUntil([this] { return QApplication::focusWidget() == &List(); }));
    Press(&List(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(FCommands.size(), 1);
    // The digit travels as the command's argument, so Ctrl+2 arrives as PreviewRating with 2. The
    // popup check after it shows that no menu was opened on the way.
    EXPECT_EQ(FCommands.front(), std::make_pair(TExplorerCommand::PreviewRating, 2));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Without the preview the key means nothing.
    FCommands.clear();
    FExplorer->HideRightPanel();
    Press(&List(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(FCommands.isEmpty());
}

TEST_F(ExplorerKeys, TheWheelOverThePreviewStepsThroughTheItems) {
    OpenActive();
    FExplorer->ShowRightPanel(0);
    QWidget* preview = FExplorer->Frame().TsMediaPreview;
    const QPoint centre = preview->rect().center();
    for (const int delta : {-120, 120}) {
        // One notch is 120 units: the negative delta, towards the user, must give the next item
        // and the positive one the previous. sendEvent delivers at once, so no waiting is needed
        // before the checks.
        QWheelEvent wheel(centre, preview->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview, &wheel);
    }
    ASSERT_EQ(FCommands.size(), 2);
    EXPECT_EQ(FCommands[0].first, TExplorerCommand::PreviewNext);
    EXPECT_EQ(FCommands[1].first, TExplorerCommand::PreviewPrevious);
}

TEST_F(ExplorerKeys, CtrlWheelOverTheListZoomsAndIsTaken) {
    OpenActive();
    QWidget* viewport = List().viewport();
    const QPoint centre = viewport->rect().center();
    // The event goes to the viewport because that is the widget under the pointer in a scroll
    // area. Exactly one command is expected, which would also reveal the event being handled again
    // by a parent.
    QWheelEvent wheel(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    ASSERT_EQ(FCommands.size(), 1);
    EXPECT_EQ(FCommands.front().first, TExplorerCommand::ThumbnailsLarger);
}

TEST_F(ExplorerKeys, SpaceOnThePreviewShowsTheNextItem) {
    OpenActive();
    // With the right panel hidden, Space must not step through the preview; the same key is tried
    // again once the panel is shown.
    Press(&List(), Qt::Key_Space);
    EXPECT_TRUE(FCommands.isEmpty());
    FExplorer->ShowRightPanel(0);
    List().setFocus();
    ASSERT_TRUE(ProcessEventsUntil([this] { return QApplication::focusWidget() == &List(); }));
    Press(&List(), Qt::Key_Space);
    ASSERT_EQ(FCommands.size(), 1);
    EXPECT_EQ(FCommands.front().first, TExplorerCommand::PreviewNextBySpace);
}

TEST_F(ExplorerKeys, TheMiddleButtonOpensTheThumbnailSizeWindowWhoseChoiceIsApplied) {
    OpenActive();
    // The button is pressed but not yet released, because the size window is looked up and used
    // while it is held down.
    QTest::mousePress(List().viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    // QPointer turns null when the form is destroyed, so the delete at the end is harmless if the
    // release has already removed it.
    QPointer<TBigImagesSizeForm> sizes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TBigImagesSizeForm*>(window))
            sizes = form;
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->CurrentSize(), FExplorer->ItemSize());
    auto* slider = sizes->findChild<QSlider*>(TBigImagesSizeForm::SliderName);
    ASSERT_NE(slider, nullptr);
    // QSlider only signals a real change of value, so the new one must differ from the old: 1
    // becomes 2, and anything else becomes 1.
    slider->setValue(slider->value() == 1 ? 2 : 1);
    ASSERT_FALSE(FCommands.isEmpty());
    EXPECT_EQ(FCommands.back().first, TExplorerCommand::ThumbnailSize);
    EXPECT_EQ(FCommands.back().second, sizes->CurrentSize());
    QTest::mouseRelease(List().viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    delete sizes.data();
}

TEST_F(ExplorerKeys, TheReloadNoticesAreQueued) {
    OpenActive();
    FExplorer->ReloadGroups();
    FExplorer->ReloadSearchGroups();
    FExplorer->ReloadSearchPersons();
    // Must come before any event processing: the three notices wait in the event loop, and this
    // check shows that none was sent directly. They then arrive in the order of the calls.
    EXPECT_TRUE(FCommands.isEmpty());
    EXPECT_TRUE(ProcessEventsUntil([this] { return FCommands.size() == 3; }));
    ASSERT_EQ(FCommands.size(), 3);
    EXPECT_EQ(FCommands[0].first, TExplorerCommand::InitEditGroups);
    EXPECT_EQ(FCommands[1].first, TExplorerCommand::ExtendedSearchInitGroups);
    EXPECT_EQ(FCommands[2].first, TExplorerCommand::ExtendedSearchInitPersons);
}

TEST_F(ExplorerKeys, AnUpdatingListTakesPressesAndClearsTheDragState) {
    OpenActive();
    FExplorer->BeginListUpdate();
    // Filled beforehand so that the clearing can be seen. The list is in the middle of an update
    // when the press arrives; the release and EndListUpdate afterwards undo both states.
    FExplorer->Mouse().DraggedFiles = {QStringLiteral("/x")};
    QTest::mousePress(List().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(FExplorer->Mouse().DraggedFiles.isEmpty());
    QTest::mouseRelease(List().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    FExplorer->EndListUpdate();
}

} // namespace
