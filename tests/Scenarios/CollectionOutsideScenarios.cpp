// Other programs change the pictures under the collection, while the program runs and while it is
// closed: every file keeps one live record, and a record keeps its ID whatever happened to its file.
#include "CollectionRecordsSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDatabaseDirectories.h"
#include "uFormLinkItemSelector.h"
#include "uLinkListEditorDatabases.h"
#include "uSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Scenario;

namespace {

// Runs the program while files below its synchronised folders are renamed, copied, deleted or
// moved, and compares the collection's ImageTable with the files. Where a scenario needs a past,
// RecordedByAnEarlierStart runs the program as a separate process until the pictures are in the
// table; the files are then changed and RunProgram starts it again. Checks inside a run mostly
// wait for a record to reach a state, and checks after it read the table once more. Comparing IDs,
// Attr values and row counts tells a kept record from a replaced or doubled one.
constexpr qlonglong AttrNormal = 0;
// The state expected of pictures whose whole watched folder is absent. It is kept apart from
// deleted because these records are to go live again when the folder returns.
constexpr qlonglong AttrMissing = 1;
// The row of a deleted picture stays in the table with this value, so a deletion does not lower
// RecordCount.
constexpr qlonglong AttrDeleted = 4;

class CollectionOutsideScenario : public TScenario {};

// The login name is part of the file name, so the path has to be built at run time.
// RecordedByAnEarlierStart also uses this file name as the beginning of the cache names it looks
// for.
QString DocumentsCollectionFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Photos - %1.lumoria").arg(LoginName()));
}

// Looks the record up by its full path and whatever its Attr, so a deleted record is found too.
// The scenarios read 0 as no record under that path.
qlonglong IdOf(const TCollectionFile& collection, const QString& file) {
    return collection.Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ?"), {file})
        .toLongLong();
}

// Counts rows in every state, deleted and missing ones included. That makes it show a record added
// beside an old one, which a count of live rows could hide.
int RecordCount(const TCollectionFile& collection) {
    return collection.Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt();
}

