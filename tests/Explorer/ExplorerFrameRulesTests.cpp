/*
 * Pins down the explorer's frame rules as plain functions: numbers, flags and strings go in, a
 * decision comes out, and no window is built. The tool bar tests chain two of them, one giving the
 * space the buttons leave and the other turning that space and the button widths into a shown flag
 * for each button. Tables of named cases drive the rules that have many input combinations; the
 * others are called directly.
 */
#include "uExplorerFrameRules.h"
#include "uExplorerTypes.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The main bar's five buttons in their give-way order: up, forward, zoom out, cut, copy.
const std::vector<int> Widths{30, 31, 32, 33, 34};
// The width the whole set of buttons is taken to need. A panel of 500 leaves a space of exactly 0,
// at which nothing is hidden yet.
constexpr int AllButtons = 500;

// One panel width with the flags expected for it, in the order of Widths.
struct TGiveWayCase {
    const char* Name;
    int PanelWidth;
    int CollectionPanel;
    std::vector<bool> Shown;
};

class MainToolBarGiveWay : public testing::TestWithParam<TGiveWayCase> {};

// A bar that is too narrow gives a negative space, and buttons go from the front of Widths until
// the shortage is covered. At 469 the space is 469 - 500 = -31: hiding the 30 leaves -1, so the 31
// has to go too.
TEST_P(MainToolBarGiveWay, HidesUpFirstAndCopyLast) {
    const TGiveWayCase& c = GetParam();
    EXPECT_EQ(GiveWay(MainToolBarSpace(c.PanelWidth, AllButtons, c.CollectionPanel), Widths), c.Shown);
}

// Each width lies just past a step. 437 is 63 short, 2 more than 30 + 31, so a third button goes;
// 406 is 94 short, 1 more than the first three; 372 is 128 short, 2 more than the first four. The
// collection panel's width comes off as well: 600 - 500 - 103 = -3, the same shortage as at 497.
INSTANTIATE_TEST_SUITE_P(
    Widths, MainToolBarGiveWay,
    testing::Values(TGiveWayCase{"RoomForAll", 500, 0, {true, true, true, true, true}},
                    TGiveWayCase{"AFewPixelsShortHidesUpOnly", 497, 0, {false, true, true, true, true}},
                    TGiveWayCase{"UpsWidthShortHidesForwardToo", 469, 0, {false, false, true, true, true}},
                    TGiveWayCase{"ThenZoomOut", 437, 0, {false, false, false, true, true}},
                    TGiveWayCase{"ThenCut", 406, 0, {false, false, false, false, true}},
                    TGiveWayCase{"ThenCopy", 372, 0, {false, false, false, false, false}},
                    TGiveWayCase{"TheCollectionPanelCounts", 600, 103, {false, true, true, true, true}},
                    TGiveWayCase{"WideWithThePanel", 700, 200, {true, true, true, true, true}}),
    [](const testing::TestParamInfo<TGiveWayCase>& info) { return info.param.Name; });

// Sweeps from 360, which is 140 short and hides all five buttons, up to 510, where there is room
// to spare, so every step in between is crossed.
TEST(MainToolBarGiveWay, WideningShowsTheButtonsBackInReverseOrder) {
    std::vector<std::vector<bool>> seen;
    for (int width = 360; width <= 510; width += 5)
        seen.push_back(GiveWay(MainToolBarSpace(width, AllButtons, 0), Widths));
    // Once shown, a button stays shown as the bar widens, and a later button never goes before an
    // earlier one.
    for (size_t i = 1; i < seen.size(); ++i)
        for (size_t b = 0; b < Widths.size(); ++b) {
            // false orders below true, so less-or-equal reads as "shown at the narrower width
            // implies shown at the wider one".
            EXPECT_LE(seen[i - 1][b], seen[i][b]) << i << " " << b;
            if (b > 0)
                EXPECT_LE(seen[i][b - 1], seen[i][b]) << i << " " << b;
        }
}

