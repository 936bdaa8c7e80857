/*
 * Encrypts runs of 16-byte units in a feedback chain with the processor's AES instructions. A
 * caller asks AesNIAvailable first, has ExpandAesNIKeys fill a TAesNIKeys, then passes it to
 * AesNIEncodeChain, which picks the loop compiled for that round count. The feedback buffer
 * carries the chain from one call to the next. On other processor families the same functions
 * report the instructions as unavailable and encode nothing.
 */
#include "DECAesNI.h"

#include "uSecureMemory.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMORIA_HAS_AESNI_CODE 1
#endif

namespace {

constexpr int UnitSize = 16;

std::atomic<bool> AesNIAllowed{true};

#ifdef LUMORIA_HAS_AESNI_CODE

// The S-box of each byte of a word: the key generation instruction puts that of its word 1 in word 0.
__attribute__((target("aes"))) quint32 SubWord(quint32 word) {
    const __m128i assisted = _mm_aeskeygenassist_si128(_mm_set_epi32(0, 0, static_cast<int>(word), 0), 0);
    return static_cast<quint32>(_mm_cvtsi128_si32(assisted));
}

// One unit through all rounds.
__attribute__((target("aes"))) inline __m128i EncryptUnit(__m128i unit, const __m128i* keys, int rounds) {
    // Uses rounds + 1 keys: for 10 rounds, key 0 is mixed in here, keys 1 to 9 drive the loop and
    // key 10 the differing last round.
    unit = _mm_xor_si128(unit, keys[0]);
    for (int r = 1; r < rounds; ++r)
        unit = _mm_aesenc_si128(unit, keys[r]);
    return _mm_aesenclast_si128(unit, keys[rounds]);
}

template <int Rounds>
__attribute__((target("aes"))) qsizetype EncodeChain(const TAesNIKeys& keys, bool gatherFeedback,
                                                     const uchar* source, uchar* dest, qsizetype size,
                                                     uchar* feedback) {
    __m128i k[Rounds + 1];
    // The aligned load relies on the 16-byte alignment of RoundKeys.
    for (int r = 0; r <= Rounds; ++r)
        k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(keys.RoundKeys[r]));
    __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(feedback));
    qsizetype i = 0;
    // A trailing part unit is left alone: size 40 encodes 32 bytes and returns 32.
    for (; size - i >= UnitSize; i += UnitSize) {
        // Read before the store below, so encoding in place works.
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i c = EncryptUnit(_mm_xor_si128(p, f), k, Rounds);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), c);
        f = gatherFeedback ? _mm_xor_si128(f, c) : c;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(feedback), f);
    // The round keys leave no copy on the stack.
    SecureZeroMemory(k, sizeof(k));
    return i;
}

#endif

} // namespace

bool AesNIAvailable() {
#ifdef LUMORIA_HAS_AESNI_CODE
    static const bool available = __builtin_cpu_supports("aes");
    return available && AesNIAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

bool AllowAesNI(bool allowed) {
    // Handing back the old value lets a test restore it.
    return AesNIAllowed.exchange(allowed);
}

TAesNIKeys::~TAesNIKeys() {
    SecureZeroMemory(RoundKeys, sizeof(RoundKeys));
}

void ExpandAesNIKeys(const uchar* key, int keySize, TAesNIKeys& keys) {
    Q_ASSERT(keySize == 16 || keySize == 24 || keySize == 32);
#ifdef LUMORIA_HAS_AESNI_CODE
    // FIPS 197 key expansion over words whose first byte is the lowest, as the units lie in memory.
    const int nk = keySize / 4;
    // Key sizes 16, 24 and 32 give 10, 12 and 14 rounds.
    keys.Rounds = nk + 6;
    const int wordCount = 4 * (keys.Rounds + 1);
    // Room for the longest schedule, 4 * (14 + 1) words.
    quint32 w[60];
    std::memcpy(w, key, static_cast<std::size_t>(keySize));
    quint32 rcon = 1;
    for (int i = nk; i < wordCount; ++i) {
        quint32 t = w[i - 1];
        if (i % nk == 0) {
            // With the first byte lowest, this rotation turns bytes 01 02 03 04 into 02 03 04 01,
            // and rcon lands on the first byte.
            t = SubWord((t >> 8) | (t << 24)) ^ rcon;
            // Doubles within one byte: 0x80 becomes 0x100 ^ 0x11B = 0x1B.
            rcon = (rcon << 1) ^ ((rcon & 0x80) ? 0x11B : 0);
        } else if (nk > 6 && i % nk == 4) {
            // Only 32-byte keys get this extra substitution, midway through each group of eight
            // words.
            t = SubWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    std::memcpy(keys.RoundKeys, w, static_cast<std::size_t>(wordCount) * 4);
    SecureZeroMemory(w, sizeof(w));
#else
    Q_UNUSED(key);
    Q_UNUSED(keySize);
    Q_UNUSED(keys);
#endif
}

qsizetype AesNIEncodeChain(const TAesNIKeys& keys, bool gatherFeedback, const uchar* source, uchar* dest,
                           qsizetype size, uchar* feedback) {
#ifdef LUMORIA_HAS_AESNI_CODE
    // The round count fixed at compile time lets the compiler keep every round key in a register.
    switch (keys.Rounds) {
    case 10:
        return EncodeChain<10>(keys, gatherFeedback, source, dest, size, feedback);
    case 12:
        return EncodeChain<12>(keys, gatherFeedback, source, dest, size, feedback);
    case 14:
        return EncodeChain<14>(keys, gatherFeedback, source, dest, size, feedback);
    default:
        break;
    }
#else
    Q_UNUSED(keys);
    Q_UNUSED(gatherFeedback);
    Q_UNUSED(source);
    Q_UNUSED(dest);
    Q_UNUSED(size);
    Q_UNUSED(feedback);
#endif
    // Keys never expanded have Rounds 0 and end here, with dest and feedback untouched.
    return 0;
}
