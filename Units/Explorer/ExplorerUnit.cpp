/*
 * Builds the explorer window and joins its parts: the widgets of FFrame and the objects that each
 * look after one area, such as navigation, list, search, panels, file transfer and map. The
 * constructor makes the parts, FormCreate fills, lays out and connects them, and the destructor
 * takes them down in a fixed order. Many methods just pass a call to the part in charge, often
 * FNavigator. The resize and splitter handlers share FDock, FLastWidth, FLastLeftWidth and
 * FLastListWidth, so a change to one handler has to be checked against the others.
 */
#include "ExplorerUnit.h"

#include "UnitHintCeator.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmapUtils.h"
#include "uDBEntities.h"
#include "uDBListView.h"
#include "uDBManager.h"
#include "uEXIFDisplayControl.h"
#include "uExplorerChanges.h"
#include "uExplorerCollections.h"
#include "uExplorerFileTransfer.h"
#include "uExplorerFormFrameHost.h"
#include "uExplorerFrameRules.h"
#include "uExplorerHelpBar.h"
#include "uExplorerInfoEditor.h"
#include "uExplorerInfoTabs.h"
#include "uExplorerItemDelegate.h"
#include "uExplorerKeys.h"
#include "uExplorerListCommands.h"
#include "uExplorerListMenus.h"
#include "uExplorerListView.h"
#include "uExplorerMapTab.h"
#include "uExplorerMapTabHost.h"
#include "uExplorerMouse.h"
#include "uExplorerNavigation.h"
#include "uExplorerNavigationCommands.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerPlaces.h"
#include "uExplorerPreviewTab.h"
#include "uExplorerRightPanel.h"
#include "uExplorerSearch.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerTaskCommands.h"
#include "uExplorerToolBars.h"
#include "uExplorerUpdateManager.h"
#include "uExplorerWiring.h"
#include "uFormInterfaces.h"
#include "uFormManager.h"
#include "uFormatEx.h"
#include "uListViewDrawing.h"
#include "uLogger.h"
#include "uManagerExplorer.h"
#include "uPathProvideTreeView.h"
#include "uPrivateHelper.h"
#include "uResources.h"
#include "uSettings.h"
#include "uSettingsRepository.h"
#include "uStartupLoaders.h"
#include "uThemesUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <mutex>

namespace {

// Keys of section "Explorer" and "Options".
const QString KeyLeftPanelWidth = QStringLiteral("LeftPanelWidth");
const QString KeySearchPanel = QStringLiteral("SearchPanel");
const QString KeyLeftPanelExifSplitter = QStringLiteral("LeftPanelExifSplitter");
const QString KeyLeftPanelSearchVisible = QStringLiteral("LeftPanelSearchVisible");
const QString KeyRightPanelVisible = QStringLiteral("RightPanelVisible");
const QString KeyRightPanelWidth = QStringLiteral("RightPanelWidth");
const QString KeyHistogramVisible = QStringLiteral("HistogramVisible");
const QString KeyLeftPanelTabIndex = QStringLiteral("LeftPanelTabIndex");
const QString KeyRightPanelTabIndex = QStringLiteral("RightPanelTabIndex");
const QString KeyPath = QStringLiteral("Path");
const QString KeyPathType = QStringLiteral("PathType");
const QString KeySmoothScrolling = QStringLiteral("SmoothScrolling");
const QString KeyShowStatusBar = QStringLiteral("ShowStatusBar");
const QString KeyUseHotSelect = QStringLiteral("UseHotSelect");
const QString KeyShowAttributes = QStringLiteral("Explorer_ShowAttributes");
const QString KeyShowEXIFMarker = QStringLiteral("ShowEXIFMarker");

constexpr int DefaultLeftPanelWidth = 165;
constexpr int DefaultSearchPanelWidth = 210;
constexpr int ListBackgroundSize = 150;
constexpr int ListBackgroundAlpha = 220;

// Returned by reference so that SetPrivateFoldersLoader can exchange the function. Being a local
// static, it is made at first use and does not depend on the order in which globals are set up.
std::function<void()>& PrivateFoldersLoader() {
    static std::function<void()> loader = [] { TPrivateHelper::Instance().StartLoading(); };
    return loader;
}

// Runs once per process, however many windows are made. An empty loader means no loading, and it
// uses up the one run all the same.
void StartPrivateFoldersOnce() {
    static std::once_flag started;
    std::call_once(started, [] {
        if (PrivateFoldersLoader())
            PrivateFoldersLoader()();
    });
}

} // namespace

// Returns the loader that was set before, so a caller can put it back. A loader set after the
// first window was constructed is not run, because StartPrivateFoldersOnce has had its turn by
// then.
std::function<void()> SetPrivateFoldersLoader(std::function<void()> loader) {
    std::swap(PrivateFoldersLoader(), loader);
    return loader;
}

