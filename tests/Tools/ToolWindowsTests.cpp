/*
 * Tests the tool windows from the user's side: a form is created, its widgets are looked up by
 * object name and changed, and the result is read back from settings, files, the database or the
 * recorded message boxes. The Rules suites check the arithmetic and naming behind those windows
 * directly, without opening a form. In the batch window tests a worker factory records each job in
 * a list instead of running it, and the test then plays the worker by calling ThreadEnd itself.
 * That window frees itself after its last job, so the fixture follows it through a QPointer and
 * deletes it only if it is still there.
 */
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"
#include "ToolsTestSupport.h"
#include "UnitFileRenamerForm.h"
#include "UnitJPEGOptions.h"
#include "UnitSizeResizerForm.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.WebLink.h"
#include "uPNGImage.h"
#include "uPictureConversion.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uToolsFormRegistration.h"
#include "uWatermarkOptions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// The search covers nested children and needs both the object name and the type T to match. A miss
// fails the test and logs the name, but the test goes on and null is returned, so a renamed widget
// shows up here first.
template <class T> T* Find(QWidget& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

template <class TForm> struct TFormDeleter {
    void operator()(TForm* form) const { delete form; }
};

} // namespace

// JPEG options ---------------------------------------------------------------------------------

class JpegOptionsTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this is constructed before the test
    // body and destroyed after it, later than the form held in the body's local pointer.
    TScopedSettingsFiles Settings;
};

// The slider counts steps of 5 percent: 77 / 5 is cut to position 15, and 15 * 5 gives the 75 in
// the label. Store writes the value from the slider, so opening and storing without touching
// anything turns 77 into 75.
TEST_F(JpegOptionsTest, AQualityOffTheStepsIsShownAndStoredAsTheLowerStep) {
    AppSettings().WriteInteger(QStringLiteral("ConvertImage"), QStringLiteral("JPEGCompression"), 77);
    std::unique_ptr<TFormJpegOptions> form(CreateForm<TFormJpegOptions>());
    form->LoadSection(QStringLiteral("ConvertImage"));
    EXPECT_EQ(Find<QSlider>(*form, JpegOptionsNames::Compression)->value(), 15);
    EXPECT_EQ(Find<QLabel>(*form, JpegOptionsNames::CompressionLabel)->text(),
              QStringLiteral("JPEG compression (75%):"));
    form->Store();
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("ConvertImage"), QStringLiteral("JPEGCompression"), 0),
              75);
}

TEST_F(JpegOptionsTest, ASizeThatIsNoNumberIsStoredAs100) {
    std::unique_ptr<TFormJpegOptions> form(CreateForm<TFormJpegOptions>());
    form->LoadSection(QStringLiteral("ImageEditor"));
    // The tick switches which control is in use: the size box becomes enabled and the quality
    // slider disabled.
    Find<QCheckBox>(*form, JpegOptionsNames::OptimizeToSize)->setChecked(true);
    EXPECT_TRUE(Find<QLineEdit>(*form, JpegOptionsNames::Size)->isEnabled());
    EXPECT_FALSE(Find<QSlider>(*form, JpegOptionsNames::Compression)->isEnabled());
    Find<QLineEdit>(*form, JpegOptionsNames::Size)->setText(QStringLiteral("x"));
    form->Store();
    // The fallback of 0 passed to the read differs from the expected 100, so a key that was never
    // written cannot pass the check.
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("ImageEditor"), QStringLiteral("JPEGOptimizeSize"), 0),
              100);
    EXPECT_TRUE(
        AppSettings().ReadBool(QStringLiteral("ImageEditor"), QStringLiteral("JPEGOptimizeMode"), false));
    const QPixmap picture = Find<QLabel>(*form, JpegOptionsNames::Picture)->pixmap();
    EXPECT_EQ(picture.size(), QSize(32, 32));
    SaveScreenshot(*form, QStringLiteral("JpegOptions"));
}

// One form serves several sections in turn: LoadSection picks the section that the next Store
// writes to. Position 18 is stored as 90 in the first section and position 4 as 20 in the second,
// and the first must still hold 90 afterwards.
TEST_F(JpegOptionsTest, SectionsKeepTheirOwnValues) {
    std::unique_ptr<TFormJpegOptions> form(CreateForm<TFormJpegOptions>());
    form->LoadSection(QStringLiteral("ConvertImage"));
    Find<QSlider>(*form, JpegOptionsNames::Compression)->setValue(18);
    Find<QCheckBox>(*form, JpegOptionsNames::Progressive)->setChecked(true);
    form->Store();
    // Loading a section without stored values has to put the controls back to their defaults. If
    // it left them alone, the 18 and the tick from the section before would be stored under this
    // one as well.
    form->LoadSection(QString());
    EXPECT_EQ(Find<QSlider>(*form, JpegOptionsNames::Compression)->value(), 15); // the dialog's default 75
    EXPECT_FALSE(Find<QCheckBox>(*form, JpegOptionsNames::Progressive)->isChecked());
    Find<QSlider>(*form, JpegOptionsNames::Compression)->setValue(4);
    form->Store();
    EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("ConvertImage"), QStringLiteral("JPEGCompression"), 0),
              90);
    EXPECT_EQ(AppSettings().ReadInteger(QString(), QStringLiteral("JPEGCompression"), 0), 20);
    EXPECT_TRUE(
        AppSettings().ReadBool(QStringLiteral("ConvertImage"), QStringLiteral("JPEGProgressiveMode"), false));
}

