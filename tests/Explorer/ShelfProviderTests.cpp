/*
 * Checks the photo shelf at three levels: its delimited text, the shelf object with its change
 * events and saved setting, and the provider that shows it as a place under the home item. A list
 * of paths is turned into one quoted text for the settings and parsed back on loading. The shelf
 * is one object shared by the whole process, so the fixture empties it around each test. The
 * provider looks at that same object to decide whether the place is listed.
 */
#include "PlacesTestSupport.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uExplorerShelfProvider.h"
#include "uPhotoShelf.h"
#include "uSettings.h"

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

TEST(PhotoShelfText, RoundTripsAwkwardPaths) {
    const QStringList cases[] = {
        {},
        {QStringLiteral("/a.jpg")},
        {QStringLiteral("/My Photos/a.jpg"), QStringLiteral("/b.jpg")},
        {QStringLiteral("/say \"hi\".jpg"), QStringLiteral("/x|y.jpg"), QStringLiteral("/line\nbreak.jpg")},
        {QStringLiteral("/tab\there"), QStringLiteral("\"quoted\""), QStringLiteral("/\u00e9t\u00e9.jpg")},
    };
    for (const QStringList& items : cases)
        EXPECT_EQ(ParseShelfDelimitedText(ShelfDelimitedText(items)), items)
            << ShelfDelimitedText(items).toStdString();
    // Paths are joined by "|", and these two are put in quotes because of a blank and a quote. A
    // quote inside is doubled, so /b"c becomes "/b""c".
    EXPECT_EQ(ShelfDelimitedText({QStringLiteral("/My Photos/a.jpg"), QStringLiteral("/b\"c")}),
              QStringLiteral("\"/My Photos/a.jpg\"|\"/b\"\"c\""));
}

