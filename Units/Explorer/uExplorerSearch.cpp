/*
 * Turns what the user types or sets in the quick search box and on the Search tab into a path to
 * navigate to, or into a filter of the current list. The tab's panel is built on first use,
 * together with the parameters its links edit; groups and persons are kept beside them, and their
 * link lists are rebuilt after each change. All search buttons and Return keys meet in
 * SbDoSearchClick, which picks the source by its sender and the kind of search by the current
 * mode. One rating control and one date popup serve both ends of their ranges, so the panel
 * remembers which link opened them. ExtendedSearchLayout places the controls from top to bottom
 * and is called again whenever a text or a list may have changed size.
 */
#include "uExplorerSearch.h"

#include "ExplorerUnit.h"
#include "KVX.uVCLRewriters.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "Zarvik.PathProviders.h"
#include "uControlHelpers.h"
#include "uDBListView.h"
#include "uDatabaseSearchParameters.h"
#include "uDateTimeValue.h"
#include "uExplorerGroupPictures.h"
#include "uExplorerInfoTabs.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"
#include "uExplorerListFilter.h"
#include "uExplorerListView.h"
#include "uExplorerNavigation.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerToolBars.h"
#include "uFormInterfaces.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uIconUtils.h"
#include "uLogger.h"
#include "uManagerExplorer.h"
#include "uMonthCalendar.h"
#include "uPeopleRepository.h"
#include "uProgramStatistics.h"
#include "uResources.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uThreadTask.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int SwatchSize = 20;
constexpr int SwatchFrameWidth = 2;
constexpr int PanelLeft = 5;
constexpr int ValueIconWidth = 80;
// One property name with several meanings, depending on its holder: 1 on a chosen swatch, the
// position on a group's or person's link and on the menu opened for it, -1 on a list's header, the
// sort value on a sort entry, and the person's ID on an entry of the previous persons.
const char* const TagProperty = "Tag";
// Set on a swatch by the colour filter.
const char* const SwatchFrameProperty = "FrameColor";
const QString GroupsPrefix = QStringLiteral("Groups\\");
const QString PersonsPrefix = QStringLiteral("Persons\\");
const QString ColorsScope = QStringLiteral("Colors");

// Any mode that is neither files nor images is treated as the collection, here and in
// ModeWatermark, so an unexpected number in the settings still gets an icon and a text.
QString ModeGlyph(int mode) {
    return mode == SearchModeFiles    ? QStringLiteral("S_FILES")
           : mode == SearchModeImages ? QStringLiteral("S_IMAGES")
                                      : QStringLiteral("S_DATABASE");
}

QString ModeWatermark(int mode) {
    return mode == SearchModeFiles    ? QStringLiteral("Search in directory")
           : mode == SearchModeImages ? QStringLiteral("Search in directory (with EXIF)")
                                      : QStringLiteral("Search in collection");
}

QIcon PngIcon(const QString& name) {
    // The PNG resource is tried first, then an icon resource of 16 pixels. If neither exists the
    // result is an empty icon, and the control simply shows none.
    QImage image = TResourceUtils::LoadPng(name);
    if (image.isNull())
        image = LoadIconFromResourceEx(name, 16);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Group names of a group string, in order.
QStringList GroupNames(const QString& groups) {
    // The order matters: a link's position in this list is also the position at which
    // RemoveFromList deletes from the same parsed string.
    const TGroups list = TGroups::CreateFromString(groups);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i).GroupName;
    return names;
}

} // namespace

// The panel's controls; object names are the controls' names.
struct TExplorerSearch::TPanel {
    // These are plain pointers that own nothing. The controls are children of the container and
    // the menus are children of the form, so Qt deletes them with their parents; destroying this
    // struct frees no widget.
    QWidget* Container = nullptr; // PnESContainer
    QToolButton* SbExtendedSearchMode = nullptr;
    Zarvik::TWatermarkedEdit* EdExtendedSearchText = nullptr;
    QToolButton* SbExtendedSearchStart = nullptr;
    Zarvik::TWebLink* WlSearchRatingFrom = nullptr;
    Zarvik::TWebLink* WlSearchRatingFromValue = nullptr;
    Zarvik::TWebLink* WlSearchRatingTo = nullptr;
    Zarvik::TWebLink* WlSearchRatingToValue = nullptr;
    QFrame* BvRating = nullptr;
    Zarvik::TWebLinkList* WllExtendedSearchPersons = nullptr;
    QFrame* BvPersons = nullptr;
    Zarvik::TWebLinkList* WllExtendedSearchGroups = nullptr;
    QFrame* BvGroups = nullptr;
    QToolButton* BtnAnyColor = nullptr;
    QToolButton* BtnBlackWhite = nullptr;
    std::array<TShapeWithTransparentBorder*, SearchSwatchCount> Swatches{};
    QFrame* BvColors = nullptr;
    Zarvik::TWebLink* WlExtendedSearchDateFrom = nullptr;
    Zarvik::TWebLink* WlExtendedSearchDateTo = nullptr;
    Zarvik::TWebLink* WlExtendedSearchSortDescending = nullptr;
    Zarvik::TWebLink* WlExtendedSearchSortBy = nullptr;
    QPushButton* BtnSearch = nullptr;
    Zarvik::TWebLink* WlExtendedSearchOptions = nullptr;
    QMenu* PmESGroup = nullptr;
    QMenu* PmESPerson = nullptr;
    QMenu* PmSelectPerson = nullptr;
    QAction* MiPreviousSelections = nullptr;
    QAction* MiPreviousSelectionsSeparator = nullptr;
    QAction* MiOtherPersons = nullptr;
    QMenu* PmESSorting = nullptr;
    QMenu* PmESOptions = nullptr;
    QAction* MiESShowHidden = nullptr;
    QAction* MiESShowPrivate = nullptr;
    Zarvik::TWebLink* RatingTarget = nullptr; // the value link the rating control serves
    Zarvik::TWebLink* DateTarget = nullptr;   // the date link the date popup serves
    // The entries PmSelectPersonPopup added the last time, kept so that it can take exactly these
    // out again and leave the fixed entries alone.
    QList<QAction*> PreviousPersons;
};

TExplorerSearch::TExplorerSearch(TExplorerForm& form, TExplorerToolBars& bars, TExplorerPanelTabs& tabs,
                                 TFormInterfaces& registry)
    : QObject(&form), FForm(form), FBars(bars), FTabs(tabs), FRegistry(registry) {
    // This flag is the wanted state of the Search tab. The tool button and the tab's visibility
    // are brought in line with it by TbSearchClick, which also stores it again.
    FSearchDown = AppSettings().ReadBool(ExplorerSettings::Section, KeyLeftPanelSearchVisible, true);
    const TExplorerFrame& frame = form.Frame();
    frame.WedSearch->installEventFilter(this);
    connect(frame.SbDoSearch, &QToolButton::clicked, this,
            [this] { SbDoSearchClick(FForm.Frame().SbDoSearch); });
    connect(frame.SbSearchMode, &QToolButton::clicked, this,
            [this] { SbSearchModeClick(FForm.Frame().SbSearchMode); });
    if (QMenu* menu = bars.Menu(QStringLiteral("PmSearchMode")))
        connect(menu, &QMenu::aboutToShow, this, &TExplorerSearch::PmSearchModePopup);
    bars.SetHandler(QStringLiteral("Searchfiles1"), [this] { ChooseSearchMode(SearchModeFiles); });
    bars.SetHandler(QStringLiteral("SearchfileswithEXIF1"), [this] { ChooseSearchMode(SearchModeImages); });
    bars.SetHandler(QStringLiteral("Searchincollection1"),
                    [this] { ChooseSearchMode(SearchModeCollection); });
    bars.SetHandler(QStringLiteral("TbSearch"), [this] {
        // The flag is flipped here and not in TbSearchClick, because ShowSearchTab calls that
        // method too, after setting the flag to true itself.
        FSearchDown = !FSearchDown;
        TbSearchClick();
    });
    if (QToolButton* search = bars.Button(QStringLiteral("TbSearch"))) {
        search->setCheckable(true);
        search->setChecked(FSearchDown);
    }
    // This may fire each time the tab is shown; ExtendedSearchInit returns at once when the panel
    // exists.
    connect(&form, &TExplorerForm::SearchTabShown, this, &TExplorerSearch::ExtendedSearchInit);
    connect(frame.RtPopupRating, &Zarvik::TRating::OnRating, this,
            [this](QObject*, int rating) { RtPopupRatingRating(rating); });
    connect(frame.BtnSelectDatePopup, &QPushButton::clicked, this, [this] { BtnSelectDatePopupClick(true); });
    connect(frame.BtnSelectDatePopupReset, &QPushButton::clicked, this,
            [this] { BtnSelectDatePopupClick(false); });
    // The last width that was accepted. The splitter handler below goes back to it when a drag
    // would make the search box or the address too narrow.
    FLastSearchWidth = frame.PnSearch->width();
    connect(frame.SlSearch, &QSplitter::splitterMoved, this, [this] {
        QSplitter& splitter = *FForm.Frame().SlSearch;
        const QList<int> sizes = splitter.sizes();
        const int box = sizes.value(1);
        if (SlSearchCanResize(box, splitter.width(), FForm.Frame().StAddress->width())) {
            FLastSearchWidth = box;
            return;
        }
        // The refused drag is undone without changing the sum of the two panes. With 700 and 60
        // after the drag and 150 as the last good width, the first pane gets 700 + 60 - 150 = 610
        // and the box 150, still 760 together. Setting sizes from code does not emit
        // splitterMoved, so this handler is not entered again.
        splitter.setSizes({sizes.value(0) + box - FLastSearchWidth, FLastSearchWidth});
    });
}

