/*
 * Reads and writes the encrypted container: a preamble with signature and version, a header whose
 * layout depends on that version, a stretch of bytes to skip, then the data. Decryption starts
 * behind the preamble, picks the routine for the version, compares the password with a CRC in the
 * header and only then decodes. Encryption writes version 3, where data is coded in chunks that
 * restart the cipher, so reader and writer must agree on the chunk size. A wrong password comes
 * back as false, while a source that runs short raises EStreamError. The remaining routines probe
 * files, blobs, streams and descriptors for the signature or a matching password without decoding
 * any data.
 */
#include "uCryptFileFormat.h"

#include "DECCipherBlowfish.h"
#include "DECHash.h"
#include "DECRandom.h"
#include "uCRC32.h"
#include "uCachedFileStream.h"
#include "uDevicePaths.h"
#include "uFileHandle.h"
#include "uSettings.h"
#include "uStringUtils.h"
#include "uStrongCrypt.h"
#include "uTranslate.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Bytes 1 to 8 of the preamble; bytes 0 and 10 are never tested.
constexpr char Signature[] = ".LUMRCRT";
constexpr qsizetype SignatureOffset = 1;
// Leaves out the terminating zero of the literal, which is not part of the preamble.
constexpr qsizetype SignatureSize = 8;
constexpr qsizetype VersionOffset = 9;
constexpr quint8 PreambleLastByte = 14;
constexpr qsizetype PreambleLastByteOffset = 10;

// Header sizes count from the end of the preamble, as do the field offsets below.
constexpr qint64 HeaderV1Size = 292;
constexpr qint64 HeaderV2Size = 584;
constexpr qsizetype SaltSize = 16;

// Field offsets inside the headers, after the preamble. Versions 2 and 3 share their first fields.
constexpr qsizetype V1SubVersion = 0, V1Seed = 4, V1Length = 8, V1PasswordCRC = 12, V1DataCheck = 16,
                    V1DataCRC = 20, V1SkipCount = 288;
// The salt takes bytes 1 to 16, the plain size 24 to 31, the password CRC 32 to 35 and the cipher
// identity 36 to 39.
constexpr qsizetype SaltAt = 1, PlainSizeAt = 24, PasswordCRCAt = 32, CipherIdentityAt = 36;
constexpr qsizetype V2SkipCount = 568;
constexpr qsizetype V3Revision = 0, V3ChunkFactor = 40, V3SkipCount = 44, V3Major = 48, V3Minor = 49,
                    V3Release = 50, V3Build = 52;

constexpr auto ErrorsScope = "Errors";
constexpr auto CodeWithoutTextText = "Error code is: {0}";
// Indexed by result code, so the order is fixed: a text inserted in the middle would shift the
// meaning of the codes after it. The null entry holds the place of code 11.
constexpr const char* ResultTexts[] = {
    "Result is undefined!",
    "No errors",
    "Failed to encrypt object!",
    "Failed to encrypt file!",
    "Failed to encrypt collection item!",
    "Password is incorrect!",
    "Passwords are different!",
    "Object is already encrypted!",
    "Object is already decrypted!",
    "Error reading from file!",
    "Error writing to file!",
    nullptr, // stopped: no text of its own
    "Unsupported version of file!",
};

// The chooser offers only ciphers whose key size times block size is above this.
constexpr int SmallestOfferedFigure = 16;

// The texts the original platform's streams raise.
constexpr auto StreamReadErrorText = "Stream read error";
constexpr auto StreamWriteErrorText = "Stream write error";

constexpr int OpenPauseMs = 200;

// Carries the end-of-file code for each failure reported through it, also when the device itself
// failed or a header gave a negative size.
[[noreturn]] void RaiseReadError() {
    throw EStreamError(QString::fromLatin1(StreamReadErrorText), CachedStreamEndOfFile);
}

