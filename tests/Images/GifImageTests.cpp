/*
 * Drives TGIFImage from file bytes to pixels and back. Input comes from WriteGif, from hand-laid
 * bytes or from a QImage wrapped in a TBitmap; LoadFromBytes or Assign fills the picture, and
 * Frames, Bitmap and FrameImage are compared with values computed here. SaveToBytes followed by a
 * second load closes the loop. The last two tests check DiffuseOntoColorMap alone and through
 * Assign. The pixel budget and the event log sink outlive a single picture, so the tests that
 * change them put them back.
 */
#include "uGIFImage.h"

#include "uBitmap.h"
#include "uLogger.h"
#include "uPixelBudget.h"
#include "uPixelFormat.h"

#include <QElapsedTimer>
#include <QRect>
#include <QScopeGuard>

#include "GifTestSupport.h"

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

using GifTestSupport::TTestFrame;
using GifTestSupport::WriteGif;

// The tests rely on this order: background 3 must read back as blue, background 2 as green and
// index 1 as red.
const std::vector<GifColorType> Palette4 = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Fills row by row, so the index of (x, y) lands at y * width + x, the order TTestFrame expects.
// The pick lambdas must capture nothing, or they would not convert to a plain function pointer.
std::vector<uint8_t> Indices(int width, int height, uint8_t (*pick)(int x, int y)) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(pick(x, y));
    return pixels;
}

// Three frames: the whole screen red, a 10 x 10 frame at 5, 5 with its own map and transparent index 0
// on its diagonal, and an interlaced strip whose rows name their own number.
QByteArray AnimatedGif() {
    // Disposal and Delay differ between the first two frames (2 and 10, then 1 and 25), so an
    // extension attached to the wrong frame shows.
    TTestFrame first{0, 0, 20, 20, {}, Indices(20, 20, [](int, int) -> uint8_t { return 1; })};
    first.Disposal = 2;
    first.Delay = 10;
    // Index 1 is (10, 20, 30) in the local map but red in Palette4, which reveals a frame read
    // through the wrong map.
    TTestFrame second{5, 5, 10, 10, {{9, 9, 9}, {10, 20, 30}}, Indices(10, 10, [](int x, int y) -> uint8_t {
                          return x == y ? 0 : 1;
                      })};
    second.Disposal = 1;
    second.Delay = 25;
    second.Transparent = 0;
    // Nine rows hold 0, 1, 2, 3, 0, 1, 2, 3, 0. Interlacing stores them in the order 0, 8, 4, 2,
    // 6, 1, 3, 5, 7, so a reader that kept the stored order would already differ at row 1, finding
    // row 8's 0 instead of 1. Disposal stays at -1, so this frame gets no graphic control
    // extension.
    TTestFrame third{2, 3, 4, 9, {}, Indices(4, 9, [](int, int y) -> uint8_t { return uint8_t(y % 4); })};
    third.Interlace = true;
    return WriteGif(20, 20, Palette4, 3, {first, second, third});
}

