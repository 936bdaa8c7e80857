/*
 * Checks what the explorer's listing thread hands to its window: item information, thumbnails and
 * folder previews. A test writes solid-colour JPEGs into a temporary folder, adds collection rows
 * where it needs them, runs a request and reads the Infos, Bitmaps and Calls the recording window
 * kept. The colours tell the sources apart, so a red pixel can mean a stored thumbnail and a green
 * one the file itself. Processor count, folder cache and thread pool are shared by the whole
 * process, so whatever changes them puts them back.
 */
#include "../Forms/FormsTestSupport.h"
#include "ExplorerThreadTestSupport.h"
#include "PlacesTestSupport.h"
#include "WaitSupport.h"
#include "uCryptFileFormat.h"
#include "uDBFiles.h"
#include "uDBThreadManager.h"
#include "uExplorerFolderImages.h"
#include "uExplorerFolderPreview.h"
#include "uExplorerThread.h"
#include "uExplorerThreadPool.h"
#include "uFileAssociations.h"
#include "uRuntime.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Makes a one-colour JPEG in memory. A failed Assign marks the test as failed but does not stop
// it, because ASSERT cannot be used in a function that returns a value.
QByteArray ColorJpeg(int width, int height, const QColor& color) {
    QImage pixels(width, height, QImage::Format_BGR888);
    pixels.fill(color);
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(pixels)));
    return jpeg.Bytes();
}

// Close to the colour, as JPEG gives it back.
bool Near(QRgb pixel, const QColor& color) {
    // Each channel may be off by up to 23. Red against Green differs by 170 in the red channel
    // alone, so compression noise cannot turn one test colour into another.
    return std::abs(qRed(pixel) - color.red()) < 24 && std::abs(qGreen(pixel) - color.green()) < 24 &&
           std::abs(qBlue(pixel) - color.blue()) < 24;
}

// The three colours lie at least 110 apart in some channel (Green and Blue: 140 against 30 in
// green), far beyond the tolerance of Near.
const QColor Green(30, 140, 90);
const QColor Red(200, 30, 30);
const QColor Blue(30, 30, 200);

