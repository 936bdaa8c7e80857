/*
 * Checks the registry of object addresses behind GOM(): what is added stays listed until it is
 * removed, whether by one thread or by several. The tests share that registry, so each takes out
 * again what it put in.
 */
#include "uExceptions.h"
#include "uManagerObjects.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ManagerObjects, NullIsRefusedWithItsExactTextAndLeavesTheRegistryUsable) {
    try {
        GOM().AddObj(nullptr);
        FAIL() << "nullptr was listed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Obj  is null!"));
    }
    EXPECT_FALSE(GOM().IsObj(nullptr));
    // Has to pass quietly, since an exception here would fail the test.
    GOM().RemoveObj(nullptr);

    int object = 0;
    GOM().AddObj(&object);
    EXPECT_TRUE(GOM().IsObj(&object)) << "the refusal left the lock free";
    GOM().RemoveObj(&object);
}

TEST(ManagerObjects, AnObjectIsListedOnceUntilRemoved) {
    int object = 0;
    int other = 0;
    EXPECT_FALSE(GOM().IsObj(&object));
    GOM().AddObj(&object);
    GOM().AddObj(&object);
    GOM().AddObj(&other);
    EXPECT_TRUE(GOM().IsObj(&object));

    GOM().RemoveObj(&object);
    EXPECT_FALSE(GOM().IsObj(&object)) << "two adds keep one entry, so one remove unlists it";
    EXPECT_TRUE(GOM().IsObj(&other));
    GOM().RemoveObj(&other);
    // Removing what is no longer listed does nothing.
    GOM().RemoveObj(&other);
    EXPECT_FALSE(GOM().IsObj(&other));
}

TEST(ManagerObjects, ThreadsListingTheirOwnObjectsDoNotDisturbEachOther) {
    constexpr int ThreadCount = 4;
    constexpr int Rounds = 2000;
    std::vector<int> objects(ThreadCount);
    // Each thread writes only its own element and the vector never grows, so the counts need no
    // lock.
    std::vector<int> wrongAnswers(ThreadCount, 0);
    std::vector<std::thread> threads;
    // The thread gets its own copy of t, because the loop changes t while earlier threads run.
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Rounds; ++i) {
                GOM().AddObj(&objects[t]);
                wrongAnswers[t] += GOM().IsObj(&objects[t]) ? 0 : 1;
                GOM().RemoveObj(&objects[t]);
                wrongAnswers[t] += GOM().IsObj(&objects[t]) ? 1 : 0;
            }
        });
    // The counts are complete only once the threads have ended.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < ThreadCount; ++t)
        EXPECT_EQ(wrongAnswers[t], 0) << "thread " << t;
}

} // namespace
