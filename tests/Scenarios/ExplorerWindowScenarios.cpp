// The explorer window as a user meets it beside other programs: renaming in place, files that vanish
// or change under the window, pasting, opening what nothing opens, and the window's own settings.
#include "DesktopAppSupport.h"
#include "ExplorerWindowSupport.h"
#include "Zarvik.Controls.WatermarkedEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QUrl>

#include "uSiteLinks.h"

using namespace Scenario;

namespace {

// Each scenario works in the same order: it makes photos under a home folder and registers answers
// for the boxes it expects, then hands RunProgram a lambda that drives the explorer. Once that
// returns, it checks the exit code and, where files matter, the disk. Steps that take effect later
// are polled with WaitFor, and Asked() collects the boxes shown so far, so counts on it grow
// during a scenario. The later fixture also swaps the opener for web and mail addresses and
// restores it afterwards. Its helpers choose entries of the Help menu and let a script stand in
// for the desktop's reader, whose notes tell what was opened.
class ExplorerWindowScenario : public TScenario {};

TEST_F(ExplorerWindowScenario, RenamingToATakenNameSaysSoAndKeepsTheCaption) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    const QString sand = MakePhoto(folder + QStringLiteral("/sand.jpg"));
    const QString elarun = MakePhoto(folder + QStringLiteral("/Elarun.jpg"));
    // The bytes are read before the program starts, so the comparison at the end shows both that
    // sand.jpg stayed and that Elarun.jpg was not overwritten.
    const QByteArray sandBytes = FileBytes(sand);
    const QByteArray elarunBytes = FileBytes(elarun);
    Answer(QStringLiteral("Error renaming file!"), ID_OK);
    // An ASSERT that fails in this lambda returns from the lambda only. The program still has to
    // come back from RunProgram, and the checks below it run in either case.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        RenameInPlace(explorer, QStringLiteral("sand.jpg"), QStringLiteral("Elarun.jpg"));
        // The wait comes before Asked().front() is read, since an empty list has no first
        // question. ASSERT rather than EXPECT keeps the next line from running without one.
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 5000)) << "the taken name was not refused";
        EXPECT_TRUE(Asked().front().Request.Content.contains(QStringLiteral("Elarun.jpg")))
            << Asked().front().Request.Content.toStdString();
        Pause(500);
        // Both captions are looked up, because a rename wrongly shown in the list could leave two
        // items called Elarun.jpg while the files on disk are still right.
        EXPECT_EQ(CaptionOf(explorer, QStringLiteral("sand.jpg")), QStringLiteral("sand.jpg"));
        EXPECT_EQ(CaptionOf(explorer, QStringLiteral("Elarun.jpg")), QStringLiteral("Elarun.jpg"));
        // The edit box offers the name again; the user gives it up.
        QLineEdit* editor = RenameBoxOfferedAgain(explorer);
        ASSERT_NE(editor, nullptr) << "the taken name was not offered again";
        Key(editor, Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(sand), sandBytes);
    EXPECT_EQ(FileBytes(elarun), elarunBytes);
}

TEST_F(ExplorerWindowScenario, ARefusedRenameTellsWhy) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    const QString sand = MakePhoto(folder + QStringLiteral("/sand.jpg"));
    Answer(QStringLiteral("Error renaming file!"), ID_OK);
    // Two refusals are expected, one for the name with a slash and one for the empty name, so the
    // same answer is registered twice.
    Answer(QStringLiteral("Error renaming file!"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        RenameInPlace(explorer, QStringLiteral("sand.jpg"), QStringLiteral("a/b.jpg"));
        // Asked() is not emptied between the steps, so the first refusal is waited for as a count
        // of 1 and the second as a count of 2. A plain "not empty" would let the second wait pass
        // on the first box.
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "a name with \"/\" was taken";
        EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("\"/\"")))
            << Asked().back().Request.Content.toStdString();
        Pause(300);
        RenameInPlace(explorer, QStringLiteral("sand.jpg"), QString());
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 5000)) << "an empty name was taken";
        EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("empty")))
            << Asked().back().Request.Content.toStdString();
        Pause(300);
        EXPECT_EQ(CaptionOf(explorer, QStringLiteral("sand.jpg")), QStringLiteral("sand.jpg"));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(sand));
    // The exact listing also catches a stray file: a rename that had half worked would leave a
    // second name here even with sand.jpg still in place.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"sand.jpg"});
}

