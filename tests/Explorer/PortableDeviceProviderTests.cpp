/*
 * Runs the portable device provider against fake devices held in memory, so that listing, path
 * lookup, images and deletion can be checked without hardware. TFakeManager hands TFakeDevice
 * objects to the provider, and a device turns its flat list of objects into a tree through their
 * parent keys. The provider gets the manager from the factory given to SetDeviceManagerFactory,
 * which must be set before a device is asked for. The factory and the name cache outlive a test,
 * so both fixtures clear them in TearDown. The last test goes through the explorer thread instead
 * of calling the provider itself.
 */
#include "ExplorerThreadTestSupport.h"
#include "PlacesTestSupport.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uDevicePaths.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerThread.h"
#include "uExplorerProvidersInit.h"
#include "uFileAssociations.h"
#include "uNeighbourServices.h"
#include "uVideoThumbnails.h"

#include <gtest/gtest.h>

#include <map>

using namespace Zarvik;

namespace {

// One row of a device's content. ParentKey holds the Key of the row above, and an empty ParentKey
// puts the row at the top of the device.
struct TFakeObject {
    QString Key;
    QString ParentKey;
    QString Name;
    TPortableItemType Type;
    bool Visible = true;
    QImage Preview;
};

TFakeObject Object(const char* key, const char* parent, const char* name, TPortableItemType type,
                   bool visible = true, const QImage& preview = QImage()) {
    return {QString::fromLatin1(key),
            QString::fromLatin1(parent),
            QString::fromLatin1(name),
            type,
            visible,
            preview};
}

// Turns the class of an item into a word, so that a listing can be compared as strings. The first
// cast that succeeds decides, so a derived class has to be tested before its base. A null item
// gives "?".
QString ClassOf(TPathItem* item) {
    if (dynamic_cast<TPortableDeviceItem*>(item))
        return QStringLiteral("device");
    if (dynamic_cast<TPortableStorageItem*>(item))
        return QStringLiteral("storage");
    if (dynamic_cast<TPortableDirectoryItem*>(item))
        return QStringLiteral("folder");
    if (dynamic_cast<TPortableImageItem*>(item))
        return QStringLiteral("image");
    if (dynamic_cast<TPortableVideoItem*>(item))
        return QStringLiteral("video");
    if (dynamic_cast<TPortableFileItem*>(item))
        return QStringLiteral("file");
    if (dynamic_cast<THomeItem*>(item))
        return QStringLiteral("home");
    return QStringLiteral("?");
}

// Items point to their device and the device makes items, so one of the two has to be declared
// ahead.
class TFakeDevice;

// An object as the provider sees it, with fixed size, date and dimensions that the tests compare.
// It copies its row, so it stays readable after Delete removes the row, but it does not own the
// device, which must outlive it.
class TFakeItem : public IPDItem {
public:
    TFakeItem(TFakeDevice* device, TFakeObject object) : FDevice(device), FObject(std::move(object)) {}
    qint32 GetErrorCode() override { return 0; }
    TPortableItemType GetItemType() override { return FObject.Type; }
    QString GetName() override { return FObject.Name; }
    QString GetItemKey() override { return FObject.Key; }
    qint64 GetFullSize() override { return 1234; }
    qint64 GetFreeSize() override { return 0; }
    TDateTime GetItemDate() override { return 40000; }
    QString GetDeviceID() override;
    QString GetDeviceName() override;
    bool GetIsVisible() override { return FObject.Visible; }
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
    bool ExtractPreview(QImage& bitmap) override {
        bitmap = FObject.Preview;
        return !bitmap.isNull();
    }
    bool SaveToStream(QIODevice& stream) override { return stream.write(FObject.Name.toUtf8()) > 0; }
    std::shared_ptr<IPDItem> Clone() override { return std::make_shared<TFakeItem>(FDevice, FObject); }

private:
    TFakeDevice* FDevice;
    TFakeObject FObject;
};

class TFakeDevice : public IPDevice {
public:
    TFakeDevice(QString name, QString id, TPortableDeviceType type)
        : FName(std::move(name)), FID(std::move(id)), FType(type) {}
    QString GetName() override { return FName; }
    QString GetDeviceID() override { return FID; }
    TPortableDeviceType GetDeviceType() override { return FType; }
    // Reports the direct children of one key, hidden ones included, in packets of one; leaving out
    // the hidden ones is up to the provider. A key that no row has as its parent gives no
    // callback.
    void FillItemsWithCallBack(const QString& itemKey, const TFillItemsCallBack& callBack,
                               void* context) override {
        for (const TFakeObject& object : Objects) {
            if (object.ParentKey != itemKey)
                continue;
            // The name goes into the cache before the callback runs, so the callback can already
            // find it there.
            PortableItemNameCache().AddName(FID, object.Key, object.ParentKey, PathOf(object));
            TPDItemList packet{std::make_shared<TFakeItem>(this, object)};
            bool cancel = false;
            callBack(itemKey, packet, cancel, context);
            if (cancel)
                return;
        }
    }
    // Records the item's names on the way, as a device's path walk does.
    std::shared_ptr<IPDItem> GetItemByPath(const QString& path) override {
        for (const TFakeObject& object : Objects)
            if (PathOf(object) == path) {
                // For \Card\DCIM\a.jpg the rows Card, DCIM and a.jpg match, since their own paths
                // begin the wanted one, and the three names are recorded.
                for (const TFakeObject& step : Objects)
                    if (path.startsWith(PathOf(step)))
                        PortableItemNameCache().AddName(FID, step.Key, step.ParentKey, PathOf(step));
                return std::make_shared<TFakeItem>(this, object);
            }
        return nullptr;
    }
    bool Delete(const QString& key) override {
        Deleted << key;
        // The row is removed first and the result decided afterwards: FailDeletes turns the answer
        // to false, but the row is gone all the same. An unknown key removes 0 rows and also gives
        // false.
        return std::erase_if(Objects, [&](const TFakeObject& o) { return o.Key == key; }) > 0 && !FailDeletes;
    }
    // Climbs through the parents by recursion: "a.jpg" under "f1" under "s1" gives
    // \Card\DCIM\a.jpg. A row whose parent is empty or not in the list counts as top level. The
    // parent links must not form a loop, or the recursion would not end.
    QString PathOf(const TFakeObject& object) const {
        for (const TFakeObject& parent : Objects)
            if (parent.Key == object.ParentKey && !object.ParentKey.isEmpty())
                return PathOf(parent) + u'\\' + object.Name;
        return u'\\' + object.Name;
    }

