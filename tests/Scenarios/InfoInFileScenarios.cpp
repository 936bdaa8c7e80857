// With "Save info to EXIF" on, the information given to a picture through any editor reaches the file
// where its format has room for it (a PNG holds XMP and EXIF), as another program reads it; where it has
// none (GIF, BMP), it stays in the collection and the user is told so once for each kind of file. A file
// that refuses the write keeps the information in the collection too, and the user is told so once for
// each action, whichever editor made it.
#include "CryptScenarioSupport.h"
#include "InfoEditSupport.h"

#include "../Images/GifTestSupport.h"
#include "../Images/RealPhotoSupport.h"
#include "../Support/LogTestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Scenario;

namespace {

const QString Trip = QStringLiteral("Pictures/Trip");

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A drawing of 800 x 600 pixels in the format the name's extension says (Qt writes PNG and BMP).
QString MakeDrawing(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

QString MakeGif(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    const GifTestSupport::TTestFrame frame{0, 0, 320, 240, {}, std::vector<uint8_t>(320 * 240, 1)};
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GifTestSupport::WriteGif(320, 240, {{0, 0, 0}, {255, 0, 0}}, 0, {frame}));
    return path;
}

// The tag as exiftool prints its value ("-s3"); none when exiftool is not installed.
std::optional<QString> ExifTool(const QString& file, const QString& tag) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {QStringLiteral("-s3"), u'-' + tag, file});
    if (!process.waitForFinished(60000))
        return QStringLiteral("<exiftool did not end>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The moment taken as the file says it, "yyyy:MM:dd" of the collection's date of the picture.
QString StoredDateAsExif(const QString& photo) {
    return QDate(1899, 12, 30).addDays(StoredDay(photo)).toString(QStringLiteral("yyyy:MM:dd"));
}

// The file system's immutable flag, which stops root as well; false where it cannot be set.
bool SetImmutable(const QString& file, bool on) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool Writable(const QString& file) {
    QFile probe(file);
    return probe.open(QIODevice::WriteOnly | QIODevice::Append);
}

// Photos the program cannot write while this lives: read-only in a read-only folder, which stops every
// user but root; root (a container's user) is stopped by the immutable flag on top.
class TUnwritablePhotos {
public:
    TUnwritablePhotos(const QString& folder, const QStringList& photos) : FFolder(folder), FPhotos(photos) {
        for (const QString& photo : FPhotos)
            QFile::setPermissions(photo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const QString& photo : FPhotos)
            if (Writable(photo))
                FImmutable |= SetImmutable(photo, true);
    }
    ~TUnwritablePhotos() {
        for (const QString& photo : FPhotos) {
            if (FImmutable)
                SetImmutable(photo, false);
            QFile::setPermissions(photo,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    }
    TUnwritablePhotos(const TUnwritablePhotos&) = delete;
    TUnwritablePhotos& operator=(const TUnwritablePhotos&) = delete;
    bool Hold() const {
        return std::none_of(FPhotos.cbegin(), FPhotos.cend(),
                            [](const QString& photo) { return Writable(photo); });
    }

private:
    QString FFolder;
    QStringList FPhotos;
    bool FImmutable = false;
};

class InfoInFileScenario : public TScenario {};

TEST_F(InfoInFileScenario, WhatIsGivenToAPngThroughEveryEditorReachesTheFile) {
    const QString png = MakeDrawing(HomePath(Trip + QStringLiteral("/drawing.png")));
    const QString name = QFileInfo(png).fileName();
    const auto fileRating = [&] {
        return RealPhoto::ReadBack(png).Xmp.value(QStringLiteral("Xmp.xmp.Rating"));
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(png) == 1; }))
            << "the drawing never reached the collection";
        explorer.Key(Qt::Key_F5);
        ASSERT_TRUE(explorer.WaitUntilListed(HomePath(Trip)));

        // The Info tab: stars, keywords and a comment.
        ShowInfoOf(explorer, name);
        const TInfoTab info(explorer);
        ClickStar(info.Rating, 4);
        Click(info.KeyWords);
        Type(info.KeyWords, QStringLiteral("harbour boats"));
        Click(info.Comment);
        Type(info.Comment, QStringLiteral("harbour at dawn"));
        info.SaveEdits();
        EXPECT_TRUE(WaitFor([&] {
            const RealPhoto::TReadBack file = RealPhoto::ReadBack(png);
            return fileRating() == u"4" && WindowsText(file, "Exif.Image.XPComment") == u"harbour at dawn" &&
                   WindowsText(file, "Exif.Image.XPKeywords").contains(QStringLiteral("harbour"));
        })) << "the Info tab's save did not reach the file: rating ["
            << fileRating().toStdString() << "]";

        // The item menu's rating and date.
        RatePictureThroughItemMenu(explorer, png, 3);
        EXPECT_TRUE(WaitFor([&] { return fileRating() == u"3"; }))
            << "the item menu's rating did not reach the file: [" << fileRating().toStdString() << "]";
        DatePictureAWeekOnThroughItemMenu(explorer, png);
        EXPECT_TRUE(WaitFor([&] {
            return RealPhoto::ReadBack(png)
                .Tag("Exif.Photo.DateTimeOriginal")
                .startsWith(StoredDateAsExif(png));
        })) << "the item menu's date did not reach the file: ["
            << RealPhoto::ReadBack(png).Tag("Exif.Photo.DateTimeOriginal").toStdString() << "]";

        // The properties window's groups.
        QWidget* window = OpenProperties(explorer, name);
        ASSERT_NE(window, nullptr) << "no properties window opened";
        AddToGroupOnThePage(window, QStringLiteral("Family"));
        Click(Child(window, QStringLiteral("BtSave")));
        Click(Child(window, QStringLiteral("BtDone")));
        EXPECT_TRUE(WaitFor([&] { return GroupsInFile(png).contains(QStringLiteral("[#Family#]")); }))
            << "the groups did not reach the file: [" << GroupsInFile(png).toStdString() << "]";

        // The viewer's rating.
        explorer.Select(name);
        RatePictureInViewer(explorer, png, 2);
        EXPECT_TRUE(WaitFor([&] { return fileRating() == u"2"; }))
            << "the viewer's rating did not reach the file: [" << fileRating().toStdString() << "]";
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(QImage(png).isNull()) << "the drawing no longer opens";

    // What another program reads.
    const struct {
        const char* Tag;
        QString Expected; // the start of exiftool's value
    } tags[] = {
        {"XMP-xmp:Rating", QStringLiteral("2")},          {"XPKeywords", QStringLiteral("harbour")},
        {"XPComment", QStringLiteral("harbour at dawn")}, {"DateTimeOriginal", StoredDateAsExif(png)},
        {"XMP-xmp:Lumoria_groups", QStringLiteral("${")},
    };
    for (const auto& tag : tags) {
        const std::optional<QString> value = ExifTool(png, QString::fromLatin1(tag.Tag));
        if (!value)
            break;
        EXPECT_TRUE(value->startsWith(tag.Expected)) << tag.Tag << " reads [" << value->toStdString()
                                                     << "], not [" << tag.Expected.toStdString() << "…]";
    }
}

TEST_F(InfoInFileScenario, WhatIsGivenToAGifOrBmpStaysInTheCollectionAndSaysSoOncePerKind) {
    const QString gif = MakeGif(HomePath(Trip + QStringLiteral("/banner.gif")));
    const QString bmp = MakeDrawing(HomePath(Trip + QStringLiteral("/scan.bmp")));
    const QByteArray gifBytes = FileBytes(gif);
    const QByteArray bmpBytes = FileBytes(bmp);
    Answer(QStringLiteral("cannot write information into GIF files"), ID_OK);
    Answer(QStringLiteral("cannot write information into BMP files"), ID_OK);
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        for (const QString& picture : {gif, bmp})
            ASSERT_TRUE(WaitFor([&] { return CurrentCollection().RecordsOf(picture) == 1; }))
                << picture.toStdString() << " never reached the collection";
        explorer.Key(Qt::Key_F5);
        ASSERT_TRUE(explorer.WaitUntilListed(HomePath(Trip)));

        ShowInfoOf(explorer, QFileInfo(gif).fileName());
        const TInfoTab info(explorer);
        ClickStar(info.Rating, 4);
        Click(info.Comment);
        Type(info.Comment, QStringLiteral("kept here"));
        info.SaveEdits();
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 1; })) << "nothing said where the info went";
        EXPECT_TRUE(Asked()[0].Request.Content.contains(QStringLiteral("banner.gif")))
            << Asked()[0].Request.Content.toStdString();
        EXPECT_TRUE(Asked()[0].Request.Content.contains(QStringLiteral("kept in the collection only")))
            << Asked()[0].Request.Content.toStdString();

        // The same kind again: no second notice.
        RatePictureThroughItemMenu(explorer, gif, 2);
        RatePictureThroughItemMenu(explorer, bmp, 5);
        ASSERT_TRUE(WaitFor([&] { return Asked().size() == 2; })) << "nothing said where the BMP's info went";
        EXPECT_TRUE(Asked()[1].Request.Content.contains(QStringLiteral("scan.bmp")))
            << Asked()[1].Request.Content.toStdString();
        RatePictureThroughItemMenu(explorer, bmp, 1);
        ASSERT_TRUE(WaitForCollectionToSettle());
        Pause(1000);
        EXPECT_EQ(Asked().size(), 2u) << "the notice came again";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Stored(gif, QStringLiteral("Rating")).toInt(), 2);
    EXPECT_EQ(Stored(gif, QStringLiteral("Comment")).toString().trimmed(), QStringLiteral("kept here"));
    EXPECT_EQ(Stored(bmp, QStringLiteral("Rating")).toInt(), 1);
    EXPECT_TRUE(FileBytes(gif) == gifBytes) << "the GIF was written";
    EXPECT_TRUE(FileBytes(bmp) == bmpBytes) << "the BMP was written";
}

