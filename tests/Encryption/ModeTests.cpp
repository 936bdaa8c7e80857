/*
 * Compares the cipher modes with ReferenceEncode, a plain unit-by-unit coding over a bare block
 * function, and with Crypto++'s own modes. CipherCase pairs a class with a key and a maker of
 * block functions, Keyed gives a keyed object, and Encoded and Decoded pass messages through it. A
 * block function may carry state, so such a reference has to start fresh whenever the object does.
 * The state tests show that in cmCTSx a message holds the object to one direction and a tail
 * closes it, until Done lets a new message begin under the same key.
 */
#include "DECAesNI.h"
#include "DECCipherBlowfish.h"
#include "DECCipherRijndael.h"
#include "EncryptionTestSupport.h"

#include <cryptopp/modes.h>

#include <map>
#include <numeric>

namespace {

constexpr TCipherMode AllModes[] = {TCipherMode::cmCTSx, TCipherMode::cmCBCx, TCipherMode::cmCFB8,
                                    TCipherMode::cmCFBx, TCipherMode::cmOFB8, TCipherMode::cmOFBx,
                                    TCipherMode::cmCFS8, TCipherMode::cmCFSx, TCipherMode::cmECBx};

// The test cipher's key stream, restarted from its state after key set-up.
TBlockFunction TestByteStream(const QByteArray& key) {
    quint32 state = 0x9E3779B9u;
    for (const char byte : key)
        state = state * 31u + static_cast<uchar>(byte);
    // The returned function owns its state and goes on from it at the next call: two calls of 4
    // bytes give what one of 8 gives. A copy made midway would go on separately.
    return [state](const QByteArray& block) mutable {
        QByteArray out(block.size(), Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            out[i] = static_cast<char>(block[i] ^ static_cast<char>(state >> 24));
        }
        return out;
    };
}

struct TCipherCase {
    const char* Name;
    TDECCipherClass (*Class)();
    QByteArray Key;
    // A fresh reference block function, in step with a freshly keyed object.
    std::function<TBlockFunction(const QByteArray& key)> Reference;
};

const TCipherCase& CipherCase(int i) {
    static const TCipherCase cases[] = {
        {"Blowfish", &TCipher_Blowfish::Class, Pattern(16, 21), CryptoppBlowfish},
        {"Rijndael", &TCipher_Rijndael::Class, Pattern(32, 22), CryptoppAes},
        {"byte stream", &TTestByteCipher::Class, Pattern(8, 23), TestByteStream},
    };
    return cases[i];
}
// Kept by hand in step with the rows above: a row beyond this count would not be tested.
constexpr int CipherCaseCount = 3;

// The result is as long as a, and b must not be shorter.
QByteArray Xor(const QByteArray& a, const QByteArray& b) {
    QByteArray out(a.size(), Qt::Uninitialized);
    for (int i = 0; i < a.size(); ++i)
        out[i] = static_cast<char>(a[i] ^ b[i]);
    return out;
}

// The byte modes, on one byte: the key stream byte is the first of E(F).
char CodeByte(TCipherMode mode, const TBlockFunction& e, QByteArray& f, char in) {
    // The whole register is coded although one byte is used. For the byte stream this moves its
    // state on by f.size() steps for each message byte, which the object has to match.
    const char w = e(f)[0];
    const char out = static_cast<char>(in ^ w);
    // The register drops its first byte before one is added, so its length stays the same. In
    // cmCFS8 back() is still the old last byte here: 01 02 03 04 with out = 10 becomes 02 03 04 14
    // (hex). That needs a register of two bytes or more.
    f.remove(0, 1);
    if (mode == TCipherMode::cmCFB8)
        f.append(out);
    else if (mode == TCipherMode::cmOFB8)
        f.append(w);
    else // cmCFS8: the old last byte, folded with the ciphertext
        f.append(static_cast<char>(f.back() ^ out));
    return out;
}

// Encoding of a whole message, unit by unit as the mode table reads, with no positions to track.
QByteArray ReferenceEncode(TCipherMode mode, const TBlockFunction& e, QByteArray f, const QByteArray& plain,
                           int blockSize) {
    // f is the caller's vector by value and serves as the feedback register; its length sets the
    // unit. blockSize matters to cmECBx alone.
    const int b = f.size();
    QByteArray out;
    qsizetype i = 0;
    // Starts at the i and the register the whole units left, so the tail continues their chain.
    const auto tailIn = [&](TCipherMode byteMode) {
        for (; i < plain.size(); ++i)
            out.append(CodeByte(byteMode, e, f, plain[i]));
    };
    switch (mode) {
    case TCipherMode::cmECBx:
        // A cipher with one-byte blocks takes a message of any length in one call; the loop below
        // expects whole blocks, which LengthFits sees to.
        if (blockSize == 1)
            return e(plain);
        for (; i < plain.size(); i += b)
            out.append(e(plain.mid(i, b)));
        return out;
    case TCipherMode::cmCBCx:
    case TCipherMode::cmCTSx:
        // With b = 8 and 13 bytes this runs once and leaves i at 8, so 5 bytes go to the tail; a
        // message under 8 bytes is all tail.
        for (; plain.size() - i >= b; i += b) {
            const QByteArray c = e(Xor(plain.mid(i, b), f));
            out.append(c);
            // cmCBCx goes on with the ciphertext, cmCTSx with the old register XORed with it. From
            // a zero vector the first two units agree in both modes, since f is c1 either way; the
            // third mixes in c2 or c1 ^ c2.
            f = mode == TCipherMode::cmCBCx ? c : Xor(f, c);
        }
        tailIn(mode == TCipherMode::cmCBCx ? TCipherMode::cmCFB8 : TCipherMode::cmCFS8);
        return out;
    case TCipherMode::cmCFB8:
    case TCipherMode::cmOFB8:
    case TCipherMode::cmCFS8:
        tailIn(mode);
        return out;
    case TCipherMode::cmCFBx:
    case TCipherMode::cmOFBx:
    case TCipherMode::cmCFSx:
        for (; i < plain.size(); i += b) {
            // mid shortens the last piece, and w is cut to fit, so a message need not end on a
            // unit. The register may then be updated only in part, which no longer matters as the
            // message is over.
            const QByteArray p = plain.mid(i, b);
            QByteArray w = e(f);
            // cmOFBx feeds back the key stream itself, whole and before the text comes in, so the
            // loop below leaves f as it is.
            if (mode == TCipherMode::cmOFBx)
                f = w;
            const QByteArray c = Xor(p, w.left(p.size()));
            out.append(c);
            for (int k = 0; k < c.size(); ++k)
                f[k] = mode == TCipherMode::cmCFBx   ? c[k]
                       : mode == TCipherMode::cmCFSx ? char(f[k] ^ c[k])
                                                     : f[k];
        }
        return out;
    }
    return out;
}

bool LengthFits(TCipherMode mode, int blockSize, int length) {
    return mode != TCipherMode::cmECBx || length % blockSize == 0;
}

// Every mode, lengths around the unit: the reference's bytes, back again, and in place as in a copy.
TEST(EncryptionModes, EveryModeMatchesTheTableAndRoundTrips) {
    for (int ci = 0; ci < CipherCaseCount; ++ci) {
        const TCipherCase& c = CipherCase(ci);
        const TCipherSizes sizes = c.Class()->Context();
        const int b = sizes.BufferSize;
        const QByteArray vector = Pattern(b, 99);
        for (const TCipherMode mode : AllModes) {
            // For b = 8 these are 0, 1, 7, 8, 9, 15, 16, 17 and 43: no unit, one, two and five,
            // with and without a tail.
            for (const int length : {0, 1, b - 1, b, b + 1, 2 * b - 1, 2 * b, 2 * b + 1, 5 * b + 3}) {
                if (!LengthFits(mode, sizes.BlockSize, length))
                    continue;
                const std::string where = std::string(c.Name) + " " + CipherModeName(mode).toStdString() +
                                          " " + std::to_string(length);
                const QByteArray plain = Pattern(length, length + 7);
                // Each coding gets its own keyed object, because a tail or the byte stream's state
                // would otherwise carry over from the one before.
                const QByteArray coded = Encoded(*Keyed(c.Class(), mode, c.Key, vector), plain);
                EXPECT_EQ(coded.toHex(),
                          ReferenceEncode(mode, c.Reference(c.Key), vector, plain, sizes.BlockSize).toHex())
                    << where;
                EXPECT_EQ(Decoded(*Keyed(c.Class(), mode, c.Key, vector), coded), plain) << where;

                QByteArray inPlace = plain;
                Keyed(c.Class(), mode, c.Key, vector)->Encode(inPlace.constData(), inPlace.data(), length);
                EXPECT_EQ(inPlace, coded) << where << " (encoding in place)";
                Keyed(c.Class(), mode, c.Key, vector)->Decode(inPlace.constData(), inPlace.data(), length);
                EXPECT_EQ(inPlace, plain) << where << " (decoding in place)";
            }
        }
    }
}

// The reference above shares its reading of the table with the code; Crypto++'s own modes do not.
TEST(EncryptionModes, StandardModesMatchCryptopp) {
    const QByteArray key = Pattern(32, 5);
    const QByteArray iv = Pattern(16, 6);
    // Seven whole units, as Crypto++'s CBC mode accepts only whole blocks in ProcessData.
    const QByteArray plain = Pattern(16 * 7, 8);
    const auto cryptopp = [&](auto mode) {
        mode.SetKeyWithIV(Bytes(key), static_cast<std::size_t>(key.size()), Bytes(iv));
        QByteArray out(plain.size(), Qt::Uninitialized);
        mode.ProcessData(reinterpret_cast<uchar*>(out.data()), Bytes(plain),
                         static_cast<std::size_t>(plain.size()));
        return out;
    };
    const auto ours = [&](TCipherMode mode) {
        return Encoded(*Keyed(TCipher_Rijndael::Class(), mode, key, iv), plain);
    };
    EXPECT_EQ(ours(TCipherMode::cmCBCx), cryptopp(CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption()));
    EXPECT_EQ(ours(TCipherMode::cmCFBx), cryptopp(CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption()));
    EXPECT_EQ(ours(TCipherMode::cmOFBx), cryptopp(CryptoPP::OFB_Mode<CryptoPP::AES>::Encryption()));

    // Crypto++'s CFB feeds back a whole block unless told otherwise, so the one-byte form needs
    // FeedbackSize, and the IV goes into the same parameter set.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cfb8;
    cfb8.SetKey(
        Bytes(key), static_cast<std::size_t>(key.size()),
        CryptoPP::MakeParameters(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(Bytes(iv), 16))(
            CryptoPP::Name::FeedbackSize(), 1));
    QByteArray expected(plain.size(), Qt::Uninitialized);
    cfb8.ProcessData(reinterpret_cast<uchar*>(expected.data()), Bytes(plain),
                     static_cast<std::size_t>(plain.size()));
    EXPECT_EQ(ours(TCipherMode::cmCFB8), expected);
}

// Keys set up while it lives take the AES instructions' path (where the processor has them) or, when
// told so, Crypto++'s.
class TAesPathGuard {
public:
    // What AllowAesNI returns is kept as the earlier setting and handed back at the end of the
    // scope, also when an ASSERT leaves the test early.
    explicit TAesPathGuard(bool instructions) : FBefore(AllowAesNI(instructions)) {}
    ~TAesPathGuard() { AllowAesNI(FBefore); }

private:
    bool FBefore;
};

// With the instructions allowed, the answer rests on the processor alone; it is read before the
// guard's destructor puts the setting back.
bool ProcessorHasAes() {
    const TAesPathGuard allowed(true);
    return AesNIAvailable();
}

// Both AES paths run here whatever the processor takes by itself: the AES instructions' chain and the
// modes over Crypto++'s block function. With a zero vector the first unit of cmCTSx and cmCBCx is plain
// AES, so it must be the FIPS 197 result; the whole message must be the mode's reference, decode back,
// and be the same on both paths.
TEST(EncryptionModes, BothAesPathsGiveTheVectorsAndTheSameBytes) {
    struct TCase {
        const char* Name;
        const char* Key;
        const char* Cipher;
    };
    const TCase cases[] = {
        {"AES-128", "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const bool processorHasAes = ProcessorHasAes();
    const QByteArray zeroVector(16, '\0');
    // The FIPS block and 1127 more bytes make 71 whole units and a 7-byte tail, so the tail's byte
    // mode runs as well.
    const QByteArray plain = Hex("00112233445566778899aabbccddeeff") + Pattern(16 * 70 + 7, 3);
    for (const TCase& c : cases) {
        const QByteArray key = Hex(c.Key);
        for (const TCipherMode mode : {TCipherMode::cmCTSx, TCipherMode::cmCBCx}) {
            std::map<bool, QByteArray> coded;
            for (const bool instructions : {true, false}) {
                if (instructions && !processorHasAes)
                    continue;
                const TAesPathGuard path(instructions);
                const std::string where = std::string(c.Name) + " " + CipherModeName(mode).toStdString() +
                                          (instructions ? " on the AES instructions" : " on Crypto++");
                // If the switch had not taken, both rounds would run one path and the comparison
                // below would prove nothing. The guard stands before Keyed because the path is
                // chosen at key set-up.
                ASSERT_EQ(AesNIAvailable(), instructions) << where;
                const QByteArray out =
                    Encoded(*Keyed(TCipher_Rijndael::Class(), mode, key, zeroVector), plain);
                EXPECT_EQ(out.left(16).toHex(), QByteArray(c.Cipher)) << where;
                EXPECT_EQ(out, ReferenceEncode(mode, CryptoppAes(key), zeroVector, plain, 16)) << where;
                EXPECT_EQ(Decoded(*Keyed(TCipher_Rijndael::Class(), mode, key, zeroVector), out), plain)
                    << where;
                coded[instructions] = out;
            }
            // Without AES the map has no entry for true; operator[] would add an empty one and the
            // comparison would fail.
            if (processorHasAes) {
                EXPECT_EQ(coded[true], coded[false]) << c.Name << " " << CipherModeName(mode).toStdString();
            }
        }
    }
    if (!processorHasAes)
        GTEST_SKIP() << "the processor has no AES instructions: only the Crypto++ path ran";
}

// The chains a class codes on its own (AES instructions, batched decoding, Blowfish's register chain)
// against the block function, for every key length and across several batches.
TEST(EncryptionModes, OwnChainsMatchTheBlockFunction) {
    // A row's Reference is used for several messages, so it must not carry state between them as
    // TestByteStream's does.
    struct TCase {
        const char* Name;
        TDECCipherClass (*Class)();
        QByteArray Key;
        TBlockFunction Reference;
    };
    // A 20-byte Rijndael key counts as one of 24 bytes with four zero bytes at the end, so its
    // reference is AES-192 on the filled key.
    const TCase cases[] = {
        {"AES-128", &TCipher_Rijndael::Class, Pattern(16, 1), CryptoppAes(Pattern(16, 1))},
        {"AES-192", &TCipher_Rijndael::Class, Pattern(24, 2), CryptoppAes(Pattern(24, 2))},
        {"AES-256", &TCipher_Rijndael::Class, Pattern(32, 3), CryptoppAes(Pattern(32, 3))},
        {"AES, 20-byte key", &TCipher_Rijndael::Class, Pattern(20, 4),
         CryptoppAes(Pattern(20, 4) + QByteArray(4, '\0'))},
        {"Blowfish", &TCipher_Blowfish::Class, Pattern(56, 5), CryptoppBlowfish(Pattern(56, 5))},
    };
    for (const TCase& c : cases) {
        const int b = c.Class()->Context().BufferSize;
        const QByteArray vector = Pattern(b, 6);
        for (const TCipherMode mode : {TCipherMode::cmCTSx, TCipherMode::cmCBCx}) {
            // For 16-byte units these are 48 bytes, without a tail, and 2085, with 130 units and a
            // 5-byte tail.
            for (const int length : {3 * b, 130 * b + 5}) {
                const std::string where = std::string(c.Name) + " " + CipherModeName(mode).toStdString() +
                                          " " + std::to_string(length);
                const QByteArray plain = Pattern(length, 7);
                const QByteArray coded = Encoded(*Keyed(c.Class(), mode, c.Key, vector), plain);
                EXPECT_EQ(coded, ReferenceEncode(mode, c.Reference, vector, plain, b)) << where;
                EXPECT_EQ(Decoded(*Keyed(c.Class(), mode, c.Key, vector), coded), plain) << where;
                QByteArray inPlace = coded;
                Keyed(c.Class(), mode, c.Key, vector)->Decode(inPlace.constData(), inPlace.data(), length);
                EXPECT_EQ(inPlace, plain) << where << " (in place)";
            }
        }
    }
}

struct TPiecesCase {
    const char* Name;
    std::vector<int> Pieces; // then the rest in one call
};

// The positioned modes take any pieces; the unit modes any pieces that are whole units.
TEST(EncryptionModes, PiecesGiveTheBytesOfOneCall) {
    for (int ci = 0; ci < CipherCaseCount; ++ci) {
        const TCipherCase& c = CipherCase(ci);
        const int b = c.Class()->Context().BufferSize;
        // For b = 8 the message has 53 bytes and the odd pieces stop at 1, 4, 12, 17, 34 and 36,
        // inside units and across their borders, with 17 bytes left for the last call. Empty
        // pieces must leave the position where it is.
        const TPiecesCase positioned[] = {
            {"single bytes", std::vector<int>(2 * b + 3, 1)},
            {"odd pieces", {1, 3, b, 5, 2 * b + 1, 2}},
            {"empty pieces", {0, b - 1, 0, 1, 0}},
            {"whole units", {b, b, 2 * b}},
        };
        // The 5 bytes beyond whole units come only in the last call; a tail any earlier would
        // leave the object Padded, and the next piece would be refused.
        const TPiecesCase units[] = {
            {"unit by unit", {b, b, b}},
            {"empty then units", {0, 2 * b, 0}},
        };
        const QByteArray plain = Pattern(6 * b + 5, 77);
        const auto check = [&](TCipherMode mode, const TPiecesCase& p) {
            const std::string where =
                std::string(c.Name) + " " + CipherModeName(mode).toStdString() + " " + p.Name;
            const QByteArray whole = Encoded(*Keyed(c.Class(), mode, c.Key), plain);
            const auto encoder = Keyed(c.Class(), mode, c.Key);
            const auto decoder = Keyed(c.Class(), mode, c.Key);
            QByteArray coded, decoded;
            qsizetype at = 0;
            std::vector<int> pieces = p.Pieces;
            // The last piece is the difference to the full length, so the listed ones must not add
            // up to more than 6 * b + 5.
            pieces.push_back(static_cast<int>(plain.size()) -
                             std::accumulate(pieces.begin(), pieces.end(), 0));
            for (const int piece : pieces) {
                const QByteArray part = Encoded(*encoder, plain.mid(at, piece));
                coded += part;
                // The decoder reads the one-call bytes and not coded, so a failure in encoding
                // does not show up as one in decoding.
                decoded += Decoded(*decoder, whole.mid(at, piece));
                at += piece;
            }
            EXPECT_EQ(coded, whole) << where;
            EXPECT_EQ(decoded, plain) << where;
        };
        for (const TCipherMode mode : {TCipherMode::cmCFBx, TCipherMode::cmOFBx, TCipherMode::cmCFSx,
                                       TCipherMode::cmCFB8, TCipherMode::cmOFB8, TCipherMode::cmCFS8})
            for (const TPiecesCase& p : positioned)
                check(mode, p);
        for (const TCipherMode mode : {TCipherMode::cmCTSx, TCipherMode::cmCBCx})
            for (const TPiecesCase& p : units)
                check(mode, p);
    }
}

TEST(EncryptionModes, CtsTailPadsAndDoneRepeatsIt) {
    const QByteArray key = Pattern(16, 1);
    const QByteArray five = Hex("0102030405");
    const auto cipher = Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCTSx, key);
    const QByteArray first = Encoded(*cipher, five);
    EXPECT_EQ(first.size(), 5);
    EXPECT_EQ(first, Encoded(*Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCFS8, key), five))
        << "a message shorter than a unit is all tail";
    EXPECT_EQ(cipher->State(), TDECCipher::TState::Padded);
    // Once a tail is coded the chain cannot go on, so a further message is refused until Done.
    EXPECT_EQ(RaisedText([&] { Encoded(*cipher, five); }),
              QStringLiteral("Cipher has already been padded, cannot process message"));
    cipher->Done();
    EXPECT_EQ(cipher->State(), TDECCipher::TState::Done);
    // Done brings back the starting vector as well as the key, hence the same five bytes.
    EXPECT_EQ(Encoded(*cipher, five), first);

    const auto decoder = Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCTSx, key);
    EXPECT_EQ(Decoded(*decoder, first), five);
    EXPECT_EQ(decoder->State(), TDECCipher::TState::Padded);
    EXPECT_EQ(RaisedText([&] { Decoded(*decoder, first); }),
              QStringLiteral("Cipher has already been padded, cannot process message"));

