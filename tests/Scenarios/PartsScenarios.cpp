// A second start and cameras as a user meets them: the running window comes to the front, a camera's
// pictures are copied, looked at, added to and uploaded to.
#include "CollectionSupport.h"
#include "ExplorerSearchSupport.h"
#include "PropertiesScenarioSupport.h"
#include "ScenarioSupport.h"

#include "ExplorerUnit.h"
#include "PropertyForm.h"
#include "Zarvik.Imaging.JngImage.h"
#include "Zarvik.Controls.StyleServices.h"
#include "uExplorerFrame.h"
#include "uExplorerItemList.h"
#include "uExplorerSearchRules.h"
#include "uExplorerTypes.h"
#include "uGPhoto.h"
#include "uGroupFormLayout.h"
#include "uMonthCalendar.h"
#include "uPortableDevices.h"
#include "uResources.h"
#include "uThemesUtils.h"
#include "uVersionUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QProcessEnvironment>
#include <QWidget>

using namespace Scenario;

namespace {

// Fixture for the scenarios that need no camera. It adds nothing to TScenario; being a type of its
// own gives these tests their own suite name and keeps them apart from CameraScenario, whose SetUp
// puts a camera on the bus.
class PartsScenario : public TScenario {};

// The test clears its own environment first and then looks for this exact text in it, so finding
// it there proves that it travelled from the second start to the running copy.
const QString ActivationToken = QStringLiteral("lumoria-scenario_TIME4242");

// A second start of the program, as the desktop's launcher makes it: with its activation token.
int StartAgainWithToken(const QStringList& arguments) {
    // A copy of the whole environment, so the second start still has the settings it inherits from
    // the test. The token goes into the copy and not into this process, whose own variable the
    // scenario reads at the end.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), ActivationToken);
    return StartAgain(arguments, {}, environment).ExitCode;
}

TEST_F(PartsScenario, ASecondStartBringsTheRunningWindowToTheFrontWithItsToken) {
    // A desktop that started the tests may have left a token of its own. Both variables are
    // cleared before the program runs, so that the check at the end cannot be met by an inherited
    // value.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
    const QString photo = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const int code = RunProgram([&] {
        // The result is not needed, but the wait is: the second start has to find a running copy
        // that can take the picture over.
        WaitForExplorer();
        // An ASSERT in this lambda leaves the lambda and not the test, so the exit code below is
        // still checked after a failure here.
        ASSERT_EQ(StartAgainWithToken({photo}), 0) << "the second start did not end quietly";
        // A QPointer turns null when its widget is destroyed. The waits let the program go on
        // working, so the window may disappear during one, which is why the conditions test the
        // pointer again before using it.
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "the second start's picture did not open in the running copy";
        EXPECT_TRUE(WaitFor([&] { return viewer && viewer->isActiveWindow(); }))
            << "the viewer is not in front";
        // Where no X11 connection takes the token, it goes to the toolkit's Wayland activation.
        EXPECT_EQ(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), ActivationToken)
            << "the running copy's window was not activated with the second start's token";
    });
    EXPECT_EQ(code, 0);
}

// A camera with a card holding DCIM/IMG_0001.jpg: libgphoto2's own directory driver over a folder of the
// home, handed to the device layer as the one camera on the bus.
class CameraScenario : public TScenario {
protected:
    // The photo is written before the port is offered, so the camera has its picture from the
    // first listing on. The port's path is the folder behind the "disk:" prefix: a folder
    // /tmp/h/camera gives "disk:/tmp/h/camera".
    void SetUp() override {
        TScenario::SetUp();
        FCameraFolder = HomePath(QStringLiteral("camera"));
        FPhoto = MakePhoto(FCameraFolder + QStringLiteral("/DCIM/IMG_0001.jpg"));
        const TGPhotoPort port{QStringLiteral("Directory Browse"), QStringLiteral("disk:") + FCameraFolder,
                               QString()};
        // The port is captured by value because the source is called long after SetUp has returned
        // and its local variable is gone.
        SetCameraPortsSource([port] { return std::vector<TGPhotoPort>{port}; });
    }
    // The source is handed to a free function and not kept in the fixture, so it has to be taken
    // back here. Left in place, it would go on offering this test's folder after the test is over.
    void TearDown() override { SetCameraPortsSource({}); }

