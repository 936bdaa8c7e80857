#pragma once
// A window with the explorer's panes and its tool bars, standing in for the explorer as their host:
// the place, the list and the map are what the test sets, and every call is written down.

#include "uExplorerFrame.h"
#include "uExplorerToolBars.h"
#include "uThreadForm.h"

#include <QMenu>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>

class TFrameTestWindow : public TThreadForm, public IExplorerFrameHost {
public:
    TFrameTestWindow() {
        FFrame = BuildExplorerFrame(*this, [this](const QString& text) { return L(text); });
        Bars = new TExplorerToolBars(*this, FFrame, *this);
        NewFormState();
    }
    QString GetFormID() const override { return QStringLiteral("Explorer"); }
    TExplorerFrame& Frame() { return FFrame; }

    int CurrentPlaceType() override { return PlaceType; }
    QString CurrentPlacePath() override { return PlacePath; }
    QString CollectionFileName() override { return CollectionFile; }
    bool ShowPrivate() override { return Private; }
    void ClearSelection() override { Calls << QStringLiteral("ClearSelection"); }
    void RefreshPlace() override { Calls << QStringLiteral("RefreshPlace"); }
    void RemoveListItem(const QString& path) override { Calls << QStringLiteral("Remove ") + path; }
    bool FolderTreeExists() override { return TreeExists; }
    void RestartTreeReload(int intervalMs) override {
        Calls << QStringLiteral("TreeReload %1").arg(intervalMs);
    }
    IMapPage* MapPage() override { return Page; }
    std::optional<TMapLocation> HeldMapLocation() override { return Location; }
    bool PanoramioShown() override { return Panoramio; }
    void MainPanelResize() override { Calls << QStringLiteral("MainPanelResize"); }

    TExplorerToolBars* Bars = nullptr;
    int PlaceType = 0;
    QString PlacePath;
    QString CollectionFile;
    bool Private = false;
    bool TreeExists = false;
    IMapPage* Page = nullptr;
    std::optional<TMapLocation> Location;
    bool Panoramio = false;
    QStringList Calls;

private:
    TExplorerFrame FFrame;
};

// Whether the tool bar shows the button (its action in the bar is visible).
inline bool ShownInBar(QToolButton* button) {
    auto* bar = qobject_cast<QToolBar*>(button->parentWidget());
    for (QAction* action : bar->actions())
        if (bar->widgetForAction(action) == button)
            return action->isVisible();
    return false;
}
