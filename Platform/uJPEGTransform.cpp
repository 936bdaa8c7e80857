/*
 * Turns JPEGs by whole quarter turns through libjpeg-turbo and estimates the quality a JPEG was
 * saved at. TransformJPEG runs CheckJPEGTransform first, so a picture whose size forbids a perfect
 * turn is told apart from one that cannot be read before any output is produced. JPEGQuality takes
 * a separate path without the library: it walks the marker segments for quantization table 0 and
 * compares it with the table each quality would give. Nothing is kept between calls; each library
 * handle lives for one call.
 */
#include "uJPEGTransform.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace {

using TTurboHandle = std::unique_ptr<void, int (*)(tjhandle)>;

int TurboOp(TJPEGTransformOp op) {
    switch (op) {
    case TJPEGTransformOp::jtRotate90:
        return TJXOP_ROT90;
    case TJPEGTransformOp::jtRotate180:
        return TJXOP_ROT180;
    case TJPEGTransformOp::jtRotate270:
        return TJXOP_ROT270;
    }
    return TJXOP_NONE;
}

// The luminance table of the JPEG standard (its annex K), in zigzag order as files store it.
constexpr std::array<int, 64> StandardLuminance = {
    16, 11,  12, 14, 12, 10, 16,  14,  13,  14, 18, 17,  16,  19,  24,  40,  26, 24,  22,  22, 24, 49,
    35, 37,  29, 40, 58, 51, 61,  60,  57,  51, 56, 55,  64,  72,  92,  78,  64, 68,  87,  69, 55, 56,
    80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

// The first table (number 0) of the DQT segments before the first scan; false when there is none.
bool ReadLuminanceTable(const QByteArray& bytes, std::array<int, 64>& table) {
    // Plain char may be signed, so without the cast a 0xFF byte would compare as -1 and no marker
    // would match.
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    // `at` stands on a segment's 0xFF at each step, and the bound keeps the marker and both length
    // bytes readable.
    for (qsizetype at = 2; at + 4 <= bytes.size();) {
        if (byte(at) != 0xFF)
            return false;
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // Start of scan or end of image: entropy-coded data or nothing follows, so the search
        // ends.
        if (marker == 0xDA || marker == 0xD9)
            return false;
        // The length counts its own two bytes but not the two of the marker, hence the next
        // segment at `at + 2 + length`.
        const qsizetype length = (byte(at + 2) << 8) | byte(at + 3);
        if (length < 2 || at + 2 + length > bytes.size())
            return false;
        if (marker == 0xDB) {
            // One segment may hold several tables, each a byte with precision and number, then 64
            // entries of one or two bytes. With a single 8-bit table the length is 2 + 1 + 64 =
            // 67, so the table ends exactly at the segment's end, `at + 69`, and passes the check.
            for (qsizetype p = at + 4; p < at + 2 + length;) {
                const int precision = byte(p) >> 4;
                const int id = byte(p) & 15;
                const qsizetype size = precision ? 128 : 64;
                if (p + 1 + size > at + 2 + length)
                    return false;
                if (id == 0) {
                    for (int i = 0; i < 64; ++i)
                        table[i] =
                            precision ? (byte(p + 1 + 2 * i) << 8) | byte(p + 2 + 2 * i) : byte(p + 1 + i);
                    return true;
                }
                p += 1 + size;
            }
        }
        at += 2 + length;
    }
    return false;
}

} // namespace

