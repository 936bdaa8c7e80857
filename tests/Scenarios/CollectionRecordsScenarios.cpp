// The collection's records stay one per file whatever happens to the files and to the collection file
// itself: copies, folders renamed outside, a damaged file, a program ended in the middle of its work.
#include "CollectionRecordsSupport.h"
#include "EditorScenarioSupport.h"
#include "ExplorerSearchSupport.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBManager.h"
#include "uDatabaseInfoControl.h"
#include "uExplorerCollections.h"
#include "uFormLinkItemSelector.h"
#include "uLinkListEditorDatabases.h"
#include "uProgramInfo.h"
#include "uTextFormats.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace Scenario;

namespace {

class CollectionRecordsScenario : public TScenario {};

TEST_F(CollectionRecordsScenario, TwoIdenticalFilesGetOneRecordEach) {
    const QString original = MakePhoto(HomePath(QStringLiteral("Pictures/Misc/FallenLeaf.jpg")));
    const QString copy = HomePath(QStringLiteral("Pictures/Misc/FallenLeaf-copy.jpg"));
    ASSERT_TRUE(QFile::copy(original, copy));
    const QStringList others = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(collection.RecordsOf(original), 1);
    EXPECT_EQ(collection.RecordsOf(copy), 1);
    for (const QString& file : others)
        EXPECT_EQ(collection.RecordsOf(file), 1) << file.toStdString();
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), 4);
}

} // namespace

namespace {

// The search that reads each picture's own texts meets a picture cut short in its metadata.
TEST_F(CollectionRecordsScenario, TheSearchWithExifSkipsABrokenPictureAndEnds) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString broken = HomePath(QStringLiteral("Pictures/Misc/broken.jpg"));
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(broken).absolutePath()));
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(FileBytes(trip[0]).left(100));
    }
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures")));
        ChooseSearchMode(explorer, QStringLiteral("Search in directory (with EXIF)"));
        SearchFor(explorer, QStringLiteral("img"));
        EXPECT_TRUE(WaitFor(
            [&] {
                return explorer.Shows(QStringLiteral("IMG_0001.jpg")) &&
                       explorer.Shows(QStringLiteral("IMG_0002.jpg")) && explorer.Form().ThreadCount() == 0;
            },
            20000))
            << "the search did not end with the pictures; the list shows "
            << explorer.Names().join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// The records' IDs by file, as a map of name to ID.
QMap<QString, qlonglong> IdsOf(const TCollectionFile& collection, const QStringList& files) {
    QMap<QString, qlonglong> ids;
    for (const QString& file : files)
        ids.insert(file,
                   collection.Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ?"), {file})
                       .toLongLong());
    return ids;
}

