/*
 * Builds the year, month and day items of the calendar and counts their photos with one grouped
 * query for each item that is opened. The path links the levels: CreateFromPath picks an item's
 * class from the number of path parts, and the item reads its year, month and day back from those
 * parts. InternalFillChildList goes from the opened item up to the owner of its year, turns that
 * owner into a filter, runs CountByDatePart and adds one child per row. Children get their count
 * there; an item made from a bare path starts without one.
 */
#include "uExplorerDateStackProviders.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "uDBDataSets.h"
#include "uDBQueryParams.h"
#include "uDateUtils.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uGroups.h"
#include "uMediaRepository.h"
#include "uSQLiteQuery.h"
#include "uTranslate.h"

#include <QRegularExpression>

using namespace Zarvik;

namespace {

const QString CalendarScope = QStringLiteral("CalendarProvider");
const QString ItemCountColumn = QStringLiteral("ItemCount");

// Counted photos: live records (the collection's one rule), dated after the date value 1900, with a date.
QString BaseCondition() {
    // The outer brackets keep this a single operand when a group's or person's condition and the
    // date bounds are appended with AND.
    return u'(' + LiveRecordCondition() + QStringLiteral(" AND DateToAdd > 1900 and IsDate <> 0)");
}
const QString ImageSource = QStringLiteral("$DB$");
// Stands in the same inner select as ImageSource, so a column that the conditions or the date
// bounds name must be in this column list too. ObjectName is there for PersonCondition.
const QString PersonSource =
    QStringLiteral("(SELECT ImageID, DateToAdd, Attr, IsDate, ObjectName FROM ($DB$ IM INNER JOIN "
                   "ObjectMapping PM on PM.ImageID = IM.ID) INNER JOIN Objects P on P.ObjectID = "
                   "PM.ObjectID)");
// Names are bound: a group's or person's name is data.
const QString GroupCondition = QStringLiteral(" AND Groups LIKE :GroupPattern") + LikeEscapeClause;
// No wildcard is added to the bound name, so the pattern has to match the whole trimmed name.
const QString PersonCondition =
    QStringLiteral(" AND (trim(ObjectName) like :PersonName") + LikeEscapeClause + QStringLiteral(")");

// With a delimiter left at the end, the last part would be empty and read as 0, and child paths
// built on the result would hold a double backslash.
QString WithoutTrailingDelimiter(const QString& path) {
    QString result = path;
    while (result.endsWith(u'\\') || result.endsWith(u'/'))
        result.chop(1);
    return result;
}

// Gives -1 when the path holds neither delimiter; callers test for that before they cut.
qsizetype LastDelimiter(const QString& path) {
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}

// The parts after a prefix, split at "\" without the empty ones.
QStringList PartsAfter(const QString& path, qsizetype start) {
    // "Date\2024\5" with start 4 leaves "\2024\5" and gives "2024" and "5"; the empty part before
    // the first backslash is dropped.
    return path.mid(start).split(u'\\', Qt::SkipEmptyParts);
}

// The items get the path without an image. Depth 0 and depths above 3 give nullptr, so callers
// must expect no item.
std::unique_ptr<TPathItem> CalendarItemOfDepth(const QString& path, int depth) {
    switch (depth) {
    case 1:
        return std::make_unique<TDateStackYearItem>(path, PATH_LOAD_NO_IMAGE, 0);
    case 2:
        return std::make_unique<TDateStackMonthItem>(path, PATH_LOAD_NO_IMAGE, 0);
    case 3:
        return std::make_unique<TDateStackDayItem>(path, PATH_LOAD_NO_IMAGE, 0);
    default:
        return nullptr;
    }
}

// Below "Groups\" or "Persons\": the numbers after the name's backslash.
std::unique_ptr<TPathItem> CalendarItemBelow(const QString& path, const QString& prefix) {
    if (!StartsWithAsciiCI(path, prefix))
        return nullptr;
    // The search starts behind the prefix, so it finds the backslash that ends the name.
    // "Groups\Family\2024\5" has the two parts "2024" and "5" behind it and gives a month;
    // "Groups\Family" has no such backslash and gives nothing.
    const qsizetype slash = path.indexOf(u'\\', prefix.size());
    if (slash < 0)
        return nullptr;
    return CalendarItemOfDepth(path, int(PartsAfter(path, slash + 1).size()));
}

// What restricts the counted photos: the rows' source and the condition with its bound name.
struct TCalendarFilter {
    QString Source = ImageSource;
    QString Condition = BaseCondition();
    QString ParamName;
    QString ParamValue;
};

// The class of the owner decides, not its path. The calendar's root, and null as well, match
// neither cast and leave the filter on the whole collection.
TCalendarFilter FilterOf(TPathItem* owner) {
    TCalendarFilter filter;
    if (const auto* group = dynamic_cast<TGroupItem*>(owner)) {
        filter.Condition += GroupCondition;
        filter.ParamName = QStringLiteral("GroupPattern");
        filter.ParamValue = TGroup::NameSearchPattern(EscapeLikePattern(group->GroupName()));
    } else if (const auto* person = dynamic_cast<TPersonItem*>(owner)) {
        filter.Source = PersonSource;
        filter.Condition += PersonCondition;
        filter.ParamName = QStringLiteral("PersonName");
        filter.ParamValue = EscapeLikePattern(person->PersonName());
    }
    return filter;
}

struct TCalendarRow {
    int Value;
    int Count;
};

// One grouped count: "SELECT <unit>(DateToAdd) as <alias>, Count(1) as ItemCount FROM (select DateToAdd
// from <source> where <condition><bounds>) Group BY <unit>(DateToAdd) Order by <unit>(DateToAdd) desc".
std::vector<TCalendarRow> CountByDatePart(IDBContext& context, const QString& unit, const QString& alias,
                                          const TCalendarFilter& filter, int year, int month) {
    // A negative year or month means no bound. The same tests decide below which parameters are
    // set, so that the SQL text and its parameters stay in step.
    QString bounds;
    if (year >= 0)
        bounds += QStringLiteral(" and Year(DateToAdd) = :Year");
    if (month >= 0)
        bounds += QStringLiteral(" and Month(DateToAdd) = :Month");
    const QString part = unit + QStringLiteral("(DateToAdd)");
    // Unit, alias, source and condition go into the text as they are, so they must come from
    // constants in the code; names and numbers from paths are bound as parameters instead.
    const QString sql = QStringLiteral("SELECT ") + part + QStringLiteral(" as ") + alias +
                        QStringLiteral(", Count(1) as ItemCount FROM (select DateToAdd from ") +
                        filter.Source + QStringLiteral(" where ") + filter.Condition + bounds +
                        QStringLiteral(" ) Group BY ") + part + QStringLiteral(" Order by ") + part +
                        QStringLiteral(" desc");
    TCollectionQuery query = context.NewQuery(cmRead);
    SetSQL(*query, sql);
    if (!filter.ParamName.isEmpty())
        query->SetParamByName(filter.ParamName, filter.ParamValue);
    if (year >= 0)
        query->SetParamByName(QStringLiteral("Year"), year);
    if (month >= 0)
        query->SetParamByName(QStringLiteral("Month"), month);
    SetForwardOnly(*query);
    OpenDataSet(*query);
    std::vector<TCalendarRow> rows;
    // The date part is read by position, so the alias may differ between callers; the count is
    // read by its column name.
    for (; !query->Eof(); query->Next())
        rows.push_back({query->Fields(0).AsInteger(), query->FieldByName(ItemCountColumn).AsInteger()});
    return rows;
}

// The number is written without padding, as PathNumber reads it back: parent "Date\2024" and value
// 5 give "Date\2024\5". The order of the rows becomes the order of the children.
template <class TChild>
void AddCounted(TPathItemCollection& list, const QString& parentPath, const std::vector<TCalendarRow>& rows,
                int options, int imageSize) {
    for (const TCalendarRow& row : rows) {
        auto child =
            std::make_unique<TChild>(parentPath + u'\\' + QString::number(row.Value), options, imageSize);
        child->SetItemCount(row.Count);
        list.Add(std::move(child));
    }
}

} // namespace

