#include "DECCipherModes.h"

#include "DECCipher.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr auto MessageLengthText = "Message length for %1 must be a multiple of %2 bytes";
// A byte stream cipher takes cmECBx data in one call; calls are kept within int.
constexpr qsizetype LargestStreamCall = qsizetype(1) << 30;

using TState = TDECCipher::TState;

// The chaining unit of one cipher: feedback F, scratch W (key stream bytes), unit size B, and how many
// bytes of the current key stream unit the positioned modes have used.
struct TUnit {
    uchar* F;
    uchar* W;
    int B;
    int& Position;
};

inline void ShiftFeedback(TUnit& u) {
    std::memmove(u.F, u.F + 1, static_cast<std::size_t>(u.B - 1));
}

// The byte modes: one unit encoding per byte, of which only the first byte is used.

template <class TEncodeUnit>
void EncodeCFB8(TUnit& u, const TEncodeUnit& e, const uchar* s, uchar* d, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        e(u.F, u.W);
        const uchar c = s[i] ^ u.W[0];
        ShiftFeedback(u);
        u.F[u.B - 1] = c;
        d[i] = c;
    }
}

template <class TEncodeUnit>
void DecodeCFB8(TUnit& u, const TEncodeUnit& e, const uchar* s, uchar* d, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = s[i];
        e(u.F, u.W);
        ShiftFeedback(u);
        u.F[u.B - 1] = c;
        d[i] = c ^ u.W[0];
    }
}

template <class TEncodeUnit>
void CodeOFB8(TUnit& u, const TEncodeUnit& e, const uchar* s, uchar* d, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        e(u.F, u.W);
        ShiftFeedback(u);
        u.F[u.B - 1] = u.W[0];
        d[i] = s[i] ^ u.W[0];
    }
}

// Unlike cmCFB8, the last feedback byte keeps its old value folded with the ciphertext.
template <class TEncodeUnit>
void EncodeCFS8(TUnit& u, const TEncodeUnit& e, const uchar* s, uchar* d, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        e(u.F, u.W);
        const uchar c = s[i] ^ u.W[0];
        ShiftFeedback(u);
        u.F[u.B - 1] ^= c;
        d[i] = c;
    }
}

template <class TEncodeUnit>
void DecodeCFS8(TUnit& u, const TEncodeUnit& e, const uchar* s, uchar* d, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = s[i];
        e(u.F, u.W);
        ShiftFeedback(u);
        u.F[u.B - 1] ^= c;
        d[i] = c ^ u.W[0];
    }
}

// The unit modes code whole units while at least B bytes remain and return how many bytes they did.
// The plain text is xored into dest and coded there, so dest may be the source.

template <class TEncodeUnit>
qsizetype EncodeCBCUnits(TUnit& u, const TEncodeUnit& e, const uchar* s, uchar* d, qsizetype size) {
    qsizetype i = 0;
    for (; size - i >= u.B; i += u.B) {
        XorBytes(s + i, u.F, u.B, d + i);
        e(d + i, d + i);
        std::memcpy(u.F, d + i, static_cast<std::size_t>(u.B));
    }
    return i;
}

template <class TDecodeUnit>
qsizetype DecodeCBCUnits(TUnit& u, const TDecodeUnit& dec, const uchar* s, uchar* d, qsizetype size) {
    qsizetype i = 0;
    for (; size - i >= u.B; i += u.B) {
        dec(s + i, u.W);
        for (int k = 0; k < u.B; ++k) {
            const uchar c = s[i + k];
            d[i + k] = u.W[k] ^ u.F[k];
            u.F[k] = c;
        }
    }
    return i;
}

// The feedback gathers every ciphertext unit instead of becoming the last one.
template <class TEncodeUnit>
qsizetype EncodeCTSUnits(TUnit& u, const TEncodeUnit& e, const uchar* s, uchar* d, qsizetype size) {
    qsizetype i = 0;
    for (; size - i >= u.B; i += u.B) {
        XorBytes(s + i, u.F, u.B, d + i);
        e(d + i, d + i);
        XorBytes(u.F, d + i, u.B, u.F);
    }
    return i;
}

template <class TDecodeUnit>
qsizetype DecodeCTSUnits(TUnit& u, const TDecodeUnit& dec, const uchar* s, uchar* d, qsizetype size) {
    qsizetype i = 0;
    for (; size - i >= u.B; i += u.B) {
        dec(s + i, u.W);
        for (int k = 0; k < u.B; ++k) {
            const uchar c = s[i + k];
            d[i + k] = u.W[k] ^ u.F[k];
            u.F[k] ^= c;
        }
    }
    return i;
}

