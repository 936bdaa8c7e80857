#pragma once
// Timing of alternating bench runs: the seconds one run takes, the median of several.

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace BenchTiming {

inline double Seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// LUMORIA_BENCH_ROUNDS: how many alternating rounds a comparison runs (1 by default).
inline int Rounds() {
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("LUMORIA_BENCH_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : 1;
}

// Runs `ours` and `theirs` once a round, `rounds` times, each round the other one first.
inline void Alternate(int rounds, const std::function<void()>& ours, const std::function<void()>& theirs) {
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            ours();
            theirs();
        } else {
            theirs();
            ours();
        }
    }
}

// Processor time of every thread of the process, the workers and Qt's pool included.
inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace BenchTiming
