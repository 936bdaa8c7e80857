#pragma once
// The explorer list's view modes and thumbnail zoom as plain rules: the image size of each mode, the
// zoom steps with their mode changes at the ends, the mode a place opens in without saved settings and
// the per-place settings key. No controls here.

#include <QString>

constexpr int ExplorerZoomStep = 10;
constexpr int ExplorerZoomMinSize = 85;
constexpr int ExplorerZoomMaxSize = 550;

// The image edge of a view mode: the thumbnail size in Thumbnails, else 32, 16, 16, 48, 32.
int ListViewTypeToSize(int viewMode, int itemSize);

// What one zoom step does: either the mode is set again (SetViewMode: View, which also saves and
// reloads the place) or the size changed and the size follow-up runs.
struct TExplorerZoomStep {
    int View = 0;
    int ItemSize = 0;
    bool SetViewMode = false;
};
TExplorerZoomStep ExplorerZoomIn(int viewMode, int itemSize);
TExplorerZoomStep ExplorerZoomOut(int viewMode, int itemSize);

// Tile for the overview places (home, network, workgroup, computer, calendar root, person and group
// lists, collection root), Thumbnails for every other.
int ExplorerDefaultViewOfPlace(int placeType);

// The place's view settings key under the collection's key: "\Views\" and the place as the window's
// position key names it; the home place's empty path names "\Views" itself.
QString ExplorerViewSettingsKey(const QString& collectionFile, const QString& placePath);
inline const QString ExplorerViewValue = QStringLiteral("View");
inline const QString ExplorerItemSizeValue = QStringLiteral("ItemSize");
