#pragma once
// Update statements grouped by the value they write: items that end with the same new value share one
// statement, and no statement lists more than 50 IDs. Pure: no I/O, safe from any thread.

#include <QList>
#include <QString>

using TArInteger = QList<qint32>;

// One statement: the value it writes and the IDs of the items that get it, in the order added.
struct TOneSQL {
    QString Value;
    TArInteger IDs;
    bool Merged = false; // used while packing
};
using TSQLList = QList<TOneSQL>;

// When two values are the same value.
enum TSQLValueKind : int {
    svkKeyWords = 1, // the same set of words
    svkGroups = 2,   // the same set of group codes
    svkLinks = 3,    // the same set of links, in any order
};

// The most IDs one statement lists, and how many a split moves into each new statement.
constexpr int SQLListMaxIDs = 50;
constexpr int SQLListSplitIDs = 16;

// Whether two values are the same value under the kind; other kinds never are.
bool SameSQLValue(const QString& a, const QString& b, int valueKind);

void FreeSQLList(TSQLList& list);
// Appends an entry with the value and one ID.
void AddQuery(TSQLList& list, const QString& value, qint32 id);
// Entries of equal value (by the kind; other kinds never merge) end in the first of them, keeping its
// value and the IDs in the order added; then an entry of more than 50 IDs gives its last 16, last ID
// first, to a new entry at the end, until it has 50 or fewer.
void PackSQLList(TSQLList& list, int valueKind);
