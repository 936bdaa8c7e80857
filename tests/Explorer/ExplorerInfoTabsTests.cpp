/*
 * Checks the controls beside the explorer's list: the colour filter, the item type text, and the
 * info tab with its histogram, reset link, date popup and rating. The colour filter and type text
 * are tested as plain objects and functions, without a window. The rest goes through the
 * ExplorerInfoTabs fixture, where Open() makes the window, controls or callbacks are attached to
 * InfoTabs(), and a handler is then called directly or through a signal. The histogram test also
 * destroys and reopens the window to see what is kept in the settings.
 */
#include "ExplorerReactionsSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uExplorerInfoTabs.h"
#include "uMonthCalendar.h"
#include "uSettings.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Walks the shapes in ascending order, so the lists expected in the table must be ascending too:
// choosing 1 and then 4 gives {1, 4}.
QList<int> Chosen(const TColorFilter& filter) {
    QList<int> chosen;
    for (int i = 0; i < TColorFilter::ShapeCount; ++i)
        if (filter.Chosen(i))
            chosen << i;
    return chosen;
}

TEST(ColorFilter, Table) {
    struct TStep {
        enum { Click, CtrlClick, BlackWhite, AnyColor, Disable } Kind;
        // Read for Click, CtrlClick and Disable only; the 0 in the BlackWhite and AnyColor steps
        // is a filler.
        int Shape;
    };
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        QList<int> Chosen;
        bool AnyColor;
        bool BlackWhite;
    } cases[] = {
        {"a click replaces", {{TStep::Click, 1}, {TStep::Click, 4}}, {4}, false, false},
        {"Ctrl adds", {{TStep::Click, 1}, {TStep::CtrlClick, 4}}, {1, 4}, false, false},
        {"the last unchosen gives any colour", {{TStep::Click, 1}, {TStep::CtrlClick, 1}}, {}, true, false},
        {"a plain click on the only colour keeps it",
         {{TStep::Click, 1}, {TStep::Click, 1}},
         {1},
         false,
         false},
        {"black-white clears",
         {{TStep::Click, 1}, {TStep::CtrlClick, 2}, {TStep::BlackWhite, 0}},
         {},
         false,
         true},
        {"any colour clears",
         {{TStep::BlackWhite, 0}, {TStep::Click, 3}, {TStep::AnyColor, 0}},
         {},
         true,
         false},
        {"a disabled shape is ignored", {{TStep::Disable, 5}, {TStep::Click, 5}}, {}, true, false},
    };
    for (const TCase& c : cases) {
        // Each case starts from a new filter, which has any colour down: the disabled-shape case
        // has no effective click and still expects AnyColor.
        TColorFilter filter;
        for (const TStep& step : c.Steps)
            switch (step.Kind) {
            case TStep::Click:
                filter.ShapeMouseDown(step.Shape, false);
                break;
            case TStep::CtrlClick:
                filter.ShapeMouseDown(step.Shape, true);
                break;
            case TStep::BlackWhite:
                filter.ButtonClick(TColorFilter::TButton::BlackWhite);
                break;
            case TStep::AnyColor:
                filter.ButtonClick(TColorFilter::TButton::AnyColor);
                break;
            case TStep::Disable:
                filter.SetEnabled(step.Shape, false);
                break;
            }
        EXPECT_EQ(Chosen(filter), c.Chosen) << c.Name;
        EXPECT_EQ(filter.AnyColorDown(), c.AnyColor) << c.Name;
        EXPECT_EQ(filter.BlackWhiteDown(), c.BlackWhite) << c.Name;
        // Not a column of the table because it follows from Chosen: true for {1, 4}, false once
        // black-white or any colour has emptied the list.
        EXPECT_EQ(filter.AllowAllUp(), !c.Chosen.isEmpty()) << c.Name;
    }
}

TEST(ColorFilter, HoverHighlightsOnlyEnabledShapes) {
    TColorFilter filter;
    filter.ShapeMouseEnter(2);
    EXPECT_TRUE(filter.Highlighted(2));
    filter.ShapeMouseLeave(2);
    EXPECT_FALSE(filter.Highlighted(2));
    // A chosen shape keeps its highlight when the mouse leaves, unlike the merely hovered one
    // above.
    filter.ShapeMouseDown(2, false);
    filter.ShapeMouseLeave(2);
    EXPECT_TRUE(filter.Highlighted(2));
    filter.SetEnabled(3, false);
    filter.ShapeMouseEnter(3);
    EXPECT_FALSE(filter.Highlighted(3));
}

