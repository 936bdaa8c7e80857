/*
 * Describes each format class by one static object holding three function pointers, to which
 * Encode, Decode and IsValid forward. The root has no operations and raises when used, while the
 * copy format returns the bytes unchanged both ways.
 */
#include "DECFmt.h"

namespace {

QByteArray CopyBytes(const void* data, qsizetype size) {
    // The size test matters for negative values, which QByteArray's constructor takes to mean
    // zero-terminated text.
    if (data == nullptr || size <= 0)
        return {};
    return QByteArray(static_cast<const char*>(data), size);
}

bool CopyIsValid(const void*, qsizetype size) {
    // Any content is valid, an empty one included; the pointer is not looked at.
    return size >= 0;
}

} // namespace

TDECFormatClassInfo::TDECFormatClassInfo(const char* name, TDECFormatClass parent, TCoder encode,
                                         TCoder decode, TValidator isValid)
    : TDECClassInfo(name, parent != nullptr ? static_cast<TDECClass>(parent) : TDECObject::Class()),
      FEncode(encode), FDecode(decode), FIsValid(isValid) {}

QByteArray TDECFormatClassInfo::Encode(const void* data, qsizetype size) const {
    if (FEncode == nullptr)
        RaiseAbstractError();
    return FEncode(data, size);
}

QByteArray TDECFormatClassInfo::Decode(const void* data, qsizetype size) const {
    if (FDecode == nullptr)
        RaiseAbstractError();
    return FDecode(data, size);
}

bool TDECFormatClassInfo::IsValid(const void* data, qsizetype size) const {
    if (FIsValid == nullptr)
        RaiseAbstractError();
    return FIsValid(data, size);
}

TDECFormatClass TDECFormat::Class() {
    static const TDECFormatClassInfo info("TDECFormat", nullptr, nullptr, nullptr, nullptr);
    return &info;
}

TDECFormatClass TFormat_Copy::Class() {
    static const TDECFormatClassInfo info("TFormat_Copy", TDECFormat::Class(), CopyBytes, CopyBytes,
                                          CopyIsValid);
    return &info;
}

TDECFormatClass FormatClassOrCopy(TDECFormatClass format) {
    // Lets callers use the result without a null test of their own.
    return format != nullptr ? format : TFormat_Copy::Class();
}
