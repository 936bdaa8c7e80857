#pragma once
// Row addresses of a 24-bit picture, cached once: row 0's address, the step to the next row and the
// count. It does not own the picture and holds while the picture's size and format stay as they were.

#include <QImage>

#include <cstdint>

class TScanlines {
public:
    // None, or a null picture, gives count 0. Detaches the picture once.
    explicit TScanlines(QImage* bitmap);
    // The row's first byte; nullptr outside 0..Count() - 1.
    uint8_t* GetRowPtr(int index) const;
    int Count() const { return FCount; }
    // 0 for fewer than two rows.
    qsizetype Stride() const { return FStride; }

private:
    uint8_t* FRow0 = nullptr;
    qsizetype FStride = 0;
    int FCount = 0;
};
