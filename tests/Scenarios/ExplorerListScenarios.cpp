// The explorer's list as a user meets it: opening and refreshing items from their menu, private
// photos, Show on a place with nothing selected, and the menu of a multiple selection.
#include "PrivatePhotoSupport.h"

#include "ExplorerUnit.h"
#include "SlideShow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace Scenario;

namespace {

// Adds nothing to TScenario; it gives the tests their own suite name. The later unnamed namespace
// blocks can use it too, since in one translation unit they are all the same namespace.
class ExplorerListScenario : public TScenario {};

// Looks in both the content and the instruction of each recorded question, so a caller need not
// know which of the two carries the wording. The match is case-sensitive, and with no questions
// recorded the answer is false.
bool AskedAbout(const std::vector<TQuestion>& asked, const QString& text) {
    return std::any_of(asked.begin(), asked.end(), [&](const TQuestion& question) {
        return question.Request.Content.contains(text) || question.Request.Instruction.contains(text);
    });
}

TEST_F(ExplorerListScenario, OpenFromTheItemMenuOpensTheFolder) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip/Beach")), 2);
    // Trip gets a picture of its own beside Beach, so its listing can't be taken for Beach's: a
    // list that never left Trip would still hold the name "Beach" and fail the comparison of names
    // below.
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 1, 5);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        const auto choice = explorer.ChooseFromItemMenu(QStringLiteral("Beach"), QStringLiteral("Open"));
        EXPECT_TRUE(choice->Found) << choice->Captions.join(u", ").toStdString();
        EXPECT_TRUE(choice->Enabled) << "\"Open\" is disabled";
        EXPECT_TRUE(explorer.WaitUntilListed(HomePath(QStringLiteral("Pictures/Trip/Beach"))))
            << "the explorer shows " << explorer.CurrentPath().toStdString();
        QStringList names = explorer.Names();
        // Sorted so that the comparison doesn't depend on the order the explorer lists its items
        // in.
        names.sort();
        EXPECT_EQ(names, (QStringList{"IMG_0001.jpg", "IMG_0002.jpg"}));
    });
    // An ASSERT inside the lambda leaves just the lambda, so this check of the exit code is
    // reached even after a failed step.
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerListScenario, RefreshFromTheItemMenuIsThereForPicturesAndFolders) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip/Beach")), 1);
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        for (const QString& name : {QStringLiteral("IMG_0001.jpg"), QStringLiteral("Beach")}) {
            explorer.Select(name);
            const auto choice = explorer.ChooseFromItemMenu(name, QStringLiteral("Refresh"));
            EXPECT_TRUE(choice->Found) << choice->Captions.join(u", ").toStdString();
            EXPECT_TRUE(choice->Enabled) << "\"Refresh\" is disabled on " << name.toStdString();
            // The refreshed listing has to be complete before the next turn of the loop selects an
            // item in it, and before the names are read after the loop.
            EXPECT_TRUE(explorer.WaitUntilListed(HomePath(QStringLiteral("Pictures/Trip"))));
        }
        QStringList names = explorer.Names();
        names.sort();
        EXPECT_EQ(names, (QStringList{"Beach", "IMG_0001.jpg", "IMG_0002.jpg"}));
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerListScenario, APrivatePictureIsListedOnceShowPrivatePhotosIsTicked) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Secret")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        MakeTheFirstPrivateThenShowPrivatePhotos(explorer, HomePath(QStringLiteral("Pictures/Secret")),
                                                 photos);
        // A fatal assertion in a helper returns from the helper alone. Without this check the test
        // would go on with a list that was never brought into the expected state.
        if (HasFatalFailure())
            return;
        QStringList names = explorer.Names();
        names.sort();
        EXPECT_EQ(names, (QStringList{"IMG_0001.jpg", "IMG_0002.jpg"}));
    });
    EXPECT_EQ(code, 0);
}

