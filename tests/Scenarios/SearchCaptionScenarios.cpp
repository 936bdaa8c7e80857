// What the address bar says a collection search is, against what the search finds: folder searches
// as typed, commands with the conditions they take, the words of ratings and dates, the text of an
// empty result, and the year typed into the Search tab's date popup.
#include "CollectionSupport.h"
#include "ExplorerSearchSupport.h"
#include "PrivatePhotoSupport.h"
#include "PropertiesScenarioSupport.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uDateTimeValue.h"
#include "uDateUtils.h"
#include "uExplorerFrame.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolButton>

using namespace Scenario;

namespace {

// Relative to the test's home, so it goes through HomePath before use. Some tests also make
// "Pictures/trip" beside it; the two are separate folders only where the file system tells letter
// case apart.
const QString TripFolder = QStringLiteral("Pictures/Trip");
// ShowsText compares whole label texts with this, so it has to match the program's wording
// character for character, punctuation included.
const QString NothingFound = QStringLiteral("Sorry, but phrase not found!");

// The caption of the address bar's last part, as it reads.
QString AddressCaption(TExplorer& explorer) {
    // The parts are compared by position, because the order findChildren returns them in need not
    // be their order on screen. Starting from -1 lets a part at x = 0 count; with no visible part
    // the caption stays empty.
    QString caption;
    int right = -1;
    for (auto* part :
         explorer.Form().Frame().PePath->findChildren<QToolButton*>(QStringLiteral("PathEditorPart")))
        if (part->isVisible() && part->x() > right) {
            right = part->x();
            // In a button's text "&&" stands for one drawn ampersand, so this turns it back into
            // what the user reads.
            caption = part->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
    return caption;
}

// Waits until the window went to a collection search and listed it.
bool WaitForSearchListed(TExplorer& explorer) {
    return WaitFor([&] { return explorer.CurrentPath().startsWith(QStringLiteral("::db://")); }, 10000) &&
           explorer.WaitUntilListed();
}

// Takes a copy, so the caller's list keeps its order. The sort is case-sensitive; expected lists
// are written in that order, and the order in which the window shows the files does not matter.
QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

// Whether the window shows the text in a label the user can see.
bool ShowsText(TExplorer& explorer, const QString& text) {
    // The whole text must be equal, and a label that exists but is hidden, itself or through a
    // parent, does not count. That lets the tests also check that a message has gone.
    for (QLabel* label : explorer.Form().findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// Uses the same kind of date value and formatting function as the program's units offer, so the
// expected text follows that function's format instead of one fixed here.
QString ShortDate(const QDate& date) {
    return DateToShortDateString(EncodeDateTimeValue(date, 0));
}

// The quick search box's collection search of a folder: "~" is the home, the folder's letters are
// its own, and the caption shows what was typed.
struct TFolderSearch {
    // Also the last part of the test's name, so it must be unique among the values and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* Name;
    QString Folder; // as typed; "<home>" stands for the home folder
    QStringList Found;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of the struct.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const TFolderSearch& search, std::ostream* out) {
    *out << search.Name;
}

class FolderSearch : public TScenario, public testing::WithParamInterface<TFolderSearch> {};

// The photo numbers tell the folders apart: 1 and 2 lie in "Trip", 3 in "trip". A search that
// ignored case would bring all three, and one that took the wrong folder would bring the other
// numbers.
TEST_P(FolderSearch, FindsTheFolderAsTypedAndSaysSo) {
    const TFolderSearch& search = GetParam();
    MakePhotos(HomePath(TripFolder), 2);
    // A folder whose name differs only in case is another folder.
    MakePhotos(HomePath(QStringLiteral("Pictures/trip")), 1, 3);
    // The parameter values are built before a test's SetUp runs, so the home folder is filled in
    // only here, on a copy since the parameter is const. "~/Pictures/Trip" has no placeholder and
    // gives ":folder(~/Pictures/Trip):".
    const QString query =
        QStringLiteral(":folder(%1):").arg(QString(search.Folder).replace(QStringLiteral("<home>"), Home()));
    // A failed ASSERT inside the steps returns from this lambda only. RunProgram then still closes
    // the windows and waits for the end, and the exit code is checked in either case.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        SearchFor(explorer, query);
        ASSERT_TRUE(WaitForSearchListed(explorer)) << explorer.CurrentPath().toStdString();
        EXPECT_EQ(Sorted(explorer.Names()), search.Found);
        // The quoted query must appear as it was typed, so a "~" expanded to the home path or a
        // dropped closing slash would fail here. The caption gets its own wait, as it may follow
        // the listing.
        EXPECT_TRUE(WaitFor([&] { return AddressCaption(explorer).contains(u'"' + query + u'"'); }, 5000))
            << "the address reads " << AddressCaption(explorer).toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Each folder is searched once from "~" and once by whole path. The last case also ends in a
// slash, which must not change what is found.
INSTANTIATE_TEST_SUITE_P(
    Scenario, FolderSearch,
    testing::Values(TFolderSearch{"FromTheHome",
                                  QStringLiteral("~/Pictures/Trip"),
                                  {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}},
                    TFolderSearch{"FromTheHomeInOtherLetters",
                                  QStringLiteral("~/Pictures/trip"),
                                  {QStringLiteral("IMG_0003.jpg")}},
                    TFolderSearch{"WholePath",
                                  QStringLiteral("<home>/Pictures/Trip"),
                                  {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}},
                    TFolderSearch{"WholePathWithASlash",
                                  QStringLiteral("<home>/Pictures/trip/"),
                                  {QStringLiteral("IMG_0003.jpg")}}),
    [](const testing::TestParamInfo<TFolderSearch>& info) { return std::string(info.param.Name); });

class SearchCaptionScenario : public TScenario {};

// The collection's own folder view lists a folder by its letters, as the folder search does.
TEST_F(SearchCaptionScenario, TheCollectionsFolderViewListsTheFolderOfThoseLettersOnly) {
    MakePhotos(HomePath(TripFolder), 2);
    MakePhotos(HomePath(QStringLiteral("Pictures/trip")), 1, 3);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Only the view's prefix is written with backslashes; the folder is appended in the form
        // HomePath gives it.
        explorer.TypeAddress(QStringLiteral("Collection\\Browse\\") + HomePath(TripFolder));
        ASSERT_TRUE(WaitFor(
            [&] { return explorer.CurrentPath().startsWith(QStringLiteral("Collection\\Browse\\")); }, 10000))
            << explorer.CurrentPath().toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        // IMG_0003.jpg from "Pictures/trip" would show up here if the view matched folders without
        // regard to case.
        EXPECT_EQ(Sorted(explorer.Names()),
                  (QStringList{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}));
    });
    EXPECT_EQ(code, 0);
}

// ":Duplicates:" from the Search tab with a date set: the duplicates take no date, so the date is
// cleared where the user sees it, and the address names the command.
TEST_F(SearchCaptionScenario, TheDuplicatesSearchNamesItselfAndClearsTheDateItDoesNotTake) {
    const QStringList photos = MakePhotos(HomePath(TripFolder), 2);
    const QString copy = HomePath(TripFolder + QStringLiteral("/Copy.jpg"));
    // Copied before the program starts, so the files are byte for byte the same. The expected
    // result is this pair alone, without IMG_0002.jpg.
    ASSERT_TRUE(QFile::copy(photos[0], copy));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* popup = OpenDateFromPopup(explorer);
        ASSERT_TRUE(popup);
        // Today, which none of the photos is from.
        Key(explorer.Form().focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !popup->isVisible(); }, 5000));
        QWidget* page = explorer.Form().Frame().TsDetailedSearch;
        // Child looks up by object name and returns a plain QWidget. The static cast checks
        // nothing, so this name must stay with a TWebLink.
        auto* dateFrom =
            static_cast<Zarvik::TWebLink*>(Child(page, QStringLiteral("WlExtendedSearchDateFrom")));
        // Shows that the popup really set a date. Without this, finding "Any" after the search
        // would not prove that the search cleared it.
        ASSERT_FALSE(dateFrom->Text().endsWith(QStringLiteral("Any"))) << dateFrom->Text().toStdString();

        QWidget* box = Child(page, QStringLiteral("EdExtendedSearchText"));
        Click(box);
        Type(box, QStringLiteral(":Duplicates:"));
        Click(Child(page, QStringLiteral("BtnSearch")));
        ASSERT_TRUE(WaitForSearchListed(explorer)) << explorer.CurrentPath().toStdString();
        EXPECT_EQ(Sorted(explorer.Names()),
                  (QStringList{QStringLiteral("Copy.jpg"), QStringLiteral("IMG_0001.jpg")}));
        const QString caption = AddressCaption(explorer);
        EXPECT_TRUE(caption.contains(QStringLiteral("\":Duplicates:\""))) << caption.toStdString();
        EXPECT_FALSE(caption.contains(QStringLiteral("date"))) << caption.toStdString();
        // Looks for today's date, the one taken in the popup, in the yyyy.MM.dd form in which the
        // path carries dates.
        EXPECT_FALSE(explorer.CurrentPath().contains(
            QStringLiteral("DateFrom=") + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"))))
            << explorer.CurrentPath().toStdString();
        EXPECT_TRUE(dateFrom->Text().endsWith(QStringLiteral("Any"))) << dateFrom->Text().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The rating and date bounds of the Search tab take their own value (rating from 2 finds 2 too):
// the caption's "more than" and "less than" name the value beyond it.
struct TBoundsSearch {
    const char* Name;
    // Picks which pair of links the test clicks: the lower bounds when true, the upper bounds when
    // false.
    bool From;
    int Cell;             // of the rating picker's six: no rating, then one to five stars
    QString RatingWords;  // in the caption
    // -1 for a lower bound, whose "more than" names the day before the chosen one, and 1 for an
    // upper bound, whose "less than" names the day after.
    int DateWordsDays;    // the caption's date, from yesterday (the day chosen)
    QString DateTemplate; // with %1 for that date
};

void PrintTo(const TBoundsSearch& search, std::ostream* out) {
    *out << search.Name;
}

class BoundsCaption : public TScenario, public testing::WithParamInterface<TBoundsSearch> {};

// Sets one rating bound and one date bound by mouse and keyboard, searches without any text, and
// compares the two phrases in the caption.
TEST_P(BoundsCaption, SaysWhatTheSearchFinds) {
    const TBoundsSearch& bounds = GetParam();
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* page = OpenSearchTab(explorer);
        ASSERT_TRUE(page);
        QWidget* rating = Child(page, bounds.From ? QStringLiteral("WlSearchRatingFrom")
                                                  : QStringLiteral("WlSearchRatingTo"));
        ASSERT_TRUE(WaitFor([&] { return rating->isVisible(); }, 5000)) << "the Search tab does not show";
        Click(rating);
        QWidget* picker = explorer.Form().Frame().RtPopupRating;
        ASSERT_TRUE(WaitFor([&] { return picker->isVisible(); }, 5000)) << "the rating picker did not open";
        Pause(300);
        // The middle of one of six equal cells, counted in twelfths of the width. At a width of
        // 120, cell 2 gives 120 * 5 / 12 = 50, the middle of 40 to 60, and cell 4 gives 90.
        // Multiplying before dividing keeps the integer division from losing the position.
        Click(picker, QPoint(picker->width() * (2 * bounds.Cell + 1) / 12, picker->height() / 2));
        ASSERT_TRUE(WaitFor([&] { return !picker->isVisible(); }, 5000));

        Click(Child(page, bounds.From ? QStringLiteral("WlExtendedSearchDateFrom")
                                      : QStringLiteral("WlExtendedSearchDateTo")));
        QWidget* popup = explorer.Form().Frame().PnSelectDatePopup;
        ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 5000)) << "the date popup did not open";
        // The popup starts on today, so Left moves to yesterday and Return takes it. The focus
        // widget is asked for again for each key, in case the focus moved.
        Key(explorer.Form().focusWidget(), Qt::Key_Left);
        Key(explorer.Form().focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !popup->isVisible(); }, 5000));

