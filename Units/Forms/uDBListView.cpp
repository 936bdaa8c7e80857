/*
 * Shows items as a grid of equal cells, with optional column captions, hot tracking, custom
 * painting and type-ahead search. Cells are laid out in batches, so code that needs the whole
 * extent works from the row count and the cell size or forces a full layout. Changes of model,
 * rows, cell size and widget size lead to UpdateScrollBarPolicy, which picks the bars when that
 * mode is on. The delegate reads the list's settings while it paints, sizes cells and places
 * editors, so the list is the one place that holds them.
 */
#include "uDBListView.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uListViewDrawing.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>

using Zarvik::ToQColor;

TDBListView::TDBListView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setWrapping(true);
    // Items are placed 100 at a time between events, so a long list opens quickly, but later rows
    // have an empty rectangle until their batch comes. moveCursor and VisibleItems have to live
    // with that.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TDBListViewDelegate(this));
    SetCellSize(QSize(120, 140));
}

QModelIndex TDBListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action == MoveEnd || action == MovePageDown) && layoutMode() == Batched && model()) {
        const int rows = model()->rowCount(rootIndex());
        // An empty rectangle for the last row means the batches have not reached it. End and Page
        // Down need its place, so everything is laid out once in a single pass and batching is
        // then switched back on.
        if (rows > 0 && rectForIndex(model()->index(rows - 1, modelColumn(), rootIndex())).isEmpty()) {
            setLayoutMode(SinglePass);
            doItemsLayout();
            setLayoutMode(Batched);
        }
    }
    return QListView::moveCursor(action, modifiers);
}

void TDBListView::SetCellSize(const QSize& size) {
    setGridSize(size);
    setIconSize(size);
    UpdateScrollBarPolicy();
}

void TDBListView::setModel(QAbstractItemModel* items) {
    // The old model may live on; its signals would otherwise keep updating the bars for a list
    // that no longer shows it.
    for (const auto& link : FModelLinks)
        disconnect(link);
    FModelLinks.clear();
    QListView::setModel(items);
    if (items)
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            FModelLinks << connect(items, signal, this, [this] { UpdateScrollBarPolicy(); });
    // Connected apart from the two above because modelReset has another signature and cannot share
    // their array.
    if (items)
        FModelLinks << connect(items, &QAbstractItemModel::modelReset, this,
                               [this] { UpdateScrollBarPolicy(); });
    UpdateScrollBarPolicy();
}

void TDBListView::SetScrollBarsFromRowCount(bool on) {
    FBarsFromRowCount = on;
    UpdateScrollBarPolicy();
}

void TDBListView::UpdateScrollBarPolicy() {
    if (!FBarsFromRowCount)
        return;
    // Set only when it changes: a policy set again lays the bars out again.
    auto apply = [this](Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal) {
        if (verticalScrollBarPolicy() != vertical)
            setVerticalScrollBarPolicy(vertical);
        if (horizontalScrollBarPolicy() != horizontal)
            setHorizontalScrollBarPolicy(horizontal);
    };
    const QSize cell = gridSize();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // Without a usable cell size there is nothing to calculate with, so Qt decides from the
    // contents.
    if (!cell.isValid() || cell.isEmpty()) {
        apply(Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
        return;
    }
    // The viewport's size as if no bar were shown. Using the present size would make the answer
    // depend on the bar it decides about, and the bar could flicker on and off.
    const QSize area = maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Lines of cells along the flow, and whether they reach past the area across it; the bar takes
    // room along the lines, so the count is made again with it in place. One line to spare: a bar
    // shown with little to scroll does no harm, one missing hides the last line.
    const bool acrossIsHeight = flow() == LeftToRight;
    const int along = acrossIsHeight ? area.width() : area.height();
    const int across = acrossIsHeight ? area.height() : area.width();
    const int cellAlong = acrossIsHeight ? cell.width() : cell.height();
    const int cellAcross = acrossIsHeight ? cell.height() : cell.width();
    // With an area of 600 x 400, cells of 120 x 140 and a bar of 17, five rows fill one line and
    // need (1 + 1) * 140 = 280, which fits. Beside the bar only 583 is left, so four cells make a
    // line, there are two lines, and 420 is over 400: the bar is shown. Four rows stay on one line
    // either way and get none.
    auto overflows = [&](int room) {
        const int perLine = isWrapping() ? std::max(1, room / std::max(1, cellAlong)) : std::max(1, rows);
        const qint64 lines = (rows + perLine - 1) / perLine;
        return (lines + 1) * cellAcross > across;
    };
    const bool needed = rows > 0 && (overflows(along) || overflows(along - bar));
    const Qt::ScrollBarPolicy policy = needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (!isWrapping()) {
        // One line of cells: the bar along it is the one that scrolls; the other as the cell needs.
        if (acrossIsHeight) {
            apply(Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
        } else {
            // Again with one cell to spare: two rows of 140 count as 420 and show the bar in a
            // height of 400, one row counts as 280 and does not. The 64-bit product keeps long
            // lists from overflowing.
            const bool longer = qint64(rows + 1) * cell.height() > area.height();
            apply(rows > 0 && longer ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded);
        }
        return;
    }
    // Lines filled from left to right stack downward and scroll vertically; lines filled from top
    // to bottom stack sideways and scroll horizontally.
    if (acrossIsHeight)
        apply(policy, Qt::ScrollBarAsNeeded);
    else
        apply(Qt::ScrollBarAsNeeded, policy);
}

QHeaderView* TDBListView::MakeColumnHeader(const QStringList& captions) {
    if (!FHeader) {
        FHeader = new QHeaderView(Qt::Horizontal, this);
        FHeader->setObjectName(QStringLiteral("ColumnHeader"));
        FHeader->setSectionsClickable(true);
        FHeader->setSortIndicatorShown(true);
        // Section -1 means that no column carries the sort arrow until a caller sets one.
        FHeader->setSortIndicator(-1, Qt::AscendingOrder);
        FHeader->setStretchLastSection(false);
        FHeader->hide();
        auto* captionsModel = new QStandardItemModel(0, int(captions.size()), FHeader);
        FHeader->setModel(captionsModel);
        connect(FHeader, &QHeaderView::sectionResized, this, [this] {
            updateGeometries();
            viewport()->update();
        });
    }
    // Holds as long as callers leave the model installed above in place. Later calls reuse the
    // same header and replace its captions, so pointers and connections to it stay good.
    auto* captionsModel = static_cast<QStandardItemModel*>(FHeader->model());
    captionsModel->setColumnCount(int(captions.size()));
    for (int column = 0; column < captions.size(); ++column)
        captionsModel->setHeaderData(column, Qt::Horizontal, captions[column]);
    return FHeader;
}

void TDBListView::SetColumnHeaderVisible(bool visible) {
    if (!FHeader || FHeader->isVisible() == visible)
        return;
    FHeader->setVisible(visible);
    // The margin frees a strip above the viewport, and updateGeometries then places the header in
    // it.
    setViewportMargins(0, visible ? FHeader->sizeHint().height() : 0, 0, 0);
    updateGeometries();
}

void TDBListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    UpdateScrollBarPolicy();
}

void TDBListView::updateGeometries() {
    QListView::updateGeometries();
    if (FHeader && FHeader->isVisible()) {
        const QRect area = viewport()->geometry();
        FHeader->setGeometry(area.left(), area.top() - FHeader->sizeHint().height(), area.width(),
                             FHeader->sizeHint().height());
        // The header is not part of the scrolled contents, so it has to be given the offset here
        // and in scrollContentsBy to stay over its columns.
        FHeader->setOffset(horizontalOffset());
    }
}

void TDBListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    if (FHeader && FHeader->isVisible())
        FHeader->setOffset(horizontalOffset());
}

