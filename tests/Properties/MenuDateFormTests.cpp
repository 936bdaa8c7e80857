/*
 * Drives the date and time dialog and checks which values come back for each way of closing it.
 * TDateRun keeps the arguments of ChangeDate as fields: its Run queues a step, ChangeDate blocks
 * in the modal loop, the step finds the visible form, works its controls and closes it, and the
 * test then reads the fields. The menu test creates the form itself and calls its handlers without
 * a modal run. Dates are day numbers with the time of day as the fraction, so 0.5 is noon.
 */
#include "ScreenshotSupport.h"
#include "UnitMenuDateForm.h"
#include "uDBIcons.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace N = MenuDateFormNames;

namespace {

// Visibility is checked because a closed form can stay among the top-level widgets until it is
// deleted.
TFormMenuDateEdit* OpenDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormMenuDateEdit*>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

// Runs ChangeDate with the step played inside its modal run.
struct TDateRun {
    TDateTime Date = 0;
    bool IsDate = false;
    TDateTime Time = 0;
    bool IsTime = false;
    bool Changed = false;
    // The step has to close the form, since ChangeDate returns after its modal run ends.
    void Run(std::function<void(TFormMenuDateEdit&)> step) {
        // Queued before ChangeDate blocks, so the timer fires from inside the dialog's own event
        // loop.
        QTimer::singleShot(0, [step] {
            TFormMenuDateEdit* form = OpenDialog();
            ASSERT_NE(form, nullptr);
            step(*form);
        });
        ChangeDate(Date, IsDate, Changed, Time, IsTime);
        // Deletions asked for with deleteLater wait for an event loop, and a test body runs none.
        // Flushing them here lets the next run in a loop start without the old form.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Gives a whole day number, so a test can add a time to it, as in + 0.75 for 18:00.
TDateTime DateOfDay(int year, int month, int day) {
    return std::floor(DateTimeFromQDateTime(QDateTime(QDate(year, month, day), QTime(0, 0))));
}

TDateTime Today() {
    return DateOfDay(QDate::currentDate().year(), QDate::currentDate().month(), QDate::currentDate().day());
}

// A function that returns a value cannot use ASSERT_NE, so a missing child is recorded as a
// failure under its object name.
template <class T> T* Child(TFormMenuDateEdit& form, const QString& name) {
    T* child = form.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
}

class MenuDateForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Icons().LoadIcons(); }
};

} // namespace

TEST_F(MenuDateForm, OldDatesOpenOnTodayAndConfirmingReturnsIt) {
    // All three dates are flagged as existing, yet each counts as too old to show. The run after
    // the loop takes 1 January 1901, which is kept.
    const struct {
        const char* Name;
        TDateTime Date;
    } cases[] = {{"zero", 0}, {"in 1900", DateOfDay(1900, 6, 1)}, {"before 1900", -800}};
    for (const auto& c : cases) {
        TDateRun run;
        run.Date = c.Date;
        run.IsDate = true;
        run.IsTime = true;
        QDate shown;
        run.Run([&](TFormMenuDateEdit& form) {
            shown = Child<QCalendarWidget>(form, N::McDate)->selectedDate();
            Child<QPushButton>(form, N::BtOK)->click();
        });
        EXPECT_EQ(shown, QDate::currentDate()) << c.Name;
        EXPECT_TRUE(run.Changed) << c.Name;
        EXPECT_DOUBLE_EQ(run.Date, Today()) << c.Name;
        EXPECT_TRUE(run.IsDate) << c.Name;
    }
    TDateRun dated;
    dated.Date = DateOfDay(1901, 1, 1) + 0.75; // the time part of the date is not shown
    dated.IsDate = true;
    dated.Run([](TFormMenuDateEdit& form) { form.BtOKClick(); });
    EXPECT_DOUBLE_EQ(dated.Date, DateOfDay(1901, 1, 1));
}

TEST_F(MenuDateForm, CancelLeavesEveryValueEvenAfterHidingAndShowing) {
    const struct {
        const char* Name;
        std::function<void(TFormMenuDateEdit&)> Close;
    } closings[] = {
        {"Cancel", [](TFormMenuDateEdit& form) { Child<QPushButton>(form, N::BtCancel)->click(); }},
        {"Esc",
         [](TFormMenuDateEdit& form) {
             // Offscreen no window is active, so the window shortcut is fired directly.
             const QList<QShortcut*> shortcuts = form.findChildren<QShortcut*>();
             // With exactly one shortcut on the form, index 0 is surely the Esc one.
             ASSERT_EQ(shortcuts.size(), 1);
             EXPECT_EQ(shortcuts[0]->key(), QKeySequence(Qt::Key_Escape));
             EXPECT_EQ(shortcuts[0]->context(), Qt::WindowShortcut);
             emit shortcuts[0]->activated();
         }},
    };
    for (const auto& c : closings) {
        TDateRun run;
        run.Date = DateOfDay(2020, 5, 17);
        run.IsDate = true;
        run.Time = 0.5;
        run.IsTime = false;
        // Both flags are flipped and both values changed before closing: the date goes off and to
        // 3 February 2001, the time goes on and to 03:04:05. Any argument written in spite of the
        // cancel would differ from its start value.
        run.Run([&](TFormMenuDateEdit& form) {
            form.DateNotExistsClick();
            form.TimeExistsClick();
            Child<QTimeEdit>(form, N::DtpTime)->setTime(QTime(3, 4, 5));
            Child<QCalendarWidget>(form, N::McDate)->setSelectedDate(QDate(2001, 2, 3));
            c.Close(form);
        });
        EXPECT_FALSE(run.Changed) << c.Name;
        EXPECT_DOUBLE_EQ(run.Date, DateOfDay(2020, 5, 17)) << c.Name;
        EXPECT_TRUE(run.IsDate) << c.Name;
        EXPECT_DOUBLE_EQ(run.Time, 0.5) << c.Name;
        EXPECT_FALSE(run.IsTime) << c.Name;
    }
}

