/*
 * Builds the explorer window's menus and its main, bottom and preview tool bars from constant
 * tables, then keeps them enabled, translated, illustrated and fitted to the width. Menus are
 * built before bars, because a button looks up its drop-down menu by name. A click or triggered
 * entry carries its name to RunHandler, which runs a built-in command or the handler installed
 * through SetHandler; SetAllowed can switch a name off without losing its handler. Qt events
 * arrive through eventFilter, which drives the layout, the first show and the menu placement.
 * Questions about the current place, selection, folder tree and map go to the host interface.
 */
#include "uExplorerToolBars.h"

#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.ShellNotification.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCollectionEvents.h"
#include "uControlHelpers.h"
#include "uDBIcons.h"
#include "uDBListView.h"
#include "uDatabaseDirectories.h"
#include "uDesktopApplications.h"
#include "uDownloadText.h"
#include "uEXIFDisplayControl.h"
#include "uExceptions.h"
#include "uExplorerFrameRules.h"
#include "uExplorerTypes.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPhotoShelf.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uShellIntegration.h"
#include "uSiteLinks.h"
#include "uStartupLoaders.h"
#include "uThreadForm.h"
#include "uThreadTask.h"
#include "uTranslate.h"
#include "uUpdateCheck.h"
#include "uVersionUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

const QString KeyUseSmallToolBarButtons = QStringLiteral("UseSmallToolBarButtons");
const QString KeyMapZoom = QStringLiteral("MapZoom");
const QString KeyIPLocationServer = QStringLiteral("IPLocationServer");
const QString SectionOptions = QStringLiteral("Options");
const QString SectionExplorer = QStringLiteral("Explorer");
// A table row with this name becomes a separator. It gets no button or entry in the lookup maps,
// so a search for it there yields null, and loops over the tables must skip that null.
const QString Separator = QStringLiteral("-");
constexpr int NormalIconSize = 32;
constexpr int SmallIconSize = 16;
constexpr int BottomButtonHeight = 27;
// Used as a lower limit: shorter tool tip durations on the main bar are raised to it, longer ones
// are kept.
constexpr int HintHidePauseMs = 5000;

// The main bar's buttons: hint, position in the icon sets, drop-down menu; "-" is a separator.
struct TMainButton {
    const char* Name;
    const char* Hint;
    // Zero-based position in ToolBarIconBaseNames, which also numbers the loaded image lists.
    // TbForward has 2, so it shows EXPLORER_GO, while TbUp has 1 and shows EXPLORER_UP. With -1
    // ApplyMainIcons leaves the button without a picture.
    int Icon;
    // Name of a menu that BuildMenus has already created, or null for a plain button. The menu may
    // still be empty when the button is made, as PopupMenuBack is.
    const char* DropDown;
};
const TMainButton MainButtons[] = {
    {"TbBack", "Back", 0, "PopupMenuBack"},
    {"TbForward", "Forward", 2, "PopupMenuForward"},
    {"TbUp", "Go up", 1, nullptr},
    {"-", nullptr, -1, nullptr},
    {"TbCut", "Cut", 3, "PmCut"},
    {"TbCopy", "Copy", 4, "PmCopy"},
    {"TbPaste", "Paste", 5, nullptr},
    {"-", nullptr, -1, nullptr},
    {"TbDelete", "Delete", 6, nullptr},
    {"-", nullptr, -1, nullptr},
    {"ToolButtonView", "View", 7, "PmListViewType"},
    {"TbSort", nullptr, -1, nullptr},
    {"TbSearch", "Go to search window", 10, nullptr},
    {"TbPreview", nullptr, 12, nullptr},
    {"TbImport", "Import pictures", 13, nullptr},
    {"-", nullptr, -1, nullptr},
    {"TbZoomOut", "Zoom out", 8, nullptr},
    {"TbZoomIn", "Zoom in", 9, "PopupMenuZoomDropDown"},
    {"-", nullptr, -1, nullptr},
    {"TbOptions", "Options", 11, "PmOptions"},
    {"-", nullptr, -1, nullptr},
    {"TbHelp", nullptr, 14, "PmHelp"},
};

// The order matters, since the Icon numbers in MainButtons index it. A name inserted in the middle
// would shift the pictures of the buttons behind it; a new one belongs at the end, after position
// 14.
const char* const ToolBarIconBaseNames[] = {
    "EXPLORER_BACK",   "EXPLORER_UP",      "EXPLORER_GO",      "EXPLORER_CUT",      "EXPLORER_COPY",
    "EXPLORER_PASTE",  "EXPLORER_DELETE",  "EXPLORER_VIEW",    "EXPLORER_ZOOM_OUT", "EXPLORER_ZOOM_IN",
    "EXPLORER_SEARCH", "EXPLORER_OPTIONS", "EXPLORER_PREVIEW", "EXPLORER_IMPORT",   "EXPLORER_HELP",
};

// The bottom bar's buttons: caption (empty: set when shown), program icon, hidden at start.
struct TBottomButtonDef {
    const char* Name;
    const char* Caption;
    int Icon;
    // Becomes the button's starting tag, 1 when hidden and 0 when shown. CoolBarBottomResize
    // passes that tag on when it works out the free space.
    bool Hidden;
    const char* DropDown;
};
const TBottomButtonDef BottomButtons[] = {
    {"TbbCreateObject", nullptr, 45, true, nullptr},
    {"TbbDuplicates", nullptr, 85, true, nullptr},
    {"TbbPlay", "Show", 1, false, nullptr},
    {"TbbEncrypt", "Encrypt", 76, false, nullptr},
    {"TbbShare", "Share", 127, false, "PmShareAdditionalTasks"},
    {"TbbGeo", "Display on map", 125, false, nullptr},
    {"TbbResize", "Resize", 82, false, nullptr},
    {"TbbConvert", "Convert", 81, false, nullptr},
    {"TbbCrop", "Crop", 122, false, nullptr},
    {"TbbEditor", "Image editor", 91, false, nullptr},
    {"TbbPrint", "Print", 94, false, nullptr},
    {"-", nullptr, -1, false, nullptr},
    {"TbbOpenDirectory", "Open directory", 54, false, "PmLocations"},
    {"TbbRename", "Rename", 41, false, nullptr},
    {"TbbProperties", "Properties", 7, false, nullptr},
    {"TbbClear", "Clear", 4, true, nullptr},
};

// The preview bar's buttons and their positions in ImlPreview.
const std::pair<const char*, int> PreviewButtons[] = {
    {"TbPreviewPrevious", 12},  {"TbPreviewNext", 13}, {"TbPreviewRotateCW", 14},
    {"TbPreviewRotateCCW", 15}, {"TbPreviewOpen", 16}, {"TbPreviewInfo", 17},
};

