/*
 * Checks a timed list of locked file names on a clock that the tests move by hand. The fixture's
 * FLocks gets the time from FNow through a callback, so a step of FNow counts at the next lookup
 * without any waiting. IsFileLocked also clears out expired entries, and RemoveLockedFile's result
 * tells whether an entry was still there. The last test uses the shared instance, which runs on
 * real time.
 */
#include "uLockFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class TLockFilesTest : public testing::Test {
protected:
    std::chrono::steady_clock::time_point FNow{std::chrono::hours(1000)};
    // The callback reads FNow anew when called, and FNow is declared first so that it is set
    // before FLocks is built.
    TLockFiles FLocks{[this] { return FNow; }};
};

const QString Photo = QStringLiteral("/home/ann/Photos/IMG_0001.JPG");

TEST_F(TLockFilesTest, ComparesNamesExactly) {
    FLocks.AddLockedFile(Photo, 10000);
    EXPECT_TRUE(FLocks.IsFileLocked(Photo));
    for (const QString& other :
         {QStringLiteral("/home/ann/photos/img_0001.jpg"), QStringLiteral("/home/ann/Photos/IMG_0001.JPG/"),
          QStringLiteral("/home/ann/Photos/../Photos/IMG_0001.JPG")})
        EXPECT_FALSE(FLocks.IsFileLocked(other)) << other.toStdString();
}

TEST_F(TLockFilesTest, LockLastsThroughItsMomentAndIsDroppedAfter) {
    const TLockedFile entry = FLocks.AddLockedFile(Photo, 1000);
    EXPECT_EQ(entry.FileName, Photo);
    EXPECT_EQ(entry.LockedUntil, FNow + 1000ms);
    FNow += 1000ms;
    // The clock equals LockedUntil here, and that moment still counts as locked; one nanosecond
    // more ends it.
    EXPECT_TRUE(FLocks.IsFileLocked(Photo));
    FNow += 1ns;
    EXPECT_FALSE(FLocks.IsFileLocked(Photo));
    EXPECT_FALSE(FLocks.RemoveLockedFile(Photo)); // the lookup dropped it
}

TEST_F(TLockFilesTest, ZeroMillisecondsLockOnlyForTheSameMoment) {
    FLocks.AddLockedFile(Photo, 0);
    EXPECT_TRUE(FLocks.IsFileLocked(Photo));
    FNow += 1ns;
    EXPECT_FALSE(FLocks.IsFileLocked(Photo));
}

TEST_F(TLockFilesTest, RelockKeepsOneEntryWithTheLaterCallsMoment) {
    FLocks.AddLockedFile(Photo, 10000);
    EXPECT_EQ(FLocks.AddLockedFile(Photo, 5).LockedUntil, FNow + 5ms);
    FNow += 6ms;
    EXPECT_FALSE(FLocks.IsFileLocked(Photo)); // also an earlier moment replaces the old one

    FLocks.AddLockedFile(Photo, 100);
    FLocks.AddLockedFile(Photo, 5000);
    FNow += 1000ms;
    EXPECT_TRUE(FLocks.IsFileLocked(Photo));
    EXPECT_TRUE(FLocks.RemoveLockedFile(Photo));
    EXPECT_FALSE(FLocks.RemoveLockedFile(Photo));
    EXPECT_FALSE(FLocks.IsFileLocked(Photo));
}

TEST_F(TLockFilesTest, LookupDropsExpiredEntriesOfOtherNames) {
    const QString other = QStringLiteral("/home/ann/Photos/IMG_0002.JPG");
    FLocks.AddLockedFile(Photo, 10);
    FLocks.AddLockedFile(other, 1000);
    FNow += 20ms;
    // At 20 ms the 10 ms entry has run out and the 1000 ms one has not; asking for a third name
    // drops only the first.
    EXPECT_FALSE(FLocks.IsFileLocked(QStringLiteral("/home/ann/elsewhere.jpg")));
    EXPECT_FALSE(FLocks.RemoveLockedFile(Photo));
    EXPECT_TRUE(FLocks.RemoveLockedFile(other));
}

TEST_F(TLockFilesTest, RemovingAnUnknownNameIsFalse) {
    EXPECT_FALSE(FLocks.RemoveLockedFile(Photo));
    FLocks.AddLockedFile(Photo, 1000);
    EXPECT_FALSE(FLocks.RemoveLockedFile(QStringLiteral("/home/ann/Photos/IMG_0002.JPG")));
    EXPECT_TRUE(FLocks.IsFileLocked(Photo));
}

TEST(TLockFilesInstance, IsOneListOnTheSteadyClock) {
    const QString name = QStringLiteral("/tmp/lumoria-lock-files-instance-test");
    TLockFiles& locks = TLockFiles::Instance();
    EXPECT_EQ(&locks, &TLockFiles::Instance());
    // Ten minutes outlast the test on the real clock; the entry is removed below because the
    // instance outlives the test.
    locks.AddLockedFile(name, 600000);
    EXPECT_TRUE(TLockFiles::Instance().IsFileLocked(name));
    EXPECT_TRUE(locks.RemoveLockedFile(name));
}

} // namespace