// The widgets come first and then the parts, in an order that must be kept where one takes a
// reference to another: FKeys needs FNavigation, FListCommands needs FListMenus, and FSearch needs
// FToolBars and FPanelTabs.
TExplorerForm::TExplorerForm(bool goToLastPath, QWidget* parent)
    : TCustomExplorerForm(parent), FGoToLastPath(goToLastPath) {
    setWindowTitle(DesignCaption);
    resize(ExplorerDesignWidth, ExplorerDesignHeight);
    setMinimumSize(ExplorerMinWidth, ExplorerMinHeight);
    // Closing deletes the window, so it has to be made with new, and a pointer to it must not be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    FFrame = BuildExplorerFrame(*this, [this](const QString& text) { return L(text); });
    FItemList = new TExplorerItemList(*this, *FFrame.ElvMain, this);
    FFrameHost = std::make_unique<TExplorerFormFrameHost>(*this);
    FToolBars = new TExplorerToolBars(*this, FFrame, *FFrameHost);
    // The manager's collection: on a switch the menu may fill before the window takes the new one.
    FCollectionSwitcher = new TExplorerCollectionSwitcher(
        *this, *FToolBars, [] { return DBManagerInstance().DBContext(); }, FormInterfaces());
    FNavigation = new TExplorerNavigationCommands(*this);
    FNavigator = new TExplorerNavigator(*this);
    FExplorerPlaces = new TExplorerPlaces(*this);
    FChanges = new TExplorerChanges(*this);
    FMouse = new TExplorerMouse(*this);
    FKeys = new TExplorerKeys(*this, *FNavigation);
    // The callback reads FMouse when it runs, so FKeys has to be deleted before FMouse, as the
    // destructor does.
    FKeys->ClearDragState = [this] { FMouse->ClearDragState(); };
    // A caption edited in place has its editor inside the list, holding the focus.
    FKeys->IsEditingCaption = [this] {
        // The list itself holding the focus is not editing; only a widget inside the list counts.
        QWidget* focus = QApplication::focusWidget();
        return focus && focus != FFrame.ElvMain && FFrame.ElvMain->isAncestorOf(focus);
    };
    FListMenus = new TExplorerListMenus(*this);
    FListCommands = new TExplorerListCommands(*this, *FListMenus);
    FInfoTabs = new TExplorerInfoTabs(*this);
    FListView = new TExplorerListView(*this);
    FPreviewTab = new TExplorerPreviewTab(*this);
    FTaskCommands = new TExplorerTaskCommands(*this, FormInterfaces());
    // The list's edited caption goes through the item commands' rename; the item menu asks the task
    // commands whether the selection is made of files.
    FListView->RenameItem = [this](int row, QString& caption) {
        return FListCommands->ListView1Edited(row, caption);
    };
    FListMenus->SelectionIsFileSystem = [this] { return FTaskCommands->SelectionIsFileSystem(); };
    // Set after FNavigation exists, because each change of the history calls it. FHistory is a
    // member and outlives the deletions in the destructor, which therefore clears this callback.
    FHistory.SetOnChange([this](TStringsHistoryW*) { FNavigation->HistoryChanged(); });
    connect(FFrame.WlGoToShelf, &Zarvik::TWebLink::OnClick, FNavigation,
            &TExplorerNavigationCommands::WlGoToShelfClick);
    WireNavigationToFrame(*this);
    FPanelTabs = new TExplorerPanelTabs(*this);
    FSearch = new TExplorerSearch(*this, *FToolBars, *FPanelTabs, FormInterfaces());
    FSelectionInfo = new TExplorerSelectionInfo(*this, *FToolBars, *FPanelTabs);
    WireSearchAndSelectionInfo(*this);
    // Show and Properties ask only with nothing selected, when the selection's kind is the place's;
    // the summary's copy of it follows only after its delay.
    FTaskCommands->SelectionKind = [this] { return FCurrentPath.PType; };
    // The slide show of a folder honours the switch every explorer window shares.
    FTaskCommands->ShowPrivate = [] { return TManagerExplorer::Instance()->ShowPrivate(); };
    FFileTransfer = new TExplorerFileTransfer(*this);
    FInfoEditor = new TExplorerInfoEditor(*this, FormInterfaces());
    FRightPanel = new TExplorerRightPanel(*this);
    FHelpBar = new TExplorerHelpBar(*this);
    WireTransferAndEditors(*this);
    // The map tab takes a reference to this host. The host is a member and the destructor deletes
    // the tab by hand, so the tab is gone before the host.
    FMapTabHost = std::make_unique<TExplorerFormMapTabHost>(*this);
    FMapTab = new TExplorerMapTab(*FFrame.TsGeoLocation, *FMapTabHost);
    WireMapTab(*this);
    StartPrivateFoldersOnce();
}

// The parts are deleted by hand while the members they use still exist; a child widget or object
// left to the base class destructor would outlive those members. Deleted pointers become null,
// because calls can still arrive in between: eventFilter tests FItemList, GetImage tests FListView
// and DirectoryChanged tests FChanges.
TExplorerForm::~TExplorerForm() {
    // Leaves the manager and the device events before its work stops.
    FNavigator->FormDestroy();
    // The drop target and the editors stop reacting before the parts they use go.
    delete FFileTransfer;
    FFileTransfer = nullptr;
    delete FInfoEditor;
    FInfoEditor = nullptr;
    delete FHelpBar;
    FHelpBar = nullptr;
    delete FRightPanel;
    FRightPanel = nullptr;
    // The map page stops before the parts it calls go.
    delete FMapTab;
    FMapTab = nullptr;
    // The search and the selection's summary use the bars and the list.
    delete FSelectionInfo;
    FSelectionInfo = nullptr;
    delete FSearch;
    FSearch = nullptr;
    delete FTaskCommands;
    FTaskCommands = nullptr;
    delete FListView;
    FListView = nullptr;
    // Events, keys and the mouse stop reaching the window before it comes apart.
    delete FKeys;
    FKeys = nullptr;
    delete FChanges;
    FChanges = nullptr;
    delete FMouse;
    FMouse = nullptr;
    FHistory.SetOnChange({});
    // The bars ask the window through the frame host, which goes with the members.
    delete FCollectionSwitcher;
    FCollectionSwitcher = nullptr;
    delete FToolBars;
    FToolBars = nullptr;
    // Running threads of this window drop what they still deliver.
    NewFormState();
    FItemList->ClearList();
    // The watcher is made in FormCreate, so a window that never got that far has none to stop.
    if (FFolderWatcher) {
        FFolderWatcher->StopWatch();
        FFolderWatcher.reset();
    }
    FChangedFiles.clear();
    FPlaces.clear();
    // A window whose creation failed has no layout of its own to keep.
    if (FCreated)
        SaveSettingsOnDestroy();
    UnRegisterMainForm(this);
    // The item list goes before the list view it shows on.
    FItemList->Model().ClearAll();
    delete FItemList;
    FItemList = nullptr;
    ExplorerUpdateManager().RemoveWindow(this);
}