    // The list names a camera's items by their whole path.
    static QString CameraPath(const QString& inside = QString()) {
        // The middle part is the port name given in SetUp, the last one is the card. Without an
        // argument the result is the card itself; with "\DCIM" it is "Devices\Directory
        // Browse\Directory Driver\DCIM". Being static, it can be called from lambdas that capture
        // nothing.
        return QStringLiteral("Devices\\Directory Browse\\Directory Driver") + inside;
    }
    // Opens the camera's DCIM folder as the user does: the camera, its card, then the folder.
    static void OpenCameraFolder(TExplorer& explorer) {
        // The ASSERTs return from this function only, so a caller has to test HasFatalFailure
        // afterwards and stop, or it would go on in a folder that never opened.
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(QStringLiteral("Devices\\Directory Browse"));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(CameraPath()); }))
            << explorer.Names().join(u' ').toStdString();
        // Each level is opened only once its item is in the list, because the lists fill while the
        // program runs and a double click needs an item to land on.
        explorer.DoubleClickItem(CameraPath());
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(CameraPath(QStringLiteral("\\DCIM"))); }))
            << explorer.Names().join(u' ').toStdString();
        explorer.DoubleClickItem(CameraPath(QStringLiteral("\\DCIM")));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(CameraPath(PictureInside)); }))
            << explorer.Names().join(u' ').toStdString();
        // The picture may show before the listing has ended. Waiting for the end lets callers
        // select and paste in a finished list.
        ASSERT_TRUE(explorer.WaitUntilListed());
    }
    // The part after the card, to be passed to CameraPath. It names the same file as FPhoto, so
    // the folder and file name here and in SetUp have to change together.
    static inline const QString PictureInside = QStringLiteral("\\DCIM\\IMG_0001.jpg");

    // The properties chosen the given way show the camera's picture in our properties window.
    void ExpectPropertiesShowTheCameraPicture(
        const std::function<std::shared_ptr<TMenuChoice>(TExplorer&)>& choose);

    // The camera's picture copied or cut the given way, then pasted with Ctrl+V into a folder of the
    // home: the folder gets the camera's file, as a file of the user's own, and the camera keeps it.
    void ExpectPasteGetsTheCameraPicture(const std::function<void(TExplorer&)>& copy) {
        // A collection with a picture, which asks for no folders to synchronise meanwhile.
        const QString folder =
            QFileInfo(MakePhoto(HomePath(QStringLiteral("Pictures/Trip/Beach.jpg")))).path();
        // The folder holds Beach.jpg and nothing of this name, so a file found here can have come
        // from the paste alone.
        const QString pasted = folder + QStringLiteral("/IMG_0001.jpg");
        const int code = RunProgram([&] {
            TExplorer explorer = WaitForExplorer();
            OpenCameraFolder(explorer);
            // A failed ASSERT inside OpenCameraFolder or in the copy step ends just that function.
            // These checks carry the failure on, so the scenario does not paste something that was
            // never copied.
            if (HasFatalFailure())
                return;
            copy(explorer);
            if (HasFatalFailure())
                return;
            explorer.Open(folder);
            explorer.Key(Qt::Key_V, Qt::ControlModifier);
            // The contents are compared and not just the file's existence, so the wait does not
            // end on a file that is still being written.
            ASSERT_TRUE(WaitFor([&] { return FileBytes(pasted) == FileBytes(FPhoto); }))
                << "the paste did not bring the camera's picture";
            EXPECT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("IMG_0001.jpg")); }))
                << explorer.Names().join(u' ').toStdString();
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(QFileInfo(pasted).isWritable()) << "the pasted picture is not the user's to change";
        // This holds for a cut as well as for a copy: the scenario with Ctrl+X runs through here
        // too, and its picture has to stay on the camera.
        EXPECT_TRUE(QFile::exists(FPhoto)) << "the camera lost its picture";
    }

    // Paths in the file system, set in SetUp. Tests use them to change or read the camera's
    // contents behind the program's back, while CameraPath gives the names that the explorer
    // lists.
    QString FCameraFolder;
    QString FPhoto;
};

