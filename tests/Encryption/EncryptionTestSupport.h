#pragma once

#include <QFile>
#include <vector>
// Helpers of the encryption tests: hex, byte patterns, the Crypto++ block functions the tests compare
// with, a byte stream cipher for the modes, and guards that put process-wide settings back.

#include "DECCipher.h"
#include "DECHash.h"
#include "DECRandom.h"
#include "uStrongCrypt.h"

#include <QBuffer>
#include <QByteArray>
#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Readable values in failure messages; internal linkage, so no other test file's printer clashes.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << bytes.toHex().constData();
}

inline QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// 00 01 02 ... (count bytes, wrapping at 256).
inline QByteArray Counting(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}

// Bytes that repeat only after long stretches, so a misplaced unit shows.
inline QByteArray Pattern(qsizetype count, quint32 seed = 1) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

inline const uchar* Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const uchar*>(bytes.constData());
}

inline QByteArray Encoded(TDECCipher& cipher, const QByteArray& plain) {
    QByteArray out(plain.size(), Qt::Uninitialized);
    cipher.Encode(plain.constData(), out.data(), plain.size());
    return out;
}

inline QByteArray Decoded(TDECCipher& cipher, const QByteArray& coded) {
    QByteArray out(coded.size(), Qt::Uninitialized);
    cipher.Decode(coded.constData(), out.data(), coded.size());
    return out;
}

// A fresh object of the class, keyed, in the mode.
inline std::unique_ptr<TDECCipher> Keyed(TDECCipherClass cipherClass, TCipherMode mode, const QByteArray& key,
                                         const QByteArray& vector = {}) {
    auto cipher = cipherClass->Create();
    cipher->SetMode(mode);
    cipher->Init(key, vector);
    return cipher;
}

// The bytes through the password stream encryption (encrypt) or decryption of the class, keyed from the
// password and salt as stored files are.
inline QByteArray PasswordCoded(bool encrypt, TDECCipherClass cipherClass, const QByteArray& source,
                                const QString& password, const QByteArray& salt) {
    QByteArray in = source;
    QBuffer inDevice(&in);
    inDevice.open(QIODevice::ReadOnly);
    QByteArray out;
    QBuffer outDevice(&out);
    outDevice.open(QIODevice::WriteOnly);
    if (encrypt)
        EncryptStreamWithPassword(inDevice, outDevice, password, salt, source.size(), cipherClass);
    else
        DecryptStreamWithPassword(inDevice, outDevice, password, salt, source.size(), cipherClass);
    return out;
}

// The text of the EDECException the call raises; empty when it raises none.
inline QString RaisedText(const std::function<void()>& call) {
    try {
        call();
    } catch (const EDECException& e) {
        return e.Message();
    }
    return {};
}

// One block of a standard cipher straight from Crypto++, the reference of the tests.
using TBlockFunction = std::function<QByteArray(const QByteArray& block)>;

inline TBlockFunction CryptoppBlowfish(const QByteArray& key) {
    return [key](const QByteArray& block) {
        CryptoPP::Blowfish::Encryption e(Bytes(key), static_cast<std::size_t>(key.size()));
        QByteArray out(block.size(), Qt::Uninitialized);
        e.ProcessBlock(Bytes(block), reinterpret_cast<uchar*>(out.data()));
        return out;
    };
}

inline TBlockFunction CryptoppAes(const QByteArray& key) {
    return [key](const QByteArray& block) {
        CryptoPP::AES::Encryption e(Bytes(key), static_cast<std::size_t>(key.size()));
        QByteArray out(block.size(), Qt::Uninitialized);
        e.ProcessBlock(Bytes(block), reinterpret_cast<uchar*>(out.data()));
        return out;
    };
}

