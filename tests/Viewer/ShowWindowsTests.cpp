/*
 * Tests the full-screen view, the slide show and the viewer's switching between them. The window
 * tests run against TFakeViewer, which keeps a list and an index and records the calls it gets;
 * the mode tests use a real TViewer. Both come from the same registered factory, steered by a
 * flag. Timer handlers are often called directly instead of waiting for the delay, and input is
 * sent as synthetic events. Show windows are freed by deferred deletion and their threads end
 * later, so tear-down pumps events until both are gone.
 */
#include "FloatPanelFullScreen.h"
#include "SlideShow.h"
#include "SlideShowFullScreen.h"
#include "UnitViewerThread.h"
#include "ViewerTestSupport.h"
#include "uCryptFileFormat.h"
#include "uDisplayInhibit.h"
#include "uImageEditorManager.h"
#include "uSlideShowWindow.h"
#include "uViewerCommands.h"
#include "uViewerPicture.h"
#include "uViewerShowModes.h"
#include "uViewerUnits.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The viewer as the show windows see it: a list, a position and the calls they make.
class TFakeViewer : public TDBForm, public IViewerForm {
public:
    QString GetFormID() const override { return QStringLiteral("FakeViewer"); }
    // During a slide show the step goes to the show, which then moves the position through
    // SetCurrentIndex. Changing Index here as well would advance two pictures for one call.
    bool NextImage() override {
        Calls << QStringLiteral("next");
        if (SlideShow && Show)
            Show->Next();
        else
            Index = Wrap(Index + 1);
        return true;
    }
    bool PreviousImage() override {
        Calls << QStringLiteral("previous");
        if (SlideShow && Show)
            Show->Previous();
        else
            Index = Wrap(Index - 1);
        return true;
    }
    // Unlike the two steps above, the pause reaches the show whenever one is set, whatever the
    // SlideShow flag says.
    bool PauseShow() override {
        Calls << QStringLiteral("pause");
        if (Show)
            Show->Pause();
        return true;
    }
    bool PlayPause() override {
        Calls << QStringLiteral("playpause");
        return true;
    }
    bool ExitView() override {
        Calls << QStringLiteral("exit");
        return true;
    }
    QImage GetCurrentImage() override { return Current; }
    void DrawTo(QPainter&, int, int) override {}
    // Records the place and opens nothing, so a test can compare the coordinates without a menu
    // waiting for input.
    bool ShowPopupAt(int x, int y) override {
        Popups << QPoint(x, y);
        return true;
    }
    int GetImagesCount() override { return Items.Count(); }
    bool GetIsFullScreenNow() override { return FullScreen; }
    bool GetIsSlideShowNow() override { return SlideShow; }
    int GetCurrentIndex() override { return Index; }
    void SetCurrentIndex(int value) override { Index = value; }
    // The pointer refers into Items and stays the list's property; an index outside 0 .. Count - 1
    // gives null.
    TMediaItem* GetImageByIndex(int index) override {
        return index >= 0 && index < Items.Count() ? &Items.Items(index) : nullptr;
    }
    // The count is added before the remainder so that a step back from 0 works: with three items
    // (-1 + 3) % 3 = 2, and 3 becomes 0. An empty list gives 0 instead of dividing by zero.
    int Wrap(int i) const { return Items.Count() == 0 ? 0 : (i + Items.Count()) % Items.Count(); }

    TMediaItemCollection Items;
    int Index = 0;
    bool FullScreen = false;
    bool SlideShow = false;
    // Not owned. Whoever frees the show has to clear this first, or the next step would call into
    // a deleted form.
    ISlideShowForm* Show = nullptr;
    QImage Current;
    QStringList Calls;
    QList<QPoint> Popups;
};

// Read by the registered factory at the moment a viewer is created, so Fake and Real set it just
// before they ask for the form.
bool UseFakeViewer = true;