    std::vector<TFakeObject> Objects;
    QStringList Deleted;
    bool FailDeletes = false;

private:
    QString FName;
    QString FID;
    TPortableDeviceType FType;
};

QString TFakeItem::GetDeviceID() {
    return FDevice->GetDeviceID();
}

QString TFakeItem::GetDeviceName() {
    return FDevice->GetName();
}

// Reports its devices in one packet each, or together in a single packet when onePacket is set.
// The two forms let the tests see whether the provider's callbacks follow the packets or the
// devices.
class TFakeManager : public IPManager {
public:
    explicit TFakeManager(std::vector<std::shared_ptr<TFakeDevice>> devices, bool onePacket = false)
        : FDevices(std::move(devices)), FOnePacket(onePacket) {}
    void FillDevicesWithCallBack(const TFillDevicesCallBack& callBack, void* context) override {
        if (FOnePacket) {
            TPDeviceList packet(FDevices.begin(), FDevices.end());
            bool cancel = false;
            callBack(packet, cancel, context);
            return;
        }
        for (const auto& device : FDevices) {
            TPDeviceList packet{device};
            bool cancel = false;
            callBack(packet, cancel, context);
            if (cancel)
                return;
        }
    }

private:
    std::vector<std::shared_ptr<TFakeDevice>> FDevices;
    bool FOnePacket;
};

class PortableDeviceProvider : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        SetFileAssociations(TFileAssociations::SharedInstance());
        RegisterPathProviders();
        RegisterExplorerProviders();
        FCamera = std::make_shared<TFakeDevice>("Camera", "usb:001", TPortableDeviceType::StillCamera);
        QImage preview(40, 20, QImage::Format_ARGB32);
        preview.fill(Qt::red);
        // The rows under "f1" cover the choice of item class and the filter: "a.jpg" is typed as a
        // plain file but has a picture's name, "raw.bin" is typed as an image without one,
        // "a\b.jpg" holds a path separator, and ".." would mean the parent folder.
        FCamera->Objects = {
            Object("s1", "", "Card", TPortableItemType::Storage),
            Object("f1", "s1", "DCIM", TPortableItemType::Folder),
            Object("i1", "f1", "a.jpg", TPortableItemType::File, true, preview),
            Object("i2", "f1", "clip.mp4", TPortableItemType::Video, true, preview),
            Object("i3", "f1", "notes.txt", TPortableItemType::File),
            Object("i4", "f1", "hidden.jpg", TPortableItemType::Image, false),
            Object("i5", "f1", "a\\b.jpg", TPortableItemType::Image),
            Object("i6", "f1", "..", TPortableItemType::Folder),
            Object("i7", "f1", "raw.bin", TPortableItemType::Image),
        };
        FPhone = std::make_shared<TFakeDevice>("Phone", "usb:002", TPortableDeviceType::Phone);
        FPhone->Objects = {Object("p1", "", "Internal", TPortableItemType::Storage)};
        // The lambda copies these pointers instead of using the fixture. Each manager gets the
        // same two devices, so a change made through FCamera, such as FailDeletes, reaches the
        // provider.
        auto camera = FCamera;
        auto phone = FPhone;
        SetDeviceManagerFactory([camera, phone] {
            return std::make_shared<TFakeManager>(std::vector<std::shared_ptr<TFakeDevice>>{camera, phone});
        });
    }
    void TearDown() override {
        SetDeviceManagerFactory({});
        SetFileAssociations(nullptr);
        // The cache is keyed by device ID, and the next test may use the same IDs with objects of
        // its own. Names left here could then be taken for its names.
        PortableItemNameCache().ClearDeviceCache("usb:001");
        PortableItemNameCache().ClearDeviceCache("usb:002");
        TPlacesTest::TearDown();
    }
    // "path=class" of each child, and the list's count at each callback.
    QStringList Children(TPathItem* item, int options = PATH_LOAD_NO_IMAGE) {
        TPathItemCollection list;
        FLog.Counts.clear();
        EXPECT_TRUE(FProvider.InternalFillChildList(nullptr, item, list, options, 16, 100, FLog.CallBack()));
        QStringList children;
        for (int i = 0; i < list.Count(); ++i)
            children.append(list[i]->GetPath() + u'=' + ClassOf(list[i]));
        return children;
    }
    std::unique_ptr<TPathItem> Item(const QString& path) { return FProvider.CreateFromPath(path); }

    std::shared_ptr<TFakeDevice> FCamera;
    std::shared_ptr<TFakeDevice> FPhone;
    TPortableDeviceProvider FProvider;
    TCallBackLog FLog;
};

