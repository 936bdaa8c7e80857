/*
 * Pins down when a list view form counts its focused or selected item as in view. The corner rule
 * is first checked alone on a table of rectangles. It is then checked through a form with a real
 * QListView, whose current row and selection are changed and scrolled out of sight. The last test
 * takes a form that supplies no list and expects harmless negative answers.
 */
#include "FormsTestSupport.h"
#include "uListViewForm.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QStandardItemModel>

namespace {

TEST(ListViewForm, TheCornerRule) {
    // A corner counts as inside from 0 up to but not including 100. The far corner is left plus
    // width, not QRect::right(): an item at -20 with width 20 has its corner at 0 and counts,
    // while one at -21 ends at -1 and does not.
    const QRect visible(0, 0, 100, 100);
    const struct {
        const char* Name;
        QRect Item;
        bool Visible;
    } cases[] = {
        {"inside", QRect(10, 10, 20, 20), true},
        {"top-left corner inside", QRect(90, 90, 50, 50), true},
        {"bottom-right corner inside", QRect(-20, -20, 30, 30), true},
        {"covering the area", QRect(-10, -10, 200, 200), true},
        {"touching at the right edge", QRect(100, 10, 20, 20), false},
        {"touching at the bottom edge", QRect(10, 100, 20, 20), false},
        {"ending where the area begins", QRect(-20, -20, 20, 20), true},
        {"ending one pixel before", QRect(-21, -21, 20, 20), false},
        {"crossing without a corner inside", QRect(-10, 40, 200, 10), false},
        {"far away", QRect(500, 500, 10, 10), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RectsOverlapByCorners(c.Item, visible), c.Visible) << c.Name;
        // Both orders must agree. For the covering item the corners -10 and 190 lie outside the
        // area, so only the area's own corners, found inside the item, make the answer true.
        EXPECT_EQ(RectsOverlapByCorners(visible, c.Item), c.Visible) << c.Name << " (swapped)";
    }
}

class TTestListViewForm : public TListViewForm {
public:
    TTestListViewForm() {
        resize(200, 120);
        FList = new QListView(this);
        FList->setGeometry(0, 0, 200, 120);
        for (int i = 0; i < 50; ++i)
            FModel.appendRow(new QStandardItem(QStringLiteral("item %1").arg(i)));
        // setModel does not take ownership. The form deletes FList as its child, while FModel goes
        // with the members.
        FList->setModel(&FModel);
    }
    QString GetFormID() const override { return QStringLiteral("TestListView"); }
    QAbstractItemView* GetListView() override { return FList; }
    QListView* FList;
    QStandardItemModel FModel;
};

TEST(ListViewForm, FocusedAndSelectedItemsCountWhenInView) {
    const auto form = MakeForm<TTestListViewForm>();
    form->show();
    QCoreApplication::processEvents();
    QListView& list = *form->FList;
    // The view makes its first row current when shown.
    list.selectionModel()->clear();
    EXPECT_FALSE(form->IsFocusedVisible());
    EXPECT_FALSE(form->IsSelectedVisible());

    // Making a row current through the view also selects it, so both checks turn true with one
    // call.
    list.setCurrentIndex(form->FModel.index(1, 0));
    EXPECT_TRUE(form->IsFocusedVisible());
    EXPECT_TRUE(form->IsSelectedVisible());

    // Scrolled to the end, the first rows are out of view.
    list.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->IsFocusedVisible());
    EXPECT_FALSE(form->IsSelectedVisible());
    // This goes to the selection model and only adds row 49. The current row stays row 1, which is
    // out of view, so the two answers now differ.
    list.selectionModel()->select(form->FModel.index(49, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(form->IsSelectedVisible());
    EXPECT_FALSE(form->IsFocusedVisible());
}

TEST(ListViewForm, TheBaseHasNoListAndNoPictures) {
    class TBare : public TListViewForm {
    public:
        QString GetFormID() const override { return QStringLiteral("Bare"); }
    };
    const auto form = MakeForm<TBare>();
    EXPECT_EQ(form->GetListView(), nullptr);
    EXPECT_FALSE(form->IsFocusedVisible());
    EXPECT_FALSE(form->IsSelectedVisible());
    QImage bitmap;
    int width = 10, height = 10;
    EXPECT_FALSE(static_cast<IImageSource&>(*form).GetImage(QStringLiteral("/a.jpg"), bitmap, width, height));
    EXPECT_TRUE(form->isWindow());
}

} // namespace
