#include "uPrintLayouts.h"

#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uMath.h"
#include "uMediaItem.h"
#include "uPictureConversion.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// PerPage counts different files, not places: a layout that repeats one photo in several copies
// still has 1.
struct TLayoutInfo {
    const char* Name;
    int PerPage;
};

// Indexed directly by layout number, so the order of the rows must follow the PrintLayout
// constants. Moving a row changes both the name and the number of files taken for each page.
constexpr TLayoutInfo Layouts[PrintLayoutCount] = {
    {"Full size", 1},
    {"35 photos on page", 35},
    {"20x25 cm, 1 photo", 1},
    {"13x18 cm, 2 photos", 2},
    {"13x18 cm, 1 photo", 1},
    {"10x15 cm, 1 photo", 1},
    {"10x15 cm, 2 photos", 2},
    {"10x15 cm, 3 photos", 3},
    {"9x13 cm, 1 photo", 1},
    {"9x13 cm, 4 photos", 4},
    {"9x13 cm, 2 photos", 2},
    {"9 photos on page", 9},
    {"", 1},
    {"3x4 cm, 1 photo in 6 copies", 1},
    {"4x6 cm, 1 photo in 4 copies", 1},
};

// Guards the table lookups in PrintLayoutName and PhotosPerPage, which would otherwise read
// outside the array.
bool IsValidLayout(int layout) {
    return layout >= 0 && layout < PrintLayoutCount;
}

// The layouts of one photo, which take the given bitmap in place of a file.
bool IsOnePhotoLayout(int layout) {
    switch (layout) {
    case PrintLayoutFullSize:
    case PrintLayout20x25:
    case PrintLayout13x18:
    case PrintLayout10x15:
    case PrintLayout9x13:
    case PrintLayout3x4x6:
    case PrintLayout4x6x4:
        return true;
    default:
        return false;
    }
}

// GenerateImage uses this to let a given bitmap fill the upper box; its file count of 1 then
// leaves the lower box without a place.
bool IsTwoBoxLayout(int layout) {
    return layout == PrintLayout13x18x2 || layout == PrintLayout10x15x2 || layout == PrintLayout9x13x2 ||
           layout == PrintLayoutCustom;
}

// Page pixels for each printer pixel: a sample 200 wide for a printer page 2000 wide gives 0.1. An
// unknown printer page gives 1, which leaves sizes unscaled instead of dividing by zero.
double SampleScale(int page, int printerPage) {
    return printerPage > 0 ? static_cast<double>(page) / printerPage : 1.0;
}

// Vertical millimetres in pixels of this page (layout 7's margin).
int MmToPagePixelsY(double mm, const QSize& page, const TLayoutContext& context) {
    // At 300 dpi a margin of 10 mm is 118 pixels in real mode; on a sample a tenth as high it
    // shrinks to 12.
    double pixels = MmToPixels(mm, context.Metrics.DpiY);
    if (context.SampleMode)
        pixels *= SampleScale(page.height(), context.Metrics.PageHeight);
    return RoundToInt(pixels);
}

// The offset is a share of the drawn picture's size, not a number of pixels, so it can only be
// resolved once the fitted size is known.
TSlotAxis Centred(int anchor, double offset = 0) {
    return TSlotAxis{anchor, offset, TSlotAlign::Centre};
}

// Copies the picture onto the page with its top-left corner at (x, y), clipped to the page.
void BlitClipped(QImage& page, const QImage& picture, int x, int y) {
    // Both images must hold 3 bytes a pixel. With x = -10 and a picture 100 wide, page columns 0
    // to 89 are filled from picture columns 10 to 99.
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const int right = std::min(page.width(), x + picture.width());
    const int bottom = std::min(page.height(), y + picture.height());
    if (left >= right || top >= bottom)
        return;
    const size_t bytes = size_t(right - left) * 3;
    for (int row = top; row < bottom; ++row)
        std::memcpy(page.scanLine(row) + size_t(left) * 3,
                    picture.constScanLine(row - y) + size_t(left - x) * 3, bytes);
}

