/*
 * Backs a list view with entries that point at separately stored items, and keeps the lookup
 * tables, row counts and view notifications in agreement as entries come, go or move. AddInfos
 * takes the items in first; InsertItem then shows one through an entry whose Info points at it,
 * and RemoveRow takes both away. Views are told only of the first FShown rows, which can lag
 * behind Count() while appends are held. Row numbers are cached in the entries and corrected only
 * when a lookup finds one wrong.
 */
#include "uExplorerItemModel.h"

#include "UnitBitmapImageList.h"
#include "uDBClasses.h"
#include "uDBListView.h"

#include <QFileInfo>

// Constructor and destructor are defined here because the header only forward-declares
// TLVDataObject, and unique_ptr needs the complete type to delete it.
TExplorerListItem::TExplorerListItem() = default;
TExplorerListItem::~TExplorerListItem() = default;

bool ExplorerKindShowsDetails(int kind) {
    switch (kind) {
    case EXPLORER_ITEM_DRIVE:
    case EXPLORER_ITEM_NETWORK:
    case EXPLORER_ITEM_PERSON_LIST:
    case EXPLORER_ITEM_PERSON:
    case EXPLORER_ITEM_GROUP_LIST:
    case EXPLORER_ITEM_GROUP:
    case EXPLORER_ITEM_DEVICE:
    case EXPLORER_ITEM_SHELF:
    case EXPLORER_ITEM_CALENDAR:
        return true;
    default:
        return false;
    }
}

int CompareExplorerItems(const TExplorerFileInfo& a, const TExplorerFileInfo& b, const QCollator& collator) {
    if (a.FileType != b.FileType)
        return a.FileType < b.FileType ? -1 : 1;
    return collator.compare(a.FileName, b.FileName);
}

// Binary search that relies on the entries already being in compareAt's order. Both ends are
// tested first, so a listing that arrives sorted costs two comparisons per entry.
int SortedInsertIndex(int count, const std::function<int(int)>& compareAt) {
    if (count == 0)
        return -1;
    if (compareAt(0) > 0)
        return 0;
    if (compareAt(count - 1) < 0)
        return -1;
    // The first entry not smaller than the new one.
    int low = 0, high = count - 1;
    // The answer stays within low..high, since the last entry is known not to be smaller. With
    // entries 10, 20, 30, 40 and a new 25, middle 1 moves low to 2, middle 2 moves high to 2, and
    // the result is 2. A new entry equal to listed ones lands before them.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareAt(middle) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

TExplorerItemModel::TExplorerItemModel(QObject* parent)
    : QAbstractListModel(parent), FInfos(std::make_unique<TExplorerFileInfos>()),
      FImages(std::make_unique<TBitmapImageList>()) {}

TExplorerItemModel::~TExplorerItemModel() = default;

int TExplorerItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FShown;
}

// The base class checks the row against rowCount and would return an invalid index for a held row.
// Asking for an index can therefore emit row insertion signals, despite the const.
QModelIndex TExplorerItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (row >= FShown && row < Count() && !parent.isValid())
        const_cast<TExplorerItemModel*>(this)->PublishHeldRows();
    return QAbstractListModel::index(row, column, parent);
}

// Also ends the hold, even when nothing was waiting, so HoldAppends must be called again for the
// next batch. With 1000 rows shown and 1250 present, it announces rows 1000 to 1249 in one
// insertion.
void TExplorerItemModel::PublishHeldRows() {
    FHoldAppends = false;
    if (FShown >= Count())
        return;
    beginInsertRows(QModelIndex(), FShown, Count() - 1);
    FShown = Count();
    endInsertRows();
}

QVariant TExplorerItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TExplorerListItem& item = Item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item.Caption;
    case Qt::DecorationRole:
        if (TBitmapImageListImage* entry = FImages->GetBitmapByIndex(item.ImageIndex))
            return entry->GetGraphic();
        return {};
    case LVImageIndexRole:
        return item.ImageIndex;
    case ExplorerItemKindRole:
        return item.Tag;
    case ExplorerItemGUIDRole:
        return item.Info->ItemGUID;
    default:
        return {};
    }
}