        Click(Child(page, QStringLiteral("BtnSearch")));
        ASSERT_TRUE(WaitForSearchListed(explorer)) << explorer.CurrentPath().toStdString();
        const QString caption = AddressCaption(explorer);
        // Yesterday is -1, and the offset is added to it. If today is the 15th, the 14th is
        // chosen: the lower bound reads "more than" the 13th (-2 days), the upper one "less than"
        // the 15th (0 days).
        const QString date =
            bounds.DateTemplate.arg(ShortDate(QDate::currentDate().addDays(-1 + bounds.DateWordsDays)));
        // Checked as one string, so the rating must come directly before the date with a comma
        // between them.
        EXPECT_TRUE(caption.contains(bounds.RatingWords + QStringLiteral(", ") + date))
            << caption.toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Cell 2 means two stars, so "from 2" reads as more than 1; cell 4 means four stars, so "to 4"
// reads as less than 5.
INSTANTIATE_TEST_SUITE_P(Scenario, BoundsCaption,
                         testing::Values(TBoundsSearch{"From", true, 2, QStringLiteral("rating more than 1"),
                                                       -1, QStringLiteral("date more than %1")},
                                         TBoundsSearch{"To", false, 4, QStringLiteral("rating less than 5"),
                                                       1, QStringLiteral("date less than %1")}),
                         [](const testing::TestParamInfo<TBoundsSearch>& info) {
                             return std::string(info.param.Name);
                         });

// A search that finds nothing says so in the list, and the next one that finds something does not.
struct TEmptySearch {
    const char* Name;
    // The caption of the search mode that ChooseSearchMode picks.
    QString Mode;
};

void PrintTo(const TEmptySearch& search, std::ostream* out) {
    *out << search.Name;
}

class EmptySearch : public TScenario, public testing::WithParamInterface<TEmptySearch> {};

// Runs two searches in the same window, because the second has to remove the message that the
// first one left.
TEST_P(EmptySearch, SaysNothingWasFound) {
    const TEmptySearch& search = GetParam();
    MakePhotos(HomePath(TripFolder), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // The directory search needs a folder to look in; the collection case takes the same step
        // so that both run alike.
        explorer.Open(HomePath(TripFolder));
        ChooseSearchMode(explorer, search.Mode);
        SearchFor(explorer, QStringLiteral("nosuchword"));
        ASSERT_TRUE(
            WaitFor([&] { return explorer.CurrentPath().contains(QStringLiteral("nosuchword")); }, 10000))
            << explorer.CurrentPath().toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        EXPECT_TRUE(explorer.Names().isEmpty()) << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return ShowsText(explorer, NothingFound); }, 5000))
            << "the empty list says nothing";

        SearchFor(explorer, QStringLiteral("IMG"));
        // The path of the first search ends differently, so this cannot be met by the old place.
        // Case is ignored because only the phrase matters here, not the letters the path keeps it
        // in.
        ASSERT_TRUE(WaitFor(
            [&] { return explorer.CurrentPath().endsWith(QStringLiteral("IMG"), Qt::CaseInsensitive); },
            10000))
            << explorer.CurrentPath().toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        EXPECT_EQ(explorer.Names().size(), 2) << explorer.Names().join(u',').toStdString();
        // Checked at once, without a wait: when the listing has ended with two files, the message
        // must already be gone.
        EXPECT_FALSE(ShowsText(explorer, NothingFound));
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, EmptySearch,
    testing::Values(TEmptySearch{"InTheCollection", QStringLiteral("Search in collection")},
                    TEmptySearch{"InTheFolder", QStringLiteral("Search in directory")}),
    [](const testing::TestParamInfo<TEmptySearch>& info) { return std::string(info.param.Name); });

