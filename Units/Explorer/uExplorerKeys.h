#pragma once
// The explorer window's watch over the application's events: installed on the application when the
// part is made and removed when it goes. A left press anywhere closes the window's date and rating
// pop-ups; everything else only while the window is active: the keyboard shortcuts, the wheel over the
// preview, and what the list's own presses and wheel do. Commands that belong to other parts of the
// window go out as CommandRequested; navigation runs here. The three reload notices other windows send
// are queued operations. GUI thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QKeyEvent;
class QWheelEvent;
class TExplorerForm;
class TExplorerNavigationCommands;

enum class TExplorerCommand {
    InitEditGroups,            // the Info tab's group list is built again
    ExtendedSearchInitGroups,  // the Search tab's group list
    ExtendedSearchInitPersons, // the Search tab's person list
    PreviewNext,
    PreviewPrevious,
    PreviewRating, // argument: the rating 0-5 for the previewed item, without a menu
    CancelFaceSelection,
    ToggleFilter,
    ThumbnailsLarger,
    ThumbnailsSmaller,
    ThumbnailSize, // argument: the size the thumbnail-size window chose
    StopLoading,
    Share,
    Shelve,
    Print,
    Resize,
    ShowOnMap,
    Encrypt, // the item menu's tag is -1: the selection
    Decrypt,
    ContextMenuAtTopLeft,
    ContextMenuForKeyboard,
    Rename, // argument: the selected item's row
    DeletePermanently,
    DeleteToTrash,
    Copy,
    Cut,
    Paste,
    SelectAll,
    OpenSelection, // Enter: the list's double-click action
    PreviewNextBySpace,
    Help, // F1: the help the Help menu opens
};

class TExplorerKeys : public QObject {
    Q_OBJECT
public:
    TExplorerKeys(TExplorerForm& form, TExplorerNavigationCommands& navigation);
    ~TExplorerKeys() override;

    // Queued: run from the event loop, whoever calls.
    void ReloadGroups();
    void ReloadSearchGroups();
    void ReloadSearchPersons();

    // The list's key-press event: Enter and Space.
    void ListView1KeyPress(QKeyEvent& event);

    // The preview's persons strip, once the preview has made it: the wheel over it scrolls it first.
    void SetPersonsStrip(QAbstractScrollArea* strip) { FPersonsStrip = strip; }
    // Milliseconds of the last mouse or key activity in the list, on a monotonic clock (the context
    // menu reads it).
    qint64 LastActivity() const { return FLastActivity; }
    // Whether a caption is being edited in place (Space then types).
    std::function<bool()> IsEditingCaption;
    // The drag state a press into an updating list clears.
    std::function<void()> ClearDragState;

signals:
    void CommandRequested(TExplorerCommand command, int argument);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HidePopups(QWidget* target, const QPoint& global);
    bool PreviewShown() const;
    bool PreviewWheel(QWheelEvent& event);
    bool WindowKey(QWidget* target, QKeyEvent& event);
    bool ListKey(QKeyEvent& event);
    bool ListMouse(QEvent& event);
    void Emit(TExplorerCommand command, int argument = 0) { emit CommandRequested(command, argument); }
    void Touch();

    TExplorerForm& FForm;
    TExplorerNavigationCommands& FNavigation;
    QPointer<QAbstractScrollArea> FPersonsStrip;
    qint64 FLastActivity = 0;
};

// Milliseconds on the monotonic clock the explorer's activity times use.
qint64 ExplorerTickCount();
