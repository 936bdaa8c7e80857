// A file the viewer cannot display offers none of the commands that need a picture: its zoom, print,
// resize, editor, encrypt and turn buttons are grey, however the user reached it and once its record has
// come.
#include "CollectionSupport.h"
#include "ViewerOpenSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QRandomGenerator>
#include <QToolBar>

using namespace Scenario;

namespace {

class ViewerUnreadableScenario : public TScenario {};

// The picture commands the viewer still offers; empty when none is.
QStringList OfferedPictureCommands(TViewer* viewer) {
    const TViewerPanes& p = viewer->Panes();
    const std::pair<QAction*, const char*> commands[] = {{p.TbZoomIn, "zoom in"},
                                                         {p.TbZoomOut, "zoom out"},
                                                         {p.TbFitToWindow, "fit"},
                                                         {p.TbRealSize, "100%"},
                                                         {p.TbPrint, "print"},
                                                         {p.TbConvert, "resize"},
                                                         {p.TbEditImage, "editor"},
                                                         {p.TbEncrypt, "encrypt"},
                                                         {p.TbRotateCW, "rotate right"},
                                                         {p.TbRotateCCW, "rotate left"},
                                                         {p.TbFullScreen, "full screen"},
                                                         {p.TbSlideShow, "slide show"}};
    QStringList offered;
    for (const auto& [action, name] : commands)
        if (action->isEnabled())
            offered << QString::fromLatin1(name);
    return offered;
}

// The grey tool bar buttons that look no different from an available one: its icon as drawn disabled
// against its icon as drawn available, both on the panel's dark colour.
QStringList GreyLookingAvailable(TViewer* viewer) {
    const auto drawn = [](const QIcon& icon, QIcon::Mode mode) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(40, 40, 40));
        QPainter painter(&image);
        painter.drawPixmap(0, 0, icon.pixmap(16, 16, mode));
        return image;
    };
    QStringList same;
    for (QAction* action : viewer->Panes().TbrActions->actions()) {
        if (action->isEnabled() || action->icon().isNull())
            continue;
        const QImage normal = drawn(action->icon(), QIcon::Normal);
        const QImage disabled = drawn(action->icon(), QIcon::Disabled);
        double difference = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                difference += std::abs(qGray(normal.pixel(x, y)) - qGray(disabled.pixel(x, y)));
        if (difference / 256 < 8)
            same << action->toolTip();
    }
    return same;
}

TEST_F(ViewerUnreadableScenario, AFileThatCannotBeDisplayedOffersNoPictureCommand) {
    const QDir folder(HomePath(QStringLiteral("Pictures/Misc")));
    MakePhotos(folder.path(), 1);
    const QString corrupt = folder.filePath(QStringLiteral("corrupt.jpg"));
    QByteArray noise(40000, '\0');
    for (char& byte : noise)
        byte = char(QRandomGenerator::global()->bounded(256));
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
    file.close();

    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        TViewer* viewer = OpenInViewer(explorer, folder, QStringLiteral("IMG_0001.jpg"), 2);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(WaitFor([&] { return viewer->Panes().TbPrint->isEnabled(); }));
        // Stepped onto, and opened on directly.
        Key(viewer, Qt::Key_Home);
        ASSERT_TRUE(WaitFor([&] {
            return !viewer->Loading() && viewer->CurrentlyLoadedFile() == corrupt && !viewer->ImageExists();
        })) << viewer->windowTitle().toStdString();
        Pause(2000);
        EXPECT_EQ(OfferedPictureCommands(viewer), QStringList()) << "stepped onto";
        EXPECT_EQ(GreyLookingAvailable(viewer), QStringList()) << "grey commands that look available";
        viewer->close();
        ASSERT_TRUE(WaitFor([&] { return !WaitForWindow(QStringLiteral("TViewer"), 10); }));

        viewer = OpenInViewer(explorer, folder, QStringLiteral("corrupt.jpg"), 2);
        ASSERT_TRUE(viewer);
        Pause(2000);
        EXPECT_FALSE(viewer->ImageExists());
        EXPECT_EQ(OfferedPictureCommands(viewer), QStringList()) << "opened on it";
        // Nothing the keys reach either: Ctrl+P opens no print window.
        Key(viewer, Qt::Key_P, Qt::ControlModifier);
        Pause(1000);
        EXPECT_FALSE(WaitForWindow(QStringLiteral("Print"), 10));
    });
    EXPECT_EQ(code, 0);
}

} // namespace
