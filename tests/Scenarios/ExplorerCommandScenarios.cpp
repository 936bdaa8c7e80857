// The explorer's keys and tool-bar buttons on the selected pictures: copy, cut and paste, delete,
// encrypt and decrypt, the shelf and the resize window.
#include "CollectionSupport.h"
#include "CryptScenarioSupport.h"

#include "ExplorerUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

using namespace Scenario;

namespace {

// Drives the running explorer with keys, tool-bar buttons and item menus, then checks the effect
// on the disk, the collection's records, the settings or the windows. A test lays out its pictures
// first and hands RunProgram a lambda that plays the user; what must outlive the program is kept
// in variables outside the lambda. Answers to questions and handlers for password windows are set
// up before the action that brings them on. Tests that look at records wait for the collection to
// settle first, and the queries here leave out rows marked deleted.
class ExplorerCommandScenario : public TScenario {};

// Compared with Attr as a whole value, not tested as a bit: a row with any other value counts as
// live.
constexpr qlonglong AttrDeleted = 4;
// The records of the file that the collection still counts (not marked deleted).
int LiveRecordsOf(const TCollectionFile& collection, const QString& fileName) {
    // A count gives 0 for an unknown file and 2 for a file recorded twice, so comparing with 1
    // catches both a missing and a doubled record. The name is matched as a full path, the form
    // MakePhotos returns.
    return collection
        .Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE FFileName = ? AND Attr <> ?"),
               {fileName, AttrDeleted})
        .toInt();
}

// Tells which row belongs to the file, so a test can see whether the same row survived a move. It
// can't reveal a second row for the same file; pair it with LiveRecordsOf for that.
QVariant RecordID(const TCollectionFile& collection, const QString& fileName) {
    return collection.Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ? AND Attr <> ?"),
                            {fileName, AttrDeleted});
}

TEST_F(ExplorerCommandScenario, CtrlCThenCtrlVCopiesAPictureIntoAnotherFolderAndRecordsItOnce) {
    // Numbering starts at 1 unless a third argument is given, so the front picture is
    // IMG_0001.jpg.
    const QString source = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2).front();
    // Starts at number 10, so the album holds IMG_0010.jpg and the pasted IMG_0001.jpg meets no
    // file of the same name.
    MakePhotos(HomePath(QStringLiteral("Pictures/Album")), 1, 10);
    const QString copy = HomePath(QStringLiteral("Pictures/Album/IMG_0001.jpg"));
    // A failed ASSERT inside the lambda returns from the lambda only; the checks after RunProgram
    // still run and may report follow-on failures.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // Waiting here keeps the initial scan apart from the paste, so the copy's record can't
        // come from that first pass.
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_C, Qt::ControlModifier);
        explorer.Open(HomePath(QStringLiteral("Pictures/Album")));
        explorer.Key(Qt::Key_V, Qt::ControlModifier);
        // The file can exist before all its bytes are written, so its content is compared only
        // after the program has ended.
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(copy); })) << "Ctrl+V copied nothing";
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(copy), FileBytes(source));
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(LiveRecordsOf(collection, copy), 1);
    EXPECT_EQ(LiveRecordsOf(collection, source), 1);
}

// Compares the record's ID before and after the move: the same ID under the new path means the row
// was carried over, not deleted and made again.
TEST_F(ExplorerCommandScenario, CtrlXThenCtrlVMovesAPictureAndItsRecordFollows) {
    const QString source = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2).front();
    // Read now, because the source no longer exists when the moved file is compared.
    const QByteArray bytes = FileBytes(source);
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/Album"))));
    const QString moved = HomePath(QStringLiteral("Pictures/Album/IMG_0001.jpg"));
    // Filled inside the lambda and compared after the program has ended, so it has to live out
    // here.
    QVariant id;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        // Must come after the collection has settled and before Ctrl+X: earlier there may be no
        // row yet, later the path may already have changed.
        id = RecordID(CurrentCollection(), source);
        ASSERT_TRUE(id.isValid()) << "the picture was never recorded";
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_X, Qt::ControlModifier);
        explorer.Open(HomePath(QStringLiteral("Pictures/Album")));
        explorer.Key(Qt::Key_V, Qt::ControlModifier);
        // Both conditions are needed: a plain copy would satisfy the first one, and a cut that
        // lost the picture the second.
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(moved) && !QFile::exists(source); }))
            << "Ctrl+X and Ctrl+V moved nothing";
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(moved), bytes);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(LiveRecordsOf(collection, moved), 1);
    EXPECT_EQ(RecordID(collection, moved), id) << "the moved picture got a new record";
    EXPECT_EQ(LiveRecordsOf(collection, source), 0);
}

