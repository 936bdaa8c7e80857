/*
 * Checks encrypted files of versions 1, 2 and 3: their byte layout, how the readers answer good,
 * wrong and damaged input, and the helpers that recognise such files, open them and name result
 * codes. Put, LE and EncryptChunks lay out expected files by hand, so the version-3 writer is
 * compared with bytes it did not produce. The fixture's Encrypt runs that writer over memory
 * buffers with a fixed salt, which makes its output repeatable, and takes the cipher from a
 * setting that ChooseCipher changes. ReadBack then feeds a file to the reader, preamble first.
 */
#include "DECCipherBlowfish.h"
#include "DECCipherRijndael.h"
#include "DECCipherStream.h"
#include "EncryptionTestSupport.h"
#include "SettingsTestSupport.h"
#include "uCRC32.h"
#include "uCachedFileStream.h"
#include "uCryptFileFormat.h"
#include "uRegistryStore.h"
#include "uSettings.h"
#include "uStrongCrypt.h"
#include "uTranslate.h"
#include "uVersionUtils.h"

#include <QBuffer>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace {

const QString Password = QStringLiteral("secret");
// Version 3 stores this value as its password check. Version 1 runs the CRC over single bytes
// instead, so the same word has the check 0x5CA2E8E5 in the version-1 cases further down.
constexpr quint32 SecretCRC = 0x40EAEA0E; // CRC-32 of "secret" as UTF-16LE
constexpr quint32 BlowfishIdentity = 0x16319959;
constexpr quint32 RijndaelIdentity = 0x88C55CCF;
constexpr quint32 SCOPIdentity = 0xD5B95DA9;

// The bytes every salt of these tests is drawn as: A0 A1 ... AF.
void FixedSaltFill(void* buffer, qsizetype size) {
    // The sum is cut to a byte, so a request for more than 96 bytes would wrap from FF to 00; the
    // 16 bytes of a salt end at AF.
    for (qsizetype i = 0; i < size; ++i)
        static_cast<uchar*>(buffer)[i] = static_cast<uchar>(0xA0 + i);
}
// Has the shape TRandomSourceGuard expects: it installs the source and passes on what
// SetRandomSource returns.
TRandomFillProc InstallFixedSalt() {
    return SetRandomSource(&FixedSaltFill);
}

