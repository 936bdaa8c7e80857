/*
 * Moves one picture record between a dataset row, a file path, copies of itself and event values,
 * and keeps such records in an ordered collection that owns them. LoadFromRow fills an item
 * through the column adapter and SaveToDataSet writes the editable columns back; the thumbnail is
 * loaded by a separate call that relies on the encryption state found by the first. The collection
 * marks its current item by a flag on the item itself, so the mark moves along when items change
 * places. Its remaining methods reduce all items to one answer: whether a field differs, what they
 * share, or which value is most frequent.
 */
#include "uMediaItem.h"

#include "CmpUnit.h"
#include "uCollectionEvents.h"
#include "uFileUtils.h"
#include "uGroups.h"
#include "uList64.h"
#include "uLogger.h"
#include "uStoredFileNames.h"
#include "uThumbnailDecrypter.h"

#include <cmath>
#include <utility>

namespace {

const QString IndexBelowZeroMessage = QStringLiteral("Index is out of range - index should be 0 or grater!");
const QString IndexOutOfRangeMessage = QStringLiteral("Index is out of range!");

// Real paths are split at "/" only.
QString FileNamePart(const QString& path) {
    // Without a slash the search gives -1, so the part starts at 0 and the whole text is the name;
    // "/a/b.jpg" gives "b.jpg".
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The slash is left off: "/a/b.jpg" gives "/a". A file in the root and a bare name both give an
// empty folder and so compare as equal.
QString FolderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Truncation goes toward zero, so 45000.75 gives 0.75 and -1.25 gives -0.25.
TDateTime Fraction(TDateTime value) {
    return value - std::trunc(value);
}

using TItems = std::vector<std::unique_ptr<TMediaItem>>;

// Comparing with the first item is enough: if all equal it, they equal one another. The first item
// is touched only inside the loop, so an empty list gives false.
template <class T> bool AnyDiffersFromFirst(const TItems& items, T TMediaItem::*field) {
    for (const auto& item : items)
        if (!((*item).*field == (*items.front()).*field))
            return true;
    return false;
}

// The groups every given group string holds, in the first one's order.
QString CommonGroups(const QStringList& groupStrings) {
    if (groupStrings.isEmpty())
        return QString();
    TGroups common = TGroups::CreateFromString(groupStrings.front());
    // Starts from the first string's groups and strikes out what a later one lacks: A, B, C
    // against C, A leaves A, C. It stops as soon as nothing is left.
    for (qsizetype i = 1; i < groupStrings.size() && common.Count() > 0; ++i) {
        const TGroups groups = TGroups::CreateFromString(groupStrings[i]);
        if (groups.Count() == 0)
            return QString();
        // Runs backwards so that a deletion does not shift the groups still to be checked.
        for (int j = common.Count() - 1; j >= 0; --j)
            if (!groups.HasGroup(common.Items(j)))
                common.Delete(j);
    }
    return common.ToString();
}

} // namespace

// The block is allocated on the first call, so an item without a histogram does not carry 4,104
// bytes. A new block starts as zeros, so a shorter histogram read into it leaves zeros behind it.
// The span points into memory this object owns and must not outlive it.
std::span<quint8, HistogramBlockSize> THistogramBlock::Bytes() {
    if (!FBytes)
        FBytes = std::make_unique<std::array<quint8, HistogramBlockSize>>();
    return *FBytes;
}

TMediaItem::TMediaItem() = default;
TMediaItem::~TMediaItem() = default;

// Selected is set here and not in LoadFromRow, so reloading an item that is already in a list
// keeps the user's selection.
std::unique_ptr<TMediaItem> TMediaItem::CreateFromDataSet(TDataSet& dataSet) {
    auto item = std::make_unique<TMediaItem>();
    item->InfoLoaded = true;
    item->Selected = true;
    item->LoadFromDataSet(dataSet);
    return item;
}

// Only the path and names are set; the file is not opened, so its size and picture data are not
// known yet.
std::unique_ptr<TMediaItem> TMediaItem::CreateFromFile(const QString& path) {
    auto item = std::make_unique<TMediaItem>();
    item->FileName = path;
    item->StoredFileName = path;
    item->Name = FileNamePart(path);
    return item;
}

// The adapter lives for this one call and looks its columns up anew each time. To read many rows,
// keep one adapter and call LoadFromRow.
void TMediaItem::LoadFromDataSet(TDataSet& dataSet) {
    LoadFromRow(TImageTableAdapter(dataSet));
}

void TMediaItem::LoadFromRow(const TImageTableAdapter& adapter) {
    // The old picture may belong to another row or an earlier state, so it is dropped;
    // LoadThumbnail has to be called again to get one.
    Image.reset();
    ID = adapter.GetID();
    Name = adapter.GetName();
    StoredFileName = adapter.GetFileName();
    // Both forms are kept: FileName is used to reach the file, while StoredFileName goes back to
    // the row unchanged on saving.
    FileName = FromStoredFileName(StoredFileName);
    KeyWords = adapter.GetKeyWords();
    FileSize = adapter.GetFileSize();
    Rotation = adapter.GetRotation();
    Rating = adapter.GetRating();
    Access = adapter.GetAccess();
    Attr = adapter.GetAttr();
    Comment = adapter.GetComment();
    Date = adapter.GetDate();
    Time = adapter.GetTime();
    IsDate = adapter.GetIsDate();
    IsTime = adapter.GetIsTime();
    Groups = adapter.GetGroups();
    ImageHash = adapter.GetImageHash();
    Width = adapter.GetWidth();
    Height = adapter.GetHeight();
    // Encryption has no column accessor of its own; it is read off the thumbnail bytes.
    // LoadThumbnail depends on this value.
    Encrypted = IsEncryptedThumbnail(adapter.GetThumbField().AsRawBytes());
    Include = adapter.GetInclude();
    Links = adapter.GetLinks();
    Colors = adapter.GetColors();
    ViewCount = adapter.GetViewCount();
    DateUpdated = adapter.GetDateUpdated();
    // A row without a histogram leaves the block as it was, as a copy of none would.
    if (adapter.HasHistogram())
        adapter.ReadHistogram(Histogram.Bytes());
    InfoLoaded = true;
}

std::unique_ptr<TMediaItem> TMediaItem::CreateEmpty() const {
    return std::make_unique<TMediaItem>();
}

// Adds to Assign a clone of the search data. The picture is not copied, so the new item has none
// until it is loaded.
std::unique_ptr<TMediaItem> TMediaItem::Copy() const {
    auto item = CreateEmpty();
    item->Assign(*this);
    if (SearchData)
        item->SearchData.reset(static_cast<TSearchDataExtension*>(SearchData->Clone().release()));
    return item;
}

// Image, Histogram, SearchData and IsCurrent are not touched: the target keeps its own. Any new
// field has to be added here by hand, or copies will silently lack it.
void TMediaItem::Assign(const TMediaItem& source) {
    if (&source == this)
        return;
    ID = source.ID;
    Name = source.Name;
    FileName = source.FileName;
    StoredFileName = source.StoredFileName;
    Comment = source.Comment;
    Groups = source.Groups;
    FileSize = source.FileSize;
    Rotation = source.Rotation;
    Rating = source.Rating;
    Access = source.Access;
    Date = source.Date;
    Time = source.Time;
    IsDate = source.IsDate;
    IsTime = source.IsTime;
    Encrypted = source.Encrypted;
    KeyWords = source.KeyWords;
    InfoLoaded = source.InfoLoaded;
    Include = source.Include;
    Links = source.Links;
    Selected = source.Selected;
    ImageHash = source.ImageHash;
    Tag = source.Tag;
    ImageDecrypted = source.ImageDecrypted;
    Width = source.Width;
    Height = source.Height;
    Exists = source.Exists;
    Colors = source.Colors;
    ViewCount = source.ViewCount;
    DateUpdated = source.DateUpdated;
    HasExif = source.HasExif;
    // A copy is "the same values": a missing or deleted record stays marked as such.
    Attr = source.Attr;
    // The location is cloned because each item owns its own; a source without one also removes the
    // target's.
    GeoLocation = source.GeoLocation ? source.GeoLocation->Clone() : nullptr;
}

// With takeImage the picture is moved, so the source is left without one, and a source that had
// none clears the target's. Without it the target keeps the picture it had.
void TMediaItem::Assign(TMediaItem& source, bool takeImage) {
    // Taking its own picture would drop it.
    if (&source == this)
        return;
    Assign(static_cast<const TMediaItem&>(source));
    if (takeImage)
        Image = std::move(source.Image);
}

// A picture held in memory counts as existing and the disk is not asked.
bool TMediaItem::FileExists() const {
    return IsInMemoryImage() || FileExistsSafe(FileName);
}

// Keeps the answer in Exists, 1 for found and -1 for not found, so it can be read later without
// going to the disk. It is a snapshot and does not follow later changes.
void TMediaItem::CheckFileExists() {
    Exists = FileExistsSafe(FileName) ? 1 : -1;
}

void TMediaItem::SetGeoLocation(double latitude, double longitude) {
    GeoLocation = std::make_unique<TGeoLocation>(latitude, longitude);
}

// The dataset must stand on this item's row and Encrypted must already match that row, as it does
// after LoadFromRow. Image is replaced in every case, so afterwards it is not null but may be
// empty.
void TMediaItem::LoadThumbnail(TDataSet& dataSet) {
    const QByteArray blob = TImageTableAdapter(dataSet).GetThumbField().AsBytes();
    Image = std::make_unique<TJPEGImage>();
    if (Encrypted) {
        // No result means the bytes could not be decrypted; the new picture then simply stays
        // empty.
        const std::optional<QByteArray> bytes = DecryptThumbnail(blob);
        if (bytes)
            Image->LoadFromBytes(*bytes);
        // Set from the picture, not from the decryption, so decrypted bytes that are no readable
        // picture also count as not decrypted.
        ImageDecrypted = !Image->Empty();
        return;
    }
    // A row without a thumbnail is normal and passes silently; only bytes that fail to load are
    // logged.
    if (!Image->LoadFromBytes(blob) && !blob.isEmpty())
        EventLog(
            QStringLiteral(":TMediaItem::LoadThumbnail() the thumbnail is no JPEG picture, ID = %1").arg(ID));
}

// The dataset must already be in edit or insert state, and posting is left to the caller. The ID,
// the thumbnail and the histogram are not written, so changes to them need their own path.
void TMediaItem::SaveToDataSet(TDataSet& dataSet) const {
    TImageTableAdapter adapter(dataSet);
    adapter.SetName(Name);
    adapter.SetFileName(StoredFileName);
    adapter.SetKeyWords(KeyWords);
    adapter.SetFileSize(FileSize);
    adapter.SetRotation(Rotation);
    adapter.SetRating(Rating);
    adapter.SetAccess(Access);
    adapter.SetAttr(Attr);
    adapter.SetComment(Comment);
    adapter.SetDate(Date);
    // SetTime stores what it is given, so the day part has to be cut off here: 45000.75 is written
    // as 0.75. SetDate does its own cutting.
    adapter.SetTime(Fraction(Time));
    adapter.SetIsDate(IsDate);
    adapter.SetIsTime(IsTime);
    adapter.SetGroups(Groups);
    adapter.SetImageHash(ImageHash);
    adapter.SetWidth(Width);
    adapter.SetHeight(Height);
    adapter.SetInclude(Include);
    adapter.SetLinks(Links);
    adapter.SetColors(Colors);
    adapter.SetViewCount(ViewCount);
    adapter.SetDateUpdated(DateUpdated);
}

void TMediaItem::ToEventValues(TEventValues& values) const {
    values.ID = ID;
    values.FileName = FileName;
    values.Rotation = Rotation;
    values.Rating = Rating;
    values.Comment = Comment;
    values.KeyWords = KeyWords;
    values.Access = Access;
    values.Attr = Attr;
    values.Date = Date;
    // Cut to the fraction as in SaveToDataSet, so a listener gets the same time the row would
    // hold.
    values.Time = Fraction(Time);
    values.IsDate = IsDate;
    values.IsTime = IsTime;
    values.Groups = Groups;
    values.IsEncrypted = Encrypted;
    values.Include = Include;
}

// Only fields flagged in params are taken, so members of values that the sender left unset do no
// harm. Changes to ID, file name, Attr or Include are not picked up here.
void TMediaItem::TakeEventValues(const TChangedFields& params, const TEventValues& values) {
    if (params.Contains(cfRotation))
        Rotation = values.Rotation;
    if (params.Contains(cfRating))
        Rating = values.Rating;
    if (params.Contains(cfComment))
        Comment = values.Comment;
    if (params.Contains(cfKeyWords))
        KeyWords = values.KeyWords;
    if (params.Contains(cfLinks))
        Links = values.Links;
    if (params.Contains(cfAccess))
        Access = values.Access;
    if (params.Contains(cfDate))
        Date = values.Date;
    if (params.Contains(cfTime))
        Time = values.Time;
    if (params.Contains(cfIsDate))
        IsDate = values.IsDate;
    if (params.Contains(cfIsTime))
        IsTime = values.IsTime;
    if (params.Contains(cfGroups))
        Groups = values.Groups;
    if (params.Contains(cfEncryption))
        Encrypted = values.IsEncrypted;
}

// A null item is ignored. The other methods dereference every entry without a check, so no null
// may ever get into FItems.
void TMediaItemCollection::Add(std::unique_ptr<TMediaItem> item) {
    if (item)
        FItems.push_back(std::move(item));
}

// Asks the file for its size; a caller that already knows it can use the other overload and avoid
// that.
TMediaItem& TMediaItemCollection::AddFile(const QString& path) {
    return AddFile(path, GetFileSizeByStream(path));
}

// The reference points to the item, not to the list slot, so it stays valid while the list grows
// and ends when the item is deleted or replaced. Unlike CreateFromFile, this leaves Name and
// StoredFileName unset.
TMediaItem& TMediaItemCollection::AddFile(const QString& path, qint64 fileSize) {
    auto item = std::make_unique<TMediaItem>();
    item->FileName = path;
    item->Include = true;
    item->FileSize = fileSize;
    FItems.push_back(std::move(item));
    return *FItems.back();
}

// Makes deep copies. The check for itself is needed because Clear would destroy the source before
// it is copied.
void TMediaItemCollection::Assign(const TMediaItemCollection& other) {
    if (&other == this)
        return;
    Clear();
    for (const auto& item : other.FItems)
        FItems.push_back(item->Copy());
    // Copy does not carry the current mark, so it is set again by index. If the source had no mark
    // the index is 0, and the first copy becomes explicitly marked.
    const int current = other.CurrentIndex();
    if (current >= 0)
        SetCurrentIndex(current);
    ListItem = other.ListItem;
    ListItemEditable = other.ListItemEditable;
}

void TMediaItemCollection::Clear() {
    FItems.clear();
}

// Hands all items to the caller, who now owns them, and leaves an empty collection that can be
// filled again.
std::vector<std::unique_ptr<TMediaItem>> TMediaItemCollection::ClearWithoutFree() {
    return std::exchange(FItems, {});
}

// Destroys the item, which ends all references to it. If it was the current one, CurrentIndex
// falls back to 0.
void TMediaItemCollection::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

// The pointer is moved out before its slot is erased, so the item survives and passes to the
// caller with its marks unchanged.
std::unique_ptr<TMediaItem> TMediaItemCollection::Extract(int index) {
    CheckIndex(index);
    std::unique_ptr<TMediaItem> item = std::move(FItems[index]);
    FItems.erase(FItems.begin() + index);
    return item;
}

// Both indexes are checked before anything moves. Only the pointers are swapped, so references
// stay valid and the current mark travels with its item.
void TMediaItemCollection::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[index1], FItems[index2]);
}

