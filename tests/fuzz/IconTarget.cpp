// An icon file as the resource editor reads it: whatever parses goes into an icon group of a store
// being edited and must come out of it as the same icons.

#include "FuzzSupport.h"

#include "acWorkRes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray ico = FuzzBytes(data, size);
    const auto icons = ParseIcoFile(ico);
    if (!icons)
        return 0;
    // What was read lies inside the input and nothing is empty.
    for (const TIcoImage& icon : *icons)
        if (icon.Directory.size() != 12 || icon.Image.isEmpty() || icon.Image.size() > ico.size())
            std::abort();
    // Written back in the editor's layout, the file reads as the same icons.
    QByteArray again;
    const auto put16 = [&again](quint16 v) { again.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xFFFF));
        put16(quint16(v >> 16));
    };
    put16(0);
    put16(1);
    put16(static_cast<quint16>(icons->size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(icons->size());
    for (const TIcoImage& icon : *icons) {
        again.append(icon.Directory);
        put32(offset);
        offset += static_cast<quint32>(icon.Image.size());
    }
    for (const TIcoImage& icon : *icons)
        again.append(icon.Image);
    const auto reread = ParseIcoFile(again);
    if (!reread || reread->size() != icons->size())
        std::abort();
    for (size_t i = 0; i < icons->size(); ++i)
        if ((*reread)[i].Image != (*icons)[i].Image ||
            (*reread)[i].Directory.left(8) != (*icons)[i].Directory.left(8))
            std::abort();
    return 0;
}
