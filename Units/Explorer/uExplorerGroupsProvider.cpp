/*
 * Shows the groups of a collection as places and carries changes of a group into the image
 * records. A record refers to its groups inside one text column and is matched by the group's
 * code, so deleting, renaming or merging a group means a scan over the records. Listing and
 * preview only read the repository. DeletePlace and RenamePlace ask the user, change the
 * repository, then start the scan and raise collection events so that open windows follow. The
 * scans share a progress window that lets events run between records, so other code may run in the
 * middle of a scan.
 */
#include "uExplorerGroupsProvider.h"

#include "CmpUnit.h"
#include "ProgressActionUnit.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uCollectionEvents.h"
#include "uDBManager.h"
#include "uDBQueryParams.h"
#include "uExceptions.h"
#include "uFormatEx.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uThreadBridge.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QPointer>
#include <QWidget>

#include <vector>

using namespace Zarvik;

namespace {

const QString GroupsScope = QStringLiteral("Groups");
// The same text as GroupsScope but a column of the table, while the other is a translation scope;
// a change to one must not touch the other.
const QString GroupsColumn = QStringLiteral("Groups");
const QString IdColumn = QStringLiteral("ID");
const QString KeyWordsColumn = QStringLiteral("KeyWords");
const QString SelectGroupsSql = QStringLiteral("Select ID, Groups, KeyWords from $DB$");
// The record's ID is appended as digits, while texts go in as parameters, so a quote in a group
// name or keyword cannot break the statement. Parameters are set by position: 0 is Groups and, in
// the longer statement, 1 is KeyWords.
const QString UpdateGroupsSql = QStringLiteral("UPDATE $DB$ SET Groups=:Groups where ID=");
const QString UpdateGroupsAndKeyWordsSql =
    QStringLiteral("UPDATE $DB$ SET Groups=:Groups, KeyWords=:KeyWords where ID=");
const QString ReadBackSql = QStringLiteral("Select Groups from $DB$ where ID=");

QString LG(const QString& text) {
    return TranslateText(text, GroupsScope);
}

// The pattern is translated before its %s is filled, so the lookup uses the fixed text and not a
// finished message.
void ShowMaintenanceError(const QString& text, const QStringList& args) {
    ShowMessageBoxDB(nullptr, FormatStrings(LG(text), args), LG(QStringLiteral("Error")), TD_ICON_ERROR,
                     TD_BUTTON_OK);
}

// The progress window of a scan over the records: one bar, not closable by the user, application-modal
// so that no other command starts while events are processed between records.
class TScanProgress {
public:
    TScanProgress() : FForm(GetProgressWindow(false)) {
        FForm->SetOneOperation(true);
        FForm->SetCanClosedByUser(false);
        FForm->setWindowModality(Qt::ApplicationModal);
        FForm->Show();
    }
    // Runs on every way out of a scan, including an early return or an exception, so the modal
    // window does not outlive the scan that opened it.
    ~TScanProgress() {
        if (FForm) {
            FForm->SetAllowClose(true);
            FForm->Release();
        }
    }
    TScanProgress(const TScanProgress&) = delete;
    TScanProgress& operator=(const TScanProgress&) = delete;

