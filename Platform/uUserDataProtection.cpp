/*
 * Seals bytes with AES in GCM mode under a key kept in a file of the user, and opens them again.
 * ProtectUserData and UnprotectUserData both get the key through LoadKey, which reads and checks
 * the file; only sealing may make a missing one. Sealed data hold the format byte, the nonce, the
 * encrypted bytes and the tag, in that order. The key is read afresh for each call and lives in a
 * TKey that is wiped at the end of its scope. Failures give nullopt.
 */
#include "uUserDataProtection.h"

#include "uAtomicFile.h"
#include "uNativePath.h"
#include "uRandomSource.h"
#include "uRegistryStore.h"
#include "uSecureMemory.h"

#include <QFileInfo>

#include <cryptopp/aes.h>
#include <cryptopp/gcm.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString KeyFileName = QStringLiteral("userdata.key");
constexpr unsigned char SealedFormat = 1;
constexpr std::size_t KeySize = 32;
constexpr std::size_t NonceSize = 12;
constexpr std::size_t TagSize = 16;
// 1 + 12 + 16 = 29 bytes more than the plain data, which is also the smallest size that can be
// opened. Thus 100 bytes become 129: format at 0, nonce at 1 to 12, encrypted bytes at 13 to 112,
// tag at 113 to 128.
constexpr qsizetype SealedOverhead = 1 + NonceSize + TagSize;

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

QString SystemError(const QString& what, int code) {
    return QStringLiteral("%1 %2: %3").arg(what, UserDataKeyFile(), qt_error_string(code));
}

// Key bytes that are wiped however the scope ends.
class TKey {
public:
    TKey() = default;
    ~TKey() {
        for (unsigned char fill : {0x55, 0xAA, 0xFF})
            SecureFillMemory(FBytes.data(), FBytes.size(), fill);
        SecureZeroMemory(FBytes.data(), FBytes.size());
    }
    // Not copyable, so no second set of the bytes can escape the wipe.
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    unsigned char* Data() { return FBytes.data(); }

private:
    std::array<unsigned char, KeySize> FBytes{};
};

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    // The -1 of a failed open is kept for Get to show and is not closed.
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// A read may return fewer bytes than asked, such as 20 of 32, so the loop goes on for the other
// 12. The end of the file before size bytes is a failure.
bool ReadAll(int fd, unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Like ReadAll, goes on after a short write or an interrupted call.
bool WriteAll(int fd, const unsigned char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

enum class TKeyRead { Read, Missing, Failed };

// Trusts only a regular file of the right size that the user owns and nobody else can read or write.
TKeyRead ReadKey(const QByteArray& native, TKey& key, QString* error) {
    // O_NOFOLLOW makes open fail when the name itself is a link. That errno is not ENOENT, so the
    // result is Failed and no new key is made.
    const TFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT)
            return TKeyRead::Missing;
        SetError(error, SystemError(QStringLiteral("Cannot open the key file"), errno));
        return TKeyRead::Failed;
    }
    struct stat info {};
    // Asked of the open descriptor and not of the name, so the checks hold for the very file that
    // is read below.
    if (::fstat(fd.Get(), &info) != 0) {
        SetError(error, SystemError(QStringLiteral("Cannot look at the key file"), errno));
        return TKeyRead::Failed;
    }
    // Mode 0600 & 077 is 0 and passes; 0640 & 077 is 040 and is refused.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
        info.st_size != static_cast<off_t>(KeySize)) {
        SetError(
            error,
            QStringLiteral("The key file %1 is not a private key file of this user").arg(UserDataKeyFile()));
        return TKeyRead::Failed;
    }
    if (!ReadAll(fd.Get(), key.Data(), KeySize)) {
        SetError(error, SystemError(QStringLiteral("Cannot read the key file"), errno));
        return TKeyRead::Failed;
    }
    return TKeyRead::Read;
}

// The key is written in full to a file of its own and then linked to its name, so another process
// never reads half a key; when two make one at once, the first link wins and both use that key.
bool CreateKey(const QByteArray& native, QString* error) {
    const QString folder = QFileInfo(UserDataKeyFile()).path();
    if (const QString failure = MakePrivateFolders(folder); !failure.isEmpty()) {
        SetError(error, failure);
        return false;
    }
    std::array<unsigned char, 8> tag{};
    if (!ReadSystemRandom(tag.data(), tag.size(), error))
        return false;
    // Eight random bytes give 16 hex digits. The name stays in the key's folder because a hard
    // link cannot cross file systems.
    const QByteArray temporary =
        native + ".new." + QByteArray(reinterpret_cast<const char*>(tag.data()), tag.size()).toHex();
    TKey key;
    if (!ReadSystemRandom(key.Data(), KeySize, error))
        return false;
    bool written = false;
    int failure = 0;
    {
        const TFd fd(
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            SetError(error, SystemError(QStringLiteral("Cannot make the key file"), errno));
            return false;
        }
        // The umask may only take bits away; the mode must be exactly the user's.
        written = ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), key.Data(), KeySize) &&
                  ::fsync(fd.Get()) == 0;
        // Saved now, because the close at the end of this scope and the unlink below can change
        // errno.
        failure = errno;
    }
    // link fails with EEXIST instead of replacing an existing key, and that counts as success:
    // LoadKey then reads the key that is there.
    if (written && ::link(temporary.constData(), native.constData()) != 0 && errno != EEXIST) {
        written = false;
        failure = errno;
    }
    ::unlink(temporary.constData());
    if (!written)
        SetError(error, SystemError(QStringLiteral("Cannot write the key file"), failure));
    return written;
}

