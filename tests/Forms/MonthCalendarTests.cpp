/*
 * Checks the colours and the double-click behaviour of the month calendar. The mix for days of
 * neighbouring months is tested first as plain arithmetic, then in the palette and in the pixels
 * of a grabbed image. Clicks go to the inner widgets of the Qt calendar, which are looked up by
 * object name.
 */
#include "ScreenshotSupport.h"
#include "StyleTestSupport.h"
#include "uMonthCalendar.h"

#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

// The day grid is an internal child of QCalendarWidget and can only be reached by the name Qt
// gives it. The answer is null if there is no such child.
QTableView* DaysOf(TMonthCalendarEx& calendar) {
    return calendar.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
}

TEST(MonthCalendar, TrailingTextColourHalvesEachChannelFirst) {
    struct TCase {
        TColor Window, Text, Expected;
    };
    // Each channel is halved before adding, so both remainders are lost: FF and FF give 7F + 7F =
    // FE. In the last row 01 and 03 give 0 + 1 = 01, and 02 with 02 gives 1 + 1 = 02.
    const TCase cases[] = {
        {0x00FFFFFF, 0x00000000, 0x007F7F7F},
        {0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE}, // (W + T) shr 1 would give FF
        {0x00010203, 0x00030201, 0x00010201},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TrailingTextColor(c.Window, c.Text), c.Expected);
}

TEST(MonthCalendar, ADoubleClickOnADayIsActivatedOnceAndOnTheTitleNothing) {
    TMonthCalendarEx calendar;
    calendar.setSelectedDate(QDate(2026, 12, 16));
    calendar.show();
    QSignalSpy activated(&calendar, &QCalendarWidget::activated);
    QTableView* days = DaysOf(calendar);
    ASSERT_NE(days, nullptr);
    // Row 0 holds the day names and column 0 the week numbers, so this cell is a day in the middle
    // of December.
    const QRect cell = days->visualRect(days->model()->index(3, 3));
    QTest::mouseDClick(days->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(activated.count(), 1);

    QWidget* title = calendar.findChild<QWidget*>(TMonthCalendarEx::NavigationBarName);
    ASSERT_NE(title, nullptr);
    // The count stays at 1 from the click on the day; a second signal would come from the title.
    QTest::mouseDClick(title, Qt::LeftButton, {}, QPoint(title->width() / 2, title->height() / 2));
    EXPECT_EQ(activated.count(), 1);
}

TEST(MonthCalendar, ApplyColorsGivesTheOtherMonthTheMix) {
    TActiveStyleScope style(DistinctTestStyle());
    TMonthCalendarEx calendar;
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(14);
    // Smoothed glyph edges would blend with the background, and the exact colour comparison below
    // would miss them.
    font.setStyleStrategy(QFont::NoAntialias);
    calendar.setFont(font);
    calendar.setSelectedDate(QDate(2026, 12, 16));
    calendar.ApplyColors();
    const TColor window = DistinctSystemColor(clWindow), text = DistinctSystemColor(clWindowText);
    const QColor trailing = ToQColor(TrailingTextColor(window, text));
    // The calendar takes the colour of days outside the month from the disabled text role, which
    // is why the mix has to be there.
    EXPECT_EQ(calendar.palette().color(QPalette::Disabled, QPalette::Text), trailing);
    EXPECT_EQ(calendar.palette().color(QPalette::Active, QPalette::Base), ToQColor(window));
    // December 2026 starts on a Tuesday: the first row shows November's last days (column 0 holds
    // the week numbers).
    QTableView* days = DaysOf(calendar);
    calendar.show();
    const QImage image = days->viewport()->grab().toImage();
    const QRect november = days->visualRect(days->model()->index(1, 1));
    int mixed = 0;
    for (int y = november.top(); y <= november.bottom(); ++y)
        for (int x = november.left(); x <= november.right(); ++x)
            mixed += image.pixelColor(x, y) == trailing;
    // Only the strokes of the digits have this colour, so a handful of exact matches is enough.
    EXPECT_GT(mixed, 5);
    QWidget* title = calendar.findChild<QWidget*>(TMonthCalendarEx::NavigationBarName);
    EXPECT_EQ(title->grab().toImage().pixelColor(2, 2), ToQColor(DistinctSystemColor(clHighlight)));
}

TEST(MonthCalendar, Screenshot) {
    TMonthCalendarEx calendar;
    calendar.setSelectedDate(QDate(2026, 12, 16));
    calendar.ApplyColors();
    SaveScreenshot(calendar, QStringLiteral("MonthCalendar"));
    TActiveStyleScope style(DarkTestStyle());
    // The palette still holds the colours of the first call, so they have to be applied again
    // after the style changes.
    calendar.ApplyColors();
    SaveScreenshot(calendar, QStringLiteral("MonthCalendar-LumoriaDark"));
}

} // namespace
