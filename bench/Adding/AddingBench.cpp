// Adding pictures to a collection against vipsthumbnail making thumbnails of the same files. N
// different photo-like 4000 x 3000 JPEGs (quality 90, with an EXIF date) go into a temporary folder
// (N from LUMORIA_BENCH_FILES, 200 by default; LUMORIA_BENCH_SCALE_DOWN divides the sides). (a) One
// worker per processor takes batches of 4: the batch's information, then AddFile per item, while the
// main thread runs the event loop that delivers the announcements. (b) As many vipsthumbnail
// processes at once, each over an equal share of the files. Goal: adding at least as fast as vips.
#include "../BenchPictures.h"
#include "uBitmap.h"
#include "uDBContext.h"
#include "uDBFiles.h"
#include "uDBScheme.h"
#include "uDatabaseUpdateManager.h"
#include "uFileAssociations.h"
#include "uJPEGImage.h"
#include "uMediaInfo.h"
#include "uRuntime.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int BatchSize = 4;
constexpr int JpegQuality = 90;

int FileCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("LUMORIA_BENCH_FILES", &ok);
    return ok && count > 0 ? count : 200;
}

void AppendLE16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xFF)).append(char(value >> 8));
}
void AppendLE32(QByteArray& out, quint32 value) {
    AppendLE16(out, quint16(value & 0xFFFF));
    AppendLE16(out, quint16(value >> 16));
}

// APP1 with IFD0 pointing at an EXIF IFD that holds DateTimeOriginal only.
QByteArray ExifDateSegment(int index) {
    QByteArray tiff("II*\0", 4);
    AppendLE32(tiff, 8);
    AppendLE16(tiff, 1);
    AppendLE16(tiff, 0x8769);
    AppendLE16(tiff, 4);
    AppendLE32(tiff, 1);
    AppendLE32(tiff, 26);
    AppendLE32(tiff, 0);
    AppendLE16(tiff, 1);
    AppendLE16(tiff, 0x9003);
    AppendLE16(tiff, 2);
    AppendLE32(tiff, 20);
    AppendLE32(tiff, 44);
    AppendLE32(tiff, 0);
    tiff.append(
        QStringLiteral("2022:05:%1 10:20:30").arg(1 + index % 28, 2, 10, QLatin1Char('0')).toLatin1());
    tiff.append('\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(payload.size() + 2);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

// The base picture with a block of its own colour and place, so every file has its own hash.
void WritePicture(const QImage& base, int index, const QString& path) {
    QImage picture = base.copy();
    const int w = picture.width() / 5, h = picture.height() / 5;
    const int left = (index % 5) * w, top = ((index / 5) % 5) * h;
    const QRgb colour = qRgb((index * 37) % 256, (index * 91 + 40) % 256, (index * 53 + 80) % 256);
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            picture.setPixel(x, y, colour);
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(JpegQuality);
    if (!jpeg.Assign(TBitmap(picture)))
        return;
    QByteArray bytes = jpeg.Bytes();
    bytes.insert(2, ExifDateSegment(index));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

template <class F> void RunOnAllProcessors(int count, const F& job) {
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

double AddToCollection(const QString& collection, const QStringList& files, qint64& withThumbnails) {
    WriteSampleCollection(collection);
    if (!TDBScheme::CreateCollection(collection))
        return 0;
    const auto context = std::make_shared<TDBContext>(collection);
    const int batches = (files.size() + BatchSize - 1) / BatchSize;
    std::atomic<int> next = 0;
    std::atomic<int> running = ProcessorCount();
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < ProcessorCount(); ++t)
        workers.emplace_back([&] {
            for (int b = next++; b < batches; b = next++) {
                TMediaItemCollection items;
                for (int i = b * BatchSize; i < std::min<int>((b + 1) * BatchSize, files.size()); ++i)
                    items.AddFile(files[i]);
                TMediaInfoArray infos;
                GetMediaInfoForFiles(*context, items, infos);
                for (int i = 0; i < items.Count(); ++i)
                    if (infos[i].Thumbnail)
                        DatabaseUpdateManager::AddFile(context, items.Items(i), infos[i]);
            }
            --running;
        });
    while (running > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (std::thread& worker : workers)
        worker.join();
    const double seconds = timer.nsecsElapsed() / 1e9;

    TSQLiteConnection connection(collection);
    TSQLiteQuery query(connection);
    query.SetSQL(QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE length(Thum) > 0"));
    query.Open();
    withThumbnails = query.Fields(0).AsInt64();
    return seconds;
}

double RunVips(const QStringList& files, const QString& outFolder, bool& ok) {
    const int processes = std::min<int>(ProcessorCount(), files.size());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer timer;
    timer.start();
    for (int p = 0; p < processes; ++p) {
        QStringList arguments{QStringLiteral("--size"), QStringLiteral("200"), QStringLiteral("-o"),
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

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The bench's own settings, never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    QCoreApplication application(argc, argv);
    RegisterBasicPictureFormats();
    SetProcessorCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

    const int count = FileCount();
    const QImage base = PhotoLike(4000 / ScaleDown(), 3000 / ScaleDown());
    QDir(folder.path()).mkdir(QStringLiteral("pictures"));
    QDir(folder.path()).mkdir(QStringLiteral("vips"));
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(folder.filePath(QStringLiteral("pictures/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
    RunOnAllProcessors(count, [&](int i) { WritePicture(base, i, files[i]); });

    qint64 added = 0;
    const double addSeconds = AddToCollection(folder.filePath(QStringLiteral("Bench.lumoria")), files, added);
    bool vipsOk = false;
    const double vipsSeconds = RunVips(files, folder.filePath(QStringLiteral("vips")), vipsOk);

    const double addRate = addSeconds > 0 ? count / addSeconds : 0;
    const double vipsRate = vipsSeconds > 0 ? count / vipsSeconds : 0;
    std::printf("files %d (%dx%d), threads %d\n", count, base.width(), base.height(), ProcessorCount());
    std::printf("adding:        %.1f files/s (%lld records with thumbnails)\n", addRate,
                static_cast<long long>(added));
    std::printf("vipsthumbnail: %.1f files/s%s\n", vipsRate, vipsOk ? "" : " (failed)");
    if (vipsRate > 0)
        std::printf("ratio adding/vips: %.2f (goal >= 1.00)\n", addRate / vipsRate);
    return added == count ? 0 : 1;
}