TEST_F(CameraScenario, PicturesThatComeAndGoOnTheCameraComeAndGoInTheOpenListWithoutARefresh) {
    // The list's name for the file that is added below as DCIM/IMG_0002.jpg; the two have to
    // match.
    const QString takenInside = QStringLiteral("\\DCIM\\IMG_0002.jpg");
    // A collection with a picture, which asks for no folders to synchronise while the camera is watched.
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/IMG_0001.jpg")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        OpenCameraFolder(explorer);
        if (HasFatalFailure())
            return;
        // A picture taken, then the first one deleted on the camera itself.
        MakePhoto(FCameraFolder + QStringLiteral("/DCIM/IMG_0002.jpg"), 1, 640, 480);
        // The new picture is awaited before the first one is removed, so that the two changes
        // reach the program one after the other and each has to be noticed for itself.
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(CameraPath(takenInside)); }))
            << explorer.Names().join(u' ').toStdString();
        ASSERT_TRUE(QFile::remove(FPhoto));
        EXPECT_TRUE(WaitFor([&] { return !explorer.Shows(CameraPath(PictureInside)); }))
            << explorer.Names().join(u' ').toStdString();
        // The list has just changed for the removal, so this makes sure that it lost the removed
        // picture and not the new one with it.
        EXPECT_TRUE(explorer.Shows(CameraPath(takenInside)));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(CameraScenario, PastingAPictureIntoACameraFolderUploadsIt) {
    const QString source = MakePhoto(HomePath(QStringLiteral("Pictures/Trip/Beach.jpg")), 1, 640, 480);
    // Where the uploaded file lands on disk. The directory driver works on a plain folder, so the
    // upload can be checked as a file, without asking the program.
    const QString uploaded = FCameraFolder + QStringLiteral("/DCIM/Beach.jpg");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        explorer.Select(QStringLiteral("Beach.jpg"));
        explorer.Key(Qt::Key_C, Qt::ControlModifier);
        // The copy is made before the camera is opened, so the copied picture has to outlast the
        // change of folder.
        OpenCameraFolder(explorer);
        if (HasFatalFailure())
            return;
        explorer.Key(Qt::Key_V, Qt::ControlModifier);
        // Existence is enough here, because the upload may still be writing. The bytes are
        // compared after RunProgram has returned.
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(uploaded); }))
            << "the paste put nothing on the camera";
        EXPECT_TRUE(WaitFor([&] { return explorer.Shows(CameraPath(QStringLiteral("\\DCIM\\Beach.jpg"))); }))
            << explorer.Names().join(u' ').toStdString();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(FileBytes(uploaded), FileBytes(source));
    EXPECT_TRUE(QFile::exists(source)) << "the copied picture left its folder";
}

TEST_F(CameraScenario, PropertiesOfACameraPictureShowItInThePropertiesWindow) {
    ExpectPropertiesShowTheCameraPicture([](TExplorer& explorer) {
        return explorer.ChooseFromItemMenu(CameraPath(PictureInside), QStringLiteral("Properties"));
    });
}

TEST_F(CameraScenario, PropertiesFromACameraPicturesCollectionItemMenuShowItInThePropertiesWindow) {
    ExpectPropertiesShowTheCameraPicture([](TExplorer& explorer) {
        // The slash leads through a submenu: the Properties entry is looked for under Collection
        // Item, not at the top of the item menu as in the scenario before.
        return ChooseForPictureThrough(explorer, CameraPath(PictureInside),
                                       QStringLiteral("Collection Item/Properties"));
    });
}

// The viewer is reached with Return and the properties with Ctrl+Z, so no menu takes part. The
// lambda still has to give back a TMenuChoice, since the shared helper judges every way by it.
TEST_F(CameraScenario, PropertiesOfACameraPictureInTheViewerShowItInThePropertiesWindow) {
    ExpectPropertiesShowTheCameraPicture([](TExplorer& explorer) {
        explorer.Select(CameraPath(PictureInside));
        explorer.Key(Qt::Key_Return);
        auto choice = std::make_shared<TMenuChoice>();
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        // The window can be there before its picture is, so the title is awaited as well. On
        // failure the choice goes back without its flags being set here, and the helper checks
        // those flags before it looks for a properties window.
        if (!viewer || !WaitFor([&] { return viewer && viewer->windowTitle().contains(u"IMG_0001.jpg"); }))
            return choice;
        // Set by hand, as there is no menu to report them: the helper asks for Found and Enabled
        // before it waits for the properties window.
        choice->Opened = choice->Found = choice->Enabled = true;
        Key(viewer, Qt::Key_Z, Qt::ControlModifier);
        return choice;
    });
}

