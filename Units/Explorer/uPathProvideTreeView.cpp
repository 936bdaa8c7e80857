/*
 * Shows places such as drives, folders and calendar dates as a tree whose levels are listed when a
 * node opens. The model owns the nodes and asks the view for children by node number; the view
 * starts a background task, and its packets come back to the GUI thread to be appended or merged.
 * Disk folders being listed or standing open are also watched, and a change queues a second
 * listing that is merged into the nodes already there. Node number, state identifier and the flags
 * in each node tie these steps together. The rest turns selection, keys, the context menu and file
 * drops into signals for the window.
 */
#include "uPathProvideTreeView.h"

#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerFileTransfer.h"
#include "uExplorerListSort.h"
#include "uLogger.h"
#include "uPathUtils.h"
#include "uResources.h"
#include "uThemesUtils.h"
#include "uThreadForm.h"
#include "uThreadTask.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

// Drop rules: every load carries the tree's state identifier at its start; Reload makes a new one, so
// packets of older loads are freed on arrival. A child packet is also dropped when its node is gone
// (nodes are found by a serial number, never by a pointer that may have been reused). The loads are
// tasks of the owner window that ignore its state: the explorer starts a new state at every
// navigation, and the tree's own identifier already tells stale packets.

using namespace Zarvik;

namespace {

// Pixels, used alike for the view's icons, for the listings and for images loaded for single
// items, so pictures in the store match the row icon size.
constexpr int ImageSize = 16;
constexpr int RootPacketSize = 2;
constexpr int ChildPacketSize = 10;
// Milliseconds between the first change noticed and the listing that answers it; further changes
// within the pause share that listing.
constexpr int ResyncPauseMs = 300;
constexpr size_t MaxWatchedFolders = 256;
constexpr int ListingOptions =
    PATH_LOAD_DIRECTORIES_ONLY | PATH_LOAD_FOR_IMAGE_LIST | PATH_LOAD_CHECK_CHILDREN;

// Paths compare exactly, one trailing separator removed.
QString NormalizedPath(QString path) {
    // "/home/docs/" becomes "/home/docs" and "C:\" becomes "C:", while a lone "/" stays because of
    // the size test. The result is for comparing and watching; the items keep their own path text.
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// The second argument must already be normalised, since just the item's path is treated here. A
// null item matches nothing, which covers the root node, as it has no item.
bool SamePath(const TPathItem* item, const QString& normalized) {
    return item && NormalizedPath(item->GetPath()) == normalized;
}

using TItems = std::vector<std::unique_ptr<TPathItem>>;

// A listing's callback that hands each packet to `deliver` on the GUI thread (while the window lives)
// and frees what it did not take; the listing stops once the task may deliver no more.
TLoadListCallBack PacketDelivery(TThreadTask& task, std::function<void(TItems& packet)> deliver) {
    // The task is held by reference, so the callback must not outlive the task that runs it. The
    // deliver function is moved into the closure and lives as long as the callback does.
    return
        [&task, deliver = std::move(deliver)](QObject*, TPathItem*, TPathItemCollection& items, bool& stop) {
            // Taking the items out first gives the packet one owner: what deliver leaves in the
            // vector is freed when this lambda returns, also when the call was refused and deliver
            // did not run.
            TItems taken = items.TakeAll();
            stop = !TThreadTask::ThreadSynchronizeProc(task, [&] { deliver(taken); });
        };
}

} // namespace

// ---- the model: one node per place, children made by the tree ----

struct TPathTreeNode {
    // Plain back pointer, null for the root alone; ownership runs downwards through Children.
    TPathTreeNode* Parent = nullptr;
    std::unique_ptr<TPathItem> Item;
    // Held by pointer so that a node keeps its address when its siblings are sorted, moved or
    // removed. Model indexes carry that address, so storing nodes by value would break them.
    std::vector<std::unique_ptr<TPathTreeNode>> Children;
    // Serial number from the model, not reused even after Clear. Background loads and watches
    // remember this instead of a pointer and look the node up again.
    quint64 Id = 0;
    bool HasChildren = false;       // shows an expand button before its children are listed
    bool ChildrenRequested = false; // its child listing has started
    bool ChildrenLoaded = false;    // its child listing has ended
    bool Merging = false;           // a merging listing is under way
    bool MergeAgain = false;        // the disk changed during it
    bool Stale = false;             // was watched, then collapsed: changes may have been missed

    // A linear search through the siblings, so the row needs no upkeep when they move. Loops that
    // call it for each child cost the square of the child count.
    int Row() const {
        if (!Parent)
            return 0;
        for (size_t i = 0; i < Parent->Children.size(); ++i)
            if (Parent->Children[i].get() == this)
                return static_cast<int>(i);
        return 0;
    }
};

class TPathTreeModel : public QAbstractItemModel {
public:
    // The image store is kept by reference and must outlive the model. The callback receives a
    // node's number when the view first needs that node's children.
    TPathTreeModel(QObject* parent, std::function<void(quint64)> initChildren, TBitmapImageList& images)
        : QAbstractItemModel(parent), FInitChildren(std::move(initChildren)), FImages(images) {
        // The root takes number 1 but is not entered in FNodes, so Find does not return it. Its
        // children come from the home listing and not through StartChildLoad.
        FRoot.Id = NextId();
    }

    TPathTreeNode* Root() { return &FRoot; }
    // An invalid index stands for the root, as Qt's models have it. Callers that must not act on
    // the root test the index themselves, as fetchMore does.
    TPathTreeNode* NodeOf(const QModelIndex& index) const {
        return index.isValid() ? static_cast<TPathTreeNode*>(index.internalPointer())
                               : const_cast<TPathTreeNode*>(&FRoot);
    }
    // Null and the root both give the invalid index, so a failed search can be passed straight in.
    QModelIndex IndexOf(const TPathTreeNode* node) const {
        if (!node || node == &FRoot)
            return QModelIndex();
        return createIndex(node->Row(), 0, const_cast<TPathTreeNode*>(node));
    }
    TPathTreeNode* Find(quint64 id) const {
        const auto found = FNodes.find(id);
        return found == FNodes.end() ? nullptr : found->second;
    }

