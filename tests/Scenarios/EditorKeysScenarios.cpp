// The image editor's keys, wheel and saves as a user meets them: undo and redo from the keyboard, the
// wheel zooming and a drag moving the view, Save over the picture, Save as under a new name and what
// the title, the questions and the collection make of it, the JPEG size target, a single-clicked
// effect, crop ratios and the sizes the resize tool refuses.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "CropToolUnit.h"
#include "EffectsToolUnit.h"
#include "ImageHistoryUnit.h"
#include "ResizeToolUnit.h"
#include "ToolsUnit.h"
#include "UnitJPEGOptions.h"
#include "uDBListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

using namespace Scenario;

namespace {

// Runs the whole program once per scenario and drives its editor with real clicks, keys and wheel
// events. The fixture makes the photos, starts the program, opens the first photo from the
// explorer and hands the editor to the scenario's steps; what the program leaves on disk is
// checked after it has ended. Handlers for dialogs and answers to questions must be armed before
// the action that brings them up, because they react to the next window or question. Results are
// mostly polled with WaitFor, since loading, saving and closing need not be done when the click
// returns.
class EditorKeysScenario : public TScenario {
protected:
    // A photo of its own (800 x 600) in the editor, then `steps`; the program's exit code.
    int RunWithAPhotoInEditor(const std::function<void(TImageEditor*, const QString& folder)>& steps,
                              int photos = 1) {
        // The photos are written before the program starts, so the folder is complete when the
        // explorer opens it.
        const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
        MakePhotos(folder, photos);
        return RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            ASSERT_TRUE(WaitForCollectionToSettle());
            explorer.Open(folder);
            TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"));
            // An ASSERT returns from this lambda alone. It keeps the steps from running with a
            // null editor, and RunProgram still gives its exit code to the caller.
            ASSERT_NE(editor, nullptr);
            steps(editor, folder);
        });
    }
};

QWidget* View(TImageEditor& editor) {
    return Child(&editor, EditorNames::View);
}

// The crop panel opened, its frame typed and applied; the picture is then width x height.
void CropTo(TImageEditor& editor, int width, int height) {
    // Each call works through the real panel, so it also adds the step that undo and the save
    // questions depend on.
    Click(Child(&editor, EditorNames::ToolLink(ekCrop)));
    auto* w = editor.findChild<QLineEdit*>(TCropToolPanelClass::FrameWidthEditName);
    auto* h = editor.findChild<QLineEdit*>(TCropToolPanelClass::FrameHeightEditName);
    // The ASSERTs leave CropTo and not the scenario that called it; they need a function returning
    // void, so the new size is checked here and not returned.
    ASSERT_TRUE(w && h) << "no crop panel opened";
    Retype(w, QString::number(width));
    Retype(h, QString::number(height));
    Click(Child(&editor, TToolsPanelClass::ApplyLinkName));
    // Only the picture's size tells that the crop is done. A crop to the size the picture already
    // has would pass at once, so callers ask for a different one.
    ASSERT_TRUE(WaitFor([&] { return editor.CurrentImage().size() == QSize(width, height); }))
        << "the crop gave " << editor.CurrentImage().width() << "x" << editor.CurrentImage().height();
}