class ShowWindows : public TViewerTest {
protected:
    void SetUp() override {
        TViewerTest::SetUp();
        ViewerManager().SetActiveRequests({}, {});
        // The static runs the registration once per process, for the first test that gets here.
        // The factories therefore capture nothing from the fixture, which is gone by the next
        // test, and use a global flag.
        static const bool registered = [] {
            FormInterfaces().RegisterFormInterface(IViewerForm::IID, [] {
                if (UseFakeViewer) {
                    auto* form = CreateForm<TFakeViewer>();
                    // std::any gives a value back only under its exact type, so the pointer is
                    // converted to IViewerForm* before it is stored.
                    return TFormInstance{form, std::any(static_cast<IViewerForm*>(form))};
                }
                auto* form = CreateForm<TViewer>();
                return TFormInstance{form, std::any(static_cast<IViewerForm*>(form))};
            });
            RegisterShowWindows(FormInterfaces());
            return true;
        }();
        (void)registered;
        // Counts requests and releases instead of touching the system; the ids handed out are 1, 2
        // and so on. The lambdas hold this fixture, so TearDown has to replace them before it
        // goes.
        SetDisplayInhibitBackend(
            {[this](const QString&) { return ++Inhibits; }, [this](uint32_t) { ++UnInhibits; }});
    }
    void TearDown() override {
        FFake.reset();
        if (FViewerRef) {
            // The guarded pointer is taken while the reference still holds the form. If dropping
            // the reference already deleted it, the pointer is null and the delete below does
            // nothing.
            QPointer<TDBForm> form = dynamic_cast<TDBForm*>(FViewerRef.get());
            FViewerRef.reset();
            delete form.data();
        }
        // Waits for the load threads before the base class tears down what the test set up.
        EXPECT_TRUE(ProcessEventsUntil([] { return TViewerThread::LiveCount() == 0; }));
        // Released show windows go with their deferred deletion, then their threads leave.
        EXPECT_TRUE(ProcessEventsUntil([] {
            // Pumping events outside a running event loop does not carry out deferred deletions,
            // so they are sent explicitly on each poll.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return TDirectXSlideShowCreatorManager::LiveCount() == 0;
        }));
        SetDisplayInhibitBackend({});
        TViewerTest::TearDown();
    }
    // Creates the fake with count files whose red part rises by 40: f0 is (0, 200, 0), f3 is (120,
    // 200, 0). The tests recognise a picture by that colour. Red passes 255 at i = 7, so seven
    // files are the limit.
    TFakeViewer& Fake(int count) {
        UseFakeViewer = true;
        FViewerRef = ViewerForm();
        auto* fake = dynamic_cast<TFakeViewer*>(FViewerRef.get());
        for (int i = 0; i < count; ++i)
            fake->Items.AddFile(WriteJpeg(QStringLiteral("f%1.jpg").arg(i), 64, 48, QColor(40 * i, 200, 0)));
        return *fake;
    }
    // Fixes the window at 800 x 600 and shows it, so that leaving a mode has a known windowed
    // state to return to.
    TViewer& Real() {
        UseFakeViewer = false;
        FViewerRef = ViewerForm();
        auto* viewer = dynamic_cast<TViewer*>(FViewerRef.get());
        viewer->resize(800, 600);
        viewer->show();
        return *viewer;
    }
    // Red rises by 60 here, so p1 is (60, 100, 0); five files are the limit before red passes 255.
    QStringList WriteJpegs(int count) {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << WriteJpeg(QStringLiteral("p%1.jpg").arg(i), 64, 48, QColor(60 * i, 100, 0));
        return files;
    }
    // Takes the viewer as an argument, since these tests do not use the base fixture's. All three
    // conditions are needed: between two loads the old picture may still exist, and the file name
    // tells which one it is.
    static bool Shows(TViewer& viewer, const QString& file) {
        return ProcessEventsUntil([&] {
            return !viewer.Loading() && viewer.ImageExists() && viewer.CurrentlyLoadedFile() == file;
        });
    }
    // Delivers the event without moving the real pointer. Where the code under test asks for the
    // cursor position, the test has to call QCursor::setPos too.
    static void Move(QWidget& widget, QPoint pos) {
        QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }
    static void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &press);
    }
    // Qt's buttons argument describes the state after the event: the left button is down after the
    // press, and none is down after the release.
    static void Click(QWidget* widget, QPoint pos) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(widget, &event);
        }
    }
    // Looks the action up by its object name, which is how the tests press a toolbar button
    // without a mouse.
    static QAction* Button(TViewer& viewer, const QString& name) { return viewer.findChild<QAction*>(name); }
    static TFloatPanel& PanelOf(TShowWindow& window) { return *dynamic_cast<TFloatPanel*>(window.Panel()); }

    std::shared_ptr<IViewerForm> FViewerRef;
    std::shared_ptr<IFormInterface> FFake;
    uint32_t Inhibits = 0;
    int UnInhibits = 0;
};

} // namespace