TEST_F(ExplorerCommandScenario, TheDeleteButtonMovesTheSelectedPictureToTheTrash) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString doomed = trip[0];
    const QByteArray bytes = FileBytes(doomed);
    // The count is part of the question, so this reply is meant for a deletion of exactly one
    // picture.
    Answer(QStringLiteral("Move 1 item(s) to the trash?"), ID_YES);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        QWidget* button = explorer.Button(QStringLiteral("TbDelete"));
        ASSERT_NE(button, nullptr);
        // Selecting and then clearing makes the button go through a real change of selection,
        // instead of only showing the state it started in.
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        explorer.SelectNothing();
        EXPECT_TRUE(WaitFor([&] { return !button->isEnabled(); }, 5000)) << "Delete is offered for nothing";
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 5000))
            << "the Delete button stays disabled with a picture selected";
        Click(button);
        ASSERT_TRUE(WaitFor([&] { return !QFile::exists(doomed); })) << "the Delete button deleted nothing";
        // The list follows the disk with a delay, so the item's disappearance is waited for
        // separately from the file's.
        EXPECT_TRUE(WaitFor([&] { return !explorer.Shows(QStringLiteral("IMG_0001.jpg")); }));
        EXPECT_TRUE(explorer.Shows(QStringLiteral("IMG_0002.jpg")));
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(trip[1]));
    // The desktop's trash standard keeps the trashed files in Trash/files below the user's data
    // folder.
    const QDir trash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/Trash/files"));
    // The wildcard also finds a name with something added before the extension, as a trash may do
    // to keep names apart. Exactly one match is required.
    const QStringList trashed = trash.entryList({QStringLiteral("IMG_0001*.jpg")}, QDir::Files);
    ASSERT_EQ(trashed.size(), 1) << trash.path().toStdString();
    EXPECT_EQ(FileBytes(trash.filePath(trashed.front())), bytes);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(LiveRecordsOf(collection, doomed), 0);
    EXPECT_EQ(LiveRecordsOf(collection, trip[1]), 1);
}

// Runs one picture through encryption and back within a single program run, with a second picture
// beside it that must stay untouched.
TEST_F(ExplorerCommandScenario, CtrlShiftEEncryptsTheSelectedPictureAndCtrlShiftDDecryptsIt) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString picture = trip[0];
    const QByteArray plain = FileBytes(picture);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        // Set up before the key press so the handler is already waiting when the window opens. The
        // flag it returns is what the next wait reads.
        const auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), TypeNewPassword);
        explorer.Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        // Kept apart from the wait for the file, so a failure tells whether the password window or
        // the encryption itself went missing.
        ASSERT_TRUE(WaitFor([&] { return *asked; }, 10000)) << "Ctrl+Shift+E asked for no password";
        ASSERT_TRUE(WaitFor([&] { return LooksEncrypted(picture); })) << "the picture was not encrypted";
        EXPECT_FALSE(LooksEncrypted(trip[1])) << "a picture that was not selected was encrypted";

        BackToExplorer(explorer);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        // The password may still be known from the encryption; otherwise the program asks for it.
        WhenWindowOpens(QStringLiteral("TPassWordForm"), TypePassword);
        explorer.Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        // Compares all bytes with the original, so a half-written file keeps the wait going and a
        // wrongly decrypted one fails it.
        ASSERT_TRUE(WaitFor([&] { return FileBytes(picture) == plain; })) << "Ctrl+Shift+D did not decrypt";
        // Each file once in the list, and no item for the names the program wrote on the way.
        BackToExplorer(explorer);
        // Gives late notices of file changes time to reach the list. Without the pause the
        // comparison could pass just before a stray item appears.
        Pause(3000);
        const QStringList onDisk = QDir(HomePath(QStringLiteral("Pictures/Trip"))).entryList(QDir::Files);
        EXPECT_TRUE(WaitFor(
            [&] {
                // Sorted because only the set of names matters here, while entryList returns its
                // names in order. A name listed twice still makes the two lists differ.
                QStringList listed = explorer.Names();
                listed.sort();
                return listed == onDisk;
            },
            10000))
            << explorer.Names().join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(picture), plain);
    // A JPEG file begins with the bytes FF D8, so the picture that was not selected is still a
    // plain one.
    EXPECT_EQ(FileBytes(trip[1]).left(2), QByteArrayLiteral("\xFF\xD8"));
}