// Defined in this file because TPanel is complete only here, and a smart pointer to a type that is
// merely declared cannot delete it.
TExplorerSearch::~TExplorerSearch() = default;

QWidget* TExplorerSearch::Panel() const {
    return FPanel ? FPanel->Container : nullptr;
}

bool TExplorerSearch::eventFilter(QObject* watched, QEvent* event) {
    // TsDetailedSearchResize: the lists keep at most their height, then the panel is laid out again;
    // so too when the tab's layout first gives the panel its width.
    if (FPanel && (watched == FForm.Frame().TsDetailedSearch || watched == FPanel->Container) &&
        event->type() == QEvent::Resize) {
        // The height depends on how the links wrap at the new width, so it is worked out again
        // before the controls below the list are placed.
        FPanel->WllExtendedSearchGroups->AutoHeight(MaxLinkListHeight);
        ExtendedSearchLayout();
    }
    const bool quickBox = watched == FForm.Frame().WedSearch;
    const bool panelBox = FPanel && watched == FPanel->EdExtendedSearchText;
    // Return and Enter in either box start the search with the box itself as the sender, which is
    // how SbDoSearchClick knows whose text to use. The key is consumed, so it does not go on to a
    // parent or a default button.
    if ((quickBox || panelBox) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SbDoSearchClick(watched);
            return true;
        }
    }
    // Focusing the quick box opens the Search tab only while it is off. ShowSearchTab sets the
    // flag, so coming back to the box later does not switch the tab again.
    if (quickBox && event->type() == QEvent::FocusIn && !FSearchDown)
        ShowSearchTab();
    // A swatch does not repaint by itself when its frame property is changed from outside. The
    // notice Qt sends for a dynamic property is caught here, and only the swatch concerned is
    // restyled.
    if (FPanel && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == SwatchFrameProperty)
        for (int i = 0; i < SearchSwatchCount; ++i)
            if (watched == FPanel->Swatches[size_t(i)])
                StyleSwatch(i);
    return QObject::eventFilter(watched, event);
}

// Modes.

void TExplorerSearch::LoadSearchMode(int mode) {
    // Choosing the mode already in use does nothing. A panel built after this call would therefore
    // miss the icon and the watermark, which is why BuildPanel sets both on its own.
    if (mode == FSearchMode)
        return;
    FSearchMode = mode;
    const QIcon glyph = PngIcon(ModeGlyph(mode));
    const QString watermark = FForm.L(ModeWatermark(mode));
    FForm.Frame().SbSearchMode->setIcon(glyph);
    FForm.Frame().WedSearch->SetWatermarkText(watermark);
    if (FPanel) {
        FPanel->SbExtendedSearchMode->setIcon(glyph);
        FPanel->EdExtendedSearchText->SetWatermarkText(watermark);
        ExtendedSearchEnableControls();
    }
}

void TExplorerSearch::ChooseSearchMode(int mode) {
    // Stored at once, so InitSearchButtons finds the last choice at the next start.
    AppSettings().WriteInteger(ExplorerSettings::Section, KeySearchMode, mode);
    LoadSearchMode(mode);
}