TEST_F(ShowWindows, ThePointerHidesAfterRestOnlyOffThePanelAndComesBackOnARealMove) {
    TFakeViewer& viewer = Fake(3);
    viewer.FullScreen = true;
    auto form = FullScreenImageForm();
    auto* view = dynamic_cast<TFullScreenView*>(form.get());
    form->Show();
    EXPECT_TRUE(view->KeepsDisplayAwake());
    EXPECT_EQ(view->MouseTimer().interval(), 2000);
    TFloatPanel& panel = PanelOf(*view);
    EXPECT_EQ(panel.size(), QSize(153, 25));
    // The panel's right edge meets the view's right edge, in screen coordinates since the panel is
    // placed on the screen.
    EXPECT_EQ(panel.x() + panel.width(), view->mapToGlobal(QPoint(view->width(), 0)).x());
    EXPECT_EQ(panel.y(), 0);

    QCursor::setPos(view->mapToGlobal(QPoint(100, 300)));
    Move(*view, {100, 300});
    // Stands for the two seconds of rest. The real pointer was put at (100, 300) first, because
    // hiding depends on whether it lies over the panel.
    view->MouseTimerTimer();
    EXPECT_TRUE(view->PointerHidden());
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor);
    EXPECT_FALSE(panel.isVisible());
    Move(*view, {103, 303});
    EXPECT_TRUE(view->PointerHidden()) << "3 pixels are no move";
    // The distance counts from the resting place (100, 300), not from the last event: from (103,
    // 303) this would again be 3 pixels each way, yet the pointer comes back.
    Move(*view, {100, 306});
    EXPECT_FALSE(view->PointerHidden()) << "6 pixels are";
    EXPECT_TRUE(panel.isVisible());

    // Resting on the panel keeps both.
    QCursor::setPos(panel.mapToGlobal(panel.rect().center()));
    view->MouseTimerTimer();
    EXPECT_FALSE(view->PointerHidden());
    EXPECT_TRUE(panel.isVisible());

    QPointer<QWidget> guard = view;
    form.reset();
    // Dropping the last reference only schedules the deletion; sending the deferred events carries
    // it out, and the guarded pointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the last reference frees the view";
    // Showing the view asked for the display to stay on; freeing it has to give that request back
    // once, not once per hide or show of the pointer.
    EXPECT_EQ(UnInhibits, 1);
}

TEST_F(ShowWindows, WithOnePictureOnlyCloseIsEnabledAndNavigationFollowsTheViewer) {
    struct Case {
        const char* Name;
        int Count;
        bool Navigation;
    };
    for (const Case c : {Case{"one picture", 1, false}, Case{"two pictures", 2, true}}) {
        TFakeViewer& viewer = Fake(c.Count);
        viewer.FullScreen = true;
        auto form = FullScreenImageForm();
        auto* view = dynamic_cast<TFullScreenView*>(form.get());
        TFloatPanel& panel = PanelOf(*view);
        for (QAction* action : {panel.TbPrev(), panel.TbNext(), panel.TbPlay(), panel.TbPause()})
            EXPECT_EQ(action->isEnabled(), c.Navigation) << c.Name;
        EXPECT_TRUE(panel.TbClose()->isEnabled()) << c.Name;
        // Enabling does not look at the count again: it turns the buttons on even with one
        // picture. Disabling leaves Close usable, so there is a way out in either state.
        form->EnableNavigation();
        EXPECT_TRUE(panel.TbNext()->isEnabled()) << c.Name;
        form->DisableNavigation();
        EXPECT_FALSE(panel.TbPlay()->isEnabled()) << c.Name;
        EXPECT_TRUE(panel.TbClose()->isEnabled()) << c.Name;
        form.reset();
        // The round's viewer is destroyed after its view, so the next round does not begin with
        // this round's list.
        QPointer<TDBForm> old = dynamic_cast<TDBForm*>(FViewerRef.get());
        FViewerRef.reset();
        delete old.data();
    }
}

TEST_F(ShowWindows, ThePanelsIconsAndItsButtonsCallTheViewer) {
    TFakeViewer& viewer = Fake(3);
    viewer.FullScreen = true;
    auto form = FullScreenImageForm();
    TFloatPanel& panel = PanelOf(*dynamic_cast<TShowWindow*>(form.get()));
    // One index per button of the panel, and for each a normal, a hot and a greyed icon.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(panel.NormalImage(i).size(), QSize(16, 16)) << i;
        EXPECT_EQ(panel.HotImage(i).size(), QSize(16, 16)) << i;
        const QImage grey = panel.DisabledImage(i);
        ASSERT_EQ(grey.size(), QSize(16, 16)) << i;
        // Grey means equal colour parts; a difference of 2 between red and blue is allowed for
        // rounding.
        const QColor centre = grey.pixelColor(8, 8);
        EXPECT_LE(std::abs(centre.red() - centre.blue()), 2) << "greyed " << i;
    }
    // These two only move the check mark. The list of calls below has no entry for them, so
    // showing a state does not trigger the button's action.
    form->ShowPlaying();
    EXPECT_TRUE(panel.TbPlay()->isChecked());
    form->ShowPaused();
    EXPECT_TRUE(panel.TbPause()->isChecked());
    panel.TbPlay()->trigger();
    panel.TbNext()->trigger();
    panel.TbPrev()->trigger();
    panel.TbClose()->trigger();
    // Four presses make six calls: Next and Previous first pause the show and then step, in that
    // order. Play and Close make one call each.
    EXPECT_EQ(viewer.Calls,
              (QStringList{QStringLiteral("playpause"), QStringLiteral("pause"), QStringLiteral("next"),
                           QStringLiteral("pause"), QStringLiteral("previous"), QStringLiteral("exit")}));
}

