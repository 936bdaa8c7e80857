#include "uRowBands.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Below this many output pixels a band costs more in hand-over than it saves (measured with the resize
// benchmark: a 1024 x 512 enlargement gains on four cores, a 512 x 512 one barely).
constexpr int64_t DefaultMinPixels = 512 * 1024;
// Rows a band should have at least, so a band's set-up (tables, row caches) stays small beside its work.
constexpr int DefaultMinRowsPerBand = 8;

std::atomic<int> ThreadLimit{0};
std::atomic<int64_t> MinPixels{DefaultMinPixels};
std::atomic<int> MinRowsPerBand{DefaultMinRowsPerBand};

int UsableThreads() {
    static const int cores = std::max(1, QThread::idealThreadCount());
    const int limit = ThreadLimit.load();
    return limit > 0 ? std::min(limit, cores) : cores;
}

// One call's bands. Workers and the caller claim bands by number until none is left; a worker that
// reaches a job after its last band only finds nothing to claim, so the job outlives no band it runs.
class TBandJob {
public:
    TBandJob(int count, int bands, const TRowBandBody& body) : FCount(count), FBands(bands), FBody(body) {}

    void Work() {
        for (;;) {
            const int band = FNext.fetch_add(1);
            if (band >= FBands)
                return;
            const int first = static_cast<int>(int64_t(FCount) * band / FBands);
            const int end = static_cast<int>(int64_t(FCount) * (band + 1) / FBands);
            try {
                FBody(first, end);
            } catch (...) {
                std::lock_guard lock(FLock);
                if (!FError)
                    FError = std::current_exception();
            }
            if (FDone.fetch_add(1) + 1 == FBands) {
                std::lock_guard lock(FLock);
                FFinished.notify_all();
            }
        }
    }

    // Called by the caller after its own Work(): waits for bands still running elsewhere.
    void WaitAndRaise() {
        std::unique_lock lock(FLock);
        FFinished.wait(lock, [this] { return FDone.load() == FBands; });
        if (FError)
            std::rethrow_exception(FError);
    }

private:
    const int FCount;
    const int FBands;
    const TRowBandBody& FBody;
    std::atomic<int> FNext{0};
    std::atomic<int> FDone{0};
    std::mutex FLock;
    std::condition_variable FFinished;
    std::exception_ptr FError;
};

class TBandWorkers {
public:
    explicit TBandWorkers(int threads) {
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this] { Run(); });
    }
    ~TBandWorkers() {
        {
            std::lock_guard lock(FLock);
            FStopping = true;
        }
        FWake.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
    }
    TBandWorkers(const TBandWorkers&) = delete;
    TBandWorkers& operator=(const TBandWorkers&) = delete;

    void Post(const std::shared_ptr<TBandJob>& job, int helpers) {
        {
            std::lock_guard lock(FLock);
            for (int i = 0; i < helpers; ++i)
                FQueue.push_back(job);
        }
        if (helpers == 1)
            FWake.notify_one();
        else
            FWake.notify_all();
    }

private:
    void Run() {
        for (;;) {
            std::shared_ptr<TBandJob> job;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                if (FStopping && FQueue.empty())
                    return;
                job = std::move(FQueue.front());
                FQueue.pop_front();
            }
            job->Work();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::shared_ptr<TBandJob>> FQueue;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};

TBandWorkers& Workers() {
    static TBandWorkers workers(std::max(1, QThread::idealThreadCount()) - 1);
    return workers;
}

} // namespace

int RowBandsFor(int64_t pixels, int rows) {
    const int minRows = MinRowsPerBand.load();
    if (pixels < MinPixels.load() || rows < 2 * minRows)
        return 1;
    return std::clamp(rows / minRows, 1, UsableThreads());
}

void RunRowBands(int count, int bands, const TRowBandBody& body) {
    if (count <= 0)
        return;
    bands = std::clamp(bands, 1, std::min(count, UsableThreads()));
    if (bands == 1) {
        body(0, count);
        return;
    }
    auto job = std::make_shared<TBandJob>(count, bands, body);
    Workers().Post(job, bands - 1);
    job->Work();
    job->WaitAndRaise();
}

bool RunRowWaves(int count, int step, int bands, const TRowBandBody& body,
                 const std::function<bool(int row)>& report) {
    if (count <= 0)
        return true;
    if (!report) {
        RunRowBands(count, bands, body);
        return true;
    }
    step = std::max(step, 1);
    // Waves end after rows 0, step, 2 * step, ...: the rows a one-thread loop reports after.
    for (int first = 0; first < count;) {
        const int last = std::min(first == 0 ? 0 : (first - 1) / step * step + step, count - 1);
        RunRowBands(last + 1 - first, bands, [&](int from, int to) { body(first + from, first + to); });
        if (last % step == 0 && report(last))
            return false;
        first = last + 1;
    }
    return true;
}

void SetRowBandThreadLimit(int threads) {
    ThreadLimit.store(std::max(threads, 0));
}

void SetRowBandSizes(int64_t minPixels, int minRowsPerBand) {
    MinPixels.store(minPixels > 0 ? minPixels : DefaultMinPixels);
    MinRowsPerBand.store(minRowsPerBand > 0 ? minRowsPerBand : DefaultMinRowsPerBand);
}
