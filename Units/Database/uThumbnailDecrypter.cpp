/*
 * Keeps one process-wide decrypter in a locked slot and passes thumbnail blobs to it. Callers copy
 * the shared pointer under the lock and use the copy afterwards, so a decrypter replaced in the
 * middle of a call lives until that call ends.
 */
#include "uThumbnailDecrypter.h"

#include <mutex>

namespace {

struct TDecrypterSlot {
    std::mutex Lock;
    std::shared_ptr<IThumbnailDecrypter> Decrypter;
};

TDecrypterSlot& Slot() {
    // Built on first use, so the slot is ready even for a caller that runs during static
    // initialisation.
    static TDecrypterSlot slot;
    return slot;
}

} // namespace

void SetThumbnailDecrypter(std::shared_ptr<IThumbnailDecrypter> decrypter) {
    TDecrypterSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.Lock);
    slot.Decrypter = std::move(decrypter);
}

std::shared_ptr<IThumbnailDecrypter> ThumbnailDecrypter() {
    TDecrypterSlot& slot = Slot();
    const std::lock_guard<std::mutex> guard(slot.Lock);
    return slot.Decrypter;
}

bool IsEncryptedThumbnail(const QByteArray& blob) {
    // Called outside the lock: a decrypter may take other locks of its own.
    const auto decrypter = ThumbnailDecrypter();
    return decrypter && decrypter->IsEncryptedBlob(blob);
}

std::optional<QByteArray> DecryptThumbnail(const QByteArray& blob) {
    const auto decrypter = ThumbnailDecrypter();
    if (!decrypter)
        return std::nullopt;
    return decrypter->DecryptBlobToJPEG(blob);
}
