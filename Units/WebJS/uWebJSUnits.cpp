#include "uWebJSUnits.h"

#include "uBrowserEmbedDraw.h"
#include "uGeoLocation.h"
#include "uLogger.h"
#include "uMapPane.h"
#include "uWebPageViewEngine.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

bool& SandboxSwitchedOff() {
    static bool off = false;
    return off;
}

} // namespace

void PrepareWebJSProcess() {
    RegisterMapThumbnailScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        SandboxSwitchedOff() = true;
    }
}

void InstallWebJSUnits() {
    if (SandboxSwitchedOff())
        EventLog(QStringLiteral("Map pane: running as root, the web engine's sandbox is switched off"));
    SetMapPaneFactory([](QWidget* parent, IWebJSExternal& external, TMapThumbnailSource thumbnail) {
        return std::unique_ptr<IMapPane>(new TGeoLocationPane(parent, external, std::move(thumbnail)));
    });
    InstallWebPageView();
}
