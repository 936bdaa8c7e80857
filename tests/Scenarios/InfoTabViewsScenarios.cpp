// The explorer's Info tab in every view mode: a collection photo shows what the collection holds of
// it (keywords, rating, date), and an edit saved there reaches the collection and the file at once,
// also for a photo copied into the shown folder by another program. The tab draws the histogram of
// the picture picked.
#include "CollectionSupport.h"
#include "ExplorerWindowSupport.h"
#include "InfoEditSupport.h"

#include "../Images/RealPhotoSupport.h"

#include "uResources.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>

using namespace Scenario;

namespace {

const QString Trip = QStringLiteral("Pictures/Trip");

// A photo tagged by another program: IPTC keywords and an XMP rating of 4.
QString TaggedPhoto(const QString& path) {
    const QString photo = MakePhoto(path);
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        for (const char* word : {"Paris", "tower"})
            RealPhoto::AddIptc(image.iptcData(), "Iptc.Application2.Keywords", word);
        image.xmpData()["Xmp.xmp.Rating"] = "4";
    });
    return photo;
}

QStringList Keywords(const QString& photo) {
    QStringList words = RealPhoto::ReadBack(photo).Datasets("Iptc.Application2.Keywords");
    words.sort();
    return words;
}

// The Info tab of the photo shows what the collection holds of it; a keyword typed there and saved
// reaches the collection and the file within the wait of one save.
void ShowsAndSavesTheStoredInfo(TExplorer& explorer, const QString& photo) {
    const QString name = QFileInfo(photo).fileName();
    ShowInfoOf(explorer, name);
    if (testing::Test::HasFatalFailure())
        return;
    const TInfoTab info(explorer);
    QWidget* window = &explorer.Form();
    auto* date = qobject_cast<QDateEdit*>(Child(window, QStringLiteral("DteDate")));
    auto* dated = qobject_cast<QCheckBox*>(Child(window, QStringLiteral("DteDateCheck")));
    EXPECT_TRUE(WaitFor([&] { return info.KeyWords->toPlainText() == u"Paris tower"; }, 5000))
        << "the Info tab shows the keywords \"" << info.KeyWords->toPlainText().toStdString() << '"';
    EXPECT_EQ(info.ShownRating(), 4);
    ASSERT_NE(date, nullptr);
    ASSERT_NE(dated, nullptr);
    EXPECT_TRUE(dated->isChecked()) << "the Info tab shows no date";
    EXPECT_EQ(int(QDate(1899, 12, 30).daysTo(date->date())), StoredDay(photo));

    Click(info.KeyWords);
    info.KeyWords->moveCursor(QTextCursor::End);
    Type(info.KeyWords, QStringLiteral(" harbour"));
    info.SaveEdits();
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(explorer.Form().isEnabled()) << "the window stays locked after the save";
    EXPECT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("Paris tower harbour"));
    EXPECT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 4);
    EXPECT_TRUE(WaitFor([&] { return Keywords(photo).contains(QStringLiteral("harbour")); }))
        << "the file holds the keywords " << Keywords(photo).join(u',').toStdString();
    EXPECT_EQ(CurrentCollection().RecordsOf(photo), 1);
}

class InfoTabInEveryView : public TScenario, public testing::WithParamInterface<const char*> {};

TEST_P(InfoTabInEveryView, ShowsTheCollectionsInfoOfAPhotoAndSavesAnEdit) {
    const QString photo = TaggedPhoto(HomePath(Trip + QStringLiteral("/IMG_0001.jpg")));
    MakePhoto(HomePath(Trip + QStringLiteral("/IMG_0002.jpg")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ASSERT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("Paris tower"));
        explorer.Open(HomePath(Trip));
        ChooseView(explorer, QString::fromUtf8(GetParam()));
        ShowsAndSavesTheStoredInfo(explorer, photo);
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, InfoTabInEveryView,
                         testing::Values("List", "Icons", "Grid", "Table", "Thumbnail", "Tile"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

class PhotoCopiedIn : public TScenario, public testing::WithParamInterface<const char*> {};

// The list shows the copy before the collection has its record: the record's values come to the item
// once it is there.
TEST_P(PhotoCopiedIn, ShowsItsRecordInTheInfoTabOnceAddedAndSavesAnEdit) {
    const QString original = TaggedPhoto(HomePath(QStringLiteral("Pictures/IMG_0001.jpg")));
    MakePhotos(HomePath(Trip), 1, 2);
    const QString copy = HomePath(Trip + QStringLiteral("/dated.jpg"));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ChooseView(explorer, QString::fromUtf8(GetParam()));
        ASSERT_TRUE(QFile::copy(original, copy));
        ASSERT_TRUE(WaitFor([&] { return explorer.Shows(QStringLiteral("dated.jpg")); }))
            << "the copy does not show in the list";
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(copy) == 1; }))
            << "the collection did not add the copy";
        ASSERT_TRUE(WaitForCollectionToSettle());
        ShowsAndSavesTheStoredInfo(explorer, copy);
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, PhotoCopiedIn, testing::Values("List", "Thumbnail"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A picture of one colour.
void MakeFilledPhoto(const QString& path, const QColor& colour, const QSize& size) {
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path, "JPEG", 90));
}

// What the Info tab's histogram shows; null while it shows the "no histogram" sign or nothing.
QImage ShownHistogram(TExplorer& explorer) {
    auto* label = qobject_cast<QLabel*>(Child(&explorer.Form(), QStringLiteral("ImHistogramm")));
    if (!label || !label->isVisible() || label->pixmap().isNull())
        return {};
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown == GetNoHistogramImage().convertToFormat(QImage::Format_RGB32))
        return {};
    return shown;
}

struct THistogramCase {
    const char* Name;
    QSize Size; // of the pictures
};

void PrintTo(const THistogramCase& c, std::ostream* out) {
    *out << c.Name;
}

class HistogramOfThePick : public TScenario, public testing::WithParamInterface<THistogramCase> {};

TEST_P(HistogramOfThePick, IsDrawnForEachPictureAndFollowsThePick) {
    const QString folder = HomePath(Trip);
    // A collection that holds nothing would offer to choose its folders.
    MakePhotos(folder, 1);
    MakeFilledPhoto(folder + QStringLiteral("/blue.jpg"), QColor(20, 40, 200), GetParam().Size);
    MakeFilledPhoto(folder + QStringLiteral("/yellow.jpg"), QColor(230, 220, 30), GetParam().Size);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ShowInfoOf(explorer, QStringLiteral("blue.jpg"));
        QImage blue;
        EXPECT_TRUE(WaitFor([&] { return !(blue = ShownHistogram(explorer)).isNull(); }, 10000))
            << "the Info tab draws no histogram";
        ShowInfoOf(explorer, QStringLiteral("yellow.jpg"));
        QImage yellow;
        EXPECT_TRUE(WaitFor(
            [&] {
                yellow = ShownHistogram(explorer);
                return !yellow.isNull() && yellow != blue;
            },
            10000))
            << "the histogram did not follow the pick";
    });
    EXPECT_EQ(code, 0);
}

// Pictures the collection holds show their stored thumbnail; pictures too small for it are read from
// their files.
INSTANTIATE_TEST_SUITE_P(Scenario, HistogramOfThePick,
                         testing::Values(THistogramCase{"Recorded", {320, 240}},
                                         THistogramCase{"TooSmallToRecord", {80, 60}}),
                         [](const testing::TestParamInfo<THistogramCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
