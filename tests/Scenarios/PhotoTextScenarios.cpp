// Keywords, descriptions and ratings that other photo programs wrote into a photo (IPTC, XMP): taken into
// the collection when the photo is added or refreshed, found by the folder search that reads the photos,
// and kept in step when the user changes them in the program.
#include "CollectionSupport.h"
#include "ExplorerSearchSupport.h"
#include "InfoEditSupport.h"
#include "PropertiesScenarioSupport.h"

#include "../Images/RealPhotoSupport.h"
#include "uExifPatchThread.h"
#include "uSettings.h"

#include <QAbstractButton>
#include <QImage>
#include <QPlainTextEdit>

using namespace Scenario;

namespace {

// The scenarios here write keywords, captions and ratings into real files with Exiv2, run the
// program on them, and compare the collection's record with what the file says afterwards. The
// photos are mostly prepared before RunProgram, so the sync at the start meets them complete;
// inside the lambda the explorer is driven as a user would drive it. Work in the program finishes
// in the background, so steps are parted by WaitFor, WaitForCollectionToSettle or a pause, and
// leaving one out would let a check run too early. File checks placed after RunProgram see what
// the run left behind.
const QString Trip = QStringLiteral("Pictures/Trip");

using RealPhoto::AddIptc;
using RealPhoto::AddSubject;

// As photo managers on this platform leave a photo: IPTC keywords and caption, no Windows tags.
QString IptcPhoto(const QString& path) {
    const QString photo = MakePhoto(path);
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        // Each word becomes its own IPTC dataset, since Keywords may be repeated. The record is
        // later expected to hold them joined by a space in this order, "Paris Eiffel".
        for (const char* word : {"Paris", "Eiffel"})
            AddIptc(image.iptcData(), "Iptc.Application2.Keywords", word);
        AddIptc(image.iptcData(), "Iptc.Application2.Caption", "Evening by the river");
    });
    return photo;
}

// XMP only: subject, description and four stars.
QString XmpPhoto(const QString& path) {
    const QString photo = MakePhoto(path);
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        AddSubject(image.xmpData(), {QStringLiteral("harbour"), QStringLiteral("boats")});
        // The "lang=x-default" prefix is Exiv2's way of naming the language of the text and is not
        // part of the description: the record must hold just "Boats at dawn".
        image.xmpData()["Xmp.dc.description"] = "lang=x-default Boats at dawn";
        image.xmpData()["Xmp.xmp.Rating"] = "4";
    });
    return photo;
}

// Adds nothing to TScenario; it gives these tests a suite name of their own.
class PhotoTextScenario : public TScenario {};

