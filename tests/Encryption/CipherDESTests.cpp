/*
 * Checks the DES family and Gost against stored vectors, against Crypto++ and against each other.
 * The comparisons within the family show which part of a key goes to which pass: keys that repeat
 * must turn a longer cipher into a shorter one. Crypto++ serves as reference for the three classes
 * with 8-byte DES units; the wide classes, with units of 16 or 24 bytes, are checked through
 * stored vectors, through each other and by how a changed byte spreads. Most tests use ECB, where
 * no chaining hides what a single unit does.
 */
#include "DECCipherDES.h"
#include "DECCipherGost.h"
#include "EncryptionTestSupport.h"
#include "uStrongCrypt.h"

#include <QFile>
#include <cryptopp/des.h>

namespace {

using TClassOf = TDECCipherClass (*)();

// The classes of this family, as the vectors' rows and the tables below name them.
struct TFamilyMember {
    const char* Name;
    TClassOf Class;
};
// The vector, Protect and password tests run over this table, and the vector file must have as
// many rows as it has entries.
const TFamilyMember Family[] = {
    {"TCipher_1DES", &TCipher_1DES::Class},   {"TCipher_2DES", &TCipher_2DES::Class},
    {"TCipher_3DES", &TCipher_3DES::Class},   {"TCipher_2DDES", &TCipher_2DDES::Class},
    {"TCipher_3DDES", &TCipher_3DDES::Class}, {"TCipher_3TDES", &TCipher_3TDES::Class},
    {"TCipher_Gost", &TCipher_Gost::Class},
};

// Gives nullptr for an unknown name, which the vector test catches before it uses the class.
TDECCipherClass FamilyClass(const QString& name) {
    for (const TFamilyMember& member : Family)
        if (name == QLatin1StringView(member.Name))
            return member.Class();
    return nullptr;
}

std::vector<TCipherVector> ReadVectors(QByteArray& plain) {
    return ReadCipherVectors(QStringLiteral("vectors-des.tsv"), plain);
}

// Key cut to KeySize, no vector, filler 0xFF, cmCTSx, the 32 bytes in one call; and back.
TEST(EncryptionDES, PublishedVectors) {
    QByteArray plain;
    const std::vector<TCipherVector> vectors = ReadVectors(plain);
    ASSERT_EQ(plain.size(), 32);
    // The equal count keeps a shortened vector file from passing with fewer checks.
    ASSERT_EQ(vectors.size(), std::size(Family));
    for (const TCipherVector& v : vectors) {
        const TDECCipherClass cipherClass = FamilyClass(v.ClassName);
        ASSERT_NE(cipherClass, nullptr) << v.ClassName.toStdString();
        EXPECT_TRUE(v.Properties.isEmpty());
        // Each class uses the front part of the row's key, for example 8 bytes for 1DES and 24 for
        // 3DES.
        const QByteArray key = v.Key.left(cipherClass->Context().KeySize);
        EXPECT_EQ(Encoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), plain), v.Cipher)
            << v.ClassName.toStdString();
        EXPECT_EQ(Decoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), v.Cipher), plain)
            << v.ClassName.toStdString();
    }
}

