/*
 * Builds small PNGs in memory and checks what the conversion functions make of them, byte by byte.
 * A fixture goes through libpng into a byte array, optionally gets an extra chunk spliced in, and
 * is then loaded as a TPNGImage. From there the tests turn it into a bitmap, blend it over a
 * colour, fill it from a bitmap or apply its colour profile. Expected pixels are written out as
 * numbers in blue, green, red order, while the fixtures hold red, green, blue. The profile test
 * first points the environment at an empty folder, because its result depends on the display
 * profile.
 */
#include "uPNGUtils.h"

#include "../Core/FileTestSupport.h"
#include "uExceptions.h"
#include "uICCProfiles.h"
#include "uPixelFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <memory>
#include <vector>

namespace {

// A PNG as libpng writes it from rows in the file's own byte layout (red, green, blue).
struct TPngFixture {
    TPngFixture(int colorType, int bitDepth, int width, std::vector<uint8_t> row,
                std::vector<png_color> palette = {}, std::vector<png_byte> paletteAlpha = {},
                double gamma = 0)
        : ColorType(colorType), BitDepth(bitDepth), Width(width), Row(std::move(row)),
          Palette(std::move(palette)), PaletteAlpha(std::move(paletteAlpha)), Gamma(gamma) {}

    int ColorType;
    int BitDepth;
    int Width;
    // Must hold the whole packed row. With 2-bit samples and a width of 4 that is one byte:
    // 0b00011011 gives the samples 0, 1, 2, 3.
    std::vector<uint8_t> Row; // the picture is one row high
    std::vector<png_color> Palette;
    // May be shorter than the palette; when empty, no tRNS chunk is written.
    std::vector<png_byte> PaletteAlpha;
    // Zero means that no gAMA chunk is written.
    double Gamma;
};

void Append(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng reports errors by longjmp, which skips C++ destructors. The function therefore keeps no
// local objects that need destroying and writes into an array owned by the caller.
bool WritePngTo(const TPngFixture& f, QByteArray* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in the calls below lands here a second time, with a nonzero value, so both structs
    // are freed on this path as well.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // The array passed here is what Append gets back from png_get_io_ptr.
    png_set_write_fn(png, out, Append, nullptr);
    png_set_IHDR(png, info, f.Width, 1, f.BitDepth, f.ColorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f.Palette.empty())
        png_set_PLTE(png, info, f.Palette.data(), static_cast<int>(f.Palette.size()));
    if (!f.PaletteAlpha.empty())
        png_set_tRNS(png, info, f.PaletteAlpha.data(), static_cast<int>(f.PaletteAlpha.size()), nullptr);
    if (f.Gamma > 0)
        png_set_gAMA(png, info, f.Gamma);
    png_write_info(png, info);
    // One call is enough because the header declares a height of 1.
    png_write_row(png, f.Row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray WritePng(const TPngFixture& fixture) {
    QByteArray out;
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, so they don't
    // compile in a function that returns one. After a failure the caller still gets whatever was
    // written.
    EXPECT_TRUE(WritePngTo(fixture, &out));
    return out;
}

TPNGImage LoadPng(const QByteArray& bytes) {
    TPNGImage png;
    EXPECT_TRUE(png.LoadFromBytes(bytes)) << png.LoadError().toStdString();
    return png;
}

// Every byte of row 0: blue, green, red (and alpha) per pixel.
std::vector<int> FirstRow(const QImage& bitmap) {
    // Counts pixel bytes only, since QImage pads its lines to four bytes: a single 24-bit pixel
    // gives 3 bytes, not 4.
    const int bytes = bitmap.width() * (PixelFormatOf(bitmap) == TPixelFormat::pf32bit ? 4 : 3);
    return std::vector<int>(bitmap.constScanLine(0), bitmap.constScanLine(0) + bytes);
}

// Of an 8-bit PNG.
std::vector<int> FirstRow(const TPNGImage& png) {
    // Colour with alpha also counts 3, as alpha is kept apart and read through AlphaScanline. Grey
    // and palette pictures have one byte per pixel.
    const int samples = png.ColorType() == COLOR_RGB || png.ColorType() == COLOR_RGBALPHA ? 3 : 1;
    return std::vector<int>(png.Scanline(0), png.Scanline(0) + samples * png.Width());
}

// Inserts a chunk right after the header.
QByteArray WithChunk(const QByteArray& png, const QByteArray& name, const QByteArray& data) {
    QByteArray chunk;
    // The length field counts the data alone, without the name or the checksum.
    const auto length = static_cast<uint32_t>(data.size());
    // PNG numbers are big-endian, so the highest byte goes first.
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(static_cast<char>(length >> shift));
    chunk.append(name).append(data);
    // The checksum covers name and data but not the length, hence the 4 bytes skipped at the
    // front.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.constData() + 4), chunk.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(static_cast<char>(crc >> shift));
    // 33 is the 8-byte signature plus the IHDR chunk: 4 length, 4 name, 13 data and 4 checksum
    // bytes. An iCCP chunk has to stand before PLTE and IDAT, which this position ensures.
    return png.left(33) + chunk + png.mid(33);
}

QByteArray Compressed(const QByteArray& data) {
    // An upper bound at first; compress2 replaces it with the real length, to which the array is
    // cut below.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()), 9),
              Z_OK);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// An RGB profile with primaries far outside sRGB's.
QByteArray WideGamutProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The three channels share one curve, so it is freed once.
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call writes the bytes.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// No installed profiles: the display profile is the built-in sRGB one, whatever this machine has.
class TNoInstalledProfiles {
public:
    TNoInstalledProfiles()
        : FDataHome("XDG_DATA_HOME", FFolder.path().toUtf8()),
          FDataDirs("XDG_DATA_DIRS", FFolder.path().toUtf8()), FHome("HOME", FFolder.path().toUtf8()) {
        // Runs after the variables are set, so that profiles looked up from here on come from the
        // empty folder.
        ResetIccProfiles();
    }
    ~TNoInstalledProfiles() { ResetIccProfiles(); }

private:
    // Has to be declared before the variables, because their initialisers use its path.
    QTemporaryDir FFolder;
    TScopedEnvironment FDataHome, FDataDirs, FHome;
};

} // namespace

TEST(PngUtils, ConvertsEachColourTypeToItsBitmap) {
    // Entry 3 is also used for the gamma row. With a file gamma of 0.5 the expected values fit 255
    // * (v / 255) ^ (1 / (0.5 * 2.2)): 128 becomes 136, 64 becomes 73 and 10 becomes 13.
    const std::vector<png_color> rgb = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 64, 10}};
    const struct {
        const char* Name;
        TPngFixture Png;
        TPixelFormat Format;
        // Grey of few bits is stretched to the full range: 2-bit samples are multiplied by 85 and
        // 4-bit ones by 17, so 0x5F gives 85 and 255. 16-bit samples keep their high byte.
        std::vector<int> Pixels;
    } cases[] = {
        {"RGBA: a fully transparent pixel becomes all zero",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, {255, 0, 0, 0, 10, 20, 30, 200}},
         TPixelFormat::pf32bit,
         {0, 0, 0, 0, 30, 20, 10, 200}},
        {"RGBA at 16 bits keeps the high bytes",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xEE}},
         TPixelFormat::pf32bit,
         {0x9A, 0x56, 0x12, 0xFF}},
        {"RGB", {PNG_COLOR_TYPE_RGB, 8, 2, {1, 2, 3, 4, 5, 6}}, TPixelFormat::pf24bit, {3, 2, 1, 6, 5, 4}},
        {"palette with tRNS: alphas by index, opaque past the chunk's end",
         {PNG_COLOR_TYPE_PALETTE, 8, 3, {0, 1, 2}, rgb, {0, 128}},
         TPixelFormat::pf32bit,
         {0, 0, 255, 0, 0, 255, 0, 128, 255, 0, 0, 255}},
        {"palette without tRNS, 2-bit indices",
         {PNG_COLOR_TYPE_PALETTE, 2, 4, {0b00011011}, rgb},
         TPixelFormat::pf24bit,
         {0, 0, 255, 0, 255, 0, 255, 0, 0, 10, 64, 128}},
        {"palette through the gamma table",
         {PNG_COLOR_TYPE_PALETTE, 8, 1, {3}, rgb, {}, 0.5},
         TPixelFormat::pf24bit,
         {13, 73, 136}},
        {"1-bit grey",
         {PNG_COLOR_TYPE_GRAY, 1, 3, {0b01000000}},
         TPixelFormat::pf24bit,
         {0, 0, 0, 255, 255, 255, 0, 0, 0}},
        {"2-bit grey",
         {PNG_COLOR_TYPE_GRAY, 2, 4, {0b00011011}},
         TPixelFormat::pf24bit,
         {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"4-bit grey",
         {PNG_COLOR_TYPE_GRAY, 4, 2, {0x5F}},
         TPixelFormat::pf24bit,
         {85, 85, 85, 255, 255, 255}},
        {"16-bit grey",
         {PNG_COLOR_TYPE_GRAY, 16, 1, {0xAB, 0xCD}},
         TPixelFormat::pf24bit,
         {0xAB, 0xAB, 0xAB}},
        {"grey with alpha keeps the grey of a transparent pixel",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, {100, 50, 77, 0}},
         TPixelFormat::pf32bit,
         {100, 100, 100, 50, 77, 77, 77, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPNGImage png = LoadPng(WritePng(c.Png));
        // Starts with a size and format that no case expects together, so leftovers of the old
        // bitmap would show.
        QImage bitmap = NewBitmap(TPixelFormat::pf32bit, 9, 9);
        AssignPNG(bitmap, png);
        EXPECT_EQ(PixelFormatOf(bitmap), c.Format);
        EXPECT_EQ(bitmap.size(), QSize(c.Png.Width, 1));
        EXPECT_EQ(FirstRow(bitmap), c.Pixels);
    }
    QImage bitmap = NewBitmap(TPixelFormat::pf24bit, 2, 2);
    AssignPNG(bitmap, TPNGImage());
    EXPECT_TRUE(bitmap.isNull());
}