// Runs the program, opens the camera's folder and hands over to choose, which has to ask for the
// properties of IMG_0001.jpg and report how that went. The window that follows is then compared
// with the camera's file, and the file has to be there still when the program has ended.
void CameraScenario::ExpectPropertiesShowTheCameraPicture(
    const std::function<std::shared_ptr<TMenuChoice>(TExplorer&)>& choose) {
    // A collection with a picture, which asks for no folders to synchronise meanwhile.
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/Beach.jpg")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        OpenCameraFolder(explorer);
        if (HasFatalFailure())
            return;
        const auto choice = choose(explorer);
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u' ').toStdString();
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("PropertiesForm"));
        ASSERT_TRUE(window) << "no properties window for the camera's picture";
        // The cast is unchecked. It relies on the window found as PropertiesForm being a
        // TPropertiesForm, and on the null check before it.
        const QString shown = static_cast<TPropertiesForm*>(window.data())->ItemFileName();
        EXPECT_EQ(QFileInfo(shown).fileName(), QStringLiteral("IMG_0001.jpg"));
        // Name and bytes are compared, not the path, so the window is free to show a copy of the
        // picture kept somewhere else.
        EXPECT_EQ(FileBytes(shown), FileBytes(FPhoto)) << "the window does not show the camera's picture";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(FPhoto)) << "the camera lost its picture";
}

TEST_F(CameraScenario, PropertiesOfTwoCameraPicturesShowBothInOneWindow) {
    // Made before the program starts, so both pictures belong to the first listing of the folder.
    const QString second = MakePhoto(FCameraFolder + QStringLiteral("/DCIM/IMG_0002.jpg"), 1, 640, 480);
    const QString secondInside = QStringLiteral("\\DCIM\\IMG_0002.jpg");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        OpenCameraFolder(explorer);
        if (HasFatalFailure())
            return;
        // OpenCameraFolder looks for the first picture by name, so the second one gets a wait of
        // its own before it is selected.
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(CameraPath(secondInside)); }));
        explorer.Select(CameraPath(PictureInside));
        // Control adds to the selection made by the line before. The menu is then opened on one of
        // the two selected pictures, and the properties have to cover both.
        explorer.Select(CameraPath(secondInside), Qt::ControlModifier);
        const auto choice =
            explorer.ChooseFromItemMenu(CameraPath(secondInside), QStringLiteral("Properties"));
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u' ').toStdString();
        QPointer<QWidget> window = WaitForWindow(QStringLiteral("PropertiesForm"));
        ASSERT_TRUE(window) << "no properties window for the camera's pictures";
        const TMediaItemCollection& items = static_cast<TPropertiesForm*>(window.data())->Items();
        ASSERT_EQ(items.Count(), 2);
        QStringList shown;
        for (int i = 0; i < items.Count(); ++i)
            shown << QFileInfo(items.Items(i).FileName).fileName();
        // Sorted, so the test does not depend on the order in which the window holds its items.
        // Comparing the names also catches one picture taken twice, which the count of 2 would let
        // through.
        shown.sort();
        EXPECT_EQ(shown, (QStringList{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(second)) << "the camera lost its picture";
}

TEST_F(CameraScenario, ACameraPictureCopiedWithCtrlCPastesIntoAFolder) {
    ExpectPasteGetsTheCameraPicture([](TExplorer& explorer) {
        explorer.Select(CameraPath(PictureInside));
        explorer.Key(Qt::Key_C, Qt::ControlModifier);
    });
}

// A cut is held to the same result as a copy, including the helper's last check that the camera
// still has its picture.
TEST_F(CameraScenario, ACameraPictureCutWithCtrlXPastesIntoAFolder) {
    ExpectPasteGetsTheCameraPicture([](TExplorer& explorer) {
        explorer.Select(CameraPath(PictureInside));
        explorer.Key(Qt::Key_X, Qt::ControlModifier);
    });
}

TEST_F(CameraScenario, ACameraPictureCopiedFromItsMenuPastesIntoAFolder) {
    ExpectPasteGetsTheCameraPicture([](TExplorer& explorer) {
        const auto choice = explorer.ChooseFromItemMenu(CameraPath(PictureInside), QStringLiteral("Copy"));
        // This ASSERT leaves the lambda only; the helper sees the failure through HasFatalFailure
        // and does not go on to paste.
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u' ').toStdString();
    });
}

