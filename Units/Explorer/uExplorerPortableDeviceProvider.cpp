/*
 * Presents cameras, phones and their contents as explorer path items, and lists, previews, copies
 * out, deletes and shows properties of the objects on them. A listing starts in
 * InternalFillChildList, whose callbacks pass packets of device objects to AddObjects; that
 * filters them and has CreatePortableItem choose the item class and build the path. In the other
 * direction DeviceOfPath and GetItemByPath turn a path back into a device object, so an item made
 * from its path alone finds its object when first asked for it. PortableItemNameCache joins both
 * directions, giving a path for an object's key and a key for a path. Properties and the clipboard
 * need real files, so they work on copies in a temporary folder shared by the whole process.
 */
#include "uExplorerPortableDeviceProvider.h"

#include "Zarvik.PathProviders.MyComputer.h"
#include "Zarvik.Utils.SystemImageLists.h"
#include "uAssociatedIcons.h"
#include "uBitmapUtils.h"
#include "uClipboardFiles.h"
#include "uDevicePaths.h"
#include "uFormatEx.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMediaItem.h"
#include "uMessageBoxDB.h"
#include "uPropertyWindows.h"
#include "uTranslate.h"
#include "uVideoThumbnails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>

using namespace Zarvik;

namespace {

// Removes a whole run of backslashes, so a path made of nothing else comes back empty.
QString WithoutTrailingBackslash(const QString& path) {
    QString result = path;
    while (result.endsWith(u'\\'))
        result.chop(1);
    return result;
}

// "A\B\" gives "B". Without a backslash lastIndexOf returns -1, the cut starts at 0 and the whole
// text comes back.
QString LastPart(const QString& path) {
    const QString trimmed = WithoutTrailingBackslash(path);
    return trimmed.mid(trimmed.lastIndexOf(u'\\') + 1);
}

// Asks the device manager anew on each call and may return null, which callers have to check. Code
// that handles many paths should keep the result, as DeleteObjects does.
std::shared_ptr<IPDevice> DeviceOfPath(const QString& path) {
    const auto manager = CreateDeviceManagerInstance();
    return manager ? manager->GetDeviceByName(ExtractDeviceName(path)) : nullptr;
}

void SetIcon(TPathItem& item, const QString& name, int imageSize) {
    SetResourceIcon(item, name, SnapIconSize(imageSize));
}

// Appends the packet's objects and calls back; true when the caller asked to stop.
void AddObjects(TPDContext& context, TPDItemList& packet, bool& cancel) {
    for (const auto& object : packet) {
        if (!object || !object->GetIsVisible())
            continue;
        const TPortableItemType type = object->GetItemType();
        // Storages stay in a directories-only listing because they are containers too; a folder
        // tree could not reach the folders inside them otherwise.
        if ((context.Options & PATH_LOAD_DIRECTORIES_ONLY) && type != TPortableItemType::Storage &&
            type != TPortableItemType::Folder)
            continue;
        // A null result means the object's name was refused; such an object is left out and the
        // rest of the packet goes on.
        if (auto item = CreatePortableItem(object, context.Options, context.ImageSize))
            context.List->Add(std::move(item));
    }
    // Runs even when the filters left nothing of this packet, so the caller can still cancel. It
    // receives the whole list gathered so far, not just the new items.
    if (context.CallBack)
        context.CallBack(context.Sender, context.Item, *context.List, cancel);
}

// GUI thread and workers alike may download; each download has a sub-folder of its own.
QTemporaryDir& SessionDownloads() {
    // Created by the first download, with thread-safe initialisation as for any local static. The
    // folder and its copies are removed when the object is destroyed at normal program exit, so
    // paths handed out from it do not outlast the process.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lumoria-devices-XXXXXX"));
    return folder;
}
// Atomic because two threads may start downloads together. The first copy goes to sub-folder "1",
// the next to "2", so two files with the same name from different device folders do not overwrite
// each other.
std::atomic<int> DownloadNumber{0};

// The device file's copy in a new sub-folder; empty, with the reason logged, when it does not come.
QString DownloadDeviceFile(const QString& devicePath, TDeviceCopyAccess access) {
    const std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(devicePath);
    auto* file = dynamic_cast<TPortableFSItem*>(item.get());
    // A directory leaves the object null, as does any item that is not a TPortableFSItem; both end
    // in the log line below.
    const auto object = file && !dynamic_cast<TPortableDirectoryItem*>(file) ? file->GetItem() : nullptr;
    if (!object) {
        EventLog(QStringLiteral("No device file to copy: ") + devicePath);
        return QString();
    }
    QTemporaryDir& session = SessionDownloads();
    const QString folder = session.path() + u'/' + QString::number(++DownloadNumber);
    // The session folder is tested before mkpath runs: if it could not be created its path is
    // empty, and the sub-folder would be made at the file system's root.
    if (!session.isValid() || !QDir().mkpath(folder)) {
        EventLog(QStringLiteral("No folder for copies of device files: ") + session.errorString());
        return QString();
    }
    const QString local = folder + u'/' + object->GetName();
    QFile target(local);
    // The device is asked for data only once the local file is open. Either failure takes the same
    // way out.
    if (!target.open(QIODevice::WriteOnly) || !object->SaveToStream(target)) {
        EventLog(QStringLiteral("Could not copy %1 from the device: %2")
                     .arg(devicePath, DeviceErrorText(object->GetErrorCode())));
        // Closes the file and deletes what was written, so a transfer that broke off leaves no
        // partial copy that looks complete.
        target.remove();
        return QString();
    }
    // Writes out the buffered data before the permissions change and before the path is handed to
    // anyone who may open the file.
    target.close();
    // Nothing here sends changes back to the device, so taking away the write permission keeps
    // edits from ending up in a temporary copy.
    if (access == TDeviceCopyAccess::ReadOnly)
        target.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadUser);
    return local;
}

} // namespace

