/*
 * Fills, lays out and saves the editors of the explorer's info tab for the selected pictures.
 * FillInfoTab takes the selection into FInfoItems, and ShowInfoValues puts its shared values into
 * the boxes and keeps a snapshot of them in FFilled; a pending edit is the difference between
 * FFilled and Values(). BtnSaveInfoClick turns that difference into the input of a save and moves
 * the items into a guard object while the save runs. Collection events update the items and queue
 * one refill. An enabled Save button marks that there may be something unsaved.
 */
#include "uExplorerInfoEditor.h"

#include "CmpUnit.h"
#include "ExplorerUnit.h"
#include "UnitLinksSupport.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uCollectionEvents.h"
#include "uDBFiles.h"
#include "uDBInfoEditorUtils.h"
#include "uDBListView.h"
#include "uDateTimeSections.h"
#include "uExifUtils.h"
#include "uExplorerGroupPictures.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerInfoTabs.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uExplorerTypes.h"
#include "uFileUtils.h"
#include "uFormInterfaces.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uLogger.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uScreenUpdate.h"
#include "uThemesUtils.h"
#include "uThreadTask.h"
#include "uWindowInterfaces.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimeEdit>

#include <cmath>

namespace {

// A TDateTime counts days from this date, with the time of day as its fraction: 1.5 is noon on 31
// December 1899.
const QDate DayZero(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;
constexpr int Gap = 5;
constexpr int MemoGap = 3;
constexpr int CheckWidth = 20;

double Frac(TDateTime value) {
    // Taking the floor keeps the result from 0 up to 1 for negative values too: -1.25 gives 0.75,
    // not -0.25.
    return value - std::floor(value);
}

TDateTime DaysOf(const QDate& date) {
    return double(DayZero.daysTo(date));
}

QDate DateOf(TDateTime value) {
    return DayZero.addDays(qint64(std::floor(value)));
}

TDateTime FractionOf(const QTime& time) {
    return time.msecsSinceStartOfDay() / MsPerDay;
}

QTime TimeOf(TDateTime value) {
    // A fraction just under 1 can round up to 86400000, a full day, which QTime does not accept;
    // the remainder turns it into midnight.
    return QTime::fromMSecsSinceStartOfDay(int(std::lround(Frac(value) * MsPerDay)) % int(MsPerDay));
}

int Bottom(const QWidget* widget) {
    return widget->y() + widget->height();
}

// While a save waits for pictures that had no record, each one the collection announces takes its new
// ID (-1 when it could not be added), which is what the wait looks for.
class TAddedIDsTaker : public QObject {
public:
    // Listens for as long as it lives, so it is made just before the wait and destroyed right
    // after it. The items are held by reference and must outlive it.
    explicit TAddedIDsTaker(TMediaItemCollection& items) : FItems(items) {
        CollectionEvents().Subscribe(this, TDBEventHandler(this, &TAddedIDsTaker::Changed));
    }
    ~TAddedIDsTaker() override {
        CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TAddedIDsTaker::Changed));
    }
    void Changed(QObject*, int id, const TChangedFields& params, const TEventValues& value) {
        // An event with cfAddResult but without cfAdded reports an add that failed. Such an item
        // gets -1, which ends its wait just as a real ID does.
        const bool added = params.Contains(cfAdded);
        if (!added && !params.Contains(cfAddResult))
            return;
        // Paths compare exactly.
        for (int i = 0; i < FItems.Count(); ++i)
            if (FItems.Items(i).ID == 0 && FItems.Items(i).FileName == value.FileName)
                FItems.Items(i).ID = added ? id : -1;
    }

private:
    TMediaItemCollection& FItems;
};

// The same pictures in the same order: a picture read again (another program changed its file) is no
// other picture.
bool SamePictures(const TExplorerFileInfos& a, const TExplorerFileInfos& b) {
    // Two empty lists count as the same, so a caller that means a real selection has to check the
    // count itself, as FillInfoTab does.
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a.Items(i).FileName != b.Items(i).FileName)
            return false;
    return true;
}

constexpr qint32 AttrMissing = 1;
constexpr qint32 AttrDeleted = 4;

bool LiveRecord(const TMediaItem& record) {
    // A record marked missing or deleted can still be read from the collection, so having an ID is
    // not enough to count as a picture that takes edits.
    return record.ID > 0 && record.Attr != AttrMissing && record.Attr != AttrDeleted;
}

// Pictures listed before the collection added them take their records now: saved through the adder,
// an add of a file already recorded would never be announced as one.
void TakeLateRecords(IMediaRepository& repository, TMediaItemCollection& items) {
    for (int i = 0; i < items.Count(); ++i) {
        TMediaItem& item = items.Items(i);
        if (item.ID != 0)
            continue;
        // Read into a separate record, so that a failed read or a dead record leaves the listed
        // item as it was, with ID 0, and the save then goes through the adder.
        TMediaItem record;
        record.FileName = item.FileName;
        if (!repository.ReadItemInfo(record, false) || !LiveRecord(record))
            continue;
        // Copied before Assign, which works on the whole item. The name as listed is put back,
        // because SamePictures and the refusal list go by the file name.
        const QString fileName = item.FileName;
        item.Assign(record);
        item.FileName = fileName;
    }
}

// Whether the picture is gone since the editors were filled: a record whose file went is no place for
// the user's edit. A record that followed its file elsewhere is still the picture's.
bool PictureGone(IMediaRepository& repository, const TMediaItem& item) {
    // Without a record, which means ID 0 or the -1 of a failed add, the listed path is all there
    // is to check. With a record its own path is checked, which may be newer than the item's.
    if (item.ID <= 0)
        return !FileExistsSafe(item.FileName);
    const std::unique_ptr<TMediaItem> record = repository.LoadItemByID(item.ID);
    return !record || !LiveRecord(*record) || !FileExistsSafe(record->FileName);
}

bool AllPicturesGone(IMediaRepository& repository, const TMediaItemCollection& items) {
    // An empty list gives true; OfferToSavePendingEdits rules that case out before it calls this.
    for (int i = 0; i < items.Count(); ++i)
        if (!PictureGone(repository, items.Items(i)))
            return false;
    return true;
}

