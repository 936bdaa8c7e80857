/*
 * Checks the provider that shows photos as a calendar of years, months and days, below its own
 * Date root and below a group or a person. Item asks the fixture's own provider to build the tree
 * item of a path, and Children lists the items under it as path=name strings. The counts come from
 * rows that AddPhoto writes into the test database. Parents that belong to other providers are
 * found through the shared provider manager, so SetUp registers the providers before each test.
 */
#include "PlacesTestSupport.h"
#include "Zarvik.PathProviders.Init.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uDateUtils.h"
#include "uExplorerDateStackProviders.h"
#include "uExplorerGroupsProvider.h"
#include "uExplorerPersonsProvider.h"
#include "uExplorerProvidersInit.h"
#include "uPhotoShelf.h"

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

TDateTime Day(int year, int month, int day) {
    return EncodeDateTimeValue(QDate(year, month, day), 0);
}

class CalendarProvider : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        // Parents of years are made by the registered providers.
        RegisterPathProviders();
        RegisterExplorerProviders();
    }
    // Adds a live, dated photo unless values says otherwise: its entries are inserted after the
    // defaults and replace those with the same key, as IsDate 0 does. The counter gives each row
    // its own file name. The result serves as the ImageID of a face.
    qint32 AddPhoto(TDateTime date, const QVariantMap& values = {}) {
        QVariantMap row{{QStringLiteral("DateToAdd"), date}, {QStringLiteral("IsDate"), 1}};
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            row.insert(it.key(), it.value());
        const QString path = QStringLiteral("/home/u/Pictures/%1.jpg").arg(++FRecords);
        return InsertImage(FFile, path, FolderPathCRC(path, true), row);
    }
    // The names of the children, in the listed order.
    QStringList Children(TPathItem* item) {
        TPathItemCollection list;
        // Only EXPECT fits here, since the ASSERT macros return without a value and this method
        // returns a list. Log gathers the counts of all calls in a test, so a check of a single
        // call has to clear it first.
        EXPECT_TRUE(
            FProvider.InternalFillChildList(nullptr, item, list, PATH_LOAD_NO_IMAGE, 0, 1, Log.CallBack()));
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names.append(list[i]->GetPath() + u'=' + list[i]->GetDisplayName());
        return names;
    }
    std::unique_ptr<TPathItem> Item(const QString& path) { return FProvider.CreateFromPath(path); }

    TExplorerDateStackProvider FProvider;
    TCallBackLog Log;
};

TEST_F(CalendarProvider, MakesTheItemOfEachPath) {
    struct TCase {
        const char* Path;
        int Depth; // -1 nothing, 0 root, 1 year, 2 month, 3 day
    };
    // Below Groups and Persons a name must stand before the year, so Groups\Family alone gives
    // nothing here, while Date takes the year directly. A fourth number gives nothing either. The
    // prefix matches regardless of case, and a closing backslash is allowed.
    const TCase cases[] = {
        {"Date", 0},
        {"date\\", 0},
        {"Date\\2012", 1},
        {"Date\\2012\\5", 2},
        {"Date\\2012\\5\\17", 3},
        {"Date\\2012\\5\\17\\1", -1},
        {"Groups\\Family\\2012", 1},
        {"groups\\Family\\2012\\5", 2},
        {"Persons\\Ann\\2012\\5\\17", 3},
        {"Persons\\Ann\\1\\2\\3\\4", -1},
        {"Groups\\Family", -1},
        {"Other", -1},
    };
    for (const TCase& c : cases) {
        const QString path = QString::fromLatin1(c.Path);
        const auto item = Item(path);
        SCOPED_TRACE(c.Path);
        switch (c.Depth) {
        case -1:
            EXPECT_EQ(item, nullptr);
            break;
        case 0:
            EXPECT_NE(dynamic_cast<TDateStackItem*>(item.get()), nullptr);
            break;
        case 1:
            EXPECT_NE(dynamic_cast<TDateStackYearItem*>(item.get()), nullptr);
            break;
        case 2:
            EXPECT_NE(dynamic_cast<TDateStackMonthItem*>(item.get()), nullptr);
            break;
        default:
            EXPECT_NE(dynamic_cast<TDateStackDayItem*>(item.get()), nullptr);
        }
        if (item) {
            // The item keeps the path as it was given, with its case and its closing backslash.
            EXPECT_EQ(item->GetPath(), path);
        }
    }
    EXPECT_TRUE(FProvider.Supports(QStringLiteral("DATE\\1")));
    EXPECT_TRUE(FProvider.Supports(QStringLiteral("Persons\\Ann\\2012")));
    EXPECT_FALSE(FProvider.Supports(QStringLiteral("Persons\\Ann")));
    EXPECT_FALSE(FProvider.Supports(QStringLiteral("Collection")));
}

