#include "DECCipherQ128.h"
#include "DECCipherStream.h"
#include "EncryptionTestSupport.h"
#include "uStrongCrypt.h"

#include <QFile>

namespace {

// The classes of this family as the cipher table lists them.
const TCipherRow CipherRows[] = {
    {"TCipher_SCOP", &TCipher_SCOP::Class, 0xD5B95DA9, {48, 4, 32, 1548, true}},
    {"TCipher_Sapphire", &TCipher_Sapphire::Class, 0x6D4C24E3, {1024, 1, 32, 1044, true}},
    {"TCipher_Q128", &TCipher_Q128::Class, 0xE5076FF0, {16, 16, 16, 256, false}},
};

TDECCipherClass ClassNamed(const QString& name) {
    for (const TCipherRow& row : CipherRows)
        if (name == QLatin1StringView(row.Name))
            return row.Class();
    return nullptr;
}

TEST(EncryptionScop, IdentityAndSizesFollowTheTable) {
    for (const TCipherRow& row : CipherRows)
        ExpectCipherClassRow(row.Class(), row.Name, row.Identity, row.Sizes, TDECCipher::Class());
}

// The published rows of this family, applied as their file's header says: the key cut to KeySize, no
// vector, filler 0xFF, cmCTSx, the 32 bytes in one call.
TEST(EncryptionScop, PublishedVectors) {
    QByteArray plain;
    QStringList seen;
    for (const TCipherVector& row : ReadCipherVectors(QStringLiteral("vectors-scop.tsv"), plain)) {
        const QString& name = row.ClassName;
        const TDECCipherClass cipherClass = ClassNamed(name);
        ASSERT_NE(cipherClass, nullptr) << name.toStdString();
        ASSERT_EQ(plain.size(), 32);
        EXPECT_TRUE(row.Properties.isEmpty()) << name.toStdString();
        const QByteArray key = row.Key.left(cipherClass->Context().KeySize);
        const QByteArray& expected = row.Cipher;
        EXPECT_EQ(Encoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), plain), expected)
            << name.toStdString();
        EXPECT_EQ(Decoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), expected), plain)
            << name.toStdString();
        seen << name;
    }
    seen.sort();
    EXPECT_EQ(seen, QStringList({"TCipher_Q128", "TCipher_SCOP", "TCipher_Sapphire"}));
}

QByteArray KeyBytes(const QByteArray& key) {
    const TSCOPKeyBytes t = SCOPKeyBytes(key.constData(), int(key.size()));
    return QByteArray(reinterpret_cast<const char*>(t.data()), qsizetype(t.size()));
}

