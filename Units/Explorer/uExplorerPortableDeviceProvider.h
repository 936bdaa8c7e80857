#pragma once
// Cameras and phones below the home item, one place per connected device; below a device its storages,
// folders and files: "Devices\<device>\<storage>\<folder>\...\<file>", the path inside the device as
// the item-name cache gives it. Listings run on workers, each with its own device manager; the device
// layer serialises its own calls. Deleting asks on the GUI thread.

#include "uDeviceManager.h"
#include "uExplorerPathProvider.h"

inline const QString DevicesPlace = QStringLiteral("Devices");

class TPortableDeviceItem : public Zarvik::TPathItem {
public:
    TPortableDeviceItem() = default;
    // "Devices\" alone names the place "Camera"; otherwise the device is named by the rest of the path.
    TPortableDeviceItem(const QString& path, int options, int imageSize);

    // Looked up by name on a new manager on first use and kept; null when not connected.
    std::shared_ptr<IPDevice> GetDevice();
    // Keeps the device and reloads the icon, which shows the device's type.
    void SetDevice(std::shared_ptr<IPDevice> device);
    bool LoadImage(int options, int imageSize) override;
    bool GetCanHaveChildren() const override { return true; }

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;

private:
    std::shared_ptr<IPDevice> FDevice;
};

// An object on a device; named by the path's last part; its image is loaded only when asked for.
class TPortableItem : public Zarvik::TPathItem {
public:
    TPortableItem() = default;
    TPortableItem(const QString& path, int options, int imageSize);

    void SetItem(std::shared_ptr<IPDItem> item) { FItem = std::move(item); }
    // The copy holds a clone of the object.
    std::unique_ptr<Zarvik::TPathItem> Copy() const override;

protected:
    std::shared_ptr<IPDItem> FItem;
};

class TPortableStorageItem : public TPortableItem {
public:
    using TPortableItem::TPortableItem;
    bool LoadImage(int options, int imageSize) override;
    bool GetCanHaveChildren() const override { return true; }

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

// A folder or file object.
class TPortableFSItem : public TPortableItem {
public:
    using TPortableItem::TPortableItem;
    // Resolved from the path on first use (device by name, then the object by path) and kept; null when
    // either is missing.
    std::shared_ptr<IPDItem> GetItem();
    void ResetItem() { FItem.reset(); }
    qint64 GetFileSize() override;
    // The object's date; PortableUnknownDate without an object.
    TDateTime GetDate();
    // The device's preview shrunk to fit; else the icon of the file type; else "SIMPLEFILE".
    bool LoadImage(int options, int imageSize) override;

protected:
    // A storage (one part below the device), a folder, the device, or the home item.
    std::unique_ptr<Zarvik::TPathItem> InternalGetParent() const override;
};

class TPortableDirectoryItem : public TPortableFSItem {
public:
    using TPortableFSItem::TPortableFSItem;
    bool LoadImage(int options, int imageSize) override;
    bool GetCanHaveChildren() const override { return true; }

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TPortableImageItem : public TPortableFSItem {
public:
    using TPortableFSItem::TPortableFSItem;
    void Assign(const Zarvik::TPathItem& other) override;
    int Width = 0;
    int Height = 0;

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TPortableVideoItem : public TPortableFSItem {
public:
    using TPortableFSItem::TPortableFSItem;

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

class TPortableFileItem : public TPortableFSItem {
public:
    using TPortableFSItem::TPortableFSItem;

protected:
    std::unique_ptr<Zarvik::TPathItem> InternalCreateNewInstance() const override;
};

// A listing's context handed through the device layer's callbacks.
struct TPDContext {
    QObject* Sender = nullptr;
    Zarvik::TPathItem* Item = nullptr;
    Zarvik::TPathItemCollection* List = nullptr;
    int Options = 0;
    int ImageSize = 0;
    Zarvik::TLoadListCallBack CallBack;
};

// The place of an object: "Devices\" + its device's name + its cached path; an image or video by its file
// name, else by the object's type. Null for an object whose name cannot be a path part ("\", "/", NUL,
// "." or ".."), with a log line.
std::unique_ptr<TPortableItem> CreatePortableItem(const std::shared_ptr<IPDItem>& item, int options,
                                                  int imageSize);

class TPortableDeviceProvider : public TExplorerPathProvider {
public:
    QString GetTranslateID() const override { return QStringLiteral("PortableDevicesProvider"); }
    bool Supports(const QString& path) override;
    bool SupportsItem(Zarvik::TPathItem* item) override;
    // An object's path gives its item while the object is there; a device's path a device item.
    std::unique_ptr<Zarvik::TPathItem> CreateFromPath(const QString& path) override;
    // "delete" and "properties"; properties show our own window over copies of the files (below).
    bool SupportsFeature(const QString& feature) override;
    bool ExecuteFeature(QObject* sender, Zarvik::TPathItemCollection& items, const QString& feature,
                        Zarvik::TPathFeatureOptions* options) override;
    // The image of a fresh item of the path (a picture, video or device) at min(width, height).
    bool ExtractPreview(Zarvik::TPathItem* item, int width, int height, QImage& bitmap) override;
    // The home item gets one place per device, a device its root objects, a storage or folder its
    // objects (hidden ones left out, with PATH_LOAD_DIRECTORIES_ONLY only storages and folders), each
    // packet followed by the callback; no final call. Nothing with PATH_LOAD_ONLY_FILE_SYSTEM. Always true.
    bool InternalFillChildList(QObject* sender, Zarvik::TPathItem* item, Zarvik::TPathItemCollection& list,
                               int options, int imageSize, int packetSize,
                               const Zarvik::TLoadListCallBack& callBack) override;

private:
    // False unless every object was deleted.
    bool DeleteObjects(QObject* sender, Zarvik::TPathItemCollection& items,
                       Zarvik::TPathFeatureOptions* options);
    // False when no file could be read from the device.
    bool ShowProperties(QObject* sender, Zarvik::TPathItemCollection& items);
};

// Copies for our own windows are read-only, so nothing edits a copy believing it edits the camera; those
// handed to the desktop are the user's own files.
enum class TDeviceCopyAccess { ReadOnly, Writable };

// Copies of the device files at the paths ("Devices\…"), each under its own name in a folder of its own
// inside this session's folder, which goes when the program ends. The local paths in the order given; a
// path that names no device file, or whose file does not come, is left out with a log line. Blocks while
// the devices send.
QStringList DownloadDeviceFiles(const QStringList& devicePaths,
                                TDeviceCopyAccess access = TDeviceCopyAccess::ReadOnly);

// Copy and Cut of device files: their copies go on the clipboard as a file list, marked as cut when
// `cut`, so a paste anywhere gets real files; the device keeps its own. False, with the clipboard
// untouched, when no file came. GUI thread; blocks while the devices send.
bool CopyDeviceFilesToClipboard(bool cut, const QStringList& devicePaths);

// The device files' "properties" feature, for a window that holds their paths rather than their items.
// False when no path gives an item or no file could be read.
bool ShowDeviceProperties(QObject* sender, const QStringList& devicePaths);
