// Photos as photo tools leave them (an XMP packet the toolkit refuses) changed through the program and
// read back from the file, as another program reads it, and from the collection.
#include "CollectionSupport.h"
#include "EditorScenarioSupport.h"
#include "ViewerSupport.h"

#include "../Images/RealPhotoSupport.h"

#include "SlideShow.h"
#include "uLogger.h"

#include <QComboBox>
#include <QDir>
#include <QMap>
#include <QMutex>
#include <QPointer>

using namespace Scenario;

namespace {

// These tests drive the explorer, viewer and editor by key presses and menu choices, then judge
// the result from outside the window: tags and raw XMP read back through Exiv2, rows of the
// collection, or lines caught from the log. A photo is prepared on disk before the program starts,
// and the state read then is what the final checks compare against. Inside a run, each step waits
// for a visible effect before the next one is sent, since files, records and windows change at
// their own pace.
class MetadataScenario : public TScenario {};

TEST_F(MetadataScenario, TurningAPhotoWhosePacketIsRefusedFixesItsEXIFAndKeepsThePacket) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Wallpapers")));
    const QString photo = MakePhoto(folder.filePath(QStringLiteral("IMG_0001.jpg")));
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        // Makes Exiv2 store the packet text as given. Without it, the write would build the packet
        // afresh from the parsed XMP properties and the refused text would never reach the file.
        image.writeXmpFromPacket(true);
        image.xmpPacket() = RealPhoto::RepeatedPropertyPacket();
    });
    const RealPhoto::TReadBack before = RealPhoto::ReadBack(photo);
    // Proves the refused packet really is on disk, byte for byte; otherwise the comparison with
    // the packet after the turn would say nothing.
    ASSERT_EQ(before.Packet, RealPhoto::RepeatedPropertyPacket());
    // 600 rows are no whole number of JPEG blocks: the turn re-encodes, once the user agrees.
    Answer(QStringLiteral("whole number of JPEG blocks"), ID_YES);

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_EQ(explorer.Names(), QStringList{QStringLiteral("IMG_0001.jpg")});
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Return);
        // A QPointer, because closing the viewer may destroy the window: the pointer then turns
        // null, which the wait after Escape accepts just as it accepts a hidden window.
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        auto* form = static_cast<TViewer*>(viewer.data());
        ASSERT_TRUE(WaitFor([&] {
            return viewer && viewer->windowTitle().contains(QStringLiteral("[800x600]"));
        })) << viewer->windowTitle().toStdString();
        // The title can name the picture before turning is allowed, so the shortcut is held back
        // until the button for the same action is enabled.
        ASSERT_TRUE(WaitFor([&] { return form->Panes().TbRotateCW->isEnabled(); }))
            << "the rotate button stays disabled";

        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] { return DecodedSize(photo) == QSize(600, 800); }))
            << "the file on disk decodes as " << DecodedSize(photo).width() << "x"
            << DecodedSize(photo).height();
        // The record is awaited apart from the file, as the two need not change together. Width
        // and height must be swapped, from 800x600 to 600x800, and Rotated must be 0: the pixels
        // themselves are turned, so no rotation is left to apply when showing them.
        EXPECT_TRUE(WaitFor([&] {
            const auto rows = CurrentCollection().Rows(
                QStringLiteral("SELECT Width, Height, Rotated FROM ImageTable WHERE FFileName = ?"), {photo});
            return rows.size() == 1 && rows[0][0].toInt() == 600 && rows[0][1].toInt() == 800 &&
                   rows[0][2].toInt() == 0;
        })) << "the record does not follow the turned file";
        Key(viewer, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }));
    });
    EXPECT_EQ(code, 0);

    // The camera's data kept, the EXIF describing the turned pixels, the tool's packet as it was.
    const RealPhoto::TReadBack after = RealPhoto::ReadBack(photo);
    EXPECT_EQ(after.Tag("Exif.Image.Make"), QStringLiteral("Olympus"));
    EXPECT_EQ(after.Tag("Exif.Image.Model"), QStringLiteral("E-M1"));
    EXPECT_EQ(after.Tag("Exif.Photo.DateTimeOriginal"), before.Tag("Exif.Photo.DateTimeOriginal"));
    // Orientation 1 means the pixels are stored upright. Any other value would make a reader turn
    // the already turned picture once more.
    EXPECT_EQ(after.Tag("Exif.Image.Orientation"), QStringLiteral("1"));
    EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("600"));
    EXPECT_EQ(after.Tag("Exif.Photo.PixelYDimension"), QStringLiteral("800"));
    EXPECT_EQ(after.Packet, before.Packet);
    EXPECT_EQ(after.Complaints, before.Complaints);
}

