#include "uMonthCalendar.h"

#include "Zarvik.Controls.StyleServices.h"

#include <QSpinBox>
#include <QWidget>

#include <algorithm>

using namespace Zarvik;

TColor TrailingTextColor(TColor window, TColor windowText) {
    const TColor w = ColorToRGB(window), t = ColorToRGB(windowText);
    const auto mix = [](uint8_t a, uint8_t b) { return TColor((a >> 1) + (b >> 1)); };
    return mix(GetRValue(w), GetRValue(t)) | (mix(GetGValue(w), GetGValue(t)) << 8) |
           (mix(GetBValue(w), GetBValue(t)) << 16);
}

TMonthCalendarEx::TMonthCalendarEx(QWidget* parent) : QCalendarWidget(parent) {
    // The calendar's own year box only turns the page; the year typed is the date's year, as the day
    // picked is its day, whether the box closes with Enter or by a click elsewhere.
    if (auto* year = findChild<QSpinBox*>(YearEditName))
        connect(year, &QAbstractSpinBox::editingFinished, this, [this] {
            const QDate shown(yearShown(), monthShown(), 1);
            const QDate selected = selectedDate();
            if (!shown.isValid() || selected.year() == shown.year())
                return;
            const int day = selected.isValid() ? selected.day() : 1;
            setSelectedDate(QDate(shown.year(), shown.month(), std::min(day, shown.daysInMonth())));
        });
}

void TMonthCalendarEx::ApplyColors() {
    const TStyleServices& services = StyleServices();
    const TColor window = services.GetSystemColor(clWindow);
    const TColor text = services.GetSystemColor(clWindowText);
    const QColor background = ToQColor(window), foreground = ToQColor(text);
    QPalette palette = this->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::AlternateBase, background);
        palette.setColor(group, QPalette::Text, foreground);
        palette.setColor(group, QPalette::WindowText, foreground);
    }
    // Days of the other months are drawn in the disabled text colour.
    const QColor trailing = ToQColor(TrailingTextColor(window, text));
    palette.setColor(QPalette::Disabled, QPalette::Text, trailing);
    setPalette(palette);
    // A style sheet of the program's style would dress the days over the palette; the calendar's own
    // rules come first.
    setStyleSheet(QStringLiteral("TMonthCalendarEx QAbstractItemView { background-color: %1; color: %2; }"
                                 " TMonthCalendarEx QAbstractItemView:disabled { color: %3; }")
                      .arg(background.name(), foreground.name(), trailing.name()));
    if (QWidget* const title = findChild<QWidget*>(NavigationBarName)) {
        const QString titleText = foreground.name();
        title->setStyleSheet(
            QStringLiteral("QWidget#%1 { background-color: %2; } QToolButton { color: %3; }")
                .arg(NavigationBarName, ToQColor(services.GetSystemColor(clHighlight)).name(), titleText));
    }
    adjustSize();
}