// A device may hand over fewer bytes than asked, hence the loop. Both 0 and an error count as
// failure, and the buffer may then be partly filled.
bool ReadFully(QIODevice& source, char* buffer, qint64 count) {
    while (count > 0) {
        const qint64 read = source.read(buffer, count);
        if (read <= 0)
            return false;
        buffer += read;
        count -= read;
    }
    return true;
}

// Allocates the full count before reading, so it serves the fixed header sizes; sizes taken from a
// header go through RequireAvailable instead.
QByteArray ReadOrRaise(QIODevice& source, qint64 count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (!ReadFully(source, bytes.data(), count))
        RaiseReadError();
    return bytes;
}

void WriteOrRaise(QIODevice& dest, const char* data, qint64 count) {
    while (count > 0) {
        const qint64 written = dest.write(data, count);
        if (written <= 0)
            throw EStreamError(QString::fromLatin1(StreamWriteErrorText), 0);
        data += written;
        count -= written;
    }
}

// A header's size field is believed only as far as the source has bytes.
void RequireAvailable(QIODevice& source, qint64 count) {
    if (count < 0)
        RaiseReadError();
    // A sequential device has no known size, so a shortage there shows up later, in the read. The
    // max covers a position past the end, where the difference would be negative.
    if (!source.isSequential() && count > std::max<qint64>(source.size() - source.pos(), 0))
        RaiseReadError();
}

void SkipForward(QIODevice& source, quint32 count) {
    if (count == 0)
        return;
    if (!source.isSequential()) {
        // A file can be positioned past its end without an error; the RequireAvailable that
        // follows in the decrypting routines then finds 0 bytes left.
        if (!source.seek(source.pos() + count))
            RaiseReadError();
        return;
    }
    // A sequential source cannot seek, so the bytes are read and thrown away.
    char scratch[4096];
    for (qint64 left = count; left > 0;) {
        const qint64 step = std::min<qint64>(left, qint64(sizeof(scratch)));
        if (!ReadFully(source, scratch, step))
            RaiseReadError();
        left -= step;
    }
}

