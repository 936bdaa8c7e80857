// The collection's backup copies: made again when the Options say one is due, kept beside the earlier
// ones, listed in the collection's editor, and one of them put back in the collection's place.
#include "CollectionRecordsSupport.h"
#include "PropertiesScenarioSupport.h"

#include "../Images/RealPhotoSupport.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDatabaseInfoControl.h"
#include "uDateTime.h"
#include "uExplorerCollections.h"
#include "uFormLinkItemSelector.h"
#include "uSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

using namespace Scenario;

namespace {

class CollectionBackupScenario : public TScenario {
protected:
    void RestoreACopy(TExplorer& explorer, int copies, int row, QStringList* before = nullptr,
                      QStringList* after = nullptr);
};

QString DocumentsCollection() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Photos - %1.lumoria").arg(LoginName()));
}

QString BackUpFolder() {
    return HomePath(QStringLiteral(".local/share/Lumoria/DBBackUp"));
}

// The newest copy, under the collection file's own name.
QString NewestCopy() {
    return BackUpFolder() + u'/' + QFileInfo(DocumentsCollection()).fileName();
}

// The copies kept from before, under the collection's name and the date each was made.
QStringList EarlierCopies() {
    const QStringList names = QDir(BackUpFolder())
                                  .entryList({QFileInfo(DocumentsCollection()).completeBaseName() +
                                              QStringLiteral(" (*-*-* *-*-*).lumoria")},
                                             QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& name : names)
        paths << BackUpFolder() + u'/' + name;
    return paths;
}

TDateTime StoredBackUpTime() {
    AppSettings().ClearCache();
    return AppSettings().ReadDateTime(QStringLiteral("Options"), QStringLiteral("BackUpDateTime"), 0);
}

void StoreBackUpTime(TDateTime when) {
    AppSettings().ClearCache();
    AppSettings().WriteDateTime(QStringLiteral("Options"), QStringLiteral("BackUpDateTime"), when);
}

// A start of the program as a process of its own, ended once the collection holds `records` records
// and, when `backUp`, the backup copy is there.
void StartEarlier(const QStringList& arguments, int records, bool backUp) {
    TProgramProcess earlier(arguments);
    ASSERT_TRUE(earlier.Started()) << std::strerror(earlier.Error());
    ASSERT_TRUE(WaitOutside([&] { return RecordCountOutside(DocumentsCollection()) == records; }, 120000))
        << "the earlier start did not record the pictures";
    if (backUp)
        ASSERT_TRUE(WaitOutside([&] { return RecordCountOutside(NewestCopy()) >= 0; }, 60000))
            << "the earlier start made no backup copy";
}

// A week and a day after the last backup (the Options back up every 7 days) the user starts the
// program: it backs up the collection as it is now, and the copy made before stays beside it.
TEST_F(CollectionBackupScenario, AStartWhenABackupIsDueMakesANewCopyAndKeepsTheEarlierOne) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    StartEarlier({QStringLiteral("/BACKUP")}, trip.size(), true);
    if (HasFatalFailure())
        return;
    const QStringList more = MakePhotos(HomePath(QStringLiteral("Pictures/More")), 1);
    // The backup is not due yet: this start only records the new picture.
    StartEarlier({}, trip.size() + more.size(), false);
    if (HasFatalFailure())
        return;
    const int earlierRecords = RecordCountOutside(NewestCopy());
    ASSERT_GE(earlierRecords, 0);
    ASSERT_LT(earlierRecords, trip.size() + more.size());
    ASSERT_TRUE(EarlierCopies().isEmpty());
    const TDateTime due = Now() - 8;
    StoreBackUpTime(due);

    const int code = RunProgram([&] {
        WaitForExplorer();
        EXPECT_TRUE(
            WaitFor([&] { return RecordCountOutside(NewestCopy()) == trip.size() + more.size(); }, 90000))
            << "no copy of the collection as it is was made";
    });
    EXPECT_EQ(code, 0);
    const QStringList earlier = EarlierCopies();
    ASSERT_EQ(earlier.size(), 1) << "the copy made before was not kept";
    EXPECT_EQ(RecordCountOutside(earlier[0]), earlierRecords);
    EXPECT_EQ(IntegrityOf(TCollectionFile(NewestCopy())), QStringLiteral("ok"));
    EXPECT_GT(StoredBackUpTime(), due + 7) << "the time of the backup was not stored";
}

} // namespace

