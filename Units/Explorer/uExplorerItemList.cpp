/*
 * Keeps the explorer's entries, their pictures and their selection in step with what is loaded for
 * the current place. Infos come in first, then AddItem makes an entry for one of them and the
 * picture methods fill it, finding it by GUID. RepaintItem gathers paint requests in FPending, and
 * Flush serves them together, at once or when the timer ends. A list update opened by
 * BeginListUpdate is closed by such a flush, through a null mark in FPending, so painting stays
 * off until then. Reloads go out to threads or to the update queue, carrying the item's GUID.
 */
#include "uExplorerItemList.h"

#include "UnitBitmapImageList.h"
#include "uDBClasses.h"
#include "uDBListView.h"
#include "uDragImages.h"
#include "uExplorerThread.h"
#include "uExplorerUpdateManager.h"
#include "uThreadForm.h"
#include "uWindowInterfaces.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTimer>

#include <algorithm>

namespace {

qint64 SteadyMilliseconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

void SetInclude(TExplorerListItem& item, bool include) {
    if (!item.Data)
        item.Data = std::make_unique<TLVDataObject>();
    item.Data->Include = include;
}

} // namespace

TExplorerItemList::TExplorerItemList(IExplorerItemListHost& host, TDBListView& view, QObject* parent)
    : QObject(parent), FHost(host), FView(view), FModel(new TExplorerItemModel(this)),
      FRepaintTimer(new QTimer(this)) {
    Clock = SteadyMilliseconds;
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
    FRepaintTimer->setInterval(RepaintInterval);
    FRepaintTimer->setSingleShot(true);
    connect(FRepaintTimer, &QTimer::timeout, this, [this] {
        FRepaintTimer->stop();
        Flush();
    });
    // Runs while the row can still be read. FPending, CutItems and FItemToSelect hold plain
    // pointers to entries, which would dangle after the removal. The null marks in FPending do not
    // match and stay, so the list updates they close are still closed.
    connect(FModel, &TExplorerItemModel::ItemRemoving, this, [this](int row) {
        const TExplorerListItem* item = &FModel->Item(row);
        std::erase(FPending, item);
        CutItems.remove(item);
        if (FItemToSelect == item)
            FItemToSelect = nullptr;
    });
    FView.setModel(FModel);
}

// The model is a child of this object and goes with it, so the view has to let go of it first,
// unless it shows another model by now. The view must still be alive here.
TExplorerItemList::~TExplorerItemList() {
    FRepaintTimer->stop();
    if (FView.model() == FModel)
        FView.setModel(nullptr);
}

// Calls nest: only the outermost pair switches the viewport's painting off and on again.
void TExplorerItemList::BeginViewUpdate() {
    if (FUpdateLevel++ == 0)
        FView.viewport()->setUpdatesEnabled(false);
}

void TExplorerItemList::EndViewUpdate() {
    if (FUpdateLevel == 0)
        return;
    if (--FUpdateLevel == 0)
        FView.viewport()->setUpdatesEnabled(true);
}

// Does not nest: a second call before EndListUpdate does nothing. The view update opened here is
// not closed by EndListUpdate itself but by the flush that serves its null mark.
void TExplorerItemList::BeginListUpdate() {
    if (FUpdating)
        return;
    FUpdating = true;
    BeginViewUpdate();
    // Entries appended now may reach the view only at a later flush (see EndListUpdate).
    FModel->HoldAppends();
    FLastFlush = Clock();
}

void TExplorerItemList::EndListUpdate() {
    if (!FUpdating)
        return;
    // A short list hears of each packet at once; a long one at the next flush, where one layout of
    // all its entries replaces one per packet.
    if (FModel->ShownCount() < HeldRowsFrom)
        FModel->PublishHeldRows();
    // The invalid row stands for the end of this list update. If two packets end within one
    // interval, FUpdateLevel is 2 and FPending holds two nulls; the flush closes both and paints
    // once.
    RepaintItem(-1);
    FUpdating = false;
}

void TExplorerItemList::AddInfoAboutFile(const TExplorerItemRefs& items) {
    FModel->AddInfos(items);
}

