/*
 * Runs the whole viewer in a host window: loading lists, stepping through them, zoom, rotation,
 * menu, wheel and information band. Loading happens in the background, so a test calls LoadFiles,
 * waits with Shows or LoadsDone and then looks at the displayed bitmap and the control. The
 * request ID tells whether a call started a new load, and Changes records the viewer's
 * notifications, true for a reload and false for a mere refresh. TTestBatchWindow takes the place
 * of the window that carries out rotations.
 */
#include "ViewerTestSupport.h"

#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "uImageViewerControl.h"
#include "uCollectionEvents.h"
#include "uDBPopupMenu.h"
#include "uFormInterfaces.h"
#include "uSettings.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Turns pictures as the batch window does: it raises the collection event the turn causes.
class TTestBatchWindow : public TDBForm, public IBatchProcessingForm {
public:
    QString GetFormID() const override { return QStringLiteral("TestBatch"); }
    void ExportImages(TDBForm*, const TMediaItemCollection&) override {}
    void ResizeImages(TDBForm*, const TMediaItemCollection&) override {}
    void ConvertImages(TDBForm*, const TMediaItemCollection&) override {}
    bool RotateImages(TDBForm*, const TMediaItemCollection& items, bool runAtOnce, int code) override {
        // Recorded before the event is raised, since handlers run inside DoIDEvent.
        Calls().append({items.GetValueByIndex(0).FileName, runAtOnce, code});
        TEventValues values;
        values.FileName = items.GetValueByIndex(0).FileName;
        values.Rotation = code;
        CollectionEvents().DoIDEvent(this, items.GetValueByIndex(0).ID, {cfRotation}, values);
        // Done at once: the window closes itself, as the real one does.
        deleteLater();
        return true;
    }
    struct TCall {
        QString File;
        bool RunAtOnce;
        int Code;
    };
    // Static because the window deletes itself after the call while the test still reads the
    // record. The list is not cleared anywhere and grows for as long as the program runs.
    static QList<TCall>& Calls() {
        static QList<TCall> calls;
        return calls;
    }
};

QColor CentreColour(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// JPEG is lossy, so a plain red or blue does not come back exactly. A channel may be off by up to
// 11.
bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

} // namespace

TEST_F(TViewerTest, TheSameListReloadsNothingAndOnlyRefreshesTheItem) {
    const QStringList files = {WriteJpeg("a.jpg", 200, 150, Qt::red), WriteJpeg("b.jpg", 200, 150, Qt::blue)};
    FViewer->LoadFiles(Items(files, 1));
    ASSERT_TRUE(Shows(files[1]));
    EXPECT_TRUE(Near(CentreColour(FViewer->GetDisplayBitmap()), Qt::blue));
    // A new load gets a new request ID, so an unchanged one later proves that nothing was started.
    const TGUID request = FViewer->GetActiveRequestID();
    Changes.clear();

    auto again = Items(files, 1);
    // The files and the current index stay the same, and only the data of the item differs. That
    // must reach both the viewer and its control without decoding the picture again.
    again->GetValueByIndex(1).Rating = 4;
    FViewer->LoadFiles(std::move(again));
    EXPECT_EQ(FViewer->GetActiveRequestID(), request);
    // No loader thread is alive straight after the call, so the list was not loaded again in
    // silence.
    EXPECT_EQ(TImageViewerThread::LiveCount(), 0);
    EXPECT_EQ(Changes, QList<bool>{false});
    EXPECT_EQ(FViewer->GetItem().Rating, 4);
    EXPECT_EQ(Control().Item().Rating, 4);
}

