/*
 * Exercises a viewer window through its own calls, its tool-bar actions and the collection events,
 * with pictures written to disk for each test. The fixture opens a window of 800 x 600, a test
 * hands it a list or a file name, and the event loop is then run until the load threads have
 * delivered the picture. The request ID tells whether a step started a new load: it stays the same
 * when the shown picture was kept or turned in place, and changes when the file was asked for
 * again. Loads finish through the event loop, so results are checked after a wait, or deliberately
 * before one to catch what happens at once. At the end the window goes first, then the threads,
 * then the base fixture.
 */
#include "ScreenshotSupport.h"
#include "SlideShow.h"
#include "UnitViewerThread.h"
#include "ViewerTestSupport.h"
#include "uCollectionEvents.h"
#include "uCommandLine.h"
#include "uDBFiles.h"
#include "uImageZoomHelper.h"
#include "uStoredFileNames.h"
#include "uViewerCollectionSync.h"
#include "uViewerPicture.h"
#include "uViewerUnits.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Turns pictures as the batch window does: the collection event of the turn comes back at once.
class TTurningBatchWindow : public TDBForm, public IBatchProcessingForm {
public:
    QString GetFormID() const override { return QStringLiteral("TestBatch"); }
    void ExportImages(TDBForm*, const TMediaItemCollection&) override {}
    void ResizeImages(TDBForm*, const TMediaItemCollection&) override {}
    void ConvertImages(TDBForm*, const TMediaItemCollection&) override {}
    // Notes the code with its sign: 1 for a quarter turn run at once, -1 for the same turn with
    // runAtOnce false. Then it raises the rotation event for the first item, so the collection
    // must not be empty. The window removes itself with deleteLater because the caller is still
    // inside this method; a plain delete would destroy the object under it.
    bool RotateImages(TDBForm*, const TMediaItemCollection& items, bool runAtOnce, int code) override {
        Codes().append(runAtOnce ? code : -code);
        TEventValues values;
        values.FileName = items.GetValueByIndex(0).FileName;
        values.Rotation = code;
        CollectionEvents().DoIDEvent(this, items.GetValueByIndex(0).ID, {cfRotation}, values);
        deleteLater();
        return true;
    }
    // Static because a window is gone after its one turn while the codes must outlast it. The list
    // is not cleared, so positions count from the first turn in the process.
    static QList<int>& Codes() {
        static QList<int> codes;
        return codes;
    }
};

// A window that holds a thumbnail of one file, as the explorer does.
class TThumbnailWindow : public TDBForm, public IImageSource {
public:
    QString GetFormID() const override { return QStringLiteral("Thumbnails"); }
    // Counts the question before comparing the name, so refused requests count too. The size
    // reported is that of the file, 640 x 480, while the bitmap handed out may be much smaller;
    // the viewer has to keep the two apart.
    bool GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) override {
        ++Asked;
        if (fileName != File)
            return false;
        bitmap = Thumbnail;
        width = 640;
        height = 480;
        return true;
    }
    QString File;
    QImage Thumbnail;
    int Asked = 0;
};

class ViewerWindow : public TViewerTest {
protected:
    // The window size is fixed because the fit zoom, the scroll bars and the reduced decoding
    // checked below depend on it. The manager is reached without the form and outlives it, so its
    // active requests are emptied before the new window appears.
    void SetUp() override {
        TViewerTest::SetUp();
        ViewerManager().SetActiveRequests({}, {});
        FForm = CreateForm<TViewer>();
        FForm->resize(800, 600);
        FForm->show();
    }
    // The window goes first so that its loads have nobody left to serve, then the threads run out,
    // and the base fixture is torn down last. EXPECT rather than ASSERT lets the base teardown run
    // even when a thread hangs.
    void TearDown() override {
        delete FForm.data();
        EXPECT_TRUE(ThreadsDone());
        TViewerTest::TearDown();
    }
    // Runs events while it waits, so what the threads post is handled in the meantime. The result
    // is false when threads are still alive after the wait.
    static bool ThreadsDone() {
        return ProcessEventsUntil([] { return TViewerThread::LiveCount() == 0; });
    }
    // Names the files p0.jpg, p1.jpg and so on, so the number in a name equals its index in the
    // list. The red part grows by 20 for each file: ten files end at 180. More than 13 files would
    // pass 255 and give an invalid colour.
    QStringList WriteJpegs(int count, int width = 64, int height = 48) {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << WriteJpeg(QStringLiteral("p%1.jpg").arg(i), width, height, QColor(20 * i, 100, 0));
        return files;
    }
    // Needs a living window: after a close or a delete FForm is null and must be set again before
    // this is called.
    TViewer& V() { return *FForm; }
    // The current item's picture arrived and nothing loads.
    bool Shows(const QString& file) {
        // All three conditions are needed. A picture can already be on display while its load
        // still runs, as a thumbnail borrowed from another window is, and a finished load may
        // belong to the file shown before.
        return ProcessEventsUntil(
            [&] { return !V().Loading() && V().ImageExists() && V().CurrentlyLoadedFile() == file; });
    }
    // Looks the action up by its object name. An unknown name gives null, and the tests use the
    // result without checking it.
    QAction* Button(const QString& name) { return V().findChild<QAction*>(name); }
    QStringList ListedNames() {
        QStringList names;
        for (int i = 0; i < V().GetImagesCount(); ++i)
            names << QFileInfo(V().GetImageByIndex(i)->FileName).fileName();
        return names;
    }
    // Sends the event without a sender, as a change that came from no window. An ID of 0 is used
    // for events that are told by file name or concern the whole collection.
    void Raise(int id, const TChangedFields& params, const TEventValues& value) {
        CollectionEvents().DoIDEvent(nullptr, id, params, value);
    }

