/*
 * Checks the base window class over its whole life: creation steps, the list of open windows,
 * placement on the screen, and the shading of other windows during modal runs. Small form classes
 * record the calls they get or answer with options set by the test. Windows are freed by their
 * owning pointers, which matters because the list is shared by the whole process and placement,
 * shading and picture requests go through the windows open at that moment. Modal tests queue their
 * steps before ShowModal, which returns only when the run has ended.
 */
#include "FormsTestSupport.h"
#include "uDBThread.h"
#include "uDBThreadManager.h"
#include "uExceptions.h"
#include "uFormCollection.h"
#include "uFormShade.h"
#include "uManagerObjects.h"
#include "uStartupLoaders.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Records its creation steps in order.
class TStepsForm : public TTestForm {
    Q_OBJECT
public:
    // Each overridden step appends its own name, so the list shows both which steps ran and in
    // what order.
    QStringList Steps;
    bool FailInCreate = false;
    std::function<void()> OnApplyStyle;

    void FixFormSizeForStyle() override { Steps << QStringLiteral("FixFormSizeForStyle"); }
    void ApplyStyle() override {
        Steps << QStringLiteral("ApplyStyle");
        if (OnApplyStyle)
            OnApplyStyle();
    }
    void ApplySettings() override { Steps << QStringLiteral("ApplySettings"); }

protected:
    // Creation calls this after the constructor has finished. Called from the base constructor, it
    // would not reach this override, since the derived part would not exist yet.
    void FormCreate() override {
        Steps << QStringLiteral("FormCreate");
        if (FailInCreate)
            throw Exception(QStringLiteral("creation failed"));
    }
};

class TFailingForm : public TStepsForm {
    Q_OBJECT
public:
    // The flag has to be set in the constructor: CreateForm runs the creation steps before the
    // caller gets hold of the window.
    TFailingForm() { FailInCreate = true; }
};

// Options of a window's modal behaviour.
class TMaskingForm : public TTestForm {
    Q_OBJECT
public:
    // Says whether this window may be shaded while another one runs modally.
    bool Maskable = true;
    // Concerns the window's own modal run: when set, that run shades no other window.
    bool NoMasking = false;
    bool CanUseMaskingForModal() override { return Maskable; }
    bool DisableMasking() override { return NoMasking; }
};

// A style loader that can end only through the GUI thread.
class TStyleLoader : public TDBThread {
public:
    explicit TStyleLoader(std::atomic<bool>& loaded) : TDBThread(nullptr), FLoaded(loaded) {}

protected:
    void Execute() override {
        // The call is carried out by the GUI thread while the loader waits for it, so the flag
        // can't be set until that thread serves its queue.
        SynchronizeEx([this] { FLoaded = true; });
    }

private:
    // Refers to a local variable of the test, which therefore has to wait for the thread's end
    // before it returns.
    std::atomic<bool>& FLoaded;
};

TEST(DBFormTest, MadeOnAWorkerRaisesAndBuildsNoWidget) {
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    const int formsBefore = TFormCollection::Instance().Count();
    QString message;
    // The exception is caught inside the thread, because one that leaves a thread's function ends
    // the whole process.
    std::thread worker([&message] {
        try {
            CreateForm<TTestForm>();
        } catch (const Exception& e) {
            message = e.Message();
        }
    });
    // Joining first makes the message safe to read here and lets the counts below be taken after
    // the attempt is over.
    worker.join();
    EXPECT_EQ(message, QStringLiteral("Can't create form from non-main thread!"));
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
    EXPECT_EQ(TFormCollection::Instance().Count(), formsBefore);
}

TEST(DBFormTest, CreationStepsRunInOrderAfterConstruction) {
    const auto form = MakeForm<TStepsForm>();
    EXPECT_EQ(form->Steps, QStringList({QStringLiteral("FormCreate"), QStringLiteral("FixFormSizeForStyle"),
                                        QStringLiteral("ApplyStyle"), QStringLiteral("ApplySettings")}));
    EXPECT_TRUE(form->isWindow());
    // The ID is a GUID as text: 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(form->WindowID().size(), 38);
    EXPECT_TRUE(form->WindowID().startsWith(u'{'));
}

