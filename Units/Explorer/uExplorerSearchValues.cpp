/*
 * Parses the text form of a search into database search parameters and copies them field by field
 * into the explorer's own value set. Empty text skips the parse, so the result then holds the
 * parameters' defaults, not those of the explorer's set.
 */
#include "uDatabaseSearchParameters.h"
#include "uExplorerListings.h"

TExplorerSearchValues SearchValuesFromText(const QString& text) {
    TDatabaseSearchParameters parameters;
    if (!text.isEmpty())
        parameters.FromString(text);
    TExplorerSearchValues values;
    values.Text = parameters.Text;
    values.Groups = parameters.Groups;
    values.GroupsAnd = parameters.GroupsAnd;
    values.Persons = parameters.Persons;
    values.PersonsAnd = parameters.PersonsAnd;
    values.Colors = parameters.Colors;
    values.RatingFrom = parameters.RatingFrom;
    values.RatingTo = parameters.RatingTo;
    values.DateFrom = parameters.DateFrom;
    values.DateTo = parameters.DateTo;
    values.SortMode = parameters.SortMode;
    values.SortDescending = parameters.SortDescending;
    values.ShowPrivate = parameters.ShowPrivate;
    values.ShowHidden = parameters.ShowHidden;
    return values;
}