TEST(PngUtils, ComposesOverTheBackgroundColour) {
    const struct {
        const char* Name;
        TPngFixture Png;
        TColor Background;
        // Red with alpha 128 over white keeps red at 255, while green and blue get 255 * 127 / 255
        // = 127. A pixel with alpha 0 takes the background colour.
        std::vector<int> Pixels;
    } cases[] = {
        {"RGBA half transparent over white",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, {255, 0, 0, 128, 9, 9, 9, 0}},
         clWhite,
         {127, 127, 255, 255, 255, 255}},
        {"palette with a transparent index over lime",
         {PNG_COLOR_TYPE_PALETTE, 8, 2, {0, 1}, {{255, 0, 0}, {0, 0, 255}}, {0}},
         clLime,
         {0, 255, 0, 255, 0, 0}},
        {"grey without alpha stays as it is", {PNG_COLOR_TYPE_GRAY, 8, 1, {42}}, clWhite, {42, 42, 42}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage bitmap;
        LoadPNGImageWithBackground(LoadPng(WritePng(c.Png)), bitmap, c.Background);
        EXPECT_EQ(PixelFormatOf(bitmap), TPixelFormat::pf24bit);
        EXPECT_EQ(FirstRow(bitmap), c.Pixels);
    }
}

TEST(PngUtils, BitmapToPNG32RoundTrip) {
    // The chunk data is the name "x", its terminating zero and a zero for the compression method,
    // followed by the deflated profile. The explicit length 3 keeps the zeros in the array.
    TPNGImage png = LoadPng(WithChunk(WritePng({PNG_COLOR_TYPE_RGB, 8, 1, {1, 2, 3}}), "iCCP",
                                      QByteArray("x\0\0", 3) + Compressed(WideGamutProfile())));
    // Without this check the later test for a missing chunk could pass for the wrong reason.
    ASSERT_NE(png.FindChunk("iCCP"), nullptr);
    QImage bitmap = NewBitmap(TPixelFormat::pf32bit, 3, 2);
    // 12 bytes are three pixels of four. The formula runs from 1 to 118, so no alpha is 0; a fully
    // transparent pixel would come back as all zero and break the comparison.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 12; ++i)
            bitmap.scanLine(y)[i] = static_cast<uchar>(40 * y + 7 * i + 1);
    AssignBitmapToPNG32(png, bitmap);
    EXPECT_EQ(png.ColorType(), COLOR_RGBALPHA);
    EXPECT_EQ(png.BitDepth(), 8);
    // The profile belonged to the replaced pixels and must not be applied to the new ones.
    EXPECT_EQ(png.FindChunk("iCCP"), nullptr);
    QImage back;
    AssignPNG(back, LoadPng(png.SaveToBytes()));
    EXPECT_EQ(back, bitmap);

    EXPECT_THROW(AssignBitmapToPNG32(png, NewBitmap(TPixelFormat::pf24bit, 1, 1)), Exception);
    AssignBitmapToPNG32(png, QImage());
    EXPECT_TRUE(png.Empty());
}

TEST(PngUtils, AppliesAnEmbeddedProfileUnlessItIsDamaged) {
    TNoInstalledProfiles noInstalledProfiles;
    const QByteArray profile = WideGamutProfile();
    // Fills the profile up to exactly 16 MiB, the largest size still accepted; one more zero byte
    // makes the next case fail the limit.
    const QByteArray padding(16 * 1024 * 1024 - profile.size(), '\0');
    const TPngFixture rgba{PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, {180, 90, 40, 200, 20, 200, 120, 255}};
    const TPngFixture grey{PNG_COLOR_TYPE_GRAY, 8, 1, {90}};
    // Ends with the name's terminator. The '\0' added in the cases is the compression method.
    const QByteArray name("Wide\0", 5);
    const struct {
        const char* Name;
        TPngFixture Png;
        QByteArray Chunk;
        bool Changes;
    } cases[] = {
        {"a wide-gamut profile", rgba, name + '\0' + Compressed(profile), true},
        {"a profile of exactly 16 MiB", rgba, name + '\0' + Compressed(profile + padding), true},
        {"a profile above 16 MiB", rgba, name + '\0' + Compressed(profile + padding + '\0'), false},
        {"a damaged stream", rgba, name + '\0' + Compressed(profile).left(200), false},
        {"a grey picture", grey, name + '\0' + Compressed(profile), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same picture without the chunk serves as the baseline.
        const TPNGImage plain = LoadPng(WritePng(c.Png));
        TPNGImage png = LoadPng(WithChunk(WritePng(c.Png), "iCCP", c.Chunk));
        ExtractPngIccProfile(png, DefaultDisplayProfileName);
        EXPECT_EQ(FirstRow(png) != FirstRow(plain), c.Changes);
        // The grey picture has no alpha line. In the others the first alpha must stay 200, whether
        // or not the colours were converted.
        if (png.AlphaScanline(0)) {
            EXPECT_EQ(png.AlphaScanline(0)[0], 200);
        }
    }
    TPNGImage png = LoadPng(WithChunk(WritePng(rgba), "iCCP", name + '\0' + Compressed(profile)));
    const std::vector<int> before = FirstRow(png);
    // An unknown display name leaves the pixels alone, even with a usable embedded profile.
    ExtractPngIccProfile(png, QStringLiteral("No such display"));
    EXPECT_EQ(FirstRow(png), before);
}