// A menu entry: caption, shown shortcut, program icon (-1 none), level (1: in the entry above's sub-menu).
struct TEntryDef {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    int Icon;
    // Two levels are supported. A level 1 entry must follow its level 0 parent directly or after
    // other level 1 entries, as Directory1 and TextFile1 follow New1; BuildMenus looks one row
    // ahead to find out that a parent needs a sub-menu.
    int Level;
    // Applied once, when the menu is built. Code that wants the entry later makes it visible
    // through its action.
    bool Hidden;
};
// Entry names must be unique across the menu tables, because they share one lookup map in which a
// repeated name replaces the earlier entry. That is why the similar entries of other menus have
// names such as Directory2 and Refresh2.
const TEntryDef ItemMenu[] = {
    {"Open1", "Open", nullptr, 42, 0, false},
    {"SlideShow1", "Show", nullptr, 1, 0, false},
    {"NewWindow1", "New Window", nullptr, 51, 0, true},
    {"Shell1", "Open", nullptr, 0, 0, false},
    {"DBitem1", "Collection Item", nullptr, 15, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"Copy1", "Copy", "Ctrl+C", 31, 0, false},
    {"Cut2", "Cut", "Ctrl+X", 56, 0, false},
    {"Delete1", "Delete", "Del", 5, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"Rename1", "Rename", "F2", 41, 0, false},
    {"New1", "New", nullptr, 45, 0, true},
    {"Directory1", "Directory", nullptr, 46, 1, false},
    {"TextFile1", "New text file", nullptr, 98, 1, false},
    {"Refresh1", "Refresh", "F5", 2, 0, false},
    {"RefreshID1", "Refresh info", nullptr, 83, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"ImageEditor2", "Image editor", nullptr, 91, 0, false},
    {"Print1", "Print", "Ctrl+P", 94, 0, false},
    {"Resize1", "Resize", "Ctrl+R", 82, 0, false},
    {"Rotate1", "Rotate", nullptr, 25, 0, false},
    {"AsEXIF1", "By EXIF", nullptr, 119, 1, false},
    {"-", nullptr, nullptr, -1, 1, false},
    {"RotateCCW1", "Rotate left", nullptr, 28, 1, false},
    {"RotateCW1", "Rotate right", nullptr, 26, 1, false},
    {"Rotateon1801", "Rotate 180°", nullptr, 27, 1, false},
    {"SetasDesktopWallpaper1", "Set as desktop wallpaper", nullptr, 66, 0, false},
    {"Stretch1", "Stretch", nullptr, 66, 1, false},
    {"Center1", "Center", nullptr, 66, 1, false},
    {"Tile1", "Tile", nullptr, 66, 1, false},
    {"Othertasks1", "Other tasks", nullptr, 92, 0, false},
    {"Convert1", "Convert", nullptr, 81, 1, false},
    {"ExportImages1", "Export images", nullptr, 93, 1, false},
    {"Copywithfolder1", "Copy with folder", nullptr, 31, 1, false},
    {"MakeZavivuZedidi2", "Make portable viewer", nullptr, 63, 0, false},
    {"StenoGraphia1", "Data hiding", nullptr, 113, 0, false},
    {"AddHiddenInfo1", "Hide data in image", nullptr, 113, 1, false},
    {"ExtractHiddenInfo1", "Extract hidden data", nullptr, 114, 1, false},
    {"MiShare", "Share", "Ctrl+S", 127, 0, false},
    {"MiDisplayOnMap", "Display on map", "Ctrl+M", 125, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"MiShelf", "Shelve", "Ctrl+Q", 126, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"EnterPassword1", "Enter password", nullptr, 78, 0, false},
    {"CryptFile1", "Encrypt file", "Ctrl+Shift+E", 76, 0, false},
    {"ResetPassword1", "Decrypt file", "Ctrl+Shift+D", 77, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"AddFile1", "Add to collection", nullptr, 24, 0, false},
    {"MiImportImages", "Import pictures", nullptr, 123, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"MapCD1", "Map CD with collection", nullptr, 117, 0, true},
    {"Properties1", "Properties", nullptr, 7, 0, false},
};
const TEntryDef ListMenu[] = {
    {"OpenInNewWindow1", "Open in new window", nullptr, 51, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"Paste1", "Paste", "Ctrl+V", 32, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"Addfolder1", "Add to collection", nullptr, 24, 0, false},
    {"MakeZavivuZedidi1", "Make portable viewer", nullptr, 63, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"MiViewSettings", "View settings", nullptr, 61, 0, false},
    {"MiShowPrivatePhotos", "Show private photos", nullptr, 8, 1, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"MakeNew1", "Make new", nullptr, 45, 0, false},
    {"Directory2", "Directory", nullptr, 46, 1, false},
    {"TextFile2", "Text file", nullptr, 98, 1, false},
    {"Refresh2", "Refresh", "F5", 2, 0, false},
    {"SelectAll1", "Select all", "Ctrl+A", 36, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"Sortby1", "Sort by", nullptr, 106, 0, false},
    {"Nosorting1", "No sorting", nullptr, 4, 1, false},
    {"FileName1", "File name", nullptr, 7, 1, false},
    {"Rating1", "Rating", nullptr, 3, 1, false},
    {"Size1", "File size", nullptr, 82, 1, false},
    {"Type1", "File type", nullptr, 109, 1, false},
    {"Modified1", "Modify date", nullptr, 108, 1, false},
    {"Number1", "Number", nullptr, 41, 1, false},
    {"ViewsCount1", "View count", nullptr, 131, 1, false},
    {"SetFilter1", "Set filter", "Ctrl+F", 107, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"Exit2", "Exit", nullptr, 11, 0, false},
};
const TEntryDef TreeMenu[] = {
    {"MiTreeViewOpenInNewWindow", "Open in new window", nullptr, 42, 0, false},
    {"MiTreeViewRefresh", "Refresh", nullptr, 2, 0, false},
};
const TEntryDef HelpMenu[] = {
    {"MiHelp", "Help", "F1", 40, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"MiAbout", "About", nullptr, 40, 0, false},
    {"MiHomePage", "Go to home page", nullptr, 67, 0, false},
    {"MiAuthorEmail", "Email author", nullptr, 75, 0, false},
    {"MiCheckUpdates", "Check for updates", nullptr, 86, 0, false},
};
const TEntryDef OptionsMenu[] = {
    {"MiCDExport", "Export images to CD", nullptr, 116, 0, false},
    {"MiCDMapping", "CD mapping", nullptr, 117, 0, false},
};
const TEntryDef ShareMenu[] = {
    {"MiShareImageAndGetUrl", "Generate link", nullptr, 130, 0, false},
};
// Menus of other parts whose entries' captions and icons are set here.
const TEntryDef PathMenu[] = {
    {"MiCopyAddress", "Copy address", nullptr, -1, 0, false},
    {"MiEditAddress", "Edit address", nullptr, -1, 0, false},
};
const TEntryDef SearchModeMenu[] = {
    {"Searchfiles1", "Search in directory", nullptr, -1, 0, false},
    {"SearchfileswithEXIF1", "Search in directory (with EXIF)", nullptr, -1, 0, false},
    {"Searchincollection1", "Search in collection", nullptr, -1, 0, false},
};
const TEntryDef DragModeMenu[] = {
    {"MiDragCopy", "Copy", nullptr, -1, 0, false},
    {"MiDragMove", "Move", nullptr, -1, 0, false},
    {"-", nullptr, nullptr, -1, 0, false},
    {"MiDragCancel", "Cancel", nullptr, -1, 0, false},
};
const TEntryDef ListViewTypeMenu[] = {
    {"Thumbnails1", "Thumbnail", nullptr, -1, 0, false}, {"Tile2", "Tile", nullptr, -1, 0, false},
    {"Icons1", "Icons", nullptr, -1, 0, false},          {"List1", "List", nullptr, -1, 0, false},
    {"SmallIcons1", "Table", nullptr, -1, 0, false},     {"Grid1", "Grid", nullptr, -1, 0, false},
};
const TEntryDef RatingMenu[] = {
    {"N00", "0", "Ctrl+0", 4, 0, false},  {"N01", "1", "Ctrl+1", 17, 0, false},
    {"N02", "2", "Ctrl+2", 18, 0, false}, {"N03", "3", "Ctrl+3", 19, 0, false},
    {"N04", "4", "Ctrl+4", 20, 0, false}, {"N05", "5", "Ctrl+5", 21, 0, false},
};
const TEntryDef InfoGroupMenu[] = {
    {"MiInfoGroupFind", "Find pictures", nullptr, 10, 0, false},     {"-", nullptr, nullptr, -1, 0, false},
    {"MiInfoGroupRemove", "Remove from list", nullptr, 4, 0, false}, {"-", nullptr, nullptr, -1, 0, false},
    {"MiInfoGroupProperties", "Properties", nullptr, 7, 0, false},
};

