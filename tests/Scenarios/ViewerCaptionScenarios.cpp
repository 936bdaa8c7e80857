// The viewer's words against its deeds: zoom controls that do what they say, a file that does not
// display said so once with nothing offered for it, titles that name the picture, a maximised window
// that opens maximised again, and the explorer's preview after a turn and a turn back.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerOpenSupport.h"
#include "ViewerSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"
#include "uDBIcons.h"
#include "uDBRegistry.h"
#include "uIconUtils.h"
#include "uImageEditor.h"
#include "uImageViewerControl.h"
#include "uViewerMenus.h"
#include "uViewerPicture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QToolBar>
#include <QWheelEvent>

using namespace Scenario;

namespace {

// The zoom the title shows, in percent; -1 when it shows none.
double TitleZoom(const QString& title) {
    // Needs a dot and exactly two decimals before the percent sign: "66.67%" gives 66.67, while
    // "100%" gives -1. Callers test for a value above 0 to know that a zoom is shown.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d+\\.\\d\\d)%")).match(title);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// The viewer's tool bar button whose tooltip reads the caption.
QAction* ButtonCaptioned(TViewer* viewer, const QString& caption) {
    // The tooltip must match completely, shortcut included, as in "Zoom in (Ctrl+I)"; the first
    // match wins.
    for (QAction* action : viewer->Panes().TbrActions->actions())
        if (action->toolTip() == caption)
            return action;
    // Callers have to check for null before they click the button or read its icon.
    return nullptr;
}

// QIcon has no comparison of its own, so both are drawn at 16 by 16 and their pixels compared. A
// null first icon never matches, so a button without an icon fails even against another null one.
bool SameIcon(const QIcon& a, const QIcon& b) {
    return !a.isNull() && a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// A turn of the wheel over the picture, as the window system delivers it.
void Wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers) {
    // The event carries the same point twice, in the widget's and in the screen's coordinates; the
    // centre keeps it over the picture.
    const QPointF at = widget->rect().center();
    // The turn goes in as the angle, in eighths of a degree: 120 is one usual notch of 15 degrees,
    // positive when turned away from the user. sendEvent handles it before returning, so the event
    // can live on the stack.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

class ViewerCaptionScenario : public TScenario {};

// Tries each way to zoom from the same fitted start and reads the result from the window title,
// where the user sees it.
TEST_F(ViewerCaptionScenario, EveryZoomControlDoesWhatItsCaptionSays) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Large")));
    MakePhotos(folder.path(), 1);
    MakePhoto(folder.filePath(QStringLiteral("large.jpg")), 1, 3000, 2000);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("large.jpg"), 2);
        ASSERT_TRUE(viewer);
        QAction* in = ButtonCaptioned(viewer, QStringLiteral("Zoom in (Ctrl+I)"));
        QAction* out = ButtonCaptioned(viewer, QStringLiteral("Zoom out (Ctrl+O)"));
        ASSERT_TRUE(in && out) << "no buttons with the zoom captions";
        // Each button shows the magnifier of what it says.
        EXPECT_TRUE(SameIcon(in->icon(), viewer->Menus().ToolbarIcon(6))) << "Zoom in shows another icon";
        EXPECT_TRUE(SameIcon(out->icon(), viewer->Menus().ToolbarIcon(5))) << "Zoom out shows another icon";

        // Each case pairs an action with the direction its caption promises; the name is used in
        // the failure messages.
        const struct {
            const char* Name;
            std::function<void()> Act;
            bool ZoomsIn;
        } cases[] = {
            {"the \"Zoom in (Ctrl+I)\" button",
             [&] { Click(viewer->Panes().TbrActions->widgetForAction(in)); }, true},
            {"the \"Zoom out (Ctrl+O)\" button",
             [&] { Click(viewer->Panes().TbrActions->widgetForAction(out)); }, false},
            {"Ctrl+I", [&] { Key(viewer, Qt::Key_I, Qt::ControlModifier); }, true},
            {"Ctrl+O", [&] { Key(viewer, Qt::Key_O, Qt::ControlModifier); }, false},
            {"Ctrl+wheel away", [&] { Wheel(viewer, 120, Qt::ControlModifier); }, true},
            {"Ctrl+wheel toward", [&] { Wheel(viewer, -120, Qt::ControlModifier); }, false},
        };
        for (const auto& c : cases) {
            // Puts the picture back to fitting the window, so each control starts from the same
            // zoom and the steps do not add up. The wait needs zoom mode off, loading over and a
            // zoom in the title.
            Key(viewer, Qt::Key_F, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor([&] {
                return !viewer->Picture().ZoomMode && !viewer->Loading() &&
                       TitleZoom(viewer->windowTitle()) > 0;
            })) << viewer->windowTitle().toStdString();
            // Lets a late change of the title pass, since the value read next is what the
            // control's effect is measured against.
            Pause(200);
            const double before = TitleZoom(viewer->windowTitle());
            c.Act();
            const bool changed = WaitFor(
                [&] {
                    // A title without a zoom reads as -1, which differs from the earlier value
                    // too; asking for more than 0 keeps that from counting as a change.
                    const double now = TitleZoom(viewer->windowTitle());
                    return !viewer->Loading() && now > 0 && now != before;
                },
                10000);
            ASSERT_TRUE(changed) << c.Name << " changed no zoom: " << viewer->windowTitle().toStdString();
            const double after = TitleZoom(viewer->windowTitle());
            // The wait has shown that the zoom changed, so "not greater" here means smaller, which
            // is what the zoom-out cases expect.
            EXPECT_EQ(after > before, c.ZoomsIn) << c.Name << ": " << before << "% became " << after << "%";
        }
    });
    EXPECT_EQ(code, 0);
}

