// The insert image tool in the editor: the placement of the picture, the clipboard's picture, the
// blend on Apply, loading a file (an encrypted one after its password question, a broken one).

#include "InsertImageToolUnit.h"
#include "ScreenshotSupport.h"
#include "ToolTestSupport.h"
#include "Zarvik.Controls.WebLink.h"
#include "uCryptFileFormat.h"
#include "uImageLoading.h"
#include "uSettings.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Opens the insert image tool on flat pictures and checks where its picture lands, how it is
// blended and what a failed load leaves behind. The tool takes its picture from the clipboard when
// it opens, from SetPicture or from a file chosen in the dialog; two points then span the area,
// and applying records both points and the settings as a history step. The clipboard, the password
// request and the tool's registration are shared by the whole process, so the fixture resets them
// around each test. A test must fill the clipboard, the dialog's files and the password request
// before the call that reads them.
class TAnsweredPassword : public IRequestImagePassword {
public:
    explicit TAnsweredPassword(QString password) : FPassword(std::move(password)) {}
    QString ForImage(const QString&) override {
        // Counts the questions, so that a test can tell a file opened with its password from one
        // opened without asking.
        ++Asked;
        return FPassword;
    }
    int Asked = 0;

private:
    QString FPassword;
};

QImage Flat(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_BGR888);
    // Passing a QColor makes fill convert it to the image's format; a plain integer would be taken
    // as a raw pixel value.
    image.fill(QColor(colour));
    return image;
}

// Registers the tool for one test and takes it away again. The clipboard is emptied before and
// after, because a picture left there would become the tool's picture on opening.
class InsertImageTool : public TEditorToolTest {
protected:
    void SetUp() override {
        TEditorToolTest::SetUp();
        RegisterInsertImageTool();
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        // Removed here so that the password given by one test does not answer for the next.
        SetImagePasswordRequest(nullptr);
        UnregisterEditorTool(ekInsertImage);
        TEditorToolTest::TearDown();
    }
    InsertImageToolPanelClass* Open(TImageEditor& editor) {
        return OpenTool<InsertImageToolPanelClass>(editor, ekInsertImage);
    }
};

