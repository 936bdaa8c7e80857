// Printing every page of a layout to a PDF file from the explorer, as a user does: the file holds one
// page per page of the preview, in order, and what the preview shows is what is printed.
#include "CollectionSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace Scenario;

namespace {

// Three pictures of one colour each, in the order the folder lists them.
const QColor PictureColours[] = {QColor(220, 0, 0), QColor(0, 170, 0), QColor(0, 0, 220)};

QStringList MakeColouredPictures(const QString& folder) {
    QDir().mkpath(folder);
    QStringList files;
    const char* names[] = {"a_red.jpg", "b_green.jpg", "c_blue.jpg"};
    for (int i = 0; i < 3; ++i) {
        QImage picture(600, 400, QImage::Format_RGB32);
        picture.fill(PictureColours[i]);
        files << folder + u'/' + QString::fromLatin1(names[i]);
        EXPECT_TRUE(picture.save(files.back(), "JPEG", 95));
    }
    return files;
}

// The page count as a PDF reader gives it; -1 when it cannot read the file.
int PdfPageCount(const QString& file) {
    QProcess reader;
    reader.start(QStringLiteral("pdfinfo"), {file});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return -1;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(QString::fromUtf8(reader.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Which of the pictures' colours each page of the PDF shows most of (-1: none), as drawn by a PDF
// renderer at a low resolution.
std::vector<int> PdfPageColours(const QString& file) {
    QTemporaryDir pages;
    QProcess renderer;
    renderer.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("12"), QStringLiteral("-png"), file,
                    pages.filePath(QStringLiteral("page"))});
    std::vector<int> colours;
    if (!renderer.waitForFinished(60000) || renderer.exitCode() != 0)
        return colours;
    QStringList names = QDir(pages.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QImage page(pages.filePath(name));
        int counts[3] = {0, 0, 0};
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor pixel = page.pixelColor(x, y);
                for (int c = 0; c < 3; ++c) {
                    const QColor& wanted = PictureColours[c];
                    if (std::abs(pixel.red() - wanted.red()) + std::abs(pixel.green() - wanted.green()) +
                            std::abs(pixel.blue() - wanted.blue()) <
                        90)
                        ++counts[c];
                }
            }
        const int most = int(std::max_element(counts, counts + 3) - counts);
        colours.push_back(counts[most] > 0 ? most : -1);
    }
    return colours;
}

// The picture the preview shows now.
QImage ShownPreview(QWidget* window) {
    auto* view = qobject_cast<QScrollArea*>(Child(window, QStringLiteral("SbPreview")));
    const auto* label = view ? qobject_cast<QLabel*>(view->widget()) : nullptr;
    return label ? label->pixmap().toImage() : QImage();
}

// A preview is on show once the page box can be used.
bool PreviewReady(QWidget* window) {
    return Child(window, QStringLiteral("CbPage"))->isEnabled();
}

// Double-clicks the layout in the list by its caption and waits for its preview.
void ChooseLayout(QWidget* window, const QString& caption) {
    auto* list = qobject_cast<QListWidget*>(Child(window, QStringLiteral("LvLayouts")));
    ASSERT_NE(list, nullptr);
    const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << caption.toStdString() << " is not in the layout list";
    list->scrollToItem(found.front());
    const QPoint at = list->visualItemRect(found.front()).center();
    Click(list->viewport(), at);
    DoubleClick(list->viewport(), at);
    ASSERT_TRUE(WaitFor([&] { return window->windowTitle().contains(caption) && PreviewReady(window); }))
        << "no preview of " << caption.toStdString();
}

// "Printer setup": the PDF printer, writing to the file.
void ChoosePdfPrinter(QWidget* window, const QString& pdf) {
    auto setup = WhenWindowOpens(QStringLiteral("QPrintDialog"), [&](QWidget* dialog) {
        for (QComboBox* printers : dialog->findChildren<QComboBox*>(QStringLiteral("printers"))) {
            const int pdfEntry = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
            ASSERT_GE(pdfEntry, 0) << "no PDF printer offered";
            printers->setCurrentIndex(pdfEntry);
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(name, nullptr);
        name->setFocus(Qt::OtherFocusReason);
        name->selectAll();
        Type(name, pdf);
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text().remove(u'&') == QStringLiteral("Print") && button->isVisible()) {
                Click(button);
                return;
            }
        ADD_FAILURE() << "the printer dialog has no Print button";
    });
    Click(Child(window, QStringLiteral("BtPrinterSetup")));
    ASSERT_TRUE(WaitFor([&] { return *setup; })) << "no printer dialog";
}

bool PrinterProgressShown() {
    for (QWidget* window : OpenWindows())
        if (QString::fromLatin1(window->metaObject()->className()) == QStringLiteral("TFormPrinterProgress"))
            return true;
    return false;
}

struct TPrintCase {
    const char* Name;
    const char* Layout;
    bool CustomSizeAfterPreview; // "Use custom size" ticked once the layout's preview shows
    int Pages;
    std::vector<int> Colours; // the picture each page shows most of; empty: not checked
};

void PrintTo(const TPrintCase& c, std::ostream* out) {
    *out << c.Name;
}

class PrintAllPages : public TScenario, public testing::WithParamInterface<TPrintCase> {};

TEST_P(PrintAllPages, ThePdfHoldsEveryPageOfThePreviewInOrder) {
    const TPrintCase& c = GetParam();
    const QString folder = HomePath(QStringLiteral("Pictures/Colours"));
    MakeColouredPictures(folder);
    const QString pdf = HomePath(QStringLiteral("print.pdf"));
    int pagesListed = -1;
    bool previewRedrawn = true;

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("c_blue.jpg")); }));
        auto printed = WhenWindowOpens(QStringLiteral("TPrintForm"), [&](QWidget* window) {
            const QString layout = QString::fromLatin1(c.Layout);
            ChooseLayout(window, layout);
            ChoosePdfPrinter(window, pdf);
            // The setup forgets the layout chosen: the user picks it again.
            ChooseLayout(window, layout);
            if (c.CustomSizeAfterPreview) {
                const QImage before = ShownPreview(window);
                Click(Child(window, QStringLiteral("CbUseCustomSize")));
                // Soon, well before the window would count as one nobody answers.
                previewRedrawn =
                    WaitFor([&] { return PreviewReady(window) && ShownPreview(window) != before; }, 10000);
            }
            pagesListed = qobject_cast<QComboBox*>(Child(window, QStringLiteral("CbPage")))->count();
            ASSERT_TRUE(WaitFor([&] { return Child(window, QStringLiteral("BtPrint"))->isEnabled(); }))
                << "Print stayed disabled";
            ASSERT_TRUE(
                qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("RbAllPages")))->isChecked());
            Click(Child(window, QStringLiteral("BtPrint")));
        });
        explorer.Key(Qt::Key_A, Qt::ControlModifier);
        Pause(1000);
        explorer.Key(Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return *printed; })) << "the print window did not open";
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(pdf) && !PrinterProgressShown(); }, 60000))
            << "nothing was printed";
    });
    EXPECT_EQ(code, 0);

    EXPECT_TRUE(previewRedrawn) << "the preview was not drawn again at the custom size";
    EXPECT_EQ(pagesListed, c.Pages) << "the page box";
    EXPECT_EQ(PdfPageCount(pdf), c.Pages) << "the PDF written";
    if (!c.Colours.empty())
        EXPECT_EQ(PdfPageColours(pdf), c.Colours) << "the pages' pictures, in order";
}