// Copies one file after another on the calling thread. Failed files are skipped, so the result can
// be shorter than the input and positions in the two lists need not match.
QStringList DownloadDeviceFiles(const QStringList& devicePaths, TDeviceCopyAccess access) {
    QStringList files;
    for (const QString& path : devicePaths)
        if (const QString local = DownloadDeviceFile(path, access); !local.isEmpty())
            files << local;
    return files;
}

bool CopyDeviceFilesToClipboard(bool cut, const QStringList& devicePaths) {
    // The pasted files are the user's own, so they come writable.
    const QStringList files = DownloadDeviceFiles(devicePaths, TDeviceCopyAccess::Writable);
    // When no copy arrived the clipboard is left alone. When some failed, the ones that came are
    // still offered, so true does not mean that the selection is complete.
    return !files.isEmpty() && CopyFilesToClipboard(cut, files);
}

// Takes either the bare devices place, which gets a generic name, or the prefix followed by a
// device name. Everything after the prefix counts as the name, so a path that goes on into the
// device must not be passed here.
TPortableDeviceItem::TPortableDeviceItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize) {
    SetPath(DevicesPlace);
    SetDisplayName(TranslateText(QStringLiteral("Camera"), QStringLiteral("Path")));
    if (path.size() > DevicesPlace.size()) {
        const QString name = path.mid(DevicesPathPrefix.size());
        SetDisplayName(name);
        // Supports ignores case, so the path is rebuilt from the constant to give one spelling of
        // the prefix whatever the caller typed.
        SetPath(DevicesPathPrefix + name);
    }
    // Has to follow SetPath, because LoadImage calls GetDevice, which finds the device by this
    // item's path.
    if (!(options & PATH_LOAD_NO_IMAGE))
        LoadImage(options, imageSize);
}

