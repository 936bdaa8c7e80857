/*
 * Checks the parts the encryption code is built on: class identities and the class registry, the
 * copy format, memory wiping, byte and bit operations, and the random source. The registry and its
 * default classes are shared by the whole process, so tests that enumerate or look up classes call
 * InitCiphers first, and the one that changes the defaults holds a guard. Error cases compare the
 * exact text that RaisedText catches from a lambda.
 */
#include "DECCipherBlowfish.h"
#include "DECCipherRijndael.h"
#include "DECFmt.h"
#include "EncryptionTestSupport.h"
#include "uCRC32.h"
#include "uRandomSource.h"
#include "uSecureMemory.h"
#include "uStrongCrypt.h"

#include <vector>

namespace {

// One class name and the number expected for it; the name alone is enough, so a cipher needs no
// class in the program to be listed.
struct TIdentityCase {
    const char* Name;
    quint32 Identity;
};

// The thirty cipher classes and the identities their files carry.
constexpr TIdentityCase CipherIdentities[] = {
    {"TCipher_Blowfish", 0x16319959}, {"TCipher_Twofish", 0x4668B914}, {"TCipher_IDEA", 0x19A38386},
    {"TCipher_Cast256", 0x6B2A3131},  {"TCipher_Mars", 0x781E033A},    {"TCipher_RC2", 0xD79A8F28},
    {"TCipher_RC4", 0x81C028AE},      {"TCipher_RC5", 0x98DB19EF},     {"TCipher_RC6", 0xB3F64A2C},
    {"TCipher_Rijndael", 0x88C55CCF}, {"TCipher_Square", 0x8224ED5C},  {"TCipher_SCOP", 0xD5B95DA9},
    {"TCipher_Sapphire", 0x6D4C24E3}, {"TCipher_1DES", 0x1EE27970},    {"TCipher_2DES", 0x906D7E93},
    {"TCipher_3DES", 0x5CC77E0D},     {"TCipher_2DDES", 0xD8CE5F5D},   {"TCipher_3DDES", 0x370C3463},
    {"TCipher_3TDES", 0x4BB70548},    {"TCipher_3Way", 0xAC0871E5},    {"TCipher_Cast128", 0xEEEA56A8},
    {"TCipher_Gost", 0x24298F20},     {"TCipher_Misty", 0x48107ECA},   {"TCipher_NewDES", 0xFD686CE3},
    {"TCipher_Q128", 0xE5076FF0},     {"TCipher_SAFER", 0xFAD8AE3D},   {"TCipher_Shark", 0xAE5C4390},
    {"TCipher_Skipjack", 0xF69AB171}, {"TCipher_TEA", 0x20BA19DC},     {"TCipher_TEAN", 0x3DBBFF41},
};

TEST(EncryptionRegistry, IdentityOfEveryCipherName) {
    for (const TIdentityCase& c : CipherIdentities)
        EXPECT_EQ(TDECClassInfo::IdentityOfClassName(QLatin1StringView(c.Name)), c.Identity) << c.Name;
    // The class objects must report the same numbers as the calculation from their names.
    EXPECT_EQ(TCipher_Blowfish::Class()->Identity(), 0x16319959u);
    EXPECT_EQ(TCipher_Rijndael::Class()->Identity(), 0x88C55CCFu);
    EXPECT_EQ(THash_SHA1::Class()->Identity(), 0x8CAAC5D5u);
}

TEST(EncryptionRegistry, IdentityIgnoresCaseAndUsesLongNamesAlone) {
    EXPECT_EQ(TDECClassInfo::IdentityOfClassName(QStringLiteral("tcipher_blowfish")), 0x16319959u);
    // At 300 characters the name gives 600 bytes of UTF-16, and the identity must be the CRC of
    // exactly those bytes after upper-casing.
    const QString longName(300, u'a');
    QByteArray utf16;
    // Builds the little-endian UTF-16 bytes by hand. The name is plain ASCII, so the high byte of
    // each character is zero.
    for (const QChar ch : longName.toUpper())
        utf16.append(static_cast<char>(ch.unicode())).append('\0');
    quint32 crc = 0;
    CalcBufferCRC32(utf16.constData(), utf16.size(), crc, ~0x25844852u);
    EXPECT_EQ(TDECClassInfo::IdentityOfClassName(longName), crc);
}

TEST(EncryptionRegistry, ClassTreeAndLookup) {
    InitCiphers();
    EXPECT_TRUE(TCipher_Blowfish::Class()->InheritsFrom(TDECCipher::Class()));
    EXPECT_TRUE(TCipher_Blowfish::Class()->InheritsFrom(TDECObject::Class()));
    EXPECT_FALSE(THash_SHA1::Class()->InheritsFrom(TDECCipher::Class()));
    EXPECT_TRUE(THash_SHA1::Class()->InheritsFrom(THash_SHA::Class()));

    // The second argument limits the search to classes derived from it, which is why the same
    // number is found here but refused as a cipher below.
    EXPECT_EQ(LookupClassByIdentity(0x8CAAC5D5, TDECHash::Class()), THash_SHA1::Class());
    EXPECT_EQ(CipherClassOfIdentity(0x88C55CCF), TCipher_Rijndael::Class());
    EXPECT_EQ(CipherByIdentity(0x16319959), TCipher_Blowfish::Class());
    // A registered hash is no cipher.
    EXPECT_EQ(RaisedText([] { CipherClassOfIdentity(0x8CAAC5D5); }),
              QStringLiteral("Class 8CAAC5D5 is not registered"));
    // The error text pads the identity to eight hex digits, so 0xABCD appears as 0000ABCD.
    EXPECT_EQ(RaisedText([] { LookupClassByIdentity(0x0000ABCD, TDECObject::Class()); }),
              QStringLiteral("Class 0000ABCD is not registered"));
}

TEST(EncryptionRegistry, EnumerationKeepsOrderAndFilters) {
    InitCiphers();
    std::vector<TDECClass> all;
    // Returning false lets the enumeration go on to the next class. It then ends with nullptr, as
    // no class was chosen.
    const auto collect = [&all](TDECClass cls) {
        all.push_back(cls);
        return false;
    };
    EXPECT_EQ(EnumRegisteredClasses(collect), nullptr);
    // Has to stop the test here, because the first three entries are indexed further down.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0], TCipher_Blowfish::Class());
    EXPECT_EQ(all[1], THash_SHA1::Class());
    // The other ciphers follow in the order of the cipher table.
    const auto rijndael = std::find(all.begin(), all.end(), TCipher_Rijndael::Class());
    ASSERT_NE(rijndael, all.end());
    // Kept as an index, since the vector is cleared and filled again later and an iterator would
    // no longer be valid.
    const auto placeOfRijndael = rijndael - all.begin();

    std::vector<TDECClass> ciphers;
    // The second argument lets through only classes derived from it.
    EnumRegisteredClasses(
        [&ciphers](TDECClass cls) {
            ciphers.push_back(cls);
            return false;
        },
        TDECCipher::Class());
    // Every registered class but the hash, in registration order.
    std::vector<TDECClass> expected = all;
    std::erase(expected, THash_SHA1::Class());
    EXPECT_EQ(ciphers, expected);
    EXPECT_EQ(ciphers.size(), all.size() - 1);

    // Returning true stops at the first class offered, which the enumeration then returns. This
    // makes the two filters easy to check.
    const auto any = [](TDECClass) { return true; };
    // The third argument leaves out a class and its descendants. Without the ciphers, the first
    // class left is the hash.
    EXPECT_EQ(EnumRegisteredClasses(any, nullptr, TDECCipher::Class()), THash_SHA1::Class());
    // Blowfish, at 0, is left out and the hash, at 1, is no cipher, so the first match is the
    // entry at 2.
    EXPECT_EQ(EnumRegisteredClasses(any, TDECCipher::Class(), TCipher_Blowfish::Class()), all[2]);
    // An empty callback is allowed and finds nothing.
    EXPECT_EQ(EnumRegisteredClasses({}), nullptr);

    // Registering again keeps the first place.
    TCipher_Rijndael::Class()->Register();
    TCipher_Blowfish::Class()->Register();
    // The callback appends to this vector, so it must be emptied before the second run.
    all.clear();
    EnumRegisteredClasses(collect);
    EXPECT_EQ(all[0], TCipher_Blowfish::Class());
    EXPECT_EQ(all[placeOfRijndael], TCipher_Rijndael::Class());
}

TEST(EncryptionRegistry, DefaultsAndTheirErrors) {
    const TDefaultsGuard guard;
    // With null defaults, asking for a default has to raise instead of returning null.
    ChangeDefaultCipher(nullptr);
    ChangeDefaultHash(nullptr);
    EXPECT_EQ(RaisedText([] { CipherClassOrDefault(nullptr); }),
              QStringLiteral("No default cipher has been registered"));
    EXPECT_EQ(RaisedText([] { HashClassOrDefault(nullptr); }),
              QStringLiteral("No default hash are registered"));
    // A class passed explicitly is returned even while there is no default.
    EXPECT_EQ(CipherClassOrDefault(TCipher_Rijndael::Class()), TCipher_Rijndael::Class());

    ChangeDefaultCipher(TCipher_Rijndael::Class());
    ChangeDefaultHash(THash_SHA::Class());
    EXPECT_EQ(CipherClassOrDefault(nullptr), TCipher_Rijndael::Class());
    EXPECT_EQ(HashClassOrDefault(nullptr), THash_SHA::Class());
    EXPECT_EQ(LookupClassByIdentity(THash_SHA::Class()->Identity(), TDECHash::Class()), THash_SHA::Class())
        << "making a class the default registers it";
}

// The class objects of abstract types exist and can be compared or searched, but creating an
// object or coding through them raises.
TEST(EncryptionRegistry, AbstractClassesMakeNoObjects) {
    EXPECT_EQ(RaisedText([] { TDECCipher::Class()->Create(); }), QStringLiteral("Abstract Error"));
    EXPECT_EQ(RaisedText([] { THashBaseMD4::Class()->Create(); }), QStringLiteral("Abstract Error"));
    EXPECT_EQ(RaisedText([] { TDECFormat::Class()->Encode("x", 1); }), QStringLiteral("Abstract Error"));
}

TEST(EncryptionFormat, CopyKeepsBytes) {
    // A null format class stands for plain copying.
    const TDECFormatClass copy = FormatClassOrCopy(nullptr);
    EXPECT_EQ(copy, TFormat_Copy::Class());
    EXPECT_EQ(copy->Encode("abc", 3), QByteArray("abc"));
    EXPECT_EQ(copy->Decode("abc", 3), QByteArray("abc"));
    EXPECT_EQ(copy->Encode("abc", 0), QByteArray());
    // Zero bytes are valid and give an empty result, while a negative size is not valid.
    EXPECT_TRUE(copy->IsValid("abc", 0));
    EXPECT_FALSE(copy->IsValid("abc", -1));
    EXPECT_TRUE(TFormat_Copy::Class()->InheritsFrom(TDECFormat::Class()));
}

TEST(EncryptionBytes, WipesLeaveZerosAndSpareSharedCopies) {
    QByteArray buffer(37, 'k');
    WipeBuffer(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, QByteArray(37, '\0'));

    QByteArray key("secret key");
    // QByteArray shares its data until one side changes, so at this point both names refer to the
    // same bytes. Wiping key must leave those bytes alone for the other holder.
    const QByteArray sharedCopy = key;
    WipeByteString(key);
    EXPECT_TRUE(key.isEmpty());
    EXPECT_EQ(sharedCopy, QByteArray("secret key"));

    uchar raw[5] = {1, 2, 3, 4, 5};
    SecureFillMemory(raw, sizeof(raw), 0xAA);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(raw), 5), QByteArray(5, '\xAA'));
    SecureZeroMemory(raw, sizeof(raw));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(raw), 5), QByteArray(5, '\0'));
}

