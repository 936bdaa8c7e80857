// The transparency beside the editor's 24-bit pixels: read from a picture, put back, moved with the
// pixels, and written by the formats that hold it.

#include "uEditorAlpha.h"
#include "uEditorSaving.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QTransform>

#include <gtest/gtest.h>

namespace {

// 4 x 2: the left column clear, the next half clear, the rest opaque; colours by position.
QImage ClearLeft() {
    // ARGB32 stores colour apart from alpha, so the clear pixels on the left still carry their
    // green of 100 or 101 and their blue of 7. By column the alpha is 0, 128, 255, 255, which
    // covers clear, partial and opaque.
    QImage picture(4, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, qRgba(40 * x, 100 + y, 7, x == 0 ? 0 : x == 1 ? 128 : 255));
    return picture;
}

TEST(EditorAlpha, AnOpaquePictureHasNone) {
    QImage opaque(3, 3, QImage::Format_ARGB32);
    opaque.fill(qRgba(1, 2, 3, 255));
    // A null plane stands for "opaque". The alpha values decide this, not the format: this picture
    // has an alpha channel, but with 255 throughout it gives no plane. Pictures without a channel
    // and null pictures give the same answer.
    EXPECT_TRUE(AlphaOf(opaque).isNull());
    EXPECT_TRUE(AlphaOf(opaque.convertToFormat(QImage::Format_BGR888)).isNull());
    EXPECT_TRUE(AlphaOf(QImage()).isNull());
}

TEST(EditorAlpha, ThePlaneGoesBackOntoThePixels) {
    const QImage picture = ClearLeft();
    const QImage alpha = AlphaOf(picture);
    ASSERT_EQ(alpha.size(), picture.size());
    // The 24-bit copy drops the alpha but must keep the colours beneath clear pixels, or the
    // comparison with the source below would fail.
    const QImage pixels = picture.convertToFormat(QImage::Format_BGR888);
    EXPECT_FALSE(pixels.hasAlphaChannel());
    const QImage back = WithAlpha(pixels, alpha);
    EXPECT_EQ(back.format(), QImage::Format_ARGB32);
    EXPECT_EQ(back, picture);
    // A plane of another size is no plane for these pixels.
    EXPECT_EQ(WithAlpha(pixels, alpha.copy(0, 0, 2, 2)), pixels);
    // With a null plane the pixels come back in their own format, without an added alpha channel.
    EXPECT_EQ(WithAlpha(pixels, QImage()), pixels);
}

TEST(EditorAlpha, ThePlaneMovesAsTheRoutineMovesPixels) {
    const QImage alpha = AlphaOf(ClearLeft());
    // The routine receives the plane as a grey picture, so the code that moves pixels can move the
    // alpha too. The result is a plane again, whose values can be read with qAlpha.
    const QImage turned =
        MovedAlpha(alpha, [](const QImage& grey) { return grey.transformed(QTransform().rotate(90)); });
    ASSERT_EQ(turned.size(), QSize(2, 4));
    // Turned right, the left column is the top row.
    for (int x = 0; x < 2; ++x) {
        // After the turn, row y holds what was column y: row 0 the clear column, row 1 the
        // half-clear one, row 3 an opaque one.
        EXPECT_EQ(qAlpha(turned.pixel(x, 0)), 0);
        EXPECT_EQ(qAlpha(turned.pixel(x, 1)), 128);
        EXPECT_EQ(qAlpha(turned.pixel(x, 3)), 255);
    }
    // A routine that returns a null picture leaves no plane, and a null plane stays null even when
    // the routine works.
    EXPECT_TRUE(MovedAlpha(alpha, [](const QImage&) { return QImage(); }).isNull());
    EXPECT_TRUE(MovedAlpha(QImage(), [](const QImage& grey) { return grey; }).isNull());
}

struct TAlphaFormatCase {
    const char* Name;
    TEditorSaveFormat Format;
    bool KeepsAlpha;
};

// GoogleTest finds this by the argument's type, so it must stay in the struct's namespace. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const TAlphaFormatCase& c, std::ostream* out) {
    *out << c.Name;
}

class EditorAlphaEncoding : public testing::TestWithParam<TAlphaFormatCase> {};

// The bytes decoded with their alpha: a TIFF through FreeImage, the others through Qt.
QImage Decoded(const QByteArray& bytes, TEditorSaveFormat format) {
    // JPEG and BMP results get an alpha of 255 from the conversion, so the same checks serve each
    // format.
    if (format != TEditorSaveFormat::Tiff)
        return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const TFreeImageBitmap bitmap = FreeImageLoad(FIF_TIFF, buffer, 0);
    // A failed load becomes a null picture, which the size check in the test then reports.
    return bitmap ? FreeImageToPicture(bitmap.get()).convertToFormat(QImage::Format_ARGB32) : QImage();
}

TEST_P(EditorAlphaEncoding, APngOrATiffKeepsTheTransparencyTheOthersWriteOpaque) {
    // Both sets of formats are registered before anything is encoded.
    RegisterBasicPictureFormats();
    RegisterFreeImagePictureFormats();
    const TAlphaFormatCase& c = GetParam();
    TEditorEncodeOptions options;
    options.Format = c.Format;
    const QByteArray bytes = EncodeEditorPicture(ClearLeft(), options, QStringLiteral("/x"));
    ASSERT_FALSE(bytes.isEmpty());
    const QImage back = Decoded(bytes, c.Format);
    ASSERT_EQ(back.size(), QSize(4, 2));
    // Only alpha is compared, because JPEG does not keep colours exactly. The three points are
    // taken from the clear, the half-clear and an opaque column.
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), c.KeepsAlpha ? 0 : 255);
    EXPECT_EQ(qAlpha(back.pixel(1, 1)), c.KeepsAlpha ? 128 : 255);
    EXPECT_EQ(qAlpha(back.pixel(3, 1)), 255);
}

// The last argument names each case after its format, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Formats, EditorAlphaEncoding,
                         testing::Values(TAlphaFormatCase{"Png", TEditorSaveFormat::Png, true},
                                         TAlphaFormatCase{"Tiff", TEditorSaveFormat::Tiff, true},
                                         TAlphaFormatCase{"Jpeg", TEditorSaveFormat::Jpeg, false},
                                         TAlphaFormatCase{"Bmp", TEditorSaveFormat::Bmp, false}),
                         [](const testing::TestParamInfo<TAlphaFormatCase>& info) {
                             return info.param.Name;
                         });

} // namespace