// The gone pictures taken out of the items; their file names.
QStringList TakeOutGonePictures(IMediaRepository& repository, TMediaItemCollection& items) {
    QStringList gone;
    // Runs from the end so that Delete does not shift the items still to be visited. Prepending
    // the names brings them back into list order.
    for (int i = items.Count() - 1; i >= 0; --i) {
        if (!PictureGone(repository, items.Items(i)))
            continue;
        gone.prepend(items.Items(i).FileName);
        items.Delete(i);
    }
    return gone;
}

} // namespace

// Decides whether a date box holds a change. An unticked box is a change only if it was ticked
// when filled, which means the user cleared the date. A ticked one is a change if the day moved or
// if `differ` says that the pictures had no common date: ticking the box over mixed dates counts
// even when the day shown stays the same.
bool InfoDateChanged(bool checked, bool checkedAtFill, TDateTime shown, TDateTime mostFrequent, bool differ) {
    if (!checked)
        return checkedAtFill;
    return shown != mostFrequent || differ;
}

bool InfoTimeChanged(bool checked, bool checkedAtFill, TDateTime shown, TDateTime mostFrequent, bool differ) {
    if (!checked)
        return checkedAtFill;
    // Only the fractions are compared, so 10.5 and 0.5 are the same time. The tolerance absorbs
    // the rounding of day fractions, which an exact comparison would report as an edit.
    return std::fabs(Frac(shown) - Frac(mostFrequent)) > InfoTimeTolerance || differ;
}

// Builds the input of a save from three sources: what the boxes held when filled, what they hold
// now, and the items' current values. A field that was not edited carries the items' own value
// with its change flag off. Edited keywords and groups are worked into the items' current ones,
// which a collection event may have changed since the fill, so the text of the box does not simply
// replace them.
TUserDBInfoInput MakeUserDBInfoInput(const TInfoEditorValues& filled, const TInfoEditorValues& values,
                                     const TMediaItemCollection& items) {
    TUserDBInfoInput input;
    input.KeyWords = items.SharedKeyWords();
    if (WordsDiffer(filled.KeyWords, values.KeyWords)) {
        ReplaceWords(filled.KeyWords, values.KeyWords, input.KeyWords);
        // As the file's fields will read them back: a case twin or a ';' would come back otherwise.
        JoinWords(KeywordList(input.KeyWords), input.KeyWords);
    }
    input.Groups = items.SharedGroups();
    if (!TGroups::SameGroupStrings(filled.Groups, values.Groups))
        TGroups::SwapGroupsInString(filled.Groups, values.Groups, input.Groups);
    // A read-only comment box never counts as changed, whatever text it shows.
    input.CommentChanged = !values.CommentReadOnly && values.Comment != filled.Comment;
    input.Comment = input.CommentChanged ? values.Comment : items.SharedComment();
    // This tab has no editor for links or for Include, so both go out marked as unchanged, with
    // the values the items have now.
    input.LinksChanged = false;
    CodeLinksInfo(items.SharedLinks(), input.Links);
    input.IncludeChanged = false;
    input.Include = items.MostFrequentInclude();
    // Several items: saved once the mixed look is gone, whatever the star.
    input.RatingChanged = !values.RatingLayered && (filled.RatingLayered || values.Rating != filled.Rating);
    input.Rating = values.Rating;
    // A box unticked when filled stood for no date or differing ones: ticking it is the change.
    input.DateChanged = InfoDateChanged(values.DateChecked, filled.DateChecked, std::floor(values.Date),
                                        std::floor(filled.Date), !filled.DateChecked);
    input.IsDate = values.DateChecked;
    // Date takes whole days and Time the fraction, so each can be saved without the other:
    // 45000.75 would be split into 45000 and 0.75.
    input.Date = std::floor(values.Date);
    input.TimeChanged = InfoTimeChanged(values.TimeChecked, filled.TimeChecked, values.Time, filled.Time,
                                        !filled.TimeChecked);
    input.IsTime = values.TimeChecked;
    input.Time = Frac(values.Time);
    return input;
}

TExplorerInfoEditor::TExplorerInfoEditor(TExplorerForm& form, TFormInterfaces& registry)
    : QObject(&form), FForm(form), FRegistry(registry) {
    // popup returns at once, before anything is chosen, so the clicked link has to be remembered
    // in FMenuLink for the menu's handlers.
    PopupMenu = [](QMenu* menu, const QPoint& global) { menu->popup(global); };
    // Index 0 of this list is the default picture, which each group link shows until its own has
    // been loaded.
    FGroupImages.Add(DefaultGroupBitmap(Theme().GetPanelColor()));
    BuildControls();
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TExplorerInfoEditor::CollectionChanged));
}

TExplorerInfoEditor::~TExplorerInfoEditor() {
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TExplorerInfoEditor::CollectionChanged));
    // The window's other parts call in through these.
    FForm.InfoTabs().LayoutInfoEditors = {};
    // The functions set in InstallHandlers hold this object's address; left in place, they would
    // be called on a destroyed editor.
    FForm.InfoTabs().FillInfoTab = {};
    FForm.SelectionInfo().FillInfoTab = {};
}

