/*
 * Checks the panel at the right of the Explorer window and the help bar, each with its own fixture
 * on the shared recording window. For the panel, a test selects rows, runs the selection summary
 * by hand and reads what reached the test viewer. For the help bar, an opener that only records
 * addresses takes the place of the real one, so clicks can be checked without starting a browser.
 * Two rule tests at the top need no window at all.
 */
#include "ExplorerReactionsSupport.h"
#include "ExplorerTestViewer.h"
#include "ScreenshotSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uExplorerHelpBar.h"
#include "uExplorerInfoEditor.h"
#include "uExplorerMouse.h"
#include "uExplorerNavigation.h"
#include "uExplorerPreviewTab.h"
#include "uExplorerRightPanel.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uSettings.h"
#include "uSiteLinks.h"
#include "uTranslate.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QResizeEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(PreviewRules, WhatTheSelectionPreviews) {
    // Images are previewed for a count of one or more. For other kinds the count decides: a single
    // item is reported as unavailable, while none or several bring the request to select
    // something.
    struct TCase {
        const char* Name;
        int Count;
        int Kind;
        TPreviewKind Preview;
    } cases[] = {
        {"nothing", 0, EXPLORER_ITEM_FOLDER, TPreviewKind::SelectText},
        {"one folder", 1, EXPLORER_ITEM_FOLDER, TPreviewKind::UnavailableText},
        {"several files", 3, EXPLORER_ITEM_FILE, TPreviewKind::SelectText},
        {"one image", 1, EXPLORER_ITEM_IMAGE, TPreviewKind::Images},
        {"device images", 2, EXPLORER_ITEM_DEVICE_IMAGE, TPreviewKind::Images},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PreviewKindOf(c.Count, c.Kind), c.Preview) << c.Name;
}

TEST(HelpBarRules, TheAddressTakesTheLanguageAndTheKey) {
    // The language is resolved at run time, so the expected address holds whatever language the
    // tests run in.
    const QString language = ResolveLanguageString(QStringLiteral("{LNG}"));
    EXPECT_EQ(HelpBarAddress(QStringLiteral("https://help.example.org/"), QStringLiteral("persons")),
              QStringLiteral("https://help.example.org/") + language + QStringLiteral("/?action=persons"));
    // A root without its final slash gets one, so both spellings lead to the same form of address.
    EXPECT_EQ(HelpBarAddress(QStringLiteral("https://help.example.org"), QStringLiteral("velmarc-error")),
              QStringLiteral("https://help.example.org/") + language +
                  QStringLiteral("/?action=velmarc-error"));
}

class ExplorerRightPanel : public TExplorerReactionsTest {
protected:
    void SetUp() override {
        TExplorerReactionsTest::SetUp();
        // Has to come before CreatePreview, which then receives a test viewer and so fills
        // FViewer. A fatal failure in SetUp keeps the test body from running, so the tests use the
        // pointer without checking it again.
        InstallTestViewers(FViewer);
        Open();
        FExplorer->Frame().PcRightPreview->setCurrentIndex(0);
        FExplorer->PreviewTab().CreatePreview();
        ASSERT_NE(FViewer, nullptr);
    }
    void TearDown() override {
        // The window goes while the factory is still installed; only then is the factory emptied.
        FExplorer.reset();
        SetImageViewerFactory({});
        TExplorerReactionsTest::TearDown();
    }
    // Select focuses the first row given. A focused row of 0 or more then moves just the current
    // index, so the focus may rest on a row that is not selected. The summary is called directly,
    // so the caller can check the viewer as soon as this returns.
    void Summarise(const QList<int>& rows, int focused = -1) {
        Select(rows);
        if (focused >= 0)
            List().selectionModel()->setCurrentIndex(Model().index(focused), QItemSelectionModel::NoUpdate);
        FExplorer->SelectionInfo().DoSelectItem();
    }
    bool RatingShown() {
        QToolBar* bar = FExplorer->ToolBars().ToolBarPreview();
        // Asks the action that holds the button, as this is what the tool bar shows or hides. A
        // bar without the button gives false.
        for (QAction* action : bar->actions())
            if (QWidget* widget = bar->widgetForAction(action);
                widget && widget->objectName() == u"TbPreviewRating")
                return action->isVisible();
        return false;
    }
    TTestViewer* FViewer = nullptr;
};

TEST_F(ExplorerRightPanel, OneFolderIsUnavailableAndNothingAsksForASelection) {
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("Trip"))));
    AddListItem(Path(QStringLiteral("Trip")), EXPLORER_ITEM_FOLDER);
    Summarise({0});
    EXPECT_EQ(FViewer->Text, QStringLiteral("Preview for object \"Trip\" is unavailable"));
    EXPECT_FALSE(RatingShown());
    // Clearing the selection has to replace the folder's message, not just leave it standing.
    Summarise({});
    EXPECT_EQ(FViewer->Text, QStringLiteral("Select a file to preview"));
}