TEST(BottomToolBarGiveWay, HiddenTagOneButtonsDoNotCountButEncryptAlways) {
    // Each entry holds a width, a tag and whether the button is the encrypt one. Tag 1 takes a
    // button out of the sum, while the encrypt button is summed although its tag is not 0.
    const std::vector<TBottomButton> buttons{
        {50, 1, false}, // the new-group button, hidden
        {60, 0, false},
        {70, 2, true}, // encrypt in its second mode
        {80, 0, false},
    };
    EXPECT_EQ(BottomToolBarSpace(300, buttons), 300 - 60 - 70 - 80);
    std::vector<TBottomButton> shown = buttons;
    // With tag 0 the same button takes its 50 again, and the space falls from 90 to 40.
    shown[0].Tag = 0;
    EXPECT_EQ(BottomToolBarSpace(300, shown), 300 - 50 - 60 - 70 - 80);
    // 200 - 210 = -10, and hiding the first 25 is enough to cover it.
    EXPECT_EQ(GiveWay(BottomToolBarSpace(200, buttons), {25, 25}), (std::vector<bool>{false, true}));
}

struct TListMenuCase {
    const char* Name;
    int Type;
    bool Portable;
    bool Inside;
    bool Clipboard;
    TListMenuState Expected;
};

// Runs the context menu rule for one kind of place with its portable, inside-the-collection and
// clipboard flags.
class ListMenu : public testing::TestWithParam<TListMenuCase> {};

TEST_P(ListMenu, ShowsWhatThePlaceAllows) {
    const TListMenuCase& c = GetParam();
    const TListMenuState state = ListMenuState(c.Type, c.Portable, c.Inside, c.Clipboard);
    EXPECT_EQ(state.MakePortable, c.Expected.MakePortable);
    EXPECT_EQ(state.Paste, c.Expected.Paste);
    EXPECT_EQ(state.MakeNew, c.Expected.MakeNew);
    EXPECT_EQ(state.AddFolder, c.Expected.AddFolder);
}

// The first two cases differ only in the clipboard flag and so only in Paste. Portable mode and a
// place inside the collection each take AddFolder away, portable mode MakePortable too. The device
// and home cases have files on the clipboard and still expect no entry at all.
INSTANTIATE_TEST_SUITE_P(
    Places, ListMenu,
    testing::Values(
        TListMenuCase{"FolderWithFiles", EXPLORER_ITEM_FOLDER, false, false, true, {true, true, true, true}},
        TListMenuCase{
            "FolderWithoutFiles", EXPLORER_ITEM_FOLDER, false, false, false, {true, false, true, true}},
        TListMenuCase{
            "PortableHidesViewerAndAdd", EXPLORER_ITEM_DRIVE, true, false, true, {false, true, true, false}},
        TListMenuCase{"InsideTheCollectionHidesAdd",
                      EXPLORER_ITEM_SHARE,
                      false,
                      true,
                      false,
                      {true, false, true, false}},
        TListMenuCase{"DeviceStorageNoPasteNoMakeNew",
                      EXPLORER_ITEM_DEVICE_STORAGE,
                      false,
                      false,
                      true,
                      {false, false, false, false}},
        TListMenuCase{"DeviceFolderNoPasteNoMakeNew",
                      EXPLORER_ITEM_DEVICE_DIRECTORY,
                      false,
                      false,
                      true,
                      {false, false, false, false}},
        TListMenuCase{
            "HomeShowsNone", EXPLORER_ITEM_MYCOMPUTER, false, false, true, {false, false, false, false}}),
    [](const testing::TestParamInfo<TListMenuCase>& info) { return info.param.Name; });

