// With "Save info to EXIF" on, what the program writes into a photo keeps what other programs wrote
// there: their edit of the keywords and the caption while the program runs survives a rating given in
// the program, and a keyword phrase ("New York") stays one keyword in every field it is written to.
#include "CollectionSupport.h"
#include "InfoEditSupport.h"

#include "../Images/RealPhotoSupport.h"
#include "uExifPatchThread.h"

using namespace Scenario;

namespace {

const QString Trip = QStringLiteral("Pictures/Trip");

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

// The photo as the program leaves it after the user tagged it: the same keyword and caption in the
// Windows fields, IPTC and XMP.
QString PhotoTaggedByTheProgram(const QString& path) {
    const QString photo = MakePhoto(path);
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        RealPhoto::SetWindowsText(image.exifData(), "Exif.Image.XPKeywords", QStringLiteral("beach"));
        RealPhoto::SetWindowsText(image.exifData(), "Exif.Image.XPComment", QStringLiteral("Old caption"));
        RealPhoto::AddIptc(image.iptcData(), "Iptc.Application2.Keywords", "beach");
        RealPhoto::AddIptc(image.iptcData(), "Iptc.Application2.Caption", "Old caption");
        RealPhoto::AddSubject(image.xmpData(), {QStringLiteral("beach")});
        image.xmpData()["Xmp.dc.description"] = "lang=x-default Old caption";
    });
    return photo;
}

// What a photo manager of this platform does: new keywords and caption in IPTC and XMP; the Windows
// fields, which it does not know, stay as they were.
void RetagAsAnotherProgram(const QString& photo) {
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        for (const char* key : {"Iptc.Application2.Keywords", "Iptc.Application2.Caption"})
            RealPhoto::EraseIptc(image.iptcData(), key);
        for (const char* word : {"sunset", "harbour"})
            RealPhoto::AddIptc(image.iptcData(), "Iptc.Application2.Keywords", word);
        RealPhoto::AddIptc(image.iptcData(), "Iptc.Application2.Caption", "Evening light");
        image.xmpData().erase(image.xmpData().findKey(Exiv2::XmpKey("Xmp.dc.subject")));
        RealPhoto::AddSubject(image.xmpData(), {QStringLiteral("sunset"), QStringLiteral("harbour")});
        image.xmpData()["Xmp.dc.description"] = "lang=x-default Evening light";
    });
}

// How the user gives the rating once the other program has tagged the photo.
enum class TRatingWay { ItemMenu, InfoTab };

class OutsideEditScenario : public TScenario, public ::testing::WithParamInterface<TRatingWay> {};