// After F5, and after a box about a typed name, the keys the user types go to the list again: Ctrl+A
// then selects every item.
TEST_F(ExplorerWindowScenario, TheKeyboardIsBackInTheListAfterF5AndAfterABoxAboutARename) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    for (const char* name : {"Elarun.jpg", "sand.jpg", "wave.jpg"})
        MakePhoto(folder + u'/' + QLatin1String(name));
    // The third argument makes the answered box take the keyboard away first. Without that the
    // focus might never leave the list, and the check for its return would prove nothing.
    Answer(QStringLiteral("Error renaming file!"), ID_OK, TakeTheKeyboardAsABoxDoes);
    Answer(QStringLiteral("replace extension"), ID_CANCEL, TakeTheKeyboardAsABoxDoes);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        // The cases run in this order and depend on it, because Asked() grows across them: F5 asks
        // nothing, the taken name brings the count to 1 and the changed extension brings it to 2.
        // A new case that raises a box shifts the counts of those after it.
        const struct {
            const char* Name;
            std::function<void()> Act;
        } cases[] = {
            {"F5",
             [&] {
                 explorer.Select(QStringLiteral("sand.jpg"));
                 explorer.Key(Qt::Key_F5);
                 // This ASSERT leaves only the case's own lambda. The loop below goes on with its
                 // focus check even after such a failure.
                 ASSERT_TRUE(explorer.WaitUntilListed());
             }},
            {"TakenName",
             [&] {
                 RenameInPlace(explorer, QStringLiteral("sand.jpg"), QStringLiteral("Elarun.jpg"));
                 ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000))
                     << "the taken name was taken";
                 // The edit box offers the name again; the user gives it up.
                 QLineEdit* editor = RenameBoxOfferedAgain(explorer);
                 ASSERT_NE(editor, nullptr) << "the taken name was not offered again";
                 Key(editor, Qt::Key_Escape);
             }},
            {"OtherExtensionCancelled",
             [&] {
                 RenameInPlace(explorer, QStringLiteral("sand.jpg"), QStringLiteral("sand.png"));
                 ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 5000)) << "no warning";
             }},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.Name);
            test.Act();
            // Offscreen no window is made active again once a box closed; a window system does that.
            explorer.Form().activateWindow();
            WaitFor([&] { return explorer.Form().isActiveWindow(); }, 5000);
            // The focus widget is polled because the keyboard may come back only after the box has
            // closed or the listing has ended. On failure the message names the class of the
            // widget that holds the keyboard, or "nothing".
            ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == &explorer.List(); }, 5000))
                << "the keys go to "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                : "nothing");
            // The key goes to whatever widget has the focus, not straight to the list, so it takes
            // the way a typed key takes.
            Key(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            // The folder holds three photos, so 3 selected items mean Ctrl+A reached the list. In
            // an edit box it would have selected text and left this count alone.
            EXPECT_EQ(explorer.List().selectionModel()->selectedIndexes().size(), 3);
        }
    });
    EXPECT_EQ(code, 0);
    // Neither the taken name nor the cancelled change to sand.png may have touched the disk, so
    // the three names made at the start are expected again.
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files),
        (QStringList{QStringLiteral("Elarun.jpg"), QStringLiteral("sand.jpg"), QStringLiteral("wave.jpg")}));
}