// Calls the system's rename directly, which moves a file or a whole folder in one step and fails
// rather than copying when it cannot. QFile::rename may fall back to copy and delete, which the
// program would see as different events.
bool Rename(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// An earlier start recorded the pictures and noted the folders it had seen; then the program ended.
void RecordedByAnEarlierStart(const QStringList& pictures) {
    const QString collectionFile = DocumentsCollectionFile();
    TProgramProcess earlier;
    ASSERT_TRUE(earlier.Started()) << std::strerror(earlier.Error());
    // Waits for exactly as many rows as pictures, so two files with the same content must be
    // passed as two paths and get a row each.
    ASSERT_TRUE(WaitOutside([&] { return RecordCountOutside(collectionFile) == pictures.size(); }, 120000))
        << "the earlier start did not record the pictures";
    const QDir caches(HomePath(QStringLiteral(".local/share/Lumoria/FolderCache")));
    ASSERT_TRUE(WaitOutside(
        [&] {
            // The pattern wants the collection's file name first and a digit right before the
            // ending: for x.lumoria, a name such as x.lumoria7.cache fits and x.lumoria.cache does
            // not. The appearance of such a file is taken as the end of the synchronisation, which
            // the row count alone does not show.
            return !caches
                        .entryList({QFileInfo(collectionFile).fileName() + QStringLiteral("*[0-9].cache")},
                                   QDir::Files)
                        .isEmpty();
        },
        60000))
        << "the earlier start's synchronisation did not end";
    ASSERT_TRUE(CheckpointOutside(collectionFile));
}

// The folder-size cache names the folder: a run that found nothing to queue there has ended.
bool CachedFolder(const QString& folder) {
    const QDir caches(HomePath(QStringLiteral(".local/share/Lumoria/FolderCache")));
    // Looks through the caches of whatever collection, since the pattern asks just for a digit
    // before the ending.
    for (const QString& name : caches.entryList({QStringLiteral("*[0-9].cache")}, QDir::Files)) {
        QFile file(caches.filePath(name));
        // The search text has the quotes and the closing slash in it, so Pictures/Trip matches
        // neither Pictures/Trip2 nor a folder below Pictures/Trip. A file that cannot be opened is
        // passed over; the caller polls, so it gets another chance.
        if (file.open(QIODevice::ReadOnly) &&
            QString::fromUtf8(file.readAll()).contains(QStringLiteral("\"%1/\"").arg(folder)))
            return true;
    }
    return false;
}

// A metadata tool's default save: the original is renamed away beside the picture and a new file
// is written under the picture's name. With exiftool on the machine the tool itself does it.
struct TRenameAwaySave {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores,
    // and has to differ from the other cases.
    const char* Name;
    bool RealTool;
};

// GoogleTest finds this by the argument's type and uses it in its messages; without it a parameter
// would be printed as raw bytes.
void PrintTo(const TRenameAwaySave& save, std::ostream* out) {
    *out << save.Name;
}

class EditThatRenamesTheOriginalAway : public CollectionOutsideScenario,
                                       public testing::WithParamInterface<TRenameAwaySave> {};

TEST_P(EditThatRenamesTheOriginalAway, KeepsThePictureLiveUnderItsRecord) {
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    // Skips before any picture is made or the program started, so a machine without the tool
    // reports a skipped case and not a failed one.
    if (GetParam().RealTool && exiftool.isEmpty())
        GTEST_SKIP() << "exiftool is not installed; the hand-written case writes the same files";
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    // Made outside Pictures, so it is not counted as a picture of the collection. Its width of 640
    // is what later proves that the record was read anew from the replaced file.
    const QString edited = MakePhoto(HomePath(QStringLiteral("Downloads/Edited.jpg")), 1, 640, 480);
    const QString target = trip[0];
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        // Taken before the edit, as the later checks need the ID the picture had while its first
        // file was in place.
        const qlonglong id = IdOf(collection, target);
        ASSERT_GT(id, 0);

        if (GetParam().RealTool) {
            ASSERT_EQ(QProcess::execute(exiftool, {QStringLiteral("-q"), QStringLiteral("-XPKeywords=autumn"),
                                                   target}),
                      0);
            ASSERT_TRUE(QFileInfo::exists(target + QStringLiteral("_original")));
        } else {
            // Between these two steps no file has the picture's name, so the program may see a
            // deletion followed by an arrival. The record has to come through that gap with its
            // ID.
            ASSERT_TRUE(Rename(target, target + QStringLiteral("_original")));
            ASSERT_TRUE(QFile::copy(edited, target));
        }
        // The two cases leave different traces. The tool changes a keyword and not the size of the
        // picture, so the keyword is looked for; the file copied in by hand is known by its width
        // of 640. Both queries go by ID, so a new record with the right contents does not satisfy
        // them.
        const auto updated = [&] {
            return GetParam().RealTool
                       ? collection.Value(QStringLiteral("SELECT KeyWords FROM ImageTable WHERE ID = ?"), {id})
                             .toString()
                             .contains(QStringLiteral("autumn"))
                       : collection.Value(QStringLiteral("SELECT Width FROM ImageTable WHERE ID = ?"), {id})
                                 .toInt() == 640;
        };
        EXPECT_TRUE(WaitFor(updated)) << "the record does not show the picture saved over it";
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Gives a late deletion, or a late record for the renamed original, time to show itself
        // before the checks that follow without waiting.
        Pause(1500);
        // Comparing with a list of one value fails for a path with no record, with two records, or
        // with one in another state.
        EXPECT_EQ(AttrsOf(collection, target), QList<qlonglong>{AttrNormal})
            << "the picture is there, its record is not live";
        EXPECT_EQ(IdOf(collection, target), id);
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(AttrsOf(collection, target), QList<qlonglong>{AttrNormal});
    // Two pictures were made in Trip. A third row would come from the _original file, or from
    // taking the new file as a new picture.
    EXPECT_EQ(RecordCount(collection), 2) << "the renamed-away original got a record of its own";
}

INSTANTIATE_TEST_SUITE_P(Scenario, EditThatRenamesTheOriginalAway,
                         testing::Values(TRenameAwaySave{"WrittenByHand", false}, TRenameAwaySave{"Exiftool", true}),
                         [](const testing::TestParamInfo<TRenameAwaySave>& info) {
                             // The text after the last slash of the test's name, as in
                             // KeepsThePictureLiveUnderItsRecord/Exiftool, so one case can be
                             // picked by name.
                             return std::string(info.param.Name);
                         });

// Pictures deleted, and a whole folder, while the program was closed: the next start takes them out
// of the collection as it does with a file deleted while it runs; what is left stays live.
TEST_F(CollectionOutsideScenario, PicturesDeletedWhileTheProgramWasClosedAreGoneAfterTheNextStart) {
    // Three situations are set up: a folder that loses one of its three pictures, a tree that
    // vanishes whole, and a folder that stays but loses its one picture. That makes six records
    // before the files are touched.
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    const QStringList old = MakePhotos(HomePath(QStringLiteral("Pictures/Old/Scans")), 2, 4);
    const QStringList lone = MakePhotos(HomePath(QStringLiteral("Pictures/Lone")), 1, 6);
    RecordedByAnEarlierStart(trip + old + lone);
    // A failed ASSERT in a helper returns from the helper alone. Without this test the scenario
    // would go on with a collection that was not prepared.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::remove(trip[1]));
    ASSERT_TRUE(QFile::remove(lone[0]));
    // Removes Old together with Scans below it, so the program meets neither the folder that held
    // the pictures nor its parent.
    ASSERT_TRUE(QDir(HomePath(QStringLiteral("Pictures/Old"))).removeRecursively());

    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        // Four files are expected to go: one from Trip, the one in Lone and two from Scans. Each
        // has its own wait of up to ten seconds, as records may change at different moments after
        // the start.
        for (const QString& file : QStringList{trip[1], lone[0]} + old)
            EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, file) == QList<qlonglong>{AttrDeleted}; }, 10000))
                << file.toStdString() << " is still a live record";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    // These two show that losing a neighbour in the same folder does not mark a picture as
    // deleted.
    for (const QString& file : {trip[0], trip[2]})
        EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrNormal}) << file.toStdString();
    for (const QString& file : QStringList{trip[1], lone[0]} + old)
        EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrDeleted}) << file.toStdString();
}

