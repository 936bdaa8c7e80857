// The editor as a user tries it out: the batch writes with what its JPEG dialog says, ends with no
// editor left and says which targets it kept, a picture the editor saves shows in the open explorer and
// its preview, the size fields show the frame's size and take no letters, the file dialogs open where
// the picture is, and another picture opened is shown whole.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "CropToolUnit.h"
#include "CustomSelectTool.h"
#include "ExplorerUnit.h"
#include "ImageHistoryUnit.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "UnitJPEGOptions.h"
#include "uActionFiles.h"
#include "uExplorerPreviewTab.h"
#include "uSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSlider>

using namespace Scenario;

namespace {

// Runs the whole program for each test, lets a function act as the user inside RunProgram, and
// afterwards checks files, dialogs and questions from outside. Dialogs are answered by handlers
// set up before the action that opens them; each handler runs later, so what it learns travels
// back through shared pointers. The program's own questions are answered through Answer() and can
// be looked up in Asked(). Batches use the one step in TurnStep, which makes an 800 x 600 photo
// 600 x 800, so the size of a file tells whether it was processed. Two parameterised suites repeat
// a test over saved places and over answers.
class EditorTourScenario : public TScenario {};

// What a JPEG file was written with: the first quantisation value (the luminance DC: 1 at quality
// 100, 40 at quality 20 on the standard tables) and whether its frame is progressive.
struct TJpegWritten {
    // Stays at -1 when no quantisation table was met, which no real table value can equal.
    int FirstQuant = -1;
    bool Progressive = false;
};

TJpegWritten JpegWritten(const QString& fileName) {
    const QByteArray bytes = FileBytes(fileName);
    // Reading past the end gives 0 instead of failing, so a cut file merely ends the walk with
    // what was found so far.
    const auto at = [&](qsizetype i) { return i < bytes.size() ? quint8(bytes[i]) : 0; };
    TJpegWritten written;
    // Starts behind the two bytes that open a JPEG file and goes from segment to segment; a byte
    // other than 0xFF where a marker should be ends the walk.
    for (qsizetype i = 2; i + 4 < bytes.size() && at(i) == 0xFF;) {
        const int marker = at(i + 1);
        // The scan starts here: compressed data follows, which cannot be walked by segment
        // lengths, and the tables and frame header looked for come before it.
        if (marker == 0xDA)
            break;
        // A table segment is two bytes of marker, two of length and one of precision and table
        // number, so its first value is at i + 5. Later tables are ignored, which keeps the
        // luminance one.
        if (marker == 0xDB && written.FirstQuant < 0)
            written.FirstQuant = at(i + 5);
        if (marker == 0xC2)
            written.Progressive = true;
        // The length is stored high byte first and counts its own two bytes but not the marker. A
        // length of 00 43 is 67, so the next marker is 69 bytes on.
        i += 2 + (at(i + 2) << 8 | at(i + 3));
    }
    return written;
}

// The folder the next file dialog shows when it opens; it is cancelled then.
std::shared_ptr<QString> FolderOfNextFileDialog() {
    // Shared with the handler, which runs after this function has returned. The text stays empty
    // until a dialog has come, and callers wait on that.
    auto folder = std::make_shared<QString>();
    WhenWindowOpens(QStringLiteral("QFileDialog"), [folder](QWidget* window) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window))
            *folder = QFileInfo(dialog->directory().absolutePath()).absoluteFilePath();
        // Cancelled by the button's role, so the handler does not depend on the caption.
        ClickFileDialogButton(window, QDialogButtonBox::RejectRole);
    });
    return folder;
}

// One recorded step as the history writes it: the tool's ID in braces, then its parameters in
// brackets. It is joined from the tool's own constant, so the ID is not repeated here.
const QString TurnStep =
    QStringLiteral("{") + TRotateToolPanelClass::ToolID + QStringLiteral("}[Angle=0;Action=3;BkColor=0;]");

