// The viewer window as a user meets it beyond stepping on: turning pictures that cannot simply be
// turned, and the rest of its commands.
#include "../Images/GifTestSupport.h"
#include "CollectionSupport.h"
#include "ViewerOpenSupport.h"
#include "ViewerSupport.h"

#include "ExplorerUnit.h"
#include "FloatPanelFullScreen.h"
#include "SlideShow.h"
#include "SlideShowFullScreen.h"
#include "uCryptFileFormat.h"
#include "uDBIcons.h"
#include "uImageListUtils.h"
#include "uImageViewerControl.h"
#include "uSettings.h"
#include "uSlideShowWindow.h"
#include "uViewerPicture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Scenario;

namespace {

// The two helpers work on the record of questions that Asked() returns. The tests share one shape:
// pictures are made under HomePath, replies to expected questions are registered with Answer, and
// RunProgram then gets a lambda that drives the windows. Its exit code is checked last. An ASSERT
// that fails inside that lambda or in a helper leaves just that function, so the lines after
// RunProgram still run.
class ViewerWindowScenario : public TScenario {
protected:
    // Turns the shown picture right, as the user does, and waits for the question containing the text
    // and a while after it (a turn that went on would have written by then).
    void TurnExpectingQuestion(TViewer* viewer, const QString& question) {
        // The enabled rotate action is the sign that the viewer is ready to turn the picture. If
        // it never comes, only this helper returns: the caller goes on to its own comparison of
        // the file's bytes.
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCW->isEnabled(); }));
        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        // An EXPECT, not an ASSERT: when no question comes, the pause below still runs and the
        // caller can still tell whether the file was written without asking.
        EXPECT_TRUE(WaitFor([&] { return WasAsked(question); }, 5000))
            << "no question with " << question.toStdString();
        Pause(3000);
    }

    // Whether a question containing the text was asked.
    bool WasAsked(const QString& text) const {
        // Goes through the whole record instead of looking at the last question, so an unrelated
        // question before or after does not hide the one sought. The match is case-sensitive and
        // may be in either the content or the instruction.
        for (const TQuestion& question : Asked())
            if (question.Request.Content.contains(text) || question.Request.Instruction.contains(text))
                return true;
        return false;
    }
};

// Replaces whatever the file held. The folder must exist already, since QFile creates none, so the
// tests call MakePhotos or mkpath first. The file is closed when the function returns, so the
// program finds all the bytes. A failed open is recorded as a test failure, but the path is
// returned all the same.
QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Four 60 x 40 frames of different colours, 100 ms each.
QByteArray AnimatedGif() {
    // Each frame covers the whole 60 x 40 canvas, so a single pixel of the shown picture is enough
    // to tell which frame is up. The slide-show test relies on that.
    GifTestSupport::TTestFrame frame{0, 0, 60, 40, {}, std::vector<uint8_t>(60 * 40, 1)};
    frame.Disposal = 0;
    // GIF counts delays in hundredths of a second, so 10 gives the 100 ms.
    frame.Delay = 10;
    std::vector<GifTestSupport::TTestFrame> frames;
    for (uint8_t colour = 0; colour < 4; ++colour) {
        // The pixels are indexes into the palette passed to WriteGif below: 0 is black, 1 red, 2
        // green and 3 blue. The four colours must stay distinct, with channels at 0 or 255, for
        // the slide-show test to recognise them.
        frame.Pixels.assign(60 * 40, colour);
        frames.push_back(frame);
    }
    return GifTestSupport::WriteGif(60, 40, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, frames);
}

// Compares the file byte for byte instead of counting frames: a turn that kept the frames but
// wrote the file again would fail too. The Ok registered for the "animated" question closes it
// without agreeing to anything.
TEST_F(ViewerWindowScenario, TurningAnAnimationKeepsItsFrames) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    MakePhotos(folder.path(), 1);
    const QString gif = WriteFile(folder.filePath(QStringLiteral("anim.gif")), AnimatedGif());
    const QByteArray before = FileBytes(gif);
    Answer(QStringLiteral("animated"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("anim.gif"));
        ASSERT_TRUE(viewer);
        // Without this the test could pass for the wrong reason: a viewer that took the file for a
        // still picture would say nothing about how animations are treated.
        ASSERT_FALSE(viewer->StaticImage()) << "the animation is shown as a still picture";
        TurnExpectingQuestion(viewer, QStringLiteral("animated"));
        EXPECT_TRUE(FileBytes(gif) == before) << "the animation was written again";
        EXPECT_FALSE(viewer->StaticImage()) << "the viewer stopped playing it";
    });
    EXPECT_EQ(code, 0);
    // Compared a second time after the program has ended, which also catches a write put off until
    // the viewer or the program closes.
    EXPECT_TRUE(FileBytes(gif) == before);
}

// The photo made next to the animation is the control. Its one record shows that the collection
// was taking in this folder, so the missing record of the animation means a refusal and not a
// collection that had not got there yet.
TEST_F(ViewerWindowScenario, RatingAPictureTheCollectionWillNotTakeSaysWhy) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    const QStringList photos = MakePhotos(folder.path(), 1);
    // 60 x 40: below the least size the Options let into the collection.
    const QString gif = WriteFile(folder.filePath(QStringLiteral("anim.gif")), AnimatedGif());
    Answer(QStringLiteral("anim.gif"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("anim.gif"));
        ASSERT_TRUE(viewer);
        // A rating needs a loaded picture and an enabled rating action. Ctrl+5 is sent only when
        // both are there, so a silent outcome cannot be put down to a key that came too early.
        ASSERT_TRUE(WaitFor([&] { return viewer->ImageExists() && viewer->Panes().TbRating->isEnabled(); }));
        Key(viewer, Qt::Key_5, Qt::ControlModifier);
        // Waits for exactly one question, which also makes Asked()[0] below valid. Being an
        // ASSERT, it leaves the lambda before that access when nothing was asked.
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 10000)) << "the rating went without a word";
        EXPECT_TRUE(Asked()[0].Request.Content.contains(QStringLiteral("smaller")))
            << Asked()[0].Request.Content.toStdString();
        // The zero below means something only once the collection has finished its work; before
        // that a record might still be on its way.
        EXPECT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(CurrentCollection().RecordsOf(gif), 0);
        EXPECT_EQ(
            CurrentCollection()
                .Value(QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE FFileName = ?"), {photos[0]})
                .toInt(),
            1);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, AnExifTurnedPhotoIsTitledAtTheSizeItIsShown) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Nature")));
    MakePhotos(folder.path(), 1);
    // Stored 400 x 250 and tagged "turn right": shown as a 250 x 400 portrait.
    MakePhoto(folder.filePath(QStringLiteral("oriented.jpg")), 6, 400, 250);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("oriented.jpg"));
        ASSERT_TRUE(viewer && viewer->ImageExists());
        // Settles first that the picture itself is turned for display. A failure of the title
        // check after it then points at the title, not at the handling of the tag.
        ASSERT_GT(viewer->Picture().SourceBitmap.height(), viewer->Picture().SourceBitmap.width())
            << "the tagged photo is not shown as a portrait";
        EXPECT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[250x400]")); }))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The password window is left with both fields empty and Ok is clicked. Three things are expected:
// one message about the password, a window that is still open, and a picture whose bytes are the
// same as before.
TEST_F(ViewerWindowScenario, EncryptingWithoutAPasswordSaysSoAndEncryptsNothing) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 2);
    const QByteArray before = FileBytes(photos[0]);
    Answer(QStringLiteral("password"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"), 2);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->ImageExists() && viewer->Panes().TbEncrypt->isEnabled(); }));
        bool stayed = false;
        // Registered before Ctrl+X is sent, so the callback is in place whenever the window comes
        // up. The test waits on *asked before it looks at what the callback stored in stayed.
        const auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), [&](QWidget* window) {
            auto* ok = window->findChild<QAbstractButton*>(QStringLiteral("BtOk"));
            auto* cancel = window->findChild<QAbstractButton*>(QStringLiteral("BtCancel"));
            ASSERT_TRUE(ok && cancel);
            // Both fields empty.
            Click(ok);
            // Has to be read between the two clicks: Cancel closes the window, after which its
            // visibility would tell nothing about what Ok did.
            stayed = window->isVisible();
            Click(cancel);
        });
        Key(viewer, Qt::Key_X, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return *asked; }, 10000)) << "Ctrl+X asked for no password";
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000))
            << "Ok without a password said nothing";
        EXPECT_TRUE(stayed) << "the window went without a password";
        // Gives an encryption that started despite the empty password time to reach the file
        // before the bytes are compared.
        Pause(1500);
        EXPECT_TRUE(FileBytes(photos[0]) == before) << "the picture was changed";
    });
    EXPECT_EQ(code, 0);
}

