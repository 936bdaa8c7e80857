/*
 * Tests an image list that limits how many pictures stay unpacked. Entries are appended with an
 * index and enter a usage order; once 500 are in use, the next add takes the 50 least recently
 * used out of that order and packs those whose picture the list owns. Asking a packed entry for
 * its picture unpacks it and puts it back into use. The remaining tests cover icons against
 * bitmaps, shared pictures, handing over path images and clearing.
 */
#include "UnitBitmapImageList.h"

#include "Zarvik.PathProviders.h"
#include "uImageListUtils.h"

#include <gtest/gtest.h>

using Zarvik::TPathImage;

namespace {

// Size and pixels depend on the seed, so a mixed-up entry shows in the comparison: seed 7 gives 9
// x 6 pixels. The alpha of 200 matters for ARGB32, while BGR888 drops it.
QImage Picture(int seed, QImage::Format format = QImage::Format_BGR888) {
    QImage image(7 + seed % 5, 5 + seed % 3, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba((seed * 7 + x) & 255, (seed + y * 13) & 255, (seed * 3) & 255, 200));
    return image;
}

TEST(BitmapImageListTest, The501stAddPacksTheFiftyLeastRecentlyUsedOwnedEntries) {
    TBitmapImageList list;
    std::vector<QImage> originals;
    for (int i = 0; i < TBitmapImageList::MaxUsage; ++i) {
        originals.push_back(Picture(i));
        list.AddBitmap(originals.back(), false);
    }
    EXPECT_EQ(list.UsageCount(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_FALSE(list.GetBitmapByIndex(i)->IsPacked()) << i;

    list.AddBitmap(Picture(500), false);

    EXPECT_EQ(list.Count(), 501);
    // 500 entries less the 50 packed ones plus the new one make 451.
    EXPECT_EQ(list.UsageCount(), 451);
    for (int i = 0; i < 501; ++i) {
        // Looking an entry up and asking IsPacked must not unpack it, or this loop would change
        // what it checks.
        EXPECT_EQ(list.GetBitmapByIndex(i)->IsPacked(), i < 50) << i;
        EXPECT_EQ(list.InUsage(i), i >= 50) << i;
    }

    // A packed one comes back with equal pixels, as a new picture, and is marked used again.
    const QImage restored = list.GetBitmapByIndex(7)->GetBitmap();
    EXPECT_FALSE(list.GetBitmapByIndex(7)->IsPacked());
    EXPECT_EQ(restored, originals[7]);
    EXPECT_EQ(restored.format(), originals[7].format());
    // A different pixel address shows that the data was rebuilt and not kept alive by the list.
    EXPECT_NE(restored.constBits(), originals[7].constBits());
    EXPECT_TRUE(list.InUsage(7));
    EXPECT_EQ(list.UsageCount(), 452);
}

TEST(BitmapImageListTest, AnEntryNotOwnedLeavesUsageButKeepsItsPicture) {
    TBitmapImageList list;
    const QImage shared = Picture(1, QImage::Format_ARGB32);
    // The third argument makes the entry not owned, so packing must leave the caller's picture
    // alone.
    list.AddImage(shared, true, false, QStringLiteral(".jpg"));
    // Together with the shared entry these make 501 adds, and the last one triggers the packing of
    // indexes 0 to 49.
    for (int i = 1; i <= 500; ++i)
        list.AddBitmap(Picture(i), true);
    EXPECT_FALSE(list.InUsage(0));
    EXPECT_FALSE(list.GetBitmapByIndex(0)->IsPacked());
    EXPECT_EQ(list.GetBitmapByIndex(0)->Ext, QStringLiteral(".jpg"));
    EXPECT_EQ(list.GetBitmapByIndex(0)->GetBitmap().constBits(), shared.constBits());
    // Owned ones of the same block were packed.
    EXPECT_TRUE(list.GetBitmapByIndex(1)->IsPacked());
}

TEST(BitmapImageListTest, IconsPackAndComeBackAsIcons) {
    TBitmapImageList list;
    const QImage icon = Picture(3, QImage::Format_ARGB32);
    list.AddIcon(icon);
    // Null pictures count towards the limit as well, so they are a cheap way to push the icon out
    // of use.
    for (int i = 0; i < 500; ++i)
        list.AddBitmap(QImage(), false);
    TBitmapImageListImage* entry = list.GetBitmapByIndex(0);
    ASSERT_TRUE(entry->IsPacked());
    EXPECT_FALSE(entry->IsBitmap);
    EXPECT_EQ(entry->GetGraphic(), icon);
    // An icon entry has no bitmap; GetGraphic returns whichever of the two it holds.
    EXPECT_TRUE(entry->GetBitmap().isNull());
}

TEST(BitmapImageListTest, APictureSharedWithOthersPacksWithoutACopyAndClearingDropsPackedOnes) {
    TBitmapImageList list;
    const QImage icon = Picture(3, QImage::Format_ARGB32); // the one icon of a file type, held outside
    // The 501st add packs entries 0 to 49 and leaves 451 in use; 50 more adds reach the limit
    // again and pack the next block.
    for (int i = 0; i < 551; ++i)
        list.AddIcon(icon);
    TBitmapImageListImage* entry = list.GetBitmapByIndex(0);
    ASSERT_TRUE(entry->IsPacked());
    EXPECT_FALSE(entry->IsBitmap);
    // The same address as the outside icon shows that the pixels were neither compressed nor
    // copied.
    EXPECT_EQ(entry->GetIcon().constBits(), icon.constBits());
    EXPECT_FALSE(entry->IsPacked());
    EXPECT_TRUE(list.InUsage(0));

    // An owned picture of its own is compressed still, and clearing frees packed entries of both kinds.
    list.AddBitmap(Picture(8), false);
    // Entry 551 has 452 entries before it in the usage order. These 500 adds pack ten blocks of
    // 50, and the tenth reaches it.
    for (int i = 0; i < 500; ++i)
        list.AddIcon(icon);
    EXPECT_TRUE(list.GetBitmapByIndex(551)->IsPacked());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.UsageCount(), 0);
    // QImage shares its data by reference count, so being detached proves that no entry, packed or
    // not, still holds the icon.
    EXPECT_TRUE(icon.isDetached());
}

TEST(BitmapImageListTest, EmptyEntriesAndPathImages) {
    TBitmapImageList list;
    EXPECT_EQ(list.AddBitmap(QImage(), true), 0);
    EXPECT_TRUE(list.GetBitmapByIndex(0)->GetBitmap().isNull());
    EXPECT_TRUE(list.GetBitmapByIndex(0)->IsBitmap);

    TPathImage empty;
    // A path image without a picture and a null pointer both give -1 and add no entry, so the
    // count stays at 1.
    EXPECT_EQ(list.AddPathImage(&empty), -1);
    EXPECT_EQ(list.AddPathImage(static_cast<TPathImage*>(nullptr)), -1);
    EXPECT_EQ(list.Count(), 1);

    auto icon = TPathImage::CreateFromIcon(Picture(2, QImage::Format_ARGB32));
    TPathImage* iconImage = icon.get();
    EXPECT_EQ(list.AddPathImage(iconImage), 1);
    EXPECT_TRUE(iconImage->GetGraphic().isNull()); // handed over
    EXPECT_FALSE(list.GetBitmapByIndex(1)->IsBitmap);
    EXPECT_TRUE(list.GetBitmapByIndex(1)->SelfReleased);

    EXPECT_EQ(list.AddPathImage(TPathImage::CreateFromBitmap(Picture(4))), 2);
    EXPECT_TRUE(list.GetBitmapByIndex(2)->IsBitmap);
    EXPECT_EQ(list.GetBitmapByIndex(2)->GetBitmap(), Picture(4));
    EXPECT_TRUE(list.InUsage(2));
}

TEST(BitmapImageListTest, SetBitmapWithAnIconReplacesTheBitmap) {
    TBitmapImageList list;
    list.AddBitmap(Picture(1), true);
    TBitmapImageListImage* entry = list.GetBitmapByIndex(0);
    const QImage icon = Picture(9, QImage::Format_ARGB32);
    entry->SetIcon(icon, true);
    EXPECT_FALSE(entry->IsBitmap);
    EXPECT_TRUE(entry->GetBitmap().isNull());
    EXPECT_EQ(entry->GetGraphic(), icon);

    // Detaching empties the entry and puts its flags back: it counts as a bitmap again and is no
    // longer owned.
    entry->DetachImage();
    EXPECT_TRUE(entry->IsBitmap);
    EXPECT_FALSE(entry->SelfReleased);
    EXPECT_TRUE(entry->GetGraphic().isNull());
}

TEST(BitmapImageListTest, AddToImageListAppendsTheIconOrTheBitmap) {
    TBitmapImageList list;
    list.AddIcon(Picture(1, QImage::Format_ARGB32));
    list.AddBitmap(Picture(2), true);
    TSIImageList images(16, 16);
    list.GetBitmapByIndex(0)->AddToImageList(images);
    list.GetBitmapByIndex(1)->AddToImageList(images);
    EXPECT_EQ(images.Count(), 2);
}

TEST(BitmapImageListTest, ClearEmptiesBothLists) {
    TBitmapImageList list;
    list.AddBitmap(Picture(1), true);
    list.AddIcon(Picture(2, QImage::Format_ARGB32));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.UsageCount(), 0);
    // An index outside the list gives null, so callers can test the result.
    EXPECT_EQ(list.GetBitmapByIndex(0), nullptr);
    list.AddBitmap(Picture(1), true);
    list.ClearEntries();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.UsageCount(), 0);
}

} // namespace
