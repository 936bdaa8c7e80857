// The image editor's dialogs and refusals as a user meets them: cancelling the JPEG window, typing
// sizes into the resize tool, opening a picture that cannot be read, the actions window beside the
// editor's questions, and a recorded action list replayed on several pictures from the item menu.
#include "../Images/GifTestSupport.h"
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "CustomSelectTool.h"
#include "EffectsToolUnit.h"
#include "ImageHistoryUnit.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "UnitJPEGOptions.h"
#include "uActionFiles.h"
#include "uActionsForm.h"
#include "uDBListView.h"
#include "uTiffImage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

using namespace Scenario;

namespace {

// Drives the image editor through its windows as a user would: tests make their files, arm answers
// and dialog handlers, and then run the program with steps that click, type and wait. A handler is
// set up before the click that opens its window, and its flag is waited for afterwards. The
// editor's state is checked inside the steps, while the program lives; files, and values kept in
// variables declared before the run, are checked after it. A fatal assertion in the steps leaves
// just the lambda it stands in, so the checks after the run still take place.
class EditorDialogScenario : public TScenario {
protected:
    // Runs the program with a photo of its own (800 x 600) open in the editor, and then `steps` on
    // that editor; the program's exit code.
    int RunWithAPhotoInEditor(const std::function<void(TImageEditor*)>& steps) {
        const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
        MakePhotos(folder, 1);
        return RunProgram([&] {
            TImageEditor* editor = OpenFirstPhotoInEditor(folder);
            // If the editor did not open, the steps are skipped and the test is marked as failed,
            // but the program still ends in the normal way and gives its exit code.
            ASSERT_NE(editor, nullptr);
            steps(editor);
        });
    }
};

// "Close tool" clicked, and the panel gone.
void CloseTool(TImageEditor& editor) {
    // The panel is gone when OpenTool() turns null. A panel that stays open is a non-fatal
    // failure, so the caller's steps go on.
    Click(Child(&editor, TToolsPanelClass::CloseLinkName));
    EXPECT_TRUE(WaitFor([&] { return editor.OpenTool() == nullptr; })) << "the tool did not close";
}

// A file with a picture's name and no picture in it.
QString MakeCorruptPicture(const QString& fileName) {
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The first two bytes are those a JPEG file starts with, so a look at the signature alone
    // takes the file for a JPEG, and the failure comes when the content is read.
    QByteArray bytes("\xFF\xD8 this is no picture ");
    // A fixed pattern, the same on each run. The remainder stays within 0 to 250 (i = 1 gives
    // 138), so the byte 0xFF, which begins a JPEG marker, does not occur here and no valid segment
    // can arise by chance.
    for (int i = 0; i < 4000; ++i)
        bytes.append(char((i * 7919) % 251));
    file.write(bytes);
    return fileName;
}

TEST_F(EditorDialogScenario, CancelInTheJpegWindowWritesNoFile) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhotos(folder, 1).front();
    const QString target = QDir(folder).filePath(QStringLiteral("cancel_test.jpg"));

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);

        // Save as brings both a file dialog and the JPEG window, and each can block the steps
        // until it is dealt with. Both handlers are therefore in place before the menu is used.
        const auto dialog = WhenFileDialogOpens(target);
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Cancel));
        });
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return *dialog && *jpeg; }))
            << "the save dialog or the JPEG window never came";
        // A wrong save could still be under way when the windows have closed, so it gets a second
        // to show itself. The check after the run also catches a file written while the program
        // shuts down.
        Pause(1000);
        EXPECT_FALSE(QFileInfo::exists(target)) << "Cancel in the JPEG window still saved the picture";
        // A picture just opened does not count as saved, so a true value here would betray a save
        // even if it went to another name.
        EXPECT_FALSE(editor->IsSaved());
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(EditorDialogScenario, AScaleIsKeptAsTypedAndOneOverThePixelBudgetIsRefusedWithAReason) {
    // Closed unapplied: nothing to save.
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor) {
        QComboBox* scale = OpenScaleBox(*editor);
        ASSERT_NE(scale, nullptr);

        // The picture follows the typed text without Apply: 50 % of 800 x 600 is 400 x 300.
        Retype(scale->lineEdit(), QStringLiteral("50"));
        EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(400, 300); }))
            << "50 (" << scale->currentText().toStdString() << ") gave " << editor->CurrentImage().width()
            << "x" << editor->CurrentImage().height();
        // The box must not rewrite the text, for example by adding a percent sign, while the user
        // is still typing in it.
        EXPECT_EQ(scale->currentText(), QStringLiteral("50"));

        // 2000 % of 800 x 600 is 192 megapixels, over the 150 allowed.
        Retype(scale->lineEdit(), QStringLiteral("2000"));
        auto* warning = editor->findChild<QLabel*>(QStringLiteral("ResizeSizeWarning"));
        ASSERT_NE(warning, nullptr) << "the panel has no place to say why a size is refused";
        EXPECT_TRUE(WaitFor([&] { return warning->isVisible(); }, 5000)) << "no reason shown";
        // The reason names the size that was asked for, 20 times 800 by 20 times 600, and not the
        // percentage.
        EXPECT_TRUE(warning->text().contains(QStringLiteral("16000 x 12000")))
            << warning->text().toStdString();
        // A resize that starts late would still change the picture, so the size is read after a
        // pause and not at once.
        Pause(1500);
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600)) << "the picture is not shown as it is";

        // Apply keeps the picture as it is; a smaller size takes the reason away again.
        Retype(scale->lineEdit(), QStringLiteral("25"));
        EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(200, 150); }));
        EXPECT_FALSE(warning->isVisible());
        // The 25 % preview is on show when the refused scale comes. Finding 800 x 600 after Apply
        // therefore proves that the preview was taken back and not applied by mistake.
        Retype(scale->lineEdit(), QStringLiteral("9999"));
        EXPECT_TRUE(WaitFor([&] { return warning->isVisible(); }, 5000));
        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        EXPECT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr; })) << "Apply did not close the tool";
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600));
        // The history holds one entry for the picture as opened, and an applied tool adds another.
        // One entry means that Apply recorded nothing.
        EXPECT_EQ(editor->History().Count(), 1);
    });
    EXPECT_EQ(code, 0);
}