Qt::ItemFlags TExplorerItemModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractListModel::flags(index);
    if (EditingEnabled && index.isValid())
        result |= Qt::ItemIsEditable;
    return result;
}

// Only the entry's caption is written here; the item's FileName and the name index are left as
// they are.
bool TExplorerItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= Count() || !OnItemEdited)
        return false;
    QString newValue = value.toString();
    const bool accepted = OnItemEdited(index.row(), newValue);
    if (accepted) {
        Item(index.row()).Caption = newValue;
        emit dataChanged(index, index);
    }
    return accepted;
}

TExplorerFileInfo* TExplorerItemModel::InfoAt(int row) const {
    return row >= 0 && row < Count() ? Item(row).Info : nullptr;
}

// Starts at the first row that may be wrong, so an append or a change near the end costs little.
// It is const because only the cached numbers change, not the order.
void TExplorerItemModel::RenumberRows() const {
    for (int row = FRowsValidBelow; row < Count(); ++row)
        FItems[size_t(row)]->Row = row;
    FRowsValidBelow = Count();
}

int TExplorerItemModel::RowOf(const TExplorerListItem* item) const {
    if (!item)
        return -1;
    // The cached row counts only if this very entry sits there. Otherwise the rows are renumbered
    // once and checked again; a second mismatch means the entry is not in the list.
    if (item->Row < 0 || item->Row >= Count() || FItems[size_t(item->Row)].get() != item) {
        RenumberRows();
        if (item->Row < 0 || item->Row >= Count() || FItems[size_t(item->Row)].get() != item)
            return -1;
    }
    return item->Row;
}

int TExplorerItemModel::RowOf(const TExplorerFileInfo* info) const {
    return RowOf(ItemOf(info));
}

TExplorerListItem* TExplorerItemModel::ItemOf(const TExplorerFileInfo* info) const {
    return FItemOfInfo.value(info);
}

void TExplorerItemModel::AddInfos(const TExplorerItemRefs& items) {
    for (const TExplorerFileInfo* item : items) {
        // The name index grows inside the loop, so a name repeated within one delivery is dropped
        // too. For a shared GUID or record ID the earlier item keeps the index.
        if (!item || FByName.contains(item->FileName))
            continue;
        std::unique_ptr<TExplorerFileInfo> copy = item->CopyInfo();
        TExplorerFileInfo* info = copy.get();
        FInfos->Add(std::move(copy));
        FByName.insert(info->FileName, info);
        if (!FByGUID.contains(info->ItemGUID))
            FByGUID.insert(info->ItemGUID, info);
        if (info->ID != 0 && !FByID.contains(info->ID))
            FByID.insert(info->ID, info);
    }
}

// Expects info.ID to hold the new value already, so the scan for a successor cannot find this item
// again. If A and B both have ID 7 and A becomes 9, then 7 leads to B and 9 to A, unless another
// item already holds 9.
void TExplorerItemModel::ReindexID(TExplorerFileInfo& info, qint32 oldID) {
    if (oldID == info.ID)
        return;
    if (oldID != 0 && FByID.value(oldID) == &info) {
        FByID.remove(oldID);
        // Another item of the old record takes the index over, the first one delivered.
        for (int i = 0; i < FInfos->Count(); ++i)
            if (FInfos->GetValueByIndex(i).ID == oldID) {
                FByID.insert(oldID, &FInfos->GetValueByIndex(i));
                break;
            }
    }
    if (info.ID != 0 && !FByID.contains(info.ID))
        FByID.insert(info.ID, &info);
}

// The old name is dropped only if it leads to this item, and a new name already indexed stays with
// its present holder.
void TExplorerItemModel::RenameInfo(TExplorerFileInfo& info, const QString& oldName) {
    if (FByName.value(oldName) == &info)
        FByName.remove(oldName);
    if (!FByName.contains(info.FileName))
        FByName.insert(info.FileName, &info);
}

void TExplorerItemModel::ReindexGUID(TExplorerFileInfo& info, const TGUID& oldGUID) {
    if (FByGUID.value(oldGUID) == &info)
        FByGUID.remove(oldGUID);
    if (!FByGUID.contains(info.ItemGUID))
        FByGUID.insert(info.ItemGUID, &info);
}