TEST_F(EditorTourScenario, TheBatchWritesWithTheQualityAndModeChosenInItsJpegDialog) {
    const QString folder = HomePath(QStringLiteral("Pictures/Batch"));
    MakePhotos(folder, 2);
    const QString out = HomePath(QStringLiteral("Pictures/Out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString actionFile = HomePath(QStringLiteral("Turn.dbact"));
    ASSERT_TRUE(SaveActionsToFile(actionFile, {TurnStep}));
    // The editor's own saves were last made at the best quality, progressive.
    const QString section = QStringLiteral("ImageEditor");
    // Written before the program runs, and set far from what the test chooses later: if the batch
    // ignored its dialog, the files would come out at 100 and progressive.
    AppSettings().WriteInteger(section, QStringLiteral("JPEGCompression"), 100);
    AppSettings().WriteBool(section, QStringLiteral("JPEGProgressiveMode"), true);

    struct TShown {
        // A value the slider cannot give, so a dialog that never opened is not mistaken for one
        // that showed a quality.
        int Quality = -1;
        bool Progressive = false;
    };
    auto shown = std::make_shared<TShown>();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        // Ctrl adds the second picture to the selection; a plain click would replace the first.
        explorer.Select(QStringLiteral("IMG_0002.jpg"), Qt::ControlModifier);
        // All three handlers are in place before the menu is used, because the batch brings up its
        // dialogs one after another with no return to the test in between.
        const auto target = WhenFileDialogOpens(out, QStringLiteral("Please select directory"));
        const auto file = WhenFileDialogOpens(actionFile);
        // 20 %, not progressive.
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [shown](QWidget* window) {
            auto* slider = qobject_cast<QSlider*>(Child(window, JpegOptionsNames::Compression));
            auto* progressive = qobject_cast<QCheckBox*>(Child(window, JpegOptionsNames::Progressive));
            ASSERT_TRUE(slider && progressive);
            // One step of the slider stands for 5 % of quality, so its value 20 reads as 100.
            shown->Quality = slider->value() * 5;
            shown->Progressive = progressive->isChecked();
            // The click gives the slider the keyboard but may also move it, so Home brings it to
            // its lowest value first. Four steps to the right then give 4 x 5 = 20 %.
            Click(slider);
            Key(slider, Qt::Key_Home);
            for (int i = 0; i < 4; ++i)
                Key(slider, Qt::Key_Right);
            // The click goes near the left edge, where the box itself is drawn; the middle of a
            // wide check box may be empty space that does not react.
            if (progressive->isChecked())
                Click(progressive, QPoint(6, progressive->height() / 2));
            ASSERT_FALSE(progressive->isChecked());
            Click(Child(window, JpegOptionsNames::Ok));
        });
        ASSERT_NO_FATAL_FAILURE(ApplyActionsFromItemMenu(explorer, QStringLiteral("IMG_0002.jpg")));
        ASSERT_TRUE(WaitFor([&] { return *file && *jpeg && *target; })) << "the batch's dialogs did not come";
        EXPECT_TRUE(WaitFor([&] { return QDir(out).entryList(QDir::Files).size() == 2; }, 60000))
            << QDir(out).entryList(QDir::Files).join(u',').toStdString();
        // A file is listed as soon as it is created, perhaps before its last bytes are written, so
        // the run is given a moment before the program ends.
        Pause(500);
    });
    EXPECT_EQ(code, 0);
    // The dialog showed what the editor writes with.
    EXPECT_EQ(shown->Quality, 100);
    EXPECT_TRUE(shown->Progressive);
    const QStringList written = QDir(out).entryList(QDir::Files);
    // Checked before the loop, which would pass without testing anything if the folder were empty.
    ASSERT_EQ(written.size(), 2);
    for (const QString& name : written) {
        const TJpegWritten jpeg = JpegWritten(QDir(out).filePath(name));
        // At quality 20 the standard tables are scaled by 5000 / 20 = 250 %, and the first
        // luminance value 16 becomes 40.
        EXPECT_EQ(jpeg.FirstQuant, 40) << name.toStdString() << ": not quality 20";
        EXPECT_FALSE(jpeg.Progressive) << name.toStdString();
    }
}

TEST_F(EditorTourScenario, APictureTheEditorWritesShowsInTheOpenExplorerAtOnce) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhotos(folder, 1).front();
    // A PNG, so the second save goes without the JPEG settings dialog and needs no handler for it.
    const QString copy = QDir(folder).filePath(QStringLiteral("Copy.png"));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(editor, nullptr);

        // The picture deleted by another program while it is open, then saved again.
        ASSERT_TRUE(QFile::remove(photo));
        // The list has to lose the picture first; otherwise the check after the save could be met
        // by the old entry and would prove nothing.
        ASSERT_TRUE(WaitFor([&] { return !explorer.Shows(QStringLiteral("IMG_0001.jpg")); }))
            << "the explorer keeps the deleted picture";
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        Click(Child(editor, EditorNames::Save));
        // The file was removed above, so its existence shows that this save wrote it.
        ASSERT_TRUE(WaitFor([&] { return *jpeg && QFileInfo::exists(photo); })) << "not saved again";
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0001.jpg")); }, 10000))
            << "the saved picture is missing from the list: " << explorer.Names().join(u',').toStdString();

        // Saved as a new name.
        const auto dialog = WhenFileDialogOpens(copy);
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return *dialog && QFileInfo::exists(copy); })) << "not saved as";
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("Copy.png")); }, 10000))
            << "the new picture is missing from the list: " << explorer.Names().join(u',').toStdString();
        // The picture went and came back, and it has to be listed once, not twice.
        EXPECT_EQ(explorer.Names().count(QStringLiteral("IMG_0001.jpg")), 1);
    });
    EXPECT_EQ(code, 0);
}

