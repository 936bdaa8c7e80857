// The explorer's preview pane as a user meets it: the picture, its rating button, the persons on it.
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"

#include "ExplorerUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "uDBListView.h"
#include "uExplorerFrame.h"
#include "uExplorerItemList.h"
#include "uExplorerItemModel.h"
#include "uExplorerPreviewTab.h"
#include "uExplorerToolBars.h"
#include "uFormCollection.h"
#include "uImageViewerControl.h"
#include "uMediaItem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Scenario;

namespace {

// Runs the program inside RunProgram and acts on its explorer window as a user would, then
// compares what the preview pane shows with the files, the list and the collection's records. The
// tests put pictures on disk before the program starts, and wait in OpenAndPreview until the pane
// has loaded the chosen one, since selecting loads it later. From there they double-click, rate,
// mark faces or rewrite the file. Menus and dialogs are awaited by watchers that must be set
// before the click that opens them. Records that have to outlast the program are read again after
// RunProgram has returned.
class ExplorerPreviewScenario : public TScenario {};

// The picture the preview pane draws; null before the pane made it.
TImageViewerControl* PreviewPicture(TExplorerForm& form) {
    // The search goes through the pane's whole widget tree at every call, so callers that poll get
    // the present control rather than one remembered from before a reload.
    return form.Frame().TsMediaPreview->findChild<TImageViewerControl*>();
}

// The preview pane shows the file's picture (not a text, not another file).
bool PreviewShows(TExplorerForm& form, const QString& fileName) {
    // The null check comes first in the chain below, so this can be polled from the moment the
    // window exists, before the pane has made its control.
    const TImageViewerControl* picture = PreviewPicture(form);
    // All conditions must hold at once: a message in place of the picture leaves Text filled, a
    // load under way leaves Loading set, and the previous selection has another FileName. The name
    // is compared as a plain string, so callers pass the full path spelled as the item has it.
    return picture && picture->isVisible() && picture->Text().isEmpty() && !picture->Loading() &&
           picture->Item().FileName == fileName && !picture->FaceSourceBitmap().isNull();
}

// Opens the folder and selects the picture by its file name; true once the preview shows it.
bool OpenAndPreview(TExplorer& explorer, const QString& fileName) {
    // Opening needs the folder and selecting needs the bare name, so a path such as
    // Trip/IMG_0002.jpg is split into Trip and IMG_0002.jpg.
    const QFileInfo file(fileName);
    explorer.Open(file.absolutePath());
    explorer.Select(file.fileName());
    // The result is false when the wait runs out. Callers assert on it, because the steps after it
    // use PreviewPicture without a null check.
    return WaitFor([&] { return PreviewShows(explorer.Form(), fileName); });
}

// What the persons strip shows: its texts and links.
QString StripTexts(const QWidget* strip) {
    // Visibility is asked relative to the strip, not to the screen, so the texts are still
    // collected when a parent of the strip is hidden, while labels and links hidden within the
    // strip are left out.
    QStringList texts;
    for (const QLabel* label : strip->findChildren<QLabel*>())
        if (label->isVisibleTo(strip))
            texts << label->text();
    for (const Zarvik::TWebLink* link : strip->findChildren<Zarvik::TWebLink*>())
        if (link->isVisibleTo(strip))
            texts << link->Text();
    // Labels come before links whatever their place on screen: a label "A" with links "B" and "C"
    // gives "A, B, C". A test can therefore check the heading with startsWith.
    return texts.join(QStringLiteral(", "));
}

// The centre of the face on the preview's picture, in the preview's own coordinates.
QPoint FaceCentre(const TImageViewerControl& picture, const TFaceDetectionResultItem& face) {
    // The face's numbers refer to an image of ImageWidth by ImageHeight, which may differ in size
    // from the bitmap here, so they are scaled first and only then mapped to the control. Both
    // sizes must be above zero.
    const QSize source = picture.FaceSourceBitmap().size();
    // With X 100, Width 50, ImageWidth 400 and a bitmap 800 wide, the centre is 125 in the face's
    // image and 250 in the bitmap. Dividing by 2.0 keeps the half pixel of an odd width until
    // qRound.
    const double x = (face.X + face.Width / 2.0) * source.width() / face.ImageWidth;
    const double y = (face.Y + face.Height / 2.0) * source.height() / face.ImageHeight;
    return picture.ImageToScreen(QPoint(qRound(x), qRound(y)));
}

// The middle one of three pictures is used, so a viewer that simply opened on the folder's first
// or last file would fail the title check.
TEST_F(ExplorerPreviewScenario, DoubleClickingThePreviewPictureOpensTheViewerOnIt) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 3);
    // An ASSERT inside the lambda leaves only the lambda. The program still ends in its usual way
    // and the exit code below is checked even after a failed step.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(OpenAndPreview(explorer, photos[1])) << "the preview never showed the picture";
        DoubleClick(PreviewPicture(explorer.Form()));
        // A QPointer turns null when its widget is deleted, so the assertion below does not pass
        // on a window that has already gone.
        QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"), 15000);
        ASSERT_TRUE(viewer) << "no viewer window opened";
        // The title is polled, since the window can be there before it names its file.
        EXPECT_TRUE(WaitFor([&] { return viewer->windowTitle().contains(QStringLiteral("IMG_0002.jpg")); }))
            << viewer->windowTitle().toStdString();
    });
    EXPECT_EQ(code, 0);
}

