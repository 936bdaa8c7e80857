// The collection as a new user meets it: made at the first start, kept in step with the Pictures folder
// while other programs add and delete files there.
#include "CollectionSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

using namespace Scenario;

namespace {

// Drives the whole program against pictures made under HomePath and compares the collection's
// records with what other programs do to the files. Each scenario acts inside the lambda given to
// RunProgram, then checks the collection again once the program has ended. A change on disk is
// followed first by a wait for the expected record, then by WaitForCollectionToSettle, so that
// exact counts are read from a quiet collection. A failed ASSERT leaves only the lambda, so the
// checks after RunProgram still run.
class CollectionScenario : public TScenario {};

// A picture deleted outside keeps its record, which then carries this Attr; pictures still on disk
// have 0.
constexpr qlonglong AttrDeleted = 4;

TEST_F(CollectionScenario, TheFirstStartCollectsPicturesAndFollowsFilesAddedAndDeletedOutside) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    // A picture elsewhere, which another program copies into the watched tree later.
    const QString download = MakePhoto(HomePath(QStringLiteral("Downloads/Beach.jpg")));
    // QFile::copy does not create missing folders, so the target folder has to exist beforehand.
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/New"))));
    const QString copied = HomePath(QStringLiteral("Pictures/New/Beach.jpg"));
    const QString removed = trip[1];

    const int code = RunProgram([&] {
        WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle()) << "the first synchronisation did not end";
        const TCollectionFile collection = CurrentCollection();
        for (const QString& file : trip)
            EXPECT_EQ(collection.RecordsOf(file), 1) << file.toStdString();

        ASSERT_TRUE(QFile::copy(download, copied));
        // The wait ends at the first record; only the exact count after settling shows a duplicate
        // that came later.
        EXPECT_TRUE(WaitFor([&] { return collection.RecordsOf(copied) > 0; }))
            << "the picture copied into the Pictures folder was never recorded";
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(collection.RecordsOf(copied), 1);

        ASSERT_TRUE(QFile::remove(removed));
        // The whole list is compared, so a removed record ({}) fails just as a duplicate ({4, 4})
        // does.
        EXPECT_TRUE(WaitFor([&] { return AttrsOf(collection, removed) == QList<qlonglong>{AttrDeleted}; }))
            << "the record of the picture deleted outside has Attr "
            << QStringList([&] {
                   // GoogleTest evaluates the streamed message only on failure, so this reads the
                   // values left when the wait gave up.
                   QStringList texts;
                   for (const qlonglong attr : AttrsOf(collection, removed))
                       texts << QString::number(attr);
                   return texts;
               }())
                   .join(u',')
                   .toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    // The user waits a few seconds at most for the program to end, never a minute.
    EXPECT_LT(QuitMs(), 15000);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const TCollectionFile collection = CurrentCollection();
    // For the login name "anna" this expects "Photos - anna.lumoria" in the documents folder.
    EXPECT_EQ(QFileInfo(collection.FileName()).absoluteFilePath(),
              QDir(documents).filePath(QStringLiteral("Photos - %1.lumoria").arg(LoginName())));
    for (const QString& file : {trip[0], trip[2], copied})
        EXPECT_EQ(AttrsOf(collection, file), QList<qlonglong>{0}) << file.toStdString();
    EXPECT_EQ(AttrsOf(collection, removed), QList<qlonglong>{AttrDeleted});
    EXPECT_EQ(collection.RecordsOf(download), 0) << "a file outside the synchronised folders was recorded";
}

} // namespace

namespace {

// Editors save by writing a temporary file beside the picture and renaming it over the picture; the
// temporary file's name differs from program to program.
struct TSaveThroughRename {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* Name;
    QString Temporary;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct.
void PrintTo(const TSaveThroughRename& save, std::ostream* out) {
    *out << save.Name;
}

class PictureSavedThroughRename : public TScenario, public testing::WithParamInterface<TSaveThroughRename> {};

TEST_P(PictureSavedThroughRename, KeepsItsOneRecordAndItsOneItemInTheList) {
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    // The wait below looks for width 640, so the pictures from MakePhotos must have another width,
    // or it would end before the save is noticed.
    const QString edited = MakePhoto(HomePath(QStringLiteral("Downloads/Edited.jpg")), 1, 640, 480);
    const QString target = trip[0];
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        const TCollectionFile collection = CurrentCollection();
        ASSERT_EQ(collection.RecordsOf(target), 1);
        // Taken before the save: the wait then follows this very record, and one made anew under
        // another ID would not satisfy it.
        const QVariant id =
            collection.Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ?"), {target});

        const QString temporary = HomePath(QStringLiteral("Pictures/Trip/") + GetParam().Temporary);
        ASSERT_TRUE(QFile::copy(edited, temporary));
        // POSIX rename replaces an existing target in one step, whereas QFile::rename refuses to
        // overwrite.
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()),
                  0);
        EXPECT_TRUE(WaitFor([&] {
            return collection.Value(QStringLiteral("SELECT Width FROM ImageTable WHERE ID = ?"), {id})
                       .toInt() == 640;
        })) << "the record does not show the picture saved over it";
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(collection.RecordsOf(target), 1);
        // Gives a late list update time to show a stray item for the temporary file.
        Pause(1000);
        EXPECT_EQ(explorer.Names(), (QStringList{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}));
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(collection.RecordsOf(target), 1);
    // Counts the whole table, so a record left for the temporary name would make it 3.
    EXPECT_EQ(collection.Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable")).toInt(), 2);
    EXPECT_EQ(
        collection.Value(QStringLiteral("SELECT FileSize FROM ImageTable WHERE FFileName = ?"), {target})
            .toLongLong(),
        QFileInfo(target).size());
}

// Only the last temporary name ends in .jpg, so it alone looks like a new picture beside the old
// one.
INSTANTIATE_TEST_SUITE_P(
    Scenario, PictureSavedThroughRename,
    testing::Values(TSaveThroughRename{"HiddenTemporary", QStringLiteral(".IMG_0001.jpg.tmp")},
                    TSaveThroughRename{"PartialDownload", QStringLiteral("x.jpg.part")},
                    TSaveThroughRename{"MetadataTool", QStringLiteral("IMG_0001.jpg_exiftool_tmp")},
                    TSaveThroughRename{"PictureName", QStringLiteral("IMG_0001-new.jpg")}),
    [](const testing::TestParamInfo<TSaveThroughRename>& info) { return std::string(info.param.Name); });

} // namespace
