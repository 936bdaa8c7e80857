/*
 * Moves pixels between the picture classes and plain bitmaps by testing the object's class at run
 * time and calling the converter for it, with TBitmap's own Assign as the last resort.
 * AssignGraphicWithBackground takes the same way except for a GIF with a transparent first frame,
 * which FillTransparentGifArea paints over. ApplyStereoMode and IsAnimatedGraphic ask the same
 * stereo setting, so a multi-picture JPEG is either shown as one anaglyph or played. The remaining
 * functions are independent tests on files, colours and fonts.
 */
#include "uPictureConversion.h"

#include "Zarvik.Graphics.Types.h"
#include "uAnimatedJPEG.h"
#include "uBitmap.h"
#include "uBitmapUtils.h"
#include "uExceptions.h"
#include "uFileAssociations.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uPathUtils.h"
#include "uPixelFormat.h"
#include "uSettings.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <vector>

using namespace Zarvik;

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString StereoModeValue = QStringLiteral("StereoMode");
const QString WallpaperExtensions = QStringLiteral("|HTML|HTM|GIF|JPG|JPEG|JPE|BMP|");
// Smaller fonts are not readable in the places that ask.
constexpr int MinFontHeight = 7;

// Whether the value is there decides, not what it says: a stored "0" switches stereo mode on as
// well.
bool StereoModeOn() {
    return !AppSettings().ReadString(OptionsSection, StereoModeValue).isEmpty();
}

// The RGB PNG of a 24-bit bitmap; its colour rows are blue, green, red as ours.
void AssignBitmapToPNG24(TPNGImage& png, QImage bitmap) {
    if (bitmap.isNull()) {
        png.Clear();
        return;
    }
    // The bitmap came by value, so this conversion leaves the caller's picture in its own format.
    SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    png.CreateBlank(COLOR_RGB, 8, bitmap.width(), bitmap.height());
    // QImage pads its rows to multiples of 4 bytes, so the pixel bytes are counted from the width:
    // 5 pixels give 15 bytes of a 16-byte row.
    const auto bytes = static_cast<size_t>(bitmap.width()) * 3;
    for (int y = 0; y < bitmap.height(); ++y)
        std::copy_n(bitmap.constScanLine(y), bytes, png.Scanline(y));
}

} // namespace

void AssignGraphic(QImage& bitmap, TGraphic& graphic) {
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(&graphic)) {
        AssignJpeg(bitmap, *jpeg);
        return;
    }
    // Classes derived from TBitmap, such as TRAWImage, are caught here too and give the pixels
    // they hold.
    if (auto* source = dynamic_cast<TBitmap*>(&graphic)) {
        // The copy keeps the source's 24 or 32 bits.
        AssignBitmap(bitmap, source->Image());
        return;
    }
    if (const auto* png = dynamic_cast<const TPNGImage*>(&graphic)) {
        AssignPNG(bitmap, *png);
        return;
    }
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&graphic)) {
        bitmap = gif->Bitmap();
        return;
    }
    // Classes without a branch above get the chance to convert themselves through TBitmap; a
    // refusal becomes the exception.
    TBitmap target;
    if (!target.Assign(graphic))
        throw Exception(QStringLiteral("This kind of picture cannot be turned into a bitmap"));
    bitmap = target.TakeImage();
}

void AssignToGraphic(TGraphic& graphic, const QImage& bitmap) {
    if (auto* png = dynamic_cast<TPNGImage*>(&graphic)) {
        if (PixelFormatOf(bitmap) == TPixelFormat::pf32bit)
            AssignBitmapToPNG32(*png, bitmap);
        else
            AssignBitmapToPNG24(*png, bitmap);
        return;
    }
    if (!graphic.Assign(TBitmap(bitmap)))
        throw Exception(QStringLiteral("This kind of picture cannot take a bitmap"));
}

void AssignGraphicWithBackground(TGraphic& graphic, QImage& bitmap, TColor color) {
    const auto* gif = dynamic_cast<const TGIFImage*>(&graphic);
    // The empty tests come first because front() of an empty frame list is undefined.
    if (gif == nullptr || gif->Empty() || gif->Frames().front().Empty() ||
        !gif->Frames().front().Transparent()) {
        AssignGraphic(bitmap, graphic);
        return;
    }
    bitmap = gif->Bitmap();
    const TGIFFrame& frame = gif->Frames().front();
    if (frame.GraphicControlExtension)
        FillTransparentGifArea(frame, bitmap, frame.GraphicControlExtension->TransparentColorIndex, color);
}

