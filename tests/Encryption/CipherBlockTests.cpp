/*
 * Checks six block ciphers in four ways: against stored vectors, against Crypto++ as an
 * independent reference, by round trips at many key and data lengths, and for the loss of the key
 * after Protect. ClassRows drives most tests, so a new class needs a row there, a vector in the
 * file and its own cases in the key rule table. Encoding and decoding mostly use separately keyed
 * objects, so that no chaining state passes from one to the other. The password tests go through
 * the stream calls instead of keying a cipher directly.
 */
#include "DECCipherBlockCiphers.h"
#include "EncryptionTestSupport.h"
#include "uStrongCrypt.h"

#include <QFile>
#include <algorithm>
#include <cryptopp/3way.h>
#include <cryptopp/cast.h>
#include <cryptopp/idea.h>
#include <cryptopp/mars.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

namespace {

// The classes' rows of the cipher table.
const TCipherRow ClassRows[] = {
    {"TCipher_Twofish", &TCipher_Twofish::Class, 0x4668B914, {32, 16, 16, 4256, false}},
    {"TCipher_IDEA", &TCipher_IDEA::Class, 0x19A38386, {16, 8, 8, 208, false}},
    {"TCipher_Cast256", &TCipher_Cast256::Class, 0x6B2A3131, {32, 16, 16, 384, false}},
    {"TCipher_Mars", &TCipher_Mars::Class, 0x781E033A, {56, 16, 16, 160, false}},
    {"TCipher_Square", &TCipher_Square::Class, 0x8224ED5C, {16, 16, 16, 288, false}},
    {"TCipher_3Way", &TCipher_3Way::Class, 0xAC0871E5, {12, 12, 12, 120, false}},
};

// Gives nullptr for a name without a row; the vector test asserts on that before it uses the
// class.
TDECCipherClass ClassNamed(const QString& name) {
    for (const TCipherRow& row : ClassRows)
        if (name == QLatin1StringView(row.Name))
            return row.Class();
    return nullptr;
}

TEST(EncryptionBlockCiphers, IdentityAndSizesFollowTheTable) {
    // All six classes are expected to descend directly from TDECCipher, which is passed as the
    // parent for every row.
    for (const TCipherRow& row : ClassRows)
        ExpectCipherClassRow(row.Class(), row.Name, row.Identity, row.Sizes, TDECCipher::Class());
}

// The published vectors, applied as their file's header says: the key cut to KeySize, no vector, filler
// 0xFF, cmCTSx, the 32 bytes in one call.
TEST(EncryptionBlockCiphers, PublishedVectors) {
    QByteArray plain;
    int rows = 0;
    // The call returns the rows and also fills plain, the one plaintext that all rows share.
    for (const TCipherVector& row : ReadCipherVectors(QStringLiteral("vectors-block.tsv"), plain)) {
        const TDECCipherClass cipherClass = ClassNamed(row.ClassName);
        ASSERT_NE(cipherClass, nullptr) << row.ClassName.toStdString();
        ASSERT_EQ(plain.size(), 32);
        EXPECT_TRUE(row.Properties.isEmpty());
        // A key longer than KeySize is cut, while a shorter one passes through left() unchanged.
        const QByteArray key = row.Key.left(cipherClass->Context().KeySize);
        const QByteArray& expected = row.Cipher;
        EXPECT_EQ(Encoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), plain), expected)
            << row.ClassName.toStdString();
        EXPECT_EQ(Decoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), expected), plain)
            << row.ClassName.toStdString();
        ++rows;
    }
    // Without this count an empty or shortened vector file would pass, since the loop would simply
    // check less.
    EXPECT_EQ(rows, static_cast<int>(std::size(ClassRows)));
}

// The returned function holds its own copy of the key, so it may outlive the argument. It takes
// exactly one cipher block per call, as ProcessBlock does, and builds the cipher anew each time.
// Crypto++ throws on a key length the algorithm does not accept, so callers must pad the key
// first.
template <class TCipher> TBlockFunction Cryptopp(const QByteArray& key) {
    return [key](const QByteArray& block) {
        typename TCipher::Encryption e(Bytes(key), static_cast<std::size_t>(key.size()));
        QByteArray out(block.size(), Qt::Uninitialized);
        e.ProcessBlock(Bytes(block), reinterpret_cast<uchar*>(out.data()));
        return out;
    };
}