QAbstractItemView* TExplorerForm::GetListView() {
    return FFrame.ElvMain;
}

// Once FListView is gone the answer is false and the output arguments stay untouched.
bool TExplorerForm::GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) {
    return FListView && FListView->GetImage(fileName, bitmap, width, height);
}

void TExplorerForm::SaveSettingsOnDestroy() {
    // The destructor calls this method, and an exception leaving a destructor ends the program. A
    // failure to save the position is therefore logged, and the widths and the path are still
    // written.
    try {
        FFrame.SaveWindowPos1->SavePosition();
    } catch (const std::exception& error) {
        EventLogException(error);
    }
    TAppSettings& settings = AppSettings();
    // The width of the search panel is not among these values; closeEvent writes it.
    settings.WriteInteger(ExplorerSettings::Section, KeyRightPanelWidth, FFrame.PnRight->width());
    settings.WriteInteger(ExplorerSettings::Section, KeyLeftPanelExifSplitter,
                          FFrame.VleExif->columnWidth(0));
    settings.WriteInteger(ExplorerSettings::Section, KeyLeftPanelWidth, FFrame.MainPanel->width());
    settings.WriteString(ExplorerSettings::Section, KeyPath, FCurrentPath.Path);
    settings.WriteInteger(ExplorerSettings::Section, KeyPathType, FCurrentPath.PType);
}

// Second stage after the constructor, with an order that matters: the collection, the list, the
// stored layout, the bars and icons, the handlers, the window position, and navigation at the end.
// Much of it builds on an earlier step, so a line that moves has to be checked against what it
// reads.
void TExplorerForm::FormCreate() {
    // Comes first because later steps use FContext; LoadItemSizeFromCollection, for one, takes the
    // thumbnail size from it.
    LoadCollectionContext();

    FFirstShowPending = true;
    FFolderWatcher = std::make_unique<TWachDirectoryClass>();
    FLastWidth = width();
    SetDockMode(TRightPanelDock::Fill);

    // The list.
    TDBListView& list = *FFrame.ElvMain;
    list.setViewMode(QListView::IconMode);
    list.setMovement(QListView::Static);
    list.setResizeMode(QListView::Adjust);
    // Lets Qt rely on one size for the whole list, which speeds up the layout of long lists. It
    // holds only while the items really are equally large.
    list.setUniformItemSizes(true);
    list.setWrapping(true);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setDragEnabled(false);
    list.setAcceptDrops(false);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setMinimumWidth(ExplorerListMinWidth);
    list.setMinimumHeight(100);
    // Both objects are needed: eventFilter takes the resize from the list and the paint from its
    // viewport.
    list.viewport()->installEventFilter(this);
    list.installEventFilter(this);
    list.setVerticalScrollMode(AppSettings().ReadBool(ExplorerSettings::Options, KeySmoothScrolling, true)
                                   ? QAbstractItemView::ScrollPerPixel
                                   : QAbstractItemView::ScrollPerItem);
    // This ties the handler to the selection model the list has now. A later setModel() on the
    // list would bring a new selection model, and these connections would have to be made again.
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ListView1SelectItem(FFrame.ElvMain->selectionModel()->currentIndex().row()); });
    // A shown status bar keeps up with what the list holds and what is picked in it.
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { FNavigator->ShowListCounts(); });
    // The selection model does not report items that come without being selected, so the counts
    // follow the item model's own signals too.
    const TExplorerItemModel* items = &FItemList->Model();
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { FNavigator->ShowListCounts(); });
    connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { FNavigator->ShowListCounts(); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { FNavigator->ShowListCounts(); });
    connect(FItemList, &TExplorerItemList::SelectionInfoRequested, this, &TExplorerForm::ListView1SelectItem);
    connect(FItemList, &TExplorerItemList::SelectedFileChanged, this, [this] { PreviewTab().ForgetShownPictures(); });

    FFrame.ImPreview->clear();
    FInfoPictureSize = FFrame.ImPreview->width() - 4;

    FShowStatusBar = AppSettings().ReadBool(ExplorerSettings::Options, KeyShowStatusBar, false);
    list.Selection.HotTrack = AppSettings().ReadBool(ExplorerSettings::Options, KeyUseHotSelect, true);

    RegisterMainForm(this);
    FFrame.ProgressBar->hide();
    FNavigator->ShowStatusBarAsSet();

    NewFormState();

    ApplyStoredLayout();
    // With the panel hidden, new width has to go to the list, which is what the Fixed mode's
    // stretch factors do.
    if (AppSettings().ReadBool(ExplorerSettings::Section, KeyRightPanelVisible, true))
        ShowRightPanel(0);
    else
        SetDockMode(TRightPanelDock::Fixed);
    FHistogramVisible = AppSettings().ReadBool(ExplorerSettings::Section, KeyHistogramVisible, true);

    FToolBars->LoadToolBarNormaIcons();
    FToolBars->LoadToolBarGrayedIcons();
    FToolBars->LoadLanguage();
    // The collections menu draws program icons: they must be loaded by now.
    TLoad::Instance().RequaredDBKernelIcons();
    FCollectionSwitcher->FillCollectionsMenu();
    FToolBars->AttachToolBarImages();
    FToolBars->SetHandler(QStringLiteral("TbPreview"), [this] { TbPreviewClick(); });
    FToolBars->SetHandler(QStringLiteral("Exit2"), [this] { Exit2Click(); });
    FListView->InstallHandlers();
    InstallExplorerItemPaint(*this);
    FTaskCommands->InstallHandlers();
    FFileTransfer->InstallHandlers();
    FInfoEditor->InstallHandlers();
    FRightPanel->InstallHandlers();

    // Positions are stored per path. This uses the path known so far; SetPath repeats the step for
    // its own path while the window is still hidden.
    FFrame.SaveWindowPos1->SetKey(ExplorerPositionKey(FCurrentPath.Path));
    FFrame.SaveWindowPos1->SetPosition();
    FixFormPosition();
    // Computes the panel from the window's width and the left panel, so it has to follow both the
    // stored layout and the restored position.
    ApplyRightPanelWidth();

    // From here on resizeEvent calls FormResize and the destructor saves the layout. Set earlier,
    // it would let the resizes of the set-up change the dock mode.
    FCreated = true;
    // The sign is placed by hand at the right edge, 3 pixels below the navigation bar, and raised
    // so that no sibling covers it. In a window 1000 wide, a sign of 50 starts at x = 950.
    FFrame.LsMain->move(width() - FFrame.LsMain->width(), FFrame.PnNavigation->geometry().bottom() + 3);
    FFrame.LsMain->raise();

    // Connected after the set-up: a tab change during it would otherwise be written to the
    // settings like a choice of the user.
    connect(FFrame.PcTasks, &QTabWidget::currentChanged, this, &TExplorerForm::PcTasksChange);
    connect(FFrame.PcRightPreview, &QTabWidget::currentChanged, this, &TExplorerForm::PcRightPreviewChange);
    connect(FFrame.SplLeftPanel, &QSplitter::splitterMoved, this, &TExplorerForm::SplLeftPanelMoved);
    connect(FFrame.SplRightPanel, &QSplitter::splitterMoved, this, &TExplorerForm::SplRightPanelMoved);
    connect(FFrame.SbCloseRightPanel, &QToolButton::clicked, FRightPanel,
            &TExplorerRightPanel::SbCloseRightPanelClick);

    FToolBars->StartClipboardWatch();
    FToolBars->LoadIcons();

    LoadItemSizeFromCollection();
    // Needs FItemSize, which the line above has just taken from the collection.
    ApplyThumbnailSize();

    FExplorerPlaces->FormCreate();
    // Last: it registers the window and may open the last place.
    FNavigator->FormCreate();
}

