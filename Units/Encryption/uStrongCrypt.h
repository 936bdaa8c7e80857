#pragma once
// Where a password becomes encryption: the one-time set-up of the cipher library, and the coding of a
// range of one stream into another with a password and a salt. Neither call knows whether a password
// is right: the file formats store a check and test it first. Any thread; each call has its own cipher.

#include "DECCipher.h"
#include "DECHash.h"

#include <QIODevice>
#include <array>

// A file header's 16 salt bytes, in stored order.
struct TSalt {
    std::array<quint8, 16> Bytes{};
};

// Registers the cipher classes, makes Blowfish the default cipher and SHA-1 the default hash, and installs
// the system's random source; once per process, later calls return at once (and keep a default the
// cipher chooser set). Every user of the library calls it before its first use. Any thread.
void InitCiphers();

// Encrypts `count` bytes from the source's position to the dest's position in cmCTSx, with a key
// derived from the password's UTF-8 bytes and the salt. count 0 means the source's whole size, count < 0
// up to its end; null classes mean the defaults. The output is as long as the input. Raises the
// library's and the streams' errors (EStreamError for a short source), leaving what was written.
void EncryptStreamWithPassword(QIODevice& source, QIODevice& dest, const QString& password,
                               const QByteArray& salt, qint64 count, TDECCipherClass cipherClass = nullptr,
                               TDECHashClass hashClass = nullptr);
// The reverse, with the cipher class named by the stored identity; count 0 decrypts nothing, count < 0
// up to the source's end. A wrong password gives wrong bytes, not an error.
void DecryptStreamWithPassword(QIODevice& source, QIODevice& dest, const QString& password,
                               const QByteArray& salt, qint64 count, TDECCipherClass cipherClass = nullptr,
                               TDECHashClass hashClass = nullptr);

// Copies up to 16 bytes; salt bytes beyond a shorter string become 0.
void StringToSalt(const QByteArray& bytes, TSalt& salt);
QByteArray SaltToString(const TSalt& salt);
