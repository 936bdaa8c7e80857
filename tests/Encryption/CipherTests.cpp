/*
 * Checks Blowfish and Rijndael against results made elsewhere: rows of a vector file, block
 * results of the standards, and Crypto++ run under keys prepared by hand. In those comparisons a
 * cipher object is keyed afresh for each direction, so decoding cannot lean on state left by
 * encoding. The last two tests look at the class itself instead: the sizes it reports, and what a
 * single object does once its key is dropped and set again. Only the vector test looks classes up
 * by name and so needs InitCiphers first; the others name the class directly.
 */
#include "DECCipherBlowfish.h"
#include "DECCipherRijndael.h"
#include "EncryptionTestSupport.h"
#include "uStrongCrypt.h"

#include <QFile>

namespace {

std::vector<TCipherVector> ReadVectors(QByteArray& plain) {
    return ReadCipherVectors(QStringLiteral("vectors.tsv"), plain);
}

// InitCiphers comes first because the rows give their class only by name, and the lookup searches
// the registered classes.
TEST(EncryptionCiphers, PublishedVectors) {
    InitCiphers();
    QByteArray plain;
    const std::vector<TCipherVector> vectors = ReadVectors(plain);
    ASSERT_EQ(plain.size(), 32);
    // A fixed count makes a lost or added row fail here; with an empty list the loop below would
    // pass without checking a thing.
    ASSERT_EQ(vectors.size(), 2u);
    for (const TCipherVector& v : vectors) {
        const auto byName = [&v](TDECClass cls) { return cls->Name() == v.ClassName; };
        const auto cipherClass =
            static_cast<TDECCipherClass>(EnumRegisteredClasses(byName, TDECCipher::Class()));
        ASSERT_NE(cipherClass, nullptr) << v.ClassName.toStdString();
        EXPECT_TRUE(v.Properties.isEmpty());
        // The row's key may be longer than the class takes, so it is cut: at most 56 bytes for
        // Blowfish, 32 for Rijndael. A shorter key passes through unchanged.
        const QByteArray key = v.Key.left(cipherClass->Context().KeySize);
        EXPECT_EQ(Encoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), plain), v.Cipher)
            << v.ClassName.toStdString();
        EXPECT_EQ(Decoded(*Keyed(cipherClass, TCipherMode::cmCTSx, key), v.Cipher), plain)
            << v.ClassName.toStdString();
    }
}