// The reference leads into FCollectionSwitcher, so it must not be used after the destructor has
// deleted that part.
const std::vector<std::unique_ptr<TDatabaseInfo>>& TExplorerForm::Collections() const {
    return FCollectionSwitcher->CollectionList();
}

// Works with the width the window has at the call, which in FormCreate is the one before the
// stored position is applied. ApplyRightPanelWidth computes the right side later, from the final
// width.
void TExplorerForm::ApplyStoredLayout() {
    TAppSettings& settings = AppSettings();
    const int left =
        settings.ReadInteger(ExplorerSettings::Section, KeyLeftPanelWidth, DefaultLeftPanelWidth);
    FFrame.SplLeftPanel->resize(width(), FFrame.SplLeftPanel->height());
    // The limit at 0 keeps a window narrower than its left panel from asking for a negative size.
    FFrame.SplLeftPanel->setSizes({left, std::max(0, width() - left - ExplorerSplitterWidth)});
    FLastLeftWidth = left;
    const int search =
        settings.ReadInteger(ExplorerSettings::Section, KeySearchPanel, DefaultSearchPanelWidth);
    FFrame.PnSearch->resize(search, FFrame.PnSearch->height());
    // Example: a window 1000 wide with a left panel of 165 and a search panel of 210 leaves 1000 -
    // 165 - 210 = 625 for the first part.
    FFrame.SlSearch->setSizes({std::max(0, width() - left - search), search});
    FFrame.VleExif->setColumnWidth(0,
                                   settings.ReadInteger(ExplorerSettings::Section, KeyLeftPanelExifSplitter,
                                                        FFrame.VleExif->columnWidth(0)));
    // The tag keeps the state in its sign, -1 for shown and 1 for hidden, in the same way as
    // FPreviewTag.
    FSearchTag = settings.ReadBool(ExplorerSettings::Section, KeyLeftPanelSearchVisible, true) ? -1 : 1;
}

