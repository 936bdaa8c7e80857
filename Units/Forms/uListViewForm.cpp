/*
 * Answers whether a list window's focused item, or some selected one, is on screen. Both queries
 * ask the derived window for its view, then compare item rectangles with the viewport by their
 * corners; without a view the answer is no.
 */
#include "uListViewForm.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace {

// Right and bottom edges excluded: a rectangle's bottom-right corner lies just outside it.
bool CornerInside(const QRect& rect, const QPoint& point) {
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

// One past the last pixel, unlike QRect::bottomRight(), which is one less in x and y.
QPoint BottomRight(const QRect& rect) {
    return QPoint(rect.x() + rect.width(), rect.y() + rect.height());
}

// The view's item rectangles are given in viewport coordinates, which already follow the scrolling.
bool IsIndexVisible(QAbstractItemView& view, const QModelIndex& index) {
    return index.isValid() && RectsOverlapByCorners(view.visualRect(index), view.viewport()->rect());
}

} // namespace

bool RectsOverlapByCorners(const QRect& first, const QRect& second) {
    // In a 100x100 view, a 200x30 item at (-10, 20) fails all four tests.
    return CornerInside(second, first.topLeft()) || CornerInside(second, BottomRight(first)) ||
           CornerInside(first, second.topLeft()) || CornerInside(first, BottomRight(second));
}

TListViewForm::TListViewForm(QWidget* parent) : TThreadForm(parent) {
    // Without this flag a form given a parent would be embedded in it.
    setWindowFlag(Qt::Window, true);
}

// The output arguments stay untouched on false.
bool TListViewForm::GetImage(const QString&, QImage&, int&, int&) {
    return false;
}

bool TListViewForm::IsFocusedVisible() {
    QAbstractItemView* view = GetListView();
    return view && IsIndexVisible(*view, view->currentIndex());
}

bool TListViewForm::IsSelectedVisible() {
    QAbstractItemView* view = GetListView();
    if (!view || !view->selectionModel())
        return false;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected)
        if (IsIndexVisible(*view, index))
            return true;
    return false;
}