// What the editor's status bar says now.
QString StatusText(TImageEditor& editor) {
    // The labels' texts are joined, empty ones included, so callers look for a part of the result
    // and do not compare the whole. Without a status bar the result is empty.
    QStringList texts;
    if (auto* bar = editor.findChild<QStatusBar*>())
        for (QLabel* label : bar->findChildren<QLabel*>())
            texts << label->text();
    return texts.join(u' ');
}

TEST_F(EditorDialogScenario, ASelectionTypedOverThePixelBudgetIsRefusedWithAReason) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor) {
        Click(Child(editor, EditorNames::ToolLink(ekText)));
        // The cast gives null both when no tool is open and when the open one has no rectangle, so
        // the single check below covers both.
        auto* rect = dynamic_cast<IEditorRectTool*>(editor->OpenTool());
        ASSERT_NE(rect, nullptr) << "no text tool opened";
        auto* width = editor->findChild<QLineEdit*>(TCustomSelectToolClass::WidthEditName);
        auto* height = editor->findChild<QLineEdit*>(TCustomSelectToolClass::HeightEditName);
        ASSERT_TRUE(width && height);
        Retype(width, QStringLiteral("300"));
        Retype(height, QStringLiteral("200"));
        const auto side = [&](bool horizontal) {
            // The state is read anew on each call, because the rectangle changes between the
            // checks. The two corners may lie in either order, hence the absolute difference.
            const TRectToolState& s = rect->RectState();
            return horizontal ? std::abs(s.SecondPoint.x() - s.FirstPoint.x())
                              : std::abs(s.SecondPoint.y() - s.FirstPoint.y());
        };
        EXPECT_EQ(side(true), 300);
        EXPECT_EQ(side(false), 200);

        // 99999 x 200 is 20 megapixels; 99999 x 99999 ten thousand, over the 150 allowed.
        Retype(height, QStringLiteral("99999"));
        // This is the edit that passes the limit: with the height typed first, the step before it
        // asks for 300 x 99999, about 30 megapixels, which is still allowed.
        Retype(width, QStringLiteral("99999"));
        EXPECT_TRUE(StatusText(*editor).contains(QStringLiteral("too large")))
            << StatusText(*editor).toStdString();
        // The product is taken in 64 bits. 99999 x 99999 is close to ten thousand million and
        // would overflow a 32-bit int in just the case this check is there to catch.
        EXPECT_LE(qint64(side(true)) * side(false), qint64(150'000'000));
        CloseTool(*editor);
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorDialogScenario, APictureThatCannotBeOpenedSaysSoAndLeavesTheEditorAsItWas) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhotos(folder, 1).front();
    // The corrupt file lies beside the folder and not in it, so the good photo stays the folder's
    // one picture and is the one the editor opens first.
    const QString corrupt = MakeCorruptPicture(HomePath(QStringLiteral("Pictures/corrupt.jpg")));
    // The armed text is a part of the message; that the message also names the file is checked
    // separately below.
    Answer(QStringLiteral("Unable to load image from file"), ID_OK);

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        const QString title = editor->windowTitle();

        const auto dialog = WhenFileDialogOpens(corrupt);
        const auto open = ChooseFromEditorMenu(*editor, QStringLiteral("Open file"));
        ASSERT_TRUE(open->Found) << open->Captions.join(u',').toStdString();
        ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no open dialog came";
        EXPECT_TRUE(WaitFor([&] { return AskedAbout(Asked(), QStringLiteral("corrupt.jpg")); }, 10000))
            << "the editor did not say that the picture cannot be opened";
        // Name, picture, history and title are checked together. A load that replaced one of them
        // before it failed would leave the editor half switched, with one file's picture under
        // another file's name.
        EXPECT_EQ(editor->GetFileName(), photo);
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600));
        EXPECT_EQ(editor->History().Count(), 1);
        EXPECT_EQ(editor->windowTitle(), title);
        // The crop link stands for the tools: after a failed load the user must be able to go on
        // working on the old picture.
        EXPECT_TRUE(Child(editor, EditorNames::ToolLink(ekCrop))->isEnabled());
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorDialogScenario, TheActionsWindowStaysWithItsEditorAndLeavesItsQuestionsInView) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhotos(folder, 1).front();
    const QByteArray before = FileBytes(photo);
    // The crop below is not saved, so closing the editor asks. No drops it and lets the window
    // close.
    Answer(QStringLiteral("save changes"), ID_NO);

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        // A change, so closing asks: the crop of the frame the tool proposes.
        Click(Child(editor, EditorNames::ToolLink(ekCrop)));
        ASSERT_NE(editor->OpenTool(), nullptr);
        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        // Two entries are the opened picture and the crop. Closing before the crop is recorded
        // could go through without the question this test needs.
        ASSERT_TRUE(WaitFor([&] { return editor->History().Count() == 2; }));

        const auto actions = ChooseFromEditorMenu(*editor, QStringLiteral("Actions"));
        ASSERT_TRUE(actions->Found);
        QWidget* window = editor->ActionsForm();
        ASSERT_TRUE(WaitFor([&] { return window->isVisible(); })) << "no actions window";
        // A window kept above every other would cover the editor's "save changes?" and take the click
        // meant for it; a tool window of the editor stays above the editor only.
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Being a tool window with the editor as its parent is what keeps it above the editor
        // without the stay-on-top flag.
        EXPECT_EQ(window->windowType(), Qt::Tool);
        EXPECT_EQ(window->parentWidget(), editor);
        editor->close();
        // The question has to come while the actions window is still open, which is why that
        // window is not closed first.
        EXPECT_TRUE(WaitFor([&] { return AskedAbout(Asked(), QStringLiteral("save changes")); }));
    });
    EXPECT_EQ(code, 0);
    // The answer was No, so the file must be the same byte for byte; comparing sizes would miss a
    // file written anew.
    EXPECT_EQ(FileBytes(photo), before);
}