// Checks the icons on the menu object without opening it, then picks the same entries from the
// menu opened by a right click.
TEST_F(ViewerCaptionScenario, TheEditorsZoomEntriesShowTheirOwnIconsAndDoWhatTheySay) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        auto* menu = editor->findChild<QMenu*>(EditorNames::Menu);
        ASSERT_TRUE(menu);
        // The casts to int give both pairs one type, which a braced list in a range loop needs.
        for (const auto& [caption, icon] :
             {std::pair{QStringLiteral("Zoom in"), int(DB_IC_Z_ZOOMIN_NORM)},
              std::pair{QStringLiteral("Zoom out"), int(DB_IC_Z_ZOOMOUT_NORM)}}) {
            QAction* entry = MenuEntry(*menu, caption);
            ASSERT_TRUE(entry) << caption.toStdString();
            EXPECT_TRUE(SameIcon(entry->icon(), Icons().GetQIcon(icon)))
                << "\"" << caption.toStdString() << "\" shows the other magnifier";
        }
        // Zoom out starts from the zoom that Zoom in has left, so each pass compares with a value
        // read just before its own choice.
        for (const auto& [caption, zoomsIn] :
             {std::pair{QStringLiteral("Zoom in"), true}, std::pair{QStringLiteral("Zoom out"), false}}) {
            const double before = editor->GetZoom();
            // The choice is set up before the right click, as it applies to the next menu that
            // opens.
            const auto choice = ChooseFromNextMenu(caption);
            Click(Child(editor, EditorNames::View), QPoint(20, 20), Qt::RightButton);
            ASSERT_TRUE(WaitFor([&] { return choice->Found && editor->GetZoom() != before; }, 5000))
                << caption.toStdString() << " changed nothing";
            EXPECT_EQ(editor->GetZoom() > before, zoomsIn) << caption.toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

// Steps from a good photo onto a broken file and on to another good photo, so the controls are
// seen enabled, disabled and enabled again in one viewer.
TEST_F(ViewerCaptionScenario, AFileThatDoesNotDecodeSaysSoOnceAndOffersNothingForAPicture) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    MakePhotos(folder.path(), 2);
    // Random bytes behind a picture's name; it lies between the two photos.
    QFile file(folder.filePath(QStringLiteral("IMG_0001b.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A fixed formula gives the same bytes on each run, starting 13, 151, 38. The remainder by 251
    // stays within 0 to 250, so the byte 255 that opens every JPEG marker never occurs and the
    // data cannot decode as one.
    for (int i = 0; i < 20000; ++i)
        file.putChar(char((i * 7919 + 13) % 251));
    // Closing flushes the bytes to disk before the program lists and reads the folder.
    file.close();
    const QString broken = file.fileName();

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"), 2);
        ASSERT_TRUE(viewer);
        const TViewerPanes& panes = viewer->Panes();
        // Enabled for the good photo first; without this the disabled state checked below might
        // have nothing to do with the broken file.
        ASSERT_TRUE(panes.TbRating->isEnabled());
        // Stepped onto from the photo before it (which made it ready meanwhile).
        Pause(1000);
        Key(viewer, Qt::Key_Right);
        ASSERT_TRUE(WaitFor([&] { return !viewer->Loading() && viewer->CurrentlyLoadedFile() == broken; }))
            << viewer->windowTitle().toStdString();
        // The list arriving later keeps it as it is.
        Pause(2000);
        const QString title = viewer->windowTitle();
        // Counted, not just searched for: a title rebuilt when the list arrives could carry the
        // message twice.
        EXPECT_EQ(title.count(QStringLiteral("Can't display file")), 1) << title.toStdString();
        EXPECT_FALSE(title.contains(broken)) << "the title gives the whole path: " << title.toStdString();
        // The broken file is second of three, as its name sorts after IMG_0001.jpg and before
        // IMG_0002.jpg.
        EXPECT_TRUE(title.contains(QStringLiteral("IMG_0001b.jpg")) &&
                    title.contains(QStringLiteral("[2/3]")))
            << title.toStdString();
        for (QAction* needsPicture :
             {panes.TbZoomIn, panes.TbZoomOut, panes.TbFitToWindow, panes.TbRealSize, panes.TbRotateCW,
              panes.TbRotateCCW, panes.TbPrint, panes.TbEditImage, panes.TbConvert, panes.TbRating})
            EXPECT_FALSE(needsPicture->isEnabled()) << needsPicture->toolTip().toStdString() << " is enabled";
        EXPECT_FALSE(panes.TbSlideShow->isEnabled());
        // Nor does the menu offer them.
        for (const QString& caption : {QStringLiteral("Slide show"), QStringLiteral("Print"),
                                       QStringLiteral("Resize"), QStringLiteral("Image editor")}) {
            const auto choice = ChooseFromNextMenu(caption);
            Click(viewer, viewer->rect().center() - QPoint(0, 60), Qt::RightButton);
            // Waits for the menu, not for the entry, because the entry may rightly be absent. An
            // entry that is missing and one that is greyed out both pass the check below.
            ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "no menu";
            EXPECT_FALSE(choice->Found && choice->Enabled) << caption.toStdString() << " is offered";
        }
        // Nor do their keys open anything.
        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        Key(viewer, Qt::Key_P, Qt::ControlModifier);
        Key(viewer, Qt::Key_E, Qt::ShiftModifier);
        Key(viewer, Qt::Key_W, Qt::ControlModifier);
        // Nothing is supposed to happen, so there is no condition to wait for; the pause gives a
        // wrongly opened window time to appear.
        Pause(1500);
        for (QWidget* window : OpenWindows())
            EXPECT_TRUE(window == viewer || qobject_cast<TExplorerForm*>(window))
                << window->metaObject()->className() << " opened for a file that did not display";
        EXPECT_FALSE(viewer->GetIsSlideShowNow());
        // The next photo has them all again.
        Key(viewer, Qt::Key_Right);
        // Shows that the controls were off because of the file and come back with the next
        // picture. All of them are polled together, since loading takes a while.
        EXPECT_TRUE(WaitFor([&] {
            return viewer->ImageExists() && panes.TbZoomIn->isEnabled() && panes.TbRating->isEnabled() &&
                   panes.TbPrint->isEnabled();
        })) << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Here the broken file is the first thing the viewer shows, so no earlier picture has set up its
// controls or its state.
TEST_F(ViewerCaptionScenario, AFileThatDoesNotDecodeOpenedFirstOffersNoShowAndEscapeStillCloses) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    MakePhotos(folder.path(), 1);
    QFile file(folder.filePath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 20000; ++i)
        file.putChar(char((i * 7919 + 13) % 251));
    file.close();

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("broken.jpg"));
        ASSERT_TRUE(viewer);
        // Becomes null by itself when the viewer is deleted, which the plain pointer cannot show.
        QPointer<TViewer> alive(viewer);
        Pause(2000);
        const TViewerPanes& panes = viewer->Panes();
        EXPECT_FALSE(viewer->ImageExists());
        EXPECT_FALSE(panes.TbFullScreen->isEnabled()) << "Full screen looks as if it worked";
        EXPECT_FALSE(panes.TbSlideShow->isEnabled()) << "Slide show looks as if it worked";
        for (const QString& caption : {QStringLiteral("Full screen"), QStringLiteral("Slide show")}) {
            const auto choice = ChooseFromNextMenu(caption);
            Click(viewer, viewer->rect().center() - QPoint(0, 60), Qt::RightButton);
            ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "no menu";
            EXPECT_FALSE(choice->Found && choice->Enabled) << caption.toStdString() << " is offered";
        }
        // Their keys open nothing, and leave the window as it was: Escape closes it.
        Key(viewer, Qt::Key_Return, Qt::ControlModifier);
        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        Pause(1500);
        // An ASSERT, because the following lines use the plain pointer and would touch a deleted
        // window.
        ASSERT_TRUE(alive);
        EXPECT_TRUE(viewer->isVisible());
        // A flag set without a window being opened would matter as well: Escape would then have a
        // mode to leave instead of a window to close.
        EXPECT_FALSE(viewer->GetIsFullScreenNow() || viewer->GetIsSlideShowNow());
        for (QWidget* window : OpenWindows())
            EXPECT_TRUE(window == viewer || qobject_cast<TExplorerForm*>(window))
                << window->metaObject()->className() << " opened for a file that did not display";
        // A real key press goes to the focused widget, so Escape is sent there if it belongs to
        // the viewer, and otherwise to the viewer itself.
        QWidget* focused = QApplication::focusWidget();
        Key(focused && focused->window() == viewer ? focused : viewer, Qt::Key_Escape);
        // Closing may delete the window or just hide it; the null test comes first so that a
        // deleted one is not asked whether it is visible.
        EXPECT_TRUE(WaitFor([&] { return !alive || !alive->isVisible(); }, 5000)) << "Escape left it open";
    });
    EXPECT_EQ(code, 0);
}

