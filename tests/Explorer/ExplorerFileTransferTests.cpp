/*
 * Checks how files enter and leave the folder the explorer shows. The first tests call the pure
 * drop rules with tables of values. The rest drive an open explorer through TExplorerFileTransfer
 * with files on disk: a test writes files, shows a folder, adds the rows it needs, starts a
 * transfer by clipboard, picker, drag or menu, and waits for the result to appear. The clipboard
 * and the file dialog service are shared by the whole program, so the fixture resets both around
 * each test. Where a test needs only the decision and not the copying, it replaces one of the
 * function members of the transfer object.
 */
#include "ArgumentRecorderSupport.h"
#include "ExplorerReactionsSupport.h"
#include "FileDialogSupport.h"
#include "uClipboardFiles.h"
#include "uExplorerChanges.h"
#include "uExplorerFileTransfer.h"
#include "uExplorerMouse.h"
#include "uExplorerToolBars.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using K = TDropTargetKind;
using O = TDropOutcome;

// Effect 1 asks for a copy and 2 for a move, and the bool in the decision comes out as the move
// flag. The default decision {} stands for a refusal. With nothing selected the drop goes to the
// folder shown, unless the drag began in this same list; with one item selected the item's kind
// decides; with two the drop is refused even on a folder.
TEST(DropRules, TheDropFollowsEffectSelectionAndTarget) {
    struct TCase {
        const char* Name;
        int Effect;
        bool FromSelf;
        int Selected;
        K Kind;
        TDropDecision Decision;
    } cases[] = {
        {"outside, nothing selected, copy", 1, false, 0, K::File, {O::IntoCurrentFolder, false}},
        {"outside, nothing selected, move", 2, false, 0, K::File, {O::IntoCurrentFolder, true}},
        {"own drag onto its own folder", 1, true, 0, K::File, {}},
        {"onto a folder", 2, true, 1, K::Folder, {O::IntoSelectedItem, true}},
        {"onto a program", 1, false, 1, K::Program, {O::StartProgram, false}},
        {"onto a plain file", 1, false, 1, K::File, {}},
        {"several selected", 1, false, 2, K::Folder, {}},
        {"a link effect does nothing", 4, false, 0, K::File, {}},
        {"no effect does nothing", 0, false, 1, K::Folder, {}},
    };
    // The row's name is streamed into the message, as the line number is the same for every row.
    for (const TCase& c : cases)
        EXPECT_EQ(DecideDrop(c.Effect, c.FromSelf, c.Selected, c.Kind), c.Decision) << c.Name;

    // After a menu choice the first argument is the move flag itself, not an effect number. A
    // program is no target here, though a plain drop with effect 1 on the same selection starts
    // it.
    EXPECT_EQ(DecideMenuDrop(false, 0, K::File), (TDropDecision{O::IntoCurrentFolder, false}));
    EXPECT_EQ(DecideMenuDrop(true, 1, K::Folder), (TDropDecision{O::IntoSelectedItem, true}));
    EXPECT_EQ(DecideMenuDrop(false, 1, K::Program), TDropDecision{});
    EXPECT_EQ(DecideMenuDrop(false, 3, K::Folder), TDropDecision{});

    // The flag alone does not make a program: type 3 with true is still a folder, while type 2
    // with true is a program and type 1 without it a plain file.
    EXPECT_EQ(DropTargetKindOf(0, false), K::Folder);
    EXPECT_EQ(DropTargetKindOf(3, true), K::Folder);
    EXPECT_EQ(DropTargetKindOf(8, false), K::Folder);
    EXPECT_EQ(DropTargetKindOf(1, false), K::File);
    EXPECT_EQ(DropTargetKindOf(2, true), K::Program);
}

