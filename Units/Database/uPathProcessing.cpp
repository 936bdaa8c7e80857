/*
 * Keeps one process-wide path mapper and sends names through it. The mutex guards only the swap
 * and the copy of the shared pointer; the mapping calls run after it is released. With no mapper
 * installed, paths pass through unchanged.
 */
#include "uPathProcessing.h"

#include "uDiscMapping.h"

#include <mutex>

namespace {

struct TProcessorSlot {
    std::mutex Lock;
    std::shared_ptr<IPathProcessor> Processor;
};

TProcessorSlot& Slot() {
    // Built on first use, so a call during another file's static initialisation still finds a
    // constructed mutex.
    static TProcessorSlot slot;
    return slot;
}

} // namespace

void SetPathProcessor(std::shared_ptr<IPathProcessor> processor) {
    TProcessorSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.Lock);
    slot.Processor = std::move(processor);
}

std::shared_ptr<IPathProcessor> PathProcessor() {
    TProcessorSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.Lock);
    // The copy keeps the mapper alive for the caller even if another thread replaces it meanwhile.
    return slot.Processor;
}

QString ProcessPath(const QString& path) {
    // Called outside the lock: the mapper reads its own settings and may take their locks.
    const auto processor = PathProcessor();
    return processor ? processor->ProcessPath(path) : path;
}

void UnProcessPath(QString& path) {
    if (const auto processor = PathProcessor())
        processor->UnProcessPath(path);
}

namespace {

class TDiscPathProcessor : public IPathProcessor {
public:
    QString ProcessPath(const QString& path) const override { return DiscMapping::ProcessPath(path, false); }
    void UnProcessPath(QString& path) const override { DiscMapping::UnProcessPath(path); }
};

} // namespace

void InstallDiscPathProcessor() {
    SetPathProcessor(std::make_shared<TDiscPathProcessor>());
}
