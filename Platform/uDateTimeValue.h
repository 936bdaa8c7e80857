#pragma once
// Date-time values as the stored data keeps them (collection files, settings, caches): a double of days
// since 1899-12-30. The integer part counts the days; the fraction, taken as positive even when the
// integer part is negative, is the time of day. So 1899-12-29 06:00 is -1.25, and -0.75 (as old data may
// hold it) is 1899-12-30 18:00, the same moment as 0.75. Every conversion between such a value and a date
// and time goes through this pair. Pure; any thread.

#include <QDate>
#include <optional>

using TDateTime = double;

inline constexpr qint64 MSecsInDay = 86400000;

// A day and the milliseconds into it (0 .. MSecsInDay - 1).
struct TDateTimeParts {
    QDate Date;
    int MSecsOfDay = 0;
};

// The value of `msecsOfDay` milliseconds (0 up to a day; fractions of a millisecond count) into the day.
// 0, the zero date, for an invalid day.
TDateTime EncodeDateTimeValue(const QDate& date, double msecsOfDay);
// The day and the time of day to the nearest millisecond (ties to even); a time that rounds up to
// midnight belongs to the next day (the day before, for negative values). Nothing for a value that is not
// finite or lies outside the years 1 to 9999.
std::optional<TDateTimeParts> DecodeDateTimeValue(TDateTime value);
// The moment as milliseconds since 1899-12-30 00:00 on a straight line (so differences across the zero
// date are true ones); nothing as DecodeDateTimeValue.
std::optional<qint64> DateTimeValueMSecs(TDateTime value);
