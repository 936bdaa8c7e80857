/*
 * Holds process-wide flags and values in file-local atomics, so a reader needs no lock; the
 * instance identifier is a string and sits behind a mutex instead. InitializeRuntimeValues fills
 * in the processor count and the portable flag, which read 1 and false until it has run.
 */
#include "uRuntime.h"

#include "uProgramInfo.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> Processors{1};
std::atomic<bool> IsFolderView{false};
std::atomic<bool> Closing{false};
std::atomic<bool> ProcessingCommandLine{false};
std::atomic<bool> HandedOver{false};
std::atomic<bool> CommandFailed{false};
std::atomic<TCloseSplashHandler> CloseSplash{nullptr};

struct TInstanceIDHolder {
    std::mutex Lock;
    QString Value = DefaultInstanceID;
};

// Built at the first call, so the mutex and the string exist whenever a caller asks.
TInstanceIDHolder& InstanceIDHolder() {
    static TInstanceIDHolder holder;
    return holder;
}

} // namespace

int ProcessorCount() {
    return Processors.load();
}

void SetProcessorCount(int count) {
    Processors.store(count > 0 ? count : 1);
}

bool FolderView() {
    return IsFolderView.load();
}

void SetFolderView(bool value) {
    IsFolderView.store(value);
}

bool IsFolderViewProgram(const QString& programFile) {
    if (programFile.isEmpty())
        return false;
    // The suffix follows the whole file name, extension included: "a.exe" looks for
    // "a.exe.lumoria". A folder of that name does not count.
    return QFileInfo(programFile + FolderViewFileSuffix).isFile();
}

bool ApplicationClosing() {
    return Closing.load();
}

void SetApplicationClosing() {
    // The handler runs while ApplicationClosing still reads false.
    CloseSplashWindow();
    Closing.store(true);
}

void SetCloseSplashHandler(TCloseSplashHandler handler) {
    CloseSplash.store(handler);
}

void CloseSplashWindow() {
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it
    // in between.
    if (TCloseSplashHandler handler = CloseSplash.load())
        handler();
}

QString InstanceID() {
    auto& holder = InstanceIDHolder();
    std::lock_guard guard(holder.Lock);
    return holder.Value;
}

void SetInstanceID(const QString& id) {
    auto& holder = InstanceIDHolder();
    std::lock_guard guard(holder.Lock);
    holder.Value = id;
}

bool CommandLineProcessing() {
    return ProcessingCommandLine.load();
}

void SetCommandLineProcessing(bool value) {
    ProcessingCommandLine.store(value);
}

bool CommandLineHandedOver() {
    return HandedOver.load();
}

void SetCommandLineHandedOver() {
    HandedOver.store(true);
}

bool CommandLineFailed() {
    return CommandFailed.load();
}

void SetCommandLineFailed() {
    CommandFailed.store(true);
}

bool IsRotatedSideways(int rotation) {
    // Higher bits are ignored: 9 & 7 is 1, so 9 counts as sideways.
    const int turn = rotation & 7;
    return turn == 1 || turn == 3;
}

void InitializeRuntimeValues() {
    SetProcessorCount(GetLogicalProcessorCount());
    // The start-up priority raise has no counterpart here: an unprivileged process cannot raise
    // its own priority, so it runs at normal priority from the start.
    IsFolderView.store(IsFolderViewProgram(GetProgramFilePath()));
}
