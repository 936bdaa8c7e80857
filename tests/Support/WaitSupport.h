#pragma once
// Bounded waits for tests of every area: they fail a hung test instead of hanging the run.

#include "uThreadBridge.h"

#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <thread>

// Long enough never to fail a test that works; only a hung test reaches it.
constexpr int HangTimeoutMs = 30000;

// GUI thread: processes events until the condition holds; false when it never did.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = HangTimeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        ProcessMessagesAndSync();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits without serving events (the GUI thread deliberately busy); false when it never held.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = HangTimeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