// A wheel notch on the view; away from the user is up.
void Wheel(QWidget* view, int delta, Qt::KeyboardModifiers modifiers) {
    // The delta goes in as the angle, in eighths of a degree, with no pixel delta: 120 is the
    // usual 15 degree notch. The event needs the position both in the view and on the screen.
    const QPoint at = view->rect().center();
    QWheelEvent notch(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so callers compare the zoom or the scroll
    // position straight after.
    QApplication::sendEvent(view, &notch);
}

// Joins the texts of all labels in the status bar, so a caller can look for a phrase without
// knowing which label shows it. Without a status bar the result is empty, and a check that a
// phrase is absent then holds.
QString StatusText(TImageEditor& editor) {
    QStringList texts;
    if (auto* bar = editor.findChild<QStatusBar*>())
        for (QLabel* label : bar->findChildren<QLabel*>())
            texts << label->text();
    return texts.join(u' ');
}

// The reader tests the file's content and does not just trust its extension: JPEG data in a file
// named .png gives "jpeg". A file it can't read gives an empty array.
QByteArray FormatOf(const QString& file) {
    return QImageReader(file).format();
}

TEST_F(EditorKeysScenario, TheKeysUndoAndRedoAndCtrlSSavesOverThePictureAndItsRecord) {
    // Declared outside the steps because the metadata is read from the file after the program has
    // ended.
    QString photo;
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor, const QString& folder) {
        photo = QDir(folder).filePath(QStringLiteral("IMG_0001.jpg"));
        // One step to undo and redo: the sizes 800 x 600 and 400 x 300 tell below which side of it
        // the editor is on.
        CropTo(*editor, 400, 300);
        QWidget* view = View(*editor);
        // The keys go where the user clicked: the picture.
        Click(view);
        Key(view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600)) << "Ctrl+Z undid nothing";
        Key(view, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(editor->CurrentImage().size(), QSize(400, 300)) << "Ctrl+Y redid nothing";
        // Undone once more so that Ctrl+Shift+Z has something to redo. It is an ASSERT because at
        // 400 x 300 the next check would pass without the key doing anything.
        Key(view, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(editor->CurrentImage().size(), QSize(800, 600));
        Key(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(editor->CurrentImage().size(), QSize(400, 300)) << "Ctrl+Shift+Z redid nothing";

        // Ctrl+S writes the same file: no file dialog, no question whether to replace it.
        auto dialog = WhenWindowOpens(QStringLiteral("QFileDialog"),
                                      [](QWidget* window) { Key(window, Qt::Key_Escape); });
        // Armed before Ctrl+S, like the file dialog's handler above, which presses Escape so that
        // an unwanted dialog can't hold up the save. Each returned flag turns true when its window
        // came.
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        Key(view, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return editor->IsSaved(); }, 10000)) << "Ctrl+S saved nothing";
        EXPECT_TRUE(*jpeg) << "the JPEG settings were not offered";
        EXPECT_FALSE(*dialog) << "Ctrl+S asked for a name for the picture's own file";
        // Decoded from the disk, so this tests the written file and not the picture in the
        // editor's memory.
        EXPECT_EQ(DecodedSize(photo), QSize(400, 300));
        // Polled, as the record may follow the file a little later. Exactly one row must match: a
        // second record for the same path fails as much as an old size does.
        EXPECT_TRUE(WaitFor([&] {
            const auto rows = CurrentCollection().Rows(
                QStringLiteral("SELECT Width, Height FROM ImageTable WHERE FFileName = ?"), {photo});
            return rows.size() == 1 && rows[0][0].toInt() == 400 && rows[0][1].toInt() == 300;
        })) << "the record keeps the old size";
        // Saved: Exit asks nothing (any question fails the scenario).
        const auto exit = ChooseFromEditorMenu(*editor, QStringLiteral("Exit"));
        EXPECT_TRUE(exit->Found) << exit->Captions.join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return !editor->isVisible(); })) << "Exit did not close the editor";
    });
    EXPECT_EQ(code, 0);
    // Overwriting must carry the camera model over from the photo that was there before.
    EXPECT_EQ(ExifTag(photo, "Exif.Image.Model"), QStringLiteral("E-M1"));
}

