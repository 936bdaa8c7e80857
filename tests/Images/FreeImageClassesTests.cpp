/*
 * Feeds picture classes for TIFF, camera RAW and the formats FreeImage decodes with files built on
 * the spot, then compares the size, pixel format and colours that come back. The input is written
 * by calling libtiff or FreeImage directly, or put together byte by byte, so the expected values
 * do not rest on the writers of the classes under test; TIFF files those classes save are read
 * back through libtiff for the same reason. The TIFF and RAW fixtures give each test a temporary
 * directory of its own, so no file passes from one test to another. RAW and general FreeImage
 * pictures meet damaged input twice: loading from bytes must return false, loading from a file
 * must raise a fixed message. The registry of formats is shared by the process and has to be
 * filled before extensions are looked up in it.
 */
#include "DngTestSupport.h"
#include "FreeImageTestSupport.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"
#include "uRAWImage.h"
#include "uTiffImage.h"

#include "uBitmap.h"
#include "uExceptions.h"
#include "uGraphicClass.h"
#include "uJPEGImage.h"
#include "uPixelFormat.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

QImage Solid(int width, int height, const QColor& color) {
    QImage picture = NewBitmap(TPixelFormat::pf24bit, width, height);
    picture.fill(color);
    return picture;
}

::testing::AssertionResult ColorNear(const QImage& picture, int x, int y, const QColor& expected,
                                     int tolerance) {
    // The tolerance holds for each channel by itself, and alpha is not compared. With tolerance 0
    // the three values must match exactly; with 8, a red of 100 passes for 92 to 108.
    const QColor actual = picture.pixelColor(x, y);
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    // The text gives the position and both colours, because EXPECT_TRUE alone would report no more
    // than a false result.
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.red() << ", " << actual.green() << ", "
           << actual.blue() << "; expected " << expected.red() << ", " << expected.green() << ", "
           << expected.blue();
}

// The test's own FreeImage bitmaps; the classes under test are fed only the bytes they save.
struct TDib {
    // Owned: the bitmap handed to the constructor is unloaded with this object, so the caller must
    // not unload it too.
    FIBITMAP* Bitmap;
    explicit TDib(FIBITMAP* bitmap) : Bitmap(bitmap) {}
    // A copy would hold the same pointer and unload the bitmap a second time.
    TDib(const TDib&) = delete;
    ~TDib() { FreeImage_Unload(Bitmap); }
};

// An 8-bit bitmap with top row `top` and every other row `rest`, so a flip shows.
FIBITMAP* NewDib(int width, int height, int bitsPerPixel, const QColor& rest, const QColor& top,
                 int alpha = 255) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, bitsPerPixel);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        const QColor& color = y == height - 1 ? top : rest;
        for (int x = 0; x < width; ++x) {
            // Byte offset of the pixel: at 24 bits, x = 2 gives 2 * 24 / 8 = 6. This holds for 24
            // and 32 bits, where a pixel fills whole bytes.
            BYTE* pixel = row + x * bitsPerPixel / 8;
            // The FI_RGBA constants follow the byte order FreeImage was built with, so the
            // channels land properly without a fixed RGB or BGR order here.
            pixel[FI_RGBA_RED] = BYTE(color.red());
            pixel[FI_RGBA_GREEN] = BYTE(color.green());
            pixel[FI_RGBA_BLUE] = BYTE(color.blue());
            // A 24-bit pixel has no fourth byte; writing one there would spoil the first byte of
            // its neighbour.
            if (bitsPerPixel == 32)
                pixel[FI_RGBA_ALPHA] = BYTE(alpha);
        }
    }
    // The caller owns the result; the tests hand it straight to a TDib.
    return bitmap;
}

// Encodes the bitmap in memory and gives back the file's bytes. An empty array means FreeImage
// could not save it, which several callers check before they go on.
QByteArray SaveDib(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, int flags = 0) {
    FIMEMORY* memory = FreeImage_OpenMemory();
    QByteArray bytes;
    if (FreeImage_SaveToMemory(format, bitmap, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        // The pointer leads into the memory stream's own buffer and is valid until the stream is
        // closed, so the bytes are copied into the array before FreeImage_CloseMemory.
        FreeImage_AcquireMemory(memory, &data, &size);
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    FreeImage_CloseMemory(memory);
    return bytes;
}

// Uses EXPECT because the ASSERT macros return without a value and so fit only functions returning
// void. If the file can't be opened, the failure is recorded and the result is empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A failed ASSERT leaves this helper but not the test that called it. The file is closed as the
// function returns, so a reader opened afterwards finds the bytes on disk.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs `load` and passes only if it raises an Exception with exactly this message. Another
// message, or no exception, is a failure that says what happened; exceptions of other types go
// through to gtest.
template <class TLoad>::testing::AssertionResult ThrowsWith(TLoad load, const QString& message) {
    try {
        load();
    } catch (const Exception& e) {
        if (e.Message() == message)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised \"" << e.Message().toStdString() << "\"";
    }
    return ::testing::AssertionFailure() << "raised nothing";
}

// ---- TIFF ----

struct TPage {
    int Width;
    int Height;
    QColor Color;
};

// The index is the zero-based page number. Sizes and colours all differ, so decoding the wrong
// page shows in both checks.
const TPage TiffPages[] = {
    {20, 10, QColor(200, 30, 30)}, {14, 12, QColor(30, 200, 30)}, {9, 16, QColor(30, 30, 200)}};

// Writes the pages one after another as uncompressed RGB, one directory per page.
void WriteTiffPages(const QString& path) {
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "w");
    ASSERT_NE(tiff, nullptr);
    for (const TPage& page : TiffPages) {
        // The tags are set again for every page, since TIFFWriteDirectory starts the next one with
        // fresh values, and they must stand before the first scan line is written.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.Width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.Height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // The whole page becomes a single strip, so the first page's pixels are one run of 20 * 10
        // * 3 = 600 bytes. The damaged-file test below counts on that size.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.Height);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The page has one colour, so a single row buffer serves for all its lines.
        std::vector<uint8_t> row(size_t(page.Width) * 3);
        for (int x = 0; x < page.Width; ++x) {
            row[size_t(x) * 3] = uint8_t(page.Color.red());
            row[size_t(x) * 3 + 1] = uint8_t(page.Color.green());
            row[size_t(x) * 3 + 2] = uint8_t(page.Color.blue());
        }
        for (int y = 0; y < page.Height; ++y)
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 1);
        // Ends the current page; the next round of the loop then describes a new one.
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

// What libtiff reads back from a saved file.
struct TSavedTiff {
    // Stays 0 when libtiff can't open the file, so a test expecting one page fails instead of
    // reading leftovers.
    int Pages = 0;
    int Compression = 0;
    int Width = 0;
    int Height = 0;
    // Stays an invalid colour if the pixels can't be decoded, and so equals none of the colours
    // expected.
    QColor Center;
};

TSavedTiff ReadSavedTiff(const QString& path) {
    TSavedTiff saved;
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "r");
    if (!tiff)
        return saved;
    saved.Pages = TIFFNumberOfDirectories(tiff);
    // TIFFGetField writes through untyped pointers, so the variables must have the tag's own
    // width: 16 bits for the compression, 32 for the sizes. They are converted to int afterwards.
    uint16_t compression = 0;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    saved.Compression = compression;
    saved.Width = int(width);
    saved.Height = int(height);
    std::vector<uint32_t> raster(size_t(width) * height);
    // Asks for the top row first; libtiff's plain RGBA call would start at the bottom. The raster
    // must hold width * height packed pixels.
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        // The middle pixel: for 20 x 10 that is 5 * 20 + 10 = 110.
        const uint32_t pixel = raster[size_t(height / 2) * width + width / 2];
        saved.Center = QColor(int(TIFFGetR(pixel)), int(TIFFGetG(pixel)), int(TIFFGetB(pixel)));
    }
    TIFFClose(tiff);
    return saved;
}