void TExplorerSearch::SbSearchModeClick(QToolButton* button) {
    QMenu* menu = FBars.Menu(QStringLiteral("PmSearchMode"));
    // The menu opens at the button's lower left corner. Both mode buttons, the quick box's and the
    // panel's, share this one menu and pass themselves in.
    if (menu && button)
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TExplorerSearch::PmSearchModePopup() {
    // The order of the entries is the numbering of the modes: the loop at the end marks the entry
    // whose position equals the current mode. The images below follow the same order.
    const QStringList entries{QStringLiteral("Searchfiles1"), QStringLiteral("SearchfileswithEXIF1"),
                              QStringLiteral("Searchincollection1")};
    // The pictures are loaded the first time the menu opens and kept. The flag is set before
    // loading, so a missing picture is not searched for again at each opening.
    if (!FSearchModeImagesLoaded) {
        FSearchModeImagesLoaded = true;
        FSearchModeImages.Clear();
        const QStringList images{QStringLiteral("FILES"), QStringLiteral("CAMERA"),
                                 QStringLiteral("DATABASE")};
        for (int i = 0; i < images.size(); ++i) {
            QImage png = TResourceUtils::LoadPng(images[i]);
            if (png.isNull())
                png = LoadIconFromResourceEx(images[i], 16);
            FSearchModeImages.Add(png);
            if (QAction* entry = FBars.Entry(entries[i]))
                entry->setIcon(QIcon(QPixmap::fromImage(FSearchModeImages.Image(i))));
        }
    }
    // The mark is set anew at every opening, because the mode can also have been loaded from the
    // settings since the last one.
    for (int i = 0; i < entries.size(); ++i)
        if (QAction* entry = FBars.Entry(entries[i]))
            SetMenuItemExclusive(entry, i == FSearchMode);
}

void TExplorerSearch::InitSearchButtons() {
    FForm.Frame().SbDoSearch->setIcon(PngIcon(QStringLiteral("SEARCH")));
    LoadSearchMode(AppSettings().ReadInteger(ExplorerSettings::Section, KeySearchMode, SearchModeDefault));
}

// Searching.

void TExplorerSearch::Navigate(const QString& path, bool quiet) {
    // The providers tell what the path is: a search, a group or person, a device, the home, a folder.
    FForm.Navigator().SetNewPath(path, quiet);
}

// The filter bar shows, unfocused, with the text, and filters the list once.
void TExplorerSearch::FilterList(const QString& text) {
    TExplorerListView& list = FForm.ListView();
    {
        // Without the blocker, setting the text could already start a filter through the box's
        // change signal, and the call below would start a second one. The scope ends early so that
        // the box sends its signals again afterwards.
        const QSignalBlocker quiet(FForm.Frame().WedFilter);
        FForm.Frame().WedFilter->setText(text);
    }
    list.ShowFilter(false);
    list.WedFilterChange();
}

void TExplorerSearch::SbDoSearchClick(QObject* sender) {
    // The sender decides between the panel's box and the quick box. The mode is shared by both, so
    // only a search from the panel in collection mode uses all the conditions of the panel.
    const bool fromPanel = FPanel && (sender == FPanel->EdExtendedSearchText ||
                                      sender == FPanel->SbExtendedSearchStart || sender == FPanel->BtnSearch);
    if (fromPanel && FSearchMode == SearchModeCollection) {
        // The order counts: the controls are first copied into the parameters, then the conditions
        // this search cannot take are dropped and the panel shows that, and only then is the path
        // built. Otherwise the path and the panel could show different conditions.
        ApplyExtendedSearchPanel(*FParameters, PanelState());
        ShowConditionsTaken(DropConditionsNotTaken(*FParameters));
        Navigate(ExtendedSearchPath(*FParameters), false);
        TProgramStatInfo::SearchCollectionUsed();
    } else {
        const QString text =
            fromPanel ? FPanel->EdExtendedSearchText->Text() : FForm.Frame().WedSearch->Text();
        // The text of the box in use is passed together with the quick box's text; for a search
        // from the quick box the two are the same. The result tells whether to stay, to filter the
        // list or to go to a path.
        TSearchAction action =
            MakeSearchPath(FSearchMode, FForm.CurrentPath(), text, FForm.Frame().WedSearch->Text());
        if (action.Kind == TSearchAction::TKind::Stay) {
            // An empty box searches for nothing.
        } else if (action.Kind == TSearchAction::TKind::Filter) {
            FilterList(action.Path);
        } else {
            if (action.Usage == TSearchAction::TUsage::Collection) {
                // The Search tab's options once it was opened, else a fresh tab's.
                TDatabaseSearchParameters options;
                if (FParameters)
                    options = *FParameters;
                else
                    InitExtendedSearchParameters(options);
                // The list's "Show private photos" shows them in what the list finds too.
                options.ShowPrivate = options.ShowPrivate || TManagerExplorer::Instance()->ShowPrivate();
                action.Path = WithSearchOptions(action.Path, options);
            }
            // The path is opened first and the use is counted after it. A filter or an empty
            // search never gets here, so neither is counted.
            Navigate(action.Path, action.Quiet);
            switch (action.Usage) {
            case TSearchAction::TUsage::Files:
                TProgramStatInfo::SearchFilesUsed();
                break;
            case TSearchAction::TUsage::Images:
                TProgramStatInfo::SearchImagesUsed();
                break;
            case TSearchAction::TUsage::Collection:
                TProgramStatInfo::SearchCollectionUsed();
                break;
            case TSearchAction::TUsage::None:
                break;
            }
        }
    }
    // Whatever was done, even nothing, the keyboard goes to the list, so its items can be reached
    // without the mouse.
    FForm.Frame().ElvMain->setFocus();
}

// The panel lets go, where the user sees it, of what the search does not take.
void TExplorerSearch::ShowConditionsTaken(const TSearchTextScope& scope) {
    // Each flag of the scope is true when the search does take that kind of condition. For a false
    // flag the links are reloaded from the parameters, or the lists that live outside them are
    // emptied, so that the panel shows what the search used.
    if (!FPanel)
        return;
    if (!scope.Rating) {
        UpdateRatingLink(true);
        UpdateRatingLink(false);
    }
    if (!scope.Lists) {
        // The empty string both clears the stored groups and rebuilds the links. It is skipped
        // when there are none, to save the rebuild.
        if (!FGroups.isEmpty())
            SetExtendedSearchGroups(QString());
        if (FPersons.Count() > 0) {
            FPersons.Clear();
            ExtendedSearchInitPersons();
        }
        // A click rather than setChecked, because only a click emits the clicked signal, and with
        // it runs what is connected to the button.
        if (!FPanel->BtnAnyColor->isChecked())
            FPanel->BtnAnyColor->click();
    }
    // Only the direction icon is loaded here. The sort caption and both dates are read from the
    // parameters by ExtendedSearchLayout at the end.
    if (!scope.Sort)
        FPanel->WlExtendedSearchSortDescending->LoadFromResource(FParameters->SortDescending
                                                                     ? QStringLiteral("SORT_DESCENDING")
                                                                     : QStringLiteral("SORT_ASCENDING"));
    ExtendedSearchLayout();
}

void TExplorerSearch::ListingStarted() {
    if (FNothingFound)
        FNothingFound->hide();
}

// A search that ended with an empty list says so in the list, in the words of the filter bar's; so do
// the collection's missed items and duplicates when there are none.
void TExplorerSearch::ListingEnded() {
    QAbstractItemView* list = FForm.Frame().ElvMain;
    const QString text = EmptyListText(FForm.CurrentPath().PType, IsSearchPath(FForm.CurrentPath().Path),
                                       ExplorerFilterNotFoundText);
    // An empty text means that this place has no message for an empty list. That case, and a list
    // with items, take away a label left from an earlier listing.
    if (text.isEmpty() || FForm.ItemList().Model().Count() > 0) {
        ListingStarted();
        return;
    }
    // The label is made once, at the first empty result, as a child of the viewport, so it lies
    // over the list's area. It lets mouse events through, so clicks and the context menu still
    // reach the list beneath.
    if (!FNothingFound) {
        FNothingFound = new QLabel(list->viewport());
        FNothingFound->setObjectName(QStringLiteral("LbNothingFound"));
        FNothingFound->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        FNothingFound->setAttribute(Qt::WA_TransparentForMouseEvents);
        FNothingFound->setMargin(20);
        // An item that joins the list (a live change) or another place takes the text away.
        connect(list->model(), &QAbstractItemModel::rowsInserted, FNothingFound, &QWidget::hide);
        connect(list->model(), &QAbstractItemModel::modelReset, FNothingFound, &QWidget::hide);
    }
    FNothingFound->setText(FForm.L(text));
    FNothingFound->setWordWrap(true);
    // The label is not in a layout, so it takes the viewport's size at each showing; raising it
    // keeps it above widgets added since.
    FNothingFound->setGeometry(list->viewport()->rect());
    FNothingFound->show();
    FNothingFound->raise();
}

bool TExplorerSearch::SlSearchCanResize(int newWidth, int navigationWidth, int addressLabelWidth) const {
    // Both limits are strict: the box must be wider than its minimum, and what remains of the bar
    // after the box and the address label must be wider than the address minimum. A width exactly
    // at a limit is refused.
    return newWidth > MinSearchBoxWidth && navigationWidth - newWidth - addressLabelWidth > MinAddressWidth;
}

// The Search tab.

void TExplorerSearch::TbSearchClick() {
    // A checkable button also changes its own state when clicked. Setting it from the flag keeps
    // the two equal however this method was reached.
    if (QToolButton* button = FBars.Button(QStringLiteral("TbSearch")))
        button->setChecked(FSearchDown);
    QList<bool>& visible = FTabs.LeftTabsVisible();
    if (FSearchDown) {
        // The visibility is stored before the tab is selected, and ApplyLeftTabs at the end brings
        // the tab control in line with both.
        visible[TExplorerPanelTabs::TabSearch] = true;
        FTabs.SelectLeftTab(TExplorerPanelTabs::TabSearch);
        ExtendedSearchInit();
    } else {
        visible[TExplorerPanelTabs::TabSearch] = false;
        // Another tab is chosen only if the current one has just been hidden; a user on a
        // different tab stays there. An index outside the list reads as false and counts as
        // hidden.
        if (!visible.value(FTabs.LeftTabIndex()))
            FTabs.SelectSavedLeftTab(TExplorerPanelTabs::SavedTab);
    }
    FTabs.ApplyLeftTabs();
    AppSettings().WriteBool(ExplorerSettings::Section, KeyLeftPanelSearchVisible, FSearchDown);
}

void TExplorerSearch::ShowSearchTab() {
    FSearchDown = true;
    TbSearchClick();
}

// The panel.

void TExplorerSearch::ExtendedSearchInit() {
    // The panel is built once and then kept, with all its conditions, while the tab is hidden and
    // shown again.
    if (FPanel)
        return;
    QWidget* tab = FForm.Frame().TsDetailedSearch;
    // Painting is off while the many controls are made and placed, so the tab does not show them
    // one by one at their first positions.
    tab->setUpdatesEnabled(false);
    BuildPanel();
    // The parameters must exist before the lists are filled and the layout runs:
    // ExtendedSearchLayout returns at once without them, and the links between groups read their
    // and/or flag. The groups string is not reset, as SetExtendedSearchGroups may have set it
    // before the panel existed.
    FParameters = std::make_unique<TDatabaseSearchParameters>();
    InitExtendedSearchParameters(*FParameters);
    FPersons.Clear();
    ExtendedSearchInitGroups();
    ExtendedSearchInitPersons();
    ExtendedSearchEnableControls();
    ExtendedSearchLayout();
    tab->setUpdatesEnabled(true);
}

void TExplorerSearch::BuildPanel() {
    FPanel = std::make_unique<TPanel>();
    TPanel& p = *FPanel;
    const auto L = [this](const char* text) { return FForm.L(QString::fromUtf8(text)); };
    QWidget* tab = FForm.Frame().TsDetailedSearch;
    // Resizes of both the tab and the container are watched, since either of them can change the
    // width the controls are laid out for.
    tab->installEventFilter(this);
    p.Container = new QWidget(tab);
    p.Container->setObjectName(QStringLiteral("PnESContainer"));
    p.Container->installEventFilter(this);
    if (QLayout* layout = tab->layout())
        layout->addWidget(p.Container);
    // Returns the widget with its own type, so making, naming and assigning fit in one expression.
    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromUtf8(name));
        return widget;
    };
    const auto link = [&](const char* name) { return named(new Zarvik::TWebLink(p.Container), name); };
    const auto bevel = [&](const char* name) {
        auto* line = named(new QFrame(p.Container), name);
        line->setFrameShape(QFrame::HLine);
        return line;
    };

    p.SbExtendedSearchMode = named(new QToolButton(p.Container), "SbExtendedSearchMode");
    p.EdExtendedSearchText = named(new Zarvik::TWatermarkedEdit(p.Container), "EdExtendedSearchText");
    p.EdExtendedSearchText->installEventFilter(this);
    p.SbExtendedSearchStart = named(new QToolButton(p.Container), "SbExtendedSearchStart");
    p.SbExtendedSearchStart->setIcon(PngIcon(QStringLiteral("SEARCH")));
    connect(p.SbExtendedSearchMode, &QToolButton::clicked, this,
            [this] { SbSearchModeClick(FPanel->SbExtendedSearchMode); });
    connect(p.SbExtendedSearchStart, &QToolButton::clicked, this,
            [this] { SbDoSearchClick(FPanel->SbExtendedSearchStart); });
    // A mode loaded before the panel existed reached the quick box only, so its icon and watermark
    // are taken over here. A negative mode means none has been loaded yet, and LoadSearchMode will
    // set them later.
    if (FSearchMode >= 0) {
        p.SbExtendedSearchMode->setIcon(PngIcon(ModeGlyph(FSearchMode)));
        p.EdExtendedSearchText->SetWatermarkText(FForm.L(ModeWatermark(FSearchMode)));
    }

    p.WlSearchRatingFrom = link("WlSearchRatingFrom");
    p.WlSearchRatingFrom->SetText(L("Rating from"));
    p.WlSearchRatingFromValue = link("WlSearchRatingFromValue");
    // The same resources UpdateRatingLink would load for ratings 0 and 5. That method cannot be
    // used yet, because it reads the parameters and these are made after the panel.
    p.WlSearchRatingFromValue->LoadFromResource(QStringLiteral("TRATING_DEL"));
    p.WlSearchRatingTo = link("WlSearchRatingTo");
    p.WlSearchRatingTo->SetText(L("Rating to"));
    p.WlSearchRatingToValue = link("WlSearchRatingToValue");
    p.WlSearchRatingToValue->LoadFromResource(QStringLiteral("TRATING_5"));
    // The caption and the stars beside it open the same rating control, which gives the user a
    // larger area to click.
    for (Zarvik::TWebLink* rating : {p.WlSearchRatingFrom, p.WlSearchRatingFromValue})
        connect(rating, &Zarvik::TWebLink::OnClick, this, [this] { WlSearchRatingClick(true); });
    for (Zarvik::TWebLink* rating : {p.WlSearchRatingTo, p.WlSearchRatingToValue})
        connect(rating, &Zarvik::TWebLink::OnClick, this, [this] { WlSearchRatingClick(false); });
    p.BvRating = bevel("BvRating");

    p.WllExtendedSearchPersons = named(new Zarvik::TWebLinkList(p.Container), "WllExtendedSearchPersons");
    p.BvPersons = bevel("BvPersons");
    p.WllExtendedSearchGroups = named(new Zarvik::TWebLinkList(p.Container), "WllExtendedSearchGroups");
    p.BvGroups = bevel("BvGroups");

    p.BtnAnyColor = named(new QToolButton(p.Container), "BtnAnyColor");
    p.BtnAnyColor->setText(L("Any color"));
    p.BtnBlackWhite = named(new QToolButton(p.Container), "BtnBlackWhite");
    p.BtnBlackWhite->setText(L("Black and white"));
    for (QToolButton* button : {p.BtnAnyColor, p.BtnBlackWhite}) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    p.BtnAnyColor->setChecked(true);
    // The controls count from 0, while names, hints and colours count from 1: swatch 0 is
    // ShpColor1 and takes hint 1.
    for (int i = 0; i < SearchSwatchCount; ++i) {
        auto* swatch = new TShapeWithTransparentBorder(p.Container);
        swatch->setObjectName(QStringLiteral("ShpColor%1").arg(i + 1));
        swatch->setFixedSize(SwatchSize, SwatchSize);
        swatch->SetPenWidth(SwatchFrameWidth);
        // Zero means not chosen. PanelState and StyleSwatch both test this property for 1.
        swatch->setProperty(TagProperty, 0);
        swatch->setToolTip(TranslateText(SwatchHint(i + 1), ColorsScope));
        p.Swatches[size_t(i)] = swatch;
    }
    p.BvColors = bevel("BvColors");
    // The info tabs' colour filter chooses the swatches and sets the two buttons; each swatch is
    // restyled here when the filter gives it another frame.
    QList<QWidget*> swatches;
    for (TShapeWithTransparentBorder* swatch : p.Swatches) {
        swatch->installEventFilter(this);
        swatches << swatch;
    }
    // The filter is attached after every swatch has got its event filter, so a frame it sets from
    // here on is seen and drawn.
    FForm.InfoTabs().AttachColorShapes(swatches, p.BtnBlackWhite, p.BtnAnyColor);

    p.WlExtendedSearchDateFrom = link("WlExtendedSearchDateFrom");
    p.WlExtendedSearchDateTo = link("WlExtendedSearchDateTo");
    for (Zarvik::TWebLink* date : {p.WlExtendedSearchDateFrom, p.WlExtendedSearchDateTo})
        date->LoadFromResource(QStringLiteral("EDITDATE"));
    connect(p.WlExtendedSearchDateFrom, &Zarvik::TWebLink::OnClick, this,
            [this] { WlExtendedSearchDateClick(true); });
    connect(p.WlExtendedSearchDateTo, &Zarvik::TWebLink::OnClick, this,
            [this] { WlExtendedSearchDateClick(false); });
    p.WlExtendedSearchSortDescending = link("WlExtendedSearchSortDescending");
    p.WlExtendedSearchSortDescending->LoadFromResource(QStringLiteral("SORT_DESCENDING"));
    connect(p.WlExtendedSearchSortDescending, &Zarvik::TWebLink::OnClick, this,
            &TExplorerSearch::WlExtendedSearchSortDescendingClick);
    p.WlExtendedSearchSortBy = link("WlExtendedSearchSortBy");
    p.BtnSearch = named(new QPushButton(L("Search"), p.Container), "BtnSearch");
    p.BtnSearch->setIcon(PngIcon(QStringLiteral("SEARCH")));
    connect(p.BtnSearch, &QPushButton::clicked, this, [this] { SbDoSearchClick(FPanel->BtnSearch); });
    p.WlExtendedSearchOptions = link("WlExtendedSearchOptions");
    p.WlExtendedSearchOptions->LoadFromResource(QStringLiteral("SERIES_SETTINGS"));

    // Menus.
    const auto menu = [this](const char* name) {
        // The menus belong to the form and not to the container, unlike the controls they open
        // from.
        auto* m = new QMenu(&FForm);
        m->setObjectName(QString::fromUtf8(name));
        return m;
    };
    const auto addEntry = [&](QMenu* m, const char* name, const char* caption, const QString& icon) {
        QAction* action = m->addAction(L(caption));
        action->setObjectName(QString::fromUtf8(name));
        if (!icon.isEmpty())
            action->setIcon(PngIcon(icon));
        return action;
    };
    p.PmESGroup = menu("PmESGroup");
    p.PmESPerson = menu("PmESPerson");
    // Both menus have the same three entries and differ in their names and in the flag that their
    // handlers get. The object names are put together from a prefix, so addEntry is given an empty
    // name first.
    for (QMenu* m : {p.PmESGroup, p.PmESPerson}) {
        const bool group = m == p.PmESGroup;
        const QString prefix = group ? QStringLiteral("MiESGroup") : QStringLiteral("MiESPerson");
        QAction* find = addEntry(m, "", "Find pictures", QStringLiteral("SEARCH"));
        find->setObjectName(prefix + QStringLiteral("FindPictures"));
        QAction* remove = addEntry(m, "", "Remove from list", QStringLiteral("DELETE_INFO"));
        remove->setObjectName(prefix + (group ? QStringLiteral("Remove") : QStringLiteral("RemoveFromList")));
        QAction* properties = addEntry(m, "", "Properties", QStringLiteral("PROPERTIES"));
        properties->setObjectName(prefix + QStringLiteral("Properties"));
        // The position is read when an entry is triggered. The menu is shared by all links of its
        // list, and the clicked link writes its position into the menu just before opening it; a
        // value read while building would be wrong for all of them.
        const auto position = [m] { return m->property(TagProperty).toInt(); };
        connect(find, &QAction::triggered, this,
                [this, group, position] { FindPictures(group, position()); });
        connect(remove, &QAction::triggered, this,
                [this, group, position] { RemoveFromList(group, position()); });
        connect(properties, &QAction::triggered, this,
                [this, group, position] { ShowProperties(group, position()); });
    }
    p.PmSelectPerson = menu("PmSelectPerson");
    p.MiPreviousSelections = addEntry(p.PmSelectPerson, "MiPreviousSelections", "", QString());
    p.MiPreviousSelections->setText(L("Previous selections") + u':');
    // A disabled entry serves as the heading above the previous persons. PmSelectPersonPopup hides
    // it together with the separator when there are none.
    p.MiPreviousSelections->setEnabled(false);
    p.MiPreviousSelectionsSeparator = p.PmSelectPerson->addSeparator();
    p.MiOtherPersons = addEntry(p.PmSelectPerson, "MiOtherPersons", "Other person", QString());
    p.MiOtherPersons->setIcon(PngIcon(QStringLiteral("PERSONS")));
    // Asked once, while the panel is built. MiOtherPersonsClick asks again before it opens the
    // window.
    p.MiOtherPersons->setEnabled(FRegistry.IsRegistered<IFindPersonForm>());
    connect(p.MiOtherPersons, &QAction::triggered, this, &TExplorerSearch::MiOtherPersonsClick);
    connect(p.PmSelectPerson, &QMenu::aboutToShow, this, &TExplorerSearch::PmSelectPersonPopup);

    p.PmESSorting = menu("PmESSorting");
    for (const TSearchSort& sort : SearchSorts) {
        QAction* action = addEntry(p.PmESSorting, sort.Name, sort.Caption, QString());
        action->setCheckable(true);
        action->setProperty(TagProperty, sort.SortBy);
        const int sortBy = sort.SortBy;
        connect(action, &QAction::triggered, this, [this, sortBy] { SortByClick(sortBy); });
    }
    // A checkable entry flips its own mark when clicked, so clicking the active order would leave
    // it unmarked. The marks are therefore set from the parameters each time the menu opens.
    connect(p.PmESSorting, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : FPanel->PmESSorting->actions())
            action->setChecked(action->property(TagProperty).toInt() == FParameters->SortMode);
    });
    connect(p.WlExtendedSearchSortBy, &Zarvik::TWebLink::OnClick, this, [this] {
        FPanel->PmESSorting->popup(
            FPanel->WlExtendedSearchSortBy->mapToGlobal(QPoint(0, FPanel->WlExtendedSearchSortBy->height())));
    });
    p.PmESOptions = menu("PmESOptions");
    p.MiESShowHidden = addEntry(p.PmESOptions, "MiESShowHidden", "Show hidden images", QString());
    p.MiESShowPrivate = addEntry(p.PmESOptions, "MiESShowPrivate", "Show private images", QString());
    for (QAction* option : {p.MiESShowHidden, p.MiESShowPrivate})
        option->setCheckable(true);
    connect(p.MiESShowHidden, &QAction::triggered, this, [this] { ToggleOption(true); });
    connect(p.MiESShowPrivate, &QAction::triggered, this, [this] { ToggleOption(false); });
    // The parameters hold the truth for these two marks as well; ToggleOption changes only them,
    // and the marks follow at the next opening.
    connect(p.PmESOptions, &QMenu::aboutToShow, this, [this] {
        FPanel->MiESShowHidden->setChecked(FParameters->ShowHidden);
        FPanel->MiESShowPrivate->setChecked(FParameters->ShowPrivate);
    });
    // Takes no arguments, so the same function can be connected to the left click and to the
    // context menu request, whose signals carry different ones. The menu opens below the link in
    // both cases.
    const auto popOptions = [this] {
        FPanel->PmESOptions->popup(FPanel->WlExtendedSearchOptions->mapToGlobal(
            QPoint(0, FPanel->WlExtendedSearchOptions->height())));
    };
    connect(p.WlExtendedSearchOptions, &Zarvik::TWebLink::OnClick, this, popOptions);
    p.WlExtendedSearchOptions->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(p.WlExtendedSearchOptions, &QWidget::customContextMenuRequested, this, popOptions);
    FForm.Frame().BtnSelectDatePopup->setText(L("Ok"));
    FForm.Frame().BtnSelectDatePopupReset->setText(L("Reset"));
}

