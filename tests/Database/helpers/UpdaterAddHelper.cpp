// A second process for the updater kill tests: queues every file of a folder for adding to a
// collection and lets the updater thread add them, printing each status report as it comes, then
// "done" once the queue is empty and the thread has finished its last batch.
#include "HelperStatus.h"
#include "uFileAssociations.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    RegisterBasicPictureFormats();
    const auto context = std::make_shared<TDBContext>(QString::fromLocal8Bit(argv[1]));
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    {
        TUpdaterStorage store(context, true);
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
            store.AddFileByName(folder.filePath(name), UpdaterPriorityLast);
        PrintStatusUntil(
            store, [&store] { return store.TaskCount() == 0; }, std::chrono::milliseconds(1));
    } // the thread ends after its batch
    std::printf("done\n");
    return 0;
}
