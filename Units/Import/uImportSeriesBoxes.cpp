/*
 * Draws the entries of a TSelectDateCollection as a row of cards and turns clicks on them into
 * changes of that collection. Adding a file touches only the collection; Layout then drops the
 * cards of vanished entries, makes the missing ones and places the row, so it has to run before a
 * new entry can be edited. FCards ties a card to its entry by pointer, while the editing methods
 * take a list index, which the click handlers look up afresh because merging and splitting shift
 * positions.
 */
#include "uImportSeriesBoxes.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.h"
#include "uBox.h"
#include "uDateTimeSections.h"
#include "uDateUtils.h"
#include "uFormatEx.h"
#include "uIconUtils.h"
#include "uImportPicturesUtils.h"
#include "uTextFormats.h"
#include "uTranslate.h"

#include <QAction>
#include <QCursor>
#include <QDateEdit>
#include <QEvent>
#include <QMenu>
#include <QScrollArea>

using Zarvik::TWatermarkedEdit;
using Zarvik::TWebLink;

namespace {

const QString Scope = QStringLiteral("ImportPictures");

QString L(const QString& text) {
    return TranslateText(text, Scope);
}

// The widths belong together: a card is its label width plus 22, so the minimum of 153 gives a
// card of 175 and the cap of 450 gives 472.
constexpr int BoxWidth = 175;
constexpr int BoxHeight = 75;
constexpr int BoxTop = 3;
constexpr int FirstLeft = 5;
constexpr int Gap = 5;
constexpr int MinLabelWidth = 153;
constexpr int MaxLabelWidth = 450;
constexpr int MaxBoxWidth = 472;

QIcon MenuIcon(const QString& name) {
    return QIcon(QPixmap::fromImage(LoadIconFromResourceEx(name, 16)));
}

// The link copies the box's background, so the box needs its colour before its links are made. An
// empty icon name leaves a text-only link, as for count and size.
TWebLink* MakeLink(TBox* box, int tag, int left, int top, const QString& icon) {
    auto* link = new TWebLink(box);
    link->setProperty("Tag", tag);
    link->move(left, top);
    link->SetColor(box->Color());
    link->SetFontColor(Zarvik::StyleServices().GetStyleFontColor(Zarvik::TStyleFont::sfPanelTextNormal));
    if (!icon.isEmpty())
        link->LoadFromResource(icon);
    // A child added to a parent that is already visible stays hidden until shown, which matters
    // for the Ok links made later.
    link->show();
    return link;
}

} // namespace

// A card and its parts; the editors are made on first use.
struct TSelectDateBoxes::TCard {
    TBaseSelectItem* Entry = nullptr;
    // Owned by the strip widget as its Qt parent, not by this struct; deleting it also deletes the
    // links and editors below.
    TBox* Box = nullptr;
    TWebLink* Label = nullptr;
    TWebLink* Date = nullptr;
    TWebLink* Count = nullptr;
    TWebLink* Size = nullptr;
    TWebLink* Settings = nullptr;
    // Null until EditLabel first runs for this card, as DateEdit is until EditDate; afterwards
    // they are only hidden and shown again.
    TWatermarkedEdit* LabelEdit = nullptr;
    TWebLink* LabelOk = nullptr;
    QDateEdit* DateEdit = nullptr;
    TWebLink* DateOk = nullptr;
    // What the card shows now: a layout redraws only what changed (a large source lays out hundreds of
    // cards many times while it is read).
    bool LookShown = false;
    bool ShownDisabled = false;
    bool TextsShown = false;
    // The text as drawn, so it can be the placeholder instead of the entry's own label.
    QString ShownLabel;
    QString ShownCount;
};