TEST_F(CollectionRecordsScenario, AFolderRenamedOutsideKeepsTheRecordsBelowIt) {
    const QString folder = HomePath(QStringLiteral("Pictures/2019"));
    const QString renamed = HomePath(QStringLiteral("Pictures/2019-trip"));
    const QStringList direct = MakePhotos(folder, 1);
    const QStringList nested = MakePhotos(folder + QStringLiteral("/Summer"), 2, 2);
    const QStringList deeper = MakePhotos(folder + QStringLiteral("/Summer/Beach"), 1, 4);
    const QStringList before = direct + nested + deeper;
    // A copy of one of them elsewhere: the same picture under two names.
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/Misc"))));
    ASSERT_TRUE(QFile::copy(nested[0], HomePath(QStringLiteral("Pictures/Misc/copy.jpg"))));
    QStringList after;
    for (const QString& file : before)
        after << renamed + file.mid(folder.size());
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        const QMap<QString, qlonglong> ids = IdsOf(collection, before);
        for (const QString& file : before)
            ASSERT_GT(ids.value(file), 0) << file.toStdString();
        ASSERT_TRUE(QDir().rename(folder, renamed));
        EXPECT_TRUE(WaitFor([&] {
            for (const QString& file : after)
                if (collection.RecordsOf(file) != 1)
                    return false;
            return true;
        })) << "the pictures of the renamed folder are not all recorded under their new names";
        ASSERT_TRUE(WaitForCollectionToSettle());
        const QMap<QString, qlonglong> moved = IdsOf(collection, after);
        for (int i = 0; i < before.size(); ++i)
            EXPECT_EQ(moved.value(after[i]), ids.value(before[i])) << after[i].toStdString();
        for (const QString& file : before)
            EXPECT_EQ(collection.RecordsOf(file), 0) << file.toStdString();
        EXPECT_EQ(collection.Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(),
                  before.size() + 1);
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

class DamagedCollectionScenario : public TScenario {
protected:
    // Starts the program on the damaged collection and answers its questions in turn (the first names
    // the file); then the damaged file is kept beside it, beginning as it did, and the collection in its
    // place is sound, holds the pictures and may be read by whom the damaged one could.
    void StartOnDamagedCollection(const QString& collectionFile,
                                  const std::vector<std::pair<QString, int>>& answers,
                                  const QByteArray& damagedStart, const QStringList& pictures) {
        // Shared with the group, which neither a backup copy (the owner's only) nor a new file has.
        const QFile::Permissions shared =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup;
        ASSERT_TRUE(QFile::setPermissions(collectionFile, shared));
        for (const auto& [text, answer] : answers)
            Answer(text, answer);
        const int code = RunProgram([&] {
            WaitForExplorer();
            ASSERT_TRUE(WaitForCollectionToSettle());
            EXPECT_EQ(QFileInfo(CurrentCollection().FileName()).absoluteFilePath(), collectionFile);
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(QFile::permissions(collectionFile), shared);
        ExpectDamagedFileKept(collectionFile, damagedStart, answers.size());
        const TCollectionFile collection(collectionFile);
        for (const QString& file : pictures)
            EXPECT_EQ(collection.RecordsOf(file), 1) << file.toStdString();
        // The program ended: no log of its looks is left beside the backup copies or the damaged one.
        const QStringList logs = {QStringLiteral("*-wal"), QStringLiteral("*-shm")};
        EXPECT_EQ(
            QDir(HomePath(QStringLiteral(".local/share/Lumoria/DBBackUp"))).entryList(logs, QDir::Files),
            QStringList());
        const QStringList kept = KeptDamagedFiles(collectionFile);
        for (const QString& name : QFileInfo(collectionFile).dir().entryList(logs, QDir::Files))
            for (const QString& damaged : kept)
                EXPECT_FALSE(name.startsWith(damaged)) << name.toStdString();
    }

    // The first of the questions named the file; the damaged file is kept beside it, beginning as it
    // did, and the collection in its place is sound.
    void ExpectDamagedFileKept(const QString& collectionFile, const QByteArray& damagedStart,
                               size_t questions) {
        ASSERT_EQ(Asked().size(), questions);
        EXPECT_TRUE(Asked()[0].Request.Content.contains(collectionFile))
            << Asked()[0].Request.Content.toStdString();
        const QStringList kept = KeptDamagedFiles(collectionFile);
        ASSERT_EQ(kept.size(), 1) << kept.join(u',').toStdString();
        EXPECT_EQ(FileBytes(QFileInfo(collectionFile).dir().filePath(kept[0])).left(damagedStart.size()),
                  damagedStart)
            << "the damaged file was not kept as it was";
        EXPECT_EQ(IntegrityOf(TCollectionFile(collectionFile)), QStringLiteral("ok"));
    }
};

TEST_F(DamagedCollectionScenario, ADamagedCollectionIsKeptAsideAndANewOneTakesItsPlace) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString collectionFile = DocumentsCollection();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(collectionFile).absolutePath()));
    QByteArray damaged(64 * 1024, '\x5a');
    damaged.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    {
        QFile file(collectionFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    StartOnDamagedCollection(collectionFile, {{QStringLiteral("is damaged"), ID_OK}}, damaged, trip);
}

QString BackUpCopy() {
    return HomePath(QStringLiteral(".local/share/Lumoria/DBBackUp/")) +
           QFileInfo(DocumentsCollection()).fileName();
}

// An earlier start that backed the collection up and recorded the pictures, ended once its
// synchronisation ended.
void StartEarlierWithBackUp(const QStringList& pictures) {
    const QString collectionFile = DocumentsCollection();
    const QString backUp = BackUpCopy();
    {
        TProgramProcess earlier({QStringLiteral("/BACKUP")});
        ASSERT_TRUE(earlier.Started()) << std::strerror(earlier.Error());
        ASSERT_TRUE(
            WaitOutside([&] { return RecordCountOutside(collectionFile) == pictures.size(); }, 120000))
            << "the earlier start did not record the pictures";
        ASSERT_TRUE(WaitOutside([&] { return RecordCountOutside(backUp) >= 0; }, 60000))
            << "the earlier start made no backup copy";
        // Its synchronisation ended: it noted which folders it has seen.
        const QDir caches(HomePath(QStringLiteral(".local/share/Lumoria/FolderCache")));
        ASSERT_TRUE(WaitOutside(
            [&] {
                return !caches
                            .entryList(
                                {QFileInfo(collectionFile).fileName() + QStringLiteral("*[0-9].cache")},
                                QDir::Files)
                            .isEmpty();
            },
            60000))
            << "the earlier start's synchronisation did not end";
    }
    // The looks above at the copy, read-only, left an empty log beside it; they are no program's.
    if (QFileInfo(backUp + QStringLiteral("-wal")).size() == 0)
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(backUp + suffix);
}

// The collection of an earlier start, with the backup copy that start made, damaged at `offset` (after
// the program ended) with `length` bytes.
void DamageAnEarlierCollection(const QStringList& pictures, qint64 offset, int length) {
    StartEarlierWithBackUp(pictures);
    if (testing::Test::HasFatalFailure())
        return;
    const QString collectionFile = DocumentsCollection();
    ASSERT_TRUE(CheckpointOutside(collectionFile));
    QFile file(collectionFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), offset + length);
    ASSERT_TRUE(file.seek(offset));
    file.write(QByteArray(length, '\x5a'));
}

TEST_F(DamagedCollectionScenario, ACollectionDamagedInItsHeaderIsReplacedByItsBackupCopy) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    DamageAnEarlierCollection(trip, 0, 100);
    if (!HasFatalFailure())
        StartOnDamagedCollection(DocumentsCollection(), {{QStringLiteral("is damaged"), ID_YES}},
                                 QByteArray(100, '\x5a'), trip);
}

