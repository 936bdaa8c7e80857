// The places the collection makes (the calendar, the groups) as the user browses them.
#include "CollectionSupport.h"
#include "ExplorerSearchSupport.h"
#include "ExplorerWindowSupport.h"
#include "Zarvik.Controls.WatermarkedEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

using namespace Scenario;

namespace {

struct TPlacePreview {
    const char* Name;
    QString Place;
    QString Item; // the item's path in the place, or the start of it
};

// Names the case in the test's listing, where the bytes of the value would otherwise stand.
void PrintTo(const TPlacePreview& place, std::ostream* out) {
    *out << place.Name;
}

class PlacePreview : public TScenario, public testing::WithParamInterface<TPlacePreview> {};

// A place of the collection's has no preview: the text names the chosen item by the caption the list
// shows for it, never by the place's own path of it.
TEST_P(PlacePreview, NamesTheChosenItemAsTheListShowsIt) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const TPlacePreview& place = GetParam();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(place.Place);
        QString item;
        ASSERT_TRUE(WaitFor([&] {
            for (const QString& name : explorer.Names())
                if (name.startsWith(place.Item))
                    item = name;
            return !item.isEmpty();
        })) << explorer.Names().join(u',').toStdString();
        explorer.Select(item);
        const QString caption =
            explorer.List().model()->index(explorer.RowOf(item), 0).data(Qt::DisplayRole).toString();
        ASSERT_FALSE(caption.isEmpty());
        EXPECT_FALSE(caption.contains(u'\\')) << caption.toStdString();
        const QString expected = QStringLiteral("Preview for object \"%1\" is unavailable").arg(caption);
        EXPECT_TRUE(WaitFor([&] { return PreviewText(explorer.Form()) == expected; }, 10000))
            << "the preview says " << PreviewText(explorer.Form()).toStdString() << ", the list "
            << caption.toStdString();
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    CollectionPlaces, PlacePreview,
    testing::Values(
        TPlacePreview{"AYearOfTheCalendar", QStringLiteral("Date"), QStringLiteral("Date\\")},
        TPlacePreview{"AMonthOfAYear", QStringLiteral("Date\\2021"), QStringLiteral("Date\\2021\\")},
        TPlacePreview{"AGroup", QStringLiteral("Groups"), QStringLiteral("Groups\\")},
        TPlacePreview{"MissedItems", QStringLiteral("Collection"), QStringLiteral("Collection\\Missed")}),
    [](const testing::TestParamInfo<TPlacePreview>& info) { return std::string(info.param.Name); });

class CollectionCalendarScenario : public TScenario {};

// The calendar's years in the folder tree follow a picture another program copies into the Pictures
// folder, while the list shows another place.
TEST_F(CollectionCalendarScenario, AYearsCountInTheTreeFollowsAPictureCopiedIntoThePictures) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const QString download = MakePhoto(HomePath(QStringLiteral("Downloads/Beach.jpg")));
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/New"))));
    const QString copied = HomePath(QStringLiteral("Pictures/New/Beach.jpg"));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(QStringLiteral("Date"));
        ASSERT_TRUE(WaitFor([&] {
            return TreeChildren(explorer, QStringLiteral("Date")) == QStringList{"2021 (2)"};
        })) << TreeChildren(explorer, QStringLiteral("Date")).join(u',').toStdString();
        ASSERT_TRUE(QFile::copy(download, copied));
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(copied) == 1; }))
            << "the copied picture was never recorded";
        EXPECT_TRUE(WaitFor(
            [&] { return TreeChildren(explorer, QStringLiteral("Date")) == QStringList{"2021 (3)"}; }, 10000))
            << TreeChildren(explorer, QStringLiteral("Date")).join(u',').toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
}

// Ctrl+A in the list of a folder and of the shelf holding that folder's pictures.
class SelectAllKey : public TScenario, public testing::WithParamInterface<bool> {};

TEST_P(SelectAllKey, SelectsEveryItemOfThePlace) {
    const bool onShelf = GetParam();
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 3);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        if (onShelf) {
            for (const QString& photo : photos) {
                explorer.Select(QFileInfo(photo).fileName());
                explorer.Key(Qt::Key_Q, Qt::ControlModifier);
            }
            explorer.Open(QStringLiteral("Shelf"));
            ASSERT_TRUE(WaitFor([&] { return explorer.Names().size() == photos.size(); }))
                << explorer.Names().join(u',').toStdString();
        }
        explorer.Select(QFileInfo(photos[1]).fileName());
        Pause(300);
        // The key goes where the user's focus is after the click.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        Key(focus, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(
            WaitFor([&] { return explorer.Form().ItemList().SelectedRows().size() == photos.size(); }, 5000))
            << explorer.Form().ItemList().SelectedRows().size() << " of " << photos.size()
            << " selected; the focus was on " << focus->metaObject()->className();
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(CollectionPlaces, SelectAllKey, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OnTheShelf" : "InAFolder");
                         });

} // namespace

namespace {

// A place of the collection's, and the search mode the box is in.
struct TBlankSearch {
    const char* Name;
    QString Place;
    QString Mode; // the search mode menu's caption
};

void PrintTo(const TBlankSearch& search, std::ostream* out) {
    *out << search.Name;
}

class BlankSearch : public TScenario, public testing::WithParamInterface<TBlankSearch> {};

// The search button with nothing in the box searches for nothing: no error, and the place stays.
TEST_P(BlankSearch, LeavesThePlaceAsItIs) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    QString before;
    QString after;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(GetParam().Place);
        ChooseSearchMode(explorer, GetParam().Mode);
        before = explorer.CurrentPath();
        QLineEdit* box = explorer.Form().Frame().WedSearch;
        Click(box);
        box->selectAll();
        Key(box, Qt::Key_Backspace);
        Click(explorer.Form().Frame().SbDoSearch);
        Pause(1500);
        after = explorer.CurrentPath();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Asked().empty()) << Asked().front().Request.Content.toStdString();
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(CollectionPlaces, BlankSearch,
                         testing::Values(TBlankSearch{"TheCalendarInCollectionMode", QStringLiteral("Date"),
                                                      QStringLiteral("Search in collection")},
                                         TBlankSearch{"TheCalendarInDirectoryMode", QStringLiteral("Date"),
                                                      QStringLiteral("Search in directory")}),
                         [](const testing::TestParamInfo<TBlankSearch>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