// The frame of the open tool, its size only.
QRect FrameOf(TImageEditor& editor) {
    // A cast across to the interface that tools with a frame implement; it gives null for no tool
    // or for one without a frame, and the result is then an empty rectangle.
    auto* tool = dynamic_cast<IEditorRectTool*>(editor.OpenTool());
    if (!tool)
        return {};
    // The two corners may stand in any order, depending on how the frame was drawn. From (420,
    // 320) to (20, 20) the difference is (-400, -300), and the absolute values give 400 x 300.
    const QPoint diagonal = tool->RectState().SecondPoint - tool->RectState().FirstPoint;
    return QRect(0, 0, std::abs(diagonal.x()), std::abs(diagonal.y()));
}

TEST_F(EditorTourScenario, TheSizeFieldsTakeDigitsOnlyAndShowTheFrameOnceLeft) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);

    struct TCase {
        TEditorToolKind Tool;
        QString WidthEdit, HeightEdit;
        bool KeepProportions;
    };
    // The crop tool runs with proportions free and kept, because with them kept a change in one
    // field also moves the other; the text tool has its own names for the fields.
    const TCase cases[] = {
        {ekCrop, TCropToolPanelClass::FrameWidthEditName, TCropToolPanelClass::FrameHeightEditName, false},
        {ekCrop, TCropToolPanelClass::FrameWidthEditName, TCropToolPanelClass::FrameHeightEditName, true},
        {ekText, TCustomSelectToolClass::WidthEditName, TCustomSelectToolClass::HeightEditName, false},
    };
    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        for (const TCase& test : cases) {
            // Adds the tool and the setting to each failure message below, since the same checks
            // run for several cases.
            SCOPED_TRACE(testing::Message()
                         << "tool " << int(test.Tool) << ", kept " << test.KeepProportions);
            ASSERT_NO_FATAL_FAILURE(OpenTool(*editor, test.Tool));
            QWidget* tool = editor->OpenTool();
            auto* width = tool->findChild<QLineEdit*>(test.WidthEdit);
            auto* height = tool->findChild<QLineEdit*>(test.HeightEdit);
            ASSERT_TRUE(width && height);
            // Changes the box only if the tool has one and it stands differently; a tool without
            // it leaves `keep` null and skips the click.
            if (auto* keep = tool->findChild<QCheckBox*>(TCropToolPanelClass::KeepProportionsName);
                keep && keep->isChecked() != test.KeepProportions)
                Click(keep, QPoint(6, keep->height() / 2));
            for (QLineEdit* edit : {width, height}) {
                // Gives the frame a known, sensible size first, so that the check after the
                // letters has something to compare with.
                Retype(edit, QStringLiteral("300"));
                Key(edit, Qt::Key_Tab);
            }
            // The letters come before the number that is too large: they have to leave the frame
            // as it was, while 99999 may change it to whatever the tool allows.
            for (const QString& typed : {QStringLiteral("abc"), QStringLiteral("99999")}) {
                for (QLineEdit* edit : {width, height}) {
                    Retype(edit, typed);
                    // The fields are compared after the focus has left, which is when they have to
                    // show the frame's real size again.
                    Key(edit, Qt::Key_Tab);
                    const QRect frame = FrameOf(*editor);
                    // Both fields are checked after each edit, not just the one typed in, because
                    // kept proportions can change the other.
                    EXPECT_EQ(width->text(), QString::number(frame.width()))
                        << "typed " << typed.toStdString() << " in " << edit->objectName().toStdString();
                    EXPECT_EQ(height->text(), QString::number(frame.height()))
                        << "typed " << typed.toStdString() << " in " << edit->objectName().toStdString();
                    // Letters never reach the frame.
                    if (typed == QStringLiteral("abc")) {
                        // The frame began at about 300 on each side; letters read as 0 would make
                        // it collapse far below 100.
                        EXPECT_GE(std::min(frame.width(), frame.height()), 100)
                            << frame.width() << "x" << frame.height();
                    }
                }
            }
            // Each case opens its tool anew, so the frame and the fields of one case do not carry
            // over into the next.
            Click(Child(tool, TToolsPanelClass::CloseLinkName));
            ASSERT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr; }));
        }
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorTourScenario, TheFileDialogsOpenInThePicturesFolder) {
    // Made absolute in the same way as the path the dialog reports, so the two can be compared as
    // plain text.
    const QString folder = QFileInfo(HomePath(QStringLiteral("Pictures/Edit"))).absoluteFilePath();
    MakePhotos(folder, 2);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(editor, nullptr);
        // Sets up the catching of the dialog first and then runs `open`. The checks in here do not
        // stop the test, so one button that fails still lets the others be tried.
        const auto shownBy = [&](const char* what, const std::function<void()>& open) {
            const auto shown = FolderOfNextFileDialog();
            open();
            EXPECT_TRUE(WaitFor([&] { return !shown->isEmpty(); })) << what << ": no dialog";
            EXPECT_EQ(*shown, folder) << what;
        };
        shownBy("Open", [&] { Click(Child(editor, EditorNames::Open)); });
        QWidget* actions = ShowActions(*editor);
        shownBy("Save To File", [&] { Click(Child(actions, TActionsForm::SaveLinkName)); });
        shownBy("Load From File", [&] { Click(Child(actions, TActionsForm::LoadLinkName)); });
        actions->close();
        ASSERT_NO_FATAL_FAILURE(OpenTool(*editor, ekInsertImage));
        shownBy("Insert image", [&] { Click(Child(editor->OpenTool(), QStringLiteral("LoadImageButton"))); });
        Click(Child(editor->OpenTool(), TToolsPanelClass::CloseLinkName));
        // The tool is gone before the test returns to the explorer, so the batch starts from an
        // editor with nothing open in it.
        ASSERT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr; }));

        // The batch's action file.
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Select(QStringLiteral("IMG_0002.jpg"), Qt::ControlModifier);
        // The dialog for the action file is cancelled like the others, so no batch runs and no
        // further dialog needs an answer.
        shownBy("Apply actions", [&] { ApplyActionsFromItemMenu(explorer, QStringLiteral("IMG_0002.jpg")); });
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorTourScenario, AResizeGivesTheSizeItsFieldsAndCaptionsSay) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenTool(*editor, ekResize));
        auto* aspect = editor->OpenTool()->findChild<QCheckBox*>(TResizeToolPanelClass::AspectName);
        auto* width = editor->OpenTool()->findChild<QLineEdit*>(TResizeToolPanelClass::CustomWidthName);
        auto* height = editor->OpenTool()->findChild<QLineEdit*>(TResizeToolPanelClass::CustomHeightName);
        ASSERT_TRUE(aspect && width && height);
        // The sizes expected below hold only with the proportions kept, so this is checked before
        // anything is typed.
        ASSERT_TRUE(aspect->isChecked()) << "the aspect ratio is kept by default";
        // The typed width, and the height that keeps the picture's proportions, shown and made.
        Retype(width, QStringLiteral("300"));
        // From 800 x 600, a width of 300 gives 300 x 600 / 800 = 225. The field is compared at
        // once, while the picture is waited for.
        EXPECT_EQ(height->text(), QStringLiteral("225"));
        EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(300, 225); }))
            << editor->CurrentImage().width() << "x" << editor->CurrentImage().height();
        Retype(height, QStringLiteral("300"));
        // The other way round: a height of 300 gives 300 x 800 / 600 = 400.
        EXPECT_EQ(width->text(), QStringLiteral("400"));
        EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(400, 300); }))
            << editor->CurrentImage().width() << "x" << editor->CurrentImage().height();
        // 600 wide at most, 800 high at most.
        ASSERT_NO_FATAL_FAILURE(ChooseMode(*editor, QStringLiteral("Convert to 600x800")));
        // The smaller of 600 / 800 and 800 / 600 decides, so the factor is 0.75 and the picture
        // becomes 600 x 450, inside both limits.
        EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(600, 450); }))
            << editor->CurrentImage().width() << "x" << editor->CurrentImage().height();
        // With the proportions released, the same choice has to give exactly 600 x 800, and
        // without being chosen again.
        Click(aspect, QPoint(6, aspect->height() / 2));
        EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(600, 800); }))
            << editor->CurrentImage().width() << "x" << editor->CurrentImage().height();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(EditorTourScenario, OpeningAnUnreadableFileSaysSoWithoutAskingToSaveFirst) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);
    const QString garbage = QDir(folder).filePath(QStringLiteral("garbage.jpg"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray noise(4096, '\0');
    // A fixed pattern, the same in each run. It starts with 13 and 151, not with the bytes that
    // open a JPEG, and no value goes above 250.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    file.write(noise);
    file.close();
    Answer(QStringLiteral("Unable to load image"), ID_OK);
    // Closed unsaved at the end.
    Answer(QStringLiteral("save changes"), ID_NO);

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        ASSERT_NO_FATAL_FAILURE(OpenTool(*editor, ekResize));
        // A real change is made and applied, so the editor has something unsaved when the bad file
        // is opened; without it there would be no reason to ask about saving.
        Retype(editor->OpenTool()->findChild<QLineEdit*>(TResizeToolPanelClass::CustomWidthName),
               QStringLiteral("400"));
        ASSERT_TRUE(WaitFor([&] { return editor->CurrentImage().width() == 400; }));
        Click(Child(editor->OpenTool(), TToolsPanelClass::ApplyLinkName));
        // Two steps: the picture as opened and the resize.
        ASSERT_TRUE(WaitFor([&] { return editor->OpenTool() == nullptr && editor->History().Count() == 2; }));
        const QSize edited = editor->CurrentImage().size();

        const auto dialog = WhenFileDialogOpens(garbage);
        Click(Child(editor, EditorNames::Open));
        ASSERT_TRUE(WaitFor([&] { return *dialog && !Asked().empty(); })) << "nothing was said";
        // Leaves time for a second question to appear, so that the count below would notice it.
        Pause(200);
        // Has to come before the editor is closed, because closing brings the question about
        // saving and adds to this list.
        ASSERT_EQ(Asked().size(), 1u);
        EXPECT_TRUE(AskedAbout(Asked(), QStringLiteral("Unable to load image")))
            << "asked first: " << Asked().front().Request.Content.toStdString();
        // A file that fails to load must leave the edited picture in place, not an empty editor.
        EXPECT_EQ(editor->CurrentImage().size(), edited) << "the changes are gone";
        editor->close();
        EXPECT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
    });
    EXPECT_EQ(code, 0);
}

