/*
 * Checks a PNG reader and writer against files made by libpng itself. A TPngFixture describes a
 * picture, WritePng turns it into bytes in memory, and TPNGImage loads them, after which the tests
 * compare rows, alpha, palette, chunks and gamma with values worked out by hand. Other tests send
 * pictures through SaveToBytes and back, or damage the bytes at known offsets and look at the
 * reason given.
 */
#include "uPNGImage.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace {

// A PNG as libpng writes it from rows in the file's own byte layout.
struct TPngFixture {
    TPngFixture(int colorType, int bitDepth, int width, int height, std::vector<std::vector<uint8_t>> rows,
                std::vector<png_color> palette = {})
        : ColorType(colorType), BitDepth(bitDepth), Width(width), Height(height), Rows(std::move(rows)),
          Palette(std::move(palette)) {}

    int ColorType;
    int BitDepth;
    int Width;
    int Height;
    // One entry for each picture row, packed as PNG stores it: several small pixels to a byte,
    // highest bits first, and 16-bit samples with the high byte first.
    std::vector<std::vector<uint8_t>> Rows;
    std::vector<png_color> Palette;
    // May be shorter than the palette; the entries it leaves out count as opaque.
    std::vector<png_byte> PaletteAlpha;
    // Zero means that no gAMA chunk is written.
    double Gamma = 0;
    const char* Text = nullptr; // a "tEXt" chunk with the key "Comment"
    bool Interlaced = false;
};

