// The updater thread adding pictures against one vipsthumbnail process making thumbnails of the same
// files. N different photo-like 4000 x 3000 JPEGs (see BenchPhotoFiles.h). (a) All are queued through
// AddFileByName and the store's one updater thread adds them in batches of 4, while the main thread
// runs the events that deliver its announcements and status texts. (b) One vipsthumbnail process
// with VIPS_CONCURRENCY=1 over all files. Both are one thread of work. Goal: the updater at least as
// fast as vips; every file must end as a record. LUMORIA_BENCH_ROUNDS runs both that many times, taking
// turns at going first; the medians are printed.
#include "../BenchPhotoFiles.h"
#include "uDBContext.h"
#include "uDBFiles.h"
#include "uDBScheme.h"
#include "uFileAssociations.h"
#include "uSQLiteConnection.h"
#include "uSQLiteQuery.h"
#include "uThreadBridge.h"
#include "uUpdaterStorage.h"

#include <QCoreApplication>

#include <cstdio>

using namespace BenchPhotoFiles;

namespace {

qint64 RecordCount(const QString& collection) {
    TSQLiteConnection connection(collection);
    TSQLiteQuery query(connection);
    query.SetSQL(
        QStringLiteral("SELECT COUNT(*) FROM ImageTable WHERE length(Thum) > 0 AND length(StrTh) > 0"));
    query.Open();
    return query.Fields(0).AsInt64();
}

// Seconds from the first queued file to the last record; 0 when the collection cannot be made.
double AddThroughUpdater(const QString& collection, const QStringList& files, qint64& added) {
    WriteSampleCollection(collection);
    if (!TDBScheme::CreateCollection(collection))
        return 0;
    const auto context = std::make_shared<TDBContext>(collection);
    QElapsedTimer timer;
    timer.start();
    {
        TUpdaterStorage store(context, true);
        for (const QString& file : files)
            store.AddFileByName(file, UpdaterPriorityLast);
        // The last batch is taken once the queue is empty; the store's end waits for it.
        while (store.TaskCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    added = RecordCount(collection);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The bench's own settings and data folder, never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    QCoreApplication application(argc, argv);
    RegisterBasicPictureFormats();
    SetProcessorCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

    const int count = FileCount();
    QImage base;
    const QStringList files = MakePhotoFiles(folder, count, base);

    const TAgainstVips run = RunAgainstVips(folder, files, 1, AddThroughUpdater);
    std::printf("files %d (%dx%d), one updater thread against one vips process\n", count, base.width(),
                base.height());
    PrintAgainstVips("updater", count, run.Seconds, run.Records, run.VipsSeconds, run.VipsOk);
    return run.Records == count ? 0 : 1;
}