TEST_F(CameraScenario, ACameraPictureCopiedFromItsCollectionItemMenuPastesIntoAFolder) {
    ExpectPasteGetsTheCameraPicture([](TExplorer& explorer) {
        const auto choice = ChooseForPictureThrough(explorer, CameraPath(PictureInside),
                                                    QStringLiteral("Collection Item/Copy"));
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u' ').toStdString();
        // Offscreen, the closed sub-menu takes the window's activation a moment later.
        Pause(1000);
    });
}

TEST_F(CameraScenario, ACameraPictureCopiedInTheViewerPastesIntoAFolder) {
    ExpectPasteGetsTheCameraPicture([](TExplorer& explorer) {
        explorer.Select(CameraPath(PictureInside));
        explorer.Key(Qt::Key_Return);
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
        ASSERT_TRUE(viewer) << "no viewer for the camera's picture";
        // The copy has to find the picture loaded, so the keys wait until the title names it.
        ASSERT_TRUE(WaitFor([&] { return viewer && viewer->windowTitle().contains(u"IMG_0001.jpg"); }));
        Key(viewer, Qt::Key_C, Qt::ControlModifier);
        Key(viewer, Qt::Key_Escape);
        // The helper goes on in the explorer with keys of its own, so the viewer has to be out of
        // the way first. A destroyed window counts as closed just as a hidden one does.
        ASSERT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); })) << "the viewer stays open";
    });
}

// An empty search in the collection's places goes back to the place itself: a group stays that group,
// and a search of the collection returns to the home.
TEST_F(PartsScenario, AnEmptySearchInAGroupOrACollectionSearchGoesBackToItsPlace) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    // One way into a place and the place expected after the empty search. An empty From opens
    // nothing and an empty Query skips the first search, so the group row tests a place that was
    // opened and the other row a place that was searched.
    struct TCase {
        const char* Name;
        QString From;
        QString Query; // searched first, in the collection
        QString BackTo;
        // Checked along with the path, so that a place of another kind with the same path text
        // does not pass.
        int BackToType;
    };
    // The first start made the example group "Family".
    const std::vector<TCase> cases{
        {"group", QStringLiteral("Groups\\Family"), QString(), QStringLiteral("Groups\\Family"),
         EXPLORER_ITEM_GROUP},
        {"collection search", QString(), QStringLiteral("trip"), QString(), EXPLORER_ITEM_MYCOMPUTER},
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Chosen once, ahead of the loop: both rows search with the mode set here.
        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        for (const TCase& row : cases) {
            SCOPED_TRACE(row.Name);
            if (!row.From.isEmpty())
                explorer.Open(row.From);
            if (!row.Query.isEmpty()) {
                SearchFor(explorer, row.Query);
                ASSERT_TRUE(WaitFor([&] {
                    return explorer.CurrentPath() == QStringLiteral("::db://") + row.Query;
                })) << explorer.CurrentPath().toStdString();
            }
            // The place has to be fully listed first, so that the empty search does not cut into a
            // listing still under way.
            ASSERT_TRUE(explorer.WaitUntilListed());
            SearchFor(explorer, QString());
            EXPECT_TRUE(WaitFor([&] {
                return explorer.CurrentPath() == row.BackTo &&
                       explorer.Form().CurrentPath().PType == row.BackToType;
            })) << explorer.CurrentPath().toStdString()
                << " " << explorer.Form().CurrentPath().PType;
            EXPECT_TRUE(explorer.WaitUntilListed());
        }
    });
    EXPECT_EQ(code, 0);
}

// The Search tab's date popup shows its days in the style's colours: its window and text colours, the
// days of other months half way between them.
TEST_F(PartsScenario, TheSearchTabsDatePopupTakesTheStylesColours) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* popup = OpenDateFromPopup(explorer);
        ASSERT_TRUE(popup);
        const Zarvik::TStyleServices& style = Zarvik::StyleServices();
        // The expected colours come from the style in use and not from fixed values, so the test
        // holds for whichever style the program runs with.
        const TColor window = style.GetSystemColor(clWindow);
        const TColor text = style.GetSystemColor(clWindowText);
        // The days as their view draws them.
        const QPalette& shown = Child(popup, QStringLiteral("qt_calendar_calendarview"))->palette();
        EXPECT_EQ(shown.color(QPalette::Active, QPalette::Base).name(), Zarvik::ToQColor(window).name());
        EXPECT_EQ(shown.color(QPalette::Active, QPalette::Text).name(), Zarvik::ToQColor(text).name());
        // The days of other months are looked for in the palette's Disabled group. The colours are
        // compared by name(), which gives "#rrggbb", so differences in alpha do not count.
        EXPECT_EQ(shown.color(QPalette::Disabled, QPalette::Text).name(),
                  Zarvik::ToQColor(TrailingTextColor(window, text)).name());
    });
    EXPECT_EQ(code, 0);
}

