#pragma once
// Where imported pictures go: the folder pattern with its tokens (YYYY, MM, D, DDD, mmmm, LABEL ...), the
// folder a picture of a day and label is filed in, and the date a picture counts under. The pattern
// rules are pure; GetImportItemDate reads the file's metadata and blocks on it. Any thread.

#include "uDateTime.h"

#include <QString>
#include <QStringList>

namespace Zarvik {
class TPathItem;
}

// "No date" throughout the import: 1 January 100.
constexpr TDateTime ImportNoDate = -657434.0;

// The pattern the settings start with, and the list the pattern editor offers at first.
inline const QString ImportDefaultPattern = QStringLiteral("YYYY\\MMM\\YY.MM.DD = DDD, D mmmm, YYYY (LABEL)");
QStringList ImportDefaultPatterns();

// The pattern with its tokens replaced by the label and the date's parts; the replacements are not
// searched again. Not yet cleaned: levels are separated by "\" or "/".
QString ExpandImportPattern(const QString& pattern, const QString& label, TDateTime date);

// The pattern expanded into a relative folder path: the label cleaned of path characters first, then
// each level (between "\" or "/") trimmed and cleaned; empty, "." and ".." levels dropped; joined by "/".
// Never leaves the folder it is appended to.
QString ImportRelativeFolder(const QString& pattern, const QString& label, TDateTime date);
// The folder below `root` (a real path) for pictures of the day and label.
QString ImportDestinationFolder(const QString& root, const QString& pattern, const QString& label,
                                TDateTime date);

// The date an item is filed and grouped under: a device item's date (time kept); a file's date, for a
// picture the day its metadata gives (a RAW file's "DateTime" record whatever it holds; EXIF only after
// the year 1900); ImportNoDate for other items and devices out of reach. Metadata that cannot be read
// leaves the file's date. Blocks on the file or the device.
TDateTime GetImportItemDate(Zarvik::TPathItem* item);
