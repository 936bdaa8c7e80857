/*
 * Turns raw reports from two folder watches and a mount-table watcher into typed signals on the
 * component's thread. Changing the path, the subtree flag or the event set while active tears the
 * registration down and builds a new one, with a mask derived from the wanted events. Watch
 * records and mount changes are translated to shell event codes, filtered by that mask in Arrive,
 * and passed to Notify, which drops repeats and picks the Do method that emits the signal. The
 * registration number ties queued mount changes to the registration that produced them.
 */
#include "Zarvik.Controls.ShellNotification.h"

#include "uGUIDUtils.h"
#include "uManagerObjects.h"
#include "uMounts.h"

#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace Zarvik {

namespace {

// Each group decides whether its watcher is started in Register. SHCNE_UPDATEDIR is in both the
// file and the folder group because either watch can lose records, so wanting folder updates alone
// starts both watches.
constexpr long FileEvents =
    SHCNE_CREATE | SHCNE_DELETE | SHCNE_RENAMEITEM | SHCNE_UPDATEITEM | SHCNE_UPDATEDIR;
constexpr long FolderEvents = SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_RENAMEFOLDER | SHCNE_UPDATEDIR;
constexpr long MountEvents = SHCNE_DRIVEADD | SHCNE_DRIVEREMOVED | SHCNE_MEDIAINSERTED | SHCNE_MEDIAREMOVED;

// The watches' modes and record actions.
constexpr int FolderMode = 1;
// The mode goes to the watch at Start and comes back with its records, where it tells a created
// file from a created folder.
constexpr int FileMode = 2;
// A rename is one record carrying both names. DirectoryChanged ignores a code that has no name
// here, such as 4.
enum { ActionLost = 0, ActionAdded = 1, ActionRemoved = 2, ActionModified = 3, ActionRenamed = 5 };

// Zero means "no registration" in FNotifyID, so it must not be handed out: after 4294967295 the
// counter wraps to 0 and the second increment yields 1.
quint32 NextNotifyID() {
    static std::atomic<quint32> last{0};
    quint32 id = ++last;
    return id ? id : ++last;
}

} // namespace

TNotificationEvents::TNotificationEvents(std::initializer_list<TNotificationEvent> events) {
    for (TNotificationEvent event : events)
        Include(event);
}

// Setting the whole bitset equals naming every member only while Size matches the number of
// enumerators, so a new event needs Size raised too.
TNotificationEvents TNotificationEvents::All() {
    TNotificationEvents events;
    events.FBits.set();
    return events;
}

// The enumerator's value is the bit index; std::bitset throws std::out_of_range for one at or
// beyond Size. Including a member twice changes nothing.
TNotificationEvents& TNotificationEvents::Include(TNotificationEvent event) {
    FBits.set(static_cast<int>(event));
    return *this;
}

TNotificationEvents& TNotificationEvents::Exclude(TNotificationEvent event) {
    FBits.reset(static_cast<int>(event));
    return *this;
}

// Maps a member to its single-bit code. A new member needs a case here, or it adds nothing to the
// mask and its event is filtered out.
long NotificationEventFlag(TNotificationEvent event) {
    switch (event) {
    case TNotificationEvent::neAssociationChange:
        return SHCNE_ASSOCCHANGED;
    case TNotificationEvent::neAttributesChange:
        return SHCNE_ATTRIBUTES;
    case TNotificationEvent::neFileChange:
        return SHCNE_UPDATEITEM;
    case TNotificationEvent::neFileCreate:
        return SHCNE_CREATE;
    case TNotificationEvent::neFileDelete:
        return SHCNE_DELETE;
    case TNotificationEvent::neFileRename:
        return SHCNE_RENAMEITEM;
    case TNotificationEvent::neDriveAdd:
        return SHCNE_DRIVEADD;
    case TNotificationEvent::neDriveRemove:
        return SHCNE_DRIVEREMOVED;
    case TNotificationEvent::neShellDriveAdd:
        return SHCNE_DRIVEADDGUI;
    case TNotificationEvent::neDriveSpaceChange:
        return SHCNE_FREESPACE;
    case TNotificationEvent::neMediaInsert:
        return SHCNE_MEDIAINSERTED;
    case TNotificationEvent::neMediaRemove:
        return SHCNE_MEDIAREMOVED;
    case TNotificationEvent::neFolderCreate:
        return SHCNE_MKDIR;
    case TNotificationEvent::neFolderDelete:
        return SHCNE_RMDIR;
    case TNotificationEvent::neFolderRename:
        return SHCNE_RENAMEFOLDER;
    case TNotificationEvent::neFolderUpdate:
        return SHCNE_UPDATEDIR;
    case TNotificationEvent::neNetShare:
        return SHCNE_NETSHARE;
    case TNotificationEvent::neNetUnShare:
        return SHCNE_NETUNSHARE;
    case TNotificationEvent::neServerDisconnect:
        return SHCNE_SERVERDISCONNECT;
    case TNotificationEvent::neImageListChange:
        return SHCNE_UPDATEIMAGE;
    }
    // Reached for a value outside the enumeration; 0 leaves a mask built with OR unchanged.
    return 0;
}

