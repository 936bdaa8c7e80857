/*
 * Decides which menu a context request on the explorer list opens and what the item menu then
 * offers. ListView1ContextPopup picks the list menu, the item menu or the shell's menu and leaves
 * the item's row in FTag. As the item menu is about to show, PmItemPopupPopup reads that row,
 * GatherFacts collects what is known of the item, ItemMenuState turns the facts into shown entries
 * and captions, and ApplyState puts them on the actions. The collection-item submenu is filled
 * later, when it opens itself, from the row kept in FDBitemRow.
 */
#include "uExplorerListMenus.h"

#include "ExplorerUnit.h"
#include "UnitHintCeator.h"
#include "uCryptFileFormat.h"
#include "uDBListView.h"
#include "uDBPopupMenu.h"
#include "uDesktopShell.h"
#include "uDevicePaths.h"
#include "uEncryptionOptions.h"
#include "uEncryptionServices.h"
#include "uExplorerKeys.h"
#include "uExplorerListCommands.h"
#include "uExplorerMapRules.h"
#include "uExplorerMapTabHost.h"
#include "uExplorerMouse.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uFileAssociations.h"
#include "uFileOperations.h"
#include "uFileUtils.h"
#include "uPhotoShelf.h"
#include "uPictureConversion.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uShellContextMenu.h"
#include "uUserTools.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

namespace E = ItemMenuEntries;

namespace {

void Show(TItemMenuState& state, std::initializer_list<QString> entries) {
    for (const QString& entry : entries)
        state.Shown.insert(entry);
}

// Leaves the entry out of Shown in portable mode, and ApplyState then hides it if it is one of the
// ruled entries.
void ShowUnlessPortable(TItemMenuState& state, const TItemMenuFacts& facts, const QString& entry) {
    if (!facts.Portable)
        state.Shown.insert(entry);
}

// "Crypt File", "Reset Password" and "Enter Password"; true when "Enter Password" shows.
bool ShowEncryption(TItemMenuState& state, const TItemMenuFacts& facts) {
    // Three outcomes: a plain file gets "Crypt File"; an encrypted one with a known password gets
    // "Reset Password"; an encrypted one without gets "Enter Password" as well, and just that last
    // case returns true.
    if (!facts.Encrypted) {
        state.Shown.insert(E::CryptFile);
        return false;
    }
    state.Shown.insert(E::ResetPassword);
    if (facts.PasswordFound)
        return false;
    state.Shown.insert(E::EnterPassword);
    return true;
}

// The cases go from worst to best: a missing file keeps four entries, an unreadable one keeps the
// file operations, and the full set follows for the rest. Missing is tested first, so it wins when
// both flags are set.
void ShowImage(TItemMenuState& state, const TItemMenuFacts& facts) {
    if (facts.Missing) {
        Show(state, {E::DBitem, E::Refresh, E::Properties, E::Delete});
        return;
    }
    if (facts.Unreadable) {
        // Only what acts on the file itself: it holds no picture to print, turn, share or place.
        Show(state, {E::Shelf, E::DBitem});
        ShowEncryption(state, facts);
        Show(state, {E::Refresh, E::Rename, E::Properties, E::Show, E::Delete, E::Cut, E::Copy});
        return;
    }
    ShowUnlessPortable(state, facts, E::Share);
    // One entry serves two captions, so the caption is set again whenever the entry shows;
    // otherwise the text of the item before would remain.
    if (facts.CanTakeLocation) {
        state.Shown.insert(E::DisplayOnMap);
        state.Captions.insert(E::DisplayOnMap, facts.HasLocation ? QStringLiteral("Display on map")
                                                                 : QStringLiteral("Set map location"));
    }
    Show(state, {E::Shelf, E::DBitem, E::StenoGraphia});
    // This entry and the next need an explicit Hidden, because ApplyState leaves them as they were
    // when the state names them in neither set.
    if (facts.SelectedCount == 1)
        state.Shown.insert(E::AddHiddenInfo);
    else
        state.Hidden.insert(E::AddHiddenInfo);
    // Just the part after the last dot counts, in lower case: "a.b.PNG" gives "png" and passes.
    const QString extension = QFileInfo(facts.FileName).suffix().toLower();
    if (extension == u"png" || extension == u"bmp" || extension == u"jpg" || extension == u"jpeg")
        state.Shown.insert(E::ExtractHiddenInfo);
    else
        state.Hidden.insert(E::ExtractHiddenInfo);
    ShowUnlessPortable(state, facts, E::MakePortable);
    Show(state, {E::Print, E::OtherTasks, E::ImageEditor});
    const bool needsPassword = ShowEncryption(state, facts);
    // While the password is unknown, these picture changes and the record refresh stay hidden.
    // ShowEncryption has to run first, as it both shows its entries and gives this answer.
    if (!needsPassword) {
        Show(state, {E::Convert, E::Resize, E::Rotate});
        if (facts.ID != 0)
            state.Shown.insert(E::RefreshID);
    }
    if (!facts.Encrypted && facts.Wallpaper)
        state.Shown.insert(E::Wallpaper);
    Show(state, {E::Refresh, E::Rename, E::Properties, E::Show, E::Delete});
    // An ID of 0 means no collection record, so the image can be added; with another ID the entry
    // stays hidden. This and RefreshID thus exclude each other.
    if (facts.ID == 0)
        ShowUnlessPortable(state, facts, E::AddFile);
    Show(state, {E::Cut, E::Copy});
}

} // namespace