// Reads a 24-bit pixel stored as blue, green, red. Other pixel formats would give wrong colours,
// and x and y are not checked, so callers confirm format and size first.
QRgb Pixel24(const QImage& bitmap, int x, int y) {
    const uchar* p = bitmap.constScanLine(y) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

TEST(GifImage, ReadsEveryFrameWithItsPlacementAndExtension) {
    TGIFImage gif;
    ASSERT_TRUE(gif.LoadFromBytes(AnimatedGif())) << gif.LoadError().toStdString();
    EXPECT_EQ(gif.Width(), 20);
    EXPECT_EQ(gif.Height(), 20);
    EXPECT_EQ(gif.BackgroundColorIndex(), 3);
    EXPECT_EQ(gif.BackgroundColor(), qRgb(0, 0, 255));
    ASSERT_EQ(gif.Frames().size(), 3u);

    const TGIFFrame& first = gif.Frames()[0];
    EXPECT_EQ(first.BoundsRect(), QRect(0, 0, 20, 20));
    // The extension is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(first.GraphicControlExtension);
    EXPECT_EQ(first.GraphicControlExtension->Disposal, 2);
    EXPECT_EQ(first.GraphicControlExtension->Delay, 10);
    // Having an extension is not enough to be transparent: this one carries NO_TRANSPARENT_COLOR.
    EXPECT_FALSE(first.Transparent());

    const TGIFFrame& second = gif.Frames()[1];
    EXPECT_EQ(second.BoundsRect(), QRect(5, 5, 10, 10));
    ASSERT_TRUE(second.Transparent());
    EXPECT_EQ(second.GraphicControlExtension->TransparentColorIndex, 0);
    EXPECT_EQ(second.GraphicControlExtension->Delay, 25);
    EXPECT_EQ(gif.ColorMapOf(second)[1], qRgb(10, 20, 30));
    // FrameImage coordinates are relative to the frame, not the screen: (3, 3) is on the
    // transparent diagonal, while (4, 3) beside it is opaque.
    const QImage secondImage = gif.FrameImage(1);
    ASSERT_EQ(PixelFormatOf(secondImage), TPixelFormat::pf32bit);
    EXPECT_EQ(qAlpha(secondImage.pixel(3, 3)), 0);
    EXPECT_EQ(secondImage.pixel(4, 3), qRgba(10, 20, 30, 255));

    // Interlaced rows come back in row order.
    const TGIFFrame& third = gif.Frames()[2];
    EXPECT_EQ(third.BoundsRect(), QRect(2, 3, 4, 9));
    EXPECT_FALSE(third.GraphicControlExtension);
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(third.Pixels[size_t(y) * 4], y % 4) << "row " << y;
    // Three frames have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(gif.FrameImage(3), std::out_of_range);
}

TEST(GifImage, TheBitmapIsTheFirstFrameOverTheBackground) {
    // Only the frame's left column is transparent. Screen pixel (5, 5) is frame pixel (0, 0) and
    // shows the green background, while (6, 5) is frame pixel (1, 0) and is red.
    TTestFrame frame{5, 5, 10, 10, {}, Indices(10, 10, [](int x, int) -> uint8_t { return x == 0 ? 0 : 1; })};
    frame.Disposal = 0;
    frame.Transparent = 0;
    TGIFImage gif;
    ASSERT_TRUE(gif.LoadFromBytes(WriteGif(20, 20, Palette4, 2, {frame})));
    const QImage bitmap = gif.Bitmap();
    ASSERT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.size(), QSize(20, 20));
    EXPECT_EQ(Pixel24(bitmap, 0, 0), qRgb(0, 255, 0)); // outside the frame
    EXPECT_EQ(Pixel24(bitmap, 5, 5), qRgb(0, 255, 0)); // transparent
    EXPECT_EQ(Pixel24(bitmap, 6, 5), qRgb(255, 0, 0));
}

// Drawn smaller, each pixel is the screen's pixel at its centre; at the screen's size (or more) it is
// the bitmap itself.
TEST(GifImage, ASmallerBitmapSamplesTheScreen) {
    TTestFrame frame{5, 5, 10, 10, {}, Indices(10, 10, [](int x, int y) -> uint8_t { return (x + y) % 4; })};
    frame.Disposal = 0;
    frame.Transparent = 0;
    TGIFImage gif;
    ASSERT_TRUE(gif.LoadFromBytes(WriteGif(20, 18, Palette4, 2, {frame})));
    const QImage full = gif.Bitmap();
    EXPECT_EQ(gif.Bitmap(20, 18), full);
    EXPECT_EQ(gif.Bitmap(40, 30), full);
    // The sizes cover an exact half, uneven ratios, a single pixel and a reduction in height
    // alone. The centre formula gives 1 * 20 / 2 = 10 and 1 * 18 / 2 = 9 for the 1 x 1 picture;
    // for 20 x 3 the columns stay as they are and the rows are 3, 9 and 15.
    for (const QSize size : {QSize(10, 9), QSize(7, 5), QSize(1, 1), QSize(20, 3)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage drawn = gif.Bitmap(size.width(), size.height());
        ASSERT_EQ(drawn.size(), size);
        ASSERT_EQ(PixelFormatOf(drawn), TPixelFormat::pf24bit);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(Pixel24(drawn, x, y),
                          Pixel24(full, (2 * x + 1) * 20 / (2 * size.width()), (2 * y + 1) * 18 / (2 * size.height())))
                    << "at " << x << "," << y;
    }
}

TEST(GifImage, AFrameIsClippedToTheScreen) {
    // Each row of six reads 1, 2, 3, 1, 2, 3. Copying the first eight indices without skipping the
    // two clipped columns would give 1, 2, 3, 1, 2, 3, 1, 2 and fail the comparison below.
    std::vector<uint8_t> pixels(18);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i % 3 + 1);
    TGIFImage gif;
    ASSERT_TRUE(gif.LoadFromBytes(WriteGif(8, 4, Palette4, 0, {{4, 2, 6, 3, {}, pixels}})));
    EXPECT_EQ(QSize(gif.Width(), gif.Height()), QSize(8, 4));
    const TGIFFrame& frame = gif.Frames().front();
    EXPECT_EQ(QRect(frame.Left, frame.Top, frame.Width, frame.Height), QRect(4, 2, 4, 2));
    // Rows of six become rows of four: the first four indices of the first two rows.
    EXPECT_EQ(frame.Pixels, (std::vector<uint8_t>{1, 2, 3, 1, 1, 2, 3, 1}));
    EXPECT_EQ(gif.Bitmap().size(), QSize(8, 4));
}

