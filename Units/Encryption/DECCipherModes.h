#pragma once
// The nine chaining modes of TDECCipher: how a message is cut into units, chained through the feedback
// and finished with a tail, and the state each leaves. Only TDECCipher's Encode and Decode call them,
// after checking the state.

#include <QtGlobal>

class TDECCipher;
enum class TCipherMode : quint8;

struct TDECCipherModes {
    // Code `size` bytes in the cipher's mode; source and dest may be the same memory. cmECBx raises for a
    // tail that is not a multiple of BlockSize.
    static void Encode(TDECCipher& cipher, const uchar* source, uchar* dest, qsizetype size);
    static void Decode(TDECCipher& cipher, const uchar* source, uchar* dest, qsizetype size);

private:
    static qsizetype EncodeChained(TDECCipher& cipher, TCipherMode mode, const uchar* source, uchar* dest,
                                   qsizetype size);
    static qsizetype DecodeChained(TDECCipher& cipher, TCipherMode mode, const uchar* source, uchar* dest,
                                   qsizetype size);
};
