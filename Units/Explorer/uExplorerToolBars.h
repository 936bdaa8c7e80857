#pragma once
// The explorer window's tool bars and menus: the main and bottom tool bars in their panes, the preview
// tool bar's buttons, every popup menu with its captions, hints, icons and shown shortcuts, their
// translation, the give-way of buttons on a narrow window, the list and options menus' preparation, the
// help menu, the clipboard watch, mount changes, a watch's end, the delayed start and the map page's
// start. GUI thread only.
//
// Commands of other parts hang on entries through SetHandler: until an entry has a handler it shows
// disabled. Shortcuts are only shown: the window's key handling runs them. Object names are the
// controls' and entries' names; every button and entry carries its icon index in the property
// "ImageIndex" and its Tag in "Tag".

#include "uExplorerFrame.h"
#include "uGUIDUtils.h"
#include "uIMapPage.h"
#include "uImageListUtils.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TThreadForm;
namespace Zarvik {
class TShellNotification;
}

// What the frame asks of its window beyond the panes.
class IExplorerFrameHost {
public:
    virtual ~IExplorerFrameHost() = default;
    virtual int CurrentPlaceType() = 0;
    virtual QString CurrentPlacePath() = 0;
    // The current collection's file; empty without one.
    virtual QString CollectionFileName() = 0;
    // The window manager's switch for private pictures.
    virtual bool ShowPrivate() = 0;
    virtual void ClearSelection() = 0;
    // Reloads the place shown (the refresh link's command).
    virtual void RefreshPlace() = 0;
    // Removes the first list item whose file name, without a trailing "/", is the path.
    virtual void RemoveListItem(const QString& path) = 0;
    virtual bool FolderTreeExists() = 0;
    // Restarts the folder tree's reload timer with the interval.
    virtual void RestartTreeReload(int intervalMs) = 0;
    // The map page; nullptr while there is none.
    virtual IMapPage* MapPage() = 0;
    // The location held for the item shown in the info, if any.
    virtual std::optional<TMapLocation> HeldMapLocation() = 0;
    virtual bool PanoramioShown() = 0;
    // The left panel changed its size: the window lays its right panel out again.
    virtual void MainPanelResize() = 0;
};

// Names of the buttons of the main tool bar, in order (separators are "-").
const QStringList& MainToolBarButtonNames();
// Names of the buttons of the bottom tool bar, in order.
const QStringList& BottomToolBarButtonNames();
// The icon resources of the main tool bar, positions 0..14; gray adds "_GRAY", small "_SMALL".
QStringList ToolBarIconNames(bool gray, bool small);

class TExplorerToolBars : public QObject {
    Q_OBJECT
public:
    static inline const char* TagProperty = "Tag";
    static inline const char* ImageIndexProperty = "ImageIndex";
    static constexpr int DelayedStartMs = 1000;
    static constexpr int TreeReloadAfterDeviceMs = 1000;

    // Builds the bars into the frame's panes and the menus owned by the window, untranslated.
    TExplorerToolBars(TThreadForm& window, TExplorerFrame& frame, IExplorerFrameHost& host);
    ~TExplorerToolBars() override;