TSelectDateBoxes::TSelectDateBoxes(QScrollArea* scrollBox, IImportSeriesHost* host)
    : QObject(scrollBox), FScrollBox(scrollBox), FHost(host), FMenu(new QMenu(scrollBox)) {
    if (!FScrollBox->widget()) {
        FScrollBox->setWidget(new QWidget);
        // Layout sizes the strip itself, so the scroll area must not stretch it.
        FScrollBox->setWidgetResizable(false);
    }
    // Captions are translated, while the object names stay fixed, so PrepareMenu finds an action
    // whatever the language.
    const struct {
        const QString* Name;
        const char* Text;
        const char* Icon;
        bool SeparatorBefore;
    } actions[] = {
        {&SeriesShowAction, "Show objects", "SLIDE_SHOW", false},
        {&SeriesMergeLeftAction, "Merge left", "SERIES_LEFT", true},
        {&SeriesSplitAction, "Split series", "SERIES_SPLIT", false},
        {&SeriesMergeRightAction, "Merge right", "SERIES_RIGHT", false},
        {&SeriesExcludeAction, "Don't import", "SERIES_CANCEL", true},
        {&SeriesIncludeAction, "Import pictures", "SERIES_OK", false},
    };
    for (const auto& a : actions) {
        if (a.SeparatorBefore)
            FMenu->addSeparator();
        QAction* action =
            FMenu->addAction(MenuIcon(QString::fromLatin1(a.Icon)), L(QString::fromLatin1(a.Text)));
        action->setObjectName(*a.Name);
        // The lambda gets its own copy of the name because the table is gone once the constructor
        // returns.
        const QString name = *a.Name;
        connect(action, &QAction::triggered, this, [this, name] { RunMenuAction(name); });
    }
}

// Defined here, where TCard is complete, because the unique_ptr in FCards cannot delete an
// incomplete type.
TSelectDateBoxes::~TSelectDateBoxes() = default;

void TSelectDateBoxes::AddFile(const Zarvik::TPathItem& item, qint64 size, TDateTime date) {
    FCollection.AddFile(item, size, date);
}

TSelectDateBoxes::TCard* TSelectDateBoxes::CardOf(const TBaseSelectItem* entry) const {
    const auto found = FCards.find(entry);
    return found == FCards.end() ? nullptr : found->second.get();
}

TBox* TSelectDateBoxes::GetScrollBoxByItem(const TBaseSelectItem* entry) const {
    const TCard* card = CardOf(entry);
    return card ? card->Box : nullptr;
}

// Makes the card hidden and at a provisional place; Layout positions, sizes and shows it. The
// TCard sits on the heap behind a unique_ptr, so the raw pointer held by the handlers stays valid
// while the map grows.
TSelectDateBoxes::TCard& TSelectDateBoxes::MakeCard(TBaseSelectItem* entry) {
    auto card = std::make_unique<TCard>();
    card->Entry = entry;
    auto* box = new TBox(FScrollBox->widget());
    box->hide();
    box->setGeometry(0, BoxTop, BoxWidth, BoxHeight);
    box->SetBevelOuter(TBevelCut::bvNone);
    box->SetBorderWidth(0);
    box->SetColor(Zarvik::StyleServices().GetStyleColor(Zarvik::TStyleColor::scPanel));
    box->installEventFilter(this);
    card->Box = box;
    card->Label = MakeLink(box, 1, 4, 6, QStringLiteral("SERIES_EDIT"));
    card->Date = MakeLink(box, 2, 4, 28, QStringLiteral("SERIES_DATE"));
    card->Count = MakeLink(box, 3, 4, 50, QString());
    card->Size = MakeLink(box, 4, 62, 50, QString());
    card->Settings = MakeLink(box, 5, 152, 52, QStringLiteral("SERIES_SETTINGS"));
    // Made with the look of an included series.
    card->LookShown = true;
    TCard* raw = card.get();
    // The index is looked up at click time, since entries added, merged or split after the card
    // was made would leave a stored index pointing elsewhere.
    connect(card->Label, &TWebLink::OnClick, this,
            [this, raw] { EditLabel(FCollection.IndexOf(raw->Entry)); });
    connect(card->Date, &TWebLink::OnClick, this, [this, raw] { EditDate(FCollection.IndexOf(raw->Entry)); });
    connect(card->Settings, &TWebLink::OnClick, this, [this, raw] {
        if (QMenu* menu = PrepareMenu(FCollection.IndexOf(raw->Entry)))
            menu->popup(QCursor::pos());
    });
    FCards[entry] = std::move(card);
    // The number comes from the collection, not from the cards made so far: with five entries
    // waiting for one layout, the first new card already announces 5.
    if (FHost && FHost->IsExtendedMode())
        FHost->SetSeriesCaption(FormatEx(L(QStringLiteral("Series of photos ({0})")), {FCollection.Count()}));
    return *raw;
}