// The quick search box shows private photos as the Search tab's "Show private images" says, and an empty
// result says so there as well.
TEST_F(SearchCaptionScenario, TheQuickSearchFindsPrivatePhotosOnlyWhenTheSearchTabShowsThem) {
    const QStringList photos = MakePhotos(HomePath(TripFolder), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(TripFolder));
        explorer.Key(Qt::Key_F5);
        ASSERT_TRUE(explorer.WaitUntilListed(HomePath(TripFolder)));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        const auto hide = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                  QStringLiteral("Collection Item/Private"));
        ASSERT_TRUE(hide->Enabled) << hide->Captions.join(u", ").toStdString();
        // Choosing the entry does not show that the record was written, so the collection file is
        // read until Access is 1. A search started earlier could still find the photo as a public
        // one.
        ASSERT_TRUE(WaitFor([&] {
            return CurrentCollection()
                       .Value(QStringLiteral("SELECT Access FROM ImageTable WHERE FFileName = ?"),
                              {photos[0]})
                       .toInt() == 1;
        })) << "the picture did not become private";

        // The phrase fits only the photo just made private. Its record exists, as the query above
        // showed, so an empty list means it was held back, not that it was never collected.
        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        SearchFor(explorer, QStringLiteral("IMG_0001"));
        ASSERT_TRUE(WaitForSearchListed(explorer)) << explorer.CurrentPath().toStdString();
        EXPECT_TRUE(explorer.Names().isEmpty()) << explorer.Names().join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return ShowsText(explorer, NothingFound); }, 5000))
            << "the empty list says nothing";

        QWidget* page = OpenSearchTab(explorer);
        ASSERT_TRUE(page);
        QWidget* options = Child(page, QStringLiteral("WlExtendedSearchOptions"));
        ASSERT_TRUE(WaitFor([&] { return options->isVisible(); }, 5000)) << "the Search tab shows no options";
        // Armed before the click, because an open menu runs its own loop and the choice has to be
        // made from inside it.
        const auto show = ChooseThroughMenus(QStringLiteral("Show private images"));
        Click(options);
        // Also waits until no popup is left, so that the clicks and keys of the next search reach
        // the window and not an open menu.
        ASSERT_TRUE(WaitFor([&] { return show->Opened && !QApplication::activePopupWidget(); }, 10000))
            << "the options menu did not open";
        ASSERT_TRUE(show->Enabled) << show->Captions.join(u", ").toStdString();

        SearchFor(explorer, QStringLiteral("IMG_0001"));
        ASSERT_TRUE(
            WaitFor([&] { return explorer.CurrentPath().contains(QStringLiteral("Private")); }, 10000))
            << "the quick search went to " << explorer.CurrentPath().toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        EXPECT_EQ(explorer.Names(), QStringList{QStringLiteral("IMG_0001.jpg")});
        EXPECT_FALSE(ShowsText(explorer, NothingFound));
    });
    EXPECT_EQ(code, 0);
}