TEST(EncryptionDES, IdentityContextAndParent) {
    struct TCase {
        TClassOf Class;
        const char* Name;
        quint32 Identity;
        TCipherSizes Sizes;
        TClassOf Parent;
    };
    // The wide classes descend from the narrow class with the same number of keys, 2DDES from 2DES
    // and 3DDES from 3DES, while 3TDES comes from 3DES too. Only the unit grows; the key and state
    // sizes stay those of the parent.
    const TCase cases[] = {
        {&TCipher_1DES::Class, "TCipher_1DES", 0x1EE27970, {8, 8, 8, 256, false}, &TDECCipher::Class},
        {&TCipher_2DES::Class, "TCipher_2DES", 0x906D7E93, {16, 8, 8, 512, false}, &TCipher_1DES::Class},
        {&TCipher_3DES::Class, "TCipher_3DES", 0x5CC77E0D, {24, 8, 8, 768, false}, &TCipher_1DES::Class},
        {&TCipher_2DDES::Class, "TCipher_2DDES", 0xD8CE5F5D, {16, 16, 16, 512, false}, &TCipher_2DES::Class},
        {&TCipher_3DDES::Class, "TCipher_3DDES", 0x370C3463, {24, 16, 16, 768, false}, &TCipher_3DES::Class},
        {&TCipher_3TDES::Class, "TCipher_3TDES", 0x4BB70548, {24, 24, 24, 768, false}, &TCipher_3DES::Class},
        {&TCipher_Gost::Class, "TCipher_Gost", 0x24298F20, {32, 8, 8, 32, false}, &TDECCipher::Class},
    };
    for (const TCase& c : cases) {
        const TDECCipherClass cipherClass = c.Class();
        EXPECT_EQ(cipherClass->Name(), QLatin1StringView(c.Name));
        EXPECT_EQ(cipherClass->Identity(), c.Identity) << c.Name;
        EXPECT_EQ(cipherClass->Parent(), c.Parent()) << c.Name;
        EXPECT_TRUE(cipherClass->InheritsFrom(TDECCipher::Class())) << c.Name;
        const TCipherSizes& sizes = cipherClass->Context();
        EXPECT_EQ(sizes.KeySize, c.Sizes.KeySize) << c.Name;
        EXPECT_EQ(sizes.BlockSize, c.Sizes.BlockSize) << c.Name;
        EXPECT_EQ(sizes.BufferSize, c.Sizes.BufferSize) << c.Name;
        EXPECT_EQ(sizes.StateSize, c.Sizes.StateSize) << c.Name;
        EXPECT_EQ(sizes.KeepsInitialState, c.Sizes.KeepsInitialState) << c.Name;
        // An object made through the class reference must lead back to that class and report the
        // same sizes, so the instance side is checked as well as the table side.
        const auto cipher = cipherClass->Create();
        EXPECT_EQ(cipher->CipherClass(), cipherClass) << c.Name;
        EXPECT_EQ(cipher->Context().StateSize, c.Sizes.StateSize) << c.Name;
    }
}

// Crypto++'s own triple DES classes, another path through its code than our passes, as the reference.
template <class TCipher> TBlockFunction CryptoppBlocks(const QByteArray& key) {
    // The key is captured by value, so the function may outlive the argument it was made from.
    return [key](const QByteArray& block) {
        typename TCipher::Encryption e(Bytes(key), static_cast<std::size_t>(key.size()));
        QByteArray out(block.size(), Qt::Uninitialized);
        // ProcessBlock codes one DES block of 8 bytes, so longer input is walked through in steps
        // of 8 and the blocks stay independent, as in ECB. The input must be a multiple of 8
        // bytes, or the last step would go past its end.
        for (qsizetype i = 0; i < block.size(); i += 8)
            e.ProcessBlock(Bytes(block) + i, reinterpret_cast<uchar*>(out.data()) + i);
        return out;
    };
}

TEST(EncryptionDES, EdeMatchesTheStandardCiphers) {
    struct TCase {
        const char* Name;
        TClassOf Class;
        QByteArray Key;
        TBlockFunction Reference;
    };
    const QByteArray key24 = Pattern(24, 7);
    const TCase cases[] = {
        {"DES", &TCipher_1DES::Class, key24.left(8), CryptoppBlocks<CryptoPP::DES>(key24.left(8))},
        {"two-key EDE", &TCipher_2DES::Class, key24.left(16),
         CryptoppBlocks<CryptoPP::DES_EDE2>(key24.left(16))},
        {"three-key EDE", &TCipher_3DES::Class, key24, CryptoppBlocks<CryptoPP::DES_EDE3>(key24)},
    };
    // Five DES blocks, so the match is checked beyond the first unit.
    const QByteArray plain = Pattern(40, 3);
    for (const TCase& c : cases) {
        EXPECT_EQ(Encoded(*Keyed(c.Class(), TCipherMode::cmECBx, c.Key), plain), c.Reference(plain))
            << c.Name;
        EXPECT_EQ(Decoded(*Keyed(c.Class(), TCipherMode::cmECBx, c.Key), c.Reference(plain)), plain)
            << c.Name;
    }
}