// Example, with minimum widths that do not interfere: the content is 905 wide, the splitter 5 and
// the stored panel width 800. The list would be left with 905 - 800 - 5 = 100, a third of the
// content is (905 - 5) / 3 = 300, so the list gets 300 and the panel 905 - 300 - 5 = 600. A stored
// width below the panel's minimum is raised to it first.
void TExplorerForm::ApplyRightPanelWidth() {
    const int stored = AppSettings().ReadInteger(ExplorerSettings::Section, KeyRightPanelWidth,
                                                 ExplorerRightPanelDesignWidth);
    const int rightWidth = std::max(stored, ExplorerRightPanelMinWidth);
    const QList<int> leftSizes = FFrame.SplLeftPanel->sizes();
    const int leftWidth = leftSizes.isEmpty() ? 0 : leftSizes.first();
    // The content as the window's width leaves it; a maximised window uses its screen's width.
    int windowWidth = width();
    if (isMaximized() && screen())
        windowWidth = screen()->availableGeometry().width();
    const int contentWidth =
        windowWidth - leftWidth - ExplorerSplitterWidth - FFrame.BvSeparatorLeftPanel->width();
    // The width was stored by a window that may have been far wider (the panel grows with a window
    // that fills): the list keeps a third of this one at least, so that it does not open as a sliver.
    const int listWidth = std::max({ExplorerListMinWidth, contentWidth - rightWidth - ExplorerSplitterWidth,
                                    (contentWidth - ExplorerSplitterWidth) / 3});
    // Sized first: a splitter not shown yet spreads the sizes over the width it has.
    FFrame.SplRightPanel->resize(contentWidth, FFrame.SplRightPanel->height());
    FFrame.SplRightPanel->setSizes(
        {listWidth, std::max(ExplorerRightPanelMinWidth, contentWidth - listWidth - ExplorerSplitterWidth)});
    // Read back from the splitter, since QSplitter fits the sizes it is given to its own width and
    // to the minimum sizes of its widgets. SplRightPanelMoved returns to this value, so it must be
    // the width really in use.
    FLastListWidth = FFrame.SplRightPanel->sizes().value(0);
    UpdateMinimumWidth();
}

// Redoes what takes its colour from the theme: the list's options and background, the navigation
// bar and the loading sign. The base class runs first.
void TExplorerForm::ApplyStyle() {
    TCustomExplorerForm::ApplyStyle();
    TDBListView& list = *FFrame.ElvMain;
    SetListViewSelectionOptions(list, true, Qt::LeftButton);
    list.Selection.AlphaBlendSelRect = true;
    list.ApplyOptions();
    PaintListBackground();
    // The palette is changed in a copy and set again, because the one a widget returns is
    // read-only.
    QPalette navigation = FFrame.PnNavigation->palette();
    navigation.setColor(QPalette::Window, Zarvik::ToQColor(Theme().GetEditColor()));
    FFrame.PnNavigation->setPalette(navigation);
    FFrame.LsMain->SetSignColor(Theme().GetListColor());
    FPanelTabs->ApplyStartTabs(FSearch->SearchButtonDown());
    FSearch->InitSearchButtons();
}

// Prepares the picture once in FListBackground, so that eventFilter has only a finished image to
// draw at each paint. The square starts in the list's colour and stays plain when there is no
// picture.
void TExplorerForm::PaintListBackground() {
    const TColor listColor = Theme().GetListColor();
    QImage background(ListBackgroundSize, ListBackgroundSize, QImage::Format_BGR888);
    FillBitmapColor(background, listColor);
    QImage picture = GetExplorerBackgroundImage();
    if (!picture.isNull()) {
        // DrawImage32To24 gets the picture in one known format; a picture in another format is
        // converted first.
        if (picture.format() != QImage::Format_ARGB32)
            picture = picture.convertToFormat(QImage::Format_ARGB32);
        DrawImage32To24(background, picture, 0, 0);
    }
    FListBackground = background;
    FFrame.ElvMain->viewport()->update();
}

void TExplorerForm::NoteFirstPaintWithThumbnails() {
    // Once per run: the start-up measure reads this line.
    static bool noted = false;
    // The flag is tested first, so once the line has been noted later paints no longer look
    // through the items. It is static and therefore shared by all explorer windows.
    if (noted || !FItemList->VisibleItemsHaveThumbnails())
        return;
    noted = true;
    const int count = int(FFrame.ElvMain->VisibleItems().size());
    // A zero timer fires when control is back in the event loop, so the line is written after this
    // paint event. The count is copied into the callback, which does not touch the window and may
    // outlive it.
    QTimer::singleShot(0, [count] {
        EventLog(QStringLiteral("Explorer: first paint with all %1 visible thumbnails").arg(count));
    });
}

void TExplorerForm::SetListBackgroundShown(bool shown) {
    // An unchanged value costs no repaint.
    if (shown == FListBackgroundShown)
        return;
    FListBackgroundShown = shown;
    FFrame.ElvMain->viewport()->update();
}

void TExplorerForm::ApplySettings() {
    TCustomExplorerForm::ApplySettings();
    FShowAttributes = AppSettings().ReadBool(ExplorerSettings::Options, KeyShowAttributes, true);
    FShowEXIFMarker = AppSettings().ReadBool(ExplorerSettings::Options, KeyShowEXIFMarker, false);
    FNavigator->ShowStatusBarAsSet();
}

// FItemList is tested because the filter stays installed while the destructor takes the window
// apart, and it is null near the end. No case here consumes the event; the base class gives the
// result.
bool TExplorerForm::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the list lays itself out again: the viewport still has its old size.
    if (FItemList && watched == FFrame.ElvMain && event->type() == QEvent::Resize)
        FFocusedVisibleBeforeResize = IsFocusedVisible();
    // The background picture sits at the list's bottom-right corner, under the items.
    if (FItemList && watched == FFrame.ElvMain->viewport() && event->type() == QEvent::Paint)
        NoteFirstPaintWithThumbnails();
    if (FItemList && watched == FFrame.ElvMain->viewport() && event->type() == QEvent::Paint &&
        FListBackgroundShown && !FListBackground.isNull()) {
        // The painter ends with this block, before the event is passed on, because only one
        // painter may be active on a widget at a time. Passing the event on afterwards is also
        // what puts the items on top of the picture.
        QPainter painter(FFrame.ElvMain->viewport());
        // 220 of 255 is about 86 percent, so a little of what lies beneath shows through.
        painter.setOpacity(ListBackgroundAlpha / 255.0);
        const QSize area = FFrame.ElvMain->viewport()->size();
        // Example: a viewport of 800 by 600 and a picture of 150 by 150 give the corner (650,
        // 450). In a viewport smaller than the picture the corner turns negative and the picture
        // is cut at the left or top.
        painter.drawImage(area.width() - FListBackground.width(), area.height() - FListBackground.height(),
                          FListBackground);
    }
    return TCustomExplorerForm::eventFilter(watched, event);
}

