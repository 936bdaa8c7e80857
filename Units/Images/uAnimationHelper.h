#pragma once
// Stepping animated pictures one frame at a time: multi-frame GIFs (frame indices count the picture's
// frames, empty ones included, which are skipped) and stereo pictures (their frames alternate). Every
// image view of the program uses it the same way: the caller keeps the frame index (-1 before the
// first frame), the frame bitmap (sized to the picture, cleared to the background) and a timer that
// AnimateNextFrame re-arms with the frame's delay. GUI thread only (the timer).

#include "uColor.h"

#include <QImage>

#include <functional>

class QTimer;
class TGraphic;

// GIF: its frames that are not empty; stereo picture: its frames; anything else 0.
int GetFrameCount(const TGraphic& picture);
// The first frame that is not empty of a GIF; 0 otherwise.
int GetFirstFrameIndex(const TGraphic& picture);
// -1 gives the first frame; GIFs wrap and skip empty frames; stereo pictures alternate 0 and 1.
int GetNextFrameIndex(const TGraphic& picture, int index);
int GetPreviousFrameIndex(const TGraphic& picture, int index);
// A GIF with a frame that has a transparent colour.
bool HasTransparentFrame(const TGraphic& picture);

// Milliseconds of a steady clock; tests hand in their own.
using TAnimationClock = std::function<qint64()>;
// The program's steady clock.
qint64 AnimationTickCount();

// Stops the timer, moves frameIndex on, draws that frame into `frame` (GIF disposal of the frame
// before it applied first), calls frameReady, then gives the timer the frame's delay less the time
// spent drawing (at least half the delay) and starts it while the picture animates. A GIF delay of 0
// or 1 hundredth plays at 100 ms; so do stereo pictures. A picture without frames draws nothing.
void AnimateNextFrame(TGraphic& picture, QImage& frame, int& frameIndex,
                      const std::function<void()>& frameReady, QTimer& timer, TColor background,
                      const TAnimationClock& clock);
void AnimateNextFrame(TGraphic& picture, QImage& frame, int& frameIndex,
                      const std::function<void()>& frameReady, QTimer& timer, TColor background);