TEST_F(EditorDialogScenario, AnActionFileThatCannotBeReadSaysSoAndChangesNothing) {
    const QString actionFile = HomePath(QStringLiteral("Broken.dbact"));
    {
        QFile file(actionFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 131 shares no factor with 256, so the first 256 bytes hold each byte value once (0, 131,
        // 6 and so on), zeros and control characters among them. The file is no plain text, and it
        // is the same on each run.
        QByteArray bytes;
        for (int i = 0; i < 300; ++i)
            bytes.append(char((i * 131) % 256));
        // The file object goes out of scope with this block, which closes it and puts the bytes on
        // disk before the program reads them.
        file.write(bytes);
    }
    Answer(QStringLiteral("Unable to load actions from file"), ID_OK);

    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor) {
        // A deep copy: whatever the load does to the editor's own pixels cannot reach it, so the
        // comparison below is with the picture as it was.
        const QImage before = editor->CurrentImage().copy();
        const auto actions = ChooseFromEditorMenu(*editor, QStringLiteral("Actions"));
        ASSERT_TRUE(actions->Found);
        QWidget* window = editor->ActionsForm();
        ASSERT_TRUE(WaitFor([&] { return window->isVisible(); })) << "no actions window";
        const auto dialog = WhenFileDialogOpens(actionFile);
        Click(Child(window, TActionsForm::LoadLinkName));
        ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no dialog for the action file";
        EXPECT_TRUE(WaitFor([&] { return AskedAbout(Asked(), QStringLiteral("Broken.dbact")); }, 5000))
            << "the editor did not say that the action file cannot be read";
        EXPECT_EQ(editor->CurrentImage(), before);
        EXPECT_EQ(editor->History().Count(), 1);
        EXPECT_TRUE(Child(editor, EditorNames::ToolLink(ekCrop))->isEnabled());
    });
    EXPECT_EQ(code, 0);
}

