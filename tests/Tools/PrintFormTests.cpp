/*
 * Tests printing of photos in two layers: plain rule functions for sizes, pages and layout lists,
 * then the print window driven from preview to finished job. The fixture points the current
 * printer at a PDF with fixed paper and swaps in fakes for print jobs, printer setup and file
 * dialogs, putting the earlier services back afterwards. Previews and jobs run through the event
 * loop, so a test starts one, pumps events until it has ended and then looks at pixels, recorded
 * calls or the PDF. Pixel checks rely on the fixed order of the colours and on white paper.
 */
#include "ScreenshotSupport.h"
#include "ToolsTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uFormInterfaces.h"
#include "uMath.h"
#include "uPrintForm.h"
#include "uPrinter.h"
#include "uSettings.h"
#include "uToolsFormRegistration.h"
#include "uWindowInterfaces.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {

// Every job becomes a PDF of its own through QPrinter; its pages are kept too.
class TPdfJobSink : public IPrintJobs {
public:
    explicit TPdfJobSink(QString folder) : FFolder(std::move(folder)) {}
    // The file number is taken before the name is added, so the first job is job1.pdf. The empty
    // page list added here is what DrawPage writes to, so BeginJob has to come first.
    bool BeginJob(const QString&) override {
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FPrinter->setOutputFormat(QPrinter::PdfFormat);
        FPrinter->setResolution(PrinterResolution);
        Files.push_back(FFolder + QStringLiteral("/job%1.pdf").arg(Files.size() + 1));
        FPrinter->setOutputFileName(Files.back());
        Pages.emplace_back();
        return FPainter.begin(FPrinter.get());
    }
    // A QPrinter starts with its first page open, so newPage is called only from the second page
    // on; calling it at once would put a blank page in front. The image is stored before OnPage
    // runs, so a callback during the first page sees a size of 1.
    void DrawPage(const QImage& page) override {
        if (!Pages.back().empty())
            FPrinter->newPage();
        FPainter.drawImage(QPoint(0, 0), page);
        Pages.back().push_back(page);
        if (OnPage)
            OnPage();
    }
    // Ending the painter completes the PDF, so the file can be counted only after this. It also
    // releases the printer, which the next BeginJob replaces.
    void EndJob() override { FPainter.end(); }

    QStringList Files;
    std::vector<std::vector<QImage>> Pages;
    // Runs inside DrawPage, while the job is still going; a test uses it to act on the progress
    // window between pages. It may be left empty.
    std::function<void()> OnPage;

private:
    QString FFolder;
    std::unique_ptr<QPrinter> FPrinter;
    // Declared after FPrinter so that it is destroyed first: a painter must not outlive the device
    // it paints on.
    QPainter FPainter;
};

// "Printer setup" answered without a dialog.
class TFakeSetup : public IPrinterSetupDialog {
public:
    // Leaves the printer as it is and counts the call; with Answer at its default the setup counts
    // as accepted.
    bool Execute(QPrinter&, QWidget*) override {
        ++Asked;
        return Answer;
    }
    int Asked = 0;
    bool Answer = true;
};

// The save dialog answers with a file and a filter.
class TAnsweringFileDialogs : public IFileDialogService {
public:
    TFileDialogAnswer Execute(const TFileDialogRequest& request) override {
        Requests.push_back(request);
        return Answer;
    }
    TFileDialogAnswer Answer;
    std::vector<TFileDialogRequest> Requests;
};

// The JPEG options window, counted.
class TFakeJpegOptions : public TDBForm, public IJpegOptionsForm {
public:
    TFakeJpegOptions() { Made = this; }
    QString GetFormID() const override { return QStringLiteral("JpegOptions"); }
    void Execute(const QString& section) override {
        Sections.push_back(section);
        AppSettings().WriteInteger(section, QStringLiteral("JPEGCompression"), 40);
    }
    // Static because the window is created through the form registry, so the test has no pointer
    // to it. The list outlives a test and has to be cleared before use.
    static inline QStringList Sections;
    // Set by the constructor and cleared by Qt when the window is destroyed, so deleting through
    // it cannot hit the same window twice.
    static inline QPointer<TFakeJpegOptions> Made;
};