TEST_F(TViewerTest, AnotherOrderOrIndexOrAShownTextReloads) {
    const QStringList files = {WriteJpeg("a.jpg", 200, 150, Qt::red), WriteJpeg("b.jpg", 200, 150, Qt::blue)};
    struct TCase {
        const char* Name;
        QStringList Files;
        int Current;
        bool WithText;
    };
    // Every case starts from the same list with b.jpg shown. In the first one the index stays 1
    // but now points to a.jpg, so comparing the index alone would miss the change. In the last one
    // nothing differs but the text on screen.
    const TCase cases[] = {
        {"another order", {files[1], files[0]}, 1, false},
        {"another index", files, 0, false},
        {"the same list while a text shows", files, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FViewer->LoadFiles(Items(files, 1));
        ASSERT_TRUE(Shows(files[1]));
        if (c.WithText)
            FViewer->SetText(QStringLiteral("Nothing selected"));
        const TGUID request = FViewer->GetActiveRequestID();
        Changes.clear();
        FViewer->LoadFiles(Items(c.Files, c.Current));
        EXPECT_NE(FViewer->GetActiveRequestID(), request);
        EXPECT_EQ(Changes, QList<bool>{true});
        ASSERT_TRUE(Shows(c.Files[c.Current]));
        // The reload also takes the text away, otherwise the picture would stay hidden behind it.
        EXPECT_TRUE(FViewer->GetText().isEmpty());
    }
}

TEST_F(TViewerTest, NextAndPreviousWrapAmongSelectedItems) {
    QStringList files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        files << WriteJpeg(name, 60, 40, Qt::gray);
    // b is not selected.
    FViewer->LoadFiles(Items(files, 2, {1}));
    ASSERT_TRUE(Shows(files[2]));
    // From c the way forward is d, then round the end to a, then past the unselected b to c again.
    // Backward from c it is a, then round the start to d.
    FViewer->LoadNextFile();
    EXPECT_EQ(FViewer->GetFileName(), files[3]);
    FViewer->LoadNextFile();
    EXPECT_EQ(FViewer->GetFileName(), files[0]);
    FViewer->LoadNextFile();
    EXPECT_EQ(FViewer->GetFileName(), files[2]);
    FViewer->LoadPreviousFile();
    EXPECT_EQ(FViewer->GetFileName(), files[0]);
    FViewer->LoadPreviousFile();
    EXPECT_EQ(FViewer->GetFileName(), files[3]);
    // The file name changes at once with each step while the picture follows in the background, so
    // waiting for the last one is enough.
    EXPECT_TRUE(Shows(files[3]));
}

TEST_F(TViewerTest, AnEncryptedFileWithoutAPasswordShowsSo) {
    const QString file = WriteJpeg("secret.jpg", 60, 40, Qt::gray);
    auto items = Items({file}, 0);
    items->GetValueByIndex(0).Encrypted = true;
    FViewer->LoadFiles(std::move(items));
    // The text is there as soon as LoadFiles returns. It is checked again after the load has
    // ended, because the result of that load must not replace it.
    EXPECT_EQ(FViewer->GetText(), QStringLiteral("File is encrypted"));
    EXPECT_TRUE(LoadsDone());
    EXPECT_EQ(FViewer->GetText(), QStringLiteral("File is encrypted"));
    EXPECT_TRUE(FViewer->GetDisplayBitmap().isNull());
}

TEST_F(TViewerTest, ATextSetDuringALoadKeepsThePictureFromShowing) {
    const QString file = WriteJpeg("a.jpg", 200, 150, Qt::red);
    // Holds back the loader's result, so that SetText surely falls between the end of the loading
    // and the delivery. Without it the order would depend on timing.
    THeldDeliveries held;
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(held.WaitHeld());
    FViewer->SetText(QStringLiteral("Another selection"));
    held.Release();
    ASSERT_TRUE(LoadsDone());
    EXPECT_EQ(FViewer->GetText(), QStringLiteral("Another selection"));
    // The late picture is dropped, not stored behind the text, where it could appear later.
    EXPECT_TRUE(FViewer->GetDisplayBitmap().isNull());
    // Every pass ends with the face step, current or not.
    EXPECT_EQ(FViewer->FinishedFaces, 1);
}

TEST(ImageViewerControl, IsMadeUnderAStyleInAParentAlreadyLaidOut) {
    // Under a style the loading sign renders the control while it is made, which sends the control
    // its pending resize before its constructor has ended.
    TActiveStyleScope style(DistinctTestStyle());
    // Declared after the style scope and therefore destroyed before it: the window and the control
    // it owns are gone by the time the style is put back.
    QWidget window;
    window.resize(300, 200);
    auto* control = new TImageViewerControl(&window);
    control->setGeometry(0, 0, 300, 200);
    window.show();
    // Delivers the events still pending after show, so a fault in handling them would turn up
    // inside this test.
    QCoreApplication::processEvents();
    EXPECT_TRUE(control->isVisible());
}

TEST_F(TViewerTest, AttachingWithoutAParentRaises) {
    const auto viewer = TImageViewer::Create();
    try {
        viewer->AttachTo(FHost.get(), nullptr, 0, 0);
        // Reached only if AttachTo does not throw.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Control is null!"));
    }
}

TEST_F(TViewerTest, AStillPictureKeepsTheZoomAnAnimatedOneStartsFittedAndPlays) {
    const QString first = WriteJpeg("a.jpg", 200, 150, Qt::red);
    const QString second = WriteJpeg("b.jpg", 200, 150, Qt::blue);
    const QString gif = WriteAnimatedGif("c.gif");
    FViewer->LoadFiles(Items({first, second, gif}, 0));
    ASSERT_TRUE(Shows(first));
    FViewer->ZoomIn();
    FViewer->ZoomIn();
    ASSERT_TRUE(Control().Zoomed());
    // The picture is smaller than the pane and starts at scale 1, so two steps give 1.25 x 1.25 =
    // 1.5625.
    EXPECT_DOUBLE_EQ(Control().Zoom(), 1.5625);

    FViewer->LoadNextFile();
    ASSERT_TRUE(Shows(second));
    EXPECT_TRUE(Control().Zoomed());
    EXPECT_DOUBLE_EQ(Control().Zoom(), 1.5625);
    EXPECT_FALSE(FViewer->GetIsAnimatedImage());

    QList<QString> personsCleared;
    // Notes the name when no faces are given and a fixed word otherwise. A single empty string in
    // the list therefore means one call with neither faces nor a name, which clears the persons.
    FViewer->SetOnPersonsFound([&](QObject*, const QString& name, const TFaceDetectionResult* faces) {
        personsCleared.append(faces ? QStringLiteral("faces") : name);
    });
    FViewer->LoadNextFile();
    ASSERT_TRUE(Shows(gif));
    EXPECT_TRUE(FViewer->GetIsAnimatedImage());
    EXPECT_FALSE(Control().Zoomed());
    EXPECT_EQ(personsCleared, QList<QString>{QString()});
    // isVisibleTo asks whether the bar itself is hidden within the control, whatever the state of
    // the windows above it.
    EXPECT_FALSE(
        Control().findChild<QScrollBar*>(TImageViewerControl::HorizontalBarName)->isVisibleTo(&Control()));
    // The frame timer plays the frames: red, then green.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Near(CentreColour(FViewer->GetDisplayBitmap()), Qt::red); }));
    // The wait for red comes first, so green can only pass after the frame has changed.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return Near(CentreColour(FViewer->GetDisplayBitmap()), Qt::green); }));
    EXPECT_TRUE(Control().findChild<QTimer*>(TImageViewerControl::FrameTimerName)->isActive());
}

TEST_F(TViewerTest, ARotationFromThePreviewIsNotReloadedOneFromElsewhereIs) {
    FormInterfaces().RegisterFormInterface<IBatchProcessingForm, TTestBatchWindow>();
    const QString file = WriteJpeg("a.jpg", 200, 100, Qt::red);
    // The item needs the ID of a real record, because collection events find their picture by ID.
    const qint32 id = InsertImage(FFile, file, 0);
    auto items = Items({file}, 0);
    items->GetValueByIndex(0).ID = id;
    FViewer->LoadFiles(std::move(items));
    ASSERT_TRUE(Shows(file));
    std::atomic<int> deliveries = 0;
    // Set after the first picture has arrived, so the count starts with whatever the rotation
    // causes.
    TImageViewerThread::SetDeliveryHook([&](const TGUID&) { ++deliveries; });

    TButtonStates states;
    FViewer->SetOnUpdateButtonsState([&](QObject*, TButtonStates& given) {
        const TButtonState* rotate = given.Find(ivbRotateCW);
        // On failure this leaves just the lambda, before the null pointer is used on the next
        // line.
        ASSERT_NE(rotate, nullptr);
        EXPECT_TRUE(rotate->HasState(ivsVisible) && rotate->HasState(ivsEnabled));
    });
    FViewer->UpdateButtonsState();

    FViewer->RotateCW();
    ASSERT_EQ(TTestBatchWindow::Calls().size(), 1);
    EXPECT_EQ(TTestBatchWindow::Calls()[0].File, file);
    EXPECT_TRUE(TTestBatchWindow::Calls()[0].RunAtOnce);
    EXPECT_EQ(TTestBatchWindow::Calls()[0].Code, 1);
    // The size is already swapped when RotateCW returns: the viewer turns the bitmap it has
    // instead of waiting for a new one.
    EXPECT_EQ(Control().RealSize(), QSize(100, 200));
    EXPECT_EQ(FViewer->GetDisplayBitmap().size(), QSize(100, 200));
    // Any load the rotation had started would be finished after this wait, which is what makes the
    // count of 0 below conclusive.
    EXPECT_TRUE(LoadsDone());
    EXPECT_EQ(deliveries.load(), 0);

    TEventValues values;
    values.Rotation = 2;
    // The same kind of event for the same ID, this time not caused by the viewer's own rotation.
    // The item takes the new rotation at once, while the picture comes through exactly one new
    // load.
    CollectionEvents().DoIDEvent(nullptr, id, {cfRotation}, values);
    EXPECT_EQ(Control().Item().Rotation, 2);
    EXPECT_TRUE(ProcessEventsUntil([&] { return deliveries.load() == 1; }));
    EXPECT_TRUE(LoadsDone());
}

TEST_F(TViewerTest, WithoutTheBatchWindowTheRotateButtonsGetNoFlag) {
    const QString file = WriteJpeg("a.jpg", 200, 100, Qt::red);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    int calls = 0;
    FViewer->SetOnUpdateButtonsState([&](QObject*, TButtonStates& states) {
        ++calls;
        // A button without flags has no entry at all, so Find gives null and not an empty state.
        EXPECT_EQ(states.Find(ivbRotateCW), nullptr);
        EXPECT_EQ(states.Find(ivbRotateCCW), nullptr);
        EXPECT_EQ(states.Find(ivbZoomIn), nullptr);
        ASSERT_NE(states.Find(ivbRating), nullptr);
        // Next is enabled even though the list holds a single file.
        EXPECT_TRUE(states.Find(ivbNext)->HasState(ivsEnabled));
    });
    FViewer->UpdateButtonsState();
    // The checks above sit in the callback and would pass unnoticed if it were not called.
    EXPECT_EQ(calls, 1);
    // With no window to carry it out the request has no effect, and the picture keeps its size.
    FViewer->RotateCW();
    EXPECT_EQ(FViewer->GetDisplayBitmap().size(), QSize(200, 100));
}

TEST_F(TViewerTest, ARightClickOffersTheItemMenuForTheShownPictureOnly) {
    const QString file = WriteJpeg(QStringLiteral("menu.jpg"), 60, 40, Qt::gray);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    const auto rightClick = [&] {
        bool shown = false;
        // Closes the menu should one open; its loop runs this.
        QTimer::singleShot(0, [&shown] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = true;
                popup->close();
            }
        });
        // Sent straight to the control. An open menu runs its own event loop, so sendEvent returns
        // after the menu has closed, which is why the timer is started beforehand.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), Control().mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(&Control(), &event);
        // If no menu opened, the timer has not fired yet. It holds a reference to shown and so
        // must run before this lambda returns.
        QCoreApplication::processEvents();
        return shown;
    };
    EXPECT_TRUE(rightClick());
    // The menu keeps the items of its last showing, so they can still be read after it has closed.
    ASSERT_EQ(DBPopupMenu().Items().Count(), 1);
    EXPECT_EQ(DBPopupMenu().Items().Items(0).FileName, file);
    EXPECT_TRUE(DBPopupMenu().Items().Items(0).Selected);

    // A text takes the place of the picture, and with no picture shown there is no item to offer a
    // menu for.
    FViewer->SetText(QStringLiteral("Nothing"));
    EXPECT_FALSE(rightClick());
}