// Key, Plain and Cipher are hex text, decoded only where they are used. Class is a function
// pointer, called when the case runs.
struct TBlockCase {
    const char* Name;
    TDECCipherClass (*Class)();
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// The standards' own block results, through cmECBx, which codes each block alone.
TEST(EncryptionCiphers, StandardBlockResults) {
    const TBlockCase cases[] = {
        {"Blowfish zero key", &TCipher_Blowfish::Class, "0000000000000000", "0000000000000000",
         "4ef997456198dd78"},
        {"Blowfish ones", &TCipher_Blowfish::Class, "ffffffffffffffff", "ffffffffffffffff",
         "51866fd5b85ecb8a"},
        {"AES-128", &TCipher_Rijndael::Class, "000102030405060708090a0b0c0d0e0f",
         "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"AES-192", &TCipher_Rijndael::Class, "000102030405060708090a0b0c0d0e0f1011121314151617",
         "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"AES-256", &TCipher_Rijndael::Class,
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    };
    // Both directions are compared with the standard's text, not with each other, so an encoder
    // and decoder that were wrong in the same way would still fail.
    for (const TBlockCase& c : cases) {
        EXPECT_EQ(Encoded(*Keyed(c.Class(), TCipherMode::cmECBx, Hex(c.Key)), Hex(c.Plain)), Hex(c.Cipher))
            << c.Name;
        EXPECT_EQ(Decoded(*Keyed(c.Class(), TCipherMode::cmECBx, Hex(c.Key)), Hex(c.Cipher)), Hex(c.Plain))
            << c.Name;
    }
}

// One key as our class gets it, paired with a Crypto++ cipher whose key has already been
// lengthened by the rule under test.
struct TKeyRuleCase {
    const char* Name;
    TDECCipherClass (*Class)();
    QByteArray Key;
    TBlockFunction Reference; // the standard cipher under the key the rule makes
};

// Keys Crypto++ does not take as they are: Blowfish repeats a short key, Rijndael pads with zeros.
TEST(EncryptionCiphers, ShortKeysFollowTheKeyRules) {
    const QByteArray abc("abc");
    const QByteArray five = Hex("0102030405");
    const QByteArray twenty = Pattern(20, 4);
    // Blowfish reads its key cyclically, so "abc" written four times gives the same key stream as
    // "abc" alone. Rijndael fills up to the next of 16, 24 or 32 bytes: 5 + 11 = 16, 20 + 4 = 24,
    // 25 + 7 = 32. The 56-byte Blowfish key is the longest the class takes and goes to both sides
    // unchanged.
    const TKeyRuleCase cases[] = {
        {"Blowfish 3 bytes", &TCipher_Blowfish::Class, abc, CryptoppBlowfish("abcabcabcabc")},
        {"Blowfish 1 byte", &TCipher_Blowfish::Class, "k", CryptoppBlowfish("kkkkkkkk")},
        {"Blowfish no key", &TCipher_Blowfish::Class, {}, CryptoppBlowfish(QByteArray(8, '\0'))},
        {"Blowfish 56 bytes", &TCipher_Blowfish::Class, Pattern(56, 2), CryptoppBlowfish(Pattern(56, 2))},
        {"Rijndael 5 bytes", &TCipher_Rijndael::Class, five, CryptoppAes(five + QByteArray(11, '\0'))},
        {"Rijndael no key", &TCipher_Rijndael::Class, {}, CryptoppAes(QByteArray(16, '\0'))},
        {"Rijndael 20 bytes", &TCipher_Rijndael::Class, twenty, CryptoppAes(twenty + QByteArray(4, '\0'))},
        {"Rijndael 25 bytes", &TCipher_Rijndael::Class, Pattern(25, 5),
         CryptoppAes(Pattern(25, 5) + QByteArray(7, '\0'))},
    };
    for (const TKeyRuleCase& c : cases) {
        const int b = c.Class()->Context().BufferSize;
        // Three blocks, 24 bytes for Blowfish and 48 for Rijndael. The reference codes one block
        // per call, which matches cmECBx because there no block depends on another.
        const QByteArray plain = Pattern(3 * b, 9);
        QByteArray expected;
        for (int i = 0; i < plain.size(); i += b)
            expected += c.Reference(plain.mid(i, b));
        EXPECT_EQ(Encoded(*Keyed(c.Class(), TCipherMode::cmECBx, c.Key), plain), expected) << c.Name;
        EXPECT_EQ(Decoded(*Keyed(c.Class(), TCipherMode::cmECBx, c.Key), expected), plain) << c.Name;
    }
}

TEST(EncryptionCiphers, ClassSizes) {
    struct TCase {
        TDECCipherClass (*Class)();
        TCipherSizes Sizes;
    };
    // The values stand in the order KeySize, BlockSize, BufferSize, StateSize, KeepsInitialState.
    const TCase cases[] = {
        {&TCipher_Blowfish::Class, {56, 8, 8, 4168, false}},
        {&TCipher_Rijndael::Class, {32, 16, 16, 480, false}},
    };
    for (const TCase& c : cases) {
        const TCipherSizes& sizes = c.Class()->Context();
        EXPECT_EQ(sizes.KeySize, c.Sizes.KeySize);
        EXPECT_EQ(sizes.BlockSize, c.Sizes.BlockSize);
        EXPECT_EQ(sizes.BufferSize, c.Sizes.BufferSize);
        EXPECT_EQ(sizes.StateSize, c.Sizes.StateSize);
        EXPECT_EQ(sizes.KeepsInitialState, c.Sizes.KeepsInitialState);
        EXPECT_EQ(c.Class()->Create()->CipherClass(), c.Class());
    }
}

// After Protect the object has no key left to code with; Init brings one back.
TEST(EncryptionCiphers, ProtectDropsTheKey) {
    const QByteArray key = Pattern(32, 1);
    const QByteArray plain = Pattern(48, 2);
    for (const TDECCipherClass cipherClass : {TCipher_Blowfish::Class(), TCipher_Rijndael::Class()}) {
        // The key has 32 bytes, so the cut changes nothing for either class: Blowfish would take
        // up to 56.
        const auto cipher = Keyed(cipherClass, TCipherMode::cmCTSx, key.left(cipherClass->Context().KeySize));
        const QByteArray coded = Encoded(*cipher, plain);
        cipher->Protect();
        EXPECT_FALSE(RaisedText([&] { Encoded(*cipher, plain); }).isEmpty());
        // Init gets only the key. The decoding below matches only if the object still works in the
        // cmCTSx mode chosen before Protect.
        cipher->Init(key.left(cipherClass->Context().KeySize));
        EXPECT_EQ(Decoded(*cipher, coded), plain);
    }
}

} // namespace
