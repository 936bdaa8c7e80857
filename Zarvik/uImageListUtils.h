#pragma once
// TSIImageList: a list of equally sized 32-bit icons (Format_ARGB32, straight alpha), addressed by index,
// that keeps itself in a cache file and draws disabled images grey.
//
// Cache file "<data folder>/Cache/<name>.imlist", little-endian: the magic "LUMIMGL1", the image count,
// width and height (each 32 bits), the key of the set the images were made from, the pixels of every
// image row by row (blue, green, red, alpha), and a CRC-32 of everything before it. A file that is
// missing, short, long, of another size or key, or fails its checksum counts as missing (logged); sizes
// are checked before anything is allocated. Written through QSaveFile.
//
// Not shared: a list belongs to one thread at a time.

#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

class TSIImageList {
public:
    // Cache files hold at most this many images of at most MaxImageSide square pixels.
    static constexpr int MaxImages = 4096;
    static constexpr int MaxImageSide = 256;

    explicit TSIImageList(int width = 16, int height = 16);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return static_cast<int>(FImages.size()); }
    // Appends the image, brought to ARGB32 at the list's size (scaled to fit, centred; null gives a
    // transparent one); gives its index.
    int Add(const QImage& image);
    // Null outside 0..Count-1.
    QImage Image(int index) const;
    void Clear() { FImages.clear(); }

    // Replaces the images by those of the cache file when it is sound and made from the set `key`; false
    // (the list left empty) otherwise.
    bool LoadFromCache(const QString& name, quint32 key);
    // Writes the cache file, creating its folder; a failure is logged and otherwise ignored.
    void SaveToCache(const QString& name, quint32 key) const;
    // Where the cache file of that name lives.
    static QString CachePath(const QString& name);

    // The image at (x, y); a disabled one as its luminance grey (77 r + 151 g + 28 b) shr 8, alpha kept.
    void Draw(int index, QPainter& painter, int x, int y, bool enabled) const;

private:
    int FWidth;
    int FHeight;
    std::vector<QImage> FImages;
};

// The luminance grey of a 32-bit image, alpha kept; other layouts are converted to ARGB32 first.
QImage GrayIconImage(const QImage& image);
