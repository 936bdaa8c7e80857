#include "Zarvik.PathProviders.FileSystem.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uDatabaseSearchParameters.h"
#include "uDateUtils.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerProvidersInit.h"
#include "uExplorerSearchProviders.h"
#include "uLanguage.h"
#include "uTranslate.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace Zarvik;

namespace {

// Zero is passed beside the date, so two calls for the same day compare equal, and the result can
// be checked against a date that FromString read.
TDateTime Day(int year, int month, int day) {
    return EncodeDateTimeValue(QDate(year, month, day), 0);
}

// Ownership moves from the base pointer to the derived one through release(). The path must be one
// that the provider turns into a search item, because callers use the result without a null check.
// The provider is a local, so the item outlives it.
std::unique_ptr<TSearchItem> SearchItem(const QString& path) {
    TSearchProvider provider;
    std::unique_ptr<TPathItem> item = provider.CreateFromPath(path);
    return std::unique_ptr<TSearchItem>(dynamic_cast<TSearchItem*>(item.release()));
}

QString Description(const QString& term) {
    return SearchItem(QStringLiteral("::db://") + term)->GetSearchDescription();
}

// The two dates are written even when they hold their defaults, while ratings, sort, lists and
// flags stay out of the text until they differ or have entries.
TEST(DatabaseSearchParameters, NewParametersWriteTheirDates) {
    TDatabaseSearchParameters parameters;
    parameters.Text = QStringLiteral("cat");
    EXPECT_EQ(parameters.ToString(), QStringLiteral("cat;DateFrom=1900.01.01;DateTo=2100.01.01"));
}

// PersonsAnd is the one condition left at its default here, to show that its mode is still written
// once there are persons.
TEST(DatabaseSearchParameters, EveryConditionGoesAndComesBack) {
    TDatabaseSearchParameters parameters;
    parameters.Text = QStringLiteral("sea");
    parameters.RatingFrom = 1;
    parameters.RatingTo = 4;
    parameters.DateFrom = Day(2010, 3, 4);
    parameters.DateTo = Day(2011, 12, 31);
    parameters.SortMode = dsmViews;
    parameters.SortDescending = false;
    parameters.Groups = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    parameters.GroupsAnd = true;
    parameters.Persons = QStringList{QStringLiteral("Ann")};
    parameters.ShowPrivate = true;
    parameters.ShowHidden = true;
    parameters.Colors = QStringList{QStringLiteral("BW"), QStringLiteral("0000FF")};
    const QString text = parameters.ToString();
    // Keys come in a fixed order, and list entries are joined by commas. SortDescending = false is
    // written the other way round, as SortAsc=1. PersonsMode=or appears because the persons list
    // has an entry; with an empty list no mode is written.
    EXPECT_EQ(text,
              QStringLiteral("sea;RatingFrom=1;RatingTo=4;DateFrom=2010.03.04;DateTo=2011.12.31;SortBy=Views;"
                             "SortAsc=1;Groups=x,y;GroupsMode=and;Persons=Ann;PersonsMode=or;Private=1;"
                             "Hidden=1;Colors=BW,0000FF"));
    TDatabaseSearchParameters back;
    back.FromString(text);
    // Writing the read parameters again compares all the conditions at once; the checks below look
    // at single fields, so that an error common to reading and writing would show.
    EXPECT_EQ(back.ToString(), text);
    EXPECT_EQ(back.DateFrom, parameters.DateFrom);
    EXPECT_EQ(back.Persons, parameters.Persons);
    EXPECT_FALSE(back.PersonsAnd);
}

TEST(DatabaseSearchParameters, ReadsTheTextForm) {
    TDatabaseSearchParameters parameters;
    // Private takes "true" as well as "1". The last part has an unknown key and two equals signs,
    // and it must not disturb the parts before it.
    parameters.FromString(QStringLiteral("a;SortAsc=1;Private=true;Groups=x,y;GroupsMode=and;Foo=1=2"));
    EXPECT_EQ(parameters.Text, QStringLiteral("a"));
    EXPECT_FALSE(parameters.SortDescending);
    EXPECT_TRUE(parameters.ShowPrivate);
    EXPECT_EQ(parameters.Groups, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(parameters.GroupsAnd);

    // The object still holds SortDescending = false from the text above, so the flag has to turn
    // back to true here.
    parameters.FromString(QStringLiteral("a;SortAsc=0"));
    EXPECT_TRUE(parameters.SortDescending);
}

// A part that cannot be read is skipped and leaves its field at the default: rating 0, sort by
// rating, not hidden. It neither ends the reading nor becomes part of the text, which is "t" in
// each row.
TEST(DatabaseSearchParameters, IgnoresWhatItCannotRead) {
    const struct {
        const char* Name;
        QString Text;
        int RatingFrom;
        int SortMode;
        bool ShowHidden;
    } cases[] = {
        {"a value with two equals signs", "t;RatingFrom=3=4", 0, dsmRating, false},
        {"no equals sign", "t;RatingFrom", 0, dsmRating, false},
        {"keys are case-sensitive", "t;ratingfrom=3;hidden=1", 0, dsmRating, false},
        {"no number", "t;RatingFrom=abc", 0, dsmRating, false},
        {"unknown sort", "t;SortBy=Colour", 0, dsmRating, false},
        {"sort by name", "t;SortBy=Name", 0, dsmName, false},
        {"hidden as a word", "t;Hidden=true;RatingFrom=2", 2, dsmRating, true},
        {"hidden neither 1 nor true", "t;Hidden=yes", 0, dsmRating, false},
    };
    for (const auto& c : cases) {
        // New parameters for each row keep a value read in one case from passing as the default in
        // the next.
        TDatabaseSearchParameters parameters;
        parameters.FromString(c.Text);
        EXPECT_EQ(parameters.Text, QStringLiteral("t")) << c.Name;
        EXPECT_EQ(parameters.RatingFrom, c.RatingFrom) << c.Name;
        EXPECT_EQ(parameters.SortMode, c.SortMode) << c.Name;
        EXPECT_EQ(parameters.ShowHidden, c.ShowHidden) << c.Name;
    }
}

// Reading an empty text is not a reset: the earlier text and rating stay. Reset() is the call that
// clears them.
TEST(DatabaseSearchParameters, AnEmptyTextChangesNothingAndSemicolonsBecomeBlanks) {
    TDatabaseSearchParameters parameters;
    parameters.Text = QStringLiteral("keep");
    parameters.RatingFrom = 2;
    parameters.FromString(QString());
    EXPECT_EQ(parameters.Text, QStringLiteral("keep"));
    EXPECT_EQ(parameters.RatingFrom, 2);

    TDatabaseSearchParameters semicolons;
    // The semicolon separates conditions, so a text that contains one cannot be written as it is.
    // Without the replacement, "b" and "c" would be read as conditions and dropped, leaving only
    // "a".
    semicolons.Text = QStringLiteral("a;b;c");
    TDatabaseSearchParameters back;
    back.FromString(semicolons.ToString());
    EXPECT_EQ(back.Text, QStringLiteral("a b c"));
}

TEST(DatabaseSearchParameters, ResetRestoresTheDefaults) {
    TDatabaseSearchParameters parameters;
    // Each part moves a field away from its default, so the checks after Reset() cannot pass by
    // chance.
    parameters.FromString(QStringLiteral("x;RatingTo=2;SortBy=ID;Colors=BW;Persons=p;PersonsMode=and"));
    parameters.Reset();
    // The leading semicolon follows an empty search text, and the two dates are present because
    // they are written at their defaults too.
    EXPECT_EQ(parameters.ToString(), QStringLiteral(";DateFrom=1900.01.01;DateTo=2100.01.01"));
    EXPECT_EQ(parameters.DateFrom, Day(1900, 1, 1));
    EXPECT_EQ(parameters.DateTo, Day(2100, 1, 1));
    EXPECT_TRUE(parameters.Persons.isEmpty());
    EXPECT_FALSE(parameters.PersonsAnd);
}

// Each row gives a term and the whole sentence expected for it. Ratings are whole numbers, so the
// inclusive bounds 2 and 4 read "between 2 and 4", while a single bound names the number beyond
// it: from 3 is "more than 2", up to 3 is "less than 4". An upper rating of 5 adds nothing.
TEST(SearchItem, DescribesTheTerm) {
    // The expected dates go through the same formatting function as the description, so the rows
    // do not depend on the short date format in use.
    const QString from = DateToShortDateString(Day(2010, 1, 2));
    const QString to = DateToShortDateString(Day(2011, 3, 4));
    // The bounds belong to the range: "more than" and "less than" name the day beyond.
    const QString dayBefore = DateToShortDateString(Day(2010, 1, 1));
    const QString dayAfter = DateToShortDateString(Day(2011, 3, 5));
    // A rating, date, person, group or colour condition replaces the quoted text, but the private
    // and hidden flags and the sort are added after it. Texts in the ":Name:" form keep their text
    // and take only some conditions: KeyWord takes rating and dates but not groups or hidden,
    // Folder takes private and sort but not rating, and Duplicates takes none. Colours are joined
    // by "and", their codes match in either letter case, and an unknown code such as 123456 is
    // shown as it is.
    const struct {
        const char* Name;
        QString Term;
        QString Expected;
    } cases[] = {
        {"text alone", "cat", "\"cat\""},
        {"blank text", "  ", "any photo"},
        {"nothing", "", "any photo"},
        {"a condition hides the text", "cat;RatingFrom=3", "rating more than 2"},
        {"both ratings", ";RatingFrom=2;RatingTo=4", "rating between 2 and 4"},
        {"upper rating alone", ";RatingTo=3", "rating less than 4"},
        {"upper rating of 5 says nothing", ";RatingFrom=1;RatingTo=5", "rating more than 0"},
        {"both dates", ";DateFrom=2010.01.02;DateTo=2011.03.04", "date between " + from + " and " + to},
        {"lower date", ";DateFrom=2010.01.02", "date more than " + dayBefore},
        {"upper date", ";DateTo=2011.03.04", "date less than " + dayAfter},
        {"persons, all", ";Persons=Ann,Bob;PersonsMode=and", "Ann and Bob on photo"},
        {"persons, any", ";Persons=Ann,Bob", "Ann or Bob on photo"},
        {"groups", ";Groups=Sea,Sun;GroupsMode=or", "with groups: Sea or Sun"},
        {"colours", ";Colors=0000FF,BW,123456,00ffff,808080",
         "with colors: Red and Black and white and 123456 and Yellow and Gray"},
        {"empty lists say nothing", ";Persons=;Groups=;Colors=", "any photo"},
        {"conditions in order", "x;Groups=G;RatingFrom=1;Persons=P",
         "rating more than 0, P on photo, with groups: G"},
        {"a command keeps its text, with the conditions it takes",
         ":KeyWord(cat):;RatingFrom=3;DateFrom=2010.01.02;Groups=G;Hidden=1",
         "\":KeyWord(cat):\", rating more than 2, date more than " + dayBefore},
        {"the duplicates take nothing", ":Duplicates:;RatingFrom=3;DateFrom=2010.01.02;Private=1;SortBy=Name",
         "\":Duplicates:\""},
        {"a folder takes the private flag and the sort", ":Folder(~/A):;RatingTo=2;Private=1;SortBy=ID",
         "\":Folder(~/A):\", including private, sort by ID, descending"},
        {"hidden and private", "cat;Private=1;Hidden=1", "\"cat\", including hidden and private"},
        {"private", ";Private=true", "any photo, including private"},
        {"sort ascending", ";SortBy=Name;SortAsc=1", "any photo, sort by name, ascending"},
        {"sort descending", ";SortBy=FileSize", "any photo, sort by file size, descending"},
        {"rating ascending", "a;SortAsc=1", "\"a\", sort by rating, ascending"},
    };
    // Sorting by rating in descending order is the default and goes unmentioned. A change of
    // either the field or the direction brings in both, so "a;SortAsc=1" gives "sort by rating,
    // ascending".
    for (const auto& c : cases)
        EXPECT_EQ(Description(c.Term), c.Expected) << c.Name;
}

// The description is placed in a sentence that depends on the item's class, followed by three
// dots. The quotes around a plain text belong to the description, which is why the rating
// condition has none.
TEST(SearchItem, IsNamedByItsTemplate) {
    EXPECT_EQ(SearchItem(QStringLiteral("::db://cat"))->GetDisplayName(),
              QStringLiteral("Search in collection for: \"cat\"..."));
    EXPECT_EQ(SearchItem(QStringLiteral("::db://cat;RatingFrom=3"))->GetDisplayName(),
              QStringLiteral("Search in collection for: rating more than 2..."));
    EXPECT_EQ(SearchItem(QStringLiteral("/tmp::files://*.png"))->GetDisplayName(),
              QStringLiteral("Search files for: \"*.png\"..."));
    EXPECT_EQ(SearchItem(QStringLiteral("/tmp::images://*.png"))->GetDisplayName(),
              QStringLiteral("Search files (with EXIF) for: \"*.png\"..."));
}

TEST(SearchItem, TranslatesItsTextsInTheirScopes) {
    // An existing manager has to go first, so that the next translation builds a new one through
    // the loader set below.
    FreeTranslateManager();
    SetLanguageLoader([](std::unique_ptr<TLanguage>& language, QString& code) {
        // "Red" stands in both scopes with different values, so the result shows which scope was
        // asked for a colour name.
        language = TLanguage::CreateFromXML(
            QStringLiteral("<language code=\"de\"><scope name=\"Path\">"
                           "<item name=\"Search in collection for: %s\" value=\"Suche in der Sammlung: %s\"/>"
                           "<item name=\"with colors: {0}\" value=\"mit Farben: {0}\"/>"
                           "<item name=\"and\" value=\"und\"/>"
                           "<item name=\"Red\" value=\"not this scope\"/></scope>"
                           "<scope name=\"Colors\"><item name=\"Red\" value=\"Rot\"/></scope></language>"));
        code = language->Code();
    });
    // "Black and white" has no entry and stays as it is. The "and" inside it is not replaced by
    // "und", because only the word that joins the colours is looked up on its own.
    EXPECT_EQ(SearchItem(QStringLiteral("::db://;Colors=0000FF,BW"))->GetDisplayName(),
              QStringLiteral("Suche in der Sammlung: mit Farben: Rot und Black and white..."));
    // Without this, tests that run later in the same process would get the German texts.
    FreeTranslateManager();
    SetLanguageLoader(TLanguageLoader());
}

TEST(SearchProvider, TheLastMatchingRuleMakesTheItem) {
    TSearchProvider provider;
    const struct {
        const char* Name;
        QString Path;
        const char* Kind; // "db", "files", "images" or "" for none
        QString SearchPath;
        QString SearchTerm;
    } cases[] = {
        {"collection", "::db://cat", "db", "", "cat"},
        {"marker in any ASCII case", "::DB://cat", "db", "", "cat"},
        {"files after a collection marker", "::db://x::files://y", "files", "", "x::files://y"},
        {"images", "/home/a/Pics::images://*.jpg", "images", "/home/a/Pics", "*.jpg"},
        {"images in upper case", "/p::IMAGES://m", "images", "/p", "m"},
        {"both markers", "/p::files://a::images://b", "images", "/p", "a::images://b"},
        {"a folder named with ::", "/p/a::b/c::files://*.png", "files", "/p/a::b/c", "*.png"},
        {"no :: before the first ://", "a://b::files://m", "files", "", ""},
        {"no search", "/home/a", "", "", ""},
        {"a collection marker later on", "x::db://cat", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString kind = QString::fromLatin1(c.Kind);
        // Supports() and CreateFromPath() have to agree: a path that is refused also yields a null
        // item.
        EXPECT_EQ(provider.Supports(c.Path), !kind.isEmpty());
        const std::unique_ptr<TPathItem> item = provider.CreateFromPath(c.Path);
        if (kind.isEmpty()) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        // An image search is also a file search by class, so the second cast succeeds for both
        // kinds. A plain file search is told apart by the first cast failing.
        EXPECT_EQ(dynamic_cast<TImageSearchItem*>(item.get()) != nullptr, kind == QStringLiteral("images"));
        EXPECT_EQ(dynamic_cast<TFileSearchItem*>(item.get()) != nullptr, kind != QStringLiteral("db"));
        EXPECT_EQ(dynamic_cast<TDBSearchItem*>(item.get()) != nullptr, kind == QStringLiteral("db"));
        const auto* search = dynamic_cast<TSearchItem*>(item.get());
        EXPECT_EQ(search->SearchPath(), c.SearchPath);
        EXPECT_EQ(search->SearchTerm(), c.SearchTerm);
        // The item gives back the full path as it was passed in, including the letter case of the
        // marker, even where the folder and term came out empty.
        EXPECT_EQ(item->GetPath(), c.Path);
        EXPECT_FALSE(item->GetCanHaveChildren());
        EXPECT_TRUE(provider.SupportsItem(item.get()));
    }
}

// The folder part of the path decides the parent: a directory, a drive for "/", or the home item
// when that part is empty, as in each collection search.
TEST(SearchProvider, AFileSearchLivesInItsFolder) {
    const QString folder = QDir::home().filePath(QStringLiteral("Pictures"));
    const auto images = SearchItem(folder + QStringLiteral("::images://*.jpg"));
    auto* parent = images->GetParent();
    ASSERT_NE(dynamic_cast<TDirectoryItem*>(parent), nullptr);
    EXPECT_EQ(parent->GetPath(), folder);
    // Asking twice returns the same object, so the parent is made once and kept.
    EXPECT_EQ(images->GetParent(), parent);

    const auto root = SearchItem(QStringLiteral("/::files://*.jpg"));
    ASSERT_NE(dynamic_cast<TDriveItem*>(root->GetParent()), nullptr);
    EXPECT_EQ(root->GetParent()->GetPath(), QStringLiteral("/"));

    // The temporary search item lives until the end of the full expression, so its parent is still
    // valid while the cast looks at it.
    EXPECT_NE(dynamic_cast<THomeItem*>(SearchItem(QStringLiteral("::files://*.jpg"))->GetParent()), nullptr);
    EXPECT_NE(dynamic_cast<THomeItem*>(SearchItem(QStringLiteral("::db://cat"))->GetParent()), nullptr);
}

TEST(SearchProvider, ACopyKeepsClassAndTerm) {
    const auto item = SearchItem(QStringLiteral("/p::images://*.gif"));
    // The image is loaded before copying, so that the copy has one to take over; its size is
    // checked at the end.
    item->LoadImage(0, 16);
    const std::unique_ptr<TPathItem> copy = item->Copy();
    // Copy() returns the base type, so the cast shows that the copy is still an image search and
    // not just some search item.
    const auto* search = dynamic_cast<TImageSearchItem*>(copy.get());
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->SearchPath(), QStringLiteral("/p"));
    EXPECT_EQ(search->SearchTerm(), QStringLiteral("*.gif"));
    EXPECT_EQ(copy->GetDisplayName(), item->GetDisplayName());
    ASSERT_NE(copy->Image(), nullptr);
    EXPECT_EQ(copy->Image()->GetGraphic().size(), QSize(16, 16));
}

TEST(SearchProvider, IsAskedFirstAndHasNoFeatures) {
    // The search provider has to end up at the front of the list although the explorer's providers
    // are registered second.
    RegisterPathProviders();
    RegisterExplorerProviders();
    TPathProviderManager& manager = PathProviderManager();
    const auto providers = manager.Providers();
    // Stops the test before the list is indexed, as a shorter list would make the access below
    // invalid.
    ASSERT_GE(providers.size(), 4u);
    EXPECT_NE(dynamic_cast<TSearchProvider*>(providers[0]), nullptr);
    const std::unique_ptr<TPathItem> item = manager.CreatePathItem(QStringLiteral("::db://cat"));
    EXPECT_NE(dynamic_cast<TDBSearchItem*>(item.get()), nullptr);
    // A folder's searches read as file-system paths too: the search is asked before the file system.
    EXPECT_NE(
        dynamic_cast<TImageSearchItem*>(manager.CreatePathItem(QStringLiteral("/tmp/P::images://cat")).get()),
        nullptr);
    const std::unique_ptr<TPathItem> files = manager.CreatePathItem(QStringLiteral("/tmp/P::files://cat"));
    EXPECT_NE(dynamic_cast<TFileSearchItem*>(files.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TImageSearchItem*>(files.get()), nullptr);
    // In the C++ literal the double backslash is one character, which separates the place from the
    // name of the group or person.
    EXPECT_NE(dynamic_cast<TGroupItem*>(manager.CreatePathItem(QStringLiteral("Groups\\Sea")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TPersonItem*>(manager.CreatePathItem(QStringLiteral("Persons\\Ann")).get()),
              nullptr);
    // Under the home item the collection's places come in their order, and only collections' listings give
    // them.
    THomeItem home;
    TPathItemCollection places;
    manager.FindByClass<TMyComputerProvider>()->FillChildList(nullptr, &home, places, PATH_LOAD_NO_IMAGE, 0,
                                                              100, {});
    QStringList paths;
    for (int i = 0; i < places.Count(); ++i)
        paths.append(places[i]->GetPath());
    ASSERT_GE(paths.size(), 4);
    // Only the last four entries are compared; what the listing gives before them is left open.
    EXPECT_EQ(paths.mid(paths.size() - 4), (QStringList{"Collection", "Date", "Groups", "Persons"}));
    TPathItemCollection physical;
    manager.FindByClass<TMyComputerProvider>()->FillChildList(
        nullptr, &home, physical, PATH_LOAD_NO_IMAGE | PATH_LOAD_ONLY_FILE_SYSTEM, 0, 100, {});
    // The two listings differ only in the file-system flag, so the count must drop by exactly the
    // four collection places.
    EXPECT_EQ(physical.Count(), places.Count() - 4);
    TSearchProvider provider;
    for (const QString& feature : {PATH_FEATURE_DELETE, PATH_FEATURE_RENAME, PATH_FEATURE_PROPERTIES})
        EXPECT_FALSE(provider.SupportsFeature(feature));
    TPathItemCollection list;
    // A search item does not list its results as children: the call reports false and leaves the
    // list empty.
    EXPECT_FALSE(provider.FillChildList(nullptr, item.get(), list, 0, 0, 1, {}));
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
