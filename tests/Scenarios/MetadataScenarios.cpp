// Photos as photo tools leave them (an XMP packet the toolkit refuses) changed through the program and
// read back from the file, as another program reads it, and from the collection.
#include "CollectionSupport.h"
#include "ViewerSupport.h"

#include "../Images/RealPhotoSupport.h"

#include "SlideShow.h"

#include <QDir>
#include <QPointer>

using namespace Scenario;

namespace {

class MetadataScenario : public TScenario {};

TEST_F(MetadataScenario, TurningAPhotoWhosePacketIsRefusedFixesItsEXIFAndKeepsThePacket) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Wallpapers")));
    const QString photo = MakePhoto(folder.filePath(QStringLiteral("IMG_0001.jpg")));
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        image.writeXmpFromPacket(true);
        image.xmpPacket() = RealPhoto::RepeatedPropertyPacket();
    });
    const RealPhoto::TReadBack before = RealPhoto::ReadBack(photo);
    ASSERT_EQ(before.Packet, RealPhoto::RepeatedPropertyPacket());

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder.path());
        ASSERT_EQ(explorer.Names(), QStringList{QStringLiteral("IMG_0001.jpg")});
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer window opened";
        auto* form = static_cast<TViewer*>(viewer.data());
        ASSERT_TRUE(WaitFor([&] {
            return viewer && viewer->windowTitle().contains(QStringLiteral("[800x600]"));
        })) << viewer->windowTitle().toStdString();
        ASSERT_TRUE(WaitFor([&] { return form->Panes().TbRotateCW->isEnabled(); }))
            << "the rotate button stays disabled";

        Key(viewer, Qt::Key_R, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&] { return DecodedSize(photo) == QSize(600, 800); }))
            << "the file on disk decodes as " << DecodedSize(photo).width() << "x"
            << DecodedSize(photo).height();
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
    EXPECT_EQ(after.Tag("Exif.Image.Orientation"), QStringLiteral("1"));
    EXPECT_EQ(after.Tag("Exif.Photo.PixelXDimension"), QStringLiteral("600"));
    EXPECT_EQ(after.Tag("Exif.Photo.PixelYDimension"), QStringLiteral("800"));
    EXPECT_EQ(after.Packet, before.Packet);
    EXPECT_EQ(after.Complaints, before.Complaints);
}

} // namespace
