/*
 * Mixes the source with a blurred copy of itself, with an edge map deciding the shares. The map is
 * made by a matrix filter and blurred with radius 2, so it also marks pixels near an edge; dest is
 * blurred with radius 3 and then overwritten by the mix. The source must stay unchanged until the
 * last loop, which reads it again.
 */
#include "OptimizeImageUnit.h"

#include "EffectsFilters.h"
#include "GBlur2.h"
#include "uEffectPixels.h"
#include "uPixelFormat.h"

using namespace Zarvik;
using namespace EffectPixels;

namespace {
constexpr int EdgesPreset = 11;
}

void OptimizeImage(QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
    CopyOf(source, dest);
    if (dest.isNull())
        return;
    if (progress) {
        bool stop = false;
        progress(5, stop);
    }
    const int width = source.width(), height = source.height();
    QImage edges = NewBitmap(TPixelFormat::pf24bit, width, height);
    const PARGBArray sourceRows = ScanLines24(source), edgeRows = ScanLines24(edges);
    TMatrix5x5 matrix;
    LoadMatrixPreset(EdgesPreset, matrix);
    MatrixFilter(0, 100, sourceRows, edgeRows, width - 1, height - 1, matrix);
    GBlurRows(25, 20, edges, edgeRows, 2, progress);
    const PARGBArray destRows = ScanLines24(dest);
    GBlurRows(45, 20, dest, destRows, 3, progress);
    for (int y = 0; y < height; ++y) {
        const TRGB* s = sourceRows[y];
        const TRGB* e = edgeRows[y];
        TRGB* d = destRows[y];
        for (int x = 0; x < width; ++x) {
            // With source 100 and blurred 60, a marked pixel gets (300 + 60) >> 2 = 90, any other
            // (420 + 100) >> 3 = 65.
            if (e[x].r != 0)
                d[x] = {uint8_t((3 * s[x].b + d[x].b) >> 2), uint8_t((3 * s[x].g + d[x].g) >> 2),
                        uint8_t((3 * s[x].r + d[x].r) >> 2)};
            else
                d[x] = {uint8_t((7 * d[x].b + s[x].b) >> 3), uint8_t((7 * d[x].g + s[x].g) >> 3),
                        uint8_t((7 * d[x].r + s[x].r) >> 3)};
        }
        if (EffectRowDone(progress, y, [&] { return 65 + RoundRatio(int64_t(y) * 35, height); }))
            return;
    }
}
