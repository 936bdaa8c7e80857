// MISTY1, NewDES, SHARK and Skipjack: the constant tables made from their data files, the published
// vectors, the standards' own results, and password streams.
#include "DECCipherMisty.h"
#include "DECCipherNewDES.h"
#include "DECCipherShark.h"
#include "DECCipherSkipjack.h"
#include "DECDataTables.h"
#include "EncryptionTestSupport.h"
#include "uStrongCrypt.h"

#include <QtEndian>
#include <algorithm>
#include <cryptopp/skipjack.h>
#include <zlib.h>

namespace {

const TCipherRow CipherRows[] = {
    {"TCipher_Misty", &TCipher_Misty::Class, 0x48107ECA, {16, 8, 8, 128, false}},
    {"TCipher_NewDES", &TCipher_NewDES::Class, 0xFD686CE3, {15, 8, 8, 120, true}},
    {"TCipher_Shark", &TCipher_Shark::Class, 0xAE5C4390, {16, 8, 8, 112, false}},
    {"TCipher_Skipjack", &TCipher_Skipjack::Class, 0xF69AB171, {10, 8, 8, 2560, false}},
};

TEST(EncryptionTables, IdentityAndSizesFollowTheTable) {
    for (const TCipherRow& row : CipherRows)
        ExpectCipherClassRow(row.Class(), row.Name, row.Identity, row.Sizes, TDECCipher::Class());
}

// CRC-32 of the values, each written big-endian in its own width, as the data file lists them.
template <class T, std::size_t N> quint32 Checksum(const T (&values)[N]) {
    QByteArray bytes;
    for (const T value : values) {
        uchar be[sizeof(T)];
        qToBigEndian(value, be);
        bytes.append(reinterpret_cast<const char*>(be), sizeof(T));
    }
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

template <class T, std::size_t N, std::size_t M> quint32 Checksum(const T (&rows)[N][M]) {
    return Checksum(*reinterpret_cast<const T(*)[N * M]>(&rows));
}

// The build makes the tables from the data files and stops at a wrong count of values; the checksums were
// taken from the files themselves, so a damaged file fails here rather than in a user's decryption.
TEST(EncryptionTables, TablesHaveTheirSizesAndChecksums) {
    const struct {
        const char* File;
        std::size_t Bytes;
        std::size_t ExpectedBytes;
        quint32 Crc;
        quint32 ExpectedCrc;
    } cases[] = {
        {"misty-s7.txt", sizeof(MistyS7), 128, Checksum(MistyS7), 0x65DD680C},
        {"misty-s9.txt", sizeof(MistyS9), 512 * 2, Checksum(MistyS9), 0x2DEA6AAB},
        {"newdes-rotor.txt", sizeof(NewDESRotor), 256, Checksum(NewDESRotor), 0x6E7CAB90},
        {"skipjack-f.txt", sizeof(SkipjackF), 256, Checksum(SkipjackF), 0xA57DE77A},
        {"shark-se.txt", sizeof(SharkSE), 256, Checksum(SharkSE), 0xB3544331},
        {"shark-sd.txt", sizeof(SharkSD), 256, Checksum(SharkSD), 0x272F3901},
        {"shark-g.txt", sizeof(SharkG), 64, Checksum(SharkG), 0xDC923DAE},
        {"shark-i.txt", sizeof(SharkI), 64, Checksum(SharkI), 0x3D89B1F9},
        {"shark-ce.txt", sizeof(SharkCE), 2048 * 8, Checksum(SharkCE), 0xA5DF70C6},
        {"shark-cd.txt", sizeof(SharkCD), 2048 * 8, Checksum(SharkCD), 0x8953B088},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Bytes, c.ExpectedBytes) << c.File;
        EXPECT_EQ(c.Crc, c.ExpectedCrc) << c.File;
    }
}

// The published rows, applied as their file's header says, to the classes InitCiphers registers.
TEST(EncryptionTables, PublishedVectors) {
    InitCiphers();
    QByteArray plain;
    QStringList seen;
    for (const TCipherVector& row : ReadCipherVectors(QStringLiteral("vectors-tables.tsv"), plain)) {
        const QString& name = row.ClassName;
        const auto byName = [&name](TDECClass cls) { return cls->Name() == name; };
        const auto cipherClass =
            static_cast<TDECCipherClass>(EnumRegisteredClasses(byName, TDECCipher::Class()));
        ASSERT_NE(cipherClass, nullptr) << name.toStdString();
        ASSERT_EQ(plain.size(), 32);
        EXPECT_TRUE(row.Properties.isEmpty()) << name.toStdString();
        const QByteArray key = row.Key.left(cipherClass->Context().KeySize);
        EXPECT_EQ(Encoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), plain), row.Cipher)
            << name.toStdString();
        EXPECT_EQ(Decoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), row.Cipher), plain)
            << name.toStdString();
        seen << name;
    }
    seen.sort();
    EXPECT_EQ(seen, QStringList({"TCipher_Misty", "TCipher_NewDES", "TCipher_Shark", "TCipher_Skipjack"}));
}

