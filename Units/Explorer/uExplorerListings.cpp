/*
 * Fills the explorer window, from its worker thread, with places that are not read as one folder.
 * RunPlaceListing picks a routine by FMode and tells the caller whether the place was dealt with.
 * Provider children and collection results come in packets, each with a new FFiles that lives
 * until DeliverPacket has run. File searches and the shelf keep one FFiles for the whole run,
 * gather items through AddItemToPacket and hand them over in Flush. FFolder and FMask are shared
 * state that some routines rewrite.
 */
#include "uExplorerListings.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Network.h"
#include "Zarvik.PathProviders.h"
#include "uAssociatedIcons.h"
#include "uDBContext.h"
#include "uDBIcons.h"
#include "uDateTime.h"
#include "uExceptions.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uExplorerCollectionProvider.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerThread.h"
#include "uExplorerUpdateManager.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uLogger.h"
#include "uNetworkBrowsing.h"
#include "uPathUtils.h"
#include "uPhotoShelf.h"
#include "uPlatformFiles.h"
#include "uSearchQuery.h"

#include <QDate>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace {

const QString Ellipsis = QStringLiteral("...");
const QString HomeText = QStringLiteral("Loading \"My computer\" directory");
const QString NetworkText = QStringLiteral("Scanning network");
const QString WorkgroupText = QStringLiteral("Scanning workgroup");
const QString ComputerText = QStringLiteral("Opening computer");
const QString PersonsText = QStringLiteral("Loading persons");
const QString GroupsText = QStringLiteral("Loading groups");
const QString CameraText = QStringLiteral("Loading camera images");
const QString CalendarText = QStringLiteral("Loading calendar");
const QString LoadingText = QStringLiteral("Loading");
const QString NetworkErrorText = QStringLiteral("Error opening network \"%s\"!");
const QString ComputerErrorText = QStringLiteral("Error opening computer \"%s\"!");
const QString NoNetworkDiscoveryText = QStringLiteral(
    "Computers on the network cannot be found: the Avahi daemon does not run on this computer.");
const QString PersonsHintText = QStringLiteral("Learn more about creating and using persons");
const QString PersonsHelpKeyword = QStringLiteral("persons");
const QString NetworkName = QStringLiteral("Network");
const QString PersonsPath = QStringLiteral("Persons");
const QString GroupsPath = QStringLiteral("Groups");
const QString DeletedFilesText = QStringLiteral(":DeletedFiles:");
const QString DuplicatesText = QStringLiteral(":Duplicates:");
constexpr int PathLoadForImageList = 8;
constexpr int ProgramIconIndex = 80;
constexpr qint64 FlushIntervalMs = 500;
constexpr TDateTime OneDay = 1.0;

// Query sort codes by the search parameters' sort mode.
int QuerySortCode(int sortMode) {
    // The position is the parameters' mode: 2 gives code 3, 3 gives code 2 and 7 gives code 8.
    // Code 7 cannot come from here; CollectionPlaces sets it itself for the duplicates. A mode
    // outside 0..7 gives 0 instead of reading past the table.
    static const int codes[] = {0, 1, 3, 2, 4, 5, 6, 8};
    return sortMode >= 0 && sortMode < 8 ? codes[sortMode] : 0;
}