int TExplorerItemModel::InsertItem(std::unique_ptr<TExplorerListItem> item, int row) {
    if (row < 0 || row > Count())
        row = Count();
    // Only an append can be held, because the held rows must form one block at the end. An
    // insertion further up publishes them first and so ends the hold.
    const bool held = FHoldAppends && row == Count();
    if (!held)
        PublishHeldRows();
    item->Row = row;
    TExplorerListItem* raw = item.get();
    if (!held)
        beginInsertRows(QModelIndex(), row, row);
    FItems.insert(FItems.begin() + row, std::move(item));
    FItemOfInfo.insert(raw->Info, raw);
    // Rows from an inner insertion onward have shifted, so the valid range shrinks to it. An
    // append shifts nothing: with 5 valid rows, adding row 5 makes the range 6, while inserting at
    // 2 cuts it to 2.
    if (row < Count() - 1)
        FRowsValidBelow = std::min(FRowsValidBelow, row);
    else if (FRowsValidBelow == row)
        FRowsValidBelow = Count();
    if (!held) {
        FShown = Count();
        endInsertRows();
    }
    return row;
}

void TExplorerItemModel::RemoveInfo(TExplorerFileInfo* info) {
    if (FByName.value(info->FileName) == info)
        FByName.remove(info->FileName);
    if (FByGUID.value(info->ItemGUID) == info)
        FByGUID.remove(info->ItemGUID);
    const qint32 id = info->ID;
    // Zeroing the ID first makes ReindexID treat the item as having left its record, so another
    // item with that ID can take over the index.
    info->ID = 0;
    ReindexID(*info, id);
    for (int i = FInfos->Count() - 1; i >= 0; --i)
        if (&FInfos->GetValueByIndex(i) == info) {
            FInfos->Delete(i);
            break;
        }
}

void TExplorerItemModel::RemoveRow(int row) {
    if (row < 0 || row >= Count())
        return;
    // Views must know the row before its removal can be announced to them.
    PublishHeldRows();
    emit ItemRemoving(row);
    TExplorerFileInfo* info = Item(row).Info;
    beginRemoveRows(QModelIndex(), row, row);
    FItemOfInfo.remove(info);
    FItems.erase(FItems.begin() + row);
    FRowsValidBelow = std::min(FRowsValidBelow, row);
    FShown = Count();
    endRemoveRows();
    // The item goes last, after the views have dropped the row, since the entry and the tables
    // refer to it until then.
    RemoveInfo(info);
}

void TExplorerItemModel::ClearItems() {
    beginResetModel();
    FItems.clear();
    FItemOfInfo.clear();
    FRowsValidBelow = 0;
    FShown = 0;
    FHoldAppends = false;
    endResetModel();
}

void TExplorerItemModel::ReorderItems(const std::vector<int>& order) {
    if (order.size() != FItems.size())
        return;
    PublishHeldRows();
    // The inverse of order, needed to move persistent indexes: order {2, 0, 1} gives {1, 2, 0}. An
    // out-of-range or repeated row is refused here, before any entry has moved.
    std::vector<int> newRowOf(order.size(), -1);
    for (size_t row = 0; row < order.size(); ++row) {
        const int from = order[row];
        if (from < 0 || size_t(from) >= order.size() || newRowOf[size_t(from)] >= 0)
            return; // not a permutation
        newRowOf[size_t(from)] = int(row);
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, so that persistent indexes which views create in answer to it
    // are carried along too.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::unique_ptr<TExplorerListItem>> items(FItems.size());
    for (size_t row = 0; row < order.size(); ++row)
        items[row] = std::move(FItems[size_t(order[row])]);
    FItems = std::move(items);
    FRowsValidBelow = 0;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf[size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TExplorerItemModel::ClearAll() {
    // Entries go before the items because each one holds a plain pointer into FInfos.
    ClearItems();
    FByGUID.clear();
    FByName.clear();
    FByID.clear();
    FInfos->Clear();
    FImages->Clear();
}

void TExplorerItemModel::ItemChanged(int row) {
    // A held row is read whole when it is published.
    if (row < 0 || row >= FShown)
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}