namespace {

const QString RatingOf = QStringLiteral("SELECT Rating FROM ImageTable WHERE FFileName = ?");

int Rating(const TCollectionFile& collection, const QString& photo) {
    return collection.Value(RatingOf, {photo}).toInt();
}

// Rates the picture through its item menu and waits until the collection holds the rating.
void Rate(TExplorer& explorer, const QString& photo, int stars) {
    const auto choice = ChooseForPictureThrough(explorer, QFileInfo(photo).fileName(),
                                                QStringLiteral("Collection Item/Rating/%1").arg(stars));
    ASSERT_TRUE(choice->Opened && choice->Found && choice->Enabled)
        << choice->Captions.join(u',').toStdString();
    ASSERT_TRUE(WaitFor([&] { return Rating(CurrentCollection(), photo) == stars; }))
        << "the collection does not hold the rating";
}

// What the window shows by caption: its button, its link (by the caption's start).
QPushButton* ButtonCaptioned(QWidget* window, const QString& caption) {
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && button->text().remove(u'&') == caption)
            return button;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

Zarvik::TWebLink* LinkCaptioned(QWidget* window, const QString& caption) {
    for (auto* link : window->findChildren<Zarvik::TWebLink*>())
        if (link->isVisible() && link->Text().startsWith(caption))
            return link;
    return nullptr;
}

// The window of the backup copies: its list and its rows, date and size.
QTreeWidget* ListOf(QWidget* window) {
    auto* list = window->findChild<QTreeWidget*>();
    EXPECT_NE(list, nullptr) << "the backups window shows no list";
    return list;
}

QStringList Rows(QWidget* window) {
    QStringList rows;
    if (QTreeWidget* list = ListOf(window))
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->flags() & Qt::ItemIsSelectable)
                rows << list->topLevelItem(i)->text(0) + u' ' + list->topLevelItem(i)->text(1);
    return rows;
}

// The collection arrow's "Edit", the row of the collection, its link of that caption: `act` clicks it
// and works with what it opens; then the list of collections is closed.
void ThroughTheCollectionsLink(TExplorer& explorer, const QString& caption,
                               const std::function<void(Zarvik::TWebLink* link)>& act) {
    const QString title = QStringLiteral("Photos - %1").arg(LoginName());
    bool acted = false;
    const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
        Zarvik::TWebLink* row = nullptr;
        for (auto* link : dialog->findChildren<Zarvik::TWebLink*>(QStringLiteral("RowLink")))
            if (link->Text() == title)
                row = link;
        EXPECT_NE(row, nullptr) << "the list has no row for the collection";
        Zarvik::TWebLink* wanted = nullptr;
        if (row) {
            Click(row);
            EXPECT_TRUE(WaitFor([&] { return (wanted = LinkCaptioned(dialog, caption)); }, 10000))
                << "the collection's editor shows no link " << caption.toStdString();
        }
        if (wanted)
            act(wanted);
        acted = true;
        Click(Child(dialog, TFormLinkItemSelector::CloseName));
    });
    const auto edit = ChooseFromNextMenu(QStringLiteral("Edit"));
    ASSERT_TRUE(
        WaitFor([&] { return explorer.Form().CollectionSwitcher().CollectionPanel() != nullptr; }, 10000));
    Click(Child(explorer.Form().CollectionSwitcher().CollectionPanel(), TDatabaseInfoControl::ArrowName));
    ASSERT_TRUE(WaitFor([&] { return *listed && acted; }, 60000)) << "the list of collections did not open";
    ASSERT_FALSE(testing::Test::HasFailure());
    Pause(500);
}