// One photo holds only IPTC and the other only XMP beside what MakePhoto gives them, so each
// source is proved without help from the other. The record is checked first, then the Info tab,
// then the files after the run.
TEST_F(PhotoTextScenario, TheFirstSyncTakesTheKeywordsCaptionAndRatingOtherProgramsWrote) {
    const QString iptc = IptcPhoto(HomePath(Trip + QStringLiteral("/IMG_0001.jpg")));
    const QString xmp = XmpPhoto(HomePath(Trip + QStringLiteral("/IMG_0002.jpg")));
    // What the record of each photo must hold. The IPTC photo was given no rating, so 0 is
    // expected for it, while the XMP photo must bring its 4.
    const struct {
        QString Photo;
        QString KeyWords;
        QString Comment;
        int Rating;
    } cases[] = {
        {iptc, QStringLiteral("Paris Eiffel"), QStringLiteral("Evening by the river"), 0},
        {xmp, QStringLiteral("harbour boats"), QStringLiteral("Boats at dawn"), 4},
    };
    // A failed ASSERT inside the lambda returns from the lambda and not from the test, so the exit
    // code and the file checks below are still reached.
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        for (const auto& c : cases) {
            const std::string name = QFileInfo(c.Photo).fileName().toStdString();
            EXPECT_EQ(Stored(c.Photo, QStringLiteral("KeyWords")).toString(), c.KeyWords) << name;
            EXPECT_EQ(Stored(c.Photo, QStringLiteral("Comment")).toString(), c.Comment) << name;
            EXPECT_EQ(Stored(c.Photo, QStringLiteral("Rating")).toInt(), c.Rating) << name;
        }
        // The Info tab shows the record: the imported values.
        explorer.Open(HomePath(Trip));
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        // Gives the selection time to take effect before the Info tab is opened.
        Pause(1000);
        ShowLeftTab(explorer, QStringLiteral("Info"));
        auto* keywords =
            qobject_cast<QPlainTextEdit*>(Child(&explorer.Form(), QStringLiteral("MemKeyWords")));
        auto* comment = qobject_cast<QPlainTextEdit*>(Child(&explorer.Form(), QStringLiteral("MemComments")));
        ASSERT_TRUE(keywords && comment);
        // Both texts are compared in one condition, so a tab that has filled in one field and not
        // yet the other keeps the wait going.
        EXPECT_TRUE(WaitFor([&] {
            return keywords->toPlainText() == cases[0].KeyWords && comment->toPlainText() == cases[0].Comment;
        })) << "the Info tab shows \""
            << keywords->toPlainText().toStdString() << "\" and \"" << comment->toPlainText().toStdString()
            << '"';
    });
    EXPECT_EQ(code, 0);
    // Whatever the program wrote back, the other programs' fields still say the same.
    const RealPhoto::TReadBack iptcAfter = RealPhoto::ReadBack(iptc);
    const RealPhoto::TReadBack xmpAfter = RealPhoto::ReadBack(xmp);
    // Datasets gives one list entry per keyword, so keywords merged into a single "Paris Eiffel"
    // dataset would be noticed. The XMP subject below comes back as one text with ", " between its
    // entries.
    EXPECT_EQ(iptcAfter.Datasets("Iptc.Application2.Keywords"),
              (QStringList{QStringLiteral("Paris"), QStringLiteral("Eiffel")}));
    EXPECT_EQ(iptcAfter.Datasets("Iptc.Application2.Caption"),
              QStringList{QStringLiteral("Evening by the river")});
    EXPECT_EQ(xmpAfter.Property("Xmp.dc.subject"), QStringLiteral("harbour, boats"));
    EXPECT_EQ(xmpAfter.Property("Xmp.xmp.Rating"), QStringLiteral("4"));
}

// Each field saying something else, as photos passed between programs are; rated as the options say.
QString DisagreeingPhoto(const QString& path, const char* rating) {
    const QString photo = MakePhoto(path);
    RealPhoto::EditWithExiv2(photo, [&](Exiv2::Image& image) {
        // "new york" is one keyword with a space in it. A record that joins keywords by spaces
        // cannot tell it from two, so writing the record back would show up as a changed file.
        for (const char* word : {"new york", "Eiffel"})
            AddIptc(image.iptcData(), "Iptc.Application2.Keywords", word);
        // The caption, the XMP description and the EXIF image description hold three different
        // texts. Bringing them into line with one another would change the bytes of the file.
        AddIptc(image.iptcData(), "Iptc.Application2.Caption", "Two wings");
        AddSubject(image.xmpData(), {QStringLiteral("new york"), QStringLiteral("Eiffel")});
        image.xmpData()["Xmp.dc.description"] = "lang=x-default From the XMP";
        image.xmpData()["Xmp.xmp.Rating"] = rating;
        image.exifData()["Exif.Image.ImageDescription"] = "From the image description";
    });
    return photo;
}

// Adding a photo, at the start or while the program runs, with its info read or not (the parameter):
// the file keeps every field other programs wrote, a "rejected" or out-of-range rating too.
class AddedPhotoScenario : public TScenario, public ::testing::WithParamInterface<bool> {};