TEST_F(PortableDeviceProvider, ListsDevicesStoragesFoldersAndObjects) {
    THomeItem home;
    EXPECT_EQ(Children(&home), (QStringList{"Devices\\Camera=device", "Devices\\Phone=device"}));
    EXPECT_EQ(FLog.Counts, (QList<int>{1, 2})); // one callback per device, none after
    const auto camera = Item(QStringLiteral("Devices\\Camera"));
    EXPECT_EQ(Children(camera.get()), (QStringList{"Devices\\Camera\\Card=storage"}));
    const auto card = Item(QStringLiteral("Devices\\Camera\\Card"));
    ASSERT_NE(dynamic_cast<TPortableStorageItem*>(card.get()), nullptr);
    EXPECT_EQ(Children(card.get()), (QStringList{"Devices\\Camera\\Card\\DCIM=folder"}));
    const auto dcim = Item(QStringLiteral("Devices\\Camera\\Card\\DCIM"));
    // Hidden objects and names that cannot be path parts are left out; a picture's name makes an image.
    EXPECT_EQ(Children(dcim.get()), (QStringList{"Devices\\Camera\\Card\\DCIM\\a.jpg=image",
                                                 "Devices\\Camera\\Card\\DCIM\\clip.mp4=video",
                                                 "Devices\\Camera\\Card\\DCIM\\notes.txt=file",
                                                 "Devices\\Camera\\Card\\DCIM\\raw.bin=image"}));
    EXPECT_EQ(FLog.Counts.size(), 7); // one per object, shown or not
    // The one folder below DCIM is "..", which is filtered out, so a listing of folders alone is
    // empty.
    EXPECT_TRUE(Children(dcim.get(), PATH_LOAD_NO_IMAGE | PATH_LOAD_DIRECTORIES_ONLY).isEmpty());
    // The empty log shows that not one callback is made, unlike the listing above, where hidden
    // objects cause calls too.
    EXPECT_TRUE(Children(dcim.get(), PATH_LOAD_ONLY_FILE_SYSTEM).isEmpty());
    EXPECT_TRUE(FLog.Counts.isEmpty());
}

