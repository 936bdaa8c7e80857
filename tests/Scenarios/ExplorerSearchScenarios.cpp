// The explorer's search box, the Info tab's lines and the item menu's map entry, as the user meets them.
#include "CollectionRecordsSupport.h"
#include "CollectionSupport.h"
#include "ExplorerSearchSupport.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "uColorUtils.h"
#include "uDBListView.h"
#include "uExplorerFrame.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"
#include "uExplorerSearchRules.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerTypes.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>

#include <sqlite3.h>

using namespace Scenario;

namespace {

// Types searches, clicks through the Search tab and opens item menus in a running explorer, then
// judges the outcome by the list, the filter bar, the message shown or the path the explorer went
// to. Pictures and prepared answers are set up before RunProgram, because the program runs inside
// it. Tests that touch collection data first wait for the collection to settle. Searches from the
// Search tab are recognised by the parameters in CurrentPath. One test swaps in a collection
// without a word index and checks after the program's end that the file has gained it, while a
// parameterised suite covers searches that are refused.
class ExplorerSearchScenario : public TScenario {};

// Relative to the test's home folder, so it goes through HomePath before it is used as a place on
// disk.
const QString TripFolder = QStringLiteral("Pictures/Trip");

// The list's rows the filter leaves visible, by caption.
QStringList VisibleCaptions(TExplorer& explorer) {
    // A row number means the same in the model and in the view, so the view tells which rows are
    // hidden and the model gives their captions. ExplorerItemList's Names would not do here if
    // hidden rows counted.
    QStringList captions;
    TExplorerItemModel& model = explorer.Form().ItemList().Model();
    for (int row = 0; row < model.Count(); ++row)
        if (!explorer.Form().Frame().ElvMain->isRowHidden(row))
            captions << model.Item(row).Caption;
    return captions;
}

// Of the example groups only "Family" holds "fam", and it has a capital F, so the test also shows
// that the filter ignores case.
TEST_F(ExplorerSearchScenario, AFileSearchInTheGroupsFiltersTheListThroughTheFilterBar) {
    // A collection with pictures: an empty one has the program ask for folders to synchronise.
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(QStringLiteral("Groups"));
        // The first start made three example groups.
        ASSERT_TRUE(WaitFor([&] { return explorer.Form().ItemList().Model().Count() >= 3; }))
            << explorer.Names().join(u',').toStdString();
        // Seen before the search, so its presence afterwards means that it was kept and not that
        // it arrived late.
        ASSERT_TRUE(VisibleCaptions(explorer).contains(QStringLiteral("Family")))
            << VisibleCaptions(explorer).join(u',').toStdString();
        QWidget* bar = explorer.Form().Frame().PnFilter;
        // The filter must start out empty, so the "fam" found in it later can only have come from
        // the search box.
        EXPECT_TRUE(explorer.Form().Frame().WedFilter->text().isEmpty());

        ChooseSearchMode(explorer, QStringLiteral("Search in directory"));
        SearchFor(explorer, QStringLiteral("fam"));

        EXPECT_TRUE(WaitFor([&] { return bar->isVisible(); }, 5000)) << "the filter bar did not show";
        EXPECT_EQ(explorer.Form().Frame().WedFilter->text(), QStringLiteral("fam"));
        EXPECT_EQ(VisibleCaptions(explorer), QStringList{QStringLiteral("Family")});
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerSearchScenario, TheInfoTabSaysWhatTypeASelectedPictureIs) {
    MakePhotos(HomePath(TripFolder), 1);
    // Matching by extension alone reads no file, so the bare name is enough here and the picture's
    // content plays no part.
    const QMimeType jpeg =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("IMG_0001.jpg"), QMimeDatabase::MatchExtension);
    // The wording depends on the machine's MIME database and language, so the expected text is
    // taken from the same database. Where that knows no type or has no description for it, the
    // program's own fallback text is expected.
    const QString expected = jpeg.isValid() && !jpeg.isDefault() && !jpeg.comment().isEmpty()
                                 ? jpeg.comment()
                                 : QStringLiteral("Unknown file type");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(TripFolder));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        QLabel* type = explorer.Form().SelectionInfo().TypeLabel();
        EXPECT_TRUE(WaitFor([&] { return type->text() == expected; }, 5000))
            << "the type line says \"" << type->text().toStdString() << "\", not \"" << expected.toStdString()
            << '"';
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerSearchScenario, APhotoWithAPositionOffersDisplayOnMapAndOneWithoutSetMapLocation) {
    const QStringList photos = MakePhotos(HomePath(TripFolder), 2);
    // Only the first photo gets a position. The second stays without one and serves as the
    // counterexample in the same list.
    AddGpsPosition(photos[0], 48.8584, 2.2945);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(TripFolder));
        // The position is read with the thumbnail.
        TExplorerItemModel& model = explorer.Form().ItemList().Model();
        ASSERT_TRUE(WaitFor([&] {
            // The row is looked up anew on each try, because rows can move while the list fills. A
            // negative row means that the file is not listed yet, and it has to be ruled out
            // before InfoAt is asked.
            const int row = explorer.RowOf(QStringLiteral("IMG_0001.jpg"));
            return row >= 0 && model.InfoAt(row) && model.InfoAt(row)->GeoLocation;
        })) << "the list never read the photo's position";

        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        auto placed = explorer.LookAtItemMenu(QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(placed->Opened);
        EXPECT_TRUE(placed->Captions.contains(QStringLiteral("Display on map")))
            << placed->Captions.join(u',').toStdString();
        // The two entries exclude each other, so each photo is checked for the one it offers and
        // for the one it must not offer.
        EXPECT_FALSE(placed->Captions.contains(QStringLiteral("Set map location")));

        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        auto unplaced = explorer.LookAtItemMenu(QStringLiteral("IMG_0002.jpg"));
        ASSERT_TRUE(unplaced->Opened);
        EXPECT_TRUE(unplaced->Captions.contains(QStringLiteral("Set map location")))
            << unplaced->Captions.join(u',').toStdString();
        EXPECT_FALSE(unplaced->Captions.contains(QStringLiteral("Display on map")));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerSearchScenario, TheRightClickThatOpenedTheListsMenuOpensNoSecondOneOnTheInfoPicture) {
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(TripFolder));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        ShowLeftTab(explorer, QStringLiteral("Info"));
        QLabel* picture = explorer.Form().Frame().ImPreview;
        // The picture has to be on screen before the list's menu is opened, or the click that
        // follows would miss it and the test would pass for the wrong reason.
        ASSERT_TRUE(WaitFor([&] { return picture->isVisible(); }, 5000)) << "the Info picture is not shown";

        const auto listMenu = explorer.LookAtItemMenu(QStringLiteral("IMG_0001.jpg"));
        ASSERT_TRUE(listMenu->Opened);
        // One watcher serves both clicks below: the first must leave it untouched, and it then
        // catches the menu of the second.
        const auto infoMenu = LookAtNextMenu();
        Click(picture, QPoint(-1, -1), Qt::RightButton);
        // Half a second for a menu that would open late, since an absence cannot be waited for.
        Pause(500);
        EXPECT_FALSE(infoMenu->Opened)
            << "a second menu opened: " << infoMenu->Captions.join(u',').toStdString();
        // The next right click is the user's own: the item menu opens.
        Click(picture, QPoint(-1, -1), Qt::RightButton);
        EXPECT_TRUE(WaitFor([&] { return infoMenu->Opened; }, 5000)) << "the Info picture has no menu";
        EXPECT_TRUE(infoMenu->Captions.contains(QStringLiteral("Properties")))
            << infoMenu->Captions.join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The colour swatches of the Search tab: a click chooses one, Ctrl+click adds another, and the search