struct TMenuDef {
    const char* Name;
    const TEntryDef* Entries;
    int Count;
};
// The array length is deduced from the table, so the count follows when rows are added or removed.
// Passing a pointer instead of the array itself would not compile.
template <int N> constexpr TMenuDef MenuDef(const char* name, const TEntryDef (&entries)[N]) {
    return {name, entries, N};
}
const TMenuDef Menus[] = {
    MenuDef("PmItemPopup", ItemMenu),       MenuDef("PmListPopup", ListMenu),
    MenuDef("PmTreeView", TreeMenu),        MenuDef("PmHelp", HelpMenu),
    MenuDef("PmOptions", OptionsMenu),      MenuDef("PmShareAdditionalTasks", ShareMenu),
    MenuDef("PmPathMenu", PathMenu),        MenuDef("PmSearchMode", SearchModeMenu),
    MenuDef("PmDragMode", DragModeMenu),    MenuDef("PmListViewType", ListViewTypeMenu),
    MenuDef("RatingPopupMenu", RatingMenu), MenuDef("PmInfoGroup", InfoGroupMenu),
};
// Menus the other parts fill at run time.
const char* const EmptyMenus[] = {"PopupMenuBack",         "PopupMenuForward", "PmCut",      "PmCopy",
                                  "PopupMenuZoomDropDown", "PmDBList",         "PmLocations"};

// Entries whose command is this frame's own; every other entry waits for its part.
const char* const OwnCommands[] = {"MiHelp",         "MiHomePage",       "MiAuthorEmail",
                                   "MiCheckUpdates", "TbbOpenDirectory", "TbHelp"};

QString Text(const char* text) {
    return QString::fromUtf8(text);
}

bool IsOwnCommand(const QString& name) {
    for (const char* command : OwnCommands)
        if (name == Text(command))
            return true;
    return false;
}

QIcon ProgramIcon(int index) {
    // A negative index gives an empty icon, which also clears a picture when it is set on an
    // action that had one.
    return index < 0 ? QIcon() : Icons().GetQIcon(index);
}

} // namespace

const QStringList& MainToolBarButtonNames() {
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    // Separators are included as "-", which lets the list show the whole order of the bar.
    static const QStringList names = [] {
        QStringList list;
        for (const TMainButton& button : MainButtons)
            list << Text(button.Name);
        return list;
    }();
    return names;
}

const QStringList& BottomToolBarButtonNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const TBottomButtonDef& button : BottomButtons)
            list << Text(button.Name);
        return list;
    }();
    return names;
}

QStringList ToolBarIconNames(bool gray, bool small) {
    QStringList names;
    // The suffixes are added in a fixed order, gray before small: EXPLORER_CUT becomes
    // EXPLORER_CUT_GRAY_SMALL when both are asked for, and stays EXPLORER_CUT when neither is. The
    // base order is kept, so positions agree between the normal and the gray set.
    for (const char* base : ToolBarIconBaseNames)
        names << Text(base) + (gray ? QStringLiteral("_GRAY") : QString()) +
                     (small ? QStringLiteral("_SMALL") : QString());
    return names;
}

TExplorerToolBars::TExplorerToolBars(TThreadForm& window, TExplorerFrame& frame, IExplorerFrameHost& host)
    : QObject(&window), FWindow(window), FFrame(frame), FHost(host) {
    // The menus come first: AddButton takes a drop-down from FMenus, and a menu not yet there
    // would leave the button with a null menu.
    BuildMenus();
    BuildMainToolBar();
    BuildBottomToolBar();
    BuildPreviewToolBar();

    FTmrDelayedStart = new QTimer(this);
    FTmrDelayedStart->setObjectName(QStringLiteral("TmrDelayedStart"));
    // The timer is only prepared here. FormShow starts it on the first show, and its slot stops it
    // again, so it fires once.
    FTmrDelayedStart->setInterval(DelayedStartMs);
    connect(FTmrDelayedStart, &QTimer::timeout, this, &TExplorerToolBars::TmrDelayedStartTimer);
    FTmrMapStarted = new QTimer(this);
    FTmrMapStarted->setObjectName(QStringLiteral("TmrMapStarted"));
    FTmrMapStarted->setInterval(1);
    connect(FTmrMapStarted, &QTimer::timeout, this, &TExplorerToolBars::TmrMapStartedTimer);

    FVolumes = new Zarvik::TShellNotification(this);
    FVolumes->setObjectName(QStringLiteral("VolumeNotification"));
    // The watch is configured for drives being added and removed but not switched on yet. FormShow
    // activates it, so drive changes are followed from the first show onwards.
    FVolumes->SetWatchEvents(
        {Zarvik::TNotificationEvent::neDriveAdd, Zarvik::TNotificationEvent::neDriveRemove});
    connect(FVolumes, &Zarvik::TShellNotification::OnDriveAdd, this,
            [this](QObject*, const QString& path) { DriveAdded(path); });
    connect(FVolumes, &Zarvik::TShellNotification::OnDriveRemove, this,
            [this](QObject*, const QString& path) { DriveRemoved(path); });

    // The filters are installed after the bars exist, since FToolBarBottom is one of the watched
    // objects. eventFilter tells the sources apart by comparing pointers.
    FFrame.PnTopMenu->installEventFilter(this);
    FFrame.MainPanel->installEventFilter(this);
    FToolBarBottom->installEventFilter(this);
    FWindow.installEventFilter(this);
}

// The timers and the drive watch are children of this object, and the menus are children of the
// window, so Qt's parent ownership deletes them.
TExplorerToolBars::~TExplorerToolBars() = default;

// Creates an entry whose object name doubles as its command name. The lambda keeps a copy of that
// name rather than a handler, so a handler installed or replaced later is found at the moment of
// the click.
QAction* TExplorerToolBars::AddEntry(QMenu* menu, const QString& name, const QString& caption,
                                     const QString& shortcut, int icon) {
    auto* action = new QAction(caption, menu);
    action->setObjectName(name);
    action->setProperty(ImageIndexProperty, icon);
    action->setProperty(TagProperty, 0);
    if (!shortcut.isEmpty()) {
        // Shown only: the window's key handling runs the command.
        action->setShortcut(QKeySequence(shortcut));
        // A widget shortcut fires only while a widget holding the action has the focus, which
        // keeps the key from running the command a second time beside the window's own key
        // handling.
        action->setShortcutContext(Qt::WidgetShortcut);
        // Some platforms leave shortcuts out of context menus by default; without this line the
        // key text could be missing there.
        action->setShortcutVisibleInContextMenu(true);
    }
    menu->addAction(action);
    FEntries.insert(name, action);
    connect(action, &QAction::triggered, this, [this, name] { RunHandler(name); });
    return action;
}

QMenu* TExplorerToolBars::AddMenu(const QString& name) {
    auto* menu = new QMenu(&FWindow);
    menu->setObjectName(name);
    FMenus.insert(name, menu);
    return menu;
}

// The parent entry is the sub-menu's own action, registered under the plain name, while the
// sub-menu object gets the suffix: for New1 the action is New1 and the menu is New1Menu. The
// sub-menu is not put into FMenus, so Menu() does not find it; it is reached through
// Entry(name)->menu().
QMenu* TExplorerToolBars::AddSubMenu(QMenu* menu, const QString& name, const QString& caption, int icon) {
    auto* sub = new QMenu(caption, menu);
    sub->setObjectName(name + QStringLiteral("Menu"));
    QAction* action = sub->menuAction();
    action->setObjectName(name);
    action->setProperty(ImageIndexProperty, icon);
    action->setProperty(TagProperty, 0);
    menu->addMenu(sub);
    FEntries.insert(name, action);
    return sub;
}

