#pragma once
// Dates as the collection files and settings keep them: days since 1899-12-30, fraction = time.

#include <QDateTime>

using TDateTime = double;

// Days from 1899-12-30 to the Unix epoch.
constexpr TDateTime UnixEpochDateTime = 25569.0;
constexpr double MSecsPerDay = 86400000.0;

// The present moment in local time.
TDateTime Now();
// Local date and time as a TDateTime, and back (milliseconds are kept).
TDateTime DateTimeFromQDateTime(const QDateTime& value);
QDateTime QDateTimeFromDateTime(TDateTime value);
// Milliseconds between two moments, rounded to the nearest whole (ties to even).
qint64 MilliSecondsBetween(TDateTime later, TDateTime earlier);