// Reads the page count from the output of the pdfinfo tool, which must be on the path. Gives -1
// when the tool does not start, does not finish in time or prints no "Pages:" line, so such a
// failure cannot pass for a real count.
int PdfPages(const QString& file) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {file});
    if (!pdfinfo.waitForFinished(HangTimeoutMs))
        return -1;
    const QString text = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Drops the alpha byte so that colours compare by RGB alone: opaque red 0xFFFF0000 becomes
// 0xFF0000 and opaque black becomes 0.
QRgb At(const QImage& page, int x, int y) {
    return page.pixel(x, y) & 0xFFFFFF;
}

// A missing child is reported but does not stop the test, and null is returned. Most callers
// dereference the result at once, so a wrong name shows up as this message followed by a crash.
template <class T> T* Find(QWidget& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Hidden windows count too, since topLevelWidgets lists them as well. Waiting for null therefore
// means waiting until the progress window is destroyed, not just out of sight.
TFormPrinterProgress* ProgressWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TFormPrinterProgress*>(widget))
            return progress;
    return nullptr;
}

// White is left out so that a picture can be told from bare paper. Tests depend on the order:
// picture 0 is red, picture 1 blue and picture 6 black.
const QColor Colours[] = {Qt::red, Qt::blue, Qt::green, Qt::cyan, Qt::magenta, Qt::yellow, Qt::black};

} // namespace

// Rules ----------------------------------------------------------------------------------------

TEST(PrintFormRules, CustomSizeInPrinterPixels) {
    // 10 cm / 2.54 * 600 dpi = 2362.2, rounded to 2362. The last argument is the upper limit in
    // pixels, set high here so that it does not interfere.
    EXPECT_EQ(RoundToInt(ToPrinterPixels(10, TPrintSizeUnit::Centimetres, 600, 100000)), 2362);
    EXPECT_EQ(RoundToInt(ToPrinterPixels(15, TPrintSizeUnit::Centimetres, 600, 100000)), 3543);
    EXPECT_EQ(RoundToInt(ToPrinterPixels(15, TPrintSizeUnit::Centimetres, 600, 3000)), 3000); // the page
    EXPECT_EQ(RoundToInt(ToPrinterPixels(100, TPrintSizeUnit::Millimetres, 600, 100000)), 2362);
    EXPECT_EQ(RoundToInt(ToPrinterPixels(2, TPrintSizeUnit::Inches, 300, 100000)), 600);
    EXPECT_EQ(RoundToInt(ToPrinterPixels(123, TPrintSizeUnit::Pixels, 300, 100000)), 123);
    EXPECT_DOUBLE_EQ(FromPrinterPixels(600, TPrintSizeUnit::Inches, 300), 2);
    EXPECT_NEAR(FromPrinterPixels(2362.2047, TPrintSizeUnit::Centimetres, 600), 10, 1e-6);
}

TEST(PrintFormRules, SizeTextsReadWithTheLocalesSeparator) {
    const QLocale german(QLocale::German);
    const QLocale c(QLocale::C);
    // A number still being typed, with nothing after the separator, is read as whole. Text that is
    // no number, or no text, reads as 1, so a size never falls to zero through bad input.
    EXPECT_DOUBLE_EQ(ReadSizeText(QStringLiteral("12,"), german), 12.0);
    EXPECT_DOUBLE_EQ(ReadSizeText(QStringLiteral("12,5"), german), 12.5);
    EXPECT_DOUBLE_EQ(ReadSizeText(QStringLiteral("12."), c), 12.0);
    EXPECT_DOUBLE_EQ(ReadSizeText(QStringLiteral("abc"), c), 1.0);
    EXPECT_DOUBLE_EQ(ReadSizeText(QString(), c), 1.0);
    // Both results carry four significant digits, not a fixed number of decimals: 2362 has none
    // left for a fraction, 12,35 has two.
    EXPECT_EQ(SizeText(2362.2047, c), QStringLiteral("2362"));
    EXPECT_EQ(SizeText(12.34567, german), QStringLiteral("12,35"));
    // Held to the page and written back in the unit.
    EXPECT_EQ(NormalizeSizeText(QStringLiteral("10"), TPrintSizeUnit::Centimetres, 300, 2479, c),
              QStringLiteral("10"));
    // 100 cm at 300 dpi would be 11811 pixels; held to 2479 it is 2479 / 300 * 2.54 = 20.989 cm,
    // written as 20.99.
    EXPECT_EQ(NormalizeSizeText(QStringLiteral("100"), TPrintSizeUnit::Centimetres, 300, 2479, c),
              QStringLiteral("20.99"));
    EXPECT_EQ(NormalizeSizeText(QStringLiteral("x"), TPrintSizeUnit::Millimetres, 300, 2479, c),
              QStringLiteral("1"));
}