// Desktop entries in a folder each show the icon they name, not the first one's.
TEST_F(PartsScenario, DesktopEntriesInAFolderEachShowTheirOwnIcon) {
    const QString folder = QFileInfo(MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front()).path();
    // Two plain colours far apart: if the first entry's icon were reused for the second,
    // Blue.desktop would show red and fail.
    const std::vector<std::pair<QString, QColor>> entries{{QStringLiteral("Red.desktop"), Qt::red},
                                                          {QStringLiteral("Blue.desktop"), Qt::blue}};
    for (const auto& [name, colour] : entries) {
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(colour);
        const QString icon =
            HomePath(QStringLiteral("icons/") + QFileInfo(name).baseName() + QStringLiteral(".png"));
        // QImage::save does not create missing folders, so the icon's folder is made first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(icon).path()) && picture.save(icon));
        // The file is closed when the variable goes out of scope at the end of each turn, so both
        // entries are completely written before the program starts.
        QFile entry(folder + u'/' + name);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // Red.desktop gets Name=Red and the full path of icons/Red.png as its Icon. Passing both
        // values to one arg call replaces them together, so a percent sign in a path is not taken
        // for a placeholder.
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\nIcon=%2\n")
                        .arg(QFileInfo(name).baseName(), icon)
                        .toUtf8());
    }
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        for (const auto& [name, colour] : entries) {
            SCOPED_TRACE(name.toStdString());
            explorer.Select(name);
            // Kept outside the wait, so that the failure message can tell the last colour seen.
            QColor shown;
            EXPECT_TRUE(WaitFor([&] {
                const QImage thumbnail = explorer.Form().ItemList().GetSelectedThumbnail();
                // Until there is a thumbnail the colour is an invalid one, whose rgb() is black
                // and so matches neither entry; the wait just goes on. The middle pixel keeps
                // clear of any edge around the icon.
                shown = thumbnail.isNull() ? QColor() : thumbnail.pixelColor(thumbnail.rect().center());
                return shown.rgb() == QColor(colour).rgb();
            })) << "the entry shows "
                << shown.name().toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

// A group whose name holds "&" shows under that name in the item menu's Groups.
TEST_F(PartsScenario, TheItemMenuShowsAGroupNamedWithAnAmpersandAsItIsNamed) {
    const QString photo = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1).front();
    // In a Qt menu a single "&" marks the shortcut letter and is not drawn, so the name put in as
    // it stands would show as "RockRoll".
    const QString group = QStringLiteral("Rock&Roll");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        const auto properties =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Properties"));
        ASSERT_TRUE(properties->Enabled) << properties->Captions.join(u',').toStdString();
        QWidget* window = WaitForWindow(QStringLiteral("PropertiesForm"));
        ASSERT_NE(window, nullptr) << "no properties window opened";
        OpenPropertiesPage(window, QStringLiteral("Groups"));
        // Set up before the button is clicked, so the handler is in place when the dialog opens.
        // It fills in the name and confirms; the result is a flag that is read through the pointer
        // further down.
        const auto created = WhenWindowOpens(QStringLiteral("Create new group"), [&](QWidget* form) {
            auto* name = qobject_cast<QLineEdit*>(Child(form, GroupFormNames::EdName));
            ASSERT_NE(name, nullptr);
            Click(name);
            Type(name, group);
            Click(Child(form, GroupFormNames::BtnOk));
        });
        QWidget* create = Child(window, QStringLiteral("BtnNewGroup"));
        // The button is not taken to be usable as soon as the page shows; a click on it while
        // disabled would open nothing.
        ASSERT_TRUE(WaitFor([&] { return create->isEnabled(); }));
        Click(create);
        ASSERT_TRUE(WaitFor([&] { return *created; })) << "no creation dialog opened";
        AddToGroupOnThePage(window, group);
        Click(Child(window, QStringLiteral("BtSave")));
        // A picture's groups are looked up in one text column, each name between "[#" and "#]".
        // Searching for "[#Rock&Roll#]" with its marks keeps a longer name that merely contains it
        // from matching.
        const QString joined =
            QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE FFileName = ? AND instr(Groups, ?) > 0");
        // The database is asked until the picture is in the group, so the window is not closed,
        // nor the menu opened, before the saved change can be seen.
        ASSERT_TRUE(WaitFor([&] {
            return CurrentCollection().Value(joined, {photo, QStringLiteral("[#%1#]").arg(group)}).toInt() == 1;
        })) << "the picture did not join the group";
        Click(Child(window, QStringLiteral("BtDone")));

        // Through the Groups submenu to an entry no picture has, which leaves the submenu's captions.
        const auto menu = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                  QStringLiteral("Collection Item/Groups/-"));
        EXPECT_TRUE(menu->Captions.contains(group)) << menu->Captions.join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
}

