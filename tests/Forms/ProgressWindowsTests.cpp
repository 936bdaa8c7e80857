/*
 * Checks two progress windows: the two-bar action window, mostly through a fixture, and the
 * operation window owned by a wrapper object. An action window comes from GetProgressWindow or the
 * factory, is counted by the shared manager and is given up with Release. Its deletion is only
 * posted, so the tests deliver the deferred deletes themselves before they look at the count or
 * make the next window. The user's close takes another path: it can raise a question, whose answer
 * comes from a recording message box service. The operation window is tested for its layout, its
 * cancel flag and its end together with the wrapper.
 */
#include "FormsTestSupport.h"
#include "ProgressActionUnit.h"
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "Zarvik.Controls.ZvProgress.h"
#include "uOperationProgress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpontaneKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

using Zarvik::TZvProgress;

namespace {

// The window as the owner holds it; it releases itself at the end of the test.
class ProgressActionTest : public testing::Test {
protected:
    // A test that has already released and freed its window leaves FForm null, so only a window
    // still alive is released here.
    void TearDown() override {
        if (FForm)
            FForm->Release();
        FreeReleased();
    }
    // The released window goes at the next turn of the event loop; the tests run none.
    bool FreeReleased() {
        // Deferred deletes normally wait for the event loop. Naming the event type delivers them
        // now, and a null receiver means those of all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return FForm.isNull();
    }
    // Overwrites FForm, so an earlier window has to be released and freed first or the fixture
    // loses track of it. The loops below do that at the end of each pass.
    TProgressActionForm& Make(bool background = false) {
        FForm = GetProgressWindow(background);
        return *FForm;
    }
    // Finds the bar by its object name and dereferences the result unchecked, so the name must
    // exist in the window.
    TZvProgress& Bar(const QString& name) const { return *FForm->findChild<TZvProgress*>(name); }
    // A close as the window manager sends it (close button, Alt+F4); true when the window accepts it.
    bool UserCloses() {
        QCloseEvent close;
        // Marks the event as coming from the window system. It then goes through notify, because
        // sendEvent would clear that mark again.
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(FForm, &close);
        return close.isAccepted();
    }