// A frame far below a small screen once made a canvas of 150 million pixels from a file of 146 bytes.
TEST(GifImage, AFrameBesideTheScreenNeverGrowsIt) {
    // A canvas stretched to hold this frame would be 2300 x 65281, about 150 million pixels.
    TTestFrame far{0, 65280, 2300, 1, {}, std::vector<uint8_t>(2300, 1)};
    TGIFImage gif;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(gif.LoadFromBytes(WriteGif(16, 16, Palette4, 0, {far})));
    EXPECT_EQ(gif.LoadError(), QStringLiteral("The GIF picture has no frames"));
    TTestFrame near{2, 2, 2, 2, {}, std::vector<uint8_t>(4, 1)};
    // The same object loads again after the failure. The near frame makes the file a picture, and
    // the far one must leave the 16 x 16 screen as it is.
    ASSERT_TRUE(gif.LoadFromBytes(WriteGif(16, 16, Palette4, 0, {near, far})));
    EXPECT_EQ(QSize(gif.Width(), gif.Height()), QSize(16, 16));
    EXPECT_EQ(gif.Bitmap().size(), QSize(16, 16));
    // One second covers both loads and the drawing, so filling a huge canvas anywhere on the way
    // would show as time.
    EXPECT_LT(timer.elapsed(), 1000);
}

// A 1 x 1 screen without colour maps and one frame at (left, 0) of width x 1, its pixel data a clear
// code, index 0 and the end code: 29 bytes, written byte by byte since giflib refuses such a frame.
QByteArray FrameBesideATinyScreen(int left, int width) {
    // The explicit lengths are needed because the pieces contain zero bytes, at which a plain
    // string append would stop. The width is written as one byte followed by a zero, so it must
    // stay below 256; left takes two bytes.
    QByteArray bytes("GIF89a");
    bytes.append("\x01\x00\x01\x00\x00\x00\x00", 7);
    bytes.append('\x2C');
    bytes.append(char(left & 0xFF)).append(char(left >> 8)).append("\x00\x00", 2);
    bytes.append(char(width)).append("\x00\x01\x00\x00", 4);
    bytes.append("\x02\x02\x44\x01\x00\x3B", 6);
    return bytes;
}

// Clipping such a frame once offset a pointer into rows that do not exist (undefined behaviour that
// sanitizer builds abort on); the frame keeps nothing and the file has no picture.
TEST(GifImage, AFrameRightOfTheScreenKeepsNothing) {
    struct TCase {
        const char* Name;
        int Left, Width;
    };
    // The screen has only column 0, so left 1 is the first position outside it and left 5 is well
    // beyond. Width 0 is covered separately because nothing is left to clip.
    const TCase cases[] = {
        {"frame without pixels", 5, 0},
        {"frame of one pixel", 5, 1},
        {"frame at the screen's edge", 1, 1},
    };
    for (const TCase& c : cases) {
        const QByteArray bytes = FrameBesideATinyScreen(c.Left, c.Width);
        ASSERT_EQ(bytes.size(), 29) << c.Name;
        TGIFImage gif;
        EXPECT_FALSE(gif.LoadFromBytes(bytes)) << c.Name;
        EXPECT_EQ(gif.LoadError(), QStringLiteral("The GIF picture has no frames")) << c.Name;
        EXPECT_TRUE(gif.Empty()) << c.Name;
    }
    // The same file with the frame on the screen is a picture of that screen.
    TGIFImage gif;
    ASSERT_TRUE(gif.LoadFromBytes(FrameBesideATinyScreen(0, 1))) << gif.LoadError().toStdString();
    EXPECT_EQ(gif.Bitmap().size(), QSize(1, 1));
}

