#pragma once
// What the explorer window scenarios need beyond the shared support: the in-place rename as the user
// types it, and the caption an item shows.
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>

namespace Scenario {

// The caption the list shows for the item of that file name; empty when the list does not show it.
inline QString CaptionOf(const TExplorer& explorer, const QString& name) {
    const int row = explorer.RowOf(name);
    if (row < 0)
        return {};
    return explorer.List().model()->index(row, 0).data(Qt::DisplayRole).toString();
}

// Selects the item, presses F2, replaces the text of the edit box by `text` and presses Enter.
inline void RenameInPlace(TExplorer& explorer, const QString& name, const QString& text) {
    explorer.Select(name);
    Pause(300);
    explorer.Key(Qt::Key_F2);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return editor != nullptr;
        },
        5000))
        << "F2 opened no edit box";
    Key(editor, Qt::Key_A, Qt::ControlModifier);
    Key(editor, Qt::Key_Delete);
    if (!text.isEmpty())
        Type(editor, text);
    Key(editor, Qt::Key_Return);
}

} // namespace Scenario
