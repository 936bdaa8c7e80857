#pragma once
// Format classes turn bytes into a stored form and back; their operations belong to the class, not to
// objects. The library has one, TFormat_Copy, and a missing format means it.

#include "DECUtil.h"

class TDECFormatClassInfo;
using TDECFormatClass = const TDECFormatClassInfo*;

class TDECFormatClassInfo : public TDECClassInfo {
public:
    using TCoder = QByteArray (*)(const void* data, qsizetype size);
    using TValidator = bool (*)(const void* data, qsizetype size);

    // A null parent makes a family root, below TDECObject. Null operations make the class abstract:
    // calling them raises.
    TDECFormatClassInfo(const char* name, TDECFormatClass parent, TCoder encode, TCoder decode,
                        TValidator isValid);

    QByteArray Encode(const void* data, qsizetype size) const;
    QByteArray Decode(const void* data, qsizetype size) const;
    bool IsValid(const void* data, qsizetype size) const;

private:
    TCoder FEncode;
    TCoder FDecode;
    TValidator FIsValid;
};

class TDECFormat {
public:
    TDECFormat() = delete;
    static TDECFormatClass Class();
};

class TFormat_Copy {
public:
    TFormat_Copy() = delete;
    static TDECFormatClass Class();
};

// `format`, or TFormat_Copy for nullptr.
TDECFormatClass FormatClassOrCopy(TDECFormatClass format);
