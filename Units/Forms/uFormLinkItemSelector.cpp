/*
 * Edits a list of objects as rows of links that can be dragged into a new order, opened for
 * editing in place, added and removed. Execute fills the rows and blocks; mouse input arrives
 * through a filter on the application. Layout changes go through Animate, which moves controls at
 * once while the window is hidden and by timer steps while it is shown. FLinks, FInfoLabels and
 * the data list run in parallel, and each row control's tag property holds its row number, so code
 * that changes one must change the others.
 */
#include "uFormLinkItemSelector.h"

#include "UnitStringPromtForm.h"
#include "Zarvik.Controls.WebLink.h"
#include "uRuntime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Zarvik::TWebLink;

namespace {

constexpr int Margin = 8;
constexpr int RowSpacing = 6;
constexpr int RubberBandReach = 8;
// Pixels of pull beyond the list's end at which the held row has gone its full RubberBandReach;
// pulling further moves it no more.
constexpr int RubberBandPull = 100;
constexpr int FirstTimerInterval = 10;
constexpr int NextTimerInterval = 1;
constexpr int TopPanelHeight = 10;
constexpr int DesignedWidth = 430;
constexpr int DesignedHeight = 192;

// An empty clock stands for SystemMs. Returned by reference so that SetLinkListAnimationClock can
// swap it.
TAnimationClock& CurrentClock() {
    static TAnimationClock clock;
    return clock;
}

// Milliseconds since the first call. The zero point does not matter, since animations use
// differences only.
qint64 SystemMs() {
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// The row number is the control's index in FLinks or FInfoLabels; RemoveRow and CheckLinksOrder
// renumber after a change.
int RowOf(const QWidget* control) {
    return control->property(TagProperty).toInt();
}

} // namespace

// Fast at first and slow at the end: half the time (0.5) gives 0.866 of the way. The clamp also
// keeps the root's argument from going negative.
double CircularEaseOut(double p) {
    p = std::clamp(p, 0.0, 1.0);
    return std::sqrt(1.0 - (1.0 - p) * (1.0 - p));
}

// With rows 20 high the tops are 8, 34, 60 and so on. Counted within the main panel, so without
// the header.
int LinkRowTop(int row, int rowHeight) {
    return Margin + row * (rowHeight + RowSpacing);
}

// Three rows of 20 with a Save button of 25 and a Remove link of 20 need 3 * 26 + 25 + 20 + 32 =
// 155. The header is not in it; Animate adds that for the window.
int LinkListContentHeight(int rows, int rowHeight, int saveHeight, int removeHeight) {
    return rows * (rowHeight + RowSpacing) + saveHeight + removeHeight + 32;
}

// Between the first and the last row's place the held row follows the mouse exactly; outside it
// lags and stops 8 pixels out. A wanted top of -42 is 50 beyond the margin, so the pull is 0.5,
// the shift 8 * 0.866 rounded to 7, and the result 1.
int RubberBandTop(int wantedTop, int rows, int rowHeight) {
    if (wantedTop < Margin)
        return Margin - RoundEven(RubberBandReach * CircularEaseOut(std::min(1.0, double(Margin - wantedTop) /
                                                                                      RubberBandPull)));
    const int last = LinkRowTop(std::max(rows - 1, 0), rowHeight);
    if (wantedTop > last)
        return last + RoundEven(RubberBandReach *
                                CircularEaseOut(std::min(1.0, double(wantedTop - last) / RubberBandPull)));
    return wantedTop;
}

// Finds the row whose place the held one has entered, or -1. With rows 20 high, row 1 (top 34)
// claims tops from 22 to 46, so row 0 dragged down from 8 swaps after 14 of the 26 pixels between
// rows. The bounds are exclusive: at exactly 21 neither row 0 nor row 1 claims it.
int LinkOrderSwapRow(int heldTop, int heldRow, int rows, int rowHeight) {
    for (int i = 0; i < rows; ++i) {
        if (i == heldRow)
            continue;
        const int low = LinkRowTop(i, rowHeight) - 3 - rowHeight / 2;
        const int high = low + rowHeight + RowSpacing;
        if (heldTop > low && heldTop < high)
            return i;
    }
    return -1;
}

// The progress is worked out from the time left, so a late timer tick skips ahead instead of
// stretching the movement. From 100 to 200 at half time gives 187; from endMs on the result is
// exactly the target.
int AnimatedValue(int start, int target, qint64 nowMs, qint64 endMs) {
    const double p = std::clamp(1.0 - double(endMs - nowMs) / LinkListAnimationMs, 0.0, 1.0);
    return start + RoundEven(CircularEaseOut(p) * (target - start));
}

// Returns the clock that was set before, so the caller can put it back; an empty one brings back
// SystemMs.
TAnimationClock SetLinkListAnimationClock(TAnimationClock clock) {
    std::swap(CurrentClock(), clock);
    return clock;
}

qint64 LinkListAnimationNow() {
    return CurrentClock() ? CurrentClock()() : SystemMs();
}

// Plain pointers: the widgets belong to their Qt parents. All are null until FormCreate has run.
struct TFormLinkItemSelector::TWidgets {
    QWidget* PnTop = nullptr;
    QWidget* PnMain = nullptr;
    QWidget* PnEditorPanel = nullptr;
    QFrame* BvEditSeparator = nullptr;
    QFrame* BvActionSeparator = nullptr;
    QPushButton* BtnClose = nullptr;
    QPushButton* BtnSave = nullptr;
    TWebLink* WlApplyChanges = nullptr;
    TWebLink* WlCancelChanges = nullptr;
    TWebLink* WlRemove = nullptr;
    QTimer* TmrAnimation = nullptr;
};

TFormLinkItemSelector::TFormLinkItemSelector() : W(std::make_unique<TWidgets>()) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    SetPosition(TPosition::poScreenCenter);
}