TEST_F(ExplorerWindowScenario, APictureDeletedFromOutsideLeavesNothingSelectedForEnter) {
    const QString folder = HomePath(QStringLiteral("Pictures/Mice"));
    const QStringList photos = MakePhotos(folder, 4);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        // The file is removed directly on disk, without a command of the explorer. The window has
        // to notice the loss by itself, and photos[1] is the selected IMG_0002.jpg because the
        // list counts from 0.
        ASSERT_TRUE(QFile::remove(photos[1]));
        ASSERT_TRUE(WaitFor([&] { return !explorer.Shows(QStringLiteral("IMG_0002.jpg")); }, 10000))
            << "the list still shows the deleted picture";
        // The pause gives a late change of the selection time to happen. Checked at once, the
        // selection could still be empty and move to a neighbour a moment later.
        Pause(500);
        EXPECT_TRUE(explorer.List().selectionModel()->selectedIndexes().isEmpty())
            << "the selection moved to a picture the user never chose";
        explorer.Key(Qt::Key_Return);
        // Proving that no window opens takes the whole wait, so this line costs about three
        // seconds whenever the scenario passes.
        EXPECT_EQ(WaitForWindow(QStringLiteral("Viewer"), 3000), nullptr) << "Enter opened another picture";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerWindowScenario, DeletingTheSelectedPictureWithDelSelectsTheNextOne) {
    const QString folder = HomePath(QStringLiteral("Pictures/Mice"));
    const QStringList photos = MakePhotos(folder, 3);
    Answer(QStringLiteral("Move 1 item(s) to the trash?"), ID_YES);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return !explorer.Shows(QStringLiteral("IMG_0001.jpg")); }, 10000))
            << "Del did not remove the picture";
        Pause(500);
        const QModelIndexList selected = explorer.List().selectionModel()->selectedIndexes();
        // The size must be asserted before front() is used, as taking the first element of an
        // empty list is undefined.
        ASSERT_EQ(selected.size(), 1);
        // The row is looked up after the removal because rows move up. In name order IMG_0002.jpg
        // goes from row 1 to row 0 once IMG_0001.jpg is gone, so a row remembered from before
        // would point to IMG_0003.jpg.
        EXPECT_EQ(selected.front().row(), explorer.RowOf(QStringLiteral("IMG_0002.jpg")));
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(QFile::exists(photos[0]));
}

TEST_F(ExplorerWindowScenario, TheAddressBarReturnsToTheShownFolderAfterABadPath) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 1);
    Answer(QStringLiteral("NoSuchFolder\" not found"), ID_OK);
    Answer(QStringLiteral("NoSuchEither\" not found"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        TypeIntoAddressBar(explorer, HomePath(QStringLiteral("NoSuchFolder")));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "the bad path was not refused";
        Pause(300);
        // The text in the bar and the folder the window shows are separate things, so both are
        // compared. WithoutSlash makes "Trip" and "Trip/" count as the same folder.
        EXPECT_EQ(WithoutSlash(explorer.Form().Frame().PePath->Path()), folder)
            << "the address bar keeps the refused path";
        EXPECT_EQ(WithoutSlash(explorer.CurrentPath()), folder);
        // A second, different bad path shows that the bar still works after a refusal. The last
        // box must then name NoSuchEither, not the path refused before.
        TypeIntoAddressBar(explorer, HomePath(QStringLiteral("NoSuchEither")));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 5000));
        EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("NoSuchEither")))
            << Asked().back().Request.Content.toStdString();
        Pause(300);
        EXPECT_EQ(WithoutSlash(explorer.Form().Frame().PePath->Path()), folder);
    });
    EXPECT_EQ(code, 0);
}