// Looks the device up on first use and keeps it. A failed lookup is not remembered, so a device
// connected later is found by the next call.
std::shared_ptr<IPDevice> TPortableDeviceItem::GetDevice() {
    if (!FDevice)
        FDevice = DeviceOfPath(GetPath());
    return FDevice;
}

// The device is stored before the image is loaded: the icon depends on its type, and GetDevice
// would otherwise search for it by path.
void TPortableDeviceItem::SetDevice(std::shared_ptr<IPDevice> device) {
    FDevice = std::move(device);
    LoadStoredImage();
}

// Without a device, or with a type not listed here, the general "DEVICE" icon remains, so loading
// still succeeds.
bool TPortableDeviceItem::LoadImage(int, int imageSize) {
    QString icon = QStringLiteral("DEVICE");
    if (const auto device = GetDevice()) {
        switch (device->GetDeviceType()) {
        case TPortableDeviceType::StillCamera:
            icon = QStringLiteral("CAMERA");
            break;
        case TPortableDeviceType::VideoCamera:
            icon = QStringLiteral("VIDEO");
            break;
        case TPortableDeviceType::Phone:
            icon = QStringLiteral("PHONE");
            break;
        default:
            break;
        }
    }
    SetIcon(*this, icon, imageSize);
    return true;
}

std::unique_ptr<TPathItem> TPortableDeviceItem::InternalGetParent() const {
    return std::make_unique<THomeItem>();
}

std::unique_ptr<TPathItem> TPortableDeviceItem::InternalCreateNewInstance() const {
    return std::make_unique<TPortableDeviceItem>();
}

// Loads no image, whatever the options say. A virtual call made here would not reach the derived
// class's LoadImage, and CreatePortableItem attaches the device object only after construction.
TPortableItem::TPortableItem(const QString& path, int options, int imageSize)
    : TPathItem(path, options, imageSize) {
    SetDisplayName(LastPart(path));
}

// The copy gets its own clone of the device object instead of sharing this one. An object not
// looked up yet stays null.
std::unique_ptr<TPathItem> TPortableItem::Copy() const {
    std::unique_ptr<TPathItem> copy = TPathItem::Copy();
    if (auto* portable = dynamic_cast<TPortableItem*>(copy.get()))
        portable->FItem = FItem ? FItem->Clone() : nullptr;
    return copy;
}

bool TPortableStorageItem::LoadImage(int, int imageSize) {
    SetIcon(*this, QStringLiteral("STORAGE"), imageSize);
    return true;
}

std::unique_ptr<TPathItem> TPortableStorageItem::InternalGetParent() const {
    // PATH_LOAD_NO_IMAGE keeps the constructor from searching for the device just to pick an icon.
    return std::make_unique<TPortableDeviceItem>(DevicesPathPrefix + ExtractDeviceName(GetPath()),
                                                 PATH_LOAD_NO_IMAGE, 0);
}

std::unique_ptr<TPathItem> TPortableStorageItem::InternalCreateNewInstance() const {
    return std::make_unique<TPortableStorageItem>();
}

// Finds the device object by path on first use and keeps it. Null means that the device or the
// object was not found; the next call tries again.
std::shared_ptr<IPDItem> TPortableFSItem::GetItem() {
    if (!FItem)
        if (const auto device = DeviceOfPath(GetPath()))
            FItem = device->GetItemByPath(ExtractDeviceItemPath(GetPath()));
    return FItem;
}

// An object that cannot be found also reports 0, so 0 does not prove that the file is empty.
qint64 TPortableFSItem::GetFileSize() {
    const auto item = GetItem();
    return item ? item->GetFullSize() : 0;
}

TDateTime TPortableFSItem::GetDate() {
    const auto item = GetItem();
    return item ? item->GetItemDate() : PortableUnknownDate();
}