TDateStackItem::TDateStackItem(const QString& path, int options, int imageSize)
    : TCollectionPlaceRootItem(path, options, imageSize) {
    InitNamed(TranslateText(QStringLiteral("Calendar"), CalendarScope), options, imageSize);
}

std::unique_ptr<TPathItem> TDateStackItem::InternalCreateNewInstance() const {
    return std::make_unique<TDateStackItem>();
}

// A count of 12 shows as "2024 (12)"; a count of 0 shows the bare name, since it also stands for
// "not counted".
QString TCalendarItem::GetDisplayName() const {
    const QString name = BaseName();
    return FItemCount > 0 ? name + QStringLiteral(" (") + QString::number(FItemCount) + u')' : name;
}

// Without this step a copy would lose its number of photos. An item of another kind as the source
// leaves the count as it was.
void TCalendarItem::Assign(const TPathItem& other) {
    TPathItem::Assign(other);
    if (const auto* calendar = dynamic_cast<const TCalendarItem*>(&other))
        FItemCount = calendar->FItemCount;
}

// Drops fromEnd parts and reads the one that is then last. For "Date\2024\5\17" and 2 it cuts to
// "Date\2024" and returns 2024. A path with too few parts gives 0, as does a part that is no
// number.
int TCalendarItem::PathNumber(int fromEnd) const {
    QString path = WithoutTrailingDelimiter(GetPath());
    for (int i = 0; i < fromEnd; ++i) {
        const qsizetype cut = LastDelimiter(path);
        if (cut < 0)
            return 0;
        path.truncate(cut);
    }
    const qsizetype cut = LastDelimiter(path);
    if (cut < 0)
        return 0;
    bool ok = false;
    const int value = path.mid(cut + 1).toInt(&ok);
    return ok ? value : 0;
}

