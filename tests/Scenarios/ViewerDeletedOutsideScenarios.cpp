// A picture deleted from a shell leaves the collection's lists: its record is only marked as gone, and
// neither a search of the collection nor the viewer opened from its result shows it again.
#include "CollectionSupport.h"
#include "ExplorerSearchSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

using namespace Scenario;

namespace {

// Removes the second of three made photos with a plain file removal while the program runs, then
// follows its record through three places. The record must first turn to attribute 4, then stay
// out of a collection search for "IMG", then stay out of the list of the viewer opened from that
// result. Each stage starts only after the one before has been waited for.
class DeletedOutsideScenario : public TScenario {};

TEST_F(DeletedOutsideScenario, APictureDeletedFromAShellLeavesTheCollectionsListsAndTheViewers) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);

    // A failed ASSERT returns from this lambda only, not from the test body.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(photos[1]) == 1; })) << "no record";
        EXPECT_TRUE(WaitForCollectionToSettle());
        ASSERT_TRUE(QFile::remove(photos[1]));
        // The whole list is compared, so a row that vanished or a second row for the file fails as
        // well as a wrong attribute.
        ASSERT_TRUE(WaitFor([&] { return AttrsOf(CurrentCollection(), photos[1]) == QList<qlonglong>{4}; }))
            << "the record is not marked as gone";
        EXPECT_TRUE(WaitForCollectionToSettle());

        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        SearchFor(explorer, QStringLiteral("IMG"));
        // Two or more names, not exactly two, so a wrongly listed third photo reaches the check
        // below and is named there.
        ASSERT_TRUE(
            WaitFor([&] { return explorer.WaitUntilListed() && explorer.Names().size() >= 2; }, 20000))
            << explorer.Names().join(u',').toStdString();
        EXPECT_FALSE(explorer.Shows(QStringLiteral("IMG_0002.jpg")))
            << explorer.Names().join(u',').toStdString();

        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(window);
        auto* viewer = static_cast<TViewer*>(window.data());
        ASSERT_TRUE(WaitFor([&] { return !viewer->Loading() && viewer->ImageExists(); }));
        QStringList listed;
        for (int i = 0; i < viewer->Items().Count(); ++i)
            listed << QFileInfo(viewer->Items().Items(i).FileName).fileName();
        EXPECT_FALSE(listed.contains(QStringLiteral("IMG_0002.jpg"))) << listed.join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace
