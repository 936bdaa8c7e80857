/*
 * Runs the explorer window's item list: view modes and thumbnail sizes, sorting, the filter bar,
 * opening, rating and renaming items, and the row queries made by the loading thread. The
 * constructor hooks the filter bar, the list's events and the item model's callbacks;
 * InstallHandlers then ties menu entries, keys and list signals to the methods here. View mode and
 * item size live in the form and are saved per place, while the sort method and its direction are
 * held here and saved once for all places. Size changes pass through ApplySize and a delayed timer
 * that reloads the pictures. Replaceable function members stand between this class and hints,
 * menus, renaming and the preview.
 */
#include "uExplorerListView.h"

#include "ExplorerUnit.h"
#include "UnitBigImagesSize.h"
#include "UnitBitmapImageList.h"
#include "UnitHintCeator.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCommandSeams.h"
#include "uDBFiles.h"
#include "uDBListView.h"
#include "uDBRegistry.h"
#include "uDesktopApplications.h"
#include "uExplorerKeys.h"
#include "uExplorerListFilter.h"
#include "uExplorerListSort.h"
#include "uExplorerMouse.h"
#include "uExplorerThread.h"
#include "uExplorerToolBars.h"
#include "uExplorerZoom.h"
#include "uFormInterfaces.h"
#include "uListViewDrawing.h"
#include "uLogger.h"
#include "uManagerExplorer.h"
#include "uMediaAssociations.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uPathProvideTreeView.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uShortCut.h"
#include "uUpdaterStorage.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {

// The Sort by entries, "No sorting" first, then by sort method.
const char* const SortEntries[] = {"Nosorting1", "FileName1", "Rating1", "Size1",
                                   "Type1",      "Modified1", "Number1", "ViewsCount1"};

const QString ErrorCaption = QStringLiteral("Error");
const QString WarningCaption = QStringLiteral("Warning");
const QString NotOpenedText =
    QStringLiteral("The file \"{0}\" was not opened: no program is set up to open it.");
// GetImage does not ask the preview for files whose path starts with this.
const QString DevicesPrefix = QStringLiteral("Devices\\");

// The mode's list look: flow, wrapping and the cell the delegate paints into.
struct TListStyle {
    QListView::ViewMode Mode;
    QListView::Flow Flow;
    bool Wrapping;
    QSize Cell; // empty: the thumbnail cell from the size
};

// Gives the fixed part of a mode's look. The table and the thumbnails return an invalid cell size:
// ApplyListViewStyle works out the table's from the list's width, and the form sets the
// thumbnails'.
TListStyle StyleOfMode(int mode) {
    switch (mode) {
    case ExplorerViewIcons:
        return {QListView::IconMode, QListView::LeftToRight, true, QSize(96, 80)};
    case ExplorerViewSmallIcons: // the table: one row per item
        return {QListView::ListMode, QListView::TopToBottom, false, QSize()};
    case ExplorerViewList:
        return {QListView::ListMode, QListView::TopToBottom, true, QSize(220, 20)};
    case ExplorerViewTile:
        return {QListView::ListMode, QListView::LeftToRight, true, QSize(250, 58)};
    case ExplorerViewGrid: // a list mode with grid cells
        return {QListView::ListMode, QListView::LeftToRight, true, QSize(180, 40)};
    default:
        return {QListView::IconMode, QListView::LeftToRight, true, QSize()};
    }
}

