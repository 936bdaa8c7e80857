/*
 * Fills persons and face areas from data set rows, keeps them in ordered collections, and draws
 * person previews on demand through a replaceable maker. A person entry has a raw pointer that the
 * lookups use, plus an owning pointer when the collection must free the person, so owned and
 * borrowed persons are searched alike. Areas are read from edge coordinates but held as position
 * and size, which the rotations recompute against the turned picture.
 */
#include "uPersons.h"

#include "uFaceDetection.h"

#include "uCollectionColumns.h"
#include "uExceptions.h"

#include <mutex>

namespace {

using namespace CollectionColumns;

// The mutex covers just replacing and copying the pointer; drawing runs outside it.
struct TPreviewMakerSlot {
    std::mutex Mutex;
    std::shared_ptr<IPersonPreviewMaker> Maker;
};

TPreviewMakerSlot& PreviewMakerSlot() {
    static TPreviewMakerSlot slot;
    return slot;
}

// Stored numbers may be anything: sums and differences wrap at 32 bits instead of overflowing.
qint32 Wrap(qint64 value) {
    // For example 4000000000 becomes -294967296.
    return static_cast<qint32>(value);
}

[[noreturn]] void RaiseIndexError(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

void SetPersonPreviewMaker(std::shared_ptr<IPersonPreviewMaker> maker) {
    TPreviewMakerSlot& slot = PreviewMakerSlot();
    std::lock_guard lock(slot.Mutex);
    slot.Maker = std::move(maker);
}

std::shared_ptr<IPersonPreviewMaker> PersonPreviewMaker() {
    TPreviewMakerSlot& slot = PreviewMakerSlot();
    std::lock_guard lock(slot.Mutex);
    // Returned by value: the caller's copy keeps the maker alive if another thread replaces it in
    // the middle of a drawing.
    return slot.Maker;
}

void TPerson::Assign(const TPerson& person) {
    // Assigning a person to itself would copy the picture and drop the preview for nothing.
    if (&person == this)
        return;
    ID = person.ID;
    Name = person.Name;
    SetImage(person.Image.get());
    RelatedGroups = person.RelatedGroups;
    BirthDate = person.BirthDate;
    Comment = person.Comment;
    Phone = person.Phone;
    Address = person.Address;
    Company = person.Company;
    JobTitle = person.JobTitle;
    IMNumber = person.IMNumber;
    Email = person.Email;
    Sex = person.Sex;
    CreateDate = person.CreateDate;
    IsNew = person.IsNew;
    // A copy is the same person: without these a person taken into an owning collection would lose
    // its unique id and its count.
    UniqID = person.UniqID;
    Count = person.Count;
}

// The clone starts without a preview and draws its own when first asked.
std::unique_ptr<TPerson> TPerson::Clone() const {
    auto person = std::make_unique<TPerson>();
    person->Assign(*this);
    return person;
}

void TPerson::SetImage(const TJPEGImage* image) {
    // The copy is complete before the old picture is freed, so passing this person's own Image is
    // fine.
    Image = image ? std::make_unique<TJPEGImage>(*image) : nullptr;
    // The preview shows the picture: a kept one would show the old picture.
    Preview = QImage();
}

void TPerson::SetID(qint32 id) {
    ID = id;
    IsNew = false;
}

void TPerson::LoadFromDataSet(TDataSet& dataSet) {
    ID = dataSet.FieldByName(ObjectIdColumn).AsInteger();
    Name = dataSet.FieldByName(ObjectNameColumn).AsString().trimmed();
    // A row without the column leaves the present picture and preview alone; a row with an empty
    // value clears both.
    if (TField* image = dataSet.FindField(ImageColumn)) {
        const QByteArray bytes = image->AsBytes();
        if (bytes.isEmpty()) {
            SetImage(nullptr);
        } else {
            auto picture = std::make_unique<TJPEGImage>();
            picture->LoadFromBytes(bytes); // a damaged blob leaves the picture empty
            // Moved in directly, because SetImage would copy the picture once more; the preview
            // must therefore be dropped here as well.
            Image = std::move(picture);
            Preview = QImage();
        }
    }
    RelatedGroups = dataSet.FieldByName(RelatedGroupsColumn).AsString();
    BirthDate = dataSet.FieldByName(BirthDateColumn).AsFloat();
    Comment = dataSet.FieldByName(ObjectCommentColumn).AsString();
    Phone = dataSet.FieldByName(PhoneColumn).AsString().trimmed();
    Address = dataSet.FieldByName(AddressColumn).AsString().trimmed();
    Company = dataSet.FieldByName(CompanyColumn).AsString().trimmed();
    JobTitle = dataSet.FieldByName(JobTitleColumn).AsString().trimmed();
    IMNumber = dataSet.FieldByName(IMNumberColumn).AsString().trimmed();
    Email = dataSet.FieldByName(EmailColumn).AsString().trimmed();
    Sex = dataSet.FieldByName(SexColumn).AsInteger();
    CreateDate = dataSet.FieldByName(CreateDateColumn).AsFloat();
    UniqID = dataSet.FieldByName(ObjectUniqIdColumn).AsString().trimmed();
    if (TField* count = dataSet.FindField(ObjectsCountColumn))
        Count = count->AsInteger();
    IsNew = false;
}

// Holds a single preview: asking for 48 x 48, then 96 x 96, then 48 x 48 draws three times. The
// reference is to the member itself, so what it shows changes when another size is asked for or
// the picture is replaced.
const QImage& TPerson::GetPreview(int width, int height) {
    if (!Preview.isNull() && PreviewWidth == width && PreviewHeight == height)
        return Preview;
    // Cleared before drawing, while the size fields are written after it: if the maker throws, the
    // null preview makes the next call draw again whatever sizes are recorded.
    Preview = QImage();
    const std::shared_ptr<IPersonPreviewMaker> maker = PersonPreviewMaker();
    if (!maker)
        return Preview;
    // The maker takes a reference, so a missing picture is passed as an empty one.
    const TJPEGImage noPicture;
    Preview = maker->MakePreview(Image ? *Image : noPicture, width);
    PreviewWidth = width;
    PreviewHeight = height;
    return Preview;
}

// Accepts 0 to Count() - 1, so an empty collection rejects every index. It must run before the
// vector is indexed, which checks nothing itself.
void TPersonCollection::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        RaiseIndexError(index);
}

void TPersonCollection::Add(TPerson& person) {
    if (OwnsItems) {
        std::unique_ptr<TPerson> copy = person.Clone();
        // Taken before the move below, which leaves copy null.
        TPerson* item = copy.get();
        FItems.push_back({item, std::move(copy)});
    } else {
        // The caller's person must outlive this entry, since the lookups by name and ID read
        // through the pointer.
        FItems.push_back({&person, nullptr});
    }
}

void TPersonCollection::Clear() {
    FItems.clear();
}

void TPersonCollection::DeleteAt(int index) {
    CheckIndex(index);
    // Frees the person if the entry owns it and moves later entries down by one index.
    FItems.erase(FItems.begin() + index);
}

void TPersonCollection::FreeItems() {
    Clear();
}

// Entries point to persons stored elsewhere, so the reference stays valid when the vector grows,
// but not once an owned person is removed.
TPerson& TPersonCollection::GetPersonByIndex(int index) const {
    CheckIndex(index);
    return *FItems[index].Person;
}

// Compares addresses, not contents: in an owning collection the person given to Add is not found,
// as the entry holds its clone.
int TPersonCollection::IndexOf(const TPerson* person) const {
    for (int i = 0; i < Count(); ++i) {
        if (FItems[i].Person == person)
            return i;
    }
    return -1;
}

TPerson* TPersonCollection::GetPersonByName(const QString& name) const {
    for (const TEntry& entry : FItems) {
        if (entry.Person->Name == name)
            return entry.Person;
    }
    return nullptr;
}

TPerson* TPersonCollection::GetPersonByID(qint32 id) const {
    for (const TEntry& entry : FItems) {
        if (entry.Person->ID == id)
            return entry.Person;
    }
    return nullptr;
}

void TPersonCollection::RemoveByID(qint32 id) {
    for (int i = 0; i < Count(); ++i) {
        if (FItems[i].Person->ID == id) {
            // Stops after the first match, so a second entry with the same ID stays.
            DeleteAt(i);
            return;
        }
    }
}

void TPersonCollection::LoadFromDataSet(TDataSet& dataSet) {
    Clear();
    dataSet.First();
    while (!dataSet.Eof()) {
        auto person = std::make_unique<TPerson>();
        person->LoadFromDataSet(dataSet);
        TPerson* item = person.get();
        // Entered directly, since Add would clone the person in an owning collection and keep a
        // bare pointer to a dying object in a borrowing one.
        FItems.push_back({item, std::move(person)});
        dataSet.Next();
    }
}

std::unique_ptr<TPersonArea> TPersonArea::CreateFromFace(qint32 imageId, const TFaceDetectionResultItem* face,
                                                         qint32 personId) {
    auto area = std::make_unique<TPersonArea>();
    // Without a face the rectangle, picture size and page stay 0 and just the two ids are set.
    if (face) {
        area->X = face->X;
        area->Y = face->Y;
        area->Width = face->Width;
        area->Height = face->Height;
        area->FullWidth = face->ImageWidth;
        area->FullHeight = face->ImageHeight;
        area->Page = face->Page;
    }
    area->ImageID = imageId;
    area->PersonID = personId;
    return area;
}

std::unique_ptr<TClonableObject> TPersonArea::Clone() const {
    return std::make_unique<TPersonArea>(*this);
}

void TPersonArea::LoadFromDataSet(TDataSet& dataSet) {
    ID = dataSet.FieldByName(ObjectMappingIdColumn).AsInteger();
    // Held in 64 bits so that the subtractions below cannot overflow. Left 10 and right 110 give
    // width 100; left -2000000000 and right 2000000000 give 4000000000, which Wrap then cuts to 32
    // bits.
    const qint64 left = dataSet.FieldByName(LeftColumn).AsInteger();
    const qint64 top = dataSet.FieldByName(TopColumn).AsInteger();
    X = Wrap(left);
    Y = Wrap(top);
    Width = Wrap(dataSet.FieldByName(RightColumn).AsInteger() - left);
    Height = Wrap(dataSet.FieldByName(BottomColumn).AsInteger() - top);
    FullWidth = dataSet.FieldByName(ImageWidthColumn).AsInteger();
    FullHeight = dataSet.FieldByName(ImageHeightColumn).AsInteger();
    ImageID = dataSet.FieldByName(ImageIdColumn).AsInteger();
    PersonID = dataSet.FieldByName(ObjectIdColumn).AsInteger();
    Page = dataSet.FieldByName(PageNumberColumn).AsInteger();
}

void TPersonArea::RotateLeft() {
    // The fields are overwritten one after another while the formulas need the values from before
    // the turn.
    const TPersonArea old = *this;
    FullWidth = old.FullHeight;
    FullHeight = old.FullWidth;
    Width = old.Height;
    Height = old.Width;
    X = old.Y;
    // The old right edge becomes the top. In a 100 x 50 picture, an area at (10, 5) sized 20 x 10
    // moves to (5, 70), as 100 - 10 - 20 = 70, sized 10 x 20 in a 50 x 100 picture.
    Y = Wrap(qint64(old.FullWidth) - old.X - old.Width);
}

void TPersonArea::RotateRight() {
    const TPersonArea old = *this;
    FullWidth = old.FullHeight;
    FullHeight = old.FullWidth;
    Width = old.Height;
    Height = old.Width;
    // The old bottom edge becomes the left. The same 100 x 50 example gives X = 50 - 5 - 10 = 35
    // and Y = 10. Turning left and then right restores the area.
    X = Wrap(qint64(old.FullHeight) - old.Y - old.Height);
    Y = old.X;
}

void TPersonAreaCollection::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        RaiseIndexError(index);
}

