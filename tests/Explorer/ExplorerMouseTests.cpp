/*
 * Drives the mouse handling of an Explorer window's item list by calling its press, move and
 * release handlers, and checks selection, dragging, hover previews and the item menu.
 * OpenWithItems fills the list and replaces the drag, the preview request, the modifier keys, the
 * cursor position and the pop-up check with functions that record into or read from the fixture's
 * fields. A test sets FCursor, FModifiers or FPopup first, then calls Down, Move or Up, and
 * finally reads what was recorded. The drag rules are also tested without a window, and the last
 * test sends real clicks to the viewport.
 */
#include "ExplorerReactionsSupport.h"
#include "uExplorerMouse.h"
#include "uSettings.h"

#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class ExplorerMouse : public TExplorerReactionsTest {
protected:
    // Rows come out in the order they are added: a.jpg is 0, b.jpg is 1 and c.txt is 2, and the
    // tests address the items by these numbers. A new item belongs at the end, or those rows
    // shift.
    void OpenWithItems() {
        Open();
        Activate(FExplorer.get());
        FExplorer->HideRightPanel();
        MakeImage(QStringLiteral("a.jpg"));
        MakeImage(QStringLiteral("b.jpg"));
        MakeFile(QStringLiteral("c.txt"));
        for (const char* name : {"a.jpg", "b.jpg"})
            AddListItem(Path(QString::fromUtf8(name)), EXPLORER_ITEM_IMAGE);
        AddListItem(Path(QStringLiteral("c.txt")), EXPLORER_ITEM_FILE);
        // Centre asks the view for an item's rectangle, so the items have to be laid out before a
        // handler is given a position.
        List().doItemsLayout();
        QCoreApplication::processEvents();
        List().setFocus();
        // Focus arrives through the event loop, so it is waited for. A failed ASSERT leaves only
        // this helper: the replacements below would not be installed, yet the calling test would
        // go on.
        ASSERT_TRUE(ProcessEventsUntil([this] { return QApplication::focusWidget() == &List(); }));
        TExplorerMouse& mouse = FExplorer->Mouse();
        // Takes the place of the real drag, whose own loop would block the test. The selection and
        // DraggingFromSelf are sampled here because they have to be seen while the drag runs; the
        // flag is false again when the move handler returns.
        mouse.RunDrag = [this](QDrag& drag) {
            FDragged.append(drag.mimeData()->urls());
            FDragSawSelection = List().selectionModel()->hasSelection();
            FDraggingFromSelf = FExplorer->Mouse().DraggingFromSelf;
            return Qt::CopyAction;
        };
        // The name is noted before the item is moved away. The item and its check are both kept so
        // that a test can ask later, with another cursor position, whether the preview is still
        // wanted.
        mouse.RequestHint = [this](std::unique_ptr<TMediaItem> item, THintCheckFunction check,
                                   const QPoint&) {
            FHints.append(item->FileName);
            FCheck = std::move(check);
            FHintItem = std::move(item);
        };
        mouse.Modifiers = [this] { return FModifiers; };
        mouse.CursorPos = [this] { return FCursor; };
        mouse.PopupMenuActive = [this] { return FPopup; };
        QObject::connect(&mouse, &TExplorerMouse::ReselectDraggedItemsRequested, [this] { ++FReselects; });
    }
    QPoint Centre(int row) { return List().visualRect(Model().index(row)).center(); }
    QPoint Global(const QPoint& point) { return List().viewport()->mapToGlobal(point); }
    void Down(int row, Qt::MouseButton button = Qt::LeftButton) {
        // The handler gets the same point twice, in viewport and in screen coordinates. The
        // modifier passed is fixed; Ctrl is simulated through FModifiers, which the mouse object
        // reads by its Modifiers function.
        FExplorer->Mouse().ListView1MouseDown(button, Qt::NoModifier, Centre(row), Global(Centre(row)));
    }
    // The offset is counted from the centre of the row, where Down presses, so it equals the
    // distance moved since the press. The handler's result is passed on: false within the
    // threshold, true when a drag was run.
    bool Move(int row, const QPoint& offset, Qt::MouseButtons buttons = Qt::LeftButton) {
        const QPoint point = Centre(row) + offset;
        return FExplorer->Mouse().ListView1MouseMove(buttons, point, Global(point));
    }
    void Up(int row, const QPoint& offset, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint point = Centre(row) + offset;
        FExplorer->Mouse().ListView1MouseUp(button, Qt::NoModifier, point, Global(point));
    }

    QList<QList<QUrl>> FDragged;
    // Starts as true so that the check for a cleared selection can pass only if the replaced drag
    // really ran.
    bool FDragSawSelection = true;
    bool FDraggingFromSelf = false;
    QStringList FHints;
    THintCheckFunction FCheck;
    std::unique_ptr<TMediaItem> FHintItem;
    Qt::KeyboardModifiers FModifiers = Qt::NoModifier;
    QPoint FCursor;
    bool FPopup = false;
    int FReselects = 0;
};