TEST_F(EditorKeysScenario, TheWheelWithCtrlZoomsAndADragMovesTheView) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor, const QString&) {
        QWidget* view = View(*editor);
        // The zoom the editor chose on opening is the baseline; its value depends on the window's
        // size, so the checks compare and don't expect a fixed number.
        const double fitted = editor->GetZoom();
        Wheel(view, 120, Qt::ControlModifier);
        EXPECT_GT(editor->GetZoom(), fitted) << "Ctrl+wheel up did not zoom in";
        // The title shows the zoom as a whole percentage: 0.756 would read 76%.
        EXPECT_TRUE(editor->windowTitle().contains(QString::number(qRound(editor->GetZoom() * 100)) + u'%'))
            << editor->windowTitle().toStdString();
        const double in = editor->GetZoom();
        Wheel(view, -120, Qt::ControlModifier);
        EXPECT_LT(editor->GetZoom(), in) << "Ctrl+wheel down did not zoom out";

        // At 100 % the picture is larger than the view: a drag moves the view over it.
        Click(Child(editor, EditorNames::FullSize));
        ASSERT_DOUBLE_EQ(editor->GetZoom(), 1.0);
        // Relies on the order of the view's children: horizontal bar first, vertical second.
        // value() gives null for a missing one, which the ASSERT catches before it is used.
        auto* horizontal = view->findChildren<QScrollBar*>().value(0);
        auto* vertical = view->findChildren<QScrollBar*>().value(1);
        ASSERT_TRUE(horizontal && vertical);
        ASSERT_TRUE(horizontal->isVisible() && vertical->isVisible()) << "the picture fits the view";
        // Starts at the bottom right corner because the drag goes right and down, which lowers
        // both scroll values; from 0 they could not fall.
        horizontal->setValue(horizontal->maximum());
        vertical->setValue(vertical->maximum());
        const QPoint from = view->rect().center();
        // The view is nearly as high as the picture: the drag up is what there is to move.
        const int up = std::max(1, vertical->maximum() / 2);
        // Half of the vertical range, but at least one pixel: a maximum of 9 gives 4, a maximum of
        // 1 gives 1. The drag therefore stays within the range and leaves the exact end values
        // predictable.
        const QPoint to = from + QPoint(60, up);
        // A deep copy, so that later painting into the view's buffer can't change the picture
        // compared against.
        const QImage before = editor->ViewBuffer().copy();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        // Moves in quarters, 15, 30, 45 and 60 pixels across. The last move already reaches the
        // end point, so the release adds no distance.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(view, from + (to - from) * step / 4);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        // The picture follows the pointer one to one: 60 pixels to the right take 60 off the
        // scroll value.
        EXPECT_EQ(horizontal->value(), horizontal->maximum() - 60) << "the drag did not move the view";
        EXPECT_EQ(vertical->value(), vertical->maximum() - up);
        EXPECT_NE(editor->ViewBuffer(), before) << "the view shows the same part";
        // The wheel alone scrolls.
        const int top = vertical->value();
        // The drag left the vertical bar at least one pixel above its end, so there is room for
        // this notch to scroll down.
        Wheel(view, -120, Qt::NoModifier);
        EXPECT_GT(vertical->value(), top) << "the wheel did not scroll down";
    });
    EXPECT_EQ(code, 0);
}

// Save as under a typed name: the type follows the typed extension, the title names the new file and
// the collection has it at once; a later change is asked about again, with Cancel, and an Open right
// after a save asks nothing.
TEST_F(EditorKeysScenario, SaveAsNamesTheNewFileWhichJoinsTheCollectionAndLaterChangesAreAskedAbout) {
    QString edited;
    const int code = RunWithAPhotoInEditor(
        [&](TImageEditor* editor, const QString& folder) {
            edited = QDir(folder).filePath(QStringLiteral("edited.png"));
            CropTo(*editor, 400, 300);
            // The file type is set to jpg on purpose while the typed name ends in .png. The checks
            // after the save show that the name wins and that no edited.png.jpg appears.
            const auto dialog =
                WhenFileDialogOpens(edited, QStringLiteral("QFileDialog"), QStringLiteral("jpg"));
            const auto saveAs = ChooseFromEditorMenu(*editor, QStringLiteral("Save as"));
            ASSERT_TRUE(saveAs->Found) << saveAs->Captions.join(u',').toStdString();
            // Both conditions count: the flag proves that the name was asked for, and IsSaved that
            // the change from the crop was written.
            ASSERT_TRUE(WaitFor([&] { return *dialog && editor->IsSaved(); }, 20000)) << "nothing was saved";
            EXPECT_TRUE(QFileInfo::exists(edited)) << "edited.png was not written";
            EXPECT_FALSE(QFileInfo::exists(edited + QStringLiteral(".jpg")));
            EXPECT_EQ(FormatOf(edited), QByteArray("png"));
            EXPECT_TRUE(editor->windowTitle().contains(QStringLiteral("\"edited.png\"")))
                << editor->windowTitle().toStdString();
            EXPECT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(edited) == 1; }, 15000))
                << "the new file is not in the collection";

            // Saved: Open asks nothing (any question fails the scenario).
            const QString second = QDir(folder).filePath(QStringLiteral("IMG_0002.jpg"));
            const auto open = WhenFileDialogOpens(second);
            ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Open file"))->Found);
            ASSERT_TRUE(WaitFor([&] { return editor->GetFileName() == second; }))
                << "the picture did not open";

            // A change after it: Exit and Open ask, and Cancel keeps the editor as it is.
            CropTo(*editor, 200, 100);
            // One answer for Exit and one for Open, queued together; the growing count of Asked()
            // below shows which of the two actions asked.
            Answer(QStringLiteral("save changes"), ID_CANCEL);
            Answer(QStringLiteral("save changes"), ID_CANCEL);
            ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Exit"))->Found);
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 5000)) << "Exit asked nothing";
            EXPECT_TRUE(editor->isVisible());
            // The dialog is given a different picture from the one being edited, so a load in
            // spite of Cancel would show in GetFileName().
            const auto openAgain = WhenFileDialogOpens(edited);
            ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Open file"))->Found);
            EXPECT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 5000)) << "Open asked nothing";
            // Nothing is expected to change, so there is no condition to wait for. The pause gives
            // an unwanted load time to show before the checks.
            Pause(200);
            EXPECT_TRUE(*openAgain);
            EXPECT_EQ(editor->GetFileName(), second) << "Cancel still opened another picture";
            EXPECT_EQ(editor->CurrentImage().size(), QSize(200, 100));
            // Buttons is a set of flags, so the mask tests for Cancel whatever other buttons the
            // question has.
            for (const TQuestion& question : Asked())
                EXPECT_TRUE(question.Request.Buttons & TD_BUTTON_CANCEL) << "no Cancel offered";
            // Closed unsaved at the end.
            Answer(QStringLiteral("save changes"), ID_NO);
        },
        2);
    EXPECT_EQ(code, 0);
}

