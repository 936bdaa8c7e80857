/*
 * Turns search paths into place items whose captions spell out the search in translated words.
 * CreateFromPath picks the item class by the marker. The TSearchItem constructor then cuts the
 * path into folder and term, and the subclass constructor builds the caption through NameBy, which
 * needs the term already cut. GetSearchDescription parses the term afresh on each call, so the
 * folder and the term are the only state these classes add to the path item.
 */
#include "uExplorerSearchProviders.h"

#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "uColorUtils.h"
#include "uDatabaseSearchParameters.h"
#include "uDateUtils.h"
#include "uDriveUtils.h"
#include "uExplorerPathProvider.h"
#include "uFormatEx.h"
#include "uSearchQuery.h"
#include "uTranslate.h"

#include <array>

using namespace Zarvik;

namespace {

const QString PathScope = QStringLiteral("Path");
const QString ColorsScope = QStringLiteral("Colors");
const QString SearchIcon = QStringLiteral("SEARCH");
const QString VirtualMarker = QStringLiteral("::");
const QString SchemeMarker = QStringLiteral("://");
// This marker and the next two must stay in lower case: Supports and CreateFromPath look for them
// in a lowered copy of the path, where a capital would not match.
const QString DBSearchMarker = QStringLiteral("::db://");
const QString FilesMarker = QStringLiteral("::files://");
const QString ImagesMarker = QStringLiteral("::images://");
const QString BlackAndWhiteValue = QStringLiteral("BW");
const QString Ellipsis = QStringLiteral("...");

// Indexed directly by SortMode, so the order must follow the dsm values. The words are also
// translation keys in the scope "Path".
const std::array<QString, 8> SortNames = {QStringLiteral("ID"),        QStringLiteral("name"),
                                          QStringLiteral("rating"),    QStringLiteral("date"),
                                          QStringLiteral("file size"), QStringLiteral("image size"),
                                          QStringLiteral("comparing"), QStringLiteral("view count")};

// Takes a colour as the search term holds it: "BW", or a hexadecimal number looked up among the
// range colours. Colours and names share one index. Text that is no number, or a number outside
// the table, comes back unchanged.
QString ColorName(const QString& value) {
    // "BW" is not hexadecimal, so it needs its own test before the number is parsed.
    if (value == BlackAndWhiteValue)
        return TranslateText(ColorRangeNames()[13], ColorsScope);
    bool ok = false;
    const uint number = value.toUInt(&ok, 16);
    if (ok) {
        TColorRangeColors colors;
        TColorRanges ranges;
        FillColorRanges(colors, ranges);
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == number)
                return TranslateText(ColorRangeNames()[i], ColorsScope);
    }
    return value;
}

// The word is translated and set between names only: "A" and "B" with "and" give "A and B", while
// a single name stays bare.
QString JoinWith(const QStringList& names, const QString& word) {
    return names.join(u' ' + TSearchItem::L(word) + u' ');
}

} // namespace