// cmCFBx, cmOFBx and cmCFSx take data in pieces of any size: a piece first uses up the rest of the
// current key stream unit, and its last 1..B bytes start a new one.
enum class TPositioned { CFB, OFB, CFS };

// Codes n bytes with key stream bytes from `offset` on and feeds the ciphertext back.
void CodeWithKeyStream(TUnit& u, TPositioned kind, bool encode, const uchar* s, uchar* d, int offset, int n) {
    const uchar* key = kind == TPositioned::OFB ? u.F : u.W;
    for (int k = 0; k < n; ++k) {
        const uchar in = s[k];
        const uchar out = in ^ key[offset + k];
        d[k] = out;
        const uchar c = encode ? out : in;
        if (kind == TPositioned::CFB)
            u.F[offset + k] = c;
        else if (kind == TPositioned::CFS)
            u.F[offset + k] ^= c;
    }
}

template <class TEncodeUnit>
void CodePositioned(TUnit& u, const TEncodeUnit& e, TPositioned kind, bool encode, const uchar* s, uchar* d,
                    qsizetype size) {
    const auto nextKeyUnit = [&] { e(u.F, kind == TPositioned::OFB ? u.F : u.W); };
    qsizetype i = 0;
    if (u.Position > 0) {
        const int n = static_cast<int>(std::min<qsizetype>(u.B - u.Position, size));
        CodeWithKeyStream(u, kind, encode, s, d, u.Position, n);
        u.Position += n;
        if (u.Position < u.B)
            return;
        u.Position = 0;
        i = n;
    }
    for (; size - i > u.B; i += u.B) {
        nextKeyUnit();
        CodeWithKeyStream(u, kind, encode, s + i, d + i, 0, u.B);
    }
    if (size - i > 0) {
        const int rest = static_cast<int>(size - i);
        nextKeyUnit();
        CodeWithKeyStream(u, kind, encode, s + i, d + i, 0, rest);
        u.Position = rest;
    }
}

// cmECBx: a byte stream cipher codes everything at once; a block cipher whole units and then a tail
// that must be a multiple of its BlockSize. Without a tail the state stays as it was.
template <class TCodeBlock>
void CodeECB(const TCodeBlock& code, int bufferSize, int blockSize, TState& state, TState codingState,
             const uchar* s, uchar* d, qsizetype size) {
    if (blockSize == 1) {
        for (qsizetype i = 0; i < size; i += LargestStreamCall)
            code(s + i, d + i, static_cast<int>(std::min(LargestStreamCall, size - i)));
        state = codingState;
        return;
    }
    qsizetype i = 0;
    for (; size - i >= bufferSize; i += bufferSize)
        code(s + i, d + i, bufferSize);
    const qsizetype tail = size - i;
    if (tail == 0)
        return;
    if (tail % blockSize != 0) {
        state = TState::Padded;
        throw EDECException(
            QString::fromLatin1(MessageLengthText).arg(CipherModeName(TCipherMode::cmECBx)).arg(blockSize));
    }
    code(s + i, d + i, static_cast<int>(tail));
    state = codingState;
}

} // namespace

// The class's own chaining of whole units first; the modes go on from where it stopped.
qsizetype TDECCipherModes::EncodeChained(TDECCipher& cipher, TCipherMode mode, const uchar* s, uchar* d,
                                         qsizetype size) {
    const qsizetype done = cipher.EncodeChainedUnits(mode, s, d, size, cipher.FFeedback);
    Q_ASSERT(done >= 0 && done <= size && done % cipher.FBufferSize == 0);
    return done;
}

qsizetype TDECCipherModes::DecodeChained(TDECCipher& cipher, TCipherMode mode, const uchar* s, uchar* d,
                                         qsizetype size) {
    const qsizetype done = cipher.DecodeChainedUnits(mode, s, d, size, cipher.FFeedback);
    Q_ASSERT(done >= 0 && done <= size && done % cipher.FBufferSize == 0);
    return done;
}

