// A photo whose EXIF says how to turn it, edited: the editor shows it as the explorer does, and what it
// writes (a save over the photo, a batch's copy) holds the pixels it showed with an orientation that
// turns nothing more, so the photo looks the same everywhere afterwards.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "RotateToolUnit.h"
#include "UnitJPEGOptions.h"
#include "uActionFiles.h"

#include <QDir>
#include <QImageReader>
#include <QTransform>

using namespace Scenario;

namespace {

struct TTurnedPhoto {
    const char* Name;
    int Orientation;
    bool Batch; // a batch's copy, else a save over the photo
};

void PrintTo(const TTurnedPhoto& photo, std::ostream* out) {
    *out << photo.Name;
}

class EditorTurnedPhoto : public TScenario, public testing::WithParamInterface<TTurnedPhoto> {};

// The photo as another viewer shows it: its EXIF orientation applied.
QImage Upright(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// The file's pixels as stored.
QImage Stored(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Rotate right.
const QString RightTurnStep = QStringLiteral("{") + TRotateToolPanelClass::ToolID +
                              QStringLiteral("}[Angle=0;Action=") + QString::number(riRight) +
                              QStringLiteral(";BkColor=0;]");

TEST_P(EditorTurnedPhoto, IsEditedAsShownAndWrittenSoItLooksTheSameEverywhere) {
    const TTurnedPhoto& c = GetParam();
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    const QString photo = MakePhoto(QDir(folder).filePath(QStringLiteral("IMG_0001.jpg")), c.Orientation);
    MakePhoto(QDir(folder).filePath(QStringLiteral("IMG_0002.jpg")));
    const QString out = HomePath(QStringLiteral("Pictures/Out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString actionFile = HomePath(QStringLiteral("Turn.dbact"));
    ASSERT_TRUE(SaveActionsToFile(actionFile, {RightTurnStep}));
    QImage expected = Upright(photo);
    const bool sideways = c.Orientation == 6 || c.Orientation == 8;
    ASSERT_EQ(expected.size(), sideways ? QSize(600, 800) : QSize(800, 600));
    const QString written = c.Batch ? QDir(out).filePath(QStringLiteral("IMG_0001.jpg")) : photo;

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        if (c.Batch) {
            ASSERT_NO_FATAL_FAILURE(StartBatch(explorer, actionFile, out));
            EXPECT_TRUE(WaitFor([&] { return QDir(out).entryList(QDir::Files).size() == 2; }, 60000))
                << QDir(out).entryList(QDir::Files).join(u',').toStdString();
            Pause(500);
            return;
        }
        const auto jpeg = WhenWindowOpens(QStringLiteral("TFormJpegOptions"), [](QWidget* window) {
            Click(Child(window, JpegOptionsNames::Ok));
        });
        // Shown upright, as the explorer shows it.
        TImageEditor* editor = OpenInEditor(explorer, QStringLiteral("IMG_0001.jpg"), expected.size());
        ASSERT_NE(editor, nullptr);
        Click(Child(editor, EditorNames::View));
        Key(Child(editor, EditorNames::View), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return *jpeg && editor->IsSaved(); }, 10000)) << "Ctrl+S saved nothing";
        // The record turns the saved photo no more: its pixels are upright now.
        EXPECT_TRUE(WaitFor([&] {
            const auto rows = CurrentCollection().Rows(
                QStringLiteral("SELECT Rotated, Width, Height FROM ImageTable WHERE FFileName = ?"), {photo});
            return rows.size() == 1 && (rows[0][0].toInt() & 7) == 0 &&
                   QSize(rows[0][1].toInt(), rows[0][2].toInt()) == expected.size();
        })) << "the record still turns the photo or keeps its old size";
    });
    EXPECT_EQ(code, 0);
    if (c.Batch)
        expected = expected.transformed(QTransform().rotate(90));
    const QString orientation = ExifTag(written, "Exif.Image.Orientation");
    EXPECT_TRUE(orientation.isEmpty() || orientation == QStringLiteral("1")) << orientation.toStdString();
    EXPECT_EQ(Stored(written).size(), expected.size());
    EXPECT_LT(MeanDifference(Stored(written), expected, 2), 6)
        << "the written pixels are not the photo as shown";
    EXPECT_LT(MeanDifference(Upright(written), expected, 2), 6) << "the written photo shows turned";
    EXPECT_EQ(ExifTag(written, "Exif.Image.Model"), QStringLiteral("E-M1"));
}

const TTurnedPhoto TurnedPhotos[] = {
    {"RightTurnSavedOver", 6, false}, {"LeftTurnSavedOver", 8, false}, {"HalfTurnSavedOver", 3, false},
    {"RightTurnInABatch", 6, true},   {"LeftTurnInABatch", 8, true},
};

INSTANTIATE_TEST_SUITE_P(Editor, EditorTurnedPhoto, testing::ValuesIn(TurnedPhotos),
                         [](const testing::TestParamInfo<TTurnedPhoto>& info) { return info.param.Name; });

} // namespace
