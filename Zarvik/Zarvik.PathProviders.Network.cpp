/*
 * Serves the network tree: the root, workgroups, computers and shares. InternalFillChildList picks
 * the level by the item's class, runs the enumeration for it, wraps each name found in the item
 * class one level down and reports in packets. Two caches are filled on the way. The workgroup
 * names let Supports recognise a bare word as a workgroup, and the computers of each workgroup let
 * a computer find its parent. Before the matching listing has run, a bare word is not supported
 * and a computer's parent is the network root.
 */
#include "Zarvik.PathProviders.Network.h"

#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.PathProviders.Volumes.h"
#include "uDriveUtils.h"
#include "uNetworkBrowsing.h"
#include "uPathUtils.h"

namespace Zarvik {

namespace {

const QString NetworkPath = QStringLiteral("Network");
const QChar BackSlash = u'\\';
// Packets of the enumerations when the caller gives none.
constexpr int WorkgroupPacketSize = 1;
constexpr int ComputerPacketSize = 5;

// Takes off one backslash at most: "\\srv\" gives "\\srv".
QString WithoutTrailingBackSlash(const QString& path) {
    return path.endsWith(BackSlash) ? path.chopped(1) : path;
}

bool LoadHookImage(TPathItem& item, int imageSize) {
    // Clears the old picture first, so nothing stale remains if the hook supplies none. The true
    // below does not tell whether it did.
    item.UpdateImage(nullptr);
    item.ApplyImageHook(imageSize);
    return true;
}

} // namespace

// The path argument is ignored: the item stands for NetworkPath whatever the caller passes.
TNetworkItem::TNetworkItem(const QString&, int options, int imageSize)
    : TPathItem(NetworkPath, options, imageSize) {
    ApplyDisplayNameHook();
    if (imageSize > 0 && !(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TNetworkItem::LoadImage(int, int imageSize) {
    return LoadHookImage(*this, imageSize);
}

std::unique_ptr<TPathItem> TNetworkItem::InternalGetParent() const {
    return std::make_unique<THomeItem>();
}

std::unique_ptr<TPathItem> TNetworkItem::InternalCreateNewInstance() const {
    return std::make_unique<TNetworkItem>();
}

// Upper-casing gives one spelling per workgroup, however the enumeration or the caller wrote it.
TWorkGroupItem::TWorkGroupItem(const QString& path, int options, int imageSize)
    : TPathItem(path.toUpper(), options, imageSize) {
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

TPathProvider* TWorkGroupItem::GetProvider() {
    return PathProviderManager().FindByClass<TNetworkProvider>();
}

bool TWorkGroupItem::LoadImage(int, int imageSize) {
    return LoadHookImage(*this, imageSize);
}

std::unique_ptr<TPathItem> TWorkGroupItem::InternalGetParent() const {
    return std::make_unique<TNetworkItem>(NetworkPath, PATH_LOAD_NO_IMAGE, 0);
}

std::unique_ptr<TPathItem> TWorkGroupItem::InternalCreateNewInstance() const {
    return std::make_unique<TWorkGroupItem>();
}

// The trimming matters for TShareItem::InternalGetParent, which passes the server with its
// trailing backslash.
TComputerItem::TComputerItem(const QString& path, int options, int imageSize)
    : TPathItem(WithoutTrailingBackSlash(path), options, imageSize) {
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TComputerItem::LoadImage(int, int imageSize) {
    return LoadHookImage(*this, imageSize);
}

std::unique_ptr<TPathItem> TComputerItem::InternalGetParent() const {
    auto* provider = PathProviderManager().FindByClass<TNetworkProvider>();
    // Without a provider the name stays empty and the network root becomes the parent, as for a
    // computer that no listed workgroup holds.
    const QString workgroup = provider ? provider->Computers().FindWorkgroup(GetPath()) : QString();
    if (!workgroup.isEmpty())
        return std::make_unique<TWorkGroupItem>(workgroup, PATH_LOAD_NO_IMAGE, 0);
    return std::make_unique<TNetworkItem>(NetworkPath, PATH_LOAD_NO_IMAGE, 0);
}

std::unique_ptr<TPathItem> TComputerItem::InternalCreateNewInstance() const {
    return std::make_unique<TComputerItem>();
}

TShareItem::TShareItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize) {
    const QString trimmed = WithoutTrailingBackSlash(path);
    // "\\srv\pics\" is trimmed to "\\srv\pics" and named "pics". Only the name is trimmed here;
    // the path goes to the base as given.
    SetDisplayName(trimmed.mid(trimmed.lastIndexOf(BackSlash) + 1));
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

bool TShareItem::LoadImage(int, int imageSize) {
    return LoadHookImage(*this, imageSize);
}

std::unique_ptr<TPathItem> TShareItem::InternalGetParent() const {
    const QString trimmed = WithoutTrailingBackSlash(GetPath());
    // For "\\srv\pics" the last backslash is at 5, so left(6) gives "\\srv\", and TComputerItem
    // drops the final backslash.
    return std::make_unique<TComputerItem>(trimmed.left(trimmed.lastIndexOf(BackSlash) + 1),
                                           PATH_LOAD_NO_IMAGE, 0);
}

std::unique_ptr<TPathItem> TShareItem::InternalCreateNewInstance() const {
    return std::make_unique<TShareItem>();
}

void TWorkgroupComputerList::AddWorkgroup(const QString& workgroup, const QStringList& computers) {
    QStringList upper;
    // Done before the lock is taken, to hold it briefly. FindWorkgroup upper-cases its argument
    // too, and that is what makes its plain contains ignore case.
    for (const QString& computer : computers)
        upper.append(computer.toUpper());
    const std::lock_guard<std::mutex> lock(FLock);
    for (TWorkgroupComputers& item : FItems) {
        if (item.Workgroup.toUpper() == workgroup.toUpper()) {
            // The whole list is replaced, so computers that have left the workgroup disappear. The
            // entry keeps its first spelling of the name.
            item.Computers = upper;
            return;
        }
    }
    // The values follow the field order of the struct, computers first.
    FItems.push_back(TWorkgroupComputers{upper, workgroup});
}

QString TWorkgroupComputerList::FindWorkgroup(const QString& computerPath) const {
    const QString upper = computerPath.toUpper();
    const std::lock_guard<std::mutex> lock(FLock);
    // A computer recorded under two workgroups belongs to the one that was added first.
    for (const TWorkgroupComputers& item : FItems)
        if (item.Computers.contains(upper))
            return item.Workgroup;
    return QString();
}

bool TNetworkProvider::InternalFillChildList(QObject* sender, TPathItem* item, TPathItemCollection& list,
                                             int options, int imageSize, int packetSize,
                                             const TLoadListCallBack& callBack) {
    bool result = true;
    // Set by add and read again by the loop over the volumes, which must not start after a stop
    // among the workgroups.
    bool stop = false;
    // Appends with the packet test; false once the caller asked to stop.
    const auto add = [&](std::unique_ptr<TPathItem> child, int size) {
        list.Add(std::move(child));
        stop = PacketBreak(sender, item, list, size, callBack);
        return !stop;
    };
    // A workgroup's computers or a computer's shares: a failed enumeration that found nothing fails.
    const auto enumerate = [&](QStringList& found) {
        // An error code with some names found still counts as success, so a partial list is shown.
        if (FindAllComputers(item->GetPath(), found) != 0)
            result = !found.isEmpty();
    };
    if (dynamic_cast<THomeItem*>(item)) {
        list.Add(std::make_unique<TNetworkItem>(NetworkPath, options, imageSize));
    } else if (dynamic_cast<TNetworkItem*>(item)) {
        // Only 0 selects the default; any other packet size of the caller is used as it is.
        const int size = packetSize == 0 ? WorkgroupPacketSize : packetSize;
        QStringList workgroups;
        // Runs before the lock is taken, so a slow network does not hold up threads that call
        // Supports.
        const int found = FindAllWorkgroups(QString(), workgroups);
        {
            const std::lock_guard<std::mutex> lock(FWorkgroupsLock);
            // Stored before any item is handed out, so Supports already knows a workgroup when its
            // item arrives in a packet.
            FWorkgroups = workgroups;
            FWorkgroupsResult = found;
        }
        // Walks the local copy with the lock released: the callback may lead back to Supports,
        // which takes the same non-recursive mutex and would deadlock. The as_const keeps Qt from
        // detaching the shared list.
        for (const QString& workgroup : std::as_const(workgroups))
            if (!add(std::make_unique<TWorkGroupItem>(workgroup, options, imageSize), size))
                break;
        // The network places that are here: the mounted network file systems.
        const QList<TMountEntry> volumes = PathVolumes();
        for (const TMountEntry& volume : volumes) {
            if (stop)
                break;
            // The item keeps the mount point as its path, so it opens like a local drive, and only
            // its name shows the remote share. The result of add is not needed here, since stop is
            // tested at the top of the loop.
            if (volume.IsNetwork)
                add(std::make_unique<TDriveItem>(volume.MountPoint,
                                                 GetNetworkDriveRemoteName(volumes, volume.MountPoint),
                                                 options, imageSize),
                    size);
        }
    } else if (dynamic_cast<TWorkGroupItem*>(item)) {
        const int size = packetSize == 0 ? ComputerPacketSize : packetSize;
        QStringList computers;
        enumerate(computers);
        // Recorded before the items are made, so a computer delivered in the first packet can
        // already find this workgroup as its parent.
        FComputers.AddWorkgroup(item->GetPath(), computers);
        for (const QString& computer : std::as_const(computers))
            if (!add(std::make_unique<TComputerItem>(computer, options, imageSize), size))
                break;
    } else if (dynamic_cast<TComputerItem*>(item)) {
        const int size = packetSize == 0 ? ComputerPacketSize : packetSize;
        QStringList shares;
        enumerate(shares);
        for (const QString& share : std::as_const(shares))
            if (!add(std::make_unique<TShareItem>(share, options, imageSize), size))
                break;
    } else if (dynamic_cast<TShareItem*>(item)) {
        if (auto* fileSystem = PathProviderManager().FindByClass<TFileSystemProvider>())
            fileSystem->FillChildList(sender, item, list, options, imageSize, packetSize, callBack);
    }
    // Made for each class of item, also after a stop or a failed enumeration.
    FinalCallBack(sender, item, list, callBack);
    return result;
}

bool TNetworkProvider::Supports(const QString& path) {
    // These are recognised by their text alone; the lock is needed only for bare words.
    if (IsNetworkServer(path) || IsNetworkShare(path) || path == NetworkPath)
        return true;
    const std::lock_guard<std::mutex> lock(FWorkgroupsLock);
    // With "OFFICE" in the cache, "office" is supported too. Each listing of the network replaces
    // the names, so the answer for a word can change.
    return FWorkgroups.contains(path, Qt::CaseInsensitive);
}

bool TNetworkProvider::SupportsItem(TPathItem* item) {
    // The class is enough, so a workgroup item stays supported after its name has left the cache.
    if (dynamic_cast<TNetworkItem*>(item) || dynamic_cast<TWorkGroupItem*>(item) ||
        dynamic_cast<TComputerItem*>(item) || dynamic_cast<TShareItem*>(item))
        return true;
    return item && Supports(item->GetPath());
}

std::unique_ptr<TPathItem> TNetworkProvider::CreateFromPath(const QString& path) {
    if (IsNetworkServer(path))
        return std::make_unique<TComputerItem>(path, PATH_LOAD_NO_IMAGE, 0);
    if (IsNetworkShare(path))
        return std::make_unique<TShareItem>(path, PATH_LOAD_NO_IMAGE, 0);
    // Any text that is no server, share or "Network" becomes a workgroup, the empty text included.
    // The cache is not consulted here, so a caller who needs a known workgroup asks Supports
    // first.
    if (path != NetworkPath)
        return std::make_unique<TWorkGroupItem>(path, PATH_LOAD_NO_IMAGE, 0);
    return std::make_unique<TNetworkItem>(path, PATH_LOAD_NO_IMAGE, 0);
}

QStringList TNetworkProvider::Workgroups() const {
    const std::lock_guard<std::mutex> lock(FWorkgroupsLock);
    // The copy is made while the lock is held, so the caller can walk it while another thread
    // lists the network.
    return FWorkgroups;
}

int TNetworkProvider::WorkgroupsResult() const {
    // The same lock as for the names, because a listing writes both in one step.
    const std::lock_guard<std::mutex> lock(FWorkgroupsLock);
    return FWorkgroupsResult;
}

} // namespace Zarvik
