/*
 * Turns events of the explorer's info pane and colour shapes into state changes, and words the
 * type text of a listed item. The constructor and the Attach methods connect signals and install
 * one event filter, which sends key, resize, show and mouse events to the handlers. Colour clicks
 * go through TColorFilter, which holds the state without touching widgets; ShowColorState then
 * copies that state onto the shapes and the two buttons. Work on the tab's content goes out
 * through hooks such as FillInfoTab and LayoutInfoEditors, which are tested before each call and
 * so may stay unset. Whether the histogram is shown is kept in the settings.
 */
#include "uExplorerInfoTabs.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uDriveUtils.h"
#include "uExplorerTypes.h"
#include "uMonthCalendar.h"
#include "uResources.h"
#include "uSettings.h"
#include "uThemesUtils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

namespace {

// Settings key, read once when the tabs are constructed and written at each toggle.
const QString KeyHistogramVisible = QStringLiteral("HistogramVisible");
// Dynamic property holding a shape's position; the event filter tells colour shapes from the other
// watched objects by its presence.
const char* const ShapeIndexProperty = "ColorShapeIndex";

} // namespace

// The drive test comes before the kind, so a drive is named as one whatever kind is passed. The
// label is put in after translation, which lets a translation place %s freely: untranslated, a
// drive labelled Data gives "Data drive". A kind that is neither image nor file ends as
// "Directory".
QString GetItemTypeText(const QString& path, int kind,
                        const std::function<QString(const QString&)>& translate,
                        const QStringList& mountPoints) {
    if (IsDrive(path, mountPoints))
        return translate(QStringLiteral("%s drive"))
            .replace(QStringLiteral("%s"), GetDriveDisplayLabel(path));
    if (kind == EXPLORER_ITEM_IMAGE || kind == EXPLORER_ITEM_FILE)
        return GetExtensionDescription(path, translate(QStringLiteral("Unknown file type")));
    return translate(QStringLiteral("Directory"));
}

QString GetItemTypeText(const QString& path, int kind,
                        const std::function<QString(const QString&)>& translate) {
    // The mount points are fetched anew on each call; a caller with many items can fetch them once
    // and use the other overload.
    return GetItemTypeText(path, kind, translate, GetDriveMountPoints());
}

int TColorFilter::ChosenCount() const {
    return int(std::count(FChosen.begin(), FChosen.end(), true));
}

// Sets the highlight along with the choice, so a click also overrides what hovering left behind.
// The index is not checked here; it must be from 0 to ShapeCount - 1.
void TColorFilter::Choose(int index, bool chosen) {
    FChosen[size_t(index)] = chosen;
    FHighlighted[size_t(index)] = chosen;
}

// A plain click leaves just this shape chosen, while an adding click toggles it. With 2 and 5
// chosen, a plain click on 5 drops 2; an adding click on 5 instead leaves 2, and another on 2
// leaves nothing chosen.
void TColorFilter::ShapeMouseDown(int index, bool adding) {
    if (index < 0 || index >= ShapeCount || !Enabled(index))
        return;
    if (adding && Chosen(index)) {
        Choose(index, false);
        // With the last colour taken out the filter falls back to any colour, so there is no state
        // with neither a colour nor a button in force.
        if (ChosenCount() == 0) {
            FAnyColorDown = true;
            FBlackWhiteDown = false;
            FAllowAllUp = false;
        }
        return;
    }
    Choose(index, true);
    FAllowAllUp = true;
    FAnyColorDown = false;
    FBlackWhiteDown = false;
    if (!adding)
        for (int other = 0; other < ShapeCount; ++other)
            if (other != index)
                Choose(other, false);
}

void TColorFilter::ShapeMouseEnter(int index) {
    if (index >= 0 && index < ShapeCount && Enabled(index))
        FHighlighted[size_t(index)] = true;
}

// Hovering only lent the highlight: a chosen shape keeps it, another loses it.
void TColorFilter::ShapeMouseLeave(int index) {
    if (index >= 0 && index < ShapeCount && Enabled(index))
        FHighlighted[size_t(index)] = Chosen(index);
}

// Either button excludes the colours, so all choices are dropped; clicking the button that is
// already down keeps it down.
void TColorFilter::ButtonClick(TButton button) {
    FAllowAllUp = false;
    FAnyColorDown = button == TButton::AnyColor;
    FBlackWhiteDown = button == TButton::BlackWhite;
    for (int index = 0; index < ShapeCount; ++index)
        Choose(index, false);
}