INSTANTIATE_TEST_SUITE_P(
    PrintPages, PrintAllPages,
    testing::Values(TPrintCase{"FullSizeOnePictureAPage", "Full size", false, 3, {0, 1, 2}},
                    TPrintCase{"TwoPhotosAPage", "10x15 cm, 2 photos", false, 2, {}},
                    TPrintCase{"CustomSizeTickedAfterThePreview", "10x15 cm, 2 photos", true, 3, {0, 1, 2}}),
    [](const testing::TestParamInfo<TPrintCase>& info) { return std::string(info.param.Name); });

class PrintChoices : public TScenario {};

// Opens the print window on every picture of the folder and runs `steps` in it; false when it did not
// open.
bool InPrintWindow(TExplorer& explorer, const std::function<void(QWidget*)>& steps) {
    auto opened = WhenWindowOpens(QStringLiteral("TPrintForm"), [&](QWidget* window) {
        steps(window);
        Click(Child(window, QStringLiteral("BtClose")));
    });
    explorer.Key(Qt::Key_A, Qt::ControlModifier);
    Pause(500);
    explorer.Key(Qt::Key_P, Qt::ControlModifier);
    return WaitFor([&] { return *opened; });
}

// "Use custom size" ticked before any layout is chosen shows the custom size's preview at once, instead
// of locking the layout list with nothing to print; a side of 0 is refused with a word and the field
// gets its last size back.
TEST_F(PrintChoices, ACustomSizeNeedsNoLayoutAndRefusesASideOfNothing) {
    const QString folder = HomePath(QStringLiteral("Pictures/Colours"));
    MakeColouredPictures(folder);
    Answer(QStringLiteral("more than 0"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("c_blue.jpg")); }));
        ASSERT_TRUE(InPrintWindow(explorer, [&](QWidget* window) {
            Click(Child(window, QStringLiteral("CbUseCustomSize")));
            ASSERT_TRUE(WaitFor([&] { return PreviewReady(window); }, 10000))
                << "no preview at the custom size";
            EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Custom size")))
                << window->windowTitle().toStdString();
            const QImage before = ShownPreview(window);
            EXPECT_FALSE(before.isNull());
            auto* width = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("EdWidth")));
            for (const QString& nothing : {QStringLiteral("0"), QStringLiteral("-4")}) {
                SCOPED_TRACE(nothing.toStdString());
                const size_t asked = Asked().size();
                if (asked > 0)
                    Answer(QStringLiteral("more than 0"), ID_OK);
                width->setFocus(Qt::OtherFocusReason);
                width->selectAll();
                Type(width, nothing);
                Key(width, Qt::Key_Tab);
                EXPECT_TRUE(WaitFor([&] { return Asked().size() > asked; }, 5000)) << "taken without a word";
                EXPECT_EQ(width->text(), QStringLiteral("10"));
                EXPECT_TRUE(WaitFor([&] { return PreviewReady(window); }, 10000));
            }
        })) << "the print window did not open";
    });
    EXPECT_EQ(code, 0);
}

// The layout chosen is chosen again, with its preview, the next time the print window opens.
TEST_F(PrintChoices, TheLayoutChosenLastIsChosenAgain) {
    const QString folder = HomePath(QStringLiteral("Pictures/Colours"));
    MakeColouredPictures(folder);
    const QString layout = QStringLiteral("10x15 cm, 2 photos");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("c_blue.jpg")); }));
        ASSERT_TRUE(InPrintWindow(explorer, [&](QWidget* window) { ChooseLayout(window, layout); }));
        ASSERT_TRUE(WaitFor([] { return !WaitForWindow(QStringLiteral("TPrintForm"), 0); }, 10000));
        explorer.Activate();
        ASSERT_TRUE(InPrintWindow(explorer, [&](QWidget* window) {
            EXPECT_TRUE(WaitFor(
                [&] { return window->windowTitle().contains(layout) && PreviewReady(window); }, 10000))
                << "opened as " << window->windowTitle().toStdString();
            EXPECT_EQ(qobject_cast<QComboBox*>(Child(window, QStringLiteral("CbPage")))->count(), 2);
        })) << "the print window did not open again";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
