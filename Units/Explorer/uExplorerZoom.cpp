/*
 * Computes sizes, zoom steps, default modes and settings keys from the arguments alone; a zoom
 * step is only returned, and the caller has to apply it. Zooming in changes the size only in
 * Thumbnails, while zooming out shrinks the size in every mode before the mode changes.
 */
#include "uExplorerZoom.h"

#include "uExplorerLayoutRules.h"
#include "uExplorerTypes.h"
#include "uSettings.h"

int ListViewTypeToSize(int viewMode, int itemSize) {
    switch (viewMode) {
    case ExplorerViewThumbnails:
        return itemSize;
    case ExplorerViewIcons:
        return 32;
    case ExplorerViewSmallIcons:
    case ExplorerViewList:
        return 16;
    case ExplorerViewTile:
        return 48;
    case ExplorerViewGrid:
        return 32;
    default:
        return itemSize;
    }
}

TExplorerZoomStep ExplorerZoomIn(int viewMode, int itemSize) {
    if (viewMode != ExplorerViewThumbnails || itemSize >= ExplorerZoomMaxSize) {
        // Indexed by the mode's number, so the order here and in the table of ExplorerZoomOut must
        // match the ExplorerView constants, with ExplorerViewGrid no higher than 5. An unknown
        // mode stays as it is.
        static const int next[] = {ExplorerViewThumbnails, ExplorerViewTile,       ExplorerViewIcons,
                                   ExplorerViewSmallIcons, ExplorerViewThumbnails, ExplorerViewList};
        const int view = viewMode >= 0 && viewMode <= ExplorerViewGrid ? next[viewMode] : viewMode;
        return {view, itemSize, true};
    }
    return {viewMode, itemSize + ExplorerZoomStep, false};
}

TExplorerZoomStep ExplorerZoomOut(int viewMode, int itemSize) {
    // The limit is tested before the step: 95 gives 85, and the next step changes the mode. From
    // 90 the size becomes 80, and the mode change then sets it back to 85.
    if (itemSize <= ExplorerZoomMinSize) {
        static const int next[] = {ExplorerViewTile, ExplorerViewSmallIcons, ExplorerViewList,
                                   ExplorerViewList, ExplorerViewIcons,      ExplorerViewGrid};
        const int view = viewMode >= 0 && viewMode <= ExplorerViewGrid ? next[viewMode] : viewMode;
        return {view, ExplorerZoomMinSize, true};
    }
    // In the other modes the new size shows once Thumbnails is chosen again.
    return {viewMode, itemSize - ExplorerZoomStep, false};
}

int ExplorerDefaultViewOfPlace(int placeType) {
    switch (placeType) {
    case EXPLORER_ITEM_MYCOMPUTER:
    case EXPLORER_ITEM_NETWORK:
    case EXPLORER_ITEM_WORKGROUP:
    case EXPLORER_ITEM_COMPUTER:
    case EXPLORER_ITEM_CALENDAR:
    case EXPLORER_ITEM_PERSON_LIST:
    case EXPLORER_ITEM_GROUP_LIST:
    case EXPLORER_ITEM_COLLECTION:
        return ExplorerViewTile;
    default:
        return ExplorerViewThumbnails;
    }
}

QString ExplorerViewSettingsKey(const QString& collectionFile, const QString& placePath) {
    QString key = GetCollectionRegKey(collectionFile);
    // A trailing backslash would produce an empty level in front of "Views".
    if (key.endsWith(u'\\'))
        key.chop(1);
    key += QStringLiteral("\\Views");
    if (placePath.isEmpty())
        return key; // the store refuses an empty level
    // The place's level as the window's position key makes it.
    static const QString positionRoot = ExplorerPositionKey(QString());
    // Cuts off the prefix that an empty path yields, which relies on every position key starting
    // with it.
    const QString level = ExplorerPositionKey(placePath).mid(positionRoot.size());
    return key + u'\\' + level;
}
