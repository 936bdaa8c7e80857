// The explorer and the disk: what the list shows follows the shown folder as other programs change it.
#include "ScenarioSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

using namespace Scenario;

namespace {

class ExplorerDiskScenario : public TScenario {};

QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

TEST_F(ExplorerDiskScenario, FilesMadeOutsideTheShownFolderNeverEnterItsListNorItsDelete) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Earlier")), 1, 50);
    const QStringList trip = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    const QString temp = QDir::tempPath();
    // Made while the folder is shown: in a folder shown before, in its parent, in the home folder and in
    // the temporary folder, files and folders alike.
    const QStringList outsideFiles{HomePath(QStringLiteral("Pictures/Earlier/IMG_0060.jpg")),
                                   HomePath(QStringLiteral("Pictures/IMG_0070.jpg")),
                                   HomePath(QStringLiteral("IMG_0080.jpg")),
                                   temp + QStringLiteral("/IMG_0090.jpg")};
    const QStringList outsideFolders{HomePath(QStringLiteral("Pictures/Earlier/NewEarlier")),
                                     HomePath(QStringLiteral("Pictures/NewParent")),
                                     HomePath(QStringLiteral("victim_dir")),
                                     temp + QStringLiteral("/NewTemp")};
    const QString inside = HomePath(QStringLiteral("Pictures/Trip/IMG_0004.jpg"));
    Answer(QStringLiteral("to the trash?"), ID_YES);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Earlier")));
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        for (const QString& folder : outsideFolders)
            ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
        for (const QString& file : outsideFiles)
            MakePhoto(file);
        // One change of the shown folder itself: once it shows, the watches had their batches.
        MakePhoto(inside);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0004.jpg")); }))
            << "a picture written into the shown folder never showed";
        Pause(2000);
        EXPECT_EQ(Sorted(explorer.Names()),
                  (QStringList{"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "IMG_0004.jpg"}));
        explorer.Key(Qt::Key_A, Qt::ControlModifier);
        explorer.Key(Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([&] { return QDir(HomePath(QStringLiteral("Pictures/Trip"))).isEmpty(); }))
            << "Ctrl+A, Del left files of the shown folder";
        EXPECT_TRUE(WaitFor([&] { return explorer.Names().isEmpty(); }))
            << explorer.Names().join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
    for (const QString& file : outsideFiles)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    for (const QString& folder : outsideFolders)
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_TRUE(QFile::exists(HomePath(QStringLiteral("Pictures/Earlier/IMG_0050.jpg"))));
}

// Other programs save a photo in the ways they do: a new copy written beside it and renamed over it, the
// original renamed away and the photo written anew, the file deleted and written again. The list keeps
// one item per file on disk, and the viewer counts the files.
TEST_F(ExplorerDiskScenario, APhotoSavedOverByAnotherProgramKeepsOneItem) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList trip = MakePhotos(folder, 4);
    const QString other = MakePhoto(HomePath(QStringLiteral("other.jpg")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_EQ(explorer.Names().size(), 4);
        const QByteArray picture = FileBytes(other);
        const auto write = [&](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size();
        };
        // Beside it, listed for a moment, then over it.
        const QString copy = trip[0] + QStringLiteral("_exiftool_tmp");
        ASSERT_TRUE(write(copy));
        EXPECT_TRUE(WaitFor([&] { return explorer.Names().contains(QFileInfo(copy).fileName()); }, 10000));
        ASSERT_TRUE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(trip[0]).constData()) ==
                    0);
        // The original renamed away, then the photo written anew; the original is removed after.
        const QString original = trip[1] + QStringLiteral("_original");
        ASSERT_TRUE(QFile::rename(trip[1], original));
        ASSERT_TRUE(write(trip[1]));
        Pause(1500);
        ASSERT_TRUE(QFile::remove(original));
        // Deleted and written again.
        ASSERT_TRUE(QFile::remove(trip[2]));
        ASSERT_TRUE(write(trip[2]));
        Pause(3000);
        QStringList onDisk = QDir(folder).entryList(QDir::Files);
        onDisk.sort();
        EXPECT_TRUE(WaitFor([&] { return Sorted(explorer.Names()) == onDisk; }, 15000))
            << "listed: " << Sorted(explorer.Names()).join(u',').toStdString()
            << "\non disk: " << onDisk.join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerDiskScenario, OneDoubleClickOpensAFolderAndAPictureInTheViewer) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip/Beach")), 2);
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2, 10);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // Neither is selected before its double-click.
        explorer.DoubleClickItem(QStringLiteral("Beach"));
        ASSERT_TRUE(explorer.WaitUntilListed(HomePath(QStringLiteral("Pictures/Trip/Beach"))))
            << "one double-click did not open the folder; the explorer shows "
            << explorer.CurrentPath().toStdString();
        EXPECT_TRUE(explorer.Shows(QStringLiteral("IMG_0001.jpg")));
        explorer.DoubleClickItem(QStringLiteral("IMG_0002.jpg"));
        EXPECT_NE(WaitForWindow(QStringLiteral("TViewer"), 15000), nullptr)
            << "one double-click did not open the picture in the viewer";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerDiskScenario, AFolderListsByNameWhateverOrderItsFilesWereWritten) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    for (const int number : {3, 1, 2})
        MakePhotos(trip, 1, number);
    for (const char* folder : {"Zoo", "Alps", "Mill"})
        ASSERT_TRUE(QDir().mkpath(trip + u'/' + QLatin1String(folder)));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip);
        EXPECT_EQ(explorer.Names(),
                  (QStringList{"Alps", "Mill", "Zoo", "IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"}));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerDiskScenario, DeletingTheShownFolderFromOutsideShowsTheNearestFolderLeftAbove) {
    const QString trip = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(trip + QStringLiteral("/Beach/Dunes"), 1);
    MakePhotos(trip, 1, 5);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(trip + QStringLiteral("/Beach/Dunes"));
        ASSERT_TRUE(QDir(trip + QStringLiteral("/Beach")).removeRecursively());
        const auto shown = [&] {
            const auto windows = ExplorerWindows();
            return windows.size() == 1 && windows.front() == &explorer.Form() &&
                   QDir::cleanPath(explorer.CurrentPath()) == trip;
        };
        ASSERT_TRUE(WaitFor(shown, 15000)) << "the window did not go to the folder above the deleted ones";
        ASSERT_TRUE(explorer.WaitUntilListed(trip));
        EXPECT_EQ(explorer.Names(), QStringList{"IMG_0005.jpg"});
        Pause(1000);
        EXPECT_EQ(ExplorerWindows().size(), 1u) << "the window closed";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