TEST_F(MenuDateForm, HiddenCalendarAndPickerSayNoDateAndNoTime) {
    TDateRun run;
    run.Date = DateOfDay(2020, 5, 17);
    run.IsDate = true;
    run.Time = 0.25;
    run.IsTime = true;
    run.Run([](TFormMenuDateEdit& form) {
        // The day is picked while the calendar is still shown; hiding it afterwards clears the
        // flag but not the selection.
        Child<QCalendarWidget>(form, N::McDate)->setSelectedDate(QDate(2021, 7, 9));
        form.DateNotExistsClick();
        form.TimeNotExistsClick();
        EXPECT_FALSE(Child<QWidget>(form, N::Label1)->isHidden());
        EXPECT_FALSE(Child<QWidget>(form, N::Image2)->isHidden());
        form.BtOKClick();
    });
    EXPECT_TRUE(run.Changed);
    EXPECT_FALSE(run.IsDate);
    EXPECT_DOUBLE_EQ(run.Date, DateOfDay(2021, 7, 9)) << "the calendar's date comes back all the same";
    EXPECT_FALSE(run.IsTime);
    // The picker was not touched, so the time comes back as it went in: 0.25, or 06:00.
    EXPECT_DOUBLE_EQ(run.Time, 0.25);
}

TEST_F(MenuDateForm, TheTimeHasNoDatePart) {
    TDateRun run;
    run.Date = DateOfDay(2020, 5, 17);
    run.IsDate = false;
    run.Time = DateOfDay(2019, 1, 1) + 0.5; // a stored time that carries a day
    run.IsTime = true;
    run.Run([](TFormMenuDateEdit& form) {
        EXPECT_TRUE(Child<QWidget>(form, N::McDate)->isHidden());
        Child<QTimeEdit>(form, N::DtpTime)->setTime(QTime(18, 30, 15));
        form.BtOKClick();
    });
    EXPECT_TRUE(run.Changed);
    EXPECT_TRUE(run.IsTime);
    EXPECT_GE(run.Time, 0.0);
    EXPECT_LT(run.Time, 1.0);
    // 18:30:15 is 66615 seconds, about 0.771 of a day. The tolerance of 1e-9 days is under a tenth
    // of a millisecond.
    EXPECT_NEAR(run.Time, (18 * 3600 + 30 * 60 + 15) / 86400.0, 1e-9);
}

TEST_F(MenuDateForm, MenusOfferWhatFitsTheShownControls) {
    std::unique_ptr<TFormMenuDateEdit> form(CreateForm<TFormMenuDateEdit>());
    // Starts with the date on and the time off, so the two menus must offer opposite sets of
    // actions.
    form->SetValues(DateOfDay(2020, 5, 17), true, 0.5, false);
    QList<QAction*> date = form->DateMenu()->actions();
    QList<QAction*> time = form->TimeMenu()->actions();
    ASSERT_EQ(date.size(), 3);
    ASSERT_EQ(time.size(), 3);
    // The menus are not opened here, so the handlers that set which actions are visible are called
    // by hand.
    form->PmDatePopup();
    form->PmTimePopup();
    EXPECT_EQ(date[0]->text(), QStringLiteral("Go to current date"));
    EXPECT_TRUE(date[0]->isVisible() && date[1]->isVisible() && !date[2]->isVisible());
    EXPECT_TRUE(!time[0]->isVisible() && !time[1]->isVisible() && time[2]->isVisible());
    EXPECT_EQ(time[2]->text(), QStringLiteral("Set up time"));
    // A double click on the clock shows the picker again.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->findChild<QWidget*>(N::Label3), &click);
    EXPECT_TRUE(form->TimeShown());
    form->GoToCurrentTimeClick();
    // The two seconds allow for the time that passes between setting the picker and reading the
    // clock.
    EXPECT_LE(std::abs(form->findChild<QTimeEdit*>(N::DtpTime)->time().secsTo(QTime::currentTime())), 2);
    // Taken while the calendar is still shown, to compare after it hides.
    const QSize size = form->size();
    form->DateNotExistsClick();
    form->PmDatePopup();
    EXPECT_TRUE(!date[0]->isVisible() && !date[1]->isVisible() && date[2]->isVisible());
    // Never smaller than its smallest client area, and it keeps its size when the calendar hides.
    EXPECT_GE(form->width(), 162);
    EXPECT_GE(form->height(), 203);
    EXPECT_EQ(form->size(), size);
    SaveScreenshot(*form, QStringLiteral("date-dialog-no-date"));
    form->DateExistsClick();
    SaveScreenshot(*form, QStringLiteral("date-dialog"));
}