// ApplyState hides the entries listed here unless the state shows them. An entry that
// ItemMenuState may show must be in this list to appear, except the two hidden-info entries, which
// ApplyState handles apart.
const QStringList& ItemMenuRuledEntries() {
    static const QStringList entries{
        E::DBitem,        E::StenoGraphia, E::Print,     E::OtherTasks,   E::ImageEditor,  E::RefreshID,
        E::Rotate,        E::Wallpaper,    E::Convert,   E::Resize,       E::CryptFile,    E::ResetPassword,
        E::EnterPassword, E::Refresh,      E::NewWindow, E::Open,         E::Show,         E::Properties,
        E::Delete,        E::Rename,       E::AddFile,   E::ImportImages, E::Cut,          E::Copy,
        E::Shell,         E::Shelf,        E::Share,     E::DisplayOnMap, E::MakePortable, E::MapCD,
    };
    return entries;
}

// Works from the facts alone and touches no widget, so the same facts give the same state. A kind
// without a case ends with no shown entries.
TItemMenuState ItemMenuState(const TItemMenuFacts& facts) {
    TItemMenuState state;
    state.Captions.insert(E::AddFile, QStringLiteral("Add to collection"));
    switch (facts.Kind) {
    case EXPLORER_ITEM_DRIVE:
        Show(state, {E::NewWindow});
        ShowUnlessPortable(state, facts, E::AddFile);
        Show(state, {E::Properties, E::Open, E::Show});
        ShowUnlessPortable(state, facts, E::ImportImages);
        Show(state, {E::Shell});
        break;
    case EXPLORER_ITEM_FOLDER:
        ShowUnlessPortable(state, facts, E::MakePortable);
        Show(state, {E::Refresh, E::NewWindow});
        ShowUnlessPortable(state, facts, E::AddFile);
        Show(state, {E::Properties, E::Open, E::Delete, E::Rename, E::Show, E::Shell});
        break;
    case EXPLORER_ITEM_IMAGE:
        ShowImage(state, facts);
        break;
    case EXPLORER_ITEM_FILE:
    case 9:
        // Just the name without its folder is compared, so "D:/dbcdmap.MAP" passes as well.
        if (!facts.Portable &&
            QFileInfo(facts.FileName).fileName().compare(u"DBCDMap.map", Qt::CaseInsensitive) == 0)
            state.Shown.insert(E::MapCD);
        if (facts.VideoFile && !facts.Portable)
            state.Shown.insert(E::Share);
        Show(state, {E::Shelf, E::Properties, E::Delete, E::Rename, E::Cut, E::Copy, E::Shell});
        if (facts.EncryptableMedia)
            ShowEncryption(state, facts);
        break;
    case EXPLORER_ITEM_NETWORK:
    case EXPLORER_ITEM_WORKGROUP:
    case EXPLORER_ITEM_COMPUTER:
    case EXPLORER_ITEM_SHARE:
    case EXPLORER_ITEM_PERSON_LIST:
    case EXPLORER_ITEM_GROUP_LIST:
    case EXPLORER_ITEM_CALENDAR:
    case EXPLORER_ITEM_CALENDAR_YEAR:
    case EXPLORER_ITEM_CALENDAR_MONTH:
    case EXPLORER_ITEM_CALENDAR_DAY:
    case EXPLORER_ITEM_COLLECTION:
    case EXPLORER_ITEM_COLLECTION_DIRECTORY:
    case EXPLORER_ITEM_COLLECTION_DELETED:
    case EXPLORER_ITEM_COLLECTION_DUPLICATES:
        Show(state, {E::NewWindow, E::Open});
        break;
    case EXPLORER_ITEM_PERSON:
    case EXPLORER_ITEM_GROUP:
        Show(state, {E::NewWindow, E::Open, E::Properties, E::Delete, E::Rename});
        break;
    case EXPLORER_ITEM_DEVICE:
    case EXPLORER_ITEM_DEVICE_STORAGE:
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
        ShowUnlessPortable(state, facts, E::ImportImages);
        Show(state, {E::NewWindow, E::Open, E::Properties});
        if (facts.Kind == EXPLORER_ITEM_DEVICE_DIRECTORY)
            Show(state, {E::Cut, E::Copy});
        break;
    case EXPLORER_ITEM_DEVICE_IMAGE:
        Show(state, {E::DBitem});
        ShowUnlessPortable(state, facts, E::Share);
        Show(state, {E::StenoGraphia, E::Print, E::ImageEditor, E::Convert, E::Resize, E::Show, E::Properties,
                     E::Delete, E::Cut, E::Copy});
        break;
    case EXPLORER_ITEM_DEVICE_VIDEO:
    case EXPLORER_ITEM_DEVICE_FILE:
        if (facts.VideoFile && !facts.Portable)
            state.Shown.insert(E::Share);
        Show(state, {E::Properties, E::Delete, E::Cut, E::Copy});
        break;
    case EXPLORER_ITEM_SHELF:
        Show(state, {E::NewWindow, E::Open, E::Delete});
        break;
    default:
        break;
    }
    if (state.Shown.contains(E::Shelf))
        state.Captions.insert(E::Shelf,
                              facts.InShelf ? QStringLiteral("Unshelve") : QStringLiteral("Shelve"));
    // Runs after the switch so that it overrides what any kind has shown: with a selection that
    // cannot be copied, Cut and Copy go even for a plain file.
    if (!facts.SelectionCopyable) {
        state.Shown.remove(E::Cut);
        state.Shown.remove(E::Copy);
    }
    return state;
}

