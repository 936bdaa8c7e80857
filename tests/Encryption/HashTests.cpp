/*
 * Checks the SHA hash objects and the key derivation built on them against fixed digests and
 * Crypto++'s SHA-1. Digest takes a fresh object through Init, Calc, Done and DigestString, in that
 * order, and can cut the message into pieces on the way. Beyond one fixed digest, THash_SHA is
 * compared with itself fed differently, since CryptoppSha1 answers only for THash_SHA1. The
 * derivation tests use that reference to rebuild one key byte from its parts.
 */
#include "EncryptionTestSupport.h"

#include <cryptopp/sha.h>

namespace {

// The pieces must not add up to more than the message, or the closing Calc would get a negative
// size.
QByteArray Digest(TDECHashClass hashClass, const QByteArray& message, const std::vector<int>& pieces = {}) {
    const auto hash = hashClass->Create();
    hash->Init();
    qsizetype at = 0;
    // A piece of 0 or less feeds nothing.
    for (const int piece : pieces) {
        hash->Calc(message.constData() + at, piece);
        // A negative piece still reaches Calc but must not move the position back: {0, 10, 0, -3,
        // 50} ends at 60, not 57.
        at += qMax(piece, 0);
    }
    hash->Calc(message.constData() + at, message.size() - at);
    hash->Done();
    return hash->DigestString();
}

QByteArray CryptoppSha1(const QByteArray& message) {
    QByteArray digest(CryptoPP::SHA1::DIGESTSIZE, Qt::Uninitialized);
    CryptoPP::SHA1().CalculateDigest(reinterpret_cast<uchar*>(digest.data()), Bytes(message),
                                     static_cast<std::size_t>(message.size()));
    return digest;
}

TEST(EncryptionHash, KnownDigests) {
    EXPECT_EQ(Digest(THash_SHA1::Class(), "abc").toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Digest(THash_SHA::Class(), "abc").toHex(), "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880");
    EXPECT_EQ(Digest(THash_SHA1::Class(), "").toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(THash_SHA1::Class()->DigestSize(), 20);
    EXPECT_EQ(THash_SHA::Class()->BlockSize(), 64);
}

// Around the block and the padding: 55 bytes end in one compression, 56 need a second.
TEST(EncryptionHash, Sha1MatchesCryptoppAtEveryLengthAroundABlock) {
    // The padding adds one byte and an eight-byte length, so 55 + 9 fills 64 bytes exactly; 119
    // and 120 repeat that border one block later.
    for (const int length : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
        const QByteArray message = Pattern(length, length + 1);
        EXPECT_EQ(Digest(THash_SHA1::Class(), message), CryptoppSha1(message)) << length << " bytes";
    }
}

struct TPiecesCase {
    const char* Name;
    std::vector<int> Pieces; // the rest follows in one Calc
};

TEST(EncryptionHash, PiecesGiveTheDigestOfTheWhole) {
    // The cuts fall just before, on and just after the 64-byte border; {1, 63, 64, 65} stops at 1,
    // 64, 128 and 193, and the last Calc brings the other 107 of the 300 bytes.
    const TPiecesCase cases[] = {
        {"single bytes", std::vector<int>(70, 1)},
        {"63 then more", {63}},
        {"a block", {64}},
        {"65 then more", {65}},
        {"1, 63, 64, 65", {1, 63, 64, 65}},
        {"55 and 1", {55, 1}},
        {"empty pieces between", {0, 10, 0, -3, 50}},
    };
    const QByteArray message = Pattern(300, 9);
    for (const TDECHashClass hashClass : {THash_SHA::Class(), THash_SHA1::Class()}) {
        const QByteArray whole = Digest(hashClass, message);
        for (const TPiecesCase& c : cases)
            EXPECT_EQ(Digest(hashClass, message, c.Pieces), whole)
                << c.Name << ", " << hashClass->Name().toStdString();
    }
    // {1, length - 2} keeps exactly one byte for the closing Calc: 1, 53 and 1 for a length of 55.
    for (const int length : {55, 56}) {
        const QByteArray m = Pattern(length, 5);
        EXPECT_EQ(Digest(THash_SHA::Class(), m, {length / 2}), Digest(THash_SHA::Class(), m)) << length;
        EXPECT_EQ(Digest(THash_SHA1::Class(), m, {1, length - 2}), CryptoppSha1(m)) << length;
    }
}

TEST(EncryptionHash, ObjectIsReusableAfterDone) {
    const auto hash = THash_SHA1::Class()->Create();
    hash->Init();
    hash->Calc("xyz", 3);
    hash->Done();
    // The second Init has to drop what "xyz" left behind, as the expected digest is that of "abc"
    // alone.
    hash->Init();
    hash->Calc("abc", 3);
    hash->Done();
    EXPECT_EQ(hash->DigestString().toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(EncryptionHash, CalcOutsideAMessageRaises) {
    const auto hash = THash_SHA1::Class()->Create();
    EXPECT_EQ(RaisedText([&] { hash->Calc("a", 1); }), QStringLiteral("Hash must be initialized"));
    hash->Init();
    hash->Done();
    EXPECT_EQ(RaisedText([&] { hash->Calc("a", 1); }), QStringLiteral("Hash must be initialized"));
    EXPECT_EQ(RaisedText([&] { hash->Calc("a", 0); }), QString()) << "nothing to feed, nothing to check";
    EXPECT_EQ(RaisedText([&] { hash->Done(); }), QStringLiteral("Hash must be initialized"));
}

const QByteArray PasswordBytes = Hex("70f5843af5a475d356"); // "pässword" in UTF-8

TEST(EncryptionKeyDerivation, KnownAnswerAndPrefixes) {
    const QByteArray salt = Counting(16);
    const QByteArray key8 = TDECHash::DeriveKey(THash_SHA1::Class(), PasswordBytes, salt, 8);
    // 56 bytes are more than one 20-byte digest can hold, and the first 8 must not depend on the
    // length asked for.
    const QByteArray key56 = TDECHash::DeriveKey(THash_SHA1::Class(), PasswordBytes, salt, 56);
    EXPECT_EQ(key8.toHex(), "afdf4dc5670f410b");
    ASSERT_EQ(key56.size(), 56);
    EXPECT_EQ(key56.left(8), key8);
    EXPECT_EQ(TDECHash::DeriveKey(THash_SHA1::Class(), PasswordBytes.constData(), PasswordBytes.size(),
                                  salt.constData(), salt.size(), 56, TFormat_Copy::Class(), 1),
              key56);
    EXPECT_EQ(QString::fromUtf8(PasswordBytes), QStringLiteral("p\u00e4ssword"));
}

// Byte i hashes (i, the key so far, index, seed size, seed, data size, data); the sum checks one byte by
// hand with Crypto++'s SHA-1.
TEST(EncryptionKeyDerivation, EachByteFoldsOneDigest) {
    const QByteArray salt = Hex("a0a1a2");
    const QByteArray key = TDECHash::DeriveKey(THash_SHA1::Class(), "pw", salt, 3, nullptr, 7);
    // Byte 2 is rebuilt, so the message starts with i = 2 and key bytes 0 and 1, then index 7; the
    // numbers are four bytes wide, high byte first, 23 bytes in all.
    QByteArray message = Hex("00000002") + key.left(2) + Hex("00000007") + Hex("00000003") + salt +
                         Hex("00000002") + QByteArray("pw");
    uchar folded = 0;
    for (const char byte : CryptoppSha1(message))
        folded ^= static_cast<uchar>(byte);
    EXPECT_EQ(static_cast<uchar>(key[2]), folded);
}

TEST(EncryptionKeyDerivation, ParametersChangeTheKey) {
    const QByteArray salt = Counting(16);
    const QByteArray base = TDECHash::DeriveKey(THash_SHA1::Class(), PasswordBytes, salt, 16);
    QByteArray otherSalt = salt;
    // Only the last salt byte changes, so a derivation that stopped short of the full salt would
    // fail here.
    otherSalt[15] = 'x';
    EXPECT_NE(TDECHash::DeriveKey(THash_SHA1::Class(), PasswordBytes, otherSalt, 16), base);
    EXPECT_NE(TDECHash::DeriveKey(THash_SHA1::Class(), PasswordBytes, salt, 16, nullptr, 2), base);
    EXPECT_NE(TDECHash::DeriveKey(THash_SHA::Class(), PasswordBytes, salt, 16), base);
    EXPECT_EQ(TDECHash::DeriveKey(THash_SHA1::Class(), PasswordBytes, salt, 0), QByteArray());
}

} // namespace