// The header reads, a page inside does not: the program that opened it showed empty places for good.
// The user declines its repair and takes the backup copy.
TEST_F(DamagedCollectionScenario, ACollectionWithADamagedPageIsReplacedByItsBackupCopy) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    constexpr qint64 PageSize = 4096;
    DamageAnEarlierCollection(trip, 2 * PageSize, PageSize);
    if (!HasFatalFailure())
        StartOnDamagedCollection(
            DocumentsCollection(),
            {{QStringLiteral("Repair it now?"), ID_NO}, {QStringLiteral("Restore the backup copy"), ID_YES}},
            QByteArray(), trip);
}

// The same with its repair: what reads is kept, the damaged file beside it.
TEST_F(DamagedCollectionScenario, ACollectionWithADamagedPageIsRepairedAtTheStart) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    constexpr qint64 PageSize = 4096;
    DamageAnEarlierCollection(trip, 2 * PageSize, PageSize);
    if (HasFatalFailure())
        return;
    StartOnDamagedCollection(
        DocumentsCollection(),
        {{QStringLiteral("Repair it now?"), ID_YES}, {QStringLiteral("is repaired"), ID_OK}},
        QByteArray("SQLite format 3\0", 16), trip);
    ASSERT_EQ(Asked().size(), 2u);
    EXPECT_TRUE(Asked()[1].Request.Content.contains(DocumentsCollection()))
        << Asked()[1].Request.Content.toStdString();
}

} // namespace

