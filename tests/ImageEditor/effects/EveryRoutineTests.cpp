// Every picture routine of the editor on the same terms: degenerate sizes, stopping, and the exact bytes
// of its output (any change of arithmetic changes a CRC).

#include "Effects.h"
#include "EffectsDistortion.h"
#include "EffectsFilters.h"
#include "EffectsGeometry.h"
#include "EffectsTestPictures.h"
#include "EffectsText.h"
#include "Zarvik.Graphics.Types.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using TRoutine = std::function<void(QImage& source, QImage& dest, const TEffectProgressCallback&)>;

// What a destination holds where a stopped routine did not reach.
enum class TLater { Marker, Source, Green, Red };

// One row of the table all the tests here share. Name is also the name of the test, the key of the
// recorded CRCs and what the stop test compares to find special cases, so renaming a routine means
// changing all of these.
struct TNamedRoutine {
    const char* Name;
    TRoutine Run;
    // Marker means the routine leaves the rest of a given destination alone, Source that it starts
    // from a copy of the source, and Green or Red that it fills the background first. The colour
    // has to match the one passed in the routine's call.
    TLater Later = TLater::Marker;
    int StopCall = 2; // the call that reports row 50 (routines counting inner rows report it first); 0: none
};

// A matrix preset through the rows interface, as the custom effect calls it.
TRoutine Matrix(int preset) {
    // The preset is captured by value because the returned function outlives this call.
    return [preset](QImage& source, QImage& dest, const TEffectProgressCallback& progress) {
        TMatrix5x5 matrix;
        LoadMatrixPreset(preset, matrix);
        // MatrixFilter gets bare rows and cannot set up the pictures itself. Both must have their
        // final format and size before their rows are taken, as a change of either may move the
        // pixels to other memory.
        SetPixelFormat(source, TPixelFormat::pf24bit);
        SetFormatAndSize(dest, TPixelFormat::pf24bit, source.width(), source.height());
        // An empty picture has no rows, and its last column and row would be -1.
        if (source.isNull())
            return;
        // The two numbers after the rows are the last column and row, not the width and height.
        MatrixFilter(0, 100, Zarvik::ScanLines24(source), Zarvik::ScanLines24(dest), source.width() - 1,
                     source.height() - 1, matrix, progress);
    };
}

