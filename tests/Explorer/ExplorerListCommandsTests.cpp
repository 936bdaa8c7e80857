/*
 * Checks the commands of the explorer's list: naming rules, new folders, renaming, deleting,
 * sharing and opening. The first two tests call plain functions with tables of cases; the others
 * use a fixture whose window shows the test's own folder. Files on disk and rows in the list are
 * separate, so a test creates both, runs a command and then compares the disk, the model or the
 * database. Questions to the user are answered by FUI for file deletions and by FBoxes for message
 * boxes, and both keep what was asked.
 */
#include "../Core/FileTestSupport.h"
#include "ExplorerReactionsSupport.h"
#include "uCommandSeams.h"
#include "uExplorerChanges.h"
#include "uExplorerKeys.h"
#include "uExplorerListCommands.h"
#include "uExplorerListMenus.h"
#include "uExplorerToolBars.h"
#include "uFileOperationUI.h"
#include "uPhotoShelf.h"

#include <QDir>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(ExplorerListCommandRules, NamesAndPatterns) {
    // Only the exact names "." and ".." are refused, not names that begin with dots, so "..a"
    // passes.
    struct TCase {
        const char* Name;
        bool Refused;
    } names[] = {{"", true},       {".", true},    {"..", true},  {"a/b", true},
                 {"a.jpg", false}, {"..a", false}, {"A B", false}};
    for (const TCase& c : names)
        EXPECT_EQ(!RefusedFileNameReason(QString::fromUtf8(c.Name)).isEmpty(), c.Refused) << c.Name;
    // A null character can't go through the table, since fromUtf8 on a plain C string stops at the
    // first one; it is appended as a QChar instead.
    EXPECT_TRUE(RefusedFileNameReason(QStringLiteral("a") + QChar(0)).contains(QStringLiteral("null")));
    EXPECT_TRUE(RefusedFileNameReason(QStringLiteral("a/b")).contains(QStringLiteral("\"/\"")));
    EXPECT_TRUE(RefusedFileNameReason(QString()).contains(QStringLiteral("empty")));
    // Extensions are compared without regard to case, so JPG to jpg is no change, while losing the
    // extension altogether is one.
    EXPECT_FALSE(ExtensionChanges(QStringLiteral("a.JPG"), QStringLiteral("b.jpg")));
    EXPECT_TRUE(ExtensionChanges(QStringLiteral("a.jpg"), QStringLiteral("a.png")));
    EXPECT_TRUE(ExtensionChanges(QStringLiteral("a.jpg"), QStringLiteral("a")));
    // The percent sign and underscore in the folder's name are escaped, as they are wildcards in
    // SQL LIKE. The slash before the last wildcard limits the match to what lies inside the
    // folder, so /p/50%_offer/x would not match.
    EXPECT_EQ(FolderRecordsPattern(QStringLiteral("/p/50%_off")), QStringLiteral("%/p/50\\%\\_off/%"));
    // An image item is shareable whatever its extension; a plain file is judged by its extension,
    // and a folder is refused even when it is named like a video.
    EXPECT_TRUE(IsShareableItem(EXPLORER_ITEM_IMAGE, QStringLiteral("/a.txt")));
    EXPECT_TRUE(IsShareableItem(EXPLORER_ITEM_FILE, QStringLiteral("/a.mp4")));
    EXPECT_FALSE(IsShareableItem(EXPLORER_ITEM_FILE, QStringLiteral("/a.txt")));
    EXPECT_FALSE(IsShareableItem(EXPLORER_ITEM_FOLDER, QStringLiteral("/a.mp4")));
}

TEST(ExplorerListCommandRules, DeleteInTheDuplicatesPlace) {
    // One hash per row, so rows 0 and 1 are copies, rows 2 and 3 are copies, and row 4 stands
    // alone. Removal is wanted for an empty selection or one that covers a whole group of at least
    // two: {0, 2, 3} covers h2, while {0, 2} leaves a copy of each and {4} has no copies.
    const QStringList hashes{"h1", "h1", "h2", "h2", "h3"};
    struct TCase {
        const char* Name;
        QList<int> Selected;
        bool Removal;
    } cases[] = {{"none", {}, true},
                 {"all", {0, 1, 2, 3, 4}, true},
                 {"one copy", {0}, false},
                 {"a whole group", {2, 3}, true},
                 {"a whole group and a copy", {0, 2, 3}, true},
                 {"a single item's group", {4}, false},
                 {"copies of two groups", {0, 2}, false}};
    for (const TCase& c : cases)
        EXPECT_EQ(DuplicateRemovalWanted(hashes, c.Selected), c.Removal) << c.Name;
}