// Visits full screen, slide show, menu and delete question in one run, so each part must bring the
// viewer back to its normal state before the next begins.
TEST_F(ViewerCaptionScenario, FullScreenSlideShowMenuAndDeleteQuestionNameTheFile) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 3);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0002.jpg"), 2);
        ASSERT_TRUE(viewer);
        // The list of the folder's files can arrive after the picture, and the titles checked
        // below read "[2/3]" only when all three are in it.
        ASSERT_TRUE(WaitFor([&] { return viewer->Items().Count() == 3; }));
        // A title has to give three things at once: the file's name, its place in the list and a
        // zoom.
        const auto namesThePicture = [](const QString& title) {
            return title.contains(QStringLiteral("IMG_0002.jpg")) &&
                   title.contains(QStringLiteral("[2/3]")) && TitleZoom(title) > 0;
        };

        Key(viewer, Qt::Key_Return, Qt::ControlModifier);
        QPointer<QWidget> full = WaitForWindow(QStringLiteral("TFullScreenView"));
        ASSERT_TRUE(full) << "no full-screen window";
        // Polled, as the title may be set after the window appears. The pointer is tested first
        // because the window can go away during the wait.
        EXPECT_TRUE(WaitFor([&] { return full && namesThePicture(full->windowTitle()); }, 5000))
            << full->windowTitle().toStdString();
        Key(full, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return viewer->isVisible() && !viewer->GetIsFullScreenNow(); }));
        // The show's key does nothing useful until the picture is loaded and the button is enabled
        // again after full screen.
        ASSERT_TRUE(WaitFor([&] { return !viewer->Loading() && viewer->Panes().TbSlideShow->isEnabled(); }));

        Key(viewer, Qt::Key_S, Qt::ControlModifier);
        QPointer<QWidget> show = WaitForWindow(QStringLiteral("TDirectShowForm"));
        ASSERT_TRUE(show) << "no slide-show window";
        EXPECT_TRUE(WaitFor([&] { return show && namesThePicture(show->windowTitle()); }, 5000))
            << show->windowTitle().toStdString();
        Key(show, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return viewer->isVisible() && !viewer->GetIsSlideShowNow(); }));
        // The show may have stepped on: the viewer shows where it stopped.
        ASSERT_TRUE(WaitFor([&] { return !viewer->Loading() && viewer->ImageExists(); }));
        // Read from the viewer after the show and used twice below: as the text the delete
        // question must contain, and as the file that must survive.
        const QString shown = QFileInfo(viewer->Item().FileName).fileName();

        // The menu names no record by its number.
        const auto menu = LookAtNextMenu();
        Click(viewer, viewer->rect().center() - QPoint(0, 60), Qt::RightButton);
        ASSERT_TRUE(WaitFor([&] { return menu->Opened; }, 5000)) << "no menu";
        EXPECT_TRUE(menu->Captions.contains(QStringLiteral("Collection Item")))
            << menu->Captions.join(u',').toStdString();
        // Matches digits in square brackets anywhere in a caption, so "Collection Item [12]" would
        // fail.
        for (const QString& caption : menu->Captions)
            EXPECT_FALSE(caption.contains(QRegularExpression(QStringLiteral("\\[\\d+\\]"))))
                << caption.toStdString();

        // The delete question names the file and where it goes.
        Answer(shown, ID_CANCEL);
        Key(viewer, Qt::Key_D, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 5000)) << "no question";
        const QString question = Asked().back().Request.Content;
        EXPECT_TRUE(question.contains(QStringLiteral("trash")) &&
                    !question.contains(QStringLiteral("recycle")))
            << question.toStdString();
        // The question was answered with Cancel, so the file must still be there.
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(shown)));
    });
    EXPECT_EQ(code, 0);
}