// Returns early when the state last drawn still holds. A new card counts as drawn in the included
// look, so only an excluded entry causes work on its first layout. Exclusion puts the cancel icon
// on both links and disables them, which blocks editing by click.
void TSelectDateBoxes::ShowLook(TCard& card) {
    const bool disabled = card.Entry->IsDisabled;
    if (card.LookShown && card.ShownDisabled == disabled)
        return;
    card.LookShown = true;
    card.ShownDisabled = disabled;
    card.Label->LoadFromResource(disabled ? QStringLiteral("SERIES_CANCEL") : QStringLiteral("SERIES_EDIT"));
    card.Date->LoadFromResource(disabled ? QStringLiteral("SERIES_CANCEL") : QStringLiteral("SERIES_DATE"));
    card.Label->setEnabled(!disabled);
    card.Date->setEnabled(!disabled);
}

void TSelectDateBoxes::DropCardsOfGoneEntries() {
    for (auto it = FCards.begin(); it != FCards.end();) {
        if (FCollection.IndexOf(it->first) < 0) {
            // The map frees only the TCard, so the box is deleted by hand. This also ends the
            // click connections of its links, so none of them can run with the freed card.
            delete it->second->Box;
            it = FCards.erase(it);
        } else {
            ++it;
        }
    }
}

void TSelectDateBoxes::Layout() {
    QWidget* strip = FScrollBox->widget();
    strip->setUpdatesEnabled(false);
    DropCardsOfGoneEntries();
    int x = FirstLeft;
    for (int i = 0; i < FCollection.Count(); ++i) {
        TBaseSelectItem* entry = FCollection.GetItemByIndex(i);
        TCard* card = CardOf(entry);
        if (!card)
            card = &MakeCard(entry);
        ShowLook(*card);
        // A label made up only of characters barred from file names comes out empty here and shows
        // the placeholder, like a missing one.
        const QString shownLabel = SeriesLabelText(entry->Label);
        const QString label = shownLabel.isEmpty() ? L(QStringLiteral("Enter label")) : shownLabel;
        if (!card->TextsShown || card->ShownLabel != label) {
            card->ShownLabel = label;
            card->Label->SetText(label);
            card->Label->ForceRefresh();
        }
        // The text has to be set before the width is read. A label link 100 wide at x 4 falls back
        // to 153 and a card of 175; one 300 wide gives 300 - 4 - 5 = 291 and a card of 313.
        const int w = qMax(MinLabelWidth, card->Label->width() - card->Label->x() - Gap);
        const int width = w < MaxLabelWidth ? w + 22 : MaxBoxWidth;
        card->Box->resize(width, BoxHeight);
        // Keeps the link 23 from where the card ends: at 152 on a card of 175, at 290 on one of
        // 313.
        card->Settings->move(width - (BoxWidth - 152), 52);
        card->Date->SetText(DateToShortDateString(entry->GetDate()));
        const QString count = FormatEx(L(QStringLiteral("{0} Files")), {entry->GetItemsCount()});
        if (!card->TextsShown || card->ShownCount != count) {
            card->ShownCount = count;
            card->Count->SetText(count);
            card->Count->move(6, 50);
            card->Count->ForceRefresh();
        }
        card->TextsShown = true;
        card->Size->SetText(SizeInText(entry->GetItemsSize()));
        // Placed after the count has its new text, so the size follows it at whatever length.
        card->Size->move(card->Count->x() + card->Count->width() + Gap, 50);
        card->Box->move(x, BoxTop);
        card->Box->SetIsSelected(entry->IsSelected);
        card->Box->show();
        x += width + Gap;
    }
    // Three cards of 175 end at x = 5 + 3 * 180 = 545; in a viewport 800 wide the strip is still
    // made 800.
    strip->resize(qMax(x, FScrollBox->viewport()->width()), BoxHeight + 2 * BoxTop);
    strip->setUpdatesEnabled(true);
}

