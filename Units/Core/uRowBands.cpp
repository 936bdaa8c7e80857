#include "uRowBands.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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

// Work the band workers pick up; each worker that takes it calls Work() once.
class TBandWork {
public:
    virtual ~TBandWork() = default;
    virtual void Work() = 0;
};

// One call's bands. Workers and the caller claim bands by number until none is left; a worker that
// reaches a job after its last band only finds nothing to claim, so the job outlives no band it runs.
class TBandJob : public TBandWork {
public:
    TBandJob(int count, int bands, const TRowBandBody& body) : FCount(count), FBands(bands), FBody(body) {}

    void Work() override {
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

// Rows with progress: pieces of a few rows are claimed in row order, so the rows drawn are nearly a run
// from row 0; the caller reports each report row once every row up to it is drawn, while the others go
// on. At a stop the pieces still claimed are skipped and the rows drawn past the stopping row are given
// back, so the picture is the one-thread loop's.
class TWaveJob : public TBandWork {
public:
    enum : char { Pending, Drawn, Skipped };

    TWaveJob(int count, int pieceRows, const TRowBandBody& body, const TRowBandBody& keep)
        : FCount(count), FPieceRows(pieceRows), FPieces((count + pieceRows - 1) / pieceRows), FBody(body),
          FKeep(keep), FState(static_cast<std::size_t>(FPieces)) {
        for (std::atomic<char>& state : FState)
            state.store(Pending);
    }

    int Pieces() const { return FPieces; }
    int First(int piece) const { return piece * FPieceRows; }
    int End(int piece) const { return std::min(FCount, (piece + 1) * FPieceRows); }
    bool WasDrawn(int piece) const { return FState[static_cast<std::size_t>(piece)].load() == Drawn; }

    void Work() override {
        while (RunOne()) {
        }
    }

    // Claims and runs one piece; false when none was left.
    bool RunOne() {
        const int piece = FNext.fetch_add(1);
        if (piece >= FPieces)
            return false;
        char state = Skipped;
        if (!FStop.load()) {
            try {
                if (FKeep)
                    FKeep(First(piece), End(piece));
                FBody(First(piece), End(piece));
                state = Drawn;
            } catch (...) {
                std::lock_guard lock(FLock);
                if (!FError)
                    FError = std::current_exception();
                FStop.store(true);
            }
        }
        {
            std::lock_guard lock(FLock);
            FState[static_cast<std::size_t>(piece)].store(state);
            ++FDone;
        }
        FChanged.notify_all();
        return true;
    }

    // Rows drawn from row 0 without a gap; waits for a change when `wait` and no row came since `known`.
    int DrawnRun(int known, bool wait) {
        std::unique_lock lock(FLock);
        for (;;) {
            while (FRunPieces < FPieces && FState[static_cast<std::size_t>(FRunPieces)].load() == Drawn)
                ++FRunPieces;
            const int run = FRunPieces < FPieces ? First(FRunPieces) : FCount;
            if (!wait || run > known || FDone == FPieces || FStop.load())
                return run;
            FChanged.wait(lock);
        }
    }

    // Ends the call once every piece is drawn or, after a stop, skipped; waits for those running.
    void Finish(bool stop) {
        if (stop)
            FStop.store(true);
        Work();
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return FDone == FPieces; });
    }

    bool Failed() {
        std::lock_guard lock(FLock);
        return FError != nullptr;
    }
    void Raise() {
        std::lock_guard lock(FLock);
        if (FError)
            std::rethrow_exception(FError);
    }

private:
    const int FCount;
    const int FPieceRows;
    const int FPieces;
    const TRowBandBody& FBody;
    const TRowBandBody& FKeep;
    std::vector<std::atomic<char>> FState;
    std::atomic<int> FNext{0};
    std::atomic<bool> FStop{false};
    int FDone = 0;
    int FRunPieces = 0;
    std::mutex FLock;
    std::condition_variable FChanged;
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

