/*
 * Checks that clicking a text link in the properties window opens one help balloon, centred on the
 * link's control, with the link's name as caption and its value as text, and that the balloon is
 * destroyed once deactivated.
 */
#include "GroupsTestSupport.h"
#include "ScreenshotSupport.h"
#include "UnitHelp.h"
#include "WaitSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "ZvMemo.h"
#include "uPropertiesLinksPage.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

namespace {

// Hidden popups are left out, as a top-level widget stays in Qt's list until it is destroyed.
QList<THelpPopup*> Balloons() {
    QList<THelpPopup*> balloons;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* balloon = qobject_cast<THelpPopup*>(widget); balloon && balloon->isVisible())
            balloons << balloon;
    return balloons;
}

class PropertiesTextLink : public TGroupsTest {};

} // namespace

TEST_F(PropertiesTextLink, OpensABalloonWithTheLinksNameAndTextAtTheLink) {
    TLinksInfo links{MakeLink(5, QStringLiteral("Note"), QStringLiteral("first line\nsecond line"))};
    QString text;
    // Turns the links into the text stored in the record's Links column, from which the window
    // builds its link controls.
    CodeLinksInfo(links, text);
    const qint32 id =
        AddPicture(WritePicture(QStringLiteral("a.jpg"), 40, 30), {{QStringLiteral("Links"), text}});
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    Find<QTabWidget>(window, PropertiesFormNames::PcMain)->setCurrentIndex(ppAdditional);
    TPropertiesLinksPage* page = window->LinksPage();
    ASSERT_EQ(page->LinkControls().size(), 1);
    ASSERT_TRUE(Balloons().isEmpty());

    page->LinkClick(0);
    const QList<THelpPopup*> balloons = Balloons();
    ASSERT_EQ(balloons.size(), 1);
    THelpPopup* balloon = balloons.first();
    // The balloon deletes itself later, and only a guarded pointer can show that without dangling.
    QPointer<THelpPopup> guard(balloon);
    QWidget* control = page->LinkControls().first();
    // The anchor is the control's middle pixel in screen coordinates, in whole numbers: a width of
    // 100 gives 49.
    EXPECT_EQ(balloon->Anchor(),
              control->mapToGlobal(QPoint((control->width() - 1) / 2, (control->height() - 1) / 2)));
    EXPECT_EQ(balloon->findChild<QLabel*>(HelpPopupNames::Caption)->text(), QStringLiteral("Note"));
    EXPECT_EQ(balloon->findChild<TZvMemo*>(HelpPopupNames::Text)->toPlainText(),
              QStringLiteral("first line\nsecond line"));
    SaveScreenshot(*balloon, QStringLiteral("properties-text-link-balloon"));

    // Sent directly, so the outcome does not depend on the desktop really moving the focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(balloon, &deactivate);
    EXPECT_TRUE(ProcessEventsUntil([&] { return guard.isNull(); }));
}