// Puts the three-page file on disk and also keeps its bytes in memory, so a test can load from a
// stream or cut the data short without touching the file.
class TiffImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FPages = FDir.filePath(QStringLiteral("pages.tif"));
        WriteTiffPages(FPages);
        FBytes = ReadFile(FPages);
    }

    QTemporaryDir FDir;
    QString FPages;
    QByteArray FBytes;
};

// Pages count from 0, so 2 is the last of the three. The pixel at (4, 8) lies in the middle of the
// 9 x 16 page, and uncompressed data allows no colour error.
TEST_F(TiffImageTest, PageTwoHoldsTheThirdPage) {
    TTiffImage tiff;
    QBuffer buffer(&FBytes);
    buffer.open(QIODevice::ReadOnly);
    tiff.LoadFromStreamEx(buffer, 2);
    EXPECT_EQ(tiff.Page(), 2);
    EXPECT_EQ(tiff.PageCount(), 3);
    EXPECT_EQ(tiff.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(tiff.Image().size(), QSize(TiffPages[2].Width, TiffPages[2].Height));
    EXPECT_TRUE(ColorNear(tiff.Image(), 4, 8, TiffPages[2].Color, 0));
}

// Counting pages also decodes: afterwards the picture holds page 0, although page 2 was loaded
// before. Code that needs another page has to load it again after counting.
TEST_F(TiffImageTest, PagesCountDecodesTheFirstPage) {
    TTiffImage tiff;
    QBuffer buffer(&FBytes);
    buffer.open(QIODevice::ReadOnly);
    tiff.LoadFromStreamEx(buffer, 2);
    // The load has moved the stream, so it is set back to the start of the file before the count.
    buffer.seek(0);
    EXPECT_EQ(tiff.GetPagesCount(buffer), 3);
    EXPECT_EQ(tiff.Page(), 0);
    ASSERT_EQ(tiff.Image().size(), QSize(TiffPages[0].Width, TiffPages[0].Height));
    EXPECT_TRUE(ColorNear(tiff.Image(), 10, 5, TiffPages[0].Color, 0));
}

// The layouts writers use; each keeps decoding although the decoder now checks the data is there.
struct TTiffLayout {
    // Shown through SCOPED_TRACE, so a failure inside the loop tells which layout it belongs to.
    const char* Name;
    int Width;
    int Height;
    int SamplesPerPixel;
    int BitsPerSample;
    uint16_t Compression;
    uint16_t Planar;
    int RowsPerStrip; // 0: tiles of 16 x 16
};

// The sizes are chosen to leave uneven ends. 50 rows in strips of 7 make seven full strips and one
// of a single row; 40 x 36 in tiles of 16 makes 3 x 3 tiles, with those at the right and bottom
// reaching past the picture.
const TTiffLayout TiffLayouts[] = {
    {"strips of LZW", 64, 50, 3, 8, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 7},
    {"tiles deflated", 40, 36, 3, 8, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 0},
    {"planes", 30, 20, 3, 8, COMPRESSION_NONE, PLANARCONFIG_SEPARATE, 4},
    {"run-length coded grey", 50, 40, 1, 8, COMPRESSION_PACKBITS, PLANARCONFIG_CONTIG, 40},
    // A blank fax page: thousands of pixels a byte.
    {"fax page", 1728, 2200, 1, 1, COMPRESSION_CCITTFAX4, PLANARCONFIG_CONTIG, 2200},
    // A blank scanned page, to a byte of LZW for more than two thousand.
    {"bilevel page", 2480, 3508, 1, 1, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 3508},
    // zstd packs a blank page into a few dozen bytes, beyond any ratio LZW or deflate reach.
    {"bilevel page of zstd", 4000, 4000, 1, 1, COMPRESSION_ZSTD, PLANARCONFIG_CONTIG, 4000},
};

// Sample `sample` of pixel (x, y): a ramp, or white paper (nought) for a bilevel page.
int TiffLayoutValue(const TTiffLayout& layout, int x, int y, int sample) {
    // The sample offset of 70 sets the channels apart, so exchanged ones would show. In the 64 x
    // 50 layout the last pixel has red (189 + 245) & 255 = 178, green 248 and blue 62.
    return layout.BitsPerSample == 1 ? 0 : (x * 3 + y * 5 + sample * 70) & 0xff;
}

// Writes one picture in the given layout to `path` and returns the file's bytes, or an empty array
// if libtiff can't create the file or write a strip or tile.
QByteArray TiffOfLayout(const QString& path, const TTiffLayout& layout) {
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.Width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.Height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.BitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.SamplesPerPixel);
    // For bilevel pages 0 means white, so rows left at nought are blank paper; in 8-bit grey 0
    // means black.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 layout.SamplesPerPixel == 3 ? PHOTOMETRIC_RGB
                 : layout.BitsPerSample == 1 ? PHOTOMETRIC_MINISWHITE
                                             : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.Planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.Compression);
    // Separate planes store one sample per row and go through the rows once for each channel;
    // contiguous data goes through them once with all samples side by side. RGB thus gives 3
    // planes of 1 sample or 1 plane of 3.
    const int planes = layout.Planar == PLANARCONFIG_SEPARATE ? layout.SamplesPerPixel : 1;
    const int samples = planes == 1 ? layout.SamplesPerPixel : 1;
    auto value = [&](int x, int y, int sample) { return TiffLayoutValue(layout, x, y, sample); };
    if (layout.RowsPerStrip > 0) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.RowsPerStrip);
        // libtiff works out the row size from the tags, so it is asked after they are set. A row
        // of 1728 one-bit pixels takes 216 bytes. The buffer starts as zeros.
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
        // The plane is the outer loop, so the strips of one channel are finished before those of
        // the next begin.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < layout.Height; ++y) {
                // For one-bit layouts the condition is false at once and the row stays zero.
                // Otherwise either `plane` or `k` is always 0, so their sum is the channel in both
                // arrangements.
                for (int x = 0; layout.BitsPerSample == 8 && x < layout.Width; ++x)
                    for (int k = 0; k < samples; ++k)
                        row[size_t(x * samples + k)] = uint8_t(value(x, y, plane + k));
                if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(plane)) != 1) {
                    TIFFClose(tiff);
                    return {};
                }
            }
    } else {
        // TIFF wants tile sides in multiples of 16. This branch writes plane 0 alone, which is
        // enough for contiguous samples; a tiled layout with separate planes would need a loop
        // over the planes.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff)));
        for (int ty = 0; ty < layout.Height; ty += 16)
            for (int tx = 0; tx < layout.Width; tx += 16) {
                // Tiles are written at full size even where they pass the edge, with the ramp
                // carried on outside the picture. For width 40 the last column of tiles covers x =
                // 32 to 47, and the reader must drop the last eight.
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        for (int k = 0; k < samples; ++k)
                            tile[size_t((y * 16 + x) * samples + k)] = uint8_t(value(tx + x, ty + y, k));
                if (TIFFWriteTile(tiff, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) < 0) {
                    TIFFClose(tiff);
                    return {};
                }
            }
    }
    // Closing writes out the directory, so it has to come before the file is read back.
    TIFFClose(tiff);
    return ReadFile(path);
}