// The picture is 3000 x 2000, so that it is first shown scaled down to the window and there is
// room to zoom in. The steps are measured on ShownZoom, the scale in use, against the value read
// just before each key.
TEST_F(ViewerWindowScenario, PlusAndMinusZoomInAndOut) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Large")));
    MakePhotos(folder.path(), 1);
    MakePhoto(folder.filePath(QStringLiteral("large.jpg")), 1, 3000, 2000);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("large.jpg"));
        ASSERT_TRUE(viewer && viewer->ImageExists());
        const double fitted = viewer->Picture().ShownZoom;
        // "+" as the layouts report it: the key itself, or Shift with "=".
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Plus, Qt::KeyboardModifiers()},
              std::pair{Qt::Key_Plus, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            // Read anew in each round, so the second way of typing "+" has to add a step of its
            // own and cannot pass on the strength of the first.
            const double before = viewer->Picture().ShownZoom;
            Key(viewer, key, modifiers);
            // A step must change the zoom by more than a tenth, which keeps rounding from passing
            // as a step: from 0.30 the zoom has to rise above 0.33. The loading check keeps a
            // half-finished change from being measured.
            EXPECT_TRUE(WaitFor([&] {
                return !viewer->Loading() && viewer->Picture().ShownZoom > before * 1.1;
            })) << "\"+\" left the zoom at "
                << viewer->Picture().ShownZoom << " from " << before;
        }
        const double zoomed = viewer->Picture().ShownZoom;
        EXPECT_GT(zoomed, fitted);
        Key(viewer, Qt::Key_Minus);
        // The same margin downwards: from 0.44 the zoom has to fall below 0.40.
        EXPECT_TRUE(WaitFor([&] { return !viewer->Loading() && viewer->Picture().ShownZoom < zoomed / 1.1; }))
            << "\"-\" left the zoom at " << viewer->Picture().ShownZoom << " from " << zoomed;
    });
    EXPECT_EQ(code, 0);
}

// Follows one turn through all the places that know the photo's orientation: the pixels in the
// file, its Exif tag, the viewer's bitmap, the title and the collection's record. They have to
// change together. With the pixels turned and the tag left at 6, a reader that honours the tag
// would turn the photo a second time.
TEST_F(ViewerWindowScenario, TurningByExifKeepsAnUprightPhotoUpright) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Nature")));
    MakePhotos(folder.path(), 1);
    // Stored 400 x 250 and tagged "turn right": shown as a 250 x 400 portrait.
    const QString photo = MakePhoto(folder.filePath(QStringLiteral("oriented.jpg")), 6, 400, 250);
    // 250 rows are no whole number of JPEG blocks: the turn re-encodes, once the user agrees.
    Answer(QStringLiteral("whole number of JPEG blocks"), ID_YES);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("oriented.jpg"));
        ASSERT_TRUE(viewer);
        const QImage& shown = viewer->Picture().SourceBitmap;
        ASSERT_GT(shown.height(), shown.width()) << "the tagged photo is not shown as a portrait";
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCW->isEnabled(); }));
        Key(viewer, Qt::Key_R, Qt::ShiftModifier);
        // Here the pixels in the file are meant, not the picture on screen, which was a portrait
        // before the turn too. The 400 x 250 photo has to end as 250 x 400.
        EXPECT_TRUE(WaitFor([&] { return DecodedSize(photo) == QSize(250, 400); }))
            << "the file decodes as " << DecodedSize(photo).width() << "x" << DecodedSize(photo).height();
        EXPECT_TRUE(WaitFor([&] {
            // Both a missing tag and the value 1 mean that the pixels are already upright, so
            // either is accepted.
            const QString tag = ExifTag(photo, "Exif.Image.Orientation");
            return tag.isEmpty() || tag == QStringLiteral("1");
        })) << ExifTag(photo, "Exif.Image.Orientation").toStdString();
        EXPECT_GT(viewer->Picture().SourceBitmap.height(), viewer->Picture().SourceBitmap.width())
            << "the viewer shows the photo lying";
        EXPECT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[250x400]")); }))
            << viewer->windowTitle().toStdString();
        // The collection no longer turns what is now upright in the file.
        EXPECT_TRUE(WaitFor([&] {
            const auto rows = CurrentCollection().Rows(
                QStringLiteral("SELECT Rotated, Width, Height FROM ImageTable WHERE FFileName = ?"), {photo});
            // Only the low three bits of Rotated are looked at: a value of 8 would pass and 6
            // would fail. Width and Height must be those of the turned file, since a record that
            // kept 400 x 250 would describe the photo lying on its side. A single row is required,
            // so a second record made by the rewrite fails as well.
            return rows.size() == 1 && (rows[0][0].toInt() & 7) == 0 && rows[0][1].toInt() == 250 &&
                   rows[0][2].toInt() == 400;
        })) << "the record still turns the photo or keeps its old size";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(DecodedSize(photo), QSize(250, 400));
    // The photo is encoded anew here, which is where metadata can get lost. The camera make stands
    // for the rest of the Exif data that has to survive.
    EXPECT_EQ(ExifTag(photo, "Exif.Image.Make"), QStringLiteral("Olympus"));
}

TEST_F(ViewerWindowScenario, TurningADamagedPhotoAsksFirst) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    MakePhotos(folder.path(), 1);
    const QString photo = MakePhoto(folder.filePath(QStringLiteral("corrupt.jpg")));
    {
        QByteArray bytes = FileBytes(photo);
        // Keeping the front half leaves the start of the JPEG in place, so the file can still be
        // taken for a JPEG, while its picture data breaks off early.
        bytes.truncate(bytes.size() / 2);
        WriteFile(photo, bytes);
    }
    // Taken after the file was cut, as the damaged bytes are the ones that must survive.
    const QByteArray before = FileBytes(photo);
    // The reply is No, so the test covers the refusal: once the user declines, the file must stay
    // exactly as it was.
    Answer(QStringLiteral("damaged"), ID_NO);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("corrupt.jpg"));
        ASSERT_TRUE(viewer);
        TurnExpectingQuestion(viewer, QStringLiteral("damaged"));
        EXPECT_TRUE(FileBytes(photo) == before) << "the damaged file was written again";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(FileBytes(photo) == before);
}

// A left-button mouse event on the window, at a point of its client area.
void SendMouse(QWidget* window, QEvent::Type type, QPoint client) {
    // Follows Qt's convention for mouse events: a move names no button of its own but lists those
    // held, and a release names its button but no longer lists it as held. A move sent from here
    // therefore reports the left button as down, in the full-screen tests as well as in the drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // Carries the point both in the window's own coordinates and on the screen, so handlers that
    // use either agree. sendEvent delivers at once and does not take the event over, which is why
    // it can live on the stack.
    QMouseEvent event(type, QPointF(client), QPointF(window->mapToGlobal(client)), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// Drags 200 pixels to the left and checks that the scroll bar follows. The other checks cover what
// would happen if the same gesture were taken for dragging the file out: the viewer would receive
// its own picture and its list or zoom could change.
TEST_F(ViewerWindowScenario, DraggingAZoomedPicturePansIt) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Large")));
    MakePhotos(folder.path(), 2);
    MakePhoto(folder.filePath(QStringLiteral("large.jpg")), 1, 3000, 2000);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("large.jpg"));
        ASSERT_TRUE(viewer);
        // The two photos and the large one make three. Waiting for the full counter gives the
        // later check of the list a settled number to compare with.
        ASSERT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("/3]")); }))
            << viewer->windowTitle().toStdString();
        Key(viewer, Qt::Key_A, Qt::ControlModifier);
        QScrollBar* bar = viewer->Panes().SbHorisontal;
        // The range must exceed 500 so that a drag of 200 pixels has room to move the picture
        // without running into the end of the bar.
        ASSERT_TRUE(WaitFor([&] {
            return viewer->Picture().ZoomMode && !viewer->Loading() && bar->isVisible() &&
                   bar->maximum() > 500;
        })) << "the original size shows no scroll bar";
        const int before = bar->value();
        const QPoint start = viewer->rect().center();
        // Should a file drag start anyway, the release ends it over the viewer, as the user's would.
        QTimer::singleShot(2000, viewer, [viewer, start] {
            SendMouse(viewer, QEvent::MouseButtonRelease, start - QPoint(200, 0));
        });
        SendMouse(viewer, QEvent::MouseButtonPress, start);
        // Ten moves of 20 pixels each add up to the 200 at which the button is released. The
        // pauses let the program handle events between them, as with a real hand.
        for (int step = 1; step <= 10; ++step) {
            SendMouse(viewer, QEvent::MouseMove, start - QPoint(20 * step, 0));
            Pause(20);
        }
        SendMouse(viewer, QEvent::MouseButtonRelease, start - QPoint(200, 0));
        // Longer than the two seconds of the timer set above, so its extra release has been
        // delivered before the state is checked and cannot disturb a later step.
        Pause(2500);
        // Asks for 150 of the 200 pixels, so up to 50 may go missing, for instance to the distance
        // a press must travel before it counts as a drag.
        EXPECT_GE(bar->value() - before, 150) << "the picture moved by " << bar->value() - before;
        EXPECT_EQ(viewer->Items().Count(), 3) << "the viewer's list changed";
        EXPECT_TRUE(viewer->Picture().ZoomMode) << "the zoom was lost";
        EXPECT_TRUE(viewer->Panes().TbForward->isEnabled());
    });
    EXPECT_EQ(code, 0);
}