// The picture fits the view: the whole of it in sight at the zoom the title names.
void ExpectFitted(TImageEditor& editor, const char* how) {
    const QSize view = Child(&editor, EditorNames::View)->size();
    const QSize picture = editor.CurrentImage().size();
    // Outside zoom mode the editor fits the picture to the view by itself, so a mode left over
    // from the last picture is the first thing to rule out.
    EXPECT_FALSE(editor.IsZoomMode()) << how << ": the last picture's zoom was kept";
    const double zoom = editor.GetZoom();
    // One pixel is allowed for rounding when the scaled size is laid on whole pixels.
    EXPECT_LE(picture.width() * zoom, view.width() + 1) << how;
    EXPECT_LE(picture.height() * zoom, view.height() + 1) << how;
    // The title gives the zoom as a whole percentage: a zoom of 0.5 has to appear as 50%.
    EXPECT_TRUE(editor.windowTitle().contains(QString::number(qRound(zoom * 100)) + u'%'))
        << how << ": " << editor.windowTitle().toStdString();
}

TEST_F(EditorTourScenario, AnotherPictureOpenedIsShownWholeWhateverTheLastOnesZoom) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);
    // Twice the size of the first photo in each direction, so a zoom kept from that one would not
    // suit it.
    const QString big = MakePhoto(QDir(folder).filePath(QStringLiteral("Big.jpg")), 1, 1600, 1200);

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        // Called before each new picture, because the one before has just been shown fitted;
        // without zooming in again the second check would pass by itself.
        const auto zoomIn = [&] {
            for (int i = 0; i < 3; ++i)
                Click(Child(editor, EditorNames::ZoomIn));
            ASSERT_TRUE(editor->IsZoomMode());
        };
        ASSERT_NO_FATAL_FAILURE(zoomIn());
        const auto dialog = WhenFileDialogOpens(big);
        Click(Child(editor, EditorNames::Open));
        ASSERT_TRUE(WaitFor([&] { return *dialog && editor->GetFileName() == big; })) << "not opened";
        Pause(100);
        ExpectFitted(*editor, "opened");

        ASSERT_NO_FATAL_FAILURE(zoomIn());
        // The pixels are never set, as the size alone is checked. 300 x 200 matches neither photo,
        // so the wait below cannot be met by the picture already open.
        QApplication::clipboard()->setImage(QImage(QSize(300, 200), QImage::Format_RGB32));
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Paste"))->Found);
        ASSERT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(300, 200); }))
            << "not pasted";
        Pause(100);
        ExpectFitted(*editor, "pasted");
        editor->close();
        EXPECT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
    });
    EXPECT_EQ(code, 0);
}