// "~" in the address bar is the home folder, as in a shell; a text that names no place is refused
// with a box naming it, instead of the folder shown being listed again without a word.
TEST_F(ExplorerWindowScenario, TheAddressBarTakesTheHomeSignAndRefusesATextThatNamesNoPlace) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    const QString misc = HomePath(QStringLiteral("Pictures/Misc"));
    MakePhotos(trip, 1);
    MakePhotos(misc, 1);
    Answer(QStringLiteral("holiday pictures\" not found"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // The window starts in Misc, so reaching Trip can only come from the typed text. Starting
        // in Trip would let the check pass with "~" ignored.
        explorer.Open(misc);
        TypeIntoAddressBar(explorer, QStringLiteral("~/Pictures/Trip"));
        EXPECT_TRUE(explorer.WaitUntilListed(trip))
            << "the bar went to " << explorer.CurrentPath().toStdString();
        EXPECT_EQ(WithoutSlash(explorer.CurrentPath()), trip);
        TypeIntoAddressBar(explorer, QStringLiteral("holiday pictures"));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "the text was taken silently";
        Pause(300);
        EXPECT_EQ(WithoutSlash(explorer.CurrentPath()), trip);
        EXPECT_EQ(WithoutSlash(explorer.Form().Frame().PePath->Path()), trip);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerWindowScenario, ThePreviewFollowsTheSelectionIntoAnOpenedFolder) {
    const QString folder = HomePath(QStringLiteral("Pictures"));
    MakePhotos(folder + QStringLiteral("/Holidays/Mountains"), 1);
    MakePhotos(folder + QStringLiteral("/Holidays"), 1, 5);
    MakePhotos(folder, 1, 9);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("Holidays"));
        // The preview must be seen to speak of the folder first. Otherwise the hint expected at
        // the end could simply be the text from before the selection, and the scenario would pass
        // without testing anything.
        ASSERT_TRUE(WaitFor([&] { return PreviewText(explorer.Form()).contains(QStringLiteral("Holidays")); }, 10000))
            << "the preview of the folder says " << PreviewText(explorer.Form()).toStdString();
        explorer.DoubleClickItem(QStringLiteral("Holidays"));
        ASSERT_TRUE(explorer.WaitUntilListed(folder + QStringLiteral("/Holidays")));
        // A preview that is filled late would overwrite the hint after the folder was listed, so
        // the text is read a second later.
        Pause(1000);
        EXPECT_EQ(PreviewText(explorer.Form()), QStringLiteral("Select a file to preview"))
            << "the preview still speaks of the folder left";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerWindowScenario, FoldersWithoutPicturesAndPlainFilesShowTheirNamesAsThumbnails) {
    const QString folder = HomePath(QStringLiteral("Pictures/Mixed"));
    MakePhotos(folder, 1);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Empty")));
    QFile notes(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("a note\n");
    notes.close();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        // The captions checked below are those of thumbnails, so the scenario stops here if the
        // window opens in another view.
        ASSERT_EQ(explorer.Form().ListViewType(), ExplorerViewThumbnails);
        Pause(1500);
        for (const QString& name : {QStringLiteral("Empty"), QStringLiteral("notes.txt")})
            EXPECT_TRUE(CaptionLineIsDrawn(explorer, name)) << name.toStdString() << " has no caption";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerWindowScenario, PastingIntoTheSameFolderMakesANumberedCopyListedByItsName) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 2);
    const QString copy = folder + QStringLiteral("/IMG_0001 (2).jpg");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_C, Qt::ControlModifier);
        explorer.Key(Qt::Key_V, Qt::ControlModifier);
        // The copy is awaited on disk first and in the list second, which tells a paste that
        // failed from a list that did not follow.
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(copy); }, 15000)) << "Ctrl+V made no copy";
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0001 (2).jpg")); }, 10000))
            << explorer.Names().join(u", ").toStdString();
        Pause(1000);
        // The check runs over the whole list after a pause, so a dot-named working file that was
        // listed during the copy and stayed there is caught too.
        for (const QString& name : explorer.Names())
            EXPECT_FALSE(name.startsWith(u'.')) << "the list shows " << name.toStdString();
    });
    EXPECT_EQ(code, 0);
    // The bytes are compared once the program has ended. Seeing the file exist, as the wait above
    // does, does not yet mean that all of it was written.
    EXPECT_EQ(FileBytes(copy), FileBytes(photos[0]));
}

