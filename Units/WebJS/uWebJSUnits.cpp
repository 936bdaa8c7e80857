/*
 * Puts the web host together: registers the picture scheme, then makes the factories for map panes
 * and web pages. InstallWebJSUnits hands them to the program's setters, while the exported entry
 * copies them into the caller's structure.
 */
#include "uWebJSUnits.h"

#include "uBrowserEmbedDraw.h"
#include "uGeoLocation.h"
#include "uMapPane.h"
#include "uWebPageViewEngine.h"

TWebJSFactories WebJSFactories() {
    // First, because the engine accepts custom schemes only before it starts up, and the
    // factories' products start it.
    RegisterMapThumbnailScheme();
    TWebJSFactories factories;
    factories.MapPane = [](QWidget* parent, IWebJSExternal& external, TMapThumbnailSource thumbnail) {
        return std::unique_ptr<IMapPane>(new TGeoLocationPane(parent, external, std::move(thumbnail)));
    };
    factories.WebPageView = WebPageViewFactory();
    return factories;
}

void InstallWebJSUnits() {
    TWebJSFactories factories = WebJSFactories();
    SetMapPaneFactory(std::move(factories.MapPane));
    SetWebPageViewFactory(std::move(factories.WebPageView));
}

// The module's entry (WebJSModuleEntry), found by name when the program loads the module.
extern "C" __attribute__((visibility("default"))) void LumoriaWebJSFactories(TWebJSFactories& factories) {
    factories = WebJSFactories();
}