// Positions run from 0 to 20, one for each 5 percent. Qualities outside 0 to 100 are clamped to
// the ends, so 250 gives 20 and -5 gives 0. Text that is not a number gives the size 100.
TEST(JpegOptionsRules, PositionsAndSizes) {
    EXPECT_EQ(JpegQualityPosition(77), 15);
    EXPECT_EQ(JpegQualityPosition(100), 20);
    EXPECT_EQ(JpegQualityPosition(250), 20);
    EXPECT_EQ(JpegQualityPosition(-5), 0);
    EXPECT_EQ(JpegSizeFromText(QStringLiteral("250")), 250);
    EXPECT_EQ(JpegSizeFromText(QStringLiteral("x")), 100);
    EXPECT_EQ(JpegSizeFromText(QString()), 100);
}

// Watermark options ----------------------------------------------------------------------------

class WatermarkOptionsTest : public TToolsTest {};

TEST_F(WatermarkOptionsTest, NothingStoredOpensTheTextPageWithTheDefaults) {
    std::unique_ptr<TFrmWatermarkOptions> form(CreateForm<TFrmWatermarkOptions>());
    EXPECT_EQ(Find<QTabWidget>(*form, WatermarkNames::Pages)->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>(*form, WatermarkNames::Text)->text(), QStringLiteral("Sample text"));
    EXPECT_EQ(Find<QSpinBox>(*form, WatermarkNames::BlocksX)->value(), 3);
    EXPECT_EQ(Find<QSpinBox>(*form, WatermarkNames::BlocksY)->value(), 3);
    EXPECT_EQ(Find<QComboBox>(*form, WatermarkNames::Color)->currentData().toUInt(), 0xFFFFFFu);
    EXPECT_EQ(Find<QSpinBox>(*form, WatermarkNames::TextTransparency)->value(), 25);
    // The area is compared in percent of the box and not in pixels. QRect built from two points
    // takes both as inclusive corners.
    EXPECT_EQ(form->Area().PercentArea(), QRect(QPoint(25, 25), QPoint(75, 75)));
    EXPECT_TRUE(Find<QPushButton>(*form, WatermarkNames::Ok)->isEnabled());
    SaveScreenshot(*form, QStringLiteral("WatermarkOptionsText"));
    // The batch workers read the same defaults.
    const TWatermarkOptions options = ReadWatermarkOptions();
    EXPECT_EQ(options.DrawMode, wdmText);
    EXPECT_EQ(options.Text, QStringLiteral("Sample text"));
    // The boxes give transparency in percent: 25 % transparent text, a half transparent picture.
    EXPECT_EQ(options.Transparency, 191);
    // Both stored numbers are opacities from 0 to 255, cut to whole numbers: 255 * 75 / 100 =
    // 191.25 gives 191, and 255 * 50 / 100 = 127.5 gives 127.
    EXPECT_EQ(options.ImageTransparency, 127);
}

// On the image page Ok depends on a loaded picture. A load that fails returns false and leaves the
// button disabled; the first load that succeeds enables it.
TEST_F(WatermarkOptionsTest, TheImagePageNeedsAPictureForOk) {
    std::unique_ptr<TFrmWatermarkOptions> form(CreateForm<TFrmWatermarkOptions>());
    Find<QTabWidget>(*form, WatermarkNames::Pages)->setCurrentIndex(0);
    EXPECT_FALSE(Find<QPushButton>(*form, WatermarkNames::Ok)->isEnabled());
    EXPECT_FALSE(form->LoadPicture(Path(QStringLiteral("missing.png"))));
    EXPECT_FALSE(Find<QPushButton>(*form, WatermarkNames::Ok)->isEnabled());
    QImage picture(200, 100, QImage::Format_BGR888);
    picture.fill(Qt::blue);
    TPNGImage png;
    AssignToGraphic(png, picture);
    // ASSERT stops the test here if the file cannot be written, since the load below would
    // otherwise fail for a reason that has nothing to do with the form.
    ASSERT_TRUE(JpegToolSupport::WriteFile(Path(QStringLiteral("mark.png")), png.SaveToBytes()));
    ASSERT_TRUE(form->LoadPicture(Path(QStringLiteral("mark.png"))));
    EXPECT_TRUE(Find<QPushButton>(*form, WatermarkNames::Ok)->isEnabled());
    form->Area().SetCorners(QPoint(40, 40), QPoint(200, 120));
    SaveScreenshot(*form, QStringLiteral("WatermarkOptionsImage"));
}

