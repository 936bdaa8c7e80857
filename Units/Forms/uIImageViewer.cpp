/*
 * Keeps the one factory behind the preview viewers and the flags of their buttons.
 * SetImageViewerFactory replaces the factory in a static slot that CreateImageViewer then calls.
 */
#include "uIImageViewer.h"

namespace {

TImageViewerFactory& InstalledFactory() {
    static TImageViewerFactory factory;
    return factory;
}

} // namespace

TButtonState& TButtonState::AddState(int flag) {
    // The range check keeps the shift inside the eight bits of FStates; flag 2 sets the bit 1u <<
    // 2 = 4.
    if (flag >= 0 && flag <= 7)
        FStates = static_cast<uint8_t>(FStates | (1u << flag));
    return *this;
}

bool TButtonState::HasState(int flag) const {
    return flag >= 0 && flag <= 7 && (FStates & (1u << flag)) != 0;
}

TButtonState& TButtonStates::GetButtonByType(TImageViewerButton button) {
    for (const auto& state : FStates)
        if (state->Button() == button)
            return *state;
    // Entries sit behind unique_ptr, so references handed out earlier survive the vector's growth.
    FStates.push_back(std::make_unique<TButtonState>(button));
    return *FStates.back();
}

const TButtonState* TButtonStates::Find(TImageViewerButton button) const {
    for (const auto& state : FStates)
        if (state->Button() == button)
            return state.get();
    return nullptr;
}

void SetImageViewerFactory(TImageViewerFactory factory) {
    InstalledFactory() = std::move(factory);
}

std::shared_ptr<IImageViewer> CreateImageViewer() {
    const TImageViewerFactory& factory = InstalledFactory();
    return factory ? factory() : nullptr;
}