// Creates the editors inside a container that has no layout of its own; LayoutInfoEditors places
// them by hand. The signals are connected and the controls handed to the info tabs only once all
// of them exist, because the handlers and AttachRating use FSave.
void TExplorerInfoEditor::BuildControls() {
    QWidget* tab = FForm.Frame().TsInfo;
    FContainer = new QWidget(tab);
    FContainer->setObjectName(QStringLiteral("PnInfoContainer"));
    // The column's last item stays below the container. In an empty column, max keeps the index at
    // 0.
    if (auto* column = qobject_cast<QVBoxLayout*>(tab->layout()))
        column->insertWidget(std::max(0, column->count() - 1), FContainer);
    QWidget* parent = FContainer;

    // The histogram's switch and picture stand at the top of the editors.
    FHistogramLink = new Zarvik::TWebLink(parent);
    FHistogramLink->setObjectName(QStringLiteral("WlHistogramImage"));
    FHistogram = new QLabel(parent);
    FHistogram->setObjectName(QStringLiteral("ImHistogramm"));
    FHistogram->setFixedSize(EditorWidth, 65);
    FHistogram->setScaledContents(true);

    FRating = new Zarvik::TRating(parent);
    FRating->setObjectName(QStringLiteral("ReRating"));
    FRating->SetImageCanRegenerate(true);
    FDate = new QDateEdit(parent);
    FDate->setObjectName(QStringLiteral("DteDate"));
    FDate->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    FDate->setCalendarPopup(true);
    FDateCheck = new QCheckBox(parent);
    FDateCheck->setObjectName(QStringLiteral("DteDateCheck"));
    FTime = new QTimeEdit(parent);
    FTime->setObjectName(QStringLiteral("DteTime"));
    FTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    FTimeCheck = new QCheckBox(parent);
    FTimeCheck->setObjectName(QStringLiteral("DteTimeCheck"));
    SelectSectionOnClick(*FDate);
    SelectSectionOnClick(*FTime);

    FGroups = new Zarvik::TWebLinkList(parent);
    FGroups->setObjectName(QStringLiteral("WllGroups"));
    FGroups->SetHorizontalIncrement(5);
    FGroups->SetVerticalIncrement(5);
    FGroups->SetPaddingTop(2);
    FGroups->SetPaddingLeft(2);
    FGroups->SetLineHeight(0);

    const auto memo = [parent](const char* name) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setObjectName(QString::fromUtf8(name));
        // A scroll bar that came and went would change the text width and wrap the lines anew each
        // time the box grows or shrinks with the focus.
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setFixedHeight(MemoHeight);
        return edit;
    };
    FKeyWordsLabel = new QLabel(FForm.L(QStringLiteral("Keywords")) + u':', parent);
    FKeyWordsLabel->setObjectName(QStringLiteral("LbEditKeywords"));
    FKeyWords = memo("MemKeyWords");
    FCommentsLabel = new QLabel(FForm.L(QStringLiteral("Comment")) + u':', parent);
    FCommentsLabel->setObjectName(QStringLiteral("LbEditComments"));
    FComments = memo("MemComments");
    FSave = new QPushButton(FForm.L(QStringLiteral("Save")), parent);
    FSave->setObjectName(QStringLiteral("BtnSaveInfo"));
    FSave->setEnabled(false);
    // These heights are set once here. LayoutInfoEditors later changes the widths but reads the
    // heights back from the widgets.
    for (QWidget* editor :
         std::initializer_list<QWidget*>{FDate, FTime, FGroups, FKeyWords, FComments, FSave})
        editor->resize(EditorWidth, editor->sizeHint().height());
    FKeyWords->setFixedHeight(MemoHeight);
    FComments->setFixedHeight(MemoHeight);

    // These signals also fire when the program fills the boxes, which is why ShowInfoValues sets
    // the state of Save itself after filling.
    connect(FKeyWords, &QPlainTextEdit::textChanged, this, &TExplorerInfoEditor::EnableSave);
    connect(FComments, &QPlainTextEdit::textChanged, this, &TExplorerInfoEditor::EnableSave);
    connect(FDate, &QDateEdit::dateChanged, this, &TExplorerInfoEditor::EnableSave);
    connect(FTime, &QTimeEdit::timeChanged, this, &TExplorerInfoEditor::EnableSave);
    connect(FDateCheck, &QCheckBox::toggled, this, [this](bool on) {
        EnableDateBox(on);
        EnableSave();
    });
    connect(FTimeCheck, &QCheckBox::toggled, this, [this](bool on) {
        FTime->setEnabled(on);
        EnableSave();
    });
    connect(FSave, &QPushButton::clicked, this, &TExplorerInfoEditor::BtnSaveInfoClick);
    for (QWidget* editor : std::initializer_list<QWidget*>{FKeyWords, FComments, FDate, FTime})
        editor->installEventFilter(this);
    FContainer->installEventFilter(this);

    FForm.InfoTabs().AttachHistogram(FHistogramLink, FHistogram);
    FForm.InfoTabs().AttachRating(FRating, FSave);
    FForm.InfoTabs().AttachGroups(FGroups);
    LayoutInfoEditors();
}

// Connects the group menu and the info tabs to this object. Whether IGroupInfoForm is registered
// is looked up once, when this runs, so the registration has to come first.
void TExplorerInfoEditor::InstallHandlers() {
    TExplorerToolBars& bars = FForm.ToolBars();
    bars.SetHandler(QStringLiteral("MiInfoGroupFind"), [this] { MiInfoGroupFindClick(); });
    bars.SetHandler(QStringLiteral("MiInfoGroupRemove"), [this] { MiInfoGroupRemoveClick(); });
    bars.SetHandler(QStringLiteral("MiInfoGroupProperties"), [this] { MiInfoGroupPropertiesClick(); });
    // The group card is a window of its own: until it is registered its entry shows disabled.
    bars.SetAllowed(QStringLiteral("MiInfoGroupProperties"), FRegistry.IsRegistered<IGroupInfoForm>());
    FForm.InfoTabs().LayoutInfoEditors = [this] { LayoutInfoEditors(); };
    FForm.InfoTabs().FillInfoTab = [this](bool rebuild) { FillInfoTab(rebuild); };
}

QMenu* TExplorerInfoEditor::PmInfoGroup() const {
    return FForm.ToolBars().Menu(QStringLiteral("PmInfoGroup"));
}

// Only watches: the events still go on to their widgets. Focus in a memo enlarges that memo and
// shrinks the other, and focus in the date or time box shrinks both.
bool TExplorerInfoEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == FKeyWords)
            MemKeyWordsEnter();
        else if (watched == FComments)
            MemCommentsEnter();
        else if (watched == FDate || watched == FTime)
            DteTimeEnter();
    } else if (watched == FContainer && event->type() == QEvent::Resize) {
        // The layout sets the container's minimum height, which can cause another resize. Its
        // result depends on the container's width and the editors' heights, not on the container's
        // height, so the second pass changes nothing.
        LayoutInfoEditors();
    }
    return QObject::eventFilter(watched, event);
}

