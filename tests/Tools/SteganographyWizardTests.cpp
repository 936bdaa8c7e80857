/*
 * Drives the steganography wizard the way a user would: tests press its real buttons, while file
 * dialogs, password questions and message boxes are answered or recorded by test doubles. The
 * fixture installs those doubles in SetUp and writes carrier pictures and data files into a
 * temporary folder. GoToHidingStep takes a wizard from the landing step to a loaded hiding step,
 * and ExtractTo reads a result back through a second wizard, so most hiding tests end in a full
 * round trip. Scripted answers are consumed in the order they were queued, so each test must queue
 * them in the order the wizard asks.
 */
#include "FileDialogSupport.h"
#include "JpegToolSupport.h"
#include "ScreenshotSupport.h"
#include "StenographyTestSupport.h"
#include "StyleTestSupport.h"
#include "ToolsTestSupport.h"
#include "uBitmap.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uFormSteganography.h"
#include "uFrmCreateJPEGSteno.h"
#include "uFrmCreatePNGSteno.h"
#include "uFrmSteganographyLanding.h"
#include "uJPEGImage.h"
#include "uSessionPasswords.h"
#include "uSteganographyNames.h"
#include "uThemesUtils.h"
#include "uStrongCrypt.h"
#include "uTextFormats.h"
#include "uWizards.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <limits>

namespace {

using namespace SteganographyNames;

// Answers each password question from a script; "" (cancel) once it runs out.
class TScriptedPasswordForm : public TDBForm, public IRequestPasswordForm {
public:
    // The registry creates the form itself, so a test has no instance to set up; the script and
    // the counters are therefore static, and SetUp must empty them between tests.
    static inline QStringList Answers;
    static inline int Asked = 0;
    static inline quint32 LastCheck = 0;
    QString GetFormID() const override { return QStringLiteral("TestPassword"); }
    // Counts the question before looking for an answer, so Asked includes the cancelled ones.
    QString Next() {
        ++Asked;
        return Answers.isEmpty() ? QString() : Answers.takeFirst();
    }
    QString ForImage(const QString&) override { return Next(); }
    QString ForImageEx(const QString&, bool&) override { return Next(); }
    QString ForBlob(const QByteArray&, const QString&) override { return Next(); }
    // Keeps the check value it was asked with, so a test can compare it with the CRC of the
    // password used for hiding.
    QString ForFileWithHash(const QString&, quint32 check) override {
        LastCheck = check;
        return Next();
    }
    QString ForManyFiles(const QStringList&, quint32, bool&) override { return Next(); }
    // Deletion is deferred to the event loop, which is one reason TearDown runs events before the
    // base class is torn down.
    void InterfaceDestroyed() override { deleteLater(); }
};

// File dialogs answered in turn with a path and, for save dialogs, the chosen type.
class TScriptedDialogs : public IFileDialogService {
public:
    // FilterIndex counts from 1, as the save tests show: 1 picks NameFilters[0]. Open dialogs
    // leave it at 0.
    struct TAnswer {
        QString File;
        int FilterIndex = 0;
    };
    // Records the request before answering, so a dialog that gets no answer still shows up in
    // Requests. With an empty queue the answer stays default-constructed, which the tests use as a
    // cancelled dialog.
    TFileDialogAnswer Execute(const TFileDialogRequest& request) override {
        Requests.push_back(request);
        TFileDialogAnswer answer;
        if (!Answers.empty()) {
            answer.Accepted = true;
            answer.Files = {Answers.front().File};
            answer.FilterIndex = Answers.front().FilterIndex;
            Answers.pop_front();
        }
        return answer;
    }
    // A queue, not a map by dialog kind: an answer pushed for a dialog that does not open would be
    // taken by the next one that does.
    std::deque<TAnswer> Answers;
    std::vector<TFileDialogRequest> Requests;
};

// ASSERT macros need a void function, so a missing control is reported with EXPECT and its name,
// and the null pointer still goes back to the caller.
template <class T> T* Find(QWidget* window, const QString& name) {
    T* control = window->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
}

class SteganographyWizard : public TToolsTest {
protected:
    // The session passwords are cleared so that one remembered by an earlier test cannot open a
    // file silently and hide a missing question. The replaced dialog service is kept for TearDown,
    // because the service is global to the process.
    void SetUp() override {
        TToolsTest::SetUp();
        InitCiphers();
        SessionPasswords().ClearSession();
        FRegistry.RegisterFormInterface<ISteganographyForm, TFormSteganography>();
        FRegistry.RegisterFormInterface<IRequestPasswordForm, TScriptedPasswordForm>();
        TScriptedPasswordForm::Answers.clear();
        TScriptedPasswordForm::Asked = 0;
        Dialogs = std::make_shared<TScriptedDialogs>();
        FSavedDialogs = SetFileDialogService(Dialogs);
        ASSERT_TRUE(Folder.isValid());
    }
    void TearDown() override {
        SetFileDialogService(FSavedDialogs);
        SessionPasswords().ClearSession();
        // The windows free themselves once their interfaces are gone.
        ProcessEventsUntil([] { return false; }, 20);
        TToolsTest::TearDown();
    }