TEST(InsertImagePlacement, FitsAndCentresThePicture) {
    // Rect is given by its two corners in either order, and its sides are their difference: 10 to
    // 140 is 130. For 400 x 300 the height is 130 * 300 / 400 = 97.5, rounded to 98, and the top
    // is 10 + (130 - 98) / 2 = 26. In the odd case the sides are 9, and half of 9 counted as 4 on
    // both sides of the centre leaves 8, while the fitted size stays 9 x 9. No width or no picture
    // gives an empty placement.
    const struct {
        const char* Name;
        QRect Rect;
        QSize Picture, Fitted;
        QRect Placement;
    } cases[] = {
        {"wide into a square",
         QRect(QPoint(10, 10), QPoint(140, 140)),
         {400, 300},
         {130, 98},
         QRect(10, 26, 130, 98)},
        {"tall, corners swapped",
         QRect(QPoint(140, 140), QPoint(10, 10)),
         {30, 40},
         {98, 130},
         QRect(26, 10, 98, 130)},
        {"an odd side loses a pixel", QRect(QPoint(0, 0), QPoint(9, 9)), {10, 10}, {9, 9}, QRect(0, 0, 8, 8)},
        {"zero width", QRect(QPoint(5, 5), QPoint(5, 50)), {400, 300}, {}, QRect()},
        {"no picture", QRect(QPoint(5, 5), QPoint(50, 50)), {}, {}, QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared inside the loop, so a size left by the case before cannot pass for this one's.
        QSize fitted;
        EXPECT_EQ(InsertImagePlacement(c.Rect, c.Picture, fitted), c.Placement);
        EXPECT_EQ(fitted, c.Fitted);
    }
}

TEST_F(InsertImageTool, TheClipboardsPictureIsBlendedIntoThePlacement) {
    // Must come before the tool is opened, which is when the clipboard is read.
    QGuiApplication::clipboard()->setImage(Flat(40, 30, qRgb(255, 0, 0)));
    TImageEditor* editor = EditorWith(Flat(200, 150, qRgb(255, 255, 255)));
    InsertImageToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->Picture().size(), QSize(40, 30));
    EXPECT_EQ(tool->TransparencyBar()->value(), 100);
    EXPECT_EQ(tool->TransparencyCaption()->text(), QStringLiteral("Transparency [100]"));
    EXPECT_EQ(tool->MethodList()->count(), 8);
    // The points are in picture coordinates. They span 80 x 80, into which the 40 x 30 picture is
    // enlarged to 80 x 60, centred at (20, 30).
    tool->SetFirstPoint({20, 20});
    tool->SetSecondPoint({100, 100});
    // Redraws the view, so that the buffer read below contains the tool's preview.
    editor->RecteareImageProc();
    // Shown at once on the view: the picture sits unzoomed in the middle of the view.
    const QImage& view = editor->ViewBuffer();
    // Counts the exact blended colour, which neither the white picture nor the clipboard's pure
    // red has. The placement covers x from 20 to 99, so its left column is the one that shares the
    // frame's line.
    int red = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            red += view.pixel(x, y) == qRgb(255, 1, 1);
    // All of the 80 x 60 placement but the frame's left column over it.
    EXPECT_EQ(red, 80 * 60 - 60);
    // The screenshot has to be taken before applying, while the tool and its frame are still
    // there.
    editor->resize(900, 600);
    SaveScreenshot(*editor, QStringLiteral("editor-insert"));
    tool->MakeImage();
    ASSERT_EQ(editor->History().Count(), 2);
    // The placement and the blend; a picture given, not loaded from a file, has no file to record.
    EXPECT_EQ(
        editor->History().Actions(1),
        QStringLiteral("{") + InsertImageToolID +
            QStringLiteral(
                "}[FirstX=20;FirstY=20;SecondX=100;SecondY=100;Method=0;Transparency=100;ImageFile=;]"));
    // 80 x 60 at (20, 30): overlay at 100 gives (255 I + 2 T) shr 8.
    const QImage& result = editor->CurrentImage();
    // Red over white: red is (65025 + 510) shr 8 = 255, green and blue are 510 shr 8 = 1. The next
    // two pixels are opposite corners of the placement, and the last three lie one pixel above,
    // below and to the right of it.
    EXPECT_EQ(result.pixel(50, 50), qRgb(255, 1, 1));
    EXPECT_EQ(result.pixel(20, 30), qRgb(255, 1, 1));
    EXPECT_EQ(result.pixel(99, 89), qRgb(255, 1, 1));
    EXPECT_EQ(result.pixel(50, 29), qRgb(255, 255, 255));
    EXPECT_EQ(result.pixel(50, 90), qRgb(255, 255, 255));
    EXPECT_EQ(result.pixel(100, 50), qRgb(255, 255, 255));
}

TEST_F(InsertImageTool, WithoutAPictureOrAreaNothingIsDrawn) {
    TImageEditor* editor = EditorWith(Flat(100, 80, qRgb(255, 255, 255)));
    InsertImageToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->Picture().isNull());
    QImage picture = Flat(100, 80, qRgb(10, 20, 30));
    // A copy of its own to compare with, as DoEffect draws into the picture it is given.
    const QImage before = picture.copy();
    tool->DoEffect(picture, QRect(QPoint(10, 10), QPoint(60, 60)), true);
    EXPECT_EQ(picture, before);
    tool->SetPicture(Flat(20, 20, qRgb(0, 0, 255)));
    // An area without width, then one without height, with the last argument both true and false:
    // neither may draw.
    tool->DoEffect(picture, QRect(QPoint(10, 10), QPoint(10, 60)), true);
    tool->DoEffect(picture, QRect(QPoint(10, 10), QPoint(60, 10)), false);
    EXPECT_EQ(picture, before);
    // Past the picture's edges: clipped.
    tool->DoEffect(picture, QRect(QPoint(-500, -400), QPoint(700, 600)), true);
    EXPECT_EQ(picture.size(), QSize(100, 80));
    // Blue over (10, 20, 30): (65025 + 60) shr 8 = 254, while red gives 20 shr 8 = 0 and green 40
    // shr 8 = 0.
    EXPECT_EQ(picture.pixel(50, 40), qRgb(0, 0, 254));
    // Drawn over the result of the call before, not over a fresh picture.
    tool->DoEffect(picture, QRect(QPoint(-500, -400), QPoint(700, 600)), false);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
    // A larger picture is reduced into its 130 x 98 placement at (10, 26).
    picture = before.copy();
    tool->SetPicture(Flat(400, 300, qRgb(0, 255, 0)));
    tool->DoEffect(picture, QRect(QPoint(10, 10), QPoint(140, 140)), true);
    // Green is (65025 + 40) shr 8 = 254. Then come the placement's first pixel, which must be
    // covered, and the row just above it, which must keep the old colour.
    EXPECT_EQ(picture.pixel(75, 75), qRgb(0, 254, 0));
    EXPECT_EQ(picture.pixel(10, 26), qRgb(0, 254, 0));
    EXPECT_EQ(picture.pixel(75, 25), qRgb(10, 20, 30));
}