// A byte stream cipher for the modes: BlockSize 1, a 16-byte unit, and a running state that it keeps
// from after key set-up, so a mode that skips, repeats or splits a call differently shows in its output.
class TTestByteCipher final : public TDECCipher {
public:
    static TDECCipherClass Class() {
        static const TDECCipherClassInfo info(
            "TTestByteCipher", TDECCipher::Class(), TCipherSizes{8, 1, 16, 4, true},
            []() -> std::unique_ptr<TDECCipher> { return std::make_unique<TTestByteCipher>(); });
        return &info;
    }
    TTestByteCipher() : TDECCipher(Class()) {}

protected:
    void InitKey(const void* key, int size) override {
        quint32 state = 0x9E3779B9u;
        for (int i = 0; i < size; ++i)
            state = state * 31u + static_cast<const uchar*>(key)[i];
        std::memcpy(StateArea(), &state, sizeof(state));
    }
    void EncodeBlock(const void* source, void* dest, int size) override { Code(source, dest, size); }
    void DecodeBlock(const void* source, void* dest, int size) override { Code(source, dest, size); }

private:
    void Code(const void* source, void* dest, int size) {
        quint32 state;
        std::memcpy(&state, StateArea(), sizeof(state));
        for (int i = 0; i < size; ++i) {
            state = state * 1664525u + 1013904223u;
            static_cast<uchar*>(dest)[i] =
                static_cast<const uchar*>(source)[i] ^ static_cast<uchar>(state >> 24);
        }
        std::memcpy(StateArea(), &state, sizeof(state));
    }
};

// Puts the default cipher and hash back when a test changed them.
class TDefaultsGuard {
public:
    TDefaultsGuard() : FCipher(CurrentCipher()), FHash(CurrentHash()) {}
    ~TDefaultsGuard() {
        ChangeDefaultCipher(FCipher);
        ChangeDefaultHash(FHash);
    }

private:
    static TDECCipherClass CurrentCipher() {
        try {
            return CipherClassOrDefault(nullptr);
        } catch (const EDECException&) {
            return nullptr;
        }
    }
    static TDECHashClass CurrentHash() {
        try {
            return HashClassOrDefault(nullptr);
        } catch (const EDECException&) {
            return nullptr;
        }
    }
    TDECCipherClass FCipher;
    TDECHashClass FHash;
};

// Installs a random source for one test and puts the one before back.
class TRandomSourceGuard {
public:
    explicit TRandomSourceGuard(TRandomFillProc (*install)()) : FPrevious(install()) {}
    ~TRandomSourceGuard() { SetRandomSource(FPrevious); }

private:
    TRandomFillProc FPrevious;
};

// One row of a published vector file.
struct TCipherVector {
    QString ClassName;
    QByteArray Key;
    QString Properties;
    QByteArray Cipher;
};

// Reads a vector file (of tests/data/ciphers) as its header says: the plain text in a "# plain_hex = "
// comment, then one tab-separated row per class. A malformed row fails the test.
inline std::vector<TCipherVector> ReadCipherVectors(const QString& fileName, QByteArray& plain) {
    QFile file(QStringLiteral(ENCRYPTION_TEST_DATA "/") + fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    std::vector<TCipherVector> vectors;
    const QByteArray plainMark("# plain_hex = ");
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(plainMark))
            plain = QByteArray::fromHex(line.mid(plainMark.size()).trimmed());
        if (line.isEmpty() || line.startsWith('#') || line.startsWith("class\t"))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4) {
            ADD_FAILURE() << "bad vector line: " << line.constData();
            continue;
        }
        vectors.push_back({QString::fromLatin1(fields[0]), fields[1], QString::fromLatin1(fields[2]),
                           QByteArray::fromHex(fields[3].trimmed())});
    }
    return vectors;
}

// A class's row of the cipher table.
struct TCipherRow {
    const char* Name;
    TDECCipherClass (*Class)();
    quint32 Identity;
    TCipherSizes Sizes;
};

// The class's name, identity, parent and sizes are its row of the cipher table, and it makes itself.
inline void ExpectCipherClassRow(TDECCipherClass cipherClass, const char* name, quint32 identity,
                                 const TCipherSizes& expected, TDECCipherClass parent) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cipherClass->Name(), QLatin1StringView(name));
    EXPECT_EQ(cipherClass->Identity(), identity);
    EXPECT_EQ(cipherClass->Parent(), parent);
    const TCipherSizes& sizes = cipherClass->Context();
    EXPECT_EQ(sizes.KeySize, expected.KeySize);
    EXPECT_EQ(sizes.BlockSize, expected.BlockSize);
    EXPECT_EQ(sizes.BufferSize, expected.BufferSize);
    EXPECT_EQ(sizes.StateSize, expected.StateSize);
    EXPECT_EQ(sizes.KeepsInitialState, expected.KeepsInitialState);
    EXPECT_EQ(cipherClass->Create()->CipherClass(), cipherClass);
}