TEST_F(ExplorerRightPanel, SeveralImagesPreviewTheFocusedOneWhenSelectedElseTheFirst) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        MakeImage(QString::fromUtf8(name));
        AddListItem(Path(QString::fromUtf8(name)), EXPLORER_ITEM_IMAGE);
    }
    // Rows 1 to 3 are b, c and d. Row 2 has the focus and is part of the selection, so c.jpg is
    // shown rather than the first one, b.jpg.
    Summarise({1, 2, 3}, 2);
    EXPECT_EQ(FViewer->GetFileName(), Path(QStringLiteral("c.jpg")));
    // Row 0 has the focus but is not selected, so the first selected row, 1, decides and b.jpg is
    // shown.
    Summarise({1, 3}, 0);
    EXPECT_EQ(FViewer->GetFileName(), Path(QStringLiteral("b.jpg")));
    EXPECT_TRUE(FViewer->Text.isEmpty());
}

TEST_F(ExplorerRightPanel, ADragOutFreezesThePreview) {
    MakeImage(QStringLiteral("a.jpg"));
    AddListItem(Path(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    Summarise({0});
    const int loads = FViewer->Loads;
    FExplorer->Mouse().DraggingFromSelf = true;
    // An empty selection would normally put the request to select a file into the viewer. While
    // the flag is set, neither a load nor that text may arrive.
    Summarise({});
    EXPECT_EQ(FViewer->Loads, loads);
    EXPECT_TRUE(FViewer->Text.isEmpty());
    FExplorer->Mouse().DraggingFromSelf = false;
}

TEST_F(ExplorerRightPanel, ThePanelsOwnCloseButtonKeepsTheSetting) {
    const TExplorerFrame& f = FExplorer->Frame();
    QToolButton* preview = FExplorer->ToolBars().Button(QStringLiteral("TbPreview"));
    EXPECT_TRUE(f.PnRight->isVisible());
    EXPECT_EQ(FExplorer->PreviewTag(), -1);
    EXPECT_TRUE(preview->isChecked());
    // Written as true beforehand and read back below with a default of false, so a true result can
    // only come from the stored value that the close button left alone.
    AppSettings().WriteBool(ExplorerSettings::Section, QStringLiteral("RightPanelVisible"), true);
    f.SbCloseRightPanel->click();
    EXPECT_FALSE(f.PnRight->isVisible());
    EXPECT_EQ(FExplorer->PreviewTag(), 1);
    EXPECT_FALSE(preview->isChecked());
    EXPECT_EQ(FExplorer->DockMode(), TRightPanelDock::Fixed);
    EXPECT_TRUE(
        AppSettings().ReadBool(ExplorerSettings::Section, QStringLiteral("RightPanelVisible"), false));
    // The argument is the tab to open: the panel comes back with page 1 in front and the tool
    // button checked again.
    FExplorer->ShowRightPanel(1);
    EXPECT_TRUE(f.PnRight->isVisible());
    EXPECT_EQ(f.PcRightPreview->currentIndex(), 1);
    EXPECT_TRUE(preview->isChecked());
    EXPECT_EQ(f.SbCloseRightPanel->width(), f.SbCloseRightPanel->height());
}

TEST_F(ExplorerRightPanel, ThePersonMenuFindsSelectsAndUpdatesTheAvatar) {
    QMenu* menu = FExplorer->PreviewTab().PersonMenu();
    auto* person = new Zarvik::TWebLink(FExplorer->Frame().TsMediaPreview);
    person->SetText(QStringLiteral("Ann"));
    // Two tags are chained: the menu's tag points to the link that was clicked, and the link's tag
    // holds the person's ID. Find pictures uses the link's text, giving Persons\Ann, while the
    // avatar update uses the ID, 7.
    person->setProperty(TExplorerToolBars::TagProperty, 7);
    menu->setProperty(TExplorerToolBars::TagProperty, QVariant::fromValue<QObject*>(person));
    // Separators are written as "-", so one comparison covers the texts, their order and their
    // grouping.
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Find pictures"), QStringLiteral("-"),
                                    QStringLiteral("Update avatar"), QStringLiteral("-"),
                                    QStringLiteral("Properties")}));
    menu->findChild<QAction*>(QStringLiteral("MiPreviewPersonFind"))->trigger();
    EXPECT_EQ(FExplorer->Calls, QStringList{QStringLiteral("SetNewPathW Persons\\Ann 13 0")});
    menu->findChild<QAction*>(QStringLiteral("MiPreviewPersonUpdateAvatar"))->trigger();
    EXPECT_EQ(FViewer->Avatars, QList<int>{7});

    // The frame's page is the parent, so Qt deletes the link together with it.
    auto* select = new Zarvik::TWebLink(FExplorer->Frame().TsMediaPreview);
    FExplorer->RightPanel().SelectPersonLinkClick(select);
    EXPECT_EQ(FViewer->PersonSelections, 1);
    // The link is disabled by its own click, so it takes no second one while the viewer is
    // selecting a person.
    EXPECT_FALSE(select->isEnabled());
}