QString TCalendarItem::ParentPath() const {
    const QString path = WithoutTrailingDelimiter(GetPath());
    const qsizetype cut = LastDelimiter(path);
    return cut < 0 ? QString() : path.left(cut);
}

// Called from the constructors of the derived classes with their icon name, because a virtual call
// from the base constructor would not reach them.
void TCalendarItem::Finish(const QString& icon, int options, int imageSize) {
    if (!(options & PATH_LOAD_NO_IMAGE))
        SetResourceIcon(*this, icon, imageSize);
}

TDateStackYearItem::TDateStackYearItem(const QString& path, int options, int imageSize)
    : TCalendarItem(path, options, imageSize) {
    Finish(QStringLiteral("YEARICON"), options, imageSize);
}

int TDateStackYearItem::GetDateKey() const {
    return GetYear() * 10000;
}

// Loads the icon whatever the options say, so an item made with PATH_LOAD_NO_IMAGE can get its
// picture later.
bool TDateStackYearItem::LoadImage(int, int imageSize) {
    SetResourceIcon(*this, QStringLiteral("YEARICON"), imageSize);
    return true;
}

QString TDateStackYearItem::BaseName() const {
    return QString::number(GetYear());
}

// Goes through the provider manager because the parent may be of several classes, and FilterOf
// depends on getting the right one: "Groups\Family\2024" asks for "Groups\Family", which
// CreateFromPath here does not make.
std::unique_ptr<TPathItem> TDateStackYearItem::InternalGetParent() const {
    return PathProviderManager().CreatePathItem(ParentPath());
}

std::unique_ptr<TPathItem> TDateStackYearItem::InternalCreateNewInstance() const {
    return std::make_unique<TDateStackYearItem>();
}

TDateStackMonthItem::TDateStackMonthItem(const QString& path, int options, int imageSize)
    : TCalendarItem(path, options, imageSize) {
    Finish(QStringLiteral("MONTHICON"), options, imageSize);
}

// Fits only for comparing months of one year: May 2024 gives 2024 + 5 + 10100 = 12129 and June
// 12130, but May 2025 gives 12130 too.
int TDateStackMonthItem::GetDateKey() const {
    return GetYear() + GetMonth() + 10100;
}

bool TDateStackMonthItem::LoadImage(int, int imageSize) {
    SetResourceIcon(*this, QStringLiteral("MONTHICON"), imageSize);
    return true;
}

