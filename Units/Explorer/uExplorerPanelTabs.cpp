/*
 * Choosing a tab and showing it are separate steps: the Select methods change only the stored
 * index and the visible flags, while the Apply methods bring the page controls in line and emit
 * the signals. A caller therefore selects first and applies afterwards. The saved choice is read
 * from the settings each time it is needed and is never written here.
 */
#include "uExplorerPanelTabs.h"

#include "ExplorerUnit.h"
#include "KVX.uVCLRewriters.h"
#include "uEXIFDisplayControl.h"
#include "uExplorerSelectionRules.h"
#include "uSettings.h"

#include <QSignalBlocker>
#include <QTableWidget>

namespace {

const QString KeyLeftPanelTabIndex = QStringLiteral("LeftPanelTabIndex");
const QString KeyRightPanelTabIndex = QStringLiteral("RightPanelTabIndex");

} // namespace

TExplorerPanelTabs::TExplorerPanelTabs(TExplorerForm& form) : QObject(&form), FForm(form) {}

int TExplorerPanelTabs::SavedLeft(int fallback) const {
    return AppSettings().ReadInteger(ExplorerSettings::Section, KeyLeftPanelTabIndex, fallback);
}

int TExplorerPanelTabs::SavedRight(int fallback) const {
    return AppSettings().ReadInteger(ExplorerSettings::Section, KeyRightPanelTabIndex, fallback);
}

// The current index stands in for a saved one that does not exist, so with nothing stored and tab
// 2 current, 2 is the fallback.
void TExplorerPanelTabs::SelectLeftTab(int tab) {
    const int chosen = ChooseTab(tab, FLeftVisible, SavedLeft(FLeftIndex));
    if (chosen == FLeftIndex)
        return;
    FLeftIndex = chosen;
    FLeftVisible[chosen] = true;
}

// With nothing stored, 0 counts as saved, so only a request for the Explorer tab passes.
void TExplorerPanelTabs::SelectLeftTabIfSaved(int tab) {
    if (tab == SavedLeft(0))
        SelectLeftTab(tab);
}

// With 2 saved, a call with 4 or 2 selects tab 2 and a call with 1 changes nothing.
void TExplorerPanelTabs::SelectSavedLeftTab(int tab) {
    const int saved = SavedLeft(0);
    if (tab == SavedTab || tab == saved)
        SelectLeftTab(saved);
}

void TExplorerPanelTabs::Apply(TPageControlNoBorder& tabs, const QList<bool>& visible, int current) {
    // Our own switches are no choice of the user's: the window's change handler must not save them.
    const QSignalBlocker blocker(tabs);
    tabs.setUpdatesEnabled(false);
    // A hidden tab must not turn the control to another page on the way: the current one comes last.
    tabs.DisableActivePageUpdate();
    // The current tab is shown even when its flag is off. Tabs beyond the shorter of the two
    // counts keep their state.
    for (int tab = 0; tab < tabs.count() && tab < visible.size(); ++tab) {
        if (visible[tab] || tab == current)
            tabs.ShowTab(tab);
        else
            tabs.HideTab(tab);
    }
    tabs.EnableActivePageUpdate();
    tabs.setCurrentIndex(current);
    tabs.setUpdatesEnabled(true);
}

// On a search place the Explorer tab comes up without ExplorerTabShown, and the Info tab has no
// step of its own.
void TExplorerPanelTabs::ApplyLeftTabs() {
    const TExplorerFrame& frame = FForm.Frame();
    Apply(*frame.PcTasks, FLeftVisible, FLeftIndex);
    if (FLeftIndex == TabSearch)
        emit FForm.SearchTabShown();
    else if (FLeftIndex == TabExplorer && FForm.CurrentPath().PType != EXPLORER_ITEM_SEARCH)
        emit FForm.ExplorerTabShown();
    else if (FLeftIndex == TabExif)
        frame.VleExif->resizeColumnsToContents();
    // Sent for whichever tab is current, because Apply blocks the control's own signals.
    emit LeftTabActivated(FLeftIndex);
}

void TExplorerPanelTabs::SelectRightTab(int tab) {
    const int chosen = ChooseTab(tab, FRightVisible, SavedRight(FRightIndex));
    if (chosen == FRightIndex)
        return;
    FRightIndex = chosen;
    FRightVisible[chosen] = true;
}

void TExplorerPanelTabs::ApplyRightTabs() {
    Apply(*FForm.Frame().PcRightPreview, FRightVisible, FRightIndex);
    if (FRightIndex == TabMap)
        emit FForm.MapTabShown();
    else
        emit FForm.PreviewTabShown();
    emit RightTabActivated(FRightIndex);
}

// Flags and index are reset before selecting, as the selection starts from them. If the saved tab
// is 0, SelectLeftTab returns early and ApplyLeftTabs still shows it.
void TExplorerPanelTabs::ApplyStartTabs(bool searchShown) {
    FLeftVisible = {true, false, false, searchShown};
    FLeftIndex = TabExplorer;
    SelectLeftTab(SavedLeft(0));
    ApplyLeftTabs();
    FRightVisible = {true, true};
    FRightIndex = TabPreview;
    SelectRightTab(SavedRight(0));
    ApplyRightTabs();
}