// Valid indexes run from 0 to Count() - 1, so on an empty collection every index raises.
void TMediaItemCollection::CheckIndex(int index) const {
    if (index < 0)
        throw EInvalidOperation(IndexBelowZeroMessage);
    if (index >= Count())
        throw EInvalidOperation(IndexOutOfRangeMessage);
}

TMediaItem& TMediaItemCollection::GetValueByIndex(int index) const {
    CheckIndex(index);
    return *FItems[index];
}

// The index is checked even for a null item, which then changes nothing. Otherwise the old item is
// destroyed and references to it end.
void TMediaItemCollection::SetValueByIndex(int index, std::unique_ptr<TMediaItem> item) {
    CheckIndex(index);
    if (item)
        FItems[index] = std::move(item);
}

// Returns -1 only for an empty collection. Item 0 needs no test, as it is the answer both when
// marked and when nothing is; if several were marked, the last would win.
int TMediaItemCollection::CurrentIndex() const {
    if (FItems.empty())
        return -1;
    for (int i = Count() - 1; i >= 1; --i)
        if (FItems[i]->IsCurrent)
            return i;
    return 0;
}

TMediaItem& TMediaItemCollection::SetCurrentIndex(int index) {
    // Fetched first, so a bad index raises while the old mark is still in place.
    TMediaItem& current = GetValueByIndex(index);
    for (const auto& item : FItems)
        item->IsCurrent = false;
    current.IsCurrent = true;
    return current;
}