TEST(DBFormTest, AFailingCreationFreesTheWindow) {
    const int formsBefore = TFormCollection::Instance().Count();
    // The caller never receives a pointer when creation throws, so CreateForm itself has to free
    // the half-made window. The unchanged count shows that it left the list as well.
    EXPECT_THROW(CreateForm<TFailingForm>(), Exception);
    EXPECT_EQ(TFormCollection::Instance().Count(), formsBefore);
}

TEST(DBFormTest, TheWindowIsBuiltOnlyOnceTheStyleHasLoaded) {
    std::atomic<bool> loaded{false};
    TLoad::Instance().SetStyleFactory(
        [&loaded]() -> TThreadPtr<TDBThread> { return CreateSuspendedThread<TStyleLoader>(loaded); });
    // The factory holds a reference to the local flag, so it must be removed however the test
    // ends, even by a failed assertion.
    const auto noFactory = qScopeGuard([] { TLoad::Instance().SetStyleFactory({}); });
    TLoad::Instance().StartStyleThread();
    const TGUID loader = TLoad::Instance().StyleThreadID();
    // A null ID would mean that no loader was started, and then there would be nothing for the
    // creation to wait for.
    ASSERT_FALSE(loader.isNull());
    // The loader ends only once the GUI thread serves its call, which nothing but the creation's
    // wait does here.
    const auto form = MakeForm<TStepsForm>();
    EXPECT_TRUE(loaded.load());
    // The flag is set before the thread has quite ended. Waiting until the manager has dropped it
    // keeps the thread from outliving the flag.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !DBThreadManager().IsThread(loader); }));
}

TEST(DBFormTest, ListsItselfWhileItLives) {
    auto form = MakeForm<TTestForm>();
    // Kept beyond the window's life as a mere address, to ask whether it is still registered.
    const QObject* object = form.get();
    // A new window joins at the end of the list. Its index is therefore also the count that must
    // remain once it is gone: with 3 windows open the index is 2, and 2 are left.
    const int index = TFormCollection::Instance().Count() - 1;
    EXPECT_EQ(TFormCollection::Instance().GetFormByIndex(index), form.get());
    EXPECT_TRUE(GOM().IsObj(object));
    form.reset();
    EXPECT_FALSE(GOM().IsObj(object));
    EXPECT_EQ(TFormCollection::Instance().Count(), index);
}

TEST(DBFormTest, TranslatesInItsOwnScope) {
    const auto form = MakeForm<TTestForm>();
    EXPECT_EQ(form->L(QStringLiteral("Open")), QStringLiteral("Open"));
    // The placeholders are filled by position, 3 for {0} and 7 for {1}.
    EXPECT_EQ(form->LF(QStringLiteral("{0} of {1}"), {3, 7}), QStringLiteral("3 of 7"));
    // Calls to TA are enclosed by this and EndTranslate, which have to be paired. The second
    // argument names another scope and must not turn up in the result.
    form->BeginTranslate();
    EXPECT_EQ(form->TA(QStringLiteral("Close"), QStringLiteral("Other")), QStringLiteral("Close"));
    form->EndTranslate();
}

TEST(DBFormTest, RestoresAMinimisedWindow) {
    const auto form = MakeForm<TTestForm>();
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());
    form->RestoreFromMinimized();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

// Cascade placement ----------------------------------------------------------------------------

class FixFormPositionTest : public testing::Test {
protected:
    // The window is created but not shown, as several tests depend on hidden ones. FForms keeps
    // the windows open until the test ends, and since it stores pointers, the returned reference
    // stays valid when the vector grows.
    TTestForm& Open(const QPoint& at, const QSize& size = QSize(200, 150)) {
        FForms.push_back(MakeForm<TTestForm>());
        TTestForm& form = *FForms.back();
        form.resize(size);
        form.move(at);
        return form;
    }
    static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

    std::vector<TFormPtr<TTestForm>> FForms;
};

TEST_F(FixFormPositionTest, CascadesEachWindowOffTheOnesBefore) {
    const QPoint corner(100, 80);
    Open(corner).show();
    // All three windows ask for (100, 80). The second ends at (120, 100) and the third at (140,
    // 120), so the steps of 20 add up over the windows already shown.
    TTestForm& second = Open(corner);
    second.FixFormPosition();
    // Has to be visible before the third is placed, because hidden windows are left out of the
    // cascade.
    second.show();
    EXPECT_EQ(second.pos(), corner + QPoint(20, 20));
    TTestForm& third = Open(corner);
    third.FixFormPosition();
    EXPECT_EQ(third.pos(), corner + QPoint(40, 40));
    EXPECT_EQ(third.Position(), TDBForm::TPosition::poDesigned);
}

