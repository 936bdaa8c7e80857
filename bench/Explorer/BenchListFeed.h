#pragma once
// What the list benches share: the median of the runs, and feeding a window from a worker thread as
// the explorer thread does (each packet one blocking queued call on the GUI thread).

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