// Whether the window lies whole on its screen, its middle on the screen's.
void ExpectWholeAndCentred(const QWidget& window) {
    // The available geometry leaves out task bars and panels, and the frame includes the title
    // bar. A window whose title bar lies under a panel therefore counts as partly off the screen.
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << window.metaObject()->className() << " lies partly off the screen";
    // QRect::center() rounds to whole pixels for both rectangles, so a window placed exactly can
    // still seem to be off by a pixel; two are allowed.
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 2) << window.metaObject()->className();
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 2) << window.metaObject()->className();
}

TEST_F(EditorDialogScenario, TheEditorAndItsEffectDialogOpenWholeAndCentredOnTheScreen) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor) {
        ExpectWholeAndCentred(*editor);

        Click(Child(editor, EditorNames::ToolLink(ekEffects)));
        auto* effects = dynamic_cast<TEffectsToolPanelClass*>(editor->OpenTool());
        ASSERT_NE(effects, nullptr) << "no effects panel opened";
        // findItems() compares the whole text by default, so one hit means that the effect is
        // listed exactly once under this name.
        const QList<QStandardItem*> found = effects->Model()->findItems(QStringLiteral("Gauss blur"));
        ASSERT_EQ(found.size(), 1);
        TDBListView* list = effects->EffectsList();
        list->scrollTo(found.front()->index());
        // The cells fill the list's width: nothing to scroll sideways.
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible())
            << "scrolls sideways by " << list->horizontalScrollBar()->maximum() << " pixels";
        // A notch of the wheel moves the list on by one effect, not by several.
        QScrollBar* bar = list->verticalScrollBar();
        // Starting from the top, the bar's value after the notch is the distance moved.
        bar->setValue(0);
        const QPoint middle = list->viewport()->rect().center();
        // An angle of 120 is one notch of a common wheel in Qt's units, and the minus sign scrolls
        // down. The pixel delta is left empty, as with a plain mouse, so the list has the angle
        // alone to go by.
        QWheelEvent notch(middle, list->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &notch);
        EXPECT_GT(bar->value(), 0) << "the wheel did not scroll the list";
        // One row of the grid is the most that a notch may move the list. Together with the check
        // above, the move lies between one pixel and one row.
        EXPECT_LE(bar->value(), list->gridSize().height()) << "one notch skipped effects";
        // The handler holds its own copy of the pointer, so the flag is still valid if the dialog
        // comes after the steps have returned on a failed assertion.
        auto seen = std::make_shared<bool>(false);
        const auto dialog = WhenWindowOpens(QStringLiteral("TExEffectForm"), [seen](QWidget* window) {
            ExpectWholeAndCentred(*window);
            *seen = true;
            Click(Child(window, QStringLiteral("BtnCancel")));
        });
        // visualRect() gives the item's place in the viewport's coordinates, so the double click
        // goes to the viewport and not to the list around it.
        DoubleClick(list->viewport(), list->visualRect(found.front()->index()).center());
        EXPECT_TRUE(WaitFor([&] { return *dialog && *seen; })) << "the effect's dialog never came";
        CloseTool(*editor);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorDialogScenario, TheFontSizeBoxShowsThreeDigits) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor) {
        Click(Child(editor, EditorNames::ToolLink(ekText)));
        auto* size = editor->findChild<QComboBox*>(QStringLiteral("FontSizeList"));
        ASSERT_NE(size, nullptr) << "no text tool opened";
        // An editable box takes this text even if its list has no such size. A box that is not
        // editable has no line edit, which the check below would catch.
        size->setCurrentText(QStringLiteral("200"));
        QLineEdit* edit = size->lineEdit();
        ASSERT_NE(edit, nullptr);
        // What the box shows of its text: the edit less its own margins.
        const QMargins margins = edit->textMargins();
        // A further 4 pixels are taken off, so a box into which the digits just barely fit fails
        // too.
        const int room = edit->width() - margins.left() - margins.right() - 4;
        // The text is measured in the edit's own font, not against a fixed number of pixels, so
        // the check holds whatever font and style the program runs with.
        EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(QStringLiteral("200")))
            << "room " << room << " of " << edit->width();
        CloseTool(*editor);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorDialogScenario, ABatchReplaySkipsAndReportsAPictureThatCannotBeOpened) {
    const QString folder = HomePath(QStringLiteral("Pictures/Batch"));
    const QString out = HomePath(QStringLiteral("Pictures/Out"));
    // The broken file gets the number between two good photos. A replay that stops at it leaves no
    // IMG_0003.jpg among the results, while one that skips it does.
    MakePhotos(folder, 1, 1);
    MakeCorruptPicture(QDir(folder).filePath(QStringLiteral("IMG_0002.jpg")));
    MakePhotos(folder, 1, 3);
    // The results keep the names of their sources, so they need a folder of their own to be told
    // apart from them.
    ASSERT_TRUE(QDir().mkpath(out));
    // A recorded list: the open step and a quarter turn right.
    const QString actionFile = HomePath(QStringLiteral("TurnRight.dbact"));
    // The list is written by the program's own function, so its format is the one the program
    // reads. The turn takes its identifier from the rotate tool's class and follows a change
    // there; x.jpg is none of the selected pictures, and the results show that the replay works on
    // those.
    ASSERT_TRUE(
        SaveActionsToFile(actionFile, {QStringLiteral("{{59168903-29EE-48D0-9E2E-7F34C913B94A}}[\"x.jpg\"]"),
                                       QStringLiteral("{") + TRotateToolPanelClass::ToolID +
                                           QStringLiteral("}[Angle=0;Action=3;BkColor=0;]")}));
    Answer(QStringLiteral("IMG_0002.jpg"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0003.jpg")); }));
        // A plain click selects this picture alone; Ctrl on the next two adds them to the
        // selection, so the item menu acts on all three.
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Select(QStringLiteral("IMG_0002.jpg"), Qt::ControlModifier);
        explorer.Select(QStringLiteral("IMG_0003.jpg"), Qt::ControlModifier);

        // The JPEG window's OK goes on to the folder's dialog at once: every answer is armed first.
        const auto target = WhenFileDialogOpens(out, QStringLiteral("Please select directory"));
        // Two file dialogs come in this scenario. The folder's handler is given that dialog's
        // title, which keeps it from answering the one for the action file.
        const auto file = WhenFileDialogOpens(actionFile);
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        // The action file is chosen first, then the JPEG settings, then the folder for the results.
        // The submenus fill themselves as they open, so the pointer walks through them.
        ASSERT_NO_FATAL_FAILURE(ApplyActionsFromItemMenu(explorer, QStringLiteral("IMG_0003.jpg")));
        ASSERT_TRUE(WaitFor([&] { return *file; })) << "no dialog for the action file";
        ASSERT_TRUE(WaitFor([&] { return *jpeg; })) << "no JPEG window";
        ASSERT_TRUE(WaitFor([&] { return *target; })) << "no dialog for the results' folder";
        // The report may come after work on other pictures, hence the long wait.
        EXPECT_TRUE(WaitFor([&] { return AskedAbout(Asked(), QStringLiteral("IMG_0002.jpg")); }, 60000))
            << "the picture that could not be opened was not reported";
        // This picture comes after the broken one in the folder, so its result proves that the
        // replay went on. The wait also keeps the program running until the file is there.
        EXPECT_TRUE(
            WaitFor([&] { return QFileInfo::exists(QDir(out).filePath(QStringLiteral("IMG_0003.jpg"))); }));
    });
    EXPECT_EQ(code, 0);
    // A quarter turn makes 600 x 800 out of 800 x 600, so the size alone tells a replayed picture
    // from one that was merely copied.
    EXPECT_EQ(DecodedSize(QDir(out).filePath(QStringLiteral("IMG_0001.jpg"))), QSize(600, 800));
    EXPECT_EQ(DecodedSize(QDir(out).filePath(QStringLiteral("IMG_0003.jpg"))), QSize(600, 800));
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("IMG_0002.jpg"))))
        << "a picture was written under the name of the one that could not be opened";
}

