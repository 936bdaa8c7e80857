#pragma once
// Reports changes of a folder and of the mounted drives as events, on the thread that made the
// component. Files and folders created, deleted and renamed come from two folder watches (one for
// files, one for folders; subfolders too under WatchSubTree), and a watch's lost records as a folder
// update. Drives come from the mount table: a mount point that appears or goes is a drive added or
// removed, and on a removable disk also media inserted or removed. Attribute, share, server,
// association, image-list, free-space and item-update changes have no source here and never arrive,
// though WatchEvents takes them.
//
// Every arrival goes through Notify with its shell event code; one equal to the last (same code, same
// paths, compared exactly) is dropped.

#include "uDirectoryWatcher.h"

#include <QObject>
#include <QString>

#include <bitset>
#include <initializer_list>
#include <memory>

class TMountTableWatcher;
struct TMountChange;

namespace Zarvik {

enum class TNotificationEvent {
    neAssociationChange,
    neAttributesChange,
    neFileChange,
    neFileCreate,
    neFileDelete,
    neFileRename,
    neDriveAdd,
    neDriveRemove,
    neShellDriveAdd,
    neDriveSpaceChange,
    neMediaInsert,
    neMediaRemove,
    neFolderCreate,
    neFolderDelete,
    neFolderRename,
    neFolderUpdate,
    neNetShare,
    neNetUnShare,
    neServerDisconnect,
    neImageListChange,
};

class TNotificationEvents {
public:
    static constexpr int Size = 20;

    TNotificationEvents() = default;
    TNotificationEvents(std::initializer_list<TNotificationEvent> events);
    static TNotificationEvents All();

    TNotificationEvents& Include(TNotificationEvent event);
    TNotificationEvents& Exclude(TNotificationEvent event);
    bool Contains(TNotificationEvent event) const { return FBits.test(static_cast<int>(event)); }
    friend bool operator==(const TNotificationEvents&, const TNotificationEvents&) = default;

private:
    std::bitset<Size> FBits;
};

// The shell's event codes.
constexpr long SHCNE_RENAMEITEM = 0x00000001;
constexpr long SHCNE_CREATE = 0x00000002;
constexpr long SHCNE_DELETE = 0x00000004;
constexpr long SHCNE_MKDIR = 0x00000008;
constexpr long SHCNE_RMDIR = 0x00000010;
constexpr long SHCNE_MEDIAINSERTED = 0x00000020;
constexpr long SHCNE_MEDIAREMOVED = 0x00000040;
constexpr long SHCNE_DRIVEREMOVED = 0x00000080;
constexpr long SHCNE_DRIVEADD = 0x00000100;
constexpr long SHCNE_NETSHARE = 0x00000200;
constexpr long SHCNE_NETUNSHARE = 0x00000400;
constexpr long SHCNE_ATTRIBUTES = 0x00000800;
constexpr long SHCNE_UPDATEDIR = 0x00001000;
constexpr long SHCNE_UPDATEITEM = 0x00002000;
constexpr long SHCNE_SERVERDISCONNECT = 0x00004000;
constexpr long SHCNE_UPDATEIMAGE = 0x00008000;
constexpr long SHCNE_DRIVEADDGUI = 0x00010000;
constexpr long SHCNE_RENAMEFOLDER = 0x00020000;
constexpr long SHCNE_FREESPACE = 0x00040000;
constexpr long SHCNE_ASSOCCHANGED = 0x08000000;
// Set on events raised at interrupt level; not part of the event.
constexpr long SHCNE_INTERRUPT = 0x80000000L;

// The shell event of a member, and the OR of those of a set.
long NotificationEventFlag(TNotificationEvent event);
long NotificationEventMask(const TNotificationEvents& events);

class TShellNotification : public QObject, public IDirectoryWatcher {
    Q_OBJECT
public:
    explicit TShellNotification(QObject* owner = nullptr);
    ~TShellNotification() override;