// Compares the image that TFormCollection hands out with the one on the preview, pixel by pixel,
// and then asks for the unselected file to show that the large image is given for the previewed
// file alone.
TEST_F(ExplorerPreviewScenario, AViewerOpenedFromTheListGetsThePreviewsPictureFirst) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(OpenAndPreview(explorer, photos[0])) << "the preview never showed the picture";
        const QImage previewed = PreviewPicture(explorer.Form())->GetDisplayBitmap();
        // What a viewer opening on the file is handed by the windows that show pictures, before its own
        // load: the preview's picture, larger than the thumbnail.
        QImage first;
        int width = 0;
        int height = 0;
        // The image and the two numbers are separate results: the image has to match the preview's
        // bitmap in size, while width and height have to say 800 by 600.
        ASSERT_TRUE(TFormCollection::Instance().GetImage(nullptr, photos[0], first, width, height))
            << "the explorer gives no picture of the file";
        EXPECT_EQ(first.size(), previewed.size());
        // Both sides are brought to one pixel format first, because QImage does not count images
        // of different formats as equal even when they look the same.
        EXPECT_EQ(first.convertToFormat(QImage::Format_RGB32),
                  previewed.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(QSize(width, height), QSize(800, 600));
        // Another file than the previewed one gets its thumbnail.
        QImage other;
        ASSERT_TRUE(TFormCollection::Instance().GetImage(nullptr, photos[1], other, width, height));
        EXPECT_LT(other.width(), previewed.width());
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerPreviewScenario, ARatingChosenFromTheRatingMenuShowsOnThePreviewsRatingButton) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(OpenAndPreview(explorer, photos[0])) << "the preview never showed the picture";
        auto* rating = explorer.Form().findChild<QToolButton*>(QStringLiteral("TbPreviewRating"));
        ASSERT_NE(rating, nullptr);
        const TSIImageList& pictures = explorer.Form().ToolBars().ImlPreview();
        // Compares the button's icon, drawn at the image list's own size, with the list's picture
        // at the index equal to the number of stars. Without the common format, equal pixels could
        // count as different.
        const auto shows = [&](int stars) {
            return rating->icon()
                       .pixmap(pictures.Width(), pictures.Height())
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32) ==
                   pictures.Image(stars).convertToFormat(QImage::Format_ARGB32);
        };
        // The photo must not show three stars yet, or the wait after the menu choice would succeed
        // without any change.
        ASSERT_FALSE(shows(3));

        // The rating menu, from the preview's own rating button.
        auto choice = ChooseFromNextMenu(QStringLiteral("3"));
        // The watcher made just before picks the entry "3" once the menu is there. It has to exist
        // before this click, as the menu opens in answer to it.
        Click(rating);
        ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "no rating menu opened";
        EXPECT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] { return shows(3); }, 10000)) << "the rating button does not show 3 stars";
        // The index kept as a property on the button has to follow the icon: three stars is index
        // 3 in both.
        EXPECT_EQ(rating->property(TExplorerToolBars::ImageIndexProperty).toInt(), 3);
    });
    EXPECT_EQ(code, 0);
}