// Looks at the bottom right pixel, which lies in the last strip or tile, so a decoder that stops
// early is noticed.
TEST_F(TiffImageTest, FilesOfEveryLayoutDecodeWhole) {
    for (const TTiffLayout& layout : TiffLayouts) {
        SCOPED_TRACE(layout.Name);
        // The same file name serves for all layouts; opening it with "w" replaces the one before.
        const QByteArray bytes = TiffOfLayout(FDir.filePath(QStringLiteral("layout.tif")), layout);
        ASSERT_FALSE(bytes.isEmpty());
        TTiffImage tiff;
        ASSERT_TRUE(tiff.LoadFromBytes(bytes));
        ASSERT_EQ(tiff.Image().size(), QSize(layout.Width, layout.Height));
        const QRgb pixel = tiff.Image().pixel(layout.Width - 1, layout.Height - 1);
        if (layout.BitsPerSample == 1) {
            // A sample of 0 on a bilevel page means white, so it has to arrive as 255 and not as
            // 0.
            EXPECT_EQ(qGray(pixel), 255);
        } else {
            const int x = layout.Width - 1, y = layout.Height - 1;
            // In a grey picture the three channels are equal, so qGray returns the sample itself.
            // The 50 x 40 layout ends at (147 + 195) & 255 = 86.
            EXPECT_EQ(layout.SamplesPerPixel == 3 ? qRed(pixel) : qGray(pixel),
                      TiffLayoutValue(layout, x, y, 0));
        }
    }
}

// LoadFromStream takes no page number: it decodes the page the picture already stands on, here
// page 1 from the earlier LoadFromStreamEx.
TEST_F(TiffImageTest, LoadFromStreamUsesTheCurrentPage) {
    TTiffImage tiff;
    QBuffer buffer(&FBytes);
    buffer.open(QIODevice::ReadOnly);
    tiff.LoadFromStreamEx(buffer, 1);
    buffer.seek(0);
    ASSERT_TRUE(tiff.LoadFromStream(buffer));
    EXPECT_EQ(tiff.Image().size(), QSize(TiffPages[1].Width, TiffPages[1].Height));
}