    // Becomes null by itself when the window is deleted, also by its own close. Deleting the null
    // pointer in TearDown then does nothing.
    QPointer<TViewer> FForm;
};

} // namespace

TEST_F(ViewerWindow, TwoSelectedOfTenListTwoAndOneSelectedListsAll) {
    const QStringList files = WriteJpegs(10);
    QList<int> unselected;
    for (int i = 0; i < 10; ++i)
        if (i != 3 && i != 7)
            unselected << i;
    // The current index 7 counts in the full list of ten. Once the eight unselected files are
    // dropped, p3 and p7 remain, so the current picture moves to index 1.
    V().ShowImages(nullptr, *Items(files, 7, unselected));
    EXPECT_EQ(ListedNames(), (QStringList{QStringLiteral("p3.jpg"), QStringLiteral("p7.jpg")}));
    EXPECT_EQ(V().GetCurrentIndex(), 1);
    ASSERT_TRUE(Shows(files[7]));

    QList<int> allButOne;
    for (int i = 0; i < 10; ++i)
        if (i != 5)
            allButOne << i;
    // Nine of ten are unselected here. A single selected item does not narrow the list: all ten
    // stay and index 5 keeps its meaning.
    V().ShowImages(nullptr, *Items(files, 5, allButOne));
    EXPECT_EQ(V().GetImagesCount(), 10);
    EXPECT_EQ(V().GetCurrentIndex(), 5);
    ASSERT_TRUE(Shows(files[5]));
}

TEST_F(ViewerWindow, SteppingWrapsBothWaysAndOneItemCannotStep) {
    const QStringList files = WriteJpegs(3);
    V().ShowImages(nullptr, *Items(files, 0));
    ASSERT_TRUE(Shows(files[0]));
    EXPECT_TRUE(Button(ViewerNames::TbBack)->isEnabled());
    // From index 0 of three the step back lands on 2, and the step forward from there returns to
    // 0.
    V().PreviousImageClick();
    EXPECT_EQ(V().GetCurrentIndex(), 2);
    ASSERT_TRUE(Shows(files[2]));
    V().NextImageClick();
    EXPECT_EQ(V().GetCurrentIndex(), 0);
    ASSERT_TRUE(Shows(files[0]));

    V().ShowImages(nullptr, *Items({files[1]}, 0));
    ASSERT_TRUE(Shows(files[1]));
    EXPECT_FALSE(Button(ViewerNames::TbBack)->isEnabled());
    EXPECT_FALSE(Button(ViewerNames::TbForward)->isEnabled());
    const TGUID request = V().GetRequestSID();
    // The methods are called directly, past the disabled buttons, so they must refuse the step
    // themselves. An unchanged request ID shows that the same picture was not loaded again either.
    V().Next_(nullptr);
    V().Previous_(nullptr);
    EXPECT_EQ(V().GetCurrentIndex(), 0);
    EXPECT_EQ(V().GetRequestSID(), request);
}

TEST_F(ViewerWindow, AnEmptyListSaysSoAndLeavesTheButtonsOff) {
    TMediaItemCollection none;
    V().ShowImages(nullptr, none);
    // With nothing to load no request may stay open, or the window would appear to be loading for
    // good. The message and the disabled buttons are therefore checked without waiting.
    EXPECT_FALSE(V().Loading());
    EXPECT_EQ(V().ErrorText(), QStringLiteral("List of images is empty"));
    for (const QString& name : {ViewerNames::TbBack, ViewerNames::TbForward, ViewerNames::TbZoomIn,
                                ViewerNames::TbFitToWindow, ViewerNames::TbSlideShow})
        EXPECT_FALSE(Button(name)->isEnabled()) << name.toStdString();
}

