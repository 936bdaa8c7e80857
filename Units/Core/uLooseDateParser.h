#pragma once
// Reads dates and times the way the user types them: numbers between the separators of the locale's
// short formats, in its order of day, month and year, with a time that may carry seconds, a fraction
// of a second and the half-day marks whatever the short time format shows. Pure: safe from any thread.

#include "uDateTime.h"

#include <QLocale>
#include <QString>

struct TLooseDateFormat {
    enum class TOrder { DayMonthYear, MonthDayYear, YearMonthDay };
    TOrder Order = TOrder::MonthDayYear;
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar DecimalSeparator = u'.';
    QString AmText = QStringLiteral("AM");
    QString PmText = QStringLiteral("PM");
};

// The order and separators of the locale's short date and time formats.
TLooseDateFormat LooseDateFormatOf(const QLocale& locale);

// The whole-day part and the fraction of a day, apart.
struct TLooseDateTime {
    TDateTime Date = 0;
    TDateTime Time = 0;
};

// A date, a date followed by a time, or a time alone, with blanks around the parts; nothing else may
// follow. Two numbers make a date of the current year; a year of one or two digits is taken below 50
// as this century's, else as the one before. False, with the value untouched, when the text makes no
// valid date and time of the years 1 to 9999.
bool TryLooseStrToDateTime(const QString& text, TLooseDateTime& value, const TLooseDateFormat& format);
// The same in the formats of the current default locale (the system's unless the program set one).
bool TryLooseStrToDateTime(const QString& text, TLooseDateTime& value);