    const auto whole = Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCTSx, key);
    Encoded(*whole, Pattern(16));
    EXPECT_EQ(whole->State(), TDECCipher::TState::Encoding) << "whole units leave no tail";
}

TEST(EncryptionModes, EcbTailMustBeWholeBlocks) {
    const auto blowfish = Keyed(TCipher_Blowfish::Class(), TCipherMode::cmECBx, Pattern(16));
    EXPECT_EQ(RaisedText([&] { Encoded(*blowfish, Pattern(12)); }),
              QStringLiteral("Message length for cmECBx must be a multiple of 8 bytes"));
    // 12 bytes are one block and 4 over; the refused message still leaves the object Padded.
    EXPECT_EQ(blowfish->State(), TDECCipher::TState::Padded);

    const auto rijndael = Keyed(TCipher_Rijndael::Class(), TCipherMode::cmECBx, Pattern(16));
    EXPECT_EQ(RaisedText([&] { Decoded(*rijndael, Pattern(20)); }),
              QStringLiteral("Message length for cmECBx must be a multiple of 16 bytes"));

    const auto whole = Keyed(TCipher_Blowfish::Class(), TCipherMode::cmECBx, Pattern(16));
    Encoded(*whole, Pattern(16));
    EXPECT_EQ(whole->State(), TDECCipher::TState::Initialized) << "no tail leaves the state as it was";

    // One-byte blocks make every length whole, 13 included, and here the state does move on,
    // unlike with the block ciphers.
    const auto stream = Keyed(TTestByteCipher::Class(), TCipherMode::cmECBx, Pattern(8));
    Encoded(*stream, Pattern(13));
    EXPECT_EQ(stream->State(), TDECCipher::TState::Encoding);
}