// Covers both how the panel is stacked and whether it works: the window relations and flags are
// checked first, then its buttons are clicked to start the show and to leave full screen.
TEST_F(ViewerWindowScenario, TheFullScreenPanelComesAboveTheShowAndPlays) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);
    const QString first = QFileInfo(photos[0]).fileName();

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, first);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 3; }));
        Key(viewer, Qt::Key_Return, Qt::ControlModifier);
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TFullScreenView"));
        ASSERT_TRUE(show) << "no full-screen window";
        SendMouse(show, QEvent::MouseMove, show->rect().center());
        // The second move ends at another point than the first, so there is a real change of
        // position and not just a repeated event.
        SendMouse(show, QEvent::MouseMove, show->rect().center() + QPoint(20, 20));
        QPointer<QWidget> panel = WaitForWindow(QStringLiteral("TFloatPanel"), 5000);
        ASSERT_TRUE(panel) << "no floating panel after the mouse moved";
        ASSERT_TRUE(panel->windowHandle());
        // The transient parent is what tells the window system which window the panel belongs to.
        // It is set on the native window, hence the check above that a window handle exists.
        EXPECT_EQ(panel->windowHandle()->transientParent(), show->windowHandle())
            << "the panel does not belong to the full-screen window, so it stays under it";
        EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
        // An X11 window manager stacks a full-screen window above every other one of its layer, the
        // transient panel included; only a panel it does not stack stays above it.
        EXPECT_TRUE(panel->windowFlags() & Qt::X11BypassWindowManagerHint)
            << "on X11 the window manager keeps the panel under the full-screen window";
        // The cast is not checked at run time. It rests on WaitForWindow having found the window
        // by this class name.
        auto* floating = static_cast<TFloatPanel*>(panel.data());
        for (QAction* button : {floating->TbPlay(), floating->TbPause(), floating->TbPrev(),
                                floating->TbNext(), floating->TbClose()}) {
            // An action can exist and be enabled without being on screen, so the button the tool
            // bar made for it is checked. widgetForAction gives null for an action that is not in
            // the bar, which the next line counts as not shown.
            QWidget* shown = panel->findChild<QToolBar*>()->widgetForAction(button);
            EXPECT_TRUE(shown && shown->isVisible()) << button->objectName().toStdString() << " is not shown";
        }
        // Full screen opens paused; Play starts stepping.
        EXPECT_TRUE(floating->TbPause()->isChecked());
        ASSERT_TRUE(floating->TbPlay()->isEnabled()) << "play is disabled with three pictures";
        // Remembered before Play is clicked, so any later change of the index comes from the
        // running show, as no step key is sent here.
        const int index = viewer->GetCurrentIndex();
        QWidget* play = panel->findChild<QToolBar*>()->widgetForAction(floating->TbPlay());
        ASSERT_TRUE(play);
        Click(play);
        EXPECT_TRUE(floating->TbPlay()->isChecked());
        EXPECT_TRUE(WaitFor([&] { return viewer->GetCurrentIndex() != index; }, 15000))
            << "the show did not step on after Play";
        QWidget* close = panel->findChild<QToolBar*>()->widgetForAction(floating->TbClose());
        Click(close);
        // Both conditions matter: leaving full screen has to bring the viewer's own window back,
        // not just end the mode.
        EXPECT_TRUE(WaitFor([&] { return !viewer->GetIsFullScreenNow() && viewer->isVisible(); }))
            << "Close did not leave full screen";
    });
    EXPECT_EQ(code, 0);
}

// Opens a viewer in two ways from the same explorer window and checks that it starts on the
// selected picture within the folder's full list. The counter in the title starts from 1, so
// names[2] goes with [3/5] and names[3] with [4/5].
TEST_F(ViewerWindowScenario, ShowOpensTheSelectedPictureAtOnce) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Evening")));
    MakePhotos(folder.path(), 5);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        const QStringList names = explorer.Names();
        ASSERT_EQ(names.size(), 5);
        // A fresh window: no item menu was ever opened in it.
        explorer.Select(names[2]);
        Pause(500);
        QWidget* show = explorer.Button(QStringLiteral("TbbPlay"));
        ASSERT_TRUE(show);
        ASSERT_TRUE(WaitFor([&] { return show->isEnabled(); }, 5000)) << "Show stays disabled";
        Click(show);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"), 10000);
        ASSERT_TRUE(viewer) << "Show opened no viewer";
        // The QPointer turns null if the viewer is destroyed, so it is tested again on each poll
        // before the title is read.
        EXPECT_TRUE(WaitFor([&] {
            return viewer && viewer->windowTitle().contains(names[2]) &&
                   viewer->windowTitle().contains(QStringLiteral("[3/5]"));
        })) << viewer->windowTitle().toStdString();
        Key(viewer, Qt::Key_Escape);
        // The old viewer must be gone or hidden before the second half. Otherwise the next wait
        // for a TViewer could find this one and pass without a new one having opened.
        ASSERT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }));

        // The preview's open button opens the picture it previews.
        explorer.Select(names[3]);
        Pause(1000);
        QWidget* open = explorer.Button(QStringLiteral("TbPreviewOpen"));
        ASSERT_TRUE(open);
        ASSERT_TRUE(WaitFor([&] { return open->isVisible() && open->isEnabled(); }, 5000))
            << "the preview's open button is not offered";
        Click(open);
        viewer = WaitForWindow(QStringLiteral("TViewer"), 10000);
        ASSERT_TRUE(viewer) << "the preview's open button opened no viewer";
        EXPECT_TRUE(WaitFor([&] {
            return viewer && viewer->windowTitle().contains(names[3]) &&
                   viewer->windowTitle().contains(QStringLiteral("[4/5]"));
        })) << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, EscapeInTheSlideShowMenuClosesOnlyTheMenu) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QFileInfo(photos[0]).fileName());
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 3; }));
        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TDirectShowForm"));
        ASSERT_TRUE(show) << "no slide-show window";
        ASSERT_TRUE(viewer->GetIsSlideShowNow());
        // The user presses Escape in the menu the right click opened.
        auto menuSeen = std::make_shared<bool>(false);
        std::function<void()> escape;
        escape = [menuSeen, &escape] {
            // Looks for the popup every 100 ms and sets a new timer until there is one. Once it
            // has sent Escape it returns without setting another, so the key goes out once.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                *menuSeen = true;
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            QTimer::singleShot(100, escape);
        };
        // Started before the right click, because a menu that runs its own event loop would keep
        // Click from returning until it closes. Timers still fire inside such a loop.
        QTimer::singleShot(100, escape);
        Click(show, show->rect().center(), Qt::RightButton);
        ASSERT_TRUE(WaitFor([&] { return *menuSeen && !QApplication::activePopupWidget(); }, 10000))
            << "no menu opened on the right click";
        // Time for the show to end, if the same Escape had reached it after the menu closed.
        Pause(1000);
        EXPECT_TRUE(viewer->GetIsSlideShowNow()) << "Escape in the menu ended the slide show";
        EXPECT_TRUE(show && show->isVisible());
        // The counterpart to the check above: with the menu gone, the same key must end the show.
        // This proves that the show survived because the menu took the key, not because Escape
        // does nothing.
        Key(show, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer->GetIsSlideShowNow(); })) << "Escape did not end the show";
    });
    EXPECT_EQ(code, 0);
}