// An item can stay or become highlighted only if it is a folder or program and is not itself being
// dragged. If it is already the selected one it is kept, otherwise it becomes the only selected
// one; in the remaining cases the selection is cleared.
TEST(DropRules, OnlyAPossibleTargetStaysHighlighted) {
    using H = THighlightAction;
    // Under says whether an item lies below the cursor, First whether that item is the one already
    // selected, and Dragged whether it belongs to the drag. With Under false the other values must
    // not matter: the first row passes a folder and still expects the selection to be cleared.
    struct TCase {
        const char* Name;
        bool Under;
        bool First;
        K Kind;
        bool Dragged;
        H Action;
    } cases[] = {
        {"no item under the cursor", false, false, K::Folder, false, H::DeselectAll},
        {"the selected folder", true, true, K::Folder, false, H::Keep},
        {"the selected image", true, true, K::File, false, H::DeselectAll},
        {"another folder", true, false, K::Folder, false, H::SelectOnly},
        {"another program", true, false, K::Program, false, H::SelectOnly},
        {"another image", true, false, K::File, false, H::DeselectAll},
        {"a folder being dragged", true, false, K::Folder, true, H::DeselectAll},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HighlightAction(c.Under, c.First, c.Kind, c.Dragged), c.Action) << c.Name;
}

// The base name is tried without a number and the count starts at 2, so the names run "Text
// document.txt", "Text document (2).txt", "Text document (3).txt".
TEST(DropRules, ATakenTextFileNameMovesOnToTheNextNumber) {
    QStringList taken;
    // The list is captured by reference, so each name added below counts as taken in the next call
    // without any file on disk.
    const auto exists = [&taken](const QString& name) { return taken.contains(name); };
    EXPECT_EQ(FreeTextFileName(QStringLiteral("/d"), QStringLiteral("Text document"), exists),
              QStringLiteral("/d/Text document.txt"));
    taken << QStringLiteral("/d/Text document.txt");
    // The folder is given with a trailing slash this time, and the result must not contain a
    // double one.
    EXPECT_EQ(FreeTextFileName(QStringLiteral("/d/"), QStringLiteral("Text document"), exists),
              QStringLiteral("/d/Text document (2).txt"));
    taken << QStringLiteral("/d/Text document (2).txt");
    EXPECT_EQ(FreeTextFileName(QStringLiteral("/d"), QStringLiteral("Text document"), exists),
              QStringLiteral("/d/Text document (3).txt"));
}

// Gives each test an open explorer, an empty clipboard, the empty folders src and dst, and a file
// dialog service that answers from a queue.
class ExplorerFileTransfer : public TExplorerReactionsTest {
protected:
    // The base class must be set up first, as Open and Path rely on it. Transfer() goes through
    // FExplorer, so its members can be changed only after Open.
    void SetUp() override {
        TExplorerReactionsTest::SetUp();
        // Setting a service returns the one that was active before, which is kept so that TearDown
        // can put it back for later tests.
        FSavedDialogs = SetFileDialogService(FDialogs);
        QGuiApplication::clipboard()->clear();
        Open();
        // The factory hands out a null pointer, so transfers here run without an operation window.
        Transfer().FileOperationUI = [] { return std::shared_ptr<IFileOperationUI>(); };
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("src"))));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("dst"))));
    }
    // Undoes SetUp from the outside in: the program-wide clipboard and dialog service are restored
    // while the explorer's fixture still exists, and the base class goes last.
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        SetFileDialogService(FSavedDialogs);
        TExplorerReactionsTest::TearDown();
    }
    TExplorerFileTransfer& Transfer() { return FExplorer->FileTransfer(); }
    // Makes a folder the current one and leaves its list empty. Tests add the rows they need
    // themselves, so the first item added after this call is row 0 when it is the only one.
    // Attaching the drop target comes last and makes the list ready for drags in a folder.
    void ShowFolder(const QString& name) {
        FExplorer->SetCurrentExplorerPath(ExplorerPath(Path(name), EXPLORER_ITEM_FOLDER));
        FExplorer->ItemList().ClearList();
        Transfer().AttachDropTarget(EXPLORER_ITEM_FOLDER);
    }
    // Makes a file of one byte, replacing an old one. A failed assertion here ends only this
    // helper, not the test that called it.
    void Write(const QString& name) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Transfers can finish after the call that started them has returned, so this runs the event
    // loop until the file is there and gives false if it never comes. It looks at existence only,
    // not at the content.
    bool Arrives(const QString& name) {
        return ProcessEventsUntil([&] { return QFile::exists(Path(name)); });
    }
    // The point is in viewport coordinates, as visualRect gives them; DragOver and Drop are called
    // with points of that kind.
    QPoint CentreOf(int row) { return List().visualRect(Model().index(row)).center(); }

    // A test puts the picker's answers into Files before the call and reads the titles asked for
    // from Requests. With no answer queued the picker counts as cancelled.
    std::shared_ptr<TQueuedDialogs> FDialogs = std::make_shared<TQueuedDialogs>();
    std::shared_ptr<IFileDialogService> FSavedDialogs;
};

