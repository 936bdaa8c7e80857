/*
 * Captures the first row's address, the stride and the row count, then finds rows by plain pointer
 * arithmetic.
 */
#include "Scanlines.h"

TScanlines::TScanlines(QImage* bitmap) {
    if (!bitmap || bitmap->isNull())
        return;
    FRow0 = bitmap->bits();
    FCount = bitmap->height();
    FStride = FCount >= 2 ? bitmap->bytesPerLine() : 0;
}

uint8_t* TScanlines::GetRowPtr(int index) const {
    if (index < 0 || index >= FCount)
        return nullptr;
    return FRow0 + FStride * index;
}
