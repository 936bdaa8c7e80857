/*
 * Builds the whole widget tree of the explorer window in one pass and hands back pointers to its
 * controls. The window gets a column of top menu, navigation bar, a stretching splitter and bottom
 * tool bar; the splitter holds the task tabs on the left and the content on the right, which nests
 * a second splitter for list and preview. Panes that are needed only at times are built here too
 * but start hidden. Loading sign, date popup and rating stay outside the layouts. Build order
 * matters: layouts and splitters place children in the order they are added, and splitter indices
 * depend on it.
 */
#include "uExplorerFrame.h"

#include "KVX.uVCLRewriters.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDBListView.h"
#include "uEXIFDisplayControl.h"
#include "uMonthCalendar.h"
#include "uResources.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the pointer with its concrete type, so a control can be created, named and stored in its
// field in one expression.
template <class T> T* Named(T* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

// `parent` may be null for a tab page; such a panel has no owner until addTab takes it over.
QWidget* Panel(QWidget* parent, const QString& name) {
    return Named(new QWidget(parent), name);
}

// The layout installs itself on the panel and is later reachable through panel->layout(). A widget
// takes only one layout, so call Row or Column once per panel. The margin applies to all four
// sides.
QHBoxLayout* Row(QWidget* panel, int margin = 0) {
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(2);
    return layout;
}

// Unlike Row it leaves no gap between the children, so stacked panes touch each other.
QVBoxLayout* Column(QWidget* panel) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// The window must not have a layout yet, because its column is installed first. The texts are
// fetched once through `L` while building, so a later language change does not reach them. The
// returned struct owns nothing: the controls belong to their Qt parents and its pointers are valid
// only as long as those live.
TExplorerFrame BuildExplorerFrame(QWidget& window, const std::function<QString(const QString&)>& L) {
    TExplorerFrame f;
    QVBoxLayout* main = Column(&window);

    f.PnTopMenu = Panel(&window, QStringLiteral("PnTopMenu"));
    Row(f.PnTopMenu);
    main->addWidget(f.PnTopMenu);

    f.PnNavigation = Panel(&window, QStringLiteral("PnNavigation"));
    QHBoxLayout* navigation = Row(f.PnNavigation, 1);
    f.StAddress =
        Named(new QLabel(QStringLiteral("  ") + L(QStringLiteral("Address")) + u':', f.PnNavigation),
              QStringLiteral("StAddress"));
    navigation->addWidget(f.StAddress);
    f.SlSearch = Named(new QSplitter(Qt::Horizontal, f.PnNavigation), QStringLiteral("slSearch"));
    // Dragging the handle stops at a child's minimum size instead of folding the child away.
    f.SlSearch->setChildrenCollapsible(false);
    navigation->addWidget(f.SlSearch, 1);
    f.PePath = Named(new Zarvik::TPathEditor(f.SlSearch), QStringLiteral("PePath"));
    f.PePath->SetLoadingText(L(QStringLiteral("Loading...")));
    f.PePath->SetSeparatorImage(GetPathSeparatorImage());
    f.PnSearch = Panel(f.SlSearch, QStringLiteral("PnSearch"));
    QHBoxLayout* search = Row(f.PnSearch);
    f.SbSearchMode = Named(new QToolButton(f.PnSearch), QStringLiteral("SbSearchMode"));
    f.SbSearchMode->setFixedWidth(30);
    f.WedSearch = Named(new Zarvik::TWatermarkedEdit(f.PnSearch), QStringLiteral("WedSearch"));
    f.WedSearch->SetWatermarkText(L(QStringLiteral("Search in directory")));
    f.SbDoSearch = Named(new QToolButton(f.PnSearch), QStringLiteral("SbDoSearch"));
    search->addWidget(f.SbSearchMode);
    search->addWidget(f.WedSearch, 1);
    search->addWidget(f.SbDoSearch);
    // These two calls fix the indices used below: 0 is the address bar, 1 the search panel.
    f.SlSearch->addWidget(f.PePath);
    f.SlSearch->addWidget(f.PnSearch);
    // When the window widens, the address bar takes the extra room and the search panel keeps its
    // width.
    f.SlSearch->setStretchFactor(0, 1);
    f.SlSearch->setStretchFactor(1, 0);
    // 1032 - 185 gives 847 for the address bar and 185 for the search. Qt scales the pair to the
    // width really available, so they act as proportions.
    f.SlSearch->setSizes(
        {ExplorerDesignWidth - ExplorerSearchPanelDesignWidth, ExplorerSearchPanelDesignWidth});
    main->addWidget(f.PnNavigation);

    f.SplLeftPanel = Named(new QSplitter(Qt::Horizontal, &window), QStringLiteral("SplLeftPanel"));
    f.SplLeftPanel->setHandleWidth(ExplorerSplitterWidth);
    f.SplLeftPanel->setChildrenCollapsible(false);
    // The only stretching item of the window's column: it takes all height left by the menu,
    // navigation and bottom bars.
    main->addWidget(f.SplLeftPanel, 1);

    // The left panel: the task tabs over the shelf bar.
    f.MainPanel = Panel(f.SplLeftPanel, QStringLiteral("MainPanel"));
    QVBoxLayout* left = Column(f.MainPanel);
    f.PcTasks = Named(new TPageControlNoBorder(f.MainPanel), QStringLiteral("PcTasks"));
    // The four task pages are made without a parent; addTab below gives them one.
    f.TsExplorer = Panel(nullptr, QStringLiteral("TsExplorer"));
    QVBoxLayout* explorerTab = Column(f.TsExplorer);
    // The stretch goes in before the filter panel and so pushes it to the bottom of the tab.
    explorerTab->addStretch(1);
    f.PnResetFilter = Panel(f.TsExplorer, QStringLiteral("PnResetFilter"));
    Row(f.PnResetFilter);
    f.WlResetFilter = Named(new Zarvik::TWebLink(f.PnResetFilter), QStringLiteral("WlResetFilter"));
    f.WlResetFilter->SetText(L(QStringLiteral("Reset filter")));
    f.PnResetFilter->layout()->addWidget(f.WlResetFilter);
    f.PnResetFilter->hide();
    explorerTab->addWidget(f.PnResetFilter);
    f.TsInfo = Panel(nullptr, QStringLiteral("TsInfo"));
    QVBoxLayout* infoTab = Column(f.TsInfo);
    f.ImPreview = Named(new QLabel(f.TsInfo), QStringLiteral("ImPreview"));
    // Both sides use the left panel's design width, 140 by 140. The fixed size keeps a picture of
    // another size from changing the layout.
    f.ImPreview->setFixedSize(ExplorerLeftPanelDesignWidth, ExplorerLeftPanelDesignWidth);
    f.ImPreview->setAlignment(Qt::AlignCenter);
    infoTab->addWidget(f.ImPreview, 0, Qt::AlignHCenter);
    infoTab->addStretch(1);
    f.TsEXIF = Panel(nullptr, QStringLiteral("TsEXIF"));
    f.VleExif = Named(new TEXIFDisplayControl(f.TsEXIF), QStringLiteral("VleExif"));
    f.VleExif->setHorizontalHeaderLabels({L(QStringLiteral("Key")), L(QStringLiteral("Value"))});
    Column(f.TsEXIF)->addWidget(f.VleExif);
    f.TsDetailedSearch = Panel(nullptr, QStringLiteral("TsDetailedSearch"));
    Column(f.TsDetailedSearch);
    // The order of the addTab calls sets the page indices: Explorer 0, Info 1, EXIF 2, Search 3.
    f.PcTasks->addTab(f.TsExplorer, L(QStringLiteral("Explorer")));
    f.PcTasks->addTab(f.TsInfo, L(QStringLiteral("Info")));
    f.PcTasks->addTab(f.TsEXIF, L(QStringLiteral("EXIF")));
    f.PcTasks->addTab(f.TsDetailedSearch, L(QStringLiteral("Search")));
    left->addWidget(f.PcTasks, 1);
    f.PnShelf = Panel(f.MainPanel, QStringLiteral("PnShelf"));
    Row(f.PnShelf);
    f.WlGoToShelf = Named(new Zarvik::TWebLink(f.PnShelf), QStringLiteral("WlGoToShelf"));
    f.PnShelf->layout()->addWidget(f.WlGoToShelf);
    // Only the link is hidden, and it has no text yet; the shelf panel itself stays in the column.
    f.WlGoToShelf->hide();
    left->addWidget(f.PnShelf);
    f.SplLeftPanel->addWidget(f.MainPanel);

    // The content: help bar, list and right panel, filter bar.
    f.PnContent = Panel(f.SplLeftPanel, QStringLiteral("PnContent"));
    QHBoxLayout* contentRow = Row(f.PnContent);
    // Row leaves a gap of 2, which would part the separator line from the content.
    contentRow->setSpacing(0);
    f.BvSeparatorLeftPanel = Named(new QFrame(f.PnContent), QStringLiteral("BvSeparatorLeftPanel"));
    f.BvSeparatorLeftPanel->setFrameShape(QFrame::VLine);
    f.BvSeparatorLeftPanel->setFixedWidth(1);
    contentRow->addWidget(f.BvSeparatorLeftPanel);
    // The panel's own layout is the row with the separator, so the vertical stack of help bar,
    // splitter and filter bar needs a host widget of its own. It has no object name and no field
    // in the frame.
    auto* contentColumnHost = new QWidget(f.PnContent);
    QVBoxLayout* content = Column(contentColumnHost);
    contentRow->addWidget(contentColumnHost, 1);

    f.PnInfo = Panel(contentColumnHost, QStringLiteral("PnInfo"));
    // A plain child widget does not paint its own background; without this the colour set below
    // would not show.
    f.PnInfo->setAutoFillBackground(true);
    // The current palette is copied and one role replaced, so the other colours stay as they were.
    QPalette infoPalette = f.PnInfo->palette();
    infoPalette.setColor(QPalette::Window, QColor(255, 255, 225));
    f.PnInfo->setPalette(infoPalette);
    QHBoxLayout* info = Row(f.PnInfo, 2);
    f.WlLearnMoreLink = Named(new Zarvik::TWebLink(f.PnInfo), QStringLiteral("WlLearnMoreLink"));
    f.WlLearnMoreLink->SetText(L(QStringLiteral("Learn more about creating persons")));
    f.SbCloseHelp = Named(new QToolButton(f.PnInfo), QStringLiteral("SbCloseHelp"));
    info->addWidget(f.WlLearnMoreLink, 1);
    info->addWidget(f.SbCloseHelp);
    // Hidden widgets take no room in a layout, so the list moves up into the place of the help
    // bar.
    f.PnInfo->hide();
    content->addWidget(f.PnInfo);

    f.SplRightPanel =
        Named(new QSplitter(Qt::Horizontal, contentColumnHost), QStringLiteral("SplRightPanel"));
    f.SplRightPanel->setHandleWidth(ExplorerSplitterWidth);
    f.SplRightPanel->setChildrenCollapsible(false);
    content->addWidget(f.SplRightPanel, 1);

    f.PnListView = Panel(f.SplRightPanel, QStringLiteral("PnListView"));
    QVBoxLayout* listPane = Column(f.PnListView);
    f.ElvMain = Named(new TDBListView(f.PnListView), QStringLiteral("ElvMain"));
    f.ElvMain->SetScrollBarsFromRowCount(true);
    f.ElvMain->setMinimumWidth(100);
    f.ElvMain->setFrameShape(QFrame::NoFrame);
    listPane->addWidget(f.ElvMain, 1);
    // A typed address, gone to or refused, leaves the keyboard in the list it is about.
    f.PePath->SetFocusAfterEdit(f.ElvMain);
    f.StatusBarMain = Named(new QStatusBar(f.PnListView), QStringLiteral("StatusBarMain"));
    f.StatusPanel0 = Named(new QLabel(f.StatusBarMain), QStringLiteral("StatusPanel0"));
    // The progress bar below is laid over this label with the same width of 200; change both
    // together.
    f.StatusPanel0->setFixedWidth(200);
    f.StatusPanel1 = Named(new QLabel(f.StatusBarMain), QStringLiteral("StatusPanel1"));
    f.StatusPanel1->setMinimumWidth(500);
    f.StatusBarMain->addWidget(f.StatusPanel0);
    f.StatusBarMain->addWidget(f.StatusPanel1, 1);
    // A child of the label but in no layout, hence the geometry set by hand.
    f.ProgressBar = Named(new QProgressBar(f.StatusPanel0), QStringLiteral("ProgressBar"));
    f.ProgressBar->setGeometry(0, 0, 200, 16);
    f.ProgressBar->hide();
    // The progress bar has been hidden on its own as well, so it appears only when both it and the
    // status bar are shown.
    f.StatusBarMain->hide();
    listPane->addWidget(f.StatusBarMain);
    // With collapsing off, this is the narrowest the list pane can be dragged; the right panel has
    // the same limit.
    f.PnListView->setMinimumWidth(100);
    f.SplRightPanel->addWidget(f.PnListView);

    f.PnRight = Panel(f.SplRightPanel, QStringLiteral("PnRight"));
    f.PnRight->setMinimumWidth(100);
    QVBoxLayout* right = Column(f.PnRight);
    f.PcRightPreview = Named(new TPageControlNoBorder(f.PnRight), QStringLiteral("PcRightPreview"));
    f.SbCloseRightPanel = Named(new QToolButton(f.PcRightPreview), QStringLiteral("SbCloseRightPanel"));
    f.SbCloseRightPanel->setText(QStringLiteral("×"));
    // The close button sits in the corner beside the tabs, so it is there whichever page is open.
    f.PcRightPreview->setCornerWidget(f.SbCloseRightPanel);
    f.TsMediaPreview = Panel(nullptr, QStringLiteral("TsMediaPreview"));
    Column(f.TsMediaPreview);
    f.TsGeoLocation = Panel(nullptr, QStringLiteral("TsGeoLocation"));
    Column(f.TsGeoLocation);
    f.PcRightPreview->addTab(f.TsMediaPreview, L(QStringLiteral("Preview")));
    f.PcRightPreview->addTab(f.TsGeoLocation, L(QStringLiteral("Map")));
    right->addWidget(f.PcRightPreview, 1);
    // Hidden explicitly before it joins the splitter, which leaves such a widget hidden. The list
    // has the full width until the panel is shown.
    f.PnRight->hide();
    f.SplRightPanel->addWidget(f.PnRight);
    // These are weights, not pixels: Qt scales 1032 and 250 to the room there is, about four to
    // one.
    f.SplRightPanel->setSizes({ExplorerDesignWidth, ExplorerRightPanelDesignWidth});

    // Its parent is the column host, not the list pane, so the bar runs below both the list and
    // the right panel.
    f.PnFilter = Panel(contentColumnHost, QStringLiteral("PnFilter"));
    QHBoxLayout* filter = Row(f.PnFilter, 2);
    f.LbFilter =
        Named(new QLabel(L(QStringLiteral("Filter")) + u':', f.PnFilter), QStringLiteral("LbFilter"));
    f.WedFilter = Named(new Zarvik::TWatermarkedEdit(f.PnFilter), QStringLiteral("WedFilter"));
    f.WedFilter->SetWatermarkText(L(QStringLiteral("Filter content")));
    f.ImbCloseFilter = Named(new QToolButton(f.PnFilter), QStringLiteral("ImbCloseFilter"));
    f.ImbCloseFilter->setText(L(QStringLiteral("Close")));
    f.CbFilterMatchCase = Named(new QCheckBox(L(QStringLiteral("Match case")), f.PnFilter),
                                QStringLiteral("CbFilterMatchCase"));
    f.LbFilterInfo = Named(new QLabel(L(QStringLiteral("Sorry, but phrase not found!")), f.PnFilter),
                           QStringLiteral("LbFilterInfo"));
    // Hidden separately from the bar, so opening the filter does not bring up the message with it.
    f.LbFilterInfo->hide();
    filter->addWidget(f.LbFilter);
    filter->addWidget(f.WedFilter, 1);
    filter->addWidget(f.ImbCloseFilter);
    filter->addWidget(f.CbFilterMatchCase);
    filter->addWidget(f.LbFilterInfo);
    f.PnFilter->hide();
    content->addWidget(f.PnFilter);
    f.SplLeftPanel->addWidget(f.PnContent);
    // On resizing, the left panel keeps its width and the content takes the difference.
    f.SplLeftPanel->setStretchFactor(0, 0);
    f.SplLeftPanel->setStretchFactor(1, 1);

    f.PnBottomToolBar = Panel(&window, QStringLiteral("PnBottomToolBar"));
    Row(f.PnBottomToolBar);
    main->addWidget(f.PnBottomToolBar);

    // Floating controls.
    f.LsMain = Named(new Zarvik::TLoadingSign(&window), QStringLiteral("LsMain"));
    f.LsMain->hide();
    f.PnSelectDatePopup = Panel(&window, QStringLiteral("PnSelectDatePopup"));
    QVBoxLayout* datePopup = Column(f.PnSelectDatePopup);
    f.McDateSelectPopup =
        Named(new TMonthCalendarEx(f.PnSelectDatePopup), QStringLiteral("McDateSelectPopup"));
    // Takes the colours of the style in force now, as the signal connected below tells only of
    // later changes. The calendar is the receiver, so Qt drops the connection when it is
    // destroyed.
    f.McDateSelectPopup->ApplyColors();
    // The style loads beside the first window; the calendar follows it.
    QObject::connect(&Zarvik::StyleServices(), &Zarvik::TStyleServices::StyleChanged, f.McDateSelectPopup,
                     &TMonthCalendarEx::ApplyColors);
    datePopup->addWidget(f.McDateSelectPopup);
    // The popup's layout is a column, so the two buttons need a host to stand side by side below
    // the calendar.
    auto* dateButtons = new QWidget(f.PnSelectDatePopup);
    QHBoxLayout* dateRow = Row(dateButtons);
    f.BtnSelectDatePopup = Named(new QPushButton(L(QStringLiteral("Select")), dateButtons),
                                 QStringLiteral("BtnSelectDatePopup"));
    f.BtnSelectDatePopupReset = Named(new QPushButton(L(QStringLiteral("Reset")), dateButtons),
                                      QStringLiteral("BtnSelectDatePopupReset"));
    dateRow->addWidget(f.BtnSelectDatePopup);
    dateRow->addWidget(f.BtnSelectDatePopupReset);
    datePopup->addWidget(dateButtons);
    f.PnSelectDatePopup->hide();
    f.RtPopupRating = Named(new Zarvik::TRating(&window), QStringLiteral("RtPopupRating"));
    f.RtPopupRating->hide();

    f.SaveWindowPos1 = Named(new Zarvik::TSaveWindowPos(&window), QStringLiteral("SaveWindowPos1"));
    // Selects the per-user part of the registry, so each user has their own window position.
    f.SaveWindowPos1->SetRootKey(Zarvik::TRootKeys::HKEY_CURRENT_USER);
    return f;
}