// Confirms every deletion and remembers what it was asked.
class TConfirmingUI : public TSilentFileOperationUI {
public:
    // Paths are appended, so Asked also keeps the questions answered with no, while ToTrash only
    // tells about the last one.
    bool ConfirmDelete(const QStringList& paths, bool toTrash) override {
        Asked << paths;
        ToTrash = toTrash;
        return Answer;
    }
    QStringList Asked;
    bool ToTrash = false;
    bool Answer = true;
};

class ExplorerListCommands : public TExplorerReactionsTest {
protected:
    void OpenFolder() {
        Open();
        FExplorer->SetCurrentExplorerPath(ExplorerPath(FFolder.path(), EXPLORER_ITEM_FOLDER));
        // The commands get the same shared object at each call, so a test can change Answer
        // between two deletions and read everything that was asked.
        FExplorer->ListCommands().FileOperationUI = [this] { return FUI; };
    }
    TExplorerListCommands& Commands() { return FExplorer->ListCommands(); }
    // The caption edit as the list's editor ends it.
    bool Edit(int row, const QString& caption) {
        // Without this flag the model is not in editing mode. The result of setData is the result
        // of the rename: false means it was refused or cancelled.
        Model().EditingEnabled = true;
        return Model().setData(Model().index(row), caption);
    }

    std::shared_ptr<TConfirmingUI> FUI = std::make_shared<TConfirmingUI>();
};

TEST_F(ExplorerListCommands, NewFoldersAreNumberedFromTwo) {
    OpenFolder();
    Commands().MakeNewFolder1Click();
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("New directory"))).isDir());
    // The first folder is still there, so the second gets a number, and counting starts at (2).
    // NewFolderPath follows the latest one.
    Commands().MakeNewFolder1Click();
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("New directory (2)"))).isDir());
    EXPECT_EQ(FExplorer->Changes().NewFolderPath(), Path(QStringLiteral("New directory (2)")));
}

TEST_F(ExplorerListCommands, ARenameFromTheToolBarRenamesTheEditedItemNotTheMenusOne) {
    OpenFolder();
    MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("b.txt"));
    AddListItem(Path(QStringLiteral("a.txt")), EXPLORER_ITEM_FILE);
    AddListItem(Path(QStringLiteral("b.txt")), EXPLORER_ITEM_FILE);
    // The tag marks the menu's item and stays on a.txt while b.txt is edited. A rename that
    // trusted the tag would rename the wrong file.
    FExplorer->ListMenus().SetTag(RowOfName(QStringLiteral("a.txt"))); // a right click on a
    EXPECT_TRUE(Edit(RowOfName(QStringLiteral("b.txt")), QStringLiteral("c.txt")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("c.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("b.txt"))));
    EXPECT_TRUE(Commands().RenameSucceeded());
}

TEST_F(ExplorerListCommands, RenamesByCase) {
    OpenFolder();
    MakeImage(QStringLiteral("a.jpg"));
    MakeFile(QStringLiteral("b.txt"));
    AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    AddListItem(Path(QStringLiteral("b.txt")), EXPLORER_ITEM_FILE);
    // Rows are looked up by name because the tests don't rely on the order in which items were
    // added. Row b is used to the end, as each later rename is refused and leaves its caption
    // alone.
    const int a = RowOfName(QStringLiteral("a.jpg"));
    const int b = RowOfName(QStringLiteral("b.txt"));

    // Only the letter case: a real rename, no question.
    EXPECT_TRUE(Edit(a, QStringLiteral("A.jpg")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("A.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.jpg"))));
    EXPECT_TRUE(FBoxes->Requests.isEmpty());

    // Another extension asks; Cancel keeps the name.
    FBoxes->Answers = {ID_CANCEL};
    EXPECT_FALSE(Edit(b, QStringLiteral("b.png")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("b.txt"))));
    ASSERT_EQ(FBoxes->Texts(), QStringList{TExplorerListCommands::ExtensionWarning});

    // A name with "/" would leave the folder: refused.
    QDir().mkdir(Path(QStringLiteral("a")));
    // The folder "a" was made first so that a/b.txt is a target the file system would accept;
    // without it the move could fail on its own and the refusal would prove nothing.
    EXPECT_FALSE(Edit(b, QStringLiteral("a/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("b.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a/b.txt"))));
    EXPECT_EQ(FBoxes->Requests.last().Instruction, TExplorerListCommands::RenameError);
    EXPECT_TRUE(FBoxes->Texts().last().contains(QStringLiteral("\"/\""))) << FBoxes->Texts().last().toStdString();
    EXPECT_EQ(Model().Item(b).Caption, QStringLiteral("b.txt"));

    // A name in use: refused with the name, and neither file is touched.
    MakeFile(QStringLiteral("c.txt"));
    // c.txt exists only on disk and has no row in the list, so the clash can't be found by looking
    // at the model.
    EXPECT_FALSE(Edit(b, QStringLiteral("c.txt")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("b.txt"))));
    EXPECT_TRUE(FBoxes->Texts().last().contains(QStringLiteral("c.txt")));
    EXPECT_EQ(Model().Item(b).Caption, QStringLiteral("b.txt"));
}

TEST_F(ExplorerListCommands, ARenamedFolderTakesItsRecordsAlong) {
    OpenFolder();
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("F"))));
    MakeImage(QStringLiteral("F/x.jpg"));
    const QString stored = Path(QStringLiteral("F/x.jpg"));
    const qint32 id = InsertImage(FFile, stored, 1);
    AddListItem(Path(QStringLiteral("F")), EXPLORER_ITEM_FOLDER);
    EXPECT_TRUE(Edit(0, QStringLiteral("G")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("G/x.jpg"))));
    // Read by ID, so it must be the same record with its path rewritten from F/x.jpg to G/x.jpg,
    // not a new one. Otherwise the database would point to a file that is no longer there.
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT FFileName FROM ImageTable WHERE ID=%1").arg(id)).toString(),
        Path(QStringLiteral("G/x.jpg")));
}

