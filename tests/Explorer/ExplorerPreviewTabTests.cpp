/*
 * Drives the Explorer's preview tab in a real window and checks the text it shows, the file that
 * reaches the viewer, the selection steps, the strip of persons and the tool bar. The fixture
 * installs its viewer factory before a window opens, and FViewer stays null until that factory is
 * called, so a test calls CreatePreview or ShowPreviewTab before it touches the viewer. Tests then
 * select rows and call the tab's methods directly. Faces travel the other way: ReportFaces calls
 * the handler that was set on the viewer, and the tab answers by building its strip.
 */
#include "ExplorerReactionsSupport.h"
#include "ExplorerTestViewer.h"
#include "uExplorerPreviewTab.h"
#include "uExplorerToolBars.h"
#include "uFaceDetection.h"

#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(PreviewRules, RatableAndRatingPicture) {
    // Read-only and device items are refused even with ID 3. ID 0 is refused in the portable row
    // but accepted in the row that is neither portable, read-only nor on a device.
    struct TCase {
        bool Portable;
        qint32 ID;
        bool ReadOnly;
        bool Device;
        bool Ratable;
    } cases[] = {{true, 0, false, false, false},
                 {true, 3, false, false, true},
                 {false, 0, false, false, true},
                 {false, 3, true, false, false},
                 {false, 3, false, true, false}};
    for (const TCase& c : cases)
        EXPECT_EQ(PreviewItemRatable(c.Portable, c.ID, c.ReadOnly, c.Device), c.Ratable)
            << c.Portable << c.ID;
    EXPECT_EQ(PreviewRatingImageIndex(4), 4);
    // The index is not always the rating itself: 4 maps to 4, but the negative value -30 maps to
    // 9.
    EXPECT_EQ(PreviewRatingImageIndex(-30), 9);
}

// A test viewer that also reports the faces it is told of, as the real one reports what it detected.
class TFacesTestViewer : public TTestViewer {
public:
    void SetOnPersonsFound(TPersonsFoundEvent event) override { OnPersonsFound = std::move(event); }
    TPersonsFoundEvent GetOnPersonsFound() const override { return OnPersonsFound; }
    // One face per person ID (0 for a face without a person) found on the file.
    void ReportFaces(const QString& fileName, const QList<qint32>& personIDs) {
        // The result lives on this stack frame, so the handler's pointer is valid only during the
        // call. Whatever a later lookup needs has to be copied out before the handler returns.
        TFaceDetectionResult faces;
        for (qint32 id : personIDs) {
            TFaceDetectionResultItem& face = faces.AddFace(10, 10, 50, 50, 100, 100, 0);
            // An ID of 0 still adds a face but attaches no data, so {0, 7} gives two faces of
            // which just the second carries a person area.
            if (id > 0) {
                auto area = std::make_unique<TPersonArea>();
                area->PersonID = id;
                face.SetData(std::move(area));
            }
        }
        // Without a handler the report does nothing and raises no failure.
        if (OnPersonsFound)
            OnPersonsFound(nullptr, fileName, &faces);
    }

    TPersonsFoundEvent OnPersonsFound;
};

class ExplorerPreviewTab : public TExplorerReactionsTest {
protected:
    void SetUp() override {
        TExplorerReactionsTest::SetUp();
        // The caller receives the shared pointer; FViewer is a plain pointer beside it that owns
        // nothing and is good only while the viewer lives.
        SetImageViewerFactory([this] {
            auto viewer = std::make_shared<TFacesTestViewer>();
            FViewer = viewer.get();
            return viewer;
        });
    }
    void TearDown() override {
        // The factory's lambda captures this fixture, so it must not stay installed after the
        // fixture is gone.
        SetImageViewerFactory({});
        TExplorerReactionsTest::TearDown();
    }
    // The order of the names fixes the rows the tests use: a.jpg is row 0, b.jpg row 1 and c.jpg
    // row 2.
    void OpenWithItems() {
        Open();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            MakeImage(QString::fromUtf8(name));
            AddListItem(Path(QString::fromUtf8(name)), EXPLORER_ITEM_IMAGE);
        }
    }
    TExplorerPreviewTab& Tab() { return FExplorer->PreviewTab(); }

    TFacesTestViewer* FViewer = nullptr;
};