void FillTransparentGifArea(const TGIFFrame& frame, QImage& bitmap, int transparentIndex, TColor color) {
    SetPixelFormat(bitmap, TPixelFormat::pf24bit);
    if (bitmap.isNull())
        return;
    const TColor rgb = ColorToRGB(color);
    const TRGB fill{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
    const int width = bitmap.width();
    const int height = bitmap.height();
    // Clipping keeps the writes inside the bitmap for a frame that sticks out or has a negative
    // position. A frame with Left 10 and Width 20 on a bitmap 25 wide gives left 10 and right 25;
    // the lower bound of the second clamp keeps right from falling below left.
    const int top = std::clamp(frame.Top, 0, height);
    const int bottom = std::clamp(frame.Top + std::max(frame.Height, 0), top, height);
    const int left = std::clamp(frame.Left, 0, width);
    const int right = std::clamp(frame.Left + std::max(frame.Width, 0), left, width);
    const PARGBArray rows = ScanLines24(bitmap);
    // The screen around a small frame may be millions of pixels: its rows are copies of one.
    const std::vector<TRGB> fillRow(static_cast<size_t>(width), fill);
    for (int y = 0; y < height; ++y) {
        if (y < top || y >= bottom) {
            std::copy(fillRow.begin(), fillRow.end(), rows[y]);
            continue;
        }
        std::fill(rows[y], rows[y] + left, fill);
        std::fill(rows[y] + right, rows[y] + width, fill);
        for (int x = left; x < right; ++x) {
            // The index counts in the unclipped frame, so its full width is the row step: with
            // Width 20, the pixel one row down and two columns in is 1 * 20 + 2 = 22. Pixels
            // missing from a short frame keep their colour.
            const size_t at = static_cast<size_t>(y - frame.Top) * static_cast<size_t>(frame.Width) +
                              static_cast<size_t>(x - frame.Left);
            if (at < frame.Pixels.size() && frame.Pixels[at] == transparentIndex)
                rows[y][x] = fill;
        }
    }
}

void ApplyStereoMode(TGraphic& graphic) {
    if (auto* stereo = dynamic_cast<TAnimatedJPEG*>(&graphic))
        if (StereoModeOn())
            stereo->SetAnaglyph(true);
}

// A null pointer is allowed: both casts then give null and the answer is false.
bool IsAnimatedGraphic(const TGraphic* graphic) {
    if (const auto* gif = dynamic_cast<const TGIFImage*>(graphic))
        return gif->Frames().size() > 1;
    if (dynamic_cast<const TAnimatedJPEG*>(graphic) != nullptr)
        return !StereoModeOn();
    return false;
}

bool IsAnimatedGraphicFile(const QString& fileName) {
    static const QString AnimatedJpegClass = QStringLiteral("TAnimatedJPEG");
    // The class comes from the extension alone and the file is not opened, so a GIF with a single
    // frame answers true here.
    const QString name =
        TFileAssociations::Instance().GetGraphicClass(QLatin1Char('.') + QFileInfo(fileName).suffix()).Name();
    return name == TGIFImage::GraphicClass().Name() || name == AnimatedJpegClass;
}

bool IsWallpaper(const QString& fileName) {
    const QString ext = GetExt(fileName);
    // The disk is asked last, after the extension has matched.
    return !ext.isEmpty() && ExtInMask(WallpaperExtensions, ext) && QFileInfo::exists(fileName);
}

TColor MixColors(TColor color1, TColor color2) {
    const TColor a = ColorToRGB(color1);
    const TColor b = ColorToRGB(color2);
    const TColor red = (GetRValue(a) + GetRValue(b)) / 2;
    const TColor green = (GetGValue(a) + GetGValue(b)) / 2;
    const TColor blue = (GetBValue(a) + GetBValue(b)) / 2;
    // Red sits in the lowest byte, then green, then blue. Channels 255 and 0 average to 127.
    return red | green << 8 | blue << 16;
}

bool IsFontAvailable(const QFont& font, const QString& fontName) {
    // Without this test Qt would silently substitute another family, and the height below would be
    // measured on that one.
    if (fontName.isEmpty() || !QFontDatabase::hasFamily(fontName))
        return false;
    QFont probe(font);
    probe.setFamily(fontName);
    return QFontMetrics(probe).height() > MinFontHeight;
}
