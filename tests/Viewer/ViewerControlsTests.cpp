/*
 * Tests the viewer's controls on two levels. The first tests call plain functions that map a key,
 * a wheel turn or a set of menu facts to a result, and need no window. The later ones share a
 * fixture that opens a real viewer on small JPEG files, sends it synthetic events or triggers its
 * actions, and then looks at the list, the database, the disk and the recorded events. Pictures
 * load in the background, so a test waits for the picture to be shown before it goes on to the
 * next step that depends on it. Message boxes, the shell menu, the explorer and the encrypt form
 * are replaced by recorders, so nothing waits for a user.
 */
#include "../Core/FileTestSupport.h"
#include "AnsweringBoxesSupport.h"
#include "SlideShow.h"
#include "UnitViewerThread.h"
#include "ViewerTestSupport.h"
#include "uCollectionEvents.h"
#include "uCryptImageForm.h"
#include "uDBFiles.h"
#include "uDatabaseTasks.h"
#include "uExplorerManager.h"
#include "uImageViewCount.h"
#include "uPhotoShelf.h"
#include "uStoredFileNames.h"
#include "uUpdaterStorage.h"
#include "uViewerCommands.h"
#include "uViewerInput.h"
#include "uViewerMenus.h"
#include "uViewerPicture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using C = TViewerCommand;

// --- Pure tables ---------------------------------------------------------------------------------

TEST(ViewerKeyMap, KeysGiveTheirCommands) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers both = ctrl | shift;
    // Shift wins over Ctrl for R: with both held the command is ByExif, while Ctrl alone rotates.
    // The keypad modifier makes no difference in the rows that carry it, so Ctrl with keypad 3
    // rates like Ctrl+3.
    const struct {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        // A row such as {C::Next} leaves the rating at its default, {C::Rating, 3} sets both
        // fields, and an empty {} stands for a key that gives no command.
        TViewerKeyCommand Expected;
    } cases[] = {
        {"Left", Qt::Key_Left, {}, {C::Previous}},
        {"Right", Qt::Key_Right, {}, {C::Next}},
        {"Escape", Qt::Key_Escape, {}, {C::Close}},
        {"Delete", Qt::Key_Delete, {}, {C::Delete}},
        {"Space", Qt::Key_Space, {}, {C::NextStep}},
        {"Shift", Qt::Key_Shift, shift, {C::ShiftChanged}},
        {"Shift+R", Qt::Key_R, shift, {C::ByExif}},
        {"Ctrl+Shift+R is by EXIF", Qt::Key_R, both, {C::ByExif}},
        {"Ctrl+R", Qt::Key_R, ctrl, {C::RotateCW}},
        {"Shift+E", Qt::Key_E, shift, {C::ImageEditor}},
        {"Ctrl+E", Qt::Key_E, ctrl, {C::ExploreHere}},
        {"Ctrl+F", Qt::Key_F, ctrl, {C::FitToWindow}},
        {"Ctrl+A", Qt::Key_A, ctrl, {C::RealSize}},
        {"Ctrl+S", Qt::Key_S, ctrl, {C::SlideShow}},
        {"Ctrl+Enter", Qt::Key_Return, ctrl, {C::FullScreen}},
        {"Ctrl+keypad Enter", Qt::Key_Enter, ctrl | Qt::KeypadModifier, {C::FullScreen}},
        {"Ctrl+I zooms in", Qt::Key_I, ctrl, {C::ZoomIn}},
        {"Ctrl+O zooms out", Qt::Key_O, ctrl, {C::ZoomOut}},
        {"Ctrl+L", Qt::Key_L, ctrl, {C::RotateCCW}},
        {"Ctrl+D", Qt::Key_D, ctrl, {C::Delete}},
        {"Ctrl+P", Qt::Key_P, ctrl, {C::Print}},
        {"Ctrl+Z", Qt::Key_Z, ctrl, {C::Properties}},
        {"Ctrl+X", Qt::Key_X, ctrl, {C::Encrypt}},
        {"Ctrl+W", Qt::Key_W, ctrl, {C::Resize}},
        {"Ctrl+C", Qt::Key_C, ctrl, {C::Copy}},
        {"Ctrl+0", Qt::Key_0, ctrl, {C::Rating, 0}},
        {"Ctrl+3", Qt::Key_3, ctrl, {C::Rating, 3}},
        {"Ctrl+keypad 3", Qt::Key_3, ctrl | Qt::KeypadModifier, {C::Rating, 3}},
        {"Ctrl+5", Qt::Key_5, ctrl, {C::Rating, 5}},
        {"Ctrl+6 is nothing", Qt::Key_6, ctrl, {}},
        {"Enter", Qt::Key_Return, {}, {C::ToggleMaximized}},
        {"Shift+Enter is nothing", Qt::Key_Return, shift, {}},
        {"Ctrl+Shift+plus", Qt::Key_Plus, both, {C::RotateCW}},
        {"Ctrl+Shift+equal key", Qt::Key_Equal, both, {C::RotateCW}},
        {"Ctrl+Shift+minus", Qt::Key_Underscore, both, {C::RotateCCW}},
        {"Ctrl+plus alone is nothing", Qt::Key_Plus, ctrl, {}},
        {"plus zooms in", Qt::Key_Plus, {}, {C::ZoomIn}},
        {"Shift+plus zooms in", Qt::Key_Plus, shift, {C::ZoomIn}},
        {"keypad plus zooms in", Qt::Key_Plus, Qt::KeypadModifier, {C::ZoomIn}},
        {"minus zooms out", Qt::Key_Minus, {}, {C::ZoomOut}},
        {"keypad minus zooms out", Qt::Key_Minus, Qt::KeypadModifier, {C::ZoomOut}},
        {"equal alone is nothing", Qt::Key_Equal, {}, {}},
        {"R alone is nothing", Qt::Key_R, {}, {}},
    };
    for (const auto& c : cases) {
        const TViewerKeyCommand got = ViewerKeyCommand(c.Key, c.Modifiers);
        // EXPECT with the row's name lets the loop run on after a failure and tells which key was
        // wrong.
        EXPECT_EQ(got.Command, c.Expected.Command) << c.Name;
        // The rating is compared for the other commands too, so one that is not a rating must
        // leave the field at its default.
        EXPECT_EQ(got.Rating, c.Expected.Rating) << c.Name;
    }
}