TEST_F(ShowWindows, TheFullScreenViewSendsKeysWheelClicksAndItsMenuToTheViewer) {
    TFakeViewer& viewer = Fake(3);
    viewer.FullScreen = true;
    auto form = FullScreenImageForm();
    auto* view = dynamic_cast<TFullScreenView*>(form.get());
    form->Show();
    view->activateWindow();
    QCursor::setPos(view->mapToGlobal(QPoint(200, 200)));
    // An input and the one call it should cause; an empty Call means that the viewer must hear
    // nothing.
    struct Case {
        const char* Name;
        std::function<void()> Send;
        QString Call;
    };
    const Case cases[] = {
        {"wheel away is the previous picture",
         [&] {
             // An angle of 120 is one notch of the wheel, positive when it turns away from the
             // user.
             QWheelEvent wheel({200, 200}, view->mapToGlobal(QPoint(200, 200)), {}, {0, 120}, Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(view, &wheel);
         },
         QStringLiteral("previous")},
        {"wheel towards is the next",
         [&] {
             QWheelEvent wheel({200, 200}, view->mapToGlobal(QPoint(200, 200)), {}, {0, -120}, Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(view, &wheel);
         },
         QStringLiteral("next")},
        {"Right", [&] { Key(view, Qt::Key_Right); }, QStringLiteral("next")},
        {"Space", [&] { Key(view, Qt::Key_Space); }, QStringLiteral("next")},
        {"Left", [&] { Key(view, Qt::Key_Left); }, QStringLiteral("previous")},
        {"Escape", [&] { Key(view, Qt::Key_Escape); }, QStringLiteral("exit")},
        {"Enter", [&] { Key(view, Qt::Key_Return); }, QStringLiteral("exit")},
        {"Alt+F4 is dropped", [&] { Key(view, Qt::Key_F4, Qt::AltModifier); }, QString()},
        {"a click is the next picture",
         [&] {
             Click(view, {50, 50});
         },
         QStringLiteral("next")},
    };
    for (const Case& c : cases) {
        viewer.Calls.clear();
        c.Send();
        // Compares the whole list, so a double reaction fails too: a click consists of a press and
        // a release but must give a single step.
        EXPECT_EQ(viewer.Calls, c.Call.isEmpty() ? QStringList() : QStringList{c.Call}) << c.Name;
    }
    // A window-manager close is ignored.
    QCloseEvent close;
    // The view stays open because leaving goes through the viewer's ExitView, which also has to
    // end the mode.
    QApplication::sendEvent(view, &close);
    EXPECT_TRUE(view->isVisible());

    // Started by hand, so that the inactive timer checked below is the work of the menu and not of
    // a timer that never ran.
    view->MouseTimer().start();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, {30, 40}, view->mapToGlobal(QPoint(30, 40)));
    QApplication::sendEvent(view, &menu);
    ASSERT_EQ(viewer.Popups.size(), 1);
    EXPECT_EQ(viewer.Popups[0], view->mapToGlobal(QPoint(30, 40)));
    EXPECT_FALSE(view->MouseTimer().isActive()) << "the menu stops the hiding";
    EXPECT_FALSE(view->PointerHidden());
}

namespace {

// The centre of a frame is the picture's colour (JPEG: near it).
bool CentreIs(const QImage& frame, const QColor& colour) {
    // A null image has no pixels to read, so it counts as a mismatch.
    if (frame.isNull())
        return false;
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    // The tolerance of 12 absorbs JPEG loss and stays well below the steps of 40 and 60 between
    // neighbouring test pictures.
    return std::abs(centre.red() - colour.red()) < 12 && std::abs(centre.green() - colour.green()) < 12 &&
           std::abs(centre.blue() - colour.blue()) < 12;
}

// Has to give the same colours as the files written by Fake, or each comparison by picture number
// would fail.
QColor FakeColour(int i) {
    return QColor(40 * i, 200, 0);
}

} // namespace

// Adds a slide show to the fake viewer. Viewer and show refer to each other, so the viewer must
// know the show before it is started and forget it before it is freed.
class SlideShowWindow : public ShowWindows {
protected:
    // A started show over the fake viewer's files, paused so that only the test moves it.
    TDirectShowForm& Started(int count) {
        TFakeViewer& viewer = Fake(count);
        viewer.SlideShow = true;
        FShow = SlideShowForm();
        auto* show = dynamic_cast<TDirectShowForm*>(FShow.get());
        // Set before Start, so that a step arriving at the viewer finds the show to pass it to.
        viewer.Show = show;
        FShow->Start();
        return *show;
    }
    TFakeViewer& Viewer() { return *dynamic_cast<TFakeViewer*>(FViewerRef.get()); }
    // The fade that follows a frame ended.
    static bool Faded(TDirectShowForm& show, int frames) {
        // FramesTaken counts from the start of the show, so the caller passes the running total.
        // An equal count alone is not enough, because the fade to that frame may still run; a
        // surplus frame makes the wait fail.
        return ProcessEventsUntil(
            [&] { return show.FramesTaken() == frames && !show.FadeTimer().isActive(); });
    }
    void TearDown() override {
        // Clears the raw pointer before the show is released. The cast gives null when the test
        // has no fake viewer, and then there is nothing to clear.
        if (auto* viewer = dynamic_cast<TFakeViewer*>(FViewerRef.get()))
            viewer->Show = nullptr;
        FShow.reset();
        // Deletes the show window now, while its viewer still exists; the base class frees the
        // viewer next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShowWindows::TearDown();
    }
    std::shared_ptr<ISlideShowForm> FShow;
};

TEST_F(SlideShowWindow, TheDelayIsClampedAndTheFirstPictureIsTheViewers) {
    struct Case {
        const char* Name;
        int Setting;
        int Interval;
    };
    // 2000 ms for 40 is 50 ms a unit. By that measure 500 would be 25 s and is cut to 5 s, and 0
    // is raised to 50 ms so that the timer keeps a real interval.
    for (const Case c :
         {Case{"0 is 50 ms", 0, 50}, Case{"default", 40, 2000}, Case{"500 is 5 s", 500, 5000}}) {
        AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("SlideShow_SlideDelay"),
                                   c.Setting);
        auto show = SlideShowForm();
        EXPECT_EQ(dynamic_cast<TDirectShowForm*>(show.get())->DelayTimer().interval(), c.Interval) << c.Name;
    }
    // Puts back the setting of 40 after the loop, whose last round left 500.
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("SlideShow_SlideDelay"), 40);
    TFakeViewer& viewer = Fake(3);
    viewer.Current = QImage(100, 50, QImage::Format_RGB32);
    viewer.Current.fill(Qt::red);
    viewer.SlideShow = true;
    FShow = SlideShowForm();
    auto& show = *dynamic_cast<TDirectShowForm*>(FShow.get());
    viewer.Show = &show;
    FShow->Start();
    EXPECT_EQ(show.Display().size(), show.FrameSize());
    EXPECT_TRUE(CentreIs(show.Display(), Qt::red));
    // The red picture does not fill the frame, so the corner belongs to the black around it.
    EXPECT_EQ(show.Display().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_TRUE(show.DelayTimer().isActive());
    EXPECT_TRUE(show.DelayIsFirst());
    // The first delay only moves on to the picture prepared meanwhile.
    const TGUID next = show.NextSID();
    show.DelayTimerTimer();
    EXPECT_EQ(viewer.Index, 1);
    EXPECT_EQ(show.CurrentSID(), next);
    EXPECT_TRUE(Faded(show, 1));
    EXPECT_TRUE(CentreIs(show.Display(), FakeColour(1)));
    EXPECT_TRUE(show.DelayTimer().isActive()) << "playing: the next delay runs";
}

