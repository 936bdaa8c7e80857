#pragma once
// The explorer window as its map tab sees it. GUI thread only.

#include "uExplorerMapTab.h"

class TExplorerForm;

// The window's selected items as the location rules see them.
QList<TMapSelectedItem> MapSelectedItems(TExplorerForm& form);

class TExplorerFormMapTabHost : public IExplorerMapTabHost {
public:
    explicit TExplorerFormMapTabHost(TExplorerForm& form) : FForm(form) {}

    QWidget* Window() override;
    QString L(const QString& text) override;
    QString LanguageCode() override;
    QList<TMapSelectedItem> SelectedItems() override;
    std::optional<TMapLocation> HeldLocation() override;
    TMapLocation CurrentItem() override;
    void ShowRightPanelOnMap() override;
    void ScrollFocusedIntoView() override;
    bool MapStarted() override;
    void StartMapStartTimer() override;
    int CurrentPlaceType() override;
    void ReloadItemByID(qint32 id) override;
    QImage SelectedThumbnail(int width, int height) override;

private:
    TExplorerForm& FForm;
};
