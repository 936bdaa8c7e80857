#include "uMessageBoxService.h"

#include "uThreadBridge.h"

#include <mutex>
#include <utility>

namespace {

// Installed on the GUI thread at start-up, read on it for every box; tests swap them meanwhile.
struct TMessageBoxHooks {
    std::mutex Lock;
    std::shared_ptr<IMessageBoxService> Service;
    TMessageBoxOwnerQuery OwnerQuery;
};

TMessageBoxHooks& Hooks() {
    static TMessageBoxHooks hooks;
    return hooks;
}

TMessageBoxOwnerQuery OwnerQuery() {
    auto& hooks = Hooks();
    std::lock_guard guard(hooks.Lock);
    return hooks.OwnerQuery;
}

} // namespace

std::shared_ptr<IMessageBoxService> SetMessageBoxService(std::shared_ptr<IMessageBoxService> service) {
    auto& hooks = Hooks();
    std::lock_guard guard(hooks.Lock);
    return std::exchange(hooks.Service, std::move(service));
}

std::shared_ptr<IMessageBoxService> MessageBoxService() {
    auto& hooks = Hooks();
    std::lock_guard guard(hooks.Lock);
    return hooks.Service;
}

TMessageBoxOwnerQuery SetMessageBoxOwnerQuery(TMessageBoxOwnerQuery query) {
    auto& hooks = Hooks();
    std::lock_guard guard(hooks.Lock);
    return std::exchange(hooks.OwnerQuery, std::move(query));
}

int AskMessageBox(TMessageBoxRequest request, const std::function<void()>& beforeShow) {
    int answer = ID_NONE;
    const bool ran = RunInMainThread([&] {
        if (beforeShow)
            beforeShow();
        // Taken here, not by the caller: the active window is the one of the moment the box appears.
        if (!request.Owner)
            if (const TMessageBoxOwnerQuery query = OwnerQuery())
                request.Owner = query();
        if (const auto service = MessageBoxService())
            answer = service->ShowMessageBox(request);
    });
    return ran ? answer : ID_NONE;
}
