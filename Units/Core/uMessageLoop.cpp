#include "uMessageLoop.h"

#include <QCoreApplication>

#include <optional>

namespace {

// An end asked while no message loop of ours ran; taken by the next run.
std::optional<int> PendingExit;
bool Running = false;

} // namespace

void ExitMessageLoop(int code) {
    if (!Running && !PendingExit)
        PendingExit = code;
    QCoreApplication::exit(code);
}

int RunMessageLoop() {
    if (PendingExit) {
        const int code = *PendingExit;
        PendingExit.reset();
        return code;
    }
    Running = true;
    const int code = QCoreApplication::exec();
    Running = false;
    return code;
}

bool MessageLoopRunning() {
    return Running;
}
