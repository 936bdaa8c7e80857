#include "uStartup.h"

#include "UnitInternetUpdate.h"
#include "UnitLoadDBKernelIconsThread.h"
#include "Zarvik.Imaging.JngImage.h"
#include "Zarvik.PathProviders.Init.h"
#include "acWorkRes.h"
#include "uAlbumServiceProvider.h"
#include "uAssociatedIcons.h"
#include "uCDMapper.h"
#include "uCommandLine.h"
#include "uCommandLineParams.h"
#include "uDBCollectionManager.h"
#include "uDBManager.h"
#include "uDecodeHelper.h"
#include "uEncryptionServices.h"
#include "uEncryptionServicesImpl.h"
#include "uExplorerFormRegistration.h"
#include "uExplorerHooks.h"
#include "uExplorerProvidersInit.h"
#include "uFaceDetectionThread.h"
#include "uFileAssociations.h"
#include "uForeground.h"
#include "uFormCollection.h"
#include "uFormManager.h"
#include "uFormRegistration.h"
#include "uFreeImageFormats.h"
#include "uImageEditorUnits.h"
#include "uImageViewCount.h"
#include "uImportFormRegistration.h"
#include "uLanguageFiles.h"
#include "uLanguageThread.h"
#include "uLoadStyleThread.h"
#include "uLogger.h"
#include "uManagerExplorer.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uNeighbourServices.h"
#include "uOwnPictureReaders.h"
#include "uPathProcessing.h"
#include "uPersonPreviewMaker.h"
#include "uPhotoShelf.h"
#include "uPortableDevices.h"
#include "uProgramInfo.h"
#include "uPropertiesFormRegistration.h"
#include "uRuntime.h"
#include "uSingleInstanceHandOver.h"
#include "uSplashWindow.h"
#include "uStartupLoaders.h"
#include "uThreadUnits.h"
#include "uTimeTraces.h"
#include "uToolsFormRegistration.h"
#include "uTranslate.h"
#include "uViewerUnits.h"
#include "uVistaFuncs.h"
#include "uWindowActivation.h"
#if defined(LUMORIA_WEBJS)
#include "uWebJSLoader.h"
#endif

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <memory>