TDateTime DateOf(int year, int month, int day) {
    return DateTimeFromQDateTime(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

// Walks from the item itself up through its parents to the first one of type T. The caller gets a
// borrowed pointer; a null item gives null.
template <class T> T* Nearest(Zarvik::TPathItem* item) {
    for (; item; item = item->GetParent())
        if (auto* found = dynamic_cast<T*>(item))
            return found;
    return nullptr;
}

// A folder is entered once, by its device and inode, and never through a link.
struct TFolderKey {
    quint64 Device;
    quint64 Inode;
    bool operator==(const TFolderKey&) const = default;
};
size_t qHash(const TFolderKey& key, size_t seed = 0) {
    return ::qHash(key.Device, seed) ^ ::qHash(key.Inode, seed);
}

// lstat looks at the link and not at its target, so a link to a folder fails the directory test as
// a plain file does. On false the key is left as it was.
bool FolderKey(const QString& path, TFolderKey& key) {
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    key = {quint64(info.st_dev), quint64(info.st_ino)};
    return true;
}

} // namespace

// Only "*" marks a mask as complete: "Cat" gives "*cat*", "IMG*.jpg" gives "img*.jpg", and "a?"
// still gives "*a?*". An empty mask gives "**". FileSearch lower-cases the text it compares, so
// the two sides agree in case.
QString FileSearchMask(const QString& mask) {
    const QString lower = mask.toLower();
    return lower.contains(u'*') ? lower : u'*' + lower + u'*';
}

// Returns false only when the folder listing has to take over: in folder mode, or when a group or
// person path gives no item of that kind. Searches run directly and show their own loading state;
// the other places run inside RunListing. A mode that no case names lists nothing and still
// returns true.
bool TExplorerThread::RunPlaceListing() {
    using namespace Zarvik;
    switch (FMode) {
    case ExplorerModeFileSearch:
    case ExplorerModeImageSearch:
        FileSearch(FMode == ExplorerModeImageSearch);
        return true;
    case ExplorerModeCollectionSearch:
        SearchFromParameters(SearchValuesFromText(FMask));
        return true;
    case ExplorerModeGroup:
    case ExplorerModePerson: {
        // A path that is no group or person falls through to the folder listing and its message.
        std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(FFolder);
        // The name goes into the text as it is, never through a mask parsed back.
        QString text;
        if (auto* group = dynamic_cast<TGroupItem*>(item.get()); group && FMode == ExplorerModeGroup)
            text = QStringLiteral(":Group(") + group->GroupName() + QStringLiteral("):");
        else if (auto* person = dynamic_cast<TPersonItem*>(item.get()); person && FMode == ExplorerModePerson)
            text = QStringLiteral(":Person(") + person->PersonName() + QStringLiteral("):");
        else
            return false;
        FMask = text;
        TExplorerSearchValues values = SearchValuesFromText(QString());
        values.Text = text;
        SearchFromParameters(values);
        return true;
    }
    default:
        break;
    }
    if (FMode == ExplorerModeFolder)
        return false;
    RunListing([this] {
        using namespace Zarvik;
        switch (FMode) {
        case ExplorerModeHome:
            ProviderListing(std::make_unique<THomeItem>(), Translate(HomeText) + Ellipsis, 1, false, false);
            break;
        case ExplorerModeNetwork: {
            ProviderListing(std::make_unique<TNetworkItem>(NetworkName, 0, 0),
                            Translate(NetworkText) + Ellipsis, 5, false, false);
            // Without the daemon the place would be empty with no reason given.
            const auto* network = PathProviderManager().FindByClass<TNetworkProvider>();
            if (network && network->WorkgroupsResult() == NetworkBrowsingNoNetwork)
                ShowError(Translate(NoNetworkDiscoveryText));
            break;
        }
        case ExplorerModeWorkgroup:
        case ExplorerModeComputer: {
            const bool workgroup = FMode == ExplorerModeWorkgroup;
            std::unique_ptr<TPathItem> item;
            if (workgroup)
                item = std::make_unique<TWorkGroupItem>(FFolder, 0, 0);
            else
                item = std::make_unique<TComputerItem>(FFolder, 0, 0);
            // A false result is answered here with a message, after which the window leaves the
            // place. Errors are raised for these two modes, so an exception leaves this callback
            // and skips both steps.
            if (!ProviderListing(std::move(item), Translate(workgroup ? WorkgroupText : ComputerText),
                                 workgroup ? 5 : 10, false, true)) {
                ShowError(
                    FormatStrings(Translate(workgroup ? NetworkErrorText : ComputerErrorText), {FFolder}));
                SyncWindow(
                    [](IExplorerListTarget&, IExplorerStatusTarget& status) { status.GoBackOrHome(); });
            }
            break;
        }
        case ExplorerModePersons:
            ProviderListing(PathProviderManager().CreatePathItem(PersonsPath), Translate(PersonsText), 10,
                            true, false);
            break;
        case ExplorerModeGroups:
            ProviderListing(PathProviderManager().CreatePathItem(GroupsPath), Translate(GroupsText), 10, true,
                            true);
            break;
        case ExplorerModeDevice:
        case ExplorerModeDeviceFolder:
            if (std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(FFolder))
                ProviderListing(std::move(item), Translate(CameraText), 5, true, true);
            break;
        case ExplorerModeShelf:
            ShelfListing();
            break;
        case ExplorerModeCollectionPlaces:
            CollectionPlaces();
            break;
        default:
            break;
        }
    });
    return true;
}

// Shows one item's children and returns what the provider answered; a null item or a swallowed
// exception gives false. With raiseErrors an exception is passed on after the window's list update
// has been closed, else it is logged. Without framed the progress, status and list update are left
// alone, for callers that start a search straight afterwards.
bool TExplorerThread::ProviderListing(std::unique_ptr<Zarvik::TPathItem> item, const QString& statusText,
                                      int packetSize, bool thumbnailSize, bool raiseErrors, bool framed) {
    if (!item)
        return false;
    if (framed) {
        SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideProgress(); });
        SetStatusAndProgress(statusText, 1, 0);
        // EndUpdate must follow on both ways out, the normal one and the rethrow, or the list
        // would stay in its update state.
        SyncWindow([](IExplorerListTarget& list, IExplorerStatusTarget&) { list.BeginListUpdate(); });
    }
    bool listed = false;
    try {
        listed = ListPathItem(*item, packetSize, thumbnailSize);
    } catch (const std::exception& error) {
        if (raiseErrors) {
            item.reset();
            if (framed)
                SyncWindow([this](IExplorerListTarget& list, IExplorerStatusTarget&) { EndUpdate(list); });
            throw;
        }
        EventLogException(error);
        listed = false;
    }
    if (FMode == ExplorerModePersons) {
        const QString hint = Translate(PersonsHintText);
        SyncWindow([this, &hint](IExplorerListTarget& list, IExplorerStatusTarget& status) {
            if (list.CopyItemList()->Count() == 0)
                status.ShowPersonsHint(hint, PersonsHelpKeyword);
        });
    }
    item.reset();
    if (framed) {
        SyncWindow([this](IExplorerListTarget& list, IExplorerStatusTarget&) { EndUpdate(list); });
        // A workgroup or computer that failed keeps its status text, since RunPlaceListing reports
        // the failure next.
        if (listed || (FMode != ExplorerModeWorkgroup && FMode != ExplorerModeComputer))
            SetStatusText(QString());
    }
    return listed;
}

