#pragma once
// The types the explorer window, its workers and the windows that steer an explorer share: the kinds
// of listed items and places, the navigation target, the view options a worker gets by value, the
// listed item and its list, and what a worker needs to refresh one item. Values and plain objects: no
// I/O here but reading the view options from the settings and a drive's sizes.

#include "uDBContext.h"
#include "uGUIDUtils.h"
#include "uMediaItem.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Zarvik {
class TPathItem;
}

// One numbering for the kind of a listed item and the type of a place. 9 and 10 are not made by any
// constructor; commands that accept files also accept 9.
constexpr int EXPLORER_ITEM_FOLDER = 0;
constexpr int EXPLORER_ITEM_IMAGE = 1;
constexpr int EXPLORER_ITEM_FILE = 2;
constexpr int EXPLORER_ITEM_DRIVE = 3;
constexpr int EXPLORER_ITEM_MYCOMPUTER = 4;
constexpr int EXPLORER_ITEM_NETWORK = 5;
constexpr int EXPLORER_ITEM_WORKGROUP = 6;
constexpr int EXPLORER_ITEM_COMPUTER = 7;
constexpr int EXPLORER_ITEM_SHARE = 8;
constexpr int EXPLORER_ITEM_SEARCH = 11;
constexpr int EXPLORER_ITEM_PERSON_LIST = 12;
constexpr int EXPLORER_ITEM_PERSON = 13;
constexpr int EXPLORER_ITEM_GROUP_LIST = 14;
constexpr int EXPLORER_ITEM_GROUP = 15;
constexpr int EXPLORER_ITEM_DEVICE = 16;
constexpr int EXPLORER_ITEM_DEVICE_STORAGE = 17;
constexpr int EXPLORER_ITEM_DEVICE_DIRECTORY = 18;
constexpr int EXPLORER_ITEM_DEVICE_IMAGE = 19;
constexpr int EXPLORER_ITEM_DEVICE_VIDEO = 20;
constexpr int EXPLORER_ITEM_DEVICE_FILE = 21;
constexpr int EXPLORER_ITEM_SHELF = 22;
constexpr int EXPLORER_ITEM_CALENDAR = 23;
constexpr int EXPLORER_ITEM_CALENDAR_YEAR = 24;
constexpr int EXPLORER_ITEM_CALENDAR_MONTH = 25;
constexpr int EXPLORER_ITEM_CALENDAR_DAY = 26;
constexpr int EXPLORER_ITEM_COLLECTION = 27;
constexpr int EXPLORER_ITEM_COLLECTION_DIRECTORY = 28;
constexpr int EXPLORER_ITEM_COLLECTION_DELETED = 29;
constexpr int EXPLORER_ITEM_COLLECTION_DUPLICATES = 30;

// A place to go to, in its provider's path syntax.
struct TExplorerPath {
    QString Path;
    int PType = EXPLORER_ITEM_FOLDER;
    int Tag = 0;         // the history's getters put the entry's index here
    QString FocusedItem; // the file that had the focus when the place was left
};
using TArExplorerPath = std::vector<TExplorerPath>;

// Path and type set; Tag and FocusedItem as a new value has them.
TExplorerPath ExplorerPath(const QString& path, int pType);

// List styles of TExplorerViewInfo::View.
constexpr int ExplorerViewThumbnails = 0;
constexpr int ExplorerViewIcons = 1;
constexpr int ExplorerViewSmallIcons = 2;
constexpr int ExplorerViewList = 3;
constexpr int ExplorerViewTile = 4;
constexpr int ExplorerViewGrid = 5;

// The views whose images show their pictures (the Tile view in its small square); the others show
// the icon of the file's kind.
constexpr bool ExplorerViewShowsPictures(int view) {
    return view == ExplorerViewThumbnails || view == ExplorerViewTile;
}

// The window's view options as a worker gets them, by value.
struct TExplorerViewInfo {
    bool ShowPrivate = false; // items whose record is private (Access 1)
    bool ShowFolders = true;
    bool ShowSimpleFiles = true;
    bool ShowImageFiles = true;
    bool ShowHiddenFiles = false;
    bool ShowAttributes = true;
    bool ShowThumbnailsForFolders = true;
    bool SaveThumbnailsForFolders = true;
    bool ShowThumbnailsForImages = true;
    bool ShowThumbnailsForVideo = true;
    QString FileToSelect; // path of the item to select once it is listed
    int View = ExplorerViewThumbnails;
    int PictureSize = 0; // edge of the square thumbnails are fitted into
};

// The nine "Options" switches from the settings (blocks on the settings store); the other fields as a
// new value has them.
TExplorerViewInfo ReadExplorerViewOptions();

