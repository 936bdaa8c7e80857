#include "uVideoThumbnailer.h"

#include "uPlatformLog.h"

#include <QFile>
#include <QFileInfo>

#include <libffmpegthumbnailer/videothumbnailerc.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

// The decoder and the codecs it pulls in are a hundred libraries whose loading and binding cost every
// start of the program a tenth of a second: they are opened on the first video thumbnail instead.
struct TThumbnailerLibrary {
    decltype(&video_thumbnailer_create) Create = nullptr;
    decltype(&video_thumbnailer_destroy) Destroy = nullptr;
    decltype(&video_thumbnailer_create_image_data) CreateImageData = nullptr;
    decltype(&video_thumbnailer_destroy_image_data) DestroyImageData = nullptr;
    decltype(&video_thumbnailer_set_size) SetSize = nullptr;
    decltype(&video_thumbnailer_set_log_callback) SetLogCallback = nullptr;
    decltype(&video_thumbnailer_generate_thumbnail_to_buffer) GenerateToBuffer = nullptr;
    QString Error; // why it could not be opened; empty when it was
};

const TThumbnailerLibrary& ThumbnailerLibrary() {
    static const TThumbnailerLibrary library = [] {
        TThumbnailerLibrary loaded;
        // Kept open for the rest of the process: its functions may be running on other threads.
        void* handle = ::dlopen(LUMORIA_FFMPEGTHUMBNAILER_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = ::dlerror();
            loaded.Error =
                error ? QString::fromLocal8Bit(error) : QStringLiteral(LUMORIA_FFMPEGTHUMBNAILER_SONAME);
            return loaded;
        }
        const auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function && loaded.Error.isEmpty())
                loaded.Error =
                    QStringLiteral("%1 lacks %2")
                        .arg(QStringLiteral(LUMORIA_FFMPEGTHUMBNAILER_SONAME), QString::fromLatin1(name));
        };
        bind(loaded.Create, "video_thumbnailer_create");
        bind(loaded.Destroy, "video_thumbnailer_destroy");
        bind(loaded.CreateImageData, "video_thumbnailer_create_image_data");
        bind(loaded.DestroyImageData, "video_thumbnailer_destroy_image_data");
        bind(loaded.SetSize, "video_thumbnailer_set_size");
        bind(loaded.SetLogCallback, "video_thumbnailer_set_log_callback");
        bind(loaded.GenerateToBuffer, "video_thumbnailer_generate_thumbnail_to_buffer");
        return loaded;
    }();
    return library;
}

// The library's log callback carries no context: each thread collects the errors of its own call.
thread_local QString CallErrors;

void CollectError(ThumbnailerLogLevel level, const char* message) {
    if (level != ThumbnailerLogLevelError || !message)
        return;
    if (!CallErrors.isEmpty())
        CallErrors += QStringLiteral("; ");
    CallErrors += QString::fromUtf8(message).trimmed();
}

struct TThumbnailerDeleter {
    void operator()(video_thumbnailer* thumbnailer) const { ThumbnailerLibrary().Destroy(thumbnailer); }
};
struct TImageDataDeleter {
    void operator()(image_data* data) const { ThumbnailerLibrary().DestroyImageData(data); }
};

// Only regular files: a pipe or a device would keep the decoder waiting for ever.
bool IsRegularFile(const QByteArray& localPath) {
    struct stat info {};
    return ::stat(localPath.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void LogFailure(const QString& path, const QString& reason) {
    PlatformLog(QStringLiteral("Video thumbnail of %1: %2").arg(path, reason));
}

} // namespace

QImage ExtractVideoFrameThumbnail(const QString& path, int width, int height) {
    if (path.isEmpty() || width <= 0 || height <= 0)
        return QImage();
    // An absolute path can never read as one of the decoder's protocols ("concat:", "http:" ...).
    const QByteArray localPath = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (!IsRegularFile(localPath))
        return QImage();

    const TThumbnailerLibrary& library = ThumbnailerLibrary();
    if (!library.Error.isEmpty()) {
        LogFailure(path, library.Error);
        return QImage();
    }
    const std::unique_ptr<video_thumbnailer, TThumbnailerDeleter> thumbnailer(library.Create());
    const std::unique_ptr<image_data, TImageDataDeleter> data(library.CreateImageData());
    if (!thumbnailer || !data) {
        LogFailure(path, QStringLiteral("the thumbnailer could not be made"));
        return QImage();
    }
    thumbnailer->thumbnail_image_type = Rgb;
    thumbnailer->maintain_aspect_ratio = 1;
    thumbnailer->overlay_film_strip = 0;
    library.SetSize(thumbnailer.get(), width, height);
    library.SetLogCallback(thumbnailer.get(), CollectError);

    CallErrors.clear();
    const int result = library.GenerateToBuffer(thumbnailer.get(), localPath.constData(), data.get());
    library.SetLogCallback(thumbnailer.get(), nullptr);
    const QString errors = std::exchange(CallErrors, QString());
    if (result != 0) {
        LogFailure(path, errors.isEmpty() ? QStringLiteral("could not be decoded") : errors);
        return QImage();
    }

    const int w = data->image_data_width;
    const int h = data->image_data_height;
    if (w <= 0 || h <= 0 || !data->image_data_ptr || qint64(data->image_data_size) < qint64(w) * h * 3) {
        LogFailure(path, QStringLiteral("the decoder gave no picture"));
        return QImage();
    }
    QImage frame(w, h, QImage::Format_RGB888);
    if (frame.isNull())
        return QImage();
    for (int y = 0; y < h; ++y)
        std::memcpy(frame.scanLine(y), data->image_data_ptr + qsizetype(y) * w * 3, size_t(w) * 3);
    QImage result24 = frame.convertToFormat(QImage::Format_BGR888);
    // The decoder keeps proportions by one side; a frame still larger than the box is fitted into it.
    if (result24.width() > width || result24.height() > height)
        result24 = result24.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_BGR888);
    return result24;
}