TEST(PrintFormRules, PagesAndTheirFiles) {
    // Numbers above the page count give the last page; text and 0 give the first. With no pages at
    // all the answer is still 1.
    EXPECT_EQ(CurrentPageOf(QStringLiteral("9"), 4), 4);
    EXPECT_EQ(CurrentPageOf(QStringLiteral("x"), 4), 1);
    EXPECT_EQ(CurrentPageOf(QStringLiteral("0"), 4), 1);
    EXPECT_EQ(CurrentPageOf(QStringLiteral("2"), 4), 2);
    EXPECT_EQ(CurrentPageOf(QStringLiteral("1"), 0), 1);
    const QStringList files{"a", "b", "c", "d", "e", "f", "g"};
    // Pages count from 1: with two files a page, page 4 starts at index 6 and holds only the
    // seventh file. Page 5 would start at index 8, past the end, and is empty.
    EXPECT_EQ(PageFiles(files, 4, 2), QStringList{"g"});
    EXPECT_EQ(PageFiles(files, 1, 2), (QStringList{"a", "b"}));
    EXPECT_EQ(PageFiles(files, 5, 2), QStringList());
}

TEST(PrintFormRules, LayoutListByPaperClass) {
    // The arguments are paper class, number of pictures and whether a single bitmap is printed.
    // The result is in display order, not ascending: 10 stands before 9 and 14 before 13, so a row
    // number must not be used as a layout number.
    EXPECT_EQ(LayoutListRows(0, 3, false), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 14, 13}));
    // With two pictures instead of three, layouts 7 and 9 drop out.
    EXPECT_EQ(LayoutListRows(0, 2, false), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 14, 13}));
    EXPECT_EQ(LayoutListRows(0, 0, true), (std::vector<int>{0, 2, 4, 5, 8, 14, 13}));
    EXPECT_EQ(LayoutListRows(1, 2, false), (std::vector<int>{0, 4, 3, 5, 6, 8, 10, 11, 14, 13}));
    EXPECT_EQ(LayoutListRows(1, 0, true), (std::vector<int>{0, 4, 5, 8, 14, 13}));
    EXPECT_EQ(LayoutListRows(2, 5, false), (std::vector<int>{0, 4, 5, 8, 14, 13}));
    EXPECT_EQ(LayoutListRows(3, 5, false), (std::vector<int>{0, 5, 8}));
    EXPECT_EQ(LayoutListRows(4, 5, false), (std::vector<int>{0, 8}));
    EXPECT_EQ(LayoutListRows(5, 5, false), (std::vector<int>{0}));
}

// Window -----------------------------------------------------------------------------------------