// One button serves both directions: its caption has to follow the state of the selected file, so
// the test checks the caption before each click.
TEST_F(ExplorerCommandScenario, TheBottomEncryptButtonEncryptsTheSelectionAndThenDecryptsIt) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString picture = trip[1];
    const QByteArray plain = FileBytes(picture);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // The cast gives access to text(). It yields null both for a missing button and for a
        // widget of another kind, and the next line catches either.
        auto* button = qobject_cast<QAbstractButton*>(explorer.Button(QStringLiteral("TbbEncrypt")));
        ASSERT_NE(button, nullptr);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.SelectNothing();
        EXPECT_TRUE(WaitFor([&] { return !button->isEnabled(); }, 5000)) << "Encrypt is offered for nothing";
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 5000))
            << "the Encrypt button stays disabled with a picture selected";
        EXPECT_EQ(button->text(), QStringLiteral("Encrypt"));
        const auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), TypeNewPassword);
        Click(button);
        ASSERT_TRUE(WaitFor([&] { return *asked; }, 10000)) << "the Encrypt button asked for no password";
        ASSERT_TRUE(WaitFor([&] { return LooksEncrypted(picture); })) << "the picture was not encrypted";
        EXPECT_FALSE(LooksEncrypted(trip[0]));

        BackToExplorer(explorer);
        // Clearing first makes the following Select a change of selection even if the picture was
        // still selected.
        explorer.SelectNothing();
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        // Waits for the caption as well as the enabled state: a click while it still said
        // "Encrypt" would not test decryption.
        ASSERT_TRUE(WaitFor(
            [&] { return button->isEnabled() && button->text() == QStringLiteral("Decrypt"); }, 10000))
            << "the button shows \"" << button->text().toStdString() << "\" for the encrypted picture";
        // The returned flag is dropped, since the password window need not appear for the test to
        // pass.
        WhenWindowOpens(QStringLiteral("TPassWordForm"), TypePassword);
        Click(button);
        ASSERT_TRUE(WaitFor([&] { return FileBytes(picture) == plain; }))
            << "the Decrypt button did not decrypt";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(picture), plain);
}

// The item menu offers the wallpaper only where the desktop lets the program set one (GNOME and its
// kin); elsewhere the entry would do nothing.
TEST_F(ExplorerCommandScenario, TheWallpaperEntryIsLeftOutWhereTheDesktopCannotSetOne) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // Kept for the end of the test, because the variable belongs to the whole process and would
    // otherwise leak into later tests.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "openbox");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        const QStringList captions = explorer.LookAtItemMenu(QStringLiteral("IMG_0001.jpg"))->Captions;
        // Finding an entry known to be there proves the menu was read; with an empty list the next
        // check would pass for no reason.
        ASSERT_TRUE(captions.contains(QStringLiteral("Properties"))) << captions.join(u',').toStdString();
        EXPECT_FALSE(captions.contains(QStringLiteral("Set as desktop wallpaper")))
            << captions.join(u',').toStdString();
    });
    // A null array means the variable was not set, which differs from set but empty, so the two
    // cases are put back differently. A failed ASSERT in the lambda does not skip this.
    if (desktop.isNull())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    EXPECT_EQ(code, 0);
}

// Checks the shelf twice: while running, through the "Unshelve" entry of the item menu, and after
// the end, in the saved settings.
TEST_F(ExplorerCommandScenario, CtrlQPutsTheSelectedPictureOnTheShelf) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        explorer.Key(Qt::Key_Q, Qt::ControlModifier);
        const QStringList captions = explorer.LookAtItemMenu(QStringLiteral("IMG_0002.jpg"))->Captions;
        EXPECT_TRUE(captions.contains(QStringLiteral("Unshelve"))) << captions.join(u',').toStdString();
        BackToExplorer(explorer);
        // The counter-check: a menu that offered "Unshelve" for every picture would pass the check
        // above.
        EXPECT_FALSE(explorer.LookAtItemMenu(QStringLiteral("IMG_0001.jpg"))
                         ->Captions.contains(QStringLiteral("Unshelve")));
    });
    EXPECT_EQ(code, 0);
    // The shelf is kept in the settings when the program ends.
    const QString settings =
        QString::fromUtf8(FileBytes(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                    QStringLiteral("/Lumoria/user.reg")));
    // Collects every line that starts with the quoted name, so a missing entry and a doubled one
    // both fail the size check.
    QStringList shelf;
    for (const QString& line : settings.split(u'\n'))
        if (line.startsWith(QStringLiteral("\"Shelf\"")))
            shelf << line;
    ASSERT_EQ(shelf.size(), 1) << settings.toStdString();
    EXPECT_TRUE(shelf.front().contains(QStringLiteral("Pictures/Trip/IMG_0002.jpg")))
        << shelf.front().toStdString();
    EXPECT_FALSE(shelf.front().contains(QStringLiteral("IMG_0001.jpg"))) << shelf.front().toStdString();
}