// The whole picture stretched into (x, y, w, h) of the page: interpolating when enlarging, nearest
// when reducing. A rectangle that leaves the page is drawn aside and clipped: the stretches would
// grow the page.
void DrawFitted(QImage& page, QImage& picture, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || picture.isNull())
        return;
    // Summed in 64 bits because a position plus a large size could overflow an int and make an
    // outside rectangle look as if it were inside.
    const bool inside = x >= 0 && y >= 0 && int64_t(x) + w <= page.width() && int64_t(y) + h <= page.height();
    QImage aside;
    QImage& target = inside ? page : aside;
    const int tx = inside ? x : 0;
    const int ty = inside ? y : 0;
    if (!inside) {
        // Only what shows on the page is kept of a larger rectangle.
        if (x >= page.width() || y >= page.height() || int64_t(x) + w <= 0 || int64_t(y) + h <= 0)
            return;
        aside = QImage(w, h, QImage::Format_BGR888);
        aside.fill(Qt::white);
    }
    // The width alone picks the method; FitToBox keeps the proportions, so the height grows or
    // shrinks along with it.
    if (w >= picture.width())
        StretchInterpolate(tx, ty, w, h, QRect(0, 0, picture.width(), picture.height()), picture, target);
    else
        StretchFastAt(tx, ty, w, h, picture, target);
    if (!inside)
        BlitClipped(page, aside, x, y);
}

// The part of an unturned picture that cropping keeps of it once turned clockwise.
QRect TurnedCropRect(const QSize& picture, bool turn, const QSize& box) {
    if (!turn)
        return CropToBox(picture, box);
    // The crop is worked out on the turned size and mapped back, so the pixels need not be turned
    // first. A 4000x3000 picture to be turned for a 100x150 box is 3000x4000 once turned and keeps
    // (167, 0, 2667, 4000) of that, which is (0, 166, 4000, 2667) of the unturned picture.
    const QRect kept = CropToBox(picture.transposed(), box);
    // Column x of the turned picture is row (height - 1 - x) of the picture, row y its column y.
    return QRect(kept.y(), picture.height() - kept.x() - kept.width(), kept.height(), kept.width());
}

// The row copies and fills here assume 3 bytes a pixel, so every source picture passes through
// this first. A picture already in that format is handed on without copying its pixels.
QImage To24(QImage picture) {
    if (picture.format() != QImage::Format_BGR888)
        picture = picture.convertToFormat(QImage::Format_BGR888);
    return picture;
}

// The file's picture in 24 bits with its colour profile applied, or null; the progress steps of
// loading and of the profile are reported through `step`.
QImage LoadPrintPicture(const QString& fileName, const std::function<bool(TLayoutStep)>& step,
                        bool& stopped) {
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(fileName);
    std::shared_ptr<ILoadImageInfo> info;
    QImage bitmap;
    // Failures are caught for each file and logged, so an unreadable photo leaves its own place
    // empty while the rest of the page is still drawn.
    try {
        if (!LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword,
                               info) ||
            !info)
            return {};
        std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
        if (!graphic || graphic->Empty())
            return {};
        if (auto* jpeg = dynamic_cast<TJPEGImage*>(graphic.get())) {
            // The decoded pixels are taken as they are: a page's photos are large and a copy of
            // each would cost as much as drawing it.
            jpeg->SetPerformance(TJPEGPerformance::jpBestSpeed);
            // The performance setting has to come before Decode, which produces the pixels that
            // Bitmap then hands out.
            jpeg->Decode();
            bitmap = jpeg->Bitmap();
        } else {
            AssignGraphic(bitmap, *graphic);
        }
    } catch (const std::exception& e) {
        EventLogFileFailure(fileName, e);
        return {};
    }
    bitmap = To24(std::move(bitmap));
    if (bitmap.isNull())
        return {};
    // A stop is signalled through `stopped`, not through a null result, because null means an
    // unreadable file and would let the caller go on to the next place. The caller must therefore
    // test `stopped` first.
    if (!step(TLayoutStep::Loaded)) {
        stopped = true;
        return bitmap;
    }
    info->TryUpdateICCProfile(bitmap);
    if (!step(TLayoutStep::Icc))
        stopped = true;
    return bitmap;
}

} // namespace