void TSelectDateBoxes::Clear() {
    // Cards go before the entries they point to.
    for (auto& [entry, card] : FCards)
        delete card->Box;
    FCards.clear();
    FCollection.Clear();
}

void TSelectDateBoxes::ResetSelection() {
    FCollection.Select(-1);
    for (auto& [entry, card] : FCards) {
        card->Box->SetIsSelected(false);
        card->Box->SetIsHovered(false);
    }
}

void TSelectDateBoxes::SelectEntry(int index) {
    if (index < 0 || index >= FCollection.Count())
        return;
    FCollection.Select(index);
    for (auto& [entry, card] : FCards) {
        card->Box->SetIsSelected(entry->IsSelected);
        if (!entry->IsSelected)
            card->Box->SetIsHovered(false);
    }
    // The host receives copies, so it can keep them after the entry is merged, split or cleared.
    TImportPathItems items;
    FCollection.GetItemByIndex(index)->AddItemsTo(items);
    if (FHost)
        FHost->ShowSeriesPictures(std::move(items));
}

QMenu* TSelectDateBoxes::PrepareMenu(int index) {
    if (index < 0 || index >= FCollection.Count())
        return nullptr;
    // Remembered for RunMenuAction, which is told only the action's name, so the menu acts on the
    // entry it was last prepared for.
    FMenuIndex = index;
    const TSeriesMenuState state = FCollection.MenuState(index);
    const std::pair<const QString*, bool> visible[] = {
        {&SeriesShowAction, true},
        {&SeriesMergeLeftAction, state.MergeLeft},
        {&SeriesSplitAction, state.Split},
        {&SeriesMergeRightAction, state.MergeRight},
        {&SeriesExcludeAction, state.Exclude},
        {&SeriesIncludeAction, state.Include},
    };
    for (const auto& [name, shown] : visible)
        if (QAction* action = FMenu->findChild<QAction*>(*name))
            action->setVisible(shown);
    return FMenu;
}

void TSelectDateBoxes::RunMenuAction(const QString& action) {
    const int index = FMenuIndex;
    if (index < 0 || index >= FCollection.Count())
        return;
    if (action == SeriesShowAction) {
        SelectEntry(index);
        return;
    }
    if (action == SeriesExcludeAction || action == SeriesIncludeAction) {
        FCollection.SetDisabled(index, action == SeriesExcludeAction);
        // Exclusion changes neither the card's width nor its place, so restyling this one card is
        // enough and no layout follows.
        if (TCard* card = CardOf(FCollection.GetItemByIndex(index)))
            ShowLook(*card);
        return;
    }
    if (action == SeriesMergeLeftAction)
        FCollection.MergeLeft(index);
    else if (action == SeriesMergeRightAction)
        FCollection.MergeRight(index);
    else if (action == SeriesSplitAction)
        FCollection.Split(index);
    // Merging and splitting change which entries exist, so the cards have to be matched to the
    // list again.
    Layout();
}

