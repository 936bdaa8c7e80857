#pragma once
// The worker that fills an explorer window: made from one request (a place, a mode, the view options,
// the window and its state), it lists the place and hands the items to the window in packets, each
// packet one synchronised call. Drop rule: every call into the window runs only while the window lives
// and still shows the request's state; the first call that does not run stops the thread, so a window
// that moved on receives nothing more from it. Items are named by their GUID, never by position.
//
// The thread works on its own copies (view options, updater info, listed items); the window's objects
// are touched only inside synchronised calls. Made and started on the GUI thread; frees itself.

#include "uDBDataSets.h"
#include "uDatabaseSearch.h"
#include "uExplorerThreadTargets.h"
#include "uExplorerTypes.h"
#include "uThreadPool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TThreadForm;

// The modes this build runs; the others are refused when the thread is made.
constexpr int ExplorerModeFolder = 0;        // a folder, drive or share; the one-file update with IsUpdater
constexpr int ExplorerModeImageInfo = 6;     // queued: one image's information and thumbnail
constexpr int ExplorerModeFilePicture = 7;   // queued: one file's icon or video thumbnail
constexpr int ExplorerModeFolderPreview = 8; // queued: one folder's preview
constexpr int ExplorerModeBigImages = 9;     // the large previews of every listed image again
constexpr int ExplorerModePool = 10;         // a worker of the explorer's pool
// The listings of the other places.
constexpr int ExplorerModeHome = 2;
constexpr int ExplorerModeNetwork = 3;
constexpr int ExplorerModeWorkgroup = 4;
constexpr int ExplorerModeComputer = 5;
constexpr int ExplorerModeFileSearch = 11;
constexpr int ExplorerModeCollectionSearch = 12;
constexpr int ExplorerModeImageSearch = 13;
constexpr int ExplorerModePersons = 14;
constexpr int ExplorerModeGroups = 15;
constexpr int ExplorerModeGroup = 16;
constexpr int ExplorerModePerson = 17;
constexpr int ExplorerModeDevice = 18;
constexpr int ExplorerModeDeviceFolder = 19;
constexpr int ExplorerModeShelf = 20;
constexpr int ExplorerModeCollectionPlaces = 21;

// Pool work kinds.
constexpr int ExplorerWorkImagePicture = 1;
constexpr int ExplorerWorkImagePreview = 2;
constexpr int ExplorerWorkFolderPreview = 3;

struct TExplorerThreadRequest {
    std::shared_ptr<IDBContext> Context; // the current collection when empty
    QString Folder;                      // the place, or the file of a one-file update
    QString Mask;                        // file mask ("*.*" when empty), search text or item GUID text
    int Mode = ExplorerModeFolder;
    TExplorerViewInfo ViewInfo;
    TThreadForm* Owner = nullptr; // the window: its thread list and its state
    IExplorerListTarget* ListTarget = nullptr;
    IExplorerStatusTarget* StatusTarget = nullptr;
    std::unique_ptr<TUpdaterInfo> UpdaterInfo; // a cleared one when empty
    TGUID State;                               // the window's state the request belongs to
};

namespace Zarvik {
class TPathItem;
}
class TSearchQuery;
struct TExplorerSearchValues;

class TExplorerThread : public TMultiCPUThread, public ISearchThread {
public:
    // Raises Exception for a mode this build does not run, or a request without window or targets
    // (a pool worker has neither until its first job).
    explicit TExplorerThread(TExplorerThreadRequest request);
    ~TExplorerThread() override;
    // GUI thread: made, registered with the window and started; it frees itself when it ends. The
    // pointer is good only while the thread registry lists it.
    static TExplorerThread* Start(TExplorerThreadRequest request);

    // "Explorer": the translation scope of the thread's texts.
    QString GetThreadID() const override;
    // Pool workers and one-file updaters serve several requests in turn: they only get a flag.
    bool IsVirtualTerminate() const override;