// The width of T decides how many bytes come out, so callers name the type wherever a literal
// would give another one. The array may start uninitialized because the conversion fills it
// completely.
template <typename T> QByteArray LE(T value) {
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

// Overwrites sizeof(T) bytes in place without growing the array, so offset + sizeof(T) must lie
// within it. data() detaches a shared array first, so patching a copy leaves the file it was
// copied from unchanged.
template <typename T> void Put(QByteArray& bytes, qsizetype offset, T value) {
    qToLittleEndian<T>(value, bytes.data() + offset);
}

// Bytes 48-55 of a version-3 header: the project version compiled in.
QByteArray ProgramVersionBytes() {
    const QStringList parts = GetProgramVersionString().split(u'.');
    return QByteArray(1, char(parts[0].toInt())) + char(parts[1].toInt()) + char(parts[2].toInt()) + '\0' +
           LE<quint32>(quint32(parts[3].toInt()));
}

// Range by range, each coded alone by the password stream encryption.
QByteArray EncryptChunks(const QByteArray& plain, qsizetype chunk, const QByteArray& salt,
                         TDECCipherClass cipherClass, const QString& password = Password) {
    QByteArray coded;
    // Each part starts the cipher anew with the same password and salt, and the last one may be
    // short: 70000 bytes in chunks of 32768 are coded as 32768, 32768 and 4464. Empty input never
    // enters the loop, so a chunk of 0 is harmless there, which V2File relies on for an empty
    // plain text.
    for (qsizetype at = 0; at < plain.size(); at += chunk) {
        QByteArray part = plain.mid(at, chunk);
        QBuffer in(&part);
        in.open(QIODevice::ReadOnly);
        QByteArray out;
        QBuffer outBuffer(&out);
        outBuffer.open(QIODevice::WriteOnly);
        EncryptStreamWithPassword(in, outBuffer, password, salt, part.size(), cipherClass);
        coded += out;
    }
    return coded;
}

// Runs the reader as the file operations do: the preamble first, then the header of its version.
bool ReadBack(const QByteArray& file, const QString& password, QByteArray& plain) {
    QByteArray bytes = file;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    // The preamble is taken off the stream here and handed over separately, so the reader finds
    // the stream standing at the header of the version that the preamble names.
    const QByteArray preamble = in.read(CryptPreambleSize);
    // A QBuffer opened for writing overwrites from the start without shortening the array. Without
    // this, the result of an earlier read would survive a failed one and the checks for empty
    // output would mean nothing.
    plain.clear();
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    return DecryptStreamByHeader(in, preamble, password, out);
}

// A version-2 file, laid out by hand; the bytes no reader looks at are 0x5A.
QByteArray V2File(const QByteArray& plain, const QString& password, quint32 skip) {
    const QByteArray salt = Hex("0102030405060708090A0B0C0D0E0F10");
    // The offsets below count from the end of the 11-byte preamble: salt at 1, plain size at 24,
    // password check at 32, cipher at 36, and at 568 the number of bytes between header and data.
    QByteArray header(584, '\x5A');
    header.replace(1, 16, salt);
    Put<qint64>(header, 24, plain.size());
    Put<quint32>(header, 32, StringCRC(password));
    Put<quint32>(header, 36, BlowfishIdentity);
    Put<quint32>(header, 568, skip);
    // The chunk handed to EncryptChunks is the whole plain text, since version 2 codes its data in
    // one run and not in pieces of 32768 bytes.
    return Hex("5A2E4C554D5243525402FF") + header + QByteArray(skip, '\x77') +
           EncryptChunks(plain, plain.size(), salt, TCipher_Blowfish::Class(), password);
}

// A version-1 file: its header by hand around the given stored bytes.
QByteArray V1File(quint8 subVersion, const QByteArray& seed, const QByteArray& data, quint32 passwordCRC,
                  quint8 dataCheck, quint32 dataCRC) {
    // Again counted from the end of the preamble: sub-version at 0, seed at 4, a 32-bit data
    // length at 8, password check at 12, the switch for the data check at 16 and the CRC it
    // compares with at 20.
    QByteArray header(292, '\x5A');
    header[0] = char(subVersion);
    header.replace(4, 4, seed);
    Put<qint32>(header, 8, qint32(data.size()));
    Put<quint32>(header, 12, passwordCRC);
    header[16] = char(dataCheck);
    Put<quint32>(header, 20, dataCRC);
    Put<quint32>(header, 288, 0);
    return Hex("002E4C554D52435254010E") + header + data;
}

// The CRC comes back through the third argument; the starting value is passed separately, so the
// initial 0 plays no part in the choice of CRC.
quint32 Crc(const QByteArray& bytes) {
    quint32 crc = 0;
    CalcBufferCRC32(bytes.constData(), bytes.size(), crc, CRC32StandardStart);
    return crc;
}

// The setting holds a signed number, so identities above 0x7FFFFFFF go in as negative values with
// the same bits: 0x88C55CCF is stored as -2000331569.
void ChooseCipher(quint32 identity) {
    AppSettings().WriteInteger(QStringLiteral("Options"), QStringLiteral("DefaultCryptClass"),
                               qint32(identity));
}

// Every test gets its own settings and the fixed salt, so a cipher chosen in one does not carry
// over to the next. The ciphers are set up once for the suite, before the first test looks one up.
class TCryptFileFormat : public testing::Test {
protected:
    static void SetUpTestSuite() { InitCiphers(); }

    // Returns whatever reached the output, even when the progress callback stopped the writer half
    // way; FWriterResult tells the two apart and holds the result of the latest call only.
    QByteArray Encrypt(const QByteArray& plain, const QString& password = Password,
                       const TCryptProgressProc& progress = {}) {
        QByteArray source = plain;
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly);
        QByteArray file;
        QBuffer out(&file);
        out.open(QIODevice::WriteOnly);
        FWriterResult = EncryptStreamV3(in, out, password, progress);
        return file;
    }

    TScopedSettingsFiles FSettings;
    TRandomSourceGuard FSalt{&InstallFixedSalt};
    bool FWriterResult = false;
};