// Rates the second of three pictures and reads the database rather than the button, so a rating
// that went to a neighbour or never left the window is caught.
TEST_F(ExplorerPreviewScenario, ARatingChosenFromThePreviewsButtonGoesToThePreviewedPicture) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 3);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ASSERT_TRUE(OpenAndPreview(explorer, photos[1])) << "the preview never showed the picture";
        auto* rating = explorer.Form().findChild<QToolButton*>(QStringLiteral("TbPreviewRating"));
        ASSERT_NE(rating, nullptr);
        auto choice = ChooseFromNextMenu(QStringLiteral("4"));
        Click(rating);
        ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "no rating menu opened";
        EXPECT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
        // The record is polled while the program runs, since the write need not be done when the
        // menu closes. The statement binds the full path as its parameter, so no quoting is
        // needed.
        EXPECT_TRUE(WaitFor([&] {
            return CurrentCollection()
                       .Value(QStringLiteral("SELECT Rating FROM ImageTable WHERE FFileName = ?"), {photos[1]})
                       .toInt() == 4;
        })) << "the previewed picture's record did not take the rating";
    });
    EXPECT_EQ(code, 0);
    const TCollectionFile collection = CurrentCollection();
    const QString rated = QStringLiteral("SELECT Rating FROM ImageTable WHERE FFileName = ?");
    // Read once more after the program has ended, to show that shutting down did not undo or
    // overwrite the rating.
    EXPECT_EQ(collection.Value(rated, {photos[1]}).toInt(), 4);
    // Only the picture the user rated.
    EXPECT_EQ(collection.Value(rated, {photos[0]}).toInt(), 0);
    EXPECT_EQ(collection.Value(rated, {photos[2]}).toInt(), 0);
}