TEST(GifImage, AScreenOverThePixelBudgetFails) {
    TTestFrame frame{0, 0, 2, 2, {}, std::vector<uint8_t>(4, 1)};
    const QByteArray bytes = WriteGif(10, 10, Palette4, 0, {frame});
    TGIFImage gif;
    // The screen has 10 x 10 = 100 pixels, one more than allowed. The frame has only 4, so it is
    // the screen's size that is refused.
    SetPixelBudget(99);
    const QString refusal = PixelBudgetMessage(10, 10);
    // EXPECT rather than ASSERT matters here: an early return would skip the reset below and leave
    // later tests with a budget of 99.
    EXPECT_FALSE(gif.LoadFromBytes(bytes));
    EXPECT_EQ(gif.LoadError(), refusal);
    SetPixelBudget(DefaultPixelBudget);
    EXPECT_TRUE(gif.LoadFromBytes(bytes));
}

TEST(GifImage, DamagedDataFailsAndACutAfterAWholeFrameKeepsIt) {
    const QByteArray whole = AnimatedGif();
    TGIFImage gif;
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    // Header and screen descriptor take 13 bytes, so 9 cuts the descriptor. The colour map ends at
    // 25 and the first frame's extension at 33, so 40 falls inside its ten-byte image descriptor,
    // before any pixels.
    const TCase failing[] = {
        {"empty", QByteArray()},
        {"not a GIF", QByteArray("PNG and more bytes than a header")},
        {"screen descriptor cut", whole.left(9)},
        {"first frame cut", whole.left(40)},
    };
    for (const TCase& c : failing) {
        EXPECT_FALSE(gif.LoadFromBytes(c.Bytes)) << c.Name;
        EXPECT_FALSE(gif.LoadError().isEmpty()) << c.Name;
        EXPECT_TRUE(gif.Empty()) << c.Name;
        EXPECT_EQ(gif.Width(), 0) << c.Name;
    }

    // A cut inside the last frame keeps the two whole frames before it; a missing trailer loses nothing.
    const qsizetype third = whole.lastIndexOf(QByteArray("\x2C\x02\x00\x03\x00", 5));
    ASSERT_GT(third, 0);
    // The search above finds the descriptor of the frame at left 2, top 3. Ten bytes of descriptor
    // plus three more put the cut inside that frame's pixel data.
    ASSERT_TRUE(gif.LoadFromBytes(whole.left(third + 13)));
    EXPECT_EQ(gif.Frames().size(), 2u);
    EXPECT_TRUE(gif.LoadError().isEmpty());
    // Only the one-byte trailer is dropped here.
    ASSERT_TRUE(gif.LoadFromBytes(whole.left(whole.size() - 1)));
    EXPECT_EQ(gif.Frames().size(), 3u);
}

TEST(GifImage, SavingKeepsFramesExtensionsAndIndices) {
    TGIFImage original;
    ASSERT_TRUE(original.LoadFromBytes(AnimatedGif()));
    TGIFImage copy;
    ASSERT_TRUE(copy.LoadFromBytes(original.SaveToBytes())) << copy.LoadError().toStdString();
    EXPECT_EQ(copy.Width(), original.Width());
    EXPECT_EQ(copy.BackgroundColor(), original.BackgroundColor());
    ASSERT_EQ(copy.Frames().size(), original.Frames().size());
    for (size_t i = 0; i < copy.Frames().size(); ++i) {
        const TGIFFrame& a = original.Frames()[i];
        const TGIFFrame& b = copy.Frames()[i];
        EXPECT_EQ(b.BoundsRect(), a.BoundsRect()) << i;
        EXPECT_EQ(b.Pixels, a.Pixels) << i;
        EXPECT_EQ(b.GraphicControlExtension.has_value(), a.GraphicControlExtension.has_value()) << i;
        if (a.GraphicControlExtension) {
            EXPECT_EQ(b.GraphicControlExtension->Disposal, a.GraphicControlExtension->Disposal) << i;
            EXPECT_EQ(b.GraphicControlExtension->Delay, a.GraphicControlExtension->Delay) << i;
            EXPECT_EQ(b.Transparent(), a.Transparent()) << i;
        }
        // Comparing the drawn frames also covers their colours, since equal indices could still
        // point into different maps.
        EXPECT_EQ(copy.FrameImage(int(i)), original.FrameImage(int(i))) << i;
    }
    // An empty picture saves to no bytes at all.
    EXPECT_TRUE(TGIFImage().SaveToBytes().isEmpty());
}