namespace {

// The program ended the hard way (kill -9, a power cut) while its first synchronisation adds two
// thousand pictures, ten times at other moments: each time the file is sound, no file has two records,
// and the next start completes the collection with one record per file.
TEST_F(CollectionRecordsScenario, KilledTenTimesDuringASynchronisationTheCollectionStaysSound) {
    constexpr int PictureCount = 2000;
    QStringList pictures;
    for (int i = 0; i < PictureCount; ++i)
        pictures << MakePhoto(
            HomePath(QStringLiteral("Pictures/Roll%1/P%2.jpg").arg(i / 250).arg(i, 4, 10, QChar(u'0'))), 1,
            320, 240);
    const QString collectionFile = DocumentsCollection();
    int recorded = 0;
    for (int run = 0; run < 10; ++run) {
        TProgramProcess program;
        ASSERT_TRUE(program.Started()) << "run " << run << ": " << std::strerror(program.Error());
        // Each run is ended a little later into its adding than the one before.
        const int wanted = recorded + 20 + run * 17;
        WaitOutside([&] { return RecordCountOutside(collectionFile) >= wanted; }, 60000);
        std::this_thread::sleep_for(std::chrono::milliseconds(run * 23));
        program.Kill();
        ASSERT_TRUE(QFileInfo::exists(collectionFile)) << "run " << run << " made no collection";
        const TCollectionFile collection(collectionFile);
        EXPECT_EQ(IntegrityOf(collection), QStringLiteral("ok")) << "after run " << run;
        EXPECT_EQ(FilesWithSeveralRecords(collection), QStringList()) << "after run " << run;
        recorded = std::max(recorded, RecordCountOutside(collectionFile));
    }
    EXPECT_LT(recorded, PictureCount) << "no run was ended during the synchronisation";
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle(240000));
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection(collectionFile);
    EXPECT_EQ(IntegrityOf(collection), QStringLiteral("ok"));
    EXPECT_EQ(FilesWithSeveralRecords(collection), QStringList());
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), PictureCount);
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT COUNT(DISTINCT FFileName) FROM ImageTable")).toInt(),
              PictureCount);
}

} // namespace

namespace {

// The user runs the backup from a terminal while the program is open: the open program backs its
// collection up (the earlier start's backup makes the next silent one due only in days), and no other
// window opens.
TEST_F(CollectionRecordsScenario, ASecondStartWithBackUpBacksUpTheOpenCollection) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    StartEarlierWithBackUp(trip);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::remove(BackUpCopy()));
    const QStringList more = MakePhotos(HomePath(QStringLiteral("Pictures/More")), 1);
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        TProgramProcess second({QStringLiteral("/BACKUP")});
        ASSERT_TRUE(second.Started()) << std::strerror(second.Error());
        ASSERT_TRUE(WaitFor([&] { return second.Ended(); }, 60000)) << "the second start did not end";
        EXPECT_EQ(second.ExitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return RecordCountOutside(BackUpCopy()) == trip.size() + more.size(); }))
            << "the open collection was not backed up";
        Pause(1000);
        EXPECT_EQ(ExplorerWindows().size(), 1u) << "the second start opened a window";
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

TEST_F(CollectionRecordsScenario, AfterASwitchTheCollectionPanelShowsTheNewCollection) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString first = QStringLiteral("Photos - %1").arg(LoginName());
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerWithTripsRegistered();
        if (HasFailure())
            return;
        ASSERT_TRUE(WaitFor([&] { return PanelText(explorer) == first + QStringLiteral(" | 2"); }, 10000))
            << PanelText(explorer).toStdString();
        SwitchToCollection(explorer, TripsTitle);
        ASSERT_TRUE(WaitFor([&] { return IsCurrent(TripsCollection()); }, 10000)) << "no switch";
        EXPECT_TRUE(
            WaitFor([&] { return PanelText(explorer) == TripsTitle + QStringLiteral(" | 0"); }, 10000))
            << PanelText(explorer).toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// Free pages in the file, as a collection has after many records went: compacting gives them back.
