#pragma once
// The main browsing window: an address bar with a search box, task tabs on the left, the item list in
// the middle and a preview and map panel on the right. A thin hub: its panes come from the frame
// (uExplorerFrame), the item list from TExplorerItemList; navigation, commands, painting, the preview,
// the map and the Info editors are parts that plug into the seams below. Made on the GUI thread through
// CreateForm; closing releases it; several can be open at once, each on its own.
//
// An explorer thread fills the window through IExplorerListTarget and IExplorerStatusTarget, only while
// the window lives and shows the thread's state (its state is renewed when it is destroyed, so late
// results are dropped).

#include "uCollectionEvents.h"
#include "uCustomExplorerForm.h"
#include "uDirectoryWatcher.h"
#include "uExplorerFrame.h"
#include "uExplorerHistory.h"
#include "uExplorerItemList.h"
#include "uExplorerLayoutRules.h"
#include "uExplorerThreadTargets.h"
#include "uSingleInstanceHandOver.h"

#include <QPointer>
#include <QStringList>

#include <functional>

#include <memory>

class IGroupsRepository;
class IMediaRepository;
class IPeopleRepository;
class TDatabaseInfo;
class TExplorerChanges;
class TExplorerCollectionSwitcher;
class TExplorerFileTransfer;
class TExplorerFormFrameHost;
class TExplorerHelpBar;
class TExplorerInfoEditor;
class TExplorerInfoTabs;
class TExplorerKeys;
class TExplorerListCommands;
class TExplorerListMenus;
class TExplorerListView;
class TExplorerMapTab;
class TExplorerFormMapTabHost;
class TExplorerMouse;
class TExplorerNavigationCommands;
class TExplorerNavigator;
class TExplorerPanelTabs;
class TExplorerPlaces;
class TExplorerPreviewTab;
class TExplorerRightPanel;
class TExplorerSearch;
class TExplorerSelectionInfo;
class TExplorerTaskCommands;
class TExplorerToolBars;
class TPathProvideTreeView;

// What the first explorer window of the process starts: the background loading of the folders that
// hold private pictures. Returns the loader it replaces; tests that must not share that state replace
// it before their first window.
std::function<void()> SetPrivateFoldersLoader(std::function<void()> loader);

// Section and keys of the window's settings.
namespace ExplorerSettings {
inline const QString Section = QStringLiteral("Explorer");
inline const QString Options = QStringLiteral("Options");
} // namespace ExplorerSettings

