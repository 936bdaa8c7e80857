#pragma once
// Collects what goes to the log while it lives; safe when workers log meanwhile. The one capture of
// every test program (two classes of one name in a program would be merged by the linker).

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
    QString Text() const {
        std::lock_guard guard(FLock);
        return FLines.join(u'\n');
    }
    QStringList Lines() const {
        std::lock_guard guard(FLock);
        return FLines;
    }
    // How many entries contain the text.
    int Count(const QString& part) const {
        std::lock_guard guard(FLock);
        int count = 0;
        for (const QString& line : FLines)
            count += line.contains(part) ? 1 : 0;
        return count;
    }

private:
    mutable std::mutex FLock;
    QStringList FLines;
    TEventLogSink FPrevious;
};
