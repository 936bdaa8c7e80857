#pragma once
// The explorer window's layout decisions as plain rules: the right panel's docking as the window
// changes width, the smallest window width, the splitters' limits and the settings key of a place's
// window position. No widgets here.

#include <QString>

// The right panel either fills the content area beside a list of kept width, or keeps its own width
// at the right while the list fills.
enum class TRightPanelDock { Fill, Fixed };

struct TDockInput {
    TRightPanelDock Mode = TRightPanelDock::Fill;
    bool RightVisible = false;
    int WindowWidth = 0;
    int RightWidth = 0;
    int ListWidth = 0;
    int LastWidth = 0; // the window width seen at the last resize
};
// The docking after a resize: fill becomes fixed once the right panel is 100 px or less and the window
// did not grow; fixed becomes fill once the list is wider than 450 px and the window grew.
TRightPanelDock DockAfterResize(const TDockInput& input);

constexpr int ExplorerListMinWidth = 100;
constexpr int ExplorerRightPanelMinWidth = 100;
constexpr int ExplorerFillThreshold = 100;  // right panel width at which fill mode gives up
constexpr int ExplorerFixedThreshold = 450; // list width beyond which fixed mode gives up

// The smallest window width: with the right panel shown, room for the left panel, the list's and the
// right panel's minimum widths and both splitters; the window's own minimum otherwise.
int ExplorerMinimumWidth(int formMinimum, bool rightVisible, int leftPanelWidth, int leftSplitter,
                         int rightSplitter);
// The left panel may take a width above 100 and below the window width minus 200.
bool LeftPanelCanResize(int newWidth, int windowWidth);
// Moving the right splitter to the right must leave the right panel more than 98 px (client width minus
// the list, the left panel and both splitters); moves to the left are always taken.
bool RightSplitterCanMove(int newListWidth, int oldListWidth, int clientWidth, int leftPanelWidth,
                          int splitters);
// The list refuses heights below 100 px.
bool ListCanResizeHeight(int newHeight);

// "Software\Lumoria\Explorer\" and the place: the trailing "/" dropped (the root keeps it), ":" and
// "\" made "_", the whole escaped as one key level.
QString ExplorerPositionKey(const QString& path);