    QString Path() const { return FPath; }
    void SetPath(const QString& value);
    // Set and something is watched.
    bool Active() const;
    void SetActive(bool value);
    bool WatchSubTree() const { return FWatchSubTree; }
    void SetWatchSubTree(bool value);
    TNotificationEvents WatchEvents() const { return FWatchEvents; }
    void SetWatchEvents(const TNotificationEvents& value);

    // One arrival: the event (its interrupt bit ignored) and its two paths. Raises the event unless it
    // repeats the last one.
    void Notify(long event, const QString& path1, const QString& path2);

    // The folder watches' records (mode 1 folders, 2 files), as the watch hands them over: 1 added,
    // 2 removed, 5 renamed (OldName first), 0 lost records. Those of events outside WatchEvents are
    // dropped, as a registration without them would never see them.
    void DirectoryChanged(TWachDirectoryClass* sender, const TGUID& watchID, int mode,
                          const TInfoCallBackDirectoryChangedArray& changes) override;
    void TerminateWatcher(TWachDirectoryClass* sender, const TGUID& watchID, const QString& folder) override;
    // Changes of the mounted volumes, on the component's thread.
    void MountsChanged(const QList<TMountChange>& changes);

signals:
    void OnAssociationChange(QObject* sender);
    void OnAttributesChange(QObject* sender, const QString& path1, const QString& path2);
    void OnFileCreate(QObject* sender, const QString& path);
    void OnFolderRename(QObject* sender, const QString& path1, const QString& path2);
    void OnFolderUpdate(QObject* sender, const QString& path);
    void OnFileDelete(QObject* sender, const QString& path);
    void OnDriveAdd(QObject* sender, const QString& path);
    void OnFolderRemove(QObject* sender, const QString& path);
    void OnItemRename(QObject* sender, const QString& path1, const QString& path2);
    void OnDriveAddGui(QObject* sender, const QString& path);
    void OnDriveRemove(QObject* sender, const QString& path);
    void OnMediaInserted(QObject* sender, const QString& path);
    void OnMediaRemove(QObject* sender, const QString& path);
    void OnDirCreate(QObject* sender, const QString& path);
    void OnNetShare(QObject* sender, const QString& path);
    void OnNetUnShare(QObject* sender, const QString& path);
    void OnServerDisconnect(QObject* sender, const QString& path);

protected:
    // One per event; each raises its signal.
    virtual void DoAssociationChange();
    virtual void DoAttributesChange(const QString& path1, const QString& path2);
    virtual void DoFileCreate(const QString& path);
    virtual void DoFolderRename(const QString& path1, const QString& path2);
    virtual void DoFolderUpdate(const QString& path);
    virtual void DoFileDelete(const QString& path);
    virtual void DoDriveAdd(const QString& path);
    virtual void DoFolderRemove(const QString& path);
    virtual void DoItemRename(const QString& path1, const QString& path2);
    virtual void DoDriveAddGui(const QString& path);
    virtual void DoDriveRemove(const QString& path);
    virtual void DoMediaInserted(const QString& path);
    virtual void DoMediaRemove(const QString& path);
    virtual void DoDirCreate(const QString& path);
    virtual void DoNetShare(const QString& path);
    virtual void DoNetUnShare(const QString& path);
    virtual void DoServerDisconnect(const QString& path);

private:
    void Register();
    void Deregister();
    // Notify, when the mask of the registration takes the event.
    void Arrive(long event, const QString& path1, const QString& path2 = QString());

    QString FPath;
    bool FActive = false;
    bool FWatchSubTree = false;
    TNotificationEvents FWatchEvents = TNotificationEvents::All();
    // The registration: its number (0 for none), its mask and what feeds it.
    quint32 FNotifyID = 0;
    long FMask = 0;
    std::unique_ptr<TWachDirectoryClass> FFileWatch;
    std::unique_ptr<TWachDirectoryClass> FFolderWatch;
    std::unique_ptr<TMountTableWatcher> FMountWatch;
    // The last event (0 before the first) and its paths, to drop repeats.
    long FLastEvent = 0;
    QString FLastPath1;
    QString FLastPath2;
};

} // namespace Zarvik