// Loads with the same password flag as LoadPrintPicture but without the profile and EXIF flags,
// since only the presence of a non-empty graphic matters. An exception is logged and counts as
// unreadable.
bool CanReadPrintPicture(const QString& fileName) {
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(fileName);
    std::shared_ptr<ILoadImageInfo> info;
    try {
        if (!LoadImageFromPath(*item, -1, QString(), ilfGraphic | ilfPassword, info) || !info)
            return false;
        const std::unique_ptr<TGraphic> graphic = info->ExtractGraphic();
        return graphic && !graphic->Empty();
    } catch (const std::exception& e) {
        EventLogFileFailure(fileName, e);
        return false;
    }
}

QString PrintLayoutName(int layout) {
    return IsValidLayout(layout) ? QString::fromLatin1(Layouts[layout].Name) : QString();
}

// An unknown layout counts as one photo, so a caller that divides by the result never gets zero.
int PhotosPerPage(int layout) {
    return IsValidLayout(layout) ? Layouts[layout].PerPage : 1;
}

// Rounds up for a last page that is only partly filled: 10 files at 4 a page give 2 + 1 = 3 pages.
// No files, or a page that holds none, gives 0.
int PageCount(int fileCount, int perPage) {
    if (perPage <= 0 || fileCount <= 0)
        return 0;
    return fileCount / perPage + (fileCount % perPage != 0 ? 1 : 0);
}

// Millimetres to centimetres to inches to dots: 100 mm at 300 dpi is about 1181.1. The result
// stays unrounded so that a sample's scale can be applied before rounding.
double MmToPixels(double mm, int dpi) {
    return mm / 10 / 2.54 * dpi;
}

double PixelsToCm(double pixels, int dpi) {
    return dpi > 0 ? pixels / dpi * 2.54 : 0;
}

// A square, or a size without height, is neither landscape nor portrait, so NeedsTurn leaves it as
// it is under either rule.
bool IsLandscape(const QSize& size) {
    return size.height() > 0 && static_cast<double>(size.width()) / size.height() > 1;
}

bool IsPortrait(const QSize& size) {
    return size.height() > 0 && static_cast<double>(size.width()) / size.height() < 1;
}

// SameAsPage turns a picture whose orientation differs from the page's. AcrossPage does the
// opposite, for wide boxes stacked on an upright page: there a portrait photo is turned and a
// landscape one is not. The page's orientation decides, not the box's.
bool NeedsTurn(const QSize& picture, const QSize& page, TTurnRule rule) {
    switch (rule) {
    case TTurnRule::SameAsPage:
        return (IsPortrait(picture) && IsLandscape(page)) || (IsLandscape(picture) && IsPortrait(page));
    case TTurnRule::AcrossPage:
        return (IsPortrait(picture) && IsPortrait(page)) || (IsLandscape(picture) && IsLandscape(page));
    case TTurnRule::None:
        break;
    }
    return false;
}

// The largest size with the picture's proportions that fits the box, enlarging small pictures too.
// For 4000x3000 in a 600x600 box, the box ratio 1 exceeds 0.75, so the width fills it and the
// result is 600x450. A picture with an empty side comes back unchanged, which avoids dividing by
// zero.
QSize FitToBox(const QSize& picture, const QSize& box) {
    const int w = picture.width();
    const int h = picture.height();
    if (w == 0 || h == 0)
        return picture;
    const double bw = box.width();
    const double bh = box.height();
    if (bw != 0 && bh / bw > static_cast<double>(h) / w)
        return QSize(box.width(), RoundToInt(bw / w * h));
    return QSize(RoundToInt(bh / h * w), box.height());
}