TSearchItem::TSearchItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize) {
    SetDisplayName(L(QStringLiteral("Search")));
    // The marker as a real folder's path ends: the last "::" before the first "://".
    const qsizetype scheme = path.indexOf(SchemeMarker);
    // The search runs backwards from just before the "://". The test for scheme > 0 matters
    // because a start of -1 would mean the end of the string to lastIndexOf.
    const qsizetype marker = scheme > 0 ? path.lastIndexOf(VirtualMarker, scheme - 1) : -1;
    if (marker >= 0 && marker < scheme) {
        FSearchPath = path.left(marker);
        FSearchTerm = path.mid(scheme + SchemeMarker.size());
    }
    // Within this constructor the call reaches TSearchItem's own LoadImage, even while a subclass
    // object is being built.
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

QString TSearchItem::L(const QString& text) {
    return TranslateText(text, PathScope);
}

void TSearchItem::NameBy(const QString& nameTemplate) {
    SetDisplayName(FormatStrings(L(nameTemplate), {GetSearchDescription()}) + Ellipsis);
}

// The term of a file search goes through the same parser as that of a collection search. Parts are
// added in a fixed order: text, conditions, included photos, sort.
QString TSearchItem::GetSearchDescription() const {
    TDatabaseSearchParameters parameters;
    parameters.FromString(FSearchTerm);
    // A command takes only some conditions: the caption names the command and those it takes.
    const TSearchTextScope scope = SearchTextScope(parameters.Text);
    QString result;
    if (!parameters.Text.trimmed().isEmpty())
        result = u'"' + parameters.Text + u'"';

    // The bounds are part of the range: "more than" and "less than" name the value beyond them.
    QStringList conditions;
    // A rating the text does not take is replaced by the full range 0 to 5, which adds no
    // condition below.
    const int ratingFrom = scope.Rating ? parameters.RatingFrom : 0;
    const int ratingTo = scope.Rating ? parameters.RatingTo : 5;
    // Ratings 2 to 4 read "between 2 and 4", 3 to 5 read "more than 2", and 0 to 2 read "less than
    // 3".
    if (ratingFrom > 0 && ratingTo <= 4)
        conditions.append(FormatEx(L(QStringLiteral("rating between {0} and {1}")), {ratingFrom, ratingTo}));
    else if (ratingFrom > 0)
        conditions.append(FormatEx(L(QStringLiteral("rating more than {0}")), {ratingFrom - 1}));
    else if (ratingTo < 5)
        conditions.append(FormatEx(L(QStringLiteral("rating less than {0}")), {ratingTo + 1}));

    // A bound counts as set only when it lies strictly inside the limits. With one bound set, the
    // caption names the neighbouring day: up to 10 March reads as less than 11 March.
    const bool fromSet = scope.Dates && parameters.DateFrom > SearchMinDate;
    const bool toSet = scope.Dates && parameters.DateTo < SearchMaxDate;
    if (fromSet && toSet)
        conditions.append(
            FormatEx(L(QStringLiteral("date between {0} and {1}")),
                     {DateToShortDateString(parameters.DateFrom), DateToShortDateString(parameters.DateTo)}));
    else if (toSet)
        conditions.append(FormatEx(L(QStringLiteral("date less than {0}")),
                                   {DateToShortDateString(parameters.DateTo + 1)}));
    else if (fromSet)
        conditions.append(FormatEx(L(QStringLiteral("date more than {0}")),
                                   {DateToShortDateString(parameters.DateFrom - 1)}));

    if (scope.Lists) {
        const QString persons = JoinWith(parameters.Persons, parameters.PersonsAnd ? QStringLiteral("and")
                                                                                   : QStringLiteral("or"));
        // The names are joined without a separator for this test, so a list holding only empty
        // strings counts as no condition. The joined text above would not do, as two empty names
        // still leave the word between them.
        if (!parameters.Persons.join(QString()).isEmpty())
            conditions.append(FormatEx(L(QStringLiteral("{0} on photo")), {persons}));
        const QString groups =
            JoinWith(parameters.Groups, parameters.GroupsAnd ? QStringLiteral("and") : QStringLiteral("or"));
        if (!parameters.Groups.join(QString()).isEmpty())
            conditions.append(FormatEx(L(QStringLiteral("with groups: {0}")), {groups}));
        if (!parameters.Colors.join(QString()).isEmpty()) {
            QStringList names;
            for (const QString& color : parameters.Colors)
                names.append(ColorName(color));
            conditions.append(
                FormatEx(L(QStringLiteral("with colors: {0}")), {JoinWith(names, QStringLiteral("and"))}));
        }
    }

    // A command keeps its quoted text in front of the conditions. For other text the conditions
    // take the place of the quoted text, which shows only when there are none.
    if (!conditions.isEmpty())
        result = scope.Command ? result + QStringLiteral(", ") + conditions.join(QStringLiteral(", "))
                               : conditions.join(QStringLiteral(", "));
    // This must come before the options and the sort are appended, so that a search with nothing
    // but hidden photos shown reads "any photo, including hidden".
    if (result.isEmpty())
        result = L(QStringLiteral("any photo"));

    const bool hidden = scope.Hidden && parameters.ShowHidden;
    const bool privateToo = scope.Private && parameters.ShowPrivate;
    if (hidden || privateToo) {
        QStringList included;
        if (hidden)
            included.append(L(QStringLiteral("hidden")));
        if (privateToo)
            included.append(L(QStringLiteral("private")));
        result += FormatEx(L(QStringLiteral(", including {0}")), {JoinWith(included, QStringLiteral("and"))});
    }

    // Rating, descending, is the default order and goes unmentioned. A mode beyond the table gives
    // an empty name instead of reading past its end.
    if (scope.Sort && (parameters.SortMode != dsmRating || !parameters.SortDescending)) {
        const QString name =
            parameters.SortMode < SortNames.size() ? L(SortNames[parameters.SortMode]) : QString();
        result += FormatEx(L(parameters.SortDescending ? QStringLiteral(", sort by {0}, descending")
                                                       : QStringLiteral(", sort by {0}, ascending")),
                           {name});
    }
    return result;
}

// An item of another kind updates only the base part; the folder and term held here then keep
// their old values.
void TSearchItem::Assign(const TPathItem& other) {
    TPathItem::Assign(other);
    if (const auto* search = dynamic_cast<const TSearchItem*>(&other)) {
        FSearchPath = search->FSearchPath;
        FSearchTerm = search->FSearchTerm;
    }
}

bool TSearchItem::LoadImage(int, int imageSize) {
    SetResourceIcon(*this, SearchIcon, imageSize);
    return true;
}

std::unique_ptr<TPathItem> TSearchItem::InternalCreateNewInstance() const {
    return std::make_unique<TSearchItem>();
}

TDBSearchItem::TDBSearchItem(const QString& path, int options, int imageSize)
    : TSearchItem(path, options, imageSize) {
    NameBy(QStringLiteral("Search in collection for: %s"));
}

std::unique_ptr<TPathItem> TDBSearchItem::InternalGetParent() const {
    return std::make_unique<THomeItem>();
}

std::unique_ptr<TPathItem> TDBSearchItem::InternalCreateNewInstance() const {
    return std::make_unique<TDBSearchItem>();
}

TFileSearchItem::TFileSearchItem(const QString& path, int options, int imageSize)
    : TSearchItem(path, options, imageSize) {
    NameBy(QStringLiteral("Search files for: %s"));
}

std::unique_ptr<TPathItem> TFileSearchItem::InternalGetParent() const {
    const QString& folder = SearchPath();
    if (folder.isEmpty())
        return std::make_unique<THomeItem>();
    // Tested before the plain folder case, because a mount point is a folder path too.
    if (IsDrive(folder, PathVolumeMountPoints()))
        return std::make_unique<TDriveItem>(folder, PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST, 0);
    return std::make_unique<TDirectoryItem>(folder, PATH_LOAD_NO_IMAGE, 0);
}

std::unique_ptr<TPathItem> TFileSearchItem::InternalCreateNewInstance() const {
    return std::make_unique<TFileSearchItem>();
}

TImageSearchItem::TImageSearchItem(const QString& path, int options, int imageSize)
    : TFileSearchItem(path, options, imageSize) {
    // Replaces the caption the TFileSearchItem constructor has just set.
    NameBy(QStringLiteral("Search files (with EXIF) for: %s"));
}

std::unique_ptr<TPathItem> TImageSearchItem::InternalCreateNewInstance() const {
    return std::make_unique<TImageSearchItem>();
}

// The collection marker counts only at the start, while the file markers may stand anywhere
// because a folder comes before them.
bool TSearchProvider::Supports(const QString& path) {
    const QString lowered = AsciiLowered(path);
    return lowered.startsWith(DBSearchMarker) || lowered.contains(ImagesMarker) ||
           lowered.contains(FilesMarker);
}

bool TSearchProvider::SupportsItem(TPathItem* item) {
    // A TDBSearchItem is accepted by its type, whatever its path; other items go by their path.
    // Null gives false.
    return dynamic_cast<TDBSearchItem*>(item) || (item && Supports(item->GetPath()));
}

std::unique_ptr<TPathItem> TSearchProvider::CreateFromPath(const QString& path) {
    // The lowered copy serves only to find the marker. The items get the path as given, so the
    // folder and the term keep their letter case.
    const QString lowered = AsciiLowered(path);
    constexpr int options = PATH_LOAD_NO_IMAGE;
    if (lowered.contains(ImagesMarker))
        return std::make_unique<TImageSearchItem>(path, options, 0);
    if (lowered.contains(FilesMarker))
        return std::make_unique<TFileSearchItem>(path, options, 0);
    if (lowered.startsWith(DBSearchMarker))
        return std::make_unique<TDBSearchItem>(path, options, 0);
    return nullptr;
}
