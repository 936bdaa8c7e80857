// The RC family, CAST-128, SAFER and the two TEA classes: their published vectors, identities and sizes,
// their Rounds and Version rules, cross-checks against Crypto++ where it has the same cipher, and round
// trips through the password stream encryption.

#include "DECCipherCast128.h"
#include "DECCipherRC.h"
#include "DECCipherSafer.h"
#include "DECCipherTEA.h"
#include "EncryptionTestSupport.h"
#include "uStrongCrypt.h"

#include <QFile>
// RC4 lives in Crypto++'s namespace of weak algorithms.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/arc4.h>
#include <cryptopp/cast.h>
#include <cryptopp/rc5.h>
#include <cryptopp/rc6.h>
#include <cryptopp/safer.h>
#include <cryptopp/tea.h>

#include <map>

namespace {

using TClassProc = TDECCipherClass (*)();

// The rows come back as the result, while the plaintext they share comes back through plain, so
// the caller passes in an empty array and reads it after the call.
std::vector<TCipherVector> ReadRows(QByteArray& plain) {
    return ReadCipherVectors(QStringLiteral("vectors-rc.tsv"), plain);
}

// Sets "Rounds=n" on the classes that have it; anything else fails the test.
void ApplyProperties(TDECCipher& cipher, const QString& properties) {
    // No property text means the class keeps its default. The return has to come before the split,
    // because splitting an empty string does not give two parts and would fail the size check
    // below.
    if (properties.isEmpty())
        return;
    const QStringList parts = properties.split(QLatin1Char('='));
    // ASSERT leaves this function alone, not the test that called it, and it compiles here because
    // the function returns void. After a malformed property the caller goes on with the cipher's
    // rounds unchanged, but the test is already marked as failed.
    ASSERT_EQ(parts.size(), 2) << properties.toStdString();
    ASSERT_EQ(parts[0], QStringLiteral("Rounds"));
    // toInt accepts a sign, so "Rounds=-3" reaches the setter as -3. The range test relies on this
    // to hand values below the range to the classes.
    const int rounds = parts[1].toInt();
    // This branch also serves TCipher_TEAN, which derives from TCipher_TEA and has no branch of
    // its own. A new class with a Rounds setting needs a branch here and one in RoundsOf, or the
    // tests that use it fail with the message at the end.
    if (auto* tea = dynamic_cast<TCipher_TEA*>(&cipher))
        tea->SetRounds(rounds);
    else if (auto* rc5 = dynamic_cast<TCipher_RC5*>(&cipher))
        rc5->SetRounds(rounds);
    else if (auto* rc6 = dynamic_cast<TCipher_RC6*>(&cipher))
        rc6->SetRounds(rounds);
    else if (auto* cast = dynamic_cast<TCipher_Cast128*>(&cipher))
        cast->SetRounds(rounds);
    else if (auto* safer = dynamic_cast<TCipher_SAFER*>(&cipher))
        safer->SetRounds(rounds);
    else
        ADD_FAILURE() << "no Rounds on " << cipher.ClassType()->Name().toStdString();
}

// Maps the class name written in the vector file to the function that returns the class. The map
// is built on the first call and shared afterwards, and its size is also the number of rows
// PublishedVectors expects, so a class added here needs a row in the file as well.
const std::map<QString, TClassProc>& OurClasses() {
    static const std::map<QString, TClassProc> classes{
        {QStringLiteral("TCipher_RC2"), &TCipher_RC2::Class},
        {QStringLiteral("TCipher_RC4"), &TCipher_RC4::Class},
        {QStringLiteral("TCipher_RC5"), &TCipher_RC5::Class},
        {QStringLiteral("TCipher_RC6"), &TCipher_RC6::Class},
        {QStringLiteral("TCipher_Cast128"), &TCipher_Cast128::Class},
        {QStringLiteral("TCipher_SAFER"), &TCipher_SAFER::Class},
        {QStringLiteral("TCipher_TEA"), &TCipher_TEA::Class},
        {QStringLiteral("TCipher_TEAN"), &TCipher_TEAN::Class},
    };
    return classes;
}

TEST(EncryptionRC, PublishedVectors) {
    QByteArray plain;
    const std::vector<TCipherVector> rows = ReadRows(plain);
    ASSERT_EQ(plain.size(), 32);
    // Without this check a class whose row was dropped from the file would go untested and the
    // loop would still pass.
    ASSERT_EQ(rows.size(), OurClasses().size());
    for (const TCipherVector& row : rows) {
        SCOPED_TRACE(row.ClassName.toStdString());
        const auto found = OurClasses().find(row.ClassName);
        ASSERT_NE(found, OurClasses().end());
        const TDECCipherClass cipherClass = found->second();
        // Cuts the key to the longest one the class takes: a 20-byte key would lose its last 4
        // bytes for a class with a KeySize of 16. left returns a shorter key whole, so such a key
        // reaches Init at its own length.
        const QByteArray key = row.Key.left(cipherClass->Context().KeySize);
        auto encoder = cipherClass->Create();
        // The properties have to be set before Init, because the round count is read when the key
        // is set up. Set afterwards, the row would be coded with the default rounds.
        ApplyProperties(*encoder, row.Properties);
        encoder->SetMode(TCipherMode::cmCTSx);
        encoder->Init(key);
        EXPECT_EQ(Encoded(*encoder, plain), row.Cipher);
        // The decoder is a second object, so nothing left over from encoding can help it. It gets
        // no SetMode call, so the round trip also requires that the mode a new object starts in
        // decodes what cmCTSx coded.
        auto decoder = cipherClass->Create();
        ApplyProperties(*decoder, row.Properties);
        decoder->Init(key);
        EXPECT_EQ(Decoded(*decoder, row.Cipher), plain);
    }
}

// One expected row of the class table. Class and Parent are functions that the loop calls, so the
// class references are fetched while the test runs and after InitCiphers.
struct TClassRow {
    TClassProc Class;
    const char* Name;
    quint32 Identity;
    TCipherSizes Sizes;
    TClassProc Parent;
};

TEST(EncryptionRC, IdentityAndContextFollowTheTable) {
    // The library's own order first: registering below only appends what its table does not list yet.
    InitCiphers();
    // The numbers are written out and not taken from the classes, since a value read from the
    // class would be compared with itself. TCipher_TEAN is the one row whose parent is another
    // cipher of this table, TCipher_TEA.
    const TClassRow rows[] = {
        {&TCipher_RC2::Class, "TCipher_RC2", 0xD79A8F28, {128, 8, 8, 128, false}, &TDECCipher::Class},
        {&TCipher_RC4::Class, "TCipher_RC4", 0x81C028AE, {256, 1, 16, 258, true}, &TDECCipher::Class},
        {&TCipher_RC5::Class, "TCipher_RC5", 0x98DB19EF, {256, 8, 8, 136, false}, &TDECCipher::Class},
        {&TCipher_RC6::Class, "TCipher_RC6", 0xB3F64A2C, {256, 16, 16, 272, false}, &TDECCipher::Class},
        {&TCipher_Cast128::Class, "TCipher_Cast128", 0xEEEA56A8, {16, 8, 8, 128, false}, &TDECCipher::Class},
        {&TCipher_SAFER::Class, "TCipher_SAFER", 0xFAD8AE3D, {16, 8, 8, 768, false}, &TDECCipher::Class},
        {&TCipher_TEA::Class, "TCipher_TEA", 0x20BA19DC, {16, 8, 8, 32, false}, &TDECCipher::Class},
        {&TCipher_TEAN::Class, "TCipher_TEAN", 0x3DBBFF41, {16, 8, 8, 32, false}, &TCipher_TEA::Class},
    };
    for (const TClassRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const TDECCipherClass cipherClass = row.Class();
        EXPECT_EQ(cipherClass->Name(), QLatin1StringView(row.Name));
        EXPECT_EQ(cipherClass->Identity(), row.Identity);
        EXPECT_EQ(cipherClass->Parent(), row.Parent());
        const TCipherSizes& sizes = cipherClass->Context();
        EXPECT_EQ(sizes.KeySize, row.Sizes.KeySize);
        EXPECT_EQ(sizes.BlockSize, row.Sizes.BlockSize);
        EXPECT_EQ(sizes.BufferSize, row.Sizes.BufferSize);
        EXPECT_EQ(sizes.StateSize, row.Sizes.StateSize);
        EXPECT_EQ(sizes.KeepsInitialState, row.Sizes.KeepsInitialState);
        // The class reference and an object made from it must tell the same story: the object
        // reports the class that created it and the same state size.
        auto cipher = cipherClass->Create();
        EXPECT_EQ(cipher->CipherClass(), cipherClass);
        EXPECT_EQ(cipher->Context().StateSize, row.Sizes.StateSize);
        // Each class is found by its identity once registered, as a stored file names it.
        cipherClass->Register();
        EXPECT_EQ(CipherClassOfIdentity(row.Identity), cipherClass);
    }
}

// cmECBx codes each unit alone, so it shows the block function itself.
QByteArray EcbEncoded(TDECCipher& cipher, const QByteArray& key, const QByteArray& plain) {
    // Init follows the mode and sets the key up afresh. This lets one object encode and then
    // decode within a test, and it makes a Rounds or Version value set just before the call take
    // effect.
    cipher.SetMode(TCipherMode::cmECBx);
    cipher.Init(key);
    return Encoded(cipher, plain);
}

QByteArray EcbDecoded(TDECCipher& cipher, const QByteArray& key, const QByteArray& coded) {
    cipher.SetMode(TCipherMode::cmECBx);
    cipher.Init(key);
    return Decoded(cipher, coded);
}

// Runs a Crypto++ cipher block by block with no chaining, to match what EcbEncoded gives. The
// template is needed because each Crypto++ cipher is a type of its own. The length of plain must
// be a multiple of the block size, since ProcessBlock handles whole blocks and would run past the
// end on a remainder: 64 bytes are eight blocks of RC5 or four of RC6.
template <class TCryptopp> QByteArray CryptoppBlocks(TCryptopp& reference, const QByteArray& plain) {
    QByteArray out(plain.size(), Qt::Uninitialized);
    const auto block = static_cast<qsizetype>(reference.BlockSize());
    for (qsizetype i = 0; i < plain.size(); i += block)
        reference.ProcessBlock(Bytes(plain) + i, reinterpret_cast<uchar*>(out.data()) + i);
    return out;
}

struct TCrossCase {
    const char* Name;
    int KeyLength;
    int Rounds; // 0: the class's default
};

// Our RC5 is Crypto++'s where Crypto++ reaches (keys up to 255 bytes), with any round count.
TEST(EncryptionRC, RC5EqualsCryptoppWithinItsKeyLengths) {
    // The lengths include both ends of what Crypto++ takes, 0 and 255 bytes, and the round counts
    // 1 and 15 are both ends of our own range. A 256-byte key is beyond Crypto++, so the frozen
    // outputs further down cover it.
    const TCrossCase cases[] = {
        {"empty key", 0, 0},      {"1-byte key", 1, 0}, {"16-byte key", 16, 0},
        {"255-byte key", 255, 0}, {"1 round", 16, 1},   {"15 rounds", 16, 15},
    };
    const QByteArray plain = Pattern(64, 5);
    for (const TCrossCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray key = Pattern(c.KeyLength, 7);
        TCipher_RC5 ours;
        if (c.Rounds != 0)
            ours.SetRounds(c.Rounds);
        CryptoPP::RC5::Encryption reference;
        // The count is read back from our object, so a case with Rounds 0 runs both sides at the
        // class's default of 12 without repeating that number here.
        reference.SetKeyWithRounds(Bytes(key), static_cast<std::size_t>(key.size()), ours.Rounds());
        const QByteArray coded = EcbEncoded(ours, key, plain);
        EXPECT_EQ(coded, CryptoppBlocks(reference, plain));
        EXPECT_EQ(EcbDecoded(ours, key, coded), plain);
    }
}

// RC6 likewise for the key lengths Crypto++ takes (16, 24, 32 bytes).
TEST(EncryptionRC, RC6EqualsCryptoppWithinItsKeyLengths) {
    // The first three cases run at the default of 20 rounds; the last two take the ends of the
    // range, 16 and 24, each with a different key length.
    const TCrossCase cases[] = {
        {"16-byte key", 16, 0}, {"24-byte key", 24, 0}, {"32-byte key", 32, 0},
        {"16 rounds", 32, 16},  {"24 rounds", 16, 24},
    };
    const QByteArray plain = Pattern(64, 9);
    for (const TCrossCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray key = Pattern(c.KeyLength, 11);
        TCipher_RC6 ours;
        if (c.Rounds != 0)
            ours.SetRounds(c.Rounds);
        CryptoPP::RC6::Encryption reference;
        reference.SetKeyWithRounds(Bytes(key), static_cast<std::size_t>(key.size()), ours.Rounds());
        const QByteArray coded = EcbEncoded(ours, key, plain);
        EXPECT_EQ(coded, CryptoppBlocks(reference, plain));
        EXPECT_EQ(EcbDecoded(ours, key, coded), plain);
    }
}

// Our CAST-128 rounds on the schedule read from Crypto++ give Crypto++'s own blocks, 12 rounds for keys up
// to 10 bytes and 16 above; shorter keys than Crypto++ takes are RFC 2144's zero padding.
TEST(EncryptionRC, Cast128EqualsCryptoppAtTheKeyLengthRounds) {
    // Our Rounds stays at its default of 0 in these cases, which leaves the choice to the key
    // length on both sides. The lengths 10 and 11 stand on either side of the step from 12 to 16
    // rounds.
    const TCrossCase cases[] = {
        {"5-byte key, 12 rounds", 5, 0},
        {"10-byte key, 12 rounds", 10, 0},
        {"11-byte key, 16 rounds", 11, 0},
        {"16-byte key, 16 rounds", 16, 0},
    };
    const QByteArray plain = Pattern(64, 13);
    for (const TCrossCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray key = Pattern(c.KeyLength, 17);
        TCipher_Cast128 ours;
        CryptoPP::CAST128::Encryption reference(Bytes(key), static_cast<std::size_t>(key.size()));
        const QByteArray coded = EcbEncoded(ours, key, plain);
        EXPECT_EQ(coded, CryptoppBlocks(reference, plain));
        EXPECT_EQ(EcbDecoded(ours, key, coded), plain);
    }
    // Crypto++ takes no CAST-128 key below 5 bytes, so it is given the three key bytes with two
    // zero bytes added, while our class gets the bare three. Both lengths are within 10 bytes, so
    // both sides use 12 rounds.
    TCipher_Cast128 shortKey;
    QByteArray padded = Hex("0102030000");
    CryptoPP::CAST128::Encryption reference(Bytes(padded), static_cast<std::size_t>(padded.size()));
    EXPECT_EQ(EcbEncoded(shortKey, Hex("010203"), plain), CryptoppBlocks(reference, plain));
}

struct TSaferCrossCase {
    const char* Name;
    TSAFERVersion Version;
    int KeyLength;
    int Rounds; // 0: the version's default
};

// The 128- and 64-bit versions, original and strengthened, equal Crypto++'s SAFER-K and SAFER-SK.
TEST(EncryptionRC, SaferEqualsCryptoppForThe64And128BitVersions) {
    // The cases with a count of their own include 4 and 13, the ends of the range TCipher_SAFER
    // accepts. The others run at the version's default, 10 for the 128-bit versions and 6 for the
    // 64-bit ones.
    const TSaferCrossCase cases[] = {
        {"SK-128", TSAFERVersion::svSK128, 16, 0}, {"SK-128, 13 rounds", TSAFERVersion::svSK128, 16, 13},
        {"SK-64", TSAFERVersion::svSK64, 8, 0},    {"SK-64, 4 rounds", TSAFERVersion::svSK64, 8, 4},
        {"K-128", TSAFERVersion::svK128, 16, 0},   {"K-128, 7 rounds", TSAFERVersion::svK128, 16, 7},
        {"K-64", TSAFERVersion::svK64, 8, 0},      {"K-64, 12 rounds", TSAFERVersion::svK64, 8, 12},
    };
    const QByteArray plain = Pattern(64, 19);
    for (const TSaferCrossCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray key = Pattern(c.KeyLength, 23);
        TCipher_SAFER ours;
        // The version has to come before the rounds, because SetVersion puts the rounds back to
        // the new version's default. In the other order "SK-64, 4 rounds" would run with 6.
        ours.SetVersion(c.Version);
        if (c.Rounds != 0)
            ours.SetRounds(c.Rounds);
        const bool strengthened = c.Version == TSAFERVersion::svSK128 || c.Version == TSAFERVersion::svSK64;
        // SAFER_SK and SAFER_K are unrelated types to the compiler, so each branch builds its own
        // reference object and only the coded bytes leave it.
        QByteArray expected;
        if (strengthened) {
            CryptoPP::SAFER_SK::Encryption reference;
            reference.SetKeyWithRounds(Bytes(key), static_cast<std::size_t>(key.size()), ours.Rounds());
            expected = CryptoppBlocks(reference, plain);
        } else {
            CryptoPP::SAFER_K::Encryption reference;
            reference.SetKeyWithRounds(Bytes(key), static_cast<std::size_t>(key.size()), ours.Rounds());
            expected = CryptoppBlocks(reference, plain);
        }
        const QByteArray coded = EcbEncoded(ours, key, plain);
        EXPECT_EQ(coded, expected);
        EXPECT_EQ(EcbDecoded(ours, key, coded), plain);
    }
}

// RC4 through cmECBx on zero bytes gives its key stream, which is Crypto++'s RC4.
TEST(EncryptionRC, RC4KeyStreamEqualsCryptopp) {
    // The lengths run from the shortest key the class accepts to its full KeySize of 256 bytes.
    const int keyLengths[] = {1, 11, 255, 256};
    // RC4 steps through a table of 256 entries, so 300 bytes carry the key stream past one full
    // pass and cover the index wrapping round to the start.
    const QByteArray zeros(300, '\0');
    for (int length : keyLengths) {
        SCOPED_TRACE(length);
        const QByteArray key = Pattern(length, 29);
        TCipher_RC4 ours;
        CryptoPP::Weak::ARC4 reference(Bytes(key), static_cast<std::size_t>(key.size()));
        QByteArray expected(zeros.size(), Qt::Uninitialized);
        reference.ProcessString(reinterpret_cast<uchar*>(expected.data()), Bytes(zeros),
                                static_cast<std::size_t>(zeros.size()));
        // Init's vector does not advance the key stream: it starts at the first byte.
        EXPECT_EQ(EcbEncoded(ours, key, zeros), expected);
    }
}

// RC4 keeps its state after key set-up: after Done the same message gives the same output.
TEST(EncryptionRC, RC4RepeatsItsOutputAfterDone) {
    const QByteArray plain = Pattern(37, 31); // whole units and a tail
    const TCipherMode modes[] = {TCipherMode::cmCTSx, TCipherMode::cmECBx, TCipherMode::cmOFBx};
    for (TCipherMode mode : modes) {
        SCOPED_TRACE(CipherModeName(mode).toStdString());
        auto cipher = Keyed(TCipher_RC4::Class(), mode, "TCipher_RC4");
        const QByteArray first = Encoded(*cipher, plain);
        cipher->Done();
        EXPECT_EQ(Encoded(*cipher, plain), first);
        // Without Done the key stream runs on, so the same bytes code differently.
        if (mode == TCipherMode::cmECBx) {
            // The previous call ended without Done, so this one takes up the key stream where that
            // call stopped and not at its first byte.
            EXPECT_NE(Encoded(*cipher, plain), first);
        }
    }
}

// The all-zero key and block: our TEA cycle is not the published one, at either cycle count, and ours
// still decodes. Likewise the extended TEA against XTEA.
TEST(EncryptionRC, TeaRoundsAreNotThePublishedOnes) {
    const QByteArray zeros(16, '\0');
    struct TCase {
        const char* Name;
        TClassProc Class;
        bool Extended;
    };
    const TCase cases[] = {{"TEA", &TCipher_TEA::Class, false}, {"TEAN", &TCipher_TEAN::Class, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto cipher = c.Class()->Create();
        // Coded once at our default of 16 rounds and then compared with the published cipher at 16
        // and at 32 cycles, the two ends of our own range. A different way of counting rounds
        // therefore cannot account for the mismatch.
        const QByteArray ours = EcbEncoded(*cipher, zeros, zeros.left(8));
        for (int cycles : {16, 32}) {
            QByteArray standard;
            if (c.Extended) {
                CryptoPP::XTEA::Encryption reference;
                reference.SetKeyWithRounds(Bytes(zeros), 16, cycles);
                standard = CryptoppBlocks(reference, zeros.left(8));
            } else {
                CryptoPP::TEA::Encryption reference;
                reference.SetKeyWithRounds(Bytes(zeros), 16, cycles);
                standard = CryptoppBlocks(reference, zeros.left(8));
            }
            EXPECT_NE(ours, standard) << cycles;
            // Crypto++ reads big-endian words; ours are little-endian.
            QByteArray swapped = standard;
            // Two 32-bit words make up the whole 8-byte block. The copy shares its bytes with
            // standard until data() detaches it, so standard stays as it was; the source pointer
            // may refer to either buffer, and both hold the same bytes when the swap begins.
            SwapBytes32Buffer(swapped.constData(), swapped.data(), 2);
            EXPECT_NE(ours, swapped) << cycles;
        }
        EXPECT_EQ(EcbDecoded(*cipher, zeros, ours), zeros.left(8));
    }
}

// Default is what a new object must report, Given is passed to SetRounds, and Held is what the
// object must report afterwards.
struct TRoundsCase {
    const char* Name;
    TClassProc Class;
    int Default;
    int Given;
    int Held;
};

// The reading counterpart of ApplyProperties, with the same order of casts, so TCipher_TEAN is
// answered by the TCipher_TEA branch. It returns a value and so cannot use ASSERT; it records a
// failure and returns -1, which none of the expected counts equals.
int RoundsOf(TDECCipher& cipher) {
    if (auto* tea = dynamic_cast<TCipher_TEA*>(&cipher))
        return tea->Rounds();
    if (auto* rc5 = dynamic_cast<TCipher_RC5*>(&cipher))
        return rc5->Rounds();
    if (auto* rc6 = dynamic_cast<TCipher_RC6*>(&cipher))
        return rc6->Rounds();
    if (auto* cast = dynamic_cast<TCipher_Cast128*>(&cipher))
        return cast->Rounds();
    if (auto* safer = dynamic_cast<TCipher_SAFER*>(&cipher))
        return safer->Rounds();
    ADD_FAILURE() << "no Rounds";
    return -1;
}

// Goes through the property text, so the tests set rounds by the same path as the rows of the
// vector file. A negative number survives the trip as "Rounds=-1".
void SetRoundsOf(TDECCipher& cipher, int rounds) {
    ApplyProperties(cipher, QStringLiteral("Rounds=%1").arg(rounds));
}

TEST(EncryptionRC, RoundsDefaultsAndRanges) {
    // The classes treat values outside their range differently. TEA, TEAN and RC6 move them to the
    // nearer end, so RC6 turns 10 into 16 and 30 into 24. RC5 and Cast128 hold large values at
    // their maximum, but take zero and below as the default. SAFER falls back to its default on
    // both sides of 4 to 13.
    const TRoundsCase cases[] = {
        {"TEA 10 becomes 16", &TCipher_TEA::Class, 16, 10, 16},
        {"TEA 40 becomes 32", &TCipher_TEA::Class, 16, 40, 32},
        {"TEA 24 stays", &TCipher_TEA::Class, 16, 24, 24},
        {"TEAN 10 becomes 16", &TCipher_TEAN::Class, 16, 10, 16},
        {"TEAN 40 becomes 32", &TCipher_TEAN::Class, 16, 40, 32},
        {"RC5 0 means 12", &TCipher_RC5::Class, 12, 0, 12},
        {"RC5 -3 means 12", &TCipher_RC5::Class, 12, -3, 12},
        {"RC5 1 stays", &TCipher_RC5::Class, 12, 1, 1},
        {"RC5 15 stays", &TCipher_RC5::Class, 12, 15, 15},
        {"RC5 16 is held at 15", &TCipher_RC5::Class, 12, 16, 15},
        {"RC6 10 becomes 16", &TCipher_RC6::Class, 20, 10, 16},
        {"RC6 30 becomes 24", &TCipher_RC6::Class, 20, 30, 24},
        {"RC6 18 stays", &TCipher_RC6::Class, 20, 18, 18},
        {"Cast128 0 means by key length", &TCipher_Cast128::Class, 0, 0, 0},
        {"Cast128 8 stays", &TCipher_Cast128::Class, 0, 8, 8},
        {"Cast128 20 is held at 16", &TCipher_Cast128::Class, 0, 20, 16},
        {"Cast128 -1 means by key length", &TCipher_Cast128::Class, 0, -1, 0},
        {"SAFER 3 means the default", &TCipher_SAFER::Class, 10, 3, 10},
        {"SAFER 14 means the default", &TCipher_SAFER::Class, 10, 14, 10},
        {"SAFER 4 stays", &TCipher_SAFER::Class, 10, 4, 4},
        {"SAFER 13 stays", &TCipher_SAFER::Class, 10, 13, 13},
    };
    for (const TRoundsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case keeps the check of the default independent of the counts set
        // by earlier cases.
        auto cipher = c.Class()->Create();
        EXPECT_EQ(RoundsOf(*cipher), c.Default);
        SetRoundsOf(*cipher, c.Given);
        EXPECT_EQ(RoundsOf(*cipher), c.Held);
    }
}

TEST(EncryptionRC, SaferVersionSetsItsDefaultRounds) {
    struct TCase {
        TSAFERVersion Version;
        int Rounds;
    };
    // The order matters: each row sets a version other than the one held before it. A new object
    // already holds svSK128, so that version comes last, where moving to it from svK40 is a real
    // change.
    const TCase cases[] = {{TSAFERVersion::svSK64, 6},  {TSAFERVersion::svSK40, 5},
                           {TSAFERVersion::svK128, 10}, {TSAFERVersion::svK64, 6},
                           {TSAFERVersion::svK40, 5},   {TSAFERVersion::svSK128, 10}};
    TCipher_SAFER cipher;
    EXPECT_EQ(cipher.Version(), TSAFERVersion::svSK128);
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Version));
        // 12 is a valid count but no version's default, so it would still be there if SetVersion
        // failed to reset the rounds.
        cipher.SetRounds(12);
        cipher.SetVersion(c.Version);
        EXPECT_EQ(cipher.Version(), c.Version);
        EXPECT_EQ(cipher.Rounds(), c.Rounds);
        // 99 is out of range and must fall back to the default of the version now set: 5 for
        // svSK40, for example, and not the 10 of a new object.
        cipher.SetRounds(99);
        EXPECT_EQ(cipher.Rounds(), c.Rounds);
    }
}