    // Out-of-range rows are clamped to the ends. The node is numbered and registered before
    // endInsertRows, because slots run from there may already look it up.
    TPathTreeNode* InsertChild(TPathTreeNode* parent, int row, std::unique_ptr<TPathItem> item) {
        row = std::clamp(row, 0, static_cast<int>(parent->Children.size()));
        beginInsertRows(IndexOf(parent), row, row);
        auto node = std::make_unique<TPathTreeNode>();
        node->Parent = parent;
        node->Id = NextId();
        node->Item = std::move(item);
        InitNode(*node);
        FNodes[node->Id] = node.get();
        TPathTreeNode* added = node.get();
        parent->Children.insert(parent->Children.begin() + row, std::move(node));
        endInsertRows();
        return added;
    }
    TPathTreeNode* AppendChild(TPathTreeNode* parent, std::unique_ptr<TPathItem> item) {
        return InsertChild(parent, static_cast<int>(parent->Children.size()), std::move(item));
    }
    // Needs a node other than the root, since it reads the parent.
    void MoveToEnd(TPathTreeNode* node) {
        TPathTreeNode* parent = node->Parent;
        const int row = node->Row();
        const int count = static_cast<int>(parent->Children.size());
        // Qt refuses a move of a row onto its own place, so a node that is already last leaves
        // here before beginMoveRows.
        if (row == count - 1)
            return;
        const QModelIndex parentIndex = IndexOf(parent);
        // The destination is counted before the row is taken out, hence count and not count - 1.
        // With three children, moving row 0 names destination 3 and leaves the order 1, 2, 0.
        beginMoveRows(parentIndex, row, row, parentIndex, count);
        std::unique_ptr<TPathTreeNode> moved = std::move(parent->Children[size_t(row)]);
        parent->Children.erase(parent->Children.begin() + row);
        parent->Children.push_back(std::move(moved));
        endMoveRows();
    }
    // The node takes the item; the old one is handed back.
    std::unique_ptr<TPathItem> ReplaceItem(TPathTreeNode* node, std::unique_ptr<TPathItem> item) {
        // Number, children, selection and expansion stay with the node. Only the item changes
        // hands, and HasChildren is worked out again from the new one.
        std::swap(node->Item, item);
        InitNode(*node);
        const QModelIndex index = IndexOf(node);
        emit dataChanged(index, index);
        return item;
    }
    void RemoveChildren(TPathTreeNode* node) {
        if (node->Children.empty())
            return;
        // The nodes are forgotten before endRemoveRows, because the view's rowsRemoved slot asks
        // Find which watched nodes are gone. Forgetting them later would leave their watches
        // standing.
        beginRemoveRows(IndexOf(node), 0, static_cast<int>(node->Children.size()) - 1);
        for (auto& child : node->Children)
            Forget(*child);
        node->Children.clear();
        endRemoveRows();
    }
    // The node must not be the root, and its pointer is dead after the call. Parent and row are
    // therefore read before the erase.
    void RemoveNode(TPathTreeNode* node) {
        TPathTreeNode* parent = node->Parent;
        const int row = node->Row();
        beginRemoveRows(IndexOf(parent), row, row);
        Forget(*node);
        parent->Children.erase(parent->Children.begin() + row);
        endRemoveRows();
    }
    void Clear() {
        // FLastId is not set back, so a number remembered from before the reset cannot meet a new
        // node.
        beginResetModel();
        for (auto& child : FRoot.Children)
            Forget(*child);
        FRoot.Children.clear();
        endResetModel();
    }
    void Changed(TPathTreeNode* node) {
        const QModelIndex index = IndexOf(node);
        emit dataChanged(index, index);
    }
    // The children in name order, as the list shows a folder; their selection and expansion follow.
    void SortChildrenByName(TPathTreeNode* node) {
        const QCollator collator = ExplorerSortCollator();
        OrderChildren(node, [&collator](const TPathTreeNode& a, const TPathTreeNode& b) {
            return collator.compare(a.Item->GetDisplayName(), b.Item->GetDisplayName()) < 0;
        });
    }
    // A stable reordering of the children; their selection and expansion follow.
    void OrderChildren(TPathTreeNode* node,
                       const std::function<bool(const TPathTreeNode&, const TPathTreeNode&)>& less) {
        if (node->Children.size() < 2)
            return;
        // Held persistently because slots run by layoutAboutToBeChanged could otherwise leave a
        // plain index out of date.
        const QPersistentModelIndex parent(IndexOf(node));
        emit layoutAboutToBeChanged({parent});
        QModelIndexList from;
        // The old indexes are noted before the sort and paired with new ones after it by node
        // address. With children B, A the list is (0,B), (1,A) and becomes (1,B), (0,A), so a
        // selection on B moves from row 0 to row 1.
        for (size_t i = 0; i < node->Children.size(); ++i)
            from << createIndex(int(i), 0, node->Children[i].get());
        std::stable_sort(node->Children.begin(), node->Children.end(),
                         [&less](const auto& a, const auto& b) { return less(*a, *b); });
        QModelIndexList to;
        for (const QModelIndex& index : from)
            to << createIndex(static_cast<TPathTreeNode*>(index.internalPointer())->Row(), 0,
                              index.internalPointer());
        // Must come between the two layout signals, and both lists must match entry by entry. This
        // is what makes selection and expansion follow their nodes.
        changePersistentIndexList(from, to);
        emit layoutChanged({parent});
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        const TPathTreeNode* node = NodeOf(parent);
        if (column != 0 || row < 0 || row >= static_cast<int>(node->Children.size()))
            return QModelIndex();
        return createIndex(row, column, node->Children[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid())
            return QModelIndex();
        // A top-level node has the root as parent, and IndexOf turns that into the invalid index
        // the view expects.
        return IndexOf(NodeOf(child)->Parent);
    }
    int rowCount(const QModelIndex& parent) const override {
        if (parent.column() > 0)
            return 0;
        return static_cast<int>(NodeOf(parent)->Children.size());
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override {
        const TPathTreeNode* node = NodeOf(parent);
        // Before the listing ends the hint decides, so a folder can show its button while still
        // empty. Afterwards the real children decide, and a folder found empty loses the button.
        return !node->Children.empty() || (node->HasChildren && !node->ChildrenLoaded);
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        const TPathTreeNode* node = NodeOf(parent);
        // The root is left out because its level is filled by packets from LoadHomeDirectory.
        return parent.isValid() && node->HasChildren && !node->ChildrenRequested;
    }
    void fetchMore(const QModelIndex& parent) override {
        TPathTreeNode* node = NodeOf(parent);
        if (!parent.isValid() || node->ChildrenRequested)
            return;
        // Set before the callback: it stops a second request for the same node, and UpdateWatch,
        // reached through StartChildLoad, reads it to decide whether the folder is to be watched.
        node->ChildrenRequested = true;
        FInitChildren(node->Id);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const TPathTreeNode* node = NodeOf(index);
        if (!index.isValid() || !node->Item)
            return QVariant();
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return node->Item->GetDisplayName();
        if (role == Qt::DecorationRole) {
            // Node pictures stay in the tree's store; the node's Tag is the index.
            if (TBitmapImageListImage* image = FImages.GetBitmapByIndex(node->Item->Tag())) {
                const QImage graphic = image->GetGraphic();
                if (!graphic.isNull())
                    return QIcon(QPixmap::fromImage(graphic));
            }
        }
        return QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    static void InitNode(TPathTreeNode& node) {
        // Both are asked: the item must be of a kind that can have children, and its hint must say
        // that there are some. A missing item gives false.
        node.HasChildren = node.Item && node.Item->GetCanHaveChildren() && node.Item->ChildHint();
    }
    // Takes the node and its whole subtree out of the lookup but frees nothing. The caller then
    // erases the owning pointer.
    void Forget(TPathTreeNode& node) {
        for (auto& child : node.Children)
            Forget(*child);
        FNodes.erase(node.Id);
    }
    quint64 NextId() { return ++FLastId; }

    TPathTreeNode FRoot;
    // Holds no ownership. An entry must go before its node is freed, or Find would return a dead
    // pointer.
    std::unordered_map<quint64, TPathTreeNode*> FNodes;
    quint64 FLastId = 0;
    std::function<void(quint64)> FInitChildren;
    TBitmapImageList& FImages;
};

namespace {

// The child of the node whose path is the normalised path; null when none.
TPathTreeNode* FindChild(const TPathTreeNode* parent, const QString& path) {
    // Looks one level deep and compares with a path the caller has already normalised.
    for (const auto& child : parent->Children)
        if (SamePath(child->Item.get(), path))
            return child.get();
    return nullptr;
}

} // namespace

// ---- the tree ----

struct TPathProvideTreeView::TLoadChildsInfo {
    quint64 NodeId = 0;
    std::unique_ptr<TPathItem> Item; // copied on the GUI thread at the start
    // The tree's state identifier when the load began; a load whose value differs from FStateID no
    // longer changes the tree.
    TGUID State;
    bool Merging = false;
    TItems Listed; // a merging load's packets, kept on the GUI thread until its end
};

namespace {

// True for folders and drives, false for null, since a dynamic_cast of null gives null. The answer
// decides which nodes are sorted by name, watched and offered as drop targets.
bool IsDiskFolder(const TPathItem* item) {
    return dynamic_cast<const TFSItem*>(item) || dynamic_cast<const TDriveItem*>(item);
}

} // namespace

// Uses the named bitmap as a mask: a pixel with alpha 128 keeps that alpha and takes the given
// colour, whatever colour it had. A bitmap that fails to load comes back null, and drawBranches
// then draws no glyph.
QImage LoadTreeGlyph(const QString& name, const QColor& color) {
    QImage mask = TResourceUtils::LoadBitmap(name);
    if (mask.isNull())
        return mask;
    // The loop below reads each line as 32-bit QRgb values with plain, not premultiplied, alpha,
    // so the picture must be in this format first.
    mask = mask.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < mask.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            line[x] = qRgba(color.red(), color.green(), color.blue(), qAlpha(line[x]));
    }
    return mask;
}

TPathProvideTreeView::TPathProvideTreeView(QWidget* parent)
    : QTreeView(parent), FImages(std::make_unique<TBitmapImageList>()), FStateID(GetGUID()) {
    // Made once every field is set: a new child already reaches the tree's event handler.
    FWatcher = new QFileSystemWatcher(this);
    FResyncTimer = new QTimer(this);
    FResyncTimer->setSingleShot(true);
    FResyncTimer->setInterval(ResyncPauseMs);
    connect(FResyncTimer, &QTimer::timeout, this, [this] {
        // The set is emptied before the loop runs, so a node queued during a Resync lands in the
        // fresh set and is not lost or visited in mid-loop.
        for (const quint64 id : std::exchange(FResyncPending, {}))
            Resync(id);
    });
    FModel = new TPathTreeModel(
        this, [this](quint64 id) { StartChildLoad(id); }, *FImages);
    // Creates the selection model, so the selectionChanged connection further down has to come
    // after this call.
    setModel(FModel);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setAnimated(false);
    // The code reads the first selected index as the one shown place, which relies on single
    // selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(true);
    // Move events are needed with no button held, to highlight the expand glyph under the pointer.
    setMouseTracking(true);
    setIconSize(QSize(ImageSize, ImageSize));
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::TabFocus);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // A cleared selection arrives here with nothing selected and is ignored, so going
                // to the home item sends no OnSelectPathItem.
                if (!selected.indexes().isEmpty())
                    SelectedChanged(selected.indexes().first());
            });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { UpdateWatch(index); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { UpdateWatch(index); });
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this] { DropGoneWatches(); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { DropGoneWatches(); });
    // The folder name is normalised to match the texts kept in FWatched.
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& folder) { WatchedFolderChanged(NormalizedPath(folder)); });
    setDropIndicatorShown(false);
    ApplyLook();
    connect(&StyleServices(), &TStyleServices::StyleChanged, this, [this] { ApplyLook(); });
}