// Goes by the link flag and the suffix alone, without reading the file: "App.Desktop" counts as a
// link entry too.
bool IsLinkEntry(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.isSymLink() || info.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The callbacks set here capture this object, and the form is kept by reference, so the form's
// parts used below must exist before construction and until the destructor has run.
TExplorerListView::TExplorerListView(TExplorerForm& form)
    : QObject(&form), Registry(&FormInterfaces()), FForm(form), FBigImagesTimer(new QTimer(this)),
      FTmrCheckItemVisibility(new QTimer(this)) {
    // Both timers are single-shot, and starting one that is running begins its delay again, so a
    // burst of changes ends in one call.
    FBigImagesTimer->setObjectName(QStringLiteral("BigImagesTimer"));
    FBigImagesTimer->setSingleShot(true);
    FBigImagesTimer->setInterval(BigImagesDelay);
    connect(FBigImagesTimer, &QTimer::timeout, this, &TExplorerListView::BigImagesTimerTimer);
    FTmrCheckItemVisibility->setObjectName(QStringLiteral("TmrCheckItemVisibility"));
    FTmrCheckItemVisibility->setSingleShot(true);
    FTmrCheckItemVisibility->setInterval(ItemVisibilityDelay);
    connect(FTmrCheckItemVisibility, &QTimer::timeout, this, &TExplorerListView::TmrCheckItemVisibilityTimer);

    // Defaults of the replaceable functions; the callers check for an empty function before they
    // call.
    QueueFileForAdding = [](const TMediaItem& item, int priority) {
        GetUpdaterStorage().AddFile(&item, priority);
    };
    CloseHints = [] {
        QToolTip::hideText();
        HintManager().CloseHints();
    };
    CursorOnHintWindow = [] { return HintManager().HintAtPoint(QCursor::pos()) != nullptr; };

    TExplorerFrame& frame = FForm.Frame();
    // The warning sign before the "not found" text.
    auto* warning = new QLabel(frame.PnFilter);
    warning->setObjectName(QStringLiteral("ImFilterWarning"));
    warning->setPixmap(frame.PnFilter->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    warning->hide();
    if (auto* row = qobject_cast<QHBoxLayout*>(frame.PnFilter->layout()))
        row->insertWidget(row->indexOf(frame.LbFilterInfo), warning);

    connect(frame.WedFilter, &QLineEdit::textChanged, this, &TExplorerListView::WedFilterChange);
    // clicked comes from the user's own click, not from setChecked, so setting the box in code
    // does not filter the list again.
    connect(frame.CbFilterMatchCase, &QCheckBox::clicked, this, &TExplorerListView::WedFilterChange);
    connect(frame.ImbCloseFilter, &QToolButton::clicked, this, [this] { HideFilter(true); });
    connect(frame.WlResetFilter, &Zarvik::TWebLink::OnClick, this, [this] { HideFilter(true); });
    frame.WedFilter->installEventFilter(this);
    frame.ElvMain->installEventFilter(this);

    TExplorerItemList& list = FForm.ItemList();
    // The row's filter is called without a mask, so ApplyFilterToItem reads the mask from the
    // filter bar for each row.
    list.ApplyFilterToItem = [this](int row) { ApplyFilterToItem(row); };
    list.Model().OnItemEdited = [this](int row, QString& value) {
        return EasyListview1ItemEdited(row, value);
    };
}

// Takes back the callbacks that capture this object; left in place, the next filtered row or
// edited caption would call into a destroyed object. The form's item list must still exist at this
// point.
TExplorerListView::~TExplorerListView() {
    if (FForm.ItemList().ApplyFilterToItem)
        FForm.ItemList().ApplyFilterToItem = {};
    FForm.ItemList().Model().OnItemEdited = {};
}

bool TExplorerListView::eventFilter(QObject* watched, QEvent* event) {
    TExplorerFrame& frame = FForm.Frame();
    // A true result swallows the key, which happens for Escape; other keys go on to the edit.
    if (watched == frame.WedFilter && event->type() == QEvent::KeyPress)
        return WedFilterKeyPress(*static_cast<QKeyEvent*>(event));
    // The resize work waits for the next turn of the event loop, when the list has handled the
    // event and its viewport has the new size. With this object as the context, the call is
    // dropped if the object is destroyed first.
    if (watched == frame.ElvMain && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &TExplorerListView::ListView1Resize);
    if (watched == frame.ElvMain && event->type() == QEvent::Leave)
        FormMouseLeave();
    return QObject::eventFilter(watched, event);
}

// Connects commands to methods and reads the saved sort. It must run once: the lambda connections
// would be made a second time by another call, and each signal would then act twice. The list must
// already have its model, since a later setModel would bring a new selection model that is not
// connected here.
void TExplorerListView::InstallHandlers() {
    TExplorerToolBars& bars = FForm.ToolBars();
    // The place in the array is the view mode's value, so the order has to match the mode
    // constants; PmListViewTypePopup relies on the same order.
    static const char* const modes[] = {"Thumbnails1", "Icons1", "SmallIcons1", "List1", "Tile2", "Grid1"};
    for (int value = 0; value <= ExplorerViewGrid; ++value)
        bars.SetHandler(QString::fromLatin1(modes[value]), [this, value] { SetListViewType(value); });
    if (QMenu* menu = bars.Menu(QStringLiteral("PmListViewType"))) {
        connect(menu, &QMenu::aboutToShow, this, &TExplorerListView::PmListViewTypePopup);
        bars.SetHandler(QStringLiteral("ToolButtonView"), [this, menu] {
            QToolButton* button = FForm.ToolBars().Button(QStringLiteral("ToolButtonView"));
            menu->popup(button ? button->mapToGlobal(button->rect().bottomLeft()) : QCursor::pos());
        });
    }
    for (int tag = ExplorerSortNone; tag <= ExplorerSortViews; ++tag)
        bars.SetHandler(QString::fromLatin1(SortEntries[tag + 1]), [this, tag] {
            // An entry of the menu starts in ascending order, even when it is the sort already in
            // force; turning the order round belongs to the table's header.
            FSortDescending = false;
            FileName1Click(tag);
            ShowSort();
            SaveSort();
        });
    // This restores the method and direction but moves no rows. ReapplySort orders them after a
    // load, and ShowSort below needs both fields set.
    FSortMethod = StoredSortMethod(
        AppSettings().ReadInteger(ExplorerSettings::Section, ExplorerSortMethodValue, ExplorerSortNone));
    FSortDescending = AppSettings().ReadBool(ExplorerSettings::Section, ExplorerSortDescendingValue, false);
    ShowSort();
    bars.SetHandler(QStringLiteral("TbZoomIn"), [this] { ZoomIn(); });
    bars.SetHandler(QStringLiteral("TbZoomOut"), [this] { ZoomOut(); });
    // The zoom button's drop-down opens the thumbnail-size window instead of a menu. The empty menu goes
    // once it is up: closed before it showed, it would stay open and take the user's next click.
    if (QMenu* zoom = bars.Menu(QStringLiteral("PopupMenuZoomDropDown")))
        connect(zoom, &QMenu::aboutToShow, this, [this, zoom] {
            // The deferred call and the size window's answer can both come after this object is
            // gone, so each checks the guarded pointer. The menu is the timer's context, so the
            // call is dropped if the menu goes first.
            QPointer<TExplorerListView> self(this);
            QTimer::singleShot(0, zoom, [self, zoom] {
                zoom->close();
                if (!self)
                    return;
                CreateForm<TBigImagesSizeForm>()->Execute(&self->FForm, self->FForm.ItemSize(),
                                                          [self](QObject*, int width, int) {
                                                              if (self)
                                                                  self->ThumbnailSizeChosen(width);
                                                          });
            });
        });
    bars.SetHandler(QStringLiteral("SetFilter1"), [this] { ShowFilter(true); });
    // Entries N00 to N05 stand for the ratings 0 to 5.
    for (int rating = 0; rating <= 5; ++rating)
        bars.SetHandler(QStringLiteral("N0%1").arg(rating), [this, rating] { N05Click(rating); });
    bars.SetHandler(QStringLiteral("MiShowPrivatePhotos"), [this] { MiShowPrivatePhotosClick(); });
    // The item menu's "Open" is the double click with Shift: an image is offered to the player first.
    bars.SetHandler(QStringLiteral("Open1"),
                    [this] { EasyListview1DblClick(false, QPoint(), Qt::ShiftModifier); });
    bars.SetHandler(QStringLiteral("Refresh1"), [this] { FForm.ItemList().Refresh1Click(); });

    connect(&FForm.Keys(), &TExplorerKeys::CommandRequested, this,
            [this](TExplorerCommand command, int argument) {
                switch (command) {
                case TExplorerCommand::ToggleFilter:
                    ToggleFilter();
                    break;
                case TExplorerCommand::ThumbnailsLarger:
                    ZoomIn();
                    break;
                case TExplorerCommand::ThumbnailsSmaller:
                    ZoomOut();
                    break;
                case TExplorerCommand::ThumbnailSize:
                    ThumbnailSizeChosen(argument);
                    break;
                case TExplorerCommand::OpenSelection:
                    // Opening by key is not a mouse action: the rating mark is not tested, and
                    // without a focused item the first selected row is taken.
                    EasyListview1DblClick(false, QPoint(), Qt::NoModifier);
                    break;
                default:
                    break;
                }
            });
    TDBListView& list = *FForm.Frame().ElvMain;
    // The search function returns 0 for a match, as a comparison does, while the list expects
    // true.
    list.SetIncrementalSearch(
        [this](int row, const QString& typed) { return Listview1IncrementalSearch(row, typed) == 0; });
    // The signal's index is not used: the handler works from the current index, and needs the
    // cursor's position in the viewport to tell whether the rating mark was hit.
    connect(&list, &QAbstractItemView::doubleClicked, this, [this, &list](const QModelIndex&) {
        EasyListview1DblClick(true, list.viewport()->mapFromGlobal(QCursor::pos()),
                              QApplication::keyboardModifiers());
    });
    connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, &list] {
        const QModelIndex current = list.currentIndex();
        // The check is started when the current item is itself part of the selection, so changes
        // among other items do not scroll the list.
        if (current.isValid() && list.selectionModel()->isSelected(current))
            RestartItemVisibilityTimer();
    });
}

