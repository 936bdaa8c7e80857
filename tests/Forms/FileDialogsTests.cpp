/*
 * Tests the file and folder dialogs through a recording service that replaces the real one, so
 * that all tests but the last run without a real dialog. A test sets the answer, runs a dialog or
 * folder picker, then checks both the request that reached the service and what the caller got
 * back. The picture tests add image files in a temporary folder and check the thumbnail or the
 * JPEG made from them. The last test runs the real Qt service and steers its dialog from a timer,
 * because Execute returns only when the dialog is closed.
 */
#include "UnitDBFileDialogs.h"
#include "WaitSupport.h"
#include "uPictureSelect.h"

#include "uBitmap.h"
#include "uFileAssociations.h"
#include "uJPEGImage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Answers every dialog at once with a fixed answer and keeps what it was asked.
class TAnsweringDialogs : public IFileDialogService {
public:
    TFileDialogAnswer Execute(const TFileDialogRequest& request) override {
        Requests.push_back(request);
        return Answer;
    }
    // Until a test sets it, this is a default-made answer, which several tests below rely on to
    // count as a cancelled dialog.
    TFileDialogAnswer Answer;
    std::vector<TFileDialogRequest> Requests;
};

// SetFileDialogService hands back the service it replaces. The setting outlives a single test, so
// TearDown must restore the old one or later tests would talk to this recorder.
class FileDialogs : public testing::Test {
protected:
    void SetUp() override { FPrevious = SetFileDialogService(FDialogs); }
    void TearDown() override { SetFileDialogService(FPrevious); }
    // The filter index counts from 1, as in SetFilterIndex. The default 0 stands for no known
    // filter, the same value NameFilterIndex gives for a filter it can't find.
    void Confirm(const QStringList& files, int filterIndex = 0) {
        FDialogs->Answer = TFileDialogAnswer{true, files, filterIndex};
    }

    std::shared_ptr<TAnsweringDialogs> FDialogs = std::make_shared<TAnsweringDialogs>();
    std::shared_ptr<IFileDialogService> FPrevious;
    // Made anew for each test and removed with its contents when the fixture goes.
    QTemporaryDir FDir;
};

