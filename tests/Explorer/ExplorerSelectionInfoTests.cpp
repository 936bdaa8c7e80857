/*
 * Checks what the explorer's info panel, its tabs and the bottom bar show for the current
 * selection. OpenWindow replaces the starter of thumbnail work with one that notes each request,
 * so tests hand in pictures themselves through SetInfoPicture and SetInfoIcon. The first test
 * waits for the selection timer; the others call DoSelectItem to bring the panel up to date at
 * once. Requests are told apart by GUID, which is how a picture that arrives after the selection
 * has moved on is refused.
 */
#include "ExplorerReactionsSupport.h"
#include "ScreenshotSupport.h"
#include "uExplorerFolderImages.h"
#include "uExplorerPanelTabs.h"
#include "uExplorerSelectionInfo.h"
#include "uExplorerToolBars.h"
#include "uFileUtils.h"
#include "uSettings.h"
#include "uTextFormats.h"

#include <QFile>
#include <QLabel>
#include <QStorageInfo>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ExplorerSelectionInfo : public TExplorerReactionsTest {
protected:
    // Used in place of Open, before anything is selected, so that the requests of the test's own
    // selections land in the list.
    void OpenWindow() {
        Open();
        // No thumbnail threads: the requests are written down.
        Info().StartCreator = [this](TPreviewRequest request) {
            // An entry is the bare file name and what was asked for, such as "a.jpg picture" or
            // "a.jpg icon".
            Requests << QStringLiteral("%1 %2").arg(QFileInfo(request.Item->FileName).fileName(),
                                                    request.MakePicture ? "picture" : "icon");
        };
    }
    TExplorerSelectionInfo& Info() { return FExplorer->SelectionInfo(); }
    // isHidden looks at the label's own state, not at its parents, so a label on a tab that is not
    // in front still gives its text. isVisible would call it hidden.
    QString Text(QLabel* label) { return label->isHidden() ? QStringLiteral("<hidden>") : label->text(); }
    // The file has to exist, but one byte is enough as no thumbnail is made from it. It is closed
    // when the function returns. A failed open is reported with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    QString MakeFile(const QString& name) {
        const QString path = FFolder.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }
    QStringList Requests;
};

TEST_F(ExplorerSelectionInfo, ThreeImagesShowTheirCountAndTotalSize) {
    OpenWindow();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(FFolder.path(), EXPLORER_ITEM_FOLDER));
    const qint64 sizes[] = {1000, 2000, 3000};
    // No such files are created on disk, so the total can come only from the FileSize of the list
    // items: 1000 + 2000 + 3000 = 6000.
    for (int i = 0; i < 3; ++i)
        AddListItem(FFolder.path() + QStringLiteral("/%1.jpg").arg(i), EXPLORER_ITEM_IMAGE).FileSize =
            sizes[i];
    Select({0, 1, 2});
    // The summary follows the selection after its timer.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Info().SelectedCount() == 3; }));
    EXPECT_EQ(Text(Info().NameLabel()), QStringLiteral("3 objects "));
    EXPECT_EQ(Text(Info().SizeLabel()), QStringLiteral("Size = ") + SizeInText(6000));
    EXPECT_EQ(Text(Info().TypeLabel()), QStringLiteral("<hidden>"));
    // The three items share one kind, and the selection as a whole takes that kind.
    EXPECT_EQ(Info().SelectionKind(), EXPLORER_ITEM_IMAGE);
    FExplorer->Frame().PcTasks->setCurrentIndex(TExplorerPanelTabs::TabInfo);
    QCoreApplication::processEvents();
    SaveScreenshot(*FExplorer, QStringLiteral("explorer-selection-info"));
}