// The watched folder itself is not there at the start (a disk not connected, Pictures renamed): its
// pictures are missing, not deleted, the user is told so once, and they are live again with their IDs
// once the folder is back, while the program runs or by its next start.
struct TFolderBack {
    const char* Name;
    // Chooses when the folder returns: true moves it back within the run, false leaves it away
    // until that run has ended and then starts the program once more.
    bool WhileItRuns;
};

void PrintTo(const TFolderBack& back, std::ostream* out) {
    *out << back.Name;
}

class AWatchedFolderNotThereAtTheStart : public CollectionOutsideScenario,
                                         public testing::WithParamInterface<TFolderBack> {};

// Both cases share the start without the folder and the check that its pictures are missing. They
// part at the test of WhileItRuns, and again after the run, where the first case returns early.
TEST_P(AWatchedFolderNotThereAtTheStart, LeavesItsPicturesMissingSaysSoAndTakesThemBack) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QStringList scans = MakePhotos(HomePath(QStringLiteral("Pictures/Old/Scans")), 2, 4);
    // This one lies directly in the watched folder, the others one and two levels below it, so the
    // five pictures cover each depth used here.
    const QStringList lone = MakePhotos(HomePath(QStringLiteral("Pictures")), 1, 6);
    const QStringList all = trip + scans + lone;
    RecordedByAnEarlierStart(all);
    if (HasFatalFailure())
        return;
    // The IDs are noted by path before the folder is moved. The paths are the same once it is
    // back, so they can serve as keys then. The inner block closes this reading of the collection
    // before the next start.
    QHash<QString, qlonglong> ids;
    {
        const TCollectionFile before(DocumentsCollectionFile());
        for (const QString& file : all)
            ids.insert(file, IdOf(before, file));
    }
    const QString pictures = HomePath(QStringLiteral("Pictures"));
    const QString away = HomePath(QStringLiteral("Pictures.away"));
    ASSERT_TRUE(Rename(pictures, away));
    // The earlier start ran past its offer to choose folders for a collection without pictures.
    AppSettings().WriteRootBool(QStringLiteral("DBCheck"), QFileInfo(DocumentsCollectionFile()).fileName(),
                                false);
    // Checks that each path has exactly one record and that it has the given state.
    const auto expectAll = [&](const TCollectionFile& collection, qlonglong attr) {
        for (const QString& file : all)
            EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{attr}) << file.toStdString();
    };

    // Both answers are set before the run, because the questions can come up while the program is
    // still starting.
    Answer(QStringLiteral("is not there"), ID_OK);
    // The explorer was left showing the folder.
    Answer(QStringLiteral("not found!"), ID_OK);
    // Counts the questions about the absent folder by their text, so the explorer's own message
    // about a folder not found is left out of the number.
    const auto told = [&] {
        return std::count_if(Asked().begin(), Asked().end(), [](const TQuestion& question) {
            return question.Request.Content.contains(QStringLiteral("is not there"));
        });
    };
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_TRUE(WaitFor([&] { return told() > 0; }, 10000)) << "nobody said the folder is not there";
        const TCollectionFile collection = CurrentCollection();
        expectAll(collection, AttrMissing);
        Pause(1000);
        // The wait above is over at the first message. The pause between gives a second one time
        // to appear, so this check can tell one from several.
        EXPECT_EQ(told(), 1) << "said more than once";
        // Leaves the function run by RunProgram, not the test; the folder is still away when the
        // second case continues below.
        if (!GetParam().WhileItRuns)
            return;
        ASSERT_TRUE(Rename(away, pictures));
        const auto allLive = [&] {
            // Five pictures were made, 2 + 2 + 1, so five rows with Attr 0 are needed. Nothing has
            // been added yet that could make up the number.
            return collection.Count(QStringLiteral("SELECT ID FROM ImageTable WHERE Attr = 0")) == all.size();
        };
        EXPECT_TRUE(WaitFor(allLive)) << "the pictures are not live again once the folder is back";
        ASSERT_TRUE(WaitForCollectionToSettle());
        // The pictures could be live again after a single pass over the folder. A file made
        // afterwards shows that changes in it are being followed as well.
        const QString added = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/New.jpg")), 3);
        EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, added) == QList<qlonglong>{AttrNormal}; }))
            << "the folder back is not watched";
    });
    EXPECT_EQ(code, 0);
    if (GetParam().WhileItRuns) {
        const TCollectionFile collection = CurrentCollection();
        for (const QString& file : all)
            EXPECT_EQ(IdOf(collection, file), ids.value(file)) << file.toStdString();
        // The five pictures and New.jpg make six. A returned picture given a new record beside its
        // missing one would raise the number.
        EXPECT_EQ(RecordCount(collection), int(all.size()) + 1);
        return;
    }
    // Ending the program must not turn missing into deleted: the next start relies on these
    // records to take the pictures back.
    expectAll(CurrentCollection(), AttrMissing);

    ASSERT_TRUE(Rename(away, pictures));
    // This start is a separate process, so its progress is read from outside with CountOutside and
    // waited for with WaitOutside.
    TProgramProcess next;
    ASSERT_TRUE(next.Started()) << std::strerror(next.Error());
    const QString collectionFile = DocumentsCollectionFile();
    const auto allLive = [&] {
        // Tests two bits at once: 0 & 5 is 0, while 1 & 5 is 1 and 4 & 5 is 4, so missing and
        // deleted rows drop out. SQLite binds & tighter than =, unlike C++, so no brackets are
        // needed.
        return CountOutside(collectionFile, "SELECT COUNT(*) FROM ImageTable WHERE Attr & 5 = 0") ==
               int(all.size());
    };
    EXPECT_TRUE(WaitOutside(allLive, 60000)) << "the pictures are not live again once the folder is back";
    // The process is ended before the collection is checkpointed and opened here, so the IDs are
    // read from a table that it no longer changes.
    next.Kill();
    ASSERT_TRUE(CheckpointOutside(collectionFile));
    const TCollectionFile collection(collectionFile);
    for (const QString& file : all)
        EXPECT_EQ(IdOf(collection, file), ids.value(file)) << file.toStdString();
    // Still five: the pictures took their old rows back and no new ones were made for them.
    EXPECT_EQ(RecordCount(collection), int(all.size()));
}