// The sign of the delta picks the direction and the modifiers or the zoom mode pick the meaning:
// 120 is Previous when plain but ZoomIn with Ctrl. A delta of zero falls on the side of the
// negative ones and gives Next.
TEST(ViewerKeyMap, TheWheelZoomsWithCtrlOrShiftOrInZoomModeElseSteps) {
    using W = TViewerWheelAction;
    const struct {
        const char* Name;
        int Delta;
        bool ZoomMode;
        Qt::KeyboardModifiers Modifiers;
        W Expected;
    } cases[] = {
        {"away steps back", 120, false, {}, W::Previous},
        {"toward steps on", -120, false, {}, W::Next},
        {"zero steps on", 0, false, {}, W::Next},
        {"Ctrl away", 120, false, Qt::ControlModifier, W::ZoomIn},
        {"Shift toward", -120, false, Qt::ShiftModifier, W::ZoomOut},
        {"zoom mode away", 120, true, {}, W::ZoomIn},
        {"zoom mode toward", -120, true, {}, W::ZoomOut},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerWheelAction(c.Delta, c.ZoomMode, c.Modifiers), c.Expected) << c.Name;
}

TEST(ViewerMenuRules, VisibilityFollowsTheModeAndTheItem) {
    // The base case: an existing picture in an existing file, fit for the wallpaper, with no
    // record and no special mode. The cases below differ from it by the facts they set.
    TViewerMenuFacts plain;
    plain.ImageExists = plain.FileExists = plain.WallpaperFile = plain.WallpaperSupported = true;
    // Works on a copy of the base facts, so a change made for one case does not leak into the
    // next.
    const auto with = [&](auto change) {
        TViewerMenuFacts f = plain;
        change(f);
        return ViewerMenuVisibility(f);
    };
    const TViewerMenuVisibility normal = ViewerMenuVisibility(plain);
    EXPECT_TRUE(normal.FullScreen1 && normal.SlideShow1 && normal.Properties1 && normal.AddToDB1);
    EXPECT_TRUE(normal.SetasDesktopWallpaper1 && normal.Rotate1 && normal.MiShelf && normal.Explorer1);
    EXPECT_TRUE(normal.Resize1 && normal.Print1 && normal.ImageEditor1 && normal.Copy1);
    EXPECT_FALSE(normal.DBItem1);

    // Full screen takes away the entries that need the normal window, such as Resize1, but keeps
    // those that act on the picture, such as Rotate1 and Print1.
    const TViewerMenuVisibility full = with([](TViewerMenuFacts& f) { f.FullScreen = true; });
    EXPECT_FALSE(full.FullScreen1 || full.SlideShow1 || full.Properties1 || full.AddToDB1 || full.Resize1);
    EXPECT_TRUE(full.Rotate1 && full.Print1 && full.Explorer1 && full.SetasDesktopWallpaper1);

    const TViewerMenuVisibility show = with([](TViewerMenuFacts& f) { f.SlideShow = true; });
    // The whole value is compared here instead of chosen entries, so an entry that wrongly stays
    // visible in a slide show fails the test without being named.
    TViewerMenuVisibility onlyCopy;
    onlyCopy.Copy1 = true;
    EXPECT_EQ(show, onlyCopy);

    // A nonzero ID means that the item has a record, so DBItem1 takes the place of AddToDB1; the
    // two are not offered together.
    const TViewerMenuVisibility record = with([](TViewerMenuFacts& f) { f.ID = 12; });
    EXPECT_TRUE(record.DBItem1);
    EXPECT_FALSE(record.AddToDB1);

    const TViewerMenuVisibility encrypted = with([](TViewerMenuFacts& f) { f.Encrypted = true; });
    EXPECT_FALSE(encrypted.AddToDB1 || encrypted.SetasDesktopWallpaper1);
    EXPECT_TRUE(encrypted.Rotate1);

    EXPECT_FALSE(with([](TViewerMenuFacts& f) { f.Portable = true; }).AddToDB1);

    // The ID is set as well, because the case above shows that it alone would bring up DBItem1.
    // The device path has to win over it.
    const TViewerMenuVisibility device = with([](TViewerMenuFacts& f) {
        f.DevicePath = true;
        f.ID = 3;
    });
    EXPECT_FALSE(device.AddToDB1 || device.DBItem1 || device.SetasDesktopWallpaper1 || device.Rotate1 ||
                 device.MiShelf);
    // A camera's picture is copied and shown in the properties window through the device.
    EXPECT_TRUE(device.Print1 && device.Copy1 && device.Properties1);

    // The wallpaper entry needs both facts: a suitable file and a desktop that supports it. Taking
    // away either one hides it.
    EXPECT_FALSE(with([](TViewerMenuFacts& f) { f.WallpaperFile = false; }).SetasDesktopWallpaper1);
    EXPECT_FALSE(with([](TViewerMenuFacts& f) { f.WallpaperSupported = false; }).SetasDesktopWallpaper1);

    // FileExists stays true here. The entries that need a decoded picture go, while those that
    // need just the file, Explorer1 and AddToDB1, stay.
    const TViewerMenuVisibility none = with([](TViewerMenuFacts& f) { f.ImageExists = false; });
    EXPECT_FALSE(none.Rotate1 || none.MiShelf || none.Resize1 || none.Print1 || none.ImageEditor1 ||
                 none.SetasDesktopWallpaper1);
    EXPECT_TRUE(none.Explorer1 && none.AddToDB1);
}