// Page 2 is loaded, yet page 0 is what gets saved. Saving changes the object as well: it then
// reports page 0 of a single page.
TEST_F(TiffImageTest, SavingAMultiPagePictureWritesItsFirstPageAsLZW) {
    TTiffImage tiff;
    QBuffer buffer(&FBytes);
    buffer.open(QIODevice::ReadOnly);
    tiff.LoadFromStreamEx(buffer, 2);

    QByteArray saved;
    QBuffer target(&saved);
    target.open(QIODevice::WriteOnly);
    ASSERT_TRUE(tiff.SaveToStream(target));
    EXPECT_EQ(tiff.Page(), 0);
    EXPECT_EQ(tiff.PageCount(), 1);

    // The saved bytes go to disk because ReadSavedTiff opens its file by path.
    const QString path = FDir.filePath(QStringLiteral("saved.tif"));
    WriteFile(path, saved);
    const TSavedTiff read = ReadSavedTiff(path);
    EXPECT_EQ(read.Pages, 1);
    EXPECT_EQ(read.Compression, COMPRESSION_LZW);
    EXPECT_EQ(QSize(read.Width, read.Height), QSize(TiffPages[0].Width, TiffPages[0].Height));
    // LZW loses nothing, so the colour must match exactly.
    EXPECT_EQ(read.Center, TiffPages[0].Color);
}

TEST_F(TiffImageTest, APictureFilledFromABitmapWritesThosePixels) {
    const QColor orange(250, 140, 20);
    // A fresh picture, and one whose document gave way to other pixels.
    for (const bool loadedFirst : {false, true}) {
        SCOPED_TRACE(loadedFirst ? "after a multi-page load" : "fresh");
        TTiffImage tiff;
        if (loadedFirst) {
            QBuffer buffer(&FBytes);
            buffer.open(QIODevice::ReadOnly);
            tiff.LoadFromStreamEx(buffer, 1);
        }
        // The new pixels must take the place of the loaded document; if it were still kept for
        // saving, the file would hold a 20 x 10 or 14 x 12 page instead of 11 x 7.
        ASSERT_TRUE(tiff.Assign(TBitmap(Solid(11, 7, orange))));
        const QString path = FDir.filePath(QStringLiteral("filled.tif"));
        WriteFile(path, tiff.SaveToBytes());
        const TSavedTiff read = ReadSavedTiff(path);
        EXPECT_EQ(read.Pages, 1);
        EXPECT_EQ(read.Compression, COMPRESSION_LZW);
        EXPECT_EQ(QSize(read.Width, read.Height), QSize(11, 7));
        EXPECT_EQ(read.Center, orange);
    }
}

// Nothing to save gives an empty array, not an exception.
TEST_F(TiffImageTest, AnEmptyPictureWritesNothing) {
    TTiffImage tiff;
    EXPECT_TRUE(tiff.SaveToBytes().isEmpty());
}

TEST_F(TiffImageTest, DamagedFilesRaiseOurError) {
    // Eight bytes are just the header, which points to a directory that is gone. 200 bytes end
    // inside the first page's 600 bytes of pixels, and that page's directory comes after them.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a picture", QByteArray("This is no picture at all.")},
        {"header only", FBytes.left(8)},
        {"cut in the first page", FBytes.left(200)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TTiffImage tiff;
        // QBuffer needs an array it may modify, and the table is const, so each case works on a
        // copy that outlives the buffer.
        QByteArray bytes = test.Bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_TRUE(
            ThrowsWith([&] { tiff.LoadFromStreamEx(buffer, 0); }, QStringLiteral("Can't load tiff image!")));
        EXPECT_TRUE(tiff.Empty());
    }
}

// ---- camera RAW ----

TEST(RAWImage, LoadFlags) {
    const struct {
        bool Preview;
        int MaxSize;
        bool HalfSize;
        int Flags;
    } cases[] = {
        {true, 0, false, 1},
        {true, 300, false, (300 << 16) | 1},
        {true, 300, true, (300 << 16) | 1 | 4},
        {false, 300, false, 2},
        {false, 0, true, 2 | 4},
        {true, 70000, false, (0xFFFF << 16) | 1},
        {true, -5, false, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.Preview << " " << test.MaxSize << " " << test.HalfSize);
        TRAWImage raw;
        raw.SetIsPreview(test.Preview);
        raw.SetPreviewMaxSize(test.MaxSize);
        raw.SetHalfSize(test.HalfSize);
        EXPECT_EQ(raw.GetLoadFlags(), test.Flags);
    }
}

// A DNG written by the shared fixture, read back.
QByteArray MakeDng(const QString& path, bool jpegPreview) {
    WriteTestDng(path, jpegPreview);
    return ReadFile(path);
}

// Makes only the directory; the tests write the DNG they need, with either a JPEG or an RGB
// preview.
class RAWImageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir FDir;
};

// In preview mode Width and Height speak for the full raw picture, while LoadedWidth, LoadedHeight
// and the image itself give the pixels actually held. Code that walks the pixels must use the
// latter.
TEST_F(RAWImageTest, PreviewReportsTheFullSizeWhileHoldingTheSmallerPreview) {
    // The scales step down to 60, 30 and 15 on the larger side, with fractions rounded up: half of
    // 45 rows becomes 23. Wanting 15 is met exactly by the smallest, wanting 16 needs the 30, and
    // wanting 61 passes the 60 and so keeps the preview whole. A limit of 0 means no reduction.
    const struct {
        const char* Name;
        bool JpegPreview;
        int MaxSize;
        QSize Pixels;
    } cases[] = {
        // The JPEG preview at the most reduced scale whose larger side still reaches 40 (1/2: 60).
        {"JPEG preview, 40 wanted", true, 40, QSize(60, 45)},
        {"JPEG preview, 15 wanted", true, 15, QSize(15, 12)},
        {"JPEG preview, 16 wanted", true, 16, QSize(30, 23)},
        {"JPEG preview, 61 wanted", true, 61, QSize(PreviewWidth, PreviewHeight)},
        {"JPEG preview at its own size", true, 0, QSize(PreviewWidth, PreviewHeight)},
        // An RGB preview is FreeImage's to decode, whole.
        {"RGB preview, 40 wanted", false, 40, QSize(PreviewWidth, PreviewHeight)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        const QString path = Path(test.JpegPreview ? "jpeg.dng" : "rgb.dng");
        const QByteArray bytes = MakeDng(path, test.JpegPreview);
        // Loading from a file and from bytes must agree, so both run the same checks.
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "stream");
            TRAWImage raw;
            raw.SetIsPreview(true);
            raw.SetPreviewMaxSize(test.MaxSize);
            if (fromFile) {
                // Has no result to test: a failed load raises an exception, which gtest reports as
                // a failure.
                raw.LoadFromFile(path);
            } else {
                ASSERT_TRUE(raw.LoadFromBytes(bytes));
            }
            EXPECT_EQ(raw.Width(), RawWidth);
            EXPECT_EQ(raw.Height(), RawHeight);
            EXPECT_EQ(raw.RealWidth(), RawWidth);
            EXPECT_EQ(raw.RealHeight(), RawHeight);
            EXPECT_EQ(QSize(raw.LoadedWidth(), raw.LoadedHeight()), test.Pixels);
            ASSERT_EQ(raw.Image().size(), test.Pixels);
            EXPECT_EQ(raw.PixelFormat(), TPixelFormat::pf24bit);
            // The tolerance of 8 leaves room for the small colour shifts of JPEG coding.
            EXPECT_TRUE(
                ColorNear(raw.Image(), test.Pixels.width() / 2, test.Pixels.height() / 2, PreviewColor, 8));
        }
    }
}