void TExplorerForm::closeEvent(QCloseEvent* event) {
    // When the offer is not settled the window stays open and in use, so the method leaves before
    // hints are closed or anything is written.
    if (FInfoEditor && !FInfoEditor->OfferToSavePendingEdits(true)) {
        event->ignore();
        return;
    }
    HintManager().CloseHints();
    AppSettings().WriteInteger(ExplorerSettings::Section, KeySearchPanel, FFrame.PnSearch->width());
    TCustomExplorerForm::closeEvent(event);
}

// The base class handles the event at once, but the dock rule waits for FCreated, since the sizes
// during set-up are not final.
void TExplorerForm::resizeEvent(QResizeEvent* event) {
    TCustomExplorerForm::resizeEvent(event);
    if (FCreated)
        FormResize();
}

// Fill gives new width to the right panel and Fixed gives it to the list, by way of the splitter's
// stretch factors. Updates are held back in a visible window so that both changes appear in one
// repaint.
void TExplorerForm::SetDockMode(TRightPanelDock mode) {
    const bool redraw = isVisible();
    if (redraw)
        setUpdatesEnabled(false);
    FDock = mode;
    const bool fill = mode == TRightPanelDock::Fill;
    // The splitter keeps the sizes it last set; pinning the shown ones keeps the switch seamless.
    const int listWidth = FFrame.PnListView->width();
    const int rightWidth = FFrame.PnRight->width();
    FFrame.SplRightPanel->setStretchFactor(0, fill ? 0 : 1);
    FFrame.SplRightPanel->setStretchFactor(1, fill ? 1 : 0);
    if (redraw && FFrame.PnRight->isVisible()) {
        // The sum of both widths stays the same. Say the list has 500, the panel 100 and the
        // panel's minimum is 150: Fixed gives 450 and 150, Fill leaves 500 and 100.
        const int right = fill ? rightWidth : std::max(rightWidth, ExplorerRightPanelMinWidth);
        FFrame.SplRightPanel->setSizes({listWidth + rightWidth - right, right});
    }
    if (redraw)
        setUpdatesEnabled(true);
}

// Lets DockAfterResize decide from the current mode, the widths and the window's previous width
// which side takes the change. With the panel hidden there is nothing to decide and only the width
// is noted.
void TExplorerForm::FormResize() {
    if (FFrame.PnRight->isVisible()) {
        const TDockInput input{FDock,     true, width(), FFrame.PnRight->width(), FFrame.PnListView->width(),
                               FLastWidth};
        const TRightPanelDock next = DockAfterResize(input);
        if (next != FDock) {
            SetDockMode(next);
            // A switch to Fixed leaves FLastWidth as it was, so the next resize is still compared
            // with the width from before the switch.
            if (next == TRightPanelDock::Fixed)
                return;
        }
    }
    FLastWidth = width();
}

// Must run after each change that affects the smallest usable window: showing or hiding the right
// panel and moving the left splitter. The width of the left panel comes from FLastLeftWidth while
// the window is not shown, as the layout has not settled then.
void TExplorerForm::UpdateMinimumWidth() {
    const int left = isVisible() ? FFrame.MainPanel->width() : FLastLeftWidth;
    // isHidden() tells whether the panel itself was hidden. isVisible() would also be false for a
    // panel that is merely waiting for its window to be shown.
    setMinimumWidth(ExplorerMinimumWidth(ExplorerMinWidth, !FFrame.PnRight->isHidden(), left + 1,
                                         ExplorerSplitterWidth, ExplorerSplitterWidth));
}

void TExplorerForm::SplLeftPanelMoved() {
    const int left = FFrame.SplLeftPanel->sizes().value(0);
    if (!LeftPanelCanResize(left, width())) {
        // A refused move puts the panel back to the last accepted width, and FLastLeftWidth stays
        // unchanged.
        FFrame.SplLeftPanel->setSizes(
            {FLastLeftWidth, std::max(0, width() - FLastLeftWidth - ExplorerSplitterWidth)});
        return;
    }
    // The width seen last moves off the window's, so the resize rule looks at the new layout.
    FLastWidth = width() + (left > FLastLeftWidth ? 1 : -1);
    // Follows the line above, which compares the new width with this old one. Example: going from
    // 165 to 180 in a window 1000 wide sets FLastWidth to 1001, so FormResize sees a window that
    // seems to have become 1 narrower; going back gives 999 and the opposite.
    FLastLeftWidth = left;
    UpdateMinimumWidth();
    FormResize();
}

void TExplorerForm::SplRightPanelMoved() {
    const QList<int> sizes = FFrame.SplRightPanel->sizes();
    const int list = sizes.value(0);
    if (!RightSplitterCanMove(list, FLastListWidth, width(), FFrame.MainPanel->width(),
                              2 * ExplorerSplitterWidth)) {
        // Both sizes are set, with their sum unchanged. Example: the list was 500 and the handle
        // was dragged to 400 and 300; the sizes go back to 500 and 400 + 300 - 500 = 200.
        FFrame.SplRightPanel->setSizes({FLastListWidth, sizes.value(0) + sizes.value(1) - FLastListWidth});
        return;
    }
    FLastListWidth = list;
}