TEST_F(PortableDeviceProvider, TheHomeListingCallsBackAfterEveryDeviceOfAPacket) {
    auto camera = FCamera;
    auto phone = FPhone;
    // Replaces the factory from SetUp with one whose manager reports both devices together. Counts
    // of 1 and 2, not a single 2, show that the provider adds and reports the devices one at a
    // time.
    SetDeviceManagerFactory([camera, phone] {
        return std::make_shared<TFakeManager>(std::vector<std::shared_ptr<TFakeDevice>>{camera, phone}, true);
    });
    THomeItem home;
    EXPECT_EQ(Children(&home), (QStringList{"Devices\\Camera=device", "Devices\\Phone=device"}));
    EXPECT_EQ(FLog.Counts, (QList<int>{1, 2}));
}

TEST_F(PortableDeviceProvider, ItemsOfPathsAndTheirParents) {
    const auto image = Item(QStringLiteral("Devices\\Camera\\Card\\DCIM\\a.jpg"));
    auto* picture = dynamic_cast<TPortableImageItem*>(image.get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width, 640);
    EXPECT_EQ(picture->GetDisplayName(), QStringLiteral("a.jpg"));
    EXPECT_EQ(picture->GetFileSize(), 1234);
    EXPECT_EQ(picture->GetDate(), 40000);
    QStringList chain;
    // Climbs until GetParent gives null. The home item ends the chain, and its empty path leaves
    // just "=home".
    for (TPathItem* item = image.get(); item; item = item->GetParent())
        chain.append(item->GetPath() + u'=' + ClassOf(item));
    EXPECT_EQ(chain,
              (QStringList{"Devices\\Camera\\Card\\DCIM\\a.jpg=image", "Devices\\Camera\\Card\\DCIM=folder",
                           "Devices\\Camera\\Card=storage", "Devices\\Camera=device", "=home"}));
    // A copy keeps its class, size and a clone of the object.
    const auto copy = image->Copy();
    ASSERT_NE(dynamic_cast<TPortableImageItem*>(copy.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TPortableImageItem*>(copy.get())->Height, 480);
    EXPECT_NE(dynamic_cast<TPortableFSItem*>(copy.get())->GetItem(), nullptr);
    // A vanished object gives nothing; a device that is not connected still gives its place.
    EXPECT_EQ(Item(QStringLiteral("Devices\\Camera\\Card\\gone.jpg")), nullptr);
    const auto nope = Item(QStringLiteral("Devices\\Nope"));
    ASSERT_NE(dynamic_cast<TPortableDeviceItem*>(nope.get()), nullptr);
    EXPECT_EQ(nope->GetDisplayName(), QStringLiteral("Nope"));
    EXPECT_TRUE(Children(nope.get()).isEmpty());
    // The bare root makes no item, although Supports accepts it and ignores its case.
    EXPECT_EQ(Item(QStringLiteral("Devices")), nullptr);
    EXPECT_TRUE(FProvider.Supports(QStringLiteral("devices")));
    // Without a device name in the path the item displays "Camera", the first device that the
    // manager reports.
    EXPECT_EQ(TPortableDeviceItem(QStringLiteral("Devices"), PATH_LOAD_NO_IMAGE, 0).GetDisplayName(),
              QStringLiteral("Camera"));
    EXPECT_TRUE(FProvider.SupportsFeature(PATH_FEATURE_DELETE));
    EXPECT_TRUE(FProvider.SupportsFeature(PATH_FEATURE_PROPERTIES));
}

TEST_F(PortableDeviceProvider, ImagesComeFromPreviewsOrTypeIcons) {
    const auto image = Item(QStringLiteral("Devices\\Camera\\Card\\DCIM\\a.jpg"));
    ASSERT_TRUE(image->LoadImage(0, 16));
    ASSERT_NE(image->Image(), nullptr);
    EXPECT_FALSE(image->Image()->IsIcon());
    // The 40x20 preview is fitted into 16x16 and keeps its shape: 40 becomes 16 and 20 becomes 8.
    EXPECT_EQ(image->Image()->GetGraphic().size(), QSize(16, 8));
    const auto notes = Item(QStringLiteral("Devices\\Camera\\Card\\DCIM\\notes.txt"));
    ASSERT_TRUE(notes->LoadImage(0, 20));
    ASSERT_NE(notes->Image(), nullptr);
    EXPECT_TRUE(notes->Image()->IsIcon());
    // The type icon is not stretched to the size asked for: 20 was wanted and the icon is 16 wide.
    EXPECT_EQ(notes->Image()->GetGraphic().width(), 16);
    QImage preview;
    EXPECT_TRUE(FProvider.ExtractPreview(image.get(), 32, 100, preview));
    // The width is the tighter limit here: 40 to 32 is a factor of 0.8, which makes the height 16,
    // well under 100.
    EXPECT_EQ(preview.size(), QSize(32, 16));
    EXPECT_FALSE(FProvider.ExtractPreview(notes.get(), 32, 32, preview));
    // A video's preview shows in a film strip.
    const auto clip = Item(QStringLiteral("Devices\\Camera\\Card\\DCIM\\clip.mp4"));
    ASSERT_TRUE(clip->LoadImage(0, 16));
    ASSERT_NE(clip->Image(), nullptr);
    // The preview shrinks to 16x8 as above, and the strip's size is worked out from that.
    EXPECT_EQ(clip->Image()->GetGraphic().size(), FilmStripFrameSize(16, 8));
    EXPECT_EQ(clip->Image()->GetGraphic().format(), QImage::Format_ARGB32);
    TPortableDeviceItem camera(QStringLiteral("Devices\\Camera"), 0, 16);
    ASSERT_NE(camera.Image(), nullptr);
    EXPECT_EQ(camera.Image()->GetGraphic().size(), QSize(16, 16));
}

TEST_F(PortableDeviceProvider, DeletesAfterTheQuestionUnlessSilent) {
    const auto run = [&](std::initializer_list<const char*> paths, TPathFeatureOptions* options) {
        TPathItemCollection items;
        for (const char* path : paths)
            items.Add(Item(QString::fromLatin1(path)));
        return FProvider.ExecuteFeature(nullptr, items, PATH_FEATURE_DELETE, options);
    };
    FBoxes->Answers = {ID_CANCEL};
    EXPECT_FALSE(run({"Devices\\Camera\\Card\\DCIM\\a.jpg"}, nullptr));
    EXPECT_EQ(FBoxes->Texts(), (QStringList{"Do you really want to delete object \"a.jpg\"?"}));
    EXPECT_TRUE(FCamera->Deleted.isEmpty());
    EXPECT_TRUE(
        run({"Devices\\Camera\\Card\\DCIM\\a.jpg", "Devices\\Camera\\Card\\DCIM\\notes.txt"}, nullptr));
    EXPECT_EQ(FBoxes->Texts().last(), QStringLiteral("Do you really want to delete 2 objects?"));
    // The object a.jpg was still there because the first question was cancelled. The second
    // question got the default OK, and the keys are deleted in the order of the items.
    EXPECT_EQ(FCamera->Deleted, (QStringList{"i1", "i3"}));
    TPathFeatureDeleteOptions silent;
    silent.Silent = true;
    FBoxes->Requests.clear();
    FCamera->FailDeletes = true;
    // Silent skips the question and also any box about the failure, which shows in the result
    // alone.
    EXPECT_FALSE(run({"Devices\\Camera\\Card\\DCIM\\clip.mp4"}, &silent));
    EXPECT_TRUE(FBoxes->Requests.isEmpty());
    FCamera->FailDeletes = false;
    TPathItemCollection none;
    EXPECT_FALSE(FProvider.ExecuteFeature(nullptr, none, PATH_FEATURE_DELETE, &silent));
}

// The explorer thread lists a device and a device folder through the provider.
class PortableDeviceListing : public TExplorerThreadTest {
protected:
    void SetUp() override {
        TExplorerThreadTest::SetUp();
        RegisterPathProviders();
        RegisterExplorerProviders();
        auto camera = std::make_shared<TFakeDevice>("Camera", "usb:001", TPortableDeviceType::StillCamera);
        camera->Objects = {
            Object("s1", "", "Card", TPortableItemType::Storage),
            Object("f1", "s1", "DCIM", TPortableItemType::Folder),
            Object("i1", "f1", "a.jpg", TPortableItemType::Image),
            Object("i2", "f1", "notes.txt", TPortableItemType::File),
        };
        // Once SetUp returns, the lambda is what keeps the camera alive. Items hold a bare pointer
        // to it, so the factory must stay set while a listing runs.
        SetDeviceManagerFactory([camera] {
            return std::make_shared<TFakeManager>(std::vector<std::shared_ptr<TFakeDevice>>{camera});
        });
    }
    void TearDown() override {
        SetDeviceManagerFactory({});
        PortableItemNameCache().ClearDeviceCache("usb:001");
        TExplorerThreadTest::TearDown();
    }
};

TEST_F(PortableDeviceListing, ADeviceAndItsFoldersAreListedAndAVanishedFolderListsNothing) {
    const struct {
        int Mode;
        QString Folder;
        QStringList Listed;
    } cases[] = {
        {ExplorerModeDevice, QStringLiteral("Devices\\Camera"), {QStringLiteral("Devices\\Camera\\Card")}},
        {ExplorerModeDeviceFolder,
         QStringLiteral("Devices\\Camera\\Card\\DCIM"),
         {QStringLiteral("Devices\\Camera\\Card\\DCIM\\a.jpg"),
          QStringLiteral("Devices\\Camera\\Card\\DCIM\\notes.txt")}},
        {ExplorerModeDeviceFolder, QStringLiteral("Devices\\Camera\\Card\\Gone"), {}},
    };
    for (const auto& test : cases) {
        // A new window for each case keeps the items and calls of the case before out of the
        // comparison.
        NewWindow();
        Run(Request(test.Folder, TExplorerViewInfo(), test.Mode));
        QStringList listed;
        for (const auto& [name, item] : FWindow->ByName)
            listed << name;
        listed.sort();
        EXPECT_EQ(listed, test.Listed) << test.Folder.toStdString();
        // The status text is expected exactly when something is listed, so the vanished folder
        // must pass without it.
        EXPECT_EQ(FWindow->Calls.contains(QStringLiteral("Status 'Loading camera images'")), !test.Listed.isEmpty())
            << test.Folder.toStdString();
    }
}

} // namespace
