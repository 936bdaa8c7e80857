// The thumbnail road through the central loader (LoadImageFromPath with flags 39, then GenerateBitmap into
// 200 x 200) against the bare minimum for the same result: the file read into a buffer and decoded by
// TurboJPEG at 1/8 into BGR with fast DCT and fast upsampling. Eight 4000 x 3000 photo-like JPEGs
// (quality 90, 4:2:0, an EXIF block) on one thread with a warm cache; each iteration times both over all
// eight. The counter "ratio" is time(bare) / time(loader), with the goal at least 0.9. Sizes divide by
// LUMORIA_BENCH_SCALE_DOWN (1 by default). Run pinned to one core (taskset -c 0), in Release.
#include "../BenchPictures.h"
#include "uBitmap.h"
#include "uExifData.h"
#include "uFileAssociations.h"
#include "uImageLoading.h"
#include "uJPEGImage.h"
#include "uMediaItem.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int FileCount = 8;

// The photos, written once per run; each differs from the others in one block of pixels.
class TPhotoFiles {
public:
    TPhotoFiles() {
        RegisterBasicPictureFormats();
        const int divisor = ScaleDown();
        const QImage base = PhotoLike(4000 / divisor, 3000 / divisor);
        for (int i = 0; i < FileCount; ++i) {
            QImage picture = base;
            for (int y = 0; y < picture.height() / 8; ++y) {
                uchar* row = picture.scanLine(y);
                for (int x = 0; x < picture.width() / 8 * 3; ++x)
                    row[x] = static_cast<uchar>(row[x] ^ (i * 16));
            }
            TJPEGImage jpeg;
            jpeg.SetCompressionQuality(90);
            jpeg.Assign(TBitmap(picture));
            QByteArray bytes = jpeg.Bytes();
            TExifData exif;
            exif.LoadFromBytes(bytes);
            exif.SetOrientation(1);
            exif.SetPixelDimensions(static_cast<quint32>(picture.width()),
                                    static_cast<quint32>(picture.height()));
            exif.SaveToBytes(bytes);
            const QString path = FFolder.filePath(QStringLiteral("photo%1.jpg").arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
            FPaths.push_back(path);
        }
    }
    const std::vector<QString>& Paths() const { return FPaths; }

private:
    QTemporaryDir FFolder;
    std::vector<QString> FPaths;
};

const TPhotoFiles& Photos() {
    static const TPhotoFiles photos;
    return photos;
}

int LoadThroughTheLoader(const QString& path) {
    TMediaItem item;
    item.FileName = path;
    std::shared_ptr<ILoadImageInfo> info;
    if (!LoadImageFromPath(item, -1, QString(), ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword, info, 200,
                           200))
        return 0;
    const QImage bitmap = info->GenerateBitmap(item, 200, 200, TPixelFormat::pf24bit, clWhite, 0);
    benchmark::DoNotOptimize(bitmap.constBits());
    return bitmap.width();
}

int LoadBare(tjhandle handle, const QString& path, std::vector<unsigned char>& pixels) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0)
        return 0;
    const tjscalingfactor eighth{1, 8};
    const int scaledWidth = TJSCALED(width, eighth), scaledHeight = TJSCALED(height, eighth);
    pixels.resize(static_cast<size_t>(scaledWidth) * scaledHeight * 3);
    if (tjDecompress2(handle, data, size, pixels.data(), scaledWidth, scaledWidth * 3, scaledHeight, TJPF_BGR,
                      TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) != 0)
        return 0;
    benchmark::DoNotOptimize(pixels.data());
    return scaledWidth;
}

void LoaderAgainstBareDecode(benchmark::State& state) {
    const std::vector<QString>& paths = Photos().Paths();
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    std::vector<unsigned char> pixels;
    // Warm the page cache and every lazily made table on both roads.
    for (const QString& path : paths) {
        LoadThroughTheLoader(path);
        LoadBare(handle.get(), path, pixels);
    }
    using TClock = std::chrono::steady_clock;
    double loader = 0, bare = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        for (const QString& path : paths)
            if (LoadThroughTheLoader(path) == 0)
                state.SkipWithError("the loader failed");
        const auto middle = TClock::now();
        for (const QString& path : paths)
            if (LoadBare(handle.get(), path, pixels) == 0)
                state.SkipWithError("the bare decode failed");
        const auto end = TClock::now();
        const double loaderSeconds = std::chrono::duration<double>(middle - start).count();
        loader += loaderSeconds;
        bare += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(loaderSeconds);
    }
    state.counters["bare_ms"] = benchmark::Counter(bare * 1000 / state.iterations());
    state.counters["ratio"] = benchmark::Counter(loader > 0 ? bare / loader : 0);
}

} // namespace

BENCHMARK(LoaderAgainstBareDecode)->UseManualTime()->Unit(benchmark::kMillisecond);