class TExplorerForm : public TCustomExplorerForm,
                      public ICurrentImageSource,
                      public IExplorerListTarget,
                      public IExplorerStatusTarget,
                      public IDirectoryWatcher,
                      public IEncryptErrorHandlerForm,
                      private IExplorerItemListHost {
    Q_OBJECT
public:
    static inline const QString FormID = QStringLiteral("Explorer");
    static inline const QString DesignCaption = QStringLiteral("VA Dodozozi");

    explicit TExplorerForm(bool goToLastPath = false, QWidget* parent = nullptr);
    ~TExplorerForm() override;

    QString GetFormID() const override { return FormID; }
    QAbstractItemView* GetListView() override;
    // The list's picture of a file for other windows (the viewer's first frame).
    bool GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) override;
    TExplorerFrame& Frame() { return FFrame; }
    TExplorerItemList& ItemList() { return *FItemList; }
    bool GoToLastPath() const { return FGoToLastPath; }
    bool Created() const { return FCreated; }

    // TCustomExplorerForm.
    QString GetCurrentPath() override { return FCurrentPath.Path; }
    const TExplorerPath& CurrentPath() const { return FCurrentPath; }
    // The place shown, as navigation records it once the place is open.
    void SetCurrentExplorerPath(const TExplorerPath& path) { FCurrentPath = path; }
    void SetPath(const QString& path) override;
    QImage GetSelectedThumbnail(int width, int height) override;
    // Navigation is a part of its own (TExplorerNavigator); these forward to it.
    void SetPathItem(Zarvik::TPathItem* item) override;
    void SetNewPathW(const TExplorerPath& path, bool fromTree) override;
    void SetStringPath(const QString& path, bool fromTree) override;
    void SetFileToSelect(const QString& fileName) override;
    void LoadLastPath() override;
    void NavigateToFile(const QString& fileName) override;

    // ICurrentImageSource.
    QString GetCurrentImageFileName() override { return FItemList->GetCurrentImageFileName(); }

    // IExplorerListTarget.
    void BeginListUpdate() override { FItemList->BeginListUpdate(); }
    void EndListUpdate() override { FItemList->EndListUpdate(); }
    void AddInfoAboutFile(const TExplorerItemRefs& items) override { FItemList->AddInfoAboutFile(items); }
    bool AddIcon(const QImage& icon, const TGUID& itemGUID) override {
        return FItemList->AddIcon(icon, itemGUID);
    }
    bool AddBitmap(const QImage& bitmap, const TGUID& itemGUID) override {
        return FItemList->AddBitmap(bitmap, itemGUID);
    }
    bool AddItem(const TGUID& itemGUID, bool inPacket, int position) override;
    void SetItemToSelect(const TGUID& itemGUID) override { FItemList->SetItemToSelect(itemGUID); }
    void SetInfoToItem(const TMediaItem& info, const TGUID& itemGUID, bool loaded) override {
        FItemList->SetInfoToItem(info, itemGUID, loaded);
    }
    bool ReplaceBitmap(const QImage& bitmap, const TGUID& itemGUID, bool include, bool bigImage) override {
        return FItemList->ReplaceBitmap(bitmap, itemGUID, include, bigImage);
    }
    bool ReplaceIcon(const QImage& icon, const TGUID& itemGUID, bool include) override {
        return FItemList->ReplaceIcon(icon, itemGUID, include);
    }
    void SetItemEncrypted(const TGUID& itemGUID, bool encrypted) override {
        FItemList->SetItemEncrypted(itemGUID, encrypted);
    }
    bool NeedsBigImage(const TGUID& itemGUID) override { return FItemList->NeedsBigImage(itemGUID); }
    void SetNewItemGUID(const TGUID& itemGUID) override { FItemList->SetItemToEdit(itemGUID); }
    // Visible items, copies, sorting and pending refreshes: the list commands answer them.
    QStringList GetVisibleItems() override;
    std::unique_ptr<TExplorerFileInfos> CopyItemList() override;
    void ReSort() override;
    void RemovePendingRefresh(const QString& fileName) override;

    // IExplorerStatusTarget: the progress and the loading sign belong to navigation's part.
    void SetStatusText(const QString& text) override;
    void SetProgressMax(int maximum) override;
    void SetProgressPosition(int position) override;
    void SetProgressNormal() override;
    void SetProgressMarquee() override;
    void HideProgress() override;
    void ShowLoadingSign() override;
    void HideLoadingSign() override;
    void FinishLoading() override;
    void GoBackOrHome() override;
    void ShowPersonsHint(const QString& text, const QString& helpKeyword) override;
    void ShowPrivateLeftOut(int count) override;

    // IDirectoryWatcher: change handling and the end of a watch are parts of their own.
    void DirectoryChanged(TWachDirectoryClass* sender, const TGUID& watchID, int mode,
                          const TInfoCallBackDirectoryChangedArray& changes) override;
    void TerminateWatcher(TWachDirectoryClass* sender, const TGUID& watchID, const QString& folder) override;

    // The list's view options from "Options", the view style and the thumbnail size.
    TExplorerViewInfo GetViewInfo();
    // The collection's context and repositories, from the current collection.
    void LoadCollectionContext();
    std::shared_ptr<IDBContext> Context() const { return FContext; }
    // ItemSize and DefaultItemSize from the collection's thumbnail size.
    void LoadItemSizeFromCollection();
    void ApplyThumbnailSize();
    int ItemSize() const { return FItemSize; }
    int DefaultItemSize() const { return FDefaultItemSize; }
    int ListViewType() const { return FListViewType; }
    // The list commands set the mode and the size (zoom, per-place settings).
    void SetListViewTypeValue(int value) { FListViewType = value; }
    void SetItemSize(int value) { FItemSize = value; }
    // The view modes, zoom, sorting, filter and opening of items; the commands on items.
    TExplorerListView& ListView() { return *FListView; }
    TExplorerTaskCommands& TaskCommands() { return *FTaskCommands; }
    // IEncryptErrorHandlerForm.
    void HandleEncryptError(const QString& fileName, const QString& errorText) override;
    int InfoPictureSize() override { return FInfoPictureSize; }
    void SuppressItemPainting() { FItemList->PaintSuppressed = true; }
    void ResumeItemPainting() { FItemList->PaintSuppressed = false; }
    // "ShowEXIFMarker" and "Explorer_ShowAttributes" for the painting.
    bool ShowEXIFMarker() const { return FShowEXIFMarker; }
    bool ShowAttributes() const { return FShowAttributes; }
    const QImage& ListBackground() const { return FListBackground; }
    // Navigation shows the background picture on the collection's places only.
    bool ListBackgroundShown() const { return FListBackgroundShown; }
    void SetListBackgroundShown(bool shown);
    bool HistogramVisible() const { return FHistogramVisible; }
    TWachDirectoryClass& FolderWatcher() { return *FFolderWatcher; }
    const std::vector<std::unique_ptr<TDatabaseInfo>>& Collections() const;
    // The tool bars and menus; the collections menu and its panel.
    TExplorerToolBars& ToolBars() { return *FToolBars; }
    TExplorerCollectionSwitcher& CollectionSwitcher() { return *FCollectionSwitcher; }

    // The right panel and its docking.
    void ShowRightPanel(int tabIndex);
    void HideRightPanel();
    TRightPanelDock DockMode() const { return FDock; }
    void SetDockMode(TRightPanelDock mode);
    int PreviewTag() const { return FPreviewTag; }
    void SetPreviewTag(int tag) { FPreviewTag = tag; }
    // Whether the focused item lay in the visible area just before the list's last resize (the list's
    // resize handling brings it back into view).
    bool FocusedVisibleBeforeResize() const { return FFocusedVisibleBeforeResize; }

    // Handlers.
    void TbPreviewClick();
    void PcTasksChange(int index);
    void PcRightPreviewChange(int index);
    void Exit2Click();
    void FormResize();
    // The list's selection changed, or the selected item's picture or record did: SelectionInfoRequested.
    void ListView1SelectItem(int row);

    // The parts that keep the window in step with changes and answer navigation, keys and the mouse.
    TExplorerChanges& Changes() { return *FChanges; }
    TExplorerNavigationCommands& Navigation() { return *FNavigation; }
    TExplorerKeys& Keys() { return *FKeys; }
    TExplorerMouse& Mouse() { return *FMouse; }
    // The list's menus and item commands, the preview tab and the pieces of the Info and Search tabs.
    TExplorerListMenus& ListMenus() { return *FListMenus; }
    TExplorerListCommands& ListCommands() { return *FListCommands; }
    TExplorerPreviewTab& PreviewTab() { return *FPreviewTab; }
    TExplorerInfoTabs& InfoTabs() { return *FInfoTabs; }
    TStringsHistoryW& History() { return FHistory; }
    // The search, the selection's summary and the panels' tabs.
    TExplorerSearch& Search() { return *FSearch; }
    TExplorerSelectionInfo& SelectionInfo() { return *FSelectionInfo; }
    TExplorerPanelTabs& PanelTabs() { return *FPanelTabs; }
    // Files in and out (clipboard, transfers, drops), the Info tab's editors, the right panel and
    // the help bar.
    TExplorerFileTransfer& FileTransfer() { return *FFileTransfer; }
    TExplorerInfoEditor& InfoEditor() { return *FInfoEditor; }
    TExplorerRightPanel& RightPanel() { return *FRightPanel; }
    TExplorerHelpBar& HelpBar() { return *FHelpBar; }
    // The map tab; null only while the window is made or taken apart.
    TExplorerMapTab* MapTabPart() const { return FMapTab; }
    // Moving between places, the loading progress and the device events; the places menu and the tree.
    TExplorerNavigator& Navigator() { return *FNavigator; }
    TExplorerPlaces& Places() { return *FExplorerPlaces; }
    // The folder tree once it is made (null before); the window does not own it.
    TPathProvideTreeView* FolderTree() const;
    void SetFolderTree(TPathProvideTreeView* tree);
    // Files reported as modified and reloaded since the list last cleared them: each is reloaded once.
    QStringList& PendingRefreshes() { return FChangedFiles; }
    // Re-raises a rename's record events; unset until the item commands install it.
    std::function<void(QObject* owner, qint32 id, const TChangedFields& fields, const TEventValues& values)>
        CollectionEventForwarder;
    // What other windows ask of an explorer: queued, run from the event loop.
    void ReloadGroups();
    void ReloadSearchGroups();
    void ReloadSearchPersons();