// The limit itself still counts as a short press: a difference equal to ItemMenuHoldLimitMs gives
// the item menu, one millisecond more the shell's.
bool ItemMenuWanted(qint64 lastActivity, qint64 now) {
    return now - lastActivity <= ItemMenuHoldLimitMs;
}

// Fills the replaceable functions first, then hooks up the menus, mouse and keys. The form's tool
// bars, mouse, keys and frame must exist by now. SelectionIsFileSystem gets no default here, which
// is why GatherFacts tests it before the call.
TExplorerListMenus::TExplorerListMenus(TExplorerForm& form) : QObject(&form), FForm(form) {
    PopupMenu = [](QMenu* menu, const QPoint& global) { menu->popup(global); };
    ShowShellMenu = [this](const QStringList& files, const QPoint& point) {
        ShowShellContextMenu(files, point, FForm.Frame().ElvMain->viewport());
    };
    Clock = [] { return ExplorerTickCount(); };
    Portable = [] { return FolderView(); };

    TExplorerToolBars& bars = FForm.ToolBars();
    // aboutToShow comes before the menu is drawn, so the entries are right by the time it appears.
    if (QMenu* menu = bars.Menu(QStringLiteral("PmItemPopup")))
        connect(menu, &QMenu::aboutToShow, this, &TExplorerListMenus::PmItemPopupPopup);
    if (QAction* dbItem = bars.Entry(E::DBitem); dbItem && dbItem->menu())
        connect(dbItem->menu(), &QMenu::aboutToShow, this, &TExplorerListMenus::DBitem1Click);
    connect(&FForm.Mouse(), &TExplorerMouse::ContextMenuRequested, this,
            [this](const QPoint& point) { ListView1ContextPopup(point, false); });
    connect(&FForm.Keys(), &TExplorerKeys::CommandRequested, this, [this](TExplorerCommand command, int) {
        if (command == TExplorerCommand::ContextMenuForKeyboard)
            ListView1ContextPopup(QPoint(-1, -1), true);
        else if (command == TExplorerCommand::ContextMenuAtTopLeft)
            ListView1ContextPopup(QPoint(0, 0), false);
    });
}