class PrintFormTest : public TToolsTest {
protected:
    // The paper, margins and resolution are fixed here because the expected page sizes, layout
    // lists and pixel positions depend on them. Each Set call hands back the service it replaces,
    // which is kept for TearDown.
    void SetUp() override {
        TToolsTest::SetUp();
        QPrinter& printer = CurrentPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path(QStringLiteral("printer.pdf")));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        printer.setResolution(PrinterResolution);
        Jobs = std::make_shared<TPdfJobSink>(FFolder.path());
        FSavedJobs = SetPrintJobs(Jobs);
        Setup = std::make_shared<TFakeSetup>();
        FSavedSetup = SetPrinterSetupDialog(Setup);
        Dialogs = std::make_shared<TAnsweringFileDialogs>();
        FSavedDialogs = SetFileDialogService(Dialogs);
        FSavedWindows = SetPrintWindows(CreatePrintWindows());
    }
    // Windows go first, while the fakes they may call are still installed; then the services are
    // put back in reverse order and the base cleans up. The windows are gathered as guarded
    // pointers before any is deleted, because deleting changes the list of top-level widgets and a
    // window already gone becomes null, which delete ignores.
    void TearDown() override {
        std::vector<QPointer<TPrintForm>> forms;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TPrintForm*>(widget))
                forms.emplace_back(form);
        for (const QPointer<TPrintForm>& form : forms)
            delete form.data();
        SetPrintWindows(FSavedWindows);
        SetFileDialogService(FSavedDialogs);
        SetPrinterSetupDialog(FSavedSetup);
        SetPrintJobs(FSavedJobs);
        TToolsTest::TearDown();
    }

    // Picture i is filled with Colours[i % 7]. PNG is lossless, so the preview can be compared
    // with the exact colour.
    QStringList Pictures(int count, const QSize& size = QSize(300, 200)) {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Colours[i % 7]);
            files.push_back(Path(QStringLiteral("p%1.png").arg(i)));
            EXPECT_TRUE(picture.save(files.back(), "PNG"));
        }
        return files;
    }

    // SetFiles is expected to succeed even when it leaves some files out; it is enough that one
    // can be printed. The window is freed by TearDown unless it goes earlier.
    TPrintForm* Open(const QStringList& files) {
        TPrintForm* form = CreateForm<TPrintForm>();
        form->resize(900, 640);
        form->show();
        EXPECT_TRUE(form->SetFiles(files));
        return form;
    }

    // Looks up the row at which the layout is listed, since the rows depend on paper and pictures.
    // A failed ASSERT leaves only this helper, not the calling test.
    void ChooseLayout(TPrintForm& form, int layout) {
        auto* list = Find<QListWidget>(form, PrintFormNames::Layouts);
        const std::vector<int> listed = form.ListedLayouts();
        const auto at = std::find(listed.begin(), listed.end(), layout);
        ASSERT_NE(at, listed.end());
        list->setCurrentRow(static_cast<int>(at - listed.begin()));
    }

    // The preview is finished only after GeneratePreview has returned, so events are pumped until
    // generation has ended and the progress bar is hidden again. Reading PreviewPage or Pages
    // before that could show an older state.
    void Preview(TPrintForm& form) {
        form.GeneratePreview();
        auto* progress = Find<QProgressBar>(form, PrintFormNames::Progress);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !form.IsGenerating() && progress->isHidden(); }));
    }

    // Setting the text alone is not relied on to switch the page, so ShowChosenPage is called as
    // well and its drawing awaited.
    void ChoosePage(TPrintForm& form, const QString& text) {
        Find<QComboBox>(form, PrintFormNames::Page)->setEditText(text);
        form.ShowChosenPage();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !form.IsGenerating(); }));
    }

    std::shared_ptr<TPdfJobSink> Jobs;
    std::shared_ptr<TFakeSetup> Setup;
    std::shared_ptr<TAnsweringFileDialogs> Dialogs;

private:
    std::shared_ptr<IPrintJobs> FSavedJobs;
    std::shared_ptr<IPrinterSetupDialog> FSavedSetup;
    std::shared_ptr<IFileDialogService> FSavedDialogs;
    std::shared_ptr<IPrintWindows> FSavedWindows;
};

TEST_F(PrintFormTest, ThePdfPrinterIsA4WithoutMargins) {
    // A4 is 210 x 297 mm: 210 / 25.4 * 300 = 2480.3 and 297 / 25.4 * 300 = 3507.9 pixels. The
    // tolerance of one pixel allows for rounding.
    const TPrinterMetrics metrics = CurrentPrinterMetrics();
    EXPECT_NEAR(metrics.PageWidth, 2480, 1);
    EXPECT_NEAR(metrics.PageHeight, 3508, 1);
    EXPECT_EQ(metrics.DpiX, 300);
    EXPECT_EQ(GetPaperSizeClass(metrics), 0);
    EXPECT_TRUE(CanPrintTo(CurrentPrinter()));
}

