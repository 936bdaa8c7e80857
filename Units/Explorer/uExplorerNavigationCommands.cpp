/*
 * Each move here is reduced to a path with its place type and handed to the form's SetNewPathW,
 * with the file to select set beforehand where there is one. Back and forward first step the
 * window's shared history and then navigate to the entry it returns. When that history changes,
 * HistoryChanged caches what the buttons may do, resets both drop-downs to a placeholder and
 * signals the listeners. Opening a new window goes through the navigator instead, and switching
 * collections through the database manager.
 */
#include "uExplorerNavigationCommands.h"

#include "ExplorerUnit.h"
#include "Zarvik.PathProviders.h"
#include "uDBClasses.h"
#include "uDBListView.h"
#include "uDBManager.h"
#include "uExceptions.h"
#include "uExplorerHistory.h"
#include "uExplorerManager.h"
#include "uExplorerNavigation.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"

#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPixmap>

namespace {

// The type is read from the file info built for the item, because SetNewPathW needs it along with
// the path.
TExplorerPath PathOfItem(Zarvik::TPathItem& item) {
    const std::unique_ptr<TExplorerFileInfo> info = TExplorerFileInfo::CreateFromPathItem(item);
    return ExplorerPath(info->FileName, info->FileType);
}

} // namespace

TExplorerNavigationCommands::TExplorerNavigationCommands(TExplorerForm& form) : QObject(&form), FForm(form) {}

// A path no provider recognises and a place without a parent both fall through to home.
void TExplorerNavigationCommands::GoUpClick() {
    const std::unique_ptr<Zarvik::TPathItem> item =
        Zarvik::PathProviderManager().CreatePathItem(FForm.CurrentPath().Path);
    if (item)
        if (Zarvik::TPathItem* parent = item->GetParent()) {
            FForm.SetNewPathW(PathOfItem(*parent), false);
            return;
        }
    // The empty path is the home place.
    FForm.SetNewPathW(ExplorerPath(QString(), EXPLORER_ITEM_MYCOMPUTER), false);
}

// DoBack moves the history before the navigation starts, so it is called only after CanBack has
// agreed.
void TExplorerNavigationCommands::GoBackClick() {
    TStringsHistoryW& history = FForm.History();
    if (!history.CanBack())
        return;
    // Held by value, since the navigation below records into the same history.
    const TExplorerPath path = history.DoBack();
    if (!path.FocusedItem.isEmpty())
        FForm.SetFileToSelect(path.FocusedItem);
    // Comes after SetFileToSelect, which names the file for the listing this call starts.
    FForm.SetNewPathW(path, false);
}

void TExplorerNavigationCommands::GoForwardClick() {
    TStringsHistoryW& history = FForm.History();
    if (!history.CanForward())
        return;
    const TExplorerPath path = history.DoForward();
    if (!path.FocusedItem.isEmpty())
        FForm.SetFileToSelect(path.FocusedItem);
    FForm.SetNewPathW(path, false);
}

// The picture list is rebuilt before the menus, which take their icon from its first entry, and
// the flags are set before the signal, so listeners read the new state.
void TExplorerNavigationCommands::HistoryChanged() {
    const TStringsHistoryW& history = FForm.History();
    FBackEnabled = history.CanBack();
    FForwardEnabled = history.CanForward();
    FDropDownImages.clear();
    FDropDownImages.append(LoadIconFromResourceEx(HistoryIcon, HistoryIconSize, 32));
    ResetHistoryMenu(FPopupMenuBack);
    ResetHistoryMenu(FPopupMenuForward);
    emit ButtonsChanged();
}

// The pointer is null until SetHistoryMenus has run and again once a menu is destroyed. Without a
// picture the entry keeps its text only.
void TExplorerNavigationCommands::ResetHistoryMenu(QMenu* menu) {
    if (!menu)
        return;
    menu->clear();
    // Tag 0: the real entries are still to be loaded when it opens.
    menu->setProperty("Tag", 0);
    QAction* loading = menu->addAction(FForm.L(LoadingText));
    if (!FDropDownImages.isEmpty() && !FDropDownImages.front().isNull())
        loading->setIcon(QIcon(QPixmap::fromImage(FDropDownImages.front())));
}

// Runs HistoryChanged at once so that new menus get their placeholder without waiting for the next
// move.
void TExplorerNavigationCommands::SetHistoryMenus(QMenu* back, QMenu* forward) {
    FPopupMenuBack = back;
    FPopupMenuForward = forward;
    HistoryChanged();
}

void TExplorerNavigationCommands::SetUpEnabled(bool enabled) {
    if (FUpEnabled == enabled)
        return;
    FUpEnabled = enabled;
    emit ButtonsChanged();
}

void TExplorerNavigationCommands::OpenInNewWindow1Click() {
    FForm.Navigator().OpenItemInNewWindow(FForm.CurrentPath().Path, FForm.CurrentPath().PType);
}

void TExplorerNavigationCommands::Refresh2Click() {
    FForm.SetNewPathW(FForm.CurrentPath(), false);
}

void TExplorerNavigationCommands::WlGoToShelfClick() {
    FForm.SetNewPathW(ExplorerPath(ShelfPath, EXPLORER_ITEM_SHELF), false);
}

void TExplorerNavigationCommands::OpenImageLocationClick() {
    const QModelIndex focused = FForm.Frame().ElvMain->selectionModel()->currentIndex();
    const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(focused.row());
    if (!info)
        return;
    const QString fileName = info->FileName;
    // The path without its last part: "C:/Photos/a.jpg" gives "C:/Photos". The folder is resolved
    // before the selection is set, so a failure leaves no file waiting to be selected in some
    // later listing.
    const std::unique_ptr<Zarvik::TPathItem> folder =
        Zarvik::PathProviderManager().CreatePathItem(QFileInfo(fileName).path());
    if (!folder)
        return;
    const TExplorerPath path = PathOfItem(*folder);
    FForm.SetFileToSelect(fileName);
    FForm.SetNewPathW(path, false);
}

void TExplorerNavigationCommands::SwitchCollectionClick(int index) {
    const auto& collections = FForm.Collections();
    if (index < 0 || index >= int(collections.size()))
        return;
    // A copy: the switch refills the list the entry came from.
    const QString path = collections[size_t(index)]->Path;
    try {
        DBManagerInstance().SelectDB(&FForm, path);
    } catch (const std::exception& error) {
        EventLogException(error);
        MessageBoxDB(&FForm, ExceptionMessage(error), FForm.L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
    }
}
