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
    // The map tab once its page exists; the selection's held location.
    IMapPage* MapPage() override;
    std::optional<TMapLocation> HeldMapLocation() override;
    bool PanoramioShown() override;
    void MainPanelResize() override;

private:
    TExplorerForm& FForm;
};