INSTANTIATE_TEST_SUITE_P(Scenario, AWatchedFolderNotThereAtTheStart,
                         testing::Values(TFolderBack{"BackWhileItRuns", true},
                                         TFolderBack{"BackByTheNextStart", false}),
                         [](const testing::TestParamInfo<TFolderBack>& info) {
                             return std::string(info.param.Name);
                         });

// The watched folder is moved away while the program runs and moved back: from then on it is followed
// as before, new pictures, renames and deletes alike.
TEST_F(CollectionOutsideScenario, AWatchedFolderMovedAwayAndBackIsFollowedAgain) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString pictures = HomePath(QStringLiteral("Pictures"));
    const QString away = HomePath(QStringLiteral("Pictures.away"));
    const QString renamed = HomePath(QStringLiteral("Pictures/Trip/Renamed.jpg"));
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        const qlonglong id = IdOf(collection, trip[0]);
        ASSERT_GT(id, 0);

        ASSERT_TRUE(Rename(pictures, away));
        // Leaves time for the program to notice that the folder has gone. Moved back at once, the
        // two renames might pass as if nothing had happened.
        Pause(1000);
        ASSERT_TRUE(Rename(away, pictures));
        // The return is noticed with some delay too, so settling straight away could mean that the
        // work has not begun.
        Pause(3000);
        ASSERT_TRUE(WaitForCollectionToSettle());

        const QString added = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/New.jpg")), 3);
        EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, added) == QList<qlonglong>{AttrNormal}; }))
            << "a picture copied in has no record";
        // The new name has to lead to the old ID; a record made afresh for Renamed.jpg would have
        // a different one.
        ASSERT_TRUE(Rename(trip[0], renamed));
        EXPECT_TRUE(WaitFor([&] { return IdOf(collection, renamed) == id; }))
            << "the renamed picture lost its record";
        ASSERT_TRUE(QFile::remove(trip[1]));
        EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, trip[1]) == QList<qlonglong>{AttrDeleted}; }))
            << "the deleted picture is still live";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    // The three rows are the renamed picture, the deleted one, which keeps its row, and New.jpg.
    EXPECT_EQ(RecordCount(collection), 3);
}