// Plain character pointers, so the table below needs no conversion and Name can serve directly as
// part of the test's name.
struct TSavedPlace {
    const char* Name;
    const char* Folder; // under the home
};

// GoogleTest finds this by the type of its argument and uses it to print the parameter; otherwise
// it would show the bytes of the structure.
void PrintTo(const TSavedPlace& place, std::ostream* out) {
    *out << place.Name;
}

class EditorSaveInTheExplorer : public TScenario, public testing::WithParamInterface<TSavedPlace> {};

// Whether the explorer's preview shows the file's picture, landscape or portrait.
bool PreviewShows(TExplorer& explorer, const QString& fileName, bool portrait) {
    QImage shown;
    // True only if the preview has a picture for this very file and its orientation is the one
    // asked for. A square picture counts as landscape.
    return explorer.Form().PreviewTab().ShownPicture(fileName, shown) &&
           (shown.height() > shown.width()) == portrait;
}

TEST_P(EditorSaveInTheExplorer, ThePreviewShowsThePictureAsSaved) {
    const QString folder = HomePath(QString::fromUtf8(GetParam().Folder));
    const QString photo = MakePhotos(folder, 1).front();
    // A collection with a picture asks for no folders meanwhile.
    MakePhotos(HomePath(QStringLiteral("Pictures")), 1, 9);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        // The collection finishes its work on the new photos first, so a later change of the
        // preview comes from the save and not from that.
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        // The landscape preview has to be there before the edit; only then does the portrait one
        // afterwards prove that it was refreshed.
        ASSERT_TRUE(WaitFor([&] { return PreviewShows(explorer, photo, false); })) << "no preview";
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(editor, nullptr);
        ASSERT_NO_FATAL_FAILURE(ApplyRightTurn(*editor));
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        Click(Child(editor, EditorNames::Save));
        ASSERT_TRUE(WaitFor([&] { return *jpeg && editor->IsSaved(); }, 10000)) << "not saved";
        // Waited for instead of checked at once, as the explorer has to notice the save and load
        // the picture again.
        EXPECT_TRUE(WaitFor([&] { return PreviewShows(explorer, photo, true); }, 10000))
            << "the preview still shows the picture as it was";
    });
    EXPECT_EQ(code, 0);
    // The file itself is turned as well, so the preview did not merely show something the disk
    // does not hold.
    EXPECT_EQ(DecodedSize(photo), QSize(600, 800));
}

