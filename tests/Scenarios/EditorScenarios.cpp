// The image editor as a user meets it: opened from the explorer, a crop, saved over the picture.
#include "CollectionSupport.h"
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

using namespace Scenario;

namespace {

class EditorScenario : public TScenario {};

// Replaces the field's text as the user does: the whole text selected, then the new one typed.
void Retype(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    Click(edit);
    Key(edit, Qt::Key_A, Qt::ControlModifier);
    Type(edit, text);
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

        const auto choice =
            explorer.ChooseFromItemMenu(QStringLiteral("IMG_0001.jpg"), QStringLiteral("Image editor"));
        ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("TImageEditor"));
        ASSERT_TRUE(window) << "no editor window opened";
        auto* editor = static_cast<TImageEditor*>(window.data());
        QWidget* crop = Child(editor, EditorNames::ToolLink(ekCrop));
        ASSERT_NE(crop, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return crop->isEnabled() && editor->CurrentImage().size() == QSize(800, 600);
        })) << "the picture did not load into the editor";

        // The crop panel's fields size the frame from its first corner.
        Click(crop);
        auto* width = editor->findChild<QLineEdit*>(TCropToolPanelClass::FrameWidthEditName);
        auto* height = editor->findChild<QLineEdit*>(TCropToolPanelClass::FrameHeightEditName);
        ASSERT_TRUE(width && height) << "no crop panel opened";
        Retype(width, QStringLiteral("400"));
        Retype(height, QStringLiteral("300"));
        Click(Child(editor, TToolsPanelClass::ApplyLinkName));
        ASSERT_TRUE(WaitFor([&] { return editor->CurrentImage().size() == QSize(400, 300); }))
            << "the crop gave " << editor->CurrentImage().width() << "x" << editor->CurrentImage().height();

        // Save: the dialog proposes the picture's own name; the JPEG settings are taken as they are.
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
        Click(Child(editor, EditorNames::Save));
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

} // namespace