TEST_F(ExplorerPreviewTab, WithoutASelectionTheTabAsksForOne) {
    OpenWithItems();
    Tab().ShowPreviewTab();
    ASSERT_NE(FViewer, nullptr);
    EXPECT_EQ(Tab().ShownText(), TExplorerPreviewTab::SelectText);
    Select({1});
    Tab().ShowPreviewTab();
    EXPECT_TRUE(Tab().ShownText().isEmpty());
    EXPECT_EQ(FViewer->GetFileName(), Path(QStringLiteral("b.jpg")));
}

TEST_F(ExplorerPreviewTab, WithoutAViewerTheTextShowsOnALabelAndTheToolBarHides) {
    // Overrides the factory from SetUp before the window opens, so the tab has nothing to make a
    // viewer with.
    SetImageViewerFactory({});
    OpenWithItems();
    Tab().ShowPreviewTab();
    EXPECT_EQ(Tab().Preview(), nullptr);
    EXPECT_EQ(Tab().ShownText(), TExplorerPreviewTab::SelectText);
    EXPECT_TRUE(FExplorer->ToolBars().ToolBarPreview()->isHidden());
}

TEST_F(ExplorerPreviewTab, NextOnTheLastOfOneSelectedSelectsTheFirst) {
    OpenWithItems();
    Tab().CreatePreview();
    // With one row selected the buttons move the list's selection and wrap at both ends: next from
    // row 2 gives 0, and previous from 0 gives 2.
    Select({2});
    Tab().TbPreviewNextClick();
    EXPECT_EQ(SelectedRows(), QList<int>{0});
    Tab().TbPreviewPreviousClick();
    EXPECT_EQ(SelectedRows(), QList<int>{2});
    // With nothing selected, previous lands on the last row.
    Select({});
    Tab().TbPreviewPreviousClick();
    EXPECT_EQ(SelectedRows(), QList<int>{2});
    // With two rows selected the click goes to the viewer and the selection stays. A count of
    // exactly 1 also shows that the earlier next click did not reach the viewer.
    Select({0, 1});
    Tab().TbPreviewNextClick();
    EXPECT_EQ(FViewer->Next, 1);
    EXPECT_EQ(SelectedRows(), (QList<int>{0, 1}));
}

TEST_F(ExplorerPreviewTab, ALatePersonLookupIsDropped) {
    OpenWithItems();
    Select({0});
    Tab().ShowPreviewTab();
    QStringList built;
    QObject::connect(&Tab(), &TExplorerPreviewTab::PersonsStripBuilt,
                     [&](const QString& file) { built << file; });
    // Faces with a person reported for b while a shows: dropped.
    FViewer->ReportFaces(Path(QStringLiteral("b.jpg")), {0, 7});
    // Without this wait an empty list could merely mean that the lookup had not finished yet.
    ASSERT_TRUE(ProcessEventsUntil([this] { return FExplorer->ThreadCount() == 0; }));
    EXPECT_TRUE(built.isEmpty());
    FViewer->ReportFaces(Path(QStringLiteral("a.jpg")), {0, 7});
    ASSERT_TRUE(ProcessEventsUntil([&] { return !built.isEmpty(); }));
    EXPECT_EQ(built, QStringList{Path(QStringLiteral("a.jpg"))});
    EXPECT_NE(Tab().PersonsStrip()->findChild<QLabel*>(QStringLiteral("LbPersonsOnPhoto")), nullptr);
}