// Returns true even when the item has no entry yet, as AddItem later takes the index over from the
// info. An existing image slot is filled anew, so its index stays the same.
bool TExplorerItemList::AddIcon(const QImage& icon, const TGUID& itemGUID) {
    TExplorerFileInfo* info = FModel->FindByGUID(itemGUID);
    if (!info)
        return false;
    TBitmapImageListImage* entry = FModel->Images().GetBitmapByIndex(info->ImageIndex);
    if (entry) {
        entry->SetIcon(icon, true);
    } else {
        info->ImageIndex = FModel->Images().AddIcon(icon);
    }
    if (TExplorerListItem* item = FModel->ItemOf(info)) {
        item->ImageIndex = info->ImageIndex;
        FModel->ItemChanged(FModel->RowOf(item));
    }
    return true;
}

// Unlike AddIcon this takes a new image slot at each call. Info and entry must both get the index:
// AddIcon looks it up in the info, painting in the entry.
bool TExplorerItemList::AddBitmap(const QImage& bitmap, const TGUID& itemGUID) {
    TExplorerFileInfo* info = FModel->FindByGUID(itemGUID);
    if (!info)
        return false;
    info->ImageIndex = FModel->Images().AddBitmap(bitmap, true);
    if (TExplorerListItem* item = FModel->ItemOf(info)) {
        item->ImageIndex = info->ImageIndex;
        FModel->ItemChanged(FModel->RowOf(item));
    }
    return true;
}

// The info has to be in the model already, see AddInfoAboutFile. Returns the new row, or -1 when
// the GUID is unknown or already has an entry. Position 0 puts the item in sort order; any other
// value leaves the row to the model.
int TExplorerItemList::AddItem(const TGUID& itemGUID, int position) {
    TExplorerFileInfo* info = FModel->FindByGUID(itemGUID);
    // One entry per item: a second AddItem for a shown item makes none.
    if (!info || FModel->ItemOf(info))
        return -1;
    auto item = std::make_unique<TExplorerListItem>();
    item->Info = info;
    SetInclude(*item, info->Include);
    if (ExplorerKindShowsDetails(info->FileType)) {
        item->Details = {info->Comment, info->KeyWords};
        item->DetailCount = 3;
    } else {
        item->Details = {QString(), QString()};
        item->DetailCount = 1;
    }
    item->Excluded = !info->Include;
    item->Tag = info->FileType;
    item->ImageIndex = info->ImageIndex;
    item->Caption = info->Name.isEmpty() ? QFileInfo(info->FileName).fileName() : info->Name;

    int row = -1;
    if (position == 0)
        row = SortedInsertIndex(FModel->Count(), [this, info](int at) {
            return CompareExplorerItems(*FModel->InfoAt(at), *info, FCollator);
        });
    row = FModel->InsertItem(std::move(item), row);

    // An item awaited for naming is selected and opened for editing straight away. The filter is
    // not run on it, so it cannot hide the row being edited, and a pending focus request waits for
    // another item.
    if (!FPendingEditGUID.isNull() && itemGUID == FPendingEditGUID) {
        const QModelIndex index = FModel->index(row);
        FView.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        FModel->EditingEnabled = true;
        FView.edit(index);
        FPendingEditGUID = GetGUID();
    } else {
        if (FFocusNextAdded) {
            FFocusNextAdded = false;
            const QModelIndex index = FModel->index(row);
            FView.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            FView.scrollTo(index);
        }
        if (ApplyFilterToItem)
            ApplyFilterToItem(row);
    }
    // During a list update EndListUpdate asks for the paint, so the single entries need not.
    if (!FUpdating)
        RepaintItem(row);
    return row;
}

// Only remembers the entry; the next Flush selects it if nothing is selected by then. An unknown
// GUID or an item without an entry leaves the earlier target in place.
void TExplorerItemList::SetItemToSelect(const TGUID& itemGUID) {
    if (itemGUID.isNull())
        return;
    if (TExplorerListItem* item = FModel->ItemOf(FModel->FindByGUID(itemGUID)))
        FItemToSelect = item;
}