// A cipher that changes its state while coding starts each message from its state after key set-up.
TEST(EncryptionModes, DoneRestartsEveryModeWithTheSameKeyStream) {
    for (int ci = 0; ci < CipherCaseCount; ++ci) {
        const TCipherCase& c = CipherCase(ci);
        const int b = c.Class()->Context().BufferSize;
        const QByteArray plain = Pattern(3 * b, 4);
        for (const TCipherMode mode : AllModes) {
            const auto cipher = Keyed(c.Class(), mode, c.Key);
            const QByteArray first = Encoded(*cipher, plain);
            // Without Done the chained modes would go on from the first message's register, and
            // the byte stream from its advanced state.
            cipher->Done();
            EXPECT_EQ(Encoded(*cipher, plain), first) << c.Name << " " << CipherModeName(mode).toStdString();
        }
    }
}

TEST(EncryptionModes, StatesAllowOnlyTheirDirection) {
    const auto cipher = TCipher_Blowfish::Class()->Create();
    EXPECT_EQ(cipher->State(), TDECCipher::TState::New);
    EXPECT_EQ(cipher->Mode(), TCipherMode::cmCTSx);
    const QString invalid = QStringLiteral("Cipher is not in valid state for this action");
    EXPECT_EQ(RaisedText([&] { Encoded(*cipher, Pattern(8)); }), invalid);
    cipher->Done();
    EXPECT_EQ(RaisedText([&] { Encoded(*cipher, Pattern(8)); }), invalid) << "no key to start again from";

    cipher->Init(Pattern(16));
    EXPECT_EQ(cipher->State(), TDECCipher::TState::Initialized);
    // Eight bytes are one Blowfish unit, so there is no tail to turn Encoding into Padded, and the
    // refusal comes from the direction.
    Encoded(*cipher, Pattern(8));
    EXPECT_EQ(RaisedText([&] { Decoded(*cipher, Pattern(8)); }), invalid);
    cipher->Done();
    Decoded(*cipher, Pattern(8));
    EXPECT_EQ(cipher->State(), TDECCipher::TState::Decoding);
    EXPECT_EQ(RaisedText([&] { Encoded(*cipher, Pattern(8)); }), invalid);

    // Changing the mode finishes the message.
    cipher->SetMode(TCipherMode::cmCFBx);
    EXPECT_EQ(cipher->State(), TDECCipher::TState::Done);
    // The object was at Done, from where a message could start, so the refusal below is Protect's
    // doing.
    cipher->Protect();
    EXPECT_EQ(cipher->State(), TDECCipher::TState::New);
    EXPECT_EQ(RaisedText([&] { Decoded(*cipher, Pattern(8)); }), invalid);
}