TEST(ExplorerMouseRules, DragThresholdAndKinds) {
    // Three pixels on both axes, in either direction, still count as standing still. Four pixels
    // on one axis are enough: 14 - 10 = 4 to the right, or 10 - 6 = 4 upwards.
    EXPECT_FALSE(MovedBeyondDragThreshold({10, 10}, {13, 7}));
    EXPECT_TRUE(MovedBeyondDragThreshold({10, 10}, {14, 10}));
    EXPECT_TRUE(MovedBeyondDragThreshold({10, 10}, {10, 6}));
    for (int kind : {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_IMAGE, EXPLORER_ITEM_FILE, EXPLORER_ITEM_DRIVE,
                     EXPLORER_ITEM_SHARE})
        EXPECT_TRUE(IsDraggableKind(kind)) << kind;
    for (int kind :
         {EXPLORER_ITEM_PERSON, EXPLORER_ITEM_GROUP, EXPLORER_ITEM_MYCOMPUTER, EXPLORER_ITEM_DEVICE_IMAGE})
        EXPECT_FALSE(IsDraggableKind(kind)) << kind;
    // The first path has a space, to show that the names become proper file URLs. A mounted drive
    // travels the same way as a file, and the order of the names is kept.
    const std::unique_ptr<QMimeData> data =
        DraggedFilesData({QStringLiteral("/a b/c.jpg"), QStringLiteral("/media/usb")});
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a b/c.jpg")),
                                         QUrl::fromLocalFile(QStringLiteral("/media/usb"))}));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
}

TEST_F(ExplorerMouse, APressAndReleaseWithinThreePixelsRestoresTheSelectionAndStartsNoDrag) {
    OpenWithItems();
    Select({0, 1});
    Down(1);
    // The press saves the whole selection, not just the item under the cursor, because a drag
    // carries all of it.
    EXPECT_EQ(FExplorer->Mouse().DraggedFiles,
              (QStringList{Path(QStringLiteral("a.jpg")), Path(QStringLiteral("b.jpg"))}));
    EXPECT_EQ(FExplorer->Mouse().DraggedItems.size(), 2);
    FExplorer->Mouse().PressHandled = true; // the drop handling took the press
    EXPECT_FALSE(Move(1, QPoint(3, -3)));
    Up(1, QPoint(3, -3));
    EXPECT_TRUE(FDragged.isEmpty());
    // A release close to the press asks for the saved items to be selected again, since the press
    // was marked as handled and no drag took place.
    EXPECT_EQ(FReselects, 1);
}

TEST_F(ExplorerMouse, AReleaseFartherAwayKeepsTheSavedListsAndAPlainClickEmptiesThem) {
    OpenWithItems();
    Select({0});
    Down(0);
    FExplorer->Mouse().PressHandled = true;
    // Six pixels is past the limit of three, so this release is not a click: nothing is reselected
    // and the one saved file stays in the list.
    Up(0, QPoint(6, 0));
    EXPECT_EQ(FReselects, 0);
    EXPECT_EQ(FExplorer->Mouse().DraggedFiles.size(), 1);
    // This time the test does not set PressHandled after the press. The release on the same spot
    // is a plain click, which asks for no reselection and empties the saved files.
    Down(0);
    Up(0, QPoint());
    EXPECT_EQ(FReselects, 0);
    EXPECT_TRUE(FExplorer->Mouse().DraggedFiles.isEmpty());
}