// For example, neFileCreate (0x2) and neFolderDelete (0x10) give 0x12; an empty set gives 0.
long NotificationEventMask(const TNotificationEvents& events) {
    long mask = 0;
    for (int i = 0; i < TNotificationEvents::Size; ++i)
        if (events.Contains(static_cast<TNotificationEvent>(i)))
            mask |= NotificationEventFlag(static_cast<TNotificationEvent>(i));
    return mask;
}

TShellNotification::TShellNotification(QObject* owner) : QObject(owner) {
    // The folder watches call back only while their owner is listed.
    GOM().AddObj(this);
}

// The watchers hold pointers to this object, so they are stopped while its members still exist and
// before it leaves the object list.
TShellNotification::~TShellNotification() {
    SetActive(false);
    GOM().RemoveObj(this);
}

// An equal value returns early and leaves the running watches alone. While inactive the path is
// just stored, and the next activation checks it.
void TShellNotification::SetPath(const QString& value) {
    if (value == FPath)
        return;
    FPath = value;
    if (FActive)
        Register();
}

// FActive is what the caller asked for, FNotifyID whether the registration succeeded. After a
// failure FActive stays true and this returns false.
bool TShellNotification::Active() const {
    return FActive && FNotifyID != 0;
}

// Compares with the request, not with Active(): after a failed registration, setting true again
// returns early, while a changed path, subtree flag or event set tries again.
void TShellNotification::SetActive(bool value) {
    if (value == FActive)
        return;
    FActive = value;
    if (value)
        Register();
    else
        Deregister();
}

void TShellNotification::SetWatchSubTree(bool value) {
    if (value == FWatchSubTree)
        return;
    FWatchSubTree = value;
    if (FActive)
        Register();
}

void TShellNotification::SetWatchEvents(const TNotificationEvents& value) {
    if (value == FWatchEvents)
        return;
    FWatchEvents = value;
    if (FActive)
        Register();
}

// Can be called with nothing registered. Both folder watches are told to stop before either is
// destroyed, and the zero mask makes Arrive drop whatever comes in until the next registration.
void TShellNotification::Deregister() {
    if (FFileWatch)
        FFileWatch->StopWatch();
    if (FFolderWatch)
        FFolderWatch->StopWatch();
    FFileWatch.reset();
    FFolderWatch.reset();
    // Waits for its thread; what it queued for an older registration is dropped by number.
    FMountWatch.reset();
    FNotifyID = 0;
    FMask = 0;
}

