/*
 * Shows the persons of the current collection as places and carries out their delete, rename and
 * properties commands. Items come either from a listing, filled from the loaded person, or from a
 * path alone, when they know just the name. The commands therefore read the stored person by name
 * first and take the ID from it. A change goes to the repository, and only after it succeeded do
 * events go out for the person, for the photos that show the person and for the folder tree.
 * Without a current collection the commands answer false.
 */
#include "uExplorerPersonsProvider.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "uCollectionColumns.h"
#include "uCollectionEvents.h"
#include "uDBManager.h"
#include "uExceptions.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPeopleRepository.h"
#include "uPersonEditor.h"
#include "uSqlParameters.h"
#include "uTranslate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using namespace Zarvik;

namespace {

const QString ObjectMappingTable = QStringLiteral("ObjectMapping");
// The alias in this text has to match RecordCountColumn, the name by which PhotoCount reads the
// value.
const QString RecordCountField = QStringLiteral("Count(1) as RecordCount");
const QString RecordCountColumn = QStringLiteral("RecordCount");
const QString ObjectIdColumn = QStringLiteral("ObjectID");

// A null context gives a null repository, so callers test one pointer for both; DeletePlace and
// RenamePlace rely on this when they dereference the context later.
std::shared_ptr<IPeopleRepository> PeopleOf(const std::shared_ptr<IDBContext>& context) {
    return context ? context->PeopleRepository() : nullptr;
}

// The person of that name; null when there is none.
std::unique_ptr<TPerson> ReadPerson(IPeopleRepository& repository, const QString& name) {
    std::unique_ptr<TPerson> person = repository.GetPersonByName(name);
    // A record marked as new or with an ID of 0 or less counts as missing too, so the ID of a
    // returned person can go into queries and events.
    if (!person || person->IsNew || person->ID <= 0)
        return nullptr;
    return person;
}

// How many face areas name the person.
int PhotoCount(IDBContext& context, qint32 personID) {
    const auto select = context.NewSelectCommand(ObjectMappingTable);
    select->AddValue(std::make_unique<TCustomFieldParameter>(RecordCountField));
    select->AddCondition(std::make_unique<TIntegerParameter>(ObjectIdColumn, personID));
    select->Execute();
    // This counts rows, not photos: two areas of one person on the same photo count as 2 here,
    // while PhotosOfPerson lists that photo once.
    return select->DataSet().Eof() ? 0 : select->DataSet().FieldByName(RecordCountColumn).AsInteger();
}

} // namespace

QList<qint32> PhotosOfPerson(IDBContext& context, qint32 personID) {
    const auto select = context.NewSelectCommand(ObjectMappingTable);
    // The brackets quote the column name for SQL; the rows below are read by the bare name.
    select->AddValue(std::make_unique<TCustomFieldParameter>(u'[' + CollectionColumns::ImageIdColumn + u']'));
    select->AddCondition(std::make_unique<TIntegerParameter>(ObjectIdColumn, personID));
    select->Execute();
    QList<qint32> ids;
    // Repeated photos are dropped and the order of first appearance stays: rows 5, 7, 5 give 5, 7.
    for (TSQLiteQuery& rows = select->DataSet(); !rows.Eof(); rows.Next())
        if (const qint32 id = rows.FieldByName(CollectionColumns::ImageIdColumn).AsInteger(); !ids.contains(id))
            ids << id;
    return ids;
}

// Raises the events at once, one per photo, with no sender and empty values: a listener learns
// which photo changed, but not who is on it now.
void AnnouncePeopleOfPhotos(const QList<qint32>& photos) {
    for (qint32 id : photos)
        CollectionEvents().DoIDEvent(nullptr, id, {cfPersons}, TEventValues());
}

void AnnouncePersonsOfTheTree(QObject* sender) {
    // The explorer reads its tree again when the groups' view changes; the persons sit in that tree
    // beside the groups, and its own list has had the person's event by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [sender = QPointer<QObject>(sender)] {
        CollectionEvents().DoIDEvent(sender.data(), 0, {cfGroupsView}, TEventValues());
    });
}

TPersonsItem::TPersonsItem(const QString& path, int options, int imageSize)
    : TCollectionPlaceRootItem(path, options, imageSize) {
    // Sets the path to PersonsPlace whatever `path` held. It runs here and not in the base
    // constructor because IconName resolves to this class only from here on.
    Init(PersonsPlace, options, imageSize);
}

std::unique_ptr<TPathItem> TPersonsItem::InternalCreateNewInstance() const {
    return std::make_unique<TPersonsItem>();
}