namespace {

// Kept rather than left to free itself: it must have ended before the manager it makes is freed.
std::unique_ptr<TLanguageThread> LanguageThread;
// The hidden main form; freed after the message loop, before the application object goes.
std::unique_ptr<TFormManager> TheFormManager;

void StartLanguageThread() {
    // The loader must be in place before the thread makes the manager.
    if (FolderView())
        SetLanguageLoader(LoadLanguageFromPortableStore);
    LanguageThread = std::make_unique<TLanguageThread>();
    LanguageThread->start();
}

void FreeTranslation() {
    if (LanguageThread) {
        LanguageThread->wait();
        LanguageThread.reset();
    }
    FreeTranslateManager();
}

// No file manager shows an icon inside an ELF program: a portable copy shows the one given to it
// as its windows' icon.
void ApplyPortableWindowIcon() {
    const auto ico = ReadExeIcon(GetProgramFilePath());
    if (!ico)
        return;
    QBuffer buffer;
    buffer.setData(*ico);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QIcon icon;
    for (int i = 0; i < reader.imageCount(); ++i)
        if (reader.jumpToImage(i))
            if (const QImage image = reader.read(); !image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

bool CreateFormManager() {
    if (FolderView())
        ApplyPortableWindowIcon();
    TheFormManager.reset(CreateForm<TFormManager>());
    TFormCollection::Instance().SetMainForm(TheFormManager.get());
    // A child of the form manager: serves hand-overs under its caption.
    new THandOverReceiver(TheFormManager.get());
    return true;
}

void FreeFormManager() {
    // The message loop has ended: nothing changes the shelf any more.
    SavePhotoShelf();
    ShutdownImageViewCounter();
    TFormCollection::Instance().SetMainForm(nullptr);
    TheFormManager.reset();
    // The windows kept for reuse (options, questions) would otherwise outlive the application object.
    FormInterfaces().DeleteSingleForms();
}

// "/SLEEP" ends with the first main window in front; the form manager itself is never shown.
void BringFirstWindowToFront() {
    if (QWidget* window = GetFormByIndex(0))
        ForceApplicationForeground(window);
}

// What the command-line services need of the current collection.
TCommandLineContext CurrentCommandLineContext() {
    TCommandLineContext context;
    if (const auto db = DBManagerInstance().DBContext()) {
        context.CollectionFile = db->FileName();
        context.FindItemID = [db](const QString& fileName) {
            const auto media = db->MediaRepository();
            return media ? int(media->FindIDByFileName(fileName)) : 0;
        };
    }
    return context;
}

// A second start's "/PACKTABLE" and "/BACKUP" are done here, on the collection this copy holds,
// instead of opening a window; the rest of a line opens its window. The job waits for the message
// loop: the second start waits for this hand-over's answer, and the job's window is modal.
bool ProcessHandedOverLine(const QStringList& params) {
    QStringList maintenance{params.value(0)};
    for (const QString& name : {QStringLiteral("/PACKTABLE"), QStringLiteral("/BACKUP")})
        if (IsParamPresentIn(params, name))
            maintenance << name;
    if (maintenance.size() == 1)
        return ProcessHandedOverCommandLine(params);
    QMetaObject::invokeMethod(
        qApp,
        [maintenance] {
            try {
                TCommandLine::ProcessServiceCommands(maintenance, CurrentCommandLineContext());
            } catch (const std::exception& e) {
                if (TheFormManager)
                    TheFormManager->AeMainException(e);
                else
                    EventLogException(e);
            }
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

void InitializeUnits() {
    InstallPlatformLogHook();
    // Processor count and portable mode come first: everything after may read them.
    InitializeRuntimeValues();
    TW::Current().Start(QStringLiteral("initialization"));
    StartLanguageThread();
    // The style loader must be in place before the loaders start.
    InstallStyleLoader();
    // The registry wait's idle callback, the style loader and the list of pools.
    InitializeThreadUnits();
    // Boxes asked for from any layer reach the user through the program's own message box.
    InstallMessageBoxService();
    // The splash and the about window show pictures of the program's own format.
    Zarvik::InstallJngResourceReader();
    // Each window unit registers its interface.
    RegisterFormInterfaces();
    RegisterExplorerFormInterfaces();
    RegisterImportFormInterfaces();
    RegisterPropertiesFormInterfaces();
    RegisterToolsFormInterfaces();
    // Resolving a name on an unmapped disc asks for the disc through its dialog.
    InstallAskForCD();
    RegisterViewerUnits();
    RegisterImageEditorUnits();
    // The collection layer draws persons' previews through the picture units, and type icons through
    // the explorer's cache.
    // Picture formats first: the extension table finds its classes in the registry by name.
    RegisterBasicPictureFormats();
    LoadDecodeLimitSettings();
    RegisterFreeImagePictureFormats();
    RegisterOwnPictureFormats();
    SetFileAssociations(TFileAssociations::SharedInstance());
    SetGraphicFileAssociationsInstaller([](const QString& programFile, const QString& list) {
        TFileAssociations::Instance().InstallGraphicFileAssociationsFromParams(programFile, list);
    });
    // Places: the physical ones first, then the explorer's, in the order paths are asked for.
    Zarvik::RegisterPathProviders();
    RegisterExplorerProviders();
    // The home and network places take the program's names and icons.
    InstallExplorerHooks();
    // Explorer windows can be opened from here on; the command line opens the first.
    InstallExplorerManager();
    InstallPersonPreviewMaker();
    // Turned pictures take their cached and stored faces along.
    InstallFaceDataRotation();
    InstallDiscPathProcessor();
    InstallEncryptionServices();
    // Cameras and phones, for the explorer's places, the command line and the picture loading.
    InstallDeviceLayer();
    SetCollectionManager(CreateDBCollectionManager());
    // A second start's command line, and other copies' password questions.
    SetHandOverProcessor(ProcessHandedOverLine);
    SetPasswordForFileLookup(FindPasswordForFile);
    SetTypeIconProvider(AssociatedIcons());
    // The icon set loads on its own thread beside the start.
    InstallDBKernelIconsLoader();
    // The update check and the text downloads of the layers below.
    InstallInternet();
    // Sharing, only when the album service is configured.
    InstallAlbumService();
}

TMainSequenceServices CreateMainSequenceServices() {
    TMainSequenceServices services;
    services.StartSplash = [] { StartSplash(ProcessParams()); };
    services.StartIconsThread = [] { TLoad::Instance().StartDBKernelIconsThread(); };
    services.WaitForLoaders = [] {
        TLoad::Instance().RequaredDBKernelIcons();
        TLoad::Instance().RequaredStyle();
    };
    services.FindRunningVersion = [] { FindRunningVersion(); };
    services.CreateFormManager = CreateFormManager;
    services.OpenCollection = OpenDefaultCollection;
    services.ProcessCommandLine = [] {
        RunCommandLineServices(ProcessParams(), CurrentCommandLineContext());
    };
    services.CloseApp = [] {
        if (TheFormManager)
            TheFormManager->CloseApp();
    };
    services.RunFormManager = [] {
        if (TheFormManager)
            TheFormManager->Run();
    };
    services.ForceApplicationForeground = BringFirstWindowToFront;
    services.AllowDragAndDrop = [] { AllowDragAndDrop(); };
    services.FreeTranslateManager = FreeTranslation;
    services.FreeFormManager = FreeFormManager;
    return services;
}

int RunProgramMain(const QStringList& params, const std::function<void(TMainSequenceServices&)>& adjust) {
#if defined(LUMORIA_WEBJS)
    // The web engine's settings must be made before the application object; the engine itself is
    // loaded with the first page.
    PrepareWebJSProcess();
#endif
    // Before the application object: Qt's X11 layer takes the startup id out of the environment.
    ActivationTokenOfThisStart();
    InitializeUnits();
#if defined(LUMORIA_WEBJS)
    InstallWebJSLoader(WebJSModuleFile());
#endif
    TMainSequenceServices services = CreateMainSequenceServices();
    if (adjust)
        adjust(services);
    return RunMainSequence(params, services);
}