// View modes and zoom.

int TExplorerListView::GetListViewType() const {
    return FForm.ListViewType();
}

// The mode is stored in the form before it is saved, and saved before the place is opened again: a
// LoadViewSettings during the refresh would otherwise read the old mode and put it back.
void TExplorerListView::SetListViewType(int value) {
    FForm.SetListViewTypeValue(value);
    SaveViewSettings();
    RefreshCurrentPlace();
}

// Brings the list widget in line with the form's mode and item size. It can be called repeatedly,
// as happens after a resize, a zoom step or a change of column width. The base style is set first;
// after that the thumbnails leave the cell to the form, the table computes a row width, and the
// other modes take their fixed cell.
void TExplorerListView::ApplyListViewStyle() {
    TDBListView& list = *FForm.Frame().ElvMain;
    const int mode = FForm.ListViewType();
    const TListStyle style = StyleOfMode(mode);
    const int size = ListViewTypeToSize(mode, FForm.ItemSize());
    list.ThumbnailViewStyle = mode == ExplorerViewThumbnails;
    list.setViewMode(style.Mode);
    list.setFlow(style.Flow);
    list.setWrapping(style.Wrapping);
    list.setMovement(QListView::Static);
    list.setResizeMode(QListView::Adjust);
    const bool table = mode == ExplorerViewSmallIcons;
    if (table)
        MakeTableHeader();
    list.SetColumnHeaderVisible(table);
    if (mode == ExplorerViewThumbnails) {
        FForm.ApplyThumbnailSize();
        list.UpdateScrollBarPolicy();
        return;
    }
    list.setIconSize(QSize(size, size));
    QSize cell = style.Cell;
    // Of the named modes only the table gets here, because its row width depends on the room in
    // the list.
    if (!cell.isValid()) {
        // One row per item across the list, the scroll bar's room kept: a bar coming with the rows
        // would otherwise make the rows wider than the list.
        const int bar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
        int width = list.maximumViewportSize().width() - bar - 2;
        if (QHeaderView* header = list.ColumnHeader(); table && header) {
            // The table's rows are as wide as the list, or as its columns where they do not fit. The
            // bar's room is known once the height of the rows is set; the header still has its old width.
            list.SetCellSize(QSize(100, size + 4));
            // This has to be read after SetCellSize above, since the row height decides whether
            // the scroll bar is needed.
            const bool barShown = list.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
            // The name column counts with its minimum, the others with their present width. With
            // the starting widths that is 60 + 80 + 130 + 60 + 90 = 420. Where the viewport is 500
            // wide and the bar takes 15, the rows are 485 wide; in a viewport of 400 they stay at
            // 420 and reach past its edge.
            int columns = header->minimumSectionSize();
            for (int column = 1; column < header->count(); ++column)
                columns += header->sectionSize(column);
            width = std::max(list.maximumViewportSize().width() - (barShown ? bar : 0), columns);
        }
        cell = QSize(std::max(100, width), size + 4);
    }
    list.SetCellSize(cell);
}

// Runs each time the table's look is applied. The captions are set again on each run, while the
// column widths and the connections are set up on the first run alone, so widths the user dragged
// are kept and no signal is connected twice.
void TExplorerListView::MakeTableHeader() {
    TDBListView& list = *FForm.Frame().ElvMain;
    // Has to be read before MakeColumnHeader, after which a header exists in either case.
    const bool made = list.ColumnHeader() != nullptr;
    QStringList captions;
    for (const char* caption : {"Name", "Size", "Date", "Type", "Dimensions"})
        captions << FForm.L(QString::fromLatin1(caption));
    QHeaderView* header = list.MakeColumnHeader(captions);
    // A sort kept from the last start shows in the header too.
    ShowSort();
    if (made)
        return;
    // The name takes the room the other columns leave: all of them in sight in a list of 500 pixels.
    header->setMinimumSectionSize(60);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The leading 0 holds the place of the name column, which stretches; the loop starts at column
    // 1.
    static const int widths[] = {0, 80, 130, 60, 90};
    for (int column = 1; column < header->count() && column < int(std::size(widths)); ++column)
        header->resizeSection(column, widths[column]);
    connect(header, &QHeaderView::sectionClicked, this, &TExplorerListView::SortByColumn);
    // A dragged column can change the width the rows need, so the style is worked out again. The
    // test keeps a resized section from restyling the list while another mode is shown.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (FForm.ListViewType() == ExplorerViewSmallIcons)
            ApplyListViewStyle();
    });
}

// Turns a click on the table's header into a sort. The array follows the captions of
// MakeTableHeader (Name, Size, Date, Type, Dimensions) and must be changed together with them and
// with the same array in ShowSort.
void TExplorerListView::SortByColumn(int column) {
    static const int methods[] = {ExplorerSortFileName, ExplorerSortSize, ExplorerSortModified,
                                  ExplorerSortType, ExplorerSortDimensions};
    if (column < 0 || column >= int(std::size(methods)))
        return;
    const int method = methods[column];
    // The same column again turns the order round.
    FSortDescending = method == FSortMethod && !FSortDescending;
    // This overwrites FSortMethod, so the direction has to be decided before it. With Size
    // ascending, a click on Size gives descending and another gives ascending again; a click on
    // Date then starts ascending.
    FileName1Click(method);
    ShowSort();
    SaveSort();
}

void TExplorerListView::SaveSort() const {
    AppSettings().WriteInteger(ExplorerSettings::Section, ExplorerSortMethodValue, FSortMethod);
    AppSettings().WriteBool(ExplorerSettings::Section, ExplorerSortDescendingValue, FSortDescending);
}

