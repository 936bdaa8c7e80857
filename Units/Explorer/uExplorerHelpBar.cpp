/*
 * Runs the info panel above the list: ShowHelpBar stores the action key as a property on the link
 * itself, and the click handler reads it back from there to build the address to open. The link
 * has no layout slot, so PnInfoResize places it by hand after each new text and on each resize
 * that the event filter sees, from the bar or from the second registered panel.
 */
#include "uExplorerHelpBar.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uSiteLinks.h"
#include "uTranslate.h"

#include <QBoxLayout>
#include <QEvent>
#include <QToolButton>

QString HelpBarAddress(const QString& siteRoot, const QString& actionKey) {
    QString root = siteRoot;
    if (!root.endsWith(u'/'))
        root += u'/';
    return root + ResolveLanguageString(QStringLiteral("{LNG}/?action=")) + actionKey;
}

TExplorerHelpBar::TExplorerHelpBar(TExplorerForm& form) : QObject(&form), FForm(form) {
    const TExplorerFrame& frame = form.Frame();
    // The link is centred by hand; the close button keeps the right end.
    if (auto* row = qobject_cast<QBoxLayout*>(frame.PnInfo->layout())) {
        // Left in the layout, the link would be moved back whenever the row is laid out again. The
        // stretch fills the freed space and pushes the close button to the right.
        row->removeWidget(frame.WlLearnMoreLink);
        row->insertStretch(0, 1);
    }
    frame.SbCloseHelp->setAutoRaise(true);
    frame.SbCloseHelp->setText(QStringLiteral("×"));
    connect(frame.SbCloseHelp, &QToolButton::clicked, this, &TExplorerHelpBar::SbCloseHelpClick);
    connect(frame.WlLearnMoreLink, &Zarvik::TWebLink::OnClick, this,
            [this](QObject*) { WlLearnMoreLinkClick(); });
    frame.PnInfo->installEventFilter(this);
}

bool TExplorerHelpBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize &&
        (watched == FForm.Frame().PnInfo || (FOtherPanel && watched == FOtherPanel)))
        PnInfoResize();
    return QObject::eventFilter(watched, event);
}

QString TExplorerHelpBar::ActionKey() const {
    return FForm.Frame().WlLearnMoreLink->property(HelpKeywordProperty).toString();
}

void TExplorerHelpBar::ShowHelpBar(const QString& text, const QString& actionKey) {
    Zarvik::TWebLink* link = FForm.Frame().WlLearnMoreLink;
    link->SetText(text);
    link->setProperty(HelpKeywordProperty, actionKey);
    link->RefreshBuffer(true);
    // The new text changes the link's width, so it is sized before PnInfoResize reads that width.
    link->adjustSize();
    PnInfoResize();
    FForm.Frame().PnInfo->show();
}

void TExplorerHelpBar::HideHelpBar() {
    FForm.Frame().PnInfo->hide();
}

void TExplorerHelpBar::PnInfoResize() {
    Zarvik::TWebLink* link = FForm.Frame().WlLearnMoreLink;
    const QWidget* bar = FForm.Frame().PnInfo;
    // In a bar 400 wide, a link 100 wide goes to 200 - 50 = 150.
    link->move(bar->width() / 2 - link->width() / 2, (bar->height() - link->height()) / 2);
}

void TExplorerHelpBar::AlsoCentreOnResizeOf(QWidget* panel) {
    if (!panel)
        return;
    FOtherPanel = panel;
    panel->installEventFilter(this);
}

void TExplorerHelpBar::SbCloseHelpClick() {
    HideHelpBar();
}

void TExplorerHelpBar::WlLearnMoreLinkClick() {
    const QString key = ActionKey();
    if (key.isEmpty()) {
        HideHelpBar();
        return;
    }
    OpenSiteAddress(HelpBarAddress(GetSiteRootAddress(), key));
}
