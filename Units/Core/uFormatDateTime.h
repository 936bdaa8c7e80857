#pragma once
// Dates and times written by a picture string, as stored texts and messages spell them ("yyyy.mm.dd").
// Pure: safe from any thread.

#include "uDateTimeValue.h"

#include <QString>

// The value by the picture. Tokens, letter case ignored: d, dd (day), ddd, dddd (weekday name short and
// long), m, mm (month; minutes right after an h token), mmm, mmmm (month name short and long), yy,
// yyyy (year), h, hh (hour), n, nn (minute), s, ss (second), z, zzz (milliseconds), am/pm and a/p
// (half-day mark in the picture's letter case; the hour then counts 1 to 12), ampm (the locale's
// mark). Text in single or double quotes is copied without its quotes; every other character as it
// stands. Names and marks come from the default QLocale. A value that is no date (outside the years 1
// to 9999, or not finite) gives "".
QString FormatDateTime(const QString& picture, TDateTime value);
