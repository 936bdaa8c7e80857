// Loading through the decoding helpers against decoding in this process, as the program did before:
// 200 TIFF (LZW) and 200 Photoshop files (uncompressed: FreeImage's RLE writer leaks) of 640 x 480
// photo-like pixels, held in memory and loaded one after another on one thread by their picture
// classes. Each iteration times both roads over all 400 files; the counter "ratio" is time(helpers) /
// time(in process), with the goal at most 1.3. Counts and sizes divide by LUMORIA_BENCH_SCALE_DOWN (1
// by default). Run in Release.
#include "../BenchPictures.h"
#include "uDecodeHelper.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"
#include "uTiffImage.h"

#include <FreeImage.h>

#include <QBuffer>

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
            FFiles.push_back({true, FreeImageSaveToBytes(FIF_TIFF, bitmap.get(), TIFF_LZW)});
            FFiles.push_back({false, FreeImageSaveToBytes(FIF_PSD, bitmap.get(), PSD_NONE)});
        }
    }
    ~TFiles() { TDecodePool::Instance().Shutdown(); }
    const std::vector<std::pair<bool, QByteArray>>& All() const { return FFiles; }

private:
    // Whether each is a TIFF, and its bytes.
    std::vector<std::pair<bool, QByteArray>> FFiles;
};

const TFiles& Files() {
    static const TFiles files;
    return files;
}

int Load(bool tiff, const QByteArray& bytes) {
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    std::unique_ptr<TBitmap> picture;
    if (tiff)
        picture = std::make_unique<TTiffImage>();
    else
        picture = std::make_unique<TPSDGraphic>();
    if (!picture->LoadFromStream(stream))
        return 0;
    benchmark::DoNotOptimize(picture->Image().constBits());
    return picture->Width();
}

double LoadAll(bool inThisProcess, benchmark::State& state) {
    SetDecodesInThisProcess(inThisProcess);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [tiff, bytes] : Files().All())
        if (Load(tiff, bytes) == 0)
            state.SkipWithError("a load failed");
    SetDecodesInThisProcess(false);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void HelpersAgainstInProcess(benchmark::State& state) {
    // Warm the helper and every lazily made table on both roads.
    LoadAll(true, state);
    LoadAll(false, state);
    double helpers = 0, inProcess = 0;
    for (auto _ : state) {
        const double helperSeconds = LoadAll(false, state);
        helpers += helperSeconds;
        inProcess += LoadAll(true, state);
        state.SetIterationTime(helperSeconds);
    }
    state.counters["files"] = benchmark::Counter(double(Files().All().size()));
    state.counters["in_process_ms"] = benchmark::Counter(inProcess * 1000 / state.iterations());
    state.counters["ratio"] = benchmark::Counter(inProcess > 0 ? helpers / inProcess : 0);
}

} // namespace

BENCHMARK(HelpersAgainstInProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