void TExplorerListView::ShowSort() {
    // The Sort by entry of the sort in force carries the tick.
    for (int tag = ExplorerSortNone; tag <= ExplorerSortViews; ++tag)
        if (QAction* entry = FForm.ToolBars().Entry(QString::fromLatin1(SortEntries[tag + 1]))) {
            // An action that is not checkable ignores setChecked, so this comes first.
            entry->setCheckable(true);
            entry->setChecked(tag == FSortMethod);
        }
    // There is no header until the table has been shown once; MakeTableHeader calls this method
    // again when it makes one.
    QHeaderView* header = FForm.Frame().ElvMain->ColumnHeader();
    if (!header)
        return;
    static const int methods[] = {ExplorerSortFileName, ExplorerSortSize, ExplorerSortModified,
                                  ExplorerSortType, ExplorerSortDimensions};
    const auto found = std::find(std::begin(methods), std::end(methods), FSortMethod);
    // Rating, number, view count and "No sorting" have no column; -1 makes the header show no
    // indicator.
    const int column = found == std::end(methods) ? -1 : int(found - std::begin(methods));
    header->setSortIndicator(column, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TExplorerListView::ApplySize() {
    // The thumbnail cell is the Thumbnails view's; the other modes keep their own cells.
    if (FForm.ListViewType() == ExplorerViewThumbnails)
        FForm.ApplyThumbnailSize();
    else
        ApplyListViewStyle();
}

// The ticks are set as the menu opens, because zooming and LoadViewSettings also change the mode
// without going through this menu.
void TExplorerListView::PmListViewTypePopup() {
    static const char* const names[] = {"Thumbnails1", "Icons1", "SmallIcons1", "List1", "Tile2", "Grid1"};
    const int mode = FForm.ListViewType();
    for (int value = 0; value <= ExplorerViewGrid; ++value)
        if (QAction* entry = FForm.ToolBars().Entry(QString::fromLatin1(names[value]))) {
            entry->setCheckable(true);
            entry->setChecked(value == mode);
        }
}

// An item that is partly in view counts as visible; rows hidden by the filter do not.
bool TExplorerListView::SelectedItemVisible() const {
    TDBListView& list = *FForm.Frame().ElvMain;
    const QRect area = list.viewport()->rect();
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
        if (!list.isRowHidden(index.row()) && list.visualRect(index).intersects(area))
            return true;
    return false;
}

void TExplorerListView::ZoomIn() {
    TDBListView& list = *FForm.Frame().ElvMain;
    list.setUpdatesEnabled(false);
    // Measured before the size changes, because SizeFollowUp compares it with the state after the
    // new layout.
    FSelectedVisibleBeforeZoom = SelectedItemVisible();
    const TExplorerZoomStep step = ExplorerZoomIn(FForm.ListViewType(), FForm.ItemSize());
    // When the step leads to another view mode, SetListViewType saves the settings and opens the
    // place again, so the follow-up for a mere change of size is not needed.
    if (step.SetViewMode)
        SetListViewType(step.View);
    else {
        FForm.SetItemSize(step.ItemSize);
        KeepChosenSize();
        SizeFollowUp(false);
    }
    list.setUpdatesEnabled(true);
}

void TExplorerListView::ZoomOut() {
    TDBListView& list = *FForm.Frame().ElvMain;
    list.setUpdatesEnabled(false);
    FSelectedVisibleBeforeZoom = SelectedItemVisible();
    const TExplorerZoomStep step = ExplorerZoomOut(FForm.ListViewType(), FForm.ItemSize());
    // The size is set before the branch, so that SetListViewType saves the new size together with
    // the new mode.
    FForm.SetItemSize(step.ItemSize);
    if (step.SetViewMode) {
        SetListViewType(step.View);
    } else {
        KeepChosenSize();
        SizeFollowUp(false);
    }
    list.setUpdatesEnabled(true);
}

void TExplorerListView::ThumbnailSizeChosen(int size) {
    TDBListView& list = *FForm.Frame().ElvMain;
    list.setUpdatesEnabled(false);
    FSelectedVisibleBeforeZoom = SelectedItemVisible();
    FForm.SetItemSize(size);
    KeepChosenSize();
    // Unlike the zoom steps, a size picked directly moves the first selected item to the top even
    // if the selection is still in view.
    SizeFollowUp(true);
    list.setUpdatesEnabled(true);
}

// The remembered size also serves places without saved settings, see LoadViewSettings;
// SaveViewSettings stores it for the present place.
void TExplorerListView::KeepChosenSize() {
    FChosenItemSize = FForm.ItemSize();
    SaveViewSettings();
}

// Applies a new size and keeps the selection in sight. A selection that was out of view before the
// change is left alone, so zooming does not pull the user back to it. With scrollToTopWhenVisible
// false, the list also stays put when the selection is still visible afterwards.
void TExplorerListView::SizeFollowUp(bool scrollToTopWhenVisible) {
    TDBListView& list = *FForm.Frame().ElvMain;
    ApplySize();
    // Each step restarts the delay, so several quick zoom steps lead to one reload of the
    // pictures.
    FBigImagesTimer->start();
    // The layout is forced now, because SelectedItemVisible and scrollTo below need the item
    // positions of the new size.
    list.doItemsLayout();
    if (!FSelectedVisibleBeforeZoom || (!scrollToTopWhenVisible && SelectedItemVisible()))
        return;
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    // The selection model gives the rows in no promised order, so the lowest one is searched for.
    int first = -1;
    for (const QModelIndex& index : selected)
        if (first < 0 || index.row() < first)
            first = index.row();
    if (first >= 0)
        list.scrollTo(list.model()->index(first, 0), QAbstractItemView::PositionAtTop);
}

// Starts a load of the pictures at the new size. The new state must be made before the request is
// filled, since the request carries the state ID and results of an older state are no longer
// taken. The mode is tested again here because it may have changed during the timer's delay.
void TExplorerListView::BigImagesTimerTimer() {
    FBigImagesTimer->stop();
    if (FForm.ListViewType() != ExplorerViewThumbnails)
        return;
    // Loads of the old size stop delivering.
    FForm.NewFormState();
    FForm.FolderWatcher().UpdateStateID(FForm.GetStateID());
    TExplorerThreadRequest request;
    request.Context = FForm.Context();
    request.Folder = BigImagesPath;
    request.Mode = ExplorerModeBigImages;
    request.ViewInfo = FForm.GetViewInfo();
    request.Owner = &FForm;
    request.ListTarget = &FForm;
    request.StatusTarget = &FForm;
    request.UpdaterInfo = std::make_unique<TUpdaterInfo>();
    request.State = FForm.GetStateID();
    // The marks are cleared before the thread starts, so that none set by the new load can be
    // wiped here.
    TExplorerFileInfos& infos = FForm.ItemList().Model().Infos();
    for (int i = 0; i < infos.Count(); ++i)
        infos[i].IsBigImage = false;
    try {
        TExplorerThread::Start(std::move(request));
    } catch (const std::exception& error) {
        // A failed start is logged; an exception must not leave a slot called from Qt's event
        // loop.
        EventLogException(error);
    }
}

// Sets the view mode and item size for the place now shown, from its saved values or else from the
// defaults. The look is applied only when one of the two differs from the present one. Nothing is
// saved here, so visiting a place does not give it settings of its own.
void TExplorerListView::LoadViewSettings() {
    const TExplorerPath& place = FForm.CurrentPath();
    const int placeDefault = ExplorerDefaultViewOfPlace(place.PType);
    const auto context = FForm.Context();
    const QString key = ExplorerViewSettingsKey(context ? context->FileName() : QString(), place.Path);
    TBDRegistry registry(RootCurrentUser, true);
    const int view = FForm.ListViewType();
    const int size = FForm.ItemSize();
    // The home place's key is the parent of the others: only a key holding values was saved.
    if (registry.OpenKey(key, false) && registry.ValueExists(ExplorerViewValue)) {
        const int savedView = registry.ReadInteger(ExplorerViewValue, placeDefault);
        const int savedSize = registry.ReadInteger(ExplorerItemSizeValue, size);
        if (savedView != view || savedSize != size) {
            FForm.SetListViewTypeValue(savedView);
            FForm.SetItemSize(savedSize);
            ApplySize();
        }
        // Saved values that equal the present ones end here too; going on would replace them with
        // the place's defaults.
        return;
    }
    // A place of no settings of its own shows the thumbnails at the size the user last chose, not at
    // that of the place shown before.
    const int chosen = FChosenItemSize > 0 ? FChosenItemSize : size;
    if (placeDefault != view || chosen != size) {
        FForm.SetListViewTypeValue(placeDefault);
        FForm.SetItemSize(chosen);
        ApplySize();
    }
}

// Writes the mode and size under a key made of the collection's file name and the place's path. A
// failure is logged and goes no further, so a view change still takes effect when it cannot be
// stored.
void TExplorerListView::SaveViewSettings() {
    const auto context = FForm.Context();
    const QString key =
        ExplorerViewSettingsKey(context ? context->FileName() : QString(), FForm.CurrentPath().Path);
    try {
        TBDRegistry registry(RootCurrentUser, false);
        if (!registry.OpenKey(key, true))
            return;
        registry.WriteInteger(ExplorerViewValue, FForm.ListViewType());
        registry.WriteInteger(ExplorerItemSizeValue, FForm.ItemSize());
    } catch (const std::exception& error) {
        EventLogException(error);
    }
}

void TExplorerListView::RefreshCurrentPlace() {
    FForm.SetNewPathW(FForm.CurrentPath(), false);
    // The size is applied after the place is set, because opening it can bring another mode or
    // size.
    ApplySize();
}

// Sorting.

void TExplorerListView::FileName1Click(int method) {
    // The method is stored even if the sort fails. The tick and the saved setting are not touched
    // here; callers add ShowSort and SaveSort where the choice is the user's.
    FSortMethod = method;
    ApplySort(method);
}

// Makes a sort record for each row, gets the new order from SortedPositions, lets the model move
// the rows and then restores which of them are hidden. An exception is logged, and the code after
// the catch still turns the list's updates back on.
void TExplorerListView::ApplySort(int method) {
    TDBListView& list = *FForm.Frame().ElvMain;
    // During ReapplySort the list's updates are left as the caller has them. FSorting makes the
    // incremental search refuse rows while they are being moved.
    if (!FResortingAfterLoad) {
        FSorting = true;
        list.setUpdatesEnabled(false);
    }
    try {
        TExplorerItemModel& model = FForm.ItemList().Model();
        TSortItems items;
        items.reserve(size_t(model.Count()));
        std::vector<bool> hidden;
        // "No sorting" gives the rows back in the order the listing delivered their items.
        QHash<const TExplorerFileInfo*, int> delivered;
        // Items are known by their address in the listing, whose index is the order of delivery;
        // an item not found there falls back to its present row.
        if (method == ExplorerSortNone)
            for (int i = 0; i < model.Infos().Count(); ++i)
                delivered.insert(&model.Infos()[i], i);
        for (int row = 0; row < model.Count(); ++row) {
            items.push_back(MakeSortItem(row, *model.Item(row).Info, method));
            if (method == ExplorerSortNone)
                items.back().IntKey = delivered.value(model.Item(row).Info, row);
            // Recorded by old row number, before ReorderItems changes what each number means.
            hidden.push_back(list.isRowHidden(row));
        }
        std::vector<int> order = SortedPositions(std::move(items), method);
        // The whole order is turned round, the groups included: folders A, B and files c, d become
        // d, c, B, A, so folders end up last. For the view count, descending means fewest views
        // first.
        if (FSortDescending)
            std::reverse(order.begin(), order.end());
        // order[k] is the old row that moves to row k. With {2, 0, 1}, new row 0 shows old row 2
        // and takes over hidden[2] below.
        model.ReorderItems(order);
        // Rows hidden by the filter stay hidden at their new places.
        for (size_t row = 0; row < order.size(); ++row)
            list.setRowHidden(int(row), hidden[size_t(order[row])]);
    } catch (const std::exception& error) {
        EventLog(SortErrorText + QString::fromUtf8(error.what()));
    }
    if (!FResortingAfterLoad) {
        list.setUpdatesEnabled(true);
        FSorting = false;
    }
}

// Orders the rows again once a place has loaded, in the direction last chosen. The flag has to be
// up around the call, since ApplySort reads it both at its start and at its end.
void TExplorerListView::ReapplySort() {
    if (!SortReappliedAfterLoad(FSortMethod))
        return;
    FResortingAfterLoad = true;
    FileName1Click(FSortMethod);
    FResortingAfterLoad = false;
}

// The filter bar.

bool TExplorerListView::FilterShown() const {
    // Asks for the panel's own hidden flag. isVisible would also be false while the window itself
    // is not shown, and the filter would then count as off.
    return !FForm.Frame().PnFilter->isHidden();
}

QString TExplorerListView::GetFilterMask() const {
    const TExplorerFrame& frame = FForm.Frame();
    return ExplorerFilterMask(frame.WedFilter->text(), FilterShown(), frame.CbFilterMatchCase->isChecked());
}

// Shows or hides one row by the filter and returns whether it is shown. With the filter bar closed
// every valid row passes. The caption and the item's description are what the mask is matched
// against.
bool TExplorerListView::ApplyFilterToItem(int row, const QString& mask) {
    TExplorerFrame& frame = FForm.Frame();
    TExplorerItemModel& model = FForm.ItemList().Model();
    if (row < 0 || row >= model.Count())
        return false;
    if (!FilterShown()) {
        // An entry the view has not heard of yet cannot be hidden.
        if (row < model.ShownCount())
            frame.ElvMain->setRowHidden(row, false);
        return true;
    }
    // The view must know the row before it can be hidden, so rows still held back are announced
    // first.
    model.PublishHeldRows();
    // WedFilterChange passes the mask it has worked out once; an empty one is read from the bar
    // here.
    const QString usedMask = mask.isEmpty() ? GetFilterMask() : mask;
    const TExplorerListItem& item = model.Item(row);
    const bool visible = ExplorerFilterMatches(item.Caption, ExplorerFilterDescription(*item.Info), usedMask,
                                               frame.CbFilterMatchCase->isChecked());
    frame.ElvMain->setRowHidden(row, !visible);
    return visible;
}

// Runs the filter over all rows after a change of text, case option or visibility of the bar, then
// brings the folder tree and the notices into line. The list's updates are off during the loop, so
// the rows change in one repaint.
void TExplorerListView::WedFilterChange() {
    TExplorerFrame& frame = FForm.Frame();
    const QString mask = GetFilterMask();
    bool anyVisible = false;
    frame.ElvMain->setUpdatesEnabled(false);
    const int count = FForm.ItemList().Model().Count();
    for (int row = 0; row < count; ++row)
        if (ApplyFilterToItem(row, mask))
            anyVisible = true;
    frame.ElvMain->setUpdatesEnabled(true);
    // The folder tree is filtered when the first task tab is in front; a replacement in FilterTree
    // takes precedence over the real tree.
    if (frame.PcTasks->currentIndex() == 0) {
        if (FilterTree)
            FilterTree(frame.WedFilter->text(), mask, frame.CbFilterMatchCase->isChecked());
        else if (TPathProvideTreeView* tree = FForm.FolderTree())
            tree->SetFilter(mask, frame.CbFilterMatchCase->isChecked());
    }
    // An empty list counts as nothing found, because no row has set anyVisible.
    frame.LbFilterInfo->setVisible(!anyVisible);
    if (auto* warning = frame.PnFilter->findChild<QLabel*>(QStringLiteral("ImFilterWarning")))
        warning->setVisible(!anyVisible);
    frame.PnResetFilter->setVisible(FilterShown() && !frame.WedFilter->text().isEmpty());
}

// With focusAndApply false the bar is merely shown: the keyboard focus stays where it is and the
// rows are not filtered.
void TExplorerListView::ShowFilter(bool focusAndApply) {
    TExplorerFrame& frame = FForm.Frame();
    if (frame.PnFilter->layout())
        frame.PnFilter->layout()->setSpacing(FilterGap);
    frame.PnFilter->show();
    if (focusAndApply && FForm.isVisible())
        frame.WedFilter->setFocus();
    if (focusAndApply)
        WedFilterChange();
    frame.PnFilter->update();
}

// Closes the bar, and with apply also filters again. That second pass is what brings the rows
// back, since ApplyFilterToItem shows each of them once the bar is hidden. The text stays in the
// edit, so ShowFilter(true) applies the same filter again.
void TExplorerListView::HideFilter(bool apply) {
    TExplorerFrame& frame = FForm.Frame();
    if (FilterShown()) {
        // The focus moves before the panel is hidden; otherwise Qt would pass it from the hidden
        // edit to a widget of its own choice.
        frame.ElvMain->setFocus();
        frame.PnFilter->hide();
    } else
        frame.PnResetFilter->hide();
    if (apply)
        WedFilterChange();
}

void TExplorerListView::ToggleFilter() {
    if (FilterShown())
        HideFilter(true);
    else
        ShowFilter(true);
}

bool TExplorerListView::WedFilterKeyPress(QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape)
        return false;
    HideFilter(true);
    return true;
}

void TExplorerListView::PnResetFilterResize() {
    TExplorerFrame& frame = FForm.Frame();
    if (auto* row = qobject_cast<QBoxLayout*>(frame.PnResetFilter->layout()))
        row->setAlignment(frame.WlResetFilter, Qt::AlignHCenter);
}

// Compares as many characters of the caption as were typed, ignoring case, and returns 0 for a
// match: "ho" matches "Holiday". A row outside the model, or a sort in progress, gives 1, which is
// no match.
int TExplorerListView::Listview1IncrementalSearch(int row, const QString& typed) const {
    if (FSorting)
        return 1;
    const TExplorerItemModel& model = FForm.ItemList().Model();
    if (row < 0 || row >= model.Count())
        return 1;
    return model.Item(row).Caption.left(typed.size()).compare(typed, Qt::CaseInsensitive);
}

// Opening.

void TExplorerListView::OpenInViewer(int row) {
    if (!Registry->IsRegistered<IViewerForm>())
        return;
    const std::unique_ptr<TExplorerFileInfos> items = FForm.ItemList().GetItemsForViewer(row, false);
    const std::shared_ptr<IViewerForm> viewer = Registry->GetSingleForm<IViewerForm>(true);
    if (!viewer)
        return;
    // The viewer gets its pictures before it is shown, and is restored last in case its window was
    // minimized.
    viewer->ShowImages(&FForm, *items);
    viewer->Show();
    viewer->RestoreFromMinimized();
}

void TExplorerListView::OpenWithShell(const QString& fileName) {
    // The default application of the type; programs found in browsed folders are never started.
    if (!OpenWithDefaultApplication({fileName}))
        MessageBoxDB(&FForm, FForm.LF(NotOpenedText, {fileName}), FForm.L(WarningCaption), TD_ICON_WARNING,
                     TD_BUTTON_OK);
}

// Opens the item for a double click, the Enter key or the "Open" entry. A double click on the
// rating mark is dealt with first and ends there. Otherwise the first selected row decides by its
// type: places are opened in this window, images go to the viewer, and files go to the player and
// then to the default application.
void TExplorerListView::EasyListview1DblClick(bool byMouse, const QPoint& point,
                                              Qt::KeyboardModifiers shift) {
    TDBListView& list = *FForm.Frame().ElvMain;
    TExplorerItemModel& model = FForm.ItemList().Model();
    const QModelIndex focused = list.currentIndex();

    // The rating mark of the focused thumbnail opens the rating menu instead.
    if (byMouse && focused.isValid() && focused.row() < model.Count()) {
        const TExplorerListItem& item = model.Item(focused.row());
        // No picture may be held for the item; the rating mark is then not tested and the item
        // opens as usual.
        TBitmapImageListImage* picture = model.Images().GetBitmapByIndex(item.ImageIndex);
        if (picture && !IsReadOnlyPortableCollection() && item.Info->FileType == EXPLORER_ITEM_IMAGE) {
            const QImage graphic = picture->GetGraphic();
            // The mark's place depends on the size of the drawn picture; without a graphic the
            // item size stands in.
            const QSize size = graphic.isNull() ? QSize(FForm.ItemSize(), FForm.ItemSize()) : graphic.size();
            if (RatingAtPos(list, point, size) == focused) {
                const TExplorerFileInfos& infos = model.Infos();
                int position = 0;
                for (int i = 0; i < infos.Count(); ++i)
                    if (&infos[i] == item.Info) {
                        position = i;
                        break;
                    }
                // A record's ID is stored as it is, and an item without a record as its negated
                // position: position 7 becomes -7. Position 0 gives 0, which is why N05Click
                // treats 0 as a position as well.
                FRatingMenuTag = item.Info->ID >= 1 ? item.Info->ID : -position;
                if (QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("RatingPopupMenu")))
                    menu->setProperty(TExplorerToolBars::TagProperty, FRatingMenuTag);
                // In a folder view, a picture without a record gets no rating menu. The return
                // below still applies, so a double click on the mark does not open the picture.
                if (item.Info->ID > 0 || !FolderView()) {
                    if (CloseHints)
                        CloseHints();
                    const QPoint global = list.viewport()->mapToGlobal(point);
                    if (PopupRatingMenu)
                        PopupRatingMenu(global);
                    else if (QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("RatingPopupMenu")))
                        menu->popup(global);
                }
                return;
            }
        }
    }

    if (CloseHints)
        CloseHints();
    emit DoubleClickStarted();

    int target = focused.isValid() ? focused.row() : -1;
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    int firstSelected = -1;
    for (const QModelIndex& index : selected)
        if (firstSelected < 0 || index.row() < firstSelected)
            firstSelected = index.row();
    // A mouse double click needs a focused item, while the keyboard can do with a selection alone.
    if (target < 0 && !byMouse)
        target = firstSelected;
    // Without a selected row nothing opens, even if an item has the focus.
    if (target < 0 || firstSelected < 0 || firstSelected >= model.Count())
        return;

    const TExplorerFileInfo& info = *model.Item(firstSelected).Info;
    const QString fileName = info.FileName;
    switch (info.FileType) {
    case EXPLORER_ITEM_FOLDER: {
        QString path = fileName;
        // The folder's path gets its closing slash: "/home/a" becomes "/home/a/", while "/" stays
        // as it is.
        if (!path.endsWith(u'/'))
            path += u'/';
        FForm.SetNewPathW(TExplorerPath{path, EXPLORER_ITEM_FOLDER}, false);
        return;
    }
    case EXPLORER_ITEM_DRIVE:
        FForm.SetNewPathW(TExplorerPath{fileName, EXPLORER_ITEM_DRIVE}, false);
        return;
    case EXPLORER_ITEM_IMAGE:
    case EXPLORER_ITEM_DEVICE_IMAGE:
        // With Shift the player has the first say; if it does not take the file, the viewer opens
        // it.
        if ((shift & Qt::ShiftModifier) && PlayMediaFile(fileName))
            break;
        OpenInViewer(target);
        break;
    case EXPLORER_ITEM_FILE:
        // A link is followed first, and its target decides: a folder is opened here, a picture
        // goes to the viewer by the link's own row, and anything else to the player and then the
        // default application. A link that cannot be resolved does nothing.
        if (IsLinkEntry(fileName)) {
            const QString linked = ResolveShortcut(fileName);
            if (linked.isEmpty())
                return;
            if (QFileInfo(linked).isDir()) {
                FForm.SetStringPath(linked, false);
                return;
            }
            if (IsGraphicFile(linked))
                OpenInViewer(target);
            else if (!PlayMediaFile(linked))
                OpenWithShell(linked);
            break;
        }
        if (!PlayMediaFile(fileName))
            OpenWithShell(fileName);
        break;
    case EXPLORER_ITEM_MYCOMPUTER:
    case EXPLORER_ITEM_SEARCH:
    case EXPLORER_ITEM_DEVICE_VIDEO:
    case EXPLORER_ITEM_DEVICE_FILE:
        return;
    // The remaining types are places of their own and are opened with their type unchanged.
    default:
        FForm.SetNewPathW(TExplorerPath{fileName, info.FileType}, false);
        return;
    }
    if (CloseHints)
        CloseHints();
}