// Which key goes to which pass: classes that must agree when keys repeat.
TEST(EncryptionDES, RepeatedKeysCollapse) {
    struct TCase {
        const char* Name;
        TClassOf Class;
        QByteArray Key;
        TClassOf SameAs;
        QByteArray SameKey;
    };
    const QByteArray k1 = Pattern(8, 11);
    const QByteArray k2 = Pattern(8, 12);
    // The passes run encrypt, decrypt, encrypt. With K,K,K the decryption undoes the first
    // encryption and a single DES pass under K remains. The two-key form uses K1 again for the
    // third pass, so K1,K2,K1 must equal it, and the same holds between the two wide classes.
    const TCase cases[] = {
        {"3DES K,K,K is DES", &TCipher_3DES::Class, k1 + k1 + k1, &TCipher_1DES::Class, k1},
        {"2DES K,K is DES", &TCipher_2DES::Class, k1 + k1, &TCipher_1DES::Class, k1},
        {"3DES K1,K2,K1 is 2DES", &TCipher_3DES::Class, k1 + k2 + k1, &TCipher_2DES::Class, k1 + k2},
        {"3DDES K1,K2,K1 is 2DDES", &TCipher_3DDES::Class, k1 + k2 + k1, &TCipher_2DDES::Class, k1 + k2},
    };
    // 48 bytes divide evenly into both unit sizes used here, six units of 8 or three of 16.
    const QByteArray plain = Pattern(48, 5);
    for (const TCase& c : cases) {
        const QByteArray coded = Encoded(*Keyed(c.Class(), TCipherMode::cmECBx, c.Key), plain);
        EXPECT_EQ(coded, Encoded(*Keyed(c.SameAs(), TCipherMode::cmECBx, c.SameKey), plain)) << c.Name;
        // And a different K2 or K3 does change it.
        QByteArray otherKey = c.Key;
        // The last byte belongs to the last key, K2 or K3. DES ignores the lowest bit of each key
        // byte, so flipping 0x01 would leave the key the same in effect and the output unchanged;
        // 0x02 is a bit that counts.
        otherKey[otherKey.size() - 1] = static_cast<char>(otherKey.back() ^ 0x02);
        EXPECT_NE(Encoded(*Keyed(c.Class(), TCipherMode::cmECBx, otherKey), plain), coded) << c.Name;
    }
}

// The exchange between the passes takes effect: with K1 = K2 the wide unit is not DES on each half,
// and a change in any one byte of the unit reaches every DES block of the output.
TEST(EncryptionDES, WideUnitsExchangeBetweenTheirBlocks) {
    // With both keys equal the passes would cancel down to plain DES on each half if nothing were
    // exchanged between them, which makes DES on the halves the right thing to differ from.
    const QByteArray k = Pattern(8, 21);
    const QByteArray plain = Pattern(16, 22);
    const QByteArray wide = Encoded(*Keyed(TCipher_2DDES::Class(), TCipherMode::cmECBx, k + k), plain);
    const QByteArray halves = Encoded(*Keyed(TCipher_1DES::Class(), TCipherMode::cmECBx, k), plain);
    // Each half is compared on its own, because a difference in the whole could come from one half
    // alone.
    EXPECT_NE(wide.left(8), halves.left(8));
    EXPECT_NE(wide.mid(8), halves.mid(8));

    const QByteArray key = Pattern(24, 23);
    for (const TClassOf classOf : {&TCipher_2DDES::Class, &TCipher_3DDES::Class, &TCipher_3TDES::Class}) {
        const TDECCipherClass cipherClass = classOf();
        const int unit = cipherClass->Context().BufferSize;
        const QByteArray block = Pattern(unit, 24);
        // 2DDES takes the first 16 bytes of the key, the two others all 24.
        const QByteArray unitKey = key.left(cipherClass->Context().KeySize);
        const QByteArray coded = Encoded(*Keyed(cipherClass, TCipherMode::cmECBx, unitKey), block);
        // Each byte of the unit is changed in turn, by one bit, and the output is compared one DES
        // block at a time. For 3TDES that is 24 changes with three blocks each, 72 comparisons. A
        // cipher that kept its blocks apart would leave the blocks without the changed byte as
        // they were.
        for (int flipped = 0; flipped < unit; ++flipped) {
            QByteArray changed = block;
            changed[flipped] = static_cast<char>(changed[flipped] ^ 0x01);
            const QByteArray other = Encoded(*Keyed(cipherClass, TCipherMode::cmECBx, unitKey), changed);
            for (int b = 0; b < unit; b += 8)
                EXPECT_NE(other.mid(b, 8), coded.mid(b, 8))
                    << cipherClass->Name().toStdString() << " byte " << flipped << " block " << b / 8;
        }
    }
}