void TExplorerInfoEditor::EnableSave() {
    if (FSave)
        FSave->setEnabled(true);
}

void TExplorerInfoEditor::HideInfoTab() {
    FForm.PanelTabs().LeftTabsVisible()[TExplorerPanelTabs::TabInfo] = false;
}

// Returns whether the caller may go on. That is false only when `cancellable` is set and the
// question was not answered with Yes or No; without `cancellable` the result is always true. An
// enabled Save button is not enough to ask: a letter typed and removed again leaves no difference
// from FFilled, so no question comes up.
bool TExplorerInfoEditor::OfferToSavePendingEdits(bool cancellable) {
    if (FAsking || FSavingItems || !FInfoItems || FInfoItems->Count() == 0 || !FSave || !FSave->isEnabled() ||
        !EditsSinceFill().Any())
        return true;
    // No picture left to save the edit for: the user hears why it is dropped instead of a question.
    const std::shared_ptr<IMediaRepository> repository =
        FForm.Context() ? FForm.Context()->MediaRepository() : nullptr;
    if (repository && AllPicturesGone(*repository, *FInfoItems)) {
        // With all pictures gone, this call takes them out of the items, tells the user and
        // returns before it saves anything.
        BtnSaveInfoClick();
        return true;
    }
    const QString text =
        FInfoItems->Count() == 1
            ? FormatStrings(FForm.L(QStringLiteral(
                                "The information of \"%s\" was changed. Do you want to save the changes?")),
                            {QFileInfo(FInfoItems->Items(0).FileName).fileName()})
            : FForm.L(QStringLiteral(
                  "The information of the selected items was changed. Do you want to save the changes?"));
    int answer = ID_CANCEL;
    {
        // The message box serves events, and a selection change in that time must not ask a second
        // time. The flag falls back at the end of this block, before the save below starts.
        const QScopedValueRollback asking(FAsking, true);
        answer = ShowMessageBoxDB(&FForm, text, FForm.L(QStringLiteral("Warning")), TD_ICON_QUESTION,
                                  TD_BUTTON_YES | TD_BUTTON_NO | (cancellable ? TD_BUTTON_CANCEL : 0));
    }
    if (answer == ID_YES) {
        BtnSaveInfoClick();
        return true;
    }
    if (answer == ID_NO && FSave)
        FSave->setEnabled(false); // the edits are given up: nothing is asked about them again
    // Where no Cancel button was offered, any other way of closing the question still lets the
    // caller go on.
    return answer == ID_NO || !cancellable;
}

std::unique_ptr<TExplorerFileInfos> TExplorerInfoEditor::SelectedItems() const {
    const int focused = FForm.Frame().ElvMain->selectionModel()->currentIndex().row();
    return FForm.ItemList().GetItemsForViewer(focused, true);
}

// Called for a change of selection; false refuses it while the question is open. The cheap tests
// come first, so the list of selected items is not built when nothing is waiting to be saved.
bool TExplorerInfoEditor::SelectionChanging() {
    if (FAsking)
        return false;
    if (FSavingItems || !FInfoItems || FInfoItems->Count() == 0 || !FSave || !FSave->isEnabled())
        return true;
    if (!SamePictures(*FInfoItems, *SelectedItems()))
        OfferToSavePendingEdits(false);
    return true;
}

// With `rebuild` the selection is read again, otherwise the items already held are shown once
// more. If the selection is the same pictures as before, the pending edits are noted in `kept` and
// survive the refill; for other pictures the user is asked first.
void TExplorerInfoEditor::FillInfoTab(bool rebuild) {
    QWidget* tab = FForm.Frame().TsInfo;
    // Edits typed for the pictures shown stay while those pictures are read again.
    TInfoEdits kept;
    if (rebuild) {
        if (FAsking)
            return;
        std::unique_ptr<TExplorerFileInfos> selected = SelectedItems();
        const bool same = FInfoItems && selected->Count() > 0 && SamePictures(*FInfoItems, *selected);
        // The edits belong to the items shown so far: they are not dropped unseen.
        if (!same)
            OfferToSavePendingEdits(false);
        else if (FSave && FSave->isEnabled())
            kept = EditsSinceFill();
        // Replaced only after the question above, because both the question and a save started
        // from it work on the old items.
        FInfoItems = std::move(selected);
        if (FInfoItems->Count() == 0) {
            HideInfoTab();
            return;
        }
    }
    // FInfoItems is also null while a save holds the items, and then there is nothing to show.
    if (!FInfoItems || FInfoItems->Count() == 0)
        return;
    TExplorerPanelTabs& tabs = FForm.PanelTabs();
    tabs.LeftTabsVisible()[TExplorerPanelTabs::TabInfo] = true;
    tabs.SelectSavedLeftTab(TExplorerPanelTabs::TabInfo);
    // Filled when first shown.
    if (!FEverShown) {
        if (!tab->isVisible()) {
            // The tab is not visible yet, so the editors stay unfilled until a later call finds it
            // visible.
            FForm.InfoTabs().InfoTag = 1;
            return;
        }
        FEverShown = true;
    }
    // Read once, so that the begin and end calls stay paired even if the tab's visibility changes
    // in between.
    const bool visible = tab->isVisible();
    if (visible)
        BeginScreenUpdate(FContainer);
    if (FInfoItems->Count() < 2) {
        FHistogram->setScaledContents(true);
    } else {
        FForm.InfoTabs().ClearHistogram();
    }
    ShowInfoValues(kept);
    if (visible)
        EndScreenUpdate(FContainer, false);
}