TEST_F(ViewerWindow, TheFolderListingForTheShownFileKeepsThePicture) {
    const QStringList files = WriteJpegs(4);
    V().ExecuteDirectoryWithFileOnThread(files[2]);
    // No events have run since the call, so this is still the caption set when the scan began.
    EXPECT_TRUE(V().windowTitle().contains(QStringLiteral("Loading list of images")));
    // Both conditions matter: the file itself may be shown before the scan of its folder has
    // ended, and only the finished scan brings the list to four.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !V().FolderScanPending() && V().GetImagesCount() == 4; }));
    ASSERT_TRUE(Shows(files[2]));
    EXPECT_EQ(V().GetCurrentIndex(), 2);
    EXPECT_EQ(ListedNames(), (QStringList{QStringLiteral("p0.jpg"), QStringLiteral("p1.jpg"),
                                          QStringLiteral("p2.jpg"), QStringLiteral("p3.jpg")}));
    EXPECT_FALSE(V().windowTitle().contains(QStringLiteral("Loading list of images")));

    // The same list arriving again for the shown file: no new request, only the caption.
    const TGUID request = V().GetRequestSID();
    // The cache key of a QImage stays the same as long as the same pixel data is kept, so an equal
    // key later means that the picture was neither decoded nor painted anew.
    const qint64 picture = V().GetCurrentImage().cacheKey();
    TMediaItemCollection list;
    list.Assign(V().Items());
    V().ExecuteW(&V(), list, files[2]);
    EXPECT_EQ(V().GetRequestSID(), request);
    EXPECT_EQ(V().GetCurrentImage().cacheKey(), picture);
    EXPECT_TRUE(V().windowTitle().startsWith(QStringLiteral("View - ")));
    // The caption counts from one: index 2 of four files reads 3/4.
    EXPECT_TRUE(V().windowTitle().contains(QStringLiteral("[3/4]")));
}

TEST_F(ViewerWindow, AFileOrFolderIsShownWithThePicturesOfItsFolder) {
    const QStringList files = WriteJpegs(3);
    // A file that is no picture lies in the same folder and must not get into the list.
    WriteFile(QStringLiteral("notes.txt"), "text");
    ASSERT_TRUE(V().ShowImageInDirectory(files[1], false));
    EXPECT_EQ(ListedNames(),
              (QStringList{QStringLiteral("p0.jpg"), QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg")}));
    EXPECT_EQ(V().GetCurrentIndex(), 1);
    ASSERT_TRUE(Shows(files[1]));
    // Given a folder instead of a file, the viewer starts with its first picture, which the last
    // line of the test waits for.
    EXPECT_TRUE(V().ShowImageInDirectory(QFileInfo(files[0]).path(), false));
    EXPECT_EQ(V().GetImagesCount(), 3);
    EXPECT_FALSE(V().ShowImageInDirectory(Path(QStringLiteral("missing.jpg")), false));
    const QString empty = Path(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    // An empty folder is refused like a missing file. Both refusals leave the list of three and
    // the load started by the folder call as they were.
    EXPECT_FALSE(V().ShowImageInDirectory(empty, false));
    EXPECT_EQ(V().GetImagesCount(), 3);
    ASSERT_TRUE(Shows(files[0]));
}

TEST_F(ViewerWindow, AThumbnailAnotherWindowHoldsShowsAtOnceButNotForAGif) {
    const QString file = WriteJpeg(QStringLiteral("big.jpg"), 640, 480, Qt::blue);
    const QString gif = WriteAnimatedGif(QStringLiteral("moving.gif"));
    // The window has to be alive when the viewer looks for a thumbnail, so the test keeps it until
    // its end. It is destroyed before TearDown deletes the viewer.
    std::unique_ptr<TThumbnailWindow> other(CreateForm<TThumbnailWindow>());
    other->File = file;
    other->Thumbnail = QImage(64, 48, QImage::Format_BGR888);
    other->Thumbnail.fill(Qt::yellow);
    V().ShowImages(nullptr, *Items({file}, 0));
    // Before the loading thread delivers anything.
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(64, 48));
    // The real size comes from the width and height the other window reported, not from the bitmap
    // of 64 x 48. The caption and the zoom can thus be right before the file is decoded.
    EXPECT_EQ(QSize(V().RealWidth(), V().RealHeight()), QSize(640, 480));
    ASSERT_TRUE(Shows(file));
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(640, 480));

    // The other window would now answer for the GIF, with a still picture. The unchanged counter
    // shows that it was not even asked.
    other->File = gif;
    const int asked = other->Asked;
    V().ShowImages(nullptr, *Items({gif}, 0));
    EXPECT_EQ(other->Asked, asked);
    ASSERT_TRUE(ProcessEventsUntil([&] { return V().ImageExists() && !V().StaticImage(); }));
}

TEST_F(ViewerWindow, SteppingForwardShowsThePreloadWithoutANewThread) {
    const QStringList files = WriteJpegs(3);
    V().ShowImages(nullptr, *Items(files, 0));
    ASSERT_TRUE(Shows(files[0]));
    // The next file is loaded ahead in a thread of its own. The step has to wait until that thread
    // is ready, or there would be nothing to take over.
    ASSERT_TRUE(ProcessEventsUntil([] { return ViewerManager().ForwardThreadReady(); }));
    ASSERT_TRUE(ViewerManager().ForwardThreadExists());
    EXPECT_EQ(V().ForwardThreadFileName(), files[1]);
    V().SetCurrentIndex(1);
    // False means that no new load thread was started, because the preload served the request. The
    // index had to be moved first, since LoadImage_ works on the current item.
    EXPECT_FALSE(V().LoadImage_(nullptr, false, 1.0, false));
    ASSERT_TRUE(Shows(files[1]));
    EXPECT_EQ(V().RealWidth(), 64);
    // The full-resolution request of the same file never rides on the preload.
    ASSERT_TRUE(ViewerManager().ForwardThreadExists());
    V().SetCurrentIndex(2);
    EXPECT_TRUE(V().LoadImage_(nullptr, true, 1.0, true));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !V().Loading() && V().CurrentlyLoadedFile() == files[2]; }));
}

