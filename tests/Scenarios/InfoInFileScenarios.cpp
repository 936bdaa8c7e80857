// With "Save info to EXIF" on, the information given to a picture through any editor reaches the file
// where its format has room for it (a PNG holds XMP and EXIF), as another program reads it.
#include "InfoEditSupport.h"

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

} // namespace
