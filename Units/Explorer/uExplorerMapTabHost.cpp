/*
 * Answers the map tab's questions from the explorer window. No answer is kept here: a call reads
 * the window's selection, list or path as it is at that moment, so two calls around a change of
 * selection can differ. The other calls pass the tab's requests on to the window's panel, list and
 * tool bars.
 */
#include "uExplorerMapTabHost.h"

#include "ExplorerUnit.h"
#include "uDBClasses.h"
#include "uDBListView.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uTranslate.h"

#include <QFileInfo>
#include <QTimer>

QWidget* TExplorerFormMapTabHost::Window() {
    return &FForm;
}

QString TExplorerFormMapTabHost::L(const QString& text) {
    return FForm.L(text);
}

QString TExplorerFormMapTabHost::LanguageCode() {
    return ResolveLanguageString(QStringLiteral("{LNG}"));
}

QList<TMapSelectedItem> MapSelectedItems(TExplorerForm& form) {
    QList<TMapSelectedItem> items;
    // A selected row without file info is left out, so the result can be shorter than the
    // selection; an empty selection gives an empty list.
    for (int row : form.ItemList().SelectedRows())
        if (const TExplorerFileInfo* info = form.ItemList().Model().InfoAt(row))
            items.append({info->FileName, info->FileType, info->ID});
    return items;
}

QList<TMapSelectedItem> TExplorerFormMapTabHost::SelectedItems() {
    return MapSelectedItems(FForm);
}

std::optional<TMapLocation> TExplorerFormMapTabHost::HeldLocation() {
    const TExplorerSelectionInfo& info = FForm.SelectionInfo();
    const TGeoLocation* location = info.HeldLocation();
    // No position is told by an empty result rather than by zeros, since 0, 0 is itself a valid
    // position.
    if (!location)
        return std::nullopt;
    TMapLocation held = CurrentItem();
    held.Latitude = location->Latitude;
    held.Longitude = location->Longitude;
    return held;
}

TMapLocation TExplorerFormMapTabHost::CurrentItem() {
    const TExplorerSelectionInfo& info = FForm.SelectionInfo();
    TMapLocation item;
    // The name goes without its folder.
    item.FileName = QFileInfo(info.SelectionFileName()).fileName();
    item.DateTime = info.SelectionDateTime();
    return item;
}

void TExplorerFormMapTabHost::ShowRightPanelOnMap() {
    FForm.ShowRightPanel(TExplorerPanelTabs::TabMap);
}

void TExplorerFormMapTabHost::ScrollFocusedIntoView() {
    TDBListView& list = *FForm.Frame().ElvMain;
    // The current index is the focused item, which need not be selected.
    const QModelIndex focused = list.currentIndex();
    if (focused.isValid())
        list.scrollTo(focused);
}

bool TExplorerFormMapTabHost::MapStarted() {
    return FForm.ToolBars().MapStarted();
}

void TExplorerFormMapTabHost::StartMapStartTimer() {
    FForm.ToolBars().TmrMapStarted()->start();
}

int TExplorerFormMapTabHost::CurrentPlaceType() {
    return FForm.CurrentPath().PType;
}

void TExplorerFormMapTabHost::ReloadItemByID(qint32 id) {
    FForm.ItemList().ReloadItemByID(id);
}

QImage TExplorerFormMapTabHost::SelectedThumbnail(int width, int height) {
    return FForm.GetSelectedThumbnail(width, height);
}
