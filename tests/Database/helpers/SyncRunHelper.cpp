// A second process for the synchronisation kill tests: runs one full synchronisation of a collection
// into a store without a thread, printing each status report as it comes, then "done". It reads the
// settings files the test gives it, where the test keeps the collection's folders.
#include "HelperStatus.h"
#include "uDBThreadManager.h"
#include "uDatabaseDirectoriesUpdater.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uNeighbourServices.h"
#include "uRegistryStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    TRegistryStore::SetRootFiles(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    RegisterBasicPictureFormats();
    RegisterFreeImagePictureFormats();
    SetFileAssociations(TFileAssociations::SharedInstance());
    const auto context = std::make_shared<TDBContext>(QString::fromLocal8Bit(argv[1]));
    TUpdaterStorage store(context, false);
    bool finished = false;
    TDatabaseDirectoriesUpdater::Create(context, QString(), &store,
                                        [&finished](const TSyncRunSummary&) { finished = true; });
    const auto pause = std::chrono::microseconds(200);
    PrintStatusUntil(
        store, [&finished] { return finished; }, pause);
    // The run's thread is still ending once it has reported; the program may end only after it.
    PrintStatusUntil(
        store, [] { return DBThreadManager().ThreadCount() == 0; }, pause);
    std::printf("done\n");
    return 0;
}
