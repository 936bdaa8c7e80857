// How the explorer's list and Info tab look to the user: what its boxes show for an item.
#include "ExplorerSearchSupport.h"
#include "ExplorerWindowSupport.h"

#include "ExplorerUnit.h"
#include "uDBListView.h"
#include "uExplorerFrame.h"
#include "UnitImHint.h"
#include "uListViewDrawing.h"
#include "uSettings.h"

#include <QApplication>
#include <QCursor>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace Scenario;

namespace {

// Looks at what the explorer displays for an item: the date box of a picture that can't be read,
// the place of the rename box and the life of the hover preview. The tests fetch the real widgets
// from the explorer's form and check their text, geometry or visibility while the program runs.
// Geometry is compared in the list viewport's coordinates, and pointer moves set the cursor as
// well as sending the event.
class ExplorerCosmeticsScenario : public TScenario {};

TEST_F(ExplorerCosmeticsScenario, AnUnreadablePictureShowsABlankDateNotTheZeroDate) {
    const QString folder = HomePath(QStringLiteral("Pictures/Broken"));
    MakePhotos(folder, 1);
    // The .jpg name gets the file listed as a picture while its plain text holds no date to read.
    QFile broken(folder + QStringLiteral("/corrupt.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a picture at all");
    broken.close();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("corrupt.jpg"));
        ShowLeftTab(explorer, QStringLiteral("Info"));
        auto* date = explorer.Form().findChild<QDateEdit*>(QStringLiteral("DteDate"));
        ASSERT_NE(date, nullptr);
        // Waits for the box to be on screen first, as the text of a hidden box says nothing about
        // what the user sees.
        ASSERT_TRUE(WaitFor([&] { return date->isVisible(); }, 5000)) << "the Info tab's date box is not shown";
        EXPECT_FALSE(date->isEnabled());
        // A QDateEdit has no empty date of its own, so the displayed text is checked. Trimming
        // lets a text of spaces count as blank.
        EXPECT_TRUE(date->text().trimmed().isEmpty()) << "the date box shows \"" << date->text().toStdString() << '"';
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerCosmeticsScenario, TheRenameBoxOfAThumbnailSitsOnItsCaptionBelowThePicture) {
    const QString folder = HomePath(QStringLiteral("Pictures/Beach"));
    MakePhotos(folder, 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        QLineEdit* editor = nullptr;
        StartRenaming(explorer, QStringLiteral("IMG_0001.jpg"), editor);
        ASSERT_NE(editor, nullptr);
        TDBListView& list = *explorer.Form().Frame().ElvMain;
        const QModelIndex index = list.model()->index(explorer.RowOf(QStringLiteral("IMG_0001.jpg")), 0);
        TItemRects rects;
        // Asks the list's own layout code for the rectangles, so the test needs no fixed pixel
        // positions.
        ComputeItemRects(list, index, QFontMetrics(list.ListFont).height(), rects, false);
        // Maps the box into the viewport, whatever its direct parent is, so it can be compared
        // with the item's rectangles.
        const QRect box(editor->mapTo(list.viewport(), QPoint(0, 0)), editor->size());
        // QRect::bottom() is the last row inside: a picture with top 10 and height 100 ends at
        // 109, and a box starting at 109 still passes.
        EXPECT_GE(box.top(), rects.Image.bottom()) << "the box covers the picture: box top " << box.top()
                                                   << ", picture bottom " << rects.Image.bottom();
        EXPECT_LE(box.bottom(), rects.Bounds.bottom() + list.ItemBorder);
        // Allows one border on each side: with an item 200 wide and a border of 3, the box may be
        // up to 206 wide.
        EXPECT_LE(box.width(), rects.Bounds.width() + 2 * list.ItemBorder);
        // Escape drops the edit, so the picture keeps its name and no editor is open when the
        // program ends.
        Key(editor, Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);
}

bool AHoverPreviewShows() {
    // Visibility is tested too, because a preview that was hidden but not destroyed is still among
    // the top-level widgets.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TImHint*>(window) && window->isVisible())
            return true;
    return false;
}

// The pointer put there as a person moves it: the cursor's place and the move the widget receives.
void MovePointerTo(QWidget* widget, const QPoint& point) {
    // setPos takes screen coordinates, while the move event takes the widget's own, hence the
    // mapping in only one of the two.
    QCursor::setPos(widget->mapToGlobal(point));
    QTest::mouseMove(widget, point);
}

TEST_F(ExplorerCosmeticsScenario, ThePicturesHoverPreviewClosesWhenThePointerLeavesTheList) {
    // Without the preview pane the list shows its hover previews.
    AppSettings().WriteBool(QStringLiteral("Explorer"), QStringLiteral("RightPanelVisible"), false);
    const QString folder = HomePath(QStringLiteral("Pictures/Hover"));
    MakePhotos(folder, 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        TDBListView& list = *explorer.Form().Frame().ElvMain;
        // RowOf must give a row of 0 or more before the index is built, or visualRect would have
        // no item to measure.
        ASSERT_TRUE(WaitFor([&] { return explorer.RowOf(QStringLiteral("IMG_0001.jpg")) >= 0; }));
        explorer.Form().activateWindow();
        list.setFocus();
        const QModelIndex index = list.model()->index(explorer.RowOf(QStringLiteral("IMG_0001.jpg")), 0);
        const QPoint centre = list.visualRect(index).center();
        // Two moves, the first 2 pixels off the centre, so the second is a real movement within
        // the picture.
        MovePointerTo(list.viewport(), centre - QPoint(2, 2));
        MovePointerTo(list.viewport(), centre);
        ASSERT_TRUE(WaitFor(AHoverPreviewShows, 10000)) << "no hover preview came over the picture";
        // A panel of the same window outside the list, so the pointer leaves the list without
        // leaving the explorer.
        QWidget* elsewhere = explorer.Form().Frame().PnNavigation;
        MovePointerTo(elsewhere, QPoint(elsewhere->width() / 2, elsewhere->height() / 2));
        EXPECT_TRUE(WaitFor([] { return !AHoverPreviewShows(); }, 3000))
            << "the hover preview stayed after the pointer left the list";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