    // Returns the interface together with the window behind it. The caller must hold the first for
    // as long as it uses the second, since the window goes away with its interface.
    std::pair<std::shared_ptr<ISteganographyForm>, TFormSteganography*> NewWizard() {
        auto form = SteganographyForm(FRegistry);
        auto* window = dynamic_cast<TFormSteganography*>(form.get());
        if (window)
            window->SetFormRegistry(FRegistry);
        // Both point to one object: the pair exists because the public calls are made on the
        // interface and the control lookups on the widget.
        return {form, window};
    }

    QString Path(const QString& name) const { return Folder.filePath(name); }

    // The path comes back even if the file could not be written, so a failed write shows up later,
    // as a picture that does not load.
    QString WritePng(const QString& name, int width, int height) {
        const QString path = Path(name);
        WriteStenoTestFile(path, EncodeStenoRaster(StenoTestPicture(width, height), false));
        return path;
    }

    // The Exif segment is spliced into the finished bytes after encoding; the conversion test
    // later looks for it to see that metadata survives.
    QString WriteJpeg(const QString& name, int width, int height, bool withExif = false) {
        TJPEGImage jpeg;
        jpeg.Assign(TBitmap(StenoTestPicture(width, height)));
        QByteArray bytes = jpeg.SaveToBytes();
        if (withExif)
            bytes = JpegToolSupport::InsertSegments(bytes, JpegToolSupport::ExifSegment(1));
        return WriteStenoTestFile(Path(name), bytes);
    }

    QString WriteData(const QString& name, const QByteArray& bytes) {
        return WriteStenoTestFile(Path(name), bytes);
    }

    // A file that cannot be opened reads as empty, the same as an empty file, so tests that care
    // check for existence first.
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Leaves the landing step for the chosen hiding step and waits for its picture.
    TFrmStenoHidingStep* GoToHidingStep(TFormSteganography* window, const QString& image, bool jpegStep) {
        window->Landing()->SetImageFileName(image);
        // The choice is made after the picture is set, because setting a JPEG selects HideInJpeg
        // by itself and would override an earlier choice.
        Find<QRadioButton>(window, jpegStep ? HideInJpeg : HideInImage)->setChecked(true);
        // click() does nothing on a disabled button, so the manager is told of the new choice
        // before Next is pressed.
        window->Manager().Changed();
        Find<QPushButton>(window, Next)->click();
        // Null when the wizard did not arrive at a hiding step; callers turn that into a test
        // failure with ASSERT_NE.
        auto* step = dynamic_cast<TFrmStenoHidingStep*>(window->Manager().Current());
        if (!step)
            return nullptr;
        // The picture is loaded while events run, so labels, capacities and the Finish button are
        // not final until Busy() ends.
        EXPECT_TRUE(ProcessEventsUntil([step] { return !step->Busy(); }));
        return step;
    }

    // Runs ExtractData on a new wizard; the hidden file is saved to `saveAs`.
    bool ExtractTo(const QString& image, const QString& saveAs, bool* shown = nullptr) {
        auto [form, window] = NewWizard();
        // Queued before the call, since the save dialog opens inside ExtractData.
        Dialogs->Answers.push_back({saveAs});
        bool wasShown = false;
        // ExtractData runs events itself when it shows the window and would wait there for a user.
        // The timer polls from inside that loop, notes that the window appeared and closes it so
        // that the call can return.
        QTimer watch;
        // The init capture gives the structured binding a name of its own, which a lambda could
        // not capture directly before C++20.
        QObject::connect(&watch, &QTimer::timeout, [&, w = window] {
            if (w->isVisible()) {
                wasShown = true;
                w->close();
            }
        });
        watch.start(10);
        form->ExtractData(image);
        Dialogs->Answers.clear(); // an answer no dialog took
        if (shown)
            *shown = wasShown;
        // Success is judged by the file alone, not by a return value, so saveAs must not exist
        // beforehand or a failed extraction would look like a success.
        return QFileInfo::exists(saveAs);
    }

    // Comparing the whole list at once also checks how many boxes appeared and in what order.
    std::vector<QString> BoxTexts() const {
        std::vector<QString> texts;
        for (const auto& box : Boxes->Asked)
            texts.push_back(box.Content);
        return texts;
    }

    // Each test gets its own registry, so replaced form classes do not leak into other tests.
    TFormInterfaces FRegistry;
    std::shared_ptr<TScriptedDialogs> Dialogs;
    QTemporaryDir Folder;

private:
    std::shared_ptr<IFileDialogService> FSavedDialogs;
};

const QString NoDataText =
    QStringLiteral("The image does not contain hidden information, or this format is not supported!");

} // namespace