TEST_F(FixFormPositionTest, AWindowThatWouldPassTheMonitorEdgeStaysWhereTheOneBeforeIs) {
    const QSize size(200, 150);
    const QRect screen = Screen();
    // One step more would bring the right side exactly to the edge: on a screen 800 wide that
    // starts at 0, the window stands at 580, and 580 + 20 + 200 is 800. Reaching the edge is thus
    // enough to hold the window back.
    const QPoint nearRight(screen.x() + screen.width() - size.width() - 20, 50);
    Open(nearRight, size).show();
    TTestForm& right = Open(nearRight, size);
    right.FixFormPosition();
    EXPECT_EQ(right.pos(), nearRight);

    // The same case for the height: on a screen 600 high the window stands at 430, and 430 + 20 +
    // 150 gives 600.
    const QPoint nearBottom(50, screen.y() + screen.height() - size.height() - 20);
    Open(nearBottom, size).show();
    TTestForm& bottom = Open(nearBottom, size);
    bottom.FixFormPosition();
    EXPECT_EQ(bottom.pos(), nearBottom);
}

TEST_F(FixFormPositionTest, HiddenWindowsDoNotPushOthers) {
    const QPoint corner(60, 60);
    Open(corner); // never shown
    TTestForm& form = Open(corner);
    form.FixFormPosition();
    EXPECT_EQ(form.pos(), corner);
}

TEST_F(FixFormPositionTest, AMaximisedWindowNeverMoves) {
    const QPoint corner(100, 80);
    // This window would push the next one by a step if that one were not maximised.
    Open(corner).show();
    TTestForm& form = Open(corner);
    form.showMaximized();
    // Read after maximising, since that may move the window by itself; only a change made by
    // FixFormPosition should count.
    const QPoint before = form.pos();
    const TDBForm::TPosition position = form.Position();
    form.FixFormPosition();
    EXPECT_EQ(form.pos(), before);
    EXPECT_EQ(form.Position(), position);
}

TEST_F(FixFormPositionTest, AScreenCentredWindowIsCentredInTheWorkArea) {
    TTestForm& main = Open(QPoint(0, 0));
    TFormCollection::Instance().SetMainForm(&main);
    // The list would otherwise keep a pointer to a window that is freed with the fixture. The
    // guard runs at the end of the test body, before that happens.
    const auto clearMain = qScopeGuard([] { TFormCollection::Instance().SetMainForm(nullptr); });
    // Odd sizes make the rounding visible. In a work area of 800 by 600 at the origin, (800 - 201)
    // / 2 gives 299 and (600 - 151) / 2 gives 224.
    TTestForm& form = Open(QPoint(3, 3), QSize(201, 151));
    form.SetDefaultMonitor(TDBForm::TDefaultMonitor::dmMainForm);
    form.SetPosition(TDBForm::TPosition::poScreenCenter);
    form.FixFormPosition();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form.pos(), QPoint(area.x() + (area.width() - 201) / 2, area.y() + (area.height() - 151) / 2));

    // Without a main form nothing places it but the cascade.
    TFormCollection::Instance().SetMainForm(nullptr);
    // None of the windows in this test has been shown, so the cascade finds nothing to step away
    // from and the position stays as given.
    TTestForm& other = Open(QPoint(3, 3));
    other.SetPosition(TDBForm::TPosition::poScreenCenter);
    other.FixFormPosition();
    EXPECT_EQ(other.pos(), QPoint(3, 3));
}

TEST_F(FixFormPositionTest, AScreenCentredWindowOpenedWithNoWindowActiveIsCentredAllTheSame) {
    TTestForm& main = Open(QPoint(0, 0));
    TFormCollection::Instance().SetMainForm(&main);
    const auto clearMain = qScopeGuard([] { TFormCollection::Instance().SetMainForm(nullptr); });
    // The case depends on this: the default monitor is that of the active window, and there is
    // none to take it from.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    TTestForm& form = Open(QPoint(0, 0), QSize(201, 151));
    ASSERT_EQ(form.DefaultMonitor(), TDBForm::TDefaultMonitor::dmActiveForm);
    form.SetPosition(TDBForm::TPosition::poScreenCenter);
    form.FixFormPosition();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form.pos(), QPoint(area.x() + (area.width() - 201) / 2, area.y() + (area.height() - 151) / 2));

    // One placed by its own code stays where it is.
    TTestForm& designed = Open(QPoint(3, 3));
    designed.FixFormPosition();
    EXPECT_EQ(designed.pos(), QPoint(3, 3));
}