TEST_F(CalendarProvider, NamesNumbersAndKeys) {
    const auto month = Item(QStringLiteral("Date\\2012\\5"));
    QString may = MonthToString(5);
    // The name starts with a capital letter, whatever case MonthToString returns.
    may[0] = may.at(0).toUpper();
    EXPECT_EQ(month->GetDisplayName(), may);
    EXPECT_EQ(may, QStringLiteral("May"));
    auto* year = dynamic_cast<TDateStackYearItem*>(Item(QStringLiteral("Date\\2012")).release());
    std::unique_ptr<TDateStackYearItem> owned(year);
    EXPECT_EQ(year->GetDisplayName(), QStringLiteral("2012"));
    year->SetItemCount(12);
    EXPECT_EQ(year->GetDisplayName(), QStringLiteral("2012 (12)"));
    year->IncItemCount();
    EXPECT_EQ(year->ItemCount(), 13);
    const auto copy = year->Copy();
    EXPECT_EQ(dynamic_cast<TDateStackYearItem*>(copy.get())->ItemCount(), 13);
    const auto day = Item(QStringLiteral("Date\\2012\\5\\17\\"));
    auto* dayItem = dynamic_cast<TDateStackDayItem*>(day.get());
    ASSERT_NE(dayItem, nullptr);
    EXPECT_EQ(dayItem->GetYear(), 2012);
    EXPECT_EQ(dayItem->GetMonth(), 5);
    EXPECT_EQ(dayItem->GetDay(), 17);
    EXPECT_EQ(dayItem->GetDate(), Day(2012, 5, 17));
    // A day's key reads as year * 10000 + month * 100 + day.
    EXPECT_EQ(dayItem->GetDateKey(), 20120517);
    EXPECT_FALSE(dayItem->GetCanHaveChildren());
    // A month's key is a plain sum, 12117 here, so it orders months within one year only: December
    // 2011 would give 2011 + 12 + 10100 = 12123, above May 2012.
    EXPECT_EQ(dynamic_cast<TCalendarItem*>(month.get())->GetDateKey(), 2012 + 5 + 10100);
    EXPECT_EQ(year->GetDateKey(), 20120000);
    // Later dates give larger keys within one parent.
    EXPECT_LT(dynamic_cast<TCalendarItem*>(Item(QStringLiteral("Date\\2012\\4")).get())->GetDateKey(),
              dynamic_cast<TCalendarItem*>(month.get())->GetDateKey());
    // A part that is no number reads 0.
    EXPECT_EQ(dynamic_cast<TDateStackYearItem*>(Item(QStringLiteral("Date\\abc")).get())->GetYear(), 0);
    // No such day exists, and the date falls to 0 instead of rolling over into March.
    EXPECT_EQ(dynamic_cast<TDateStackDayItem*>(Item(QStringLiteral("Date\\2012\\2\\31")).get())->GetDate(),
              0);
}