// The second folder lies beside Pictures instead of inside it, so the preview has to follow a save
// there too.
const TSavedPlace SavedPlaces[] = {
    {"InTheCollectionsFolders", "Pictures/Edit"},
    {"OutsideTheCollectionsFolders", "Elsewhere/Edit"},
};

// The function gives each case its readable name in place of a number. GoogleTest accepts letters,
// digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Editor, EditorSaveInTheExplorer, testing::ValuesIn(SavedPlaces),
                         [](const testing::TestParamInfo<TSavedPlace>& info) { return info.param.Name; });

struct TTargetAnswer {
    const char* Name;
    // One of the ID_ values that Answer() takes; it also decides which branch of the test waits
    // for the end.
    int Answer; // to each question whether to replace a target that is there
};

void PrintTo(const TTargetAnswer& answer, std::ostream* out) {
    *out << answer.Name;
}

class EditorBatchOverTargets : public TScenario, public testing::WithParamInterface<TTargetAnswer> {};

// The editor windows on screen.
int EditorsShown() {
    int shown = 0;
    // Goes through all top-level widgets, which include hidden ones, so an editor that exists but
    // is not visible is not counted.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TImageEditor*>(window) && window->isVisible())
            ++shown;
    return shown;
}

const QString KeptText = QStringLiteral("Not replaced");