TExplorerInfoTabs::TExplorerInfoTabs(TExplorerForm& form) : QObject(&form), FForm(form) {
    FHistogramShown = AppSettings().ReadBool(ExplorerSettings::Section, KeyHistogramVisible, true);
    const TExplorerFrame& frame = form.Frame();
    if (frame.WlResetFilter)
        connect(frame.WlResetFilter, &Zarvik::TWebLink::OnClick, this,
                [this](QObject*) { WlResetFilterClick(); });
    FTsInfo = frame.TsInfo;
    FCalendar = frame.McDateSelectPopup;
    FSelectDate = frame.BtnSelectDatePopup;
    // Keys reach the calendar's own table first.
    if (FCalendar) {
        FCalendar->installEventFilter(this);
        // The inner views are remembered as well, because the event filter recognises the
        // calendar's keys by the watched object.
        for (QAbstractItemView* view : FCalendar->findChildren<QAbstractItemView*>()) {
            view->installEventFilter(this);
            FCalendarViews.append(view);
        }
    }
    if (FTsInfo)
        FTsInfo->installEventFilter(this);
}

void TExplorerInfoTabs::AttachHistogram(Zarvik::TWebLink* link, QLabel* histogram) {
    FHistogramLink = link;
    FHistogram = histogram;
    if (link)
        connect(link, &Zarvik::TWebLink::OnClick, this, [this](QObject*) { WlHistogramImageClick(); });
    if (histogram)
        histogram->setVisible(FHistogramShown);
    if (link)
        link->SetText((FHistogramShown ? QStringLiteral("(-) ") : QStringLiteral("(+) ")) +
                      FForm.L(QStringLiteral("Histogram")));
}

void TExplorerInfoTabs::WlHistogramImageClick() {
    QWidget* tab = FTsInfo;
    // Painting is held back until the label, link text and layout have all changed, so the
    // half-done states don't show.
    if (tab)
        tab->setUpdatesEnabled(false);
    FHistogramShown = !FHistogramShown;
    if (FHistogram)
        FHistogram->setVisible(FHistogramShown);
    AppSettings().WriteBool(ExplorerSettings::Section, KeyHistogramVisible, FHistogramShown);
    if (FHistogramLink)
        FHistogramLink->SetText((FHistogramShown ? QStringLiteral("(-) ") : QStringLiteral("(+) ")) +
                                FForm.L(QStringLiteral("Histogram")));
    if (LayoutInfoEditors)
        LayoutInfoEditors();
    if (tab) {
        tab->setUpdatesEnabled(true);
        tab->update();
    }
}

void TExplorerInfoTabs::ClearHistogram() {
    if (!FHistogram)
        return;
    // Loaded once per window.
    static const char* const PlaceholderProperty = "NoHistogramLoaded";
    // The picture is cached on the label itself, with a separate flag marking that it was loaded.
    if (!FHistogram->property(PlaceholderProperty).toBool()) {
        FHistogram->setProperty("NoHistogram", QPixmap::fromImage(GetNoHistogramImage()));
        FHistogram->setProperty(PlaceholderProperty, true);
    }
    // Scaling is switched off so that the placeholder appears in its own size instead of being
    // stretched to the label.
    FHistogram->setScaledContents(false);
    FHistogram->setPixmap(FHistogram->property("NoHistogram").value<QPixmap>());
}

void TExplorerInfoTabs::TsInfoResize() {
    QWidget* tab = FTsInfo;
    if (tab)
        tab->setUpdatesEnabled(false);
    // The group list gets its new height before the layout hook runs, so that the hook works with
    // the current size.
    if (FGroups) {
        FGroups->ReallignList();
        FGroups->AutoHeight(GroupsMaxHeight);
    }
    if (LayoutInfoEditors)
        LayoutInfoEditors();
    if (tab)
        tab->setUpdatesEnabled(true);
}

// Performs a fill that was put off while the tab was hidden: InfoTag 1 marks it as due. The tag is
// cleared after the hook returns, so a value the hook sets there is overwritten.
void TExplorerInfoTabs::TsInfoShow() {
    if (InfoTag != 1)
        return;
    if (FillInfoTab)
        FillInfoTab(false);
    InfoTag = 0;
}

void TExplorerInfoTabs::AttachRating(Zarvik::TRating* rating, QAbstractButton* saveButton) {
    FRating = rating;
    FSaveButton = saveButton;
    if (!rating)
        return;
    connect(rating, &Zarvik::TRating::OnChange, this, [this](QObject*) { ReRatingChange(); });
    connect(rating, &Zarvik::TRating::OnMouseDown, this, [this](QObject*) { ReRatingMouseDown(); });
}

void TExplorerInfoTabs::ReRatingChange() {
    if (FSaveButton)
        FSaveButton->setEnabled(true);
}

// A press counts as an edit even if the rating keeps its value, so saving is enabled here without
// waiting for a change signal. The layered state is ended first.
void TExplorerInfoTabs::ReRatingMouseDown() {
    if (FRating && FRating->Islayered())
        FRating->SetIslayered(false);
    ReRatingChange();
}

void TExplorerInfoTabs::WlResetFilterClick() {
    if (HideFilter)
        HideFilter(true);
}