// A file with a picture's extension and plain text inside. It must open without offering commands
// that need a picture, and it must not block the way to the next file.
TEST_F(ViewerWindowScenario, AFileThatDoesNotDecodeGetsAOneLineTitleAndNoPictureCommands) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    MakePhotos(folder.path(), 2);
    const QString garbage = WriteFile(folder.filePath(QStringLiteral("garbage.jpg")),
                                      QByteArray("This is a text file, not a picture.\n").repeated(40));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_TRUE(explorer.Shows(QStringLiteral("garbage.jpg")))
            << explorer.Names().join(u' ').toStdString();
        explorer.Select(QStringLiteral("garbage.jpg"));
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(window);
        auto* viewer = static_cast<TViewer*>(window.data());
        // There will be no image to wait for, so the sign of being done is that loading has ended
        // with this file as the current one.
        ASSERT_TRUE(WaitFor([&] {
            return window && !viewer->Loading() && viewer->CurrentlyLoadedFile() == garbage;
        })) << window->windowTitle().toStdString();
        Pause(1000);
        const QString title = window->windowTitle();
        // The title has to fit one line, so neither kind of line break may get into it, whatever
        // text describes the failure.
        EXPECT_FALSE(title.contains(u'\r') || title.contains(u'\n')) << title.toStdString();
        EXPECT_TRUE(title.contains(QStringLiteral("garbage.jpg"))) << title.toStdString();
        const TViewerPanes& panes = viewer->Panes();
        // These actions would work on pixels that do not exist here. The wait further down checks
        // that zooming in is offered again once a real picture is shown.
        for (QAction* needsPicture : {panes.TbZoomIn, panes.TbZoomOut, panes.TbFitToWindow, panes.TbRealSize,
                                      panes.TbRotateCW, panes.TbRotateCCW, panes.TbPrint, panes.TbEditImage})
            EXPECT_FALSE(needsPicture->isEnabled())
                << needsPicture->objectName().toStdString() << " is enabled";
        // The next picture still shows.
        Key(viewer, Qt::Key_Right);
        // Shows that the failed file left nothing behind: a picture is there and the zoom command,
        // found disabled above, is enabled again.
        EXPECT_TRUE(WaitFor([&] { return viewer->ImageExists() && viewer->Panes().TbZoomIn->isEnabled(); }))
            << window->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, OpeningTheEditorKeepsTheViewersList) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);
    const QString first = QFileInfo(photos[0]).fileName();

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, first);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[1/3]")); }))
            << viewer->windowTitle().toStdString();
        Key(viewer, Qt::Key_E, Qt::ShiftModifier);
        QPointer<QWidget> editor = WaitForWindow(QStringLiteral("TImageEditor"));
        ASSERT_TRUE(editor) << "no editor window opened";
        // Long enough for a reload set off by the editor to replace the list. Checked at once, the
        // old list would still be there and prove nothing.
        Pause(3000);
        EXPECT_EQ(viewer->Items().Count(), 3);
        EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("[1/3]")))
            << viewer->windowTitle().toStdString();
        // The window may have closed by itself during the pause, in which case the QPointer is
        // null.
        if (editor)
            editor->close();
    });
    EXPECT_EQ(code, 0);
}

// Encrypts the photo in place with the password, as the program writes an encrypted file.
void EncryptPhoto(const QString& path, const QString& password) {
    // The result is collected in memory and the source closed before the path is written, because
    // both are the same file: opening it for writing empties it, and reading from it after that
    // would give nothing. If encryption fails, the function returns first and the photo stays as
    // it was.
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QBuffer encrypted;
    encrypted.open(QIODevice::WriteOnly);
    ASSERT_TRUE(EncryptStreamV3(plain, encrypted, password));
    plain.close();
    WriteFile(path, encrypted.data());
}

// Types the password into the window that asks for a picture's password and confirms it.
void AnswerPassword(QWidget* window, const QString& password) {
    // The controls are found by object name, so renaming them in the password window breaks the
    // tests that use this. A missing control is reported here, before it can be used as a null
    // pointer.
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("EdPassword"));
    auto* ok = window->findChild<QAbstractButton*>(QStringLiteral("BtOk"));
    ASSERT_TRUE(edit && ok) << "the password window lacks its field";
    Type(edit, password);
    Click(ok);
}

// The two encrypted files are the second and fifth of six, with unselected ones before, between
// and after them. A list built from the whole folder would show itself both in the count and in
// the next picture.
TEST_F(ViewerWindowScenario, ShowOnTwoEncryptedPicturesStepsOverThoseTwo) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Locked")));
    const QStringList photos = MakePhotos(folder.path(), 6);
    const QString password = QStringLiteral("Harbour 12");
    EncryptPhoto(photos[1], password);
    EncryptPhoto(photos[4], password);
    const QString second = QFileInfo(photos[1]).fileName();
    const QString fifth = QFileInfo(photos[4]).fileName();

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_EQ(explorer.Names().size(), 6);
        explorer.Select(second);
        // Ctrl adds the fifth picture to the selection. A plain click would replace the second
        // one, and the show would be over a single file.
        explorer.Select(fifth, Qt::ControlModifier);
        Pause(500);
        QWidget* show = explorer.Button(QStringLiteral("TbbPlay"));
        ASSERT_TRUE(show);
        ASSERT_TRUE(WaitFor([&] { return show->isEnabled(); }, 5000)) << "Show stays disabled";
        // Kept as one callback because both pictures ask for the same password. It is registered
        // anew before each action that brings up the password window.
        const auto answer = [&](QWidget* window) { AnswerPassword(window, password); };
        WhenWindowOpens(QStringLiteral("TPassWordForm"), answer);
        Click(show);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"), 10000);
        ASSERT_TRUE(window) << "Show opened no viewer";
        auto* viewer = static_cast<TViewer*>(window.data());
        // Waits for the file and the counter together: the right picture at the wrong place in the
        // list, or the other way round, does not pass.
        const auto shows = [&](const QString& name, const QString& counter) {
            return WaitFor([&] {
                return window && !viewer->Loading() &&
                       viewer->CurrentlyLoadedFile() == folder.filePath(name) &&
                       viewer->windowTitle().contains(counter);
            });
        };
        EXPECT_TRUE(shows(second, QStringLiteral("[1/2]"))) << viewer->windowTitle().toStdString();
        EXPECT_EQ(viewer->Items().Count(), 2);
        WhenWindowOpens(QStringLiteral("TPassWordForm"), answer);
        Key(viewer, Qt::Key_Right);
        EXPECT_TRUE(shows(fifth, QStringLiteral("[2/2]"))) << viewer->windowTitle().toStdString();
        // Leaves time for a later refresh that might widen the list to all six pictures of the
        // folder, then checks the count and the counter again.
        Pause(2000);
        EXPECT_EQ(viewer->Items().Count(), 2);
        EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("[2/2]")))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The expected frame is worked out from the one found before the turn, so the test does not depend