TEST_F(ExplorerWindowScenario, APictureAndAFolderMadeFromOutsideGetTheirPictures) {
    // Outside the collection's folders, so no record of the collection brings a picture either.
    const QString folder = HomePath(QStringLiteral("Elsewhere/Trip"));
    MakePhotos(folder, 1);
    // A collection with no picture asks for its folders after a while.
    MakePhotos(HomePath(QStringLiteral("Pictures")), 1, 9);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_EQ(explorer.Form().ListViewType(), ExplorerViewThumbnails);
        // The photo is made only after the folder was opened, so its picture cannot come from the
        // first listing.
        MakePhoto(folder + QStringLiteral("/IMG_0002.jpg"));
        // A folder comes with its pictures in it, as a copy from elsewhere brings it.
        const QString staging = HomePath(QStringLiteral("Elsewhere/Beach"));
        MakePhotos(staging, 2);
        // The folder is filled under Elsewhere and then renamed into Trip. It so appears in one
        // step with both photos inside, whereas one made in place would first be seen empty.
        ASSERT_TRUE(QDir().rename(staging, folder + QStringLiteral("/Beach")));
        for (const QString& name : {QStringLiteral("IMG_0002.jpg"), QStringLiteral("Beach")}) {
            // A name that is not listed cannot be drawn, so this one ends the scenario. A missing
            // picture is only noted by the EXPECT that follows, which lets Beach be checked even
            // if IMG_0002.jpg fails.
            ASSERT_TRUE(WaitFor([&] { return explorer.Shows(name); }, 10000)) << name.toStdString() << " never showed";
            EXPECT_TRUE(WaitFor([&] { return ShowsAPicture(explorer, name); }, 15000))
                << name.toStdString() << " shows only its icon";
        }
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerWindowScenario, TheFolderTreeFollowsFoldersMadeAndRenamedInTheShownFolder) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(trip + QStringLiteral("/Alps"), 1);
    MakePhotos(trip, 1, 5);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip);
        // The tree must have listed Trip's children before a folder is added. If it listed them
        // later, Peaks would come with that first listing and say nothing about following changes.
        ASSERT_TRUE(WaitFor([&] { return TreeShows(explorer, trip + QStringLiteral("/Alps")); }, 10000))
            << "the tree never listed the shown folder's children";
        ASSERT_TRUE(QDir().mkdir(trip + QStringLiteral("/Peaks")));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Peaks")); }, 10000));
        EXPECT_TRUE(WaitFor([&] { return TreeShows(explorer, trip + QStringLiteral("/Peaks")); }, 10000))
            << "the tree misses the new folder";
        ASSERT_TRUE(QDir().rename(trip + QStringLiteral("/Peaks"), trip + QStringLiteral("/Summit")));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Summit")); }, 10000));
        // Both conditions stand in one wait because the new name may appear before the old one
        // goes. Alps is checked afterwards to show that the rename left its neighbour in the tree.
        EXPECT_TRUE(WaitFor(
            [&] {
                return TreeShows(explorer, trip + QStringLiteral("/Summit")) &&
                       !TreeShows(explorer, trip + QStringLiteral("/Peaks"));
            },
            10000))
            << "the tree keeps the old name";
        EXPECT_TRUE(TreeShows(explorer, trip + QStringLiteral("/Alps")));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerWindowScenario, TheFolderTreeListsFoldersByName) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    // The folders are made out of order and with mixed case on purpose. Sorted by character code
    // they would come as Beach, Mill, Zoo, alps, so the list expected below holds only if case is
    // ignored.
    for (const char* folder : {"Zoo", "alps", "Mill", "Beach"})
        ASSERT_TRUE(QDir().mkpath(trip + u'/' + QLatin1String(folder)));
    MakePhotos(trip, 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip);
        const QStringList sorted{"alps", "Beach", "Mill", "Zoo"};
        EXPECT_TRUE(WaitFor([&] { return TreeChildren(explorer, trip) == sorted; }, 10000))
            << TreeChildren(explorer, trip).join(u", ").toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerWindowScenario, ThePreviewOfTheRootDriveNamesIt) {
    MakePhotos(HomePath(QStringLiteral("Pictures")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // From "/" a single click on the Up button leads to the level above the file system, where
        // the root itself is an item.
        explorer.Open(QStringLiteral("/"));
        QWidget* up = explorer.Button(QStringLiteral("TbUp"));
        ASSERT_NE(up, nullptr);
        Click(up);
        ASSERT_TRUE(WaitFor([&] { return explorer.Form().CurrentPath().PType == EXPLORER_ITEM_MYCOMPUTER; }, 10000))
            << "Go up from / showed " << explorer.CurrentPath().toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        // The root's path "/" has no last part, so the list knows it by an empty name.
        ASSERT_TRUE(explorer.Shows(QString())) << explorer.Names().join(u", ").toStdString();
        explorer.Select(QString());
        EXPECT_TRUE(WaitFor([&] { return PreviewText(explorer.Form()).contains(QStringLiteral("\"/\"")); }, 10000))
            << PreviewText(explorer.Form()).toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// The addresses the program hands the desktop to open, recorded instead of opened.
class ExplorerHelpScenario : public TScenario {
protected:
    void SetUp() override {
        TScenario::SetUp();
        // The lambda holds its own share of the list, so it can record addresses without referring
        // to the fixture. The opener that was set before is kept for TearDown.
        FSaved = SetUrlOpener([opened = Opened](const QUrl& url) {
            opened->append(url);
            return true;
        });
    }
    void TearDown() override { SetUrlOpener(FSaved); }

    std::shared_ptr<QList<QUrl>> Opened = std::make_shared<QList<QUrl>>();

private:
    TUrlOpener FSaved;
};

// The window system hands the keyboard back to the explorer once a window of it closed; the offscreen
// platform leaves that to the one who drives it.
void BackToExplorer(TExplorer& explorer) {
    explorer.Form().activateWindow();
    WaitFor([&] { return explorer.Form().isActiveWindow(); }, 5000);
}

// Opens the entry of the Help button's menu as the user does.
void ChooseFromHelp(TExplorer& explorer, const QString& caption) {
    QWidget* help = explorer.Button(QStringLiteral("TbHelp"));
    ASSERT_TRUE(help);
    // The choice is prepared before the click, because it applies to the next menu that opens. Its
    // Opened, Found and Captions are read afterwards to tell a menu that never came from one that
    // lacks the entry.
    auto choice = ChooseFromNextMenu(caption);
    // The click lands four pixels from the right edge at half height, not in the middle: on a
    // button 60 wide and 24 high that is (56, 12).
    Click(help, QPoint(help->width() - 4, help->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "the Help menu did not open";
    ASSERT_TRUE(choice->Found) << choice->Captions.join(u',').toStdString();
}

// The manual's reader of the user's desktop: it adds each file it was given to its notes, a line each.
struct TManualReader {
    // Marker has its value before the constructor body runs, which writes the path into the
    // script.
    QString Marker = HomePath(QStringLiteral("read.txt"));
    explicit TManualReader(bool terminal = false) {
        // arg() fills in %1 and leaves printf's %s alone, since only a percent sign with a number
        // is a place for it. The script appends, so opening the manual twice leaves two lines
        // instead of hiding the first.
        const QString reader = WriteScript(QStringLiteral("reader"),
                                           QStringLiteral("printf '%s\\n' \"$@\" >> '%1'").arg(Marker));
        // The reader is registered for both types, so it is found whether the desktop takes
        // README.md for Markdown or for plain text.
        SetDefaultOpener(QStringLiteral("reader"), reader,
                         {QStringLiteral("text/markdown"), QStringLiteral("text/plain")}, terminal);
    }
    // The closing newline is trimmed, so one opened file gives exactly its path, which callers use
    // as a file name. With nothing read yet the result is empty, and that is what the waits poll
    // for.
    QString Read() const { return QString::fromUtf8(FileBytes(Marker)).trimmed(); }
};

// The manual the reader was given is the one the program ships, its pages beside it.
void ExpectTheShippedManual(const QString& manual) {
    EXPECT_TRUE(manual.endsWith(QStringLiteral("/README.md"))) << manual.toStdString();
    QFile text(manual);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << manual.toStdString();
    EXPECT_TRUE(text.readAll().startsWith("# Lumoria")) << "another file than the manual";
    // Its pages lie beside it as its links name them.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(manual).dir().filePath(QStringLiteral("docs/viewer.md"))));
}

// Without a web site Help opens the manual the program ships with the desktop's reader, and "Check
// for updates" names what is missing instead of blaming the connection.
TEST_F(ExplorerHelpScenario, HelpWithoutAWebSiteOpensTheShippedManual) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const TManualReader reader;
    Answer(QStringLiteral("No update site is configured"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ChooseFromHelp(explorer, QStringLiteral("Help"));
        ASSERT_TRUE(WaitFor([&] { return !reader.Read().isEmpty(); }, 10000)) << "Help opened nothing";
        ExpectTheShippedManual(reader.Read());
        EXPECT_TRUE(Asked().empty()) << "Help still says there is no web site";

        BackToExplorer(explorer);
        ChooseFromHelp(explorer, QStringLiteral("Check for updates"));
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000)) << "Check for updates said nothing";
        for (const TQuestion& question : Asked())
            EXPECT_FALSE(question.Request.Content.contains(QStringLiteral("internet"), Qt::CaseInsensitive))
                << question.Request.Content.toStdString();
    });
    EXPECT_EQ(code, 0);
    // Read() has lost its last newline, so one opening counts 0 and two openings, "path", newline,
    // "path", count 1.
    EXPECT_EQ(reader.Read().count(u'\n'), 0) << "the manual was opened more than once";
}

// F1, wherever the keyboard is in the window, opens the help as the Help menu does.
TEST_F(ExplorerHelpScenario, F1OpensTheShippedManual) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 1);
    const TManualReader reader;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Key(Qt::Key_F1);
        ASSERT_TRUE(WaitFor([&] { return !reader.Read().isEmpty(); }, 10000))
            << "F1 in the list opened nothing";
        ExpectTheShippedManual(reader.Read());
        // The notes of the first F1 are removed, or the second wait would be met at once by the
        // old line.
        QFile::remove(reader.Marker);
        // The window is made active again first, because Qt gives a widget the focus only in the
        // active window.
        BackToExplorer(explorer);
        explorer.Form().Frame().WedSearch->setFocus();
        Key(explorer.Form().Frame().WedSearch, Qt::Key_F1);
        EXPECT_TRUE(WaitFor([&] { return !reader.Read().isEmpty(); }, 10000))
            << "F1 in the search box opened nothing";
        EXPECT_TRUE(Asked().empty());
    });
    EXPECT_EQ(code, 0);
}