// The collection's "Backups" link: `act` works in the window of the backup copies, which is closed
// afterwards.
void InTheBackupsWindow(TExplorer& explorer, const std::function<void(QWidget* window)>& act) {
    ThroughTheCollectionsLink(explorer, QStringLiteral("Backups"), [&](Zarvik::TWebLink* link) {
        bool acted = false;
        const auto shown = WhenWindowOpens(QStringLiteral("Backups of the collection"), [&](QWidget* window) {
            act(window);
            acted = true;
            if (QPushButton* close = ButtonCaptioned(window, QStringLiteral("Close")))
                Click(close);
        });
        Click(link);
        EXPECT_TRUE(WaitFor([&] { return *shown && acted; }, 60000)) << "the backups window did not open";
    });
}

void BackUpNow(QWidget* window, int copiesAfter) {
    QPushButton* button = ButtonCaptioned(window, QStringLiteral("Back up now"));
    ASSERT_NE(button, nullptr);
    Click(button);
    EXPECT_TRUE(WaitFor([&] { return Rows(window).size() == copiesAfter; }, 30000))
        << Rows(window).join(u',').toStdString();
}

// Once the first synchronisation is done, the user opens the trip and makes the first copy.
void BackUpTheTrip(TExplorer& explorer) {
    ASSERT_TRUE(WaitForCollectionToSettle());
    explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
    InTheBackupsWindow(explorer, [&](QWidget* window) { BackUpNow(window, 1); });
}

// The user restores the copy in `row` of the Backups window, which lists `copies` copies, and is told it
// was restored; the rows shown before and after, when asked for.
void CollectionBackupScenario::RestoreACopy(TExplorer& explorer, int copies, int row, QStringList* before,
                                            QStringList* after) {
    const size_t asked = Asked().size();
    InTheBackupsWindow(explorer, [&](QWidget* window) {
        if (before)
            *before = Rows(window);
        QTreeWidget* list = ListOf(window);
        QPushButton* restore = ButtonCaptioned(window, QStringLiteral("Restore"));
        ASSERT_TRUE(list && restore);
        ASSERT_EQ(list->topLevelItemCount(), copies);
        Click(list->viewport(), list->visualItemRect(list->topLevelItem(row)).center());
        ASSERT_TRUE(WaitFor([&] { return restore->isEnabled(); }, 5000));
        Click(restore);
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == asked + 2; }, 60000)) << "the restore did not end";
        if (after)
            *after = Rows(window);
    });
}

// The user makes a copy, rates a picture, makes a second copy, rates it again, and then restores the
// first copy from the list: the collection holds the first copy's records again, the program goes on
// in it, and the collection as it was before the restore is kept as the newest copy.
TEST_F(CollectionBackupScenario, TheListShowsTheCopiesAndRestoringTheOlderBringsBackItsRecords) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    // The ratings stay in the collection only, so a picture's file never brings one back.
    AppSettings().Exif().SetSaveInfoToExif(false);
    // Backed up a moment ago: no silent backup comes between the user's steps.
    StoreBackUpTime(Now());
    Answer(QStringLiteral("Restore the backup copy of"), ID_YES);
    Answer(QStringLiteral("The collection was restored from the backup copy of"), ID_OK);
    QStringList shownBeforeRestore;
    QStringList shownAfterRestore;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        InTheBackupsWindow(explorer, [&](QWidget* window) {
            QPushButton* restore = ButtonCaptioned(window, QStringLiteral("Restore"));
            EXPECT_TRUE(restore && !restore->isEnabled()) << "nothing to restore yet";
            BackUpNow(window, 1);
        });
        if (HasFatalFailure())
            return;
        Rate(explorer, trip[0], 3);
        InTheBackupsWindow(explorer, [&](QWidget* window) { BackUpNow(window, 2); });
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Rating(TCollectionFile(NewestCopy()), trip[0]), 3);
        Rate(explorer, trip[0], 5);

        // Newest first: the older copy is the last row.
        RestoreACopy(explorer, 2, 1, &shownBeforeRestore, &shownAfterRestore);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(WaitFor([&] { return Rating(CurrentCollection(), trip[0]) == 0; }))
            << "the older copy's records are not back";
        // The program works in the restored file, not in the one it replaced.
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        Rate(explorer, trip[1], 4);
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shownBeforeRestore.size(), 2) << shownBeforeRestore.join(u',').toStdString();
    EXPECT_EQ(shownAfterRestore.size(), 3) << shownAfterRestore.join(u',').toStdString();
    ASSERT_GE(Asked().size(), 2u);
    EXPECT_TRUE(Asked()[1].Request.Content.contains(QStringLiteral("restored")))
        << Asked()[1].Request.Content.toStdString();

    const TCollectionFile collection(DocumentsCollection());
    EXPECT_EQ(IntegrityOf(collection), QStringLiteral("ok"));
    EXPECT_EQ(Rating(collection, trip[0]), 0);
    EXPECT_EQ(Rating(collection, trip[1]), 4);
    for (const QString& photo : trip)
        EXPECT_EQ(collection.RecordsOf(photo), 1) << photo.toStdString();
    // The state before the restore is the newest copy; the two made before it are still there.
    EXPECT_EQ(Rating(TCollectionFile(NewestCopy()), trip[0]), 5);
    const QStringList earlier = EarlierCopies();
    ASSERT_EQ(earlier.size(), 2);
    QList<int> earlierRatings;
    for (const QString& copy : earlier)
        earlierRatings << Rating(TCollectionFile(copy), trip[0]);
    std::sort(earlierRatings.begin(), earlierRatings.end());
    EXPECT_EQ(earlierRatings, (QList<int>{0, 3}));
}

