/*
 * Checks how an animated picture is stepped from frame to frame: which index comes next, what gets
 * drawn, how long the timer waits and when it stops. The tests build small GIFs or stereo JPEGs in
 * memory and pass them to Animate, which gives AnimateNextFrame a fresh timer and a fake clock and
 * returns the outcome as a TStep. The index and the frame image belong to the test and carry the
 * state from one call to the next. The index starts at -1, before the first frame, and the order
 * of the calls decides which frame is seen.
 */
#include "uAnimationHelper.h"

#include "GifTestSupport.h"
#include "uAnimatedJPEG.h"
#include "uBitmap.h"
#include "uGIFImage.h"
#include "uJPEGImage.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using GifTestSupport::TTestFrame;

// The pixel checks rely on this order: index 1 is red, 2 green and 3 blue.
const std::vector<GifColorType> Palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A 4 x 4 frame of one colour index; an empty frame when `empty`.
TTestFrame Frame(uint8_t index, int delay, bool empty = false, int disposal = 0) {
    // Size and pixel data must change together: a 4 x 4 frame needs 16 indices, an empty one has
    // none.
    TTestFrame frame{0, 0, empty ? 0 : 4, empty ? 0 : 4, {}, std::vector<uint8_t>(empty ? 0 : 16, index)};
    frame.Disposal = disposal;
    frame.Delay = delay;
    return frame;
}

std::unique_ptr<TGIFImage> Gif(const std::vector<TTestFrame>& frames) {
    auto gif = std::make_unique<TGIFImage>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns one. A failed load is reported and the test runs on.
    EXPECT_TRUE(gif->LoadFromBytes(GifTestSupport::WriteGif(4, 4, Palette, 0, frames)))
        << gif->LoadError().toStdString();
    return gif;
}

// The picture goes through real JPEG bytes. Width 40 gives two frames of 20 x 8, while width 2
// gives a single frame of 2 x 8.
std::unique_ptr<TAnimatedJPEG> Stereo(int width) {
    QImage picture(width, 8, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Assign(TBitmap(picture)));
    auto stereo = std::make_unique<TAnimatedJPEG>();
    EXPECT_TRUE(stereo->LoadFromBytes(jpeg.Bytes()));
    return stereo;
}

// A clock the test moves; frameReady moves it by the drawing time.
struct TFakeClock {
    qint64 Now = 1000;
    // The lambda reads Now through `this`, so later changes to Now are seen, and the TFakeClock
    // must outlive every clock it hands out.
    TAnimationClock Clock() {
        return [this] { return Now; };
    }
};

// The state after one call of AnimateNextFrame: the new index, the timer's interval in
// milliseconds, whether it still runs, and how often frameReady was called.
struct TStep {
    int Index;
    int Interval;
    bool Active;
    int Callbacks;
};

TStep Animate(TGraphic& picture, int& index, QImage& frame, TFakeClock& clock, qint64 drawingMs = 0) {
    QTimer timer;
    // The timer starts out running at 1 ms, so a stopped timer or another interval in the result
    // is the work of AnimateNextFrame.
    timer.setInterval(1);
    timer.start();
    int callbacks = 0;
    AnimateNextFrame(
        picture, frame, index,
        [&] {
            ++callbacks;
            clock.Now += drawingMs;
        },
        timer, clWhite, clock.Clock());
    return {index, timer.interval(), timer.isActive(), callbacks};
}

} // namespace

