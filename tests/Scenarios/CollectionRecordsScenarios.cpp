// The collection's records stay one per file whatever happens to the files and to the collection file
// itself: copies, folders renamed outside, a damaged file, a program ended in the middle of its work.
#include "CollectionSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
