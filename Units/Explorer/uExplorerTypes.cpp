/*
 * Turns places and field sets into listed items, copies those items, and packs one of them with
 * its database context for a worker. A place goes through CreateFromPathItem, which finds its kind
 * by class and then adds what that class can tell, while records arrive as plain fields through
 * NewExplorerFileInfo. TUpdaterInfo holds its own copy of an item, made by CopyInfo through
 * SetFileInfo, so a worker does not share the object with the list it came from. The small tests
 * on path types and file names keep no state.
 */
#include "uExplorerTypes.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerSearchProviders.h"
#include "uExplorerShelfProvider.h"
#include "uFormatEx.h"
#include "uSettings.h"
#include "uTextFormats.h"
#include "uTranslate.h"

#include <QStorageInfo>

#include <array>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString DriveSizeText = QStringLiteral("{0} free of {1}");
const QString PathScope = QStringLiteral("Path");

// Names a portable copy's collection leaves beside itself while open.
const std::array<QString, 3> CollectionSideSuffixes = {
    QStringLiteral(".lumoria-wal"), QStringLiteral(".lumoria-shm"), QStringLiteral(".lumoria-journal")};

// The pointer form of dynamic_cast gives null on a mismatch where the reference form would throw.
// Classes derived from T match too, which is why the order of the checks below matters.
template <class T> bool IsA(Zarvik::TPathItem& item) {
    return dynamic_cast<T*>(&item) != nullptr;
}

// The kinds by the class of a place, first match wins: a derived class listed after its base would
// never be reached.
int FileTypeOfPathItem(Zarvik::TPathItem& item) {
    using namespace Zarvik;
    if (IsA<TDriveItem>(item))
        return EXPLORER_ITEM_DRIVE;
    if (IsA<THomeItem>(item))
        return EXPLORER_ITEM_MYCOMPUTER;
    if (IsA<TGroupsItem>(item))
        return EXPLORER_ITEM_GROUP_LIST;
    if (IsA<TGroupItem>(item))
        return EXPLORER_ITEM_GROUP;
    if (IsA<TPersonsItem>(item))
        return EXPLORER_ITEM_PERSON_LIST;
    if (IsA<TPersonItem>(item))
        return EXPLORER_ITEM_PERSON;
    if (IsA<TNetworkItem>(item))
        return EXPLORER_ITEM_NETWORK;
    if (IsA<TWorkGroupItem>(item))
        return EXPLORER_ITEM_WORKGROUP;
    if (IsA<TComputerItem>(item))
        return EXPLORER_ITEM_COMPUTER;
    if (IsA<TShareItem>(item))
        return EXPLORER_ITEM_SHARE;
    if (IsA<TPortableDeviceItem>(item))
        return EXPLORER_ITEM_DEVICE;
    if (IsA<TPortableStorageItem>(item))
        return EXPLORER_ITEM_DEVICE_STORAGE;
    if (IsA<TPortableDirectoryItem>(item))
        return EXPLORER_ITEM_DEVICE_DIRECTORY;
    if (IsA<TPortableImageItem>(item))
        return EXPLORER_ITEM_DEVICE_IMAGE;
    if (IsA<TPortableVideoItem>(item))
        return EXPLORER_ITEM_DEVICE_VIDEO;
    if (IsA<TPortableFileItem>(item))
        return EXPLORER_ITEM_DEVICE_FILE;
    if (IsA<TShelfItem>(item))
        return EXPLORER_ITEM_SHELF;
    if (IsA<TDateStackItem>(item))
        return EXPLORER_ITEM_CALENDAR;
    if (IsA<TDateStackYearItem>(item))
        return EXPLORER_ITEM_CALENDAR_YEAR;
    if (IsA<TDateStackMonthItem>(item))
        return EXPLORER_ITEM_CALENDAR_MONTH;
    if (IsA<TDateStackDayItem>(item))
        return EXPLORER_ITEM_CALENDAR_DAY;
    if (IsA<TSearchItem>(item))
        return EXPLORER_ITEM_SEARCH;
    if (IsA<TCollectionItem>(item))
        return EXPLORER_ITEM_COLLECTION;
    if (IsA<TCollectionFolder>(item))
        return EXPLORER_ITEM_COLLECTION_DIRECTORY;
    if (IsA<TCollectionDeletedItemsFolder>(item))
        return EXPLORER_ITEM_COLLECTION_DELETED;
    if (IsA<TCollectionDuplicateItemsFolder>(item))
        return EXPLORER_ITEM_COLLECTION_DUPLICATES;
    // Any class without a check above ends here, so a new kind of place is listed as a plain
    // folder until it gets its own line.
    return EXPLORER_ITEM_FOLDER;
}

} // namespace

TExplorerPath ExplorerPath(const QString& path, int pType) {
    TExplorerPath result;
    result.Path = path;
    result.PType = pType;
    return result;
}

