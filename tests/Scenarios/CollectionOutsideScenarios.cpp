// Other programs change the pictures under the collection, while the program runs and while it is
// closed: every file keeps one live record, and a record keeps its ID whatever happened to its file.
#include "CollectionRecordsSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>

using namespace Scenario;

namespace {

constexpr qlonglong AttrNormal = 0;
constexpr qlonglong AttrDeleted = 4;

class CollectionOutsideScenario : public TScenario {};

QString DocumentsCollectionFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Photos - %1.lumoria").arg(LoginName()));
}

qlonglong IdOf(const TCollectionFile& collection, const QString& file) {
    return collection.Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ?"), {file})
        .toLongLong();
}

int RecordCount(const TCollectionFile& collection) {
    return collection.Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt();
}

bool Rename(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// An earlier start recorded the pictures and noted the folders it had seen; then the program ended.
void RecordedByAnEarlierStart(const QStringList& pictures) {
    const QString collectionFile = DocumentsCollectionFile();
    TProgramProcess earlier;
    ASSERT_TRUE(earlier.Started()) << std::strerror(earlier.Error());
    ASSERT_TRUE(WaitOutside([&] { return RecordCountOutside(collectionFile) == pictures.size(); }, 120000))
        << "the earlier start did not record the pictures";
    const QDir caches(HomePath(QStringLiteral(".local/share/Lumoria/FolderCache")));
    ASSERT_TRUE(WaitOutside(
        [&] {
            return !caches
                        .entryList({QFileInfo(collectionFile).fileName() + QStringLiteral("*[0-9].cache")},
                                   QDir::Files)
                        .isEmpty();
        },
        60000))
        << "the earlier start's synchronisation did not end";
    ASSERT_TRUE(CheckpointOutside(collectionFile));
}

// A metadata tool's default save: the original is renamed away beside the picture and a new file
// is written under the picture's name. With exiftool on the machine the tool itself does it.
struct TRenameAwaySave {
    const char* Name;
    bool RealTool;
};

void PrintTo(const TRenameAwaySave& save, std::ostream* out) {
    *out << save.Name;
}

class EditThatRenamesTheOriginalAway : public CollectionOutsideScenario,
                                       public testing::WithParamInterface<TRenameAwaySave> {};

TEST_P(EditThatRenamesTheOriginalAway, KeepsThePictureLiveUnderItsRecord) {
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (GetParam().RealTool && exiftool.isEmpty())
        GTEST_SKIP() << "exiftool is not installed; the hand-written case writes the same files";
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString edited = MakePhoto(HomePath(QStringLiteral("Downloads/Edited.jpg")), 1, 640, 480);
    const QString target = trip[0];
    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        const qlonglong id = IdOf(collection, target);
        ASSERT_GT(id, 0);

        if (GetParam().RealTool) {
            ASSERT_EQ(QProcess::execute(exiftool, {QStringLiteral("-q"), QStringLiteral("-XPKeywords=autumn"),
                                                   target}),
                      0);
            ASSERT_TRUE(QFileInfo::exists(target + QStringLiteral("_original")));
        } else {
            ASSERT_TRUE(Rename(target, target + QStringLiteral("_original")));
            ASSERT_TRUE(QFile::copy(edited, target));
        }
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
        Pause(1500);
        EXPECT_EQ(AttrsOf(collection, target), QList<qlonglong>{AttrNormal})
            << "the picture is there, its record is not live";
        EXPECT_EQ(IdOf(collection, target), id);
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(AttrsOf(collection, target), QList<qlonglong>{AttrNormal});
    EXPECT_EQ(RecordCount(collection), 2) << "the renamed-away original got a record of its own";
}

INSTANTIATE_TEST_SUITE_P(Scenario, EditThatRenamesTheOriginalAway,
                         testing::Values(TRenameAwaySave{"WrittenByHand", false}, TRenameAwaySave{"Exiftool", true}),
                         [](const testing::TestParamInfo<TRenameAwaySave>& info) {
                             return std::string(info.param.Name);
                         });

// Pictures deleted, and a whole folder, while the program was closed: the next start takes them out
// of the collection as it does with a file deleted while it runs; what is left stays live.
TEST_F(CollectionOutsideScenario, PicturesDeletedWhileTheProgramWasClosedAreGoneAfterTheNextStart) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    const QStringList old = MakePhotos(HomePath(QStringLiteral("Pictures/Old/Scans")), 2, 4);
    const QStringList lone = MakePhotos(HomePath(QStringLiteral("Pictures/Lone")), 1, 6);
    RecordedByAnEarlierStart(trip + old + lone);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::remove(trip[1]));
    ASSERT_TRUE(QFile::remove(lone[0]));
    ASSERT_TRUE(QDir(HomePath(QStringLiteral("Pictures/Old"))).removeRecursively());

    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        for (const QString& file : QStringList{trip[1], lone[0]} + old)
            EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, file) == QList<qlonglong>{AttrDeleted}; }, 10000))
                << file.toStdString() << " is still a live record";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    for (const QString& file : {trip[0], trip[2]})
        EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrNormal}) << file.toStdString();
    for (const QString& file : QStringList{trip[1], lone[0]} + old)
        EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{AttrDeleted}) << file.toStdString();
}