// Works on its own copy and turns each group of four bytes around: 01 02 03 04 becomes 04 03 02
// 01. A tail of fewer than four bytes would stay as it is.
QByteArray WordsReversed(QByteArray bytes) {
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

// Crypto++'s 3-Way reads big-endian words; ours are little-endian.
TBlockFunction Cryptopp3WayLittleEndian(const QByteArray& key) {
    // Key, input and output all need the conversion; leaving out any one of them would give a
    // different cipher.
    return [key](const QByteArray& block) {
        return WordsReversed(Cryptopp<CryptoPP::ThreeWay>(WordsReversed(key))(WordsReversed(block)));
    };
}

// Key is what our class is given, unpadded; Reference already holds the padded key. A case
// therefore fails if the class fills up its key in another way than the table says.
struct TKeyRuleCase {
    const char* Name;
    TDECCipherClass (*Class)();
    QByteArray Key;
    TBlockFunction Reference; // the standard cipher under the key the rule makes
};

QByteArray Zeros(int count) {
    return QByteArray(count, '\0');
}

// Full keys go to Crypto++ as they are; shorter ones are padded with zeros to the cipher's key length.
TEST(EncryptionBlockCiphers, KeysFollowTheKeyRules) {
    const QByteArray five = Hex("0102030405");
    const QByteArray twenty = Pattern(20, 4);
    // The padding goes to the next length the standard cipher takes, not always to KeySize.
    // Twofish fills 20 bytes up to 24 and 5 bytes up to 16, although its KeySize is 32; Cast256
    // takes 20 bytes as they are; Mars fills 13 bytes up to 16, completing the last word.
    const TKeyRuleCase cases[] = {
        {"Twofish 32 bytes", &TCipher_Twofish::Class, Pattern(32, 2),
         Cryptopp<CryptoPP::Twofish>(Pattern(32, 2))},
        {"Twofish 20 bytes", &TCipher_Twofish::Class, twenty, Cryptopp<CryptoPP::Twofish>(twenty + Zeros(4))},
        {"Twofish 5 bytes", &TCipher_Twofish::Class, five, Cryptopp<CryptoPP::Twofish>(five + Zeros(11))},
        {"Twofish no key", &TCipher_Twofish::Class, {}, Cryptopp<CryptoPP::Twofish>(Zeros(16))},
        {"IDEA 16 bytes", &TCipher_IDEA::Class, Pattern(16, 2), Cryptopp<CryptoPP::IDEA>(Pattern(16, 2))},
        {"IDEA 5 bytes", &TCipher_IDEA::Class, five, Cryptopp<CryptoPP::IDEA>(five + Zeros(11))},
        {"IDEA no key", &TCipher_IDEA::Class, {}, Cryptopp<CryptoPP::IDEA>(Zeros(16))},
        {"Cast256 32 bytes", &TCipher_Cast256::Class, Pattern(32, 2),
         Cryptopp<CryptoPP::CAST256>(Pattern(32, 2))},
        {"Cast256 20 bytes", &TCipher_Cast256::Class, twenty, Cryptopp<CryptoPP::CAST256>(twenty)},
        {"Cast256 5 bytes", &TCipher_Cast256::Class, five, Cryptopp<CryptoPP::CAST256>(five + Zeros(11))},
        {"Cast256 no key", &TCipher_Cast256::Class, {}, Cryptopp<CryptoPP::CAST256>(Zeros(16))},
        {"Mars 56 bytes", &TCipher_Mars::Class, Pattern(56, 2), Cryptopp<CryptoPP::MARS>(Pattern(56, 2))},
        {"Mars 24 bytes", &TCipher_Mars::Class, Pattern(24, 3), Cryptopp<CryptoPP::MARS>(Pattern(24, 3))},
        {"Mars 16 bytes", &TCipher_Mars::Class, Pattern(16, 3), Cryptopp<CryptoPP::MARS>(Pattern(16, 3))},
        {"Mars 13 bytes end inside a word", &TCipher_Mars::Class, Pattern(13, 3),
         Cryptopp<CryptoPP::MARS>(Pattern(13, 3) + Zeros(3))},
        {"Square 16 bytes", &TCipher_Square::Class, Pattern(16, 2),
         Cryptopp<CryptoPP::Square>(Pattern(16, 2))},
        {"Square 5 bytes", &TCipher_Square::Class, five, Cryptopp<CryptoPP::Square>(five + Zeros(11))},
        {"Square no key", &TCipher_Square::Class, {}, Cryptopp<CryptoPP::Square>(Zeros(16))},
        {"3Way 12 bytes", &TCipher_3Way::Class, Pattern(12, 2), Cryptopp3WayLittleEndian(Pattern(12, 2))},
        {"3Way 5 bytes", &TCipher_3Way::Class, five, Cryptopp3WayLittleEndian(five + Zeros(7))},
        {"3Way no key", &TCipher_3Way::Class, {}, Cryptopp3WayLittleEndian(Zeros(12))},
    };
    for (const TKeyRuleCase& c : cases) {
        const int b = c.Class()->Context().BufferSize;
        const QByteArray plain = Pattern(3 * b, 9);
        QByteArray expected;
        // In ECB each unit is coded on its own, so the reference can be put together block by
        // block. For 3Way, with b = 12, the 36 bytes are coded at offsets 0, 12 and 24.
        for (int i = 0; i < plain.size(); i += b)
            expected += c.Reference(plain.mid(i, b));
        EXPECT_EQ(Encoded(*Keyed(c.Class(), TCipherMode::cmECBx, c.Key), plain), expected) << c.Name;
        EXPECT_EQ(Decoded(*Keyed(c.Class(), TCipherMode::cmECBx, c.Key), expected), plain) << c.Name;
    }
}

// Keys of any length up to KeySize, none included, key and code without reading past the key (the
// sanitizers watch) and decode what they encoded.
TEST(EncryptionBlockCiphers, EveryKeyLengthRoundTrips) {
    for (const TCipherRow& row : ClassRows) {
        // Two whole units and a tail of three bytes, so the handling of an incomplete last unit is
        // covered at each key length: 35 bytes for a unit of 16, 19 for a unit of 8.
        const QByteArray plain = Pattern(2 * row.Sizes.BufferSize + 3, 5);
        for (int length = 0; length <= row.Sizes.KeySize; ++length) {
            const QByteArray key = Pattern(length, 11);
            const QByteArray coded = Encoded(*Keyed(row.Class(), TCipherMode::cmCTSx, key), plain);
            // A cipher that did nothing would pass the round trip below, so the coded bytes must
            // differ as well.
            EXPECT_NE(coded, plain) << row.Name << ' ' << length;
            EXPECT_EQ(Decoded(*Keyed(row.Class(), TCipherMode::cmCTSx, key), coded), plain)
                << row.Name << ' ' << length;
        }
    }
}

// After Protect the object has no key left to code with; Init brings one back.
TEST(EncryptionBlockCiphers, ProtectDropsTheKey) {
    // 48 bytes are a whole number of units for each size in the table: six of 8, four of 12, three
    // of 16.
    const QByteArray plain = Pattern(48, 2);
    for (const TCipherRow& row : ClassRows) {
        const QByteArray key = Pattern(row.Sizes.KeySize, 1);
        const auto cipher = Keyed(row.Class(), TCipherMode::cmCTSx, key);
        const QByteArray coded = Encoded(*cipher, plain);
        cipher->Protect();
        EXPECT_FALSE(RaisedText([&] { Encoded(*cipher, plain); }).isEmpty()) << row.Name;
        cipher->Init(key);
        // The same object that encoded now decodes, so Init must bring back the starting state of
        // the chaining as well as the key.
        EXPECT_EQ(Decoded(*cipher, coded), plain) << row.Name;
    }
}

// The letter outside ASCII makes the test cover the conversion of the password from text to bytes.
const QString BlockPassword = QStringLiteral("block p\u00e4ss");

// Around one unit (a tail alone, a unit less one, one unit, a unit and a tail) and past one stream chunk.
TEST(EncryptionBlockCiphers, PasswordStreamsRoundTrip) {
    InitCiphers();
    for (const TCipherRow& row : ClassRows) {
        const int b = row.Sizes.BufferSize;
        const struct {
            const char* Name;
            qsizetype Size;
        } sizes[] = {{"empty", 0},    {"one byte", 1},         {"unit less one", b - 1},
                     {"one unit", b}, {"unit and one", b + 1}, {"chunk and three", 8192 + 3}};
        // The last size also checks units that do not line up with the chunk: 8192 is 682 units of
        // 12 and 8 bytes more, so a 3Way unit lies across the boundary.
        for (const auto& size : sizes) {
            const QByteArray plain = Pattern(size.Size, 7);
            const QByteArray coded = PasswordCoded(true, row.Class(), plain, BlockPassword, Counting(16));
            ASSERT_EQ(coded.size(), plain.size()) << row.Name << ' ' << size.Name;
            // Empty input gives empty output, and the two are equal by nature.
            if (size.Size > 0) {
                EXPECT_NE(coded, plain) << row.Name << ' ' << size.Name;
            }
            EXPECT_EQ(PasswordCoded(false, row.Class(), coded, BlockPassword, Counting(16)), plain)
                << row.Name << ' ' << size.Name;
        }
    }
}

} // namespace