// The defaults given to ReadBool equal the initialisers in TExplorerViewInfo, so a change to one
// belongs in the other as well. ShowPrivate, FileToSelect, View and PictureSize are not read here
// and are left for the caller to fill.
TExplorerViewInfo ReadExplorerViewOptions() {
    TAppSettings& settings = AppSettings();
    TExplorerViewInfo info;
    const auto read = [&](const char* key, bool defaultValue) {
        return settings.ReadBool(OptionsSection, QString::fromLatin1(key), defaultValue);
    };
    info.ShowFolders = read("Explorer_ShowFolders", true);
    info.ShowSimpleFiles = read("Explorer_ShowSimpleFiles", true);
    info.ShowImageFiles = read("Explorer_ShowImageFiles", true);
    info.ShowHiddenFiles = read("Explorer_ShowHiddenFiles", false);
    info.ShowAttributes = read("Explorer_ShowAttributes", true);
    info.ShowThumbnailsForFolders = read("Explorer_ShowThumbnailsForFolders", true);
    info.SaveThumbnailsForFolders = read("Explorer_SaveThumbnailsForFolders", true);
    info.ShowThumbnailsForImages = read("Explorer_ShowThumbnailsForImages", true);
    info.ShowThumbnailsForVideo = read("Explorer_ShowThumbnailsForVideo", true);
    return info;
}

TExplorerFileInfo::TExplorerFileInfo() = default;

std::unique_ptr<TExplorerFileInfo> TExplorerFileInfo::CreateFromPathItem(Zarvik::TPathItem& item) {
    auto info = std::make_unique<TExplorerFileInfo>();
    info->FileName = item.GetPath();
    info->Name = item.GetDisplayName();
    // Two calls for the same place give items with different GUIDs, so items made here cannot be
    // matched by ItemGUID across listings; the path in FileName has to serve for that.
    info->ItemGUID = GetRandomGUID();
    info->Include = true;
    info->Exists = 1;
    info->FileType = FileTypeOfPathItem(item);
    // Only one branch runs. Device images bring their dimensions as well as their size, videos and
    // other device files the size alone, and places of other classes pass through with just the
    // common fields.
    if (auto* group = dynamic_cast<TGroupItem*>(&item)) {
        info->Comment = group->Comment();
        info->KeyWords = group->KeyWords();
    } else if (auto* person = dynamic_cast<TPersonItem*>(&item)) {
        info->Comment = person->Comment();
        info->ID = person->PersonID();
    } else if (auto* image = dynamic_cast<TPortableImageItem*>(&item)) {
        info->FileSize = image->GetFileSize();
        info->Width = image->Width;
        info->Height = image->Height;
    } else if (dynamic_cast<TPortableVideoItem*>(&item) || dynamic_cast<TPortableFileItem*>(&item)) {
        info->FileSize = item.GetFileSize();
    }
    // The sizes are asked only of a volume that is valid and ready, so an empty card reader keeps
    // the comment of a new item. bytesAvailable counts what the current user may still use, which
    // can be less than all the free space on the volume.
    if (info->FileType == EXPLORER_ITEM_DRIVE) {
        const QStorageInfo storage(item.GetPath());
        if (storage.isValid() && storage.isReady())
            info->Comment = DriveSizeComment(storage.bytesAvailable(), storage.bytesTotal());
    }
    return info;
}

// Gives the base class an object of this type to fill. The static_cast in CopyInfo is right only
// as long as the base copy is built on the object made here.
std::unique_ptr<TMediaItem> TExplorerFileInfo::CreateEmpty() const {
    return std::make_unique<TExplorerFileInfo>();
}

std::unique_ptr<TMediaItem> TExplorerFileInfo::Copy() const {
    return CopyInfo();
}

std::unique_ptr<TExplorerFileInfo> TExplorerFileInfo::CopyInfo() const {
    // The qualified call bypasses the virtual Copy. A plain Copy() would come back to CopyInfo and
    // recurse without end.
    std::unique_ptr<TMediaItem> copy = TMediaItem::Copy();
    auto* info = static_cast<TExplorerFileInfo*>(copy.release());
    std::unique_ptr<TExplorerFileInfo> result(info);
    // These fields are copied by hand, so a field added to the class must be added here or copies
    // lose it. ItemGUID is kept, not renewed: the copy stands for the same listed item, and a
    // worker's result can be matched to it.
    result->IsBigImage = IsBigImage;
    result->ItemGUID = ItemGUID;
    result->FileType = FileType;
    result->Tag = Tag;
    result->Loaded = Loaded;
    result->ImageIndex = ImageIndex;
    return result;
}

// Narrows the base list's item to the explorer type. A plain media item that got in through the
// base class makes the cast null and raises the exception instead of being read as the wrong type.
// The list keeps ownership of what the reference points to.
TExplorerFileInfo& TExplorerFileInfos::GetValueByIndex(int index) const {
    auto* info = dynamic_cast<TExplorerFileInfo*>(&TMediaItemCollection::GetValueByIndex(index));
    if (!info)
        throw EInvalidOperation(QStringLiteral("Not an explorer item at %1").arg(index));
    return *info;
}