TPathProvideTreeView::~TPathProvideTreeView() {
    StopWatches();
    // The nodes' items go with the model, before the image store their Tags point into.
    setModel(nullptr);
    // Left to QObject the model would be deleted as a child, which happens after the members,
    // FImages among them, are destroyed.
    delete FModel;
}

// Runs at construction and again on each style change, so it sets all colours afresh. In the
// sheet, %5 is the gradient's start and %4 its end, which also serves as the border of the
// selected row.
void TPathProvideTreeView::ApplyLook() {
    const TDatabaseTheme& theme = Theme();
    const QColor background = ToQColor(theme.GetListViewColor());
    const QColor text = ToQColor(StyleServices().GetStyleFontColor(TStyleFont::sfListItemTextNormal));
    const QColor from = ToQColor(theme.GetGradientFromColor());
    const QColor to = ToQColor(theme.GetGradientToColor());
    const QColor selectedText = ToQColor(theme.GetGradientTextColor());
    QPalette look = palette();
    look.setColor(QPalette::Base, background);
    look.setColor(QPalette::Text, text);
    look.setColor(QPalette::Highlight, from);
    look.setColor(QPalette::HighlightedText, selectedText);
    setPalette(look);
    // The scroll bars follow the application's sheet; only the items' look is the tree's own.
    setStyleSheet(
        QStringLiteral("TPathProvideTreeView { background: %1; color: %2; border: none; }"
                       "TPathProvideTreeView::item:selected { color: %3; border: 1px solid %4;"
                       " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %5, stop:1 %4); }")
            .arg(background.name(), text.name(), selectedText.name(), to.name(), from.name()));

    // Glyphs are coloured once here and kept as images, so painting a branch needs no recolouring.
    // The hot pair is for the node under the pointer.
    const QColor glyph = ToQColor(StyleServices().GetStyleFontColor(TStyleFont::sfTreeItemTextNormal));
    const QColor hot = ToQColor(StyleServices().GetSystemColor(clHighlight));
    FGlyphClose = LoadTreeGlyph(QStringLiteral("TREE_VIEW_CLOSE"), glyph);
    FGlyphOpen = LoadTreeGlyph(QStringLiteral("TREE_VIEW_OPEN"), glyph);
    FGlyphCloseHot = LoadTreeGlyph(QStringLiteral("TREE_VIEW_CLOSE_HOT"), hot);
    FGlyphOpenHot = LoadTreeGlyph(QStringLiteral("TREE_VIEW_OPEN_HOT"), hot);
    viewport()->update();
}

int TPathProvideTreeView::ListOptions() const {
    return ListingOptions | (FOnlyFileSystem ? PATH_LOAD_ONLY_FILE_SYSTEM : 0);
}

void TPathProvideTreeView::Setup() {
    // Qt's view needs no further set-up: the look is applied at construction and on style changes.
    FSetUp = true;
}

// Takes effect once; later calls return until Reload clears FSetUp. A call with a null window is
// not counted as set up, so a later call with a real one still loads.
void TPathProvideTreeView::LoadHomeDirectory(TThreadForm* ownerForm) {
    if (FSetUp)
        return;
    FOwnerForm = ownerForm;
    if (!ownerForm)
        return;
    Setup();
    const int options = ListOptions();
    // The tree may be destroyed while the task runs. The pointer then turns null, and it is tested
    // inside the synchronised calls, on the thread where the tree lives.
    const QPointer<TPathProvideTreeView> tree(this);
    TThreadTask::CreateForWindow<TGUID>(
        ownerForm,
        [tree, options](TThreadTask& task, TGUID& state) {
            THomeItem home;
            TPathItemCollection list;
            const TLoadListCallBack packet = PacketDelivery(task, [&](TItems& taken) {
                if (tree)
                    tree->AddRootPacket(state, taken);
            });
            if (TPathProvider* provider = home.GetProvider())
                provider->FillChildListRef(&task, &home, list, options, ImageSize, RootPacketSize, packet);
            list.FreeItems();
            // Sent after the last packet, because a waiting selection can find its top-level node
            // only when the root level is complete.
            TThreadTask::ThreadSynchronizeProc(task, [&] {
                if (tree)
                    tree->ApplyPendingSelection(state);
            });
        },
        FStateID);
}

