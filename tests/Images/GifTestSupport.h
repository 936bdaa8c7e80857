#pragma once
// GIF files written with giflib for the tests: frames at their places, with or without a graphic
// control extension. A frame of width or height 0 is written without pixels (an empty frame).

#include <QByteArray>

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace GifTestSupport {

// A frame as the test writes it with giflib: indices in row order; interlaced frames are written in the
// four passes of the format.
struct TTestFrame {
    int Left, Top, Width, Height;
    std::vector<GifColorType> LocalMap;
    std::vector<uint8_t> Pixels;
    bool Interlace = false;
    int Disposal = -1; // -1: no graphic control extension
    int Delay = 0;
    int Transparent = NO_TRANSPARENT_COLOR;
};

inline int Append(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

inline QByteArray WriteGif(int width, int height, std::vector<GifColorType> globalMap, int background,
                           const std::vector<TTestFrame>& frames) {
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, Append, &error);
    EXPECT_NE(gif, nullptr);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global =
        globalMap.empty() ? nullptr : GifMakeMapObject(int(globalMap.size()), globalMap.data());
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, background, global), GIF_OK);
    GifFreeMapObject(global);
    for (const TTestFrame& frame : frames) {
        if (frame.Disposal >= 0) {
            GraphicsControlBlock gcb{frame.Disposal, false, frame.Delay, frame.Transparent};
            GifByteType extension[4];
            EGifGCBToExtension(&gcb, extension);
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
        }
        std::vector<GifColorType> localColors = frame.LocalMap;
        ColorMapObject* local =
            localColors.empty() ? nullptr : GifMakeMapObject(int(localColors.size()), localColors.data());
        // giflib drops the previous frame's local map unfreed when this one has none.
        if (local == nullptr && gif->Image.ColorMap != nullptr) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        EXPECT_EQ(
            EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, frame.Interlace, local),
            GIF_OK);
        GifFreeMapObject(local);
        std::vector<int> order;
        if (frame.Interlace) {
            for (int pass = 0; pass < 4; ++pass)
                for (int row = std::array{0, 4, 2, 1}[pass]; row < frame.Height;
                     row += std::array{8, 8, 4, 2}[pass])
                    order.push_back(row);
        } else {
            for (int row = 0; row < frame.Height; ++row)
                order.push_back(row);
        }
        if (frame.Width <= 0 || frame.Height <= 0) {
            GifPixelType none = 0;
            EXPECT_EQ(EGifPutLine(gif, &none, 0), GIF_OK);
        }
        for (int row : order) {
            std::vector<GifPixelType> line(frame.Pixels.begin() + row * frame.Width,
                                           frame.Pixels.begin() + (row + 1) * frame.Width);
            EXPECT_EQ(EGifPutLine(gif, line.data(), frame.Width), GIF_OK);
        }
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    return bytes;
}

// A few dozen bytes that declare a screen of width x height red pixels, with one blue pixel at its top
// left as the only frame.
inline QByteArray BigScreenGif(int width, int height) {
    return WriteGif(width, height, {{255, 0, 0}, {0, 0, 255}}, 0, {{0, 0, 1, 1, {}, {1}}});
}

} // namespace GifTestSupport