// A restored copy is older than the pictures: what changed on the disk since it was made is read
// again, as at a start, instead of the copy's records standing for files that moved on.
TEST_F(CollectionBackupScenario, ARestoredCopyFollowsThePicturesChangedAndDeletedSinceItWasMade) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    StoreBackUpTime(Now());
    Answer(QStringLiteral("Restore the backup copy of"), ID_YES);
    Answer(QStringLiteral("The collection was restored from the backup copy of"), ID_OK);
    const QString attrOf = QStringLiteral("SELECT Attr FROM ImageTable WHERE FFileName = ?");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        BackUpTheTrip(explorer);
        if (HasFatalFailure())
            return;
        // "Save info to EXIF" puts the rating into the file too.
        Rate(explorer, trip[0], 4);
        ASSERT_TRUE(WaitFor([&] { return RealPhoto::ReadBack(trip[0]).Tag("Exif.Image.Rating") == u"4"; }))
            << "the rating did not reach the file";
        ASSERT_TRUE(QFile::remove(trip[2]));
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().Value(attrOf, {trip[2]}).toInt() == 4; }))
            << "the deletion was not recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());

        RestoreACopy(explorer, 1, 0);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(WaitFor([&] { return Rating(CurrentCollection(), trip[0]) == 4; }, 60000))
            << "the restored record keeps the copy's rating " << Rating(CurrentCollection(), trip[0])
            << " while the file holds 4";
        EXPECT_TRUE(WaitFor([&] { return CurrentCollection().Value(attrOf, {trip[2]}).toInt() == 4; }, 60000))
            << "the picture deleted since the copy is a live record again: Attr "
            << CurrentCollection().Value(attrOf, {trip[2]}).toInt();
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection(DocumentsCollection());
    for (const QString& photo : trip)
        EXPECT_EQ(collection.RecordsOf(photo), 1) << photo.toStdString();
}

