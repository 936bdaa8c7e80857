#pragma once
// The pixel and row types of every pixel routine, and the table that combines two alpha values.
// Rows are reached through arrays of row pointers, top row first, taken from a QImage of the matching
// layout (24 bits: Format_BGR888; 32 bits: Format_ARGB32, straight alpha).

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

namespace Zarvik {

#pragma pack(push, 1)
struct TRGB {
    uint8_t b, g, r;
};
struct TRGB32 {
    uint8_t b, g, r, l; // l: alpha
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGB32) == 4);

using PARGB = TRGB*; // one row of 24-bit pixels
using PARGBArray = std::vector<PARGB>;
using PARGB32 = TRGB32*; // one row of 32-bit pixels
using PARGB32Array = std::vector<PARGB32>;

// The row pointers of a picture (detaching it once). Exception when the picture is not of the layout
// named; a null picture gives no rows.
PARGBArray ScanLines24(QImage& bitmap);
PARGB32Array ScanLines32(QImage& bitmap);
// One row; Exception for a row outside the picture or a picture of another layout.
PARGB ScanLine24(QImage& bitmap, int row);
PARGB32 ScanLine32(QImage& bitmap, int row);

// Entry [a * 256 + b]: the coverage of alpha b drawn over alpha a, a + (b * (255 - a) + 127) div 255.
using TAlphaSumTable = std::array<uint8_t, 65536>;
// Built once on first use, safely from any thread.
const TAlphaSumTable& InitAlphaSumTable();

} // namespace Zarvik