// Asks the item's provider for the children and turns each packet into explorer entries as it
// arrives. The callback decides through breakLoop whether the provider goes on. An item without a
// provider gives false.
bool TExplorerThread::ListPathItem(Zarvik::TPathItem& item, int packetSize, bool thumbnailSize) {
    using namespace Zarvik;
    const bool thumbnails = FViewInfo.View == ExplorerViewThumbnails;
    const int options = thumbnails ? 0 : PathLoadForImageList;
    // The large picture size needs both the thumbnail view and a place that asks for it: persons
    // pass true and get PictureSize there, while the home place passes false and gets FIconSize in
    // any view.
    const int imageSize = thumbnails && thumbnailSize ? FViewInfo.PictureSize : FIconSize;
    TPathProvider* provider = item.GetProvider();
    if (!provider)
        return false;
    TPathItemCollection children;
    return provider->FillChildList(
        nullptr, &item, children, options, imageSize, packetSize,
        [this](QObject*, TPathItem*, TPathItemCollection& packet, bool& breakLoop) {
            FFiles = std::make_unique<TExplorerFileInfos>();
            for (int i = 0; i < packet.Count(); ++i) {
                if (IsTerminated())
                    break;
                TPathItem& child = *packet[i];
                std::unique_ptr<TExplorerFileInfo> info = TExplorerFileInfo::CreateFromPathItem(child);
                // The reference is taken before the move, since info is empty afterwards while the
                // entry lives on in FFiles.
                TExplorerFileInfo& added = *info;
                FFiles->Add(std::move(info));
                QImage picture;
                bool isIcon = true;
                if (TPathImage* image = child.Image(); image && !image->GetGraphic().isNull()) {
                    isIcon = image->IsIcon();
                    picture = image->DetachImage();
                } else {
                    picture = Icons().GetIconByIndex(ProgramIconIndex);
                }
                AddToPacket(added, std::move(picture), isIcon);
            }
            // Delivery comes before FFiles is replaced, as the packet refers to entries that
            // FFiles owns. The children are freed after that, and a failed delivery or a stopped
            // thread ends the provider's loop.
            const bool ran = DeliverPacket();
            FFiles = std::make_unique<TExplorerFileInfos>();
            packet.FreeItems();
            breakLoop = !ran || IsTerminated();
        });
}

