// The viewer tells the truth about its files when another program changes them while it is open: a
// renamed picture keeps its place and its record under the new name, a picture written again in place
// is shown as it is now, and a picture renamed just after it came keeps its place in the list.
#include "CollectionSupport.h"
#include "ViewerOpenSupport.h"
#include "ViewerSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"
#include "uViewerPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

using namespace Scenario;

namespace {

class ViewerOutsideChangeScenario : public TScenario {};

// The names of the viewer's list, in its order.
QStringList ListedNames(TViewer* viewer) {
    QStringList names;
    for (int i = 0; i < viewer->Items().Count(); ++i)
        names << QFileInfo(viewer->Items().Items(i).FileName).fileName();
    return names;
}

// The ID of the file's record the collection counts (not marked as gone); 0 when there is none.
qlonglong LiveID(const QString& fileName) {
    return CurrentCollection()
        .Value(QStringLiteral("SELECT ID FROM ImageTable WHERE FFileName = ? AND Attr <> 4"), {fileName})
        .toLongLong();
}

bool RenameOutside(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

TEST_F(ViewerOutsideChangeScenario, APictureRenamedOutsideKeepsItsPlaceAndItsRecord) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);
    const QString beach = folder.filePath(QStringLiteral("beach.jpg"));
    const QString sunset = folder.filePath(QStringLiteral("sunset.jpg"));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0002.jpg"), 3);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return LiveID(photos[0]) != 0 && LiveID(photos[1]) != 0; }))
            << "the photos have no records";
        const qlonglong firstID = LiveID(photos[0]);
        const qlonglong shownID = LiveID(photos[1]);

        // A picture of the list, then the shown one, get other names.
        ASSERT_TRUE(RenameOutside(photos[0], beach));
        ASSERT_TRUE(RenameOutside(photos[1], sunset));
        EXPECT_TRUE(WaitFor([&] {
            return ListedNames(viewer) ==
                   QStringList({QStringLiteral("beach.jpg"), QStringLiteral("sunset.jpg"),
                                QStringLiteral("IMG_0003.jpg")});
        })) << ListedNames(viewer).join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] {
            return !viewer->Loading() && viewer->CurrentlyLoadedFile() == sunset &&
                   viewer->windowTitle().contains(QStringLiteral("sunset.jpg")) &&
                   viewer->windowTitle().contains(QStringLiteral("[2/3]"));
        })) << viewer->windowTitle().toStdString();

        // The records follow under their IDs; nothing is marked as gone.
        EXPECT_TRUE(WaitFor([&] { return LiveID(beach) == firstID && LiveID(sunset) == shownID; }))
            << "beach " << LiveID(beach) << " (was " << firstID << "), sunset " << LiveID(sunset) << " (was "
            << shownID << ")";
        EXPECT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(CurrentCollection().RecordsOf(photos[0]), 0);
        EXPECT_EQ(CurrentCollection().RecordsOf(photos[1]), 0);
        EXPECT_EQ(AttrsOf(CurrentCollection(), beach).count(qlonglong(4)), 0);
        EXPECT_EQ(AttrsOf(CurrentCollection(), sunset).count(qlonglong(4)), 0);
        EXPECT_EQ(viewer->Item().ID, shownID) << "the shown picture lost its record";

        // Stepping goes over the renamed pictures as over any other.
        Key(viewer, Qt::Key_Left);
        EXPECT_TRUE(WaitFor([&] {
            return !viewer->Loading() && viewer->CurrentlyLoadedFile() == beach && viewer->ImageExists() &&
                   viewer->windowTitle().contains(QStringLiteral("[1/3]"));
        })) << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The title's size of the shown picture is the file's as it is now.
bool ShowsSize(TViewer* viewer, const QString& fileName, QSize size) {
    const QString dimensions = QStringLiteral("[%1x%2]").arg(size.width()).arg(size.height());
    return !viewer->Loading() && viewer->CurrentlyLoadedFile() == fileName && viewer->ImageExists() &&
           viewer->windowTitle().contains(dimensions) && viewer->Picture().SourceBitmap.size() == size;
}

// Another program writes new content into the file: in place, or through a file of its own renamed
// over it, as editors save.
void RewriteOutside(const QString& fileName, QSize size, bool throughRename) {
    const QString made = QFileInfo(fileName).dir().filePath(QStringLiteral(".made.jpg"));
    MakePhoto(made, 1, size.width(), size.height());
    if (throughRename) {
        ASSERT_TRUE(RenameOutside(made, fileName));
        return;
    }
    const QByteArray bytes = FileBytes(made);
    ASSERT_TRUE(QFile::remove(made));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST_F(ViewerOutsideChangeScenario, APictureWrittenAgainOutsideIsShownAsItIsNow) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"), 3);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return ShowsSize(viewer, photos[0], QSize(800, 600)); }));
        // Time for the next picture to be made ready.
        Pause(1500);

        // The shown picture, written in place, then saved over.
        RewriteOutside(photos[0], QSize(400, 300), false);
        EXPECT_TRUE(WaitFor([&] { return ShowsSize(viewer, photos[0], QSize(400, 300)); }, 10000))
            << "written in place: " << viewer->windowTitle().toStdString();
        // The collection takes the new content in and writes its own info back into the file; changes
        // while the program writes are its own.
        EXPECT_TRUE(WaitForCollectionToSettle());
        Pause(2500);
        RewriteOutside(photos[0], QSize(640, 480), true);
        EXPECT_TRUE(WaitFor([&] { return ShowsSize(viewer, photos[0], QSize(640, 480)); }, 10000))
            << "saved over: " << viewer->windowTitle().toStdString();
        EXPECT_EQ(ListedNames(viewer),
                  QStringList({QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg"),
                               QStringLiteral("IMG_0003.jpg")}));

        // The next one, made ready before it changed, shows as it is now when stepped onto.
        RewriteOutside(photos[1], QSize(320, 240), false);
        Pause(1500);
        Key(viewer, Qt::Key_Right);
        EXPECT_TRUE(WaitFor([&] { return ShowsSize(viewer, photos[1], QSize(320, 240)); }, 10000))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerOutsideChangeScenario, APictureRenamedJustAfterItCameStaysInTheList) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 2);
    const QString fresh = folder.filePath(QStringLiteral("IMG_0003.jpg"));
    const QString renamed = folder.filePath(QStringLiteral("IMG_0004.jpg"));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"), 2);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 2; }));
        MakePhoto(fresh);
        ASSERT_TRUE(WaitFor([&] { return ListedNames(viewer).contains(QStringLiteral("IMG_0003.jpg")); }))
            << "the new picture stays out";
        // About the time the collection takes the new file in.
        Pause(2000);
        ASSERT_TRUE(RenameOutside(fresh, renamed));
        const QStringList expected = {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg"),
                                      QStringLiteral("IMG_0004.jpg")};
        EXPECT_TRUE(WaitFor([&] { return ListedNames(viewer) == expected; }, 10000))
            << ListedNames(viewer).join(u',').toStdString();
        // And it stays there once the collection has it.
        EXPECT_TRUE(WaitFor([&] { return LiveID(renamed) != 0; })) << "the renamed picture has no record";
        EXPECT_TRUE(WaitForCollectionToSettle());
        Pause(1000);
        EXPECT_EQ(ListedNames(viewer), expected);
        Key(viewer, Qt::Key_Left);
        EXPECT_TRUE(WaitFor([&] { return ShowsSize(viewer, renamed, QSize(800, 600)); }))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace
