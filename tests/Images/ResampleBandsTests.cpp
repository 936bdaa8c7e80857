// Resampling in bands gives the bytes of the one-thread run, for every routine that bands.
#include "RandomPictureSupport.h"
#include "uBitmapResample.h"
#include "uPixelFormat.h"
#include "uRowBands.h"
#include "uStretch.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool SameBytes(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const int bytes = a.width() * (a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (!std::equal(a.constScanLine(y), a.constScanLine(y) + bytes, b.constScanLine(y)))
            return false;
    return true;
}

// What a routine that is handed a new target finds in it: a run that leaves a pixel unwritten shows.
int GTargetFill = 0;

QImage NewTarget(int width, int height, QImage::Format format) {
    QImage target(width, height, format);
    target.fill(QColor::fromRgb(GTargetFill, GTargetFill, GTargetFill, GTargetFill));
    return target;
}

using TRoutine = std::function<void(QImage& source, QImage& dest, const TResizeProgress& progress)>;

struct TRoutineCase {
    const char* Name;
    TRoutine Run;
};

// Each routine at a size of its own kind: enlarging, reducing, or both ways.
std::vector<TRoutineCase> Routines(QSize size) {
    const int w = size.width(), h = size.height();
    return {
        {"StretchInterpolate",
         [=](QImage& s, QImage& d, const TResizeProgress&) {
             StretchInterpolate(0, 0, w * 3, h * 2 + 1, s.rect(), s, d);
         }},
        {"StretchInterpolateAt",
         [=](QImage& s, QImage& d, const TResizeProgress&) {
             d = NewBitmap(PixelFormatOf(s), w * 2, h * 2);
             StretchInterpolate(-3, 5, w * 3, h * 3, s.rect(), s, d);
         }},
        {"StretchInterpolateProgress",
         [=](QImage& s, QImage& d, const TResizeProgress& p) {
             StretchInterpolateProgress(0, 0, w * 2 + 1, h * 3, s.rect(), s, d, p);
         }},
        {"QuickReduce",
         [=](QImage& s, QImage& d, const TResizeProgress&) {
             QuickReduce(std::max(1, w / 9), std::max(1, h / 8), s, d);
         }},
        {"SmoothResize",
         [=](QImage& s, QImage& d, const TResizeProgress&) {
             SmoothResize(std::max(1, w * 2 / 3), h * 3 / 2 + 1, s, d);
         }},
        {"StretchBilinear",
         [=](QImage& s, QImage& d, const TResizeProgress& p) {
             StretchBilinear(w * 3 / 5 + 1, h * 2 - 1, s, d, p);
         }},
        {"BaseResize",
         [=](QImage& s, QImage& d, const TResizeProgress& p) {
             BaseResize(std::max(1, w / 2), std::max(1, h * 2 / 3), s, d, p);
         }},
        {"SharpResize",
         [=](QImage& s, QImage& d, const TResizeProgress& p) {
             SharpResize(std::max(1, w / 2), std::max(1, h / 3), s, d, p);
         }},
        {"StretchFastAt",
         [=](QImage& s, QImage& d, const TResizeProgress&) {
             StretchFastAt(2, 1, std::max(1, w / 3), h + 7, s, d);
         }},
        {"DoResize", [=](QImage& s, QImage& d, const TResizeProgress&) { DoResize(w * 2, h * 2, s, d); }},
        {"StretchLanczos3",
         [=](QImage& s, QImage& d, const TResizeProgress& p) {
             d = NewTarget(w * 2 + 1, h * 3 / 2 + 1, QImage::Format_BGR888);
             Stretch(s, d, Lanczos3Filter, 3.0f, p);
         }},
        {"StretchLanczos3Reducing",
         [=](QImage& s, QImage& d, const TResizeProgress& p) {
             d = NewTarget(w * 2 / 3 + 1, h / 3 + 1, QImage::Format_BGR888);
             Stretch(s, d, Lanczos3Filter, 3.0f, p);
         }},
        {"StretchWithAlphaMitchell",
         [=](QImage& s, QImage& d, const TResizeProgress& p) {
             d = NewTarget(std::max(1, w / 2), h * 2, QImage::Format_ARGB32);
             StretchWithAlpha(s, d, MitchellFilter, 2.0f, p);
         }},
    };
}

QImage RunWith(int threads, const TRoutine& routine, const QImage& original,
               const TResizeProgress& progress) {
    SetRowBandThreadLimit(threads);
    QImage source = original, dest;
    routine(source, dest, progress);
    return dest;
}

class ResampleBands : public testing::Test {
protected:
    // Bands from the first pixel and two rows on, so small pictures of odd sizes are cut too.
    void SetUp() override { SetRowBandSizes(1, 1); }
    void TearDown() override {
        SetRowBandThreadLimit(0);
        SetRowBandSizes(0, 0);
    }
};

} // namespace

TEST_F(ResampleBands, ManyThreadsGiveTheBytesOfOne) {
    const QSize sizes[] = {{1, 37}, {37, 1}, {2, 2}, {13, 7}, {97, 61}, {211, 149}};
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit})
        for (const QSize size : sizes) {
            const QImage original = RandomPicture(format, size.width(), size.height(), 7);
            for (const TRoutineCase& routine : Routines(size)) {
                SCOPED_TRACE(std::string(routine.Name) + " of " + std::to_string(size.width()) + "x" +
                             std::to_string(size.height()) +
                             (format == TPixelFormat::pf32bit ? " 32" : " 24"));
                // Targets filled apart: both runs must write every pixel they own.
                GTargetFill = 0;
                const QImage one = RunWith(1, routine.Run, original, {});
                GTargetFill = 255;
                const QImage many = RunWith(8, routine.Run, original, {});
                EXPECT_TRUE(SameBytes(one, many));
            }
        }
}