TEST_F(ExplorerMouse, APersonsOnlySelectionStartsNoDrag) {
    // Builds its own list of a person and a group instead of calling OpenWithItems, so only the
    // drag is replaced here.
    Open();
    Activate(FExplorer.get());
    AddListItem(QStringLiteral("Persons\\Ann"), EXPLORER_ITEM_PERSON, 1);
    AddListItem(QStringLiteral("Groups\\Sea"), EXPLORER_ITEM_GROUP, 2);
    List().doItemsLayout();
    QCoreApplication::processEvents();
    int drags = 0;
    FExplorer->Mouse().RunDrag = [&drags](QDrag&) {
        ++drags;
        return Qt::IgnoreAction;
    };
    Select({0, 1});
    const QPoint centre = List().visualRect(Model().index(0)).center();
    FExplorer->Mouse().ListView1MouseDown(Qt::LeftButton, Qt::NoModifier, centre,
                                          List().viewport()->mapToGlobal(centre));
    EXPECT_FALSE(FExplorer->Mouse().DragCandidate());
    // Twenty pixels is well past the threshold, so only the lack of a drag candidate can hold the
    // drag back.
    const QPoint far = centre + QPoint(20, 20);
    FExplorer->Mouse().ListView1MouseMove(Qt::LeftButton, far, List().viewport()->mapToGlobal(far));
    EXPECT_EQ(drags, 0);
}

TEST_F(ExplorerMouse, TheDragCarriesTheSavedFiles) {
    OpenWithItems();
    Select({0, 2});
    Down(2);
    // The replaced drag returns at once, so the whole drag has begun and ended when this call
    // returns and its traces can be checked directly.
    EXPECT_TRUE(Move(2, QPoint(10, 0)));
    ASSERT_EQ(FDragged.size(), 1);
    // The press was on c.txt alone, yet both selected files travel, in row order.
    EXPECT_EQ(FDragged.front(), (QList<QUrl>{QUrl::fromLocalFile(Path(QStringLiteral("a.jpg"))),
                                             QUrl::fromLocalFile(Path(QStringLiteral("c.txt")))}));
    // While it ran the selection was cleared and the window knew it was its own drag.
    EXPECT_FALSE(FDragSawSelection);
    EXPECT_TRUE(FDraggingFromSelf);
    EXPECT_FALSE(FExplorer->Mouse().DraggingFromSelf);
    EXPECT_TRUE(FExplorer->Mouse().DragImageShown());
    EXPECT_EQ(FReselects, 1);
    EXPECT_TRUE(FExplorer->Mouse().DraggedItems.isEmpty());
}

TEST_F(ExplorerMouse, RestingOnAnImageSelectsItAloneAndAsksForAPreview) {
    OpenWithItems();
    Select({1, 2});
    // The timer's handler and the preview check use the replaced cursor position, so it has to
    // agree with the row given to Move. The real pointer is not moved.
    FCursor = Global(Centre(0));
    Move(0, QPoint(), Qt::NoButton);
    ASSERT_TRUE(FExplorer->Mouse().HintTimer()->isActive());
    EXPECT_EQ(FExplorer->Mouse().HintTimer()->interval(), 1000);
    // Lets the real timer of 1000 ms run out, unlike the tests below, which call its handler
    // themselves.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !FHints.isEmpty(); }));
    EXPECT_EQ(FHints, QStringList{Path(QStringLiteral("a.jpg"))});
    EXPECT_EQ(SelectedRows(), QList<int>{0});
    EXPECT_FALSE(FExplorer->Mouse().HintTimer()->isActive());
    // The preview stays wanted while the cursor rests there, and not once it moved on.
    ASSERT_TRUE(FCheck);
    EXPECT_TRUE(FCheck(*FHintItem));
    FCursor = Global(Centre(1));
    EXPECT_FALSE(FCheck(*FHintItem));
}

TEST_F(ExplorerMouse, WithCtrlRestingOnlyAsksForThePreview) {
    OpenWithItems();
    Select({1, 2});
    FModifiers = Qt::ControlModifier;
    FCursor = Global(Centre(0));
    Move(0, QPoint(), Qt::NoButton);
    // Calling the handler directly saves the wait of a second. With Ctrl held, the preview is
    // asked for a.jpg while rows 1 and 2 stay selected.
    FExplorer->Mouse().HintTimerTimer();
    EXPECT_EQ(FHints, QStringList{Path(QStringLiteral("a.jpg"))});
    EXPECT_EQ(SelectedRows(), (QList<int>{1, 2}));
}