// Without hidden data the user is warned once and then lands in the wizard. The answer queued by
// ExtractTo is never taken: no save dialog may open, hence the empty Requests.
TEST_F(SteganographyWizard, ExtractWithoutDataWarnsThenShowsTheWizard) {
    const QString image = WritePng(QStringLiteral("plain.png"), 120, 120);
    bool shown = false;
    EXPECT_FALSE(ExtractTo(image, Path(QStringLiteral("out.bin")), &shown));
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content, NoDataText);
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Warning"));
    EXPECT_EQ(Boxes->Asked[0].Icon, TD_ICON_WARNING);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Dialogs->Requests.empty());
}

// Saves one carrier in both lossless formats and reads each result back. The pairs hold the
// extension and the dialog's filter number, counted from 1.
TEST_F(SteganographyWizard, RasterResultsAsBmpAndPngBothExtract) {
    const QByteArray hidden("a file worth hiding, twice over");
    const QString data = WriteData(QStringLiteral("secret.txt"), hidden);
    const QString image = WritePng(QStringLiteral("carrier.png"), 200, 160);
    for (const auto& [type, index] :
         {std::pair{QStringLiteral("bmp"), 1}, std::pair{QStringLiteral("png"), 2}}) {
        SCOPED_TRACE(type.toStdString());
        // Boxes of the previous pass would otherwise be counted in the size checks below.
        Boxes->Asked.clear();
        auto [form, window] = NewWizard();
        auto* step = GoToHidingStep(window, image, false);
        ASSERT_NE(dynamic_cast<TFrmCreatePNGSteno*>(step), nullptr);
        EXPECT_FALSE(Find<QPushButton>(window, Finish)->isEnabled()); // no data file yet
        EXPECT_EQ(Find<QLabel>(window, ImageSize)->text(), QStringLiteral("Image size: 200x160 px."));
        Dialogs->Answers.push_back({data});
        // A double click on the edit browses too.
        QLineEdit* edit = Find<QLineEdit>(window, DataFileName);
        // The event is built by hand with a local and a global position, and sent straight to the
        // edit, so the window does not have to be visible.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &doubleClick);
        EXPECT_EQ(Find<QLineEdit>(window, DataFileName)->text(), data);
        ASSERT_TRUE(Find<QPushButton>(window, Finish)->isEnabled());
        const QString result = Path(QStringLiteral("result_") + type); // the extension is appended
        Dialogs->Answers.push_back({result, index});
        Find<QPushButton>(window, Finish)->click();
        EXPECT_FALSE(window->isVisible());
        // The reference points into Requests, and ExtractTo below adds another request that may
        // move the elements, so it must not be used after that call.
        const TFileDialogRequest& save = Dialogs->Requests.back();
        ASSERT_EQ(save.NameFilters.size(), 2);
        EXPECT_TRUE(save.NameFilters[0].contains(QStringLiteral("*.bmp")));
        EXPECT_TRUE(save.NameFilters[1].contains(QStringLiteral("*.png")));
        // PNG is preselected in both passes, so the BMP chosen in the first pass is not carried
        // over to the next wizard.
        EXPECT_EQ(save.FilterIndex, 2);
        EXPECT_EQ(save.FileName, QStringLiteral("carrier.png"));
        // For bmp the dialog answers "result_bmp" and the wizard writes "result_bmp.bmp"; the end
        // message must name the completed path.
        const QString saved = result + u'.' + type;
        ASSERT_TRUE(QFileInfo::exists(saved));
        // The notice before the name is asked for, the end once the picture is written.
        ASSERT_EQ(Boxes->Asked.size(), 2u);
        EXPECT_EQ(Boxes->Asked[0].Content, QStringLiteral("Information in the file will not be encrypted!"));
        EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Information"));
        EXPECT_EQ(Boxes->Asked[1].Content,
                  QStringLiteral("The file \"%1\" was hidden in the picture \"%2\".").arg(data, saved));
        EXPECT_EQ(Boxes->Asked[1].Icon, TD_ICON_INFORMATION);

        Boxes->Asked.clear();
        const QString out = Path(QStringLiteral("back_") + type);
        // Starts as true so that the false expected below can only come from ExtractTo.
        bool shown = true;
        ASSERT_TRUE(ExtractTo(saved, out, &shown));
        EXPECT_FALSE(shown); // only the save dialog
        EXPECT_TRUE(Boxes->Asked.empty());
        EXPECT_EQ(Read(out), hidden);
        // The name stored in the picture is offered for saving, without the folder the data file
        // came from.
        EXPECT_EQ(Dialogs->Requests.back().FileName, QStringLiteral("secret.txt"));
    }
}

