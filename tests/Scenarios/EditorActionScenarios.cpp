// Action lists as a user makes and replays them: every tool used on one picture, the list saved from the
// actions window and loaded on another picture, which then equals the same steps done there by hand;
// and a step whose inserted picture is gone, which says so in the editor and in the item menu's batch.
#include "EditorScenarioSupport.h"

#include "EffectsToolUnit.h"
#include "ImageHistoryUnit.h"
#include "InsertImageToolUnit.h"
#include "ResizeToolUnit.h"
#include "RotateToolUnit.h"
#include "TextToolUnit.h"
#include "ToolsUnit.h"
#include "UnitJPEGOptions.h"
#include "uActionFiles.h"
#include "uActionsForm.h"
#include "uDBListView.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>

#include <cmath>

using namespace Scenario;

namespace {

class EditorActionScenario : public TScenario {};

constexpr QSize SceneSize(400, 300);

// A noisy scene with two red eyes at (100, 100) and (300, 100); the seed changes the noise only.
QString MakeScene(const QString& fileName, quint32 seed) {
    QImage image(SceneSize, QImage::Format_RGB32);
    quint32 state = 2463534242u + seed * 7919u;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, qRgb(60 + int(state & 63), 90 + int((state >> 8) & 63), (x + y) & 255));
        }
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 30, 40));
    painter.drawEllipse(QPoint(100, 100), 18, 14);
    painter.drawEllipse(QPoint(300, 100), 18, 14);
    painter.end();
    EXPECT_TRUE(QDir().mkpath(QFileInfo(fileName).absolutePath()));
    EXPECT_TRUE(image.save(fileName, "PNG"));
    return fileName;
}

// The small picture the insert tool puts in.
QString MakeStamp(const QString& fileName) {
    QImage image(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, 255 - y * 6, (x * y) & 255));
    EXPECT_TRUE(QDir().mkpath(QFileInfo(fileName).absolutePath()));
    EXPECT_TRUE(image.save(fileName, "PNG"));
    return fileName;
}

// Apply, and the step in the history.
void Apply(TImageEditor& editor, int steps) {
    // The open tool's: the panels closed before may linger hidden until the events let them go.
    Click(Child(editor.OpenTool(), TToolsPanelClass::ApplyLinkName));
    ASSERT_TRUE(WaitFor([&] { return editor.OpenTool() == nullptr && editor.History().Count() == steps; }))
        << "step " << steps - 1 << " was not applied";
}

// The picture changed from `before` (a tool's preview arrived).
void WaitForPreview(TImageEditor& editor, const QImage& before) {
    ASSERT_TRUE(WaitFor([&] { return editor.CurrentImage() != before; })) << "no preview came";
}

constexpr int EveryToolSteps = 10; // the open step and nine tools