// Walks each table once, remembering the last sub-menu opened. For Rotate1 the next row, AsEXIF1,
// has level 1, so Rotate1 becomes a sub-menu, and the rows up to Rotateon1801, including the
// separator at level 1, go into it. The level 0 row after that returns to the main menu.
void TExplorerToolBars::BuildMenus() {
    for (const TMenuDef& def : Menus) {
        QMenu* menu = AddMenu(Text(def.Name));
        QMenu* sub = nullptr;
        for (int i = 0; i < def.Count; ++i) {
            const TEntryDef& entry = def.Entries[i];
            const bool hasSub = i + 1 < def.Count && def.Entries[i + 1].Level == 1 && entry.Level == 0;
            QMenu* target = entry.Level == 1 && sub ? sub : menu;
            if (Text(entry.Name) == Separator) {
                target->addSeparator();
                continue;
            }
            QAction* action = nullptr;
            if (hasSub) {
                sub = AddSubMenu(menu, Text(entry.Name), Text(entry.Caption), entry.Icon);
                action = sub->menuAction();
            } else {
                action = AddEntry(target, Text(entry.Name), Text(entry.Caption),
                                  entry.Shortcut ? Text(entry.Shortcut) : QString(), entry.Icon);
                // A sub-menu parent skips this step and so keeps the enabled state Qt gives its
                // action. Plain entries are disabled here until a handler arrives, unless the
                // command is built in.
                UpdateEnabled(action);
            }
            // The untranslated caption is stored with the action so that LoadLanguage can
            // translate from the source text each time rather than from an already translated one.
            action->setProperty("Caption", Text(entry.Caption));
            action->setVisible(!entry.Hidden);
        }
    }
    for (const char* name : EmptyMenus)
        AddMenu(Text(name));
    // The collection item sub-menu is filled when the item menu opens.
    FEntries.value(QStringLiteral("DBitem1"))
        ->setMenu(new QMenu(FMenus.value(QStringLiteral("PmItemPopup"))));
    // Repeated after the menu has been attached, because UpdateEnabled treats an entry with a menu
    // as enabled. The first call, made while DBitem1 was still a plain entry, had left it
    // disabled.
    UpdateEnabled(FEntries.value(QStringLiteral("DBitem1")));
    connect(FMenus.value(QStringLiteral("PmListPopup")), &QMenu::aboutToShow, this,
            &TExplorerToolBars::PmListPopupPopup);
    connect(FMenus.value(QStringLiteral("PmOptions")), &QMenu::aboutToShow, this,
            &TExplorerToolBars::PmOptionsPopup);
    // These two menus hang from buttons on the bottom bar. Their show event is caught so that
    // PlaceMenuAboveButton can move them above the bar.
    FMenus.value(QStringLiteral("PmShareAdditionalTasks"))->installEventFilter(this);
    FMenus.value(QStringLiteral("PmLocations"))->installEventFilter(this);
}

QToolBar* TExplorerToolBars::MakeToolBar(QWidget* pane, const QString& name, int iconSize) {
    auto* bar = new QToolBar(pane);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(iconSize, iconSize));
    return bar;
}

// Creates a button and registers it twice: by name, for commands and lookups, and together with
// the action the bar made for it, for SetButtonShown. The bar takes ownership of the button.
QToolButton* TExplorerToolBars::AddButton(QToolBar* bar, const QString& name, int icon, int tag,
                                          const char* dropDown) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setProperty(ImageIndexProperty, icon);
    button->setProperty(TagProperty, tag);
    if (dropDown) {
        button->setMenu(FMenus.value(Text(dropDown)));
        // The button is split in two: the arrow opens the menu, while the main part still emits
        // clicked and runs the named command.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    connect(button, &QToolButton::clicked, this, [this, name] { RunHandler(name); });
    FButtons.insert(name, button);
    FButtonActions.insert(button, bar->addWidget(button));
    // Handlers are normally installed after construction, so most buttons start disabled here and
    // are enabled by SetHandler.
    button->setEnabled(FHandlers.contains(name) || IsOwnCommand(name));
    return button;
}

void TExplorerToolBars::BuildMainToolBar() {
    FToolBarMain = MakeToolBar(FFrame.PnTopMenu, QStringLiteral("ToolBarMain"), NormalIconSize);
    FToolBarMain->installEventFilter(this);
    // Without mouse tracking a widget receives move events only while a mouse button is held, and
    // ToolBarMainMouseMove would not run on a plain hover.
    FToolBarMain->setMouseTracking(true);
    FFrame.PnTopMenu->layout()->addWidget(FToolBarMain);
    // The cast is unchecked, so the top panel must have a box layout by the time this runs. The
    // stretch takes the space left over after the bar.
    static_cast<QBoxLayout*>(FFrame.PnTopMenu->layout())->addStretch(1);
    for (const TMainButton& def : MainButtons) {
        const QString name = Text(def.Name);
        if (name == Separator) {
            FToolBarMain->addSeparator();
            continue;
        }
        QToolButton* button = AddButton(FToolBarMain, name, def.Icon, 0, def.DropDown);
        button->setToolButtonStyle(name == QStringLiteral("TbOptions") ? Qt::ToolButtonTextBesideIcon
                                                                       : Qt::ToolButtonIconOnly);
        button->setProperty("Hint", def.Hint ? Text(def.Hint) : QString());
        // TbSort is created although it is hidden, so lookups by name still find it and it takes
        // part in the icon order of the table.
        SetButtonShown(button, name != QStringLiteral("TbSort"));
    }
    // Help drops its menu down on any click: that is its command.
    QToolButton* help = FButtons.value(QStringLiteral("TbHelp"));
    // With an instant popup a press anywhere on the button opens the menu, so RunHandler needs no
    // branch for TbHelp.
    help->setPopupMode(QToolButton::InstantPopup);
    // The portable copy imports nothing.
    if (FolderView())
        SetButtonShown(FButtons.value(QStringLiteral("TbImport")), false);
}

void TExplorerToolBars::BuildBottomToolBar() {
    FToolBarBottom = MakeToolBar(FFrame.PnBottomToolBar, QStringLiteral("ToolBarBottom"), SmallIconSize);
    FFrame.PnBottomToolBar->layout()->addWidget(FToolBarBottom);
    for (const TBottomButtonDef& def : BottomButtons) {
        const QString name = Text(def.Name);
        if (name == Separator) {
            FToolBarBottom->addSeparator();
            continue;
        }
        QToolButton* button = AddButton(FToolBarBottom, name, def.Icon, def.Hidden ? 1 : 0, def.DropDown);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFixedHeight(BottomButtonHeight);
        button->setProperty("Caption", def.Caption ? Text(def.Caption) : QString());
        SetButtonShown(button, !def.Hidden);
    }
}

void TExplorerToolBars::BuildPreviewToolBar() {
    FToolBarPreview = MakeToolBar(FFrame.TsMediaPreview, QStringLiteral("ToolBarPreview"), SmallIconSize);
    // A page without a layout is accepted: the bar then remains a plain child of the page. With a
    // layout, the stretch placed ahead of the bar pushes it to the far end.
    if (QLayout* layout = FFrame.TsMediaPreview->layout()) {
        static_cast<QBoxLayout*>(layout)->addStretch(1);
        layout->addWidget(FToolBarPreview);
        layout->setAlignment(FToolBarPreview, Qt::AlignHCenter);
    }
    for (const auto& [name, icon] : PreviewButtons)
        AddButton(FToolBarPreview, Text(name), icon, 0, nullptr);
}

QToolButton* TExplorerToolBars::Button(const QString& name) const {
    return FButtons.value(name);
}

QMenu* TExplorerToolBars::Menu(const QString& name) const {
    return FMenus.value(name);
}

QAction* TExplorerToolBars::Entry(const QString& name) const {
    return FEntries.value(name);
}