// Without a preview, Width and Height match the decoded pixels, halved when half size is set, and
// RealWidth and RealHeight are 0. Those two are therefore no general source for the picture's
// size.
TEST_F(RAWImageTest, FullDecodeSizesAgree) {
    const QByteArray bytes = MakeDng(Path("full.dng"), true);
    for (const bool halfSize : {false, true}) {
        SCOPED_TRACE(halfSize ? "half size" : "full size");
        const QSize expected = halfSize ? QSize(RawWidth / 2, RawHeight / 2) : QSize(RawWidth, RawHeight);
        TRAWImage raw;
        raw.SetHalfSize(halfSize);
        ASSERT_TRUE(raw.LoadFromBytes(bytes));
        EXPECT_EQ(QSize(raw.Width(), raw.Height()), expected);
        EXPECT_EQ(raw.Image().size(), expected);
        EXPECT_EQ(raw.RealWidth(), 0);
        EXPECT_EQ(raw.RealHeight(), 0);
    }
}

TEST_F(RAWImageTest, AssignCarriesTheSizes) {
    TRAWImage preview;
    preview.SetIsPreview(true);
    preview.SetPreviewMaxSize(40);
    ASSERT_TRUE(preview.LoadFromBytes(MakeDng(Path("assign.dng"), true)));
    // Starts without any preview setting, so the flag and the full size checked below can only
    // have come with Assign.
    TRAWImage copy;
    ASSERT_TRUE(copy.Assign(preview));
    EXPECT_TRUE(copy.IsPreview());
    EXPECT_EQ(QSize(copy.Width(), copy.Height()), QSize(RawWidth, RawHeight));
    EXPECT_EQ(copy.Image().size(), QSize(60, 45));
    // A plain bitmap takes only the pixels.
    TBitmap plain;
    // TBitmap has no separate full size, so its Width and Height are those of the 60 x 45 preview
    // pixels.
    ASSERT_TRUE(plain.Assign(preview));
    EXPECT_EQ(QSize(plain.Width(), plain.Height()), QSize(60, 45));
}

TEST_F(RAWImageTest, DamagedFilesFail) {
    const QByteArray whole = MakeDng(Path("whole.dng"), true);
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a picture", QByteArray(4096, 'x')},
        {"header only", whole.left(16)},
        // libtiff writes a directory after its data; LibRaw decodes whatever a cut file's directories
        // still describe, so the cut falls before the first one.
        {"cut before its directories", whole.left(600)},
    };
    // Preview and full decoding must both refuse the data, so every case runs in each mode.
    for (const bool preview : {false, true}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(testing::Message() << test.Name << (preview ? ", preview" : ", full"));
            TRAWImage raw;
            raw.SetIsPreview(preview);
            raw.SetPreviewMaxSize(preview ? 40 : 0);
            // The same bytes are reported in two ways: LoadFromBytes returns false, LoadFromFile
            // raises. After either one the picture has to be empty.
            EXPECT_FALSE(raw.LoadFromBytes(test.Bytes));
            EXPECT_TRUE(raw.Empty());
            const QString path = Path("damaged.dng");
            WriteFile(path, test.Bytes);
            EXPECT_TRUE(
                ThrowsWith([&] { raw.LoadFromFile(path); }, QStringLiteral("Invalid RAW File format!")));
            EXPECT_TRUE(raw.Empty());
        }
    }
    // A file that does not exist raises the same message as a damaged one.
    TRAWImage raw;
    EXPECT_TRUE(ThrowsWith([&] { raw.LoadFromFile(Path("missing.dng")); },
                           QStringLiteral("Invalid RAW File format!")));
}

// ---- FreeImage pictures ----

TEST(FreeImageImage, SixteenBitColourArrivesAs24Bit) {
    // Row 5 of 6 is the top one in FreeImage's bottom-up order, and it alone is white, so the
    // checks below catch a flipped picture too.
    FIBITMAP* deep = FreeImage_AllocateT(FIT_RGB16, 8, 6);
    for (int y = 0; y < 6; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(deep, y));
        for (int x = 0; x < 8; ++x)
            row[x] = y == 5 ? FIRGB16{0xFFFF, 0xFFFF, 0xFFFF} : FIRGB16{0x1234, 0x8000, 0xF0F0};
    }
    TDib dib(deep);
    TFreeImageImage picture;
    // TIFF keeps 16 bits per sample, so the reduction to 8 happens in the class under test and not
    // while saving.
    ASSERT_TRUE(picture.LoadFromBytes(SaveDib(FIF_TIFF, dib.Bitmap)));
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
    ASSERT_EQ(picture.Image().size(), QSize(8, 6));
    // The high byte of each sample; the white row is the top one.
    EXPECT_TRUE(ColorNear(picture.Image(), 3, 0, QColor(255, 255, 255), 0));
    // 0x1234 becomes 0x12, 0x8000 becomes 0x80 and 0xF0F0 becomes 0xF0.
    EXPECT_TRUE(ColorNear(picture.Image(), 3, 3, QColor(0x12, 0x80, 0xF0), 0));
}