// The same picture under two names: renaming one of them, while the program was closed and while it
// runs, keeps that file's record, and with it its ID.
TEST_F(CollectionOutsideScenario, RenamingAPictureThatHasATwinKeepsItsRecord) {
    const QString leaf = MakePhoto(HomePath(QStringLiteral("Pictures/Misc/Leaf.jpg")));
    const QString twin = HomePath(QStringLiteral("Pictures/Misc/Leaf-copy.jpg"));
    // A byte for byte copy, so content cannot tell the two files apart and a rename has to be
    // matched by something more than that.
    ASSERT_TRUE(QFile::copy(leaf, twin));
    const QStringList others = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    RecordedByAnEarlierStart(QStringList{leaf, twin} + others);
    if (HasFatalFailure())
        return;
    const TCollectionFile before(DocumentsCollectionFile());
    // Both IDs are needed, since the error to be caught is a renamed file taking its twin's
    // record.
    const qlonglong leafId = IdOf(before, leaf);
    const qlonglong twinId = IdOf(before, twin);
    ASSERT_GT(leafId, 0);
    ASSERT_GT(twinId, 0);

    const QString closedName = HomePath(QStringLiteral("Pictures/Misc/ForestLeaf.jpg"));
    ASSERT_TRUE(Rename(leaf, closedName));
    const QString liveName = HomePath(QStringLiteral("Pictures/Leaf2021.jpg"));
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        // Read without a further wait: a rename made while the program was closed has to be dealt
        // with by the time the collection has settled.
        EXPECT_EQ(IdOf(collection, closedName), leafId) << "renamed while the program was closed";
        EXPECT_EQ(IdOf(collection, twin), twinId);

        ASSERT_TRUE(Rename(twin, liveName));
        // Waits for a record of whatever ID and compares the ID afterwards, so a picture without a
        // record and one with the wrong record give different messages.
        EXPECT_TRUE(WaitFor([&] { return IdOf(collection, liveName) != 0; }))
            << "the picture renamed while the program runs has no record";
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(IdOf(collection, liveName), twinId) << "renamed while the program runs";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(IdOf(collection, closedName), leafId);
    EXPECT_EQ(IdOf(collection, liveName), twinId);
    // Three rows that are not deleted, and three rows in the table below, together mean that no
    // deleted row was left under an old name.
    EXPECT_EQ(collection.Count(QStringLiteral("SELECT ID FROM ImageTable WHERE Attr <> 4")), 3)
        << "the renames made records of their own";
    EXPECT_EQ(RecordCount(collection), 3);
}

// Renamed inside its folder while the program was closed, in a folder an earlier start had found
// unchanged: the sizes there add up as before, yet the picture keeps its record under the new name,
// a twin's as well as a lone one's, and no record stays behind for the old name.
TEST_F(CollectionOutsideScenario, APictureRenamedInAnUnchangedFolderWhileClosedKeepsItsRecord) {
    const QString leaf = MakePhoto(HomePath(QStringLiteral("Pictures/Misc/Leaf.jpg")));
    const QString twin = HomePath(QStringLiteral("Pictures/Misc/Leaf-copy.jpg"));
    ASSERT_TRUE(QFile::copy(leaf, twin));
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    RecordedByAnEarlierStart(QStringList{leaf, twin} + trip);
    if (HasFatalFailure())
        return;
    // Another start finds both folders as they were and remembers them so.
    {
        // The block ends this process object before the collection is checkpointed and its IDs are
        // read.
        TProgramProcess another;
        ASSERT_TRUE(another.Started()) << std::strerror(another.Error());
        ASSERT_TRUE(WaitOutside(
            [&] {
                // Both folders must be named, because one picture in each is renamed next. With
                // just one of them remembered, the other would be tested as a folder not yet found
                // unchanged.
                return CachedFolder(HomePath(QStringLiteral("Pictures/Misc"))) &&
                       CachedFolder(HomePath(QStringLiteral("Pictures/Trip")));
            },
            60000))
            << "no start found the folders unchanged";
    }
    ASSERT_TRUE(CheckpointOutside(DocumentsCollectionFile()));
    QHash<QString, qlonglong> ids;
    {
        const TCollectionFile before(DocumentsCollectionFile());
        // One file that has a twin and one that has none.
        for (const QString& file : QStringList{leaf, trip[0]})
            ids.insert(file, IdOf(before, file));
    }
    // Old path to new path, each pair within one folder, so neither the number of files there nor
    // their total size changes.
    const QHash<QString, QString> renames{{leaf, HomePath(QStringLiteral("Pictures/Misc/ForestLeaf.jpg"))},
                                          {trip[0], HomePath(QStringLiteral("Pictures/Trip/Harbour.jpg"))}};
    for (auto it = renames.cbegin(); it != renames.cend(); ++it)
        ASSERT_TRUE(Rename(it.key(), it.value()));

    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        for (auto it = renames.cbegin(); it != renames.cend(); ++it)
            EXPECT_TRUE(WaitFor([&] { return IdOf(collection, it.value()) == ids.value(it.key()); }, 10000))
                << it.value().toStdString() << " did not keep the record of " << it.key().toStdString();
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    for (auto it = renames.cbegin(); it != renames.cend(); ++it) {
        EXPECT_EQ(IdOf(collection, it.value()), ids.value(it.key())) << it.value().toStdString();
        // Looks for the old path in whatever state, so even a row marked missing or deleted under
        // that name fails here.
        EXPECT_EQ(IdOf(collection, it.key()), 0) << "a record stayed behind for " << it.key().toStdString();
    }
    // Four files, leaf, twin and two from Trip, give four rows that are neither missing nor
    // deleted. The next check finds no fifth row, so nothing was kept in those states either.
    EXPECT_EQ(collection.Count(QStringLiteral("SELECT ID FROM ImageTable WHERE Attr <> 1 AND Attr <> 4")), 4);
    EXPECT_EQ(RecordCount(collection), 4);
}