void TExplorerListView::N05Click(int rating) {
    // The menu carries its picture: the list's rating mark and the preview's rating button both open it.
    const QMenu* menu = FForm.ToolBars().Menu(QStringLiteral("RatingPopupMenu"));
    // The menu's tag wins over FRatingMenuTag, which is used if the menu is absent or has no tag.
    const QVariant tag = menu ? menu->property(TExplorerToolBars::TagProperty) : QVariant();
    const int key = tag.isValid() ? tag.toInt() : FRatingMenuTag;
    // Zero and below is a negated position in the listing: -7 means item 7. The list may have
    // become shorter since the menu was opened, so the position is checked before use.
    if (key <= 0) {
        const TExplorerFileInfos& infos = FForm.ItemList().Model().Infos();
        if (-key >= infos.Count())
            return;
        // There is no record to update yet, so the file is queued to be added to the collection
        // with this rating, at the user's priority.
        TMediaItem item;
        item.FileName = infos[-key].FileName;
        item.Name = QFileInfo(item.FileName).fileName();
        item.Rating = rating;
        item.Include = true;
        if (QueueFileForAdding)
            QueueFileForAdding(item, UpdaterPriorityUser);
    } else if (const auto context = FForm.Context())
        context->MediaRepository()->UpdateRating(key, rating);
    // The preview's rating is changed as well when the right panel is visible with its first tab
    // in front.
    if (FForm.Frame().PnRight->isVisible() && FForm.Frame().PcRightPreview->currentIndex() == 0 &&
        SetPreviewRating)
        SetPreviewRating(rating);
}