TEST_F(InfoInFileScenario, InfoForAFileThatRefusesTheWriteStaysInTheCollectionAndSaysSoOncePerAction) {
    const QString folder = HomePath(Trip);
    const QStringList photos = MakePhotos(folder, 2);
    const QString name = QFileInfo(photos[0]).fileName();
    std::vector<QByteArray> bytes;
    for (const QString& photo : photos)
        bytes.push_back(FileBytes(photo));
    const TUnwritablePhotos unwritable(folder, photos);
    if (!unwritable.Hold())
        GTEST_SKIP() << "this file system lets the user write a read-only file, and it has no immutable flag";
    // One notice per action below, each answered once.
    for (int action = 0; action < 7; ++action)
        Answer(QStringLiteral("could not write the information into"), ID_OK);
    const TLogCapture log;
    const auto told = [&](size_t count) {
        EXPECT_TRUE(WaitFor([&] { return Asked().size() >= count; }, 15000))
            << "nothing said that the file was not written (notice " << count << ")";
        return Asked().size() >= count ? Asked()[count - 1].Request.Content : QString();
    };
    const auto toldOfTheFirst = [&](const QString& text) {
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(photos[0]))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("kept in the collection only"))) << text.toStdString();
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_EQ(CurrentCollection().RecordsOf(photos[0]), 1);

        // The Info tab: a star and a comment.
        ShowInfoOf(explorer, name);
        const TInfoTab info(explorer);
        ClickStar(info.Rating, 3);
        Click(info.Comment);
        Type(info.Comment, QStringLiteral("cannot write"));
        info.SaveEdits();
        toldOfTheFirst(told(1));
        EXPECT_EQ(Stored(photos[0], QStringLiteral("Rating")).toInt(), 3);
        EXPECT_EQ(Stored(photos[0], QStringLiteral("Comment")).toString(), QStringLiteral("cannot write"));

        // The item menu's rating, date and privacy.
        RatePictureThroughItemMenu(explorer, photos[0], 2);
        toldOfTheFirst(told(2));
        DatePictureAWeekOnThroughItemMenu(explorer, photos[0]);
        toldOfTheFirst(told(3));

        // The properties window's groups.
        QWidget* window = OpenProperties(explorer, name);
        ASSERT_NE(window, nullptr) << "no properties window opened";
        AddToGroupOnThePage(window, QStringLiteral("Family"));
        Click(Child(window, QStringLiteral("BtSave")));
        Click(Child(window, QStringLiteral("BtDone")));
        toldOfTheFirst(told(4));

        // The viewer's rating.
        explorer.Select(name);
        RatePictureInViewer(explorer, photos[0], 4);
        toldOfTheFirst(told(5));

        // Both pictures at once: one notice with the count.
        ShowInfoOf(explorer, name);
        explorer.Select(QFileInfo(photos[1]).fileName(), Qt::ControlModifier);
        Pause(1000);
        ClickStar(info.Rating, 5);
        info.SaveEdits();
        const QString both = told(6);
        EXPECT_TRUE(both.contains(QStringLiteral("and 1 more files"))) << both.toStdString();
        EXPECT_TRUE(WaitFor([&] { return Stored(photos[1], QStringLiteral("Rating")).toInt() == 5; }));

        // The item menu's privacy (the picture leaves the list).
        const auto hide = ChooseForPictureThrough(explorer, name, QStringLiteral("Collection Item/Private"));
        ASSERT_TRUE(hide->Enabled) << hide->Captions.join(u',').toStdString();
        toldOfTheFirst(told(7));

        ASSERT_TRUE(WaitForCollectionToSettle());
        Pause(1500);
        EXPECT_EQ(Asked().size(), 7u) << "a notice came per file or per field";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Stored(photos[0], QStringLiteral("Rating")).toInt(), 5);
    EXPECT_EQ(Stored(photos[0], QStringLiteral("Access")).toInt(), 1);
    EXPECT_TRUE(Stored(photos[0], QStringLiteral("Groups")).toString().contains(QStringLiteral("Family")));
    for (size_t i = 0; i < photos.size(); ++i)
        EXPECT_TRUE(FileBytes(photos[qsizetype(i)]) == bytes[i])
            << photos[qsizetype(i)].toStdString() << " changed";
    // One line for each refused write, without a stack trace.
    const QStringList lines = log.Lines().filter(QStringLiteral("Can't write the metadata into"));
    EXPECT_FALSE(lines.isEmpty()) << log.Text().toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
}

