#include "uDevicePaths.h"

namespace {

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

bool IsDevicePath(const QString& path) {
    if (path.size() < DevicesPathPrefix.size())
        return false;
    for (qsizetype i = 0; i < DevicesPathPrefix.size(); ++i)
        if (AsciiLower(path.at(i).unicode()) != AsciiLower(DevicesPathPrefix.at(i).unicode()))
            return false;
    return true;
}