void TExplorerFileInfos::SetValueByIndex(int index, std::unique_ptr<TExplorerFileInfo> item) {
    TMediaItemCollection::SetValueByIndex(index, std::move(item));
}

std::unique_ptr<TExplorerFileInfo> NewExplorerFileInfo(const TExplorerFileInfoFields& fields) {
    auto info = std::make_unique<TExplorerFileInfo>();
    info->FileName = fields.FileName;
    info->FileType = fields.FileType;
    info->ImageIndex = fields.ImageIndex;
    info->ItemGUID = fields.ItemGUID;
    info->ID = fields.ID;
    info->Rating = fields.Rating;
    info->Rotation = fields.Rotation;
    info->Access = fields.Access;
    info->FileSize = fields.FileSize;
    info->Comment = fields.Comment;
    info->KeyWords = fields.KeyWords;
    info->Groups = fields.Groups;
    info->Date = fields.Date;
    info->IsDate = fields.IsDate;
    info->Encrypted = fields.Encrypted;
    info->Include = fields.Include;
    // Exists is not among the fields, so each item built here starts as existing. Name is not set
    // either, unlike in CreateFromPathItem.
    info->Exists = 1;
    return info;
}

TExplorerFileInfo& NewExplorerFileInfo(TExplorerFileInfos& list, const TExplorerFileInfoFields& fields) {
    std::unique_ptr<TExplorerFileInfo> info = NewExplorerFileInfo(fields);
    // The reference is taken before the move because info is null afterwards. Moving the
    // unique_ptr leaves the object at its address, so the reference stays good for as long as the
    // list keeps the item.
    TExplorerFileInfo& added = *info;
    list.Add(std::move(info));
    return added;
}

bool IsInfoDependentPathType(int pType) {
    switch (pType) {
    case EXPLORER_ITEM_FOLDER:
    case EXPLORER_ITEM_DRIVE:
    case EXPLORER_ITEM_SHARE:
    case EXPLORER_ITEM_SEARCH:
    case EXPLORER_ITEM_DEVICE_STORAGE:
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
    case EXPLORER_ITEM_SHELF:
        return false;
    // Kinds not named above count as dependent, so a new kind starts on that side: a group (15) or
    // a calendar day (26) gives true, a folder (0) false.
    default:
        return true;
    }
}

QString DriveSizeComment(qint64 freeBytes, qint64 totalBytes) {
    // QStorageInfo reports -1 for a volume that is not valid, and this covers that as well as 0. A
    // full drive with 0 free bytes and a positive total still gets its text.
    if (totalBytes <= 0)
        return QString();
    return FormatEx(TranslateText(DriveSizeText, PathScope), {SizeInText(freeBytes), SizeInText(totalBytes)});
}

// Compares only the end of the name, ignoring case, so a bare name and a full path both work.
// "Trip.LUMORIA-WAL" matches, while "Trip.lumoria" and "Trip.lumoria-wal.bak" do not.
bool IsCollectionSideFile(const QString& fileName) {
    for (const QString& suffix : CollectionSideSuffixes)
        if (fileName.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

std::unique_ptr<TUpdaterInfo> TUpdaterInfo::CreateForItem(std::shared_ptr<IDBContext> context,
                                                          const TExplorerFileInfo& item) {
    auto info = std::make_unique<TUpdaterInfo>();
    info->Context = std::move(context);
    info->SetFileInfo(&item);
    return info;
}

void TUpdaterInfo::Assign(const TUpdaterInfo& source) {
    // Assigning to itself would replace FileInfo with a fresh copy and free the object that a
    // caller may still be pointing to.
    if (&source == this)
        return;
    Context = source.Context;
    IsUpdater = source.IsUpdater;
    UpdateDB = source.UpdateDB;
    ProcHelpAfterUpdate = source.ProcHelpAfterUpdate;
    NewFileItem = source.NewFileItem;
    SkipPreviewReload = source.SkipPreviewReload;
    SetFileInfo(source.FileInfo.get());
}

std::unique_ptr<TUpdaterInfo> TUpdaterInfo::CopyOf(const TUpdaterInfo& source) {
    auto info = std::make_unique<TUpdaterInfo>();
    info->Assign(source);
    return info;
}

void TUpdaterInfo::SetFileInfo(const TExplorerFileInfo* item) {
    // The new copy is complete before the assignment frees the old one, so item may even be the
    // held FileInfo itself.
    FileInfo = item ? item->CopyInfo() : nullptr;
}

QString TUpdaterInfo::FileName() const {
    return FileInfo ? FileInfo->FileName : QString();
}

qint32 TUpdaterInfo::ID() const {
    // 0 does not tell a missing item from an item whose ID is 0; where that matters, test
    // FileInfo.
    return FileInfo ? FileInfo->ID : 0;
}

TGUID TUpdaterInfo::ItemGUID() const {
    return FileInfo ? FileInfo->ItemGUID : GetEmptyGUID();
}