std::unique_ptr<TSearchQuery> SearchQueryOfValues(const TExplorerSearchValues& values, int thumbnailSize) {
    auto query = std::make_unique<TSearchQuery>(thumbnailSize);
    query->Text = values.Text;
    query->Groups = values.Groups;
    query->GroupsAnd = values.GroupsAnd;
    query->Persons = values.Persons;
    query->PersonsAnd = values.PersonsAnd;
    query->RatingFrom = values.RatingFrom;
    query->RatingTo = values.RatingTo;
    query->DateFrom = values.DateFrom;
    query->DateTo = values.DateTo;
    query->SortDescending = values.SortDescending;
    query->IncludePrivate = values.ShowPrivate;
    query->IncludeHidden = values.ShowHidden;
    query->Colors = values.Colors;
    query->UseOrderBy = true;
    // Here a parameter mode becomes a query code; DateSearch and CollectionPlaces write query
    // codes directly.
    query->SortMode = QuerySortCode(values.SortMode);
    return query;
}

void TExplorerThread::SearchFromParameters(const TExplorerSearchValues& values) {
    RunSearch(SearchQueryOfValues(values, ExplorerViewShowsPictures(FViewInfo.View) ? 0 : FIconSize));
}

// Runs the query and sends each packet of results to the window as it comes. With onlyGone it
// keeps the records whose Exists is -1 and drops the rest. The loading display is taken down by
// end on success and on failure alike, and a failure is then passed on.
void TExplorerThread::RunSearch(std::unique_ptr<TSearchQuery> query, bool onlyGone) {
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
        status.ShowLoadingSign();
        status.SetProgressMarquee();
    });
    const auto end = [this] {
        SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideProgress(); });
        SetStatusText(QString());
        SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
            status.FinishLoading();
            status.HideLoadingSign();
        });
    };
    try {
        // A refused or failed search says why, as the listings' failures do.
        TDatabaseSearch search(*this, std::move(query), FContext,
                               [this](TDatabaseSearch*, const QString& text) { ShowError(text); });
        search.OnPacket = [this, onlyGone](TDatabaseSearch*, TMediaItemCollection& results) {
            FFiles = std::make_unique<TExplorerFileInfos>();
            for (int i = 0; i < results.Count(); ++i) {
                TMediaItem& result = results.Items(i);
                if (onlyGone && result.Exists != -1)
                    continue;
                auto info = std::make_unique<TExplorerFileInfo>();
                info->Assign(result);
                info->Loaded = true;
                info->FileType = EXPLORER_ITEM_IMAGE;
                info->ItemGUID = GetRandomGUID();
                info->ImageIndex = -1;
                // A file the search found missing has no position to read.
                if (result.Exists != -1)
                    UpdateFileGeoInfo(*info);
                QImage picture;
                bool isIcon = false;
                if (result.SearchData && !result.SearchData->Bitmap.isNull()) {
                    picture = std::move(result.SearchData->Bitmap);
                } else if (result.SearchData) {
                    picture = std::move(result.SearchData->Icon);
                    isIcon = true;
                }
                TExplorerFileInfo& added = *info;
                FFiles->Add(std::move(info));
                AddToPacket(added, std::move(picture), isIcon);
            }
            DeliverPacket();
            FFiles = std::make_unique<TExplorerFileInfos>();
        };
        search.Execute();
    } catch (...) {
        end();
        throw;
    }
    end();
}

// Finds the collection's records from one day to another, both given as midnights. The person
// comes in through FMask, which CollectionPlaces sets beforehand, and the group from the nearest
// group at or above the item, so a date stack opened under either keeps its filter.
void TExplorerThread::DateSearch(Zarvik::TPathItem& item, TDateTime from, TDateTime to) {
    auto query = std::make_unique<TSearchQuery>(ExplorerViewShowsPictures(FViewInfo.View) ? 0 : FIconSize);
    query->Text = FMask;
    const TGroupItem* group = Nearest<TGroupItem>(&item);
    query->Groups = QStringList{group ? group->GroupName() : QString()};
    query->RatingFrom = 0;
    query->RatingTo = 5;
    query->IncludePrivate = FViewInfo.ShowPrivate;
    query->DateFrom = from;
    query->DateTo = to;
    query->SortMode = 3;
    query->SortDescending = true;
    query->UseOrderBy = true;
    query->IncludeHidden = true;
    RunSearch(std::move(query));
}

