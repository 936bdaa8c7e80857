/*
 * Turns calls about groups into SQL commands on the Groups table, and rows back into TGroup
 * objects. Each call gets a new command from Context(), adds values and conditions, executes it
 * and reads the result; single lookups look at the first row alone, while GetAll walks them all.
 * The helpers for code and name conditions are shared, so lookups, existence checks and the checks
 * before an insert match in the same way. Nothing is cached between calls.
 */
#include "uGroupsRepository.h"

#include "uCollectionColumns.h"
#include "uLogger.h"
#include "uSQLiteFunctions.h"

#include <algorithm>

namespace {

using namespace CollectionColumns;

const QString GroupsTable = QStringLiteral("Groups");

// Holds for every row, so GetAll has a condition even without the quick list filter.
const QString AllRowsCondition = QStringLiteral("1 = 1");
// Stored flags are true for any non-zero value.
const QString QuickListCondition = QStringLiteral("[IncludeInQuickList] <> 0");
const QString IdField = QStringLiteral("[ID]");
const QString ImageField = QStringLiteral("[GroupImage]");
// A constant in place of a column: the existence checks ask whether a row comes back, not what is
// in it.
const QString ExistsField = QStringLiteral("1");

// Names compare as the old files did, without regard to case, for every letter: SQLite's own NOCASE
// folds ASCII only. The name is bound, never written into the text.
const QString NameCondition =
    QStringLiteral("[GroupName] = :GroupName COLLATE ") + QLatin1String(CollationUnicodeNoCase);

// The condition is ready-made SQL and carries no value, so the name goes in as a separate binding,
// whose name has to match the :GroupName placeholder.
void AddNameCondition(TSqlCommand& command, const QString& name) {
    command.AddCondition(std::make_unique<TCustomConditionParameter>(NameCondition));
    command.AddBinding(std::make_unique<TStringParameter>(GroupNameColumn, name));
}

// Here one parameter brings both column and value, and no collation is named, so case is not
// folded as it is for names.
void AddCodeCondition(TSqlCommand& command, const QString& code) {
    command.AddCondition(std::make_unique<TStringParameter>(GroupCodeColumn, code));
}

// 0.0 is the default of GroupDate, so a group that was never given a date gets the current moment.
TDateTime StoredDate(const TGroup& group) {
    return group.GroupDate == 0.0 ? Now() : group.GroupDate;
}

// A column of a select list: a field is never bound, so it cannot take a condition's value.
std::unique_ptr<TParameter> Field(const QString& column) {
    return std::make_unique<TCustomFieldParameter>(u'[' + column + u']');
}

// The columns of a single group, without the picture unless asked.
void AddGroupFields(TSelectCommand& command, bool withImage) {
    // LoadFromDataSet asks for each of these by FieldByName, so a column it reads must be listed
    // here as well. The picture alone may be missing, as it is looked up with FindField.
    for (const QString& column :
         {IdColumn, GroupCodeColumn, GroupNameColumn, GroupDateColumn, GroupCommentColumn, GroupAccessColumn,
          GroupFacesColumn, GroupKWColumn, GroupAddKWColumn, RelatedGroupsColumn, IncludeInQuickListColumn})
        command.AddValue(Field(column));
    if (withImage)
        command.AddValue(std::make_unique<TCustomFieldParameter>(ImageField));
}

// Runs the command and loads its first row into a new group owned by the caller; further rows are
// ignored.
std::unique_ptr<TGroup> FirstGroup(TSelectCommand& command) {
    command.Execute();
    if (command.DataSet().Eof())
        return nullptr;
    auto group = std::make_unique<TGroup>();
    group->LoadFromDataSet(command.DataSet());
    return group;
}

// No row gives an empty text, so a missing group and one whose column is empty look the same to
// the caller.
QString FirstText(TSelectCommand& command, const QString& column) {
    command.Execute();
    return command.DataSet().Eof() ? QString() : command.DataSet().FieldByName(column).AsString();
}

} // namespace

