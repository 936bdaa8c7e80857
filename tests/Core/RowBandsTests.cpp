/*
 * Runs work split into bands of rows on several threads and counts, mostly in atomics, what the
 * callbacks did. RunRowBands hands its callback half-open ranges [first, end), while RunRowWaves
 * also reports at fixed row steps and can be stopped by a report. The thread limit and the band
 * sizes outlive a call, so each test creates a TLimits first, whose destructor sets them back to
 * 0.
 */
#include "uRowBands.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TLimits {
    explicit TLimits(int threads) { SetRowBandThreadLimit(threads); }
    ~TLimits() {
        SetRowBandThreadLimit(0);
        SetRowBandSizes(0, 0);
    }
};

} // namespace

TEST(RowBands, EveryRowRunsOnceInBandsThatTileTheRange) {
    TLimits limits(4);
    // Covers fewer rows than bands, a count that does not divide evenly (7 rows in 4 bands) and a
    // single band.
    for (const auto& [count, bands] :
         std::vector<std::pair<int, int>>{{1, 4}, {3, 4}, {7, 4}, {1000, 4}, {9, 1}}) {
        SCOPED_TRACE(std::to_string(count) + " rows in " + std::to_string(bands));
        std::mutex lock;
        std::vector<std::pair<int, int>> ranges;
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        RunRowBands(count, bands, [&](int first, int end) {
            for (int r = first; r < end; ++r)
                runs[static_cast<size_t>(r)]++;
            // Bands append to the shared vector at the same time, so it needs the lock; the
            // counters above are atomic and do not.
            std::lock_guard guard(lock);
            ranges.emplace_back(first, end);
        });
        for (const auto& run : runs)
            EXPECT_EQ(run.load(), 1);
        // The smallest of the three wins: 3 rows in 4 bands give 3 ranges on an eight-core
        // machine, and 1000 rows give 2 on a dual-core one.
        EXPECT_EQ(ranges.size(), static_cast<size_t>(std::min({count, bands, QThread::idealThreadCount()})));
    }
}

TEST(RowBands, SmallWorkStaysOnTheCaller) {
    TLimits limits(0);
    EXPECT_EQ(RowBandsFor(100 * 100, 100), 1);
    EXPECT_EQ(RowBandsFor(int64_t(4000) * 3000, 4), 1); // too few rows to cut
    // The minimum lets a single-core machine pass with one band.
    EXPECT_GE(RowBandsFor(int64_t(4000) * 3000, 3000), std::min(2, QThread::idealThreadCount()));
    SetRowBandThreadLimit(1);
    EXPECT_EQ(RowBandsFor(int64_t(4000) * 3000, 3000), 1);
}

TEST(RowBands, ABandsExceptionReachesTheCallerAfterTheOthersFinish) {
    TLimits limits(4);
    std::atomic<int> finished{0};
    // The band that starts at row 0 throws at once while the others still sleep, so a call that
    // did not wait for them would leave the count below too low.
    EXPECT_THROW(RunRowBands(400, 4,
                             [&](int first, int) {
                                 if (first == 0)
                                     throw std::runtime_error("band failed");
                                 QThread::msleep(20);
                                 finished++;
                             }),
                 std::runtime_error);
    // With four bands one throws and three count; on a single core the only band throws and the
    // count stays 0.
    EXPECT_EQ(finished.load(), std::min(4, QThread::idealThreadCount()) - 1);
}

TEST(RowBands, WavesReportAfterTheRowsOfAOneThreadLoopAndStopThere) {
    TLimits limits(4);
    struct TCase {
        int Count;
        int StopAt; // -1: never
        std::vector<int> Reports;
        int Drawn;
    };
    // Reports come at multiples of 50 below the row count: 101 rows still report row 100, 99 rows
    // do not. A stop at 50 keeps rows 0 to 50, hence 51 drawn.
    const TCase cases[] = {
        {120, -1, {0, 50, 100}, 120}, {101, -1, {0, 50, 100}, 101},
        {99, -1, {0, 50}, 99},        {1, -1, {0}, 1},
        {120, 50, {0, 50}, 51},       {120, 0, {0}, 1},
    };
    for (const TCase& c : cases) {
        std::vector<int> reports;
        std::vector<std::atomic<int>> rows(static_cast<size_t>(c.Count));
        auto add = [&](int first, int end, int by) {
            for (int row = first; row < end; ++row)
                rows[static_cast<size_t>(row)] += by;
        };
        // Rows given back must have been kept before they were drawn.
        std::vector<std::atomic<int>> kept(static_cast<size_t>(c.Count));
        const bool done = RunRowWaves(
            c.Count, 50, 4,
            [&](int first, int end) {
                QThread::msleep(1);
                add(first, end, 1);
            },
            [&](int row) {
                reports.push_back(row);
                // With a stop to come the other bands go on meanwhile; without, the last report comes
                // before the last rows are drawn.
                if (c.StopAt >= 0)
                    QThread::msleep(5);
                return row == c.StopAt;
            },
            [&](int first, int end) {
                // Stores 1 for a row kept while still undrawn and -1 for one kept too late, which
                // the give-back callback then detects.
                for (int row = first; row < end; ++row)
                    kept[static_cast<size_t>(row)] = rows[static_cast<size_t>(row)] == 0 ? 1 : -1;
            },
            [&](int first, int end) {
                for (int row = first; row < end; ++row)
                    EXPECT_EQ(kept[static_cast<size_t>(row)].load(), 1) << "row " << row;
                // Takes the drawing back, so rows past the stop end at 0 again and the check after
                // the call sees only rows up to the stop as drawn.
                add(first, end, -1);
            });
        for (int row = 0; row < c.Count; ++row)
            EXPECT_EQ(rows[static_cast<size_t>(row)].load(), row < c.Drawn ? 1 : 0) << "row " << row;
        EXPECT_EQ(reports, c.Reports);
        EXPECT_EQ(done, c.StopAt < 0);
    }
}

TEST(RowBands, AnErrorInAReportLeavesOnlyOnceNoBandRuns) {
    TLimits limits(4);
    std::atomic<int> running{0};
    // The keep and give-back callbacks may be left out. A counter above 0 afterwards would mean
    // that the exception got out while a band was still running.
    EXPECT_THROW(RunRowWaves(
                     400, 50, 4,
                     [&](int, int) {
                         running++;
                         QThread::msleep(1);
                         running--;
                     },
                     [&](int row) -> bool {
                         if (row == 50)
                             throw std::runtime_error("report failed");
                         return false;
                     }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

TEST(RowBands, CallersOnManyThreadsShareTheWorkersWithoutWaitingOnEachOther) {
    TLimits limits(0);
    std::atomic<int64_t> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            // Each call adds its 64 rows whatever the cut, so 8 callers with 50 calls each must
            // reach 25600.
            for (int i = 0; i < 50; ++i)
                RunRowBands(64, 16, [&](int first, int end) { total += end - first; });
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(total.load(), int64_t(8) * 50 * 64);
}