// Searches behind the current item, then from the start up to and including it. With five items,
// current 3 and items 1 and 3 selected, it tries 4, 0 and 1 and stops at 1. A sole selected item
// stays current, and with none selected nothing changes.
void TMediaItemCollection::NextSelected() {
    const int current = CurrentIndex();
    for (int i = current + 1; i < Count(); ++i) {
        if (FItems[i]->Selected) {
            SetCurrentIndex(i);
            return;
        }
    }
    for (int i = 0; i <= current; ++i) {
        if (FItems[i]->Selected) {
            SetCurrentIndex(i);
            return;
        }
    }
}

void TMediaItemCollection::PreviousSelected() {
    const int current = CurrentIndex();
    // This return is needed: on an empty collection the wrap-around loop would start at -1, pass
    // its test against a current index of -1 and read before the first item.
    if (current < 0)
        return;
    for (int i = current - 1; i >= 0; --i) {
        if (FItems[i]->Selected) {
            SetCurrentIndex(i);
            return;
        }
    }
    // Wraps from the last item down to the current one, which is included so that a sole selected
    // item is found again.
    for (int i = Count() - 1; i >= current; --i) {
        if (FItems[i]->Selected) {
            SetCurrentIndex(i);
            return;
        }
    }
}

int TMediaItemCollection::SelectedCount() const {
    int count = 0;
    for (const auto& item : FItems)
        count += item->Selected ? 1 : 0;
    return count;
}

