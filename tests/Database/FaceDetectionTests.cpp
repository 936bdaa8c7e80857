/*
 * Tests rectangle arithmetic, the list of found faces and the detector, from plain numbers up to a
 * real photograph. The rectangle tests fix how percentages are taken and rounded; the face tests
 * go on to nested faces, areas compared across picture sizes, turns and copies. The detector tests
 * hand a manager an image, a result and a cascade name, and the faces it finds are added to that
 * result. A manager counts its cascade loads and remembers a failed one. The last test changes
 * shared settings and ends by switching the option on.
 */
#include "FaceTestSupport.h"
#include "u2DUtils.h"
#include "uBitmap.h"
#include "uExceptions.h"
#include "uFaceDetection.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uPixelFormat.h"
#include "uSettings.h"

#include <QFile>

#include <QTemporaryDir>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Turns corners into the position and size that AddFace expects, so {10, 10, 50, 60} becomes a 40
// x 50 face at 10, 10.
TFaceDetectionResultItem& Face(TFaceDetectionResult& result, const TRect& r, int imageWidth = 1000,
                               int imageHeight = 1000) {
    return result.AddFace(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, imageWidth, imageHeight, 0);
}

} // namespace

// --- rectangles ---

TEST(RectRoutines, InsideNeedsTheExclusiveCornerStrictlyWithin) {
    struct TCase {
        const char* Name;
        TRect Outer, Inner;
        bool Inside;
        int Percent;
    };
    // The percentage is the inner area over the outer one: 50 x 40 = 2000 of 10000 gives 20. It
    // can differ from Inside: equal rectangles fail the strict corner test yet count as 100, and
    // so does the empty pair, whose area cannot be divided by. The last case is 5 x 1 of 200.
    const TCase cases[] = {
        {"well inside", {0, 0, 100, 100}, {10, 10, 60, 50}, true, 20},
        {"touching the right edge", {0, 0, 100, 100}, {10, 10, 100, 50}, false, 0},
        {"equal rectangles", {0, 0, 100, 100}, {0, 0, 100, 100}, false, 100},
        {"outside", {0, 0, 100, 100}, {150, 150, 160, 160}, false, 0},
        {"empty outer equal to inner", {5, 5, 5, 5}, {5, 5, 5, 5}, false, 100},
        {"2.5% rounds to even", {0, 0, 20, 10}, {1, 1, 6, 2}, true, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RectInRect(c.Outer, c.Inner), c.Inside);
        EXPECT_EQ(RectInRectPercent(c.Outer, c.Inner), c.Percent);
    }
}

TEST(RectRoutines, IntersectionIsTheShareOfTheSecondRectangle) {
    struct TCase {
        const char* Name;
        TRect A, B;
        int Percent;
    };
    // The overlap is divided by the area of B, so the argument order matters: 50 x 100 shared of
    // 100 x 100 gives 50, while a small B wholly covered gives 100. The tie is 5 of 200, or 2.5%.
    const TCase cases[] = {
        {"half of b", {0, 0, 50, 100}, {0, 0, 100, 100}, 50},
        {"all of a small b", {0, 0, 100, 100}, {10, 10, 20, 20}, 100},
        {"apart", {0, 0, 10, 10}, {20, 20, 30, 30}, 0},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, 0},
        {"swapped corners are normalised", {50, 100, 0, 0}, {100, 100, 0, 0}, 50},
        {"ties round to even", {0, 0, 5, 1}, {0, 0, 200, 1}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RectIntersectWithRectPercent(c.A, c.B), c.Percent);
    }
    EXPECT_EQ(MoveRect({1, 2, 3, 4}, 10, 20), (TRect{11, 22, 13, 24}));
    EXPECT_EQ(RectSquare({0, 0, 100000, 100000}), 1e10);
    EXPECT_EQ(RectWidth({3, 0, 10, 0}), 7);
    EXPECT_EQ(RectHeight({0, 4, 0, 9}), 5);
    // Damaged numbers wrap instead of overflowing.
    EXPECT_EQ(RectWidth({std::numeric_limits<qint32>::min(), 0, std::numeric_limits<qint32>::max(), 0}), -1);
}

// --- faces ---