// One listed item: a media record with the explorer's own fields. Tag (the media item's own) is 1 while
// its picture is a placeholder and a better one is still to come.
class TExplorerFileInfo : public TMediaItem {
public:
    TExplorerFileInfo();
    // A place as an item: its path and name, a new GUID, the kind from its class (see the .cpp for the
    // order), a group's or person's comment, a device image's size, a drive's free space as comment.
    // Reads a drive's sizes from the file system.
    static std::unique_ptr<TExplorerFileInfo> CreateFromPathItem(Zarvik::TPathItem& item);

    std::unique_ptr<TMediaItem> CreateEmpty() const override;
    // The media item's copy, then the explorer's fields.
    std::unique_ptr<TMediaItem> Copy() const override;
    std::unique_ptr<TExplorerFileInfo> CopyInfo() const;

    bool IsBigImage = false; // the picture shown was made at the full PictureSize from the file
    TGUID ItemGUID;          // the item's identity within one window
    int FileType = EXPLORER_ITEM_FOLDER;
    bool Loaded = false; // its collection information was delivered
    int ImageIndex = -1; // its picture in the window's image list; -1 for none yet
};

// An owning list of explorer items; a misplaced plain media item raises EInvalidOperation.
class TExplorerFileInfos : public TMediaItemCollection {
public:
    void Add(std::unique_ptr<TExplorerFileInfo> item) { TMediaItemCollection::Add(std::move(item)); }
    TExplorerFileInfo& GetValueByIndex(int index) const;
    void SetValueByIndex(int index, std::unique_ptr<TExplorerFileInfo> item);
    TExplorerFileInfo& operator[](int index) const { return GetValueByIndex(index); }
};

// A new item with exactly these fields, not loaded, not big, marked as existing; appended to the list
// when one is given (the list owns it then and the pointer is the list's), else the caller owns it.
struct TExplorerFileInfoFields {
    QString FileName;
    int FileType = EXPLORER_ITEM_FOLDER;
    int ImageIndex = -1;
    TGUID ItemGUID;
    qint32 ID = 0;
    qint32 Rating = 0;
    qint32 Rotation = 0;
    qint32 Access = 0;
    qint64 FileSize = 0;
    QString Comment;
    QString KeyWords;
    QString Groups;
    TDateTime Date = 0.0;
    bool IsDate = false;
    bool Encrypted = false;
    bool Include = false;
};
std::unique_ptr<TExplorerFileInfo> NewExplorerFileInfo(const TExplorerFileInfoFields& fields);
TExplorerFileInfo& NewExplorerFileInfo(TExplorerFileInfos& list, const TExplorerFileInfoFields& fields);

// False for folders, drives, shares, searches, device storages and folders, and the shelf: places whose
// content does not depend on the collection information of its items.
bool IsInfoDependentPathType(int pType);

// A drive's comment: "{0} free of {1}" in scope "Path" with both as size texts; empty when the total
// is not above 0 (no medium).
QString DriveSizeComment(qint64 freeBytes, qint64 totalBytes);

// The collection's SQLite side files, which a portable copy never lists.
bool IsCollectionSideFile(const QString& fileName);

// What a worker needs to refresh one item, and the item itself (a private copy).
class TUpdaterInfo {
public:
    TUpdaterInfo() = default;
    // The context and a copy of the item.
    static std::unique_ptr<TUpdaterInfo> CreateForItem(std::shared_ptr<IDBContext> context,
                                                       const TExplorerFileInfo& item);
    TUpdaterInfo(const TUpdaterInfo&) = delete;
    TUpdaterInfo& operator=(const TUpdaterInfo&) = delete;

    // Every field; FileInfo becomes a new copy of the source's.
    void Assign(const TUpdaterInfo& source);
    static std::unique_ptr<TUpdaterInfo> CopyOf(const TUpdaterInfo& source);
    // Drops the held copy, then holds a copy of the item, or nothing.
    void SetFileInfo(const TExplorerFileInfo* item);
    void ClearFileInfo() { SetFileInfo(nullptr); }
    // Of FileInfo; empty, 0 and the empty GUID when there is none.
    QString FileName() const;
    qint32 ID() const;
    TGUID ItemGUID() const;

    std::shared_ptr<IDBContext> Context;
    bool IsUpdater = false; // about one file only: list that file instead of a folder
    bool UpdateDB = false;  // refresh the record from the file before reloading its information
    // GUI thread, after the refresh, with the worker as sender.
    std::function<void(QObject* sender)> ProcHelpAfterUpdate;
    bool NewFileItem = false; // once listed, the window selects the item and starts renaming it
    std::unique_ptr<TExplorerFileInfo> FileInfo;
    bool SkipPreviewReload = false;
};