// Compares the boxes with FFilled field by field, without looking at the stored items. The result
// decides whether the user is asked and which boxes a refill leaves alone.
TInfoEdits TExplorerInfoEditor::EditsSinceFill() const {
    const TInfoEditorValues now = Values();
    TInfoEdits edits;
    edits.Rating = now.RatingLayered != FFilled.RatingLayered || now.Rating != FFilled.Rating;
    edits.Date = now.DateChecked != FFilled.DateChecked || std::floor(now.Date) != std::floor(FFilled.Date);
    // An exact comparison is enough here, since both values were read from the same box through
    // the same conversion.
    edits.Time = now.TimeChecked != FFilled.TimeChecked || now.Time != FFilled.Time;
    edits.KeyWords = now.KeyWords != FFilled.KeyWords;
    edits.Comment = now.Comment != FFilled.Comment;
    edits.Groups = now.Groups != FFilled.Groups;
    return edits;
}

// Fills the boxes that are not marked in `kept` and then takes a new snapshot of all of them.
// FInfoItems must not be null; the callers check that.
void TExplorerInfoEditor::ShowInfoValues(const TInfoEdits& kept) {
    const TExplorerFileInfos& items = *FInfoItems;
    if (!kept.Rating) {
        // Without the blocker, whoever listens to the control would take this rating for one the
        // user chose.
        const QSignalBlocker ratingBlock(FRating);
        FRating->SetRating(SharedRating(items));
        FRating->SetIslayered(items.Count() > 1);
        FRating->SetLayered(items.Count() > 1 ? 100 : 255);
    }

    if (!kept.Date) {
        // The tick needs a common date. If two pictures are from 5 May and one from 6 May, the box
        // holds 5 May but stays unticked.
        const bool dateChecked = items.MostFrequentIsDate() && !items.DatesDiffer();
        // The zero date is no date: the box holds it at its lowest value, which shows as blank while
        // unticked.
        const QDate date = DateOf(items.MostFrequentDate());
        // QDateEdit shows its special text only at its minimum, so the minimum is moved to this
        // day. It is reset for other dates, as an earlier one would otherwise be pulled up to it.
        if (date == DayZero)
            FDate->setMinimumDate(DayZero);
        else
            FDate->clearMinimumDate();
        FDate->setDate(date);
        FDateCheck->setChecked(dateChecked);
        // Called directly because toggled is not emitted when the tick stays as it was.
        EnableDateBox(dateChecked);
    }
    if (!kept.Time) {
        const bool timeChecked = items.MostFrequentIsTime() && !items.TimesDiffer();
        FTime->setTime(TimeOf(items.MostFrequentTime()));
        FTimeCheck->setChecked(timeChecked);
        FTime->setEnabled(timeChecked);
    }

    // An edited box is left alone, so that the typing goes on where it was.
    if (!kept.KeyWords)
        FKeyWords->setPlainText(items.SharedKeyWords());
    if (!kept.Comment)
        FComments->setPlainText(items.SharedComment());
    if (!kept.Groups) {
        FInfoGroups = items.SharedGroups();
        InitEditGroups();
    }
    // A kept edit is still measured against what the user saw before it.
    const TInfoEditorValues before = FFilled;
    FFilled = Values();
    if (kept.Rating) {
        FFilled.RatingLayered = before.RatingLayered;
        FFilled.Rating = before.Rating;
    }
    if (kept.Date) {
        FFilled.DateChecked = before.DateChecked;
        FFilled.Date = before.Date;
    }
    if (kept.Time) {
        FFilled.TimeChecked = before.TimeChecked;
        FFilled.Time = before.Time;
    }
    if (kept.KeyWords)
        FFilled.KeyWords = before.KeyWords;
    if (kept.Comment)
        FFilled.Comment = before.Comment;
    if (kept.Groups)
        FFilled.Groups = before.Groups;
    // Overrides what the change signals of the boxes did to the button during the fill.
    FSave->setEnabled(kept.Any());
    SetEditorsEnabled(!AllRefused());
}

// True when not one of the items could take an edit: each has no record and was refused by the
// collection. FRefused keeps the file's modification time at the refusal, so a file changed since
// then no longer counts as refused and the editors open again.
bool TExplorerInfoEditor::AllRefused() const {
    if (!FInfoItems || FInfoItems->Count() == 0 || FRefused.isEmpty())
        return false;
    for (int i = 0; i < FInfoItems->Count(); ++i) {
        const TMediaItem& item = FInfoItems->Items(i);
        const auto refused = FRefused.constFind(item.FileName);
        if (item.ID > 0 || refused == FRefused.cend() || *refused != QFileInfo(item.FileName).lastModified())
            return false;
    }
    return true;
}

// The date and time boxes also need their tick, so the ticks must be set before this runs. Save is
// only ever switched off here; switching it on is left to the caller.
void TExplorerInfoEditor::SetEditorsEnabled(bool enabled) {
    for (QWidget* editor :
         std::initializer_list<QWidget*>{FRating, FDateCheck, FTimeCheck, FGroups, FKeyWords, FComments})
        editor->setEnabled(enabled);
    FDate->setEnabled(enabled && FDateCheck->isChecked());
    FTime->setEnabled(enabled && FTimeCheck->isChecked());
    if (!enabled)
        FSave->setEnabled(false);
}

void TExplorerInfoEditor::CollectionChanged(QObject*, int id, const TChangedFields& params,
                                            const TEventValues& value) {
    static const TChangedFields Shown{cfRating, cfComment, cfKeyWords, cfDate,    cfTime,
                                      cfIsDate, cfIsTime,  cfGroups,   cfInclude, cfLinks};
    // Events without a positive ID, such as failed adds, and events about fields outside the list
    // change nothing the editors work with.
    if (id <= 0 || !params.ContainsAny(Shown))
        return;
    bool shown = false;
    // The items a save holds take the change too: they come back when it ends.
    for (TExplorerFileInfos* items : {FInfoItems.get(), FSavingItems}) {
        if (!items)
            continue;
        for (int i = 0; i < items->Count(); ++i) {
            TMediaItem& item = items->Items(i);
            if (item.ID != id)
                continue;
            // Taking the values into the items keeps their shared values current, so the next
            // refill and the next save start from what is stored now.
            item.TakeEventValues(params, value);
            if (params.Contains(cfInclude))
                item.Include = value.Include;
            shown = true;
        }
    }
    if (shown)
        QueueShowStored();
}