// Copes with unaligned offsets and with either byte order of the machine. Nothing checks the
// range: offset plus the size of T must lie within the bytes.
template <typename T> T At(const QByteArray& bytes, qsizetype offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

template <typename T> void Put(QByteArray& bytes, qsizetype offset, T value) {
    qToLittleEndian<T>(value, bytes.data() + offset);
}

bool HasSignature(const char* preamble) {
    return std::memcmp(preamble + SignatureOffset, Signature, SignatureSize) == 0;
}

// Key material lives only as long as one call.
struct TSecretBytes {
    QByteArray Bytes;
    // Wiping detaches first, so an array that still shares its buffer with another holder would
    // leave the secret there. Keep Bytes the sole owner.
    ~TSecretBytes() { WipeByteString(Bytes); }
};

// The password as version-1 files checked and used it: one byte a character, "?" for one that
// Windows-1252 lacks.
QByteArray AnsiPassword(const QString& password) {
    return ToWindows1252(password);
}

quint32 AnsiCRC(const QByteArray& bytes) {
    quint32 crc = 0;
    CalcAnsiStringCRC32(bytes, crc);
    return crc;
}

// Version 1 with "" would match a check of 0, but its scrambling needs a password byte.
bool PasswordMatchesV1(const QByteArray& header, const QByteArray& ansiPassword) {
    return !ansiPassword.isEmpty() && AnsiCRC(ansiPassword) == At<quint32>(header, V1PasswordCRC);
}

bool PasswordMatches(const QByteArray& header, int version, const QString& password) {
    switch (version) {
    case 1: {
        const TSecretBytes ansi{AnsiPassword(password)};
        return PasswordMatchesV1(header, ansi.Bytes);
    }
    case 2:
    case 3:
        return StringCRC(password) == At<quint32>(header, PasswordCRCAt);
    default:
        return false;
    }
}

// Size of the header without the preamble; 0 marks a version that cannot be read.
qint64 HeaderSize(int version) {
    switch (version) {
    case 1:
        return HeaderV1Size;
    case 2:
        return HeaderV2Size;
    case 3:
        return CryptHeaderV3Size;
    default:
        return 0;
    }
}

// Expects a complete header of CryptHeaderV3Size bytes, which ReadCryptHeaderV3 guarantees by
// raising on a short read.
TCryptHeaderV3 ParseHeaderV3(const QByteArray& bytes) {
    TCryptHeaderV3 header;
    header.Revision = At<quint8>(bytes, V3Revision);
    header.Salt = bytes.mid(SaltAt, SaltSize);
    header.PlainSize = At<qint64>(bytes, PlainSizeAt);
    header.PasswordCRC = At<quint32>(bytes, PasswordCRCAt);
    header.CipherIdentity = At<quint32>(bytes, CipherIdentityAt);
    header.ChunkFactor = At<quint8>(bytes, V3ChunkFactor);
    header.SkipCount = At<quint32>(bytes, V3SkipCount);
    header.ProgramVersion.Major = At<quint8>(bytes, V3Major);
    header.ProgramVersion.Minor = At<quint8>(bytes, V3Minor);
    header.ProgramVersion.Release = At<quint8>(bytes, V3Release);
    header.ProgramVersion.Build = qint32(At<quint32>(bytes, V3Build));
    return header;
}

// T[k] = low byte of Round(Cos(k + s[k mod 4]) * 255), ties to even (the default rounding mode).
std::array<quint8, 1024> ScrambleTable(const quint8 (&seed)[4]) {
    std::array<quint8, 1024> table{};
    for (int k = 0; k < 1024; ++k) {
        const long double value =
            std::nearbyint(std::cos(static_cast<long double>(k + seed[k % 4])) * 255.0L);
        // The cosine can be negative, and the mask then takes the two's complement byte. With a
        // seed byte of 0, k = 2 gives -106.1, rounded to -106 and stored as 150; k = 0 gives 255.
        table[std::size_t(k)] = static_cast<quint8>(static_cast<int>(value) & 0xFF);
    }
    return table;
}

bool DecryptV1(QIODevice& source, const QString& password, QIODevice& dest) {
    const QByteArray header = ReadOrRaise(source, HeaderV1Size);
    const TSecretBytes ansi{AnsiPassword(password)};
    // Also turns away an empty password, without which the modulo by p.size() below would divide
    // by zero.
    if (!PasswordMatchesV1(header, ansi.Bytes))
        return false;
    SkipForward(source, At<quint32>(header, V1SkipCount));
    // Signed in the file; RequireAvailable raises on a negative length.
    const qint32 length = At<qint32>(header, V1Length);
    RequireAvailable(source, length);

    const quint8 subVersion = At<quint8>(header, V1SubVersion);
    const quint8 seed[4] = {At<quint8>(header, V1Seed), At<quint8>(header, V1Seed + 1),
                            At<quint8>(header, V1Seed + 2), At<quint8>(header, V1Seed + 3)};
    // The table takes part in sub-version 2 alone; for the others it stays zero and unread.
    const std::array<quint8, 1024> table = subVersion == 2 ? ScrambleTable(seed) : std::array<quint8, 1024>{};
    const QByteArray& p = ansi.Bytes;

    // Nothing may reach the dest before the data check, so the plain bytes gather here, growing only
    // as they are read.
    QByteArray plain;
    char chunk[8192];
    // The index i counts over the whole data, not per chunk, so password, seed and table keep
    // their phase across chunk borders. With a 3-byte password, byte 8192 opens the second chunk
    // and uses p[2], seed[0] and table[0].
    for (qint64 i = 0; i < length;) {
        const qint64 count = std::min<qint64>(length - i, qint64(sizeof(chunk)));
        if (!ReadFully(source, chunk, count))
            RaiseReadError();
        if (subVersion == 1 || subVersion == 2) {
            for (qint64 j = 0; j < count; ++j, ++i) {
                quint8 b = quint8(chunk[j]) ^ quint8(p[i % p.size()]) ^ seed[i % 4];
                if (subVersion == 2)
                    b ^= table[std::size_t(i % 1024)];
                chunk[j] = char(b);
            }
        } else {
            // Other sub-versions hold their bytes unscrambled. The branch above advances i byte by
            // byte, so this one has to catch up in one step.
            i += count;
        }
        plain.append(chunk, count);
    }
    // A zero byte here means the file has no data CRC to compare. On a mismatch the result is the
    // same false as for a wrong password, with nothing written to dest.
    if (At<quint8>(header, V1DataCheck) != 0) {
        quint32 crc = 0;
        CalcBufferCRC32(plain.constData(), plain.size(), crc, CRC32StandardStart);
        if (crc != At<quint32>(header, V1DataCRC))
            return false;
    }
    WriteOrRaise(dest, plain.constData(), plain.size());
    return true;
}

// Decodes the data as one run, without chunks or progress. The password test comes before the
// skip, so a wrong password costs no more than reading the header.
bool DecryptV2(QIODevice& source, const QString& password, QIODevice& dest) {
    InitCiphers();
    const QByteArray header = ReadOrRaise(source, HeaderV2Size);
    if (!PasswordMatches(header, 2, password))
        return false;
    SkipForward(source, At<quint32>(header, V2SkipCount));
    const TDECCipherClass cipherClass = CipherClassOfIdentity(At<quint32>(header, CipherIdentityAt));
    const qint64 plainSize = At<qint64>(header, PlainSizeAt);
    // A negative count would mean "to the end" below.
    RequireAvailable(source, plainSize);
    DecryptStreamWithPassword(source, dest, password, header.mid(SaltAt, SaltSize), plainSize, cipherClass);
    return true;
}

bool DecryptV3(QIODevice& source, const QString& password, QIODevice& dest) {
    InitCiphers();
    const TCryptHeaderV3 header = ReadCryptHeaderV3(source);
    if (StringCRC(password) != header.PasswordCRC)
        return false;
    SkipForward(source, header.SkipCount);
    const TDECCipherClass cipherClass = CipherClassOfIdentity(header.CipherIdentity);
    // An empty progress callback means nothing can stop this run, so false from here stands for a
    // chunk factor of 0.
    return DecryptStreamV3(source, dest, password, {}, header.ChunkFactor, cipherClass, header.PlainSize,
                           header.Salt);
}

} // namespace

