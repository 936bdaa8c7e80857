// A second process for the synchronisation kill tests: runs one full synchronisation of a collection
// into a store without a thread, printing each status report as it comes, then "done".
#include "uDatabaseDirectoriesUpdater.h"
#include "uFileAssociations.h"
#include "uNeighbourServices.h"
#include "uThreadBridge.h"
#include "uUpdaterStorage.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    RegisterBasicPictureFormats();
    SetFileAssociations(TFileAssociations::SharedInstance());
    const auto context = std::make_shared<TDBContext>(QString::fromLocal8Bit(argv[1]));
    TUpdaterStorage store(context, false);
    bool finished = false;
    TDatabaseDirectoriesUpdater::Create(context, QString(), &store, [&finished](const TSyncRunSummary&) { finished = true; });
    while (!finished) {
        ProcessMessagesAndSync();
        const QString state = store.GetCurrentState();
        if (!state.isEmpty()) {
            std::printf("%s\n", qPrintable(state));
            std::fflush(stdout);
            store.SetCurrentState(QString());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::printf("done\n");
    return 0;
}