void TExplorerInfoEditor::QueueShowStored() {
    // A selection's save announces each item: the editors are filled once after the burst.
    if (FShowQueued)
        return;
    FShowQueued = true;
    // The call is bound to this object, so Qt drops it if the editor is destroyed before the event
    // loop gets to it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refill, so that a change arriving during it can queue another
            // one.
            FShowQueued = false;
            // While a save runs there is nothing to do here: TAfterSave queues a new refill once
            // the save has succeeded.
            if (FSavingItems || !FInfoItems || FInfoItems->Count() == 0 || !FEverShown)
                return;
            const bool visible = FForm.Frame().TsInfo->isVisible();
            if (visible)
                BeginScreenUpdate(FContainer);
            // Pending edits stay the user's; the fields they did not touch show what is stored now.
            ShowInfoValues(FSave->isEnabled() ? EditsSinceFill() : TInfoEdits());
            if (visible)
                EndScreenUpdate(FContainer, false);
        },
        Qt::QueuedConnection);
}

// The special text replaces the lowest date. A blank one leaves an unticked box empty, while an
// empty string switches the feature off, so a ticked box shows its real date.
void TExplorerInfoEditor::EnableDateBox(bool on) {
    FDate->setEnabled(on);
    FDate->setSpecialValueText(on ? QString() : QStringLiteral(" "));
}

// Rebuilds the list of links from FInfoGroups. The links appear at once with the default picture,
// and a background task then brings the groups' own pictures one by one.
void TExplorerInfoEditor::InitEditGroups() {
    // The pictures of the previous list are dropped and the default one is put back at index 0,
    // which the links below rely on.
    if (FGroupImages.Count() != 1) {
        FGroupImages.Clear();
        FGroupImages.Add(DefaultGroupBitmap(Theme().GetPanelColor()));
    }
    const TGroups groups = TGroups::CreateFromString(FInfoGroups);
    FGroups->setUpdatesEnabled(false);
    FGroups->Clear();
    if (groups.Count() == 0) {
        auto* text = new QLabel(FForm.L(NoGroupsText));
        text->setObjectName(QStringLiteral("LbNoGroups"));
        FGroups->AddControl(text, true);
    }
    if (!IsReadOnlyPortableCollection()) {
        Zarvik::TWebLink* edit = FGroups->AddLink(true);
        edit->setObjectName(QStringLiteral("WlEditGroups"));
        edit->SetText(FForm.L(EditGroupsText));
        edit->SetImageList(&FGroupImages);
        edit->SetImageIndex(0);
        // The tag of -1 marks the edit link, while group links carry their index from 0 up.
        // InfoGroupLinkClick and GroupPictureLoaded tell the two kinds apart by the sign.
        edit->setProperty(TExplorerToolBars::TagProperty, -1);
        // The groups dialog is a window of its own: until it is registered the link shows disabled.
        edit->setEnabled(FRegistry.IsRegistered<IGroupsSelectForm>());
        connect(edit, &Zarvik::TWebLink::OnClick, this, [this, edit](QObject*) { InfoGroupLinkClick(edit); });
    }
    for (int i = 0; i < groups.Count(); ++i) {
        Zarvik::TWebLink* link = FGroups->AddLink(false);
        link->setObjectName(QStringLiteral("WlGroup%1").arg(i));
        link->SetText(groups.Items(i).GroupName);
        link->SetImageList(&FGroupImages);
        link->SetImageIndex(0);
        link->setProperty(TExplorerToolBars::TagProperty, i);
        connect(link, &Zarvik::TWebLink::OnClick, this, [this, link](QObject*) { InfoGroupLinkClick(link); });
    }
    FGroups->setUpdatesEnabled(true);

    if (groups.Count() > 0 && FForm.Context()) {
        // Read here and copied into the task, so that the worker does not have to ask the theme.
        const TColor background = Theme().GetPanelColor();
        TThreadTask::CreateForWindow<TGroupLoadInfo>(
            &FForm,
            [background](TThreadTask& thread, TGroupLoadInfo& info) {
                const TGroups list = TGroups::CreateFromString(info.Groups);
                const std::shared_ptr<IGroupsRepository> repository = info.Context->GroupsRepository();
                for (int i = 0; i < list.Count(); ++i) {
                    const QString name = list.Items(i).GroupName;
                    const QImage picture = repository ? LoadGroupBitmap(*repository, name, background)
                                                      : DefaultGroupBitmap(background);
                    bool go = false;
                    const bool delivered = TThreadTask::ThreadSynchronizeProc(thread, [&] {
                        // If the editor is gone the cast gives null, `go` stays false and the task
                        // ends after this picture.
                        auto* editor = qobject_cast<TExplorerInfoEditor*>(info.Owner.data());
                        go = editor && editor->GroupPictureLoaded(info.Groups, name, picture);
                    });
                    if (!delivered || !go)
                        break;
                }
            },
            TGroupLoadInfo{this, FInfoGroups, FForm.Context()});
    }

    // The order matters: the links are arranged first, the list then takes the height they need up
    // to GroupsMaxHeight, and the editors below move to its new bottom edge.
    FGroups->ReallignList();
    FGroups->AutoHeight(GroupsMaxHeight);
    LayoutInfoEditors();
}

bool TExplorerInfoEditor::GroupPictureLoaded(const QString& groups, const QString& name,
                                             const QImage& picture) {
    // A task started for an older group list stops here.
    if (groups != FInfoGroups)
        return false;
    // The label for an empty list fails the cast, and the edit link is passed over by its negative
    // tag even if a group has the same name as its text.
    for (QWidget* element : FGroups->Elements()) {
        auto* link = qobject_cast<Zarvik::TWebLink*>(element);
        if (!link || link->Text() != name || link->property(TExplorerToolBars::TagProperty).toInt() < 0)
            continue;
        link->SetImageIndex(FGroupImages.Add(picture));
    }
    // True keeps the task going with the next group, also when no link had this name.
    return true;
}

