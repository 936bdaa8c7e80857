// Adding pictures to a collection against vipsthumbnail making thumbnails of the same files. N
// different photo-like 4000 x 3000 JPEGs (quality 90, with an EXIF date) go into a temporary folder
// (N from LUMORIA_BENCH_FILES, 200 by default; LUMORIA_BENCH_SCALE_DOWN divides the sides). (a) One
// worker per processor takes batches of 4: the batch's information, then AddFile per item, while the
// main thread runs the event loop that delivers the announcements. (b) As many vipsthumbnail
// processes at once, each over an equal share of the files. Goal: adding at least as fast as vips.
// LUMORIA_BENCH_ROUNDS runs both that many times, taking turns at going first; the medians are printed.
#include "../BenchPhotoFiles.h"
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

using namespace BenchPhotoFiles;

namespace {

constexpr int BatchSize = 4;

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
    QImage base;
    const QStringList files = MakePhotoFiles(folder, count, base);

    const TAgainstVips run =
        RunAgainstVips(folder, files, std::min<int>(ProcessorCount(), count), AddToCollection);
    std::printf("files %d (%dx%d), threads %d\n", count, base.width(), base.height(), ProcessorCount());
    PrintAgainstVips("adding", count, run.Seconds, run.Records, run.VipsSeconds, run.VipsOk);
    return run.Records == count ? 0 : 1;
}