// Returns true only when the entry got the picture. A null bitmap leaves the old picture and just
// asks for a repaint, and a big picture is refused if the item already has one.
bool TExplorerItemList::ReplaceBitmap(const QImage& bitmap, const TGUID& itemGUID, bool include,
                                      bool bigImage) {
    TExplorerFileInfo* info = FModel->FindByGUID(itemGUID);
    if (!info)
        return false;
    TExplorerListItem* item = FModel->ItemOf(info);
    if (bitmap.isNull()) {
        if (item)
            RepaintItem(FModel->RowOf(item));
        return false;
    }
    if (info->IsBigImage && bigImage)
        return false;
    if (bigImage)
        info->IsBigImage = true;
    if (!item)
        return false;
    SetInclude(*item, include);
    // An index of -1 means no image slot yet. An empty one is made and noted in both entry and
    // info, so that the lookup below finds it and fills it.
    if (item->ImageIndex == -1) {
        item->ImageIndex = FModel->Images().AddBitmap(QImage(), false);
        info->ImageIndex = item->ImageIndex;
    }
    if (TBitmapImageListImage* entry = FModel->Images().GetBitmapByIndex(item->ImageIndex)) {
        entry->SetBitmap(bitmap);
        entry->SelfReleased = true;
    }
    const int row = FModel->RowOf(item);
    FModel->ItemChanged(row);
    RepaintItem(row);
    RefreshSelectionIfSelectedFolder(*info);
    return true;
}

bool TExplorerItemList::ReplaceIcon(const QImage& icon, const TGUID& itemGUID, bool include) {
    TExplorerFileInfo* info = FModel->FindByGUID(itemGUID);
    TExplorerListItem* item = FModel->ItemOf(info);
    if (!item)
        return false;
    SetInclude(*item, include);
    if (TBitmapImageListImage* entry = FModel->Images().GetBitmapByIndex(item->ImageIndex)) {
        entry->SetIcon(icon, true);
    } else {
        item->ImageIndex = FModel->Images().AddIcon(icon);
        info->ImageIndex = item->ImageIndex;
    }
    const int row = FModel->RowOf(item);
    FModel->ItemChanged(row);
    RepaintItem(row);
    RefreshSelectionIfSelectedFolder(*info);
    return true;
}

void TExplorerItemList::SetInfoToItem(const TMediaItem& record, const TGUID& itemGUID, bool loaded) {
    if (TExplorerFileInfo* info = FModel->FindByGUID(itemGUID)) {
        // Assign overwrites the ID and the name, so the old values are saved first for ReindexID
        // and RenameInfo, which need them to find what to change.
        const qint32 oldID = info->ID;
        const QString oldName = info->FileName;
        info->Assign(record);
        info->Loaded = loaded;
        FModel->ReindexID(*info, oldID);
        if (info->FileName != oldName)
            FModel->RenameInfo(*info, oldName);
        FModel->ItemChanged(FModel->RowOf(info));
        if (auto viewer = CurrentViewer())
            viewer->UpdateImageInfo(record);
    }
    // Runs for an unknown GUID too. It has to follow RenameInfo, so that the lookup by the new
    // name finds the item.
    if (!SelectedFile.isEmpty() && record.FileName == SelectedFile)
        emit SelectionInfoRequested(FModel->RowOf(FModel->FindByName(record.FileName)));
}

void TExplorerItemList::SetItemEncrypted(const TGUID& itemGUID, bool encrypted) {
    TExplorerFileInfo* info = FModel->FindByGUID(itemGUID);
    if (!info)
        return;
    info->Encrypted = encrypted;
    const int row = FModel->RowOf(info);
    if (row >= 0)
        RepaintItem(row);
}

bool TExplorerItemList::NeedsBigImage(const TGUID& itemGUID) {
    const TExplorerFileInfo* info = FModel->FindByGUID(itemGUID);
    return info && !info->IsBigImage;
}

bool TExplorerItemList::RepaintPending() const {
    return !FPending.empty();
}