// Tries the device's own preview, then the icon for the file's extension, then a fixed icon. It
// returns true in each case, so the result does not tell whether a real preview was found.
bool TPortableFSItem::LoadImage(int, int imageSize) {
    // Drops the previous picture first, so a reload does not keep showing it while the device
    // answers.
    UpdateImage(nullptr);
    if (const auto item = GetItem()) {
        QImage preview;
        if (item->ExtractPreview(preview) && !preview.isNull()) {
            KeepProportions(preview, imageSize, imageSize);
            // The film strip comes after the scaling, so it is drawn on the thumbnail at its final
            // size.
            if (IsVideoFile(GetPath()))
                AddFilmStripFrame(preview);
            UpdateImage(TPathImage::CreateFromBitmap(std::move(preview)));
            return true;
        }
        QImage icon = GetFileTypeIcon(QFileInfo(LastPart(GetPath())).suffix(), SnapIconSize(imageSize));
        if (!icon.isNull()) {
            UpdateImage(TPathImage::CreateFromIcon(std::move(icon)));
            return true;
        }
    }
    SetIcon(*this, QStringLiteral("SIMPLEFILE"), imageSize);
    return true;
}

// Cuts the last part off the path and judges what is left: an inner path gives a storage or
// directory, a device name alone gives the device, and anything else leads to the home item. The
// parent is built from text, without asking the device.
std::unique_ptr<TPathItem> TPortableFSItem::InternalGetParent() const {
    QString parent = WithoutTrailingBackslash(GetPath());
    const qsizetype cut = parent.lastIndexOf(u'\\');
    if (cut > 0)
        parent.truncate(cut);
    if (IsDeviceItemPath(parent)) {
        const QString inner = ExtractDeviceItemPath(parent);
        // With WPD the first level inside a device is its storages. The parent of
        // "\Card\DCIM\a.jpg" is "\Card\DCIM", with two backslashes, hence a directory; the parent
        // of "\Card\DCIM" is "\Card", with one, hence a storage. Without WPD the first level is
        // treated as a directory.
        if (IsWPDSupported() && inner.count(u'\\') == 1)
            return std::make_unique<TPortableStorageItem>(parent, PATH_LOAD_NO_IMAGE, 0);
        return std::make_unique<TPortableDirectoryItem>(parent, PATH_LOAD_NO_IMAGE, 0);
    }
    if (IsDevicePath(parent))
        return std::make_unique<TPortableDeviceItem>(parent, PATH_LOAD_NO_IMAGE, 0);
    return std::make_unique<THomeItem>();
}

bool TPortableDirectoryItem::LoadImage(int, int imageSize) {
    SetIcon(*this, QStringLiteral("DIRECTORY"), imageSize);
    return true;
}

std::unique_ptr<TPathItem> TPortableDirectoryItem::InternalCreateNewInstance() const {
    return std::make_unique<TPortableDirectoryItem>();
}

void TPortableImageItem::Assign(const TPathItem& other) {
    TPortableFSItem::Assign(other);
    // A source of another kind has no picture size to give, so Width and Height then keep their
    // values.
    if (const auto* image = dynamic_cast<const TPortableImageItem*>(&other)) {
        Width = image->Width;
        Height = image->Height;
    }
}

std::unique_ptr<TPathItem> TPortableImageItem::InternalCreateNewInstance() const {
    return std::make_unique<TPortableImageItem>();
}

std::unique_ptr<TPathItem> TPortableVideoItem::InternalCreateNewInstance() const {
    return std::make_unique<TPortableVideoItem>();
}

std::unique_ptr<TPathItem> TPortableFileItem::InternalCreateNewInstance() const {
    return std::make_unique<TPortableFileItem>();
}

