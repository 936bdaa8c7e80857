#pragma once
// The web host's loader: Qt WebEngine stays out of the program's start and is loaded with the web
// host's module (uWebJSModule.h) when the first map or web page is made. Main thread.

#include <QString>

// Before the application object: OpenGL contexts shared between windows (the engine needs them from
// the start) and, only when the program runs as root (where the engine refuses its sandbox), the
// sandbox switched off.
void PrepareWebJSProcess();
// Installs factories behind CreateMapPane and CreateWebPageView that load the module at their first
// call and then make its pages; nothing when there is no such file (no map, no web pages). A module
// that fails to load is logged once and makes no pages.
void InstallWebJSLoader(const QString& moduleFile);
// Where the program's module is: among its helpers.
QString WebJSModuleFile();