// Builds the cipher that both directions of version 3 share: encryption and decryption must derive
// the same key from the same UTF-8 password and salt. The temporary password and key bytes are
// wiped on return, while the cipher stays keyed and belongs to the caller.
std::unique_ptr<TDECCipher> KeyedCipherV3(TDECCipherClass cipherClass, const QString& password,
                                          const QByteArray& salt) {
    auto cipher = cipherClass->Create();
    cipher->SetMode(TCipherMode::cmCTSx);
    const TSecretBytes passwordBytes{password.toUtf8()};
    // The version-3 header names no hash, so files open only as long as the library's default hash
    // stays the same. The key length follows from the cipher class.
    const TSecretBytes key{TDECHash::DeriveKey(HashClassOrDefault(nullptr), passwordBytes.Bytes, salt,
                                               cipherClass->Context().KeySize)};
    cipher->Init(key.Bytes);
    return cipher;
}

QString CryptResultToText(int code) {
    const QString scope = QString::fromLatin1(ErrorsScope);
    if (code >= 0 && code < int(std::size(ResultTexts)) && ResultTexts[code] != nullptr)
        return TranslateText(QString::fromLatin1(ResultTexts[code]), scope);
    // The number goes in after translation, because the lookup needs the text with its
    // placeholder. Untranslated, code 11 reads "Error code is: 11".
    return TranslateText(QString::fromLatin1(CodeWithoutTextText), scope)
        .replace(QStringLiteral("{0}"), QString::number(code));
}