// A picture whose twin was deleted is moved to another folder while the program is closed: it keeps
// its own record, and the deleted twin's stays deleted.
TEST_F(CollectionOutsideScenario, APictureMovedWhileClosedKeepsItsOwnRecordNotItsDeletedTwins) {
    const QString copy = MakePhoto(HomePath(QStringLiteral("Pictures/Misc/Leaf-copy.jpg")));
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    RecordedByAnEarlierStart(QStringList{copy} + trip);
    if (HasFatalFailure())
        return;
    const QString leaf = HomePath(QStringLiteral("Pictures/Misc/Leaf.jpg"));
    const QString collectionFile = DocumentsCollectionFile();
    {
        // A copy arrives while the program runs; then the first file is deleted.
        TProgramProcess running;
        ASSERT_TRUE(running.Started()) << std::strerror(running.Error());
        const auto count = [&](const char* sql) { return CountOutside(collectionFile, sql); };
        // The earlier start already made these two rows, so this can hold as soon as the table is
        // read. The pause after it gives the program time to be following the folder.
        ASSERT_TRUE(WaitOutside([&] { return count("SELECT COUNT(*) FROM ImageTable") == 2; }, 60000));
        Pause(2000);
        ASSERT_TRUE(QFile::copy(copy, leaf));
        // The copy has to have its own row before the first file goes. Otherwise the deletion and
        // the arrival could be taken for one picture that moved.
        ASSERT_TRUE(WaitOutside([&] { return count("SELECT COUNT(*) FROM ImageTable") == 3; }, 60000))
            << "the copy got no record";
        ASSERT_TRUE(QFile::remove(copy));
        ASSERT_TRUE(
            WaitOutside([&] { return count("SELECT COUNT(*) FROM ImageTable WHERE Attr = 4") == 1; }, 60000))
            << "the deleted twin is still live";
    }
    ASSERT_TRUE(CheckpointOutside(collectionFile));
    qlonglong leafId = 0;
    qlonglong copyId = 0;
    {
        const TCollectionFile before(collectionFile);
        leafId = IdOf(before, leaf);
        copyId = IdOf(before, copy);
        // Now two records share the same content, one live and one deleted, and the move below has
        // to be matched to the live one.
        ASSERT_EQ(AttrsOf(before, copy), QList<qlonglong>{AttrDeleted});
    }
    ASSERT_GT(leafId, 0);
    ASSERT_GT(copyId, 0);

    const QString moved = HomePath(QStringLiteral("Pictures/Trip/Leaf.jpg"));
    ASSERT_TRUE(Rename(leaf, moved));
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        EXPECT_TRUE(WaitFor([&] { return IdOf(collection, moved) != 0; }, 10000))
            << "the moved picture has no record";
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    // Should the deleted twin's record have been revived for the moved file, its ID shows up here
    // instead.
    EXPECT_EQ(IdOf(collection, moved), leafId)
        << "the moved picture took the record " << IdOf(collection, moved);
    // Asks by ID and not by path, so the row is still found if it was given another path.
    EXPECT_EQ(
        collection.Value(QStringLiteral("SELECT Attr FROM ImageTable WHERE ID = ?"), {copyId}).toLongLong(),
        AttrDeleted)
        << "the deleted twin's record";
    // The moved picture and the one in Trip. The deleted twin is the third row and is left out.
    EXPECT_EQ(collection.Count(QStringLiteral("SELECT ID FROM ImageTable WHERE Attr <> 1 AND Attr <> 4")), 2);
}