void TExplorerSearch::SetExtendedSearchGroups(const QString& groups) {
    // The string is kept even without a panel; the links are then made from it when the panel is
    // first opened.
    FGroups = groups;
    if (FPanel)
        ExtendedSearchInitGroups();
}

void TExplorerSearch::ExtendedSearchInitGroups() {
    if (!FPanel)
        return;
    Zarvik::TWebLinkList& list = *FPanel->WllExtendedSearchGroups;
    list.setUpdatesEnabled(false);
    // Image 0 is always the default picture, because the links just made point to it until their
    // own picture arrives. The image list must be refilled before the links are added.
    FGroupImages.Clear();
    FGroupImages.Add(DefaultGroupBitmap(Theme().GetPanelColor()));
    list.Clear();
    AddGroupLinks();
    list.setUpdatesEnabled(true);
    // Started once the links exist, since each finished picture is matched to a link by the
    // group's name.
    StartGroupPictures();
    list.ReallignList();
    list.AutoHeight(MaxLinkListHeight);
    ExtendedSearchLayout();
}

void TExplorerSearch::AddGroupLinks() {
    Zarvik::TWebLinkList& list = *FPanel->WllExtendedSearchGroups;
    Zarvik::TWebLink* header = list.AddLink(true);
    header->setObjectName(QStringLiteral("WlExtendedSearchGroupsHeader"));
    header->SetText(FForm.L(QStringLiteral("Photos with groups")));
    header->LoadFromResource(QStringLiteral("SERIES_EXPAND"));
    // A group's position is never negative, so -1 keeps the header from being given a picture,
    // even when a group has the same name as the header's text.
    header->setProperty(TagProperty, -1);
    // The groups dialog is a window of its own; until it is registered the link shows disabled.
    header->setEnabled(FRegistry.IsRegistered<IGroupsSelectForm>());
    connect(header, &Zarvik::TWebLink::OnClick, this, [this] {
        const std::shared_ptr<IGroupsSelectForm> dialog = GroupsSelectForm(FRegistry);
        if (!dialog)
            return;
        // The dialog edits local copies. The groups are written back afterwards, while the
        // keywords are needed only for the call and are dropped.
        QString groups = FGroups;
        QString keyWords;
        dialog->ChooseWithoutKeywords(QString());
        dialog->Execute(groups, keyWords, false);
        FGroups = groups;
        // The reload goes through the form. Rebuilding here directly would clear the list that
        // holds the very link whose click is being handled.
        FForm.ReloadSearchGroups();
    });
    const QStringList names = GroupNames(FGroups);
    for (int i = 0; i < names.size(); ++i) {
        Zarvik::TWebLink* group = list.AddLink(false);
        group->SetText(names[i]);
        group->SetImageList(&FGroupImages);
        group->SetImageIndex(0);
        group->setProperty(TagProperty, i);
        // The position is captured by value for each link. Any change to the groups rebuilds all
        // the links, so the captured positions keep matching the string.
        connect(group, &Zarvik::TWebLink::OnClick, this, [this, group, i] {
            FPanel->PmESGroup->setProperty(TagProperty, i);
            FPanel->PmESGroup->popup(group->mapToGlobal(QPoint(0, group->height())));
        });
        // A connecting link stands between neighbours only: three groups give two of them, a
        // single group none. All show the same word, because one flag rules the whole list, and
        // clicking any of them changes them all.
        if (i + 1 < names.size()) {
            Zarvik::TWebLink* mode = list.AddLink(false);
            mode->SetText(FForm.L(FParameters && FParameters->GroupsAnd ? QStringLiteral("and")
                                                                        : QStringLiteral("or")));
            mode->SetIconWidth(0);
            mode->SetIconHeight(16);
            connect(mode, &Zarvik::TWebLink::OnClick, this, [this] {
                FParameters->GroupsAnd = !FParameters->GroupsAnd;
                FForm.ReloadSearchGroups();
            });
        }
    }
}

