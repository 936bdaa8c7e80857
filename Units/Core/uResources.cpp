#include "uResources.h"

#include "uAppendedStore.h"
#include "uProgramInfo.h"

#include <QFile>

#include <mutex>

namespace {

const QString BuiltInPrefix = QStringLiteral(":/rcdata/");

// The index of the running program's store is read once: the program file does not change under a
// running process, and every picture the windows ask for would otherwise read the footer again.
const TAppendedStore& RunningProgramStore() {
    static const TAppendedStore store = TAppendedStore::Open(GetProgramFilePath());
    return store;
}

// A name is one level: anything with a "/" could walk to other built-in files (":/rcdata/../…").
bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/');
}

std::unique_ptr<QBuffer> StreamOver(QByteArray data) {
    auto stream = std::make_unique<QBuffer>();
    stream->setData(std::move(data));
    stream->open(QIODevice::ReadWrite);
    return stream;
}

std::unique_ptr<QBuffer> StreamFrom(const TAppendedStore& store, const QString& name) {
    if (!IsPlainName(name))
        return nullptr;
    if (!store.IsEmpty())
        if (auto data = store.Read(StoreTypeRCData, name))
            return StreamOver(std::move(*data));
    QFile file(BuiltInPrefix + name);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return StreamOver(file.readAll());
}

std::optional<QByteArray> ReadTyped(const TAppendedStore& store, const QString& type, const QString& name,
                                    qint64 maxSize) {
    for (const TStoreEntry& entry : store.Entries())
        if (entry.Type.compare(type, Qt::CaseInsensitive) == 0 &&
            entry.Name.compare(name, Qt::CaseInsensitive) == 0) {
            // The first entry of the name is the one Read gives; a big one is refused unread.
            if (entry.Size > maxSize)
                return std::nullopt;
            return store.Read(type, name);
        }
    return std::nullopt;
}

// The pixel layouts the bitmap routines index rows by: straight alpha or plain blue-green-red.
QImage Normalised(const QImage& image) {
    if (image.isNull())
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_BGR888);
}

std::mutex& JngReaderLock() {
    static std::mutex lock;
    return lock;
}

TJngReader& InstalledJngReader() {
    static TJngReader reader;
    return reader;
}

QImage LoadPicture(const QString& name) {
    const auto stream = GetRCDATAResourceStream(name);
    if (!stream)
        return QImage();
    QImage image;
    // No format given: the content decides.
    image.loadFromData(stream->data());
    return Normalised(image);
}

} // namespace

std::unique_ptr<QBuffer> GetRCDATAResourceStream(const QString& name) {
    return StreamFrom(RunningProgramStore(), name);
}

std::unique_ptr<QBuffer> GetRCDATAResourceStreamFromFile(const QString& programFile, const QString& name) {
    return StreamFrom(TAppendedStore::Open(programFile), name);
}

std::optional<QByteArray> ReadStoreResource(const QString& type, const QString& name, qint64 maxSize) {
    return ReadTyped(RunningProgramStore(), type, name, maxSize);
}

std::optional<QByteArray> ReadStoreResourceFromFile(const QString& programFile, const QString& type,
                                                    const QString& name, qint64 maxSize) {
    return ReadTyped(TAppendedStore::Open(programFile), type, name, maxSize);
}

QImage TResourceUtils::LoadPng(const QString& name) {
    return LoadPicture(name);
}

TJngReader SetJngReader(TJngReader reader) {
    const std::lock_guard<std::mutex> guard(JngReaderLock());
    std::swap(InstalledJngReader(), reader);
    return reader;
}

QImage TResourceUtils::LoadJng(const QString& name) {
    TJngReader reader;
    {
        const std::lock_guard<std::mutex> guard(JngReaderLock());
        reader = InstalledJngReader();
    }
    // Without the reader nothing: a PNG reader alone would take the alpha half for the picture.
    if (!reader)
        return QImage();
    const auto stream = GetRCDATAResourceStream(name);
    if (!stream)
        return QImage();
    return Normalised(reader(*stream));
}

QImage TResourceUtils::LoadJpeg(const QString& name) {
    return LoadPicture(name);
}

QImage TResourceUtils::LoadBitmap(const QString& name) {
    return LoadPicture(name);
}

QImage GetDirectoryLargeImage() {
    return TResourceUtils::LoadPng(QStringLiteral("DIRECTORY_LARGE"));
}

QImage GetExplorerBackgroundImage() {
    return TResourceUtils::LoadPng(QStringLiteral("EXPLORERBACKGROUND"));
}

QImage GetLoadingImage() {
    return TResourceUtils::LoadJng(QStringLiteral("LOADING"));
}

QImage GetLogoImage() {
    return TResourceUtils::LoadJng(QStringLiteral("LOGO"));
}

QImage GetPrinterPatternImage() {
    return TResourceUtils::LoadJpeg(QStringLiteral("PRINTERPATTERN"));
}

QImage GetBigPatternImage() {
    return TResourceUtils::LoadJpeg(QStringLiteral("BIGPATTERN"));
}

QImage GetFilmStripImage() {
    return TResourceUtils::LoadPng(QStringLiteral("FILM_STRIP"));
}

QImage GetPathSeparatorImage() {
    return TResourceUtils::LoadBitmap(QStringLiteral("PATH_SEPARATOR"));
}

QImage GetNoHistogramImage() {
    return TResourceUtils::LoadPng(QStringLiteral("NO_HISTOGRAM"));
}

QImage GetCollectionSyncImage() {
    return TResourceUtils::LoadPng(QStringLiteral("COLLECTION_SYNC"));
}

QImage GetNavigateDownImage() {
    return TResourceUtils::LoadPng(QStringLiteral("NAVIGATEDOWN"));
}