// Stacks the editors from top to bottom. Each one is placed from the bottom edge of the one above,
// so the calls must stay in this order, and a new editor has to be linked in at both ends.
void TExplorerInfoEditor::LayoutInfoEditors() {
    if (!FContainer)
        return;
    // A container 300 wide gives 290, unless EditorWidth is larger: the editors never get narrower
    // than that.
    const int width = std::max(EditorWidth, FContainer->width() - 2 * Gap);
    const int left = Gap;
    int top = Gap;
    FHistogramLink->move(left, top);
    FHistogramLink->resize(width, std::max(FHistogramLink->sizeHint().height(), 16));
    // isVisible would be false for a histogram in a tab that is not shown yet, and its place would
    // be missing; isHidden tells only whether it was hidden itself.
    const bool histogram = !FHistogram->isHidden();
    const QWidget* above = FHistogramLink;
    if (histogram) {
        FHistogram->move(left, Bottom(FHistogramLink) + Gap);
        above = FHistogram;
    }
    // Centred under the histogram, else under the link's left edge.
    const int ratingLeft = histogram ? FContainer->width() / 2 - FRating->width() / 2 : left;
    FRating->move(ratingLeft, Bottom(above) + Gap);
    FDateCheck->move(left, Bottom(FRating) + Gap);
    // The box starts to the right of its tick and is narrower by the same amount, so its right
    // edge lines up with the memos: with a width of 290 it runs from 25 to 295.
    FDate->setGeometry(left + CheckWidth, Bottom(FRating) + Gap, width - CheckWidth, FDate->height());
    FTimeCheck->move(left, Bottom(FDate) + Gap);
    FTime->setGeometry(left + CheckWidth, Bottom(FDate) + Gap, width - CheckWidth, FTime->height());
    FGroups->setGeometry(left, Bottom(FTime) + Gap, width, FGroups->height());
    FKeyWordsLabel->move(left, Bottom(FGroups) + Gap);
    FKeyWords->setGeometry(left, Bottom(FKeyWordsLabel) + MemoGap, width, FKeyWords->height());
    FCommentsLabel->move(left, Bottom(FKeyWords) + MemoGap);
    FComments->setGeometry(left, Bottom(FCommentsLabel) + MemoGap, width, FComments->height());
    FSave->setGeometry(left, Bottom(FComments) + Gap, width, FSave->height());
    // The container has no layout that could report its size, so the surrounding layout learns the
    // height it needs from here.
    FContainer->setMinimumHeight(Bottom(FSave) + Gap);
}

void TExplorerInfoEditor::SetMemoHeights(int keyWords, int comments) {
    // Painting is held back so that the two new heights and the moved editors appear in one step.
    FContainer->setUpdatesEnabled(false);
    FKeyWords->setFixedHeight(keyWords);
    FComments->setFixedHeight(comments);
    LayoutInfoEditors();
    FContainer->setUpdatesEnabled(true);
}

void TExplorerInfoEditor::MemKeyWordsEnter() {
    SetMemoHeights(MemoFocusHeight, MemoHeight);
}

void TExplorerInfoEditor::MemCommentsEnter() {
    SetMemoHeights(MemoHeight, MemoFocusHeight);
}

void TExplorerInfoEditor::DteTimeEnter() {
    SetMemoHeights(MemoHeight, MemoHeight);
}

// Serves both kinds of link. The edit link opens the groups dialog, which works on copies of the
// group string and the keywords; a group link opens the menu just below itself.
void TExplorerInfoEditor::InfoGroupLinkClick(Zarvik::TWebLink* link) {
    if (!link)
        return;
    if (link->property(TExplorerToolBars::TagProperty).toInt() < 0) {
        const std::shared_ptr<IGroupsSelectForm> dialog = GroupsSelectForm(FRegistry);
        if (!dialog)
            return;
        QString groups = FInfoGroups;
        QString keyWords = FKeyWords->toPlainText();
        dialog->Execute(groups, keyWords, true);
        // A cancelled dialog gives back what it got: Save is offered either way.
        FInfoGroups = groups;
        FForm.ReloadGroups();
        FKeyWords->setPlainText(keyWords);
        // After a cancelled dialog EditsSinceFill still finds no difference, so the enabled button
        // alone does not lead to a question later.
        EnableSave();
        return;
    }
    FMenuLink = link;
    if (QMenu* menu = PmInfoGroup()) {
        menu->setProperty(TExplorerToolBars::TagProperty, QVariant::fromValue<QObject*>(link));
        PopupMenu(menu, link->mapToGlobal(QPoint(0, link->height())));
    }
}

void TExplorerInfoEditor::MiInfoGroupFindClick() {
    if (FMenuLink)
        FForm.SetNewPathW(ExplorerPath(GroupsPathPrefix + FMenuLink->Text(), EXPLORER_ITEM_GROUP), false);
}

void TExplorerInfoEditor::MiInfoGroupPropertiesClick() {
    if (!FMenuLink)
        return;
    if (const std::shared_ptr<IGroupInfoForm> card = GroupInfoForm(FRegistry))
        card->ExecuteByName(nullptr, FMenuLink->Text(), false);
}

void TExplorerInfoEditor::MiInfoGroupRemoveClick() {
    if (!FMenuLink)
        return;
    // Copied now, because InitEditGroups below clears the list that the clicked link belongs to.
    const QString name = FMenuLink->Text();
    TGroups groups = TGroups::CreateFromString(FInfoGroups);
    QString keyWords = FKeyWords->toPlainText();
    const std::shared_ptr<IDBContext> context = FForm.Context();
    const std::unique_ptr<TGroup> group = context && context->GroupsRepository()
                                              ? context->GroupsRepository()->GetByName(name, false)
                                              : nullptr;
    // Removing needs the stored group, since its own keywords leave the keyword box together with
    // it. If the repository does not find the name, the groups and keywords stay as they are.
    if (group) {
        groups.RemoveGroup(group.get());
        DeleteWords(keyWords, group->GroupKW);
        FInfoGroups = groups.ToString();
    }
    FKeyWords->setPlainText(keyWords);
    InitEditGroups();
    EnableSave();
}