// Installs, replaces or, given an empty function, removes the handler of a name, then refreshes
// the menu entry and the button of that name. Either may be absent. Built-in commands stay enabled
// without a handler, and RunHandler prefers its built-in branch over a handler installed for the
// same name.
void TExplorerToolBars::SetHandler(const QString& name, std::function<void()> handler) {
    if (handler)
        FHandlers.insert(name, std::move(handler));
    else
        FHandlers.remove(name);
    if (QAction* action = FEntries.value(name))
        UpdateEnabled(action);
    // A name with no record in FAllowed counts as allowed, so SetAllowed has to be called only for
    // commands that can be forbidden.
    if (QToolButton* button = FButtons.value(name))
        button->setEnabled((FHandlers.contains(name) || IsOwnCommand(name)) && FAllowed.value(name, true));
}

// Pairs each command that may rightly stay without a handler with the reason for it.
// UnhandledCommands leaves these names out of its result.
const std::vector<TExplorerToolBars::TOptionalCommand>& TExplorerToolBars::OptionalCommands() {
    static const std::vector<TOptionalCommand> commands = {
        {"TbSort", "never shown: the list's sort comes from the list menu"},
        {"TbbGeo", "the map needs the web engine's module; without it the map tab is disabled too"},
        {"MiDisplayOnMap", "the map needs the web engine's module"},
        {"MiShare", "sharing exists only when the album service is configured"},
        {"TbbShare", "sharing exists only when the album service is configured"},
        {"MiShareImageAndGetUrl", "sharing exists only when the album service is configured"},
    };
    return commands;
}

// Returns the sorted names of commands that would do nothing when chosen. Entries that open a
// sub-menu are skipped, since they have no command of their own, and a name that is both an entry
// and a button is listed once.
QStringList TExplorerToolBars::UnhandledCommands() const {
    QStringList names;
    const auto optional = [](const QString& name) {
        const auto& commands = OptionalCommands();
        return std::any_of(commands.begin(), commands.end(),
                           [&name](const TOptionalCommand& command) { return name == Text(command.Name); });
    };
    const auto unhandled = [this, &optional](const QString& name) {
        return !name.isEmpty() && !FHandlers.contains(name) && !IsOwnCommand(name) && !optional(name);
    };
    for (auto it = FEntries.cbegin(); it != FEntries.cend(); ++it)
        if (!it.value()->menu() && !it.value()->isSeparator() && unhandled(it.key()))
            names << it.key();
    for (auto it = FButtons.cbegin(); it != FButtons.cend(); ++it)
        if (unhandled(it.key()) && !names.contains(it.key()))
            names << it.key();
    names.sort();
    return names;
}

void TExplorerToolBars::SetAllowed(const QString& name, bool allowed) {
    FAllowed.insert(name, allowed);
    // Installing the current handler again refreshes the entry and the button under the new
    // permission. If there is no handler, the value is an empty function and SetHandler takes its
    // removal path, which changes nothing in the map.
    SetHandler(name, FHandlers.value(name));
}

bool TExplorerToolBars::IsOffered(const QString& name) const {
    return (FHandlers.contains(name) || IsOwnCommand(name)) && FAllowed.value(name, true);
}

// Shows or hides a bottom button by its name and optionally gives it a new caption. An unknown
// name is ignored and an empty caption keeps the present text. The caption is passed untranslated,
// because it is translated here.
void TExplorerToolBars::SetBottomButtonShown(const QString& name, bool shown, const QString& caption) {
    QToolButton* button = FButtons.value(name);
    if (!button)
        return;
    // The tag holds the wanted state, 0 for shown and 1 for hidden, apart from the visibility.
    // CoolBarBottomResize reads it at the next layout, so the two must be changed together.
    button->setProperty(TagProperty, shown ? 0 : 1);
    if (!caption.isEmpty())
        button->setText(FWindow.L(caption));
    SetButtonShown(button, shown);
}

void TExplorerToolBars::UpdateEnabled(QAction* action) {
    const QString name = action->objectName();
    // An entry that opens a submenu does its work there.
    bool enabled = IsOwnCommand(name) || FHandlers.contains(name) || action->menu();
    // This command depends on whether an update checker is present when the state is refreshed.
    // The result replaces the general rule, so a handler installed under this name does not enable
    // the entry.
    if (name == QStringLiteral("MiCheckUpdates"))
        enabled = UpdateCheck() != nullptr;
    action->setEnabled(enabled && FAllowed.value(name, true));
}

// The single path for clicks from menus and bars. Built-in names are tried first, then the
// installed handlers; a name with neither does nothing.
void TExplorerToolBars::RunHandler(const QString& name) {
    try {
        if (name == QStringLiteral("MiHelp"))
            MiHelpClick();
        else if (name == QStringLiteral("MiHomePage"))
            MiHomePageClick();
        else if (name == QStringLiteral("MiAuthorEmail"))
            MiAuthorEmailClick();
        else if (name == QStringLiteral("MiCheckUpdates"))
            MiCheckUpdatesClick();
        else if (name == QStringLiteral("TbbOpenDirectory"))
            TbbOpenDirectoryClick();
        else if (const auto handler = FHandlers.constFind(name); handler != FHandlers.cend())
            (*handler)();
    } catch (const std::exception& error) {
        // Qt does not support exceptions passing through its event loop from a slot, so a failed
        // command ends here with a log entry and the window keeps running.
        EventLogException(error);
    }
}

// A widget placed on a QToolBar has to be hidden through the action returned by addWidget; hiding
// the widget itself would not work reliably, because the bar's layout manages its visibility.
void TExplorerToolBars::SetButtonShown(QToolButton* button, bool shown) {
    if (QAction* action = FButtonActions.value(button))
        action->setVisible(shown);
}

// Reads the size setting on each call and starts a new list, so loading again after the setting
// changes yields the other size: 16 pixels for small buttons, 32 otherwise. Both the normal and
// the gray list must be reloaded then, since ApplyMainIcons combines them.
void TExplorerToolBars::LoadToolBarIcons(TSIImageList& list, bool gray) {
    const bool small = AppSettings().ReadBool(SectionOptions, KeyUseSmallToolBarButtons, false);
    const int size = small ? SmallIconSize : NormalIconSize;
    list = TSIImageList(size, size);
    for (const QString& name : ToolBarIconNames(gray, small)) {
        const QImage icon = LoadIconFromResourceEx(name, size);
        if (icon.isNull())
            EventLog(QStringLiteral("Tool bar icon missing: ") + name);
        list.Add(icon);
    }
}

void TExplorerToolBars::LoadToolBarNormaIcons() {
    LoadToolBarIcons(FNormalImages, false);
}

void TExplorerToolBars::LoadToolBarGrayedIcons() {
    LoadToolBarIcons(FDisabledImages, true);
}

// Gives one icon two pictures, so Qt switches to the gray one by itself when the button is
// disabled, for example when pasting is not possible. Both image lists must have been loaded
// beforehand.
void TExplorerToolBars::ApplyMainIcons() {
    for (const TMainButton& def : MainButtons) {
        QToolButton* button = FButtons.value(Text(def.Name));
        if (!button || def.Icon < 0)
            continue;
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(FNormalImages.Image(def.Icon)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(FDisabledImages.Image(def.Icon)), QIcon::Disabled);
        button->setIcon(icon);
    }
}

// Call this after the normal and the grayed icons are loaded. The icon size is set first and the
// panel height last, because the bar's size hint, from which the height is taken, depends on the
// icon size.
void TExplorerToolBars::AttachToolBarImages() {
    FToolBarMain->setIconSize(QSize(FNormalImages.Width(), FNormalImages.Height()));
    ApplyMainIcons();
    FToolBarMain->adjustSize();
    FFrame.PnTopMenu->setFixedHeight(FToolBarMain->sizeHint().height());
}