// Loads the groups' pictures off the GUI thread and hands them over one at a time, so the links
// fill in gradually. Everything the task needs is copied beforehand; the theme colour in
// particular is read here, on the GUI thread.
void TExplorerSearch::StartGroupPictures() {
    const QStringList names = GroupNames(FGroups);
    const std::shared_ptr<IDBContext> context = FForm.Context();
    if (names.isEmpty() || !context)
        return;
    // The groups string serves as the mark of this run. When it has changed by the time a picture
    // is ready, a newer run is responsible for the links.
    const QString started = FGroups;
    const TColor background = Theme().GetPanelColor();
    // The task can outlive this object. The guarded pointer turns null when the object is deleted,
    // and is tested before each use.
    QPointer<TExplorerSearch> self(this);
    TThreadTask::CreateForWindow(&FForm, [self, names, started, context, background](TThreadTask& thread) {
        const std::shared_ptr<IGroupsRepository> groups = context->GroupsRepository();
        if (!groups)
            return;
        for (const QString& name : names) {
            const QImage picture = LoadGroupBitmap(*groups, name, background);
            bool stale = false;
            // The check and the update run together inside the synchronised call, so the groups
            // cannot change between them. The lambda may use references to the loop's locals
            // because the task waits for it. A call that did not run, or a stale run, ends the
            // task without loading the remaining pictures.
            const bool ran = TThreadTask::ThreadSynchronizeProc(thread, [&] {
                if (!self || self->FGroups != started) {
                    stale = true;
                    return;
                }
                self->GroupPictureLoaded(name, picture);
            });
            if (!ran || stale)
                return;
        }
    });
}

