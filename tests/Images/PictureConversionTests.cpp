/*
 * Checks how pictures of different classes turn into bitmaps and back, with pixel depth and alpha
 * as the main concern. Sources are made in memory: PNGs through Qt, a one-frame GIF through
 * giflib, JPEGs from flat bitmaps. Further tests cover GIF transparency, colour mixing and the
 * checks for wallpaper files and fonts. The last ones run in a fixture that points the settings
 * store at a temporary folder, because ApplyStereoMode follows a stored option.
 */
#include "uPictureConversion.h"

#include "uAnimatedJPEG.h"
#include "uBitmap.h"
#include "uExceptions.h"
#include "uJPEGImage.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uPixelFormat.h"
#include "uRegistryStore.h"
#include "uSettings.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gif_lib.h>

#include <gtest/gtest.h>

namespace {

QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes straight into bytes, so the array is complete once save has returned.
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

// For 24-bit bitmaps only: it steps three bytes a pixel, stored blue first, and would read wrong
// places in a 32-bit one.
QRgb Pixel24(const QImage& bitmap, int x, int y) {
    const uchar* p = bitmap.constScanLine(y) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

TEST(PictureConversion, AssignGraphicGivesThirtyTwoBitsOnlyForTransparentPngs) {
    QImage indexed(4, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 100, 50)});
    indexed.fill(1);
    // One pixel uses the transparent entry; the rest stay at entry 1, which is opaque. The pixel
    // compared later is one of those.
    indexed.setPixel(0, 0, 0);
    QImage opaque(4, 3, QImage::Format_RGB32);
    opaque.fill(qRgb(200, 100, 50));
    QImage withAlpha(4, 3, QImage::Format_ARGB32);
    withAlpha.fill(qRgba(200, 100, 50, 128));

    struct TCase {
        const char* Name;
        QImage Source;
        bool ExpectTRNS;
        TPixelFormat Format;
    };
    const TCase cases[] = {
        {"palette with tRNS", indexed, true, TPixelFormat::pf32bit},
        {"RGB without tRNS", opaque, false, TPixelFormat::pf24bit},
        {"RGB with alpha", withAlpha, false, TPixelFormat::pf32bit},
    };
    for (const TCase& c : cases) {
        TPNGImage png;
        ASSERT_TRUE(png.LoadFromBytes(PngBytes(c.Source))) << c.Name;
        EXPECT_EQ(png.HasTRNS(), c.ExpectTRNS) << c.Name;
        QImage bitmap;
        AssignGraphic(bitmap, png);
        EXPECT_EQ(PixelFormatOf(bitmap), c.Format) << c.Name;
        EXPECT_EQ(bitmap.size(), QSize(4, 3)) << c.Name;
        // Looks at the last pixel, column 3 of row 2, with the step that fits the expected depth.
        const uchar* pixel = bitmap.constScanLine(2) + (c.Format == TPixelFormat::pf32bit ? 4 : 3) * 3;
        // The colour must come back unmultiplied: at alpha 128 a premultiplied 200 would read
        // about 100.
        EXPECT_EQ(qRgb(pixel[2], pixel[1], pixel[0]), qRgb(200, 100, 50)) << c.Name;
    }
}

