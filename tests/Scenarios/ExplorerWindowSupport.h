#pragma once
// What the explorer window scenarios need beyond the shared support: the in-place rename as the user
// types it, and the caption an item shows.
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "UnitBitmapImageList.h"
#include "Zarvik.Controls.PathEditor.h"
#include "uExplorerFrame.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"
#include "uImageViewerControl.h"
#include "uPathProvideTreeView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QSet>

#include <algorithm>

namespace Scenario {

// Another explorer window, opened from the item menu of a folder the first one lists, once it listed.
inline void OpenSecondWindow(TExplorer& first, const QString& folder, TExplorerForm*& second) {
    const std::vector<TExplorerForm*> before = ExplorerWindows();
    first.ChooseFromItemMenu(folder, QStringLiteral("New Window"));
    second = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (TExplorerForm* window : ExplorerWindows())
                if (std::find(before.begin(), before.end(), window) == before.end())
                    second = window;
            return second != nullptr;
        },
        10000))
        << "no second window";
    ASSERT_TRUE(TExplorer(second).WaitUntilListed());
}

// The caption the list shows for the item of that file name; empty when the list does not show it.
inline QString CaptionOf(const TExplorer& explorer, const QString& name) {
    const int row = explorer.RowOf(name);
    if (row < 0)
        return {};
    return explorer.List().model()->index(row, 0).data(Qt::DisplayRole).toString();
}

// Selects the item, presses F2, replaces the text of the edit box by `text` and presses Enter.
// Selects the item and presses F2; the edit box that opens, or nullptr (failed).
inline void StartRenaming(TExplorer& explorer, const QString& name, QLineEdit*& editor) {
    explorer.Select(name);
    Pause(300);
    explorer.Key(Qt::Key_F2);
    editor = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return editor != nullptr;
        },
        5000))
        << "F2 opened no edit box";
}

inline void RenameInPlace(TExplorer& explorer, const QString& name, const QString& text) {
    QLineEdit* editor = nullptr;
    StartRenaming(explorer, name, editor);
    if (!editor)
        return;
    Key(editor, Qt::Key_A, Qt::ControlModifier);
    Key(editor, Qt::Key_Delete);
    if (!text.isEmpty())
        Type(editor, text);
    Key(editor, Qt::Key_Return);
}

// A box takes the keyboard while it is up, as the window system gives it to a new window.
inline void TakeTheKeyboardAsABoxDoes() {
    QDialog box;
    box.show();
    box.activateWindow();
    WaitFor([&] { return box.isActiveWindow(); }, 5000);
    box.close();
}

// The edit box the list opens again after a name it refused, once the window has the keyboard back
// (offscreen no window is made active again after a box closed; a window system does that); nullptr
// when none opens.
inline QLineEdit* RenameBoxOfferedAgain(TExplorer& explorer) {
    explorer.Form().activateWindow();
    const auto inList = [&] {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && explorer.List().isAncestorOf(editor) ? editor : nullptr;
    };
    WaitFor([&] { return inList() != nullptr; }, 5000);
    return inList();
}

// Types the text into the address bar and presses Enter, without waiting for a listing.
inline void TypeIntoAddressBar(TExplorer& explorer, const QString& text) {
    explorer.TypeAddress(text);
}

// Chooses the view mode by its caption from the View button's menu, and waits for the place's listing.
inline void ChooseView(TExplorer& explorer, const QString& caption) {
    const auto choice = ChooseFromNextMenu(caption);
    Click(explorer.Button(QStringLiteral("ToolButtonView")));
    ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 5000)) << "the View button opened no menu";
    ASSERT_TRUE(choice->Found) << caption.toStdString() << " is not among "
                               << choice->Captions.join(QStringLiteral(", ")).toStdString();
    // The picture views make 2,000 thumbnails first: more than one wait's time in a sanitizer build.
    bool listed = false;
    for (int wait = 0; wait < 4 && !listed; ++wait)
        listed = explorer.WaitUntilListed();
    ASSERT_TRUE(listed);
}

// The picture (a thumbnail or a folder preview, not an icon) the item of that file name shows; null
// while it shows none.
inline QImage ListPicture(TExplorer& explorer, const QString& name) {
    TExplorerItemModel& model = explorer.Form().ItemList().Model();
    const int row = explorer.RowOf(name);
    const TExplorerFileInfo* info = row < 0 ? nullptr : model.InfoAt(row);
    TBitmapImageListImage* picture = info ? model.Images().GetBitmapByIndex(info->ImageIndex) : nullptr;
    return picture && picture->IsBitmap ? picture->GetBitmap() : QImage();
}

inline bool ShowsAPicture(TExplorer& explorer, const QString& name) {
    return !ListPicture(explorer, name).isNull();
}

// Whether the folder tree has a node for the folder.
inline bool TreeShows(TExplorer& explorer, const QString& folder) {
    const TPathProvideTreeView* tree = explorer.Form().FolderTree();
    return tree && tree->FindNodeByPath(folder).isValid();
}

// The names the folder tree shows under the folder's node, in its order.
inline QStringList TreeChildren(TExplorer& explorer, const QString& folder) {
    const TPathProvideTreeView* tree = explorer.Form().FolderTree();
    const QModelIndex node = tree ? tree->FindNodeByPath(folder) : QModelIndex();
    QStringList names;
    if (!node.isValid())
        return names;
    for (int row = 0; row < tree->model()->rowCount(node); ++row)
        names << tree->model()->index(row, 0, node).data(Qt::DisplayRole).toString();
    return names;
}

// The names the folder tree shows at its top level, in its order.
inline QStringList TreeTopLevel(TExplorer& explorer) {
    const TPathProvideTreeView* tree = explorer.Form().FolderTree();
    QStringList names;
    for (int row = 0; tree && row < tree->model()->rowCount(QModelIndex()); ++row)
        names << tree->model()->index(row, 0, QModelIndex()).data(Qt::DisplayRole).toString();
    return names;
}

// Whether the folder tree's node of the path shows a picture beside its name.
inline bool TreeShowsPicture(TExplorer& explorer, const QString& path) {
    const TPathProvideTreeView* tree = explorer.Form().FolderTree();
    const QModelIndex node = tree ? tree->FindNodeByPath(path) : QModelIndex();
    return node.isValid() && !node.data(Qt::DecorationRole).value<QIcon>().isNull();
}

inline QString WithoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The text the preview pane shows instead of a picture; empty while it shows a picture or nothing.
inline QString PreviewText(TExplorerForm& form) {
    const TImageViewerControl* picture = form.Frame().TsMediaPreview->findChild<TImageViewerControl*>();
    return picture && picture->isVisible() ? picture->Text() : QString();
}

// Whether the screen shows something in that part of the list's viewport: more than the background's
// one colour (and its anti-aliasing).
inline bool ListDrawsIn(TExplorer& explorer, const QRect& area) {
    const QImage shot = explorer.List().viewport()->grab().toImage();
    const QRect inside = area.intersected(shot.rect());
    QSet<QRgb> colours;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(shot.pixel(x, y));
    return colours.size() > 2;
}

// Whether something is drawn in the two text lines at the bottom of the item's cell, as the screen
// shows them.
inline bool CaptionLineIsDrawn(TExplorer& explorer, const QString& name) {
    const QRect cell = explorer.ItemRect(name);
    const int lines = 2 * QFontMetrics(explorer.List().font()).height();
    return ListDrawsIn(explorer, QRect(cell.left() + 4, cell.bottom() - lines, cell.width() - 8, lines));
}

} // namespace Scenario