TEST(EncryptionScop, KeyBytesFollowTheExtensionRule) {
    struct TCase {
        const char* Name;
        QByteArray Key;
        QByteArray Expected;
    };
    // For a 1-byte key the rule adds the byte being filled, still zero: the key byte repeats.
    QByteArray zeroKey;
    for (int n = 1; n <= 32; ++n)
        zeroKey += char(n);
    zeroKey += QByteArray(16, '\0');
    // Key 01 02: each byte the sum of the two before it (mod 256), Fibonacci from 1, 2.
    QByteArray twoBytes("\x01\x02");
    while (twoBytes.size() < 48)
        twoBytes += char(quint8(twoBytes.at(twoBytes.size() - 2)) + quint8(twoBytes.at(twoBytes.size() - 1)));
    // Zero bytes of a full key are numbered in turn among the first 32 only.
    QByteArray fullKey = Pattern(48, 3);
    fullKey[0] = 0;
    fullKey[10] = 0;
    fullKey[31] = 0;
    fullKey[40] = 0;
    QByteArray fullExpected = fullKey;
    fullExpected[0] = 1;
    fullExpected[10] = 2;
    fullExpected[31] = 3;
    const TCase cases[] = {
        {"one byte 5A", Hex("5a"), QByteArray(48, '\x5a')},
        {"one zero byte", Hex("00"), zeroKey},
        {"two bytes", Hex("0102"), twoBytes},
        {"full key with zeros", fullKey, fullExpected},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(KeyBytes(c.Key), c.Expected) << c.Name;
}

TEST(EncryptionScop, EmptyKeyIsRefused) {
    EXPECT_FALSE(RaisedText([] { SCOPKeyBytes(nullptr, 0); }).isEmpty());
    const auto cipher = TCipher_SCOP::Class()->Create();
    EXPECT_FALSE(RaisedText([&] { cipher->Init(QByteArray()); }).isEmpty());
    EXPECT_EQ(cipher->State(), TDECCipher::TState::New);
}

// Results worked out by hand from the algorithms' rules, for keys where they stay short.
TEST(EncryptionScop, HandWorkedResults) {
    // Key 00: the generator starts at zero and stays there, so every table word is 0x00010001, i = 0,
    // j = 1, t3 = 0; each of the first words then gains two fresh table words, 0x00020002 in all.
    QByteArray scopExpected;
    for (int n = 0; n < 8; ++n)
        scopExpected += Hex("02000200");
    EXPECT_EQ(Encoded(*Keyed(TCipher_SCOP::Class(), TCipherMode::cmECBx, Hex("00")), QByteArray(32, '\0')),
              scopExpected);
    // The empty key's fixed deck (cards 255 - n, rotor 1, ratchet 3, avalanche 5, last plain 7, last cipher
    // 11): the first key byte is card 236 (19) xor card 21 (234), 0xF9.
    EXPECT_EQ(Encoded(*Keyed(TCipher_Sapphire::Class(), TCipherMode::cmECBx, {}), Hex("00")), Hex("f9"));
}

// Q128 pads a short key with zero bytes, so no key and a key of zeros are the same key.
TEST(EncryptionScop, Q128PadsShortKeysWithZeros) {
    const QByteArray plain = Pattern(48, 5);
    const struct {
        const char* Name;
        QByteArray Key;
    } cases[] = {{"three bytes", "abc"}, {"fifteen bytes", Pattern(15, 6)}, {"no key", {}}};
    for (const auto& c : cases) {
        const QByteArray padded = c.Key + QByteArray(16 - c.Key.size(), '\0');
        EXPECT_EQ(Encoded(*Keyed(TCipher_Q128::Class(), TCipherMode::cmECBx, c.Key), plain),
                  Encoded(*Keyed(TCipher_Q128::Class(), TCipherMode::cmECBx, padded), plain))
            << c.Name;
    }
    EXPECT_NE(Encoded(*Keyed(TCipher_Q128::Class(), TCipherMode::cmECBx, "abc"), plain),
              Encoded(*Keyed(TCipher_Q128::Class(), TCipherMode::cmECBx, "abd"), plain));
}

// A message that leaves the object Padded, coded again after Done, must repeat: the stream ciphers go
// back to the state after key set-up.
TEST(EncryptionScop, DoneRepeatsTheOutput) {
    const QByteArray plain = Pattern(3 * 32 + 5, 7);
    for (const TCipherRow& row : CipherRows) {
        const TDECCipherClass cipherClass = row.Class();
        const QByteArray key = Pattern(cipherClass->Context().KeySize, 8);
        const auto cipher = Keyed(cipherClass, TCipherMode::cmCTSx, key);
        const QByteArray first = Encoded(*cipher, plain);
        EXPECT_EQ(cipher->State(), TDECCipher::TState::Padded) << row.Name;
        cipher->Done();
        EXPECT_EQ(Encoded(*cipher, plain), first) << row.Name;
        cipher->Done();
        EXPECT_EQ(Decoded(*cipher, first), plain) << row.Name;
        EXPECT_NE(first, plain) << row.Name;
    }
}

const QString Password = QStringLiteral("p\u00e4ssword");

QByteArray CodeWithPassword(bool encrypt, TDECCipherClass cipherClass, const QByteArray& source) {
    return PasswordCoded(encrypt, cipherClass, source, Password, Counting(16));
}

TEST(EncryptionScop, PasswordRoundTrips) {
    InitCiphers();
    for (const TCipherRow& row : CipherRows) {
        const TDECCipherClass cipherClass = row.Class();
        const qsizetype b = cipherClass->Context().BufferSize;
        const struct {
            const char* Name;
            qsizetype Size;
        } sizes[] = {{"empty", 0},    {"one byte", 1},         {"unit less one", b - 1},
                     {"one unit", b}, {"unit and one", b + 1}, {"chunk and three", 8192 + 3}};
        for (const auto& size : sizes) {
            const QByteArray plain = Pattern(size.Size, quint32(size.Size) + 11);
            const QByteArray coded = CodeWithPassword(true, cipherClass, plain);
            EXPECT_EQ(coded.size(), plain.size()) << row.Name << ' ' << size.Name;
            if (size.Size >= b) {
                EXPECT_NE(coded, plain) << row.Name << ' ' << size.Name;
            }
            EXPECT_EQ(CodeWithPassword(false, cipherClass, coded), plain) << row.Name << ' ' << size.Name;
        }
    }
}

// No published result covers a key of the full KeySize, the one the password path always derives: these
// outputs were computed once by our own code, after the classes passed their published vectors, and are
// frozen here so that the full-length key path cannot change unnoticed.
TEST(EncryptionScop, FrozenPasswordOutputs) {
    InitCiphers();
    const struct {
        TDECCipherClass (*Class)();
        const char* Cipher;
    } cases[] = {
        {&TCipher_SCOP::Class,
         "d74d4403476a6778d371eb732dcd509099ade55b9ba699d75be55de31fa21f6088f3d5de42dbc4ee"},
        {&TCipher_Sapphire::Class,
         "ff6798d750b28fe8c5db53410715fd4ffa4ac7096fe6253d996c22b48b647d797d293b1e12be01e8"},
        {&TCipher_Q128::Class,
         "2b55480693a4737e7e90cd12b7fdabc6d7498e6c951ee4f9d7615e6713eacd10a54fd59dc9263b12"},
    };
    const QByteArray plain = Counting(40);
    for (const auto& c : cases)
        EXPECT_EQ(CodeWithPassword(true, c.Class(), plain), Hex(c.Cipher)) << c.Class()->Name().toStdString();
}

} // namespace