// Change is a std::function so that a new round count and a new version fit the same table.
struct TChangeCase {
    const char* Name;
    TClassProc Class;
    std::function<void(TDECCipher&)> Change;
};

// A new Rounds or Version in the middle of a message ends it (Done), as a new Mode does; the same value
// changes nothing.
TEST(EncryptionRC, ChangingAParameterMidMessageCallsDone) {
    // The inner lambda holds value by copy, because it is called long after the outer one has
    // returned.
    const auto rounds = [](int value) { return [value](TDECCipher& c) { SetRoundsOf(c, value); }; };
    // Each value differs from what the object holds, or the setter would have nothing to change.
    // Cast128 shows that the setting counts and not its effect: its three-byte key already codes
    // with 12 rounds, yet going from 0 to 12 still ends the message.
    const TChangeCase cases[] = {
        {"RC5", &TCipher_RC5::Class, rounds(8)},
        {"RC6", &TCipher_RC6::Class, rounds(16)},
        {"Cast128", &TCipher_Cast128::Class, rounds(12)},
        {"SAFER rounds", &TCipher_SAFER::Class, rounds(6)},
        {"SAFER version", &TCipher_SAFER::Class,
         [](TDECCipher& c) { dynamic_cast<TCipher_SAFER&>(c).SetVersion(TSAFERVersion::svK64); }},
        {"TEA", &TCipher_TEA::Class, rounds(32)},
        {"TEAN", &TCipher_TEAN::Class, rounds(20)},
    };
    for (const TChangeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int unit = c.Class()->Context().BufferSize;
        auto cipher = Keyed(c.Class(), TCipherMode::cmCTSx, "key");
        // One whole unit is enough to put the object into the Encoding state, which the rest of
        // the case starts from.
        Encoded(*cipher, Pattern(unit));
        ASSERT_EQ(cipher->State(), TDECCipher::TState::Encoding);
        const int before = RoundsOf(*cipher);
        SetRoundsOf(*cipher, before); // the same value: the message goes on
        EXPECT_EQ(cipher->State(), TDECCipher::TState::Encoding);
        c.Change(*cipher);
        EXPECT_EQ(cipher->State(), TDECCipher::TState::Done);
        // Before any message, the state is left alone.
        auto fresh = Keyed(c.Class(), TCipherMode::cmCTSx, "key");
        c.Change(*fresh);
        EXPECT_EQ(fresh->State(), TDECCipher::TState::Initialized);
    }
}