void TExplorerSearch::GroupPictureLoaded(const QString& name, const QImage& picture) {
    if (!FPanel)
        return;
    // The default picture holds index 0, so the first loaded picture gets 1. The first link with
    // the group's name and a position that is not negative takes it, and the search stops there.
    const int index = FGroupImages.Add(picture);
    for (QWidget* element : FPanel->WllExtendedSearchGroups->Elements())
        if (auto* link = qobject_cast<Zarvik::TWebLink*>(element);
            link && link->Text() == name && link->property(TagProperty).toInt() >= 0) {
            link->SetImageIndex(index);
            break;
        }
}

void TExplorerSearch::ExtendedSearchInitPersons() {
    if (!FPanel)
        return;
    Zarvik::TWebLinkList& list = *FPanel->WllExtendedSearchPersons;
    list.setUpdatesEnabled(false);
    FPersonImages.Clear();
    // As with the groups, index 0 is the default picture. No task follows here: a person carries
    // its own picture, so AddPersonLinks can set it while making the link.
    FPersonImages.Add(DefaultGroupBitmap(Theme().GetPanelColor()));
    list.Clear();
    AddPersonLinks();
    list.setUpdatesEnabled(true);
    list.ReallignList();
    list.AutoHeight(MaxLinkListHeight);
    ExtendedSearchLayout();
}

void TExplorerSearch::AddPersonLinks() {
    Zarvik::TWebLinkList& list = *FPanel->WllExtendedSearchPersons;
    Zarvik::TWebLink* header = list.AddLink(true);
    header->setObjectName(QStringLiteral("WlExtendedSearchPersonsHeader"));
    header->SetText(FForm.L(QStringLiteral("Persons on photo")));
    header->LoadFromResource(QStringLiteral("SERIES_EXPAND"));
    header->setProperty(TagProperty, -1);
    connect(header, &Zarvik::TWebLink::OnClick, this, [this, header] {
        FPanel->PmSelectPerson->popup(header->mapToGlobal(QPoint(0, header->height())));
    });
    for (int i = 0; i < FPersons.Count(); ++i) {
        TPerson& person = FPersons.Items(i);
        Zarvik::TWebLink* link = list.AddLink(false);
        link->SetText(person.Name);
        link->SetImageList(&FPersonImages);
        const QImage& preview = person.GetPreview(16, 16);
        // A person without a picture uses the shared default at 0; any other picture is added to
        // the list, and the link gets the index it received.
        link->SetImageIndex(preview.isNull() ? 0 : FPersonImages.Add(preview));
        link->setProperty(TagProperty, i);
        connect(link, &Zarvik::TWebLink::OnClick, this, [this, link, i] {
            FPanel->PmESPerson->setProperty(TagProperty, i);
            FPanel->PmESPerson->popup(link->mapToGlobal(QPoint(0, link->height())));
        });
        // Same rule as for the groups: one connecting link between two neighbours, none after the
        // last, and a single and/or flag behind all of them.
        if (i + 1 < FPersons.Count()) {
            Zarvik::TWebLink* mode = list.AddLink(false);
            mode->SetText(FForm.L(FParameters && FParameters->PersonsAnd ? QStringLiteral("and")
                                                                         : QStringLiteral("or")));
            mode->SetIconWidth(0);
            mode->SetIconHeight(16);
            connect(mode, &Zarvik::TWebLink::OnClick, this, [this] {
                FParameters->PersonsAnd = !FParameters->PersonsAnd;
                FForm.ReloadSearchPersons();
            });
        }
    }
}

void TExplorerSearch::ExtendedSearchEnableControls() {
    if (!FPanel)
        return;
    TPanel& p = *FPanel;
    // The conditions apply to the collection search alone. The text box, the mode button and the
    // two start buttons are left out of the list below, so they work in every mode.
    const bool collection = FSearchMode == SearchModeCollection;
    for (QWidget* control : std::initializer_list<QWidget*>{
             p.WlSearchRatingFrom, p.WlSearchRatingFromValue, p.WlSearchRatingTo, p.WlSearchRatingToValue,
             p.WlExtendedSearchDateFrom, p.WlExtendedSearchDateTo, p.WlExtendedSearchSortBy,
             p.WlExtendedSearchSortDescending, p.WllExtendedSearchPersons, p.WllExtendedSearchGroups,
             p.WlExtendedSearchOptions, p.BtnAnyColor, p.BtnBlackWhite})
        control->setEnabled(collection);
    for (int i = 0; i < SearchSwatchCount; ++i) {
        p.Swatches[size_t(i)]->setEnabled(collection);
        // A swatch paints its own colours and does not turn grey just by being disabled, so it is
        // restyled right after its state has changed.
        StyleSwatch(i);
    }
}

void TExplorerSearch::StyleSwatch(int index) {
    // Expects the panel to exist and an index from 0; the colour table is asked with index + 1.
    TShapeWithTransparentBorder* swatch = FPanel->Swatches[size_t(index)];
    const bool enabled = swatch->isEnabled();
    const TColor fill = enabled ? SwatchColor(index + 1) : SwatchGrey(SwatchColor(index + 1));
    // The frame the colour filter gave it (hovered or chosen), else by its Tag.
    const QColor frame = swatch->property(SwatchFrameProperty).value<QColor>();
    // The order of precedence is the frame set by the colour filter, then the highlight colour for
    // a chosen swatch, then the panel's own colour, which makes the frame blend into the
    // background. A disabled swatch has both fill and border turned to grey.
    TColor border = frame.isValid()                              ? Zarvik::ToTColor(frame)
                    : swatch->property(TagProperty).toInt() == 1 ? Theme().GetHighlightColor()
                                                                 : Theme().GetPanelColor();
    if (!enabled)
        border = SwatchGrey(border);
    swatch->SetBrushColor(fill);
    swatch->SetPenColor(border);
}

void TExplorerSearch::UpdateDateLink(bool from) {
    Zarvik::TWebLink* link = from ? FPanel->WlExtendedSearchDateFrom : FPanel->WlExtendedSearchDateTo;
    const TDateTime value = from ? FParameters->DateFrom : FParameters->DateTo;
    QString text =
        FForm.L(from ? QStringLiteral("Date from") : QStringLiteral("Date to")) + QStringLiteral(": ");
    // A value that cannot be decoded is shown like no date at all, so the link reads "Date from:
    // Any". A real date is written in the short format of the user's locale.
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    if (value == SearchNoDate || !parts)
        text += FForm.L(QStringLiteral("Any"));
    else
        text += QLocale().toString(parts->Date, QLocale::ShortFormat);
    link->SetText(text);
}