// The bytes of four photos are kept before the run and compared after it: three are in the folder
// at the start, the fourth is moved in while the program runs. Comparing whole files catches a
// changed field as well as a rewrite that merely lays the same fields out anew.
TEST_P(AddedPhotoScenario, LeavesWhatOtherProgramsWroteInIt) {
    const bool read = GetParam();
    const QString folder = HomePath(Trip);
    // "-1" is the XMP mark for a rejected photo, "7" lies above the five stars, and "3" is an
    // ordinary rating for comparison.
    const QStringList atStart = {DisagreeingPhoto(folder + QStringLiteral("/Rejected.jpg"), "-1"),
                                 DisagreeingPhoto(folder + QStringLiteral("/Seven.jpg"), "7"),
                                 DisagreeingPhoto(folder + QStringLiteral("/Three.jpg"), "3")};
    // Made outside the Trip folder and finished before the run, so the later rename brings a
    // complete photo into the folder in one step, with no half-written state to be picked up.
    const QString later = DisagreeingPhoto(HomePath(QStringLiteral("later.jpg")), "2");
    const QString movedIn = folder + QStringLiteral("/Later.jpg");
    QMap<QString, QByteArray> bytes;
    for (const QString& photo : atStart)
        bytes[photo] = FileBytes(photo);
    // Stored under the path the photo will have after the move, because the loop at the end reads
    // the files by key and the old path is gone by then.
    bytes[movedIn] = FileBytes(later);
    // Must be set before RunProgram, so that the sync at the start already works with it.
    AppSettings().Exif().SetReadInfoFromExif(read);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ASSERT_TRUE(QFile::rename(later, movedIn));
        // Wait for the record first: the collection may still count as settled from before the
        // move, and the next line would then return without the new photo having been looked at.
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(movedIn) == 1; }));
        ASSERT_TRUE(WaitForCollectionToSettle());
        // The write-back queue empties, then has had time to write what it took.
        EXPECT_TRUE(WaitFor([] { return ExifPatchManager().QueuedCount() == 0; }));
        Pause(3000);
    });
    EXPECT_EQ(code, 0);
    // Put back for the tests that follow, as the "not read" run would otherwise leave reading
    // switched off. A failed ASSERT in the lambda does not skip this line.
    AppSettings().Exif().SetReadInfoFromExif(true);
    // EXPECT_TRUE on the comparison keeps the bytes of whole photos out of the failure message,
    // and the loop goes on, so one run names each photo that was rewritten.
    for (auto photo = bytes.cbegin(); photo != bytes.cend(); ++photo)
        EXPECT_TRUE(FileBytes(photo.key()) == photo.value())
            << QFileInfo(photo.key()).fileName().toStdString() << " was rewritten";
}

// Bool() runs the scenario with false and with true. The function below turns the parameter into
// the readable end of the test's name.
INSTANTIATE_TEST_SUITE_P(InfoReadOrNot, AddedPhotoScenario, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "InfoRead" : "InfoNotRead";
                         });

// The photo is changed by Exiv2 while the program runs and already has a record for it. The new
// words must then come in through "Refresh info" and join the old ones.
TEST_F(PhotoTextScenario, RefreshInfoTakesTheKeywordsAnotherProgramAdded) {
    const QString photo = IptcPhoto(HomePath(Trip + QStringLiteral("/IMG_0001.jpg")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        // Fixes the starting point: only Paris and Eiffel are known, so Louvre and museum in the
        // final check must come from the edit below.
        ASSERT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("Paris Eiffel"));
        // One word is added to the IPTC keywords and one to the XMP subject, so the refresh has to
        // merge two fields. The expected text puts the IPTC words first: Paris, Eiffel, Louvre,
        // then museum.
        RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
            AddIptc(image.iptcData(), "Iptc.Application2.Keywords", "Louvre");
            AddSubject(image.xmpData(), {QStringLiteral("museum")});
        });
        const auto refresh =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled) << refresh->Captions.join(u',').toStdString();
        EXPECT_TRUE(WaitFor([&] {
            return Stored(photo, QStringLiteral("KeyWords")).toString() == u"Paris Eiffel Louvre museum";
        })) << "the record holds \""
            << Stored(photo, QStringLiteral("KeyWords")).toString().toStdString() << '"';
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
}

// Three photos share a folder: one with IPTC text, one with a camera of its own, and one as
// MakePhoto leaves it. The third belongs in no result, which shows that the search really filters.
TEST_F(PhotoTextScenario, TheFolderSearchWithExifFindsAnIptcKeywordAndTheCamera) {
    const QString folder = HomePath(QStringLiteral("Pictures/Misc"));
    IptcPhoto(folder + QStringLiteral("/IMG_0001.jpg"));
    const QString canon = MakePhoto(folder + QStringLiteral("/IMG_0002.jpg"));
    RealPhoto::EditWithExiv2(canon, [](Exiv2::Image& image) {
        // Replaces the maker that MakePhoto's photo carries. "5D" stands in the model alone, so
        // finding it proves that the model is searched and not just the maker.
        image.exifData()["Exif.Image.Make"] = "Canon";
        image.exifData()["Exif.Image.Model"] = "Canon EOS 5D";
    });
    MakePhoto(folder + QStringLiteral("/IMG_0003.jpg"));
    // Found is the complete list expected, so an extra photo fails a case just as a missing one
    // does.
    const struct {
        const char* Text;
        QStringList Found;
    } cases[] = {
        {"Paris", {QStringLiteral("IMG_0001.jpg")}},
        {"Evening", {QStringLiteral("IMG_0001.jpg")}},
        {"Canon", {QStringLiteral("IMG_0002.jpg")}},
        {"5D", {QStringLiteral("IMG_0002.jpg")}},
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        for (const auto& c : cases) {
            // Opening the folder again takes the explorer out of the previous results, so each
            // search starts from the same place.
            explorer.Open(folder);
            ChooseSearchMode(explorer, QStringLiteral("Search in directory (with EXIF)"));
            SearchFor(explorer, QString::fromLatin1(c.Text));
            // The names count only once no thread of the form is running. Otherwise a list that is
            // right for a moment could pass while the search was still adding to it.
            EXPECT_TRUE(WaitFor(
                [&] { return explorer.Form().ThreadCount() == 0 && explorer.Names() == c.Found; }, 20000))
                << c.Text << ": the list shows " << explorer.Names().join(u',').toStdString();
        }
    });
    EXPECT_EQ(code, 0);
}

