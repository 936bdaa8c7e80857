/*
 * Carries files into and out of an explorer window through the clipboard, the "Copy to" and "Move
 * to" commands and drag and drop. Free functions decide what a drop or a hover means from plain
 * values; the class gathers those values from the list and the mouse state and carries the
 * decision out. The list's selection is the drop target: DragOver selects the item under the
 * cursor, and Drop reads that selection. File lists end in TransferTo, while pastes without a file
 * list or onto a device go to a thread. The drag flags live from DragEnter to Drop, DragLeave or
 * DragFinished.
 */
#include "uExplorerFileTransfer.h"

#include "ExplorerUnit.h"
#include "UnitDBFileDialogs.h"
#include "uClipboardFiles.h"
#include "uCopyFilesThread.h"
#include "uDBIcons.h"
#include "uDBListView.h"
#include "uDevicePaths.h"
#include "uExplorerChanges.h"
#include "uExplorerKeys.h"
#include "uExplorerMouse.h"
#include "uExplorerNavigation.h"
#include "uExplorerPastePIDLsThread.h"
#include "uExplorerPortableDeviceProvider.h"
#include "uExplorerToolBars.h"
#include "uExplorerTypes.h"
#include "uFileOperationWindow.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uPathProcessing.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <map>
#include <optional>

namespace {

constexpr int CopyIcon = 31; // "COPY"
constexpr int CutIcon = 56;  // "CUT"

// The kinds "Copy to" takes from a selection.
bool CopiedByCopyTo(int kind) {
    return kind == EXPLORER_ITEM_FOLDER || kind == EXPLORER_ITEM_IMAGE || kind == EXPLORER_ITEM_FILE ||
           kind == 9;
}

// A lone "/" stays, so the root folder does not turn into an empty path.
QString WithoutTrailingDelimiter(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Makes a prefix test stop at a folder's border: "/a/b/" is a prefix of "/a/b/c" but not of
// "/a/bc".
QString WithSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// Link and other actions become "none", which DecideDrop answers with the default decision.
int EffectOf(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return ClipboardDropEffectCopy;
    case Qt::MoveAction:
        return ClipboardDropEffectMove;
    default:
        return ClipboardDropEffectNone;
    }
}

} // namespace

// The item's kind goes before the executable flag, so a folder is never taken for a program.
// KindOfRow relies on this when it leaves out the file check for folders.
TDropTargetKind DropTargetKindOf(int kind, bool executable) {
    if (kind == EXPLORER_ITEM_FOLDER || kind == EXPLORER_ITEM_DRIVE || kind == EXPLORER_ITEM_SHARE)
        return TDropTargetKind::Folder;
    return executable ? TDropTargetKind::Program : TDropTargetKind::File;
}

// Files from elsewhere with nothing selected go into the current folder; the window's own files
// dropped there do nothing. A single selected folder receives the files, and a single selected
// program is started with them, which moves nothing, so Move is false. Two or more selected items,
// or one plain file, give the default decision.
TDropDecision DecideDrop(int effect, bool fromSelf, int selectedCount, TDropTargetKind selectedKind) {
    if (effect != ClipboardDropEffectCopy && effect != ClipboardDropEffectMove)
        return {};
    const bool move = effect == ClipboardDropEffectMove;
    if (!fromSelf && selectedCount == 0)
        return {TDropOutcome::IntoCurrentFolder, move};
    if (selectedCount == 1 && selectedKind == TDropTargetKind::Folder)
        return {TDropOutcome::IntoSelectedItem, move};
    if (selectedCount == 1 && selectedKind == TDropTargetKind::Program)
        return {TDropOutcome::StartProgram, false};
    return {};
}

// Used after the user chose copy or move from the menu. Unlike DecideDrop it accepts the window's
// own files for the current folder, and it never starts a program.
TDropDecision DecideMenuDrop(bool move, int selectedCount, TDropTargetKind selectedKind) {
    if (selectedCount == 0)
        return {TDropOutcome::IntoCurrentFolder, move};
    if (selectedCount == 1 && selectedKind == TDropTargetKind::Folder)
        return {TDropOutcome::IntoSelectedItem, move};
    return {};
}