// Follows one password through hiding and extraction: it must be confirmed before Finish works,
// and the extraction passes its CRC to the question so that an answer can be checked before
// anything is decrypted.
TEST_F(SteganographyWizard, EncryptedDataAsksThePasswordByItsCheck) {
    const QString data = WriteData(QStringLiteral("s.bin"), "encrypted payload");
    const QString image = WritePng(QStringLiteral("c.png"), 160, 160);
    auto [form, window] = NewWizard();
    GoToHidingStep(window, image, false);
    Dialogs->Answers.push_back({data});
    Find<QPushButton>(window, ChooseFile)->click();
    Find<QCheckBox>(window, EncryptData)->setChecked(true);
    Find<QLineEdit>(window, Password)->setText(QStringLiteral("one"));
    Find<QLineEdit>(window, PasswordConfirm)->setText(QStringLiteral("two"));
    // "one" against "two" keeps Finish disabled; only an equal confirmation enables it.
    EXPECT_FALSE(Find<QPushButton>(window, Finish)->isEnabled());
    Find<QLineEdit>(window, PasswordConfirm)->setText(QStringLiteral("one"));
    ASSERT_TRUE(Find<QPushButton>(window, Finish)->isEnabled());
    Dialogs->Answers.push_back({Path(QStringLiteral("r.png")), 2});
    Find<QPushButton>(window, Finish)->click();
    ASSERT_TRUE(QFileInfo::exists(Path(QStringLiteral("r.png"))));
    // Encrypted: no warning, only the end.
    EXPECT_EQ(BoxTexts(),
              std::vector<QString>{QStringLiteral("The file \"%1\" was hidden in the picture \"%2\".")
                                       .arg(data, Path(QStringLiteral("r.png")))});

    // A cancelled question ends the extraction with false and saves nothing.
    auto [second, other] = NewWizard();
    // Called on the landing step directly to see its return value. The script is empty, so the
    // question is answered with "", and Asked being 1 shows that the password typed for hiding was
    // not silently reused.
    EXPECT_FALSE(other->Landing()->ExtractData(Path(QStringLiteral("r.png"))));
    EXPECT_EQ(TScriptedPasswordForm::Asked, 1);
    EXPECT_EQ(TScriptedPasswordForm::LastCheck, StenoPasswordCRC(QStringLiteral("one")));
    EXPECT_EQ(Dialogs->Requests.size(), 2u); // only the two of the hiding

    // The same file with the right answer gives the data back, so the refusal above came from the
    // cancelled question alone.
    TScriptedPasswordForm::Answers = {QStringLiteral("one")};
    EXPECT_TRUE(ExtractTo(Path(QStringLiteral("r.png")), Path(QStringLiteral("s.out"))));
    EXPECT_EQ(Read(Path(QStringLiteral("s.out"))), QByteArray("encrypted payload"));
}

// The JPEG step can append data to a JPEG as it is, but any other picture has to be converted
// first, so for the PNG the box is checked and locked.
TEST_F(SteganographyWizard, JpegPreselectsItsStepAndOtherPicturesMustConvert) {
    const QString jpeg = WriteJpeg(QStringLiteral("p.jpg"), 120, 90);
    const QString png = WritePng(QStringLiteral("p.png"), 120, 90);
    auto [form, window] = NewWizard();
    window->Landing()->SetImageFileName(jpeg);
    EXPECT_TRUE(Find<QRadioButton>(window, HideInJpeg)->isChecked());
    window->Landing()->SetImageFileName(png);
    EXPECT_TRUE(Find<QRadioButton>(window, HideInJpeg)->isChecked()); // a PNG changes no choice

    auto* step = GoToHidingStep(window, png, true);
    ASSERT_NE(dynamic_cast<TFrmCreateJPEGSteno*>(step), nullptr);
    auto* convert = Find<QCheckBox>(window, ConvertImage);
    EXPECT_TRUE(convert->isChecked());
    EXPECT_FALSE(convert->isEnabled());

    // Going back and choosing a JPEG must undo the lock that the PNG caused.
    Find<QPushButton>(window, Previous)->click();
    auto* again = GoToHidingStep(window, jpeg, true);
    ASSERT_NE(again, nullptr);
    // Looked up again, because the earlier pointer belongs to the step that was left with
    // Previous.
    convert = Find<QCheckBox>(window, ConvertImage);
    EXPECT_FALSE(convert->isChecked());
    EXPECT_TRUE(convert->isEnabled());
    // With no data file chosen and no conversion, the expected result is exactly as large as the
    // source file.
    EXPECT_EQ(Find<QLabel>(window, ResultSize)->text(),
              QStringLiteral("Result file size: ") + SizeInText(QFileInfo(jpeg).size()));
}

// The timer fires once HideData runs the event loop, reads the choice and closes the window so
// that the call returns. If no event loop ran, jpegChosen would stay false and the test would
// fail.
TEST_F(SteganographyWizard, HideDataOnAJpegShowsTheWizardWithItsStepChosen) {
    const QString jpeg = WriteJpeg(QStringLiteral("h.jpg"), 60, 60);
    auto [form, window] = NewWizard();
    bool jpegChosen = false;
    QTimer::singleShot(0, window, [&, w = window] {
        jpegChosen = w->findChild<QRadioButton*>(HideInJpeg)->isChecked();
        w->close();
    });
    form->HideData(jpeg);
    EXPECT_TRUE(jpegChosen);
}