// Builds the registration from the current properties, all or nothing: if one part fails, the
// parts already started are taken down as well.
void TShellNotification::Register() {
    Deregister();
    const long mask = NotificationEventMask(FWatchEvents);
    bool failed = false;
    // An empty path is no failure: the folder watches are skipped and drives can still be watched.
    // The path is not checked either when no file or folder event is wanted.
    if (!FPath.isEmpty() && (mask & (FileEvents | FolderEvents))) {
        // A path that is no folder cannot be registered.
        if (QFileInfo(FPath).isDir()) {
            if (mask & FileEvents) {
                FFileWatch = std::make_unique<TWachDirectoryClass>();
                FFileWatch->Start(FPath, this, this, GetGUID(), FWatchSubTree, FileMode);
            }
            if (mask & FolderEvents) {
                FFolderWatch = std::make_unique<TWachDirectoryClass>();
                FFolderWatch->Start(FPath, this, this, GetGUID(), FWatchSubTree, FolderMode);
            }
        } else
            failed = true;
    }
    // Taken before the mount watcher exists, because its callback captures the number by value.
    const quint32 id = NextNotifyID();
    if (!failed && (mask & MountEvents)) {
        FMountWatch = std::make_unique<TMountTableWatcher>([this, id](const QList<TMountChange>& changes) {
            // On the watcher's thread; this lives until the watcher has stopped.
            QMetaObject::invokeMethod(
                this,
                [this, id, changes] {
                    // Runs later on the component's thread. If changes were queued under number 4
                    // and a new path has since made the registration 5, they are dropped.
                    if (FNotifyID == id)
                        MountsChanged(changes);
                },
                Qt::QueuedConnection);
        });
        failed = !FMountWatch->Start();
    }
    // A bad folder or a mount watcher that did not start leaves number and mask at 0, so Active()
    // reports false.
    if (failed) {
        Deregister();
        return;
    }
    FNotifyID = id;
    FMask = mask;
}

// The filter for what the watchers report. A direct call of Notify bypasses it.
void TShellNotification::Arrive(long event, const QString& path1, const QString& path2) {
    if (FMask & event)
        Notify(event, path1, path2);
}

void TShellNotification::DirectoryChanged(TWachDirectoryClass* sender, const TGUID& watchID, int mode,
                                          const TInfoCallBackDirectoryChangedArray& changes) {
    // Called on another thread, it queues itself with a copy of the records and returns, so FMask,
    // FPath and the last event are used on the component's thread. The sender pointer is passed
    // along but not dereferenced here.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, sender, watchID, mode, changes] { DirectoryChanged(sender, watchID, mode, changes); },
            Qt::QueuedConnection);
        return;
    }
    const bool folders = mode == FolderMode;
    for (const TInfoCallback& change : changes) {
        switch (change.Action) {
        // Which entries changed is unknown after a loss, so the watched folder itself is reported.
        case ActionLost:
            Arrive(SHCNE_UPDATEDIR, FPath);
            break;
        case ActionAdded:
            Arrive(folders ? SHCNE_MKDIR : SHCNE_CREATE, change.NewName);
            break;
        case ActionRemoved:
            Arrive(folders ? SHCNE_RMDIR : SHCNE_DELETE, change.NewName);
            break;
        case ActionModified:
            Arrive(SHCNE_UPDATEITEM, change.NewName);
            break;
        case ActionRenamed:
            Arrive(folders ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM, change.OldName, change.NewName);
            break;
        default:
            break;
        }
    }
}

void TShellNotification::TerminateWatcher(TWachDirectoryClass*, const TGUID&, const QString& folder) {
    // The watched folder itself went: both watches say so, the repeat is dropped.
    QString path = folder;
    // "/data/docs//" becomes "/data/docs"; the length check keeps the root "/" from becoming
    // empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    Arrive(SHCNE_RMDIR, path);
}

// Takes the same way through the mask as folder records, so a drive event that is not wanted is
// dropped even though the watcher reports it.
void TShellNotification::MountsChanged(const QList<TMountChange>& changes) {
    for (const TMountChange& change : changes) {
        switch (change.Kind) {
        case TMountChangeKind::DriveAdd:
            Arrive(SHCNE_DRIVEADD, change.MountPoint);
            break;
        case TMountChangeKind::DriveRemove:
            Arrive(SHCNE_DRIVEREMOVED, change.MountPoint);
            break;
        case TMountChangeKind::MediaInsert:
            Arrive(SHCNE_MEDIAINSERTED, change.MountPoint);
            break;
        case TMountChangeKind::MediaRemove:
            Arrive(SHCNE_MEDIAREMOVED, change.MountPoint);
            break;
        }
    }
}

