#include "uBackgroundRelease.h"

#include "uSerialWorker.h"

namespace {

TSerialWorker& ReleaseThread() {
    static TSerialWorker worker;
    return worker;
}

} // namespace

void ReleaseInBackground(std::unique_ptr<TReleasable> held) {
    if (!held)
        return;
    // The job is copyable; the object dies with the job's last copy, on the worker.
    ReleaseThread().Add([held = std::shared_ptr<TReleasable>(std::move(held))] {});
}

void WaitForBackgroundRelease() {
    ReleaseThread().Wait();
}