TFormLinkItemSelector::~TFormLinkItemSelector() {
    // Covers a window destroyed before the guard in Execute has taken the filter out.
    if (FFilterInstalled)
        qApp->removeEventFilter(this);
}

void TFormLinkItemSelector::FormCreate() {
    UseFontWhenAvailable(*this, QStringLiteral("Tahoma"), 15);
    if (!FolderView())
        UseFontWhenAvailable(*this, QStringLiteral("MyriadPro-Regular"), 15);
    const QFontMetrics metrics(font());
    // Every row position is computed from this height; a font that reports none is measured by the
    // box of two letters instead.
    FRowHeight =
        metrics.height() > 0 ? metrics.height() : metrics.boundingRect(QStringLiteral("Iy")).height();

    W->PnTop = new QWidget(this);
    W->PnTop->setObjectName(TopPanelName);
    W->PnTop->setGeometry(0, 0, DesignedWidth, TopPanelHeight);
    W->PnMain = new QWidget(this);
    W->PnMain->setObjectName(MainPanelName);
    W->PnEditorPanel = new QWidget(W->PnMain);
    W->PnEditorPanel->setObjectName(EditorPanelName);
    W->PnEditorPanel->hide();
    W->BvEditSeparator = new QFrame(W->PnEditorPanel);
    W->BvEditSeparator->setObjectName(QStringLiteral("BvEditSeparator"));
    W->BvEditSeparator->setFrameShape(QFrame::HLine);
    W->BvEditSeparator->setFrameShadow(QFrame::Sunken);
    W->BvEditSeparator->setFixedHeight(2);
    W->BvActionSeparator = new QFrame(W->PnMain);
    W->BvActionSeparator->setObjectName(QStringLiteral("BvActionSeparator"));
    W->BvActionSeparator->setFrameShape(QFrame::HLine);
    W->BvActionSeparator->setFrameShadow(QFrame::Sunken);
    W->BvActionSeparator->setFixedHeight(2);

    W->BtnClose = new QPushButton(TA(QStringLiteral("Cancel"), QString()), this);
    W->BtnClose->setObjectName(CloseName);
    W->BtnSave = new QPushButton(TA(QStringLiteral("Save"), QString()), this);
    W->BtnSave->setObjectName(SaveName);
    for (QPushButton* button : {W->BtnClose, W->BtnSave}) {
        button->resize(button->sizeHint());
        button->setAutoDefault(false);
    }
    connect(W->BtnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(W->BtnSave, &QPushButton::clicked, this, [this] { SaveClick(); });

    // Link is a reference to the member pointer, so the loop below fills the TWidgets fields
    // themselves.
    const struct {
        TWebLink*& Link;
        QString Name;
        QString Text;
        QString Icon;
    } links[] = {{W->WlApplyChanges, ApplyName, QStringLiteral("Apply"), QStringLiteral("DOIT")},
                 {W->WlCancelChanges, CancelName, QStringLiteral("Cancel"), QStringLiteral("CANCELACTION")},
                 {W->WlRemove, RemoveName, QStringLiteral("Remove"), QStringLiteral("DELETE_FILE")}};
    for (const auto& item : links) {
        item.Link = new TWebLink(this);
        item.Link->setObjectName(item.Name);
        item.Link->SetText(L(item.Text));
        item.Link->LoadFromResource(item.Icon);
        // Starts at the designed window's bottom edge, out of sight until a row is opened.
        item.Link->move(Margin, DesignedHeight);
    }
    connect(W->WlApplyChanges, &TWebLink::OnClick, this, [this] { ApplyEdit(); });
    connect(W->WlCancelChanges, &TWebLink::OnClick, this, [this] { CancelEdit(); });
    connect(W->WlRemove, &TWebLink::OnClick, this, [this] { RemoveRow(); });

    W->TmrAnimation = new QTimer(this);
    W->TmrAnimation->setObjectName(QStringLiteral("TmrAnimation"));
    W->TmrAnimation->setInterval(FirstTimerInterval);
    connect(W->TmrAnimation, &QTimer::timeout, this, [this] { AnimationStep(); });

    setFixedSize(DesignedWidth, DesignedHeight);
}

// Without a list the caller gets one shared empty list, so the reference is valid before Execute
// too.
TDataObjectList& TFormLinkItemSelector::GetDataList() {
    static TDataObjectList none;
    return FData ? *FData : none;
}

QWidget* TFormLinkItemSelector::GetEditorPanel() {
    return W->PnEditorPanel;
}

QWidget* TFormLinkItemSelector::GetTopPanel() {
    return W->PnTop;
}

// Null outside the range, which LayoutList relies on when FEditedRow is -1.
TWebLink* TFormLinkItemSelector::RowLink(int row) const {
    return row >= 0 && row < RowCount() ? FLinks[size_t(row)] : nullptr;
}

QLabel* TFormLinkItemSelector::RowLabel(int row) const {
    return row >= 0 && row < RowCount() ? FInfoLabels[size_t(row)] : nullptr;
}

int TFormLinkItemSelector::HeaderHeight() const {
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // dialog is not shown yet, and the first layout would lose the header.
    return W->PnTop->isHidden() ? 0 : W->PnTop->height();
}

// Uses the present number of rows, so whether it is called before or after the row vectors change
// matters.
int TFormLinkItemSelector::ContentHeight() const {
    return LinkListContentHeight(RowCount(), FRowHeight, W->BtnSave->height(), W->WlRemove->height());
}

bool TFormLinkItemSelector::Execute(int listWidth, const QString& title, std::shared_ptr<ILinkEditor> editor,
                                    TDataObjectList& data) {
    if (!editor)
        return false;
    FEditor = std::move(editor);
    FListWidth = listWidth;
    FData = &data;
    setWindowTitle(title);
    W->PnTop->resize(std::max(listWidth, 1), W->PnTop->height());

    FEditor->SetForm(this);
    // Runs on every way out of Execute. The filter sees the events of the whole program and must
    // not outlast the dialog; the drag pointers must not outlast the filter that drives them.
    const auto release = qScopeGuard([this] {
        FEditor->SetForm(nullptr);
        if (FFilterInstalled)
            qApp->removeEventFilter(this);
        FFilterInstalled = false;
        FDragLink = nullptr;
        FDragLabel = nullptr;
    });
    // Looked at after SetForm, which gives the editor access to the top panel. Without a child
    // widget there the panel is collapsed and HeaderHeight becomes 0.
    bool hasHeader = false;
    for (QObject* child : W->PnTop->children())
        hasHeader = hasHeader || child->isWidgetType();
    if (!hasHeader) {
        W->PnTop->resize(W->PnTop->width(), 0);
        W->PnTop->hide();
    }

    // The links are refreshed before they are lined up, since each starts where the one before it
    // ends. Their x is set only here; LayoutList and OpenRow move them vertically.
    for (TWebLink* link : {W->WlApplyChanges, W->WlCancelChanges, W->WlRemove})
        link->ForceRefresh();
    W->WlApplyChanges->move(Margin, W->WlApplyChanges->y());
    W->WlCancelChanges->move(W->WlApplyChanges->geometry().right() + 1 + Margin, W->WlCancelChanges->y());
    W->WlRemove->move(W->WlCancelChanges->geometry().right() + 1 + Margin, W->WlRemove->y());

    // The action links must exist before the rows: AddRow disables them once the list is full. The
    // window is still hidden, so all of this takes its place without animation.
    LoadActionsList();
    for (const auto& object : data)
        AddRow(object.get());
    LayoutList();

    qApp->installEventFilter(this);
    FFilterInstalled = true;
    return ShowModal() == mrOk;
}

// The editor calls back with its action names and, optionally, a procedure that adapts each link.
// FActionNames and FActionLinks grow together, so the index caught by the click handler finds the
// name in AddActionClick.
void TFormLinkItemSelector::LoadActionsList() {
    FEditor->FillActions(
        [this](const QStringList& actionNames, const TProcessActionLinkProcedure& processLink) {
            int left = Margin;
            for (const QString& name : actionNames) {
                auto* link = new TWebLink(W->PnMain);
                const int index = int(FActionLinks.size());
                link->setObjectName(QStringLiteral("Action") + name);
                link->setProperty(TagProperty, index);
                link->SetText(QStringLiteral("Add new"));
                link->move(left, W->BvActionSeparator->y() + Margin);
                connect(link, &TWebLink::OnClick, this, [this, index] { AddActionClick(index); });
                // Called before the refresh and before the next link's place is computed, because
                // it may change the link's width.
                if (processLink)
                    processLink(name, link);
                link->ForceRefresh();
                link->show();
                left = link->geometry().right() + 1 + Margin;
                FActionNames.append(name);
                FActionLinks.push_back(link);
            }
        });
}

// Adds the controls for an object that is already in the data list or about to be shown from it;
// the list itself is not touched. Given an object and the two controls, the editor's CreateNewItem
// fills the controls, whereas AddActionClick calls it without an object to get a new one.
void TFormLinkItemSelector::AddRow(TDataObject* data) {
    const int row = RowCount();
    auto* link = new TWebLink(W->PnMain);
    link->setObjectName(QStringLiteral("RowLink"));
    link->setProperty(TagProperty, row);
    link->setFont(font());
    link->setGeometry(Margin, 0, width(), FRowHeight);
    auto* label = new QLabel(W->PnMain);
    label->setObjectName(QStringLiteral("RowLabel"));
    label->setProperty(TagProperty, row);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setEnabled(false);
    label->setGeometry(Margin, 0, std::max(width() - 2 * Margin, 1), FRowHeight);
    FLinks.push_back(link);
    FInfoLabels.push_back(label);

    FEditor->CreateNewItem(this, data, QString(),
                           {{TListElementType::leWebLink, link}, {TListElementType::leInfoLabel, label}});
    link->ForceRefresh();
    // The label takes what the link leaves: with a list 400 wide and a link of 100 it starts at
    // 116, is 276 wide and ends 8 from the right edge.
    label->setGeometry(link->geometry().right() + 1 + Margin, 0, std::max(FListWidth - link->width() - 24, 1),
                       FRowHeight);
    link->show();
    label->show();

    // In a shown window the new row slides down from the top of the panel to its place.
    Animate(link, LinkRowTop(row, FRowHeight), akVertical);
    Animate(label, LinkRowTop(row, FRowHeight), akVertical);
    Animate(this, ContentHeight(), akVertical);
    if (RowCount() >= LinkListMaxRows)
        for (TWebLink* action : FActionLinks)
            action->setEnabled(false);
}

void TFormLinkItemSelector::AddActionClick(int index) {
    if (FEditing || index < 0 || index >= FActionNames.size() || !FData)
        return;
    // No object means the editor made none, and the list stays as it was.
    std::unique_ptr<TDataObject> object = FEditor->CreateNewItem(this, nullptr, FActionNames[index], {});
    if (!object)
        return;
    // Taken before the move; the list owns the object from the next line on.
    TDataObject* added = object.get();
    FData->push_back(std::move(object));
    AddRow(added);
    // The new row belongs in the list's layout (the action links move down).
    LayoutList();
}

// Brings back the list view and thereby ends an edit, which is why ApplyEdit, CancelEdit and
// RemoveRow all finish here. It stores nothing from the editor, so changes not applied before are
// not written by it.
void TFormLinkItemSelector::LayoutList() {
    FEditing = false;
    // OpenRow disabled this link for the time of the edit.
    if (TWebLink* edited = RowLink(FEditedRow))
        edited->setEnabled(true);
    W->PnEditorPanel->hide();

    const int content = ContentHeight();
    Animate(this, FListWidth, akHorizontal);
    Animate(this, content, akVertical);
    for (int i = 0; i < RowCount(); ++i) {
        TWebLink* link = FLinks[size_t(i)];
        QLabel* label = FInfoLabels[size_t(i)];
        Animate(link, LinkRowTop(i, FRowHeight), akVertical);
        Animate(link, Margin, akHorizontal);
        label->resize(std::max(FListWidth - link->width() - 24, 1), label->height());
        Animate(label, LinkRowTop(i, FRowHeight), akVertical);
        Animate(label, link->width() + 16, akHorizontal);
    }

    const int firstActionHeight = FActionLinks.empty() ? 0 : FActionLinks.front()->height();
    // The buttons keep their distance to the bottom, so their top less the client height is fixed.
    const int buttonsFromBottom = -(Margin + W->BtnClose->height());
    // With a content height of 155, buttons of 25 and action links of 20, the separator goes to
    // 155 - 33 - 20 - 11 = 91 and the links to 96, which leaves 6 pixels above the buttons at 122.
    const int separatorTop = content + buttonsFromBottom - firstActionHeight - 11;
    W->BvActionSeparator->resize(std::max(FListWidth - 2 * Margin, 1), W->BvActionSeparator->height());
    Animate(W->BvActionSeparator, Margin, akHorizontal);
    Animate(W->BvActionSeparator, separatorTop, akVertical);
    int left = Margin;
    for (TWebLink* action : FActionLinks) {
        action->ForceRefresh();
        action->move(left, action->y());
        left = action->geometry().right() + 1 + Margin;
        Animate(action, separatorTop + 5, akVertical);
    }

    // The editor's links sit on the dialog, below the header: out of sight is below the list there.
    Animate(W->BvEditSeparator, content, akVertical);
    for (QWidget* control :
         std::initializer_list<QWidget*>{W->WlApplyChanges, W->WlCancelChanges, W->WlRemove})
        Animate(control, HeaderHeight() + content, akVertical);
}

// Turns the window into an editor for one row: the row moves to the top, the editor's panel
// appears under it, and everything else slides out past the right or the bottom edge. The hidden
// rows stay in their vectors, and LayoutList brings them back.
void TFormLinkItemSelector::OpenRow(int row) {
    TWebLink* rowLink = RowLink(row);
    if (!rowLink || !FData || row >= int(FData->size()))
        return;
    FEditing = true;
    FEditedRow = row;
    // MouseDown ignores a disabled link, so the row cannot be dragged while it is edited.
    rowLink->setEnabled(false);

    TDataObject* object = (*FData)[size_t(row)].get();
    // The panel's tag carries the address of this clone, and FEditingCopy keeps it alive until the
    // next row is opened. ApplyEdit writes to the list's own object.
    FEditingCopy = object->Clone();
    W->BtnClose->raise();
    W->BtnSave->raise();
    W->PnEditorPanel->setProperty(TagProperty,
                                  QVariant::fromValue(reinterpret_cast<quintptr>(FEditingCopy.get())));
    FEditor->CreateEditorForItem(this, object, this);
    // The separator sits at the panel's bottom, so it does not count for the panel's size.
    W->BvEditSeparator->move(0, 0);
    W->BvEditSeparator->resize(1, W->BvEditSeparator->height());
    W->BvEditSeparator->hide();
    W->PnEditorPanel->adjustSize();
    W->PnEditorPanel->resize(W->PnEditorPanel->width(),
                             W->PnEditorPanel->height() + Margin + W->BvEditSeparator->height());
    W->BvEditSeparator->resize(W->PnEditorPanel->width(), W->BvEditSeparator->height());
    W->BvEditSeparator->show();

    // The edited row sits at 8, so with rows 20 high it ends at 28 and the panel starts 6 below
    // it, at 34.
    W->PnEditorPanel->move(Margin, FRowHeight + 14);
    const QRect panel = W->PnEditorPanel->geometry();
    // Without a header the window fits the panel; with one it keeps its present width.
    const int newWidth = W->PnTop->isHidden() ? panel.right() + 1 + 16 : width();
    // A panel 100 high at 34, with links of 20 and buttons of 25, gives 34 + 100 + 20 + 25 + 24 =
    // 203. The links then stand at 142 and the buttons at 170, with 8 pixels between each pair.
    const int newHeight =
        panel.top() + panel.height() + W->WlApplyChanges->height() + W->BtnClose->height() + 24;

    Animate(this, newWidth, akHorizontal);
    Animate(this, newHeight, akVertical);
    Animate(rowLink, Margin, akVertical);
    for (int i = 0; i < RowCount(); ++i) {
        if (i != row)
            Animate(FLinks[size_t(i)], newWidth, akHorizontal);
        Animate(FInfoLabels[size_t(i)], newWidth, akHorizontal);
    }
    Animate(W->BvActionSeparator, newWidth, akHorizontal);
    for (TWebLink* action : FActionLinks)
        Animate(action, newHeight, akVertical);
    Animate(W->BvEditSeparator, panel.height() - W->BvEditSeparator->height(), akVertical);
    // These links are children of the dialog, not of the main panel, so the header is added here;
    // Animate adds it only for the window's own height.
    for (TWebLink* link : {W->WlApplyChanges, W->WlCancelChanges, W->WlRemove})
        Animate(link, HeaderHeight() + newHeight - W->BtnSave->height() - link->height() - 16, akVertical);
    W->PnEditorPanel->show();
}

void TFormLinkItemSelector::ApplyChanges() {
    ApplyEdit();
}

// False only when the editor refuses, in which case the edit stays open. With nothing to apply it
// answers true, so that a caller can go on.
bool TFormLinkItemSelector::ApplyEdit() {
    if (!FEditing || !FData || FEditedRow < 0 || FEditedRow >= int(FData->size()))
        return true;
    if (!FEditor->CanApplyEdit(this))
        return false;
    TDataObject* object = (*FData)[size_t(FEditedRow)].get();
    FEditor->UpdateItemFromEditor(this, object, this);
    TWebLink* link = FLinks[size_t(FEditedRow)];
    // Called with the row's existing controls, to show the changed object in them.
    FEditor->CreateNewItem(this, object, QString(),
                           {{TListElementType::leWebLink, link},
                            {TListElementType::leInfoLabel, FInfoLabels[size_t(FEditedRow)]}});
    link->ForceRefresh();
    LayoutList();
    return true;
}

void TFormLinkItemSelector::CancelEdit() {
    if (FEditing)
        LayoutList();
}

void TFormLinkItemSelector::RemoveRow() {
    if (!FEditing || !FData || FEditedRow < 0 || FEditedRow >= int(FData->size()))
        return;
    const int row = FEditedRow;
    // The editor may refuse; it is asked before anything changes.
    if (!FEditor->OnDelete(this, (*FData)[size_t(row)].get(), W->PnEditorPanel))
        return;
    TWebLink* link = FLinks[size_t(row)];
    QLabel* label = FInfoLabels[size_t(row)];
    link->raise();
    label->raise();
    // Taken while the row still counts, so the removed controls fall to the bottom of the old,
    // taller content.
    const int content = ContentHeight();
    // The link and label are freed on arrival. They leave the vectors below, so LayoutList does
    // not send them back to a row.
    Animate(link, content, akVertical, true);
    Animate(label, content, akVertical, true);
    FLinks.erase(FLinks.begin() + row);
    FInfoLabels.erase(FInfoLabels.begin() + row);
    FData->erase(FData->begin() + row);
    // The rows behind the removed one have moved up by one index, and their tags must follow:
    // dragging and clicking find the row by tag.
    for (int i = 0; i < RowCount(); ++i) {
        FLinks[size_t(i)]->setProperty(TagProperty, i);
        FInfoLabels[size_t(i)]->setProperty(TagProperty, i);
    }
    for (TWebLink* action : FActionLinks)
        action->setEnabled(true);
    // The index now belongs to another row or to none, so LayoutList must not take it for the
    // edited one.
    FEditedRow = -1;
    LayoutList();
}

// An open edit is applied first; if the editor refuses it, the dialog stays. After that OnApply
// has the last word on the list as a whole.
void TFormLinkItemSelector::SaveClick() {
    if (FEditing && !ApplyEdit())
        return;
    if (FEditor && FEditor->OnApply(this))
        SetModalResult(mrOk);
}

void TFormLinkItemSelector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The first Escape only leaves the edit; the next one cancels the dialog.
        if (FEditing)
            CancelEdit();
        else
            SetModalResult(mrCancel);
        return;
    }
    TDBForm::keyPressEvent(event);
}