// The minimum width of the window counts the right panel only while it is not hidden, so it is
// worked out again here and in HideRightPanel. Calling FRightPanel directly would leave the old
// minimum in force.
void TExplorerForm::ShowRightPanel(int tabIndex) {
    FRightPanel->ShowRightPanel(tabIndex);
    UpdateMinimumWidth();
}

void TExplorerForm::HideRightPanel() {
    FRightPanel->HideRightPanel();
    UpdateMinimumWidth();
}

void TExplorerForm::TbPreviewClick() {
    // The sign is the state, negative for shown, and a click turns it round.
    FPreviewTag = -FPreviewTag;
    if (FPreviewTag < 0)
        ShowRightPanel(0);
    else
        HideRightPanel();
    // Stored at the click and not in ShowRightPanel, which FormCreate calls as well. FormCreate
    // reads this value to decide whether the panel is shown.
    AppSettings().WriteBool(ExplorerSettings::Section, KeyRightPanelVisible, FPreviewTag < 0);
}

void TExplorerForm::PcTasksChange(int index) {
    FLeftTabIndex = index;
    AppSettings().WriteInteger(ExplorerSettings::Section, KeyLeftPanelTabIndex, index);
    // The numbers are positions of the pages in PcTasks, so a page that is added or moved needs
    // these tests changed along with it.
    if (index == 0)
        emit ExplorerTabShown();
    else if (index == 2)
        FFrame.VleExif->AdjustRowsHeight();
    else if (index == 3)
        emit SearchTabShown();
}

void TExplorerForm::PcRightPreviewChange(int index) {
    FRightTabIndex = index;
    AppSettings().WriteInteger(ExplorerSettings::Section, KeyRightPanelTabIndex, index);
    // Positions of the pages in PcRightPreview, under the same rule as in PcTasksChange.
    if (index == 0)
        emit PreviewTabShown();
    else if (index == 1)
        emit MapTabShown();
}

void TExplorerForm::Exit2Click() {
    close();
}

// Passes the row on as a signal. The row is -1 when the list has no current item, so whoever is
// connected has to accept that value.
void TExplorerForm::ListView1SelectItem(int row) {
    emit SelectionInfoRequested(row);
}

void TExplorerForm::SetPath(const QString& path) {
    // The stored position of a path is applied only while the window is hidden; a visible one
    // stays where it is when the path changes.
    if (!isVisible()) {
        FFrame.SaveWindowPos1->SetKey(ExplorerPositionKey(path));
        FFrame.SaveWindowPos1->SetPosition();
        FixFormPosition();
    }
    FCurrentPath.Path = path;
    FNavigator->SetNewPath(path, false);
}

// The requested size is ignored and the list's thumbnail is returned as it is, so a caller that
// needs an exact size has to scale it.
QImage TExplorerForm::GetSelectedThumbnail(int width, int height) {
    Q_UNUSED(width);
    Q_UNUSED(height);
    return FItemList->GetSelectedThumbnail();
}

// The list answers with a position, and a negative one is reported as false. inPacket has no
// effect here.
bool TExplorerForm::AddItem(const TGUID& itemGUID, bool inPacket, int position) {
    Q_UNUSED(inPacket);
    return FItemList->AddItem(itemGUID, position) >= 0;
}

// Starts from the stored options and puts this window's own view and picture size over them, since
// these can differ from what is stored.
TExplorerViewInfo TExplorerForm::GetViewInfo() {
    TExplorerViewInfo info = ReadExplorerViewOptions();
    info.View = FListViewType;
    info.PictureSize = FItemSize;
    return info;
}

// The context can be null, and then the three repositories are null too, so code that uses them
// has to test. All four are replaced together, which keeps a repository of the previous collection
// from staying in use.
void TExplorerForm::LoadCollectionContext() {
    FContext = DBManagerInstance().DBContext();
    FPeopleRepository = FContext ? FContext->PeopleRepository() : nullptr;
    FGroupsRepository = FContext ? FContext->GroupsRepository() : nullptr;
    FMediaRepository = FContext ? FContext->MediaRepository() : nullptr;
}

void TExplorerForm::LoadItemSizeFromCollection() {
    // Without a collection both sizes keep the values they had.
    if (!FContext)
        return;
    const std::unique_ptr<TSettings> settings = FContext->SettingsRepository()->Get();
    FItemSize = settings->ThumbnailSize;
    FDefaultItemSize = settings->ThumbnailSize;
}

void TExplorerForm::ApplyThumbnailSize() {
    // A size of 0 means that none is known yet; the list then keeps the size it has.
    if (FItemSize == 0)
        return;
    SetListViewThumbnailSize(*FFrame.ElvMain, FItemSize);
    FFrame.ElvMain->setIconSize(QSize(FItemSize, FItemSize));
}

// Parts not in this window yet.
void TExplorerForm::SetPathItem(Zarvik::TPathItem* item) {
    FNavigator->SetPathItem(item);
}
void TExplorerForm::SetNewPathW(const TExplorerPath& path, bool fromTree) {
    FNavigator->SetNewPathW(path, fromTree);
}
void TExplorerForm::SetStringPath(const QString& path, bool fromTree) {
    FNavigator->SetStringPath(path, fromTree);
}
void TExplorerForm::SetFileToSelect(const QString& fileName) {
    FNavigator->SetFileToSelect(fileName);
}
void TExplorerForm::LoadLastPath() {
    FNavigator->LoadLastPath();
}
void TExplorerForm::NavigateToFile(const QString& fileName) {
    FNavigator->NavigateToFile(fileName);
}
void TExplorerForm::RemovePendingRefresh(const QString& fileName) {
    FListView->RemoveUpdatingFile(fileName);
}