class ExplorerThumbnails : public TExplorerThreadTest {
protected:
    // The old processor count is saved before it is overwritten, and the folder cache is emptied
    // so that previews kept by an earlier test cannot answer here.
    void SetUp() override {
        FSavedProcessors = ProcessorCount();
        SetProcessorCount(1); // the work runs in the listing thread, in order
        RegisterBasicPictureFormats();
        ExplorerFolders()->Clear();
        TExplorerThreadTest::SetUp();
    }
    // Undoes SetUp in reverse order, the base fixture first and the processor count last.
    void TearDown() override {
        TExplorerThreadTest::TearDown();
        ExplorerFolders()->Clear();
        SetProcessorCount(FSavedProcessors);
    }
    // Creates the parent folder too, so a name such as "sub/b.jpg" works, and replaces a file that
    // is already there. The data is on disk once the local QFile closes on return.
    QString Write(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Stores a collection row for the file and returns its ID. The thumbnail goes in after the
    // extra values, so it wins over a "Thum" entry among them.
    qint32 AddRow(const QString& path, const QByteArray& thumbnail, const QVariantMap& more = {}) {
        QVariantMap values = more;
        values.insert(QStringLiteral("Thum"), thumbnail);
        return InsertImage(FFile, path, FolderPathCRC(path, true), values);
    }

    static TExplorerViewInfo View(int view = ExplorerViewThumbnails, int size = 200) {
        TExplorerViewInfo info;
        info.View = view;
        info.PictureSize = size;
        return info;
    }
    // One folder's preview through the refresh of one folder item.
    void RunFolderRefresh(const QString& folder, const TExplorerViewInfo& view) {
        TExplorerFileInfoFields fields;
        fields.FileName = folder;
        // The same GUID goes into the item and, as text, into the request's mask, which ties the
        // request to this one item.
        fields.ItemGUID = GetRandomGUID();
        TExplorerFileInfos list;
        auto updater = TUpdaterInfo::CreateForItem(FContext, NewExplorerFileInfo(list, fields));
        TExplorerThreadRequest request = Request(folder, view, ExplorerModeFolderPreview);
        request.Mask = GUIDToString(fields.ItemGUID);
        request.UpdaterInfo = std::move(updater);
        Run(std::move(request));
    }
    // The colour in the middle of a cell of a 200-pixel preview.
    static QRgb CellPixel(const QImage& preview, int cell) {
        const QRect rect = FolderPreviewCellRect(FolderPreviewGeometry(200), cell, 2, 2);
        return preview.pixel(rect.topLeft());
    }

    int FSavedProcessors = 1;
};

// The 400 by 100 picture is halved to 200 by 50 to fit a picture size of 200, while the 50 by 30
// one keeps its size.
TEST_F(ExplorerThumbnails, APictureSmallerThanThePictureSizeArrivesUnenlarged) {
    Write("small.jpg", ColorJpeg(50, 30, Green));
    Write("large.jpg", ColorJpeg(400, 100, Green));
    Run(Request(FFolder.path(), View()));
    ASSERT_EQ(FWindow->Bitmaps.size(), 2);
    // Sizes are looked up by name, so the test does not depend on the order of delivery.
    QMap<QString, QSize> sizes;
    for (const auto& call : FWindow->Bitmaps) {
        sizes.insert(call.Name, call.Size);
        EXPECT_TRUE(call.BigImage) << call.Name.toStdString();
    }
    EXPECT_EQ(sizes.value("small.jpg"), QSize(50, 30));
    EXPECT_EQ(sizes.value("large.jpg"), QSize(200, 50));
    EXPECT_EQ(FWindow->Infos.size(), 2);
}

// The file is green and 640 by 480, the stored thumbnail red and 120 by 90. Size and colour
// together prove that the row was used and the file was not decoded for the picture.
TEST_F(ExplorerThumbnails, ACollectionItemShowsItsStoredThumbnailAndInformation) {
    const QString path = Write("kept.jpg", ColorJpeg(640, 480, Green));
    const qint32 id =
        AddRow(path, ColorJpeg(120, 90, Red), {{QStringLiteral("Comment"), QStringLiteral("hello")}});
    Run(Request(FFolder.path(), View()));
    ASSERT_EQ(FWindow->Infos.size(), 1);
    EXPECT_EQ(FWindow->Infos[0].ID, id);
    EXPECT_EQ(FWindow->Infos[0].Comment, "hello");
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    EXPECT_EQ(FWindow->Bitmaps[0].Size, QSize(120, 90));
    EXPECT_FALSE(FWindow->Bitmaps[0].BigImage);
    EXPECT_TRUE(Near(FWindow->Bitmaps[0].Picture.pixel(60, 45), Red));
}

// Both files are the same green picture, one of them encrypted with a password that is never
// registered. Both must be reported with information, but a bitmap may come for the open one
// alone.
TEST_F(ExplorerThumbnails, AnEncryptedPictureWithoutItsPasswordGetsInformationOnly) {
    QBuffer plain;
    plain.setData(ColorJpeg(64, 48, Green));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QBuffer secret;
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    ASSERT_TRUE(EncryptStreamV3(plain, secret, QStringLiteral("a password nobody gave")));
    Write("secret.jpg", secret.data());
    Write("open.jpg", ColorJpeg(64, 48, Green));
    Run(Request(FFolder.path(), View()));
    ASSERT_EQ(FWindow->Infos.size(), 2);
    for (const auto& info : FWindow->Infos)
        EXPECT_EQ(info.Encrypted, info.Name == "secret.jpg") << info.Name.toStdString();
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    EXPECT_EQ(FWindow->Bitmaps[0].Name, "open.jpg");
}

// The Icons, List and Grid views show kinds' icons and no record; the Table view shows an image's
// dimensions, so it gets the information; the Tile view gets both, its pictures at its square's size.
TEST_F(ExplorerThumbnails, OtherViewsGetThumbnailsAndInformationAsTheyShowThem) {
    Write("a.jpg", ColorJpeg(50, 30, Green));
    Write("sub/b.jpg", ColorJpeg(50, 30, Green));
    const struct {
        int View;
        bool Pictures, Information;
    } cases[] = {{ExplorerViewIcons, false, false}, {ExplorerViewSmallIcons, false, true},
                 {ExplorerViewList, false, false},  {ExplorerViewTile, true, true},
                 {ExplorerViewGrid, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.View);
        // A fresh window for each view keeps the calls of the previous case out of the counts.
        NewWindow();
        Run(Request(FFolder.path(), View(c.View)));
        bool picture = false;
        for (const auto& call : FWindow->Bitmaps) {
            // The Tile view also delivers a preview for "sub", so the size limit is checked on
            // every bitmap while the picture flag looks for a.jpg by name.
            EXPECT_LE(std::max(call.Size.width(), call.Size.height()), 48) << call.Name.toStdString();
            picture = picture || call.Name == "a.jpg";
        }
        EXPECT_EQ(picture, c.Pictures);
        EXPECT_EQ(FWindow->Bitmaps.isEmpty(), !c.Pictures);
        bool information = false;
        for (const auto& call : FWindow->Infos)
            information = information || call.Name == "a.jpg";
        EXPECT_EQ(information, c.Information);
    }
}

TEST_F(ExplorerThumbnails, AGraphicOfOnePixelGivesNoPreview) {
    Write("line.jpg", ColorJpeg(1, 40, Green));
    Write("square.jpg", ColorJpeg(40, 40, Green));
    Run(Request(FFolder.path(), View()));
    // The first pass only fills the window. Its bitmaps are dropped so that the count below
    // belongs to the reload pass.
    FWindow->Bitmaps.clear();
    FWindow->NeedsBig = true;
    Run(Request(QStringLiteral("::BIGIMAGES"), View(), ExplorerModeBigImages));
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    EXPECT_EQ(FWindow->Bitmaps[0].Name, "square.jpg");
    EXPECT_TRUE(FWindow->Calls.contains("Status 'Loading previews'"));
}

TEST_F(ExplorerThumbnails, ClosingTheWindowStopsAReloadPass) {
    for (int i = 0; i < 12; ++i)
        Write(QStringLiteral("p%1.jpg").arg(i), ColorJpeg(40, 40, Green));
    Run(Request(FFolder.path(), View()));
    FWindow->Bitmaps.clear();
    FWindow->NeedsBig = true;
    TExplorerThreadRequest request = Request(QStringLiteral("::BIGIMAGES"), View(), ExplorerModeBigImages);
    // The window deletes itself during the run, so the fixture must give up ownership or it would
    // be deleted twice.
    TRecordingExplorerWindow* window = FWindow.release();
    int pictures = 0;
    // The second picture schedules the window's deletion. deleteLater acts once control is back in
    // the event loop, so the running call still ends on a live object.
    window->OnCall = [&pictures, window](const QString& call) {
        if (call == QLatin1String("ReplaceBitmap") && ++pictures == 2)
            window->deleteLater();
    };
    // The ID is copied at once, so the wait asks the thread manager and does not touch the thread
    // object, which may be gone by then.
    const TGUID thread = TExplorerThread::Start(std::move(request))->UniqID();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(thread); }));
    EXPECT_EQ(pictures, 2);
}