TEST_F(WatermarkOptionsTest, AReversedAreaIsStoredSmallerFirst) {
    std::unique_ptr<TFrmWatermarkOptions> form(CreateForm<TFrmWatermarkOptions>());
    TWatermarkArea& area = form->Area();
    // The drag below is 200 across and 250 down. With proportions kept, its shape could be changed
    // to fit a ratio, and the exact corners expected here would no longer hold.
    area.SetKeepProportions(false);
    area.Press(QPoint(300, 300)); // outside the current area: a new one starts
    area.Move(QPoint(100, 50));
    area.Release(QPoint(100, 50));
    EXPECT_EQ(area.Area(), QRect(QPoint(100, 50), QPoint(300, 300)));
    form->Save();
    const QString section = WatermarkSettingsSection;
    // The percentages are rounded to the nearest whole number, not cut: 100 of 401 is 24.94 and
    // gives 25, 300 of 401 is 74.81 and gives 75. The start values hold the smaller coordinates
    // although the drag began at the larger ones.
    EXPECT_EQ(AppSettings().ReadInteger(section, QStringLiteral("ImageStartX"), 0), 25); // 100 of 401
    EXPECT_EQ(AppSettings().ReadInteger(section, QStringLiteral("ImageStartY"), 0), 15); // 50 of 329
    EXPECT_EQ(AppSettings().ReadInteger(section, QStringLiteral("ImageEndX"), 0), 75);   // 300 of 401
    EXPECT_EQ(AppSettings().ReadInteger(section, QStringLiteral("ImageEndY"), 0), 91);   // 300 of 329
    // The form was left on the text page, which has index 1. The fallback -1 is no page index, so
    // a missing key would be noticed.
    EXPECT_EQ(AppSettings().ReadInteger(section, QStringLiteral("Mode"), -1), 1);
}

TEST(WatermarkAreaRules, ProportionsFollowThePicture) {
    TWatermarkArea area(QSize(401, 329));
    // The ratio is width to height, here 2, so a height of 190 needs a width of 380.
    area.SetAspectRatio(200.0 / 100.0);
    area.SetKeepProportions(true);
    area.Press(QPoint(10, 10));
    area.Move(QPoint(110, 200)); // more down than across: the height drives
    area.Release(QPoint(110, 200));
    // The drag went 100 across and 190 down. With the height in charge the width becomes 190 * 2 =
    // 380, which puts the second corner at (390, 200), still inside the box.
    EXPECT_EQ(area.Second() - area.First(), QPoint(380, 190));
    // Drawing far to the right is limited by the box and the height follows.
    area.Press(QPoint(10, 300));
    // A width of 380 would need a height of 190, but the box is 329 high and its last row is 328,
    // so only 28 pixels are left below y = 300. Both sides have to shrink together to stay inside
    // and keep the ratio.
    area.Release(QPoint(390, 320));
    const QRect drawn = area.Area();
    // The corners are inclusive, so width() and height() are one more than the distance between
    // the corners. The ratio holds for the distances, hence the - 1 on both sides.
    EXPECT_EQ(drawn.width() - 1, 2 * (drawn.height() - 1));
    EXPECT_TRUE(QRect(0, 0, 401, 329).contains(drawn));
}

TEST(WatermarkAreaRules, CursorsAndDragging) {
    TWatermarkArea area(QSize(401, 329));
    area.SetCorners(QPoint(100, 100), QPoint(200, 200));
    struct TCase {
        QPoint At;
        int Cursor;
    };
    // Corners win over the edges that meet in them: (100, 100) lies on the left and the top edge
    // but gives the diagonal cursor. Edges are hit from a few pixels away too, as (150, 203) is 3
    // below the bottom edge. A point in the box but off the area gives the crop cursor, and one
    // outside the box gives 0.
    const TCase cases[] = {{{100, 100}, crTopLeftBottomRight},
                           {{200, 200}, crTopLeftBottomRight},
                           {{200, 100}, crTopRightLeftBottom},
                           {{100, 150}, crLeftRight},
                           {{150, 203}, crUpDown},
                           {{150, 150}, crHand},
                           {{20, 20}, crCrop},
                           {{500, 20}, 0}};
    for (const TCase& c : cases)
        EXPECT_EQ(area.CursorAt(c.At), c.Cursor) << c.At.x() << "," << c.At.y();
    area.Press(QPoint(150, 150));
    area.Move(QPoint(1000, 150)); // the area stays inside the box
    area.Release(QPoint(1000, 150));
    // The drag asks for 850 to the right, but the last column of the box is 400. The area keeps
    // its size of 100 and stops with its right edge there, so its left edge is at 300.
    EXPECT_EQ(area.Area(), QRect(QPoint(300, 100), QPoint(400, 200)));
    area.Press(QPoint(300, 150)); // the left edge
    area.Move(QPoint(350, 150));
    area.Release(QPoint(350, 150));
    // Dragging an edge moves that side alone: the left goes from 300 to 350 while the right stays
    // at 400.
    EXPECT_EQ(area.Area(), QRect(QPoint(350, 100), QPoint(400, 200)));
}

// Batch renamer --------------------------------------------------------------------------------

TEST(RenamerRules, Masks) {
    struct TCase {
        const char* Name;
        QString Mask;
        QString Old;
        int Number;
        bool ChangeExtension;
        QString Expected;
    };
    const QString date = QStringLiteral("18-12-2026");
    // The digit after % is a minimum width filled with zeros, so %4h turns 255 into 00FF and a
    // plain %h into FF. Unless the extension may change, the old one is added in lower case, and a
    // name without one gets none. The old name goes in before the number, which is why a %d inside
    // "n%d.jpg" is replaced too and gives n5.
    const TCase cases[] = {
        {"the default on a.JPG", "Image #%3d [%date]", "a.JPG", 1, false, "Image #001 [18-12-2026].jpg"},
        {"the default on b.jpg", "Image #%3d [%date]", "b.jpg", 2, false, "Image #002 [18-12-2026].jpg"},
        {"the default on c", "Image #%3d [%date]", "c", 3, false, "Image #003 [18-12-2026]"},
        {"hexadecimal", "IMG_%4h", "x.png", 255, false, "IMG_00FF.png"},
        {"hexadecimal without digits", "%h", "x", 255, false, "FF"},
        {"any letter case", "%FN-%D", "Photo.tif", 7, false, "Photo-7.tif"},
        {"the old name gets its number", "%fn", "n%d.jpg", 5, false, "n5.jpg"},
        {"six digits", "%6d", "a", 42, false, "000042"},
        {"the extension changed", "pic", "a.jpg", 1, true, "pic"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MakeNewName(c.Mask, c.Old, c.Number, c.ChangeExtension, date), c.Expected);
    }
    // The date becomes part of a file name, where a slash would be read as a folder separator.
    EXPECT_FALSE(RenamerDate().contains(u'/'));
}