// The new identifier comes first so that packets still under way no longer match. The model is
// emptied before the image store its Tags index, and FSetUp must be false or LoadHomeDirectory
// would return at once.
void TPathProvideTreeView::Reload() {
    FStateID = GetGUID();
    FLoaded = false;
    FSetUp = false;
    FHotIndex = QPersistentModelIndex();
    StopWatches();
    FModel->Clear();
    FRootItems.FreeItems();
    FReplacedItems.clear();
    FImages->Clear();
    LoadHomeDirectory(FOwnerForm);
}

void TPathProvideTreeView::AddRootPacket(const TGUID& state, TItems& packet) {
    if (state != FStateID)
        return; // the caller frees it
    for (auto& item : packet) {
        // The listed item goes to FRootItems and the node gets a copy. The picture is stored for
        // the copy, since the Tag the model draws by is read from the node's item.
        std::unique_ptr<TPathItem> copy = item->Copy();
        StoreImage(*copy);
        FRootItems.Add(std::move(item));
        FModel->AppendChild(FModel->Root(), std::move(copy));
    }
    packet.clear();
}

void TPathProvideTreeView::ApplyPendingSelection(const TGUID& state) {
    // The end of a replaced root listing must not count the new one as loaded.
    if (state != FStateID)
        return;
    // Set before the waiting item is selected; SelectPathItem would otherwise put it back into
    // FPendingItem and return.
    FLoaded = true;
    if (std::unique_ptr<TPathItem> pending = std::move(FPendingItem))
        SelectPathItem(pending.get());
}

void TPathProvideTreeView::StoreImage(TPathItem& item) {
    // The picture moves from the item into the shared store and the item keeps its index there as
    // Tag, which the model's data reads to draw the icon.
    item.SetTag(FImages->AddPathImage(item.ExtractImage()));
}

// Starts one background listing of a node. A first listing shows its packets as they arrive; a
// merging one gathers them and changes the tree at its end. A node that has gone, or a missing
// owner window, starts nothing.
void TPathProvideTreeView::StartChildLoad(quint64 nodeId, bool merging) {
    TPathTreeNode* node = FModel->Find(nodeId);
    if (!node || !node->Item || !FOwnerForm)
        return;
    auto info = std::make_unique<TLoadChildsInfo>();
    info->NodeId = nodeId;
    // The task works on a copy, as the GUI thread may remove or replace the node's own item in the
    // meantime.
    info->Item = node->Item->Copy();
    info->State = FStateID;
    info->Merging = merging;
    node->Merging = merging;
    // This listing begins after any change noted so far, so the old mark is spent; a change from
    // now on sets it again.
    node->MergeAgain = false;
    // ChildrenRequested must be set by now, or UpdateWatch sees no reason to watch the folder.
    if (!merging)
        UpdateWatch(FModel->IndexOf(node));
    // Matched by one ChildLoadDone when the load ends, also for a load whose state is out of date,
    // so the busy cursor goes away with the last load.
    ++FLoadingCount;
    setCursor(Qt::BusyCursor);
    const int options = ListOptions();
    const QPointer<TPathProvideTreeView> tree(this);
    TThreadTask::CreateForWindow<std::unique_ptr<TLoadChildsInfo>>(
        FOwnerForm,
        [tree, options](TThreadTask& task, std::unique_ptr<TLoadChildsInfo>& info) {
            TPathItemCollection list;
            const TLoadListCallBack packet = PacketDelivery(task, [&](TItems& taken) {
                if (!tree)
                    return;
                // Merging needs the complete listing: a node missing from one packet may still
                // come in the next, and removing it early would lose its children and expansion.
                if (info->Merging)
                    std::move(taken.begin(), taken.end(), std::back_inserter(info->Listed));
                else
                    tree->MergeChildPacket(*info, taken);
                taken.clear();
            });
            // A listing that throws is logged and still reaches ChildLoadEnded, which clears the
            // Merging mark and counts the load down.
            try {
                if (TPathProvider* provider = info->Item->GetProvider())
                    provider->FillChildListRef(&task, info->Item.get(), list, options, ImageSize,
                                               ChildPacketSize, packet);
            } catch (const std::exception& e) {
                EventLogException(e);
            }
            list.FreeItems();
            TThreadTask::ThreadSynchronizeProc(task, [&] {
                if (tree)
                    tree->ChildLoadEnded(*info);
            });
            info->Listed.clear();
        },
        std::move(info));
}

// Runs on the GUI thread after the load's last packet. The count is lowered at the end in any
// case, while the tree changes only for a live node of the current state.
void TPathProvideTreeView::ChildLoadEnded(TLoadChildsInfo& info) {
    TPathTreeNode* node = FModel->Find(info.NodeId);
    if (node && info.State == FStateID) {
        if (info.Merging) {
            // Cleared before the tree changes, so that a Resync from here on starts a listing and
            // does not merely leave a mark.
            node->Merging = false;
            MergeListing(info.NodeId, info.Listed);
        } else {
            // From here hasChildren trusts the real children, and UpdateWatch drops the watch of a
            // node that is not expanded.
            node->ChildrenLoaded = true;
            if (IsDiskFolder(node->Item.get()))
                FModel->SortChildrenByName(node);
            // The sort moved the rows under the view: the place shown stays in sight.
            if (SelectionInside(node))
                scrollTo(selectionModel()->selectedIndexes().first());
        }
        // The node is looked up again after the changes above instead of trusting the earlier
        // pointer.
        node = FModel->Find(info.NodeId);
        if (node) {
            UpdateWatch(FModel->IndexOf(node));
            // A change during the load may have come after the folder was read. It goes through
            // the queue, so even a folder that changes constantly waits out the pause.
            if (node->MergeAgain)
                QueueResync(node->Id);
        }
    }
    ChildLoadDone();
}