// Ends an edit of a caption: RenameItem does the renaming and may change newValue, and its result
// tells the model whether the new name holds.
bool TExplorerListView::EasyListview1ItemEdited(int row, QString& newValue) {
    // The rename routine asks and reports for itself; without one nothing can be renamed.
    const bool renamed = RenameItem ? RenameItem(row, newValue) : false;
    // Editing is switched off after each edit, whatever its result, so it has to be enabled again
    // for the next one.
    FForm.ItemList().Model().EditingEnabled = false;
    if (!RenameItem)
        MessageBoxDB(&FForm, FForm.L(RenameErrorText), FForm.L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
    // A question or message on the way took the keyboard from the closing editor: the list gets it
    // back, so that the next key acts on the renamed item.
    FForm.Frame().ElvMain->setFocus(Qt::OtherFocusReason);
    return renamed;
}

void TExplorerListView::MiShowPrivatePhotosClick() {
    // Another window may have flipped the shared switch since this entry was checked.
    const bool shown = !TManagerExplorer::Instance()->ShowPrivate();
    if (QAction* entry = FForm.ToolBars().Entry(QStringLiteral("MiShowPrivatePhotos"))) {
        entry->setCheckable(true);
        entry->setChecked(shown);
    }
    TManagerExplorer::Instance()->SetShowPrivate(shown);
    RefreshCurrentPlace();
}

// The focused item in view.

void TExplorerListView::RestartItemVisibilityTimer() {
    FTmrCheckItemVisibility->start();
}

// Brings the focused item fully into view when it is cut off at an edge. An item wholly out of
// sight is left there, so the list does not jump away from where the user has scrolled.
void TExplorerListView::TmrCheckItemVisibilityTimer() {
    FTmrCheckItemVisibility->stop();
    TDBListView& list = *FForm.Frame().ElvMain;
    const QModelIndex focused = list.currentIndex();
    // An item at least as high as the viewport cannot be shown whole, so no scrolling is tried.
    if (!focused.isValid() || list.CellSize().height() >= list.viewport()->height())
        return;
    if (list.visualRect(focused).intersects(list.viewport()->rect()))
        list.scrollTo(focused, QAbstractItemView::EnsureVisible);
}

void TExplorerListView::ListView1Resize() {
    TExplorerFrame& frame = FForm.Frame();
    TDBListView& list = *frame.ElvMain;
    list.setUpdatesEnabled(false);
    const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int right = frame.PnRight->isVisible() ? frame.PnRight->width() : 0;
    // Keeps the loading sign at the right edge, clear of the scroll bar and the right panel: in a
    // window 1000 wide, with a sign of 40, a bar of 15 and a panel of 200, it goes to 1000 - 40 -
    // 15 - 200 - 3 = 742.
    frame.LsMain->move(FForm.width() - frame.LsMain->width() - scrollBar - right - 3, frame.LsMain->y());
    // The table's row width follows the list's width, so the size is applied again before any
    // scrolling.
    ApplySize();
    if (FForm.FocusedVisibleBeforeResize() && list.currentIndex().isValid())
        list.scrollTo(list.currentIndex(), QAbstractItemView::EnsureVisible);
    list.setUpdatesEnabled(true);
}

void TExplorerListView::FormMouseLeave() {
    // Moving onto a hint window also makes the mouse leave the list; the hint has to stay open
    // then.
    if (CursorOnHintWindow && CursorOnHintWindow())
        return;
    FForm.Frame().ElvMain->SetHotItem({});
    if (CloseHints)
        CloseHints();
    FForm.Mouse().ListView1Exit();
}

// Returns the row whose rectangle holds the point, given in viewport coordinates, or -1 for empty
// space.
int TExplorerListView::ItemUnderPoint(const QPoint& point) const {
    TDBListView& list = *FForm.Frame().ElvMain;
    const QModelIndex index = list.indexAt(point);
    if (!index.isValid() || !list.visualRect(index).contains(point))
        return -1;
    return index.row();
}

// Selects one row and drops the rest of the selection; a row outside the model clears it
// altogether. The current item does not move, because select changes the selection alone.
void TExplorerListView::SetSelected(int row) {
    TDBListView& list = *FForm.Frame().ElvMain;
    QItemSelectionModel* selection = list.selectionModel();
    if (row < 0 || row >= FForm.ItemList().Model().Count()) {
        selection->clearSelection();
        return;
    }
    selection->select(list.model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// Gives the picture and dimensions of the first row that has an image and exactly this file name.
// The preview's picture is preferred, and the list's thumbnail is used when there is none. On
// false the bitmap is untouched, but width and height may already have been set.
bool TExplorerListView::GetImage(const QString& fileName, QImage& bitmap, int& width, int& height) {
    TExplorerItemModel& model = FForm.ItemList().Model();
    for (int row = 0; row < model.Count(); ++row) {
        const TExplorerListItem& item = model.Item(row);
        if (item.ImageIndex < 0 || item.Info->FileName != fileName)
            continue;
        QImage picture;
        const bool previewed = !fileName.startsWith(DevicesPrefix) && PreviewPicture &&
                               PreviewPicture(fileName, picture) && !picture.isNull();
        if (!previewed) {
            picture = QImage();
            if (TBitmapImageListImage* entry = model.Images().GetBitmapByIndex(item.ImageIndex))
                picture = entry->GetGraphic();
        }
        width = item.Info->Width;
        height = item.Info->Height;
        // When either dimension is unknown, both are taken from the picture, so they belong
        // together.
        if (width == 0 || height == 0) {
            width = picture.width();
            height = picture.height();
        }
        if (picture.isNull())
            return false;
        bitmap = picture.copy();
        return true;
    }
    return false;
}

// Services of the thread and the watcher.

QStringList TExplorerListView::GetVisibleItems() {
    // Returns the item GUIDs of the rows in view. A binary search finds where to start, which
    // spares a long list the measuring of each row above the viewport.
    TDBListView& list = *FForm.Frame().ElvMain;
    TExplorerItemModel& model = FForm.ItemList().Model();
    // Every entry counts, also those the view has not heard of yet.
    model.PublishHeldRows();
    const QRect visible = list.viewport()->rect();
    const int count = model.Count();
    auto rectOf = [&](int row) { return list.visualRect(model.index(row, 0)); };
    // low stands for a row above the viewport and high for one that is not; -1 and count are the
    // limits before any row is measured. With rows 0 to 39 above the viewport, the search ends
    // with low 39 and high 40.
    int low = -1;
    int high = count;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (rectOf(middle).bottom() < visible.top())
            low = middle;
        else
            high = middle;
    }
    // If the row found is not in view, the scan begins at the first row instead.
    int start = high;
    if (start >= count || !rectOf(start).intersects(visible))
        start = 0;
    QStringList files;
    QStringList folders;
    bool hit = false;
    for (int row = start; row < count; ++row) {
        if (!list.isRowHidden(row) && rectOf(row).intersects(visible)) {
            hit = true;
            const TExplorerFileInfo& info = *model.Item(row).Info;
            (info.FileType == EXPLORER_ITEM_FOLDER ? folders : files).append(GUIDToString(info.ItemGUID));
        } else if (hit)
            break;
    }
    // Files come before folders, each group in row order.
    return files + folders;
}

// Returns a list of its own, made with CopyInfo item by item; the caller owns it.
std::unique_ptr<TExplorerFileInfos> TExplorerListView::CopyFileInfos() {
    auto copy = std::make_unique<TExplorerFileInfos>();
    const TExplorerFileInfos& infos = FForm.ItemList().Model().Infos();
    for (int i = 0; i < infos.Count(); ++i)
        copy->Add(infos[i].CopyInfo());
    return copy;
}

void TExplorerListView::HideLoadingProgress() {
    TExplorerFrame& frame = FForm.Frame();
    frame.StatusPanel1->clear();
    // The status bar stays where the user asked for it.
    FForm.HideProgress();
}

void TExplorerListView::AddUpdatingFile(const QString& fileName) {
    // The same name may be added more than once; RemoveUpdatingFile takes out all its entries
    // together.
    FForm.PendingRefreshes().append(fileName);
}

void TExplorerListView::RemoveUpdatingFile(const QString& fileName) {
    FForm.PendingRefreshes().removeAll(fileName);
}

bool TExplorerListView::IsFileUpdating(const QString& fileName) const {
    return FForm.PendingRefreshes().contains(fileName);
}

void TExplorerListView::ClearUpdatingFiles() {
    FForm.PendingRefreshes().clear();
}