    void Post(const std::shared_ptr<TBandWork>& job, int helpers) {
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
            std::shared_ptr<TBandWork> job;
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
    std::deque<std::shared_ptr<TBandWork>> FQueue;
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
                 const std::function<bool(int row)>& report, const TRowBandBody& keep,
                 const TRowBandBody& restore) {
    if (count <= 0)
        return true;
    if (!report) {
        RunRowBands(count, bands, body);
        return true;
    }
    step = std::max(step, 1);
    bands = std::clamp(bands, 1, std::min(count, UsableThreads()));
    if (bands == 1) {
        // Runs of rows ending after rows 0, step, 2 * step, ...: the rows a one-thread loop reports after.
        for (int first = 0; first < count;) {
            const int last = std::min(first == 0 ? 0 : (first - 1) / step * step + step, count - 1);
            body(first, last + 1);
            if (last % step == 0 && report(last))
                return false;
            first = last + 1;
        }
        return true;
    }
    // Several pieces a band, so a band slowed by the machine's other work holds up little; no longer than
    // a report step, so reports come about as evenly as in one thread.
    const int pieceRows = std::clamp(count / (bands * 4), 1, step);
    int nextReport = 0;
    auto advance = [&](int run) {
        for (; nextReport < count && nextReport < run; nextReport += step)
            if (report(nextReport))
                return nextReport + 1;
        return -1;
    };
    return RunRowPieces(count, pieceRows, bands, body, advance, keep, restore);
}

bool RunRowPieces(int count, int pieceRows, int bands, const TRowBandBody& body,
                  const std::function<int(int run)>& advance, const TRowBandBody& keep,
                  const TRowBandBody& restore) {
    if (count <= 0)
        return true;
    pieceRows = std::clamp(pieceRows, 1, count);
    bands = std::clamp(bands, 1, std::min((count + pieceRows - 1) / pieceRows, UsableThreads()));
    if (bands == 1) {
        for (int first = 0; first < count; first += pieceRows) {
            const int end = std::min(count, first + pieceRows);
            if (keep)
                keep(first, end);
            body(first, end);
            const int kept = advance ? advance(end) : -1;
            if (kept >= 0) {
                if (restore && kept < end)
                    restore(kept, end);
                return false;
            }
        }
        return true;
    }
    auto job = std::make_shared<TWaveJob>(count, pieceRows, body, keep);
    Workers().Post(job, bands - 1);
    int kept = -1;
    int run = 0;
    for (bool claiming = true;;) {
        if (claiming)
            claiming = job->RunOne();
        const int reached = job->DrawnRun(run, !claiming);
        if (job->Failed())
            break;
        if (advance && (reached > run || reached == count)) {
            try {
                kept = advance(reached);
            } catch (...) {
                // The bands still use the caller's body: they end before the error leaves.
                job->Finish(true);
                throw;
            }
        }
        run = reached;
        if (kept >= 0 || run >= count)
            break;
    }
    job->Finish(kept >= 0);
    job->Raise();
    if (kept < 0)
        return true;
    if (restore)
        for (int piece = 0; piece < job->Pieces(); ++piece)
            if (job->WasDrawn(piece) && job->End(piece) > kept)
                restore(std::max(job->First(piece), kept), job->End(piece));
    return false;
}

void SetRowBandThreadLimit(int threads) {
    ThreadLimit.store(std::max(threads, 0));
}

void SetRowBandSizes(int64_t minPixels, int minRowsPerBand) {
    MinPixels.store(minPixels > 0 ? minPixels : DefaultMinPixels);
    MinRowsPerBand.store(minRowsPerBand > 0 ? minRowsPerBand : DefaultMinRowsPerBand);
}

TKeptRows::TKeptRows(bool wanted, int count, std::size_t bytes, std::function<uint8_t*(int row)> rowAt)
    : FBytes(bytes), FRowAt(std::move(rowAt)) {
    if (!wanted || count <= 0 || bytes == 0)
        return;
    // Not filled: only the rows kept are ever touched.
    FCopy.reset(new uint8_t[static_cast<std::size_t>(count) * bytes]);
    auto copy = [this](int first, int end, bool back) {
        for (int row = first; row < end; ++row) {
            uint8_t* bits = FRowAt(row);
            uint8_t* kept = FCopy.get() + static_cast<std::size_t>(row) * FBytes;
            if (bits != nullptr)
                std::memcpy(back ? bits : kept, back ? kept : bits, FBytes);
        }
    };
    FKeep = [copy](int first, int end) { copy(first, end, false); };
    FRestore = [copy](int first, int end) { copy(first, end, true); };
}