// A round count is read with the key: set after Init it changes nothing until the next Init.
TEST(EncryptionRC, NewRoundsCountFromTheNextInit) {
    struct TCase {
        const char* Name;
        TClassProc Class;
        int Rounds;
    };
    // Each count gives a different number of rounds from the default, so the output has to change
    // after the next Init. For Cast128 that means differing from the 12 rounds its three-byte key
    // selects, hence 8.
    const TCase cases[] = {{"RC5", &TCipher_RC5::Class, 8},         {"RC6", &TCipher_RC6::Class, 24},
                           {"Cast128", &TCipher_Cast128::Class, 8}, {"SAFER", &TCipher_SAFER::Class, 5},
                           {"TEA", &TCipher_TEA::Class, 32},        {"TEAN", &TCipher_TEAN::Class, 32}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray plain = Pattern(c.Class()->Context().BufferSize, 37);
        auto cipher = c.Class()->Create();
        const QByteArray before = EcbEncoded(*cipher, "key", plain);
        SetRoundsOf(*cipher, c.Rounds);
        // Encoded is called here without Init, so the schedule made with the old count is still in
        // use. Equal output can be expected because cmECBx codes the single whole unit without
        // regard to what came before it.
        EXPECT_EQ(Encoded(*cipher, plain), before);
        const QByteArray after = EcbEncoded(*cipher, "key", plain);
        EXPECT_NE(after, before);
        EXPECT_EQ(EcbDecoded(*cipher, "key", after), plain);
    }
}