TEST(ViewerMenuRules, RatingIconsAndTheirButton) {
    // A rating from 0 to 5 is found at 14 plus the rating: 0 gives 14 and 5 gives 19. The second
    // argument is the length of the icon list, 27 icons and 5 grey stars.
    EXPECT_EQ(ViewerRatingIconIndex(0, 32), 14);
    EXPECT_EQ(ViewerRatingIconIndex(5, 32), 19);
    // -30: rating 3 read from the file only, the third grey star appended after the 27 icons.
    EXPECT_EQ(ViewerRatingIconIndex(-30, 32), 29);
    // Rating 1 from the file is the first grey star: 27 + 1 - 1 = 27.
    EXPECT_EQ(ViewerRatingIconIndex(-10, 32), 27);
    // The menu has one entry for a rating whatever its source, so -30 is brought back to 3, while
    // 4 passes unchanged.
    EXPECT_EQ(ViewerRatingMenuIndex(-30), 3);
    EXPECT_EQ(ViewerRatingMenuIndex(4), 4);
    // The flags are, in order: device item, read-only portable collection, portable collection,
    // and whether there is a record. A missing record alone does not disable the button, since a
    // file outside the collection can be rated too.
    EXPECT_TRUE(ViewerRatingEnabled(false, false, false, false));
    EXPECT_FALSE(ViewerRatingEnabled(true, false, false, true));  // a device item
    EXPECT_FALSE(ViewerRatingEnabled(false, true, false, true));  // a read-only portable collection
    EXPECT_FALSE(ViewerRatingEnabled(false, false, true, false)); // portable, no record
    EXPECT_TRUE(ViewerRatingEnabled(false, false, true, true));
    // The extension is compared without regard to case.
    EXPECT_TRUE(CanExtractHiddenData(QStringLiteral("/a/b.JPeg")));
    EXPECT_TRUE(CanExtractHiddenData(QStringLiteral("/a/b.png")));
    EXPECT_FALSE(CanExtractHiddenData(QStringLiteral("/a/b.gif")));
    // A file that is merely called PNG has no extension and does not count.
    EXPECT_FALSE(CanExtractHiddenData(QStringLiteral("/a/PNG")));
}

// --- The window ----------------------------------------------------------------------------------

// An explorer window of the fake manager.
class TFakeExplorer : public TDBForm, public IExplorerForm {
    Q_OBJECT
public:
    QString GetFormID() const override { return QStringLiteral("FakeExplorer"); }
    void Show() override { show(); }
    void RestoreFromMinimized() override {}
    // Keeps the path for the test to read; no folder is opened.
    void SetPath(const QString& path) override { Path = path; }
    void LoadLastPath() override {}
    void NavigateToFile(const QString&) override {}
    void SetFileToSelect(const QString& fileName) override { Selected = fileName; }
    QString Path;
    QString Selected;
};

// Stands in for the explorer manager and remembers the windows it made, so a test can tell a new
// explorer from a reused one by their number.
class TFakeExplorers : public IExplorerManager {
public:
    std::shared_ptr<IExplorerForm> NewExplorer(bool) override {
        TFakeExplorer* form = CreateForm<TFakeExplorer>();
        Made << form;
        // The deleter does nothing, because the shared pointer does not own the window. Letting it
        // go must not destroy a form that the test still looks at and deletes itself.
        return std::shared_ptr<IExplorerForm>(form, [](IExplorerForm*) {});
    }
    // Compares addresses, so a form made by other means is not taken for an explorer.
    bool IsExplorer(const QObject* form) override {
        for (const auto& made : Made)
            if (made == form)
                return true;
        return false;
    }
    // The class needs Q_OBJECT to have a meta-object of its own, and that is why the moc output is
    // included at the end of the file.
    const QMetaObject* ExplorerFormClass() const override { return &TFakeExplorer::staticMetaObject; }
    // QPointer turns null when its window is destroyed, so a later delete on the entry does no
    // harm. The list does not shrink by that: its size is the number of windows made.
    QList<QPointer<TFakeExplorer>> Made;
};

// Takes the place of the encrypt form and writes a line of text for a request instead of touching
// the file. The line holds the file name without its folder, so it can be compared with a fixed
// string.
class TRecordingEncryptForm : public TDBForm, public IEncryptForm {
public:
    QString GetFormID() const override { return QStringLiteral("TestEncrypt"); }
    void Show() override {}
    void RestoreFromMinimized() override {}
    TEncryptImageOptions QueryPassword(const QString&) override { return {}; }
    // Names the first item, so the collection must not be empty. The caption is the noun the
    // caller chose for the items, "photo" for instance.
    void EncryptObjects(QObject*, const QString& caption, const TMediaItemCollection& items) override {
        Calls()
            << QStringLiteral("encrypt %1 %2").arg(caption, QFileInfo(items.Items(0).FileName).fileName());
        // The form frees itself once control is back in the event loop, not while its own method
        // is still running.
        deleteLater();
    }
    void DecryptObjects(QObject*, const TMediaItemCollection& items) override {
        Calls() << QStringLiteral("decrypt %1").arg(QFileInfo(items.Items(0).FileName).fileName());
        deleteLater();
    }
    // The list is static because the form is made and freed out of the test's reach. It outlives a
    // test, so a test clears it before use.
    static QStringList& Calls() {
        static QStringList calls;
        return calls;
    }
};