// Every tool once, as the user uses it, on the scene in the editor; `stamp` is the picture inserted.
void EveryToolByHand(TImageEditor& editor, const QString& stamp) {
    ASSERT_EQ(editor.CurrentImage().size(), SceneSize);
    ASSERT_EQ(editor.History().Count(), 1);

    // A frame dragged from outside the proposed one.
    OpenTool(editor, ekCrop);
    Drag(editor, {{4, 4}, {200, 150}, {364, 274}});
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 2));
    const QSize cropped = editor.CurrentImage().size();
    ASSERT_LT(cropped.width(), SceneSize.width());

    // Around the left eye.
    OpenTool(editor, ekRedEye);
    Drag(editor, {{72, 74}, {120, 118}});
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 3));

    // A text of its own with characters that end a recorded value, bigger than the default.
    OpenTool(editor, ekText);
    auto* memo = editor.OpenTool()->findChild<QPlainTextEdit*>(QStringLiteral("TextMemo"));
    ASSERT_NE(memo, nullptr);
    Click(memo);
    Key(memo, Qt::Key_A, Qt::ControlModifier);
    Type(memo, QStringLiteral("Lumoria; 1=2 [x] 50%"));
    auto* size = editor.OpenTool()->findChild<QComboBox*>(QStringLiteral("FontSizeList"));
    ASSERT_NE(size, nullptr);
    Retype(size->lineEdit(), QStringLiteral("28"));
    Drag(editor, {{150, 20}, {340, 90}});
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 4));

    // Two strokes.
    OpenTool(editor, ekBrush);
    Drag(editor, {{40, 200}, {120, 230}, {220, 190}, {300, 240}});
    Drag(editor, {{60, 150}, {90, 260}});
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 5));

    // A picture loaded from its file into a dragged rectangle.
    OpenTool(editor, ekInsertImage);
    const auto dialog = WhenFileDialogOpens(stamp);
    Click(Child(editor.OpenTool(), QStringLiteral("LoadImageButton")));
    ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no dialog for the picture to insert";
    Drag(editor, {{200, 150}, {330, 250}});
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 6));

    // A quarter turn right.
    OpenTool(editor, ekRotate);
    QImage before = editor.CurrentImage().copy();
    QRadioButton* right = nullptr;
    for (QRadioButton* button : editor.OpenTool()->findChildren<QRadioButton*>())
        if (button->text() == QStringLiteral("Rotate right"))
            right = button;
    ASSERT_NE(right, nullptr);
    // On its circle: the button is wider than what takes a click.
    Click(right, QPoint(6, right->height() / 2));
    ASSERT_NO_FATAL_FAILURE(WaitForPreview(editor, before));
    ASSERT_EQ(editor.CurrentImage().size(), cropped.transposed());
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 7));

    // Brighter by three clicks beside the slider's handle.
    OpenTool(editor, ekColors);
    before = editor.CurrentImage().copy();
    QWidget* brightness = Child(editor.OpenTool(), QStringLiteral("BrightnessBar"));
    for (int i = 0; i < 3; ++i)
        Click(brightness, QPoint(brightness->width() - 4, brightness->height() / 2));
    ASSERT_GT(static_cast<QSlider*>(brightness)->value(), 0) << "the slider did not move";
    ASSERT_NO_FATAL_FAILURE(WaitForPreview(editor, before));
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 8));

    // An effect run by a double click.
    OpenTool(editor, ekEffects);
    before = editor.CurrentImage().copy();
    auto* effects = dynamic_cast<TEffectsToolPanelClass*>(editor.OpenTool());
    ASSERT_NE(effects, nullptr);
    const QList<QStandardItem*> found = effects->Model()->findItems(QStringLiteral("Inverse"));
    ASSERT_EQ(found.size(), 1);
    effects->EffectsList()->scrollTo(found.front()->index());
    DoubleClick(effects->EffectsList()->viewport(),
                effects->EffectsList()->visualRect(found.front()->index()).center());
    ASSERT_NO_FATAL_FAILURE(WaitForPreview(editor, before));
    ASSERT_NO_FATAL_FAILURE(Apply(editor, 9));

    // Half the size, typed as a scale (the tool shows its own proposal first).
    const QSize shown = editor.CurrentImage().size();
    OpenTool(editor, ekResize);
    QRadioButton* scaleMode = nullptr;
    for (QRadioButton* button : editor.OpenTool()->findChildren<QRadioButton*>())
        if (button->text() == QStringLiteral("Scale"))
            scaleMode = button;
    ASSERT_NE(scaleMode, nullptr);
    Click(scaleMode, QPoint(6, scaleMode->height() / 2));
    auto* scale = editor.OpenTool()->findChild<QComboBox*>(TResizeToolPanelClass::ScaleBoxName);
    ASSERT_NE(scale, nullptr);
    Retype(scale->lineEdit(), QStringLiteral("50"));
    ASSERT_TRUE(WaitFor([&] { return editor.CurrentImage().size() == shown / 2; }))
        << "no resized preview came: " << editor.CurrentImage().width() << "x"
        << editor.CurrentImage().height() << " from " << shown.width() << "x" << shown.height() << ", scale "
        << scale->currentText().toStdString() << ", Scale " << scaleMode->isChecked() << " in "
        << editor.GetFileName().toStdString() << " replaying " << editor.IsReplaying();
    ASSERT_NO_FATAL_FAILURE(Apply(editor, EveryToolSteps));
}

// The action file loaded from the actions window and replayed.
void LoadActions(TImageEditor& editor, const QString& actionFile) {
    QWidget* window = ShowActions(editor);
    const auto dialog = WhenFileDialogOpens(actionFile);
    Click(Child(window, TActionsForm::LoadLinkName));
    ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no dialog for the action file";
    ASSERT_TRUE(WaitFor([&] { return !editor.IsReplaying() && editor.OpenTool() == nullptr; }, 60000))
        << "the replay did not end";
}

TEST_F(EditorActionScenario, AListOfEveryToolReplayedOnAnotherPictureEqualsTheSameStepsByHand) {
    const QString folder = HomePath(QStringLiteral("Pictures/Scenes"));
    MakeScene(QDir(folder).filePath(QStringLiteral("First.png")), 1);
    const QString second = MakeScene(QDir(folder).filePath(QStringLiteral("Second.png")), 2);
    const QString stamp = MakeStamp(HomePath(QStringLiteral("Pictures/Stamps/Stamp.png")));
    const QString actionFile = HomePath(QStringLiteral("EveryTool.dbact"));
    // Each editor is closed with its changes unsaved.
    for (int i = 0; i < 3; ++i)
        Answer(QStringLiteral("save changes"), ID_NO);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        // Each picture in an editor of its own, closed unsaved when done with.
        const auto closed = [](TImageEditor* editor) {
            editor->close();
            return WaitFor([&] { return !editor->isVisible(); });
        };
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("First.png"), SceneSize);
        ASSERT_NE(editor, nullptr);
        ASSERT_NO_FATAL_FAILURE(EveryToolByHand(*editor, stamp));
        QWidget* window = ShowActions(*editor);
        const auto saved = WhenFileDialogOpens(actionFile);
        Click(Child(window, TActionsForm::SaveLinkName));
        ASSERT_TRUE(WaitFor([&] { return *saved && QFileInfo::exists(actionFile); }))
            << "no action file written";
        ASSERT_TRUE(closed(editor));

        // The same steps by hand on the second picture.
        editor = OpenInEditor(explorer, QStringLiteral("Second.png"), SceneSize);
        ASSERT_NE(editor, nullptr);
        ASSERT_NO_FATAL_FAILURE(EveryToolByHand(*editor, stamp));
        const QImage byHand = editor->CurrentImage().copy();
        ASSERT_TRUE(closed(editor));

        // The list replayed on it.
        editor = OpenInEditor(explorer, QStringLiteral("Second.png"), SceneSize);
        ASSERT_NE(editor, nullptr);
        ASSERT_NO_FATAL_FAILURE(LoadActions(*editor, actionFile));
        EXPECT_EQ(editor->History().Count(), EveryToolSteps) << "steps were left out of the replay";
        const QImage replayed = editor->CurrentImage();
        QStringList recorded;
        LoadActionsFromFile(actionFile, recorded);
        ASSERT_EQ(replayed.size(), byHand.size())
            << recorded.join(u'\n').toStdString() << "\nby hand " << byHand.width() << "x" << byHand.height()
            << ", replayed " << replayed.width() << "x" << replayed.height();
        qint64 differing = 0;
        for (int y = 0; y < replayed.height(); ++y)
            for (int x = 0; x < replayed.width(); ++x)
                differing += replayed.pixel(x, y) != byHand.pixel(x, y);
        EXPECT_EQ(differing, 0) << "of " << replayed.width() * replayed.height() << " pixels";
    });
    EXPECT_EQ(code, 0);
}