bool TMediaItemCollection::HasItemsWithoutID() const {
    for (const auto& item : FItems)
        if (item->ID == 0)
            return true;
    return false;
}

// Summed in 64 bits, since a few large files already exceed a 32-bit total.
qint64 TMediaItemCollection::TotalFileSize() const {
    qint64 total = 0;
    for (const auto& item : FItems)
        total += item->FileSize;
    return total;
}

qint64 TMediaItemCollection::TotalViewCount() const {
    qint64 total = 0;
    for (const auto& item : FItems)
        total += item->ViewCount;
    return total;
}

bool TMediaItemCollection::CommentsDiffer() const {
    return Count() >= 2 && AnyDiffersFromFirst(FItems, &TMediaItem::Comment);
}

bool TMediaItemCollection::DatesDiffer() const {
    return Count() >= 2 && AnyDiffersFromFirst(FItems, &TMediaItem::Date);
}

// The stored numbers are compared exactly, so times that look alike but differ by a tiny fraction
// count as different.
bool TMediaItemCollection::TimesDiffer() const {
    return Count() >= 2 && AnyDiffersFromFirst(FItems, &TMediaItem::Time);
}

bool TMediaItemCollection::WidthsDiffer() const {
    return Count() >= 2 && AnyDiffersFromFirst(FItems, &TMediaItem::Width);
}