// asks for the chosen colours.
TEST_F(ExplorerSearchScenario, TheSearchTabsSwatchesChooseTheColoursSearchedFor) {
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* page = OpenSearchTab(explorer);
        ASSERT_TRUE(page);
        QWidget* anyColor = Child(page, QStringLiteral("BtnAnyColor"));
        ASSERT_TRUE(WaitFor([&] { return anyColor->isVisible(); }, 5000)) << "the Search tab does not show";
        QWidget* first = Child(page, QStringLiteral("ShpColor1"));
        QWidget* fifth = Child(page, QStringLiteral("ShpColor5"));
        // Kept only to name the colour in the failure message. The check itself uses SwatchColor.
        const QString firstColour = first->toolTip();
        Click(first);
        // Control adds the fifth swatch to the first. A plain click would choose it alone, and the
        // path would then lack the first colour.
        Click(fifth, QPoint(-1, -1), Qt::LeftButton, Qt::ControlModifier);
        EXPECT_FALSE(static_cast<QAbstractButton*>(anyColor)->isChecked()) << "\"Any color\" stayed down";
        Click(Child(explorer.Form().Frame().TsDetailedSearch, QStringLiteral("BtnSearch")));
        // The colours are expected in swatch order with a comma between them, the first and then
        // the fifth. Giving both to one arg call fills the two places in a single pass.
        const QString wanted = QStringLiteral("Colors=%1,%2")
                                   .arg(ColorToDBString(SwatchColor(1)), ColorToDBString(SwatchColor(5)));
        EXPECT_TRUE(WaitFor([&] { return explorer.CurrentPath().contains(wanted); }, 10000))
            << "the search for " << firstColour.toStdString() << " went to "
            << explorer.CurrentPath().toStdString();
        // "Any color" takes the colours back.
        Click(anyColor);
        EXPECT_TRUE(static_cast<QAbstractButton*>(anyColor)->isChecked());
        Click(Child(explorer.Form().Frame().TsDetailedSearch, QStringLiteral("BtnSearch")));
        // The absence of the whole parameter is awaited, because the path of the previous search
        // still holds it until the new search has begun.
        EXPECT_TRUE(
            WaitFor([&] { return !explorer.CurrentPath().contains(QStringLiteral("Colors=")); }, 10000))
            << explorer.CurrentPath().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The Search tab's "Date from": the calendar opens with its days, the keys move its day, Enter takes
// it, and the search asks for that date.
TEST_F(ExplorerSearchScenario, TheSearchTabsDatePopupTakesTheDayChosenWithTheKeys) {
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* popup = OpenDateFromPopup(explorer);
        ASSERT_TRUE(popup);
        // This is the name Qt itself gives the table of days inside a QCalendarWidget.
        QWidget* days = Child(popup, QStringLiteral("qt_calendar_calendarview"));
        // Visible is not enough: the table must have room for six rows of text, as a month can
        // touch six weeks, and must lie wholly inside the popup. Its rectangle is mapped to the
        // popup's coordinates first, since its own are relative to its parent.
        EXPECT_TRUE(days->isVisible() && days->height() >= 6 * days->fontMetrics().height() &&
                    popup->rect().contains(QRect(days->mapTo(popup, QPoint()), days->size())))
            << "the days do not show: the popup is " << popup->width() << " x " << popup->height();
        // The window's focus, where its keys go.
        QWidget* focus = explorer.Form().focusWidget();
        // isAncestorOf is false for the popup itself, so the focus has to be on a widget inside
        // it.
        ASSERT_TRUE(focus && popup->isAncestorOf(focus)) << "the keys do not go to the calendar";
        Key(focus, Qt::Key_Left);
        // The focus is asked for again, as the first key may have moved it to another widget.
        Key(explorer.Form().focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return !popup->isVisible(); }, 5000)) << "Enter did not take the day";
        // Here the wait is meant to fail: a viewer within the second would mean that Enter also
        // opened the selected picture.
        EXPECT_FALSE(WaitForWindow(QStringLiteral("TViewer"), 1000)) << "Enter reached the list";
        Click(Child(explorer.Form().Frame().TsDetailedSearch, QStringLiteral("BtnSearch")));
        // The calendar starts on today and Left goes back one day. addDays takes care of month
        // ends, so on the first of March the last day of February is expected.
        const QString wanted = QStringLiteral("DateFrom=") +
                               QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy.MM.dd"));
        EXPECT_TRUE(WaitFor([&] { return explorer.CurrentPath().contains(wanted); }, 10000))
            << "the search went to " << explorer.CurrentPath().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The Search tab as it first opens: its controls fill the tab's width, and the persons' and groups'
