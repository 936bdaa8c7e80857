/*
 * Lets the user choose a page layout or a custom size, shows the resulting page as a preview, and
 * prints it or saves it as a picture. The window packs its settings into a TPrintWork, from which
 * TGeneratorPrinterPreview draws pages on a worker thread; printer and window calls go back
 * through SynchronizeEx. FGenerating allows one preview at a time, FRequestID tells the current
 * result from a replaced one, and a change made meanwhile waits in FRedrawWhenReady. SetFiles or
 * SetBitmap has to supply the pictures before the window is shown. Printing one page sends the
 * preview image itself, while printing all pages starts a worker that does not depend on the
 * window.
 */
#include "uPrintForm.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.ZvProgress.h"
#include "uBitmap.h"
#include "uControlHelpers.h"
#include "uCryptFileFormat.h"
#include "uDBIcons.h"
#include "uDiscMapping.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uMath.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uPrinter.h"
#include "uProgramStatistics.h"
#include "uResources.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uShellIntegration.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString Scope = QStringLiteral("Printer");
const QString WindowPositionKey = ProgramRegKey + QStringLiteral("PrintForm");
const QString SettingsSection = QStringLiteral("Printer");
const QString LayoutKey = QStringLiteral("Layout");
const QString CopyToFileFilter =
    QStringLiteral("JPEG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp");
constexpr int ToolsPanelWidth = 240;
// The list holds only the layouts that suit the paper and the files, so a row number does not
// identify a layout. Each item carries its layout's id under this role.
constexpr int LayoutIdRole = Qt::UserRole + 1;

QString Tr(const QString& text) {
    return TranslateText(text, Scope);
}

} // namespace

// The preview: the page as a pixmap in a scroll area, zoomed in percent or fitted to the view.
class TPrintPreviewView : public QScrollArea {
public:
    explicit TPrintPreviewView(QWidget* parent) : QScrollArea(parent), FLabel(new QLabel) {
        FLabel->setAlignment(Qt::AlignCenter);
        setWidget(FLabel);
        setAlignment(Qt::AlignCenter);
        // The scroll area must not size the label itself: Apply gives it the size of the zoomed
        // page, and a page larger than the view then scrolls.
        setWidgetResizable(false);
    }
    void SetPage(const QImage& page) {
        FPixmap = QPixmap::fromImage(page);
        Apply();
    }
    void Clear() {
        FPixmap = QPixmap();
        Apply();
    }
    double Zoom() const { return FZoom; }
    bool IsAuto() const { return FAuto; }
    // The zoom is kept between 1 and 3200 percent. With `automatic` set and a page on show, Apply
    // replaces the given value by the fitting one, so callers may pass any zoom.
    void SetZoom(double zoom, bool automatic) {
        FZoom = std::clamp(zoom, 1.0, 3200.0);
        FAuto = automatic;
        Apply();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class goes first so that the viewport already has its new size when the page is
        // fitted to it.
        QScrollArea::resizeEvent(event);
        if (FAuto)
            Apply();
    }

private:
    // Scales from the unscaled pixmap each time, so that repeated zooming does not add up losses.
    void Apply() {
        if (FPixmap.isNull()) {
            FLabel->setPixmap(QPixmap());
            FLabel->resize(viewport()->size());
            return;
        }
        if (FAuto) {
            // Automatic zoom and shrink: the whole page in the view.
            const QSize view = viewport()->size();
            // The smaller ratio decides, so that both sides fit. A page of 2480 x 3508 in a view
            // of 620 x 700 gives 0.25 and about 0.1995; the zoom becomes 19.95 percent and the
            // page is shown at 495 x 700.
            const double fit = std::min(static_cast<double>(view.width()) / FPixmap.width(),
                                        static_cast<double>(view.height()) / FPixmap.height());
            FZoom = std::max(1.0, fit * 100);
        }
        // At a low zoom a short side can round to 0, which would make an empty pixmap, so each
        // side keeps at least one pixel.
        const QSize shown(std::max(1, qRound(FPixmap.width() * FZoom / 100)),
                          std::max(1, qRound(FPixmap.height() * FZoom / 100)));
        FLabel->setPixmap(FPixmap.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        FLabel->resize(shown);
    }

    QLabel* FLabel;
    QPixmap FPixmap;
    double FZoom = 100;
    bool FAuto = true;
};

// Custom size ----------------------------------------------------------------------------------

QString PrintSizeUnitText(TPrintSizeUnit unit) {
    switch (unit) {
    case TPrintSizeUnit::Pixels:
        return QStringLiteral("px");
    case TPrintSizeUnit::Millimetres:
        return QStringLiteral("mm");
    case TPrintSizeUnit::Centimetres:
        return QStringLiteral("cm");
    case TPrintSizeUnit::Inches:
        return QStringLiteral("in");
    }
    return {};
}

// Metric sizes and inches go through millimetres: 10 cm at 300 dpi is 100 / 25.4 * 300, about 1181
// pixels. Only the upper end is limited, to the page; zero and negative values come through and
// are refused by IsUsableSizeText.
double ToPrinterPixels(double value, TPrintSizeUnit unit, int dpi, int limit) {
    double pixels = value;
    switch (unit) {
    case TPrintSizeUnit::Pixels:
        break;
    case TPrintSizeUnit::Millimetres:
        pixels = value / 25.4 * dpi;
        break;
    case TPrintSizeUnit::Centimetres:
        pixels = value * 10 / 25.4 * dpi;
        break;
    case TPrintSizeUnit::Inches:
        pixels = value * 2.54 * 10 / 25.4 * dpi;
        break;
    }
    return std::min(pixels, static_cast<double>(limit));
}

// The way back from ToPrinterPixels: 1181.1 pixels at 300 dpi are 100 mm, or 10 cm. The page limit
// is not undone, so a capped size comes back as the page's own.
double FromPrinterPixels(double pixels, TPrintSizeUnit unit, int dpi) {
    // Without a resolution there is nothing to divide by, and the pixels are returned as they are.
    if (dpi <= 0)
        return pixels;
    switch (unit) {
    case TPrintSizeUnit::Pixels:
        return pixels;
    case TPrintSizeUnit::Millimetres:
        return pixels * 25.4 / dpi;
    case TPrintSizeUnit::Centimetres:
        return pixels * 25.4 / dpi / 10;
    case TPrintSizeUnit::Inches:
        return pixels * 25.4 / dpi / 10 / 2.54;
    }
    return pixels;
}

// Reads a field that may be half typed: "10." is completed to "10.0" where the point is the
// decimal sign. Text that is no finite number counts as 1, whereas "0" is a number and is returned
// as 0.
double ReadSizeText(const QString& text, const QLocale& locale) {
    QString value = text.trimmed();
    if (value.endsWith(locale.decimalPoint()))
        value += QLatin1Char('0');
    bool ok = false;
    const double number = locale.toDouble(value, &ok);
    return ok && std::isfinite(number) ? number : 1;
}

// Writes at most four significant digits without group separators: 10.4567 becomes "10.46" and
// 1181.1 becomes "1181".
QString SizeText(double value, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 4);
}