// The centred part of the picture that has the box's proportions; only the ratio of the box
// matters, not its size. A 4000x3000 picture for a 100x150 box is compared with 150:100; being
// less wide than that, it loses height and keeps (0, 167, 4000, 2667). An empty picture or box
// cuts nothing away.
QRect CropToBox(const QSize& picture, const QSize& box) {
    const int w = picture.width();
    const int h = picture.height();
    const int longSide = std::max(box.width(), box.height());
    const int shortSide = std::min(box.width(), box.height());
    if (w <= 0 || h <= 0 || shortSide <= 0)
        return QRect(QPoint(0, 0), picture);
    // The box turned so that its long side lies along the picture's.
    const double bw = IsLandscape(picture) ? longSide : shortSide;
    const double bh = IsLandscape(picture) ? shortSide : longSide;
    if (static_cast<double>(w) / h > bw / bh) {
        // At least one row or column is kept, and no more than the picture has, even for extreme
        // ratios or after rounding up.
        const int kept = std::clamp(RoundToInt(h * bw / bh), 1, w);
        return QRect(w / 2 - kept / 2, 0, kept, h);
    }
    const int kept = std::clamp(RoundToInt(w * bh / bw), 1, h);
    return QRect(0, h / 2 - kept / 2, w, kept);
}

// Resolves one axis to the left or top edge of a picture of this size. With anchor 1000, offset
// -0.55 and size 400, Centre gives 1000 - 220 - 200 = 580; offset 0.55 gives 1020, leaving a gap
// of 40 between the two copies.
int TSlotAxis::Place(int size) const {
    int position = Anchor + RoundToInt(Offset * size);
    switch (Align) {
    case TSlotAlign::Centre:
        return position - size / 2;
    case TSlotAlign::Far:
        return position - size;
    case TSlotAlign::Near:
        break;
    }
    return position;
}

// Each axis uses its own resolution, since a printer's two may differ. A 100x150 mm box at 300 dpi
// is 1181x1772 pixels, and 118x177 on a sample a tenth of the printer page. Rounding comes last so
// that the scale works on the exact size.
QSize BoxToPixels(double widthMm, double heightMm, const QSize& page, const TLayoutContext& context) {
    double w = MmToPixels(widthMm, context.Metrics.DpiX);
    double h = MmToPixels(heightMm, context.Metrics.DpiY);
    if (context.SampleMode) {
        w *= SampleScale(page.width(), context.Metrics.PageWidth);
        h *= SampleScale(page.height(), context.Metrics.PageHeight);
    }
    return QSize(RoundToInt(w), RoundToInt(h));
}