// Follows one file through a whole cut: the list marks it as cut, the clipboard carries its path
// with the move effect, and the paste into dst uses the clipboard up, so it cannot be pasted
// twice.
TEST_F(ExplorerFileTransfer, CutThenPasteMovesEmptiesTheClipboardAndDisablesPaste) {
    Write(QStringLiteral("src/a.txt"));
    ShowFolder(QStringLiteral("src"));
    AddListItem(Path(QStringLiteral("src/a.txt")), EXPLORER_ITEM_FILE);
    Select({0});
    EXPECT_TRUE(FExplorer->ToolBars().HasHandler(QStringLiteral("TbCut")));
    Transfer().CopyToClipboard(true);
    EXPECT_EQ(FExplorer->ItemList().CutItems.size(), 1);
    int effect = 0;
    QStringList files;
    GetClipboardFileList(effect, files);
    EXPECT_EQ(effect, ClipboardDropEffectMove);
    EXPECT_EQ(files, QStringList{Path(QStringLiteral("src/a.txt"))});

    // The paste goes to whichever folder is current when it is called, so the folder has to change
    // between the cut and the paste.
    ShowFolder(QStringLiteral("dst"));
    Transfer().PasteFromClipboard();
    ASSERT_TRUE(Arrives(QStringLiteral("dst/a.txt")));
    // A move may show the new file before the old one is gone, so the removal is waited for
    // separately.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !QFile::exists(Path(QStringLiteral("src/a.txt"))); }));
    // The variable still holds the path read before the paste, so this also needs the call to
    // reset the list when the clipboard has no files.
    GetClipboardFileList(effect, files);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_FALSE(FExplorer->ToolBars().Button(QStringLiteral("TbPaste"))->isEnabled());
    EXPECT_TRUE(FExplorer->ItemList().CutItems.isEmpty());
    EXPECT_TRUE(FExplorer->ItemList().FocusNextAdded());
}

// Differs from a cut in three ways: nothing is marked in the list, the source stays, and the
// clipboard still names the file afterwards, so it can be pasted again.
TEST_F(ExplorerFileTransfer, CopyThenPasteCopiesAndKeepsTheClipboard) {
    Write(QStringLiteral("src/a.txt"));
    ShowFolder(QStringLiteral("src"));
    AddListItem(Path(QStringLiteral("src/a.txt")), EXPLORER_ITEM_FILE);
    Select({0});
    Transfer().CopyToClipboard(false);
    EXPECT_TRUE(FExplorer->ItemList().CutItems.isEmpty());
    ShowFolder(QStringLiteral("dst"));
    Transfer().PasteFromClipboard();
    ASSERT_TRUE(Arrives(QStringLiteral("dst/a.txt")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("src/a.txt"))));
    int effect = 0;
    QStringList files;
    GetClipboardFileList(effect, files);
    EXPECT_EQ(files, QStringList{Path(QStringLiteral("src/a.txt"))});
}

// The list's keys, pressed in the active window: Ctrl+C or Ctrl+X, then Ctrl+V in another folder.
struct TListKeyCase {
    const char* Name;
    int Key;
    int Effect;
    // Compared directly with whether the source file exists after the paste.
    bool SourceStays;
};

