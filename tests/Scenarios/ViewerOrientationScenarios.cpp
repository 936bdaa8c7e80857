// Another program sets a photo's orientation tag while the viewer shows it: the viewer shows the photo
// the way the tag says at once, the record keeps the tag's turn, and a turn in the viewer then turns what
// the user sees, by the quarter asked for.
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
#include <QImageReader>

#include <cstdio>

using namespace Scenario;

namespace {

// The photo as another program shows it: its orientation tag applied.
QImage Upright(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB888);
}

// The mean difference of two pictures of one size, 0 to 255; 255 for sizes that differ.
double Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * ((a.height() + 3) / 4) * ((a.width() + 3) / 4));
}

// As exiftool writes a tag: into a copy of its own, renamed over the file.
void SetOrientationOutside(const QString& path, int orientation) {
    const QString copy = path + QStringLiteral("_exiftool_tmp");
    ASSERT_TRUE(QFile::copy(path, copy));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(copy).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
        image->writeMetadata();
    } catch (const Exiv2::Error& e) {
        FAIL() << e.what();
    }
#pragma GCC diagnostic pop
    ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
}

qlonglong RecordRotation(const QString& path) {
    return CurrentCollection()
        .Value(QStringLiteral("SELECT Rotated FROM ImageTable WHERE FFileName = ? AND Attr <> 4"), {path})
        .toLongLong();
}

struct TOrientationCase {
    const char* Name;
    int Before; // the tag the photo comes with
    int After;  // the tag another program sets
};

class ViewerOrientationScenario : public TScenario, public testing::WithParamInterface<TOrientationCase> {};

TEST_P(ViewerOrientationScenario, AnOrientationSetOutsideIsShownAndTheNextTurnFollowsIt) {
    const TOrientationCase& c = GetParam();
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 1);
    // Whole JPEG blocks: the turn loses nothing.
    const QString photo = MakePhoto(folder.filePath(QStringLiteral("IMG_0005.jpg")), c.Before, 800, 608);
    const auto shownSize = [](int orientation) {
        return orientation == 6 || orientation == 8 ? QSize(608, 800) : QSize(800, 608);
    };
    const auto shows = [&](TViewer* viewer, QSize size) {
        return !viewer->Loading() && viewer->CurrentlyLoadedFile() == photo && viewer->ImageExists() &&
               viewer->Picture().SourceBitmap.size() == size &&
               viewer->windowTitle().contains(QStringLiteral("[%1x%2]").arg(size.width()).arg(size.height()));
    };

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0005.jpg"), 2);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(photo) == 1; })) << "no record";
        ASSERT_TRUE(WaitFor([&] { return shows(viewer, shownSize(c.Before)); }))
            << viewer->windowTitle().toStdString();
        EXPECT_TRUE(WaitForCollectionToSettle());
        Pause(2500);

        SetOrientationOutside(photo, c.After);
        const QImage seen = Upright(photo);
        EXPECT_TRUE(WaitFor([&] { return shows(viewer, shownSize(c.After)); }, 15000))
            << "still shown as before: " << viewer->windowTitle().toStdString();
        EXPECT_TRUE(WaitForCollectionToSettle());
        EXPECT_TRUE(WaitFor([&] { return RecordRotation(photo) % 8 == (c.After == 6 ? 1 : 0); }))
            << "the record keeps turn " << RecordRotation(photo);
        Pause(1500);

        // A quarter to the right of what the user sees, and nothing more.
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCW->isEnabled(); }));
        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        const QImage expected = seen.transformed(QTransform().rotate(90));
        EXPECT_TRUE(WaitFor([&] { return Difference(Upright(photo), expected) < 8; }, 15000))
            << "turned to " << Upright(photo).width() << "x" << Upright(photo).height() << ", off by "
            << Difference(Upright(photo), expected) << "; a quarter the other way would be "
            << Difference(Upright(photo), seen.transformed(QTransform().rotate(270)));
        EXPECT_TRUE(WaitFor([&] { return shows(viewer, shownSize(c.After == 6 ? 1 : 6)); }, 10000))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Tags, ViewerOrientationScenario,
                         testing::Values(TOrientationCase{"SidewaysBackToUpright", 6, 1},
                                         TOrientationCase{"UprightToSideways", 1, 6}),
                         [](const testing::TestParamInfo<TOrientationCase>& info) {
                             return info.param.Name;
                         });

class ViewerNewPhotoOrientationScenario : public TScenario {};

TEST_F(ViewerNewPhotoOrientationScenario, APhotoMadeAndTurnedOutsideWhileShowingTheFolderIsShownTurned) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 1);
    const QString photo = folder.filePath(QStringLiteral("IMG_0005.jpg"));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(viewer);
        // Made, then tagged at once, as a converter and a tag tool run one after the other.
        MakePhoto(photo, 1, 800, 608);
        SetOrientationOutside(photo, 6);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 2; })) << "the new photo stays out";
        Key(viewer, Qt::Key_End);
        const auto sideways = [&] {
            return !viewer->Loading() && viewer->CurrentlyLoadedFile() == photo && viewer->ImageExists() &&
                   viewer->Picture().SourceBitmap.size() == QSize(608, 800);
        };
        EXPECT_TRUE(WaitFor(sideways, 15000)) << viewer->windowTitle().toStdString();
        // And stays so once the collection has taken it in.
        EXPECT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(photo) == 1; })) << "no record";
        EXPECT_TRUE(WaitForCollectionToSettle());
        Pause(1500);
        EXPECT_TRUE(sideways()) << viewer->windowTitle().toStdString();
        EXPECT_EQ(RecordRotation(photo) % 8, 1);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