void TExplorerSearch::ExtendedSearchLayout() {
    // Callers may come at any time, for example from a resize, so the method does nothing until
    // both the panel and its parameters are there.
    if (!FPanel || !FParameters)
        return;
    TPanel& p = *FPanel;
    UpdateDateLink(true);
    UpdateDateLink(false);
    p.WlExtendedSearchSortBy->SetText(FForm.L(SearchSortCaption(FParameters->SortMode)));
    // The links take their new sizes before anything is placed, because each position below is
    // worked out from the geometry of the control above or to the left.
    for (Zarvik::TWebLink* link :
         {p.WlSearchRatingFrom, p.WlSearchRatingFromValue, p.WlSearchRatingTo, p.WlSearchRatingToValue,
          p.WlExtendedSearchDateFrom, p.WlExtendedSearchDateTo, p.WlExtendedSearchSortBy,
          p.WlExtendedSearchSortDescending, p.WlExtendedSearchOptions})
        link->UpdateSize();
    // Five pixels are kept free on both sides. A container 140 wide gives 130; one of 80 would
    // give 70 and is raised to 100, so the widths worked out below do not turn too small.
    const int width = std::max(100, p.Container->width() - 2 * PanelLeft);
    // QRect's bottom is the last row inside the rectangle, hence the + 1. A control at 5 with a
    // height of 20 has its bottom at 24, so a gap of 10 puts the next one at 35. The + 1 after
    // each right() below has the same reason.
    const auto below = [](QWidget* previous, int gap) { return previous->geometry().bottom() + 1 + gap; };
    const auto place = [](QWidget* control, int left, int top) { control->move(left, top); };

    const int edit = p.EdExtendedSearchText->sizeHint().height();
    p.SbExtendedSearchMode->setGeometry(PanelLeft, PanelLeft, edit, edit);
    p.SbExtendedSearchStart->setGeometry(PanelLeft + width - edit, PanelLeft, edit, edit);
    // The box fills the space between two square buttons with 2 pixels on each side. With a width
    // of 130 and a height of 22 it starts at 29 and is 130 - 44 - 4 = 82 wide, so it ends where 2
    // pixels remain before the button at 113.
    p.EdExtendedSearchText->setGeometry(PanelLeft + edit + 2, PanelLeft, width - 2 * edit - 4, edit);
    place(p.WlSearchRatingFrom, PanelLeft, below(p.EdExtendedSearchText, 10));
    place(p.WlSearchRatingFromValue, p.WlSearchRatingFrom->geometry().right() + 1 + 7,
          below(p.EdExtendedSearchText, 12));
    place(p.WlSearchRatingTo, PanelLeft, below(p.WlSearchRatingFrom, 5));
    place(p.WlSearchRatingToValue, p.WlSearchRatingTo->geometry().right() + 1 + 5,
          below(p.WlSearchRatingFrom, 7));
    p.BvRating->setGeometry(PanelLeft, below(p.WlSearchRatingToValue, 2), width, 2);
    // A list's links flow to its width, and its height follows them.
    const auto placeList = [&](Zarvik::TWebLinkList* list, int top) {
        // The width has to be set first: the links are arranged to it, and only then can the
        // height be fitted, up to its maximum. The next control is placed below that final height.
        list->setGeometry(PanelLeft, top, width, list->height());
        list->ReallignList();
        list->AutoHeight(MaxLinkListHeight);
    };
    placeList(p.WllExtendedSearchPersons, below(p.BvRating, 5));
    p.BvPersons->setGeometry(PanelLeft, below(p.WllExtendedSearchPersons, 5), width, 2);
    placeList(p.WllExtendedSearchGroups, below(p.BvPersons, 5));
    p.BvGroups->setGeometry(PanelLeft, below(p.WllExtendedSearchGroups, 5), width, 2);
    p.BtnAnyColor->adjustSize();
    p.BtnBlackWhite->adjustSize();
    place(p.BtnAnyColor, PanelLeft, below(p.BvGroups, 5));
    place(p.BtnBlackWhite, PanelLeft, below(p.BtnAnyColor, 5));
    const int firstRow = below(p.BtnBlackWhite, 5);
    for (int i = 0; i < SearchSwatchCount; ++i) {
        // A swatch and its gap take 22 pixels. Swatch 7 goes to column 1 of the second row, at 27
        // from the left and 29 below the first row. Six of them need 5 * 22 + 20 = 130, just the
        // width left in a container of 140.
        const int column = i % 6;
        const int top = i < 6 ? firstRow : firstRow + SwatchSize + 9;
        // Six in a row fit the panel at its narrowest (140).
        place(p.Swatches[size_t(i)], PanelLeft + column * (SwatchSize + 2), top);
    }
    // The last swatch lies in the lowest row, so the line goes below it.
    p.BvColors->setGeometry(PanelLeft, below(p.Swatches[SearchSwatchCount - 1], 5), width, 2);
    place(p.WlExtendedSearchDateFrom, PanelLeft, below(p.BvColors, 5));
    place(p.WlExtendedSearchDateTo, PanelLeft, below(p.WlExtendedSearchDateFrom, 3));
    place(p.WlExtendedSearchSortDescending, PanelLeft, below(p.WlExtendedSearchDateTo, 7));
    place(p.WlExtendedSearchSortBy, p.WlExtendedSearchSortDescending->geometry().right() + 1 + 3,
          below(p.WlExtendedSearchDateTo, 7));
    p.BtnSearch->adjustSize();
    place(p.BtnSearch, PanelLeft + width - p.BtnSearch->width(), below(p.WlExtendedSearchSortBy, 7));
    // Placed upwards from the button's lower edge, so that the link ends 3 pixels above it
    // whatever the heights of the two are.
    place(p.WlExtendedSearchOptions, PanelLeft,
          p.BtnSearch->geometry().bottom() + 1 - 3 - p.WlExtendedSearchOptions->height());
    // The button is the lowest control; its lower edge and the margin make the height the
    // container may not go below.
    p.Container->setMinimumHeight(p.BtnSearch->geometry().bottom() + 1 + PanelLeft);
}

TExtendedSearchPanel TExplorerSearch::PanelState() const {
    // Gathers the conditions that are kept outside the parameters. Groups and persons are filled
    // in even without a panel; the text and the colours then keep the defaults of the structure.
    TExtendedSearchPanel panel;
    panel.Groups = GroupNames(FGroups);
    for (int i = 0; i < FPersons.Count(); ++i)
        panel.Persons << FPersons.Items(i).Name;
    if (FPanel) {
        panel.Text = FPanel->EdExtendedSearchText->Text();
        for (int i = 0; i < SearchSwatchCount; ++i)
            panel.Swatches[size_t(i)] = FPanel->Swatches[size_t(i)]->property(TagProperty).toInt() == 1;
        panel.BlackWhite = FPanel->BtnBlackWhite->isChecked();
    }
    return panel;
}

// Link menus.

void TExplorerSearch::FindPictures(bool group, int position) {
    const QStringList names = group ? GroupNames(FGroups) : PanelState().Persons;
    // The position was noted when the menu opened, so it is checked against the list as it is now.
    if (position < 0 || position >= names.size())
        return;
    if (group)
        FForm.SetNewPathW(ExplorerPath(GroupsPrefix + names[position], EXPLORER_ITEM_GROUP), false);
    else
        FForm.SetNewPathW(ExplorerPath(PersonsPrefix + names[position], EXPLORER_ITEM_PERSON), false);
}

void TExplorerSearch::RemoveFromList(bool group, int position) {
    if (group) {
        // The groups are held as one string, so it is taken apart, shortened and put together
        // again. The links are then rebuilt, which gives every remaining group its new position.
        TGroups groups = TGroups::CreateFromString(FGroups);
        if (position < 0 || position >= groups.Count())
            return;
        groups.Delete(position);
        FGroups = groups.ToString();
        ExtendedSearchInitGroups();
    } else {
        if (position < 0 || position >= FPersons.Count())
            return;
        FPersons.DeleteAt(position);
        ExtendedSearchInitPersons();
    }
    if (FPanel)
        FPanel->Container->update();
}

void TExplorerSearch::ShowProperties(bool group, int position) {
    const QStringList names = group ? GroupNames(FGroups) : PanelState().Persons;
    if (position < 0 || position >= names.size())
        return;
    const QString path = (group ? GroupsPrefix : PersonsPrefix) + names[position];
    // The properties feature may throw; the error is logged here, as Qt does not let exceptions
    // pass through a signal's handler.
    try {
        Zarvik::PathProviderManager().ExecuteFeature(&FForm, path, Zarvik::PATH_FEATURE_PROPERTIES);
    } catch (const std::exception& error) {
        EventLogException(error);
    }
}

// Persons.