TEST_F(TCryptFileFormat, WritesVersion3ByteForByte) {
    const QByteArray salt = Hex("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    // 70000 bytes make two full chunks and a short third of 4464, so both the restart between
    // chunks and the handling of a short end are compared.
    const QByteArray plain = Pattern(2 * 32768 + 4464);
    // SCOP keeps the state of right after key set-up, so a chunk that does not start afresh shows.
    for (const auto& [identity, cipherClass] : {std::pair{BlowfishIdentity, TCipher_Blowfish::Class()},
                                                std::pair{SCOPIdentity, TCipher_SCOP::Class()}}) {
        SCOPED_TRACE(cipherClass->Name().toStdString());
        ChooseCipher(identity);
        // The header part adds up to 64 bytes: 1 + 16 + 7 up to the size at 24, then 8 for the
        // size, 4 each for password check, cipher, chunk factor and skip count, 8 for the program
        // version and 8 zeros. With the preamble, the data starts at 75.
        const QByteArray expected = Hex("002E4C554D52435254030E") + Hex("01") + salt + QByteArray(7, '\0') +
                                    LE<qint64>(plain.size()) + LE<quint32>(SecretCRC) +
                                    LE<quint32>(identity) + Hex("01000000") + Hex("00000000") +
                                    ProgramVersionBytes() + QByteArray(8, '\0') +
                                    EncryptChunks(plain, 32768, salt, cipherClass);
        EXPECT_EQ(Encrypt(plain), expected);
        EXPECT_TRUE(FWriterResult);
    }
}

TEST_F(TCryptFileFormat, RoundTripsAtChunkEdgesAndWithTheChosenCipher) {
    // Size 0 writes no chunk, 32768 exactly one, and 32769 adds a second chunk of a single byte.
    // 100000 is three full chunks and 1696 bytes.
    const struct {
        qsizetype Size;
        quint32 Identity;
    } cases[] = {
        {0, BlowfishIdentity},     {1, BlowfishIdentity},      {32768, BlowfishIdentity},
        {32769, BlowfishIdentity}, {100000, RijndaelIdentity}, {100000, SCOPIdentity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Size << " bytes, cipher " << std::hex << c.Identity);
        ChooseCipher(c.Identity);
        const QByteArray plain = Pattern(c.Size, quint32(c.Size));
        const QByteArray file = Encrypt(plain);
        // The ciphertext is as long as the plain text, with no padding, so the file is larger by
        // the 75 bytes in front of the data. A wrong size ends the test here, before the header
        // fields are read at fixed offsets.
        ASSERT_EQ(file.size(), 75 + c.Size);
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 11 + 36), c.Identity);
        EXPECT_EQ(qFromLittleEndian<qint64>(file.constData() + 11 + 24), c.Size);
        QByteArray back;
        EXPECT_TRUE(ReadBack(file, Password, back));
        EXPECT_EQ(back, plain);
    }
}

TEST_F(TCryptFileFormat, CipherChosenWhileWritingDoesNotReachTheFile) {
    const QByteArray plain = Pattern(3 * 32768);
    int calls = 0;
    // The callback runs once per chunk, so the setting changes after the first chunk and two more
    // follow. The reader uses the one cipher named in the header, so reading back correctly shows
    // that the later chunks kept the first cipher too.
    const QByteArray file = Encrypt(plain, Password, [&](bool&, qint64, qint64) {
        if (++calls == 1)
            ChooseCipher(RijndaelIdentity);
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 11 + 36), BlowfishIdentity);
    QByteArray back;
    EXPECT_TRUE(ReadBack(file, Password, back));
    EXPECT_EQ(back, plain);
    // The next file takes the new choice.
    EXPECT_EQ(qFromLittleEndian<quint32>(Encrypt(plain).constData() + 11 + 36), RijndaelIdentity);
}