// Used both for listings and for single paths. Returns null for a null object or a refused name,
// so callers have to test the result.
std::unique_ptr<TPortableItem> CreatePortableItem(const std::shared_ptr<IPDItem>& item, int options,
                                                  int imageSize) {
    if (!item)
        return nullptr;
    const QString name = item->GetName();
    // CreateFromPath comes through here as well, so an object refused for its name is neither
    // listed nor opened by path.
    if (!IsUsablePortableName(name)) {
        EventLog(QStringLiteral("Device object with an unusable name left out: \"%1\"").arg(name));
        return nullptr;
    }
    // The path comes from the cache by the object's key, so the same cache can lead from that path
    // back to the key when the folder is opened.
    const QString innerPath =
        PortableItemNameCache().GetPathByItemKey(item->GetDeviceID(), item->GetItemKey());
    const QString path = DevicesPathPrefix + item->GetDeviceName() + innerPath;
    std::unique_ptr<TPortableItem> result;
    // The extension in the path decides before the type the device reports. A clip reported as a
    // plain file thus still becomes a video item when its extension is known.
    if (IsGraphicFile(path)) {
        auto image = std::make_unique<TPortableImageItem>(path, options, imageSize);
        image->Width = item->GetWidth();
        image->Height = item->GetHeight();
        result = std::move(image);
    } else if (IsVideoFile(path)) {
        result = std::make_unique<TPortableVideoItem>(path, options, imageSize);
    } else {
        switch (item->GetItemType()) {
        case TPortableItemType::Storage:
            result = std::make_unique<TPortableStorageItem>(path, options, imageSize);
            break;
        case TPortableItemType::Folder:
            result = std::make_unique<TPortableDirectoryItem>(path, options, imageSize);
            break;
        case TPortableItemType::Image:
            result = std::make_unique<TPortableImageItem>(path, options, imageSize);
            break;
        case TPortableItemType::Video:
            result = std::make_unique<TPortableVideoItem>(path, options, imageSize);
            break;
        default:
            result = std::make_unique<TPortableFileItem>(path, options, imageSize);
        }
    }
    // Hands over the object already at hand, so size, date and preview need no second lookup by
    // path.
    result->SetItem(item);
    return result;
}

// Compares just the beginning, ignoring case, so the devices place and everything below it belong
// to this provider.
bool TPortableDeviceProvider::Supports(const QString& path) {
    return StartsWithAsciiCI(path, DevicesPlace);
}

// The cast accepts null and gives null; the second test needs its own check because it reads the
// path.
bool TPortableDeviceProvider::SupportsItem(TPathItem* item) {
    return dynamic_cast<TPortableDeviceItem*>(item) || (item && Supports(item->GetPath()));
}

// A path inside a device gives an item only if the object is found there now. A device path gives
// one without asking whether the device is connected.
std::unique_ptr<TPathItem> TPortableDeviceProvider::CreateFromPath(const QString& path) {
    if (IsDeviceItemPath(path)) {
        const auto device = DeviceOfPath(path);
        const auto object = device ? device->GetItemByPath(ExtractDeviceItemPath(path)) : nullptr;
        if (!object)
            return nullptr;
        return CreatePortableItem(object, PATH_LOAD_NO_IMAGE, 0);
    }
    if (IsDevicePath(path))
        return std::make_unique<TPortableDeviceItem>(path, PATH_LOAD_NO_IMAGE, 0);
    return nullptr;
}

bool TPortableDeviceProvider::SupportsFeature(const QString& feature) {
    return feature == PATH_FEATURE_DELETE || feature == PATH_FEATURE_PROPERTIES;
}

bool TPortableDeviceProvider::ExecuteFeature(QObject* sender, TPathItemCollection& items,
                                             const QString& feature, TPathFeatureOptions* options) {
    // The base class's result is dropped; what is returned depends on the two features handled
    // here, and is false for others.
    TExplorerPathProvider::ExecuteFeature(sender, items, feature, options);
    if (feature == PATH_FEATURE_DELETE)
        return DeleteObjects(sender, items, options);
    return feature == PATH_FEATURE_PROPERTIES && ShowProperties(sender, items);
}