void TFormLinkItemSelector::resizeEvent(QResizeEvent* event) {
    TDBForm::resizeEvent(event);
    PlaceButtons();
}

void TFormLinkItemSelector::PlaceButtons() {
    // Resize events can come before FormCreate has made the widgets. BtnSave is the last made of
    // those used below, so checking it covers the others.
    if (!W->BtnSave)
        return;
    const int header = HeaderHeight();
    // The header panel only grows here, so it keeps the list's width when the window becomes
    // narrower for an edit.
    W->PnTop->resize(std::max(W->PnTop->width(), width()), W->PnTop->height());
    W->PnMain->setGeometry(0, header, width(), std::max(height() - header, 0));
    const int top = height() - Margin - W->BtnSave->height();
    W->BtnSave->move(width() - Margin - W->BtnSave->width(), top);
    W->BtnClose->move(W->BtnSave->x() - Margin - W->BtnClose->width(), top);
}

void TFormLinkItemSelector::closeEvent(QCloseEvent* event) {
    FDragLink = nullptr;
    FDragLabel = nullptr;
    TDBForm::closeEvent(event);
}

// Sees the events of every object in the program, so each case checks what was hit. It swallows
// nothing itself: the event goes on to the base class in every case.
bool TFormLinkItemSelector::eventFilter(QObject* watched, QEvent* event) {
    if (!isActiveWindow() && !isVisible())
        return TDBForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* link = qobject_cast<TWebLink*>(watched);
        if (mouse->button() == Qt::LeftButton && link &&
            std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            MouseDown(link, mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove:
        // The application filter also gets mouse events addressed to the native window object;
        // isWidgetType lets only those for widgets through.
        if (FDragLink && watched->isWidgetType())
            MouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !watched->isWidgetType())
            break;
        // Must come before MouseUpOnRow: EndDrag sends the row back to its place, and OpenRow then
        // replaces that movement with its own to the top. The other way round the opened row would
        // slide back down.
        EndDrag();
        auto* link = qobject_cast<TWebLink*>(watched);
        if (link && std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            MouseUpOnRow(link, mouse->globalPosition().toPoint());
        break;
    }
    default:
        break;
    }
    return TDBForm::eventFilter(watched, event);
}