TGroups TGroupsRepository::GetAll(bool includeImage, bool sortByName, bool quickListOnly) {
    std::vector<std::unique_ptr<TGroup>> rows;
    {
        // The inner block lets go of the command before the sorting starts.
        const auto command = Context()->NewSelectCommand(GroupsTable);
        command->AddValue(std::make_unique<TAllParameter>());
        command->AddCondition(std::make_unique<TCustomConditionParameter>(AllRowsCondition));
        if (quickListOnly)
            command->AddCondition(std::make_unique<TCustomConditionParameter>(QuickListCondition));
        command->Execute();
        // Eof is tested before the first read, so a table without matching rows gives an empty
        // list.
        for (TSQLiteQuery& rowSet = command->DataSet(); !rowSet.Eof(); rowSet.Next()) {
            auto group = std::make_unique<TGroup>();
            group->LoadFromDataSet(rowSet);
            rows.push_back(std::move(group));
        }
    }
    // Stable, so groups whose names compare equal keep the order in which the query returned them.
    if (sortByName)
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            // Strictly less: the sort needs a comparison that is false for equal names.
            return QString::localeAwareCompare(a->GroupName, b->GroupName) < 0;
        });
    // Filled with Add, not AddGroup: the groups are moved without cloning, and no row is dropped
    // over its code.
    TGroups groups;
    for (auto& group : rows)
        groups.Add(std::move(group));
    return groups;
}

bool TGroupsRepository::Add(const TGroup& group) {
    // The name check ignores case, so an existing "Family" also blocks "family".
    if (HasGroupWithName(group.GroupName) || HasGroupWithCode(group.GroupCode))
        return false;
    const auto command = Context()->NewInsertCommand(GroupsTable);
    // group.ID is not written and, the group being const, not updated either; a caller who needs
    // the new ID must read the group again.
    command->AddValue(std::make_unique<TStringParameter>(GroupCodeColumn, group.GroupCode));
    command->AddValue(std::make_unique<TStringParameter>(GroupNameColumn, group.GroupName));
    command->AddValue(std::make_unique<TStringParameter>(GroupCommentColumn, group.GroupComment));
    command->AddValue(std::make_unique<TStringParameter>(GroupKWColumn, group.GroupKW));
    command->AddValue(std::make_unique<TBooleanParameter>(GroupAddKWColumn, group.GroupAddKW));
    command->AddValue(std::make_unique<TDateTimeParameter>(GroupDateColumn, StoredDate(group)));
    command->AddValue(std::make_unique<TStringParameter>(GroupFacesColumn, group.GroupFaces));
    command->AddValue(std::make_unique<TStringParameter>(RelatedGroupsColumn, group.RelatedGroups));
    command->AddValue(
        std::make_unique<TBooleanParameter>(IncludeInQuickListColumn, group.IncludeInQuickList));
    command->AddValue(std::make_unique<TIntegerParameter>(GroupAccessColumn, group.GroupAccess));
    // Left out, the column takes the table's default. The parameter gets a plain pointer, and the
    // picture stays owned by the group.
    if (group.GroupImage && !group.GroupImage->Empty())
        command->AddValue(std::make_unique<TJpegParameter>(GroupImageColumn, group.GroupImage.get()));
    return command->Execute() > 0;
}