// The home's camera itself, chosen for import from its menu, opens the import window on it.
TEST_F(CameraScenario, ImportPicturesOnTheCameraItselfOpensTheImportWindow) {
    MakePhoto(HomePath(QStringLiteral("Pictures/Trip/Beach.jpg")));
    // The device itself, one level above CameraPath(), which names its card.
    const QString camera = QStringLiteral("Devices\\Directory Browse");
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Up from the root to the home, which lists the camera (the folders between the sandbox and
        // the root are the machine's, and may be slow to list).
        explorer.Open(QStringLiteral("/"));
        // Going up from the root leads to the home, which is recognised by its type. The listing
        // is then awaited before the camera is looked for in it.
        Click(explorer.Button(QStringLiteral("TbUp")));
        ASSERT_TRUE(WaitFor([&] { return explorer.Form().CurrentPath().PType == EXPLORER_ITEM_MYCOMPUTER; }, 10000))
            << "Go up from / showed " << explorer.CurrentPath().toStdString();
        ASSERT_TRUE(explorer.WaitUntilListed());
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(camera); })) << explorer.Names().join(u' ').toStdString();
        const auto choice = explorer.ChooseFromItemMenu(camera, QStringLiteral("Import pictures"));
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u' ').toStdString();
        QPointer<QWidget> import = WaitForWindow(QStringLiteral("TFormImportImages"), 10000);
        ASSERT_TRUE(import) << "no import window opened for the camera";
        import->close();
    });
    EXPECT_EQ(code, 0);
}

// The Search tab's colour swatches as the user sees them: 20 x 20, a frame 2 pixels wide in the panel
// colour (the highlight once chosen), then a ring of one pixel where the panel shows through, then the
// colour itself.
TEST_F(PartsScenario, TheSearchTabsColourSwatchesShowAFrameARingAndTheirColour) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QWidget* page = OpenSearchTab(explorer);
        ASSERT_TRUE(page);
        // The number in the name goes with the one passed to SwatchColor below: ShpColor1 has to
        // show SwatchColor(1).
        QWidget* red = Child(page, QStringLiteral("ShpColor1"));
        ASSERT_TRUE(WaitFor([&] { return red->isVisible() && red->isEnabled(); }, 5000))
            << "the swatches do not show";
        ASSERT_EQ(red->size(), QSize(20, 20));
        QWidget& window = explorer.Form();
        // The swatch and the gap to its right, as the window shows them.
        const auto shown = [&] {
            // The window is grabbed and not the swatch, so that what shows through the ring is in
            // the picture. Columns 0 to 19 are the swatch, 20 and 21 the gap beside it.
            return window.grab(QRect(red->mapTo(&window, QPoint()), QSize(22, 20))).toImage();
        };
        const auto colourAt = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).name(); };
        const QString colour = Zarvik::ToQColor(SwatchColor(1)).name();
        // The order matters: the first state is the swatch before the click, and the click that
        // belongs to the second is not taken back. The theme's panel and highlight colours have to
        // differ, since the loop tells the states apart by them.
        const struct {
            const char* Name;
            TColor Frame;
        } states[] = {{"not chosen", Theme().GetPanelColor()}, {"chosen", Theme().GetHighlightColor()}};
        for (const auto& state : states) {
            SCOPED_TRACE(state.Name);
            if (state.Frame == Theme().GetHighlightColor()) {
                Click(red);
                ASSERT_EQ(red->property("Tag").toInt(), 1) << "the click did not choose the swatch";
            }
            QImage image;
            const QString frame = Zarvik::ToQColor(state.Frame).name();
            // The comma takes a fresh grab and then compares it, so the repaint after a click gets
            // its time. The grab that matched stays in image, and the checks below read that same
            // picture.
            EXPECT_TRUE(WaitFor([&] { return image = shown(), colourAt(image, 0, 10) == frame; }, 5000))
                << "the frame shows " << colourAt(image, 0, 10).toStdString() << ", not " << frame.toStdString();
            // Taken from the gap, one column beyond the swatch's neighbour at 20. If it equalled
            // the swatch's own colour, the ring could not be told from the inside, hence the check
            // that follows.
            const QString panel = colourAt(image, 21, 10);
            ASSERT_NE(panel, colour);
            // Along each side of 20 pixels the frame takes 0, 1, 18 and 19, the ring 2 and 17, and
            // the colour 3 to 16. The points lie on both edges of these bands, so a band one pixel
            // too wide or too narrow fails.
            for (const QPoint at : {QPoint(0, 10), QPoint(1, 10), QPoint(10, 0), QPoint(10, 1), QPoint(18, 10),
                                    QPoint(19, 10), QPoint(10, 18), QPoint(10, 19)})
                EXPECT_EQ(colourAt(image, at.x(), at.y()), frame) << "frame at " << at.x() << "," << at.y();
            for (const QPoint at : {QPoint(2, 10), QPoint(10, 2), QPoint(17, 10), QPoint(10, 17), QPoint(2, 2)})
                EXPECT_EQ(colourAt(image, at.x(), at.y()), panel) << "ring at " << at.x() << "," << at.y();
            for (const QPoint at : {QPoint(3, 3), QPoint(10, 10), QPoint(16, 16)})
                EXPECT_EQ(colourAt(image, at.x(), at.y()), colour) << "inside at " << at.x() << "," << at.y();
        }
    });
    EXPECT_EQ(code, 0);
}