void TDECCipherModes::Encode(TDECCipher& cipher, const uchar* s, uchar* d, qsizetype size) {
    const int b = cipher.FBufferSize;
    const auto code = [&cipher](const uchar* from, uchar* to, int n) { cipher.EncodeBlock(from, to, n); };
    const auto e = [&cipher, b](const uchar* from, uchar* to) { cipher.EncodeBlock(from, to, b); };
    TUnit u{cipher.FFeedback, cipher.FScratch, b, cipher.FBufferPosition};
    TState& state = cipher.FState;
    switch (cipher.FMode) {
    case TCipherMode::cmECBx:
        CodeECB(code, b, cipher.Context().BlockSize, state, TState::Encoding, s, d, size);
        return;
    case TCipherMode::cmCBCx: {
        const qsizetype fast = EncodeChained(cipher, TCipherMode::cmCBCx, s, d, size);
        const qsizetype done = fast + EncodeCBCUnits(u, e, s + fast, d + fast, size - fast);
        EncodeCFB8(u, e, s + done, d + done, size - done);
        state = done < size ? TState::Padded : TState::Encoding;
        return;
    }
    case TCipherMode::cmCTSx: {
        const qsizetype fast = EncodeChained(cipher, TCipherMode::cmCTSx, s, d, size);
        const qsizetype done = fast + EncodeCTSUnits(u, e, s + fast, d + fast, size - fast);
        EncodeCFS8(u, e, s + done, d + done, size - done);
        state = done < size ? TState::Padded : TState::Encoding;
        return;
    }
    case TCipherMode::cmCFB8:
        EncodeCFB8(u, e, s, d, size);
        break;
    case TCipherMode::cmOFB8:
        CodeOFB8(u, e, s, d, size);
        break;
    case TCipherMode::cmCFS8:
        EncodeCFS8(u, e, s, d, size);
        break;
    case TCipherMode::cmCFBx:
        CodePositioned(u, e, TPositioned::CFB, true, s, d, size);
        break;
    case TCipherMode::cmOFBx:
        CodePositioned(u, e, TPositioned::OFB, true, s, d, size);
        break;
    case TCipherMode::cmCFSx:
        CodePositioned(u, e, TPositioned::CFS, true, s, d, size);
        break;
    }
    state = TState::Encoding;
}

void TDECCipherModes::Decode(TDECCipher& cipher, const uchar* s, uchar* d, qsizetype size) {
    const int b = cipher.FBufferSize;
    const auto code = [&cipher](const uchar* from, uchar* to, int n) { cipher.DecodeBlock(from, to, n); };
    const auto e = [&cipher, b](const uchar* from, uchar* to) { cipher.EncodeBlock(from, to, b); };
    const auto dec = [&cipher, b](const uchar* from, uchar* to) { cipher.DecodeBlock(from, to, b); };
    TUnit u{cipher.FFeedback, cipher.FScratch, b, cipher.FBufferPosition};
    TState& state = cipher.FState;
    switch (cipher.FMode) {
    case TCipherMode::cmECBx:
        CodeECB(code, b, cipher.Context().BlockSize, state, TState::Decoding, s, d, size);
        return;
    case TCipherMode::cmCBCx: {
        const qsizetype fast = DecodeChained(cipher, TCipherMode::cmCBCx, s, d, size);
        const qsizetype done = fast + DecodeCBCUnits(u, dec, s + fast, d + fast, size - fast);
        DecodeCFB8(u, e, s + done, d + done, size - done);
        state = done < size ? TState::Padded : TState::Decoding;
        return;
    }
    case TCipherMode::cmCTSx: {
        const qsizetype fast = DecodeChained(cipher, TCipherMode::cmCTSx, s, d, size);
        const qsizetype done = fast + DecodeCTSUnits(u, dec, s + fast, d + fast, size - fast);
        DecodeCFS8(u, e, s + done, d + done, size - done);
        state = done < size ? TState::Padded : TState::Decoding;
        return;
    }
    case TCipherMode::cmCFB8:
        DecodeCFB8(u, e, s, d, size);
        break;
    case TCipherMode::cmOFB8:
        CodeOFB8(u, e, s, d, size);
        break;
    case TCipherMode::cmCFS8:
        DecodeCFS8(u, e, s, d, size);
        break;
    case TCipherMode::cmCFBx:
        CodePositioned(u, e, TPositioned::CFB, false, s, d, size);
        break;
    case TCipherMode::cmOFBx:
        CodePositioned(u, e, TPositioned::OFB, false, s, d, size);
        break;
    case TCipherMode::cmCFSx:
        CodePositioned(u, e, TPositioned::CFS, false, s, d, size);
        break;
    }
    state = TState::Decoding;
}