// A picture left out of its folder's list because it is private does not vanish unsaid: the note
// above the list tells, and goes once the private photos are listed.
TEST_F(ExplorerListScenario, APrivatePictureLeftOutOfTheListIsToldAboveIt) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Secret")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        QString note;
        // The helper fills the note as it works. By the time it returns the private photos are
        // listed, so the note is judged from this copy, and the bar above the list is read again
        // below for the state afterwards.
        MakeTheFirstPrivateThenShowPrivatePhotos(explorer, HomePath(QStringLiteral("Pictures/Secret")),
                                                 photos, &note);
        if (HasFatalFailure())
            return;
        // Two fragments are looked for rather than the full sentence: the count, one of the two
        // photos, and the name of the command that brings it back. The wording around them may
        // change.
        EXPECT_TRUE(note.contains(QStringLiteral("1 private photo")) &&
                    note.contains(QStringLiteral("Show private photos")))
            << "the note above the list reads \"" << note.toStdString() << '"';
        EXPECT_EQ(NoteAboveTheList(explorer), QString()) << "the note stays with every photo listed";
        EXPECT_EQ(explorer.Names().size(), 2);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerListScenario, ShowWithNothingSelectedShowsThePrivatePicturesListedWithShowPrivatePhotos) {
    const QString folder = HomePath(QStringLiteral("Pictures/Secret"));
    const QStringList photos = MakePhotos(folder, 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        MakeTheFirstPrivateThenShowPrivatePhotos(explorer, folder, photos);
        if (HasFatalFailure())
            return;
        // With an item still selected the show could be about that item; clearing the selection
        // makes it about the place.
        explorer.SelectNothing();
        // The selection's summary follows the place after its short delay.
        Pause(300);
        Click(explorer.Button(QStringLiteral("TbbPlay")));
        // The cast gives null both when no window came and when the window is of another class, so
        // the assertion after it guards the use of the viewer in either case.
        auto* viewer = qobject_cast<TViewer*>(WaitForWindow(QStringLiteral("Viewer"), 15000));
        ASSERT_NE(viewer, nullptr) << "no viewer opened";
        // One ordinary and one private picture make 2; a count of 1 would mean that the show
        // filtered what the list displays.
        EXPECT_EQ(viewer->Items().Count(), 2) << "the show left out the private picture the list shows";
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerListScenario, ShowOnTheShelfWithNothingSelectedShowsTheShelvedPictures) {
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 3);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(HomePath(QStringLiteral("Pictures/Trip")));
        // Just the second of three pictures is shelved, so the names checked later tell the shelf
        // apart from the Trip folder.
        explorer.Select(QStringLiteral("IMG_0002.jpg"));
        const auto shelve =
            explorer.ChooseFromItemMenu(QStringLiteral("IMG_0002.jpg"), QStringLiteral("Shelve"));
        ASSERT_TRUE(shelve->Enabled) << shelve->Captions.join(u", ").toStdString();
        // The shelf's place, typed into the address bar.
        explorer.Open(QStringLiteral("Shelf"));
        // Confirms that the typed word led to the shelf itself. Otherwise the steps below would
        // test the show on some other place.
        ASSERT_EQ(explorer.Form().CurrentPath().PType, EXPLORER_ITEM_SHELF);
        ASSERT_EQ(explorer.Names(), QStringList{"IMG_0002.jpg"});
        explorer.SelectNothing();
        // The selection's summary follows the place after its short delay.
        Pause(300);
        Click(explorer.Button(QStringLiteral("TbbPlay")));
        QWidget* viewer = WaitForWindow(QStringLiteral("Viewer"), 15000);
        EXPECT_NE(viewer, nullptr) << "no viewer opened";
        EXPECT_FALSE(AskedAbout(Asked(), QStringLiteral("There are no images to display!")));
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

TEST_F(ExplorerListScenario, ARightClickInsideTheSelectionKeepsItForTheMenusCommand) {
    // Three of the four photos get selected and the menu is opened on the middle one. Copying one
    // file would mean the right click dropped the selection; copying four would mean the command
    // ignored it.
    const QString folder = HomePath(QStringLiteral("Pictures/Three"));
    const QStringList photos = MakePhotos(folder, 4);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        explorer.Select(QFileInfo(photos[0]).fileName());
        explorer.Select(QFileInfo(photos[1]).fileName(), Qt::ControlModifier);
        explorer.Select(QFileInfo(photos[2]).fileName(), Qt::ControlModifier);
        // Emptied first, so that the files found later come from this Copy and not from something
        // put there earlier.
        QApplication::clipboard()->clear();
        ASSERT_TRUE(
            explorer.ChooseFromItemMenu(QFileInfo(photos[1]).fileName(), QStringLiteral("Copy"))->Opened);
        QStringList copied;
        // The result of the wait is not needed: if nothing arrives, the list stays empty and the
        // comparison below fails. It is cleared on each poll so that repeated looks don't add the
        // same files twice.
        WaitFor([&] {
            copied.clear();
            if (const QMimeData* data = QApplication::clipboard()->mimeData())
                for (const QUrl& url : data->urls())
                    copied << url.toLocalFile();
            return !copied.isEmpty();
        });
        copied.sort();
        EXPECT_EQ(copied, photos.mid(0, 3)) << "the menu's command did not get the whole selection";
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

// How many colours the widget shows, as the screen draws it.
int ColoursDrawn(QWidget& widget) {
    // A widget filled with one flat colour gives 1 and one without any area gives 0. Blended
    // shades at the edges of a shape count as colours of their own.
    const QImage shot = widget.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            colours.insert(shot.pixel(x, y));
    return colours.size();
}

TEST_F(ExplorerListScenario, EachPartOfTheAddressBarHasAVisibleArrowThatListsItsFolders) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip/Beach"));
    MakePhotos(folder, 1);
    MakePhotos(HomePath(QStringLiteral("Pictures/Trip/Hills")), 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        QWidget* bar = Child(&explorer.Form(), QStringLiteral("PePath"));
        ASSERT_TRUE(bar);
        QList<QWidget*> arrows;
        ASSERT_TRUE(WaitFor([&] {
            arrows.clear();
            for (QWidget* arrow : bar->findChildren<QWidget*>(QStringLiteral("PathEditorDropDown")))
                if (arrow->isVisible())
                    arrows << arrow;
            // The arrows are collected anew on each poll, as the bar may still be building its
            // parts. Waiting for at least three also keeps the index size() - 2 used below valid.
            return arrows.size() >= 3;
        })) << "the address bar shows no part after each other";
        // The order of findChildren says nothing about the position on screen, so the arrows are
        // put from left to right before one is picked by its place.
        std::sort(arrows.begin(), arrows.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (QWidget* arrow : arrows) {
            EXPECT_GT(ColoursDrawn(*arrow), 2) << "an arrow at " << arrow->x() << " draws nothing";
            // Around the arrow the bar shows through, not the white the arrow's picture is drawn on.
            const QImage shot = arrow->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRgb white = qRgb(255, 255, 255);
            // The corner pixel stands for the background. If that is itself white, no pixel is
            // counted, since white there is the bar and not a box. RGB32 makes the pixels opaque,
            // so they compare equal to qRgb values.
            const QRgb bar = shot.pixel(0, 0);
            int whites = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    whites += shot.pixel(x, y) == white && bar != white;
            EXPECT_EQ(whites, 0) << "the arrow at " << arrow->x() << " sits on a white box";
        }
        // The arrow after "Trip" lists Trip's folders, once they are read.
        QStringList listed;
        // The list is compared straight after the click, so the menu has to be read and closed
        // while the click is still under way. The timer does that, and must be started before the
        // click.
        auto* look = new QTimer(&explorer.Form());
        look->setInterval(20);
        QObject::connect(look, &QTimer::timeout, look, [&listed, look] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Until the menu is on screen each tick just returns, and the next one looks again 20
            // ms later.
            if (!menu || !menu->isVisible())
                return;
            // It shows its loading line until the folders are read.
            WaitFor([menu] { return !MenuCaptions(*menu).contains(QStringLiteral("Loading...")); }, 10000);
            listed = MenuCaptions(*menu);
            look->stop();
            // The timer is inside its own signal here, so it is stopped and left for the event
            // loop to delete.
            look->deleteLater();
            menu->close();
        });
        look->start();
        // The path ends in Trip, then Beach, so the last arrow belongs to Beach and the one before
        // it to Trip. With four arrows that is index 2.
        Click(arrows[arrows.size() - 2]);
        listed.sort();
        EXPECT_EQ(listed, (QStringList{"Beach", "Hills"}));
    });
    EXPECT_EQ(code, 0);
}

} // namespace