class ExplorerHelpBar : public TExplorerReactionsTest {
protected:
    void SetUp() override {
        TExplorerReactionsTest::SetUp();
        // Returning true reports the address as opened. The lambda captures the fixture, so
        // TearDown must put the saved opener back.
        FSavedOpener = SetUrlOpener([this](const QUrl& url) {
            FOpened << url.toString();
            return true;
        });
        Open();
    }
    void TearDown() override {
        SetUrlOpener(FSavedOpener);
        TExplorerReactionsTest::TearDown();
    }
    TUrlOpener FSavedOpener;
    QStringList FOpened;
};

TEST_F(ExplorerHelpBar, ThePersonsHintOpensItsHelpPage) {
    const TExplorerFrame& f = FExplorer->Frame();
    FExplorer->ShowPersonsHint(QStringLiteral("Learn more about creating and using persons"),
                               QStringLiteral("persons"));
    // Lets pending layout and show events run, as the widths and positions below are read from
    // real geometry.
    QApplication::processEvents();
    EXPECT_TRUE(f.PnInfo->isVisible());
    EXPECT_EQ(f.WlLearnMoreLink->Text(), QStringLiteral("Learn more about creating and using persons"));
    // The halves are rounded separately, and the expected value must do the same: widths 300 and
    // 101 give 150 - 50 = 100, while half of their difference would give 99.
    EXPECT_EQ(f.WlLearnMoreLink->x(), f.PnInfo->width() / 2 - f.WlLearnMoreLink->width() / 2);
    FExplorer->HelpBar().WlLearnMoreLinkClick();
    EXPECT_EQ(FOpened, QStringList{GetSiteRootAddress() + ResolveLanguageString(QStringLiteral("{LNG}")) +
                                   QStringLiteral("/?action=persons")});
    // With a key, the click opens the page and leaves the bar open; without one it closes the bar.
    EXPECT_TRUE(f.PnInfo->isVisible());
    EXPECT_TRUE(SaveScreenshot(*FExplorer, QStringLiteral("explorer-help-bar")));

    // Another place hides it.
    FExplorer->Navigator().PlaceChanging(EXPLORER_ITEM_FOLDER);
    EXPECT_FALSE(f.PnInfo->isVisible());
}

TEST_F(ExplorerHelpBar, WithoutAKeyAClickHidesTheBarAndSoDoesItsCloseButton) {
    const TExplorerFrame& f = FExplorer->Frame();
    FExplorer->HelpBar().ShowHelpBar(QStringLiteral("Something went wrong"), QString());
    EXPECT_TRUE(f.PnInfo->isVisible());
    // The key is empty, so there is no page to open and the click only hides the bar.
    FExplorer->HelpBar().WlLearnMoreLinkClick();
    EXPECT_FALSE(f.PnInfo->isVisible());
    EXPECT_TRUE(FOpened.isEmpty());
    FExplorer->HelpBar().ShowHelpBar(QStringLiteral("Decryption failed"), QStringLiteral("velmarc-error"));
    // The close button hides the bar even when a key is set, without going through the link.
    f.SbCloseHelp->click();
    EXPECT_FALSE(f.PnInfo->isVisible());
}

TEST_F(ExplorerHelpBar, TheMapTabsTopPanelCentresTheLinkAgainWhenItResizes) {
    const TExplorerFrame& f = FExplorer->Frame();
    FExplorer->HelpBar().ShowHelpBar(QStringLiteral("Learn more"), QStringLiteral("persons"));
    // Pushes the link off centre first, so the final position can only come from the resize. The
    // check that the centre is above 0 makes sure that 0 is not already the right answer.
    f.WlLearnMoreLink->move(0, f.WlLearnMoreLink->y());
    QWidget* top = f.TsGeoLocation->findChild<QWidget*>(QStringLiteral("PnGeoTop"));
    ASSERT_NE(top, nullptr);
    const int centred = f.PnInfo->width() / 2 - f.WlLearnMoreLink->width() / 2;
    ASSERT_GT(centred, 0);
    // The event is sent by hand: the panel keeps its size and only the reaction to a resize runs.
    // sendEvent returns after the handlers have finished, so the position can be read at once.
    QResizeEvent resized(QSize(300, top->height()), top->size());
    QCoreApplication::sendEvent(top, &resized);
    EXPECT_EQ(f.WlLearnMoreLink->x(), centred);
}

} // namespace
