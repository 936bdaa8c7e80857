// A picture changed by another program while the editor has it open: the editor's save does not write
// over that change without a word; it asks, and does what the answer says.
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "ImageHistoryUnit.h"
#include "ToolsUnit.h"
#include "UnitJPEGOptions.h"

#include <QDir>

using namespace Scenario;

namespace {

// Runs one scenario three times, once for each answer to the question the editor asks when the
// picture's file was changed on disk while open. The answers are armed before the program starts;
// inside it the steps open a photo, rewrite its file smaller, turn the picture and press Ctrl+S.
// What was asked, and whether a file name was requested, is checked while the program runs. After
// it has ended, the files on disk are compared with the bytes the outside change left.
struct TChangedAnswer {
    const char* Name;
    int Answer; // to the question whether to write over the change
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside the struct; a
// failure then shows the case's name instead of raw bytes.
void PrintTo(const TChangedAnswer& answer, std::ostream* out) {
    *out << answer.Name;
}

class EditorFileChangedOutside : public TScenario, public testing::WithParamInterface<TChangedAnswer> {};

const QString ChangedText = QStringLiteral("was changed by another program");

TEST_P(EditorFileChangedOutside, IsWrittenOverOnlyWhenTheUserSaysSo) {
    const TChangedAnswer& c = GetParam();
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhotos(folder, 1).front();
    const QString copy = QDir(folder).filePath(QStringLiteral("Copy.jpg"));
    QByteArray outside;
    Answer(ChangedText, c.Answer);
    // After Cancel the turn is still unsaved, so closing the editor asks a second question; No
    // drops the turn.
    if (c.Answer == ID_CANCEL)
        Answer(QStringLiteral("save changes"), ID_NO);

    const int code = RunProgram([&] {
        TImageEditor* editor = OpenFirstPhotoInEditor(folder);
        ASSERT_NE(editor, nullptr);
        // Another program makes the photo smaller while it is open here.
        MakePhoto(photo, 1, 640, 480);
        outside = FileBytes(photo);
        ASSERT_NO_FATAL_FAILURE(ApplyRightTurn(*editor));

        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        // Armed for each answer, also for those that must not bring the dialog: its flag then
        // shows whether a name was asked for.
        const auto dialog = WhenFileDialogOpens(copy);
        QWidget* view = Child(editor, EditorNames::View);
        Click(view);
        Key(view, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000))
            << "the save said nothing of the change";
        EXPECT_TRUE(AskedAbout(Asked(), ChangedText));
        EXPECT_TRUE(Asked().front().Request.Content.contains(photo)) << "the question does not name the file";
        if (c.Answer == ID_CANCEL) {
            // That no dialog comes can be checked only after giving a late one time to appear.
            Pause(500);
            EXPECT_FALSE(editor->IsSaved());
            EXPECT_FALSE(*dialog) << "Cancel asked for a name";
            editor->close();
            EXPECT_TRUE(WaitFor([&] { return !editor->isVisible(); }));
            return;
        }
        EXPECT_TRUE(WaitFor([&] { return editor->IsSaved(); }, 10000)) << "nothing was saved";
        EXPECT_EQ(*dialog, c.Answer == ID_NO) << "the name was asked for, or not, against the answer";
    });
    EXPECT_EQ(code, 0);
    // Empty bytes mean that the steps ended before the outside change, and the comparisons below
    // would prove nothing.
    ASSERT_FALSE(outside.isEmpty());
    if (c.Answer == ID_YES) {
        EXPECT_EQ(DecodedSize(photo), QSize(600, 800)) << "not written over as the user said";
        return;
    }
    EXPECT_EQ(FileBytes(photo), outside) << "the other program's change was written over";
    EXPECT_EQ(QFileInfo::exists(copy), c.Answer == ID_NO);
    if (c.Answer == ID_NO)
        EXPECT_EQ(DecodedSize(copy), QSize(600, 800));
}

const TChangedAnswer ChangedAnswers[] = {
    {"YesWritesOverIt", ID_YES},
    {"NoSavesUnderAnotherName", ID_NO},
    {"CancelSavesNothing", ID_CANCEL},
};

INSTANTIATE_TEST_SUITE_P(Editor, EditorFileChangedOutside, testing::ValuesIn(ChangedAnswers),
                         [](const testing::TestParamInfo<TChangedAnswer>& info) { return info.param.Name; });

} // namespace