// A big bitmap or GIF opened in the editor moves the status bar's progress along its rows, from half
// its height in for a bitmap and a whole one for a GIF, and the bar goes back to empty at the end.
TEST_F(EditorDialogScenario, ABigBitmapOrGifOpenedMovesTheProgressAlongItsRows) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);
    constexpr int Width = 320;
    constexpr int Height = 1000;
    const QString bmp = folder + QStringLiteral("/tall.bmp");
    {
        QImage image(Width, Height, QImage::Format_RGB888);
        // The colour changes with the row and with the column, so a picture decoded upside down or
        // with its channels swapped would fail the comparison with the file.
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        ASSERT_TRUE(image.save(bmp, "BMP"));
    }
    const QString gif = folder + QStringLiteral("/tall.gif");
    {
        GifTestSupport::TTestFrame frame{0, 0, Width, Height, {}, {}};
        // A chessboard of 8 x 8 blocks in palette entries 0 and 1: pixel (8, 0) gets 1, pixel (8,
        // 8) gets 0 again. With two colours the GIF loses nothing, so it can be compared exactly.
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                frame.Pixels.push_back(static_cast<uint8_t>((x / 8 + y / 8) % 2));
        QFile file(gif);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GifTestSupport::WriteGif(Width, Height, {{0, 0, 0}, {255, 255, 255}}, 0, {frame}));
    }
    struct TCase {
        QString File;
        int From;
        int Maximum;
    };
    // The values lie between From, where the rows begin to count, and Maximum, where they end: 500
    // to 1500 for the bitmap, 1000 to 2000 for the GIF.
    const TCase cases[] = {{bmp, Height / 2, Height + Height / 2}, {gif, Height, 2 * Height}};

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        auto* bar = editor->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.File.toStdString());
            QList<int> values;
            int maximum = 0;
            // The bar's maximum is noted with each value and the largest is kept, because by the
            // end of the load the bar may have been set back.
            const QMetaObject::Connection seen =
                QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) {
                    values.append(v);
                    maximum = std::max(maximum, bar->maximum());
                });
            const auto dialog = WhenFileDialogOpens(c.File);
            const auto open = ChooseFromEditorMenu(*editor, QStringLiteral("Open file"));
            ASSERT_TRUE(open->Found) << open->Captions.join(u',').toStdString();
            ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no open dialog came";
            ASSERT_TRUE(WaitFor([&] { return editor->GetFileName() == c.File; }, 20000))
                << "the picture did not open";
            // The connected lambda refers to variables of this turn of the loop, while the bar
            // lives on. The connection has to be cut before they go out of scope.
            QObject::disconnect(seen);
            // Images of different formats compare as unequal even with the same colours, so both
            // sides are brought to one format first.
            EXPECT_EQ(editor->CurrentImage().convertToFormat(QImage::Format_RGB32),
                      QImage(c.File).convertToFormat(QImage::Format_RGB32))
                << "the picture is not the file's";
            EXPECT_EQ(maximum, c.Maximum);
            // Both ends are left out, so a bar that jumps straight from the start of the rows to
            // the maximum counts nothing.
            const auto inside = std::count_if(values.cbegin(), values.cend(),
                                              [&](int v) { return v > c.From && v < c.Maximum; });
            // For 1000 rows this asks for 19 values: one for each 50 rows makes 20, and the last
            // of them falls on the maximum, which is not counted.
            EXPECT_GE(inside, Height / 50 - 1) << "the bar did not move along the rows";
            // Taking the last value of an empty list is not allowed, so this has to stop the steps
            // first.
            ASSERT_FALSE(values.isEmpty());
            EXPECT_EQ(values.back(), 0) << "the bar was left where the load ended";
        }
    });
    EXPECT_EQ(code, 0);
}