// Presses real keys instead of calling the transfer methods, so it also covers the way from the
// shortcut to them. That needs an active window with the focus in the list.
TEST_F(ExplorerFileTransfer, TheListsCtrlCOrCtrlXThenCtrlVCopiesOrMoves) {
    Activate(FExplorer.get());
    FExplorer->HideRightPanel();
    List().setFocus();
    // There is no focus widget until the window is active, which can take some events, so the keys
    // must wait for this.
    ASSERT_TRUE(ProcessEventsUntil([this] { return QApplication::focusWidget() == &List(); }));
    const TListKeyCase cases[] = {{"copy.txt", Qt::Key_C, ClipboardDropEffectCopy, true},
                                  {"cut.txt", Qt::Key_X, ClipboardDropEffectMove, false}};
    // Each round uses its own file name; with a shared one the second round would find the first
    // round's file in dst and pass without a paste.
    for (const TListKeyCase& c : cases) {
        const QString name = QString::fromUtf8(c.Name);
        Write(QStringLiteral("src/") + name);
        ShowFolder(QStringLiteral("src"));
        AddListItem(Path(QStringLiteral("src/") + name), EXPLORER_ITEM_FILE);
        Select({0});
        QTest::keyClick(&List(), Qt::Key(c.Key), Qt::ControlModifier);
        // The files, not the list's caption text.
        int effect = 0;
        QStringList files;
        GetClipboardFileList(effect, files);
        EXPECT_EQ(effect, c.Effect) << c.Name;
        EXPECT_EQ(files, QStringList{Path(QStringLiteral("src/") + name)}) << c.Name;
        ShowFolder(QStringLiteral("dst"));
        QTest::keyClick(&List(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(Arrives(QStringLiteral("dst/") + name)) << c.Name;
        // For the copy this holds at once and shows the source is still there when the new file
        // has arrived. For the cut it waits until the source has gone.
        EXPECT_TRUE(ProcessEventsUntil([&] {
            return QFile::exists(Path(QStringLiteral("src/") + name)) == c.SourceStays;
        })) << c.Name;
    }
}

// The files are put on the clipboard without CopyToClipboard, so the list has no cut items of its
// own. Whether the paste moves or copies must come from the mark on the clipboard alone.
TEST_F(ExplorerFileTransfer, AnotherProgramsCutMarkMovesAndItsCopyMarkCopies) {
    Write(QStringLiteral("src/cut.txt"));
    Write(QStringLiteral("src/copied.txt"));
    ShowFolder(QStringLiteral("dst"));
    ASSERT_TRUE(CopyFilesToClipboard(true, {Path(QStringLiteral("src/cut.txt"))}));
    Transfer().PasteFromClipboard();
    ASSERT_TRUE(Arrives(QStringLiteral("dst/cut.txt")));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !QFile::exists(Path(QStringLiteral("src/cut.txt"))); }));

    ASSERT_TRUE(CopyFilesToClipboard(false, {Path(QStringLiteral("src/copied.txt"))}));
    Transfer().PasteFromClipboard();
    ASSERT_TRUE(Arrives(QStringLiteral("dst/copied.txt")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("src/copied.txt"))));
}

// Two different reasons lead to the paste thread. The first paste finds an empty clipboard in an
// ordinary folder; the second has a file to paste, but the current place is on a device. Each must
// pass on the current path as its target, in that order.
TEST_F(ExplorerFileTransfer, PasteWithoutFilesOrOnADeviceGoesToThePasteThread) {
    QStringList targets;
    // Replaces the thread with a recorder, so no paste runs and the targets can be compared right
    // after the calls.
    Transfer().StartPasteThread = [&targets](const QString& target) { targets << target; };
    ShowFolder(QStringLiteral("dst"));
    Transfer().PasteFromClipboard();
    Write(QStringLiteral("src/a.txt"));
    ASSERT_TRUE(CopyFilesToClipboard(false, {Path(QStringLiteral("src/a.txt"))}));
    FExplorer->SetCurrentExplorerPath(
        ExplorerPath(QStringLiteral("Devices\\Camera\\DCIM"), EXPLORER_ITEM_DEVICE_DIRECTORY));
    Transfer().PasteFromClipboard();
    EXPECT_EQ(targets, (QStringList{Path(QStringLiteral("dst")), QStringLiteral("Devices\\Camera\\DCIM")}));
}