bool LoadKey(TKey& key, bool create, QString* error) {
    QByteArray native;
    if (!ToNativePath(UserDataKeyFile(), native)) {
        SetError(error, SystemError(QStringLiteral("Cannot name the key file"), errno));
        return false;
    }
    switch (ReadKey(native, key, error)) {
    case TKeyRead::Read:
        return true;
    case TKeyRead::Failed:
        return false;
    case TKeyRead::Missing:
        break;
    }
    // Opening passes create as false: a new key could not open data sealed with the missing one.
    if (!create) {
        SetError(error, QStringLiteral("There is no key file %1").arg(UserDataKeyFile()));
        return false;
    }
    // Read back from the file and not taken from CreateKey, because another process's key may hold
    // the name.
    return CreateKey(native, error) && ReadKey(native, key, error) == TKeyRead::Read;
}

const CryptoPP::byte* Bytes(const QByteArray& data, qsizetype offset = 0) {
    return reinterpret_cast<const CryptoPP::byte*>(data.constData()) + offset;
}

CryptoPP::byte* Bytes(QByteArray& data, qsizetype offset = 0) {
    return reinterpret_cast<CryptoPP::byte*>(data.data()) + offset;
}

} // namespace

QString UserDataKeyFile() {
    return QFileInfo(TRegistryStore::DefaultUserFile()).path() + u'/' + KeyFileName;
}

std::optional<QByteArray> ProtectUserData(const QByteArray& plain, QString* error) {
    TKey key;
    if (!LoadKey(key, true, error))
        return std::nullopt;
    QByteArray sealed(SealedOverhead + plain.size(), Qt::Uninitialized);
    sealed[0] = static_cast<char>(SealedFormat);
    // A fresh nonce for each call: GCM loses its protection when a nonce is used twice with one
    // key.
    if (!ReadSystemRandom(Bytes(sealed, 1), NonceSize, error))
        return std::nullopt;
    try {
        CryptoPP::GCM<CryptoPP::AES>::Encryption cipher;
        cipher.SetKeyWithIV(key.Data(), KeySize, Bytes(sealed, 1), NonceSize);
        // The format byte is authenticated with the data, so no other format can be passed off.
        cipher.EncryptAndAuthenticate(Bytes(sealed, 1 + NonceSize), Bytes(sealed, sealed.size() - TagSize),
                                      TagSize, Bytes(sealed, 1), NonceSize, Bytes(sealed), 1, Bytes(plain),
                                      plain.size());
    } catch (const CryptoPP::Exception& e) {
        SetError(error, QStringLiteral("Sealing failed: %1").arg(QString::fromStdString(e.what())));
        return std::nullopt;
    }
    return sealed;
}

std::optional<QByteArray> UnprotectUserData(const QByteArray& sealed, QString* error) {
    // The size test comes first, so sealed[0] exists and the size of plain below cannot be
    // negative.
    if (sealed.size() < SealedOverhead || static_cast<unsigned char>(sealed[0]) != SealedFormat) {
        SetError(error, QStringLiteral("The data are not sealed in a known form"));
        return std::nullopt;
    }
    TKey key;
    if (!LoadKey(key, false, error))
        return std::nullopt;
    QByteArray plain(sealed.size() - SealedOverhead, '\0');
    bool opened = false;
    try {
        CryptoPP::GCM<CryptoPP::AES>::Decryption cipher;
        cipher.SetKeyWithIV(key.Data(), KeySize, Bytes(sealed, 1), NonceSize);
        opened = cipher.DecryptAndVerify(Bytes(plain), Bytes(sealed, sealed.size() - TagSize), TagSize,
                                         Bytes(sealed, 1), NonceSize, Bytes(sealed), 1,
                                         Bytes(sealed, 1 + NonceSize), plain.size());
    } catch (const CryptoPP::Exception& e) {
        SetError(error, QStringLiteral("Opening failed: %1").arg(QString::fromStdString(e.what())));
    }
    if (!opened) {
        // Decryption writes to plain before the tag is found wrong, so the unverified bytes are
        // wiped.
        SecureZeroMemory(plain.data(), plain.size());
        if (error && error->isEmpty())
            *error = QStringLiteral("The data were sealed with another key or are damaged");
        return std::nullopt;
    }
    return plain;
}
