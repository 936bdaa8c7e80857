#pragma once
// Our formatter of the float-format pictures that the program's messages and settings were written
// with, and the general and fixed number formats. Pure functions: safe from any thread.
//
// Picture characters: "0" digit (always written), "#" digit (written when significant), "." the first
// one places the decimal separator, "," anywhere asks for thousands separators, "E+", "E-", "e+", "e-"
// scientific notation (the "0"s right after give the least exponent digits, at most 4), '...' and
// "..." literal text; any other character is copied. Up to three sections split by ";" serve positive,
// negative and zero values; an empty or missing negative section means the first one with "-" before
// it, an empty or missing zero section means the first one. A value that rounds to zero is written
// as zero, without a sign.
//
// Rounding works on the value's 18 significant decimal digits and is to nearest with ties away from
// zero, as the pictures were always rounded; this differs on purpose from the ties-to-even rule of
// the program's own arithmetic.

#include <QLocale>
#include <QString>

// The value in the picture; an empty picture (or empty first section), NaN, infinity and fixed values
// of more than 18 integer digits give the general format with 15 digits.
QString FormatFloat(const QString& picture, double value, const QLocale& locale = QLocale());

// Shortest text with at most `precision` significant digits (1 to 18): fixed notation from 0.0001 up
// to `precision` integer digits, else scientific as "1.5E20" or "1E-5"; no thousands separators.
// NaN and infinities are "NAN", "INF" and "-INF".
QString FormatFloatGeneral(double value, int precision = 15, const QLocale& locale = QLocale());

// Fixed notation rounded to `precision` significant digits and then to exactly `digits` decimals
// (0 to 18); values of more than `precision` integer digits fall back to the general format.
QString FormatFloatFixed(double value, int precision, int digits, const QLocale& locale = QLocale());
