#pragma once
// The photo files the adding benchmarks share: N different photo-like JPEGs (quality 90, with an
// EXIF date), N from LUMORIA_BENCH_FILES (200 by default), written on every processor at once.

#include "BenchPictures.h"
#include "BenchTiming.h"
#include "uBitmap.h"
#include "uJPEGImage.h"
#include "uRuntime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace BenchPhotoFiles {

constexpr int JpegQuality = 90;

inline int FileCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_FILES", &ok);
    return ok && count > 0 ? count : 200;
}

inline void AppendLE16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xFF)).append(char(value >> 8));
}
inline void AppendLE32(QByteArray& out, quint32 value) {
    AppendLE16(out, quint16(value & 0xFFFF));
    AppendLE16(out, quint16(value >> 16));
}

// APP1 with IFD0 pointing at an EXIF IFD that holds DateTimeOriginal only, and, when `thumbnail` holds a
// JPEG, IFD1 with it as the embedded preview, as cameras write it.
inline QByteArray ExifDateSegment(int index, const QByteArray& thumbnail = {}) {
    constexpr quint32 Ifd1Offset = 64;
    constexpr quint32 ThumbnailOffset = Ifd1Offset + 2 + 3 * 12 + 4;
    QByteArray tiff("II*\0", 4);
    AppendLE32(tiff, 8);
    AppendLE16(tiff, 1);
    AppendLE16(tiff, 0x8769);
    AppendLE16(tiff, 4);
    AppendLE32(tiff, 1);
    AppendLE32(tiff, 26);
    AppendLE32(tiff, thumbnail.isEmpty() ? 0 : Ifd1Offset);
    AppendLE16(tiff, 1);
    AppendLE16(tiff, 0x9003);
    AppendLE16(tiff, 2);
    AppendLE32(tiff, 20);
    AppendLE32(tiff, 44);
    AppendLE32(tiff, 0);
    tiff.append(
        QStringLiteral("2022:05:%1 10:20:30").arg(1 + index % 28, 2, 10, QLatin1Char('0')).toLatin1());
    tiff.append('\0');
    if (!thumbnail.isEmpty()) {
        // Compression 6 (JPEG), then where the preview starts and how long it is.
        AppendLE16(tiff, 3);
        for (const auto& [tag, type, value] : {std::tuple<quint16, quint16, quint32>{0x0103, 3, 6},
                                               {0x0201, 4, ThumbnailOffset},
                                               {0x0202, 4, quint32(thumbnail.size())}}) {
            AppendLE16(tiff, tag);
            AppendLE16(tiff, type);
            AppendLE32(tiff, 1);
            AppendLE32(tiff, value);
        }
        AppendLE32(tiff, 0);
        tiff.append(thumbnail);
    }
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(payload.size() + 2);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

// The picture as a JPEG at the bench's quality; empty if it cannot be encoded.
inline QByteArray JpegBytes(const QImage& picture, int quality = JpegQuality) {
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(quality);
    if (!jpeg.Assign(TBitmap(picture)))
        return {};
    return jpeg.Bytes();
}

// The base picture with a block of its own colour and place, so every file has its own hash; `thumbnail`,
// when given, goes into its EXIF block as the embedded preview.
inline void WritePicture(const QImage& base, int index, const QString& path,
                         const QByteArray& thumbnail = {}) {
    QImage picture = base.copy();
    const int w = picture.width() / 5, h = picture.height() / 5;
    const int left = (index % 5) * w, top = ((index / 5) % 5) * h;
    const QRgb colour = qRgb((index * 37) % 256, (index * 91 + 40) % 256, (index * 53 + 80) % 256);
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            picture.setPixel(x, y, colour);
    QByteArray bytes = JpegBytes(picture);
    if (bytes.isEmpty())
        return;
    bytes.insert(2, ExifDateSegment(index, thumbnail));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

template <class F> inline void RunOnAllProcessors(int count, const F& job) {
    std::atomic<int> next = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < ProcessorCount(); ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                job(i);
        });
    for (std::thread& thread : threads)
        thread.join();
}

// The pictures folder of `folder` with `count` files of the 4000 x 3000 photo (sides divided by
// LUMORIA_BENCH_SCALE_DOWN), and an empty "vips" folder beside it; `base` is the photo.
inline QStringList MakePhotoFiles(const QTemporaryDir& folder, int count, QImage& base) {
    base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
    QDir(folder.path()).mkdir(QStringLiteral("pictures"));
    QDir(folder.path()).mkdir(QStringLiteral("vips"));
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(folder.filePath(QStringLiteral("pictures/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
    RunOnAllProcessors(count, [&](int i) { WritePicture(base, i, files[i]); });
    return files;
}

// vipsthumbnail --size <size> over the files, `processes` processes at once (VIPS_CONCURRENCY=1), each
// over an equal share; the seconds all took.
inline double RunVips(const QStringList& files, const QString& outFolder, int processes, bool& ok,
                      int size = 200) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer timer;
    timer.start();
    for (int p = 0; p < processes; ++p) {
        QStringList arguments{QStringLiteral("--size"), QString::number(size), QStringLiteral("-o"),
                              outFolder + QStringLiteral("/%s.jpg[Q=75]")};
        for (int i = p; i < files.size(); i += processes)
            arguments.append(files[i]);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("vipsthumbnail"), arguments);
        running.push_back(std::move(process));
    }
    ok = true;
    for (const auto& process : running)
        ok = process->waitForFinished(-1) && process->exitCode() == 0 && ok;
    return timer.nsecsElapsed() / 1e9;
}

// Adding the files against vipsthumbnail in `processes` processes, LUMORIA_BENCH_ROUNDS times, each round
// the other side first and each of ours into a fresh collection in `folder`: the medians of both, the
// fewest records a round of ours made and whether every vips run succeeded.
struct TAgainstVips {
    double Seconds = 0;
    double VipsSeconds = 0;
    qint64 Records = 0;
    bool VipsOk = true;
};

inline TAgainstVips
RunAgainstVips(const QTemporaryDir& folder, const QStringList& files, int processes,
               const std::function<double(const QString&, const QStringList&, qint64&)>& add) {
    std::vector<double> ours;
    std::vector<double> vips;
    TAgainstVips result;
    result.Records = files.size();
    BenchTiming::Alternate(
        BenchTiming::Rounds(),
        [&] {
            qint64 records = 0;
            ours.push_back(
                add(folder.filePath(QStringLiteral("Bench%1.lumoria").arg(ours.size())), files, records));
            result.Records = std::min(result.Records, records);
        },
        [&] {
            bool ok = false;
            vips.push_back(RunVips(files, folder.filePath(QStringLiteral("vips")), processes, ok));
            result.VipsOk = result.VipsOk && ok;
        });
    result.Seconds = BenchTiming::Median(ours);
    result.VipsSeconds = BenchTiming::Median(vips);
    return result;
}

// The two rates side by side and their ratio (goal: at least 1).
inline void PrintAgainstVips(const char* label, int count, double seconds, qint64 records, double vipsSeconds,
                             bool vipsOk) {
    const double rate = seconds > 0 ? count / seconds : 0;
    const double vipsRate = vipsSeconds > 0 ? count / vipsSeconds : 0;
    std::printf("%-14s %.1f files/s (%lld complete records)\n", label, rate, static_cast<long long>(records));
    std::printf("vipsthumbnail: %.1f files/s%s\n", vipsRate, vipsOk ? "" : " (failed)");
    if (vipsRate > 0)
        std::printf("ratio %s/vips: %.2f (goal >= 1.00)\n", label, rate / vipsRate);
}

} // namespace BenchPhotoFiles