// A folder taken off the synchronised list, in the list of collections: its pictures leave the
// collection as deleted ones do, but for those another folder of the list still holds.
TEST_F(CollectionOutsideScenario, AFolderTakenOffTheSynchronisedListTakesItsPicturesAlong) {
    const QStringList kept = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QStringList extra = MakePhotos(HomePath(QStringLiteral("Extra")), 2, 3);
    const QStringList below = MakePhotos(HomePath(QStringLiteral("Extra/Sub")), 1, 6);
    const QStringList nested = MakePhotos(HomePath(QStringLiteral("Extra/Kept")), 1, 8);
    {
        TDatabaseDirectoryList folders;
        folders.push_back(std::make_unique<TDatabaseDirectory>(HomePath(QStringLiteral("Pictures")), 0,
                                                               QStringLiteral("My Pictures")));
        folders.push_back(std::make_unique<TDatabaseDirectory>(HomePath(QStringLiteral("Extra")), 1,
                                                               QStringLiteral("Extra")));
        // Kept lies below Extra and is also listed in its own right, so its picture has two
        // reasons to be in the collection and loses one of them.
        folders.push_back(std::make_unique<TDatabaseDirectory>(HomePath(QStringLiteral("Extra/Kept")), 2,
                                                               QStringLiteral("Kept")));
        // Saved before the program starts, so the start already finds the three folders on its
        // list.
        SaveDatabaseSyncDirectories(folders, DocumentsCollectionFile());
    }
    const QString title = QStringLiteral("Photos - %1").arg(LoginName());
    // Three pictures are to leave, two in Extra and one in Extra/Sub; the pictures in Trip and in
    // Extra/Kept are to stay.
    const QStringList gone = extra + below;
    const QStringList live = kept + nested;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        // Fatal, because a picture that was not recorded to begin with would make the later checks
        // say nothing about the removal.
        for (const QString& file : gone + live)
            ASSERT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrNormal}) << file.toStdString();

        const auto listed = WhenWindowOpens(QStringLiteral("List of collections"), [&](QWidget* dialog) {
            // Without the row there is nothing to click. The window is closed before returning, so
            // that it does not stay open over the rest of the run.
            Zarvik::TWebLink* sync = OpenTheRow(dialog, title, TLinkListEditorDatabases::SyncLinkName);
            if (!sync) {
                Click(Child(dialog, TFormLinkItemSelector::CloseName));
                return;
            }
            // The handler for the second window is set up before the click on the link that opens
            // it.
            const auto folders = WhenWindowOpens(
                QStringLiteral("Directories synchronization with collection"), [&](QWidget* list) {
                    if (OpenTheRow(list, QStringLiteral("Extra"), TFormLinkItemSelector::RemoveName) ==
                        nullptr) {
                        // Leaves the list as it was. The scenario then fails at the wait for the
                        // pictures to be taken out.
                        Click(Child(list, TFormLinkItemSelector::CloseName));
                        return;
                    }
                    Click(Child(list, TFormLinkItemSelector::RemoveName));
                    Pause(300);
                    Click(Child(list, TFormLinkItemSelector::SaveName));
                });
            Click(sync);
            EXPECT_TRUE(WaitFor([&] { return *folders; }, 10000)) << "the synchronised folders did not open";
            // This window is closed and not saved, so the change to the folders has to take effect
            // through the Save of the inner window.
            Click(Child(dialog, TFormLinkItemSelector::CloseName));
        });
        OpenTheListOfCollections(explorer, listed);
        const auto takenOut = [&] {
            // Holds once all three pictures are marked deleted, so a removal that is half done
            // keeps the wait going.
            return std::all_of(gone.begin(), gone.end(), [&](const QString& file) {
                return AttrsOf(collection, file) == QList<qlonglong>{AttrDeleted};
            });
        };
        EXPECT_TRUE(WaitFor(takenOut, 20000)) << "the folder's pictures are still in the collection";
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    for (const QString& file : gone)
        EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrDeleted}) << file.toStdString();
    for (const QString& file : live)
        EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrNormal}) << file.toStdString();
    // The records leave the collection, the files stay on the disk, for the removed folder as well
    // as for the kept ones.
    for (const QString& file : gone + live)
        EXPECT_TRUE(QFileInfo::exists(file)) << "the file itself went: " << file.toStdString();
}

// Folders reached through links: one that points into the synchronised folders is recorded once,
// under its real name; one that points outside is followed.
TEST_F(CollectionOutsideScenario, APictureReachedThroughALinkedFolderIsRecordedOnce) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Deep/Trip")), 2);
    const QStringList phone = MakePhotos(HomePath(QStringLiteral("Elsewhere/Phone")), 1, 4);
    // The second argument is the name of the link. This link leads to a folder that is itself
    // below Pictures, so its two files can be reached by two paths.
    ASSERT_TRUE(QFile::link(HomePath(QStringLiteral("Pictures/Deep/Trip")),
                            HomePath(QStringLiteral("Pictures/Link"))));
    ASSERT_TRUE(
        QFile::link(HomePath(QStringLiteral("Elsewhere/Phone")), HomePath(QStringLiteral("Pictures/Phone"))));
    // The folder behind this link is outside Pictures, so its picture is expected under the path
    // through the link.
    const QString linkedPhone = HomePath(QStringLiteral("Pictures/Phone/")) + QFileInfo(phone[0]).fileName();
    const QString added = HomePath(QStringLiteral("Pictures/Deep/Trip/New.jpg"));
    const auto check = [&](const TCollectionFile& collection, int pictures) {
        for (const QString& file : trip)
            EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrNormal}) << file.toStdString();
        EXPECT_EQ(AttrsOf(collection, linkedPhone), QList<qlonglong>{AttrNormal})
            << "the link that leads out";
        // The percent sign stands for whatever follows the link's name, and no Attr is asked for,
        // so a row in any state under that path fails.
        EXPECT_EQ(collection.Count(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName LIKE ?"),
                                   {HomePath(QStringLiteral("Pictures/Link/%"))}),
                  0)
            << "recorded under the link's name";
        EXPECT_EQ(RecordCount(collection), pictures);
    };
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        // Two pictures in Trip and one through the Phone link. Recording the linked folder as well
        // would give five.
        check(collection, 3);
        // Written under the real folder, yet visible through Link too, so following the link while
        // the program runs could record it a second time.
        MakePhoto(added, 7);
        EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, added) == QList<qlonglong>{AttrNormal}; }))
            << "a picture copied in has no record";
        ASSERT_TRUE(WaitForCollectionToSettle());
        check(collection, 4);
    });
    EXPECT_EQ(code, 0);
}