TEST_F(SlideShowWindow, ThreeQuickRightsFadeInOnlyTheThirdAndLeftPreparesThePreviousAtOnce) {
    TDirectShowForm& show = Started(6);
    show.activateWindow();
    QCursor::setPos(show.mapToGlobal(QPoint(10, 10)));
    // No events are processed between the three keys, so no frame can arrive in between and each
    // step replaces the picture wanted before it.
    for (int i = 0; i < 3; ++i)
        Key(&show, Qt::Key_Right);
    EXPECT_EQ(Viewer().Index, 3);
    EXPECT_TRUE(show.Paused());
    ASSERT_TRUE(Faded(show, 1));
    EXPECT_TRUE(CentreIs(show.Incoming(), FakeColour(3)));
    EXPECT_FALSE(show.DelayTimer().isActive()) << "paused";
    // Nothing more comes: the skipped pictures' frames were dropped.
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(show.FramesTaken(), 1);

    Key(&show, Qt::Key_Left);
    EXPECT_TRUE(show.Backward());
    // From 3 back to 2; the frame for it is the second since the start, as the two skipped ones
    // were not counted.
    EXPECT_EQ(Viewer().Index, 2);
    ASSERT_TRUE(Faded(show, 2));
    EXPECT_TRUE(CentreIs(show.Incoming(), FakeColour(2)));
}

