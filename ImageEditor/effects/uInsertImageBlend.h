#pragma once
// The insert image tool's mixing of a picture into the image under it, by one of eight methods and a
// transparency. Any thread, distinct pictures.

#include <QImage>

// Methods by the tool's list index.
enum TInsertImageMethod : int {
    iimOverlay = 0,
    iimSum = 1,
    iimDark = 2,
    iimLight = 3,
    iimLuminosity = 4,
    iimInverseLuminosity = 5,
    iimChangeColor = 6,
    iimDifference = 7,
};
constexpr int InsertImageMethodCount = 8;

// Both made 24 bits; the target changes in place over the rows and columns both have. Transparency
// 1..100 (clamped) gives the picture's weight A = round(t * 255 / 100) and the image's 257 - A. An
// unknown method changes nothing.
void BlendInsertImage(QImage& picture, QImage& target, int method, int transparency);