// The list is built at the first call and then kept, so it is ready whenever the suites below ask
// for it and the references handed out stay valid. Seeds, colours and strengths are fixed here
// because the recorded CRCs depend on them.
const std::vector<TNamedRoutine>& Routines() {
    using P = const TEffectProgressCallback&;
    static const std::vector<TNamedRoutine> routines = {
        {"Inverse", [](QImage& s, QImage& d, P p) { Inverse(s, d, p); }},
        {"GrayScale", [](QImage& s, QImage& d, P p) { GrayScale(s, d, p); }},
        {"CustomGrayScale40", [](QImage& s, QImage& d, P p) { CustomGrayScale(s, d, 40, p); }},
        {"Sepia", [](QImage& s, QImage& d, P p) { Sepia(s, d, p); }},
        {"CustomSepia70", [](QImage& s, QImage& d, P p) { CustomSepia(s, d, 70, p); }},
        {"Dither", [](QImage& s, QImage& d, P p) { Dither(s, d, p); }},
        {"AutoLevels", [](QImage& s, QImage& d, P p) { AutoLevels(s, d, p); }},
        {"AutoColors", [](QImage& s, QImage& d, P p) { AutoColors(s, d, p); }},
        {"AddColorNoise", [](QImage& s, QImage& d, P p) { AddColorNoise(s, d, 40, 7, p); }},
        {"AddMonoNoise", [](QImage& s, QImage& d, P p) { AddMonoNoise(s, d, 40, 7, p); }},
        {"ReplaceColor",
         [](QImage& s, QImage& d, P p) { ReplaceColor(s, d, 0x406080, 0x10E020, 150, 2, p); }},
        {"Emboss", [](QImage& s, QImage& d, P p) { Emboss(s, d, p); }, TLater::Source},
        {"Smoothing", [](QImage& s, QImage& d, P p) { Smoothing(s, d, p); }, TLater::Source, 1},
        {"Sharpen", [](QImage& s, QImage& d, P p) { Sharpen(s, d, 2.5f, p); }, TLater::Marker, 1},
        {"SplitBlur", [](QImage& s, QImage& d, P p) { SplitBlur(s, d, 5, p); }, TLater::Source},
        {"MatrixSharpen", Matrix(4)},
        {"MatrixBlurMore", Matrix(3)},
        {"MatrixSculpture", Matrix(12)},
        {"Pixels", [](QImage& s, QImage& d, P p) { Pixels(s, d, 4, 6, p); }},
        {"Wave", [](QImage& s, QImage& d, P p) { Wave(s, d, 5, 9, false, 0x00FF00, p); }, TLater::Green},
        {"WaveHorizontal", [](QImage& s, QImage& d, P p) { Wave(s, d, 5, 9, true, 0x00FF00, p); },
         TLater::Green},
        {"Disorder", [](QImage& s, QImage& d, P p) { Disorder(s, d, 6, 4, 0xFF0000, 11, p); }},
        {"FishEye", [](QImage& s, QImage& d, P p) { FishEye(s, d, 30, p); }, TLater::Source},
        {"Twist", [](QImage& s, QImage& d, P p) { Twist(s, d, 40, p); }, TLater::Source},
        {"RotateCopy90", [](QImage& s, QImage& d, P p) { RotateCopy90(s, d, p); }},
        {"RotateCopy180", [](QImage& s, QImage& d, P p) { RotateCopy180(s, d, p); }},
        {"RotateCopy270", [](QImage& s, QImage& d, P p) { RotateCopy270(s, d, p); }},
        {"FlipHorizontal", [](QImage& s, QImage& d, P p) { FlipHorizontal(s, d, p); }},
        {"FlipVertical", [](QImage& s, QImage& d, P p) { FlipVertical(s, d, p); }},
        {"RotateImage30", [](QImage& s, QImage& d, P p) { RotateImage(s, d, 0x0000FF, 30, p); }, TLater::Red},
        {"RotateImage90", [](QImage& s, QImage& d, P p) { RotateImage(s, d, 0x0000FF, 90, p); }},
        {"ColorAdjust",
         [](QImage& s, QImage& d, P) {
             // ColorAdjust also works on rows, so the formats and the destination's size are set
             // first. It takes no progress callback, hence the 0 at the end of its entry, which
             // keeps it out of the stop test.
             SetPixelFormat(s, TPixelFormat::pf24bit);
             SetFormatAndSize(d, TPixelFormat::pf24bit, s.width(), s.height());
             int64_t sum = -1;
             ColorAdjust(Zarvik::ScanLines24(s), Zarvik::ScanLines24(d), s.width(), s.height(), -3.5, sum,
                         -10, 20, -15, 5);
         },
         TLater::Marker, 0},
        {"OutlineGlow", [](QImage& s, QImage& d, P) { d = OutlineGlow(s, 3); }, TLater::Marker, 0},
        {"RotateImageMinus12_5", [](QImage& s, QImage& d, P p) { RotateImage(s, d, 0x0000FF, -12.5, p); },
         TLater::Red},
    };
    return routines;
}

// The test library picks this up when it prints a parameter. Without it a failure would show the
// raw bytes of the struct.
void PrintTo(const TNamedRoutine& routine, std::ostream* out) {
    *out << routine.Name;
}

// There are two suites because a routine that reports no progress cannot be stopped; it still has
// to cope with degenerate sizes.
class EveryRoutine : public testing::TestWithParam<TNamedRoutine> {};
class EveryRoutineWithProgress : public testing::TestWithParam<TNamedRoutine> {};