TEST(PhotoShelfText, ReadsLikeTheDelimitedTextConvention) {
    struct TCase {
        QString Text;
        QStringList Items;
    };
    // Outside quotes a blank separates items just as "|" does, but blanks around a "|" add no
    // empty items. Two bars in a row, or one at the end, do give an empty item, while an empty
    // text gives none. A quote left open runs to the end of the text.
    const TCase cases[] = {
        {QString(), {}},
        {QStringLiteral("a b|c"), {"a", "b", "c"}},
        {QStringLiteral("  a |  b  "), {"a", "b"}},
        {QStringLiteral("a|"), {"a", ""}},
        {QStringLiteral("a||b"), {"a", "", "b"}},
        {QStringLiteral("\"a|b\" c"), {"a|b", "c"}},
        {QStringLiteral("\"open"), {"open"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseShelfDelimitedText(c.Text), c.Items) << c.Text.toStdString();
}

// The base fixture is set up before the shelf is touched and taken down after it, so the shelf is
// cleared while the base's surroundings still stand.
class Shelf : public TPlacesTest {
protected:
    void SetUp() override {
        TPlacesTest::SetUp();
        PhotoShelf().Clear();
    }
    void TearDown() override {
        PhotoShelf().Clear();
        TPlacesTest::TearDown();
    }
};

TEST_F(Shelf, AddItemsRaisesOneShelfEventAndOnePerAddedPath) {
    TEventRecorder events;
    QObject sender;
    PhotoShelf().AddToShelf(QStringLiteral("/b.jpg"));
    PhotoShelf().AddItems(&sender,
                          {QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/c d.jpg")});
    // One event for the shelf as a whole plus two for the new paths. The recorder was already
    // running when /b.jpg was added alone, so AddToShelf() raises none, and the repeated /b.jpg
    // adds neither an event nor an entry.
    ASSERT_EQ(events.Events.size(), 3u);
    EXPECT_EQ(Elements(events.Events[0].Fields), (QList<int>{cfShelf}));
    EXPECT_EQ(Elements(events.Events[1].Fields), (QList<int>{cfShelfAdded}));
    EXPECT_EQ(events.Events[1].Values.FileName, QStringLiteral("/a.jpg"));
    EXPECT_EQ(events.Events[2].Values.FileName, QStringLiteral("/c d.jpg"));
    EXPECT_EQ(events.Events[2].Sender, &sender);
    QStringList items;
    PhotoShelf().GetItems(items);
    EXPECT_EQ(items, (QStringList{"/b.jpg", "/a.jpg", "/c d.jpg"}));
    // Paths keep their letter case.
    EXPECT_EQ(PhotoShelf().PathInShelf(QStringLiteral("/A.jpg")), -1);
    EXPECT_EQ(PhotoShelf().PathInShelf(QStringLiteral("/a.jpg")), 1);
    events.Events.clear();
    PhotoShelf().DeleteItems(&sender, {QStringLiteral("/a.jpg"), QStringLiteral("/zzz.jpg")});
    // Again one event for the shelf, then one for /a.jpg. The path that was not on the shelf gives
    // none.
    ASSERT_EQ(events.Events.size(), 2u);
    EXPECT_EQ(Elements(events.Events[1].Fields), (QList<int>{cfShelfRemoved}));
    EXPECT_TRUE(PhotoShelf().DeleteFromShelf(QStringLiteral("/b.jpg")));
    EXPECT_FALSE(PhotoShelf().DeleteFromShelf(QStringLiteral("/b.jpg")));
    EXPECT_EQ(PhotoShelf().Count(), 1);
}

TEST_F(Shelf, SavesAndLoadsTheSettingsValue) {
    PhotoShelf().AddToShelf(QStringLiteral("/My Photos/a.jpg"));
    PhotoShelf().AddToShelf(QStringLiteral("/x|\"y\"\n.jpg"));
    SavePhotoShelf();
    // The line break is stored as it is inside the quotes; only the quotes are doubled.
    EXPECT_EQ(AppSettings().ReadString(QStringLiteral("Settings"), QStringLiteral("Shelf")),
              QStringLiteral("\"/My Photos/a.jpg\"|\"/x|\"\"y\"\"\n.jpg\""));
    // Emptied first, so that the paths found afterwards can only come from the settings.
    PhotoShelf().Clear();
    PhotoShelf().LoadFromSettings();
    QStringList items;
    PhotoShelf().GetItems(items);
    EXPECT_EQ(items, (QStringList{"/My Photos/a.jpg", "/x|\"y\"\n.jpg"}));
    AppSettings().WriteString(QStringLiteral("Settings"), QStringLiteral("Shelf"), QString());
    // Loading replaces the content: an empty setting removes the two paths held until now.
    PhotoShelf().LoadFromSettings();
    EXPECT_EQ(PhotoShelf().Count(), 0);
}

TEST_F(Shelf, ThePlaceShowsOnlyWhenTheShelfHoldsAPath) {
    TShelfProvider provider;
    THomeItem home;
    TCallBackLog log;
    TPathItemCollection list;
    provider.InternalFillChildList(nullptr, &home, list, PATH_LOAD_NO_IMAGE, 0, 1, log.CallBack());
    EXPECT_EQ(list.Count(), 0);
    // The callback is still called once, with a count of 0, when there is nothing to list.
    EXPECT_EQ(log.Counts, (QList<int>{0}));
    PhotoShelf().AddToShelf(QStringLiteral("/a.jpg"));
    provider.InternalFillChildList(nullptr, &home, list, 0, 16, 1, {});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->GetPath(), ShelfPlace);
    EXPECT_EQ(list[0]->GetDisplayName(), QStringLiteral("Photo shelf"));
    EXPECT_FALSE(list[0]->ChildHint());
    ASSERT_NE(list[0]->Image(), nullptr);
    EXPECT_NE(dynamic_cast<THomeItem*>(list[0]->GetParent()), nullptr);
    EXPECT_NE(dynamic_cast<TShelfItem*>(provider.CreateFromPath(QStringLiteral("shelf")).get()), nullptr);
    // Part of the name is not enough to make the item.
    EXPECT_EQ(provider.CreateFromPath(QStringLiteral("Shel")), nullptr);
    TPathItemCollection children;
    // The shelf place gives no children, although the shelf holds a path at this point. This has
    // to come before FreeItems(), as list[0] is the parent.
    provider.InternalFillChildList(nullptr, list[0], children, 0, 16, 1, {});
    EXPECT_EQ(children.Count(), 0);
    list.FreeItems();
    // The shelf still holds a path, so only the file-system flag keeps the place out.
    provider.InternalFillChildList(nullptr, &home, list, PATH_LOAD_ONLY_FILE_SYSTEM, 0, 1, {});
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
