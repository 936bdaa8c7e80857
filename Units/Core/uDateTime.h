#pragma once
// Dates as the collection files and settings keep them: days since 1899-12-30, fraction = time of day
// (positive even before that day; see uDateTimeValue.h, whose pair every conversion here goes through).

#include "uDateTimeValue.h"

#include <QDateTime>

constexpr double MSecsPerDay = 86400000.0;

// The present moment in local time.
TDateTime Now();
// Local date and time as a TDateTime (0 for an invalid one), and back (milliseconds are kept; invalid for
// a value that is no date of the years 1 to 9999).
TDateTime DateTimeFromQDateTime(const QDateTime& value);
QDateTime QDateTimeFromDateTime(TDateTime value);
// Milliseconds from `earlier` to `later`, each taken to the nearest millisecond; 0 when either is no date.
qint64 MilliSecondsBetween(TDateTime later, TDateTime earlier);

// The day of a value and its time of day, for date and time pickers: the whole-day part as a date,
// the fraction of a day as a time (to the millisecond), and back.
QDate DateOfDateTime(TDateTime value);
TDateTime DateTimeOfDate(const QDate& date);
QTime TimeOfDateTime(TDateTime value);
TDateTime DateTimeOfTime(const QTime& time);
