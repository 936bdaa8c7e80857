/*
 * Steps a GIF or a stereo picture by one frame per call and paints the result into a bitmap the
 * caller keeps. Each query finds the concrete type with dynamic_cast, and other graphics count as
 * having no frames. AnimateNextFrame drives the rest: it picks the index with GetNextFrameIndex,
 * finds the frame whose disposal applies with GetPreviousFrameIndex, draws, and re-arms the timer.
 * The position is not stored here, so the caller must hand back the same index and bitmap at each
 * step.
 */
#include "uAnimationHelper.h"

#include "uAnimatedJPEG.h"
#include "uGIFImage.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int DefaultFrameDelayMs = 100;

int GifFrameTotal(const TGIFImage& gif) {
    return static_cast<int>(gif.Frames().size());
}

// An index outside the frame list counts as empty, so the walks and the drawing can test any index
// before using it.
bool GifFrameEmpty(const TGIFImage& gif, int index) {
    return index < 0 || index >= GifFrameTotal(gif) || gif.Frames()[static_cast<size_t>(index)].Empty();
}

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// A frame over what the bitmap holds: its transparent pixels leave the bitmap as it was.
void DrawGifFrame(const TGIFImage& gif, int index, const QRect& target, QImage& frame) {
    if (GifFrameEmpty(gif, index) || frame.isNull())
        return;
    const QImage picture = gif.FrameImage(index);
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target, picture);
}

void FillRect(QImage& frame, const QRect& rect, TColor background) {
    if (frame.isNull())
        return;
    QPainter painter(&frame);
    painter.fillRect(rect, ToQColor(background));
}

} // namespace

// For a GIF this is no upper bound for indices: with frame 0 empty and frames 1 and 2 filled it
// gives 2, yet index 2 is valid.
int GetFrameCount(const TGraphic& picture) {
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&picture)) {
        int count = 0;
        for (const TGIFFrame& frame : gif->Frames())
            if (!frame.Empty())
                ++count;
        return count;
    }
    if (const auto* stereo = dynamic_cast<const TAnimatedJPEG*>(&picture))
        return stereo->GetCount();
    return 0;
}

int GetFirstFrameIndex(const TGraphic& picture) {
    if (GetFrameCount(picture) == 0)
        return 0;
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&picture)) {
        for (int i = 0; i < GifFrameTotal(*gif); ++i)
            if (!GifFrameEmpty(*gif, i))
                return i;
    }
    return 0;
}

int GetNextFrameIndex(const TGraphic& picture, int index) {
    if (index == -1)
        return GetFirstFrameIndex(picture);
    // Without this check the walk below would never end on a GIF whose frames are all empty.
    if (GetFrameCount(picture) == 0)
        return 0;
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&picture)) {
        // At least one frame has pixels, so the walk ends.
        do {
            ++index;
            if (index >= GifFrameTotal(*gif))
                index = 0;
        } while (GifFrameEmpty(*gif, index));
        return index;
    }
    if (dynamic_cast<const TAnimatedJPEG*>(&picture))
        return index == 1 ? 0 : 1;
    return 0;
}

int GetPreviousFrameIndex(const TGraphic& picture, int index) {
    if (GetFrameCount(picture) == 0)
        return 0;
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&picture)) {
        // Wraps from 0 to the last frame; when only one frame has pixels, the walk comes back to
        // that frame itself.
        do {
            --index;
            if (index < 0)
                index = GifFrameTotal(*gif) - 1;
        } while (GifFrameEmpty(*gif, index));
        return index;
    }
    if (dynamic_cast<const TAnimatedJPEG*>(&picture))
        return index == 1 ? 0 : 1;
    return 0;
}

bool HasTransparentFrame(const TGraphic& picture) {
    const auto* gif = dynamic_cast<const TGIFImage*>(&picture);
    if (!gif)
        return false;
    for (const TGIFFrame& frame : gif->Frames())
        if (frame.Transparent())
            return true;
    return false;
}

qint64 AnimationTickCount() {
    // Starts on the first call, so only differences between two readings mean anything.
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

void AnimateNextFrame(TGraphic& picture, QImage& frame, int& frameIndex,
                      const std::function<void()>& frameReady, QTimer& timer, TColor background,
                      const TAnimationClock& clock) {
    // Stopped first, so the early returns below leave the timer off and skip frameReady.
    timer.stop();
    const qint64 start = clock();
    int delay = DefaultFrameDelayMs;
    bool animate = false;
    frameIndex = GetNextFrameIndex(picture, frameIndex);

    if (auto* gif = dynamic_cast<TGIFImage*>(&picture)) {
        const int total = GifFrameTotal(*gif);
        if (frameIndex >= total)
            return; // no frames at all: nothing to draw
        const TGIFFrame& current = gif->Frames()[static_cast<size_t>(frameIndex)];
        const QRect rect = current.BoundsRect();
        const int previous = GetPreviousFrameIndex(picture, frameIndex);
        int disposal = 0;
        // A still GIF skips this block: its frame is drawn with no disposal and the timer stays
        // off.
        if (gif->Animate() && GetFrameCount(picture) >= 2) {
            if (current.Empty())
                return;
            // Disposal belongs to the frame already shown: it tells how to treat that frame's area
            // before the next one is drawn.
            if (!GifFrameEmpty(*gif, previous)) {
                const auto& extension = gif->Frames()[static_cast<size_t>(previous)].GraphicControlExtension;
                if (extension)
                    disposal = extension->Disposal;
            }
            if (current.GraphicControlExtension) {
                // The GIF delay is in hundredths of a second: 5 becomes 50 ms.
                delay = current.GraphicControlExtension->Delay * 10;
                // Browsers read these as "as fast as you can": too fast for a preview.
                if (delay == 10 || delay == 0)
                    delay = DefaultFrameDelayMs;
            }
            animate = true;
        }
        if (disposal == 2 && !GifFrameEmpty(*gif, previous))
            FillRect(frame, gif->Frames()[static_cast<size_t>(previous)].BoundsRect(), background);
        if (disposal == 3) {
            const int before = frameIndex - 1 < 0 ? total - 1 : frameIndex - 1;
            DrawGifFrame(*gif, before, rect, frame);
        }
        DrawGifFrame(*gif, frameIndex, rect, frame);
    } else if (auto* stereo = dynamic_cast<TAnimatedJPEG*>(&picture)) {
        const int count = stereo->GetCount();
        animate = count > 1;
        if (count == 1)
            frameIndex = 0;
        if (count > 0 && frameIndex < count) {
            const QImage& image = stereo->GetImageByIndex(frameIndex).Image();
            // Replaces the whole bitmap, size included, but keeps the caller's pixel format.
            frame = image.convertToFormat(frame.isNull() ? QImage::Format_BGR888 : frame.format());
        }
    }

    // Called before the time is taken, so a slow callback shortens the wait as slow drawing does.
    if (frameReady)
        frameReady();

    const qint64 remaining = delay - (clock() - start);
    // With a delay of 100, 30 ms of work leaves 70; 80 ms would leave 20, which is raised to 50.
    timer.setInterval(remaining < delay / 2 ? delay / 2 : static_cast<int>(remaining));
    if (animate)
        timer.start();
}

void AnimateNextFrame(TGraphic& picture, QImage& frame, int& frameIndex,
                      const std::function<void()>& frameReady, QTimer& timer, TColor background) {
    AnimateNextFrame(picture, frame, frameIndex, frameReady, timer, background, AnimationTickCount);
}