TEST(FreeImageImage, FloatingPointColourArrivesToneMapped) {
    FIBITMAP* hdr = FreeImage_AllocateT(FIT_RGBF, 16, 4);
    for (int y = 0; y < 4; ++y) {
        auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(hdr, y));
        for (int x = 0; x < 16; ++x) {
            // Left dim, right bright, and far beyond 1.0 on the right.
            const float value = x < 8 ? 0.05f : 40.0f;
            row[x] = FIRGBF{value, value, value};
        }
    }
    // Takes over the bitmap once it is filled; both formats below are saved from it.
    TDib dib(hdr);
    for (const FREE_IMAGE_FORMAT format : {FIF_EXR, FIF_HDR}) {
        SCOPED_TRACE(FreeImage_GetFormatFromFIF(format));
        TFreeImageImage picture;
        ASSERT_TRUE(picture.LoadFromBytes(SaveDib(format, dib.Bitmap)));
        EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(picture.Image().size(), QSize(16, 4));
        // Columns 2 and 13 lie well inside the dim and the bright half, which meet at column 8.
        // The exact values depend on the tone mapping, so the checks ask for the order, a bright
        // right side and equal red and blue, as the source was neutral.
        const QColor dim = picture.Image().pixelColor(2, 2);
        const QColor bright = picture.Image().pixelColor(13, 2);
        EXPECT_LT(dim.red(), bright.red());
        EXPECT_GT(bright.red(), 200);
        EXPECT_EQ(bright.red(), bright.blue());
    }
}