TEST(PictureConversion, AssignGraphicDecodesJpegsAndCopiesBitmaps) {
    QImage photo = NewBitmap(TPixelFormat::pf24bit, 16, 8);
    photo.fill(QColor(0, 128, 255));
    TJPEGImage jpeg;
    ASSERT_TRUE(jpeg.Assign(TBitmap(photo)));
    QImage bitmap;
    AssignGraphic(bitmap, jpeg);
    // Only format and size are compared, since JPEG doesn't keep colours exactly.
    EXPECT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.size(), QSize(16, 8));

    QImage alpha = NewBitmap(TPixelFormat::pf32bit, 3, 2);
    alpha.fill(qRgba(1, 2, 3, 40));
    TBitmap source(alpha);
    // The same bitmap is used again, so the earlier 16 x 8 picture of 24 bits must be replaced in
    // size and depth.
    AssignGraphic(bitmap, source);
    EXPECT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf32bit);
    EXPECT_EQ(bitmap, alpha);

    // A picture of a kind no bitmap takes.
    struct TForeign : TGraphic {
        // Reports itself as filled and 1 x 1, so that the exceptions below come from its class and
        // not from an empty picture.
        bool Empty() const override { return false; }
        int Width() const override { return 1; }
        int Height() const override { return 1; }
        bool LoadFromBytes(const QByteArray&) override { return false; }
        QByteArray SaveToBytes() const override { return {}; }
        bool Assign(const TGraphic&) override { return false; }
        std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TForeign>(); }
    } foreign;
    EXPECT_THROW(AssignGraphic(bitmap, foreign), Exception);
    // The other direction fails as well: this class takes no bitmap, because its Assign returns
    // false.
    EXPECT_THROW(AssignToGraphic(foreign, alpha), Exception);
}

TEST(PictureConversion, AssignToGraphicKeepsAlphaOnlyForPngs) {
    QImage alpha = NewBitmap(TPixelFormat::pf32bit, 5, 4);
    alpha.fill(qRgba(10, 20, 30, 77));
    TPNGImage png;
    AssignToGraphic(png, alpha);
    EXPECT_EQ(png.ColorType(), COLOR_RGBALPHA);
    QImage back;
    AssignPNG(back, png);
    // Comparing whole images shows that alpha 77 and the colours under it pass through the PNG
    // unchanged.
    EXPECT_EQ(back, alpha);

    QImage plain = NewBitmap(TPixelFormat::pf24bit, 5, 4);
    plain.fill(QColor(10, 20, 30));
    // The PNG object still holds the RGBA picture, so this also checks that its colour type goes
    // back to RGB.
    AssignToGraphic(png, plain);
    EXPECT_EQ(png.ColorType(), COLOR_RGB);
    AssignPNG(back, png);
    EXPECT_EQ(back, plain);

    TGIFImage gif;
    AssignToGraphic(gif, plain);
    // An exact match is possible because the bitmap has one colour, which fits a GIF palette
    // without loss.
    EXPECT_EQ(gif.Bitmap(), plain);

    TJPEGImage jpeg;
    AssignToGraphic(jpeg, plain);
    EXPECT_EQ(jpeg.Width(), 5);
}

