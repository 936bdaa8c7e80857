/*
 * Builds film-strip pictures by composing a decoded video frame, or a given picture, over a
 * stretched strip. Framed does the composing for both AddFilmStripFrame and ExtractVideoThumbnail,
 * and sizes the frame from the picture it gets. The strip image is the one piece of shared state,
 * kept behind a mutex in FilmStrip.
 */
#include "uVideoThumbnails.h"

#include "Zarvik.Graphics.Utils.h"
#include "uBitmapUtils.h"
#include "uMath.h"
#include "uResources.h"
#include "uVideoThumbnailer.h"

#include <mutex>

namespace {

// The film strip is decoded from its resource once and kept, 32-bit, for the program's life.
QImage FilmStrip() {
    static std::mutex lock;
    static bool loaded = false;
    static QImage strip;
    std::lock_guard guard(lock);
    if (!loaded) {
        // Set before decoding, so a failed load is not tried again: the strip then stays null and
        // DrawFilmStrip draws nothing.
        loaded = true;
        const QImage picture = GetFilmStripImage();
        if (!picture.isNull())
            strip = picture.convertToFormat(QImage::Format_ARGB32);
    }
    return strip; // shares the pixels; the caller's drawing detaches its own copy
}

// The opaque picture centred on a film strip of its frame size.
QImage Framed(QImage picture) {
    SetBitmapAlpha(picture, 255);
    const QSize frameSize = FilmStripFrameSize(picture.width(), picture.height());
    QImage framed(frameSize, QImage::Format_ARGB32);
    framed.fill(Qt::transparent);
    DrawFilmStrip(framed, frameSize.width(), frameSize.height());
    // A 98 x 76 picture gets a 100 x 100 frame and lands at (50 - 49, 50 - 38) = (1, 12).
    DrawImage32To32(framed, picture, frameSize.width() / 2 - picture.width() / 2,
                    frameSize.height() / 2 - picture.height() / 2);
    return framed;
}

} // namespace

QSize FilmStripFrameSize(int width, int height) {
    return QSize(RoundToInt(width / FilmStripPictureWidth), RoundToInt(height / FilmStripPictureHeight));
}

QImage ExtractShellThumbnail(const QString& path, int width, int height) {
    return ExtractVideoFrameThumbnail(path, width, height);
}

void DrawFilmStrip(QImage& target, int width, int height) {
    QImage strip = FilmStrip();
    if (strip.isNull())
        return;
    Zarvik::DrawAlpha32To32(0, 0, width, height, strip.rect(), strip, target, true);
}

void AddFilmStripFrame(QImage& bitmap) {
    if (bitmap.isNull() || bitmap.width() == 0 || bitmap.height() == 0)
        return;
    bitmap = Framed(bitmap);
}

bool ExtractVideoThumbnail(const QString& path, int size, QImage& target) {
    const QImage thumbnail = ExtractShellThumbnail(path, RoundToInt(size * FilmStripPictureWidth),
                                                   RoundToInt(size * FilmStripPictureHeight));
    if (thumbnail.isNull())
        return false;
    // The frame follows the thumbnail's real size: for size 100 the box is 98 x 76, and a 98 x 55
    // thumbnail gives a 100 x 72 result.
    target = Framed(thumbnail);
    return true;
}