// Blue is checked beside alpha because a colour wrongly multiplied by its alpha of 128 would come
// back near 100 instead of 200.
TEST(FreeImageImage, AlphaIsKept) {
    TDib dib(NewDib(10, 5, 32, QColor(10, 100, 200), QColor(10, 100, 200), 128));
    TFreeImageImage picture;
    ASSERT_TRUE(picture.LoadFromBytes(SaveDib(FIF_PNG, dib.Bitmap)));
    EXPECT_EQ(picture.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(picture.Image().pixelColor(4, 2).alpha(), 128);
    EXPECT_EQ(picture.Image().pixelColor(4, 2).blue(), 200);
}

TEST(FreeImageImage, DamagedFilesFail) {
    TDib dib(NewDib(30, 20, 24, QColor(90, 60, 30), QColor(90, 60, 30)));
    // EXR holds floating-point samples, so the 24-bit bitmap is converted first. The conversion
    // makes a new bitmap, which needs an owner of its own.
    TDib floating(FreeImage_ConvertToRGBF(dib.Bitmap));
    const QByteArray exr = SaveDib(FIF_EXR, floating.Bitmap);
    // If saving failed, the cut case would be one more empty file and would prove nothing about
    // EXR.
    ASSERT_FALSE(exr.isEmpty());
    QTemporaryDir dir;
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a picture", QByteArray(512, 'x')},
        {"cut EXR", exr.left(exr.size() / 2)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TFreeImageImage picture;
        EXPECT_FALSE(picture.LoadFromBytes(test.Bytes));
        EXPECT_TRUE(picture.Empty());
        const QString path = dir.filePath(QStringLiteral("damaged.exr"));
        WriteFile(path, test.Bytes);
        EXPECT_TRUE(ThrowsWith([&] { picture.LoadFromFile(path); },
                               QStringLiteral("Invalid Free Image File format!")));
        EXPECT_TRUE(picture.Empty());
    }
}

// FreeImage's reader wraps a number longer than an int to a negative width; the check reads the numbers
// as it does (junk before a number skipped, comments to their line's end) and refuses those.
TEST(FreeImageImage, PnmSizesFitOnlyWhenFreeImageReadsThemAsWritten) {
    // A wrapped number need not look odd: 4294967288 is 2^32 - 8 and turns into -8, but 4294967551
    // is 2^32 + 255 and turns into a harmless-looking 255. P4 headers carry two numbers, the
    // others here three. A last number with nothing after it is refused, since more digits might
    // have followed.
    const struct {
        const char* Name;
        QByteArray Header;
        bool Fits;
    } cases[] = {
        {"pixmap", "P6\n4 3\n255\n", true},
        {"bitmap without a largest value", "P4 10 3\n", true},
        {"comment with a long number", "P5\n# 99999999999\n2 2\n255\n", true},
        {"junk before the numbers", "P4*\xff\xff 3x2\n", true},
        {"largest int", "P4\n2147483647 1\n", true},
        {"width past an int", "P4\n2147483648 1\n", false},
        {"width wrapping to a small negative", "P4\n4294967288 1\n", false},
        {"height past an int", "P6\n1 99999999999\n255\n", false},
        {"largest value past an int", "P5\n1 1\n4294967551\n", false},
        {"zero width", "P6\n0 3\n255\n", false},
        {"header cut in its last number", "P6\n4 3\n255", false},
        {"header cut before its last number", "P6\n4 3\n", false},
        {"empty", "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // Read from where the stream stands, and back there after.
        QByteArray bytes = "ab" + test.Header;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Skips the two bytes put in front of the header. A check that went back to 0 instead of
        // to where it began would fail the position test below.
        buffer.seek(2);
        EXPECT_EQ(PnmSizesFitFreeImage(buffer), test.Fits);
        EXPECT_EQ(buffer.pos(), 2);
    }
}

// ---- further formats ----

using FreeImageTestFiles::MakeCut;
using FreeImageTestFiles::MakePcx;
using FreeImageTestFiles::MakeSgi;

// The two colours differ from each other and have unequal red and blue, so both a flipped picture
// and exchanged channels show up.
const QColor Rest(40, 120, 220);
const QColor Top(250, 250, 10);

// A 12 x 8 colour picture in the given format, with `flags` passed on to FreeImage's writer; empty
// if it can't be saved.
QByteArray SavedByFreeImage(FREE_IMAGE_FORMAT format, int flags = 0) {
    TDib dib(NewDib(12, 8, 24, Rest, Top));
    return SaveDib(format, dib.Bitmap, flags);
}

// The same picture turned to grey before saving, for formats or variants without colour. The
// conversion returns a second bitmap, so both get an owner.
QByteArray GreyByFreeImage(FREE_IMAGE_FORMAT format) {
    TDib dib(NewDib(12, 8, 24, Rest, Top));
    TDib grey(FreeImage_ConvertToGreyscale(dib.Bitmap));
    return SaveDib(format, grey.Bitmap, 0);
}

// The base picture only, at its fixed place, as grey: Y with neutral chroma.
QByteArray MakePcd() {
    // 0x30000 = 196608 bytes of filler, so that the picture begins at the offset where it is
    // expected.
    QByteArray bytes(0x30000, '\0');
    // Rows come in pairs: two of 768 luminance bytes, then 384 bytes for each of the two chroma
    // channels, so one chroma value covers 2 x 2 pixels. A pair takes 2304 bytes, and 256 of them
    // make the 512 rows.
    for (int pair = 0; pair < 512 / 2; ++pair) {
        bytes += QByteArray(768 * 2, char(100));
        bytes += QByteArray(384, char(156));
        bytes += QByteArray(384, char(137));
    }
    return bytes;
}

// One format to test: `Create` gives an empty picture of the class and `Make` builds the file's
// bytes. Both are functions, so nothing is created or encoded until a test asks for it.
struct TFormatCase {
    const char* Name;
    std::function<std::unique_ptr<TGraphic>()> Create;
    std::function<QByteArray()> Make;
    QSize Size;
    // Expected colours of the top row and of the rest; grey files give grey.
    QColor TopColor;
    QColor RestColor;
    // Allowed difference per channel, as ColorNear applies it: 0 where the file holds the exact
    // values, more where a conversion rounds.
    int Tolerance;
};

// Weighted brightness, rounded by adding 0.5: 53.15 + 178.8 + 0.722 + 0.5 = 233.17, so 233. It is
// computed from Top, which must be declared above it.
const QColor TopGrey(int(Top.red() * 0.2126 + Top.green() * 0.7152 + Top.blue() * 0.0722 + 0.5),
                     int(Top.red() * 0.2126 + Top.green() * 0.7152 + Top.blue() * 0.0722 + 0.5),
                     int(Top.red() * 0.2126 + Top.green() * 0.7152 + Top.blue() * 0.0722 + 0.5));
// Likewise 8.504 + 85.824 + 15.884 + 0.5 = 110.71, so 110, far enough from 233 to show a flip.
const QColor RestGrey(int(Rest.red() * 0.2126 + Rest.green() * 0.7152 + Rest.blue() * 0.0722 + 0.5),
                      int(Rest.red() * 0.2126 + Rest.green() * 0.7152 + Rest.blue() * 0.0722 + 0.5),
                      int(Rest.red() * 0.2126 + Rest.green() * 0.7152 + Rest.blue() * 0.0722 + 0.5));

// Returns a function that creates the picture through its class object, the way the registration
// test creates one for an extension, rather than by calling the constructor.
template <class T> std::function<std::unique_ptr<TGraphic>()> Make() {
    return [] { return T::GraphicClass().Create(); };
}

// Builds the table shared by the two tests that follow. The PCD file is one flat grey, so its top
// and rest colours are the same; the other cases have a top row of a different colour.
std::vector<TFormatCase> FormatCases() {
    return {
        // FreeImage 3.18 loses a table of row lengths on every RLE-compressed PSD it reads, which
        // LeakSanitizer would hold against this executable; uncompressed files read cleanly.
        {"PSD", Make<TPSDGraphic>(), [] { return SavedByFreeImage(FIF_PSD, PSD_NONE); }, QSize(12, 8), Top,
         Rest, 0},
        {"PPM raw", Make<TPPMGraphic>(), [] { return SavedByFreeImage(FIF_PPMRAW); }, QSize(12, 8), Top, Rest,
         0},
        {"PPM plain", Make<TPPMGraphic>(), [] { return SavedByFreeImage(FIF_PPM); }, QSize(12, 8), Top, Rest,
         0},
        {"PGM raw", Make<TPPMGraphic>(), [] { return GreyByFreeImage(FIF_PGMRAW); }, QSize(12, 8), TopGrey,
         RestGrey, 1},
        {"TGA", Make<TTargaGraphic>(), [] { return SavedByFreeImage(FIF_TARGA); }, QSize(12, 8), Top, Rest,
         0},
        {"TGA RLE", Make<TTargaGraphic>(), [] { return SavedByFreeImage(FIF_TARGA, TARGA_SAVE_RLE); },
         QSize(12, 8), Top, Rest, 0},
        {"PCX", Make<TPCXGraphic>(), [] { return MakePcx(Top, Rest); }, QSize(12, 8), Top, Rest, 0},
        {"SGI", Make<TSGIGraphic>(), [] { return MakeSgi(Top, Rest); }, QSize(12, 8), Top, Rest, 0},
        {"CUT", Make<TCUTGraphic>(), MakeCut, QSize(12, 8), QColor(250, 250, 250), QColor(90, 90, 90), 0},
        {"PCD", Make<TPCDGraphic>(), MakePcd, QSize(768, 512), QColor(141, 141, 141), QColor(141, 141, 141),
         2},
    };
}

TEST(FreeImageFormats, LoadTestMadeFiles) {
    for (const TFormatCase& test : FormatCases()) {
        SCOPED_TRACE(test.Name);
        const QByteArray bytes = test.Make();
        ASSERT_FALSE(bytes.isEmpty());
        std::unique_ptr<TGraphic> picture = test.Create();
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(picture->LoadFromBytes(bytes));
        // Image() belongs to TBitmap, while Create returns a TGraphic. The cast is not checked at
        // run time, so any class added to the table has to derive from TBitmap.
        const QImage& pixels = static_cast<TBitmap&>(*picture).Image();
        // Grey and palette files too must arrive as 24-bit pixels, not in a narrower format.
        EXPECT_EQ(PixelFormatOf(pixels), TPixelFormat::pf24bit);
        ASSERT_EQ(pixels.size(), test.Size);
        EXPECT_TRUE(ColorNear(pixels, 5, 0, test.TopColor, test.Tolerance));
        // The last row together with row 0 above tells whether the picture stands upright.
        EXPECT_TRUE(ColorNear(pixels, 5, test.Size.height() - 1, test.RestColor, test.Tolerance));
    }
}

// Whether the decoder crashed on a damaged file or refused it is its own affair: the load fails, and the
// next file loads as before.
TEST(FreeImageFormats, DamagedFilesFail) {
    for (const TFormatCase& test : FormatCases()) {
        SCOPED_TRACE(test.Name);
        const QByteArray bytes = test.Make();
        // 17 bytes: a Truevision header without its last byte, and a short start of the others.
        for (const QByteArray& damaged :
             {bytes.left(bytes.size() / 2), bytes.left(17), bytes.left(3), QByteArray()}) {
            SCOPED_TRACE(testing::Message() << damaged.size() << " bytes");
            std::unique_ptr<TGraphic> picture = test.Create();
            EXPECT_FALSE(picture->LoadFromBytes(damaged));
            EXPECT_TRUE(picture->Empty());
            // A second picture loads the intact bytes after each damaged load, to show that a
            // failure leaves nothing behind that would disturb the next decode.
            std::unique_ptr<TGraphic> whole = test.Create();
            EXPECT_TRUE(whole->LoadFromBytes(bytes)) << "the next file";
        }
    }
}

TEST(FreeImageFormats, SignatureFormatsRefuseOtherFiles) {
    // A complete PNG, so the refusal must come from the kind of file and not from damage.
    const QByteArray png = SavedByFreeImage(FIF_PNG);
    for (const auto& create :
         {Make<TPSDGraphic>(), Make<TPPMGraphic>(), Make<TPCXGraphic>(), Make<TSGIGraphic>()}) {
        std::unique_ptr<TGraphic> picture = create();
        EXPECT_FALSE(picture->LoadFromBytes(png));
        EXPECT_TRUE(picture->Empty());
    }
}

// A round trip through the class's own writer and reader. The uniform alpha of 77 shows whether
// transparency survives, and the opaque red corner whether the rows keep their order.
TEST(FreeImageFormats, TargaSavesWithAlpha) {
    QImage pixels = NewBitmap(TPixelFormat::pf32bit, 9, 6);
    pixels.fill(QColor(20, 200, 90, 77));
    pixels.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    TTargaGraphic targa;
    ASSERT_TRUE(targa.Assign(TBitmap(pixels)));
    const QByteArray saved = targa.SaveToBytes();
    TTargaGraphic again;
    ASSERT_TRUE(again.LoadFromBytes(saved));
    EXPECT_EQ(again.PixelFormat(), TPixelFormat::pf32bit);
    // Compares the whole pictures, size and pixels, which works because nothing is lost in saving.
    EXPECT_EQ(again.Image(), pixels);
    EXPECT_TRUE(TTargaGraphic().SaveToBytes().isEmpty());
}

// ---- registration ----

TEST(FreeImageRegistration, RegistersTheExtensions) {
    // Has to run first: the lookups below read the shared list this call fills.
    RegisterFreeImagePictureFormats();
    const TPictureFormats& formats = TPictureFormats::Instance();
    int raw = 0, freeImage = 0;
    for (const TPictureFormat& format : formats.Formats()) {
        // A comparison counts as 1 or 0, so this adds up the entries that belong to each class.
        raw += format.GraphicClass.Name() == QLatin1String("TRAWImage");
        freeImage += format.GraphicClass.Name() == QLatin1String("TFreeImageImage");
    }
    // Exact totals, so adding or dropping an extension for either class means changing the number
    // here.
    EXPECT_EQ(raw, 41);
    EXPECT_EQ(freeImage, 11);
    const struct {
        const char* Extension;
        const char* ClassName;
    } cases[] = {
        {"3fr", "TRAWImage"},       {"DNG", "TRAWImage"},
        {"sti", "TRAWImage"},       {"xxx", ""},
        {"mj2", "TFreeImageImage"}, {"exr", "TFreeImageImage"},
        {"jng", "TFreeImageImage"}, {"pdd", "TPSDGraphic"},
        {"pbm", "TPPMGraphic"},     {"win", "TTargaGraphic"},
        {"pcc", "TPCXGraphic"},     {"bw", "TSGIGraphic"},
        {"pcd", "TPCDGraphic"},     {"cut", "TCUTGraphic"},
        {"tif", "TTiffImage"},      {"fax", "TTiffImage"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Extension);
        const QString extension = QString::fromLatin1(test.Extension);
        EXPECT_EQ(formats.ClassByExtension(extension).Name(), QString::fromLatin1(test.ClassName));
        // An unknown extension such as "xxx" yields a class with an empty name; there is nothing
        // to create for it, so that step is skipped.
        if (*test.ClassName) {
            std::unique_ptr<TGraphic> picture = formats.ClassByExtension(extension).Create();
            EXPECT_NE(picture, nullptr);
        }
    }
    for (const TPictureFormat& format : formats.Formats()) {
        // The description belongs to the single extension, not to the class, which serves many of
        // them.
        if (format.Extension == QLatin1String("iiq")) {
            EXPECT_EQ(format.Description, QStringLiteral("Phase One Digital Camera Raw Image Format"));
        }
    }
}

} // namespace
