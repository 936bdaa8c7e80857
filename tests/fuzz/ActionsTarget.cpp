// A ".dbact" file as the editor reads it before a replay: whatever parses is written again and must
// read back as the same actions.

#include "FuzzSupport.h"

#include "uActionFiles.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = FuzzBytes(data, size);
    QStringList actions{QStringLiteral("left over")};
    if (!DecodeActionsFile(bytes, actions)) {
        if (!actions.isEmpty())
            std::abort();
        return 0;
    }
    // No record can be longer than the input.
    for (const QString& action : actions)
        if (action.size() > bytes.size())
            std::abort();
    QStringList again;
    if (!DecodeActionsFile(EncodeActionsFile(actions), again) || again != actions)
        std::abort();
    return 0;
}