// Places come back in drawing order, which is also the slot number used for progress. Only boxes
// and anchors are fixed here; the final position waits for the fitted picture size. An unknown
// layout, or a real page without files, gives an empty list, and GenerateImage then returns the
// bare page.
std::vector<TLayoutSlot> LayoutSlots(int layout, const QSize& page, const TLayoutContext& context) {
    const int W = page.width();
    const int H = page.height();
    const bool sample = context.SampleMode;
    // Places beyond the page's files stay empty in real mode.
    auto has = [&](int file) { return sample || file < context.FileCount; };
    std::vector<TLayoutSlot> places;
    auto single = [&](QSize box, TTurnRule turn, bool crop) {
        if (!has(0))
            return;
        TLayoutSlot slot;
        slot.Box = box;
        slot.Turn = turn;
        slot.Crop = crop;
        slot.X = Centred(W / 2);
        slot.Y = Centred(H / 2);
        places.push_back(slot);
    };
    // Centres lie a quarter and three quarters down the page: for a height of 3508 they are 877
    // and 2631.
    auto twoBoxes = [&](QSize box) {
        for (int i = 0; i < 2 && has(i); ++i) {
            TLayoutSlot slot;
            slot.File = i;
            slot.Box = box;
            slot.Turn = TTurnRule::AcrossPage;
            slot.Crop = true;
            slot.X = Centred(W / 2);
            slot.Y = Centred(H / 4 + (H / 2) * i);
            places.push_back(slot);
        }
    };
    // Cells are numbered row by row, so the first cell without a file ends the whole grid. Each
    // photo is centred in its cell, and the callers pass a box smaller than the cell to leave
    // gaps.
    auto grid = [&](int columns, int rows, QSize box, TTurnRule turn) {
        const int cw = W / columns;
        const int ch = H / rows;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) {
                const int file = (r - 1) * columns + c - 1;
                if (!has(file))
                    return;
                TLayoutSlot slot;
                slot.File = file;
                slot.Box = box;
                slot.Turn = turn;
                slot.X = Centred((c - 1) * cw + cw / 2);
                slot.Y = Centred((r - 1) * ch + ch / 2);
                places.push_back(slot);
            }
    };
    // Pairs of copies above and below the page's middle, one pair for each entry of `across`.
    // Centres sit 0.55 of the picture's height from the middle, which leaves a tenth of the height
    // between the rows. Steps of 1.05 across leave a twentieth of the width between columns.
    auto copies = [&](QSize box, const std::vector<int>& across, double acrossStep) {
        if (!has(0))
            return;
        for (int i : across)
            for (int j : {-1, 1}) {
                TLayoutSlot slot;
                slot.Box = box;
                slot.Turn = TTurnRule::SameAsPage;
                slot.Crop = true;
                slot.X = Centred(W / 2, i * acrossStep);
                slot.Y = Centred(H / 2, j * 0.55);
                places.push_back(slot);
            }
    };
    auto box = [&](double w, double h) { return BoxToPixels(w, h, page, context); };

    switch (layout) {
    case PrintLayoutFullSize:
        // Two pixels less each way leave a border of one pixel around a photo that fills the page.
        single(QSize(W - 2, H - 2), TTurnRule::SameAsPage, false);
        break;
    case PrintLayout20x25:
        single(box(200, 250), TTurnRule::SameAsPage, true);
        break;
    case PrintLayout13x18:
        single(box(130, 180), TTurnRule::SameAsPage, true);
        break;
    case PrintLayout10x15:
        single(box(100, 150), TTurnRule::SameAsPage, true);
        break;
    case PrintLayout9x13:
        single(box(90, 130), TTurnRule::SameAsPage, true);
        break;
    case PrintLayout13x18x2:
        twoBoxes(box(180, 130));
        break;
    case PrintLayout10x15x2:
        twoBoxes(box(150, 100));
        break;
    case PrintLayout9x13x2:
        twoBoxes(box(130, 90));
        break;
    case PrintLayoutCustom: {
        // Printer pixels to whole millimetres, then as any other box.
        const int wMm = RoundToInt(PixelsToCm(context.CustomWidth, context.Metrics.DpiX) * 10);
        const int hMm = RoundToInt(PixelsToCm(context.CustomHeight, context.Metrics.DpiY) * 10);
        twoBoxes(box(wMm, hMm));
        break;
    }
    // The first file lies across the bottom and the next two stand side by side at the top. Near
    // and Far keep their outer edges exactly at the margin whatever height the fitted photo gets.
    case PrintLayout10x15x3: {
        const int m = MmToPagePixelsY(10, page, context);
        const int shift = sample ? 1 : 0;
        if (has(0)) {
            TLayoutSlot lower;
            lower.Box = box(150, 100);
            lower.Turn = TTurnRule::AcrossPage;
            lower.Crop = true;
            lower.X = Centred(W / 2);
            lower.Y = TSlotAxis{H - m, 0, TSlotAlign::Far};
            places.push_back(lower);
        }
        for (int i = 1; i <= 2 && has(i); ++i) {
            TLayoutSlot upper;
            upper.File = i;
            upper.Box = box(100, 150);
            upper.Turn = TTurnRule::SameAsPage;
            upper.Crop = true;
            upper.X = Centred((W / 4) * (i == 1 ? 1 : 3) + shift);
            upper.Y = TSlotAxis{m, 0, TSlotAlign::Near};
            places.push_back(upper);
        }
        break;
    }
    case PrintLayout9x13x4: {
        const QSize b = box(90, 130);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                const int file = r * 2 + c;
                // Leaves only the inner loop, which is enough: file numbers rise, so the next
                // row's first place fails the same test.
                if (!has(file))
                    break;
                TLayoutSlot slot;
                slot.File = file;
                slot.Box = b;
                slot.Turn = TTurnRule::SameAsPage;
                slot.Crop = true;
                slot.X = Centred(W / 4 + (W / 2) * c);
                slot.Y = Centred(H / 4 + (H / 2) * r);
                places.push_back(slot);
            }
        break;
    }
    case PrintLayout35:
        grid(5, 7, QSize(W / 6, H / 8), TTurnRule::None);
        break;
    case PrintLayout9:
        grid(3, 3, QSize(W / 4, H / 4), TTurnRule::SameAsPage);
        break;
    case PrintLayout4x6x4:
        copies(box(40, 60), {-1, 1}, 0.55);
        break;
    case PrintLayout3x4x6:
        copies(box(30, 40), {-1, 0, 1}, 1.05);
        break;
    default:
        break;
    }
    return places;
}