// Gives each test a fresh viewer of 800 by 600, with answering message boxes and a home folder of
// its own, so that deleted files end up in a trash inside the test's folder.
class ViewerControls : public TViewerTest {
protected:
    // The base class goes first. The message boxes are replaced before the viewer exists, so that
    // no real box can come from it.
    void SetUp() override {
        TViewerTest::SetUp();
        // The trash is made below this folder, which has to exist first. A failed assertion here
        // ends SetUp before a viewer is made.
        ASSERT_TRUE(QDir().mkpath(FData));
        FSavedBoxes = SetMessageBoxService(FBoxes);
        ViewerManager().SetActiveRequests({}, {});
        FForm = CreateForm<TViewer>();
        FForm->resize(800, 600);
        FForm->show();
        // A menu that really ran would wait for a user. With this off, a test learns that a menu
        // was asked for from its PoppedAt property.
        V().Menus().SetPopupRuns(false);
        // Records the file instead of opening the desktop's menu.
        V().Input().SetShellMenu([this](const QString& file, QPoint) { ShellMenus << file; });
    }
    // The viewer goes first, while the services it uses are still there. The base class comes
    // last, after the loading threads have ended, so that none is left working on files or data
    // being taken down.
    void TearDown() override {
        // Harmless when the viewer has already closed and freed itself: the pointer is then null.
        delete FForm.data();
        ShutdownImageViewCounter();
        SetExplorerManager(nullptr);
        SetMessageBoxService(FSavedBoxes);
        EXPECT_TRUE(ProcessEventsUntil([] { return TViewerThread::LiveCount() == 0; }));
        TViewerTest::TearDown();
    }
    // Must not be called once the viewer is gone. Tests that close it ask FForm.isNull() first.
    TViewer& V() { return *FForm; }
    QAction* Button(const QString& name) { return V().findChild<QAction*>(name); }
    // Runs the event loop until the load is over and the picture on show is the one from this
    // file. The index alone is not enough, because it changes before the new picture has arrived.
    bool Shows(const QString& file) {
        return ProcessEventsUntil(
            [&] { return !V().Loading() && V().ImageExists() && V().CurrentlyLoadedFile() == file; });
    }
    // Makes p0.jpg, p1.jpg and so on, with different colours. The red channel is 20 times the
    // index, so p12 has 240 and a count above 13 would leave the range of 0 to 255.
    QStringList WriteJpegs(int count) {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << WriteJpeg(QStringLiteral("p%1.jpg").arg(i), 64, 48, QColor(20 * i, 100, 0));
        return files;
    }
    // The files shown, with records for those listed.
    void ShowFiles(const QStringList& files, int current, const QList<int>& withRecord = {}) {
        auto items = Items(files, current);
        // The numbers are indexes into the files. The new row's ID is put into the item, which
        // ties the two together; the other items stay outside the collection.
        for (const int i : withRecord) {
            items->Items(i).ID =
                InsertImage(FFile, ToStoredFileName(files[i]), FolderPathCRC(files[i], true));
            items->Items(i).InfoLoaded = true;
        }
        V().ShowImages(nullptr, *items);
        // A failed assertion in a helper leaves the helper and not the test, which is marked as
        // failed but runs on.
        ASSERT_TRUE(Shows(files[current]));
    }
    // Gives 1 while the record exists and 0 once it is deleted.
    int Records(qint32 id) {
        return ReadValue(FFile, QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE ID = %1").arg(id))
            .toInt();
    }
    // The button that the toolbar made for the action. Mouse events have to go to this widget,
    // since an action takes none.
    QWidget* ToolButton(QAction* action) { return V().Panes().TbrActions->widgetForAction(action); }
    // Delivered before the call returns, so the effect on the index can be checked right after it.
    // The target matters: the same key may act differently on a toolbar and on the window.
    void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
    }
    // The delta goes in as the angle, where 120 is one notch away from the user. The point is the
    // middle of the 800 by 600 window.
    void Wheel(int delta, Qt::KeyboardModifiers modifiers = {}) {
        const QPointF at(400, 300);
        QWheelEvent wheel(at, V().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&V(), &wheel);
    }
    void Right(QWidget* target, bool press) {
        const QPointF at(20, 20);
        QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at,
                          target->mapToGlobal(at), Qt::RightButton, press ? Qt::RightButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // The trash of a home made for the test, on the file system of the pictures.
    const QString FHome = Path(QStringLiteral("home"));
    const QString FData = Path(QStringLiteral("home/.local/share"));
    // Members are initialised in the order of their declaration, so the two paths have to stand
    // above the variables that use them.
    TScopedEnvironment FHomeVariable{"HOME", FHome.toUtf8()};
    TScopedEnvironment FDataVariable{"XDG_DATA_HOME", FData.toUtf8()};
    std::shared_ptr<TAnsweringBoxes> FBoxes = std::make_shared<TAnsweringBoxes>();
    std::shared_ptr<IMessageBoxService> FSavedBoxes;
    // A guarded pointer, because the viewer can be destroyed by closing it and not just by
    // TearDown.
    QPointer<TViewer> FForm;
    QStringList ShellMenus;
};

TEST_F(ViewerControls, TheToolbarListsHoldTwentySevenIconsAndTheGreyRatings) {
    // 27 icons and 5 grey ratings make 32. The disabled list has no grey ratings and stays at 27.
    EXPECT_EQ(V().Menus().ImlToolBarNormal().size(), 32);
    EXPECT_EQ(V().Menus().ImlToolBarHot().size(), 32);
    EXPECT_EQ(V().Menus().ImlToolBarDisabled().size(), 27);
    for (int i = 0; i < ViewerToolbarIconCount; ++i)
        for (const bool hot : {false, true}) {
            // Every icon is drawn, the hot ones too: none is left transparent.
            const QImage& icon = (hot ? V().Menus().ImlToolBarHot() : V().Menus().ImlToolBarNormal())[i];
            EXPECT_EQ(icon.size(), QSize(16, 16));
            // One pixel that is not fully transparent is enough, and both loops stop at it.
            bool drawn = false;
            for (int y = 0; y < icon.height() && !drawn; ++y)
                for (int x = 0; x < icon.width() && !drawn; ++x)
                    drawn = qAlpha(icon.pixel(x, y)) > 0;
            EXPECT_TRUE(drawn) << ViewerToolbarIconName(i, hot).toStdString();
        }
    // A grey rating is grey: every pixel has equal channels.
    const QImage grey = V().Menus().ImlToolBarNormal()[29];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = grey.pixel(x, y);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
        }
    EXPECT_EQ(Button(ViewerNames::TbZoomIn)->toolTip(), QStringLiteral("Zoom in (Ctrl+I)"));
    EXPECT_EQ(Button(ViewerNames::TbZoomOut)->toolTip(), QStringLiteral("Zoom out (Ctrl+O)"));
    EXPECT_EQ(Button(ViewerNames::TbInfo)->toolTip(), QStringLiteral("Properties (Ctrl+Z)"));
}

