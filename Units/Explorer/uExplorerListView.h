#pragma once
// The explorer list at the user's hand: the six view modes and the thumbnail zoom, the per-place view
// settings, sorting, the filter bar, type-ahead, opening items (double click, Enter, "Open"), the rating
// menu on thumbnails, the end of an in-place rename, keeping the focused item in view, and the services
// the explorer thread and the folder watcher call on the list while it loads. GUI thread only.
//
// Operations of parts of the window that are not in yet go through the hooks below; an unset hook does
// nothing and answers empty.

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class QKeyEvent;
class QTimer;
class TExplorerFileInfos;
class TExplorerForm;
class TFormInterfaces;
class TMediaItem;

class TExplorerListView : public QObject {
    Q_OBJECT
public:
    static constexpr int BigImagesDelay = 200;      // ms after the last size change
    static constexpr int ItemVisibilityDelay = 250; // ms
    static constexpr int FilterGap = 5;             // px between the filter bar's controls
    static inline const QString BigImagesPath = QStringLiteral("::BIGIMAGES");
    static inline const QString RenameErrorText = QStringLiteral("Error renaming file!");
    static inline const QString SortErrorText =
        QStringLiteral(":TExplorerForm.FileName1Click() throw exception: ");

    explicit TExplorerListView(TExplorerForm& form);
    ~TExplorerListView() override;

    // Hangs the view, zoom, sort, filter and rating commands on their entries and follows the keys,
    // the list's double clicks and its selection.
    void InstallHandlers();

    // View modes and zoom.
    int GetListViewType() const;
    // Sets the mode, saves the place's settings and opens the place again.
    void SetListViewType(int value);
    // The list's look for the current mode (navigation applies it when it starts loading a place).
    void ApplyListViewStyle();
    void PmListViewTypePopup();
    void ZoomIn();
    void ZoomOut();
    void ThumbnailSizeChosen(int size);
    void BigImagesTimerTimer();
    QTimer* BigImagesTimer() const { return FBigImagesTimer; }
    // Per-place view settings of the current place.
    void LoadViewSettings();
    void SaveViewSettings();
    void RefreshCurrentPlace();

    // Sorting: the "Sort by" entry's Tag.
    void FileName1Click(int method);
    // The Table view's header: a click on a column sorts by it, a second click turns the order round.
    void SortByColumn(int column);
    bool SortDescending() const { return FSortDescending; }
    void ReapplySort();
    int SortMethod() const { return FSortMethod; }
    bool Sorting() const { return FSorting; }

    // The filter bar.
    void ShowFilter(bool focusAndApply);
    void HideFilter(bool apply);
    void ToggleFilter();
    QString GetFilterMask() const;
    // Whether the row stays visible; an empty mask is made by GetFilterMask.
    bool ApplyFilterToItem(int row, const QString& mask = QString());
    void WedFilterChange();
    bool FilterShown() const;
    // Esc in the edit closes the bar; true when the key was taken.
    bool WedFilterKeyPress(QKeyEvent& event);
    void PnResetFilterResize();

    // Type-ahead: 0 when the caption starts with the typed text, letter case ignored.
    int Listview1IncrementalSearch(int row, const QString& typed) const;

    // Opening: by the mouse at the viewport point, or (byMouse false) by Enter or the "Open" entry.
    // Media go to the player the user set up (the program's media launcher) before the desktop's
    // application; Shift offers an image to it first.
    void EasyListview1DblClick(bool byMouse, const QPoint& point, Qt::KeyboardModifiers shift);
    // The rating menu's entries 0..5 for the item keyed in the menu's Tag.
    void N05Click(int rating);
    // The end of an in-place rename: the accepted text in newValue; false keeps the old caption.
    bool EasyListview1ItemEdited(int row, QString& newValue);
    // Flips the switch every explorer window shares (the window manager's) and lists the place again.
    void MiShowPrivatePhotosClick();

    // Keeping the focused item in view.
    void RestartItemVisibilityTimer();
    void TmrCheckItemVisibilityTimer();
    QTimer* TmrCheckItemVisibility() const { return FTmrCheckItemVisibility; }
    void ListView1Resize();
    // The window's mouse-leave: hover previews and the hint go unless the cursor is on a preview.
    void FormMouseLeave();

    // -1 when no item is hit there (viewport coordinates).
    int ItemUnderPoint(const QPoint& point) const;
    // Clears the selection, then selects the row (none for -1).
    void SetSelected(int row);
    // The list's picture of the file for other windows (the viewer): the previewed picture when the
    // preview shows that file, else the item's thumbnail.
    bool GetImage(const QString& fileName, QImage& bitmap, int& width, int& height);

    // Services of the explorer thread and the folder watcher; the files being updated are the window's
    // pending refreshes, compared exactly.
    QStringList GetVisibleItems();
    std::unique_ptr<TExplorerFileInfos> CopyFileInfos();
    void HideLoadingProgress();
    void AddUpdatingFile(const QString& fileName);
    void RemoveUpdatingFile(const QString& fileName);
    bool IsFileUpdating(const QString& fileName) const;
    // Navigation empties the list of files being updated.
    void ClearUpdatingFiles();

    // The window registry the viewer is found in (tests give their own).
    TFormInterfaces* Registry;
    // Hooks of other parts of the window. Required, set where the window is assembled and named by the
    // wiring guard when unset: PreviewPicture, SetPreviewRating (the preview tab), QueueFileForAdding
    // and the hint calls (this constructor), RenameItem (the explorer unit). Optional seams: FilterTree
    // (unset: the folder tree filters itself) and PopupRatingMenu (unset: the rating menu pops up).
    std::function<bool(int row, QString& newValue)> RenameItem; // the rename routine
    std::function<void(const QString& text, const QString& mask, bool matchCase)> FilterTree;
    std::function<bool(const QString& fileName, QImage& picture)> PreviewPicture;
    std::function<void(int rating)> SetPreviewRating;
    std::function<void(QPoint global)> PopupRatingMenu; // tests: no menu loop
    std::function<void(const TMediaItem& item, int priority)> QueueFileForAdding;
    std::function<void()> CloseHints;
    std::function<bool()> CursorOnHintWindow;

    // The rating menu's Tag: the record ID, or the negated position of the item.
    int RatingMenuTag() const { return FRatingMenuTag; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The window's double-click is in progress (the hint code asks).
    void DoubleClickStarted();

private:
    void SizeFollowUp(bool scrollToTopWhenVisible);
    // The thumbnail size the user chose: kept for the place, and shown by places of no settings.
    void KeepChosenSize();
    void ApplySize();
    bool SelectedItemVisible() const;
    void OpenInViewer(int row);
    void OpenWithShell(const QString& fileName);
    void ApplySort(int method);
    // The user chose the sort: it is kept for the next start.
    void SaveSort() const;
    void MakeTableHeader();
    // The sort in force shows in the Table header and as the tick of its Sort by entry.
    void ShowSort();

    TExplorerForm& FForm;
    QTimer* FBigImagesTimer;
    QTimer* FTmrCheckItemVisibility;
    int FSortMethod = -1;
    bool FSorting = false;
    bool FSortDescending = false;
    bool FResortingAfterLoad = false;
    bool FSelectedVisibleBeforeZoom = false;
    int FChosenItemSize = 0; // none chosen in this window yet
    int FRatingMenuTag = 0;
};