// Only a folder or program can be highlighted as a target. One that is already the first selected
// item is kept, so the selection is not rebuilt on each mouse move. A plain file, empty space or
// one of the dragged items clears the selection, so that a drop there does not hit an item
// selected before.
THighlightAction HighlightAction(bool itemUnderCursor, bool underIsFirstSelected, TDropTargetKind underKind,
                                 bool underIsDragged) {
    if (!itemUnderCursor)
        return THighlightAction::DeselectAll;
    if (underIsFirstSelected)
        return underKind == TDropTargetKind::File ? THighlightAction::DeselectAll : THighlightAction::Keep;
    if (underKind == TDropTargetKind::File || underIsDragged)
        return THighlightAction::DeselectAll;
    return THighlightAction::SelectOnly;
}

// Tries "Text.txt", then "Text (2).txt", "Text (3).txt" and so on until exists says no. The name
// is not reserved, so the caller must still expect it to be taken when it creates the file.
QString FreeTextFileName(const QString& folder, const QString& base,
                         const std::function<bool(const QString&)>& exists) {
    const QString start = folder.endsWith(u'/') ? folder : folder + u'/';
    QString name = start + base + QStringLiteral(".txt");
    for (int number = 2; exists(name); ++number)
        name = start + base + QStringLiteral(" (%1).txt").arg(number);
    return name;
}

