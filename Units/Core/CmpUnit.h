#pragma once
// Keyword texts as word lists, and the most frequent date, time and flag of an array: what the
// windows show for several images at once. Pure functions, no state: safe from any thread.
//
// A word is a maximal run of characters other than space, comma and full stop; tabs and line breaks
// stay inside words. Words compare exactly (case matters, nothing trimmed); repeats are kept.

#include "uDateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

using TArDateTime = QList<TDateTime>;
using TArTime = QList<TDateTime>;
using TArBoolean = QList<bool>;

// One distinct value and how often it came again, in order of first appearance.
struct TDateStat {
    TDateTime Value = 0.0;
    qint32 Count = 0;
};
using TArDateStat = QList<TDateStat>;
struct TBoolStat {
    bool Value = false;
    qint32 Count = 0;
};
using TArBoolStat = QList<TBoolStat>;

// False for the three delimiters only.
bool IsWordChar(QChar ch);
// Clears the list and fills it with the words of the text, in order.
void SplitWords(const QString& text, QStringList& list);
// An entry equals the word exactly.
bool IsWordInList(const QStringList& list, const QString& word);
// The entries of a that b holds, in a's order, repeats of a included; `result` is replaced.
void IntersectWords(const QStringList& a, const QStringList& b, QStringList& result);
// The entries joined by one space, runs of spaces then cut to one.
void JoinWords(const QStringList& list, QString& text);
void RemoveSpaces(QString& s);
void RemoveSpacesInList(QStringList& list);
// Each run of spaces becomes one space.
void RemoveDoubleSpaces(QString& s);
// Keywords as typed into a box of several lines: each line break or tab parts two words like a space,
// and none is kept; a text without them comes back as it is.
QString KeyWordsOnOneLine(const QString& typed);
// The words present in every text, joined by single spaces, in the first text's order. An empty list
// leaves `result` as it was; an empty text anywhere makes it empty.
void GetCommonWords(const QStringList& texts, QString& result);
// Keeps in `list` only the entries that `words` does not hold, in their order.
void DeleteWordsFromList(const QStringList& words, QStringList& list);
// Appends each word of `words` that `list` does not hold yet, so a repeated word comes once. The
// entries carry no blank: JoinWords puts the separators, and a stored keyword never starts with one.
void AddWordsToList(const QStringList& words, QStringList& list);
// Some word of one text is missing in the other; counts and order do not matter.
bool WordsDiffer(const QString& a, const QString& b);
// One image's keywords moved from the old common words to the new ones: its own words without the
// old common ones, in order, then each new word not among those kept, joined by single spaces.
void ReplaceWords(const QString& oldCommon, const QString& newWords, QString& item);

// Appends to `keyWords` each word of `words` it lacks, one space before each (none before the first
// word of an empty text); a trailing space of `keyWords` goes first. A word already held or just
// added is not added again. True when something was appended.
bool AddWords(const QString& words, QString& keyWords);
// `keyWords` without every word that `words` holds, joined by single spaces.
void DeleteWords(QString& keyWords, const QString& words);

// The value met most often; on a tie the one met first; 0 (false) for an empty array. Dates and
// times compare as numbers.
TDateTime MaxStatDate(const TArDateTime& dates);
TDateTime MaxStatTime(const TArTime& times);
bool MaxStatBool(const TArBoolean& flags);