// The picture saved as a GIF, a bitmap and a TIFF from the save dialog's file types: each file gets its
// type's extension and holds the picture (the GIF within its palette).
TEST_F(EditorDialogScenario, SavingAsGifBitmapOrTiffWritesThePictureInThatFormat) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);
    struct TCase {
        QString Type;
        QString File;
    };
    // The checks after the run take the files by their index: 0 is the GIF, 1 the bitmap and 2 the
    // TIFF. A new type belongs at the end.
    const TCase cases[] = {{QStringLiteral("*.gif"), folder + QStringLiteral("/saved.gif")},
                           {QStringLiteral("*.bmp"), folder + QStringLiteral("/saved.bmp")},
                           {QStringLiteral("*.tif"), folder + QStringLiteral("/saved.tif")}};
    QImage shown;
    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        // Taken before the first save, so the three files are compared with the same picture even
        // if a save were to change the one on show.
        shown = editor->CurrentImage().convertToFormat(QImage::Format_RGB32);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Type.toStdString());
            // The name without an extension: the chosen type gives it.
            const auto dialog =
                WhenFileDialogOpens(folder + QStringLiteral("/saved"), QStringLiteral("QFileDialog"), c.Type);
            ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
            ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no save dialog came";
            EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(c.File); }, 20000)) << "nothing was written";
            EXPECT_TRUE(WaitFor([&] { return editor->IsSaved(); }));
        }
    });
    EXPECT_EQ(code, 0);
    // If the steps stopped before the picture was read, this image is null, and the comparisons
    // below would say nothing about the files.
    ASSERT_EQ(shown.size(), QSize(800, 600));
    // Bitmap and GIF as another reader decodes them; the TIFF through the program's own reader.
    const QImage bmp = QImage(cases[1].File).convertToFormat(QImage::Format_RGB32);
    // Bitmap and TIFF are expected to keep each pixel, so they are compared exactly.
    EXPECT_EQ(bmp, shown) << "the bitmap is not the picture";
    const QImage gif = QImage(cases[0].File).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(gif.size(), shown.size());
    // A GIF frame has at most 256 colours, so a photo cannot come back exactly; a mean difference
    // below 24 is accepted. The sizes are checked first, since the two images are compared with
    // each other.
    EXPECT_LT(MeanDifference(gif, shown, 3), 24) << "the GIF is not the picture";
    TTiffImage tiff;
    ASSERT_TRUE(tiff.LoadFromBytes(FileBytes(cases[2].File)));
    EXPECT_EQ(tiff.Image().convertToFormat(QImage::Format_RGB32), shown) << "the TIFF is not the picture";
}