    void SetCount(int count) {
        if (FForm)
            FForm->SetMaxPosCurrentOperation(count);
    }
    // Before each record: the position, then the events that came meanwhile.
    void Step(int position) {
        if (FForm)
            FForm->SetXPosition(position);
        ProcessMessagesAndSync();
    }

private:
    // Turns null by itself when the form is destroyed, which may happen while Step processes
    // events; that is why the destructor, SetCount and Step test it first.
    QPointer<TProgressActionForm> FForm;
};

// One record as it stood when the scan began. Changes are worked out from these copies, not from
// the table's present content.
struct TGroupsRow {
    qint32 ID;
    QString Groups;
    QString KeyWords;
};

// The rows are read whole before any is written, so the writes never meet an open read of the table.
std::vector<TGroupsRow> ReadGroupsRows(IDBContext& context) {
    TCollectionQuery query = context.NewQuery(cmRead);
    SetSQL(*query, SelectGroupsSql);
    OpenDataSet(*query);
    std::vector<TGroupsRow> rows;
    for (query->First(); !query->Eof(); query->Next())
        rows.push_back({query->FieldByName(IdColumn).AsInteger(), query->FieldByName(GroupsColumn).AsString(),
                        query->FieldByName(KeyWordsColumn).AsString()});
    return rows;
}

// The record's new groups reach the open windows and, through the write-back, the photo's own groups.
void AnnounceGroups(qint32 id, const QString& groups) {
    // The field set tells listeners which members of `values` count: here Groups alone, so the
    // empty KeyWords is not to be taken as a new value.
    TEventValues values;
    values.Groups = groups;
    CollectionEvents().DoIDEvent(nullptr, id, {cfGroups}, values);
}

void WriteGroups(TSQLiteQuery& query, qint32 id, const QString& groups) {
    SetSQL(query, UpdateGroupsSql + QString::number(id));
    SetQueryParamString(query, 0, groups);
    // The event follows the transaction, so a write that throws is never announced.
    ExecuteInTransaction(query);
    AnnounceGroups(id, groups);
}

// Both in one statement and one event, so that the photo's own keywords follow its groups.
void WriteGroupsAndKeyWords(TSQLiteQuery& query, qint32 id, const QString& groups, const QString& keyWords) {
    SetSQL(query, UpdateGroupsAndKeyWordsSql + QString::number(id));
    SetQueryParamString(query, 0, groups);
    SetQueryParamString(query, 1, keyWords);
    ExecuteInTransaction(query);
    TEventValues values;
    values.Groups = groups;
    values.KeyWords = keyWords;
    CollectionEvents().DoIDEvent(nullptr, id, {cfGroups, cfKeyWords}, values);
}

// Runs `change` on every record holding the code, with progress; the value it gives is written.
template <class TChange>
void RewriteRecords(IDBContext& context, const QString& code, TScanProgress& progress,
                    const TChange& change) {
    // All records are read and stepped through, not just those with the code, so the bar runs to
    // the number of records. With 500 records and 3 matches it counts to 500 while `change` runs 3
    // times.
    const std::vector<TGroupsRow> rows = ReadGroupsRows(context);
    progress.SetCount(int(rows.size()));
    // One query object serves all the records: `change` sets its SQL anew each time and must leave
    // it closed for the next record. An exception from `change` leaves the loop and reaches the
    // caller's catch.
    TCollectionQuery update = context.NewQuery(cmShareDenyNone);
    for (size_t i = 0; i < rows.size(); ++i) {
        progress.Step(int(i + 1));
        if (TGroups::CodeInGroupString(code, rows[i].Groups))
            change(*update, rows[i]);
    }
}

// A missing context and a missing repository both come out as null, so callers need a single test.
std::shared_ptr<IGroupsRepository> GroupsOf(const std::shared_ptr<IDBContext>& context) {
    return context ? context->GroupsRepository() : nullptr;
}

// Null for a sender that is no widget; the message box then has no owner window.
QWidget* OwnerOf(QObject* sender) {
    return qobject_cast<QWidget*>(sender);
}

} // namespace

TGroupsItem::TGroupsItem(const QString& path, int options, int imageSize)
    : TCollectionPlaceRootItem(path, options, imageSize) {
    Init(GroupsPlace, options, imageSize);
}

std::unique_ptr<TPathItem> TGroupsItem::InternalCreateNewInstance() const {
    return std::make_unique<TGroupsItem>();
}