// Must be called once for each step that takes place, in order, because some layouts add to a
// counter instead of computing from the slot number.
int TLayoutProgress::Step(int slot, TLayoutStep step) {
    // The steps as sevenths of one photo's work, with drawing weighing three. In a two-box layout,
    // turning the second photo gives (7 + 3) / 14, or 71 percent.
    auto k7 = [](TLayoutStep s) {
        switch (s) {
        case TLayoutStep::Loaded:
            return 1;
        case TLayoutStep::Icc:
            return 2;
        case TLayoutStep::Turned:
            return 3;
        case TLayoutStep::Cropped:
            return 4;
        case TLayoutStep::Drawn:
            return 7;
        }
        return 0;
    };
    auto percent = [](double part) { return RoundToInt(part * 100); };
    // Drawing adds 3 and other steps 1; `steps` is the weight of one photo, so a layout that gains
    // or loses a step needs another number here. With 9 files at a weight of 6, finishing the
    // first photo gives 6 / 54, or 11 percent.
    auto counted = [&](int steps) {
        FCounter += step == TLayoutStep::Drawn ? 3 : 1;
        return FFiles > 0 ? percent(static_cast<double>(FCounter) / (FFiles * steps)) : 0;
    };
    switch (FLayout) {
    case PrintLayoutFullSize:
        switch (step) {
        case TLayoutStep::Loaded:
            return 20;
        case TLayoutStep::Icc:
            return 40;
        case TLayoutStep::Turned:
            return 60;
        default:
            return 100;
        }
    case PrintLayout13x18x2:
    case PrintLayout10x15x2:
    case PrintLayout9x13x2:
    case PrintLayoutCustom:
        return percent((slot * 7 + k7(step)) / 14.0);
    case PrintLayout9x13x4:
        return percent((slot * 7 + k7(step)) / 28.0);
    case PrintLayout10x15x3:
        return counted(7);
    case PrintLayout35:
        return counted(5);
    case PrintLayout9:
        return counted(6);
    // The slot is left out because these layouts have one photo: further copies report only Drawn
    // and stay at 100.
    default:
        return percent(k7(step) / 7.0);
    }
}

// Compares the printable page in millimetres: 2480x3508 pixels at 300 dpi are about 210x297 and
// give class 0. The first two classes test width and height as they stand; the later ones compare
// the shorter and longer side, so orientation does not matter there. The order counts, since a
// page of class 0 or 1 also meets the looser tests below.
int GetPaperSizeClass(const TPrinterMetrics& metrics) {
    if (metrics.DpiX <= 0 || metrics.DpiY <= 0)
        return 5;
    const double P = metrics.PageWidth * 10.0 / metrics.DpiX * 2.54;
    const double Q = metrics.PageHeight * 10.0 / metrics.DpiY * 2.54;
    const double m = std::min(P, Q);
    const double M = std::max(P, Q);
    if (P > 200 && P < 220 && Q > 270 && Q < 300)
        return 0;
    if (P > 170 && P < 182 && Q > 235 && Q < 260)
        return 1;
    if (m >= 130 && M >= 180)
        return 2;
    if (m >= 100 && M >= 150)
        return 3;
    if (m >= 90 && M > 130)
        return 4;
    return 5;
}

