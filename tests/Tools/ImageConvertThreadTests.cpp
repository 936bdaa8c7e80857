/*
 * Runs the conversion worker on files in the fixture's folder and checks what it leaves on disk,
 * in the collection and in the questions it asked. A test writes a source, fills
 * TProcessingParams, queues its answers in Boxes->Answers where a question is expected, calls Run
 * and then reads the results. Pixels of lossless turns are compared with those of jpegtran. Where
 * the source is overwritten, that reference has to be made before Run.
 */
#include "ToolsTestSupport.h"
#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uDBClasses.h"
#include "uDatabaseTasks.h"
#include "uExifData.h"
#include "uJPEGImage.h"
#include "uPNGImage.h"
#include "uPictureConversion.h"
#include "uRuntime.h"
#include "uSessionPasswords.h"
#include "uStrongCrypt.h"
#include "uUpdaterStorage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>

using namespace JpegToolSupport;

namespace {

// Adds picture and parameter builders to TToolsTest, from which the folder, the collection file,
// the owner that records ended files and the answering message boxes come.
class ImageConvertThreadTest : public TToolsTest {
protected:
    // A 64 x 48 4:2:0 JPEG with EXIF orientation 6 and a comment.
    QString MakeJpeg(const QString& name, int width = 64, int height = 48) {
        // With 2x2 sampling a JPEG is built of 16 x 16 pixel blocks. 64 x 48 is 4 x 3 whole
        // blocks, so it can be turned without loss; a size such as 17 x 9 leaves partial blocks at
        // the edges.
        QByteArray jpeg = EncodeWithCjpeg(FFolder.path(), width, height,
                                          {QStringLiteral("-sample"), QStringLiteral("2x2")});
        // Orientation 6 lets a test see that the tag is reset to 1, and the comment shows whether
        // other segments survive.
        jpeg = InsertSegments(jpeg, ExifSegment(6) + CommentSegment("kept"));
        const QString path = Path(name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns one.
        EXPECT_TRUE(WriteFile(path, jpeg));
        return path;
    }
    // With the source's own folder and no suffix the output path is the source itself, so the file
    // is turned in place. A suffix keeps the source.
    TProcessingParams RotateOnly(int rotation, const QString& folder, const QString& suffix = QString()) {
        TProcessingParams params;
        params.Rotate = true;
        params.Rotation = rotation;
        params.WorkDirectory = folder;
        params.Suffix = suffix;
        return params;
    }
    // The folder's files but the collection's journal files, which come and go with its connections.
    QStringList FolderFiles() const {
        // Hidden files are listed too, so a temporary with a leading dot would be noticed. Sorting
        // by name makes two listings comparable.
        QStringList files = QDir(FFolder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeIf(
            [](const QString& name) { return name.startsWith(QStringLiteral("Photos.lumoria-")); });
        return files;
    }
    // Files with equal pixels can still differ in their segments, so tests compare the decoded
    // pictures and not the bytes.
    static QImage Decoded(const QByteArray& bytes) {
        TJPEGImage jpeg(bytes);
        jpeg.Decode();
        return jpeg.Bitmap();
    }
};

} // namespace

TEST_F(ImageConvertThreadTest, ARotateOnlyJpegTurnsLosslesslyInPlaceWithOrientationOne) {
    const QString file = MakeJpeg(QStringLiteral("a.jpg"));
    // Made before Run, which replaces this file.
    const QByteArray reference = JpegtranRotate(file, 90);
    ASSERT_FALSE(reference.isEmpty());
    const qint32 id = InsertImage(FFile, file, 1, {{QStringLiteral("Rotated"), 0}});
    // Taken after the helpers have run, so that files they leave behind do not count as the
    // worker's.
    const QStringList before = FolderFiles();

    Run(RotateOnly(1, FFolder.path()), file, id, 0);

    // Exactly one file must have ended; this also makes the front() below valid.
    ASSERT_EQ(Owner.Ended, QStringList{file});
    EXPECT_FALSE(Owner.Aborted.front());
    const QByteArray written = ReadFile(file);
    // The same pixels as jpegtran's turn: the coefficients were moved, not re-encoded.
    EXPECT_EQ(Decoded(written), Decoded(reference));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromBytes(written));
    // The pixels are turned now. A remaining 6 would make a viewer turn them once more.
    EXPECT_EQ(exif.Orientation(), 1);
    EXPECT_TRUE(written.contains("kept"));
    EXPECT_EQ(FolderFiles(), before); // no temporary left
    // The turn went into the file, so the record stays at 0; otherwise the item would be turned
    // twice.
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT Rotated FROM ImageTable WHERE ID = %1").arg(id)).toInt(), 0);
}

TEST_F(ImageConvertThreadTest, AnExistingTargetIsReplaced) {
    const QString file = MakeJpeg(QStringLiteral("b.jpg"));
    const QString target = Path(QStringLiteral("b_t.jpg"));
    // Not a picture, so the comparison below can only succeed if the content was replaced.
    ASSERT_TRUE(WriteFile(target, "an older file"));
    Run(RotateOnly(2, FFolder.path(), QStringLiteral("_t")), file);
    // The suffix sent the result to b_t.jpg, so the source is still unturned and can serve for the
    // reference after the run.
    EXPECT_EQ(Decoded(ReadFile(target)), Decoded(JpegtranRotate(file, 180)));
    EXPECT_EQ(Decoded(ReadFile(file)).size(), QSize(64, 48)); // the source stays
}

TEST_F(ImageConvertThreadTest, AJpegThatCannotTurnPerfectlyIsReencodedTurnedOnlyWhenTheUserAgrees) {
    struct TCase {
        const char* Name;
        bool AgreedBefore;
        std::deque<int> Answers;
        size_t Questions;
        bool Written;
    };
    // Consent given beforehand saves the question. Otherwise one question is asked, and No leaves
    // no result at all.
    const TCase cases[] = {
        {"agreed before", true, {}, 0, true},
        {"asked, yes", false, {ID_YES}, 1, true},
        {"asked, no", false, {ID_NO}, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = MakeJpeg(QStringLiteral("odd.jpg"), 17, 9);
        const QString result = Path(QStringLiteral("odd_t.jpg"));
        // All rows share one result name. Without this the file of an earlier row would make
        // "asked, no" fail.
        QFile::remove(result);
        Boxes->Asked.clear();
        Boxes->Answers = c.Answers;
        TProcessingParams params = RotateOnly(1, FFolder.path(), QStringLiteral("_t"));
        params.ReencodeAgreed = c.AgreedBefore;
        Run(params, file);
        // Stops here on a wrong count, so front() is not called on an empty list.
        ASSERT_EQ(Boxes->Asked.size(), c.Questions);
        if (c.Questions > 0)
            EXPECT_TRUE(Boxes->Asked.front().Content.contains(QStringLiteral("odd.jpg")));
        EXPECT_EQ(QFileInfo::exists(result), c.Written);
        // A quarter turn of 17 x 9 gives 9 x 17: the odd edges are kept, not trimmed to whole
        // blocks.
        if (c.Written)
            EXPECT_EQ(Decoded(ReadFile(result)).size(), QSize(9, 17));
    }
}

TEST_F(ImageConvertThreadTest, ARawTurnChangesOnlyTheRecord) {
    const QString file = Path(QStringLiteral("shot.nef"));
    // These bytes are no picture, so a worker that tried to decode them could not succeed.
    ASSERT_TRUE(WriteFile(file, "raw bytes the worker never reads"));
    // The stored turn starts at 1. Another turn to the right must give 2, which shows that the
    // request is added and does not replace it.
    const qint32 id = InsertImage(FFile, file, 1, {{QStringLiteral("Rotated"), 1}});
    // Has to exist before Run to hear the change announced.
    TEventRecorder events;
    Run(RotateOnly(1, FFolder.path()), file, id, 1);
    EXPECT_EQ(ReadFile(file), QByteArray("raw bytes the worker never reads"));
    EXPECT_EQ(
        ReadValue(FFile, QStringLiteral("SELECT Rotated FROM ImageTable WHERE ID = %1").arg(id)).toInt(), 2);
    // Searches all recorded events, so others may come before or after. The field set and the
    // value must both name the rotation.
    const bool announced = std::any_of(events.Events.begin(), events.Events.end(), [&](const auto& e) {
        return e.ID == id && e.Fields.Contains(cfRotation) && e.Values.Rotation == 2;
    });
    EXPECT_TRUE(announced);
}

// In a child: the process's updater store and its thread live to the end. The file is held open for
// writing, so the updater leaves it queued, and the program closes before it is let go.
TEST_F(ImageConvertThreadTest, ARawTurnOutsideTheCollectionQueuesTheFileWithTheRotationPlusSixteen) {
    const QString file = Path(QStringLiteral("new.nef"));
    ASSERT_TRUE(WriteFile(file, "raw bytes the worker never reads"));
    // The child reports through its exit code: 2 the file did not open, 3 it was not queued alone,
    // 4 not exactly one task was taken, 5 the task has the wrong content, 6 the bytes changed, 0
    // all was well.
    const auto run = [&]() -> int {
        QFile writer(file);
        if (!writer.open(QIODevice::Append))
            return 2;
        Run(RotateOnly(3, FFolder.path()), file);
        if (!GetUpdaterStorage().HasFileInQueue(file) || GetUpdaterStorage().TaskCount() != 1)
            return 3;
        SetApplicationClosing();
        // The updater's thread sees the close within its idle sleep and takes nothing more.
        ProcessEventsUntil([] { return false; }, 500);
        writer.close();
        const TDatabaseTaskList tasks = GetUpdaterStorage().TakeTasks(TDatabaseTaskKind::Add, 10);
        if (tasks.size() != 1)
            return 4;
        const auto* add = dynamic_cast<const TAddTask*>(tasks.front().get());
        // The turn code 3 is queued as 19. EffectiveRotation leaves the added 16 out when it reads
        // a stored rotation.
        if (!add || add->Item().Rotation != 3 + 16 || !add->Item().Include)
            return 5;
        return ReadFile(file) == QByteArray("raw bytes the worker never reads") ? 0 : 6;
    };
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style starts the test program anew for the child, which a plain fork with other threads
    // running would not do reliably. The flag is global, so the old value is put back afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child without running static destructors, so the store is not torn down while
    // its thread lives.
    EXPECT_EXIT(std::_Exit(run()), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ImageConvertThreadTest, AnEncryptedSourceGivesAnEncryptedTurnedResult) {
    const QString file = MakeJpeg(QStringLiteral("secret.jpg"));
    // jpegtran needs the plain file, so the reference is made before the encryption.
    const QByteArray reference = JpegtranRotate(file, 270);
    const QString password = QStringLiteral("correct horse");
    InitCiphers();
    ASSERT_EQ(CryptGraphicFileV3(file, password, 0), CryptResultOk);
    ASSERT_TRUE(IsEncryptedFile(file));
    // The parameters carry no password; the worker has to find it among those of the session.
    SessionPasswords().AddForSession(password);

    Run(RotateOnly(3, FFolder.path()), file);

    EXPECT_TRUE(IsEncryptedFile(file));
    QBuffer plain;
    plain.open(QIODevice::ReadWrite);
    ASSERT_TRUE(DecryptFileToMemory(file, password, plain));
    EXPECT_EQ(Decoded(plain.data()), Decoded(reference));
    // The list is compared whole, so a decrypted temporary left beside the result would show.
    QStringList expected{QStringLiteral("Photos.lumoria"), QStringLiteral("secret.jpg")};
    // The negative lookahead drops names that begin with "pattern_", leaving the collection and
    // the picture.
    QStringList files =
        FolderFiles().filter(QRegularExpression(QStringLiteral("^(?!pattern_|Photos\\.lumoria-)")));
    EXPECT_EQ(files, expected);
}

TEST_F(ImageConvertThreadTest, AWriteBelowAFileFailsSilentlyFourTimesThenAsks) {
    const QString file = MakeJpeg(QStringLiteral("c.jpg"));
    // A regular file cannot be a parent folder, so "blocker/below" can never be created and each
    // write fails, whatever the user's rights.
    const QString blocker = Path(QStringLiteral("blocker"));
    ASSERT_TRUE(WriteFile(blocker, "a regular file"));
    const qint32 id = InsertImage(FFile, file, 1, {{QStringLiteral("Rotated"), 1}});
    struct TCase {
        const char* Name;
        std::deque<int> Answers;
        size_t Questions;
        bool Aborted;
    };
    // Retry leads to the same failure and a second question, so that row queues two answers.
    const TCase cases[] = {
        {"Ignore", {ID_IGNORE}, 1, false},
        {"Retry asks again", {ID_RETRY, ID_IGNORE}, 2, false},
        {"Abort", {ID_ABORT}, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes->Asked.clear();
        Boxes->Answers = c.Answers;
        Run(RotateOnly(1, blocker + QStringLiteral("/below")), file, id, 1);
        ASSERT_EQ(Boxes->Asked.size(), c.Questions);
        EXPECT_TRUE(Boxes->Asked.front().Content.startsWith(QStringLiteral("Error writing data on disk: ")));
        EXPECT_EQ(Boxes->Asked.front().Buttons, TD_BUTTON_ABORT | TD_BUTTON_RETRY | TD_BUTTON_IGNORE);
        // Owner is not reset between the rows, so the newest entry is the one that belongs to this
        // run.
        EXPECT_EQ(Owner.Aborted.back(), c.Aborted);
        // A failed write must leave the record alone: it keeps 1 and does not become 2.
        EXPECT_EQ(
            ReadValue(FFile, QStringLiteral("SELECT Rotated FROM ImageTable WHERE ID = %1").arg(id)).toInt(),
            1);
    }
}

namespace {

// One colour all over makes a drawn mark show as a difference, and PNG is lossless, so untouched
// pixels compare exactly.
QImage UniformPng(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_BGR888);
    image.fill(QColor(100, 120, 140));
    TPNGImage png;
    AssignToGraphic(png, image);
    WriteFile(path, png.SaveToBytes());
    return image;
}

// Pixels outside the rectangle (percent of the picture) that differ between the two pictures.
int ChangedOutside(const QImage& a, const QImage& b, const QRect& percent) {
    // For a 200 x 100 picture the percentages 25, 20, 50, 60 become a rectangle at (50, 20) of 100
    // x 60 pixels. Divisions round down.
    const QRect area(percent.x() * a.width() / 100, percent.y() * a.height() / 100,
                     percent.width() * a.width() / 100, percent.height() * a.height() / 100);
    int changed = 0;
    // Both are brought to one format, so that only colours count. The loop runs over the first
    // picture's size, so the caller checks first that the sizes agree.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
            if (!area.contains(column, row) && x.pixel(column, row) != y.pixel(column, row))
                ++changed;
    return changed;
}

} // namespace

TEST_F(ImageConvertThreadTest, WatermarksChangeTheirAreaOnly) {
    const QString file = Path(QStringLiteral("plain.png"));
    const QImage source = UniformPng(file, 200, 100);
    const QString markFile = Path(QStringLiteral("mark.png"));
    QImage mark(20, 20, QImage::Format_BGR888);
    mark.fill(Qt::red);
    TPNGImage markPng;
    AssignToGraphic(markPng, mark);
    ASSERT_TRUE(WriteFile(markFile, markPng.SaveToBytes()));

    for (const quint8 mode : {wdmImage, wdmText}) {
        SCOPED_TRACE(int(mode));
        TProcessingParams params;
        params.WorkDirectory = FFolder.path();
        // The mode in the suffix keeps the two results apart.
        params.Suffix = QStringLiteral("_m%1").arg(mode);
        params.AddWatermark = true;
        params.WatermarkOptions.DrawMode = mode;
        params.WatermarkOptions.ImageFile = markFile;
        params.WatermarkOptions.KeepProportions = false;
        params.WatermarkOptions.ImageTransparency = 255;
        // The corners are given from bottom right to top left; put in order they span 25 to 75 and
        // 20 to 80 percent, the rectangle checked below.
        params.WatermarkOptions.StartPoint = QPoint(75, 80);
        params.WatermarkOptions.EndPoint = QPoint(25, 20); // reversed corners
        params.WatermarkOptions.Text = QStringLiteral("Sample text");
        params.WatermarkOptions.BlockCountX = 1;
        params.WatermarkOptions.BlockCountY = 1;
        params.WatermarkOptions.Transparency = 255;
        params.WatermarkOptions.FontName = QStringLiteral("Arial");
        Run(params, file);
        TPNGImage written;
        ASSERT_TRUE(written.LoadFromBytes(ReadFile(Path(QStringLiteral("plain_m%1.png").arg(mode)))));
        QImage result;
        AssignGraphic(result, written);
        ASSERT_EQ(result.size(), source.size());
        // For text the area is the whole picture, so that mode is judged by the size and by the
        // last check.
        const QRect area = mode == wdmImage ? QRect(25, 20, 50, 60) : QRect(0, 0, 100, 100);
        EXPECT_EQ(ChangedOutside(result, source, area), 0);
        // An empty rectangle contains no pixel, so this counts the differences in the whole
        // picture.
        EXPECT_GT(ChangedOutside(result, source, QRect()), 0); // something was drawn
    }
}

TEST_F(ImageConvertThreadTest, AConvertedTiffKeepsTheExifWithOrientationOne) {
    const QString file = MakeJpeg(QStringLiteral("t.jpg"));
    // No suffix is needed: the conversion changes the extension, so t.tiff is written beside
    // t.jpg.
    TProcessingParams params = RotateOnly(1, FFolder.path());
    params.Convert = true;
    params.GraphicClass = TPictureFormats::Instance().ClassByName(QStringLiteral("TTiffImage"));
    // An unknown class name would otherwise show only later, as a missing output file.
    ASSERT_TRUE(params.GraphicClass.CanCreate());
    Run(params, file);
    const QString output = Path(QStringLiteral("t.tiff"));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromFile(output)) << FolderFiles().join(u' ').toStdString();
    // The source said 6. The turn is in the pixels of the TIFF, so its copied EXIF must say 1.
    EXPECT_EQ(exif.Orientation(), 1);
}
