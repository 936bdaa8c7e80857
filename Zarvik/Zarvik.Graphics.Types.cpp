/*
 * Gives pixel routines typed access to QImage rows and builds the table that combines two alphas.
 * The public functions pair a row type with the one QImage format whose bytes match it, and RowsOf
 * or RowOf checks that format before casting, so a wrong layout throws instead of being misread.
 */
#include "Zarvik.Graphics.Types.h"

#include "uExceptions.h"

namespace Zarvik {

namespace {

template <typename TRow> std::vector<TRow*> RowsOf(QImage& bitmap, QImage::Format format, const char* what) {
    if (bitmap.isNull())
        return {};
    if (bitmap.format() != format)
        throw Exception(QStringLiteral("The picture is not a %1 bitmap").arg(QLatin1String(what)));
    std::vector<TRow*> rows(static_cast<size_t>(bitmap.height()));
    // The pointers hold only while the image keeps this buffer; converting, resizing or detaching
    // it afterwards leaves them dangling.
    uchar* first = bitmap.bits(); // detaches once; scanLine would test sharing on every row
    const qsizetype stride = bitmap.bytesPerLine();
    for (int y = 0; y < bitmap.height(); ++y)
        rows[static_cast<size_t>(y)] = reinterpret_cast<TRow*>(first + stride * y);
    return rows;
}

template <typename TRow> TRow* RowOf(QImage& bitmap, int row, QImage::Format format, const char* what) {
    if (bitmap.isNull() || bitmap.format() != format)
        throw Exception(QStringLiteral("The picture is not a %1 bitmap").arg(QLatin1String(what)));
    if (row < 0 || row >= bitmap.height())
        throw Exception(QStringLiteral("Scan line index out of range"));
    // scanLine detaches a shared image, so writing through the row does not reach other copies.
    return reinterpret_cast<TRow*>(bitmap.scanLine(row));
}

} // namespace

PARGBArray ScanLines24(QImage& bitmap) {
    return RowsOf<TRGB>(bitmap, QImage::Format_BGR888, "24-bit");
}

PARGB32Array ScanLines32(QImage& bitmap) {
    return RowsOf<TRGB32>(bitmap, QImage::Format_ARGB32, "32-bit");
}

PARGB ScanLine24(QImage& bitmap, int row) {
    return RowOf<TRGB>(bitmap, row, QImage::Format_BGR888, "24-bit");
}

PARGB32 ScanLine32(QImage& bitmap, int row) {
    return RowOf<TRGB32>(bitmap, row, QImage::Format_ARGB32, "32-bit");
}

const TAlphaSumTable& InitAlphaSumTable() {
    static const TAlphaSumTable table = [] {
        TAlphaSumTable built{};
        // Alpha 128 over 128 gives 128 + 16383 / 255 = 192. With either alpha 0 the other comes
        // back, and the sum stays within 255.
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                built[static_cast<size_t>(a * 256 + b)] =
                    static_cast<uint8_t>(a + (b * (255 - a) + 127) / 255);
        return built;
    }();
    return table;
}

} // namespace Zarvik