// Reads the boxes as they are at this moment. FFilled is taken through this method too, so both
// sides of a comparison have gone through the same conversions.
TInfoEditorValues TExplorerInfoEditor::Values() const {
    TInfoEditorValues values;
    values.KeyWords = KeyWordsOnOneLine(FKeyWords->toPlainText());
    values.Groups = FInfoGroups;
    values.Comment = FComments->toPlainText();
    values.CommentReadOnly = FComments->isReadOnly();
    values.RatingLayered = FRating->Islayered();
    values.Rating = FRating->Rating();
    values.DateChecked = FDateCheck->isChecked();
    values.Date = DaysOf(FDate->date());
    values.TimeChecked = FTimeCheck->isChecked();
    values.Time = FractionOf(FTime->time());
    return values;
}

// Saves the edits in steps: late records are looked up, gone pictures are taken out, the input is
// built, the items move into the guard, and the save runs as a single update or a batch. Files
// that ended up without a record are then reported.
void TExplorerInfoEditor::BtnSaveInfoClick() {
    if (!FInfoItems || FInfoItems->Count() == 0 || !FForm.Context())
        return;
    // Switched off first, so that the checks for pending edits find nothing to ask about while the
    // save runs. It comes back on if the edit has to stay.
    FSave->setEnabled(false);
    const std::shared_ptr<IMediaRepository> repository = FForm.Context()->MediaRepository();
    // Comes before the check for gone pictures, which for an item with a record goes by the path
    // in that record.
    TakeLateRecords(*repository, *FInfoItems);
    const QStringList gone = TakeOutGonePictures(*repository, *FInfoItems);
    const auto tellGone = [this, &gone] {
        if (gone.isEmpty())
            return;
        QStringList lines;
        for (const QString& file : gone)
            lines << FormatStrings(FForm.L(QStringLiteral("The file \"%s\" was deleted.")), {file});
        lines << FForm.L(QStringLiteral("The information typed for it was not saved."));
        ShowMessageBoxDB(&FForm, lines.join(u'\n'), FForm.L(QStringLiteral("Warning")), TD_ICON_WARNING,
                         TD_BUTTON_OK);
    };
    if (FInfoItems->Count() == 0) {
        // Nothing is left to save the edit for.
        tellGone();
        return;
    }
    // Must be built while FInfoItems still holds the items, as they are moved away below.
    const TUserDBInfoInput input = MakeUserDBInfoInput(FFilled, Values(), *FInfoItems);
    FForm.setEnabled(false);
    // The batch save serves events while it waits: a selection change then builds new items, so the
    // items being saved are held here until it returns.
    struct TAfterSave {
        // Both are QPointers because the window and its editor can be destroyed while the save
        // serves events. The destructor runs on each way out of the save, so the form is enabled
        // again and the items are returned without a call at each return.
        QPointer<TExplorerInfoEditor> Editor;
        QPointer<TExplorerForm> Form;
        std::unique_ptr<TExplorerFileInfos> Items;
        bool Saved = false;
        ~TAfterSave() {
            if (Form)
                Form->setEnabled(true);
            if (!Editor)
                return;
            // After this the items go back, unless a new selection was built during the save; the
            // newer one is kept and the saved items are freed with the guard.
            Editor->FSavingItems = nullptr;
            if (!Editor->FInfoItems)
                Editor->FInfoItems = std::move(Items);
            // The editors show what the save stored; a failed one leaves the user's edits in them.
            if (Saved)
                Editor->QueueShowStored();
        }
    } after{this, &FForm, std::move(FInfoItems)};
    // FInfoItems is null from here on. CollectionChanged reaches the items through this plain
    // pointer, which the guard clears before it gives them up.
    FSavingItems = after.Items.get();
    const TExplorerFileInfos& items = *after.Items;
    // An own reference keeps the context alive for the whole save, even if the form goes away in
    // the meantime.
    const std::shared_ptr<IDBContext> context = FForm.Context();
    if (items.Count() == 1 && items.Items(0).ID > 0) {
        UpdateDBInfo(*context, &FForm, items.Items(0), input);
    } else {
        // Lives to the end of this block, so it fills in the new IDs while the batch call waits
        // for them and stops listening afterwards.
        const TAddedIDsTaker taker(*after.Items);
        BatchUpdateDBInfo(*context, &FForm, items, input);
    }
    // Files the collection did not take (or still has not) go back to being outside it, so a later
    // Save tries again; the user is told why and the edit stays.
    QStringList refused;
    for (int i = 0; i < after.Items->Count(); ++i) {
        TMediaItem& item = after.Items->Items(i);
        if (item.ID > 0)
            continue;
        // Turns the -1 of a failed add back into 0, since TakeLateRecords and TAddedIDsTaker look
        // only at items with ID 0.
        item.ID = 0;
        refused.append(item.FileName);
    }
    if (refused.isEmpty()) {
        after.Saved = true;
        if (after.Editor && after.Form) {
            // Enabled before the message comes up instead of waiting for the guard, whose later
            // call then changes nothing.
            FForm.setEnabled(true);
            tellGone();
        }
        return;
    }
    if (!after.Editor || !after.Form)
        return;
    FForm.setEnabled(true);
    // A file refused for good never takes the edit: it is not offered for saving again.
    bool forGood = true;
    // One file without a lasting refusal is enough to keep the edit. The others are noted with
    // their modification time, which AllRefused compares later.
    for (const QString& file : std::as_const(refused)) {
        if (FileAddRefusal(file) == TAddRefusal::None)
            forGood = false;
        else
            FRefused.insert(file, QFileInfo(file).lastModified());
    }
    tellGone();
    ShowMessageBoxDB(&FForm,
                     AddRefusalText(refused, after.Items->Count() > 1,
                                    [this](const QString& text) { return FForm.L(text); }),
                     FForm.L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
    // The message box serves events too, so the editor may be gone by the time it closes.
    if (!after.Editor)
        return;
    // Saved stays false here, so the guard queues no refill and the boxes keep what the user
    // typed.
    if (!forGood) {
        EnableSave();
        return;
    }
    // The editors show what the files hold again, disabled where nothing can be kept.
    after.Saved = true;
}
