/*
 * Loads pictures into the fixture's viewer and checks what it shows once the loading threads have
 * reported back, including when a result comes late, fails or finds its viewer gone. Each viewer
 * test loads a generated or missing file, then pumps events until a condition holds, because the
 * load runs beside the test. THeldDeliveries stops results on their way, which lets a test choose
 * the order in which they arrive.
 */
#include "ViewerTestSupport.h"

namespace {

QColor CentreColour(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST_F(TViewerTest, OfTwoRequestsOnlyTheLaterShowsWhenTheEarlierFinishesLast) {
    const QString first = WriteJpeg("a.jpg", 80, 60, Qt::red);
    const QString second = WriteJpeg("b.jpg", 80, 60, Qt::blue);
    THeldDeliveries held;
    FViewer->LoadFiles(Items({first}, 0));
    // The id is read after the first LoadFiles and before the second, so the hold catches the red
    // picture's result and lets the blue one through.
    held.HoldOnly(FViewer->GetActiveRequestID());
    ASSERT_TRUE(held.WaitHeld());
    FViewer->LoadFiles(Items({second}, 0));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Control().Loading(); }));
    EXPECT_GT(CentreColour(FViewer->GetDisplayBitmap()).blue(), 200);
    held.Release();
    ASSERT_TRUE(LoadsDone());
    const QColor shown = CentreColour(FViewer->GetDisplayBitmap());
    EXPECT_GT(shown.blue(), 200);
    EXPECT_LT(shown.red(), 50);
    // The overtaken request ends its face step as well, though its picture is dropped: two
    // requests, two ends.
    EXPECT_EQ(FViewer->FinishedFaces, 2);
}

TEST_F(TViewerTest, AJpegDecodedAtAQuarterReportsAScaleOfFour) {
    const QString file = WriteJpeg("big.jpg", 4000, 3000, Qt::darkGreen);
    // 4000 / 1000 and 3000 / 750 are both 4, so a quarter-size decode fills the pane exactly.
    FViewer->ResizeTo(1000, 750);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    EXPECT_DOUBLE_EQ(Control().Scale(), 4.0);
    EXPECT_EQ(Control().RealSize(), QSize(4000, 3000));
    EXPECT_EQ(FViewer->GetDisplayBitmap().size(), QSize(1000, 750));

    // The first zoom asks for the real size and keeps the factor.
    FViewer->ZoomIn();
    EXPECT_TRUE(Control().Zoomed());
    EXPECT_DOUBLE_EQ(Control().Zoom(), 1.0);
    // The loaded size changes with the zoom request itself, while the 4000-wide bitmap has to be
    // waited for.
    EXPECT_EQ(Control().LoadedSize(), QSize(4000, 3000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return FViewer->GetDisplayBitmap().width() == 4000; }));
    EXPECT_TRUE(LoadsDone());
    EXPECT_DOUBLE_EQ(Control().Scale(), 1.0);
    EXPECT_TRUE(Control().Zoomed());
}

TEST_F(TViewerTest, AVanishedFileFailsAndStillEndsTheFaceStep) {
    const QString file = Path("gone.jpg");
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(LoadsDone());
    EXPECT_TRUE(FViewer->GetText().startsWith(QStringLiteral("Error loading image: gone.jpg")))
        << FViewer->GetText().toStdString();
    EXPECT_EQ(FViewer->FinishedFaces, 1);
}

TEST_F(TViewerTest, AnAnimatedGifEndsTheFaceStepWithoutDetection) {
    const QString file = WriteAnimatedGif("a.gif");
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    EXPECT_TRUE(FViewer->GetIsAnimatedImage());
    EXPECT_DOUBLE_EQ(Control().Scale(), 1.0);
    EXPECT_EQ(FViewer->FinishedFaces, 1);
}

TEST_F(TViewerTest, ClosingTheHostDuringALoadIsClean) {
    const QString file = WriteJpeg("a.jpg", 300, 200, Qt::red);
    THeldDeliveries held;
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(held.WaitHeld());
    // Viewer and host both go while the result is still held; releasing it afterwards delivers to
    // nobody.
    FViewer.reset();
    FHost.reset();
    held.Release();
    EXPECT_TRUE(LoadsDone());
}

TEST_F(TViewerTest, TheControlOutlivingItsViewerNoLongerCallsIt) {
    const QString file = WriteJpeg("a.jpg", 800, 600, Qt::red);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    ASSERT_EQ(Control().LoadedSize(), QSize(400, 300));
    // The host is the control's parent in lifetime, so dropping the viewer must leave this guarded
    // pointer set.
    const QPointer<TImageViewerControl> control = FViewer->Control();
    FViewer.reset();
    ASSERT_NE(control, nullptr);
    // A larger pane would ask the viewer for a sharper picture.
    control->resize(1600, 1200);
    control->SetText(QStringLiteral("Done"));
    EXPECT_TRUE(LoadsDone());
    EXPECT_EQ(TImageViewerThread::LiveCount(), 0);
}

TEST(ImageViewerThread, AMissingItemRaises) {
    try {
        TImageViewerThread thread(nullptr, {}, GetGUID(), nullptr, 10, 10, true, -1, false);
        // Reached when the constructor did not throw; FAIL then returns from the test.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Info is nil!"));
    }
}