// Five candidates compete for four cells. The rows' files are green but their thumbnails red, and
// the files without a row are blue. Expected are one blue cell and then three red ones, so all
// three rows and one file are shown.
TEST_F(ExplorerThumbnails, ThreeRowsAndTwoFilesFillTheCellsFilesFirst) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        AddRow(Write(QStringLiteral("sub/") + name, ColorJpeg(60, 60, Green)), ColorJpeg(60, 60, Red));
    Write("sub/d.jpg", ColorJpeg(60, 60, Blue));
    Write("sub/e.jpg", ColorJpeg(60, 60, Blue));
    RunFolderRefresh(Path("sub"), View());
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    const QImage preview = FWindow->Bitmaps[0].Picture;
    ASSERT_EQ(preview.size(), QSize(200, 200));
    EXPECT_TRUE(Near(CellPixel(preview, 1), Blue));
    for (int cell : {2, 3, 4})
        EXPECT_TRUE(Near(CellPixel(preview, cell), Red)) << cell;
}

// The private picture is green on disk and red in its row. Cell 2 must show neither colour, which
// rules out both the row and a fallback to the file.
TEST_F(ExplorerThumbnails, APrivatePictureComesFromNeitherSource) {
    const QString hidden = Write("sub/private.jpg", ColorJpeg(60, 60, Green));
    AddRow(hidden, ColorJpeg(60, 60, Red), {{QStringLiteral("Access"), 1}});
    Write("sub/open.jpg", ColorJpeg(60, 60, Blue));
    RunFolderRefresh(Path("sub"), View());
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    const QImage preview = FWindow->Bitmaps[0].Picture;
    EXPECT_TRUE(Near(CellPixel(preview, 1), Blue));
    EXPECT_FALSE(Near(CellPixel(preview, 2), Red));
    EXPECT_FALSE(Near(CellPixel(preview, 2), Green));
}

