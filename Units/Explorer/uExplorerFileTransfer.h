#pragma once
// How files leave and enter an explorer window: Cut, Copy and Paste through the desktop's clipboard,
// "Copy to", "Move to" and "Copy with folder" with the folder picker, files dropped onto the list
// (with the drop target's highlight while dragging and the right-button drop menu) or onto a folder of
// the tree, and a new empty text file. Every transfer goes through the collection's copy routine,
// which runs in the background and keeps the records of moved files. The list accepts drops only while
// it shows a disk folder, a drive or a share. GUI thread only.

#include "uGUIDUtils.h"

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class IFileOperationUI;
class QAction;
class QMenu;
class QMimeData;
class QWidget;
class TExplorerForm;

// What an item under the cursor or selected is to a drop.
enum class TDropTargetKind {
    File,    // any other item: nothing is dropped on it
    Folder,  // a folder, a drive or a share
    Program, // a regular file the user may execute
};

// Kinds 0, 3 and 8 (folder, drive, share) take files; another item counts as a program when its file is
// a regular file with the user's execute permission.
TDropTargetKind DropTargetKindOf(int kind, bool executable);

enum class TDropOutcome {
    Nothing,
    IntoCurrentFolder,
    IntoSelectedItem,
    StartProgram,
};

struct TDropDecision {
    TDropOutcome Outcome = TDropOutcome::Nothing;
    bool Move = false;
    bool operator==(const TDropDecision&) const = default;
};

// A drop by its effect (1 copy, 2 move, others nothing), whether the drag started in this window, the
// number of selected items and the kind of the only selected one.
TDropDecision DecideDrop(int effect, bool fromSelf, int selectedCount, TDropTargetKind selectedKind);
// The drop menu's choice (copy or move) by the selection it kept.
TDropDecision DecideMenuDrop(bool move, int selectedCount, TDropTargetKind selectedKind);

enum class THighlightAction {
    Keep,        // the selection stays
    SelectOnly,  // the item under the cursor becomes the only selected one
    DeselectAll, // nothing stays selected
};

// The drop target's highlight while dragging over the list: the single selected item is always a
// possible target (a folder, drive, share or program not being dragged).
THighlightAction HighlightAction(bool itemUnderCursor, bool underIsFirstSelected, TDropTargetKind underKind,
                                 bool underIsDragged);

// folder + base + ".txt", else base + " (" n ")" + ".txt" for n = 2, 3, ... until `exists` says no.
QString FreeTextFileName(const QString& folder, const QString& base,
                         const std::function<bool(const QString&)>& exists);

// The drag's files, as local paths.
QStringList DroppedFiles(const QMimeData& data);

class TExplorerFileTransfer : public QObject {
    Q_OBJECT
public:
    static inline const QString TextDocument = QStringLiteral("Text document");
    static inline const QString CreateFileError = QStringLiteral("Unable to create file \"%s\"!");

    explicit TExplorerFileTransfer(TExplorerForm& form);
    ~TExplorerFileTransfer() override;

    // The commands hang on the bars and menus; Ctrl+C, Ctrl+X and Ctrl+V of the list run them too.
    void InstallHandlers();

    void CopyToClipboard(bool cut);
    void PasteFromClipboard();
    void CopyTo();
    void MoveTo();
    void CopyWithFolder();
    // The drop-downs of the Copy and Cut buttons, as they open.
    void PrepareCopyMenu(QMenu* menu);
    void PrepareCutMenu(QMenu* menu);
    void NewTextFile();

    // The list takes drops only for a disk folder (0), drive (3) or share (8).
    void AttachDropTarget(int placeType);
    bool DropTargetAttached() const { return FAttached; }
    // The drop target's events (viewport coordinates).
    // The buttons held as the drag entered tell a right-button drag.
    void DragEnter(bool fromSelf, Qt::MouseButtons buttons = Qt::LeftButton);
    void DragLeave();
    void DragOver(const QPoint& point);
    void Drop(const QStringList& files, int effect, const QPoint& point);
    // Files dropped onto a folder outside the list (a node of the folder tree): a drop onto a folder
    // tile's rules and drop menu.
    void DropOntoFolder(const QStringList& files, Qt::DropAction action, const QString& folder,
                        bool rightButton);
    // Deselects everything and selects the items the drag started with.
    void ReselectDraggedItems();
    // A drag of our own made with the right mouse button: the drop asks what to do.
    bool RightButtonDrag() const;
    // A drag of our own ended: the drop state is forgotten.
    void DragFinished();
    // Navigation forgets the hover flags.
    void ClearDragFlags();

    bool Hover() const { return FHover; }
    bool DragOverFromOutside() const { return FDragOver; }

    // Seams with the real behaviour by default: the transfer (the collection's copy routine), the
    // file operation window, the paste thread, the program start, the drop menu and whether a file
    // is a program.
    std::function<void(const QStringList& files, const QString& destination, bool move)> Transfer;
    std::function<std::shared_ptr<IFileOperationUI>()> FileOperationUI;
    std::function<void(const QString& target)> StartPasteThread;
    std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>
        StartProgram;
    std::function<QAction*(QMenu* menu, const QPoint& global)> ExecMenu;
    std::function<bool(const QString& file)> IsProgram;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widget that takes the list's drops.
    QWidget* DropHost() const;
    QList<int> SelectedRows() const;
    TDropTargetKind KindOfRow(int row) const;
    void TransferTo(const QStringList& files, const QString& destination, bool move);
    void CopyOrMoveTo(bool move);
    void RunDrop(const TDropDecision& decision, const QStringList& files, int selectedRow);
    // The drop menu of a right-button drag: move (true), copy (false) or nothing chosen.
    std::optional<bool> AskDropMode(bool fromSelf);

    TExplorerForm& FForm;
    bool FAttached = false;
    bool FHover = false;
    bool FDragOver = false;
    bool FRightDrag = false;
};
