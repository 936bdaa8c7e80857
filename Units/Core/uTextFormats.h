#pragma once
// Short texts for the user about sizes, remaining times and large counts. Pure apart from the
// translation of the units; any thread.

#include "uDateTimeValue.h"

#include <QString>

// Above 100 the nearest integer, above 10 "##.#", else "0.##"; the system's number format.
QString FormatSizeNumber(double value);
// "1024 Bytes", "1.5 Kb", "0.976 Mb", "1.5 Gb", "2 Tb": three significant digits and a translated
// unit (no scope).
QString SizeInText(qint64 size);
// An interval encoded as a date-time of January of year 1, the day of month being days + 1 (what
// TSpeedEstimateCounter::RemainingTime gives), as its two largest parts in words: "1 day, 2 hours",
// "5 seconds". Days are capped at 30 and seconds rounded up to a multiple of 5.
QString TimeIntervalInString(TDateTime interval);
// "12M+" above ten million, "10K+" above ten thousand, else the count itself.
QString FormatCountShort(qint32 count);
