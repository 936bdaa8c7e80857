/*
 * Checks the window that offers import sources, first through its free rules and then as a whole.
 * The rules classify a volume from its device properties, put the buttons in order and find out
 * whether a folder holds a file. The window tests supply a list of volumes made of temporary
 * folders, and in one case a directory camera, then start the loaders and wait until none is
 * running. After that, the captions, positions and width of the buttons show what was found.
 */
#include "../Support/ScreenshotSupport.h"
#include "../Support/SettingsTestSupport.h"
#include "DirectoryCameraSupport.h"
#include "ImportTestSupport.h"
#include "WaitSupport.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBThreadManager.h"
#include "uExplorerProvidersInit.h"
#include "uFileAssociations.h"
#include "uImportSource.h"
#include "uNeighbourServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <mutex>

using namespace ImportTest;

namespace {

TEST(ImportSourceRules, ClassifyVolume) {
    using T = TImportSourceType;
    // The optical property wins over the bus, so a USB optical drive is still a CD. For other USB
    // devices the removable flag decides between stick and disk. Internal disks and volumes
    // without properties get no kind.
    const struct {
        const char* Name;
        QMap<QString, QString> Properties;
        bool Removable;
        bool MmcParent;
        std::optional<T> Kind;
    } cases[] = {
        {"optical drive", {{"ID_CDROM", "1"}, {"ID_BUS", "ata"}}, true, false, T::CD},
        {"USB optical drive", {{"ID_CDROM", "1"}, {"ID_BUS", "usb"}}, false, false, T::CD},
        {"USB stick", {{"ID_BUS", "usb"}}, true, false, T::RemovableDrive},
        {"built-in SD reader", {{"ID_DRIVE_FLASH_SD", "1"}}, false, false, T::RemovableDrive},
        {"card below an MMC host", {}, false, true, T::RemovableDrive},
        {"USB hard disk", {{"ID_BUS", "usb"}, {"ID_TYPE", "disk"}}, false, false, T::UsbDisk},
        {"internal SATA disk", {{"ID_BUS", "ata"}}, false, false, std::nullopt},
        {"NVMe disk", {{"ID_PATH", "pci-0000:01:00.0-nvme-1"}}, false, false, std::nullopt},
        {"no properties", {}, false, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyVolume(c.Properties, c.Removable, c.MmcParent), c.Kind) << c.Name;
}

TEST(ImportSourceRules, SortSourceButtons) {
    using T = TImportSourceType;
    auto info = [](const char* path, T type) {
        // The sort weight is the enum value times 1000, so the order of the kinds depends on the
        // order of the enumerators.
        return TButtonInfo{QString::fromUtf8(path), QString::fromUtf8(path), type, int(type) * 1000};
    };
    const std::vector<TButtonInfo> buttons = {
        info("", T::Folder),
        info("/media/cd", T::CD),
        info("/media/F", T::RemovableDrive),
        info("/media/hdd", T::UsbDisk),
        info("/media/E", T::RemovableDrive),
        info("Devices\\Phone", T::Camera),
    };
    const TSourceButtonLayout layout = SortSourceButtons(buttons);
    // Order holds indexes into the input: camera, the two removable drives, USB disk, CD and
    // folder. Drives of equal weight are ordered by path, so E (4) comes before F (2) although it
    // was given later.
    EXPECT_EQ(layout.Order, (std::vector<int>{5, 4, 2, 3, 1, 0}));
    // Each button takes 135 and starts 5 into its slot: 5, 5 + 135 = 140, and so on up to 680.
    EXPECT_EQ(layout.Lefts, (std::vector<int>{5, 140, 275, 410, 545, 680}));
    EXPECT_EQ(layout.Width, 6 * 135);
    EXPECT_EQ(SortSourceButtons({}).Width, 0);
}

TEST(ImportSourceRules, FolderHoldsFile) {
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a/b/c")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/d")));
    EXPECT_FALSE(FolderHoldsFile(root)) << "only empty folders";
    // The link is the only new entry, so the answer has to stay false unless the search goes
    // through it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), root + QStringLiteral("/d/link")));
    EXPECT_FALSE(FolderHoldsFile(root)) << "a link is not followed";
    // The file lies three levels down, beside the empty branch, so the search has to descend to
    // find it.
    ASSERT_TRUE(WriteFile(root + QStringLiteral("/a/b/c/IMG.JPG"), "x"));
    EXPECT_TRUE(FolderHoldsFile(root));
    EXPECT_FALSE(FolderHoldsFile(root + QStringLiteral("/missing")));
}

class ImportSourceWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterBasicPictureFormats();
        SetFileAssociations(TFileAssociations::SharedInstance());
        Zarvik::RegisterPathProviders();
        RegisterExplorerProviders();
    }
    static void TearDownTestSuite() { SetFileAssociations(nullptr); }
    void SetUp() override {
        SetDeviceManagerFactory({});
        // The source hands out a copy made under the lock, so a loader can work on its list while
        // the test adds another volume.
        SetImportVolumeSource([this] {
            std::lock_guard guard(FLock);
            return FVolumes;
        });
    }
    void TearDown() override {
        // The form goes first, then the threads are waited for, and only then is the volume source
        // removed. The source captures this fixture, so it must not be called once the fixture is
        // gone.
        FForm.reset();
        ProcessEventsUntil([] { return DBThreadManager().ThreadCount() == 0; });
        SetImportVolumeSource({});
    }
    QString Volume(const QString& name, bool withFile) {
        const QString path = FDir.filePath(name);
        // The folders are made in either case, so a volume without a file is a tree of empty
        // folders and not an empty root.
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/DCIM/100")));
        if (withFile) {
            EXPECT_TRUE(WriteFile(path + QStringLiteral("/DCIM/100/IMG_0001.JPG"), JpegBytes()));
        }
        return path;
    }
    void AddVolume(const QString& name, TImportSourceType kind, bool withFile = true) {
        const QString path = Volume(name, withFile);
        // The lock is taken only after the folder is complete, so a loader never sees a volume
        // that is still being built.
        std::lock_guard guard(FLock);
        FVolumes.push_back({path, name, kind});
    }
    void Load() {
        FForm.reset(CreateForm<TFormImportSource>());
        FForm->LoadSourceList();
        // Returns with the buttons in place, so tests can read them straight after Load.
        ASSERT_TRUE(ProcessEventsUntil([this] { return FForm->LoadersRunning() == 0; }));
    }
    QStringList Captions() const {
        QStringList captions;
        for (const TButtonInfo* info : FForm->Buttons())
            captions.append(info->Caption);
        return captions;
    }

    TScopedSettingsFiles FSettings;
    const TNoLanguage FNoLanguage;
    QTemporaryDir FDir;
    std::mutex FLock;
    std::vector<TImportVolume> FVolumes;
    std::unique_ptr<TFormImportSource> FForm;
};

TEST_F(ImportSourceWindow, NothingFoundLeavesOnlyTheFolderButtonOneButtonWide) {
    // This volume has folders but no file, so it must not get a button.
    AddVolume(QStringLiteral("EMPTY"), TImportSourceType::RemovableDrive, false);
    FForm.reset(CreateForm<TFormImportSource>());
    FForm->LoadSourceList();
    // Read before any events are processed, while all four loaders still count as running.
    EXPECT_EQ(FForm->LoadersRunning(), 4);
    // One slot of 135 plus 105 makes 240. When the loaders are done, 135 + 5 = 140 is left.
    EXPECT_EQ(FForm->width(), 135 + 105) << "room for the loading message while loaders run";
    ASSERT_TRUE(ProcessEventsUntil([this] { return FForm->LoadersRunning() == 0; }));
    EXPECT_EQ(Captions(), (QStringList{"Select a folder"}));
    EXPECT_EQ(FForm->Buttons()[0]->SourceType, TImportSourceType::Folder);
    EXPECT_EQ(FForm->width(), 135 + 5);
    // The window itself is not shown, so isVisible would say nothing here. isHidden tells whether
    // the message was hidden explicitly.
    EXPECT_TRUE(FForm->findChild<QWidget*>(SourceLoadingMessageName)->isHidden());
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Import photos and video"));
}

TEST_F(ImportSourceWindow, ButtonsComeInTheirOrder) {
    const QString cameraFolder = Volume(QStringLiteral("camera"), true);
    InstallDirectoryCamera(cameraFolder);
    AddVolume(QStringLiteral("DVD"), TImportSourceType::CD);
    AddVolume(QStringLiteral("USBDISK"), TImportSourceType::UsbDisk);
    AddVolume(QStringLiteral("SD_F"), TImportSourceType::RemovableDrive);
    AddVolume(QStringLiteral("SD_E"), TImportSourceType::RemovableDrive);
    AddVolume(QStringLiteral("EMPTYSTICK"), TImportSourceType::RemovableDrive, false);
    Load();
    // The camera can go as soon as loading is over, because the checks below use only what the
    // buttons already hold.
    RemoveDirectoryCamera(cameraFolder);
    EXPECT_EQ(Captions(),
              (QStringList{DirectoryCameraModel, "SD_E", "SD_F", "USBDISK", "DVD", "Select a folder"}));
    const auto buttons = FForm->Buttons();
    EXPECT_EQ(buttons[0]->Path, QStringLiteral("Devices\\") + DirectoryCameraModel);
    EXPECT_EQ(buttons[1]->Path, FDir.filePath(QStringLiteral("SD_E")));
    // The buttons follow the same slots as in the sorting rule, so the sixth starts at 5 * 135 + 5
    // = 680. The window is 5 wider than the six slots.
    for (size_t i = 0; i < buttons.size(); ++i)
        EXPECT_EQ(FForm->ButtonOf(buttons[i])->x(), int(i) * 135 + 5);
    EXPECT_EQ(FForm->width(), 6 * 135 + 5);
    SaveScreenshot(*FForm, QStringLiteral("import-source"));
}

TEST_F(ImportSourceWindow, ADeviceEventReloadsAfterTheTimer) {
    Load();
    EXPECT_EQ(Captions(), (QStringList{"Select a folder"}));
    AddVolume(QStringLiteral("CARD"), TImportSourceType::RemovableDrive);
    GetDeviceEventManager()->Notify(TPortableEventType::DeviceConnected, QStringLiteral("usb:001,005"), {},
                                    {});
    EXPECT_TRUE(FForm->DeviceTimer()->isActive());
    EXPECT_EQ(FForm->DeviceTimer()->interval(), 1000);
    EXPECT_EQ(Captions(), (QStringList{"Select a folder"})) << "nothing before the timer";
    // The timer has to be waited for first. Until it fires, no loader is running, so waiting for
    // the loaders alone would end at once with the old list.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !FForm->DeviceTimer()->isActive(); }));
    ASSERT_TRUE(ProcessEventsUntil([this] { return FForm->LoadersRunning() == 0; }));
    EXPECT_EQ(Captions(), (QStringList{"CARD", "Select a folder"}));
    // The new volume is already listed, so this event is checked only by the timer, which must
    // stay off.
    GetDeviceEventManager()->Notify(TPortableEventType::ItemAdded, {}, {}, {});
    EXPECT_FALSE(FForm->DeviceTimer()->isActive()) << "only connects and disconnects count";
}

} // namespace