TCryptHeaderV3 ReadCryptHeaderV3(QIODevice& source) {
    return ParseHeaderV3(ReadOrRaise(source, CryptHeaderV3Size));
}

int CryptCipherFigure(TDECCipherClass cipherClass) {
    const TCipherSizes& sizes = cipherClass->Context();
    return sizes.KeySize * sizes.BlockSize;
}

std::vector<TDECCipherClass> OfferedCryptCiphers() {
    InitCiphers();
    std::vector<TDECCipherClass> offered;
    EnumRegisteredClasses(
        [&](TDECClass cls) {
            // The cast holds because the enumeration is limited to descendants of TDECCipher, and
            // a family's descriptors take parents of their own family.
            const auto cipherClass = static_cast<TDECCipherClass>(cls);
            // The figure must exceed 16: a key size of 16 with a block size of 1 is left out, with
            // a block size of 8 it gives 128 and is offered.
            if (CryptCipherFigure(cipherClass) > SmallestOfferedFigure)
                offered.push_back(cipherClass);
            // Refusing each class keeps the enumeration going to the end of the list; its own
            // result is not needed.
            return false;
        },
        TDECCipher::Class());
    return offered;
}

TDECCipherClass DefaultCryptCipherClass() {
    const TDECCipherClass blowfish = TCipher_Blowfish::Class();
    const std::vector<TDECCipherClass> offered = OfferedCryptCiphers();
    // The settings hold a signed integer, so identities from 0x80000000 up are stored as negative
    // numbers: 0xFFFFFFFE as -2. The cast back restores the bits for the comparison.
    const auto stored = quint32(
        AppSettings().ReadInteger(CryptOptionsSection, DefaultCryptClassKey, qint32(blowfish->Identity())));
    for (const TDECCipherClass cipherClass : offered)
        if (cipherClass->Identity() == stored)
            return cipherClass;
    // Reached when the stored identity names no offered cipher. The first in registration order
    // then wins, and Blowfish steps in only when the list is empty.
    return offered.empty() ? blowfish : offered.front();
}

// Draws a fresh salt and returns it through `salt`, since the caller needs the same bytes to
// derive the key. Preamble and header are assembled in one zero-filled buffer, so bytes without a
// field are written as 0.
void WriteCryptHeaderV3(QIODevice& dest, QIODevice& source, quint8 chunkFactor, TDECCipherClass cipherClass,
                        QByteArray& salt, const QString& password) {
    InitCiphers();
    // The library's source is the system's: no pool to seed before drawing.
    salt = MakeRandomBytes(SaltSize);
    const TVersionNumber version = StringToVersionNumber(GetProgramVersionString());

    QByteArray bytes(CryptPreambleSize + CryptHeaderV3Size, '\0');
    std::memcpy(bytes.data() + SignatureOffset, Signature, SignatureSize);
    Put<quint8>(bytes, VersionOffset, 3);
    Put<quint8>(bytes, PreambleLastByteOffset, PreambleLastByte);
    const qsizetype h = CryptPreambleSize;
    Put<quint8>(bytes, h + V3Revision, 1);
    std::memcpy(bytes.data() + h + SaltAt, salt.constData(), SaltSize);
    // Records the size of the whole source, while EncryptStreamV3 encodes from the current
    // position on; the two agree when the source stands at its start.
    Put<qint64>(bytes, h + PlainSizeAt, source.size());
    Put<quint32>(bytes, h + PasswordCRCAt, StringCRC(password));
    Put<quint32>(bytes, h + CipherIdentityAt, cipherClass->Identity());
    Put<quint8>(bytes, h + V3ChunkFactor, chunkFactor);
    // No bytes lie between header and data, so readers go straight on.
    Put<quint32>(bytes, h + V3SkipCount, 0);
    Put<quint8>(bytes, h + V3Major, version.Major);
    Put<quint8>(bytes, h + V3Minor, version.Minor);
    Put<quint8>(bytes, h + V3Release, version.Release);
    // Keeps the low 16 bits of the build number: 70000 would be stored as 4464.
    Put<quint32>(bytes, h + V3Build, quint32(version.Build) & 0xFFFF);
    WriteOrRaise(dest, bytes.constData(), bytes.size());
}

