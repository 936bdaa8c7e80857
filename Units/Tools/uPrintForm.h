#pragma once
// The print window: the user picks a print layout for a set of files or for one picture, previews
// any page at full size, prints the current page or all pages, or saves the preview page as a JPEG
// or bitmap file. Pages are drawn by TGeneratorPrinterPreview, a worker that either hands one
// preview page back or prints every page while TFormPrinterProgress shows how far it is. The
// rules of the controls (custom size, page choice, layout list) are plain routines below the
// windows. Windows on the GUI thread only.

#include "uDBForm.h"
#include "uDBThread.h"
#include "uPrintLayouts.h"
#include "uPrintWindows.h"

#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
namespace Zarvik {
class TSaveWindowPos;
class TWebLink;
class TZvProgress;
} // namespace Zarvik

// Custom size ----------------------------------------------------------------------------------

// The unit box's entries in order: "px", "mm", "cm", "in".
enum class TPrintSizeUnit { Pixels, Millimetres, Centimetres, Inches };
QString PrintSizeUnitText(TPrintSizeUnit unit);
// A width or height in the unit as printer pixels at the resolution, held to the page's side.
double ToPrinterPixels(double value, TPrintSizeUnit unit, int dpi, int limit);
// Printer pixels back in the unit.
double FromPrinterPixels(double pixels, TPrintSizeUnit unit, int dpi);
// A size field's text as a number: a trailing decimal separator gets "0"; 1 when it is no number.
double ReadSizeText(const QString& text, const QLocale& locale = QLocale());
// A number in general format with 4 significant digits.
QString SizeText(double value, const QLocale& locale = QLocale());
// What a field shows once left: read, held to the page in printer pixels and written back.
QString NormalizeSizeText(const QString& text, TPrintSizeUnit unit, int dpi, int limit,
                          const QLocale& locale = QLocale());
// Whether a field's text gives a side of at least one printer pixel (0 or less prints nothing).
bool IsUsableSizeText(const QString& text, TPrintSizeUnit unit, int dpi, int limit,
                      const QLocale& locale = QLocale());

// Pages -----------------------------------------------------------------------------------------

// The page the page box names: 1 when it is no number, held to 1..pages.
int CurrentPageOf(const QString& text, int pages);
// The files of a page (1-based): from (page - 1) x perPage on, at most perPage.
QStringList PageFiles(const QStringList& files, int page, int perPage);
// The layouts the list offers for the paper class, in list order. files: the file list's size;
// hasBitmap: the window was opened for one picture.
std::vector<int> LayoutListRows(int paperClass, int files, bool hasBitmap);

// Workers ---------------------------------------------------------------------------------------

class TPrintForm;
class TFormPrinterProgress;

// A preview page of a request: the page (null when none could be drawn) and the request's id.
using TPrintPreviewResult = std::function<void(const QImage& page, const QString& requestID)>;

// What a worker is to do: preview one page, or print every page of the files.
struct TPrintWork {
    QString RequestID;
    QStringList Files;
    int Layout = 0;
    TPrintLayoutOptions Options;
    bool Print = false;
    int PhotosPerPage = 1;
    QImage SingleBitmap;     // owned by the worker from its start
    bool FreeBitmap = false; // drop the single bitmap after each page (printing)
    TPrinterMetrics Metrics; // the printer's page when the work was started
};

class TGeneratorPrinterPreview : public TDBThread {
public:
    // Starts at once and frees itself at the end. owner: the print window for a preview, nullptr
    // for printing (the window closes at once, so every step of printing runs).
    static TGeneratorPrinterPreview* Create(TPrintForm* owner, TPrintWork work, TPrintPreviewResult result);
    QString GetThreadID() const override { return QStringLiteral("Printer"); }

protected:
    void Execute() override;

private:
    TGeneratorPrinterPreview(TPrintForm* owner, TPrintWork work, TPrintPreviewResult result);
    void ExecutePreview();
    void ExecutePrint();