// on where exactly the detector puts it.
TEST_F(ViewerWindowScenario, TurningThePreviewTurnsItsFaceFrames) {
    // A photo of one face.
    const QString photo = HomePath(QStringLiteral("Pictures/Family/astronaut.jpg"));
    const QString folder = QFileInfo(photo).absolutePath();
    // The folder has to be made first: QFile::copy creates none, and it also refuses to replace an
    // existing file.
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FACE_PHOTO), photo));
    const QSize stored = DecodedSize(photo);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("astronaut.jpg"));
        TImageViewerControl* picture = nullptr;
        // The control is looked up afresh on each poll and kept for the rest of the test. Besides
        // a finished detection, the file name must match, as the faces of another picture would
        // satisfy the count just as well. The long limit leaves room for the detector's work.
        ASSERT_TRUE(WaitFor(
            [&] {
                picture = explorer.Form().findChild<TImageViewerControl*>();
                return picture && picture->isVisible() && !picture->Loading() &&
                       picture->Item().FileName == photo && picture->FacesDetected() &&
                       picture->Faces().GetCount() == 1;
            },
            60000))
            << "the preview found no face on the picture";
        // A copy, because the turn changes the control's faces and a reference into them would no
        // longer hold the old frame.
        const std::unique_ptr<TFaceDetectionResultItem> kept = picture->Faces().GetItem(0).Copy();
        const TFaceDetectionResultItem& before = *kept;
        QWidget* turn = explorer.Button(QStringLiteral("TbPreviewRotateCW"));
        ASSERT_TRUE(turn && turn->isEnabled()) << "the preview offers no turn";
        Click(turn);
        // Width and height trade places in a quarter turn. The wait is for the file, so the frames
        // are read only after the turn has been written.
        ASSERT_TRUE(WaitFor([&] { return DecodedSize(photo) == stored.transposed(); }))
            << "the file was not turned";
        ASSERT_EQ(picture->Faces().GetCount(), 1);
        // Turned right: the frame's left edge is as far from the picture's left as its bottom edge was
        // from the bottom, its top is where its left was.
        const TFaceDetectionResultItem& after = picture->Faces().GetItem(0);
        // For example, take a picture 400 wide and 300 high with a frame at X 50, Y 40, 80 wide
        // and 100 high. Turned right, the picture is 300 x 400 and the frame lies at X 300 - 40 -
        // 100 = 160 and Y 50, 100 wide and 80 high. The picture's size has to be swapped along
        // with the frame, or the frame would be scaled wrongly.
        EXPECT_EQ(after.ImageWidth, before.ImageHeight);
        EXPECT_EQ(after.ImageHeight, before.ImageWidth);
        EXPECT_EQ(after.X, before.ImageHeight - before.Y - before.Height);
        EXPECT_EQ(after.Y, before.X);
        EXPECT_EQ(after.Width, before.Height);
        EXPECT_EQ(after.Height, before.Width);
    });
    EXPECT_EQ(code, 0);
}

// An icon cache on a slow disk: a pipe in the cache's place that gives nothing until released (or for
// at most eight seconds, within the program's ten-second wait for its icons), then an empty file.
class TSlowIconCache {
public:
    // mkfifo makes no folders and fails if something already stands at the path. The thread is
    // started only if the pipe was made, so it never waits on an ordinary file. It gets its own
    // copy of the name, as the argument may be gone while it runs.
    explicit TSlowIconCache(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        FMade = mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (FMade)
            FWriter = std::thread([this, name = QFile::encodeName(path)] { Hold(name); });
    }
    // Releases before joining, otherwise the join could last until the eight seconds are up. Both
    // loops look at the flag about every 10 ms. The join itself is needed because destroying a
    // thread that can still be joined ends the process.
    ~TSlowIconCache() {
        Release();
        if (FWriter.joinable())
            FWriter.join();
    }
    bool Made() const { return FMade; }
    // The program began to read the cache.
    bool Read() const { return FRead; }
    // May be called more than once, and the destructor does so after a test has released the cache
    // itself.
    void Release() { FReleased = true; }

private:
    // Runs on the writer thread in two stages: wait until a reader opens the pipe, then keep it
    // waiting by holding the other end open without writing.
    void Hold(const QByteArray& name) {
        // One deadline for both stages: a reader that comes after three seconds is held for five
        // more at the most.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        int fd = -1;
        while (fd < 0 && !FReleased && std::chrono::steady_clock::now() < deadline) {
            // Opening a pipe's writing end without blocking fails until its reader came.
            fd = open(name.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Stays true after the pipe is closed, so the test can ask at any later time. If the wait
        // ended by release or deadline instead, fd is still -1 and the rest has nothing to hold or
        // close.
        FRead = fd >= 0;
        while (!FReleased && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Closing the last writing end without having written gives the reader an immediate end of
        // file, which is the same as reading an empty file.
        if (fd >= 0)
            close(fd);
    }

    // A plain bool is enough, as it is set before the thread starts and is not changed afterwards.
    // The two flags below pass between the threads while both run, so they are atomic.
    bool FMade = false;
    std::atomic<bool> FRead{false};
    std::atomic<bool> FReleased{false};
    std::thread FWriter;
};

// The program is started with a picture as its argument, so a viewer is its first window and no
// explorer has run before it. With the icon cache held back, a menu built before the icons are
// ready would show up as actions without icons.
TEST_F(ViewerWindowScenario, AViewerOpenedFirstHasItsMenuIcons) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    // Must be in place before RunProgram, since the program looks for its icons early on.
    TSlowIconCache cache(TSIImageList::CachePath(TDBIcons::ImagesCacheName));
    ASSERT_TRUE(cache.Made());

    const int code = RunProgram(
        [&] {
            QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"), 15000);
            ASSERT_TRUE(window) << "the picture given to the program opened no viewer";
            // Confirms that the slow path was really taken. If the program had read its icons from
            // elsewhere, the checks below would pass without testing anything.
            EXPECT_TRUE(cache.Read()) << "the icons were not read from their cache";
            for (const char* name :
                 {"Next1", "Previous1", "FullScreen1", "SlideShow1", "Properties1", "Exit1"}) {
                const auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
                ASSERT_TRUE(action) << name;
                EXPECT_FALSE(action->icon().isNull()) << name << " has no icon";
            }
            // Lets a reader that is still waiting go on at once, so the program can close. If a
            // check above leaves the lambda early, the eight-second limit does the same.
            cache.Release();
        },
        {photos[0]});
    EXPECT_EQ(code, 0);
}

// Zooming has to keep the centre of the picture in place, which is read from the scroll bars: with
// the middle in view, both stand halfway along their range.
TEST_F(ViewerWindowScenario, AZoomStepKeepsTheMiddleOfThePicture) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Large")));
    MakePhotos(folder.path(), 1);
    MakePhoto(folder.filePath(QStringLiteral("large.jpg")), 1, 3000, 2000);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("large.jpg"));
        ASSERT_TRUE(viewer);
        Key(viewer, Qt::Key_I, Qt::ControlModifier);
        QScrollBar* across = viewer->Panes().SbHorisontal;
        QScrollBar* down = viewer->Panes().SbVertical;
        ASSERT_TRUE(WaitFor([&] {
            return viewer->Picture().ZoomMode && !viewer->Loading() && across->isVisible() &&
                   down->isVisible();
        })) << "the zoom step shows no scroll bars";
        Pause(500);
        // Accepts a distance from the halfway point of up to a tenth of the maximum plus 2. With a
        // range of 0 to 1000, values from 398 to 602 pass. The 2 keeps very short ranges from
        // failing on rounding alone.
        const auto middle = [](QScrollBar* bar) {
            return std::abs(bar->value() - (bar->maximum() - bar->minimum()) / 2) <= bar->maximum() / 10 + 2;
        };
        EXPECT_TRUE(middle(across)) << across->value() << " of " << across->maximum();
        EXPECT_TRUE(middle(down)) << down->value() << " of " << down->maximum();
        // A second step keeps it too.
        Key(viewer, Qt::Key_I, Qt::ControlModifier);
        // A fixed pause and not a wait for the condition: the bars were already in the middle
        // before this step, so such a wait would end at once, before the zoom had changed.
        Pause(1000);
        EXPECT_TRUE(middle(across)) << across->value() << " of " << across->maximum();
        EXPECT_TRUE(middle(down)) << down->value() << " of " << down->maximum();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, TheViewerFirstOpensCentredOnTheScreen) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 2);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QFileInfo(photos[0]).fileName());
        ASSERT_TRUE(viewer);
        // The available area leaves out task bars and the like, and the frame includes the
        // window's title bar and borders. Comparing these two checks what the user sees, not just
        // the client area.
        const QRect screen = viewer->screen()->availableGeometry();
        const QRect frame = viewer->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << "the viewer lies partly off the screen";
        // Two pixels of slack, because halving odd sizes rounds on both the screen and the window.
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 2);
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 2);
    });
    EXPECT_EQ(code, 0);
}