// Point is in the list's viewport coordinates. From the keyboard it matters just when nothing is
// selected; otherwise the menu opens at the centre of the topmost selected item.
void TExplorerListMenus::ListView1ContextPopup(const QPoint& point, bool fromKeyboard) {
    TDBListView& list = *FForm.Frame().ElvMain;
    TExplorerMouse& mouse = FForm.Mouse();
    TExplorerItemModel& model = FForm.ItemList().Model();
    const qint64 now = Clock();
    // The press that ends a copy's drop must not count as a long hold.
    qint64 lastActivity = std::max(mouse.LastPress(), FForm.Keys().LastActivity());
    // With a copy running the difference becomes 0, which always gives the item menu.
    if (RunningCopyOperations() > 0)
        lastActivity = now;
    mouse.ClearDragState();
    if (mouse.HintTimer())
        mouse.HintTimer()->stop();

    QModelIndex index = fromKeyboard ? QModelIndex() : list.indexAt(point);
    const bool onItem = index.isValid();
    // Falls back to the selected item with the lowest row, since the selection's own order need
    // not follow the rows. With rows 7, 3 and 5 selected, row 3 is taken.
    if (!index.isValid()) {
        const QModelIndexList selected = list.selectionModel()->selectedIndexes();
        if (!selected.isEmpty())
            index = *std::min_element(
                selected.begin(), selected.end(),
                [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    }
    const QPoint global = list.viewport()->mapToGlobal(
        fromKeyboard && index.isValid() ? list.visualRect(index).center() : point);
    // A click on empty space opens the list menu even while items are selected, which is why
    // onItem was kept before the fallback replaced index. From the keyboard, just an empty
    // selection leads here.
    if (!index.isValid() || (!onItem && !fromKeyboard)) {
        emit ListMenuOpened(global);
        PopupMenu(FForm.ToolBars().Menu(QStringLiteral("PmListPopup")), global);
        return;
    }
    QToolTip::hideText();
    HintManager().CloseHints();
    if (index.row() >= model.Count())
        return;
    FForm.activateWindow();
    mouse.DraggedFiles.clear();
    mouse.SkipNextPress = true;

    if (ItemMenuWanted(lastActivity, now)) {
        // Must be set before the popup, because PmItemPopupPopup reads it while the menu opens.
        FTag = index.row();
        emit ItemMenuOpened(FTag);
        PopupMenu(FForm.ToolBars().Menu(QStringLiteral("PmItemPopup")), global);
        return;
    }
    QApplication::restoreOverrideCursor();
    QStringList files;
    // Rows without an item in the model are skipped; if none is left, no shell menu opens.
    for (const QModelIndex& selected : list.selectionModel()->selectedIndexes())
        if (const TExplorerFileInfo* info = model.InfoAt(selected.row()))
            files << info->FileName;
    if (!files.isEmpty())
        ShowShellMenu(files, global);
}

// Collects facts for one row, though the selected count, the location test and the copy test look
// at the whole selection. A row without an item returns the defaults.
TItemMenuFacts TExplorerListMenus::GatherFacts(int row) const {
    TItemMenuFacts facts;
    const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(row);
    if (!info)
        return facts;
    facts.Kind = info->FileType;
    facts.Portable = Portable();
    facts.FileName = info->FileName;
    facts.VideoFile = TFileAssociations::IsVideoExtension(info->FileName);
    const bool local =
        facts.Kind == EXPLORER_ITEM_IMAGE || facts.Kind == EXPLORER_ITEM_FILE || facts.Kind == 9;
    facts.EncryptableMedia = local && IsEncryptableMediaFile(info->FileName);
    if (facts.Kind == EXPLORER_ITEM_IMAGE || facts.EncryptableMedia) {
        // A loaded image already carries its encryption flag; anything else asks the file. The
        // password is looked up just for encrypted files.
        facts.Encrypted = facts.Kind == EXPLORER_ITEM_IMAGE && info->Loaded ? info->Encrypted
                                                                            : IsEncryptedFile(info->FileName);
        if (facts.Encrypted)
            facts.PasswordFound = !FindPasswordForFile(info->FileName).isEmpty();
        // Offered only where the desktop lets us set one.
        facts.Wallpaper = IsWallpaper(info->FileName) && CanSetDesktopWallpaper();
    }
    facts.ID = info->ID;
    facts.InShelf = PhotoShelf().PathInShelf(info->FileName) != -1;
    facts.SelectedCount = int(FForm.Frame().ElvMain->selectionModel()->selectedIndexes().size());
    facts.CanTakeLocation = CanTakeLocation(MapSelectedItems(FForm));
    facts.HasLocation = info->GeoLocation != nullptr;
    facts.SelectionCopyable = SelectionIsFileSystem && SelectionIsFileSystem();
    // What the selection's summary found when it tried the picture; only known for the one selected.
    const QList<int> selected = FForm.ItemList().SelectedRows();
    // The summary speaks for a single selected picture, so the flag is taken over just when that
    // one is this row; with two selected it stays false.
    facts.Unreadable = facts.Kind == EXPLORER_ITEM_IMAGE && selected.size() == 1 && selected.front() == row &&
                       FForm.SelectionInfo().SelectedPictureUnreadable();
    // Device paths are left out of the existence test, so an image on a device is never reported
    // missing here.
    facts.Missing =
        facts.Kind == EXPLORER_ITEM_IMAGE && !IsDevicePath(info->FileName) && !FileExistsSafe(info->FileName);
    return facts;
}

// Every ruled entry is set both ways, so nothing shown for the last item stays for this one. Names
// the tool bars do not have are skipped.
void TExplorerListMenus::ApplyState(const TItemMenuState& state) {
    TExplorerToolBars& bars = FForm.ToolBars();
    for (const QString& name : ItemMenuRuledEntries())
        if (QAction* entry = bars.Entry(name))
            entry->setVisible(state.IsShown(name));
    for (const QString& name : {E::AddHiddenInfo, E::ExtractHiddenInfo})
        if (QAction* entry = bars.Entry(name);
            entry && (state.Shown.contains(name) || state.Hidden.contains(name)))
            entry->setVisible(state.Shown.contains(name));
    // Captions are kept untranslated in the state and translated here. Entries without one keep
    // their present text.
    for (auto caption = state.Captions.cbegin(); caption != state.Captions.cend(); ++caption)
        if (QAction* entry = bars.Entry(caption.key()))
            entry->setText(FForm.L(caption.value()));
}

void TExplorerListMenus::PmItemPopupPopup() {
    const int row = FTag;
    // The list may have changed since FTag was stored, so the row is checked again.
    if (row < 0 || row >= FForm.ItemList().Model().Count())
        return;
    const TItemMenuFacts facts = GatherFacts(row);
    ApplyState(ItemMenuState(facts));

    // The list item under the cursor, else the one of the menu.
    TDBListView& list = *FForm.Frame().ElvMain;
    const QModelIndex under = list.indexAt(list.viewport()->mapFromGlobal(QCursor::pos()));
    // Must be set before FillUserTools, which builds its items from this row.
    FDBitemRow = under.isValid() ? under.row() : row;
    FillUserTools(row);
}

void TExplorerListMenus::FillUserTools(int row) {
    // What the last opening added after "DBitem" goes first.
    QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("PmItemPopup"));
    for (QAction* action : std::as_const(FUserTools))
        menu->removeAction(action);
    // The list is emptied before the menu that owns the actions is destroyed, so it never holds
    // pointers to deleted actions.
    FUserTools.clear();
    FUserToolsMenu.reset();
    const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(row);
    if (!info || info->FileType != EXPLORER_ITEM_IMAGE)
        return;
    if (!AppSettings().ReadBool(ExplorerSettings::Options, QStringLiteral("UseUserMenuForExplorer"), true))
        return;
    std::unique_ptr<TExplorerFileInfos> items = FForm.ItemList().GetItemsForViewer(FDBitemRow, false);
    if (info->ID == 0)
        DBPopupMenu().SetItems(&FForm, *items);
    QStringList files;
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i).Selected)
            files << items->Items(i).FileName;
    // With nothing selected, the tools get the file of the menu's own row.
    if (files.isEmpty())
        files << info->FileName;
    // Shared because the callback runs after this method has returned; the callback holds the list
    // and its own copy of the file names.
    auto tools = std::make_shared<TExecutableInfoList>();
    ReadUserTools(*tools);
    // The tools' entries stay owned by a menu of their own and are only shown in the item menu.
    FUserToolsMenu = std::make_unique<QMenu>();
    AddUserTools(
        *FUserToolsMenu, *tools,
        [tools, files](int index) {
            if (index >= 0 && index < int(tools->size()))
                RunUserTool(*(*tools)[size_t(index)], files);
        },
        [] { EditUserTools(); });
    const QList<QAction*> actions = menu->actions();
    const int at = int(actions.indexOf(FForm.ToolBars().Entry(E::DBitem)));
    // The tools go right after "DBitem": found at 3, they are inserted before action 4. If it is
    // last or absent, before is null and insertActions appends them.
    QAction* before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    FUserTools = FUserToolsMenu->actions();
    menu->insertActions(before, FUserTools);
}

// Runs each time the submenu opens and so builds its content from the current list. It relies on
// PmItemPopupPopup having set FDBitemRow.
void TExplorerListMenus::DBitem1Click() {
    QAction* dbItem = FForm.ToolBars().Entry(E::DBitem);
    if (!dbItem || !dbItem->isVisible() || FDBitemRow < 0)
        return;
    std::unique_ptr<TExplorerFileInfos> items = FForm.ItemList().GetItemsForViewer(FDBitemRow, false);
    items->ListItem = &FForm.ItemList().Model().Item(FDBitemRow);
    items->ListItemEditable = true;
    // This line is reached on every opening; UniqueConnection keeps one connection, so a rename
    // request is not handled several times.
    connect(&DBPopupMenu(), &TDBPopupMenu::RenameRequested, &FForm.ListCommands(),
            &TExplorerListCommands::RenameListItem, Qt::UniqueConnection);
    DBPopupMenu().FillMenu(&FForm, dbItem->menu(), *items);
}