TEST(AnimationHelper, EmptyGifFramesAreSkippedBothWays) {
    // Frames: 0 red, 1 empty, 2 green, 3 empty.
    const auto gif = Gif({Frame(1, 5), Frame(0, 5, true), Frame(2, 5), Frame(0, 5, true)});
    // Frames() holds the empty frames too, so the indices below are positions among all four, not
    // among the two that count.
    ASSERT_EQ(gif->Frames().size(), 4u);
    EXPECT_EQ(GetFrameCount(*gif), 2);
    EXPECT_EQ(GetFirstFrameIndex(*gif), 0);
    struct TCase {
        int From, Next, Previous;
    };
    // From 2 the next index passes the empty frame 3 and wraps to 0; from 0 the previous one wraps
    // past 3 to 2.
    for (const TCase c : {TCase{-1, 0, 2}, TCase{0, 2, 2}, TCase{2, 0, 0}}) {
        SCOPED_TRACE(c.From);
        EXPECT_EQ(GetNextFrameIndex(*gif, c.From), c.Next);
        if (c.From >= 0) {
            EXPECT_EQ(GetPreviousFrameIndex(*gif, c.From), c.Previous);
        }
    }
    const auto leadingEmpty = Gif({Frame(0, 5, true), Frame(1, 5), Frame(2, 5)});
    EXPECT_EQ(GetFirstFrameIndex(*leadingEmpty), 1);
    EXPECT_EQ(GetNextFrameIndex(*leadingEmpty, 2), 1);
    EXPECT_EQ(GetPreviousFrameIndex(*leadingEmpty, 1), 2);
}

TEST(AnimationHelper, OtherPicturesHaveNoFrames) {
    TBitmap bitmap(QImage(4, 4, QImage::Format_RGB888));
    EXPECT_EQ(GetFrameCount(bitmap), 0);
    EXPECT_EQ(GetFirstFrameIndex(bitmap), 0);
    EXPECT_EQ(GetNextFrameIndex(bitmap, 3), 0);
    EXPECT_EQ(GetPreviousFrameIndex(bitmap, 3), 0);
    EXPECT_FALSE(HasTransparentFrame(bitmap));
    TFakeClock clock;
    int index = -1;
    QImage frame(4, 4, QImage::Format_BGR888);
    const TStep step = Animate(bitmap, index, frame, clock);
    // Without frames the picture is still reported once through the callback, but the timer is
    // stopped.
    EXPECT_EQ(step.Index, 0);
    EXPECT_FALSE(step.Active);
    EXPECT_EQ(step.Callbacks, 1);
}

TEST(AnimationHelper, TransparentFramesAreFound) {
    EXPECT_FALSE(HasTransparentFrame(*Gif({Frame(1, 5), Frame(2, 5)})));
    TTestFrame transparent = Frame(2, 5);
    // The pixels of this frame all have index 2, so setting the value is enough, whether or not a
    // pixel uses index 0.
    transparent.Transparent = 0;
    EXPECT_TRUE(HasTransparentFrame(*Gif({Frame(1, 5), transparent})));
}

TEST(AnimationHelper, GifDelaysOfZeroAndOnePlayAtATenthOfASecond) {
    struct TCase {
        int Hundredths, Interval;
    };
    // Delays are in hundredths of a second and the interval in milliseconds, so 7 becomes 70. Only
    // 0 and 1 are replaced, by 100.
    for (const TCase c : {TCase{0, 100}, TCase{1, 100}, TCase{2, 20}, TCase{7, 70}}) {
        SCOPED_TRACE(c.Hundredths);
        const auto gif = Gif({Frame(1, c.Hundredths), Frame(2, c.Hundredths)});
        TFakeClock clock;
        int index = -1;
        QImage frame(4, 4, QImage::Format_BGR888);
        const TStep step = Animate(*gif, index, frame, clock);
        EXPECT_EQ(step.Index, 0);
        EXPECT_EQ(step.Interval, c.Interval);
        EXPECT_TRUE(step.Active);
        EXPECT_EQ(frame.pixelColor(1, 1), QColor(255, 0, 0));
        // This call continues from index 0, which the call above left behind, and so draws the
        // green frame.
        EXPECT_EQ(Animate(*gif, index, frame, clock).Index, 1);
        EXPECT_EQ(frame.pixelColor(1, 1), QColor(0, 255, 0));
    }
}

