// A second process for the write-back tests: writes 20 changes into the pictures of a folder through
// the write-back queue and, meanwhile, positions into its encrypted picture, until it is killed or done.
// Change k goes to picture k % 4 and sets every field to values of its own number, so that a reader
// can tell a whole write from a mix.
#include "uDBClasses.h"
#include "uDBThreadManager.h"
#include "uExifPatchThread.h"
#include "uExifWriting.h"
#include "uSessionPasswords.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    SessionPasswords().AddForSession(QString::fromLocal8Bit(argv[2]));
    const QString pictures[] = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                                QStringLiteral("page.tif")};
    TExifPatchManager& queue = ExifPatchManager();
    queue.SetTimings({5, 20, 1000});
    for (int k = 0; k < 20; ++k) {
        TEventValues values;
        values.FileName = folder.filePath(pictures[k % 4]);
        values.Rating = k % 5 + 1;
        values.KeyWords = QStringLiteral("kw %1").arg(k);
        values.Comment = QStringLiteral("comment %1").arg(k);
        values.Groups = QStringLiteral("$g %1$").arg(k);
        queue.AddPatchInfo(nullptr, k + 1, {cfRating, cfKeyWords, cfComment, cfGroups}, values);
    }
    std::printf("started\n");
    std::fflush(stdout);
    const QString secret = folder.filePath(QStringLiteral("secret.jpg"));
    for (int i = 0; queue.WorkerCount() > 0 || queue.QueuedCount() > 0 || i < 5; ++i) {
        SaveFileGPSLocation(secret, TGeoLocation(i % 80, i % 80 + 10), false);
        QCoreApplication::processEvents();
    }
    while (DBThreadManager().ThreadCount() > 0) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("done\n");
    return 0;
}
