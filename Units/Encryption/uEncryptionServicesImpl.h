#pragma once
// The encryption subsystem's answers to what the layers below and beside it ask: the session and saved
// passwords and the collection items' encryption for the runtime (IEncryptionServices), and the
// opening of encrypted thumbnails with the known passwords for the collection layer
// (IThumbnailDecrypter).

#include "uThumbnailDecrypter.h"

#include <memory>

// The thumbnail decrypter on its own (tests install it without the rest).
std::shared_ptr<IThumbnailDecrypter> CreateThumbnailDecrypter();

// Start-up, once: installs both.
void InstallEncryptionServices();
