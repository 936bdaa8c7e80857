#include "uEncryptionServices.h"

#include "uTerminalInput.h"

#include <mutex>

namespace {

constexpr std::size_t MaxPasswordLine = 65536;

struct TServices {
    std::mutex Lock;
    std::shared_ptr<IEncryptionServices> Encryption;
    // Shared rather than copied, so that a source keeps its state from one line to the next.
    std::shared_ptr<TPasswordInput> Input;
};

TServices& Services() {
    static TServices services;
    return services;
}

} // namespace

void SetEncryptionServices(std::shared_ptr<IEncryptionServices> services) {
    auto& s = Services();
    std::lock_guard guard(s.Lock);
    s.Encryption = std::move(services);
}

std::shared_ptr<IEncryptionServices> EncryptionServices() {
    auto& s = Services();
    std::lock_guard guard(s.Lock);
    return s.Encryption;
}

QString FindPasswordForFile(const QString& fileName) {
    const auto services = EncryptionServices();
    return services ? services->FindForFile(fileName) : QString();
}

TPasswordInput SetPasswordInput(TPasswordInput input) {
    auto next = input ? std::make_shared<TPasswordInput>(std::move(input)) : nullptr;
    auto& s = Services();
    std::lock_guard guard(s.Lock);
    const auto previous = std::exchange(s.Input, std::move(next));
    return previous ? *previous : TPasswordInput();
}

QString ReadPasswordFromInput() {
    std::shared_ptr<TPasswordInput> input;
    {
        auto& s = Services();
        std::lock_guard guard(s.Lock);
        input = s.Input;
    }
    // Read without the lock: it blocks until the user has typed the line.
    return input ? (*input)() : ReadStandardInputLine(MaxPasswordLine);
}