// Filter text is a run of name|patterns pairs. "JPEG|*.jpg;*.jpeg|PNG images|*.png" has four
// pieces and so gives two name filters, with the semicolons turned into the spaces Qt expects.
// Patterns already in the name's parentheses are not added twice, and *.* becomes *, which in Qt
// also matches names without a dot. A fifth piece such as "Tail" has no patterns to pair with and
// gives no filter.
TEST(FileDialogFilters, PairsBecomeNameFiltersAndAnUnpairedTailIsDropped) {
    const struct {
        const char* Filter;
        QStringList Expected;
    } cases[] = {
        {"", {}},
        {"Lumoria Files (*.lumoria)|*.lumoria", {"Lumoria Files (*.lumoria)"}},
        {"JPEG|*.jpg;*.jpeg|PNG images|*.png",
         {QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("PNG images (*.png)")}},
        {"JPEG|*.jpg|PNG images|*.png|Tail",
         {QStringLiteral("JPEG (*.jpg)"), QStringLiteral("PNG images (*.png)")}},
        {"Only a name", {}},
        {"All (*.jpg, *.png)|*.jpg; *.png", {QStringLiteral("All (*.jpg *.png)")}},
        {"Pictures|*.jpg|All files (*.*)|*.*", {QStringLiteral("Pictures (*.jpg)"), QStringLiteral("All files (*)")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterToNameFilters(QString::fromLatin1(c.Filter)), c.Expected) << c.Filter;
}

TEST_F(FileDialogs, TheFilterIndexRoundTrips) {
    DBSavePictureDialog dialog;
    dialog.SetFilter(QStringLiteral("JPEG|*.jpg|PNG|*.png"));
    dialog.SetFilterIndex(2);
    EXPECT_EQ(dialog.Filter(), QStringLiteral("JPEG|*.jpg|PNG|*.png"));
    // The service sees two name filters with the second chosen, and tells the one the user took.
    Confirm({FDir.filePath(QStringLiteral("a.jpg"))}, 1);
    ASSERT_TRUE(dialog.Execute());
    const TFileDialogRequest& request = FDialogs->Requests.at(0);
    ASSERT_EQ(request.NameFilters.size(), 2);
    EXPECT_EQ(request.FilterIndex, 2);
    EXPECT_TRUE(request.Options & fdoForcePreviewPaneOn);
    EXPECT_EQ(request.Kind, TFileDialogKind::fdkSave);
    // Index 2 went out with the request and 1 came back, so the dialog must report the user's
    // choice and not the value set before.
    EXPECT_EQ(dialog.GetFilterIndex(), 1);
    // The filter at list position 1 gives index 2, and one that is not in the list gives 0.
    EXPECT_EQ(NameFilterIndex(request.NameFilters, request.NameFilters[1]), 2);
    EXPECT_EQ(NameFilterIndex(request.NameFilters, QStringLiteral("Other (*.x)")), 0);
}

TEST_F(FileDialogs, SetFileNameOpensInTheFolderAndProposesTheName) {
    DBSaveDialog dialog;
    dialog.SetFileName(QStringLiteral("/photos/2024/trip.lumoria"));
    // The result doesn't matter here, only the request: the path is split at its last slash into
    // folder and name.
    dialog.Execute();
    EXPECT_EQ(FDialogs->Requests.at(0).Directory, QStringLiteral("/photos/2024"));
    EXPECT_EQ(FDialogs->Requests.at(0).FileName, QStringLiteral("trip.lumoria"));
}

TEST_F(FileDialogs, OpenDialogHandsBackEveryChosenFile) {
    DBOpenDialog dialog;
    dialog.MultiSelectMode();
    Confirm({QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(FDialogs->Requests.at(0).Options & fdoAllowMultiSelect);
    // With several files chosen, FileName is the first of them.
    EXPECT_EQ(dialog.FileName(), QStringLiteral("/a.jpg"));
    EXPECT_EQ(dialog.Files(), QStringList({QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}));
}

TEST_F(FileDialogs, ACancelledDialogHandsBackNothing) {
    // The answer carries a file although it was not accepted, so the dialog has to go by Accepted
    // and not by whether the list is empty.
    FDialogs->Answer = TFileDialogAnswer{false, {QStringLiteral("/a.jpg")}, 1};
    DBOpenDialog dialog;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), QString());
    EXPECT_TRUE(dialog.Files().isEmpty());
}

TEST(FileDialogsWithoutService, EveryDialogCountsAsCancelled) {
    // Without the fixture the test has to keep the previous service itself and put it back at the
    // end.
    const auto previous = SetFileDialogService(nullptr);
    DBOpenDialog dialog;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(SelectFolderEx(nullptr, QStringLiteral("Folder"), QDir::homePath()), QString());
    SetFileDialogService(previous);
}

TEST_F(FileDialogs, CancelledFolderPickersGiveNothingOrTheInitialFolder) {
    EXPECT_EQ(SelectFolderEx(nullptr, QStringLiteral("Folder"), FDir.path()), QString());
    EXPECT_EQ(SelectFolder(nullptr, QStringLiteral("Folder")), QString());
    // Unlike the other two pickers, this one gives the initial folder back on a cancel instead of
    // an empty string.
    EXPECT_EQ(SelectDirectorySimple(nullptr, QStringLiteral("Folder"), FDir.path()), FDir.path());
    // Each asked for folders, with the title given.
    ASSERT_EQ(FDialogs->Requests.size(), 3u);
    for (const TFileDialogRequest& request : FDialogs->Requests) {
        EXPECT_TRUE(request.Options & fdoPickFolders);
        EXPECT_EQ(request.Title, QStringLiteral("Folder"));
    }
}

TEST_F(FileDialogs, ChosenFoldersEndWithoutOrWithASlash) {
    const QString chosen = FDir.filePath(QStringLiteral("inner"));
    // The answer ends with a slash. SelectFolderEx takes it off, while SelectDirectorySimple
    // returns the path with it.
    Confirm({chosen + QLatin1Char('/')});
    EXPECT_EQ(SelectFolderEx(nullptr, QString(), FDir.path()), chosen);
    EXPECT_EQ(SelectDirectorySimple(nullptr, QString(), FDir.path()), chosen + QLatin1Char('/'));
    // The root keeps its slash: cutting it would leave an empty string, which is the result of a
    // cancel.
    Confirm({QStringLiteral("/")});
    EXPECT_EQ(SelectFolderEx(nullptr, QString()), QStringLiteral("/"));
}

TEST_F(FileDialogs, AnExistingInitialFolderIsWhereThePickerStarts) {
    // The picker opens in the parent with the folder itself proposed, so /tmp/abc/ is asked for as
    // directory /tmp and name abc. The trailing slash must not count as an empty name. A missing
    // folder leaves the directory empty.
    SelectFolderEx(nullptr, QString(), FDir.path() + QLatin1Char('/'));
    SelectFolderEx(nullptr, QString(), FDir.filePath(QStringLiteral("missing")));
    const QFileInfo dir(FDir.path());
    EXPECT_EQ(FDialogs->Requests.at(0).Directory, dir.path());
    EXPECT_EQ(FDialogs->Requests.at(0).FileName, dir.fileName());
    EXPECT_EQ(FDialogs->Requests.at(1).Directory, QString());
}

class PictureSelect : public FileDialogs {
protected:
    // Runs once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }
    // The file name is fixed, so a second call within one test would overwrite the first picture.
    // The check is an EXPECT because an ASSERT can't be used in a function that returns a value.
    QString WriteJpeg(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = FDir.filePath(QStringLiteral("picture.jpg"));
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }
};

TEST_F(PictureSelect, AThumbnailFitsTheSize) {
    // The width is the tighter side: 400 by 200 scaled by a quarter is 100 by 50. The exact width
    // check shows that the thumbnail fills the box and isn't merely smaller than it.
    const QImage thumbnail = LoadPictureThumbnail(WriteJpeg(400, 200), 100, 100);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_LE(thumbnail.width(), 100);
    EXPECT_LE(thumbnail.height(), 100);
    EXPECT_EQ(thumbnail.width(), 100);
}

TEST_F(PictureSelect, AnUnreadableFileGivesNoThumbnail) {
    const QString broken = FDir.filePath(QStringLiteral("broken.jpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // Broken content and a missing file both end in a null image, not in an exception.
    EXPECT_TRUE(LoadPictureThumbnail(broken, 48, 48).isNull());
    EXPECT_TRUE(LoadPictureThumbnail(FDir.filePath(QStringLiteral("missing.jpg")), 48, 48).isNull());
}

TEST_F(PictureSelect, AChosenPictureBecomesASmallJpegInTheHolder) {
    Confirm({WriteJpeg(300, 300)});
    std::unique_ptr<TGraphic> holder;
    ASSERT_TRUE(SelectPictureForImage(holder, 75));
    // The cast gives nullptr for an empty holder as well as for another kind of graphic, so one
    // check covers both.
    const auto* jpeg = dynamic_cast<TJPEGImage*>(holder.get());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 48);
    EXPECT_EQ(jpeg->Height(), 48);
    EXPECT_EQ(jpeg->CompressionQuality(), 75);
    // The dialog offered the picture formats with a preview.
    EXPECT_FALSE(FDialogs->Requests.at(0).NameFilters.isEmpty());
    EXPECT_TRUE(FDialogs->Requests.at(0).Options & fdoForcePreviewPaneOn);
}

TEST_F(PictureSelect, ACancelledChoiceLeavesTheHolder) {
    auto holder = std::unique_ptr<TGraphic>(new TBitmap(QImage(2, 2, QImage::Format_RGB32)));
    // Kept only to compare addresses: a cancel must leave the very same object in the holder, not
    // an equal copy.
    const TGraphic* before = holder.get();
    EXPECT_FALSE(SelectPictureForImage(holder, 75));
    EXPECT_EQ(holder.get(), before);
    EXPECT_TRUE(SelectPictureThumbnail(48, 48).isNull());
}

TEST_F(PictureSelect, ThePictureDialogPreviewsTheCurrentFile) {
    const QString picture = WriteJpeg(300, 150);
    const auto qtDialogs = CreateQtFileDialogService();
    TFileDialogRequest request;
    request.Directory = FDir.path();
    request.NameFilters = FilterToNameFilters(QStringLiteral("JPEG|*.jpg"));
    request.Options = fdoForcePreviewPaneOn;
    bool previewed = false;
    // Queued before Execute, the timer fires inside the dialog's own event loop. The captured
    // locals stay alive because Execute does not return before the dialog closes.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                dialog = found;
        ASSERT_NE(dialog, nullptr);
        // The preview is looked up among the dialog's child widgets, which takes Qt's own dialog
        // and not the platform's.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // Sends the signal the dialog gives when the user moves to a file, so nothing has to be
        // clicked.
        emit dialog->currentChanged(picture);
        previewed = ProcessEventsUntil([dialog] {
            // The width range picks out the preview: the 300 wide picture must have been scaled to
            // 200 or less, and anything up to 100, such as a small icon, doesn't count.
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->pixmap().isNull() && label->pixmap().width() <= 200 &&
                    label->pixmap().width() > 100)
                    return true;
            return false;
        });
        // Closes the dialog, which lets Execute below return with an answer that is not accepted.
        dialog->reject();
    });
    const TFileDialogAnswer answer = qtDialogs->Execute(request);
    EXPECT_FALSE(answer.Accepted);
    EXPECT_TRUE(previewed);
}

} // namespace