// A PNG saved under a .jpg name, found at the start and copied in while the program runs: the
// picture is read by what it holds, not by its name, and recorded like any other.
TEST_F(CollectionOutsideScenario, APictureWhoseNameGivesTheWrongFormatIsRecorded) {
    const QString atStart = HomePath(QStringLiteral("Pictures/Misc/Altai.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(atStart).path()));
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    // The format is given outright; left out, Qt would choose it from the .jpg ending and write a
    // JPEG.
    ASSERT_TRUE(picture.save(atStart, "PNG"));
    // Prepared outside Pictures and moved in later with a single rename, so the program does not
    // meet a half-written file.
    const QString staged = HomePath(QStringLiteral("Downloads/Dune.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(staged).path()));
    picture.fill(QColor(200, 160, 40));
    ASSERT_TRUE(picture.save(staged, "PNG"));
    const QString copiedIn = HomePath(QStringLiteral("Pictures/Misc/Dune.jpg"));

    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        const auto width = [&](const QString& file) {
            // Asks for a live record, so a picture that is recorded but missing or deleted does
            // not give its width. A width of 800 shows that the PNG data was really read.
            return collection.Value(QStringLiteral("SELECT Width FROM ImageTable WHERE FFileName = ? AND Attr = 0"),
                                    {file})
                .toInt();
        };
        EXPECT_TRUE(WaitFor([&] { return width(atStart) == 800; }, 10000)) << "found at the start";
        ASSERT_TRUE(Rename(staged, copiedIn));
        EXPECT_TRUE(WaitFor([&] { return width(copiedIn) == 800; })) << "copied in while the program runs";
    });
    EXPECT_EQ(code, 0);
    // One row for each of the two pictures; Dune.jpg was prepared in Downloads and adds none for
    // that place.
    EXPECT_EQ(RecordCount(CurrentCollection()), 2);
}

// Two copies of a picture whose file was deleted arrive together: one takes the old record over,
// the other gets a record of its own at once; neither waits for a later start.
TEST_F(CollectionOutsideScenario, TwoCopiesOfADeletedPictureArrivingTogetherBothGetARecord) {
    const QString hills = MakePhoto(HomePath(QStringLiteral("Pictures/Old/Hills.jpg")));
    const QStringList others = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    RecordedByAnEarlierStart(QStringList{hills} + others);
    if (HasFatalFailure())
        return;
    // Noted before the file is deleted, to find out later which copy took this record over.
    const qlonglong hillsId = IdOf(TCollectionFile(DocumentsCollectionFile()), hills);
    ASSERT_GT(hillsId, 0);
    const QStringList copies{HomePath(QStringLiteral("Pictures/Bulk/w71.jpg")),
                             HomePath(QStringLiteral("Pictures/Bulk/w72.jpg"))};
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/Bulk"))));
    // The copies are made before the source is removed, and both while no program runs, so the
    // next start meets them at the same time as the loss of the first file.
    for (const QString& copy : copies)
        ASSERT_TRUE(QFile::copy(hills, copy));
    ASSERT_TRUE(QFile::remove(hills));

    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        // Waits just for one record per copy. Its state and whose record it is are looked at after
        // the run.
        for (const QString& copy : copies)
            EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, copy).size() == 1; }, 10000))
                << copy.toStdString() << " has no record";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    QList<qlonglong> ids;
    for (const QString& copy : copies) {
        const QList<qlonglong> attrs = AttrsOf(collection, copy);
        // Fatal, because the next line reads the first value, and the comparison of the two IDs
        // below needs both to have been added.
        ASSERT_EQ(attrs.size(), 1) << copy.toStdString();
        EXPECT_NE(attrs[0], AttrDeleted) << copy.toStdString();
        ids.append(IdOf(collection, copy));
    }
    // Either copy may have taken the old record; which of them it is does not matter.
    EXPECT_TRUE(ids.contains(hillsId)) << "neither copy kept the deleted picture's record";
    EXPECT_NE(ids[0], ids[1]);
    // Two copies and the picture in Trip. Had the deleted picture's row been left behind and two
    // new ones made, there would be four.
    EXPECT_EQ(RecordCount(collection), 3);
}

} // namespace