// The picture is twice as wide as high, so its shape alone tells whether it is turned: 1600 by 800
// as it is, 800 by 1600 after one turn.
TEST_F(ViewerCaptionScenario, ThePreviewShowsAPictureTurnedAndTurnedBackAsItIs) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Wide")));
    MakePhotos(folder.path(), 1);
    const QString wide = MakePhoto(folder.filePath(QStringLiteral("wide.jpg")), 1, 1600, 800);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        explorer.Select(QStringLiteral("wide.jpg"));
        // Found once here and used again after the viewer has closed; this relies on the explorer
        // keeping the same preview throughout.
        TImageViewerControl* preview = nullptr;
        // A preview still showing the other photo, or still loading, would spoil the later
        // comparison, so the wait asks for this file and for a bitmap that exists.
        ASSERT_TRUE(WaitFor([&] {
            preview = explorer.Form().findChild<TImageViewerControl*>();
            return preview && preview->isVisible() && !preview->Loading() &&
                   preview->Item().FileName == wide && !preview->GetDisplayBitmap().isNull();
        })) << "the preview does not show the picture";
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(window);
        auto* viewer = static_cast<TViewer*>(window.data());
        ASSERT_TRUE(
            WaitFor([&] { return viewer->ImageExists() && viewer->Panes().TbRotateCW->isEnabled(); }));
        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        // Measured by decoding the file, so it shows that the turn was saved and not merely
        // displayed.
        ASSERT_TRUE(WaitFor([&] { return DecodedSize(wide) == QSize(800, 1600); }))
            << "the file was not turned";
        // The second turn waits until its button is enabled, as a key pressed too early could be
        // lost.
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCCW->isEnabled(); }));
        Key(viewer, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return DecodedSize(wide) == QSize(1600, 800); }))
            << "the file was not turned back";
        Key(viewer, Qt::Key_Escape);
        // The pointer turns null when the viewer is deleted, so this waits for its real end and
        // not just for it to be hidden.
        ASSERT_TRUE(WaitFor([&] { return !window; }));
        // The preview may reload late after the file's two changes, and nothing marks the last
        // reload; hence a fixed pause first and then the wait for loading to end.
        Pause(3000);
        ASSERT_TRUE(WaitFor([&] { return !preview->Loading(); }));
        const QSize shown = preview->GetDisplayBitmap().size();
        // The preview may be scaled, so only its proportions are compared: a picture left turned
        // would be higher than wide.
        EXPECT_GT(shown.width(), shown.height())
            << "the preview shows the picture turned: " << shown.width() << "x" << shown.height();
    });
    EXPECT_EQ(code, 0);
}

