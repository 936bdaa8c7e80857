/*
 * Checks how a picture gets its film strip frame and how a thumbnail is taken from a video file.
 * The first tests work on pictures in memory; the fixture has two small one-colour videos made
 * once and shares them between its tests. A framed thumbnail is compared with the plain one for
 * the same file, tying both halves together. Input that is no video must fail without touching the
 * target, and a log capture tells which of those cases leave diagnostics.
 */
#include "VideoTestSupport.h"
#include "uPlatformLog.h"
#include "uVideoThumbnails.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <mutex>

namespace {

// Width is divided by 0.98 and height by 0.76, then rounded to the nearest whole number. For 98x55
// that is 100 and 72.4, so 100x72; for 43x76 it is 43.9 and 100, so 44x100. A 1x1 picture keeps
// its size, as 1.02 and 1.32 both round to 1.
TEST(VideoThumbnailsTests, TheFrameIsThePictureOver098And076Rounded) {
    struct TCase {
        QSize Picture;
        QSize Frame;
    };
    const TCase cases[] = {
        {{98, 55}, {100, 72}}, {{98, 76}, {100, 100}}, {{49, 38}, {50, 50}},
        {{43, 76}, {44, 100}}, {{1, 1}, {1, 1}},       {{0, 0}, {0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Picture.width() << " x " << c.Picture.height());
        EXPECT_EQ(FilmStripFrameSize(c.Picture.width(), c.Picture.height()), c.Frame);
    }
}

TEST(VideoThumbnailsTests, AnEmptyPictureGetsNoFrame) {
    QImage empty;
    AddFilmStripFrame(empty);
    EXPECT_TRUE(empty.isNull());
}

TEST(VideoThumbnailsTests, AFramedPictureIs32BitWithThePictureOpaqueAndCentred) {
    const QColor colour(200, 40, 90);
    for (const QImage::Format format : {QImage::Format_BGR888, QImage::Format_ARGB32}) {
        SCOPED_TRACE(format);
        QImage picture(40, 30, format);
        // The ARGB32 picture starts almost transparent, with alpha 10. Comparing with the opaque
        // colour below shows that framing makes the picture solid.
        picture.fill(format == QImage::Format_ARGB32 ? QColor(200, 40, 90, 10) : colour);
        AddFilmStripFrame(picture);

        // 40 / 0.98 = 40.8 rounds to 41, and 30 / 0.76 = 39.5 is just below the half and rounds to
        // 39.
        ASSERT_EQ(picture.size(), QSize(41, 39));
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
        // x = 41 div 2 - 40 div 2 = 0, y = 39 div 2 - 30 div 2 = 4.
        for (const QPoint p : {QPoint(0, 4), QPoint(39, 4), QPoint(0, 33), QPoint(39, 33), QPoint(20, 19)})
            EXPECT_EQ(picture.pixelColor(p), colour) << p.x() << "," << p.y();
        // Above and below the picture lies the strip, not the picture.
        EXPECT_NE(picture.pixelColor(20, 1), colour);
        // The picture covers rows 4 to 33, so row 37 lies in the strip below it, as row 1 lies in
        // the strip above.
        EXPECT_NE(picture.pixelColor(20, 37), colour);
    }
}

TEST(VideoThumbnailsTests, TheFilmStripGrowsAnEmptyTargetTo32Bits) {
    QImage target;
    DrawFilmStrip(target, 60, 50);
    ASSERT_EQ(target.size(), QSize(60, 50));
    EXPECT_EQ(target.format(), QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            opaque += qAlpha(target.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 0);
}

// Platform diagnostics of the calls made while it lives.
class TPlatformLogCapture {
public:
    TPlatformLogCapture() {
        // The lines are static and outlive each capture, so they are emptied before the hook is
        // set. Otherwise text from an earlier case would count for this one.
        Lines().clear();
        SetPlatformLogHook(&Add);
    }
    ~TPlatformLogCapture() { SetPlatformLogHook(nullptr); }
    // Returns a copy taken under the lock, so the caller can read it while further lines arrive.
    QStringList Text() {
        std::lock_guard guard(Lock());
        return Lines();
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }
    // The hook is a plain function without an object, which is why the lock and the lines are
    // static, and why only one capture may live at a time. The lock allows for messages from more
    // than one thread.
    static void Add(const QString& text) {
        std::lock_guard guard(Lock());
        Lines() << text;
    }
};

// Videos made by ffmpeg for the suite: a wide and a tall one of one colour each.
class VideoThumbnailFiles : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the videos are encoded only once. The folder is held by a
    // static pointer because no fixture object exists yet.
    static void SetUpTestSuite() {
        Temp = new QTemporaryDir;
        ASSERT_TRUE(Temp->isValid());
        MakeTestVideo(Path(QStringLiteral("wide.mp4")), QStringLiteral("160x90"), QStringLiteral("0x3060C0"));
        MakeTestVideo(Path(QStringLiteral("tall.mp4")), QStringLiteral("90x160"), QStringLiteral("0xC06030"));
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the folder with the videos and whatever the
        // tests have put there.
        delete Temp;
        Temp = nullptr;
    }

    static QString Path(const QString& name) { return Temp->filePath(name); }

    static inline QTemporaryDir* Temp = nullptr;
};

// Lossy video coding shifts colours a little, so each channel may be off by 12. Alpha does not
// come from the video and must be exact.
void ExpectNear(QColor actual, QColor expected) {
    EXPECT_NEAR(actual.red(), expected.red(), 12);
    EXPECT_NEAR(actual.green(), expected.green(), 12);
    EXPECT_NEAR(actual.blue(), expected.blue(), 12);
    EXPECT_EQ(actual.alpha(), 255);
}

TEST_F(VideoThumbnailFiles, TheThumbnailKeepsTheVideosProportionsInsideTheBox) {
    struct TCase {
        const char* Name;
        QSize Expected;
    };
    // The tighter side of the box decides. 160x90 is limited by width: 90 * 98 / 160 = 55.1.
    // 90x160 is limited by height: 90 * 76 / 160 = 42.8. One pixel either way is allowed for
    // rounding.
    for (const TCase& c : {TCase{"wide.mp4", {98, 55}}, TCase{"tall.mp4", {43, 76}}}) {
        SCOPED_TRACE(c.Name);
        const QImage thumbnail = ExtractShellThumbnail(Path(c.Name), 98, 76);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.format(), QImage::Format_BGR888);
        EXPECT_LE(thumbnail.width(), 98);
        EXPECT_LE(thumbnail.height(), 76);
        EXPECT_NEAR(thumbnail.width(), c.Expected.width(), 1);
        EXPECT_NEAR(thumbnail.height(), c.Expected.height(), 1);
    }
}

TEST_F(VideoThumbnailFiles, AVideoGivesItsThumbnailInAFilmStripFrame) {
    struct TCase {
        const char* Name;
        QColor Colour;
    };
    for (const TCase& c :
         {TCase{"wide.mp4", QColor(0x30, 0x60, 0xC0)}, TCase{"tall.mp4", QColor(0xC0, 0x60, 0x30)}}) {
        SCOPED_TRACE(c.Name);
        QImage target;
        ASSERT_TRUE(ExtractVideoThumbnail(Path(c.Name), 100, target));
        // A box of 98x76 is what a frame of 100x100 leaves for the picture, so this call yields
        // the thumbnail inside the frame, whatever its exact size.
        const QImage thumbnail = ExtractShellThumbnail(Path(c.Name), 98, 76);
        EXPECT_EQ(target.size(), FilmStripFrameSize(thumbnail.width(), thumbnail.height()));
        EXPECT_EQ(target.format(), QImage::Format_ARGB32);
        ExpectNear(target.pixelColor(target.width() / 2, target.height() / 2), c.Colour);
    }
}

TEST_F(VideoThumbnailFiles, WhatIsNoVideoGivesFalseAndLeavesTheTargetAlone) {
    QFile text(Path(QStringLiteral("notes.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no video at all\n");
    text.close();
    const QString fifo = Path(QStringLiteral("pipe.mp4"));
    // Opening a pipe for reading normally blocks until someone writes to it. If the extraction
    // opened this path in the ordinary way, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct TCase {
        const char* Name;
        QString Path;
        bool Logged;
    };
    const TCase cases[] = {
        {"text file", text.fileName(), true},
        {"missing file", Path(QStringLiteral("missing.mp4")), false},
        {"folder", Temp->path(), false},
        {"pipe nobody writes to", fifo, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlatformLogCapture log;
        QImage target(7, 5, QImage::Format_BGR888);
        target.fill(Qt::green);
        // A plain copy shares its pixel data with the target. Any write to the target would give
        // it a buffer of its own, so comparing the addresses below also finds a write that leaves
        // the same colours.
        const QImage before = target;
        EXPECT_FALSE(ExtractVideoThumbnail(c.Path, 100, target));
        EXPECT_EQ(target, before);
        EXPECT_EQ(target.constBits(), before.constBits());
        // Diagnostics are expected only for the text file, an ordinary file with the wrong
        // contents. The other three must be turned down silently.
        EXPECT_EQ(!log.Text().isEmpty(), c.Logged) << log.Text().join('\n').toStdString();
    }
}

} // namespace