void LeaveFreePages(const QString& fileName) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 1000);
    const int result = sqlite3_exec(db,
                                    "CREATE TABLE Pad(Data); INSERT INTO Pad VALUES(zeroblob(1000000)); "
                                    "DROP TABLE Pad",
                                    nullptr, nullptr, nullptr);
    // A reader of the program's may hold the log a moment: the pages reach the file once it lets go.
    const bool inFile = WaitFor(
        [&] {
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            return QFileInfo(fileName).size() > 1000000;
        },
        20000);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK);
    ASSERT_TRUE(inFile) << "the free pages never reached the file";
}

QString CompactLinkText(const QString& fileName) {
    return QStringLiteral("Compact (%1) and repair").arg(SizeInText(QFileInfo(fileName).size()));
}

// The collection compacted: another one of the list, or the one the program has open, from the list
// or from the window its panel's title opens.
struct TCompactFrom {
    const char* Name;
    bool Current;
    bool EditWindow;
};

void PrintTo(const TCompactFrom& from, std::ostream* out) {
    *out << from.Name;
}

class CompactFromTheList : public TScenario, public testing::WithParamInterface<TCompactFrom> {};

TEST_P(CompactFromTheList, ItsLinkShowsTheSizeTheFileHasOnceCompacted) {
    const TCompactFrom& from = GetParam();
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    Answer(QStringLiteral("Do you really want to compact collection file"), ID_YES);
    Answer(QStringLiteral("Operation completed successfully!"), ID_OK);
    qint64 before = 0;
    qint64 after = 0;
    QString shownBefore;
    QString shownAfter;
    QString expectedAfter;
    const int code = RunProgram([&] {
        TExplorer explorer = ExplorerWithTripsRegistered();
        if (HasFailure())
            return;
        const QString file = from.Current ? DocumentsCollection() : TripsCollection();
        const QString title = from.Current ? QStringLiteral("Photos - %1").arg(LoginName()) : TripsTitle;
        LeaveFreePages(file);
        before = QFileInfo(file).size();
        const auto compactIn = [&](QWidget* window, Zarvik::TWebLink* compact, const QString& closeName) {
            ASSERT_NE(compact, nullptr);
            shownBefore = compact->Text();
            Click(compact);
            ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 30000)) << "the compact did not end";
            after = QFileInfo(file).size();
            expectedAfter = CompactLinkText(file);
            shownAfter = compact->Text();
            Click(Child(window, closeName));
        };
        if (from.EditWindow) {
            const auto edited = WhenWindowOpens(QStringLiteral("Edit collection"), [&](QWidget* window) {
                compactIn(window,
                          window->findChild<Zarvik::TWebLink*>(TLinkListEditorDatabases::CompactLinkName),
                          QStringLiteral("BtnClose"));
            });
            Click(Child(CollectionPanelOf(explorer), TDatabaseInfoControl::TitleName));
            ASSERT_TRUE(WaitFor([&] { return *edited; }, 20000)) << "the collection's window did not open";
            return;
        }
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            compactIn(dialog, OpenTheRow(dialog, title, TLinkListEditorDatabases::CompactLinkName),
                      TFormLinkItemSelector::CloseName);
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    EXPECT_LT(after, before) << "the compact left the file as large as it was";
    EXPECT_EQ(shownBefore, QStringLiteral("Compact (%1) and repair").arg(SizeInText(before)));
    EXPECT_EQ(shownAfter, expectedAfter);
}

INSTANTIATE_TEST_SUITE_P(CollectionList, CompactFromTheList,
                         testing::Values(TCompactFrom{"AnotherCollection", false, false},
                                         TCompactFrom{"TheOpenCollection", true, false},
                                         TCompactFrom{"TheOpenCollectionFromItsPanel", true, true}),
                         [](const testing::TestParamInfo<TCompactFrom>& info) {
                             return std::string(info.param.Name);
                         });

// Where a window opens is the window manager's doing unless the program places it.
class CollectionListDesktopScenario : public TDesktopScenario {};

