// A picture with transparent parts through the image editor: saved as it is, turned, cut or scaled,
// as a PNG or a TIFF, it keeps its transparency where the pixels went.
#include "EditorScenarioSupport.h"

#include "CropToolUnit.h"
#include "ResizeToolUnit.h"
#include "uFreeImageImage.h"

#include <FreeImage.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>

#include <functional>

using namespace Scenario;

namespace {

class EditorTransparencyScenario : public TScenario {};

// 400 x 300: the left half clear, the right half opaque red, a half-clear blue band along the top.
QImage TransparentPicture() {
    QImage picture(400, 300, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y,
                             y < 40    ? qRgba(0, 0, 255, 128)
                             : x < 200 ? qRgba(0, 0, 0, 0)
                                       : qRgba(255, 0, 0, 255));
    return picture;
}

// A saved file's pixels with their alpha: a TIFF as FreeImage reads it (the program shows TIFF files
// opaque), a PNG as Qt does.
QImage SavedPicture(const QString& fileName) {
    if (fileName.endsWith(QStringLiteral(".tif"))) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const TFreeImageBitmap bitmap = FreeImageLoad(FIF_TIFF, file, 0);
        return bitmap ? FreeImageToPicture(bitmap.get()).convertToFormat(QImage::Format_ARGB32) : QImage();
    }
    return QImage(fileName).convertToFormat(QImage::Format_ARGB32);
}

void ScaleToHalf(TImageEditor& editor) {
    QComboBox* scale = OpenScaleBox(editor);
    ASSERT_NE(scale, nullptr);
    Retype(scale->lineEdit(), QStringLiteral("50"));
    ASSERT_TRUE(WaitFor([&] { return editor.CurrentImage().size() == QSize(200, 150); })) << "no scale";
    Click(Child(editor.OpenTool(), TToolsPanelClass::ApplyLinkName));
    ASSERT_TRUE(WaitFor([&] { return editor.OpenTool() == nullptr; })) << "the scale was not applied";
}

// The crop's frame typed as 200 x 200 from where the tool puts its first corner (40, 30), applied.
void CropFrame(TImageEditor& editor) {
    Click(Child(&editor, EditorNames::ToolLink(ekCrop)));
    auto* width = editor.findChild<QLineEdit*>(TCropToolPanelClass::FrameWidthEditName);
    auto* height = editor.findChild<QLineEdit*>(TCropToolPanelClass::FrameHeightEditName);
    ASSERT_TRUE(width && height) << "no crop panel opened";
    Retype(width, QStringLiteral("200"));
    Retype(height, QStringLiteral("200"));
    auto* frame = dynamic_cast<IEditorRectTool*>(editor.OpenTool());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->RectState().FirstPoint, QPoint(40, 30)) << "the frame starts elsewhere";
    Click(Child(editor.OpenTool(), TToolsPanelClass::ApplyLinkName));
    ASSERT_TRUE(WaitFor([&] { return editor.CurrentImage().size() == QSize(200, 200); }))
        << "the crop was not applied";
}

struct TTransparencyCase {
    const char* Name;
    std::function<void(TImageEditor&)> Step;
    const char* SavedName;
    // Where a clear, an opaque and a half-clear pixel of the original are found after the step.
    QSize Size;
    QPoint Clear, Opaque, Half;
};

void PrintTo(const TTransparencyCase& c, std::ostream* out) {
    *out << c.Name;
}

class EditorTransparencyRows : public EditorTransparencyScenario,
                               public testing::WithParamInterface<TTransparencyCase> {};

TEST_P(EditorTransparencyRows, APictureWithTransparencySavedFromTheEditorKeepsItWhereThePixelsWent) {
    const TTransparencyCase& c = GetParam();
    const QString folder = HomePath(QStringLiteral("Pictures/Clear"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString source = QDir(folder).filePath(QStringLiteral("clear.png"));
    ASSERT_TRUE(TransparentPicture().save(source));
    const QString saved = QDir(folder).filePath(QString::fromLatin1(c.SavedName));

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("clear.png"), QSize(400, 300));
        ASSERT_NE(editor, nullptr);
        if (c.Step)
            ASSERT_NO_FATAL_FAILURE(c.Step(*editor));
        const auto dialog = WhenFileDialogOpens(saved);
        ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
        ASSERT_TRUE(WaitFor([&] { return *dialog && QFileInfo::exists(saved); }, 20000)) << "not saved";
        EXPECT_TRUE(WaitFor([&] { return editor->IsSaved(); }));
    });
    EXPECT_EQ(code, 0);
    const QImage result = SavedPicture(saved);
    ASSERT_EQ(result.size(), c.Size);
    EXPECT_TRUE(result.hasAlphaChannel()) << "the saved file has no transparency";
    EXPECT_EQ(qAlpha(result.pixel(c.Clear)), 0) << "the clear part became opaque";
    EXPECT_EQ(qAlpha(result.pixel(c.Opaque)), 255);
    EXPECT_EQ(qRed(result.pixel(c.Opaque)), 255);
    EXPECT_NEAR(qAlpha(result.pixel(c.Half)), 128, 3) << "the half-clear band is not half clear";
}

const TTransparencyCase TransparencyCases[] = {
    {"AsItIs", {}, "same.png", QSize(400, 300), QPoint(50, 150), QPoint(350, 150), QPoint(300, 10)},
    // Turned right: the top band is now the right edge, the clear half the top.
    {"TurnedRight", [](TImageEditor& editor) { ApplyRightTurn(editor); }, "turned.png", QSize(300, 400),
     QPoint(150, 50), QPoint(150, 350), QPoint(290, 300)},
    {"CutAsTiff", CropFrame, "cut.tif", QSize(200, 200), QPoint(50, 100), QPoint(180, 100), QPoint(100, 5)},
    {"ScaledToHalf", ScaleToHalf, "half.png", QSize(200, 150), QPoint(25, 75), QPoint(175, 75),
     QPoint(150, 5)},
};

INSTANTIATE_TEST_SUITE_P(Steps, EditorTransparencyRows, testing::ValuesIn(TransparencyCases),
                         [](const testing::TestParamInfo<TTransparencyCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