void TPersonAreaCollection::Add(std::unique_ptr<TPersonArea> area) {
    // Null is dropped silently, so the other methods can dereference every entry unchecked.
    if (area)
        FItems.push_back(std::move(area));
}

void TPersonAreaCollection::Clear() {
    FItems.clear();
}

std::unique_ptr<TPersonArea> TPersonAreaCollection::Extract(int index) {
    CheckIndex(index);
    // Moved out first, because erase destroys whatever the slot still holds.
    std::unique_ptr<TPersonArea> area = std::move(FItems[index]);
    FItems.erase(FItems.begin() + index);
    return area;
}

TPersonArea& TPersonAreaCollection::GetAreaByIndex(int index) const {
    CheckIndex(index);
    return *FItems[index];
}

void TPersonAreaCollection::LoadFromDataSet(TDataSet& dataSet) {
    Clear();
    dataSet.First();
    while (!dataSet.Eof()) {
        auto area = std::make_unique<TPersonArea>();
        area->LoadFromDataSet(dataSet);
        FItems.push_back(std::move(area));
        dataSet.Next();
    }
}

// Each area turns within its own FullWidth and FullHeight, so areas measured at different picture
// sizes can share a collection.
void TPersonAreaCollection::RotateLeft() {
    for (auto& area : FItems)
        area->RotateLeft();
}

void TPersonAreaCollection::RotateRight() {
    for (auto& area : FItems)
        area->RotateRight();
}