std::vector<TNamedRoutine> RoutinesWithProgress() {
    std::vector<TNamedRoutine> result;
    for (const TNamedRoutine& routine : Routines())
        if (routine.StopCall != 0)
            result.push_back(routine);
    return result;
}

// The test library wants unique names without spaces or punctuation, which is why the table has
// names like RotateImageMinus12_5.
std::string NameOf(const testing::TestParamInfo<TNamedRoutine>& info) {
    return info.param.Name;
}

// Asks only that each routine comes through; the pixels it gives are not looked at.
TEST_P(EveryRoutine, RunsOnDegenerateSizes) {
    const struct { int Width, Height; } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3}, {0, 0}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
        // The 0 x 0 entry stands for a null picture, which has no pixel memory at all.
        QImage source = size.Width ? Pattern(size.Width, size.Height) : QImage();
        QImage dest;
        try {
            // The callback is empty. A routine that called it unchecked would throw, and the
            // checks below would then fail by the exception's message.
            GetParam().Run(source, dest, {});
        } catch (const std::exception& e) {
            // Only the sharpening refuses small pictures, with its own message.
            EXPECT_STREQ(GetParam().Name, "Sharpen");
            EXPECT_STREQ(e.what(), "Bitmap must be at least 3x3");
        }
    }
}