TEST(RenamerRules, Collisions) {
    // New names are bare names and each is placed in the folder of the old path at the same index,
    // so the third file, in /q, does not compete with the first two in /p.
    const QStringList old{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"), QStringLiteral("/q/c.jpg")};
    const QSet<QString> existing{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"),
                                 QStringLiteral("/p/x.jpg"), QStringLiteral("/q/c.jpg")};
    struct TCase {
        const char* Name;
        QStringList New;
        bool Expected;
    };
    // Old paths count as taken even if their file is about to be renamed itself. Giving a.jpg the
    // name b.jpg is therefore a collision although b.jpg would become 2.jpg, and two files cannot
    // swap names in one run. The comparison is case sensitive, so 1.jpg and 1.JPG are two names.
    const TCase cases[] = {
        {"distinct names", {"1.jpg", "2.jpg", "1.jpg"}, false}, // the third is in another folder
        {"a name equal to its own old name", {"a.jpg", "2.jpg", "3.jpg"}, true},
        {"a name equal to another old name", {"b.jpg", "2.jpg", "3.jpg"}, true},
        {"a name of a file that exists", {"x.jpg", "2.jpg", "3.jpg"}, true},
        {"two equal new names", {"1.jpg", "1.jpg", "3.jpg"}, true},
        {"names differing in case only", {"1.jpg", "1.JPG", "3.jpg"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindCollisions(old, c.New, existing), c.Expected);
    }
    // Refused are the empty name, the two folder names "." and "..", and names holding a slash or
    // a zero character.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral("a") + QChar(u'\0')})
        EXPECT_FALSE(IsValidNewName(bad));
    // Leading dots are allowed; just the exact names "." and ".." are special.
    EXPECT_TRUE(IsValidNewName(QStringLiteral("..a")));
}

TEST(RenamerRules, SortingBySizeComparesWholeSizesStably) {
    QStringList paths{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"), QStringLiteral("/d")};
    QList<qint32> ids{1, 2, 3, 4};
    // 5LL << 30 is 5368709120, which does not fit in 32 bits, and /d is one byte smaller. /a and
    // /c are equal, so they show whether ties keep their order.
    const QHash<QString, qint64> sizes{{"/a", 10}, {"/b", 5LL << 30}, {"/c", 10}, {"/d", (5LL << 30) - 1}};
    SortRenameFiles(TRenameSort::BySize, paths, ids, [&](const QString& path) {
        return TRenameFileFacts{sizes.value(path), 0};
    });
    EXPECT_EQ(paths, (QStringList{"/b", "/d", "/a", "/c"}));
    // The ids are reordered along with the paths. If the two lists drifted apart, a rename would
    // later change the record of another file.
    EXPECT_EQ(ids, (QList<qint32>{2, 4, 1, 3}));
    // This callback returns the same empty facts for each path, so an order based on size or time
    // would leave the list as the sort above made it.
    SortRenameFiles(TRenameSort::ByNumber, paths, ids, [](const QString&) { return TRenameFileFacts{}; });
    EXPECT_EQ(paths, (QStringList{"/a", "/b", "/c", "/d"}));
}

class RenamerTest : public TToolsTest {};

TEST_F(RenamerTest, ASparseFileOfFiveGiBSortsFirstBySize) {
    const QString big = Path(QStringLiteral("big.jpg"));
    const QString small = Path(QStringLiteral("small.jpg"));
    {
        // The inner scope closes the file before the sort asks for its size.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(5LL << 30)); // sparse: no blocks are written
    }
    ASSERT_TRUE(JpegToolSupport::WriteFile(small, "small"));
    QStringList paths{small, big};
    QList<qint32> ids{0, 0};
    // Without a callback the facts come from the files on disk, which is why this test needs a
    // real file of that size. The small one is put first so that the sort has to move something.
    SortRenameFiles(TRenameSort::BySize, paths, ids);
    EXPECT_EQ(paths.front(), big);
}

TEST_F(RenamerTest, OkRenamesFilesAndRecordsAndNeverReplaces) {
    const QString a = Path(QStringLiteral("a.JPG"));
    const QString b = Path(QStringLiteral("b.jpg"));
    ASSERT_TRUE(JpegToolSupport::WriteFile(a, "a"));
    ASSERT_TRUE(JpegToolSupport::WriteFile(b, "b"));
    // Only a.JPG gets a database record. In SetFiles below, b.jpg is passed with id 0, so it is a
    // file without a record.
    const qint32 id = InsertImage(FFile, a, 1);
    std::unique_ptr<TFormFastFileRenamer> form(CreateForm<TFormFastFileRenamer>());
    form->SetFiles({a, b}, {id, 0}, FContext);
    form->SetMask(QStringLiteral("%fn"));
    // b.jpg would be renamed to b.jpg, which counts as a collision, and one such row is enough to
    // refuse the whole run.
    EXPECT_FALSE(form->DoRename()); // every new name is its old one
    EXPECT_TRUE(form->WarningShown());
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked.front().Content, QStringLiteral("Conflict in file names!"));

    // A name taken after the check is refused for its row; the other row is renamed.
    form->SetMask(QStringLiteral("new_%d"));
    EXPECT_FALSE(form->WarningShown());
    SaveScreenshot(*form, QStringLiteral("FileRenamer"));
    // The file appears after the mask was set, with no change in the form. DoRename must look at
    // the folder again instead of relying on the warning state, which still says there is no
    // conflict.
    ASSERT_TRUE(JpegToolSupport::WriteFile(Path(QStringLiteral("new_2.jpg")), "taken"));
    Boxes->Asked.clear();
    EXPECT_FALSE(form->DoRename()); // the check sees the taken name
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("new_2.jpg"))));
    // The refused attempt asked a box. Clearing the list lets the check after the next attempt
    // speak for that attempt alone.
    Boxes->Asked.clear();
    EXPECT_TRUE(form->DoRename());
    EXPECT_TRUE(Boxes->Asked.empty());
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("new_1.jpg"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("new_2.jpg"))));
    // The record has to follow its file: it must now hold the full new path, or the database would
    // point to a file that is gone.
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT FFileName FROM ImageTable WHERE ID = %1").arg(id)).toString(),
        Path(QStringLiteral("new_1.jpg")));
}

