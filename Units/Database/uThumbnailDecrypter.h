#pragma once
// How the collection layer opens encrypted thumbnails ("thum" blobs) without knowing the ciphers or
// the password store: the encryption layer installs a decrypter at start-up. Until one is installed no
// blob counts as encrypted, which holds for every thumbnail this program writes unencrypted.

#include <QByteArray>

#include <memory>
#include <optional>

class IThumbnailDecrypter {
public:
    virtual ~IThumbnailDecrypter() = default;
    // The blob begins with the encrypted-file signature.
    virtual bool IsEncryptedBlob(const QByteArray& blob) const = 0;
    // The JPEG bytes of an encrypted blob, opened with the first known password that fits; nullopt when
    // none does. Any thread; may take the password store's lock.
    virtual std::optional<QByteArray> DecryptBlobToJPEG(const QByteArray& blob) const = 0;
};

// Any thread. nullptr uninstalls.
void SetThumbnailDecrypter(std::shared_ptr<IThumbnailDecrypter> decrypter);
// The installed decrypter, or nullptr.
std::shared_ptr<IThumbnailDecrypter> ThumbnailDecrypter();

// Through the installed decrypter: false, and nullopt, when none is installed.
bool IsEncryptedThumbnail(const QByteArray& blob);
std::optional<QByteArray> DecryptThumbnail(const QByteArray& blob);
