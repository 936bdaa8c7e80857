#pragma once
// Collects what goes to the log while it lives; safe when workers log meanwhile.

#include "uLogger.h"

#include <QString>
#include <QStringList>

#include <mutex>

class TLogCapture {
public:
    TLogCapture() {
        FPrevious = SetEventLogSink([this](const QString& text) {
            std::lock_guard guard(FLock);
            FLines << text;
        });
    }
    ~TLogCapture() { SetEventLogSink(FPrevious); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // The lines so far, one per entry.
    QString Text() {
        std::lock_guard guard(FLock);
        return FLines.join(u'\n');
    }

private:
    std::mutex FLock;
    QStringList FLines;
    TEventLogSink FPrevious;
};