// Of the seven rows in 2012 four count: the one with IsDate 0 and those with Attr 1 and Attr 4 are
// left out. The same four split into 1 for July and 3 for May, and May into 2 and 1, so each level
// must apply the same filter. Lists run from newest to oldest by number: 17 comes before 3, which
// descending text order would not give.
TEST_F(CalendarProvider, CountsOnlyDatedLivePhotosAfter1900) {
    AddPhoto(Day(2012, 5, 17));
    AddPhoto(Day(2012, 5, 17));
    AddPhoto(Day(2012, 5, 3));
    AddPhoto(Day(2012, 7, 1));
    AddPhoto(Day(2010, 1, 1));
    AddPhoto(Day(2012, 5, 17), {{QStringLiteral("IsDate"), 0}});
    AddPhoto(Day(2012, 5, 17), {{QStringLiteral("Attr"), 1}});
    AddPhoto(Day(2012, 5, 17), {{QStringLiteral("Attr"), 4}});
    // A plain number here is a day count, not a year: the limit itself is excluded, and half a day
    // more is already listed, under 1905.
    AddPhoto(1900);
    AddPhoto(1900.5); // 1905-03-14 12:00: just above the constant
    const auto root = Item(DateStackPlace);
    EXPECT_EQ(Children(root.get()),
              (QStringList{"Date\\2012=2012 (4)", "Date\\2010=2010 (1)", "Date\\1905=1905 (1)"}));
    const auto year = Item(QStringLiteral("Date\\2012"));
    EXPECT_EQ(Children(year.get()), (QStringList{"Date\\2012\\7=July (1)", "Date\\2012\\5=May (3)"}));
    const auto month = Item(QStringLiteral("Date\\2012\\5\\"));
    EXPECT_EQ(Children(month.get()), (QStringList{"Date\\2012\\5\\17=17 (2)", "Date\\2012\\5\\3=3 (1)"}));
    // One final call per listing, none with PATH_LOAD_ONLY_FILE_SYSTEM.
    Log.Counts.clear();
    TPathItemCollection list;
    FProvider.InternalFillChildList(nullptr, root.get(), list, PATH_LOAD_ONLY_FILE_SYSTEM, 0, 1,
                                    Log.CallBack());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Log.Counts.isEmpty());
    THomeItem home;
    EXPECT_EQ(Children(&home), (QStringList{"Date=Calendar"}));
    EXPECT_EQ(Log.Counts, (QList<int>{1}));
}

// The group's listing leaves out the 2011 photo of the other group and the 2013 photo without a
// group, so Family shows just 2012 with 2.
TEST_F(CalendarProvider, AGroupsStackCountsItsPhotosOnly) {
    const QString family = AddGroup(QStringLiteral("Family"));
    const QString other = AddGroup(QStringLiteral("Fam_ly"));
    AddPhoto(Day(2012, 5, 17), {{QStringLiteral("Groups"), family}});
    AddPhoto(Day(2012, 6, 1), {{QStringLiteral("Groups"), family}});
    AddPhoto(Day(2011, 6, 1), {{QStringLiteral("Groups"), other}});
    AddPhoto(Day(2013, 6, 1));
    const auto year = Item(QStringLiteral("Groups\\Family\\2012"));
    TPathItem* parent = year->GetParent();
    // Cutting the year off leaves the path of a group, so the parent is a TGroupItem and no
    // calendar item. The calendar lists years below it all the same.
    ASSERT_NE(dynamic_cast<TGroupItem*>(parent), nullptr);
    EXPECT_EQ(parent->GetPath(), QStringLiteral("Groups\\Family"));
    EXPECT_EQ(Children(parent), (QStringList{"Groups\\Family\\2012=2012 (2)"}));
    EXPECT_EQ(Children(year.get()),
              (QStringList{"Groups\\Family\\2012\\6=June (1)", "Groups\\Family\\2012\\5=May (1)"}));
    const auto month = Item(QStringLiteral("Groups\\Family\\2012\\5"));
    EXPECT_EQ(Children(month.get()), (QStringList{"Groups\\Family\\2012\\5\\17=17 (1)"}));
    // "_" in a name matches only itself.
    EXPECT_EQ(Children(Item(QStringLiteral("Groups\\Fam_ly\\2011")).get()),
              (QStringList{"Groups\\Fam_ly\\2011\\6=June (1)"}));
    const auto day = Item(QStringLiteral("Groups\\Family\\2012\\5\\17"));
    EXPECT_EQ(day->GetParent()->GetPath(), QStringLiteral("Groups\\Family\\2012\\5"));
    EXPECT_EQ(day->GetParent()->GetParent()->GetParent()->GetPath(), QStringLiteral("Groups\\Family"));
}