// Brings a listed level in line with a new listing while keeping the nodes that still exist, with
// their children, selection and expansion. It removes first, then appends, then orders, and at
// last corrects the scroll position.
void TPathProvideTreeView::MergeListing(quint64 nodeId, TItems& listed) {
    TPathTreeNode* node = FModel->Find(nodeId);
    if (!node)
        return;
    // Each listed path with its place in the listing.
    QHash<QString, int> present;
    for (const auto& item : listed)
        present.insert(NormalizedPath(item->GetPath()), int(present.size()));
    // What the user looks at stays where it is: the drop target under the pointer, else the shown
    // place, else the top row.
    QPersistentModelIndex anchor = FDropIndex;
    if (!anchor.isValid() && !selectionModel()->selectedIndexes().isEmpty() &&
        viewport()->rect().intersects(visualRect(selectionModel()->selectedIndexes().first())))
        anchor = selectionModel()->selectedIndexes().first();
    if (!anchor.isValid())
        anchor = indexAt(QPoint(1, 1));
    // The anchor's height in the viewport before any change; the difference afterwards tells how
    // far the rows moved.
    const int anchorTop = anchor.isValid() ? visualRect(anchor).top() : 0;
    setUpdatesEnabled(false);
    // A node the listing no longer names went from the disk; the shown place and the nodes above it
    // stay while their folder is there (a selection may have made them for a folder no listing shows).
    for (size_t row = node->Children.size(); row-- > 0;) {
        TPathTreeNode* child = node->Children[row].get();
        const QString path = child->Item ? NormalizedPath(child->Item->GetPath()) : QString();
        if (present.contains(path))
            continue;
        if (SelectionInside(child) && QFileInfo(path).isDir())
            continue;
        FModel->RemoveNode(child);
    }
    // Built after the removals, so it holds no pointer to a freed node.
    QHash<QString, TPathTreeNode*> kept;
    for (const auto& child : node->Children)
        if (child->Item)
            kept.insert(NormalizedPath(child->Item->GetPath()), child.get());
    bool added = false;
    for (auto& item : listed) {
        if (const auto found = kept.find(NormalizedPath(item->GetPath())); found != kept.end()) {
            // A folder not opened yet offers its children as the disk now has them.
            TPathTreeNode* child = found.value();
            // Just the expand button of an unopened node is corrected; an opened one has its own
            // listing for that. The listed item itself stays in the vector and is freed with it.
            const bool offers = item->GetCanHaveChildren() && item->ChildHint();
            if (!child->ChildrenRequested && child->HasChildren != offers) {
                child->HasChildren = offers;
                FModel->Changed(child);
            }
            continue;
        }
        StoreImage(*item);
        FModel->AppendChild(node, std::move(item));
        added = true;
    }
    listed.clear();
    // Removals leave the order intact, so sorting is needed only when something was appended at
    // the end.
    if (added && IsDiskFolder(node->Item.get())) {
        FModel->SortChildrenByName(node);
    } else if (added) {
        // Other places (groups, persons) keep their provider's order; a node no listing names stays last.
        const auto placeOf = [&present](const TPathTreeNode& child) {
            // With three places listed they get 0, 1 and 2, and a node the listing does not name
            // gets 3. Being stable, the sort keeps several such nodes in their present order.
            return child.Item ? present.value(NormalizedPath(child.Item->GetPath()), int(present.size()))
                              : int(present.size());
        };
        FModel->OrderChildren(node, [&placeOf](const TPathTreeNode& a, const TPathTreeNode& b) {
            return placeOf(a) < placeOf(b);
        });
    }
    node->HasChildren = !node->Children.empty();
    FModel->Changed(node);
    // The persistent index has followed its row through sorting and removal. It is invalid if the
    // row itself went, and then the scroll position is left alone.
    if (anchor.isValid()) {
        const int shift = visualRect(anchor).top() - anchorTop;
        // The scroll bar counts rows in per-item mode and pixels otherwise. Two new rows of 20
        // pixels above the anchor give a shift of 40 and a step of 20, so the bar moves on by 2.
        const int step = verticalScrollMode() == ScrollPerItem ? std::max(1, rowHeight(anchor)) : 1;
        if (shift != 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + shift / step);
    }
    setUpdatesEnabled(true);
}

bool TPathProvideTreeView::SelectionInside(const TPathTreeNode* node) const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty() || !node)
        return false;
    // Climbs from the selected node towards the root, so the answer is true for the selected node
    // itself and for its ancestors.
    for (const TPathTreeNode* at = FModel->NodeOf(selected.first()); at; at = at->Parent)
        if (at == node)
            return true;
    return false;
}

// Asks for a merging listing of the node. While a listing is under way it leaves a mark that
// ChildLoadEnded turns into a queued Resync, so two listings of one node are not merged side by
// side.
void TPathProvideTreeView::Resync(quint64 nodeId) {
    TPathTreeNode* node = FModel->Find(nodeId);
    if (!node)
        return;
    if (!node->ChildrenLoaded || node->Merging) {
        // The listing under way may have read the folder before the change.
        node->MergeAgain = true;
        return;
    }
    StartChildLoad(nodeId, true);
}

// Brings the watch of one disk folder in line with its node. It is called when a listing starts or
// ends and when the node is expanded or collapsed, and does nothing if the state already fits.
void TPathProvideTreeView::UpdateWatch(const QModelIndex& index) {
    TPathTreeNode* node = index.isValid() ? FModel->NodeOf(index) : nullptr;
    if (!node || !IsDiskFolder(node->Item.get()))
        return;
    // Watched from the first listing's start, so nothing made during it is missed.
    const bool wanted = node->ChildrenRequested && (isExpanded(index) || !node->ChildrenLoaded);
    const bool watched = FWatched.count(node->Id) > 0;
    if (!wanted) {
        if (watched)
            Unwatch(node->Id);
        // Without a watch the listed children may fall behind the disk. The mark makes the next
        // expansion compare them again.
        if (node->ChildrenLoaded)
            node->Stale = true;
        return;
    }
    if (watched)
        return;
    // The system's watches are few per user: past the bound, a node follows the disk on F5 only.
    if (FWatched.size() >= MaxWatchedFolders)
        return;
    const QString folder = NormalizedPath(node->Item->GetPath());
    FWatched[node->Id] = folder;
    // Two nodes may show one folder: each has its own entry in FWatched, but the folder is handed
    // to the watcher once.
    if (!FWatcher->directories().contains(folder))
        FWatcher->addPath(folder);
    // What changed while nobody watched comes in now.
    if (node->Stale) {
        node->Stale = false;
        Resync(node->Id);
    }
}

void TPathProvideTreeView::Unwatch(quint64 nodeId) {
    const auto found = FWatched.find(nodeId);
    if (found == FWatched.end())
        return;
    // Copied, because the text belongs to the map entry erased next. The search below must run
    // after the erase, or the node's own entry would keep the watch alive.
    const QString folder = found->second;
    FWatched.erase(found);
    // Another node may show the same folder (the home folder also under its volume).
    if (std::none_of(FWatched.begin(), FWatched.end(),
                     [&](const auto& watch) { return watch.second == folder; }))
        FWatcher->removePath(folder);
}

void TPathProvideTreeView::DropGoneWatches() {
    // The numbers are collected first because Unwatch erases from FWatched, which must not happen
    // inside the loop over it.
    std::vector<quint64> gone;
    for (const auto& [id, folder] : FWatched)
        if (!FModel->Find(id))
            gone.push_back(id);
    for (const quint64 id : gone)
        Unwatch(id);
}

// Also forgets queued listings, so a timer still running finds nothing to do.
void TPathProvideTreeView::StopWatches() {
    FWatched.clear();
    FResyncPending.clear();
    // The watcher is asked for its own list, and an empty one is not passed on because Qt warns
    // about it.
    const QStringList folders = FWatcher->directories();
    if (!folders.isEmpty())
        FWatcher->removePaths(folders);
}

