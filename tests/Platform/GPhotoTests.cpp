// One camera through libgphoto2's own directory driver over a folder of the test.
#include "uGPhoto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// libgphoto2's own camera drivers leak what they allocate while the abilities are loaded, from modules
// it unloads again; only allocations made inside libgphoto2 are left out of the leak check.
extern "C" const char* __lsan_default_options() {
    // The slower unwinder also follows calls through libraries built without frame pointers. The
    // suppressions match by module name in the stack, so the libgphoto2 frames have to be found
    // there.
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgphoto2.so\nleak:libgphoto2_port.so\n";
}

namespace {

// Calls return 0 for success and a negative code for failure. This one is libgphoto2's answer when
// a driver lacks a function.
constexpr int GPhotoNotSupported = -6;

class GPhotoCamera : public testing::Test {
protected:
    // The folder DCIM is made on disk before the camera opens. The path after "disk:" becomes the
    // root of the camera, so "/DCIM" there is DCIM inside FRoot here.
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(QDir(FRoot.path()).mkpath(QStringLiteral("DCIM")));
        ASSERT_EQ(FCamera.Open({QStringLiteral("Directory Browse"), QStringLiteral("disk:") + FRoot.path(),
                                QString()}),
                  0);
    }
    QTemporaryDir FRoot;
    TGPhotoCamera FCamera;
};

TEST_F(GPhotoCamera, PutFileWritesANewFileIntoTheFolder) {
    // The length is 2 + 11 + 2 = 15 bytes. The bytes above 127 show that the content passes
    // through without being treated as text.
    const QByteArray bytes("\xFF\xD8 a picture \xFF\xD9", 15);
    ASSERT_EQ(FCamera.PutFile(QStringLiteral("/DCIM"), QStringLiteral("IMG_0100.JPG"), bytes), 0);
    // Read from the disk and not through the camera, so that an error made alike in writing and
    // reading back could not hide.
    QFile written(FRoot.filePath(QStringLiteral("DCIM/IMG_0100.JPG")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);
    QStringList names;
    ASSERT_EQ(FCamera.ListFiles(QStringLiteral("/DCIM"), names), 0);
    EXPECT_EQ(names, QStringList{QStringLiteral("IMG_0100.JPG")});
}

TEST_F(GPhotoCamera, PutFileIntoAMissingFolderFailsAndWritesNothing) {
    EXPECT_LT(FCamera.PutFile(QStringLiteral("/NOPE"), QStringLiteral("a.jpg"), QByteArray("x")), 0);
    // The failed upload must not create the missing folder and file on the way.
    EXPECT_FALSE(QFile::exists(FRoot.filePath(QStringLiteral("NOPE/a.jpg"))));
}

TEST_F(GPhotoCamera, ADeviceWithoutABatterySettingHasNoLevel) {
    // Any value other than the result of a real reading will do; it must still be there after the
    // failure, so callers can rely on the argument being left alone.
    int percent = 42;
    EXPECT_EQ(FCamera.BatteryLevel(percent), GPhotoNotSupported);
    EXPECT_EQ(percent, 42);
}

TEST_F(GPhotoCamera, TheDirectoryDriverReportsNoEventsAndItsListingShowsNewFiles) {
    std::vector<TGPhotoEvent> events;
    const int rc = FCamera.TakeEvents(0, events);
    // Either answer is accepted, because a driver without events may report a quiet wait or say
    // that it has no such function. The list must be empty in both cases.
    EXPECT_TRUE(rc == 0 || rc == GPhotoNotSupported) << rc;
    EXPECT_TRUE(events.empty());
    QFile added(FRoot.filePath(QStringLiteral("DCIM/IMG_0200.JPG")));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.write("picture");
    // Closing flushes the data. The file was added without the camera object taking part, so the
    // listing has to come from the folder itself.
    added.close();
    QStringList names;
    ASSERT_EQ(FCamera.ListFiles(QStringLiteral("/DCIM"), names), 0);
    EXPECT_EQ(names, QStringList{QStringLiteral("IMG_0200.JPG")});
}

// A camera that was never opened must return an error from each call and not use a missing
// connection. Only the sign is checked, not the exact code.
TEST(GPhotoCameraClosed, RefusesUploadsAndBatteryQuestions) {
    TGPhotoCamera camera;
    int percent = 0;
    EXPECT_LT(camera.PutFile(QStringLiteral("/"), QStringLiteral("a.jpg"), QByteArray("x")), 0);
    EXPECT_LT(camera.BatteryLevel(percent), 0);
    std::vector<TGPhotoEvent> events;
    EXPECT_LT(camera.TakeEvents(0, events), 0);
}

// Name becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique. A Percent of -1 means that the text gives no level.
struct TBatteryCase {
    const char* Name;
    const char* Text;
    int Percent;
};

class GPhotoBatteryLevel : public testing::TestWithParam<TBatteryCase> {};

TEST_P(GPhotoBatteryLevel, IsAPercentOrNothing) {
    EXPECT_EQ(ParseGPhotoBatteryLevel(QString::fromUtf8(GetParam().Text)), GetParam().Percent);
}

// 0 is a valid level and must stay distinct from -1. Spaces around the number and the sign are
// allowed, so " 7 % " gives 7, but a leading plus, a word or a value outside 0 to 100 gives -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, GPhotoBatteryLevel,
    testing::Values(TBatteryCase{"Percent", "85%", 85}, TBatteryCase{"Number", "100", 100},
                    TBatteryCase{"Spaces", " 7 % ", 7}, TBatteryCase{"Empty", "0%", 0},
                    TBatteryCase{"OverFull", "101%", -1}, TBatteryCase{"Negative", "-5%", -1},
                    TBatteryCase{"Word", "Full", -1}, TBatteryCase{"Nothing", "", -1},
                    TBatteryCase{"Plus", "+50", -1}),
    [](const testing::TestParamInfo<TBatteryCase>& info) { return std::string(info.param.Name); });

} // namespace