// The button's rule is wider than the menu's: with files on the clipboard it is enabled on device
// storage and device folders, where ListMenuState gives no Paste.
TEST(PasteButton, EnabledOnFileSystemAndDevicePlacesWithFiles) {
    for (const int type : {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_DRIVE, EXPLORER_ITEM_SHARE,
                           EXPLORER_ITEM_DEVICE_STORAGE, EXPLORER_ITEM_DEVICE_DIRECTORY}) {
        EXPECT_TRUE(PasteEnabled(true, type)) << type;
        EXPECT_FALSE(PasteEnabled(false, type)) << type;
    }
    for (const int type :
         {EXPLORER_ITEM_MYCOMPUTER, EXPLORER_ITEM_GROUP, EXPLORER_ITEM_SHELF, EXPLORER_ITEM_SEARCH})
        EXPECT_FALSE(PasteEnabled(true, type)) << type;
}

TEST(MenuAboveButton, KeepsLeftWidthAndHeightWithTheBottomOnTheBar) {
    // The top moves to 650 - 90 = 560; the old top of 700 plays no part in the result.
    const QRect placed = MenuAboveButton(QRect(40, 700, 120, 90), 650);
    EXPECT_EQ(placed.left(), 40);
    EXPECT_EQ(placed.width(), 120);
    EXPECT_EQ(placed.height(), 90);
    // Added up by hand because QRect::bottom() is top + height - 1, one less than the edge meant
    // here.
    EXPECT_EQ(placed.top() + placed.height(), 650);
}

// The tag, whether a location is held and the zoom go in; the last four flags are the plan
// expected.
struct TMapCase {
    const char* Name;
    int Tag;
    bool Location;
    int Zoom;
    bool Reset, Show, Send, Request;
};

class MapStart : public testing::TestWithParam<TMapCase> {};

TEST_P(MapStart, RequestsTheLocationOnlyForAFreshPageWithoutOne) {
    const TMapCase& c = GetParam();
    const TMapStartPlan plan = MapStartPlan(c.Tag, c.Location, c.Zoom);
    EXPECT_EQ(plan.ResetTag, c.Reset);
    EXPECT_EQ(plan.ShowLocation, c.Show);
    EXPECT_EQ(plan.SendItem, c.Send);
    EXPECT_EQ(plan.RequestLocation, c.Request);
}

// Tag 0 switches the whole plan off. With tag 1 the tag is reset, and a held location is shown
// with nothing sent or requested. Without one the item is sent, and the location is requested only
// at zoom 0 or 1, not at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapStart,
    testing::Values(TMapCase{"TagZeroDoesNothing", 0, false, 1, false, false, false, false},
                    TMapCase{"HeldLocationIsShown", 1, true, 1, true, true, false, false},
                    TMapCase{"NoLocationZoomOne", 1, false, 1, true, false, true, true},
                    TMapCase{"NoLocationZoomZero", 1, false, 0, true, false, true, true},
                    TMapCase{"ZoomedInSendsOnly", 1, false, 2, true, false, true, false}),
    [](const testing::TestParamInfo<TMapCase>& info) { return info.param.Name; });

// The language code is lowercased, and a slash is put in when the site address does not end in
// one.
TEST(IPLocation, AddressCarriesLanguageAndVersionOverHttpsOnly) {
    EXPECT_EQ(IPLocationAddress(QStringLiteral("https://maps.example.org/"), QStringLiteral("DE"),
                                QStringLiteral("1.2.3.4")),
              QStringLiteral("https://maps.example.org/iplocation.ashx?lng=de&v=1.2.3.4"));
    EXPECT_EQ(IPLocationAddress(QStringLiteral("https://example.org/site"), QStringLiteral("en"),
                                QStringLiteral("1.0.0.0")),
              QStringLiteral("https://example.org/site/iplocation.ashx?lng=en&v=1.0.0.0"));
    // An empty address is the refusal: other schemes give no address at all instead of an error.
    EXPECT_TRUE(
        IPLocationAddress(QStringLiteral("http://example.org/"), QStringLiteral("en"), QStringLiteral("1"))
            .isEmpty());
    EXPECT_TRUE(
        IPLocationAddress(QStringLiteral("file:///etc/passwd"), QStringLiteral("en"), QStringLiteral("1"))
            .isEmpty());
    // A language code cannot add parameters of its own.
    EXPECT_EQ(
        IPLocationAddress(QStringLiteral("https://e.org"), QStringLiteral("en&v=9"), QStringLiteral("1")),
        QStringLiteral("https://e.org/iplocation.ashx?lng=en%26v%3D9&v=1"));
}