TEST_F(SlideShowWindow, PauseKeepsThePictureAndPlayShowsTheNextAtOnce) {
    TDirectShowForm& show = Started(4);
    FShow->Pause();
    EXPECT_FALSE(show.DelayTimer().isActive());
    // Gives an unwanted step time to happen. The prepared picture may be ready by now, but while
    // paused it must not be shown.
    ProcessEventsUntil([] { return false; }, 100);
    EXPECT_EQ(show.FramesTaken(), 0);
    EXPECT_EQ(Viewer().Index, 0);
    EXPECT_TRUE(PanelOf(show).TbPause()->isChecked());

    // Play steps on by itself: the index goes from 0 to 1 without a tick of the delay timer.
    FShow->Play();
    EXPECT_EQ(Viewer().Index, 1);
    EXPECT_FALSE(show.Paused());
    EXPECT_TRUE(PanelOf(show).TbPlay()->isChecked());
    ASSERT_TRUE(Faded(show, 1));
    EXPECT_TRUE(CentreIs(show.Display(), FakeColour(1)));
    EXPECT_TRUE(show.DelayTimer().isActive());
}

TEST_F(SlideShowWindow, UnreadableAndEncryptedFilesFadeInTheirMessageAndTheShowGoesOn) {
    TFakeViewer& viewer = Fake(1);
    // The list becomes a good picture, a text file under an unknown extension, and an encrypted
    // copy of the first picture. The show starts on the first, so two steps reach the two bad
    // ones.
    viewer.Items.AddFile(WriteFile(QStringLiteral("notes.xyz"), QByteArray("no picture")));
    {
        // The block closes both files at its end, so the encrypted copy is completely on disk
        // before the show reads it.
        QFile plain(viewer.Items.Items(0).FileName);
        ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
        QFile locked(Path(QStringLiteral("locked.jpg")));
        ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
        ASSERT_TRUE(EncryptStreamV3(plain, locked, QStringLiteral("secret")));
    }
    viewer.Items.AddFile(Path(QStringLiteral("locked.jpg")));
    viewer.SlideShow = true;
    FShow = SlideShowForm();
    auto& show = *dynamic_cast<TDirectShowForm*>(FShow.get());
    viewer.Show = &show;
    FShow->Start();
    for (int frames = 1; frames <= 2; ++frames) {
        FShow->Next();
        // A message counts as a frame and fades in like a picture, so the number of frames rises
        // by one per step here too.
        ASSERT_TRUE(Faded(show, frames)) << frames;
        const QImage& frame = show.Incoming();
        // Five rows above the bottom there is neither picture nor text, just the black background.
        EXPECT_EQ(frame.pixel(frame.width() / 2, frame.height() - 5), qRgb(0, 0, 0)) << frames;
        bool white = false;
        // Looks for one pure white pixel in the top 20 rows and stops at the first; which words
        // are drawn is not checked.
        for (int y = 0; y < 20 && !white; ++y)
            for (int x = 0; x < frame.width() && !white; ++x)
                white = frame.pixel(x, y) == qRgb(255, 255, 255);
        EXPECT_TRUE(white) << "the message at the top " << frames;
        EXPECT_TRUE(show.DelayTimer().isActive()) << "the show goes on " << frames;
    }
}

TEST_F(SlideShowWindow, ClosingWhileTwoThreadsWaitFreesTheCoordinatorWhenTheSecondLeaves) {
    TDirectShowForm& show = Started(4);
    // The same id again starts nothing.
    show.PrepareImage(TDirectShowForm::TPrepareKind::Forward);
    // A weak pointer, so that the test does not keep the manager alive itself. Each lock below
    // lasts for its own statement.
    std::weak_ptr<TDirectXSlideShowCreatorManager> manager = show.Manager();
    EXPECT_EQ(manager.lock()->ThreadCount(), 1);
    // Asks for a picture under another id while the first thread still counts, which makes two.
    show.PrepareImage(TDirectShowForm::TPrepareKind::Now);
    EXPECT_EQ(manager.lock()->ThreadCount(), 2);
    Viewer().Show = nullptr;
    FShow.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The show is already deleted here, so what still holds the manager are the threads; it
    // expires when the last of them has left.
    EXPECT_TRUE(ProcessEventsUntil([&] { return manager.expired(); }));
}

// Runs the real viewer, so that its toolbar, timer and show windows work together as in use.
class ViewerShowModes : public ShowWindows {
protected:
    // Returns after the current file is loaded, so a mode opened next starts from a finished
    // picture and no late load disturbs it.
    TViewer& Showing(const QStringList& files, int current) {
        TViewer& viewer = Real();
        viewer.ShowImages(nullptr, *Items(files, current));
        EXPECT_TRUE(Shows(viewer, files[current]));
        return viewer;
    }
    static QTimer& SlideTimer(TViewer& viewer) { return *viewer.findChild<QTimer*>(ViewerNames::SlideTimer); }
    // Valid while full screen is open. After leaving, FullScreenWindow is null and this would
    // dereference it.
    static TFullScreenView& View(TViewer& viewer) {
        return *dynamic_cast<TFullScreenView*>(viewer.ShowModes().FullScreenWindow());
    }
};