TEST_F(PrintFormTest, TheLayoutListFollowsThePaperAndWhatIsPrinted) {
    TPrintForm* form = Open(Pictures(3));
    // The same list as the rule for paper class 0 with three pictures.
    EXPECT_EQ(form->ListedLayouts(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 14, 13}));
    auto* list = Find<QListWidget>(*form, PrintFormNames::Layouts);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("35 photos on page"));
    // The initial state.
    EXPECT_FALSE(Find<QPushButton>(*form, PrintFormNames::Print)->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(*form, PrintFormNames::AllPages)->isChecked());
    EXPECT_FALSE(Find<QLineEdit>(*form, PrintFormNames::Width)->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(*form, PrintFormNames::Width)->text(), QStringLiteral("10"));
    EXPECT_EQ(Find<QComboBox>(*form, PrintFormNames::Unit)->currentText(), QStringLiteral("cm"));

    TPrintForm* bitmapForm = CreateForm<TPrintForm>();
    QImage picture(40, 30, QImage::Format_BGR888);
    picture.fill(Qt::red);
    bitmapForm->SetBitmap(picture);
    EXPECT_EQ(bitmapForm->ListedLayouts(), (std::vector<int>{0, 2, 4, 5, 8, 14, 13}));
    delete bitmapForm;
}

TEST_F(PrintFormTest, ThePageBoxShowsTheLastPageForATooLargeNumberAndTheFirstForText) {
    TPrintForm* form = Open(Pictures(7));
    ChooseLayout(*form, PrintLayout13x18x2);
    Preview(*form);
    // Seven pictures at two a page make four pages, the last one half empty.
    EXPECT_EQ(form->Pages(), 4);
    EXPECT_EQ(Find<QComboBox>(*form, PrintFormNames::Page)->count(), 4);
    EXPECT_TRUE(Find<QPushButton>(*form, PrintFormNames::Print)->isEnabled());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Print photos  [13x18 cm, 2 photos]"));
    const int w = form->PreviewPage().width();
    const int h = form->PreviewPage().height();
    // The two photos stand one above the other, so their centres lie at a quarter and three
    // quarters of the height. The points are reused for the later pages, which have the same size.
    EXPECT_EQ(At(form->PreviewPage(), w / 2, h / 4), QColor(Qt::red).rgb() & 0xFFFFFF);
    EXPECT_EQ(At(form->PreviewPage(), w / 2, h * 3 / 4), QColor(Qt::blue).rgb() & 0xFFFFFF);
    SaveScreenshot(*form, QStringLiteral("PrintFormPreview"));

    ChoosePage(*form, QStringLiteral("9"));
    EXPECT_EQ(At(form->PreviewPage(), w / 2, h / 4), 0u); // the seventh picture, black
    EXPECT_EQ(At(form->PreviewPage(), w / 2, h * 3 / 4), 0xFFFFFFu);
    ChoosePage(*form, QStringLiteral("x"));
    EXPECT_EQ(At(form->PreviewPage(), w / 2, h / 4), QColor(Qt::red).rgb() & 0xFFFFFF);
}