class ViewerPlacementScenario : public TDesktopScenario {};

// What the viewer stored of its window, read from the settings as the program reads them.
QString StoredViewerState() {
    // Opens the settings anew at each call, so the value is the one stored at that moment, after
    // the viewer has closed.
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(TViewer::PositionKey, false);
    return registry.ReadString(QStringLiteral("Position"));
}

// Opens the viewer twice. The first round maximises it and checks what is stored; the second
// checks that this is applied and still stored after closing without another Enter.
TEST_F(ViewerPlacementScenario, AMaximisedViewerOpensMaximisedAgain) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 2);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // Uses EXPECT because ASSERT cannot be used in a lambda that returns a value; a viewer
        // that did not open comes back as null, which the caller asserts on.
        const auto open = [&]() -> TViewer* {
            explorer.Open(folder.path());
            explorer.Select(QStringLiteral("IMG_0001.jpg"));
            explorer.Key(Qt::Key_Return);
            auto* viewer = static_cast<TViewer*>(WaitForWindow(QStringLiteral("TViewer")));
            EXPECT_TRUE(viewer && WaitFor([&] { return !viewer->Loading() && viewer->ImageExists(); }));
            return viewer;
        };
        QPointer<TViewer> viewer = open();
        ASSERT_TRUE(viewer);
        Key(viewer, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return viewer->isMaximized(); }, 10000)) << "Enter did not maximise";
        Pause(500);
        Key(viewer, Qt::Key_Escape);
        // The setting is read only after the viewer has been deleted, so that whatever it stores
        // on closing is already written.
        ASSERT_TRUE(WaitFor([&] { return !viewer; }));
        EXPECT_EQ(StoredViewerState(), QStringLiteral("Maximized"));

        viewer = open();
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(WaitFor([&] { return viewer->isMaximized(); }, 10000)) << "the viewer opened unmaximised";
        Pause(500);
        Key(viewer, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return !viewer; }));
        // The second closing may write the setting again, so it is compared once more, this time
        // without the window having been maximised by a key.
        EXPECT_EQ(StoredViewerState(), QStringLiteral("Maximized")) << "the setting was overwritten";
    });
    EXPECT_EQ(code, 0);
}

