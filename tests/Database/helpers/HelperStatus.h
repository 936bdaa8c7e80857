#pragma once
// What the helper processes of the kill tests share: serving the GUI thread's calls while a worker
// runs, and printing each status text the store is given, one line each, for the test to read.

#include "uThreadBridge.h"
#include "uUpdaterStorage.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

inline void PrintStatusUntil(TUpdaterStorage& store, const std::function<bool()>& done,
                             std::chrono::microseconds pause) {
    while (!done()) {
        ProcessMessagesAndSync();
        const QString state = store.GetCurrentState();
        if (!state.isEmpty()) {
            std::printf("%s\n", qPrintable(state));
            std::fflush(stdout);
            store.SetCurrentState(QString());
        }
        std::this_thread::sleep_for(pause);
    }
}