TEST_F(PrintFormTest, APreviewOfAReplacedRequestIsDropped) {
    TPrintForm* form = Open(Pictures(1));
    Preview(*form);
    const QImage shown = form->PreviewPage();
    QImage stale(10, 10, QImage::Format_BGR888);
    stale.fill(Qt::green);
    // An ID other than the current request's is ignored, so a late result cannot replace a newer
    // page. The small size of the stale image tells the two apart; with the current ID the same
    // image is taken.
    form->PreviewReady(stale, QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(form->PreviewPage().size(), shown.size());
    form->PreviewReady(stale, form->RequestID());
    EXPECT_EQ(form->PreviewPage().size(), QSize(10, 10));
}

// A file that holds no picture would print as a blank frame: it is left out and named, and with only such
// files the window does not open.
TEST_F(PrintFormTest, FilesWithoutAPictureAreLeftOutAndNamed) {
    const QStringList files = Pictures(2);
    const QString text = Path(QStringLiteral("text.jpg"));
    const QString empty = Path(QStringLiteral("empty.png"));
    for (const auto& [name, bytes] :
         {std::pair{text, QByteArray("not a picture\n")}, std::pair{empty, QByteArray()}}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TPrintForm* form = Open({files[0], text, files[1], empty});
    // The kept files stay in their given order, and the two bad ones share a single message.
    EXPECT_EQ(form->Files(), files);
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(
        Boxes->Asked[0].Content,
        QStringLiteral("No picture can be read from text.jpg, empty.png: it is left out of the print."));
    EXPECT_TRUE(GetPrintForm({text}).isNull());
    ASSERT_EQ(Boxes->Asked.size(), 2u);
    EXPECT_EQ(Boxes->Asked[1].Content,
              QStringLiteral("No picture can be read from text.jpg, so there is nothing to print."));
}

TEST_F(PrintFormTest, EncryptedFilesWithoutAKnownPasswordAreLeftOut) {
    QStringList files = Pictures(2);
    QImage picture(50, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString secret = Path(QStringLiteral("secret.jpg"));
    ASSERT_TRUE(picture.save(secret, "JPEG"));
    ASSERT_EQ(CryptGraphicFileV3(secret, QStringLiteral("Open 9"), 0), CryptResultOk);
    TPrintForm* form = Open(files + QStringList{secret});
    EXPECT_EQ(form->Files(), files);
    // With only such files the window does not open.
    EXPECT_TRUE(GetPrintForm({secret}).isNull());
    bool opened = false;
    // The window from Open is itself visible and has to be skipped; only another visible print
    // window counts.
    for (QWidget* widget : QApplication::topLevelWidgets())
        opened = opened || (qobject_cast<TPrintForm*>(widget) && widget != form && widget->isVisible());
    EXPECT_FALSE(opened);
}

TEST_F(PrintFormTest, CopyToAnExistingBitmapAsksAndCancelKeepsTheFile) {
    TPrintForm* form = Open(Pictures(1));
    Preview(*form);
    const QString existing = Path(QStringLiteral("page.bmp"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These bytes are no bitmap, so finding them unchanged afterwards shows that nothing was
        // written over them.
        file.write("keep");
    }
    Dialogs->Answer = TFileDialogAnswer{true, {existing}, 2};
    Boxes->Answers = {ID_CANCEL};
    form->CopyToFile();
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral("File \"%1\" already exists! Do you want to replace it?").arg(existing));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    // The file dialog is asked to start on the first of its two filters; the answer above picks
    // the second.
    EXPECT_EQ(Dialogs->Requests[0].FilterIndex, 1);
    EXPECT_EQ(Dialogs->Requests[0].NameFilters.size(), 2);
}

TEST_F(PrintFormTest, CopyToANewJpegAsksNothingAndGoesThroughTheJpegOptions) {
    // The registration is not undone by TearDown, so the flag keeps it to one per process even
    // when the test is repeated.
    static bool registered = false;
    if (!registered) {
        FormInterfaces().RegisterFormInterface<IJpegOptionsForm, TFakeJpegOptions>();
        registered = true;
    }
    TFakeJpegOptions::Sections.clear();
    TPrintForm* form = Open(Pictures(1));
    Preview(*form);
    // The name has no extension; with the first filter chosen the page is expected in page.jpg.
    Dialogs->Answer = TFileDialogAnswer{true, {Path(QStringLiteral("page"))}, 1};
    form->CopyToFile();
    EXPECT_TRUE(Boxes->Asked.empty());
    EXPECT_EQ(TFakeJpegOptions::Sections, QStringList{QString()});
    QImage written(Path(QStringLiteral("page.jpg")), "JPEG");
    EXPECT_EQ(written.size(), form->PreviewPage().size());
    // TearDown deletes only print windows, so the options window is deleted here. If it is already
    // gone the pointer is null and nothing happens.
    delete TFakeJpegOptions::Made.data();
}

TEST_F(PrintFormTest, PrintingAllPagesSendsOneJobWithAPagePerPage) {
    // 40 pictures at 35 a page give two pages, with five pictures on the second.
    TPrintForm* form = Open(Pictures(40, QSize(60, 40)));
    ChooseLayout(*form, PrintLayout35);
    Preview(*form);
    // The window may be destroyed once printing starts, so later checks go through a guarded
    // pointer and accept either a deleted or a hidden window.
    QPointer<TPrintForm> alive(form);
    bool refusedToClose = false;
    Jobs->OnPage = [&] {
        TFormPrinterProgress* progress = ProgressWindow();
        if (!progress)
            return;
        // Only during the first page: tries to close the progress window and notes whether it
        // stays. If no progress window was there, the flag stays false and the test fails.
        if (Jobs->Pages.back().size() == 1) {
            progress->close();
            refusedToClose = progress->isVisible();
            SaveScreenshot(*progress, QStringLiteral("PrinterProgress"));
        }
    };
    // The counter is compared with its earlier value, as the settings may already hold one.
    const int before = AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("P"), 0);
    form->PrintClick();
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("P"), 0), before + 1);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return Jobs->Pages.size() == 1 && Jobs->Pages[0].size() == 2 && !ProgressWindow(); }, 60000));
    EXPECT_TRUE(refusedToClose);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    // One document: a PDF printer writes one file per document.
    ASSERT_EQ(Jobs->Files.size(), 1);
    EXPECT_EQ(PdfPages(Jobs->Files[0]), 2);
    // The second page: the last five pictures in the first row.
    const QImage& second = Jobs->Pages[0][1];
    // The layout is a grid of 5 columns by 7 rows; each check reads the centre of a cell. Pictures
    // 35 to 39 fill the first row in red to magenta, and the cell below the first stays white.
    const int cw = second.width() / 5;
    const int ch = second.height() / 7;
    for (int c = 0; c < 5; ++c)
        EXPECT_NE(At(second, c * cw + cw / 2, ch / 2), 0xFFFFFFu) << c;
    EXPECT_EQ(At(second, cw / 2, ch + ch / 2), 0xFFFFFFu);
}

