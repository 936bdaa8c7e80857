#pragma once
// Raw-data resources and the program's fixed pictures. A resource comes from the store appended to a
// portable copy of the program when that store has it, else from the built-in resources
// (":/rcdata/<name>", the name exactly as given). Every call returns a new object the caller owns.
// Safe from any thread; the first call reads the running program's store index (file I/O, once).

#include <QBuffer>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A new stream over a copy of the resource's bytes, open for reading and writing and positioned at
// the start; nullptr when there is no such resource or the name is no plain name (holds "/").
std::unique_ptr<QBuffer> GetRCDATAResourceStream(const QString& name);
// The same with the store appended to `programFile` in place of the running program's store.
std::unique_ptr<QBuffer> GetRCDATAResourceStreamFromFile(const QString& programFile, const QString& name);

// A resource of another type than raw data, from the store appended to the program only (built-in
// resources have no types): nothing when the store lacks it or it holds more than `maxSize` bytes.
std::optional<QByteArray> ReadStoreResource(const QString& type, const QString& name, qint64 maxSize);
// The same with the store appended to `programFile`.
std::optional<QByteArray> ReadStoreResourceFromFile(const QString& programFile, const QString& type,
                                                    const QString& name, qint64 maxSize);

// Reads the program's own picture format with transparency (a greyscale PNG of the alpha followed by a
// JPEG of the colour) from a stream; null for a stream that is not one. The picture library, which
// this layer cannot reach, installs it at start-up.
using TJngReader = std::function<QImage(QIODevice& stream)>;
// Any thread. Returns the reader installed before; an empty one makes LoadJng give nothing.
TJngReader SetJngReader(TJngReader reader);

// Pictures decoded from a resource: LoadJng through the installed JNG reader (null without one), the
// others by the content, so they read any supported format. Null when the resource is missing or is
// no picture. Pixels: Format_ARGB32 (straight alpha) when the picture has alpha, else Format_BGR888.
class TResourceUtils {
public:
    static QImage LoadPng(const QString& name);
    static QImage LoadJng(const QString& name);
    static QImage LoadJpeg(const QString& name);
    static QImage LoadBitmap(const QString& name);
};

// The program's fixed pictures, each loaded anew from its resource.
QImage GetDirectoryLargeImage();
QImage GetExplorerBackgroundImage();
QImage GetLoadingImage();
QImage GetLogoImage();
QImage GetPrinterPatternImage(); // tiles
QImage GetBigPatternImage();     // tiles
QImage GetFilmStripImage();
QImage GetPathSeparatorImage(); // 24-bit; its bottom-left pixel is the background colour
QImage GetNoHistogramImage();
QImage GetCollectionSyncImage();
QImage GetNavigateDownImage();