    // A QPointer turns null when its object is deleted; FreeReleased relies on that to tell
    // whether the window is gone.
    QPointer<TProgressActionForm> FForm;
};

// With two levels the counter shows operation 1 of 4 while the other bar shows 50 of 200. With one
// operation both show 50 of 200 and the operation count is not displayed.
TEST_F(ProgressActionTest, TheBarsShowTheirOperationsOrBothTheCurrentOne) {
    for (const bool one : {false, true}) {
        SCOPED_TRACE(one ? "one operation" : "two levels");
        TProgressActionForm& form = Make();
        form.SetOneOperation(one);
        form.SetOperationCount(4);
        form.SetOperationPosition(1);
        form.SetMaxPosCurrentOperation(200);
        form.SetXPosition(50);
        EXPECT_EQ(Bar(ActionProgressBarName).MaxValue(), 200);
        EXPECT_EQ(Bar(ActionProgressBarName).Position(), 50);
        EXPECT_EQ(Bar(ActionProgressCounterName).MaxValue(), one ? 200 : 4);
        EXPECT_EQ(Bar(ActionProgressCounterName).Position(), one ? 50 : 1);
        form.Release();
        ASSERT_TRUE(FreeReleased());
    }
}

// The maximum is stored and reaches the bar with the next SetXPosition, even when the position
// stays the same: the bar keeps 50 of 100 until the second call with 50, then has 400.
TEST_F(ProgressActionTest, ANewMaximumWaitsForTheNextPosition) {
    TProgressActionForm& form = Make();
    form.SetMaxPosCurrentOperation(100);
    form.SetXPosition(50);
    form.SetMaxPosCurrentOperation(400);
    EXPECT_EQ(Bar(ActionProgressBarName).MaxValue(), 100);
    EXPECT_EQ(Bar(ActionProgressBarName).Position(), 50);
    form.SetXPosition(50);
    EXPECT_EQ(Bar(ActionProgressBarName).MaxValue(), 400);
}

TEST_F(ProgressActionTest, TheUsersCloseIsAskedAboutOnlyWhenAllowedAndClosesOnlyOnceTheOwnerAllows) {
    struct TCase {
        const char* Name;
        bool CanClose;
        bool AllowClose;
        int Answer;
        bool Asked;
        // What Closed() reports afterwards, which the owner can poll. It is separate from whether
        // the window really went away.
        bool Closed;
        // Whether the close event is refused. After "Yes" without the owner's leave, Closed is
        // true and the window still stays; once the owner allows it, even "No" lets the window
        // close and sets Closed.
        bool StaysOpen;
    };
    const TCase cases[] = {
        {"not closable", false, false, ID_YES, false, false, true},
        {"No", true, false, ID_NO, true, false, true},
        {"Yes", true, false, ID_YES, true, true, true},
        {"No once the owner allows", true, true, ID_NO, true, true, false},
        {"Yes once the owner allows", true, true, ID_YES, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto boxes = std::make_shared<TRecordingMessageBoxService>(c.Answer);
        TMessageBoxServiceScope scope(boxes);
        TProgressActionForm& form = Make();
        form.SetCanClosedByUser(c.CanClose);
        form.SetAllowClose(c.AllowClose);
        form.DoFormShow();
        // Read after DoFormShow, when the title bar must offer a close button exactly if the user
        // may close.
        EXPECT_EQ(bool(form.windowFlags() & Qt::WindowCloseButtonHint), c.CanClose);
        EXPECT_EQ(UserCloses(), !c.StaysOpen);
        const auto requests = boxes->Requests();
        // An assertion that stops the test, since the first request is read right below.
        ASSERT_EQ(requests.size(), c.Asked ? 1u : 0u);
        if (c.Asked) {
            EXPECT_EQ(requests[0].Title, QStringLiteral("Question"));
            EXPECT_EQ(requests[0].Content, QStringLiteral("Do you really want to abort the operation?"));
            EXPECT_EQ(requests[0].Icon, TD_ICON_QUESTION);
            EXPECT_EQ(requests[0].Buttons, TD_BUTTON_YES | TD_BUTTON_NO);
        }
        EXPECT_EQ(form.Closed(), c.Closed);
        form.Release();
        ASSERT_TRUE(FreeReleased());
    }
}

TEST_F(ProgressActionTest, ReleaseClosesWithoutAskingAndTheManagerForgetsTheWindow) {
    // The service would answer No, so a question raised by Release would show up in the recorded
    // requests.
    const auto boxes = std::make_shared<TRecordingMessageBoxService>(ID_NO);
    TMessageBoxServiceScope scope(boxes);
    // The manager is shared by the whole program, so the counts are compared with this starting
    // value instead of with zero.
    const int before = ManagerProgresses().Count();
    TProgressActionForm& form = Make();
    EXPECT_TRUE(ManagerProgresses().IsProgress(&form));
    EXPECT_EQ(ManagerProgresses().Count(), before + 1);
    form.SetCanClosedByUser(true);
    form.DoFormShow();
    form.Release();
    EXPECT_TRUE(boxes->Requests().empty());
    // The manager's count is read only after the deletion has been delivered; Release alone merely
    // schedules it.
    ASSERT_TRUE(FreeReleased());
    EXPECT_EQ(ManagerProgresses().Count(), before);
}

TEST_F(ProgressActionTest, TheWindowHasItsDesignAndABackgroundOneSitsBottomRightSeeThrough) {
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "foreground");
        TProgressActionForm& form = Make(background);
        form.SetOperationCount(10);
        form.SetOperationPosition(3);
        form.SetMaxPosCurrentOperation(100);
        form.SetXPosition(42);
        form.DoFormShow();
        EXPECT_EQ(form.size(), ActionProgressClientSize);
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE((form.windowFlags() & Qt::WindowType_Mask) == Qt::Tool) << "a taskbar entry";
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Action is performed"));
        EXPECT_EQ(form.findChild<QLabel*>(ActionProgressTasksName)->text(), QStringLiteral("Tasks:"));
        EXPECT_EQ(form.findChild<QLabel*>(ActionProgressActiveTaskName)->text(),
                  QStringLiteral("Current action:"));
        EXPECT_EQ(Bar(ActionProgressBarName).geometry(), QRect(8, 112, 297, 18));
        EXPECT_EQ(Bar(ActionProgressCounterName).geometry(), QRect(8, 72, 297, 18));
        EXPECT_EQ(Bar(ActionProgressBarName).Text(), QStringLiteral("Processing... (&%%)"));
        EXPECT_EQ(Bar(ActionProgressBarName).CoolColor(), TColor(38400));
        EXPECT_EQ(Bar(ActionProgressBarName).FontColor(), TColor(16711808));
        EXPECT_EQ(Bar(ActionProgressBarName).Color(), TColor(0));
        // The available area leaves out taskbars and the like, and the frame includes the title
        // bar, so the position is judged by what the user sees.
        const QRect area = form.screen()->availableGeometry();
        const QRect frame = form.frameGeometry();
        if (background) {
            // Right and bottom edges are written as position plus size, because QRect::right() and
            // bottom() lie one pixel less: x 0 with width 100 gives 99.
            EXPECT_EQ(frame.x() + frame.width(), area.x() + area.width());
            EXPECT_EQ(frame.y() + frame.height(), area.y() + area.height());
            // 220/255 is about 0.863; the tolerance leaves room for the rounding of the opacity.
            EXPECT_NEAR(form.windowOpacity(), 220 / 255.0, 0.01);
        } else {
            // Halving forgives a pixel of rounding in many cases, such as centres 500 and 501,
            // which both give 250. Only the horizontal centre is compared.
            EXPECT_EQ(frame.center().x() / 2, area.center().x() / 2);
            EXPECT_EQ(form.windowOpacity(), 1.0);
        }
        SaveScreenshot(form, background ? QStringLiteral("ProgressAction-background")
                                        : QStringLiteral("ProgressAction"));
        form.Release();
        ASSERT_TRUE(FreeReleased());
    }
}