TEST_F(ViewerWindow, ClosingWhileLoadsRunDeliversNothing) {
    // Large pictures make it likely that the loads are still running when the window closes right
    // after the call.
    const QStringList files = WriteJpegs(5, 1200, 900);
    V().ShowImages(nullptr, *Items(files, 0));
    V().close();
    ProcessMessagesAndSync();
    // Closing deletes the window once the events have run, and the guarded pointer turns null.
    EXPECT_TRUE(FForm.isNull());
    EXPECT_TRUE(ThreadsDone());
}

TEST_F(ViewerWindow, AMissingFileLeavesTheListAndTheNextPictureIsShown) {
    QStringList files = WriteJpegs(2);
    const QString missing = Path(QStringLiteral("gone.jpg"));
    // The list is now p0, gone, p1, with the missing file as the current one. When it drops out,
    // p1 moves to index 1 of two, which the caption shows as 2/2.
    files.insert(1, missing);
    V().ShowImages(nullptr, *Items(files, 1));
    // The list follows its folder, so a file already gone never shows as a picture that fails.
    ASSERT_TRUE(Shows(files[2]));
    EXPECT_EQ(V().Items().Count(), 2);
    EXPECT_TRUE(V().ImageExists());
    EXPECT_TRUE(V().ErrorText().isEmpty());
    EXPECT_TRUE(V().windowTitle().contains(QStringLiteral("[2/2]"))) << V().windowTitle().toStdString();
    EXPECT_TRUE(Button(ViewerNames::TbZoomIn)->isEnabled());
}

TEST_F(ViewerWindow, SetCurrentIndexLoadsNothing) {
    const QStringList files = WriteJpegs(3);
    V().ShowImages(nullptr, *Items(files, 0));
    ASSERT_TRUE(Shows(files[0]));
    const TGUID request = V().GetRequestSID();
    V().SetCurrentIndex(2);
    EXPECT_EQ(V().GetCurrentIndex(), 2);
    EXPECT_EQ(V().GetRequestSID(), request);
    // The picture on display stays that of the old index. Whoever moves the index must start the
    // load separately, as the preload test does.
    EXPECT_EQ(V().CurrentlyLoadedFile(), files[0]);
}

TEST_F(ViewerWindow, AnAnimatedGifRotatedByItsItemPlaysRotated) {
    const QString gif = WriteAnimatedGif(QStringLiteral("moving.gif"));
    auto items = Items({gif}, 0);
    // A collection item: its rotation is what the record says.
    items->Items(0).Rotation = 1;
    items->Items(0).ID = 1;
    items->Items(0).InfoLoaded = true;
    V().ShowImages(nullptr, *items);
    ASSERT_TRUE(ProcessEventsUntil([&] { return V().ImageExists() && !V().StaticImage(); }));
    // Frames 40 x 30 come out turned: 30 wide, 40 high, red then green.
    ASSERT_TRUE(ProcessEventsUntil([&] { return V().Picture().FrameIndex >= 1; }));
    // Kept as a value, so the size is checked on one frame even while the animation goes on.
    const QImage shown = V().GetCurrentImage();
    EXPECT_EQ(shown.size(), QSize(30, 40));
    // Either condition shows that it plays: the timer may be idle between two frames, and the
    // index may have gone back to 0 after the last one.
    EXPECT_TRUE(V().Picture().ImageFrameTimer.isActive() || V().Picture().FrameIndex >= 1);
    EXPECT_FALSE(V().Picture().ZoomMode);
}