TEST_F(ExplorerSelectionInfo, NothingSelectedOnThePersonList) {
    OpenWindow();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(QStringLiteral("Persons\\"), EXPLORER_ITEM_PERSON_LIST));
    // With no row selected the panel describes the place itself, so name and type come from the
    // person list, and the size line is hidden because there is nothing to measure.
    Info().DoSelectItem();
    EXPECT_EQ(Info().SelectionName(), QStringLiteral("Persons"));
    EXPECT_EQ(Text(Info().TypeLabel()), QStringLiteral("List of persons, search for person photos"));
    EXPECT_EQ(Text(Info().SizeLabel()), QStringLiteral("<hidden>"));
    EXPECT_FALSE(Info().InfoPicture().isNull());
}

TEST_F(ExplorerSelectionInfo, AMountPointShowsItsDriveTextAndSpace) {
    OpenWindow();
    AddListItem(QStringLiteral("/"), EXPLORER_ITEM_DRIVE);
    Select({0});
    Info().DoSelectItem();
    const QStorageInfo root(QStringLiteral("/"));
    // The window's own type line: "%s drive" with the drive's label.
    EXPECT_TRUE(Text(Info().TypeLabel()).endsWith(QStringLiteral(" drive")))
        << Text(Info().TypeLabel()).toStdString();
    EXPECT_EQ(Text(Info().DimensionsLabel()), QStringLiteral("Free space:"));
    // Only the end of the line is compared. Free space can change between the panel's reading and
    // the test's, while the total size of the volume stays the same.
    EXPECT_TRUE(Text(Info().SizeLabel()).endsWith(QStringLiteral(" from ") + SizeInText(root.bytesTotal())))
        << Text(Info().SizeLabel()).toStdString();
}