TEST_F(ProgressActionTest, UnderTheDarkStyle) {
    TActiveStyleScope style(DarkTestStyle());
    TProgressActionForm& form = Make();
    form.SetOperationCount(4);
    form.SetOperationPosition(1);
    form.SetMaxPosCurrentOperation(10);
    form.SetXPosition(7);
    form.DoFormShow();
    SaveScreenshot(form, QStringLiteral("ProgressAction-LumoriaDark"));
    // The style draws the bars: no classic green frame.
    const QImage bar = Bar(ActionProgressBarName).Buffer();
    // Reading a pixel from a null image is invalid, so the test stops here if the bar has not been
    // drawn.
    ASSERT_FALSE(bar.isNull());
    // Two points of the top edge are sampled, the corner and the middle, so that a frame drawn in
    // the classic green would be caught at either.
    EXPECT_NE(QColor(bar.pixel(0, 0)), QColor(0, 150, 0));
    EXPECT_NE(QColor(bar.pixel(bar.width() / 2, 0)), QColor(0, 150, 0));
}

TEST_F(ProgressActionTest, TheFactoryHandsOutAWindowThatGoesWithTheLastHolder) {
    // The setter returns the factory it replaces, which is put back at the end because the factory
    // is shared with other tests.
    const auto previous = SetActionProgressFactory(CreateProgressWindowInterface);
    const int before = ManagerProgresses().Count();
    std::shared_ptr<IActionProgress> progress = CreateActionProgress(true);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(ManagerProgresses().Count(), before + 1);
    progress->SetCanClosedByUser(false);
    progress->DoFormShow();
    EXPECT_FALSE(progress->Closed());
    // Drops the only holder. FForm is not used in this test, so the posted deletion is delivered
    // by hand before the count is checked.
    progress.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ManagerProgresses().Count(), before);
    SetActionProgressFactory(previous);
}

TEST(OperationProgress, ATwoLineTextGrowsTheWindowByTheLabelsExtraHeight) {
    TTestForm owner;
    TOperationProgress progress(&owner);
    TFormOperationProgress* window = progress.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Please wait..."));
    auto* label = window->findChild<QLabel*>(OperationProgressInfoName);
    auto* bar = window->findChild<QProgressBar*>(OperationProgressBarName);
    auto* cancel = window->findChild<QPushButton*>(OperationProgressCancelName);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(window->size(), OperationProgressClientSize);
    progress.SetText(QStringLiteral("Saving the places"));
    // Both heights are taken after a one-line text has been laid out, as the base for the
    // comparison with two lines.
    const int oneLine = window->height();
    const int oneLineLabel = label->height();
    // The window is stacked from the top with gaps of 5: label, bar, button, lower edge. A taller
    // label therefore pushes everything below it down by the same amount.
    EXPECT_EQ(bar->y(), label->y() + label->height() + 5);
    EXPECT_EQ(cancel->y(), bar->y() + bar->height() + 5);
    EXPECT_EQ(window->height(), cancel->y() + cancel->height() + 5);
    progress.SetText(QStringLiteral("Saving the places\nof 20 pictures"));
    EXPECT_GT(label->height(), oneLineLabel);
    EXPECT_EQ(window->height() - oneLine, label->height() - oneLineLabel);
    // The width stays fixed, so a longer text can only make the label taller.
    EXPECT_EQ(label->width(), 377);
    progress.SetMax(20);
    progress.SetPosition(5);
    EXPECT_EQ(progress.GetPosition(), 5);
    progress.Show();
    SaveScreenshot(*window, QStringLiteral("OperationProgress"));
    EXPECT_FALSE(progress.IsCanceled());
    // Cancelling only sets a flag. The running operation has to ask IsCanceled and end by itself,
    // as the window stays up.
    cancel->click();
    EXPECT_TRUE(progress.IsCanceled());
    EXPECT_TRUE(window->isVisible()) << "the caller decides";
}

TEST(OperationProgress, TheWindowGoesWithItsWrapper) {
    TTestForm owner;
    QPointer<TFormOperationProgress> window;
    {
        TOperationProgress progress(&owner);
        window = progress.Window();
        ASSERT_FALSE(window.isNull());
    }
    // Checked straight after the block, without delivering posted events here: the window must
    // already be gone when the wrapper's destructor is done.
    EXPECT_TRUE(window.isNull());
}

} // namespace
