#include "uColorUtils.h"
#include "uDatabaseSearchParameters.h"
#include "uExplorerSearchRules.h"

#include <gtest/gtest.h>

namespace {

// Mode 0 searches files, 1 images and 2 the collection; Path and PType give the place where the
// search starts. Expected is compared with the action's Path, which holds a destination for
// Navigate, the filter text for Filter and nothing for Stay.
struct TPathCase {
    const char* Name;
    int Mode;
    QString Path;
    int PType;
    QString Query;
    TSearchAction::TKind Kind;
    QString Expected;
    bool Quiet;
    TSearchAction::TUsage Usage;
};

using K = TSearchAction::TKind;
using U = TSearchAction::TUsage;

TEST(ExplorerSearchRules, MakeSearchPathByModeAndPlace) {
    const TPathCase cases[] = {
        {"files", 0, "/tmp/P", EXPLORER_ITEM_FOLDER, "Beach", K::Navigate, "/tmp/P::files://beach", false,
         U::Files},
        {"images", 1, "/tmp/P", EXPLORER_ITEM_FOLDER, "Beach", K::Navigate, "/tmp/P::images://beach", false,
         U::Images},
        {"collection", 2, "/tmp/P", EXPLORER_ITEM_FOLDER, "Beach", K::Navigate, "::db://Beach", false,
         U::Collection},
        {"empty returns quietly", 0, "/tmp/P::files://beach", EXPLORER_ITEM_SEARCH, "", K::Navigate, "/tmp/P",
         true, U::None},
        {"a new search from a search keeps the folder", 1, "/tmp/P::files://beach", EXPLORER_ITEM_SEARCH,
         "Sea", K::Navigate, "/tmp/P::images://sea", false, U::Images},
        {"the folder is exact, no drive completion", 0, "/media/D:", EXPLORER_ITEM_DRIVE, "x", K::Navigate,
         "/media/D:::files://x", false, U::Files},
        {"group list filters", 0, "Groups\\", EXPLORER_ITEM_GROUP_LIST, "Trip", K::Filter, "Trip", false,
         U::None},
        {"shelf filters", 1, "Shelf", EXPLORER_ITEM_SHELF, "a", K::Filter, "a", false, U::None},
        {"collection mode on the group list searches", 2, "Groups\\", EXPLORER_ITEM_GROUP_LIST, "Trip",
         K::Navigate, "::db://Trip", false, U::Collection},
        {"empty on a collection search goes home", 2, "::db://x", EXPLORER_ITEM_SEARCH, "", K::Navigate, "",
         true, U::None},
        {"empty in the calendar stays", 2, "Date", EXPLORER_ITEM_CALENDAR, "", K::Stay, "", false, U::None},
        {"empty in a calendar year stays", 0, "Date\\2021", EXPLORER_ITEM_CALENDAR_YEAR, "", K::Stay, "",
         false, U::None},
        {"empty in a folder stays", 0, "/tmp/P", EXPLORER_ITEM_FOLDER, "", K::Stay, "", false, U::None},
    };
    for (const TPathCase& c : cases) {
        // The same text goes in for both query arguments, so these rows say nothing about how the
        // two differ.
        const TSearchAction action = MakeSearchPath(c.Mode, ExplorerPath(c.Path, c.PType), c.Query, c.Query);
        EXPECT_EQ(action.Kind, c.Kind) << c.Name;
        EXPECT_EQ(action.Path, c.Expected) << c.Name;
        EXPECT_EQ(action.Quiet, c.Quiet) << c.Name;
        EXPECT_EQ(action.Usage, c.Usage) << c.Name;
    }
}

// Runs the initialiser rather than relying on the constructor alone, so that each test starts from
// the values the path writer treats as unset.
TDatabaseSearchParameters Fresh() {
    TDatabaseSearchParameters parameters;
    InitExtendedSearchParameters(parameters);
    return parameters;
}

TEST(ExplorerSearchRules, AnUntouchedPanelSearchesEverything) {
    TDatabaseSearchParameters parameters = Fresh();
    ApplyExtendedSearchPanel(parameters, TExtendedSearchPanel());
    EXPECT_EQ(ExtendedSearchPath(parameters), QStringLiteral("::db://"));
}

// Change may edit both objects: rating and sort sit in the parameters, while text, groups, persons
// and colours start in the panel.
struct TPanelCase {
    const char* Name;
    std::function<void(TDatabaseSearchParameters&, TExtendedSearchPanel&)> Change;
    QString Expected;
};

TEST(ExplorerSearchRules, ThePanelsStateBecomesTheSearchPath) {
    const TPanelCase cases[] = {
        {"rating to 4", [](auto& p, auto&) { p.RatingTo = 4; }, "::db://;RatingTo=4"},
        {"rating to 5", [](auto& p, auto&) { p.RatingTo = 5; }, "::db://"},
        {"rating from 0", [](auto& p, auto&) { p.RatingFrom = 0; }, "::db://"},
        {"sort by rating", [](auto& p, auto&) { p.SortMode = dsmRating; }, "::db://"},
        {"sort by name", [](auto& p, auto&) { p.SortMode = dsmName; }, "::db://;SortBy=Name"},
        {"sort by view count", [](auto& p, auto&) { p.SortMode = dsmViews; }, "::db://;SortBy=Views"},
        {"ascending", [](auto& p, auto&) { p.SortDescending = false; }, "::db://;SortAsc=1"},
        {"a semicolon is a space", [](auto&, auto& panel) { panel.Text = "a;b"; }, "::db://a b"},
        {"black and white alone", [](auto&, auto& panel) { panel.BlackWhite = true; }, "::db://;Colors=BW"},
        {"persons",
         [](auto&, auto& panel) {
             // The names are joined by commas. The mode is written along with them although it was
             // not changed, while without persons it does not appear.
             panel.Persons = QStringList{"Ann", "Bo"};
         },
         "::db://;Persons=Ann,Bo;PersonsMode=or"},
        {"the Part's example",
         [](auto& p, auto& panel) {
             panel.Text = "sunset";
             p.RatingFrom = 3;
             p.SortMode = dsmDate;
             p.SortDescending = false;
             panel.Groups = QStringList{"Trips", "Family"};
             p.GroupsAnd = true;
             // This array counts from 0 while SwatchColor counts from 1, so entry 0 is swatch 1,
             // written as 0000FF. Black and white follows the swatches as BW.
             panel.Swatches[0] = true;
             panel.BlackWhite = true;
         },
         "::db://"
         "sunset;RatingFrom=3;SortBy=Date;SortAsc=1;Groups=Trips,Family;GroupsMode=and;Colors=0000FF,BW"},
    };
    for (const TPanelCase& c : cases) {
        // Made anew for each row, so one row's changes cannot reach the next.
        TDatabaseSearchParameters parameters = Fresh();
        TExtendedSearchPanel panel;
        c.Change(parameters, panel);
        // Has to follow Change, because it carries the panel's state into the parameters from
        // which the path is built.
        ApplyExtendedSearchPanel(parameters, panel);
        EXPECT_EQ(ExtendedSearchPath(parameters), c.Expected) << c.Name;
    }
}

// The panel with every condition set: what a command does not take goes back to a fresh panel's.
TEST(ExplorerSearchRules, ACommandDropsThePanelsConditionsItDoesNotTake) {
    const auto everything = [](const QString& text) {
        TDatabaseSearchParameters p = Fresh();
        p.Text = text;
        p.RatingFrom = 2;
        p.RatingTo = 4;
        // Dates are day numbers counted from 30 December 1899: 40000 is written as 2009.07.06 and
        // 41000, a thousand days later, as 2012.04.01.
        p.DateFrom = 40000;
        p.DateTo = 41000;
        p.Groups = QStringList{"G"};
        p.Persons = QStringList{"P"};
        p.Colors = QStringList{"BW"};
        p.SortMode = dsmName;
        p.SortDescending = false;
        p.ShowPrivate = true;
        p.ShowHidden = true;
        return p;
    };
    // The full tail of conditions, in the order they are written. It is expected unchanged when
    // nothing is dropped.
    const QString all =
        ";RatingFrom=2;RatingTo=4;DateFrom=2009.07.06;DateTo=2012.04.01;SortBy=Name;SortAsc=1;"
        "Groups=G;GroupsMode=or;Persons=P;PersonsMode=or;Private=1;Hidden=1;Colors=BW";
    // A command begins with ":" or "%:" and has more after it; a lone colon is an ordinary word.
    // None of the commands listed keeps groups, persons, colours or the hidden flag, which survive
    // only with plain words.
    const struct {
        const char* Name;
        QString Text;
        QString Expected;
    } cases[] = {
        {"words take everything", "cat", "::db://cat" + all},
        {"a colon alone is a word", ":", "::db://:" + all},
        {"the duplicates take nothing", ":Duplicates:", "::db://:Duplicates:"},
        {"the deleted files take the rating, sort and private flag",
         ":deletedfiles:", "::db://:deletedfiles:;RatingFrom=2;RatingTo=4;SortBy=Name;SortAsc=1;Private=1"},
        {"a keyword takes the rating, dates, sort and private flag", ":KeyWord(cat):",
         "::db://:KeyWord(cat):;RatingFrom=2;RatingTo=4;DateFrom=2009.07.06;DateTo=2012.04.01;SortBy=Name;"
         "SortAsc=1;Private=1"},
        {"a folder takes the sort and private flag",
         ":Folder(~/A):", "::db://:Folder(~/A):;SortBy=Name;SortAsc=1;Private=1"},
        {"\"%:\" is the same command",
         "%:Similar(3):", "::db://%:Similar(3):;SortBy=Name;SortAsc=1;Private=1"},
    };
    for (const auto& c : cases) {
        TDatabaseSearchParameters parameters = everything(c.Text);
        DropConditionsNotTaken(parameters);
        EXPECT_EQ(ExtendedSearchPath(parameters), c.Expected) << c.Name;
    }
}

// The quick box's collection search shows private and hidden photos as the Search tab's options say,
// where the typed search takes them.
TEST(ExplorerSearchRules, TheQuickSearchTakesTheSearchTabsOptions) {
    // The options are appended to a collection path, but only where its text takes them: the
    // folder command accepts Private=1, the duplicates drop both flags. A path that is not a
    // collection search comes back unchanged, even with both options set.
    const struct {
        const char* Name;
        QString Path;
        bool Private;
        bool Hidden;
        QString Expected;
    } cases[] = {
        {"no option", "::db://IMG", false, false, "::db://IMG"},
        {"private photos", "::db://IMG", true, false, "::db://IMG;Private=1"},
        {"hidden photos", "::db://IMG", false, true, "::db://IMG;Hidden=1"},
        {"both", "::db://IMG", true, true, "::db://IMG;Private=1;Hidden=1"},
        {"a command that takes the private flag", "::db://:Folder(~/A):", true, false,
         "::db://:Folder(~/A):;Private=1"},
        {"the duplicates take neither", "::db://:Duplicates:", true, true, "::db://:Duplicates:"},
        {"a folder search stays", "/home/a::files://img", true, true, "/home/a::files://img"},
    };
    for (const auto& c : cases) {
        // Only the two flags differ from a fresh set, so nothing else in the options can influence
        // the result.
        TDatabaseSearchParameters options = Fresh();
        options.ShowPrivate = c.Private;
        options.ShowHidden = c.Hidden;
        EXPECT_EQ(WithSearchOptions(c.Path, options), c.Expected) << c.Name;
    }
}

TEST(ExplorerSearchRules, SwatchesAreTheColourBucketsAndGreyByLuminance) {
    const QStringList expected{"0000FF", "0066FF", "00FFFF", "008000", "808000", "FF0000",
                               "800080", "BF98FF", "FFFFFF", "808080", "000000", "185488"};
    // Swatches are numbered from 1 and the list from 0, hence the minus one. The strings put blue
    // first and red last, which is why swatch 1, hinted as Red, is 0000FF.
    for (int swatch = 1; swatch <= SearchSwatchCount; ++swatch)
        EXPECT_EQ(ColorToDBString(SwatchColor(swatch)), expected[swatch - 1]) << swatch;
    EXPECT_EQ(SwatchHint(1), QStringLiteral("Red"));
    EXPECT_EQ(SwatchHint(12), QStringLiteral("Brown"));
    // Red: 77 * 255 / 256 = 76 in every channel.
    EXPECT_EQ(SwatchGrey(0x0000FF), TColor(0x4C4C4C));
    // White must stay white, so the channel weights may not add up to less than 256: a sum of 255
    // would give 255 * 255 / 256 = 254.
    EXPECT_EQ(SwatchGrey(0xFFFFFF), TColor(0xFFFFFF));
}

TEST(ExplorerSearchRules, SortCaptionsByTheirValue) {
    EXPECT_EQ(SearchSortCaption(dsmViews), QStringLiteral("Sort by view count"));
    EXPECT_EQ(SearchSortCaption(dsmRating), QStringLiteral("Sort by rating"));
    // This sort mode has no caption, and the result is an empty string rather than another mode's
    // text.
    EXPECT_EQ(SearchSortCaption(dsmComparing), QString());
}

} // namespace

TEST(ExplorerSearchRules, AnEmptyListSaysWhyWhereThereIsAReason) {
    const QString notFound = QStringLiteral("not found");
    // The deleted and duplicate places have texts of their own, a search returns the text passed
    // in by the caller, and a plain folder or collection gives an empty string, so an empty list
    // there goes unexplained.
    const struct {
        int PlaceType;
        bool Search;
        QString Expected;
    } cases[] = {
        {EXPLORER_ITEM_COLLECTION_DELETED, false, NoMissedItemsText},
        {EXPLORER_ITEM_COLLECTION_DUPLICATES, false, NoDuplicatesText},
        {EXPLORER_ITEM_SEARCH, true, notFound},
        {EXPLORER_ITEM_FOLDER, false, QString()},
        {EXPLORER_ITEM_COLLECTION, false, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmptyListText(c.PlaceType, c.Search, notFound), c.Expected) << c.PlaceType;
}