TEST_F(TCryptFileFormat, ProgressReportsEachChunkAndBreakStopsBothWays) {
    const QByteArray plain = Pattern(2 * 32768 + 5);
    std::vector<std::pair<qint64, qint64>> reports;
    // 65541 bytes would take three chunks. The flag is set at the first report, which comes after
    // its chunk was written: the output holds the 75 leading bytes and 32768 bytes of data.
    const QByteArray stopped = Encrypt(plain, Password, [&](bool& breakFlag, qint64 total, qint64 done) {
        reports.emplace_back(total, done);
        breakFlag = done >= 32768;
    });
    EXPECT_FALSE(FWriterResult);
    EXPECT_EQ(reports, (std::vector<std::pair<qint64, qint64>>{{plain.size(), 32768}}));
    EXPECT_EQ(stopped.size(), 75 + 32768);

    QByteArray file = Encrypt(plain);
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    in.seek(CryptPreambleSize);
    // Reading the header leaves the stream at the first data byte, from where DecryptStreamV3 goes
    // on below. This works without a further seek because the writer puts no skipped bytes in
    // between.
    const TCryptHeaderV3 header = ReadCryptHeaderV3(in);
    EXPECT_EQ(header.Salt, Hex("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"));
    EXPECT_EQ(header.ChunkFactor, 1);
    EXPECT_EQ(header.ProgramVersion, StringToVersionNumber(GetProgramVersionString()));
    QByteArray partial;
    QBuffer out(&partial);
    out.open(QIODevice::WriteOnly);
    reports.clear();
    // A stop gives false but does not take back what was written: the first two chunks stay in the
    // output and the last 5 bytes are missing. A caller has to discard such a partial result
    // itself.
    EXPECT_FALSE(DecryptStreamV3(
        in, out, Password,
        [&](bool& breakFlag, qint64 total, qint64 done) {
            reports.emplace_back(total, done);
            breakFlag = done >= 65536;
        },
        header.ChunkFactor, TCipher_Blowfish::Class(), header.PlainSize, header.Salt));
    EXPECT_EQ(reports,
              (std::vector<std::pair<qint64, qint64>>{{plain.size(), 32768}, {plain.size(), 65536}}));
    EXPECT_EQ(partial, plain.left(65536));
}