// Cuts the prefix by length without checking it: "Groups\Family" loses 7 characters and leaves
// "Family". The caller must pass a path that begins with the prefix, as CreateFromPath makes sure
// of.
TGroupItem::TGroupItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize), FGroupName(path.mid(GroupsPathPrefix.size())) {
    SetDisplayName(FGroupName);
    // Without PATH_LOAD_NO_IMAGE, building the item already reads the collection.
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TGroupItem::LoadImage(int options, int imageSize) {
    // The old picture goes first, so a failed read leaves none instead of an outdated one. True
    // means that the group was found, even if it has no picture; an error is logged and answered
    // with false.
    UpdateImage(nullptr);
    try {
        const auto repository = GroupsOf(CurrentCollectionContext());
        if (!repository)
            return false;
        const std::unique_ptr<TGroup> group = repository->GetByName(FGroupName, true);
        if (!group)
            return false;
        ReadFromGroup(*group, options, imageSize);
        return true;
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("Group picture of \"%1\": %2").arg(FGroupName, ExceptionMessage(e)));
        return false;
    }
}

void TGroupItem::ReadFromGroup(TGroup& group, int options, int imageSize) {
    // Name and path both come from the group, so the item ends up with the stored spelling,
    // whatever the path it was built from said.
    FGroupName = group.GroupName;
    SetDisplayName(group.GroupName);
    FComment = group.GroupComment;
    FKeyWords = group.GroupKW;
    SetPath(GroupsPathPrefix + group.GroupName);
    if (group.GroupImage && imageSize > 0) {
        QImage bitmap = PictureThumbnail(*group.GroupImage, options, imageSize);
        if (!bitmap.isNull())
            UpdateImage(TPathImage::CreateFromBitmap(std::move(bitmap)));
    }
}

void TGroupItem::RenameTo(const QString& name) {
    FGroupName = name;
    SetPath(GroupsPathPrefix + name);
}

void TGroupItem::Assign(const TPathItem& other) {
    TPathItem::Assign(other);
    // Another kind of item supplies only the base part; the three group strings then stay as they
    // were.
    if (const auto* group = dynamic_cast<const TGroupItem*>(&other)) {
        FGroupName = group->FGroupName;
        FKeyWords = group->FKeyWords;
        FComment = group->FComment;
    }
}

std::unique_ptr<TPathItem> TGroupItem::InternalGetParent() const {
    return std::make_unique<TGroupsItem>(GroupsPlace, 0, 0);
}

std::unique_ptr<TPathItem> TGroupItem::InternalCreateNewInstance() const {
    return std::make_unique<TGroupItem>();
}

bool TGroupProvider::InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                           int options, int imageSize, int packetSize,
                                           const TLoadListCallBack& callBack) {
    if (options & PATH_LOAD_ONLY_FILE_SYSTEM)
        return true;
    if (dynamic_cast<THomeItem*>(item))
        list.Add(std::make_unique<TGroupsItem>(GroupsPlace, options, imageSize));
    if (dynamic_cast<TGroupsItem*>(item)) {
        if (const auto repository = GroupsOf(Context())) {
            const TGroups groups = repository->GetAll(true, true, false);
            for (int i = 0; i < groups.Count(); ++i) {
                TGroup& group = groups.Items(i);
                // PATH_LOAD_NO_IMAGE keeps the constructor from looking up each group again by
                // name; ReadFromGroup fills the child from the group already at hand.
                auto child =
                    std::make_unique<TGroupItem>(GroupsPathPrefix + group.GroupName, PATH_LOAD_NO_IMAGE, 0);
                child->ReadFromGroup(group, options, imageSize);
                list.Add(std::move(child));
                // Leaves only the loop: the final callback still runs and the answer is still
                // true.
                if (PacketBreak(sender, item, list, packetSize, callBack))
                    break;
            }
        }
    }
    FinalCallBack(sender, item, list, callBack);
    return true;
}

// The caller's bitmap is written only on success; every false leaves it untouched.
bool TGroupProvider::ExtractPreview(TPathItem* item, int width, int height, QImage& bitmap) {
    const std::optional<QString> name = item ? NameAfterPlace(*item) : std::nullopt;
    const auto repository = GroupsOf(Context());
    if (!name || !repository)
        return false;
    const std::unique_ptr<TGroup> group = repository->GetByName(*name, true);
    if (!group || !group->GroupImage)
        return false;
    QImage preview = PicturePreview(*group->GroupImage, width, height);
    if (preview.isNull())
        return false;
    bitmap = std::move(preview);
    return true;
}