// A photo another program damaged (cut inside its header, or replaced by text) while its record stays: a
// rating given to it stays in the collection, the user is told the file was not written, and the log has one
// line naming the file, without a stack trace.
TEST_F(InfoInFileScenario, InfoForADamagedFileStaysInTheCollectionAndSaysSo) {
    const QString folder = HomePath(Trip);
    const QStringList photos = MakePhotos(folder, 2);
    for (int action = 0; action < 2; ++action)
        Answer(QStringLiteral("could not write the information into"), ID_OK);
    const TLogCapture log;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        const QByteArray whole = FileBytes(photos[0]);
        const struct {
            QString Photo;
            QByteArray Bytes;
        } cases[] = {{photos[0], whole.left(100)}, {photos[1], "Shopping: bread, milk.\n"}};
        size_t told = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Photo.toStdString());
            ASSERT_TRUE(RealPhoto::WriteBytes(c.Photo, c.Bytes));
            RatePictureThroughItemMenu(explorer, c.Photo, 2);
            ++told;
            EXPECT_TRUE(WaitFor([&] { return Asked().size() >= told; }, 15000)) << "nothing said";
            if (Asked().size() >= told) {
                const QString text = Asked()[told - 1].Request.Content;
                EXPECT_TRUE(text.contains(QDir::toNativeSeparators(c.Photo))) << text.toStdString();
            }
            EXPECT_EQ(Stored(c.Photo, QStringLiteral("Rating")).toInt(), 2);
            EXPECT_TRUE(FileBytes(c.Photo) == c.Bytes) << "the damaged file was changed";
        }
    });
    EXPECT_EQ(code, 0);
    const QRegularExpression frame(QStringLiteral("^#\\d+ "));
    for (const QString& line : log.Text().split(u'\n'))
        EXPECT_FALSE(frame.match(line).hasMatch()) << "a stack trace:\n" << log.Text().toStdString();
}

