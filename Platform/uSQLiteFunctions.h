#pragma once
// The SQL functions and the collation that collection statements use beyond SQLite's own, put on
// every connection: like() (so the LIKE operator, ESCAPE included), upper() and lower() with their
// aliases UCase() and LCase(), all over Unicode; the collation UNICODE_NOCASE; Year(), Month() and
// Day() of REAL dates (days since 1899-12-30); and the aggregate First(). NULL in gives NULL out.
// There is no IsNull(): ISNULL is an operator in SQLite, so statements write "x IS NULL".

#include <QStringList>
#include <QStringView>

struct sqlite3;

inline constexpr char CollationUnicodeNoCase[] = "UNICODE_NOCASE";

// Registers them on the connection; returns SQLite's result code (0 is success).
int RegisterCollectionFunctions(sqlite3* db);

// The rules behind them, pure and open to tests.

// `text` LIKE `pattern`: "%" any run of characters, "_" exactly one (a surrogate pair is one),
// letters compared after simple Unicode case folding. With an `escape` other than 0 the character
// after it is literal; an escape at the very end matches nothing.
bool UnicodeLike(QStringView pattern, QStringView text, char32_t escape);

// Year, month and day of a stored date-time value (days since 1899-12-30, decoded as uDateTimeValue.h
// says). False for NaN and outside the years 1 to 9999.
bool DecodeDateOfDays(double days, int& year, int& month, int& day);

// Characters of a term of SQLite's trigram tokenizer; shorter texts it cannot look up.
inline constexpr int TrigramLength = 3;
// The spellings one run may be asked for in; past them a run ends before the letter.
inline constexpr int TrigramSpellingsLimit = 16;

// The stretches of a LIKE pattern (no escape) that an FTS5 trigram index (its letters folded) holds in
// every text the pattern matches with like(), its values quoted as JSON: the runs of at least
// TrigramLength characters between its wildcards, quotes, backslashes and control characters. Each comes with
// its spellings, one of which the index holds: a letter whose fellows under like()'s folding the tokenizer
// folds apart is spelt with one of each. Empty when no run is left, or FTS5 is missing: then the index cannot
// narrow the pattern.
QList<QStringList> TrigramRunsOfLike(QStringView pattern);