// A key shorter than KeySize is the same key filled up with zero bytes; no key at all is all zeros.
TEST(EncryptionDES, ShortKeysArePaddedWithZeros) {
    struct TCase {
        const char* Name;
        TClassOf Class;
        QByteArray Key;
    };
    const TCase cases[] = {
        {"1DES no key", &TCipher_1DES::Class, {}},
        {"1DES 3 bytes", &TCipher_1DES::Class, "abc"},
        {"2DES 12 bytes", &TCipher_2DES::Class, Pattern(12, 1)},
        {"3DES 9 bytes", &TCipher_3DES::Class, Pattern(9, 2)},
        {"2DDES 8 bytes", &TCipher_2DDES::Class, Pattern(8, 3)},
        {"3DDES 20 bytes", &TCipher_3DDES::Class, Pattern(20, 4)},
        {"3TDES no key", &TCipher_3TDES::Class, {}},
        {"Gost no key", &TCipher_Gost::Class, {}},
        {"Gost 5 bytes", &TCipher_Gost::Class, Pattern(5, 5)},
    };
    for (const TCase& c : cases) {
        const TDECCipherClass cipherClass = c.Class();
        const int keySize = cipherClass->Context().KeySize;
        // The zeros fill the key up to KeySize in each case: 3DES with 9 bytes gets 15 more, Gost
        // with 5 bytes gets 27. No key in the table may be longer than KeySize, as the count would
        // turn negative.
        const QByteArray padded = c.Key + QByteArray(keySize - c.Key.size(), '\0');
        const QByteArray plain = Pattern(3 * cipherClass->Context().BufferSize, 6);
        const QByteArray coded = Encoded(*Keyed(cipherClass, TCipherMode::cmECBx, c.Key), plain);
        EXPECT_EQ(coded, Encoded(*Keyed(cipherClass, TCipherMode::cmECBx, padded), plain)) << c.Name;
        EXPECT_EQ(Decoded(*Keyed(cipherClass, TCipherMode::cmECBx, c.Key), coded), plain) << c.Name;
    }
}

// After Protect the object has no key left to code with; Init brings one back.
TEST(EncryptionDES, ProtectDropsTheKey) {
    // 32 bytes cover the longest key of the family, that of Gost; the other classes take the front
    // part.
    const QByteArray key = Pattern(32, 1);
    for (const TFamilyMember& member : Family) {
        const TDECCipherClass cipherClass = member.Class();
        // Two units and three bytes more, so an incomplete last unit is coded too.
        const QByteArray plain = Pattern(2 * cipherClass->Context().BufferSize + 3, 2);
        const QByteArray classKey = key.left(cipherClass->Context().KeySize);
        const auto cipher = Keyed(cipherClass, TCipherMode::cmCTSx, classKey);
        const QByteArray coded = Encoded(*cipher, plain);
        cipher->Protect();
        // The non-empty text shows that an error was raised, so the object refuses to code instead
        // of going on with a wiped key.
        EXPECT_FALSE(RaisedText([&] { Encoded(*cipher, plain); }).isEmpty()) << member.Name;
        cipher->Init(classKey);
        // The object that encoded also decodes here, so Init has to reset the chaining as well as
        // bring back the key.
        EXPECT_EQ(Decoded(*cipher, coded), plain) << member.Name;
    }
}

// Through the password stream calls, at the lengths around a unit and across a stream chunk.
TEST(EncryptionDES, PasswordStreamsRoundTrip) {
    InitCiphers();
    const QString password = QStringLiteral("Pässwort 7");
    const QByteArray salt = Pattern(16, 77);
    for (const TFamilyMember& member : Family) {
        const TDECCipherClass cipherClass = member.Class();
        const int b = cipherClass->Context().BufferSize;
        const struct {
            const char* Name;
            int Size;
        } lengths[] = {{"empty", 0},    {"one byte", 1},     {"unit - 1", b - 1},
                       {"one unit", b}, {"unit + 1", b + 1}, {"chunk + 3", 8192 + 3}};
        // Units need not line up with the chunk: 8192 is 341 units of 24 and 8 bytes more, so a
        // 3TDES unit lies across the boundary.
        for (const auto& length : lengths) {
            const QByteArray plain = Pattern(length.Size, 9);
            const QByteArray coded = PasswordCoded(true, cipherClass, plain, password, salt);
            ASSERT_EQ(coded.size(), plain.size()) << member.Name << ' ' << length.Name;
            // Below one unit only a few bytes are coded, and a single byte can come out equal to
            // its plain value by chance, so a difference is asked for from one whole unit upwards.
            if (length.Size >= b) {
                EXPECT_NE(coded, plain) << member.Name << ' ' << length.Name;
            }
            // Decoding needs the same password and the same salt, since both go into the stream
            // call.
            const QByteArray decoded = PasswordCoded(false, cipherClass, coded, password, salt);
            EXPECT_EQ(decoded, plain) << member.Name << ' ' << length.Name;
        }
    }
}

} // namespace