// A rating and keywords given to a picture while it is encrypted live in the collection only; once it is
// decrypted they stand, and the file takes them, in place of what it held before.
TEST_F(InfoInFileScenario, InfoGivenWhileEncryptedStandsAndReachesTheFileOnceDecrypted) {
    const QString folder = HomePath(Trip);
    const QStringList photos = MakePhotos(folder, 2);
    const QString photo = photos[0];
    const QString name = QFileInfo(photo).fileName();
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        image.xmpData()["Xmp.xmp.Rating"] = "5";
        Exiv2::StringValue word("ladybird");
        image.iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &word);
    });
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 5);
        explorer.Select(name);
        const auto asked = WhenWindowOpens(QStringLiteral("TCryptImageForm"), TypeNewPassword);
        explorer.Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(WaitFor([&] { return *asked; }, 10000)) << "Ctrl+Shift+E asked for no password";
        ASSERT_TRUE(WaitFor([&] { return LooksEncrypted(photo); })) << "the picture was not encrypted";
        ASSERT_TRUE(WaitForCollectionToSettle());

        BackToExplorer(explorer);
        ShowInfoOf(explorer, name);
        const TInfoTab info(explorer);
        ClickStar(info.Rating, 2);
        Click(info.KeyWords);
        info.KeyWords->selectAll();
        Key(info.KeyWords, Qt::Key_Backspace);
        Type(info.KeyWords, QStringLiteral("ladybird leaf"));
        info.SaveEdits();
        ASSERT_TRUE(WaitFor([&] { return Stored(photo, QStringLiteral("Rating")).toInt() == 2; }));
        ASSERT_TRUE(WaitForCollectionToSettle());

        BackToExplorer(explorer);
        explorer.Select(name);
        WhenWindowOpens(QStringLiteral("TPassWordForm"), TypePassword);
        explorer.Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(WaitFor([&] { return !LooksEncrypted(photo); })) << "Ctrl+Shift+D did not decrypt";
        EXPECT_TRUE(WaitFor([&] {
            const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
            return file.Property("Xmp.xmp.Rating") == u"2" &&
                   file.Datasets("Iptc.Application2.Keywords") ==
                       QStringList{QStringLiteral("ladybird"), QStringLiteral("leaf")};
        })) << "the file says "
            << RealPhoto::ReadBack(photo).Property("Xmp.xmp.Rating").toStdString();
        ASSERT_TRUE(WaitForCollectionToSettle());
        Pause(3000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 2);
        EXPECT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("ladybird leaf"));

        // Read again from the file, they stay.
        const auto refresh = ChooseForPicture(explorer, name, QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled);
        Pause(1500);
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(Stored(photo, QStringLiteral("Rating")).toInt(), 2);
        EXPECT_EQ(Stored(photo, QStringLiteral("KeyWords")).toString(), QStringLiteral("ladybird leaf"));
    });
    EXPECT_EQ(code, 0);
}

