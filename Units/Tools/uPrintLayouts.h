#pragma once
// Print layouts: one page's worth of photos composed into one 24-bit page (Format_BGR888). The print
// window draws each layout's thumbnail in sample mode (every slot shows the sample picture, sizes
// scaled to the small page) and the preview and printed pages in real mode (the files of one page).
// Photo sizes are millimetres, turned into pixels with the printer's resolution. No widget and no
// printer here: the caller passes the printer's metrics. Safe on any thread.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;

struct TPrintLayoutOptions {
    bool UseGivenBitmap = false;
    QImage GivenBitmap; // shared copy of the caller's picture
    bool Crop = false;
    bool CustomSize = false; // read by the print worker, not by the layouts
    int CustomWidth = 0;     // printer pixels
    int CustomHeight = 0;
};

// The printer as the layouts see it: the printable page in pixels and the resolution of each axis.
struct TPrinterMetrics {
    int PageWidth = 0;
    int PageHeight = 0;
    int DpiX = 0;
    int DpiY = 0;
};

// Layout numbers.
constexpr int PrintLayoutFullSize = 0;
constexpr int PrintLayout35 = 1;
constexpr int PrintLayout20x25 = 2;
constexpr int PrintLayout13x18x2 = 3;
constexpr int PrintLayout13x18 = 4;
constexpr int PrintLayout10x15 = 5;
constexpr int PrintLayout10x15x2 = 6;
constexpr int PrintLayout10x15x3 = 7;
constexpr int PrintLayout9x13 = 8;
constexpr int PrintLayout9x13x4 = 9;
constexpr int PrintLayout9x13x2 = 10;
constexpr int PrintLayout9 = 11;
constexpr int PrintLayoutCustom = 12;
constexpr int PrintLayout3x4x6 = 13;
constexpr int PrintLayout4x6x4 = 14;
constexpr int PrintLayoutCount = 15;

// The untranslated name of a layout in the print window's list; "" for the custom layout.
QString PrintLayoutName(int layout);
// Photos one page of the layout takes.
int PhotosPerPage(int layout);
// Pages for the files: files div perPage, one more for a remainder.
int PageCount(int fileCount, int perPage);

// Millimetres to pixels at a resolution (mm / 10 / 2.54 x dpi, unrounded), and pixels to centimetres.
double MmToPixels(double mm, int dpi);
double PixelsToCm(double pixels, int dpi);

// Landscape when width / height is above 1, portrait when below; a square is neither.
bool IsLandscape(const QSize& size);
bool IsPortrait(const QSize& size);
// Rule A turns a picture that lies across the page, rule B one that lies along it.
enum class TTurnRule { None, SameAsPage, AcrossPage };
bool NeedsTurn(const QSize& picture, const QSize& page, TTurnRule rule);

// The picture fitted into the box keeping its proportions, enlarging or reducing (halves to even);
// a picture without width or height stays as it is.
QSize FitToBox(const QSize& picture, const QSize& box);
// The centred part of the picture that has the box's proportions, the box's long side along the
// picture's long side (a square picture counts as portrait).
QRect CropToBox(const QSize& picture, const QSize& box);

// How a slot's top-left corner follows from its anchor and the fitted size on one axis.
enum class TSlotAlign { Centre, Near, Far }; // anchor - size div 2, anchor, anchor - size
struct TSlotAxis {
    int Anchor = 0;
    double Offset = 0; // plus round(Offset x size)
    TSlotAlign Align = TSlotAlign::Centre;
    int Place(int size) const;
};
// One photo place of a page.
struct TLayoutSlot {
    int File = 0; // index into the page's files (0 for copies of one photo)
    QSize Box;    // the fitting box in pixels
    TTurnRule Turn = TTurnRule::None;
    bool Crop = false; // cropped to the box when the crop option is set
    TSlotAxis X, Y;
    QPoint TopLeft(const QSize& fitted) const {
        return QPoint(X.Place(fitted.width()), Y.Place(fitted.height()));
    }
};

// What the slots depend on besides the page size.
struct TLayoutContext {
    TPrinterMetrics Metrics;
    bool SampleMode = false;
    int FileCount = 0;   // real mode: files of the page (a given bitmap counts as one)
    int CustomWidth = 0; // the custom layout's box in printer pixels
    int CustomHeight = 0;
};
// A box of millimetres in pixels of a page of this size (scaled to the sample page in sample mode).
QSize BoxToPixels(double widthMm, double heightMm, const QSize& page, const TLayoutContext& context);
// The places a page of the layout fills, in drawing order; real mode leaves out places without a file.
std::vector<TLayoutSlot> LayoutSlots(int layout, const QSize& page, const TLayoutContext& context);

// Progress of a real-mode page: each step returns the percentage to report.
enum class TLayoutStep { Loaded, Icc, Turned, Cropped, Drawn };
class TLayoutProgress {
public:
    TLayoutProgress(int layout, int fileCount) : FLayout(layout), FFiles(fileCount) {}
    int Step(int slot, TLayoutStep step);

private:
    int FLayout;
    int FFiles;
    int FCounter = 0;
};

// Whether the file holds a picture the print can read, as drawing its page would read it.
bool CanReadPrintPicture(const QString& fileName);

// The paper class of the printable page: 0 A4, 1 letter-like, 2 to 4 smaller, 5 anything else.
int GetPaperSizeClass(const TPrinterMetrics& metrics);

// Percent done; setting stop ends the drawing and the page is returned as far as it was drawn.
using TPrintProgressCallback = std::function<void(QObject* sender, int percent, bool& stop)>;

// A new page of width x height pixels with the layout drawn, or a null image when the options ask for
// the given bitmap and it is empty. files: the page's files (real mode); sample: the sample picture.
QImage GenerateImage(bool realMode, int width, int height, int layout, const TPrintLayoutOptions& options,
                     const TPrinterMetrics& metrics, const QStringList& files, const QImage& sample,
                     const TPrintProgressCallback& progress = {}, QObject* sender = nullptr);