TEST_F(RenamerTest, ClosingStoresTheMasks) {
    std::unique_ptr<TFormFastFileRenamer> form(CreateForm<TFormFastFileRenamer>());
    auto* masks = Find<QComboBox>(*form, FileRenamerNames::Masks);
    EXPECT_EQ(masks->currentText(), QStringLiteral("Image #%3d [%date]"));
    masks->setEditText(QStringLiteral("Trip %2d"));
    Find<QPushButton>(*form, FileRenamerNames::Add)->click();
    masks->setEditText(QStringLiteral("TRIP %2d"));
    Find<QPushButton>(*form, FileRenamerNames::Add)->click(); // equal ignoring case: kept once
    // The default mask shown at the start was just the edit text and not a list entry, so the
    // first click gives one entry and the second adds none.
    EXPECT_EQ(masks->count(), 1);
    form->close();
    // Closing stores two things: the list under Renamer and the current edit text under Options.
    // Their different letter case tells them apart, since the list keeps the first spelling and
    // the edit box the last one typed.
    EXPECT_EQ(AppSettings().ReadString(QStringLiteral("Renamer"), QStringLiteral("val1"), QString()),
              QStringLiteral("Trip %2d"));
    EXPECT_EQ(AppSettings().ReadString(QStringLiteral("Options"), QStringLiteral("RenameText"), QString()),
              QStringLiteral("TRIP %2d"));
}

// Batch window ----------------------------------------------------------------------------------

TEST(BatchWindowRules, ResizeEntriesAndClamps) {
    struct TCase {
        int Index;
        bool ToSize;
        QSize Box;
        int Percent;
    };
    // Entries 0 to 6 give a fixed box with the percentage left at 100, 7 to 12 give a percentage,
    // and 13 takes the typed size. The texts 9999 and 1 are set for each row, so the fixed entries
    // must ignore them, while entry 13 clamps them to 5000 and 5.
    const TCase cases[] = {
        {0, true, {1920, 1080}, 100}, {1, true, {1280, 720}, 100}, {2, true, {1024, 768}, 100},
        {3, true, {800, 600}, 100},   {4, true, {640, 480}, 100},  {5, true, {320, 240}, 100},
        {6, true, {128, 124}, 100},   {7, false, {0, 0}, 25},      {8, false, {0, 0}, 50},
        {9, false, {0, 0}, 75},       {10, false, {0, 0}, 150},    {11, false, {0, 0}, 200},
        {12, false, {0, 0}, 400},     {13, true, {5000, 5}, 100},
    };
    ASSERT_EQ(ResizeEntries().size(), 14u);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index);
        TBatchChoices choices;
        choices.Resize = true;
        choices.ResizeIndex = c.Index;
        choices.WidthText = QStringLiteral("9999");
        choices.HeightText = QStringLiteral("1");
        const TProcessingParams params = FillProcessingParams(choices, {});
        EXPECT_EQ(params.ResizeToSize, c.ToSize);
        if (c.ToSize) {
            EXPECT_EQ(QSize(params.Width, params.Height), c.Box);
        }
        EXPECT_EQ(params.PercentResize, c.Percent);
    }
    struct TClamp {
        QString Text;
        int Expected;
    };
    // Numbers are clamped to 5 to 5000, with both limits allowed. Empty text and text that is no
    // number give 100, not the lower limit.
    for (const TClamp& c : {TClamp{"4", 5}, TClamp{"5", 5}, TClamp{"5000", 5000}, TClamp{"5001", 5000},
                            TClamp{"", 100}, TClamp{"abc", 100}, TClamp{"640", 640}})
        EXPECT_EQ(ClampSizeText(c.Text), c.Expected) << c.Text.toStdString();
    // The sign between the numbers is U+0445, a Cyrillic letter that looks like a Latin x. Typing
    // a plain x here would make the comparison fail.
    EXPECT_EQ(ResizeEntries()[5].Text, QStringLiteral("Pocket PC (240\u0445320)"));
    EXPECT_EQ(ResizeEntries()[7].Text, QStringLiteral("Size: 25%"));
    EXPECT_EQ(RotationCodeOfIndex(0), 4);
    EXPECT_EQ(RotationCodeOfIndex(1), 3);
    EXPECT_EQ(RotationCodeOfIndex(2), 1);
    EXPECT_EQ(RotationCodeOfIndex(3), 2);
    // An index outside the list, on either side, gives the same code as index 0.
    EXPECT_EQ(RotationCodeOfIndex(-1), 4);
    EXPECT_EQ(RotationCodeOfIndex(9), 4);
}

