// How the explorer's list and Info tab look to the user: what its boxes show for an item.
#include "ExplorerSearchSupport.h"
#include "ExplorerWindowSupport.h"

#include "ExplorerUnit.h"
#include "uDBListView.h"
#include "uExplorerFrame.h"
#include "uListViewDrawing.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>

using namespace Scenario;

namespace {

class ExplorerCosmeticsScenario : public TScenario {};

TEST_F(ExplorerCosmeticsScenario, AnUnreadablePictureShowsABlankDateNotTheZeroDate) {
    const QString folder = HomePath(QStringLiteral("Pictures/Broken"));
    MakePhotos(folder, 1);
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
        ASSERT_TRUE(WaitFor([&] { return date->isVisible(); }, 5000)) << "the Info tab's date box is not shown";
        EXPECT_FALSE(date->isEnabled());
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
        ComputeItemRects(list, index, QFontMetrics(list.ListFont).height(), rects, false);
        const QRect box(editor->mapTo(list.viewport(), QPoint(0, 0)), editor->size());
        EXPECT_GE(box.top(), rects.Image.bottom()) << "the box covers the picture: box top " << box.top()
                                                   << ", picture bottom " << rects.Image.bottom();
        EXPECT_LE(box.bottom(), rects.Bounds.bottom() + list.ItemBorder);
        EXPECT_LE(box.width(), rects.Bounds.width() + 2 * list.ItemBorder);
        Key(editor, Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