// With an empty selection the folder shown becomes the thing to copy. It arrives as a folder
// inside the target, dst/src/a.txt, not as loose files in dst.
TEST_F(ExplorerFileTransfer, CopyToWithNothingSelectedCopiesTheCurrentFolderItself) {
    Write(QStringLiteral("src/a.txt"));
    ShowFolder(QStringLiteral("src"));
    // The answer has to be queued before CopyTo asks for it.
    FDialogs->Files << Path(QStringLiteral("dst"));
    Transfer().CopyTo();
    ASSERT_EQ(FDialogs->Requests.size(), 1u);
    EXPECT_EQ(FDialogs->Requests[0].Title, QStringLiteral("Select place to copy file \"src\""));
    EXPECT_TRUE(Arrives(QStringLiteral("dst/src/a.txt")));
}

// Two selected files put a count in the title where a single item would put its name. No answer is
// queued, so the picker is cancelled and no transfer may start.
TEST_F(ExplorerFileTransfer, MoveToNamesTheCountAndACancelledPickerMovesNothing) {
    Write(QStringLiteral("src/a.txt"));
    Write(QStringLiteral("src/b.txt"));
    ShowFolder(QStringLiteral("src"));
    AddListItem(Path(QStringLiteral("src/a.txt")), EXPLORER_ITEM_FILE);
    AddListItem(Path(QStringLiteral("src/b.txt")), EXPLORER_ITEM_FILE);
    Select({0, 1});
    int transfers = 0;
    // Counts the transfers in place of doing them, so zero can be checked at once without waiting
    // for files that should not come.
    Transfer().Transfer = [&transfers](const QStringList&, const QString&, bool) { ++transfers; };
    Transfer().MoveTo();
    ASSERT_EQ(FDialogs->Requests.size(), 1u);
    EXPECT_EQ(FDialogs->Requests[0].Title, QStringLiteral("Select place to move 2 files"));
    EXPECT_EQ(transfers, 0);
}

// Only the last folder of each source path is kept: src/x/1.txt becomes dst/x/1.txt and
// src/y/2.txt becomes dst/y/2.txt. The one queued folder has to serve both files.
TEST_F(ExplorerFileTransfer, CopyWithFolderPutsEachFileUnderItsOwnFoldersName) {
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("src/x"))));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("src/y"))));
    Write(QStringLiteral("src/x/1.txt"));
    Write(QStringLiteral("src/y/2.txt"));
    ShowFolder(QStringLiteral("src"));
    AddListItem(Path(QStringLiteral("src/x/1.txt")), EXPLORER_ITEM_FILE);
    AddListItem(Path(QStringLiteral("src/y/2.txt")), EXPLORER_ITEM_FILE);
    Select({0, 1});
    FDialogs->Files << Path(QStringLiteral("dst"));
    Transfer().CopyWithFolder();
    EXPECT_EQ(FDialogs->Requests[0].Title, QStringLiteral("Select directory to copy files"));
    EXPECT_TRUE(Arrives(QStringLiteral("dst/x/1.txt")));
    EXPECT_TRUE(Arrives(QStringLiteral("dst/y/2.txt")));
}

// The captions of both menus are joined, copy menu first, and compared as one list. An extra,
// absent or reordered entry in either menu therefore fails the test.
TEST_F(ExplorerFileTransfer, TheDropDownsOfferTheirTransfers) {
    QMenu* copy = FExplorer->ToolBars().Menu(QStringLiteral("PmCopy"));
    QMenu* cut = FExplorer->ToolBars().Menu(QStringLiteral("PmCut"));
    Transfer().PrepareCopyMenu(copy);
    Transfer().PrepareCutMenu(cut);
    QStringList captions;
    for (QMenu* menu : {copy, cut})
        for (QAction* action : menu->actions())
            captions << action->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Copy to"), QStringLiteral("Copy with folder"),
                                     QStringLiteral("Move to")}));
}

