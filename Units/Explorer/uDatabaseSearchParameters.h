#pragma once
// The conditions of a collection search and their text form, the search term of a "::db://" place:
// the typed text, then ";"-separated "Key=Value" conditions. Plain values; one thread at a time.

#include "uDateTimeValue.h"
#include "uSearchQuery.h"

#include <QString>
#include <QStringList>

// The sort orders by number; TDatabaseSearchParameters::SortMode holds one of them.
enum TDatabaseSortMode : quint8 {
    dsmID = 0,
    dsmName = 1,
    dsmRating = 2,
    dsmDate = 3,
    dsmFileSize = 4,
    dsmImageSize = 5,
    dsmComparing = 6,
    dsmViews = 7,
};

class TDatabaseSearchParameters {
public:
    TDatabaseSearchParameters() { Reset(); }

    // Every field back to its default: no lists, dates from 1900-01-01 to 2100-01-01, ratings 0 to 5,
    // sorted by rating descending, no text, neither private nor hidden photos.
    void Reset();
    // The text (each ";" a blank), then the conditions that differ from a neutral search, joined by ";".
    QString ToString() const;
    // Reads that form back over the current values; unknown keys and malformed parts are ignored, an
    // empty text changes nothing.
    void FromString(const QString& text);

    QStringList Groups;  // names the photos must have
    QStringList Persons; // names that must be on the photos
    QStringList Colors;  // 6 hexadecimal digits, or "BW"
    bool GroupsAnd = false;
    bool PersonsAnd = false;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    quint8 RatingFrom = 0;
    quint8 RatingTo = 5;
    quint8 SortMode = dsmRating;
    bool SortDescending = true;
    QString Text;
    bool ShowPrivate = false;
    bool ShowHidden = false;
};

// The key "SortBy" writes for a mode ("ID" … "Views"); "" for a number above 7.
QString SortModeName(int mode);