// Shading during modal runs ------------------------------------------------------------------

TEST(ShadeImageTest, BlendsTowardTheColourThenSmoothsInPlace) {
    // Red, green and blue differ everywhere, so a channel mix-up shows.
    QImage client(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            client.setPixel(x, y, qRgb(10 * (x + 1) + 40 * y, 100 + 30 * x, 250 - 20 * x - 50 * y));
    // For the top left pixel (10, 100, 250) the red comes to (255 × 128 + 10 × 127) >> 8 = 33910
    // >> 8 = 132. Green gives 29084 >> 8 = 113 and blue 31750 >> 8 = 124, the first value of the
    // table below.
    const QImage shade = MakeShadeImage(client, QColor(255, 128, 0));
    // The bytes are stored blue first, but pixel() returns an ordinary RGB value, so the table can
    // be written with qRgb.
    ASSERT_EQ(shade.format(), QImage::Format_BGR888);
    // Worked by hand: the border only blended ((colour × 128 + value × 127) >> 8), the two inner
    // pixels smoothed left to right, the second from the first one's new value.
    const QRgb expected[3][4] = {
        {qRgb(132, 113, 124), qRgb(137, 128, 114), qRgb(142, 143, 104), qRgb(147, 158, 94)},
        {qRgb(152, 113, 99), qRgb(149, 128, 98), qRgb(152, 143, 90), qRgb(167, 158, 69)},
        {qRgb(172, 113, 74), qRgb(177, 128, 64), qRgb(182, 143, 54), qRgb(187, 158, 44)},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_EQ(shade.pixel(x, y), expected[y][x]);
        }
}

TEST(ShadeImageTest, TinyPicturesAreOnlyBlended) {
    // A picture of 2 by 1 has no pixel with neighbours on all sides, so there is nothing to
    // smooth.
    QImage client(2, 1, QImage::Format_RGB32);
    client.fill(qRgb(0, 0, 0));
    const QImage shade = MakeShadeImage(client, QColor(255, 255, 255));
    // The two weights add up to 255 while the shift divides by 256, so white over black gives
    // 32640 >> 8 = 127 and not 128.
    EXPECT_EQ(shade.pixel(0, 0), qRgb(127, 127, 127));
    EXPECT_EQ(shade.pixel(1, 0), qRgb(127, 127, 127));
    // An empty picture must give an empty result rather than fail.
    EXPECT_TRUE(MakeShadeImage(QImage(), Qt::white).isNull());
}

class ShowModalTest : public testing::Test {
protected:
    // Opens the window hidden, with both options at their defaults. The fixture owns it until the
    // test ends.
    TMaskingForm& Open() {
        FForms.push_back(MakeForm<TMaskingForm>());
        return *FForms.back();
    }
    // Runs the step inside the modal loop that is about to start.
    static void Inside(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

    std::vector<TFormPtr<TMaskingForm>> FForms;
};

// Shading is counted, not switched. The outer run takes the background to 1; the inner run takes
// it to 2 and the outer window to 1. Ending the inner run lowers both by one, which uncovers the
// outer window but leaves the background shaded until the outer run ends too.
TEST_F(ShowModalTest, NestedModalRunsShadeEachOtherWindowOnce) {
    TMaskingForm& background = Open();
    background.show();
    TMaskingForm& outer = Open();
    TMaskingForm& inner = Open();
    // The starting values are the opposite of what is expected, or impossible, so a step that
    // never ran makes the test fail.
    struct {
        int BackgroundInner = -1, OuterInner = -1, BackgroundAfterInner = -1, OuterAfterInner = -1;
        bool BackgroundShownAfterInner = false, OuterShownAfterInner = true, InnerShaded = true;
    } seen;
    int innerResult = -1;
    Inside([&] {
        // Queued inside the outer loop just before the inner run begins, so it fires in the inner
        // loop, while both runs are active.
        Inside([&] {
            seen.BackgroundInner = background.ShadeCount();
            seen.OuterInner = outer.ShadeCount();
            seen.InnerShaded = inner.IsShadeShown();
            inner.SetModalResult(TDBForm::mrOk);
        });
        // Blocks this step until the inner run is over; the values read after it show the state
        // between the two endings.
        innerResult = inner.ShowModal();
        seen.BackgroundAfterInner = background.ShadeCount();
        seen.OuterAfterInner = outer.ShadeCount();
        seen.BackgroundShownAfterInner = background.IsShadeShown();
        seen.OuterShownAfterInner = outer.IsShadeShown();
        // A number other than the named results, to show that ShowModal passes on whatever was
        // set.
        outer.SetModalResult(7);
    });
    EXPECT_EQ(outer.ShowModal(), 7);
    EXPECT_EQ(innerResult, TDBForm::mrOk);
    EXPECT_EQ(seen.BackgroundInner, 2);
    EXPECT_EQ(seen.OuterInner, 1);
    EXPECT_FALSE(seen.InnerShaded);
    EXPECT_EQ(seen.BackgroundAfterInner, 1);
    EXPECT_TRUE(seen.BackgroundShownAfterInner);
    EXPECT_EQ(seen.OuterAfterInner, 0);
    EXPECT_FALSE(seen.OuterShownAfterInner);
    EXPECT_EQ(background.ShadeCount(), 0);
    // The shade itself has to vanish when the count reaches zero, not just the count.
    EXPECT_FALSE(background.IsShadeShown());
    EXPECT_FALSE(outer.isVisible());
}

TEST_F(ShowModalTest, ShadingSkipsWhatMustNotBeShaded) {
    TMaskingForm& shown = Open();
    shown.show();
    TMaskingForm& fullScreen = Open();
    fullScreen.Maskable = false;
    fullScreen.show();
    TMaskingForm& hidden = Open();
    TMaskingForm& dialog = Open();
    // The two windows that must be left out start as shaded, so the test can't pass without the
    // step having run.
    bool shownShaded = false, fullScreenShaded = true, hiddenShaded = true;
    Inside([&] {
        shownShaded = shown.IsShadeShown();
        // This window is visible like the first one and differs only in refusing to be masked.
        fullScreenShaded = fullScreen.ShadeCount() > 0;
        hiddenShaded = hidden.ShadeCount() > 0;
        dialog.SetModalResult(TDBForm::mrOk);
    });
    dialog.ShowModal();
    EXPECT_TRUE(shownShaded);
    EXPECT_FALSE(fullScreenShaded);
    EXPECT_FALSE(hiddenShaded);
}

TEST_F(ShowModalTest, AWindowWithoutMaskingShadesNothing) {
    TMaskingForm& background = Open();
    background.show();
    TMaskingForm& wait = Open();
    // The option is set on the window that runs modally, while the background would allow shading.
    // The choice of the running window comes first.
    wait.NoMasking = true;
    int countInside = -1;
    bool shownInside = true;
    Inside([&] {
        countInside = background.ShadeCount();
        shownInside = background.IsShadeShown();
        wait.SetModalResult(TDBForm::mrOk);
    });
    EXPECT_EQ(wait.ShowModal(), TDBForm::mrOk);
    EXPECT_EQ(countInside, 0);
    EXPECT_FALSE(shownInside);
}

TEST_F(ShowModalTest, ClosingEndsTheRunWithCancel) {
    TMaskingForm& background = Open();
    background.show();
    TMaskingForm& dialog = Open();
    // Closing sets no result of its own here, so the run has to report a cancel.
    Inside([&] { dialog.close(); });
    EXPECT_EQ(dialog.ShowModal(), TDBForm::mrCancel);
    EXPECT_EQ(background.ShadeCount(), 0);
}

TEST_F(ShowModalTest, AWindowDestroyedDuringItsRunEndsItAndUnshades) {
    TMaskingForm& background = Open();
    background.show();
    auto dialog = MakeForm<TMaskingForm>();
    // Frees the window while its own ShowModal is still on the stack. From then on that call can't
    // rely on the window's members, yet it still has to return a result and lift the shade.
    Inside([&] { dialog.reset(); });
    // Taken beforehand because the owning pointer is empty after the step. It serves for the one
    // call and must not be used afterwards.
    TMaskingForm* running = dialog.get();
    EXPECT_EQ(running->ShowModal(), TDBForm::mrCancel);
    EXPECT_EQ(background.ShadeCount(), 0);
    EXPECT_FALSE(background.IsShadeShown());
}

// The collection of open windows --------------------------------------------------------------

class TPictureForm : public TTestForm, public IImageSource {
    Q_OBJECT
public:
    bool Answer = false;
    int Asked = 0;
    // Counts the request whether or not it answers. When it does, it makes the picture in the size
    // passed in and only then sets the width to 1: a caller passing 4 by 3 gets a picture 4 wide
    // and a width of 1, which shows that the changed value comes back.
    bool GetImage(const QString&, QImage& bitmap, int& width, int& height) override {
        ++Asked;
        if (Answer) {
            bitmap = QImage(width, height, QImage::Format_BGR888);
            width = 1;
        }
        return Answer;
    }
};

TEST(FormCollectionTest, AsksTheGivenWindowFirstThenTheOthersInOrder) {
    auto given = MakeForm<TPictureForm>();
    // Has no picture interface and stands between the sources, so the pass must skip it without
    // stopping.
    const auto plain = MakeForm<TTestForm>();
    const auto silent = MakeForm<TPictureForm>();
    const auto answering = MakeForm<TPictureForm>();
    const auto after = MakeForm<TPictureForm>();
    answering->Answer = true;
    after->Answer = true;
    QImage bitmap;
    int width = 4, height = 3;
    EXPECT_TRUE(
        TFormCollection::Instance().GetImage(given.get(), QStringLiteral("a.jpg"), bitmap, width, height));
    EXPECT_EQ(given->Asked, 2); // first, and again in the pass
    EXPECT_EQ(silent->Asked, 1);
    EXPECT_EQ(answering->Asked, 1);
    // The pass ends at the first window that answers, so this one is not reached although it could
    // have answered.
    EXPECT_EQ(after->Asked, 0);
    EXPECT_EQ(bitmap.size(), QSize(4, 3));
    EXPECT_EQ(width, 1);

    // A window gone is not asked first.
    TDBForm* gone = given.get();
    given.reset();
    EXPECT_TRUE(TFormCollection::Instance().GetImage(gone, QStringLiteral("a.jpg"), bitmap, width, height));
}

TEST(FormCollectionTest, FindsTheLastWindowOfAClassWithTheBounds) {
    const auto first = MakeForm<TPictureForm>();
    const auto plain = MakeForm<TTestForm>();
    const auto last = MakeForm<TPictureForm>();
    // The casts give the list one common element type, which the loop over a braced list needs.
    for (TDBForm* form : {static_cast<TDBForm*>(first.get()), static_cast<TDBForm*>(plain.get()),
                          static_cast<TDBForm*>(last.get())})
        form->setGeometry(QRect(10, 20, 200, 150));
    // The search compares the bounds with the frame included, so they are taken from a window
    // instead of from the rectangle set above.
    const QRect bounds = first->frameGeometry();
    // All three windows share these bounds. The class rules out the middle one, and of the two
    // that remain the later one wins.
    EXPECT_EQ(TFormCollection::Instance().GetFormByBounds(TPictureForm::staticMetaObject, bounds),
              last.get());
    // One pixel more in width is enough to find nothing, so the bounds must match exactly.
    EXPECT_EQ(TFormCollection::Instance().GetFormByBounds(TPictureForm::staticMetaObject,
                                                          bounds.adjusted(0, 0, 1, 0)),
              nullptr);
    EXPECT_EQ(TFormCollection::Instance().GetFormByBounds(TMaskingForm::staticMetaObject, bounds), nullptr);
}

TEST(FormCollectionTest, AppliesSettingsToEveryWindowInOrder) {
    const auto first = MakeForm<TStepsForm>();
    const auto second = MakeForm<TStepsForm>();
    // Creation has already applied the settings once. Cleared lists make the single entry below
    // come from the collection's call alone.
    first->Steps.clear();
    second->Steps.clear();
    TFormCollection::Instance().ApplySettings();
    EXPECT_EQ(first->Steps, QStringList(QStringLiteral("ApplySettings")));
    EXPECT_EQ(second->Steps, QStringList(QStringLiteral("ApplySettings")));
}

} // namespace

#include "DBFormTests.moc"