// A photo cut short by another program, in a folder listed and searched again and again: the log tells
// once that its metadata cannot be read, naming the file, not at every listing or search.
TEST_F(InfoInFileScenario, AnUnreadablePhotoIsToldOnceHoweverOftenItsFolderIsListedOrSearched) {
    const QString folder = HomePath(Trip);
    const QStringList photos = MakePhotos(folder, 2);
    const QByteArray whole = FileBytes(photos[0]);
    ASSERT_TRUE(RealPhoto::WriteBytes(photos[0], whole.left(100)));
    const TLogCapture log;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        for (int round = 0; round < 2; ++round) {
            explorer.Open(folder);
            ASSERT_TRUE(explorer.WaitUntilListed(folder));
            ChooseSearchMode(explorer, QStringLiteral("Search in directory (with EXIF)"));
            SearchFor(explorer, QStringLiteral("img"));
            EXPECT_TRUE(WaitFor(
                [&] { return explorer.Form().ThreadCount() == 0 && explorer.Names().size() == 2; }, 20000))
                << "the search shows " << explorer.Names().join(u',').toStdString();
        }
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    const QStringList lines = log.Lines().filter(QStringLiteral("Can't read the metadata"));
    EXPECT_EQ(lines.size(), 1) << log.Text().toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(photos[0])) << line.toStdString();
}

// A photo another program overwrote with something that is no picture: "Refresh info" cannot read it,
// and says so, naming the file, instead of ending as if it had refreshed it; the record stays.
TEST_F(InfoInFileScenario, RefreshingAFileThatIsNoPictureAnyMoreSaysSo) {
    const QString folder = HomePath(Trip);
    const QStringList photos = MakePhotos(folder, 2);
    const QString name = QFileInfo(photos[0]).fileName();
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        ASSERT_EQ(CurrentCollection().RecordsOf(photos[0]), 1);
        ASSERT_TRUE(RealPhoto::WriteBytes(photos[0], QByteArray("garbage, not a picture\n")));
        ASSERT_TRUE(WaitForCollectionToSettle());

        Answer(QStringLiteral("was not refreshed"), ID_OK);
        const auto refresh = ChooseForPicture(explorer, name, QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled);
        EXPECT_TRUE(WaitFor([&] { return !Asked().empty(); }, 10000)) << "the refresh ended without a word";
        if (!Asked().empty()) {
            EXPECT_TRUE(Asked().front().Request.Content.contains(photos[0]))
                << Asked().front().Request.Content.toStdString();
        }
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(CurrentCollection().RecordsOf(photos[0]), 1);
    });
    EXPECT_EQ(code, 0);
}

// A photo another program overwrote with text while the program runs: its record keeps what was given to
// it, and the log names the file once instead of saying nothing.
TEST_F(InfoInFileScenario, APhotoOverwrittenByTextIsToldInTheLogOnce) {
    const QString folder = HomePath(Trip);
    const QStringList photos = MakePhotos(folder, 2);
    const TLogCapture log;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(folder);
        Pause(1500);
        ASSERT_TRUE(RealPhoto::WriteBytes(photos[0], QByteArray("garbage, not a picture\n")));
        EXPECT_TRUE(WaitFor([&] {
            return !log.Lines().filter(QStringLiteral("as a picture any more")).isEmpty();
        })) << log.Text().toStdString();
        Pause(1500);
        ASSERT_TRUE(WaitForCollectionToSettle());
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CurrentCollection().RecordsOf(photos[0]), 1);
    const QStringList lines = log.Lines().filter(QStringLiteral("cannot be read as a picture any more"));
    EXPECT_EQ(lines.size(), 1) << log.Text().toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(photos[0])) << line.toStdString();
}

} // namespace