// ZeroKeyLength is not read for a class that raises, so those rows carry 0.
struct TEmptyKeyCase {
    const char* Name;
    TClassProc Class;
    bool Raises;
    int ZeroKeyLength; // a key of this many zero bytes codes as the empty key does
};

// An empty key: RC2 and RC4 have no schedule without a key byte and raise, leaving the object New; the
// others follow their standards (RC5 and RC6 one zero word, the rest zero padding).
TEST(EncryptionRC, EmptyKeys) {
    // RC5 and RC6 work on 32-bit words, so one zero word is a key of 4 zero bytes. For SAFER, TEA
    // and TEAN the padding fills the full 16-byte key.
    const TEmptyKeyCase cases[] = {
        {"RC2", &TCipher_RC2::Class, true, 0},
        {"RC4", &TCipher_RC4::Class, true, 0},
        {"RC5, one zero word", &TCipher_RC5::Class, false, 4},
        {"RC6, one zero word", &TCipher_RC6::Class, false, 4},
        // Still a key of up to 10 bytes, so 12 rounds.
        {"Cast128, zero padding", &TCipher_Cast128::Class, false, 10},
        {"SAFER, zero padding", &TCipher_SAFER::Class, false, 16},
        {"TEA, zero padding", &TCipher_TEA::Class, false, 16},
        {"TEAN, zero padding", &TCipher_TEAN::Class, false, 16},
    };
    for (const TEmptyKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto cipher = c.Class()->Create();
        // Two whole units and three more bytes, so the comparison also covers chaining from unit
        // to unit and a tail shorter than a unit.
        const QByteArray plain = Pattern(2 * c.Class()->Context().BufferSize + 3, 41);
        if (c.Raises) {
            // RaisedText gives the text of the exception, so an empty text would mean that Init
            // accepted the key.
            EXPECT_FALSE(RaisedText([&] { cipher->Init(QByteArray()); }).isEmpty());
            EXPECT_EQ(cipher->State(), TDECCipher::TState::New);
            continue;
        }
        cipher->Init(QByteArray());
        const QByteArray coded = Encoded(*cipher, plain);
        // A new Init starts a new message with the same key; decoding has to begin from the same
        // starting state as encoding did.
        cipher->Init(QByteArray());
        EXPECT_EQ(Decoded(*cipher, coded), plain);
        cipher->Init(QByteArray(c.ZeroKeyLength, '\0'));
        EXPECT_EQ(Encoded(*cipher, plain), coded);
    }
}

