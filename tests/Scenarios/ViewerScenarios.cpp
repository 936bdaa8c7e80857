// The viewer as a user meets it: opened from the explorer, stepping on, turning a photo, closing.
#include "CollectionSupport.h"
#include "ViewerSupport.h"

#include "SlideShow.h"

#include <QDir>
#include <QPointer>

using namespace Scenario;

namespace {

class ViewerScenario : public TScenario {};

TEST_F(ViewerScenario, OpensAPictureStepsOnTurnsItAndCloses) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Trip")));
    MakePhotos(folder.path(), 3);
    // 600 rows are no whole number of JPEG blocks: the turn re-encodes, once the user agrees.
    Answer(QStringLiteral("whole number of JPEG blocks"), ID_YES);
    // The first and the next as the list shows them; the others must come through untouched.
    QString first, next;
    QStringList others;
    QList<QByteArray> othersBytes;

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        const QStringList names = explorer.Names();
        ASSERT_EQ(names.size(), 3) << names.join(u' ').toStdString();
        first = folder.filePath(names[0]);
        next = folder.filePath(names[1]);
        others = {next, folder.filePath(names[2])};
        for (const QString& other : others)
            othersBytes << FileBytes(other);
        ASSERT_EQ(DecodedSize(first), QSize(800, 600));

        explorer.Select(names[0]);
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        auto* form = static_cast<TViewer*>(viewer.data());
        const auto titled = [&](const QString& name, const QString& more) {
            return WaitFor([&] {
                return viewer && viewer->windowTitle().contains(name) && viewer->windowTitle().contains(more);
            });
        };
        ASSERT_TRUE(titled(names[0], QStringLiteral("[1/3]"))) << viewer->windowTitle().toStdString();

        Key(viewer, Qt::Key_Right);
        EXPECT_TRUE(titled(names[1], QStringLiteral("[2/3]"))) << viewer->windowTitle().toStdString();
        EXPECT_EQ(form->GetCurrentImageFileName(), next);

        // Back on the first one, turned right once it is shown.
        Key(viewer, Qt::Key_Left);
        ASSERT_TRUE(titled(names[0], QStringLiteral("[800x600]"))) << viewer->windowTitle().toStdString();
        ASSERT_TRUE(WaitFor([&] { return form->Panes().TbRotateCW->isEnabled(); }))
            << "the rotate button stays disabled";
        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] { return DecodedSize(first) == QSize(600, 800); }))
            << "the file on disk decodes as " << DecodedSize(first).width() << "x"
            << DecodedSize(first).height();
        EXPECT_TRUE(titled(names[0], QStringLiteral("[600x800]"))) << viewer->windowTitle().toStdString();
        // The collection's record follows the turned file.
        EXPECT_TRUE(WaitFor([&] {
            const auto rows = CurrentCollection().Rows(
                QStringLiteral("SELECT Width, Height FROM ImageTable WHERE FFileName = ?"), {first});
            return rows.size() == 1 && rows[0][0].toInt() == 600 && rows[0][1].toInt() == 800;
        })) << "the record keeps the size before the turn";

        Key(viewer, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }))
            << "Escape left the viewer open";
    });
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(first.isEmpty());
    // Turned pixels, the camera's data kept, and no turn left in the tag to be applied twice.
    EXPECT_EQ(DecodedSize(first), QSize(600, 800));
    EXPECT_EQ(ExifTag(first, "Exif.Image.Make"), QStringLiteral("Olympus"));
    EXPECT_EQ(ExifTag(first, "Exif.Image.Model"), QStringLiteral("E-M1"));
    EXPECT_FALSE(ExifTag(first, "Exif.Photo.DateTimeOriginal").isEmpty());
    const QString orientation = ExifTag(first, "Exif.Image.Orientation");
    EXPECT_TRUE(orientation.isEmpty() || orientation == QStringLiteral("1")) << orientation.toStdString();
    for (int i = 0; i < others.size(); ++i)
        EXPECT_EQ(FileBytes(others[i]), othersBytes[i]) << others[i].toStdString() << " changed";
}

} // namespace
