#pragma once
// Replaces several patterns in one text in a single pass, so that a replacement is never searched
// again (the import's folder-name tokens: YYYY, MM, DD ...). A plain value class; use one per thread.
//
// Patterns are sought in the order of adding, each from left to right, the search going on right after
// every occurrence. An occurrence that overlaps one found before it is dropped: one starting inside it
// and, our rule, one starting before it and running into it (BC, then AB, over ABC: AB is dropped).
// An occurrence right behind another is kept (YYYY and MM over YYYYMMDD both apply). Patterns with an
// empty find text are ignored.

#include <QList>
#include <QString>

struct TStringReplaceItem {
    QString FindText;
    QString ReplaceText;
};

// Position is 0-based, in the source text.
struct TStringReplaceItemFoundResult {
    QString FindText;
    QString ReplaceText;
    qsizetype Position = 0;
};

class TStringReplacer {
public:
    // Case-insensitive until told otherwise.
    explicit TStringReplacer(const QString& source);

    // Without it, texts are compared upper-cased one UTF-16 unit to one (so "ß" stays "ß" and
    // positions still match the source); with it, exactly.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value) { FCaseSensitive = value; }

    void AddPattern(const QString& findText, const QString& replaceText);
    // The occurrences kept, in the order found.
    QList<TStringReplaceItemFoundResult> FindOccurrences() const;
    // The source with every kept occurrence replaced.
    QString GetResult() const;

private:
    QString FSource;
    bool FCaseSensitive = false;
    QList<TStringReplaceItem> FPatterns;
};