void TExplorerInfoTabs::AttachColorShapes(const QList<QWidget*>& shapes, QAbstractButton* blackWhite,
                                          QAbstractButton* anyColor) {
    FShapes.clear();
    // Shapes beyond ShapeCount are ignored. The index stored on a shape equals its place in
    // FShapes, and ShowColorState relies on the two matching.
    for (int index = 0; index < shapes.size() && index < TColorFilter::ShapeCount; ++index) {
        QWidget* shape = shapes[index];
        shape->setProperty(ShapeIndexProperty, index);
        shape->setAttribute(Qt::WA_Hover);
        shape->installEventFilter(this);
        FShapes.append(shape);
    }
    FBlackWhite = blackWhite;
    FAnyColor = anyColor;
    if (blackWhite)
        connect(blackWhite, &QAbstractButton::clicked, this,
                [this] { BtnAnyColorClick(TColorFilter::TButton::BlackWhite); });
    if (anyColor)
        connect(anyColor, &QAbstractButton::clicked, this,
                [this] { BtnAnyColorClick(TColorFilter::TButton::AnyColor); });
    ShowColorState();
}

void TExplorerInfoTabs::ShpColor1MouseDown(int index, Qt::KeyboardModifiers modifiers) {
    // Shift or Ctrl makes the click an adding one.
    FColorFilter.ShapeMouseDown(index, modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
    ShowColorState();
}

void TExplorerInfoTabs::ShpColor1MouseEnter(int index) {
    FColorFilter.ShapeMouseEnter(index);
    ShowColorState();
}

void TExplorerInfoTabs::ShpColor1MouseLeave(int index) {
    FColorFilter.ShapeMouseLeave(index);
    ShowColorState();
}

void TExplorerInfoTabs::BtnAnyColorClick(TColorFilter::TButton button) {
    FColorFilter.ButtonClick(button);
    ShowColorState();
}

void TExplorerInfoTabs::ShowColorState() {
    const QColor highlight = Zarvik::ToQColor(Theme().GetHighlightColor());
    const QColor panel = Zarvik::ToQColor(Theme().GetPanelColor());
    for (int index = 0; index < FShapes.size(); ++index) {
        QWidget* shape = FShapes[index];
        if (!shape)
            continue;
        // The widgets own the enabled state; the filter gets a copy, which its mouse methods
        // consult before they act.
        FColorFilter.SetEnabled(index, shape->isEnabled());
        shape->setProperty("Tag", FColorFilter.Chosen(index) ? 1 : 0);
        const QColor frame = FColorFilter.Highlighted(index) ? highlight : panel;
        shape->setProperty("FrameColor", frame);
        shape->update();
    }
    // The group lets both be up only while colours are chosen.
    for (QAbstractButton* button : {FBlackWhite.data(), FAnyColor.data()})
        if (button && button->group())
            button->group()->setExclusive(!FColorFilter.AllowAllUp());
    // Exclusivity had to be set first: an exclusive group refuses to uncheck its checked button,
    // so both could not go up once a colour is chosen. setChecked does not emit clicked, so this
    // does not lead back into BtnAnyColorClick.
    if (FBlackWhite)
        FBlackWhite->setChecked(FColorFilter.BlackWhiteDown());
    if (FAnyColor)
        FAnyColor->setChecked(FColorFilter.AnyColorDown());
}

QString TExplorerInfoTabs::HomeName() const {
    return FForm.L(QStringLiteral("My computer"));
}

QString TExplorerInfoTabs::ItemTypeText(const QString& path, int kind) const {
    return GetItemTypeText(path, kind, [this](const QString& text) { return FForm.L(text); });
}

// Only Return or Enter on the calendar is consumed, and only when there is a date button to click.
// Other events are acted on and then passed to the base class, so the widgets still handle them
// themselves.
bool TExplorerInfoTabs::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == FCalendar || FCalendarViews.contains(watched)) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FSelectDate) {
            FSelectDate->click();
            return true;
        }
    }
    if (watched == FTsInfo) {
        if (event->type() == QEvent::Resize)
            TsInfoResize();
        else if (event->type() == QEvent::Show)
            TsInfoShow();
    }
    // The property is set in AttachColorShapes on widgets alone, which is what makes the cast
    // below valid.
    const QVariant index = watched->property(ShapeIndexProperty);
    if (index.isValid()) {
        QWidget* shape = static_cast<QWidget*>(watched);
        // Refreshed before the event is handled, since the shape may have been enabled or disabled
        // after ShowColorState last ran.
        FColorFilter.SetEnabled(index.toInt(), shape->isEnabled());
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ShpColor1MouseDown(index.toInt(), static_cast<QMouseEvent*>(event)->modifiers());
            break;
        case QEvent::Enter:
            ShpColor1MouseEnter(index.toInt());
            break;
        case QEvent::Leave:
            ShpColor1MouseLeave(index.toInt());
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