TEST(GifImage, ABitmapOfFewColoursIsSavedExactly) {
    // A row takes 39 bytes of pixels padded to 40, so each row is reached through scanLine rather
    // than by a running offset.
    QImage picture = NewBitmap(TPixelFormat::pf24bit, 13, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            uchar* p = picture.scanLine(y) + 3 * x;
            p[0] = uchar(x * 19); // 13 x 7 different colours, all below 256
            p[1] = uchar(y * 31);
            p[2] = uchar((x + y) % 2 * 200);
        }
    TGIFImage gif;
    ASSERT_TRUE(gif.Assign(TBitmap(picture)));
    // The picture's own colours, one entry each.
    EXPECT_EQ(gif.GlobalColorMap().size(), 91u);
    // A colour table in a file has a power of two of entries, at least 128 for 91 colours, so the
    // reloaded picture is compared by its pixels and not by its map's size.
    TGIFImage loaded;
    ASSERT_TRUE(loaded.LoadFromBytes(gif.SaveToBytes()));
    EXPECT_EQ(loaded.Bitmap(), picture);
}

TEST(GifImage, ABitmapOfManyColoursIsReducedTo256) {
    // Blue follows x and green follows y, so all 4096 pixels differ and the colours must be
    // reduced. The largest value is 63 * 4 = 252, so nothing wraps.
    QImage picture = NewBitmap(TPixelFormat::pf32bit, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uchar* p = picture.scanLine(y) + 4 * x;
            p[0] = uchar(x * 4);
            p[1] = uchar(y * 4);
            p[2] = uchar((x + y) * 2);
            p[3] = 10; // dropped
        }
    TGIFImage gif;
    ASSERT_TRUE(gif.Assign(TBitmap(picture)));
    ASSERT_EQ(gif.Frames().size(), 1u);
    EXPECT_LE(gif.GlobalColorMap().size(), 256u);
    TGIFImage loaded;
    ASSERT_TRUE(loaded.LoadFromBytes(gif.SaveToBytes()));
    const QImage bitmap = loaded.Bitmap();
    ASSERT_EQ(bitmap.size(), QSize(64, 64));
    std::set<QRgb> colours;
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb got = Pixel24(bitmap, x, y);
            colours.insert(got);
            const uchar* p = picture.constScanLine(y) + 4 * x;
            // Keeps the largest difference in a single channel over the whole picture, not an
            // average, so one badly matched pixel is enough to fail.
            worst = std::max({worst, std::abs(qBlue(got) - p[0]), std::abs(qGreen(got) - p[1]),
                              std::abs(qRed(got) - p[2])});
        }
    EXPECT_LE(colours.size(), 256u);
    // The lower bound catches a reduction that collapses the gradient into a few colours.
    EXPECT_GT(colours.size(), 100u);
    EXPECT_LE(worst, 24);
}