void TFormLinkItemSelector::MouseDown(TWebLink* link, const QPoint& globalPos) {
    if (!link->isEnabled())
        return;
    const int row = RowOf(link);
    // Set by CheckLinksOrder on the first swap, and kept past EndDrag so that MouseUpOnRow can
    // tell a drag from a click.
    FMoved = false;
    FDragLink = link;
    FDragLabel = RowLabel(row);
    link->raise();
    if (FDragLabel)
        FDragLabel->raise();
    // Global coordinates, because the link moves under the mouse and local ones would move with
    // it.
    FDragStartPoint = globalPos;
    FStartLinkPos = link->pos();
    FStartLabelPos = FDragLabel ? FDragLabel->pos() : QPoint();
    // The held row follows the mouse, not a running animation.
    std::erase_if(FAnimations, [&](const TAnimationInfo& info) {
        return info.Kind == akVertical &&
               (info.Control == link || (FDragLabel && info.Control == FDragLabel));
    });
}

void TFormLinkItemSelector::MouseMove(const QPoint& globalPos) {
    if (!FDragLink)
        return;
    // Measured from the press each time, not from the last event, so the rubber band works on the
    // full distance and rounding does not add up.
    const int distance = globalPos.y() - FDragStartPoint.y();
    FDragLink->move(FDragLink->x(), RubberBandTop(FStartLinkPos.y() + distance, RowCount(), FRowHeight));
    if (FDragLabel)
        FDragLabel->move(FDragLabel->x(),
                         RubberBandTop(FStartLabelPos.y() + distance, RowCount(), FRowHeight));
    CheckLinksOrder();
}

