#pragma once
// What the list benches share: the median of the runs, running two sides alternately, and feeding a
// window from a worker thread as the explorer thread does (each packet one blocking queued call on
// the GUI thread).

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs both sides `runs` times side by side, alternating which goes first, into their lists of
// seconds; false as soon as a run failed (gave below 0).
inline bool RunAlternately(int runs, const std::function<double()>& ours,
                           const std::function<double()>& theirs, std::vector<double>& ourTimes,
                           std::vector<double>& theirTimes) {
    for (int i = 0; i < runs; ++i) {
        const bool oursFirst = i % 2 == 0;
        if (!oursFirst)
            theirTimes.push_back(theirs());
        ourTimes.push_back(ours());
        if (oursFirst)
            theirTimes.push_back(theirs());
        if (ourTimes.back() < 0 || theirTimes.back() < 0)
            return false;
    }
    return true;
}

// Runs `packet(i)` for every packet on the GUI thread, called from a worker.
inline void FeedFromWorker(QObject* target, int packets, const std::function<void(int)>& packet) {
    bool done = false;
    std::thread worker([&] {
        for (int i = 0; i < packets; ++i)
            QMetaObject::invokeMethod(
                target, [&packet, i] { packet(i); }, Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(
            target, [&done] { done = true; }, Qt::QueuedConnection);
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
}