TEST_F(TCryptFileFormat, ReadsLargerChunksAndSkippedBytes) {
    // A chunk factor of 2 means 65,536-byte chunks, each coded alone; 100 bytes lie before the data.
    const QByteArray plain = Pattern(70000);
    const QByteArray salt = Hex("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
    // Encrypting nothing yields just the 75 bytes of preamble and header, which are then patched
    // to describe other data. The salt above must equal the fixed one, because the reader takes it
    // from this header.
    QByteArray file = Encrypt(QByteArray());
    Put<qint64>(file, 11 + 24, plain.size());
    file[11 + 40] = 2;
    Put<quint32>(file, 11 + 44, 100);
    file[10] = '\x99'; // bytes no reader looks at
    file[11] = '\x42';
    // 70000 bytes split into 65536 and 4464 here. A reader that restarted the cipher at 32768
    // would go wrong from the second half of the first chunk.
    file += QByteArray(100, '\x33') + EncryptChunks(plain, 65536, salt, TCipher_Blowfish::Class());
    QByteArray back;
    EXPECT_TRUE(ReadBack(file, Password, back));
    EXPECT_EQ(back, plain);
}

TEST_F(TCryptFileFormat, ReadsVersion2) {
    const QByteArray plain = Pattern(20000);
    // With 100, a block of 0x77 bytes lies between header and ciphertext, and the reader has to
    // step over it to decrypt correctly.
    for (const quint32 skip : {0u, 100u}) {
        SCOPED_TRACE(skip);
        const QByteArray file = V2File(plain, Password, skip);
        QByteArray back;
        EXPECT_TRUE(ReadBack(file, Password, back));
        EXPECT_EQ(back, plain);
        EXPECT_TRUE(IsValidPasswordForBlob(file, Password));
        // A password that differs only in case fails the stored check, and the buffer filled by
        // the successful read above comes back empty.
        EXPECT_FALSE(ReadBack(file, QStringLiteral("Secret"), back));
        EXPECT_TRUE(back.isEmpty());
    }
}

TEST_F(TCryptFileFormat, ReadsVersion1BySubVersionAndDataCheck) {
    const QByteArray plain = Hex("0011223344556677");
    const QByteArray p = "pw";
    constexpr quint32 PwCRC = 0xA0878F96; // CRC-32 of the bytes "pw"
    // Seed 0 gives a table starting FF 8A 96 04 59 48 F5 C0; seed 11 22 33 44 one of BA 1A 16 B1 74 44 E5 EB.
    const QByteArray seed0 = Hex("00000000"), seed1 = Hex("11223344");
    const QByteArray table0 = Hex("FF8A96045948F5C0"), table1 = Hex("BA1A16B17444E5EB");
    // Each byte is combined with the password and the seed, both repeated, and for sub-version 2
    // also with a table derived from the seed. With seed 11 22 33 44 the first byte 00 becomes 00
    // ^ 70 ^ 11 ^ BA = DB. The table given must be at least as long as the plain text.
    auto scrambled = [&](const QByteArray& seed, const QByteArray& table) {
        QByteArray data = plain;
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(data[i] ^ p[i % p.size()] ^ seed[i % 4] ^ (table.isEmpty() ? 0 : table[i]));
        return data;
    };
    // NoCheck clears the switch in the header; the other two set it and differ in whether the
    // stored CRC fits the data.
    enum TCheck { NoCheck, GoodCheck, BadCheck };
    // Sub-version 1 uses password and seed, 2 adds the table, and 3 stores the plain text itself,
    // so there the password is compared but does not change the data.
    const struct {
        quint8 SubVersion;
        QByteArray Seed;
        QByteArray Stored;
        TCheck Check;
    } cases[] = {
        {1, seed1, scrambled(seed1, {}), NoCheck},
        {1, seed1, scrambled(seed1, {}), GoodCheck},
        {1, seed1, scrambled(seed1, {}), BadCheck},
        {2, seed0, scrambled(seed0, table0), GoodCheck},
        {2, seed1, scrambled(seed1, table1), NoCheck},
        {2, seed1, scrambled(seed1, table1), BadCheck},
        {3, seed1, plain, GoodCheck},
        {3, seed1, plain, BadCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-version " << int(c.SubVersion) << ", check " << c.Check);
        // Flipping one bit is enough to make the stored CRC differ from that of the unscrambled
        // data.
        const quint32 dataCRC = c.Check == BadCheck ? Crc(plain) ^ 1 : Crc(plain);
        const QByteArray file = V1File(c.SubVersion, c.Seed, c.Stored, PwCRC, c.Check != NoCheck, dataCRC);
        QByteArray back;
        // A failed data check gives false with empty output, so the data is verified before it is
        // handed on. The password test further down still says yes, because it looks at the
        // password check alone.
        EXPECT_EQ(ReadBack(file, QStringLiteral("pw"), back), c.Check != BadCheck);
        EXPECT_EQ(back, c.Check != BadCheck ? plain : QByteArray());
        EXPECT_TRUE(IsValidPasswordForBlob(file, QStringLiteral("pw")));
        EXPECT_FALSE(ReadBack(file, QStringLiteral("pW"), back));
        EXPECT_TRUE(back.isEmpty());
    }
}

TEST_F(TCryptFileFormat, Version1PasswordIsCheckedInWindows1252) {
    // "é" and "€" are bytes E9 and 80 there; "Ā" is not in it and counts as "?".
    const QByteArray file = V1File(3, Hex("00000000"), "x", 0xD497874B, 0, 0);
    EXPECT_TRUE(IsValidPasswordForBlob(file, QString::fromUtf8("é€Ā")));
    EXPECT_TRUE(IsValidPasswordForBlob(file, QString::fromUtf8("é€?")));
    EXPECT_FALSE(IsValidPasswordForBlob(file, QString::fromUtf8("é€A")));
}

TEST_F(TCryptFileFormat, EmptyPasswordChecksAsZero) {
    const QByteArray v3 = Encrypt(Pattern(10), QString());
    // An empty password stores the check 0, and the data is still run through the cipher; reading
    // back with an empty password restores it.
    EXPECT_EQ(v3.mid(11 + 32, 4), QByteArray(4, '\0'));
    QByteArray back;
    EXPECT_TRUE(IsValidPasswordForBlob(v3, QString()));
    EXPECT_TRUE(ReadBack(v3, QString(), back));
    EXPECT_EQ(back, Pattern(10));
    EXPECT_TRUE(ReadBack(V2File(Pattern(10), QString(), 0), QString(), back));
    EXPECT_EQ(back, Pattern(10));
    // Version 1 with check 0 would match, but it cannot be unscrambled without a password byte.
    const QByteArray v1 = V1File(1, Hex("01020304"), "abc", 0, 0, 0);
    EXPECT_FALSE(IsValidPasswordForBlob(v1, QString()));
    EXPECT_FALSE(ReadBack(v1, QString(), back));
    EXPECT_TRUE(back.isEmpty());
}

TEST_F(TCryptFileFormat, EncryptingTwiceGivesANewSaltAndTheSameCheck) {
    // Replaces the fixed salt for the length of this test; with that one in place both files would
    // be identical.
    const TRandomSourceGuard systemSource(&InstallSystemRandomSource);
    const QByteArray a = Encrypt(Pattern(100)), b = Encrypt(Pattern(100));
    // The salt begins at 12, after the preamble and the first header byte. A different salt
    // changes the ciphertext of the same data, while the password check depends on the password
    // alone and stays equal.
    EXPECT_NE(a.mid(12, 16), b.mid(12, 16));
    EXPECT_NE(a.mid(75), b.mid(75));
    EXPECT_EQ(a.mid(11 + 32, 4), b.mid(11 + 32, 4));
}

TEST_F(TCryptFileFormat, WrongPasswordWritesNothing) {
    const QByteArray plain = Pattern(50);
    const QByteArray files[] = {Encrypt(plain), V2File(plain, Password, 0),
                                V1File(3, Hex("00000000"), plain, 0xA0878F96, 0, 0)};
    for (const QByteArray& file : files) {
        // Byte 9 is the version, so the trace shows which of the three files failed.
        SCOPED_TRACE(int(file[9]));
        QByteArray back;
        EXPECT_FALSE(IsValidPasswordForBlob(file, QStringLiteral("wrong")));
        EXPECT_FALSE(ReadBack(file, QStringLiteral("wrong"), back));
        EXPECT_TRUE(back.isEmpty());
    }
}

TEST_F(TCryptFileFormat, MalformedHeadersGiveFalseOrAnErrorBeforeWriting) {
    const QByteArray good = Encrypt(Pattern(1000));
    enum TOutcome { False, StreamError, CipherError };
    // Replaces as many bytes as it is given, so later fields keep their offsets and each case
    // differs from a good file in one field.
    auto patched = [&](qsizetype offset, const QByteArray& bytes) {
        QByteArray file = good;
        file.replace(offset, bytes.size(), bytes);
        return file;
    };
    // The password check fits on purpose: the reader then gets past the password and has to reject
    // the length itself.
    QByteArray v1Negative = V1File(1, Hex("00000000"), "abc", 0x5CA2E8E5, 0, 0); // CRC-32 of "secret"
    Put<qint32>(v1Negative, 11 + 8, -1);
    QByteArray v1TooLong = v1Negative;
    Put<qint32>(v1TooLong, 11 + 8, 0x7FFFFFFF);
    QByteArray v2Negative = V2File(Pattern(10), Password, 0);
    Put<qint64>(v2Negative, 11 + 24, -5);
    QByteArray v2TooLong = V2File(Pattern(10), Password, 0);
    // One more than the 10 bytes that follow, the smallest size that runs past the end.
    Put<qint64>(v2TooLong, 11 + 24, 11);
    // Offsets add the 11 bytes of the preamble to the place in the header. Bad sizes and cut files
    // raise a stream error, an unknown cipher raises an error of the cipher library, and a chunk
    // factor of 0 or an unknown version just gives false.
    const struct {
        const char* Name;
        QByteArray File;
        TOutcome Outcome;
    } cases[] = {
        {"chunk factor 0", patched(11 + 40, Hex("00")), False},
        {"negative plain size", patched(11 + 24, LE<qint64>(-1)), StreamError},
        {"plain size beyond the data", patched(11 + 24, LE<qint64>(1001)), StreamError},
        {"huge plain size", patched(11 + 24, LE<qint64>(0x7FFFFFFFFFFFFFFF)), StreamError},
        {"truncated data", good.left(75 + 999), StreamError},
        {"truncated header", good.left(40), StreamError},
        {"skip beyond the end", patched(11 + 44, LE<quint32>(0xFFFFFFFF)), StreamError},
        {"unknown cipher", patched(11 + 36, LE<quint32>(0x12345678)), CipherError},
        {"version 4", patched(9, Hex("04")), False},
        {"version 0", patched(9, Hex("00")), False},
        {"version 1, negative length", v1Negative, StreamError},
        {"version 1, length beyond the data", v1TooLong, StreamError},
        {"version 2, negative size", v2Negative, StreamError},
        {"version 2, size beyond the data", v2TooLong, StreamError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray back;
        // Stays False when ReadBack returns without throwing, so "false without an error" is told
        // apart from both kinds of exception.
        TOutcome outcome = False;
        try {
            EXPECT_FALSE(ReadBack(c.File, Password, back));
        } catch (const EStreamError&) {
            outcome = StreamError;
        } catch (const EDECException&) {
            outcome = CipherError;
        }
        EXPECT_EQ(outcome, c.Outcome);
        // Holds after an exception too: a size of 1001 over 1000 bytes is refused before the first
        // chunk reaches the output.
        EXPECT_TRUE(back.isEmpty());
    }
}

TEST_F(TCryptFileFormat, SignatureIsExactAndTestsLeaveThePosition) {
    QByteArray file = Encrypt(Pattern(20));
    EXPECT_TRUE(IsEncryptedBlob(file));
    EXPECT_TRUE(IsEncryptedBlob(file.left(11)));
    // The whole preamble of 11 bytes is required, although its last byte may have any value.
    EXPECT_FALSE(IsEncryptedBlob(file.left(10)));
    EXPECT_EQ(CryptPreambleVersion(file.left(11)), 3);
    EXPECT_TRUE(IsEncryptedBlob(Hex("FF") + file.mid(1, 9) + Hex("FF"))); // bytes 0 and 10 are free
    EXPECT_FALSE(IsEncryptedBlob(Hex("002E6C756D72637274030E")));         // the signature in lower case
    EXPECT_EQ(CryptPreambleVersion(Hex("002E6C756D72637274030E")), 0);
    EXPECT_FALSE(IsEncryptedBlob(Pattern(100)));
    EXPECT_FALSE(IsValidPasswordForBlob(Pattern(100), Password));
    // The preamble is intact here but the header is cut short; the password test answers false
    // where the reader would throw.
    EXPECT_FALSE(IsValidPasswordForBlob(file.left(50), Password));

    QBuffer stream(&file);
    stream.open(QIODevice::ReadOnly);
    EXPECT_TRUE(IsEncryptedStream(stream));
    EXPECT_EQ(stream.pos(), 0);
    // The signature is looked for at the current position, not at the start, and the position is
    // put back afterwards.
    stream.seek(3);
    EXPECT_FALSE(IsEncryptedStream(stream));
    EXPECT_EQ(stream.pos(), 3);
    // Called at position 3 it still succeeds, so it goes to the start by itself. Unlike the
    // signature test it does not return to the old position but stops at 75, where the data
    // begins.
    EXPECT_TRUE(IsValidPasswordForStream(stream, Password));
    EXPECT_EQ(stream.pos(), 75);
}

TEST_F(TCryptFileFormat, FileTestsOpenOnlyRegularFiles) {
    QTemporaryDir dir;
    const QString encrypted = dir.filePath(QStringLiteral("photo.jpg"));
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    QFile e(encrypted), p(plain);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly) && p.open(QIODevice::WriteOnly));
    e.write(Encrypt(Pattern(300)));
    p.write(Pattern(300));
    e.close();
    p.close();
    // Opening a pipe for reading blocks until someone writes to it, so a helper that opened it
    // without looking at its type first would hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    EXPECT_TRUE(IsEncryptedFile(encrypted));
    EXPECT_TRUE(IsEncryptedFileEx(encrypted));
    EXPECT_TRUE(IsValidPasswordForFile(encrypted, Password));
    EXPECT_FALSE(IsValidPasswordForFile(encrypted, QStringLiteral("other")));
    for (const QString& path : {plain, pipe, dir.filePath(QStringLiteral("missing.jpg")), dir.path(),
                                QStringLiteral("Devices\\Camera\\DCIM\\photo.jpg")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(IsEncryptedFile(path));
        EXPECT_FALSE(IsEncryptedFileEx(path));
        EXPECT_FALSE(IsValidPasswordForFile(path, Password));
    }

    QFile opened(encrypted);
    // Without buffering, read takes its byte from the descriptor's real offset. pos() is the
    // QFile's own record and would not notice a moved descriptor, so the byte read afterwards is
    // the actual proof.
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    opened.seek(5);
    EXPECT_TRUE(IsEncryptedHandle(opened.handle()));
    EXPECT_EQ(opened.pos(), 5);
    // The fixed salt makes a second encryption of the same data identical to the file on disk.
    EXPECT_EQ(opened.read(1), Encrypt(Pattern(300)).mid(5, 1));
    EXPECT_FALSE(IsEncryptedHandle(-1));
}

TEST(CryptOpenFileWithRetry, RetriesOnlyPassingTroubles) {
    // EAGAIN, EINTR and EBUSY are tried again, up to 20 times in all; the other errors here end
    // the search at the first try.
    const struct {
        const char* Name;
        std::vector<int> Errors; // one per try; 0 opens, the last repeats
        int Tries;
        bool Opens;
    } cases[] = {
        {"missing file", {ENOENT}, 1, false},    {"a pipe or device", {EINVAL}, 1, false},
        {"a folder", {EISDIR}, 1, false},        {"busy, then open", {EAGAIN, EINTR, 0}, 3, true},
        {"busy throughout", {EBUSY}, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int tries = 0;
        std::vector<int> pauses;
        const auto file = OpenFileWithRetry(
            QStringLiteral("/photos/a.jpg"), 200,
            [&](const QString&, int& error) -> std::unique_ptr<QFile> {
                // The index stops at the last entry, so {EBUSY} answers all 20 tries, while
                // {EAGAIN, EINTR, 0} fails twice and opens at the third.
                error = c.Errors[std::min<std::size_t>(std::size_t(tries++), c.Errors.size() - 1)];
                return error == 0 ? std::make_unique<QFile>() : nullptr;
            },
            [&](int ms) { pauses.push_back(ms); });
        EXPECT_EQ(file != nullptr, c.Opens);
        EXPECT_EQ(tries, c.Tries);
        // A pause lies between two tries and none follows the last: 3 tries make 2 pauses of 200,
        // and a single try makes none.
        EXPECT_EQ(pauses, std::vector<int>(std::size_t(c.Tries - 1), 200));
    }
}

TEST(CryptResultText, GivesEachCodeItsText) {
    // No language: the texts come back as written.
    const TLanguageLoader previous = SetLanguageLoader([](std::unique_ptr<TLanguage>&, QString&) {});
    const struct {
        int Code;
        const char* Text;
    } cases[] = {
        {0, "Result is undefined!"},
        {1, "No errors"},
        {2, "Failed to encrypt object!"},
        {3, "Failed to encrypt file!"},
        {4, "Failed to encrypt collection item!"},
        {5, "Password is incorrect!"},
        {6, "Passwords are different!"},
        {7, "Object is already encrypted!"},
        {8, "Object is already decrypted!"},
        {9, "Error reading from file!"},
        {10, "Error writing to file!"},
        {11, "Error code is: 11"},
        {12, "Unsupported version of file!"},
        {13, "Error code is: 13"},
        {-1, "Error code is: -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CryptResultToText(c.Code), QString::fromLatin1(c.Text)) << c.Code;
    SetLanguageLoader(previous);
}

} // namespace