// The prefix is cut off by its length, not compared, so the path must already begin with those
// eight characters: "Persons\Ann" gives "Ann". CreateFromPath checks this beforehand, and the
// listing builds the path from the prefix itself.
TPersonItem::TPersonItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize), FPersonName(path.mid(PersonsPathPrefix.size())) {
    SetDisplayName(FPersonName);
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TPersonItem::LoadImage(int options, int imageSize) {
    // Cleared before anything can fail, so each early return leaves the item without a picture and
    // not with an outdated one.
    UpdateImage(nullptr);
    try {
        const auto repository = PeopleOf(CurrentCollectionContext());
        if (!repository)
            return false;
        const std::unique_ptr<TPerson> person = ReadPerson(*repository, FPersonName);
        if (!person)
            return false;
        // Besides the picture this refreshes the name, comment and ID, which is how an item made
        // from its path gets them. The result is true even when the person has no picture.
        ReadFromPerson(*person, options, imageSize);
        return true;
    } catch (const std::exception& e) {
        // A failed read ends as a log line and false, so the constructor, which calls this method,
        // does not pass the error on to whoever builds the item.
        EventLog(QStringLiteral("Person picture of \"%1\": %2").arg(FPersonName, ExceptionMessage(e)));
        return false;
    }
}

// Leaves the item's path alone; only the fields, the display name and the image follow the person.
// The person is not const because making the thumbnail works on its picture directly.
void TPersonItem::ReadFromPerson(TPerson& person, int options, int imageSize) {
    UpdateImage(nullptr);
    FPersonName = person.Name;
    SetDisplayName(person.Name);
    FComment = person.Comment;
    FPersonID = person.ID;
    if (person.Image && imageSize > 0) {
        QImage bitmap = PictureThumbnail(*person.Image, options, imageSize);
        if (!bitmap.isNull())
            UpdateImage(TPathImage::CreateFromBitmap(std::move(bitmap)));
    }
}

void TPersonItem::Assign(const TPathItem& other) {
    TPathItem::Assign(other);
    // For an item of another class only the base part is copied, and the three fields here keep
    // their values.
    if (const auto* person = dynamic_cast<const TPersonItem*>(&other)) {
        FPersonName = person->FPersonName;
        FComment = person->FComment;
        FPersonID = person->FPersonID;
    }
}

std::unique_ptr<TPathItem> TPersonItem::InternalGetParent() const {
    return std::make_unique<TPersonsItem>(PersonsPlace, 0, 0);
}

std::unique_ptr<TPathItem> TPersonItem::InternalCreateNewInstance() const {
    return std::make_unique<TPersonItem>();
}

bool TPersonProvider::InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                            int options, int imageSize, int packetSize,
                                            const TLoadListCallBack& callBack) {
    if (options & PATH_LOAD_ONLY_FILE_SYSTEM)
        return true;
    if (dynamic_cast<THomeItem*>(item))
        list.Add(std::make_unique<TPersonsItem>(PersonsPlace, options, imageSize));
    if (dynamic_cast<TPersonsItem*>(item)) {
        if (const auto repository = PeopleOf(Context())) {
            TPersonCollection persons;
            repository->LoadPersonList(persons);
            for (int i = 0; i < persons.Count(); ++i) {
                TPerson& person = persons.Items(i);
                // Made with PATH_LOAD_NO_IMAGE so that the constructor does not look the person up
                // by name again; ReadFromPerson fills the item from the person at hand, with the
                // caller's real options and size.
                auto child =
                    std::make_unique<TPersonItem>(PersonsPathPrefix + person.Name, PATH_LOAD_NO_IMAGE, 0);
                child->ReadFromPerson(person, options, imageSize);
                list.Add(std::move(child));
                // Asked after each added person, and true ends the listing early. The final
                // callback below still runs then.
                if (PacketBreak(sender, item, list, packetSize, callBack))
                    break;
            }
        }
    }
    FinalCallBack(sender, item, list, callBack);
    return true;
}

bool TPersonProvider::ExtractPreview(TPathItem* item, int width, int height, QImage& bitmap) {
    // The name comes from the path, not from the item's class, so the item need not be a
    // TPersonItem. A null item or a path without a backslash ends in false.
    const std::optional<QString> name = item ? NameAfterPlace(*item) : std::nullopt;
    const auto repository = PeopleOf(Context());
    if (!name || !repository)
        return false;
    TPerson person;
    if (!repository->FindPersonByNameInCache(*name, person) || !person.Image)
        return false;
    QImage preview = PicturePreview(*person.Image, width, height);
    if (preview.isNull())
        return false;
    // Written only on success, so the caller's bitmap is untouched whenever the answer is false.
    bitmap = std::move(preview);
    return true;
}

