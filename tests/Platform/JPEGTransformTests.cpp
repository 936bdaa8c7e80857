/*
 * Compares lossless JPEG turns with the output of jpegtran, using pictures that cjpeg encodes for
 * each test. A turn moves whole coded blocks, so it is exact only if no partial block would land
 * on an edge that cannot hold one; sizes and sampling are chosen to hit both sides of that rule.
 * The other tests cover damaged input, the mapping of rotation codes and the quality estimated
 * from the quantization tables.
 */
#include "JpegToolSupport.h"
#include "uJPEGImage.h"
#include "uJPEGTransform.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace JpegToolSupport;

namespace {

// Name goes into failure messages, Options go to cjpeg, and WithMarkers asks for extra EXIF and
// comment segments that the turn has to carry over.
struct TSourceCase {
    const char* Name;
    QStringList Options;
    bool WithMarkers;
};

const TSourceCase SourceCases[] = {
    {"4:2:0 with EXIF and a comment", {QStringLiteral("-sample"), QStringLiteral("2x2")}, true},
    {"progressive", {QStringLiteral("-progressive")}, false},
    {"restart markers", {QStringLiteral("-restart"), QStringLiteral("1")}, true},
};

struct TTurnCase {
    int Degrees;
    TJPEGTransformOp Op;
};

const TTurnCase TurnCases[] = {
    {90, TJPEGTransformOp::jtRotate90},
    {180, TJPEGTransformOp::jtRotate180},
    {270, TJPEGTransformOp::jtRotate270},
};

class JPEGTransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        // A missing tool is a failure here and not a skip, since without the reference nothing
        // would be compared.
        ASSERT_FALSE(Tool(QStringLiteral("jpegtran")).isEmpty()) << "jpegtran is missing: run scripts/setup";
        ASSERT_FALSE(Tool(QStringLiteral("cjpeg")).isEmpty()) << "cjpeg is missing: run scripts/setup";
    }
    QTemporaryDir Folder;
};

} // namespace

TEST_F(JPEGTransformTest, TurnsEqualJpegtranByteForByte) {
    for (const TSourceCase& source : SourceCases) {
        // With 2x2 sampling a coded unit is 16 x 16 pixels, and 64 x 48 is exactly 4 x 3 of them.
        // No edge is partial, so all three turns can be done.
        QByteArray jpeg = EncodeWithCjpeg(Folder.path(), 64, 48, source.Options);
        ASSERT_FALSE(jpeg.isEmpty()) << source.Name;
        if (source.WithMarkers)
            jpeg = InsertSegments(jpeg, ExifSegment(6) + CommentSegment("a comment that must survive"));
        const QString path = Folder.filePath(QStringLiteral("source.jpg"));
        ASSERT_TRUE(WriteFile(path, jpeg));
        for (const TTurnCase& turn : TurnCases) {
            SCOPED_TRACE(testing::Message() << source.Name << ", " << turn.Degrees);
            // jpegtran reads the file while TransformJPEG gets the bytes from memory; both must be
            // the same picture, which is why the file is written after the segments are inserted.
            const QByteArray expected = JpegtranRotate(path, turn.Degrees);
            ASSERT_FALSE(expected.isEmpty());
            QByteArray out;
            ASSERT_EQ(TransformJPEG(jpeg, turn.Op, out), TJPEGTransformResult::Done);
            EXPECT_EQ(out, expected);
            if (source.WithMarkers) {
                // Checked apart from the comparison above, which would also pass if both outputs
                // had dropped the comment.
                EXPECT_TRUE(out.contains("a comment that must survive"));
            }
        }
    }
}

TEST_F(JPEGTransformTest, QuarterTurnAndBackGivesTheSourcePixels) {
    // Without subsampling a coded unit is 8 x 8, so 16 x 8 is two whole units and both turns are
    // exact.
    const QByteArray jpeg =
        EncodeWithCjpeg(Folder.path(), 16, 8, {QStringLiteral("-sample"), QStringLiteral("1x1")});
    ASSERT_FALSE(jpeg.isEmpty());
    QByteArray turned;
    ASSERT_EQ(TransformJPEG(jpeg, TJPEGTransformOp::jtRotate90, turned), TJPEGTransformResult::Done);
    TJPEGImage turnedImage(turned);
    EXPECT_EQ(turnedImage.Width(), 8);
    EXPECT_EQ(turnedImage.Height(), 16);
    QByteArray back;
    ASSERT_EQ(TransformJPEG(turned, TJPEGTransformOp::jtRotate270, back), TJPEGTransformResult::Done);
    TJPEGImage original(jpeg);
    TJPEGImage restored(back);
    ASSERT_EQ(original.Decode(), TJPEGDecodeResult::Whole);
    ASSERT_EQ(restored.Decode(), TJPEGDecodeResult::Whole);
    // The turns rearrange coefficients without quantizing again, so after 90 and 270 degrees the
    // decoded pixels must be identical and not just similar.
    EXPECT_EQ(restored.Bitmap(), original.Bitmap());
}

