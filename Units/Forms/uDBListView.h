#pragma once
// The program's thumbnail list: a QListView in icon mode with uniform cells that keeps what the list
// helpers set on it (its colours, its selection options, the item under the mouse) and lets its owner
// paint each item through a callback. It owns no model. GUI thread only.

#include "uColor.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QHeaderView;

// The model role giving an item's picture index in the list's image list (an int; -1 none).
constexpr int LVImageIndexRole = Qt::UserRole + 64;

// The colours a thumbnail list paints with.
struct TListViewPaintInfo {
    TColor Color = clWindow;                              // the list's background
    TColor GradientColorTop = clGradientInactiveCaption;  // selection gradient, top row
    TColor GradientColorBottom = clGradientActiveCaption; // selection gradient, bottom row
    TColor SelectedTextColor = clHighlightText;
    TColor InactiveSelectedTextColor = clHighlightText;
    TColor SelectionColor = clHighlight; // the selection's outline
    TColor BorderColor = clHighlight;
    TColor InactiveBorderColor = clHighlight;
    TColor InactiveSelectionColor = clHighlight;
    TColor BlendColorSelRect = clHighlight; // the rubber band's fill and outline
    TColor BorderColorSelRect = clHighlight;
    TColor FontColor = clWindowText;
    TColor HotTrackColor = clWindowText;
    TColor GroupFontColor = clWindowText;
};

// The selection behaviour of a thumbnail list.
struct TListViewSelectionOptions {
    Qt::MouseButton MouseButton = Qt::LeftButton;
    bool AlphaBlend = false;
    bool AlphaBlendSelRect = false;
    bool MultiSelect = false;
    bool RectSelect = false;
    bool DragSelect = false;
    bool FullItemPaint = false;
    bool Gradient = false;
    bool RoundRect = false;
    int RoundRectRadius = 0;
    bool FocusRect = true;
    bool ItemBorders = true;
    bool HotTrack = false;
    Qt::CursorShape HotTrackCursor = Qt::ArrowCursor;
    bool CtrlToggle = false; // Ctrl-clicks toggle items on their own
};

// What the item drawing keeps from item to item while a list paints: a picture for caption masks with
// a painter kept open on it, as beginning a painter per item costs more than the mask it paints.
struct TListPaintScratch {
    QImage Mask;
    QPainter Painter; // after Mask: it ends before the picture goes
    QFont Font;
};

class TDBListView : public QListView {
    Q_OBJECT
public:
    // Paints one item into option.rect; runs instead of the default painting.
    using TItemPaint =
        std::function<void(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index)>;

    explicit TDBListView(QWidget* parent = nullptr);

    TListViewPaintInfo PaintInfo;
    TListViewSelectionOptions Selection;
    QFont ListFont;
    int ItemBorder = 4; // the inset of an item's picture and texts inside its cell
    bool ThumbnailViewStyle = true;
    std::unique_ptr<TListPaintScratch> PaintScratch; // dropped when a paint of the list ends

    // Whether the row's item matches the text typed so far (type-ahead); unset: the caption's start.
    using TIncrementalSearch = std::function<bool(int row, const QString& typed)>;

    void SetItemPaint(TItemPaint paint) { FItemPaint = std::move(paint); }
    void SetIncrementalSearch(TIncrementalSearch search) { FIncrementalSearch = std::move(search); }
    const TItemPaint& ItemPaint() const { return FItemPaint; }
    // The cell every item takes.
    void SetCellSize(const QSize& size);
    QSize CellSize() const { return gridSize(); }
    // The item under the mouse (hot tracking), invalid when none or hot tracking is off.
    QModelIndex HotItem() const { return FHotItem; }
    void SetHotItem(const QModelIndex& index);
    // The display rectangle of the item in contents coordinates (scroll offset not applied).
    QRect ItemContentsRect(const QModelIndex& index) const;
    QPoint ScrollOffset() const { return {horizontalOffset(), verticalOffset()}; }
    // The rows whose cells touch the viewport.
    QModelIndexList VisibleItems() const;
    // Brings font, colours and the selection options to the widget.
    void ApplyOptions();
    // Type-ahead: the text typed within the keyboard interval finds the next visible matching row
    // from the current one on, wrapping round.
    void keyboardSearch(const QString& search) override;
    void setModel(QAbstractItemModel* model) override;

    // The scroll bar across the flow is shown from the row count and the cell, not from the rows laid
    // out so far: a batched layout that hid it on its first batch and showed it on a later one would
    // change the viewport and start itself over, without end. Called on its own for rows, cells and
    // sizes; owners call it after changing the flow or the wrapping.
    void UpdateScrollBarPolicy();
    // Only lists that are laid out in batches (the explorer's) take their bars from the row count;
    // the others keep Qt's bars as needed.
    void SetScrollBarsFromRowCount(bool on);

    // A header over the cells for lists that show columns; null until asked for, hidden when made.
    QHeaderView* ColumnHeader() const { return FHeader; }
    QHeaderView* MakeColumnHeader(const QStringList& captions);
    void SetColumnHeaderVisible(bool visible);

protected:
    // A layout in batches still under way knows only the rows laid out so far: End and Page Down would
    // stop at the last of those, out of sight. The layout is finished first.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TItemPaint FItemPaint;
    TIncrementalSearch FIncrementalSearch;
    QString FTyped;
    QElapsedTimer FTypedTimer;
    QPersistentModelIndex FHotItem;
    QHeaderView* FHeader = nullptr;
    QList<QMetaObject::Connection> FModelLinks;
    bool FBarsFromRowCount = false;
};

// Runs the list's paint callback, or a plain picture-and-text cell without one.
class TDBListViewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDBListViewDelegate(TDBListView* listView);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A thumbnail's rename box takes the caption band below its picture, not the picture.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    TDBListView* FListView;
};