namespace {

TEST_F(ExplorerListScenario, TheThumbnailSizeWindowShowsEachSizeWhole) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    MakePhotos(folder, 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        explorer.Open(folder);
        // A press of the middle button on the list opens the window.
        Click(explorer.List().viewport(), QPoint(5, 5), Qt::MiddleButton);
        QWidget* sizes = WaitForWindow(QStringLiteral("TBigImagesSizeForm"), 10000);
        ASSERT_TRUE(sizes) << "the middle button opened no thumbnail-size window";
        const QList<QRadioButton*> presets = sizes->findChildren<QRadioButton*>();
        // Pins the number of sizes offered, and keeps the loop below from passing on an empty
        // list.
        ASSERT_EQ(presets.size(), 7);
        for (const QRadioButton* preset : presets) {
            // The geometry is in the parent's coordinates, so the intersection is the part the
            // parent doesn't clip. A button at x 100, 120 wide, in a parent 200 wide shows 100; if
            // its text needs 110, the check fails.
            const QRect shown = preset->geometry().intersected(preset->parentWidget()->contentsRect());
            EXPECT_GE(shown.width(), preset->sizeHint().width())
                << "\"" << preset->text().toStdString() << "\" is cut off";
        }
    });
    EXPECT_EQ(code, 0);
}

} // namespace