// The write callback for libpng; the io pointer is the QByteArray handed to png_set_write_fn.
void Append(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng reports errors by jumping back to the setjmp below, which skips destructors. The row
// pointers and the output therefore belong to the caller, and nothing created here after the
// setjmp needs a destructor.
bool WritePngTo(const TPngFixture& f, std::vector<png_bytep>& rows, QByteArray* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, Append, nullptr);
    png_set_IHDR(png, info, f.Width, f.Height, f.BitDepth, f.ColorType,
                 f.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.Palette.empty())
        png_set_PLTE(png, info, f.Palette.data(), static_cast<int>(f.Palette.size()));
    if (!f.PaletteAlpha.empty())
        png_set_tRNS(png, info, f.PaletteAlpha.data(), static_cast<int>(f.PaletteAlpha.size()), nullptr);
    if (f.Gamma > 0)
        png_set_gAMA(png, info, f.Gamma);
    png_text text{};
    if (f.Text) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>(f.Text);
        // Set before png_write_info, so the text chunk is written ahead of the pixel data.
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // Takes whole rows for interlaced pictures too; libpng splits them into the passes.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

QByteArray WritePng(const TPngFixture& fixture) {
    std::vector<png_bytep> rows;
    for (const auto& row : fixture.Rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    QByteArray out;
    EXPECT_TRUE(WritePngTo(fixture, rows, &out));
    return out;
}

// The caller states the byte count because it depends on the pixel layout: two RGB pixels take 6
// bytes, four 4-bit pixels take 2.
std::vector<uint8_t> Row(const TPNGImage& png, int y, size_t bytes) {
    const uint8_t* row = png.Scanline(y);
    return std::vector<uint8_t>(row, row + bytes);
}

// Alpha takes one byte for each pixel, whatever the bit depth of the file.
std::vector<uint8_t> AlphaRow(const TPNGImage& png, int y) {
    const uint8_t* row = png.AlphaScanline(y);
    return std::vector<uint8_t>(row, row + png.Width());
}

// Rewrites the header's width and height and its checksum.
QByteArray WithHeaderSize(QByteArray bytes, uint32_t width, uint32_t height) {
    // The 8-byte signature, the chunk length and the type "IHDR" take the first 16 bytes, so the
    // width is at 16 and the height at 20, both with the high byte first.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12, which puts the checksum itself at 29. Without a matching one the header would be
    // refused for its checksum and not for its size.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return bytes;
}

} // namespace

TEST(PNGImage, KeepsColourAndAlphaApartInItsOwnLayout) {
    TPNGImage png;
    // RGBA at 16 bits, interlaced: blue, green, red from the high bytes, alpha in rows of its own.
    TPngFixture rgba{
        PNG_COLOR_TYPE_RGB_ALPHA,
        16,
        2,
        1,
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x40, 0x00}}};
    rgba.Interlaced = true;
    ASSERT_TRUE(png.LoadFromBytes(WritePng(rgba))) << png.LoadError().toStdString();
    EXPECT_EQ(png.ColorType(), COLOR_RGBALPHA);
    EXPECT_EQ(png.BitDepth(), 16);
    // The first pixel has red 0x1234, green 0x5678 and blue 0x9ABC; their high bytes in the order
    // blue, green, red are 9A 56 12.
    EXPECT_EQ(Row(png, 0, 6), (std::vector<uint8_t>{0x9A, 0x56, 0x12, 0x03, 0x02, 0x01}));
    EXPECT_EQ(AlphaRow(png, 0), (std::vector<uint8_t>{0xFF, 0x40}));
    // An alpha of 0x40 is neither clear nor opaque, so the mode is partial.
    EXPECT_EQ(png.TransparencyMode(), TPNGTransparencyMode::ptmPartial);

    // Two-bit grey is kept at four bits with the same levels; two-bit indices keep their values.
    ASSERT_TRUE(png.LoadFromBytes(WritePng({PNG_COLOR_TYPE_GRAY, 2, 4, 1, {{0b00011011}}})));
    EXPECT_EQ(png.RowBitDepth(), 4);
    // The byte 00011011 holds the levels 0, 1, 2, 3 of a maximum of 3. Scaled to a maximum of 15
    // they are multiplied by 5, giving 0, 5, A, F.
    EXPECT_EQ(Row(png, 0, 2), (std::vector<uint8_t>{0x05, 0xAF}));
    EXPECT_EQ(png.AlphaScanline(0), nullptr);
    EXPECT_EQ(png.TransparencyMode(), TPNGTransparencyMode::ptmNone);
    TPngFixture palette{PNG_COLOR_TYPE_PALETTE, 2, 4, 1, {{0b00011011}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    palette.PaletteAlpha = {0, 255};
    palette.Gamma = 0.5;
    ASSERT_TRUE(png.LoadFromBytes(WritePng(palette)));
    // Indices must not be scaled as grey levels are, or they would point to other colours: 0, 1,
    // 2, 3 are just spread to four bits each.
    EXPECT_EQ(Row(png, 0, 2), (std::vector<uint8_t>{0x01, 0x23}));
    EXPECT_EQ(png.PaletteCount(), 3);
    EXPECT_EQ(png.Palette()[2].Blue, 9);
    EXPECT_TRUE(png.HasTRNS());
    EXPECT_EQ((std::vector<int>{png.PaletteAlpha()[0], png.PaletteAlpha()[1], png.PaletteAlpha()[2]}),
              (std::vector<int>{0, 255, 255}));
    // Alpha values of only 0 and 255 make it a clear-or-opaque picture, not a partial one.
    EXPECT_EQ(png.TransparencyMode(), TPNGTransparencyMode::ptmBit);
    // The gAMA chunk stores gamma times 100000.
    EXPECT_EQ(png.Gamma(), 50000u);
    // The expected values fit 255 * (i / 255) ^ (1 / (0.5 * 2.2)): for 128 that is 255 * 0.534,
    // about 136, and for 64 about 73.
    EXPECT_EQ((std::vector<int>{png.GammaTable()[0], png.GammaTable()[64], png.GammaTable()[128],
                                png.GammaTable()[255]}),
              (std::vector<int>{0, 73, 136, 255}));
    // The picture has one row, so row 1 is already out of range.
    EXPECT_THROW(png.Scanline(1), std::out_of_range);
}

TEST(PNGImage, ListsItsChunksInFileOrder) {
    TPngFixture fixture{PNG_COLOR_TYPE_RGB, 8, 1, 1, {{1, 2, 3}}};
    fixture.Text = "hello";
    TPNGImage png;
    ASSERT_TRUE(png.LoadFromBytes(WritePng(fixture)));
    std::vector<QByteArray> names;
    for (const TPNGChunk& chunk : png.Chunks())
        names.push_back(chunk.Name);
    EXPECT_EQ(names, (std::vector<QByteArray>{"IHDR", "tEXt", "IDAT", "IEND"}));
    ASSERT_NE(png.FindChunk("tEXt"), nullptr);
    // The key, a zero byte and the text make 7 + 1 + 5 = 13 bytes. The length is given because the
    // literal would otherwise end at the zero.
    EXPECT_EQ(png.FindChunk("tEXt")->Data, QByteArray("Comment\0hello", 13));
    // The pixel chunk is listed for its place, but its data is not kept there.
    EXPECT_TRUE(png.FindChunk("IDAT")->Data.isEmpty());
    EXPECT_EQ(png.FindChunk("iCCP"), nullptr);

    // A side chunk with a wrong checksum is dropped, as libpng drops it; the picture still loads.
    QByteArray damaged = WritePng(fixture);
    // Changes the text and leaves its checksum as it was, so the two no longer match.
    damaged[damaged.indexOf("hello")] = 'j';
    ASSERT_TRUE(png.LoadFromBytes(damaged)) << png.LoadError().toStdString();
    EXPECT_EQ(png.FindChunk("tEXt"), nullptr);
    EXPECT_EQ(png.Chunks().size(), 3u);
}

TEST(PNGImage, SavesWhatItLoadsAndBlanksAnew) {
    TPngFixture grey{PNG_COLOR_TYPE_GRAY, 2, 4, 2, {{0b00011011}, {0b11100100}}};
    TPNGImage png;
    ASSERT_TRUE(png.LoadFromBytes(WritePng(grey)));
    TPNGImage again;
    ASSERT_TRUE(again.LoadFromBytes(png.SaveToBytes())) << again.LoadError().toStdString();
    // Saving uses the depth of the rows in memory, so two-bit grey comes back as four-bit with the
    // same bytes.
    EXPECT_EQ(again.BitDepth(), 4);
    EXPECT_EQ(Row(again, 1, 2), Row(png, 1, 2));

    png.CreateBlank(COLOR_RGBALPHA, 8, 3, 2);
    EXPECT_TRUE(png.Chunks().empty());
    // Three pixels of three colour bytes; alpha is kept apart and does not count towards the 9.
    EXPECT_EQ(Row(png, 1, 9), std::vector<uint8_t>(9, 0));
    png.Scanline(1)[0] = 200;
    png.AlphaScanline(1)[2] = 99;
    ASSERT_TRUE(again.LoadFromBytes(png.SaveToBytes()));
    EXPECT_EQ(Row(again, 1, 9), Row(png, 1, 9));
    EXPECT_EQ(AlphaRow(again, 1), (std::vector<uint8_t>{0, 0, 99}));
    // A blank palette picture is refused, as is a size of zero.
    EXPECT_THROW(png.CreateBlank(COLOR_PALETTE, 8, 1, 1), std::invalid_argument);
    EXPECT_THROW(png.CreateBlank(COLOR_RGB, 8, 0, 1), std::invalid_argument);

    TPNGImage clone;
    ASSERT_TRUE(clone.Assign(png));
    EXPECT_EQ(AlphaRow(clone, 1), AlphaRow(png, 1));
}

TEST(PNGImage, RefusesBadBytesWithAReason) {
    const QByteArray good =
        WritePng({PNG_COLOR_TYPE_RGB, 8, 2, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}});
    const qsizetype idat = good.indexOf("IDAT");
    QByteArray badChecksum = good;
    // Finds the checksum behind the pixel data: 4 bytes of type, then the data, whose length is
    // read from the lowest length byte. That one byte is enough while the data is shorter than 256
    // bytes.
    badChecksum[idat + 4 + static_cast<uint8_t>(good[idat - 1])] ^= 0x55;
    QByteArray badData = good;
    // Passes over the type and the two bytes of the zlib header and so hits the compressed data
    // itself. The checksum is wrong now too, but the reason expected is the damaged data.
    badData[idat + 6] ^= 0x55;
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Reason;
    } cases[] = {
        {"no PNG at all", QByteArray("garbage bytes, not a picture"), "not a PNG"},
        {"empty", QByteArray(), "not a PNG"},
        {"cut inside the pixels", good.left(idat + 8), "ends inside"},
        {"a wrong checksum", badChecksum, "CRC"},
        {"damaged pixel data", badData, "damaged"},
        {"a header far larger than the data", WithHeaderSize(good, 1000000, 1000000), "larger picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPNGImage png;
        // Starts from a picture that holds something, so that Empty below shows that a failed load
        // clears it instead of keeping the old one.
        png.CreateBlank(COLOR_RGB, 8, 1, 1);
        EXPECT_FALSE(png.LoadFromBytes(c.Bytes));
        EXPECT_TRUE(png.Empty());
        EXPECT_TRUE(png.LoadError().contains(c.Reason)) << png.LoadError().toStdString();
        EXPECT_TRUE(png.SaveToBytes().isEmpty());
    }
}