TEST(BatchWindowRules, AStylesEraseLeavesOnlyThePreviewsPlace) {
    const QRect box(0, 0, 100, 80);
    // The strips come in a fixed order: top, bottom, left, right. Top and bottom span the full
    // width, while left and right are only as high as the preview, so no strip overlaps another.
    // For the centred case the preview ends at y = 60, so the bottom strip is 80 - 60 = 20 high.
    // Empty strips are left out, and a preview outside the box leaves the whole box to erase.
    const struct {
        const char* Name;
        QRect Preview;
        std::vector<QRect> Areas;
    } cases[] = {
        {"Centred",
         QRect(20, 10, 60, 50),
         {QRect(0, 0, 100, 10), QRect(0, 60, 100, 20), QRect(0, 10, 20, 50), QRect(80, 10, 20, 50)}},
        {"FullWidth", QRect(0, 10, 100, 60), {QRect(0, 0, 100, 10), QRect(0, 70, 100, 10)}},
        {"Everything", QRect(0, 0, 100, 80), {}},
        {"LargerThanTheBox", QRect(-5, -5, 110, 90), {}},
        {"Outside", QRect(200, 200, 10, 10), {QRect(0, 0, 100, 80)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewSurroundings(box, c.Preview), c.Areas) << c.Name;
}

TEST(BatchWindowRules, TheSuffixNamesTheSteps) {
    TBatchChoices choices;
    choices.AddSuffix = true;
    choices.Resize = true;
    choices.ResizeIndex = 0;
    choices.ProcessedText = QStringLiteral("processed");
    choices.ResizeEntryText = QStringLiteral("Full HD (1920x1080)");
    choices.Path = QStringLiteral("/out");
    const TProcessingParams params = FillProcessingParams(choices, {});
    // The suffix joins the processed text and the entry text, in lower case and with underscores
    // for spaces. It goes between the base name and the new extension, and the folder comes from
    // the work directory, not from the source path.
    EXPECT_EQ(MakeOutputPath(params.WorkDirectory, QStringLiteral("/in/a.jpg"), params.Suffix,
                             QStringLiteral(".jpg")),
              QStringLiteral("/out/a_processed_full_hd_(1920x1080).jpg"));
    choices.Resize = false;
    EXPECT_EQ(FillProcessingParams(choices, {}).Suffix, QStringLiteral("_processed"));
    choices.AddSuffix = false;
    EXPECT_TRUE(FillProcessingParams(choices, {}).Suffix.isEmpty());
    int reads = 0;
    choices.Watermark = true;
    // The watermark options come from a callback, read once when the watermark is chosen. The
    // calls above can pass an empty one because their choices leave the watermark off.
    FillProcessingParams(choices, [&reads] {
        ++reads;
        return TWatermarkOptions();
    });
    EXPECT_EQ(reads, 1);
}

namespace {

struct TStartedWorker {
    IImageConvertOwner* Owner;
    TProcessingParams Params;
    // Owned through a pointer, so the item stays at its address when the vector of started workers
    // grows. Tests rely on this when they pass the item to ThreadEnd, which may record another
    // worker during the call.
    std::unique_ptr<TMediaItem> Item;
};

class BatchWindowTest : public TToolsTest {
protected:
    // The factory has to be set before a call such as ResizeImages or ConvertImages, because these
    // can already start a preview job. Tests that count real jobs therefore clear Started before
    // pressing Ok.
    TFormSizeResizer* MakeWindow() {
        auto* form = CreateForm<TFormSizeResizer>();
        Window = form;
        form->SetWorkerFactory([this](IImageConvertOwner* owner, const TProcessingParams& params,
                                      std::unique_ptr<TMediaItem> item, std::shared_ptr<IDBContext>,
                                      const TGUID&) {
            Started.push_back({owner, params, std::move(item)});
        });
        return form;
    }
    // Some tests end with the window still open. It goes before the base class tears down, since
    // its worker factory holds a pointer to this fixture.
    void TearDown() override {
        if (Window)
            delete Window.data();
        TToolsTest::TearDown();
    }
    static std::unique_ptr<TMediaItemCollection> Items(const QStringList& files) {
        auto items = std::make_unique<TMediaItemCollection>();
        for (const QString& file : files)
            items->AddFile(file).Selected = true;
        return items;
    }
    std::vector<TStartedWorker> Started;
    // Turns null by itself when the window is destroyed, which lets tests wait for the window to
    // close and keeps TearDown from deleting it twice.
    QPointer<TFormSizeResizer> Window;
};

} // namespace

TEST_F(BatchWindowTest, OkWarnsAboutAFormatAndAFolder) {
    TFormSizeResizer* form = MakeWindow();
    const auto items = Items({Path(QStringLiteral("a.nef")), Path(QStringLiteral("b.jpg"))});
    form->ConvertImages(nullptr, *items);
    Started.clear();
    Find<QComboBox>(*form, SizeResizerNames::ConvertList)->setCurrentIndex(-1);
    form->BtOkClick();
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_EQ(Boxes->Asked[0].Content, QStringLiteral("Please, choose format!"));
    EXPECT_EQ(Boxes->Asked[0].Title, QStringLiteral("Warning"));
    // With a format chosen, Ok gets past its first check and reaches the one for the folder.
    Find<QComboBox>(*form, SizeResizerNames::ConvertList)->setCurrentIndex(0);
    // A plain file stands where the folder should be, so the path exists but cannot be used or
    // created as a directory.
    const QString blocker = Path(QStringLiteral("file"));
    ASSERT_TRUE(JpegToolSupport::WriteFile(blocker, "x"));
    form->SetSavePath(blocker);
    TScopedFileDialogs dialogs; // the folder picker that follows is cancelled
    form->BtOkClick();
    EXPECT_EQ(dialogs.Asked, 1);
    ASSERT_EQ(Boxes->Asked.size(), 2u);
    EXPECT_EQ(Boxes->Asked[1].Content, QStringLiteral("Please, choose a valid directory!"));
    EXPECT_FALSE(form->IsProcessing());
    EXPECT_TRUE(Started.empty());
    for (const QString& name : {SizeResizerNames::Back, SizeResizerNames::Next}) {
        const QImage icon = Find<Zarvik::TWebLink>(*form, name)->Icon();
        EXPECT_EQ(icon.size(), QSize(24, 24)) << name.toStdString();
    }
    EXPECT_EQ(Find<Zarvik::TLoadingSign>(*form, QStringLiteral("LsMain"))->Color(), Theme().GetWindowColor());
    SaveScreenshot(*form, QStringLiteral("BatchWindow"));
}

TEST_F(BatchWindowTest, OkStartsOneWorkerPerProcessorAndChainsTheRest) {
    // The count is set for more than this test, so the old value is kept and put back at the end.
    const int cores = ProcessorCount();
    SetProcessorCount(2);
    TFormSizeResizer* form = MakeWindow();
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << Path(QStringLiteral("p%1.jpg").arg(i));
    const auto items = Items(files);
    form->ResizeImages(nullptr, *items);
    Started.clear();
    form->BtOkClick();
    ASSERT_EQ(Started.size(), 2u);
    EXPECT_TRUE(form->IsProcessing());
    EXPECT_FALSE(Started[0].Params.GeneratePreview);
    EXPECT_TRUE(Started[0].Params.Resize);
    // Five files on two processors: two workers start at once, and each end starts one waiting
    // file. The first three ends bring the list to 5 and the fourth finds nothing left, so
    // Started[done] exists in each round. The error reported for p1.jpg must not break the chain.
    for (size_t done = 0; done < 4; ++done)
        form->ThreadEnd(*Started[done].Item, false,
                        done == 1 ? QStringLiteral("it could not be read (missing or damaged)") : QString(),
                        QString());
    EXPECT_EQ(Started.size(), 5u);
    EXPECT_EQ(Started[4].Item->FileName, files[4]);
    Boxes->Asked.clear();
    form->ThreadEnd(*Started[4].Item, false, QString(), QString());
    // The window is freed from the event loop and not inside ThreadEnd, so the events have to run
    // before the pointer can be null.
    ProcessEventsUntil([&] { return Window.isNull(); }, 1000);
    EXPECT_TRUE(Window.isNull()); // closed (and freed) after the last
    // The summary says how many were written and names the one skipped, with why.
    ASSERT_EQ(Boxes->Asked.size(), 1u);
    EXPECT_TRUE(Boxes->Asked[0].Content.startsWith(QStringLiteral("4 of 5 pictures were processed.")))
        << Boxes->Asked[0].Content.toStdString();
    EXPECT_TRUE(Boxes->Asked[0].Content.contains(QStringLiteral("p1.jpg: it could not be read")))
        << Boxes->Asked[0].Content.toStdString();
    SetProcessorCount(cores);
}

TEST_F(BatchWindowTest, AnAbortedWorkerClosesTheWindowAndStartsNoMore) {
    TFormSizeResizer* form = MakeWindow();
    const auto items =
        Items({Path(QStringLiteral("a.jpg")), Path(QStringLiteral("b.jpg")), Path(QStringLiteral("c.jpg"))});
    const int cores = ProcessorCount();
    // With one processor two of the three files are still waiting when the first worker reports
    // the abort, so a window that went on would show up as a second entry in Started.
    SetProcessorCount(1);
    form->ResizeImages(nullptr, *items);
    Started.clear();
    form->BtOkClick();
    ASSERT_EQ(Started.size(), 1u);
    form->ThreadEnd(*Started[0].Item, true, QString(), QString());
    EXPECT_EQ(Started.size(), 1u);
    ProcessEventsUntil([&] { return Window.isNull(); }, 1000);
    EXPECT_TRUE(Window.isNull());
    SetProcessorCount(cores);
}

TEST_F(BatchWindowTest, RotateImagesAtOnceNeverShowsAndRewritesInPlace) {
    TFormSizeResizer* form = MakeWindow();
    const QString file = Path(QStringLiteral("r.jpg"));
    const auto items = Items({file});
    form->RotateImages(nullptr, *items, true, 1);
    EXPECT_FALSE(form->isVisible());
    // Started was not cleared here, so a count of one also shows that no preview job was started
    // for a window that stays hidden.
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_TRUE(Started[0].Params.Rotate);
    EXPECT_EQ(Started[0].Params.Rotation, 1);
    // An empty suffix together with the file's own folder as work directory makes the output path
    // the same as the source path.
    EXPECT_TRUE(Started[0].Params.Suffix.isEmpty());
    EXPECT_EQ(Started[0].Params.WorkDirectory, FFolder.path());
    // Workers report from the event loop, as the thread bridge delivers their calls.
    QTimer::singleShot(0, form, [&] { form->ThreadEnd(*Started[0].Item, false, QString(), QString()); });
    ProcessEventsUntil([&] { return Window.isNull(); }, 1000);
    EXPECT_TRUE(Window.isNull());
    EXPECT_TRUE(Boxes->Asked.empty()); // the user turned the picture: nothing to ask or tell
}

TEST_F(BatchWindowTest, OkAsksBeforeReplacingFilesThatExist) {
    for (const int answer : {ID_NO, ID_YES}) {
        SCOPED_TRACE(answer == ID_YES ? "replaced" : "kept");
        TFormSizeResizer* form = MakeWindow();
        const QString file = Path(QStringLiteral("same.jpg"));
        ASSERT_TRUE(JpegToolSupport::WriteFile(file, "x"));
        const auto items = Items({file, Path(QStringLiteral("new.jpg"))});
        form->ResizeImages(nullptr, *items);
        // Without the suffix the output for same.jpg is a file that exists. new.jpg is never
        // written to disk, so it must not be listed in the question.
        Find<QCheckBox>(*form, SizeResizerNames::AddSuffix)->setChecked(false);
        Started.clear();
        Boxes->Asked.clear();
        Boxes->Answers = {answer};
        form->BtOkClick();
        ASSERT_EQ(Boxes->Asked.size(), 1u);
        // The line breaks around the name check that it stands on a line of its own.
        EXPECT_TRUE(Boxes->Asked[0].Content.contains(QStringLiteral("\nsame.jpg\n")))
            << Boxes->Asked[0].Content.toStdString();
        EXPECT_FALSE(Boxes->Asked[0].Content.contains(QStringLiteral("new.jpg")));
        EXPECT_EQ(form->IsProcessing(), answer == ID_YES);
        EXPECT_EQ(Started.empty(), answer == ID_NO);
        // After ID_YES the window is still processing, and after ID_NO it is still open. It is
        // deleted in each round because the next MakeWindow overwrites the pointer that TearDown
        // would use.
        delete Window.data();
    }
}

TEST_F(BatchWindowTest, ThePreviewRunsForTheCurrentItem) {
    TFormSizeResizer* form = MakeWindow();
    const auto items = Items({Path(QStringLiteral("a.jpg")), Path(QStringLiteral("b.jpg"))});
    form->ExportImages(nullptr, *items);
    ASSERT_FALSE(Started.empty());
    // This reference points into the vector and holds only until another worker is recorded, so it
    // is used up before RenderPreview is called below.
    const TStartedWorker& preview = Started.back();
    EXPECT_TRUE(preview.Params.GeneratePreview);
    EXPECT_TRUE(preview.Params.AddWatermark);
    EXPECT_TRUE(preview.Params.Resize);
    // This is the size of resize entry 1, so an export starts with that entry and with the
    // watermark switched on.
    EXPECT_EQ(QSize(preview.Params.Width, preview.Params.Height), QSize(1280, 720));
    EXPECT_GT(preview.Params.PreviewWidth, 0);
    QImage picture(80, 60, QImage::Format_BGR888);
    picture.fill(Qt::darkGreen);
    form->UpdatePreview(picture, items->Items(0).FileName, 800, 600);
    form->SelectIndex(1);
    EXPECT_EQ(form->CurrentIndex(), 1);
    // The new job must be for the item chosen by SelectIndex, not for the one whose preview was
    // delivered before.
    form->RenderPreview();
    EXPECT_EQ(Started.back().Item->FileName, items->Items(1).FileName);
}

TEST(ToolsRegistration, TheBatchWindowIsNewPerRequestAndTheJpegOptionsSingle) {
    TScopedSettingsFiles settings;
    TFormInterfaces registry;
    // Nothing is registered until RegisterToolsFormInterfaces runs, so the checks after it show
    // its effect alone.
    EXPECT_FALSE(registry.IsRegistered<IBatchProcessingForm>());
    RegisterToolsFormInterfaces(registry);
    EXPECT_TRUE(registry.IsRegistered<IBatchProcessingForm>());
    EXPECT_TRUE(registry.IsRegistered<IJpegOptionsForm>());
    const auto first = BatchProcessingForm(registry);
    const auto second = BatchProcessingForm(registry);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    const auto options = JpegOptionsForm(registry);
    EXPECT_EQ(options.get(), JpegOptionsForm(registry).get());
    // The test frees the windows itself, through their concrete types. The options window was
    // requested twice but is one object, so it is deleted once.
    for (const auto& window : {first, second})
        delete dynamic_cast<TFormSizeResizer*>(window.get());
    delete dynamic_cast<TFormJpegOptions*>(options.get());
}