TEST_F(TViewerTest, ButtonStatesUnderAText) {
    FViewer->SetText(QStringLiteral("Nothing"));
    FViewer->SetOnUpdateButtonsState([&](QObject*, TButtonStates& states) {
        // Exactly these two buttons get an entry while a text is shown, and the rest are left out.
        EXPECT_EQ(states.Count(), 2);
        EXPECT_NE(states.Find(ivbPrevious), nullptr);
        EXPECT_NE(states.Find(ivbNext), nullptr);
    });
    FViewer->UpdateButtonsState();
}

TEST_F(TViewerTest, TheWheelIsTakenOnlyWhileTheHostIsActive) {
    const QString file = WriteJpeg("a.jpg", 200, 100, Qt::red);
    FViewer->LoadFiles(Items({file}, 0));
    ASSERT_TRUE(Shows(file));
    int next = 0, previous = 0;
    FViewer->SetOnNextImage([&](QObject*) { ++next; });
    FViewer->SetOnPreviousImage([&](QObject*) { ++previous; });
    // Sends one wheel notch, 120 units in Qt, and reports whether the control accepted it. A
    // negative delta turns the wheel down.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), Control().mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Control(), &event);
        return event.isAccepted();
    };

    TTestHost other;
    other.show();
    other.activateWindow();
    // Activation is up to the window system and may come later, so the test waits for it before
    // sending the wheel.
    ASSERT_TRUE(ProcessEventsUntil([&] { return other.isActiveWindow(); }));
    EXPECT_FALSE(wheel(-120));
    // A refused event must not move to another picture either.
    EXPECT_EQ(next + previous, 0);

    FHost->activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return FHost->isActiveWindow(); }));
    // Down goes to the next picture and up to the previous one, one picture per notch.
    EXPECT_TRUE(wheel(-120));
    EXPECT_TRUE(wheel(120));
    EXPECT_EQ(next, 1);
    EXPECT_EQ(previous, 1);
}