void TExplorerSearch::PmSelectPersonPopup() {
    if (!FPanel)
        return;
    TPanel& p = *FPanel;
    // Removing an action from a menu does not delete it, so the old entries are also scheduled for
    // deletion; deleteLater leaves them valid until control returns to the event loop.
    for (QAction* action : p.PreviousPersons) {
        p.PmSelectPerson->removeAction(action);
        action->deleteLater();
    }
    p.PreviousPersons.clear();
    TPersonCollection latest;
    if (const std::shared_ptr<IDBContext> context = FForm.Context())
        if (const std::shared_ptr<IPeopleRepository> people = context->PeopleRepository())
            people->LoadLatestPersons(latest);
    for (int i = 0; i < latest.Count(); ++i) {
        TPerson& person = latest.Items(i);
        // A person already on the list is not offered again. Without a context or a repository the
        // collection stays empty, and only the entry for another person is shown.
        if (FPersons.GetPersonByID(person.ID))
            continue;
        auto* action = new QAction(person.Name, p.PmSelectPerson);
        action->setProperty(TagProperty, person.ID);
        const QImage& preview = person.GetPreview(16, 16);
        if (!preview.isNull())
            action->setIcon(QIcon(QPixmap::fromImage(preview)));
        // The handler keeps the ID alone. The collection is local to this method, and its persons
        // are gone by the time an entry is clicked.
        const qint32 id = person.ID;
        connect(action, &QAction::triggered, this, [this, id] { PreviousPersonClick(id); });
        // Each entry goes in front of the separator, so they stand below the heading in the order
        // in which they were loaded.
        p.PmSelectPerson->insertAction(p.MiPreviousSelectionsSeparator, action);
        p.PreviousPersons << action;
    }
    p.MiPreviousSelections->setVisible(!p.PreviousPersons.isEmpty());
    p.MiPreviousSelectionsSeparator->setVisible(!p.PreviousPersons.isEmpty());
}

void TExplorerSearch::PreviousPersonClick(qint32 personID) {
    const std::shared_ptr<IDBContext> context = FForm.Context();
    const std::shared_ptr<IPeopleRepository> people = context ? context->PeopleRepository() : nullptr;
    if (!people)
        return;
    TPerson person;
    // The person is read again by ID. If it is no longer found, the click has no effect.
    if (people->FindPersonByIDInCache(personID, person))
        ExtendedSearchAddPerson(person);
}

void TExplorerSearch::MiOtherPersonsClick() {
    if (!FRegistry.IsRegistered<IFindPersonForm>())
        return;
    const std::shared_ptr<IFindPersonForm> picker = FRegistry.CreateNewForm<IFindPersonForm>();
    if (!picker)
        return;
    std::unique_ptr<TPerson> person;
    // Both are tested, since the window can close without a choice and the pointer is dereferenced
    // next.
    if (picker->Execute(nullptr, person) == IFindPersonForm::ResultChosen && person)
        ExtendedSearchAddPerson(*person);
}

void TExplorerSearch::ExtendedSearchAddPerson(const TPerson& person) {
    // Recording the use needs a repository, adding the person does not: without one the person
    // still joins the list.
    if (const std::shared_ptr<IDBContext> context = FForm.Context())
        if (const std::shared_ptr<IPeopleRepository> people = context->PeopleRepository())
            people->MarkPersonUsed(person.ID);
    std::unique_ptr<TPerson> copy = person.Clone();
    FPersons.Add(*copy);
    FForm.ReloadSearchPersons();
}

// Ratings, dates, sort and options.

void TExplorerSearch::WlSearchRatingClick(bool from) {
    if (!FPanel)
        return;
    Zarvik::TWebLink* value = from ? FPanel->WlSearchRatingFromValue : FPanel->WlSearchRatingToValue;
    Zarvik::TRating& rating = *FForm.Frame().RtPopupRating;
    // The control is a child of the form, so the link's corner is converted to the form's
    // coordinates. It covers the link that was clicked.
    rating.move(value->mapTo(&FForm, QPoint(0, 0)));
    // Its stars are drawn only once it may draw them; until then it shows an empty buffer.
    rating.SetImageCanRegenerate(true);
    rating.SetRating(from ? FParameters->RatingFrom : FParameters->RatingTo);
    rating.show();
    rating.raise();
    // One control serves both ends of the range; this tells RtPopupRatingRating which of them to
    // set.
    FPanel->RatingTarget = value;
}

void TExplorerSearch::UpdateRatingLink(bool from) {
    Zarvik::TWebLink* link = from ? FPanel->WlSearchRatingFromValue : FPanel->WlSearchRatingToValue;
    const int rating = from ? FParameters->RatingFrom : FParameters->RatingTo;
    // Rating 0 has a resource name of its own, the others carry their number: 3 gives TRATING_3.
    link->LoadFromResource(rating == 0 ? QStringLiteral("TRATING_DEL")
                                       : QStringLiteral("TRATING_%1").arg(rating));
}

void TExplorerSearch::RtPopupRatingRating(int rating) {
    // A rating that arrives while no link has asked for one is ignored, so the parameters change
    // only after a click on one of the links.
    if (!FPanel || !FPanel->RatingTarget)
        return;
    const bool from = FPanel->RatingTarget == FPanel->WlSearchRatingFromValue;
    // Limited before the conversion to an unsigned byte: 7 becomes 5 and -1 becomes 0, whereas
    // converting -1 directly would give 255.
    const quint8 value = quint8(std::clamp(rating, 0, 5));
    if (from)
        FParameters->RatingFrom = value;
    else
        FParameters->RatingTo = value;
    UpdateRatingLink(from);
    FForm.Frame().RtPopupRating->hide();
    FPanel->RatingTarget = nullptr;
}

void TExplorerSearch::WlExtendedSearchDateClick(bool from) {
    if (!FPanel)
        return;
    Zarvik::TWebLink* link = from ? FPanel->WlExtendedSearchDateFrom : FPanel->WlExtendedSearchDateTo;
    QWidget& popup = *FForm.Frame().PnSelectDatePopup;
    // The popup goes 2 pixels below the link, in the form's coordinates, because it is placed
    // relative to the form and not to the tab.
    const QPoint at = link->mapTo(&FForm, QPoint(0, link->height() + 2));
    popup.move(at);
    FPanel->DateTarget = link;
    const TDateTime value = from ? FParameters->DateFrom : FParameters->DateTo;
    const std::optional<TDateTimeParts> parts = DecodeDateTimeValue(value);
    // Without a date to show, the calendar opens at today. This only selects a day there; the
    // parameter stays as it is until Ok is pressed.
    FForm.Frame().McDateSelectPopup->setSelectedDate(value == SearchNoDate || !parts ? QDate::currentDate()
                                                                                     : parts->Date);
    // A floating child keeps the size it was made with: it takes the calendar's and buttons' size,
    // and the keys go to the calendar.
    popup.adjustSize();
    popup.show();
    popup.raise();
    FForm.Frame().McDateSelectPopup->setFocus(Qt::PopupFocusReason);
}

void TExplorerSearch::BtnSelectDatePopupClick(bool ok) {
    // Hidden before the test, so the popup closes even when no link is waiting for a date.
    FForm.Frame().PnSelectDatePopup->hide();
    if (!FPanel || !FPanel->DateTarget)
        return;
    const bool from = FPanel->DateTarget == FPanel->WlExtendedSearchDateFrom;
    // Reset stores the mark for no date, which the link shows as "Any"; Ok stores the selected
    // day.
    const TDateTime value =
        ok ? EncodeDateTimeValue(FForm.Frame().McDateSelectPopup->selectedDate(), 0) : SearchNoDate;
    if (from)
        FParameters->DateFrom = value;
    else
        FParameters->DateTo = value;
    FPanel->DateTarget = nullptr;
    // Writes the new date into its link and places the controls again, as the text may have
    // changed its width.
    ExtendedSearchLayout();
}

void TExplorerSearch::SortByClick(int sortBy) {
    if (!FParameters)
        return;
    FParameters->SortMode = quint8(sortBy);
    // The sort link's caption is set from the parameters during the layout, so no separate update
    // is needed. The new order is used by the next search.
    ExtendedSearchLayout();
}

void TExplorerSearch::WlExtendedSearchSortDescendingClick() {
    if (!FParameters || !FPanel)
        return;
    FParameters->SortDescending = !FParameters->SortDescending;
    // The icon shows the direction now in force. The resource is loaded after the flag was
    // flipped, and both values use icons ShowConditionsTaken loads as well.
    FPanel->WlExtendedSearchSortDescending->LoadFromResource(
        FParameters->SortDescending ? QStringLiteral("SORT_DESCENDING") : QStringLiteral("SORT_ASCENDING"));
}

void TExplorerSearch::ToggleOption(bool hidden) {
    if (!FParameters)
        return;
    // Only the parameter changes: the current list is not searched again, and the menu reads the
    // new value when it next opens.
    if (hidden)
        FParameters->ShowHidden = !FParameters->ShowHidden;
    else
        FParameters->ShowPrivate = !FParameters->ShowPrivate;
}