TEST(ItemTypeText, Table) {
    // The brackets show which text went through the translator. "<Directory>" was translated
    // whole, and a drive's text must end inside the brackets.
    const auto translate = [](const QString& text) { return QStringLiteral("<") + text + u'>'; };
    // The mount points are handed in, so the result does not hang on the disks of the machine
    // running the test.
    const QStringList mounts{QStringLiteral("/"), QStringLiteral("/media/usb")};
    EXPECT_TRUE(GetItemTypeText(QStringLiteral("/media/usb"), EXPLORER_ITEM_DRIVE, translate, mounts)
                    .endsWith(QStringLiteral(" drive>")));
    EXPECT_FALSE(GetItemTypeText(QStringLiteral("/media/usb"), EXPLORER_ITEM_DRIVE, translate, mounts)
                     .contains(QStringLiteral("%s")));
    EXPECT_EQ(GetItemTypeText(QStringLiteral("/media/usb/Photos"), EXPLORER_ITEM_FOLDER, translate, mounts),
              QStringLiteral("<Directory>"));
    EXPECT_EQ(GetItemTypeText(QStringLiteral("\\\\server\\share"), EXPLORER_ITEM_SHARE, translate, mounts),
              QStringLiteral("<Directory>"));
    EXPECT_EQ(GetItemTypeText(QStringLiteral("/p/a.qqzzqq"), EXPLORER_ITEM_FILE, translate, mounts),
              QStringLiteral("<Unknown file type>"));
    // The wording for a known type is left open; it only has to be present and differ from the
    // unknown text.
    const QString jpeg = GetItemTypeText(QStringLiteral("/p/a.jpg"), EXPLORER_ITEM_IMAGE, translate, mounts);
    EXPECT_FALSE(jpeg.isEmpty());
    EXPECT_NE(jpeg, QStringLiteral("<Unknown file type>"));
}

class ExplorerInfoTabs : public TExplorerReactionsTest {};

TEST_F(ExplorerInfoTabs, HidingTheHistogramSurvivesARestart) {
    Open();
    // The window is the parent of both controls and deletes them with itself, so neither may be
    // used after the reset below.
    auto* link = new Zarvik::TWebLink(FExplorer.get());
    auto* histogram = new QLabel(FExplorer.get());
    FExplorer->InfoTabs().AttachHistogram(link, histogram);
    EXPECT_TRUE(FExplorer->InfoTabs().HistogramShown());
    EXPECT_TRUE(link->Text().startsWith(QStringLiteral("(-) ")));
    FExplorer->InfoTabs().WlHistogramImageClick();
    EXPECT_TRUE(histogram->isHidden());
    EXPECT_TRUE(link->Text().startsWith(QStringLiteral("(+) ")));
    // Clearing must leave a picture in the label even while it is hidden.
    FExplorer->InfoTabs().ClearHistogram();
    EXPECT_FALSE(histogram->pixmap().isNull());
    // Only the stored settings can carry the hidden state into the second window. That window gets
    // no link or label attached, so the click below must also work without them.
    FExplorer.reset();
    Open();
    EXPECT_FALSE(FExplorer->InfoTabs().HistogramShown());
    FExplorer->InfoTabs().WlHistogramImageClick();
    // The default is false, so a missing value fails the check just as a stored false would.
    EXPECT_TRUE(
        AppSettings().ReadBool(QStringLiteral("Explorer"), QStringLiteral("HistogramVisible"), false));
}

TEST_F(ExplorerInfoTabs, TheInfoTabLoadsOnceWhenShownAndTheResetLinkHidesTheFilter) {
    Open();
    int fills = 0;
    QList<bool> hides;
    FExplorer->InfoTabs().FillInfoTab = [&](bool rebuild) {
        EXPECT_FALSE(rebuild);
        ++fills;
    };
    FExplorer->InfoTabs().HideFilter = [&](bool reapply) { hides << reapply; };
    // A nonzero tag marks the tab as still to be filled. The first show fills it and sets the tag
    // to 0, so the second one finds nothing to do.
    FExplorer->InfoTabs().InfoTag = 1;
    FExplorer->InfoTabs().TsInfoShow();
    FExplorer->InfoTabs().TsInfoShow();
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(FExplorer->InfoTabs().InfoTag, 0);
    // Emits the link's own signal, so this also checks that the window connected it to HideFilter.
    emit FExplorer->Frame().WlResetFilter->OnClick(FExplorer->Frame().WlResetFilter);
    EXPECT_EQ(hides, QList<bool>{true});
}

} // namespace

namespace {

TEST_F(ExplorerInfoTabs, EnterInTheDatePopupSelectsAndTheRatingEnablesSaving) {
    Open();
    int selects = 0;
    QObject::connect(FExplorer->Frame().BtnSelectDatePopup, &QPushButton::clicked, [&] { ++selects; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QAbstractItemView* days = FExplorer->Frame().McDateSelectPopup->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    // sendEvent delivers the key before it returns, so the count can be checked at once. The key
    // goes to the view inside the calendar, not to the calendar itself.
    QApplication::sendEvent(days, &enter);
    EXPECT_EQ(selects, 1);

    auto* rating = new Zarvik::TRating(FExplorer.get());
    auto* save = new QPushButton(FExplorer.get());
    save->setEnabled(false);
    // Layered and with saving disabled, so that both changes made by the mouse press can be seen.
    rating->SetIslayered(true);
    FExplorer->InfoTabs().AttachRating(rating, save);
    FExplorer->InfoTabs().ReRatingMouseDown();
    EXPECT_FALSE(rating->Islayered());
    EXPECT_TRUE(save->isEnabled());
    // Disabled again, so that only the change of rating can enable it the second time.
    save->setEnabled(false);
    rating->SetRating(3);
    EXPECT_TRUE(save->isEnabled());
}

} // namespace