// A photo that carries every kind of field, as a photo tool that writes all of them leaves it.
QString PhotoWithEveryField(const QString& path) {
    const QString photo = IptcPhoto(path);
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        // The same words and caption as in the IPTC fields. The record is still expected to hold
        // "Paris Eiffel" with each word once.
        AddSubject(image.xmpData(), {QStringLiteral("Paris"), QStringLiteral("Eiffel")});
        image.xmpData()["Xmp.dc.description"] = "lang=x-default Evening by the river";
        image.xmpData()["Xmp.xmp.Rating"] = "4";
    });
    return photo;
}

// Keywords and comment are changed in the Info tab and the rating through the menu, then the file
// is read back. A refresh afterwards shows whether an old value survived in some field, and the
// last checks look at IPTC and the camera data once the program has ended.
TEST_F(PhotoTextScenario, AnEditSavedInTheProgramUpdatesTheFieldsOtherProgramsRead) {
    const QString photo = PhotoWithEveryField(HomePath(Trip + QStringLiteral("/IMG_0001.jpg")));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ASSERT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 4);
        explorer.Select(QStringLiteral("IMG_0001.jpg"));
        Pause(1000);
        ShowLeftTab(explorer, QStringLiteral("Info"));
        auto* keywords =
            qobject_cast<QPlainTextEdit*>(Child(&explorer.Form(), QStringLiteral("MemKeyWords")));
        auto* comment = qobject_cast<QPlainTextEdit*>(Child(&explorer.Form(), QStringLiteral("MemComments")));
        auto* save = qobject_cast<QAbstractButton*>(Child(&explorer.Form(), QStringLiteral("BtnSaveInfo")));
        ASSERT_TRUE(keywords && comment && save);
        // Typing has to wait until the tab holds this photo's keywords; text arriving later could
        // otherwise replace or mix with what was typed.
        ASSERT_TRUE(WaitFor(
            [&] { return keywords->isVisible() && keywords->toPlainText() == u"Paris Eiffel"; }, 10000))
            << "the Info tab shows \"" << keywords->toPlainText().toStdString() << '"';
        // "Eiffel" goes, "Louvre" comes; the comment is typed anew.
        Click(keywords);
        // Selecting everything and deleting it empties the field, so the typed text replaces the
        // old one instead of adding to it.
        keywords->selectAll();
        Key(keywords, Qt::Key_Backspace);
        Type(keywords, QStringLiteral("Paris Louvre"));
        Click(comment);
        comment->selectAll();
        Key(comment, Qt::Key_Backspace);
        Type(comment, QStringLiteral("Rain in the morning"));
        ASSERT_TRUE(WaitFor([&] { return save->isEnabled(); })) << "the edit does not offer Save";
        Click(save);
        // The saved edit must be in the collection before the rating is changed, so that the two
        // changes follow one another in a known order.
        ASSERT_TRUE(WaitFor([&] {
            return Stored(photo, QStringLiteral("Comment")).toString() == u"Rain in the morning";
        })) << "the collection did not take the comment";
        // The slashes part the levels of the menu: "Collection Item", then "Rating", then the
        // entry "2".
        const auto rate = ChooseForPictureThrough(explorer, QStringLiteral("IMG_0001.jpg"),
                                                  QStringLiteral("Collection Item/Rating/2"));
        ASSERT_TRUE(rate->Enabled) << rate->Captions.join(u',').toStdString();
        // The edit and the rating are separate changes and may reach the file at different times.
        // The wait ends only when one reading of the file shows all three new values together.
        EXPECT_TRUE(WaitFor([&] {
            const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
            return file.Property("Xmp.xmp.Rating") == u"2" &&
                   file.Property("Xmp.dc.subject") == u"Paris, Louvre" &&
                   file.Property("Xmp.dc.description") == u"lang=\"x-default\" Rain in the morning";
        })) << "the file's XMP says "
            << RealPhoto::ReadBack(photo).Property("Xmp.dc.subject").toStdString() << " / "
            << RealPhoto::ReadBack(photo).Property("Xmp.dc.description").toStdString() << " / "
            << RealPhoto::ReadBack(photo).Property("Xmp.xmp.Rating").toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Read again from the file, the edit stays: nothing old comes back from the other fields.
        const auto refresh =
            ChooseForPicture(explorer, QStringLiteral("IMG_0001.jpg"), QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled);
        // A fixed pause, because the record already holds the expected values: waiting for them
        // would succeed at once, before the refresh had done anything.
        Pause(2000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("Paris Louvre"));
        EXPECT_EQ(Stored(photo, QStringLiteral("Comment")).toString(), QStringLiteral("Rain in the morning"));
        EXPECT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 2);
    });
    EXPECT_EQ(code, 0);
    const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
    // MakePhoto's photo names Olympus as the maker. Its survival shows that writing the texts did
    // not replace the rest of the EXIF data.
    EXPECT_EQ(file.Tag("Exif.Image.Make"), QStringLiteral("Olympus")) << "the camera's EXIF was lost";
    EXPECT_EQ(file.Datasets("Iptc.Application2.Keywords"),
              (QStringList{QStringLiteral("Paris"), QStringLiteral("Louvre")}));
    EXPECT_EQ(file.Datasets("Iptc.Application2.Caption"), QStringList{QStringLiteral("Rain in the morning")});
}