// Swaps the held row with the one whose place it has entered: first the objects, then the tags,
// then the controls' order. Only the other row is sent to its new place; the held one stays with
// the mouse until EndDrag. When a quick move jumps over rows, the two trade places and the rows
// between stay.
void TFormLinkItemSelector::CheckLinksOrder() {
    if (!FDragLink || !FData)
        return;
    const int held = RowOf(FDragLink);
    const int other = LinkOrderSwapRow(FDragLink->y(), held, RowCount(), FRowHeight);
    if (other < 0 || held >= int(FData->size()) || other >= int(FData->size()))
        return;
    FMoved = true;
    std::swap((*FData)[size_t(held)], (*FData)[size_t(other)]);
    TWebLink* otherLink = FLinks[size_t(other)];
    QLabel* otherLabel = FInfoLabels[size_t(other)];
    FDragLink->setProperty(TagProperty, other);
    otherLink->setProperty(TagProperty, held);
    if (FDragLabel)
        FDragLabel->setProperty(TagProperty, other);
    otherLabel->setProperty(TagProperty, held);
    Animate(otherLink, LinkRowTop(held, FRowHeight), akVertical);
    Animate(otherLabel, LinkRowTop(held, FRowHeight), akVertical);
    SortControls();
}

// After a swap the tags are still the numbers 0 to n - 1, each once, so sorting by them puts every
// control back at the index its tag names.
void TFormLinkItemSelector::SortControls() {
    const auto byTag = [](const QWidget* a, const QWidget* b) { return RowOf(a) < RowOf(b); };
    std::stable_sort(FLinks.begin(), FLinks.end(), byTag);
    std::stable_sort(FInfoLabels.begin(), FInfoLabels.end(), byTag);
}

