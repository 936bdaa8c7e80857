#pragma once
// The explorer window's item list at work: what the explorer thread delivers (items, pictures, record
// data) goes into the item model and onto the list view; repaints are batched (requests within 50 ms of
// the last flush are painted together by a 50 ms timer); single items are reloaded through the update
// queue or a new explorer thread. Items are named by GUID: a picture for an item no longer listed is
// refused. GUI thread only.

#include "uExplorerItemModel.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class QTimer;
class TDBListView;
class TThreadForm;
class IDBContext;

// What the item list asks of its window.
class IExplorerItemListHost {
public:
    virtual ~IExplorerItemListHost() = default;
    virtual TThreadForm* OwnerForm() = 0;
    virtual std::shared_ptr<IDBContext> CollectionContext() = 0;
    // The current view options (GetViewInfo).
    virtual TExplorerViewInfo CurrentViewInfo() = 0;
    // The edge of the Info tab's square picture.
    virtual int InfoPictureSize() = 0;
};

class TExplorerItemList : public QObject {
    Q_OBJECT
public:
    static constexpr int RepaintInterval = 50; // ms
    // From this many entries on the view, entries added in list updates reach it at the next flush.
    static constexpr int HeldRowsFrom = 1000;

    TExplorerItemList(IExplorerItemListHost& host, TDBListView& view, QObject* parent = nullptr);
    ~TExplorerItemList() override;

    TExplorerItemModel& Model() { return *FModel; }
    TDBListView& View() { return FView; }

    // The thread's packet calls (IExplorerListTarget's meaning).
    void BeginListUpdate();
    void EndListUpdate();
    void AddInfoAboutFile(const TExplorerItemRefs& items);
    bool AddIcon(const QImage& icon, const TGUID& itemGUID);
    bool AddBitmap(const QImage& bitmap, const TGUID& itemGUID);
    // The new entry's row, -1 when the GUID is not listed.
    int AddItem(const TGUID& itemGUID, int position);
    void SetItemToSelect(const TGUID& itemGUID);
    bool ReplaceBitmap(const QImage& bitmap, const TGUID& itemGUID, bool include, bool bigImage);
    bool ReplaceIcon(const QImage& icon, const TGUID& itemGUID, bool include);
    void SetInfoToItem(const TMediaItem& info, const TGUID& itemGUID, bool loaded);
    void SetItemEncrypted(const TGUID& itemGUID, bool encrypted);
    bool NeedsBigImage(const TGUID& itemGUID);
    // The item added with this GUID is selected and its caption opened for editing.
    void SetItemToEdit(const TGUID& itemGUID) { FPendingEditGUID = itemGUID; }
    TGUID PendingEditGUID() const { return FPendingEditGUID; }
    // The next added item takes the focus (the paste sets it).
    void SetFocusNextAdded(bool value) { FFocusNextAdded = value; }
    bool FocusNextAdded() const { return FFocusNextAdded; }

    // The selected rows, ascending, each once.
    QList<int> SelectedRows() const;
    // Whether items are on screen and every image among them shows its own thumbnail.
    bool VisibleItemsHaveThumbnails() const;

    // -1 repaints the whole list.
    void RepaintItem(int row);
    // Empties the cut list and removes every entry; the items stay (navigation clears them).
    void ClearList();
    // Removes the entry and its item. The only selected item hands the selection to its successor when
    // the user's own command removed it (ExpectRemoval); one that vanished otherwise leaves nothing
    // selected, so that the next command cannot reach an item the user never chose.
    void DeleteListItem(int row);
    // The files the user's delete command is removing: their entries may pass the selection on, and
    // their removal is taken even while a write of the program's own holds the name.
    void ExpectRemoval(const QStringList& fileNames);
    bool RemovalExpected(const QString& fileName) const;
    // Reloads of single items: an image's through the update queue, a file's by a new thread.
    void UpdateItem(int row, bool updateDB);
    void ReloadItemByID(qint32 id);
    void ReloadItemByName(const QString& fileName, bool updateDB);
    // Reloads every selected image (mode 6) and folder (mode 8).
    void Refresh1Click();

    // Copies of the visible image entries (only the selected ones when asked); the focused one becomes
    // the collection's current item.
    std::unique_ptr<TExplorerFileInfos> GetItemsForViewer(int focusRow, bool selectedOnly);
    // Null without a selection; the selected file's picture; the drag image of several.
    QImage GetSelectedThumbnail();
    // The focused item's file name while something is selected.
    QString GetCurrentImageFileName();

    // The selected file and its kind, as the selection code last read them.
    QString SelectedFile;
    int SelectedKind = -1;
    // The items marked by the last Cut.
    QSet<const TExplorerListItem*> CutItems;
    // The files of ExpectRemoval whose entries are still listed.
    QSet<QString> ExpectedRemovals;
    // While set, items are not custom-painted (removal brackets itself with it).
    bool PaintSuppressed = false;
    // Decides whether a newly added entry stays visible (the filter); unset keeps every entry.
    std::function<void(int row)> ApplyFilterToItem;
    // The clock of the repaint batching, in ms; a steady clock unless a test sets one.
    std::function<qint64()> Clock;

    bool Updating() const { return FUpdating; }
    int UpdateLevel() const { return FUpdateLevel; }
    int FlushCount() const { return FFlushCount; }
    bool RepaintPending() const;
    QTimer* RepaintTimer() const { return FRepaintTimer; }

signals:
    // The selection info is to be read again (the list's selection changed, or the selected item's
    // picture or record did).
    void SelectionInfoRequested(int row);
    // The file of the selected item changed: its pictures are to be read again.
    void SelectedFileChanged();
    void ListCleared();
    void ItemRemoved(const TGUID& itemGUID);

private:
    void Flush();
    void PaintLaidOut();
    void BeginViewUpdate();
    void EndViewUpdate();
    void RefreshSelectionIfSelectedFolder(const TExplorerFileInfo& info);
    int SelectedCount() const;
    void StartThread(const TExplorerFileInfo& info, int mode, bool updateDB);

    IExplorerItemListHost& FHost;
    TDBListView& FView;
    TExplorerItemModel* FModel;
    QTimer* FRepaintTimer;
    std::vector<const TExplorerListItem*> FPending; // null: the whole list
    bool FUpdating = false;
    int FUpdateLevel = 0;
    qint64 FLastFlush = 0;
    const TExplorerListItem* FItemToSelect = nullptr;
    TGUID FPendingEditGUID;
    bool FFocusNextAdded = false;
    int FFlushCount = 0;
    QCollator FCollator;
};
