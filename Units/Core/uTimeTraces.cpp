/*
 * Times named steps and logs each with its own length and the time since the stopwatch was made.
 * Start records the step, Stop turns the record into a line, and both return before touching a
 * field when tracing is off.
 */
#include "uTimeTraces.h"

#include "uLogger.h"

#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

#ifndef LUMORIA_TRACE_STARTUP
#define LUMORIA_TRACE_STARTUP 0
#endif

namespace {

struct TStopwatchList {
    std::mutex Lock;
    // Held by pointer so that a growing vector does not move a stopwatch whose reference Current
    // has handed out.
    std::vector<std::unique_ptr<TW>> Items;
};

TStopwatchList& Stopwatches() {
    static TStopwatchList list;
    return list;
}

} // namespace

TW::TW(bool tracing) : FCreated(Now()), FTracing(tracing) {}

TW& TW::Current() {
    auto& list = Stopwatches();
    // Covers search and insertion together, so two first callers cannot both add a shared
    // stopwatch.
    std::lock_guard guard(list.Lock);
    for (auto it = list.Items.rbegin(); it != list.Items.rend(); ++it)
        if ((*it)->OwnerKey() == 0)
            return **it;
    list.Items.push_back(std::make_unique<TW>(LUMORIA_TRACE_STARTUP != 0));
    return *list.Items.back();
}

void TW::Start(const QString& stepName) {
    if (!FTracing)
        return;
    if (FIsRunning)
        Stop();
    FStepName = stepName;
    FStepStart = Now();
    FThreadId = reinterpret_cast<quintptr>(QThread::currentThreadId());
    FIsRunning = true;
}

void TW::Stop() {
    if (!FTracing)
        return;
    FIsRunning = false;
    const TDateTime now = Now();
    EventLog(FormatTraceLine(FStepName, static_cast<qint32>(MilliSecondsBetween(now, FStepStart)),
                             MilliSecondsBetween(now, FCreated)));
}

void TW::Mark(const QString& stepName) {
    Start(stepName);
    Stop();
}

// For example, "Load" with 12 and 340 gives "Load = 12 ms. (340 ms.)".
QString FormatTraceLine(const QString& stepName, qint32 stepMs, qint64 totalMs) {
    return QStringLiteral("%1 = %2 ms. (%3 ms.)").arg(stepName).arg(stepMs).arg(totalMs);
}