void TFormLinkItemSelector::EndDrag() {
    if (!FDragLink)
        return;
    // The tag follows the swaps, so this is the place the row was dragged to, not where it
    // started.
    const int top = LinkRowTop(RowOf(FDragLink), FRowHeight);
    Animate(FDragLink, top, akVertical);
    if (FDragLabel)
        Animate(FDragLabel, top, akVertical);
    FDragLink = nullptr;
    FDragLabel = nullptr;
}

void TFormLinkItemSelector::MouseUpOnRow(TWebLink* link, const QPoint& globalPos) {
    if (FEditing || FMoved)
        return;
    // Both axes must stay within the slop, measured from the press. A row that was pulled without
    // a swap and let go farther away is not opened.
    if (std::abs(globalPos.x() - FDragStartPoint.x()) > LinkListClickSlop ||
        std::abs(globalPos.y() - FDragStartPoint.y()) > LinkListClickSlop)
        return;
    OpenRow(RowOf(link));
}

// For the window itself the animated value is its size, for other controls their position;
// SetValue makes the same distinction.
int TFormLinkItemSelector::CurrentValue(QWidget* control, TAnimationKind kind) const {
    if (control == this)
        return kind == akVertical ? height() : width();
    return kind == akVertical ? control->y() : control->x();
}