// The provider's own item types pass without a look at their path, other items are judged by path,
// and a null item gives false.
bool TGroupProvider::SupportsItem(TPathItem* item) {
    return dynamic_cast<TGroupsItem*>(item) || dynamic_cast<TGroupItem*>(item) ||
           (item && Supports(item->GetPath()));
}

std::unique_ptr<TPathItem> TGroupProvider::CreateFromPath(const QString& path) {
    if (path == GroupsPlace)
        return std::make_unique<TGroupsItem>(path, PATH_LOAD_NO_IMAGE, 0);
    // "Groups\Family" becomes a group item, while "Groups\Family\2010" is refused because a
    // backslash remains after the prefix. Nothing is read here, so the item may name a group that
    // does not exist.
    if (StartsWithAsciiCI(path, GroupsPathPrefix) && !path.mid(GroupsPathPrefix.size()).contains(u'\\'))
        return std::make_unique<TGroupItem>(path, PATH_LOAD_NO_IMAGE, 0);
    return nullptr;
}

bool TGroupProvider::DeletePlace(QObject* sender, TPathItemCollection& items) {
    if (items.Count() == 0)
        return false;
    const QString warning = L(QStringLiteral("Warning"));
    if (items.Count() > 1) {
        ShowMessageBoxDB(OwnerOf(sender), L(QStringLiteral("Please delete only one group at time!")), warning,
                         TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    const auto* item = dynamic_cast<TGroupItem*>(items[0]);
    const std::shared_ptr<IDBContext> context = Context();
    // A repository that is not null also proves the context is not null, which
    // DeleteGroupFromRecords relies on without a test.
    const auto repository = GroupsOf(context);
    if (!item || !repository)
        return false;
    // With its picture, so that a refused scan can put the group back whole.
    const std::unique_ptr<TGroup> group = repository->GetByName(item->GroupName(), true);
    if (!group)
        return false;
    if (ShowMessageBoxDB(OwnerOf(sender),
                         FormatStrings(L(QStringLiteral("Do you really want to delete group \"%s\"?")),
                                       {group->GroupName}),
                         warning, TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return false;
    if (!repository->Delete(*group))
        return false;
    // The group is gone already: no list or tree may offer it while the next question waits.
    TEventValues deleted;
    deleted.FileName = group->GroupName;
    CollectionEvents().DoIDEvent(sender, 0, {cfGroupList, cfGroupDeleted}, deleted);
    if (ShowMessageBoxDB(
            OwnerOf(sender),
            FormatStrings(L(QStringLiteral("Scan collection and remove all pointers to group \"%s\"?")),
                          {group->GroupName}),
            warning, TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK) {
        // Its photos still point to it: the group comes back instead of staying half deleted.
        if (repository->Add(*group)) {
            TEventValues restored;
            restored.FileName = group->GroupName;
            restored.NewName = group->GroupName;
            CollectionEvents().DoIDEvent(sender, 0, {cfGroupList, cfGroupAdded}, restored);
        }
        return false;
    }
    // The object outlives its removal from the repository: the scan still needs its code and its
    // entry text. A scan that fails shows its error itself and returns normally, so the reload
    // below happens either way.
    DeleteGroupFromRecords(context, *group);
    CollectionEvents().DoIDEvent(sender, 0, {cfRepaint, cfReload}, TEventValues());
    return true;
}

bool TGroupProvider::RenamePlace(QObject* sender, TPathItemCollection& items, const QString& newName) {
    if (items.Count() == 0)
        return false;
    auto* item = dynamic_cast<TGroupItem*>(items[0]);
    const std::shared_ptr<IDBContext> context = Context();
    const auto repository = GroupsOf(context);
    if (!item || !repository)
        return false;
    const std::unique_ptr<TGroup> group = repository->GetByName(item->GroupName(), false);
    // The comparison is exact, so a change of case alone counts as a new name and goes on to the
    // checks below.
    if (!group || group->GroupName == newName)
        return false;
    const QString warning = L(QStringLiteral("Warning"));
    if (const QString refusal = GroupNameRefusal(newName); !refusal.isEmpty()) {
        ShowMessageBoxDB(OwnerOf(sender), L(refusal), warning, TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    if (repository->HasGroupWithName(newName)) {
        ShowMessageBoxDB(OwnerOf(sender), L(QStringLiteral("Group with this name already exists!")), warning,
                         TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    if (ShowMessageBoxDB(OwnerOf(sender),
                         L(QStringLiteral("Do you really want to change name of this group?")), warning,
                         TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return false;
    // Kept before the name is overwritten, since the keywords and the event below both need the
    // old one.
    const QString oldName = group->GroupName;
    group->GroupName = newName;
    // The group's keyword that is its name is renamed with it, in the group and in its photos.
    const bool keyWordRenamed = RenameGroupKeyWords(oldName, newName, group->GroupKW);
    // A refused update ends here with the records and the item untouched; the changed name lives
    // only in this local group.
    if (!repository->Update(*group))
        return false;
    // The old and new words are passed on only when the group's own keywords changed. Otherwise
    // the empty defaults leave the keywords of the photos alone.
    if (keyWordRenamed)
        RenameGroupInRecords(context, *group, newName, oldName, newName);
    else
        RenameGroupInRecords(context, *group, newName);
    TEventValues values;
    values.FileName = oldName;
    values.NewName = newName;
    // The item takes the new name before the event goes out, so a handler that looks at it finds
    // the name being announced.
    item->RenameTo(newName);
    AnnounceRename(sender, 0, {cfRepaint, cfReload, cfGroupList, cfGroupsView, cfGroupChanged}, values);
    return true;
}

bool TGroupProvider::ShowPlaceProperties(TPathItemCollection& items) {
    if (items.Count() == 0)
        return false;
    const auto* item = dynamic_cast<TGroupItem*>(items[0]);
    if (!item)
        return false;
    // Tested before the form is requested, so a program without such a window gets a log entry and
    // false.
    if (!FormInterfaces().IsRegistered<IGroupInfoForm>()) {
        EventLog(QStringLiteral("Group properties: no group window is registered"));
        return false;
    }
    const std::shared_ptr<IGroupInfoForm> form = GroupInfoForm();
    if (!form)
        return false;
    // Opens the first item only. The true that follows says the form was run, not that the user
    // changed anything.
    form->ExecuteByName(nullptr, item->GroupName(), false);
    return true;
}

QString GroupNameRefusal(const QString& name) {
    // Trimming serves the test only: three blanks are refused, but " Family " passes and keeps its
    // blanks.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Enter group name!");
    if (name.contains(u'\\'))
        return QStringLiteral("A group name can not contain \"\\\"!");
    return {};
}

// Unlike the other two scans, this one walks the open table and edits records in place. `context`
// must not be null.
void DeleteGroupFromRecords(const std::shared_ptr<IDBContext>& context, const TGroup& group) {
    const QString entry = group.ToString();
    TScanProgress progress;
    try {
        TCollectionTable table = CreateCollectionTable(context->FileName(), tkImageTable);
        OpenDataSet(*table);
        table->First();
        const int count = table->RecordCount();
        progress.SetCount(count);
        // The count is taken once while Step lets events run, so the Eof test ends the loop if the
        // table runs out before the count is reached.
        for (int i = 1; i <= count && !table->Eof(); ++i) {
            progress.Step(i);
            QString groups = table->FieldByName(GroupsColumn).AsString();
            if (TGroups::CodeInGroupString(group.GroupCode, groups)) {
                TGroups::SwapGroupsInString(entry, QString(), groups);
                table->Edit();
                table->FieldByName(GroupsColumn).SetValue(groups);
                PostDataSet(*table);
                // Comes after the post, so listeners hear only of a value that was written.
                AnnounceGroups(table->FieldByName(IdColumn).AsInteger(), groups);
            }
            table->Next();
        }
        table->Close();
    } catch (const std::exception& e) {
        // The error is shown and not passed on, so the caller cannot tell a stopped scan from a
        // complete one.
        ShowMaintenanceError(QStringLiteral("An error occurred during the delete group %s"),
                             {ExceptionMessage(e)});
    }
}

bool RenameGroupKeyWords(const QString& oldName, const QString& newName, QString& keyWords) {
    QStringList oldWords;
    QStringList newWords;
    QStringList held;
    SplitWords(oldName, oldWords);
    SplitWords(newName, newWords);
    SplitWords(keyWords, held);
    // An old name without words would pass the loop below without a single test, so it is turned
    // away first. Equal word lists need no change.
    if (oldWords.isEmpty() || oldWords == newWords)
        return false;
    // All the old words must be there. If the old name splits into Summer and Trip and the
    // keywords hold only Summer, the test fails at Trip and the keywords stay as they are.
    for (const QString& word : oldWords)
        if (!IsWordInList(held, word))
            return false;
    ReplaceWords(oldName, newName, keyWords);
    return true;
}

void RenameGroupInRecords(const std::shared_ptr<IDBContext>& context, TGroup& group, const QString& newName,
                          const QString& oldKeyWords, const QString& newKeyWords) {
    const QString oldEntry = group.ToString();
    group.GroupName = newName;
    const QString newEntry = group.ToString();
    TScanProgress progress;
    try {
        RewriteRecords(*context, group.GroupCode, progress, [&](TSQLiteQuery& update, const TGroupsRow& row) {
            QString groups = row.Groups;
            TGroups::SwapGroupsInString(oldEntry, newEntry, groups);
            QString keyWords = row.KeyWords;
            // Groups and keywords go out together when the keywords change, even if the groups
            // text is the same. Otherwise a record is written only when its groups text differs,
            // so an unchanged one causes neither a write nor an event.
            if (!oldKeyWords.isEmpty() && RenameGroupKeyWords(oldKeyWords, newKeyWords, keyWords))
                WriteGroupsAndKeyWords(update, row.ID, groups, keyWords);
            else if (groups != row.Groups)
                WriteGroups(update, row.ID, groups);
        });
    } catch (const std::exception& e) {
        ShowMaintenanceError(QStringLiteral("An error occurred during the rename group %s"),
                             {ExceptionMessage(e)});
    }
}

void MoveGroupInRecords(const std::shared_ptr<IDBContext>& context, const TGroup& group,
                        const TGroup& target) {
    // Both entry texts are built once and serve the whole scan; the group objects themselves are
    // not changed. `context` must not be null.
    const QString movedEntry = group.ToString();
    const QString targetEntry = target.ToString();
    TScanProgress progress;
    try {
        RewriteRecords(*context, group.GroupCode, progress, [&](TSQLiteQuery& update, const TGroupsRow& row) {
            QString groups = row.Groups;
            TGroups::SwapGroupsInString(movedEntry, targetEntry, groups);
            WriteGroups(update, row.ID, groups);
            SetSQL(update, ReadBackSql + QString::number(row.ID));
            OpenDataSet(update);
            // A record that has vanished reads back as an empty text, so it is reported as a
            // mismatch unless the written text was empty too.
            const QString written = update.Eof() ? QString() : update.FieldByName(GroupsColumn).AsString();
            // The same query writes the next record, so the read has to be closed first.
            update.Close();
            if (written != groups)
                ShowMaintenanceError(
                    QStringLiteral("An error occurred during the move group %s to group %s (%s)"),
                    {group.GroupName, target.GroupName, QString::number(row.ID)});
        });
    } catch (const std::exception& e) {
        // Reached only by an exception, which ends the scan; a mismatch found by the read-back is
        // shown inside the loop and the next record follows.
        ShowMaintenanceError(QStringLiteral("An error occurred during the move group %s"),
                             {ExceptionMessage(e)});
    }
}