bool EncryptStreamV3(QIODevice& source, QIODevice& dest, const QString& password,
                     const TCryptProgressProc& progress) {
    // Taken once: the chooser may change the default while this runs, and every chunk must use the
    // cipher the header names.
    const TDECCipherClass cipherClass = DefaultCryptCipherClass();
    QByteArray salt;
    // The chunk factor of 1 has to match the CryptChunkSize steps of the loop below, because the
    // reader restarts its cipher at the borders this factor gives. An empty source ends with the
    // header alone and returns true.
    WriteCryptHeaderV3(dest, source, 1, cipherClass, salt, password);
    const qint64 total = source.size();
    qint64 position = source.pos();
    // Keyed once; Done starts each chunk afresh with the same key, as a new cipher would.
    const auto cipher = KeyedCipherV3(cipherClass, password, salt);
    while (position < total) {
        const qint64 count = std::min(CryptChunkSize, total - position);
        cipher->Done();
        cipher->EncodeStream(source, dest, count);
        position += count;
        // Asked after the chunk is written, so a stop leaves a partial dest for the caller to
        // discard. A stop set on the last chunk returns false as well, although all data is out.
        if (progress) {
            bool breakFlag = false;
            progress(breakFlag, total, position);
            if (breakFlag)
                return false;
        }
    }
    return true;
}

bool DecryptStreamV3(QIODevice& source, QIODevice& dest, const QString& password,
                     const TCryptProgressProc& progress, quint8 chunkFactor, TDECCipherClass cipherClass,
                     qint64 plainSize, const QByteArray& salt) {
    // Never written: chunks of 0 bytes would make no progress.
    if (chunkFactor == 0)
        return false;
    // The encoded data is as long as the plain data, so the plain size can be held against what
    // the source has left. A negative size raises.
    RequireAvailable(source, plainSize);
    const auto cipher = KeyedCipherV3(cipherClass, password, salt);
    // Borders must fall where the writer restarted the cipher. With factor 2 and data of five
    // CryptChunkSize units, the loop decodes 2, 2 and 1 units.
    const qint64 chunk = chunkFactor * CryptChunkSize;
    for (qint64 done = 0; done < plainSize;) {
        const qint64 count = std::min(chunk, plainSize - done);
        cipher->Done();
        DecryptStreamV3Body(source, dest, count, *cipher);
        done += count;
        if (progress) {
            bool breakFlag = false;
            progress(breakFlag, plainSize, done);
            if (breakFlag)
                return false;
        }
    }
    return true;
}

// Decodes a single chunk; the cipher must be keyed and Done called on it beforehand, or the chain
// of the previous chunk would run on into this one.
void DecryptStreamV3Body(QIODevice& source, QIODevice& dest, qint64 count, TDECCipher& cipher) {
    // The library's stream coding: one buffer of the stream chunk size, decoded in place.
    cipher.DecodeStream(source, dest, count);
}

// The source must stand right behind the preamble, which the caller has already read. A preamble
// without the signature has version 0 and gives false, like an unknown version.
bool DecryptStreamByHeader(QIODevice& source, const QByteArray& preamble, const QString& password,
                           QIODevice& dest) {
    switch (CryptPreambleVersion(preamble)) {
    case 1:
        return DecryptV1(source, password, dest);
    case 2:
        return DecryptV2(source, password, dest);
    case 3:
        return DecryptV3(source, password, dest);
    default:
        return false;
    }
}