// Translates the bars, menu entries, tab titles and filter panel in one translation block. The
// block is closed on the failure path as well as on success, so BeginTranslate and EndTranslate
// stay paired when something throws.
void TExplorerToolBars::LoadLanguage() {
    FWindow.BeginTranslate();
    try {
        const auto L = [this](const QString& text) { return FWindow.L(text); };
        for (const TMainButton& def : MainButtons) {
            QToolButton* button = FButtons.value(Text(def.Name));
            if (!button)
                continue;
            const QString hint = def.Hint ? L(Text(def.Hint)) : QString();
            button->setToolTip(hint);
            button->setText(hint);
        }
        FToolBarMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        FButtons.value(QStringLiteral("TbOptions"))->setText(L(QStringLiteral("Options")));

        // The bottom captions change with captions off, so the bar lays out once.
        const auto showCaptions = [this](bool on) {
            const Qt::ToolButtonStyle style = on ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
            FToolBarBottom->setToolButtonStyle(style);
            for (QToolButton* button : FToolBarBottom->findChildren<QToolButton*>())
                button->setToolButtonStyle(style);
        };
        showCaptions(false);
        try {
            for (QToolButton* button : FToolBarBottom->findChildren<QToolButton*>()) {
                const QString caption = button->property("Caption").toString();
                // Buttons without a stored caption, such as TbbCreateObject and TbbClear's
                // neighbours in the hidden group, keep their text; theirs comes from
                // SetBottomButtonShown.
                if (!caption.isEmpty())
                    button->setText(L(caption));
            }
        } catch (...) {
            // The captions are switched back on before the error travels on, otherwise the bar
            // would be left showing icons alone.
            showCaptions(true);
            throw;
        }
        showCaptions(true);

        for (QAction* action : std::as_const(FEntries)) {
            const QString caption = action->property("Caption").toString();
            // Only entries carrying a stored caption are translated. Those added at run time
            // through AddEntry have none unless their creator sets the property, so their text is
            // left alone.
            if (!caption.isEmpty())
                action->setText(L(caption));
        }

        FFrame.PcTasks->setTabText(FFrame.PcTasks->indexOf(FFrame.TsExplorer), L(QStringLiteral("Explorer")));
        FFrame.PcTasks->setTabText(FFrame.PcTasks->indexOf(FFrame.TsInfo), L(QStringLiteral("Info")));
        FFrame.PcTasks->setTabText(FFrame.PcTasks->indexOf(FFrame.TsEXIF), L(QStringLiteral("EXIF")));
        FFrame.PcTasks->setTabText(FFrame.PcTasks->indexOf(FFrame.TsDetailedSearch),
                                   L(QStringLiteral("Search")));
        FFrame.PcRightPreview->setTabText(FFrame.PcRightPreview->indexOf(FFrame.TsGeoLocation),
                                          L(QStringLiteral("Map")));
        FFrame.PcRightPreview->setTabText(FFrame.PcRightPreview->indexOf(FFrame.TsMediaPreview),
                                          L(QStringLiteral("Preview")));
        FFrame.StAddress->setText(QStringLiteral("  ") + L(QStringLiteral("Address")) + u':');
        FFrame.WedFilter->SetWatermarkText(L(QStringLiteral("Filter content")));
        FFrame.CbFilterMatchCase->setText(L(QStringLiteral("Match case")));
        FFrame.LbFilter->setText(L(QStringLiteral("Filter")) + u':');
        FFrame.LbFilterInfo->setText(L(QStringLiteral("Sorry, but phrase not found!")));
        FFrame.WlResetFilter->SetText(L(QStringLiteral("Reset filter")));
        FFrame.VleExif->setHorizontalHeaderLabels({L(QStringLiteral("Key")), L(QStringLiteral("Value"))});
        FFrame.PePath->SetLoadingText(L(QStringLiteral("Loading...")));
    } catch (...) {
        FWindow.EndTranslate();
        throw;
    }
    FWindow.EndTranslate();
}

void TExplorerToolBars::LoadIcons() {
    // The bottom buttons change detached from their bar, so it lays out once.
    DetachToolBarButtons(FToolBarBottom);
    for (QToolButton* button : FToolBarBottom->findChildren<QToolButton*>())
        button->setIcon(ProgramIcon(button->property(ImageIndexProperty).toInt()));
    ReattachToolBarButtons(FToolBarBottom);

    // The order of the Add calls fixes the positions used in PreviewButtons. The star takes 0, the
    // five ratings 1 to 5, the gray delete picture 6 and the gray ratings 7 to 11, so the six
    // preview pictures begin at 12 with the previous arrow and end at 17 with the info panel.
    FPreviewImages = TSIImageList(SmallIconSize, SmallIconSize);
    const auto icon = [](int index) { return Icons().GetIconByIndex(index); };
    FPreviewImages.Add(icon(DB_IC_RATING_STAR));
    for (int i = DB_IC_TRATING_1; i <= DB_IC_TRATING_5; ++i)
        FPreviewImages.Add(icon(i));
    FPreviewImages.Add(GrayIconImage(icon(DB_IC_DELETE_INFO)));
    for (int i = DB_IC_TRATING_1; i <= DB_IC_TRATING_5; ++i)
        FPreviewImages.Add(GrayIconImage(icon(i)));
    for (const int index : {DB_IC_Z_PREVIOUS_NORM, DB_IC_Z_NEXT_NORM, DB_IC_ROTATE_90, DB_IC_ROTATE_270,
                            DB_IC_SLIDE_SHOW, DB_IC_INFOPANEL})
        FPreviewImages.Add(icon(index));

    DetachToolBarButtons(FToolBarPreview);
    try {
        for (QToolButton* button : FToolBarPreview->findChildren<QToolButton*>())
            button->setIcon(
                QPixmap::fromImage(FPreviewImages.Image(button->property(ImageIndexProperty).toInt())));
    } catch (...) {
        // The buttons are put back before the error is passed on, so a failed picture does not
        // leave the preview bar without its buttons.
        ReattachToolBarButtons(FToolBarPreview);
        throw;
    }
    ReattachToolBarButtons(FToolBarPreview);

    for (QAction* action : std::as_const(FEntries))
        action->setIcon(ProgramIcon(action->property(ImageIndexProperty).toInt()));

    TLoad::Instance().RequaredDBKernelIcons();
    FFrame.WlGoToShelf->SetImageList(&Icons().ImageList());
    FFrame.WlGoToShelf->SetImageIndex(DB_IC_SHELF);
}

// Takes the clipboard's state at the start, because the change signal connected in FormShow
// reports later changes and not what is already there.
void TExplorerToolBars::StartClipboardWatch() {
    FClipboardHasFiles = ::ClipboardHasFiles();
    UpdatePasteState();
}

void TExplorerToolBars::SetCollectionPanel(QWidget* panel) {
    FCollectionPanel = panel;
    // The panel shares the top row with the main bar, so its width changes how many buttons fit. A
    // null panel counts as width 0.
    PnTopMenuResize();
}

// Sums the size hints of everything on the main bar, asks the layout rules for the space, and lets
// five buttons appear or give way accordingly. Hidden buttons are part of the sum, so the total
// does not change when one gives way, and the result of one pass does not disturb the next.
void TExplorerToolBars::PnTopMenuResize() {
    // Separators and hidden buttons count too.
    int all = 0;
    for (QAction* action : FToolBarMain->actions())
        if (QWidget* widget = FToolBarMain->widgetForAction(action))
            all += widget->sizeHint().width();
    const int panel = FCollectionPanel ? FCollectionPanel->width() : 0;
    const QStringList order{QStringLiteral("TbUp"), QStringLiteral("TbForward"), QStringLiteral("TbZoomOut"),
                            QStringLiteral("TbCut"), QStringLiteral("TbCopy")};
    // Widths and names run in parallel: the result is read back by the same index, so the two
    // lists must keep the same order and length.
    std::vector<int> widths;
    for (const QString& name : order)
        widths.push_back(FButtons.value(name)->sizeHint().width());
    const std::vector<bool> shown = GiveWay(MainToolBarSpace(FFrame.PnTopMenu->width(), all, panel), widths);
    for (qsizetype i = 0; i < order.size(); ++i)
        SetButtonShown(FButtons.value(order[i]), shown[size_t(i)]);
    emit ToolBarsLaidOut();
}

