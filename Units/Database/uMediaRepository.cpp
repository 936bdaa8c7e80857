/*
 * Reads and changes the rows of the image table through commands made by the shared context, one
 * or more per call, and holds no state beyond that context. Lookups by path pair the folder's CRC
 * with the exact stored name, while most other calls go by ID. The calls that change one displayed
 * column, and those that mark or delete records, run their statement first and then raise an event
 * for each affected ID, so a statement that raises announces nothing for its record. Rows become
 * items through TMediaItem, which needs every column of the table, so the loading calls select
 * whole rows.
 */
#include "uMediaRepository.h"

#include "uCRC32.h"
#include "uCollectionColumns.h"
#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uDBDataSets.h"
#include "uDBFiles.h"
#include "uSQLiteQuery.h"
#include "uStoredFileNames.h"

#include <algorithm>

namespace {

using namespace ImageTableColumns;

const QString ItemsCountColumn = QStringLiteral("ITEMS_COUNT");

const QString IdField = QStringLiteral("[ID]");
const QString FileNameField = QStringLiteral("[FFileName]");
// The alias must stay equal to ItemsCountColumn, by which CountActiveRecords reads the result.
const QString CountField = QStringLiteral("COUNT(*) AS ITEMS_COUNT");
// The folder right below the prefix is the stored name's start up to the next "/", searched from the
// character after the prefix (at the first level from the second character, so "/home" is one). The
// prefix is compared exactly, so "%" and "_" in folder names match only themselves.
const QString SubfolderCountsSql = QStringLiteral(
    "SELECT substr(FFileName, 1, :Start - 2 + instr(substr(FFileName, :Start), '/')) AS FolderName, "
    "COUNT(*) AS ItemCount FROM $DB$ WHERE substr(FFileName, 1, length(:Prefix)) = :Prefix AND (%1) "
    "AND instr(substr(FFileName, :Start), '/') > 0 GROUP BY FolderName");
const QString EveryRowCondition = QStringLiteral("1=1");
// The database adds the one itself, so no count read earlier is written back and two increments in
// a row cannot lose one.
const QString ViewCountIncrement = QStringLiteral("[ViewCount] = [ViewCount] + 1");
// Files directly in the folder: the stored name begins with the folder's stored form and "/", and
// holds no further "/". Compared exactly, as paths are; the prefix is bound.
const QString FolderPrefixParameter = QStringLiteral("FolderPrefix");
const QString InFolderCondition =
    QStringLiteral("substr([FFileName], 1, length(:FolderPrefix)) = :FolderPrefix AND "
                   "instr(substr([FFileName], length(:FolderPrefix) + 1), '/') = 0");

// LiveRecordCondition and GoneRecordCondition spell the same 4 in their SQL text, so the three
// change together.
constexpr qint32 AttrDeleted = 4;
// 1900-01-01 in days since 1899-12-30: older than any refresh.
constexpr TDateTime LongAgo = 2.0;

// A path without a slash comes back whole, because lastIndexOf gives -1 and the cut then starts at
// 0; "/a/b.jpg" gives index 2 and so "b.jpg". A path that ends in a slash gives an empty name.
QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Strips all slashes at the end, so the root "/" becomes empty; AddFolderConditions then appends
// exactly one slash and has "/" again.
QString WithoutTrailingSlash(QString path) {
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

std::unique_ptr<TParameter> IdCondition(qint32 id) {
    return std::make_unique<TIntegerParameter>(IdColumn, id);
}

// The record of the file: FolderCRC narrows, the exact stored name decides.
void AddFileConditions(TSqlCommand& command, const QString& fileName) {
    command.AddCondition(std::make_unique<TIntegerParameter>(FolderCrcColumn, FolderPathCRC(fileName, true)));
    command.AddCondition(std::make_unique<TStringParameter>(FileNameColumn, ToStoredFileName(fileName)));
}


// Shared by the single and the folder-wide marking, so both write the same columns.
void AddDeletedValues(TSqlCommand& command) {
    command.AddValue(std::make_unique<TDateTimeParameter>(DateUpdatedColumn, Now()));
    command.AddValue(std::make_unique<TIntegerParameter>(AttrColumn, AttrDeleted));
}

// The event names one changed field, and only that field and the ID are filled by the callers
// here, apart from the file name a deletion may carry. The other members of the values keep their
// defaults and say nothing about the record.
void Raise(qint32 id, TChangedField field, const TEventValues& values) {
    CollectionEvents().DoIDEvent(nullptr, id, TChangedFields{field}, values);
}

void RaiseDeleted(qint32 id, const QString& fileName = QString()) {
    TEventValues values;
    values.ID = id;
    values.FileName = fileName;
    Raise(id, cfDeleted, values);
}

} // namespace

// Joined by AND alone, so it can stand beside other conditions without brackets. A row whose Attr
// is NULL meets neither this condition nor GoneRecordCondition, since SQL comparisons with NULL
// are not true.
QString LiveRecordCondition() {
    return QStringLiteral("Attr <> 1 AND Attr <> 4");
}

// The brackets keep the OR together when further conditions are joined with AND; without them a
// row with Attr 4 could pass regardless of the rest.
QString GoneRecordCondition() {
    return QStringLiteral("(Attr = 1 OR Attr = 4)");
}

// One of these flags is enough. Changes of rating, rotation, access or links are left out because
// they do not move a record in or out of the live ones.
bool ChangesRecordCounts(const TChangedFields& params) {
    return params.ContainsAny({cfAdded, cfAddResult, cfDeleted, cfAttr, cfName, cfFullRecord, cfReload,
                               cfRefreshLists, cfCollection});
}

void AddFolderConditions(TSqlCommand& command, const QString& folder) {
    command.AddCondition(std::make_unique<TIntegerParameter>(FolderCrcColumn, FolderPathCRC(folder, false)));
    command.AddCondition(std::make_unique<TCustomConditionParameter>(InFolderCondition));
    // The slash at the end keeps a sibling out: for "/home/anna" the prefix is "/home/anna/",
    // which "/home/annabel/x.jpg" does not begin with.
    command.AddBinding(std::make_unique<TStringParameter>(
        FolderPrefixParameter, ToStoredFileName(WithoutTrailingSlash(folder) + u'/')));
}

TMediaRepository::TMediaRepository(std::shared_ptr<IDBContext> context) : FContext(std::move(context)) {}

TMediaRepository::~TMediaRepository() = default;

// Takes over the value and raises no event; callers whose change must be announced do so after it
// returns.
void TMediaRepository::UpdateColumn(qint32 id, std::unique_ptr<TParameter> value, bool separateConnection) {
    const auto command = FContext->NewUpdateCommand(ImageTable, separateConnection);
    command->AddValue(std::move(value));
    command->AddCondition(IdCondition(id));
    command->Execute();
}

qint32 TMediaRepository::FindIDByFileName(const QString& fileName) {
    const auto command = FContext->NewSelectCommand(ImageTable);
    command->AddValue(std::make_unique<TCustomFieldParameter>(IdField));
    AddFileConditions(*command, fileName);
    command->Execute();
    return command->DataSet().Eof() ? 0 : command->DataSet().FieldByName(IdColumn).AsInteger();
}

QString TMediaRepository::FindFileNameByID(qint32 id) {
    const auto command = FContext->NewSelectCommand(ImageTable);
    command->AddValue(std::make_unique<TCustomFieldParameter>(FileNameField));
    command->AddCondition(IdCondition(id));
    command->Execute();
    return command->DataSet().Eof() ? QString() : command->DataSet().FieldByName(FileNameColumn).AsString();
}

// The CRC, the full name and the short name are written in one statement, because
// AddFileConditions looks for CRC and full name together: a record with only one of them changed
// would no longer be found by its path. No event is raised here.
void TMediaRepository::MoveRecordToPath(qint32 id, const QString& newPath) {
    const auto command = FContext->NewUpdateCommand(ImageTable, false);
    command->AddValue(std::make_unique<TIntegerParameter>(FolderCrcColumn, FolderPathCRC(newPath, true)));
    command->AddValue(std::make_unique<TStringParameter>(FileNameColumn, ToStoredFileName(newPath)));
    command->AddValue(std::make_unique<TStringParameter>(NameColumn, FileNamePart(newPath)));
    // Clears a missing or deleted mark, so the record counts as live again.
    command->AddValue(std::make_unique<TIntegerParameter>(AttrColumn, 0));
    command->AddCondition(IdCondition(id));
    command->Execute();
}

void TMediaRepository::UpdateAccess(qint32 id, qint32 access) {
    UpdateValueAndRaise(id, AccessColumn, access, cfAccess, &TEventValues::Access);
}

void TMediaRepository::UpdateRotation(qint32 id, qint32 rotation) {
    UpdateValueAndRaise(id, RotationColumn, rotation, cfRotation, &TEventValues::Rotation);
}

void TMediaRepository::UpdateRating(qint32 id, qint32 rating) {
    UpdateValueAndRaise(id, RatingColumn, rating, cfRating, &TEventValues::Rating);
}

void TMediaRepository::UpdateAttr(qint32 id, qint32 attr) {
    UpdateValueAndRaise(id, AttrColumn, attr, cfAttr, &TEventValues::Attr);
}

// The member pointer picks the field of the values that matches the column, so column, field flag
// and member must name the same property in each caller.
void TMediaRepository::UpdateValueAndRaise(qint32 id, const QString& column, qint32 value,
                                           TChangedField field, std::int32_t TEventValues::*member) {
    UpdateColumn(id, std::make_unique<TIntegerParameter>(column, value), false);
    TEventValues values;
    values.ID = id;
    values.*member = value;
    Raise(id, field, values);
}

void TMediaRepository::MarkDeleted(const QString& fileName, qint32 id) {
    {
        // The inner block lets go of the command before the event, so handlers that query the
        // table do not run while it is still held.
        const auto command = FContext->NewUpdateCommand(ImageTable, false);
        AddDeletedValues(*command);
        command->AddCondition(IdCondition(id));
        command->Execute();
    }
    RaiseDeleted(id, fileName);
}

// The events carry an empty file name, as only IDs are known here.
void TMediaRepository::MarkDeletedList(const QList<qint32>& ids) {
    for (const qint32 id : ids)
        MarkDeleted(QString(), id);
}

// Removes the rows instead of marking them, yet raises the same cfDeleted event. If one delete
// raises, the IDs before it are already deleted and announced.
void TMediaRepository::DeleteRecords(const QList<qint32>& ids) {
    for (const qint32 id : ids) {
        {
            const auto command = FContext->NewDeleteCommand(ImageTable);
            command->AddCondition(IdCondition(id));
            command->Execute();
        }
        RaiseDeleted(id);
    }
}

// The IDs are collected before the update because the update does not report which rows it
// touched, and each needs its own event. Records already marked deleted are not filtered out, so
// they get a new DateUpdated and another event.
void TMediaRepository::MarkFolderDeleted(const QString& folder) {
    QList<qint32> ids;
    {
        const auto select = FContext->NewSelectCommand(ImageTable);
        select->AddValue(std::make_unique<TAllParameter>());
        AddFolderConditions(*select, folder);
        select->Execute();
        for (TSQLiteQuery& rows = select->DataSet(); !rows.Eof(); rows.Next())
            ids.append(TMediaItem::CreateFromDataSet(rows)->ID);
    }
    if (ids.isEmpty())
        return;
    {
        const auto update = FContext->NewUpdateCommand(ImageTable, false);
        AddDeletedValues(*update);
        AddFolderConditions(*update, folder);
        update->Execute();
    }
    for (const qint32 id : ids)
        RaiseDeleted(id);
}

qint32 TMediaRepository::CountActiveRecords() {
    const auto command = FContext->NewSelectCommand(ImageTable);
    command->AddValue(std::make_unique<TCustomFieldParameter>(CountField));
    command->AddCondition(std::make_unique<TCustomConditionParameter>(LiveRecordCondition()));
    command->Execute();
    return command->DataSet().Eof() ? 0 : command->DataSet().FieldByName(ItemsCountColumn).AsInteger();
}

QList<TFolderRecordCount> TMediaRepository::CountActiveRecordsBySubfolder(const QString& prefix) {
    TCollectionQuery query = FContext->NewQuery(cmRead);
    SetSQL(*query, SubfolderCountsSql.arg(LiveRecordCondition()));
    query->SetParamByName(QStringLiteral("Prefix"), prefix);
    // Positions in SQL count from 1. For "/home/anna/" (11 characters) Start is 12; in
    // "/home/anna/Trip/a.jpg" the next slash is 5th from there, so 12 - 2 + 5 = 15 characters give
    // "/home/anna/Trip". For an empty prefix Start is raised to 2 to skip the leading slash, and 2
    // - 2 + 5 = 5 gives "/home".
    query->SetParamByName(QStringLiteral("Start"), std::max<qsizetype>(prefix.size() + 1, 2));
    SetForwardOnly(*query);
    OpenDataSet(*query);
    QList<TFolderRecordCount> counts;
    for (; !query->Eof(); query->Next())
        counts.append({query->Fields(0).AsString(), query->Fields(1).AsInteger()});
    return counts;
}

std::unique_ptr<TMediaItem> TMediaRepository::LoadItemByID(qint32 id) {
    const auto command = FContext->NewSelectCommand(ImageTable);
    command->AddValue(std::make_unique<TAllParameter>());
    command->AddCondition(IdCondition(id));
    command->Execute();
    return command->DataSet().Eof() ? nullptr : TMediaItem::CreateFromDataSet(command->DataSet());
}

std::unique_ptr<TMediaItemCollection> TMediaRepository::LoadItemCollectionByID(qint32 id) {
    auto items = std::make_unique<TMediaItemCollection>();
    // A missing record gives nullptr, which Add ignores, so the collection stays empty.
    items->Add(LoadItemByID(id));
    return items;
}

// The CRC narrows the rows and the hash condition decides. Attr is not tested, so records marked
// missing or deleted are returned too.
std::unique_ptr<TMediaItemCollection> TMediaRepository::GetItemsWithSameHash(const QString& strTh) {
    auto items = std::make_unique<TMediaItemCollection>();
    const auto command = FContext->NewSelectCommand(ImageTable);
    command->AddValue(std::make_unique<TAllParameter>());
    command->AddCondition(
        std::make_unique<TIntegerParameter>(ImageHashCrcColumn, static_cast<qint32>(StringCRC(strTh))));
    command->AddCondition(std::make_unique<TImageHashParameter>(ImageHashColumn, strTh));
    command->Execute();
    for (TSQLiteQuery& rows = command->DataSet(); !rows.Eof(); rows.Next())
        items->Add(TMediaItem::CreateFromDataSet(rows));
    // Index 0 of an empty list would raise EInvalidOperation.
    if (items->Count() > 0)
        items->SetCurrentIndex(0);
    return items;
}

// Take files a/1, b/2 and a/3, none loaded: the first select reads folder a and fills items 0 and
// 2, the second reads b, and item 2 is then skipped as loaded. An item without a record stays
// unloaded and costs a select of its own.
void TMediaRepository::FillItemsFromFolders(TMediaItemCollection& items) {
    const int count = items.Count();
    QStringList storedNames;
    storedNames.reserve(count);
    for (int i = 0; i < count; ++i)
        storedNames.append(ToStoredFileName(items.Items(i).FileName));
    for (int i = 0; i < count; ++i) {
        if (items.Items(i).InfoLoaded)
            continue;
        const auto command = FContext->NewSelectCommand(ImageTable);
        command->AddValue(std::make_unique<TAllParameter>());
        // Only the CRC is asked for, so rows of another folder with an equal CRC may come along;
        // the comparison of stored names drops them. Matching does not stop at the first hit, so a
        // file listed twice is filled twice.
        command->AddCondition(std::make_unique<TIntegerParameter>(
            FolderCrcColumn, FolderPathCRC(items.Items(i).FileName, true)));
        command->Execute();
        for (TSQLiteQuery& rows = command->DataSet(); !rows.Eof(); rows.Next()) {
            const std::unique_ptr<TMediaItem> row = TMediaItem::CreateFromDataSet(rows);
            // The folder's later items are filled from this select too, so they need none of their own.
            for (int j = i; j < count; ++j)
                if (storedNames[j] == row->StoredFileName)
                    items.Items(j).Assign(*row);
        }
    }
}

bool TMediaRepository::ReadItemInfo(TMediaItem& item, bool loadThumbnail) {
    const auto command = FContext->NewSelectCommand(ImageTable);
    command->AddValue(std::make_unique<TAllParameter>());
    // A positive ID wins and the item's path is then not looked at.
    if (item.ID > 0)
        command->AddCondition(IdCondition(item.ID));
    else
        AddFileConditions(*command, item.FileName);
    command->Execute();
    // Tested before anything is written, which is what leaves the item untouched on false.
    if (command->DataSet().Eof())
        return false;
    item.LoadFromDataSet(command->DataSet());
    // Reads the blob from the row that is still current, so no second select is needed.
    if (loadThumbnail)
        item.LoadThumbnail(command->DataSet());
    item.Tag = 1;
    return true;
}

// Raises no event, so open windows are not told of the new count.
void TMediaRepository::IncrementViewCount(qint32 id) {
    UpdateColumn(id, std::make_unique<TCustomFieldParameter>(ViewCountIncrement), true);
}

// Writes and announces by itself because UpdateValueAndRaise handles integers only and uses the
// ordinary connection.
void TMediaRepository::UpdateLinks(qint32 id, const QString& links) {
    UpdateColumn(id, std::make_unique<TStringParameter>(LinksColumn, links), true);
    TEventValues values;
    values.ID = id;
    values.Links = links;
    Raise(id, cfLinks, values);
}

void TMediaRepository::ResetDateUpdated() {
    const auto command = FContext->NewUpdateCommand(ImageTable, true);
    command->AddValue(std::make_unique<TDateTimeParameter>(DateUpdatedColumn, LongAgo));
    command->AddCondition(std::make_unique<TCustomConditionParameter>(EveryRowCondition));
    command->Execute();
}
