#include "uExplorerSearchRules.h"

#include "uColorUtils.h"
#include "uDatabaseSearchParameters.h"

namespace {

// Places whose list a file search filters instead of searching.
bool FiltersInstead(int placeType) {
    switch (placeType) {
    case EXPLORER_ITEM_NETWORK:
    case EXPLORER_ITEM_WORKGROUP:
    case EXPLORER_ITEM_PERSON_LIST:
    case EXPLORER_ITEM_PERSON:
    case EXPLORER_ITEM_GROUP_LIST:
    case EXPLORER_ITEM_GROUP:
    case EXPLORER_ITEM_SHELF:
        return true;
    default:
        return false;
    }
}

// Where a file-search marker starts in the path; -1 without one. Markers match in any letter case.
qsizetype FileMarkerAt(const QString& path) {
    const qsizetype images = path.indexOf(ImagesSearchMarker, 0, Qt::CaseInsensitive);
    if (images >= 0)
        return images;
    return path.indexOf(FilesSearchMarker, 0, Qt::CaseInsensitive);
}

} // namespace

bool IsSearchPath(const QString& path) {
    return FileMarkerAt(path) >= 0 || path.startsWith(CollectionSearchPrefix, Qt::CaseInsensitive);
}

QString SearchFolderOf(const QString& path) {
    const qsizetype marker = FileMarkerAt(path);
    if (marker >= 0)
        return path.left(marker);
    if (path.startsWith(CollectionSearchPrefix, Qt::CaseInsensitive))
        return QString();
    return path;
}

TSearchAction MakeSearchPath(int mode, const TExplorerPath& current, const QString& query,
                             const QString& filterText) {
    TSearchAction action;
    if ((mode == SearchModeFiles || mode == SearchModeImages) && FiltersInstead(current.PType)) {
        action.Kind = TSearchAction::TKind::Filter;
        action.Path = filterText;
        return action;
    }
    const QString folder = SearchFolderOf(current.Path);
    // A file search compares letters in either case; a collection search keeps them as typed, for
    // its commands name folders and persons by their own letters.
    const QString lowered = query.toLower();
    if (query.isEmpty()) {
        // Only a search place has a folder to go back to; the calendar, the groups or a folder itself
        // stay as they are (the name of a virtual place is no folder).
        if (current.PType != EXPLORER_ITEM_SEARCH) {
            action.Kind = TSearchAction::TKind::Stay;
            return action;
        }
        action.Path = folder;
        action.Quiet = true;
        return action;
    }
    // Folders are exact POSIX paths: no drive-letter completion here.
    switch (mode) {
    case SearchModeFiles:
        action.Path = folder + FilesSearchMarker + lowered;
        action.Usage = TSearchAction::TUsage::Files;
        break;
    case SearchModeImages:
        action.Path = folder + ImagesSearchMarker + lowered;
        action.Usage = TSearchAction::TUsage::Images;
        break;
    default:
        action.Path = CollectionSearchPrefix + query;
        action.Usage = TSearchAction::TUsage::Collection;
        break;
    }
    return action;
}

TColor SwatchColor(int swatch) {
    TColorRangeColors colors{};
    TColorRanges ranges{};
    FillColorRanges(colors, ranges);
    return swatch >= 1 && swatch <= SearchSwatchCount ? colors[size_t(swatch)] : TColor(0);
}

QString SwatchHint(int swatch) {
    return swatch >= 1 && swatch <= SearchSwatchCount ? ColorRangeNames()[size_t(swatch)] : QString();
}

TColor SwatchGrey(TColor color) {
    // A style's system colour is resolved first: only RGB values have a grey.
    return ColorToGray(ColorToRGB(color));
}

const std::array<TSearchSort, 7> SearchSorts = {{
    {"MiESSortByID", "Sort by ID", dsmID},
    {"MiESSortByName", "Sort by name", dsmName},
    {"MiESSortByRating", "Sort by rating", dsmRating},
    {"MiESSortByDate", "Sort by date", dsmDate},
    {"MiESSortByFileSize", "Sort by file size", dsmFileSize},
    {"MiESSortByImageSize", "Sort by image size", dsmImageSize},
    {"MiESSortByViewCount", "Sort by view count", dsmViews},
}};

QString SearchSortCaption(int sortBy) {
    for (const TSearchSort& sort : SearchSorts)
        if (sort.SortBy == sortBy)
            return QString::fromUtf8(sort.Caption);
    return QString();
}

void ApplyExtendedSearchPanel(TDatabaseSearchParameters& parameters, const TExtendedSearchPanel& panel) {
    parameters.Text = panel.Text;
    parameters.Groups = panel.Groups;
    parameters.Persons = panel.Persons;
    parameters.Colors.clear();
    for (int swatch = 1; swatch <= SearchSwatchCount; ++swatch)
        if (panel.Swatches[size_t(swatch - 1)])
            parameters.Colors.append(ColorToDBString(SwatchColor(swatch)));
    if (panel.BlackWhite)
        parameters.Colors.append(BlackWhiteColorText);
}

void InitExtendedSearchParameters(TDatabaseSearchParameters& parameters) {
    parameters.DateFrom = SearchNoDate;
    parameters.DateTo = SearchNoDate;
    parameters.RatingFrom = 0;
    parameters.RatingTo = 5;
    parameters.ShowPrivate = false;
    parameters.ShowHidden = false;
}

TSearchTextScope DropConditionsNotTaken(TDatabaseSearchParameters& parameters) {
    const TSearchTextScope scope = SearchTextScope(parameters.Text);
    const TDatabaseSearchParameters fresh;
    if (!scope.Rating) {
        parameters.RatingFrom = 0;
        parameters.RatingTo = 5;
    }
    if (!scope.Dates) {
        parameters.DateFrom = SearchNoDate;
        parameters.DateTo = SearchNoDate;
    }
    if (!scope.Lists) {
        parameters.Groups.clear();
        parameters.Persons.clear();
        parameters.Colors.clear();
    }
    if (!scope.Sort) {
        parameters.SortMode = fresh.SortMode;
        parameters.SortDescending = fresh.SortDescending;
    }
    if (!scope.Private)
        parameters.ShowPrivate = false;
    if (!scope.Hidden)
        parameters.ShowHidden = false;
    return scope;
}

QString ExtendedSearchPath(const TDatabaseSearchParameters& parameters) {
    return CollectionSearchPrefix + parameters.ToString();
}

QString WithSearchOptions(const QString& path, const TDatabaseSearchParameters& options) {
    if (!path.startsWith(CollectionSearchPrefix, Qt::CaseInsensitive))
        return path;
    // Only the options a search of the typed text takes, written after it: a fresh panel's other
    // conditions write nothing.
    TDatabaseSearchParameters conditions;
    InitExtendedSearchParameters(conditions);
    conditions.Text = path.mid(CollectionSearchPrefix.size());
    conditions.ShowPrivate = options.ShowPrivate;
    conditions.ShowHidden = options.ShowHidden;
    DropConditionsNotTaken(conditions);
    conditions.Text.clear();
    const QString written = conditions.ToString();
    return written.isEmpty() ? path : path + written;
}

QString EmptyListText(int placeType, bool search, const QString& notFound) {
    if (placeType == EXPLORER_ITEM_COLLECTION_DELETED)
        return NoMissedItemsText;
    if (placeType == EXPLORER_ITEM_COLLECTION_DUPLICATES)
        return NoDuplicatesText;
    return search ? notFound : QString();
}