// The photo tool's file: camera EXIF and the packet the toolkit refuses.
QString PhotoWithRefusedPacket(const QString& path) {
    const QString photo = MakePhoto(path);
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        image.writeXmpFromPacket(true);
        image.xmpPacket() = RealPhoto::RepeatedPropertyPacket();
    });
    return photo;
}

TEST_F(MetadataScenario, ARatingGivenInTheViewerIsWrittenIntoAPhotoWhosePacketIsRefused) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Wallpapers")));
    const QString photo = PhotoWithRefusedPacket(folder.filePath(QStringLiteral("IMG_0001.jpg")));
    const RealPhoto::TReadBack before = RealPhoto::ReadBack(photo);
    // No rating beforehand, so the 3 found later can only come from this run.
    ASSERT_TRUE(before.Tag("Exif.Image.Rating").isEmpty());

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        ASSERT_TRUE(WaitFor([&] {
            return viewer && viewer->windowTitle().contains(QStringLiteral("[800x600]"));
        })) << viewer->windowTitle().toStdString();
        Key(viewer, Qt::Key_3, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection()
                       .Value(QStringLiteral("SELECT Rating FROM ImageTable WHERE FFileName = ?"), {photo})
                       .toInt() == 3;
        })) << "the collection did not take the rating";
        // The rating has two homes, the collection and the file's EXIF. Each gets its own wait, so
        // a rating that reaches only one of them fails with a message that says which.
        EXPECT_TRUE(WaitFor([&] { return RealPhoto::ReadBack(photo).Tag("Exif.Image.Rating") == u"3"; }))
            << "the file did not get the rating";
        Key(viewer, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }));
    });
    EXPECT_EQ(code, 0);
    const RealPhoto::TReadBack after = RealPhoto::ReadBack(photo);
    EXPECT_EQ(after.Tag("Exif.Image.Make"), QStringLiteral("Olympus"));
    EXPECT_EQ(after.Tag("Exif.Photo.DateTimeOriginal"), before.Tag("Exif.Photo.DateTimeOriginal"));
    // Looser than comparing the two lists: writing the rating may make an old complaint disappear,
    // but a complaint that was not there before fails the test.
    for (const QString& complaint : after.Complaints)
        EXPECT_TRUE(before.Complaints.contains(complaint)) << "new: " << complaint.toStdString();
}

TEST_F(MetadataScenario, BrowsingAFolderOfPhotosWhosePacketsAreRefusedTellsEachFileOnce) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Wallpapers")));
    const QDir other(HomePath(QStringLiteral("Pictures/Other")));
    MakePhotos(other.path(), 1);
    QStringList photos;
    for (int i = 1; i <= 30; ++i)
        photos << PhotoWithRefusedPacket(
            folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0'))));
    // Every line the program logs, from whichever thread.
    auto lines = std::make_shared<QStringList>();
    auto guard = std::make_shared<QMutex>();
    // The sink holds its own shares of the list and the mutex, so both outlive this function
    // should a late call still be running in another thread.
    const TEventLogSink previous = SetEventLogSink([lines, guard](const QString& text) {
        const QMutexLocker locked(guard.get());
        lines->append(text);
    });

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // The second pass comes back to the same folder after a visit to another one, so a message
        // repeated on each visit would raise a file's count to 2.
        for (int pass = 0; pass < 2; ++pass) {
            explorer.Open(folder.path());
            ASSERT_EQ(explorer.Names().size(), 30);
            // Through every photo, as the preview and the info show each one.
            explorer.Select(QStringLiteral("IMG_0001.jpg"));
            // The first photo is already selected, so 29 steps to the right end on IMG_0030.jpg.
            for (int i = 1; i < 30; ++i) {
                explorer.Key(Qt::Key_Right);
                Pause(60);
            }
            explorer.Key(Qt::Key_F5);
            ASSERT_TRUE(explorer.WaitUntilListed(folder.path()));
            explorer.Open(other.path());
        }
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    // Reached even when an ASSERT fails during the run, because that returns from the lambda
    // alone. The earlier sink is therefore put back for the tests that follow.
    SetEventLogSink(previous);
    EXPECT_EQ(code, 0);

    const QMutexLocker locked(guard.get());
    QMap<QString, int> told;
    for (const QString& line : std::as_const(*lines)) {
        if (!line.contains(QStringLiteral("XMP")))
            continue;
        bool named = false;
        for (const QString& photo : std::as_const(photos))
            if (line.contains(photo)) {
                // A photo's first line creates its entry at 0 and raises it to 1. The whole path
                // is compared, so a line naming several photos counts for each of them.
                ++told[photo];
                named = true;
            }
        EXPECT_TRUE(named) << "a line about XMP without its file: " << line.toStdString();
    }
    // The packets were read (and told of), or the walk proved nothing.
    EXPECT_FALSE(told.isEmpty());
    // Photos never mentioned have no entry and pass; the limit is one line for each file, not
    // exactly one.
    for (auto it = told.cbegin(); it != told.cend(); ++it)
        EXPECT_LE(it.value(), 1) << it.key().toStdString() << " was told " << it.value() << " times";
}

