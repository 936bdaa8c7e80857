#pragma once
// Which tabs the explorer's left panel (Explorer, Info, EXIF, Search) and right panel (preview, map)
// offer and which one is current. The user's last choices are "Explorer"\"LeftPanelTabIndex" and
// "RightPanelTabIndex" (the window writes them when the user picks a tab); falling back to another tab
// never overwrites them. GUI thread only.

#include <QList>
#include <QObject>

class TPageControlNoBorder;
class TExplorerForm;

class TExplorerPanelTabs : public QObject {
    Q_OBJECT
public:
    static constexpr int TabExplorer = 0;
    static constexpr int TabInfo = 1;
    static constexpr int TabExif = 2;
    static constexpr int TabSearch = 3;
    static constexpr int TabPreview = 0;
    static constexpr int TabMap = 1;
    // SelectSavedLeftTab's "whatever was saved".
    static constexpr int SavedTab = 4;

    explicit TExplorerPanelTabs(TExplorerForm& form);

    QList<bool>& LeftTabsVisible() { return FLeftVisible; }
    QList<bool>& RightTabsVisible() { return FRightVisible; }
    int LeftTabIndex() const { return FLeftIndex; }
    int RightTabIndex() const { return FRightIndex; }

    // The tab when offered, else the saved one, else 0; the chosen one is offered.
    void SelectLeftTab(int tab);
    // SelectLeftTab only when the tab is the saved one.
    void SelectLeftTabIfSaved(int tab);
    // The saved tab, when `tab` is SavedTab or the saved one.
    void SelectSavedLeftTab(int tab);
    // Shows the offered tabs and makes the chosen one current.
    void ApplyLeftTabs();
    void SelectRightTab(int tab);
    void ApplyRightTabs();
    // The start: Explorer (and Search while it is asked for) on the left, both right tabs, each side
    // back on its saved tab.
    void ApplyStartTabs(bool searchShown);

signals:
    // A tab became current by these rules (the user's own picks come through the window).
    void LeftTabActivated(int tab);
    void RightTabActivated(int tab);

private:
    int SavedLeft(int fallback) const;
    int SavedRight(int fallback) const;
    void Apply(TPageControlNoBorder& tabs, const QList<bool>& visible, int current);

    TExplorerForm& FForm;
    QList<bool> FLeftVisible{true, false, false, false};
    QList<bool> FRightVisible{true, true};
    int FLeftIndex = 0;
    int FRightIndex = 0;
};
