// Loading through the decoding helpers against decoding in this process, as the program did before:
// 200 TIFF (LZW) and 200 Photoshop (uncompressed: FreeImage's RLE writer leaks) files of 640 x 480 photo-like
// pixels, read from a folder with a warm cache and loaded one after another on one thread by their picture
// classes. Each iteration times both roads over all 400 files; the counter "ratio" is time(helpers) / time(in
// process), with the goal at most 1.3. Counts and sizes divide by LUMORIA_BENCH_SCALE_DOWN (1 by default).
// Run in Release.
#include "../BenchPictures.h"
#include "uDecodeHelper.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"
#include "uTiffImage.h"

#include <FreeImage.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int FilesOfEachKind = 200;

class TFiles {
public:
    TFiles() {
        TDecodePool::Instance().SetHelperPath(QStringLiteral(LUMORIA_DECODE_HELPER));
        const int divisor = ScaleDown();
        const QImage base = PhotoLike(640 / divisor, 480 / divisor);
        for (int i = 0; i < FilesOfEachKind / divisor; ++i) {
            QImage picture = base;
            for (int y = 0; y < picture.height() / 8; ++y) {
                uchar* row = picture.scanLine(y);
                for (int x = 0; x < picture.width() / 8 * 3; ++x)
                    row[x] = static_cast<uchar>(row[x] ^ i);
            }
            TFreeImageBitmap bitmap = PictureToFreeImage(picture);
            Write(QStringLiteral("p%1.tif").arg(i), FreeImageSaveToBytes(FIF_TIFF, bitmap.get(), TIFF_LZW));
            Write(QStringLiteral("p%1.psd").arg(i), FreeImageSaveToBytes(FIF_PSD, bitmap.get(), PSD_NONE));
        }
    }
    ~TFiles() { TDecodePool::Instance().Shutdown(); }
    const std::vector<QString>& Paths() const { return FPaths; }

private:
    void Write(const QString& name, const QByteArray& bytes) {
        const QString path = FFolder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            FPaths.push_back(path);
    }

    QTemporaryDir FFolder;
    std::vector<QString> FPaths;
};

const TFiles& Files() {
    static const TFiles files;
    return files;
}

int Load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    std::unique_ptr<TBitmap> picture;
    if (path.endsWith(QStringLiteral(".tif")))
        picture = std::make_unique<TTiffImage>();
    else
        picture = std::make_unique<TPSDGraphic>();
    if (!picture->LoadFromStream(file))
        return 0;
    benchmark::DoNotOptimize(picture->Image().constBits());
    return picture->Width();
}

double LoadAll(bool inThisProcess, benchmark::State& state) {
    SetDecodesInThisProcess(inThisProcess);
    const auto start = std::chrono::steady_clock::now();
    for (const QString& path : Files().Paths())
        if (Load(path) == 0)
            state.SkipWithError("a load failed");
    SetDecodesInThisProcess(false);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void HelpersAgainstInProcess(benchmark::State& state) {
    // Warm the page cache, the helper and every lazily made table on both roads.
    LoadAll(true, state);
    LoadAll(false, state);
    double helpers = 0, inProcess = 0;
    for (auto _ : state) {
        const double helperSeconds = LoadAll(false, state);
        helpers += helperSeconds;
        inProcess += LoadAll(true, state);
        state.SetIterationTime(helperSeconds);
    }
    state.counters["files"] = benchmark::Counter(double(Files().Paths().size()));
    state.counters["in_process_ms"] = benchmark::Counter(inProcess * 1000 / state.iterations());
    state.counters["ratio"] = benchmark::Counter(inProcess > 0 ? helpers / inProcess : 0);
}

} // namespace

BENCHMARK(HelpersAgainstInProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