// Chooses the listing, the search or both from the item's type. The date stack and the collection
// itself have only children; a year or month shows its children and then its pictures; a day, the
// deleted and the duplicate items are searches alone; a collection folder is listed first and
// searched next. A path without an item shows nothing.
void TExplorerThread::CollectionPlaces() {
    using namespace Zarvik;
    std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(WithoutTrailingSlash(FFolder));
    if (!item)
        return;
    const auto listing = [this, &item](const QString& text) {
        // ProviderListing takes over the item it gets and releases it, so it is given a copy; the
        // original is still needed for its type and dates.
        ProviderListing(item->Copy(), text, 1, false, false);
    };
    if (dynamic_cast<TDateStackItem*>(item.get())) {
        listing(Translate(CalendarText) + Ellipsis);
        return;
    }
    if (dynamic_cast<TCollectionItem*>(item.get())) {
        listing(Translate(LoadingText) + Ellipsis);
        return;
    }
    const TPersonItem* person = Nearest<TPersonItem>(item.get());
    // DateSearch reads this mask. It is cleared when there is no person, so that no earlier mask
    // narrows the search.
    FMask = person ? QStringLiteral(":Person(") + person->PersonName() + QStringLiteral("):") : QString();
    // Unframed, because RunSearch puts up its own progress right after it. Errors are raised, so a
    // failed listing also stops the search that would follow.
    const auto quietListing = [this, &item] {
        ProviderListing(item->Copy(), QString(), 1, false, true, false);
    };
    if (auto* year = dynamic_cast<TDateStackYearItem*>(item.get())) {
        quietListing();
        DateSearch(*item, DateOf(year->GetYear(), 1, 1), DateOf(year->GetYear(), 12, 31));
    } else if (auto* month = dynamic_cast<TDateStackMonthItem*>(item.get())) {
        quietListing();
        // The last day is found by stepping back from the next month, which needs no month
        // lengths: for December 2023 next is 1 January 2024, and one day less gives 31 December;
        // for February 2024 it gives the 29th.
        const TDateTime first = DateOf(month->GetYear(), month->GetMonth(), 1);
        const QDate next = QDate(month->GetYear(), month->GetMonth(), 1).addMonths(1);
        DateSearch(*item, first, DateOf(next.year(), next.month(), 1) - OneDay);
    } else if (auto* day = dynamic_cast<TDateStackDayItem*>(item.get())) {
        const TDateTime date = DateOf(day->GetYear(), day->GetMonth(), day->GetDay());
        DateSearch(*item, date, date);
    } else if (dynamic_cast<TCollectionDeletedItemsFolder*>(item.get())) {
        auto query =
            std::make_unique<TSearchQuery>(ExplorerViewShowsPictures(FViewInfo.View) ? 0 : FIconSize);
        query->Text = DeletedFilesText;
        query->SortMode = 2;
        // Private records are missed as any other; they show as the window shows private photos.
        query->IncludePrivate = FViewInfo.ShowPrivate;
        // A record marked deleted whose file is back on the disk is no missed item.
        RunSearch(std::move(query), true);
    } else if (dynamic_cast<TCollectionDuplicateItemsFolder*>(item.get())) {
        auto query =
            std::make_unique<TSearchQuery>(ExplorerViewShowsPictures(FViewInfo.View) ? 0 : FIconSize);
        query->Text = DuplicatesText;
        query->SortMode = 7;
        RunSearch(std::move(query));
    } else if (auto* folder = dynamic_cast<TCollectionFolder*>(item.get())) {
        listing(Translate(LoadingText) + Ellipsis);
        auto query =
            std::make_unique<TSearchQuery>(ExplorerViewShowsPictures(FViewInfo.View) ? 0 : FIconSize);
        query->Text = QStringLiteral(":Folder(") + folder->GetFolderPath() + QStringLiteral("):");
        query->SortMode = 3;
        query->IncludePrivate = true;
        RunSearch(std::move(query));
    }
}

