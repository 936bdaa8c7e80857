// With "Save info to EXIF" on, the information given to a picture through any editor reaches the file
// where its format has room for it (a PNG holds XMP and EXIF), as another program reads it; where it has
// none (GIF, BMP), it stays in the collection and the user is told so once for each kind of file.
#include "InfoEditSupport.h"

#include "../Images/GifTestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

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

} // namespace
