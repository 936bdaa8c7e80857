/*
 * Answers the questions of the tool bars and menus about one explorer window, and passes their few
 * commands on to it. Nothing is cached: every call goes to the live form or the manager, so an
 * answer holds only for that moment. Parts that may not exist yet are looked up on each call, and
 * a missing one gives null, false or no action.
 */
#include "uExplorerFormFrameHost.h"

#include "ExplorerUnit.h"
#include "uControlHelpers.h"
#include "uDBListView.h"
#include "uExplorerMapTabHost.h"
#include "uManagerExplorer.h"
#include "uPathProvideTreeView.h"

#include <QTimer>

int TExplorerFormFrameHost::CurrentPlaceType() {
    return FForm.CurrentPath().PType;
}

QString TExplorerFormFrameHost::CurrentPlacePath() {
    return FForm.CurrentPath().Path;
}

QString TExplorerFormFrameHost::CollectionFileName() {
    const auto context = FForm.Context();
    return context ? context->FileName() : QString();
}

bool TExplorerFormFrameHost::ShowPrivate() {
    return TManagerExplorer::Instance()->ShowPrivate();
}

void TExplorerFormFrameHost::ClearSelection() {
    FForm.Frame().ElvMain->clearSelection();
}

// Trailing slashes are cut from the row's name but not from `path`, so a row "/a/b/" is matched by
// "/a/b" and a lone "/" stays whole. Only the first match goes.
void TExplorerFormFrameHost::RemoveListItem(const QString& path) {
    TExplorerItemModel& model = FForm.ItemList().Model();
    for (int row = 0; row < model.Count(); ++row) {
        QString name = model.Item(row).Info->FileName;
        while (name.size() > 1 && name.endsWith(u'/'))
            name.chop(1);
        if (name != path)
            continue;
        FForm.SuppressItemPainting();
        FForm.ItemList().DeleteListItem(row);
        FForm.ResumeItemPainting();
        return;
    }
}

bool TExplorerFormFrameHost::FolderTreeExists() {
    return FForm.findChild<TPathProvideTreeView*>() != nullptr;
}

void TExplorerFormFrameHost::RestartTreeReload(int intervalMs) {
    if (auto* timer = FForm.findChild<QTimer*>(QStringLiteral("TmrReloadTreeView")))
        RestartTimer(timer, intervalMs);
}

void TExplorerFormFrameHost::MainPanelResize() {
    if (FForm.Created())
        FForm.FormResize();
}

// The tab object can exist before its pane does, so both are checked.
IMapPage* TExplorerFormFrameHost::MapPage() {
    TExplorerMapTab* map = FForm.MapTabPart();
    return map && map->Pane() ? map : nullptr;
}

std::optional<TMapLocation> TExplorerFormFrameHost::HeldMapLocation() {
    return TExplorerFormMapTabHost(FForm).HeldLocation();
}

bool TExplorerFormFrameHost::PanoramioShown() {
    const TExplorerMapTab* map = FForm.MapTabPart();
    return map && map->PanoramioShown();
}