// Web and other non-local addresses are left out, so the list can be empty although the drag had
// URLs; Drop returns at once on an empty list.
QStringList DroppedFiles(const QMimeData& data) {
    QStringList files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// The window is the QObject parent and owns this object. Its frame and list must exist already,
// since event filters are installed on them here. The outside actions are kept in function
// members, so each can be replaced without touching the logic that calls it; Transfer asks
// FileOperationUI at each call and so follows a later replacement.
TExplorerFileTransfer::TExplorerFileTransfer(TExplorerForm& form) : QObject(&form), FForm(form) {
    FileOperationUI = [this] { return CreateFileOperationWindowUI(&FForm); };
    Transfer = [this](const QStringList& files, const QString& destination, bool move) {
        CopyFilesUpdatingCollection(FForm.Context(), FileOperationUI(), files, &FForm, false, move,
                                    destination);
    };
    StartPasteThread = [this](const QString& target) { TExplorerPastePIDLsThread::Start(&FForm, target); };
    // No shell: each file is one argument, whatever quotes or spaces its name holds.
    StartProgram = [](const QString& program, const QStringList& arguments, const QString& folder) {
        return QProcess::startDetached(program, arguments, folder);
    };
    ExecMenu = [](QMenu* menu, const QPoint& global) { return menu->exec(global); };
    IsProgram = [](const QString& file) {
        const QFileInfo info(file);
        return info.isFile() && info.isExecutable();
    };
    // Each view mode switches the drops of the list and of its viewport off again, so the list's
    // panel takes them for it.
    DropHost()->installEventFilter(this);
    FForm.Frame().ElvMain->viewport()->installEventFilter(this);
}

// Looks up the parent on each call, while the event filter was installed on the parent of
// construction time. The list must therefore keep its parent, or drops reach a panel without the
// filter.
QWidget* TExplorerFileTransfer::DropHost() const {
    TDBListView* list = FForm.Frame().ElvMain;
    return list->parentWidget() ? list->parentWidget() : list;
}

TExplorerFileTransfer::~TExplorerFileTransfer() {
    // Empties the callback so that what was stored there is not called once this object is gone.
    // The navigator must still exist at this point.
    FForm.Navigator().PlaceChanging = {};
}

// Meant to run once: the connections are made anew on each call, and a second call would run every
// key command twice. Missing menus are skipped.
void TExplorerFileTransfer::InstallHandlers() {
    TExplorerToolBars& bars = FForm.ToolBars();
    bars.SetHandler(QStringLiteral("TbCopy"), [this] { CopyToClipboard(false); });
    bars.SetHandler(QStringLiteral("Copy1"), [this] { CopyToClipboard(false); });
    bars.SetHandler(QStringLiteral("TbCut"), [this] { CopyToClipboard(true); });
    bars.SetHandler(QStringLiteral("Cut2"), [this] { CopyToClipboard(true); });
    bars.SetHandler(QStringLiteral("TbPaste"), [this] { PasteFromClipboard(); });
    bars.SetHandler(QStringLiteral("Paste1"), [this] { PasteFromClipboard(); });
    bars.SetHandler(QStringLiteral("Copywithfolder1"), [this] { CopyWithFolder(); });
    bars.SetHandler(QStringLiteral("TextFile1"), [this] { NewTextFile(); });
    bars.SetHandler(QStringLiteral("TextFile2"), [this] { NewTextFile(); });
    // The drop menu's entries only tell the drop which one was chosen.
    for (const char* entry : {"MiDragCopy", "MiDragMove", "MiDragCancel"})
        bars.SetHandler(QString::fromUtf8(entry), [] {});
    if (QMenu* copy = bars.Menu(QStringLiteral("PmCopy")))
        connect(copy, &QMenu::aboutToShow, this, [this, copy] { PrepareCopyMenu(copy); });
    if (QMenu* cut = bars.Menu(QStringLiteral("PmCut")))
        connect(cut, &QMenu::aboutToShow, this, [this, cut] { PrepareCutMenu(cut); });
    connect(&FForm.Keys(), &TExplorerKeys::CommandRequested, this, [this](TExplorerCommand command, int) {
        if (command == TExplorerCommand::Copy)
            CopyToClipboard(false);
        else if (command == TExplorerCommand::Cut)
            CopyToClipboard(true);
        else if (command == TExplorerCommand::Paste)
            PasteFromClipboard();
    });
    bars.UpdatePasteState();
}

QList<int> TExplorerFileTransfer::SelectedRows() const {
    return FForm.ItemList().SelectedRows();
}

// An unknown row counts as a plain file, which is no drop target. The file system is asked only
// for items that are not folders.
TDropTargetKind TExplorerFileTransfer::KindOfRow(int row) const {
    const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(row);
    if (!info)
        return TDropTargetKind::File;
    const TDropTargetKind kind = DropTargetKindOf(info->FileType, false);
    if (kind == TDropTargetKind::Folder)
        return kind;
    return DropTargetKindOf(info->FileType, IsProgram(info->FileName));
}

// The common gate before Transfer: an empty list or an empty destination does nothing, so callers
// need not check for a dialog without an answer or a selection filtered down to nothing.
void TExplorerFileTransfer::TransferTo(const QStringList& files, const QString& destination, bool move) {
    if (!files.isEmpty() && !destination.isEmpty())
        Transfer(files, destination, move);
}

void TExplorerFileTransfer::CopyToClipboard(bool cut) {
    TExplorerItemList& list = FForm.ItemList();
    const QList<int> rows = SelectedRows();
    // The earlier cut marks go only when something is selected; with no selection they stay as
    // they are.
    if (!rows.isEmpty())
        list.CutItems.clear();
    const bool onDevice = IsDevicePath(FForm.CurrentPath().Path);
    QStringList files;
    for (int row : rows) {
        const TExplorerFileInfo* info = list.Model().InfoAt(row);
        if (!info)
            continue;
        // Device paths are passed on unchanged; others go through ProcessPath first.
        files << (onDevice ? info->FileName : ProcessPath(info->FileName));
        // Marks are addresses of model items, so they hold only as long as the model keeps those
        // items where they are.
        if (cut)
            list.CutItems.insert(&list.Model().Item(row));
    }
    if (onDevice)
        CopyDeviceFilesToClipboard(cut, files);
    else if (!files.isEmpty())
        CopyFilesToClipboard(cut, files);
    list.RepaintItem(-1);
}

void TExplorerFileTransfer::PasteFromClipboard() {
    const QString target = FForm.CurrentPath().Path;
    // Set before the transfer starts, because the pasted items join the list only afterwards.
    FForm.ItemList().SetFocusNextAdded(true);
    int effect = ClipboardDropEffectNone;
    QStringList files;
    GetClipboardFileList(effect, files);
    // The thread takes over the whole paste here. What follows can rely on a non-empty file list
    // and a target that is no device.
    if (files.isEmpty() || IsDevicePath(target)) {
        StartPasteThread(target);
        return;
    }
    if (effect == ClipboardDropEffectMove) {
        TransferTo(files, target, true);
        // The cut files can be pasted once: the marks, the clipboard and the paste button are
        // cleared, so a second paste does not try to move files that have left their place.
        FForm.ItemList().CutItems.clear();
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
        FForm.ToolBars().SetAllowed(QStringLiteral("TbPaste"), false);
        FForm.ItemList().RepaintItem(-1);
        return;
    }
    // 5 is copy with a link offered.
    if (effect == ClipboardDropEffectNone || effect == ClipboardDropEffectCopy || effect == 5)
        TransferTo(files, target, false);
}

// With nothing selected the current folder itself is what is copied or moved. If the kinds allowed
// for a copy leave nothing, it returns before the folder dialog is shown.
void TExplorerFileTransfer::CopyOrMoveTo(bool move) {
    const QList<int> rows = SelectedRows();
    QStringList files;
    if (rows.isEmpty()) {
        files << FForm.CurrentPath().Path;
    } else {
        for (int row : rows) {
            const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(row);
            if (info && (move || CopiedByCopyTo(info->FileType)))
                files << info->FileName;
        }
    }
    if (files.isEmpty())
        return;
    QString title;
    // The trailing delimiter has to go first: for "/photos/trip/" QFileInfo gives an empty file
    // name, for "/photos/trip" it gives "trip".
    if (files.size() == 1)
        title =
            FForm
                .L(move ? QStringLiteral("Select place to move file \"%s\"")
                        : QStringLiteral("Select place to copy file \"%s\""))
                .replace(QStringLiteral("%s"), QFileInfo(WithoutTrailingDelimiter(files.front())).fileName());
    else
        title = FForm
                    .L(move ? QStringLiteral("Select place to move %d files")
                            : QStringLiteral("Select place to copy %d files"))
                    .replace(QStringLiteral("%d"), QString::number(files.size()));
    const QString folder = SelectFolderEx(&FForm, title);
    if (!folder.isEmpty())
        TransferTo(files, folder, move);
}

void TExplorerFileTransfer::CopyTo() {
    CopyOrMoveTo(false);
}

void TExplorerFileTransfer::MoveTo() {
    CopyOrMoveTo(true);
}

// Puts each file into a subfolder named after the folder it lies in: "/photos/trip/a.jpg" copied
// to "/backup" lands in "/backup/trip/". A transfer has one destination, so the files are grouped
// by target first and each group is sent on its own. Source folders of the same name share one
// target.
void TExplorerFileTransfer::CopyWithFolder() {
    const QString folder = SelectFolderEx(&FForm, FForm.L(QStringLiteral("Select directory to copy files")));
    if (folder.isEmpty())
        return;
    std::map<QString, QStringList> groups;
    for (int row : SelectedRows()) {
        const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(row);
        if (!info)
            continue;
        // For a selected folder "/photos/trip/" the delimiter would make "trip" its own parent;
        // without it the parent is "photos".
        const QString file = WithoutTrailingDelimiter(ProcessPath(info->FileName));
        const QString ownFolder = QFileInfo(QFileInfo(file).absolutePath()).fileName();
        const QString target = QDir(folder).filePath(ownFolder) + u'/';
        QDir().mkpath(target);
        groups[target] << file;
    }
    for (const auto& [target, files] : groups)
        TransferTo(files, target, false);
}

// Runs each time the menu is about to show. Clearing deletes the actions the menu owns together
// with their connections, so entries do not pile up and the texts are read anew.
void TExplorerFileTransfer::PrepareCopyMenu(QMenu* menu) {
    menu->clear();
    QAction* copyTo = menu->addAction(Icons().GetQIcon(CopyIcon), FForm.L(QStringLiteral("Copy to")));
    copyTo->setObjectName(QStringLiteral("MiCopyTo"));
    connect(copyTo, &QAction::triggered, this, [this] { CopyTo(); });
    QAction* withFolder =
        menu->addAction(Icons().GetQIcon(CopyIcon), FForm.L(QStringLiteral("Copy with folder")));
    withFolder->setObjectName(QStringLiteral("MiCopyWithFolder"));
    connect(withFolder, &QAction::triggered, this, [this] { CopyWithFolder(); });
}

// Rebuilt on each opening in the same way as the copy menu.
void TExplorerFileTransfer::PrepareCutMenu(QMenu* menu) {
    menu->clear();
    QAction* moveTo = menu->addAction(Icons().GetQIcon(CutIcon), FForm.L(QStringLiteral("Move to")));
    moveTo->setObjectName(QStringLiteral("MiMoveTo"));
    connect(moveTo, &QAction::triggered, this, [this] { MoveTo(); });
}

void TExplorerFileTransfer::NewTextFile() {
    const QString name = FreeTextFileName(FForm.CurrentPath().Path, FForm.L(TextDocument),
                                          [](const QString& file) { return QFileInfo::exists(file); });
    // The watcher's report of the new file opens its caption for editing.
    FForm.Changes().SetNewFolderPath(name);
    QFile file(name);
    // NewOnly makes the open fail when the file has appeared since the name was chosen, so an
    // existing file is never emptied. On success the file closes as it goes out of scope and stays
    // behind empty.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    // A file that exists after the failed open needs no message; only a name that is still free
    // shows that creating it failed.
    if (!QFileInfo::exists(name))
        MessageBoxDB(&FForm, FForm.L(CreateFileError).replace(QStringLiteral("%s"), name),
                     FForm.L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
}

// Must follow each change of place: FAttached also decides whether eventFilter handles drag events
// at all. Other kinds of place take no drop.
void TExplorerFileTransfer::AttachDropTarget(int placeType) {
    FAttached = placeType == EXPLORER_ITEM_FOLDER || placeType == EXPLORER_ITEM_DRIVE ||
                placeType == EXPLORER_ITEM_SHARE;
    DropHost()->setAcceptDrops(FAttached);
}

void TExplorerFileTransfer::ClearDragFlags() {
    FHover = false;
    FDragOver = false;
    FRightDrag = false;
}

// The button is remembered here because Drop is not told which one was held.
void TExplorerFileTransfer::DragEnter(bool fromSelf, Qt::MouseButtons buttons) {
    FHover = true;
    FDragOver = !fromSelf;
    FRightDrag = buttons.testFlag(Qt::RightButton);
}

// True only for the window's own drags; a right-button drag from another program is handled like
// one with the left button.
bool TExplorerFileTransfer::RightButtonDrag() const {
    const TExplorerMouse& mouse = FForm.Mouse();
    return mouse.DraggingFromSelf && (FRightDrag || mouse.RightPressed());
}

void TExplorerFileTransfer::DragLeave() {
    ClearDragFlags();
}

// Keeps the selection in step with the cursor, as Drop later takes the selected item for its
// target. It does nothing before DragEnter or after the flags are cleared.
void TExplorerFileTransfer::DragOver(const QPoint& point) {
    TExplorerMouse& mouse = FForm.Mouse();
    if (!FHover && !FDragOver)
        return;
    // A right-button drag of our own keeps its selection for the drop menu.
    if (RightButtonDrag())
        return;
    TDBListView& view = *FForm.Frame().ElvMain;
    QItemSelectionModel* selection = view.selectionModel();
    const QModelIndex under = view.indexAt(point);
    const QList<int> rows = SelectedRows();
    bool dragged = false;
    TDropTargetKind kind = TDropTargetKind::File;
    if (under.isValid()) {
        kind = KindOfRow(under.row());
        // A dragged item is known by its GUID, so it is recognised at whatever row it now stands.
        if (const TExplorerFileInfo* info = FForm.ItemList().Model().InfoAt(under.row()))
            dragged = mouse.DraggedItems.contains(info->ItemGUID);
    }
    const bool first = under.isValid() && !rows.isEmpty() && rows.front() == under.row();
    switch (HighlightAction(under.isValid(), first, kind, dragged)) {
    case THighlightAction::Keep:
        break;
    case THighlightAction::SelectOnly:
        selection->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect);
        break;
    case THighlightAction::DeselectAll:
        if (!rows.isEmpty())
            selection->clearSelection();
        break;
    }
    // With nothing left selected, the release gives the drag's items their selection back.
    if (!selection->hasSelection())
        mouse.PressHandled = true;
}

// The selected row may be -1 or no longer have an item. Only the two outcomes that need the item
// look at it, and they do nothing without it. A program starts in its own folder, and a failed
// start goes to the log without a message.
void TExplorerFileTransfer::RunDrop(const TDropDecision& decision, const QStringList& files,
                                    int selectedRow) {
    const TExplorerFileInfo* selected = FForm.ItemList().Model().InfoAt(selectedRow);
    switch (decision.Outcome) {
    case TDropOutcome::Nothing:
        break;
    case TDropOutcome::IntoCurrentFolder:
        TransferTo(files, FForm.CurrentPath().Path, decision.Move);
        break;
    case TDropOutcome::IntoSelectedItem:
        if (selected)
            TransferTo(files, WithoutTrailingDelimiter(selected->FileName), decision.Move);
        break;
    case TDropOutcome::StartProgram:
        if (selected &&
            !StartProgram(selected->FileName, files, QFileInfo(selected->FileName).absolutePath()))
            EventLog(QStringLiteral("Unable to start ") + selected->FileName);
        break;
    }
}

void TExplorerFileTransfer::Drop(const QStringList& files, int effect, const QPoint& point) {
    Q_UNUSED(point);
    TExplorerMouse& mouse = FForm.Mouse();
    FDragOver = false;
    if (files.isEmpty())
        return;
    // Read before the menu can open: AskDropMode selects the dragged items again, and after that
    // the selection no longer names the target. With two photos dragged onto a folder, DragOver
    // has left just the folder selected, so there is one row of kind Folder.
    const QList<int> rows = SelectedRows();
    const int selectedRow = rows.isEmpty() ? -1 : rows.front();
    const TDropTargetKind kind = rows.size() == 1 ? KindOfRow(selectedRow) : TDropTargetKind::File;
    const bool fromSelf = mouse.DraggingFromSelf;
    if (RightButtonDrag()) {
        if (const std::optional<bool> move = AskDropMode(fromSelf))
            RunDrop(DecideMenuDrop(*move, int(rows.size()), kind), files, selectedRow);
    } else {
        RunDrop(DecideDrop(effect, fromSelf, int(rows.size()), kind), files, selectedRow);
    }
    // Gives the dragged items back the selection that hovering took from them.
    if (!mouse.DraggedItems.isEmpty())
        ReselectDraggedItems();
    // Reset only now, since RightButtonDrag above still depends on it.
    mouse.DraggingFromSelf = false;
    FHover = false;
    FRightDrag = false;
}

// Gives true for a move, false for a copy, and no value when the user cancels, closes the menu or
// an entry is missing; callers then transfer nothing. The window's own items are not offered a
// move.
std::optional<bool> TExplorerFileTransfer::AskDropMode(bool fromSelf) {
    QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("PmDragMode"));
    QAction* copy = FForm.ToolBars().Entry(QStringLiteral("MiDragCopy"));
    QAction* move = FForm.ToolBars().Entry(QStringLiteral("MiDragMove"));
    if (!menu || !copy || !move)
        return std::nullopt;
    move->setVisible(!fromSelf);
    // The dragged items show as selected while the menu is open, so the user sees what the choice
    // applies to.
    if (!FForm.Mouse().DraggedItems.isEmpty())
        ReselectDraggedItems();
    QAction* chosen = ExecMenu(menu, QCursor::pos());
    if (chosen != copy && chosen != move)
        return std::nullopt;
    return chosen == move;
}