bool TMediaItemCollection::HeightsDiffer() const {
    return Count() >= 2 && AnyDiffersFromFirst(FItems, &TMediaItem::Height);
}

bool TMediaItemCollection::IncludeDiffers() const {
    return Count() >= 2 && AnyDiffersFromFirst(FItems, &TMediaItem::Include);
}

// Only the direct folder counts, and letter case matters: files in "/a" and "/a/b" differ.
bool TMediaItemCollection::FoldersDiffer() const {
    if (Count() < 2)
        return false;
    const QString first = FolderPart(FItems.front()->FileName);
    for (const auto& item : FItems)
        if (FolderPart(item->FileName) != first)
            return true;
    return false;
}

// An empty result can mean differing comments or one shared empty comment; CommentsDiffer tells
// them apart.
QString TMediaItemCollection::SharedComment() const {
    if (FItems.empty() || CommentsDiffer())
        return QString();
    return FItems.front()->Comment;
}

// One item without groups makes the result empty.
QString TMediaItemCollection::SharedGroups() const {
    QStringList groups;
    for (const auto& item : FItems)
        groups.append(item->Groups);
    return CommonGroups(groups);
}

// Items that are not selected have no say; with none selected the list is empty and so is the
// result.
QString TMediaItemCollection::SharedGroupsOfSelected() const {
    QStringList groups;
    for (const auto& item : FItems)
        if (item->Selected)
            groups.append(item->Groups);
    return CommonGroups(groups);
}