// Setup runs on the encoder and on the decoder, both times before Init, and Cipher is the expected
// output in hex.
struct TFrozenCase {
    const char* Name;
    TClassProc Class;
    std::function<void(TDECCipher&)> Setup;
    QByteArray Key;
    const char* Cipher;
};

// Settings no published vector covers: the system's full-length keys and other round counts and
// versions. FROZEN: these outputs were computed once by our own code (after the checks above proved it
// against the vectors and Crypto++) and are kept to catch any change; they are not outside results.
// The 40-bit SAFER versions rest on this alone.
TEST(EncryptionRC, FrozenOutputsOfSettingsWithoutVectors) {
    const auto rounds = [](int value) { return [value](TDECCipher& c) { SetRoundsOf(c, value); }; };
    const auto version = [](TSAFERVersion v) {
        // The cast is to a reference, so using this on a row of another class throws std::bad_cast
        // and cannot quietly leave the version unset.
        return [v](TDECCipher& c) { dynamic_cast<TCipher_SAFER&>(c).SetVersion(v); };
    };
    // Rows that keep the class's defaults still need something to call, since calling an empty
    // std::function throws.
    const auto none = [](TDECCipher&) {};
    const TFrozenCase cases[] = {
        {"RC2 128-byte key", &TCipher_RC2::Class, none, Counting(128),
         "cfdf5b293ac619d505a183c3d5181eaebe661ea0b83bc50c02bbeddeff68eb91f5517a"},
        {"RC4 256-byte key", &TCipher_RC4::Class, none, Counting(256),
         "b0d3dd833ede5d9da461d3bab12cc85a124aecd3b5ba03b7caa4ca4c33cbc1eb0b50c9"},
        {"RC5 256-byte key", &TCipher_RC5::Class, none, Counting(256),
         "6d59cabc5ef5f087c82bc0c22f79bb2d92369d6e49c6abbadc14a95c9b7463ccd9a2e1"},
        {"RC5 256-byte key, 15 rounds", &TCipher_RC5::Class, rounds(15), Counting(256),
         "1a543e12bc801ad6ec9a60087a3c00ab5ff1149ffca24ad3114d742e4ccbb9a5484b93"},
        {"RC6 256-byte key", &TCipher_RC6::Class, none, Counting(256),
         "005ad40614a1e8a4f437e7394b9ad94475663ee0618b6ce580c4c42f627b75edf54037"},
        {"RC6 256-byte key, 24 rounds", &TCipher_RC6::Class, rounds(24), Counting(256),
         "2617c8729502bbbd71431bfd6f71e50492bdd109eeeb96cd7ad7e525773f1227484b12"},
        {"Cast128 12 rounds, 16-byte key", &TCipher_Cast128::Class, rounds(12), Counting(16),
         "306f94e367b33c3adee50d5f4440a8d4de08b19b586b7b821736f4b1c76796f6b7f25c"},
        {"Cast128 8 rounds", &TCipher_Cast128::Class, rounds(8), Counting(16),
         "22353a87f6edbcc258e4b264a2f13417fa900f534dd5b5e79aed597a9f4f1df491bfd3"},
        {"SAFER SK-40", &TCipher_SAFER::Class, version(TSAFERVersion::svSK40), Counting(16),
         "15acdff1caf2760774c7973d9b985faff13b537d029a32770df9344eed819aaa976454"},
        {"SAFER K-40", &TCipher_SAFER::Class, version(TSAFERVersion::svK40), Counting(16),
         "6130402a283f8382654c00eb857e72e62bc199b8aa53b4a48c970951bb11c87387dc30"},
        {"TEA 32 rounds", &TCipher_TEA::Class, rounds(32), Counting(16),
         "53b79336c3daae4d17b0992dc2c04444cdb64dc0e250190435ebcf2a2a436de20a601d"},
        {"TEAN 32 rounds", &TCipher_TEAN::Class, rounds(32), Counting(16),
         "97e8acfdb8cb17fc4c8a59b3670a5c8966d574f044f49d18aafbddd51ce8605ed6f92f"},
    };
    // 35 bytes are whole units plus a three-byte tail at either unit size: 4 times 8 plus 3, or 2
    // times 16 plus 3. The expected strings have 70 hex digits to match, and a new length here
    // would invalidate them.
    const QByteArray plain = Pattern(35, 43);
    for (const TFrozenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // No mode is set, so the frozen outputs also depend on the mode a new object starts in.
        // Changing that default would break these rows even with the ciphers themselves untouched.
        auto cipher = c.Class()->Create();
        c.Setup(*cipher);
        cipher->Init(c.Key);
        const QByteArray coded = Encoded(*cipher, plain);
        EXPECT_EQ(coded, Hex(c.Cipher));
        auto decoder = c.Class()->Create();
        c.Setup(*decoder);
        decoder->Init(c.Key);
        EXPECT_EQ(Decoded(*decoder, coded), plain);
    }
}