// A first full run gives the destination its size, a second run over a marked destination is
// stopped, and each pixel is then compared with what the routine should have left there. In 120
// rows the reports come at rows 0, 50 and 100, so the second call is row 50; routines that skip
// row 0 make it their first.
TEST_P(EveryRoutineWithProgress, AStopAfterRow50LeavesTheRestAsItWas) {
    const TNamedRoutine& routine = GetParam();
    QImage source = Pattern(120, 120);
    QImage dest;
    routine.Run(source, dest, {}); // the result's size: a stopped run then keeps a marked destination
    const int width = dest.width(), height = dest.height();
    dest = Flat(width, height, 1, 2, 3);
    int calls = 0;
    // The flag is written at each call and turns true at the chosen one only. A routine that went
    // on reporting after the stop would push the count past StopCall.
    routine.Run(source, dest, [&](int, bool& stop) { stop = ++calls == routine.StopCall; });
    ASSERT_EQ(dest.size(), QSize(width, height));
    EXPECT_EQ(calls, routine.StopCall);
    // Listed in the order of TLater, which indexes it. The entry for Source is a filler, since
    // that case reads the source picture instead.
    const TRGB later[] = {{1, 2, 3}, {0, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const std::string name = routine.Name;
    // Where the routine must not have written: rows after 50, but source rows of a quarter turn are
    // destination columns, the sharpening copies its last row first, the histogram routines stop before
    // writing, the mosaic goes by columns of blocks (the second 4 x 6 block painted one wider and
    // higher), and the wave moves rows by up to its amplitude.
    const auto unreached = [&](int x, int y) {
        // Row 0 becomes the rightmost column, 119, and row 50 becomes column 69, so columns 0 to
        // 68 are untouched.
        if (name == "RotateCopy90")
            return x < width - 51;
        // Row 0 becomes column 0 here, so rows 0 to 50 fill columns 0 to 50.
        if (name == "RotateCopy270")
            return x > 50;
        // Rows go in from the bottom: row 50 lands on row 69, and rows 0 to 68 are untouched.
        if (name == "RotateCopy180" || name == "FlipVertical")
            return y < height - 51;
        if (name == "Sharpen")
            return y > 50 && y < height - 1;
        if (name == "AutoLevels" || name == "AutoColors")
            return true;
        if (name == "Pixels")
            return x >= 6 || y >= 14;
        // Row 50 can be moved down by the amplitude of 5 at most, to row 55.
        if (name == "WaveHorizontal")
            return y > 55;
        // The row that reports is finished before the stop, so 50 itself counts as written.
        return y > 50;
    };
    int64_t touchedThere = 0, writtenElsewhere = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TRGB expected =
                routine.Later == TLater::Source ? At(source, x, y) : later[int(routine.Later)];
            const bool same = At(dest, x, y) == expected;
            // The two sides are judged differently. No unreached pixel may differ, while elsewhere
            // one difference is enough, because a written pixel may happen to equal the expected
            // value.
            if (unreached(x, y))
                touchedThere += !same;
            else
                writtenElsewhere += !same;
        }
    EXPECT_EQ(touchedThere, 0);
    // For these two the whole picture counts as unreached, so the other count is 0 by design.
    if (name != "AutoLevels" && name != "AutoColors") {
        EXPECT_GT(writtenElsewhere, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, EveryRoutine, testing::ValuesIn(Routines()), NameOf);
INSTANTIATE_TEST_SUITE_P(Routines, EveryRoutineWithProgress, testing::ValuesIn(RoutinesWithProgress()),
                         NameOf);

// The equal values of RotateImage90 and RotateCopy90 are meant to be so: turning by 90 degrees has
// to give the bytes of the quarter turn. A row of 97 pixels is 291 bytes, which QImage pads to
// 292; the CRC leaves the padding out, so its contents cannot matter.
TEST(EveryRoutineOutput, HasTheRecordedCrcOnThePatternPicture) {
    // Recorded once; a change here is a change of what replayed actions produce.
    const std::map<std::string, uint32_t> expected = {
        {"Inverse", 0x61a4fa2cu},
        {"GrayScale", 0x62e66f67u},
        {"CustomGrayScale40", 0x5ad363ebu},
        {"Sepia", 0x8461b91cu},
        {"CustomSepia70", 0x74e5d0a9u},
        {"Dither", 0xe9c7bf7du},
        {"AutoLevels", 0x82a83f08u},
        {"AutoColors", 0xe955209cu},
        {"AddColorNoise", 0xf9c3a385u},
        {"AddMonoNoise", 0xb6ca4798u},
        {"ReplaceColor", 0x2e05d542u},
        {"Emboss", 0xff78db8u},
        {"Smoothing", 0xec1fb35u},
        {"Sharpen", 0xbc7ab8c6u},
        {"SplitBlur", 0x2b2743fcu},
        {"MatrixSharpen", 0xecdb1d9eu},
        {"MatrixBlurMore", 0xb54b170au},
        {"MatrixSculpture", 0x5617ab67u},
        {"Pixels", 0xbd604518u},
        {"Wave", 0xfc5897deu},
        {"WaveHorizontal", 0x97553d97u},
        {"Disorder", 0x509a3615u},
        {"FishEye", 0x920c6a25u},
        {"Twist", 0x63fcb4d2u},
        {"RotateCopy90", 0xb97651c7u},
        {"RotateCopy180", 0x4f7b7b7u},
        {"RotateCopy270", 0xa727368eu},
        {"FlipHorizontal", 0x38a967fu},
        {"FlipVertical", 0xb26c0515u},
        {"RotateImage30", 0xdc9886f7u},
        {"RotateImage90", 0xb97651c7u},
        {"ColorAdjust", 0xefac54ebu},
        {"OutlineGlow", 0xd8e6dbf1u},
        {"RotateImageMinus12_5", 0xd95999bbu},
    };
    for (const TNamedRoutine& routine : Routines()) {
        // Made anew for each routine, since a routine may change its source, as Matrix does when
        // it sets the pixel format.
        QImage source = Pattern(97, 61);
        QImage dest;
        routine.Run(source, dest, {});
        const auto found = expected.find(routine.Name);
        const uint32_t crc = PixelCrc(dest);
        // A routine without a recorded value fails with the line to add to the map. The failure
        // does not end the loop, so one run lists them all.
        if (found == expected.end())
            ADD_FAILURE() << "{\"" << routine.Name << "\", 0x" << std::hex << crc << "u},";
        else
            EXPECT_EQ(crc, found->second) << routine.Name << std::hex << " 0x" << crc;
    }
}

} // namespace