// The folder picker the synchronised folders ask with, from the list of collections: wholly on the screen.
TEST_F(CollectionListDesktopScenario, TheFolderPickerOfTheSynchronisedFoldersOpensOnTheScreen) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QString title = QStringLiteral("Photos - %1").arg(LoginName());
    std::shared_ptr<bool> picked;
    QRect frame;
    QRect screen;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            Zarvik::TWebLink* sync = OpenTheRow(dialog, title, TLinkListEditorDatabases::SyncLinkName);
            ASSERT_NE(sync, nullptr);
            const auto folders = WhenWindowOpens(
                QStringLiteral("Directories synchronization with collection"), [&](QWidget* list) {
                    picked = WhenWindowOpens(QStringLiteral("Select a directory"), [&](QWidget* picker) {
                        frame = picker->frameGeometry();
                        screen = picker->screen() ? picker->screen()->availableGeometry() : QRect();
                        Click(Child(picker, QStringLiteral("BtnCancel")));
                    });
                    Click(Child(list, QStringLiteral("ActionAdd")));
                    EXPECT_TRUE(WaitFor([&] { return *picked; }, 10000)) << "no folder was asked for";
                    Click(Child(list, TFormLinkItemSelector::CloseName));
                });
            Click(sync);
            EXPECT_TRUE(WaitFor([&] { return *folders; }, 10000)) << "the synchronised folders did not open";
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(picked && *picked);
    EXPECT_TRUE(screen.contains(frame))
        << "the picker's frame " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
        << frame.height() << " on a screen of " << screen.width() << 'x' << screen.height();
}

// The screen's pixels where the widget is, as the user sees them.
QImage OnScreen(QWidget* widget) {
    QScreen* screen = widget->screen();
    if (!screen)
        return {};
    const QPoint at = widget->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
    return screen->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
}

// The widget's pixels once the screen has caught up with it: a window repaints on its next frame,
// which a loaded machine gives late, so two looks a while apart must agree.
QImage SettledOnScreen(QWidget* widget) {
    QImage seen = OnScreen(widget);
    for (int look = 0; look < 30; ++look) {
        Pause(100);
        QImage now = OnScreen(widget);
        if (now == seen)
            break;
        seen = std::move(now);
    }
    return seen;
}

// A row added to the list, once in its place, looks as it does after the pointer passed over it.
TEST_F(CollectionListDesktopScenario, ANewRowIsDrawnInItsPlaceAsItIs) {
    const QString file = HomePath(QStringLiteral("Documents/Holidays.lumoria"));
    QImage shown;
    QImage redrawn;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            const auto asked = WhenFileDialogOpens(file);
            const auto folders =
                WhenWindowOpens(QStringLiteral("Directories synchronization with collection"),
                                [](QWidget* list) { Click(Child(list, TFormLinkItemSelector::CloseName)); });
            Click(Child(dialog, QStringLiteral("ActionCreate")));
            Zarvik::TWebLink* row = nullptr;
            auto* animation = dialog->findChild<QTimer*>(QStringLiteral("TmrAnimation"));
            ASSERT_NE(animation, nullptr);
            EXPECT_TRUE(WaitFor(
                [&] {
                    for (auto* link : dialog->findChildren<Zarvik::TWebLink*>(QStringLiteral("RowLink")))
                        if (link->Text() == QStringLiteral("Holidays"))
                            row = link;
                    return row && *folders && !animation->isActive();
                },
                10000))
                << "the new row did not come to its place";
            EXPECT_TRUE(*asked);
            if (row) {
                shown = SettledOnScreen(row);
                const QPoint away = dialog->mapFromGlobal(row->mapToGlobal(QPoint(row->width() + 40, -4)));
                QCursor::setPos(row->mapToGlobal(QPoint(row->width() / 2, row->height() / 2)));
                QTest::mouseMove(row, QPoint(row->width() / 2, row->height() / 2));
                QCursor::setPos(dialog->mapToGlobal(away));
                QTest::mouseMove(dialog, away);
                EXPECT_TRUE(WaitFor([&] { return !row->underMouse(); }, 5000));
                redrawn = SettledOnScreen(row);
            }
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
    });
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, redrawn) << "the new row was drawn over what lay under it where it was made";
}

} // namespace
