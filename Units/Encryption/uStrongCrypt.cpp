/*
 * Sets up the cipher library once and turns a password and a salt into a keyed cipher that codes
 * one stream into another. Encrypting and decrypting follow the same path: null classes become the
 * defaults, PasswordCipher derives the key and makes the cipher, and the cipher's stream call does
 * the work. InitCiphers has to come first, as it sets those defaults and registers the classes.
 * Both directions need the same password, salt, cipher and hash, or the keys differ.
 */
#include "uStrongCrypt.h"

#include "DECCipherBlockCiphers.h"
#include "DECCipherBlowfish.h"
#include "DECCipherCast128.h"
#include "DECCipherDES.h"
#include "DECCipherGost.h"
#include "DECCipherMisty.h"
#include "DECCipherNewDES.h"
#include "DECCipherQ128.h"
#include "DECCipherRC.h"
#include "DECCipherRijndael.h"
#include "DECCipherSafer.h"
#include "DECCipherShark.h"
#include "DECCipherSkipjack.h"
#include "DECCipherStream.h"
#include "DECCipherTEA.h"
#include "DECRandom.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Every cipher class in the order the cipher chooser lists them.
struct TCipherEntry {
    const char* Name;
    // A function instead of the class itself, so the table holds plain addresses and a class is
    // asked for only when InitCiphers runs.
    TDECCipherClass (*Class)();
};

// InitCiphers registers what is listed here, so a new cipher class needs its entry in this table.
const TCipherEntry CipherTable[] = {
    {"TCipher_Blowfish", &TCipher_Blowfish::Class}, {"TCipher_Twofish", &TCipher_Twofish::Class},
    {"TCipher_IDEA", &TCipher_IDEA::Class},         {"TCipher_Cast256", &TCipher_Cast256::Class},
    {"TCipher_Mars", &TCipher_Mars::Class},         {"TCipher_RC2", &TCipher_RC2::Class},
    {"TCipher_RC4", &TCipher_RC4::Class},           {"TCipher_RC5", &TCipher_RC5::Class},
    {"TCipher_RC6", &TCipher_RC6::Class},           {"TCipher_Rijndael", &TCipher_Rijndael::Class},
    {"TCipher_Square", &TCipher_Square::Class},     {"TCipher_SCOP", &TCipher_SCOP::Class},
    {"TCipher_Sapphire", &TCipher_Sapphire::Class}, {"TCipher_1DES", &TCipher_1DES::Class},
    {"TCipher_2DES", &TCipher_2DES::Class},         {"TCipher_3DES", &TCipher_3DES::Class},
    {"TCipher_2DDES", &TCipher_2DDES::Class},       {"TCipher_3DDES", &TCipher_3DDES::Class},
    {"TCipher_3TDES", &TCipher_3TDES::Class},       {"TCipher_3Way", &TCipher_3Way::Class},
    {"TCipher_Cast128", &TCipher_Cast128::Class},   {"TCipher_Gost", &TCipher_Gost::Class},
    {"TCipher_Misty", &TCipher_Misty::Class},       {"TCipher_NewDES", &TCipher_NewDES::Class},
    {"TCipher_Q128", &TCipher_Q128::Class},         {"TCipher_SAFER", &TCipher_SAFER::Class},
    {"TCipher_Shark", &TCipher_Shark::Class},       {"TCipher_Skipjack", &TCipher_Skipjack::Class},
    {"TCipher_TEA", &TCipher_TEA::Class},           {"TCipher_TEAN", &TCipher_TEAN::Class},
};

// Password bytes and keys live only as long as one call.
struct TSecretBytes {
    QByteArray Bytes;
    // Runs on each way out of the scope, also when deriving the key or keying the cipher raises.
    ~TSecretBytes() { WipeByteString(Bytes); }
};

// A cipher in cmCTSx keyed from the password's UTF-8 bytes and the salt; its starting feedback is the
// encoding of one unit of 0xFF bytes.
std::unique_ptr<TDECCipher> PasswordCipher(TDECCipherClass cipherClass, TDECHashClass hashClass,
                                           const QString& password, const QByteArray& salt) {
    auto cipher = cipherClass->Create();
    cipher->SetMode(TCipherMode::cmCTSx);
    const TSecretBytes passwordBytes{password.toUtf8()};
    // The key is made as long as the cipher class asks for, so its length follows the class and
    // not the password.
    const TSecretBytes key{
        TDECHash::DeriveKey(hashClass, passwordBytes.Bytes, salt, cipherClass->Context().KeySize)};
    cipher->Init(key.Bytes);
    return cipher;
}

} // namespace

// call_once lets simultaneous callers wait until the first one has finished, so none goes on with
// a half-filled registry.
void InitCiphers() {
    static std::once_flag once;
    std::call_once(once, [] {
        InstallSystemRandomSource();
        ChangeDefaultCipher(TCipher_Blowfish::Class());
        ChangeDefaultHash(THash_SHA1::Class());
        for (const TCipherEntry& entry : CipherTable) {
            // Catches an entry whose name and class do not belong together. Q_ASSERT does nothing
            // in builds that define QT_NO_DEBUG.
            Q_ASSERT(entry.Class()->Name() == QLatin1StringView(entry.Name));
            entry.Class()->Register();
        }
    });
}

// A negative count is handed on as it is. A count of 0 becomes the whole size, so a source of 100
// bytes standing at position 40 is asked for 100 bytes, not 60; callers that pass 0 start at the
// beginning.
void EncryptStreamWithPassword(QIODevice& source, QIODevice& dest, const QString& password,
                               const QByteArray& salt, qint64 count, TDECCipherClass cipherClass,
                               TDECHashClass hashClass) {
    // Null is replaced first, because PasswordCipher calls through the cipher class pointer.
    cipherClass = CipherClassOrDefault(cipherClass);
    hashClass = HashClassOrDefault(hashClass);
    // The whole size, not what is left after the position.
    if (count == 0)
        count = source.size();
    const auto cipher = PasswordCipher(cipherClass, hashClass, password, salt);
    cipher->EncodeStream(source, dest, count);
}

// Unlike encryption, a count of 0 is not replaced by the source's size here: a stored length of 0
// must give no output.
void DecryptStreamWithPassword(QIODevice& source, QIODevice& dest, const QString& password,
                               const QByteArray& salt, qint64 count, TDECCipherClass cipherClass,
                               TDECHashClass hashClass) {
    cipherClass = CipherClassOrDefault(cipherClass);
    hashClass = HashClassOrDefault(hashClass);
    const auto cipher = PasswordCipher(cipherClass, hashClass, password, salt);
    cipher->DecodeStream(source, dest, count);
}

// Example: 5 bytes fill places 0 to 4 and leave 5 to 15 at zero; of 20 bytes the last 4 are
// dropped.
void StringToSalt(const QByteArray& bytes, TSalt& salt) {
    salt.Bytes.fill(0);
    std::memcpy(salt.Bytes.data(), bytes.constData(),
                static_cast<std::size_t>(std::min<qsizetype>(bytes.size(), qsizetype(salt.Bytes.size()))));
}

// The explicit length keeps a zero byte from ending the string. The result has 16 bytes, so a
// shorter string put in by StringToSalt comes back padded with zeros.
QByteArray SaltToString(const TSalt& salt) {
    return QByteArray(reinterpret_cast<const char*>(salt.Bytes.data()), qsizetype(salt.Bytes.size()));
}
