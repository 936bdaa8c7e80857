/*
 * Makes, compares and converts identifiers on top of QUuid; only GetRandomGUID keeps changing
 * state, one generator shared by all threads behind a mutex, and StringToGUID checks the shape of
 * a text itself before QUuid reads it.
 */
#include "uGUIDUtils.h"

#include "uExceptions.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace {

const TGUID BroadcastStateGUID(0xEB9930E8, 0x3158, 0x4192, 0x95, 0xF9, 0x83, 0x41, 0xB3, 0x13, 0xAA, 0x8D);

constexpr quint32 RandomData1Limit = 2147483647;
constexpr quint16 RandomWordLimit = 0xFFFF;
constexpr quint8 RandomByteLimit = 255;
constexpr qsizetype GUIDTextLength = 38;
constexpr qsizetype DashPositions[] = {9, 14, 19, 24};

// Draws a number in [0, limit).
template <class T> T Below(std::mt19937& generator, T limit) {
    // The distribution can return both of its ends, hence the - 1. It draws quint32 because the
    // standard does not provide it for 8-bit types.
    return static_cast<T>(std::uniform_int_distribution<quint32>(0, quint32(limit) - 1)(generator));
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsGUIDText(const QString& text) {
    if (text.size() != GUIDTextLength || text.front() != u'{' || text.back() != u'}')
        return false;
    for (qsizetype i = 1; i < GUIDTextLength - 1; ++i) {
        const bool dash =
            std::find(std::begin(DashPositions), std::end(DashPositions), i) != std::end(DashPositions);
        if (dash ? text[i] != u'-' : !IsHexDigit(text[i]))
            return false;
    }
    return true;
}

} // namespace

TGUID GetGUID() {
    return QUuid::createUuid();
}

TGUID GetRandomGUID() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    const std::lock_guard lock(mutex);
    TGUID id;
    // The broadcast GUID starts with 0xEB9930E8, which is above this limit, so it cannot come out.
    id.data1 = Below(generator, RandomData1Limit);
    id.data2 = Below(generator, RandomWordLimit);
    id.data3 = Below(generator, RandomWordLimit);
    for (uchar& byte : id.data4)
        byte = Below(generator, RandomByteLimit);
    return id;
}

TGUID GetEmptyGUID() {
    return TGUID();
}

bool IsEqualGUIDs(const TGUID& a, const TGUID& b) {
    return a == b;
}

TGUID GetBroadcastStateGUID() {
    return BroadcastStateGUID;
}

bool IsBroadcastStateGUID(const TGUID& id) {
    return id == BroadcastStateGUID;
}

QString GUIDToString(const TGUID& id) {
    return id.toString(QUuid::WithBraces).toUpper();
}

TGUID StringToGUID(const QString& text) {
    // QUuid::fromString answers malformed text with the all-zero GUID, which here means "none";
    // checking first turns such text into an exception instead.
    if (!IsGUIDText(text))
        throw Exception(QStringLiteral("\"%1\" is not a GUID!").arg(text));
    return QUuid::fromString(text);
}
