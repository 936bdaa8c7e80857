#pragma once
// Every place other than a folder of the file system is listed by the explorer thread through the
// routines of uExplorerListings.cpp (members of TExplorerThread): a path item's children through its
// provider, collection searches, file searches by mask and the photo shelf. What is pure is here.

#include "uDateTime.h"

#include <QString>
#include <QStringList>

#include <memory>

class TSearchQuery;

// A file search's mask, lower-cased: a mask without "*" becomes "*" + mask + "*".
QString FileSearchMask(const QString& mask);

// The values of a collection search's parameters, as the search text form gives them.
struct TExplorerSearchValues {
    QString Text;
    QStringList Groups;
    bool GroupsAnd = false;
    QStringList Persons;
    bool PersonsAnd = false;
    QStringList Colors;
    int RatingFrom = 0;
    int RatingTo = 5;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    int SortMode = 0;
    bool SortDescending = true;
    bool ShowPrivate = false;
    bool ShowHidden = false;
};
// The search parameters read from their text form (empty: the neutral search).
TExplorerSearchValues SearchValuesFromText(const QString& text);
// The collection query of those values, its pictures made `thumbnailSize` square (0: as stored).
std::unique_ptr<TSearchQuery> SearchQueryOfValues(const TExplorerSearchValues& values, int thumbnailSize);
