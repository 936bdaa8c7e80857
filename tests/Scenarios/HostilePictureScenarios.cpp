// Pictures made to hurt: files of a few dozen bytes whose headers declare canvases of millions of
// pixels, and files that crash the decoder. A folder of them must not hold up the pictures the user
// steps on to in the viewer, nor take the program down.
#include "../Images/GifTestSupport.h"
#include "../Images/HostilePictureSupport.h"
#include "../Support/LogTestSupport.h"
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"
#include "ViewerSupport.h"

#include "SlideShow.h"
#include "uDecodeHelper.h"
#include "uFreeImageImage.h"
#include "uSettings.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <utility>

using namespace Scenario;

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class HostilePictureScenario : public TScenario {};

// The message the program logs for a file whose decoding helper was ended at its time limit.
const QString HelperTimeLimitEntry = QStringLiteral("the decoding helper took longer than");

// Whether the process waits (sleeps) rather than runs: a decoding helper between files waits for the
// next one.
bool Waiting(qint64 id) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The state is the first field after the command's closing parenthesis.
    const QByteArray line = stat.readAll();
    const qsizetype at = line.lastIndexOf(')') + 2;
    return at > 1 && at < line.size() && line[at] == 'S';
}

// The pictures the fuzzer found slow in one corpus of kept regressions (picture-tif, picture-psd).
QStringList Regressions(const QString& corpus, const QString& pattern) {
    return QDir(QStringLiteral(PICTURE_REGRESSIONS "/") + corpus)
        .entryList({pattern}, QDir::Files, QDir::Name);
}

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
        // ten seconds; a picture waiting behind them would show only then.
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

// TIFFs of a few hundred bytes whose headers declare millions of rows in strips, planes, tiles of data
// the files do not hold: the decoder read each declared part and made grey canvases of nothing, keeping
// the helpers and the thumbnail drawing busy for minutes. In a shown folder each is now refused from its
// header, at once: the viewer cannot show it, and no helper has to be ended at its time limit.
TEST_F(HostilePictureScenario, TiffsDeclaringDataTheyLackAreRefusedAtOnce) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // A short time limit, so a decoder that still ran on is ended before the viewer's waits give up.
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("DecodeSeconds"), 2);
    const QDir source(QStringLiteral(PICTURE_REGRESSIONS "/picture-tif"));
    const QStringList names = Regressions(QStringLiteral("picture-tif"), QStringLiteral("*.tif"));
    ASSERT_GE(names.size(), 8);
    const QDir folder(HomePath(QStringLiteral("Downloads/Strips")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (const QString& name : names)
        Write(folder.filePath(name), FileBytes(source.filePath(name)));
    const TLogCapture log;

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(TDecodePool::Instance().Limits().WallSeconds, 2);
        explorer.Open(folder.path());
        ASSERT_EQ(explorer.Names(), names);
        explorer.Select(names[0]);
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        auto* form = static_cast<TViewer*>(viewer.data());
        for (int at = 0; at < names.size(); ++at) {
            SCOPED_TRACE(names[at].toStdString());
            if (at > 0)
                Key(viewer, Qt::Key_Right);
            ASSERT_TRUE(WaitFor(
                [&] {
                    return viewer && !form->Loading() && viewer->windowTitle().contains(names[at]) &&
                           viewer->windowTitle().contains(QStringLiteral("Can't display file"));
                },
                20000))
                << viewer->windowTitle().toStdString();
            EXPECT_FALSE(form->ImageExists());
        }
        Key(viewer, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }))
            << "Escape left the viewer open";
        for (const QString& name : names)
            EXPECT_FALSE(ShowsAPicture(explorer, name)) << name.toStdString() << " shows a picture";
    });
    EXPECT_EQ(code, 0);
    // Refused from their headers: no helper had to be ended at the time limit.
    EXPECT_EQ(log.Count(HelperTimeLimitEntry), 0) << log.Text().toStdString();
}

// The fuzzer's TIFF and Photoshop files of a few hundred bytes, shown together in the explorer: four
// helpers worked on them for more than half a minute and the list showed tall grey strips; the TIFFs
// under a camera's name the program decoded itself. Each is now listed as a file the program cannot
// read, refused from its header: once the list has settled no helper is still working, and none had to
// be ended at its time limit.
TEST_F(HostilePictureScenario,
       AFolderOfPicturesDeclaringDataTheyLackListsThemUnreadableAndLeavesNoHelperWorking) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const QDir folder(HomePath(QStringLiteral("Downloads/Fuzzed")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    QStringList names;
    for (const auto& [corpus, pattern] :
         {std::pair{QStringLiteral("picture-tif"), QStringLiteral("*.tif")},
          std::pair{QStringLiteral("picture-psd"), QStringLiteral("*.psd")}}) {
        const QStringList files = Regressions(corpus, pattern);
        ASSERT_FALSE(files.isEmpty()) << corpus.toStdString();
        for (const QString& name : files) {
            const QByteArray bytes =
                FileBytes(QStringLiteral(PICTURE_REGRESSIONS "/%1/%2").arg(corpus, name));
            Write(folder.filePath(name), bytes);
            names << name;
            // Under a camera's name a TIFF goes to the RAW reader, which decodes in the program itself.
            if (corpus == QStringLiteral("picture-tif")) {
                names << QFileInfo(name).completeBaseName() + QStringLiteral(".dng");
                Write(folder.filePath(names.back()), bytes);
            }
        }
    }
    names.sort();
    const TLogCapture log;

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_EQ(explorer.Names(), names);
        // Settled: the explorer's workers (listing, thumbnails) have ended and stay ended a while.
        const auto settled = [&] {
            for (int i = 0; i < 10; ++i) {
                if (explorer.Form().ThreadCount() != 0)
                    return false;
                Pause(100);
            }
            return true;
        };
        ASSERT_TRUE(WaitFor(settled, 120000)) << "the explorer's workers did not end";
        for (const QString& name : names)
            EXPECT_FALSE(ShowsAPicture(explorer, name)) << name.toStdString() << " shows a picture";
        const std::vector<qint64> helpers = TDecodePool::Instance().HelperIds();
        EXPECT_FALSE(helpers.empty()) << "no file went to a decoding helper";
        for (const qint64 helper : helpers)
            EXPECT_TRUE(Waiting(helper)) << "helper " << helper << " is still working";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log.Count(HelperTimeLimitEntry), 0) << log.Text().toStdString();
}

} // namespace
