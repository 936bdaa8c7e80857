#pragma once
// The month calendar of the explorer's date pop-ups, coloured from the style. A double click on a
// day is the calendar's `activated`, the signal Enter gives too; a double click on the title area
// emits nothing. A year typed into the title's year box selects that year. GUI thread only.

#include "uColor.h"

#include <QCalendarWidget>

// The colour of days outside the shown month: per channel (window shr 1) + (text shr 1).
TColor TrailingTextColor(TColor window, TColor windowText);

class TMonthCalendarEx : public QCalendarWidget {
    Q_OBJECT
public:
    static inline const QString NavigationBarName = QStringLiteral("qt_calendar_navigationbar");
    static inline const QString YearEditName = QStringLiteral("qt_calendar_yearedit");

    explicit TMonthCalendarEx(QWidget* parent = nullptr);

    // Takes the style's (or the system's) window, text and highlight colours and fits its size.
    void ApplyColors();
};
