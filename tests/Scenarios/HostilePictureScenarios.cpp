// Pictures made to hurt: files of a few dozen bytes whose headers declare canvases of millions of
// pixels, and files that crash the decoder. A folder of them must not hold up the pictures the user
// steps on to in the viewer, nor take the program down.
#include "../Images/GifTestSupport.h"
#include "../Images/HostilePictureSupport.h"
#include "CollectionSupport.h"
#include "ViewerSupport.h"

#include "SlideShow.h"
#include "uFreeImageImage.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QPointer>

using namespace Scenario;

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class HostilePictureScenario : public TScenario {};

// Behind the GIF comes a Photoshop picture, which decodes in the decoding helper like the Photoshop
// and Truevision canvases the explorer makes thumbnails of meanwhile.
TEST_F(HostilePictureScenario, SteppingPastABigCanvasGifShowsTheNextPictureAtOnce) {
    // The collection's own photo, so it does not ask to be filled; the canvases came from elsewhere.
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QDir folder(HomePath(QStringLiteral("Downloads/Hostile")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    QStringList expected;
    for (int i = 1; i <= 6; ++i) {
        expected << QStringLiteral("Canvas%1.psd").arg(i);
        Write(folder.filePath(expected.back()), HostilePictures::HugeCanvasPsd());
    }
    expected << QStringLiteral("Canvas7.tga") << QStringLiteral("Canvas8.gif") << QStringLiteral("Photo.psd");
    Write(folder.filePath(expected[6]), HostilePictures::HugeCanvasTga());
    Write(folder.filePath(expected[7]), GifTestSupport::BigScreenGif(2304, 62777));
    QImage photo(640, 480, QImage::Format_BGR888);
    photo.fill(qRgb(40, 120, 200));
    Write(folder.filePath(expected[8]),
          FreeImageSaveToBytes(FIF_PSD, PictureToFreeImage(photo).get(), PSD_NONE));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_EQ(explorer.Names(), expected);

        explorer.Select(expected[7]);
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        auto* form = static_cast<TViewer*>(viewer.data());
        const auto on = [&](const QString& name, const QString& more, int timeoutMs) {
            return WaitFor(
                [&] {
                    return viewer && viewer->windowTitle().contains(name) &&
                           viewer->windowTitle().contains(more);
                },
                timeoutMs);
        };
        ASSERT_TRUE(on(expected[7], QStringLiteral("[8/9]"), 30000)) << viewer->windowTitle().toStdString();

        // At once, as a user who skips it does. The helpers' limits would let a canvas keep one for
        // twenty seconds; a picture waiting behind them would show only then.
        Key(viewer, Qt::Key_Right);
        EXPECT_TRUE(on(expected[8], QStringLiteral("[640x480]"), 8000))
            << viewer->windowTitle().toStdString();
        EXPECT_TRUE(form->ImageExists());

        // The canvases themselves are refused, each with the viewer's message.
        for (int at : {7, 6, 5}) {
            Key(viewer, Qt::Key_Left);
            ASSERT_TRUE(on(expected[at], QString(), 8000)) << viewer->windowTitle().toStdString();
        }
        // The title names the canvas before its load has started: its end is the viewer's message.
        EXPECT_TRUE(WaitFor(
            [&] {
                return !form->Loading() && viewer->windowTitle().contains(expected[5]) &&
                       viewer->windowTitle().contains(QStringLiteral("Can't display file"));
            },
            8000))
            << "the canvas is still loading, or its message is missing: "
            << viewer->windowTitle().toStdString();
        EXPECT_FALSE(form->ImageExists());

        Key(viewer, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }))
            << "Escape left the viewer open";
    });
    EXPECT_EQ(code, 0);
}

// FreeImage crashed on each of these: the helper now refuses some from their headers and still dies on
// others. Either way the viewer says it cannot show them and goes on, and the program ends as it should.
TEST_F(HostilePictureScenario, FilesThatCrashTheDecoderAreRefusedAndTheViewerGoesOn) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QDir folder(HomePath(QStringLiteral("Downloads/Damaged")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QStringList expected = {QStringLiteral("A.cut"), QStringLiteral("B.pcx"), QStringLiteral("C.psd"),
                                  QStringLiteral("D.jpg")};
    Write(folder.filePath(expected[0]), HostilePictures::CrashingCut());
    Write(folder.filePath(expected[1]), HostilePictures::CrashingPcx());
    Write(folder.filePath(expected[2]), HostilePictures::CrashingPsd());
    MakePhoto(folder.filePath(expected[3]));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_EQ(explorer.Names(), expected);
        explorer.Select(expected[0]);
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        auto* form = static_cast<TViewer*>(viewer.data());
        for (int at = 0; at < 3; ++at) {
            SCOPED_TRACE(expected[at].toStdString());
            if (at > 0)
                Key(viewer, Qt::Key_Right);
            // The title names the file and says it cannot be shown.
            ASSERT_TRUE(WaitFor([&] {
                return viewer && viewer->windowTitle().contains(expected[at]) &&
                       viewer->windowTitle().contains(QStringLiteral("Can't display file"));
            })) << viewer->windowTitle().toStdString();
            EXPECT_FALSE(form->ImageExists());
        }
        Key(viewer, Qt::Key_Right);
        EXPECT_TRUE(WaitFor([&] {
            return viewer && viewer->windowTitle().contains(expected[3]) &&
                   viewer->windowTitle().contains(QStringLiteral("[800x600]"));
        })) << viewer->windowTitle().toStdString();
        Key(viewer, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }))
            << "Escape left the viewer open";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
