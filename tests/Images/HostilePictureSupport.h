#pragma once
// Small files that fuzzing found to hurt FreeImage's readers, kept byte for byte: the unit tests hand
// them to the decoding helper, the scenarios to the program.

#include <QByteArray>

namespace HostilePictures {

// FreeImage follows a wild pointer or copies a negative size on these.
inline QByteArray CrashingPcx() {
    return QByteArray::fromHex(
        "0a0501080000000000ffff00480048000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000030e0001000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000070e151cebe6b63b924a98fe5fa092"
        "24232a31383f464d5400000b16212c37424d58636e7984");
}
inline QByteArray CrashingPsd() {
    return QByteArray::fromHex(
        "3842505300010000000000000004000000070000000d0008000300000000000000363842494d03ed0000000000100048"
        "00000001000100480000000100013842494d03ef00000000000e00000000000000000000006400000000000800000000"
        "000000000001000e000e000e");
}
inline QByteArray CrashingCut() {
    return QByteArray::fromHex("bb59010069b678070000ca5916780700000f00");
}

// Headers that declare canvases of millions of pixels, which FreeImage filled for seconds.
// 4112 x 4112 run-length coded pixels in 64 bytes.
inline QByteArray HugeCanvasTga() {
    return QByteArray::fromHex(
        "55000a101010101010101010101010101010101010101010100000000009001c71b6dc91dc54525545494f4e2d5846"
        "494c45537431366e65737465645f65d304");
}
// 1792 x 65024 grey pixels in 57 bytes.
inline QByteArray HugeCanvasPsd() {
    return QByteArray::fromHex(
        "38425053000100000100000000f8ffff020000000700000000000000000000000000000000000000000000090008"
        "0000000300000003005249");
}

} // namespace HostilePictures