TEST_F(SteganographyWizard, AStyleGivesTheWizardAndItsStepsItsWindowColour) {
    const QString jpeg = WriteJpeg(QStringLiteral("c.jpg"), 60, 60);
    {
        auto [form, window] = NewWizard();
        // The reference case, taken before a style is active; the inner block drops this wizard so
        // that it does not live on into the styled part.
        EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));
    }
    TActiveStyleScope styled(DistinctTestStyle());
    const QColor styleColour = Zarvik::ToQColor(DistinctColor(Zarvik::TStyleColor::scWindow));
    auto [form, window] = NewWizard();
    EXPECT_EQ(window->palette().color(QPalette::Window), styleColour);
    auto* step = GoToHidingStep(window, jpeg, true);
    ASSERT_NE(step, nullptr);
    // The step is checked as well as the window, because a palette set on the window alone would
    // not prove that its pages follow.
    EXPECT_EQ(step->palette().color(QPalette::Window), styleColour);
}

// A filter entry that leaves no room must refuse before a file dialog opens; one that leaves room
// must open the dialog with a matching size limit.
TEST_F(SteganographyWizard, BestSizeOnASmallPictureRefusesTheFileChoice) {
    const QString image = WritePng(QStringLiteral("small.png"), 100, 100);
    auto [form, window] = NewWizard();
    auto* step = dynamic_cast<TFrmCreatePNGSteno*>(GoToHidingStep(window, image, false));
    ASSERT_NE(step, nullptr);
    Find<QComboBox>(window, Filter)->setCurrentIndex(2);
    EXPECT_EQ(step->GetMaxDataSize(), 0);
    Find<QPushButton>(window, ChooseFile)->click();
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content, QStringLiteral("Please choose larger image for this action!"));
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Warning"));
    EXPECT_TRUE(Dialogs->Requests.empty());
    // Max size allows 49 * 49 - 552 bytes, and the dialog lists only what fits.
    Find<QComboBox>(window, Filter)->setCurrentIndex(0);
    // With 2-pixel blocks, 99 / 2 gives 49 blocks per side, so 2401 blocks less the 552-byte
    // header leave 1849 bytes.
    EXPECT_EQ(step->GetMaxDataSize(), 49 * 49 - 552);
    Find<QPushButton>(window, ChooseFile)->click();
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    ASSERT_TRUE(bool(Dialogs->Requests[0].ItemFilter));
    // The picture itself serves as the sample file. The filter is held to the same limit,
    // whichever side of it the encoded PNG falls on.
    EXPECT_TRUE(Dialogs->Requests[0].ItemFilter(QFileInfo(image)) ==
                (QFileInfo(image).size() <= 49 * 49 - 552));
}

TEST_F(SteganographyWizard, AFailedLoadGoesBackToTheLandingStep) {
    const QString broken = WriteData(QStringLiteral("broken.png"), "not a picture at all");
    auto [form, window] = NewWizard();
    window->Landing()->SetImageFileName(broken);
    Find<QPushButton>(window, Next)->click();
    // Step 0 is also where the wizard started, so it is the error box checked below that proves
    // the load was tried.
    ASSERT_TRUE(ProcessEventsUntil([w = window] { return w->Manager().CurrentStep() == 0; }));
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content, QStringLiteral("Unable to load image from file: ") + broken);
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Error"));
    EXPECT_EQ(Boxes->Asked[0].Icon, TD_ICON_ERROR);
}

TEST_F(SteganographyWizard, AnUnreadableDataFileStopsWithAnErrorAndSavesNothing) {
    const QString image = WritePng(QStringLiteral("u.png"), 160, 160);
    const QString data = WriteData(QStringLiteral("gone.bin"), "x");
    auto [form, window] = NewWizard();
    GoToHidingStep(window, image, false);
    Dialogs->Answers.push_back({data});
    Find<QPushButton>(window, ChooseFile)->click();
    // Deleted after it was chosen, so the step has accepted the name and only finds out when it
    // reads the file.
    QFile::remove(data);
    // The save answer is supplied so that a step which carried on regardless would really create
    // never.png.
    Dialogs->Answers.push_back({Path(QStringLiteral("never.png")), 2});
    window->Manager().Current()->Execute();
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("never.png"))));
    // The box before the error is the notice that the data will not be encrypted, since no
    // password was set.
    ASSERT_EQ(Boxes->Asked.size(), 2u);
    EXPECT_EQ(Boxes->Asked[1].Title, QStringLiteral("Error"));
    EXPECT_FALSE(window->Manager().Current()->Completed());
}