TEST(AnimationHelper, DrawingTimeIsTakenFromTheDelayDownToHalfOfIt) {
    struct TCase {
        qint64 Drawing;
        int Interval;
    };
    // The delay is 10 hundredths, or 100 ms. Drawing for 30 ms leaves 70; drawing for 80 would
    // leave 20, so the lower limit of 50 applies.
    for (const TCase c : {TCase{0, 100}, TCase{30, 70}, TCase{50, 50}, TCase{80, 50}, TCase{300, 50}}) {
        SCOPED_TRACE(c.Drawing);
        const auto gif = Gif({Frame(1, 10), Frame(2, 10)});
        TFakeClock clock;
        int index = -1;
        QImage frame(4, 4, QImage::Format_BGR888);
        EXPECT_EQ(Animate(*gif, index, frame, clock, c.Drawing).Interval, c.Interval);
    }
}

TEST(AnimationHelper, ASingleFrameOrAStillGifDrawsOnceAndStops) {
    TFakeClock clock;
    for (bool animate : {true, false}) {
        // One case has only one frame, the other has two but its animation is switched off. Both
        // must show the blue first frame.
        const auto gif = animate ? Gif({Frame(3, 5)}) : Gif({Frame(3, 5), Frame(2, 5)});
        gif->SetAnimate(animate);
        int index = -1;
        QImage frame(4, 4, QImage::Format_BGR888);
        frame.fill(Qt::white);
        const TStep step = Animate(*gif, index, frame, clock);
        EXPECT_FALSE(step.Active);
        EXPECT_EQ(step.Callbacks, 1);
        EXPECT_EQ(frame.pixelColor(2, 2), QColor(0, 0, 255));
    }
}

TEST(AnimationHelper, DisposalTwoClearsThePreviousFrameToTheBackground) {
    TTestFrame corner{0, 0, 2, 2, {}, std::vector<uint8_t>(4, 1)};
    corner.Disposal = 2;
    corner.Delay = 5;
    TTestFrame other{2, 2, 2, 2, {}, std::vector<uint8_t>(4, 2)};
    other.Disposal = 0;
    other.Delay = 5;
    const auto gif = Gif({corner, other});
    TFakeClock clock;
    int index = -1;
    QImage frame(4, 4, QImage::Format_BGR888);
    // The start colour differs from the white background passed by Animate, so white at (0, 0)
    // later on can only come from the disposal.
    frame.fill(Qt::black);
    Animate(*gif, index, frame, clock);
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(255, 0, 0));
    Animate(*gif, index, frame, clock);
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(255, 255, 255)); // the background
    EXPECT_EQ(frame.pixelColor(3, 3), QColor(0, 255, 0));
}

TEST(AnimationHelper, StereoPicturesAlternateAndASingleFrameStops) {
    const auto stereo = Stereo(40);
    ASSERT_EQ(stereo->GetCount(), 2);
    EXPECT_EQ(GetFrameCount(*stereo), 2);
    TFakeClock clock;
    int index = -1;
    // Left null on purpose: the size check below shows that the frame image is given the size of
    // the picture.
    QImage frame;
    std::vector<int> indices;
    for (int i = 0; i < 4; ++i) {
        const TStep step = Animate(*stereo, index, frame, clock);
        EXPECT_TRUE(step.Active);
        EXPECT_EQ(step.Interval, 100);
        indices.push_back(step.Index);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(frame.size(), QSize(20, 8));

    const auto single = Stereo(2);
    ASSERT_EQ(single->GetCount(), 1);
    // The frame image still has the 20 x 8 size of the other picture and must shrink or be
    // replaced.
    index = -1;
    const TStep step = Animate(*single, index, frame, clock);
    EXPECT_EQ(step.Index, 0);
    EXPECT_FALSE(step.Active);
    EXPECT_EQ(frame.size(), QSize(2, 8));
}