TEST_F(EditorKeysScenario, OptimizeToSizeSaysItChoosesTheQualityAndReachesItsTargetWithTheMetadata) {
    QString photo;
    // 20 KiB is 20480 bytes. The file must end up above 10240 and at most 20480 bytes: the upper
    // bound is the promise, the lower one catches a quality cut far more than needed.
    constexpr int TargetKiB = 20;
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor, const QString& folder) {
        photo = QDir(folder).filePath(QStringLiteral("small.jpg"));
        CropTo(*editor, 700, 500);
        const auto dialog = WhenFileDialogOpens(photo);
        // The handler captures by copy and runs later, so it shares these values through pointers.
        // The slider starts as true, the failing value, so a handler that never got that far can't
        // pass the check.
        auto label = std::make_shared<QString>();
        auto sliderEnabled = std::make_shared<bool>(true);
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [=](QWidget* window) {
            auto* optimize = qobject_cast<QCheckBox*>(Child(window, JpegOptionsNames::OptimizeToSize));
            ASSERT_NE(optimize, nullptr);
            // A click toggles the box, so one that is already ticked is left alone.
            if (!optimize->isChecked())
                Click(optimize, QPoint(6, optimize->height() / 2));
            // The label and the slider are read after the option is on and before OK, while the
            // dialog still exists.
            Retype(qobject_cast<QLineEdit*>(Child(window, JpegOptionsNames::Size)),
                   QString::number(TargetKiB));
            *label = qobject_cast<QLabel*>(Child(window, JpegOptionsNames::CompressionLabel))->text();
            *sliderEnabled = Child(window, JpegOptionsNames::Compression)->isEnabled();
            Click(Child(window, JpegOptionsNames::Ok));
        });
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return *dialog && *jpeg && editor->IsSaved(); }, 20000))
            << "nothing was saved";
        EXPECT_FALSE(label->contains(u'%')) << "the label claims a quality: " << label->toStdString();
        EXPECT_FALSE(*sliderEnabled);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(DecodedSize(photo), QSize(700, 500));
    EXPECT_LE(QFileInfo(photo).size(), TargetKiB * 1024) << "the file is over its target";
    EXPECT_GT(QFileInfo(photo).size(), TargetKiB * 1024 / 2) << "the quality search did not run";
    EXPECT_EQ(ExifTag(photo, "Exif.Image.Model"), QStringLiteral("E-M1")) << "the metadata was dropped";
}

