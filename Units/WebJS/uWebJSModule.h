#pragma once
// The web host as the program loads it: a module of its own ("lumoria-webjs.so", among the program's
// helpers), so that Qt WebEngine is loaded at the first map or web page rather than before the first
// window. Free of WebEngine headers: the program's loader includes this. GUI thread only.

#include "uMapPane.h"
#include "uWebPageView.h"

// What the module hands the program once loaded.
struct TWebJSFactories {
    TMapPaneFactory MapPane;
    TWebPageViewFactory WebPageView;
};

inline constexpr char WebJSModuleName[] = "lumoria-webjs.so";
// The module's one entry: registers our URL scheme (before any page of the engine exists) and fills
// the factories.
inline constexpr char WebJSModuleEntry[] = "LumoriaWebJSFactories";
using TWebJSModuleEntry = void (*)(TWebJSFactories& factories);
