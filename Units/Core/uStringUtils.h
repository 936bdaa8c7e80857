#pragma once
// Small text routines shared across the program: cutting, splitting, joining, list clean-up and the
// number-aware comparison with its sort. Pure functions: safe from any thread. Positions given to
// StringFrom are 1-based, as callers count them; everything else is 0-based.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Upper-cases the first character only when it is a to z; other letters stay as they are.
QString UpperCaseFirstLetter(const QString& text);
// The first n characters; the whole text when it is shorter, "" for n <= 0.
QString LeftString(const QString& text, qsizetype n);
// From the 1-based position to the end; "" beyond the end, the whole text for positions below 1.
QString StringFrom(const QString& text, qsizetype position);

// Clears the list and fills it with the parts between delimiters, empty ones included; a last part
// without a closing delimiter is added unless it is empty ("a;" gives "a"). An empty text adds
// nothing; an empty delimiter leaves the text whole.
void SplitStringToList(const QString& text, const QString& delimiter, QStringList& list);
QString JoinStrings(const QStringList& list, const QString& separator);
QString JoinList(const QStringList& list, const QString& separator);
// Appends every element of the array to the list.
void StringArrayToList(QStringList& list, const QStringList& array);
// Deletes every item equal to the text; without caseSensitive both sides are lower-cased first.
void RemoveStringsEqualTo(QStringList& list, const QString& text, bool caseSensitive);

// Every character is an ASCII digit; true for "".
bool IsNumberString(const QString& text);
// The first run of ASCII digits; the text itself when it holds none.
QString ExtractNumberPart(const QString& text);
// When a or b holds a digit or is empty: the number of a's number part minus b's (a part that is no
// 32-bit number counts 0); otherwise the locale's case-sensitive comparison. Not a strict weak order
// ("a0" equals "abc" and "abd", yet "abc" < "abd"): never hand it to std::sort, use SortWithNumbers.
int CompareWithNumbers(const QString& a, const QString& b);
// Stable merge sort by CompareWithNumbers. Whatever the comparison answers, it stays within the list
// and leaves a permutation of it; for a consistent set, the sorted order.
void SortWithNumbers(QStringList& list);

// Windows-1252, which old files and headers wrote as "ANSI": its bytes 0x80-0x9F are its own
// characters (the five it leaves undefined stand for the control characters of the same number, as on
// Windows), the rest are Latin-1. Encoding gives "?" for a character it lacks.
QString FromWindows1252(QByteArrayView bytes);
QByteArray ToWindows1252(const QString& text);
