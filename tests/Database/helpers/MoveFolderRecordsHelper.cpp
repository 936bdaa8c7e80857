// A second process for the folder-move tests: rewrites the records below a folder of a collection
// and prints each progress position as it goes, until it is killed or done.
#include "uDBContext.h"
#include "uRecordFiles.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const auto context = std::make_shared<TDBContext>(QString::fromLocal8Bit(argv[1]));
    TRecordProgressCallbacks progress;
    progress.SetPosition = [](QObject*, qint64 position) {
        std::printf("%lld\n", static_cast<long long>(position));
        std::fflush(stdout);
    };
    MoveFolderRecords(context, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), progress, {},
                      nullptr);
    std::printf("done\n");
    return 0;
}