// An uncompressed RGB TIFF of two pages, each of its own size and colour.
QByteArray TwoPageTiff() {
    // The length is given because the header's fourth byte is a zero, at which a plain string
    // would end. "II" announces low byte first, so the helpers below write numbers that way: 254
    // becomes FE 00.
    QByteArray bytes("II*\0", 4);
    const auto put16 = [&bytes](quint16 value) { bytes.append(char(value & 0xFF)).append(char(value >> 8)); };
    const auto put32 = [&](quint32 value) {
        put16(quint16(value & 0xFFFF));
        put16(quint16(value >> 16));
    };
    // Overwrites four bytes written earlier. It is needed for the link to the next page, whose
    // position is not known until the current page's pixels have been added.
    const auto set32 = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    // The first directory begins right after the eight bytes of the header, which this number
    // completes.
    put32(8);
    const QList<QSize> pages = {QSize(60, 40), QSize(30, 20)};
    for (int page = 0; page < pages.size(); ++page) {
        const QSize size = pages[page];
        // Must equal the number of entry calls below. The offsets are computed from it before the
        // entries are written, so adding an entry without raising it would shift everything after
        // the directory.
        constexpr int Entries = 11;
        const int ifd = int(bytes.size());
        // A directory takes 2 bytes for the count, 12 for each entry and 4 for the link to the
        // next one. On the first page it starts at 8, so the three bit depths are at 8 + 2 + 132 +
        // 4 = 146, the pixels at 152, and after 60 * 40 * 3 = 7200 bytes the second directory
        // starts at 7352.
        const int bits = ifd + 2 + Entries * 12 + 4;
        const int pixels = bits + 6;
        const quint32 length = quint32(size.width() * size.height() * 3);
        // The value is written as four bytes whatever the type. For a single 16-bit number this
        // still works, as with the low byte first it ends up in the two bytes where it is looked
        // for.
        const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
            put16(tag);
            put16(type);
            put32(count);
            put32(value);
        };
        put16(Entries);
        entry(254, 4, 1, 2);
        entry(256, 4, 1, quint32(size.width()));
        entry(257, 4, 1, quint32(size.height()));
        // Three 16-bit numbers take six bytes and do not fit the entry's four, so the entry holds
        // the offset at which they are stored instead.
        entry(258, 3, 3, quint32(bits));
        entry(259, 3, 1, 1);
        entry(262, 3, 1, 2);
        entry(273, 4, 1, quint32(pixels));
        entry(277, 3, 1, 3);
        // As many rows to a strip as the page is high: the whole page is one strip, which is why
        // one offset and one length are enough.
        entry(278, 4, 1, quint32(size.height()));
        entry(279, 4, 1, length);
        entry(284, 3, 1, 1);
        // Remembers where the link is. Zero means that no page follows, and the last page keeps
        // it.
        const int next = int(bytes.size());
        put32(0);
        // From here on the order must match the offsets computed above: first the three bit
        // depths, then the pixels.
        put16(8);
        put16(8);
        put16(8);
        // Makes one channel bright and the others dark, chosen by the page number: the first page
        // is red with 200, 30, 30 and the second green with 30, 200, 30.
        for (quint32 i = 0; i < length; ++i)
            bytes.append(char(i % 3 == quint32(page) ? 200 : 30));
        // At this point the data ends exactly where the next round will begin its directory, so
        // the present size is the link's target.
        if (page + 1 < pages.size())
            set32(next, quint32(bytes.size()));
    }
    return bytes;
}

TEST_F(ViewerWindowScenario, TurningAFileOfPagesKeepsEveryPage) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Scans")));
    MakePhotos(folder.path(), 1);
    const QString tiff = WriteFile(folder.filePath(QStringLiteral("pages.tif")), TwoPageTiff());
    const QByteArray before = FileBytes(tiff);
    Answer(QStringLiteral("several pages"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("pages.tif"));
        ASSERT_TRUE(viewer);
        // The viewer has to know about the second page for the question to have a reason. If it
        // saw a single page, the rest of the test would concern an ordinary picture.
        ASSERT_EQ(viewer->PageCount(), 2) << "the viewer does not see the second page";
        TurnExpectingQuestion(viewer, QStringLiteral("several pages"));
        EXPECT_TRUE(FileBytes(tiff) == before) << "the file of pages was written again";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(FileBytes(tiff) == before);
}

// The records of the file that the collection still counts (not marked as gone).
int LiveRecords(const QString& fileName) {
    // Counts all records and takes off those whose attribute is 4: attributes 0 and 4 give 2 - 1 =
    // 1. The result is 0 both for a file without records and for one whose records are all marked,
    // so a test that waits for 0 should first have seen 1.
    return int(AttrsOf(CurrentCollection(), fileName).count() -
               AttrsOf(CurrentCollection(), fileName).count(qlonglong(4)));
}

// Deletes three pictures one after another, and the steps build on each other. The list goes from
// five to 1, 3, 4, 5, then to 1, 4, 5, then to 1, 5, while the viewer moves from the first place
// to the second and stays there.
TEST_F(ViewerWindowScenario, PicturesDeletedOutsideLeaveTheViewersList) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 5);
    const auto name = [&](int i) { return QFileInfo(photos[i]).fileName(); };

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, name(0));
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[1/5]")); }))
            << viewer->windowTitle().toStdString();
        // The record must exist before the file is deleted. Otherwise the later wait for no live
        // record would be met at once by a photo the collection had not yet taken in.
        ASSERT_TRUE(WaitFor([&] { return LiveRecords(photos[1]) == 1; })) << "the photo has no record";

        // Another program deletes the next picture: it leaves the list and the counter.
        ASSERT_TRUE(QFile::remove(photos[1]));
        EXPECT_TRUE(WaitFor([&] { return viewer->Items().Count() == 4; }))
            << "the deleted picture stays in the list";
        EXPECT_TRUE(WaitFor([&] { return LiveRecords(photos[1]) == 0; })) << "its record stays";
        EXPECT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[1/4]")); }))
            << viewer->windowTitle().toStdString();
        // The second photo has left the list, so one step from the first leads to the third, now
        // at place 2 of 4.
        Key(viewer, Qt::Key_Right);
        EXPECT_TRUE(WaitFor([&] {
            return !viewer->Loading() && viewer->CurrentlyLoadedFile() == photos[2] &&
                   viewer->windowTitle().contains(QStringLiteral("[2/4]"));
        })) << viewer->windowTitle().toStdString();

        // The shown picture is deleted: the next one is shown in its place.
        ASSERT_TRUE(QFile::remove(photos[2]));
        // The place stays at 2 while the list shrinks to three, so the picture that moves up into
        // it is the fourth photo.
        EXPECT_TRUE(WaitFor([&] {
            return viewer->Items().Count() == 3 && !viewer->Loading() &&
                   viewer->CurrentlyLoadedFile() == photos[3] &&
                   viewer->windowTitle().contains(QStringLiteral("[2/3]"));
        })) << viewer->windowTitle().toStdString();

        // Deleted the moment before the user's Delete: no question, no failure, the picture goes.
        ASSERT_TRUE(QFile::remove(photos[3]));
        // Sent right after the file was removed, with no pause, so the viewer may still be listing
        // a file that no longer exists.
        Key(viewer, Qt::Key_Delete);
        // The message after << is built only when the check fails, so front() is not called on an
        // empty record.
        EXPECT_TRUE(Asked().empty()) << "asked: " << Asked().front().Request.Content.toStdString();
        EXPECT_TRUE(WaitFor([&] {
            return viewer->Items().Count() == 2 && !viewer->Loading() &&
                   viewer->CurrentlyLoadedFile() == photos[4] &&
                   viewer->windowTitle().contains(QStringLiteral("[2/2]"));
        })) << viewer->windowTitle().toStdString();
        EXPECT_TRUE(WaitFor([&] { return LiveRecords(photos[3]) == 0; })) << "its record stays";
        // A last look over the whole list: whatever is left in it has to exist on disk, not just
        // match in number.
        for (int i = 0; i < viewer->Items().Count(); ++i)
            EXPECT_TRUE(QFileInfo::exists(viewer->Items().Items(i).FileName))
                << viewer->Items().Items(i).FileName.toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, PicturesAddedToTheFolderJoinTheViewersListInOrder) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    // Numbers 1 and 3 are made first and leave gaps, so that one new picture belongs before the
    // shown one and the other after it.
    MakePhotos(folder.path(), 1, 1);
    MakePhotos(folder.path(), 1, 3);
    const QString second = folder.filePath(QStringLiteral("IMG_0002.jpg"));
    const QString fourth = folder.filePath(QStringLiteral("IMG_0004.jpg"));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0003.jpg"));
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[2/2]")); }))
            << viewer->windowTitle().toStdString();
        MakePhoto(second);
        MakePhoto(fourth);
        EXPECT_TRUE(WaitFor([&] { return viewer->Items().Count() == 4; })) << "the new pictures stay out";
        // Read only after the count has reached four, so the comparison sees a complete list. New
        // pictures simply put at the end would give 1, 3, 2, 4 and fail.
        QStringList names;
        for (int i = 0; i < viewer->Items().Count(); ++i)
            names << QFileInfo(viewer->Items().Items(i).FileName).fileName();
        EXPECT_EQ(names, (QStringList{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg"),
                                      QStringLiteral("IMG_0003.jpg"), QStringLiteral("IMG_0004.jpg")}));
        // The shown picture stays the same, but its place moves from 2 of 2 to 3 of 4, as one of
        // the new pictures comes before it.
        EXPECT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("[3/4]")); }))
            << viewer->windowTitle().toStdString();
        // The third picture was the last one before. The step proves that the new fourth picture
        // can be reached and is not just counted.
        Key(viewer, Qt::Key_Right);
        EXPECT_TRUE(WaitFor([&] { return !viewer->Loading() && viewer->CurrentlyLoadedFile() == fourth; }))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, FullScreenAndTheSlideShowFollowTheFolderToo) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 5);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QFileInfo(photos[0]).fileName());
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 5; }));

        // Full screen: the shown picture goes, the next one takes its place.
        Key(viewer, Qt::Key_Return, Qt::ControlModifier);
        QPointer<QWidget> full = WaitForWindow(QStringLiteral("TFullScreenView"));
        ASSERT_TRUE(full && viewer->GetIsFullScreenNow());
        ASSERT_TRUE(QFile::remove(photos[0]));
        // Asks for the list and the shown file together: removing the entry while the deleted
        // picture stays on screen would not be enough.
        EXPECT_TRUE(WaitFor([&] {
            return viewer->GetImagesCount() == 4 && !viewer->Loading() &&
                   viewer->CurrentlyLoadedFile() == photos[1];
        })) << "full screen keeps the deleted picture";
        Key(full, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return !viewer->GetIsFullScreenNow(); }));

        // The slide show steps the same list.
        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TDirectShowForm"));
        ASSERT_TRUE(show && viewer->GetIsSlideShowNow());
        ASSERT_TRUE(QFile::remove(photos[4]));
        ASSERT_TRUE(QFile::remove(photos[2]));
        // Four pictures were left after the full-screen part, and these two deletions leave the
        // second and fourth photos.
        EXPECT_TRUE(WaitFor([&] { return viewer->GetImagesCount() == 2; }))
            << "the show keeps deleted pictures";
        for (int i = 0; i < viewer->GetImagesCount(); ++i)
            EXPECT_TRUE(QFileInfo::exists(viewer->GetImageByIndex(i)->FileName));
        MakePhoto(folder.filePath(QStringLiteral("IMG_0009.jpg")));
        EXPECT_TRUE(WaitFor([&] { return viewer->GetImagesCount() == 3; }))
            << "the show takes no new picture";
        // Ends the show from its own window, as it is the one that has the user's keys at this
        // point.
        Key(show, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer->GetIsSlideShowNow(); }));
    });
    EXPECT_EQ(code, 0);
}

