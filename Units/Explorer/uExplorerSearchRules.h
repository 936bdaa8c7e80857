#pragma once
// The decisions of the explorer's search, free of widgets: where a typed search leads, what the
// extended panel's state means as collection search parameters, and how its colour swatches look.
// Pure; any thread.

#include "uColor.h"
#include "uDateTimeValue.h"
#include "uExplorerTypes.h"
#include "uSearchQuery.h"

#include <QString>

#include <array>

class TDatabaseSearchParameters;

// The search modes, as "Explorer"\"SearchMode" stores them.
constexpr int SearchModeFiles = 0;
constexpr int SearchModeImages = 1;
constexpr int SearchModeCollection = 2;
constexpr int SearchModeDefault = SearchModeCollection;

inline const QString FilesSearchMarker = QStringLiteral("::files://");
inline const QString ImagesSearchMarker = QStringLiteral("::images://");
inline const QString CollectionSearchPrefix = QStringLiteral("::db://");

inline const QString NoMissedItemsText =
    QStringLiteral("No missed items: the file of every picture in the collection is there.");
inline const QString NoDuplicatesText =
    QStringLiteral("No duplicates: no picture is in the collection twice.");
// What an empty list says, untranslated: the collection's missed items and duplicates that there are
// none, a search (`search`) that it found nothing ("not found", the filter bar's words); "" elsewhere.
QString EmptyListText(int placeType, bool search, const QString& notFound);

// What a search from the quick box (or a plain one from the panel) does.
struct TSearchAction {
    // Stay: nothing to do, the place stays as it is.
    enum class TKind { Navigate, Filter, Stay };
    enum class TUsage { None, Files, Images, Collection };
    TKind Kind = TKind::Navigate;
    QString Path;       // Navigate: where to; Filter: the text the filter bar receives
    bool Quiet = false; // an empty search returning to the folder is quiet
    TUsage Usage = TUsage::None;
};

// The folder a search place searches in: the text before its marker; a collection search has none.
// Any other path is its own folder.
QString SearchFolderOf(const QString& path);
// Whether the path is a search place.
bool IsSearchPath(const QString& path);

// mode, the place shown, the query (lower-cased here) and the typed text the filter bar would take.
TSearchAction MakeSearchPath(int mode, const TExplorerPath& current, const QString& query,
                             const QString& filterText);

// The twelve swatches are the colour buckets 1 to 12: their colour value ($00BBGGRR) and English name
// (a hint, translated in the scope "Colors"). swatch is 1..12.
constexpr int SearchSwatchCount = 12;
TColor SwatchColor(int swatch);
QString SwatchHint(int swatch);
inline const QString BlackWhiteColorText = QStringLiteral("BW");
// A disabled swatch's colour: the grey of the same luminance.
TColor SwatchGrey(TColor color);

// The sort entries of the panel: the Tag (the SortBy value) and caption, in menu order.
struct TSearchSort {
    const char* Name;
    const char* Caption;
    int SortBy;
};
extern const std::array<TSearchSort, 7> SearchSorts;
// The caption of a SortBy value; "" for one not in the menu.
QString SearchSortCaption(int sortBy);

// What the extended panel holds, as the search reads it.
struct TExtendedSearchPanel {
    QString Text; // as typed
    QStringList Groups;
    QStringList Persons;
    std::array<bool, SearchSwatchCount> Swatches{}; // selected swatches
    bool BlackWhite = false;
};

// The panel's state on top of the parameters' other settings (ratings, dates, sort, options, modes).
void ApplyExtendedSearchPanel(TDatabaseSearchParameters& parameters, const TExtendedSearchPanel& panel);
// The smallest date value: a date bound that holds it means "any date" and is not written.
constexpr TDateTime SearchNoDate = -657434.0;
// The panel's parameters when it is built: any date, ratings 0 to 5, neither private nor hidden; the
// sort (by rating, descending) and both modes ("or") as the parameters have them.
void InitExtendedSearchParameters(TDatabaseSearchParameters& parameters);
// The conditions the search's text does not take (a command's, SearchTextScope) go back to those of
// a fresh panel, so that the panel shows the search that runs; the scope says which went.
TSearchTextScope DropConditionsNotTaken(TDatabaseSearchParameters& parameters);
// The place an extended search opens: "::db://" and the parameters' text form.
QString ExtendedSearchPath(const TDatabaseSearchParameters& parameters);
// A collection search typed into the quick box with the Search tab's options: its private and hidden
// photos shown when the options say so. Any other path stays as it is.
QString WithSearchOptions(const QString& path, const TDatabaseSearchParameters& options);