// Converting to pixels and back caps the size at the page. For a page 2480 pixels wide at 300 dpi,
// "100" cm is 11811 pixels, is cut to 2480 and comes back as "21".
QString NormalizeSizeText(const QString& text, TPrintSizeUnit unit, int dpi, int limit,
                          const QLocale& locale) {
    const double pixels = ToPrinterPixels(ReadSizeText(text, locale), unit, dpi, limit);
    return SizeText(FromPrinterPixels(pixels, unit, dpi), locale);
}

bool IsUsableSizeText(const QString& text, TPrintSizeUnit unit, int dpi, int limit, const QLocale& locale) {
    return RoundToInt(ToPrinterPixels(ReadSizeText(text, locale), unit, dpi, limit)) >= 1;
}

// Pages -----------------------------------------------------------------------------------------

int CurrentPageOf(const QString& text, int pages) {
    bool ok = false;
    int page = text.trimmed().toInt(&ok);
    if (!ok)
        page = 1;
    // The upper bound is applied first and the lower one last, so the result is at least 1 even
    // with no pages. With three pages "7" gives 3, "0" gives 1 and "abc" gives 1.
    page = std::min(page, pages);
    return std::max(page, 1);
}

QStringList PageFiles(const QStringList& files, int page, int perPage) {
    QStringList result;
    // Pages count from 1. With ten files and four to a page, page 3 starts at index 8 and holds
    // the last two files; a page past the end gives an empty list. The widening comes before the
    // multiplication so that the product is not formed in int.
    const qsizetype first = qsizetype(page - 1) * perPage;
    for (qsizetype i = first; i >= 0 && i < files.size() && i < first + perPage; ++i)
        result.push_back(files.at(i));
    return result;
}

std::vector<int> LayoutListRows(int paperClass, int files, bool hasBitmap) {
    std::vector<int> rows;
    // Adds a row only when its condition holds. With two files the layouts for two pictures are
    // offered, while 10x15x3 and 9x13x4 wait for a third file; a single bitmap drops PrintLayout35
    // and PrintLayout9.
    auto add = [&](int layout, bool when = true) {
        if (when)
            rows.push_back(layout);
    };
    switch (paperClass) {
    case 0:
        add(PrintLayoutFullSize);
        add(PrintLayout35, !hasBitmap);
        add(PrintLayout20x25);
        add(PrintLayout13x18x2, files > 1);
        add(PrintLayout13x18);
        add(PrintLayout10x15);
        add(PrintLayout10x15x2, files > 1);
        add(PrintLayout10x15x3, files > 2);
        add(PrintLayout9x13);
        add(PrintLayout9x13x2, files > 1);
        add(PrintLayout9x13x4, files > 2);
        add(PrintLayout9, !hasBitmap);
        add(PrintLayout4x6x4);
        add(PrintLayout3x4x6);
        break;
    case 1:
        add(PrintLayoutFullSize);
        add(PrintLayout13x18);
        add(PrintLayout13x18x2, files > 1);
        add(PrintLayout10x15);
        add(PrintLayout10x15x2, files > 1);
        add(PrintLayout9x13);
        add(PrintLayout9x13x2, files > 1);
        add(PrintLayout9, !hasBitmap);
        add(PrintLayout4x6x4);
        add(PrintLayout3x4x6);
        break;
    case 2:
        // From here on the rows are fixed and depend neither on the number of files nor on a
        // bitmap. Full size stays first in each list, and GeneratePreview falls back to the first
        // row when none is selected.
        rows = {PrintLayoutFullSize, PrintLayout13x18, PrintLayout10x15,
                PrintLayout9x13,     PrintLayout4x6x4, PrintLayout3x4x6};
        break;
    case 3:
        rows = {PrintLayoutFullSize, PrintLayout10x15, PrintLayout9x13};
        break;
    case 4:
        rows = {PrintLayoutFullSize, PrintLayout9x13};
        break;
    default:
        rows = {PrintLayoutFullSize};
        break;
    }
    return rows;
}

// Worker ----------------------------------------------------------------------------------------

TGeneratorPrinterPreview::TGeneratorPrinterPreview(TPrintForm* owner, TPrintWork work,
                                                   TPrintPreviewResult result)
    : TDBThread(owner), FForm(owner), FWork(std::move(work)), FResult(std::move(result)) {}

// The owner may be null, as it is for printing, where the window closes right after the start. The
// form is therefore tested before each use in the worker.
TGeneratorPrinterPreview* TGeneratorPrinterPreview::Create(TPrintForm* owner, TPrintWork work,
                                                           TPrintPreviewResult result) {
    TThreadPtr<TGeneratorPrinterPreview> thread(
        new TGeneratorPrinterPreview(owner, std::move(work), std::move(result)));
    return StartFreeOnTerminate(std::move(thread));
}

void TGeneratorPrinterPreview::Execute() {
    if (FWork.Print)
        ExecutePrint();
    else
        ExecutePreview();
}

// Draws one page at the printer's full page size and hands it to FResult with the request's id, by
// which the window recognizes a result it no longer wants. Status text and progress bar are shown
// before the drawing and hidden after it.
void TGeneratorPrinterPreview::ExecutePreview() {
    const QString status = Translate(QStringLiteral("Generating preview")) + QStringLiteral("...");
    SynchronizeEx([&] {
        if (FForm) {
            FForm->SetPreviewStatus(status);
            FForm->SetPreviewProgress(0, true);
        }
    });
    TPrintLayoutOptions options = FWork.Options;
    if (!FWork.SingleBitmap.isNull())
        options.GivenBitmap = FWork.SingleBitmap;
    QImage page =
        GenerateImage(true, FWork.Metrics.PageWidth, FWork.Metrics.PageHeight, FWork.Layout, options,
                      FWork.Metrics, FWork.Files, QImage(), [this](QObject*, int percent, bool& stop) {
                          // A progress step that can no longer be delivered means that nobody
                          // waits for the page, so the drawing is told to stop.
                          if (!SynchronizeEx([&] {
                                  if (FForm)
                                      FForm->SetPreviewProgress(percent, true);
                              }))
                              stop = true;
                      });
    if (FResult)
        SynchronizeEx([&] { FResult(page, FWork.RequestID); });
    page = QImage();
    SynchronizeEx([&] {
        if (FForm) {
            FForm->SetPreviewProgress(0, false);
            FForm->SetPreviewStatus(QString());
        }
    });
}