    // 48 for thumbnails and tiles, 32 for icons, 16 for the others.
    static int IconSizeForView(int view);
    int IconSize() const { return FIconSize; }
    int ExplorerMode() const { return FMode; }
    const QString& Folder() const { return FFolder; }
    const TExplorerViewInfo& ViewInfo() const { return FViewInfo; }
    TUpdaterInfo& UpdaterInfo() { return *FUpdaterInfo; }
    const std::shared_ptr<IDBContext>& Context() const { return FContext; }
    TExplorerFileInfos& Files() { return *FFiles; }

    // Worker thread, blocking: runs the call on the GUI thread with the window's targets; false (and
    // the thread stopped) when the window is gone or shows another state. Counted for the benches.
    using TWindowCall = std::function<void(IExplorerListTarget& list, IExplorerStatusTarget& status)>;
    bool SyncWindow(const TWindowCall& call);
    int SyncCallCount() const { return FSyncCalls.load(); }
    qint64 SyncCallNanoseconds() const { return FSyncNanoseconds.load(); }
    // The worker's side: the whole time it waited in those calls.
    qint64 SyncWaitNanoseconds() const { return FSyncWaitNanoseconds.load(); }

    // The status: each setter passes on what it set in one synchronised call (text, maximum, position).
    void SetStatusText(const QString& text);
    void SetProgress(int maximum, int position);
    void SetProgressPosition(int position);
    void SetStatusAndProgress(const QString& text, int maximum, int position);
    // Kept for the next packet's call, which passes it on first.
    void SetProgressPositionForPacket(int position);
    // The thread's error text in the program's message box, inside a synchronised call.
    void ShowError(const QString& text);

    // The picture of an image or file item (per-file kinds and videos to be improved later get a
    // placeholder and `placeholder` true).
    QImage FileIcon(const TExplorerFileInfo& item, bool& placeholder);
    // The item joins the packet with its picture.
    void AddToPacket(TExplorerFileInfo& item, QImage picture, bool isIcon = true);
    // One synchronised call: the pending status, the packet's items and pictures, then the end-update
    // step; the packet is empty afterwards in every case. False when the call did not run.
    bool DeliverPacket();
    int PacketCount() const { return static_cast<int>(FPacket.size()); }

    bool LoadInfo() const { return FLoadInfo; }
    // Pool side: the worker takes over the sender's window, view, request data and work.
    void TakeOverSender(TExplorerThread& sender, int workKind);
    TMediaItem& MediaItem() { return *FMediaItem; }
    void SetWorkItem(const TGUID& itemGUID, bool flag) {
        FWorkItemGUID = itemGUID;
        FWorkFlag = flag;
    }

    // The thumbnail passes (uExplorerThumbnails.cpp).
    void ThumbnailPass();
    void ImageInfoAndThumbnail(const QString& fileName, const TGUID& itemGUID, qint64 fileSize);
    void ImagePicture(TMediaItem& item, bool encrypted, const TGUID& itemGUID);
    void FilePicture();
    void EncryptedCheck();
    void PreviewReloadPass(bool checkIDs);
    void ImagePreview(const QString& fileName, qint32 id, const TGUID& itemGUID, int rotation);
    void FolderPreview(const QString& folder, const TGUID& itemGUID);
    // The window's visible items fetched again, and moved to the front from `start`.
    void RefreshVisibleFirst(int start);