TEST_P(EditorBatchOverTargets, EndsWithNoEditorLeftAndSaysWhatItKept) {
    const TTargetAnswer& c = GetParam();
    const QString folder = HomePath(QStringLiteral("Pictures/Batch"));
    MakePhotos(folder, 2);
    const QString out = HomePath(QStringLiteral("Pictures/Out"));
    // The targets are there already, from an earlier run.
    const QStringList targets = MakePhotos(out, 2);
    const QByteArray before = FileBytes(targets[0]) + FileBytes(targets[1]);
    const QString actionFile = HomePath(QStringLiteral("Turn.dbact"));
    ASSERT_TRUE(SaveActionsToFile(actionFile, {TurnStep}));
    // One question for both targets.
    Answer(QStringLiteral("exist already"), c.Answer);
    // The report is expected after a No alone, so its answer is set up for that case only.
    if (c.Answer == ID_NO)
        Answer(KeptText, ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        ASSERT_NO_FATAL_FAILURE(StartBatch(explorer, actionFile, out));
        if (c.Answer == ID_NO) {
            EXPECT_TRUE(WaitFor([&] { return AskedAbout(Asked(), KeptText); }, 60000))
                << "no word of the end";
            // The latest question is the report. It has to give the count and name both files by
            // their full path.
            const auto& last = Asked().back().Request.Content;
            EXPECT_TRUE(last.contains(QStringLiteral("0 of 2")) && last.contains(targets[0]) &&
                        last.contains(targets[1]))
                << last.toStdString();
        } else if (c.Answer == ID_YES) {
            // The files in the target folder began as 800 x 600, so 600 x 800 can come only from
            // the turn.
            EXPECT_TRUE(WaitFor([&] { return DecodedSize(targets[1]) == QSize(600, 800); }, 60000))
                << "the targets were not replaced";
        } else {
            // After a cancel there is nothing to wait for, neither a report nor a changed file, so
            // the run gets a fixed time in which it could still do something wrong.
            Pause(2000);
        }
        EXPECT_TRUE(WaitFor([] { return EditorsShown() == 0; })) << "the batch left its editor open";
    });
    EXPECT_EQ(code, 0);
    const auto replaceQuestions =
        std::count_if(Asked().begin(), Asked().end(), [](const TQuestion& question) {
            return question.Request.Content.contains(QStringLiteral("exist"));
        });
    // One question has to cover both targets, whichever answer is given; a question for each file
    // would make two.
    EXPECT_EQ(replaceQuestions, 1) << "not one question for the targets there";
    // The bytes are the same exactly when the answer was not Yes: No and Cancel must leave both
    // files untouched, and Yes must change at least one.
    EXPECT_EQ(FileBytes(targets[0]) + FileBytes(targets[1]) == before, c.Answer != ID_YES);
}

const TTargetAnswer TargetAnswers[] = {
    {"NoToTheQuestion", ID_NO},
    {"YesToTheQuestion", ID_YES},
    {"CancelToTheQuestion", ID_CANCEL},
};

INSTANTIATE_TEST_SUITE_P(Editor, EditorBatchOverTargets, testing::ValuesIn(TargetAnswers),
                         [](const testing::TestParamInfo<TTargetAnswer>& info) { return info.param.Name; });

// A picture processed into its own folder under its own name: the save dialog asks whether to replace
// it, and nothing asks again.
TEST_F(EditorTourScenario, ABatchOfOnePictureOverItselfAsksOnceWhetherToReplaceIt) {
    const QString folder = HomePath(QStringLiteral("Pictures/Batch"));
    const QString photo = MakePhotos(folder, 1).front();
    const QString actionFile = HomePath(QStringLiteral("Turn.dbact"));
    ASSERT_TRUE(SaveActionsToFile(actionFile, {TurnStep}));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        // A pointer to a pointer, because the inner flag is created only when the JPEG dialog
        // opens, while the outer one exists now and is shared by the handler and the wait below.
        auto target = std::make_shared<std::shared_ptr<bool>>();
        auto replaced = std::make_shared<int>(0);
        const auto file = WhenFileDialogOpens(actionFile);
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [=](QWidget* window) {
            // The save dialog comes next, and its own question whether to replace the picture.
            *target = WhenFileDialogOpens(photo);
            WhenWindowOpens(QStringLiteral("QMessageBox"), [replaced](QWidget* box) {
                ++*replaced;
                if (auto* yes = qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes))
                    yes->click();
            });
            // Clicked last: it lets the batch go on to the save dialog, whose two handlers must be
            // ready by then.
            Click(Child(window, JpegOptionsNames::Ok));
        });
        ASSERT_NO_FATAL_FAILURE(ApplyActionsFromItemMenu(explorer, QStringLiteral("IMG_0001.jpg")));
        // The order matters: *target is null until the JPEG dialog has opened, and it is tested
        // before **target reads the flag behind it.
        ASSERT_TRUE(WaitFor([&] { return *file && *jpeg && *target && **target; }))
            << "the batch's dialogs did not come";
        EXPECT_TRUE(WaitFor([&] { return DecodedSize(photo) == QSize(600, 800); }, 60000))
            << "the picture was not processed";
        EXPECT_TRUE(WaitFor([] { return EditorsShown() == 0; })) << "the batch left its editor open";
        // The save dialog's own question counts here, while the program's questions go to Asked(),
        // which the last line expects to be empty.
        EXPECT_EQ(*replaced, 1);
    });
    EXPECT_EQ(code, 0);
    // The message after the check is built only if it fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Asked().empty()) << "asked again: " << Asked().front().Request.Content.toStdString();
}

