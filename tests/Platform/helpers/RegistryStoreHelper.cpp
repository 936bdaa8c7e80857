// A second process for the settings store tests:
//   RegistryStoreHelper increment <file> <key> <name> <count>   counts an integer value up, one Update each
//   RegistryStoreHelper write <file> <key> <name> <text>        writes a string value
// Exits 0 when every call worked; otherwise prints the error and exits 1.
#include "uRegistryStore.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s increment|write <file> <key> <name> <count|text>\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromUtf8(argv[1]);
    TRegistryStore store(QString::fromUtf8(argv[2]), false);
    const QString key = QString::fromUtf8(argv[3]);
    const QString name = QString::fromUtf8(argv[4]);
    const QString argument = QString::fromUtf8(argv[5]);
    try {
        if (mode == QStringLiteral("increment")) {
            for (int i = argument.toInt(); i > 0; --i)
                store.Update(key, name, [](const std::optional<TRegistryValue>& current) {
                    const qint32 count = current ? std::get<qint32>(current->Data) : 0;
                    return TRegistryValue::FromInteger(count + 1);
                });
        } else if (mode == QStringLiteral("write")) {
            store.WriteString(key, name, argument);
        } else {
            std::fprintf(stderr, "unknown mode %s\n", argv[1]);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