// All thirty classes are registered, in the cipher chooser's order, and found by their identities.
TEST(EncryptionTables, InitCiphersRegistersAllThirtyInOrder) {
    InitCiphers();
    const QStringList order = {
        "TCipher_Blowfish", "TCipher_Twofish", "TCipher_IDEA",     "TCipher_Cast256", "TCipher_Mars",
        "TCipher_RC2",      "TCipher_RC4",     "TCipher_RC5",      "TCipher_RC6",     "TCipher_Rijndael",
        "TCipher_Square",   "TCipher_SCOP",    "TCipher_Sapphire", "TCipher_1DES",    "TCipher_2DES",
        "TCipher_3DES",     "TCipher_2DDES",   "TCipher_3DDES",    "TCipher_3TDES",   "TCipher_3Way",
        "TCipher_Cast128",  "TCipher_Gost",    "TCipher_Misty",    "TCipher_NewDES",  "TCipher_Q128",
        "TCipher_SAFER",    "TCipher_Shark",   "TCipher_Skipjack", "TCipher_TEA",     "TCipher_TEAN"};
    QStringList registered;
    EnumRegisteredClasses(
        [&registered, &order](TDECClass cls) {
            if (order.contains(cls->Name()))
                registered << cls->Name();
            return false;
        },
        TDECCipher::Class());
    EXPECT_EQ(registered, order);
    for (const TCipherRow& row : CipherRows)
        EXPECT_EQ(CipherClassOfIdentity(row.Identity), row.Class()) << row.Name;
}

