// A second process for the import kill tests: moves everything below a folder or below the camera of
// libgphoto2's directory driver over that folder into "<destination>/x", without a window, then prints
// "done". Arguments: folder|camera, source, destination, and "parts" to force part files.
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "uDBThreadManager.h"
#include "uDevicePaths.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerProvidersInit.h"
#include "uFileAssociations.h"
#include "uNeighbourServices.h"
#include "uNewFile.h"
#include "uPortableDevices.h"
#include "uSettings.h"
#include "uThreadImportPictures.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, since Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Each failure has its own exit code: 2 for missing arguments, 3 for a camera without
    // storages, 4 when no source item could be made.
    if (argc < 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    const QString destination = QString::fromLocal8Bit(argv[3]);
    PlatformForcePartFiles(argc > 4 && QByteArray(argv[4]) == "parts");
    RegisterBasicPictureFormats();
    SetFileAssociations(TFileAssociations::SharedInstance());
    Zarvik::RegisterPathProviders();
    AppSettings().WriteBool(QStringLiteral("ImportPictures"), QStringLiteral("OpenDestination"), false);

    std::unique_ptr<Zarvik::TPathItem> from;
    if (mode == u"camera") {
        // The driver takes its folder from the port path, so a source of /tmp/a becomes
        // "disk:/tmp/a".
        const TGPhotoPort port{QStringLiteral("Directory Browse"), QStringLiteral("disk:") + source,
                               QString()};
        // Set before the device lookup below, so that this port is the one camera the lookup can
        // find.
        SetCameraPortsSource([port] { return std::vector<TGPhotoPort>{port}; });
        InstallDeviceLayer();
        RegisterExplorerProviders();
        const auto device = CreateDeviceManagerInstance()->GetDeviceByName(port.Model);
        TPDItemList storages;
        if (device)
            device->FillItems(QString(), storages);
        if (storages.empty())
            return 3;
        // The source is the camera's first storage, addressed as prefix, model, backslash and
        // storage name.
        from = Zarvik::PathProviderManager().CreatePathItem(DevicesPathPrefix + port.Model + u'\\' +
                                                            storages[0]->GetName());
    } else {
        from = std::make_unique<Zarvik::TDirectoryItem>(source, Zarvik::PATH_LOAD_NO_IMAGE, 0);
    }
    if (!from)
        return 4;
    // The options receive pointers to both items; as locals of main, they stay alive until the
    // wait loop has ended.
    const Zarvik::TDirectoryItem to(destination, Zarvik::PATH_LOAD_NO_IMAGE, 0);
    auto options = std::make_unique<TImportPicturesOptions>();
    options->SetSource(from.get());
    options->SetDestination(&to);
    // Turns the copy into a move, so source files are removed.
    options->DeleteFiles = true;
    options->Pattern = QStringLiteral("x");
    auto task = std::make_unique<TImportPicturesTask>();
    task->AddOperation(std::make_unique<TFileOperationTask>(*from, to));
    options->AddTask(std::move(task));
    TThreadImportPictures::Start(std::move(options));
    // WaitForMoreEvents blocks until something happens. The 2 ms timer wakes the loop regularly,
    // so the thread count is checked again even if a thread ends without posting an event to this
    // one.
    QTimer wake;
    wake.start(2);
    while (DBThreadManager().ThreadCount() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("done\n");
    return 0;
}