TEST_F(ViewerShowModes, TheFullScreenDelayIsClamped) {
    struct Case {
        const char* Name;
        int Setting;
        int Interval;
    };
    // 4000 ms for 40 is 100 ms a unit, twice the slide show's, so the same number means another
    // delay there. 200 would be 20 s and is cut to 10 s; 0 is raised to 100 ms.
    for (const Case c :
         {Case{"0 is 100 ms", 0, 100}, Case{"default 4 s", 40, 4000}, Case{"200 is 10 s", 200, 10000}}) {
        AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("FullScreen_SlideDelay"),
                                   c.Setting);
        // The viewer is created after the setting is written, once per case, since the interval is
        // checked right after construction.
        QPointer<TViewer> viewer = CreateForm<TViewer>();
        EXPECT_EQ(SlideTimer(*viewer).interval(), c.Interval) << c.Name;
        delete viewer.data();
    }
}

TEST_F(ViewerShowModes, FullScreenOpensPausedPlaysEveryDelayAndLeavesAtTheWindowsSize) {
    const QStringList files = WriteJpegs(3);
    TViewer& viewer = Showing(files, 0);
    // Kept for the last check: full screen composes the picture at the monitor's size, and leaving
    // has to compose it again at the window's.
    const QSize windowed = viewer.Picture().ComposedBitmap.size();
    Button(viewer, ViewerNames::TbFullScreen)->trigger();
    ASSERT_TRUE(viewer.GetIsFullScreenNow());
    TFullScreenView& view = View(viewer);
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_FALSE(SlideTimer(viewer).isActive()) << "opens paused";
    EXPECT_EQ(viewer.ShowModes().TimerIcon(), TViewerShowModes::TimerStoppedIcon);
    EXPECT_EQ(viewer.ShowModes().TimerItem()->text(), QStringLiteral("Start timer"));
    EXPECT_TRUE(PanelOf(view).TbPause()->isChecked());
    const QSize monitor = view.screen()->size();
    // The view already has a picture of full monitor size, without waiting for a new load.
    EXPECT_EQ(view.Image().size(), monitor);

    PanelOf(view).TbPlay()->trigger();
    EXPECT_TRUE(SlideTimer(viewer).isActive());
    EXPECT_EQ(viewer.ShowModes().TimerItem()->text(), QStringLiteral("Stop timer"));
    EXPECT_TRUE(PanelOf(view).TbPlay()->isChecked());
    // One tick by hand: the index goes from 0 to 1, and the real viewer then loads that file and
    // passes the result on to the view.
    viewer.ShowModes().SlideTimerTimer();
    EXPECT_EQ(viewer.GetCurrentIndex(), 1);
    ASSERT_TRUE(Shows(viewer, files[1]));
    EXPECT_TRUE(CentreIs(view.Image(), QColor(60, 100, 0))) << "the view got the new picture";

    // A step from the panel turns the item to "Start timer", the timer goes on.
    PanelOf(view).TbNext()->trigger();
    EXPECT_EQ(viewer.GetCurrentIndex(), 2);
    EXPECT_EQ(viewer.ShowModes().TimerItem()->text(), QStringLiteral("Start timer"));
    EXPECT_TRUE(SlideTimer(viewer).isActive());
    ASSERT_TRUE(Shows(viewer, files[2]));

    // Escape travels from the view to the viewer, which ends the mode: window released, timer
    // stopped, own window visible again.
    Key(&view, Qt::Key_Escape);
    EXPECT_FALSE(viewer.GetIsFullScreenNow());
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.ShowModes().FullScreenWindow(), nullptr);
    EXPECT_FALSE(SlideTimer(viewer).isActive());
    EXPECT_EQ(viewer.Picture().ComposedBitmap.size(), windowed);
}

TEST_F(ViewerShowModes, LeavingTheSlideShowReloadsTheItemItStoppedAt) {
    const QStringList files = WriteJpegs(4);
    TViewer& viewer = Showing(files, 0);
    Button(viewer, ViewerNames::TbSlideShow)->trigger();
    ASSERT_TRUE(viewer.GetIsSlideShowNow());
    auto* show = dynamic_cast<TDirectShowForm*>(viewer.ShowModes().SlideShowWindow());
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(viewer.ShowModes().TimerItem()->text(), QStringLiteral("Stop timer"));
    // The show starts on the shown picture; a step moves the viewer's position.
    EXPECT_EQ(viewer.GetCurrentIndex(), 0);
    // In a slide show the viewer's own Next command works through the show, and the position it
    // reaches is written back to the viewer.
    viewer.NextImageClick();
    EXPECT_EQ(viewer.GetCurrentIndex(), 1);
    // Lets the first step finish its fade, so that the second begins from a settled show.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return show->FramesTaken() == 1 && !show->FadeTimer().isActive(); }));
    viewer.NextImageClick();
    EXPECT_EQ(viewer.GetCurrentIndex(), 2);
    viewer.PauseShow();
    EXPECT_TRUE(show->Paused());
    EXPECT_EQ(viewer.ShowModes().TimerItem()->text(), QStringLiteral("Start timer"));

    // The show stopped at index 2, while the viewer's own picture is the one from before it began.
    // The viewer therefore has to load files[2] on the way out.
    viewer.ExitView();
    EXPECT_FALSE(viewer.GetIsSlideShowNow());
    EXPECT_EQ(viewer.ShowModes().SlideShowWindow(), nullptr);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_TRUE(Shows(viewer, files[2]));
}

