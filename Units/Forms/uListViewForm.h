#pragma once
// A window that shows items in a list view and hands out the pictures it shows to other windows.
// GUI thread only.

#include "uFormInterfaceBase.h"
#include "uThreadForm.h"

#include <QRect>

class QAbstractItemView;

// The visibility rule of list items: the top-left or the bottom-right corner of one rectangle lies
// inside the other, right and bottom edges excluded (an item crossing the visible area without a
// corner in it does not count).
bool RectsOverlapByCorners(const QRect& first, const QRect& second);

class TListViewForm : public TThreadForm, public IImageSource {
    Q_OBJECT
public:
    // The window's list; nullptr in the base.
    virtual QAbstractItemView* GetListView() { return nullptr; }
    // The thumbnail of a listed file with the size of the image itself; false in the base.
    bool GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) override;

    // There is a focused item and it lies in the visible area by the corner rule.
    bool IsFocusedVisible();
    // Some selected item lies in the visible area by the corner rule.
    bool IsSelectedVisible();

protected:
    // A top-level window with its own taskbar entry.
    explicit TListViewForm(QWidget* parent = nullptr);
};