TEST(EncryptionBytes, XorSwapAndReverse) {
    // Nineteen bytes are not a multiple of 4 or 8, so the bytes left after whole machine words are
    // covered too.
    QByteArray a = Pattern(19, 3);
    const QByteArray b = Pattern(19, 4);
    QByteArray expected(19, Qt::Uninitialized);
    for (int i = 0; i < 19; ++i)
        expected[i] = static_cast<char>(a[i] ^ b[i]);
    // The result goes back into the first operand, so the expected bytes had to be worked out
    // before this call.
    XorBytes(a.constData(), b.constData(), a.size(), a.data());
    EXPECT_EQ(a, expected);

    EXPECT_EQ(SwapBytes32(0x11223344), 0x44332211u);
    QByteArray words = Hex("0102030405060708");
    // The count is in 32-bit words and not bytes: 2 words are the 8 bytes here, swapped in place.
    SwapBytes32Buffer(words.constData(), words.data(), 2);
    EXPECT_EQ(words, Hex("0403020108070605"));

    EXPECT_EQ(ReverseBits32(1, 32), 0x80000000u);
    // Only the given number of low bits is reversed: 011 read backwards in three bits is 110. A
    // width of 0 gives 0.
    EXPECT_EQ(ReverseBits32(0b011, 3), 0b110u);
    EXPECT_EQ(ReverseBits32(0x12345678, 0), 0u);
}