// Compares with the immediately preceding arrival alone: when both watches lose records in a row,
// the second folder update is dropped, but with another event in between it is raised again. The
// new values are stored before the signal, so a handler that calls Notify is compared with the
// event being handled.
void TShellNotification::Notify(long event, const QString& path1, const QString& path2) {
    event &= ~SHCNE_INTERRUPT;
    if (event == FLastEvent && path1 == FLastPath1 && path2 == FLastPath2)
        return;
    FLastEvent = event;
    FLastPath1 = path1;
    FLastPath2 = path2;
    switch (event) {
    case SHCNE_RENAMEITEM:
        DoItemRename(path1, path2);
        break;
    case SHCNE_CREATE:
        DoFileCreate(path1);
        break;
    case SHCNE_DELETE:
        DoFileDelete(path1);
        break;
    case SHCNE_MKDIR:
        DoDirCreate(path1);
        break;
    case SHCNE_RMDIR:
        DoFolderRemove(path1);
        break;
    case SHCNE_MEDIAINSERTED:
        DoMediaInserted(path1);
        break;
    case SHCNE_MEDIAREMOVED:
        DoMediaRemove(path1);
        break;
    case SHCNE_DRIVEREMOVED:
        DoDriveRemove(path1);
        break;
    case SHCNE_DRIVEADD:
        DoDriveAdd(path1);
        break;
    case SHCNE_NETSHARE:
        DoNetShare(path1);
        break;
    case SHCNE_NETUNSHARE:
        DoNetUnShare(path1);
        break;
    case SHCNE_ATTRIBUTES:
        DoAttributesChange(path1, path2);
        break;
    case SHCNE_UPDATEDIR:
        // Reports the watched folder whatever path1 was, though path1 still took part in the
        // repeat check.
        DoFolderUpdate(FPath);
        break;
    case SHCNE_SERVERDISCONNECT:
        DoServerDisconnect(FPath);
        break;
    case SHCNE_DRIVEADDGUI:
        DoDriveAddGui(path1);
        break;
    case SHCNE_RENAMEFOLDER:
        DoFolderRename(path1, path2);
        break;
    case SHCNE_ASSOCCHANGED:
        // Arrive has checked the mask for watcher events, but this code can come in through a
        // direct Notify call, so the wanted set is asked here.
        if (FWatchEvents.Contains(TNotificationEvent::neAssociationChange))
            DoAssociationChange();
        break;
    // Codes without a case, such as item updates, raise nothing, yet they have already replaced
    // the last event.
    default:
        break;
    }
}

// The Do methods are the virtual step between Notify and the signals: an override sees the event
// first and has to call the base method if the signal should still go out.
void TShellNotification::DoAssociationChange() {
    emit OnAssociationChange(this);
}
void TShellNotification::DoAttributesChange(const QString& path1, const QString& path2) {
    emit OnAttributesChange(this, path1, path2);
}
void TShellNotification::DoFileCreate(const QString& path) {
    emit OnFileCreate(this, path);
}
void TShellNotification::DoFolderRename(const QString& path1, const QString& path2) {
    emit OnFolderRename(this, path1, path2);
}
void TShellNotification::DoFolderUpdate(const QString& path) {
    emit OnFolderUpdate(this, path);
}
void TShellNotification::DoFileDelete(const QString& path) {
    emit OnFileDelete(this, path);
}
void TShellNotification::DoDriveAdd(const QString& path) {
    emit OnDriveAdd(this, path);
}
void TShellNotification::DoFolderRemove(const QString& path) {
    emit OnFolderRemove(this, path);
}
void TShellNotification::DoItemRename(const QString& path1, const QString& path2) {
    emit OnItemRename(this, path1, path2);
}
void TShellNotification::DoDriveAddGui(const QString& path) {
    emit OnDriveAddGui(this, path);
}
void TShellNotification::DoDriveRemove(const QString& path) {
    emit OnDriveRemove(this, path);
}
void TShellNotification::DoMediaInserted(const QString& path) {
    emit OnMediaInserted(this, path);
}
void TShellNotification::DoMediaRemove(const QString& path) {
    emit OnMediaRemove(this, path);
}
void TShellNotification::DoDirCreate(const QString& path) {
    emit OnDirCreate(this, path);
}
void TShellNotification::DoNetShare(const QString& path) {
    emit OnNetShare(this, path);
}
void TShellNotification::DoNetUnShare(const QString& path) {
    emit OnNetUnShare(this, path);
}
void TShellNotification::DoServerDisconnect(const QString& path) {
    emit OnServerDisconnect(this, path);
}

} // namespace Zarvik
