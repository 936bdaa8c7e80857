/*
 * Holds one process-wide limit in an atomic, so decoders on separate threads can test a size
 * against it before allocating pixels.
 */
#include "uPixelBudget.h"

#include <atomic>

namespace {

std::atomic<qint64> Budget{DefaultPixelBudget};

} // namespace

qint64 PixelBudget() {
    return Budget.load(std::memory_order_relaxed);
}

void SetPixelBudget(qint64 pixels) {
    Budget.store(pixels >= 1 ? pixels : DefaultPixelBudget, std::memory_order_relaxed);
}

bool WithinPixelBudget(qint64 width, qint64 height) {
    // Sides beyond 2^31 cannot be pictures; the test keeps the product from overflowing.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return false;
    // Both sides are at most 2^31 - 1 here, so the product fits qint64; 15000 x 10000 exactly
    // meets the default and passes.
    return width * height <= PixelBudget();
}

QString PixelBudgetMessage(qint64 width, qint64 height) {
    return QStringLiteral("The picture is too large to load: %1 x %2 pixels are more than the %3 megapixels "
                          "allowed")
        .arg(width)
        .arg(height)
        .arg(PixelBudget() / 1'000'000.0, 0, 'g', 6);
}
