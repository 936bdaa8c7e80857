// The image editor as a user meets it: opened from the explorer, a crop, saved over the picture.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "CropToolUnit.h"
#include "ToolsUnit.h"
#include "UnitJPEGOptions.h"
#include "uImageEditor.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

using namespace Scenario;

namespace {

class EditorScenario : public TScenario {};

// The crop link clicked; the panel's frame width and height fields, null when no panel opened.
std::pair<QLineEdit*, QLineEdit*> OpenCrop(TImageEditor& editor) {
    Click(Child(&editor, EditorNames::ToolLink(ekCrop)));
    return {editor.findChild<QLineEdit*>(TCropToolPanelClass::FrameWidthEditName),
            editor.findChild<QLineEdit*>(TCropToolPanelClass::FrameHeightEditName)};
}

TEST_F(EditorScenario, ACropSavedOverThePictureKeepsItsExifAndUpdatesItsRecord) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhotos(folder, 1).front();
    ASSERT_EQ(DecodedSize(photo), QSize(800, 600));
    // The program's own question before it overwrites; any other question fails the scenario.
    Answer(QStringLiteral("already exists"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_EQ(CurrentCollection().RecordsOf(photo), 1);

        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(editor, nullptr);

        // The crop panel's fields size the frame from its first corner.
        const auto [width, height] = OpenCrop(*editor);
        ASSERT_TRUE(width && height) << "no crop panel opened";
        Retype(width, QStringLiteral("400"));
        Retype(height, QStringLiteral("300"));
        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        ASSERT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(400, 300); }))
            << "the crop gave " << editor->CurrentImage().width() << "x" << editor->CurrentImage().height();

        // Save as: the dialog proposes the picture's own name; the JPEG settings are taken as they are.
        auto asked = std::make_shared<QStringList>();
        const auto dialog = WhenWindowOpens(QStringLiteral("QFileDialog"), [](QWidget* window) {
            Key(Child(window, QStringLiteral("fileNameEdit")), Qt::Key_Return);
        });
        // A second question of the dialog itself would ask the user twice.
        WhenWindowOpens(QStringLiteral("QMessageBox"), [asked](QWidget* window) {
            *asked << window->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            if (auto* yes = qobject_cast<QMessageBox*>(window)->button(QMessageBox::Yes))
                yes->click();
        });
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return editor->IsSaved(); })) << "the picture was not saved";
        EXPECT_TRUE(*dialog);
        EXPECT_TRUE(*jpeg);
        EXPECT_TRUE(asked->isEmpty()) << "the save dialog asked as well: " << asked->join(u' ').toStdString();

        EXPECT_TRUE(WaitFor([&] {
            const auto rows = CurrentCollection().Rows(
                QStringLiteral("SELECT Width, Height FROM ImageTable WHERE FFileName = ?"), {photo});
            return rows.size() == 1 && rows[0][0].toInt() == 400 && rows[0][1].toInt() == 300;
        })) << "the record keeps the old size";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(DecodedSize(photo), QSize(400, 300));
    EXPECT_EQ(ExifTag(photo, "Exif.Image.Make"), QStringLiteral("Olympus"));
    EXPECT_EQ(ExifTag(photo, "Exif.Image.Model"), QStringLiteral("E-M1"));
    EXPECT_FALSE(ExifTag(photo, "Exif.Photo.DateTimeOriginal").isEmpty());
    EXPECT_EQ(CurrentCollection().RecordsOf(photo), 1);
}

TEST_F(EditorScenario, AFrameDraggedOnThePictureIsWhatTheCropKeeps) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhotos(folder, 1).front();
    const QByteArray before = FileBytes(photo);
    // Closed unsaved: the crop stays out of the file.
    Answer(QStringLiteral("save changes"), ID_NO);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"));
        ASSERT_NE(editor, nullptr);
        const auto [width, height] = OpenCrop(*editor);
        ASSERT_TRUE(width && height) << "no crop panel opened";

        // The fitted picture lies centred in the view; the drag starts outside the frame the tool
        // proposes (a tenth in from each edge) and goes from picture point (20, 20) to (420, 320).
        QWidget* view = Child(editor, EditorNames::View);
        const double zoom = editor->GetZoom();
        const QPointF origin((view->width() - 800 * zoom) / 2, (view->height() - 600 * zoom) / 2);
        const auto onView = [&](QPoint picture) { return (origin + QPointF(picture) * zoom).toPoint(); };
        QTest::mousePress(view, Qt::LeftButton, {}, onView({20, 20}));
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(view, onView({20 + 40 * step, 20 + 30 * step}));
        QTest::mouseRelease(view, Qt::LeftButton, {}, onView({420, 320}));
        Pause(100);
        const int shownWidth = width->text().toInt(), shownHeight = height->text().toInt();
        const int slack = int(2 / zoom) + 2;
        EXPECT_NEAR(shownWidth, 400, slack) << width->text().toStdString();
        EXPECT_NEAR(shownHeight, 300, slack) << height->text().toStdString();

        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        EXPECT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(shownWidth, shownHeight); }))
            << "the crop gave " << editor->CurrentImage().width() << "x" << editor->CurrentImage().height()
            << " for a frame shown as " << shownWidth << "x" << shownHeight;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(photo), before);
}

} // namespace