// Needs a seekable stream, rewinds it and leaves it behind the header, so a caller who goes on
// reading must seek again. A short stream, a missing signature and an unknown version all give
// false.
bool IsValidPasswordForStream(QIODevice& stream, const QString& password) {
    if (!stream.seek(0))
        return false;
    char preamble[CryptPreambleSize];
    if (!ReadFully(stream, preamble, CryptPreambleSize) || !HasSignature(preamble))
        return false;
    const int version = quint8(preamble[VersionOffset]);
    const qint64 size = HeaderSize(version);
    if (size == 0)
        return false;
    QByteArray header(size, Qt::Uninitialized);
    return ReadFully(stream, header.data(), size) && PasswordMatches(header, version, password);
}

bool IsValidPasswordForFile(const QString& fileName, const QString& password) {
    const std::unique_ptr<QFile> file = TryOpenFileForRead(fileName, OpenPauseMs);
    // A file that cannot be opened gives the same false as a wrong password.
    return file != nullptr && IsValidPasswordForStream(*file, password);
}

bool IsValidPasswordForBlob(const QByteArray& blob, const QString& password) {
    // QBuffer wants a non-const array; the copy shares the blob's bytes and is opened for reading,
    // so the blob stays as it is.
    QByteArray bytes = blob;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::ReadOnly) && IsValidPasswordForStream(buffer, password);
}

bool IsEncryptedStream(QIODevice& stream) {
    // Peeking leaves the position alone, so the stream can still be read from the same place. The
    // test applies to the current position, not to the start.
    return IsEncryptedBlob(stream.peek(CryptPreambleSize));
}

bool IsEncryptedFile(const QString& fileName) {
    const std::unique_ptr<QFile> file = TryOpenFileForRead(fileName, OpenPauseMs);
    // False covers a file that could not be opened as well as a plain one.
    return file != nullptr && IsEncryptedStream(*file);
}

bool IsEncryptedBlob(const QByteArray& blob) {
    return blob.size() >= CryptPreambleSize && HasSignature(blob.constData());
}

bool IsEncryptedFileEx(const QString& fileName) {
    // Device paths are turned away before any attempt to open them.
    if (IsDevicePath(fileName))
        return false;
    const std::unique_ptr<QFile> file = OpenFileWithRetry(fileName, OpenPauseMs);
    return file != nullptr && IsEncryptedHandle(file->handle());
}

bool IsEncryptedHandle(int descriptor) {
    // The descriptor is on loan: in IsEncryptedFileEx the QFile still owns it and closes it.
    const TFileHandle handle = TFileHandle::Borrow(descriptor);
    char preamble[CryptPreambleSize];
    qint64 have = 0;
    // Reads by explicit offset from 0, so the test does not depend on where the descriptor stands.
    // Short reads are continued, and the end of the file before a full preamble means not
    // encrypted.
    while (have < CryptPreambleSize) {
        const TFileIoResult read = handle.ReadAt(have, preamble + have, CryptPreambleSize - have);
        if (!read.Ok() || read.Value == 0)
            return false;
        have += read.Value;
    }
    return HasSignature(preamble);
}

int CryptPreambleVersion(const QByteArray& preamble) {
    // The cast keeps version bytes from 128 up positive where char is signed.
    return IsEncryptedBlob(preamble) ? quint8(preamble[VersionOffset]) : 0;
}

std::unique_ptr<QFile> OpenFileWithRetry(const QString& fileName, int pauseMs) {
    return TryOpenFileForRead(fileName, pauseMs);
}

// Takes the opening and the waiting from the caller, so the retries can run without a real file or
// a real delay.
std::unique_ptr<QFile> OpenFileWithRetry(const QString& fileName, int pauseMs, const TFileOpener& open,
                                         const TRetryPause& pause) {
    return TryOpenFileForRead(fileName, pauseMs, open, pause);
}