// The target comes from the caller and not from the list's selection, so DecideDrop is asked as if
// a single folder were selected. The list's hover flags are left alone.
void TExplorerFileTransfer::DropOntoFolder(const QStringList& dropped, Qt::DropAction action,
                                           const QString& folder, bool rightButton) {
    TExplorerMouse& mouse = FForm.Mouse();
    const bool fromSelf = mouse.DraggingFromSelf;
    const QString target = WithoutTrailingDelimiter(folder);
    // Nothing goes into itself or below itself, and nothing moves where it already is.
    const auto into = [&](bool move) {
        QStringList files;
        for (const QString& file : dropped) {
            const QString path = WithoutTrailingDelimiter(file);
            // With the target "/a/b/c", dropping "/a/b" or "/a/b/c" is skipped, while "/a/b2"
            // passes because the compared prefix ends in a slash.
            if (path == target || target.startsWith(WithSlash(path)))
                continue;
            // Holds for moves only; a copy into the folder a file already lies in is passed on.
            if (move && QFileInfo(path).absolutePath() == target)
                continue;
            files << path;
        }
        TransferTo(files, target, move);
    };
    if (fromSelf && (rightButton || mouse.RightPressed())) {
        if (const std::optional<bool> move = AskDropMode(fromSelf))
            into(*move);
    } else if (const TDropDecision decision =
                   DecideDrop(EffectOf(action), fromSelf, 1, TDropTargetKind::Folder);
               decision.Outcome == TDropOutcome::IntoSelectedItem) {
        into(decision.Move);
    }
    mouse.DraggingFromSelf = false;
}