// Refreshing the empty folder alone asks for its icon again. Listing the parent gives exactly one
// AddIcon, so the preview step adds no second one.
TEST_F(ExplorerThumbnails, AnEmptyFolderGetsTheFolderIconOnlyWhenRefreshedAlone) {
    QDir().mkpath(Path("empty"));
    RunFolderRefresh(Path("empty"), View());
    EXPECT_TRUE(FWindow->Calls.contains("AddIcon"));
    EXPECT_TRUE(FWindow->Bitmaps.isEmpty());
    NewWindow();
    Run(Request(FFolder.path(), View()));
    EXPECT_EQ(FWindow->Calls.count("AddIcon"), 1); // the listing's own icon only
    EXPECT_TRUE(FWindow->Bitmaps.isEmpty());
}

TEST_F(ExplorerThumbnails, ASecondVisitComesFromTheCacheAndARefreshRebuilds) {
    QStringList files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        files << Write(QStringLiteral("sub/") + name, ColorJpeg(60, 60, Blue));
    TExplorerViewInfo view = View();
    view.SaveThumbnailsForFolders = true;
    Run(Request(FFolder.path(), view));
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    // The files change, their times are put back: the cache still answers, with four cells.
    for (const QString& file : files) {
        // The time is read before the file is opened, since opening for writing truncates it and
        // changes the time.
        const QDateTime time = QFileInfo(file).lastModified();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ColorJpeg(60, 60, Red));
        // The flush has to come before setFileTime, or the buffered data would be written later
        // and move the modification time again.
        out.flush();
        ASSERT_TRUE(out.setFileTime(time, QFileDevice::FileModificationTime));
    }
    NewWindow();
    Run(Request(FFolder.path(), view));
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    for (int cell = 1; cell <= 4; ++cell)
        EXPECT_TRUE(Near(CellPixel(FWindow->Bitmaps[0].Picture, cell), Blue)) << cell;
    NewWindow();
    // The refresh must ignore the cached preview, so now all four cells show the new red content.
    RunFolderRefresh(Path("sub"), view);
    ASSERT_EQ(FWindow->Bitmaps.size(), 1);
    for (int cell = 1; cell <= 4; ++cell)
        EXPECT_TRUE(Near(CellPixel(FWindow->Bitmaps[0].Picture, cell), Red)) << cell;
}

TEST_F(ExplorerThumbnails, AStoppedSendersWorkersDeliverNothingAndReturn) {
    // The pool replaces single-threaded work here, with four processors set so that several
    // workers can run at once.
    TExplorerThreadPool pool;
    SetExplorerThreadPool(&pool);
    SetProcessorCount(4);
    for (int i = 0; i < 20; ++i)
        Write(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar(u'0')), ColorJpeg(300, 200, Green));
    TExplorerThreadRequest request = Request(FFolder.path(), View());
    TRecordingExplorerWindow* window = FWindow.release();
    int pictures = 0;
    window->OnCall = [&pictures, window](const QString& call) {
        if (call == QLatin1String("ReplaceBitmap") && ++pictures == 1)
            window->deleteLater();
    };
    // Waiting for the listing thread to leave the manager shows that it does not hang when its
    // window disappears while workers are busy.
    const TGUID thread = TExplorerThread::Start(std::move(request))->UniqID();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(thread); }));
    EXPECT_LT(pictures, 20); // the window went before the pictures were all made
    EXPECT_LE(pool.AvailableThreadsCount() + pool.BusyThreadsCount(), 4);
    // The workers are back from their jobs: the pool closes.
    pool.CloseAndWaitForAllThreads();
    // The pool is a local object, so the global pointer is cleared before it goes out of scope.
    SetExplorerThreadPool(nullptr);
}

} // namespace
