/*
 * Checks that LoadExifInfo hands its work to an installable builder and gives an empty list when
 * there is no builder or no EXIF data. The hook is shared by the whole process, so the fixture
 * takes it out before each test and puts it back afterwards.
 */
#include "uExifData.h"
#include "uExifInfoHook.h"

#include <gtest/gtest.h>

namespace {

// Puts the previous builder back, whatever the test installed.
class ExifInfoHook : public testing::Test {
protected:
    void SetUp() override { FSaved = SetLoadExifInfoHook({}); }
    void TearDown() override { SetLoadExifInfoHook(FSaved); }

    TLoadExifInfo FSaved;
};

TEST_F(ExifInfoHook, WithoutABuilderThereAreNoLines) {
    TExifData exif;
    // The stale line shows that the list is emptied even when the call returns false.
    TExifInfoLines lines = {{QStringLiteral("Old"), QStringLiteral("Old"), QStringLiteral("stale")}};
    EXPECT_FALSE(LoadExifInfo(&exif, nullptr, lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ExifInfoHook, TheInstalledBuilderMakesTheLinesWhenThereIsExif) {
    int calls = 0;
    // The builder holds a reference to the local calls, so it must be uninstalled before the test
    // returns.
    SetLoadExifInfoHook([&calls](TExifData*, TRAWExif* raw, TExifInfoLines& lines) {
        ++calls;
        EXPECT_EQ(raw, nullptr);
        lines.append({QStringLiteral("FNumber"), QStringLiteral("F number"), QStringLiteral("2.8")});
        return true;
    });
    TExifData exif;
    TExifInfoLines lines = {{QStringLiteral("Old"), QStringLiteral("Old"), QStringLiteral("stale")}};
    EXPECT_TRUE(LoadExifInfo(&exif, nullptr, lines));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].ID, QStringLiteral("FNumber"));
    EXPECT_EQ(lines[0].Value, QStringLiteral("2.8"));

    // No EXIF data: the builder is not asked.
    EXPECT_FALSE(LoadExifInfo(nullptr, nullptr, lines));
    EXPECT_TRUE(lines.isEmpty());
    // Still 1: the call with null EXIF did not reach the builder.
    EXPECT_EQ(calls, 1);

    // Uninstalling hands the builder back.
    EXPECT_TRUE(static_cast<bool>(SetLoadExifInfoHook({})));
    EXPECT_FALSE(LoadExifInfo(&exif, nullptr, lines));
}

} // namespace
