#include "uPortableDevices.h"

#include "uBitmapUtils.h"
#include "uDevicePaths.h"
#include "uDeviceStreams.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uThreadBridge.h"
#include "uUdevMonitor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileDevice>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <map>
#include <mutex>
#include <unistd.h>

namespace {

// One camera of a port, opened on first use and kept; its calls run under its lock.
struct TOpenCamera {
    std::mutex Lock;
    TGPhotoPort Port;
    std::unique_ptr<TGPhotoCamera> Camera;
    bool Tried = false;
    // The names (folders and files) of each folder as last listed, by folder key: what a camera without
    // events of its own is compared against.
    std::map<QString, QStringList> Listed;
    // Once the camera told of an object of its own, its events are trusted instead of comparing.
    bool ToldOfObjects = false;

    // Under Lock: the opened camera, or null (logged once) when it cannot be opened.
    TGPhotoCamera* Get() {
        if (!Tried) {
            Tried = true;
            auto camera = std::make_unique<TGPhotoCamera>();
            if (const int rc = camera->Open(Port); rc < 0)
                EventLog(QStringLiteral("Device \"%1\" on %2 could not be opened (%3); it may be in use")
                             .arg(Port.Model, Port.Port)
                             .arg(rc));
            else
                Camera = std::move(camera);
        }
        return Camera.get();
    }
};

struct TCameraRegistry {
    std::mutex Lock;
    std::map<QString, std::shared_ptr<TOpenCamera>> Cameras;
    TCameraPortsSource Ports;
};

TCameraRegistry& Registry() {
    static TCameraRegistry registry;
    return registry;
}

// The camera of a device, by its identifier. One kept for the device on another port (plugged in
// again while no event said so) is replaced; its calls in progress keep the old one until they end.
std::shared_ptr<TOpenCamera> CameraOf(const TGPhotoPort& port) {
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    auto& camera = registry.Cameras[port.ID()];
    if (!camera || camera->Port.Port != port.Port || camera->Port.Model != port.Model) {
        camera = std::make_shared<TOpenCamera>();
        camera->Port = port;
    }
    return camera;
}

std::vector<TGPhotoPort> DetectPorts() {
    TCameraPortsSource source;
    {
        auto& registry = Registry();
        std::lock_guard guard(registry.Lock);
        source = registry.Ports;
    }
    if (source)
        return source();
    std::vector<TGPhotoPort> ports;
    if (const int rc = GPhotoDetectCameras(ports); rc < 0)
        EventLog(QStringLiteral("Camera detection failed (%1)").arg(rc));
    return ports;
}

// Detection probes the bus and may take seconds: asked on the GUI thread, it runs on a thread of its
// own while the GUI thread keeps serving events.
constexpr int GuiWaitSliceMs = 10;

std::vector<TGPhotoPort> CurrentPorts() {
    if (!IsMainThread())
        return DetectPorts();
    std::vector<TGPhotoPort> ports;
    const std::unique_ptr<QThread> worker(QThread::create([&ports] {
        try {
            ports = DetectPorts();
        } catch (const std::exception& e) {
            EventLog(QStringLiteral("Camera detection failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }));
    worker->start();
    while (!worker->wait(QDeadlineTimer(GuiWaitSliceMs)))
        ProcessMessagesAndSync();
    return ports;
}

QString JoinKey(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// What a listing learns of an object.
struct TObjectData {
    QString Key;
    QString Name;
    TPortableItemType Type = TPortableItemType::File;
    qint64 Size = 0;
    qint64 Free = 0;
    TDateTime Date = PortableUnknownDate();
    int Width = 0;
    int Height = 0;
};

TPortableItemType FileType(const QString& name, const QString& mimeType) {
    if (mimeType.startsWith(QStringLiteral("image/")) || IsGraphicFile(name))
        return TPortableItemType::Image;
    if (mimeType.startsWith(QStringLiteral("video/")))
        return TPortableItemType::Video;
    return TPortableItemType::File;
}

class TGPDevice;

class TGPItem : public IPDItem {
public:
    TGPItem(std::shared_ptr<TOpenCamera> camera, TObjectData data)
        : FCamera(std::move(camera)), FData(std::move(data)) {}

    qint32 GetErrorCode() override { return FErrorCode; }
    TPortableItemType GetItemType() override { return FData.Type; }
    QString GetName() override { return FData.Name; }
    QString GetItemKey() override { return FData.Key; }
    qint64 GetFullSize() override { return FData.Size; }
    qint64 GetFreeSize() override { return FData.Free; }
    TDateTime GetItemDate() override { return FData.Date; }
    QString GetDeviceID() override { return FCamera->Port.ID(); }
    QString GetDeviceName() override { return FCamera->Port.Model; }
    bool GetIsVisible() override { return true; }
    int GetWidth() override { return FData.Width; }
    int GetHeight() override { return FData.Height; }
    // The device's thumbnail, else (for the picture kinds Qt reads, not too large) the whole file; cut to
    // the picture's proportion when the device gave its size.
    bool ExtractPreview(QImage& bitmap) override {
        QByteArray data;
        QImage image;
        if (Read(true, data))
            image = QImage::fromData(data);
        if (image.isNull() && HasWholeFilePreview()) {
            data.clear();
            if (Read(false, data))
                image = QImage::fromData(data);
        }
        if (image.isNull())
            return false;
        bitmap = CutPreviewToPicture(image, FData.Width, FData.Height).convertToFormat(QImage::Format_ARGB32);
        return !bitmap.isNull();
    }
    bool SaveToStream(QIODevice& stream) override { return SaveToStreamEx(stream, {}); }
    bool SaveToStreamEx(QIODevice& stream, const TItemProgressCallBack& progress) override {
        if (FData.Type == TPortableItemType::Storage || FData.Type == TPortableItemType::Folder)
            return false;
        const TGPhotoProgress report = [&](qint64 done) {
            bool cancel = false;
            if (progress)
                progress(*this, FData.Size, done, cancel);
            return !cancel;
        };
        const qsizetype slash = FData.Key.lastIndexOf(u'/');
        const QString folder = slash <= 0 ? QStringLiteral("/") : FData.Key.left(slash);
        const QString name = FData.Key.mid(slash + 1);
        std::lock_guard guard(FCamera->Lock);
        TGPhotoCamera* camera = FCamera->Get();
        if (!camera)
            return Fail(GPhotoErrorIO);
        auto* file = qobject_cast<QFileDevice*>(&stream);
        // A file is written through its descriptor as the bytes come; anything else gets them at the end.
        if (file && file->handle() >= 0 && file->isWritable() && file->flush()) {
            const qint64 start = file->pos();
            const int rc = camera->ReadFileToDescriptor(folder, name, file->handle(), report);
            const qint64 end = ::lseek(file->handle(), 0, SEEK_CUR);
            if (end >= 0)
                file->seek(end);
            return Done(rc, end - start);
        }
        QByteArray data;
        const int rc = camera->ReadFile(folder, name, false, data, report);
        if (rc < 0)
            return Fail(rc);
        return Done(rc, stream.write(data));
    }
    std::shared_ptr<IPDItem> Clone() override { return std::make_shared<TGPItem>(FCamera, FData); }

private:
    // Whole files stand in for missing thumbnails only for pictures Qt decodes and not beyond this.
    static constexpr qint64 WholeFilePreviewLimit = 32 * 1024 * 1024;

    bool HasWholeFilePreview() const {
        static const QStringList kinds = {QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("jpg"),
                                          QStringLiteral("jpeg"), QStringLiteral("gif")};
        return FData.Size > 0 && FData.Size <= WholeFilePreviewLimit &&
               kinds.contains(QFileInfo(FData.Name).suffix().toLower());
    }
    bool Fail(int code) {
        FErrorCode = code;
        return false;
    }
    // A copy counts only when the driver said so and the whole file arrived.
    bool Done(int rc, qint64 written) {
        if (rc < 0)
            return Fail(rc);
        if (written < 0 || (FData.Size > 0 && written != FData.Size))
            return Fail(GPhotoErrorIO);
        return true;
    }

    bool Read(bool preview, QByteArray& data) {
        if (FData.Type == TPortableItemType::Storage || FData.Type == TPortableItemType::Folder)
            return false;
        const qsizetype slash = FData.Key.lastIndexOf(u'/');
        std::lock_guard guard(FCamera->Lock);
        TGPhotoCamera* camera = FCamera->Get();
        if (!camera)
            return false;
        const int rc = camera->ReadFile(slash <= 0 ? QStringLiteral("/") : FData.Key.left(slash),
                                        FData.Key.mid(slash + 1), preview, data);
        if (rc < 0)
            FErrorCode = rc;
        return rc >= 0;
    }

    std::shared_ptr<TOpenCamera> FCamera;
    TObjectData FData;
    qint32 FErrorCode = 0;
};

class TGPDevice : public IPDevice {
public:
    explicit TGPDevice(std::shared_ptr<TOpenCamera> camera) : FCamera(std::move(camera)) {}

    qint32 GetErrorCode() override { return FErrorCode; }
    QString GetName() override {
        return FCamera->Port.Model.isEmpty() ? QStringLiteral("Unknown Device") : FCamera->Port.Model;
    }
    QString GetDeviceID() override { return FCamera->Port.ID(); }
    TPortableDeviceType GetDeviceType() override {
        std::lock_guard guard(FCamera->Lock);
        TGPhotoCamera* camera = FCamera->Get();
        if (!camera)
            return TPortableDeviceType::Other;
        return camera->IsAudioPlayer() ? TPortableDeviceType::Phone : TPortableDeviceType::StillCamera;
    }

    void FillItemsWithCallBack(const QString& itemKey, const TFillItemsCallBack& callBack,
                               void* context) override {
        const QString parentPath =
            itemKey.isEmpty() ? QString() : PortableItemNameCache().GetPathByItemKey(GetDeviceID(), itemKey);
        for (const TObjectData& child : Children(itemKey)) {
            PortableItemNameCache().AddName(GetDeviceID(), child.Key, itemKey,
                                            parentPath + u'\\' + child.Name);
            TPDItemList packet{std::make_shared<TGPItem>(FCamera, child)};
            bool cancel = false;
            callBack(itemKey, packet, cancel, context);
            if (cancel)
                return;
        }
    }

    // The battery's charge when the driver tells it; PortableBatteryUnknown otherwise.
    std::uint8_t GetBatteryStatus() override {
        std::lock_guard guard(FCamera->Lock);
        TGPhotoCamera* camera = FCamera->Get();
        int percent = 0;
        if (!camera || camera->BatteryLevel(percent) < 0)
            return PortableBatteryUnknown;
        return std::uint8_t(percent);
    }

    // An empty key stands for the device's root.
    std::shared_ptr<IPDItem> GetItemByKey(const QString& itemKey) override {
        if (itemKey.isEmpty())
            return Root();
        const qsizetype slash = itemKey.lastIndexOf(u'/');
        if (slash < 0)
            return nullptr;
        const QString parent = slash == 0 ? QStringLiteral("/") : itemKey.left(slash);
        for (const QString& key : {QString(), parent})
            for (const TObjectData& child : Children(key))
                if (child.Key == itemKey)
                    return std::make_shared<TGPItem>(FCamera, child);
        return nullptr;
    }

    // Walks the path a part at a time, recording each step in the name cache.
    std::shared_ptr<IPDItem> GetItemByPath(const QString& path) override {
        const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return Root();
        QString key;
        QString walked;
        std::shared_ptr<IPDItem> found;
        for (const QString& part : parts) {
            found.reset();
            for (const TObjectData& child : Children(key))
                if (child.Name == part) {
                    PortableItemNameCache().AddName(GetDeviceID(), child.Key, key,
                                                    walked + u'\\' + child.Name);
                    found = std::make_shared<TGPItem>(FCamera, child);
                    key = child.Key;
                    break;
                }
            if (!found)
                return nullptr;
            walked += u'\\' + part;
        }
        return found;
    }

    bool Delete(const QString& itemKey) override {
        const qsizetype slash = itemKey.lastIndexOf(u'/');
        if (slash < 0)
            return false;
        const QString folder = slash == 0 ? QStringLiteral("/") : itemKey.left(slash);
        const QString name = itemKey.mid(slash + 1);
        std::lock_guard guard(FCamera->Lock);
        TGPhotoCamera* camera = FCamera->Get();
        if (!camera)
            return false;
        QStringList folders;
        Check(camera->ListFolders(folder, folders));
        const int rc =
            folders.contains(name) ? camera->RemoveFolder(folder, name) : camera->DeleteFile(folder, name);
        return Check(rc);
    }

    bool Upload(const QString& folderKey, const QString& name, const QByteArray& data) override {
        if (!IsUsablePortableName(name))
            return false;
        std::lock_guard guard(FCamera->Lock);
        TGPhotoCamera* camera = FCamera->Get();
        if (!camera)
            return false;
        return Check(camera->PutFile(folderKey.isEmpty() ? QStringLiteral("/") : folderKey, name, data));
    }

private:
    bool Check(int rc) {
        if (rc < 0)
            FErrorCode = rc;
        return rc >= 0;
    }

    // The device itself as the item above its storages: the empty key, the device's name.
    std::shared_ptr<IPDItem> Root() {
        TObjectData data;
        data.Name = GetName();
        data.Type = TPortableItemType::Storage;
        return std::make_shared<TGPItem>(FCamera, data);
    }

    // The storages below the root (the root folder's contents when the driver has none), or the
    // folders and files of a storage or folder. Objects whose names cannot be path parts are left out.
    std::vector<TObjectData> Children(const QString& key) {
        std::vector<TObjectData> result;
        std::lock_guard guard(FCamera->Lock);
        TGPhotoCamera* camera = FCamera->Get();
        if (!camera)
            return result;
        if (key.isEmpty()) {
            std::vector<TGPhotoStorage> storages;
            if (Check(camera->Storages(storages)) && !storages.empty()) {
                for (const TGPhotoStorage& storage : storages) {
                    TObjectData data;
                    data.Key = storage.BaseDir.isEmpty() ? QStringLiteral("/") : storage.BaseDir;
                    data.Name = !storage.Description.isEmpty() ? storage.Description : storage.Label;
                    data.Type = TPortableItemType::Storage;
                    data.Size = storage.Capacity;
                    data.Free = storage.Free;
                    Keep(result, data);
                }
                return result;
            }
            return FolderChildren(*camera, QStringLiteral("/"));
        }
        return FolderChildren(*camera, key);
    }

    std::vector<TObjectData> FolderChildren(TGPhotoCamera& camera, const QString& folder) {
        std::vector<TObjectData> result;
        QStringList folders;
        Check(camera.ListFolders(folder, folders));
        QStringList files;
        Check(camera.ListFiles(folder, files));
        FCamera->Listed[folder] = folders + files;
        for (const QString& name : folders) {
            TObjectData data;
            data.Key = JoinKey(folder, name);
            data.Name = name;
            data.Type = TPortableItemType::Folder;
            Keep(result, data);
        }
        for (const QString& name : files) {
            TObjectData data;
            data.Key = JoinKey(folder, name);
            data.Name = name;
            TGPhotoFileInfo info;
            if (Check(camera.FileInfo(folder, name, info))) {
                data.Size = info.Size;
                if (info.MTime > 0)
                    data.Date = DateTimeFromQDateTime(QDateTime::fromSecsSinceEpoch(info.MTime));
                data.Width = info.Width;
                data.Height = info.Height;
            }
            data.Type = FileType(name, info.MimeType);
            Keep(result, data);
        }
        return result;
    }

    void Keep(std::vector<TObjectData>& list, const TObjectData& data) {
        if (IsUsablePortableName(data.Name))
            list.push_back(data);
        else
            EventLog(QStringLiteral("Device object with an unusable name left out: \"%1\"").arg(data.Key));
    }

    std::shared_ptr<TOpenCamera> FCamera;
    qint32 FErrorCode = 0;
};

class TGPManager : public IPManager {
public:
    void FillDevicesWithCallBack(const TFillDevicesCallBack& callBack, void* context) override {
        for (const TGPhotoPort& port : CurrentPorts()) {
            TPDeviceList packet{std::make_shared<TGPDevice>(CameraOf(port))};
            bool cancel = false;
            callBack(packet, cancel, context);
            if (cancel)
                return;
        }
    }
};

class TGPDeviceStreams : public IDeviceStreams {
public:
    bool ReadStreamFromDevice(const QString& path, QIODevice& stream) override {
        return ReadDeviceItemToStream(path, stream);
    }
};

} // namespace

QImage CutPreviewToPicture(const QImage& thumb, int width, int height) {
    int w = width;
    int h = height;
    ProportionalSize(thumb.width(), thumb.height(), w, h);
    if ((w == thumb.width() && h == thumb.height()) || w < 1 || h < 1)
        return thumb;
    return thumb.copy(thumb.width() / 2 - w / 2, thumb.height() / 2 - h / 2, w, h);
}

void SetCameraPortsSource(TCameraPortsSource source) {
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    registry.Ports = std::move(source);
}

std::shared_ptr<IPManager> CreateGPhotoManager() {
    return std::make_shared<TGPManager>();
}

void CloseDeviceCamera(const QString& deviceID) {
    PortableItemNameCache().ClearDeviceCache(deviceID);
    std::shared_ptr<TOpenCamera> camera;
    {
        auto& registry = Registry();
        std::lock_guard guard(registry.Lock);
        const auto found = registry.Cameras.find(deviceID);
        if (found == registry.Cameras.end())
            return;
        camera = found->second;
        registry.Cameras.erase(found);
    }
    // Closed once the calls running on it have ended.
    std::lock_guard guard(camera->Lock);
    camera->Camera.reset();
    // A device object still held opens it again on its next call.
    camera->Tried = false;
}

void HandleUdevChange(TUdevChange change, const QString& deviceID, const QString& port) {
    // The device's cache and camera go either way: a device plugged in again starts afresh. One that
    // shares its serial with another is known by its port.
    CloseDeviceCamera(deviceID);
    if (!port.isEmpty() && port != deviceID)
        CloseDeviceCamera(port);
    GetDeviceEventManager()->Notify(change == TUdevChange::Connected ? TPortableEventType::DeviceConnected
                                                                     : TPortableEventType::DeviceDisconnected,
                                    deviceID, QString(), QString());
}

namespace {

// An object that came or went on an open camera.
struct TCameraChange {
    TPortableEventType Event = TPortableEventType::ItemAdded;
    QString DeviceID;
    QString DeviceName;
    QString Folder;
    QString Name;
};

// The camera's own events, or for a driver without them (some answer only with time-outs) its listed
// folders read anew and compared. Under the camera's lock.
void TakeCameraChanges(TOpenCamera& open, std::vector<TCameraChange>& changes) {
    TGPhotoCamera* camera = open.Camera.get();
    if (!camera)
        return;
    const auto change = [&](TPortableEventType event, const QString& folder, const QString& name) {
        changes.push_back({event, open.Port.ID(), open.Port.Model, folder, name});
    };
    std::vector<TGPhotoEvent> events;
    const int rc = camera->TakeEvents(0, events);
    if (rc >= 0) {
        for (const TGPhotoEvent& event : events)
            if (event.Kind != TGPhotoEvent::TKind::FileChanged) {
                open.ToldOfObjects = true;
                change(TPortableEventType::ItemAdded, event.Folder, event.Name);
                const auto listed = open.Listed.find(event.Folder);
                if (listed != open.Listed.end() && !listed->second.contains(event.Name))
                    listed->second.append(event.Name);
            }
        if (open.ToldOfObjects)
            return;
    } else if (rc != GPhotoErrorNotSupported) {
        return;
    }
    if (open.Listed.empty() || camera->ForgetListings() < 0)
        return;
    for (auto& [folder, names] : open.Listed) {
        QStringList folders;
        QStringList files;
        // A folder that cannot be read now (gone with its parent, say) is left as it was.
        if (camera->ListFolders(folder, folders) < 0 || camera->ListFiles(folder, files) < 0)
            continue;
        const QStringList now = folders + files;
        for (const QString& name : now)
            if (!names.contains(name))
                change(TPortableEventType::ItemAdded, folder, name);
        for (const QString& name : names)
            if (!now.contains(name))
                change(TPortableEventType::ItemRemoved, folder, name);
        names = now;
    }
}

// GUI thread: each change as the device layer's event, the added object recorded under its parent's
// display path so the receivers know where it is.
void NotifyCameraChanges(const std::vector<TCameraChange>& changes) {
    TPortableItemNameCache& cache = PortableItemNameCache();
    for (const TCameraChange& change : changes) {
        const QString key = JoinKey(change.Folder, change.Name);
        QString path = cache.GetPathByItemKey(change.DeviceID, key);
        if (change.Event == TPortableEventType::ItemAdded && IsUsablePortableName(change.Name)) {
            const QString parentPath = cache.GetPathByItemKey(change.DeviceID, change.Folder);
            if (!parentPath.isEmpty()) {
                path = parentPath + u'\\' + change.Name;
                cache.AddName(change.DeviceID, key, change.Folder, path);
            }
        }
        GetDeviceEventManager()->Notify(change.Event, change.DeviceID, key, change.DeviceName + path);
    }
}

// Asks the open cameras for what changed, every CameraPollMs, on a thread of its own; one round at a time.
constexpr int CameraPollMs = 2000;

class TCameraPoller : public QObject {
public:
    explicit TCameraPoller(QObject* parent) : QObject(parent) {
        FTimer.setInterval(CameraPollMs);
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }
    ~TCameraPoller() override {
        if (FWorker)
            FWorker->wait();
    }

private:
    void Poll() {
        if (FWorker && !FWorker->isFinished())
            return;
        FWorker.reset(QThread::create([this] {
            std::vector<std::shared_ptr<TOpenCamera>> cameras;
            {
                auto& registry = Registry();
                std::lock_guard guard(registry.Lock);
                for (const auto& entry : registry.Cameras)
                    cameras.push_back(entry.second);
            }
            std::vector<TCameraChange> changes;
            for (const auto& camera : cameras) {
                std::lock_guard guard(camera->Lock);
                TakeCameraChanges(*camera, changes);
            }
            if (!changes.empty())
                QMetaObject::invokeMethod(
                    this, [changes] { NotifyCameraChanges(changes); }, Qt::QueuedConnection);
        }));
        FWorker->start();
    }

    QTimer FTimer;
    std::unique_ptr<QThread> FWorker;
};

void StartCameraPolling(QCoreApplication& app) {
    static QPointer<TCameraPoller> poller;
    if (!poller)
        poller = new TCameraPoller(&app);
}

// GUI thread, with the application object: the monitor lives as long as it does.
void StartUdevMonitor() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    StartCameraPolling(*app);
    auto* monitor = new TUdevMonitor(HandleUdevChange, app);
    if (!monitor->Start()) {
        EventLog(QStringLiteral("Device events are not available: udev cannot be reached"));
        delete monitor;
    }
}

} // namespace

void InstallDeviceLayer() {
    SetDeviceManagerFactory(CreateGPhotoManager);
    SetDeviceStreams(std::make_shared<TGPDeviceStreams>());
    if (QCoreApplication::instance()) {
        StartUdevMonitor();
        return;
    }
    // Start-up runs before the application object exists: the monitor starts once its event loop runs.
    qAddPreRoutine([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, StartUdevMonitor, Qt::QueuedConnection);
    });
}