TEST_F(JPEGTransformTest, PartialBlocksOnAMovedEdgeAreImperfect) {
    // Units are 16 x 16 here: 17 leaves one column over and 9 does not fill one row of units. Both
    // the right and the bottom edge are partial, so each of the three turns meets one it cannot
    // place.
    const QByteArray jpeg =
        EncodeWithCjpeg(Folder.path(), 17, 9, {QStringLiteral("-sample"), QStringLiteral("2x2")});
    ASSERT_FALSE(jpeg.isEmpty());
    for (const TTurnCase& turn : TurnCases) {
        SCOPED_TRACE(turn.Degrees);
        // The filled buffer shows that an imperfect turn leaves the caller's output as it was.
        QByteArray out("untouched");
        EXPECT_EQ(TransformJPEG(jpeg, turn.Op, out), TJPEGTransformResult::Imperfect);
        EXPECT_EQ(out, QByteArray("untouched"));
    }
}

TEST_F(JPEGTransformTest, PartialBlocksOnlyAtTheStayingEdgeTurnPerfectly) {
    // 32 x 9 in 4:2:0: only the bottom edge is partial, which a 270-degree turn keeps in place.
    const QByteArray jpeg =
        EncodeWithCjpeg(Folder.path(), 32, 9, {QStringLiteral("-sample"), QStringLiteral("2x2")});
    const QString path = Folder.filePath(QStringLiteral("wide.jpg"));
    ASSERT_TRUE(WriteFile(path, jpeg));
    QByteArray out;
    EXPECT_EQ(TransformJPEG(jpeg, TJPEGTransformOp::jtRotate270, out), TJPEGTransformResult::Done);
    EXPECT_EQ(out, JpegtranRotate(path, 270));
    // The width of 32 is two whole units, but the 9 rows are a partial one. A turn by 90 degrees
    // would bring that bottom edge to the left, where a JPEG cannot have a partial block.
    EXPECT_EQ(TransformJPEG(jpeg, TJPEGTransformOp::jtRotate90, out), TJPEGTransformResult::Imperfect);
    EXPECT_TRUE(JpegtranRotate(path, 90).isEmpty());
}

TEST_F(JPEGTransformTest, DamagedBytesFail) {
    // Nothing, a bare start marker, plain text and a header cut short. The last one needs its
    // length of 10 spelled out, because it contains a zero byte that would otherwise end the
    // string.
    const QByteArray cases[] = {QByteArray(), QByteArray("\xFF\xD8"), QByteArray("not a jpeg at all"),
                                QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)};
    for (const QByteArray& bytes : cases) {
        QByteArray out;
        EXPECT_EQ(TransformJPEG(bytes, TJPEGTransformOp::jtRotate90, out), TJPEGTransformResult::Failed);
        EXPECT_TRUE(out.isEmpty());
    }
}

// The code is the number of clockwise quarter turns, so 3 gives 270 degrees. 0 is refused as well,
// as there is nothing to turn, and larger codes are not wrapped around.
TEST(JPEGTransformCodes, RotationCodesMapToTurns) {
    TJPEGTransformOp op;
    EXPECT_TRUE(RotationToTransformOp(1, op));
    EXPECT_EQ(op, TJPEGTransformOp::jtRotate90);
    EXPECT_TRUE(RotationToTransformOp(2, op));
    EXPECT_EQ(op, TJPEGTransformOp::jtRotate180);
    EXPECT_TRUE(RotationToTransformOp(3, op));
    EXPECT_EQ(op, TJPEGTransformOp::jtRotate270);
    for (const int code : {0, 4, -1, 17})
        EXPECT_FALSE(RotationToTransformOp(code, op)) << code;
}

TEST_F(JPEGTransformTest, TheQualityIsReadFromTheTables) {
    // cjpeg scales the standard tables as libjpeg does; "-baseline" keeps every value to 8 bits.
    for (const int quality : {10, 50, 75, 85, 88, 97, 100}) {
        // libjpeg scales by 5000 / quality percent below 50 and by 200 - 2 * quality from there
        // on. Quality 10 means 500 percent, so a table value of 99 becomes 495 and is cut to 255;
        // the estimate must still come out right with such capped entries.
        const QByteArray jpeg = EncodeWithCjpeg(
            Folder.path(), 64, 48,
            {QStringLiteral("-quality"), QString::number(quality), QStringLiteral("-baseline")});
        ASSERT_FALSE(jpeg.isEmpty()) << quality;
        EXPECT_EQ(JPEGQuality(jpeg), quality);
    }
    // 0 stands for an unknown quality. The last case announces a table segment of 0x7FFF bytes in
    // a file of 6, so the length must be checked against the data before reading.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xFF\xD8"), QByteArray("not a jpeg at all"),
                                    QByteArray("\xFF\xD8\xFF\xDB\x7F\xFF", 6)})
        EXPECT_EQ(JPEGQuality(bytes), 0) << bytes.toHex().toStdString();
}