// The rating button's menu shows which rating the picture has, each time it is given another one; the
// entries carry star icons, beside which the style draws no tick.
TEST_F(ViewerCaptionScenario, TheRatingMenuMarksThePicturesRating) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    const QStringList photos = MakePhotos(folder.path(), 2);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"), 2);
        ASSERT_TRUE(viewer);
        // An action has no place on the screen; the click needs the widget that the tool bar made
        // for it.
        QWidget* button = viewer->Panes().TbrActions->widgetForAction(viewer->Panes().TbRating);
        ASSERT_TRUE(button);
        // Each rating differs from the one before it, so a mark left over from the last round is
        // noticed; 0 comes last and has to replace a real rating.
        for (const int rating : {3, 5, 0}) {
            // Qt's digit keys have consecutive codes, so Key_0 plus 3 is Key_3.
            Key(viewer, Qt::Key(Qt::Key_0 + rating), Qt::ControlModifier);
            // The menu is opened only after the record holds the new rating, so a wrong mark
            // cannot be put down to a change still on its way.
            ASSERT_TRUE(WaitFor([&] {
                return CurrentCollection()
                           .Value(QStringLiteral("SELECT Rating FROM ImageTable WHERE FFileName = ?"),
                                  {photos[0]})
                           .toInt() == rating;
            })) << "the collection did not take "
                << rating;
            const auto menu = LookAtNextMenu();
            Click(button, button->rect().center());
            ASSERT_TRUE(WaitFor([&] { return menu->Opened; }, 5000)) << "no rating menu";
            // Compared as a whole list: no mark, a wrong mark and two marks at once all fail.
            EXPECT_EQ(menu->Marked, QStringList{QString::number(rating)})
                << "marked: " << menu->Marked.join(u',').toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

} // namespace