void TSelectDateBoxes::EditLabel(int index) {
    if (index < 0 || index >= FCollection.Count())
        return;
    TCard& card = *CardOf(FCollection.GetItemByIndex(index));
    if (!card.LabelEdit) {
        card.LabelEdit = new TWatermarkedEdit(card.Box);
        card.LabelEdit->setProperty("Tag", 6);
        card.LabelEdit->setGeometry(3, 4, 121, 21);
        card.LabelEdit->SetWatermarkText(L(QStringLiteral("Enter label")));
        card.LabelOk = MakeLink(card.Box, 7, 130, 6, QStringLiteral("SERIES_OK"));
        card.LabelOk->SetText(L(QStringLiteral("Ok")));
        TCard* raw = &card;
        const auto commit = [this, raw] { CommitLabel(FCollection.IndexOf(raw->Entry)); };
        connect(card.LabelEdit, &QLineEdit::editingFinished, this, commit);
        connect(card.LabelOk, &TWebLink::OnClick, this, commit);
    }
    card.Label->hide();
    // The stored label is edited, not the shown text: an unlabelled entry opens empty with the
    // watermark, and characters removed for display are still there.
    card.LabelEdit->SetText(card.Entry->Label);
    card.LabelEdit->show();
    card.LabelOk->show();
    card.LabelEdit->setFocus();
}

void TSelectDateBoxes::CommitLabel(int index) {
    if (index < 0 || index >= FCollection.Count())
        return;
    TCard& card = *CardOf(FCollection.GetItemByIndex(index));
    // Enter, loss of focus and the Ok link can all end the same edit; the hidden editor tells a
    // repeated commit that the work is done. isHidden looks at the editor's own state, so it also
    // works while the window is not shown.
    if (!card.LabelEdit || card.LabelEdit->isHidden())
        return;
    FCollection.SetLabel(index, card.LabelEdit->Text());
    card.LabelEdit->hide();
    card.LabelOk->hide();
    card.Label->show();
    // The new label can change the card's width and so move the cards to its right.
    Layout();
}

void TSelectDateBoxes::EditDate(int index) {
    if (index < 0 || index >= FCollection.Count())
        return;
    TCard& card = *CardOf(FCollection.GetItemByIndex(index));
    if (!card.DateEdit) {
        card.DateEdit = new QDateEdit(card.Box);
        card.DateEdit->setProperty("Tag", 8);
        card.DateEdit->setGeometry(4, 27, 121, 21);
        SelectSectionOnClick(*card.DateEdit);
        card.DateOk = MakeLink(card.Box, 9, 130, 29, QStringLiteral("SERIES_OK"));
        card.DateOk->SetText(L(QStringLiteral("Ok")));
        TCard* raw = &card;
        const auto commit = [this, raw] { CommitDate(FCollection.IndexOf(raw->Entry)); };
        connect(card.DateEdit, &QDateEdit::editingFinished, this, commit);
        connect(card.DateOk, &TWebLink::OnClick, this, commit);
    }
    card.Date->hide();
    card.DateEdit->setDate(QDateTimeFromDateTime(card.Entry->GetDate()).date());
    card.DateEdit->show();
    card.DateOk->show();
    card.DateEdit->setFocus();
}

void TSelectDateBoxes::CommitDate(int index) {
    if (index < 0 || index >= FCollection.Count())
        return;
    TCard& card = *CardOf(FCollection.GetItemByIndex(index));
    if (!card.DateEdit || card.DateEdit->isHidden())
        return;
    // The entry gets the start of the chosen day, so a time of day it had is lost. The card's
    // width does not depend on the date, so its text is updated without a layout.
    card.Entry->SetDate(DateTimeFromQDateTime(card.DateEdit->date().startOfDay()));
    card.Date->SetText(DateToShortDateString(card.Entry->GetDate()));
    card.DateEdit->hide();
    card.DateOk->hide();
    card.Date->show();
}

bool TSelectDateBoxes::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<TBox*>(watched);
    if (!box)
        return false;
    for (auto& [entry, card] : FCards) {
        if (card->Box != box)
            continue;
        switch (event->type()) {
        case QEvent::Enter:
            box->SetIsHovered(true);
            break;
        case QEvent::Leave:
            box->SetIsHovered(false);
            break;
        case QEvent::MouseButtonPress:
            SelectEntry(FCollection.IndexOf(entry));
            // The press is consumed, while hover events go on to the box. Returning at once also
            // means the loop over FCards is not resumed after the host has been called.
            return true;
        default:
            break;
        }
        break;
    }
    return false;
}