    TPrintForm* FForm;
    TPrintWork FWork;
    TPrintPreviewResult FResult;
    std::atomic<bool> FCancel{false};
    TFormPrinterProgress* FProgressWindow = nullptr;
};

// Windows ---------------------------------------------------------------------------------------

namespace PrintFormNames {
inline const QString Layouts = QStringLiteral("LvLayouts");
inline const QString GeneratePreview = QStringLiteral("WlGeneratePreview");
inline const QString Crop = QStringLiteral("CbCropPhotos");
inline const QString UseCustomSize = QStringLiteral("CbUseCustomSize");
inline const QString Width = QStringLiteral("EdWidth");
inline const QString Height = QStringLiteral("EdHeight");
inline const QString Unit = QStringLiteral("CbUnit");
inline const QString CurrentFormat = QStringLiteral("ImCurrentFormat");
inline const QString OnlyThisPage = QStringLiteral("RbOnlyThisPage");
inline const QString AllPages = QStringLiteral("RbAllPages");
inline const QString Page = QStringLiteral("CbPage");
inline const QString ZoomOut = QStringLiteral("WlZoomOut");
inline const QString ZoomIn = QStringLiteral("WlZoomIn");
inline const QString FullSize = QStringLiteral("WlFullSize");
inline const QString FitToWindow = QStringLiteral("WlFitToWindow");
inline const QString AddPrinter = QStringLiteral("WlAddPrinter");
inline const QString PrinterSetup = QStringLiteral("BtPrinterSetup");
inline const QString Close = QStringLiteral("BtClose");
inline const QString Print = QStringLiteral("BtPrint");
inline const QString Hint = QStringLiteral("LbHint");
inline const QString Preview = QStringLiteral("SbPreview");
inline const QString Status = QStringLiteral("StatusBar");
inline const QString Progress = QStringLiteral("PrbPreview");
inline const QString PrinterProgress = QStringLiteral("PrbPrinting");
inline const QString Abort = QStringLiteral("BtAbort");
} // namespace PrintFormNames

class TPrintPreviewView;

class TPrintForm : public TDBForm {
    Q_OBJECT
public:
    TPrintForm();
    ~TPrintForm() override;
    QString GetFormID() const override { return QStringLiteral("Printer"); }

    // Opening: the file list (encrypted files without a known password left out; false, the window
    // closing, when none is left) or the one picture, taken over; then the layout list is filled.
    bool SetFiles(const QStringList& fileNames);
    void SetBitmap(QImage picture);
    const QStringList& Files() const { return FFiles; }

    void FillLayoutList();
    // The layouts the list shows, in order.
    std::vector<int> ListedLayouts() const;
    // "Generate preview" (and a double click on a layout).
    void GeneratePreview();
    // The page box's choice.
    void ShowChosenPage();
    void PrintClick();
    void PrinterSetupClick();
    void CopyToFile();
    void SetZoom(double zoom);
    double Zoom() const;
    bool IsFitToWindow() const;
    // The preview page on show (null before the first).
    const QImage& PreviewPage() const { return FPreviewPage; }
    QString RequestID() const { return FRequestID; }
    int Pages() const { return FPages; }
    int CurrentLayout() const { return FLayout; }
    bool IsGenerating() const { return FGenerating; }