void TPathProvideTreeView::WatchedFolderChanged(const QString& folder) {
    // Several nodes may show the folder, so all their numbers are gathered. Unwatch changes the
    // map and could not be called while walking it.
    std::vector<quint64> nodes;
    for (const auto& [id, watched] : FWatched)
        if (watched == folder)
            nodes.push_back(id);
    // A folder that went is dropped by the watcher itself; its parent's listing removes its node.
    if (!QFileInfo(folder).isDir()) {
        for (const quint64 id : nodes)
            Unwatch(id);
        return;
    }
    for (const quint64 id : nodes)
        QueueResync(id);
}

void TPathProvideTreeView::QueueResync(quint64 nodeId) {
    // A busy folder (/tmp) changes all the time: its nodes list again at most once a pause.
    FResyncPending.insert(nodeId);
    // A running timer is not restarted, or steady changes would put the listing off for ever.
    // Changes at 0, 100 and 250 ms lead to one listing at 300 ms.
    if (!FResyncTimer->isActive())
        FResyncTimer->start();
}

// Adds one packet of a first listing. If a selection already made a child of this level, that
// child is kept and moved into its listed place instead of appearing twice.
void TPathProvideTreeView::MergeChildPacket(const TLoadChildsInfo& info, TItems& packet) {
    TPathTreeNode* node = FModel->Find(info.NodeId);
    if (info.State != FStateID || !node)
        return; // the caller frees it
    // The pre-made child stays first until its item is listed, because others are appended behind
    // it. With c present and a, b, c, d listed, the level grows to c, a, b; then c moves to the
    // end and d follows: a, b, c, d.
    const QString firstChild =
        node->Children.empty() ? QString() : NormalizedPath(node->Children[0]->Item->GetPath());
    TPathTreeNode* firstNode = node->Children.empty() ? nullptr : node->Children[0].get();
    setUpdatesEnabled(false);
    for (auto& item : packet) {
        if (!firstNode || NormalizedPath(item->GetPath()) != firstChild) {
            StoreImage(*item);
            FModel->AppendChild(node, std::move(item));
        } else {
            // A node made by a selection before its level was listed takes its listed item.
            FModel->MoveToEnd(firstNode);
            StoreImage(*item);
            // The old item is kept until Reload and not freed here, as a pointer to it may have
            // gone out with OnSelectPathItem.
            FReplacedItems.push_back(FModel->ReplaceItem(firstNode, std::move(item)));
            const QModelIndexList selected = selectionModel()->selectedIndexes();
            if (!selected.isEmpty())
                scrollTo(selected.first());
        }
    }
    setUpdatesEnabled(true);
    // The vector still has its length although the items were moved out, so this asks whether the
    // packet brought something. An empty listing does not expand the node.
    if (!packet.empty())
        expand(FModel->IndexOf(node));
    packet.clear();
}

void TPathProvideTreeView::ChildLoadDone() {
    if (FLoadingCount > 0 && --FLoadingCount == 0)
        unsetCursor();
}

void TPathProvideTreeView::SelectPath(const QString& path) {
    if (std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(path))
        SelectPathItem(item.get());
}

// Selects a place and makes the missing nodes on the way to it without waiting for their listings.
// No OnSelectPathItem is sent, since the caller already knows the place.
void TPathProvideTreeView::SelectPathItem(const TPathItem* item) {
    if (!item)
        return;
    if (!FLoaded) {
        // A copy is kept because the caller's item may be gone when the root listing ends. A later
        // request replaces an earlier one.
        FPendingItem = item->Copy();
        return;
    }
    const QString wanted = NormalizedPath(item->GetPath());
    if (SamePath(SelectedItem(), wanted))
        return;
    if (dynamic_cast<const THomeItem*>(item)) {
        clearSelection();
        return;
    }

    // Collected from the item upwards and then reversed. For c inside b inside a under the home
    // item this gives home, a, b, c, and the walk starts at index 1.
    TItems chain;
    chain.push_back(item->Copy());
    for (TPathItem* parent = chain.front()->GetParent(); parent; parent = parent->GetParent())
        chain.push_back(parent->Copy());
    std::reverse(chain.begin(), chain.end());
    // The home item is the root of the tree, not a node.
    const size_t first = dynamic_cast<THomeItem*>(chain.front().get()) ? 1 : 0;

    setUpdatesEnabled(false);
    TPathTreeNode* current = FModel->Root();
    for (size_t i = first; i < chain.size(); ++i) {
        const bool last = i + 1 == chain.size();
        const QString path = NormalizedPath(chain[i]->GetPath());
        TPathTreeNode* found = FindChild(current, path);
        if (found) {
            const QModelIndex index = FModel->IndexOf(found);
            // Expanding an unlisted level starts its listing, whose packets arrive later. The rest
            // of the chain is built here at once, and MergeChildPacket joins the two.
            expand(index);
            if (last) {
                SelectProgrammatically(index);
                // One pixel is taken off each side, so a row cut by a single pixel at the edge
                // counts as visible and causes no scrolling.
                const QRect shown = visualRect(index).adjusted(1, 1, -1, -1);
                if (!viewport()->rect().contains(shown))
                    scrollTo(index);
            }
        } else {
            std::unique_ptr<TPathItem> copy = chain[i]->Copy();
            // The node shows what a listing would, whatever picture the item came with.
            copy->LoadImage(ListOptions(), ImageSize);
            StoreImage(*copy);
            found = FModel->AppendChild(current, std::move(copy));
            // A level already listed keeps its name order (a folder the disk gained meanwhile).
            if (current->ChildrenLoaded && IsDiskFolder(current->Item.get())) {
                FModel->SortChildrenByName(current);
                // The level was missing a place, so its listing is out of date and other changes
                // may have been missed as well.
                Resync(current->Id);
            }
            // Once a level is missing, the ones below it are new too, so the selection moves down
            // step by step and ends on the wanted node.
            SelectProgrammatically(FModel->IndexOf(found));
        }
        current = found;
    }
    setUpdatesEnabled(true);
}

void TPathProvideTreeView::SelectProgrammatically(const QModelIndex& index) {
    // The selection signal runs inside the next call, so the flag covers exactly that change and
    // SelectedChanged stays silent towards the window.
    FProgrammaticSelection = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    FProgrammaticSelection = false;
}

// Selecting a place also opens it, whoever selected it; the signal goes out for the user's
// selections alone. The item passed still belongs to the node.
void TPathProvideTreeView::SelectedChanged(const QModelIndex& index) {
    expand(index);
    viewport()->update();
    if (!FProgrammaticSelection)
        if (TPathItem* item = ItemOf(index))
            emit OnSelectPathItem(this, item);
}

TPathItem* TPathProvideTreeView::ItemOf(const QModelIndex& index) const {
    return index.isValid() ? FModel->NodeOf(index)->Item.get() : nullptr;
}

// Null when nothing is selected, which stands for the home item.
TPathItem* TPathProvideTreeView::SelectedItem() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : ItemOf(selected.first());
}