// Finds the items by GUID because rows can have shifted since the drag began. Items that have left
// the list give a negative row and are skipped.
void TExplorerFileTransfer::ReselectDraggedItems() {
    TDBListView& view = *FForm.Frame().ElvMain;
    QItemSelectionModel* selection = view.selectionModel();
    TExplorerItemModel& model = FForm.ItemList().Model();
    selection->clearSelection();
    for (const TGUID& guid : FForm.Mouse().DraggedItems) {
        const int row = model.RowOf(model.FindByGUID(guid));
        if (row >= 0)
            selection->select(model.index(row), QItemSelectionModel::Select);
    }
}

void TExplorerFileTransfer::DragFinished() {
    ClearDragFlags();
}

bool TExplorerFileTransfer::eventFilter(QObject* watched, QEvent* event) {
    QWidget* viewport = FForm.Frame().ElvMain->viewport();
    QWidget* host = DropHost();
    // While the place takes no files, drag events pass by unhandled, like events of other objects.
    if ((watched != host && watched != viewport) || !FAttached)
        return QObject::eventFilter(watched, event);
    // The drop handling works in viewport coordinates; the panel's other parts take no drop.
    const auto inViewport = [&](const QPointF& position) {
        return watched == host ? viewport->mapFrom(host, position.toPoint()) : position.toPoint();
    };
    const auto overList = [&](const QPointF& position) {
        return viewport->rect().contains(inViewport(position));
    };
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // A drag without URLs, or one entering beside the list, sets no flags and goes on to the
        // widget itself.
        if (!drag->mimeData()->hasUrls() || !overList(drag->position()))
            return false;
        DragEnter(FForm.Mouse().DraggingFromSelf, drag->buttons());
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // The ignored move shows the user that the panel beside the list takes nothing; returning
        // true keeps the event from further handling.
        if (!overList(drag->position())) {
            drag->ignore();
            return true;
        }
        DragOver(inViewport(drag->position()));
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!overList(drop->position())) {
            drop->ignore();
            return true;
        }
        const QStringList files = DroppedFiles(*drop->mimeData());
        // Read before acceptProposedAction, which sets the drop action to the proposed one. The
        // event is accepted before Drop runs, because Drop may wait in the menu for the user.
        const int effect = EffectOf(drop->dropAction());
        drop->acceptProposedAction();
        Drop(files, effect, inViewport(drop->position()));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