TEST_F(ResampleBands, AStopLeavesThePictureOfTheOneThreadStopWithTheSameReports) {
    const QImage original = RandomPicture(TPixelFormat::pf24bit, 211, 149, 11);
    for (const TRoutineCase& routine : Routines(original.size())) {
        SCOPED_TRACE(routine.Name);
        // Past the third report the filtered stretch stops in its column pass, which draws the target.
        for (const int stopAt : {1, 2, 3, 5, 8}) {
            std::vector<int> reportsOne, reportsMany;
            auto stopper = [stopAt](std::vector<int>& reports) {
                return [&reports, stopAt](int percent, bool& cancel) {
                    reports.push_back(percent);
                    cancel = static_cast<int>(reports.size()) == stopAt;
                };
            };
            // A stop leaves the rest of the target as it was, so both start alike.
            GTargetFill = 90;
            const QImage one = RunWith(1, routine.Run, original, stopper(reportsOne));
            const QImage many = RunWith(8, routine.Run, original, stopper(reportsMany));
            EXPECT_EQ(reportsOne, reportsMany);
            EXPECT_TRUE(SameBytes(one, many)) << "stopped at report " << stopAt;
        }
    }
}

// A stop at a report of the rows leaves the target as it was; one at a report of the columns draws every
// column up to the reported one and no other, however many threads draw.
TEST_F(ResampleBands, AFilteredStretchStoppedKeepsTheColumnsUpToTheReportedOne) {
    const QImage original = RandomPicture(TPixelFormat::pf24bit, 211, 149, 5);
    const QImage before =
        RandomPicture(TPixelFormat::pf24bit, 180, 230, 9).convertToFormat(QImage::Format_BGR888);
    QImage whole = before.copy();
    {
        QImage source = original;
        Stretch(source, whole, Lanczos3Filter, 3.0f);
    }
    // Rows 0, 50, 100 of 149 (0, 17, 34), then columns 0, 50, 100, 150 of 180.
    const std::vector<int> percents = {0, 17, 34, 50, 64, 78, 92};
    const int columns[] = {-1, -1, -1, 0, 50, 100, 150};
    for (const int threads : {1, 8})
        for (std::size_t stopAt = 0; stopAt < percents.size(); ++stopAt) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stopped at report " + std::to_string(stopAt));
            SetRowBandThreadLimit(threads);
            QImage source = original, target = before.copy();
            std::vector<int> reports;
            Stretch(source, target, Lanczos3Filter, 3.0f, [&](int percent, bool& stop) {
                reports.push_back(percent);
                stop = reports.size() == stopAt + 1;
            });
            EXPECT_EQ(reports, std::vector<int>(percents.begin(), percents.begin() + int(stopAt) + 1));
            const int drawn = (columns[stopAt] + 1) * 3;
            bool same = true;
            for (int y = 0; y < target.height() && same; ++y) {
                const uchar* line = target.constScanLine(y);
                same = std::equal(line, line + drawn, whole.constScanLine(y)) &&
                       std::equal(line + drawn, line + 180 * 3, before.constScanLine(y) + drawn);
            }
            EXPECT_TRUE(same);
        }
}

// Rows this wide make a ring a thread does not keep between pieces: the next piece starts afresh.
TEST_F(ResampleBands, AWideStretchGivesTheSameBytesWhenItsRingIsNotKept) {
    QImage original =
        RandomPicture(TPixelFormat::pf24bit, 7000, 600, 3).convertToFormat(QImage::Format_BGR888);
    const TRoutine stretch = [](QImage& source, QImage& target, const TResizeProgress&) {
        target = QImage(25000, 100, QImage::Format_BGR888);
        Stretch(source, target, TriangleFilter, 1.0f);
    };
    EXPECT_TRUE(SameBytes(RunWith(1, stretch, original, {}), RunWith(8, stretch, original, {})));
}

// A band thread goes on with the rows its ring holds only for the stretch that filtered them: a stretch
// with alpha and one without, called in turns, never take each other's rows (each test runs in a process
// of its own, so the two kinds are counted alike from the start).
TEST_F(ResampleBands, StretchesWithAndWithoutAlphaInTurnsKeepTheirRowsApart) {
    const QImage colour =
        RandomPicture(TPixelFormat::pf24bit, 97, 61, 13).convertToFormat(QImage::Format_BGR888);
    const QImage withAlpha =
        RandomPicture(TPixelFormat::pf32bit, 97, 61, 17).convertToFormat(QImage::Format_ARGB32);
    const TRoutine stretch = [](QImage& source, QImage& target, const TResizeProgress&) {
        target = QImage(150, 90, QImage::Format_BGR888);
        Stretch(source, target, Lanczos3Filter, 3.0f);
    };
    const TRoutine stretchWithAlpha = [](QImage& source, QImage& target, const TResizeProgress&) {
        target = QImage(150, 90, QImage::Format_ARGB32);
        StretchWithAlpha(source, target, Lanczos3Filter, 3.0f);
    };
    const QImage reference = RunWith(1, stretch, colour, {});
    RunWith(8, stretchWithAlpha, withAlpha, {});
    int wrong = 0;
    for (int turn = 0; turn < 200; ++turn) {
        RunWith(8, stretchWithAlpha, withAlpha, {});
        wrong += SameBytes(RunWith(8, stretch, colour, {}), reference) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}
