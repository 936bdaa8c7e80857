#pragma once
// The explorer's item list: the listed items (a TExplorerFileInfos), their pictures (a
// TBitmapImageList) and the entries the list view shows, kept in step. Each entry links straight to its
// item and indexes find an item by GUID, exact file name or record ID, so every lookup is O(1) and every
// caller gets the same item. The entries' order is the display order; the items' order the order of
// delivery. GUI thread only.

#include "uExplorerThreadTargets.h"
#include "uExplorerTypes.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TBitmapImageList;
class TLVDataObject;

// Model roles besides the list view's picture index.
constexpr int ExplorerItemKindRole = Qt::UserRole + 65; // the item's kind (int)
constexpr int ExplorerItemGUIDRole = Qt::UserRole + 66; // the item's GUID (QUuid)

// What the list shows of one listed item.
struct TExplorerListItem {
    TExplorerListItem();
    ~TExplorerListItem();
    QString Caption;
    int ImageIndex = -1;
    int Tag = 0;         // the item's kind
    QStringList Details; // the second and third lines; empty strings when not shown
    int DetailCount = 1; // lines in all: 3 for places with a comment, else 1
    std::unique_ptr<TLVDataObject> Data;
    bool Excluded = false;             // framed in the excluded-item colour when selected
    TExplorerFileInfo* Info = nullptr; // never null; the model owns both
    int Row = -1;                      // a hint the model checks before trusting it
};

// Kinds whose entry shows the comment and key words as two more lines.
bool ExplorerKindShowsDetails(int kind);

// The position-0 order: kind first, then the file names by the collator.
int CompareExplorerItems(const TExplorerFileInfo& a, const TExplorerFileInfo& b, const QCollator& collator);
// Where a new entry goes among `count` sorted ones; compareAt(i) compares entry i with the new one.
// -1 means append.
int SortedInsertIndex(int count, const std::function<int(int)>& compareAt);

class TExplorerItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TExplorerItemModel(QObject* parent = nullptr);
    ~TExplorerItemModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A held row is published first: whoever asks for its index gets a valid one.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edited caption goes to OnItemEdited; without one the edit is refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    TExplorerFileInfos& Infos() { return *FInfos; }
    TBitmapImageList& Images() { return *FImages; }
    int Count() const { return int(FItems.size()); }
    TExplorerListItem& Item(int row) const { return *FItems.at(size_t(row)); }
    TExplorerFileInfo* InfoAt(int row) const;
    // The entry of the item; -1 when it has none.
    int RowOf(const TExplorerFileInfo* info) const;
    int RowOf(const TExplorerListItem* item) const;
    TExplorerListItem* ItemOf(const TExplorerFileInfo* info) const;

    TExplorerFileInfo* FindByGUID(const TGUID& guid) const { return FByGUID.value(guid); }
    TExplorerFileInfo* FindByName(const QString& fileName) const { return FByName.value(fileName); }
    TExplorerFileInfo* FindByID(qint32 id) const { return id == 0 ? nullptr : FByID.value(id); }

    // Copies of the items whose file name is not listed yet (exact comparison) join the data list.
    void AddInfos(const TExplorerItemRefs& items);
    // Call after changing an item's ID or file name.
    void ReindexID(TExplorerFileInfo& info, qint32 oldID);
    void RenameInfo(TExplorerFileInfo& info, const QString& oldName);
    void ReindexGUID(TExplorerFileInfo& info, const TGUID& oldGUID);
    // The entry (its Info set) goes in at the row (-1 appends); the row it got.
    int InsertItem(std::unique_ptr<TExplorerListItem> item, int row);
    // The entry and its item go.
    void RemoveRow(int row);
    // Every entry goes; the items stay.
    void ClearItems();
    // Row i receives the entry that was at order[i] (a permutation of the rows); selections follow.
    void ReorderItems(const std::vector<int>& order);
    // Every entry, item and picture goes.
    void ClearAll();
    void ItemChanged(int row);

    // While held, appended entries stay unknown to the views (rowCount does not count them) until
    // PublishHeldRows: a view lays all its items out again for each insertion it hears of, so a long
    // listing is announced in a few large steps instead of one per entry. Any other change of the rows,
    // and any index asked for a held row, publishes them first.
    void HoldAppends() { FHoldAppends = true; }
    void PublishHeldRows();
    // The rows the views know; Count() minus the held ones.
    int ShownCount() const { return FShown; }

    // Gives the final text of an in-place edit and whether it is accepted.
    std::function<bool(int row, QString& newValue)> OnItemEdited;
    bool EditingEnabled = false;

signals:
    // The entry is about to go (its row is still valid).
    void ItemRemoving(int row);

private:
    void RemoveInfo(TExplorerFileInfo* info);
    void RenumberRows() const;

    std::unique_ptr<TExplorerFileInfos> FInfos;
    std::unique_ptr<TBitmapImageList> FImages;
    std::vector<std::unique_ptr<TExplorerListItem>> FItems;
    QHash<const TExplorerFileInfo*, TExplorerListItem*> FItemOfInfo;
    QHash<TGUID, TExplorerFileInfo*> FByGUID;
    QHash<QString, TExplorerFileInfo*> FByName;
    QHash<qint32, TExplorerFileInfo*> FByID;
    mutable int FRowsValidBelow = 0; // entries below it carry their true row
    int FShown = 0;
    bool FHoldAppends = false;
};