TEST_F(ViewerControls, TheWheelStepsWithoutModifiersAndZoomsWithCtrl) {
    const QStringList files = WriteJpegs(3);
    ShowFiles(files, 0);
    Wheel(-120);
    EXPECT_EQ(V().GetCurrentIndex(), 1);
    // The index has moved at once, but the picture follows later. Waiting here keeps the next turn
    // from meeting an unfinished load.
    ASSERT_TRUE(Shows(files[1]));
    Wheel(120);
    EXPECT_EQ(V().GetCurrentIndex(), 0);
    ASSERT_TRUE(Shows(files[0]));
    Wheel(120, Qt::ControlModifier);
    // The list must not move: Ctrl turns the same delta of 120 from a step back into a zoom.
    EXPECT_EQ(V().GetCurrentIndex(), 0);
    EXPECT_TRUE(ProcessEventsUntil([&] { return V().Picture().ZoomMode; }));
    // In zoom mode the wheel always zooms.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !V().Loading(); }));
    Wheel(-120);
    // A step on would have given index 1.
    EXPECT_EQ(V().GetCurrentIndex(), 0);
}

TEST_F(ViewerControls, EscapeClosesOnlyFromTheWindowAndKeysStopInFullScreen) {
    const QStringList files = WriteJpegs(2);
    ShowFiles(files, 0);
    // Escape is ignored when a toolbar receives it, while the arrow key below still steps from
    // there.
    Key(V().Panes().TbrActions, Qt::Key_Escape);
    EXPECT_TRUE(V().isVisible());
    Key(V().Panes().TbrActions, Qt::Key_Right);
    EXPECT_EQ(V().GetCurrentIndex(), 1);
    ASSERT_TRUE(Shows(files[1]));

    V().SetFullScreenNow(true);
    Key(&V(), Qt::Key_Right);
    // Outside full screen this would ask for confirmation, so an empty list of questions shows
    // that the key was stopped before the delete began.
    Key(&V(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(V().GetCurrentIndex(), 1);
    EXPECT_TRUE(FBoxes->Asked.empty());
    V().SetFullScreenNow(false);

    Key(&V(), Qt::Key_Escape);
    // Closing may hide the window or destroy it. The null test comes first because V() follows the
    // pointer.
    EXPECT_TRUE(ProcessEventsUntil([&] { return FForm.isNull() || !V().isVisible(); }));
}

TEST_F(ViewerControls, ARightButtonHeldOverASecondGivesTheDesktopActions) {
    const QStringList files = WriteJpegs(1);
    ShowFiles(files, 0);
    // A short click: the main menu comes on release, and the shell menu stays out of it.
    Right(&V(), true);
    Right(&V(), false);
    EXPECT_TRUE(ShellMenus.isEmpty());
    EXPECT_TRUE(V().Menus().PmMain()->property("PoppedAt").isValid());

    // The property stays set from the first click, so it is cleared to make the second one show
    // its own result.
    V().Menus().PmMain()->setProperty("PoppedAt", QVariant());
    Right(&V(), true);
    // Makes the press look 1.5 seconds old without waiting. It has to come between press and
    // release, since the release compares the age with one second.
    V().Input().SetLastInputAge(1500);
    Right(&V(), false);
    EXPECT_EQ(ShellMenus, QStringList{files[0]});
    EXPECT_FALSE(V().Menus().PmMain()->property("PoppedAt").isValid());

    // The bars swallow the right button; the encrypt button gives the hidden-data menu.
    ShellMenus.clear();
    Right(V().Panes().TbrActions, true);
    Right(V().Panes().TbrActions, false);
    EXPECT_TRUE(ShellMenus.isEmpty());
    EXPECT_FALSE(V().Menus().PmMain()->property("PoppedAt").isValid());
    // The release alone is enough to open this menu.
    Right(ToolButton(V().Panes().TbEncrypt), false);
    EXPECT_TRUE(V().Menus().PmSteganography()->property("PoppedAt").isValid());
    EXPECT_TRUE(V().Menus().PmSteganography()->actions()[1]->isVisible()); // a JPEG
}

TEST_F(ViewerControls, DroppedFilesReplaceTheListTheFirstCurrent) {
    const QStringList files = WriteJpegs(3);
    ShowFiles(files, 0);
    // The events hold a pointer to this object and do not copy it, so it has to outlive both of
    // them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(files[2]), QUrl::fromLocalFile(files[1])});
    // The drop goes to the window that took the drag's entry.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&V(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&V(), &drop);
    // The lines below index into the list, so a wrong count ends the test here.
    ASSERT_EQ(V().GetImagesCount(), 2);
    // The order is that of the drop, p2 before p1, and not that of the names.
    EXPECT_EQ(V().GetImageByIndex(0)->FileName, files[2]);
    EXPECT_EQ(V().GetImageByIndex(1)->FileName, files[1]);
    EXPECT_EQ(V().GetCurrentIndex(), 0);
    EXPECT_TRUE(Shows(files[2]));
}

TEST_F(ViewerControls, ThePageButtonShowsForSeveralPagesOnly) {
    const QStringList files = WriteJpegs(1);
    ShowFiles(files, 0);
    EXPECT_FALSE(Button(ViewerNames::TbPageNumber)->isVisible());
    // Three pages with the second one current: pages count from 0 in the code and from 1 in the
    // menu, so page 1 is the entry "2".
    V().SetFullImageState(false, 3, 1, 1.0);
    EXPECT_TRUE(Button(ViewerNames::TbPageNumber)->isVisible());
    QStringList pages;
    // Stays -1 when no entry is checked, which the comparison below then reports.
    int checked = -1;
    const QList<QAction*> items = V().Menus().PopupMenuPageSelecter()->actions();
    for (int i = 0; i < items.size(); ++i) {
        pages << items[i]->text();
        if (items[i]->isChecked())
            checked = i;
    }
    EXPECT_EQ(pages, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(checked, 1);
    // The entry "3" stands for page 2.
    items[2]->trigger();
    EXPECT_EQ(V().Page(), 2);
    V().SetFullImageState(false, 1, 0, 1.0);
    EXPECT_FALSE(Button(ViewerNames::TbPageNumber)->isVisible());
    // The menu is rebuilt for the single page even though its button is hidden.
    EXPECT_EQ(V().Menus().PopupMenuPageSelecter()->actions().size(), 1);
}

TEST_F(ViewerControls, TheMainMenuNamesTheRecordAndTheShelf) {
    const QStringList files = WriteJpegs(1);
    ShowFiles(files, 0, {0});
    // The texts and the visibility are worked out when the menu is about to open, so this call has
    // to come before they are read.
    V().Menus().PmMainPopup();
    QAction* dbItem = V().Menus().MainItem(QStringLiteral("DBItem1"));
    EXPECT_TRUE(dbItem->isVisible());
    EXPECT_EQ(dbItem->text(), QStringLiteral("Collection Item"));
    EXPECT_FALSE(dbItem->menu()->actions().isEmpty());
    EXPECT_FALSE(V().Menus().MainItem(QStringLiteral("AddToDB1"))->isVisible());
    QAction* shelf = V().Menus().MainItem(QStringLiteral("MiShelf"));
    EXPECT_EQ(shelf->text(), QStringLiteral("Shelve"));

    // Made after the files are shown, so it holds just the events of the shelf.
    TEventRecorder events;
    shelf->trigger();
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_TRUE(events.Events[0].Fields.Contains(cfShelf) && events.Events[0].Fields.Contains(cfShelfAdded));
    EXPECT_FALSE(events.Events[0].Fields.Contains(cfShelfRemoved));
    // The shelf works by file name: the event carries ID 0 although this item has a record.
    EXPECT_EQ(events.Events[0].ID, 0);
    EXPECT_EQ(events.Events[0].Values.FileName, files[0]);
    // Opening the menu again is what refreshes the entry's text from the shelf.
    V().Menus().PmMainPopup();
    EXPECT_EQ(shelf->text(), QStringLiteral("Unshelve"));
    shelf->trigger();
    ASSERT_EQ(events.Events.size(), 2u);
    EXPECT_TRUE(events.Events[1].Fields.Contains(cfShelf) &&
                events.Events[1].Fields.Contains(cfShelfRemoved));
    // -1 means that the path is not on the shelf, so the test leaves nothing behind there.
    EXPECT_EQ(PhotoShelf().PathInShelf(files[0]), -1);

    // A full-screen viewer offers neither full screen nor the record.
    V().SetFullScreenNow(true);
    V().Menus().PmMainPopup();
    EXPECT_FALSE(dbItem->isVisible());
    EXPECT_FALSE(V().Menus().MainItem(QStringLiteral("FullScreen1"))->isVisible());
    V().SetFullScreenNow(false);
}

TEST_F(ViewerControls, CancelKeepsEverythingAndOkTrashesFileAndRecord) {
    const QStringList files = WriteJpegs(3);
    ShowFiles(files, 2, {0, 1, 2});
    // Read before the delete, because the current item is a different one afterwards.
    const qint32 id = V().Item().ID;
    TEventRecorder events;
    // The answers are given to the questions in turn, one to each.
    FBoxes->Answers = {ID_CANCEL};
    Button(ViewerNames::TbDelete)->trigger();
    ASSERT_EQ(FBoxes->Asked.size(), 1u);
    EXPECT_EQ(FBoxes->Asked[0].Content,
              QStringLiteral("Do you really want to move the file \"%1\" to the trash?")
                  .arg(QFileInfo(files[2]).fileName()));
    EXPECT_EQ(FBoxes->Asked[0].Title, QStringLiteral("Delete confirmation"));
    EXPECT_TRUE(QFileInfo::exists(files[2]));
    EXPECT_EQ(Records(id), 1);
    EXPECT_EQ(V().GetImagesCount(), 3);

    // The second attempt comes through the key and not the button, so both ways into the command
    // are covered.
    FBoxes->Answers = {ID_OK};
    Key(&V(), Qt::Key_Delete);
    EXPECT_FALSE(QFileInfo::exists(files[2]));
    // The desktop trash keeps the files themselves in a folder called files. The trash is new, so
    // p2.jpg keeps its name.
    EXPECT_TRUE(QFileInfo::exists(FData + QStringLiteral("/Trash/files/p2.jpg")));
    EXPECT_EQ(Records(id), 0);
    ASSERT_EQ(events.Events.size(), 1u);
    EXPECT_EQ(events.Events[0].ID, id);
    EXPECT_TRUE(events.Events[0].Fields.Contains(cfDeleted));
    // The last of several: the new last is shown.
    EXPECT_EQ(V().GetImagesCount(), 2);
    // Index 2 of three went away, so the current one becomes 1 of the two that are left.
    EXPECT_EQ(V().GetCurrentIndex(), 1);
    EXPECT_TRUE(Shows(files[1]));
}

// No trash folder can be made (a file holds its name): the file, its record and its place stay when the
// user does not delete it for good.
TEST_F(ViewerControls, AFileThatCannotBeTrashedKeepsItsRecord) {
    const QStringList files = WriteJpegs(2);
    ShowFiles(files, 0, {0});
    const qint32 id = V().Item().ID;
    // Opening the file for writing creates it, and a folder of the same name can then not be made.
    QFile blocker(FData + QStringLiteral("/Trash"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TEventRecorder events;
    // OK agrees to the trash, and NO refuses the permanent delete that is offered when the trash
    // fails.
    FBoxes->Answers = {ID_OK, ID_NO};
    Button(ViewerNames::TbDelete)->trigger();
    EXPECT_EQ(FBoxes->Asked.size(), 2u); // the question, then whether to delete it for good
    EXPECT_TRUE(QFileInfo::exists(files[0]));
    EXPECT_EQ(Records(id), 1);
    // Nothing was deleted, so nothing may be announced: a listener would otherwise drop an item
    // that still exists.
    EXPECT_TRUE(events.Events.empty());
    EXPECT_EQ(V().GetImagesCount(), 2);
}

TEST_F(ViewerControls, DeleteOnAFileGoneAlreadyDropsItWithoutAQuestion) {
    const QStringList files = WriteJpegs(2);
    ShowFiles(files, 0, {0});
    const qint32 id = V().Item().ID;
    ASSERT_TRUE(QFile::remove(files[0])); // deleted by another program
    Button(ViewerNames::TbDelete)->trigger();
    EXPECT_TRUE(FBoxes->Asked.empty());
    // The record goes even though there was no file to move; it would otherwise point at nothing.
    EXPECT_EQ(Records(id), 0);
    EXPECT_EQ(V().GetImagesCount(), 1);
}

TEST_F(ViewerControls, DeletingAFileOutsideAnnouncesNothingAndTheLastItemCloses) {
    const QStringList files = WriteJpegs(1);
    ShowFiles(files, 0);
    TEventRecorder events;
    FBoxes->Answers = {ID_OK};
    Button(ViewerNames::TbDelete)->trigger();
    EXPECT_FALSE(QFileInfo::exists(files[0]));
    // Events about deletion belong to records, and this item has none.
    EXPECT_TRUE(events.Events.empty());
    // No item is left to show, so the viewer closes, either hidden or destroyed.
    EXPECT_TRUE(ProcessEventsUntil([&] { return FForm.isNull() || !V().isVisible(); }));
}

TEST_F(ViewerControls, RatingARecordAnnouncesAndAFileOutsideIsQueued) {
    QStringList files = WriteJpegs(2);
    // The one outside is large enough for the collection to take it.
    files[1] = WriteJpeg(QStringLiteral("p1.jpg"), 320, 240, QColor(20, 100, 0));
    ShowFiles(files, 0, {0});
    const qint32 id = V().Item().ID;
    TEventRecorder events;
    Key(&V(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT Rating FROM ImageTable WHERE ID = %1").arg(id)).toInt(),
              4);
    ASSERT_FALSE(events.Events.empty());
    EXPECT_EQ(events.Events[0].ID, id);
    // The database is written at once, but the viewer's own item gets the rating later, while
    // events are processed.
    EXPECT_TRUE(ProcessEventsUntil([&] { return V().Item().Rating == 4; }));
    // Rating 4 is icon 14 + 4 = 18. Both images are converted to one format, so that the
    // comparison is about their pixels.
    EXPECT_EQ(
        Button(ViewerNames::TbRating)->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
        V().Menus().ImlToolBarNormal()[18].convertToFormat(QImage::Format_ARGB32));

    V().NextImageClick();
    ASSERT_TRUE(Shows(files[1]));
    Key(&V(), Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);
    // Asked before the tasks are taken out below. The item has no record to write the rating to,
    // so it waits in the queue to be added.
    EXPECT_TRUE(GetUpdaterStorage().HasFileInQueue(files[1]));
    // With its rating, at the user's priority: at the front of the queue.
    const TDatabaseTaskList tasks = GetUpdaterStorage().TakeTasks(TDatabaseTaskKind::Add, 10);
    ASSERT_FALSE(tasks.empty());
    // Gives null for a task of another class, which the assertion catches before the pointer is
    // used.
    const auto* added = dynamic_cast<const TAddTask*>(tasks[0].get());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->FileName(), files[1]);
    EXPECT_EQ(added->Item().Rating, 3);
    EXPECT_TRUE(added->Item().Include);
    // Drops the queue, so that its tasks do not reach a later test.
    FreeUpdaterStorage();
}

TEST_F(ViewerControls, AnEncryptedItemShowsTheDecryptIconAndAsksFirst) {
    // The registration lasts for the whole process, so it is made just once even if the test is
    // repeated.
    if (!FormInterfaces().IsRegistered<IEncryptForm>())
        FormInterfaces().RegisterFormInterface<IEncryptForm, TRecordingEncryptForm>();
    TRecordingEncryptForm::Calls().clear();
    const QStringList files = WriteJpegs(1);
    ShowFiles(files, 0);
    // Set by hand in memory while the file on disk stays a plain JPEG. The icon follows this flag,
    // but the command does not.
    V().Item().Encrypted = true;
    V().RefreshEncryptButton();
    EXPECT_EQ(Button(ViewerNames::TbEncrypt)
                  ->icon()
                  .pixmap(16, 16)
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32),
              V().Menus().ImlToolBarNormal()[24].convertToFormat(QImage::Format_ARGB32));
    // Not encrypted on disk after all: the file decides, and it is encrypted with the noun "photo".
    Key(&V(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(FBoxes->Asked.empty());
    EXPECT_EQ(TRecordingEncryptForm::Calls(), QStringList{QStringLiteral("encrypt photo p0.jpg")});
}

TEST_F(ViewerControls, ExploreHerePutsAnExplorerAtTheViewersPlaceAndReusesOne) {
    // The test keeps a share of its own to look at the windows made; TearDown takes the manager
    // away from the program.
    auto explorers = std::make_shared<TFakeExplorers>();
    SetExplorerManager(explorers);
    const QStringList files = WriteJpegs(1);
    ShowFiles(files, 0);
    V().RefreshEncryptButton();
    EXPECT_TRUE(Button(ViewerNames::TbExplore)->isEnabled());
    // Taken before the key, because the viewer closes once the explorer is there.
    const QRect bounds = V().geometry();
    Key(&V(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(explorers->Made.size(), 1);
    TFakeExplorer* made = explorers->Made[0];
    EXPECT_EQ(made->geometry(), bounds);
    EXPECT_EQ(made->Selected, files[0]);
    EXPECT_EQ(made->Path, QFileInfo(files[0]).absolutePath());
    EXPECT_TRUE(ProcessEventsUntil([&] { return FForm.isNull() || !V().isVisible(); }));

    // A new viewer at the same place finds that explorer.
    delete FForm.data();
    // The new viewer has not been through SetUp, so its menus need the same setting again.
    FForm = CreateForm<TViewer>();
    V().Menus().SetPopupRuns(false);
    V().setGeometry(bounds);
    V().show();
    ShowFiles(files, 0);
    // Copied from the viewer as it is now, since the window system may have moved or sized it
    // differently from what was asked. The two places must match for the explorer to be reused.
    made->setGeometry(V().geometry());
    V().Commands().ExploreHere();
    // Still one window made: the existing explorer was used again.
    EXPECT_EQ(explorers->Made.size(), 1);
    // Nothing else owns these windows, as the shared pointers given out do not delete them.
    for (const auto& form : explorers->Made)
        delete form.data();
}

TEST_F(ViewerControls, APictureShownForASecondCountsOneViewOfItsRecord) {
    const QStringList files = WriteJpegs(3);
    // The first two files have records and the third has none, so the test can rest on the third
    // without a view being counted.
    ShowFiles(files, 0, {0, 1});
    const qint32 first = V().Item().ID;
    const qint32 second = V().GetImageByIndex(1)->ID;
    const auto views = [this](qint32 id) {
        return ReadValue(FFile, QStringLiteral("SELECT ViewCount FROM ImageTable WHERE ID = %1").arg(id))
            .toInt();
    };
    // Gone before its second is up: no view.
    V().NextImageClick();
    V().NextImageClick();
    ASSERT_TRUE(Shows(files[2])); // no record: never a view
    QElapsedTimer waited;
    waited.start();
    // The condition is just the time passed. It keeps the event loop running for 1.5 seconds,
    // longer than the one second a view needs, so a wrong view would have been counted by now.
    ProcessEventsUntil([&] { return waited.elapsed() > 1500; });
    EXPECT_EQ(views(first), 0);
    EXPECT_EQ(views(second), 0);
    // A picture without a record does not start the timer at all.
    EXPECT_FALSE(V().ViewCountTimer().isActive());

    // The list goes round: the step after the last item, index 2, leads back to index 0.
    V().NextImageClick();
    ASSERT_TRUE(Shows(files[0]));
    EXPECT_TRUE(ProcessEventsUntil([&] { return views(first) == 1; }));
    // The second picture was passed over and has not been shown since, so its count stays at 0.
    EXPECT_EQ(views(second), 0);
}

} // namespace

#include "ViewerControlsTests.moc"