TEST_P(OutsideEditScenario, AnotherProgramsKeywordsAndCaptionStayWhenARatingIsGivenInTheProgram) {
    const QString photo = PhotoTaggedByTheProgram(HomePath(Trip + QStringLiteral("/IMG_0001.jpg")));
    const QString name = QFileInfo(photo).fileName();
    const QStringList retagged{QStringLiteral("harbour"), QStringLiteral("sunset")};
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ASSERT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("beach"));
        ASSERT_EQ(Stored(photo, QStringLiteral("Comment")).toString(), QStringLiteral("Old caption"));
        // The Info tab is open on the photo while the other program works on it.
        ShowInfoOf(explorer, name);
        RetagAsAnotherProgram(photo);
        Pause(3000);
        ASSERT_TRUE(WaitForCollectionToSettle());

        if (GetParam() == TRatingWay::ItemMenu) {
            RatePictureThroughItemMenu(explorer, photo, 3);
        } else {
            const TInfoTab info(explorer);
            ClickStar(info.Rating, 3);
            info.SaveEdits();
        }
        EXPECT_TRUE(WaitFor([&] { return RealPhoto::ReadBack(photo).Property("Xmp.xmp.Rating") == u"3"; }))
            << "the file did not get the rating";
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_TRUE(WaitFor([] { return ExifPatchManager().QueuedCount() == 0; }));
        Pause(3000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(Sorted(Stored(photo, QStringLiteral("KeyWords")).toString().split(u' ')), retagged)
            << "the collection holds " << Stored(photo, QStringLiteral("KeyWords")).toString().toStdString();
        EXPECT_EQ(Stored(photo, QStringLiteral("Comment")).toString(), QStringLiteral("Evening light"));
        EXPECT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 3);
    });
    EXPECT_EQ(code, 0);
    // What the other program wrote is still there, and nothing of the old tags came back.
    const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
    EXPECT_EQ(Sorted(file.Datasets("Iptc.Application2.Keywords")), retagged);
    EXPECT_EQ(file.Datasets("Iptc.Application2.Caption"), QStringList{QStringLiteral("Evening light")});
    EXPECT_EQ(Sorted(file.Property("Xmp.dc.subject").split(QStringLiteral(", "))), retagged);
    EXPECT_EQ(file.Property("Xmp.dc.description"), QStringLiteral("lang=\"x-default\" Evening light"));
    EXPECT_EQ(file.Property("Xmp.xmp.Rating"), QStringLiteral("3"));
    EXPECT_FALSE(WindowsText(file, "Exif.Image.XPKeywords").contains(QStringLiteral("beach")))
        << WindowsText(file, "Exif.Image.XPKeywords").toStdString();
}

INSTANTIATE_TEST_SUITE_P(RatingWays, OutsideEditScenario,
                         ::testing::Values(TRatingWay::ItemMenu, TRatingWay::InfoTab),
                         [](const ::testing::TestParamInfo<TRatingWay>& info) {
                             return info.param == TRatingWay::ItemMenu ? "ItemMenu" : "InfoTab";
                         });

class KeywordPhraseScenario : public TScenario {};

// A photo manager's keyword of two words, in IPTC only; a keyword added in the Info tab: every field
// written holds the phrase as one keyword, Windows' own with ';' between the keywords.
TEST_F(KeywordPhraseScenario, APhraseOfTwoWordsStaysOneKeywordInEveryFieldWrittenBack) {
    const QString photo = MakePhoto(HomePath(Trip + QStringLiteral("/IMG_0001.jpg")));
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        for (const char* word : {"New York", "Paris"})
            RealPhoto::AddIptc(image.iptcData(), "Iptc.Application2.Keywords", word);
    });
    const QString name = QFileInfo(photo).fileName();
    const QStringList expected{QStringLiteral("New York"), QStringLiteral("Paris"), QStringLiteral("dog")};
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ASSERT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("New York Paris"));
        ShowInfoOf(explorer, name);
        const TInfoTab info(explorer);
        ASSERT_TRUE(WaitFor([&] { return info.KeyWords->toPlainText() == u"New York Paris"; }))
            << "the Info tab shows " << info.KeyWords->toPlainText().toStdString();
        Click(info.KeyWords);
        info.KeyWords->moveCursor(QTextCursor::End);
        Type(info.KeyWords, QStringLiteral(" dog"));
        info.SaveEdits();
        EXPECT_TRUE(WaitFor([&] {
            return RealPhoto::ReadBack(photo).Datasets("Iptc.Application2.Keywords") == expected;
        })) << "IPTC holds "
            << RealPhoto::ReadBack(photo).Datasets("Iptc.Application2.Keywords").join(u'|').toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Read again from the file, the phrase is still one keyword in it.
        const auto refresh = ChooseForPicture(explorer, name, QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled);
        Pause(1500);
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("New York Paris dog"));
    });
    EXPECT_EQ(code, 0);
    const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
    EXPECT_EQ(file.Datasets("Iptc.Application2.Keywords"), expected);
    EXPECT_EQ(file.Property("Xmp.dc.subject"), expected.join(QStringLiteral(", ")));
    EXPECT_EQ(WindowsText(file, "Exif.Image.XPKeywords"), expected.join(u';'));
}

} // namespace