void TPathProvideTreeView::SetFilter(const QString& mask, bool matchCase) {
    const QString wanted = matchCase ? mask : mask.toLower();
    // Whether any node of the level stays visible.
    std::function<bool(TPathTreeNode*)> filterLevel = [&](TPathTreeNode* parent) {
        const QModelIndex parentIndex = FModel->IndexOf(parent);
        bool anyVisible = false;
        for (size_t row = 0; row < parent->Children.size(); ++row) {
            TPathTreeNode* node = parent->Children[row].get();
            // Called before the name is tested, not inside the condition, so the levels below are
            // updated even when this node matches by itself.
            const bool descendantVisible = filterLevel(node);
            QString name = node->Item ? node->Item->GetDisplayName() : QString();
            if (!matchCase)
                name = name.toLower();
            const bool visible = wanted.isEmpty() || MatchMask(name, wanted, false) || descendantVisible;
            setRowHidden(static_cast<int>(row), parentIndex, !visible);
            anyVisible = anyVisible || visible;
        }
        return anyVisible;
    };
    setUpdatesEnabled(false);
    filterLevel(FModel->Root());
    setUpdatesEnabled(true);
}

// Looks through the whole tree as far as it is listed and returns an invalid index when nothing
// matches. Children are tested before their parent, so of two nodes with one path the first met in
// that order is returned.
QModelIndex TPathProvideTreeView::FindNodeByPath(const QString& path) const {
    const QString wanted = NormalizedPath(path);
    std::function<TPathTreeNode*(TPathTreeNode*)> search = [&](TPathTreeNode* parent) -> TPathTreeNode* {
        for (const auto& child : parent->Children) {
            if (TPathTreeNode* below = search(child.get()))
                return below;
            if (SamePath(child->Item.get(), wanted))
                return child.get();
        }
        return nullptr;
    };
    return FModel->IndexOf(search(FModel->Root()));
}

// Throws the node's children away and lists them from scratch, unlike Resync, which keeps them.
// Expansion and selection below the node are lost with them.
void TPathProvideTreeView::RefreshPathItem(const TPathItem* item) {
    if (!item)
        return;
    const QModelIndex index = FindNodeByPath(item->GetPath());
    if (!index.isValid())
        return;
    TPathTreeNode* node = FModel->NodeOf(index);
    FModel->RemoveChildren(node);
    node->ChildrenLoaded = false;
    // The hint is left out here, because it dates from an earlier listing and the folder may have
    // gained children since.
    node->HasChildren = node->Item->GetCanHaveChildren();
    // Set by hand since fetchMore is bypassed. Otherwise the expand below would ask for a second
    // load of the same node.
    node->ChildrenRequested = true;
    StartChildLoad(node->Id);
    expand(index);
}

void TPathProvideTreeView::FolderChildrenChanged(const QString& folder) {
    const QModelIndex index = FindNodeByPath(folder);
    if (!index.isValid())
        return;
    TPathTreeNode* node = FModel->NodeOf(index);
    // A level not opened yet needs no listing now; it shows its button and is read from disk when
    // the user opens it.
    if (!node->ChildrenRequested) {
        node->HasChildren = true;
        FModel->Changed(node);
        return;
    }
    Resync(node->Id);
}

// Takes the node and its subtree out of the tree; the disk is not touched. An unknown path does
// nothing.
void TPathProvideTreeView::DeletePath(const QString& path) {
    const QModelIndex index = FindNodeByPath(path);
    if (index.isValid())
        FModel->RemoveNode(FModel->NodeOf(index));
}

QStringList TPathProvideTreeView::ListedPaths(const std::function<bool(const TPathItem&)>& wanted) const {
    QStringList paths;
    const std::function<void(const TPathTreeNode*)> walk = [&](const TPathTreeNode* parent) {
        for (const auto& child : parent->Children) {
            // Counts nodes whose own listing has ended. The walk still goes below the others, as a
            // selection can have made children there.
            if (child->Item && child->ChildrenLoaded && wanted(*child->Item))
                paths << child->Item->GetPath();
            walk(child.get());
        }
    };
    walk(FModel->Root());
    return paths;
}

// The children the tree has at the moment, with nothing fetched. An unknown path and a place
// without nodes both give an empty list.
QStringList TPathProvideTreeView::ChildPaths(const QString& path) const {
    const QModelIndex index = FindNodeByPath(path);
    QStringList paths;
    if (!index.isValid())
        return paths;
    for (const auto& child : FModel->NodeOf(index)->Children)
        if (child->Item)
            paths << child->Item->GetPath();
    return paths;
}

void TPathProvideTreeView::UpdateChildren(const QString& path,
                                          const std::function<bool(TPathItem&)>& update) {
    const QModelIndex index = FindNodeByPath(path);
    if (!index.isValid())
        return;
    bool changed = false;
    // The function given changes the item in place and returns whether its row must be repainted.
    // It must not add or remove nodes, as the loop is walking the child list.
    for (const auto& child : FModel->NodeOf(index)->Children)
        if (child->Item && update(*child->Item)) {
            FModel->Changed(child.get());
            changed = true;
        }
    if (changed)
        viewport()->update();
}

// Counts one more item under its year, month and day without listing the calendar again. It goes
// down while the levels are known, and adds at most one node.
void TPathProvideTreeView::AddCalendarDate(TDateTime date) {
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(date);
    const QModelIndex dateIndex = FindNodeByPath(DateStackPlace);
    if (!parts || !dateIndex.isValid())
        return;
    TPathTreeNode* parent = FModel->NodeOf(dateIndex);
    // A calendar not listed yet will read the new date itself when it is opened.
    if (parent->HasChildren && !parent->ChildrenLoaded)
        return;
    const QDate day = parts->Date;
    QString path = DateStackPlace;
    bool changed = false;
    for (const int number : {day.year(), day.month(), day.day()}) {
        // The numbers carry no leading zeros: 5 March 2024 gives the place followed by \2024, then
        // \2024\3, then \2024\3\5.
        path += QLatin1Char('\\') + QString::number(number);
        TPathTreeNode* existing = FindChild(parent, path);
        if (existing) {
            if (auto* calendar = dynamic_cast<TCalendarItem*>(existing->Item.get())) {
                calendar->IncItemCount();
                FModel->Changed(existing);
                changed = true;
            }
            // The count at this level is right now, and the levels below will be read when the
            // node is opened.
            if (existing->HasChildren && !existing->ChildrenLoaded)
                break;
            parent = existing;
            continue;
        }
        std::unique_ptr<TPathItem> item = PathProviderManager().CreatePathItem(path);
        if (!item)
            break;
        auto* calendar = dynamic_cast<TCalendarItem*>(item.get());
        if (calendar)
            calendar->SetItemCount(1);
        item->LoadImage(PATH_LOAD_FOR_IMAGE_LIST, ImageSize);
        StoreImage(*item);
        // Newest first: before the first sibling that is older.
        int row = static_cast<int>(parent->Children.size());
        // With 2025 and 2023 present, 2024 stops at 2023 and goes in at row 1. If no sibling is
        // older, the row stays at the end.
        for (size_t i = 0; i < parent->Children.size(); ++i) {
            auto* sibling = dynamic_cast<TCalendarItem*>(parent->Children[i]->Item.get());
            if (sibling && calendar && sibling->GetDateKey() < calendar->GetDateKey()) {
                row = static_cast<int>(i);
                break;
            }
        }
        FModel->InsertChild(parent, row, std::move(item));
        changed = true;
        // Nothing below a new node is made here; its own listing brings those levels when it
        // opens.
        break;
    }
    if (changed)
        viewport()->update();
}