// A null item fails both casts and is stopped by the test before GetPath. An item of another class
// is still taken when its path has the form of a person's place.
bool TPersonProvider::SupportsItem(TPathItem* item) {
    return dynamic_cast<TPersonsItem*>(item) || dynamic_cast<TPersonItem*>(item) ||
           (item && Supports(item->GetPath()));
}

// The items are made without an image, so turning a path into an item reads nothing from the
// collection. Whether the person exists shows only when LoadImage or a command looks it up.
std::unique_ptr<TPathItem> TPersonProvider::CreateFromPath(const QString& path) {
    if (path == PersonsPlace)
        return std::make_unique<TPersonsItem>(path, PATH_LOAD_NO_IMAGE, 0);
    if (StartsWithAsciiCI(path, PersonsPathPrefix))
        return std::make_unique<TPersonItem>(path, PATH_LOAD_NO_IMAGE, 0);
    return nullptr;
}

bool TPersonProvider::DeletePlace(QObject* sender, TPathItemCollection& items) {
    if (items.Count() == 0)
        return false;
    // Null when the sender is not a widget; the message boxes then get no owner.
    auto* const owner = qobject_cast<QWidget*>(sender);
    const QString warning = L(QStringLiteral("Warning"));
    if (items.Count() > 1) {
        ShowMessageBoxDB(owner, L(QStringLiteral("Please delete only one person at time!")), warning,
                         TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    const auto* item = dynamic_cast<TPersonItem*>(items[0]);
    const std::shared_ptr<IDBContext> context = Context();
    const auto repository = PeopleOf(context);
    if (!item || !repository)
        return false;
    // Looked up before the question, so an item whose person is already gone ends in false without
    // asking the user anything.
    const std::unique_ptr<TPerson> person = ReadPerson(*repository, item->PersonName());
    if (!person)
        return false;
    const int count = PhotoCount(*context, person->ID);
    if (ShowMessageBoxDB(owner,
                         FormatEx(L(QStringLiteral("Do you really want to delete person \"{0}\" (Has {1} "
                                                   "reference(s) on photo(s))?")),
                                  {person->Name, count}),
                         warning, TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return false;
    const QList<qint32> photos = PhotosOfPerson(*context, person->ID);
    // When the repository refuses, no event goes out and listeners keep showing the person.
    if (!repository->DeletePersonByName(item->PersonName()))
        return false;
    TEventValues values;
    values.ID = person->ID;
    // An item made from its path alone knows only the name: the ID is the stored person's.
    CollectionEvents().DoIDEvent(sender, person->ID, {cfPersonDeleted}, values);
    AnnouncePeopleOfPhotos(photos);
    AnnouncePersonsOfTheTree(sender);
    return true;
}

// Only the first item is renamed, whatever the count. The stored person is read before the rename
// because the old name no longer finds it afterwards. The ID does not change, so the photos can
// still be collected by it once the rename is done.
bool TPersonProvider::RenamePlace(QObject* sender, TPathItemCollection& items, const QString& newName) {
    if (items.Count() == 0)
        return false;
    const auto* item = dynamic_cast<TPersonItem*>(items[0]);
    const std::shared_ptr<IDBContext> context = Context();
    const auto repository = PeopleOf(context);
    if (!item || !repository)
        return false;
    // The list renames an item made from its path, which knows only the name.
    const std::unique_ptr<TPerson> person = ReadPerson(*repository, item->PersonName());
    if (!person || !repository->RenamePerson(item->PersonName(), newName))
        return false;
    TEventValues values;
    values.ID = person->ID;
    values.FileName = newName;
    values.NewName = newName;
    // This event is queued, while those for the photos go out at once, so listeners hear of the
    // photos first. The tree's event is queued behind this one.
    AnnounceRename(sender, person->ID, {cfPersonChanged}, values);
    AnnouncePeopleOfPhotos(PhotosOfPerson(*context, person->ID));
    AnnouncePersonsOfTheTree(sender);
    return true;
}

bool TPersonProvider::ShowPlaceProperties(TPathItemCollection& items) {
    if (items.Count() == 0)
        return false;
    const auto* item = dynamic_cast<TPersonItem*>(items[0]);
    const auto repository = PeopleOf(Context());
    if (!item || !repository)
        return false;
    // Read for its ID: an item made from its path without loading its image has a PersonID of 0. A
    // person that is gone opens no window.
    const std::unique_ptr<TPerson> person = ReadPerson(*repository, item->PersonName());
    if (!person)
        return false;
    // The window answers for itself; the command ran once there is a window to run.
    const bool installed = HasPersonEditor();
    EditPerson(person->ID, nullptr);
    return installed;
}