QString TDateStackMonthItem::BaseName() const {
    QString name = MonthToString(GetMonth());
    // The test keeps the access to the first letter off an empty name.
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

// The parent of a month is a year in each of the three stacks, so it is made directly. It carries
// no count, and its display name is the bare year.
std::unique_ptr<TPathItem> TDateStackMonthItem::InternalGetParent() const {
    return std::make_unique<TDateStackYearItem>(ParentPath(), PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST, 0);
}

std::unique_ptr<TPathItem> TDateStackMonthItem::InternalCreateNewInstance() const {
    return std::make_unique<TDateStackMonthItem>();
}

TDateStackDayItem::TDateStackDayItem(const QString& path, int options, int imageSize)
    : TCalendarItem(path, options, imageSize) {
    Finish(QStringLiteral("DAYICON"), options, imageSize);
}

TDateTime TDateStackDayItem::GetDate() const {
    return EncodeDateTimeValue(QDate(GetYear(), GetMonth(), GetDay()), 0);
}

// 17 May 2024 gives 20240517, so keys of days also compare correctly across months and years.
int TDateStackDayItem::GetDateKey() const {
    return GetYear() * 10000 + GetMonth() * 100 + GetDay();
}

bool TDateStackDayItem::LoadImage(int, int imageSize) {
    SetResourceIcon(*this, QStringLiteral("DAYICON"), imageSize);
    return true;
}

QString TDateStackDayItem::BaseName() const {
    return QString::number(GetDay());
}

std::unique_ptr<TPathItem> TDateStackDayItem::InternalGetParent() const {
    return std::make_unique<TDateStackMonthItem>(ParentPath(), PATH_LOAD_NO_IMAGE | PATH_LOAD_FAST, 0);
}

std::unique_ptr<TPathItem> TDateStackDayItem::InternalCreateNewInstance() const {
    return std::make_unique<TDateStackDayItem>();
}

// The second backslash tells a calendar path from the group or person itself: "Persons\Ann" is
// refused, "Persons\Ann\2024" is taken.
bool TExplorerDateStackProvider::Supports(const QString& path) {
    return StartsWithAsciiCI(path, DateStackPlace) ||
           (StartsWithAsciiCI(path, GroupsPathPrefix) && path.indexOf(u'\\', GroupsPathPrefix.size()) >= 0) ||
           (StartsWithAsciiCI(path, PersonsPathPrefix) && path.indexOf(u'\\', PersonsPathPrefix.size()) >= 0);
}

// A null item gives false: the cast yields null and the second test stops before the path is read.
bool TExplorerDateStackProvider::SupportsItem(TPathItem* item) {
    return dynamic_cast<TDateStackItem*>(item) || (item && Supports(item->GetPath()));
}

// Only the number of parts is checked here, not that they are numbers. The result can be null even
// for a path that Supports accepts, for example one with four parts after "Date".
std::unique_ptr<TPathItem> TExplorerDateStackProvider::CreateFromPath(const QString& path) {
    QString p = path;
    if (p.endsWith(u'\\'))
        p.chop(1);
    std::unique_ptr<TPathItem> result;
    if (StartsWithAsciiCI(p, DateStackPlace)) {
        const int depth = int(PartsAfter(p, DateStackPlace.size()).size());
        result = depth == 0 ? std::make_unique<TDateStackItem>(path, PATH_LOAD_NO_IMAGE, 0)
                            : CalendarItemOfDepth(path, depth);
    }
    if (auto below = CalendarItemBelow(p, GroupsPathPrefix))
        result = std::move(below);
    if (auto below = CalendarItemBelow(p, PersonsPathPrefix))
        result = std::move(below);
    return result;
}

bool TExplorerDateStackProvider::InternalFillChildList(QObject* sender, TPathItem* item,
                                                       TPathItemCollection& list, int options, int imageSize,
                                                       int, const TLoadListCallBack& callBack) {
    if (options & PATH_LOAD_ONLY_FILE_SYSTEM)
        return true;
    if (dynamic_cast<THomeItem*>(item)) {
        list.Add(std::make_unique<TDateStackItem>(DateStackPlace, options, imageSize));
    } else if (dynamic_cast<TDateStackItem*>(item) || dynamic_cast<TGroupItem*>(item) ||
               dynamic_cast<TPersonItem*>(item) || dynamic_cast<TDateStackYearItem*>(item) ||
               dynamic_cast<TDateStackMonthItem*>(item)) {
        // Without a collection the list stays empty, but the final call below is still made.
        if (const std::shared_ptr<IDBContext> context = Context()) {
            const QString path = WithoutTrailingDelimiter(item->GetPath());
            if (auto* year = dynamic_cast<TDateStackYearItem*>(item)) {
                // The year's parent is the owner of the stack, so it decides whose photos are
                // counted.
                const auto rows =
                    CountByDatePart(*context, QStringLiteral("Month"), QStringLiteral("\"GroupMonth\""),
                                    FilterOf(year->GetParent()), year->GetYear(), -1);
                AddCounted<TDateStackMonthItem>(list, path, rows, options, imageSize);
            } else if (auto* month = dynamic_cast<TDateStackMonthItem*>(item)) {
                TPathItem* yearItem = month->GetParent();
                // From a month the owner is two levels up. A missing year item passes null on,
                // which FilterOf accepts.
                const auto rows =
                    CountByDatePart(*context, QStringLiteral("Day"), QStringLiteral("\"GroupDay\""),
                                    FilterOf(yearItem ? yearItem->GetParent() : nullptr), month->GetYear(),
                                    month->GetMonth());
                AddCounted<TDateStackDayItem>(list, path, rows, options, imageSize);
            } else {
                // A group or person is its own filter here, and its years go below its own path.
                // The root's children are built on the constant instead of the path the item came
                // with.
                const bool root = dynamic_cast<TDateStackItem*>(item);
                const auto rows =
                    CountByDatePart(*context, QStringLiteral("Year"),
                                    root ? QStringLiteral("GroupYear") : QStringLiteral("\"GroupYear\""),
                                    FilterOf(item), -1, -1);
                AddCounted<TDateStackYearItem>(list, root ? DateStackPlace : path, rows, options, imageSize);
            }
        }
    }
    FinalCallBack(sender, item, list, callBack);
    return true;
}
