#pragma once
// The decisions of the explorer window's frame, without widgets: which tool buttons give way on a narrow
// window, which list-menu entries show, where an upward drop-down goes, what the map page's start does,
// the IP-location request and reply, what a mount change does and when a watch's end closes the window.
// Pure; any thread.

#include "uGUIDUtils.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Give-way: A starts at `available`; each button in order is shown when A >= 0, then A grows by its
// width. So the first button goes first and comes back last.
std::vector<bool> GiveWay(int available, const std::vector<int>& widths);

// The main tool bar: A = panel width - the sum of all its buttons - the collection panel's width (0
// while there is none).
int MainToolBarSpace(int panelWidth, int allButtonsWidth, int collectionPanelWidth);

// One button of the bottom tool bar as its give-way sees it.
struct TBottomButton {
    int Width = 0;
    int Tag = 0;
    bool AlwaysCounts = false; // the encrypt button, whatever its Tag
};
// The bottom tool bar: A = bar width - the widths of the buttons with Tag 0 and those that always count.
int BottomToolBarSpace(int barWidth, const std::vector<TBottomButton>& buttons);

// The place types the clipboard's files can be pasted into.
bool PasteEnabled(bool clipboardHasFiles, int placeType);

// The list menu's entries that depend on the place.
struct TListMenuState {
    bool MakePortable = false;
    bool Paste = false;
    bool MakeNew = false;
    bool AddFolder = false;
};
// insideCollection: the current folder lies inside the current collection's folders.
TListMenuState ListMenuState(int placeType, bool portable, bool insideCollection, bool clipboardHasFiles);

// The bounds of an upward drop-down: left, width and height kept, the bottom edge at `bottomY` (the top
// of the bottom tool bar on screen).
QRect MenuAboveButton(const QRect& menuBounds, int bottomY);
// Raised for a drop-down whose button is not known.
inline const QString CantFindButtonForMenu = QStringLiteral("Can't find button for menu!");

// What the map start does once the page has started.
struct TMapStartPlan {
    bool ResetTag = false;     // the browser's Tag goes back to 0
    bool ShowLocation = false; // the held location is shown
    bool SendItem = false;     // the current item's name and date go to the page
    bool RequestLocation = false;
};
TMapStartPlan MapStartPlan(int browserTag, bool holdsLocation, int mapZoom);

// The IP-location address: the endpoint's root (https only; empty otherwise), "/iplocation.ashx?lng="
// the language code, "&v=" the version. Empty when the root is not an https address.
QString IPLocationAddress(const QString& root, const QString& languageCode, const QString& version);
// The reply as the page takes it: double quotes become single ones; nothing else changes.
QString IPLocationReplyForPage(const QString& reply);

// A change of the mounted volumes.
struct TMountAction {
    bool Reload = false;     // the home place is listed again
    bool RemoveItem = false; // the item of the removed mount goes
    bool ReloadTree = false; // the folder tree is loaded again
};
TMountAction MountAction(bool added, int placeType, bool treeExists);

// A watch that ended: the window closes only when the watch belonged to what it shows now.
bool WatchEndClosesWindow(const TGUID& watchState, const TGUID& state, const TGUID& subState);
// The folder a window goes to when the folder it shows is gone: the nearest one above it that still
// exists; empty when none does.
QString NearestExistingFolder(const QString& folder, const std::function<bool(const QString&)>& exists);
