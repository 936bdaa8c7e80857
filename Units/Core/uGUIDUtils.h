#pragma once
// Identifiers: the 16-byte GUID record, the all-zero GUID that means "none", and the text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in which settings and collections store them.
// Every routine is safe from any thread.

#include <QString>
#include <QUuid>

using TGUID = QUuid;

// A new identifier from the system's generator.
TGUID GetGUID();
// A worker's identifier from a pseudo-random generator: first 32 bits below 2147483647, the two
// 16-bit parts below 0xFFFF, each of the last eight bytes below 255. Never the broadcast GUID.
TGUID GetRandomGUID();
// Sixteen zero bytes.
TGUID GetEmptyGUID();
bool IsEqualGUIDs(const TGUID& a, const TGUID& b);
// True for the state identifier with which a notice addresses every window.
bool IsBroadcastStateGUID(const TGUID& id);
// That identifier, {EB9930E8-3158-4192-95F9-8341B313AA8D}.
TGUID GetBroadcastStateGUID();

// Braced, upper-case hexadecimal, 38 characters.
QString GUIDToString(const TGUID& id);
// Reads that form (hex digits in either case); throws Exception for any other text.
TGUID StringToGUID(const QString& text);