// Every class through the password stream encryption, at the lengths around its unit and past a chunk.
TEST(EncryptionRC, PasswordStreamRoundTrips) {
    InitCiphers(); // the default hash
    const TClassProc classes[] = {&TCipher_RC2::Class, &TCipher_RC4::Class,     &TCipher_RC5::Class,
                                  &TCipher_RC6::Class, &TCipher_Cast128::Class, &TCipher_SAFER::Class,
                                  &TCipher_TEA::Class, &TCipher_TEAN::Class};
    const QByteArray salt = Pattern(16, 47);
    // The letters outside ASCII take the password's conversion from text to bytes through more
    // than plain ASCII.
    const QString password = QStringLiteral("pässwörd");
    for (TClassProc proc : classes) {
        const TDECCipherClass cipherClass = proc();
        const int unit = cipherClass->Context().BufferSize;
        // For a unit of 8 these are 0, 1, 7, 8, 9 and 8195 bytes. The last one crosses a chunk
        // boundary at 8192 and leaves a three-byte tail for units of 8 and of 16.
        const qint64 lengths[] = {0, 1, unit - 1, unit, unit + 1, 8192 + 3};
        for (qint64 length : lengths) {
            SCOPED_TRACE(cipherClass->Name().toStdString() + " " + std::to_string(length));
            const QByteArray plain = Pattern(length, 53);
            const QByteArray coded = PasswordCoded(true, cipherClass, plain, password, salt);
            // The coded stream is exactly as long as the plain one: no salt, header or padding is
            // added, so the salt has to be handed over again for decoding.
            ASSERT_EQ(coded.size(), length);
            // Below one unit the output may equal the input without anything being wrong: an empty
            // message does so by nature, and a single byte has about one chance in 256 of coding
            // to itself.
            if (length >= unit) {
                EXPECT_NE(coded, plain);
            }
            EXPECT_EQ(PasswordCoded(false, cipherClass, coded, password, salt), plain);
        }
    }
}

} // namespace