// Gives the entry its first picture, adds it to FPacket and delivers the packet when one is due.
// The entry must already belong to FFiles, since the packet holds only a pointer to it.
void TExplorerThread::AddItemToPacket(TExplorerFileInfo& item) {
    QImage picture;
    if (item.FileType == EXPLORER_ITEM_FOLDER) {
        picture = AssociatedIcons()->GetIconByExt(item.FileName, true, false, FIconSize);
    } else {
        bool placeholder = false;
        picture = FileIcon(item, placeholder);
        // Tag 1 marks a file that has only a placeholder icon; Flush reads it to ask for the real
        // picture later.
        if (item.FileType == EXPLORER_ITEM_FILE)
            item.Tag = placeholder ? 1 : 0;
    }
    AddToPacket(item, std::move(picture));
    // FFlushNow asks for one delivery without waiting and is cleared by it. The timer is looked at
    // only when an item arrives, so the callers also call Flush themselves at the end.
    if (FFlushNow || FFlushTimer.elapsed() > FlushIntervalMs) {
        FFlushNow = false;
        FFlushTimer.restart();
        Flush();
    }
}

// Delivers FPacket and asks for the better pictures of its entries. The notices are built from the
// packet before delivery and queued after it, so no update is queued for an entry that the window
// has not yet been offered. An empty packet does nothing.
void TExplorerThread::Flush() {
    if (FPacket.empty())
        return;
    std::vector<std::unique_ptr<TExplorerNotifyInfo>> notices;
    if (ExplorerViewShowsPictures(FViewInfo.View)) {
        for (TExplorerFileInfo* item : FPacket) {
            // The kind decides which update is asked for, and 0 means none: an image with
            // ShowThumbnailsForImages off keeps the picture it has.
            int kind = 0;
            if (item->FileType == EXPLORER_ITEM_IMAGE && FViewInfo.ShowThumbnailsForImages)
                kind = ExplorerNotifyImageInfo;
            else if (item->FileType == EXPLORER_ITEM_FOLDER && FViewInfo.ShowThumbnailsForFolders)
                kind = ExplorerNotifyFolderPreview;
            else if (item->FileType == EXPLORER_ITEM_FILE && item->Tag == 1)
                kind = ExplorerNotifyFilePicture;
            if (kind == 0)
                continue;
            auto updater = TUpdaterInfo::CreateForItem(FContext, *item);
            if (kind != ExplorerNotifyFilePicture)
                updater->SkipPreviewReload = FMode == ExplorerModeShelf;
            notices.push_back(std::make_unique<TExplorerNotifyInfo>(FOwnerForm, GUIDToString(item->ItemGUID),
                                                                    item->FileName, kind, FViewInfo,
                                                                    std::move(updater), StateID()));
        }
    }
    DeliverPacket();
    for (auto& notice : notices)
        ExplorerUpdateManager().QueueNotify(std::move(notice));
}

// Returns the metadata words that are put after the file name before matching. Each part starts
// with a space, so the name and the first word do not run together. A file whose metadata cannot
// be loaded adds nothing.
QString TExplorerThread::ExifMatchText(const QString& path) {
    TExifData exif;
    // A picture whose metadata cannot be read is matched by its name alone; the search goes on.
    try {
        if (!exif.LoadFromFile(path))
            return QString();
    } catch (const std::exception& e) {
        // Each search meets the file again: told once.
        EventLogFileFailure(path, e);
        return QString();
    }
    // What the collection would take from the file, and the camera that made it.
    QString text = u' ' + ReadPhotoComment(exif) + u' ' + ReadPhotoKeywords(exif);
    for (const char* key : {"Exif.Image.Make", "Exif.Image.Model"})
        text += u' ' + exif.TagText(key);
    const QString groups = GetXMPGroups(exif.XMPPacket());
    if (!groups.isEmpty()) {
        const TGroups list = TGroups::CreateFromString(groups);
        for (int i = 0; i < list.Count(); ++i)
            text += u' ' + list.Items(i).GroupName;
    }
    return text;
}