// Pictures rated after the copy was made and then renamed or moved to another folder: after a restore
// the copy's records follow them to their new names and take what the files hold now, instead of the
// copy's rating and keywords standing for them until some later look.
TEST_F(CollectionBackupScenario, ARestoredCopyFollowsThePicturesRenamedAndMovedSinceItWasMade) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    const struct {
        QString Now;
        int Stars;
    } moved[] = {{HomePath(QStringLiteral("Pictures/Trip/Renamed.jpg")), 4},
                 {HomePath(QStringLiteral("Pictures/Elsewhere/IMG_0002.jpg")), 2}};
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/Elsewhere"))));
    StoreBackUpTime(Now());
    Answer(QStringLiteral("Restore the backup copy of"), ID_YES);
    Answer(QStringLiteral("The collection was restored from the backup copy of"), ID_OK);
    QList<int> ratings;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        BackUpTheTrip(explorer);
        if (HasFatalFailure())
            return;
        for (int i = 0; i < 2; ++i) {
            // "Save info to EXIF" puts the rating into the file too.
            Rate(explorer, trip[i], moved[i].Stars);
            ASSERT_TRUE(WaitFor([&] {
                return RealPhoto::ReadBack(trip[i]).Tag("Exif.Image.Rating") ==
                       QString::number(moved[i].Stars);
            })) << "the rating did not reach the file";
        }
        ASSERT_TRUE(WaitForCollectionToSettle());
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(QFile::rename(trip[i], moved[i].Now));
        ASSERT_TRUE(WaitFor([&] { return Rating(CurrentCollection(), moved[1].Now) == moved[1].Stars; }))
            << "the move was not recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());

        RestoreACopy(explorer, 1, 0);
        if (HasFatalFailure())
            return;
        WaitFor(
            [&] {
                return Rating(CurrentCollection(), moved[0].Now) == moved[0].Stars &&
                       Rating(CurrentCollection(), moved[1].Now) == moved[1].Stars;
            },
            60000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        for (const auto& file : moved)
            ratings << Rating(CurrentCollection(), file.Now);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ratings, (QList<int>{moved[0].Stars, moved[1].Stars}))
        << "the restored records keep the copy's ratings for the renamed and the moved picture";
    const TCollectionFile collection(DocumentsCollection());
    for (const auto& file : moved)
        EXPECT_EQ(collection.RecordsOf(file.Now), 1) << file.Now.toStdString();
    EXPECT_EQ(collection.RecordsOf(trip[2]), 1);
    EXPECT_EQ(FilesWithSeveralRecords(collection), QStringList());
}

} // namespace

namespace {

// Compacting (and repairing) the collection from its editor first keeps a copy of it as it was.
TEST_F(CollectionBackupScenario, CompactingTheCollectionFirstMakesABackupCopy) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    StoreBackUpTime(Now());
    Answer(QStringLiteral("Do you really want to compact collection file"), ID_YES);
    Answer(QStringLiteral("Operation completed successfully!"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ASSERT_FALSE(QFileInfo::exists(NewestCopy()));
        ThroughTheCollectionsLink(explorer, QStringLiteral("Compact ("), [&](Zarvik::TWebLink* compact) {
            Click(compact);
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 60000)) << "the compact did not end";
        });
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_TRUE(Asked()[1].Request.Content.contains(QStringLiteral("Operation completed successfully!")));
    ASSERT_TRUE(QFileInfo::exists(NewestCopy())) << "no copy was made before the compact";
    const TCollectionFile copy(NewestCopy());
    EXPECT_EQ(IntegrityOf(copy), QStringLiteral("ok"));
    for (const QString& photo : trip)
        EXPECT_EQ(copy.RecordsOf(photo), 1) << photo.toStdString();
}

} // namespace