class EditorBatchScenario : public TScenario {
protected:
    // Runs the turn over the pictures named of `folder` into a new folder `out`, answers the program's
    // word with `said` and waits for it and for the run's editor to go; the program's exit code.
    int RunTurnUntilItSays(const QString& folder, const QStringList& names, const QString& out,
                           const QString& said) {
        // EXPECT and not ASSERT here, because a function that returns a value cannot use the
        // assertions that return early.
        EXPECT_TRUE(QDir().mkpath(out));
        const QString actionFile = HomePath(QStringLiteral("Turn.dbact"));
        EXPECT_TRUE(SaveActionsToFile(actionFile, {TurnStep}));
        Answer(said, ID_OK);
        return RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            explorer.Open(folder);
            ASSERT_NO_FATAL_FAILURE(StartBatch(explorer, actionFile, out, names));
            // The program's word marks the end of the run, so it is waited for with a long limit
            // before the editor windows are counted.
            EXPECT_TRUE(WaitFor([&] { return AskedAbout(Asked(), said); }, 60000))
                << "no word with " << said.toStdString();
            EXPECT_TRUE(WaitFor([] { return EditorsShown() == 0; })) << "the batch left its editor open";
        });
    }
};

// A cut JPEG among the pictures of a run: it is named as not processed, and nothing is written for it.
TEST_F(EditorBatchScenario, ABatchSaysThatACutPictureWasNotProcessedAndWritesNothingForIt) {
    const QString folder = HomePath(QStringLiteral("Pictures/Batch"));
    const QStringList photos = MakePhotos(folder, 2);
    QByteArray bytes = FileBytes(photos[1]);
    // Half of the file remains: it still begins like a JPEG and has its name in the folder, but
    // the picture in it is incomplete.
    bytes.truncate(bytes.size() / 2);
    QFile cut(photos[1]);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Makes sure the shortened file really is on disk, as the whole test rests on it.
    ASSERT_EQ(cut.write(bytes), bytes.size());
    cut.close();
    const QString out = HomePath(QStringLiteral("Pictures/Out"));

    const int code =
        RunTurnUntilItSays(folder, {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}, out,
                           QStringLiteral("could not be read"));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u);
    // The message names the cut picture by its full path, so the user can tell which one was left
    // out.
    EXPECT_TRUE(Asked().back().Request.Content.contains(photos[1]))
        << Asked().back().Request.Content.toStdString();
    // The intact picture beside it is still turned and written, so one bad file does not stop the
    // run.
    EXPECT_EQ(DecodedSize(QDir(out).filePath(QStringLiteral("IMG_0001.jpg"))), QSize(600, 800));
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("IMG_0002.jpg"))))
        << "a picture was written for the cut one";
}

// Two pictures of one name in other formats give one target: the run writes it once, from the first, and
// says why the second has none.
TEST_F(EditorBatchScenario, ABatchWritesATargetNameTwoPicturesShareOnceAndSaysSo) {
    const QString folder = HomePath(QStringLiteral("Pictures/Batch"));
    const QString photo = MakePhotos(folder, 1).front();
    const QString png = QDir(folder).filePath(QStringLiteral("IMG_0001.png"));
    // Made smaller than the photo on purpose, so that the size of the target shows which of the
    // two it was made from.
    ASSERT_TRUE(QImage(photo).scaled(400, 300).save(png));
    const QString out = HomePath(QStringLiteral("Pictures/Out"));

    const int code =
        RunTurnUntilItSays(folder, {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0001.png")}, out,
                           QStringLiteral("same name"));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(Asked().size(), 1u);
    // It is the PNG, second in the list, that gets no target and has to be named.
    EXPECT_TRUE(Asked().front().Request.Content.contains(png))
        << Asked().front().Request.Content.toStdString();
    // From the photo listed first, turned.
    EXPECT_EQ(DecodedSize(QDir(out).filePath(QStringLiteral("IMG_0001.jpg"))), QSize(600, 800));
}

} // namespace
