#pragma once
// Translated month and weekday names, the short-date text of the current locale, and reading a date from
// a text by a mask. Names come from the translation manager (which may load the language on first use);
// safe from any thread.

#include "uDateTime.h"

#include <QString>

// The English month names ("january" … "december") translated in the scope "Month"; "" for a month
// outside 1 to 12.
QString MonthToString(int month);
// The name of the date's month translated in `scope` ("Date" inside a date, "Month" alone).
QString DateMonthToString(TDateTime date, const QString& scope);
// The name of the date's weekday ("monday" … "sunday") translated in the scope "Date".
QString WeekDayToString(TDateTime date);
// The date in the short date format of the default QLocale.
QString DateToShortDateString(TDateTime date);
// The three above give "" for a value that is no date (outside the years 1 to 9999, or not finite).

// A two-digit year in the century of today's date when below 50, else in the century before.
int ExpandTwoDigitYear(int year);

// Reads a date and time from `text` by `mask`, letter case ignored. Tokens: DD day, DDD three characters
// skipped, DDDD a weekday name skipped, MM month, MMM and MMMM a month name (its first three letters),
// YY year of the window (below 50 this century, else the one before), YYYY year, HH, NN, SS, ZZ/ZZZ
// milliseconds, AP/AM/AMP/AMPM the half-day mark; any other mask character skips one character of the
// text while more than one is left. Each number token takes a fixed count of characters (2, YYYY 4,
// ZZ 3), trimmed, 0 when it is no number. Parts the text does not reach keep year, month and day 1 and
// the time 0. Names are those of the default QLocale. Returns 0 when the parts make no valid date and
// time.
TDateTime StrToDateTimeByMask(const QString& mask, const QString& text);
