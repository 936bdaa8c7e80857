// The release thread: what is handed over dies there, in the order given, and a shared picture only
// loses that hold.

#include "uBackgroundRelease.h"

#include <QImage>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Written by the release thread under the lock; the tests read it without the lock, but only after
// WaitForBackgroundRelease().
struct TDeaths {
    std::mutex Lock;
    std::vector<int> Order;
    std::vector<std::thread::id> Threads;
};

class TMortal {
public:
    TMortal(TDeaths& deaths, int id) : FDeaths(&deaths), FId(id) {}
    // Empties the source, so the shells left behind by moves record nothing and each id is logged
    // once, by the object that ends last.
    TMortal(TMortal&& other) noexcept : FDeaths(std::exchange(other.FDeaths, nullptr)), FId(other.FId) {}
    TMortal& operator=(TMortal&&) = delete;
    ~TMortal() {
        if (!FDeaths)
            return;
        const std::lock_guard lock(FDeaths->Lock);
        FDeaths->Order.push_back(FId);
        FDeaths->Threads.push_back(std::this_thread::get_id());
    }

private:
    TDeaths* FDeaths;
    int FId;
};

TEST(BackgroundRelease, DestroysOnItsOwnThreadInTheOrderGiven) {
    TDeaths deaths;
    for (int i = 1; i <= 3; ++i)
        ReleaseInBackground(TMortal(deaths, i));
    ReleaseInBackground(std::make_unique<TMortal>(deaths, 4));
    WaitForBackgroundRelease();
    EXPECT_EQ(deaths.Order, (std::vector<int>{1, 2, 3, 4}));
    for (const std::thread::id id : deaths.Threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(BackgroundRelease, ASharedPictureOnlyLosesThatHold) {
    QImage picture(64, 32, QImage::Format_BGR888);
    picture.fill(Qt::red);
    // Shares the pixels instead of copying them, as QImage does until one side is changed.
    const QImage kept = picture;
    ReleaseInBackground(std::vector<QImage>{picture, picture});
    // The test's own hold must go as well; then isDetached() can be true only if both copies in
    // the vector are gone too.
    picture = QImage();
    WaitForBackgroundRelease();
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept.isDetached());
    EXPECT_EQ(kept.pixelColor(63, 31), QColor(Qt::red));
}

} // namespace