TEST_F(ExplorerCommandScenario, CtrlROpensTheResizeWindowForTheSelectedPictures) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        // Makes sure no such window is open beforehand, so the one found below was opened by the
        // key.
        EXPECT_EQ(WaitForWindow(QStringLiteral("TFormSizeResizer"), 500), nullptr);
        explorer.Key(Qt::Key_R, Qt::ControlModifier);
        EXPECT_NE(WaitForWindow(QStringLiteral("TFormSizeResizer"), 10000), nullptr)
            << "Ctrl+R opened no resize window";
    });
    EXPECT_EQ(code, 0);
}

// Counts the whole collection, not one path, so it also notices rows left under an unexpected
// name. The expected number holds because the test made all the pictures itself.
int LiveRecords(const TCollectionFile& collection) {
    return collection.Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE Attr <> ?"), {AttrDeleted})
        .toInt();
}

// Follows the count from 6 to 4, one picture lost to Del and one to Shift+Del, through a refresh
// and into a second window.
TEST_F(ExplorerCommandScenario, DeletedPicturesLeaveTheCollectionAndEveryWindowCountsWhatIsLeft) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 6);
    // Two replies, because Del asks about the trash and Shift+Del about deleting for good.
    Answer(QStringLiteral("Move 1 item(s) to the trash?"), ID_YES);
    Answer(QStringLiteral("Delete 1 item(s) for good?"), ID_YES);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // Fixes the starting count; without it a panel stuck at 4 would pass the later checks.
        ASSERT_TRUE(WaitFor([&] { return ShownCollectionCount(explorer.Form()) == 6; }, 10000))
            << "the panel counts " << ShownCollectionCount(explorer.Form());
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return !QFile::exists(trip[0]); })) << "Del deleted nothing";
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        explorer.Key(Qt::Key_Delete, Qt::ShiftModifier);
        ASSERT_TRUE(WaitFor([&] { return !QFile::exists(trip[1]); })) << "Shift+Del deleted nothing";
        ASSERT_TRUE(WaitForCollectionToSettle());
        // The counts below are read once, not waited for, so the panel gets time to catch up and a
        // count that drifts past 4 is caught.
        Pause(1500);
        EXPECT_EQ(LiveRecords(CurrentCollection()), 4);
        EXPECT_EQ(ShownCollectionCount(explorer.Form()), 4);
        explorer.Key(Qt::Key_F5);
        ASSERT_TRUE(explorer.WaitUntilListed());
        Pause(1000);
        EXPECT_EQ(ShownCollectionCount(explorer.Form()), 4) << "after F5";
        // The parent folder has to be shown, as the item menu is opened on Trip itself.
        explorer.Open(HomePath(QStringLiteral("Pictures")));
        explorer.ChooseFromItemMenu(QStringLiteral("Trip"), QStringLiteral("New Window"));
        ASSERT_TRUE(WaitFor([&] { return ExplorerWindows().size() == 2; }, 10000)) << "no second window";
        TExplorerForm* second = nullptr;
        // With exactly two windows open, the one that is not the first must be the new one.
        for (TExplorerForm* window : ExplorerWindows())
            if (window != &explorer.Form())
                second = window;
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(WaitFor([&] { return ShownCollectionCount(*second) == 4; }, 10000))
            << "the second window counts " << ShownCollectionCount(*second);
        // Read again because opening the second window must not change what the first one counts.
        EXPECT_EQ(ShownCollectionCount(explorer.Form()), 4);
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(LiveRecordsOf(collection, trip[0]), 0);
    EXPECT_EQ(LiveRecordsOf(collection, trip[1]), 0);
    EXPECT_EQ(LiveRecords(collection), 4);
}

} // namespace