// Searches folders breadth first and adds the entries whose text fits the mask. With withExif an
// image's text also holds its metadata, so every image met has to be opened. FFolder is lent to
// the folder being read, because AddEntry is given only the bare name.
void TExplorerThread::FileSearch(bool withExif) {
    using namespace Zarvik;
    const QString mask = FileSearchMask(FMask);
    FFiles = std::make_unique<TExplorerFileInfos>();
    FPacket.clear();
    FFlushTimer.start();
    FFlushNow = false;
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
        status.ShowLoadingSign();
        status.SetProgressMarquee();
    });
    // 1. The start folders: the root places for the whole computer, else the folder.
    QStringList pending;
    if (FFolder.isEmpty()) {
        THomeItem home;
        TPathItemCollection roots;
        if (TPathProvider* provider = home.GetProvider())
            provider->FillChildList(nullptr, &home, roots, PathLoadForImageList, 16, 0, {});
        for (int i = 0; i < roots.Count(); ++i)
            if (QFileInfo(roots[i]->GetPath()).isDir())
                pending << roots[i]->GetPath();
    } else {
        pending << WithoutTrailingSlash(FFolder);
    }
    QSet<TFolderKey> visited;
    // 2. Breadth first, level by level.
    while (!pending.isEmpty() && !IsTerminated()) {
        // The current level is set aside and pending is refilled with the next one: folders found
        // in /a and /b are read only after both are done.
        const QStringList level = pending;
        pending.clear();
        for (const QString& folderPath : level) {
            if (IsTerminated())
                break;
            // The test is made when a folder is read, not when it is queued, so a folder reached
            // by two paths is read once and a start folder that is a link is skipped.
            TFolderKey key{};
            if (!FolderKey(folderPath, key) || visited.contains(key))
                continue;
            visited.insert(key);
            const QString saved = FFolder;
            // The paths below are made by appending the name directly, so the folder must end in a
            // slash.
            FFolder = WithoutTrailingSlash(folderPath) + u'/';
            PlatformListDirectory(
                FFolder,
                [&](const TPlatformListEntry& entry) {
                    if (IsTerminated())
                        return false;
                    if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
                        return true;
                    const bool isDirectory = entry.Kind == TPlatformListEntryKind::Directory;
                    QString text = entry.Name;
                    if (withExif && !isDirectory && IsImageName(entry.Name))
                        text += ExifMatchText(FFolder + entry.Name);
                    const QString path = FFolder + entry.Name;
                    if (MatchMask(text.toLower(), mask, true)) {
                        // AddEntry appends on success, so the count from before is the new entry's
                        // index.
                        const int before = FFiles->Count();
                        if (AddEntry(entry.Name, isDirectory, entry.Size)) {
                            if (isDirectory)
                                pending << path;
                            AddItemToPacket((*FFiles)[before]);
                        }
                    } else if (isDirectory) {
                        // A folder that does not fit the mask is still searched, as its contents
                        // may fit.
                        pending << path;
                    }
                    return true;
                },
                true);
            FFolder = saved;
            // 3.
            SetStatusText(folderPath);
            Flush();
        }
    }
    // 4.
    Flush();
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideProgress(); });
    SetStatusText(QString());
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
        status.FinishLoading();
        status.HideLoadingSign();
    });
}

// Lists the shelf's paths in the order they are given, through the same packet as FileSearch. A
// path that is now neither a file nor a folder is passed over without an entry. One FFiles holds
// the entries for the whole run, because FPacket points into it.
void TExplorerThread::ShelfListing() {
    FFiles = std::make_unique<TExplorerFileInfos>();
    FPacket.clear();
    FFlushTimer.start();
    FFlushNow = true; // the first item goes at once
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
        status.ShowLoadingSign();
        status.SetProgressMarquee();
    });
    QStringList names;
    PhotoShelf().GetItems(names);
    for (const QString& name : names) {
        const QFileInfo file(name);
        TExplorerFileInfoFields fields;
        fields.FileName = name;
        fields.ItemGUID = GetRandomGUID();
        fields.Include = true;
        if (file.isFile()) {
            fields.FileType = IsImageName(file.fileName()) ? EXPLORER_ITEM_IMAGE : EXPLORER_ITEM_FILE;
            fields.FileSize = GetFileSizeByStream(name);
        } else if (file.isDir()) {
            fields.FileType = EXPLORER_ITEM_FOLDER;
            fields.Encrypted = true;
        } else {
            continue;
        }
        AddItemToPacket(NewExplorerFileInfo(*FFiles, fields));
    }
    Flush();
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) { status.HideProgress(); });
    SetStatusText(QString());
    SyncWindow([](IExplorerListTarget&, IExplorerStatusTarget& status) {
        status.FinishLoading();
        status.HideLoadingSign();
    });
}
