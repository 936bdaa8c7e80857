#pragma once
// The panes and controls of the explorer window, made in one go with their design sizes and texts.
// The tool bars, menus, folder tree, preview viewer, map browser, Info editors and the extended search
// are added into their panes by the parts that own them. Object names are the controls' names, so
// tests and parts find them by name. GUI thread only.

#include "KVX.uVCLRewriters.h"

#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QToolButton;
class QWidget;
class QCheckBox;
class TDBListView;
class TEXIFDisplayControl;
class TMonthCalendarEx;
namespace Zarvik {
class TLoadingSign;
class TPathEditor;
class TRating;
class TSaveWindowPos;
class TWatermarkedEdit;
class TWebLink;
} // namespace Zarvik

struct TExplorerFrame {
    QWidget* PnTopMenu = nullptr;
    QWidget* PnNavigation = nullptr;
    QLabel* StAddress = nullptr;
    Zarvik::TPathEditor* PePath = nullptr;
    QSplitter* SlSearch = nullptr; // the address bar | the search panel
    QWidget* PnSearch = nullptr;
    QToolButton* SbSearchMode = nullptr;
    Zarvik::TWatermarkedEdit* WedSearch = nullptr;
    QToolButton* SbDoSearch = nullptr;

    QSplitter* SplLeftPanel = nullptr; // the left panel | the content
    QWidget* MainPanel = nullptr;
    TPageControlNoBorder* PcTasks = nullptr;
    QWidget* TsExplorer = nullptr;
    QWidget* PnResetFilter = nullptr;
    Zarvik::TWebLink* WlResetFilter = nullptr;
    QWidget* TsInfo = nullptr;
    QLabel* ImPreview = nullptr; // the Info tab's square picture
    QWidget* TsEXIF = nullptr;
    TEXIFDisplayControl* VleExif = nullptr; // "Key" | "Value"
    QWidget* TsDetailedSearch = nullptr;
    QWidget* PnShelf = nullptr;
    Zarvik::TWebLink* WlGoToShelf = nullptr;
    QFrame* BvSeparatorLeftPanel = nullptr;

    QWidget* PnContent = nullptr;
    QWidget* PnInfo = nullptr;
    QToolButton* SbCloseHelp = nullptr;
    Zarvik::TWebLink* WlLearnMoreLink = nullptr;
    QWidget* PnFilter = nullptr;
    QLabel* LbFilter = nullptr;
    Zarvik::TWatermarkedEdit* WedFilter = nullptr;
    QToolButton* ImbCloseFilter = nullptr;
    QCheckBox* CbFilterMatchCase = nullptr;
    QLabel* LbFilterInfo = nullptr;     // "Sorry, but phrase not found!"
    QSplitter* SplRightPanel = nullptr; // the list pane | the right panel
    QWidget* PnListView = nullptr;
    TDBListView* ElvMain = nullptr; // the item list
    QStatusBar* StatusBarMain = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QProgressBar* ProgressBar = nullptr; // over status panel 0
    QWidget* PnRight = nullptr;
    QToolButton* SbCloseRightPanel = nullptr;
    TPageControlNoBorder* PcRightPreview = nullptr;
    QWidget* TsMediaPreview = nullptr;
    QWidget* TsGeoLocation = nullptr;

    QWidget* PnBottomToolBar = nullptr;

    Zarvik::TLoadingSign* LsMain = nullptr;
    QWidget* PnSelectDatePopup = nullptr;
    TMonthCalendarEx* McDateSelectPopup = nullptr;
    QPushButton* BtnSelectDatePopup = nullptr;
    QPushButton* BtnSelectDatePopupReset = nullptr;
    Zarvik::TRating* RtPopupRating = nullptr;
    Zarvik::TSaveWindowPos* SaveWindowPos1 = nullptr;
};

// Design sizes.
constexpr int ExplorerDesignWidth = 1032;
constexpr int ExplorerDesignHeight = 782;
constexpr int ExplorerMinWidth = 300;
constexpr int ExplorerMinHeight = 200;
constexpr int ExplorerLeftPanelDesignWidth = 140;
constexpr int ExplorerSearchPanelDesignWidth = 185;
constexpr int ExplorerRightPanelDesignWidth = 250;
constexpr int ExplorerSplitterWidth = 5;

// Builds every pane into the window (which gets a layout); `translate` gives the window's texts.
TExplorerFrame BuildExplorerFrame(QWidget& window, const std::function<QString(const QString&)>& translate);