void TFormLinkItemSelector::SetValue(QWidget* control, TAnimationKind kind, int value) {
    if (control == this) {
        // The window is kept at a fixed size, so growing it means moving that fixed size; 1 is the
        // least it may take.
        if (kind == akVertical)
            setFixedHeight(std::max(value, 1));
        else
            setFixedWidth(std::max(value, 1));
        // A hidden window gets its resize event only when shown.
        PlaceButtons();
        return;
    }
    if (kind == akVertical)
        control->move(control->x(), value);
    else
        control->move(value, control->y());
}

// Sends one coordinate of a control to a value, or one dimension of the window. With freeControl
// the control is deleted once it is there.
void TFormLinkItemSelector::Animate(QWidget* control, int value, TAnimationKind kind, bool freeControl) {
    if (!control)
        return;
    // At most one movement per control and direction. The new one starts from where the control is
    // now, so a change of target causes no jump.
    std::erase_if(FAnimations,
                  [&](const TAnimationInfo& info) { return info.Control == control && info.Kind == kind; });
    const int target = control == this && kind == akVertical ? value + HeaderHeight() : value;
    // Nothing would be seen of the movement, so the target is set at once and no timer is needed.
    if (!isVisible()) {
        SetValue(control, kind, target);
        if (freeControl)
            control->deleteLater();
        return;
    }
    TAnimationInfo info;
    info.Control = control;
    info.TargetValue = target;
    info.StartValue = CurrentValue(control, kind);
    info.EndTime = LinkListAnimationNow() + LinkListAnimationMs;
    info.Kind = kind;
    info.FreeControl = freeControl;
    FAnimations.push_back(info);
    W->TmrAnimation->start(FirstTimerInterval);
}

