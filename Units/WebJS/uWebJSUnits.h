#pragma once
// The web host's units: our picture scheme, the explorer's map pages and the windows' web pages.
// The program loads them as a module (uWebJSModule.h) at the first page; tests install them directly.
// Main thread.

#include "uWebJSModule.h"

// Registers our scheme (once) and makes the factories.
TWebJSFactories WebJSFactories();
// Registers the scheme and installs both factories behind CreateMapPane and CreateWebPageView.
void InstallWebJSUnits();