// A photo saved from the editor as another format that holds EXIF keeps the camera's data, describing
// the saved pixels.
TEST_F(MetadataScenario, APhotoSavedFromTheEditorAsTiffOrPngKeepsItsExif) {
    const QString folder = HomePath(QStringLiteral("Pictures/Edit"));
    MakePhotos(folder, 1);
    struct TCase {
        QString Extension, Filter;
    };
    const std::vector<TCase> cases{{QStringLiteral("tif"), QStringLiteral("*.tif")},
                                   {QStringLiteral("png"), QStringLiteral("*.png")}};

    const int code = RunProgram([&] {
        for (const TCase& format : cases) {
            SCOPED_TRACE(format.Extension.toStdString());
            TImageEditor* editor = OpenFirstPhotoInEditor(folder);
            ASSERT_NE(editor, nullptr);
            const QString target = QDir(folder).filePath(QStringLiteral("IMG_0001.") + format.Extension);
            // The format chosen in the dialog's list of types with the keys, then the name typed.
            const auto dialog = WhenWindowOpens(QStringLiteral("QFileDialog"), [&](QWidget* window) {
                // This handler is set up before the menu choice further down brings up the dialog,
                // so it is already waiting when the window appears.
                auto* types = qobject_cast<QComboBox*>(Child(window, QStringLiteral("fileTypeCombo")));
                ASSERT_NE(types, nullptr);
                // As many Up presses as there are entries reach the top from any starting place,
                // since the list does not wrap round. From index 3 of 5, three presses move and
                // two do nothing.
                for (int i = 0; i < types->count(); ++i)
                    Key(types, Qt::Key_Up);
                // Steps down until the entry names the wanted pattern. The count bounds the loop,
                // so a missing format ends in the assertion below instead of an endless walk.
                for (int i = 0; i < types->count() && !types->currentText().contains(format.Filter); ++i)
                    Key(types, Qt::Key_Down);
                ASSERT_TRUE(types->currentText().contains(format.Filter))
                    << types->currentText().toStdString() << " of " << types->count();
                auto* name = qobject_cast<QLineEdit*>(Child(window, QStringLiteral("fileNameEdit")));
                Retype(name, QFileInfo(target).fileName());
                Key(name, Qt::Key_Return);
            });
            // Under a new name: Save as.
            ASSERT_TRUE(ChooseFromEditorMenu(*editor, QStringLiteral("Save as"))->Found);
            ASSERT_TRUE(WaitFor([&] { return editor->IsSaved(); })) << "the picture was not saved";
            // Confirms that the dialog's handler ran, and so that the save went through the chosen
            // type and typed name.
            EXPECT_TRUE(*dialog);
            editor->close();
            ASSERT_TRUE(QFileInfo::exists(target));
            const RealPhoto::TReadBack after = RealPhoto::ReadBack(target);
            EXPECT_EQ(after.Tag("Exif.Image.Make"), QStringLiteral("Olympus"));
            EXPECT_EQ(after.Tag("Exif.Image.Model"), QStringLiteral("E-M1"));
            // Only its presence is checked, as this test keeps no reading of the source photo to
            // compare the date with.
            EXPECT_FALSE(after.Tag("Exif.Photo.DateTimeOriginal").isEmpty());
            EXPECT_EQ(after.Tag("Exif.Image.Orientation"), QStringLiteral("1"));
            // Nothing was turned or resized here, so the saved copy must still describe 800x600.
            EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("800"));
            EXPECT_EQ(after.Tag("Exif.Photo.PixelYDimension"), QStringLiteral("600"));
            EXPECT_TRUE(after.Complaints.isEmpty()) << after.Complaints.join(u'\n').toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

} // namespace