TEST_F(InsertImageTool, AnEncryptedFileLoadsAfterItsPasswordIsGiven) {
    const QString password = QStringLiteral("open sesame");
    const QString plain = WritePicture(QStringLiteral("plain.png"), Flat(64, 48, qRgb(0, 200, 0)));
    const QString locked = Path(QStringLiteral("locked.png"));
    {
        // The inner block closes both files, so the encrypted one is completely written before the
        // tool reads it.
        QFile in(plain), out(locked);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(EncryptStreamV3(in, out, password));
    }
    const auto question = std::make_shared<TAnsweredPassword>(password);
    SetImagePasswordRequest(question);
    TImageEditor* editor = EditorWith(Flat(100, 80, qRgb(255, 255, 255)));
    InsertImageToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    Dialogs->Files = {locked};
    EXPECT_TRUE(tool->LoadImage());
    // At least once: the test does not fix how often the password is asked during one load.
    EXPECT_GE(question->Asked, 1);
    ASSERT_EQ(tool->Picture().size(), QSize(64, 48));
    EXPECT_EQ(tool->Picture().pixel(5, 5), qRgb(0, 200, 0));
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_FALSE(Dialogs->Requests[0].NameFilters.isEmpty());
    EXPECT_TRUE(Boxes->Asked.empty());
}

TEST_F(InsertImageTool, ABrokenFileKeepsThePictureAndSaysSo) {
    const QString broken = Path(QStringLiteral("broken.jpg"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes FF D8 FF open a JPEG file, so the content looks like a picture by its start
        // and fails when decoded. The space after the last escape ends it; a hex digit there would
        // be read as part of it.
        file.write("\xFF\xD8\xFF this is not a picture");
    }
    QGuiApplication::clipboard()->setImage(Flat(10, 10, qRgb(1, 2, 3)));
    TImageEditor* editor = EditorWith(Flat(100, 80, qRgb(255, 255, 255)));
    InsertImageToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    // One file for two loads: the first uses it up, so the second finds no answer and counts as
    // cancelled.
    Dialogs->Files = {broken};
    EXPECT_FALSE(tool->LoadImage());
    EXPECT_EQ(tool->Picture().size(), QSize(10, 10));
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_TRUE(Boxes->Asked[0].Content.contains(broken));
    // A cancelled dialog changes nothing and says nothing.
    EXPECT_FALSE(tool->LoadImage());
    EXPECT_EQ(Boxes->Asked.size(), 1u);
}

TEST_F(InsertImageTool, TheTransparencyIsSavedAndReadBack) {
    TImageEditor* editor = EditorWith(Flat(100, 80, qRgb(255, 255, 255)));
    InsertImageToolPanelClass* tool = Open(*editor);
    ASSERT_NE(tool, nullptr);
    tool->TransparencyBar()->setValue(35);
    EXPECT_EQ(tool->TransparencyCaption()->text(), QStringLiteral("Transparency [35]"));
    // Emitting the link's signal stands for a click; the link is found by its object name. Saving
    // leaves the panel open, so it is closed by its own link before a new one reads the value
    // back.
    emit tool->findChild<Zarvik::TWebLink*>(TToolsPanelClass::SaveSettingsLinkName)->OnClick(nullptr);
    emit tool->findChild<Zarvik::TWebLink*>(TToolsPanelClass::CloseLinkName)->OnClick(nullptr);
    InsertImageToolPanelClass* again = Open(*editor);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->TransparencyBar()->value(), 35);
    EXPECT_EQ(again->MethodList()->currentIndex(), 0);
}

} // namespace
