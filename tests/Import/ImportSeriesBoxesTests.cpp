/*
 * Drives the series boxes of the import window without the window itself: a fake host records the
 * caption and the paths it is asked to show. The fixture adds four files of four successive days,
 * which become four entries, and lays them out as cards in a scroll area. Tests change the entries
 * directly through the collection or through the menu actions. After a direct change of their
 * number they call Layout before looking at the cards again.
 */
#include "../Support/ScreenshotSupport.h"
#include "../Support/SettingsTestSupport.h"
#include "ImportTestSupport.h"
#include "Zarvik.PathProviders.FileSystem.h"
#include "uBox.h"
#include "uImportSeriesBoxes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>

using namespace ImportTest;

namespace {

class TFakeSeriesHost : public IImportSeriesHost {
public:
    bool IsExtendedMode() override { return true; }
    void SetSeriesCaption(const QString& caption) override { Caption = caption; }
    // The host receives the items by value and keeps only their paths, so Shown reflects the
    // latest request and nothing older.
    void ShowSeriesPictures(TImportPathItems items) override {
        Shown.clear();
        for (const auto& item : items)
            Shown.append(item->GetPath());
    }
    QString Caption;
    QStringList Shown;
};

class ImportSeriesBoxes : public testing::Test {
protected:
    void SetUp() override {
        FArea.resize(700, 100);
        for (int day : {1, 2, 3, 4}) {
            const Zarvik::TFileItem item(QStringLiteral("/pictures/%1.jpg").arg(day),
                                         Zarvik::PATH_LOAD_NO_IMAGE, 0);
            // Day and size grow together: the file of day 3 has 3 MB. Four different days give
            // four entries, at indexes 0 to 3.
            FBoxes.AddFile(item, 1024 * 1024 * day, Day(2012, 7, day));
        }
        // The label is set straight on the entry, so Layout comes after it to let the cards pick
        // it up.
        FBoxes.Collection().GetItemByIndex(0)->Label = QStringLiteral("Sea/Beach");
        FBoxes.Layout();
    }
    // The menu's visible actions for the entry, by object name.
    QStringList Offered(int index) {
        QStringList names;
        // A null menu is reported as an empty list, the same as a menu with nothing visible in it.
        QMenu* menu = FBoxes.PrepareMenu(index);
        if (!menu)
            return names;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible())
                names.append(action->objectName());
        return names;
    }

    TScopedSettingsFiles FSettings;
    const TNoLanguage FNoLanguage;
    QScrollArea FArea;
    TFakeSeriesHost FHost;
    // Built with pointers to the area and the host, so it has to be declared after both. It is
    // then also destroyed before them.
    TSelectDateBoxes FBoxes{&FArea, &FHost};
};

TEST_F(ImportSeriesBoxes, CardsFollowTheEntries) {
    EXPECT_EQ(FHost.Caption, QStringLiteral("Series of photos (4)"));
    TBox* first = FBoxes.GetScrollBoxByItem(FBoxes.Collection().GetItemByIndex(0));
    TBox* second = FBoxes.GetScrollBoxByItem(FBoxes.Collection().GetItemByIndex(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->x(), 5);
    // Cards stand side by side with a gap of 5, the same as the margin before the first one.
    EXPECT_EQ(second->x(), first->x() + first->width() + 5);
    EXPECT_GE(first->width(), 175);
    // Entry 1 joins its left neighbour, so entry 0 now holds days 1 and 2, and selecting it shows
    // both files.
    ASSERT_TRUE(FBoxes.Collection().MergeLeft(1));
    FBoxes.Layout();
    EXPECT_EQ(FBoxes.GetScrollBoxByItem(FBoxes.Collection().GetItemByIndex(0))->x(), 5);
    FBoxes.SelectEntry(0);
    EXPECT_EQ(FHost.Shown, (QStringList{"/pictures/1.jpg", "/pictures/2.jpg"}));
    EXPECT_TRUE(FBoxes.GetScrollBoxByItem(FBoxes.Collection().GetItemByIndex(0))->IsSelected());
    SaveScreenshot(FArea, QStringLiteral("import-series"));
}

TEST_F(ImportSeriesBoxes, MenuOffersWhatEachEntryCanDo) {
    ASSERT_TRUE(FBoxes.Collection().MergeLeft(2)); // 1 [2,3] 4
    FBoxes.Layout();
    // After the merge, index 2 is day 4. Being disabled, it offers ImportPictures in place of
    // DontImport and no split, as it is a single series. Index 3 is past the end and offers
    // nothing.
    FBoxes.Collection().SetDisabled(2, true);
    const struct {
        int Index;
        QStringList Expected;
    } cases[] = {
        {0, {"ShowObjects", "MergeRight", "DontImport"}},
        {1, {"ShowObjects", "MergeLeft", "SplitSeries", "MergeRight", "DontImport"}},
        {2, {"ShowObjects", "MergeLeft", "ImportPictures"}},
        {3, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Offered(c.Index), c.Expected) << c.Index;
}

TEST_F(ImportSeriesBoxes, MenuActionsChangeTheSeries) {
    QMenu* menu = FBoxes.PrepareMenu(1);
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(SeriesMergeLeftAction)->trigger();
    EXPECT_EQ(FBoxes.Collection().Count(), 3);
    // The menu is prepared again for each step because indexes shift. The merge left [1,2] 3 4;
    // the split returns that group reversed, giving 2 1 3 4, so day 2 comes first.
    FBoxes.PrepareMenu(0)->findChild<QAction*>(SeriesSplitAction)->trigger();
    EXPECT_EQ(FBoxes.Collection().Count(), 4);
    EXPECT_DOUBLE_EQ(FBoxes.Collection().GetItemByIndex(0)->Date, Day(2012, 7, 2));
    FBoxes.PrepareMenu(3)->findChild<QAction*>(SeriesExcludeAction)->trigger();
    EXPECT_TRUE(FBoxes.Collection().GetItemByIndex(3)->IsDisabled);
    FBoxes.PrepareMenu(3)->findChild<QAction*>(SeriesShowAction)->trigger();
    EXPECT_EQ(FHost.Shown, (QStringList{"/pictures/4.jpg"}));
}

TEST_F(ImportSeriesBoxes, LabelsAreEditedInPlace) {
    FBoxes.EditLabel(1);
    TBox* box = FBoxes.GetScrollBoxByItem(FBoxes.Collection().GetItemByIndex(1));
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The scroll area is not shown in this test, so isVisible would be false regardless.
    // isVisibleTo asks whether the edit would appear if its box did.
    EXPECT_TRUE(edit->isVisibleTo(box));
    edit->setText(QStringLiteral("Trip a/b"));
    FBoxes.CommitLabel(1);
    EXPECT_FALSE(edit->isVisibleTo(box));
    // The slash stays in the stored label.
    EXPECT_EQ(FBoxes.Collection().GetItemByIndex(1)->Label, QStringLiteral("Trip a/b"));
}

} // namespace