TEST_F(ViewerWindow, ZoomingAReducedPictureReloadsItFirst) {
    // With a batch window the rotate buttons would be on: they wait for the reload too.
    if (!FormInterfaces().IsRegistered<IBatchProcessingForm>())
        FormInterfaces().RegisterFormInterface<IBatchProcessingForm, TTurningBatchWindow>();
    // 3200 x 2400 is decoded reduced to the screen.
    const QString big = WriteJpeg(QStringLiteral("big.jpg"), 3200, 2400, Qt::darkGreen);
    V().ShowImages(nullptr, *Items({big}, 0));
    ASSERT_TRUE(Shows(big));
    // The scale is the size of the file over that of the decoded bitmap. Above 1.0 the bitmap
    // holds fewer pixels than the file, and zooming into it would show a blurred picture.
    ASSERT_GT(V().Scale(), 1.0);
    // Zoom mode is entered at once, but the step itself has to wait for the full bitmap. Until
    // then the buttons stay off, so no second zoom or turn can act on the reduced one.
    V().Picture().ZoomIn();
    EXPECT_TRUE(V().Picture().ZoomMode);
    EXPECT_TRUE(V().Loading() || V().Waiting());
    for (const QString& name : {ViewerNames::TbZoomIn, ViewerNames::TbZoomOut, ViewerNames::TbFitToWindow,
                                ViewerNames::TbRotateCW, ViewerNames::TbRotateCCW})
        EXPECT_FALSE(Button(name)->isEnabled()) << name.toStdString();
    // Shows() could not tell the reduced picture from the full one, as both come from the same
    // file. The scale does: it reaches 1.0 with the full bitmap.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !V().Waiting() && V().Scale() == 1.0; }));
    EXPECT_TRUE(V().Picture().ZoomMode);
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(3200, 2400));
    EXPECT_TRUE(Button(ViewerNames::TbZoomIn)->isEnabled());
    EXPECT_TRUE(Button(ViewerNames::TbRotateCW)->isEnabled());
    // The fit is ruled by the tighter side, the one with more picture pixels for each window
    // pixel. With a width of 800 and a draw area 500 high the ratios are 4.0 and 4.8, so the fit
    // zoom is 1 / 4.8 and one step in gives 1.25 / 4.8, about 0.26. The step asked for before the
    // reload must thus be applied to the full bitmap, and just once.
    const double fit = 2400.0 / V().Picture().DrawAreaHeight();
    EXPECT_NEAR(V().Picture().Zoom, 1.25 / std::max(fit, 3200.0 / V().width()), 1e-9);

    // Real size on the full bitmap only switches to 1.0, without a new load.
    const TGUID request = V().GetRequestSID();
    V().Picture().RealSize();
    EXPECT_EQ(V().GetRequestSID(), request);
    EXPECT_DOUBLE_EQ(V().Picture().Zoom, 1.0);
    EXPECT_TRUE(V().Picture().ZoomMode);

    // Window and picture points map back and forth in zoom mode and in fit mode.
    for (const bool zoomed : {true, false}) {
        // The zoomed pass runs first because RealSize has left zoom mode on. The second pass
        // switches to fit and stays there, as the last check expects.
        if (!zoomed)
            V().Picture().FitToWindow();
        const QPoint onPicture(1600, 1200);
        const QPoint onWindow = V().Picture().ImageToWindowPoint(onPicture);
        const QPoint back = V().Picture().WindowToImagePoint(onWindow);
        // At zoom 1.0 a window pixel is one picture pixel, so only rounding is allowed for. In fit
        // mode a window pixel covers about four or more (3200 / 800), and the way back can miss by
        // that much.
        const int tolerance = zoomed ? 1 : 4;
        EXPECT_LE(std::abs(back.x() - onPicture.x()), tolerance) << zoomed;
        EXPECT_LE(std::abs(back.y() - onPicture.y()), tolerance) << zoomed;
    }
    EXPECT_FALSE(V().Picture().ZoomMode);
}

TEST_F(ViewerWindow, TurningByNinetyDegreesSwapsTheCaptionsSizeAndTurnsTheFaces) {
    // Another batch window may be registered already when the whole suite runs in one process.
    const bool ours = !FormInterfaces().IsRegistered<IBatchProcessingForm>();
    if (ours)
        FormInterfaces().RegisterFormInterface<IBatchProcessingForm, TTurningBatchWindow>();
    const QString file = WriteJpeg(QStringLiteral("turn.jpg"), 64, 48, Qt::red);
    // The item takes the ID of a real row, and the batch window raises its rotation event for that
    // ID, so the event does reach the listed item.
    const qint32 id = InsertImage(FFile, ToStoredFileName(file), FolderPathCRC(file, true));
    auto items = Items({file}, 0);
    items->Items(0).ID = id;
    items->Items(0).InfoLoaded = true;
    V().ShowImages(nullptr, *items);
    ASSERT_TRUE(Shows(file));
    EXPECT_TRUE(Button(ViewerNames::TbRotateCW)->isEnabled());
    EXPECT_TRUE(V().windowTitle().contains(QStringLiteral("[64x48]")));
    TFaceDetectionResult faces;
    faces.AddFace(10, 5, 20, 10, 64, 48, 0);
    V().UpdateFaces(file, &faces);
    ASSERT_EQ(V().FaceResult().GetCount(), 1);

    const TGUID request = V().GetRequestSID();
    Button(ViewerNames::TbRotateCW)->trigger();
    // The codes can be checked only when this test registered the window; a batch window
    // registered earlier need not write them down.
    if (ours)
        EXPECT_EQ(TTurningBatchWindow::Codes().value(0), 1);
    // No events were run after the click, so the picture, the caption and the faces must all be
    // turned before the trigger returns.
    EXPECT_EQ(QSize(V().RealWidth(), V().RealHeight()), QSize(48, 64));
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(48, 64));
    EXPECT_TRUE(V().windowTitle().contains(QStringLiteral("[48x64]")));
    const TFaceDetectionResultItem& face = V().FaceResult().GetItem(0);
    EXPECT_EQ(face.GetImageSize(), QSize(48, 64));
    // The face of 20 x 10 in a picture of 64 x 48 becomes 10 x 20 in one of 48 x 64: its own sides
    // swap together with those of the picture.
    EXPECT_EQ(QSize(face.Width, face.Height), QSize(10, 20));
    // The turn's own event came back and was ignored: no reload.
    EXPECT_EQ(V().GetRequestSID(), request);
    // A name left in this list would make the viewer ignore the next rotation of the file, even
    // one made elsewhere.
    EXPECT_TRUE(V().Picture().RotatedFiles.isEmpty());

    // The half turn turns what is shown at once too.
    V().Picture().Rotate(2);
    if (ours)
        EXPECT_EQ(TTurningBatchWindow::Codes().value(1), 2);
    // A half turn keeps the sides as they are, so 48 x 64 stays. Another quarter turn would have
    // given 64 x 48.
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(48, 64));
    EXPECT_EQ(V().GetRequestSID(), request);
    // Lets the batch windows that asked for deleteLater go before the test ends.
    ProcessMessagesAndSync();
}

