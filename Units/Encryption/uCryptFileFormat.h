#pragma once
// The container of everything encrypted with a user's password (files, other files, stored
// thumbnails): an 11-byte preamble, a header by the preamble's version, then the data. Version 3 is
// written; versions 1, 2 and 3 are read. Also the signature and password tests and the result codes
// of every encryption operation. No state of its own: any thread, each call blocking on its streams.
// Header fields are outside data: sizes are checked against the source before use.

#include "DECCipher.h"
#include "uFileUtils.h"
#include "uVersionUtils.h"

#include <QFile>
#include <QIODevice>
#include <functional>
#include <memory>
#include <vector>

constexpr qint64 CryptPreambleSize = 11;
constexpr qint64 CryptHeaderV3Size = 64;
// Version-3 data is coded in chunks of the header's factor times this.
constexpr qint64 CryptChunkSize = 32768;

// The results of every file and item encryption operation.
constexpr int CryptResultUndefined = 0; // nothing done: not encrypted, wrong password
constexpr int CryptResultOk = 1;
constexpr int CryptResultEncryptFailed = 2;
constexpr int CryptResultEncryptFileFailed = 3;
constexpr int CryptResultEncryptItemFailed = 4; // a collection item's thumbnail was not rewritten
constexpr int CryptResultWrongPassword = 5;
constexpr int CryptResultPasswordsDiffer = 6;
constexpr int CryptResultAlreadyEncrypted = 7;
constexpr int CryptResultNotEncrypted = 8;
constexpr int CryptResultReadError = 9;
constexpr int CryptResultWriteError = 10;
constexpr int CryptResultStopped = 11;     // through the progress callback
constexpr int CryptResultUnsupported = 12; // version, cipher or header not supported
// The user's text of a code, translated in the scope "Errors".
QString CryptResultToText(int code);

// Called after each chunk; setting breakFlag stops the operation there.
using TCryptProgressProc = std::function<void(bool& breakFlag, qint64 total, qint64 done)>;

struct TCryptHeaderV3 {
    quint8 Revision = 1;
    QByteArray Salt; // 16 bytes
    qint64 PlainSize = 0;
    quint32 PasswordCRC = 0; // CRC-32 of the password's UTF-16LE bytes
    quint32 CipherIdentity = 0;
    quint8 ChunkFactor = 1;
    quint32 SkipCount = 0; // bytes between the header and the data
    TVersionNumber ProgramVersion;
};
// Reads the 64 bytes after the preamble. Raises EStreamError when fewer are there.
TCryptHeaderV3 ReadCryptHeaderV3(QIODevice& source);

// Where the cipher choice is stored: the identity of a cipher class as a signed 32-bit integer.
inline const QString CryptOptionsSection = QStringLiteral("Options");
inline const QString DefaultCryptClassKey = QStringLiteral("DefaultCryptClass");

// The ciphers new files may be written with and the chooser offers: every registered cipher class
// whose key size times block size (in bytes) is above 16, in registration order. Registers the
// library's classes first.
std::vector<TDECCipherClass> OfferedCryptCiphers();
// Key size times block size, in bytes.
int CryptCipherFigure(TDECCipherClass cipherClass);
// The cipher new files are written with: the offered cipher of "Options"/"DefaultCryptClass" (a class
// identity; Blowfish's by default), and the first offered cipher when the stored one is not offered.
TDECCipherClass DefaultCryptCipherClass();

// A cipher in cmCTSx keyed as the password stream encryption keys it, so that Done starts every
// 32,768-byte chunk of a version-3 file exactly as a fresh call of it would.
std::unique_ptr<TDECCipher> KeyedCipherV3(TDECCipherClass cipherClass, const QString& password,
                                          const QByteArray& salt);

// Writes preamble and version-3 header at the dest's position for the whole of the source; the salt
// is new from the library's random source and returned. Raises EStreamError when writing fails.
void WriteCryptHeaderV3(QIODevice& dest, QIODevice& source, quint8 chunkFactor, TDECCipherClass cipherClass,
                        QByteArray& salt, const QString& password);
// Encrypts the source (positioned at 0) as a version-3 file with the default cipher, taken once. False
// when stopped through the callback (the dest keeps what was written). Raises the streams' errors.
bool EncryptStreamV3(QIODevice& source, QIODevice& dest, const QString& password,
                     const TCryptProgressProc& progress = {});
// Decrypts plainSize bytes of version-3 data from the source's position. False with nothing written for
// chunk factor 0; false when stopped. A negative size, or more than the source holds, raises EStreamError
// before anything is written.
bool DecryptStreamV3(QIODevice& source, QIODevice& dest, const QString& password,
                     const TCryptProgressProc& progress, quint8 chunkFactor, TDECCipherClass cipherClass,
                     qint64 plainSize, const QByteArray& salt);
// One chunk: reads, decodes and writes `count` bytes through one buffer with the keyed cipher.
void DecryptStreamV3Body(QIODevice& source, QIODevice& dest, qint64 count, TDECCipher& cipher);
// Reads the header of the preamble's version from the source (positioned after the preamble) and
// writes the plain data. False with nothing written for a wrong password, an unknown version, a
// version-1 file and the empty password, a failed version-1 data check or chunk factor 0. Raises
// EStreamError for data shorter than the header says, EDECException for a cipher not registered.
bool DecryptStreamByHeader(QIODevice& source, const QByteArray& preamble, const QString& password,
                           QIODevice& dest);

// Compares the header's password check; never decrypts. The stream version rewinds to 0 and stays after
// the header. False for plain data, short data, an unknown version, and version 1 with "".
bool IsValidPasswordForStream(QIODevice& stream, const QString& password);
bool IsValidPasswordForFile(const QString& fileName, const QString& password);
bool IsValidPasswordForBlob(const QByteArray& blob, const QString& password);

// Signature tests: false for plain data, fewer than 11 bytes and anything unreadable.
// Reads 11 bytes at the stream's position and leaves the position as it was.
bool IsEncryptedStream(QIODevice& stream);
bool IsEncryptedFile(const QString& fileName);
bool IsEncryptedBlob(const QByteArray& blob);
// For media files and folder listings: false at once for a place of the devices ("Devices\..."), and
// for anything but a regular file, so a pipe never holds the caller.
bool IsEncryptedFileEx(const QString& fileName);
// Tests the first 11 bytes of the open descriptor without moving its file position.
bool IsEncryptedHandle(int descriptor);
// The version byte of an encrypted file's 11 preamble bytes; 0 when they carry no signature.
int CryptPreambleVersion(const QByteArray& preamble);

// Opens an existing regular file for reading, trying passing troubles again (20 tries, pauseMs
// between them) and giving up at once on a lasting one. nullptr when it fails; never throws.
std::unique_ptr<QFile> OpenFileWithRetry(const QString& fileName, int pauseMs);
// The same with the open and the pause put in by the caller (tests).
std::unique_ptr<QFile> OpenFileWithRetry(const QString& fileName, int pauseMs, const TFileOpener& open,
                                         const TRetryPause& pause);