// lists show their links rather than a bare scroll bar.
TEST_F(ExplorerSearchScenario, TheSearchTabFirstOpensLaidOutToItsWidth) {
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* page = OpenSearchTab(explorer);
        ASSERT_TRUE(page);
        QWidget* container = Child(page, QStringLiteral("PnESContainer"));
        QWidget* search = Child(page, QStringLiteral("BtnSearch"));
        ASSERT_TRUE(WaitFor([&] { return search->isVisible(); }, 5000)) << "the Search tab does not show";
        Pause(500);
        // Maps the button's right edge into the container's coordinates, so panels nested between
        // the two do not distort the comparison.
        const int right = search->mapTo(container, QPoint(search->width(), 0)).x();
        // Ten pixels are left for margins: in a container 300 wide the button must end at 290 or
        // beyond.
        EXPECT_GE(right, container->width() - 10)
            << "the search button ends at " << right << " of " << container->width();
        for (const QString name :
             {QStringLiteral("WllExtendedSearchPersons"), QStringLiteral("WllExtendedSearchGroups")}) {
            // The cast is unchecked, so both names must belong to scroll areas. It is needed to
            // reach the scroll bar and the viewport.
            auto* list = static_cast<QAbstractScrollArea*>(Child(page, name));
            EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << name.toStdString();
            EXPECT_GE(list->width(), container->width() - 20) << name.toStdString();
            // The viewport must have room for at least one line of text. A list squeezed down to
            // its frame would still pass the width check.
            EXPECT_GE(list->viewport()->height(), list->fontMetrics().height()) << name.toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

// The distinct colours of what a widget shows.
int ColoursShownBy(QWidget* widget) {
    // grab paints the widget into a pixmap of its own, so windows lying over it on the screen do
    // not change the count.
    const QImage image = widget->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    // A flat area of one colour gives 1, and an empty image gives 0, as neither loop runs.
    return int(colours.size());
}

// The Search tab's "Rating from": the picker shows its stars, and the star clicked is searched for.
TEST_F(ExplorerSearchScenario, TheSearchTabsRatingPickerShowsItsStarsAndTakesTheOneClicked) {
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* page = OpenSearchTab(explorer);
        ASSERT_TRUE(page);
        QWidget* ratingFrom = Child(page, QStringLiteral("WlSearchRatingFrom"));
        ASSERT_TRUE(WaitFor([&] { return ratingFrom->isVisible(); }, 5000)) << "the Search tab does not show";
        Click(ratingFrom);
        QWidget* picker = explorer.Form().Frame().RtPopupRating;
        ASSERT_TRUE(WaitFor([&] { return picker->isVisible(); }, 5000)) << "the rating picker did not open";
        Pause(300);
        // A bare background with a plain frame has only a few colours, while drawn stars with
        // their shades bring many more, so the count tells them apart without a reference picture.
        EXPECT_GT(ColoursShownBy(picker), 8) << "the picker shows no stars";
        // The third of its six cells (no rating, then one to five stars).
        Click(picker, QPoint(picker->width() * 5 / 12, picker->height() / 2));
        EXPECT_TRUE(WaitFor([&] { return !picker->isVisible(); }, 5000));
        Click(Child(explorer.Form().Frame().TsDetailedSearch, QStringLiteral("BtnSearch")));
        EXPECT_TRUE(
            WaitFor([&] { return explorer.CurrentPath().contains(QStringLiteral("RatingFrom=2")); }, 10000))
            << "the search went to " << explorer.CurrentPath().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// A copy of the collection as a program without the word index kept it: its own rows, written there,
// and no index.
void CopyAsOfBeforeTheWordIndex(const QString& fileName, const QString& copy) {
    // The file is opened without the create flag, so a wrong path fails at once instead of leaving
    // an empty database behind.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The program still has this collection open, so a lock held by it is waited out for up to
    // five seconds.
    sqlite3_busy_timeout(db, 5000);
    // VACUUM INTO has SQLite write the copy from a consistent state, which a plain file copy of a
    // database in use could not promise.
    int result = sqlite3_exec(db, ("VACUUM INTO '" + QFile::encodeName(copy) + "'").constData(), nullptr,
                              nullptr, nullptr);
    // Closed before the result is asserted, as a failing ASSERT returns at once and would leave
    // the handle open. The copy then gets a connection of its own in the same variable.
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK);
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The triggers go first, so the updates at the end change rows without anything trying to
    // write to the dropped index. sqlite3_exec stops at the first statement that fails, and result
    // covers them all.
    result =
        sqlite3_exec(db,
                     "DROP TRIGGER IF EXISTS ImageWords_Insert; DROP TRIGGER IF EXISTS ImageWords_Delete; "
                     "DROP TRIGGER IF EXISTS ImageWords_Update; DROP TABLE IF EXISTS ImageWords; "
                     "UPDATE ImageTable SET KeyWords = 'Lakeside' WHERE Name = 'IMG_0001.jpg'; "
                     "UPDATE ImageTable SET Comment = 'by the LAKE' WHERE Name = 'IMG_0002.jpg'; "
                     "UPDATE ImageTable SET KeyWords = 'Kayak' WHERE Name = 'IMG_0003.jpg'",
                     nullptr, nullptr, nullptr);
    // The error text belongs to the connection and has to be copied before the close.
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << error.toStdString();
}

// Searches the old collection for words in keywords, comments and names. "lake" finds the first
// picture through its keyword Lakeside and the second through its comment. "lake -side" drops the
// first again, because "side" stands within Lakeside, so parts of words count for exclusion too.
TEST_F(ExplorerSearchScenario, AWordSearchInACollectionOfBeforeTheWordIndexFindsWhatItHolds) {
    MakePhotos(HomePath(TripFolder), 3);
    struct TWords {
        const char* Text;
        // Has to be in sorted order, since the names from the list are sorted before the two are
        // compared.
        QStringList Found;
    };
    // The third keyword begins with the Kelvin sign, which the search takes for a "k".
    const std::vector<TWords> searches = {
        {"lake", {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}},
        {"LAKESIDE", {QStringLiteral("IMG_0001.jpg")}},
        {"kayak", {QStringLiteral("IMG_0003.jpg")}},
        {"trip img_0002", {QStringLiteral("IMG_0002.jpg")}},
        {"lake -side", {QStringLiteral("IMG_0002.jpg")}},
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        CopyAsOfBeforeTheWordIndex(CurrentCollection().FileName(), TripsCollection());
        AddToTheListOfCollections(TripsTitle, TripsCollection());
        // An ASSERT in the copying helper returns only from that helper, so failures are asked for
        // here before the program is sent to a collection that may be incomplete.
        ASSERT_FALSE(HasFailure());
        SwitchToCollection(explorer, TripsTitle);
        ASSERT_TRUE(WaitFor([&] { return IsCurrent(TripsCollection()); }, 10000)) << "no switch";
        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        for (const TWords& words : searches) {
            SearchFor(explorer, QString::fromUtf8(words.Text));
            QStringList names;
            EXPECT_TRUE(WaitFor(
                [&] {
                    // A list that is not ready counts as empty, which matches none of the expected
                    // results, so the wait simply tries again.
                    names = explorer.WaitUntilListed() ? explorer.Names() : QStringList();
                    names.sort();
                    return names == words.Found;
                },
                20000))
                << words.Text << " found " << names.join(u',').toStdString();
        }
    });
    EXPECT_EQ(code, 0);
    // The file gained the index, with every record of before in it.
    const TCollectionFile collection(TripsCollection());
    // All three pictures are named IMG_ and a number, so a complete index has three matches for
    // "img". Rows that were there before the index must be in it as well.
    EXPECT_EQ(collection.Count(QStringLiteral("SELECT rowid FROM ImageWords WHERE ImageWords MATCH 'img'")),
              3);
    // The three triggers for insert, delete and update were dropped from the copy, so finding
    // three again shows that the program put them back.
    EXPECT_EQ(collection
                  .Value(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'trigger' AND "
                                        "name LIKE 'ImageWords%'"))
                  .toInt(),
              3);
}

