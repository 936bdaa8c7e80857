/*
 * Tests the rules behind the explorer's list: zoom steps, icon sizes and default views, the
 * settings key of a place, sorting and the text filter. The rules are called directly with plain
 * values, mostly from tables of inputs and expected results, and no window is opened. For sorting,
 * file infos are turned into sort items, ordered as positions and mapped back to names, so the
 * infos must keep their order in between.
 */
#include "uExplorerListFilter.h"
#include "uExplorerListSort.h"
#include "uExplorerTypes.h"
#include "uExplorerZoom.h"
#include "uSettings.h"

#include <gtest/gtest.h>

namespace {

// In picks ExplorerZoomIn or ExplorerZoomOut. Expected holds the view, the item size and whether
// the view mode must be set, in that order.
struct TZoomCase {
    int View;
    int Size;
    bool In;
    TExplorerZoomStep Expected;
};

TEST(ExplorerListRules, ZoomSteps) {
    // Thumbnails move in steps of 10: 545 grows to 555, while 550 stays put with the mode flag
    // set. Going down, 95 gives 85, and at 85 the view changes instead: thumbnails, tile, icons,
    // small icons, list. The list and the grid stay as they are at 85. Small icons at 80 come out
    // as a list at 85, so the size is lifted to the lower limit.
    const TZoomCase cases[] = {
        {ExplorerViewThumbnails, 545, true, {ExplorerViewThumbnails, 555, false}},
        {ExplorerViewThumbnails, 550, true, {ExplorerViewThumbnails, 550, true}},
        {ExplorerViewThumbnails, 95, false, {ExplorerViewThumbnails, 85, false}},
        {ExplorerViewThumbnails, 85, false, {ExplorerViewTile, 85, true}},
        {ExplorerViewTile, 85, false, {ExplorerViewIcons, 85, true}},
        {ExplorerViewIcons, 85, false, {ExplorerViewSmallIcons, 85, true}},
        {ExplorerViewSmallIcons, 80, false, {ExplorerViewList, 85, true}},
        {ExplorerViewList, 85, false, {ExplorerViewList, 85, true}},
        {ExplorerViewGrid, 85, false, {ExplorerViewGrid, 85, true}},
        // Other modes only store the smaller size.
        {ExplorerViewIcons, 200, false, {ExplorerViewIcons, 190, false}},
        {ExplorerViewIcons, 200, true, {ExplorerViewTile, 200, true}},
        {ExplorerViewSmallIcons, 200, true, {ExplorerViewIcons, 200, true}},
        {ExplorerViewList, 200, true, {ExplorerViewSmallIcons, 200, true}},
        {ExplorerViewTile, 200, true, {ExplorerViewThumbnails, 200, true}},
        {ExplorerViewGrid, 200, true, {ExplorerViewList, 200, true}},
    };
    for (const TZoomCase& c : cases) {
        const TExplorerZoomStep step =
            c.In ? ExplorerZoomIn(c.View, c.Size) : ExplorerZoomOut(c.View, c.Size);
        EXPECT_EQ(step.View, c.Expected.View) << c.View << " " << c.Size << " " << c.In;
        EXPECT_EQ(step.ItemSize, c.Expected.ItemSize) << c.View << " " << c.Size << " " << c.In;
        EXPECT_EQ(step.SetViewMode, c.Expected.SetViewMode) << c.View << " " << c.Size << " " << c.In;
    }
}

// Only thumbnails follow the size passed in; the other modes have a fixed image size, whatever the
// 210 says.
TEST(ExplorerListRules, ImageSizeOfModes) {
    EXPECT_EQ(ListViewTypeToSize(ExplorerViewThumbnails, 210), 210);
    EXPECT_EQ(ListViewTypeToSize(ExplorerViewIcons, 210), 32);
    EXPECT_EQ(ListViewTypeToSize(ExplorerViewSmallIcons, 210), 16);
    EXPECT_EQ(ListViewTypeToSize(ExplorerViewList, 210), 16);
    EXPECT_EQ(ListViewTypeToSize(ExplorerViewTile, 210), 48);
    EXPECT_EQ(ListViewTypeToSize(ExplorerViewGrid, 210), 32);
}

TEST(ExplorerListRules, PlaceDefaults) {
    for (int type : {EXPLORER_ITEM_MYCOMPUTER, EXPLORER_ITEM_NETWORK, EXPLORER_ITEM_WORKGROUP,
                     EXPLORER_ITEM_COMPUTER, EXPLORER_ITEM_CALENDAR, EXPLORER_ITEM_PERSON_LIST,
                     EXPLORER_ITEM_GROUP_LIST, EXPLORER_ITEM_COLLECTION})
        EXPECT_EQ(ExplorerDefaultViewOfPlace(type), ExplorerViewTile) << type;
    for (int type : {EXPLORER_ITEM_FOLDER, EXPLORER_ITEM_SHARE, EXPLORER_ITEM_GROUP, EXPLORER_ITEM_SHELF,
                     EXPLORER_ITEM_CALENDAR_YEAR, EXPLORER_ITEM_SEARCH})
        EXPECT_EQ(ExplorerDefaultViewOfPlace(type), ExplorerViewThumbnails) << type;
}

// The backslash separates the levels of a key, so one inside a place name must not survive:
// "Groups\Trip:1" becomes "Groups_Trip_1", with the colon replaced as well. Forward slashes stay.
// A trailing slash is dropped, so a folder has one key with or without it, but the root "/" is
// kept, as nothing would be left of it. An empty place gives the Views key itself.
TEST(ExplorerListRules, PlaceKeys) {
    const QString base = GetCollectionRegKey(QStringLiteral("/data/my.photodb"));
    EXPECT_EQ(ExplorerViewSettingsKey(QStringLiteral("/data/my.photodb"), QString()), base + "\\Views");
    EXPECT_EQ(ExplorerViewSettingsKey(QStringLiteral("/data/my.photodb"), QStringLiteral("/home/a/pics/")),
              base + "\\Views\\/home/a/pics");
    EXPECT_EQ(ExplorerViewSettingsKey(QStringLiteral("/data/my.photodb"), QStringLiteral("Groups\\Trip:1")),
              base + "\\Views\\Groups_Trip_1");
    EXPECT_EQ(ExplorerViewSettingsKey(QStringLiteral("/data/my.photodb"), QStringLiteral("/")),
              base + "\\Views\\/");
}

// Builds an info under "/pics/". The view count is set on the finished object, the other values
// through the fields.
std::unique_ptr<TExplorerFileInfo> Info(const QString& name, int kind, int rating = 0, int views = 0,
                                        qint64 size = 0) {
    TExplorerFileInfoFields fields;
    fields.FileName = QStringLiteral("/pics/") + name;
    fields.FileType = kind;
    fields.Rating = rating;
    fields.FileSize = size;
    auto info = NewExplorerFileInfo(fields);
    info->ViewCount = views;
    return info;
}

// Each item carries its index in infos as its position, and SortedPositions returns those
// positions in the new order. They lead back to the names.
QStringList Sorted(const std::vector<std::unique_ptr<TExplorerFileInfo>>& infos, int method,
                   const TModifiedTime& modified = {}) {
    TSortItems items;
    for (size_t i = 0; i < infos.size(); ++i)
        items.push_back(MakeSortItem(int(i), *infos[i], method, modified));
    QStringList names;
    // "/pics/" is 6 characters long, so mid(6) leaves the bare name given to Info.
    for (int position : SortedPositions(items, method))
        names.append(infos[size_t(position)]->FileName.mid(6));
    return names;
}

TEST(ExplorerListRules, SortMethods) {
    // The infos are added in an order that matches none of the sorted results, and names, ratings,
    // views and sizes disagree with one another, so sorting by the wrong value shows up.
    std::vector<std::unique_ptr<TExplorerFileInfo>> infos;
    infos.push_back(Info("img10.jpg", EXPLORER_ITEM_IMAGE, 5, 3, 300));
    infos.push_back(Info("Zeta", EXPLORER_ITEM_FOLDER));
    infos.push_back(Info("img2.jpg", EXPLORER_ITEM_IMAGE, 1, 9, 100));
    infos.push_back(Info("alpha.png", EXPLORER_ITEM_IMAGE, 3, 1, 200));
    infos.push_back(Info("beta", EXPLORER_ITEM_FOLDER));
    infos.push_back(Info("Notes.TXT", EXPLORER_ITEM_FILE, 0, 0, 50));

    // Folders come first and case is ignored: beta before Zeta, Notes.TXT last. Digits compare as
    // characters, so img10 comes before img2.
    EXPECT_EQ(Sorted(infos, ExplorerSortFileName),
              QStringList({"beta", "Zeta", "alpha.png", "img10.jpg", "img2.jpg", "Notes.TXT"}));
    // Here digits compare as numbers, so img2 comes before img10. The folders must take the first
    // two places, but their order between themselves is left open.
    const QStringList byNumber = Sorted(infos, ExplorerSortNumber);
    EXPECT_TRUE(byNumber.mid(0, 2).contains("beta") && byNumber.mid(0, 2).contains("Zeta"));
    EXPECT_LT(byNumber.indexOf("img2.jpg"), byNumber.indexOf("img10.jpg"));
    // Folders rate -1: before every file; then the lowest rating.
    EXPECT_EQ(Sorted(infos, ExplorerSortRating),
              QStringList({"beta", "Zeta", "Notes.TXT", "img2.jpg", "alpha.png", "img10.jpg"}));
    // The highest count comes first: 9, 3, 1. The remaining three have no views, so their order is
    // not checked.
    EXPECT_EQ(Sorted(infos, ExplorerSortViews).mid(0, 3),
              QStringList({"img2.jpg", "img10.jpg", "alpha.png"}));
    // Folders come first, as by name.
    EXPECT_EQ(Sorted(infos, ExplorerSortSize),
              QStringList({"beta", "Zeta", "Notes.TXT", "img2.jpg", "alpha.png", "img10.jpg"}));
    // The two jpg files come before the png and the text file, and files of the same type stand as
    // they do by name.
    EXPECT_EQ(Sorted(infos, ExplorerSortType),
              QStringList({"beta", "Zeta", "img10.jpg", "img2.jpg", "alpha.png", "Notes.TXT"}));
    // Gives the jpg files the earlier time, 1.0, and the rest 2.0. The earlier time sorts first,
    // after the folders; alpha.png and Notes.TXT are equal at 2.0 and come out as by name.
    const TModifiedTime modified = [](const QString& name) { return name.endsWith(".jpg") ? 1.0 : 2.0; };
    EXPECT_EQ(Sorted(infos, ExplorerSortModified, modified),
              QStringList({"beta", "Zeta", "img10.jpg", "img2.jpg", "alpha.png", "Notes.TXT"}));
    // "No sorting" keeps the order the records give (the window numbers them by delivery).
    EXPECT_EQ(Sorted(infos, ExplorerSortNone),
              QStringList({"img10.jpg", "Zeta", "img2.jpg", "alpha.png", "beta", "Notes.TXT"}));
}

TEST(ExplorerListRules, SortReappliedAfterLoadSkipsRating) {
    for (int method : {ExplorerSortFileName, ExplorerSortSize, ExplorerSortType, ExplorerSortModified,
                       ExplorerSortNumber, ExplorerSortViews})
        EXPECT_TRUE(SortReappliedAfterLoad(method)) << method;
    EXPECT_FALSE(SortReappliedAfterLoad(ExplorerSortRating));
    EXPECT_FALSE(SortReappliedAfterLoad(ExplorerSortNone));
}

// "No sorting" puts the rows back by their number of delivery, whatever order they are in now.
TEST(ExplorerListRules, NoSortingOrdersByDelivery) {
    TSortItems items(3);
    // Row 0 was delivered last, row 1 first and row 2 second, so the rows must come back as 1, 2,
    // 0.
    const qint64 delivered[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        items[size_t(i)].Position = i;
        items[size_t(i)].IntKey = delivered[i];
        // Row 0 is marked as a folder and still has to come last: without sorting, folders are not
        // moved to the front.
        items[size_t(i)].Folder = i == 0;
    }
    EXPECT_EQ(SortedPositions(items, ExplorerSortNone), std::vector<int>({1, 2, 0}));
}

// The sort kept from an earlier start: any value that names no "Sort by" entry is "No sorting".
TEST(ExplorerListRules, StoredSortMethod) {
    for (int method : {ExplorerSortNone, ExplorerSortFileName, ExplorerSortSize, ExplorerSortViews,
                       ExplorerSortDimensions})
        EXPECT_EQ(StoredSortMethod(method), method);
    // Tries a value below the range, the first one above it and one far off. The middle one relies
    // on ExplorerSortDimensions being the highest method; a method added after it would make this
    // check fail.
    for (int value : {-2, ExplorerSortDimensions + 1, 1000})
        EXPECT_EQ(StoredSortMethod(value), ExplorerSortNone) << value;
}

// Text is what the user types; the mask is built from it in the test. Visible says whether an item
// with this caption and description stays in the list.
struct TFilterCase {
    const char* Caption;
    const char* Description;
    const char* Text;
    bool MatchCase;
    bool Visible;
};

TEST(ExplorerListRules, FilterMatches) {
    // Text without a star is searched for anywhere, while "*.jpg" must fit the whole caption, so
    // "photo.jpeg" and "photo.jpg.txt" drop out. "*." stands for names without a dot: README stays
    // and readme.md goes, even when its description has no dot. Plain text may also match in the
    // description, as "beach" does.
    const TFilterCase cases[] = {
        {"xABCy.jpg", "", "abc", false, true},
        {"xABCy.jpg", "", "abc", true, false},
        {"photo.jpg", "", "*.jpg", false, true},
        {"photo.jpeg", "", "*.jpg", false, false},
        {"photo.jpg.txt", "", "*.jpg", false, false},
        {"README", "", "*.", false, true},
        {"readme.md", "", "*.", false, false},
        {"readme.md", "no dot here", "*.", false, false},
        {"a.jpg", "sunset beach ", "beach", false, true},
        {"a.jpg", "sunset beach ", "forest", false, false},
        {"a.jpg", "  Holidays ", "holi", false, true},
    };
    for (const TFilterCase& c : cases) {
        // The same MatchCase goes to both calls. Without it the mask is already in lower case, so
        // the match has to ignore case as well, or "abc" would miss "xABCy.jpg".
        const QString mask = ExplorerFilterMask(QString::fromUtf8(c.Text), true, c.MatchCase);
        EXPECT_EQ(ExplorerFilterMatches(QString::fromUtf8(c.Caption), QString::fromUtf8(c.Description), mask,
                                        c.MatchCase),
                  c.Visible)
            << c.Caption << " / " << c.Text;
    }
}

TEST(ExplorerListRules, FilterMaskAndDescription) {
    // Plain text gets a star on both sides and is lowered unless case matters. Text with a star of
    // its own, such as "*.JPG", gets no more. With the second argument false the text is ignored
    // and the mask is "*", which lets all items through.
    EXPECT_EQ(ExplorerFilterMask(QStringLiteral("AbC"), true, false), QStringLiteral("*abc*"));
    EXPECT_EQ(ExplorerFilterMask(QStringLiteral("AbC"), true, true), QStringLiteral("*AbC*"));
    EXPECT_EQ(ExplorerFilterMask(QStringLiteral("*.JPG"), true, false), QStringLiteral("*.jpg"));
    EXPECT_EQ(ExplorerFilterMask(QStringLiteral("abc"), false, false), QStringLiteral("*"));
    TMediaItem item;
    item.Comment = QStringLiteral("At the sea");
    item.KeyWords = QStringLiteral("beach");
    // Each group is written as a code in braces followed by its name between "[#" and "#]". Only
    // the names go into the description, each followed by a blank.
    item.Groups = QStringLiteral("${AAA}[#Summer trip#]${BBB}[#Family#]");
    // The parts are the comment and a blank, the keywords, then the group names. No blank is put
    // between the keywords and the first group, hence "beachSummer trip".
    EXPECT_EQ(ExplorerFilterDescription(item), QStringLiteral("At the sea beachSummer trip Family "));
}

} // namespace