TEST_F(ViewerWindow, TheFaceLayerDrawsOverTheComposedPicture) {
    const QString file = WriteJpeg(QStringLiteral("faces.jpg"), 400, 300, Qt::darkGray);
    V().ShowImages(nullptr, *Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    TFaceDetectionResult faces;
    faces.AddFace(100, 50, 80, 80, 400, 300, 0);
    // Faces found for another file must be dropped: a detection may finish after the user has
    // moved on to the next picture.
    V().UpdateFaces(Path(QStringLiteral("other.jpg")), &faces);
    EXPECT_EQ(V().FaceResult().GetCount(), 0);
    V().UpdateFaces(file, &faces);
    ASSERT_EQ(V().FaceResult().GetCount(), 1);
    // Over the status link every face is drawn on a copy of the composed picture.
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the overlay can be checked on the next line, and the event
    // may live on the stack.
    QCoreApplication::sendEvent(V().Panes().FaceLink, &enter);
    const QImage& overlay = V().Picture().OverlayBitmap;
    ASSERT_FALSE(overlay.isNull());
    // The overlay stands in for the composed picture when the window is painted, so it needs the
    // same size. The content differs by the faces drawn on it.
    EXPECT_EQ(overlay.size(), V().Picture().ComposedBitmap.size());
    EXPECT_NE(overlay, V().Picture().ComposedBitmap);
    // The face's corner maps onto the window and back.
    const QPoint corner = V().FaceImageToScreen(QPoint(100, 50));
    // One pixel either way is allowed for rounding in the two conversions.
    const QPoint back = V().FaceScreenToImage(corner);
    EXPECT_LE(std::abs(back.x() - 100), 1);
    EXPECT_LE(std::abs(back.y() - 50), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(V().Panes().FaceLink, &leave);
    EXPECT_EQ(V().Picture().CurrentDrawBitmap(), V().Picture().ComposedBitmap);
}

TEST_F(ViewerWindow, ScrollingPastTheEndStopsAtMaximumLessPage) {
    const QString picture = WriteJpeg(QStringLiteral("wide.jpg"), 1000, 800, Qt::gray);
    V().ShowImages(nullptr, *Items({picture}, 0));
    ASSERT_TRUE(Shows(picture));
    // The bitmap is already the full one, so RealSize needs no reload and the scroll bar can be
    // read right after it. At 1000 pixels the picture is wider than the window, which brings up
    // the horizontal bar.
    ASSERT_DOUBLE_EQ(V().Scale(), 1.0);
    V().Picture().RealSize();
    QScrollBar* bar = V().findChild<QScrollBar*>(ViewerNames::SbHorisontal);
    ASSERT_TRUE(bar->isVisibleTo(&V()));
    const TScrollBarState state = TImageZoomHelper::ReadBar(bar);
    // Without room to scroll, both ends would be 0 and the checks below would prove nothing.
    ASSERT_GT(state.Maximum - state.PageSize, 0);
    bar->setValue(state.Maximum + 500);
    // The maximum includes the visible page, so the last position lies one page before it. With a
    // maximum of 1000 and a page of 800, for example, the bar stops at 200.
    EXPECT_EQ(bar->value(), state.Maximum - state.PageSize);
    // Both drags go far beyond the picture, so the positions must be held at the two ends.
    V().Picture().DragBy(QPoint(-100000, 0));
    EXPECT_EQ(bar->value(), 0);
    V().Picture().DragBy(QPoint(100000, 0));
    EXPECT_EQ(bar->value(), state.Maximum - state.PageSize);
}

TEST_F(ViewerWindow, CollectionEventsReachTheListedItems) {
    const QStringList files = WriteJpegs(2);
    const qint32 first = InsertImage(FFile, ToStoredFileName(files[0]), FolderPathCRC(files[0], true));
    const qint32 second = InsertImage(FFile, ToStoredFileName(files[1]), FolderPathCRC(files[1], true));
    auto items = Items(files, 0);
    items->Items(0).ID = first;
    items->Items(0).InfoLoaded = true;
    items->Items(1).ID = second;
    items->Items(1).InfoLoaded = true;
    V().ShowImages(nullptr, *items);
    ASSERT_TRUE(Shows(files[0]));

    TEventValues rating;
    rating.Rating = 4;
    // The event names only the first row. The second item keeps its rating of 0, which shows that
    // items are matched and not all updated.
    Raise(first, {cfRating}, rating);
    EXPECT_EQ(V().GetImageByIndex(0)->Rating, 4);
    EXPECT_EQ(V().GetImageByIndex(1)->Rating, 0);

    // The own rotation's echo is ignored once; the next one reloads.
    V().Picture().RotatedFiles << files[0];
    TEventValues turned;
    turned.FileName = files[0];
    turned.Rotation = 1;
    TGUID request = V().GetRequestSID();
    Raise(first, {cfRotation}, turned);
    EXPECT_EQ(V().GetRequestSID(), request);
    EXPECT_TRUE(V().Picture().RotatedFiles.isEmpty());
    // The same event again: the first one used up the entry in RotatedFiles, so this one counts as
    // a turn made elsewhere.
    Raise(first, {cfRotation}, turned);
    EXPECT_NE(V().GetRequestSID(), request);
    EXPECT_EQ(V().GetImageByIndex(0)->Rotation, 1);
    // The reload has to finish first, so that the next comparison of request IDs starts from a
    // window at rest.
    ASSERT_TRUE(Shows(files[0]));

    // The shown record deleted elsewhere: outside the collection now, and loaded again.
    request = V().GetRequestSID();
    Raise(first, {cfDeleted}, TEventValues());
    EXPECT_EQ(V().GetImageByIndex(0)->ID, 0);
    // The item stays marked as loaded although it has no ID any more. It is now a plain file with
    // nothing left to read from the collection.
    EXPECT_TRUE(V().GetImageByIndex(0)->InfoLoaded);
    EXPECT_NE(V().GetRequestSID(), request);
    ASSERT_TRUE(Shows(files[0]));

    // Renamed elsewhere: loaded under the new name.
    const QString renamed = Path(QStringLiteral("renamed.jpg"));
    // The file must carry its new name on disk before the event is raised, because the viewer
    // loads from there at once.
    ASSERT_TRUE(QFile::rename(files[0], renamed));
    TEventValues rename;
    rename.FileName = files[0];
    rename.NewName = renamed;
    // The item lost its ID with the deletion above, so it can be found only by its old file name.
    Raise(0, {cfName}, rename);
    EXPECT_EQ(V().GetImageByIndex(0)->FileName, renamed);
    ASSERT_TRUE(Shows(renamed));

    // Events for other files or IDs change nothing.
    TEventValues other;
    other.Rating = 2;
    Raise(second + 100, {cfRating}, other);
    EXPECT_EQ(V().GetImageByIndex(1)->Rating, 0);
}

TEST_F(ViewerWindow, ARecordReadLaterTurnsTheShownPictureOnlyOnce) {
    const QString turned = WriteJpeg(QStringLiteral("turned.jpg"), 64, 48, Qt::red);
    InsertImage(FFile, ToStoredFileName(turned), FolderPathCRC(turned, true),
                {{QStringLiteral("Rotated"), 1}});
    V().ShowImages(nullptr, *Items({turned}, 0));
    ASSERT_TRUE(Shows(turned));
    // The threads may end before their last messages are handled. Running the events afterwards
    // makes sure that the record has arrived before the size is checked.
    ASSERT_TRUE(ThreadsDone());
    ProcessMessagesAndSync();
    // The loading thread read the record and turned the picture; the record arriving again turns nothing.
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(48, 64));
    auto record = TMediaItem::CreateFromFile(turned);
    record->Rotation = 1;
    V().UpdateInfoFromRecord(turned, *record);
    // The size gives a double turn away: 64 x 48 turned once is 48 x 64, turned twice it would be
    // 64 x 48 again.
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(48, 64));

    // A picture shown unturned takes the turn of a record read after it.
    const QString plain = WriteJpeg(QStringLiteral("plain.jpg"), 64, 48, Qt::red);
    V().ShowImages(nullptr, *Items({plain}, 0));
    ASSERT_TRUE(Shows(plain));
    ASSERT_TRUE(ThreadsDone());
    ProcessMessagesAndSync();
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(64, 48));
    auto late = TMediaItem::CreateFromFile(plain);
    late->Rotation = 3;
    // An ID that was not read from the collection; it only serves to see that the record is taken
    // over into the listed item.
    late->ID = 77;
    V().UpdateInfoFromRecord(plain, *late);
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(48, 64));
    EXPECT_EQ(V().GetImageByIndex(0)->ID, 77);
    // The same record again must not turn the picture back to 64 x 48: the turn was already
    // applied with the first one.
    V().UpdateInfoFromRecord(plain, *late);
    EXPECT_EQ(V().GetCurrentImage().size(), QSize(48, 64));
}