// A positioned mode left halfway through a unit must not lend its used key stream to the next key.
TEST(EncryptionModes, InitForgetsThePositionOfTheMessageBefore) {
    const QByteArray key = Pattern(16, 3);
    const auto reused = Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCFBx, Pattern(16, 4));
    // 3 of 8 bytes leave the position inside a unit; if Init kept it, the next message would start
    // with old key stream.
    Encoded(*reused, Pattern(3));
    reused->Init(key);
    EXPECT_EQ(Encoded(*reused, Pattern(20)),
              Encoded(*Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCFBx, key), Pattern(20)));
}

TEST(EncryptionModes, VectorSetUp) {
    const QByteArray key = Pattern(16, 12);
    const QByteArray plain = Pattern(24, 13);
    const auto withVector = [&](const QByteArray& vector, quint8 filler) {
        const auto cipher = TCipher_Blowfish::Class()->Create();
        cipher->SetMode(TCipherMode::cmCBCx);
        cipher->Init(key, vector, filler);
        return Encoded(*cipher, plain);
    };
    // No vector: the encoding of a unit of filler bytes.
    const QByteArray encodedFiller = CryptoppBlowfish(key)(QByteArray(8, '\xFF'));
    // A vector passed in is used as it stands and only the filler unit is encoded; otherwise
    // encodedFiller would be encoded twice and the two sides would differ.
    EXPECT_EQ(withVector({}, 0xFF), withVector(encodedFiller, 0));
    EXPECT_EQ(withVector({}, 0xFF),
              Encoded(*Keyed(TCipher_Blowfish::Class(), TCipherMode::cmCBCx, key), plain));
    // A short vector keeps the filler in the rest of the unit.
    EXPECT_EQ(withVector(Hex("010203"), 0x5A), withVector(Hex("0102035a5a5a5a5a"), 0));
    EXPECT_NE(withVector(Hex("010203"), 0x5A), withVector(Hex("010203"), 0x5B));
}