TEST_F(CalendarProvider, APersonsStackCountsTheirFaces) {
    TPerson ann;
    ann.Name = QStringLiteral("Ann");
    const qint32 annID = FContext->PeopleRepository()->CreatePerson(ann);
    TPerson bob;
    bob.Name = QStringLiteral("B%b");
    const qint32 bobID = FContext->PeopleRepository()->CreatePerson(bob);
    const auto face = [&](qint32 person, qint32 image) {
        Execute(FFile,
                {QStringLiteral("INSERT INTO ObjectMapping (ObjectID, [Left], [Right], [Top], [Bottom], "
                                "ImageWidth, ImageHeight, PageNumber, ImageID) "
                                "VALUES (%1, 1, 2, 3, 4, 10, 10, 0, %2)")
                     .arg(person)
                     .arg(image)});
    };
    face(annID, AddPhoto(Day(2012, 5, 17)));
    face(annID, AddPhoto(Day(2014, 1, 2)));
    // A face on a photo with Attr 4 does not count, so Ann's 2014 stays at 1 although she has two
    // faces in it.
    face(annID, AddPhoto(Day(2014, 1, 2), {{QStringLiteral("Attr"), 4}}));
    face(bobID, AddPhoto(Day(2015, 1, 2)));
    // The manager makes this item, since FProvider takes a person's path only with a year after
    // it.
    const auto person = PathProviderManager().CreatePathItem(QStringLiteral("Persons\\Ann"));
    ASSERT_NE(dynamic_cast<TPersonItem*>(person.get()), nullptr);
    EXPECT_EQ(Children(person.get()),
              (QStringList{"Persons\\Ann\\2014=2014 (1)", "Persons\\Ann\\2012=2012 (1)"}));
    EXPECT_EQ(Children(Item(QStringLiteral("Persons\\Ann\\2014\\1")).get()),
              (QStringList{"Persons\\Ann\\2014\\1\\2=2 (1)"}));
    // "%" in a name matches only itself: "Ann" is not "B%b"'s.
    EXPECT_EQ(Children(Item(QStringLiteral("Persons\\B%b\\2015")).get()),
              (QStringList{"Persons\\B%b\\2015\\1=January (1)"}));
    // Nobody is called B%. Read as a wildcard the name would reach B%b and the photo of 2015, so
    // the empty list shows an exact comparison.
    EXPECT_TRUE(Children(Item(QStringLiteral("Persons\\B%\\2015")).get()).isEmpty());
}

TEST_F(CalendarProvider, IsListedUnderTheHomeGroupsAndPersonsInOrder) {
    TPathProviderManager& manager = PathProviderManager();
    auto* calendar = manager.FindByClass<TExplorerDateStackProvider>();
    ASSERT_NE(calendar, nullptr);
    // A group lists its years (the calendar is its first sub-provider) after its own nothing.
    AddGroup(QStringLiteral("Sea"));
    AddPhoto(Day(2001, 2, 3), {{QStringLiteral("Groups"), AddGroup(QStringLiteral("Sky"))}});
    const auto sky = manager.CreatePathItem(QStringLiteral("Groups\\Sky"));
    TPathItemCollection list;
    manager.FindByClass<TGroupProvider>()->FillChildList(nullptr, sky.get(), list, PATH_LOAD_NO_IMAGE, 0, 10,
                                                         {});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->GetPath(), QStringLiteral("Groups\\Sky\\2001"));
    // The explorer's providers follow the physical ones and the search in their order.
    QStringList order;
    // Providers of other kinds are passed over, so the check covers the sequence of the explorer's
    // own ones and not where it starts.
    for (TPathProvider* provider : manager.Providers())
        if (auto* own = dynamic_cast<TExplorerPathProvider*>(provider))
            order.append(own->GetTranslateID());
    EXPECT_EQ(order, (QStringList{"CollectionProvider", "PortableDevicesProvider", "CalendarProvider",
                                  "GroupsProvider", "PersonsProvider", "PhotoShelf"}));
    // The home item lists them in that order ("Shelf" once the shelf holds a path).
    PhotoShelf().AddToShelf(QStringLiteral("/a.jpg"));
    THomeItem home;
    TPathItemCollection places;
    manager.FindByClass<TMyComputerProvider>()->FillChildList(nullptr, &home, places, PATH_LOAD_NO_IMAGE, 0,
                                                              100, {});
    // The shelf outlives this test, so it is emptied before the next ASSERT, which would leave the
    // function at once on failure.
    PhotoShelf().Clear();
    QStringList paths;
    for (int i = 0; i < places.Count(); ++i)
        paths.append(places[i]->GetPath());
    // Places that come before these five are not checked, and the size test keeps the start index
    // from going negative. The device provider adds nothing between Collection and Date in this
    // listing.
    ASSERT_GE(paths.size(), 5);
    EXPECT_EQ(paths.mid(paths.size() - 5), (QStringList{"Collection", "Date", "Groups", "Persons", "Shelf"}));
}

} // namespace