TEST_F(TViewerTest, ScreenshotOfAPictureWithTheInformationBand) {
    QImage picture(600, 400, QImage::Format_RGB888);
    // A gradient gives nearly every spot its own colour, so a shifted or covered part of the
    // picture shows up in the comparison. Red runs from 40 to 159 and green from 90 to 169, well
    // within the channel range.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            picture.setPixelColor(x, y, QColor(40 + x / 5, 90 + y / 5, 160));
    TJPEGImage jpeg;
    ASSERT_TRUE(jpeg.Assign(TBitmap(picture)));
    const QString file = WriteFile("band.jpg", jpeg.Bytes());
    FViewer->SetShowInfo(true);
    // The default passed here is false, so true can only come from the stored setting.
    EXPECT_TRUE(AppSettings().ReadBool(QStringLiteral("Viewer"), QStringLiteral("DisplayInfo"), false));
    auto items = Items({file}, 0);
    // The band takes size and file size from the item, not from the decoded picture, so they are
    // filled in by hand.
    items->GetValueByIndex(0).Width = 600;
    items->GetValueByIndex(0).Height = 400;
    items->GetValueByIndex(0).FileSize = jpeg.Bytes().size();
    FViewer->LoadFiles(std::move(items));
    ASSERT_TRUE(Shows(file));
    EXPECT_GT(Control().InfoBandHeight(), 0);
    // Kept before the band is switched off, as the control then draws its buffer anew.
    const QImage shown = Control().Buffer();
    SaveScreenshot(shown, QStringLiteral("preview"));
    // The band covers the bottom of the pane.
    FViewer->SetShowInfo(false);
    const QImage plain = Control().Buffer();
    // The height is asked for after the band was switched off, so the split relies on the control
    // still giving the height of the band seen in shown.
    const int top = shown.height() - Control().InfoBandHeight();
    EXPECT_NE(shown.copy(0, top, shown.width(), shown.height() - top),
              plain.copy(0, top, plain.width(), plain.height() - top));
    // Above the band both pictures must be identical: the band may cover the bottom but must not
    // move or scale the picture.
    EXPECT_EQ(shown.copy(0, 0, shown.width(), top), plain.copy(0, 0, plain.width(), top));
}
