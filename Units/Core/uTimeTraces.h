#pragma once
// The start-up stopwatch. Code marks the steps it reaches; tracing is switched off at build time
// (LUMORIA_TRACE_STARTUP), so Start and Stop return at once, yet the stopwatch keeps all its
// fields so that the switch is all it takes to trace again. When on, lines go to EventLog.

#include "uDateTime.h"

#include <QString>
#include <cstdint>

class TW {
public:
    // The process's shared stopwatch (owner key 0), made on first use. Safe from any thread.
    static TW& Current();

    // Ends a running step and starts the named one. Not synchronised: steps of several threads
    // on the shared stopwatch would interleave.
    void Start(const QString& stepName);
    // Ends the running step and forms its line "<step> = <ms> ms. (<total ms> ms.)".
    void Stop();
    // Start followed at once by Stop.
    void Mark(const QString& stepName);

    TDateTime StepStart() const { return FStepStart; }
    quint64 ThreadId() const { return FThreadId; }
    TDateTime Created() const { return FCreated; }
    bool IsRunning() const { return FIsRunning; }
    const QString& StepName() const { return FStepName; }
    quint32 OwnerKey() const { return FOwnerKey; }
    bool Tracing() const { return FTracing; }

    // A stopwatch with tracing as given; the shared one follows the build switch.
    explicit TW(bool tracing);

private:
    TDateTime FStepStart = 0;
    quint64 FThreadId = 0;
    TDateTime FCreated = 0;
    bool FIsRunning = false;
    QString FStepName;
    quint32 FOwnerKey = 0;
    bool FTracing = false;
};

// The trace line of one step.
QString FormatTraceLine(const QString& stepName, qint32 stepMs, qint64 totalMs);