// A 20 x 20 GIF whose one 10 x 10 frame at 5, 5 is red with a transparent diagonal (index 0).
TGIFImage FrameGif(bool transparent) {
    TGIFImage gif;
    // Two entries, green and red. GIF palettes need a power of two, so a third colour would mean
    // four entries.
    const std::vector<GifColorType> colors = {{0, 255, 0}, {255, 0, 0}};
    QByteArray bytes;
    int error = 0;
    GifFileType* file = EGifOpen(
        &bytes,
        [](GifFileType* f, const GifByteType* data, int length) {
            static_cast<QByteArray*>(f->UserData)->append(reinterpret_cast<const char*>(data), length);
            return length;
        },
        &error);
    // Selects GIF89a, the version that has graphics control extensions. It's set before the screen
    // description because that call writes the file header.
    EGifSetGifVersion(file, true);
    ColorMapObject* map = GifMakeMapObject(2, colors.data());
    EGifPutScreenDesc(file, 20, 20, 8, 0, map);
    // The screen description keeps its own copy of the map, so this one can be freed at once.
    GifFreeMapObject(map);
    // The fields are disposal mode, user input, delay and transparent index. NO_TRANSPARENT_COLOR
    // leaves index 0 an ordinary green.
    GraphicsControlBlock gcb{0, false, 0, transparent ? 0 : NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    // The extension applies to the image after it, so it must be written ahead of the image
    // description.
    EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    // Without a local map the frame uses the global one, so index 0 is green and 1 is red.
    EGifPutImageDesc(file, 5, 5, 10, 10, false, nullptr);
    for (int y = 0; y < 10; ++y) {
        GifPixelType row[10];
        for (int x = 0; x < 10; ++x)
            row[x] = x == y ? 0 : 1;
        EGifPutLine(file, row, 10);
    }
    // Closing writes the trailer and frees the encoder, so bytes is a complete file only after
    // this call.
    EGifCloseFile(file, &error);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(gif.LoadFromBytes(bytes)) << gif.LoadError().toStdString();
    return gif;
}

TEST(PictureConversion, ATransparentGifFrameIsDrawnOverTheBackground) {
    TGIFImage gif = FrameGif(true);
    QImage bitmap;
    AssignGraphicWithBackground(gif, bitmap, clBlue);
    ASSERT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf24bit);
    ASSERT_EQ(bitmap.size(), QSize(20, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inFrame = x >= 5 && x < 15 && y >= 5 && y < 15;
            // Blue shows outside the frame and along its transparent diagonal: 6, 5 is red, while
            // 5, 5 and 0, 0 are blue.
            const QRgb expected = inFrame && x != y ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
            ASSERT_EQ(Pixel24(bitmap, x, y), expected) << x << "," << y;
        }

    // Without transparency the background colour plays no part.
    TGIFImage opaque = FrameGif(false);
    AssignGraphicWithBackground(opaque, bitmap, clBlue);
    // Outside the frame the canvas shows entry 0, the GIF's own background; inside, the diagonal
    // is now drawn in the same green.
    EXPECT_EQ(Pixel24(bitmap, 0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(Pixel24(bitmap, 5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(Pixel24(bitmap, 6, 5), qRgb(255, 0, 0));
}

TEST(PictureConversion, FillTransparentGifAreaClipsTheFrameToTheBitmap) {
    TGIFFrame frame;
    // The frame covers columns 2 to 7 and rows 1 to 6, while the bitmap ends at column 3 and row
    // 2, so most of its pixels must be left out.
    frame.Left = 2;
    frame.Top = 1;
    frame.Width = 6;
    frame.Height = 6;
    // One palette index a pixel, row by row, 36 for 6 x 6; index 1 isn't the transparent one, 7
    // is.
    frame.Pixels.assign(36, 1);
    frame.Pixels[0] = 7; // the frame's top-left pixel
    QImage bitmap = NewBitmap(TPixelFormat::pf32bit, 4, 3);
    FillTransparentGifArea(frame, bitmap, 7, clRed);
    // The bitmap goes in with 32 bits and must come out with 24, which Pixel24 below relies on.
    ASSERT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf24bit);
    // Row 0 lies above the frame, columns 0 and 1 left of it, and (2, 1) is its transparent pixel.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool filled = y == 0 || x < 2 || (x == 2 && y == 1);
            // Nine of the twelve pixels turn red. The other three, 3, 1 and 2, 2 and 3, 2, must
            // keep the black of the new bitmap, since the function fills and doesn't draw the
            // frame.
            EXPECT_EQ(Pixel24(bitmap, x, y), filled ? qRgb(255, 0, 0) : qRgb(0, 0, 0)) << x << "," << y;
        }
}

TEST(PictureConversion, MixColorsAveragesEachChannelRoundingDown) {
    struct TCase {
        TColor A, B, Mix;
    };
    const TCase cases[] = {
        {0x000000, 0xFFFFFF, 0x7F7F7F},
        {clRed, clBlue, 0x7F007F},
        {0x010203, 0x020304, 0x010203},
        {clWindow, 0x000000, 0x7F7F7F}, // clWindow resolves to white
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MixColors(c.A, c.B), c.Mix) << std::hex << c.A << " " << c.B;
}

TEST(PictureConversion, IsWallpaperWantsAnExistingFileOfTheListedExtensions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates an empty file and returns its full path, so the accepted cases show that the content
    // isn't looked at.
    auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    EXPECT_TRUE(IsWallpaper(make(QStringLiteral("a.JPG"))));
    EXPECT_TRUE(IsWallpaper(make(QStringLiteral("b.htm"))));
    EXPECT_TRUE(IsWallpaper(make(QStringLiteral("c.bmp"))));
    EXPECT_FALSE(IsWallpaper(make(QStringLiteral("d.png"))));
    // The name is just the word with no dot, so it has no extension and must be refused.
    EXPECT_FALSE(IsWallpaper(make(QStringLiteral("jpg"))));
    EXPECT_FALSE(IsWallpaper(dir.filePath(QStringLiteral("missing.jpg"))));
}

TEST(PictureConversion, IsFontAvailableWantsAnInstalledReadableFamily) {
    const QStringList families = QFontDatabase::families();
    // A machine without fonts has no family to try, so the test is skipped instead of failing.
    if (families.isEmpty())
        GTEST_SKIP() << "no fonts installed";
    QFont font;
    font.setPixelSize(14);
    EXPECT_TRUE(IsFontAvailable(font, families.first()));
    EXPECT_FALSE(IsFontAvailable(font, QStringLiteral("No Such Family 8c1f")));
    // The same family is now refused because of the size alone: 4 pixels is too small, where 14
    // passed.
    font.setPixelSize(4);
    EXPECT_FALSE(IsFontAvailable(font, families.first()));
}

// The settings store in files of a temporary folder for the length of a test.
class StereoMode : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        TRegistryStore::SetRootFiles(FDir.filePath(QStringLiteral("user.reg")),
                                     FDir.filePath(QStringLiteral("machine.reg")));
        // Cleared after the switch, so that values cached from the earlier store don't hide what
        // the new files hold.
        AppSettings().ClearCache();
    }
    void TearDown() override {
        // The store is turned away from the folder before FDir, destroyed after this method,
        // deletes it.
        TRegistryStore::SetRootFiles(QString(), QString());
        AppSettings().ClearCache();
    }
    void SetStereo(const QString& value) {
        AppSettings().WriteString(QStringLiteral("Options"), QStringLiteral("StereoMode"), value);
    }

    QTemporaryDir FDir;
};

TEST_F(StereoMode, SwitchesStereoPicturesToTheirAnaglyph) {
    TAnimatedJPEG stereo;
    // Nothing is stored yet, so this checks the default: the picture stays stereo and counts as
    // animated.
    ApplyStereoMode(stereo);
    EXPECT_FALSE(stereo.Anaglyph());
    EXPECT_TRUE(IsAnimatedGraphic(&stereo));

    SetStereo(QStringLiteral("1"));
    // The option is read on each call, so the same object changes without being made anew. As an
    // anaglyph it's a single still picture.
    ApplyStereoMode(stereo);
    EXPECT_TRUE(stereo.Anaglyph());
    EXPECT_FALSE(IsAnimatedGraphic(&stereo));

    // Other pictures are left alone.
    TJPEGImage jpeg;
    ApplyStereoMode(jpeg);
    EXPECT_FALSE(IsAnimatedGraphic(&jpeg));
    // A null pointer is a valid argument and means not animated.
    EXPECT_FALSE(IsAnimatedGraphic(nullptr));
}

TEST_F(StereoMode, AGifAnimatesWithMoreThanOneFrame) {
    TGIFImage single = FrameGif(true);
    EXPECT_FALSE(IsAnimatedGraphic(&single));
    // The same frame twice: the file without its trailer, then the frame's extension and data again.
    TGIFImage twoFrames;
    QByteArray bytes = single.SaveToBytes();
    bytes.chop(1); // the trailer
    const QByteArray again = single.SaveToBytes();
    // 21 F9 opens the graphics control extension. Copying from there leaves out the header and
    // palette, which may appear only once, and brings the trailer along, so the joined file ends
    // properly.
    bytes.append(again.mid(again.indexOf(QByteArray("\x21\xF9", 2))));
    ASSERT_TRUE(twoFrames.LoadFromBytes(bytes)) << twoFrames.LoadError().toStdString();
    ASSERT_EQ(twoFrames.Frames().size(), 2u);
    EXPECT_TRUE(IsAnimatedGraphic(&twoFrames));
}

} // namespace