TEST_F(PrintFormTest, OnlyThisPageIsOneJob) {
    TPrintForm* form = Open(Pictures(3));
    ChooseLayout(*form, PrintLayout10x15);
    Preview(*form);
    Find<QRadioButton>(*form, PrintFormNames::OnlyThisPage)->setChecked(true);
    form->PrintClick();
    // The condition is never true, so this simply pumps events for a while and its result is
    // ignored. A second job started by mistake would get time to appear before the count is
    // checked.
    ProcessEventsUntil([] { return false; }, 50);
    ASSERT_EQ(Jobs->Files.size(), 1);
    EXPECT_EQ(PdfPages(Jobs->Files[0]), 1);
    const TPrinterMetrics metrics = CurrentPrinterMetrics();
    EXPECT_EQ(Jobs->Pages[0].front().size(), QSize(metrics.PageWidth, metrics.PageHeight));
}

TEST_F(PrintFormTest, AbortDuringTheFirstPageEndsAfterIt) {
    TPrintForm* form = Open(Pictures(40, QSize(60, 40)));
    ChooseLayout(*form, PrintLayout35);
    Preview(*form);
    // Aborts from inside DrawPage. The page being drawn is still kept, so the job ends with one
    // page instead of two.
    Jobs->OnPage = [] {
        if (TFormPrinterProgress* progress = ProgressWindow())
            progress->AbortClick();
    };
    form->PrintClick();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Jobs->Pages.empty() && !ProgressWindow(); }, 60000));
    // Gives a page sent after the abort time to turn up before the pages are counted.
    ProcessEventsUntil([] { return false; }, 100);
    ASSERT_EQ(Jobs->Files.size(), 1);
    EXPECT_EQ(Jobs->Pages[0].size(), 1u);
}