// Collects width, tag and a mark for TbbEncrypt from each bottom button, then decides which of
// eight buttons remain visible. Separators have no button and are left out. Buttons outside the
// eight, such as TbbPlay, keep the visibility they have.
void TExplorerToolBars::CoolBarBottomResize() {
    std::vector<TBottomButton> buttons;
    for (const TBottomButtonDef& def : BottomButtons) {
        QToolButton* button = FButtons.value(Text(def.Name));
        if (!button)
            continue;
        buttons.push_back({button->sizeHint().width(), button->property(TagProperty).toInt(),
                           button->objectName() == QStringLiteral("TbbEncrypt")});
    }
    const QStringList order{QStringLiteral("TbbConvert"),       QStringLiteral("TbbCrop"),
                            QStringLiteral("TbbOpenDirectory"), QStringLiteral("TbbRename"),
                            QStringLiteral("TbbEditor"),        QStringLiteral("TbbPrint"),
                            QStringLiteral("TbbShare"),         QStringLiteral("TbbGeo")};
    std::vector<int> widths;
    for (const QString& name : order)
        widths.push_back(FButtons.value(name)->sizeHint().width());
    const std::vector<bool> shown = GiveWay(BottomToolBarSpace(FToolBarBottom->width(), buttons), widths);
    for (qsizetype i = 0; i < order.size(); ++i)
        SetButtonShown(FButtons.value(order[i]), shown[size_t(i)]);
    emit ToolBarsLaidOut();
}

void TExplorerToolBars::ToolBarMainMouseMove() {
    // The bar's hints stay up long enough to be read; -1 is Qt's own pause, longer than that anyway.
    for (QToolButton* button : FToolBarMain->findChildren<QToolButton*>()) {
        // A duration of 2000 becomes 5000, one of 8000 stays, and a negative one is left to Qt.
        const int pause = button->toolTipDuration();
        if (pause >= 0 && pause < HintHidePauseMs)
            button->setToolTipDuration(HintHidePauseMs);
    }
}

// Runs whenever the window receives a show event, which can happen again after it was hidden or
// minimised. The flag keeps the timers, the clipboard connection and the drive watch to the first
// time; focusing the list is repeated.
void TExplorerToolBars::FormShow() {
    if (FFirstShowPending) {
        if (auto* dragTimer = FWindow.findChild<QTimer*>(QStringLiteral("DragTimer")))
            dragTimer->start();
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            connect(clipboard, &QClipboard::dataChanged, this, &TExplorerToolBars::ClipboardChanged,
                    Qt::UniqueConnection);
        FVolumes->SetActive(true);
        FTmrDelayedStart->start();
        FFirstShowPending = false;
    }
    FFrame.ElvMain->setFocus();
    if (QToolButton* share = FButtons.value(QStringLiteral("TbbShare")))
        share->setPopupMode(QToolButton::MenuButtonPopup);
}

void TExplorerToolBars::ClipboardChanged() {
    FClipboardHasFiles = ::ClipboardHasFiles();
    UpdatePasteState();
}

bool TExplorerToolBars::PasteAllowed() const {
    // Uses the stored clipboard state rather than asking the clipboard again. The place type is
    // read afresh, so UpdatePasteState must also be called when the current place changes.
    return PasteEnabled(FClipboardHasFiles, FHost.CurrentPlaceType());
}

void TExplorerToolBars::UpdatePasteState() {
    SetAllowed(QStringLiteral("TbPaste"), PasteAllowed());
}

// Sets the list menu's entries just before it opens, from the place, the collection and the
// clipboard at that moment. An empty collection name counts as outside the collection folders and
// skips the path test.
void TExplorerToolBars::PmListPopupPopup() {
    const QString collection = FHost.CollectionFileName();
    const QString path = FHost.CurrentPlacePath();
    const bool inside = !collection.isEmpty() && PathInCollectionFolders(collection, path, true);
    const TListMenuState state =
        ListMenuState(FHost.CurrentPlaceType(), FolderView(), inside, ::ClipboardHasFiles());
    FEntries.value(QStringLiteral("MakeZavivuZedidi1"))->setVisible(state.MakePortable);
    FEntries.value(QStringLiteral("Paste1"))->setVisible(state.Paste);
    FEntries.value(QStringLiteral("MakeNew1"))->setVisible(state.MakeNew);
    FEntries.value(QStringLiteral("Addfolder1"))->setVisible(state.AddFolder);
    QAction* showPrivate = FEntries.value(QStringLiteral("MiShowPrivatePhotos"));
    const int icon = FHost.ShowPrivate() ? -1 : DB_IC_PRIVATE;
    // The index is stored along with the icon because LoadIcons draws entries from this property;
    // without it a reload would bring back the old picture. While private photos are shown the
    // index is -1 and the entry has no icon.
    showPrivate->setProperty(ImageIndexProperty, icon);
    showPrivate->setIcon(ProgramIcon(icon));
}

void TExplorerToolBars::PmOptionsPopup() {
    FEntries.value(QStringLiteral("MiCDExport"))->setVisible(!FolderView());
}

void TExplorerToolBars::TbbOpenDirectoryClick() {
    QMenu* menu = FMenus.value(QStringLiteral("PmLocations"));
    // The position given here is provisional: the menu's show event leads to PlaceMenuAboveButton,
    // which moves it above the bar.
    menu->popup(GetControlBottomLeftOnScreen(FButtons.value(QStringLiteral("TbbOpenDirectory"))));
}

// Accepts just the two menus that hang from the bottom bar and throws for another one;
// eventFilter, its caller, logs the exception.
void TExplorerToolBars::PlaceMenuAboveButton(QMenu* menu) {
    QToolButton* button = nullptr;
    if (menu == FMenus.value(QStringLiteral("PmShareAdditionalTasks")))
        button = FButtons.value(QStringLiteral("TbbShare"));
    else if (menu == FMenus.value(QStringLiteral("PmLocations")))
        button = FButtons.value(QStringLiteral("TbbOpenDirectory"));
    if (!button)
        throw Exception(CantFindButtonForMenu);
    // Despite the variable's name this is the top edge of the bar on the screen. It is the line
    // the menu's lower edge is fitted to, and it must be in global coordinates, as the geometry of
    // a popup is.
    const int bottom = FToolBarBottom->mapToGlobal(QPoint(0, 0)).y();
    menu->setGeometry(MenuAboveButton(menu->geometry(), bottom));
}