// Draws and prints page by page on the worker thread. Pages are drawn outside the synchronized
// calls to keep the GUI free, and only the printer and window calls are sent to it.
void TGeneratorPrinterPreview::ExecutePrint() {
    SynchronizeEx([this] {
        // The window gets a pointer to this worker's FCancel, so it must not outlive the worker.
        // The end of this method closes and deletes it.
        FProgressWindow = CreateForm<TFormPrinterProgress>(&FCancel);
        FProgressWindow->show();
    });
    // A custom size puts one picture on each sheet, whatever the layout would hold; otherwise at
    // least one is assumed so that the page count never divides by zero.
    const int perPage = FWork.Options.CustomSize ? 1 : std::max(1, FWork.PhotosPerPage);
    const bool single = !FWork.SingleBitmap.isNull();
    const int pages = single ? 1 : PageCount(static_cast<int>(FWork.Files.size()), perPage);
    SynchronizeEx([&] {
        if (FProgressWindow)
            FProgressWindow->SetProgressMaximum(pages);
    });
    const QString title = Translate(QStringLiteral("Print photos"));
    // One document with a sheet per page: a PDF printer writes one file per document, so a document
    // per page would leave only the last page in it.
    bool begun = false;
    for (int pageNumber = 1; pageNumber <= pages; ++pageNumber) {
        // Cancelling is checked before the drawing and again after it, because the drawing of a
        // full page takes its time and gets no callback here that could stop it.
        if (FCancel.load())
            break;
        SynchronizeEx([&] {
            if (FProgressWindow)
                FProgressWindow->SetProgressPosition(pageNumber);
        });
        const QStringList files = PageFiles(FWork.Files, pageNumber, perPage);
        TPrintLayoutOptions options = FWork.Options;
        if (single)
            options.GivenBitmap = FWork.SingleBitmap;
        QImage page = GenerateImage(true, FWork.Metrics.PageWidth, FWork.Metrics.PageHeight, FWork.Layout,
                                    options, FWork.Metrics, files, QImage());
        // A single bitmap makes exactly one page, so the worker can let go of its reference as
        // soon as that page is drawn.
        if (FWork.FreeBitmap)
            FWork.SingleBitmap = QImage();
        if (FCancel.load())
            break;
        bool drawn = false;
        SynchronizeEx([&] {
            // The job begins with the first page that is ready, so cancelling before that point
            // leaves no empty document at the printer.
            if (!begun)
                begun = PrintJobs().BeginJob(title);
            // A page that could not be drawn is left out, but it does not end the job.
            if (begun && !page.isNull())
                PrintJobs().DrawPage(page);
            drawn = begun;
        });
        // Still false when the job could not begin or the synchronized call did not run; further
        // pages would have nowhere to go.
        if (!drawn)
            break;
    }
    // Runs after a cancel as well, so that a job once begun is also ended.
    SynchronizeEx([&] {
        if (begun)
            PrintJobs().EndJob();
    });
    SynchronizeEx([this] {
        if (FProgressWindow) {
            // Closing is refused until it has been allowed, so this has to come before close().
            FProgressWindow->AllowClose();
            FProgressWindow->close();
            // Deleted at once instead of later, because the window points to FCancel, which goes
            // away with the worker.
            delete FProgressWindow;
            FProgressWindow = nullptr;
        }
    });
}

// Printing progress window ----------------------------------------------------------------------

TFormPrinterProgress::TFormPrinterProgress(std::atomic<bool>* cancel) : FCancel(cancel) {
    // Above the other windows, with a taskbar entry of its own.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setWindowTitle(L(QStringLiteral("Printing ...")));
    setWindowIcon(Icons().GetQIcon(DB_IC_PRINTER));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(L(QStringLiteral("Please wait until done printing...")), this);
    layout->addWidget(text);
    FProgress = new Zarvik::TZvProgress(this);
    FProgress->setObjectName(PrintFormNames::PrinterProgress);
    FProgress->setMinimumHeight(18);
    layout->addWidget(FProgress);
    FAbort = new QPushButton(L(QStringLiteral("Abort")), this);
    FAbort->setObjectName(PrintFormNames::Abort);
    layout->addWidget(FAbort, 0, Qt::AlignRight);
    connect(FAbort, &QPushButton::clicked, this, [this] { AbortClick(); });
    setFixedSize(320, 110);
}

void TFormPrinterProgress::FormCreate() {
    DisableWindowCloseButton(*this);
    SetPosition(TPosition::poScreenCenter);
}

void TFormPrinterProgress::SetProgressMaximum(int value) {
    // The worker passes the number of pages; at least 1 keeps the bar's range from being empty.
    FProgress->SetMaxValue(std::max(1, value));
}

void TFormPrinterProgress::SetProgressPosition(int value) {
    FProgress->SetPosition(value);
}

// Only sets the worker's flag, which is read between drawing steps. The page in work is still
// finished, and the window stays until the worker closes it.
void TFormPrinterProgress::AbortClick() {
    FAbort->setEnabled(false);
    if (FCancel)
        FCancel->store(true);
}

void TFormPrinterProgress::closeEvent(QCloseEvent* event) {
    if (!FCloseAllowed) {
        event->ignore();
        return;
    }
    TDBForm::closeEvent(event);
}

// Print window ----------------------------------------------------------------------------------

TPrintForm::TPrintForm() {
    BuildControls();
}