TEST(EncryptionModes, InitRefusesOversizeKeysAndVectors) {
    struct TCase {
        const char* Name;
        TDECCipherClass (*Class)();
        int KeySize;
        int VectorSize;
        const char* Text;
    };
    // Each row is one past a single limit: 56 and 32 bytes of key, 8 and 16 of vector. The vector
    // rows use the longest allowed key, so it is the vector that is refused.
    const TCase cases[] = {
        {"Blowfish key", &TCipher_Blowfish::Class, 57, 0,
         "Keymaterial is too large for use (Security Issue)"},
        {"Rijndael key", &TCipher_Rijndael::Class, 33, 0,
         "Keymaterial is too large for use (Security Issue)"},
        {"Blowfish vector", &TCipher_Blowfish::Class, 56, 9,
         "Initvector is too large for use (Security Issue)"},
        {"Rijndael vector", &TCipher_Rijndael::Class, 32, 17,
         "Initvector is too large for use (Security Issue)"},
    };
    for (const TCase& c : cases) {
        const auto cipher = c.Class()->Create();
        // A working key goes in first, so New afterwards means that the failed Init also undid the
        // earlier one.
        cipher->Init(Pattern(8));
        EXPECT_EQ(RaisedText([&] { cipher->Init(Pattern(c.KeySize), Pattern(c.VectorSize)); }),
                  QLatin1StringView(c.Text))
            << c.Name;
        EXPECT_EQ(cipher->State(), TDECCipher::TState::New) << c.Name;
        EXPECT_NO_THROW(
            cipher->Init(Pattern(c.Class()->Context().KeySize), Pattern(c.Class()->Context().BufferSize)))
            << c.Name << " at the limits";
    }
}

} // namespace