    // ISearchThread: the synchronised form check and the stop flag.
    bool SynchronizedFormCheck() override;
    bool StopRequested() const override;

protected:
    void Execute() override;
    // One pool job of the work kind set by the pool.
    void DoWork() override;

private:
    struct TPendingStatus {
        QString Text;
        int Maximum = 0;
        int Position = 0;
        bool HasText = false;
        bool HasMaximum = false;
        bool HasPosition = false;
    };
    // GUI thread: hands the flagged status values on and clears the flags.
    void PassStatus(IExplorerStatusTarget& status);
    bool FlushStatus();
    // The frame of the listing modes around the mode's work.
    void RunListing(const std::function<void()>& work);
    void ListFolder();
    bool ReadPrivateNames();
    // One folder entry; whether an item was added.
    bool AddEntry(const QString& name, bool isDirectory, qint64 size);
    // Delivers every item of the kind in packets of 10, counting on from `count`.
    void PacketPass(int fileType, int& count);
    void OneFileUpdate();
    // Serves notices of the kind until the queue has none for this window and state.
    void QueuedJobLoop(int kind, const std::function<void()>& work);
    void RefreshImageInfo();   // mode 6
    void RefreshFilePicture(); // mode 7
    void RefreshFolder();      // mode 8
    void ReloadBigImages();    // mode 9
    bool UsesPool() const;

    // The listings of the other places (uExplorerListings.cpp). Whether the mode was served.
    bool RunPlaceListing();
    // A provider's children in packets; with a status text the listing is framed. False when it failed.
    bool ProviderListing(std::unique_ptr<Zarvik::TPathItem> item, const QString& statusText, int packetSize,
                         bool thumbnailSize, bool raiseErrors, bool framed = true);
    bool ListPathItem(Zarvik::TPathItem& item, int packetSize, bool thumbnailSize);
    // onlyGone: records whose file is on the disk are left out.
    void RunSearch(std::unique_ptr<TSearchQuery> query, bool onlyGone = false);
    void SearchFromParameters(const TExplorerSearchValues& values);
    // Mode 21.
    void CollectionPlaces();
    void DateSearch(Zarvik::TPathItem& item, TDateTime from, TDateTime to);
    void FileSearch(bool withExif);
    QString ExifMatchText(const QString& path);
    void ShelfListing();
    // An item made by the search or the shelf joins the packet, flushed every 500 ms.
    void AddItemToPacket(TExplorerFileInfo& item);
    void Flush();
    QElapsedTimer FFlushTimer;
    bool FFlushNow = false;
    // GUI thread: the end-update step of a packet.
    void EndUpdate(IExplorerListTarget& list);
    bool IsFileToSelect(const QString& fileName) const;
    bool IsImageName(const QString& name);

    std::shared_ptr<IDBContext> FContext;
    QString FFolder;
    QString FMask;
    int FMode;
    TExplorerViewInfo FViewInfo;
    TThreadForm* FOwnerForm;
    IExplorerListTarget* FListTarget;
    IExplorerStatusTarget* FStatusTarget;
    std::unique_ptr<TUpdaterInfo> FUpdaterInfo;
    int FIconSize = 16;
    bool FLoadInfo = true;

    std::unique_ptr<TExplorerFileInfos> FFiles;
    std::vector<TExplorerFileInfo*> FPacket; // items of FFiles, never owned
    std::vector<QImage> FPictures;           // one per packet item, in the same order
    std::vector<bool> FPictureIsIcon;
    TCollectionQuery FFolderQuery;   // the folder's rows in the collection
    QHash<QString, int> FFolderRows; // their positions by the exact path each stands for, first kept
    QSet<QString> FPrivateNames;     // file names, exactly as on disk
    std::unique_ptr<TMediaItem> FMediaItem;
    TGUID FItemToSelect;
    TGUID FCurrentItemGUID;
    QString FCurrentFile;
    TPendingStatus FStatus;
    QStringList FVisibleItems;
    QString FLastPreviewFolder; // the last folder whose incomplete preview was dropped
    // Pool work.
    int FWorkKind = 0;
    TGUID FWorkItemGUID;
    bool FWorkFlag = false;
    int FRequesterMode = 0;
    // The pending picture.
    QImage FPendingBitmap;
    bool FPendingBigImage = false;

    std::atomic<int> FSyncCalls{0};
    std::atomic<qint64> FSyncNanoseconds{0};
    std::atomic<qint64> FSyncWaitNanoseconds{0};
};
