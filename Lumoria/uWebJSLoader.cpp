/*
 * Defers loading the web engine module until a map or web page is asked for. PrepareWebJSProcess
 * adjusts the process and InstallWebJSLoader registers two factories. Both go through
 * LoadedFactories, which opens the module once and keeps the functions its entry fills in. The
 * module's path and the load result are shared in one static record, so the path must be set
 * before a factory runs.
 */
#include "uWebJSLoader.h"

#include "uLogger.h"
#include "uSpecialFolders.h"
#include "uWebJSModule.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>
#include <unistd.h>

namespace {

bool& SandboxSwitchedOff() {
    static bool off = false;
    return off;
}

struct TLoadedModule {
    QString File;
    bool Tried = false;
    TWebJSFactories Factories;
};

TLoadedModule& Module() {
    static TLoadedModule module;
    return module;
}

// Loaded once and never unloaded: the engine's threads live until the process ends.
const TWebJSFactories& LoadedFactories() {
    TLoadedModule& module = Module();
    if (module.Tried)
        return module.Factories;
    // Set before the attempt, so after a failure later calls get the empty factories back and make
    // no page, without a second try or log line.
    module.Tried = true;
    // RTLD_NOW makes an unresolved symbol fail here, where it is logged, and not at some later
    // call.
    void* handle = dlopen(QFile::encodeName(module.File).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        EventLog(QStringLiteral("Web host: %1 could not be loaded: %2")
                     .arg(module.File, QString::fromLocal8Bit(dlerror())));
        return module.Factories;
    }
    const auto entry = reinterpret_cast<TWebJSModuleEntry>(dlsym(handle, WebJSModuleEntry));
    if (!entry) {
        EventLog(
            QStringLiteral("Web host: %1 has no entry %2").arg(module.File, QLatin1String(WebJSModuleEntry)));
        return module.Factories;
    }
    entry(module.Factories);
    return module.Factories;
}

} // namespace

void PrepareWebJSProcess() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A value already in the environment is left as it is.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        SandboxSwitchedOff() = true;
    }
}

void InstallWebJSLoader(const QString& moduleFile) {
    if (SandboxSwitchedOff())
        EventLog(QStringLiteral("Map pane: running as root, the web engine's sandbox is switched off"));
    if (!QFileInfo(moduleFile).isFile())
        return;
    Module().File = moduleFile;
    SetMapPaneFactory([](QWidget* parent, IWebJSExternal& external, TMapThumbnailSource thumbnail) {
        const TWebJSFactories& factories = LoadedFactories();
        return factories.MapPane ? factories.MapPane(parent, external, std::move(thumbnail)) : nullptr;
    });
    SetWebPageViewFactory([](QWidget* parent) -> std::unique_ptr<IWebPageView> {
        const TWebJSFactories& factories = LoadedFactories();
        return factories.WebPageView ? factories.WebPageView(parent) : nullptr;
    });
}

QString WebJSModuleFile() {
    return GetHelperProgramFile(QLatin1String(WebJSModuleName));
}