TEST_F(ExplorerMouse, NoPreviewOverTheFileOrWhileThePreviewTabOrAMenuIsOpen) {
    OpenWithItems();
    struct TCase {
        const char* Name;
        int Row;
        bool PreviewTab;
        bool Popup;
        // Tells whether the timer still runs after its handler was called: it stops over an item
        // that has no preview, but goes on while the preview tab or a menu is in the way.
        bool TimerRunsOn;
    };
    const TCase cases[] = {
        {"a file is no image", 2, false, false, false},
        {"the preview tab is shown", 0, true, false, true},
        {"a pop-up menu is open", 0, false, true, true},
    };
    for (const TCase& c : cases) {
        if (c.PreviewTab)
            FExplorer->ShowRightPanel(0);
        else
            FExplorer->HideRightPanel();
        List().setFocus();
        // The menu counts as closed while the timer is armed and as open only when the handler
        // runs, so the third case tests the handler's check and not the arming.
        FPopup = false;
        FCursor = Global(Centre(c.Row));
        Move(c.Row, QPoint(), Qt::NoButton);
        ASSERT_TRUE(FExplorer->Mouse().HintTimer()->isActive()) << c.Name;
        FPopup = c.Popup;
        FExplorer->Mouse().HintTimerTimer();
        EXPECT_TRUE(FHints.isEmpty()) << c.Name;
        EXPECT_EQ(FExplorer->Mouse().HintTimer()->isActive(), c.TimerRunsOn) << c.Name;
        // Leave the item so the next case arms afresh.
        FPopup = false;
        Move(c.Row == 0 ? 1 : 0, QPoint(), Qt::NoButton);
    }
}

TEST_F(ExplorerMouse, LeavingTheListOrTheWindowDropsTheDragCandidate) {
    OpenWithItems();
    Select({0});
    Down(0);
    ASSERT_TRUE(FExplorer->Mouse().DragCandidate());
    // Leaving the list drops the saved files together with the candidate.
    FExplorer->Mouse().ListView1Exit();
    EXPECT_FALSE(FExplorer->Mouse().DragCandidate());
    EXPECT_TRUE(FExplorer->Mouse().DraggedFiles.isEmpty());
    Down(0);
    FCursor = Global(Centre(1));
    // A move without a button is what arms the preview timer in the tests above, so leaving the
    // window is checked for both the drag and the timer.
    Move(1, QPoint(), Qt::NoButton);
    FExplorer->Mouse().FormDeactivate();
    EXPECT_FALSE(FExplorer->Mouse().DragCandidate());
    EXPECT_FALSE(FExplorer->Mouse().HintTimer()->isActive());
}

TEST_F(ExplorerMouse, ARightClickAsksForTheItemMenu) {
    OpenWithItems();
    QList<QPoint> menus;
    QObject::connect(&FExplorer->Mouse(), &TExplorerMouse::ContextMenuRequested,
                     [&menus](const QPoint& point) { menus << point; });
    Down(1, Qt::RightButton);
    EXPECT_TRUE(FExplorer->Mouse().RightPressed());
    Up(1, QPoint(), Qt::RightButton);
    // The signal carries the point in the viewport's coordinates, not the screen position that the
    // handler also receives.
    EXPECT_EQ(menus, QList<QPoint>{Centre(1)});
    EXPECT_TRUE(FExplorer->Mouse().MenuOpenedByMouse());
    // Nothing was selected before, so the right click itself selected the row that the menu is
    // for.
    EXPECT_EQ(SelectedRows(), QList<int>{1});
}

TEST_F(ExplorerMouse, RealPressesOnTheListGoThroughTheSelectionRules) {
    OpenWithItems();
    Select({0});
    // QTest sends events to the viewport, so this also covers the way from the widget to the
    // selection. Ctrl adds row 2 to row 0, and the plain click afterwards leaves only row 1.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::ControlModifier, Centre(2));
    EXPECT_EQ(SelectedRows(), (QList<int>{0, 2}));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, Centre(1));
    EXPECT_EQ(SelectedRows(), QList<int>{1});
}

} // namespace