// Moves a drag over an image, a folder, a program and back to the image. The last step shows that
// a highlight made by the drag itself is taken away again once the cursor leaves a possible
// target.
TEST_F(ExplorerFileTransfer, DraggingHighlightsOnlyFoldersAndPrograms) {
    ShowFolder(QStringLiteral("src"));
    MakeImage(QStringLiteral("src/i.jpg"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("src/f"))));
    TArgumentRecorder program;
    // The program is listed with the plain file type, so the drag has to recognise it by the file
    // on disk and not by its item type.
    ASSERT_TRUE(program.Make(Path(QStringLiteral("src")), QStringLiteral("tool")));
    AddListItem(Path(QStringLiteral("src/i.jpg")), EXPLORER_ITEM_IMAGE);
    AddListItem(Path(QStringLiteral("src/f")), EXPLORER_ITEM_FOLDER);
    AddListItem(program.Program, EXPLORER_ITEM_FILE);
    // Lets the list lay out its rows first, because the points below are taken from their
    // rectangles.
    QApplication::processEvents();
    // Rows are looked up by name so that the test does not depend on the order in which the list
    // places them.
    const int image = RowOfName(QStringLiteral("i.jpg"));
    const int folder = RowOfName(QStringLiteral("f"));
    const int tool = RowOfName(QStringLiteral("tool"));
    // False says the drag did not start in this list, which is what DragOverFromOutside reports
    // afterwards.
    Transfer().DragEnter(false);
    EXPECT_TRUE(Transfer().DragOverFromOutside());
    Transfer().DragOver(CentreOf(image));
    EXPECT_TRUE(SelectedRows().isEmpty());
    Transfer().DragOver(CentreOf(folder));
    EXPECT_EQ(SelectedRows(), QList<int>{folder});
    Transfer().DragOver(CentreOf(tool));
    EXPECT_EQ(SelectedRows(), QList<int>{tool});
    Transfer().DragOver(CentreOf(image));
    EXPECT_TRUE(SelectedRows().isEmpty());
    Transfer().DragLeave();
    EXPECT_FALSE(Transfer().Hover());
}

// The program writes down its arguments, which must equal the dropped paths exactly. One path has
// a space and the other both kinds of quotes, so a command line split or unquoted on the way would
// show. The paths are only passed on; no such files are made.
TEST_F(ExplorerFileTransfer, ADropOnAProgramStartsItWithEachFileAsOneArgument) {
    ShowFolder(QStringLiteral("src"));
    TArgumentRecorder program;
    ASSERT_TRUE(program.Make(Path(QStringLiteral("src")), QStringLiteral("tool")));
    AddListItem(program.Program, EXPLORER_ITEM_FILE);
    Select({0});
    const QStringList files{Path(QStringLiteral("with space.jpg")), Path(QStringLiteral("quo\"te's.jpg"))};
    Transfer().Drop(files, ClipboardDropEffectCopy, CentreOf(0));
    // The program runs as a process of its own, so its record has to be waited for.
    ASSERT_TRUE(program.WaitForRuns(1));
    EXPECT_EQ(program.Runs().front(), files);
}

// Row 0 is selected and is a folder, so the file lands in dst/in and not in dst. The move effect
// also has to remove it from src.
TEST_F(ExplorerFileTransfer, AFolderDropFromOutsideGoesIntoTheSelectedFolder) {
    ShowFolder(QStringLiteral("dst"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("dst/in"))));
    Write(QStringLiteral("src/a.txt"));
    AddListItem(Path(QStringLiteral("dst/in")), EXPLORER_ITEM_FOLDER);
    Select({0});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path(QStringLiteral("src/a.txt")))});
    // The paths are taken from the URLs in the mime data, as they would come from another program.
    Transfer().Drop(DroppedFiles(data), ClipboardDropEffectMove, CentreOf(0));
    EXPECT_TRUE(Arrives(QStringLiteral("dst/in/a.txt")));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !QFile::exists(Path(QStringLiteral("src/a.txt"))); }));
}