void FillWithSevens(void* buffer, qsizetype size) {
    std::memset(buffer, 7, static_cast<std::size_t>(size));
}

TEST(EncryptionRandomSource, InstalledSourceServesEveryDraw) {
    // The guard is given a function that installs the source, and stays alive until the draws
    // below are done.
    const TRandomSourceGuard guard([] { return SetRandomSource(FillWithSevens); });
    EXPECT_EQ(MakeRandomBytes(4), QByteArray(4, '\7'));
    EXPECT_EQ(RandomRawByteString(2), QByteArray(2, '\7'));
    EXPECT_EQ(MakeRandomBytes(0), QByteArray());
}

TEST(EncryptionRandomSource, SystemSourceFillsLargeRequests) {
    // Larger than one getrandom call returns, so the reading loop must go round.
    QByteArray bytes(33 * 1024 * 1024, '\0');
    QString error;
    ASSERT_TRUE(ReadSystemRandom(bytes.data(), static_cast<std::size_t>(bytes.size()), &error))
        << error.toStdString();
    // The last bytes would still be zero if reading had stopped after the first call; 64 random
    // bytes are practically never all zero.
    EXPECT_NE(bytes.right(64), QByteArray(64, '\0'));
    EXPECT_NE(bytes.left(64), QByteArray(64, '\0'));
}

} // namespace
