/*
 * Answers a request for a thumbnail address with a PNG. Register stores a picture source under a
 * new number and Address writes that number into an address; requestStarted reads it back, looks
 * the source up and has DrawMapThumbnail paint its picture at the wanted size. The table of
 * sources is shared by the whole process, so a number works in any handler until Unregister
 * removes it.
 */
#include "uBrowserEmbedDraw.h"

#include "uBitmapUtils.h"
#include "uLogger.h"

#include <QBuffer>
#include <QHash>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <algorithm>

namespace {

constexpr TColor White = 0xFFFFFF;

struct TSources {
    QHash<int, TMapThumbnailSource> ById;
    // Only counts up, so a number is not handed out again after Unregister: an old address finds
    // no source rather than another window's.
    int Next = 1;
};

TSources& Sources() {
    static TSources sources;
    return sources;
}

// A missing size gives the default of 204. One that is no number, not positive or above the
// maximum gives -1, which requestStarted treats as a bad address: 2048 passes, 2049 does not.
int SizeArgument(const QUrlQuery& query, const QString& key) {
    if (!query.hasQueryItem(key))
        return MapThumbnailDefaultSize;
    bool ok = false;
    const int value = query.queryItemValue(key).toInt(&ok);
    return ok && value > 0 && value <= MapThumbnailMaxSize ? value : -1;
}

// Blends the 32-bit picture centred; what falls outside the bitmap is cut off.
void BlendCentred(QImage& bitmap, QImage& picture) {
    int x = bitmap.width() / 2 - picture.width() / 2;
    int y = bitmap.height() / 2 - picture.height() / 2;
    // A picture 300 wide on a bitmap 204 wide gives x = 102 - 150 = -48, so 204 columns are copied
    // from column 48 on and drawn at x = 0.
    if (x < 0 || y < 0) {
        picture = picture.copy(std::max(0, -x), std::max(0, -y), std::min(picture.width(), bitmap.width()),
                               std::min(picture.height(), bitmap.height()));
        x = std::max(0, x);
        y = std::max(0, y);
    }
    DrawImage32To24(bitmap, picture, x, y);
}

} // namespace

QImage DrawMapThumbnail(const TMapThumbnail& thumbnail, int width, int height) {
    if (thumbnail.Picture.isNull() || width <= 0 || height <= 0)
        return QImage();
    QImage bitmap(width, height, QImage::Format_BGR888);
    FillBitmapColor(bitmap, White);
    if (thumbnail.Icon || thumbnail.Picture.hasAlphaChannel()) {
        QImage picture = thumbnail.Picture.convertToFormat(QImage::Format_ARGB32);
        BlendCentred(bitmap, picture);
        return bitmap;
    }
    QImage picture = thumbnail.Picture.convertToFormat(QImage::Format_BGR888);
    // At the default 204 x 204 this leaves 200 x 200, the size the source is asked for.
    KeepProportions(picture, width - 4, height - 4);
    QImage framed;
    DrawShadowToImage(framed, picture);
    BlendCentred(bitmap, framed);
    return bitmap;
}

void RegisterMapThumbnailScheme() {
    // Once: the engine warns about a second registration.
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(MapThumbnailScheme);
        // Path syntax has no host part, so the number after the colon is what url.path() returns
        // in requestStarted.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

int TBrowserEmbedDraw::Register(TMapThumbnailSource source) {
    TSources& sources = Sources();
    const int id = sources.Next++;
    sources.ById.insert(id, std::move(source));
    return id;
}

void TBrowserEmbedDraw::Unregister(int id) {
    Sources().ById.remove(id);
}

QString TBrowserEmbedDraw::Address(int id) {
    return QStringLiteral("%1:%2").arg(QLatin1String(MapThumbnailScheme)).arg(id);
}

void TBrowserEmbedDraw::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    bool ok = false;
    const int id = url.path().toInt(&ok);
    const QUrlQuery query(url);
    const int width = SizeArgument(query, QStringLiteral("w"));
    const int height = SizeArgument(query, QStringLiteral("h"));
    const auto source = Sources().ById.constFind(id);
    if (!ok || width < 0 || height < 0 || source == Sources().ById.cend()) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    QImage picture;
    try {
        picture = DrawMapThumbnail((*source)(MapThumbnailSourceSize, MapThumbnailSourceSize), width, height);
    } catch (const std::exception& error) {
        EventLogException(error);
        picture = QImage();
    }
    if (picture.isNull()) {
        // Nothing to paint: the element stays clear.
        picture = QImage(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
    }
    // The engine reads the buffer after reply() has returned, so the job owns it. Reopening it for
    // reading puts the position back to the start of the PNG.
    auto* buffer = new QBuffer(job);
    buffer->open(QIODevice::WriteOnly);
    picture.save(buffer, "PNG");
    buffer->close();
    buffer->open(QIODevice::ReadOnly);
    job->reply("image/png", buffer);
}