bool TPortableDeviceProvider::ShowProperties(QObject* sender, TPathItemCollection& items) {
    // Checked before the download, so no files are copied when there is no window to show them in.
    const std::shared_ptr<IPropertyWindows> windows = PropertyWindows();
    if (!windows)
        return false;
    QStringList paths;
    for (int i = 0; i < items.Count(); ++i)
        paths << items[i]->GetPath();
    const QStringList files = DownloadDeviceFiles(paths);
    auto* owner = qobject_cast<QWidget*>(sender);
    // The number of copies that arrived decides, not the number selected: with three objects
    // chosen and two failed, the single-file window opens.
    if (files.size() == 1) {
        windows->ShowForFile(owner, files.front());
    } else if (files.size() > 1) {
        TMediaItemCollection chosen;
        for (const QString& file : files)
            chosen.AddFile(file).Selected = true;
        windows->ShowForItems(owner, chosen, QImage());
    }
    return !files.isEmpty();
}

bool ShowDeviceProperties(QObject* sender, const QStringList& devicePaths) {
    TPathItemCollection items;
    for (const QString& path : devicePaths)
        if (auto item = PathProviderManager().CreatePathItem(path))
            items.Add(std::move(item));
    if (items.Count() == 0)
        return false;
    // The first item's provider serves the whole list, so the paths should belong to one provider.
    // Paths that gave no item were dropped above, and the empty list has been ruled out.
    TPathProvider* provider = items[0]->GetProvider();
    return provider && provider->ExecuteFeature(sender, items, PATH_FEATURE_PROPERTIES, nullptr);
}