// The same picture under two names: renaming one of them, while the program was closed and while it
// runs, keeps that file's record, and with it its ID.
TEST_F(CollectionOutsideScenario, RenamingAPictureThatHasATwinKeepsItsRecord) {
    const QString leaf = MakePhoto(HomePath(QStringLiteral("Pictures/Misc/Leaf.jpg")));
    const QString twin = HomePath(QStringLiteral("Pictures/Misc/Leaf-copy.jpg"));
    ASSERT_TRUE(QFile::copy(leaf, twin));
    const QStringList others = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    RecordedByAnEarlierStart(QStringList{leaf, twin} + others);
    if (HasFatalFailure())
        return;
    const TCollectionFile before(DocumentsCollectionFile());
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
        EXPECT_EQ(IdOf(collection, closedName), leafId) << "renamed while the program was closed";
        EXPECT_EQ(IdOf(collection, twin), twinId);

        ASSERT_TRUE(Rename(twin, liveName));
        EXPECT_TRUE(WaitFor([&] { return IdOf(collection, liveName) != 0; }))
            << "the picture renamed while the program runs has no record";
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(IdOf(collection, liveName), twinId) << "renamed while the program runs";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(IdOf(collection, closedName), leafId);
    EXPECT_EQ(IdOf(collection, liveName), twinId);
    EXPECT_EQ(collection.Count(QStringLiteral("SELECT ID FROM ImageTable WHERE Attr <> 4")), 3)
        << "the renames made records of their own";
    EXPECT_EQ(RecordCount(collection), 3);
}

// A PNG saved under a .jpg name, found at the start and copied in while the program runs: the
// picture is read by what it holds, not by its name, and recorded like any other.
TEST_F(CollectionOutsideScenario, APictureWhoseNameGivesTheWrongFormatIsRecorded) {
    const QString atStart = HomePath(QStringLiteral("Pictures/Misc/Altai.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(atStart).path()));
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(atStart, "PNG"));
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
            return collection.Value(QStringLiteral("SELECT Width FROM ImageTable WHERE FFileName = ? AND Attr = 0"),
                                    {file})
                .toInt();
        };
        EXPECT_TRUE(WaitFor([&] { return width(atStart) == 800; }, 10000)) << "found at the start";
        ASSERT_TRUE(Rename(staged, copiedIn));
        EXPECT_TRUE(WaitFor([&] { return width(copiedIn) == 800; })) << "copied in while the program runs";
    });
    EXPECT_EQ(code, 0);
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
    const qlonglong hillsId = IdOf(TCollectionFile(DocumentsCollectionFile()), hills);
    ASSERT_GT(hillsId, 0);
    const QStringList copies{HomePath(QStringLiteral("Pictures/Bulk/w71.jpg")),
                             HomePath(QStringLiteral("Pictures/Bulk/w72.jpg"))};
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/Bulk"))));
    for (const QString& copy : copies)
        ASSERT_TRUE(QFile::copy(hills, copy));
    ASSERT_TRUE(QFile::remove(hills));

    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        const TCollectionFile collection = CurrentCollection();
        for (const QString& copy : copies)
            EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, copy).size() == 1; }, 10000))
                << copy.toStdString() << " has no record";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    QList<qlonglong> ids;
    for (const QString& copy : copies) {
        const QList<qlonglong> attrs = AttrsOf(collection, copy);
        ASSERT_EQ(attrs.size(), 1) << copy.toStdString();
        EXPECT_NE(attrs[0], AttrDeleted) << copy.toStdString();
        ids.append(IdOf(collection, copy));
    }
    EXPECT_TRUE(ids.contains(hillsId)) << "neither copy kept the deleted picture's record";
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(RecordCount(collection), 3);
}

} // namespace