QString TMediaItemCollection::SharedKeyWords() const {
    QStringList texts;
    for (const auto& item : FItems)
        texts.append(item->KeyWords);
    QString common;
    GetCommonWords(texts, common);
    return common;
}

TLinksInfo TMediaItemCollection::SharedLinks() const {
    QStringList texts;
    for (const auto& item : FItems)
        texts.append(item->Links);
    TLinksInfo common;
    GetCommonLinks(texts, common);
    return common;
}

// Each item gives one vote, selected or not. How a tie or an empty collection is settled is up to
// TList64.
TDateTime TMediaItemCollection::MostFrequentDate() const {
    TList64 values;
    for (const auto& item : FItems)
        values.AddDateTime(item->Date);
    return values.MaxStatDateTime();
}

TDateTime TMediaItemCollection::MostFrequentTime() const {
    TList64 values;
    for (const auto& item : FItems)
        values.AddDateTime(item->Time);
    return values.MaxStatDateTime();
}

qint32 TMediaItemCollection::MostFrequentRating() const {
    TList64 values;
    for (const auto& item : FItems)
        values.AddInteger(item->Rating);
    return values.MaxStatInteger();
}

bool TMediaItemCollection::MostFrequentInclude() const {
    TList64 values;
    for (const auto& item : FItems)
        values.AddBoolean(item->Include);
    return values.MaxStatBoolean();
}

bool TMediaItemCollection::MostFrequentIsDate() const {
    TList64 values;
    for (const auto& item : FItems)
        values.AddBoolean(item->IsDate);
    return values.MaxStatBoolean();
}

bool TMediaItemCollection::MostFrequentIsTime() const {
    TList64 values;
    for (const auto& item : FItems)
        values.AddBoolean(item->IsTime);
    return values.MaxStatBoolean();
}
