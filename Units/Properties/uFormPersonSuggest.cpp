/*
 * Shows a pop-up list of person links and reports the one that is clicked. ShowSuggestions drives
 * it: it takes the geometry from SuggestLayout, replaces the links of the previous call and shows
 * the window. A click on a person hides the window, stores the ID and then runs the callback,
 * while the closing link or a lost activation goes through CloseSuggestions, which resets the ID
 * to 0. FormCreate has to run before ShowSuggestions, which uses the label and separator made
 * there.
 */
#include "uFormPersonSuggest.h"

#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.PathProviders.h"
#include "uExplorerPersonsProvider.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>

using namespace Zarvik;

namespace {

constexpr int DesignWidth = 226;
constexpr int LinkStep = 18;
constexpr int LinkHeight = 16;
constexpr int LabelLeft = 2;
constexpr int LabelTop = 2;
constexpr int BottomSpace = 21;
constexpr int CloseLinkDrop = 3;

} // namespace

// With count 3 and base 20 the links start at y 20, 38 and 56, the separator lies at 75, the
// closing link at 77, and the height is 54 + 20 + 21 = 95, two pixels below the closing link's end
// at 93.
TSuggestLayout SuggestLayout(int count, int width, int base) {
    TSuggestLayout layout;
    layout.Height = LinkStep * count + base + BottomSpace;
    for (int i = 0; i < count; ++i)
        layout.PersonLinks.push_back(QRect(LabelLeft, base + LinkStep * i, width - 2, LinkHeight));
    const int closeTop = base + LinkStep * count;
    layout.SeparatorTop = closeTop + 1;
    layout.CloseLink = QRect(LabelLeft, closeTop + CloseLinkDrop, width - 2, LinkHeight);
    return layout;
}

TFormPersonSuggest::TFormPersonSuggest(QWidget* owner, std::function<void(qint32)> select)
    : TDBForm(owner), FSelect(std::move(select)) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TFormPersonSuggest::FormCreate() {
    FLbInfo = new QLabel(L(QStringLiteral("Select other person")) + u':', this);
    FLbInfo->setObjectName(QStringLiteral("LbInfo"));
    FLbInfo->move(LabelLeft, LabelTop);
    FLbInfo->adjustSize();
    FSeparator = new QFrame(this);
    FSeparator->setObjectName(QStringLiteral("Separator"));
    FSeparator->setFrameShape(QFrame::HLine);
    FSeparator->setFrameShadow(QFrame::Plain);
    resize(DesignWidth, height());
}

// Deleting later keeps a link alive while its own click is still being handled, in case the
// callback leads back to ShowSuggestions.
void TFormPersonSuggest::FreeLinks() {
    for (TWebLink* link : FLinks)
        link->deleteLater();
    FLinks.clear();
    if (FCloseLink)
        FCloseLink->deleteLater();
    FCloseLink = nullptr;
}

void TFormPersonSuggest::MoveTo(QPoint point) {
    move(point);
}

void TFormPersonSuggest::CloseSuggestions() {
    FSelectedPersonID = 0;
    hide();
}

void TFormPersonSuggest::ShowSuggestions(QPoint point, const TPathItemCollection& persons) {
    MoveTo(point);
    if (persons.Count() == 0) {
        hide();
        return;
    }
    const int base = FLbInfo->y() + FLbInfo->height() + 3;
    const TSuggestLayout layout = SuggestLayout(persons.Count(), width(), base);
    resize(width(), layout.Height);
    FreeLinks();
    for (int i = 0; i < persons.Count(); ++i) {
        // An item of another type still gets its link, but with ID 0, the same value that stands
        // for no choice.
        auto* person = dynamic_cast<TPersonItem*>(persons[i]);
        auto* link = new TWebLink(this);
        link->setObjectName(QStringLiteral("WlPerson%1").arg(i));
        link->setGeometry(layout.PersonLinks[static_cast<size_t>(i)]);
        link->SetText(persons[i]->GetDisplayName());
        link->SetStretchImage(false);
        if (persons[i]->Image())
            link->LoadBitmap(persons[i]->Image()->GetGraphic());
        const qint32 id = person ? person->PersonID() : 0;
        link->setProperty("Tag", id);
        // The ID is captured by value, so the click does not depend on the caller's collection.
        // Hiding comes first because a deactivation it causes would run CloseSuggestions and zero
        // the ID; the callback comes last and finds the ID already stored.
        connect(link, &TWebLink::OnClick, this, [this, id] {
            hide();
            FSelectedPersonID = id;
            if (FSelect)
                FSelect(id);
        });
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        link->show();
        FLinks.push_back(link);
    }
    FCloseLink = new TWebLink(this);
    FCloseLink->setObjectName(QStringLiteral("WlClose"));
    FCloseLink->setGeometry(layout.CloseLink);
    FCloseLink->SetText(L(QStringLiteral("Close")));
    connect(FCloseLink, &TWebLink::OnClick, this, [this] { CloseSuggestions(); });
    FCloseLink->show();
    FSeparator->setGeometry(1, layout.SeparatorTop, width() - 2, 1);
    show();
}

bool TFormPersonSuggest::event(QEvent* event) {
    // It never takes activation by itself: only once the user activated it does losing it close it.
    if (event->type() == QEvent::WindowActivate)
        FWasActive = true;
    if (event->type() == QEvent::WindowDeactivate && FWasActive) {
        // Cleared so that the next showing again needs an activation of its own before a
        // deactivation closes it.
        FWasActive = false;
        CloseSuggestions();
    }
    return TDBForm::event(event);
}

void TFormPersonSuggest::paintEvent(QPaintEvent* event) {
    TDBForm::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel pen draws the right and bottom lines at x + width and y + height, so both are
    // reduced by 1 to stay inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
