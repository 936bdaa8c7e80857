#pragma once
// The folder tree of the explorer and of the location picker: the home item's children at the root,
// each node's children listed by its provider on a worker when the node is first expanded, packet by
// packet. Selecting a node tells the owner (OnSelectPathItem); the owner asks the tree to select the
// place it shows, and the tree expands down to it, making nodes for levels not listed yet, which the
// later listings merge into. Each expanded disk folder whose children are listed is watched, and its
// children follow the disk. GUI thread only; the workers touch only their own item copies.

#include "Zarvik.PathProviders.h"
#include "uDateTime.h"
#include "uGUIDUtils.h"

#include <QImage>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "uThreadForm.h"
#include <QMenu>
class QFileSystemWatcher;
class QTimer;
class TPathTreeModel;
struct TPathTreeNode;
class TBitmapImageList;

// The expand glyphs ("TREE_VIEW_CLOSE", "TREE_VIEW_OPEN" and their "_HOT" pair): the resource's alpha
// with every pixel in `color`.
QImage LoadTreeGlyph(const QString& name, const QColor& color);

class TPathProvideTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TPathProvideTreeView(QWidget* parent = nullptr);
    ~TPathProvideTreeView() override;

    // Sets the tree up and starts the root listing for the owner, once per construction or Reload.
    void LoadHomeDirectory(TThreadForm* ownerForm);
    // A new state (every load still running delivers nothing more), all nodes gone, then the root
    // listing again for the remembered owner.
    void Reload();
    // Expands down to the item's place and selects it without telling the owner. Until the root
    // listing has ended, only remembers it and applies it then.
    void SelectPathItem(const Zarvik::TPathItem* item);
    // The place a provider makes of the path; nothing when none does.
    void SelectPath(const QString& path);
    // Hides nodes whose name does not match the wildcard mask (lower-cased unless matchCase) and that
    // have no matching descendant among the listed ones; an empty mask shows every node.
    void SetFilter(const QString& mask, bool matchCase);
    // Lists the children of the item's node again.
    void RefreshPathItem(const Zarvik::TPathItem* item);
    // Folders appeared in, went from or were renamed inside the folder: a listed node lists its
    // children again and merges the listing, keeping the nodes still there as they were; one not
    // listed yet only offers them.
    void FolderChildrenChanged(const QString& folder);
    // Removes the node of the path with its subtree.
    void DeletePath(const QString& path);
    // The paths of the nodes whose item passes `wanted` and whose child listing has ended.
    QStringList ListedPaths(const std::function<bool(const Zarvik::TPathItem&)>& wanted) const;
    // The paths of the children of the node of the path; none when there is no such node.
    QStringList ChildPaths(const QString& path) const;
    // Each child item of the node of the path goes through `update`; those it changed are shown again.
    void UpdateChildren(const QString& path, const std::function<bool(Zarvik::TPathItem&)>& update);
    // A photo of the date joined the collection: raises the counts of its year, month and day nodes
    // on "Date", adding the first missing one in calendar order (newest first).
    void AddCalendarDate(TDateTime date);
    // The first node (depth first, children before their node) whose path equals `path`, both without
    // one trailing separator; invalid when none.
    QModelIndex FindNodeByPath(const QString& path) const;

    // The item of the node whose context menu opened last (the owner's tree commands act on it).
    Zarvik::TPathItem* PopupItem() const { return FPopupItem.get(); }
    // The owner's menu for a node, shown at a right-click; selection and focus stay as they are.
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    // Whether files dragged over disk folder nodes may be dropped there (FilesDropped); off at first.
    void SetAcceptsFileDrops(bool value) {
        setAcceptDrops(value);
        viewport()->setAcceptDrops(value);
    }
    bool OnlyFileSystem() const { return FOnlyFileSystem; }
    void SetOnlyFileSystem(bool value) { FOnlyFileSystem = value; }

    // The node's item (null for an invalid index); the node owns it.
    Zarvik::TPathItem* ItemOf(const QModelIndex& index) const;
    // The item of the first selected node; null when none is selected.
    Zarvik::TPathItem* SelectedItem() const;
    // The root listing has ended (with any pending selection applied).
    bool IsLoaded() const { return FLoaded; }
    // Child listings under way.
    int LoadingCount() const { return FLoadingCount; }
    const TGUID& StateID() const { return FStateID; }