QStringList TExplorerForm::GetVisibleItems() {
    return FListView->GetVisibleItems();
}

std::unique_ptr<TExplorerFileInfos> TExplorerForm::CopyItemList() {
    return FListView->CopyFileInfos();
}

void TExplorerForm::ReSort() {
    FListView->ReapplySort();
}

void TExplorerForm::HandleEncryptError(const QString& fileName, const QString& errorText) {
    FTaskCommands->HandleEncryptError(fileName, errorText);
}
void TExplorerForm::SetStatusText(const QString& text) {
    FNavigator->SetStatusText(text);
}
void TExplorerForm::SetProgressMax(int maximum) {
    FNavigator->SetProgressMax(maximum);
}
void TExplorerForm::SetProgressPosition(int position) {
    FNavigator->SetProgressPosition(position);
}
void TExplorerForm::SetProgressNormal() {
    FNavigator->SetProgressNormal();
}
void TExplorerForm::SetProgressMarquee() {
    FNavigator->SetProgressMarquee();
}
void TExplorerForm::HideProgress() {
    FNavigator->HideProgress();
}
void TExplorerForm::ShowLoadingSign() {
    FNavigator->ShowLoadingSign();
}
void TExplorerForm::HideLoadingSign() {
    FNavigator->HideLoadingSign();
}
// Progress is shown in two places, by the navigator and by the list, so both have to be ended.
void TExplorerForm::FinishLoading() {
    FNavigator->FinishLoading();
    FListView->HideLoadingProgress();
}
void TExplorerForm::GoBackOrHome() {
    FNavigator->GoBackOrHome();
}
void TExplorerForm::ShowPersonsHint(const QString& text, const QString& helpKeyword) {
    FHelpBar->ShowHelpBar(text, helpKeyword);
}
// The count of one has a full sentence of its own, so a translation can word both forms freely.
// The number goes in after the translation, which therefore has to keep the {0}: a count of 3
// gives "3 private photos of this folder are not shown".
void TExplorerForm::ShowPrivateLeftOut(int count) {
    // Else a picture made private is simply gone at the next listing. A click takes the note away.
    const QString text =
        count == 1 ? L(QStringLiteral("1 private photo of this folder is not shown: View settings > Show "
                                      "private photos lists it"))
                   : FormatEx(L(QStringLiteral("{0} private photos of this folder are not shown: View "
                                               "settings > Show private photos lists them")),
                              {count});
    FHelpBar->ShowHelpBar(text, QString());
}
// A report that arrives after the destructor has deleted FChanges is dropped.
void TExplorerForm::DirectoryChanged(TWachDirectoryClass*, const TGUID& watchID, int,
                                     const TInfoCallBackDirectoryChangedArray& changes) {
    if (FChanges)
        FChanges->DirectoryChanged(watchID, changes);
}

TPathProvideTreeView* TExplorerForm::FolderTree() const {
    return FFolderTree;
}

// The tree is handed in from outside and may be missing, so code that uses it tests for null, as
// TerminateWatcher does.
void TExplorerForm::SetFolderTree(TPathProvideTreeView* tree) {
    FFolderTree = tree;
}

void TExplorerForm::StateChanged(const TGUID& previousState) {
    TCustomExplorerForm::StateChanged(previousState);
    if (FChanges)
        FChanges->StateChanged(previousState);
}

void TExplorerForm::ReloadGroups() {
    FKeys->ReloadGroups();
}

void TExplorerForm::ReloadSearchGroups() {
    FKeys->ReloadSearchGroups();
}

void TExplorerForm::ReloadSearchPersons() {
    FKeys->ReloadSearchPersons();
}

void TExplorerForm::TerminateWatcher(TWachDirectoryClass*, const TGUID& watchID, const QString&) {
    // The shown folder was deleted: closing would end the program when this is its last window, so
    // the window goes up to what is left of the path instead.
    if (!WatchEndClosesWindow(watchID, GetStateID(), SubStateID()) || FCurrentPath.PType != EXPLORER_ITEM_FOLDER)
        return;
    // Brings the path into one form with single "/" separators, because the code below cuts it at
    // the length of the parent and splits it at "/".
    const QString gone = QDir::cleanPath(FCurrentPath.Path);
    const QString parent = NearestExistingFolder(gone, [](const QString& path) { return QFileInfo(path).isDir(); });
    // Nothing of the path is left, so there is no folder to go up to and the window is given the
    // empty path.
    if (parent.isEmpty()) {
        SetStringPath(QString(), false);
        return;
    }
    SetNewPathW(ExplorerPath(parent, EXPLORER_ITEM_FOLDER), false);
    // The tree loses the topmost folder that went, once its selection left it.
    const QString below = gone.mid(parent.size()).section(u'/', 0, 0, QString::SectionSkipEmpty);
    // Example: /a/b/c/d was shown and /a/b still exists. Then below is "c", and the tree is told
    // to drop /a/b/c, not just the deepest folder. If the parent found is the path itself, below
    // is empty and the tree stays as it is.
    if (FFolderTree && !below.isEmpty())
        FFolderTree->DeletePath(QDir(parent).filePath(below));
}
