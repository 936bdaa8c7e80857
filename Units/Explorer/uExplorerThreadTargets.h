#pragma once
// What an explorer thread asks of the window it fills. The window implements both; a thread calls
// them on the GUI thread only, inside its synchronised calls, so they run only while the window lives
// and still shows the thread's state. Items are named by their GUID, never by position. Pictures are
// images of their exact size (icons Format_ARGB32); the window copies what it keeps.

#include "uExplorerTypes.h"

#include <QImage>
#include <QStringList>

#include <memory>
#include <vector>

// Items handed over for the call's length; the window copies what it keeps.
using TExplorerItemRefs = std::vector<const TExplorerFileInfo*>;

class IExplorerListTarget {
public:
    virtual ~IExplorerListTarget() = default;
    // No repainting until EndListUpdate.
    virtual void BeginListUpdate() = 0;
    virtual void EndListUpdate() = 0;
    // Copies of the items whose file name is not listed yet join the window's list.
    virtual void AddInfoAboutFile(const TExplorerItemRefs& items) = 0;
    // The picture of the item; true when the window took it.
    virtual bool AddIcon(const QImage& icon, const TGUID& itemGUID) = 0;
    virtual bool AddBitmap(const QImage& bitmap, const TGUID& itemGUID) = 0;
    // Makes the list entry of the item: appended for position -1, at its place in the sort order for 0.
    // `inPacket` is true in packets, false for a one-file update. False when the GUID is not listed.
    virtual bool AddItem(const TGUID& itemGUID, bool inPacket, int position) = 0;
    // That item is selected after the next repaint; the empty GUID changes nothing.
    virtual void SetItemToSelect(const TGUID& itemGUID) = 0;
    // Copies the collection information into the item.
    virtual void SetInfoToItem(const TMediaItem& info, const TGUID& itemGUID, bool loaded) = 0;
    // Replaces the item's picture; true when the window took it.
    virtual bool ReplaceBitmap(const QImage& bitmap, const TGUID& itemGUID, bool include, bool bigImage) = 0;
    virtual bool ReplaceIcon(const QImage& icon, const TGUID& itemGUID, bool include) = 0;
    // Sets the encrypted mark and repaints the item.
    virtual void SetItemEncrypted(const TGUID& itemGUID, bool encrypted) = 0;
    // The item is listed and has no big image yet.
    virtual bool NeedsBigImage(const TGUID& itemGUID) = 0;
    // The GUID texts of the items inside the visible area, non-folders first.
    virtual QStringList GetVisibleItems() = 0;
    // Copies of every listed item.
    virtual std::unique_ptr<TExplorerFileInfos> CopyItemList() = 0;
    // Sorts the list again by its current key.
    virtual void ReSort() = 0;
    // When that item is added it is selected and its caption opened for editing.
    virtual void SetNewItemGUID(const TGUID& itemGUID) = 0;
    // The file leaves the list of files awaiting a refresh.
    virtual void RemovePendingRefresh(const QString& fileName) = 0;
};

class IExplorerStatusTarget {
public:
    virtual ~IExplorerStatusTarget() = default;
    // The status bar and the progress bar (and the taskbar's progress).
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetProgressMax(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetProgressNormal() = 0;
    virtual void SetProgressMarquee() = 0;
    // Hiding the progress also hides the status bar.
    virtual void HideProgress() = 0;
    virtual void ShowLoadingSign() = 0;
    virtual void HideLoadingSign() = 0;
    // Loading can no longer be stopped; progress hidden, status cleared and hidden.
    virtual void FinishLoading() = 0;
    // One step back in the history, or the home place when there is none.
    virtual void GoBackOrHome() = 0;
    // The info panel shows a link of that text with that help keyword.
    virtual void ShowPersonsHint(const QString& text, const QString& helpKeyword) = 0;
    // The listing left out that many private photos (above 0): the window says so above the list.
    virtual void ShowPrivateLeftOut(int count) = 0;
};
