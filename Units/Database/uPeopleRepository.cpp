/*
 * Reads and writes persons and their face areas with SQL commands made by the shared context, and
 * keeps the process-wide person cache in step with them. Person writes go to the database first
 * and to the cache after, under PersonCacheLock, so a failed statement leaves the cached copy
 * alone. Changes to who is on a photo also raise a collection event, and adding or reassigning a
 * person moves it to the front of a recently used list held in the settings. Failures end in a
 * catch block that logs them, and in many methods also shows a box.
 */
#include "uPeopleRepository.h"

#include "CmpUnit.h"
#include "uCollectionColumns.h"
#include "uCollectionEvents.h"
#include "uDBContext.h"
#include "uExceptions.h"
#include "uGUIDUtils.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uPersonCache.h"
#include "uProgramStatistics.h"
#include "uSQLiteFunctions.h"
#include "uSettings.h"
#include "uTranslate.h"

#include <QFileInfo>

namespace {

using namespace CollectionColumns;

const QString ObjectsTable = QStringLiteral("Objects");
const QString ObjectMappingTable = QStringLiteral("ObjectMapping");
using ImageTableColumns::ImageTable;

// CreatePerson writes this number and AddPersonCondition demands it, so the two must stay equal
// for a new person to be found again.
constexpr qint32 PersonObjectType = 1;

// Persons are found by name as the old files found them: without regard to case, every letter.
const QString Collate = QStringLiteral(" COLLATE ") + QLatin1String(CollationUnicodeNoCase);
// Built from Collate, so it must stay below it: constants in one file are initialised from top to
// bottom, and a use further up would read an unbuilt string.
const QString NameCondition = QStringLiteral("[ObjectName] = :ObjectName") + Collate;
const QString NameOrder = QStringLiteral("[ObjectName]") + Collate;
// A subquery rather than a join, so a person marked twice on one photo still comes back as one
// row.
const QString OnImageCondition =
    QStringLiteral("[ObjectID] IN (SELECT [ObjectID] FROM [ObjectMapping] WHERE [ImageID] = :ImageID)");
// In SQLite the collation of the left operand decides an IN comparison, hence its place before IN.
// Only the stored name is trimmed here, so a blank around a wanted name is not removed by this
// condition.
const QString NamesConditionStart = QStringLiteral("trim([ObjectName])") + Collate + QStringLiteral(" IN (");
const QString NameParameter = QStringLiteral("Name%1");

// The inner join leaves out objects without an area. ObjectsCount counts areas, not photos: two
// marks of one person on the same photo add 2. Grouping is by ObjectID, so First picks among
// identical copies of one Objects row.
const QString UsageSQL = QStringLiteral(
    "SELECT First(O.[ObjectID]) AS [ObjectID], First(O.[ObjectName]) AS [ObjectName], "
    "First(O.[RelatedGroups]) AS [RelatedGroups], First(O.[BirthDate]) AS [BirthDate], "
    "First(O.[Phone]) AS [Phone], First(O.[Address]) AS [Address], First(O.[Company]) AS [Company], "
    "First(O.[JobTitle]) AS [JobTitle], First(O.[IMNumber]) AS [IMNumber], First(O.[Email]) AS [Email], "
    "First(O.[Sex]) AS [Sex], First(O.[ObjectComment]) AS [ObjectComment], "
    "First(O.[CreateDate]) AS [CreateDate], First(O.[ObjectUniqID]) AS [ObjectUniqID], "
    "First(O.[Image]) AS [Image], Count(1) AS ObjectsCount "
    "FROM [Objects] O INNER JOIN [ObjectMapping] OM ON O.[ObjectID] = OM.[ObjectID] "
    "GROUP BY O.[ObjectID] ORDER BY [ObjectsCount] DESC");

// Layout of the recent list for a collection file a.db: LatestCount and LatestMaxCount lie in
// FaceDetection\a.db, and Person1, Person2 and so on in FaceDetection\a.db\LatestPersons, with
// Person1 the newest.
const QString FaceDetectionSection = QStringLiteral("FaceDetection\\");
const QString LatestPersonsSubSection = QStringLiteral("\\LatestPersons");
const QString LatestCountValue = QStringLiteral("LatestCount");
const QString LatestMaxCountValue = QStringLiteral("LatestMaxCount");
const QString PersonValue = QStringLiteral("Person%1");
// Applies when the collection's section has no LatestMaxCount of its own.
constexpr qint32 DefaultLatestMaxCount = 10;
// A damaged count must not make us read the settings store for ever.
constexpr qint32 LatestReadLimit = 1000;

const QString ErrorCaption = QStringLiteral("Error");

// The brackets make SQLite take the name as an identifier even where it is also a keyword.
std::unique_ptr<TParameter> Field(const QString& column) {
    return std::make_unique<TCustomFieldParameter>(u'[' + column + u']');
}

// Objects can hold rows of other types, so a query meant for persons alone needs this next to its
// own conditions.
void AddPersonCondition(TSqlCommand& command) {
    command.AddCondition(std::make_unique<TIntegerParameter>(ObjectTypeColumn, PersonObjectType));
}

// The binding fills the :ObjectName placeholder inside NameCondition, so the column constant and
// the name written in that text must stay the same. A plain string condition would not carry the
// collation.
void AddNameCondition(TSqlCommand& command, const QString& name) {
    command.AddCondition(std::make_unique<TCustomConditionParameter>(NameCondition));
    command.AddBinding(std::make_unique<TStringParameter>(ObjectNameColumn, name));
}

// The person's own columns, shared by the insert and the update.
void AddPersonValues(TSqlCommand& command, const TPerson& person) {
    // The picture, creation date, type and unique ID are not set here: CreatePerson adds all four,
    // while UpdatePerson adds the picture only on request and the unique ID only when it is empty.
    command.AddValue(std::make_unique<TStringParameter>(ObjectNameColumn, person.Name));
    command.AddValue(std::make_unique<TStringParameter>(RelatedGroupsColumn, person.RelatedGroups));
    command.AddValue(std::make_unique<TDateTimeParameter>(BirthDateColumn, person.BirthDate));
    command.AddValue(std::make_unique<TStringParameter>(PhoneColumn, person.Phone));
    command.AddValue(std::make_unique<TStringParameter>(AddressColumn, person.Address));
    command.AddValue(std::make_unique<TStringParameter>(CompanyColumn, person.Company));
    command.AddValue(std::make_unique<TStringParameter>(JobTitleColumn, person.JobTitle));
    command.AddValue(std::make_unique<TStringParameter>(IMNumberColumn, person.IMNumber));
    command.AddValue(std::make_unique<TStringParameter>(EmailColumn, person.Email));
    command.AddValue(std::make_unique<TIntegerParameter>(SexColumn, person.Sex));
    command.AddValue(std::make_unique<TStringParameter>(ObjectCommentColumn, person.Comment));
}

// The stored rectangle: right and bottom edges in place of the size.
void AddAreaValues(TSqlCommand& command, const TPersonArea& area) {
    command.AddValue(std::make_unique<TIntegerParameter>(LeftColumn, area.X));
    command.AddValue(std::make_unique<TIntegerParameter>(TopColumn, area.Y));
    // Widened before the addition, so a large offset plus a size cannot overflow 32 bits. X 100
    // with Width 50 is stored as left 100 and right 150.
    command.AddValue(std::make_unique<TIntegerParameter>(RightColumn, qint64(area.X) + area.Width));
    command.AddValue(std::make_unique<TIntegerParameter>(BottomColumn, qint64(area.Y) + area.Height));
    command.AddValue(std::make_unique<TIntegerParameter>(ImageWidthColumn, area.FullWidth));
    command.AddValue(std::make_unique<TIntegerParameter>(ImageHeightColumn, area.FullHeight));
    command.AddValue(std::make_unique<TIntegerParameter>(PageNumberColumn, area.Page));
}

// Without a row the fresh person is returned as built, still IsNew, so callers test that flag and
// not for null. If several rows match, only the first is read, and no order is asked for here.
std::unique_ptr<TPerson> FirstPerson(TSelectCommand& command) {
    auto person = std::make_unique<TPerson>();
    command.Execute();
    if (!command.DataSet().Eof())
        person->LoadFromDataSet(command.DataSet());
    return person;
}

// Appends the words of `words` that `keywords` lacks, each once; the text already there stays as it is.
void AddMissingWords(const QString& words, QString& keywords) {
    // Example: keywords "sea sun" and words "sun sand sand" give "sea sun sand". The first "sand"
    // is put into the present list as it is added, which makes the second one a repeat.
    QStringList present;
    SplitWords(keywords, present);
    QStringList added;
    SplitWords(words, added);
    for (const QString& word : added) {
        if (IsWordInList(present, word))
            continue;
        // No leading blank when the photo had no keywords yet.
        if (!keywords.isEmpty())
            keywords += u' ';
        keywords += word;
        present.append(word);
    }
}

// NOT NULL memo columns take one blank for an empty text; readers trim it away.
QString MemoText(const QString& text) {
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// Handlers get the photo's ID, the set of changed fields and the new values. A null sender is
// passed where the calling method has none to name.
void RaisePersonsEvent(QObject* sender, qint32 imageId, const TChangedFields& fields,
                       const TEventValues& values) {
    CollectionEvents().DoIDEvent(sender, imageId, fields, values);
}

} // namespace

// The box blocks its thread, so it must not be opened while PersonCacheLock is held. The methods
// here declare their guard inside the try block; unwinding releases it before the catch block
// calls this.
void ShowRepositoryError(const std::exception& error) {
    // Logged before the box opens, so the entry exists even while the box is still waiting for an
    // answer.
    EventLogException(error);
    TMessageBoxRequest request;
    request.Content = ExceptionMessage(error);
    request.Title = TranslateTextAnyScope(ErrorCaption);
    request.Buttons = TD_BUTTON_OK;
    request.Icon = TD_ICON_ERROR;
    AskMessageBox(request);
}

TPeopleRepository::TPeopleRepository(std::shared_ptr<IDBContext> context) : FContext(std::move(context)) {}

TPeopleRepository::~TPeopleRepository() = default;

// There is no type condition, so objects that are not persons are loaded as well. A failure shows
// no box, and the caller gets no sign of it.
void TPeopleRepository::LoadPersonList(TPersonCollection& persons) {
    try {
        const auto command = FContext->NewSelectCommand(ObjectsTable);
        command->AddValue(std::make_unique<TAllParameter>());
        command->OrderBy(NameOrder);
        command->Execute();
        persons.LoadFromDataSet(command->DataSet());
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

void TPeopleRepository::LoadPersonsWithUsage(const TPersonUsageCallback& callback) {
    const auto command = FContext->NewSelectCommand(ObjectsTable);
    command->OpenCustomSQL(UsageSQL, true);
    bool stop = false;
    // The stop flag is tested before the next row is used: after a callback sets it, the query
    // steps once more, but no further person is built. The query stays open while the callback
    // runs, and an exception from either one reaches the caller.
    for (TSQLiteQuery& rows = command->DataSet(); !stop && !rows.Eof(); rows.Next()) {
        auto person = std::make_unique<TPerson>();
        person->LoadFromDataSet(rows);
        callback(std::move(person), stop);
    }
}

bool TPeopleRepository::FindPersonByIDInCache(qint32 id, TPerson& person) {
    // The cache's pointer is good only under the lock, so the person is copied out before the
    // guard ends. The caller can then use its copy without locking.
    const std::lock_guard guard(PersonCacheLock());
    const TPerson* cached = GetPersonCache(*this).GetPersonByID(id);
    if (!cached)
        return false;
    person.Assign(*cached);
    return true;
}

bool TPeopleRepository::FindPersonByNameInCache(const QString& name, TPerson& person) {
    const std::lock_guard guard(PersonCacheLock());
    // Looks in the cache alone; a name missing there is not searched for in the database, which is
    // what GetPersonByName does.
    const TPerson* cached = GetPersonCache(*this).GetPersonByName(name);
    if (!cached)
        return false;
    person.Assign(*cached);
    return true;
}

std::unique_ptr<TPerson> TPeopleRepository::GetPersonByID(qint32 id, bool withImage) {
    try {
        const auto command = FContext->NewSelectCommand(ObjectsTable);
        if (withImage) {
            command->AddValue(std::make_unique<TAllParameter>());
        } else {
            // The same person without the Image column, which spares reading the picture. A new
            // person column that callers need has to be added to this list too, while the branch
            // above picks it up by itself.
            for (const QString& column :
                 {ObjectIdColumn, ObjectNameColumn, RelatedGroupsColumn, BirthDateColumn, PhoneColumn,
                  AddressColumn, CompanyColumn, JobTitleColumn, IMNumberColumn, EmailColumn, SexColumn,
                  ObjectCommentColumn, CreateDateColumn, ObjectUniqIdColumn})
                command->AddValue(Field(column));
        }
        command->AddCondition(std::make_unique<TIntegerParameter>(ObjectIdColumn, id));
        AddPersonCondition(*command);
        return FirstPerson(*command);
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
        return std::make_unique<TPerson>();
    }
}

// Lets exceptions out, which RenamePerson relies on: it calls this with the cache lock held, where
// an error box could block other threads.
std::unique_ptr<TPerson> TPeopleRepository::ReadPersonByName(const QString& name) {
    const auto command = FContext->NewSelectCommand(ObjectsTable);
    command->AddValue(std::make_unique<TAllParameter>());
    AddNameCondition(*command, name);
    AddPersonCondition(*command);
    return FirstPerson(*command);
}

// Reads the database, not the cache. Not for use under PersonCacheLock, since a failure opens a
// box; ReadPersonByName is the form for that.
std::unique_ptr<TPerson> TPeopleRepository::GetPersonByName(const QString& name) {
    try {
        return ReadPersonByName(name);
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
        return std::make_unique<TPerson>();
    }
}

bool TPeopleRepository::RenamePerson(const QString& oldName, const QString& newName) {
    try {
        // Held throughout, so no other thread renames in between the test and the write.
        const std::lock_guard guard(PersonCacheLock());
        // Points into the cache itself, not at a copy, so it may be used only while the guard
        // above lives.
        TPerson* cached = GetPersonCache(*this).GetPersonByName(oldName);
        if (!cached)
            return false;
        // Only another person's name clashes: names compare without case, so a person may change
        // the case of its own.
        const std::unique_ptr<TPerson> holder = ReadPersonByName(newName);
        // Renaming "anna" to "Anna" finds the person's own row: the IDs are equal and the rename
        // goes on. If "Anna" belongs to another ID, the call stops here without a box.
        if (!holder->IsNew && holder->ID != cached->ID)
            return false;
        const auto command = FContext->NewUpdateCommand(ObjectsTable, false);
        command->AddValue(std::make_unique<TStringParameter>(ObjectNameColumn, newName));
        command->AddCondition(std::make_unique<TIntegerParameter>(ObjectIdColumn, cached->ID));
        command->Execute();
        // Changed only after the update went through; if Execute raises, the cache keeps the old
        // name, as the database does.
        cached->Name = newName;
        return true;
    } catch (const std::exception& e) {
        // The lock is released by now: the box waits for the GUI thread.
        ShowRepositoryError(e);
        return false;
    }
}

qint32 TPeopleRepository::CreatePerson(TPerson& person) {
    try {
        // Held in a local until the insert has succeeded, so a failed insert leaves the caller's
        // person without a new ID or unique ID.
        const QString uniqId = GUIDToString(GetGUID());
        const auto command = FContext->NewInsertCommand(ObjectsTable);
        AddPersonValues(*command, person);
        command->AddValue(std::make_unique<TJpegParameter>(ImageColumn, person.Image.get()));
        command->AddValue(std::make_unique<TDateTimeParameter>(CreateDateColumn, Now()));
        command->AddValue(std::make_unique<TIntegerParameter>(ObjectTypeColumn, PersonObjectType));
        command->AddValue(std::make_unique<TStringParameter>(ObjectUniqIdColumn, uniqId));
        const qint32 id = command->Execute();
        person.SetID(id);
        // Kept, so a later update of this person does not give it another identity.
        person.UniqID = uniqId;
        // Taken only after the insert, so other threads can use the cache while the database is
        // being written.
        const std::lock_guard guard(PersonCacheLock());
        TPersonCollection& cache = GetPersonCache(*this);
        // A cache loaded just now holds the new row already.
        if (!cache.GetPersonByID(id))
            cache.Add(person);
        return id;
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
        return 0;
    }
}

bool TPeopleRepository::DeletePerson(qint32 id) {
    try {
        const auto command = FContext->NewDeleteCommand(ObjectsTable);
        command->AddCondition(std::make_unique<TIntegerParameter>(ObjectIdColumn, id));
        AddPersonCondition(*command);
        // An ID without a row is no failure: nothing is deleted, and the call still returns true
        // unless something raises.
        command->Execute();
        const std::lock_guard guard(PersonCacheLock());
        GetPersonCache(*this).RemoveByID(id);
        return true;
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
        return false;
    }
}

bool TPeopleRepository::DeletePersonByName(const QString& name) {
    const std::unique_ptr<TPerson> person = GetPersonByName(name);
    // Covers both a missing name and a failed read, since GetPersonByName returns a new person in
    // either case. In the second case the box has been shown already.
    if (person->IsNew)
        return false;
    // Deleting by the ID just found limits the deletion to that one row, even if another person
    // bears the same name.
    return DeletePerson(person->ID);
}

bool TPeopleRepository::UpdatePerson(TPerson& person, bool withImage) {
    try {
        const auto command = FContext->NewUpdateCommand(ObjectsTable, false);
        AddPersonValues(*command, person);
        // Without this value the update does not name the Image column, so the stored picture
        // stays as it is.
        if (withImage)
            command->AddValue(std::make_unique<TJpegParameter>(ImageColumn, person.Image.get()));
        // Only an empty unique ID is filled. An existing one is neither replaced nor written
        // again, so the person keeps its identity.
        if (person.UniqID.isEmpty()) {
            person.UniqID = GUIDToString(GetGUID());
            command->AddValue(std::make_unique<TStringParameter>(ObjectUniqIdColumn, person.UniqID));
        }
        command->AddCondition(std::make_unique<TIntegerParameter>(ObjectIdColumn, person.ID));
        AddPersonCondition(*command);
        command->Execute();
        const std::lock_guard guard(PersonCacheLock());
        // Only a person already cached is refreshed; one that is missing from the cache is updated
        // in the database and not added here.
        if (TPerson* cached = GetPersonCache(*this).GetPersonByID(person.ID))
            cached->Assign(person);
        return true;
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

std::unique_ptr<TPersonCollection> TPeopleRepository::GetPersonsOnImage(qint32 imageId) {
    auto persons = std::make_unique<TPersonCollection>(true);
    try {
        const auto command = FContext->NewSelectCommand(ObjectsTable);
        command->AddValue(std::make_unique<TAllParameter>());
        AddPersonCondition(*command);
        command->AddCondition(std::make_unique<TCustomConditionParameter>(OnImageCondition));
        // Fills the :ImageID placeholder inside OnImageCondition, so the column constant must
        // match the name in that text.
        command->AddBinding(std::make_unique<TIntegerParameter>(ImageIdColumn, imageId));
        command->Execute();
        persons->LoadFromDataSet(command->DataSet());
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
    }
    return persons;
}

std::unique_ptr<TPersonCollection> TPeopleRepository::GetPersonsByNames(const QStringList& names) {
    auto persons = std::make_unique<TPersonCollection>(true);
    // With no names the loop below would leave an empty IN list, so the empty collection is
    // returned without a query.
    if (names.isEmpty())
        return persons;
    try {
        const auto command = FContext->NewSelectCommand(ObjectsTable);
        command->AddValue(std::make_unique<TAllParameter>());
        // One placeholder per name; the names themselves are bound.
        QString condition = NamesConditionStart;
        // Two names give "IN (:Name0, :Name1)". Binding the values keeps quotes in a name from
        // breaking the statement. The result follows the query's row order, not the order of the
        // names, and a name without a person simply adds nothing.
        for (int i = 0; i < names.size(); ++i) {
            const QString parameter = NameParameter.arg(i);
            condition += (i > 0 ? QStringLiteral(", :") : QStringLiteral(":")) + parameter;
            command->AddBinding(std::make_unique<TStringParameter>(parameter, names[i]));
        }
        condition += u')';
        command->AddCondition(std::make_unique<TCustomConditionParameter>(condition));
        AddPersonCondition(*command);
        command->Execute();
        persons->LoadFromDataSet(command->DataSet());
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
    }
    return persons;
}

std::unique_ptr<TPersonAreaCollection> TPeopleRepository::GetAreasOnImage(qint32 imageId) {
    auto areas = std::make_unique<TPersonAreaCollection>();
    try {
        const auto command = FContext->NewSelectCommand(ObjectMappingTable);
        command->AddValue(std::make_unique<TAllParameter>());
        command->AddCondition(std::make_unique<TIntegerParameter>(ImageIdColumn, imageId));
        command->Execute();
        areas->LoadFromDataSet(command->DataSet());
    } catch (const std::exception& e) {
        // A half-read set is dropped, so a failure gives no areas at all; the two methods above
        // keep the persons read before the error.
        areas->Clear();
        ShowRepositoryError(e);
    }
    return areas;
}

bool TPeopleRepository::AddPersonToPhoto(QObject* sender, TPersonArea& area) {
    TProgramStatInfo::PersonMarksUsed();
    TPerson person;
    // Checked before anything is stored, so a person missing from the cache leaves no area behind.
    // The copy also lets the rest run without the cache lock.
    if (!FindPersonByIDInCache(area.PersonID, person))
        return false;
    // Starts with the persons alone; the keyword and group flags join only once the photo's row
    // has been rewritten.
    TChangedFields fields{cfPersons};
    TEventValues values;
    try {
        {
            const auto insert = FContext->NewInsertCommand(ObjectMappingTable);
            insert->AddValue(std::make_unique<TIntegerParameter>(ObjectIdColumn, area.PersonID));
            AddAreaValues(*insert, area);
            insert->AddValue(std::make_unique<TIntegerParameter>(ImageIdColumn, area.ImageID));
            // Set as soon as the area is stored. If a later step fails, the call returns false
            // although the area has its ID and its row exists.
            area.ID = insert->Execute();
        }
        // The photo's row is read and rewritten only for a person with related groups. For others
        // the area is stored and the event raised, with groups and keywords left alone.
        if (!person.RelatedGroups.isEmpty()) {
            bool found = false;
            QString groups;
            QString keywords;
            {
                // This command lives only in the inner block, so it is destroyed before the update
                // of the same row is made.
                const auto select = FContext->NewSelectCommand(ImageTable);
                select->AddValue(Field(GroupsColumn));
                select->AddValue(Field(KeyWordsColumn));
                select->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, area.ImageID));
                select->Execute();
                if (!select->DataSet().Eof()) {
                    found = true;
                    // Trimming undoes the single blank that MemoText stores for an empty text, so
                    // merging starts from a truly empty string.
                    groups = select->DataSet().FieldByName(GroupsColumn).AsString().trimmed();
                    keywords = select->DataSet().FieldByName(KeyWordsColumn).AsString().trimmed();
                }
            }
            if (found) {
                TGroups::MergeGroupStrings(groups, person.RelatedGroups);
                const TGroups related = TGroups::CreateFromString(person.RelatedGroups);
                TGroupsRepository groupsRepository(FContext);
                for (int i = 0; i < related.Count(); ++i) {
                    // A related group that the repository does not find adds no keywords, but its
                    // name has already been merged into the photo's groups.
                    const std::unique_ptr<TGroup> group =
                        groupsRepository.GetByName(related.Items(i).GroupName, false);
                    if (group)
                        AddMissingWords(group->GroupKW, keywords);
                }
                AddMissingWords(person.Name, keywords);
                const auto update = FContext->NewUpdateCommand(ImageTable, false);
                update->AddValue(std::make_unique<TStringParameter>(GroupsColumn, MemoText(groups)));
                update->AddValue(std::make_unique<TStringParameter>(KeyWordsColumn, MemoText(keywords)));
                update->AddCondition(std::make_unique<TIntegerParameter>(IdColumn, area.ImageID));
                update->Execute();
                // The event gets the texts without MemoText's blank: an emptied field is " " in
                // the row and an empty string here.
                values.Groups = groups;
                values.KeyWords = keywords;
                fields |= TChangedFields{cfKeyWords, cfGroups};
            }
        }
        // Raised after the writes, so a handler that reads the photo again finds the new area,
        // groups and keywords.
        RaisePersonsEvent(sender, area.ImageID, fields, values);
        MarkPersonUsed(person.ID);
        return true;
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
        return false;
    }
}

bool TPeopleRepository::RemovePersonFromPhoto(qint32 imageId, const TPersonArea& area) {
    TProgramStatInfo::PersonMarksUsed();
    try {
        {
            // Only the area is removed. Groups and keywords that AddPersonToPhoto gave the photo
            // stay, as they may also have come from elsewhere.
            const auto command = FContext->NewDeleteCommand(ObjectMappingTable);
            command->AddCondition(std::make_unique<TIntegerParameter>(ImageIdColumn, imageId));
            command->AddCondition(std::make_unique<TIntegerParameter>(ObjectMappingIdColumn, area.ID));
            command->Execute();
        }
        RaisePersonsEvent(nullptr, area.ImageID, TChangedFields{cfPersons}, TEventValues());
        return true;
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

bool TPeopleRepository::ChangeAreaPerson(TPersonArea& area, qint32 personId) {
    TProgramStatInfo::PersonMarksUsed();
    try {
        {
            const auto command = FContext->NewUpdateCommand(ObjectMappingTable, false);
            command->AddValue(std::make_unique<TIntegerParameter>(ObjectIdColumn, personId));
            command->AddCondition(std::make_unique<TIntegerParameter>(ObjectMappingIdColumn, area.ID));
            command->Execute();
        }
        // Changed only after the update succeeded, so on a failed write the caller's area still
        // names the former person. The photo's groups and keywords are not adapted to the new one.
        area.PersonID = personId;
        MarkPersonUsed(personId);
        RaisePersonsEvent(nullptr, area.ImageID, TChangedFields{cfPersons}, TEventValues());
        return true;
    } catch (const std::exception& e) {
        ShowRepositoryError(e);
        return false;
    }
}

QString TPeopleRepository::LatestSection() const {
    // Only the file name counts, not its folder, so two collections with the same file name in
    // different folders share one recent list.
    return FaceDetectionSection + EscapeKeyName(QFileInfo(FContext->FileName()).fileName());
}

void TPeopleRepository::LoadLatestPersons(TPersonCollection& persons) {
    // A borrowing collection would keep pointers to copies that die here.
    if (!persons.OwnsItems)
        throw Exception(QStringLiteral("LoadLatestPersons needs a collection that owns its persons"));
    // Cleared only after the ownership check, so a refused collection keeps its content.
    persons.Clear();
    const QString section = LatestSection();
    const QString latestSection = section + LatestPersonsSubSection;
    // A missing count reads as 0 and gives an empty list; a negative one ends the loop before its
    // first pass.
    const qint32 count = std::min(AppSettings().ReadInteger(section, LatestCountValue, 0), LatestReadLimit);
    for (qint32 i = 1; i <= count; ++i) {
        const qint32 id = AppSettings().ReadInteger(latestSection, PersonValue.arg(i), 0);
        if (id == 0)
            continue;
        // Taken anew for each entry, after its settings have been read, so the lock is not held
        // during those reads. An ID that is no longer cached is skipped, and the result can be
        // shorter than the count.
        const std::lock_guard guard(PersonCacheLock());
        if (TPerson* cached = GetPersonCache(*this).GetPersonByID(id))
            persons.Add(*cached);
    }
}

// With 3, 7, 9 stored, marking 7 removes it from its old place and puts it in front: 7, 3, 9. If
// LatestMaxCount is 2, only 7 and 3 are written, with a count of 2.
void TPeopleRepository::MarkPersonUsed(qint32 personId) {
    const QString section = LatestSection();
    const QString latestSection = section + LatestPersonsSubSection;
    const qint32 count = std::min(AppSettings().ReadInteger(section, LatestCountValue, 0), LatestReadLimit);
    QList<qint32> ids;
    for (qint32 i = 1; i <= count; ++i) {
        const qint32 id = AppSettings().ReadInteger(latestSection, PersonValue.arg(i), 0);
        if (id > 0)
            ids.append(id);
    }
    ids.removeOne(personId);
    ids.prepend(personId);
    const qint32 maxCount = AppSettings().ReadInteger(section, LatestMaxCountValue, DefaultLatestMaxCount);
    // The outer max turns a negative limit from the settings into 0, which writes an empty list.
    const qint32 n = std::max(0, std::min(maxCount, static_cast<qint32>(ids.size())));
    AppSettings().WriteInteger(section, LatestCountValue, n);
    // Entries beyond n from a longer list stay in the settings, but readers stop at the count and
    // do not see them.
    for (qint32 i = 1; i <= n; ++i)
        AppSettings().WriteInteger(latestSection, PersonValue.arg(i), ids[i - 1]);
}

bool TPeopleRepository::UpdateArea(const TPersonArea& area) {
    // An ID of 0 means the area has no stored row yet, so there is nothing to update.
    if (area.ID == 0)
        return false;
    try {
        const auto command = FContext->NewUpdateCommand(ObjectMappingTable, false);
        // Writes the rectangle, the image size and the page only; the person and the photo of the
        // area stay as stored.
        AddAreaValues(*command, area);
        command->AddCondition(std::make_unique<TIntegerParameter>(ObjectMappingIdColumn, area.ID));
        command->Execute();
        return true;
    } catch (const std::exception& e) {
        EventLogException(e);
        return false;
    }
}

bool TPeopleRepository::UpdateAreas(const TPersonAreaCollection& areas) {
    bool all = true;
    for (int i = 0; i < areas.Count(); ++i)
        all = UpdateArea(areas.Items(i)) && all;
    return all;
}