// A null image means that nothing could be started: an empty given bitmap, a size of zero or less,
// or no memory for the page. After a stop request or an exception, the page comes back as far as
// it was drawn, so the result alone does not tell whether it is complete.
QImage GenerateImage(bool realMode, int width, int height, int layout, const TPrintLayoutOptions& options,
                     const TPrinterMetrics& metrics, const QStringList& files, const QImage& sample,
                     const TPrintProgressCallback& progress, QObject* sender) {
    QImage sampleBitmap = sample;
    if (options.UseGivenBitmap) {
        if (options.GivenBitmap.isNull() || options.GivenBitmap.width() == 0 ||
            options.GivenBitmap.height() == 0)
            return {};
        sampleBitmap = options.GivenBitmap;
    }
    if (width <= 0 || height <= 0)
        return {};
    QImage page(width, height, QImage::Format_BGR888);
    if (page.isNull())
        return {};
    if (realMode) {
        // White paper: what no photo covers prints as nothing.
        page.fill(Qt::white);
    } else {
        // A sample is grey with a black frame one pixel wide, so that the paper's edge shows. The
        // sides are set row by row because image rows can carry padding.
        page.fill(QColor(0xEE, 0xEE, 0xEE));
        const int last = height - 1;
        std::memset(page.scanLine(0), 0, size_t(width) * 3);
        std::memset(page.scanLine(last), 0, size_t(width) * 3);
        for (int row = 0; row < height; ++row) {
            uchar* line = page.scanLine(row);
            std::memset(line, 0, 3);
            std::memset(line + size_t(width - 1) * 3, 0, 3);
        }
    }

    // A given bitmap stands in for the file of the one-photo layouts and the upper box of the
    // two-box ones (the custom size of a single picture would otherwise draw nothing).
    const bool givenForFile =
        realMode && options.UseGivenBitmap && (IsOnePhotoLayout(layout) || IsTwoBoxLayout(layout));
    TLayoutContext context;
    context.Metrics = metrics;
    context.SampleMode = !realMode;
    // Caps the places to the files there are, which also keeps files.at() below within range in
    // real mode.
    context.FileCount = givenForFile ? 1 : static_cast<int>(files.size());
    context.CustomWidth = options.CustomWidth;
    context.CustomHeight = options.CustomHeight;
    const QSize pageSize(width, height);

    try {
        const std::vector<TLayoutSlot> places = LayoutSlots(layout, pageSize, context);
        if (places.empty())
            return page;
        TLayoutProgress counter(layout, context.FileCount);
        bool stopped = false;
        // Reports a step of the slot; false once the receiver asked to stop.
        auto report = [&](int slot, TLayoutStep step) {
            // Samples and calls without a receiver skip the counter and can't be stopped.
            if (!realMode || !progress)
                return true;
            const int percent = counter.Step(slot, step);
            bool stop = false;
            progress(sender, percent, stop);
            return !stop;
        };
        const bool copies = layout == PrintLayout3x4x6 || layout == PrintLayout4x6x4;
        const bool oneSmallSample = !realMode && (layout == PrintLayout35 || layout == PrintLayout9);

        // Samples of these grids need no per-place loading or cropping, so one reduction replaces
        // up to 35.
        if (oneSmallSample) {
            // The sample is reduced once and the same small picture fills every cell.
            QImage picture = To24(sampleBitmap);
            const TLayoutSlot& first = places.front();
            if (NeedsTurn(picture.size(), pageSize, first.Turn))
                Rotate90(picture);
            const QSize fitted = FitToBox(picture.size(), first.Box);
            if (fitted.width() <= 0 || fitted.height() <= 0)
                return page;
            QImage small(fitted, QImage::Format_BGR888);
            SmoothResize(fitted.width(), fitted.height(), picture, small);
            for (const TLayoutSlot& slot : places) {
                const QPoint at = slot.TopLeft(fitted);
                BlitClipped(page, small, at.x(), at.y());
            }
            return page;
        }

        // Copies share one prepared picture; other places each take their own file. A picture to be
        // turned is kept as it is until it is drawn: a reduction is made first and only the small
        // result is turned, which spares turning a whole photo.
        int preparedFile = -1;
        QImage prepared;
        bool preparedTurn = false;
        QImage drawnCopy; // the turned reduction the copies share
        for (size_t index = 0; index < places.size(); ++index) {
            const TLayoutSlot& slot = places[index];
            const int slotNumber = static_cast<int>(index);
            // The file number is remembered even when loading fails, so the remaining copies skip
            // their places without loading the same file again.
            if (!(copies && preparedFile == slot.File)) {
                preparedFile = slot.File;
                // Dropped with the old picture: the size test further down can't tell two photos
                // with equal fitted sizes apart.
                drawnCopy = QImage();
                QImage picture;
                if (!realMode) {
                    picture = To24(sampleBitmap);
                } else if (givenForFile) {
                    picture = To24(options.GivenBitmap);
                    if (!report(slotNumber, TLayoutStep::Loaded) || !report(slotNumber, TLayoutStep::Icc))
                        return page;
                } else {
                    picture = LoadPrintPicture(
                        files.at(slot.File), [&](TLayoutStep step) { return report(slotNumber, step); },
                        stopped);
                    if (stopped)
                        return page;
                }
                prepared = QImage();
                if (picture.isNull())
                    continue; // the place stays empty
                bool turn = false;
                if (slot.Turn != TTurnRule::None || layout == PrintLayoutFullSize) {
                    turn = NeedsTurn(picture.size(), pageSize, slot.Turn);
                    // Reported whether or not the picture needs turning, since TLayoutProgress
                    // counts the step for each photo. The same holds for the crop step when
                    // cropping is off.
                    if (!report(slotNumber, TLayoutStep::Turned))
                        return page;
                }
                if (slot.Crop) {
                    if (options.Crop) {
                        // Cropping comes before scaling, so the part that is left already has the
                        // box's proportions and FitToBox fills the box. The copy is skipped when
                        // nothing is cut away.
                        const QRect kept = TurnedCropRect(picture.size(), turn, slot.Box);
                        if (kept.size() != picture.size())
                            picture = picture.copy(kept);
                    }
                    if (!report(slotNumber, TLayoutStep::Cropped))
                        return page;
                }
                prepared = picture;
                preparedTurn = turn;
            }
            if (prepared.isNull())
                continue;
            // Fitting needs the size as it will appear on the page, while the pixels of a picture
            // marked for turning still lie unturned.
            const QSize shown = preparedTurn ? prepared.size().transposed() : prepared.size();
            QSize fitted;
            if (layout == PrintLayoutFullSize)
                fitted = FitToBox(QSize(shown.width() - 2, shown.height() - 2), slot.Box);
            else
                fitted = FitToBox(shown, slot.Box);
            const QPoint at = slot.TopLeft(fitted);
            if (preparedTurn && fitted.width() < shown.width() && fitted.width() > 0 && fitted.height() > 0) {
                if (drawnCopy.isNull() || drawnCopy.size() != fitted) {
                    // Width and height are swapped because the quarter turn that follows swaps
                    // them back to the fitted size.
                    drawnCopy = QImage(fitted.transposed(), QImage::Format_BGR888);
                    StretchFastAt(0, 0, fitted.height(), fitted.width(), prepared, drawnCopy);
                    Rotate90(drawnCopy);
                }
                BlitClipped(page, drawnCopy, at.x(), at.y());
            } else {
                // Here the picture is not reduced, so it is turned at its own size before
                // stretching. Clearing the flag keeps the next copy, which shares this picture,
                // from turning it again.
                if (preparedTurn) {
                    Rotate90(prepared);
                    preparedTurn = false;
                }
                DrawFitted(page, prepared, at.x(), at.y(), fitted.width(), fitted.height());
            }
            if (!report(slotNumber, TLayoutStep::Drawn))
                return page;
        }
    } catch (const std::exception& e) {
        EventLog(QStringLiteral(":GenerateImage() throw exception: ") + QString::fromUtf8(e.what()));
    }
    return page;
}