signals:
    // The selection's info and preview are to be read again (the selection part starts its timer).
    void SelectionInfoRequested(int row);
    // The left tabs as they are chosen: the folder tree follows the place, the search tab sets itself up.
    void ExplorerTabShown();
    void SearchTabShown();
    // The right panel's tabs as they are chosen: the preview and the map start their work here.
    void PreviewTabShown();
    void MapTabShown();

protected:
    void FormCreate() override;
    void ApplyStyle() override;
    void ApplySettings() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void StateChanged(const TGUID& previousState) override;

private:
    // IExplorerItemListHost.
    TThreadForm* OwnerForm() override { return this; }
    std::shared_ptr<IDBContext> CollectionContext() override { return FContext; }
    TExplorerViewInfo CurrentViewInfo() override { return GetViewInfo(); }

    void ApplyStoredLayout();
    void ApplyRightPanelWidth();
    void UpdateMinimumWidth();
    void PaintListBackground();
    // Logs the first paint of the run that shows every visible image with its thumbnail.
    void NoteFirstPaintWithThumbnails();
    void SaveSettingsOnDestroy();
    void SplLeftPanelMoved();
    void SplRightPanelMoved();

    TExplorerFrame FFrame;
    TExplorerItemList* FItemList = nullptr;
    bool FGoToLastPath;
    bool FCreated = false;
    bool FFirstShowPending = false;
    TExplorerPath FCurrentPath;
    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IPeopleRepository> FPeopleRepository;
    std::shared_ptr<IGroupsRepository> FGroupsRepository;
    std::shared_ptr<IMediaRepository> FMediaRepository;
    std::unique_ptr<TExplorerFormFrameHost> FFrameHost;
    TExplorerToolBars* FToolBars = nullptr;
    TExplorerCollectionSwitcher* FCollectionSwitcher = nullptr;
    std::unique_ptr<TWachDirectoryClass> FFolderWatcher;
    QStringList FChangedFiles; // files changed while the list loads
    QStringList FPlaces;
    TRightPanelDock FDock = TRightPanelDock::Fill;
    int FLastWidth = 0;
    int FLastListWidth = 0;
    int FLastLeftWidth = 0;
    int FItemSize = 0;
    int FDefaultItemSize = 0;
    int FListViewType = ExplorerViewThumbnails;
    int FInfoPictureSize = 0;
    int FPreviewTag = 1; // negative while the preview button is down
    int FSearchTag = 1;  // negative while the search tab is offered
    int FLeftTabIndex = 0;
    int FRightTabIndex = 0;
    bool FHistogramVisible = true;
    bool FShowStatusBar = false;
    bool FShowEXIFMarker = false;
    bool FShowAttributes = true;
    QImage FListBackground;
    bool FListBackgroundShown = true;
    bool FFocusedVisibleBeforeResize = false;
    TStringsHistoryW FHistory;
    QPointer<TPathProvideTreeView> FFolderTree;
    TExplorerNavigationCommands* FNavigation = nullptr;
    TExplorerChanges* FChanges = nullptr;
    TExplorerKeys* FKeys = nullptr;
    TExplorerMouse* FMouse = nullptr;
    TExplorerPanelTabs* FPanelTabs = nullptr;
    TExplorerSearch* FSearch = nullptr;
    TExplorerSelectionInfo* FSelectionInfo = nullptr;
    TExplorerNavigator* FNavigator = nullptr;
    TExplorerPlaces* FExplorerPlaces = nullptr;
    TExplorerListMenus* FListMenus = nullptr;
    TExplorerListCommands* FListCommands = nullptr;
    TExplorerPreviewTab* FPreviewTab = nullptr;
    TExplorerInfoTabs* FInfoTabs = nullptr;
    TExplorerListView* FListView = nullptr;
    TExplorerTaskCommands* FTaskCommands = nullptr;
    TExplorerFileTransfer* FFileTransfer = nullptr;
    TExplorerInfoEditor* FInfoEditor = nullptr;
    TExplorerRightPanel* FRightPanel = nullptr;
    TExplorerHelpBar* FHelpBar = nullptr;
    std::unique_ptr<TExplorerFormMapTabHost> FMapTabHost;
    TExplorerMapTab* FMapTab = nullptr;
};