    QToolBar* ToolBarMain() const { return FToolBarMain; }
    QToolBar* ToolBarBottom() const { return FToolBarBottom; }
    QToolBar* ToolBarPreview() const { return FToolBarPreview; }
    QToolButton* Button(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    QAction* Entry(const QString& name) const;
    const TSIImageList& ToolBarNormalImageList() const { return FNormalImages; }
    const TSIImageList& ToolBarDisabledImageList() const { return FDisabledImages; }
    const TSIImageList& ImlPreview() const { return FPreviewImages; }

    // A command of another part: the entry or button of that name runs it and is enabled.
    void SetHandler(const QString& name, std::function<void()> handler);
    bool HasHandler(const QString& name) const { return FHandlers.contains(name); }
    // The entries and buttons that no part has hung a command on, by object name, sorted; submenus,
    // the bars' own commands and those of OptionalCommands aside. Empty once the window is assembled.
    QStringList UnhandledCommands() const;
    // The commands the assembled window may leave without a handler, and why.
    struct TOptionalCommand {
        const char* Name;
        const char* Why;
    };
    static const std::vector<TOptionalCommand>& OptionalCommands();
    // Whether the command of that name may run now, beside having its handler (Back with no history).
    void SetAllowed(const QString& name, bool allowed);
    // Whether the command of that name runs now: it has its command and is allowed (the keys ask).
    bool IsOffered(const QString& name) const;
    // A bottom button the selection shows (Tag 0) or hides (Tag 1); a caption is translated and set.
    void SetBottomButtonShown(const QString& name, bool shown, const QString& caption);

    // The creation steps, in the window's order.
    void LoadToolBarNormaIcons();
    void LoadToolBarGrayedIcons();
    void LoadLanguage();
    // The bars take their image lists; the top panel follows the main bar's height.
    void AttachToolBarImages();
    void LoadIcons();
    // The clipboard is read and then followed.
    void StartClipboardWatch();

    // The right end of the top panel; the collection panel takes it once made.
    void SetCollectionPanel(QWidget* panel);
    void PnTopMenuResize();
    void CoolBarBottomResize();
    void FormShow();
    void PmListPopupPopup();
    void PmOptionsPopup();
    void TbbOpenDirectoryClick();
    // Places an upward drop-down of the bottom bar; raises Exception for a menu of no bottom button.
    void PlaceMenuAboveButton(QMenu* menu);
    void MiHelpClick();
    // Opens a page of the program's site, or says why it cannot.
    void OpenSitePage(const QString& address);
    void MiHomePageClick();
    void MiAuthorEmailClick();
    void MiCheckUpdatesClick();
    void ToolBarMainMouseMove();

    // The clipboard changed.
    void ClipboardChanged();
    bool ClipboardHasFiles() const { return FClipboardHasFiles; }
    // Paste as the clipboard and the place allow it (the button also needs its command).
    bool PasteAllowed() const;
    void UpdatePasteState();

    // Mounts: a volume added or removed at the mount point.
    void DriveAdded(const QString& mountPoint);
    void DriveRemoved(const QString& mountPoint);
    // A camera or phone came or went.
    void DeviceNodesChanged();
    void ReloadAfterDeviceChange();
    Zarvik::TShellNotification* VolumeNotification() const { return FVolumes; }

    // The folder watcher's end notice for a watch started for the state.
    void DirectoryWatchEnded(const TGUID& state);
    void TmrDelayedStartTimer();
    QTimer* TmrDelayedStart() const { return FTmrDelayedStart; }
    void TmrMapStartedTimer();
    QTimer* TmrMapStarted() const { return FTmrMapStarted; }
    bool MapStarted() const { return FMapStarted; }
    // On a task thread of the window: asks the IP-location service and hands the reply to the page.
    void IPLocationRequest();
    // The service's root address: "Explorer" \ "IPLocationServer", the program's site by default.
    static QString IPLocationServer();

signals:
    // Raised after PnTopMenuResize and CoolBarBottomResize changed what shows.
    void ToolBarsLaidOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TBuilt;
    void BuildMainToolBar();
    void BuildBottomToolBar();
    void BuildPreviewToolBar();
    static QToolBar* MakeToolBar(QWidget* pane, const QString& name, int iconSize);
    // A button of the bar that runs the command of its name; disabled until that command is hung.
    QToolButton* AddButton(QToolBar* bar, const QString& name, int icon, int tag, const char* dropDown);
    void BuildMenus();
    QAction* AddEntry(QMenu* menu, const QString& name, const QString& caption, const QString& shortcut,
                      int icon);
    QMenu* AddMenu(const QString& name);
    QMenu* AddSubMenu(QMenu* menu, const QString& name, const QString& caption, int icon);
    void SetButtonShown(QToolButton* button, bool shown);
    void ApplyMainIcons();
    void LoadToolBarIcons(TSIImageList& list, bool gray);
    void UpdateEnabled(QAction* action);
    void RunHandler(const QString& name);

    TThreadForm& FWindow;
    TExplorerFrame& FFrame;
    IExplorerFrameHost& FHost;
    QToolBar* FToolBarMain = nullptr;
    QToolBar* FToolBarBottom = nullptr;
    QToolBar* FToolBarPreview = nullptr;
    QPointer<QWidget> FCollectionPanel;
    QHash<QString, QToolButton*> FButtons;
    QHash<QToolButton*, QAction*> FButtonActions; // the tool bar's action holding each button
    QHash<QString, QMenu*> FMenus;
    QHash<QString, QAction*> FEntries;
    QHash<QString, std::function<void()>> FHandlers;
    // Entries whose state is decided by more than their command.
    QHash<QString, bool> FAllowed;
    TSIImageList FNormalImages{32, 32};
    TSIImageList FDisabledImages{32, 32};
    TSIImageList FPreviewImages{16, 16};
    Zarvik::TShellNotification* FVolumes = nullptr;
    QTimer* FTmrDelayedStart = nullptr;
    QTimer* FTmrMapStarted = nullptr;
    bool FFirstShowPending = true;
    bool FClipboardHasFiles = false;
    bool FMapStarted = false;
};