TEST_F(PrintFormTest, CustomSizeAndPrinterSetup) {
    TPrintForm* form = Open(Pictures(2));
    auto* custom = Find<QCheckBox>(*form, PrintFormNames::UseCustomSize);
    custom->setChecked(true);
    EXPECT_TRUE(Find<QLineEdit>(*form, PrintFormNames::Width)->isEnabled());
    EXPECT_FALSE(Find<QListWidget>(*form, PrintFormNames::Layouts)->isEnabled());
    Find<QLineEdit>(*form, PrintFormNames::Width)->setText(QStringLiteral("5"));
    Find<QLineEdit>(*form, PrintFormNames::Height)->setText(QStringLiteral("5"));
    Preview(*form);
    EXPECT_EQ(form->Pages(), 2); // one photo a page
    const QImage& page = form->PreviewPage();
    // With one photo a page the picture sits in the upper half, so the centre of the lower half is
    // bare paper.
    EXPECT_EQ(At(page, page.width() / 2, page.height() / 4), QColor(Qt::red).rgb() & 0xFFFFFF);
    EXPECT_EQ(At(page, page.width() / 2, page.height() * 3 / 4), 0xFFFFFFu);
    EXPECT_FALSE(Find<QListWidget>(*form, PrintFormNames::Layouts)->isEnabled());
    SaveScreenshot(*form, QStringLiteral("PrintFormCustomSize"));

    // Changing the unit re-reads the numbers in it.
    Find<QComboBox>(*form, PrintFormNames::Unit)->setCurrentIndex(static_cast<int>(TPrintSizeUnit::Pixels));
    EXPECT_EQ(Find<QLineEdit>(*form, PrintFormNames::Width)->text(), QStringLiteral("5"));

    // Lets any drawing still under way from the changed unit finish, so that the disabled Print
    // button below is due to the printer setup.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->IsGenerating(); }));
    // The setup draws the preview again for its paper: Print waits for it, then needs no new choice.
    form->PrinterSetupClick();
    EXPECT_EQ(Setup->Asked, 1);
    EXPECT_FALSE(Find<QPushButton>(*form, PrintFormNames::Print)->isEnabled());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->IsGenerating(); }));
    EXPECT_TRUE(Find<QPushButton>(*form, PrintFormNames::Print)->isEnabled());
}

TEST_F(PrintFormTest, TheZoomLinks) {
    TPrintForm* form = Open(Pictures(1));
    Preview(*form);
    EXPECT_TRUE(form->IsFitToWindow());
    // Emits the link's signal directly instead of sending mouse events. The ASSERT leaves only the
    // lambda, so the test carries on after a disabled link.
    auto click = [&](const QString& name) {
        auto* link = Find<Zarvik::TWebLink>(*form, name);
        ASSERT_TRUE(link->isEnabled());
        emit link->OnClick(link);
    };
    click(PrintFormNames::FullSize);
    EXPECT_FALSE(form->IsFitToWindow());
    EXPECT_DOUBLE_EQ(form->Zoom(), 100);
    click(PrintFormNames::ZoomIn);
    // Each step multiplies or divides by 1.2: 100 goes to 120, back to 100 and then to 83.33.
    EXPECT_DOUBLE_EQ(form->Zoom(), 120);
    click(PrintFormNames::ZoomOut);
    click(PrintFormNames::ZoomOut);
    EXPECT_NEAR(form->Zoom(), 100 / 1.2, 1e-9);
    click(PrintFormNames::FitToWindow);
    EXPECT_TRUE(form->IsFitToWindow());
    EXPECT_LT(form->Zoom(), 100); // an A4 page at 300 dpi is larger than the view
}

TEST_F(PrintFormTest, TheWindowForAPictureTakesItOver) {
    QImage empty;
    EXPECT_TRUE(GetPrintFormForBitmap(empty).isNull());
    QImage picture(40, 30, QImage::Format_BGR888);
    picture.fill(Qt::red);
    std::vector<int> listed;
    // Queued beforehand because the call below returns only after the window has closed: the timer
    // fires in the event loop running inside that call. The list is copied before close, since the
    // window may not survive it.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TPrintForm*>(widget); form && form->isVisible()) {
                listed = form->ListedLayouts();
                form->close();
            }
    });
    // Through the seam the other windows call, installed with the tool windows.
    SetPrintWindows(nullptr);
    TFormInterfaces registry;
    RegisterToolsFormInterfaces(registry);
    ASSERT_NE(PrintWindows(), nullptr);
    PrintWindows()->GetPrintFormForBitmap(picture);
    // The picture is handed over rather than copied, which leaves the caller's image null.
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(listed, (std::vector<int>{0, 2, 4, 5, 8, 14, 13}));
}