TEST_F(EditorKeysScenario, AnEffectClickedOnceIsAppliedAndTheStatusSaysNoMoreThatItWorks) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor, const QString&) {
        // Taken before the first effect, as a copy that later steps can't alter.
        const QImage original = editor->CurrentImage().copy();
        struct TCase {
            QString Effect;
            bool Dialog;
        };
        // Sepia is applied directly, while Gauss blur first shows its own dialog; the two take
        // different paths to the same end, one more step in the history.
        for (const TCase& c :
             {TCase{QStringLiteral("Sepia"), false}, TCase{QStringLiteral("Gauss blur"), true}}) {
            SCOPED_TRACE(c.Effect.toStdString());
            const int steps = editor->History().Count();
            Click(Child(editor, EditorNames::ToolLink(ekEffects)));
            auto* effects = dynamic_cast<TEffectsToolPanelClass*>(editor->OpenTool());
            ASSERT_NE(effects, nullptr) << "no effects panel opened";
            // findItems matches the whole text by default, so exactly one entry may carry this
            // name.
            const QList<QStandardItem*> found = effects->Model()->findItems(c.Effect);
            ASSERT_EQ(found.size(), 1);
            TDBListView* list = effects->EffectsList();
            // The row must be scrolled into sight first: visualRect gives viewport coordinates,
            // and a click outside the viewport would miss it.
            list->scrollTo(found.front()->index());
            Click(list->viewport(), list->visualRect(found.front()->index()).center());
            // Filled in while the dialog is open. The progress starts at -1 because 0 is the
            // expected value, so a handler that never read it fails the check.
            auto statusInDialog = std::make_shared<QString>();
            auto progressInDialog = std::make_shared<int>(-1);
            // Stays false for an effect without a dialog and is replaced by the handler's flag for
            // one with a dialog, so one comparison below serves both cases.
            std::shared_ptr<bool> dialog = std::make_shared<bool>(false);
            if (c.Dialog)
                dialog = WhenWindowOpens(QStringLiteral("TExEffectForm"), [=](QWidget* window) {
                    // Its preview made, the dialog waits for the user: nothing works any more. The
                    // preview takes its time on a slow machine; a status that never ends still fails.
                    WaitFor([&] { return !StatusText(*editor).contains(QStringLiteral("is working")); },
                            15000);
                    Pause(500);
                    *statusInDialog = StatusText(*editor);
                    *progressInDialog = editor->findChild<QProgressBar*>()->value();
                    Click(Child(window, QStringLiteral("BtnOk")));
                });
            Click(Child(editor, TToolsPanelClass::ApplyLinkName));
            EXPECT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr; }))
                << "Apply did not close the tool";
            // Exactly one step: an effect applied twice, by the click in the list and again by
            // Apply, would fail here too.
            EXPECT_EQ(editor->History().Count(), steps + 1) << "Apply applied nothing";
            // QImage's comparison also counts the pixel format. Converting both sides keeps a mere
            // change of format from passing as an effect.
            EXPECT_NE(editor->CurrentImage().convertToFormat(QImage::Format_RGB32),
                      original.convertToFormat(QImage::Format_RGB32));
            EXPECT_EQ(*dialog, c.Dialog);
            if (c.Dialog) {
                EXPECT_FALSE(statusInDialog->contains(QStringLiteral("is working")))
                    << statusInDialog->toStdString();
                EXPECT_EQ(*progressInDialog, 0);
            }
            EXPECT_FALSE(StatusText(*editor).contains(QStringLiteral("is working")))
                << StatusText(*editor).toStdString();
            EXPECT_EQ(editor->findChild<QProgressBar*>()->value(), 0);
        }
        Answer(QStringLiteral("save changes"), ID_NO);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorKeysScenario, ACropRatioReadsWidthOverHeightAndReshapesTheFrame) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor, const QString&) {
        Click(Child(editor, EditorNames::ToolLink(ekCrop)));
        auto* ratios = editor->findChild<QComboBox*>(TCropToolPanelClass::RatioListName);
        auto* w = editor->findChild<QLineEdit*>(TCropToolPanelClass::FrameWidthEditName);
        auto* h = editor->findChild<QLineEdit*>(TCropToolPanelClass::FrameHeightEditName);
        ASSERT_TRUE(ratios && w && h) << "no crop panel opened";
        // Ratio is width over height, as the item reads: 3/4 must give an upright frame with 0.75,
        // not 1.33.
        const struct {
            const char* Item;
            double Ratio;
        } cases[] = {{"4/3", 4.0 / 3}, {"3/4", 3.0 / 4}, {"2/1", 2.0}, {"13/18", 13.0 / 18}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Item);
            const int index = ratios->findText(QString::fromLatin1(c.Item));
            ASSERT_GE(index, 0);
            // Chosen with the keys on the closed list.
            Key(ratios, Qt::Key_Home);
            // Home goes to the first entry, so as many Downs as the index lead to the wanted one,
            // whatever the previous case left selected.
            for (int i = 0; i < index; ++i)
                Key(ratios, Qt::Key_Down);
            ASSERT_EQ(ratios->currentIndex(), index);
            // The two numbers also have to land in the proportion fields in this order: "13/18"
            // gives 13 for the width and 18 for the height.
            const QStringList parts = QString::fromLatin1(c.Item).split(u'/');
            EXPECT_EQ(editor->findChild<QLineEdit*>(TCropToolPanelClass::ProportionWidthEditName)->text(),
                      parts[0]);
            EXPECT_EQ(editor->findChild<QLineEdit*>(TCropToolPanelClass::ProportionHeightEditName)->text(),
                      parts[1]);
            // The lower limit of 1 avoids dividing by zero when the height is empty or 0; the
            // comparison then fails with the frame's texts in its message.
            const double shown = w->text().toDouble() / std::max(1.0, h->text().toDouble());
            // The frame has whole pixels, so the ratio is rarely exact: 433 x 600 gives 0.7217 for
            // 13/18, which is 0.7222.
            EXPECT_NEAR(shown, c.Ratio, 0.02)
                << "the frame is " << w->text().toStdString() << "x" << h->text().toStdString();
        }
        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        ASSERT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr; }));
        const QSize cropped = editor->CurrentImage().size();
        // The frame of the last case is the one applied. A case added at the end of the table
        // changes the ratio expected here.
        EXPECT_NEAR(double(cropped.width()) / cropped.height(), 13.0 / 18, 0.02);
        Answer(QStringLiteral("save changes"), ID_NO);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorKeysScenario, AResizeToASideOfNoPixelsIsRefusedAndTheScaleTakesOnlyNumbers) {
    const int code = RunWithAPhotoInEditor([&](TImageEditor* editor, const QString&) {
        Click(Child(editor, EditorNames::ToolLink(ekResize)));
        auto* width = editor->findChild<QLineEdit*>(TResizeToolPanelClass::CustomWidthName);
        auto* height = editor->findChild<QLineEdit*>(TResizeToolPanelClass::CustomHeightName);
        auto* scale = editor->findChild<QComboBox*>(TResizeToolPanelClass::ScaleBoxName);
        auto* warning = editor->findChild<QLabel*>(TResizeToolPanelClass::SizeWarningName);
        ASSERT_TRUE(width && height && scale && warning) << "no resize panel opened";
        // One side is zero at a time, so each side's own check is exercised with a valid value on
        // the other.
        const struct {
            const char* Width;
            const char* Height;
        } cases[] = {{"300", "0"}, {"0", "200"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Width) + "x" + c.Height);
            Retype(width, QString::fromLatin1(c.Width));
            Retype(height, QString::fromLatin1(c.Height));
            EXPECT_TRUE(WaitFor([&] { return warning->isVisible(); }, 5000)) << "no reason shown";
            EXPECT_TRUE(warning->text().contains(QStringLiteral("1 pixel"))) << warning->text().toStdString();
            // Gives a resize that should not happen time to show before the size is compared.
            Pause(500);
            EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600));
        }
        Retype(width, QStringLiteral("400"));
        Retype(height, QStringLiteral("300"));
        // The tool shows its result in the current picture before Apply, so a good size must both
        // hide the warning and resize the picture.
        EXPECT_TRUE(WaitFor([&] {
            return !warning->isVisible() && editor->CurrentImage().size() == QSize(400, 300);
        })) << "a good size is still refused";
        // A typed path stays as typed in the scale box, not cut down to the digits in it: no scale is
        // read from it (the scale's own refusal is in EditorDialogScenarios).
        Retype(scale->lineEdit(), QStringLiteral("/home/x12/a.jpg"));
        EXPECT_EQ(scale->currentText(), QStringLiteral("/home/x12/a.jpg"))
            << scale->currentText().toStdString();
        // Made invalid again after a good preview, so that Apply meets a refused size while a 400
        // x 300 result was showing a moment ago.
        Retype(width, QStringLiteral("0"));
        EXPECT_TRUE(WaitFor([&] { return warning->isVisible(); }, 5000));
        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        EXPECT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr; })) << "Apply did not close the tool";
        // Apply closes the tool but keeps none of the preview: the picture is back at its opened
        // size.
        EXPECT_EQ(editor->CurrentImage().size(), QSize(800, 600));
        // The opened picture itself counts as one entry, so 1 means that no step was added. That
        // is also why no answer to a save question is armed here.
        EXPECT_EQ(editor->History().Count(), 1);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