QByteArray WordsReversed(QByteArray bytes) {
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

struct TStandardCase {
    const char* Name;
    TDECCipherClass (*Class)();
    const char* Key;
    const char* Plain;
    const char* Cipher;
    bool WordsReversed; // the class takes the block as little-endian words, the standard as big-endian
};

// The standards' own results through cmECBx. MISTY1's are RFC 2994's with each 4-byte word of the block
// reversed; Skipjack's are the published ones in the published byte order, the order the vector proves.
TEST(EncryptionTables, StandardResults) {
    const TStandardCase cases[] = {
        {"MISTY1 first block", &TCipher_Misty::Class, "00112233445566778899aabbccddeeff", "0123456789abcdef",
         "8b1da5f56ab3d07c", true},
        {"MISTY1 second block", &TCipher_Misty::Class, "00112233445566778899aabbccddeeff", "fedcba9876543210",
         "04b68240b13be95d", true},
        {"Skipjack", &TCipher_Skipjack::Class, "00998877665544332211", "33221100ddccbbaa", "2587cae27a12d300",
         false},
    };
    for (const TStandardCase& c : cases) {
        const QByteArray plain = c.WordsReversed ? WordsReversed(Hex(c.Plain)) : Hex(c.Plain);
        const QByteArray cipher = c.WordsReversed ? WordsReversed(Hex(c.Cipher)) : Hex(c.Cipher);
        EXPECT_EQ(Encoded(*Keyed(c.Class(), TCipherMode::cmECBx, Hex(c.Key)), plain), cipher) << c.Name;
        EXPECT_EQ(Decoded(*Keyed(c.Class(), TCipherMode::cmECBx, Hex(c.Key)), cipher), plain) << c.Name;
    }
}

QByteArray Reversed(QByteArray bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Crypto++ takes Skipjack's key and block with their bytes reversed against the published order: ours
// equals it only through that reversal, over many keys and blocks.
TEST(EncryptionTables, SkipjackIsCryptoppThroughTheByteReversal) {
    for (quint32 seed = 1; seed <= 16; ++seed) {
        const QByteArray key = Pattern(10, seed);
        const QByteArray plain = Pattern(8 * 4, seed + 100);
        CryptoPP::SKIPJACKEncryption reference(Bytes(Reversed(key)), 10);
        QByteArray expected;
        for (int i = 0; i < plain.size(); i += 8) {
            const QByteArray block = Reversed(plain.mid(i, 8));
            uchar out[8];
            reference.ProcessBlock(Bytes(block), out);
            expected += Reversed(QByteArray(reinterpret_cast<const char*>(out), 8));
        }
        EXPECT_EQ(Encoded(*Keyed(TCipher_Skipjack::Class(), TCipherMode::cmECBx, key), plain), expected)
            << seed;
    }
}

// Byte-wise multiplication in GF(2^8) modulo 0x1F5, shift and add, independent of the class's tables.
quint8 FieldProduct(quint8 a, quint8 b) {
    unsigned product = 0;
    unsigned x = a;
    for (; b != 0; b >>= 1) {
        if (b & 1)
            product ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= 0x1F5;
    }
    return quint8(product);
}

quint64 TimesG(quint64 word) {
    quint64 result = 0;
    for (int i = 0; i < 8; ++i) {
        quint8 sum = 0;
        for (int t = 0; t < 8; ++t)
            sum ^= FieldProduct(SharkG[i][t], quint8(word >> (56 - 8 * t)));
        result = (result << 8) | sum;
    }
    return result;
}

// The transform undoes G for words without zero bytes. A zero byte counts as 1 in its products (the
// logarithm of 0 is taken as 0), so the all-zero word gives the XOR of each row of I.
TEST(EncryptionTables, SharkTransformIsTheInverseOfG) {
    for (const quint64 word :
         {0x0123456789ABCDEFULL, 0xFFFFFFFFFFFFFFFFULL, 0x0101010101010101ULL, 0x8877665544332211ULL}) {
        EXPECT_EQ(TimesG(SharkTransform(word)), word) << std::hex << word;
    }
    quint64 rowSums = 0;
    for (int i = 0; i < 8; ++i) {
        quint8 sum = 0;
        for (int t = 0; t < 8; ++t)
            sum ^= SharkI[i][t];
        rowSums = (rowSums << 8) | sum;
    }
    EXPECT_EQ(SharkTransform(0), rowSums);
    EXPECT_EQ(SharkTransform(0x0100000000000000ULL), rowSums);
}

// Some keys put zero bytes into the middle round keys, where the key schedule's transform is not linear;
// decoding must undo encoding for them as for every other key.
TEST(EncryptionTables, SharkDecodesUnderEveryKey) {
    const QByteArray plain = Pattern(16, 3);
    int failures = 0;
    for (quint32 seed = 1; seed <= 400; ++seed) {
        const QByteArray key = Pattern(16, seed);
        const QByteArray coded = Encoded(*Keyed(TCipher_Shark::Class(), TCipherMode::cmECBx, key), plain);
        if (Decoded(*Keyed(TCipher_Shark::Class(), TCipherMode::cmECBx, key), coded) != plain)
            ++failures;
    }
    EXPECT_EQ(failures, 0);
}

// Shorter keys are the same key padded with zero bytes, and no key length reads past the key (the
// sanitizers watch); every length decodes what it encoded.
TEST(EncryptionTables, ShortKeysArePaddedWithZeros) {
    for (const TCipherRow& row : CipherRows) {
        const int keySize = row.Sizes.KeySize;
        const QByteArray plain = Pattern(3 * 8, 5);
        for (int length = 0; length <= keySize; ++length) {
            const QByteArray key = Pattern(length, 11);
            const QByteArray padded = key + QByteArray(keySize - length, '\0');
            const QByteArray coded = Encoded(*Keyed(row.Class(), TCipherMode::cmECBx, key), plain);
            EXPECT_EQ(coded, Encoded(*Keyed(row.Class(), TCipherMode::cmECBx, padded), plain))
                << row.Name << ' ' << length;
            EXPECT_NE(coded, plain) << row.Name << ' ' << length;
            EXPECT_EQ(Decoded(*Keyed(row.Class(), TCipherMode::cmECBx, key), coded), plain)
                << row.Name << ' ' << length;
        }
        EXPECT_NE(Encoded(*Keyed(row.Class(), TCipherMode::cmECBx, "abc"), plain),
                  Encoded(*Keyed(row.Class(), TCipherMode::cmECBx, "abd"), plain))
            << row.Name;
    }
}

const QString TablePassword = QStringLiteral("t\u00e4ble pass");

// Odd lengths around one block and past one stream chunk: whole blocks and the byte-wise tail.
TEST(EncryptionTables, PasswordStreamsRoundTrip) {
    InitCiphers();
    for (const TCipherRow& row : CipherRows) {
        for (const qsizetype size : {1, 7, 9, 33, 8192 + 3}) {
            const QByteArray plain = Pattern(size, quint32(size) + 3);
            const QByteArray coded = PasswordCoded(true, row.Class(), plain, TablePassword, Counting(16));
            ASSERT_EQ(coded.size(), plain.size()) << row.Name << ' ' << size;
            EXPECT_NE(coded, plain) << row.Name << ' ' << size;
            EXPECT_EQ(PasswordCoded(false, row.Class(), coded, TablePassword, Counting(16)), plain)
                << row.Name << ' ' << size;
        }
    }
}

} // namespace