// Sends the three drag events to the viewport in the order Qt delivers them. The source allows
// both copying and moving and no key is held; the outcome must be a copy. The list has no rows, so
// the point is on no item and the target is the folder shown.
TEST_F(ExplorerFileTransfer, FilesDroppedFromAnotherProgramAreCopiedIntoTheFolderShown) {
    ShowFolder(QStringLiteral("dst"));
    Write(QStringLiteral("src/a.txt"));
    QWidget* viewport = List().viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path(QStringLiteral("src/a.txt")))});
    const QPoint point(5, 5);
    // The events keep only a pointer to the mime data, so it has to live until the drop has been
    // handled.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(Transfer().DragOverFromOutside());
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(Arrives(QStringLiteral("dst/a.txt")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("src/a.txt"))));
    // The drop ends the drag, so the mark set on entering must be cleared without a separate leave
    // event.
    EXPECT_FALSE(Transfer().DragOverFromOutside());
}

// The press of the right button makes the later drop ask with a menu, although the drop itself
// carries the move effect. Choosing Cancel must start nothing, end the drag and leave the
// selection as it was.
TEST_F(ExplorerFileTransfer, ARightButtonDragInsideOffersOnlyCopyAndCancel) {
    ShowFolder(QStringLiteral("src"));
    Write(QStringLiteral("src/a.txt"));
    AddListItem(Path(QStringLiteral("src/a.txt")), EXPLORER_ITEM_FILE);
    Select({0});
    TExplorerMouse& mouse = FExplorer->Mouse();
    mouse.ListView1MouseDown(Qt::RightButton, {}, CentreOf(0), List().viewport()->mapToGlobal(CentreOf(0)));
    // Set by hand, since no real drag runs here that would mark the list as its own source.
    mouse.DraggingFromSelf = true;
    QStringList offered;
    QStringList transfers;
    Transfer().Transfer = [&transfers](const QStringList& files, const QString& destination, bool move) {
        transfers << QStringLiteral("%1 %2 %3").arg(files.join(u','), destination).arg(move);
    };
    // Takes the place of showing the menu. It notes the entries a user could see, passing over
    // separators and hidden actions, and returns the last of them, which the expected list shows
    // to be Cancel.
    Transfer().ExecMenu = [&offered](QMenu* menu, const QPoint&) -> QAction* {
        QAction* cancel = nullptr;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible()) {
                offered << action->text();
                cancel = action;
            }
        return cancel;
    };
    Transfer().Drop({Path(QStringLiteral("src/a.txt"))}, ClipboardDropEffectMove, CentreOf(0));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Copy"), QStringLiteral("Cancel")}));
    EXPECT_TRUE(transfers.isEmpty());
    EXPECT_FALSE(mouse.DraggingFromSelf);
    EXPECT_EQ(SelectedRows(), QList<int>{0});
}

// Here the button is learned from DragEnter and not from a mouse press in the list. A point
// outside the rows would clear the selection in an ordinary drag; in this one the selected folder
// must survive, because the drop takes its target from it once the menu has been answered.
TEST_F(ExplorerFileTransfer, TheRightButtonHeldAsTheDragEntersAsksAndCopyCopies) {
    ShowFolder(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("src/in"))));
    Write(QStringLiteral("src/a.txt"));
    AddListItem(Path(QStringLiteral("src/in")), EXPLORER_ITEM_FOLDER);
    Select({0});
    FExplorer->Mouse().DraggingFromSelf = true;
    Transfer().DragEnter(true, Qt::RightButton);
    EXPECT_TRUE(Transfer().RightButtonDrag());
    // The selection stays for the menu while the cursor moves.
    Transfer().DragOver(QPoint(-10, -10));
    EXPECT_EQ(SelectedRows(), QList<int>{0});
    // Answers with the toolbar's own copy action, as if the user had clicked it. That choice has
    // to win over the move effect passed to Drop, so the source file stays.
    Transfer().ExecMenu = [this](QMenu*, const QPoint&) {
        return FExplorer->ToolBars().Entry(QStringLiteral("MiDragCopy"));
    };
    Transfer().Drop({Path(QStringLiteral("src/a.txt"))}, ClipboardDropEffectMove, CentreOf(0));
    EXPECT_TRUE(Arrives(QStringLiteral("src/in/a.txt")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("src/a.txt"))));
    EXPECT_FALSE(Transfer().RightButtonDrag());
}