// The show is started for one selected picture but has to run over the whole folder. IMG_0002
// comes third in the listed order, so it is expected at index 2 and as [3/6] in the title. An
// order that put capitals first would start with the IMG files and place it second.
TEST_F(ViewerWindowScenario, SlideShowInThePreviewsMenuShowsTheFolderInItsOrderFromTheSelectedPicture) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 4);
    // Lower-case names around the others: the explorer lists them case aside.
    const QStringList listed = {
        MakePhoto(folder.filePath(QStringLiteral("beach.jpg"))), photos[0], photos[1], photos[2], photos[3],
        MakePhoto(folder.filePath(QStringLiteral("zoo.jpg")))};
    // The show's own step comes late: what it shows at first is where it started.
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("SlideShow_SlideDelay"), 100);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        explorer.Select(QFileInfo(photos[1]).fileName());
        // The preview must have finished loading this very picture before the right click, or the
        // menu would belong to whatever was shown before.
        TImageViewerControl* preview = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            preview = explorer.Form().findChild<TImageViewerControl*>();
            return preview && preview->isVisible() && !preview->Loading() &&
                   preview->Item().FileName == photos[1];
        })) << "the preview does not show the picture";
        // Set up before the right click, so that it is ready when the menu opens. The result is
        // read afterwards: whether a menu opened, whether the item was found and enabled, and
        // which captions were there for the failure message.
        const auto choice = ChooseFromNextMenu(QStringLiteral("Slide Show"));
        Click(preview, preview->rect().center(), Qt::RightButton);
        ASSERT_TRUE(WaitFor([&] { return choice->Opened; })) << "the preview has no menu";
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TDirectShowForm"), 15000);
        ASSERT_TRUE(show) << "no slide show started";
        // The show steps the viewer's list, so order and position are read from the viewer,
        // although the window in front is the show's.
        TViewer* viewer = CurrentViewerForm();
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->GetIsSlideShowNow());
        QStringList order;
        for (int i = 0; i < viewer->GetImagesCount(); ++i)
            order << viewer->GetImageByIndex(i)->FileName;
        EXPECT_EQ(order, listed) << "the show is not over the folder's pictures in the explorer's order";
        EXPECT_EQ(viewer->GetCurrentIndex(), 2);
        EXPECT_TRUE(WaitFor(
            [&] {
                return show && show->windowTitle().contains(QStringLiteral("IMG_0002.jpg")) &&
                       show->windowTitle().contains(QStringLiteral("[3/6]"));
            },
            5000))
            << (show ? show->windowTitle().toStdString() : std::string("closed"));
        Key(show, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer->GetIsSlideShowNow(); }));
    });
    EXPECT_EQ(code, 0);
}

// Uses the menu twice, to pause and then to play, and reads Paused() after each. Starting from a
// running show, the second half proves that the first one can be undone.
TEST_F(ViewerWindowScenario, TheSlideShowsMenuPausesAndPlaysIt) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 3);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QFileInfo(photos[0]).fileName());
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 3; }));
        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TDirectShowForm"));
        ASSERT_TRUE(window);
        auto* show = static_cast<TDirectShowForm*>(window.data());
        ASSERT_FALSE(show->Paused());
        auto pause = ChooseFromNextMenu(QStringLiteral("Stop timer"));
        Click(show, show->rect().center(), Qt::RightButton);
        // Also waits for the menu to be closed, as the state is checked right after it and the
        // next right click needs the window free of popups.
        ASSERT_TRUE(WaitFor([&] { return pause->Opened && !QApplication::activePopupWidget(); }));
        EXPECT_TRUE(pause->Found && pause->Enabled) << pause->Captions.join(u',').toStdString();
        EXPECT_TRUE(show->Paused()) << "the menu did not pause the show";
        auto play = ChooseFromNextMenu(QStringLiteral("Start timer"));
        Click(show, show->rect().center(), Qt::RightButton);
        ASSERT_TRUE(WaitFor([&] { return play->Opened && !QApplication::activePopupWidget(); }));
        EXPECT_TRUE(play->Found && play->Enabled) << play->Captions.join(u',').toStdString();
        EXPECT_FALSE(show->Paused()) << "the menu did not play the show";
        Key(show, Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, AnAnimationPlaysInTheSlideShow) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    // No photos are made in this folder, so it has to be created here before the animation can be
    // written into it.
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    WriteFile(folder.filePath(QStringLiteral("anim.gif")), AnimatedGif());
    // The animation is too small for the collection: a photo elsewhere keeps the collection from being
    // empty, which would offer to choose its folders in the middle of the show.
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("anim.gif"));
        ASSERT_TRUE(viewer);
        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TDirectShowForm"));
        ASSERT_TRUE(window);
        auto* show = static_cast<TDirectShowForm*>(window.data());
        // The four frames are black, red, green and blue: the middle of the show takes their colours in
        // turn. A still picture gives at most two of them (the viewer's frame, then the first one).
        const auto frameColour = [](QRgb pixel) {
            // Only channels close to the ends count, with up to 8 as off and from 240 as on. A
            // mixture from a fade is dropped: halfway from red to green is about 128, 128, 0 and
            // gives -1.
            const auto level = [](int value) { return value <= 8 ? 0 : value >= 240 ? 1 : -1; };
            const int r = level(qRed(pixel));
            const int g = level(qGreen(pixel));
            const int b = level(qBlue(pixel));
            // Turns the three channels into one number: black is 0, blue 1, green 2 and red 4.
            // Different frames can thus not be confused with each other.
            return r < 0 || g < 0 || b < 0 ? -1 : r * 4 + g * 2 + b;
        };
        QSet<int> seen;
        // The condition gathers colours as a side effect: each poll takes one sample of the middle
        // pixel. As a set, seen does not grow when the same frame is caught twice, so three
        // entries mean three different frames.
        EXPECT_TRUE(WaitFor([&] {
            const QImage& shown = show->Display();
            if (!shown.isNull())
                if (const int colour = frameColour(shown.pixel(shown.rect().center())); colour >= 0)
                    seen.insert(colour);
            return seen.size() >= 3;
        })) << "the slide show shows "
            << seen.size() << " colour(s) of the animation";
        Key(show, Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);
}