TEST_F(ExplorerListCommands, DeletingAFileAsksAndPutsItInTheTrash) {
    const QString data = FFolder.path() + QStringLiteral("/.data");
    ASSERT_TRUE(QDir().mkpath(data));
    // The desktop trash lives under XDG_DATA_HOME, so this sends it into the test's folder and
    // leaves the user's own trash alone. The variable has to stay set until the last deletion is
    // done.
    TScopedEnvironment dataHome("XDG_DATA_HOME", data.toUtf8());
    OpenFolder();
    MakeFile(QStringLiteral("a.txt"));
    AddListItem(Path(QStringLiteral("a.txt")), EXPLORER_ITEM_FILE);
    Select({0});
    // The first deletion is declined and must leave the file; the second is accepted. Both
    // questions are recorded, which is why the same path is expected twice in Asked.
    FUI->Answer = false;
    Commands().DeleteSelected(true);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("a.txt"))));
    FUI->Answer = true;
    Commands().DeleteSelected(true);
    EXPECT_EQ(FUI->Asked, (QStringList{Path(QStringLiteral("a.txt")), Path(QStringLiteral("a.txt"))}));
    EXPECT_TRUE(FUI->ToTrash);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.txt"))));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/files/a.txt")));
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
}

TEST_F(ExplorerListCommands, TheToolBarsDeleteButtonDeletesTheSelectionToTheTrash) {
    const QString data = FFolder.path() + QStringLiteral("/.data");
    ASSERT_TRUE(QDir().mkpath(data));
    TScopedEnvironment dataHome("XDG_DATA_HOME", data.toUtf8());
    OpenFolder();
    MakeFile(QStringLiteral("a.txt"));
    MakeFile(QStringLiteral("b.txt"));
    AddListItem(Path(QStringLiteral("a.txt")), EXPLORER_ITEM_FILE);
    AddListItem(Path(QStringLiteral("b.txt")), EXPLORER_ITEM_FILE);
    Select({RowOfName(QStringLiteral("b.txt"))});
    QToolButton* button = FExplorer->ToolBars().Button(QStringLiteral("TbDelete"));
    ASSERT_NE(button, nullptr);
    // Checked before the click, since a click on a button without a handler would simply do
    // nothing. Only b.txt is selected, so a.txt must survive.
    ASSERT_TRUE(FExplorer->ToolBars().HasHandler(QStringLiteral("TbDelete")));
    button->click();
    EXPECT_EQ(FUI->Asked, QStringList{Path(QStringLiteral("b.txt"))});
    EXPECT_TRUE(FUI->ToTrash);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("b.txt"))));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Trash/files/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("a.txt"))));
}

TEST_F(ExplorerListCommands, ARecordWhoseFileIsGoneIsOnlyMarkedDeletedAfterTheQuestion) {
    OpenFolder();
    const QString gone = Path(QStringLiteral("gone.jpg"));
    const qint32 id = InsertImage(FFile, gone, 1);
    TExplorerFileInfo& info = AddListItem(gone, EXPLORER_ITEM_IMAGE, id);
    // Marks the row's file as missing, so there is nothing to move to the trash and only the
    // record is left to deal with.
    info.Exists = -1;
    Select({0});
    // The answers are used in turn: Cancel leaves Attr at 0, OK makes it nonzero. The row stays in
    // the table, so it can still be read by its ID.
    FBoxes->Answers = {ID_CANCEL, ID_OK};
    Commands().DeleteSelected(true);
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT Attr FROM ImageTable WHERE ID=%1").arg(id)).toInt(), 0);
    Commands().DeleteSelected(true);
    EXPECT_EQ(FBoxes->Texts(), QStringList(2, TExplorerListCommands::DeleteRecordsQuestion));
    EXPECT_NE(ReadValue(FFile, QStringLiteral("SELECT Attr FROM ImageTable WHERE ID=%1").arg(id)).toInt(), 0);
    EXPECT_TRUE(FUI->Asked.isEmpty());
}