// The position is saved here, while FSaveWindowPos, a child of the window, still exists; it is
// null if FormCreate did not run. An exception must not leave a destructor, since that would end
// the program, so it is logged.
TPrintForm::~TPrintForm() {
    if (FSaveWindowPos) {
        try {
            FSaveWindowPos->SavePosition();
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
}

// Creates the controls first and connects them at the end, so that the values set while building,
// such as the unit and the checked radio button, trigger no preview. What is enabled at the start
// is decided in FormCreate.
void TPrintForm::BuildControls() {
    setWindowTitle(L(QStringLiteral("Print photos")));
    setWindowIcon(Icons().GetQIcon(DB_IC_PRINTER));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    auto link = [this](const QString& name, const QString& text, QWidget* parent) {
        auto* result = new Zarvik::TWebLink(parent);
        result->setObjectName(name);
        result->SetText(L(text));
        result->ForceRefresh(); // takes the size of its text now
        // The size just measured becomes the minimum, so that the layout cannot squeeze the link's
        // text.
        result->setMinimumSize(result->size());
        return result;
    };

    // The tools panel on the left.
    FToolsPanel = new QWidget(this);
    FToolsPanel->setFixedWidth(ToolsPanelWidth);
    auto* tools = new QVBoxLayout(FToolsPanel);
    tools->addWidget(new QLabel(L(QStringLiteral("Print layouts")) + QStringLiteral(":"), FToolsPanel));
    FLayouts = new QListWidget(FToolsPanel);
    FLayouts->setObjectName(PrintFormNames::Layouts);
    FLayouts->setViewMode(QListView::IconMode);
    FLayouts->setFlow(QListView::TopToBottom);
    FLayouts->setWrapping(false);
    FLayouts->setMovement(QListView::Static);
    FLayouts->setResizeMode(QListView::Adjust);
    FLayouts->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FLayouts->setFixedWidth(ToolsPanelWidth - 20);
    tools->addWidget(FLayouts, 1);
    FGeneratePreview = link(PrintFormNames::GeneratePreview, QStringLiteral("Generate preview"), FToolsPanel);
    FGeneratePreview->LoadFromResource(QStringLiteral("DOIT"));
    // The link was measured before it had its picture, so it is refreshed and its minimum size
    // taken again.
    FGeneratePreview->ForceRefresh();
    FGeneratePreview->setMinimumSize(FGeneratePreview->size());
    tools->addWidget(FGeneratePreview);
    FCrop = new QCheckBox(L(QStringLiteral("Crop photos")), FToolsPanel);
    FCrop->setObjectName(PrintFormNames::Crop);
    tools->addWidget(FCrop);
    FUseCustomSize = new QCheckBox(L(QStringLiteral("Use custom size")), FToolsPanel);
    FUseCustomSize->setObjectName(PrintFormNames::UseCustomSize);
    tools->addWidget(FUseCustomSize);
    tools->addWidget(new QLabel(L(QStringLiteral("Custom size")) + QStringLiteral(":"), FToolsPanel));
    auto* sizeRow = new QHBoxLayout;
    FWidth = new QLineEdit(QStringLiteral("10"), FToolsPanel);
    FWidth->setObjectName(PrintFormNames::Width);
    FHeight = new QLineEdit(QStringLiteral("15"), FToolsPanel);
    FHeight->setObjectName(PrintFormNames::Height);
    FUnit = new QComboBox(FToolsPanel);
    FUnit->setObjectName(PrintFormNames::Unit);
    FUnit->setEditable(false); // typing is ignored
    // The items must stand in the order of the enum's values, because CurrentUnit turns the
    // selected index straight into a unit.
    for (TPrintSizeUnit unit : {TPrintSizeUnit::Pixels, TPrintSizeUnit::Millimetres,
                                TPrintSizeUnit::Centimetres, TPrintSizeUnit::Inches})
        FUnit->addItem(PrintSizeUnitText(unit), static_cast<int>(unit));
    FUnit->setCurrentIndex(static_cast<int>(TPrintSizeUnit::Centimetres));
    FitComboBoxListToItems(FUnit);
    sizeRow->addWidget(FWidth);
    sizeRow->addWidget(new QLabel(QStringLiteral("x"), FToolsPanel));
    sizeRow->addWidget(FHeight);
    sizeRow->addWidget(FUnit);
    tools->addLayout(sizeRow);
    tools->addWidget(new QLabel(L(QStringLiteral("Current format")) + QStringLiteral(":"), FToolsPanel));
    FCurrentFormat = new QLabel(FToolsPanel);
    FCurrentFormat->setObjectName(PrintFormNames::CurrentFormat);
    FCurrentFormat->setFixedHeight(90);
    FCurrentFormat->setAlignment(Qt::AlignCenter);
    tools->addWidget(FCurrentFormat);
    tools->addWidget(new QLabel(L(QStringLiteral("Print pages")) + QStringLiteral(":"), FToolsPanel));
    FOnlyThisPage = new QRadioButton(L(QStringLiteral("Only this page")), FToolsPanel);
    FOnlyThisPage->setObjectName(PrintFormNames::OnlyThisPage);
    FAllPages = new QRadioButton(L(QStringLiteral("All pages")), FToolsPanel);
    FAllPages->setObjectName(PrintFormNames::AllPages);
    FAllPages->setChecked(true);
    tools->addWidget(FOnlyThisPage);
    tools->addWidget(FAllPages);
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(new QLabel(L(QStringLiteral("Page")) + QStringLiteral(":"), FToolsPanel));
    FPage = new QComboBox(FToolsPanel);
    FPage->setObjectName(PrintFormNames::Page);
    FPage->setEditable(true);
    // A page number typed by the user is only read; without this policy it would be added to the
    // list as a new entry.
    FPage->setInsertPolicy(QComboBox::NoInsert);
    pageRow->addWidget(FPage, 1);
    tools->addLayout(pageRow);
    body->addWidget(FToolsPanel);

    // The preview with its zoom links.
    auto* right = new QVBoxLayout;
    auto* zoomRow = new QHBoxLayout;
    FZoomOut = link(PrintFormNames::ZoomOut, QStringLiteral("Zoom out"), this);
    FZoomIn = link(PrintFormNames::ZoomIn, QStringLiteral("Zoom in"), this);
    FFullSize = link(PrintFormNames::FullSize, QStringLiteral("Full size"), this);
    FFitToWindow = link(PrintFormNames::FitToWindow, QStringLiteral("Fit to window"), this);
    for (Zarvik::TWebLink* zoom : {FZoomOut, FZoomIn, FFullSize, FFitToWindow})
        zoomRow->addWidget(zoom);
    zoomRow->addStretch(1);
    right->addLayout(zoomRow);
    FPreview = new TPrintPreviewView(this);
    FPreview->setObjectName(PrintFormNames::Preview);
    FPreview->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(FPreview, 1);
    auto* buttons = new QHBoxLayout;
    FAddPrinter = link(PrintFormNames::AddPrinter, QStringLiteral("Add printer"), this);
    FPrinterSetup = new QPushButton(L(QStringLiteral("Printer setup")), this);
    FPrinterSetup->setObjectName(PrintFormNames::PrinterSetup);
    FClose = new QPushButton(L(QStringLiteral("Close")), this);
    FClose->setObjectName(PrintFormNames::Close);
    FPrint = new QPushButton(L(QStringLiteral("Print")), this);
    FPrint->setObjectName(PrintFormNames::Print);
    buttons->addWidget(FAddPrinter);
    buttons->addStretch(1);
    buttons->addWidget(FPrinterSetup);
    buttons->addWidget(FClose);
    buttons->addWidget(FPrint);
    right->addLayout(buttons);
    body->addLayout(right, 1);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setObjectName(PrintFormNames::Status);
    auto* firstPanel = new QLabel(FStatusBar);
    firstPanel->setFixedWidth(150);
    FStatusBar->addWidget(firstPanel);
    FStatusText = new QLabel(FStatusBar);
    FStatusBar->addWidget(FStatusText, 1);
    outer->addWidget(FStatusBar);
    FProgress = CreateProgressBarInStatusBar(FStatusBar, 0);
    FProgress->setObjectName(PrintFormNames::Progress);
    FProgress->setRange(0, 100);
    FProgress->hide();

    FHint =
        new QLabel(L(QStringLiteral("Choose a format to print the list on the left and double-click on the "
                                    "selected format")),
                   this);
    FHint->setObjectName(PrintFormNames::Hint);
    FHint->setWordWrap(true);
    // With word wrap the height depends on the width, so the width is fixed before adjustSize
    // works out the height.
    FHint->setFixedWidth(260);
    FHint->adjustSize();

    FPreviewMenu = new QMenu(this);
    QAction* copy = FPreviewMenu->addAction(L(QStringLiteral("Copy to file")));

    connect(FLayouts, &QListWidget::itemDoubleClicked, this, [this] { GeneratePreview(); });
    connect(FGeneratePreview, &Zarvik::TWebLink::OnClick, this, [this] { GeneratePreview(); });
    // What is printed is what the preview shows: a change of size or crop draws the preview again.
    connect(FCrop, &QCheckBox::toggled, this, [this] { RedrawPreview(); });
    connect(FUseCustomSize, &QCheckBox::toggled, this, [this](bool custom) {
        CustomSizeChanged();
        // A custom size needs no layout: with none chosen yet its preview comes at once, instead of the
        // list being locked with nothing to print.
        if (custom && !FPreviewShown && !FGenerating)
            GeneratePreview();
        else
            RedrawPreview();
    });
    // editingFinished comes with Return or when the field loses the focus, so a number is not
    // judged while it is still being typed.
    for (QLineEdit* field : {FWidth, FHeight})
        connect(field, &QLineEdit::editingFinished, this, [this] {
            CheckSizeFields();
            RedrawPreview();
        });
    // A new unit gives the same numbers another size, so both fields are checked again before the
    // preview is compared.
    connect(FUnit, &QComboBox::currentIndexChanged, this, [this] {
        CheckSizeFields();
        RedrawPreview();
    });
    // `activated` comes only from a choice by the user. FillPages can therefore clear and refill
    // the box without starting a preview.
    connect(FPage, &QComboBox::activated, this, [this] { ShowChosenPage(); });
    connect(FPage->lineEdit(), &QLineEdit::returnPressed, this, [this] { ShowChosenPage(); });
    connect(FZoomOut, &Zarvik::TWebLink::OnClick, this,
            [this] { FPreview->SetZoom(FPreview->Zoom() / 1.2, false); });
    connect(FZoomIn, &Zarvik::TWebLink::OnClick, this,
            [this] { FPreview->SetZoom(FPreview->Zoom() * 1.2, false); });
    connect(FFullSize, &Zarvik::TWebLink::OnClick, this, [this] { FPreview->SetZoom(100, false); });
    connect(FFitToWindow, &Zarvik::TWebLink::OnClick, this,
            [this] { FPreview->SetZoom(FPreview->Zoom(), true); });
    connect(FPrinterSetup, &QPushButton::clicked, this, [this] { PrinterSetupClick(); });
    connect(FClose, &QPushButton::clicked, this, [this] { close(); });
    connect(FPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(FAddPrinter, &Zarvik::TWebLink::OnClick, this, [] {
        // The first element is the program and the rest are its arguments. With no command the
        // link does nothing, and FormCreate has hidden it.
        const QStringList command = AddPrinterCommand();
        if (!command.isEmpty())
            QProcess::startDetached(command.front(), command.mid(1));
    });
    connect(FPreview, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu shares the Print button's state, so it stays closed before the first preview
        // and during a full redraw.
        if (FPrint->isEnabled())
            FPreviewMenu->popup(FPreview->mapToGlobal(at));
    });
    connect(copy, &QAction::triggered, this, [this] { CopyToFile(); });
}

void TPrintForm::FormCreate() {
    resize(900, 640);
    // The sample picture fills the thumbnails, so it has to be loaded before SetFiles or SetBitmap
    // builds the layout list.
    FSample = GetPrinterPatternImage();
    FAddPrinter->setVisible(!AddPrinterCommand().isEmpty());
    // Nothing to print, page or zoom before the first preview.
    FPrint->setEnabled(false);
    FOnlyThisPage->setEnabled(false);
    FAllPages->setEnabled(false);
    FPage->setEnabled(false);
    for (Zarvik::TWebLink* zoom : {FZoomOut, FZoomIn, FFullSize, FFitToWindow})
        zoom->setEnabled(false);
    // The size fields are enabled only while a custom size is ticked; see CustomSizeChanged.
    FWidth->setEnabled(false);
    FHeight->setEnabled(false);
    FUnit->setEnabled(false);
    FSaveWindowPos = new Zarvik::TSaveWindowPos(this);
    FSaveWindowPos->setParent(this);
    FSaveWindowPos->SetKey(WindowPositionKey);
    try {
        // Nothing stored yet: centred on the screen of the window it was asked from when shown.
        if (!FSaveWindowPos->SetPosition())
            SetPosition(TPosition::poScreenCenter);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

// Takes the files that can be printed and, when the layout stored last is on offer, starts its
// preview. A false result means that nothing was left to print and the window has been told to
// close, so it must not be shown.
bool TPrintForm::SetFiles(const QStringList& fileNames) {
    FSingleBitmap = QImage();
    FFiles = fileNames;
    // Walks backwards so that a removal does not shift the entries still to be visited. Encrypted
    // files without a password in this session are dropped without a message.
    for (qsizetype i = FFiles.size() - 1; i >= 0; --i) {
        const QString& file = FFiles.at(i);
        if (IsEncryptedFile(file) && SessionPasswords().FindForFile(file).isEmpty())
            FFiles.removeAt(i);
    }
    // A file no picture can be read from would print as a blank frame: it is left out, and said so.
    QStringList unreadable;
    // takeAt removes the entry and yields its name at once; prepending makes up for the backward
    // walk, so the message lists the names in the order given.
    for (qsizetype i = FFiles.size() - 1; i >= 0; --i)
        if (!CanReadPrintPicture(FFiles.at(i)))
            unreadable.prepend(QFileInfo(FFiles.takeAt(i)).fileName());
    if (!unreadable.isEmpty()) {
        const QString names = unreadable.join(QStringLiteral(", "));
        const QString text =
            FFiles.isEmpty()
                ? L(QStringLiteral("No picture can be read from %s, so there is nothing to print."))
                : L(QStringLiteral("No picture can be read from %s: it is left out of the print."));
        ShowMessageBoxDB(QApplication::activeWindow(), QString(text).replace(QStringLiteral("%s"), names),
                         L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
    }
    if (FFiles.isEmpty()) {
        close();
        return false;
    }
    FillLayoutList();
    ChooseStoredLayout();
    return true;
}

// The counterpart of SetFiles for one picture in memory. Each of the two clears the other's
// source, so a window prints either files or a bitmap.
void TPrintForm::SetBitmap(QImage picture) {
    FFiles.clear();
    FSingleBitmap = std::move(picture);
    FillLayoutList();
    ChooseStoredLayout();
}

void TPrintForm::ChooseStoredLayout() {
    const int stored = AppSettings().ReadInteger(SettingsSection, LayoutKey, -1);
    const std::vector<int> listed = ListedLayouts();
    const auto found = std::find(listed.begin(), listed.end(), stored);
    // The stored layout may not suit the present paper or number of files. The window then waits
    // for a choice and keeps its hint on show.
    if (found == listed.end())
        return;
    FLayouts->setCurrentRow(static_cast<int>(found - listed.begin()));
    GeneratePreview();
}

// Uses default options, so neither cropping nor a custom size changes the thumbnails.
QImage TPrintForm::LayoutThumbnail(int layout, int width, int height) const {
    return GenerateImage(false, width, height, layout, TPrintLayoutOptions(), CurrentPrinterMetrics(), {},
                         FSample);
}

// Rebuilds the list for the current paper and number of files. Clearing also drops the selection,
// so a caller that wants to keep a layout has to select its row again.
void TPrintForm::FillLayoutList() {
    FLayouts->clear();
    const TPrinterMetrics metrics = CurrentPrinterMetrics();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = std::max(16, FLayouts->width() - scrollBar - 32);
    // The icons take the shape of the page. In a list 220 wide with a scroll bar of 16 the width
    // is 172, and a page of 2480 x 3508 then gives a height of 243. Without a page width the icon
    // is square.
    const int height =
        metrics.PageWidth > 0
            ? std::max(16, RoundToInt(static_cast<double>(metrics.PageHeight) * width / metrics.PageWidth))
            : width;
    FLayouts->setIconSize(QSize(width, height));
    FLayouts->setGridSize(QSize(width + 30, height + 40));
    const std::vector<int> rows =
        LayoutListRows(GetPaperSizeClass(metrics), static_cast<int>(FFiles.size()), !FSingleBitmap.isNull());
    for (int layout : rows) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(LayoutThumbnail(layout, width, height))),
                                         L(PrintLayoutName(layout)), FLayouts);
        item->setData(LayoutIdRole, layout);
    }
}

// The result is in row order, so the position of a layout in it is the row to select.
std::vector<int> TPrintForm::ListedLayouts() const {
    std::vector<int> layouts;
    for (int row = 0; row < FLayouts->count(); ++row)
        layouts.push_back(FLayouts->item(row)->data(LayoutIdRole).toInt());
    return layouts;
}

TPrintSizeUnit TPrintForm::CurrentUnit() const {
    // The index is -1 when the box has no selection; the clamp turns that into the first unit.
    return static_cast<TPrintSizeUnit>(std::clamp(FUnit->currentIndex(), 0, 3));
}

// setText does not emit editingFinished, so rewriting the fields here does not call the check
// again.
void TPrintForm::NormalizeSizeFields() {
    const TPrinterMetrics metrics = CurrentPrinterMetrics();
    const TPrintSizeUnit unit = CurrentUnit();
    FWidth->setText(NormalizeSizeText(FWidth->text(), unit, metrics.DpiX, metrics.PageWidth));
    FHeight->setText(NormalizeSizeText(FHeight->text(), unit, metrics.DpiY, metrics.PageHeight));
}

void TPrintForm::CheckSizeFields() {
    // The message below takes the focus from the field, which emits editingFinished once more;
    // without this guard the check would run again while its own message is open.
    if (FCheckingSize)
        return;
    const TPrinterMetrics metrics = CurrentPrinterMetrics();
    const TPrintSizeUnit unit = CurrentUnit();
    bool refused = false;
    // Accepts a usable text as the new fallback, or puts the last usable one back. With "10"
    // accepted before, a "0" turns into "10" again and the warning follows once for both fields.
    const auto check = [&](QLineEdit* field, QString& usable, int dpi, int limit) {
        if (IsUsableSizeText(field->text(), unit, dpi, limit)) {
            usable = field->text();
            return;
        }
        refused = true;
        // The last usable text may be too small in a new unit: one of the unit is never.
        if (!IsUsableSizeText(usable, unit, dpi, limit))
            usable = SizeText(1);
        field->setText(usable);
    };
    check(FWidth, FUsableWidth, metrics.DpiX, metrics.PageWidth);
    check(FHeight, FUsableHeight, metrics.DpiY, metrics.PageHeight);
    // Both fields now hold usable sizes. They are capped to the page, and the capped texts are
    // what the next refusal falls back to.
    NormalizeSizeFields();
    FUsableWidth = FWidth->text();
    FUsableHeight = FHeight->text();
    if (!refused)
        return;
    FCheckingSize = true;
    ShowMessageBoxDB(this,
                     L(QStringLiteral("The width and the height of a custom size must be more than 0.")),
                     L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
    FCheckingSize = false;
}

void TPrintForm::RedrawPreview() {
    if (!FPreviewShown && !FGenerating)
        return;
    if (FGenerating) {
        // Only one preview runs at a time. PreviewReady picks the flag up and calls this method
        // again, so several changes made meanwhile end in one redraw with the latest values.
        FRedrawWhenReady = true;
        return;
    }
    const TPrintLayoutOptions now = CurrentOptions(CurrentPrinterMetrics());
    // The comparison is in printer pixels, not in text: "10" and "10.0" draw nothing new. While no
    // custom size is used, a difference in the size fields does not count.
    const bool sameSize = now.CustomSize == FDrawnOptions.CustomSize &&
                          (!now.CustomSize || (now.CustomWidth == FDrawnOptions.CustomWidth &&
                                               now.CustomHeight == FDrawnOptions.CustomHeight));
    if (sameSize && now.Crop == FDrawnOptions.Crop)
        return;
    // The layout chosen last, at the page on show as far as the new page count has it.
    FillPages(CurrentPageOf(FPage->currentText(), FPages));
    // Started directly instead of through GeneratePreview, which would go back to page 1 and read
    // the layout from the list again.
    StartPage(true);
}

void TPrintForm::CustomSizeChanged() {
    const bool custom = FUseCustomSize->isChecked();
    FWidth->setEnabled(custom);
    FHeight->setEnabled(custom);
    FUnit->setEnabled(custom);
    // A custom size takes the place of a layout, so the list is locked with it, and also while a
    // preview is being drawn.
    FLayouts->setEnabled(!custom && !FGenerating);
}

TPrintLayoutOptions TPrintForm::CurrentOptions(const TPrinterMetrics& metrics) const {
    TPrintLayoutOptions options;
    options.UseGivenBitmap = !FSingleBitmap.isNull();
    options.GivenBitmap = FSingleBitmap;
    options.Crop = FCrop->isChecked();
    options.CustomSize = FUseCustomSize->isChecked();
    const TPrintSizeUnit unit = CurrentUnit();
    // Each side uses the resolution and page size of its own direction, since a printer's
    // horizontal and vertical dpi can differ.
    options.CustomWidth =
        RoundToInt(ToPrinterPixels(ReadSizeText(FWidth->text()), unit, metrics.DpiX, metrics.PageWidth));
    options.CustomHeight =
        RoundToInt(ToPrinterPixels(ReadSizeText(FHeight->text()), unit, metrics.DpiY, metrics.PageHeight));
    return options;
}

// Starts a preview for the selected layout from its first page. It leaves early while another
// preview runs, so callers that must not lose a change use RedrawPreview instead.
void TPrintForm::GeneratePreview() {
    if (FGenerating || FLayouts->count() == 0)
        return;
    // Without a selection the first row is taken, which LayoutListRows fills with the full size
    // layout.
    QListWidgetItem* item = FLayouts->currentItem() ? FLayouts->currentItem() : FLayouts->item(0);
    FLayout = item->data(LayoutIdRole).toInt();
    const bool custom = FUseCustomSize->isChecked();
    // Kept for the next time the window opens; a custom size chose no layout.
    if (!custom)
        AppSettings().WriteInteger(SettingsSection, LayoutKey, FLayout);
    FHint->hide();
    FCurrentFormat->setPixmap(
        item->icon()
            .pixmap(FLayouts->iconSize())
            .scaled(FCurrentFormat->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    setWindowTitle(L(QStringLiteral("Print photos")) + QStringLiteral("  [") +
                   (custom ? L(QStringLiteral("Custom size")) : L(PrintLayoutName(FLayout))) +
                   QStringLiteral("]"));
    FillPages(1);
    StartPage(true);
}

// Works out the page count and refills the page box; `shown` is brought into range. StartPage
// reads its page from this box, so this has to run before it whenever the layout or the size
// changes.
void TPrintForm::FillPages(int shown) {
    FPerPage = FUseCustomSize->isChecked() ? 1 : PhotosPerPage(FLayout);
    FPages = PageCount(static_cast<int>(FFiles.size()), FPerPage);
    FPage->clear();
    for (int page = 1; page <= FPages; ++page)
        FPage->addItem(QString::number(page));
    // The upper bound is raised to at least 1, because std::clamp requires a lower bound that does
    // not exceed the upper one.
    FPage->setEditText(QString::number(std::clamp(shown, 1, std::max(FPages, 1))));
}

void TPrintForm::ShowChosenPage() {
    if (FGenerating || !FPreviewShown)
        return;
    // Turning a page passes false, so the print, setup, close and preview controls keep their
    // state while the page is drawn.
    StartPage(false);
}

// Gathers everything the worker needs into one value, so that it never has to read a control from
// its own thread. Each call makes a new request id.
TPrintWork TPrintForm::MakeWork(const QStringList& files) const {
    TPrintWork work;
    work.Metrics = CurrentPrinterMetrics();
    work.Options = CurrentOptions(work.Metrics);
    work.Layout = work.Options.CustomSize ? PrintLayoutCustom : FLayout;
    work.Files = files;
    work.PhotosPerPage = FPerPage;
    work.RequestID = GUIDToString(GetGUID());
    return work;
}

void TPrintForm::StartPage(bool fromPreview) {
    const int page = CurrentPageOf(FPage->currentText(), FPages);
    const QStringList files = PageFiles(FFiles, page, FPerPage);
    // An empty list of files is normal when a bitmap is printed; only with neither is there
    // nothing to draw.
    if (files.isEmpty() && FSingleBitmap.isNull())
        return;
    TPrintWork work = MakeWork(files);
    work.SingleBitmap = FSingleBitmap;
    FDrawnOptions = work.Options;
    // RedrawPreview compares only size and crop, so the reference to the picture is not kept here.
    FDrawnOptions.GivenBitmap = QImage();
    // The id and the flag are set before the worker starts, because PreviewReady checks its result
    // against this id.
    FRequestID = work.RequestID;
    FGenerating = true;
    EnableControls(false, fromPreview);
    // The window may be closed and deleted before the page is ready; the guarded pointer is then
    // null and the result is dropped.
    QPointer<TPrintForm> self(this);
    TGeneratorPrinterPreview::Create(this, std::move(work), [self](const QImage& result, const QString& id) {
        if (self)
            self->PreviewReady(result, id);
    });
}

// Locks the window for a preview and opens it again afterwards. Enabling covers all controls
// whatever `fromPreview` says, while disabling for a mere page turn leaves the buttons in the
// first block alone.
void TPrintForm::EnableControls(bool enabled, bool fromPreview) {
    if (fromPreview || enabled) {
        FPrinterSetup->setEnabled(enabled);
        FClose->setEnabled(enabled);
        FGeneratePreview->setEnabled(enabled);
        // A finished preview is not enough to print: the current printer has to accept the job as
        // well.
        FPrint->setEnabled(enabled && CanPrintTo(CurrentPrinter()));
    }
    FLayouts->setEnabled(enabled && !FUseCustomSize->isChecked());
    FPage->setEnabled(enabled);
    for (Zarvik::TWebLink* zoom : {FZoomOut, FZoomIn, FFullSize, FFitToWindow})
        zoom->setEnabled(enabled);
    // The two page choices are opened by the first preview and not locked again here.
    if (enabled) {
        FOnlyThisPage->setEnabled(true);
        FAllPages->setEnabled(true);
    }
}

void TPrintForm::SetPreviewStatus(const QString& text) {
    FStatusText->setText(text);
}

void TPrintForm::SetPreviewProgress(int percent, bool visible) {
    FProgress->setValue(std::clamp(percent, 0, 100));
    FProgress->setVisible(visible);
}

void TPrintForm::PreviewReady(const QImage& page, const QString& requestID) {
    if (requestID != FRequestID)
        return; // a request since replaced
    FPreviewPage = page;
    FPreview->SetPage(page);
    // A new page is always fitted to the window, even if the one before it had been zoomed by
    // hand.
    FPreview->SetZoom(FPreview->Zoom(), true);
    // Must be cleared before the deferred redraw below, which would otherwise only set
    // FRedrawWhenReady again and draw nothing.
    FGenerating = false;
    FPreviewShown = true;
    EnableControls(true, true);
    if (FRedrawWhenReady) {
        FRedrawWhenReady = false;
        RedrawPreview();
    }
}

void TPrintForm::SetZoom(double zoom) {
    FPreview->SetZoom(zoom, false);
}

double TPrintForm::Zoom() const {
    return FPreview->Zoom();
}

bool TPrintForm::IsFitToWindow() const {
    return FPreview->IsAuto();
}

void TPrintForm::PrintClick() {
    if (FPreviewPage.isNull())
        return;
    TProgramStatInfo::PrintUsed();
    if (FOnlyThisPage->isChecked()) {
        // The preview was drawn at the printer's full page size, so the image on show can be sent
        // as it is, without a worker.
        PrintPageAsJob(FPreviewPage, L(QStringLiteral("Print photos")));
    } else {
        TPrintWork work = MakeWork(FFiles);
        work.Print = true;
        // The worker owns the picture from now on.
        work.SingleBitmap = std::move(FSingleBitmap);
        // MakeWork has put a second reference to the picture into the options. It is dropped here,
        // and ExecutePrint sets it again from SingleBitmap for the page it draws.
        work.Options.GivenBitmap = QImage();
        FSingleBitmap = QImage();
        work.FreeBitmap = true;
        // Without an owner the worker does not depend on this window, which closes on the next
        // line while the printing goes on.
        TGeneratorPrinterPreview::Create(nullptr, std::move(work), {});
    }
    close();
}

void TPrintForm::PrinterSetupClick() {
    if (!PrinterSetupDialog().Execute(CurrentPrinter(), this))
        return;
    // Another printer or paper can change both the thumbnails' shape and the layouts on offer, so
    // the list is built anew and the former selection looked up in it.
    FillLayoutList();
    // The preview on show is drawn again for the new paper, so that the user need not choose the
    // layout again; a layout the new paper does not offer is chosen afresh.
    const std::vector<int> listed = ListedLayouts();
    const auto kept = std::find(listed.begin(), listed.end(), FLayout);
    if (FPreviewShown && kept != listed.end()) {
        FLayouts->setCurrentRow(static_cast<int>(kept - listed.begin()));
        GeneratePreview();
        return;
    }
    // There is no preview for the new paper, so printing stays locked until one has been made.
    FPrint->setEnabled(false);
    FCurrentFormat->setPixmap(QPixmap());
}

void TPrintForm::CopyToFile() {
    if (FPreviewPage.isNull())
        return;
    DBSavePictureDialog dialog(this);
    dialog.SetFilter(CopyToFileFilter);
    dialog.SetFilterIndex(1);
    if (!dialog.Execute())
        return;
    QString fileName = dialog.FileName();
    if (fileName.isEmpty())
        return;
    // The filter's second entry is the bitmap; any other index saves a JPEG.
    const bool jpeg = dialog.GetFilterIndex() != 2;
    const QString ext = GetExt(fileName);
    if (jpeg) {
        // The options dialog comes before the quality and progressive settings are read further
        // down, so these are read as they stand once it has closed.
        if (FormInterfaces().IsRegistered(IJpegOptionsForm::IID))
            if (const auto options = JpegOptionsForm())
                options->Execute(QString());
        // The ending follows the chosen format and is added, not exchanged: "page.png" saved as
        // JPEG becomes "page.png.jpg".
        if (ext != QStringLiteral("JPG") && ext != QStringLiteral("JPEG"))
            fileName += QStringLiteral(".jpg");
    } else if (ext != QStringLiteral("BMP")) {
        fileName += QStringLiteral(".bmp");
    }
    // Asked only now, because the name may have changed with its ending and the question has to
    // concern the file that is really written.
    if (QFile::exists(fileName) &&
        ShowMessageBoxDB(this,
                         L(QStringLiteral("File \"%s\" already exists! Do you want to replace it?"))
                             .replace(QStringLiteral("%s"), fileName),
                         L(QStringLiteral("Warning")), TD_ICON_WARNING,
                         TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return;
    // The picture is encoded in memory first, so a failure there is found before any file is
    // opened.
    QByteArray bytes;
    if (jpeg) {
        TJPEGImage picture;
        picture.SetCompressionQuality(
            AppSettings().ReadInteger(QString(), QStringLiteral("JPEGCompression"), 75));
        picture.SetProgressiveEncoding(
            AppSettings().ReadBool(QString(), QStringLiteral("JPEGProgressiveMode"), false));
        if (picture.Assign(TBitmap(FPreviewPage)))
            bytes = picture.SaveToBytes();
    } else {
        bytes = TBitmap(FPreviewPage).SaveToBytes();
    }
    // QSaveFile writes to a temporary file and takes the target's place only on commit, so an
    // existing file keeps its content when the writing fails.
    QSaveFile file(fileName);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit())
        ShowMessageBoxDB(this, file.errorString().isEmpty() ? fileName : file.errorString(),
                         L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
}

// The hint lies over the preview outside any layout, so it is centred by hand. In a window 900
// wide the preview part is 660, and a hint of 260 starts at 240 + 330 - 130 = 440.
void TPrintForm::PlaceHint() {
    const int previewWidth = width() - ToolsPanelWidth;
    const int previewHeight = FPreview->height();
    FHint->move(ToolsPanelWidth + previewWidth / 2 - FHint->width() / 2,
                previewHeight / 2 - FHint->height() / 2);
    FHint->raise();
}

void TPrintForm::resizeEvent(QResizeEvent* event) {
    TDBForm::resizeEvent(event);
    PlaceHint();
}

void TPrintForm::closeEvent(QCloseEvent* event) {
    if (FGenerating && !FClose->isEnabled()) {
        // The preview worker still reports to this window; it is dropped by its id once closed.
        FRequestID.clear();
    }
    TDBForm::closeEvent(event);
    // The window deletes itself after an accepted close, once the event loop runs again. Whoever
    // keeps it needs a QPointer, as the two openers return.
    if (event->isAccepted())
        QTimer::singleShot(0, this, [this] { deleteLater(); });
}

// Openers ---------------------------------------------------------------------------------------

QPointer<TPrintForm> GetPrintForm(const QStringList& fileNames) {
    // The window is shown modally, so the returned pointer speaks of a window that has been closed
    // and may already have become null. An exception while opening or showing is reported to the
    // user and not passed on.
    QPointer<TPrintForm> form;
    try {
        form = CreateForm<TPrintForm>();
        QStringList files;
        for (const QString& name : fileNames)
            files.push_back(DiscMapping::ProcessPath(name, false));
        if (!form->SetFiles(files))
            return nullptr;
        form->FixFormPosition();
        form->ShowModal();
    } catch (const std::exception& e) {
        QWidget* owner = QApplication::activeWindow();
        ShowMessageBoxDB(owner,
                         Tr(QStringLiteral("Unable to open printer form: %s"))
                             .replace(QStringLiteral("%s"), QString::fromUtf8(e.what())),
                         Tr(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
    }
    return form;
}

QPointer<TPrintForm> GetPrintFormForBitmap(QImage& picture) {
    // Refused before anything is taken, so an empty picture leaves the caller's variable as it
    // was.
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
        return nullptr;
    QPointer<TPrintForm> form = CreateForm<TPrintForm>();
    // The caller's picture is moved out and left null, so the print window does not share its
    // pixels with the caller.
    QImage taken = std::move(picture);
    picture = QImage();
    form->SetBitmap(std::move(taken));
    form->FixFormPosition();
    form->ShowModal();
    return form;
}

namespace {
// Passes the interface's calls on to the free functions above. The leading "::" is needed: without
// it the names would find these methods themselves and call them without end.
class TPrintWindows : public IPrintWindows {
public:
    void GetPrintForm(const QStringList& fileNames) override { ::GetPrintForm(fileNames); }
    void GetPrintFormForBitmap(QImage& picture) override { ::GetPrintFormForBitmap(picture); }
};
} // namespace

std::shared_ptr<IPrintWindows> CreatePrintWindows() {
    return std::make_shared<TPrintWindows>();
}