namespace {

// Every copy of the collection in the backup folder, the newest first.
QStringList AllCopies() {
    QStringList copies;
    if (QFileInfo::exists(NewestCopy()))
        copies << NewestCopy();
    return copies + EarlierCopies();
}

// A page of the open collection goes bad: "Back up now" refuses to keep a copy of it, and so does the
// copy made before "Compact and repair"; the good copy made before stays the only one.
TEST_F(CollectionBackupScenario, ADamagedCollectionIsNeverKeptAsACopy) {
    constexpr int Pictures = 12;
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), Pictures);
    StartEarlier({QStringLiteral("/BACKUP")}, Pictures, true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(AllCopies().size(), 1);
    StoreBackUpTime(Now());
    Answer(QStringLiteral("could not be backed up"), ID_OK);
    Answer(QStringLiteral("Do you really want to compact collection file"), ID_YES);
    Answer(QStringLiteral("is repaired"), ID_OK);
    QStringList rowsAfterBackUpNow;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ASSERT_TRUE(CheckpointOutside(DocumentsCollection()));
        ASSERT_GT(DamagePageOf(DocumentsCollection(), QStringLiteral("ImageTable")), 0);
        InTheBackupsWindow(explorer, [&](QWidget* window) {
            QPushButton* button = ButtonCaptioned(window, QStringLiteral("Back up now"));
            ASSERT_NE(button, nullptr);
            Click(button);
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 30000))
                << "a copy of the damaged collection was kept: " << Rows(window).join(u',').toStdString();
            rowsAfterBackUpNow = Rows(window);
        });
        if (HasFatalFailure())
            return;
        ThroughTheCollectionsLink(explorer, QStringLiteral("Compact ("), [&](Zarvik::TWebLink* compact) {
            Click(compact);
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 3; }, 60000)) << "the repair did not end";
        });
        EXPECT_TRUE(WaitFor([&] { return RecordCountOutside(DocumentsCollection()) == Pictures; }, 60000));
        EXPECT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rowsAfterBackUpNow.size(), 1) << rowsAfterBackUpNow.join(u',').toStdString();
    ASSERT_GE(Asked().size(), 1u);
    EXPECT_TRUE(Asked()[0].Request.Content.contains(QStringLiteral("damaged")))
        << Asked()[0].Request.Content.toStdString();
    const QStringList copies = AllCopies();
    EXPECT_EQ(copies.size(), 1) << copies.join(u',').toStdString();
    for (const QString& copy : copies)
        EXPECT_EQ(IntegrityOf(TCollectionFile(copy)), QStringLiteral("ok")) << copy.toStdString();
}

// The collection's header goes bad while a damaged copy (as an earlier program made them) is the newest
// in the folder: the start offers the newest good copy, and the Backups window marks the damaged one,
// which cannot be restored.
TEST_F(CollectionBackupScenario, ADamagedStartTakesTheNewestGoodCopyAndTheListMarksADamagedOne) {
    constexpr int Pictures = 12;
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), Pictures);
    StartEarlier({}, Pictures, false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(CheckpointOutside(DocumentsCollection()));
    const QString good = BackUpFolder() + u'/' + QFileInfo(DocumentsCollection()).completeBaseName() +
                         QStringLiteral(" (2024-05-01 10-00-00).lumoria");
    ASSERT_TRUE(QDir().mkpath(BackUpFolder()));
    ASSERT_TRUE(QFile::copy(DocumentsCollection(), good));
    ASSERT_TRUE(QFile::copy(DocumentsCollection(), NewestCopy()));
    ASSERT_GT(DamagePageOf(NewestCopy(), QStringLiteral("ImageTable")), 0);
    {
        QFile file(DocumentsCollection());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(100, '\x5a'));
    }
    Answer(QStringLiteral("Restore the backup copy of 2024-05-01 10:00"), ID_YES);
    QStringList rows;
    bool restoreOffered = true;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        InTheBackupsWindow(explorer, [&](QWidget* window) {
            rows = Rows(window);
            QTreeWidget* list = ListOf(window);
            QPushButton* restore = ButtonCaptioned(window, QStringLiteral("Restore"));
            ASSERT_TRUE(list && restore);
            ASSERT_GE(list->topLevelItemCount(), 2);
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(0).contains(QStringLiteral("damaged"))) {
                    Click(list->viewport(), list->visualItemRect(list->topLevelItem(i)).center());
                    Pause(200);
                    restoreOffered = restore->isEnabled();
                }
        });
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_TRUE(Asked().back().Request.Content.contains(QStringLiteral("Restore the backup copy of")))
        << Asked().back().Request.Content.toStdString();
    const TCollectionFile collection(DocumentsCollection());
    EXPECT_EQ(IntegrityOf(collection), QStringLiteral("ok"));
    for (const QString& photo : trip)
        EXPECT_EQ(collection.RecordsOf(photo), 1) << photo.toStdString();
    // The damaged copy is marked and cannot be restored; the good one reads as it did.
    EXPECT_EQ(rows.filter(QStringLiteral("(damaged")).size(), 1) << rows.join(u',').toStdString();
    EXPECT_FALSE(restoreOffered) << "the damaged copy is offered for a restore";
}

} // namespace