// A manual only a terminal reader opens, with no terminal on the machine: the user is told, instead of
// the reader running unseen.
TEST_F(ExplorerHelpScenario, HelpSaysSoWhenTheDesktopCannotOpenTheManual) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const TManualReader reader(true);
    // The old PATH is put back right after RunProgram. A failed ASSERT inside the lambda does not
    // skip that, so the narrowed path does not reach the scenarios that follow.
    const QByteArray path = qgetenv("PATH");
    // The home's bin folder alone: the machine's own terminal emulator stays out.
    qputenv("PATH", HomePath(QStringLiteral("bin")).toUtf8());
    Answer(QStringLiteral("could not open"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ChooseFromHelp(explorer, QStringLiteral("Help"));
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000)) << "nothing told the user";
        EXPECT_TRUE(Asked().front().Request.Content.contains(QStringLiteral("README.md")))
            << Asked().front().Request.Content.toStdString();
    });
    qputenv("PATH", path);
    EXPECT_EQ(code, 0);
    // The box alone is not enough: empty notes show that the reader was not also started behind
    // it.
    EXPECT_TRUE(reader.Read().isEmpty()) << "the reader ran without a terminal, unseen";
}

// "Email author" in a copy that carries no real support address says so, instead of handing the
// desktop a mail to nobody that it drops out of sight.
TEST_F(ExplorerHelpScenario, EmailAuthorWithoutASupportAddressSaysSo) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(QStringLiteral("no support address"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ChooseFromHelp(explorer, QStringLiteral("Email author"));
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000)) << "Email author said nothing";
    });
    EXPECT_EQ(code, 0);
    // The text after << is evaluated only when the check fails, that is when the list has an
    // element, so first() is not called on an empty list.
    EXPECT_TRUE(Opened->isEmpty()) << Opened->first().toString().toStdString();
}

} // namespace