// Encrypted sources must not lead to plain results. The session password opens them without a
// question, and the same password must open every result again.
TEST_F(SteganographyWizard, EncryptedSourcesGiveEncryptedResults) {
    const QString password = QStringLiteral("session secret");
    SessionPasswords().AddForSession(password);
    const QByteArray hidden("hidden in an encrypted picture");
    const QString data = WriteData(QStringLiteral("d.txt"), hidden);
    // Sources and results get separate folders, so the final listing shows what the wizard itself
    // left behind.
    QDir().mkpath(Path(QStringLiteral("src")));
    const QString png = WritePng(QStringLiteral("src/e.png"), 180, 180);
    const QString jpeg = WriteJpeg(QStringLiteral("src/e.jpg"), 160, 120, true);
    // Encrypts the file in place; the same path is then used as the wizard's source.
    ASSERT_EQ(CryptGraphicFileV3(png, password, 0), CryptResultOk);
    ASSERT_EQ(CryptGraphicFileV3(jpeg, password, 0), CryptResultOk);
    ASSERT_TRUE(IsEncryptedFile(png));
    QDir().mkpath(Path(QStringLiteral("out")));

    // Convert matters only with JpegStep: it separates appending to the original bytes from
    // encoding the picture anew.
    struct TCase {
        const char* Name;
        QString Source;
        bool JpegStep;
        bool Convert;
        QString Result;
    };
    const TCase cases[] = {
        {"raster", png, false, false, Path(QStringLiteral("out/r.png"))},
        {"JPEG as it is", jpeg, true, false, Path(QStringLiteral("out/j.jpg"))},
        {"JPEG converted", jpeg, true, true, Path(QStringLiteral("out/c.jpg"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto [form, window] = NewWizard();
        ASSERT_NE(GoToHidingStep(window, c.Source, c.JpegStep), nullptr);
        if (c.JpegStep)
            Find<QCheckBox>(window, ConvertImage)->setChecked(c.Convert);
        Dialogs->Answers.push_back({data});
        Find<QPushButton>(window, ChooseFile)->click();
        // The filter number differs by step: 1 is JPEG in the JPEG step, while PNG is second in
        // the raster step.
        Dialogs->Answers.push_back({c.Result, c.JpegStep ? 1 : 2});
        Find<QPushButton>(window, Finish)->click();
        ASSERT_TRUE(QFileInfo::exists(c.Result));
        EXPECT_TRUE(IsEncryptedFile(c.Result));
        const QString back = c.Result + QStringLiteral(".back");
        ASSERT_TRUE(ExtractTo(c.Result, back));
        EXPECT_EQ(Read(back), hidden);
        // The extracted copy lies in the output folder too and has to go before that folder is
        // listed.
        QFile::remove(back);
        // Looks under the encryption of the converted result: a JPEG start marker, the Exif
        // segment near the front and a readable trailer at the end.
        if (c.Convert) {
            QBuffer plain;
            plain.open(QIODevice::ReadWrite);
            ASSERT_TRUE(DecryptFileToStream(c.Result, password, plain));
            const QByteArray bytes = plain.data();
            EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
            // The explicit length 6 keeps the two zero bytes, at which a plain C string would end.
            EXPECT_GE(bytes.indexOf(QByteArray("Exif\0\0", 6)), 0);
            EXPECT_LT(bytes.indexOf(QByteArray("Exif\0\0", 6)), 64);
            TStenoHeader header;
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            plain.seek(0);
            EXPECT_TRUE(ExtractJpegTrailer(plain, out, header));
        }
    }
    // Nothing in the output folder but the encrypted results.
    const QStringList outputs = QDir(Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    // entryList sorts by name by default, which gives c, j, r. Hidden files are listed too, so a
    // leftover temporary file would fail the test.
    EXPECT_EQ(outputs,
              (QStringList{QStringLiteral("c.jpg"), QStringLiteral("j.jpg"), QStringLiteral("r.png")}));
}

// Source and result are the same file, so the picture must be read completely before it is
// overwritten.
TEST_F(SteganographyWizard, APlainJpegSavedOverItsSourceKeepsThePicture) {
    const QString jpeg = WriteJpeg(QStringLiteral("self.jpg"), 96, 64);
    TJPEGImage before(Read(jpeg));
    ASSERT_NE(before.Decode(), TJPEGDecodeResult::Failed);
    // A deep copy, independent of the decoder object and of the file that is about to change.
    const QImage pixels = before.Bitmap().copy();
    const QString data = WriteData(QStringLiteral("n.txt"), "note");
    auto [form, window] = NewWizard();
    ASSERT_NE(GoToHidingStep(window, jpeg, true), nullptr);
    Dialogs->Answers.push_back({data});
    Find<QPushButton>(window, ChooseFile)->click();
    Dialogs->Answers.push_back({jpeg, 1});
    Find<QPushButton>(window, Finish)->click();
    TJPEGImage after(Read(jpeg));
    ASSERT_NE(after.Decode(), TJPEGDecodeResult::Failed);
    // Exact equality holds because the JPEG data is kept and only appended to; encoding it again
    // could change pixels.
    EXPECT_EQ(after.Bitmap(), pixels);
    const QString back = Path(QStringLiteral("n.back"));
    ASSERT_TRUE(ExtractTo(jpeg, back));
    EXPECT_EQ(Read(back), QByteArray("note"));
}

// The stored name comes from the picture, so only its last element may reach the save dialog. Both
// slash and backslash separate: "../../etc/passwd" becomes "passwd", "dir/" leaves nothing, and
// control characters are dropped.
TEST_F(SteganographyWizard, StoredNamesPresetOnlyTheirLastElement) {
    const struct {
        const char* Name;
        QString Stored;
        QString Preset;
    } cases[] = {
        {"plain", QStringLiteral("a.txt"), QStringLiteral("a.txt")},
        {"folders", QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {"backslashes", QStringLiteral("C:\\x\\y.doc"), QStringLiteral("y.doc")},
        {"control characters", QStringLiteral("a\x01\tb\x7f.txt"), QStringLiteral("ab.txt")},
        {"nothing left", QStringLiteral("dir/"), QString()},
        {"dot dot", QStringLiteral(".."), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StenoSafeFileName(c.Stored), c.Preset) << c.Name;
}

TEST_F(SteganographyWizard, JpegTrailerWithOtherVersionOrCRCWarns) {
    const QString jpeg = WriteJpeg(QStringLiteral("v.jpg"), 40, 40);
    const QByteArray base = Read(jpeg);
    // Builds picture bytes, then "abc", then a header whose fields the test may change after the
    // defaults are set.
    const auto withHeader = [&](const QString& name, const std::function<void(TStenoHeader&)>& change) {
        TStenoHeader header = EmptyStenoHeader();
        header.DataSize = 3;
        header.FileName = QStringLiteral("t.txt");
        header.DataCRC = 0x3610A686; // of "hello", not of "abc"
        change(header);
        return WriteStenoTestFile(Path(name), base + "abc" + WriteStenoHeader(header));
    };
    // An unknown version is reported with its number and nothing is saved.
    const QString version2 = withHeader(QStringLiteral("v2.jpg"), [](TStenoHeader& h) { h.Version = 2; });
    EXPECT_FALSE(ExtractTo(version2, Path(QStringLiteral("v2.out"))));
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral(
                  "The image contains hidden information, but this format is not supported (version = 2)!"));
    Boxes->Asked.clear();

    // Left unchanged, the header carries the CRC of other data. The bytes are still saved, and the
    // user is told that they do not match.
    const QString badCRC = withHeader(QStringLiteral("crc.jpg"), [](TStenoHeader&) {});
    EXPECT_TRUE(ExtractTo(badCRC, Path(QStringLiteral("crc.out"))));
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content,
              QStringLiteral("Information in the file is corrupted! Checksum did not match!"));
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Information"));
    EXPECT_EQ(Read(Path(QStringLiteral("crc.out"))), QByteArray("abc"));
    Boxes->Asked.clear();

    // A stored CRC of 0 means that none was recorded, so nothing is compared and no box appears.
    const QString noCRC = withHeader(QStringLiteral("nocrc.jpg"), [](TStenoHeader& h) { h.DataCRC = 0; });
    EXPECT_TRUE(ExtractTo(noCRC, Path(QStringLiteral("nocrc.out"))));
    EXPECT_TRUE(Boxes->Asked.empty());

    // An empty hidden file is offered as such.
    const QString empty = withHeader(QStringLiteral("empty.jpg"), [](TStenoHeader& h) {
        // With size 0 the bytes "abc" count as part of the picture, and the extracted file must
        // exist but be empty.
        h.DataSize = 0;
        h.DataCRC = 0;
    });
    EXPECT_TRUE(ExtractTo(empty, Path(QStringLiteral("empty.out"))));
    EXPECT_TRUE(Read(Path(QStringLiteral("empty.out"))).isEmpty());
}

TEST_F(SteganographyWizard, SizeFilteredDialogHidesFilesAboveTheLimit) {
    WriteData(QStringLiteral("small.bin"), QByteArray(10, 's'));
    WriteData(QStringLiteral("large.bin"), QByteArray(5000, 'l'));
    QDir().mkpath(Path(QStringLiteral("sub")));
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(Folder.path());
    // QFileSystemModel fills itself in the background, so the test waits for all three entries:
    // two files and a folder.
    ASSERT_TRUE(ProcessEventsUntil([&] { return model.rowCount(root) == 3; }));
    // The limit of 1000 keeps the 10-byte file and drops the 5000-byte one. The folder stays
    // whatever size it reports, so the user can still browse into it.
    QSortFilterProxyModel* proxy = CreateFileItemFilterProxy(
        [](const QFileInfo& file) { return StenoDataFileFits(file.size(), 1000); }, &model);
    proxy->setSourceModel(&model);
    QStringList listed;
    const QModelIndex proxyRoot = proxy->mapFromSource(root);
    for (int row = 0; row < proxy->rowCount(proxyRoot); ++row)
        listed << proxy->index(row, 0, proxyRoot).data().toString();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("small.bin"), QStringLiteral("sub")}));
    // 4 GiB is refused under the largest possible limit. The cast makes the product 64 bits wide,
    // as int would overflow.
    EXPECT_FALSE(StenoDataFileFits(qint64(4) * 1024 * 1024 * 1024, std::numeric_limits<qint64>::max()));
    // The limit itself still fits.
    EXPECT_TRUE(StenoDataFileFits(1000, 1000));
}

// Produces pictures of the three pages for people to look at; the checks only make sure that each
// step was reached.
TEST_F(SteganographyWizard, Screenshots) {
    const QString image = WritePng(QStringLiteral("shot.png"), 300, 200);
    const QString jpeg = WriteJpeg(QStringLiteral("shot.jpg"), 300, 200);
    auto [form, window] = NewWizard();
    window->Landing()->SetImageFileName(image);
    window->show();
    // The condition is never true, so this simply runs events up to its time limit to let the
    // window paint.
    ProcessEventsUntil([] { return false; }, 50);
    SaveScreenshot(*window, QStringLiteral("SteganographyLanding"));
    ASSERT_NE(GoToHidingStep(window, image, false), nullptr);
    SaveScreenshot(*window, QStringLiteral("SteganographyRasterStep"));
    Find<QPushButton>(window, Previous)->click();
    ASSERT_NE(GoToHidingStep(window, jpeg, true), nullptr);
    SaveScreenshot(*window, QStringLiteral("SteganographyJpegStep"));
    window->close();
}

// Covers the two ways a picture enters through a dialog: pressing Next on an empty landing step,
// and replacing the picture from within a hiding step.
TEST_F(SteganographyWizard, LandingAsksForAPictureWhenItHasNone) {
    const QString image = WritePng(QStringLiteral("chosen.png"), 140, 100);
    auto [form, window] = NewWizard();
    // Next without a picture: a cancelled dialog keeps the step.
    Find<QPushButton>(window, Next)->click();
    EXPECT_EQ(window->Manager().CurrentStep(), 0);
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_TRUE(Dialogs->Requests[0].Options & fdoForcePreviewPaneOn);
    // Chosen: the step moves on with it.
    Dialogs->Answers.push_back({image});
    Find<QPushButton>(window, Next)->click();
    EXPECT_EQ(window->Manager().CurrentStep(), 1);
    EXPECT_EQ(window->Landing()->ImageFileName(), image);
    auto* step = dynamic_cast<TFrmStenoHidingStep*>(window->Manager().Current());
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([step] { return !step->Busy(); }));

    // "Load other image" replaces the wizard's picture and loads it.
    const QString other = WritePng(QStringLiteral("other.png"), 90, 70);
    Dialogs->Answers.push_back({other});
    step->LoadOtherImage();
    // The same step loads again, so its pointer stays in use; the new name must also reach the
    // landing step, which holds the wizard's picture.
    ASSERT_TRUE(ProcessEventsUntil([step] { return !step->Busy(); }));
    EXPECT_EQ(window->Landing()->ImageFileName(), other);
    EXPECT_EQ(Find<QLabel>(window, ImageSize)->text(), QStringLiteral("Image size: 90x70 px."));
}