// Ticking "Optimize to size" in the JPEG window leaves the window as wide as it was: Ok and Cancel stay
// where the pointer found them.
TEST_F(EditorDialogScenario, TheJpegWindowKeepsItsButtonsInPlaceWhenTheSizeTakesOver) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);
    const QString target = QDir(folder).filePath(QStringLiteral("optimized.jpg"));
    // Each pair holds the window's geometry and then the Ok button's rectangle on the screen. The
    // handler copies the shared pointers, and the values outlive the program's windows to be
    // compared after the run.
    auto before = std::make_shared<std::pair<QRect, QRect>>();
    auto after = std::make_shared<std::pair<QRect, QRect>>();

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        const auto dialog = WhenFileDialogOpens(target);
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [=](QWidget* window) {
            QWidget* ok = Child(window, JpegOptionsNames::Ok);
            const auto place = [=] {
                // Layout changes can wait in the event queue. Without this the geometry read right
                // after the tick could still be the old one, and the test would pass although the
                // window then grew.
                QApplication::processEvents();
                // Ok is measured in screen coordinates, so it counts as moved both when the layout
                // shifts it and when the whole window moves.
                return std::make_pair(window->geometry(), QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
            };
            *before = place();
            Click(Child(window, JpegOptionsNames::OptimizeToSize));
            *after = place();
            // Cancel ends the save, so the target must not exist after the run.
            Click(Child(window, JpegOptionsNames::Cancel));
        });
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return *dialog && *jpeg; }))
            << "the save dialog or the JPEG window never came";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(after->first.size(), before->first.size()) << "the JPEG window changed its size";
    EXPECT_EQ(after->second, before->second) << "Ok moved";
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Every type of the save dialog reads whole in its list, and the name given without an extension gets
// the extension the chosen type shows.
TEST_F(EditorDialogScenario, TheSaveTypesReadWholeAndWriteTheExtensionTheyShow) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);
    auto cut = std::make_shared<QStringList>();
    auto tiffType = std::make_shared<QString>();

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        // The first dialog is opened just to read its types and is then rejected; the second one,
        // further down, does the saving.
        const auto look = WhenWindowOpens(QStringLiteral("QFileDialog"), [=](QWidget* window) {
            // Lets the dialog finish its layout, as the width of the box is measured next.
            QApplication::processEvents();
            auto* types = qobject_cast<QComboBox*>(Child(window, QStringLiteral("fileTypeCombo")));
            ASSERT_NE(types, nullptr);
            for (int i = 0; i < types->count(); ++i) {
                QStyleOptionComboBox option;
                option.initFrom(types);
                option.currentText = types->itemText(i);
                // The style tells how much of the box is left for text beside the arrow and the
                // borders. The option carries the item's text, so each type is measured without
                // being chosen and without changing the dialog.
                const QRect field = types->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                   QStyle::SC_ComboBoxEditField, types);
                if (field.width() < types->fontMetrics().horizontalAdvance(types->itemText(i)))
                    *cut << types->itemText(i);
                // The whole text is kept, because the second dialog picks its type by it.
                if (types->itemText(i).startsWith(QStringLiteral("TIFF")))
                    *tiffType = types->itemText(i);
            }
            // Rejecting gives no name, so nothing is written and Save as can be chosen again.
            ClickFileDialogButton(window, QDialogButtonBox::RejectRole);
        });
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return *look; })) << "no save dialog came";
        ASSERT_FALSE(tiffType->isEmpty()) << "no TIFF type";

        const auto dialog =
            WhenFileDialogOpens(folder + QStringLiteral("/typed"), QStringLiteral("QFileDialog"), *tiffType);
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return *dialog && editor->IsSaved(); }, 20000)) << "not saved";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(cut->isEmpty()) << "cut in the list: " << cut->join(u',').toStdString();
    // "TIFF images (*.tif)": the pattern's extension.
    const QString shown = tiffType->section(QStringLiteral("(*"), 1).section(u')', 0, 0);
    // The part cut out starts with the dot: "TIFF images (*.tif)" gives ".tif", so the file looked
    // for is typed.tif.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/typed") + shown))
        << "the type shows " << tiffType->toStdString() << ", the folder has "
        << QDir(folder).entryList(QDir::Files).join(u',').toStdString();
}