TEST_F(ViewerWindow, ACollectionSwitchTakesTheNewRepositories) {
    // Holding the old context keeps it alive, so the new one cannot get the same address and the
    // comparison stays meaningful.
    const std::shared_ptr<IDBContext> before = V().Context();
    const QString other = Path(QStringLiteral("Other.lumoria"));
    ASSERT_TRUE(TDBScheme::CreateCollection(other));
    std::shared_ptr<IDBContext> context;
    DBManagerInstance().SetDataBase(other, context);
    ASSERT_NE(context, nullptr);
    // Changing the current collection is one step, telling the windows is another. The viewer
    // takes the new context when this event arrives.
    Raise(0, {cfCollection}, TEventValues());
    EXPECT_NE(V().Context(), before);
    EXPECT_EQ(V().Context(), CurrentCollectionContext());
}

TEST_F(ViewerWindow, ADroppedFileTakesItsOwnRecordNotALookalikes) {
    const QString own = WriteJpeg(QStringLiteral("IMG_1.jpg"), 32, 24, Qt::red);
    // The underscore matches any single character in an SQL LIKE pattern, so a search for
    // IMG_1.jpg by pattern would find IMGx1.jpg too. Its row is inserted first, which makes a
    // wrong match likely to show.
    const QString other = WriteJpeg(QStringLiteral("IMGx1.jpg"), 32, 24, Qt::red);
    const qint32 otherID = InsertImage(FFile, ToStoredFileName(other), FolderPathCRC(other, true));
    const qint32 ownID =
        InsertImage(FFile, ToStoredFileName(own), FolderPathCRC(own, true), {{QStringLiteral("Rating"), 3}});
    ASSERT_NE(otherID, ownID);
    V().LoadListImages({own, Path(QStringLiteral("nowhere.jpg"))});
    ASSERT_EQ(V().GetImagesCount(), 2);
    EXPECT_EQ(V().GetImageByIndex(0)->ID, ownID);
    EXPECT_EQ(V().GetImageByIndex(0)->Rating, 3);
    // The file that does not exist stays in the list here, as an item without a record. It is
    // marked as loaded, so nothing waits for its data.
    EXPECT_EQ(V().GetImageByIndex(1)->ID, 0);
    EXPECT_TRUE(V().GetImageByIndex(1)->InfoLoaded);
    ASSERT_TRUE(Shows(own));
    // Reading the record again must find the same row, not the lookalike.
    V().UpdateRecord(0);
    EXPECT_EQ(V().GetImageByIndex(0)->ID, ownID);
}

