/*
 * Checks the portable device layer and the Explorer provider on top of it by letting libgphoto2's
 * directory driver present a temporary folder as a camera. The fixture writes the files, installs
 * the folder as a camera and registers the providers; the tests then get a device from the
 * manager, list it by key and read, delete or watch what was listed. Listing also fills a name
 * cache that maps item keys to display paths. That cache, the event manager and the source of
 * camera ports are reached through free functions rather than the fixture, so tests close the
 * device or reset the event manager where leftovers would matter.
 */
#include "../Explorer/PlacesTestSupport.h"
#include "DirectoryCameraSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uDevicePaths.h"
#include "uDeviceStreams.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerProvidersInit.h"
#include "uFileAssociations.h"
#include "uImageLoading.h"
#include "uMediaItem.h"
#include "uNeighbourServices.h"
#include "uPortableDevices.h"
#include "uUdevMonitor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QThread>

#include <atomic>
#include <thread>

using namespace Zarvik;

namespace {

// libgphoto2's own camera drivers leak what they allocate while the abilities are loaded, from modules
// it unloads again; only allocations made inside libgphoto2 are left out of the leak check.
extern "C" const char* __lsan_default_options() {
    // The suppressions below match on stack frames. The fast unwinder follows frame pointers and
    // can lose the stack inside libraries built without them, so the slower one is chosen to keep
    // the libgphoto2 frames visible.
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    // Patterns match as substrings, one per line. "libgphoto2.so" does not occur in
    // "libgphoto2_port.so", so the port library needs its own entry.
    return "leak:libgphoto2.so\nleak:libgphoto2_port.so\n";
}

// Serves both as the name to look the device up by and as the device's segment in display paths,
// so it has to equal the model name the directory driver goes by.
const QString DriverModel = QStringLiteral("Directory Browse");

// ASSERT_TRUE returns from this helper alone, which is why it must be void; the caller carries on
// after a failed open. The bytes are on disk when it returns, because the destructor closes the
// file.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Encodes the same picture on each call, so a test can compare what it read from the device with a
// fresh call instead of keeping the bytes. The uneven size, 32 by 16, lets the preview test tell
// width from height.
QByteArray JpegBytes() {
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A "camera" on the directory driver over a temporary folder with a picture, a folder and a video (the
// driver lists only files of types it knows).
class PortableDevices : public TPlacesTest {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    // The files exist before the folder becomes a camera. A failed ASSERT here skips the test
    // body, but googletest still runs TearDown.
    void SetUp() override {
        TPlacesTest::SetUp();
        ASSERT_TRUE(FFolder.isValid());
        FRoot = FFolder.path();
        ASSERT_TRUE(QDir(FRoot).mkpath(QStringLiteral("DCIM")));
        WriteFile(FRoot + QStringLiteral("/a.jpg"), JpegBytes());
        WriteFile(FRoot + QStringLiteral("/DCIM/clip.avi"), QByteArray("hello"));
        // A backslash is an ordinary character in a Linux file name but separates the parts of a
        // display path. This file is there to be left out of listings and lookups.
        WriteFile(FRoot + QStringLiteral("/DCIM/a\\b.jpg"), QByteArray("x"));
        ImportTest::InstallDirectoryCamera(FRoot);
        SetFileAssociations(TFileAssociations::SharedInstance());
        RegisterPathProviders();
        RegisterExplorerProviders();
    }
    // Undoes SetUp with the camera first and the base class last. FFolder is a member, so the
    // folder itself is deleted only after this has returned.
    void TearDown() override {
        ImportTest::RemoveDirectoryCamera(FRoot);
        SetFileAssociations(nullptr);
        TPlacesTest::TearDown();
    }
    // Without a serial number the port string is the identifier; the test that supplies a serial
    // gets that instead.
    QString DeviceID() const { return QStringLiteral("disk:") + FRoot; }
    // Asks a manager anew on each call rather than keeping a device, so a changed port is picked
    // up by the next call. Null when there is no manager or no device of that name.
    std::shared_ptr<IPDevice> Device() {
        const auto manager = CreateDeviceManagerInstance();
        return manager ? manager->GetDeviceByName(DriverModel) : nullptr;
    }
    // "name:type:size" of the children of a key.
    QStringList Children(IPDevice& device, const QString& key) {
        TPDItemList items;
        // The order of the listing is kept, so comparing the result also checks sorting. A
        // five-byte video gives "clip.avi:3:5"; folders show as type 1 with size 0 and pictures as
        // type 2.
        device.FillItems(key, items);
        QStringList result;
        for (const auto& item : items)
            result.append(QStringLiteral("%1:%2:%3")
                              .arg(item->GetName())
                              .arg(int(item->GetItemType()))
                              .arg(item->GetFullSize()));
        return result;
    }

    QTemporaryDir FFolder;
    QString FRoot;
};

TEST_F(PortableDevices, ListsTheDeviceItsStorageFoldersAndFiles) {
    const auto manager = CreateDeviceManagerInstance();
    ASSERT_NE(manager, nullptr);
    TPDeviceList devices;
    manager->FillDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->GetName(), DriverModel);
    EXPECT_EQ(devices[0]->GetDeviceID(), DeviceID());
    EXPECT_EQ(devices[0]->GetDeviceType(), TPortableDeviceType::StillCamera);
    IPDevice& device = *devices[0];
    TPDItemList storages;
    // An empty key stands for the device and yields its storages; a storage's own key then yields
    // its top folder.
    device.FillItems(QString(), storages);
    ASSERT_EQ(storages.size(), 1u);
    EXPECT_EQ(storages[0]->GetItemType(), TPortableItemType::Storage);
    const QString storage = storages[0]->GetName();
    EXPECT_FALSE(storage.isEmpty());
    // Folders first, then files with their sizes; the file whose name holds "\" is left out.
    EXPECT_EQ(Children(device, storages[0]->GetItemKey()),
              (QStringList{"DCIM:1:0", QStringLiteral("a.jpg:2:%1").arg(JpegBytes().size())}));
    // The folder holds two files on disk, yet only the video is expected: "hello" is 5 bytes, and
    // the name with the backslash is dropped.
    EXPECT_EQ(Children(device, QStringLiteral("/DCIM")), (QStringList{"clip.avi:3:5"}));
    // Keys and display paths map both ways once listed.
    EXPECT_EQ(PortableItemNameCache().GetPathByItemKey(DeviceID(), QStringLiteral("/DCIM/clip.avi")),
              u'\\' + storage + QStringLiteral("\\DCIM\\clip.avi"));
    // Keys use "/" and omit the storage, while display paths use "\" and start with it: "/a.jpg"
    // corresponds to "\", the storage name, then "\a.jpg".
    EXPECT_EQ(
        PortableItemNameCache().GetItemKeyByPath(DeviceID(), u'\\' + storage + QStringLiteral("\\a.jpg")),
        QStringLiteral("/a.jpg"));
    const auto notes = device.GetItemByKey(QStringLiteral("/DCIM/clip.avi"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->GetFullSize(), 5);
    EXPECT_GT(notes->GetItemDate(), PortableUnknownDate());
    EXPECT_EQ(notes->GetDeviceName(), DriverModel);
}

TEST_F(PortableDevices, FindsItemsByPathBeforeAndAfterAListing) {
    CloseDeviceCamera(DeviceID());
    const auto device = Device();
    ASSERT_NE(device, nullptr);
    TPDItemList storages;
    // The storage's name comes from the driver, so it has to be listed before a path can be built.
    // That listing may itself record names, hence the second close before the lookup.
    device->FillItems(QString(), storages);
    ASSERT_EQ(storages.size(), 1u);
    const QString storage = u'\\' + storages[0]->GetName();
    CloseDeviceCamera(DeviceID()); // the cache is empty again
    const auto before = device->GetItemByPath(storage + QStringLiteral("\\DCIM\\clip.avi"));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetItemKey(), QStringLiteral("/DCIM/clip.avi"));
    // The walk recorded its steps.
    EXPECT_EQ(PortableItemNameCache().GetItemKeyByPath(DeviceID(), storage + QStringLiteral("\\DCIM")),
              QStringLiteral("/DCIM"));
    TPDItemList items;
    device->FillItems(QStringLiteral("/DCIM"), items);
    // The folder has now been listed, so its names are in the cache; the answer must be the same
    // key that the walk from an empty cache found.
    const auto after = device->GetItemByPath(storage + QStringLiteral("\\DCIM\\clip.avi"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetItemKey(), before->GetItemKey());
    // The path splits into a folder "a" holding "b.jpg", which does not exist, so the file really
    // named with a backslash cannot be reached this way.
    EXPECT_EQ(device->GetItemByPath(storage + QStringLiteral("\\DCIM\\a\\b.jpg")), nullptr);
    EXPECT_EQ(device->GetItemByPath(storage + QStringLiteral("\\nope.jpg")), nullptr);
}

TEST_F(PortableDevices, TheEmptyPathIsTheDeviceItself) {
    const auto device = Device();
    ASSERT_NE(device, nullptr);
    // A null path and a lone separator must both resolve to the device.
    for (const QString& path : {QString(), QStringLiteral("\\")}) {
        const auto root = device->GetItemByPath(path);
        ASSERT_NE(root, nullptr) << path.toStdString();
        EXPECT_EQ(root->GetName(), DriverModel);
        EXPECT_EQ(root->GetDeviceID(), DeviceID());
        // Below it come the storages, as below the device.
        TPDItemList below;
        device->FillItems(root->GetItemKey(), below);
        ASSERT_EQ(below.size(), 1u);
        EXPECT_EQ(below[0]->GetItemType(), TPortableItemType::Storage);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(root->SaveToStream(buffer)) << "the device has no content of its own";
    }
    // The directory driver has no battery.
    EXPECT_EQ(device->GetBatteryStatus(), PortableBatteryUnknown);
}

// The directory driver reports no events: the folders listed are read anew and compared.
TEST_F(PortableDevices, ObjectsThatComeAndGoOnAnOpenCameraAreReported) {
    // Declared before the things the callback captures and installed before the device is listed,
    // so changes found later have somewhere to go.
    const auto events = std::make_shared<TPortableEventManager>();
    SetDeviceEventManager(events);
    QStringList calls;
    // Only the address matters: it identifies the registration, as a window would.
    const int window = 0;
    events->RegisterNotification(&window, AllPortableEvents,
                                 [&](TPortableEventType type, const QString& id, const QString& key,
                                     const QString& path) {
                                     EXPECT_EQ(id, DeviceID());
                                     calls << QStringLiteral("%1 %2 %3").arg(int(type)).arg(key, path);
                                 });
    const auto device = Device();
    ASSERT_NE(device, nullptr);
    TPDItemList storages;
    device->FillItems(QString(), storages);
    ASSERT_EQ(storages.size(), 1u);
    // Event paths start with the device name, whereas paths in the name cache start with "\" and
    // the storage.
    const QString storage = DriverModel + u'\\' + storages[0]->GetName();
    TPDItemList items;
    device->FillItems(storages[0]->GetItemKey(), items);
    // This listing is the state later readings are compared with, so it must come before the files
    // are changed; a folder never listed would give nothing to compare.
    device->FillItems(QStringLiteral("/DCIM"), items);
    WriteFile(FRoot + QStringLiteral("/DCIM/new.jpg"), JpegBytes());
    ASSERT_TRUE(QFile::remove(FRoot + QStringLiteral("/DCIM/clip.avi")));
    // Changes arrive while events are processed, so the test keeps the loop running until both are
    // in or the wait gives up.
    EXPECT_TRUE(ProcessEventsUntil([&] { return calls.size() >= 2; }));
    // Type 2 is an added object and 3 a removed one. The whole list is compared, so the addition
    // must come first and an extra event by then fails the test.
    EXPECT_EQ(calls, (QStringList{"2 /DCIM/new.jpg " + storage + QStringLiteral("\\DCIM\\new.jpg"),
                                  "3 /DCIM/clip.avi " + storage + QStringLiteral("\\DCIM\\clip.avi")}))
        << calls.join(u',').toStdString();
    // The new object is known by its path from then on.
    EXPECT_EQ(PortableItemNameCache().GetItemKeyByPath(DeviceID(), u'\\' + storages[0]->GetName() +
                                                                        QStringLiteral("\\DCIM\\new.jpg")),
              QStringLiteral("/DCIM/new.jpg"));
    SetDeviceEventManager(nullptr);
}

TEST_F(PortableDevices, ReadsLoadsAndDeletes) {
    const auto device = Device();
    ASSERT_NE(device, nullptr);
    TPDItemList storages;
    device->FillItems(QString(), storages);
    ASSERT_EQ(storages.size(), 1u);
    const QString path =
        DevicesPathPrefix + DriverModel + u'\\' + storages[0]->GetName() + QStringLiteral("\\a.jpg");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(ReadStreamFromDevice(path, buffer));
    EXPECT_EQ(buffer.data(), JpegBytes());
    EXPECT_EQ(GetDeviceItemSize(path), JpegBytes().size());
    // An unknown device gives -1, which no real size can be.
    EXPECT_EQ(GetDeviceItemSize(DevicesPathPrefix + QStringLiteral("Nope\\a.jpg")), -1);
    // Without a thumbnail of the driver's, a picture shows itself.
    QImage preview;
    EXPECT_TRUE(device->GetItemByKey(QStringLiteral("/a.jpg"))->ExtractPreview(preview));
    EXPECT_EQ(preview.size(), QSize(32, 16));
    const auto item = device->GetItemByKey(QStringLiteral("/DCIM/clip.avi"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(device->Delete(item->GetItemKey()));
    EXPECT_FALSE(QFile::exists(FRoot + QStringLiteral("/DCIM/clip.avi")));
    // The same key a second time must fail, since the file is gone, and leave a negative error
    // code as libgphoto2's failures do.
    EXPECT_FALSE(device->Delete(item->GetItemKey()));
    EXPECT_LT(device->GetErrorCode(), 0);
}

TEST_F(PortableDevices, TwoThreadsListAtOnce) {
    QStringList first;
    QStringList second;
    // Each thread takes its own device object and fills its own list, so the lists need no lock;
    // what the threads share is the camera underneath. A missing device leaves the list empty,
    // which the size check then catches.
    const auto list = [this](QStringList& out) {
        const auto device = Device();
        if (!device)
            return;
        for (int i = 0; i < 5; ++i) {
            TPDItemList items;
            device->FillItems(QStringLiteral("/"), items);
            for (const auto& item : items)
                out.append(item->GetName());
        }
    };
    std::thread a(list, std::ref(first));
    std::thread b(list, std::ref(second));
    a.join();
    b.join();
    // Five listings of two names, DCIM and a.jpg, make 10. The lists are read only after both
    // joins.
    EXPECT_EQ(first.size(), 10);
    EXPECT_EQ(first, second);
}

TEST_F(PortableDevices, ADeviceKeepsItsIdentifierOnAnotherPort) {
    const QString serial = QStringLiteral("Directory_Browse_0001");
    TGPhotoPort port{DriverModel, QStringLiteral("disk:") + FRoot, serial};
    // The source captures the port by reference and returns a copy of its current value, so
    // assigning port.Port below is enough to move the device.
    SetCameraPortsSource([&port] { return std::vector<TGPhotoPort>{port}; });
    auto device = Device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceID(), serial);
    TPDItemList storages;
    device->FillItems(QString(), storages);
    ASSERT_EQ(storages.size(), 1u);
    const QString storage = u'\\' + storages[0]->GetName();
    EXPECT_NE(device->GetItemByPath(storage + QStringLiteral("\\DCIM\\clip.avi")), nullptr);
    EXPECT_EQ(PortableItemNameCache().GetItemKeyByPath(serial, storage + QStringLiteral("\\DCIM")),
              QStringLiteral("/DCIM"));
    EXPECT_EQ(device->GetItemByKey(QStringLiteral("/a.jpg"))->GetDeviceID(), serial);

    // Plugged in again on another port, with no event between: the same device, reached there.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral("DCIM")));
    WriteFile(other.path() + QStringLiteral("/DCIM/new.avi"), QByteArray("again"));
    port.Port = QStringLiteral("disk:") + other.path();
    device = Device();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceID(), serial);
    // "again" is 5 bytes. Seeing new.avi and not clip.avi shows that the camera was reopened on
    // the new port although the identifier stayed the same.
    EXPECT_EQ(Children(*device, QStringLiteral("/DCIM")), (QStringList{"new.avi:3:5"}));
    // The device is known by its serial here, while TearDown passes only FRoot. Closing it now
    // also comes before the second folder is deleted at the end of the test.
    CloseDeviceCamera(serial);
}

TEST_F(PortableDevices, TheGuiThreadNeverProbesForCameras) {
    const TGPhotoPort port{DriverModel, QStringLiteral("disk:") + FRoot, QString()};
    QThread* probedOn = nullptr;
    std::atomic<bool> served{false};
    SetCameraPortsSource([&] {
        probedOn = QThread::currentThread();
        // Returns once the GUI thread has run a queued call: it keeps serving events meanwhile.
        WaitUntil([&] { return served.load(); });
        return std::vector<TGPhotoPort>{port};
    });
    // Posted before the devices are asked for, so it stays queued until FillDevices lets the GUI
    // thread process events. The probe waits for exactly that.
    QMetaObject::invokeMethod(
        qApp, [&] { served = true; }, Qt::QueuedConnection);
    TPDeviceList devices;
    CreateDeviceManagerInstance()->FillDevices(devices);
    EXPECT_TRUE(served);
    EXPECT_EQ(devices.size(), 1u);
    ASSERT_NE(probedOn, nullptr);
    EXPECT_NE(probedOn, QThread::currentThread());

    // A worker probes on its own thread.
    QThread* worker = nullptr;
    // The flag is already set, so the source returns at once this time. Qt's object for a foreign
    // thread may be gone after the join, so the two pointers are only compared, never followed.
    std::thread lookup([&] {
        worker = QThread::currentThread();
        TPDeviceList found;
        CreateDeviceManagerInstance()->FillDevices(found);
    });
    lookup.join();
    EXPECT_EQ(probedOn, worker);
}

TEST_F(PortableDevices, TheExplorerPlacesRunOnIt) {
    TPortableDeviceProvider provider;
    THomeItem home;
    TCallBackLog log;
    TPathItemCollection devices;
    // Each level is listed by passing an item of the level above: home gives devices, a device its
    // storages, a storage its objects, a folder its files.
    provider.InternalFillChildList(nullptr, &home, devices, PATH_LOAD_NO_IMAGE, 0, 100, log.CallBack());
    ASSERT_EQ(devices.Count(), 1);
    // One call of the callback, reporting one item.
    EXPECT_EQ(log.Counts, (QList<int>{1}));
    EXPECT_EQ(devices[0]->GetPath(), DevicesPathPrefix + DriverModel);
    TPathItemCollection storages;
    provider.InternalFillChildList(nullptr, devices[0], storages, PATH_LOAD_NO_IMAGE, 0, 100, {});
    ASSERT_EQ(storages.Count(), 1);
    ASSERT_NE(dynamic_cast<TPortableStorageItem*>(storages[0]), nullptr);
    TPathItemCollection objects;
    provider.InternalFillChildList(nullptr, storages[0], objects, PATH_LOAD_NO_IMAGE, 0, 100, {});
    // The folder precedes the picture, as in the device's own listing, and the casts below depend
    // on that order.
    ASSERT_EQ(objects.Count(), 2);
    ASSERT_NE(dynamic_cast<TPortableDirectoryItem*>(objects[0]), nullptr);
    auto* picture = dynamic_cast<TPortableImageItem*>(objects[1]);
    ASSERT_NE(picture, nullptr);
    // No thumbnail from this driver: a picture shows itself, a video the file type's icon.
    ASSERT_TRUE(picture->LoadImage(0, 32));
    ASSERT_NE(picture->Image(), nullptr);
    EXPECT_FALSE(picture->Image()->IsIcon());
    TPathItemCollection files;
    provider.InternalFillChildList(nullptr, objects[0], files, PATH_LOAD_NO_IMAGE, 0, 100, {});
    ASSERT_EQ(files.Count(), 1);
    EXPECT_NE(dynamic_cast<TPortableVideoItem*>(files[0]), nullptr);
    ASSERT_TRUE(files[0]->LoadImage(0, 32));
    ASSERT_NE(files[0]->Image(), nullptr);
    EXPECT_TRUE(files[0]->Image()->IsIcon());
    // A picture loads through its "Devices\" path.
    EXPECT_EQ(picture->GetPath(), DevicesPathPrefix + DriverModel + u'\\' + storages[0]->GetDisplayName() +
                                      QStringLiteral("\\a.jpg"));
    TMediaItem media;
    media.FileName = picture->GetPath();
    std::shared_ptr<ILoadImageInfo> info;
    ASSERT_TRUE(LoadImageFromPath(media, -1, QString(), ilfGraphic, info));
    const std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
    ASSERT_NE(graphic, nullptr);
    // The width of the picture JpegBytes drew, so the content and not an icon was loaded.
    EXPECT_EQ(graphic->Width(), 32);
    // Silent deleting asks nothing and removes the file.
    TPathFeatureDeleteOptions silent;
    silent.Silent = true;
    TPathItemCollection doomed;
    // The collection gets a copy, leaving files[0] usable for the path lookup after the deletion.
    doomed.Add(files[0]->Copy());
    EXPECT_TRUE(provider.ExecuteFeature(nullptr, doomed, PATH_FEATURE_DELETE, &silent));
    EXPECT_FALSE(QFile::exists(FRoot + QStringLiteral("/DCIM/clip.avi")));
    // The path was valid when listed; with the file deleted, nothing may be created from it, even
    // if its name had been remembered.
    EXPECT_EQ(provider.CreateFromPath(files[0]->GetPath()), nullptr);
}

} // namespace

namespace {

// Needs no camera: the changes are passed straight to the handler, and the cache is filled by hand
// so that its clearing can be seen.
TEST(DeviceEvents, AConnectionClearsTheDeviceAndTellsTheRegisteredWindows) {
    const auto events = std::make_shared<TPortableEventManager>();
    SetDeviceEventManager(events);
    QStringList calls;
    const int window = 0;
    events->RegisterNotification(
        &window, AllPortableEvents,
        [&](TPortableEventType type, const QString& id, const QString&, const QString&) {
            calls << QStringLiteral("%1 %2").arg(int(type)).arg(id);
        });
    const QString serial = QStringLiteral("Canon_Inc._Canon_Digital_Camera_0123");
    // One name goes under the serial and one under a port, the two identifiers a device can have.
    PortableItemNameCache().AddName(serial, QStringLiteral("/a"), QString(), QStringLiteral("\\a"));
    PortableItemNameCache().AddName(QStringLiteral("usb:001,007"), QStringLiteral("/b"), QString(),
                                    QStringLiteral("\\b"));
    HandleUdevChange(TUdevChange::Disconnected, serial, QStringLiteral("usb:001,005"));
    HandleUdevChange(TUdevChange::Connected, serial, QStringLiteral("usb:001,006"));
    // A device sharing its serial with another is known by its port.
    HandleUdevChange(TUdevChange::Disconnected, serial, QStringLiteral("usb:001,007"));
    // A disconnection is reported as 1 and a connection as 0, under the serial even where the
    // names were stored under the port.
    EXPECT_EQ(calls, (QStringList{"1 " + serial, "0 " + serial, "1 " + serial}));
    EXPECT_EQ(PortableItemNameCache().GetItemKeyByPath(serial, QStringLiteral("\\a")), PortableNullKey);
    // The last change named both the serial and this port, and the names kept under the port must
    // be gone too; a lookup that finds nothing returns PortableNullKey.
    EXPECT_EQ(PortableItemNameCache().GetItemKeyByPath(QStringLiteral("usb:001,007"), QStringLiteral("\\b")),
              PortableNullKey);
    // Detaches the manager, whose callback refers to the local list, before that list goes out of
    // scope.
    SetDeviceEventManager(nullptr);
}

} // namespace
