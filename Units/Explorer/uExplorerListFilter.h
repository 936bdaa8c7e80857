#pragma once
// The explorer list's filter as plain rules: the mask made of the filter text and whether an item's
// caption or description (comment, key words, group names) matches it.

#include <QString>

class TMediaItem;

// The text when the bar is shown, else "*"; wrapped in "*" unless it holds one; lower-cased unless
// Match case is on.
QString ExplorerFilterMask(const QString& text, bool barShown, bool matchCase);

// Comment + " " + KeyWords, then each group's name followed by " ".
QString ExplorerFilterDescription(const TMediaItem& info);

// Whether the mask matches the caption (a name without "." gets one first) or the description; both
// are lower-cased unless Match case is on.
bool ExplorerFilterMatches(const QString& caption, const QString& description, const QString& mask,
                           bool matchCase);

inline const QString ExplorerFilterNotFoundText = QStringLiteral("Sorry, but phrase not found!");