void TFormLinkItemSelector::AnimationStep() {
    W->TmrAnimation->stop();
    // Painting is held back until all controls have moved, so that no half-done layout shows.
    setUpdatesEnabled(false);
    const qint64 now = LinkListAnimationNow();
    std::vector<QPointer<QWidget>> arrived;
    // Backwards, so that erasing an entry does not shift those still to be visited.
    for (size_t i = FAnimations.size(); i-- > 0;) {
        TAnimationInfo info = FAnimations[i];
        // The control was destroyed while moving.
        if (!info.Control) {
            FAnimations.erase(FAnimations.begin() + qsizetype(i));
            continue;
        }
        SetValue(info.Control, info.Kind,
                 AnimatedValue(info.StartValue, info.TargetValue, now, info.EndTime));
        if (now >= info.EndTime) {
            if (info.FreeControl)
                info.Control->deleteLater();
            else
                arrived.push_back(info.Control);
            FAnimations.erase(FAnimations.begin() + qsizetype(i));
        }
    }
    setUpdatesEnabled(true);
    // Comes after the finished entries are gone: a link that still moves in the other direction is
    // left out and redrawn when that ends too.
    RedrawArrivedLinks(arrived);
    update();
    // The timer was stopped on entry and runs on only while something still moves.
    if (!FAnimations.empty())
        W->TmrAnimation->start(NextTimerInterval);
}

// Jumps to the end of every movement under way, with the same freeing and redrawing as a normal
// arrival.
void TFormLinkItemSelector::FinishAnimations() {
    W->TmrAnimation->stop();
    const std::vector<TAnimationInfo> animations = std::move(FAnimations);
    FAnimations.clear();
    std::vector<QPointer<QWidget>> arrived;
    for (const TAnimationInfo& info : animations) {
        if (!info.Control)
            continue;
        SetValue(info.Control, info.Kind, info.TargetValue);
        if (info.FreeControl)
            info.Control->deleteLater();
        else
            arrived.push_back(info.Control);
    }
    RedrawArrivedLinks(arrived);
}

void TFormLinkItemSelector::RedrawArrivedLinks(const std::vector<QPointer<QWidget>>& controls) {
    // A link keeps the background it took where it was drawn last; once in its place it takes the one there.
    for (const QPointer<QWidget>& control : controls)
        if (auto* link = qobject_cast<TWebLink*>(control.data());
            link && std::none_of(FAnimations.begin(), FAnimations.end(),
                                 [link](const TAnimationInfo& info) { return info.Control == link; }))
            link->ForceRedraw();
}

void TFormLinkItemSelector::InterfaceDestroyed() {
    // Deferred, because the call comes from the window's own release, which must still return into
    // a live object.
    deleteLater();
}

// Once per registry: a second call raises the exception for duplicates.
void RegisterLinkItemSelectForm(TFormInterfaces& registry) {
    registry.RegisterFormInterface<ILinkItemSelectForm, TFormLinkItemSelector>();
}