// An insert step whose picture file is no more, as the program records it.
QString InsertStepOf(const QString& stamp) {
    return QStringLiteral("{") + InsertImageToolID +
           QStringLiteral(
               "}[FirstX=20;FirstY=20;SecondX=120;SecondY=90;Method=0;Transparency=100;ImageFile=") +
           QString::fromLatin1(QUrl::toPercentEncoding(stamp)) + QStringLiteral(";]");
}

TEST_F(EditorActionScenario, AStepWhosePictureIsGoneSaysWhichAndWhyInTheEditorAndInTheBatch) {
    const QString folder = HomePath(QStringLiteral("Pictures/Scenes"));
    const QString out = HomePath(QStringLiteral("Pictures/Out"));
    ASSERT_TRUE(QDir().mkpath(out));
    MakeScene(QDir(folder).filePath(QStringLiteral("First.png")), 1);
    MakeScene(QDir(folder).filePath(QStringLiteral("Second.png")), 2);
    const QString stamp = HomePath(QStringLiteral("Pictures/Stamps/Gone.png"));
    const QString actionFile = HomePath(QStringLiteral("Insert.dbact"));
    // A quarter turn right, then the picture that is gone.
    ASSERT_TRUE(SaveActionsToFile(actionFile, {QStringLiteral("{") + TRotateToolPanelClass::ToolID +
                                                   QStringLiteral("}[Angle=0;Action=3;BkColor=0;]"),
                                               InsertStepOf(stamp)}));
    // In the editor (closed unsaved), then once in the batch, which stops there.
    Answer(QStringLiteral("cannot be replayed"), ID_OK);
    Answer(QStringLiteral("save changes"), ID_NO);
    Answer(QStringLiteral("cannot be replayed"), ID_OK);
    // The batch's editor, holding the turn of the first picture unsaved, asks about it as the batch
    // ends.
    Answer(QStringLiteral("save changes"), ID_NO);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("First.png"), SceneSize);
        ASSERT_NE(editor, nullptr);
        ASSERT_NO_FATAL_FAILURE(LoadActions(*editor, actionFile));
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; })) << "the replay said nothing";
        const QString said = Asked().front().Request.Content;
        EXPECT_TRUE(said.contains(QStringLiteral("Step 2")) &&
                    said.contains(QStringLiteral("Insert image")) && said.contains(stamp))
            << said.toStdString();
        // The turn before it stays; nothing after it ran.
        EXPECT_EQ(editor->History().Count(), 2);
        EXPECT_EQ(editor->CurrentImage().size(), SceneSize.transposed());
        editor->close();
        ASSERT_TRUE(WaitFor([&] { return !editor->isVisible(); }));

        // The item menu's batch over both pictures: the message, and no picture written as if done.
        explorer.Select(QStringLiteral("First.png"));
        explorer.Select(QStringLiteral("Second.png"), Qt::ControlModifier);
        const auto target = WhenFileDialogOpens(out, QStringLiteral("Please select directory"));
        const auto file = WhenFileDialogOpens(actionFile);
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        ASSERT_NO_FATAL_FAILURE(ApplyActionsFromItemMenu(explorer, QStringLiteral("Second.png")));
        ASSERT_TRUE(WaitFor([&] { return *file && *jpeg && *target; })) << "the batch's dialogs did not come";
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 4; }, 60000)) << "the batch said nothing";
        EXPECT_TRUE(Asked().size() == 4 &&
                    Asked()[2].Request.Content.contains(QStringLiteral("cannot be replayed")))
            << "the batch did not say why it stopped";
        Pause(500);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty())
        << "written as if done: " << QDir(out).entryList(QDir::Files).join(u',').toStdString();
}

} // namespace