TEST_F(ViewerWindow, OtherWindowsTakeTheShownPictureOnlyForItsExactFile) {
    const QString picture = WriteJpeg(QStringLiteral("Pic.jpg"), 64, 48, Qt::blue);
    V().ShowImages(nullptr, *Items({picture}, 0));
    ASSERT_TRUE(Shows(picture));
    QImage bitmap;
    int width = 0;
    int height = 0;
    // The name differs only in the case of one letter, which makes it another file for this
    // request.
    EXPECT_FALSE(V().GetImage(Path(QStringLiteral("pic.jpg")), bitmap, width, height));
    ASSERT_TRUE(V().GetImage(picture, bitmap, width, height));
    EXPECT_EQ(QSize(width, height), QSize(64, 48));
    EXPECT_EQ(bitmap.size(), QSize(64, 48));
    EXPECT_EQ(V().GetCurrentImageFileName(), picture);
}

TEST_F(ViewerWindow, RegisteredAsTheSingleViewerWindow) {
    TFormInterfaces registry;
    // Registering twice must do no harm. A registry of its own keeps the shared one out of the
    // test.
    RegisterViewerWindow(registry);
    RegisterViewerWindow(registry);
    EXPECT_TRUE(registry.IsRegistered<IViewerForm>());
}

TEST_F(ViewerWindow, ThePictureOnTheCommandLineOpensTheViewerThenItsFolder) {
    const QStringList files = WriteJpegs(3);
    // The fixture's window has to go first, so that the current viewer found below is the one the
    // command line opened.
    delete FForm.data();
    TFormInterfaces registry;
    RegisterViewerWindow(registry);
    // The first argument is the program's name, the second the picture to open.
    ProcessCommandLine({QStringLiteral("Lumoria"), files[2]}, registry);
    // The fixture takes the new window over, so V() and Shows() work on it and TearDown deletes
    // it.
    FForm = CurrentViewerForm();
    ASSERT_FALSE(FForm.isNull());
    EXPECT_TRUE(FForm->isVisible());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !V().FolderScanPending() && V().GetImagesCount() == 3; }));
    EXPECT_EQ(V().GetCurrentIndex(), 2);
    ASSERT_TRUE(Shows(files[2]));
}

TEST_F(ViewerWindow, Screenshot) {
    const QString picture = WriteJpeg(QStringLiteral("shot.jpg"), 1600, 1200, QColor(30, 120, 200));
    V().ShowImages(nullptr, *Items({picture}, 0));
    ASSERT_TRUE(Shows(picture));
    const QImage& composed = V().Picture().ComposedBitmap;
    EXPECT_EQ(composed.width(), V().width());
    // The fitted picture fills the middle; the window colour the sides.
    const QColor middle = composed.pixelColor(composed.width() / 2, composed.height() / 2);
    // JPEG compression and the scaling shift the colour a little, so 12 steps either way are
    // accepted.
    EXPECT_NEAR(middle.blue(), 200, 12);
    SaveScreenshot(V(), QStringLiteral("viewer"));
}