TEST_F(ExplorerListCommands, DeleteInTheShelfKeepsTheFiles) {
    OpenFolder();
    // Replaces the folder set by OpenFolder. The current place decides what Delete means: here it
    // takes the item off the shelf and asks nothing.
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("Shelf"), EXPLORER_ITEM_SHELF));
    MakeImage(QStringLiteral("a.jpg"));
    // The shelf is reached through a global function and may hold entries from elsewhere, so it is
    // emptied first.
    PhotoShelf().Clear();
    PhotoShelf().AddToShelf(Path(QStringLiteral("a.jpg")));
    AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    Select({0});
    Commands().DeleteSelected(true);
    EXPECT_EQ(Model().Count(), 0);
    // PathInShelf gives -1 for a path that isn't on the shelf.
    EXPECT_EQ(PhotoShelf().PathInShelf(Path(QStringLiteral("a.jpg"))), -1);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("a.jpg"))));
    EXPECT_TRUE(FUI->Asked.isEmpty());
}

TEST_F(ExplorerListCommands, ShellOpensTheMenusItemWithTheDesktopAndShareNeedsAPicture) {
    OpenFolder();
    MakeFile(QStringLiteral("a.txt"));
    AddListItem(Path(QStringLiteral("a.txt")), EXPLORER_ITEM_FILE);
    QStringList opened;
    // Stands in for the desktop's opener, so no program is started and the paths can be compared.
    Commands().OpenFiles = [&](const QStringList& files) {
        opened << files;
        return true;
    };
    FExplorer->ListMenus().SetTag(0);
    Commands().Shell1Click();
    EXPECT_EQ(opened, QStringList{Path(QStringLiteral("a.txt"))});
    Select({0});
    EXPECT_FALSE(Commands().ShareAvailable());
    MakeImage(QStringLiteral("b.jpg"));
    AddListItem(Path(QStringLiteral("b.jpg")), EXPLORER_ITEM_IMAGE);
    // One picture among the selected items is enough: the text file alone can't be shared, but
    // together with b.jpg the command becomes available.
    Select({0, 1});
    EXPECT_TRUE(Commands().ShareAvailable());
}

} // namespace

namespace {

TEST_F(ExplorerListCommands, ShiftDeleteDeletesForGoodAfterTheQuestion) {
    OpenFolder();
    MakeFile(QStringLiteral("a.txt"));
    AddListItem(Path(QStringLiteral("a.txt")), EXPLORER_ITEM_FILE);
    Select({0});
    // The signal is emitted directly, so this tests the connection from keys to list commands
    // without needing an active window or the focus.
    emit FExplorer->Keys().CommandRequested(TExplorerCommand::DeletePermanently, 0);
    EXPECT_EQ(FUI->Asked, QStringList{Path(QStringLiteral("a.txt"))});
    EXPECT_FALSE(FUI->ToTrash);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.txt"))));
}

TEST_F(ExplorerListCommands, SeveralSelectedGoToTheBatchRenamerWithTheirRecords) {
    OpenFolder();
    MakeImage(QStringLiteral("a.jpg"));
    MakeFile(QStringLiteral("b.txt"));
    AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE, 12);
    AddListItem(Path(QStringLiteral("b.txt")), EXPLORER_ITEM_FILE);
    AddListItem(QStringLiteral("Persons\\Ann"), EXPLORER_ITEM_PERSON);
    QStringList paths;
    QList<qint32> ids;
    SetFastRenameFilesHandler([&](const QStringList& p, const QList<qint32>& i) {
        paths = p;
        ids = i;
    });
    Select({0, 1, 2});
    Commands().Rename1Click();
    // The handler is set through a global function and the lambda refers to local variables, so it
    // must be removed before the test returns.
    SetFastRenameFilesHandler({});
    // The two lists run in parallel: a.jpg goes with record 12, and b.txt, which has no record,
    // with 0. The person is left out of both because it is not a file.
    EXPECT_EQ(paths, (QStringList{Path(QStringLiteral("a.jpg")), Path(QStringLiteral("b.txt"))}));
    EXPECT_EQ(ids, (QList<qint32>{12, 0}));
}

} // namespace
