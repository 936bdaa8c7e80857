/*
 * Checks password-based stream encryption against fixed answers, and then the default classes, the
 * meaning of the count, the influence of salt and password, and the conversion of a salt to and
 * from its 16-byte record. The fixture's Code helper runs one encryption or decryption between
 * in-memory buffers and returns what was written after a four-byte prefix. InitCiphers runs before
 * each fixture test, so that classes can be found by identity and a null class has a default to
 * stand for.
 */
#include "DECCipherBlowfish.h"
#include "DECCipherRijndael.h"
#include "EncryptionTestSupport.h"
#include "uCachedFileStream.h"
#include "uStrongCrypt.h"

#include <QBuffer>

namespace {

// The non-ASCII letter makes the results depend on how the password is turned into bytes.
const QString Password = QStringLiteral("p\u00e4ssword");

class TEncryptionPassword : public testing::Test {
protected:
    void SetUp() override { InitCiphers(); }

    // Codes `count` bytes of `source` from `position`; the streams' positions afterwards land in FSourceEnd
    // and FDestEnd.
    QByteArray Code(bool encrypt, const QByteArray& source, qint64 count,
                    TDECCipherClass cipherClass = nullptr, const QByteArray& salt = Counting(16),
                    const QString& password = Password, qint64 position = 0) {
        QByteArray sourceBytes = source;
        QBuffer in(&sourceBytes);
        in.open(QIODevice::ReadOnly);
        in.seek(position);
        QByteArray destBytes("head");
        QBuffer out(&destBytes);
        out.open(QIODevice::WriteOnly);
        // Starting at 4 shows that output begins at the stream's current position. Unlike QFile,
        // QBuffer does not truncate when opened WriteOnly, so the prefix is still there for the
        // check below.
        out.seek(4);
        if (encrypt)
            EncryptStreamWithPassword(in, out, password, salt, count, cipherClass);
        else
            DecryptStreamWithPassword(in, out, password, salt, count, cipherClass);
        FSourceEnd = in.pos();
        FDestEnd = out.pos();
        EXPECT_TRUE(destBytes.startsWith("head"));
        return destBytes.mid(4);
    }