// The second call finds the first file on disk and moves on to number 2. No message box may appear
// on the way.
TEST_F(ExplorerFileTransfer, TwoNewTextFilesTakeTheBaseNameThenTheNextNumber) {
    ShowFolder(QStringLiteral("dst"));
    Transfer().NewTextFile();
    Transfer().NewTextFile();
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("dst/Text document.txt"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("dst/Text document (2).txt"))));
    // The path remembered for the new item is replaced by each call, so it names the second file.
    EXPECT_EQ(FExplorer->Changes().NewFolderPath(), Path(QStringLiteral("dst/Text document (2).txt")));
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
}

// The folder is never made, so creating the file in it fails. The user is told the full path that
// was tried, with the unnumbered name, as nothing there is taken.
TEST_F(ExplorerFileTransfer, ATextFileThatCannotBeMadeIsReported) {
    FExplorer->SetCurrentExplorerPath(ExplorerPath(Path(QStringLiteral("missing")), EXPLORER_ITEM_FOLDER));
    Transfer().NewTextFile();
    ASSERT_EQ(FBoxes->Requests.size(), 1);
    EXPECT_EQ(FBoxes->Requests[0].Content, QStringLiteral("Unable to create file \"%1\"!")
                                               .arg(Path(QStringLiteral("missing/Text document.txt"))));
}

TEST_F(ExplorerFileTransfer, TheListTakesDropsOnlyInDiskPlaces) {
    // The accepting places come first, so the later ones also show that attaching for another
    // place switches drops off again and does not just leave them unset.
    const std::pair<int, bool> places[] = {
        {EXPLORER_ITEM_FOLDER, true},  {EXPLORER_ITEM_DRIVE, true},
        {EXPLORER_ITEM_SHARE, true},   {EXPLORER_ITEM_PERSON, false},
        {EXPLORER_ITEM_SEARCH, false}, {EXPLORER_ITEM_DEVICE_DIRECTORY, false}};
    for (const auto& [type, accepted] : places) {
        Transfer().AttachDropTarget(type);
        // Drops are taken by the widget around the list, so that is where the setting is checked.
        EXPECT_EQ(List().parentWidget()->acceptDrops(), accepted) << type;
    }
}

// The drop has to work through the widget around the list once the viewport refuses it, and still
// find the folder tile under the cursor.
TEST_F(ExplorerFileTransfer, AnotherViewModeStillTakesADropOntoAFolderTile) {
    ShowFolder(QStringLiteral("dst"));
    // ShowFolder has already attached the target; attaching it a second time must leave it
    // working.
    Transfer().AttachDropTarget(EXPLORER_ITEM_FOLDER);
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("dst/in"))));
    Write(QStringLiteral("src/a.txt"));
    AddListItem(Path(QStringLiteral("dst/in")), EXPLORER_ITEM_FOLDER);
    // What switching the view mode does to the list; it turns the viewport's drops off.
    List().setViewMode(QListView::ListMode);
    List().setMovement(QListView::Static);
    // The window hands the drag to the first widget up from the point that takes drops.
    QWidget* target = List().viewport();
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    ASSERT_TRUE(target) << "nothing under the list takes the drop";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path(QStringLiteral("src/a.txt")))});
    // The receiving widget may have a different origin from the viewport, so the middle of the
    // tile is converted to its coordinates.
    const QPoint point = List().viewport()->mapTo(target, CentreOf(0));
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // Only copying is offered at the drop, so the source file must remain.
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(Arrives(QStringLiteral("dst/in/a.txt")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("src/a.txt"))));
}

} // namespace
