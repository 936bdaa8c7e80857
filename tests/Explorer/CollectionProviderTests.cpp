/*
 * Checks the provider that browses the folders of the photo collection, which it derives from the
 * stored file paths and not from the disk. The first test adds rows with AddFile and compares what
 * Children lists for a path, as path=name strings with the count in brackets. The second covers
 * the fixed places beside the folder tree, the way from a folder up to the home item, and the
 * copies and icons of items.
 */
#include "PlacesTestSupport.h"
#include "Zarvik.PathProviders.MyComputer.h"
#include "uExplorerCollectionProvider.h"

#include <gtest/gtest.h>

using namespace Zarvik;

namespace {

class CollectionProvider : public TPlacesTest {
protected:
    void AddFile(const QString& stored, int attr = 0) {
        InsertImage(FFile, stored, 0, {{QStringLiteral("Attr"), attr}});
    }
    QStringList Children(const QString& path) {
        const auto item = FProvider.CreateFromPath(path);
        TPathItemCollection list;
        TCallBackLog log;
        EXPECT_TRUE(FProvider.InternalFillChildList(nullptr, item.get(), list, PATH_LOAD_NO_IMAGE, 0, 1,
                                                    log.CallBack()));
        // One callback is expected per listing, even when the folder has no children.
        EXPECT_EQ(log.Counts.size(), 1);
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names.append(list[i]->GetPath() + u'=' + list[i]->GetDisplayName());
        return names;
    }

    TCollectionProvider FProvider;
};

// A folder counts the files of all levels below it: /a has 2 with the one in /a/b, and /p has 1 +
// 2 + 1 = 4. Rows with Attr 1 or 4 do not count, which leaves /d at 1 and drops /m, whose single
// row is one of them. A path without a leading slash starts at its first part, such as Pictures.
TEST_F(CollectionProvider, BrowsesTheStoredFoldersWithTheirCounts) {
    AddFile(QStringLiteral("/a/1.jpg"));
    AddFile(QStringLiteral("/a/b/2.jpg"));
    AddFile(QStringLiteral("/d/3.jpg"));
    AddFile(QStringLiteral("/d/gone.jpg"), 4);
    AddFile(QStringLiteral("/d/missing.jpg"), 1);
    AddFile(QStringLiteral("/m/missing.jpg"), 1);
    AddFile(QStringLiteral("::DISC::/x/4.jpg"));
    AddFile(QStringLiteral("Pictures/5.jpg"));
    AddFile(QStringLiteral("/p/50%/6.jpg"));
    AddFile(QStringLiteral("/p/50%_x/7.jpg"));
    AddFile(QStringLiteral("/p/50%_x/8.jpg"));
    AddFile(QStringLiteral("/p/50x/9.jpg"));
    EXPECT_EQ(Children(CollectionBrowsePlace),
              (QStringList{"Collection\\Browse\\/a=/a (2)", "Collection\\Browse\\/d=/d (1)",
                           "Collection\\Browse\\/p=/p (4)", "Collection\\Browse\\::DISC::=::DISC:: (1)",
                           "Collection\\Browse\\Pictures=Pictures (1)"}));
    // Files are no entries: 1.jpg lies directly in /a and shows only in the count one level up.
    EXPECT_EQ(Children(QStringLiteral("Collection\\Browse\\/a")),
              (QStringList{"Collection\\Browse\\/a/b=b (1)"}));
    EXPECT_TRUE(Children(QStringLiteral("Collection\\Browse\\/a/b")).isEmpty());
    // As a wildcard, 50% would also take in 50%_x and 50x and show 4 instead of 1.
    EXPECT_EQ(Children(QStringLiteral("Collection\\Browse\\/p")),
              (QStringList{"Collection\\Browse\\/p/50%=50% (1)", "Collection\\Browse\\/p/50%_x=50%_x (2)",
                           "Collection\\Browse\\/p/50x=50x (1)"}));
    // The prefix matches exactly: neither "%" nor "_" reaches other folders.
    EXPECT_TRUE(Children(QStringLiteral("Collection\\Browse\\/p/50%")).isEmpty());
    EXPECT_EQ(Children(QStringLiteral("Collection\\Browse\\::DISC::")),
              (QStringList{"Collection\\Browse\\::DISC::/x=x (1)"}));
}

TEST_F(CollectionProvider, ThePlacesAndTheParentChain) {
    const auto folder = FProvider.CreateFromPath(QStringLiteral("Collection\\Browse\\/home/anna/2012"));
    ASSERT_NE(dynamic_cast<TCollectionFolder*>(folder.get()), nullptr);
    EXPECT_EQ(folder->GetDisplayName(), QStringLiteral("2012"));
    QStringList chain;
    // The walk ends after the home item, whose path is empty and which has no parent.
    for (TPathItem* item = folder.get(); item; item = item->GetParent())
        chain.append(item->GetPath());
    EXPECT_EQ(chain, (QStringList{"Collection\\Browse\\/home/anna/2012", "Collection\\Browse\\/home/anna",
                                  "Collection\\Browse\\/home", "Collection\\Browse", "Collection", ""}));
    // A folder at the top keeps its slash in the name, while deeper ones show their last part
    // only.
    EXPECT_EQ(folder->GetParent()->GetParent()->GetDisplayName(), QStringLiteral("/home"));
    EXPECT_EQ(folder->GetParent()->GetParent()->GetParent()->GetDisplayName(),
              QStringLiteral("Browse directories"));
    EXPECT_NE(dynamic_cast<TCollectionItem*>(FProvider.CreateFromPath(QStringLiteral("collection")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TCollectionDeletedItemsFolder*>(
                  FProvider.CreateFromPath(QStringLiteral("Collection\\Missed")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TCollectionDuplicateItemsFolder*>(
                  FProvider.CreateFromPath(QStringLiteral("COLLECTION\\Duplicates")).get()),
              nullptr);
    EXPECT_EQ(FProvider.CreateFromPath(QStringLiteral("Collection\\Missed"))->GetParent()->GetPath(),
              CollectionPlace);
    // A mere beginning of the root's name is refused.
    EXPECT_EQ(FProvider.CreateFromPath(QStringLiteral("Coll")), nullptr);
    EXPECT_EQ(Children(CollectionPlace),
              (QStringList{"Collection\\Browse=Browse directories", "Collection\\Missed=Missed items",
                           "Collection\\Duplicates=Duplicates"}));
    THomeItem home;
    TPathItemCollection list;
    FProvider.InternalFillChildList(nullptr, &home, list, PATH_LOAD_NO_IMAGE, 0, 1, {});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->GetDisplayName(), QStringLiteral("Collection"));
    // The cast shows that a copy keeps the real class of the item and not just its base.
    EXPECT_NE(dynamic_cast<TCollectionItem*>(list[0]->Copy().get()), nullptr);
    // A copy keeps the count; a count of 0 shows no brackets.
    auto* counted = dynamic_cast<TCollectionFolder*>(folder.get());
    EXPECT_EQ(counted->GetDisplayName(), QStringLiteral("2012"));
    counted->SetItemCount(3);
    EXPECT_EQ(counted->Copy()->GetDisplayName(), QStringLiteral("2012 (3)"));
    // The listings above pass PATH_LOAD_NO_IMAGE; an item made without it and with size 16 carries
    // a 16x16 image.
    const auto withIcon = std::make_unique<TCollectionItem>(CollectionPlace, 0, 16);
    ASSERT_NE(withIcon->Image(), nullptr);
    EXPECT_EQ(withIcon->Image()->GetGraphic().size(), QSize(16, 16));
}

} // namespace