signals:
    // The user selected a node; the item stays the tree's.
    void OnSelectPathItem(QObject* sender, Zarvik::TPathItem* item);
    // Files were dropped onto the node of a disk folder; `rightButton` tells a right-button drag.
    void FilesDropped(const QStringList& files, Qt::DropAction action, const QString& folder,
                      bool rightButton);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // The cursor keys move the current node only; Enter opens it.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TLoadChildsInfo;
    struct TPacket;

    void Setup();
    // 74, or 106 with OnlyFileSystem.
    int ListOptions() const;
    void ApplyLook();
    // A merging load keeps the listed children and adds and removes only what changed.
    void StartChildLoad(quint64 nodeId, bool merging = false);
    void ChildLoadEnded(TLoadChildsInfo& info);
    void MergeListing(quint64 nodeId, std::vector<std::unique_ptr<Zarvik::TPathItem>>& listed);
    // The node lists again, merging, or once its load under way has ended.
    void Resync(quint64 nodeId);
    // A disk folder's node is watched while it is expanded (and from its first listing's start); the
    // watch stops when it collapses or goes.
    void UpdateWatch(const QModelIndex& index);
    void Unwatch(quint64 nodeId);
    void DropGoneWatches();
    void StopWatches();
    // The disk changed in a watched folder: each of its nodes lists again.
    void WatchedFolderChanged(const QString& folder);
    // The node lists again once the resync pause has passed.
    void QueueResync(quint64 nodeId);
    // The disk folder of the node under the point that takes a drop; empty when none.
    QString DropFolderAt(const QPoint& point) const;
    // The selected node lies in the node's subtree.
    bool SelectionInside(const TPathTreeNode* node) const;
    void AddRootPacket(const TGUID& state, std::vector<std::unique_ptr<Zarvik::TPathItem>>& packet);
    void MergeChildPacket(const TLoadChildsInfo& info,
                          std::vector<std::unique_ptr<Zarvik::TPathItem>>& packet);
    void ChildLoadDone();
    void ApplyPendingSelection(const TGUID& state);
    void SelectedChanged(const QModelIndex& index);
    void SelectProgrammatically(const QModelIndex& index);
    // The item's image goes into the image store; its Tag becomes the index (-1: none).
    void StoreImage(Zarvik::TPathItem& item);
    bool IsSwallowedWhileMenuOpen(const QEvent* event) const;

    TPathTreeModel* FModel;
    std::unique_ptr<TBitmapImageList> FImages;
    Zarvik::TPathItemCollection FRootItems;
    std::vector<std::unique_ptr<Zarvik::TPathItem>> FReplacedItems;
    std::unique_ptr<Zarvik::TPathItem> FPendingItem;
    std::unique_ptr<Zarvik::TPathItem> FPopupItem;
    QPointer<TThreadForm> FOwnerForm;
    QPointer<QMenu> FPopupMenu;
    QPersistentModelIndex FHotIndex;
    QPersistentModelIndex FDropIndex;
    QFileSystemWatcher* FWatcher = nullptr;
    QTimer* FResyncTimer = nullptr;
    std::set<quint64> FResyncPending; // nodes whose folder changed, listed again when the timer ends
    std::unordered_map<quint64, QString> FWatched; // node id -> its folder, as watched
    QImage FGlyphClose, FGlyphOpen, FGlyphCloseHot, FGlyphOpenHot;
    TGUID FStateID;
    int FLoadingCount = 0;
    bool FLoaded = false;
    bool FSetUp = false;
    bool FProgrammaticSelection = false;
    bool FContextMenuUnderWay = false;
    bool FOnlyFileSystem = false;
};