TEST(FaceDetectionResult, NestedFacesGoWhenTheyCoverMoreThanAQuarter) {
    struct TCase {
        const char* Name;
        TRect Inner;
        int Left;
    };
    // The outer face is 100 x 100; the inner ones cover 20%, 30% and all of it.
    const TCase cases[] = {{"20% stays", {10, 10, 50, 60}, 2},
                           {"30% goes", {10, 10, 60, 70}, 1},
                           {"equal goes", {0, 0, 100, 100}, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFaceDetectionResult result;
        // The outer face goes in first, and the check of result[0] shows that it is the survivor.
        // In the equal case the strict inside test alone would remove nothing.
        Face(result, {0, 0, 100, 100});
        Face(result, c.Inner);
        RemoveNestedFaces(result);
        ASSERT_EQ(result.GetCount(), c.Left);
        EXPECT_EQ(result[0].GetRect(), (TRect{0, 0, 100, 100}));
    }
}

TEST(FaceDetectionResult, SameAreaHoldsOneWayAgainstAMuchLargerFace) {
    TFaceDetectionResult result;
    // This reference is used after more faces are added, so the result must keep its items at
    // fixed addresses while it grows.
    TFaceDetectionResultItem& small = Face(result, {100, 100, 200, 200});
    // Ten times the area, around the small one.
    TFaceDetectionResultItem& large = Face(result, {50, 50, 366, 366});
    // 316 x 316 is 99856 against 10000 for the small face. Swapping caller and argument changes
    // the answer, so callers must mind the direction.
    EXPECT_FALSE(small.InTheSameArea(large));
    EXPECT_TRUE(large.InTheSameArea(small));

    // The same face found on a picture of half the size is in the same area.
    TFaceDetectionResultItem& half = result.AddFace(50, 50, 50, 50, 500, 500, 0);
    EXPECT_TRUE(half.InTheSameArea(small));
    // An image width of 0 leaves no scale for comparing the two pictures, so the answer is false
    // from both sides.
    TFaceDetectionResultItem& noSize = result.AddFace(100, 100, 100, 100, 0, 1000, 0);
    EXPECT_FALSE(noSize.InTheSameArea(small));
    EXPECT_FALSE(small.InTheSameArea(noSize));
}

TEST(FaceDetectionResult, TurnsGiveTheStartBack) {
    TFaceDetectionResultItem face;
    face.SetRect({10, 20, 110, 100});
    face.ImageWidth = 640;
    face.ImageHeight = 480;
    const std::unique_ptr<TFaceDetectionResultItem> start = face.Copy();

    // A right turn takes x from height - y and y from the old x: left = 480 - 100 = 380, right =
    // 480 - 20 = 460, top and bottom become 10 and 110. The image sides swap too, or the next turn
    // would measure from the wrong edge.
    face.RotateRight();
    EXPECT_EQ(face.GetRect(), (TRect{380, 10, 460, 110}));
    EXPECT_EQ(face.GetImageSize(), QSize(480, 640));
    for (int i = 0; i < 3; ++i)
        face.RotateRight();
    EXPECT_TRUE(face.EqualsTo(*start));

    // A left turn measures from the old width instead: top = 640 - 110 = 530 and bottom = 640 - 10
    // = 630.
    face.RotateLeft();
    EXPECT_EQ(face.GetRect(), (TRect{20, 530, 100, 630}));
    face.RotateRight();
    EXPECT_TRUE(face.EqualsTo(*start));
}

TEST(FaceDetectionResult, CopiesCarryTheAreaAndAssignSkipsSizeAndDate) {
    TFaceDetectionResult source;
    TFaceDetectionResultItem& face = source.AddFace(1, 2, 3, 4, 5, 6, 7);
    auto area = std::make_unique<TPersonArea>();
    area->PersonID = 42;
    face.SetData(std::move(area));
    source.Page = 3;
    source.Size = 99;
    source.DateModified = 123.0;
    source.FileName = QStringLiteral("/cache/a.xml");

    TFaceDetectionResult copy;
    // A face already in the target shows that Assign replaces the list instead of adding to it.
    copy.AddFace(0, 0, 1, 1, 1, 1, 0);
    copy.Assign(source);
    ASSERT_EQ(copy.GetCount(), 1);
    EXPECT_TRUE(copy[0].EqualsTo(face));
    ASSERT_TRUE(copy[0].Data);
    EXPECT_EQ(copy[0].Data->PersonID, 42);
    EXPECT_NE(copy[0].Data.get(), face.Data.get());
    EXPECT_EQ(copy.Page, 3);
    EXPECT_EQ(copy.FileName, source.FileName);
    EXPECT_EQ(copy.Size, 0);
    EXPECT_EQ(copy.DateModified, 0.0);

    TFaceDetectionResultItem other;
    other.X = 1;
    EXPECT_FALSE(other.EqualsTo(face));
    copy.Remove(&copy[0]);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_THROW(copy.Delete(0), Exception);
}

TEST(FaceDetectionResult, PointsScaleBetweenPictureAndBitmap) {
    EXPECT_EQ(ScalePointToBitmap({100, 50}, {1000, 500}, {250, 100}), QPoint(25, 10));
    EXPECT_EQ(ScalePointFromBitmap({25, 10}, {250, 100}, {1000, 500}), QPoint(100, 50));
    // A zero side in the size being scaled from would mean dividing by zero, so the point comes
    // back unchanged.
    EXPECT_EQ(ScalePointToBitmap({7, 9}, {0, 500}, {250, 100}), QPoint(7, 9));
    EXPECT_EQ(ScalePointFromBitmap({7, 9}, {250, 0}, {1000, 500}), QPoint(7, 9));
    // 5 x 1 / 2: halves go to even.
    EXPECT_EQ(ScalePointToBitmap({5, 3}, {2, 2}, {1, 1}), QPoint(2, 2));
}

// --- the detector on real cascades ---

TEST(FaceDetectionManager, FindsTheAstronautsFace) {
    TFaceDetectionManager manager(GetCascadesDirectory());
    const QImage picture = LoadAstronaut();
    ASSERT_EQ(picture.size(), QSize(512, 512));
    TFaceDetectionResult result;
    manager.FacesDetection(picture, 0, result, FrontalFace);
    ASSERT_EQ(result.GetCount(), 1);
    const TFaceDetectionResultItem& face = result[0];
    EXPECT_NEAR(face.X, 172, 4);
    EXPECT_NEAR(face.Y, 62, 4);
    EXPECT_NEAR(face.Width, 104, 6);
    EXPECT_EQ(face.Width, face.Height);
    EXPECT_EQ(face.GetImageSize(), QSize(512, 512));
    EXPECT_EQ(face.Page, 0);
}

TEST(FaceDetectionManager, APlainPictureFindsNothingAndKeepsThePage) {
    TFaceDetectionManager manager(GetCascadesDirectory());
    QImage plain = NewBitmap(TPixelFormat::pf24bit, 400, 300);
    plain.fill(QColor(120, 130, 140));
    TFaceDetectionResult result;
    result.Page = 5;
    // Both this earlier face and page 5 must survive a search that finds nothing, even though the
    // call passes 0.
    result.AddFace(1, 1, 10, 10, 400, 300, 5);
    manager.FacesDetection(plain, 0, result, FrontalFace);
    EXPECT_EQ(result.GetCount(), 1);
    EXPECT_EQ(result.Page, 5);
}

TEST(FaceDetectionManager, AMissingCascadeIsTriedOnce) {
    QTemporaryDir cascades;
    ASSERT_TRUE(cascades.isValid());
    TFaceDetectionManager manager(cascades.path() + u'/');
    const QImage picture = LoadAstronaut();
    TFaceDetectionResult result;
    manager.FacesDetection(picture, 0, result, FrontalFace);
    EXPECT_EQ(manager.CascadeLoads(), 1);
    // Present now, but the failure is remembered: the disk is not read again.
    ASSERT_TRUE(QFile::copy(GetCascadesDirectory() + FrontalFace, cascades.filePath(FrontalFace)));
    manager.FacesDetection(picture, 0, result, FrontalFace);
    EXPECT_EQ(manager.CascadeLoads(), 1);
    EXPECT_EQ(result.GetCount(), 0);

    // A name with a folder part never reaches the disk.
    manager.FacesDetection(picture, 0, result, QStringLiteral("../") + FrontalFace);
    EXPECT_EQ(manager.CascadeLoads(), 1);
    EXPECT_EQ(result.GetCount(), 0);

    // A new manager has no remembered failure, so it reads the copied file and finds the face,
    // which also shows that the copy was usable.
    TFaceDetectionManager fresh(cascades.path() + u'/');
    fresh.FacesDetection(picture, 0, result, FrontalFace);
    EXPECT_EQ(fresh.CascadeLoads(), 1);
    EXPECT_EQ(result.GetCount(), 1);
}

TEST(FaceDetectionManager, IsActiveFollowsTheOption) {
    // The shared manager follows the option after it has been created. The final write puts the
    // option back to true, since the settings outlive this test and later ones would find
    // detection off.
    TFaceDetectionManager& manager = FaceDetectionManager();
    EXPECT_TRUE(manager.GetIsActive());
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("ViewerFaceDetection"), false);
    EXPECT_FALSE(manager.GetIsActive());
    AppSettings().WriteBool(QStringLiteral("Options"), QStringLiteral("ViewerFaceDetection"), true);
}