bool TGroupsRepository::Update(const TGroup& group) {
    qint32 id = 0;
    // Finds the row's ID by code first. The try covers this lookup alone; an exception from the
    // update below reaches the caller.
    try {
        const auto select = Context()->NewSelectCommand(GroupsTable);
        select->AddValue(std::make_unique<TCustomFieldParameter>(IdField));
        AddCodeCondition(*select, group.GroupCode);
        select->Execute();
        if (select->DataSet().Eof())
            return false;
        id = select->DataSet().FieldByName(IdColumn).AsInteger();
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
    const auto command = Context()->NewUpdateCommand(GroupsTable, false);
    command->AddValue(std::make_unique<TStringParameter>(GroupNameColumn, group.GroupName));
    command->AddValue(std::make_unique<TIntegerParameter>(GroupAccessColumn, group.GroupAccess));
    // A null picture leaves the stored one untouched, so a group read without its picture can be
    // updated without losing it.
    if (group.GroupImage)
        command->AddValue(std::make_unique<TJpegParameter>(GroupImageColumn, group.GroupImage.get()));
    command->AddValue(std::make_unique<TStringParameter>(GroupCommentColumn, group.GroupComment));
    command->AddValue(std::make_unique<TStringParameter>(GroupFacesColumn, group.GroupFaces));
    command->AddValue(std::make_unique<TDateTimeParameter>(GroupDateColumn, StoredDate(group)));
    command->AddValue(std::make_unique<TBooleanParameter>(GroupAddKWColumn, group.GroupAddKW));
    command->AddValue(std::make_unique<TStringParameter>(GroupKWColumn, group.GroupKW));
    command->AddValue(std::make_unique<TStringParameter>(RelatedGroupsColumn, group.RelatedGroups));
    command->AddValue(
        std::make_unique<TBooleanParameter>(IncludeInQuickListColumn, group.IncludeInQuickList));
    // The ID found above picks the row; group.ID is not consulted, so it may be stale or 0.
    command->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, id));
    command->Execute();
    // The result of Execute is not looked at: true means that the row was found and nothing
    // raised.
    return true;
}

// Only the code is used, so a group parsed from a group string will do. The answer is true even
// when no row matched, and group strings kept elsewhere that mention the code are not changed
// here.
bool TGroupsRepository::Delete(const TGroup& group) {
    const auto command = Context()->NewDeleteCommand(GroupsTable);
    AddCodeCondition(*command, group.GroupCode);
    command->Execute();
    return true;
}

std::unique_ptr<TGroup> TGroupsRepository::GetByCode(const QString& code, bool withImage) {
    const auto command = Context()->NewSelectCommand(GroupsTable);
    AddGroupFields(*command, withImage);
    AddCodeCondition(*command, code);
    return FirstGroup(*command);
}

// Names that differ in case alone satisfy the same condition; the first row returned wins.
std::unique_ptr<TGroup> TGroupsRepository::GetByName(const QString& name, bool withImage) {
    const auto command = Context()->NewSelectCommand(GroupsTable);
    AddGroupFields(*command, withImage);
    AddNameCondition(*command, name);
    return FirstGroup(*command);
}

// `code` is overwritten even when nothing matches, so an earlier value in it is lost.
void TGroupsRepository::GetCodeByName(const QString& name, QString& code) {
    const auto command = Context()->NewSelectCommand(GroupsTable);
    command->AddValue(Field(GroupCodeColumn));
    AddNameCondition(*command, name);
    code = FirstText(*command, GroupCodeColumn);
}

// The reverse lookup, by exact code; `name` is likewise emptied when there is no such group.
void TGroupsRepository::GetNameByCode(const QString& code, QString& name) {
    const auto command = Context()->NewSelectCommand(GroupsTable);
    command->AddValue(Field(GroupNameColumn));
    AddCodeCondition(*command, code);
    name = FirstText(*command, GroupNameColumn);
}

bool TGroupsRepository::HasGroupWithCode(const QString& code) {
    const auto command = Context()->NewSelectCommand(GroupsTable);
    command->AddValue(std::make_unique<TCustomFieldParameter>(ExistsField));
    AddCodeCondition(*command, code);
    command->Execute();
    return !command->DataSet().Eof();
}

// Ignores case like GetByName, so a name that differs from a stored one in case alone counts as
// taken.
bool TGroupsRepository::HasGroupWithName(const QString& name) {
    const auto command = Context()->NewSelectCommand(GroupsTable);
    command->AddValue(std::make_unique<TCustomFieldParameter>(ExistsField));
    AddNameCondition(*command, name);
    command->Execute();
    return !command->DataSet().Eof();
}