void TPathProvideTreeView::drawBranches(QPainter* painter, const QRect& rect,
                                        const QModelIndex& index) const {
    // The indent is painted apart from the items, so the selection's gradient is repeated here to
    // make the bar run over the full row.
    if (selectionModel()->isSelected(index)) {
        QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
        fill.setColorAt(0, ToQColor(Theme().GetGradientFromColor()));
        fill.setColorAt(1, ToQColor(Theme().GetGradientToColor()));
        painter->fillRect(rect, fill);
    }
    if (!model()->hasChildren(index))
        return;
    const bool open = isExpanded(index);
    const bool hot = FHotIndex.isValid() && FHotIndex == index;
    const QImage& glyph = open ? (hot ? FGlyphOpenHot : FGlyphOpen) : (hot ? FGlyphCloseHot : FGlyphClose);
    if (glyph.isNull())
        return;
    // The innermost indent strip, next to the item. For a branch area ending at pixel 59 with an
    // indent of 20 it starts at 59 - 20 + 1 = 40.
    const QRect cell(rect.right() - indentation() + 1, rect.top(), indentation(), rect.height());
    painter->drawImage(cell.center() - QPoint(glyph.width() / 2 - 1, glyph.height() / 2 - 1), glyph);
}

void TPathProvideTreeView::mousePressEvent(QMouseEvent* event) {
    // A right press neither selects nor focuses: the context menu acts on PopupItem. So the tree
    // takes no focus by click (Qt would give it before any handler runs) and focuses itself here.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    QTreeView::mousePressEvent(event);
}

void TPathProvideTreeView::mouseReleaseEvent(QMouseEvent* event) {
    // Belongs to the right press held back above; Qt's view would otherwise get a release with no
    // press before it.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TPathProvideTreeView::mouseMoveEvent(QMouseEvent* event) {
    // Persistent, because rows can be sorted or removed under a resting pointer. A removed row
    // makes it invalid, and drawBranches then shows no hot glyph.
    const QPersistentModelIndex hot(indexAt(event->position().toPoint()));
    if (hot != FHotIndex) {
        FHotIndex = hot;
        viewport()->update();
    }
    QTreeView::mouseMoveEvent(event);
}

void TPathProvideTreeView::leaveEvent(QEvent* event) {
    FHotIndex = QPersistentModelIndex();
    viewport()->update();
    QTreeView::leaveEvent(event);
}

void TPathProvideTreeView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    TPathItem* item = ItemOf(index);
    if (!item) {
        event->ignore();
        return;
    }
    // A copy, since a listing may remove or replace the node while the menu is open. It is set
    // even when there is no menu to show.
    FPopupItem = item->Copy();
    event->accept();
    if (!FPopupMenu)
        return;
    // The menu runs its own event loop inside exec, so the tree goes on receiving events. The flag
    // marks that time for IsSwallowedWhileMenuOpen.
    FContextMenuUnderWay = true;
    FPopupMenu->exec(event->globalPos());
    FContextMenuUnderWay = false;
}

bool TPathProvideTreeView::IsSwallowedWhileMenuOpen(const QEvent* event) const {
    if (!FContextMenuUnderWay)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::EnabledChange:
    case QEvent::MouseMove:
    case QEvent::Leave:
        return true;
    // A left click still gets through; the right button is held back while the menu is open.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
    default:
        return false;
    }
}

bool TPathProvideTreeView::viewportEvent(QEvent* event) {
    // Mouse events reach the view through its viewport and focus events through the widget itself,
    // so the test stands in both handlers. Returning true ends the handling there.
    if (IsSwallowedWhileMenuOpen(event))
        return true;
    return QTreeView::viewportEvent(event);
}

bool TPathProvideTreeView::event(QEvent* event) {
    if (IsSwallowedWhileMenuOpen(event))
        return true;
    return QTreeView::event(event);
}

QItemSelectionModel::SelectionFlags TPathProvideTreeView::selectionCommand(const QModelIndex& index,
                                                                           const QEvent* event) const {
    // Qt passes a null event for selections made by code, and those keep the normal behaviour.
    if (event && event->type() == QEvent::KeyPress) {
        switch (static_cast<const QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Opening a place may take long (a whole calendar, every person): only Enter does it.
            return QItemSelectionModel::NoUpdate;
        default:
            break;
        }
    }
    return QTreeView::selectionCommand(index, event);
}

void TPathProvideTreeView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        // The selection made here goes through SelectedChanged, so the node opens and the window
        // is told as it would be for a click.
        if (current.isValid() && !selectionModel()->isSelected(current)) {
            selectionModel()->select(current,
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            event->accept();
            return;
        }
        // On the open node, Enter is the window's (a dialog takes the place).
    }
    QTreeView::keyPressEvent(event);
}

void TPathProvideTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    // The drop target, and the node the keys moved to before Enter opens it.
    const bool dropTarget = FDropIndex.isValid() && FDropIndex == index;
    const bool keyed = hasFocus() && index == currentIndex() && !selectionModel()->isSelected(index);
    if (!dropTarget && !keyed)
        return;
    painter->save();
    painter->setPen(ToQColor(StyleServices().GetSystemColor(clHighlight)));
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle; without the -1
    // the right and bottom lines would fall outside the row.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

// An empty string means that nothing can be dropped here, whether the point hits no row or a place
// that is no disk folder.
QString TPathProvideTreeView::DropFolderAt(const QPoint& point) const {
    const TPathItem* item = ItemOf(indexAt(point));
    return item && IsDiskFolder(item) ? NormalizedPath(item->GetPath()) : QString();
}

void TPathProvideTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Qt's own handler is not called, so the view's dragging state is set here; dropEvent sets it
    // back.
    setState(DraggingState);
    event->acceptProposedAction();
}

void TPathProvideTreeView::dragMoveEvent(QDragMoveEvent* event) {
    // Qt's view scrolls while the pointer is near an edge; whether the drop is taken is ours.
    QTreeView::dragMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const QPersistentModelIndex under(indexAt(point));
    // Decided after the base call above, which may itself accept or ignore the event; the verdict
    // set at the end of this method is the one that counts.
    const bool takes = event->mimeData()->hasUrls() && !DropFolderAt(point).isEmpty();
    const QPersistentModelIndex target = takes ? under : QPersistentModelIndex();
    // A repaint is asked for when the target changes, not at each move.
    if (target != FDropIndex) {
        FDropIndex = target;
        viewport()->update();
    }
    if (takes)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPathProvideTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    FDropIndex = QPersistentModelIndex();
    QTreeView::dragLeaveEvent(event);
}

void TPathProvideTreeView::dropEvent(QDropEvent* event) {
    // The clean-up comes before the tests, so the frame, the scrolling and the dragging state end
    // for a refused drop too. Qt's own dropEvent is not called and does none of this here.
    FDropIndex = QPersistentModelIndex();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    // Worked out again from the drop point, as FDropIndex has just been cleared.
    const QString folder = DropFolderAt(event->position().toPoint());
    const QStringList files = DroppedFiles(*event->mimeData());
    if (folder.isEmpty() || files.isEmpty()) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = event->proposedAction();
    event->acceptProposedAction();
    // The tree moves no files itself; the receiver gets the list, the proposed action and the
    // target folder. The last value tells whether the right button was used for the drag.
    emit FilesDropped(files, action, folder, event->buttons().testFlag(Qt::RightButton));
}
