// A second process for the settings tests: counts up one setting in the given user store.
#include "uRegistryStore.h"
#include "uSettings.h"

#include <QString>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    TRegistryStore::SetRootFiles(QString::fromLocal8Bit(argv[1]), QString());
    const int count = QString::fromLatin1(argv[2]).toInt();
    for (int i = 0; i < count; ++i)
        AppSettings().IncrementInteger(QStringLiteral("Counters"), QStringLiteral("Runs"));
    return 0;
}