// Keywords and a comment typed for photos that hold none in the fields other programs read: they reach
// XMP (JPEG, PNG) and IPTC where the photo has IPTC, read back as exactly the typed words, and a keyword
// taken out leaves every field.
TEST_F(PhotoTextScenario, TypedKeywordsAndCommentReachXmpAndIptcAndARemovedKeywordLeavesEveryField) {
    // Three starting points: a photo given no texts, one given an IPTC byline but no keywords or
    // caption, and further down a PNG.
    const QString plain = MakePhoto(HomePath(Trip + QStringLiteral("/IMG_0001.jpg")));
    const QString captioned = MakePhoto(HomePath(Trip + QStringLiteral("/IMG_0002.jpg")));
    RealPhoto::EditWithExiv2(captioned, [](Exiv2::Image& image) {
        AddIptc(image.iptcData(), "Iptc.Application2.Byline", "Anna");
    });
    const QString png = HomePath(Trip + QStringLiteral("/drawing.png"));
    QImage drawing(800, 600, QImage::Format_RGB32);
    drawing.fill(QColor(40, 120, 200));
    ASSERT_TRUE(drawing.save(png));
    const struct {
        QString Photo;
        // Whether the file has IPTC before the edit. Where it is false the IPTC lists are expected
        // to stay empty, so the program must not add IPTC to a file that had none.
        bool Iptc;
    } cases[] = {{plain, false}, {captioned, true}, {png, false}};
    // Splits and sorts, so the order of the words does not matter but their number does: "harbour
    // boats boats" gives three entries and does not equal "harbour boats".
    const auto words = [](const QString& text) {
        QStringList list = text.split(u' ', Qt::SkipEmptyParts);
        list.sort();
        return list;
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        // Each photo needs its one record before its info can be edited. F5 then reads the folder
        // anew, and the list has to be complete before a photo is picked from it.
        for (const auto& c : cases)
            ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(c.Photo) == 1; }))
                << c.Photo.toStdString() << " never reached the collection";
        explorer.Key(Qt::Key_F5);
        ASSERT_TRUE(explorer.WaitUntilListed(HomePath(Trip)));
        const auto typeInto = [&](QPlainTextEdit* edit, const QString& text) {
            Click(edit);
            edit->selectAll();
            Key(edit, Qt::Key_Backspace);
            Type(edit, text);
        };
        for (const auto& c : cases) {
            const QString name = QFileInfo(c.Photo).fileName();
            SCOPED_TRACE(name.toStdString());
            ShowInfoOf(explorer, name);
            const TInfoTab info(explorer);
            typeInto(info.KeyWords, QStringLiteral("harbour boats"));
            typeInto(info.Comment, QStringLiteral("Boats at dawn"));
            info.SaveEdits();
            // This waits for the XMP alone. IPTC is read after the collection has settled, since
            // for two of the three files the right result there is an empty list, which would be
            // true before anything was written.
            EXPECT_TRUE(WaitFor([&] {
                const RealPhoto::TReadBack file = RealPhoto::ReadBack(c.Photo);
                return file.Property("Xmp.dc.subject") == u"harbour, boats" &&
                       file.Property("Xmp.dc.description") == u"lang=\"x-default\" Boats at dawn";
            })) << "the file's XMP says ["
                << RealPhoto::ReadBack(c.Photo).Property("Xmp.dc.subject").toStdString() << "] ["
                << RealPhoto::ReadBack(c.Photo).Property("Xmp.dc.description").toStdString() << "]";
            ASSERT_TRUE(WaitForCollectionToSettle());
            const RealPhoto::TReadBack written = RealPhoto::ReadBack(c.Photo);
            const QStringList iptcWords =
                c.Iptc ? QStringList{QStringLiteral("harbour"), QStringLiteral("boats")} : QStringList();
            EXPECT_EQ(written.Datasets("Iptc.Application2.Keywords"), iptcWords);
            EXPECT_EQ(written.Datasets("Iptc.Application2.Caption"),
                      c.Iptc ? QStringList{QStringLiteral("Boats at dawn")} : QStringList());

            // Read again from the file: exactly the typed words.
            const auto refresh = ChooseForPicture(explorer, name, QStringLiteral("Refresh info"));
            ASSERT_TRUE(refresh->Enabled);
            // The record held these words before the refresh too, so there is no change to wait
            // for, and time is given instead.
            Pause(1500);
            ASSERT_TRUE(WaitForCollectionToSettle());
            EXPECT_EQ(words(Stored(c.Photo, QStringLiteral("KeyWords")).toString()),
                      words(QStringLiteral("harbour boats")));
            EXPECT_EQ(Stored(c.Photo, QStringLiteral("Comment")).toString(), QStringLiteral("Boats at dawn"));

            // "boats" taken out goes from every field.
            ShowInfoOf(explorer, name);
            typeInto(info.KeyWords, QStringLiteral("harbour"));
            info.SaveEdits();
            EXPECT_TRUE(WaitFor([&] {
                return RealPhoto::ReadBack(c.Photo).Property("Xmp.dc.subject") == u"harbour";
            })) << "the file's XMP says ["
                << RealPhoto::ReadBack(c.Photo).Property("Xmp.dc.subject").toStdString() << "]";
            ASSERT_TRUE(WaitForCollectionToSettle());
            const RealPhoto::TReadBack removed = RealPhoto::ReadBack(c.Photo);
            // The photo with IPTC must keep "harbour" alone, and the others must still have no
            // keywords there. The Windows field is checked next, as a word left in it could return
            // with a refresh.
            EXPECT_EQ(removed.Datasets("Iptc.Application2.Keywords"),
                      c.Iptc ? QStringList{QStringLiteral("harbour")} : QStringList());
            EXPECT_EQ(WindowsText(removed, "Exif.Image.XPKeywords"), QStringLiteral("harbour"));
            const auto again = ChooseForPicture(explorer, name, QStringLiteral("Refresh info"));
            ASSERT_TRUE(again->Enabled);
            Pause(1500);
            ASSERT_TRUE(WaitForCollectionToSettle());
            // A refresh merges the keyword fields, so "boats" forgotten in any field it reads
            // would come back into the record here.
            EXPECT_EQ(Stored(c.Photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("harbour"));
        }
    });
    EXPECT_EQ(code, 0);
}