// Only the double quotes change. The two backslashes and the real line break in the text come
// through as they were, and an empty reply stays empty.
TEST(IPLocation, ReplyTurnsDoubleQuotesSingleAndKeepsTheRest) {
    EXPECT_EQ(IPLocationReplyForPage(QStringLiteral("{\"lat\":1,\"s\":\"a\\\\b\n\"}")),
              QStringLiteral("{'lat':1,'s':'a\\\\b\n'}"));
    EXPECT_EQ(IPLocationReplyForPage(QString()), QString());
}

// The arguments are whether a mount was added, the type of the current place and whether the
// folder tree exists. Reload and RemoveItem depend on the first two, while ReloadTree follows the
// third in these cases.
TEST(MountAction, HomeReloadsOrLosesTheItemElsewhereOnlyTheTree) {
    const TMountAction addedHome = MountAction(true, EXPLORER_ITEM_MYCOMPUTER, true);
    EXPECT_TRUE(addedHome.Reload);
    EXPECT_FALSE(addedHome.RemoveItem);
    EXPECT_TRUE(addedHome.ReloadTree);
    const TMountAction removedHome = MountAction(false, EXPLORER_ITEM_MYCOMPUTER, false);
    EXPECT_FALSE(removedHome.Reload);
    EXPECT_TRUE(removedHome.RemoveItem);
    EXPECT_FALSE(removedHome.ReloadTree);
    const TMountAction folder = MountAction(true, EXPLORER_ITEM_FOLDER, true);
    EXPECT_FALSE(folder.Reload);
    EXPECT_FALSE(folder.RemoveItem);
    EXPECT_TRUE(folder.ReloadTree);
}

TEST(WatchEnd, ClosesOnlyForTheCurrentStateOrSubState) {
    const TGUID state = QUuid::createUuid();
    const TGUID sub = QUuid::createUuid();
    EXPECT_TRUE(WatchEndClosesWindow(state, state, sub));
    EXPECT_TRUE(WatchEndClosesWindow(sub, state, sub));
    EXPECT_FALSE(WatchEndClosesWindow(QUuid::createUuid(), state, sub));
    // Three null identifiers are equal to each other, but a match between nulls must not close the
    // window.
    EXPECT_FALSE(WatchEndClosesWindow(TGUID(), TGUID(), TGUID()));
}

TEST(WatchEnd, TheNearestExistingFolderAboveAGoneOne) {
    const auto existing = [](const QStringList& folders) {
        // Captures the list by value, because the predicate is called after this lambda's own
        // argument may be gone.
        return [folders](const QString& path) { return folders.contains(path); };
    };
    EXPECT_EQ(NearestExistingFolder(QStringLiteral("/home/u/Pictures/Trip/Beach"),
                                    existing({QStringLiteral("/"), QStringLiteral("/home/u/Pictures")})),
              QStringLiteral("/home/u/Pictures"));
    // A trailing slash does not count as a level of its own.
    EXPECT_EQ(NearestExistingFolder(QStringLiteral("/home/u/Trip/"), existing({QStringLiteral("/")})),
              QStringLiteral("/"));
    // No existing folder on the way up gives an empty string, so callers have to be ready for
    // that.
    EXPECT_EQ(NearestExistingFolder(QStringLiteral("/home/u/Trip"), existing({})), QString());
    // The search starts above the given path, so the root has no candidate even though it exists
    // itself.
    EXPECT_EQ(NearestExistingFolder(QStringLiteral("/"), existing({QStringLiteral("/")})), QString());
    EXPECT_EQ(NearestExistingFolder(QString(), existing({QStringLiteral("/")})), QString());
}

} // namespace
