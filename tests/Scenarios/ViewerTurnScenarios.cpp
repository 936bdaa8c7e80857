// Turning a JPEG keeps what it holds: a picture of whole JPEG blocks turns without any loss, one that
// must be encoded again keeps its quality, and a damaged one is not written at all, however the turn
// is asked for.
#include "CollectionSupport.h"
#include "ViewerOpenSupport.h"
#include "ViewerSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"
#include "uViewerPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

using namespace Scenario;

namespace {

class ViewerTurnScenario : public TScenario {};

// The quantisation tables of a JPEG file as stored (every DQT segment's content, in file order): equal
// tables mean an equal quality.
QByteArray QuantisationTables(const QByteArray& bytes) {
    QByteArray tables;
    for (qsizetype at = 2; at + 4 <= bytes.size();) {
        if (uchar(bytes[at]) != 0xFF)
            break;
        const uchar marker = uchar(bytes[at + 1]);
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (marker == 0xDB)
            tables += bytes.mid(at + 4, length - 2);
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return tables;
}

QImage Decoded(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_RGB888);
}

// A photo as a camera writes it, at a quality above the program's own setting.
QString MakeFinePhoto(const QString& path, int width, int height) {
    MakePhoto(path, 1, width, height);
    EXPECT_TRUE(QImage(path).save(path, "JPEG", 97));
    return path;
}

TEST_F(ViewerTurnScenario, TurningAJpegLosesNothingOrKeepsItsQuality) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    // 608 rows are whole JPEG blocks, 600 are not.
    const QString whole = MakeFinePhoto(folder.filePath(QStringLiteral("whole.jpg")), 800, 608);
    const QString part = MakeFinePhoto(folder.filePath(QStringLiteral("part.jpg")), 800, 600);
    const QImage wholeBefore = Decoded(whole);
    const QByteArray partTables = QuantisationTables(FileBytes(part));
    const qint64 partSize = QFileInfo(part).size();
    ASSERT_FALSE(partTables.isEmpty());
    // The turn that has to encode again asks first.
    Answer(QStringLiteral("whole number of JPEG blocks"), ID_YES);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("part.jpg"), 2);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCW->isEnabled(); }));
        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return DecodedSize(part) == QSize(600, 800); }))
            << "the file decodes as " << DecodedSize(part).width() << "x" << DecodedSize(part).height();
        EXPECT_TRUE(QuantisationTables(FileBytes(part)) == partTables) << "encoded again at another quality";
        EXPECT_GT(QFileInfo(part).size(), partSize * 3 / 4) << "encoded again at a lower quality";

        // Right and back left: the very pixels it had.
        Key(viewer, Qt::Key_Right);
        ASSERT_TRUE(WaitFor([&] {
            return !viewer->Loading() && viewer->CurrentlyLoadedFile() == whole &&
                   viewer->Panes().TbRotateCW->isEnabled();
        }));
        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return DecodedSize(whole) == QSize(608, 800); }));
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCCW->isEnabled(); }));
        Pause(1500);
        Key(viewer, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return DecodedSize(whole) == QSize(800, 608); }));
        EXPECT_TRUE(Decoded(whole) == wholeBefore) << "the turn there and back changed pixels";
    });
    EXPECT_EQ(code, 0);
}

// Where the user asks for the turn.
enum class TTurnPlace { Viewer, Explorer };

struct TKeepCase {
    const char* Name;
    TTurnPlace Place;
};

class ViewerTurnKeepScenario : public TScenario, public testing::WithParamInterface<TKeepCase> {};

TEST_P(ViewerTurnKeepScenario, AJpegThatOnlyANewEncodingCanTurnIsAskedAboutFirstAndKeptOnNo) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 1);
    // 600 rows are no whole number of JPEG blocks.
    const QString part = MakeFinePhoto(folder.filePath(QStringLiteral("part.jpg")), 800, 600);
    const QByteArray before = FileBytes(part);
    Answer(QStringLiteral("whole number of JPEG blocks"), ID_NO);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        if (GetParam().Place == TTurnPlace::Viewer) {
            TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("part.jpg"), 2);
            ASSERT_TRUE(viewer);
            ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCW->isEnabled(); }));
            Key(viewer, Qt::Key_R, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 10000)) << "turned without asking";
            Pause(2000);
            // What is shown is the file as it stays.
            EXPECT_EQ(viewer->Picture().SourceBitmap.width() > viewer->Picture().SourceBitmap.height(), true)
                << "shown turned";
            EXPECT_TRUE(viewer->windowTitle().contains(QStringLiteral("[800x600]")))
                << viewer->windowTitle().toStdString();
        } else {
            EXPECT_TRUE(WaitForCollectionToSettle());
            explorer.Open(folder.path());
            const auto choice =
                ChooseForPicture(explorer, QStringLiteral("part.jpg"), QStringLiteral("Rotate/Rotate right"));
            EXPECT_TRUE(WaitFor([&] { return choice->Opened; }, 5000));
            ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 10000)) << "turned without asking";
            Pause(3000);
        }
        EXPECT_TRUE(FileBytes(part) == before) << "written although the user kept it";
        EXPECT_EQ(Asked().size(), 1u) << "more said after the user chose";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(FileBytes(part) == before);
}

INSTANTIATE_TEST_SUITE_P(Places, ViewerTurnKeepScenario,
                         testing::Values(TKeepCase{"InTheViewer", TTurnPlace::Viewer},
                                         TKeepCase{"FromTheExplorer", TTurnPlace::Explorer}),
                         [](const testing::TestParamInfo<TKeepCase>& info) { return info.param.Name; });

// A JPEG whose second half is gone, beside a sound photo.
QString MakeCutPhoto(const QDir& folder) {
    MakePhotos(folder.path(), 1);
    const QString photo = MakePhoto(folder.filePath(QStringLiteral("cut.jpg")));
    QByteArray bytes = FileBytes(photo);
    bytes.truncate(bytes.size() / 2);
    QFile file(photo);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return photo;
}

TEST_F(ViewerTurnScenario, ADamagedJpegIsNotTurnedAndTheUserIsToldWhy) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    const QString photo = MakeCutPhoto(folder);
    const QByteArray before = FileBytes(photo);
    // In the viewer, then from the explorer's menu: each says it and leaves the file.
    Answer(QStringLiteral("cut.jpg"), ID_OK);
    Answer(QStringLiteral("cut.jpg"), ID_OK);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("cut.jpg"));
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbRotateCW->isEnabled(); }));
        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 1; }, 10000)) << "nothing said";
        Pause(3000);
        EXPECT_TRUE(FileBytes(photo) == before) << "the viewer wrote the damaged file";
        if (!Asked().empty())
            EXPECT_TRUE(Asked()[0].Request.Content.contains(QStringLiteral("damaged")))
                << Asked()[0].Request.Content.toStdString();
        viewer->close();
        ASSERT_TRUE(WaitFor([&] { return !WaitForWindow(QStringLiteral("TViewer"), 10); }));

        const auto choice =
            ChooseForPicture(explorer, QStringLiteral("cut.jpg"), QStringLiteral("Rotate/Rotate right"));
        EXPECT_TRUE(WaitFor([&] { return choice->Opened; }, 5000));
        EXPECT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return Asked().size() == 2; }, 10000)) << "nothing said";
        Pause(3000);
        EXPECT_TRUE(FileBytes(photo) == before) << "the explorer's turn wrote the damaged file";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(FileBytes(photo) == before);
}

} // namespace
