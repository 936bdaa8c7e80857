#include "uDBListView.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uListViewDrawing.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

using Zarvik::ToQColor;

TDBListView::TDBListView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setWrapping(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TDBListViewDelegate(this));
    SetCellSize(QSize(120, 140));
}

void TDBListView::SetCellSize(const QSize& size) {
    setGridSize(size);
    setIconSize(size);
}

void TDBListView::SetHotItem(const QModelIndex& index) {
    if (FHotItem == index)
        return;
    const QModelIndex old = FHotItem;
    FHotItem = index;
    if (old.isValid())
        viewport()->update(visualRect(old));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

QRect TDBListView::ItemContentsRect(const QModelIndex& index) const {
    return visualRect(index).translated(horizontalOffset(), verticalOffset());
}

QModelIndexList TDBListView::VisibleItems() const {
    QModelIndexList items;
    if (!model())
        return items;
    const QRect view = viewport()->rect();
    const int rows = model()->rowCount(rootIndex());
    const QSize cell = gridSize();
    const int columns = cell.width() > 0 ? qMax(1, view.width() / cell.width()) : 1;
    // Uniform cells: only the rows of cells that meet the viewport are asked for their rectangle.
    const int firstRow = cell.height() > 0 ? qMax(0, verticalOffset() / cell.height() - 1) : 0;
    const int lastRow = cell.height() > 0 ? (verticalOffset() + view.height()) / cell.height() + 1 : rows;
    for (int row = firstRow * columns; row < rows && row < (lastRow + 1) * columns; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        if (visualRect(index).intersects(view))
            items.append(index);
    }
    return items;
}

void TDBListView::ApplyOptions() {
    setFont(ListFont);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(PaintInfo.Color));
    colours.setColor(QPalette::Text, ToQColor(PaintInfo.FontColor));
    setPalette(colours);
    setSelectionMode(!Selection.MultiSelect ? QAbstractItemView::SingleSelection
                                            : QAbstractItemView::ExtendedSelection);
    if (!Selection.HotTrack)
        SetHotItem(QModelIndex());
    viewport()->setCursor(Selection.HotTrackCursor);
    viewport()->update();
}

void TDBListView::keyboardSearch(const QString& search) {
    if (!FIncrementalSearch) {
        QListView::keyboardSearch(search);
        return;
    }
    QAbstractItemModel* items = model();
    if (search.isEmpty() || !items || items->rowCount(rootIndex()) == 0)
        return;
    if (!FTypedTimer.isValid() || FTypedTimer.elapsed() > QApplication::keyboardInputInterval())
        FTyped.clear();
    FTypedTimer.start();
    // A new text moves on from the current row; a growing one may stay on it.
    const bool moveOn = FTyped.isEmpty();
    FTyped += search;
    const int count = items->rowCount(rootIndex());
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int start = current < 0 ? 0 : (moveOn ? current + 1 : current);
    for (int step = 0; step < count; ++step) {
        const int row = (start + step) % count;
        if (isRowHidden(row) || !FIncrementalSearch(row, FTyped))
            continue;
        const QModelIndex index = items->index(row, modelColumn(), rootIndex());
        if (selectionModel())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
        return;
    }
}

void TDBListView::paintEvent(QPaintEvent* event) {
    struct TDrop {
        TDBListView& List;
        ~TDrop() { List.PaintScratch.reset(); }
    } drop{*this};
    QListView::paintEvent(event);
}

void TDBListView::mouseMoveEvent(QMouseEvent* event) {
    if (Selection.HotTrack)
        SetHotItem(indexAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void TDBListView::leaveEvent(QEvent* event) {
    SetHotItem(QModelIndex());
    QListView::leaveEvent(event);
}

TDBListViewDelegate::TDBListViewDelegate(TDBListView* listView)
    : QStyledItemDelegate(listView), FListView(listView) {}

void TDBListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (FListView->ItemPaint()) {
        painter->save();
        FListView->ItemPaint()(*painter, option, index);
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize TDBListViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize cell = FListView->gridSize();
    return cell.isValid() ? cell : QStyledItemDelegate::sizeHint(option, index);
}

void TDBListViewDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
    if (FListView->viewMode() != QListView::IconMode || !FListView->ItemPaint()) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    TItemRects rects;
    ComputeItemRects(*FListView, index, QFontMetrics(FListView->ListFont).height(), rects, false);
    QRect box = rects.Label;
    const int height = qMin(editor->sizeHint().height(), box.height());
    box.setTop(box.bottom() + 1 - height);
    editor->setGeometry(box);
}
