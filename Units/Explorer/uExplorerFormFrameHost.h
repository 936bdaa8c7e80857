#pragma once
// The explorer window as its tool bars and menus see it. GUI thread only.

#include "uExplorerToolBars.h"

class TExplorerForm;

class TExplorerFormFrameHost : public IExplorerFrameHost {
public:
    explicit TExplorerFormFrameHost(TExplorerForm& form) : FForm(form) {}

    int CurrentPlaceType() override;
    QString CurrentPlacePath() override;
    QString CollectionFileName() override;
    // The window manager's switch, shared by every explorer.
    bool ShowPrivate() override;
    void ClearSelection() override;
    // The refresh link's command belongs to the item commands; until they are in nothing reloads.
    void RefreshPlace() override {}
    void RemoveListItem(const QString& path) override;
    bool FolderTreeExists() override;
    void RestartTreeReload(int intervalMs) override;
    // The map page and the held location belong to the map and info parts; none until they are in.
    IMapPage* MapPage() override { return nullptr; }
    std::optional<TMapLocation> HeldMapLocation() override { return std::nullopt; }
    bool PanoramioShown() override { return false; }
    void MainPanelResize() override;

private:
    TExplorerForm& FForm;
};
