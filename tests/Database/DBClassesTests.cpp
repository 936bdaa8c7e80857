/*
 * Checks what the collection's data objects carry over when they are cloned or assigned, and what
 * they leave behind on purpose. The objects are built in memory, without a file or a database.
 * Clones come back as base class pointers in two of the tests, which cast them to the concrete
 * type before comparing fields.
 */
#include "uDBClasses.h"
#include "uExceptions.h"

#include <gtest/gtest.h>

namespace {

// A data object of a foreign type, used to show that TDatabaseInfo refuses to assign from it.
class TOtherDataObject : public TDataObject {
public:
    std::unique_ptr<TDataObject> Clone() const override { return std::make_unique<TOtherDataObject>(); }
    void Assign(const TDataObject*) override {}
};

TEST(DatabaseInfo, CloneTakesThePresentTitleAsItsOldTitle) {
    TDatabaseInfo info(QStringLiteral("Family"), QStringLiteral("/home/ann/Family.lumoria"),
                       QStringLiteral("icon,1"), QStringLiteral("All of us"), 3);
    EXPECT_EQ(info.OldTitle, QStringLiteral("Family"));
    // Changing the title leaves OldTitle at "Family", so the two now differ and the clone shows
    // which of them it takes as its old title.
    info.SetTitle(QStringLiteral("Relatives"));
    EXPECT_EQ(info.OldTitle, QStringLiteral("Family"));
    const auto clone = info.Clone();
    const auto* copy = dynamic_cast<const TDatabaseInfo*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->OldTitle, QStringLiteral("Relatives"));
    EXPECT_EQ(copy->Title, QStringLiteral("Relatives"));
    EXPECT_EQ(copy->Path, info.Path);
    EXPECT_EQ(copy->Icon, info.Icon);
    EXPECT_EQ(copy->Description, info.Description);
    EXPECT_EQ(copy->Order, 3);
}

TEST(DatabaseInfo, AssignCopiesAllButTheOldTitle) {
    TDatabaseInfo target(QStringLiteral("A"), QStringLiteral("/a"), QString(), QString(), 1);
    const TDatabaseInfo source(QStringLiteral("B"), QStringLiteral("/b"), QStringLiteral("i"),
                               QStringLiteral("d"), 2);
    target.Assign(&source);
    // Assign keeps the target's own old title, whereas Clone sets it from the present one.
    EXPECT_EQ(target.OldTitle, QStringLiteral("A"));
    EXPECT_EQ(target.Title, QStringLiteral("B"));
    EXPECT_EQ(target.Path, QStringLiteral("/b"));
    EXPECT_EQ(target.Icon, QStringLiteral("i"));
    EXPECT_EQ(target.Description, QStringLiteral("d"));
    EXPECT_EQ(target.Order, 2);

    target.Assign(nullptr);
    EXPECT_EQ(target.Title, QStringLiteral("B")) << "none changes nothing";
    const TOtherDataObject other;
    // A wrong type throws, unlike null, which is ignored. The path checked next shows that the
    // target was not changed.
    EXPECT_THROW(target.Assign(&other), Exception);
    EXPECT_EQ(target.Path, QStringLiteral("/b"));
}

TEST(GeoLocation, CloneAndAssignCopyBothValues) {
    const TGeoLocation place(-33.8568, 151.2153);
    const auto clone = place.Clone();
    EXPECT_EQ(clone->Latitude, -33.8568);
    EXPECT_EQ(clone->Longitude, 151.2153);
    TGeoLocation other;
    other.Assign(place);
    EXPECT_EQ(other.Latitude, -33.8568);
    EXPECT_EQ(other.Longitude, 151.2153);
}

TEST(SearchDataExtension, CloneKeepsValueAndBitmapButNoIcon) {
    struct TCase {
        const char* Name;
        bool WithBitmap;
        bool WithIcon;
    };
    // The icon is dropped whether or not there is a bitmap, and a missing bitmap stays missing in
    // the clone.
    for (const TCase& c : {TCase{"icon only", false, true}, TCase{"bitmap and icon", true, true},
                           TCase{"none", false, false}}) {
        SCOPED_TRACE(c.Name);
        TSearchDataExtension data;
        data.Value = 7;
        if (c.WithBitmap) {
            data.Bitmap = QImage(4, 3, QImage::Format_BGR888);
            data.Bitmap.fill(Qt::red);
        }
        if (c.WithIcon)
            data.Icon = QImage(16, 16, QImage::Format_ARGB32);
        const auto clone = data.Clone();
        const auto* copy = dynamic_cast<const TSearchDataExtension*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Value, 7);
        EXPECT_TRUE(copy->Icon.isNull());
        EXPECT_EQ(copy->Bitmap.isNull(), !c.WithBitmap);
        if (c.WithBitmap) {
            // Repainting the source after cloning must not show in the clone, whose first pixel
            // has to stay red.
            data.Bitmap.fill(Qt::blue);
            EXPECT_EQ(copy->Bitmap.pixelColor(0, 0), QColor(Qt::red)) << "a copy of its own";
        }
    }
}

} // namespace