// Runs the same check for three ways of starting the show, one after another in the same viewer.
// Each round therefore also has to bring the viewer back to the third photo for the next one.
TEST_F(ViewerWindowScenario, TheSlideShowStartsOnTheShownPictureHoweverItIsStarted) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 4);
    // The show's own step comes late: what it shows at first is where it started.
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("SlideShow_SlideDelay"), 100);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0003.jpg"));
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 4; }));
        // Pairs the name used in failure messages with the action that starts the show. The
        // actions refer to the local viewer, so they are valid only inside this lambda.
        const struct {
            const char* Way;
            std::function<void()> Start;
        } ways[] = {
            {"Ctrl+S", [&] { Key(viewer, Qt::Key_S, Qt::ControlModifier); }},
            {"the tool bar button",
             [&] { Click(viewer->Panes().TbrActions->widgetForAction(viewer->Panes().TbSlideShow)); }},
            {"the menu's \"Slide show\"",
             [&] {
                 // The choice is registered first and the right click opens the menu after it. The
                 // start is complete when the menu has opened; whether a show came of it is
                 // checked by the loop.
                 const auto choice = ChooseFromNextMenu(QStringLiteral("Slide show"));
                 Click(viewer, viewer->rect().center() - QPoint(0, 60), Qt::RightButton);
                 EXPECT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "no menu";
             }},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.Way);
            // Back on the picture the show left from, wherever it stopped.
            ASSERT_TRUE(WaitFor([&] { return viewer->isVisible() && !viewer->Loading(); }));
            // One step back is enough for a show that had moved on by one picture. The wait below
            // confirms the position, so a show that ended elsewhere is reported and not carried
            // into this round.
            if (viewer->CurrentlyLoadedFile() != photos[2])
                Key(viewer, Qt::Key_Left);
            ASSERT_TRUE(WaitFor([&] {
                return viewer->isVisible() && !viewer->Loading() &&
                       viewer->Panes().TbSlideShow->isEnabled() && viewer->CurrentlyLoadedFile() == photos[2];
            })) << viewer->windowTitle().toStdString();
            way.Start();
            QPointer<QWidget> show = WaitForWindow(QStringLiteral("TDirectShowForm"));
            ASSERT_TRUE(show) << "no slide show started";
            EXPECT_EQ(viewer->GetCurrentIndex(), 2) << "the show stepped on at once";
            // Long enough for a picture made ahead to fade in, well before the show's own step.
            Pause(700);
            // Checked a second time after the pause, since a show could start on the right picture
            // and leave it as soon as the next one is ready.
            EXPECT_EQ(viewer->GetCurrentIndex(), 2);
            EXPECT_TRUE(show && show->windowTitle().contains(QStringLiteral("IMG_0003.jpg")) &&
                        show->windowTitle().contains(QStringLiteral("[3/4]")))
                << (show ? show->windowTitle().toStdString() : std::string("closed"));
            Key(show, Qt::Key_Escape);
            ASSERT_TRUE(WaitFor([&] { return viewer->isVisible() && !viewer->GetIsSlideShowNow(); }));
            // Leaving the show must also leave the viewer on the photo where it started, with its
            // loading finished.
            EXPECT_TRUE(WaitFor([&] {
                return !viewer->Loading() && viewer->CurrentlyLoadedFile() == photos[2];
            })) << viewer->windowTitle().toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

// Full screen and the slide show are windows over the same viewer. Exit in their menus has to
// close just that window, so the test checks both that the viewer is still there and that the
// show's window is not.
TEST_F(ViewerWindowScenario, ExitInTheFullScreenAndSlideShowMenusGoesBackToTheViewer) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 3);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // A QPointer, because the very thing tested for is a viewer that gets closed and perhaps
        // destroyed. It then reads as null and can be checked.
        QPointer<TViewer> viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0002.jpg"));
        ASSERT_TRUE(viewer);
        const struct {
            const char* Mode;
            int Key;
            const char* Window;
            std::function<bool()> On;
        } modes[] = {
            {"full screen", Qt::Key_Return, "TFullScreenView", [&] { return viewer->GetIsFullScreenNow(); }},
            {"slide show", Qt::Key_S, "TDirectShowForm", [&] { return viewer->GetIsSlideShowNow(); }},
        };
        for (const auto& mode : modes) {
            SCOPED_TRACE(mode.Mode);
            ASSERT_TRUE(WaitFor([&] {
                return viewer && viewer->isVisible() && !viewer->Loading() && viewer->ImageExists();
            }));
            Key(viewer, mode.Key, Qt::ControlModifier);
            QPointer<QWidget> window = WaitForWindow(QString::fromLatin1(mode.Window));
            ASSERT_TRUE(window && mode.On());
            const auto exit = ChooseFromNextMenu(QStringLiteral("Exit"));
            Click(window, window->rect().center(), Qt::RightButton);
            ASSERT_TRUE(WaitFor([&] { return exit->Opened; }, 5000)) << "no menu";
            ASSERT_TRUE(exit->Found && exit->Enabled) << exit->Captions.join(u',').toStdString();
            // Ends on either outcome, the viewer gone or back in view, so a closed viewer is not
            // waited for until the time runs out. The ASSERT after the pause then tells the two
            // apart.
            EXPECT_TRUE(WaitFor([&] { return !viewer || (!mode.On() && viewer->isVisible()); }));
            // Catches a viewer that comes back for a moment and closes after that.
            Pause(500);
            ASSERT_TRUE(viewer && viewer->isVisible()) << "Exit closed the viewer too";
            EXPECT_FALSE(window && window->isVisible()) << "the show's window stays";
        }
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, HomeAndEndGoToTheFirstAndLastPicturesAndThePageKeysStep) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 4);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0002.jpg"));
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 4; }));
        // The rows depend on their order, as each key starts from where the last one led. From the
        // second photo End goes to index 3, Page Up to 2, Home to 0, Page Down to 1 and Home to 0
        // again. Moving a row changes what the following ones must expect.
        const struct {
            const char* Name;
            int Key;
            int Shown;
        } keys[] = {
            {"End", Qt::Key_End, 3},         {"Page Up", Qt::Key_PageUp, 2},
            {"Home", Qt::Key_Home, 0},       {"Page Down", Qt::Key_PageDown, 1},
            {"Home again", Qt::Key_Home, 0},
        };
        for (const auto& key : keys) {
            SCOPED_TRACE(key.Name);
            Key(viewer, key.Key);
            EXPECT_TRUE(WaitFor([&] {
                // Shown is an index from 0 while the title counts from 1, so index 3 goes with
                // [4/4].
                return !viewer->Loading() && viewer->CurrentlyLoadedFile() == photos[key.Shown] &&
                       viewer->windowTitle().contains(QStringLiteral("[%1/4]").arg(key.Shown + 1));
            })) << viewer->windowTitle().toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ViewerWindowScenario, TheFullScreenPanelHidesThoughTheMouseNeverMoved) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 3);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(viewer);
        Key(viewer, Qt::Key_Return, Qt::ControlModifier);
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TFullScreenView"));
        ASSERT_TRUE(show) << "no full-screen window";
        // No mouse event has been sent up to here, so the panel has to appear by entering full
        // screen alone, and has to hide again without a move to start its clock.
        QPointer<QWidget> panel = WaitForWindow(QStringLiteral("TFloatPanel"), 5000);
        ASSERT_TRUE(panel) << "no floating panel";
        // A panel that was destroyed would count as hidden here. The wait after the move needs the
        // same panel again, though, so the test as a whole passes only if it was hidden and kept.
        EXPECT_TRUE(WaitFor([&] { return !panel || !panel->isVisible(); }, 10000))
            << "the panel stays until the mouse moves";
        // A move brings it back.
        SendMouse(show, QEvent::MouseMove, show->rect().center());
        SendMouse(show, QEvent::MouseMove, show->rect().center() + QPoint(40, 40));
        EXPECT_TRUE(WaitFor([&] { return panel && panel->isVisible(); }, 5000))
            << "a move did not wake the panel";
        Key(show, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer->GetIsFullScreenNow() && viewer->isVisible(); }));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