// The keywords of a photo with a Windows list ("blue;water") and a case twin in another field ("Bird",
// "bird"), saved, read again from the file (as the next start does) and saved again: the collection and
// every field of the file hold each keyword once, the same ones after every step.
TEST_F(PhotoTextScenario, KeywordsWithASemicolonOrACaseTwinStayTheSameThroughSavesAndARereadOfTheFile) {
    const QString photo = MakePhoto(HomePath(Trip + QStringLiteral("/Aqua.jpg")));
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        // Three fields overlap on purpose: Windows has blue and water, IPTC has water and Bird,
        // XMP has bird. Merged in that order, the second water and the twin bird drop out, leaving
        // "blue water Bird".
        RealPhoto::SetWindowsText(image.exifData(), "Exif.Image.XPKeywords", QStringLiteral("blue;water"));
        for (const char* word : {"water", "Bird"})
            AddIptc(image.iptcData(), "Iptc.Application2.Keywords", word);
        AddSubject(image.xmpData(), {QStringLiteral("bird")});
    });
    // Takes its list by value, so the caller's list keeps its order.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    // Each field of the file as a sorted list of its keywords.
    const auto fields = [&] {
        const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
        // The order is IPTC, XMP, Windows, and the failure messages below rely on it. Each field
        // is split by its own separator, and a field that is missing or empty gives an empty list.
        return QList<QStringList>{
            sorted(file.Datasets("Iptc.Application2.Keywords")),
            sorted(file.Property("Xmp.dc.subject").split(QStringLiteral(", "), Qt::SkipEmptyParts)),
            // Windows parts its keywords by ';'.
            sorted(WindowsText(file, "Exif.Image.XPKeywords").split(u';', Qt::SkipEmptyParts))};
    };
    const auto typeKeywords = [](TExplorer& explorer, const QString& text) {
        ShowInfoOf(explorer, QStringLiteral("Aqua.jpg"));
        const TInfoTab info(explorer);
        Click(info.KeyWords);
        info.KeyWords->selectAll();
        Key(info.KeyWords, Qt::Key_Backspace);
        Type(info.KeyWords, text);
        info.SaveEdits();
    };
    // What "blue;water Bird sea Sea" must become: the semicolon parts two keywords, and Sea drops
    // out as a twin of sea, which leaves four. The sort puts capitals first, which does no harm as
    // both sides are sorted alike.
    const QStringList saved = sorted(
        {QStringLiteral("blue"), QStringLiteral("water"), QStringLiteral("Bird"), QStringLiteral("sea")});
    const QList<QStringList> savedFields{saved, saved, saved};
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("blue water Bird"));
        explorer.Open(HomePath(Trip));
        ASSERT_TRUE(explorer.WaitUntilListed(HomePath(Trip)));
        typeKeywords(explorer, QStringLiteral("blue;water Bird sea Sea"));
        EXPECT_TRUE(WaitFor([&] { return fields() == savedFields; }))
            << "the file's fields say " << fields()[0].join(u',').toStdString() << " / "
            << fields()[1].join(u',').toStdString() << " / " << fields()[2].join(u',').toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
        // Split without skipping empty parts, so a doubled or trailing space in the record would
        // show as an extra empty entry.
        EXPECT_EQ(sorted(Stored(photo, QStringLiteral("KeyWords")).toString().split(u' ')), saved);

        const QStringList withEurope = sorted(saved + QStringList{QStringLiteral("europe")});
        const auto refresh =
            ChooseForPicture(explorer, QStringLiteral("Aqua.jpg"), QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled);
        Pause(1500);
        ASSERT_TRUE(WaitForCollectionToSettle());
        // The text as the program itself stored it, typed back below with one word added. The
        // second save therefore starts from the program's own form of the keywords, where a
        // wrongly split or doubled word would grow with each round.
        const QString stored = Stored(photo, QStringLiteral("KeyWords")).toString();
        EXPECT_EQ(sorted(stored.split(u' ')), saved) << "read again: " << stored.toStdString();
        // The refresh must only read: the three fields have to be the same as after the first
        // save.
        EXPECT_EQ(fields(), savedFields) << "the refresh changed the file";
        typeKeywords(explorer, stored + QStringLiteral(" europe"));
        // The one new word must reach all three fields, with the four old ones neither lost nor
        // repeated.
        EXPECT_TRUE(WaitFor([&] {
            return fields() == QList<QStringList>{withEurope, withEurope, withEurope};
        })) << "the file's fields say "
            << fields()[0].join(u',').toStdString() << " / " << fields()[1].join(u',').toStdString() << " / "
            << fields()[2].join(u',').toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(sorted(Stored(photo, QStringLiteral("KeyWords")).toString().split(u' ')), withEurope);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