TEST_F(ExplorerSelectionInfo, AFolderWithCachedPreviewsShowsThemInAGrid) {
    OpenWindow();
    const QString folder = FFolder.path() + QStringLiteral("/Holiday");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    TFolderImages images;
    images.Directory = folder;
    // The colours and the sample points below have four entries, so FolderImagesCount must not be
    // larger than that.
    for (int i = 0; i < FolderImagesCount; ++i) {
        images.Images[size_t(i)] = QImage(40, 40, QImage::Format_RGB32);
        images.Images[size_t(i)].fill(colours[i]);
        // The files are left empty and cannot be decoded, so the colours found later must come
        // from the saved previews. They have to exist to give a real name and date to store with
        // each preview.
        QFile file(folder + QStringLiteral("/%1.jpg").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        images.FileNames[size_t(i)] = file.fileName();
        images.FileDates[size_t(i)] = FileAgeOrNow(file.fileName());
    }
    // Has to happen before the folder is selected, because that is when the panel looks for saved
    // previews.
    ExplorerFolders()->SaveFolderImages(images, 40, 40);
    AddListItem(folder, EXPLORER_ITEM_FOLDER);
    Select({0});
    Info().DoSelectItem();
    const QImage& picture = Info().InfoPicture();
    // The points lie 42 pixels apart in both directions, a little more than the 40 pixel side of a
    // preview, so each one falls inside a different preview.
    const QPoint centres[] = {{30, 33}, {72, 33}, {30, 75}, {72, 75}};
    for (int i = 0; i < FolderImagesCount; ++i)
        EXPECT_EQ(picture.pixelColor(centres[i]).rgb(), colours[i].rgb()) << i;
    // A folder asks for its icon, not for a picture.
    EXPECT_TRUE(Requests.isEmpty()) << Requests.join(',').toStdString();
}

TEST_F(ExplorerSelectionInfo, APictureForAnOlderSelectionIsNotShown) {
    OpenWindow();
    AddListItem(MakeFile(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    Select({0});
    Info().DoSelectItem();
    EXPECT_TRUE(Requests.contains(QStringLiteral("a.jpg picture")));
    // Both IDs are read after DoSelectItem, which sends the requests, and before any picture is
    // handed in, which changes the icon's ID.
    const TGUID current = Info().InfoRequestGUID();
    const TGUID iconBefore = Info().IconRequestGUID();
    EXPECT_TRUE(Requests.contains(QStringLiteral("a.jpg icon")));
    QImage late(8, 8, QImage::Format_ARGB32);
    late.fill(Qt::magenta);
    // A fresh GUID matches no request, just like the answer to a selection that has since been
    // replaced. The same picture is accepted below once it comes with the current ID.
    Info().SetInfoPicture(GetGUID(), late);
    EXPECT_NE(Info().InfoPicture(), late);
    Info().SetInfoPicture(current, late);
    EXPECT_EQ(Info().InfoPicture(), late);
    // The picture renews the icon request: the icon asked for before it cannot cover it.
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::cyan);
    Info().SetInfoIcon(iconBefore, icon);
    EXPECT_EQ(Info().InfoPicture(), late);
}

TEST_F(ExplorerSelectionInfo, AnImageShowsTheExifTabAFolderHidesItAndTheSavedTabReturns) {
    // Saved before the window opens, so it counts as the user's earlier choice. The Exif tab comes
    // to the front on that account as soon as an image makes it visible.
    AppSettings().WriteInteger(ExplorerSettings::Section, QStringLiteral("LeftPanelTabIndex"), 2);
    OpenWindow();
    AddListItem(MakeFile(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    const QString folder = FFolder.path() + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(folder));
    AddListItem(folder, EXPLORER_ITEM_FOLDER);
    QTabWidget& tabs = *FExplorer->Frame().PcTasks;
    // Rows are looked up by name, so the test does not depend on the order in which the list
    // places the folder and the image.
    const int image = RowOfName(QStringLiteral("a.jpg"));
    const int sub = RowOfName(QStringLiteral("sub"));

    Select({image});
    Info().DoSelectItem();
    EXPECT_TRUE(tabs.isTabVisible(TExplorerPanelTabs::TabExif));
    EXPECT_EQ(tabs.currentIndex(), TExplorerPanelTabs::TabExif);

    // A folder has no EXIF data, so the tab in front disappears and the panel moves to the
    // Explorer tab. The saved index must stay 2, or the last step could not return to Exif.
    Select({sub});
    Info().DoSelectItem();
    EXPECT_FALSE(tabs.isTabVisible(TExplorerPanelTabs::TabExif));
    EXPECT_EQ(tabs.currentIndex(), TExplorerPanelTabs::TabExplorer);
    // Falling back is no choice of the user's.
    EXPECT_EQ(AppSettings().ReadInteger(ExplorerSettings::Section, QStringLiteral("LeftPanelTabIndex"), -1),
              2);

    Select({image});
    Info().DoSelectItem();
    EXPECT_EQ(tabs.currentIndex(), TExplorerPanelTabs::TabExif);
}

TEST_F(ExplorerSelectionInfo, TheBottomBarFollowsTheSelection) {
    OpenWindow();
    FExplorer->SetCurrentExplorerPath(ExplorerPath(FFolder.path(), EXPLORER_ITEM_FOLDER));
    AddListItem(MakeFile(QStringLiteral("a.jpg")), EXPLORER_ITEM_IMAGE);
    AddListItem(MakeFile(QStringLiteral("b.jpg")), EXPLORER_ITEM_IMAGE);
    TExplorerToolBars& bars = FExplorer->ToolBars();
    // The handlers do nothing; they are set before the first selection so that both buttons have a
    // command behind them when their state is worked out.
    bars.SetHandler(QStringLiteral("TbbEditor"), [] {});
    bars.SetHandler(QStringLiteral("TbCopy"), [] {});
    Select({0});
    Info().DoSelectItem();
    EXPECT_TRUE(bars.Button(QStringLiteral("TbbEditor"))->isEnabled());
    EXPECT_TRUE(bars.Button(QStringLiteral("TbCopy"))->isEnabled());
    // Growing the selection from one image to two switches the editor off, as it takes a single
    // image.
    Select({0, 1});
    Info().DoSelectItem();
    EXPECT_FALSE(bars.Button(QStringLiteral("TbbEditor"))->isEnabled());
    // An empty selection leaves nothing to copy, even though the folder still holds two images.
    Select({});
    Info().DoSelectItem();
    EXPECT_FALSE(bars.Button(QStringLiteral("TbCopy"))->isEnabled());
}

} // namespace