// With the list's "Show private photos" ticked, the quick search finds them as the list shows them.
TEST_F(SearchCaptionScenario, TheQuickSearchFindsPrivatePhotosTheListShows) {
    const QStringList photos = MakePhotos(HomePath(TripFolder), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        MakeTheFirstPrivateThenShowPrivatePhotos(explorer, HomePath(TripFolder), photos);
        // A fatal failure inside the helper ends only the helper. This stops the steps too, which
        // would otherwise go on without a private photo.
        if (HasFatalFailure())
            return;
        // Makes sure the list really shows the private photo before the quick search is held to
        // the same setting.
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0001.jpg")); }, 10000))
            << explorer.Names().join(u',').toStdString();

        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        SearchFor(explorer, QStringLiteral("IMG_0001"));
        ASSERT_TRUE(
            WaitFor([&] { return explorer.CurrentPath().contains(QStringLiteral("Private")); }, 10000))
            << "the quick search went to " << explorer.CurrentPath().toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        EXPECT_EQ(explorer.Names(), QStringList{QStringLiteral("IMG_0001.jpg")});
        EXPECT_FALSE(ShowsText(explorer, NothingFound));
    });
    EXPECT_EQ(code, 0);
}

// The year typed into the date popup's year box is the year Enter takes.
TEST_F(SearchCaptionScenario, EnterInTheDatePopupsYearBoxTakesTheTypedYear) {
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* popup = OpenDateFromPopup(explorer);
        ASSERT_TRUE(popup);
        // This name and the year box's below are the ones Qt's own QCalendarWidget gives its
        // parts, so they depend on Qt and not on the program.
        QWidget* year = Child(popup, QStringLiteral("qt_calendar_yearbutton"));
        ASSERT_TRUE(WaitFor([&] { return year->isVisible(); }, 5000)) << "the popup shows no year";
        Click(year);
        QWidget* yearBox = Child(popup, QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(WaitFor([&] { return yearBox->isVisible(); }, 5000)) << "the year box did not open";
        // The focus may be on the year box itself or on an editor inside it, so both are accepted,
        // and the keys go to the widget that really has the focus.
        QWidget* focus = explorer.Form().focusWidget();
        ASSERT_TRUE(focus && (focus == yearBox || yearBox->isAncestorOf(focus)))
            << "the keys do not go to the year box";
        Type(focus, QStringLiteral("2019"));
        Key(focus, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return !popup->isVisible(); }, 5000)) << "Enter did not take the date";
        const QDate today = QDate::currentDate();
        // Only the year changes, and the day is held to the length of that month in 2019. From 29
        // February 2024 this gives 28 February 2019. An invalid date would turn into an empty
        // text, and the check below would then accept any DateFrom.
        const QDate wanted(2019, today.month(),
                           std::min(today.day(), QDate(2019, today.month(), 1).daysInMonth()));
        Click(Child(explorer.Form().Frame().TsDetailedSearch, QStringLiteral("BtnSearch")));
        // The popup closing shows only that Enter was taken. The path of the search shows which
        // date it took, for example "DateFrom=2019.02.28".
        EXPECT_TRUE(WaitFor(
            [&] {
                return explorer.CurrentPath().contains(QStringLiteral("DateFrom=") +
                                                       wanted.toString(QStringLiteral("yyyy.MM.dd")));
            },
            10000))
            << "the search went to " << explorer.CurrentPath().toStdString();
    });
    EXPECT_EQ(code, 0);
}

} // namespace