// Tries all 100 qualities and keeps the one whose scaled table has the smallest sum of absolute
// differences. Both tables are in zigzag order, so entries compare index by index.
int JPEGQuality(const QByteArray& bytes) {
    std::array<int, 64> table{};
    if (!ReadLuminanceTable(bytes, table))
        return 0;
    int best = 0;
    long bestError = -1;
    for (int quality = 1; quality <= 100; ++quality) {
        // libjpeg's own scaling of the standard table (jpeg_quality_scaling, baseline values).
        const long scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        // For the first entry, 16: quality 25 has scale 200 and gives (3200 + 50) / 100 = 32,
        // quality 90 has scale 20 and gives 370 / 100 = 3. At quality 100 the scale is 0 and the
        // clamp raises every entry to 1, as a divisor must not be 0.
        long error = 0;
        for (int i = 0; i < 64; ++i) {
            const long value = std::clamp((StandardLuminance[i] * scale + 50) / 100, 1L, 255L);
            error += std::labs(value - table[i]);
        }
        // A negative bestError means nothing was compared yet; on equal errors the higher quality
        // wins, because the loop climbs.
        if (bestError < 0 || error <= bestError) {
            best = quality;
            bestError = error;
        }
    }
    return best;
}

TJPEGTransformResult CheckJPEGTransform(const QByteArray& bytes, TJPEGTransformOp op) {
    if (bytes.size() < 4)
        return TJPEGTransformResult::Failed;
    // The deleter runs on every return path, so the early exits below need no cleanup.
    TTurboHandle handle(tjInitTransform(), tjDestroy);
    if (!handle)
        return TJPEGTransformResult::Failed;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());

    // The header tells whether the turn can be perfect: libjpeg-turbo would refuse it with the
    // same flag, but only through an error text, which is no way to tell "imperfect" from "damaged".
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsamp, &colorspace) != 0 ||
        width <= 0 || height <= 0)
        return TJPEGTransformResult::Failed;
    // A subsampling outside this range has no entry in the MCU tables, so the size test is
    // skipped; TJXOPT_PERFECT in TransformJPEG still applies.
    if (subsamp >= 0 && subsamp < TJ_NUMSAMP) {
        const int mcuWidth = tjMCUWidth[subsamp];
        const int mcuHeight = tjMCUHeight[subsamp];
        // A partial block may stay at the right or bottom edge only: turning by 90 brings the bottom
        // edge to the left, by 270 the right edge to the top, by 180 both.
        const bool heightMatters = op != TJPEGTransformOp::jtRotate270;
        const bool widthMatters = op != TJPEGTransformOp::jtRotate90;
        // With 16x16 blocks (4:2:0) a 1600x1000 picture has 1000 % 16 = 8 rows left over: turns by
        // 90 and 180 are imperfect, the turn by 270 is not.
        if ((widthMatters && width % mcuWidth != 0) || (heightMatters && height % mcuHeight != 0))
            return TJPEGTransformResult::Imperfect;
    }
    return TJPEGTransformResult::Done;
}

TJPEGTransformResult TransformJPEG(const QByteArray& bytes, TJPEGTransformOp op, QByteArray& out) {
    if (const TJPEGTransformResult check = CheckJPEGTransform(bytes, op); check != TJPEGTransformResult::Done)
        return check;
    TTurboHandle handle(tjInitTransform(), tjDestroy);
    if (!handle)
        return TJPEGTransformResult::Failed;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());

    // Zeroed, so no crop region and no coefficient filter are set.
    tjtransform transform{};
    transform.op = TurboOp(op);
    transform.options = TJXOPT_PERFECT;
    // A null buffer of size 0 makes tjTransform allocate the output itself, which then has to be
    // released with tjFree.
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    const int status = tjTransform(handle.get(), data, size, 1, &buffer, &bufferSize, &transform, 0);
    if (status != 0 || !buffer) {
        tjFree(buffer);
        return TJPEGTransformResult::Failed;
    }
    // This constructor copies the bytes, so the library's buffer can be freed right after.
    out = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(bufferSize));
    tjFree(buffer);
    return TJPEGTransformResult::Done;
}

// For an unknown code `op` keeps its former value, so callers must look at the result first.
bool RotationToTransformOp(int rotation, TJPEGTransformOp& op) {
    switch (rotation) {
    case 1:
        op = TJPEGTransformOp::jtRotate90;
        return true;
    case 2:
        op = TJPEGTransformOp::jtRotate180;
        return true;
    case 3:
        op = TJPEGTransformOp::jtRotate270;
        return true;
    default:
        return false;
    }
}
