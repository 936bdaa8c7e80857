#pragma once
// The calls between the explorer window's parts that neither part makes itself: the tool bars and
// menus run the commands of the parts that own them and show their state. Made once, at the end of the
// window's construction. GUI thread only.

class TExplorerForm;

// Navigation's commands on Back, Forward, Up and the list menu; the buttons follow the history and the
// place; the history drop-downs; the collections menu's entries and its one fill per change.
void WireNavigationToFrame(TExplorerForm& form);

// The search's reloads and the map command on the keys; the summary's map entry on the item menu.
void WireSearchAndSelectionInfo(TExplorerForm& form);

// The drag's reselection and end on the file transfer; the place's change on the help bar, the drag
// flags and the drop target; the selection summary and the Info tab on the editors; the group
// reload; the help bar of the task commands; the preview's "Select person".
void WireTransferAndEditors(TExplorerForm& form);
// The map tab on the summary's map calls, the map button, the item menu's map entry and the map tab's
// selection; without a map page the button stays disabled and the tab cannot be chosen.
void WireMapTab(TExplorerForm& form);