// Asks first unless told to be silent, then tries each item even after a failure. True means that
// all were deleted; after false some of them may be gone, so a caller should not take the device
// as unchanged.
bool TPortableDeviceProvider::DeleteObjects(QObject* sender, TPathItemCollection& items,
                                            TPathFeatureOptions* options) {
    if (items.Count() == 0)
        return false;
    const auto* deleteOptions = dynamic_cast<TPathFeatureDeleteOptions*>(options);
    // Null options, or options of another type, count as not silent, so the question is asked.
    if (!deleteOptions || !deleteOptions->Silent) {
        const QString text =
            items.Count() == 1
                ? FormatEx(L(QStringLiteral("Do you really want to delete object \"{0}\"?")),
                           {items[0]->GetDisplayName()})
                : FormatEx(L(QStringLiteral("Do you really want to delete {0} objects?")), {items.Count()});
        if (ShowMessageBoxDB(qobject_cast<QWidget*>(sender), text, L(QStringLiteral("Warning")),
                             TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
            return false;
    }
    bool deletedAll = true;
    bool deletedAny = false;
    QString deviceName;
    std::shared_ptr<IPDevice> device;
    for (int i = 0; i < items.Count(); ++i) {
        // Items that are not file system objects, such as a device itself, cannot be deleted here
        // and make the overall result false.
        if (!dynamic_cast<TPortableFSItem*>(items[i])) {
            deletedAll = false;
            continue;
        }
        const QString path = items[i]->GetPath();
        // Keeps the device between neighbouring items: ten photos from one phone need one lookup.
        // A change of device name, or a lookup that failed, causes a new one.
        if (!device || ExtractDeviceName(path) != deviceName) {
            deviceName = ExtractDeviceName(path);
            device = DeviceOfPath(path);
        }
        const auto object = device ? device->GetItemByPath(ExtractDeviceItemPath(path)) : nullptr;
        if (!object) {
            deletedAll = false;
            continue;
        }
        deletedAny = true;
        if (!device->Delete(object->GetItemKey()))
            deletedAll = false;
    }
    return deletedAny && deletedAll;
}

bool TPortableDeviceProvider::ExtractPreview(TPathItem* item, int width, int height, QImage& bitmap) {
    if (!item)
        return false;
    // Works on a new item made from the path, so loading the picture does not change the caller's
    // item. Should none be made, the casts below fail on null and the method returns false.
    const std::unique_ptr<TPathItem> fresh = PathProviderManager().CreatePathItem(item->GetPath());
    if (!dynamic_cast<TPortableImageItem*>(fresh.get()) && !dynamic_cast<TPortableVideoItem*>(fresh.get()) &&
        !dynamic_cast<TPortableDeviceItem*>(fresh.get()))
        return false;
    // The smaller side is used because items take one size for both directions: a request for 200
    // by 100 loads at 100. A file without a preview yields its icon, which counts as success too.
    fresh->LoadImage(0, std::min(width, height));
    const TPathImage* image = fresh->Image();
    if (!image || image->GetGraphic().isNull())
        return false;
    bitmap = image->GetGraphic();
    return !bitmap.isNull();
}

// Fills the list with devices for the home item, or with the content of a device, storage or
// directory. It returns true even if the device is gone; the list then just gets nothing new.
bool TPortableDeviceProvider::InternalFillChildList(QObject* sender, TPathItem* item,
                                                    TPathItemCollection& list, int options, int imageSize,
                                                    int, const TLoadListCallBack& callBack) {
    if (options & PATH_LOAD_ONLY_FILE_SYSTEM)
        return true;
    // Lives on the stack and is captured by reference, so the fill calls below must finish their
    // callbacks before they return.
    TPDContext context{sender, item, &list, options, imageSize, callBack};
    const TFillItemsCallBack objects = [&context](const QString&, TPDItemList& packet, bool& cancel, void*) {
        AddObjects(context, packet, cancel);
    };
    if (dynamic_cast<THomeItem*>(item)) {
        const auto manager = CreateDeviceManagerInstance();
        if (!manager)
            return true;
        manager->FillDevicesWithCallBack(
            [&context](TPDeviceList& packet, bool& cancel, void*) {
                for (const auto& device : packet) {
                    // PATH_LOAD_NO_IMAGE is always added here, since the constructor would look up
                    // by name the device that SetDevice is about to supply.
                    auto place = std::make_unique<TPortableDeviceItem>(DevicesPathPrefix + device->GetName(),
                                                                       context.Options | PATH_LOAD_NO_IMAGE,
                                                                       context.ImageSize);
                    place->SetDevice(device);
                    // SetDevice loads an image whatever the caller's options were, so it is
                    // dropped again if none was wanted.
                    if (context.Options & PATH_LOAD_NO_IMAGE)
                        place->UpdateImage(nullptr);
                    context.List->Add(std::move(place));
                    // One device at a time: a camera slow to answer does not hold back the ones before it.
                    if (context.CallBack)
                        context.CallBack(context.Sender, context.Item, *context.List, cancel);
                    // Leaves the rest of this packet unlisted; cancel is the device manager's own
                    // reference, so the request reaches it as well.
                    if (cancel)
                        break;
                }
            },
            &context);
    } else if (auto* deviceItem = dynamic_cast<TPortableDeviceItem*>(item)) {
        // The item's constructor set the display name to the device name from the path, so it
        // serves as the lookup key here; changing the shown text would break this search.
        const auto manager = CreateDeviceManagerInstance();
        if (const auto device = manager ? manager->GetDeviceByName(deviceItem->GetDisplayName()) : nullptr)
            device->FillItemsWithCallBack(QString(), objects, &context);
    } else if (dynamic_cast<TPortableStorageItem*>(item) || dynamic_cast<TPortableDirectoryItem*>(item)) {
        const QString path = item->GetPath();
        if (const auto device = DeviceOfPath(path)) {
            // Devices list by object key, not by path, so the cache translates back what
            // CreatePortableItem obtained from it.
            const QString key =
                PortableItemNameCache().GetItemKeyByPath(device->GetDeviceID(), ExtractDeviceItemPath(path));
            device->FillItemsWithCallBack(key, objects, &context);
        }
    }
    return true;
}