// One refused search: Name becomes part of the test's name and so may hold only letters and
// digits, Text is typed into the search box, and Message is the reason that must be shown.
struct TRefusedSearch {
    const char* Name;
    QString Text;
    QString Message;
};

// GoogleTest finds this function by the type of its argument, so it must stay in the namespace of
// TRefusedSearch. Without it a failure would print the struct as raw bytes.
void PrintTo(const TRefusedSearch& search, std::ostream* out) {
    *out << search.Name;
}

// The fixture keeps TScenario as its base and takes only the parameter from GoogleTest's interface
// class.
class RefusedCollectionSearch : public TScenario, public testing::WithParamInterface<TRefusedSearch> {};

TEST_P(RefusedCollectionSearch, SaysWhyInAMessage) {
    const TRefusedSearch& search = GetParam();
    // The answer has to be ready before the program starts, because the message box is raised
    // while the test lambda is still running.
    Answer(search.Message, ID_OK);
    MakePhotos(HomePath(TripFolder), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        SearchFor(explorer, search.Text);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); })) << "no message came";
        EXPECT_TRUE(explorer.WaitUntilListed());
        // A refused search must end with an empty list, neither keeping the earlier rows nor
        // leaving the list waiting.
        EXPECT_TRUE(explorer.Names().isEmpty()) << explorer.Names().join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
    // Exactly one message is wanted, so a repeated error fails too. It is an ASSERT because
    // front() on an empty container is undefined.
    ASSERT_EQ(Asked().size(), 1u);
    const TMessageBoxRequest& asked = Asked().front().Request;
    // The reason comes first, followed by a carriage return and the general line about the failed
    // query, so the whole text is compared and not just a part.
    EXPECT_EQ(asked.Content, search.Message + QStringLiteral("\rQuery failed to execute!"));
    EXPECT_EQ(asked.Title, QStringLiteral("Error"));
}

// Joins numbered words that are all different: Words(3) gives "w0 w1 w2". Repeating one word would
// not do if repeats were counted once.
QString Words(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QStringLiteral("w%1").arg(i);
    return words.join(u' ');
}

// "12$$5$" has nothing between its two neighbouring dollar signs, which is the empty number
// complained of. Words(70) runs from w0 to w69, six more than the 64 allowed. The last argument
// names the cases by Name instead of by their index.
INSTANTIATE_TEST_SUITE_P(
    Scenario, RefusedCollectionSearch,
    testing::Values(TRefusedSearch{"EmptyRecordNumber", QStringLiteral("12$$5$"),
                                   QStringLiteral("The list of record numbers holds an empty number.")},
                    TRefusedSearch{
                        "SeventyWords", Words(70),
                        QStringLiteral("The search holds too many words: at most 64 are searched for.")}),
    [](const testing::TestParamInfo<TRefusedSearch>& info) { return std::string(info.param.Name); });

} // namespace