    qint64 FSourceEnd = -1;
    qint64 FDestEnd = -1;
};

// Class is a function to call for the class object, and Cipher is the expected output in hex.
struct TKnownAnswer {
    const char* Name;
    TDECCipherClass (*Class)();
    const char* Cipher;
};

// Worked out by an independent implementation of the key derivation and the cipher mode.
TEST_F(TEncryptionPassword, KnownAnswers) {
    const TKnownAnswer cases[] = {
        {"Blowfish", &TCipher_Blowfish::Class, "d2daa5a683567743bcedfa55195cb840dd0abb39"},
        {"Rijndael", &TCipher_Rijndael::Class, "79555f573188febabc50f2495fa81d1a58f6a9b1"},
    };
    // Twenty bytes are two 8-byte Blowfish units or one 16-byte Rijndael unit, plus four bytes, so
    // both cases also cover an incomplete last unit.
    const QByteArray plain = Counting(20);
    for (const TKnownAnswer& c : cases) {
        const QByteArray coded = Code(true, plain, 20, c.Class());
        EXPECT_EQ(coded.toHex(), QByteArray(c.Cipher)) << c.Name;
        EXPECT_EQ(FSourceEnd, 20);
        // The four prefix bytes plus the 20 written.
        EXPECT_EQ(FDestEnd, 24);
        EXPECT_EQ(Code(false, coded, 20, CipherClassOfIdentity(c.Class()->Identity())), plain) << c.Name;
    }
}

TEST_F(TEncryptionPassword, DefaultsAreBlowfishAndSha1) {
    EXPECT_EQ(CipherClassOrDefault(nullptr), TCipher_Blowfish::Class());
    EXPECT_EQ(HashClassOrDefault(nullptr), THash_SHA1::Class());
    const QByteArray plain = Pattern(77, 1);
    const QByteArray coded = Code(true, plain, 0);
    EXPECT_EQ(coded, Code(true, plain, 0, TCipher_Blowfish::Class()));
    // The size is passed explicitly because a count of 0 means the whole source only when
    // encrypting.
    EXPECT_EQ(Code(false, coded, coded.size(), CipherClassOfIdentity(0x16319959)), plain);
}

TEST_F(TEncryptionPassword, InitCiphersKeepsTheChoiceMadeAfterIt) {
    const TDefaultsGuard guard;
    ChangeDefaultCipher(TCipher_Rijndael::Class());
    // SetUp has already made the first call; this second one must not put Blowfish back as the
    // default.
    InitCiphers();
    EXPECT_EQ(CipherClassOrDefault(nullptr), TCipher_Rijndael::Class());
}

TEST_F(TEncryptionPassword, CountRules) {
    const QByteArray plain = Pattern(8192 + 3, 2);
    // 0 encrypts the source's whole size; a negative count runs to its end.
    const QByteArray whole = Code(true, plain, 0);
    EXPECT_EQ(whole.size(), plain.size());
    EXPECT_EQ(Code(true, plain, -1), whole);
    EXPECT_EQ(Code(true, plain, 8192), whole.left(8192)) << "whole units chain the same in any call";
    EXPECT_EQ(Code(true, plain, 5).size(), 5);
    // From a position, count 0 still asks for the whole size, which the rest cannot give.
    EXPECT_THROW(Code(true, plain, 0, nullptr, Counting(16), Password, 10), EStreamError);
    // Position 10 leaves 8185 of the 8195 bytes. A count of -1 takes just those, and the result
    // equals coding them from the start of a stream, so the position itself does not influence the
    // bytes.
    EXPECT_EQ(Code(true, plain, -1, nullptr, Counting(16), Password, 10), Code(true, plain.mid(10), 0));

    EXPECT_EQ(Code(false, whole, 0), QByteArray()) << "decrypting 0 bytes writes nothing";
    EXPECT_EQ(FSourceEnd, 0);
    EXPECT_EQ(Code(false, whole, -1), plain);
}

TEST_F(TEncryptionPassword, SaltAndPasswordChangeEverything) {
    const QByteArray plain(64, 'x');
    const QByteArray base = Code(true, plain, 0);
    EXPECT_EQ(Code(true, plain, 0), base) << "the same inputs give the same bytes";

    QByteArray salt = Counting(16);
    // Only the first salt byte changes, from 0 to 'S', yet each of the eight 8-byte units must
    // come out different.
    salt[0] = 'S';
    const QByteArray otherSalt = Code(true, plain, 0, nullptr, salt);
    for (int i = 0; i < 64; i += 8)
        EXPECT_NE(otherSalt.mid(i, 8), base.mid(i, 8)) << "unit at " << i;

    // The password goes in as UTF-8: the precomposed letter is not its decomposed spelling, and a
    // character beyond the basic plane counts as its four bytes.
    EXPECT_NE(Code(true, plain, 0, nullptr, Counting(16), QStringLiteral("pa\u0308ssword")), base);
    // QString holds this character as a surrogate pair, so the two halves have to be encoded
    // together to give the right UTF-8.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91");
    const QByteArray emojiCoded = Code(true, plain, 0, TCipher_Rijndael::Class(), Counting(16), emoji);
    EXPECT_EQ(Code(false, emojiCoded, -1, TCipher_Rijndael::Class(), Counting(16), emoji), plain);
    QByteArray sourceBytes = plain;
    QBuffer in(&sourceBytes);
    in.open(QIODevice::ReadOnly);
    QByteArray expected;
    QBuffer out(&expected);
    out.open(QIODevice::WriteOnly);
    // Repeats the work step by step: a 32-byte key is derived with SHA-1 from the password's four
    // UTF-8 bytes and the salt, then the stream is encoded in the mode the cipher starts with.
    const auto cipher = TCipher_Rijndael::Class()->Create();
    cipher->Init(TDECHash::DeriveKey(THash_SHA1::Class(), Hex("f09f9491"), Counting(16), 32));
    cipher->EncodeStream(in, out, -1);
    EXPECT_EQ(emojiCoded, expected);

    EXPECT_NE(Code(false, base, -1, nullptr, Counting(16), QStringLiteral("wrong")), plain)
        << "a wrong password decrypts to other bytes, without an error";
}

TEST(EncryptionSalt, ConvertsSixteenBytesInOrder) {
    TSalt salt;
    StringToSalt(Counting(16), salt);
    EXPECT_EQ(salt.Bytes[0], 0);
    EXPECT_EQ(salt.Bytes[15], 15);
    EXPECT_EQ(SaltToString(salt), Counting(16));

    StringToSalt(Counting(20), salt);
    EXPECT_EQ(SaltToString(salt), Counting(16)) << "never beyond the record";
    // The record still holds 0 to 15 from the call before, so the zeros after the two new bytes
    // show that the rest is cleared and not left over.
    StringToSalt(Hex("ffff"), salt);
    EXPECT_EQ(SaltToString(salt), Hex("ffff") + QByteArray(14, '\0'));
}

} // namespace