TEST_F(ExplorerPreviewScenario, EscapeCancelsAStartedFaceSelection) {
    const QString folder = HomePath(QStringLiteral("Pictures/Trip"));
    const QStringList photos = MakePhotos(folder, 1);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(OpenAndPreview(explorer, photos[0])) << "the preview never showed the picture";
        QWidget* strip = Child(&explorer.Form(), QStringLiteral("WllPersonsPreview"));
        // The link is looked for by name until the strip has made it. The wait gives back only
        // success or failure, so the pointer is fetched again afterwards.
        ASSERT_TRUE(WaitFor([&] {
            return strip->findChild<Zarvik::TWebLink*>(QStringLiteral("WlSelectPerson"));
        })) << StripTexts(strip).toStdString();
        auto* select = strip->findChild<Zarvik::TWebLink*>(QStringLiteral("WlSelectPerson"));
        TImageViewerControl* picture = PreviewPicture(explorer.Form());
        Click(select);
        // A disabled link together with the cross cursor is the sign that a selection is running.
        // Escape has to reverse both, and checking them here keeps the later checks from passing
        // on a selection that never began.
        ASSERT_FALSE(select->isEnabled()) << "the selection did not start";
        EXPECT_EQ(picture->cursor().shape(), Qt::CrossCursor);

        explorer.Key(Qt::Key_Escape);
        EXPECT_TRUE(select->isEnabled()) << "Escape left the face selection running";
        EXPECT_NE(picture->cursor().shape(), Qt::CrossCursor);
        // A drag on the picture now draws no face.
        const int faces = picture->Faces().GetCount();
        // Set before the drag, so a menu that opens on the release of the button is noticed as
        // well.
        auto menu = LookAtNextMenu();
        // The drag covers 80 by 80 pixels around the centre, far more than an accidental twitch of
        // the mouse, so an active selection would have taken it for a face.
        const QPoint from = picture->rect().center() - QPoint(40, 40);
        const QPoint to = picture->rect().center() + QPoint(40, 40);
        QTest::mousePress(picture, Qt::LeftButton, {}, from);
        QTest::mouseMove(picture, to);
        QTest::mouseRelease(picture, Qt::LeftButton, {}, to);
        // Gives a late menu or face time to appear. The two checks below expect nothing to happen,
        // so there is no condition to wait for.
        Pause(300);
        EXPECT_EQ(picture->Faces().GetCount(), faces);
        EXPECT_FALSE(menu->Opened) << menu->Captions.join(u',').toStdString();
        if (!menu->Opened)
            Key(QApplication::focusWidget() ? QApplication::focusWidget() : &explorer.Form(), Qt::Key_Escape);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ExplorerPreviewScenario, APersonMadeFromTheDetectedFaceIsNamedUnderThePreview) {
    const QString folder = HomePath(QStringLiteral("Pictures/Family"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = folder + QStringLiteral("/astronaut.jpg");
    // FACE_PHOTO has to be a string literal set by the build, because QStringLiteral accepts
    // nothing else. The test works on a copy, so the source picture stays as it is.
    const QString source = QStringLiteral(FACE_PHOTO);
    ASSERT_TRUE(QFile::copy(source, photo)) << source.toStdString();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(OpenAndPreview(explorer, photo)) << "the preview never showed the picture";
        TImageViewerControl* picture = PreviewPicture(explorer.Form());
        // Both conditions are needed: FacesDetected tells a finished detection from an empty list
        // that is still waiting for its result, and exactly one face makes GetItem(0) below
        // unambiguous. Detection gets up to a minute.
        ASSERT_TRUE(
            WaitFor([&] { return picture->FacesDetected() && picture->Faces().GetCount() == 1; }, 60000))
            << "no face was detected; faces: " << picture->Faces().GetCount();
        QWidget* strip = Child(&explorer.Form(), QStringLiteral("WllPersonsPreview"));
        ASSERT_TRUE(WaitFor([&] {
            return StripTexts(strip).contains(QStringLiteral("No persons on the photo"));
        })) << StripTexts(strip).toStdString();

        // Click the face, "Create person", name the person, OK.
        auto created = WhenWindowOpens(QStringLiteral("Create new person"), [](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("WedName"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("BtnOk"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(ok, nullptr);
            Type(name, QStringLiteral("Eileen Collins"));
            // OK may become enabled only some time after the name is typed, and a click on a
            // disabled button would do nothing.
            ASSERT_TRUE(WaitFor([&] { return ok->isEnabled(); })) << "OK stays disabled";
            Click(ok);
            WaitFor([&] { return !dialog->isVisible(); });
        });
        auto choice = ChooseFromNextMenu(QStringLiteral("Create person"));
        // The click has to land on the face itself for its menu to open, so the position is
        // computed from the detected rectangle and not taken from the middle of the picture.
        Click(picture, FaceCentre(*picture, picture->Faces().GetItem(0)));
        ASSERT_TRUE(WaitFor([&] { return choice->Opened; }, 10000)) << "clicking the face opened no menu";
        ASSERT_TRUE(choice->Found && choice->Enabled) << choice->Captions.join(u',').toStdString();
        // Checked apart from the menu: the entry can be found and chosen while the window it
        // should open never comes.
        ASSERT_TRUE(WaitFor([&] { return *created; })) << "no person window opened";

        EXPECT_TRUE(WaitFor([&] { return StripTexts(strip).contains(QStringLiteral("Eileen Collins")); }))
            << "the strip shows: " << StripTexts(strip).toStdString();
        EXPECT_TRUE(StripTexts(strip).startsWith(QStringLiteral("Persons on photo:")))
            << StripTexts(strip).toStdString();
        EXPECT_FALSE(StripTexts(strip).contains(QStringLiteral("No persons on the photo")));
    });
    EXPECT_EQ(code, 0);
    TCollectionFile collection = CurrentCollection();
    // Exactly one record is wanted, so a person saved twice fails here although the strip would
    // look right.
    EXPECT_EQ(collection.Count(QStringLiteral("SELECT ObjectID FROM Objects WHERE ObjectName = ?"),
                               {QStringLiteral("Eileen Collins")}),
              1);
}

TEST_F(ExplorerPreviewScenario, APictureChangedFromOutsideShowsItsNewContentInThePreview) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/Trip")), 2);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(OpenAndPreview(explorer, photos[0])) << "the preview never showed the picture";
        const QImage before = PreviewPicture(explorer.Form())->FaceSourceBitmap();
        // The picture starts wider than high and is rewritten higher than wide, so its shape alone
        // tells old content from new and no pixels need comparing.
        ASSERT_GT(before.width(), before.height());
        Pause(1500);
        // Another program writes the picture anew, upright now.
        MakePhoto(photos[0], 1, 300, 700);
        EXPECT_TRUE(WaitFor(
            [&] {
                // Fetched again on every try, as the pane replaces its bitmap when it reloads.
                // PreviewShows is asked as well, so a half-finished reload does not count.
                const QImage shown = PreviewPicture(explorer.Form())->FaceSourceBitmap();
                return PreviewShows(explorer.Form(), photos[0]) && shown.height() > shown.width();
            },
            15000))
            << "the preview keeps the old picture";
        EXPECT_TRUE(WaitFor(
            [&] {
                // The thumbnail is checked apart from the preview, since one can be refreshed
                // while the other still shows the old shape. A null image means that there is none
                // yet and the wait goes on.
                const QImage thumbnail = ListPicture(explorer, QStringLiteral("IMG_0001.jpg"));
                return !thumbnail.isNull() && thumbnail.height() > thumbnail.width();
            },
            15000))
            << "the list keeps the old thumbnail";
    });
    EXPECT_EQ(code, 0);
}

} // namespace