// The selection gives its indexes in no set order; rows 5, 2, 2 come out as 2, 5.
QList<int> TExplorerItemList::SelectedRows() const {
    QList<int> rows;
    if (QItemSelectionModel* selection = FView.selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The entry is kept instead of its row, because rows can shift before the flush. A row out of
// range is stored as null, which Flush takes for the end of a view update, so it must not be
// passed for an ordinary repaint.
void TExplorerItemList::RepaintItem(int row) {
    FPending.push_back(row < 0 || row >= FModel->Count() ? nullptr : &FModel->Item(row));
    // If the interval were 100 ms and the last flush at 1000, a request at 1040 would start the
    // timer, which fires at about 1140, while one at 1100 would stop it and flush at once. A
    // running timer is not started again, so a steady stream of requests cannot put the flush off.
    if (Clock() - FLastFlush < RepaintInterval) {
        if (!FRepaintTimer->isActive())
            FRepaintTimer->start();
        return;
    }
    FRepaintTimer->stop();
    Flush();
}

void TExplorerItemList::Flush() {
    FLastFlush = Clock();
    ++FFlushCount;
    // Held rows have to be published before the code below asks the model for row indexes.
    FModel->PublishHeldRows();
    // One waiting entry repaints only its own cell; several, or a null, repaint the whole
    // viewport. Each null closes one view update, and does so before PaintLaidOut, which paints at
    // once only at level 0.
    if (FPending.size() == 1) {
        if (const TExplorerListItem* item = FPending.front()) {
            FView.update(FModel->index(FModel->RowOf(item)));
        } else {
            EndViewUpdate();
            PaintLaidOut();
        }
    } else if (FPending.size() > 1) {
        for (const TExplorerListItem* item : FPending)
            if (!item)
                EndViewUpdate();
        PaintLaidOut();
    }
    QItemSelectionModel* selection = FView.selectionModel();
    // A selection that already exists wins. The target is dropped either way, so it cannot take
    // the selection at a later flush.
    if (FItemToSelect && !selection->hasSelection()) {
        const QModelIndex index = FModel->index(FModel->RowOf(FItemToSelect));
        if (index.isValid()) {
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            FView.scrollTo(index);
        }
    }
    FItemToSelect = nullptr;
    FPending.clear();
    // The interval runs from the end of the paint: a paint slower than the interval would otherwise
    // let every picture that comes paint the whole list again, and the window do nothing else.
    FLastFlush = Clock();
}

// Every packet's rows make the view lay itself out again from the top, in batches, and a paint
// waits behind the next packet's call: painted then, before the first batch, the list shows empty
// until the next flush. So the list is laid out now when its top is not, and painted at once.
void TExplorerItemList::PaintLaidOut() {
    if (FUpdateLevel != 0 || FModel->Count() == 0) {
        FView.viewport()->update();
        return;
    }
    if (!FView.indexAt(QPoint(0, 0)).isValid()) {
        // SinglePass lays out all entries within this call, so the repaint below finds them in
        // place; the view's own mode is then put back.
        const QListView::LayoutMode mode = FView.layoutMode();
        FView.setLayoutMode(QListView::SinglePass);
        FView.doItemsLayout();
        FView.setLayoutMode(mode);
    }
    FView.viewport()->repaint();
}

void TExplorerItemList::ClearList() {
    CutItems.clear();
    ExpectedRemovals.clear();
    FRepaintTimer->stop();
    // The ends of list updates still waiting for their flush must not be lost with it: the list would
    // never paint again.
    for (const TExplorerListItem* item : FPending)
        if (!item)
            EndViewUpdate();
    FPending.clear();
    FItemToSelect = nullptr;
    // Has to be read before ClearItems, whose reset empties the selection.
    const bool hadSelection = FView.selectionModel()->hasSelection();
    FModel->ClearItems();
    emit ListCleared();
    // A reset empties the selection without telling: the summary and the preview would keep
    // speaking of an item of the place left.
    if (hadSelection)
        emit SelectionInfoRequested(-1);
}

// With nothing visible the answer is false, although all_of over an empty list would say true.
// Only images are waited for; other kinds count as done.
bool TExplorerItemList::VisibleItemsHaveThumbnails() const {
    const QModelIndexList visible = FView.VisibleItems();
    // An image shows its thumbnail once its picture is a bitmap rather than its first icon.
    return !visible.isEmpty() &&
           std::all_of(visible.begin(), visible.end(), [this](const QModelIndex& index) {
               const TExplorerListItem& item = FModel->Item(index.row());
               if (item.Info->FileType != EXPLORER_ITEM_IMAGE)
                   return true;
               const TBitmapImageListImage* entry = FModel->Images().GetBitmapByIndex(item.ImageIndex);
               return entry && entry->IsBitmap;
           });
}

int TExplorerItemList::SelectedCount() const {
    return int(FView.selectionModel()->selectedIndexes().size());
}

void TExplorerItemList::DeleteListItem(int row) {
    if (row < 0 || row >= FModel->Count())
        return;
    PaintSuppressed = true;
    QItemSelectionModel* selection = FView.selectionModel();
    // These values are read before RemoveRow, which takes the entry away. The name leaves
    // ExpectedRemovals in the same step, so one announcement serves one removal.
    const bool onlySelected = selection->isSelected(FModel->index(row)) && SelectedCount() == 1;
    const bool expected = ExpectedRemovals.remove(FModel->InfoAt(row)->FileName);
    const TGUID guid = FModel->InfoAt(row)->ItemGUID;
    FModel->RemoveRow(row);
    emit ItemRemoved(guid);
    if (onlySelected && expected && row < FModel->Count() - 1)
        selection->setCurrentIndex(FModel->index(row), QItemSelectionModel::ClearAndSelect);
    else if (onlySelected)
        // The view would make the neighbour current: Enter or Del must not find it there.
        selection->clear();
    PaintSuppressed = false;
}

// A name announced here waits until DeleteListItem takes it out or ClearList forgets it.
// DeleteListItem clears the selection when the only selected entry goes unannounced.
void TExplorerItemList::ExpectRemoval(const QStringList& fileNames) {
    for (const QString& fileName : fileNames)
        ExpectedRemovals.insert(fileName);
}

bool TExplorerItemList::RemovalExpected(const QString& fileName) const {
    return ExpectedRemovals.contains(fileName);
}

// The item's path travels in Folder and its GUID, as text, in Mask, whatever its kind. Context has
// to be set before UpdaterInfo, which is made from it.
void TExplorerItemList::StartThread(const TExplorerFileInfo& info, int mode, bool updateDB) {
    TThreadForm* owner = FHost.OwnerForm();
    TExplorerThreadRequest request;
    request.Context = FHost.CollectionContext();
    request.Folder = info.FileName;
    request.Mask = GUIDToString(info.ItemGUID);
    request.Mode = mode;
    request.ViewInfo = FHost.CurrentViewInfo();
    request.Owner = owner;
    request.ListTarget = dynamic_cast<IExplorerListTarget*>(owner);
    request.StatusTarget = dynamic_cast<IExplorerStatusTarget*>(owner);
    request.UpdaterInfo = TUpdaterInfo::CreateForItem(request.Context, info);
    request.UpdaterInfo->UpdateDB = updateDB;
    request.State = owner->GetStateID();
    TExplorerThread::Start(std::move(request));
}

// Images join the shared update queue, files and kind 9 start an explorer thread directly, and
// other kinds are left alone.
void TExplorerItemList::UpdateItem(int row, bool updateDB) {
    const TExplorerFileInfo* info = FModel->InfoAt(row);
    if (!info)
        return;
    switch (info->FileType) {
    case EXPLORER_ITEM_IMAGE: {
        TThreadForm* owner = FHost.OwnerForm();
        auto updater = TUpdaterInfo::CreateForItem(FHost.CollectionContext(), *info);
        updater->UpdateDB = updateDB;
        ExplorerUpdateManager().QueueNotify(std::make_unique<TExplorerNotifyInfo>(
            owner, GUIDToString(info->ItemGUID), info->FileName, ExplorerNotifyImageInfo,
            FHost.CurrentViewInfo(), std::move(updater), owner->GetStateID()));
        break;
    }
    case EXPLORER_ITEM_FILE:
    case 9:
        StartThread(*info, ExplorerModeFilePicture, updateDB);
        break;
    default:
        break;
    }
}

// If the item is the selected file, the signals go out before the reload is asked for. The reload
// runs with updateDB off; ReloadItemByName lets the caller choose.
void TExplorerItemList::ReloadItemByID(qint32 id) {
    const TExplorerFileInfo* info = FModel->FindByID(id);
    if (!info)
        return;
    const int row = FModel->RowOf(info);
    if (!SelectedFile.isEmpty() && info->FileName == SelectedFile) {
        emit SelectedFileChanged();
        emit SelectionInfoRequested(row);
    }
    UpdateItem(row, false);
}

void TExplorerItemList::ReloadItemByName(const QString& fileName, bool updateDB) {
    const TExplorerFileInfo* info = FModel->FindByName(fileName);
    if (!info)
        return;
    const int row = FModel->RowOf(info);
    if (!SelectedFile.isEmpty() && fileName == SelectedFile) {
        emit SelectedFileChanged();
        emit SelectionInfoRequested(row);
    }
    UpdateItem(row, updateDB);
}

void TExplorerItemList::Refresh1Click() {
    for (const QModelIndex& index : FView.selectionModel()->selectedIndexes()) {
        const TExplorerFileInfo* info = FModel->InfoAt(index.row());
        if (!info)
            continue;
        if (info->FileType == EXPLORER_ITEM_IMAGE)
            StartThread(*info, ExplorerModeImageInfo, false);
        else if (info->FileType == EXPLORER_ITEM_FOLDER)
            StartThread(*info, ExplorerModeFolderPreview, false);
    }
}

// Hands out copies of the infos, so the result does not change with this list; only ListItem
// points at a live entry.
std::unique_ptr<TExplorerFileInfos> TExplorerItemList::GetItemsForViewer(int focusRow, bool selectedOnly) {
    auto result = std::make_unique<TExplorerFileInfos>();
    QItemSelectionModel* selection = FView.selectionModel();
    for (int row = 0; row < FModel->Count(); ++row) {
        if (FView.isRowHidden(row))
            continue;
        const TExplorerFileInfo* info = FModel->InfoAt(row);
        if (info->FileType != EXPLORER_ITEM_IMAGE && info->FileType != EXPLORER_ITEM_DEVICE_IMAGE)
            continue;
        const bool selected = selection->isSelected(FModel->index(row));
        if (selectedOnly && !selected)
            continue;
        std::unique_ptr<TExplorerFileInfo> copy = info->CopyInfo();
        copy->Selected = selected;
        copy->Exists = 1;
        result->Add(std::move(copy));
        // The index counts only the rows taken: with a folder and two selected images, focusRow 2
        // gives index 1. A focus row that is hidden, unselected or no image sets no current index.
        if (row == focusRow && selected) {
            result->SetCurrentIndex(result->Count() - 1);
            result->ListItem = &FModel->Item(row);
        }
    }
    return result;
}

// Nothing selected gives a null image, one entry a copy of its picture, several a composed one.
// The single entry is found through SelectedFile, not through the selection, so SelectedFile has
// to be up to date.
QImage TExplorerItemList::GetSelectedThumbnail() {
    const int count = SelectedCount();
    if (count == 0)
        return {};
    if (count == 1) {
        const TExplorerListItem* item = FModel->ItemOf(FModel->FindByName(SelectedFile));
        if (!item || item->ImageIndex < 0)
            return {};
        TBitmapImageListImage* entry = FModel->Images().GetBitmapByIndex(item->ImageIndex);
        return entry ? entry->GetGraphic().copy() : QImage();
    }
    const int size = FHost.InfoPictureSize() + 3;
    QImage bitmap;
    CreateMultiselectDragImage(&FView, bitmap, FModel->Images(),
                               TFont{FView.ListFont, FView.PaintInfo.FontColor}, size, size);
    return bitmap;
}

QString TExplorerItemList::GetCurrentImageFileName() {
    if (SelectedCount() == 0)
        return {};
    const TExplorerFileInfo* info = FModel->InfoAt(FView.selectionModel()->currentIndex().row());
    return info ? info->FileName : QString();
}

// The folder must be both SelectedFile and the sole selection, so a preview that comes for another
// folder leaves the shown information alone.
void TExplorerItemList::RefreshSelectionIfSelectedFolder(const TExplorerFileInfo& info) {
    if (info.FileType == EXPLORER_ITEM_FOLDER && !SelectedFile.isEmpty() && info.FileName == SelectedFile &&
        SelectedCount() == 1)
        emit SelectionInfoRequested(FModel->RowOf(&info));
}