// Undo and Redo read as off while there is nothing to undo or redo, and as on once there is.
TEST_F(EditorDialogScenario, UndoAndRedoLookOffWithNothingToUndoOrRedo) {
    // How far the link's text stands out from its background: the largest grey difference of its pixels.
    const auto contrast = [](QWidget* link) {
        // The link is judged by its painted pixels and not by its enabled flag, since a link can
        // be disabled and still look the same. The corner pixel is taken as the background.
        const QImage shot = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int background = qGray(shot.pixel(0, 0));
        int most = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                most = std::max(most, std::abs(qGray(shot.pixel(x, y)) - background));
        return most;
    };
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor) {
        QWidget* undo = Child(editor, EditorNames::Undo);
        QWidget* redo = Child(editor, EditorNames::Redo);
        QWidget* zoom = Child(editor, EditorNames::ZoomIn);
        ASSERT_TRUE(undo && redo && zoom);
        // The zoom link serves as the measure of a link that is on, so the limits do not depend on
        // the colours in use.
        const int on = contrast(zoom);
        // More than 40 grey levels below the measure reads as off, and at most 10 below it as on.
        // With a measure of 200, off is under 160 and on is 190 or more; a look in between passes
        // as neither.
        EXPECT_LT(contrast(undo), on - 40) << "Undo looks on with nothing to undo";
        EXPECT_LT(contrast(redo), on - 40) << "Redo looks on with nothing to redo";
        // A fatal failure inside the helper returns from the helper alone; this macro ends the
        // steps as well, so the links are not judged without the turn.
        ASSERT_NO_FATAL_FAILURE(ApplyRightTurn(*editor));
        // The link is grabbed again on each try, because its new look may come a little after the
        // turn is applied.
        EXPECT_TRUE(WaitFor([&] { return contrast(undo) >= on - 10; }))
            << "Undo looks off with a step to undo";
        EXPECT_LT(contrast(redo), on - 40);
        // Back at the first step: nothing left to save either.
        Click(undo);
        EXPECT_TRUE(WaitFor([&] { return contrast(redo) >= on - 10; }))
            << "Redo looks off with a step to redo";
        EXPECT_LT(contrast(undo), on - 40) << "Undo looks on back at the first step";
    });
    EXPECT_EQ(code, 0);
}

// Text that is no percentage in the scale box is refused with the reason and stays as typed; the
// picture keeps its size, and Apply records nothing.
TEST_F(EditorDialogScenario, AScaleThatIsNoNumberIsRefusedInsteadOfReadForItsDigits) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor) {
        QComboBox* scale = OpenScaleBox(*editor);
        ASSERT_NE(scale, nullptr);
        auto* warning = editor->findChild<QLabel*>(QStringLiteral("ResizeSizeWarning"));
        ASSERT_NE(warning, nullptr);

        // The text holds the digits 1 and 5. Read for its digits it would be 15 %, and the picture
        // would shrink to 120 x 90, a size that the pixel limit does not stop.
        Retype(scale->lineEdit(), QStringLiteral("/tmp/a1b5"));
        EXPECT_TRUE(WaitFor([&] { return warning->isVisible(); }, 5000)) << "no reason shown";
        EXPECT_EQ(scale->currentText(), QStringLiteral("/tmp/a1b5")) << "the box changed what was typed";
        // Gives a resize that starts late the time to show itself before the size is read.
        Pause(1500);
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600))
            << "the picture was scaled to " << editor->CurrentImage().width() << "x"
            << editor->CurrentImage().height();
        // Apply with a refused text still closes the tool, but like a close without changes: same
        // size, and one history entry as before.
        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        EXPECT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr; })) << "Apply did not close the tool";
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600));
        EXPECT_EQ(editor->History().Count(), 1);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