TEST(GifImage, AssignTakesGifsAndBitmapsOnly) {
    TGIFImage source;
    ASSERT_TRUE(source.LoadFromBytes(AnimatedGif()));
    TGIFImage copy;
    ASSERT_TRUE(copy.Assign(source));
    EXPECT_EQ(copy.Frames().size(), 3u);
    // Clone returns the base type, so the cast checks that the copy is still a TGIFImage with its
    // frames.
    const std::unique_ptr<TGraphic> clone = source.Clone();
    ASSERT_NE(dynamic_cast<TGIFImage*>(clone.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TGIFImage*>(clone.get())->Frames().size(), 3u);

    // An empty bitmap empties the picture.
    ASSERT_TRUE(copy.Assign(TBitmap()));
    EXPECT_TRUE(copy.Empty());
}

// Flipped bytes and cuts anywhere give a picture or our error, never a crash (the test build runs under
// the address and undefined-behaviour sanitizers).
TEST(GifImage, DamagedBytesGiveAPictureOrOurError) {
    const QByteArray whole = AnimatedGif();
    // Cut files are logged; hundreds of those lines would only hide the result.
    const TEventLogSink previous = SetEventLogSink([](const QString&) {});
    // The guard restores the sink on every way out of the test. It holds previous by reference, so
    // it must be declared after it.
    const auto restore = qScopeGuard([&previous] { SetEventLogSink(previous); });
    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    quint32 state = 777;
    auto next = [&state](quint32 range) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly (the lowest one just alternates), so
        // they are shifted away before the remainder. The range must not be 0.
        return (state >> 8) % range;
    };
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = whole;
        // One to four bytes are overwritten. A new value can equal the old one, so a round may
        // leave the file intact.
        for (int flips = 1 + int(next(4)); flips > 0; --flips)
            bytes[next(quint32(bytes.size()))] = char(next(256));
        // About one round in four is also cut, to a length from 0 to one byte short of the whole.
        if (next(4) == 0)
            bytes.truncate(next(quint32(bytes.size())));
        TGIFImage gif;
        if (!gif.LoadFromBytes(bytes)) {
            EXPECT_FALSE(gif.LoadError().isEmpty());
            continue;
        }
        EXPECT_FALSE(gif.Bitmap().isNull());
        // The images are dropped: drawing each frame is the check, as a bad index or size would
        // surface there.
        for (int i = 0; i < int(gif.Frames().size()); ++i)
            gif.FrameImage(i);
        // Whatever loads from damaged bytes must also save to a file that loads again.
        TGIFImage copy;
        EXPECT_TRUE(copy.LoadFromBytes(gif.SaveToBytes())) << round;
    }
}

} // namespace

TEST(GifDitheringTest, ErrorDiffusionMixesTheMapToTheAverageColour) {
    QImage grey(40, 40, QImage::Format_BGR888);
    grey.fill(QColor(128, 128, 128));
    const TGIFColorMap blackAndWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // Without diffusion every pixel would take the same nearest entry, making the share of white 0
    // or 1.
    const std::vector<uint8_t> indices = DiffuseOntoColorMap(grey, blackAndWhite);
    ASSERT_EQ(indices.size(), 1600u);
    const auto white = std::count(indices.begin(), indices.end(), uint8_t(1));
    // 128 / 255 is about 0.502, or 803 of 1600 pixels; the tolerance allows some 48 either way.
    EXPECT_NEAR(double(white) / 1600.0, 128.0 / 255.0, 0.03);
    // Colours the map holds exactly carry no error.
    QImage exact(3, 1, QImage::Format_BGR888);
    exact.setPixelColor(0, 0, Qt::white);
    exact.setPixelColor(1, 0, Qt::black);
    exact.setPixelColor(2, 0, Qt::white);
    EXPECT_EQ(DiffuseOntoColorMap(exact, blackAndWhite), (std::vector<uint8_t>{1, 0, 1}));
    // An empty map gives index 0 for each pixel instead of failing.
    EXPECT_EQ(DiffuseOntoColorMap(exact, {}), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(GifDitheringTest, ABitmapWithManyColoursIsDitheredOnlyWhenAsked) {
    QImage gradient(64, 64, QImage::Format_BGR888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            gradient.setPixelColor(x, y, QColor(x * 4, y * 4, (x + y) * 2));
    TGIFImage plain;
    plain.Assign(TBitmap(gradient));
    TGIFImage dithered;
    // Must come before Assign, which is where the colours are mapped to indices.
    dithered.SetDithering(true);
    dithered.Assign(TBitmap(gradient));
    ASSERT_FALSE(plain.Empty());
    ASSERT_FALSE(dithered.Empty());
    // Dithering leaves the choice of colours alone and changes only which entry each pixel gets.
    EXPECT_EQ(plain.GlobalColorMap(), dithered.GlobalColorMap());
    EXPECT_NE(plain.Frames().front().Pixels, dithered.Frames().front().Pixels);
}