    // The worker's calls, synchronised.
    void SetPreviewStatus(const QString& text);
    void SetPreviewProgress(int percent, bool visible);
    void PreviewReady(const QImage& page, const QString& requestID);

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    // The work of the current choices for these files.
    TPrintWork MakeWork(const QStringList& files) const;
    void StartPage(bool fromPreview);
    // The page box for the layout chosen last, showing the page (held to the pages there are).
    void FillPages(int shown);
    // After a change of size or crop: the shown preview drawn again with it (once the one being drawn
    // is ready).
    void RedrawPreview();
    TPrintLayoutOptions CurrentOptions(const TPrinterMetrics& metrics) const;
    TPrintSizeUnit CurrentUnit() const;
    void NormalizeSizeFields();
    // A side of no printer pixel is refused with a message; the field gets its last usable text back.
    void CheckSizeFields();
    void CustomSizeChanged();
    // The layout chosen the last time, chosen again with its preview when the list offers it.
    void ChooseStoredLayout();
    void EnableControls(bool enabled, bool fromPreview);
    void PlaceHint();
    QImage LayoutThumbnail(int layout, int width, int height) const;

    QStringList FFiles;
    QImage FSingleBitmap;
    int FLayout = 0;
    int FPerPage = 1;
    int FPages = 0;
    QString FRequestID;
    QImage FPreviewPage;
    bool FGenerating = false;
    bool FPreviewShown = false;
    bool FRedrawWhenReady = false;
    TPrintLayoutOptions FDrawnOptions; // what the preview on show (or being drawn) was drawn with
    QImage FSample;
    QString FUsableWidth = QStringLiteral("10");
    QString FUsableHeight = QStringLiteral("15");
    bool FCheckingSize = false;

    QWidget* FToolsPanel = nullptr;
    QListWidget* FLayouts = nullptr;
    Zarvik::TWebLink* FGeneratePreview = nullptr;
    QCheckBox* FCrop = nullptr;
    QCheckBox* FUseCustomSize = nullptr;
    QLineEdit* FWidth = nullptr;
    QLineEdit* FHeight = nullptr;
    QComboBox* FUnit = nullptr;
    QLabel* FCurrentFormat = nullptr;
    QRadioButton* FOnlyThisPage = nullptr;
    QRadioButton* FAllPages = nullptr;
    QComboBox* FPage = nullptr;
    Zarvik::TWebLink* FZoomOut = nullptr;
    Zarvik::TWebLink* FZoomIn = nullptr;
    Zarvik::TWebLink* FFullSize = nullptr;
    Zarvik::TWebLink* FFitToWindow = nullptr;
    Zarvik::TWebLink* FAddPrinter = nullptr;
    QPushButton* FPrinterSetup = nullptr;
    QPushButton* FClose = nullptr;
    QPushButton* FPrint = nullptr;
    QLabel* FHint = nullptr;
    TPrintPreviewView* FPreview = nullptr;
    QStatusBar* FStatusBar = nullptr;
    QLabel* FStatusText = nullptr;
    QProgressBar* FProgress = nullptr;
    QMenu* FPreviewMenu = nullptr;
    Zarvik::TSaveWindowPos* FSaveWindowPos = nullptr;
};

// The small window that shows printing and offers to abort. It ignores closing until the worker
// allows it.
class TFormPrinterProgress : public TDBForm {
    Q_OBJECT
public:
    explicit TFormPrinterProgress(std::atomic<bool>* cancel);
    QString GetFormID() const override { return QStringLiteral("PrinterProgress"); }
    void SetProgressMaximum(int value);
    void SetProgressPosition(int value);
    void AllowClose() { FCloseAllowed = true; }
    bool CloseAllowed() const { return FCloseAllowed; }
    void AbortClick();

protected:
    void FormCreate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::atomic<bool>* FCancel;
    bool FCloseAllowed = false;
    Zarvik::TZvProgress* FProgress = nullptr;
    QPushButton* FAbort = nullptr;
};

// The openers. GetPrintForm shows the window modally and returns it (it frees itself soon after);
// nullptr when it did not open. Errors are shown in a message box.
QPointer<TPrintForm> GetPrintForm(const QStringList& fileNames);
// Takes the picture over (it becomes null); an empty picture opens nothing.
QPointer<TPrintForm> GetPrintFormForBitmap(QImage& picture);

// The openers behind the program's print seam.
std::shared_ptr<IPrintWindows> CreatePrintWindows();