TEST_F(ViewerShowModes, ANewListEndsBothModes) {
    const QStringList files = WriteJpegs(3);
    for (const QString& button : {ViewerNames::TbFullScreen, ViewerNames::TbSlideShow}) {
        TViewer& viewer = Showing(files, 0);
        Button(viewer, button)->trigger();
        EXPECT_TRUE(viewer.GetIsFullScreenNow() || viewer.GetIsSlideShowNow()) << button.toStdString();
        // The new list holds files[1] and files[2] with index 0 current, so the file to appear is
        // files[1].
        viewer.ShowImages(nullptr, *Items({files[1], files[2]}, 0));
        EXPECT_FALSE(viewer.GetIsFullScreenNow());
        EXPECT_FALSE(viewer.GetIsSlideShowNow());
        EXPECT_FALSE(SlideTimer(viewer).isActive());
        EXPECT_EQ(viewer.ShowModes().FullScreenWindow(), nullptr);
        EXPECT_EQ(viewer.ShowModes().SlideShowWindow(), nullptr);
        EXPECT_TRUE(Shows(viewer, files[1]));
    }
}

TEST_F(ViewerShowModes, ADoubleClickOpensFullScreenAndClosingTheViewerLeavesItFirst) {
    const QStringList files = WriteJpegs(2);
    TViewer& viewer = Showing(files, 0);
    const QPoint inside(100, 100);
    QMouseEvent click(QEvent::MouseButtonDblClick, inside, viewer.mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewer, &click);
    ASSERT_TRUE(viewer.GetIsFullScreenNow());
    // Both guards turn null when their widget is deleted, which is how the test sees the view and
    // the viewer go.
    QPointer<QWidget> view = &View(viewer);
    QPointer<TViewer> guard = &viewer;
    // The test's reference is dropped before closing; holding it would keep the viewer alive past
    // the close.
    FViewerRef.reset();
    viewer.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "the full-screen view went with leaving";
    EXPECT_TRUE(guard.isNull());
}

namespace {

// An editor that only records the file it was asked to open.
class TOpeningEditor : public IImageEditor {
public:
    void Show() override { Shown = true; }
    void RestoreFromMinimized() override {}
    // Reports success, so the command goes on as if the file were open in an editor.
    bool OpenFileName(const QString& fileName, bool) override {
        Opened = fileName;
        return true;
    }
    void SetCloseOnFailure(bool) override {}
    bool ExecuteActionsFile(const QString&) override { return false; }
    void SaveImageToFile(const QString&, bool) override {}
    bool WaitForActions() override { return false; }
    void StartCrop() override {}
    bool EditFile(const QString&, QImage&) override { return false; }
    bool EditImage(QImage&) override { return false; }
    void Close() override {}
    bool Shown = false;
    QString Opened;
};

// Hands out its own member on each call, so the editor lives as long as the manager and a caller
// must not delete it. The test reads the recorded values from the same object.
class TOpeningEditorManager : public IImageEditorManager {
public:
    IImageEditor* NewEditor() override { return &Editor; }
    TOpeningEditor Editor;
};

} // namespace

TEST_F(ViewerShowModes, TheEditorCommandInFullScreenLetsGoOfTheFullScreenWindowOnly) {
    const auto manager = std::make_shared<TOpeningEditorManager>();
    // The manager is shared by the whole process, so the former one is kept and put back at the
    // end for the tests that follow.
    const auto saved = SetImageEditorManager(manager);
    const QStringList files = WriteJpegs(2);
    TViewer& viewer = Showing(files, 1);
    Button(viewer, ViewerNames::TbFullScreen)->trigger();
    ASSERT_NE(viewer.ShowModes().FullScreenWindow(), nullptr);
    viewer.Commands().Run(TViewerCommand::ImageEditor);
    // The window goes so that it does not cover the editor, while the viewer's full-screen state
    // stays set.
    EXPECT_EQ(viewer.ShowModes().FullScreenWindow(), nullptr);
    EXPECT_TRUE(viewer.GetIsFullScreenNow()) << "full screen is not left";
    EXPECT_TRUE(manager->Editor.Shown);
    // The list was opened at index 1, so the editor must get the current file and not the first.
    EXPECT_EQ(manager->Editor.Opened, files[1]);
    SetImageEditorManager(saved);
}