void TDBListView::SetHotItem(const QModelIndex& index) {
    if (FHotItem == index)
        return;
    // Kept so that the cell losing the highlight is repainted as well as the one gaining it; the
    // rest of the view is left alone.
    const QModelIndex old = FHotItem;
    FHotItem = index;
    if (old.isValid())
        viewport()->update(visualRect(old));
    if (index.isValid())
        viewport()->update(visualRect(index));
}

QRect TDBListView::ItemContentsRect(const QModelIndex& index) const {
    // Viewport coordinates turned into contents coordinates, which scrolling does not change: a
    // cell seen at y 120 in a view scrolled down by 300 lies at 420.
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
    // With cells of 120 x 140, a view of 600 x 400 and an offset of 300, there are 5 columns,
    // firstRow is 1 and lastRow is 6, so items 5 to 34 are tested. The range is a little wide on
    // purpose; the rectangle test makes the exact choice.
    for (int row = firstRow * columns; row < rows && row < (lastRow + 1) * columns; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        if (visualRect(index).intersects(view))
            items.append(index);
    }
    return items;
}

void TDBListView::ApplyOptions() {
    // The font, colours, selection mode and cursor reach the widget here, so code that changes
    // those fields has to call this afterwards.
    setFont(ListFont);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(PaintInfo.Color));
    colours.setColor(QPalette::Text, ToQColor(PaintInfo.FontColor));
    setPalette(colours);
    setSelectionMode(!Selection.MultiSelect ? QAbstractItemView::SingleSelection
                                            : QAbstractItemView::ExtendedSelection);
    // With tracking off, mouseMoveEvent no longer updates the hot item, so a highlighted cell
    // would stay lit until the mouse left.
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
    // The timer restarts with each key, so the limit applies to the pause between two keys and not
    // to the whole text. A longer pause begins a new text.
    if (!FTypedTimer.isValid() || FTypedTimer.elapsed() > QApplication::keyboardInputInterval())
        FTyped.clear();
    FTypedTimer.start();
    // A new text moves on from the current row; a growing one may stay on it.
    const bool moveOn = FTyped.isEmpty();
    FTyped += search;
    const int count = items->rowCount(rootIndex());
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // In a list of 10 with row 7 current, a new text tries 8, 9, 0 and so on, and row 7 last; one
    // more letter tries row 7 first. From the last row the start equals the count, and the
    // remainder below wraps it to 0.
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
    // PaintScratch lasts for one paint of the view: the destructor drops it after the last cell is
    // drawn, also when painting raises.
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
        // One painter serves all the cells of a paint, so pen, font or clip changes made by the
        // callback must not reach the next cell.
        painter->save();
        FListView->ItemPaint()(*painter, option, index);
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize TDBListViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize cell = FListView->gridSize();
    // Every cell reports the grid size, in keeping with the uniform item sizes the list promises
    // to Qt.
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
    // Sets the editor against the bottom of the label. QRect::bottom() is the last pixel inside,
    // hence the + 1: a label at 100 with height 40 ends at 139, and an editor 22 high starts at
    // 118.
    box.setTop(box.bottom() + 1 - height);
    editor->setGeometry(box);
}