void TExplorerToolBars::OpenSitePage(const QString& address) {
    // The site's address is a placeholder in builds without one, and the desktop may have no browser:
    // the user is told rather than left with a click that does nothing.
    QString text;
    if (IsSitePlaceholder())
        text = FWindow.LF(QStringLiteral("This copy of Lumoria has no web site, so {0} cannot be opened."),
                          {address});
    else if (!OpenSiteAddress(address))
        text = FWindow.LF(QStringLiteral("The desktop could not open {0}."), {address});
    if (!text.isEmpty())
        MessageBoxDB(&FWindow, text, FWindow.L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
}

// The manual is looked up only when the build has no web site. An empty path therefore means
// either that the site can be used or that no manual was found, and OpenSitePage handles both, by
// opening the page or by telling the user.
void TExplorerToolBars::MiHelpClick() {
    // Without a web site the manual the program ships is the help.
    const QString manual = IsSitePlaceholder() ? GetManualFile() : QString();
    if (manual.isEmpty()) {
        OpenSitePage(GetHelpPageAddress());
        return;
    }
    // The program's own opener: a reader that needs a terminal gets one instead of running unseen.
    if (!OpenWithDefaultApplication({manual}))
        MessageBoxDB(&FWindow, FWindow.LF(QStringLiteral("The desktop could not open {0}."), {manual}),
                     FWindow.L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
}

void TExplorerToolBars::MiHomePageClick() {
    OpenSitePage(GetHomePageAddress());
}

namespace {

// Whether the desktop has a mail program for "mailto:" addresses that shows a window of its own.
bool HasMailProgram() {
    for (const TDesktopEntry& entry :
         TDesktopApplications().ApplicationsForType(QStringLiteral("x-scheme-handler/mailto")))
        if (!entry.Terminal)
            return true;
    return false;
}

} // namespace

// The checks go from the build to the desktop to the sending itself, and the first that fails
// supplies the text. SendMailToSupport is thus reached only with a real address and a mail program
// present.
void TExplorerToolBars::MiAuthorEmailClick() {
    // A click that opens no mail says why: the build may carry no real address, and the desktop may
    // have no mail program (the opener then fails out of sight).
    QString text;
    if (IsSupportMailPlaceholder())
        text = FWindow.L(QStringLiteral("This copy of Lumoria has no support address, so no mail can be "
                                        "written to its authors."));
    else if (!HasMailProgram())
        text = FWindow.LF(QStringLiteral("No mail program is set up on this desktop to write to {0}."),
                          {GetSupportMailAddress()});
    else if (!SendMailToSupport())
        text = FWindow.LF(QStringLiteral("The desktop could not open {0}."), {GetSupportMailAddress()});
    if (!text.isEmpty())
        MessageBoxDB(&FWindow, text, FWindow.L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
}

void TExplorerToolBars::MiCheckUpdatesClick() {
    if (const auto check = UpdateCheck())
        check->StartForegroundCheck();
}

// The selection is cleared before the refresh, so it does not refer to items of the listing about
// to be replaced.
void TExplorerToolBars::ReloadAfterDeviceChange() {
    FHost.ClearSelection();
    FHost.RefreshPlace();
}

// The path is not needed, because a new drive is picked up by reading the place again.
// DriveRemoved, in contrast, uses the path to take that single item out of the list.
void TExplorerToolBars::DriveAdded(const QString&) {
    const TMountAction action = MountAction(true, FHost.CurrentPlaceType(), FHost.FolderTreeExists());
    if (action.Reload)
        ReloadAfterDeviceChange();
    if (action.ReloadTree)
        FHost.RestartTreeReload(TreeReloadAfterDeviceMs);
}

void TExplorerToolBars::DriveRemoved(const QString& mountPoint) {
    const TMountAction action = MountAction(false, FHost.CurrentPlaceType(), FHost.FolderTreeExists());
    if (action.RemoveItem)
        FHost.RemoveListItem(mountPoint);
    // The tree reload is restarted with a delay instead of run at once, so several device changes
    // close together can lead to a single reload.
    if (action.ReloadTree)
        FHost.RestartTreeReload(TreeReloadAfterDeviceMs);
}

// This notice does not say whether something came or went, so the computer's listing is reloaded
// as a whole and MountAction is not consulted.
void TExplorerToolBars::DeviceNodesChanged() {
    if (FHost.CurrentPlaceType() == EXPLORER_ITEM_MYCOMPUTER)
        ReloadAfterDeviceChange();
    if (FHost.FolderTreeExists())
        FHost.RestartTreeReload(TreeReloadAfterDeviceMs);
}

void TExplorerToolBars::DirectoryWatchEnded(const TGUID& state) {
    // The state is compared with the window's present identifiers, so that a watch started for an
    // earlier state can be told from one that belongs to what is shown now.
    if (WatchEndClosesWindow(state, FWindow.GetStateID(), FWindow.SubStateID()))
        FWindow.close();
}

void TExplorerToolBars::TmrDelayedStartTimer() {
    // A QTimer repeats until stopped, so stopping it first turns it into a single delayed run. The
    // shelf is then requested before the event that reports it as changed goes out.
    FTmrDelayedStart->stop();
    PhotoShelf();
    CollectionEvents().DoIDEvent(&FWindow, 0, TChangedFields{cfShelf}, TEventValues());
}

// Finishes the map's start once control is back in the event loop. The started flag is set even if
// no map page exists; the remaining steps need the page.
void TExplorerToolBars::TmrMapStartedTimer() {
    FTmrMapStarted->stop();
    FMapStarted = true;
    IMapPage* page = FHost.MapPage();
    if (!page)
        return;
    const std::optional<TMapLocation> location = FHost.HeldMapLocation();
    // The plan is computed from the page's tag before the tag is reset below, so the order of
    // these steps must stay.
    const TMapStartPlan plan = MapStartPlan(page->Tag(), location.has_value(),
                                            AppSettings().ReadInteger(SectionExplorer, KeyMapZoom, 1));
    if (plan.ResetTag)
        page->SetTag(0);
    if (plan.ShowLocation)
        page->ShowLocation(*location);
    if (plan.SendItem)
        page->SendCurrentItem();
    if (plan.RequestLocation)
        IPLocationRequest();
    if (page->ScriptWindowKnown())
        page->SetPanoramioShown(FHost.PanoramioShown());
}

QString TExplorerToolBars::IPLocationServer() {
    // The setting overrides the server; without one the site's root address is used.
    return AppSettings().ReadString(SectionExplorer, KeyIPLocationServer, GetSiteRootAddress());
}

// Downloads the location text on a worker task so the window does not wait for the network, then
// hands the reply to the map page. An address refused by IPLocationAddress comes back empty and is
// logged, and nothing is downloaded.
void TExplorerToolBars::IPLocationRequest() {
    const QString address = IPLocationAddress(
        IPLocationServer(), ResolveLanguageString(QStringLiteral("{LNG}")), GetProgramVersionString());
    if (address.isEmpty()) {
        EventLog(QStringLiteral("IP location: the service address is not an https address"));
        return;
    }
    // The window part may be destroyed during the download. The guarded pointer becomes null then,
    // and it is tested inside the synchronised step, where the object is actually used.
    QPointer<TExplorerToolBars> self(this);
    TThreadTask::CreateForWindow(&FWindow, [self, address](TThreadTask& thread) {
        const QString reply = DownloadText(address);
        TThreadTask::ThreadSynchronizeProc(thread, [self, reply] {
            if (!self || reply.isEmpty())
                return;
            // The page is fetched after the download rather than captured before it, since it may
            // have gone or may not have its script ready when the reply arrives.
            IMapPage* page = self->FHost.MapPage();
            if (page && page->ScriptWindowKnown())
                page->TryToResolvePosition(IPLocationReplyForPage(reply));
        });
    });
}

// Routes the watched widgets' events to the methods above and then lets them continue to their
// targets, as the base class filter does not consume them. The window is tested first, so its
// resize events do not reach the layout branches.
bool TExplorerToolBars::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FWindow) {
        if (event->type() == QEvent::Show)
            FormShow();
    } else if (event->type() == QEvent::Resize) {
        if (watched == FFrame.PnTopMenu)
            PnTopMenuResize();
        else if (watched == FFrame.MainPanel)
            FHost.MainPanelResize();
        else if (watched == FToolBarBottom)
            CoolBarBottomResize();
    } else if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched))
            if (menu == FMenus.value(QStringLiteral("PmShareAdditionalTasks")) ||
                menu == FMenus.value(QStringLiteral("PmLocations"))) {
                // Qt delivers this show event just before the menu appears, so it is moved without
                // a visible jump. An exception must not leave an event filter, hence the log
                // entry; the menu then opens where it was.
                try {
                    PlaceMenuAboveButton(menu);
                } catch (const std::exception& error) {
                    EventLogException(error);
                }
            }
    } else if (event->type() == QEvent::MouseMove && watched == FToolBarMain) {
        ToolBarMainMouseMove();
    }
    return QObject::eventFilter(watched, event);
}