TEST_F(ExplorerPreviewTab, NoPersonsOffersToSelectOneUnlessTheStripHidesItself) {
    OpenWithItems();
    Select({0});
    Tab().ShowPreviewTab();
    // Faces without a person are no persons.
    FViewer->ReportFaces(Path(QStringLiteral("a.jpg")), {0});
    // No events are processed after the report, so for faces without a person the strip must be
    // ready before ReportFaces returns.
    EXPECT_NE(Tab().PersonsStrip()->findChild<QLabel*>(QStringLiteral("LbNoPersons")), nullptr);
    EXPECT_FALSE(Tab().PersonsStrip()->isHidden());
    AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("AutoHidePanel"), true);
    // The setting changed after the strip was built, so an empty result is passed in again to make
    // it count.
    Tab().PersonsFound(Path(QStringLiteral("a.jpg")), {});
    EXPECT_TRUE(Tab().PersonsStrip()->isHidden());
    AppSettings().WriteBool(QStringLiteral("FaceDetection"), QStringLiteral("AutoHidePanel"), false);
}

TEST_F(ExplorerPreviewTab, APortableItemWithoutRecordCannotBeRated) {
    OpenWithItems();
    Select({0});
    Tab().ShowPreviewTab();
    QToolButton* rating = FExplorer->findChild<QToolButton*>(QStringLiteral("TbPreviewRating"));
    ASSERT_NE(rating, nullptr);
    Tab().Portable = [] { return true; };
    Tab().ItemShown(true);
    EXPECT_FALSE(rating->isEnabled());
    // The ID is changed directly on the viewer's item, so ItemShown has to run again for the
    // button to follow. The click then stores this ID, 5, as the rating tag.
    FViewer->Item->ID = 5;
    Tab().ItemShown(true);
    EXPECT_TRUE(rating->isEnabled());
    Tab().TbPreviewRatingClick(nullptr);
    EXPECT_EQ(Tab().RatingTag(), 5);
}

} // namespace

namespace {

TEST_F(ExplorerPreviewTab, TheViewersButtonStatesShowAndEnableTheToolBar) {
    OpenWithItems();
    Tab().CreatePreview();
    TButtonStates states;
    // Visible, enabled and down are separate flags: next gets the first two, info is visible and
    // down yet disabled, and a button left without any state has to be hidden.
    states.GetButtonByType(ivbNext).AddState(ivsVisible).AddState(ivsEnabled);
    states.GetButtonByType(ivbInfo).AddState(ivsVisible).AddState(ivsDown);
    Tab().UpdateButtonsState(states);
    QToolBar* bar = FExplorer->ToolBars().ToolBarPreview();
    // A QToolBar shows or hides a widget through its action, so the action is asked. Separators
    // are actions themselves, hence the two comparisons. An item that is not on the bar counts as
    // hidden.
    const auto shown = [bar](QObject* item) {
        for (QAction* action : bar->actions())
            if (action == item || bar->widgetForAction(action) == item)
                return action->isVisible();
        return false;
    };
    QToolButton* next = FExplorer->ToolBars().Button(QStringLiteral("TbPreviewNext"));
    QToolButton* info = FExplorer->ToolBars().Button(QStringLiteral("TbPreviewInfo"));
    EXPECT_TRUE(shown(next));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(shown(FExplorer->ToolBars().Button(QStringLiteral("TbPreviewPrevious"))));
    EXPECT_FALSE(shown(FExplorer->ToolBars().Button(QStringLiteral("TbPreviewRotateCW"))));
    EXPECT_TRUE(shown(info));
    EXPECT_FALSE(info->isEnabled());
    EXPECT_TRUE(info->isChecked());
    // A separator follows its group: next is visible, so the navigation one shows, while no rotate
    // button has a state and theirs stays hidden.
    EXPECT_TRUE(shown(bar->findChild<QAction*>(QStringLiteral("TbPreviewNavigationSeparator"))));
    EXPECT_FALSE(shown(bar->findChild<QAction*>(QStringLiteral("TbPreviewRotateSeparator"))));
    EXPECT_FALSE(shown(bar->findChild<QAction*>(QStringLiteral("TbPreviewRatingSeparator"))));
}

} // namespace