TEST_F(SteganographyWizard, FinishOnTheExtractionChoiceAsksForAnotherPicture) {
    const QString data = WriteData(QStringLiteral("x.txt"), "extracted by Finish");
    const QString image = WriteJpeg(QStringLiteral("x.jpg"), 50, 50);
    // Prepared without the wizard, with an empty password, so the extraction asks no question.
    ASSERT_TRUE(HideDataInJpegFile(data, image, image, QString()));
    auto [form, window] = NewWizard();
    // A picture without hidden data is set first. Success therefore shows that Finish used the
    // picture from its own dialog.
    window->Landing()->SetImageFileName(WritePng(QStringLiteral("ignored.png"), 50, 50));
    Find<QRadioButton>(window, Extract)->setChecked(true);
    Find<QCheckBox>(window, UseAnotherImage)->setChecked(true);
    auto* finish = Find<QPushButton>(window, Finish);
    ASSERT_TRUE(window->Manager().IsFinalStep()); // Finish stands in for Next
    ASSERT_TRUE(finish->isEnabled());
    // The order matters: first the picture to read, then the place to save to.
    Dialogs->Answers.push_back({image});
    Dialogs->Answers.push_back({Path(QStringLiteral("x.out"))});
    finish->click();
    ASSERT_EQ(Dialogs->Requests.size(), 2u);
    EXPECT_TRUE(Dialogs->Requests[0].NameFilters.join(u' ').contains(QStringLiteral("*.bmp")));
    EXPECT_EQ(Read(Path(QStringLiteral("x.out"))), QByteArray("extracted by Finish"));
    EXPECT_TRUE(window->Manager().IsFinished());
}