// Help, About: the window names the running program's version, whatever the update check answers.
TEST_F(PartsScenario, TheAboutWindowShowsTheProgramsVersion) {
    const QString version = GetProgramVersionString();
    // Every text contains the empty string, so without this check an empty version would let the
    // last comparison pass on any window.
    ASSERT_FALSE(version.isEmpty());
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QStringList texts;
        // The texts are collected inside the handler because it closes the window; afterwards
        // there are no labels on screen to read. Hidden labels are left out, as the user would not
        // see a version in them.
        const auto about = WhenWindowOpens(QStringLiteral("About project"), [&](QWidget* window) {
            for (const QLabel* label : window->findChildren<QLabel*>())
                if (label->isVisible())
                    texts << label->text();
            window->close();
        });
        // Asked for before the click on the help button, because it applies to the next menu that
        // opens.
        ChooseFromNextMenu(QStringLiteral("About"));
        Click(explorer.Button(QStringLiteral("TbHelp")));
        ASSERT_TRUE(WaitFor([&] { return *about; }, 10000)) << "no about window";
        EXPECT_TRUE(texts.join(u'\n').contains(version)) << texts.join(u'|').toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Help, About: the window shows the logo the program carries in its own picture format.
TEST_F(PartsScenario, TheAboutWindowShowsTheBuiltInLogo) {
    Zarvik::TJNGImage carried;
    const auto stream = GetRCDATAResourceStream(QStringLiteral("LOGO"));
    // The stream is tested before it is used, so a missing resource fails here with a message and
    // is not dereferenced.
    ASSERT_TRUE(stream && carried.LoadFromStream(*stream)) << "the built-in logo is no JNG picture";
    // Both pictures are brought to the same format before they are compared, so a difference in
    // how they are stored does not count; alpha is not compared.
    const QImage expected = carried.Image().convertToFormat(QImage::Format_RGB32);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QImage shown;
        const auto about = WhenWindowOpens(QStringLiteral("About project"), [&](QWidget* window) {
            // The picture is copied out before the window closes. If ImageLogo is no label, shown
            // stays a null image and the comparison of sizes fails.
            if (auto* logo = qobject_cast<QLabel*>(Child(window, QStringLiteral("ImageLogo"))))
                shown = logo->pixmap().toImage();
            window->close();
        });
        const auto choice = ChooseFromNextMenu(QStringLiteral("About"));
        Click(explorer.Button(QStringLiteral("TbHelp")));
        ASSERT_TRUE(WaitFor([&] { return *about; }, 10000))
            << "no about window; the help menu showed " << choice->Captions.join(u',').toStdString();
        // Sizes come first, so a scaled logo fails with both sizes in the message and not merely
        // as another picture.
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == expected) << "the logo shows another picture";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
